# Host build: Java classes, the JAR, host unit tests, and the two Windows
# builds as external projects of the same source tree.
include(ExternalProject)

find_program(PYTHON3 NAMES python3 REQUIRED)
find_program(ECJ_EXECUTABLE NAMES ecj REQUIRED)
find_program(JAVA_EXECUTABLE NAMES java
  HINTS /usr/lib/jvm/java-17-openjdk-amd64/bin NO_DEFAULT_PATH)
find_program(JAVA_EXECUTABLE NAMES java REQUIRED)
find_program(JAVAC_EXECUTABLE NAMES javac
  HINTS /usr/lib/jvm/java-17-openjdk-amd64/bin NO_DEFAULT_PATH)
find_program(JAVAC_EXECUTABLE NAMES javac REQUIRED)
find_file(JUNIT_CONSOLE_JAR junit-platform-console-standalone.jar
  PATHS /usr/share/java NO_DEFAULT_PATH REQUIRED)

# Where the Java side puts what the Windows builds embed.
set(JAVA_OUT ${CMAKE_BINARY_DIR}/java)
set(LOADER_CLASS ${JAVA_OUT}/support/Loader.class)
set(TOOLKIT_CLASS ${JAVA_OUT}/support/Toolkit.class)
set(APP_JAR ${JAVA_OUT}/Vardemoor.jar)

add_subdirectory(jvm)
add_subdirectory(app)
add_subdirectory(tests/host)
# The jvm.dll bridge and the Java classes of the real-VM tests, which the
# x86_64 build's tests use.
add_subdirectory(tests/realjvm)

# The Windows builds embed the class files and the JAR, so they follow the
# Java targets; BUILD_ALWAYS lets their own build decide what is stale.
foreach(arch i686 x86_64)
  if(arch STREQUAL "i686")
    set(dir win32)
    set(test_args "")
    set(test_depends "")
  else()
    set(dir win64)
    set(test_args -DREALJVM_BRIDGE=${REALJVM_BRIDGE} -DREALJVM_CLASSES=${REALJVM_CLASSES})
    set(test_depends realjvm_bridge realjvm_classes)
  endif()
  ExternalProject_Add(${dir}
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/${dir}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/toolchain-${arch}.cmake
      -DCMAKE_BUILD_TYPE=Release
      -DLOADER_CLASS=${LOADER_CLASS}
      -DTOOLKIT_CLASS=${TOOLKIT_CLASS}
      -DAPP_JAR=${APP_JAR}
      -DPYTHON3=${PYTHON3}
      ${test_args}
    BUILD_ALWAYS 1
    INSTALL_COMMAND ""
    DEPENDS support_classes app_jar ${test_depends})
endforeach()

set(WIN32_PRODUCT ${CMAKE_BINARY_DIR}/win32/Vardemoor.exe)
set(WIN64_PRODUCT ${CMAKE_BINARY_DIR}/win64/Vardemoor.exe)
add_subdirectory(tests/pe)
add_subdirectory(tests/crosscheck)

# The Wine tests live in the win64 build; ctest here runs them too.
file(WRITE ${CMAKE_BINARY_DIR}/win64-tests.cmake
  "subdirs(\"${CMAKE_BINARY_DIR}/win64\")\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
  ${CMAKE_BINARY_DIR}/win64-tests.cmake)

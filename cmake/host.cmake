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

# AddressSanitizer and UBSan for the host tests' own builds (the launcher
# logic, quelvan-pack): a read past a buffer or undefined behaviour fails the
# test at once. Without builtins, GCC calls memcpy and its kind as declared,
# and UBSan checks their arguments (a null pointer with a length of 0, too).
set(HOST_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all
  -fno-omit-frame-pointer -fno-builtin)

add_subdirectory(jvm)
add_subdirectory(app)
add_subdirectory(resources)
add_subdirectory(tests/launcher)
# The 32-bit Wine that runs the i686 build's tests, with the 32-bit JDK,
# unpacked into the build tree by scripts/unpack-i386.sh (which
# scripts/install-deps.sh runs), or the reason this machine's kernel gave
# for refusing 32-bit programs.
set(I386_DIR ${CMAKE_BINARY_DIR}/i386)
if(EXISTS ${I386_DIR}/refused)
  file(STRINGS ${I386_DIR}/refused WINE32_REFUSED LIMIT_COUNT 1)
  message(STATUS "32-bit tests skipped: ${WINE32_REFUSED}")
  set(wine32_args "-DWINE32_REFUSED=${WINE32_REFUSED}")
elseif(EXISTS ${I386_DIR}/wine32)
  set(wine32_args -DWINE32=${I386_DIR}/wine32)
  # The unpacked i386 files: the 32-bit JDK 17 and what builds the 32-bit
  # bridge.
  set(I386_ROOT ${I386_DIR}/root)
  file(STRINGS ${I386_DIR}/lib32.path I386_LIBRARY_PATH LIMIT_COUNT 1)
else()
  message(FATAL_ERROR "No 32-bit Wine in ${I386_DIR}: run "
    "scripts/unpack-i386.sh ${I386_DIR} (scripts/build.sh does)")
endif()

# The jvm.dll bridges (x86_64, and i386 when the 32-bit side is unpacked)
# and the Java classes of the real-VM tests, which the Windows builds'
# tests use.
add_subdirectory(tests/realjvm)
# The Swing program of the windowed executables' tests.
add_subdirectory(tests/windowed)

# Build order: each Windows build first links its launcher stub; the build
# machine's quelvan-pack then embeds both stubs; then each Windows build
# makes the rest, packing its executables with that quelvan-pack. The two
# steps of a Windows build share its build folder and configuration.
set(STUB_X86 ${CMAKE_BINARY_DIR}/win32/stubs/quelvan-stub.exe)
set(STUB_X64 ${CMAKE_BINARY_DIR}/win64/stubs/quelvan-stub.exe)
set(QUELVAN_PACK ${CMAKE_BINARY_DIR}/tools/pack/quelvan-pack)
if(CMAKE_GENERATOR MATCHES "Make")
  # Through make itself, so that the builds share its job slots.
  set(STUB_BUILD $(MAKE) quelvan_stub)
  set(FULL_BUILD $(MAKE))
else()
  set(STUB_BUILD ${CMAKE_COMMAND} --build <BINARY_DIR> --target quelvan_stub)
  set(FULL_BUILD ${CMAKE_COMMAND} --build <BINARY_DIR>)
endif()
foreach(arch i686 x86_64)
  if(arch STREQUAL "i686")
    set(dir win32)
    # The 32-bit half of the Wine tests, with the 64-bit stand-in as the
    # DLL of the wrong bitness.
    set(test_args ${wine32_args} -DWIN64_BUILD_DIR=${CMAKE_BINARY_DIR}/win64
      -DWINDOWED_CLASSES=${WINDOWED_CLASSES} -DJAVA_EXECUTABLE=${JAVA_EXECUTABLE})
    # The real-VM tests with the unpacked 32-bit JDK (listed, and skipped,
    # on a machine that refuses 32-bit programs too).
    list(APPEND test_args
      -DREALJVM_BRIDGE=${CMAKE_BINARY_DIR}/tests/realjvm/bridge/i386/jvm.dll.so
      -DREALJVM_CLASSES=${REALJVM_CLASSES} -DREALJVM_TRAITS=${REALJVM_TRAITS}
      -DREALJVM_JDK17=${I386_DIR}/root/usr/lib/jvm/java-17-openjdk-i386
      "-DREALJVM_LIBRARY_PATH=${I386_LIBRARY_PATH}")
  else()
    set(dir win64)
    # The x86_64 build's tests, with the 32-bit stand-in as the DLL of the
    # wrong bitness, and the real-VM tests.
    set(test_args -DREALJVM_BRIDGE=${REALJVM_BRIDGE} -DREALJVM_CLASSES=${REALJVM_CLASSES}
      -DWINDOWED_CLASSES=${WINDOWED_CLASSES} -DREALJVM_TRAITS=${REALJVM_TRAITS}
      -DJAVA_EXECUTABLE=${JAVA_EXECUTABLE}
      -DWIN32_BUILD_DIR=${CMAKE_BINARY_DIR}/win32
      -DREALJVM_SPLASH_BRIDGE=${REALJVM_SPLASH_BRIDGE}
      -DREALJVM_SPLASH_CLASSES=${REALJVM_SPLASH_CLASSES})
  endif()
  # BUILD_ALWAYS lets the Windows build decide what is stale.
  ExternalProject_Add(${dir}_stub
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/${dir}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/toolchain-${arch}.cmake
      -DCMAKE_BUILD_TYPE=Release
      -DLOADER_CLASS=${LOADER_CLASS}
      -DTOOLKIT_CLASS=${TOOLKIT_CLASS}
      -DAPP_JAR=${APP_JAR}
      -DICON_FILE=${ICON_FILE}
      -DVERSION_FILE=${VERSION_FILE}
      -DSTUB_X86=${STUB_X86}
      -DSTUB_X64=${STUB_X64}
      -DQUELVAN_PACK=${QUELVAN_PACK}
      -DPYTHON3=${PYTHON3}
      ${test_args}
    BUILD_COMMAND ${STUB_BUILD}
    BUILD_ALWAYS 1
    INSTALL_COMMAND ""
    DEPENDS support_classes)
endforeach()

add_subdirectory(tools/pack)
add_dependencies(pack_stubs win32_stub win64_stub)

foreach(dir win32 win64)
  if(dir STREQUAL "win64")
    set(test_depends realjvm_bridge realjvm_classes windowed_classes realjvm_traits
      realjvm_splash_classes)
  else()
    set(test_depends windowed_classes realjvm_classes realjvm_traits)
    if(DEFINED I386_ROOT)
      list(APPEND test_depends realjvm_bridge32)
    endif()
  endif()
  ExternalProject_Add(${dir}
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/${dir}
    CONFIGURE_COMMAND ""
    BUILD_COMMAND ${FULL_BUILD}
    BUILD_ALWAYS 1
    INSTALL_COMMAND ""
    DEPENDS ${dir}_stub win32_stub win64_stub quelvan-pack support_classes app_jar
      resource_files ${test_depends})
endforeach()

set(WIN32_PRODUCT ${CMAKE_BINARY_DIR}/win32/Vardemoor.exe)
set(WIN64_PRODUCT ${CMAKE_BINARY_DIR}/win64/Vardemoor64.exe)
add_subdirectory(tests/pe)
add_subdirectory(tests/crosscheck)
add_subdirectory(tests/pack)

# The Wine tests live in the Windows builds; ctest here runs them too.
file(WRITE ${CMAKE_BINARY_DIR}/windows-tests.cmake
  "subdirs(\"${CMAKE_BINARY_DIR}/win64\" \"${CMAKE_BINARY_DIR}/win32\")\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
  ${CMAKE_BINARY_DIR}/windows-tests.cmake)

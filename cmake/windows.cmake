# Windows build (i686 product or x86_64 twin): the launcher, its resources,
# and on x86_64 the Wine test harness.
if(NOT DEFINED LOADER_CLASS OR NOT DEFINED TOOLKIT_CLASS OR NOT DEFINED APP_JAR)
  message(FATAL_ERROR "LOADER_CLASS, TOOLKIT_CLASS and APP_JAR name the files to embed")
endif()
if(NOT DEFINED PYTHON3)
  find_program(PYTHON3 NAMES python3 REQUIRED)
endif()

# The JDK's jni.h with our own Windows jni_md.h (launcher/jni_md.h).
find_path(JNI_HEADER_DIR jni.h
  PATHS /usr/lib/jvm/java-17-openjdk-amd64/include NO_DEFAULT_PATH
  NO_CMAKE_FIND_ROOT_PATH REQUIRED)

set(COMMON_WARNINGS -Wall -Wextra -Werror=format -Wno-unused-parameter)

add_subdirectory(resources)
add_subdirectory(launcher)

if(CMAKE_SYSTEM_PROCESSOR STREQUAL "AMD64")
  add_subdirectory(tests/fakejvm)
  add_subdirectory(tests/wine)
  add_subdirectory(tests/forwarding)
  add_subdirectory(tests/realjvm)
endif()

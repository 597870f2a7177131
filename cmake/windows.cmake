# Windows build (i686 or x86_64), started twice by the host build: first to
# link the launcher stub alone (target quelvan_stub), then, once the build
# machine's quelvan-pack carries both stubs, for everything else: the
# executables packed from the stubs, this architecture's quelvan-pack.exe
# and the Wine test harness of this architecture (cmake/winetests.cmake).
foreach(variable LOADER_CLASS TOOLKIT_CLASS APP_JAR ICON_FILE VERSION_FILE
    STUB_X86 STUB_X64 QUELVAN_PACK)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${variable} must name a file of the host build")
  endif()
endforeach()
if(NOT DEFINED PYTHON3)
  find_program(PYTHON3 NAMES python3 REQUIRED)
endif()

# The JDK's jni.h with our own Windows jni_md.h (launcher/jni_md.h).
find_path(JNI_HEADER_DIR jni.h
  PATHS /usr/lib/jvm/java-17-openjdk-amd64/include NO_DEFAULT_PATH
  NO_CMAKE_FIND_ROOT_PATH REQUIRED)

set(COMMON_WARNINGS -Wall -Wextra -Werror=format -Wno-unused-parameter)

add_subdirectory(launcher)
add_subdirectory(tools/pack)

# The stand-in jvm.dll is built for both: each is the other launcher's real
# DLL of the wrong bitness under Wine.
add_subdirectory(tests/fakejvm)
include(cmake/winetests.cmake)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "AMD64")
  add_subdirectory(tests/wine)
  add_subdirectory(bench/search)
  add_subdirectory(tests/forwarding)
  add_subdirectory(tests/realjvm)
  add_subdirectory(tests/pack)
  add_subdirectory(tests/resources)
  add_subdirectory(tests/windowed)
  add_subdirectory(tests/service)
else()
  # The 32-bit half: the same Wine tests, run on the 32-bit product.
  add_subdirectory(tests/wine)
  add_subdirectory(tests/forwarding)
  add_subdirectory(tests/resources)
  add_subdirectory(tests/windowed)
  add_subdirectory(tests/pack)
  add_subdirectory(tests/realjvm)
endif()

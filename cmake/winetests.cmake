# What the Wine tests of a Windows build run under: the x86_64 build's run
# under the machine's 64-bit Wine in a 64-bit prefix and are called wine.*
# (the other folders' tests keep their own names); the i686 build's run
# under the 32-bit Wine that scripts/unpack-i386.sh unpacks (WINE32, given
# by the host build), in a 32-bit prefix of their own, and each carries
# "32" in its name and the label arch32. When the machine's kernel refuses
# 32-bit programs (WINE32_REFUSED holds its answer), every 32-bit test is
# still listed, and skipped with that reason.
find_program(WINESERVER_EXECUTABLE wineserver REQUIRED)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "AMD64")
  find_program(WINE_EXECUTABLE wine REQUIRED)
  set(WINE_ARCH win64)
  set(WINE_TEST_BITS 64)
  set(WINE_TEST_GROUP wine)
  set(WINE_ARCH_SUFFIX "")
  set(WINE_PREFIX_FIXTURE wineprefix)
  set(WINE_REGISTRY_LOCK javasoft_registry)
  set(WINE_ARCH_LABELS "")
  # Wine's user32.dll, in which the forwarding tests place a Wine crash.
  set(WINE_USER32_DLL /usr/lib/x86_64-linux-gnu/wine/x86_64-windows/user32.dll)
  # The stand-in of the wrong bitness comes from the other build.
  if(NOT DEFINED WIN32_BUILD_DIR)
    set(WIN32_BUILD_DIR ${CMAKE_BINARY_DIR}/../win32)
  endif()
  set(OTHER_BUILD_DIR ${WIN32_BUILD_DIR})
else()
  if(DEFINED WINE32_REFUSED)
    set(WINE_EXECUTABLE wine32-not-unpacked)
  elseif(DEFINED WINE32)
    set(WINE_EXECUTABLE ${WINE32})
  else()
    message(FATAL_ERROR "WINE32 (the unpacked 32-bit Wine) or WINE32_REFUSED must be given")
  endif()
  set(WINE_ARCH win32)
  set(WINE_TEST_BITS 32)
  set(WINE_TEST_GROUP wine32)
  set(WINE_ARCH_SUFFIX 32)
  set(WINE_PREFIX_FIXTURE wineprefix32)
  set(WINE_REGISTRY_LOCK javasoft_registry32)
  set(WINE_ARCH_LABELS arch32)
  get_filename_component(i386_dir "${WINE32}" DIRECTORY)
  set(WINE_USER32_DLL ${i386_dir}/root/usr/lib/i386-linux-gnu/wine/i386-windows/user32.dll)
  if(NOT DEFINED WIN64_BUILD_DIR)
    set(WIN64_BUILD_DIR ${CMAKE_BINARY_DIR}/../win64)
  endif()
  set(OTHER_BUILD_DIR ${WIN64_BUILD_DIR})
endif()

# add_test for a Wine test of this build's architecture, called
# <WINE_TEST_GROUP>.<name>: on a machine that refuses 32-bit programs the
# command is replaced by one that prints the reason and reports a skip.
function(wine_arch_test name)
  cmake_parse_arguments(ARG "" "NAME" "COMMAND" ${ARGN})
  wine_arch_named_test(${WINE_TEST_GROUP}.${name} COMMAND ${ARG_COMMAND})
endfunction()

# The same with the test's whole name given.
function(wine_arch_named_test test)
  cmake_parse_arguments(ARG "" "" "COMMAND" ${ARGN})
  if(DEFINED WINE32_REFUSED AND NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "AMD64")
    add_test(NAME ${test} COMMAND ${CMAKE_COMMAND} -E echo
      "skipped: the 32-bit half does not run here: ${WINE32_REFUSED}")
    set_tests_properties(${test} PROPERTIES SKIP_REGULAR_EXPRESSION "^skipped: ")
  else()
    add_test(NAME ${test} COMMAND ${ARG_COMMAND})
  endif()
  if(WINE_ARCH_LABELS)
    set_tests_properties(${test} PROPERTIES LABELS "${WINE_ARCH_LABELS}")
  endif()
endfunction()

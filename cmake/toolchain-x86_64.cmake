# Cross build for 64-bit Windows: the same code, run by the tests under Wine.
set(TOOL_PREFIX x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain.cmake)

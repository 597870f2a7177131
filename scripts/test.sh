#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (host
# unit tests, Java tests, checks of the built executables, Wine tests)
# with CTest. Extra arguments go to ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

RUN_EXAMPLE=0 BUILD_DIR="$build" "$root/scripts/build.sh"
cd "$build"
ctest -j2 --output-on-failure "$@"

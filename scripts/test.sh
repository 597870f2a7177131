#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (host
# unit tests, Java tests, file checks of the product, Wine tests) with CTest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
ctest -j2 --output-on-failure "$@"

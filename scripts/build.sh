#!/usr/bin/env bash
# Builds everything: the Java classes and JAR, the packing tool
# build/tools/pack/quelvan-pack, the 32-bit product build/win32/Vardemoor.exe
# and the 64-bit product build/win64/Vardemoor64.exe, both packed by that tool.
# Then runs the application on a copy of the sample save file, directly on
# the JDK (this machine cannot run the 32-bit executable); RUN_EXAMPLE=0
# leaves that out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)"
echo "products: $build/win32/Vardemoor.exe (32-bit), $build/win64/Vardemoor64.exe (64-bit)"
echo "packing tool: $build/tools/pack/quelvan-pack (see README: packing your own JAR)"

if [ "${RUN_EXAMPLE:-1}" = 1 ] && [ -f "$root/examples/sample.sav" ]; then
  mkdir -p "$build/example"
  cp "$root/examples/sample.sav" "$build/example/sample.sav"
  echo "running the application on a copy of examples/sample.sav:"
  /usr/lib/jvm/java-17-openjdk-amd64/bin/java \
    -Dstdout.encoding=UTF-8 -Dstderr.encoding=UTF-8 \
    -jar "$build/java/Vardemoor.jar" "$build/example/sample.sav"
  changed=$(cmp -l "$build/example/sample.sav.bak" "$build/example/sample.sav" | wc -l || true)
  echo "rewritten: $build/example/sample.sav ($changed bytes differ from the backup beside it)"
fi

#!/usr/bin/env bash
# Builds everything: the Java classes and JAR, the packing tool
# build/tools/pack/quelvan-pack, the 32-bit product build/win32/Vardemoor.exe
# and the 64-bit product build/win64/Vardemoor64.exe, both packed by that tool.
# Then starts each product itself, as a user would, under Wine on a copy of
# the sample save file, with a private Java runtime beside it: JDK 17's
# HotSpot, hosted by the test bridge jvm.dll (tests/realjvm; this machine
# runs no Windows Java). The 32-bit product runs under the 32-bit Wine with
# Debian's 32-bit JDK 17, both unpacked into build/i386 by install-deps.sh;
# on a machine whose kernel refuses 32-bit programs that run is left out,
# saying so. RUN_EXAMPLE=0 leaves both out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

BUILD_DIR="$build" "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)"
echo "products: $build/win32/Vardemoor.exe (32-bit), $build/win64/Vardemoor64.exe (64-bit)"
echo "packing tool: $build/tools/pack/quelvan-pack (see README: packing your own JAR)"

if [ "${RUN_EXAMPLE:-1}" = 1 ] && [ -f "$root/examples/sample.sav" ]; then
  jdk=/usr/lib/jvm/java-17-openjdk-amd64
  export WINEPREFIX="$build/example/wineprefix" WINEDEBUG=-all LANG=C.UTF-8
  # A Wine prefix of the example's own, made once (without Mono or Gecko).
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "making a Wine prefix for the example: $WINEPREFIX"
    mkdir -p "$(dirname "$WINEPREFIX")"
    WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml=" wine wineboot -i >/dev/null 2>&1
    wineserver -w
  fi
  # C:\Vardemoor: the product, a private jre (release, lib\modules, and
  # bin\server\jvm.dll with the libjvm.so it hosts named beside it) and the
  # save file.
  app="$WINEPREFIX/drive_c/Vardemoor"
  rm -rf "$app"
  mkdir -p "$app/jre/bin/server" "$app/jre/lib"
  cp "$build/win64/Vardemoor64.exe" "$root/examples/sample.sav" "$app/"
  cp "$build/tests/realjvm/bridge/jvm.dll.so" "$app/jre/bin/server/jvm.dll"
  echo "$jdk/lib/server/libjvm.so" > "$app/jre/bin/server/libjvm.path"
  cp "$jdk/release" "$app/jre/release"
  ln -s "$jdk/lib/modules" "$app/jre/lib/modules"
  echo "running C:\Vardemoor\Vardemoor64.exe sample.sav under Wine (a copy of examples/sample.sav):"
  # Without Wine's debugger a crash ends the run at once. The VM is a Linux
  # one: it reads the save file's name relative to the current folder.
  (cd "$app" && WINEDLLOVERRIDES=winedbg.exe=d wine 'C:\Vardemoor\Vardemoor64.exe' sample.sav)
  changed=$(cmp -l "$app/sample.sav.bak" "$app/sample.sav" | wc -l || true)
  echo "rewritten: $app/sample.sav ($changed bytes differ from the backup beside it)"
  wineserver -w

  # The same with the 32-bit product, in a 32-bit prefix of its own.
  i386="$build/i386"
  if [ -f "$i386/refused" ]; then
    echo "32-bit product not run: $(cat "$i386/refused")"
  else
    jdk32="$i386/root/usr/lib/jvm/java-17-openjdk-i386"
    export WINEPREFIX="$build/example/wineprefix32"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      echo "making a 32-bit Wine prefix for the example: $WINEPREFIX"
      # Debian's 32-bit user32.dll imports zlib1.dll, which Wine does not bring.
      mkdir -p "$WINEPREFIX/drive_c/windows/system32"
      cp /usr/i686-w64-mingw32/lib/zlib1.dll "$WINEPREFIX/drive_c/windows/system32/"
      WINEARCH=win32 WINEDLLOVERRIDES="mscoree,mshtml=" "$i386/wine32" wineboot -i \
        </dev/null >/dev/null 2>&1
      wineserver -w
    fi
    app="$WINEPREFIX/drive_c/Vardemoor"
    rm -rf "$app"
    mkdir -p "$app/jre/bin/server" "$app/jre/lib"
    cp "$build/win32/Vardemoor.exe" "$root/examples/sample.sav" "$app/"
    cp "$build/tests/realjvm/bridge/i386/jvm.dll.so" "$app/jre/bin/server/jvm.dll"
    echo "$jdk32/lib/server/libjvm.so" > "$app/jre/bin/server/libjvm.path"
    cp "$jdk32/release" "$app/jre/release"
    ln -s "$jdk32/lib/modules" "$app/jre/lib/modules"
    echo "running C:\Vardemoor\Vardemoor.exe sample.sav under the 32-bit Wine" \
      "(a copy of examples/sample.sav):"
    (cd "$app" &&
      WINEDLLOVERRIDES=winedbg.exe=d "$i386/wine32" 'C:\Vardemoor\Vardemoor.exe' sample.sav)
    changed=$(cmp -l "$app/sample.sav.bak" "$app/sample.sav" | wc -l || true)
    echo "rewritten: $app/sample.sav ($changed bytes differ from the backup beside it)"
    wineserver -w
  fi
fi

#!/usr/bin/env bash
# Installs whatever the build and the tests need and the machine lacks
# (Debian 12 packages only). Safe to run again: it installs nothing that is
# already there.
set -euo pipefail

packages=(
  cmake make g++ python3
  g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32
  binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  # zlib for quelvan-pack, on the build machine and in its Windows builds;
  # its i686 zlib1.dll also goes into the 32-bit Wine prefixes
  zlib1g-dev libz-mingw-w64-dev libz-mingw-w64
  wine wine64
  wine64-tools libwine-dev
  openjdk-17-jdk-headless ecj junit5
  # a real JAR for the loader comparison (java.loader.compare)
  libcommons-io-java
  libgtest-dev libasan8 libubsan1
  python3-pefile
  # the windowed executables' display tests: an X server, its tools, and
  # fonts for the message boxes (Latin, and Japanese through font linking)
  xvfb xdotool x11-apps imagemagick fonts-dejavu-core fonts-ipafont-gothic
  # JDK 17's X11 toolkit and its splash library (libawt_xawt.so,
  # libsplashscreen.so), which the Swing and splash tests load
  openjdk-17-jre
  # signing with quelvan-pack and checking what it signed (pack.sign.*,
  # realvm.classpath): the signer, the keys and the timestamp server
  # (openssl ts), unzip -t
  osslsigncode openssl unzip
)
# Real JARs for the class-loader benchmark (not needed by the tests).
if [ "${WITH_BENCH:-0}" = 1 ]; then
  packages+=(libguava-java libcommons-lang3-java libeclipse-jdt-core-java)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' \
    || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update -qq
  # The 32-bit Wine is never installed (see below); never let it be pulled in.
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq \
    --no-install-recommends "${missing[@]}" wine32- >/dev/null
fi

# The 32-bit Wine for the 32-bit half of the tests, unpacked into the build
# tree rather than installed: installing wine32:i386 upgrades the machine's
# amd64 C library (and others) to the i386 packages' versions and makes the
# `wine` command the 32-bit loader. On a kernel that refuses 32-bit
# programs it unpacks nothing and leaves the reason for the build.
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/unpack-i386.sh" "${BUILD_DIR:-$root/build}/i386"

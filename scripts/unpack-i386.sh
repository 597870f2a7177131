#!/usr/bin/env bash
# Unpacks Debian's 32-bit Wine (wine32:i386 with the i386 libraries it
# needs), its 32-bit JDK 17 (openjdk-17-jdk-headless:i386) and what
# `winegcc -m32` needs to build the test bridge for it (libwine-dev,
# libffi-dev, the C library's and GCC's i386 files) into a folder of its
# own, $1 (default build/i386), as root/, without installing any of it: the
# standard install would upgrade the machine's amd64 C library, JDK 17 and
# others to match the i386 packages' versions, and would change what the
# `wine` command runs. The 64-bit Wine and JDK stay as they are; the folder
# gets `wine32`, a script that runs the unpacked 32-bit loader with the
# unpacked libraries (served by the machine's own wineserver, which serves
# both).
# On a machine whose kernel refuses 32-bit programs it unpacks nothing and
# writes the reason to $1/refused. Safe to run again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dest=${1:-$root/build/i386}
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)

rm -f "$dest/refused"
if ! reason=$(python3 "$root/scripts/run32probe.py"); then
  echo "$reason" > "$dest/refused"
  echo "32-bit Wine not unpacked: $reason"
  exit 0
fi
# What is unpacked; a folder unpacked from another list is made anew.
wanted=(wine32:i386 openjdk-17-jdk-headless:i386 libwine-dev:i386 libffi-dev:i386
  libc6-dev:i386 libgcc-12-dev:i386)
if [ -x "$dest/wine32" ] && [ "$(cat "$dest/unpacked" 2>/dev/null)" = "${wanted[*]}" ]; then
  exit 0
fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO dpkg --add-architecture i386
  $SUDO apt-get update -qq
fi

# The i386 packages a standard install would add (nothing i386 is
# installed), and patchelf, which points the loader and java at the
# unpacked dynamic linker.
mapfile -t packages < <(apt-get install -s --no-install-recommends "${wanted[@]}" 2>/dev/null \
  | sed -n 's/^Inst \([^ ]*:i386\) .*/\1/p')
if [ ${#packages[@]} -lt 10 ]; then
  echo "apt-get offers no i386 packages of wine32 (is the i386 architecture known to apt?)" >&2
  exit 1
fi
packages+=(patchelf)
debs="$dest/debs"
mkdir -p "$debs"
echo "unpacking ${#packages[@]} i386 packages (Wine, JDK 17, the bridge's build) into $dest"
(cd "$debs" && apt-get download -qq "${packages[@]}" 2>/dev/null)
rm -rf "$dest/root" "$dest/tools"
mkdir -p "$dest/root" "$dest/tools"
for deb in "$debs"/*.deb; do
  case "$deb" in
    *_amd64.deb) dpkg-deb -x "$deb" "$dest/tools" ;;
    *) dpkg-deb -x "$deb" "$dest/root" ;;
  esac
done
rm -rf "$debs"

r="$dest/root"
# The dynamic linker of the unpacked C library, which must match it; the
# JDK's programs find the unpacked libraries on LD_LIBRARY_PATH (see
# lib32.path).
jdk="$r/usr/lib/jvm/java-17-openjdk-i386"
for program in "$r/usr/lib/wine/wine" "$jdk/bin/java" "$jdk/bin/javac"; do
  "$dest/tools/usr/bin/patchelf" --set-interpreter "$r/lib/i386-linux-gnu/ld-linux.so.2" \
    "$program"
done
echo "$r/lib/i386-linux-gnu:$r/usr/lib/i386-linux-gnu" > "$dest/lib32.path"

cat > "$dest/wine32" <<SCRIPT
#!/bin/sh
# The unpacked 32-bit Wine loader with its own libraries.
LD_LIBRARY_PATH="$(cat "$dest/lib32.path")\${LD_LIBRARY_PATH:+:\$LD_LIBRARY_PATH}"
export LD_LIBRARY_PATH
WINESERVER="\${WINESERVER:-$(command -v wineserver)}"
export WINESERVER
exec "$r/usr/lib/wine/wine" "\$@"
SCRIPT
chmod +x "$dest/wine32"
echo "${wanted[*]}" > "$dest/unpacked"

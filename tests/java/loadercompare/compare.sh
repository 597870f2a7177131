#!/bin/sh
# Loads JARs through the reference Loader (define passes in JAR order) and the
# current one, each in a process of its own, and compares their standard
# output, standard error and result byte for byte (see CompareLoaders.java).
#
# Usage: tests/java/loadercompare/compare.sh BUILD_DIR [JAR...]
#   BUILD_DIR  a host build directory where the default targets were built
#   JAR...     JARs to compare (default: every JAR of /usr/share/java)
# Prints one line per JAR and a summary; exits 1 when any JAR differs.
# JAVA_HOME picks the runtime (default: Debian's JDK 17).
set -eu
build=$(cd "${1:?usage: compare.sh BUILD_DIR [JAR...]}" && pwd)
shift
java=${JAVA_HOME:-/usr/lib/jvm/java-17-openjdk-amd64}/bin/java
classes=$build/jvm/loadercompare-classes
for f in "$build/java/reference/Loader.class" "$build/java/support/Loader.class" "$classes/LoadOne.class"; do
    [ -f "$f" ] || { echo "no $f: build the default targets first" >&2; exit 1; }
done
[ $# -gt 0 ] || set -- /usr/share/java/*.jar
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
"$java" -cp "$classes" CompareLoaders "$build/java/reference" "$build/java/support" "$classes" "$work" "$@" \
    || status=$?
if [ -d "$work/differences" ]; then
    kept=${TMPDIR:-/tmp}/loader-compare-differences
    rm -rf "$kept" && cp -r "$work/differences" "$kept"
    echo "outputs of the JARs that differ: $kept"
fi
exit $status

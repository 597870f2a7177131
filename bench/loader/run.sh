#!/bin/sh
# Benchmark of Loader.load on real JARs (prints figures; not a test): the
# reference Loader (define passes in JAR order) as "before" and the current
# Loader as "after", both against a URLClassLoader, timed in the same rounds.
#
# Usage: bench/loader/run.sh BUILD_DIR [ROUNDS] [JAR...]
#   BUILD_DIR  a host build directory where the default targets were built
#              (it holds java/reference/Loader.class and java/support/Loader.class)
#   ROUNDS     timed rounds per JAR (default 7; two warm-up rounds come first)
#   JAR...     JARs to load (default: Debian's guava, commons-lang3, commons-io
#              and the Eclipse compiler, those that are installed; WITH_BENCH=1
#              scripts/install-deps.sh installs them)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: run.sh BUILD_DIR [ROUNDS] [JAR...]}
shift
rounds=${1:-7}
[ $# -gt 0 ] && shift
before="$build/java/reference/Loader.class"
after="$build/java/support/Loader.class"
for f in "$before" "$after"; do
    [ -f "$f" ] || { echo "no $f: build the default targets first" >&2; exit 1; }
done

jdk=/usr/lib/jvm/java-17-openjdk-amd64/bin
if [ $# -eq 0 ]; then
    for jar in /usr/share/java/guava.jar /usr/share/java/commons-lang3.jar \
               /usr/share/java/commons-io.jar /usr/share/java/eclipse-jdt-core.jar; do
        [ -f "$jar" ] && set -- "$@" "$jar"
    done
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$jdk/javac" -Xlint:all -Werror -d "$work/classes" "$here/DefineCounter.java" "$here/LoaderBench.java"
printf 'Premain-Class: DefineCounter\n' > "$work/manifest.txt"
"$jdk/jar" --create --file "$work/counter.jar" --manifest "$work/manifest.txt" -C "$work/classes" DefineCounter.class \
    -C "$work/classes" 'DefineCounter$Attempt.class'
"$jdk/java" -Xmx2g -javaagent:"$work/counter.jar" -cp "$work/classes" LoaderBench "$before" "$after" "$rounds" "$@"

#!/usr/bin/env python3
"""Benchmark of quelvan-pack (prints figures; not a test).

Usage: bench/pack/run.py BUILD_DIR [ROUNDS] [MEGABYTES]
  BUILD_DIR  a host build directory where quelvan-pack was built
             (tools/pack/quelvan-pack)
  ROUNDS     timed rounds (default 11; one warm-up round comes first)
  MEGABYTES  size of each JAR in MiB (default 50)

Makes two JARs of about MEGABYTES, kept in BUILD_DIR/bench/pack for later
runs:
- one of many classes, from the classes and resources of Debian's library
  JARs (guava, commons-lang3, commons-io, the Eclipse compiler; copied under
  other package names until the size is reached; random data if none is
  installed): about 25,000 classes for 50 MiB;
- one of a few large entries (8 entries of random bytes, half of them
  stored, half deflated, and one class).
For each JAR it times, in turn, packing it (the JAR checks included: the
classes' versions, which set the minimum Java in the launch settings, are
read on the pass that copies the JAR), packing it with --min-java, with
--in-memory (whose check inflates every entry, as Loader's JarInputStream
reads them) and with --no-check, and copying it with cp, each writing a file
in the same folder (replacing the one of the round before). It prints the
median, minimum and maximum wall and CPU times, and the medians of the
pairwise ratios to cp of the same JAR in the same round, of wall and of CPU
time. On a shared machine the CPU times are the steadier figures.
"""
import os
import random
import resource
import statistics
import subprocess
import sys
import time
import zipfile

LIBRARIES = ["/usr/share/java/guava.jar", "/usr/share/java/commons-lang3.jar",
             "/usr/share/java/commons-io.jar", "/usr/share/java/eclipse-jdt-core.jar"]


def make_jar(path, megabytes):
    """Writes the benchmark JAR; returns (entries, classes)."""
    sources = []
    for library in LIBRARIES:
        if os.path.exists(library):
            with zipfile.ZipFile(library) as z:
                sources += [(info.filename, z.read(info)) for info in z.infolist()
                            if not info.is_dir() and not info.filename.startswith("META-INF/")]
    if not sources:
        rng = random.Random(1)
        sources = [("p/C%d.class" % i, b"\xca\xfe\xba\xbe\0\0\0\x32"
                    + bytes(rng.randrange(64) for _ in range(2000))) for i in range(2000)]
    main = next(name for name, _ in sources if name.endswith(".class"))
    manifest = "Manifest-Version: 1.0\r\nMain-Class: copy0.%s\r\n\r\n" % (
        main[:-6].replace("/", "."))
    entries = classes = 0
    temp = path + ".part"
    with zipfile.ZipFile(temp, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        z.writestr("META-INF/MANIFEST.MF", manifest)
        copy = 0
        while os.path.getsize(temp) < megabytes * 1024 * 1024:
            for name, data in sources:
                z.writestr("copy%d/%s" % (copy, name), data)
                entries += 1
                classes += name.endswith(".class")
                if entries % 500 == 0 and os.path.getsize(temp) >= megabytes * 1024 * 1024:
                    break
            copy += 1
    os.replace(temp, path)
    return entries, classes


def make_large_entries_jar(path, megabytes):
    """Writes a JAR of a few large entries; returns (entries, classes)."""
    rng = random.Random(2)
    piece = megabytes * 1024 * 1024 // 8
    temp = path + ".part"
    with zipfile.ZipFile(temp, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        z.writestr("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: app.Main\r\n\r\n")
        z.writestr("app/Main.class", b"\xca\xfe\xba\xbe\0\0\0\x34" + bytes(200))
        for i in range(8):
            # Half random (deflate cannot shrink it), half text-like runs.
            data = rng.randbytes(piece) if i % 2 == 0 else bytes(
                rng.choice(b"abcdefgh ") for _ in range(1 << 16)) * (piece >> 16)
            z.writestr("data/blob%d.bin" % i, data,
                       compress_type=zipfile.ZIP_STORED if i < 4 else zipfile.ZIP_DEFLATED)
    os.replace(temp, path)
    return 10, 1


def timed(command):
    """(wall seconds, CPU seconds: user + system) of one run of command."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    run = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if run.returncode != 0:
        sys.exit("%s failed: %s" % (command[0], run.stderr.decode(errors="replace")))
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return elapsed, cpu


def bench(tool, work, jar, rounds):
    """Times packing `jar` every way against cp and prints the figures."""
    with zipfile.ZipFile(jar) as z:
        names = z.namelist()
    size = os.path.getsize(jar)
    print("\nJAR: %s, %.1f MiB, %d entries, %d classes"
          % (jar, size / 1048576, len(names), sum(n.endswith(".class") for n in names)))
    commands = {
        "pack": [tool, "--jar", jar, "--out", os.path.join(work, "packed.exe")],
        "pack --min-java": [tool, "--jar", jar, "--min-java", "6",
                            "--out", os.path.join(work, "bounded.exe")],
        "pack --in-memory": [tool, "--jar", jar, "--out", os.path.join(work, "in-memory.exe"),
                             "--in-memory"],
        "pack --no-check": [tool, "--no-check", "--jar", jar,
                            "--out", os.path.join(work, "unchecked.exe")],
        "cp": ["cp", jar, os.path.join(work, "copy.jar")],
    }
    wall = {name: [] for name in commands}
    cpu = {name: [] for name in commands}
    for round_ in range(rounds + 1):
        for name, command in commands.items():
            elapsed, used = timed(command)
            if round_ > 0:          # the first round warms the caches
                wall[name].append(elapsed)
                cpu[name].append(used)
    print("%d rounds; seconds as median (min-max); CPU is user + system:" % rounds)
    print("  %-16s %-22s %s" % ("", "wall", "CPU"))
    for name in commands:
        print("  %-16s %.3f (%.3f-%.3f)    %.3f (%.3f-%.3f)" % (
            name, statistics.median(wall[name]), min(wall[name]), max(wall[name]),
            statistics.median(cpu[name]), min(cpu[name]), max(cpu[name])))
    for name in ("pack", "pack --min-java", "pack --in-memory", "pack --no-check"):
        for figure, times in (("wall", wall), ("CPU", cpu)):
            ratios = [p / c for p, c in zip(times[name], times["cp"])]
            print("%s / cp, %s, median of the pairs: %.2f (%.2f-%.2f)"
                  % (name, figure, statistics.median(ratios), min(ratios), max(ratios)))
    print("output: %d bytes (the JAR plus %d)" % (
        os.path.getsize(commands["pack"][4]), os.path.getsize(commands["pack"][4]) - size))


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    build = argv[1]
    rounds = int(argv[2]) if len(argv) > 2 else 11
    megabytes = int(argv[3]) if len(argv) > 3 else 50
    tool = os.path.join(build, "tools", "pack", "quelvan-pack")
    if not os.path.exists(tool):
        sys.exit("no %s: build target quelvan-pack first" % tool)
    work = os.path.join(build, "bench", "pack")
    os.makedirs(work, exist_ok=True)
    for name, make in (("big-%dmb.jar", make_jar), ("large-entries-%dmb.jar", make_large_entries_jar)):
        jar = os.path.join(work, name % megabytes)
        if not os.path.exists(jar):
            print("making %s ..." % jar, flush=True)
            make(jar, megabytes)
        bench(tool, work, jar, rounds)


if __name__ == "__main__":
    main(sys.argv)

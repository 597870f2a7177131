#!/usr/bin/env python3
"""Start-up of class-path products under Wine against java -jar of the same
JAR on Linux (prints figures; not a test).

Usage: bench/classpath/run.py BUILD_DIR [ROUNDS]
  BUILD_DIR  a host build directory where everything was built (it holds
             quelvan-pack and the jvm.dll bridge)
  ROUNDS     timed rounds (default 10; one warm-up round comes first, which
             also makes the class-data archives)

Three JARs, made here with JDK 17's javac except the last:
  - return:  main returns at once; what a start costs before any work;
  - hello:   a tiny program (a few collections, one line printed);
  - ecj:     Debian's Eclipse compiler (/usr/share/java/eclipse-jdt-core.jar,
             about 2,200 classes) compiling a small file with records and
             lambdas, output discarded (-d none).
For each installed JDK (Debian's 17, Temurin 25) each round runs, in turn,
for each JAR:
  - java:     java -jar X.jar on Linux;
  - cp:       the class-path product of X.jar under Wine, its private jre
              the same JDK hosted by the bridge;
  - in-mem:   the --in-memory product of X.jar, the same way;
  - cp-cds:   (Java 13 and later) the class-path product packed with --cds,
              whose archive the warm-up round made.
It prints, per JAR and mode, the median (min-max) of the wall time and of
the CPU time of the started process and its children (Wine's server runs
apart and is not counted), and the median of the per-round ratio to java
-jar. Wine's share is the median per-round difference between the cp and
java starts of the return JAR (wall and CPU); the figures are set against
two targets: that cp exceeds java -jar by no more than that share plus 10%
of java -jar, and that cp-cds beats java -jar. The Wine prefix is the
benchmark's own (BUILD_DIR/bench-classpath/prefix), made on the first run,
with its server kept running during the rounds; the archives go to its user's
LOCALAPPDATA. The load average is printed before and after.
"""

import glob
import os
import re
import shutil
import statistics
import subprocess
import sys
import time
import zipfile

JDKS = [("jdk17", "/usr/lib/jvm/java-17-openjdk-amd64"),
        ("temurin25", "/usr/lib/jvm/temurin-25-jdk-amd64")]
JAVAC = "/usr/lib/jvm/java-17-openjdk-amd64/bin/javac"
ECJ = "/usr/share/java/eclipse-jdt-core.jar"

RETURN = """public class Main {
    public static void main(String[] args) {
    }
}
"""
HELLO = """import java.util.*;
public class Main {
    public static void main(String[] args) {
        Map<String, Integer> counts = new TreeMap<>();
        for (String word : "a tiny program counts the words of a line".split(" "))
            counts.merge(word, 1, Integer::sum);
        System.out.println(counts);
    }
}
"""
# What ecj compiles in every start.
SMALL = """import java.util.*;
public class Small {
    interface Shape { double area(); }
    record Circle(double r) implements Shape { public double area() { return Math.PI * r * r; } }
    record Square(double s) implements Shape { public double area() { return s * s; } }
    public static void main(String[] args) {
        List<Shape> shapes = new ArrayList<>();
        for (int i = 0; i < 10; i++) shapes.add(i % 2 == 0 ? new Circle(i) : new Square(i));
        Map<String, Integer> counts = new TreeMap<>();
        for (Shape s : shapes) counts.merge(s.getClass().getSimpleName(), 1, Integer::sum);
        System.out.println(counts);
    }
}
"""
ECJ_ARGS = ["-17", "-proc:none", "-d", "none", "Small.java"]


def small_jar(work, name, source):
    """A JAR of one class Main compiled from source; returns its path."""
    folder = os.path.join(work, "src", name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    with open(os.path.join(folder, "Main.java"), "w") as f:
        f.write(source)
    subprocess.run([JAVAC, "--release", "11", "-d", folder, os.path.join(folder, "Main.java")],
                   check=True)
    jar = os.path.join(work, name + ".jar")
    with zipfile.ZipFile(jar, "w", zipfile.ZIP_DEFLATED) as out:
        out.writestr("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: Main\r\n\r\n")
        out.write(os.path.join(folder, "Main.class"), "Main.class")
    return jar


def java_home(bridge, jdk, home):
    """A Windows-shaped Java home of the JDK at home (release, lib\\modules,
    bin\\server\\jvm.dll: the bridge naming its libjvm.so, the base
    class-data archives beside it)."""
    shutil.rmtree(home, ignore_errors=True)
    server = os.path.join(home, "bin", "server")
    os.makedirs(server)
    os.makedirs(os.path.join(home, "lib"))
    shutil.copyfile(os.path.join(jdk, "release"), os.path.join(home, "release"))
    os.symlink(os.path.join(jdk, "lib", "modules"), os.path.join(home, "lib", "modules"))
    shutil.copyfile(bridge, os.path.join(server, "jvm.dll"))
    linux_server = os.path.join(jdk, "lib", "server")
    with open(os.path.join(server, "libjvm.path"), "w") as f:
        f.write(os.path.join(linux_server, "libjvm.so") + "\n")
    for name in os.listdir(linux_server):
        if name.startswith("classes") and name.endswith(".jsa"):
            os.symlink(os.path.join(linux_server, name), os.path.join(server, name))


def timed(command, cwd, env):
    """Runs command to its end; (wall seconds, CPU seconds of it and its
    children, exit status)."""
    start = time.perf_counter()
    process = subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    return wall, usage.ru_utime + usage.ru_stime, process.returncode


def spread(values):
    return "%.3f (%.3f-%.3f)" % (statistics.median(values), min(values), max(values))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    pack = os.path.join(build, "tools", "pack", "quelvan-pack")
    bridge = os.path.join(build, "tests", "realjvm", "bridge", "jvm.dll.so")
    for path in (pack, bridge, ECJ, JAVAC):
        if not os.path.exists(path):
            sys.exit("missing %s: build everything first (ecj: Debian's libeclipse-jdt-core-java)"
                     % path)

    work = os.path.join(build, "bench-classpath")
    prefix = os.path.join(work, "prefix")
    env = dict(os.environ, WINEPREFIX=prefix, WINEARCH="win64", WINEDEBUG="-all",
               LANG="C.UTF-8", WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d")
    for name in ("JAVA_TOOL_OPTIONS", "_JAVA_OPTIONS", "JDK_JAVA_OPTIONS", "LC_ALL", "LC_CTYPE"):
        env.pop(name, None)
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                 stderr=subprocess.DEVNULL, env=env)
    os.makedirs(work, exist_ok=True)
    if not os.path.exists(os.path.join(prefix, "system.reg")):
        print("making the Wine prefix", prefix)
        subprocess.run(["wine", "wineboot", "-i"], check=True, **quiet)
        subprocess.run(["wineserver", "-w"], check=True, **quiet)
    drive_c = os.path.join(prefix, "drive_c")
    apps = os.path.join(drive_c, "bench")
    shutil.rmtree(apps, ignore_errors=True)
    os.makedirs(apps)
    with open(os.path.join(apps, "Small.java"), "w") as f:
        f.write(SMALL)

    jars = [("return", small_jar(work, "return", RETURN), []),
            ("hello", small_jar(work, "hello", HELLO), []),
            ("ecj", ECJ, ECJ_ARGS)]
    products = {}
    for name, jar, _ in jars:
        for mode, options in (("cp", []), ("in-mem", ["--in-memory"]), ("cp-cds", ["--cds"])):
            exe = os.path.join(apps, "%s-%s.exe" % (name, mode))
            subprocess.run([pack, "--jar", jar, "--out", exe] + options, check=True,
                           stderr=subprocess.DEVNULL)
            products[name, mode] = exe

    print("load average before: %.2f %.2f %.2f" % os.getloadavg())
    server = subprocess.Popen(["wineserver", "-f", "-p"], **quiet)
    try:
        for jdk, home in JDKS:
            if not os.path.exists(os.path.join(home, "lib", "server", "libjvm.so")):
                print("%s: not installed, skipped" % jdk)
                continue
            java_home(bridge, home, os.path.join(apps, "jre"))
            with open(os.path.join(home, "release")) as f:
                feature = int(re.search(r'JAVA_VERSION="(\d+)', f.read()).group(1))
            modes = ["java", "cp", "in-mem"] + (["cp-cds"] if feature >= 13 else [])
            measure(jdk, home, jars, modes, products, rounds, env, apps)
    finally:
        subprocess.run(["wineserver", "-k"], **quiet)
        server.wait()
    print("load average after: %.2f %.2f %.2f" % os.getloadavg())


def measure(jdk, home, jars, modes, products, rounds, env, apps):
    """The rounds on one JDK; prints its table."""
    java = os.path.join(home, "bin", "java")
    # A fresh archive for this JDK, made in the warm-up round.
    for folder in glob.glob(os.path.join(env["WINEPREFIX"], "drive_c", "users", "*", "AppData",
                                         "Local", "Quelvan")):
        shutil.rmtree(folder)
    walls = {}
    cpus = {}
    statuses = {}
    for round_number in range(rounds + 1):
        for name, jar, args in jars:
            for mode in modes:
                if mode == "java":
                    command = [java, "-jar", jar] + args
                else:
                    exe = products[name, mode]
                    command = ["wine", "C:\\bench\\" + os.path.basename(exe)] + args
                wall, cpu, status = timed(command, apps, env)
                statuses.setdefault((name, mode), set()).add(status)
                if round_number > 0:
                    walls.setdefault((name, mode), []).append(wall)
                    cpus.setdefault((name, mode), []).append(cpu)

    print("\n%s, %d rounds: seconds, median (min-max); ratio: median of the per-round "
          "ratio to java -jar" % (jdk, rounds))
    print("%-7s %-7s %-22s %-22s %-10s %-10s %s" % ("jar", "mode", "wall", "cpu", "wall/java",
                                                     "cpu/java", "exit"))
    for name, _, _ in jars:
        for mode in modes:
            wall, cpu = walls[name, mode], cpus[name, mode]
            base_wall, base_cpu = walls[name, "java"], cpus[name, "java"]
            print("%-7s %-7s %-22s %-22s %-10.2f %-10.2f %s" % (
                name, mode, spread(wall), spread(cpu),
                statistics.median(w / b for w, b in zip(wall, base_wall)),
                statistics.median(c / b for c, b in zip(cpu, base_cpu)),
                ",".join(str(s) for s in sorted(statuses[name, mode]))))
    for figure, times in (("wall", walls), ("cpu", cpus)):
        share = statistics.median(c - j for c, j in zip(times["return", "cp"],
                                                       times["return", "java"]))
        print("%s: Wine's share (return: cp - java, median per round) %.3f s" % (figure, share))
        for name, _, _ in jars:
            java_time = statistics.median(times[name, "java"])
            excess = statistics.median(c - j for c, j in zip(times[name, "cp"],
                                                            times[name, "java"]))
            print("%s: %-7s cp - java %.3f s; beyond Wine's share %.3f s = %.1f%% of java -jar "
                  "(target: at most 10%%)" % (figure, name, excess, excess - share,
                                               100 * (excess - share) / java_time))
            if (name, "cp-cds") in times:
                print("%s: %-7s cp-cds / java %.2f (target: below 1)" % (
                    figure, name, statistics.median(c / j for c, j in zip(
                        times[name, "cp-cds"], times[name, "java"]))))


if __name__ == "__main__":
    main()

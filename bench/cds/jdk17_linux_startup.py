#!/usr/bin/env python3
"""What a dynamic class-data archive saves a Java 13-18 start on Linux, with
plain java (prints figures; not a test).

Usage: bench/cds/jdk17_linux_startup.py [ROUNDS] [JAVA_HOME]
  ROUNDS     paired rounds (default 20; one warm-up round first, which also
             writes the archive with -XX:ArchiveClassesAtExit)
  JAVA_HOME  default: Debian's JDK 17

Debian's Eclipse compiler (/usr/share/java/eclipse-jdt-core.jar, about 2,200
classes) compiles a small file, output discarded, in each round as:
  - jar:     java -jar ecj.jar
  - cds:     java -XX:SharedArchiveFile=ecj.jsa -cp ecj.jar <its Main-Class>,
             the archive's warnings off (-Xlog:cds=off -Xlog:cds+dynamic=off),
             as a class-path product of Java 13 to 18 would start it
  - verify:  the same with -XX:+VerifySharedSpaces (the VM checks the
             archive's checksums before it maps it)
It prints the median (min-max) of wall and CPU time (user + system of the
child) per mode, and the median of the per-round ratios to jar. This is the
share of the saving that does not depend on the launcher; under Wine its
own share comes on top (bench/classpath/run.py).
"""
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

ECJ = "/usr/share/java/eclipse-jdt-core.jar"
SMALL = """import java.util.*;
public class Small {
    record Circle(double r) {}
    public static void main(String[] args) {
        List<Circle> shapes = new ArrayList<>();
        for (int i = 0; i < 10; i++) shapes.add(new Circle(i));
        System.out.println(shapes.stream().mapToDouble(Circle::r).sum());
    }
}
"""


def timed(command, cwd):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    run = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if run.returncode != 0 or run.stdout or run.stderr:
        sys.exit("%s: status %d, %r %r" % (" ".join(command), run.returncode, run.stdout, run.stderr))
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main(argv):
    rounds = int(argv[1]) if len(argv) > 1 else 20
    home = argv[2] if len(argv) > 2 else "/usr/lib/jvm/java-17-openjdk-amd64"
    java = os.path.join(home, "bin", "java")
    with zipfile.ZipFile(ECJ) as z:
        manifest = z.read("META-INF/MANIFEST.MF").decode()
    main_class = next(line.split(":", 1)[1].strip() for line in manifest.splitlines()
                      if line.startswith("Main-Class:"))
    work = tempfile.mkdtemp(prefix="cds-startup-")
    with open(os.path.join(work, "Small.java"), "w") as f:
        f.write(SMALL)
    archive = os.path.join(work, "ecj.jsa")
    quiet = ["-Xlog:cds=off", "-Xlog:cds+dynamic=off"]
    args = ["-17", "-proc:none", "-d", "none", "Small.java"]
    modes = {
        "jar": [java, "-jar", ECJ] + args,
        "cds": [java, "-XX:SharedArchiveFile=" + archive] + quiet + ["-cp", ECJ, main_class] + args,
        "verify": [java, "-XX:SharedArchiveFile=" + archive, "-XX:+VerifySharedSpaces"] + quiet
        + ["-cp", ECJ, main_class] + args,
    }
    timed([java, "-XX:ArchiveClassesAtExit=" + archive] + quiet + ["-cp", ECJ, main_class] + args, work)
    print("%s; archive %d bytes; load average %.1f" % (
        subprocess.run([java, "-version"], stderr=subprocess.PIPE).stderr.decode().splitlines()[0],
        os.path.getsize(archive), os.getloadavg()[0]))
    wall = {m: [] for m in modes}
    cpu = {m: [] for m in modes}
    for round_ in range(rounds + 1):
        for name, command in modes.items():
            w, c = timed(command, work)
            if round_ > 0:
                wall[name].append(w)
                cpu[name].append(c)
    for name in modes:
        line = "  %-7s wall %.3f (%.3f-%.3f)  CPU %.3f (%.3f-%.3f)" % (
            name, statistics.median(wall[name]), min(wall[name]), max(wall[name]),
            statistics.median(cpu[name]), min(cpu[name]), max(cpu[name]))
        if name != "jar":
            line += "  / jar: wall %.2f, CPU %.2f" % (
                statistics.median(a / b for a, b in zip(wall[name], wall["jar"])),
                statistics.median(a / b for a, b in zip(cpu[name], cpu["jar"])))
        print(line)
    print("load average after: %.1f" % os.getloadavg()[0])


if __name__ == "__main__":
    main(sys.argv)

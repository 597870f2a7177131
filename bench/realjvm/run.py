#!/usr/bin/env python3
"""Benchmark of a real VM inside a Windows program under Wine, against a
plain `java` start (prints figures; not a test).

Usage: bench/realjvm/run.py BUILD_DIR [ROUNDS]
  BUILD_DIR  a host build directory where everything was built (it holds
             the jvm.dll bridge, the x86_64 jniprobe.exe and Probe.class)
  ROUNDS     timed rounds (default 10; one warm-up round comes first)

For each installed JDK (Debian's 17, Temurin 25), each round runs in turn:
  - wine:  jniprobe.exe creating and destroying the VM through the bridge,
           with -Xlog:startuptime (the option passes through the bridge);
  - java:  the JDK's own java running Probe with -Xlog:startuptime;
  - start: jniprobe.exe ending at once (Wine's own cost of a process).
It prints the medians (and min-max) of the whole run's wall time, of the
time JNI_CreateJavaVM took inside the Windows program, and of HotSpot's own
"Create VM" phase. The Wine prefix is its own (BUILD_DIR/bench-realjvm),
made on the first run, with its server kept running during the rounds.
"""

import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

JDKS = [("jdk17", "/usr/lib/jvm/java-17-openjdk-amd64"),
        ("temurin25", "/usr/lib/jvm/temurin-25-jdk-amd64")]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    bridge = os.path.join(build, "tests", "realjvm", "bridge", "jvm.dll.so")
    probe = os.path.join(build, "win64", "tests", "realjvm", "jniprobe.exe")
    classes = os.path.join(build, "tests", "realjvm", "classes")
    for path in (bridge, probe, os.path.join(classes, "Probe.class")):
        if not os.path.exists(path):
            sys.exit("missing %s: build everything first" % path)

    work = os.path.join(build, "bench-realjvm")
    prefix = os.path.join(work, "prefix")
    env = dict(os.environ, WINEPREFIX=prefix, WINEARCH="win64", WINEDEBUG="-all",
               LANG="C.UTF-8", WINEDLLOVERRIDES="mscoree,mshtml=")
    for name in ("JAVA_TOOL_OPTIONS", "_JAVA_OPTIONS", "JDK_JAVA_OPTIONS"):
        env.pop(name, None)
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                 stderr=subprocess.DEVNULL, env=env)
    if not os.path.exists(os.path.join(prefix, "system.reg")):
        os.makedirs(work, exist_ok=True)
        print("making the Wine prefix", prefix)
        subprocess.run(["wine", "wineboot", "-i"], check=True, **quiet)
        subprocess.run(["wineserver", "-w"], check=True, **quiet)
    drive_c = os.path.join(prefix, "drive_c")
    shutil.copyfile(probe, os.path.join(drive_c, "jniprobe.exe"))
    shutil.copyfile(os.path.join(classes, "Probe.class"), os.path.join(drive_c, "Probe.class"))

    # A server that stays up between runs, as it does in a test session.
    server = subprocess.Popen(["wineserver", "-f", "-p"], **quiet)
    try:
        for name, home in JDKS:
            libjvm = os.path.join(home, "lib", "server", "libjvm.so")
            if not os.path.exists(libjvm):
                print("%s: not installed, skipped" % name)
                continue
            dll_dir = os.path.join(drive_c, name, "bin", "server")
            os.makedirs(dll_dir, exist_ok=True)
            shutil.copyfile(bridge, os.path.join(dll_dir, "jvm.dll"))
            with open(os.path.join(dll_dir, "libjvm.path"), "w") as f:
                f.write(libjvm + "\n")
            measure(name, home, env, drive_c, classes, rounds)
    finally:
        subprocess.run(["wineserver", "-k"], **quiet)
        server.wait()


def timed(command, env, cwd):
    """Wall seconds, output (both streams) and status of one run. Output
    goes to a file, not a pipe: Wine's helper processes inherit the
    streams and would hold a pipe open."""
    with tempfile.TemporaryFile() as out:
        start = time.monotonic()
        status = subprocess.run(command, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                                stdout=out, stderr=out).returncode
        wall = time.monotonic() - start
        out.seek(0)
        return wall, out.read().decode("utf-8", "replace"), status


def figure(pattern, text, scale):
    match = re.search(pattern, text)
    if match is None:
        raise SystemExit("no %r in:\n%s" % (pattern, text))
    return float(match.group(1)) * scale


def measure(name, home, env, drive_c, classes, rounds):
    wine = ["wine", "C:\\jniprobe.exe", "C:\\%s\\bin\\server\\jvm.dll" % name,
            "C:\\Probe.class", "time", "-Xlog:startuptime"]
    java = [os.path.join(home, "bin", "java"), "-Xlog:startuptime", "-cp", classes, "Probe"]
    start_only = ["wine", "C:\\jniprobe.exe"]
    rows = {key: [] for key in ("wine", "java", "start", "create", "phase_wine", "phase_java")}
    for round_ in range(rounds + 1):
        wall_wine, out_wine, status = timed(wine, env, drive_c)
        if status != 0:
            raise SystemExit("jniprobe failed (%d):\n%s" % (status, out_wine))
        wall_java, out_java, _ = timed(java, env, classes)
        wall_start, _, _ = timed(start_only, env, drive_c)
        if round_ == 0:
            continue  # warm-up
        rows["wine"].append(wall_wine * 1000)
        rows["java"].append(wall_java * 1000)
        rows["start"].append(wall_start * 1000)
        rows["create"].append(figure(r"JNI_CreateJavaVM: 0 in ([0-9.]+) ms", out_wine, 1))
        rows["phase_wine"].append(figure(r"Create VM, ([0-9.]+) secs", out_wine, 1000))
        rows["phase_java"].append(figure(r"Create VM, ([0-9.]+) secs", out_java, 1000))

    def line(label, values):
        print("  %-58s %7.0f ms  (%.0f-%.0f)" % (label, statistics.median(values),
                                                min(values), max(values)))

    print("%s: medians of %d rounds" % (name, rounds))
    line("whole run under Wine (VM created and destroyed)", rows["wine"])
    line("whole run of plain java (tiny main)", rows["java"])
    line("Wine process start alone", rows["start"])
    line("JNI_CreateJavaVM inside the Windows program", rows["create"])
    line("HotSpot's \"Create VM\" phase under Wine", rows["phase_wine"])
    line("HotSpot's \"Create VM\" phase in plain java", rows["phase_java"])


if __name__ == "__main__":
    main()

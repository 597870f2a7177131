#!/usr/bin/env python3
"""What the wider runtime search adds to a start (prints figures; not a test).

Usage: bench/search/run.py BUILD_DIR [RUNS [REPEATS]]
  BUILD_DIR  a host build directory where everything was built
  RUNS       starts per situation and measure (default 15, after a warm-up)
  REPEATS    runs of the whole wider search in one process (default 200)

Under Wine, with the stand-in jvm.dll, in situations that make the launcher
stop at different depths of its search, it prints for each the median,
minimum and maximum, in microseconds, of:
  - search: createJavaVMInstance from its call to the return of
    JNI_CreateJavaVM, timed inside the process by the harness searchbench
    (the launcher's runtime code with a main of its own) started in the
    product's place;
  - start: the whole start of the 64-bit product as seen from here (wine,
    cmd, the launcher and the stand-in's run of main).
The first row is the classic search (a private jre\\bin\\client); each other
row ends with the difference of its median search time to that one: what
the wider search added (loading the stand-in is in every row but the last).
Last, in the situation where nothing is found, the harness runs the whole
wider search REPEATS (default 200) times in one process and prints the
median and minimum of one run: what the search can add at most, measured
where the machine's load disturbs it least. The situations live in a Wine
prefix of the benchmark's own, BUILD_DIR/bench/search-prefix (made on the
first run).
"""

import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def set_up_environment(build):
    """The variables the Wine tests' helpers read, pointing at this build
    and at the benchmark's own prefix."""
    win64 = os.path.join(build, "win64")
    fakejvm = os.path.join(win64, "tests", "fakejvm")
    os.environ.update(
        WINEPREFIX=os.path.join(build, "bench", "search-prefix"),
        WINETEST_PRODUCT=os.path.join(win64, "Vardemoor64.exe"),
        WINETEST_VARIANTS=os.path.join(win64, "tests", "wine"),
        FAKEJVM_DLL=os.path.join(fakejvm, "fakejvm", "jvm.dll"),
        FAKEJVM_NOENTRY_DLL=os.path.join(fakejvm, "fakejvm_noentry", "jvm.dll"),
        FAKEJVM_DEP_DLL=os.path.join(fakejvm, "fakejvm_dep", "jvm.dll"),
        FAKEDEP_DLL=os.path.join(fakejvm, "fakedep", "fakedep.dll"),
        FAKEJVM32_DLL=os.path.join(build, "win32", "tests", "fakejvm", "fakejvm", "jvm.dll"),
        LOADER_CLASS=os.path.join(build, "java", "support", "Loader.class"),
        TOOLKIT_CLASS=os.path.join(build, "java", "support", "Toolkit.class"),
        APP_JAR=os.path.join(build, "java", "Vardemoor.jar"))
    for name in ("WINETEST_PRODUCT", "FAKEJVM_DLL", "LOADER_CLASS"):
        if not os.path.exists(os.environ[name]):
            sys.exit("no %s: build everything first" % os.environ[name])
    os.makedirs(os.path.dirname(os.environ["WINEPREFIX"]), exist_ok=True)
    sys.path.insert(0, os.path.join(ROOT, "tests", "wine"))


def situations():
    """(name, private runtimes, homes, registry entries) from the shallowest
    search to the deepest."""
    jdk = r"SOFTWARE\JavaSoft\JDK\17"
    return [
        ("classic: private jre\\bin\\client", {"E/jre": ("client", None, None)}, [], []),
        ("wider: private jre\\bin\\server", {"E/jre": ("server", "17.0.9", None)}, [], []),
        ("wider: HKLM JavaSoft\\JDK", {}, [("a", "server", "17.0.9", None, "")],
         [("HKLM", jdk, {"JavaHome": "{J_a}"})]),
        ("wider: the last key read (32-bit view)", {}, [("a", "server", "17.0.9", None, "")],
         [("HKLM32", r"SOFTWARE\BellSoft\Liberica\17", {"InstallationPath": "{J_a}"})]),
        ("none found: everything read, then the answer", {}, [], []),
    ]


def figures(values):
    return "%9.0f %9.0f %9.0f" % (statistics.median(values), min(values), max(values))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    repeats = int(sys.argv[3]) if len(sys.argv) > 3 else 200
    set_up_environment(build)
    import make_prefix
    import winetest

    harness = os.path.join(build, "win64", "bench", "search", "searchbench.exe")
    make_prefix.main()
    print("%d runs per situation and measure after a warm-up; microseconds: median min max"
          % runs)
    print("%-46s %29s %29s" % ("situation", "search (in the process)", "start (whole process)"))
    baseline = None
    for number, (name, privates, homes, entries) in enumerate(situations()):
        situation = winetest.Situation("bench", "situation %d" % number)
        bench_exe = winetest.install(harness, situation.folder)
        situation.install(privates, homes)
        situation.register(entries)
        search, start = [], []
        for i in range(runs + 1):
            result = winetest.run(bench_exe, path=winetest.OLD_PATH)
            began = time.monotonic()
            winetest.run(situation.exe, path=winetest.OLD_PATH)
            elapsed = (time.monotonic() - began) * 1e6
            if i > 0:
                search.append(int(result.stdout.split()[0]))
                start.append(elapsed)
        line = "%-46s %29s %29s" % (name, figures(search), figures(start))
        if baseline is None:
            baseline = statistics.median(search)
        else:
            line += "   %+.0f" % (statistics.median(search) - baseline)
        print(line, flush=True)
    # The last situation found nothing: every place is read each time.
    result = winetest.run(bench_exe, (str(repeats),))
    median, least = result.stdout.split()[-2:]
    print("the whole wider search, nothing found, %d runs in one process: median %s, min %s"
          % (repeats, median.decode(), least.decode()))
    winetest.write_registry()


if __name__ == "__main__":
    main()

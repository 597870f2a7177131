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
Last, in the situations where nothing is found, the harness runs the whole
wider search REPEATS (default 200) times in one process and prints the
median and minimum of one run: what the search can add at most, measured
where the machine's load disturbs it least; and the same for its part in
the installation folders (%ProgramFiles%\Java and the like, both
bitnesses'): what looking there adds to a start that finds nothing. That
is measured twice: with the prefix's own folders (where no Java is
installed: most of them do not exist), and with program-files folders that
hold every vendor folder the launcher reads, each with FOLDER_CHILDREN
(20) other programs' folders and no runtime. The situations live in a Wine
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
        FAKEJVM_OTHER_DLL=os.path.join(build, "win32", "tests", "fakejvm", "fakejvm", "jvm.dll"),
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


# Vendor folders below a program-files folder where the launcher looks,
# and how many other folders each holds in the crowded situation.
VENDOR_FOLDERS = ["Java", "Eclipse Adoptium", "Eclipse Foundation", "AdoptOpenJDK", "Microsoft",
                  "Zulu", "Amazon Corretto", "BellSoft", r"SapMachine\JDK", r"SapMachine\JRE",
                  "Semeru", "RedHat"]
FOLDER_CHILDREN = 20


def crowded_folders(situation):
    """Program-files folders of both bitnesses, each vendor folder full of
    folders that are no runtime (a file or two, no release file); returns
    the Windows variables that name them."""
    import winetest  # after set_up_environment, like main's
    variables = {}
    for name, variable_names in (("pf", ("ProgramFiles", "ProgramW6432")),
                                 ("pf86", ("ProgramFiles(x86)",))):
        root = os.path.join(situation.parent, name)
        for vendor in VENDOR_FOLDERS:
            for i in range(FOLDER_CHILDREN):
                child = os.path.join(root, *vendor.split("\\"), "program-%d" % i)
                os.makedirs(os.path.join(child, "bin"), exist_ok=True)
                open(os.path.join(child, "readme.txt"), "w").close()
        variables.update((variable, winetest.win(root)) for variable in variable_names)
    return variables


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
    print("nothing found, %d runs in one process, microseconds: median min" % repeats)
    crowded = winetest.Situation("bench", "crowded folders")
    crowded_exe = winetest.install(harness, crowded.folder)
    for name, exe, variables in (("the prefix's own folders", bench_exe, None),
                                 ("crowded program-files folders", crowded_exe,
                                  crowded_folders(crowded))):
        result = winetest.run(exe, (str(repeats),), variables=variables)
        lines = dict((line.split()[0], line.split()[1:])
                     for line in result.stdout.decode().splitlines()[1:])
        print("  %-32s the whole wider search %6s %6s; the installation folders %6s %6s"
              % (name, lines["wider"][0], lines["wider"][1], lines["folders"][0],
                 lines["folders"][1]), flush=True)
    winetest.write_registry()


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Packs the same inputs with two builds of quelvan-pack and compares what
they write: the executables byte for byte, and stdout, stderr and the exit
status of every run (refusals included). For a change that must not change
behaviour, such as moving code.

Usage: compare_tools.py OLD_TOOL NEW_TOOL BUILD_DIR [WORK_DIR]

BUILD_DIR is a build tree that holds the stubs (win64/stubs, win32/stubs),
the icon and version record (resources/) and the JAR (java/Vardemoor.jar);
both tools get the same stub through --stub, and once more their built-in
ones. Prints one line per difference and then "N passed, N failed".
"""
import os
import subprocess
import sys
import tempfile


def main(argv):
    if len(argv) not in (4, 5):
        print(__doc__, file=sys.stderr)
        return 2
    old, new, build = (os.path.abspath(a) for a in argv[1:4])
    work = argv[4] if len(argv) == 5 else tempfile.mkdtemp(prefix="compare-pack-")
    os.makedirs(work, exist_ok=True)
    stub64 = os.path.join(build, "win64/stubs/quelvan-stub.exe")
    stub32 = os.path.join(build, "win32/stubs/quelvan-stub.exe")
    icon = os.path.join(build, "resources/app.ico")
    record = os.path.join(build, "resources/version.bin")
    app = os.path.join(build, "java/Vardemoor.jar")
    # JARs of Debian's with a Main-Class, and two without (packed unchecked).
    jars = [j for j in ("/usr/share/java/junit-platform-console-standalone.jar",
                        "/usr/share/java/jansi.jar",
                        "/usr/share/java/eclipse-jdt-core-3.32.0.jar") if os.path.exists(j)]
    unchecked = [j for j in ("/usr/share/java/junit4.jar", "/usr/share/java/commons-io.jar")
                 if os.path.exists(j)]
    manifest = os.path.join(work, "app.manifest")
    with open(manifest, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                '<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">\n'
                '</assembly>\n')
    notzip = os.path.join(work, "notzip.jar")
    with open(notzip, "wb") as f:
        f.write(b"not a zip archive\n" * 10)

    s64 = ["--stub", stub64]
    packs = [
        ("default", [], app),
        ("in-memory", ["--in-memory"], app),
        ("classic", ["--classic"], app),
        ("gui", ["--gui"], app),
        ("gui-title-console", ["--gui", "--product-name", "Zoë's App", "--attach-console"], app),
        ("icon", ["--icon", icon], app),
        ("version-fields", ["--version", "1.2.3.4", "--product-version", "5.6",
                            "--description", "A täst", "--copyright", "© 2027 Someone",
                            "--product-name", "Vardemoor", "--company", "Quelvan"], app),
        ("version-only", ["--version", "7"], app),
        ("version-record", ["--version-record", record], app),
        ("win-manifest", ["--win-manifest", manifest], app),
        ("win-manifest-utf8", ["--win-manifest", manifest, "--utf8-code-page"], app),
        ("utf8-code-page", ["--utf8-code-page"], app),
        ("utf8-code-page-18", ["--utf8-code-page", "--min-java", "18"], app),
        ("dpi-aware", ["--dpi-aware"], app),
        ("vmargs", ["--vmargs", "  -Xmx256m   -Dkey=two words\t-Dz=ë "], app),
        ("vmargs-in-memory", ["--vmargs", "-Xss2m", "--in-memory"], app),
        ("single", ["--single"], app),
        ("forward", ["--forward"], app),
        ("extflags", ["--extflags", "abc def"], app),
        ("cds", ["--cds"], app),
        ("heap", ["--max-heap-percent", "50", "--initial-heap-percent", "10"], app),
        ("bounds", ["--min-java", "11", "--max-java", "21"], app),
        ("everything", ["--gui", "--icon", icon, "--version", "2.0", "--product-name", "P",
                        "--cds", "--vmargs", "-Xmx1g", "--forward", "--min-java", "17",
                        "--max-java", "25", "--max-heap-percent", "25", "--dpi-aware"], app),
        ("no-check", ["--no-check"], app),
        ("no-check-no-jar", ["--no-check"], None),
        ("x86", ["--arch", "x86", "--stub", stub32], app),
    ]
    cases = []
    for name, args, jar in packs:
        stub = [] if "--stub" in args else s64
        cases.append((name, stub + args, jar))
    for jar in jars:
        base = os.path.basename(jar)
        cases.append(("jar-" + base, s64, jar))
        cases.append(("jar-in-memory-" + base, s64 + ["--in-memory"], jar))
    for jar in unchecked:
        cases.append(("jar-unchecked-" + os.path.basename(jar), s64 + ["--no-check"], jar))
    # The built-in stubs, which each tool carries from its own build.
    cases.append(("builtin-x64", [], app))
    cases.append(("builtin-x86", ["--arch", "x86"], app))
    # Refusals and misuse: no output, the same lines and status.
    refusals = [
        ("no-jar", ["--out", "OUT"]),
        ("unknown-option", ["--jar", app, "--out", "OUT", "--bogus"]),
        ("twice", ["--jar", app, "--jar", app, "--out", "OUT"]),
        ("bad-version", ["--jar", app, "--out", "OUT", "--version", "1.2.3.4.5"]),
        ("bad-bound", ["--jar", app, "--out", "OUT", "--min-java", "5"]),
        ("bad-heap", ["--jar", app, "--out", "OUT", "--max-heap-percent", "101"]),
        ("vmargs-quote", s64 + ["--jar", app, "--out", "OUT", "--vmargs", '-Da="b"']),
        ("vmargs-no-dash", s64 + ["--jar", app, "--out", "OUT", "--vmargs", "Xmx1g"]),
        ("missing-jar", s64 + ["--jar", os.path.join(work, "none.jar"), "--out", "OUT"]),
        ("not-a-zip", s64 + ["--jar", notzip, "--out", "OUT"]),
        ("icon-not-ico", s64 + ["--jar", app, "--out", "OUT", "--icon", notzip]),
        ("record-not-record", s64 + ["--jar", app, "--out", "OUT", "--version-record", notzip]),
        ("manifest-not-xml", s64 + ["--jar", app, "--out", "OUT", "--win-manifest", notzip]),
        ("classic-utf8", s64 + ["--jar", app, "--out", "OUT", "--classic", "--utf8-code-page"]),
        ("stub-not-pe", ["--jar", app, "--out", "OUT", "--stub", notzip]),
        ("stub-wrong-arch", ["--jar", app, "--out", "OUT", "--arch", "x86", "--stub", stub64]),
        ("out-is-jar", s64 + ["--jar", app, "--out", app]),
        ("out-is-folder", s64 + ["--jar", app, "--out", work]),
    ]

    passed = failed = 0

    def run(tool, args, cwd):
        r = subprocess.run([tool] + args, cwd=cwd, capture_output=True)
        return r.returncode, r.stdout, r.stderr

    def differ(name, what):
        nonlocal failed
        failed += 1
        print("DIFFERS %s: %s" % (name, what))

    for name, args, jar in cases:
        outs = []
        results = []
        for which, tool in (("old", old), ("new", new)):
            # The same file name for both: the version record holds it.
            d = os.path.join(work, "%s-%s" % (name, which))
            os.makedirs(d, exist_ok=True)
            out = os.path.join(d, "App.exe")
            if os.path.exists(out):
                os.remove(out)
            full = (["--jar", jar] if jar else []) + ["--out", out] + args
            results.append(run(tool, full, work))
            outs.append(out)
        (rc_a, so_a, se_a), (rc_b, so_b, se_b) = results
        same = True
        if rc_a != 0:
            differ(name, "the old tool refused it: %r" % se_a)
            same = False
        elif rc_a != rc_b or so_a != so_b or se_a.replace(outs[0].encode(), b"OUT") != \
                se_b.replace(outs[1].encode(), b"OUT"):
            differ(name, "status or messages: %r %r / %r %r" % (rc_a, se_a, rc_b, se_b))
            same = False
        elif subprocess.run(["cmp", "-s", outs[0], outs[1]]).returncode != 0:
            differ(name, "the executables differ")
            same = False
        if same:
            passed += 1
            print("same    %s (%d bytes)" % (name, os.path.getsize(outs[0])))
    for name, args in refusals:
        results = []
        for which, tool in (("old", old), ("new", new)):
            d = os.path.join(work, "refused-%s-%s" % (name, which))
            os.makedirs(d, exist_ok=True)
            results.append(run(tool, args, d) + (os.path.exists(os.path.join(d, "OUT")),))
        (rc_a, so_a, se_a, w_a), (rc_b, so_b, se_b, w_b) = results
        if rc_a == 0:
            differ(name, "the old tool did not refuse it")
        elif (rc_a, so_a, se_a, w_a) != (rc_b, so_b, se_b, w_b):
            differ(name, "%r %r / %r %r" % (rc_a, se_a, rc_b, se_b))
        else:
            passed += 1
            print("same    refused %s (status %d): %s" % (name, rc_a, se_a.decode(errors="replace").strip()))
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

"""Folders, files and arguments outside the code page, with a real VM under
Wine (code page 1252).

Usage: test_outside.py jdk17 | temurin25   (a runtime that is not
installed makes the script end with realjvm.SKIP_STATUS)

In a folder named with Latin, Greek, Japanese and a character outside the
Basic Multilingual Plane, with a private runtime beside the executable:
- a class-path product and an in-memory product of a small application
  that prints its arguments' code points (tests/realjvm/CodePoints.java),
  both packed with --forward and named outside the code page, receive
  every argument exactly, on the first call and forwarded to it; the VM
  gets %EXEDIR% in its ANSI form (short names), and with --utf8-code-page
  exactly;
- the product compacts a save file whose name is outside the code page;
- the bridge turns the short names of the class path, of a policy file
  (Java 17, which still runs a security manager) and of a class-data
  archive under a LOCALAPPDATA outside the code page (Java 25) into the
  Linux paths of the same files.

The hosted VM is a Linux one: it reads its options in its own locale
(C.UTF-8), which is why the bytes the launcher hands it are shown with the
stand-in (tests/wine/test_scripts.py) and here only what the application
receives. It prints Linux paths and ends lines with "\\n". The bridge
turns the paths in its options into Linux paths, which hold the folders'
real names; the Linux VM cannot open a class path, policy file or archive
whose Linux name holds a character outside the Basic Multilingual Plane
(java -cp of such a file fails on Linux too: the VM reads those options as
modified UTF-8). So the executables whose paths the VM opens lie in a
folder named without one (BMP_OUTSIDE); a Windows VM is given their short
names, plain ASCII, and the stand-in's tests use the whole name.
"""

import os
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

import realjvm
import winetest
from test_scripts import ARGS, OUTSIDE, form
import test_product  # the product's save file, as the application rewrites it

# OUTSIDE without its character outside the Basic Multilingual Plane.
BMP_OUTSIDE = "Zoë日本Ωμέγα"

JDK = sys.argv[1] if len(sys.argv) > 1 else "jdk17"
PACK = os.environ["QUELVAN_PACK"]
BUILD = os.path.join(os.path.dirname(winetest.PRODUCT), "realjvm_outside")
CODE_POINTS = os.path.join(realjvm.CLASSES, "app", "CodePoints.class")

# How long a start may take to print its first line, and to end.
WAIT = 60


def code_points(text):
    """What CodePoints prints for a text: "[5a 6f eb]"."""
    return "[" + " ".join("%x" % ord(c) for c in text) + "]"


def printed(args):
    """The line CodePoints prints for a call of main with args."""
    return "args " + " ".join(code_points(a) for a in args) + "\n"


def application_jar():
    """The JAR of CodePoints, its manifest first (as --in-memory needs)."""
    os.makedirs(BUILD, exist_ok=True)
    jar = os.path.join(BUILD, "codepoints.jar")
    with zipfile.ZipFile(jar, "w") as z:
        z.writestr("META-INF/MANIFEST.MF",
                   "Manifest-Version: 1.0\r\nMain-Class: CodePoints\r\n\r\n")
        z.write(CODE_POINTS, "CodePoints.class")
    return jar


def pack(name, *options):
    """The application packed with these options, for the architecture
    under test."""
    exe = os.path.join(BUILD, name + ".exe")
    arch = ["--arch", "x86"] if winetest.BITS == 32 else []
    subprocess.run([PACK, "--jar", application_jar(), "--out", exe] + arch + list(options),
                   check=True, capture_output=True, timeout=120)
    return exe


def case_folder(case, name=OUTSIDE):
    """drive_c\\realjvm\\outside\\<jdk>\\<case>\\<name>\\app, with the
    runtime as its private jre; its Unix path."""
    folder = os.path.join(winetest.fresh_dir("realjvm", "outside", JDK, case), name, "app")
    realjvm.lay_out_java_home(JDK, os.path.join(folder, "jre"))
    return folder


def wait_for(path, condition, what):
    """Waits until condition(the file's bytes) holds; the bytes."""
    deadline = time.monotonic() + WAIT
    while True:
        with open(path, "rb") as f:
            data = f.read()
        if condition(data):
            return data
        if time.monotonic() > deadline:
            raise AssertionError("no %s within %d s: %r" % (what, WAIT, data))
        time.sleep(0.1)


def start_until_called(exe, args, folder, out, err):
    """Starts exe args under Wine in folder, its output going to the files
    out and err, and waits until main has printed its arguments; a start
    that Wine did not make is made once more. The process, still running."""
    for attempt in range(2):
        process = subprocess.Popen([winetest.WINE, winetest.win(exe)] + args, cwd=folder,
                                   stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                   env=winetest.wine_environment(realjvm.RUN_ENV))
        try:
            printed = wait_for("/proc/self/fd/%d" % out.fileno(),
                               lambda data: b"args" in data or process.poll() is not None,
                               "first call")
        except AssertionError:
            process.kill()
            process.wait()
            raise
        if b"args" in printed:
            return process
        err.seek(0)
        stderr = err.read()
        if attempt == 1 or not winetest.wine_did_not_start(process.returncode, stderr):
            raise AssertionError("ended before main was called: %d %r %r" % (
                process.returncode, printed, stderr))
        for f in (out, err):
            f.seek(0)
            f.truncate()


def setUpModule():
    winetest.write_registry()


class ArgumentsTest(unittest.TestCase):
    maxDiff = None

    def test_every_argument_arrives_exactly_on_the_first_call_and_forwarded(self):
        options = ["--forward", "--vmargs", "-Dapp.home=%EXEDIR%"]
        rows = [
            # %EXEDIR% in the form the VM takes in code page 1252.
            ("class path", options, False, BMP_OUTSIDE),
            ("in memory", options + ["--in-memory"], False, OUTSIDE),
            # The code page UTF-8: the folder's exact name.
            ("UTF-8 code page", options + ["--utf8-code-page"], True, BMP_OUTSIDE),
        ]
        for case, pack_options, exact, name in rows:
            with self.subTest(case):
                folder = case_folder(case.replace(" ", "_"), name)
                exe = winetest.install(pack(case.replace(" ", "_"), *pack_options), folder,
                                       "日本.exe")
                home = winetest.win(folder) if exact else form(winetest.win(folder))
                first_args = ["wait"] + ARGS
                with tempfile.TemporaryFile(dir=folder) as out, \
                        tempfile.TemporaryFile(dir=folder) as err:
                    first = start_until_called(exe, first_args, folder, out, err)
                    try:
                        stdout_path = "/proc/self/fd/%d" % out.fileno()
                        second = winetest.run(exe, ARGS, env=realjvm.RUN_ENV)
                        self.assertEqual((second.status, second.stdout, second.stderr),
                                         (0, b"", b""), second)
                        wait_for(stdout_path, lambda data: data.count(b"args") == 2,
                                 "forwarded call")
                        open(os.path.join(folder, "release"), "wb").close()
                        status = first.wait(timeout=WAIT)
                    finally:
                        if first.poll() is None:
                            first.kill()
                            first.wait()
                    out.seek(0)
                    err.seek(0)
                    self.assertEqual((status, out.read().decode("ascii"), err.read()), (
                        0, "home " + code_points(home) + "\n" + printed(first_args)
                        + printed(ARGS), b""))
                self.assertTrue(home.isascii() or exact, home)


class ProductTest(unittest.TestCase):
    maxDiff = None

    def product(self, case, name=OUTSIDE):
        folder = case_folder(case, name)
        exe = winetest.install(winetest.PRODUCT, folder)
        save = os.path.join(folder, "セーブ Ωμέγα\U0001F600.sav")
        original = test_product.make_sample.make_sample()
        with open(save, "wb") as f:
            f.write(original)
        return folder, exe, save, original

    def assertCompacted(self, result, save, original, stderr=b""):
        occupied = set(test_product.make_sample.MEMBERS)
        self.assertEqual((result.stdout, result.stderr, result.status),
                         (test_product.console(os.path.realpath(save), occupied), stderr, 0),
                         result)
        with open(save + ".bak", "rb") as f:
            self.assertEqual(f.read(), original)
        with open(save, "rb") as f:
            self.assertEqual(f.read(), test_product.compacted(original, occupied))

    def test_a_save_file_named_outside_the_code_page(self):
        folder, exe, save, original = self.product("save_file")
        result = winetest.run(exe, [os.path.basename(save)], cwd=folder, env=realjvm.RUN_ENV)
        self.assertCompacted(result, save, original)

    @unittest.skipUnless(JDK == "jdk17", "Java 24 and later run no security manager")
    def test_a_policy_file_by_its_short_name(self):
        folder, exe, save, original = self.product("policy", BMP_OUTSIDE)
        policy = os.path.splitext(os.path.basename(exe))[0] + ".policy"
        with open(os.path.join(folder, policy), "w", encoding="utf-8") as f:
            f.write('grant {\n'
                    '  permission java.util.PropertyPermission "user.dir", "read";\n'
                    '  permission java.io.FilePermission "%s/-", "read,write";\n'
                    '};\n' % os.path.realpath(folder))
        result = winetest.run(exe, [os.path.basename(save)], cwd=folder, env=realjvm.RUN_ENV)
        # The security manager ran, and let the application write only in
        # its folder: the policy file was read.
        self.assertCompacted(result, save, original, stderr=test_product.MANAGER_WARNING)


class ClassDataArchiveTest(unittest.TestCase):
    @unittest.skipUnless(JDK == "temurin25", "Java 19 and later keep an archive")
    def test_the_archive_under_a_profile_named_outside_the_code_page(self):
        folder = case_folder("cds", BMP_OUTSIDE)
        exe = winetest.install(pack("cds", "--cds"), folder, "App.exe")
        local = os.path.join(os.path.dirname(os.path.dirname(folder)), "Local " + BMP_OUTSIDE)
        os.makedirs(local)
        result = winetest.run(exe, ARGS, cwd=folder, env=realjvm.RUN_ENV,
                              exact_variables={"LOCALAPPDATA": winetest.win(local)})
        self.assertEqual((result.status, result.stdout, result.stderr),
                         (0, printed(ARGS).encode("ascii"), b""), result)
        archives = os.listdir(os.path.join(local, "Quelvan", "cds"))
        self.assertEqual(len(archives), 1, archives)
        self.assertRegex(archives[0], r"^App-[0-9a-f]{16}-[0-9a-f]{16}\.jsa$")


if __name__ == "__main__":
    realjvm.skip_unless_present(JDK)
    unittest.main(argv=sys.argv[:1], verbosity=2)

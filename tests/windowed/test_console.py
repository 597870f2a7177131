"""Where the launcher's messages and the VM's streams go, for console and
windowed executables, under Wine with the stand-in VM.

- A console executable whose standard error is a console writes its
  messages as Unicode text: Wine's console on a terminal turns that text
  into UTF-8, which the test reads. (The Shift_JIS bytes written as they
  were before reached the terminal as Latin-1 mojibake.)
- A windowed executable whose standard error the caller redirected writes
  exactly the bytes of the console executable, with the same status.
- A windowed executable packed with --attach-console and started from a
  console program, which hands it no standard handles: the VM's System.out
  and System.err (the stand-in writes through the standard handles, as a
  Java VM does) and the launcher's messages reach that console; a stream
  that the caller redirected stays where it goes.
- Without --attach-console nothing reaches the console, and the VM's
  writes fail quietly as under javaw; the start still ends with 0.

The tests' prefix has Wine's null graphics driver, so no case here may end
in a message box: one would wait for ever, and the run fails on its time-out.
Runs under the javasoft_registry lock: the cases without a runtime search
the registry and need none registered.
"""

import os
import subprocess
import tempfile
import unittest

import windowed
import winetest
from winetest import win

VM_MESSAGE = "JavaVM を作成できませんでした。\r\n"
MAIN_MESSAGE = "main が実装されていません。\r\n"
CLASSLOADER_MESSAGE = "ClassLoader が見つかりません。\r\n"


def no_runtime_answer(case):
    """The line after the VM message when the case folder has no runtime."""
    return ("No %d-bit Java runtime found; looked in C:\\windowed\\%s\\jre, C:\\windowed\\jre, "
            "JAVA_HOME (not set), the registry, the installation folders and the DLL search "
            "path.\r\n" % (winetest.BITS, case))


class Case:
    """A folder drive_c\\windowed\\<name> with executables packed from the
    application, and the stand-in VM as its private runtime when asked."""

    def __init__(self, name, runtime=True):
        self.name = name
        self.folder = winetest.fresh_dir("windowed", name)
        if runtime:
            winetest.plant_runtime(os.path.join(self.folder, "jre"))
        self.start, _ = windowed.install_helpers(self.folder)
        logs = os.path.join(winetest.DRIVE_C, "logs")
        os.makedirs(logs, exist_ok=True)
        handle, self.log_path = tempfile.mkstemp(suffix=".log", dir=logs)
        os.close(handle)

    def executable(self, name, *options, in_memory=True):
        """Packs <name>.exe here with these options, in memory (the kind
        whose every step the stand-in can fail) unless told otherwise; its
        Windows path."""
        kind = ("--in-memory",) if in_memory else ()
        return win(windowed.pack(os.path.join(self.folder, name + ".exe"), *(kind + options)))

    def environment(self, extra=None):
        env = {"FAKEJVM_LOG": win(self.log_path)}
        env.update(extra or {})
        return winetest.wine_environment(env)

    def on_terminal(self, command, extra=None, stdout=None):
        """Runs a Wine command with a terminal as its console: (status, the
        text that reached the terminal)."""
        open(self.log_path, "wb").close()
        return windowed.run_on_terminal([winetest.WINE] + command, self.folder,
                                        self.environment(extra), stdout)

    def log(self):
        with open(self.log_path, "rb") as f:
            return winetest.Log(f.read())

    def redirected(self, exe, extra=None):
        """Runs exe with its standard output and error redirected to files:
        (status, stdout, stderr)."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            status = subprocess.run([winetest.WINE, exe], cwd=self.folder, stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=err, env=self.environment(extra),
                                    timeout=windowed.RUN_TIMEOUT).returncode
            out.seek(0)
            err.seek(0)
            return status, out.read(), err.read()


# Failures of the launch: case, whether the stand-in is there, the steps it
# fails, the lines as text, and the exit status as Wine reports it.
FAILURES = [
    ("no runtime", False, "", [VM_MESSAGE, no_runtime_answer("no_runtime")], 255),
    ("vm refused", True, "create", [VM_MESSAGE], 255),
    ("class loader missing", True, "FindClass:java/lang/ClassLoader", [CLASSLOADER_MESSAGE], 255),
    ("Loader refused", True, "DefineClass:Loader", ["Fail to define class: Loader\r\n"], 252),
    ("main missing", True, "GetStaticMethodID:main", [MAIN_MESSAGE], 247),
]


class MessagesTest(unittest.TestCase):
    maxDiff = None

    def test_a_console_gets_the_messages_as_unicode(self):
        for name, runtime, fail, lines, status in FAILURES:
            with self.subTest(name):
                case = Case(name.replace(" ", "_"), runtime)
                for exe in (case.executable("Console"),
                            win(winetest.install(winetest.PRODUCT, case.folder, "Product.exe"))):
                    got = case.on_terminal([exe], {"FAKEJVM_FAIL": fail})
                    self.assertEqual(got, (status, "".join(lines).encode("utf-8")), exe)

    def test_redirected_a_windowed_executable_writes_the_console_executables_bytes(self):
        for name, runtime, fail, lines, status in FAILURES:
            with self.subTest(name):
                case = Case(name.replace(" ", "_"), runtime)
                console = case.redirected(case.executable("Console"), {"FAKEJVM_FAIL": fail})
                gui = case.redirected(case.executable("Windowed", "--gui"), {"FAKEJVM_FAIL": fail})
                # Shift_JIS, and CR CR LF from the text-mode stream.
                expected = b"".join(line.encode("cp932")[:-1] + b"\r\n" for line in lines)
                self.assertEqual(console, (status, b"", expected))
                self.assertEqual(gui, console)


    def test_a_class_path_product_reports_through_the_same_unit(self):
        # The executable that is itself the JAR fails before its VM exists
        # as every product does.
        case = Case("class_path", runtime=False)
        lines = VM_MESSAGE + no_runtime_answer("class_path")
        console = case.executable("Console", in_memory=False)
        self.assertEqual(case.on_terminal([console]), (255, lines.encode("utf-8")))
        gui = case.redirected(case.executable("Windowed", "--gui", in_memory=False))
        self.assertEqual(gui, case.redirected(console))
        self.assertEqual(gui[2], VM_MESSAGE.encode("cp932")[:-1] + b"\r\n"
                         + no_runtime_answer("class_path").encode("cp1252")[:-1] + b"\r\n")


# A folder name with Latin that code page 1252 holds, and Greek and
# Japanese that it lacks. No character outside the Basic Multilingual
# Plane: Wine's console writes each half of its surrogate pair to the
# terminal as U+FFFD (a bare WriteConsoleW does the same); the message box
# test (test_display.py) shows such a name exactly.
OUTSIDE = "Zoë日本Ωμέγα"
UNNAMED = (" has characters outside the system's code page and no short (8.3) name: Java "
           "cannot be given its path.\r\n")


class ExactPathsTest(unittest.TestCase):
    """A line that names a folder outside the code page names it exactly on
    a console; redirected, the code page's bytes hold a "?" for each
    character it lacks (and a line that fits has the bytes it always had:
    the cases above)."""

    maxDiff = None

    @classmethod
    def setUpClass(cls):
        winetest.write_registry()

    def case(self, name, exe, exe_name="Vardemoor.exe"):
        """A Case whose executable lies in <case>\OUTSIDE\app; its Windows
        path and folder."""
        case = Case(name, runtime=False)
        folder = os.path.join(case.folder, OUTSIDE, "app")
        return case, win(winetest.install(exe, folder, exe_name)), folder

    def assertShown(self, case, exe, status, text, extra=None):
        """On a terminal the text as it is; redirected, the code page's
        bytes (CR CR LF)."""
        self.assertEqual(case.on_terminal([exe], extra), (status, text.encode("utf-8")))
        expected = b""
        for line in text.splitlines(keepends=True):
            data = line.encode("cp932") if line == VM_MESSAGE else "".join(
                c if c.encode("cp1252", "ignore") else "?" for c in line).encode("cp1252")
            expected += data[:-1] + b"\r\n"
        self.assertEqual(case.redirected(exe, extra), (status, b"", expected))

    def test_the_places_looked_in(self):
        case, exe, folder = self.case("exact_places", winetest.PRODUCT)
        self.assertShown(case, exe, 255, VM_MESSAGE + (
            "No %d-bit Java runtime found; looked in %s\\jre, %s\\jre, JAVA_HOME (not set), "
            "the registry, the installation folders and the DLL search path.\r\n"
            % (winetest.BITS, win(folder), win(os.path.dirname(folder)))))

    def test_a_folder_without_a_short_name(self):
        case, exe, folder = self.case("exact_noshort", winetest.variant("noshort"))
        self.assertShown(case, exe, 255,
                         VM_MESSAGE + win(os.path.dirname(folder)) + UNNAMED)

    def test_the_options_file(self):
        case, exe, folder = self.case("exact_options", winetest.variant("adjustable"), "日本.exe")
        with open(os.path.join(folder, "日本.vmoptions"), "w", encoding="utf-8") as f:
            f.write("-Dx=%QUELVAN_UNSET%\n")
        self.assertShown(case, exe, 256 - 13, (
            "%s\\日本.vmoptions, line 1: the environment variable QUELVAN_UNSET is not set "
            "(write %%%% for a percent sign).\r\n" % win(folder)), {"QUELVAN_AREA": "x"})


class AttachedConsoleTest(unittest.TestCase):
    """A windowed executable started from a console program that hands it
    no standard handles (startwindowed.exe, as cmd.exe starts one)."""

    maxDiff = None
    PRINT = {"FAKEJVM_MAIN_PRINT": "hello"}

    def test_the_vm_streams_reach_the_console_it_was_started_from(self):
        case = Case("attach_streams")
        exe = case.executable("Windowed", "--gui", "--attach-console")
        got = case.on_terminal([case.start, exe], self.PRINT)
        self.assertEqual(got, (0, b"hello on System.out\r\nhello on System.err\r\n"))
        self.assertEqual(case.log().values("print-out") + case.log().values("print-err"),
                         [b"ok", b"ok"])

    def test_the_launchers_messages_reach_that_console_too(self):
        case = Case("attach_messages", runtime=False)
        exe = case.executable("Windowed", "--gui", "--attach-console")
        got = case.on_terminal([case.start, exe])
        text = VM_MESSAGE + no_runtime_answer("attach_messages")
        self.assertEqual(got, (255, text.encode("utf-8")))

    def test_a_stream_the_caller_redirected_stays_redirected(self):
        case = Case("attach_redirected")
        exe = case.executable("Windowed", "--gui", "--attach-console")
        output = os.path.join(case.folder, "out.txt")
        got = case.on_terminal([case.start, "--stdout", win(output), exe], self.PRINT)
        self.assertEqual(got, (0, b"hello on System.err\r\n"))
        with open(output, "rb") as f:
            self.assertEqual(f.read(), b"hello on System.out\r\n")

    def test_without_attaching_nothing_reaches_the_console(self):
        case = Case("no_attach")
        exe = case.executable("Windowed", "--gui")
        got = case.on_terminal([case.start, exe], self.PRINT)
        self.assertEqual(got, (0, b""))
        # The VM's writes fail (no handle), as under javaw, and main goes on.
        log = case.log()
        for key in ("print-out", "print-err"):
            self.assertEqual(len(log.values(key)), 1)
            self.assertTrue(log.values(key)[0].startswith(b"failed "), log.entries)
        self.assertIn("DestroyJavaVM-done", log.keys())


if __name__ == "__main__":
    unittest.main(verbosity=2)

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
        (status, stdout, stderr); see winetest.run_command."""
        return winetest.run_command([winetest.WINE, exe], self.environment(extra),
                                    cwd=self.folder, timeout=windowed.RUN_TIMEOUT)


# Failures of the launch, as the specified product and an executable with
# launch settings show them: case, the private runtime (None: none), the
# steps the stand-in fails, the product's lines (None: the product cannot
# fail so), the key and the technical line of the executable with launch
# settings ({F}: the case's Windows folder, {E}: the executable's name
# without .exe), the Java versions its message
# names, the options it is packed with besides --in-memory, and the exit
# status as Wine reports it.
STAND_IN = winetest.FAKEJVM
FAILURES = [
    ("no runtime", None, "", [VM_MESSAGE, no_runtime_answer("no_runtime")],
     "no-runtime", no_runtime_answer("no_runtime")[:-2], "6 or later", [], 255),
    ("vm refused", STAND_IN, "create", [VM_MESSAGE],
     "vm-failed", "The Java runtime refused to create its VM.", "6 or later", [], 255),
    ("class loader missing", STAND_IN, "FindClass:java/lang/ClassLoader", [CLASSLOADER_MESSAGE],
     "start-failed", "The Java runtime has no java.lang.ClassLoader.", "6 or later", [], 255),
    ("Loader refused", STAND_IN, "DefineClass:Loader", ["Fail to define class: Loader\r\n"],
     "start-failed", "Fail to define class: Loader", "6 or later", [], 252),
    ("main missing", STAND_IN, "GetStaticMethodID:main", [MAIN_MESSAGE],
     "start-failed", "The main class has no main(String[]) method.", "6 or later", [], 247),
    ("outside the bounds", STAND_IN, "", None, "wrong-version",
     "Java runtime {F}\\jre\\bin\\client\\jvm.dll has no release file (Java 6 or older), "
     "older than the 11 this application needs.", "11 to 21",
     ["--min-java", "11", "--max-java", "21"], 255),
    ("wrong bitness", winetest.FAKEJVM_OTHER, "", None, "wrong-bitness",
     "Java runtime {F}\\jre\\bin\\client\\jvm.dll is %d-bit: use the %d-bit executable."
     % (winetest.OTHER_BITS, winetest.OTHER_BITS),
     "6 or later", [], 255),
    ("options file", STAND_IN, "", None, "options-file",
     "{F}\\{E}.vmoptions, line 1: the environment variable QUELVAN_UNSET is not set (write "
     "%% for a percent sign).", "6 or later", [], 256 - 13),
    ("damaged", STAND_IN, "", None, "damaged",
     "The executable's launch settings are damaged: pack the application again", "6 or later",
     [], 256 - 12),
]


def technical(details, case, exe_name):
    """A FAILURES row's technical line for exe_name in case."""
    return details.replace("{F}", win(case.folder)).replace("{E}", exe_name)


def failure_case(name, runtime):
    case = Case(name.replace(" ", "_"), runtime=False)
    if runtime is not None:
        winetest.plant_runtime(os.path.join(case.folder, "jre"), runtime)
    return case


class MessagesTest(unittest.TestCase):
    maxDiff = None

    def test_a_console_gets_the_messages_as_unicode(self):
        for name, runtime, fail, lines, key, details, java, options, status in FAILURES:
            with self.subTest(name):
                case = failure_case(name, runtime)
                # Named by its file name.
                exe = windowed.failing_executable(
                    case.folder, name, "Console", ["--in-memory"] + options)
                line = technical(details, case, "Console")
                text = "\r\n".join(winetest.plain_lines(key, line, "Console.exe", java)) + "\r\n"
                got = case.on_terminal([exe], {"FAKEJVM_FAIL": fail})
                self.assertEqual(got, (status, text.encode("utf-8")))
                if lines is not None:
                    product = win(winetest.install(winetest.PRODUCT, case.folder, "Product.exe"))
                    got = case.on_terminal([product], {"FAKEJVM_FAIL": fail})
                    self.assertEqual(got, (status, "".join(lines).encode("utf-8")), product)

    def test_redirected_a_windowed_executable_writes_the_console_executables_bytes(self):
        for name, runtime, fail, lines, key, details, java, options, status in FAILURES:
            with self.subTest(name):
                case = failure_case(name, runtime)
                # Named by the product name, the same for both.
                named = options + ["--product-name", "Zo\u00eb's App"]
                console = windowed.failing_executable(case.folder, name, "Console",
                                                      ["--in-memory"] + named)
                gui = windowed.failing_executable(case.folder, name, "Windowed",
                                                  ["--in-memory", "--gui"] + named)
                for exe, exe_name in ((console, "Console"), (gui, "Windowed")):
                    got = case.redirected(exe, {"FAKEJVM_FAIL": fail})
                    # Damaged settings name no product: the file name stands.
                    app = exe_name + ".exe" if name == "damaged" else "Zo\u00eb's App"
                    # The code page, and CR CR LF from the text-mode stream.
                    self.assertEqual(got, (status, b"", winetest.plain(
                        key, technical(details, case, exe_name), app, java)))
                if lines is not None:
                    product = win(winetest.install(winetest.PRODUCT, case.folder, "Product.exe"))
                    # Shift_JIS, and CR CR LF from the text-mode stream.
                    expected = b"".join(line.encode("cp932")[:-1] + b"\r\n" for line in lines)
                    self.assertEqual(case.redirected(product, {"FAKEJVM_FAIL": fail}),
                                     (status, b"", expected))

    def test_a_class_path_product_reports_through_the_same_unit(self):
        # The executable that is itself the JAR fails before its VM exists
        # as every product does.
        case = Case("class_path", runtime=False)
        console = case.executable("Console", in_memory=False)
        details = no_runtime_answer("class_path")[:-2]
        text = "\r\n".join(winetest.plain_lines("no-runtime", details, "Console.exe")) + "\r\n"
        self.assertEqual(case.on_terminal([console]), (255, text.encode("utf-8")))
        gui = case.redirected(case.executable("Console", "--gui", in_memory=False))
        self.assertEqual(gui, case.redirected(console))
        self.assertEqual(gui[2], winetest.plain("no-runtime", details, "Console.exe"))


# Sets of texts for the no-runtime message, by tag: Greek, which code page
# 1252 lacks, Portuguese and a default set of the application's own.
SETS = {
    "el": "no-runtime=Το {app} χρειάζεται Java {java}.\\n{details}\n",
    "pt": "no-runtime={app} precisa do Java {java}.\\n{details}\njava-at-least={min} ou mais\n",
    "default": "no-runtime={app} cannot find Java {java} here.\\n{details}\n",
}


class TranslatedTest(unittest.TestCase):
    """The set for the user's UI language, which Wine takes from LC_ALL of
    the Wine process: its own tag, else its language alone, else the
    default set. A console shows the text exactly; redirected, a set's text
    arrives in UTF-8, which holds any language (the code page would turn
    Greek into "?"), line ends as ever CR CR LF."""

    maxDiff = None

    def test_each_language_gets_its_set(self):
        case = Case("translated", runtime=False)
        options = ["--product-name", "Zoë"]
        for tag, text in SETS.items():
            path = os.path.join(case.folder, tag + ".txt")
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            options += ["--messages", tag + "=" + path]
        # The sets lack keys: the tool warns, and packs.
        arch = ["--arch", "x86"] if winetest.BITS == 32 else []
        run = subprocess.run([windowed.PACK, "--jar", winetest.APP_JAR, "--in-memory", "--out",
                              os.path.join(case.folder, "Console.exe")] + arch + options,
                             capture_output=True, timeout=120)
        self.assertEqual((run.returncode, run.stdout), (0, b""), run)
        exe = win(os.path.join(case.folder, "Console.exe"))
        details = no_runtime_answer("translated")[:-2]
        # (the locale of the Wine process, the first line)
        rows = [
            ("el_GR.UTF-8", "Το Zoë χρειάζεται Java 6 or later."),
            # pt-BR has no set: pt's, with its own words for the versions.
            ("pt_BR.UTF-8", "Zoë precisa do Java 6 ou mais."),
            ("fr_FR.UTF-8", "Zoë cannot find Java 6 or later here."),
        ]
        for locale, first in rows:
            with self.subTest(locale):
                self.assertEqual(case.redirected(exe, {"LC_ALL": locale}), (255, b"", (
                    first + "\r\r\n" + details + "\r\r\n").encode("utf-8")))
        # Wine's console writes to the terminal in the charset of the Unix
        # locale, which is ASCII for those above (not installed here): the
        # exact text shows under the tests' own locale (UI language en-US,
        # for which there is no set: the default set's).
        text = "Zoë cannot find Java 6 or later here.\r\n" + details + "\r\n"
        self.assertEqual(case.on_terminal([exe]), (255, text.encode("utf-8")))

    def test_a_console_executable_names_the_download_page_on_a_line_of_its_own(self):
        case = Case("download_line", runtime=False)
        url = "https://example.com/java?os=windows&bits=64"
        exe = case.executable("Console", "--java-download-url", url, "--min-java", "11")
        lines = winetest.plain_lines("no-runtime", no_runtime_answer("download_line")[:-2],
                                     "Console.exe", "11 or later") + [url]
        self.assertEqual(case.on_terminal([exe]),
                         (255, "".join(line + "\r\n" for line in lines).encode("utf-8")))
        self.assertEqual(case.redirected(exe), (255, b"", b"".join(
            line.encode("cp1252") + b"\r\r\n" for line in lines)))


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
        details = ("%s\\日本.vmoptions, line 1: the environment variable QUELVAN_UNSET is not "
                   "set (write %%%% for a percent sign)." % win(folder))
        text = "\r\n".join(winetest.plain_lines("options-file", details, "日本.exe")) + "\r\n"
        self.assertShown(case, exe, 256 - 13, text, {"QUELVAN_AREA": "x"})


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
        text = "\r\n".join(winetest.plain_lines(
            "no-runtime", no_runtime_answer("attach_messages")[:-2], "Windowed.exe")) + "\r\n"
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

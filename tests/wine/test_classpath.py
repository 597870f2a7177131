"""Class-path products under Wine with the stand-in VM: the executable is
itself the application's JAR, first on the class path, and its main runs
as java runs it: options without the current folder, the VM on a thread of
its own with the stack java would give it, the main class loaded by the
runtime's launcher helper, main called as the runtime's launch protocol
says, and failures ended as java ends them."""

import os
import struct
import sys
import unittest

from winetest import (OLD_PATH, Situation, WineTestCase, not_found_line, plain, run, touch,
                      write_registry)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pack"))
import fixtures  # noqa: E402

BUILD = os.path.join(os.path.dirname(os.environ["WINETEST_PRODUCT"]), "classpath")
APP = [r"-Djava.application.path={E}", "-Djava.application.name=Vardemoor.exe"]
LAUNCHER = "-Dsun.java.launcher=SUN_STANDARD"


def stack_reserve(exe):
    """SizeOfStackReserve in the headers of a PE32 or PE32+ executable."""
    with open(exe, "rb") as f:
        data = f.read(4096)
    (pe,) = struct.unpack_from("<I", data, 0x3C)
    (magic,) = struct.unpack_from("<H", data, pe + 24)
    (reserve,) = struct.unpack_from("<Q" if magic == 0x20B else "<I", data, pe + 24 + 72)
    return reserve


class ClassPathCase(WineTestCase):
    @classmethod
    def setUpClass(cls):
        cls.exe = fixtures.packed_application(BUILD, "plain")
        cls.stack_exe = fixtures.packed_application(BUILD, "stack", "--vmargs", "-Xss8m -Dx=y")

    def situation(self, case, version="17.0.9", exe=None, libs=False):
        s = Situation("classpath", case, exe or self.exe)
        if version is not False:
            s.install(privates={"E/jre": ("server", version, None)})
        if libs:
            for name in ("b.jar", "A.jar", "notes.txt"):
                touch(os.path.join(s.folder, "lib", name))
            touch(os.path.join(s.parent, "lib", "z.jar"))
        return s


class OptionsTest(ClassPathCase):
    def test_the_executable_comes_first_and_no_current_folder_anywhere(self):
        command = r"-Dsun.java.command={E}\Vardemoor.exe"
        rows = [
            ("Java 6", None, False,
             APP + [r"-Djava.class.path={E}\Vardemoor.exe", r"-Djava.ext.dirs={E}\jre\lib\ext",
                    "-Djava.library.path={OLD}", LAUNCHER, command]),
            ("Java 8 with lib folders", "1.8.0_392", True,
             APP + [r"-Djava.class.path={E}\Vardemoor.exe;{E}\lib;{P}\lib",
                    r"-Djava.ext.dirs={E}\lib;{P}\lib;{E}\jre\lib\ext",
                    r"-Djava.library.path={E}\lib;{P}\lib;{P}\lib;{E}\lib;{OLD}",
                    LAUNCHER, command]),
            # From 9 on the lib folders' JARs follow, as for every product.
            ("Java 17 with lib folders", "17.0.9", True,
             APP + [r"-Djava.class.path={E}\Vardemoor.exe;{E}\lib;{P}\lib;{E}\lib\A.jar;"
                    r"{E}\lib\b.jar;{P}\lib\z.jar",
                    r"-Djava.library.path={E}\lib;{P}\lib;{P}\lib;{E}\lib;{OLD}",
                    LAUNCHER, command]),
        ]
        for case, version, libs, expected in rows:
            with self.subTest(case):
                s = self.situation(case, version, libs=libs)
                result = run(s.exe, path=OLD_PATH, env={"FAKEJVM_MAIN_CLASS": "app/Main"})
                self.assertRan(result)
                self.assertEqual(result.log.options(), [s.text(o) for o in expected])
                self.assertEqual(result.log.values("DefineClass"), [])

    def test_the_helper_opens_the_first_entry_of_the_vms_class_path(self):
        s = self.situation("helper", libs=True)
        result = run(s.exe)
        self.assertRan(result)
        log = result.log
        self.assertEqual(log.values("getProperty"), [b"java.class.path", b"path.separator"])
        # printToStderr, the JAR mode (2), the executable.
        self.assertEqual(log.values("checkAndLoadMain"),
                         [("1 2 " + s.text(r"{E}\Vardemoor.exe")).encode("cp1252")])


class ArgumentsTest(ClassPathCase):
    def test_main_gets_each_argument_exactly_and_the_command_shows_it_in_the_code_page(self):
        s = self.situation("arguments")
        args = ["Zoë", "日本", "Ωμέγα", "\U0001F600", "e\u0301", "x y"]
        result = run(s.exe, args)
        self.assertRan(result)
        self.assertEqual(result.log.arguments(), args)
        # The VM only shows its command: what code page 1252 lacks is "?",
        # never a look-alike (best fit would make Omega an O).
        self.assertIn(s.text(r"-Dsun.java.command={E}\Vardemoor.exe Zoë ?? ????? ?? e? x y"),
                      result.log.options())


class MainThreadTest(ClassPathCase):
    """The VM is created on the thread that runs main, whose stack is what
    the options ask for, else what the runtime says, else the executable's
    own default (a runtime that says 0, as Windows runtimes do)."""

    def test_the_stack_is_the_one_java_chooses(self):
        rows = [
            ("Xss", self.stack_exe, {}, 8 << 20, False),
            ("runtime default", self.exe, {"FAKEJVM_DEFAULT_STACK_KB": "3072"}, 3 << 20, True),
            ("system default", self.exe, {}, stack_reserve(self.exe), True),
        ]
        for case, exe, env, size, asked in rows:
            with self.subTest(case):
                s = self.situation(case, exe=exe)
                result = run(s.exe, env=dict(env, FAKEJVM_LOG_STACK="1"))
                self.assertRan(result)
                self.assertEqual(result.log.text("creator-stack"), str(size))
                # The default is asked for as java asks: JNI 1.1 arguments.
                self.assertEqual(any(v.startswith(b"version=00010001")
                                     for v in result.log.values("GetDefaultJavaVMInitArgs")),
                                 asked)


class LaunchProtocolTest(ClassPathCase):
    def test_main_is_called_as_the_runtime_says(self):
        rows = [
            # Before Java 25 the protocol has no fields: a static main(String[]).
            ("Java 17", "17.0.9", None, None, [b"2"]),
            ("Java 25 static", "25", "static", None, [b"2"]),
            ("Java 25 static without arguments", "25", "static-noargs", b"static", [b"none"]),
            ("Java 25 instance", "25", "instance", b"instance", [b"2"]),
            ("Java 25 instance without arguments", "25", "instance-noargs", b"instance",
             [b"none"]),
        ]
        for case, version, kind, logged_kind, main in rows:
            with self.subTest(case):
                s = self.situation(case, version)
                env = {"FAKEJVM_MAIN_KIND": kind} if kind else {}
                result = run(s.exe, ["a", "b"], env=env)
                self.assertRan(result)
                log = result.log
                self.assertEqual(log.values("main-kind"), [logged_kind] if logged_kind else [])
                self.assertEqual(log.values("main"), main)
                self.assertEqual(log.values("NewObject"),
                                 [b"MainClass"] if logged_kind == b"instance" else [])
                if main == [b"2"]:
                    self.assertEqual(log.arguments(), ["a", "b"])

    def test_a_runtime_without_a_launcher_helper_finds_the_class_by_its_packed_name(self):
        s = self.situation("Java 6", None)
        result = run(s.exe, ["x"], env={"FAKEJVM_MAIN_CLASS": "app/Main"})
        self.assertRan(result)
        self.assertEqual(result.log.values("FindClass")[:2],
                         [b"sun/launcher/LauncherHelper", b"app/Main"])
        self.assertEqual(result.log.values("checkAndLoadMain"), [])


class FailureTest(ClassPathCase):
    """From the VM on, a class-path product fails as java -jar fails: the
    runtime's words and java's status, nothing of the launcher's own."""

    def test_failures_end_as_java_ends(self):
        thrown = b'Exception in thread "main" java.lang.IllegalStateException: fakejvm: main threw\r\n'
        rows = [
            ("main throws", {"FAKEJVM_FAIL": "main"}, 1, thrown, True),
            ("main class missing", {"FAKEJVM_FAIL": "checkAndLoadMain"}, 1,
             b"Error: Could not find or load main class app.Main\r\n"
             b"Caused by: java.lang.ClassNotFoundException: app.Main\r\n", False),
            ("main class fails to initialise", {"FAKEJVM_FAIL": "checkAndLoadMain-throws"}, 1,
             b'Exception in thread "main" java.lang.ExceptionInInitializerError: '
             b"fakejvm: static initialiser\r\n", False),
        ]
        for case, env, status, stderr, reached_main in rows:
            with self.subTest(case):
                result = run(self.situation(case).exe, env=env)
                self.assertEqual((result.status, result.stdout, result.stderr),
                                 (status, b"", stderr), result)
                self.assertEqual("main" in result.log.keys(), reached_main)
                if "exit" not in result.log.keys():
                    # The exception goes to the thread's handler as it
                    # detaches; then the VM is destroyed.
                    self.assertEqual(result.log.keys()[-4:], [
                        "uncaught", "DetachCurrentThread", "DestroyJavaVM",
                        "DestroyJavaVM-done"])

    def test_before_the_vm_every_product_fails_alike(self):
        write_registry()
        s = self.situation("no runtime", version=False)
        result = run(s.exe, env={"FAKEJVM_FAIL": "create"})
        self.assertNotStarted(result, 255, plain(
            "no-runtime", not_found_line(s.text(r"{E}\jre"), s.text(r"{P}\jre"))))
        s = self.situation("VM refused")
        result = run(s.exe, env={"FAKEJVM_FAIL": "create"})
        self.assertEqual((result.status, result.stdout, result.stderr),
                         (255, b"", plain("vm-failed", "The Java runtime refused to create its VM.")),
                         result)
        self.assertEqual(result.log.values("CreateJavaVM"), [b"refused"])

    def test_damaged_launch_settings_are_refused_before_anything_runs(self):
        with open(self.exe, "rb") as f:
            data = f.read()
        assert data.count(b"kind=class-path") == 1
        damaged = os.path.join(BUILD, "damaged.exe")
        with open(damaged, "wb") as f:
            f.write(data.replace(b"kind=class-path", b"kind=classXpath"))
        result = run(self.situation("damaged", exe=damaged).exe)
        self.assertEqual((result.status, result.stdout, result.stderr),
                         (256 - 12, b"", plain("damaged", "The executable's launch settings are "
                                               "damaged: pack the application again")), result)
        self.assertEqual(result.log.entries, [])


if __name__ == "__main__":
    unittest.main(verbosity=2)

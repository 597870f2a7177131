"""Service executables under Wine: the management commands (install,
uninstall, start, stop, status) with the service's registry key read back,
the settings Wine 8 does not keep recorded through the stub's seam
(testscm.cpp), and one line for a console without an administrator's
rights."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
import zipfile

import winetest
from winetest import DRIVE_C, WINE, run, win

QUELVAN_PACK = os.environ["QUELVAN_PACK"]
SERVICE_STUB = os.environ["SERVICE_STUB"]
SERVICES_KEY = r"HKLM\System\CurrentControlSet\Services"
# What Wine's reg writes into a pipe: the OEM code page of C.UTF-8.
REG_OUTPUT_CODE_PAGE = "cp437"


def line(text):
    """A launcher line as it arrives on redirected standard error: its CR LF
    through the text-mode stream."""
    return text.encode("cp1252") + b"\r\r\n"


def registry_values(key):
    """The values of a registry key, {name: (type, text)}; None when the key
    is not there."""
    status, stdout, _ = winetest.wine_output("reg", "query", key)
    if status != 0:
        return None
    values = {}
    for row in stdout.decode(REG_OUTPUT_CODE_PAGE).splitlines():
        found = re.match(r"^    (\S+)    (REG_\w+)    (.*)$", row)
        if found:
            values[found.group(1)] = (found.group(2), found.group(3))
    return values


class ServiceCase(unittest.TestCase):
    maxDiff = None
    NAME = "QuelvanTestSvc"

    def setUp(self):
        # A folder with spaces, so that the quoting of ImagePath shows.
        self.folder = os.path.join(DRIVE_C, "Zo Books svc")
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)
        # The default log folder of the service.
        shutil.rmtree(os.path.join(DRIVE_C, "ProgramData", self.NAME), ignore_errors=True)
        self.log = os.path.join(self.folder, "scm.log")
        self.exe = self.pack("books", "--service-display-name", "Zo\u00eb's books",
                             "--service-description", "Keeps the books.")
        self.addCleanup(self.uninstall)

    def pack(self, name, *options):
        exe = os.path.join(self.folder, name + ".exe")
        subprocess.run([QUELVAN_PACK, "--jar", winetest.APP_JAR, "--out", exe, "--stub",
                        SERVICE_STUB, "--service", self.NAME] + list(options),
                       check=True, capture_output=True, timeout=120)
        return exe

    def uninstall(self):
        winetest.wine_output("sc", "delete", self.NAME)

    def manage(self, *args, env=None):
        return run(self.exe, args, env=env)

    def settings_asked(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, "rb") as f:
            lines = f.read().decode("utf-8").splitlines()
        os.remove(self.log)
        return lines

    def key(self):
        return registry_values(SERVICES_KEY + "\\" + self.NAME)


class ManageTest(ServiceCase):

    def test_install_writes_the_key_as_asked_and_uninstall_removes_it(self):
        result = self.manage("install", "--start", "manual", "--", "two words", "plain",
                             'say "hi"', "C:\\dir with space\\")
        no_flag = line("Service %s: this service manager does not keep the failure-actions "
                       "flag: a non-zero exit is not counted as a failure." % self.NAME)
        self.assertEqual((result.status, result.stdout, result.stderr),
                         (0, b"", no_flag + line("Service %s is installed." % self.NAME)))
        values = self.key()
        self.assertEqual(values["ImagePath"], (
            "REG_SZ", '"C:\\Zo Books svc\\books.exe" "two words" plain "say \\"hi\\"" '
                      '"C:\\dir with space\\\\"'))
        self.assertEqual(values["Start"], ("REG_DWORD", "0x3"))
        self.assertEqual(values["Type"], ("REG_DWORD", "0x10"))
        self.assertEqual(values["DisplayName"], ("REG_SZ", "Zo\u00eb's books"))
        self.assertEqual(values["Description"], ("REG_SZ", "Keeps the books."))
        self.assertEqual(values["ObjectName"], ("REG_SZ", "NT AUTHORITY\\LocalService"))
        # Wine 8 takes the failure actions without keeping them (no
        # FailureActions value) and refuses their flag (ERROR_INVALID_LEVEL):
        # what was asked shows through the seam.
        self.assertNotIn("FailureActions", values)
        self.assertEqual(self.settings_asked(), [
            "description Keeps the books.: kept 0",
            "failure-actions reset=86400 reboot=none command=none restart/10000 "
            "restart/10000 none/0: kept 0",
            "failure-actions-flag 1: refused 124",
            "grant C:\\ProgramData\\%s\\logs write=NT AUTHORITY\\LocalService: kept 0"
            % self.NAME,
        ])
        self.assertTrue(os.path.isdir(os.path.join(DRIVE_C, "ProgramData", self.NAME, "logs")))
        # Kept for the service, whose %ProgramData% Wine makes another.
        self.assertEqual(registry_values(SERVICES_KEY + "\\" + self.NAME + "\\Parameters"),
                         {"LogFolder": ("REG_SZ", "C:\\ProgramData\\%s\\logs" % self.NAME)})

        status = self.manage("status")
        self.assertEqual((status.status, status.stderr),
                         (3, line("Service %s is stopped." % self.NAME)))
        again = self.manage("install")
        self.assertEqual((again.status, again.stderr), (1, line(
            "Service %s is installed already: uninstall it first." % self.NAME)))
        stopped = self.manage("stop")
        self.assertEqual((stopped.status, stopped.stderr),
                         (0, line("Service %s is stopped." % self.NAME)))

        gone = self.manage("uninstall")
        self.assertEqual((gone.status, gone.stderr),
                         (0, line("Service %s is uninstalled." % self.NAME)))
        self.assertIsNone(self.key())
        not_installed = line("Service %s is not installed." % self.NAME)
        for command, status in (("status", 1), ("uninstall", 1), ("start", 1), ("stop", 1)):
            with self.subTest(command=command):
                result = self.manage(command)
                self.assertEqual((result.status, result.stderr), (status, not_installed))

    def test_start_types_and_accounts(self):
        no_delayed = line("Service %s: this service manager does not keep a delayed start: "
                          "the service starts with the automatic ones." % self.NAME)
        cases = [
            # (arguments, variables, Start, ObjectName, ImagePath, the delayed-start
            # line, whom the log folder is given to)
            (["install"], {}, "0x2", "NT AUTHORITY\\LocalService",
             '"C:\\Zo Books svc\\books.exe"', False, "NT AUTHORITY\\LocalService"),
            (["install", "--start", "delayed", "--account", "NetworkService"], {}, "0x2",
             "NT AUTHORITY\\NetworkService", '"C:\\Zo Books svc\\books.exe"', True,
             "NT AUTHORITY\\NetworkService"),
            (["install", "--start", "auto", "--account", "LocalSystem", "--", ""], {}, "0x2",
             "LocalSystem", '"C:\\Zo Books svc\\books.exe" ""', False, "NT AUTHORITY\\SYSTEM"),
            (["install", "--account", ".\\booksvc", "--password-env", "BOOKS_PASSWORD"],
             {"BOOKS_PASSWORD": "s3cret"}, "0x2", ".\\booksvc",
             '"C:\\Zo Books svc\\books.exe"', False, ".\\booksvc"),
        ]
        for args, variables, start, account, image, delayed, grantee in cases:
            with self.subTest(args=args):
                result = self.manage(*args, env=variables)
                self.assertEqual(result.status, 0, result.stderr)
                self.assertEqual(no_delayed in result.stderr, delayed)
                values = self.key()
                self.assertEqual(values["Start"], ("REG_DWORD", start))
                self.assertEqual(values["ObjectName"], ("REG_SZ", account))
                self.assertEqual(values["ImagePath"], ("REG_SZ", image))
                asked = self.settings_asked()
                self.assertEqual("delayed-auto-start 1: refused 124" in asked, delayed, asked)
                grants = [a for a in asked if a.startswith("grant ")]
                self.assertEqual(len(grants), 1, asked)
                self.assertTrue(grants[0].startswith(
                    "grant C:\\ProgramData\\%s\\logs write=%s: " % (self.NAME, grantee)),
                    grants)
                # An account Wine does not know (Windows would have refused
                # the service) is not given the folder, and the line says so.
                known = grantee != ".\\booksvc"
                self.assertEqual(grants[0].endswith(": kept 0"), known, grants)
                self.assertEqual(b"the log folder cannot be made or given to the service's "
                                 b"account" in result.stderr, not known, result.stderr)
                self.assertEqual(self.manage("uninstall").status, 0)

    def test_a_named_account_needs_its_password(self):
        password_file = os.path.join(self.folder, "password.txt")
        cases = [
            (["--password-env", "BOOKS_PASSWORD_UNSET"],
             "the variable that holds the password is not set."),
            (["--password-file", win(password_file)], "the password file cannot be read."),
        ]
        for options, reason in cases:
            with self.subTest(options=options):
                result = self.manage("install", "--account", ".\\booksvc", *options)
                self.assertEqual((result.status, result.stderr),
                                 (1, line("Service %s: %s" % (self.NAME, reason))))
                self.assertIsNone(self.key())
        with open(password_file, "wb") as f:
            f.write(b"s3cret\r\nnot this line\r\n")
        result = self.manage("install", "--account", ".\\booksvc", "--password-file",
                             win(password_file))
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(self.key()["ObjectName"], ("REG_SZ", ".\\booksvc"))

    def test_without_an_administrators_console_one_line(self):
        denied = line("Service %s: managing a service needs an administrator's console "
                      "(Run as administrator)." % self.NAME)
        for command in ("install", "uninstall", "start", "stop", "status"):
            with self.subTest(command=command):
                result = self.manage(command, env={"QUELVAN_SCM_DENIED": "1"})
                self.assertEqual((result.status, result.stdout, result.stderr),
                                 (1, b"", denied))
        self.assertIsNone(self.key())

    def test_usage(self):
        usage = (b"Usage: this executable manages its Windows service:\r\r\n"
                 b"  install [--start auto|delayed|manual] [--account LocalService|"
                 b"NetworkService|LocalSystem]\r\r\n")
        for args, first in (([], b""), (["remove"], line("Unknown command or option: remove")),
                            (["install", "--start", "soon"],
                             line("Unknown command or option: soon")),
                            (["status", "now"], line("Unknown command or option: now"))):
            with self.subTest(args=args):
                result = self.manage(*args)
                self.assertEqual(result.status, 2)
                self.assertTrue(result.stderr.startswith(first + usage), result.stderr)
        self.assertIsNone(self.key())


JAVAC = "/usr/lib/jvm/java-17-openjdk-amd64/bin/javac"
# The size past which a service's log ends (launcher/service/servicetext.h).
LOG_LIMIT = 10 * 1024 * 1024
STOP_SOURCE = (b"package svc;\npublic class Main {\n"
               b"  public static void main(String[] a) {}\n"
               b"  public static void stop() {}\n}\n")


def service_jar(build, source):
    """svc.jar in the folder build: svc.Main compiled for Java 8 from source
    (the bytes of Main.java), named as its Main-Class; its path."""
    path = os.path.join(build, "Main.java")
    with open(path, "wb") as f:
        f.write(source)
    subprocess.run([JAVAC, "--release", "8", "-d", build, path], check=True,
                   capture_output=True, timeout=120)
    jar = os.path.join(build, "svc.jar")
    with zipfile.ZipFile(jar, "w") as made:
        made.writestr("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: svc.Main\r\n")
        made.write(os.path.join(build, "svc", "Main.class"), "svc/Main.class")
    return jar


def keep_prefix_alive():
    """A Wine process that lives until it is killed: Wine ends a prefix's
    services about 6 s after its last other process."""
    for attempt in range(2):
        process = subprocess.Popen([WINE, "cmd", "/c", "pause"], stdin=subprocess.PIPE,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   env=winetest.wine_environment({}))
        # pause never ends by itself: one that ends at once was a start
        # that Wine did not make (see winetest.wine_did_not_start).
        try:
            process.wait(timeout=2)
        except subprocess.TimeoutExpired:
            return process
        process.stdin.close()
    raise AssertionError("cmd /c pause ended at once, twice (status %d)" % process.returncode)


class JarServiceCase(ServiceCase):
    """A service packed from a JAR of the class's SOURCE (svc/Main.java),
    while a process of the tests keeps the prefix alive."""
    SOURCE = None

    @classmethod
    def setUpClass(cls):
        cls.build = tempfile.mkdtemp(prefix="service-")
        cls.jar = service_jar(cls.build, cls.SOURCE)
        cls.keeper = keep_prefix_alive()

    @classmethod
    def tearDownClass(cls):
        cls.keeper.kill()
        cls.keeper.wait()
        shutil.rmtree(cls.build, ignore_errors=True)


class StopJarCase(JarServiceCase):
    """A service whose class has a stop method (for the tool to find), run
    on the stand-in VM."""
    SOURCE = STOP_SOURCE

    def setUp(self):
        super().setUp()
        self.fake_log = os.path.join(self.folder, "fake.log")
        self.release = os.path.join(self.folder, "release.flag")

    def service(self, *options, runtime=True, variables=None):
        """Packs the service from the stop JAR, with a private runtime (the
        stand-in, steered through its fakejvm.env) unless told not to, and
        installs it."""
        exe = os.path.join(self.folder, "books.exe")
        subprocess.run([QUELVAN_PACK, "--jar", self.jar, "--out", exe, "--stub", SERVICE_STUB,
                        "--service", self.NAME, "--min-java", "8"] + list(options),
                       check=True, capture_output=True, timeout=120)
        if runtime:
            home = winetest.make_home(os.path.join(self.folder, "jre"), "server", "17.0.9")
            lines = {"FAKEJVM_LOG": win(self.fake_log), "FAKEJVM_LOG_CWD": "1",
                     "FAKEJVM_MAIN_WAIT_FILE": win(self.release), "FAKEJVM_STOP_CLASS": "svc/Main"}
            lines.update(variables or {})
            with open(os.path.join(home, "bin", "server", "fakejvm.env"), "w") as f:
                f.write("".join("%s=%s\n" % item for item in lines.items()))
        installed = self.manage("install", "--start", "manual", "--", "one arg")
        self.assertEqual(installed.status, 0, installed.stderr)
        self.settings_asked()   # the install's record is another test's

    def fake(self):
        with open(self.fake_log, "rb") as f:
            return winetest.Log(f.read())


class RunTest(StopJarCase):
    """Started by the service manager, with the stand-in VM: the status
    reports (recorded through the seam) for each way the service ends,
    SERVICE_STOPPED exactly once."""

    def reports(self):
        return [entry for entry in self.settings_asked() if entry.startswith("status ")]

    def wait_stopped(self):
        for _ in range(100):
            if self.manage("status").status == 3:
                return
            time.sleep(0.2)
        self.fail("the service did not stop")

    def assertStoppedOnce(self, reports, exit_code, specific):
        states = [r.split()[1] for r in reports]
        self.assertEqual(states[:2], ["START_PENDING", "RUNNING"], reports)
        self.assertEqual(states.count("STOPPED"), 1, reports)
        self.assertEqual(states[-1], "STOPPED", reports)
        self.assertIn("exit=%d specific=%d" % (exit_code, specific), reports[-1])

    def test_the_stop_method_stops_it(self):
        self.service("--service-stop", "svc.Main.stop")
        started = self.manage("start")
        self.assertEqual((started.status, started.stderr),
                         (0, line("Service %s is running." % self.NAME)))
        status = self.manage("status")
        self.assertEqual((status.status, status.stderr),
                         (0, line("Service %s is running." % self.NAME)))
        stopped = self.manage("stop")
        self.assertEqual((stopped.status, stopped.stderr),
                         (0, line("Service %s is stopped." % self.NAME)))
        self.wait_stopped()
        fake = self.fake()
        self.assertEqual(fake.values("cwd"), [win(self.folder).encode("cp1252")])
        self.assertEqual(fake.values("option").count(b"-Xrs"), 1)
        self.assertEqual(fake.values("option-with-extra"), [b"exit"])
        self.assertEqual(fake.values("arg"), [b"one arg"])
        self.assertEqual(fake.values("stop"), [b"()"])
        self.assertEqual(fake.values("system-exit"), [])
        reports = self.reports()
        self.assertStoppedOnce(reports, 0, 0)
        self.assertIn("STOP_PENDING", [r.split()[1] for r in reports])

    def test_without_a_stop_method_system_exit_runs_the_hooks(self):
        # -Xrs in the packed options is not passed twice.
        self.service("--vmargs", "-Xrs")
        self.assertEqual(self.manage("start").status, 0)
        self.assertEqual(self.manage("stop").status, 0)
        self.wait_stopped()
        fake = self.fake()
        self.assertEqual(fake.values("system-exit"), [b"0"])
        self.assertEqual(fake.values("exit-hook"), [b"0"])
        self.assertEqual(fake.values("option").count(b"-Xrs"), 1)
        self.assertStoppedOnce(self.reports(), 0, 0)

    def test_a_stop_that_outlasts_its_timeout_ends_the_process(self):
        self.service("--service-stop", "svc.Main.stop", "--service-stop-timeout", "2",
                     variables={"FAKEJVM_STOP_IGNORED": "1"})
        self.assertEqual(self.manage("start").status, 0)
        stopped = self.manage("stop")
        self.assertEqual((stopped.status, stopped.stderr),
                         (0, line("Service %s is stopped." % self.NAME)))
        reports = self.reports()
        # The checkpoint advances while the stop is awaited, then the end
        # with the launcher's status for it (-14).
        pending = [r for r in reports if r.split()[1] == "STOP_PENDING"]
        checkpoints = [int(r.split("checkpoint=")[1].split()[0]) for r in pending]
        self.assertGreaterEqual(len(checkpoints), 2, reports)
        self.assertEqual(checkpoints, sorted(set(checkpoints)), reports)
        self.assertStoppedOnce(reports, 1066, 4294967282)
        self.assertEqual(self.fake().values("stop"), [b"()"])

    def test_a_main_that_returns_or_exits_stops_the_service(self):
        for variables, exit_code, specific in (({}, 0, 0),
                                               ({"FAKEJVM_MAIN_EXIT": "3"}, 1066, 3)):
            with self.subTest(variables=variables):
                self.service(variables=variables)
                self.assertEqual(self.manage("start").status, 0)
                open(self.release, "wb").close()   # main returns
                self.wait_stopped()
                self.assertStoppedOnce(self.reports(), exit_code, specific)
                self.assertEqual(self.manage("uninstall").status, 0)
                os.remove(self.release)
                os.remove(self.fake_log)

    def logs(self, folder):
        """The service's logs in the folder, {file name: bytes}."""
        found = {}
        for entry in sorted(os.listdir(folder)):
            with open(os.path.join(folder, entry), "rb") as f:
                found[entry] = f.read()
        return found

    def test_output_reaches_the_log_of_the_folder_packed(self):
        logs = os.path.join(self.folder, "logs here")
        self.service("--service-log-folder", win(logs),
                     variables={"FAKEJVM_MAIN_PRINT": "hello"})
        self.assertEqual(self.manage("start").status, 0)
        open(self.release, "wb").close()   # main returns
        self.wait_stopped()
        self.assertEqual(self.fake().values("print-out"), [b"ok"])
        self.assertEqual(self.logs(logs), {
            self.NAME + ".log": b"hello on System.out\r\nhello on System.err\r\n"})

    def test_the_log_rolls_over_keeping_five(self):
        logs = os.path.join(self.folder, "logs")
        os.makedirs(logs)
        name = os.path.join(logs, self.NAME)
        # A log just short of its end, and four earlier ones.
        seed = b"seed\r\n" * ((LOG_LIMIT - 100) // 6)
        with open(name + ".log", "wb") as f:
            f.write(seed)
        for generation in range(1, 5):
            with open("%s.%d.log" % (name, generation), "wb") as f:
                f.write(b"old %d\r\n" % generation)
        count = 700000   # 12.6 MB: one more log ends
        self.service("--service-log-folder", win(logs),
                     variables={"FAKEJVM_MAIN_PRINT": "roll", "FAKEJVM_MAIN_PRINT_LINES": str(count)})
        self.assertEqual(self.manage("start").status, 0)
        open(self.release, "wb").close()
        self.wait_stopped()
        self.assertEqual(self.fake().values("print-lines"), [b"ok %d" % count])
        found = self.logs(logs)
        self.assertEqual(sorted(found), sorted(
            [self.NAME + ".log"] + ["%s.%d.log" % (self.NAME, g) for g in range(1, 5)]))
        # The two earliest went; the others moved down.
        self.assertEqual(found[self.NAME + ".4.log"], b"old 2\r\n")
        self.assertEqual(found[self.NAME + ".3.log"], b"old 1\r\n")
        ended = [found[self.NAME + ".2.log"], found[self.NAME + ".1.log"]]
        self.assertTrue(ended[0].startswith(seed))
        for log in ended:
            # Each ended after the line that passed the limit.
            self.assertGreater(len(log), LOG_LIMIT)
            self.assertLessEqual(len(log), LOG_LIMIT + 18)
            self.assertTrue(log.endswith(b"\r\n"))
        written = b"".join([ended[0][len(seed):], ended[1], found[self.NAME + ".log"]])
        expected = b"roll on System.out\r\nroll on System.err\r\n" + b"".join(
            b"roll line %06d\r\n" % n for n in range(1, count + 1))
        self.assertTrue(written == expected, "the lines differ from what was written")

    def test_no_runtime_stops_it_with_the_launchers_status(self):
        self.service(runtime=False)
        started = self.manage("start")
        # The code start shows is the one Wine's service manager kept; once
        # in about six loaded runs it had already replaced it (with 1) when
        # start read it. What the launcher reported is in the record.
        self.assertEqual(started.status, 1)
        self.assertTrue(started.stderr.startswith(
            ("Service %s stopped while starting (exit code " % self.NAME).encode("ascii")),
            started.stderr)
        asked = self.settings_asked()
        reports = [entry for entry in asked if entry.startswith("status ")]
        self.assertEqual([r.split()[1] for r in reports], ["START_PENDING", "STOPPED"], reports)
        self.assertIn("exit=1066 specific=4294967295", reports[-1])
        # The launcher's line is in the log of the default folder, and in
        # the event log, under the service's name (Wine keeps no event).
        events = [entry for entry in asked if entry.startswith("event ")]
        self.assertEqual(len(events), 1, asked)
        found = re.match(r"^event error source=%s text=(.*): (kept|refused) \d+$" % self.NAME,
                         events[0])
        self.assertIsNotNone(found, events)
        text = found.group(1)
        self.assertIn("Java", text)
        logs = os.path.join(DRIVE_C, "ProgramData", self.NAME, "logs")
        log = self.logs(logs)[self.NAME + ".log"]
        # (the record shows each CR and LF as "|")
        self.assertIn(text.replace("||", "\r\n").encode("cp1252"), log)


class ConsoleRunTest(StopJarCase):
    """run: the service as an ordinary program in the console, Ctrl+C its
    stop. Wine turns SIGINT into the console's Ctrl+C event."""

    def run_until_ctrl_c(self, *options):
        exe = os.path.join(self.folder, "books.exe")
        subprocess.run([QUELVAN_PACK, "--jar", self.jar, "--out", exe, "--stub", SERVICE_STUB,
                        "--service", self.NAME, "--min-java", "8"] + list(options),
                       check=True, capture_output=True, timeout=120)
        home = winetest.make_home(os.path.join(self.folder, "jre"), "server", "17.0.9")
        lines = {"FAKEJVM_LOG": win(self.fake_log), "FAKEJVM_MAIN_WAIT_FILE": win(self.release),
                 "FAKEJVM_STOP_CLASS": "svc/Main", "FAKEJVM_MAIN_PRINT": "console"}
        with open(os.path.join(home, "bin", "server", "fakejvm.env"), "w") as f:
            f.write("".join("%s=%s\n" % item for item in lines.items()))
        process = self.start_until_main(exe)
        try:
            process.send_signal(signal.SIGINT)
            stdout, _ = process.communicate(timeout=60)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        return process.returncode, stdout

    def start_until_main(self, exe):
        """Starts exe run -- "one arg" and waits until main has been called;
        a start that Wine did not make is made once more."""
        for attempt in range(2):
            process = subprocess.Popen([WINE, win(exe), "run", "--", "one arg"],
                                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, env=winetest.wine_environment({}))
            deadline = time.time() + 60
            while not (os.path.exists(self.fake_log) and self.fake().values("arg")):
                if process.poll() is not None:
                    break
                if time.time() > deadline:
                    process.kill()
                    process.wait()
                    self.fail("main was not called")
                time.sleep(0.1)
            else:
                return process
            stdout, stderr = process.communicate()
            if attempt == 1 or not winetest.wine_did_not_start(process.returncode, stderr):
                self.fail("ended before main was called: %d %r %r" % (
                    process.returncode, stdout, stderr))

    def test_ctrl_c_calls_the_stop_method(self):
        status, stdout = self.run_until_ctrl_c("--service-stop", "svc.Main.stop")
        fake = self.fake()
        self.assertEqual(status, 0)
        self.assertEqual(stdout, b"console on System.out\r\n")
        self.assertEqual(fake.values("arg"), [b"one arg"])
        self.assertEqual(fake.values("stop"), [b"()"])
        self.assertEqual(fake.values("system-exit"), [])
        # No -Xrs, no exit hook, and nothing told a service manager.
        self.assertNotIn(b"-Xrs", fake.values("option"))
        self.assertEqual(fake.values("option-with-extra"), [])
        self.assertEqual(self.settings_asked(), [])

    def test_ctrl_c_without_a_stop_method_is_system_exit(self):
        status, _ = self.run_until_ctrl_c()
        fake = self.fake()
        self.assertEqual(status, 0)
        self.assertEqual(fake.values("stop"), [])
        self.assertEqual(fake.values("system-exit"), [b"0"])
        self.assertEqual(fake.values("exit-hook"), [])
        self.assertEqual(self.settings_asked(), [])


if __name__ == "__main__":
    unittest.main()

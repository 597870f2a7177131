"""A real VM inside a Windows program under Wine, through the bridge.

jniprobe.exe (probe.c) loads the jvm.dll of a Windows-shaped Java home
(realjvm.lay_out_java_home) and drives the VM through every JNI function
the launcher and its forwarding code use, on its main thread and on a
second thread attached and detached. Its own lines pass the C run-time's
text mode and end in "\\r\\n"; what the Linux VM writes ends in "\\n".

Usage: test_probe.py <runtime>, a name of realjvm.JDKS; a runtime that is
not installed makes the script end with realjvm.SKIP_STATUS.
"""

import os
import shutil
import sys
import unittest
import zipfile

import realjvm
import winetest

JDK = sys.argv[1] if len(sys.argv) > 1 else "jdk17"


def probe_line(text):
    """A line of jniprobe's own (stdout in text mode)."""
    return (text + "\r\n").encode("ascii")


def vm_line(text):
    """A line the hosted VM wrote itself."""
    return (text + "\n").encode("ascii")


def lines(maker, *texts):
    return b"".join(maker(text) for text in texts)


# "café 日本 😀" as Probe.codePoints prints it.
NON_ASCII = "U+0063 U+0061 U+0066 U+00E9 U+0020 U+65E5 U+672C U+0020 U+1F600"
# Probe.mix of (-7, 1L << 40, 2.5, -0.25f, true, 'é', (short) -300, (byte) -5, "word").
MIX = "i=-7 j=1099511627776 d=2.5 f=-0.25 z=true c=U+00E9 s=-300 b=-5 o=word"

CREATED = lines(probe_line,
                "entry points: found",
                "JNI_GetDefaultJavaVMInitArgs: 0",
                "JNI_CreateJavaVM: 0",
                "JNI_GetCreatedJavaVMs: 0, 1 VM, the same",
                "system class loader: found",
                "DefineClass Probe: defined")


def exception_lines(thread, message):
    """ExceptionDescribe of Probe.fail's exception (no line numbers: Probe
    is compiled without them)."""
    return lines(vm_line,
                 'Exception in thread "%s" java.lang.IllegalStateException: %s' % (thread, message),
                 "\tat Probe.fail(Unknown Source)")


class ProbeCase:
    """A case folder drive_c/realjvm/<runtime>/<name> holding the test
    program, Probe.class and a Java home of the runtime (jdk)."""

    def __init__(self, name):
        self.folder = winetest.fresh_dir("realjvm", JDK, name)
        self.exe = winetest.install(realjvm.PROBE, self.folder)
        self.probe_class = winetest.install(os.path.join(realjvm.CLASSES, "Probe.class"),
                                            self.folder)
        self.home = realjvm.lay_out_java_home(JDK, os.path.join(self.folder, "jdk"))

    def run(self, mode, *arguments):
        return winetest.run(self.exe, [self.home.dll_windows, winetest.win(self.probe_class),
                                       mode] + list(arguments), env=realjvm.RUN_ENV)


class ProbeTestCase(unittest.TestCase):
    maxDiff = None

    def assertOutcome(self, result, status, stdout, stderr=b""):
        self.assertEqual((result.stdout, result.stderr, result.status), (stdout, stderr, status),
                         result)


class SequenceTest(ProbeTestCase):
    def test_every_function_on_two_threads(self):
        """Class definition into the system class loader, calls with
        arguments of every kind (variadic, va_list and jvalue forms, and a
        method ID the bridge must ask the VM about),
        arrays, global references, non-ASCII strings, exceptions, a second
        thread, and DestroyJavaVM waiting for a non-daemon Java thread
        ("late thread: done" comes before DestroyJavaVM returns)."""
        result = ProbeCase("sequence").run("all")
        stdout = (CREATED + lines(
            probe_line,
            "describe: byte[5] sum 15 first 1",
            "mix, variadic: " + MIX,
            "mix, va_list: " + MIX,
            "mix, jvalue array: " + MIX,
            "mixAgain, reflected, variadic: " + MIX,
            "codePoints: " + NON_ASCII,
            "main thread: calling main")
            + lines(vm_line,
                    "main on main: 3 arguments",
                    '  [0] ""',
                    '  [1] "%s"' % NON_ASCII,
                    '  [2] "U+0070 U+006C U+0061 U+0069 U+006E"')
            + lines(probe_line,
                    "main thread: main returned, ExceptionCheck 0",
                    "main thread: fail returned, ExceptionCheck 1",
                    "main thread: after ExceptionDescribe and ExceptionClear, ExceptionCheck 0",
                    "second thread: AttachCurrentThread 0",
                    "second thread: GetEnv 0, the same env",
                    "second thread: FindClass Probe: the defined class",
                    "second thread: codePoints: " + NON_ASCII,
                    "second thread: calling main")
            + lines(vm_line,
                    "main on Thread-0: 1 arguments",
                    '  [0] "U+0073 U+0065 U+0063 U+006F U+006E U+0064"')
            + lines(probe_line,
                    "second thread: main returned, ExceptionCheck 0",
                    "second thread: fail returned, ExceptionCheck 1",
                    "second thread: after ExceptionDescribe and ExceptionClear, ExceptionCheck 0",
                    "second thread: DetachCurrentThread 0")
            + lines(vm_line, "late thread: started", "late thread: done")
            + probe_line("DestroyJavaVM: 0"))
        stderr = (vm_line("main on main: to standard error")
                  + exception_lines("main", "thrown on the main thread")
                  + vm_line("main on Thread-0: to standard error")
                  + exception_lines("Thread-0", "thrown on the second thread"))
        self.assertOutcome(result, 0, stdout, stderr)


class ExitTest(ProbeTestCase):
    def test_system_exit_status_ends_the_process(self):
        case = ProbeCase("exit")
        for requested, status in ((42, 42), (-1, 255)):
            with self.subTest(requested=requested):
                result = case.run("exit", str(requested))
                self.assertOutcome(result, status,
                                   CREATED + vm_line("exiting with %d" % requested))


class OptionsTest(ProbeTestCase):
    """The bridge turns class-path entries into Linux paths and hands every
    other option to the VM as it came."""

    def report(self, class_path, probe_path, on_path):
        return CREATED + lines(probe_line,
                               "java.class.path: " + class_path,
                               "probe.path: " + probe_path,
                               "OnPath: " + on_path,
                               "DestroyJavaVM: 0")

    def test_options(self):
        case = ProbeCase("options")
        shutil.copytree(os.path.join(realjvm.CLASSES, "cp"), os.path.join(case.folder, "cp"))
        here = os.path.realpath(case.folder)
        folder = winetest.win(case.folder)
        cases = [
            # Absolute, relative (from the current folder, the case folder)
            # and missing entries; an empty entry stays empty.
            ("class path", ["-Djava.class.path=%s\\cp;.;;%s\\missing\\x" % (folder, folder)],
             0, self.report("%s/cp:%s::%s/missing/x" % (here, here, here), "null", "found")),
            ("no class path", [], 0, self.report("", "null", "not found")),
            # Windows paths outside the class path reach the VM unchanged.
            ("other option", ["-Dprobe.path=C:\\x;D:\\y"],
             0, self.report("", "C:\\x;D:\\y", "not found")),
            # The VM refuses it at creation, as a Windows VM of 9+ does.
            ("refused option", ["-Djava.ext.dirs=.;C:\\lib"],
             3, lines(probe_line, "entry points: found", "JNI_GetDefaultJavaVMInitArgs: 0")
             + vm_line("-Djava.ext.dirs=.;C:\\lib is not supported.  Use -classpath instead.")
             + probe_line("JNI_CreateJavaVM: -6")),
        ]
        for name, options, status, stdout in cases:
            with self.subTest(name):
                self.assertOutcome(case.run("create", *options), status, stdout)

    def test_archive_paths(self):
        """Both archive options name a Windows path that the bridge turns
        into a Linux one: the VM writes the archive there at exit and maps
        it at the next start, which then loads classes from it (a Windows
        path reaching the VM unchanged would be a Linux file name in the
        current folder, never written where asked, never found)."""
        case = ProbeCase("archive")
        # A JAR: the VM refuses to dump classes that came from a folder.
        with zipfile.ZipFile(os.path.join(case.folder, "cp.jar"), "w") as jar:
            jar.write(os.path.join(realjvm.CLASSES, "cp", "OnPath.class"), "OnPath.class")
        archive = os.path.join(case.folder, "cds", "probe.jsa")
        os.makedirs(os.path.dirname(archive))
        class_path = "-Djava.class.path=%s\\cp.jar" % winetest.win(case.folder)
        name = winetest.win(archive)
        quiet = ["-Xlog:cds=off", "-Xlog:cds+dynamic=off"]
        here = os.path.realpath(case.folder)
        report = self.report(here + "/cp.jar", "null", "found")
        self.assertOutcome(case.run("create", class_path, *quiet,
                                    "-XX:ArchiveClassesAtExit=" + name), 0, report)
        self.assertTrue(os.path.getsize(archive) > 0)
        result = case.run("create", class_path, *quiet, "-XX:SharedArchiveFile=" + name,
                          "-Xlog:class+load=info")
        self.assertEqual(result.status, 0, result)
        loaded = [line for line in result.stdout.splitlines() if b"[class,load]" in line]
        self.assertTrue(any(line.endswith(b"source: shared objects file (top)") for line in loaded),
                        b"\n".join(loaded[-20:]))


if __name__ == "__main__":
    realjvm.skip_unless_present(JDK)
    unittest.main(argv=sys.argv[:1], verbosity=2)

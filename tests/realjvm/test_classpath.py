"""Class-path products with a real VM under Wine, against java -jar of the
same JAR on Linux with the same JDK.

Usage: test_classpath.py jdk17 | temurin25   (a runtime that is not
installed makes the script end with realjvm.SKIP_STATUS)

The traits application (traits/, its JARs laid out by traits_jars.py),
packed as a class-path product and started under Wine with a private jre of
the runtime, prints, writes (report.txt) and ends exactly as java -jar of
the same JAR, once the executable's path is replaced by the JAR's where a
line names it (code source, java.class.path, resource URLs, the agent's
error): its report of every trait, a main that throws, System.exit codes,
main classes that cannot be run, an agent that cannot be loaded, a deep
recursion with and without -Xss, arguments with spaces and Latin-1 text,
an instance main on Java 25. The same file is a JAR to unzip, zipfile and
java -jar, a clean PE to pefile, and still starts once signed; signed by
the tool it stays the JAR (its Launcher-Agent-Class too), and a signed
in-memory product starts as the unsigned one. With --cds,
Java 19 and later keep a class-data archive under %LOCALAPPDATA% that later
starts load the application from, and no archive in the way (missing,
stale, unwritable, foreign) changes what a start prints or how it ends;
Java 17 runs without one.

Both VMs are Linux ones: they end lines with "\\n" and print Linux paths,
in UTF-8 (both run in the C.UTF-8 locale). The hosted VM's System.exit ends
the Wine process with Linux's exit(): its status reaches a shell that
started Wine, not a Windows parent such as cmd, so starts through cmd
(which alone can set LOCALAPPDATA for a Windows process: Wine sets it from
the prefix) end through main's return.
"""

import collections
import contextlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import unittest
import zipfile

import pefile

import realjvm
import traits_jars
import winetest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pack"))
import signing_fixtures  # noqa: E402

JDK = sys.argv[1] if len(sys.argv) > 1 else "jdk17"
PACK = os.environ["QUELVAN_PACK"]
TRAITS = os.environ["REALJVM_TRAITS"]  # classes/, app.jar, helper.jar
HERE = os.path.dirname(os.path.abspath(__file__))

# The report mode's arguments: words with a space, an empty argument and
# Latin-1 text (all of it in code page 1252, Wine's ANSI code page here).
REPORT = ["report", "two words", "", "caf\u00e9", "\u00c0\u00e7\u00f1 \u00ff \u00df"]
# Deeper than the default stack of 1 MB allows, well within 64 MB.
DEEP = ["recurse", "200000"]
BIG_STACK = "-Xss64m"

# What the hosted VM logs of class loading, to a file of the current folder
# (rewritten at each start), where standard output stays as java -jar's.
CLASS_LOAD_LOG = "classload.txt"
CLASS_LOAD_OPTION = "-Xlog:class+load:file=%s::filecount=0" % CLASS_LOAD_LOG
FROM_ARCHIVE = b"traits.Main source: shared objects file (top)"
HELPER_FROM_ARCHIVE = b"helper.Helper source: shared objects file (top)"

Outcome = collections.namedtuple("Outcome", "status stdout stderr written")
Outcome.__doc__ = """How a start ended: its status, its streams, and the
report.txt it wrote (None when it wrote none)."""


def java(jdk, tool="java"):
    return os.path.join(realjvm.jdk_path(jdk), "bin", tool)


def linux_environment():
    """java's environment on Linux: the locale of the Wine processes."""
    env = {name: value for name, value in os.environ.items()
           if not name.startswith(("WINE", "LC_"))}
    env["LANG"] = "C.UTF-8"
    return env


def pack(jar, exe, *options):
    """Packs jar into exe with the build machine's quelvan-pack, for the
    architecture under test."""
    arch = ["--arch", "x86"] if winetest.BITS == 32 else []
    run = subprocess.run([PACK, "--jar", jar, "--out", exe] + arch + list(options),
                         capture_output=True, timeout=120)
    if run.returncode != 0 or run.stdout:
        raise AssertionError("quelvan-pack %s: %r" % (" ".join(options), run))
    return exe


def variant_jar(path, **changes):
    """app.jar with some main attributes changed (Main_Class for
    Main-Class ...; None leaves one out), laid out as the build lays out
    app.jar."""
    attributes = [(name, changes.get(name.replace("-", "_"), value))
                  for name, value in traits_jars.MAIN_ATTRIBUTES]
    return traits_jars.write_app_jar(os.path.join(TRAITS, "classes"), path,
                                     [(name, value) for name, value in attributes if value])


def read(path):
    with open(path, "rb") as f:
        return f.read()


def archive_regions(data):
    """The (offset, length) of each region in use of a dynamic archive of
    Java 17 (format 11) or 25 (19) for this bitness, read from its header."""
    version = struct.unpack_from("<I", data, 8)[0]
    first, size, count, offset_at, length_at, number = {
        (64, 11): (16, 72, 7, 24, 40, "<Q"), (64, 19): (24, 96, 5, 24, 40, "<Q"),
        (32, 11): (12, 48, 7, 24, 32, "<I")}[(winetest.BITS, version)]
    regions = []
    for r in range(count):
        at = first + r * size
        region = (struct.unpack_from(number, data, at + offset_at)[0],
                  struct.unpack_from(number, data, at + length_at)[0])
        if region[1] != 0:
            regions.append(region)
    return regions


def cds_files(folder):
    """Every class-data archive below folder, as paths relative to it."""
    return sorted(os.path.relpath(os.path.join(root, name), folder)
                  for root, _, names in os.walk(folder) for name in names
                  if name.endswith(".jsa"))


@contextlib.contextmanager
def read_only(path):
    """Within the block, a folder or file that no process can write, root
    included (immutable for root, else without write permission); skips
    the test where that cannot be done."""
    if os.geteuid() == 0:
        made = subprocess.run(["chattr", "+i", path], capture_output=True)
        if made.returncode != 0:
            raise unittest.SkipTest("cannot make %s immutable: %r" % (path, made.stderr))
        try:
            yield
        finally:
            subprocess.run(["chattr", "-i", path], check=True)
    else:
        mode = os.stat(path).st_mode
        os.chmod(path, mode & ~0o222)
        try:
            yield
        finally:
            os.chmod(path, mode)


class Case:
    """drive_c/realjvm/classpath/<jdk>/<name>: app\\ holds App.exe, the JAR
    it was packed from (app.jar) and the Class-Path JAR beside it
    (helper.jar); the private jre lies beside app\\, and local\\ stands for
    the user's LOCALAPPDATA."""

    def __init__(self, name, jar=None, options=("--no-check",)):
        self.folder = winetest.fresh_dir("realjvm", "classpath", JDK, name.replace(" ", "_"))
        self.app = os.path.join(self.folder, "app")
        self.local = os.path.join(self.folder, "local")
        os.makedirs(self.local)
        self.jar = winetest.install(jar or os.path.join(TRAITS, "app.jar"), self.app, "app.jar")
        winetest.install(os.path.join(TRAITS, "helper.jar"), self.app)
        self.exe = os.path.join(self.app, "App.exe")
        # --no-check: the tool's checks refuse a manifest that is not the
        # first entry and a Main-Class written with slashes, both of which
        # java -jar runs, and the variants name classes that cannot run.
        self.pack(*options)
        realjvm.lay_out_java_home(JDK, os.path.join(self.folder, "jre"))

    def pack(self, *options):
        pack(self.jar, self.exe, *options)

    def java_jar(self, args, options=(), jar=None):
        """java [options] -jar <the JAR's full path> args on Linux, in app\\."""
        command = ([java(JDK)] + list(options) + ["-jar", os.path.realpath(jar or self.jar)] +
                   list(args))
        run = subprocess.run(command, cwd=self.app, stdin=subprocess.DEVNULL,
                             capture_output=True, env=linux_environment(), timeout=300)
        return self._ended(run.returncode, run.stdout, run.stderr)

    def start(self, args, exe=None):
        """App.exe args under Wine, started in app\\; what it did with the
        executable's path replaced by the JAR's."""
        exe = exe or self.exe
        result = winetest.run(exe, args, cwd=self.app, env=realjvm.RUN_ENV)
        return self.as_jar(self._ended(result.status, result.stdout, result.stderr), exe)

    def start_for_user(self, args, local_app_data):
        """App.exe args under Wine through cmd, with LOCALAPPDATA set to
        local_app_data (a Windows path); as start."""
        batch = os.path.join(self.folder, "start.bat")
        with open(batch, "wb") as f:
            f.write(("@set LOCALAPPDATA=%s\r\n@\"%s\" %s\r\n" % (
                local_app_data, winetest.win(self.exe), " ".join(args))).encode("cp1252"))
        command = [winetest.WINE, "cmd", "/c", winetest.win(batch)]
        ended = self._ended(*winetest.run_command(
            command, winetest.wine_environment(realjvm.RUN_ENV), cwd=self.app, timeout=300))
        return self.as_jar(ended, self.exe)

    def _ended(self, status, stdout, stderr):
        report = os.path.join(self.app, "report.txt")
        written = None
        if os.path.exists(report):
            written = read(report)
            os.remove(report)
        return Outcome(status, stdout, stderr, written)

    def as_jar(self, outcome, exe):
        """outcome with exe's full path replaced by the JAR's."""
        own = os.path.realpath(exe).encode("utf-8")
        jar = os.path.realpath(self.jar).encode("utf-8")
        return Outcome(outcome.status, *(None if data is None else data.replace(own, jar)
                                         for data in outcome[1:]))

    def class_loads(self):
        """The class-loading log of the last start."""
        return read(os.path.join(self.app, CLASS_LOAD_LOG))


class ClassPathTestCase(unittest.TestCase):
    maxDiff = None

    def assertSameAsJavaJar(self, case, args, java_options=(), exe=None):
        """The product started with args ends as java -jar of its JAR with
        the same arguments (and options); returns java -jar's outcome."""
        expected = case.java_jar(args, java_options)
        self.assertEqual(case.start(args, exe), expected)
        return expected


class SameAsJavaJar(ClassPathTestCase):
    def test_the_report_of_every_trait(self):
        case = Case("report")
        expected = self.assertSameAsJavaJar(case, REPORT)
        # java -jar shows each trait as the application expects it; the
        # product did the same.
        lines = expected.stdout.decode("utf-8").split("\n")
        jar = os.path.realpath(case.jar)
        helper = os.path.join(os.path.dirname(jar), "helper.jar")
        for line in ["agent ran first: true",
                     "java.class.path: " + jar,
                     "code source: file:" + jar,
                     "implementation version: 4.5.6",
                     "main class version: 52",
                     "versioned: versions/9 (Java 9 API)",
                     "versioned class version: 53",
                     "helper code source: file:" + helper,
                     "service: traits.HelloGreeter says hello",
                     "service: helper.WorldGreeter says world",
                     "resource by new URL(text): data of the application",
                     "resource by toURI().toURL(): data of the application",
                     "resources: jar:file:%s!/traits/data.txt = data of the Class-Path JAR"
                     % helper,
                     "java.lang opened: true",
                     "argument 2: [] 0 chars ",
                     "argument 3: [caf\u00e9] 4 chars U+0063 U+0061 U+0066 U+00E9",
                     "late thread ended after main"]:
            self.assertIn(line, lines)
        self.assertEqual((expected.stderr, expected.status), (b"", 0))
        self.assertEqual(expected.written, "".join(
            line + "\n" for line in lines[1:-2]).encode("utf-8"))

    def test_how_main_ends(self):
        case = Case("endings")
        for args, status in [(["throw"], 1), (["handled"], 1), (["exit", "0"], 0),
                             (["exit", "7"], 7), (["exit", "-3"], 253)]:
            with self.subTest(args=args):
                expected = self.assertSameAsJavaJar(case, args)
                self.assertEqual(expected.status, status)

    def test_jars_that_java_refuses_or_reads_its_own_way(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        for name, changes, status in [
                ("main class missing", {"Main_Class": "traits.Missing"}, 1),
                ("main class superclass absent", {"Main_Class": "traits.Unused"}, 1),
                ("no main method", {"Main_Class": "traits.NoMain"}, 1),
                ("agent missing", {"Launcher_Agent_Class": "traits.NoAgent"}, 1),
                ("main class with trailing spaces", {"Main_Class": "traits.Main  "}, 0)]:
            with self.subTest(name):
                case = Case(name, variant_jar(os.path.join(folder, "app.jar"), **changes))
                expected = self.assertSameAsJavaJar(case, ["exit", "0"])
                self.assertEqual(expected.status, status)

    def test_deep_recursion_needs_the_stack_size_it_asks_for(self):
        case = Case("recursion")
        expected = self.assertSameAsJavaJar(case, DEEP)
        self.assertEqual(expected.status, 1)
        self.assertIn(b'Exception in thread "main" java.lang.StackOverflowError\n',
                      expected.stderr)
        case.pack("--no-check", "--vmargs", BIG_STACK)
        expected = self.assertSameAsJavaJar(case, DEEP, [BIG_STACK])
        self.assertEqual(expected[:3], (0, b"agent: redefine supported false\n"
                                           b"reached depth 200000\n", b""))

    @unittest.skipUnless(JDK == "temurin25", "the launch protocol of Java 25")
    def test_an_instance_main_without_parameters(self):
        classes = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, classes)
        subprocess.run([java(JDK, "javac"), "--release", "25", "-g:none", "-d", classes,
                        os.path.join(HERE, "traits", "instance", "Hello.java")], check=True)
        jar = os.path.join(classes, "hello.jar")
        with zipfile.ZipFile(jar, "w") as out:
            out.writestr("META-INF/MANIFEST.MF", traits_jars.manifest(
                [("Manifest-Version", "1.0"), ("Main-Class", "Hello")]))
            out.write(os.path.join(classes, "Hello.class"), "Hello.class")
        # A JAR the tool's checks take as it is.
        case = Case("instance main", jar, options=())
        expected = self.assertSameAsJavaJar(case, ["ignored"])
        self.assertEqual(expected[:3], (0, b"hello from an instance main of Hello\n", b""))


class ReadAsAJar(ClassPathTestCase):
    def test_unzip_zipfile_and_java_jar_read_the_executable(self):
        case = Case("readers")
        unzip = subprocess.run(["unzip", "-t", case.exe], capture_output=True)
        # As for any archive with bytes in front: a warning, no error.
        self.assertEqual(unzip.returncode, 1, unzip)
        self.assertIn(b"No errors detected in compressed data of", unzip.stdout)
        with zipfile.ZipFile(case.exe) as exe, zipfile.ZipFile(case.jar) as jar:
            self.assertIsNone(exe.testzip())
            self.assertEqual(exe.namelist(), jar.namelist())
            for name in jar.namelist():
                self.assertEqual(exe.read(name), jar.read(name), name)
        expected = case.java_jar(REPORT)
        by_java = case.as_jar(case.java_jar(REPORT, jar=case.exe), case.exe)
        self.assertEqual(by_java, expected)

    def test_the_executable_is_a_clean_pe_file(self):
        case = Case("pe")
        pe = pefile.PE(case.exe)
        self.assertEqual(pe.get_warnings(), [])
        self.assertEqual(pe.OPTIONAL_HEADER.CheckSum, pe.generate_checksum())

    def test_signed_it_still_starts(self):
        # Without Launcher-Agent-Class: the runtime's agent loader reads the
        # manifest as java -jar does, which takes no bytes after the
        # archive's comment, and the signature comes there.
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        case = Case("signed", variant_jar(os.path.join(folder, "app.jar"),
                                          Launcher_Agent_Class=None))
        keys = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, keys)
        key, cert = os.path.join(keys, "key.pem"), os.path.join(keys, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=Traits test signer", "-keyout", key, "-out", cert],
                       check=True, capture_output=True)
        signed = os.path.join(case.app, "Signed.exe")
        subprocess.run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-n", "Traits",
                        "-in", case.exe, "-out", signed], check=True, capture_output=True)
        verified = subprocess.run(["osslsigncode", "verify", "-CAfile", cert, "-in", signed],
                                  capture_output=True)
        self.assertEqual(verified.returncode, 0, verified)
        self.assertIn(b"Signature verification: ok", verified.stdout)
        self.assertNotEqual(read(signed), read(case.exe))
        # The signature follows the archive; the JDK's ZipFile finds the
        # archive all the same.
        self.assertEqual(case.start(REPORT, exe=signed), case.java_jar(REPORT))

    def test_signed_by_the_tool_it_is_still_the_jar(self):
        # With Launcher-Agent-Class, which the runtime's agent loader reads
        # as java -jar does: the tool's signing keeps the archive's comment
        # reaching the file's end, so the agent runs first as unsigned.
        keys = signing_fixtures.Keys(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, keys.folder)
        server = signing_fixtures.TimestampServer(keys)
        self.addCleanup(server.stop)
        case = Case("signed by the tool")
        expected = case.java_jar(REPORT)
        self.assertIn(b"agent ran first: true\n", expected.stdout)
        self.assertEqual(case.start(REPORT), expected)
        case.pack("--no-check", "--sign-cert", keys.rsa_cert, "--sign-key", keys.rsa_key,
                  "--timestamp", server.url)
        passed, output = signing_fixtures.verify(case.exe, keys, timestamped=True)
        self.assertTrue(passed, output)
        self.assertEqual(case.start(REPORT), expected)
        # And java -jar of the signed executable itself, on Linux.
        self.assertEqual(case.as_jar(case.java_jar(REPORT, jar=case.exe), case.exe), expected)

    def test_signed_in_memory_it_starts_as_unsigned(self):
        keys = signing_fixtures.Keys(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, keys.folder)
        os.environ["QUELVAN_TEST_PASSWORD"] = signing_fixtures.PASSWORD
        self.addCleanup(os.environ.pop, "QUELVAN_TEST_PASSWORD")
        # The traits application is no in-memory one: the small
        # application that prints its arguments' code points, its manifest
        # first.
        jar = os.path.join(keys.folder, "codepoints.jar")
        with zipfile.ZipFile(jar, "w") as z:
            z.writestr("META-INF/MANIFEST.MF",
                       "Manifest-Version: 1.0\r\nMain-Class: CodePoints\r\n\r\n")
            z.write(os.path.join(realjvm.CLASSES, "app", "CodePoints.class"), "CodePoints.class")
        case = Case("signed in memory", jar, options=("--in-memory",))
        unsigned = case.start(["caf\u00e9"])
        self.assertEqual(unsigned[:3], (0, b"args [63 61 66 e9]\n", b""))
        case.pack("--in-memory", "--sign-pkcs12", keys.ec_p12,
                  "--sign-password-env", "QUELVAN_TEST_PASSWORD")
        passed, output = signing_fixtures.verify(case.exe, keys)
        self.assertTrue(passed, output)
        self.assertEqual(case.start(["caf\u00e9"]), unsigned)


class ClassDataArchive(ClassPathTestCase):
    """--cds: the archive of the application under %LOCALAPPDATA%."""

    def setUp(self):
        self.case = Case(self.id().rsplit(".", 1)[1], options=(
            "--no-check", "--cds", "--vmargs", CLASS_LOAD_OPTION))
        self.expected = self.case.java_jar(["report"])
        self.assertEqual(self.expected.status, 0)
        self.archives = os.path.join(self.case.local, "Quelvan", "cds")

    def start(self, local_app_data=None):
        """A start for the user whose LOCALAPPDATA is local\\ (or the folder
        given), which prints, writes and ends as java -jar; the archives
        below local\\ afterwards, never one below the executable's folder."""
        outcome = self.case.start_for_user(["report"],
                                           local_app_data or winetest.win(self.case.local))
        self.assertEqual(outcome, self.expected)
        self.assertEqual(cds_files(self.case.app), [])
        return cds_files(self.case.local)

    def assertKept(self, archives):
        """One archive of this executable, in Quelvan\\cds."""
        self.assertEqual(len(archives), 1, archives)
        self.assertRegex(archives[0], r"^Quelvan/cds/App-[0-9a-f]{16}-[0-9a-f]{16}\.jsa$")

    def test_the_second_start_loads_the_application_from_the_archive(self):
        # Java 17 writes it at the end of the first start (told to), reads
        # it at the later ones (told to); Java 19 and later by themselves.
        # Every start prints, writes and ends as java -jar.
        archives = self.start()
        self.assertKept(archives)
        self.assertNotIn(FROM_ARCHIVE, self.case.class_loads())
        for later in range(2):
            self.assertEqual(self.start(), archives)
            self.assertIn(FROM_ARCHIVE, self.case.class_loads())

    def test_a_missing_folder(self):
        nowhere = os.path.join(self.case.folder, "nowhere")
        self.assertEqual(self.start(winetest.win(nowhere)), [])
        self.assertFalse(os.path.exists(nowhere))
        self.assertEqual(sorted(os.listdir(self.case.folder)), ["app", "jre", "local", "start.bat"])
        self.assertEqual(os.listdir(self.case.local), [])

    def test_the_archive_of_an_earlier_build(self):
        earlier = self.start()
        self.assertKept(earlier)
        self.case.pack("--no-check", "--cds", "--vmargs", CLASS_LOAD_OPTION, "--version", "2")
        later = self.start()
        self.assertKept(later)
        self.assertNotEqual(later, earlier)
        self.assertNotIn(FROM_ARCHIVE, self.case.class_loads())
        self.assertEqual(self.start(), later)
        self.assertIn(FROM_ARCHIVE, self.case.class_loads())

    def test_places_where_no_archive_can_be_written(self):
        archive = os.path.join(self.case.local, self.start()[0])
        kept = read(archive)
        os.remove(archive)
        # A folder where the archive goes: the start goes on without one.
        os.mkdir(archive)
        self.assertEqual(self.start(), [])
        self.assertNotIn(FROM_ARCHIVE, self.case.class_loads())
        os.rmdir(archive)
        # A read-only folder: no archive can be made in it.
        with read_only(self.archives):
            self.assertEqual(self.start(), [])
        # An archive that could not be rewritten once stale is not used.
        with open(archive, "wb") as f:
            f.write(kept)
        with read_only(archive):
            self.assertEqual(self.start(), [os.path.relpath(archive, self.case.local)])
            self.assertNotIn(FROM_ARCHIVE, self.case.class_loads())
        self.assertEqual(read(archive), kept)

    def test_a_lib_folder_that_holds_a_jar_means_no_archive(self):
        # The VM refuses to write an archive when a folder on the class path
        # holds anything before the entry a class came from (the lib folder
        # comes before its JARs) and ends the process with 1 at exit; so
        # there is none, and the start ends as it would without --cds.
        work = os.path.join(self.case.folder, "uses")
        for name, source in (("uses/Main.java", "package uses; public class Main { public static "
                              "void main(String[] a) { System.out.println(lib.Greeting.text()); } }"),
                             ("lib/Greeting.java", "package lib; public class Greeting { public "
                              "static String text() { return \"hello from lib\"; } }")):
            os.makedirs(os.path.dirname(os.path.join(work, "src", name)), exist_ok=True)
            with open(os.path.join(work, "src", name), "w") as f:
                f.write(source)
        subprocess.run([java(JDK, "javac"), "--release", "8", "-nowarn", "-d",
                        os.path.join(work, "classes"), os.path.join(work, "src", "uses", "Main.java"),
                        os.path.join(work, "src", "lib", "Greeting.java")],
                       check=True, capture_output=True)
        uses = os.path.join(work, "uses.jar")
        with zipfile.ZipFile(uses, "w") as jar:
            jar.writestr("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: uses.Main\r\n\r\n")
            jar.write(os.path.join(work, "classes", "uses", "Main.class"), "uses/Main.class")
        case = Case("lib folder", jar=uses, options=("--no-check", "--cds"))
        os.makedirs(os.path.join(case.app, "lib"))
        with zipfile.ZipFile(os.path.join(case.app, "lib", "greeting.jar"), "w") as jar:
            jar.write(os.path.join(work, "classes", "lib", "Greeting.class"), "lib/Greeting.class")
        for start in range(2):
            outcome = case.start_for_user([], winetest.win(case.local))
            self.assertEqual(outcome, Outcome(0, b"hello from lib\n", b"", None))
            self.assertEqual(cds_files(case.local), [])

    def test_a_changed_format_version_is_made_anew(self):
        archive = os.path.join(self.case.local, self.start()[0])
        os.chmod(archive, 0o644)
        with open(archive, "rb+") as f:
            f.seek(8)
            version = f.read(1)
            f.seek(8)
            f.write(bytes([version[0] ^ 0x40]))
        self.assertEqual(self.start(), [os.path.relpath(archive, self.case.local)])
        self.assertNotIn(FROM_ARCHIVE, self.case.class_loads())
        self.start()
        self.assertIn(FROM_ARCHIVE, self.case.class_loads())

    def test_a_changed_class_path_jar_is_made_anew(self):
        # The VM checks the archive against the JARs the manifest's
        # Class-Path names (helper.jar, beside the executable) and passes
        # over it silently, at every start, once one has changed or
        # appeared. The archive's name counts them: the start after a
        # change makes a new archive, and the start after that loads from
        # it, the Class-Path JAR's classes too.
        helper = os.path.join(self.case.app, "helper.jar")
        earlier = self.start()
        self.assertKept(earlier)
        self.assertEqual(self.start(), earlier)
        self.assertIn(HELPER_FROM_ARCHIVE, self.case.class_loads())
        # One more entry: the same classes, another size and write time.
        with zipfile.ZipFile(helper, "a") as jar:
            jar.writestr("extra.txt", "changed\n")
        changed = self.start()
        self.assertKept(changed)
        self.assertNotEqual(changed, earlier)
        self.assertNotIn(FROM_ARCHIVE, self.case.class_loads())
        self.assertEqual(self.start(), changed)
        self.assertIn(FROM_ARCHIVE, self.case.class_loads())
        self.assertIn(HELPER_FROM_ARCHIVE, self.case.class_loads())
        # Missing at a start (which ends as java -jar does without it), then
        # back: counted as missing, so its return changes the name again.
        kept = read(helper)
        os.remove(helper)
        without = self.case.java_jar(["report"])
        self.assertEqual(self.case.start_for_user(["report"], winetest.win(self.case.local)),
                         without)
        missing = cds_files(self.case.local)
        self.assertNotEqual(missing, changed)
        with open(helper, "wb") as f:
            f.write(kept)
        back = self.start()
        self.assertKept(back)
        self.assertNotEqual(back, missing)
        self.assertNotIn(FROM_ARCHIVE, self.case.class_loads())
        self.assertEqual(self.start(), back)
        self.assertIn(HELPER_FROM_ARCHIVE, self.case.class_loads())

    def test_two_first_starts_at_once(self):
        # Both write the archive at exit; each ends as java -jar, and the
        # archive left is one the next start loads from.
        # (A mode that writes no file: report.txt would be shared.)
        args = ["recurse", "10"]
        expected = self.case.java_jar(args)
        outcomes = [None, None]

        def first(k):
            outcomes[k] = self.case.start_for_user(args, winetest.win(self.case.local))
        threads = [threading.Thread(target=first, args=(k,)) for k in range(2)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(outcomes, [expected, expected])
        self.assertKept(self.start())
        self.assertIn(FROM_ARCHIVE, self.case.class_loads())

    def test_an_archive_cut_short_is_made_anew(self):
        # Java 17 maps an archive cut short and dies of it (SIGBUS) at every
        # start; Java 25 passes over it on Linux, but hosted here it once
        # hung on one cut to half (the suite's timeout ended it). The
        # launcher hands neither an archive cut short.
        archive = os.path.join(self.case.local, self.start()[0])
        for name, keep in [("to half", os.path.getsize(archive) // 2),
                           ("by a page", os.path.getsize(archive) - 4096),
                           ("inside its header", 100)]:
            with self.subTest(name):
                os.chmod(archive, 0o644)
                with open(archive, "rb+") as f:
                    f.truncate(keep)
                self.assertEqual(self.start(), [os.path.relpath(archive, self.case.local)])
                self.assertNotIn(FROM_ARCHIVE, self.case.class_loads())
                self.assertGreater(os.path.getsize(archive), keep)
                self.start()
                self.assertIn(FROM_ARCHIVE, self.case.class_loads())

    def test_a_byte_changed_inside_is_made_anew(self):
        # Java 17 and 25 write each region's CRC-32 into the header but
        # check it only with -XX:+VerifySharedSpaces: a region whose bytes
        # changed is used unchecked. The launcher reads the regions of an
        # archive whose size or write time it has not seen, and makes anew
        # one that does not match.
        archive = os.path.join(self.case.local, self.start()[0])
        self.start()
        self.assertIn(FROM_ARCHIVE, self.case.class_loads())
        # Where a byte lies is read from the archive of the moment: each
        # archive made anew has regions of lengths of its own.
        for name, place in [("in the first region", lambda regions: regions[0][0] + 100),
                            ("at the end of the last", lambda regions: sum(regions[-1]) - 1)]:
            with self.subTest(name):
                regions = archive_regions(read(archive))
                self.assertGreaterEqual(len(regions), 2, regions)
                at = place(regions)
                os.chmod(archive, 0o644)
                with open(archive, "rb+") as f:
                    f.seek(at)
                    byte = f.read(1)
                    f.seek(at)
                    f.write(bytes([byte[0] ^ 0x01]))
                self.assertEqual(self.start(), [os.path.relpath(archive, self.case.local)])
                self.assertNotIn(FROM_ARCHIVE, self.case.class_loads())
                self.start()
                self.assertIn(FROM_ARCHIVE, self.case.class_loads())

    def test_foreign_archives_are_replaced(self):
        archive = os.path.join(self.case.local, self.start()[0])
        other = "temurin25" if JDK == "jdk17" else "jdk17"
        if not realjvm.present(other):
            self.skipTest("no %s to make a foreign archive with" % other)
        foreign = os.path.join(self.case.folder, "foreign.jsa")
        made = subprocess.run([java(other), "-XX:ArchiveClassesAtExit=" + foreign, "-cp",
                               self.case.jar, "traits.Main", "exit", "0"],
                              cwd=self.case.folder, capture_output=True, env=linux_environment())
        self.assertEqual(made.returncode, 0, made)
        for name, data in [("garbage", b"not an archive\n" * 100),
                           ("an archive of " + other, read(foreign))]:
            with self.subTest(name):
                with open(archive, "wb") as f:
                    f.write(data)
                self.assertEqual(self.start(), [os.path.relpath(archive, self.case.local)])
                self.assertNotEqual(read(archive)[:12], data[:12])
                self.assertEqual(self.start(), [os.path.relpath(archive, self.case.local)])
                self.assertIn(FROM_ARCHIVE, self.case.class_loads())


if __name__ == "__main__":
    realjvm.skip_unless_present(JDK)
    unittest.main(argv=sys.argv[:1], verbosity=2)

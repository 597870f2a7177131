"""Wine tests of what quelvan-pack makes and of its Windows build.

A JAR is made on the spot, packed into an executable of the architecture
under test (WINETEST_BITS) by the build machine's quelvan-pack, and run
under Wine against the stand-in VM
(tests/fakejvm), which logs what it was handed. The Windows quelvan-pack.exe
runs under Wine as well. The tests share the prefix and the helpers of
tests/wine and tests/forwarding.

Environment: that of tests/wine and tests/forwarding, plus QUELVAN_PACK (the
build machine's tool), QUELVAN_PACK_EXE (the Windows build of that
architecture) and
VERQUERY (a test program that reads a version record through Windows'
version API).
"""
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import zipfile
import zlib

import fixtures
import forwarding
import winetest
from winetest import win

PACK = os.environ["QUELVAN_PACK"]
PACK_EXE = os.environ["QUELVAN_PACK_EXE"]
VERQUERY = os.environ["VERQUERY"]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def pack(*args):
    """Packs with the build machine's tool, which must succeed silently,
    for the architecture under test."""
    arch = ["--arch", "x86"] if winetest.BITS == 32 else []
    run = subprocess.run([PACK] + arch + list(args), capture_output=True, timeout=120)
    assert (run.returncode, run.stdout, run.stderr) == (0, b"", b""), run
    return args[args.index("--out") + 1]


def facts(data):
    """Size and CRC-32 of bytes, as the stand-in logs them."""
    return "%d %08x" % (len(data), zlib.crc32(data))


def packed_jar(exe, jar):
    """The JAR as the executable carries it: its bytes but for the comment
    length of its end record, which counts the file's bytes after it."""
    data, original = read(exe), read(jar)
    end = original.rfind(b"PK\x05\x06")
    at = data.find(original[:end + 20])
    assert at > 0, "the JAR is not in the executable"
    packed = data[at:at + len(original)]
    assert packed[:end + 20] + packed[end + 22:] == original[:end + 20] + original[end + 22:]
    return packed


def pack_under_wine(folder, *args):
    """Runs a copy of the Windows quelvan-pack.exe in `folder` (inside drive
    C) with these arguments; returns (status, stdout, stderr)."""
    tool = winetest.install(PACK_EXE, os.path.join(folder, "tool"))
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        status = subprocess.run([winetest.WINE, win(tool)] + list(args), cwd=folder,
                                stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                env=winetest.wine_environment(), timeout=120).returncode
        out.seek(0)
        err.seek(0)
        return status, out.read(), err.read()


class RunTest(winetest.WineTestCase):
    def test_the_vm_receives_the_jar_the_classes_and_the_vm_options(self):
        folder = winetest.fresh_dir("pack", "run")
        jar = os.path.join(folder, "app.jar")
        fixtures.application_jar(jar)
        tokens = ["-Xmx64m", "-Dpack.title=two words", "-Dpack.word=caf\u00e9"]
        exe = pack("--jar", jar, "--out", os.path.join(folder, "Packed.exe"),
                   "--vmargs", " ".join(tokens), "--in-memory")
        winetest.plant_runtime(os.path.join(folder, "jre"))
        result = winetest.run(exe, ["one", "caf\u00e9"])
        self.assertRan(result)
        log = result.log
        self.assertEqual(log.values("load"), [facts(packed_jar(exe, jar)).encode("ascii")])
        self.assertEqual(log.values("DefineClass"), [
            b"Toolkit " + winetest.file_facts(winetest.TOOLKIT_CLASS).encode("ascii"),
            b"Loader " + winetest.file_facts(winetest.LOADER_CLASS).encode("ascii")])
        self.assertEqual(log.options()[-3:], tokens)
        self.assertNotIn("-Xmx64m", log.options()[:-3])
        self.assertEqual(log.arguments(), ["one", "caf\u00e9"])


    def test_a_class_path_product_puts_itself_on_the_class_path(self):
        folder = winetest.fresh_dir("pack", "run_class_path")
        jar = os.path.join(folder, "app.jar")
        fixtures.application_jar(jar)
        exe = pack("--jar", jar, "--out", os.path.join(folder, "Packed.exe"),
                   "--vmargs", "-Xmx64m")
        winetest.make_home(os.path.join(folder, "jre"), "client", "17.0.9")
        result = winetest.run(exe, ["one"])
        self.assertRan(result)
        log = result.log
        # The VM finds the classes in the executable itself: nothing is
        # defined or loaded from memory.
        self.assertEqual(log.values("DefineClass"), [])
        self.assertEqual(log.values("load"), [])
        self.assertIn("-Djava.class.path=" + win(exe), log.options())
        self.assertEqual(log.values("checkAndLoadMain"), [b"1 2 " + win(exe).encode("cp1252")])
        self.assertEqual(log.options()[-1], "-Xmx64m")
        self.assertEqual(log.arguments(), ["one"])


class InstancesTest(forwarding.Case):
    """The flags the tool writes act, in both kinds of product: --forward
    hands a second start's command line to the first, --single ends a
    second start at once."""

    def packed(self, name, *options):
        jar = os.path.join(self.folder, "app.jar")
        fixtures.application_jar(jar)
        return pack("--jar", jar, "--out", os.path.join(self.folder, name + ".exe"), *options)

    def check_forward_pair(self, kind, *options, env=None):
        exe = self.packed("pack_forward_" + kind, "--forward", *options)
        first = self.start_first(exe, ["own"], env=env)
        self.wait_for_service(exe, first)
        self.forward(exe, ["handed", "over"])
        calls = self.wait_for_calls(first, 2)
        self.assertEqual([(c.role, c.arguments) for c in calls],
                         [("creator", ["own"]), ("attached", ["handed", "over"])])
        self.finish_first(first)

    def check_single(self, kind, *options, env=None):
        exe = self.packed("pack_single_" + kind, "--single", *options)
        first = self.start_first(exe, env=env)
        self.wait_until(lambda: first.calls(), "the first instance's main")
        second = forwarding.Process(self, exe, ["second"])
        self.assertSecondEnded(second)
        self.finish_first(first)

    def test_forward_pair_in_memory(self):
        self.check_forward_pair("in_memory", "--in-memory")

    def test_single_in_memory(self):
        self.check_single("in_memory", "--in-memory")

    # The stand-in's runtime has no release file: it plays Java 6, where a
    # class-path product finds its main class by the name it was packed with.
    def test_forward_pair_class_path(self):
        self.check_forward_pair("class_path", env={"FAKEJVM_MAIN_CLASS": "app/Main"})

    def test_single_class_path(self):
        self.check_single("class_path", env={"FAKEJVM_MAIN_CLASS": "app/Main"})


class WindowsToolTest(winetest.WineTestCase):
    """quelvan-pack.exe: the same inputs give the same bytes, the same as
    the build machine's tool writes; a refused input leaves nothing."""

    def test_same_bytes_as_the_build_machines_tool(self):
        folder = winetest.fresh_dir("pack", "windows_tool")
        fixtures.application_jar(os.path.join(folder, "app.jar"))
        # A JAR several times larger than the buffer the tools read it through.
        fixtures.make_jar(os.path.join(folder, "big.jar"), fixtures.application_entries() + [
            ("app/p/C%d.class" % i, fixtures.text_class_file(50, i)) for i in range(2000)])
        self.assertGreater(os.path.getsize(os.path.join(folder, "big.jar")), 512 * 1024)
        with open(os.path.join(folder, "app.ico"), "wb") as f:
            f.write(fixtures.sample_icon())
        options = ["--icon", "app.ico", "--forward", "--vmargs", "-Xss1m -Dk=v",
                   "--version", "3.1.4", "--description", "Caf\u00e9 tool",
                   "--company", "Somebody"]
        for jar in ("app.jar", "big.jar"):
            with self.subTest(jar=jar):
                label = jar[:-len(".jar")]
                outputs = []
                for run in ("windows-1", "windows-2"):
                    os.mkdir(os.path.join(folder, label + "-" + run))
                    status, out, err = pack_under_wine(folder, "--jar", jar, "--out",
                                                       label + "-" + run + "\\App.exe", *options)
                    self.assertEqual((status, out, err), (0, b"", b""))
                    outputs.append(read(os.path.join(folder, label + "-" + run, "App.exe")))
                os.mkdir(os.path.join(folder, label + "-linux"))
                linux = subprocess.run([PACK, "--jar", jar, "--out", label + "-linux/App.exe"] +
                                       options, cwd=folder, capture_output=True, timeout=120)
                self.assertEqual(linux.returncode, 0, linux.stderr)
                self.assertEqual(outputs[0], outputs[1])
                self.assertEqual(outputs[0], read(os.path.join(folder, label + "-linux", "App.exe")))

    def test_an_output_that_is_the_jar_is_refused_and_the_jar_kept(self):
        folder = winetest.fresh_dir("pack", "windows_same_file")
        jar = os.path.join(folder, "app.jar")
        data = fixtures.application_jar(jar)
        os.symlink("app.jar", os.path.join(folder, "link.exe"))
        for out in ("app.jar", ".\\app.jar", "APP.JAR", win(jar), "link.exe"):
            with self.subTest(out=out):
                status, stdout, stderr = pack_under_wine(folder, "--jar", "app.jar", "--out", out)
                self.assertEqual((status, stdout, stderr), (1, b"", (
                    "quelvan-pack: cannot write %s: it is the same file as --jar app.jar, which "
                    "packing would replace\r\n" % out).encode()))
                self.assertEqual(read(jar), data)
                self.assertEqual(sorted(os.listdir(folder)), ["app.jar", "link.exe", "tool"])

    def test_a_symbolic_link_is_kept_and_its_target_written(self):
        folder = winetest.fresh_dir("pack", "windows_link")
        fixtures.application_jar(os.path.join(folder, "app.jar"))
        os.mkdir(os.path.join(folder, "real"))
        with open(os.path.join(folder, "real", "App.exe"), "wb") as f:
            f.write(b"earlier")
        os.symlink("real/App.exe", os.path.join(folder, "App.exe"))
        self.assertEqual(pack_under_wine(folder, "--jar", "app.jar", "--out", "App.exe"),
                         (0, b"", b""))
        self.assertEqual(os.readlink(os.path.join(folder, "App.exe")), "real/App.exe")
        self.assertEqual(read(os.path.join(folder, "real", "App.exe"))[:2], b"MZ")
        self.assertEqual(os.listdir(os.path.join(folder, "real")), ["App.exe"])

    def test_refused_input_leaves_nothing_and_an_output_is_replaced(self):
        folder = winetest.fresh_dir("pack", "windows_refusal")
        fixtures.make_jar(os.path.join(folder, "nomain.jar"), fixtures.application_entries(),
                          manifest="Manifest-Version: 1.0\r\n")
        fixtures.application_jar(os.path.join(folder, "app.jar"))
        out = os.path.join(folder, "App.exe")
        with open(out, "wb") as f:
            f.write(b"earlier")
        status, stdout, stderr = pack_under_wine(folder, "--jar", "nomain.jar", "--out", "App.exe")
        self.assertEqual((status, stdout, stderr),
                         (1, b"", b"quelvan-pack: nomain.jar: its manifest has no Main-Class "
                                  b"attribute\r\n"))
        self.assertEqual(sorted(os.listdir(folder)), ["App.exe", "app.jar", "nomain.jar", "tool"])
        self.assertEqual(read(out), b"earlier")
        status, stdout, stderr = pack_under_wine(folder, "--jar", "app.jar", "--out", "App.exe")
        self.assertEqual((status, stdout, stderr), (0, b"", b""))
        self.assertEqual(sorted(os.listdir(folder)), ["App.exe", "app.jar", "nomain.jar", "tool"])
        self.assertEqual(read(out)[:2], b"MZ")


class VersionRecordTest(winetest.WineTestCase):
    """The version record the tool makes, read as Windows readers read it:
    the language first, through \\VarFileInfo\\Translation, then the
    strings of that table (VerQueryValueW, under Wine)."""

    def query(self, exe, keys):
        with tempfile.TemporaryFile() as out:
            status = subprocess.run([winetest.WINE, win(winetest.install(VERQUERY, os.path.dirname(exe))),
                                     win(exe)] + keys, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=subprocess.DEVNULL, env=winetest.wine_environment(),
                                    timeout=120).returncode
            out.seek(0)
            return status, out.read().decode("utf-8").replace("\r\n", "\n").splitlines()

    def test_every_string_is_found_through_the_translation(self):
        folder = winetest.fresh_dir("pack", "version_record")
        jar = os.path.join(folder, "app.jar")
        fixtures.application_jar(jar)
        description = "Caf\u00e9 \u65e5\u672c " + "d" * 100
        copyright = "Copyright (c) 2026 Somebody Ltd and all its contributors, reserved."
        exe = pack("--jar", jar, "--out", os.path.join(folder, "App.exe"), "--version", "1.2.3.4",
                   "--product-version", "5.6", "--description", description,
                   "--copyright", copyright, "--company", "Somebody Ltd",
                   "--product-name", "App")
        keys = ["FileVersion", "ProductVersion", "FileDescription", "LegalCopyright",
                "CompanyName", "ProductName", "InternalName", "OriginalFilename", "Comments"]
        status, lines = self.query(exe, keys)
        expected = {"FileVersion": "1.2.3.4", "ProductVersion": "5.6.0.0",
                    "FileDescription": description, "LegalCopyright": copyright,
                    "CompanyName": "Somebody Ltd", "ProductName": "App",
                    "InternalName": "app.jar", "OriginalFilename": "App.exe"}
        # Each length counts the text and its NUL.
        self.assertEqual((status, lines), (0, [
            "translation 0409 04e4", "file 1.2.3.4", "product 5.6.0.0"] + [
            "%s (%d): %s" % (key, len(expected[key].encode("utf-16-le")) // 2 + 1, expected[key])
            for key in keys[:-1]] + ["Comments: none"]))

    def test_the_product_keeps_its_own_record(self):
        # The product's record, made by resources/make_version.py and packed
        # as it is, has no translation: readers that look the language up
        # first find no strings in it.
        status, lines = self.query(winetest.install(winetest.PRODUCT, winetest.fresh_dir(
            "pack", "version_product")), ["FileVersion"])
        self.assertEqual((status, lines), (2, ["no translation (error 1813)"]))


STANDIN_SIGNER = os.environ["STANDIN_SIGNER"]
JAVA = os.environ["JAVA"]
MAIN_JAVA = (b"package app;\npublic class Main {\n  public static void main(String[] a) "
             b"{ System.out.println(\"ran\"); }\n}\n")
# A password with blanks, quotes and backslashes, which must reach the
# signer as it is and appear nowhere else.
PASSWORD = 'pa ss "w\\rd\\'
# The JAR's classes are Java 8's: said so, the tool adds no note about it.
JAVA8 = ["--min-java", "8"]


def runnable_jar(folder):
    """A JAR whose main class prints "ran", for java -jar on Linux."""
    source = os.path.join(folder, "Main.java")
    with open(source, "wb") as f:
        f.write(MAIN_JAVA)
    javac = os.path.join(os.path.dirname(JAVA), "javac")
    subprocess.run([javac, "--release", "8", "-d", os.path.join(folder, "classes"), source],
                   check=True, capture_output=True, timeout=120)
    jar = os.path.join(folder, "app.jar")
    with zipfile.ZipFile(jar, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: app.Main\r\n\r\n")
        z.write(os.path.join(folder, "classes", "app", "Main.class"), "app/Main.class")
    return jar


def signer_runs(log_path):
    """The stand-in's log as a list of runs: {"args": [...], "password":
    bytes, None or "unreadable", "signed": bool, "status": int}."""
    runs = []
    with open(log_path, "rb") as f:
        for line in f.read().decode("ascii").splitlines():
            word, _, value = line.partition(" ")
            if word == "run":
                runs.append({"args": [], "password": None, "signed": False, "status": None})
            elif word == "arg":
                runs[-1]["args"].append(bytes.fromhex(value).decode("utf-8"))
            elif word == "password":
                runs[-1]["password"] = "unreadable" if value == "unreadable" else \
                    bytes.fromhex(value)
            elif word == "signed":
                runs[-1]["signed"] = True
            elif word == "end":
                runs[-1]["status"] = int(value)
    return runs


def unix_path(windows_path):
    """The Unix path of a Windows path, as Wine maps it."""
    run = subprocess.run([winetest.WINE, "winepath", "-u", windows_path], capture_output=True,
                         env=winetest.wine_environment(), timeout=120)
    return run.stdout.decode("utf-8").strip()


def pe_checksum(data, field):
    total = 0
    for i in range(0, len(data), 2):
        word = data[i] | (data[i + 1] << 8 if i + 1 < len(data) else 0)
        if field <= i < field + 4:
            word = 0
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    return ((total & 0xFFFF) + (total >> 16)) + len(data)


class WindowsSigningTest(winetest.WineTestCase):
    """quelvan-pack.exe signs as the build machine's tool does, through a
    stand-in osslsigncode.exe (tests/pack/standin_signer.c) on the Windows
    PATH that logs the words it was given and the password it read, and
    whose table size a test sets (STANDIN_TABLE_SIZES)."""

    @classmethod
    def setUpClass(cls):
        cls.jar_folder = winetest.fresh_dir("pack", "signing_jar")
        cls.jar = runnable_jar(cls.jar_folder)

    def setUp(self):
        self.folder = winetest.fresh_dir("pack", "signing", self.id().rsplit(".", 1)[-1])
        shutil.copyfile(self.jar, os.path.join(self.folder, "app.jar"))
        for name in ("my cert.pem", "my key.pem"):
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(b"not read by the stand-in\n")
        self.signer_dir = os.path.join(self.folder, "signer bin")
        winetest.install(STANDIN_SIGNER, self.signer_dir, "osslsigncode.exe")
        self.log = os.path.join(self.folder, "signer.log")
        open(self.log, "wb").close()

    def pack(self, *args, on_path=True, env=None):
        """quelvan-pack.exe run in the case's folder, the stand-in on the
        PATH; (status, stdout, stderr)."""
        tool = winetest.install(PACK_EXE, os.path.join(self.folder, "tool"))
        extra = {"STANDIN_LOG": win(self.log), "PW": PASSWORD}
        if on_path:
            extra["WINEPATH"] = win(self.signer_dir)
        extra.update(env or {})
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            status = subprocess.run([winetest.WINE, win(tool)] + list(args), cwd=self.folder,
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                    env=winetest.wine_environment(extra), timeout=300).returncode
            out.seek(0)
            err.seek(0)
            return status, out.read(), err.read()

    def assertSigned(self, exe, jar):
        """The certificate table at the 8-aligned end of the file, named by
        its directory entry, the checksum right; for a JAR, the end record's
        comment reaching the file's end, and zipfile and java -jar read it."""
        data = read(exe)
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        optional = pe + 24
        entry = optional + (112 if data[optional:optional + 2] == b"\x0b\x02" else 96) + 4 * 8
        offset, size = struct.unpack_from("<II", data, entry)
        self.assertEqual(offset % 8, 0)
        self.assertEqual(offset + size, len(data))
        self.assertEqual(struct.unpack_from("<IHH", data, offset), (size, 0x0200, 0x0002))
        self.assertEqual(struct.unpack_from("<I", data, optional + 64)[0],
                         pe_checksum(data, optional + 64))
        if not jar:
            return
        end = data.rfind(b"PK\x05\x06")
        self.assertEqual(end + 22 + struct.unpack_from("<H", data, end + 20)[0], len(data))
        with zipfile.ZipFile(exe) as z:
            self.assertIsNone(z.testzip())
            self.assertIn("app/Main.class", z.namelist())
        ran = subprocess.run([JAVA, "-jar", exe], capture_output=True, timeout=120)
        self.assertEqual((ran.returncode, ran.stdout, ran.stderr), (0, b"ran\n", b""))

    def assertOnlyInputsLeft(self, *more):
        self.assertEqual(sorted(os.listdir(self.folder)), sorted(
            ["app.jar", "my cert.pem", "my key.pem", "signer bin", "signer.log", "tool"] +
            list(more)))

    def test_the_built_in_form_signs_until_the_table_matches(self):
        # A table of the same size at every signing takes a second signing
        # (the first one has no size to count); one that changes at the
        # second takes a third. A classic executable is no JAR: once.
        classic_note = (b"quelvan-pack: warning: app.jar needs Java 8 or later: app/Main.class "
                        b"has class-file version 52.0 (the launcher also starts Java 6 to 7, "
                        b"which refuse it)\r\n")
        for options, sizes, signings, note in ((JAVA8, "1032", 2, b""),
                                               (JAVA8, "1032,1048", 3, b""),
                                               (["--classic"], "1032,1048", 1, classic_note)):
            with self.subTest(options=options, sizes=sizes):
                open(self.log, "wb").close()
                shutil.rmtree(os.path.join(self.folder, "out dir"), ignore_errors=True)
                os.mkdir(os.path.join(self.folder, "out dir"))
                status = self.pack("--jar", "app.jar", "--out", "out dir\\App.exe",
                                   "--sign-cert", "my cert.pem", "--sign-key", "my key.pem",
                                   "--sign-password-env", "PW", "--timestamp",
                                   "http://127.0.0.1:9/ts", *options,
                                   env={"STANDIN_TABLE_SIZES": sizes})
                self.assertEqual(status, (0, b"", note))
                exe = os.path.join(self.folder, "out dir", "App.exe")
                self.assertSigned(exe, jar=options == JAVA8)
                runs = signer_runs(self.log)
                self.assertEqual([r["args"][1] for r in runs], ["sign"] * signings + ["verify"])
                self.assertTrue(all(r["status"] == 0 for r in runs), runs)
                target = "out dir\\App.exe"
                for run in runs[:-1]:
                    args = run["args"]
                    # Every word as the tool meant it, blanks and all.
                    self.assertEqual(args[:9], ["osslsigncode", "sign", "-h", "sha256", "-certs",
                                                "my cert.pem", "-key", "my key.pem",
                                                "-readpass"])
                    self.assertEqual(args[10:12], ["-ts", "http://127.0.0.1:9/ts"])
                    self.assertEqual((args[12], args[14]), ("-in", "-out"))
                    self.assertTrue(args[13].startswith(target + "."), args)
                    self.assertTrue(args[15].startswith(target + ".signed."), args)
                    self.assertEqual(len(args), 16)
                    # The password came through the file and nowhere else;
                    # the file is gone.
                    self.assertEqual(run["password"], PASSWORD.encode("utf-8"))
                    self.assertFalse(any(PASSWORD in arg for arg in args))
                    self.assertNotIn(PASSWORD.encode(), read(exe))
                    self.assertFalse(os.path.exists(unix_path(args[9])), args[9])
                self.assertEqual(runs[-1]["args"][:3], ["osslsigncode", "verify", "-in"])
                self.assertEqual(os.listdir(os.path.join(self.folder, "out dir")), ["App.exe"])
                shutil.rmtree(os.path.join(self.folder, "out dir"))

    def test_templates_hand_their_words_over_exactly(self):
        # A program named by its path, with blanks; words with blanks,
        # quotes and backslashes before a quote and at the end.
        program = win(os.path.join(self.signer_dir, "osslsigncode.exe"))
        words = ['a "quoted" word\\', 'back\\"slash', "", "tab\there", "caf\u00e9"]
        template_words = ['"%s"' % w.replace('"', '""') for w in words]
        for form, template in (
                ("in and out", '"%s" sign %s -in {in} -out {out}' % (
                    program, " ".join(template_words))),
                ("in place", '"%s" sign %s -in {file}' % (program, " ".join(template_words)))):
            with self.subTest(form=form):
                open(self.log, "wb").close()
                status = self.pack("--jar", "app.jar", "--out", "App.exe", "--sign-command",
                                   template, *JAVA8, on_path=False,
                                   env={"STANDIN_TABLE_SIZES": "1040"})
                self.assertEqual(status, (0, b"", b""))
                self.assertSigned(os.path.join(self.folder, "App.exe"), jar=True)
                runs = signer_runs(self.log)
                # No verification: another signer has its own.
                self.assertEqual(len(runs), 2)
                for run in runs:
                    self.assertEqual(run["args"][:7], [program, "sign"] + words)
                    self.assertEqual(run["args"][7], "-in")
                    self.assertEqual(len(run["args"]), 11 if form == "in and out" else 9)
                self.assertOnlyInputsLeft("App.exe")
                os.remove(os.path.join(self.folder, "App.exe"))

    def test_failures_say_which_in_one_line_and_leave_nothing(self):
        key = ["--sign-cert", "my cert.pem", "--sign-key", "my key.pem",
               "--sign-password-env", "PW"]
        for name, options, on_path, env, line in (
                ("no signer on the PATH", key, False, {},
                 b"quelvan-pack: signing failed: no signer osslsigncode was found (install "
                 b"osslsigncode, or name another signer with --sign-command)\r\n"),
                ("no program of the template", ["--sign-command", "nosuchsigner {in} {out}"],
                 True, {}, b"quelvan-pack: signing failed: no signer nosuchsigner was found\r\n"),
                ("the signer fails", key, True, {"STANDIN_FAIL": "1"},
                 b"quelvan-pack: signing failed: osslsigncode ended with status 2 (stand-in "
                 b"signer: refusing to sign, as asked)\r\n")):
            with self.subTest(name):
                open(self.log, "wb").close()
                status, stdout, stderr = self.pack("--jar", "app.jar", "--out", "App.exe",
                                                   *JAVA8, *options, on_path=on_path, env=env)
                self.assertEqual((status, stdout, stderr), (1, b"", line))
                self.assertOnlyInputsLeft()
                for run in signer_runs(self.log):
                    self.assertEqual(run["password"], PASSWORD.encode("utf-8"))
                    self.assertFalse(os.path.exists(unix_path(run["args"][9])))

    def test_an_interrupt_ends_the_signer_and_leaves_nothing(self):
        # Ctrl+C while the signer runs (Wine turns SIGINT into the console
        # event): the tool ends the signer it waits for, and the unsigned
        # file, the signed file's name and the password's file go.
        tool = winetest.install(PACK_EXE, os.path.join(self.folder, "tool"))
        environment = winetest.wine_environment({
            "STANDIN_LOG": win(self.log), "PW": PASSWORD, "WINEPATH": win(self.signer_dir),
            "STANDIN_HANG": "1"})
        process = subprocess.Popen(
            [winetest.WINE, win(tool), "--jar", "app.jar", "--out", "App.exe", *JAVA8,
             "--sign-cert", "my cert.pem", "--sign-key", "my key.pem",
             "--sign-password-env", "PW"], cwd=self.folder, stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=environment)
        try:
            deadline = time.time() + 60
            while b"alive" not in read(self.log):
                self.assertLess(time.time(), deadline, "the signer did not start")
                time.sleep(0.1)
            process.send_signal(signal.SIGINT)
            process.wait(timeout=60)
        finally:
            if process.poll() is None:
                process.kill()
        # The signer no longer says it lives.
        time.sleep(0.5)
        logged = read(self.log)
        time.sleep(1)
        self.assertEqual(read(self.log), logged)
        self.assertOnlyInputsLeft()
        run = signer_runs(self.log)[0]
        self.assertEqual(run["password"], PASSWORD.encode("utf-8"))
        self.assertFalse(os.path.exists(unix_path(run["args"][9])), run["args"][9])

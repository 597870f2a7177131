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
import subprocess
import tempfile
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

    def test_signing_is_refused_by_the_windows_build(self):
        # It runs no signer yet: every form of signing ends with one line
        # before anything is written.
        folder = winetest.fresh_dir("pack", "windows_signing")
        fixtures.application_jar(os.path.join(folder, "app.jar"))
        out = os.path.join(folder, "App.exe")
        with open(out, "wb") as f:
            f.write(b"earlier")
        for options in (["--sign-cert", "c.pem", "--sign-key", "k.pem"],
                        ["--sign-pkcs12", "k.p12", "--sign-password-env", "PW"],
                        ["--sign-command", "signtool sign /a /fd sha256 {file}"]):
            with self.subTest(options=options):
                self.assertEqual(
                    pack_under_wine(folder, "--jar", "app.jar", "--out", "App.exe", *options),
                    (1, b"", b"quelvan-pack: the Windows build of quelvan-pack cannot sign yet: "
                             b"sign on Linux, or run your signer on the executable it writes\r\n"))
                self.assertEqual(sorted(os.listdir(folder)), ["App.exe", "app.jar", "tool"])
                self.assertEqual(read(out), b"earlier")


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

#!/usr/bin/python3
"""Tests of quelvan-pack on the build machine: the executables it writes,
read back with Debian's pefile, and its answers to bad input.

Run with Debian's Python (/usr/bin/python3), which sees python3-pefile:
    test_pack.py [unittest arguments, e.g. PackedImageTest]
Environment (CTest sets it): QUELVAN_PACK, QUELVAN_PACK_CHECKED (the same
tool under AddressSanitizer and UBSan), STUB_X86, STUB_X64, STUB_BARE (a
test-only stub without resources), ICON_FILE, VERSION_FILE, APP_JAR,
LOADER_CLASS, TOOLKIT_CLASS, WIN32_PRODUCT, WIN64_PRODUCT, JAVA.
"""
import concurrent.futures
import io
import os
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree
import zipfile
import zlib

import pefile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "resources"))

import fixtures  # noqa: E402
import make_version  # noqa: E402
import mutations  # noqa: E402

RT_ICON, RT_RCDATA, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 10, 14, 16, 24

# The application manifest's namespaces and the supported-OS ids that
# Microsoft documents, Windows Vista to Windows 10 and 11.
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
SETTINGS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
SETTINGS_2019 = "{http://schemas.microsoft.com/SMI/2019/WindowsSettings}"
SUPPORTED_OS = ["{e2011457-1546-43c5-a5fe-008deee3d3f0}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
                "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
                "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"]
COMMON_CONTROLS = {"type": "win32", "name": "Microsoft.Windows.Common-Controls",
                   "version": "6.0.0.0", "processorArchitecture": "*",
                   "publicKeyToken": "6595b64144ccf1df", "language": "*"}


def env(name):
    value = os.environ.get(name)
    if not value:
        raise AssertionError("environment variable %s is not set" % name)
    return value


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return path


def align(value, alignment):
    return (value + alignment - 1) // alignment * alignment


def pack(*args):
    """Runs quelvan-pack; returns (status, stdout, stderr as text)."""
    run = subprocess.run([env("QUELVAN_PACK")] + [str(a) for a in args],
                         capture_output=True, timeout=120)
    return run.returncode, run.stdout.decode("utf-8"), run.stderr.decode("utf-8")


def resources(pe):
    """{(type, name): (language, code page, bytes)} of a parsed image; types
    and names are ints or str. Fails on a second language of one name."""
    found = {}
    for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        type_key = str(rtype.name) if rtype.name is not None else rtype.id
        for rname in rtype.directory.entries:
            name_key = str(rname.name) if rname.name is not None else rname.id
            assert len(rname.directory.entries) == 1, (type_key, name_key)
            lang = rname.directory.entries[0]
            data = pe.get_data(lang.data.struct.OffsetToData, lang.data.struct.Size)
            found[(type_key, name_key)] = (lang.id, lang.data.struct.CodePage, data)
    return found


def jar_resource_offset(pe):
    """The file offset of the JAR resource's data."""
    for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for rname in rtype.directory.entries:
            if rtype.id == RT_RCDATA and str(rname.name) == "JAR":
                rva = rname.directory.entries[0].data.struct.OffsetToData
                return pe.get_offset_from_rva(rva)
    raise AssertionError("no JAR resource")


def directory_order_holds(entries):
    """Named entries first, by UTF-16 units, then ids ascending."""
    keys = [(0, str(e.name).encode("utf-16-be"), 0) if e.name is not None else (1, b"", e.id)
            for e in entries]
    return keys == sorted(keys) and len(set(keys)) == len(keys)


def expected_version_record(version, strings, product=None):
    """The version record the tool makes, laid out with make_version.py's
    blocks: the fixed part with the file and product versions (the file
    version unless given), each string with its true length (text and NUL),
    and the translation that names the string table."""
    product = product or version
    fixed = struct.pack("<13I", 0xFEEF04BD, 0x00010000,
                        version[0] << 16 | version[1], version[2] << 16 | version[3],
                        product[0] << 16 | product[1], product[2] << 16 | product[3],
                        0, 0, 0, 1, 0, 0, 0)
    blocks = []
    for key, text in strings:
        value = (text + "\0").encode("utf-16-le")
        blocks.append(make_version.block(key, value, len(value) // 2, 1))
    table = make_version.block("040904E4", b"", 0, 1, blocks)
    info = make_version.block("StringFileInfo", b"", 0, 1, [table])
    translation = make_version.block("Translation", struct.pack("<HH", 0x0409, 1252), 4, 0)
    var = make_version.block("VarFileInfo", b"", 0, 1, [translation])
    return make_version.block("VS_VERSION_INFO", fixed, len(fixed), 0, [info, var])


class PackCase(unittest.TestCase):
    maxDiff = None

    def assertSameBytes(self, got, expected, what=""):
        """Equal bytes; a failure names the first difference instead of
        diffing megabytes."""
        if got != expected:
            at = next((i for i, (a, b) in enumerate(zip(got, expected)) if a != b),
                      min(len(got), len(expected)))
            self.fail("%s: %d bytes against %d expected, first difference at %d"
                      % (what, len(got), len(expected), at))

    def assertResource(self, found, key, data):
        """A resource is present, language neutral, code page 1252, these bytes."""
        self.assertIn(key, found)
        language, codepage, got = found[key]
        self.assertEqual((language, codepage), (0, 1252), key)
        self.assertSameBytes(got, data, repr(key))

    def assertManifest(self, data, windowed=False, dpi_aware=False, utf8=False):
        """An application manifest that parses as XML: asInvoker, every
        Windows up to 10 and 11 supported, long paths; the common controls
        of version 6 only when windowed; DPI awareness and the UTF-8 code
        page only when asked."""
        root = ElementTree.fromstring(data)
        self.assertEqual((root.tag, root.get("manifestVersion")), (ASM_V1 + "assembly", "1.0"))
        level = root.find("/".join(ASM_V3 + name for name in (
            "trustInfo", "security", "requestedPrivileges", "requestedExecutionLevel")))
        self.assertEqual((level.get("level"), level.get("uiAccess")), ("asInvoker", "false"))
        self.assertEqual([e.get("Id") for e in root.iterfind(
            COMPATIBILITY + "compatibility/" + COMPATIBILITY + "application/" + COMPATIBILITY
            + "supportedOS")], SUPPORTED_OS)
        settings = root.find(ASM_V3 + "application/" + ASM_V3 + "windowsSettings")
        self.assertEqual(settings.find(SETTINGS_2016 + "longPathAware").text, "true")
        dpi = [(e.tag, e.text) for e in root.iter() if e.tag.endswith(("}dpiAware", "}dpiAwareness"))]
        self.assertEqual(dpi, [(SETTINGS_2005 + "dpiAware", "true/pm")] if dpi_aware else [])
        code_page = [(e.tag, e.text) for e in root.iter() if e.tag.endswith("}activeCodePage")]
        self.assertEqual(code_page, [(SETTINGS_2019 + "activeCodePage", "UTF-8")] if utf8 else [])
        identities = [e.attrib for e in root.iterfind(
            ASM_V1 + "dependency/" + ASM_V1 + "dependentAssembly/" + ASM_V1 + "assemblyIdentity")]
        self.assertEqual(identities, [COMMON_CONTROLS] if windowed else [])

    def assertPackedJar(self, exe, jar):
        """The JAR resource holds the JAR's bytes but for the comment length of
        its end record, which counts the rest of the file: the executable
        reads as the same JAR."""
        data = read(exe)
        pe = pefile.PE(exe)
        language, codepage, got = resources(pe)[(RT_RCDATA, "JAR")]
        self.assertEqual((language, codepage), (0, 1252))
        self.assertEqual(len(got), len(jar))
        end = jar.rfind(b"PK\x05\x06")
        self.assertEqual(end + 22 + struct.unpack("<H", jar[end + 20:end + 22])[0], len(jar))
        self.assertSameBytes(got[:end + 20] + got[end + 22:], jar[:end + 20] + jar[end + 22:],
                             "JAR but for its comment length")
        (comment,) = struct.unpack("<H", got[end + 20:end + 22])
        self.assertEqual(jar_resource_offset(pe) + end + 22 + comment, len(data))
        with zipfile.ZipFile(exe) as packed, zipfile.ZipFile(io.BytesIO(jar)) as original:
            self.assertEqual(packed.namelist(), original.namelist())
            self.assertIsNone(packed.testzip())

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="pack-")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.tmp])

    def path(self, *parts):
        return os.path.join(self.tmp, *parts)

    def packed(self, *args):
        """Packs with these arguments, which must succeed without a word."""
        status, out, err = pack(*args)
        self.assertEqual((status, out, err), (0, "", ""))

    def assertImageConsistent(self, packed_path, stub_path, also_changed=()):
        """The packed image is the stub with a new last section of resources:
        every other section keeps its bytes (a moved base-relocation section
        included), the headers agree with the layout (and only the fields
        of also_changed besides), the checksum is right, and pefile finds
        nothing to warn about."""
        data = read(packed_path)
        pe = pefile.PE(packed_path)
        stub = pefile.PE(stub_path)
        self.assertEqual(pe.get_warnings(), [])
        self.assertNotEqual(pe.OPTIONAL_HEADER.CheckSum, 0)
        self.assertTrue(pe.verify_checksum())
        oh, stub_oh = pe.OPTIONAL_HEADER, stub.OPTIONAL_HEADER
        sections = pe.sections
        self.assertEqual(sections[-1].Name.rstrip(b"\0"), b".rsrc")
        rsrc = sections[-1]
        directory = oh.DATA_DIRECTORY[2]
        self.assertEqual((directory.VirtualAddress, directory.Size),
                         (rsrc.VirtualAddress, rsrc.Misc_VirtualSize))
        # Sections follow each other in memory and in the file, and the
        # file ends with the last one.
        for before, after in zip(sections, sections[1:]):
            self.assertEqual(after.VirtualAddress,
                             align(before.VirtualAddress + before.Misc_VirtualSize,
                                   oh.SectionAlignment))
        stored = [s for s in sections if s.SizeOfRawData]
        for before, after in zip(stored, stored[1:]):
            self.assertEqual(after.PointerToRawData, before.PointerToRawData + before.SizeOfRawData)
        self.assertEqual(len(data), rsrc.PointerToRawData + rsrc.SizeOfRawData)
        self.assertEqual(rsrc.SizeOfRawData, align(rsrc.Misc_VirtualSize, oh.FileAlignment))
        self.assertEqual(oh.SizeOfImage,
                         align(rsrc.VirtualAddress + rsrc.Misc_VirtualSize, oh.SectionAlignment))
        stub_rsrc = [s for s in stub.sections if s.Name.rstrip(b"\0") == b".rsrc"]
        old_raw = stub_rsrc[0].SizeOfRawData if stub_rsrc else 0
        self.assertEqual(oh.SizeOfInitializedData,
                         stub_oh.SizeOfInitializedData - old_raw + rsrc.SizeOfRawData)
        # Every other section: same bytes and header but for its place.
        others = [s for s in stub.sections if s.Name.rstrip(b"\0") != b".rsrc"]
        self.assertEqual([s.Name for s in others], [s.Name for s in sections[:-1]])
        for old, new in zip(others, sections[:-1]):
            with self.subTest(section=new.Name):
                self.assertSameBytes(new.get_data(), old.get_data(), new.Name)
                for field in ("Misc_VirtualSize", "SizeOfRawData", "Characteristics"):
                    self.assertEqual(getattr(new, field), getattr(old, field))
        # The relocations are the same list; their directory found them.
        relocations = [(b.struct.VirtualAddress, [(e.rva, e.type) for e in b.entries])
                       for b in getattr(pe, "DIRECTORY_ENTRY_BASERELOC", [])]
        stub_relocations = [(b.struct.VirtualAddress, [(e.rva, e.type) for e in b.entries])
                            for b in getattr(stub, "DIRECTORY_ENTRY_BASERELOC", [])]
        self.assertEqual(relocations, stub_relocations)
        self.assertEqual(oh.DATA_DIRECTORY[5].Size, stub_oh.DATA_DIRECTORY[5].Size)
        # No other header field changed.
        changed = {"CheckSum", "SizeOfImage", "SizeOfInitializedData"} | set(also_changed)
        old_fields = {k: v for k, v in stub_oh.dump_dict().items() if k not in changed}
        new_fields = {k: v for k, v in oh.dump_dict().items() if k not in changed}
        self.assertEqual(new_fields, old_fields)
        for i, (old, new) in enumerate(zip(stub_oh.DATA_DIRECTORY, oh.DATA_DIRECTORY)):
            if i not in (2, 5):
                self.assertEqual((new.VirtualAddress, new.Size), (old.VirtualAddress, old.Size))
        file_fields = {k: v for k, v in pe.FILE_HEADER.dump_dict().items()
                       if k != "NumberOfSections"}
        stub_file_fields = {k: v for k, v in stub.FILE_HEADER.dump_dict().items()
                            if k != "NumberOfSections"}
        self.assertEqual(file_fields, stub_file_fields)
        # Directory tables in the order Windows searches them.
        for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries:
            self.assertTrue(directory_order_holds(rtype.directory.entries), rtype.id)
        self.assertTrue(directory_order_holds(pe.DIRECTORY_ENTRY_RESOURCE.entries))
        return pe


class PackedImageTest(PackCase):
    """Everything the tool writes, for both built-in launchers."""

    def test_every_option_lands_in_its_resource(self):
        jar = self.path("My App.jar")
        jar_bytes = fixtures.application_jar(jar)
        icon = write(self.path("app.ico"), fixtures.sample_icon())
        images, group = fixtures.icon_images(read(icon))
        description = "Ein Werkzeug für Spielstände \u2013 \u65e5\u672c\u8a9e"
        for arch, stub in (("x86", env("STUB_X86")), ("x64", env("STUB_X64"))):
            with self.subTest(arch=arch):
                out = self.path("Out %s.exe" % arch)
                self.packed("--jar", jar, "--out", out, "--arch", arch,
                            "--vmargs", "-Xmx256m -Dapp.title=Caf\u00e9 \u20ac",
                            "--single", "--forward", "--icon", icon,
                            "--version", "1.2.3.65535", "--product-version", "4.5",
                            "--description", description,
                            "--copyright", "(c) 2026 Somebody", "--product-name", "My App",
                            "--company", "Somebody Ltd",
                            "--java-download-url", "https://example.com/java?os=windows")
                pe = self.assertImageConsistent(out, stub)
                found = resources(pe)
                expected = {
                    (RT_RCDATA, "JAR"): jar_bytes,
                    (RT_RCDATA, "LOADER"): read(env("LOADER_CLASS")),
                    (RT_RCDATA, "TOOLKIT"): read(env("TOOLKIT_CLASS")),
                    (RT_RCDATA, "VMARGS"): "-Xmx256m -Dapp.title=Caf\u00e9 \u20ac\0".encode("cp1252"),
                    (RT_RCDATA, "EXTFLAGS"): b"DDE_CONNECT SINGLE\0",
                    # The product name is the application's name in the
                    # messages of a console executable too.
                    (RT_RCDATA, "LAUNCH"): b"kind=class-path\nmain-class=app.Main\n"
                                           b"product-name=My App\n"
                                           b"java-download-url=https://example.com/java?os=windows\n",
                    (RT_ICON, 1): images[0],
                    (RT_ICON, 2): images[1],
                    (RT_ICON, 3): images[2],
                    (RT_GROUP_ICON, 1): group,
                    (RT_MANIFEST, 1): None,   # checked below
                    (RT_VERSION, 1): expected_version_record((1, 2, 3, 65535), [
                        ("FileVersion", "1.2.3.65535"),
                        ("FileDescription", description),
                        ("LegalCopyright", "(c) 2026 Somebody"),
                        ("InternalName", "My App.jar"),
                        ("ProductName", "My App"),
                        ("ProductVersion", "4.5.0.0"),
                        ("CompanyName", "Somebody Ltd"),
                        ("OriginalFilename", "Out %s.exe" % arch),
                    ], (4, 5, 0, 0)),
                }
                self.assertEqual(sorted(found, key=repr), sorted(expected, key=repr))
                self.assertManifest(found.pop((RT_MANIFEST, 1))[2])
                del expected[(RT_MANIFEST, 1)]
                for key, data in expected.items():
                    with self.subTest(resource=key):
                        if key == (RT_RCDATA, "JAR"):
                            self.assertPackedJar(out, data)
                        else:
                            self.assertResource(found, key, data)
                # pefile finds the strings through the translation.
                tables = {t.LangID: t.entries for info in pe.FileInfo[0]
                          if info.Key == b"StringFileInfo" for t in info.StringTable}
                translations = [v.entry for info in pe.FileInfo[0] if info.Key == b"VarFileInfo"
                                for v in info.Var]
                self.assertEqual(translations, [{b"Translation": "0x0409 0x04e4"}])
                self.assertEqual(tables[b"040904E4"][b"ProductVersion"], b"4.5.0.0")
                self.assertEqual(tables[b"040904E4"][b"FileDescription"].decode("utf-8"),
                                 description)

    def test_defaults_write_the_five_strings_and_no_texts(self):
        jar = fixtures.application_jar(self.path("app.jar"))
        out = self.path("app.exe")
        self.packed("--jar", self.path("app.jar"), "--out", out)
        pe = self.assertImageConsistent(out, env("STUB_X64"))
        self.assertEqual(pe.FILE_HEADER.Machine, 0x8664)
        found = resources(pe)
        self.assertEqual(sorted(found, key=repr), sorted([
            (RT_RCDATA, "JAR"), (RT_RCDATA, "LAUNCH"), (RT_RCDATA, "LOADER"),
            (RT_RCDATA, "TOOLKIT"), (RT_VERSION, 1), (RT_MANIFEST, 1)], key=repr))
        self.assertEqual(pe.OPTIONAL_HEADER.Subsystem, 3)
        self.assertManifest(found[(RT_MANIFEST, 1)][2])
        self.assertPackedJar(out, jar)
        self.assertResource(found, (RT_RCDATA, "LAUNCH"), b"kind=class-path\nmain-class=app.Main\n")
        self.assertEqual(found[(RT_VERSION, 1)][2], expected_version_record((0, 0, 0, 0), [
            ("FileVersion", "0.0.0.0"), ("FileDescription", ""), ("LegalCopyright", ""),
            ("InternalName", "app.jar"), ("ProductVersion", "0.0.0.0"),
            ("OriginalFilename", "app.exe")]))

    def test_long_texts_and_empty_ones(self):
        # Texts as long as the record's 64 KB allow, a copyright line of 67
        # characters among them; an empty VMARGS text stays one NUL.
        fixtures.application_jar(self.path("app.jar"))
        out = self.path("app.exe")
        long_text = "\U0001F600" * 8000 + "a"   # 16001 UTF-16 units
        copyright = "Copyright (c) 2026 Somebody Ltd and all its contributors, reserved."
        self.assertEqual(len(copyright), 67)
        self.packed("--jar", self.path("app.jar"), "--out", out, "--version", "7",
                    "--description", long_text, "--copyright", copyright, "--vmargs", "",
                    "--extflags", "xx single xx")
        found = resources(pefile.PE(out))
        self.assertEqual(found[(RT_RCDATA, "VMARGS")][2], b"\0")
        self.assertEqual(found[(RT_RCDATA, "EXTFLAGS")][2], b"xx single xx\0")
        self.assertEqual(found[(RT_VERSION, 1)][2], expected_version_record((7, 0, 0, 0), [
            ("FileVersion", "7.0.0.0"), ("FileDescription", long_text),
            ("LegalCopyright", copyright), ("InternalName", "app.jar"),
            ("ProductVersion", "7.0.0.0"), ("OriginalFilename", "app.exe")]))


    def test_vm_options_that_may_not_fit_are_packed_with_a_warning(self):
        fixtures.application_jar(self.path("app.jar"))
        for options, count, numbers in (([], 54, "6 to 11"), (["--in-memory"], 57, "4 to 8")):
            with self.subTest(options=options):
                text = "  ".join("-Dk%d=v" % i for i in range(count)) + " "
                out = self.path("app.exe")
                status, stdout, stderr = pack("--jar", self.path("app.jar"), "--out", out,
                                              "--vmargs", text, *options)
                always = 64 - int(numbers.split()[-1])
                self.assertEqual((status, stdout, stderr), (0, "", (
                    "quelvan-pack: warning: --vmargs: %d options may be too many: the launcher "
                    "passes the VM at most 64 options, %s of them its own (as many as the Java "
                    "runtime it finds and a policy file beside the executable ask for); with more "
                    "than %d from --vmargs a start may fail\n" % (count, numbers, always))))
                # Written as the launcher cuts it: one space between options.
                self.assertEqual(resources(pefile.PE(out))[(RT_RCDATA, "VMARGS")][2],
                                 " ".join("-Dk%d=v" % i for i in range(count)).encode() + b"\0")


class WindowedTest(PackCase):
    """--gui, --attach-console, --dpi-aware and --win-manifest."""

    def setUp(self):
        super().setUp()
        self.jar = self.path("app.jar")
        fixtures.application_jar(self.jar)

    def test_gui_makes_a_windowed_executable_of_either_launcher(self):
        for arch, stub in (("x86", env("STUB_X86")), ("x64", env("STUB_X64"))):
            with self.subTest(arch=arch):
                out = self.path("Gui %s.exe" % arch)
                self.packed("--jar", self.jar, "--out", out, "--arch", arch, "--gui",
                            "--attach-console", "--product-name", "Zo\u00eb \u65e5\u672c")
                # The same stub but for its subsystem, 2 instead of 3.
                pe = self.assertImageConsistent(out, stub, also_changed={"Subsystem"})
                self.assertEqual((pefile.PE(stub).OPTIONAL_HEADER.Subsystem,
                                  pe.OPTIONAL_HEADER.Subsystem), (3, 2))
                found = resources(pe)
                self.assertManifest(found[(RT_MANIFEST, 1)][2], windowed=True)
                self.assertResource(found, (RT_RCDATA, "LAUNCH"), (
                    "kind=class-path\nmain-class=app.Main\nproduct-name=Zo\u00eb \u65e5\u672c\n"
                    "attach-console=1\n").encode("utf-8"))

    def test_dpi_awareness_only_when_asked(self):
        for options, windowed in ((["--dpi-aware"], False), (["--dpi-aware", "--gui"], True)):
            with self.subTest(options=options):
                out = self.path("dpi.exe")
                self.packed("--jar", self.jar, "--out", out, *options)
                found = resources(pefile.PE(out))
                self.assertManifest(found[(RT_MANIFEST, 1)][2], windowed=windowed, dpi_aware=True)

    def test_the_utf8_code_page_only_when_asked(self):
        # In the manifest of either kind of executable, never in a classic
        # one, which has no manifest; the packed options stay in 1252.
        for options, windowed in ((["--in-memory"], False), (["--gui"], True)):
            with self.subTest(options=options):
                out = self.path("utf8.exe")
                self.packed("--jar", self.jar, "--out", out, "--utf8-code-page",
                            "--min-java", "18", "--vmargs", "-Dname=Zo\u00eb", *options)
                found = resources(pefile.PE(out))
                self.assertManifest(found[(RT_MANIFEST, 1)][2], windowed=windowed, utf8=True)
                self.assertResource(found, (RT_RCDATA, "VMARGS"), b"-Dname=Zo\xeb\0")
        status, stdout, stderr = pack("--jar", self.jar, "--out", self.path("classic.exe"),
                                      "--classic", "--utf8-code-page")
        self.assertEqual((status, stdout, stderr), (2, "", (
            "quelvan-pack: --classic writes no manifest: it cannot be combined with "
            "--utf8-code-page\n")))
        manifest = write(self.path("bare.manifest"),
                         b'<assembly xmlns="urn:schemas-microsoft-com:asm.v1" '
                         b'manifestVersion="1.0"/>')
        # Runtimes that would read the options in another code page are
        # named, unless the bounds keep them out.
        status, stdout, stderr = pack("--jar", self.jar, "--out", self.path("old.exe"),
                                      "--utf8-code-page")
        self.assertEqual((status, stdout, stderr), (0, "", (
            "quelvan-pack: warning: --utf8-code-page: Java 17 and older read the VM's options "
            "in the system's code page, so a folder named outside ASCII (the executable's, a "
            "runtime's) breaks them there; --min-java 18 keeps such runtimes out\n")))
        # Classes that need Java 21 keep them out too (the minimum is found
        # as the JAR is copied, after the settings are laid out).
        java21 = self.path("java21.jar")
        fixtures.make_jar(java21, [("app/Main.class", fixtures.class_file(65))])
        status, stdout, stderr = pack("--jar", java21, "--out", self.path("new.exe"),
                                      "--utf8-code-page")
        self.assertEqual((status, stdout, stderr), (0, "", (
            "quelvan-pack: note: %s needs Java 21 or later (app/Main.class has class-file "
            "version 65.0): the executable takes no older runtime (--min-java sets another "
            "minimum)\n" % java21)))
        status, stdout, stderr = pack("--jar", self.jar, "--out", self.path("given.exe"),
                                      "--win-manifest", manifest, "--utf8-code-page",
                                      "--min-java", "18")
        self.assertEqual((status, stdout, stderr), (0, "", (
            "quelvan-pack: warning: %s declares no code page (activeCodePage): "
            "--utf8-code-page has no effect\n" % manifest)))

    def test_a_manifest_given_replaces_the_tools_byte_for_byte(self):
        complete = ("\ufeff<?xml version='1.0' encoding='UTF-8'?>\r\n"
                    "<asmv1:assembly xmlns:asmv1='urn:schemas-microsoft-com:asm.v1' "
                    "manifestVersion='1.0'>\r\n"
                    "  <!-- the user's own: <elevated> -->\r\n"
                    "  <trustInfo xmlns='urn:schemas-microsoft-com:asm.v3'><security>"
                    "<requestedPrivileges><requestedExecutionLevel level='requireAdministrator'/>"
                    "</requestedPrivileges></security></trustInfo>\r\n"
                    "  <application xmlns='urn:schemas-microsoft-com:asm.v3'><windowsSettings>"
                    "<dpiAwareness xmlns='http://schemas.microsoft.com/SMI/2016/WindowsSettings'>"
                    "PerMonitorV2</dpiAwareness></windowsSettings></application>\r\n"
                    "  <asmv1:dependency><asmv1:dependentAssembly><asmv1:assemblyIdentity "
                    "type='win32' name='Microsoft.Windows.Common-Controls' version='6.0.0.0' "
                    "publicKeyToken='6595b64144ccf1df' language='*' processorArchitecture='*'/>"
                    "</asmv1:dependentAssembly></asmv1:dependency>\r\n"
                    "</asmv1:assembly>\r\n").encode("utf-8")
        bare = b'<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0"/>'
        cases = [
            ("complete", complete, ["--gui", "--dpi-aware"], []),
            ("bare, console", bare, [], []),
            ("bare, windowed", bare, ["--gui", "--dpi-aware"], [
                "has no dependency on Microsoft.Windows.Common-Controls version 6, which --gui "
                "executables get: the message box and AWT's native controls keep the classic "
                "look without visual styles",
                "declares no DPI awareness (dpiAware or dpiAwareness): --dpi-aware has no effect"]),
        ]
        for name, data, options, lacking in cases:
            with self.subTest(case=name):
                manifest = write(self.path("app.manifest"), data)
                out = self.path("given.exe")
                status, stdout, stderr = pack("--jar", self.jar, "--out", out,
                                              "--win-manifest", manifest, *options)
                self.assertEqual((status, stdout), (0, ""))
                self.assertEqual(stderr, "".join("quelvan-pack: warning: %s %s\n" % (manifest, line)
                                                 for line in lacking))
                self.assertResource(resources(pefile.PE(out)), (RT_MANIFEST, 1), data)


class ServiceTest(PackCase):
    """--service and its options: the launch settings a service executable
    carries, and the stop method found in the JAR's class as javac wrote
    it, or the one line that says why not."""

    SOURCE = (b"package svc;\npublic class Main {\n"
              b"  public static void main(String[] a) {}\n"
              b"  public static void stop() {}\n"
              b"  public static void halt(String[] a) {}\n"
              b"  public static void both() {}\n"
              b"  public static void both(String[] a) {}\n"
              b"  static void hidden() {}\n"
              b"  public void instance() {}\n"
              b"  public static int counted() { return 1; }\n"
              b"  public static class Inner { public static void stop() {} }\n}\n")

    def setUp(self):
        super().setUp()
        javac = os.path.join(os.path.dirname(env("JAVA")), "javac")
        classes = self.path("classes")
        source = write(self.path("Main.java"), self.SOURCE)
        subprocess.run([javac, "--release", "8", "-d", classes, source], check=True,
                       capture_output=True, timeout=120)
        entries = [("svc/Main.class", read(os.path.join(classes, "svc", "Main.class"))),
                   ("svc/Main$Inner.class", read(os.path.join(classes, "svc", "Main$Inner.class")))]
        self.jar = self.path("svc.jar")
        fixtures.make_jar(self.jar, entries, manifest="Main-Class: svc.Main\r\n")

    def launch_text(self, *options):
        out = self.path("Svc.exe")
        self.packed("--jar", self.jar, "--out", out, "--min-java", "8", "--service", "Zo\u00eb Books",
                    *options)
        pe = pefile.PE(out)
        self.assertEqual(pe.OPTIONAL_HEADER.Subsystem, 3)   # a console executable
        return resources(pe)[(RT_RCDATA, "LAUNCH")][2].decode("utf-8")

    def test_the_settings_of_a_service(self):
        head = "kind=class-path\nmain-class=svc.Main\nmin-java=8\nservice-name=Zo\u00eb Books\n"
        cases = [
            ([], ""),
            (["--service-stop", "svc.Main.stop"], "service-stop=svc.Main.stop\n"),
            (["--service-stop", "svc.Main.halt"],
             "service-stop=svc.Main.halt\nservice-stop-arguments=1\n"),
            # With both forms, the String[] one, as for main.
            (["--service-stop", "svc.Main.both"],
             "service-stop=svc.Main.both\nservice-stop-arguments=1\n"),
            (["--service-stop", "svc.Main$Inner.stop"], "service-stop=svc.Main$Inner.stop\n"),
            (["--service-display-name", "Zo\u00eb's books", "--service-description",
              "Keeps the books = all of them.", "--service-stop-timeout", "90",
              "--service-log-folder", "%ProgramData%\\Zoe\\logs"],
             "service-display-name=Zo\u00eb's books\n"
             "service-description=Keeps the books = all of them.\n"
             "service-log-folder=%ProgramData%\\Zoe\\logs\n"
             "service-stop-timeout=90\n"),
        ]
        for options, lines in cases:
            with self.subTest(options=options):
                self.assertEqual(self.launch_text(*options), head + lines)

    def test_a_stop_method_not_in_the_jar_is_refused(self):
        out = self.path("Svc.exe")
        cases = [
            ("svc.Other.stop", "svc.jar has no svc/Other.class"),
            ("Main.stop", "svc.jar has no Main.class"),
            ("svc.Main.hidden", "svc/Main.class has no public static void hidden() or "
                                "hidden(String[])"),
            ("svc.Main.instance", "svc/Main.class has no public static void instance() or "
                                  "instance(String[])"),
            ("svc.Main.counted", "svc/Main.class has no public static void counted() or "
                                 "counted(String[])"),
            ("svc.Main.absent", "svc/Main.class has no public static void absent() or "
                                "absent(String[])"),
        ]
        for stop, reason in cases:
            with self.subTest(stop=stop):
                got = pack("--jar", self.jar, "--out", out, "--service", "S",
                           "--service-stop", stop)
                self.assertEqual(got, (1, "", "quelvan-pack: --service-stop %s: %s\n"
                                       % (stop, reason.replace("svc.jar", self.jar))))
                self.assertFalse(os.path.exists(out))
        # A class file that names another class than its entry does.
        other = self.path("moved.jar")
        fixtures.make_jar(other, [("svc/Main.class", read_entry(self.jar, "svc/Main.class")),
                                  ("svc/Moved.class", read_entry(self.jar, "svc/Main.class"))],
                          manifest="Main-Class: svc.Main\r\n")
        got = pack("--jar", other, "--out", out, "--service", "S", "--service-stop",
                   "svc.Moved.stop")
        self.assertEqual(got, (1, "", "quelvan-pack: --service-stop svc.Moved.stop: %s's "
                               "svc/Moved.class defines the class svc/Main, not svc/Moved\n"
                               % other))


def read_entry(jar, name):
    with zipfile.ZipFile(jar) as archive:
        return archive.read(name)


class ProductTest(PackCase):
    """The project's own executables are the tool's work: packing the same
    inputs again gives the same bytes."""

    def test_products_are_packed_from_the_stubs(self):
        for product, stub in (("WIN32_PRODUCT", "STUB_X86"), ("WIN64_PRODUCT", "STUB_X64")):
            with self.subTest(product=product):
                images, group = fixtures.icon_images(read(env("ICON_FILE")))
                pe = self.assertImageConsistent(env(product), env(stub))
                found = resources(pe)
                expected = {
                    (RT_RCDATA, "JAR"): read(env("APP_JAR")),
                    (RT_RCDATA, "LOADER"): read(env("LOADER_CLASS")),
                    (RT_RCDATA, "TOOLKIT"): read(env("TOOLKIT_CLASS")),
                    (RT_ICON, 1): images[0],
                    (RT_ICON, 2): images[1],
                    (RT_GROUP_ICON, 1): group,
                    (RT_VERSION, 1): read(env("VERSION_FILE")),
                }
                self.assertEqual(sorted(found, key=repr), sorted(expected, key=repr))
                for key, data in expected.items():
                    self.assertResource(found, key, data)
                again = self.path(os.path.basename(env(product)))
                self.packed("--stub", env(stub), "--jar", env("APP_JAR"), "--out", again,
                            "--icon", env("ICON_FILE"), "--version-record", env("VERSION_FILE"),
                            "--classic")
                self.assertSameBytes(read(again), read(env(product)), "repacked product")


class DeterminismTest(PackCase):
    def test_same_inputs_same_bytes(self):
        jar = self.path("app.jar")
        fixtures.application_jar(jar)
        icon = write(self.path("app.ico"), fixtures.sample_icon())
        for arch, stub in (("x86", "STUB_X86"), ("x64", "STUB_X64")):
            with self.subTest(arch=arch):
                outputs = []
                for run, source in enumerate((["--arch", arch], ["--arch", arch],
                                              ["--stub", env(stub)])):
                    folder = self.path("%s-%d" % (arch, run))
                    os.mkdir(folder)
                    out = os.path.join(folder, "App.exe")
                    self.packed("--jar", jar, "--out", out, "--icon", icon, "--forward",
                                "--vmargs", "-Xss1m", "--version", "2.0", *source)
                    outputs.append(read(out))
                # Twice from the built-in stub, once from the built stub.
                self.assertSameBytes(outputs[1], outputs[0], "second run")
                self.assertSameBytes(outputs[2], outputs[0], "from the built stub")


class MessagesTest(PackCase):
    """--messages and --messages-template: the texts the tool writes into
    the MESSAGES resource, and its warning for a set that lacks keys."""

    def setUp(self):
        super().setUp()
        self.jar = self.path("app.jar")
        fixtures.application_jar(self.jar)

    def template(self):
        status, out, err = pack("--messages-template")
        self.assertEqual((status, err), (0, ""))
        return out

    def test_a_translation_of_every_text_of_the_template_is_packed_as_given(self):
        # Every key line of the template, its text changed with the
        # placeholders kept, as a translator would.
        translated = []
        for line in self.template().splitlines():
            if line and not line.startswith("#"):
                key, text = line.split("=", 1)
                translated.append("%s=\u00dcbersetzt \u65e5\u672c: %s" % (key, text))
        self.assertEqual([line.split("=")[0] for line in translated],
                         ["no-runtime", "wrong-bitness", "wrong-version", "unusable-runtime",
                          "vm-failed", "damaged", "options-file", "not-forwarded",
                          "start-failed", "download-question", "java-at-least", "java-at-most",
                          "java-between", "java-exactly"])
        german = write(self.path("de.txt"), "\r\n".join(translated).encode("utf-8"))
        english = write(self.path("en=GB.txt"), b"vm-failed=Oh no: {app}\\n{details}\n")
        out = self.path("App.exe")
        status, stdout, err = pack("--jar", self.jar, "--out", out, "--messages", "de=" + german,
                                   "--messages", "default=" + english)
        self.assertEqual((status, stdout), (0, ""))
        # The default set lacks all keys but one, and says so.
        missing = [line.split("=")[0] for line in translated if not line.startswith("vm-failed")]
        self.assertEqual(err, "quelvan-pack: warning: --messages default=%s has no text for %s: "
                              "the English ones show\n" % (english, ", ".join(missing)))
        expected = ("[de]\n" + "\n".join(translated) + "\n"
                    "[default]\nvm-failed=Oh no: {app}\\n{details}\n")
        self.assertResource(resources(pefile.PE(out)), (RT_RCDATA, "MESSAGES"),
                            expected.encode("utf-8"))

    def test_a_language_set_that_lacks_keys_is_packed_with_a_warning(self):
        part = write(self.path("pt.txt"), b"java-exactly=s\xc3\xb3 {min}\n")
        out = self.path("App.exe")
        status, stdout, err = pack("--jar", self.jar, "--out", out, "--gui",
                                   "--messages", "pt-BR=" + part)
        self.assertEqual((status, stdout), (0, ""))
        self.assertEqual(err, "quelvan-pack: warning: --messages pt-BR=%s has no text for "
                              "no-runtime, wrong-bitness, wrong-version, unusable-runtime, "
                              "vm-failed, damaged, options-file, not-forwarded, start-failed, "
                              "download-question, java-at-least, java-at-most, java-between: "
                              "the default set's show\n" % part)
        self.assertResource(resources(pefile.PE(out)), (RT_RCDATA, "MESSAGES"),
                            b"[pt-BR]\njava-exactly=s\xc3\xb3 {min}\n")

    def test_without_messages_there_is_no_resource(self):
        out = self.path("App.exe")
        self.packed("--jar", self.jar, "--out", out)
        self.assertNotIn((RT_RCDATA, "MESSAGES"), resources(pefile.PE(out)))

    def test_the_docs_list_every_key_with_its_default_text(self):
        template = [tuple(line.split("=", 1)) for line in self.template().splitlines()
                    if line and not line.startswith("#")]
        with open(os.path.join(HERE, "..", "..", "docs", "packing.md"), encoding="utf-8") as f:
            rows = [line.split(" | ") for line in f if line.startswith("| `")]
        self.assertEqual([(row[0][3:-1], row[1][1:-1]) for row in rows], template)

    def test_the_template_comments_each_key(self):
        lines = self.template().splitlines()
        for number, line in enumerate(lines):
            if line and not line.startswith("#"):
                with self.subTest(key=line.split("=")[0]):
                    self.assertTrue(lines[number - 1].startswith("# "))
                    self.assertTrue(line.isascii())


class RefusedInputTest(PackCase):
    """Every refused input: one line on stderr, its status, and nothing left
    in the output's folder, whose earlier file stays as it was."""

    def setUp(self):
        super().setUp()
        self.inputs = self.path("inputs")
        self.outdir = self.path("out")
        os.mkdir(self.inputs)
        os.mkdir(self.outdir)
        self.jar = os.path.join(self.inputs, "app.jar")
        fixtures.application_jar(self.jar)

    def input(self, name, data):
        return write(os.path.join(self.inputs, name), data)

    def jar_with(self, name, entries, **layout):
        path = os.path.join(self.inputs, name)
        fixtures.make_jar(path, entries, **layout)
        return path

    def stub_with(self, name, change):
        data = bytearray(read(env("STUB_X64")))
        change(data)
        return self.input(name, bytes(data))

    def assertRefused(self, args, status, message):
        earlier = write(os.path.join(self.outdir, "App.exe"), b"earlier file")
        got = pack(*args)
        self.assertEqual(got[:2], (status, ""))
        self.assertEqual(got[2], "quelvan-pack: " + message + "\n")
        self.assertEqual(os.listdir(self.outdir), ["App.exe"])
        self.assertEqual(read(earlier), b"earlier file")

    def test_refused_inputs(self):
        out = os.path.join(self.outdir, "App.exe")
        entries = fixtures.application_entries()
        no_main = self.jar_with("nomain.jar", entries, manifest="Manifest-Version: 1.0\r\n")
        plain = self.input("plain.jar", b"PK but not really a ZIP archive\n" * 10)

        def signed(data):
            pe = struct.unpack_from("<I", data, 0x3C)[0]
            struct.pack_into("<II", data, pe + 24 + 112 + 8 * 4, len(data), 16)

        def arm64(data):
            pe = struct.unpack_from("<I", data, 0x3C)[0]
            struct.pack_into("<H", data, pe + 4, 0xAA64)

        def first_section_beyond_the_end(data):
            pe = struct.unpack_from("<I", data, 0x3C)[0]
            table = pe + 24 + struct.unpack_from("<H", data, pe + 20)[0]
            struct.pack_into("<8s", data, table, b".t\x1b[2J\x07")
            struct.pack_into("<I", data, table + 20, len(data))

        # A Main-Class of 2048 bytes, on continuation lines as Java's
        # manifest lines are at most 511 bytes.
        header = "Main-Class: p." + "M" * 2046
        long_main_class = "\r\n ".join(header[i:i + 72] for i in range(0, len(header), 72))
        long_main_class += "\r\n"

        cases = [
            ("JAR that is no ZIP archive", ["--jar", plain], plain,
             ": not a ZIP archive (no end-of-central-directory record)"),
            ("empty JAR", ["--jar", self.input("empty.jar", b"")], "empty.jar",
             ": not a ZIP archive (it is too short to hold one)"),
            ("JAR without a manifest", ["--jar", self.jar_with("bare.jar", entries, manifest=None)],
             "bare.jar", ": has no manifest (META-INF/MANIFEST.MF)"),
            ("manifest after the classes, in memory",
             ["--jar", self.jar_with("late.jar", entries, manifest_first=False), "--in-memory"],
             "late.jar",
             ": does not begin with its manifest (META-INF/MANIFEST.MF), the one place where the "
             "in-memory launcher looks for it; packed without --in-memory or --classic it "
             "runs as java -jar runs it"),
            ("no Main-Class", ["--jar", no_main], no_main,
             ": its manifest has no Main-Class attribute"),
            ("Main-Class on an unterminated last line",
             ["--jar", self.jar_with("unterminated.jar", entries,
                                     manifest="Manifest-Version: 1.0\r\nMain-Class: app.Main")],
             "unterminated.jar", ": its manifest has no Main-Class attribute"),
            ("manifest Java refuses",
             ["--jar", self.jar_with("badline.jar", entries,
                                     manifest="Manifest-Version: 1.0\nMain-Class:app.Main\n")],
             "badline.jar", ": its manifest is not valid: invalid header field (line 2)"),
            ("Main-Class not in the JAR",
             ["--jar", self.jar_with("missing.jar", entries[1:])], "missing.jar",
             ": its Main-Class \"app.Main\" is not in the JAR (no app/Main.class)"),
            ("Main-Class with a trailing space, in memory",
             ["--jar", self.jar_with("space.jar", entries,
                                     manifest="Main-Class: app.Main \r\n"), "--in-memory"],
             "space.jar",
             ": its Main-Class \"app.Main \" is not in the JAR (no app/Main .class); packed "
             "without --in-memory or --classic it runs as java -jar runs it"),
            ("stored entries with data descriptors (a ZIP written to a pipe), in memory",
             ["--jar", self.jar_with("piped.jar", entries, compression=zipfile.ZIP_STORED,
                                     streamed=True), "--in-memory"],
             "piped.jar",
             ": the entry META-INF/MANIFEST.MF is stored with a data descriptor, which only "
             "deflated entries may have (a ZIP written to a pipe); packed without --in-memory "
             "or --classic it runs as java -jar runs it"),
            ("a manifest line longer than 511 bytes",
             ["--jar", self.jar_with("longline.jar", entries,
                                     manifest="Main-Class: app.Main\r\nX-Long: %s\n"
                                     % ("v" * 504))],
             "longline.jar", ": its manifest is not valid: line too long (line 2)"),
            ("an entry name that is not UTF-8, in memory",
             ["--jar", self.jar_with("latin1.jar", entries + [(b"app/caf\xe9.txt", b"x")]),
              "--in-memory"], "latin1.jar",
             ": has an entry name that is not UTF-8: app/caf\\xE9.txt"),
            ("control bytes in the Main-Class are shown escaped",
             ["--jar", self.jar_with("escape.jar", entries,
                                     manifest="Main-Class: app.\x1b[2J\x07Main\r\n")],
             "escape.jar",
             ": its Main-Class \"app.\\x1B[2J\\x07Main\" is not in the JAR (no "
             "app/\\x1B[2J\\x07Main.class)"),
            ("Main-Class longer than the launcher reads",
             ["--jar", self.jar_with("longmain.jar", [("p/%s.class" % ("M" * 2046),
                                                       fixtures.class_file(50))],
                                     manifest=long_main_class)],
             "longmain.jar", ": its Main-Class is longer than the launcher reads (2047 bytes)"),
            ("manifest compressed with bzip2",
             ["--jar", self.jar_with("bzip2.jar", entries, compression=zipfile.ZIP_BZIP2)],
             "bzip2.jar", ": its manifest is compressed with method 12, which Java cannot read"),
            ("data in front of the archive, in memory",
             ["--jar", self.jar_with("prefixed.jar", entries, prefix=b"#!/bin/sh\nexit 1\n"),
              "--in-memory"],
             "prefixed.jar",
             ": does not begin with its manifest (META-INF/MANIFEST.MF), the one place where the "
             "in-memory launcher looks for it; packed without --in-memory or --classic it "
             "runs as java -jar runs it"),
            ("JAR that does not exist", ["--jar", os.path.join(self.inputs, "none.jar")], None,
             "cannot read %s: No such file or directory" % os.path.join(self.inputs, "none.jar")),
            ("icon that is no icon file",
             ["--jar", self.jar, "--icon", self.input("text.ico", b"not an icon\n")], "text.ico",
             ": not an icon file (no icon header)"),
            ("cursor file as icon",
             ["--jar", self.jar, "--icon", self.input("arrow.cur", b"\0\0\2\0\1\0" + bytes(60))],
             "arrow.cur", ": not an icon file (it is a cursor file)"),
            ("icon whose image lies outside the file",
             ["--jar", self.jar, "--icon", self.input("cut.ico", fixtures.sample_icon()[:2000])],
             "cut.ico", ": not an icon file (image 2 lies outside the file)"),
            ("version record that is none",
             ["--jar", self.jar, "--version-record", self.input("v.bin", bytes(200))], "v.bin",
             ": not a version record (its length field says 0 bytes, the file has 200)"),
            ("signed stub", ["--jar", self.jar, "--stub", self.stub_with("signed.exe", signed)],
             "signed.exe",
             ": is signed (it has a security directory); pack an unsigned stub and sign the result"),
            ("stub with data after its last section",
             ["--jar", self.jar,
              "--stub", self.input("overlay.exe", read(env("STUB_X64")) + b"appended")],
             "overlay.exe", ": has 8 bytes after its last section, which packing would lose"),
            ("stub of the other machine",
             ["--jar", self.jar, "--arch", "x86", "--stub", env("STUB_X64")], env("STUB_X64"),
             ": an x64 image, not x86"),
            ("stub for ARM64", ["--jar", self.jar, "--stub", self.stub_with("arm.exe", arm64)],
             "arm.exe", ": a PE image for machine 0xaa64, neither x86 nor x64"),
            ("stub whose section name holds control bytes",
             ["--jar", self.jar,
              "--stub", self.stub_with("beyond.exe", first_section_beyond_the_end)],
             "beyond.exe",
             ": not a PE image (section .t\\x1B[2J\\x07 lies beyond the end of the file)"),
            ("stub that is no PE image", ["--jar", self.jar, "--stub", self.jar], self.jar,
             ": not a PE image (no MZ header)"),
            ("version texts longer than the record holds",
             ["--jar", self.jar, "--description", "d" * 20000, "--copyright", "c" * 20001],
             None, "--copyright: 20001 UTF-16 units are too many: the version record holds 64 "
                   "KB, all its texts together"),
            ("a quote in the VM options",
             ["--jar", self.jar, "--vmargs", "-Dtitle=\"two words\" -Xmx1g"], None,
             "--vmargs: a '\"' cannot be used: the launcher has no quoting, it cuts the text at "
             "every space followed by '-' and hands the quotes to the VM (write -Dkey=two words "
             "without quotes)"),
            ("more VM options than can ever fit",
             ["--jar", self.jar, "--vmargs", " ".join("-Dk%d=v" % i for i in range(59))], None,
             "--vmargs: 59 options are too many: the launcher passes the VM at most 64 options, "
             "6 to 11 of them its own (as many as the Java runtime it finds and a policy file "
             "beside the executable ask for), so 58 from --vmargs at most"),
            ("more VM options than can ever fit, in memory",
             ["--jar", self.jar, "--in-memory",
              "--vmargs", " ".join("-Dk%d=v" % i for i in range(61))], None,
             "--vmargs: 61 options are too many: the launcher passes the VM at most 64 options, "
             "4 to 8 of them its own (as many as the Java runtime it finds and a policy file "
             "beside the executable ask for), so 60 from --vmargs at most"),
            ("a VM option without its '-'",
             ["--jar", self.jar, "--vmargs", "Xmx256m -Xss1m"], None,
             "--vmargs: \"Xmx256m\" is not a VM option: each one begins with '-'"),
            ("manifest that is not well-formed",
             ["--jar", self.jar, "--win-manifest",
              self.input("broken.manifest", b"<assembly>\n  <trustInfo>\n</assembly>\n")],
             "broken.manifest",
             " is not well-formed XML (line 3: <trustInfo> is closed by </assembly>); Windows "
             "would refuse to start the executable"),
            ("manifest in UTF-16",
             ["--jar", self.jar, "--win-manifest",
              self.input("wide.manifest", "<assembly/>".encode("utf-16"))],
             "wide.manifest", " is not UTF-8 text; save it as UTF-8"),
            ("messages file with an unknown key",
             ["--jar", self.jar, "--messages", "de=" + self.input("de.txt", b"# Deutsch\nno-runtim={app}\n")],
             None, "--messages de=%s: line 2: unknown key \"no-runtim\" (quelvan-pack "
             "--messages-template lists the keys)" % os.path.join(self.inputs, "de.txt")),
            ("messages file that is not UTF-8",
             ["--jar", self.jar, "--messages",
              self.input("latin1.txt", "java-exactly=gew\u00e4hlt {min}\n".encode("latin-1"))],
             None, "--messages %s: not UTF-8 text" % os.path.join(self.inputs, "latin1.txt")),
            ("messages file whose text drops a placeholder",
             ["--jar", self.jar, "--messages",
              "pt=" + self.input("pt.txt", b"vm-failed=O Java n\xc3\xa3o iniciou {app}.\n")],
             None, "--messages pt=%s: line 1: the text of vm-failed leaves out the placeholder "
             "{details}" % os.path.join(self.inputs, "pt.txt")),
            ("download URL that is no http or https URL",
             ["--jar", self.jar, "--java-download-url", "javascript:alert(1)"], None,
             "--java-download-url: \"javascript:alert(1)\" is not an absolute https or http URL "
             "(like https://example.com/java)"),
            ("download URL with a space",
             ["--jar", self.jar, "--gui", "--java-download-url", "https://example.com/get java"],
             None, "--java-download-url: \"https://example.com/get java\" holds a space (write it "
             "as %20)"),
            ("download URL too long",
             ["--jar", self.jar, "--java-download-url", "https://example.com/" + "j" * 2029],
             None, "--java-download-url: 2049 bytes are longer than the 2048 a URL may have"),
            ("VM option outside code page 1252",
             ["--jar", self.jar, "--vmargs", "-Dname=\u65e5\u672c"], None,
             "--vmargs: \"\u65e5\" cannot be written in code page 1252, which the launcher reads"),
        ]
        for name, args, subject, message in cases:
            with self.subTest(case=name):
                if subject is not None:
                    subject = subject if os.path.isabs(subject) else os.path.join(self.inputs, subject)
                    message = subject + message
                self.assertRefused(args + ["--out", out], 1, message)

    def test_outputs_that_cannot_be_written(self):
        missing = os.path.join(self.outdir, "no such folder", "App.exe")
        self.assertRefused(["--jar", self.jar, "--out", missing], 1,
                           "cannot write %s: No such file or directory" % missing)
        # An output that is a folder: the temporary file made beside it goes.
        status, out, err = pack("--jar", self.jar, "--out", self.outdir)
        self.assertEqual((status, out, err), (1, "", "quelvan-pack: cannot write %s: Is a directory\n"
                                              % self.outdir))
        self.assertEqual(sorted(os.listdir(self.tmp)), ["inputs", "out"])

    def test_usage_errors_have_status_2(self):
        out = os.path.join(self.outdir, "App.exe")
        for args, message in (
                (["--jar", self.jar], "--out is missing: name the executable to write"),
                (["--jar", self.jar, "--out", out, "--bogus"], "unknown option --bogus (see --help)"),
                (["--jar", self.jar, "--out", out, "--version", "1.x"],
                 "--version: \"1.x\" is not a version number (one to four numbers from 0 to "
                 "65535, like 1.2.3.4)"),
                (["--jar", self.jar, "--out", out, "--attach-console"],
                 "--attach-console needs --gui: a console executable has its console already")):
            with self.subTest(args=args):
                self.assertRefused(args, 2, message)


class OutputTest(PackCase):
    """The output never harms an input or an unrelated file: it is never one
    of the inputs, never anything but a regular file, a symbolic link leads
    to the file written, and an interrupted run leaves nothing behind."""

    def setUp(self):
        super().setUp()
        self.jar = self.path("app.jar")
        self.jar_bytes = fixtures.application_jar(self.jar)

    def run_pack(self, *args):
        run = subprocess.run([env("QUELVAN_PACK")] + list(args), capture_output=True,
                             timeout=120, cwd=self.tmp)
        return run.returncode, run.stdout.decode(), run.stderr.decode()

    def test_an_output_that_is_an_input_is_refused_and_the_input_kept(self):
        write(self.path("app.ico"), fixtures.sample_icon())
        os.symlink("app.jar", self.path("link.exe"))
        os.link(self.jar, self.path("hard.exe"))
        cases = [
            ("the JAR by its name", "app.jar", "--jar", "app.jar"),
            ("the JAR by another name", "./app.jar", "--jar", "app.jar"),
            ("the JAR by its full path", self.jar, "--jar", "app.jar"),
            ("the JAR through a symbolic link", "link.exe", "--jar", "app.jar"),
            ("the JAR through a hard link", "hard.exe", "--jar", "app.jar"),
            ("the icon", "app.ico", "--icon", "app.ico"),
            ("the stub", "stub.exe", "--stub", "stub.exe"),
        ]
        write(self.path("stub.exe"), read(env("STUB_X64")))
        before = sorted(os.listdir(self.tmp))
        for what, out, option, named in cases:
            with self.subTest(case=what):
                status, stdout, stderr = self.run_pack("--jar", "app.jar", "--icon", "app.ico",
                                                       "--stub", "stub.exe", "--out", out)
                self.assertEqual((status, stdout, stderr), (1, "", (
                    "quelvan-pack: cannot write %s: it is the same file as %s %s, which packing "
                    "would replace\n" % (out, option, named))))
                self.assertEqual(read(self.jar), self.jar_bytes)
                self.assertEqual(sorted(os.listdir(self.tmp)), before)
                self.assertTrue(os.path.islink(self.path("link.exe")))

    def test_a_symbolic_link_is_kept_and_its_target_written(self):
        os.mkdir(self.path("real"))
        target = write(self.path("real", "App.exe"), b"earlier")
        os.symlink("real/App.exe", self.path("App.exe"))
        os.symlink("App.exe", self.path("chain.exe"))
        os.symlink("real/New.exe", self.path("dangling.exe"))
        for out, written in (("App.exe", target), ("chain.exe", target),
                             ("dangling.exe", self.path("real", "New.exe"))):
            with self.subTest(out=out):
                self.assertEqual(self.run_pack("--jar", "app.jar", "--out", out), (0, "", ""))
                self.assertTrue(os.path.islink(self.path(out)))
                self.assertEqual(read(written)[:2], b"MZ")
        self.assertEqual(os.readlink(self.path("App.exe")), "real/App.exe")
        self.assertEqual(sorted(os.listdir(self.path("real"))), ["App.exe", "New.exe"])
        self.assertEqual(sorted(os.listdir(self.tmp)),
                         ["App.exe", "app.jar", "chain.exe", "dangling.exe", "real"])

    def test_what_is_not_a_regular_file_is_refused(self):
        os.mkfifo(self.path("fifo"))
        os.symlink("/dev/stdout", self.path("stdout.exe"))
        for out in ("fifo", "stdout.exe"):
            with self.subTest(out=out):
                # The tool's standard output is a pipe here.
                self.assertEqual(self.run_pack("--jar", "app.jar", "--out", out), (
                    1, "", "quelvan-pack: cannot write %s: it is not a regular file, and the tool "
                           "writes only those\n" % out))
        self.assertTrue(os.path.islink(self.path("stdout.exe")))
        self.assertEqual(sorted(os.listdir(self.tmp)), ["app.jar", "fifo", "stdout.exe"])

    def test_an_interrupted_run_leaves_no_temporary_file(self):
        # The JAR comes from a pipe that is written slowly: the temporary
        # output exists while the tool waits for the rest.
        out = write(self.path("App.exe"), b"earlier")
        for signal_number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=signal_number):
                tool = subprocess.Popen([env("QUELVAN_PACK"), "--jar", "/dev/stdin", "--out", out],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
                tool.stdin.write(self.jar_bytes[:1000])
                tool.stdin.flush()
                deadline = time.monotonic() + 30
                while len(os.listdir(self.tmp)) < 3 and time.monotonic() < deadline:
                    time.sleep(0.01)
                temporary = sorted(set(os.listdir(self.tmp)) - {"App.exe", "app.jar"})
                tool.send_signal(signal_number)
                tool.communicate(timeout=30)
                self.assertEqual(len(temporary), 1, "no temporary file appeared")
                self.assertEqual(tool.returncode, -signal_number)
                self.assertEqual(sorted(os.listdir(self.tmp)), ["App.exe", "app.jar"])
                self.assertEqual(read(out), b"earlier")

    def test_a_jar_from_a_pipe_with_empty_entries(self):
        # The tool under AddressSanitizer and UBSan, which end it on the
        # first fault: a JAR from a pipe, whose empty stored entries are read
        # as empty pieces of the copy in memory.
        entries = fixtures.application_entries() + [("app/empty.txt", b""),
                                                    ("app/Empty.class", b"")]
        full = fixtures.make_jar(self.path("empty-entries.jar"), entries,
                                 compression=zipfile.ZIP_STORED)
        bare = fixtures.make_jar(self.path("empty-manifest.jar"), entries, manifest="",
                                 compression=zipfile.ZIP_STORED)
        for options in ([], ["--in-memory"]):
            for data, expected in ((full, (0, "", "")), (bare, (
                    1, "", "quelvan-pack: /dev/stdin: its manifest has no Main-Class attribute\n"))):
                with self.subTest(options=options, refused=expected[0] != 0):
                    run = subprocess.run([env("QUELVAN_PACK_CHECKED"), "--jar", "/dev/stdin",
                                          "--out", self.path("piped.exe")] + options,
                                         input=data, capture_output=True, timeout=120)
                    self.assertEqual((run.returncode, run.stdout.decode(), run.stderr.decode()),
                                     expected)
                    if run.returncode == 0:
                        self.assertPackedJar(self.path("piped.exe"), data)


class MutationTest(PackCase):
    """The in-memory JAR check agrees with JarInputStream, read as Loader
    reads it, on a corpus of damaged JARs made from a fixed seed; the tool
    runs under AddressSanitizer and UBSan, so no input may crash it."""

    COUNT = 1500
    SEED = 17

    def test_the_in_memory_check_agrees_with_jarinputstream(self):
        paths = mutations.corpus(self.tmp, self.COUNT, self.SEED)
        java = JarReadingTest.verdicts_of_java(self, paths)
        self.assertEqual(len(java), len(paths))

        def check(path):
            run = subprocess.run([env("QUELVAN_PACK_CHECKED"), "--jar", path, "--out",
                                  path + ".exe", "--in-memory"], capture_output=True, timeout=120)
            return run.returncode, run.stderr.decode("utf-8")

        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            tool = list(pool.map(check, paths))
        crashed = [(p, status, err) for p, (status, err) in zip(paths, tool) if status not in (0, 1)]
        self.assertEqual(crashed, [])
        disagreements = [(os.path.basename(p), verdict, err.strip())
                         for p, verdict, (status, err) in zip(paths, java, tool)
                         if verdict.startswith("main ") != (status == 0)]
        read_by_java = sum(v.startswith("main ") for v in java)
        print("\nin-memory JAR check: %d of %d JARs agree with JarInputStream (%d of them "
              "readable, %d refused by both)" % (len(paths) - len(disagreements), len(paths),
                                                read_by_java, len(paths) - read_by_java),
              file=sys.stderr)
        self.assertEqual(disagreements, [])
        # Neither verdict may be rare, or the corpus shows little.
        self.assertGreater(read_by_java, self.COUNT // 10)
        self.assertGreater(len(paths) - read_by_java, self.COUNT // 2)


class JarReadingTest(PackCase):
    """JARs the tool accepts or refuses. In memory, as the launcher's Loader
    reads them: each verdict is checked against java.util.jar.JarInputStream
    on JDK 17. On the class path, as java -jar runs them: each verdict is
    checked against java -jar on JDK 17 and on Temurin 25 where present."""

    def verdicts_of_java(self, paths):
        """For each JAR, what Loader gets through JarInputStream: "main
        <class>" when it reads every entry and the manifest's Main-Class
        names a class entry, else "refused"."""
        source = os.path.join(HERE, "JarVerdict.java")
        run = subprocess.run([env("JAVA"), source] + paths, capture_output=True, timeout=300)
        self.assertEqual(run.returncode, 0, run.stderr)
        return run.stdout.decode("utf-8").splitlines()

    def test_in_memory_verdicts_agree_with_java(self):
        entries = fixtures.application_entries()
        big_manifest = "".join("X-Filler-%05d: %s\r\n" % (i, "v" * 40) for i in range(3000))
        empties = entries + [("app/empty.txt", b""), ("app/Empty.class", b"")]
        cases = [
            ("plain.jar", True, {}),
            ("stored.jar", True, {"compression": zipfile.ZIP_STORED}),
            ("folder-first.jar", True, {"folder_entry": True}),
            ("continued.jar", True, {"manifest": "Main-Class: app.\r\n Main\r\n"}),
            ("cr-lines.jar", True, {"manifest": "Manifest-Version: 1.0\rMain-Class: app.Main\r"}),
            ("big-manifest.jar", True,
             {"manifest": "Manifest-Version: 1.0\r\n" + big_manifest + "Main-Class: app.Main\r\n"}),
            ("sections.jar", True,
             {"manifest": "Main-Class: app.Main\r\n\r\nName: app/Main.class\r\nX-A: b\r\n"}),
            ("lowercase-name.jar", True,
             {"manifest_name": "meta-inf/manifest.mf"}),
            # Java's equalsIgnoreCase takes U+0131 for an "I".
            ("dotless-i-name.jar", True,
             {"manifest_name": "META-\u0131NF/MANIFEST.MF"}),
            ("streamed-deflated.jar", True, {"streamed": True}),
            ("empty-entries.jar", True, {"entries": empties}),
            ("line-of-511.jar", True,
             {"manifest": "Main-Class: app.Main\r\nX-Long: %s\n" % ("v" * 503)}),
            ("late.jar", False, {"manifest_first": False}),
            ("no-newline.jar", False, {"manifest": "Main-Class: app.Main"}),
            ("blank-first.jar", False, {"manifest": "\r\nMain-Class: app.Main\r\n"}),
            ("section-without-name.jar", False,
             {"manifest": "Main-Class: app.Main\r\n\r\nX-A: b\r\n"}),
            ("wrong-case-class.jar", False, {"manifest": "Main-Class: app.main\r\n"}),
            ("trailing-space.jar", False, {"manifest": "Main-Class: app.Main \r\n"}),
            ("slashes.jar", False, {"manifest": "Main-Class: app/Main\r\n"}),
            ("streamed-stored.jar", False, {"streamed": True, "compression": zipfile.ZIP_STORED}),
            ("line-of-512.jar", False,
             {"manifest": "Main-Class: app.Main\r\nX-Long: %s\n" % ("v" * 504)}),
            ("cr-lf-cut-at-512.jar", False,
             {"manifest": "X-Long: %s\r\nMain-Class: app.Main\r\n" % ("v" * 503)}),
            ("latin1-name.jar", False, {"entries": entries + [(b"app/caf\xe9.txt", b"x")]}),
            ("prefixed.jar", False, {"prefix": b"#!/bin/sh\nexit 1\n"}),
            ("empty-manifest.jar", False, {"manifest": ""}),
        ]
        paths = []
        for name, _, layout in cases:
            paths.append(self.path(name))
            layout = dict(layout)
            fixtures.make_jar(paths[-1], layout.pop("entries", entries), **layout)
        java = self.verdicts_of_java(paths)
        for (name, accepted, _), path, verdict in zip(cases, paths, java):
            with self.subTest(jar=name):
                self.assertEqual(verdict == "main app.Main", accepted, verdict)
                status, _, err = pack("--jar", path, "--out", self.path(name + ".exe"),
                                      "--in-memory")
                self.assertEqual(status == 0, accepted, err)

    def java_jar_runs(self, java, jar):
        """Whether java -jar runs the JAR's main class (which prints "ran")."""
        run = subprocess.run([java, "-jar", jar], capture_output=True, timeout=120,
                             cwd=os.path.dirname(jar))
        return run.returncode == 0 and run.stdout == b"ran\n", run

    def test_class_path_verdicts_agree_with_java_jar(self):
        javac = os.path.join(os.path.dirname(env("JAVA")), "javac")
        classes = self.path("classes")
        source = write(self.path("Main.java"),
                       b"package app;\npublic class Main {\n  public static void main(String[] a) "
                       b"{ System.out.println(\"ran\"); }\n}\n")
        for release in ("8", "11"):
            subprocess.run([javac, "--release", release, "-d", os.path.join(classes, release),
                            source], check=True, capture_output=True, timeout=120)
        main = read(os.path.join(classes, "8", "app", "Main.class"))
        main11 = read(os.path.join(classes, "11", "app", "Main.class"))
        base = [("app/Main.class", main), ("app/res.txt", b"resource\n")]
        folder = self.path("jars")
        os.mkdir(folder)
        fixtures.make_jar(os.path.join(folder, "dep.jar"), base, manifest=None)
        many = base + [("res/%05d.txt" % i, b"") for i in range(65600)]
        cases = [
            ("plain.jar", True, {}),
            ("late.jar", True, {"manifest_first": False}),
            ("slashes.jar", True, {"manifest": "Main-Class: app/Main\r\n"}),
            ("spaces.jar", True, {"manifest": "Main-Class:  app.Main \t\r\n"}),
            ("prefixed.jar", True, {"prefix": b"#!/bin/sh\nexit 1\n"}),
            ("streamed-stored.jar", True, {"streamed": True, "compression": zipfile.ZIP_STORED}),
            ("zip64.jar", True, {"entries": many, "compression": zipfile.ZIP_STORED}),
            ("versioned.jar", True,
             {"entries": [("META-INF/versions/11/app/Main.class", main11)],
              "manifest": "Main-Class: app.Main\r\nMulti-Release: true\r\n"}),
            ("class-path.jar", True,
             {"entries": [("app/other.txt", b"")],
              "manifest": "Main-Class: app.Main\r\nClass-Path: dep.jar\r\n"}),
            ("no-manifest.jar", False, {"manifest": None}),
            ("no-main-class.jar", False, {"manifest": "Manifest-Version: 1.0\r\n"}),
            ("empty-main-class.jar", False, {"manifest": "Main-Class: \r\n"}),
            ("missing-class.jar", False, {"manifest": "Main-Class: app.Other\r\n"}),
            ("versions-not-multi-release.jar", False,
             {"entries": [("META-INF/versions/11/app/Main.class", main11)]}),
            ("line-of-512.jar", False,
             {"manifest": "Main-Class: app.Main\r\nX-Long: %s\n" % ("v" * 504)}),
            ("latin1-name.jar", False, {"entries": base + [(b"app/caf\xe9.txt", b"x")]}),
        ]
        javas = [env("JAVA")]
        temurin = "/usr/lib/jvm/temurin-25-jdk-amd64/bin/java"
        if os.path.exists(temurin):
            javas.append(temurin)
        for name, accepted, layout in cases:
            with self.subTest(jar=name):
                jar = os.path.join(folder, name)
                layout = dict(layout)
                fixtures.make_jar(jar, layout.pop("entries", base), **layout)
                for java in javas:
                    ran, run = self.java_jar_runs(java, jar)
                    self.assertEqual(ran, accepted, (java, run))
                status, _, err = pack("--jar", jar, "--out", self.path(name + ".exe"))
                self.assertEqual(status == 0, accepted, err)

    def test_warnings_name_what_may_not_run(self):
        entries = fixtures.application_entries()
        versioned = [("META-INF/versions/11/app/Main.class", fixtures.class_file(55))]
        cases = [
            ("multi-release.jar", ["--in-memory"], entries + versioned,
             "Main-Class: app.Main\r\nMulti-Release: true\r\n",
             "is a multi-release JAR: the in-memory launcher runs its base classes and reports "
             "those under META-INF/versions/ at every start; packed without --in-memory or "
             "--classic it runs as java -jar runs it"),
            ("modular.jar", ["--in-memory"], entries + [("module-info.class", fixtures.class_file(53))],
             fixtures.MANIFEST,
             "is a modular JAR: the in-memory launcher cannot define its module-info.class and "
             "reports it at every start; packed without --in-memory or --classic it runs as "
             "java -jar runs it"),
            ("versions-only.jar", [], entries[1:] + versioned,
             "Main-Class: app.Main\r\nMulti-Release: true\r\n",
             "has its Main-Class app.Main only in META-INF/versions/11/: it runs on Java 11 and "
             "later alone"),
            ("class-path.jar", [], entries[1:], "Main-Class: app.Main\r\nClass-Path: lib/a.jar "
             "lib/b.jar\r\n",
             "has no app/Main.class: its Main-Class must come from the JARs its Class-Path names "
             "(lib/a.jar lib/b.jar), beside the executable"),
        ]
        for name, options, jar_entries, manifest, warning in cases:
            with self.subTest(jar=name):
                jar = self.path(name)
                fixtures.make_jar(jar, jar_entries, manifest=manifest)
                status, out, err = pack("--jar", jar, "--out", self.path(name + ".exe"), *options)
                self.assertEqual((status, out, err),
                                 (0, "", "quelvan-pack: warning: %s %s\n" % (jar, warning)))

    def test_zip64_directory(self):
        # More entries than the classic end record counts (65535).
        entries = fixtures.application_entries() + [
            ("res/%05d.txt" % i, b"") for i in range(65600)]
        jar = self.path("many.jar")
        fixtures.make_jar(jar, entries, compression=zipfile.ZIP_STORED)
        self.assertEqual(self.verdicts_of_java([jar]), ["main app.Main"])
        self.packed("--jar", jar, "--out", self.path("many.exe"))
        self.assertPackedJar(self.path("many.exe"), read(jar))

    def test_newer_classes_set_the_minimum_or_warn(self):
        # (JAR, entries, the Java they need and the class that says so, or
        # None). With launch settings the tool sets the minimum and says so
        # in a note; the classic layout has no bounds and keeps its warning.
        cases = [
            ("java6.jar", [("app/Main.class", fixtures.class_file(50))], None),
            ("java5.jar", [("app/Main.class", fixtures.class_file(49))], None),
            ("java8.jar", [("app/Main.class", fixtures.class_file(49)),
                           ("app/a/New.class", fixtures.class_file(52)),
                           ("app/b/Newer.class", fixtures.class_file(52))],
             (8, "app/a/New.class", 52)),
            ("java17-main.jar", [("app/Main.class", fixtures.class_file(61))],
             (17, "app/Main.class", 61)),
            # Multi-release variants and the module descriptor never run on an
            # older runtime. (The classic layout reads the JAR in memory, where
            # the module descriptor gets a warning of its own.)
            ("multi-release.jar", [("app/Main.class", fixtures.class_file(50)),
                                   ("META-INF/versions/11/app/Main.class", fixtures.class_file(55)),
                                   ("module-info.class", fixtures.class_file(53))], None),
        ]
        for name, entries, needs in cases:
            jar = self.path(name)
            fixtures.make_jar(jar, entries)
            for classic in (True, False):
                with self.subTest(jar=name, classic=classic):
                    out = self.path(name + ".exe")
                    status, stdout, stderr = pack("--jar", jar, "--out", out,
                                                  *(["--classic"] if classic else []))
                    self.assertEqual((status, stdout), (0, ""))
                    found = resources(pefile.PE(out))
                    if classic:
                        self.assertResource(found, (RT_RCDATA, "JAR"), read(jar))
                    else:
                        self.assertPackedJar(out, read(jar))
                    expected = ""
                    if needs and classic:
                        expected = ("quelvan-pack: warning: %s needs Java %d or later: %s has "
                                    "class-file version %d.0 (the launcher also starts Java 6 to "
                                    "%d, which refuse it)\n" % (jar, needs[0], needs[1], needs[2],
                                                                needs[0] - 1))
                    elif needs:
                        expected = ("quelvan-pack: note: %s needs Java %d or later (%s has "
                                    "class-file version %d.0): the executable takes no older "
                                    "runtime (--min-java sets another minimum)\n"
                                    % (jar, needs[0], needs[1], needs[2]))
                    if classic and name == "multi-release.jar":
                        expected = ("quelvan-pack: warning: %s is a modular JAR: the in-memory "
                                    "launcher cannot define its module-info.class and reports it "
                                    "at every start; packed without --in-memory or --classic it "
                                    "runs as java -jar runs it\n" % jar)
                    self.assertEqual(stderr, expected)
                    if classic:
                        self.assertNotIn((RT_RCDATA, "LAUNCH"), found)
                    else:
                        self.assertResource(found, (RT_RCDATA, "LAUNCH"),
                                            b"kind=class-path\nmain-class=app.Main\n" +
                                            (b"min-java=%d\n" % needs[0] if needs else b""))

    def test_the_bounds_given_and_the_classes(self):
        # A JAR whose classes need Java 11: (options, LAUNCH lines after the
        # main class, status, stderr).
        jar = self.path("java11.jar")
        fixtures.make_jar(jar, [("app/Main.class", fixtures.class_file(55))])
        needs = "%s needs Java 11 or later" % jar
        cases = [
            ([], b"min-java=11\n", 0,
             "quelvan-pack: note: %s (app/Main.class has class-file version 55.0): the "
             "executable takes no older runtime (--min-java sets another minimum)\n" % needs),
            (["--max-java", "21"], b"min-java=11\nmax-java=21\n", 0,
             "quelvan-pack: note: %s (app/Main.class has class-file version 55.0): the "
             "executable takes no older runtime (--min-java sets another minimum)\n" % needs),
            # A minimum given is the packager's: kept as given, silently when
            # the classes need no newer Java, with a warning when they do.
            (["--min-java", "17", "--max-java", "17"], b"min-java=17\nmax-java=17\n", 0, ""),
            (["--min-java", "11"], b"min-java=11\n", 0, ""),
            (["--min-java", "8"], b"min-java=8\n", 0,
             "quelvan-pack: warning: --min-java 8 is kept, but %s: app/Main.class has "
             "class-file version 55.0, which Java 8 to 10 refuse\n" % needs),
            (["--min-java", "8", "--max-java", "8"], b"min-java=8\nmax-java=8\n", 0,
             "quelvan-pack: warning: --min-java 8 is kept, but %s: app/Main.class has "
             "class-file version 55.0, which Java 8 to 10 refuse\n" % needs),
            (["--max-heap-percent", "75", "--initial-heap-percent", "25", "--min-java", "11"],
             b"min-java=11\nmax-heap-percent=75\ninitial-heap-percent=25\n", 0, ""),
            # A maximum below what the classes need, with no minimum given:
            # no runtime could ever start it.
            (["--max-java", "10"], None, 1,
             "quelvan-pack: --max-java 10 is older than the Java 11 that %s needs "
             "(app/Main.class has class-file version 55.0): no runtime would do (--min-java "
             "packs it all the same)\n" % jar),
        ]
        for options, lines, status, stderr in cases:
            with self.subTest(options=options):
                out = self.path("bounded.exe")
                if os.path.exists(out):
                    os.remove(out)
                self.assertEqual(pack("--jar", jar, "--out", out, *options),
                                 (status, "", stderr))
                if lines is None:
                    self.assertFalse(os.path.exists(out))
                    continue
                # The settings are written again once the JAR has gone by,
                # the checksum counting them as they end up.
                pe = pefile.PE(out)
                self.assertTrue(pe.verify_checksum())
                self.assertResource(resources(pe), (RT_RCDATA, "LAUNCH"),
                                    b"kind=class-path\nmain-class=app.Main\n" + lines)

    def test_unchecked_jar_gets_only_the_bounds_given(self):
        jar = self.path("java17.jar")
        fixtures.make_jar(jar, [("app/Main.class", fixtures.class_file(61))])
        out = self.path("unchecked.exe")
        self.packed("--jar", jar, "--out", out, "--no-check", "--max-java", "21")
        self.assertResource(resources(pefile.PE(out)), (RT_RCDATA, "LAUNCH"),
                            b"kind=class-path\nmax-java=21\n")

    def test_with_cds_the_settings_name_the_class_path_jars(self):
        # The VM checks an archive against the JARs the manifest's Class-Path
        # names; the launcher counts them from the settings, which carry the
        # value as the VM reads it (continuation lines joined, up to a NUL).
        # (Class-Path value, options, LAUNCH lines after the kind.)
        main = [("app/Main.class", fixtures.class_file(50))]
        cases = [
            ("lib/a.jar  b%20c.jar", ["--cds"],
             b"main-class=app.Main\ncds=1\nclass-path-jars=lib/a.jar  b%20c.jar\n"),
            ("a.jar\r\n b.jar", ["--cds"],
             b"main-class=app.Main\ncds=1\nclass-path-jars=a.jarb.jar\n"),
            ("a.jar\0b.jar", ["--cds"], b"main-class=app.Main\ncds=1\nclass-path-jars=a.jar\n"),
            # Unchecked, the manifest is read for the Class-Path alone.
            ("a.jar", ["--cds", "--no-check"], b"cds=1\nclass-path-jars=a.jar\n"),
            # Without --cds, or with none named, the settings are as before.
            ("a.jar", [], b"main-class=app.Main\n"),
            (None, ["--cds"], b"main-class=app.Main\ncds=1\n"),
            ("", ["--cds"], b"main-class=app.Main\ncds=1\n"),
        ]
        for value, options, lines in cases:
            with self.subTest(value=value, options=options):
                jar = self.path("class-path.jar")
                manifest = "Manifest-Version: 1.0\r\nMain-Class: app.Main\r\n"
                if value is not None:
                    manifest += "Class-Path: %s\r\n" % value
                fixtures.make_jar(jar, main, manifest=manifest + "\r\n")
                out = self.path("class-path.exe")
                self.packed("--jar", jar, "--out", out, *options)
                pe = pefile.PE(out)
                self.assertTrue(pe.verify_checksum())
                self.assertResource(resources(pe), (RT_RCDATA, "LAUNCH"),
                                    b"kind=class-path\n" + lines)

    def test_a_class_path_longer_than_the_launcher_reads_is_refused_with_cds(self):
        jar = self.path("long-class-path.jar")
        out = self.path("long.exe")
        for length, status in ((2047, 0), (2048, 1)):
            with self.subTest(length=length):
                # In lines of 70 bytes, as a manifest must hold it.
                value = "j" * length
                fixtures.make_jar(jar, [("app/Main.class", fixtures.class_file(50))], manifest=(
                    "Manifest-Version: 1.0\r\nMain-Class: app.Main\r\nClass-Path: %s\r\n\r\n"
                    % "\r\n ".join(value[i:i + 70] for i in range(0, length, 70))))
                if os.path.exists(out):
                    os.remove(out)
                expected = "" if status == 0 else (
                    "quelvan-pack: %s: its Class-Path is longer than the launcher reads with "
                    "--cds (2047 bytes)\n" % jar)
                self.assertEqual(pack("--jar", jar, "--out", out, "--cds"), (status, "", expected))
                self.assertEqual(os.path.exists(out), status == 0)
        # Without --cds the settings do not carry it.
        self.packed("--jar", jar, "--out", out)
        self.assertResource(resources(pefile.PE(out)), (RT_RCDATA, "LAUNCH"),
                            b"kind=class-path\nmain-class=app.Main\n")

    def test_the_newest_class_is_found_among_many(self):
        # Classes that deflate into dynamic blocks, as real ones do, in a JAR
        # several times larger than the buffer the tool reads it through.
        count = 4000
        names = ["app/Main.class"] + ["app/p%d/C%d.class" % (i % 7, i) for i in range(1, count)]
        sample = zlib.compressobj(6, zlib.DEFLATED, -15)
        stream = sample.compress(fixtures.text_class_file(50, 3)) + sample.flush()
        self.assertEqual(stream[0] >> 1 & 3, 2, "the fixture deflates into a dynamic block")
        cases = [
            ("first", [0], 0),
            ("last", [count - 1], count - 1),
            ("in the middle", [count // 2 + 1], count // 2 + 1),
            # The first in the directory's order is named.
            ("two of them", [1777, 3001], 1777),
            ("every seventh", list(range(5, count, 7)), 5),
        ]
        classes = [fixtures.text_class_file(50, i) for i in range(count)]
        for name, newest, named in cases:
            jar = self.path("many-%s.jar" % name.replace(" ", "-"))
            fixtures.make_jar(jar, [(n, fixtures.text_class_file(61, i) if i in newest
                                     else classes[i]) for i, n in enumerate(names)])
            self.assertGreater(os.path.getsize(jar), 1 << 20)
            # The classic layout reads the classes on the pass that copies
            # the JAR; with launch settings they are read before it.
            with self.subTest(case=name, classic=True):
                status, stdout, stderr = pack("--jar", jar, "--out", self.path("many.exe"),
                                              "--classic")
                self.assertEqual((status, stdout), (0, ""))
                self.assertEqual(stderr, "quelvan-pack: warning: %s needs Java 17 or later: %s has "
                                 "class-file version 61.0 (the launcher also starts Java 6 to 16, "
                                 "which refuse it)\n" % (jar, names[named]))
            with self.subTest(case=name, classic=False):
                status, stdout, stderr = pack("--jar", jar, "--out", self.path("many.exe"))
                self.assertEqual((status, stdout), (0, ""))
                self.assertEqual(stderr, "quelvan-pack: note: %s needs Java 17 or later (%s has "
                                 "class-file version 61.0): the executable takes no older runtime "
                                 "(--min-java sets another minimum)\n" % (jar, names[named]))
                self.assertPackedJar(self.path("many.exe"), read(jar))


class StubTest(PackCase):
    """Other stubs: a packed executable packed again, and a stub without any
    resources, which gets a new section."""

    def test_packing_a_packed_executable_replaces_what_the_tool_writes(self):
        jar_a, jar_b = self.path("a.jar"), self.path("b.jar")
        fixtures.make_jar(jar_a, fixtures.application_entries())
        fixtures.make_jar(jar_b, fixtures.application_entries(49))
        first = self.path("first.exe")
        self.packed("--jar", jar_a, "--out", first, "--vmargs", "-Xmx1g", "--single",
                    "--icon", env("ICON_FILE"), "--version", "1.0")
        second = self.path("second.exe")
        self.packed("--stub", first, "--jar", jar_b, "--out", second, "--version", "2.0")
        self.assertImageConsistent(second, first)
        found = resources(pefile.PE(second))
        images, group = fixtures.icon_images(read(env("ICON_FILE")))
        self.assertPackedJar(second, read(jar_b))
        self.assertNotIn((RT_RCDATA, "VMARGS"), found)
        self.assertNotIn((RT_RCDATA, "EXTFLAGS"), found)
        self.assertResource(found, (RT_GROUP_ICON, 1), group)   # kept without --icon
        self.assertEqual(found[(RT_VERSION, 1)][2], expected_version_record((2, 0, 0, 0), [
            ("FileVersion", "2.0.0.0"), ("FileDescription", ""), ("LegalCopyright", ""),
            ("InternalName", "b.jar"), ("ProductVersion", "2.0.0.0"),
            ("OriginalFilename", "second.exe")]))

    def test_a_stub_without_resources_gets_a_resource_section(self):
        jar = self.path("app.jar")
        fixtures.application_jar(jar)
        out = self.path("bare.exe")
        status, stdout, stderr = pack("--stub", env("STUB_BARE"), "--jar", jar, "--out", out)
        self.assertEqual((status, stdout), (0, ""))
        self.assertEqual(stderr, "quelvan-pack: warning: %s has no LOADER and TOOLKIT resources; "
                         "the executable will not start an application\n" % env("STUB_BARE"))
        stub = pefile.PE(env("STUB_BARE"))
        self.assertFalse(hasattr(stub, "DIRECTORY_ENTRY_RESOURCE"))
        pe = self.assertImageConsistent(out, env("STUB_BARE"))
        self.assertEqual(pe.FILE_HEADER.NumberOfSections, stub.FILE_HEADER.NumberOfSections + 1)
        self.assertEqual(sorted(resources(pe), key=repr),
                         sorted([(RT_RCDATA, "JAR"), (RT_RCDATA, "LAUNCH"), (RT_VERSION, 1),
                                 (RT_MANIFEST, 1)], key=repr))


class SplashTest(PackCase):
    """The SPLASH resource: the image the JAR's SplashScreen-Image names,
    with its scaled variants, or a --splash image instead; a name the
    launcher cannot show gets a warning and no resource."""

    MAGENTA = fixtures.png_image(4, 3, (255, 0, 255))
    LARGE = fixtures.png_image(8, 6, (255, 0, 255))
    GREEN = fixtures.png_image(5, 5, (0, 200, 0))
    GIF = b"GIF89a\x01\x00\x01\x00\x00\x00\x00;"

    def splash_jar(self, name, value, entries=(), manifest_last=False):
        jar = self.path(name)
        manifest = fixtures.MANIFEST.replace("\r\n\r\n", "\r\n")
        if value is not None:
            manifest += "SplashScreen-Image: %s\r\n" % value
        fixtures.make_jar(jar, fixtures.application_entries() + list(entries),
                          manifest=manifest + "\r\n", manifest_first=not manifest_last)
        return jar

    def splash_of(self, exe):
        found = resources(pefile.PE(exe))
        if (RT_RCDATA, "SPLASH") not in found:
            return None
        language, codepage, data = found[(RT_RCDATA, "SPLASH")]
        self.assertEqual((language, codepage), (0, 1252))
        return fixtures.splash_records(data)

    def test_the_manifests_image_and_its_variants(self):
        entries = [("img/splash.png", self.MAGENTA), ("img/splash@2x.png", self.LARGE),
                   ("img/splash@150pct.png", self.LARGE), ("img/splash@3x.png", b"not an image"),
                   ("splash@2x.png", self.LARGE), ("img/other.png", self.GREEN)]
        cases = [
            # (layout, options, manifest value)
            ("class path", [], " img/splash.png "),
            ("in memory", ["--in-memory"], "img/splash.png"),
            ("gui", ["--gui"], "img/splash.png"),
        ]
        for layout, options, value in cases:
            with self.subTest(layout=layout):
                jar = self.splash_jar("app.jar", value, entries)
                exe = self.path("app.exe")
                self.packed("--jar", jar, "--out", exe, *options)
                self.assertEqual(self.splash_of(exe), [
                    ("img/splash.png", self.MAGENTA), ("img/splash@2x.png", self.LARGE),
                    ("img/splash@150pct.png", self.LARGE)])
                self.assertPackedJar(exe, read(jar))

    def test_each_image_format(self):
        images = [("s.png", self.MAGENTA), ("s.gif", self.GIF),
                  ("s.jpg", b"\xff\xd8\xff\xe0\x00\x10JFIF\x00"),
                  ("s.bmp", b"BM" + struct.pack("<IHHI", 58, 0, 0, 54) + struct.pack("<I", 40)
                   + bytes(36))]
        for name, data in images:
            with self.subTest(image=name):
                jar = self.splash_jar("app.jar", name, [(name, data)])
                self.packed("--jar", jar, "--out", self.path("app.exe"))
                self.assertEqual(self.splash_of(self.path("app.exe")), [(name, data)])
                self.packed("--jar", self.splash_jar("plain.jar", None), "--out",
                            self.path("given.exe"), "--splash", write(self.path(name), data))
                self.assertEqual(self.splash_of(self.path("given.exe")), [(name, data)])

    def test_an_image_that_cannot_be_shown_gets_a_warning(self):
        cases = [
            ("missing", "img/gone.png", [("img/splash.png", self.MAGENTA)],
             "names the SplashScreen-Image img/gone.png, which it lacks: the executable shows "
             "no splash"),
            ("not an image", "img/splash.png", [("img/splash.png", b"<svg/>" * 10)],
             "names the SplashScreen-Image img/splash.png, which is no PNG, GIF, JPEG or BMP "
             "image: the executable shows no splash"),
            ("only a variant", "img/splash.png", [("img/splash@2x.png", self.LARGE)],
             "names the SplashScreen-Image img/splash.png, which it lacks: the executable shows "
             "no splash"),
            ("another case", "IMG/splash.png", [("img/splash.png", self.MAGENTA)],
             "names the SplashScreen-Image IMG/splash.png, which it lacks: the executable shows "
             "no splash"),
        ]
        for what, value, entries, warning in cases:
            for options in ([], ["--in-memory"]):
                with self.subTest(case=what, options=options):
                    jar = self.splash_jar("app.jar", value, entries)
                    exe = self.path("app.exe")
                    status, out, err = pack("--jar", jar, "--out", exe, *options)
                    self.assertEqual((status, out, err),
                                     (0, "", "quelvan-pack: warning: %s %s\n" % (jar, warning)))
                    self.assertIsNone(self.splash_of(exe))

    def test_no_splash_without_the_header_or_in_the_classic_layout(self):
        jar = self.splash_jar("app.jar", None, [("splash.png", self.MAGENTA)])
        self.packed("--jar", jar, "--out", self.path("plain.exe"))
        self.assertIsNone(self.splash_of(self.path("plain.exe")))
        jar = self.splash_jar("app.jar", "splash.png", [("splash.png", self.MAGENTA)])
        self.packed("--jar", jar, "--out", self.path("classic.exe"), "--classic")
        self.assertIsNone(self.splash_of(self.path("classic.exe")))
        status, out, err = pack("--jar", jar, "--out", self.path("x.exe"), "--classic",
                                "--splash", self.path("x.png"))
        self.assertEqual((status, out, err), (2, "", "quelvan-pack: --classic shows no splash: "
                                              "it cannot be combined with --splash\n"))

    def test_splash_wins_over_the_manifest(self):
        jar = self.splash_jar("app.jar", "img/splash.png",
                              [("img/splash.png", self.MAGENTA), ("img/splash@2x.png", self.LARGE)])
        given = self.path("green.png")
        write(given, self.GREEN)
        for options in ([], ["--in-memory"]):
            with self.subTest(options=options):
                exe = self.path("app.exe")
                self.packed("--jar", jar, "--out", exe, "--splash", given, *options)
                self.assertEqual(self.splash_of(exe), [("green.png", self.GREEN)])

    def test_a_splash_file_that_is_no_image_is_refused(self):
        jar = self.splash_jar("app.jar", None)
        for name, data in [("empty.png", b""), ("text.png", b"PNG, honestly"),
                           ("short.png", self.MAGENTA[:7])]:
            with self.subTest(file=name):
                write(self.path(name), data)
                exe = self.path("app.exe")
                status, out, err = pack("--jar", jar, "--out", exe, "--splash", self.path(name))
                self.assertEqual((status, out, err), (1, "", "quelvan-pack: --splash: %s is no "
                                 "PNG, GIF, JPEG or BMP image\n" % self.path(name)))
                self.assertFalse(os.path.exists(exe))
        status, out, err = pack("--jar", jar, "--out", self.path("app.exe"), "--splash",
                                self.path("none.png"))
        self.assertEqual(status, 1)
        self.assertTrue(err.startswith("quelvan-pack: cannot read %s: " % self.path("none.png")),
                        err)

    def test_packing_again_replaces_the_splash(self):
        first = self.path("first.exe")
        self.packed("--jar", self.splash_jar("a.jar", "s.png", [("s.png", self.MAGENTA)]),
                    "--out", first)
        second = self.path("second.exe")
        self.packed("--stub", first, "--jar", self.splash_jar("b.jar", None), "--out", second)
        self.assertIsNone(self.splash_of(second))
        third = self.path("third.exe")
        self.packed("--stub", first, "--jar", self.splash_jar("c.jar", "t.png",
                                                              [("t.png", self.GREEN)]),
                    "--out", third)
        self.assertEqual(self.splash_of(third), [("t.png", self.GREEN)])


if __name__ == "__main__":
    unittest.main()

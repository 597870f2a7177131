#!/usr/bin/env python3
"""Checks the built executables as files, and the script of their version record.

Run: test_product.py [unittest arguments, e.g. Win32ProductTest]
Environment: WIN32_PRODUCT, WIN64_PRODUCT (the built Vardemoor.exe and Vardemoor64.exe),
APP_JAR, LOADER_CLASS, TOOLKIT_CLASS (the files they embed), OBJDUMP (a
mingw-w64 objdump, for an independent look at the imports).
"""
import collections
import contextlib
import io
import os
import struct
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.join(HERE, "..", "..", "resources")
sys.path.insert(0, HERE)
sys.path.insert(0, RESOURCES)

import make_version  # noqa: E402
import peread  # noqa: E402

ALLOWED_DLLS = {"kernel32.dll", "advapi32.dll", "user32.dll", "msvcrt.dll"}
SLOT_UNITS = 66
EXPECTED_KEYS = ["FileVersion", "FileDescription", "LegalCopyright", "InternalName"]


# Returns the value of a required environment variable, failing the test without it.
def env(name):
    value = os.environ.get(name)
    if not value:
        raise AssertionError("environment variable %s is not set" % name)
    return value


# Returns the bytes of a file.
def read_file(path):
    with open(path, "rb") as f:
        return f.read()


# ---------------------------------------------------------------------------
# An independent reader of version records, strict about the block layout.

Block = collections.namedtuple("Block", "key type value_length value children length")


# Returns `n` rounded up to a multiple of 4.
def align4(n):
    return (n + 3) & ~3


# Parses the version block at `offset` that must end by `limit`. A block's
# wLength must end exactly at the end of its value or of its last child:
# padding after the last child is not part of the block.
def parse_block(data, offset, limit):
    if offset + 6 > limit:
        raise AssertionError("block header at %#x runs past %#x" % (offset, limit))
    length, value_length, value_type = struct.unpack_from("<HHH", data, offset)
    stop = offset + length
    if length < 6 or stop > limit:
        raise AssertionError("block at %#x: wLength %d runs past %#x" % (offset, length, limit))
    pos = offset + 6
    while True:
        if pos + 2 > stop:
            raise AssertionError("block at %#x: key has no NUL" % offset)
        if data[pos:pos + 2] == b"\0\0":
            break
        pos += 2
    key = data[offset + 6:pos].decode("utf-16-le")
    if value_type not in (0, 1):
        raise AssertionError("block %r: wType %d" % (key, value_type))
    key_end = pos + 2
    pos = align4(key_end)
    if any(data[key_end:pos]):
        raise AssertionError("block %r: padding after the key is not zero" % key)
    size = value_length * 2 if value_type == 1 else value_length
    value = data[pos:pos + size]
    if pos + size > stop:
        raise AssertionError("block %r: value runs past wLength" % key)
    pos += size
    children = []
    while pos < stop:
        start = align4(pos)
        if any(data[pos:start]):
            raise AssertionError("block %r: padding is not zero" % key)
        child = parse_block(data, start, stop)
        children.append(child)
        pos = start + child.length
    if pos != stop:
        raise AssertionError("block %r: wLength %d does not end at its content" % (key, length))
    return Block(key, value_type, value_length, value, children, length)


# Parses a whole version record; its root block must fill the data exactly.
def parse_version(data):
    root = parse_block(data, 0, len(data))
    if root.length != len(data):
        raise AssertionError("root wLength %d, record has %d bytes" % (root.length, len(data)))
    return root


# Returns the text held in a 66-unit slot, after checking the slot's layout:
# units 1-64 text then NULs (at least one), unit 65 a space, unit 66 a NUL.
def slot_text(test, value):
    test.assertEqual(len(value), SLOT_UNITS * 2)
    units = struct.unpack("<66H", value)
    test.assertEqual(units[64], 0x20, "unit 65 must be a space")
    test.assertEqual(units[65], 0, "unit 66 must be a NUL")
    text_units = units[:64]
    test.assertIn(0, text_units, "the text must be followed by a NUL in units 1-64")
    end = text_units.index(0)
    test.assertTrue(all(u == 0 for u in text_units[end:]), "units after the text must be NUL")
    return value[:end * 2].decode("utf-16-le")


# Tells whether a character is Japanese script or Japanese punctuation.
def is_japanese(ch):
    code = ord(ch)
    return (0x3000 <= code <= 0x30FF        # punctuation, hiragana, katakana
            or 0x4E00 <= code <= 0x9FFF     # kanji
            or 0xFF00 <= code <= 0xFFEF)    # full-width forms


# ---------------------------------------------------------------------------
# The built executables.

class ProductChecks:
    """Checks shared by the i686 product and its x86_64 twin."""
    PRODUCT = None          # environment variable naming the file
    MACHINE = None
    PE32_PLUS = None

    @classmethod
    def setUpClass(cls):
        cls.path = env(cls.PRODUCT)
        if not os.path.isfile(cls.path):
            raise AssertionError("%s=%s does not exist; build it first" % (cls.PRODUCT, cls.path))
        cls.pe = peread.read_pe(cls.path)

    # Returns the one resource of this type and name.
    def resource(self, rtype, name):
        found = [r for r in self.pe.resources if r.type == rtype and r.name == name]
        self.assertEqual(len(found), 1, "resource %r/%r" % (rtype, name))
        return found[0]

    def test_format_and_subsystem(self):
        self.assertEqual(self.pe.machine, self.MACHINE)
        self.assertEqual(self.pe.is_pe32_plus, self.PE32_PLUS)
        self.assertEqual(self.pe.subsystem, peread.SUBSYSTEM_CONSOLE)

    def test_imports_only_the_four_system_dlls(self):
        dlls = [name.lower() for name in self.pe.imports + self.pe.delay_imports]
        self.assertLessEqual(set(dlls), ALLOWED_DLLS)
        # A reader that found no imports would pass the line above.
        self.assertIn("kernel32.dll", dlls)
        self.assertIn("msvcrt.dll", dlls)

    def test_imports_agree_with_objdump(self):
        output = subprocess.run([env("OBJDUMP"), "-p", self.path], check=True,
                                capture_output=True, text=True).stdout
        listed = [line.split("DLL Name:", 1)[1].strip().lower()
                  for line in output.splitlines() if "DLL Name:" in line]
        self.assertEqual(sorted(listed),
                         sorted(n.lower() for n in self.pe.imports + self.pe.delay_imports))

    def test_resources_are_exactly_the_product_set(self):
        keys = sorted(((r.type, r.name) for r in self.pe.resources), key=repr)
        expected = [(peread.RT_RCDATA, "JAR"), (peread.RT_RCDATA, "LOADER"),
                    (peread.RT_RCDATA, "TOOLKIT"), (peread.RT_ICON, 1), (peread.RT_ICON, 2),
                    (peread.RT_GROUP_ICON, 1), (peread.RT_VERSION, 1)]
        self.assertEqual(keys, sorted(expected, key=repr))
        names = [r.name for r in self.pe.resources if r.type == peread.RT_RCDATA]
        self.assertNotIn("VMARGS", names)
        self.assertNotIn("EXTFLAGS", names)

    def test_language_neutral_and_code_page_1252(self):
        for r in self.pe.resources:
            with self.subTest(resource=(r.type, r.name)):
                self.assertEqual(r.language, 0)
                self.assertEqual(r.codepage, 1252)

    def test_checksum_is_valid(self):
        # The packing tool rewrites the resources after linking; a stale
        # checksum would show here.
        self.assertNotEqual(self.pe.checksum, 0)
        self.assertEqual(self.pe.checksum,
                         peread.pe_checksum(read_file(self.path), self.pe.checksum_offset))

    def test_rcdata_equals_the_embedded_files(self):
        for name, variable in (("JAR", "APP_JAR"), ("LOADER", "LOADER_CLASS"),
                               ("TOOLKIT", "TOOLKIT_CLASS")):
            with self.subTest(name=name):
                expected = read_file(env(variable))
                self.assertGreater(len(expected), 0)
                self.assertEqual(peread.rcdata(self.path, name), expected)

    def test_icons_are_16_and_32_pixel_256_colour_images(self):
        for icon_id, size in ((1, 16), (2, 32)):
            with self.subTest(icon=icon_id):
                data = self.resource(peread.RT_ICON, icon_id).data
                (header_size, width, height, planes, bits, compression, _, _, _,
                 used, _) = struct.unpack_from("<IiiHHIIiiII", data)
                self.assertEqual((header_size, width, height, planes, bits, compression),
                                 (40, size, 2 * size, 1, 8, 0))
                self.assertIn(used, (0, 256))
                # Header, 256 palette entries, 8-bit rows, 1-bit mask rows;
                # rows are padded to 32 bits.
                mask_stride = ((size + 7) // 8 + 3) // 4 * 4
                self.assertEqual(len(data), 40 + 256 * 4 + size * size + mask_stride * size)

    def test_icon_group_names_icons_1_and_2(self):
        data = self.resource(peread.RT_GROUP_ICON, 1).data
        self.assertEqual(struct.unpack_from("<HHH", data), (0, 1, 2))
        self.assertEqual(len(data), 6 + 2 * 14)
        for i, (icon_id, size) in enumerate(((1, 16), (2, 32))):
            with self.subTest(entry=i):
                entry = struct.unpack_from("<BBBBHHIH", data, 6 + 14 * i)
                icon = self.resource(peread.RT_ICON, icon_id).data
                self.assertEqual(entry, (size, size, 0, 0, 1, 8, len(icon), icon_id))

    def test_version_record_layout(self):
        root = parse_version(self.resource(peread.RT_VERSION, 1).data)
        self.assertEqual((root.key, root.type, root.value_length),
                         ("VS_VERSION_INFO", 0, 52))
        fixed = struct.unpack("<13I", root.value)
        self.assertEqual(fixed, (
            0xFEEF04BD, 0x00010000,     # signature, structure version 1.0
            0x00000000, 0x00010000,     # file version 0.0.1.0
            0, 0,                       # product version 0.0.0.0
            0, 0,                       # flags mask, flags
            0,                          # operating system: unspecified
            1, 0,                       # type application, subtype 0
            0, 0))                      # date
        # One StringFileInfo, and no VarFileInfo.
        self.assertEqual([c.key for c in root.children], ["StringFileInfo"])
        info = root.children[0]
        self.assertEqual((info.type, info.value_length), (1, 0))
        self.assertEqual([c.key for c in info.children], ["040904E4"])
        table = info.children[0]
        self.assertEqual((table.type, table.value_length), (1, 0))
        self.assertEqual([c.key for c in table.children], EXPECTED_KEYS)
        texts = {}
        for string in table.children:
            with self.subTest(key=string.key):
                self.assertEqual((string.type, string.value_length), (1, SLOT_UNITS))
                self.assertEqual(string.children, [])
                texts[string.key] = slot_text(self, string.value)
        self.assertEqual(texts["FileVersion"], "0.0.1.0")
        self.assertEqual(texts["LegalCopyright"], "Quelvan")
        self.assertEqual(texts["InternalName"], "Vardemoor.jar")
        description = texts["FileDescription"]
        self.assertEqual(len(description), 36)
        self.assertTrue(all(is_japanese(ch) for ch in description), description)


class Win32ProductTest(ProductChecks, unittest.TestCase):
    PRODUCT = "WIN32_PRODUCT"
    MACHINE = peread.MACHINE_I386
    PE32_PLUS = False


class Win64ProductTest(ProductChecks, unittest.TestCase):
    PRODUCT = "WIN64_PRODUCT"
    MACHINE = peread.MACHINE_AMD64
    PE32_PLUS = True


# ---------------------------------------------------------------------------
# make_version.py

class MakeVersionTest(unittest.TestCase):
    SCRIPT = os.path.join(RESOURCES, "make_version.py")

    def test_slot_holds_at_most_63_units(self):
        # Units are UTF-16 code units: a character outside the BMP takes two.
        cases = [
            ("", True),
            ("x", True),
            ("a" * 63, True),
            ("a" * 64, False),
            ("\u65e5" * 63, True),
            ("\U0001F600" * 31 + "a", True),    # 63 units, 32 characters
            ("\U0001F600" * 32, False),         # 64 units, 32 characters
            ("a\0b", False),                    # a NUL would cut the text
        ]
        for text, fits in cases:
            with self.subTest(units=len(text.encode("utf-16-le")) // 2, text=text[:4]):
                if fits:
                    self.assertEqual(slot_text(self, make_version.string_slot(text)), text)
                else:
                    with self.assertRaises(make_version.VersionError):
                        make_version.string_slot(text)

    def test_record_with_63_unit_texts_parses_back(self):
        strings = [("FileVersion", "a" * 63), ("Comments", "\u65e5" * 63), ("X", "")]
        root = parse_version(make_version.version_record(strings))
        table = root.children[0].children[0]
        self.assertEqual([(s.key, slot_text(self, s.value)) for s in table.children], strings)

    def test_command_line_writes_the_record(self):
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "version.bin")
            run = subprocess.run([sys.executable, self.SCRIPT, out], capture_output=True)
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertEqual(read_file(out), make_version.version_record())

    def test_command_line_refuses_a_long_text(self):
        long_strings = make_version.STRINGS[:1] + [("FileDescription", "a" * 64)]
        with tempfile.TemporaryDirectory() as tmp, \
                mock.patch.object(make_version, "STRINGS", long_strings), \
                contextlib.redirect_stderr(io.StringIO()) as stderr:
            out = os.path.join(tmp, "version.bin")
            status = make_version.main(["make_version.py", out])
            self.assertEqual(status, 1)
            self.assertIn("64 UTF-16 units", stderr.getvalue())
            self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main()

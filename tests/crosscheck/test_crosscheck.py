"""The product is whole: the JAR, LOADER and TOOLKIT resources read back out
of the built executable run the application on JDK 17, as the launcher
would run them in the VM."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pe"))
import peread  # noqa: E402

EXE = os.environ["PRODUCT_EXE"]
JAVA = os.environ["JAVA"]
RUNNER_DIR = os.environ["RUNNER_DIR"]

SLOT_SIZE = 100
TABLE = 26
FILE_SIZE = 1700


def make_save(occupied):
    """A save file whose bytes are all distinct-ish, with the given slots
    occupied (occupancy bytes at slot offsets 58 and 59)."""
    data = bytearray((i * 7 + 3) % 251 for i in range(FILE_SIZE))
    for slot in range(15):
        base = TABLE + SLOT_SIZE * slot
        data[base + 58:base + 60] = b"\x05\x00" if slot in occupied else b"\x00\x00"
    return bytes(data)


def compacted(data, occupied):
    """The expected file after compaction and renumbering."""
    out = bytearray(data)
    members = [data[TABLE + SLOT_SIZE * s:TABLE + SLOT_SIZE * (s + 1)] for s in sorted(occupied)]
    for i, member in enumerate(members):
        out[TABLE + SLOT_SIZE * i:TABLE + SLOT_SIZE * (i + 1)] = member
    out[TABLE] = 0
    for i in range(16):
        out[TABLE + SLOT_SIZE * (i + 1)] = i
    return bytes(out)


def class_header(data):
    """(major, minor, internal name of this class) of a class file."""
    import struct
    assert data[:4] == b"\xca\xfe\xba\xbe"
    minor, major, count = struct.unpack(">HHH", data[4:10])
    pos, pool, index = 10, {}, 1
    while index < count:
        tag = data[pos]
        if tag == 1:
            length = struct.unpack(">H", data[pos + 1:pos + 3])[0]
            # Modified UTF-8 (as in embedded binary constants) is not
            # Python's UTF-8; the class names looked at here are ASCII.
            pool[index] = ("utf8", data[pos + 3:pos + 3 + length].decode("ascii", "replace"))
            pos += 3 + length
        elif tag == 7:
            pool[index] = ("class", struct.unpack(">H", data[pos + 1:pos + 3])[0])
            pos += 3
        elif tag in (8, 16, 19, 20):
            pos += 3
        elif tag == 15:
            pos += 4
        elif tag in (3, 4, 9, 10, 11, 12, 17, 18):
            pos += 5
        elif tag in (5, 6):
            pos += 9
            index += 1
        else:
            raise ValueError("constant tag %d" % tag)
        index += 1
    this_class = struct.unpack(">H", data[pos + 2:pos + 4])[0]
    return major, minor, pool[pool[this_class][1]][1]


class ProductCrossCheck(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.loader = os.path.join(self.dir, "LOADER")
        self.jar = os.path.join(self.dir, "JAR")
        for name, path in (("LOADER", self.loader), ("JAR", self.jar)):
            with open(path, "wb") as f:
                f.write(peread.rcdata(EXE, name))

    def tearDown(self):
        self.tmp.cleanup()

    def run_app(self, *args):
        return subprocess.run(
            [JAVA, "-Dstdout.encoding=UTF-8", "-Dstderr.encoding=UTF-8",
             "-Dfile.encoding=UTF-8", "-cp", RUNNER_DIR, "RunFromResources",
             self.loader, self.jar, *args],
            cwd=self.dir, capture_output=True, timeout=120)

    def test_support_classes_are_the_ones_the_launcher_defines(self):
        for name in ("LOADER", "TOOLKIT"):
            major, minor, internal = class_header(peread.rcdata(EXE, name))
            self.assertEqual((major, minor), (46, 0), name)
            self.assertEqual(internal, name.capitalize())

    def test_application_compacts_a_save_file(self):
        occupied = {0, 2, 7}
        original = make_save(occupied)
        with open(os.path.join(self.dir, "save.dat"), "wb") as f:
            f.write(original)

        result = self.run_app("save.dat")  # relative: resolved by the app
        self.assertEqual(result.returncode, 0, result.stderr.decode("utf-8", "replace"))
        self.assertEqual(result.stderr, b"")

        save = os.path.realpath(os.path.join(self.dir, "save.dat"))
        lines = [""] + ["slot%d\texists:%s" % (i + 1, "true" if i in occupied else "false")
                        for i in range(15)]
        lines += ["バックアップ作成中...", "出力先" + save + ".bak",
                  "セーブデータ書き換え中...", "出力先" + save]
        expected_out = "".join(line + "\n" for line in lines).encode("utf-8")
        self.assertEqual(result.stdout, expected_out)

        with open(save + ".bak", "rb") as f:
            self.assertEqual(f.read(), original)
        with open(save, "rb") as f:
            self.assertEqual(f.read(), compacted(original, occupied))

    def test_application_ignores_a_wrong_argument_count(self):
        result = self.run_app()
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))


if __name__ == "__main__":
    unittest.main()

"""What a user adjusts without repacking, under Wine with the stand-in: the
options file beside an executable with launch settings (App.vmoptions for
App.exe), %NAME% in it and in the packed options, and heap sizes as a
share of memory ahead of them. Classic executables read no such file and
keep their texts. The runtime is a private jre\\bin\\client of the
version a case names, found by the classic search."""

import os
import sys
import unittest

import winetest
from winetest import Situation, WineTestCase, plain, variant

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pack"))
import fixtures  # noqa: E402

GIB = 1 << 30
AREA = r"C:\Users\Zoë\Area"

# The packed options of the adjustable executable, expanded.
PACKED = ["-Dpacked=1", r"-Dhome={E}", r"-Darea=" + AREA, "-Dgc=gc-%p.log", "-Dshare=50%"]

# Every heap option the launcher may give.
HEAP_PREFIXES = ("-Xmx", "-Xms", "-XX:MaxRAMPercentage=", "-XX:InitialRAMPercentage=")


def make(case, exe, version="17.0.9", options_file=None):
    """A case with the executable as Vardemoor.exe, a private runtime of
    that version (None: no release file) and, unless None, the bytes of
    Vardemoor.vmoptions beside it."""
    situation = Situation("useroptions", case, variant(exe))
    situation.install({"E/jre": ("client", version, None)})
    if options_file is not None:
        with open(os.path.join(situation.folder, "Vardemoor.vmoptions"), "wb") as f:
            f.write(options_file)
    return situation


def run(situation, variables=None, memory=None):
    """Runs the case with these environment variables (by default
    QUELVAN_AREA, which the packed options name) and the memory that the
    heap variants' stub reads."""
    env = {"QUELVAN_AREA": AREA} if variables is None else dict(variables)
    if memory is not None:
        env["TESTMEMORY_BYTES"] = str(memory)
    return winetest.run(situation.exe, path=winetest.OLD_PATH, env=env)


def problem(text):
    """The message of an executable with launch settings whose options
    cannot be used, with text as its technical line, as it arrives on
    redirected standard error."""
    return plain("options-file", text)


class OptionsFile(WineTestCase):
    def assertOptionsEnd(self, situation, result, expected):
        """The start ran, and the VM's options end with expected."""
        self.assertRan(result)
        options = result.log.options()
        expected = [situation.text(o) for o in expected]
        self.assertEqual(options[-len(expected):], expected)

    def test_the_files_options_follow_the_packed_ones(self):
        text = ("\ufeff# Options of Vardemoor\r\n"
                "-Xss2m\r\n"
                "\r\n"
                "-Dlogs=%QUELVAN_AREA%\\logs\r\n"
                "  -Dtitle=Save files -all of them  \r\n"
                "-Dfolder=%EXEDIR%\\data\r\n"
                "-XX:ErrorFile=%exedir%\\hs_err_%p.log\r\n"
                "-Dshare=25%%\n"
                "-Dname=Zoé")
        situation = make("file after the packed options", "adjustable",
                         options_file=text.encode("utf-8"))
        result = run(situation)
        self.assertOptionsEnd(situation, result, PACKED + [
            "-Xss2m", "-Dlogs=" + AREA + r"\logs", "-Dtitle=Save files -all of them",
            r"-Dfolder={E}\data", r"-XX:ErrorFile={E}\hs_err_%p.log", "-Dshare=25%",
            "-Dname=Zoé"])
        # The fixed options come first, as for any runtime of 17.
        self.assertEqual(len(result.log.options()), 4 + len(PACKED) + 7)

    def test_without_a_file_only_the_packed_options(self):
        for case, text in (("no file", None), ("a file of comments", b"# none yet\r\n\r\n")):
            with self.subTest(case):
                situation = make(case, "adjustable", options_file=text)
                result = run(situation)
                self.assertOptionsEnd(situation, result, PACKED)
                self.assertEqual(len(result.log.options()), 4 + len(PACKED))

    def test_a_line_that_cannot_be_used_ends_the_start_before_any_vm(self):
        file = r"{E}\Vardemoor.vmoptions"
        many = "".join("-Dn%d=%d\n" % (i, i) for i in range(64))
        area = {"QUELVAN_AREA": AREA}
        # (case, options file bytes, environment variables, the report line)
        rows = [
            ("an unset variable", b"-Xss2m\n# a comment\n-Dlogs=%NO_SUCH_AREA%\\logs\n", area,
             file + ", line 3: the environment variable NO_SUCH_AREA is not set (write %% for a "
             "percent sign)."),
            ("p between percent signs", b"-Xlog:gc:file=gc%p%t.log\n", area,
             file + ", line 1: the environment variable p is not set (write %% for a percent "
             "sign)."),
            ("a character outside the code page", "-Xss2m\n-Dcity=東京\n".encode("utf-8"), area,
             file + ", line 2: a character outside the system's code page, which Java cannot "
             "receive."),
            ("a variable's value outside the code page", b"\n-Dcity=%QUELVAN_CITY%\n",
             {"QUELVAN_AREA": AREA, "QUELVAN_CITY": "東京"},
             file + ", line 2: the environment variable QUELVAN_CITY holds a character outside "
             "the system's code page, which Java cannot receive."),
            ("not UTF-8", b"-Dname=Zo\xe9\n", area, file + ", line 1: not UTF-8 text."),
            ("a line too long", b"-Da=1\r\n-Dx=" + b"x" * 2048 + b"\r\n", area,
             file + ", line 2: longer than the 2047 bytes a VM option can have."),
            ("too many options", many.encode("ascii") + b"-Dlast=1\n", area,
             file + ", line 65: more options than the launcher can give the VM (64 in all)."),
            ("a file too large", b"#" * 65536 + b"\n", area,
             file + ": larger than the 65536 bytes the launcher reads."),
            # The packed options are expanded first.
            ("the packed options", b"-Dlogs=%NO_SUCH_AREA%\n", {},
             "The VM options packed in the executable: the environment variable QUELVAN_AREA "
             "is not set (write %% for a percent sign)."),
        ]
        for case, text, variables, line in rows:
            with self.subTest(case):
                situation = make(case, "adjustable", options_file=text)
                result = run(situation, variables)
                # -13; the stand-in never ran: no jvm.dll was even loaded.
                self.assertEqual((result.status, result.stdout, result.stderr),
                                 (243, b"", problem(situation.text(line))), result)
                self.assertEqual(result.log.entries, [])

    def test_a_folder_in_the_files_place_cannot_be_read(self):
        situation = make("a folder of that name", "adjustable")
        os.makedirs(os.path.join(situation.folder, "Vardemoor.vmoptions"))
        result = run(situation)
        self.assertEqual((result.status, result.stderr), (243, problem(situation.text(
            r"{E}\Vardemoor.vmoptions: cannot be read (Windows error 5)."))), result)

    def test_classic_executables_read_no_file_and_keep_their_texts(self):
        situation = make("classic", "classic_percent", options_file=b"-Dfile=1\n-Dx=%NOPE%\n")
        result = run(situation, {})
        self.assertOptionsEnd(situation, result, ["-Dhome=%EXEDIR%", "-Dshare=50%%"])


class ClassPathProduct(WineTestCase):
    """A product that is itself its JAR (the tool's default) gets the same:
    heap shares first, then the packed options expanded, then the file's."""

    def test_heap_packed_and_file_options_in_their_order(self):
        folder = os.path.join(os.path.dirname(os.environ["WINETEST_PRODUCT"]), "useroptions")
        exe = fixtures.packed_application(folder, "classpath", "--vmargs", "-Dpacked=%EXEDIR%",
                                          "--max-heap-percent", "50")
        situation = Situation("useroptions", "class-path product", exe)
        situation.install({"E/jre": ("server", "17.0.9", None)})
        with open(os.path.join(situation.folder, "Vardemoor.vmoptions"), "wb") as f:
            f.write(b"-Dfile=%QUELVAN_AREA%\n")
        result = run(situation)
        self.assertEqual((result.status, result.stderr), (0, b""), result)
        options = result.log.options()
        # The heap share right after the fixed options (the last of which
        # names the command), then the packed option and the file's. A
        # 32-bit runtime gets a size of this machine's memory instead, at
        # most 1024 MiB.
        if winetest.BITS == 64:
            heap = options.index("-XX:MaxRAMPercentage=50.0")
        else:
            sizes = [o for o in options if o.startswith("-Xmx")]
            self.assertEqual(len(sizes), 1, options)
            self.assertLessEqual(int(sizes[0][len("-Xmx"):-1]), 1024, options)
            heap = options.index(sizes[0])
        self.assertTrue(options[heap - 1].startswith("-Dsun.java.command="), options)
        self.assertEqual(options[heap + 1:], [situation.text(r"-Dpacked={E}"), "-Dfile=" + AREA])


class HeapShares(WineTestCase):
    def test_the_heap_options_each_runtime_gets(self):
        # (case, executable, runtime version, memory, options file, the
        # options from the heap options on). heap packs 50 and 10 percent
        # and the option -Dpacked=1; heap_max 75 percent alone.
        rows = [
            ("17", "heap", "17.0.9", 16 * GIB, None,
             ["-XX:MaxRAMPercentage=50.0", "-XX:InitialRAMPercentage=10.0", "-Dpacked=1"]),
            ("8u191", "heap", "1.8.0_191", 4 * GIB, None,
             ["-XX:MaxRAMPercentage=50.0", "-XX:InitialRAMPercentage=10.0", "-Dpacked=1"]),
            ("8u181", "heap", "1.8.0_181", 16 * GIB, None, ["-Xmx8192m", "-Xms1638m", "-Dpacked=1"]),
            ("9 on 1 GiB", "heap", "9.0.4", GIB, None, ["-Xmx512m", "-Xms102m", "-Dpacked=1"]),
            ("no release file", "heap", None, 3 * GIB, None,
             ["-Xmx1536m", "-Xms307m", "-Dpacked=1"]),
            ("the maximum alone", "heap_max", "1.7.0_80", 6 * GIB, None, ["-Xmx4608m"]),
            # A heap size in the options file wins: after the percentages,
            # and alone where sizes would be computed.
            ("the file's size on 17", "heap", "17.0.9", 16 * GIB, b"-Xmx300m\n",
             ["-XX:MaxRAMPercentage=50.0", "-XX:InitialRAMPercentage=10.0", "-Dpacked=1",
              "-Xmx300m"]),
            ("the file's size on 8u181", "heap", "1.8.0_181", 16 * GIB, b"-Xms64m\n",
             ["-Dpacked=1", "-Xms64m"]),
        ]
        # A 32-bit runtime never gets the percentages, and at most 1024 MiB
        # for each size; where that changes the options:
        capped = {
            "17": ["-Xmx1024m", "-Xms1024m", "-Dpacked=1"],
            "8u191": ["-Xmx1024m", "-Xms409m", "-Dpacked=1"],
            "8u181": ["-Xmx1024m", "-Xms1024m", "-Dpacked=1"],
            "no release file": ["-Xmx1024m", "-Xms307m", "-Dpacked=1"],
            "the maximum alone": ["-Xmx1024m"],
            "the file's size on 17": ["-Dpacked=1", "-Xmx300m"],
        }
        for case, exe, version, memory, text, expected in rows:
            if winetest.BITS == 32:
                expected = capped.get(case, expected)
            with self.subTest(case):
                situation = make("heap " + case, exe, version, text)
                result = run(situation, memory=memory)
                self.assertRan(result)
                options = result.log.options()
                self.assertEqual(options[-len(expected):], expected)
                # No other heap option stands before them.
                self.assertEqual([o for o in options[:-len(expected)]
                                  if o.startswith(HEAP_PREFIXES)], [])


if __name__ == "__main__":
    unittest.main(verbosity=2)

"""The launcher's path layer under Wine, through the test program
pathprobe.exe (tests/wine/pathprobe.cpp): paths read through the wide
functions and given in their ANSI form, byte for byte as the narrow
functions gave them when they fit code page 1252, with short names for
the names outside it. pathprobe_noshort.exe is the same layer on a volume
that keeps no short names (Wine makes one for every file).
"""

import os
import re
import unittest

from winetest import DRIVE_C, WineTestCase, fresh_dir, install, run, touch, win, wine

PROBE = os.environ["PATHPROBE"]
PROBE_NOSHORT = os.environ["PATHPROBE_NOSHORT"]

# A folder name with Latin that fits code page 1252, Greek and Japanese
# that do not, and a character outside the Basic Multilingual Plane.
OUTSIDE = "Zoë日本Ωμέγα\U0001F600"

# A short (8.3) name: plain ASCII.
SHORT = r"[A-Z0-9_~!#$%&'()@^`{}-]{1,8}(\.[A-Z0-9_~!#$%&'()@^`{}-]{1,3})?"
SHORT_NAME = re.compile(SHORT + "$")


class Answer:
    """One line of the probe: kind ("fits", "shortened", "no-short-name",
    "absent", "too-long"), the text (ANSI bytes as cp1252 text, or the
    folder named) and whether the form names the file asked about."""

    def __init__(self, line):
        kind, *rest = line.split(" ")
        self.kind = kind
        self.text = None
        self.same = rest[1:] == ["same"]
        if kind in ("fits", "shortened"):
            self.bytes = bytes.fromhex(rest[0])
            self.text = self.bytes.decode("cp1252")
        elif kind == "no-short-name":
            self.text = bytes.fromhex(rest[0]).decode("utf-8")

    def __repr__(self):
        return "Answer(%s, %r, same=%s)" % (self.kind, self.text, self.same)


class PathsTest(WineTestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = fresh_dir("paths")
        cls.outside = os.path.join(cls.folder, OUTSIDE, "app")
        touch(os.path.join(cls.outside, "file.txt"))
        touch(os.path.join(cls.folder, "café au lait", "x.txt"))
        touch(os.path.join(cls.folder, "long folder name", "x.txt"))
        cls.probe_exe = install(PROBE, cls.folder, "probe.exe")
        cls.noshort_exe = install(PROBE_NOSHORT, cls.folder, "probe_noshort.exe")

    def lines(self, *args, short_names=True, exe=None, env=None):
        """The lines of the probe's output."""
        if exe is None:
            exe = self.probe_exe if short_names else self.noshort_exe
        result = run(exe, list(args), env=env, cwd=self.folder)
        self.assertEqual((result.status, result.stderr), (0, b""), result)
        return result.stdout.decode("ascii").splitlines()

    def probe(self, *args, **options):
        """The probe's answers, one per line."""
        return [Answer(line) for line in self.lines(*args, **options)]

    def short_form(self, path):
        """The system's short form of an existing path."""
        return bytes.fromhex(self.lines("short", path)[0]).decode("utf-8")

    def form(self, path, short_names=True):
        answers = self.probe("form", path, short_names=short_names)
        self.assertEqual(len(answers), 1)
        return answers[0]

    def assertShortened(self, answer, start, end):
        """A form made of start, one short name and end, that names the
        file asked about."""
        self.assertEqual((answer.kind, answer.same), ("shortened", True), answer)
        self.assertTrue(answer.text.startswith(start) and answer.text.endswith(end), answer)
        self.assertRegex(answer.text[len(start):len(answer.text) - len(end)], SHORT_NAME)

    def test_a_path_that_fits_keeps_its_bytes_whether_or_not_it_exists(self):
        # A short name that its user gave stays as given.
        given = self.short_form(win(os.path.join(self.folder, "long folder name")))
        self.assertNotIn("long folder name", given)
        cases = [
            (win(os.path.join(self.folder, "café au lait")), True),
            (win(os.path.join(self.folder, "nowhere", "Grüße €")), False),
            (given, True),
        ]
        for path, exists in cases:
            for short_names in (True, False):
                with self.subTest(path=path, short_names=short_names):
                    answer = self.form(path, short_names)
                    self.assertEqual((answer.kind, answer.text, answer.same),
                                     ("fits", path, exists))
                    self.assertEqual(answer.bytes, path.encode("cp1252"))

    def test_only_the_names_outside_the_code_page_take_their_short_names(self):
        root = win(self.folder)
        self.assertShortened(self.form(win(os.path.join(self.outside, "file.txt"))),
                             root + "\\", "\\app\\file.txt")
        # A name of a file too, with its extension; "Program Files" stays.
        program_files = os.path.join(DRIVE_C, "Program Files", "paths", "日本.txt")
        touch(program_files)
        self.assertShortened(self.form(win(program_files)), "C:\\Program Files\\paths\\", "")
        self.assertRegex(self.form(win(program_files)).text, r"\.TXT$")
        # A path longer than MAX_PATH whose short form is not.
        deep = os.path.join(self.folder, "深" * 80, "い" * 80, "森" * 80, "木" * 80)
        os.makedirs(deep, exist_ok=True)
        self.assertGreater(len(win(deep)), 260)
        answer = self.form(win(deep))
        self.assertEqual((answer.kind, answer.same), ("shortened", True), answer)
        self.assertLess(len(answer.text), 60)

    def test_a_path_outside_the_code_page_that_does_not_exist_has_no_form(self):
        self.assertEqual(self.form(win(os.path.join(self.folder, "nowhere", "日本"))).kind,
                         "absent")

    def test_without_short_names_the_first_name_outside_is_named(self):
        answer = self.form(win(os.path.join(self.outside, "file.txt")), short_names=False)
        self.assertEqual((answer.kind, answer.text),
                         ("no-short-name", win(os.path.join(self.folder, OUTSIDE))))

    def test_the_form_must_fit_a_path_buffer(self):
        base = win(self.folder) + "\\"
        for length, kind in ((259, "fits"), (260, "too-long")):
            with self.subTest(length=length):
                path = base + "é" * (length - len(base))
                self.assertEqual(self.form(path).kind, kind)

    def test_the_executable_and_the_file_beside_it_named_after_it(self):
        exe = install(PROBE, self.outside, "日本.exe")
        module = self.probe("module", exe=exe)[0]
        self.assertEqual((module.kind, module.same), ("shortened", True), module)
        self.assertRegex(module.text, re.escape(win(self.folder) + "\\") + SHORT +
                         r"\\app\\" + SHORT + "$")
        self.assertTrue(module.text.endswith(".EXE"), module)
        # No policy file: none to name.
        self.assertEqual(self.probe("sibling", ".policy", exe=exe)[0].kind, "absent")
        touch(os.path.join(self.outside, "日本.policy"))
        self.assertShortened(self.probe("sibling", ".policy", exe=exe)[0],
                             win(self.folder) + "\\", "")
        # A name that fits is given as earlier versions composed it, whether
        # or not the file exists.
        plain = install(PROBE, os.path.join(self.folder, "café au lait"), "plain.exe")
        self.assertEqual(self.probe("sibling", ".policy", exe=plain)[0].text,
                         win(os.path.join(self.folder, "café au lait", "plain.policy")))
        # Without short names: the folder, or the executable itself.
        noshort = install(PROBE_NOSHORT, self.outside, "日本.exe")
        self.assertEqual(self.probe("module", exe=noshort)[0].text,
                         win(os.path.join(self.folder, OUTSIDE)))
        named = install(PROBE_NOSHORT, os.path.join(self.folder, "café au lait"), "日本.exe")
        self.assertEqual(self.probe("module", exe=named)[0].text, win(named))

    def test_an_environment_variable_naming_a_path(self):
        outside = win(self.outside)
        cases = [
            ({"QUELVAN_PROBE": outside}, "shortened"),
            ({"QUELVAN_PROBE": '"%s"' % outside}, "shortened"),
            ({"QUELVAN_PROBE": win(os.path.join(self.folder, "café au lait"))}, "fits"),
            ({}, "absent"),
        ]
        for env, kind in cases:
            with self.subTest(env=env):
                answer = self.probe("env", "QUELVAN_PROBE", env=env)[0]
                self.assertEqual((answer.kind, answer.same), (kind, kind != "absent"), answer)

    def test_a_registry_value_naming_a_path(self):
        key = "HKCU\\Software\\QuelvanPathProbe"
        wine("reg", "delete", key, "/f", check=False)
        wine("reg", "add", key, "/v", "Home", "/d", win(self.outside), "/f")
        wine("reg", "add", key, "/v", "Expand", "/t", "REG_EXPAND_SZ", "/d",
             win(self.outside), "/f")
        wine("reg", "add", key, "/v", "Count", "/t", "REG_DWORD", "/d", "7", "/f")
        subkey = key.split("\\", 1)[1]
        for name, kind in (("Home", "shortened"), ("Expand", "shortened"), ("Count", "absent"),
                           ("Missing", "absent")):
            with self.subTest(name=name):
                answer = self.probe("registry", subkey, name)[0]
                self.assertEqual((answer.kind, answer.same), (kind, kind != "absent"), answer)

    def test_folder_entries_by_their_names_or_their_short_names(self):
        folder = os.path.join(self.folder, "lib")
        names = ["plain.jar", "Ωμέγα.jar", "日本\U0001F600.jar"]
        for name in names:
            touch(os.path.join(folder, name))
        answers = self.probe("entries", win(folder))
        self.assertEqual(sorted((a.kind, a.same) for a in answers),
                         [("fits", True), ("shortened", True), ("shortened", True)])
        self.assertIn("plain.jar", [a.text for a in answers])
        for answer in answers:
            if answer.kind == "shortened":
                self.assertRegex(answer.text, SHORT_NAME)
        answers = self.probe("entries", win(folder), short_names=False)
        self.assertEqual(sorted((a.kind, a.text) for a in answers),
                         [("fits", "plain.jar")] +
                         [("no-short-name", win(os.path.join(folder, name)))
                          for name in sorted(names[1:])])

    def test_a_path_list_leaves_out_the_entries_without_a_form(self):
        outside = win(self.outside)
        missing = win(os.path.join(self.folder, "nowhere", "日本"))
        listed = ";".join(["C:\\windows", outside, missing, "", "C:\\x y", ""])
        answer = self.probe("list", listed)[0]
        entries = answer.text.split(";")
        self.assertEqual(entries[0], "C:\\windows")
        self.assertShortened(Answer("shortened %s same" % entries[1].encode("cp1252").hex()),
                             win(self.folder) + "\\", "\\app")
        self.assertEqual(entries[2:], ["", "C:\\x y", ""])
        # Without short names the folder outside is left out too.
        self.assertEqual(self.probe("list", listed, short_names=False)[0].text,
                         "C:\\windows;;C:\\x y;")
        # A list that fits comes out as it went in.
        plain = "C:\\windows;;C:\\café;"
        self.assertEqual(self.probe("list", plain)[0].bytes, plain.encode("cp1252"))

    def test_a_variable_is_measured_as_the_narrow_functions_measured_it(self):
        # Each character without a form in the code page is one "?" there,
        # each half of a surrogate pair too.
        cases = [
            ("abc", 4, "fits"), ("abc", 3, "refused"),
            ("Ωμέγα", 6, "fits"), ("Ωμέγα", 5, "refused"),
            ("\U0001F600", 3, "fits"), ("\U0001F600", 2, "refused"),
        ]
        for value, capacity, verdict in cases:
            with self.subTest(value=value, capacity=capacity):
                line = self.lines("variable", "QUELVAN_PROBE", str(capacity),
                                  env={"QUELVAN_PROBE": value})[0].split()
                self.assertEqual(line[:2], [verdict, "set"])
                if verdict == "fits":
                    self.assertEqual(bytes.fromhex(line[2]).decode("utf-8"), value)
        self.assertEqual(self.lines("variable", "QUELVAN_PROBE", "1"), ["fits unset "])

    def test_a_path_set_in_the_environment_is_named_in_full(self):
        given = self.short_form(win(os.path.join(self.folder, "long folder name")))
        cases = [
            # Shortened for the narrow functions, set as it was named.
            (win(self.outside), win(self.outside)),
            # A path that fits keeps the short names its user gave.
            (given, given),
        ]
        for path, expected in cases:
            with self.subTest(path=path):
                kind, value = self.lines("setenv", "JAVA_HOME", path)[0].split()
                self.assertEqual((kind, bytes.fromhex(value).decode("utf-8")), ("set", expected))


if __name__ == "__main__":
    unittest.main(verbosity=2)

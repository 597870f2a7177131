"""The command-line arguments that main receives under Wine: argv[1]
onward, each the exact text of the command line (what fits the ANSI code
page reads as it always did), wildcards expanded."""

import os
import unittest

from winetest import PRODUCT, WineTestCase, fresh_dir, install, plant_runtime, run, touch


class Arguments(WineTestCase):
    @classmethod
    def setUpClass(cls):
        folder = fresh_dir("arguments")
        cls.exe = install(PRODUCT, folder)
        plant_runtime(os.path.join(folder, "jre"))
        # The current folder of the wildcard cases: the run-time expands
        # patterns there.
        cls.work = os.path.join(folder, "work")
        for name in ("one.sav", "two.sav", "note.txt"):
            touch(os.path.join(cls.work, name))
        touch(os.path.join(cls.work, "sub", "three.sav"))
        # Names outside the code page, for a pattern of their own.
        cls.names = ["Ωμέγα.dat", "日本.dat", "\U0001F600.dat", "plain.dat"]
        for name in cls.names:
            touch(os.path.join(cls.work, "wide", name))

    def main_arguments(self, args, cwd=None):
        result = run(self.exe, args, cwd=cwd)
        self.assertRan(result)
        self.assertEqual(int(result.log.text("main")), len(result.log.arguments()))
        return result.log.arguments()

    def test_arguments_arrive_unchanged_in_their_places(self):
        cases = [
            [],
            ["save.dat"],
            ["a", "", "b"],
            [""],
            ["two words", "tab\there", "  padded  "],
            ['say "hi"', "back\\slash\\", "line\nfeed"],
        ]
        for args in cases:
            with self.subTest(args=args):
                self.assertEqual(self.main_arguments(args), args)

    def test_arguments_are_decoded_with_the_ansi_code_page(self):
        # Under C.UTF-8 the ANSI code page is 1252: the euro sign is the
        # byte 0x80 there, which no UTF-8 reading would give back.
        for args in (["café"], ["Grüße €", "naïve"]):
            with self.subTest(args=args):
                self.assertEqual(self.main_arguments(args), args)

    def test_arguments_outside_the_ansi_code_page_arrive_exactly(self):
        # Greek and Japanese have no form in code page 1252 (best fit would
        # make Omega an O), nor has a character outside the Basic
        # Multilingual Plane; a combining sequence stays two characters.
        cases = [
            ["Zoë", "日本", "Ωμέγα", "\U0001F600", "e\u0301"],
            ["", "\u65e5\u672c \u8a9e", "caf\u00e9"],
            ["\uff02quoted\uff02", "\uff02 \uff02"],  # full-width quotation marks
        ]
        for args in cases:
            with self.subTest(args=args):
                self.assertEqual(self.main_arguments(args), args)

    def test_wildcards_give_names_outside_the_code_page_exactly(self):
        self.assertEqual(sorted(self.main_arguments(["wide\\*.dat"], cwd=self.work)),
                         sorted("wide\\" + name for name in self.names))

    def test_wildcards_are_expanded_in_the_current_folder(self):
        cases = [
            (["*.sav"], ["one.sav", "two.sav"]),
            (["?ne.sav", "plain"], ["one.sav", "plain"]),
            (["sub\\*.sav"], ["sub\\three.sav"]),
            (["*.none"], ["*.none"]),  # no match: the pattern itself
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                self.assertEqual(sorted(self.main_arguments(args, cwd=self.work)),
                                 sorted(expected))


if __name__ == "__main__":
    unittest.main(verbosity=2)

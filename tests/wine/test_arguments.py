"""The command-line arguments that main receives under Wine: argv[1]
onward, decoded with the ANSI code page, wildcards expanded."""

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

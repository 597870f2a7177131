"""Which jvm.dll the launcher loads under Wine: a copy planted in the
current folder never is. Runs under the javasoft_registry lock: one case
needs no runtime to be registered."""

import os
import unittest

from winetest import (FAKEJVM, OLD_PATH, PRODUCT, WineTestCase, fresh_dir, install,
                      not_found, plant_runtime, run, win)


class PlantedCopy(WineTestCase):
    def make_case(self, name, runtime):
        """An executable in app\\ and a jvm.dll planted in work\\, the
        current folder of the run; returns (exe, E, current folder)."""
        parent = fresh_dir("dllsearch", name)
        folder = os.path.join(parent, "app")
        exe = install(PRODUCT, folder)
        if runtime:
            plant_runtime(os.path.join(folder, "jre"))
        work = os.path.join(parent, "work")
        install(FAKEJVM, work, "jvm.dll")
        return exe, win(folder), work

    def test_runtime_copy_is_loaded_not_the_planted_one(self):
        exe, e, work = self.make_case("with_runtime", runtime=True)
        result = run(exe, cwd=work, path=OLD_PATH)
        self.assertRan(result)
        self.assertEqual(result.log.text("module"), e + r"\jre\bin\client\jvm.dll")

    def test_planted_copy_alone_is_not_loaded(self):
        exe, e, work = self.make_case("alone", runtime=False)
        self.assertVmNotCreated(run(exe, cwd=work, path=OLD_PATH),
                                not_found(e + r"\jre", r"C:\dllsearch\alone\jre"))


if __name__ == "__main__":
    unittest.main(verbosity=2)

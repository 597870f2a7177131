"""The splash screen with the stand-in VM and the stand-in splash library
(tests/fakejvm/fakesplash.c), which both write to one log: the runtime's
bin\\splashscreen.dll is loaded by its full path after jvm.dll and before
JNI_CreateJavaVM, is handed the image's bytes (the scaled variant the
library names for the monitor's scale, when the executable carries it),
and closes the splash when the VM cannot be created; headless options, an
executable without an image and one of the classic layout show none."""

import os
import subprocess
import sys
import unittest
import zlib

from winetest import BITS, OLD_PATH, Situation, WineTestCase, install, plain, run, win

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pack"))
import fixtures  # noqa: E402

FAKESPLASH = os.environ["FAKESPLASH_DLL"]
PACK = os.environ["QUELVAN_PACK"]
BUILD = os.path.join(os.path.dirname(os.environ["WINETEST_PRODUCT"]), "splash")

PLAIN = fixtures.png_image(4, 3, (255, 0, 255))
DOUBLE = fixtures.png_image(8, 6, (255, 0, 255))
HALF_AGAIN = fixtures.png_image(6, 5, (255, 0, 255))
OWN = fixtures.png_image(5, 5, (0, 200, 0))


def pack(*arguments):
    """Runs quelvan-pack for the architecture under test, which must succeed."""
    arch = ["--arch", "x86"] if BITS == 32 else []
    subprocess.run([PACK] + arch + list(arguments), check=True, capture_output=True,
                   timeout=120)


def loaded(data):
    """The stand-in's line for SplashLoadMemory of these bytes."""
    return b"%d %08x" % (len(data), zlib.crc32(data))


def splash_lines(log):
    return [(key, value) for key, value in log.entries if key.startswith("splash-")]


class SplashCase(WineTestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(BUILD, exist_ok=True)
        jar = os.path.join(BUILD, "splash.jar")
        fixtures.make_jar(jar, fixtures.application_entries() + [
            ("img/splash.png", PLAIN), ("img/splash@2x.png", DOUBLE),
            ("img/splash@150pct.png", HALF_AGAIN)],
            manifest="Manifest-Version: 1.0\r\nMain-Class: app.Main\r\n"
                     "SplashScreen-Image: img/splash.png\r\n\r\n")
        cls.exes = {}
        own = os.path.join(BUILD, "own.png")
        with open(own, "wb") as f:
            f.write(OWN)
        for name, options in [("classpath", []), ("memory", ["--in-memory"]),
                              ("gui", ["--gui"]), ("own", ["--splash", own]),
                              ("headless", ["--vmargs", "-Xmx64m -Djava.awt.headless=true"]),
                              ("headless-false", ["--vmargs", "-Djava.awt.headless=false"])]:
            exe = os.path.join(BUILD, name + ".exe")
            pack("--jar", jar, "--out", exe, *options)
            cls.exes[name] = exe
        plain = os.path.join(BUILD, "plain.jar")
        fixtures.application_jar(plain)
        cls.exes["none"] = os.path.join(BUILD, "none.exe")
        pack("--jar", plain, "--out", cls.exes["none"])

    def situation(self, case, exe, splash=True):
        s = Situation("splash", case, self.exes[exe])
        s.install(privates={"E/jre": ("server", "17.0.9", None)})
        if splash:
            install(FAKESPLASH, os.path.join(s.folder, "jre", "bin"))
        return s

    def run_case(self, s, env=None):
        return run(s.exe, path=OLD_PATH, env=env)


class OrderTest(SplashCase):
    def test_loaded_by_full_path_after_jvm_dll_and_before_the_vm(self):
        for exe in ("classpath", "memory", "gui"):
            with self.subTest(exe=exe):
                s = self.situation("order " + exe, exe)
                result = self.run_case(s)
                self.assertRan(result)
                exe_path = s.text(r"{E}\Vardemoor.exe").encode("cp1252")
                lines = splash_lines(result.log)
                self.assertEqual(lines, [
                    ("splash-loaded", s.text(r"{E}\jre\bin\splashscreen.dll").encode("cp1252")),
                    ("splash-jvm-loaded", b"yes"),
                    ("splash-init", b""),
                    ("splash-max-postfix", b"img/splash.png"),
                    ("splash-scaled-name", exe_path + b" img/splash.png none"),
                    ("splash-load-memory", loaded(PLAIN)),
                    ("splash-file-jar", b"img/splash.png " + exe_path),
                ])
                # Every splash line comes before the VM is created.
                keys = result.log.keys()
                self.assertLess(keys.index("splash-file-jar"), keys.index("module"))

    def test_the_scaled_variant_for_the_monitors_scale(self):
        rows = [
            # (scale, the name the library asks for, the scale set, the bytes)
            ("2", b"img/splash@2x.png", b"2.00", DOUBLE),
            ("1.5", b"img/splash@150pct.png", b"1.50", HALF_AGAIN),
            # Asked for, but not in the JAR: the image as it is.
            ("3", b"img/splash@3x.png", None, PLAIN),
            ("1", b"none", None, PLAIN),
        ]
        for scale, name, factor, data in rows:
            with self.subTest(scale=scale):
                s = self.situation("scale " + scale, "classpath")
                result = self.run_case(s, env={"FAKESPLASH_SCALE": scale})
                self.assertRan(result)
                log = result.log
                self.assertEqual([v.split(b" ")[-1] for v in log.values("splash-scaled-name")],
                                 [name])
                self.assertEqual(log.values("splash-scale"), [factor] if factor else [])
                self.assertEqual(log.values("splash-load-memory"), [loaded(data)])

    def test_a_splash_file_given_when_packing(self):
        s = self.situation("own", "own")
        result = self.run_case(s, env={"FAKESPLASH_SCALE": "2"})
        self.assertRan(result)
        exe_path = s.text(r"{E}\Vardemoor.exe").encode("cp1252")
        self.assertEqual(result.log.values("splash-load-memory"), [loaded(OWN)])
        self.assertEqual(result.log.values("splash-file-jar"), [b"own.png " + exe_path])
        self.assertEqual(result.log.values("splash-scale"), [])


class NoSplashTest(SplashCase):
    def test_none_without_image_library_or_display(self):
        rows = [
            ("no image", "none", True, None),
            ("headless in the packed options", "headless", True, None),
            ("headless in the options file", "classpath", True, "-Djava.awt.headless=true\n"),
            ("no splash library", "classpath", False, None),
        ]
        for case, exe, splash, options_file in rows:
            with self.subTest(case=case):
                s = self.situation(case, exe, splash=splash)
                if options_file is not None:
                    with open(os.path.join(s.folder, "Vardemoor.vmoptions"), "w") as f:
                        f.write(options_file)
                result = self.run_case(s)
                self.assertRan(result)
                self.assertEqual(splash_lines(result.log), [])

    def test_headless_false_shows_it(self):
        s = self.situation("headless false", "headless-false")
        result = self.run_case(s)
        self.assertRan(result)
        self.assertEqual(result.log.values("splash-load-memory"), [loaded(PLAIN)])

    def test_the_classic_product_loads_no_splash_library(self):
        s = Situation("splash", "classic")
        s.install(privates={"E/jre": ("server", "17.0.9", None)})
        install(FAKESPLASH, os.path.join(s.folder, "jre", "bin"))
        result = run(s.exe, path=OLD_PATH)
        self.assertIn("module", result.log.keys())
        self.assertEqual(splash_lines(result.log), [])


class CloseTest(SplashCase):
    def test_closed_when_the_vm_cannot_be_created(self):
        for exe in ("classpath", "memory"):
            with self.subTest(exe=exe):
                s = self.situation("no vm " + exe, exe)
                result = self.run_case(s, env={"FAKEJVM_FAIL": "create"})
                self.assertEqual((result.status, result.stdout, result.stderr),
                                 (255, b"", plain("vm-failed", "The Java runtime refused to "
                                                  "create its VM.")), result)
                keys = result.log.keys()
                self.assertEqual(keys[-2:], ["CreateJavaVM", "splash-close"])
                self.assertEqual(keys.count("splash-close"), 1)


if __name__ == "__main__":
    unittest.main()

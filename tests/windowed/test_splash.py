"""Splash screens with a real HotSpot hosted in a Windows process under
Wine, on a real display (Xvfb), each screen photographed.

Usage: test_splash.py jdk17 | temurin25 (a runtime that is not installed
makes the script end with realjvm.SKIP_STATUS).

The test runtime's bin\splashscreen.dll is the bridge of
tests/realjvm/bridge/splash.c: it hands the calls to the Linux
libsplashscreen.so of the same JDK, which draws the splash with X11, and
which the hosted VM's java.awt.SplashScreen loads too. SplashApp says
whether it has a splash, draws on it and calls update(), waits while the
test takes its screenshot, opens its first frame and says whether the
splash closed.

BridgeTest: splashprobe.exe shows a splash as java does (jvm.dll loaded,
then the splash library by its full path, SplashInit, SplashLoadMemory
with a PNG's bytes, SplashSetFileJarName) and runs SplashApp: the splash
it showed is the one the VM finds. LauncherTest: packed executables of
SplashApp (the JAR's SplashScreen-Image, --splash, both, an image that
cannot be shown, headless options, a runtime without the library), each
against java -jar of the same JAR with the same options on Linux.
"""

import os
import subprocess
import sys
import tempfile
import time
import unittest

import fixtures
import realjvm
import windowed
import winetest
from winetest import win

JDK = sys.argv[1] if len(sys.argv) > 1 else "jdk17"
CLASSES = os.environ["REALJVM_SPLASH_CLASSES"]
PROBE = os.environ["SPLASH_PROBE"]
# One colour that nothing else on the screen has, and SplashApp's mark.
MAGENTA = (255, 0, 255)
YELLOW = (255, 255, 0)
GREEN = (0, 200, 0)
BLACK = (0, 0, 0)
SHOWN = b"splash: shown\ndrawn and updated\nafter the first frame: closed\n"
NONE = b"splash: none\nafter the first frame: none\n"
HEADLESS = b"headless: no splash\n"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def pixel(png, x, y):
    """The (r, g, b) of a pixel of a screenshot."""
    run = subprocess.run(["convert", png, "-crop", "1x1+%d+%d" % (x, y), "-depth", "8",
                          "rgb:-"], capture_output=True, check=True, timeout=60)
    return tuple(run.stdout[:3])


def screenshot_while_waiting(display, name, wait_file, process):
    """A screenshot of the whole screen while SplashApp waits for
    wait_file (once it has said so, and a moment for update()'s drawing to
    reach the screen); then lets it go on. None when SplashApp ended or
    did not get there within a minute."""
    try:
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and process.poll() is None:
            if os.path.exists(wait_file + ".ready"):
                time.sleep(1)
                return display.screenshot(None, name)
            time.sleep(0.1)
        return None
    finally:
        open(wait_file, "w").close()


def run_with_screenshot(display, command, cwd, extra, name, wait_file):
    """Starts command on display, takes the screenshot of
    screenshot_while_waiting and waits for the end: (status, stdout,
    stderr, the screenshot or None). A start that Wine did not make
    (winetest.wine_did_not_start) is made once more."""
    for attempt in range(2):
        process = windowed.start(display, command, cwd, extra)
        png = screenshot_while_waiting(display, name, wait_file, process)
        status, out, err = windowed.finish(process)
        if png is not None or attempt == 1 or not winetest.wine_did_not_start(status, err):
            return status, out, err, png
        sys.stderr.write("%s did not run under Wine (%d, %r); once more\n" % (
            command, status, err))
        os.remove(wait_file)


class BridgeTest(unittest.TestCase):
    """splashprobe and the splashscreen.dll bridge alone."""

    maxDiff = None

    def setUp(self):
        self.folder = winetest.fresh_dir("windowed", "splash_bridge_" + JDK)
        self.image = os.path.join(self.folder, "magenta.png")
        with open(self.image, "wb") as f:
            f.write(fixtures.png_image(300, 200, MAGENTA))
        winetest.install(os.path.join(CLASSES, "SplashApp.class"), self.folder)
        self.probe = winetest.install(PROBE, self.folder)
        self.home = realjvm.lay_out_java_home(JDK, os.path.join(self.folder, "jre"))
        self.splash = realjvm.add_splash_library(self.home)

    def test_the_launchers_splash_is_the_one_the_vm_finds(self):
        wait_file = os.path.join(self.folder, "go")
        with windowed.Display() as display:
            status, out, err, png = run_with_screenshot(display, [
                winetest.WINE, win(self.probe), self.home.dll_windows, win(self.splash),
                win(self.image), win(self.folder), "SplashApp",
                "-Dsplashapp.wait=" + wait_file], self.folder, realjvm.RUN_ENV,
                "splash_bridge_" + JDK, wait_file)
        self.assertEqual((status, out), (0, b"splash library: loaded\r\nSplashLoadMemory: 1\r\n"
                                            b"VM: created\r\n" + SHOWN), err)
        # 300 x 200 in the middle of 1024 x 768: its corner at (362, 284),
        # where SplashApp drew its 8 x 8 mark.
        self.assertEqual(pixel(png, 512, 384), MAGENTA)
        self.assertEqual(pixel(png, 362 + 150, 284 + 2), MAGENTA)
        self.assertEqual(pixel(png, 362 + 3, 284 + 3), YELLOW)
        self.assertEqual(pixel(png, 100, 100), (0, 0, 0))

    def test_java_jar_prints_the_same(self):
        jar = os.path.join(self.folder, "splash.jar")
        fixtures.make_jar(jar, [("SplashApp.class", read(os.path.join(CLASSES, "SplashApp.class"))),
                                ("images/magenta.png", read(self.image))],
                          manifest="Manifest-Version: 1.0\r\nMain-Class: SplashApp\r\n"
                                   "SplashScreen-Image: images/magenta.png\r\n\r\n")
        wait_file = os.path.join(self.folder, "go-java")
        java = os.path.join(self.home.jdk, "bin", "java")
        with windowed.Display() as display:
            with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
                process = subprocess.Popen(
                    [java, "-Dsplashapp.wait=" + wait_file, "-jar", jar], stdout=out, stderr=err,
                    env=dict(os.environ, DISPLAY=display.name), start_new_session=True)
                png = screenshot_while_waiting(display, "splash_java_" + JDK, wait_file,
                                               process)
                status = process.wait(timeout=windowed.RUN_TIMEOUT)
                out.seek(0)
                err.seek(0)
                self.assertEqual((status, out.read()), (0, SHOWN), err.read())
        self.assertEqual(pixel(png, 512, 384), MAGENTA)
        self.assertEqual(pixel(png, 362 + 3, 284 + 3), YELLOW)


class LauncherTest(unittest.TestCase):
    """Packed executables of SplashApp with the real VM: each case's
    output and screen against java -jar of the same JAR (with the same
    options) on Linux on a display of its own."""

    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.folder = winetest.fresh_dir("windowed", "splash_" + JDK)
        cls.home = realjvm.lay_out_java_home(JDK, os.path.join(cls.folder, "jre"))
        realjvm.add_splash_library(cls.home)
        # A runtime without the splash library, as a jlink image of
        # java.base alone or the stand-in's are.
        cls.bare = realjvm.lay_out_java_home(JDK, os.path.join(cls.folder, "bare", "jre"))
        app = read(os.path.join(CLASSES, "SplashApp.class"))
        magenta = fixtures.png_image(300, 200, MAGENTA)
        cls.green = os.path.join(cls.folder, "green.png")
        with open(cls.green, "wb") as f:
            f.write(fixtures.png_image(200, 300, GREEN))
        cls.jars = {}
        for name, value, entries in [
                ("splash", "images/magenta.png", [("images/magenta.png", magenta)]),
                ("none", None, []),
                ("missing", "images/gone.png", [("images/magenta.png", magenta)]),
                ("not-image", "images/magenta.png", [("images/magenta.png", b"<svg/>" * 20)])]:
            manifest = "Manifest-Version: 1.0\r\nMain-Class: SplashApp\r\n"
            if value is not None:
                manifest += "SplashScreen-Image: %s\r\n" % value
            jar = os.path.join(cls.folder, name + ".jar")
            fixtures.make_jar(jar, [("SplashApp.class", app)] + entries,
                              manifest=manifest + "\r\n")
            cls.jars[name] = jar

    def pack(self, name, jar, options, vmargs, warning):
        """SplashApp's JAR packed into name/SplashApp.exe; its path and the
        wait file that --vmargs names, with the case's options after it."""
        exe = os.path.join(self.folder, name, "SplashApp.exe")
        os.makedirs(os.path.dirname(exe), exist_ok=True)
        wait = os.path.join(self.folder, name, "go")
        text = " ".join(["-Dsplashapp.wait=" + wait] + vmargs)
        run = subprocess.run([windowed.PACK, "--jar", self.jars[jar], "--out", exe,
                              "--vmargs", text, "--min-java", "8"] + options, capture_output=True,
                             timeout=120)
        expected = b"" if warning is None else (
            "quelvan-pack: warning: %s %s\n" % (self.jars[jar], warning)).encode()
        self.assertEqual((run.returncode, run.stdout, run.stderr), (0, b"", expected))
        return exe, wait

    def launch(self, name, exe, wait, home=None):
        """Runs the executable with the runtime beside it (a copy of
        home's); its status, its output and the screenshot."""
        jre = os.path.join(os.path.dirname(exe), "jre")
        if not os.path.exists(jre):
            os.symlink((home or self.home).unix, jre)
        with windowed.Display() as display:
            return run_with_screenshot(display, [winetest.WINE, win(exe)], os.path.dirname(exe),
                                       realjvm.RUN_ENV, "splash_%s_%s" % (name, JDK), wait)

    def java_jar(self, name, jar, *options):
        """java -jar on Linux on a display of its own: status, output and
        the screenshot."""
        wait = os.path.join(self.folder, name, "go-java")
        os.makedirs(os.path.dirname(wait), exist_ok=True)
        java = os.path.join(self.home.jdk, "bin", "java")
        with windowed.Display() as display:
            with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
                process = subprocess.Popen(
                    [java, "-Dsplashapp.wait=" + wait] + list(options) + ["-jar", self.jars[jar]],
                    stdout=out, stderr=err, env=dict(os.environ, DISPLAY=display.name),
                    start_new_session=True)
                png = screenshot_while_waiting(display, "splash_java_%s_%s" % (name, JDK), wait,
                                               process)
                status = process.wait(timeout=windowed.RUN_TIMEOUT)
                out.seek(0)
                err.seek(0)
                return status, out.read(), err.read(), png

    def test_each_case_as_java_jar_shows_it(self):
        missing = ("names the SplashScreen-Image images/gone.png, which it lacks: the "
                   "executable shows no splash")
        not_image = ("names the SplashScreen-Image images/magenta.png, which is no PNG, GIF, "
                     "JPEG or BMP image: the executable shows no splash")
        headless = ["-Djava.awt.headless=true"]
        rows = [
            # (case, JAR, packing options, --vmargs, packing warning, options
            #  file, runtime, java's options, output, colour mid-screen)
            ("class-path", "splash", [], [], None, None, None, [], SHOWN, MAGENTA),
            ("in-memory", "splash", ["--in-memory"], [], None, None, None, [], SHOWN, MAGENTA),
            ("gui", "splash", ["--gui"], [], None, None, None, [], SHOWN, MAGENTA),
            ("splash-option", "none", ["--splash", self.green], [], None, None, None,
             ["-splash:" + self.green], SHOWN, GREEN),
            ("both", "splash", ["--splash", self.green], [], None, None, None,
             ["-splash:" + self.green], SHOWN, GREEN),
            ("missing", "missing", [], [], missing, None, None, [], NONE, BLACK),
            ("not-image", "not-image", [], [], not_image, None, None, [], NONE, BLACK),
            ("headless-vmargs", "splash", [], headless, None, None, None, headless, HEADLESS,
             BLACK),
            ("headless-file", "splash", [], [], None, "-Djava.awt.headless=true\n", None,
             headless, HEADLESS, BLACK),
            # java -jar has its library: the same output as without an image.
            ("no-library", "splash", [], [], None, None, "bare", None, NONE, BLACK),
        ]
        for (case, jar, options, vmargs, warning, options_file, runtime, java_options, output,
             colour) in rows:
            with self.subTest(case=case):
                exe, wait = self.pack(case, jar, options, vmargs, warning)
                if options_file is not None:
                    with open(os.path.join(os.path.dirname(exe), "SplashApp.vmoptions"), "w") as f:
                        f.write(options_file)
                status, out, err, png = self.launch(
                    case, exe, wait, self.bare if runtime == "bare" else None)
                self.assertEqual((status, out), (0, output), err)
                self.assertIsNotNone(png, "SplashApp never waited")
                self.assertEqual(pixel(png, 512, 384), colour)
                if java_options is not None:
                    status, out, err, png = self.java_jar(case, jar, *java_options)
                    self.assertEqual((status, out), (0, output), err)
                    self.assertIsNotNone(png, "SplashApp never waited")
                    self.assertEqual(pixel(png, 512, 384), colour)


if __name__ == "__main__":
    realjvm.skip_unless_present(JDK)
    unittest.main(argv=sys.argv[:1], verbosity=2)

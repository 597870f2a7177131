"""The test runtime's splashscreen.dll (tests/realjvm/bridge/splash.c) with
a real HotSpot hosted in a Windows program under Wine, on a real display
(Xvfb).

Usage: test_splash_bridge.py jdk17 | temurin25 (a runtime that is not
installed makes the script end with realjvm.SKIP_STATUS).

splashprobe.exe shows a splash as java does (jvm.dll loaded, then the
runtime's bin\\splashscreen.dll by its full path, SplashInit,
SplashLoadMemory with a PNG's bytes, SplashSetFileJarName), then runs
SplashApp in the VM. The Linux libsplashscreen.so that the bridge forwards
to draws the splash with X11; SplashApp's SplashScreen.getSplashScreen()
finds that same splash, draws on it and calls update(), and the splash
closes when SplashApp opens its first frame. java -jar of a JAR that names
the same PNG in SplashScreen-Image, on Linux on the same kind of display,
prints the same lines.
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
SHOWN = b"splash: shown\ndrawn and updated\nafter the first frame: closed\n"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def pixel(png, x, y):
    """The (r, g, b) of a pixel of a screenshot."""
    run = subprocess.run(["convert", png, "-crop", "1x1+%d+%d" % (x, y), "-depth", "8",
                          "rgb:-"], capture_output=True, check=True, timeout=60)
    return tuple(run.stdout[:3])


def screenshot_while_waiting(display, name, wait_file, process):
    """A screenshot of the whole screen once the splash has had time to
    show, while SplashApp waits for wait_file; then lets it go on."""
    try:
        deadline = time.monotonic() + 60
        png = None
        while time.monotonic() < deadline and process.poll() is None:
            time.sleep(1)
            png = display.screenshot(None, name)
            if pixel(png, 512, 384) == MAGENTA:
                # Give update()'s drawing its moment too.
                time.sleep(1)
                png = display.screenshot(None, name)
                break
        return png
    finally:
        open(wait_file, "w").close()


class SplashBridgeTest(unittest.TestCase):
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
            process = windowed.start(display, [
                winetest.WINE, win(self.probe), self.home.dll_windows, win(self.splash),
                win(self.image), win(self.folder), "SplashApp",
                "-Dsplashapp.wait=" + wait_file], self.folder, realjvm.RUN_ENV)
            png = screenshot_while_waiting(display, "splash_bridge_" + JDK, wait_file, process)
            status, out, err = windowed.finish(process)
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


if __name__ == "__main__":
    realjvm.skip_unless_present(JDK)
    unittest.main(argv=sys.argv[:1], verbosity=2)

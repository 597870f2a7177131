"""A Swing program in a windowed executable, with a real HotSpot hosted in
the launcher's process (tests/realjvm) and a real display (Xvfb, Wine's X11
driver, the prefix of tests/windowed).

Usage: test_swing.py jdk17 | temurin25 (a runtime that is not installed
makes the script end with realjvm.SKIP_STATUS).

The program (WindowedApp) opens a window and closes it on a timer; the
executable, packed with --gui, as the JAR itself on the class path and in
memory (Loader defines its classes), ends with 0 once the window is gone,
as DestroyJavaVM waits for AWT to shut down. The hosted VM is a Linux one: it draws with X11 directly (its window
is an X window on the test's display, found by its title) and writes to
the Linux descriptors of the Wine process, where the test reads what the
program says.
"""

import glob
import os
import sys
import time
import unittest

import fixtures
import realjvm
import windowed
import winetest
from winetest import win

JDK = sys.argv[1] if len(sys.argv) > 1 else "jdk17"
CLASSES = os.environ["WINDOWED_CLASSES"]
TITLE = "Windowed test program"


def swing_jar(path):
    """The JAR of WindowedApp and its nested classes."""
    entries = [(os.path.basename(p), open(p, "rb").read())
               for p in sorted(glob.glob(os.path.join(CLASSES, "WindowedApp*.class")))]
    assert entries, "no WindowedApp classes in " + CLASSES
    fixtures.make_jar(path, entries,
                      manifest="Manifest-Version: 1.0\r\nMain-Class: WindowedApp\r\n\r\n")
    return path


class SwingTest(unittest.TestCase):
    maxDiff = None

    def test_a_swing_window_opens_closes_and_the_start_ends_with_0(self):
        folder = winetest.fresh_dir("windowed", "swing_" + JDK)
        jar = swing_jar(os.path.join(folder, "app.jar"))
        realjvm.lay_out_java_home(JDK, os.path.join(folder, "jre"))
        # The executable that is itself the JAR, and one that reads it in
        # memory.
        for kind, options in (("class-path", []), ("in-memory", ["--in-memory"])):
            with self.subTest(kind=kind):
                exe = windowed.pack(os.path.join(folder, "Swing-%s.exe" % kind), "--gui",
                                    *options, jar=jar)
                with windowed.Display() as display:
                    status, out, err, window = self.photographed(display, exe, folder, kind)
                self.assertEqual((status, out), (0, b"window opened\nwindow closed\n"), err)
                self.assertIsNotNone(window, "the window never showed")

    def photographed(self, display, exe, folder, kind):
        """Runs exe on display, photographing its window while it is open;
        (status, stdout, stderr, the window or None). A start that Wine did
        not make (winetest.wine_did_not_start) is made once more."""
        for attempt in range(2):
            # Three seconds open: long enough to find and photograph it.
            process = windowed.start(display, [winetest.WINE, win(exe), "3000"], folder,
                                     realjvm.RUN_ENV)
            try:
                window = display.find_window(TITLE, timeout=60, process=process)
                if window is not None:
                    # Swing paints the window's content a moment after it shows.
                    time.sleep(1)
                    display.screenshot(window, "swing_%s_%s" % (JDK, kind))
            finally:
                status, out, err = windowed.finish(process)
            if window is not None or attempt == 1 or not winetest.wine_did_not_start(status,
                                                                                    err):
                return status, out, err, window
            sys.stderr.write("%s did not run under Wine (%d, %r); once more\n" % (
                exe, status, err))


if __name__ == "__main__":
    realjvm.skip_unless_present(JDK)
    unittest.main(argv=sys.argv[:1], verbosity=2)

"""Windowed executables on a real display: Xvfb, Wine's X11 driver, and a
Wine prefix of their own (tests/windowed/make_display_prefix.py).

A windowed executable started as Explorer starts it (no console, no
standard handles: startwindowed.exe --no-console) shows the launcher's
messages in one message box: found by its title on the X display
(xdotool), its text read from the Windows side (boxtext.exe: the dialog's
static control), a screenshot kept in WINDOWED_ARTIFACTS, closed with the
Return key; the exit status is the console executable's.

Usage: test_display.py (unittest arguments)
"""

import os
import unittest

import fixtures
import windowed
import winetest
from winetest import win

VM_MESSAGE = "JavaVM を作成できませんでした。"
MAIN_MESSAGE = "main が実装されていません。"


def no_runtime_answer(case):
    return ("No %d-bit Java runtime found; looked in C:\\windowed\\%s\\jre, C:\\windowed\\jre, "
            "JAVA_HOME (not set), the registry, the installation folders and the DLL search "
            "path." % (winetest.BITS, case))


# Each row: case, the tool's options (--in-memory where the stand-in fails
# a step only that kind takes), whether the stand-in VM is the
# private runtime, the steps it fails, the box's title and text (lines
# joined by LF), and the exit status as Wine reports it.
BOXES = [
    ("no runtime", ["--in-memory", "--gui", "--product-name", "Zoë 日本 Ωμέγα"], False, "",
     "Zoë 日本 Ωμέγα", VM_MESSAGE + "\n" + no_runtime_answer("no_runtime"), 255),
    # Without a product name the box bears the executable's file name.
    ("main missing", ["--in-memory", "--gui"], True, "GetStaticMethodID:main",
     "Windowed.exe", MAIN_MESSAGE, 247),
    # Started from Explorer there is no console to attach to.
    ("attach without console",
     ["--in-memory", "--gui", "--attach-console", "--product-name", "Attached"],
     False, "", "Attached", VM_MESSAGE + "\n" + no_runtime_answer("attach_without_console"), 255),
    # The executable that is itself the JAR, before its VM exists.
    ("class path", ["--gui"], False, "", "Windowed.exe",
     VM_MESSAGE + "\n" + no_runtime_answer("class_path"), 255),
    # A folder named outside the code page is named exactly.
    ("Zoë日本Ωμέγα\U0001F600", ["--gui", "--product-name", "Exact"], False, "", "Exact",
     VM_MESSAGE + "\n" + no_runtime_answer("Zoë日本Ωμέγα\U0001F600"), 255),
]


class MessageBoxTest(unittest.TestCase):
    maxDiff = None

    def test_the_messages_appear_in_one_box(self):
        with windowed.Display() as display:
            for name, options, runtime, fail, title, text, status in BOXES:
                with self.subTest(name):
                    case = name.replace(" ", "_")
                    folder = winetest.fresh_dir("windowed", case)
                    if runtime:
                        winetest.plant_runtime(os.path.join(folder, "jre"))
                    exe = win(windowed.pack(os.path.join(folder, "Windowed.exe"), *options))
                    start, boxtext = windowed.install_helpers(folder)
                    process = windowed.start(display, [winetest.WINE, start, "--no-console", exe],
                                             folder, {"FAKEJVM_FAIL": fail})
                    window = None
                    try:
                        shown = windowed.box_text(display, boxtext, title, folder)
                        window = display.find_window(title)
                        png = display.screenshot(window, case)
                    finally:
                        if window is not None:
                            display.xdotool("key", "--window", window, "Return")
                        got = windowed.finish(process)
                    self.assertEqual(shown, text)
                    self.assertGreater(os.path.getsize(png), 0)
                    self.assertEqual(got, (status, b"", b""))

    def test_the_splash_closes_before_the_box(self):
        # The stand-in splash library logs its calls to the stand-in VM's
        # log, which the test reads while the box is still shown.
        folder = winetest.fresh_dir("windowed", "splash_box")
        winetest.plant_runtime(os.path.join(folder, "jre"))
        winetest.install(os.environ["FAKESPLASH_DLL"], os.path.join(folder, "jre", "bin"))
        image = os.path.join(folder, "splash.png")
        with open(image, "wb") as f:
            f.write(fixtures.png_image(4, 4, (255, 0, 255)))
        exe = win(windowed.pack(os.path.join(folder, "Windowed.exe"), "--in-memory", "--gui",
                                "--splash", image))
        log = os.path.join(folder, "fake.log")
        start, boxtext = windowed.install_helpers(folder)
        with windowed.Display() as display:
            process = windowed.start(display, [winetest.WINE, start, "--no-console", exe], folder,
                                     {"FAKEJVM_FAIL": "GetStaticMethodID:main",
                                      "FAKEJVM_LOG": win(log)})
            window = None
            try:
                shown = windowed.box_text(display, boxtext, "Windowed.exe", folder)
                window = display.find_window("Windowed.exe")
                with open(log, "rb") as f:
                    during = winetest.Log(f.read())
            finally:
                if window is not None:
                    display.xdotool("key", "--window", window, "Return")
                got = windowed.finish(process)
        self.assertEqual(shown, MAIN_MESSAGE)
        self.assertEqual(got, (247, b"", b""))
        keys = during.keys()
        self.assertIn("splash-load-memory", keys)
        self.assertEqual(keys[-1], "splash-close", during.entries)


if __name__ == "__main__":
    unittest.main(verbosity=2)

"""Windowed executables on a real display: Xvfb, Wine's X11 driver, and a
Wine prefix of their own (tests/windowed/make_display_prefix.py).

A windowed executable started as Explorer starts it (no console, no
standard handles: startwindowed.exe --no-console) shows the launcher's
messages in one message box: found by its title on the X display
(xdotool), its text read from the Windows side (boxtext.exe: the dialog's
static control), a screenshot kept in WINDOWED_ARTIFACTS, closed with the
Return key; the exit status is the console executable's.

With --java-download-url the box of a start without a usable runtime asks
whether to open the page: Yes (Return, the box's default button) opens it
with the prefix's browser for https, urlrecorder.exe, which writes the URL
it was given to opened.txt beside it; No (the n key) opens nothing.

Usage: test_display.py (unittest arguments)
"""

import os
import subprocess
import sys
import time
import unittest

import fixtures
import windowed
import winetest
from winetest import win

PACK = os.environ["QUELVAN_PACK"]
RECORDED = os.path.join(winetest.DRIVE_C, "browser", "opened.txt")
DDECLIENT = os.environ["FORWARDING_DDECLIENT"]
URL = "https://example.com/get-java?for=Zo%C3%AB&os=windows"


def no_runtime_answer(case):
    return ("No %d-bit Java runtime found; looked in C:\\windowed\\%s\\jre, C:\\windowed\\jre, "
            "JAVA_HOME (not set), the registry, the installation folders and the DLL search "
            "path." % (winetest.BITS, case))


def box(key, details, app, java="6 or later"):
    """A message box's text: the message's lines joined by LF."""
    return "\n".join(winetest.plain_lines(key, details, app, java))


# Each row: case, the tool's options (--in-memory where the stand-in fails
# a step only that kind takes), the private runtime (None: none), the steps
# it fails, the box's title and text, and the exit status as Wine reports
# it. {F} in a text stands for the case's Windows folder.
BOXES = [
    ("no runtime", ["--in-memory", "--gui", "--product-name", "Zoë 日本 Ωμέγα"], None, "",
     "Zoë 日本 Ωμέγα", box("no-runtime", no_runtime_answer("no_runtime"), "Zoë 日本 Ωμέγα"),
     255),
    # Without a product name the box bears the executable's file name.
    ("main missing", ["--in-memory", "--gui"], winetest.FAKEJVM, "GetStaticMethodID:main",
     "Windowed.exe",
     box("start-failed", "The main class has no main(String[]) method.", "Windowed.exe"), 247),
    ("vm refused", ["--in-memory", "--gui"], winetest.FAKEJVM, "create", "Windowed.exe",
     box("vm-failed", "The Java runtime refused to create its VM.", "Windowed.exe"), 255),
    ("outside the bounds", ["--in-memory", "--gui", "--min-java", "17"], winetest.FAKEJVM, "",
     "Windowed.exe",
     box("wrong-version", "Java runtime {F}\\jre\\bin\\client\\jvm.dll has no release file "
         "(Java 6 or older), older than the 17 this application needs.", "Windowed.exe",
         "17 or later"), 255),
    ("wrong bitness", ["--in-memory", "--gui"], winetest.FAKEJVM_OTHER, "", "Windowed.exe",
     box("wrong-bitness", "Java runtime {F}\\jre\\bin\\client\\jvm.dll is %d-bit: use the %d-bit "
         "executable." % (winetest.OTHER_BITS, winetest.OTHER_BITS), "Windowed.exe"), 255),
    ("options file", ["--in-memory", "--gui"], winetest.FAKEJVM, "", "Windowed.exe",
     box("options-file", "{F}\\Windowed.vmoptions, line 1: the environment variable "
         "QUELVAN_UNSET is not set (write %% for a percent sign).", "Windowed.exe"), 256 - 13),
    ("damaged", ["--in-memory", "--gui", "--product-name", "Lost"], winetest.FAKEJVM, "",
     "Windowed.exe", box("damaged", "The executable's launch settings are damaged: pack the "
                         "application again", "Windowed.exe"), 256 - 12),
    # Started from Explorer there is no console to attach to.
    ("attach without console",
     ["--in-memory", "--gui", "--attach-console", "--product-name", "Attached"],
     None, "", "Attached", box("no-runtime", no_runtime_answer("attach_without_console"),
                               "Attached"), 255),
    # The executable that is itself the JAR, before its VM exists.
    ("class path", ["--gui"], None, "", "Windowed.exe",
     box("no-runtime", no_runtime_answer("class_path"), "Windowed.exe"), 255),
    # A folder named outside the code page is named exactly.
    ("Zoë日本Ωμέγα\U0001F600", ["--gui", "--product-name", "Exact"], None, "", "Exact",
     box("no-runtime", no_runtime_answer("Zoë日本Ωμέγα\U0001F600"), "Exact"), 255),
]

# A German set made from the template: every text changed, the
# placeholders kept.
GERMAN = {
    "no-runtime": "{app} braucht Java {java}, aber auf diesem Computer wurde keines gefunden. "
                  "Installieren Sie es und starten Sie {app} dann erneut.\\n{details}",
    "wrong-bitness": "Das Java auf diesem Computer passt nicht zu dieser Ausgabe von {app} "
                     "(32-Bit und 64-Bit). Installieren Sie Java {java} der anderen Art.\\n"
                     "{details}",
    "wrong-version": "{app} braucht Java {java}; das Java auf diesem Computer ist eine andere "
                     "Version.\\n{details}",
    "unusable-runtime": "{app} hat Java gefunden, kann es aber nicht verwenden. Installieren "
                        "Sie Java {java} erneut.\\n{details}",
    "vm-failed": "Java konnte {app} nicht starten.\\n{details}",
    "damaged": "Die Programmdatei von {app} ist beschädigt.\\n{details}",
    "options-file": "Eine Java-Option von {app} ist nicht verwendbar.\\n{details}",
    "not-forwarded": "{app} läuft bereits, hat diese Anfrage aber nicht angenommen.\\n{details}",
    "start-failed": "{app} konnte nicht starten: ein Teil fehlt.\\n{details}",
    "download-question": "Die Webseite öffnen, auf der Sie Java {java} bekommen?",
    "java-at-least": "{min} oder neuer",
    "java-at-most": "{max} oder älter",
    "java-between": "{min} bis {max}",
    "java-exactly": "genau {min}",
}


def german_set(path):
    """Writes the German set, made line by line from the tool's template
    (whose keys must be GERMAN's), to path; returns path."""
    template = subprocess.run([PACK, "--messages-template"], capture_output=True, check=True,
                              timeout=60).stdout.decode("utf-8")
    lines, keys = [], []
    for line in template.splitlines():
        if line and not line.startswith("#"):
            key, text = line.split("=", 1)
            assert GERMAN[key] != text, key
            keys.append(key)
            line = key + "=" + GERMAN[key]
        lines.append(line)
    assert sorted(keys) == sorted(GERMAN), keys
    with open(path, "w", encoding="utf-8", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")
    return path


def show(display, folder, exe, title, extra=None, screenshot=None, key="Return"):
    """Starts exe as Explorer does, reads the text of its box titled title,
    saves a screenshot (when named; it must not be empty), presses key in
    the box; the text and (status, stdout, stderr). A start that Wine ended
    before the program ran (winetest.wine_did_not_start) is made once
    more; the helper that starts exe ends with 200 when it cannot."""
    start, boxtext = windowed.install_helpers(folder)
    for attempt in range(2):
        process = windowed.start(display, [winetest.WINE, start, "--no-console", exe], folder,
                                 extra)
        window = None
        try:
            shown = windowed.box_text_while(display, boxtext, title, folder, process)
            if shown is not None:
                window = display.find_window(title)
                if screenshot is not None:
                    png = display.screenshot(window, screenshot)
                    assert os.path.getsize(png) > 0, png
        finally:
            if window is not None:
                display.xdotool("key", "--window", window, key)
            got = windowed.finish(process)
        if shown is not None:
            return shown, got
        if attempt == 1 or not winetest.wine_did_not_start(got[0], got[2], (1, 200)):
            raise AssertionError("%s ended showing no box titled %r: %r" % (exe, title, got))
        sys.stderr.write("%s was not started by Wine (%r); once more\n" % (exe, got))


class MessageBoxTest(unittest.TestCase):
    maxDiff = None

    def test_the_messages_appear_in_one_box(self):
        with windowed.Display() as display:
            for name, options, runtime, fail, title, text, status in BOXES:
                with self.subTest(name):
                    case = name.replace(" ", "_")
                    folder = winetest.fresh_dir("windowed", case)
                    if runtime is not None:
                        winetest.plant_runtime(os.path.join(folder, "jre"), runtime)
                    exe = windowed.failing_executable(folder, name, "Windowed", options)
                    shown, got = show(display, folder, exe, title, {"FAKEJVM_FAIL": fail},
                                      screenshot=case)
                    self.assertEqual(shown, text.replace("{F}", win(folder)))
                    self.assertEqual(got, (status, b"", b""))

    def test_a_start_the_running_instance_did_not_take_says_why(self):
        # A holder of the instance mutex that serves nothing, as a first
        # instance that hangs: the second start gives up after its wait.
        with windowed.Display() as display:
            folder = winetest.fresh_dir("windowed", "not_forwarded")
            exe = windowed.failing_executable(folder, "not forwarded", "Second",
                                              ["--gui", "--forward", "--product-name", "Busy"])
            client = win(winetest.install(DDECLIENT, folder))
            holder = windowed.start(display, [winetest.WINE, client, "QUELVAN:MUTEX:Second.exe",
                                              "hold"], folder)
            try:
                time.sleep(2)
                shown, got = show(display, folder, exe, "Busy", screenshot="not_forwarded")
            finally:
                holder.kill()
                windowed.finish(holder)
            self.assertEqual(shown, box("not-forwarded", "Fail to forward command line to the "
                                        "running instance", "Busy"))
            self.assertEqual(got, (256 - 11, b"", b""))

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
        self.assertEqual(shown, box("start-failed", "The main class has no main(String[]) method.",
                                    "Windowed.exe"))
        self.assertEqual(got, (247, b"", b""))
        keys = during.keys()
        self.assertIn("splash-load-memory", keys)
        self.assertEqual(keys[-1], "splash-close", during.entries)


class DownloadPageTest(unittest.TestCase):
    """The Yes/No box of an executable packed with --java-download-url."""

    maxDiff = None

    def setUp(self):
        if os.path.exists(RECORDED):
            os.remove(RECORDED)

    def recorded(self):
        """The URLs the prefix's browser was asked to open, waiting a few
        seconds for one (the shell starts it on its own)."""
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and not os.path.exists(RECORDED):
            time.sleep(0.2)
        if not os.path.exists(RECORDED):
            return []
        with open(RECORDED, encoding="utf-8") as f:
            return f.read().splitlines()

    def run_box(self, case, options, key, extra=None, screenshot=None, title="Zoë's App"):
        folder = winetest.fresh_dir("windowed", case)
        exe = win(windowed.pack(os.path.join(folder, "App.exe"), "--gui", "--product-name",
                                title, "--java-download-url", URL, *options))
        with windowed.Display() as display:
            shown, got = show(display, folder, exe, title, extra, screenshot, key)
            # Before the display's end stops every process of the prefix.
            return shown, got, self.recorded()

    def test_yes_opens_the_page_and_the_status_stays(self):
        shown, got, opened = self.run_box("download_yes", ["--min-java", "17"], "Return",
                                          screenshot="download_english")
        self.assertEqual(shown, box("no-runtime", no_runtime_answer("download_yes"), "Zoë's App",
                                    "17 or later")
                         + "\n\nOpen the web page where you can get Java 17 or later?")
        self.assertEqual(got, (255, b"", b""))
        self.assertEqual(opened, [URL])

    def test_no_opens_nothing_and_the_status_stays(self):
        shown, got, opened = self.run_box("download_no", [], "n")
        self.assertTrue(shown.endswith("\n\nOpen the web page where you can get Java 6 or later?"),
                        shown)
        self.assertEqual(got, (255, b"", b""))
        self.assertEqual(opened, [])

    def test_a_german_user_reads_the_german_set(self):
        # Wine takes the UI language from the locale of the Wine process:
        # LC_ALL=de_DE.UTF-8 gives GetUserDefaultUILanguage 0x0407 (de-DE),
        # for which the set "de" is chosen. That locale is not installed
        # here, and Wine then gives the X window a title that xdotool does
        # not find unless it is ASCII.
        german = german_set(os.path.join(winetest.fresh_dir("windowed", "german_set"), "de.txt"))
        shown, got, opened = self.run_box(
            "download_german", ["--max-java", "21", "--messages", "de=" + german], "n",
            {"LC_ALL": "de_DE.UTF-8"}, screenshot="download_german", title="Meine App")
        self.assertEqual(shown, (
            "Meine App braucht Java 21 oder älter, aber auf diesem Computer wurde keines "
            "gefunden. Installieren Sie es und starten Sie Meine App dann erneut.\n%s\n\nDie "
            "Webseite öffnen, auf der Sie Java 21 oder älter bekommen?"
            % no_runtime_answer("download_german")))
        self.assertEqual(got, (255, b"", b""))
        self.assertEqual(opened, [])


if __name__ == "__main__":
    unittest.main(verbosity=2)

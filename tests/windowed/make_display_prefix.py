"""Makes the Wine prefix of the display tests once (64-bit, or 32-bit for
the 32-bit tests), with Wine's X11
graphics driver (the other Wine tests' prefix has the null driver, which
shows no window), and the font linking that a Windows system has, so that
Japanese text renders. Each run makes urlrecorder.exe its browser.

A prefix made by an earlier run is kept (making one takes several
seconds); what a run may have left behind is cleared each time. Wine is
started on an Xvfb server of this script's own while it sets up.
"""

import os
import shutil
import sys

import windowed
import winetest

PREFIX = winetest.PREFIX
WINE = winetest.WINE
WINESERVER = os.environ.get("WINESERVER", "wineserver")
STAMP = os.path.join(PREFIX, "made-by-tests")

# Debian's Wine has no Tahoma, which Windows draws dialogs with; Wine then
# takes DejaVu Sans. Windows links its dialog fonts to a Japanese one (MS UI
# Gothic); here IPA Gothic (fonts-ipafont-gothic) is linked to DejaVu Sans.
FONT_SETTINGS = [
    (r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes",
     "Tahoma", "REG_SZ", "DejaVu Sans"),
    (r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink",
     "DejaVu Sans", "REG_MULTI_SZ", "ipag.ttf,IPAGothic"),
]


def call(display, *command, extra=None):
    """Runs a command in the prefix on the display; output to a log file
    (a wineserver started here outlives this script)."""
    arch = os.environ.get("WINEARCH", "win64")  # win32 for the 32-bit tests
    env = display.environment(dict(WINEARCH=arch, **(extra or {})))
    status = winetest.run_logged(command, env,
                                 os.path.join(os.path.dirname(PREFIX), "make_prefix.log"))
    if status != 0:
        sys.exit("%s failed with %d" % (command, status))


def main():
    if not os.path.exists(STAMP):
        shutil.rmtree(PREFIX, ignore_errors=True)
        os.makedirs(os.path.dirname(PREFIX), exist_ok=True)
        winetest.prepare_new_prefix(PREFIX)
        with windowed.Display() as display:
            # No Mono or Gecko installers: the tests need neither.
            call(display, WINE, "wineboot", "-i", extra={"WINEDLLOVERRIDES": "mscoree,mshtml="})
            call(display, WINESERVER, "-w")
            for key, name, kind, value in FONT_SETTINGS:
                call(display, WINE, "reg", "add", key, "/v", name, "/t", kind, "/d", value, "/f")
            call(display, WINESERVER, "-w")
        open(STAMP, "w").close()
    for name in ("windowed", "logs", "browser"):
        shutil.rmtree(os.path.join(PREFIX, "drive_c", name), ignore_errors=True)
    # The browser for https and http URLs, which ShellExecuteW "open" runs:
    # Wine 8 reads the command from HKLM\Software\Classes (HKCR), not from
    # the user's classes.
    recorder = winetest.install(os.environ["WINDOWED_URLRECORDER"],
                                os.path.join(PREFIX, "drive_c", "browser"))
    with windowed.Display() as display:
        for scheme in ("https", "http"):
            call(display, WINE, "reg", "add", r"HKCR\%s\shell\open\command" % scheme, "/ve",
                 "/t", "REG_SZ", "/d", '"%s" "%%1"' % winetest.win(recorder), "/f")
        call(display, WINESERVER, "-w")
    shutil.rmtree(windowed.ARTIFACTS, ignore_errors=True)
    print("prefix ready:", PREFIX)


if __name__ == "__main__":
    main()

"""Makes the Wine tests' own prefix (64-bit, or 32-bit for the i686 build's
tests) once, and readies it for a run.

A prefix made by an earlier run is kept (making one takes several
seconds); what a run may have left behind is cleared each time.
"""

import os
import shutil
import sys

import winetest

PREFIX = os.environ["WINEPREFIX"]
WINE = os.environ.get("WINE", "wine")
WINESERVER = os.environ.get("WINESERVER", "wineserver")
WINEARCH = os.environ.get("WINEARCH", "win64")  # win32 for the 32-bit tests
STAMP = os.path.join(PREFIX, "made-by-tests")


def call(*command, check=True, extra=None):
    """Runs a command with the prefix's environment, output to our stderr."""
    env = dict(os.environ, WINEPREFIX=PREFIX, WINEARCH=WINEARCH,
               WINEDEBUG=winetest.START_ERRORS_SHOWN, LANG="C.UTF-8")
    env.update(extra or {})
    status = winetest.run_logged(command, env,
                                 os.path.join(os.path.dirname(PREFIX), "make_prefix.log"))
    if check and status != 0:
        sys.exit("%s failed with %d" % (command, status))
    return status


def main():
    if not os.path.exists(STAMP):
        shutil.rmtree(PREFIX, ignore_errors=True)
        winetest.prepare_new_prefix(PREFIX)
        # No Mono or Gecko installers: the tests need neither.
        call(WINE, "wineboot", "-i", extra={"WINEDLLOVERRIDES": "mscoree,mshtml="})
        call(WINESERVER, "-w")
        # Headless graphics driver: DDE needs it without a display.
        call(WINE, "reg", "add", r"HKCU\Software\Wine\Drivers", "/v", "Graphics",
             "/d", "null", "/f")
        call(WINESERVER, "-w")
        open(STAMP, "w").close()
    # No registered runtime unless a test writes one: none in either
    # registry view, under any key the launcher reads.
    winetest.write_registry()
    for name in ("failures", "arguments", "runtime", "registry", "capacity",
                 "dllsearch", "search", "generations", "logs", "Apps", "windowed"):
        shutil.rmtree(os.path.join(PREFIX, "drive_c", name), ignore_errors=True)
    print("prefix ready:", PREFIX)


if __name__ == "__main__":
    main()

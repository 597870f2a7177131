"""Helpers of the tests of windowed executables (quelvan-pack --gui).

    pack(out, *options)            an executable of a JAR, packed
    run_on_terminal(command, ...)  a Wine command with a terminal as its
                                   console; what reached the terminal
    Display()                      an Xvfb server of the test's own, and
                                   Wine's X11 driver drawing on it
    MessageBox                     a message box on that display: its text
                                   read from the Windows side, a screenshot,
                                   and the key that closes it

Environment (CTest sets it): that of tests/wine, plus QUELVAN_PACK (the
build machine's tool), WINDOWED_START (startwindowed.exe) and
WINDOWED_BOXTEXT (boxtext.exe), and WINDOWED_ARTIFACTS, a folder for the
screenshots.
"""

import fcntl
import os
import pty
import re
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import tty

import winetest
from winetest import win

PACK = os.environ["QUELVAN_PACK"]
START = os.environ["WINDOWED_START"]
BOXTEXT = os.environ["WINDOWED_BOXTEXT"]
ARTIFACTS = os.environ["WINDOWED_ARTIFACTS"]

# The longest a start may take: a message box that nobody closes would
# otherwise keep a test waiting for ever.
RUN_TIMEOUT = 60

# Cursor and erase sequences that Wine's console writes around text.
_ESCAPES = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")


def pack(out, *options, jar=winetest.APP_JAR):
    """Packs a JAR (by default the application's) into out with these
    options, for the architecture under test; the tool must succeed
    without a word."""
    arch = ["--arch", "x86"] if winetest.BITS == 32 else []
    run = subprocess.run([PACK, "--jar", jar, "--out", out] + arch + list(options),
                         capture_output=True, timeout=120)
    assert (run.returncode, run.stdout, run.stderr) == (0, b"", b""), run
    return out


def failing_executable(folder, case, exe_name, options):
    """Packs <exe_name>.exe in folder with options for a failure case:
    "options file" gets an options file with a variable that is not set,
    "damaged" launch settings that cannot be read. Its Windows path."""
    path = pack(os.path.join(folder, exe_name + ".exe"), *options)
    if case == "options file":
        with open(os.path.join(folder, exe_name + ".vmoptions"), "w") as f:
            f.write("-Dx=%QUELVAN_UNSET%\n")
    if case == "damaged":
        with open(path, "rb") as f:
            data = f.read()
        assert data.count(b"kind=in-memory") == 1
        with open(path, "wb") as f:
            f.write(data.replace(b"kind=in-memory", b"kind=inXmemory"))
    return win(path)


def install_helpers(folder):
    """Copies startwindowed.exe and boxtext.exe into folder (inside drive
    C); returns their Windows paths."""
    return (win(winetest.install(START, folder)), win(winetest.install(BOXTEXT, folder)))


def _stop(process):
    """Ends a process that this test started, and the processes it started
    in its own session."""
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait()


def run_on_terminal(command, cwd, env, stdout=None):
    """Runs command with a pseudo-terminal (raw, 400 columns, so that Wine
    neither wraps lines nor adds CRs) as its standard input, output and
    error, or with stdout (an open file) as its standard output. Wine gives
    a console program started so a console on that terminal. Returns the
    exit status and the bytes that reached the terminal, without Wine's
    cursor sequences. A start that Wine did not make
    (winetest.wine_did_not_start) is made once more."""
    for attempt in range(2):
        status, received = _run_on_terminal_once(command, cwd, env, stdout)
        if attempt == 1 or not winetest.wine_did_not_start(status, received):
            return status, received
        sys.stderr.write("%s did not run under Wine (%d, %r); once more\n" % (
            command, status, received))
        if stdout is not None:
            stdout.seek(0)
            stdout.truncate()


def _run_on_terminal_once(command, cwd, env, stdout):
    """One start of run_on_terminal."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 400, 0, 0))
    tty.setraw(slave)
    process = subprocess.Popen(command, cwd=cwd, env=env, stdin=slave,
                               stdout=stdout if stdout is not None else slave, stderr=slave,
                               start_new_session=True)
    os.close(slave)
    received = b""
    deadline = time.monotonic() + RUN_TIMEOUT
    quiet_since = None
    try:
        # A wineserver that this command started holds the terminal open
        # after the program ends: read until the program has ended and the
        # terminal has been quiet for a moment, not until it closes.
        while True:
            if time.monotonic() > deadline:
                _stop(process)
                raise AssertionError("%s did not end within %d s; terminal: %r"
                                     % (command, RUN_TIMEOUT, received))
            ready, _, _ = select.select([master], [], [], 0.1)
            if ready:
                try:
                    data = os.read(master, 4096)
                except OSError:
                    data = b""
                received += data
                if data:
                    quiet_since = None
                    continue
            if process.poll() is not None:
                quiet_since = quiet_since or time.monotonic()
                if time.monotonic() - quiet_since > 0.5:
                    break
    finally:
        os.close(master)
    return process.wait(), _ESCAPES.sub(b"", received)


class Display:
    """An Xvfb server of the test's own (the first free display), which
    Wine's X11 driver draws on while the test runs; stopped, with every
    process of the test's Wine prefix, at the end."""

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
             "-nolisten", "tcp"], pass_fds=[write_end], stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write_end)
        number = b""
        ready, _, _ = select.select([read_end], [], [], 30)
        while ready:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
            if number.endswith(b"\n"):
                break
        os.close(read_end)
        if not number.strip():
            _stop(self.server)
            raise AssertionError("Xvfb did not start")
        self.name = ":" + number.decode("ascii").strip()
        return self

    def environment(self, extra=None):
        """The environment of a Wine process that draws on this display."""
        env = winetest.wine_environment(extra)
        env["DISPLAY"] = self.name
        return env

    def xdotool(self, *arguments):
        """Runs xdotool on this display; its standard output."""
        run = subprocess.run(["xdotool"] + list(arguments), capture_output=True, timeout=60,
                             env=dict(os.environ, DISPLAY=self.name))
        return run.returncode, run.stdout.decode("utf-8")

    def find_window(self, title, timeout=30, process=None):
        """The X id of the window titled exactly title, once it is shown
        (a window has its title before it is mapped), waiting for it; None
        when process (of start), given, ends first."""
        pattern = "^" + re.sub(r"([.\[\]()*+?{}|^$\\])", r"\\\1", title) + "$"
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            status, out = self.xdotool("search", "--onlyvisible", "--name", pattern)
            if status == 0 and out.split():
                return out.split()[0]
            if process is not None and process.poll() is not None:
                return None
            time.sleep(0.2)
        raise AssertionError("no window titled %r on %s" % (title, self.name))

    def screenshot(self, window, name):
        """Saves the window (None: the whole screen) as ARTIFACTS/name.png
        (by xwd, then convert); returns the path."""
        os.makedirs(ARTIFACTS, exist_ok=True)
        dump = os.path.join(ARTIFACTS, name + ".xwd")
        png = os.path.join(ARTIFACTS, name + ".png")
        which = ["-root"] if window is None else ["-id", window]
        subprocess.run(["xwd", "-silent"] + which + ["-out", dump], check=True, timeout=60,
                       env=dict(os.environ, DISPLAY=self.name))
        subprocess.run(["convert", dump, png], check=True, timeout=60)
        os.remove(dump)
        return png

    def __exit__(self, *exc):
        # Wine's desktop process draws on this display: it goes first.
        subprocess.run([os.environ.get("WINESERVER", "wineserver"), "-k"],
                       env=dict(os.environ, WINEPREFIX=winetest.PREFIX), timeout=60)
        self.server.terminate()
        try:
            self.server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            _stop(self.server)
        return False


def start(display, command, cwd, extra=None):
    """Starts a Wine command on the display; its output goes to files.
    Returns the process, to be handed to finish."""
    out = tempfile.TemporaryFile()
    err = tempfile.TemporaryFile()
    process = subprocess.Popen(command, cwd=cwd, env=display.environment(extra),
                               stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                               start_new_session=True)
    process.files = (out, err)
    return process


def finish(process):
    """Waits for a process of start (at most RUN_TIMEOUT seconds); its exit
    status, standard output and standard error."""
    try:
        status = process.wait(timeout=RUN_TIMEOUT)
    except subprocess.TimeoutExpired:
        _stop(process)
        raise AssertionError("%s did not end within %d s" % (process.args, RUN_TIMEOUT))
    outputs = []
    for f in process.files:
        f.seek(0)
        outputs.append(f.read())
        f.close()
    return status, outputs[0], outputs[1]


def box_text_while(display, boxtext, title, cwd, process):
    """The text of the message box titled title that process (of start)
    shows, as box_text reads it; None when process ends first, with no
    such box shown."""
    reader = start(display, [winetest.WINE, boxtext, title], cwd)
    while reader.poll() is None and process.poll() is None:
        time.sleep(0.1)
    if reader.poll() is None:
        _stop(reader)
        for f in reader.files:
            f.close()
        return None
    status, out, err = finish(reader)
    if status != 0:
        raise AssertionError("no message box titled %r: %d %r %r" % (title, status, out, err))
    return out.decode("utf-8")


def box_text(display, boxtext, title, cwd):
    """The text of the message box titled title, as Windows holds it (read
    by boxtext.exe, Windows path boxtext)."""
    status, out, err = finish(start(display, [winetest.WINE, boxtext, title], cwd))
    if status != 0:
        raise AssertionError("no message box titled %r: %d %r %r" % (title, status, out, err))
    return out.decode("utf-8")

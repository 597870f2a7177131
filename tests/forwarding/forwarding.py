"""Helpers of the forwarding tests: launcher processes that run side by side.

Builds on the Wine test harness (tests/wine/winetest.py): its prefix, its
environment and the stand-in VM's log. A case folder holds copies of the
variant executables under a file name of the case's own, so that no two
cases share an instance name, and a private runtime with the stand-in
jvm.dll. The first instance's main waits until a release file appears,
so a test decides how long the first instance lives.
"""

import os
import re
import signal
import struct
import subprocess
import time

import winetest
from winetest import WINE, win

DDECLIENT = os.environ["FORWARDING_DDECLIENT"]
VARIANTS = os.environ["FORWARDING_VARIANTS"]  # folder of the flag variants

# Longest wait for anything the tests expect to happen.
PATIENCE = 60.0

# How long a later start waits for the holder of the instance mutex to
# serve before it gives up on its command line.
SERVICE_WAIT = 10.0

# What a later start writes when its command line was not acknowledged
# (the text-mode stream makes the final LF CR LF).
MSG_NOT_FORWARDED = b"Fail to forward command line to the running instance\r\r\n"
# What a later start writes when its command line holds characters outside
# the ANSI code page and the running instance is of an earlier version,
# which cannot take them; the exit status is the same.
MSG_NOT_TAKEN = (b"Fail to forward command line to the running instance: it is of an earlier"
                 b" version, which takes only characters of the system code page\r\r\n")
# ... and its exit status, -11, as the shell sees it.
STATUS_NOT_FORWARDED = 256 - 11

# Wine's own user32.dll of the architecture under test, which holds its
# DDE library.
WINE_USER32 = os.environ["WINE_USER32_DLL"]


def exported_functions(path):
    """(image base, size of image, sorted [(rva, name)]) of the named
    exports of a PE32 or PE32+ DLL."""
    with open(path, "rb") as f:
        data = f.read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections_count, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    wide = struct.unpack_from("<H", data, optional)[0] == 0x20B
    if wide:
        base, = struct.unpack_from("<Q", data, optional + 24)
    else:
        base, = struct.unpack_from("<I", data, optional + 28)
    image_size, = struct.unpack_from("<I", data, optional + 56)
    export_rva, = struct.unpack_from("<I", data, optional + (112 if wide else 96))
    sections = [struct.unpack_from("<8xIIII", data, optional + optional_size + 40 * i)
                for i in range(sections_count)]

    def offset(rva):
        for size, address, _, raw in sections:
            if address <= rva < address + size:
                return rva - address + raw
        raise ValueError("rva %x outside every section" % rva)

    directory = offset(export_rva)
    names_count, functions_rva, names_rva, ordinals_rva = struct.unpack_from(
        "<4xIIII", data, directory + 20)
    exports = []
    for i in range(names_count):
        name_at = offset(struct.unpack_from("<I", data, offset(names_rva) + 4 * i)[0])
        ordinal, = struct.unpack_from("<H", data, offset(ordinals_rva) + 2 * i)
        rva, = struct.unpack_from("<I", data, offset(functions_rva) + 4 * ordinal)
        exports.append((rva, data[name_at:data.index(b"\0", name_at)].decode("ascii")))
    return base, image_size, sorted(exports)


def wine_fault(stderr):
    """The exported function of Wine's user32 in which a Wine crash report
    on stderr places the fault ("DdeConnect", say); None when stderr holds
    no such report or the fault lies outside user32."""
    match = re.search(rb"wine: Unhandled .* at address ([0-9A-Fa-f]+)", stderr)
    if match is None:
        return None
    base, image_size, exports = exported_functions(WINE_USER32)
    rva = int(match.group(1), 16) - base
    if not 0 <= rva < image_size:
        return None
    below = [name for start, name in exports if start <= rva]
    return below[-1] if below else None


class Call:
    """One call of main as the stand-in logged it: the role of the calling
    thread ("creator": the thread that created the VM; "attached": a thread
    attached to the VM; "foreign": neither), process and thread ids, and
    the arguments."""

    def __init__(self, role, pid, tid):
        self.role = role
        self.pid = pid
        self.tid = tid
        self.arguments = []

    def __repr__(self):
        return "Call(%s, tid %d, %r)" % (self.role, self.tid, self.arguments)


def calls(log):
    """The calls of main in a stand-in log, in the order they were logged.
    Each call's lines are logged as one block, so the "arg" lines after a
    "main" line are its arguments. A block that is still being written
    (fewer "arg" lines than "main" counts) is left out."""
    result = []
    expected = []
    for key, value in log.entries:
        if key == "main-thread":
            role, pid, tid = value.decode("ascii").split()
            result.append(Call(role, int(pid), int(tid)))
            expected.append(None)
        elif key == "main" and result:
            expected[-1] = int(value)
        elif key == "arg" and result:
            result[-1].arguments.append(value.decode("utf-8"))
    if result and expected[-1] != len(result[-1].arguments):
        result.pop()
    return result


def processes_in(folder):
    """Ids of the processes of this prefix whose command line names folder
    (by its Unix or Windows path): what a case started and has not ended.
    The Windows path is the same in every prefix, so a process counts only
    when it runs in this one."""
    marks = [folder.lower().encode(), win(folder).lower().encode()]
    prefix = b"WINEPREFIX=" + winetest.PREFIX.encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(os.path.join("/proc", entry, "cmdline"), "rb") as f:
                command = f.read().lower()
            with open(os.path.join("/proc", entry, "environ"), "rb") as f:
                environment = f.read().split(b"\0")
        except OSError:
            continue
        if prefix in environment and any(mark in command for mark in marks):
            found.append(int(entry))
    return found


def read_log(path):
    """The stand-in log as far as whole lines have been written to it."""
    with open(path, "rb") as f:
        data = f.read()
    return winetest.Log(data[:data.rfind(b"\n") + 1])


class Process:
    """A launcher (or other Windows program) started under Wine in the
    background, with output and stand-in log in files of the case."""

    count = 0

    def __init__(self, case, exe, args=(), env=None, program=None):
        """program: the program text that Wine is given; the executable's
        Windows path unless set (a bare name is searched in its folder)."""
        Process.count += 1
        stem = os.path.join(case.folder, "run%03d" % Process.count)
        self.log_path = stem + ".log"
        self.out_path = stem + ".out"
        self.err_path = stem + ".err"
        open(self.log_path, "wb").close()
        # The stand-in logs which thread calls main. Without Wine's debugger
        # a crashed process ends at once (instead of hanging in it) and
        # leaves the crash report on its stderr.
        extra = {"FAKEJVM_LOG": win(self.log_path), "FAKEJVM_LOG_CALLERS": "1",
                 "WINEDLLOVERRIDES": "winedbg.exe=d"}
        extra.update(env or {})
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            self.popen = subprocess.Popen(
                [WINE, program or win(exe)] + list(args), cwd=os.path.dirname(exe),
                stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                env=winetest.wine_environment(extra))
        case.processes.append(self)

    def wait(self, timeout=PATIENCE):
        return self.popen.wait(timeout)

    def running(self):
        return self.popen.poll() is None

    def stdout(self):
        with open(self.out_path, "rb") as f:
            return f.read()

    def stderr(self):
        with open(self.err_path, "rb") as f:
            return f.read()

    def log(self):
        return read_log(self.log_path)

    def calls(self):
        return calls(self.log())

    def wine_fault(self):
        """Where in Wine's user32 this (ended) process crashed, if it did."""
        return wine_fault(self.stderr())

    def ended_by_wine(self):
        """Why Wine itself ended this (ended) process before it could hand
        anything over: "DdeConnect" when DdeConnect crashed it (see
        Case.forward), "start" when Wine could not make the process
        (winetest.wine_did_not_start); None otherwise."""
        if winetest.wine_did_not_start(self.wait(), self.stderr()):
            return "start"
        return "DdeConnect" if self.wine_fault() == "DdeConnect" else None

    def kill(self):
        if self.running():
            self.popen.kill()
            self.popen.wait(PATIENCE)


class Case(winetest.WineTestCase):
    """A test case with a folder of its own in the prefix's drive C, the
    processes it started, and the release file of its first instance."""

    def setUp(self):
        name = self.id().split(".")[-1]
        self.folder = winetest.fresh_dir("forwarding", type(self).__name__, name)
        self.release_path = os.path.join(self.folder, "release")
        winetest.plant_runtime(os.path.join(self.folder, "jre"))
        self.ddeclient_exe = winetest.install(DDECLIENT, self.folder)
        self.processes = []
        self.addCleanup(self.end_processes)

    def end_processes(self):
        """Lets a first instance return from main and ends whatever is still
        running after that; a Windows process of this case that is still
        alive then (one the case did not start itself, say) fails it."""
        self.release()
        deadline = time.monotonic() + PATIENCE
        for process in self.processes:
            try:
                process.wait(max(0.1, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                process.kill()
        left = processes_in(self.folder)
        for pid in left:
            os.kill(pid, signal.SIGKILL)
        self.assertEqual(left, [], "processes left behind")

    def executable(self, variant, name):
        """A copy of a variant executable under a file name of this case."""
        return winetest.install(os.path.join(VARIANTS, variant + ".exe"), self.folder,
                                name + ".exe")

    def service(self, exe):
        """The instance name of an executable: mutex and DDE service."""
        return "QUELVAN:MUTEX:" + os.path.basename(exe)

    def start_first(self, exe, args=(), env=None):
        """Starts a first instance whose main waits for the release file."""
        extra = {"FAKEJVM_MAIN_WAIT_FILE": win(self.release_path)}
        extra.update(env or {})
        return Process(self, exe, args, extra)

    def release(self):
        """Lets the first instance's own main return."""
        open(self.release_path, "ab").close()

    def ddeclient(self, *args):
        """Runs the raw DDE client to its end: (status, stdout)."""
        process = Process(self, self.ddeclient_exe, args)
        status = process.wait()
        return status, process.stdout().decode("ascii").strip()

    def wait_for_service(self, exe, first):
        """Waits until the first instance's DDE service is registered."""
        deadline = time.monotonic() + PATIENCE
        while time.monotonic() < deadline:
            self.assertTrue(first.running(), "first instance ended: %r" % first.stderr())
            if self.ddeclient(self.service(exe), "probe")[0] == 0:
                return
            time.sleep(0.1)
        self.fail("the service of %s was never registered" % exe)

    def wait_until(self, condition, what):
        """Polls condition() until it gives a true value, which it returns."""
        deadline = time.monotonic() + PATIENCE
        while time.monotonic() < deadline:
            value = condition()
            if value:
                return value
            time.sleep(0.05)
        self.fail("gave up waiting: " + what)

    def wait_for_calls(self, first, count):
        """Waits until the first instance has logged count calls of main,
        its own included; returns them. Fails at once when it has ended."""
        def enough():
            found = first.calls()
            if len(found) < count and not first.running():
                self.fail("the first instance ended with %d after %r; stderr %r"
                          % (first.wait(), found, first.stderr()))
            return len(found) >= count and found
        return self.wait_until(enough, "%d calls of main" % count)

    def finish_first(self, first):
        """Releases the first instance and checks that it ends cleanly:
        status 0, every attached thread detached before the VM was gone."""
        self.release()
        self.assertEqual(first.wait(), 0, first.stderr())
        log = first.log()
        keys = log.keys()
        # A class-path product's main thread detaches itself too, as java's.
        self.assertEqual(keys.count("AttachCurrentThread"),
                         log.values("DetachCurrentThread").count(b""))
        self.assertEqual(keys[-1], "DestroyJavaVM-done")
        return log

    def forward(self, exe, args=(), **options):
        """Starts a second instance and checks that it ended as one.

        Under Wine 8, DdeConnect itself now and then crashes a process (it
        takes an error status for its conversation; once in some hundreds
        of starts, mostly under load), and now and then Wine cannot make the
        process at all (winetest.wine_did_not_start). Such a start never reached a
        transaction, so nothing was sent: it is made again, at most twice.
        Any other crash fails the case."""
        for attempt in range(3):
            second = Process(self, exe, args, **options)
            second.wait()
            if second.ended_by_wine() is None:
                break
        self.assertSecondEnded(second)
        return second

    def assertSecondEnded(self, second):
        """A second start: status 0, no output, no VM (the stand-in never
        ran in it)."""
        self.assertEqual(second.wait(), 0, second.stderr())
        self.assertEqual((second.stdout(), second.stderr()), (b"", b""))
        self.assertEqual(second.log().entries, [], "a second start ran the VM")

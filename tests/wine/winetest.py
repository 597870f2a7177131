"""Shared helpers of the Wine tests.

CTest hands over, through the environment, the tests' own Wine prefix and
the files under test. A test lays out a case folder inside the prefix's
drive C (executable, private runtime, lib folders, policy file), runs the
launcher under Wine and reads what the stand-in jvm.dll logged.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zlib

PREFIX = os.environ["WINEPREFIX"]
DRIVE_C = os.path.join(PREFIX, "drive_c")
WINE = os.environ.get("WINE", "wine")
PRODUCT = os.environ["WINETEST_PRODUCT"]  # Vardemoor.exe
# The architecture under test: 64 (the x86_64 build, a 64-bit prefix) or
# 32 (the i686 build, a 32-bit prefix under the 32-bit Wine).
BITS = int(os.environ.get("WINETEST_BITS", "64"))
OTHER_BITS = 96 - BITS
VARIANTS = os.environ["WINETEST_VARIANTS"]  # folder of the variant executables
FAKEJVM = os.environ["FAKEJVM_DLL"]
FAKEJVM_NOENTRY = os.environ["FAKEJVM_NOENTRY_DLL"]
FAKEJVM_DEP = os.environ["FAKEJVM_DEP_DLL"]  # needs fakedep.dll
FAKEDEP = os.environ["FAKEDEP_DLL"]
FAKEJVM_OTHER = os.environ["FAKEJVM_OTHER_DLL"]  # the stand-in of the other bitness
LOADER_CLASS = os.environ["LOADER_CLASS"]
TOOLKIT_CLASS = os.environ["TOOLKIT_CLASS"]
APP_JAR = os.environ["APP_JAR"]
ENVRUN = os.environ.get("ENVRUN")  # envrun.exe: variables outside the code page

# The inherited PATH that most cases start from.
OLD_PATH = r"C:\Windows\system32;C:\Windows"

JAVASOFT_KEY = r"HKLM\SOFTWARE\JavaSoft\Java Runtime Environment"


def _message(text):
    """A launcher message as it arrives on redirected standard error: the
    Shift_JIS bytes, whose final LF the text-mode stream made CR LF."""
    data = text.encode("cp932")
    assert data.endswith(b"\r\n")
    return data[:-1] + b"\r\n"


MSG_VM = _message("JavaVM を作成できませんでした。\r\n")
MSG_CLASSLOADER = _message("ClassLoader が見つかりません。\r\n")
MSG_FIND_GETSYSTEM = _message("Fail to find method: ClassLoader#getSystemClassLoader()\r\n")
MSG_EXEC_GETSYSTEM = _message("Fail to execute method: ClassLoader#getSystemClassLoader()\r\n")
MSG_TOOLKIT = _message("Fialed to define class: Toolkit\r\n")
MSG_LOADER = _message("Fail to define class: Loader\r\n")
MSG_LOAD = _message("Fail to find method: Loader#load(byte[])\r\n")
MSG_MAIN = _message("main が実装されていません。\r\n")


# The built-in English first lines of the messages of an executable with
# launch settings (launcher/report/messages.cpp), by key; {app} and {java}
# as str.format fills them in.
PLAIN = {
    "no-runtime": "{app} needs Java {java}, and none was found on this computer. Install it, "
                  "then start {app} again.",
    "wrong-bitness": "The Java on this computer does not match this edition of {app}: one is "
                     "32-bit, the other 64-bit. Install Java {java} of the other kind, or use "
                     "the other edition of {app}.",
    "wrong-version": "{app} needs Java {java}, and the Java on this computer is another "
                     "version. Install Java {java}, then start {app} again.",
    "unusable-runtime": "{app} found Java on this computer but cannot use it. Installing Java "
                        "{java} again may help.",
    "vm-failed": "Java could not start {app}. Installing {app} again may help.",
    "damaged": "{app} cannot start because its program file is damaged. Install {app} again.",
    "options-file": "{app} cannot start because one of its Java options cannot be used. If you "
                    "changed its options file, correct or remove that line, then start {app} "
                    "again.",
    "not-forwarded": "{app} is running already, but it did not take this request. Wait a "
                     "moment, then try again.",
    "start-failed": "{app} could not start: part of it is missing or damaged. Install {app} "
                    "again.",
}


def plain_lines(key, details, app="Vardemoor.exe", java="6 or later"):
    """The lines of a message of an executable with launch settings in its
    built-in English: the first line with the application's name and the
    Java versions filled in, then the technical line (none for "")."""
    return [PLAIN[key].format(app=app, java=java)] + ([details] if details else [])


def plain(key, details, app="Vardemoor.exe", java="6 or later", encoding="cp1252"):
    """That message as it arrives on redirected standard error: each line
    in the code page ("?" for each UTF-16 unit of a character it lacks),
    ending in CR CR LF as the fixed messages do."""
    def units(line):
        return "".join(c if ord(c) < 0x10000 or encoding == "utf-8" else c + c for c in line)
    return b"".join(units(line).encode(encoding, "replace") + b"\r\r\n"
                    for line in plain_lines(key, details, app, java))


def answer(text):
    """The line after the VM message that says why no runtime could be
    used, as it arrives on redirected standard error (CR CR LF)."""
    return text.encode("cp1252") + b"\r\r\n"


def not_found_line(*private_runtimes, java_home=None):
    """The answer line of the product under test that found no runtime at all."""
    return ("No %d-bit Java runtime found; looked in %s, JAVA_HOME (%s), the registry, "
            "the installation folders and the DLL search path."
            % (BITS, ", ".join(private_runtimes), java_home or "not set"))


def not_found(*private_runtimes, java_home=None):
    """That answer as it arrives on redirected standard error."""
    return answer(not_found_line(*private_runtimes, java_home=java_home))


def described(exception):
    """What the stand-in VM prints for a pending exception."""
    return b'Exception in thread "main" ' + exception.encode("ascii") + b"\r\n"


def variant(name):
    """Unix path of a variant executable built beside the tests."""
    return os.path.join(VARIANTS, name + ".exe")


def file_facts(path):
    """Size and CRC-32 (8 hex digits) of a file, as the stand-in logs them."""
    with open(path, "rb") as f:
        data = f.read()
    return "%d %08x" % (len(data), zlib.crc32(data))


def win(path):
    """The Windows name (C:\\...) of a Unix path inside drive C."""
    relative = os.path.relpath(path, DRIVE_C)
    if relative == ".":
        return "C:\\"
    assert not relative.startswith(".."), path
    return "C:\\" + relative.replace("/", "\\")


def prepare_new_prefix(prefix):
    """Readies an empty folder to become a Wine prefix of the architecture
    under test (before wineboot). Debian's 32-bit user32.dll imports
    zlib1.dll, which Wine does not bring: without it every program that
    imports user32 (wineboot among them) ends with status 53."""
    if BITS == 32:
        install("/usr/i686-w64-mingw32/lib/zlib1.dll",
                os.path.join(prefix, "drive_c", "windows", "system32"))


def fresh_dir(*parts):
    """An empty folder drive_c/<parts>, made anew; returns its Unix path."""
    path = os.path.join(DRIVE_C, *parts)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def install(source, folder, name=None):
    """Copies source into folder (made if needed); returns the new path."""
    os.makedirs(folder, exist_ok=True)
    target = os.path.join(folder, name or os.path.basename(source))
    shutil.copyfile(source, target)
    return target


def plant_runtime(jre, dll=None):
    """Makes a private runtime folder jre with jvm.dll in bin/client."""
    install(dll or FAKEJVM, os.path.join(jre, "bin", "client"), "jvm.dll")


def make_home(home, vm="server", version=None, dll=None, layout=""):
    """Makes a runtime home: jvm.dll (the stand-in, or dll) in
    home/<layout>/bin/<vm>, and a release file naming version (none when
    version is None, as in Java 6 and older). layout "jre" is the shape of
    a JDK of Java 8 and older. Returns home."""
    folder = os.path.join(home, layout, "bin", vm) if layout else os.path.join(home, "bin", vm)
    install(dll or FAKEJVM, folder, "jvm.dll")
    if version is not None:
        with open(os.path.join(home, "release"), "w", newline="\n") as f:
            f.write('IMPLEMENTOR="Tests"\nJAVA_VERSION="%s"\nOS_NAME="Windows"\n' % version)
    return home


# Every key below which the launcher looks for runtimes in the registry.
REGISTRY_ROOTS = [r"SOFTWARE\JavaSoft", r"SOFTWARE\Eclipse Adoptium", r"SOFTWARE\AdoptOpenJDK",
                  r"SOFTWARE\Eclipse Foundation", r"SOFTWARE\Microsoft\JDK",
                  r"SOFTWARE\Amazon Corretto", r"SOFTWARE\Azul Systems", r"SOFTWARE\BellSoft",
                  r"SOFTWARE\SapMachine", r"SOFTWARE\Semeru"]


def _registry_key(hive, key):
    """The full name of key (below SOFTWARE\\...) in hive: HKLM, HKCU, or
    HKLM32, the 32-bit view of HKLM, which a 64-bit process reaches as
    SOFTWARE\\WOW6432Node (reg import /reg:32 writes there but does not
    delete there under Wine 8). A 32-bit prefix has only the one view:
    there HKLM32 is HKLM itself."""
    if hive == "HKLM32" and BITS == 32:
        hive = "HKLM"
    if hive == "HKLM32":
        return "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node" + key[len("SOFTWARE"):]
    return {"HKLM": "HKEY_LOCAL_MACHINE", "HKCU": "HKEY_CURRENT_USER"}[hive] + "\\" + key


def write_registry(entries=()):
    """Removes every runtime registered where the launcher looks (HKLM,
    HKCU, the 32-bit view of HKLM), then writes entries: (hive, key,
    {value name: text}); all in one Wine process. The .reg file is UTF-16,
    which holds any text."""
    lines = ["Windows Registry Editor Version 5.00", ""]
    lines += ["[-%s]" % _registry_key(hive, root) for hive in ("HKLM", "HKCU", "HKLM32")
              for root in REGISTRY_ROOTS]
    for hive, key, values in entries:
        lines.append("[%s]" % _registry_key(hive, key))
        for name, text in values.items():
            lines.append('"%s"="%s"' % (name, text.replace("\\", "\\\\")))
    logs = os.path.join(DRIVE_C, "logs")
    os.makedirs(logs, exist_ok=True)
    handle, path = tempfile.mkstemp(suffix=".reg", dir=logs)
    with os.fdopen(handle, "wb") as f:
        f.write(b"\xff\xfe" + ("\r\n".join(lines) + "\r\n").encode("utf-16-le"))
    try:
        wine("reg", "import", win(path))
    finally:
        os.remove(path)


def touch(path):
    """Makes an empty file (and its folder)."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    open(path, "wb").close()


class Log:
    """The stand-in VM's log: lines "<key> <value>" with %XX escapes."""

    def __init__(self, data):
        self.entries = []
        for line in data.split(b"\n"):
            if not line:
                continue
            key, _, value = line.partition(b" ")
            value = re.sub(rb"%([0-9A-F]{2})", lambda m: bytes([int(m.group(1), 16)]), value)
            self.entries.append((key.decode("ascii"), value))

    def keys(self):
        return [key for key, _ in self.entries]

    def values(self, key):
        return [value for k, value in self.entries if k == key]

    def text(self, key):
        """The one value of key, as ANSI text (the launcher's code page)."""
        values = self.values(key)
        if len(values) != 1:
            raise AssertionError("%s logged %d times: %r" % (key, len(values), self.entries))
        return values[0].decode("cp1252")

    def options(self):
        return [value.decode("cp1252") for value in self.values("option")]

    def created(self):
        return self.values("CreateJavaVM") == [b"ok"]

    def arguments(self):
        """The String[] handed to main, decoded from UTF-8."""
        return [value.decode("utf-8") for value in self.values("arg")]


class Result:
    def __init__(self, status, stdout, stderr, log):
        self.status = status
        self.stdout = stdout
        self.stderr = stderr
        self.log = log

    def __repr__(self):
        return "status %d, stdout %r, stderr %r, log %r" % (
            self.status, self.stdout, self.stderr, self.log.entries)


# Now and then Wine ends a process with status 1 before its program has
# run, when the process's shared user data cannot be mapped (measured: 2 of
# 3,000 starts of cmd made four at a time under load; a storm of twenty
# launcher starts once lost one to the same end). It says so only on its
# error channel for memory, which every process started here leaves on
# (wine_environment), all other diagnostics off. A program that starts
# another then sees its CreateProcess fail: cmd, running a batch file, says
# it cannot recognise the command and ends with 9009, of which a Linux
# parent sees the low byte, 49 (measured: 1 of 4,000 batch files under
# load); envrun.exe and startwindowed.exe end with 200. Such a start did
# nothing and may be made again.
START_ERRORS_SHOWN = "-all,err+virtual"
_START_FAILURE = re.compile(
    rb"err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data:"
    rb" [0-9A-Fa-f]+\n")
NOT_STARTED = (1, 9009 & 0xFF, 200)


def wine_did_not_start(status, stderr, statuses=NOT_STARTED):
    """True when a process's exit status and standard error say that Wine
    ended it, or the program it started, before that program ran: the
    status is one of statuses and standard error begins with Wine's line
    (what follows is the starting program's word on it)."""
    return status in statuses and _START_FAILURE.match(stderr) is not None


def wine_environment(extra=None):
    """The environment for a Wine process: the tests' prefix, no Wine
    diagnostics but its start failures, the C.UTF-8 locale (ANSI code page
    1252), and nothing inherited that the launcher or the stand-in would
    read."""
    env = {name: value for name, value in os.environ.items()
           if not name.startswith("FAKEJVM_")}
    for name in ("JAVA_HOME", "LC_ALL", "LC_CTYPE", "WINEPATH", "WINEDLLOVERRIDES"):
        env.pop(name, None)
    env.update(WINEPREFIX=PREFIX, WINEDEBUG=START_ERRORS_SHOWN, LANG="C.UTF-8")
    env.update(extra or {})
    return env


def wine(*arguments, check=True):
    """Runs a Wine command (e.g. reg) quietly; returns its exit status."""
    for attempt in range(2):
        with tempfile.TemporaryFile() as out:
            # Output goes to a file, not a pipe: a wineserver started by
            # this command would otherwise hold the pipe open.
            status = subprocess.run([WINE] + list(arguments), stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=out, env=wine_environment(),
                                    timeout=120).returncode
            out.seek(0)
            output = out.read()
        # Under load Wine has failed to start its own reg.exe at all, saying
        # "ShellExecuteEx failed", ending with 1 and nothing else, or
        # failing as wine_did_not_start says. The commands run here (reg
        # add, delete, import) do the same again, so such a run is made
        # once more.
        if status == 0 or attempt == 1 or not (
                b"ShellExecuteEx failed" in output or (status == 1 and output == b"")
                or wine_did_not_start(status, output)):
            break
        sys.stderr.write("wine %s did not run (%d %r); once more\n" % (arguments, status, output))
    if check and status != 0:
        raise AssertionError("wine %s: %d %r" % (arguments, status, output))
    return status


def run_command(command, env, cwd=None, timeout=120):
    """Runs command (a Wine command) with env, its standard output and
    error going to files (not pipes: a wineserver started by it would hold
    a pipe open); returns its exit status, standard output and standard
    error. A start that Wine did not make (wine_did_not_start) is made
    once more."""
    for attempt in range(2):
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            status = subprocess.run(list(command), cwd=cwd, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=err, env=env, timeout=timeout).returncode
            out.seek(0)
            err.seek(0)
            stdout, stderr = out.read(), err.read()
        if attempt == 1 or stdout or not wine_did_not_start(status, stderr):
            return status, stdout, stderr
        sys.stderr.write("%s did not run under Wine (%d, %r); once more\n" % (
            command, status, stderr))


def wine_output(*arguments, extra=None):
    """Runs a Wine command (e.g. reg query) with extra in its environment;
    as run_command."""
    return run_command([WINE] + list(arguments), wine_environment(extra))


def run_logged(command, env, log_path):
    """Runs command (a Wine command, or wineserver) with env as run_command
    does, its output appended to the file log_path; its exit status."""
    status, stdout, stderr = run_command(command, env, timeout=600)
    with open(log_path, "ab") as log:
        log.write(stdout + stderr)
    return status


def run(exe, args=(), cwd=None, path=None, env=None, name=None, variables=None,
        exact_variables=None):
    """Runs exe (a Unix path inside drive C, started as the Windows path
    name, by default its name on drive C) under Wine and returns its
    Result. With path set, a batch file sets PATH to exactly that value
    first (an empty text unsets it); args are passed without a shell.
    variables ({name: value}) are Windows environment variables that a
    batch file sets first: Wine gives a process started from Linux its own
    values of some (ProgramFiles, USERPROFILE, LOCALAPPDATA) whatever the
    Linux environment holds. A batch file is read in the code page:
    exact_variables (PATH among them) are set by envrun.exe instead,
    whatever their characters."""
    name = name or win(exe)
    logs = os.path.join(DRIVE_C, "logs")
    os.makedirs(logs, exist_ok=True)
    handle, log_path = tempfile.mkstemp(suffix=".log", dir=logs)
    os.close(handle)
    extra = {"FAKEJVM_LOG": win(log_path)}
    extra.update(env or {})
    if exact_variables:
        assert path is None and not variables
        command = ([WINE, ENVRUN] + ["%s=%s" % item for item in exact_variables.items()] +
                   ["--", name] + list(args))
    else:
        command = command_for(name, args, path, log_path, variables)
    for attempt in range(2):
        result = _run_once(command, cwd or os.path.dirname(exe), extra, log_path)
        # Nothing printed or logged, and an exit status of 1 with nothing
        # else (seen twice under full load) or as wine_did_not_start says:
        # Wine did not run the program. The launcher never ends with 1,
        # and the stand-in ends a process with 1 only after writing to the
        # log and to standard output; so that start is made again.
        if attempt == 1 or result.stdout or result.log.entries or not (
                (result.status, result.stderr) == (1, b"")
                or wine_did_not_start(result.status, result.stderr)):
            break
        sys.stderr.write("%s did not run under Wine (%d, %r); once more\n" % (
            name, result.status, result.stderr))
    os.remove(log_path)
    batch = log_path[:-4] + ".bat"
    if os.path.exists(batch):
        os.remove(batch)
    return result


def command_for(name, args, path, log_path, variables=None):
    """The command that starts name under Wine: directly, or through a
    batch file that sets PATH and the variables first. In a batch file the
    arguments are quoted, and may hold no quote or percent sign."""
    if path is None and not variables:
        return [WINE, name] + list(args)
    assert not any(c in arg for arg in args for c in '"%'), args
    batch = log_path[:-4] + ".bat"
    with open(batch, "wb") as f:
        if path is not None:
            f.write(b"@set PATH=" + path.encode("cp1252") + b"\r\n")
        for variable, value in (variables or {}).items():
            f.write(b"@set " + ("%s=%s" % (variable, value)).encode("cp1252") + b"\r\n")
        f.write(b'@"' + name.encode("cp1252") + b'"')
        for arg in args:
            f.write(b' "' + arg.encode("cp1252") + b'"')
        f.write(b"\r\n")
    return [WINE, "cmd", "/c", win(batch)]


def _run_once(command, cwd, extra, log_path):
    """One start under Wine, with an empty log; returns its Result."""
    open(log_path, "wb").close()
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        status = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out,
                                stderr=err, env=wine_environment(extra),
                                timeout=120).returncode
        out.seek(0)
        err.seek(0)
        stdout, stderr = out.read(), err.read()
    with open(log_path, "rb") as f:
        log = Log(f.read())
    return Result(status, stdout, stderr, log)


def padded_path(length, start=OLD_PATH):
    """A PATH value of exactly length characters: start, then one more
    folder of filler so that the total comes out right."""
    filler = length - len(start) - len(r";C:\p")
    assert filler >= 0
    return start + r";C:\p" + "x" * filler


class Situation:
    """A case folder: <topic>\\<case>\\app\\Vardemoor.exe (E, the product
    or exe), the case folder as its parent (P), runtime homes under java\\
    (home_path), and the runtimes in the registry. Texts name them as {E},
    {P}, {OLD} (the inherited PATH) and {J_<home name>}."""

    def __init__(self, topic, case, exe=None):
        self.parent = fresh_dir(topic, case.replace(" ", "_").replace("'", ""))
        self.folder = os.path.join(self.parent, "app")
        self.exe = install(exe or PRODUCT, self.folder, "Vardemoor.exe")
        self.values = {"E": win(self.folder), "P": win(self.parent), "OLD": OLD_PATH}

    def home_path(self, name):
        return os.path.join(self.parent, "java", name)

    def install(self, privates=(), homes=()):
        """privates: {"E/jre" or "P/jre": (vm, version, dll)}; homes:
        (name, vm, version, dll, layout) under java\\."""
        for where, (vm, version, dll) in dict(privates).items():
            base = self.folder if where.startswith("E/") else self.parent
            make_home(os.path.join(base, "jre"), vm, version, dll)
        for name, vm, version, dll, layout in homes:
            make_home(self.home_path(name), vm, version, dll, layout)
            self.values["J_" + name] = win(self.home_path(name))

    def register(self, entries):
        """Writes the registry's runtimes: (hive, key, {name: text})."""
        write_registry([(hive, key, {n: v.format(**self.values) for n, v in values.items()})
                        for hive, key, values in entries])

    def run(self, java_home=None, cwd=None, variables=None):
        env = {"JAVA_HOME": java_home} if java_home else {}
        return run(self.exe, path=OLD_PATH, env=env, cwd=cwd, variables=variables)

    def text(self, template):
        return template.format(**self.values)


class WineTestCase(unittest.TestCase):
    maxDiff = None

    def assertVmNotCreated(self, result, answer=b""):
        """The VM message and -1 (followed by the answer line, when no
        runtime could be used), and the stand-in never asked to create a
        VM: the launcher gave up before it."""
        self.assertEqual((result.status, result.stdout, result.stderr),
                         (255, b"", MSG_VM + answer), result)
        self.assertEqual(result.log.entries, [], "the stand-in was not to run")

    def assertNotStarted(self, result, status, message):
        """The start ended with status (as Wine reports it) and message on
        standard error, and the stand-in never asked to create a VM."""
        self.assertEqual((result.status, result.stdout, result.stderr),
                         (status, b"", message), result)
        self.assertEqual(result.log.entries, [], "the stand-in was not to run")

    def assertRan(self, result):
        """A launch that reached main and ended with 0 and no output."""
        self.assertEqual((result.status, result.stdout, result.stderr), (0, b"", b""), result)
        self.assertIn("main", result.log.keys())

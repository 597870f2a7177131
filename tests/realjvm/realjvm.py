"""Real Java runtimes for the Wine tests: Windows-shaped Java homes whose
jvm.dll is the bridge to an installed Linux JDK.

Importable from any Wine test folder whose CTest environment is
REALJVM_TEST_ENV of tests/realjvm (the Wine test environment plus the
bridge, the test program and its classes):

    import realjvm
    realjvm.skip_unless_present("temurin25")   # exits with SKIP_STATUS
    home = realjvm.lay_out_java_home("temurin25", os.path.join(case, "jre"))
    home.windows, home.dll_windows, ...

The hosted VM is a Linux one: it reads its own Linux home (java.home),
ends lines with "\\n" and has no Windows-only classes. What crosses JNI and
what the VM makes of its options are what these tests can trust; the
testing guide (docs/testing.md) lists the rest.
"""

import collections
import os
import shutil
import sys

import winetest

# Installed Linux JDKs the tests can host, by the name tests use. Debian's
# JDK 17 is on every machine (install-deps.sh); Temurin 25 comes with some
# machine images only. The 32-bit product's tests host Debian's 32-bit JDK
# 17, unpacked into the build tree (REALJVM_JDK17, scripts/unpack-i386.sh).
if winetest.BITS == 64:
    JDKS = collections.OrderedDict([
        ("jdk17", "/usr/lib/jvm/java-17-openjdk-amd64"),
        ("temurin25", "/usr/lib/jvm/temurin-25-jdk-amd64"),
    ])
else:
    JDKS = collections.OrderedDict([("jdk17", os.environ["REALJVM_JDK17"])])

# The exit status a test script ends with when its runtime is absent;
# CTest reports it as skipped (SKIP_RETURN_CODE), never as passed.
SKIP_STATUS = 77

BRIDGE = os.environ["REALJVM_BRIDGE"]  # jvm.dll.so, built by winegcc
SPLASH_BRIDGE = os.environ.get("REALJVM_SPLASH_BRIDGE")  # splashscreen.dll.so
PROBE = os.environ.get("REALJVM_PROBE")  # jniprobe.exe
CLASSES = os.environ.get("REALJVM_CLASSES")  # Probe.class, cp/OnPath.class

# Extra environment for winetest.run: without Wine's debugger a crash ends
# the process at once instead of waiting for the test's time-out.
RUN_ENV = {"WINEDLLOVERRIDES": "winedbg.exe=d"}

# Beside each copy of the bridge: the Unix path of the libjvm.so it hosts.
TARGET_FILE = "libjvm.path"

# The hosted VM reads these from the Unix environment, which a Wine process
# inherits, and would announce them on its streams.
for _name in ("JAVA_TOOL_OPTIONS", "_JAVA_OPTIONS", "JDK_JAVA_OPTIONS"):
    os.environ.pop(_name, None)


def jdk_path(jdk):
    """The Linux home of a JDK given by name (a key of JDKS) or path."""
    return JDKS.get(jdk, jdk)


def libjvm(jdk):
    """The libjvm.so of an installed JDK."""
    return os.path.join(jdk_path(jdk), "lib", "server", "libjvm.so")


def present(jdk):
    """True when the JDK is installed here (its libjvm.so exists)."""
    return os.path.isfile(libjvm(jdk))


def present_jdks():
    """Names of the JDKs of JDKS installed here, in table order."""
    return [name for name in JDKS if present(name)]


def skip_unless_present(jdk):
    """Ends the test script with SKIP_STATUS when the JDK is not installed."""
    if not present(jdk):
        print("skipped: %s is not installed (%s)" % (jdk, libjvm(jdk)))
        sys.stdout.flush()
        sys.exit(SKIP_STATUS)


def release_version(jdk):
    """JAVA_VERSION of the JDK's release file, e.g. "17.0.15"."""
    with open(os.path.join(jdk_path(jdk), "release"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("JAVA_VERSION="):
                return line.split("=", 1)[1].strip().strip('"')
    raise AssertionError("no JAVA_VERSION in the release file of " + jdk)


JavaHome = collections.namedtuple("JavaHome", "jdk unix windows dll_unix dll_windows")
JavaHome.__doc__ = """A Windows-shaped Java home: the JDK it hosts (Linux
home), the home's Unix and Windows paths, and those of its jvm.dll."""


def lay_out_java_home(jdk, home, dll_folder="bin\\server"):
    """Makes home (a Unix path inside drive C; emptied first) a Windows-shaped
    Java home of the installed JDK jdk (a name of JDKS or a Linux path):
      - release: the JDK's own, copied;
      - lib\\modules: a symbolic link to the JDK's (large; it is there for
        the launcher's eyes only: the hosted VM reads its own Linux home);
      - <dll_folder>\\jvm.dll: a copy of the bridge, with libjvm.path beside
        it naming the JDK's libjvm.so. dll_folder is relative to home with
        backslashes: bin\\server (every 64-bit and every 9+ runtime), or
        bin\\client for a 32-bit runtime up to 8;
      - beside it, links to the JDK's base class-data archives (classes*.jsa),
        where a Windows runtime keeps them beside its jvm.dll.
    Returns a JavaHome."""
    linux_home = jdk_path(jdk)
    if not present(linux_home):
        raise AssertionError("no JDK installed at " + linux_home)
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(os.path.join(home, "lib"))
    shutil.copyfile(os.path.join(linux_home, "release"), os.path.join(home, "release"))
    modules = os.path.join(linux_home, "lib", "modules")
    if os.path.exists(modules):
        os.symlink(modules, os.path.join(home, "lib", "modules"))
    dll_dir = os.path.join(home, *dll_folder.split("\\"))
    os.makedirs(dll_dir, exist_ok=True)
    dll = os.path.join(dll_dir, "jvm.dll")
    shutil.copyfile(BRIDGE, dll)
    with open(os.path.join(dll_dir, TARGET_FILE), "w", encoding="utf-8") as f:
        f.write(libjvm(linux_home) + "\n")
    server = os.path.dirname(libjvm(linux_home))
    for name in sorted(os.listdir(server)):
        if name.startswith("classes") and name.endswith(".jsa"):
            os.symlink(os.path.join(server, name), os.path.join(dll_dir, name))
    return JavaHome(linux_home, home, winetest.win(home), dll, winetest.win(dll))


def add_splash_library(home):
    """Puts the splashscreen.dll bridge into bin of a JavaHome, with
    libsplashscreen.path beside it naming the JDK's libsplashscreen.so and
    its libjvm.so (which Debian's JDK 17 build of the splash library needs
    loaded first). Returns the DLL's Unix path."""
    bin_dir = os.path.join(home.unix, "bin")
    dll = os.path.join(bin_dir, "splashscreen.dll")
    shutil.copyfile(SPLASH_BRIDGE, dll)
    with open(os.path.join(bin_dir, "libsplashscreen.path"), "w", encoding="utf-8") as f:
        f.write(os.path.join(home.jdk, "lib", "libsplashscreen.so") + "\n" + libjvm(home.jdk)
                + "\n")
    return dll

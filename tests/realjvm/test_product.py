"""The product of the architecture under test with a real VM under Wine:
the application compacts a save file end to end, whichever way the runtime
is found, and a policy file is never run without its security manager.

Usage:
  test_product.py <runtime>   the product finds the runtime (a name of
                              realjvm.JDKS) as a private jre, through
                              JavaSoft\\JDK, through a vendor key alone (the
                              Eclipse Adoptium, SapMachine and IBM Semeru
                              layouts), in an installation folder alone and
                              through JAVA_HOME alone; an executable packed
                              with heap shares, with an options file beside
                              it, gives the VM both;
  test_product.py policy      a policy file with Temurin 25 alone, and with
                              Temurin 25 and JDK 17 registered.
A runtime that is not installed makes the script end with
realjvm.SKIP_STATUS. Runs under the javasoft_registry lock: it writes the
registry's runtimes.

The hosted VM is a Linux one: the save file is named relative to the
current folder, the application prints Linux paths, in UTF-8 (the C.UTF-8
locale), with lines ending in "\\n"; the policy file grants Linux paths.
"""

import os
import sys
import unittest

import realjvm
import winetest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "examples"))
import make_sample  # noqa: E402  the sample save file and its members

MODE = sys.argv[1] if len(sys.argv) > 1 else "jdk17"
TABLE = make_sample.TABLE_START
SLOT = make_sample.SLOT_SIZE

# JDK 17's words when an option enables the security manager.
MANAGER_WARNING = (b"WARNING: A command line option has enabled the Security Manager\n"
                   b"WARNING: The Security Manager is deprecated and will be removed in a "
                   b"future release\n")


def compacted(data, occupied):
    """The save file as the application rewrites it: the occupied member
    records moved to the front of the table in slot order, then the first
    byte of each record renumbered (0, then 0 to 15 from the second on)."""
    out = bytearray(data)
    for i, slot in enumerate(sorted(occupied)):
        out[TABLE + SLOT * i:TABLE + SLOT * (i + 1)] = data[TABLE + SLOT * slot:
                                                           TABLE + SLOT * (slot + 1)]
    out[TABLE] = 0
    for i in range(16):
        out[TABLE + SLOT * (i + 1)] = i
    return bytes(out)


def console(save, occupied):
    """What the application prints for a save file (its canonical path)."""
    lines = [""] + ["slot%d\texists:%s" % (i + 1, "true" if i in occupied else "false")
                    for i in range(15)]
    lines += ["バックアップ作成中...", "出力先" + save + ".bak",
              "セーブデータ書き換え中...", "出力先" + save]
    return "".join(line + "\n" for line in lines).encode("utf-8")


class Case:
    """drive_c/realjvm/product/<mode>/<name>: app\\Vardemoor64.exe (E) with
    a copy of the sample save file, runtime homes under java\\."""

    def __init__(self, name):
        self.folder = winetest.fresh_dir("realjvm", "product", MODE, name.replace(" ", "_"))
        self.app = os.path.join(self.folder, "app")
        self.exe = winetest.install(winetest.PRODUCT, self.app)
        self.save = os.path.join(self.app, "sample.sav")
        self.original = make_sample.make_sample()
        with open(self.save, "wb") as f:
            f.write(self.original)

    def home(self, jdk, name):
        return realjvm.lay_out_java_home(jdk, os.path.join(self.folder, "java", name))

    def policy(self):
        """A policy file that grants the application what it needs and no
        more: the current folder's name, and the files of its own folder."""
        with open(os.path.join(self.app, "Vardemoor64.policy"), "w", encoding="utf-8") as f:
            f.write('grant {\n'
                    '  permission java.util.PropertyPermission "user.dir", "read";\n'
                    '  permission java.io.FilePermission "%s/-", "read,write";\n'
                    '};\n' % os.path.realpath(self.app))

    def run(self, java_home=None, variables=None, env=None):
        env = dict(realjvm.RUN_ENV, **(env or {}))
        if java_home:
            env["JAVA_HOME"] = java_home
        return winetest.run(self.exe, ["sample.sav"], cwd=self.app, env=env,
                            variables=variables)

    def read(self, suffix=""):
        with open(self.save + suffix, "rb") as f:
            return f.read()


def setUpModule():
    # No runtime registered to begin with; each case removes what it
    # registered.
    winetest.write_registry()


class ProductTestCase(unittest.TestCase):
    maxDiff = None

    def tearDown(self):
        winetest.write_registry()

    def assertCompacted(self, case, result, stderr=b""):
        """Exit status 0, the exact console lines, the backup the file as
        it was, the file rewritten exactly."""
        save = os.path.realpath(case.save)
        occupied = set(make_sample.MEMBERS)
        self.assertEqual((result.stdout, result.stderr, result.status),
                         (console(save, occupied), stderr, 0), result)
        self.assertEqual(case.read(".bak"), case.original)
        self.assertEqual(case.read(), compacted(case.original, occupied))


class FoundEachWay(ProductTestCase):
    def test_private_jre_with_bin_server(self):
        case = Case("private jre")
        realjvm.lay_out_java_home(MODE, os.path.join(case.app, "jre"))
        self.assertCompacted(case, case.run())

    def test_private_jre_with_bin_client(self):
        # The classic place of a 32-bit runtime up to Java 8, where the
        # classic search looks first; the release file tells the launcher
        # that this one is newer, so it gets no options of the classic
        # start that the VM would refuse.
        case = Case("private jre with bin client")
        realjvm.lay_out_java_home(MODE, os.path.join(case.app, "jre"), "bin\\client")
        self.assertCompacted(case, case.run())

    def test_javasoft_jdk_key(self):
        case = Case("JavaSoft JDK")
        home = case.home(MODE, "jdk")
        winetest.write_registry([("HKLM", r"SOFTWARE\JavaSoft\JDK\%s"
                                  % realjvm.release_version(MODE), {"JavaHome": home.windows})])
        self.assertCompacted(case, case.run())

    def test_vendor_key_alone(self):
        case = Case("vendor key")
        home = case.home(MODE, "temurin")
        # As the Eclipse Adoptium installer writes it, with a backslash at
        # the end of the path.
        winetest.write_registry([("HKLM", r"SOFTWARE\Eclipse Adoptium\JDK\%s.0\hotspot\MSI"
                                  % realjvm.release_version(MODE),
                                  {"Path": home.windows + "\\"})])
        self.assertCompacted(case, case.run())

    def test_sapmachine_key_alone(self):
        case = Case("SapMachine key")
        home = case.home(MODE, "sapmachine")
        winetest.write_registry([("HKLM", r"SOFTWARE\SapMachine\JDK\%s"
                                  % realjvm.release_version(MODE),
                                  {"JavaHome": home.windows, "RuntimeLib": home.dll_windows})])
        self.assertCompacted(case, case.run())

    def test_semeru_key_alone(self):
        case = Case("Semeru key")
        home = case.home(MODE, "semeru")
        winetest.write_registry([("HKLM", r"SOFTWARE\Semeru\JDK\%s.0\openj9\MSI"
                                  % realjvm.release_version(MODE),
                                  {"Path": home.windows + "\\"})])
        self.assertCompacted(case, case.run())

    def test_installation_folder_alone(self):
        # A JDK unpacked into %ProgramFiles%\Eclipse Adoptium, registered
        # nowhere. A 64-bit process gets ProgramFiles from ProgramW6432, a
        # 32-bit one from ProgramFiles(x86).
        case = Case("installation folder")
        program_files = os.path.join(case.folder, "Program Files")
        realjvm.lay_out_java_home(MODE, os.path.join(
            program_files, "Eclipse Adoptium", "jdk-%s-hotspot" % realjvm.release_version(MODE)))
        folder = winetest.win(program_files)
        own = "ProgramW6432" if winetest.BITS == 64 else "ProgramFiles(x86)"
        self.assertCompacted(case, case.run(variables={"ProgramFiles": folder, own: folder}))

    def test_java_home_alone(self):
        case = Case("JAVA_HOME")
        home = case.home(MODE, "jdk")
        self.assertCompacted(case, case.run(java_home=home.windows))


class AdjustedByTheUser(ProductTestCase):
    """An executable packed with --max-heap-percent 50 and
    --initial-heap-percent 10, with an options file that asks the VM to
    print its flags and sets one through a variable: the real VM takes the
    percentages as written and the file's options, and the application
    runs."""

    def test_heap_shares_and_the_options_file_reach_the_vm(self):
        if winetest.BITS == 32:
            # The 32-bit product gives a 32-bit runtime sizes capped at
            # 1024 MiB; under the 32-bit Wine the hosted VM cannot reserve
            # more than about 450 MiB in one piece (512 MiB fails), so it
            # ends at once with "Could not reserve enough space".
            self.skipTest("a hosted 32-bit VM cannot reserve the 1024 MiB heap under Wine")
        case = Case("heap shares and options file")
        os.remove(case.exe)
        case.exe = winetest.install(winetest.variant("shares"), case.app, "Vardemoor64.exe")
        realjvm.lay_out_java_home(MODE, os.path.join(case.app, "jre"))
        with open(os.path.join(case.app, "Vardemoor64.vmoptions"), "w", encoding="utf-8") as f:
            f.write("# printed before the application runs\n-XX:+PrintFlagsFinal\n"
                    "-XX:MaxHeapFreeRatio=%QUELVAN_RATIO%\n")
        result = case.run(env={"QUELVAN_RATIO": "77"})
        self.assertEqual((result.stderr, result.status), (b"", 0), result)
        flags = {}
        for line in result.stdout.decode("utf-8").split("\n"):
            words = line.split()
            if len(words) >= 4 and words[2] == "=":
                flags[words[1]] = (words[3], "{command line}" in line)
        self.assertEqual(flags.get("MaxRAMPercentage"), ("50.000000", True))
        self.assertEqual(flags.get("InitialRAMPercentage"), ("10.000000", True))
        self.assertEqual(flags.get("MaxHeapFreeRatio"), ("77", True))
        save = os.path.realpath(case.save)
        occupied = set(make_sample.MEMBERS)
        self.assertTrue(result.stdout.endswith(console(save, occupied)), result.stdout[-400:])
        self.assertEqual(case.read(), compacted(case.original, occupied))


class PolicyFile(ProductTestCase):
    def test_runtime_too_new_alone_is_refused_and_nothing_is_touched(self):
        case = Case("Temurin 25 alone")
        home = realjvm.lay_out_java_home("temurin25", os.path.join(case.app, "jre"))
        case.policy()
        result = case.run()
        answer = winetest.answer(
            "Java runtime %s is Java 25, too new for the policy file %s\\Vardemoor64.policy: "
            "Java 24 and later cannot run an application under a security manager."
            % (home.dll_windows, winetest.win(case.app)))
        self.assertEqual((result.stdout, result.stderr, result.status),
                         (b"", winetest.MSG_VM + answer, 255), result)
        self.assertEqual(case.read(), case.original)
        self.assertFalse(os.path.exists(case.save + ".bak"))

    def test_older_runtime_registered_beside_it_runs_it_under_the_manager(self):
        case = Case("Temurin 25 and JDK 17")
        new = case.home("temurin25", "temurin25")
        old = case.home("jdk17", "jdk17")
        case.policy()
        # Newest first within the key: 25 is passed over, 17 taken.
        winetest.write_registry([
            ("HKLM", r"SOFTWARE\JavaSoft\JDK\%s" % realjvm.release_version(jdk),
             {"JavaHome": home.windows}) for jdk, home in (("temurin25", new), ("jdk17", old))])
        self.assertCompacted(case, case.run(), stderr=MANAGER_WARNING)


if __name__ == "__main__":
    if MODE == "policy":
        for jdk in ("temurin25", "jdk17"):
            realjvm.skip_unless_present(jdk)
        tests = "PolicyFile"
    else:
        realjvm.skip_unless_present(MODE)
        tests = ["FoundEachWay", "AdjustedByTheUser"]
    unittest.main(argv=sys.argv[:1] + ([tests] if isinstance(tests, str) else tests),
                  verbosity=2)

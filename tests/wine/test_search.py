"""Which runtime the launcher finds under Wine when the classic search
(jre\\bin\\client, the "Java Runtime Environment" key) yields nothing
usable: the wider search's order as a table of installed runtimes, how a
jvm.dll is loaded, and the line that follows the VM message when no
runtime can be used. Runs under the javasoft_registry lock: it rewrites
the registry's runtimes."""

import os
import unittest

from winetest import (BITS, FAKEDEP, FAKEJVM_DEP, FAKEJVM_NOENTRY, FAKEJVM_OTHER, OLD_PATH,
                      OTHER_BITS, Situation, WineTestCase, answer, install, make_home, win,
                      write_registry)

JDK_KEY = r"SOFTWARE\JavaSoft\JDK"
JRE_KEY = r"SOFTWARE\JavaSoft\JRE"
CLASSIC_KEY = r"SOFTWARE\JavaSoft\Java Runtime Environment"


def home(name, vm="server", version="17.0.9", dll=None, layout=""):
    """A runtime home java\\<name> of the case: (name, vm, version, dll, layout)."""
    return (name, vm, version, dll, layout)


def javasoft(key, version, name, runtime_lib=None, hive="HKLM"):
    """A JavaSoft version key naming the home java\\<name> ({J_name} in
    texts); runtime_lib, relative to that home, adds RuntimeLib. hive is
    HKLM, HKCU or HKLM32 (the 32-bit view)."""
    values = {"JavaHome": "{J_%s}" % name}
    if runtime_lib:
        values["RuntimeLib"] = "{J_%s}\\%s" % (name, runtime_lib)
    return (hive, key + "\\" + version, values)


def vendor(key, value, name, hive="HKLM", trailing=""):
    """A vendor key (below SOFTWARE) with one value naming java\\<name>."""
    return (hive, "SOFTWARE\\" + key, {value: "{J_%s}%s" % (name, trailing)})


# Each row: case; private runtimes ("E/jre" or "P/jre": vm, version, dll);
# homes under java\; JAVA_HOME (a home's name, or None); registry entries;
# the jvm.dll expected to be loaded ({E}, {P}, {J_name}).
ROWS = [
    ("classic private runtime first",
     {"E/jre": ("client", None, None)}, [home("a")], "a", [javasoft(JDK_KEY, "17", "a")],
     r"{E}\jre\bin\client\jvm.dll"),
    ("private runtime with bin server",
     {"E/jre": ("server", "17.0.9", None)}, [home("a")], "a", [javasoft(JDK_KEY, "17", "a")],
     r"{E}\jre\bin\server\jvm.dll"),
    # The wider search looks first in the VM folder of its own bitness:
    # bin\server for the 64-bit product (the classic search took
    # bin\client, of the wrong bitness here, and the wider one never looks
    # there in a private runtime), bin\client for the 32-bit one.
    ("bin server first in a private runtime",
     {"E/jre": ("client", None, FAKEJVM_OTHER), "E/jre+": ("server", "17.0.9", None)}, [], None, [],
     r"{E}\jre\bin\server\jvm.dll") if BITS == 64 else
    ("bin client first in a runtime home",
     {}, [home("a", vm="server", dll=FAKEJVM_OTHER), home("a", vm="client")], "a", [],
     r"{J_a}\bin\client\jvm.dll"),
    ("private runtime in the parent folder",
     {"P/jre": ("server", "17.0.9", None)}, [home("a")], "a", [],
     r"{P}\jre\bin\server\jvm.dll"),
    ("parent's runtime when the executable's does not load",
     {"E/jre": ("client", None, FAKEJVM_OTHER), "P/jre": ("server", "17.0.9", None)}, [], None, [],
     r"{P}\jre\bin\server\jvm.dll"),
    ("JAVA_HOME before the registry",
     {}, [home("a"), home("b", version="21")], "a", [javasoft(JDK_KEY, "21", "b")],
     r"{J_a}\bin\server\jvm.dll"),
    ("JAVA_HOME in quotes with a backslash at the end",
     {}, [home("a")], '"{J_a}\\"', [],
     r"{J_a}\bin\server\jvm.dll"),
    ("JAVA_HOME naming a JDK of Java 8",
     {}, [home("jdk8", version="1.8.0_392", layout="jre")], "jdk8", [],
     r"{J_jdk8}\jre\bin\server\jvm.dll"),
    ("JRE key before JDK key",
     {}, [home("a", version="11.0.2"), home("b", version="21")], None,
     [javasoft(JRE_KEY, "11.0.2", "a"), javasoft(JDK_KEY, "21", "b")],
     r"{J_a}\bin\server\jvm.dll"),
    ("newest version first, number by number",
     {}, [home("a"), home("b", version="17.0.10"), home("c", version="11.0.2"),
          home("d", version="1.8.0_392", layout="jre")], None,
     [javasoft(JDK_KEY, "17.0.9", "a"), javasoft(JDK_KEY, "17.0.10", "b"),
      javasoft(JDK_KEY, "11.0.2", "c"), javasoft(JDK_KEY, "1.8.0_392", "d")],
     r"{J_b}\bin\server\jvm.dll"),
    ("a newer version that does not load is passed over",
     {}, [home("new", version="21", dll=FAKEJVM_OTHER), home("old")], None,
     [javasoft(JDK_KEY, "21", "new"), javasoft(JDK_KEY, "17", "old")],
     r"{J_old}\bin\server\jvm.dll"),
    # A jvm.dll without the JNI entry points is unloaded before the next
    # one: left loaded it would stand for jvm.dll in the process.
    ("a jvm.dll that is no runtime is passed over",
     {}, [home("new", version="21", dll=FAKEJVM_NOENTRY), home("old")], None,
     [javasoft(JDK_KEY, "21", "new"), javasoft(JDK_KEY, "17", "old")],
     r"{J_old}\bin\server\jvm.dll"),
    ("a classic runtime that is no runtime is passed over",
     {"E/jre": ("client", None, FAKEJVM_NOENTRY)}, [home("a")], None,
     [javasoft(JDK_KEY, "17", "a")],
     r"{J_a}\bin\server\jvm.dll"),
    ("RuntimeLib is used as named",
     {}, [home("a", vm="client")], None,
     [javasoft(JRE_KEY, "17", "a", runtime_lib=r"bin\client\jvm.dll")],
     r"{J_a}\bin\client\jvm.dll"),
    # The classic key's current version does not load; the wider search
    # tries every version of the same key.
    ("another version of the classic key",
     {}, [home("cur", vm="client", version="1.8.0_392", dll=FAKEJVM_OTHER),
          home("old", vm="client", version="1.7.0_80")], None,
     [("HKLM", CLASSIC_KEY, {"CurrentVersion": "1.8"}),
      javasoft(CLASSIC_KEY, "1.8", "cur", runtime_lib=r"bin\client\jvm.dll"),
      javasoft(CLASSIC_KEY, "1.7", "old", runtime_lib=r"bin\client\jvm.dll")],
     r"{J_old}\bin\client\jvm.dll"),
    ("Java Development Kit key of Java 8",
     {}, [home("jdk8", version="1.8.0_392", layout="jre")], None,
     [javasoft(r"SOFTWARE\JavaSoft\Java Development Kit", "1.8", "jdk8")],
     r"{J_jdk8}\jre\bin\server\jvm.dll"),
    # Each vendor's key alone, as its installer writes it.
    ("Eclipse Adoptium", {}, [home("v")], None,
     [vendor(r"Eclipse Adoptium\JDK\17.0.9.9\hotspot\MSI", "Path", "v", trailing="\\")],
     r"{J_v}\bin\server\jvm.dll"),
    ("AdoptOpenJDK", {}, [home("v")], None,
     [vendor(r"AdoptOpenJDK\JRE\11.0.21.9\openj9\MSI", "Path", "v", trailing="\\")],
     r"{J_v}\bin\server\jvm.dll"),
    ("Eclipse Foundation", {}, [home("v")], None,
     [vendor(r"Eclipse Foundation\JDK\11.0.12.7\hotspot\MSI", "Path", "v", trailing="\\")],
     r"{J_v}\bin\server\jvm.dll"),
    ("Microsoft", {}, [home("v")], None,
     [vendor(r"Microsoft\JDK\17.0.9.8\hotspot\MSI", "Path", "v", trailing="\\")],
     r"{J_v}\bin\server\jvm.dll"),
    ("Amazon Corretto", {}, [home("v")], None,
     [vendor(r"Amazon Corretto\JDK\17.0.9.8.1", "Path", "v")],
     r"{J_v}\bin\server\jvm.dll"),
    ("Azul Zulu", {}, [home("v")], None,
     [vendor(r"Azul Systems\Zulu\zulu-17", "InstallationPath", "v", trailing="\\")],
     r"{J_v}\bin\server\jvm.dll"),
    ("BellSoft Liberica", {}, [home("v")], None,
     [vendor(r"BellSoft\Liberica\17.0.9+11", "InstallationPath", "v")],
     r"{J_v}\bin\server\jvm.dll"),
    # SapMachine names its home and its jvm.dll, as the JavaSoft keys do.
    ("SapMachine", {}, [home("v")], None,
     [("HKLM", r"SOFTWARE\SapMachine\JDK\17.0.9",
       {"JavaHome": "{J_v}", "RuntimeLib": r"{J_v}\bin\server\jvm.dll"})],
     r"{J_v}\bin\server\jvm.dll"),
    ("SapMachine JRE in HKCU", {}, [home("v")], None,
     [("HKCU", r"SOFTWARE\SapMachine\JRE\21.0.1",
       {"JavaHome": "{J_v}", "RuntimeLib": r"{J_v}\bin\server\jvm.dll"})],
     r"{J_v}\bin\server\jvm.dll"),
    ("IBM Semeru", {}, [home("v")], None,
     [vendor(r"Semeru\JDK\17.0.9.9\openj9\MSI", "Path", "v", trailing="\\")],
     r"{J_v}\bin\server\jvm.dll"),
    ("IBM Semeru in the other bitness's view", {}, [home("v")], None,
     [vendor(r"Semeru\JRE\11.0.21.9\openj9\MSI", "Path", "v", hive="HKLM32")],
     r"{J_v}\bin\server\jvm.dll"),
    ("Semeru after the other vendors",
     {}, [home("a", version="21"), home("b")], None,
     [vendor(r"Semeru\JDK\21.0.1.12\openj9\MSI", "Path", "a"),
      vendor(r"BellSoft\Liberica\17.0.9+11", "InstallationPath", "b")],
     r"{J_b}\bin\server\jvm.dll"),
    ("JavaSoft keys before vendor keys",
     {}, [home("a", version="21"), home("b")], None,
     [vendor(r"Eclipse Adoptium\JDK\21.0.1.12\hotspot\MSI", "Path", "a"),
      javasoft(JDK_KEY, "17", "b")],
     r"{J_b}\bin\server\jvm.dll"),
    ("vendor keys in their order",
     {}, [home("a", version="21"), home("b")], None,
     [vendor(r"Microsoft\JDK\21.0.1.12\hotspot\MSI", "Path", "a"),
      vendor(r"Eclipse Adoptium\JDK\17.0.9.9\hotspot\MSI", "Path", "b")],
     r"{J_b}\bin\server\jvm.dll"),
    ("newest first within a vendor key",
     {}, [home("a"), home("b", version="21")], None,
     [vendor(r"Eclipse Adoptium\JDK\17.0.9.9\hotspot\MSI", "Path", "a"),
      vendor(r"Eclipse Adoptium\JDK\21.0.1.12\hotspot\MSI", "Path", "b")],
     r"{J_b}\bin\server\jvm.dll"),
    ("HKLM before HKCU",
     {}, [home("user", version="21"), home("machine")], None,
     [javasoft(JRE_KEY, "21", "user", hive="HKCU"),
      vendor(r"Azul Systems\Zulu\zulu-17", "InstallationPath", "machine")],
     r"{J_machine}\bin\server\jvm.dll"),
    ("HKCU alone", {}, [home("user")], None,
     [vendor(r"Eclipse Adoptium\JDK\17.0.9.9\hotspot\MSI", "Path", "user", hive="HKCU")],
     r"{J_user}\bin\server\jvm.dll"),
    ("the other bitness's view last",
     {}, [home("other", version="21"), home("user")], None,
     [javasoft(JDK_KEY, "21", "other", hive="HKLM32"),
      javasoft(JDK_KEY, "17", "user", hive="HKCU")],
     r"{J_user}\bin\server\jvm.dll"),
]

# A 32-bit prefix has one registry view (HKLM32 is HKLM there; see
# winetest): the rows whose runtime is taken for the other view coming
# last cannot be shown on it.
NEEDS_OTHER_VIEW = {"the other bitness's view last",
                    "the folders before the other bitness's registry"}


class SearchOrder(WineTestCase):
    def tearDown(self):
        write_registry()

    def test_installed_runtimes_and_the_one_taken(self):
        for case, privates, homes, java_home, entries, module in ROWS:
            if BITS == 32 and case in NEEDS_OTHER_VIEW:
                continue
            with self.subTest(case):
                situation = Situation("search", case)
                situation.install(privates, homes)
                situation.register(entries)
                java_home_path = None
                if java_home:
                    java_home_path = situation.values.get("J_" + java_home) or \
                        situation.text(java_home)
                result = situation.run(java_home_path)
                self.assertRan(result)
                log = result.log
                self.assertEqual(log.text("module"), situation.text(module))
                # No other jvm.dll stays loaded beside the one taken.
                self.assertNotIn("other-jvm", log.keys())
                # A private runtime is JAVA_HOME; any other leaves it alone.
                private = any(situation.text(module).startswith(situation.text(folder) + "\\")
                              for folder in (r"{E}\jre", r"{P}\jre"))
                if private:
                    runtime_home = situation.text(module).rsplit("\\", 3)[0]
                    self.assertEqual(log.text("JAVA_HOME"), runtime_home)
                else:
                    self.assertEqual(log.text("JAVA_HOME"), java_home_path or "(unset)")
                # The runtime directory is first on PATH, as for the
                # classic runtime, and the inherited PATH follows.
                runtime_dir = situation.text(module).rsplit("\\", 1)[0]
                self.assertEqual(log.text("PATH"), runtime_dir + ";" + OLD_PATH)


# The installation folders of a case: each root that the launcher takes
# from the environment is a folder of the case. Windows (and Wine) give a
# process ProgramFiles anew from ProgramW6432 or ProgramFiles(x86), as its
# bitness sees it. "pf" is the program-files folder of the bitness under
# test, "pf_other" the other bitness's.
OWN_PROGRAM_FILES = ("ProgramFiles", "ProgramW6432") if BITS == 64 else ("ProgramFiles(x86)",)
OTHER_PROGRAM_FILES = ("ProgramFiles(x86)",) if BITS == 64 else ("ProgramFiles", "ProgramW6432")
FOLDER_VARIABLES = {"pf": OWN_PROGRAM_FILES, "pf_other": OTHER_PROGRAM_FILES,
                    "local": ("LOCALAPPDATA",), "profile": ("USERPROFILE",)}


def folder_runtime(root, path, version="17.0.9", vm="server", dll=None, layout=""):
    """A runtime home below an installation folder: root (a key of
    FOLDER_VARIABLES), its path below it with backslashes; version None
    lays out no release file."""
    return (root, path, vm, version, dll, layout)


# Each row: case; runtimes in installation folders; registry entries
# (runtime homes {J_name} under java\ of the case, all of Java 17); the
# jvm.dll expected ({F_root} for a root's folder).
FOLDER_ROWS = [
    # Each folder alone, as installers and tools lay them out.
    ("Oracle", [folder_runtime("pf", r"Java\jdk-17")], [], r"{F_pf}\Java\jdk-17"),
    ("Oracle JRE of Java 8", [folder_runtime("pf", r"Java\jre1.8.0_392", "1.8.0_392")], [],
     r"{F_pf}\Java\jre1.8.0_392"),
    ("Oracle JDK of Java 8",
     [folder_runtime("pf", r"Java\jdk1.8.0_392", "1.8.0_392", layout="jre")], [],
     r"{F_pf}\Java\jdk1.8.0_392\jre"),
    ("Eclipse Adoptium", [folder_runtime("pf", r"Eclipse Adoptium\jdk-17.0.9.9-hotspot")], [],
     r"{F_pf}\Eclipse Adoptium\jdk-17.0.9.9-hotspot"),
    ("Eclipse Foundation", [folder_runtime("pf", r"Eclipse Foundation\jdk-11.0.12.7-hotspot",
                                           "11.0.12")], [],
     r"{F_pf}\Eclipse Foundation\jdk-11.0.12.7-hotspot"),
    ("AdoptOpenJDK", [folder_runtime("pf", r"AdoptOpenJDK\jdk-11.0.11.9-hotspot", "11.0.11")],
     [], r"{F_pf}\AdoptOpenJDK\jdk-11.0.11.9-hotspot"),
    ("Microsoft", [folder_runtime("pf", r"Microsoft\jdk-17.0.9.8-hotspot")], [],
     r"{F_pf}\Microsoft\jdk-17.0.9.8-hotspot"),
    ("Azul Zulu", [folder_runtime("pf", r"Zulu\zulu-17")], [], r"{F_pf}\Zulu\zulu-17"),
    ("Amazon Corretto", [folder_runtime("pf", r"Amazon Corretto\jdk17.0.9_8")], [],
     r"{F_pf}\Amazon Corretto\jdk17.0.9_8"),
    ("BellSoft Liberica", [folder_runtime("pf", r"BellSoft\LibericaJDK-17")], [],
     r"{F_pf}\BellSoft\LibericaJDK-17"),
    ("SapMachine JDK", [folder_runtime("pf", r"SapMachine\JDK\17")], [],
     r"{F_pf}\SapMachine\JDK\17"),
    ("SapMachine JRE", [folder_runtime("pf", r"SapMachine\JRE\21", "21.0.1")], [],
     r"{F_pf}\SapMachine\JRE\21"),
    ("IBM Semeru", [folder_runtime("pf", r"Semeru\jdk-17.0.9.9-openj9")], [],
     r"{F_pf}\Semeru\jdk-17.0.9.9-openj9"),
    ("Red Hat", [folder_runtime("pf", r"RedHat\java-17-openjdk-17.0.9.0.9-1")], [],
     r"{F_pf}\RedHat\java-17-openjdk-17.0.9.0.9-1"),
    ("per-user Temurin", [folder_runtime("local", r"Programs\Eclipse Adoptium\jdk-21.0.1.12-hotspot",
                                         "21.0.1")], [],
     r"{F_local}\Programs\Eclipse Adoptium\jdk-21.0.1.12-hotspot"),
    ("IntelliJ IDEA's downloads", [folder_runtime("profile", r".jdks\corretto-17.0.9")], [],
     r"{F_profile}\.jdks\corretto-17.0.9"),
    # Within a folder the release files' versions decide, not the names.
    ("newest version first within a folder",
     [folder_runtime("pf", r"Java\jdk-a", "11.0.21"), folder_runtime("pf", r"Java\jdk-b", "21.0.1"),
      folder_runtime("pf", r"Java\jdk-c", "17.0.10"), folder_runtime("pf", r"Java\jdk-d", "17.0.9")],
     [], r"{F_pf}\Java\jdk-b"),
    ("folders in their order",
     [folder_runtime("pf", r"Eclipse Adoptium\jdk-21", "21.0.1"),
      folder_runtime("pf", r"Java\jdk-17")], [], r"{F_pf}\Java\jdk-17"),
    ("program files before the user's folders",
     [folder_runtime("profile", r".jdks\jdk-21", "21.0.1"),
      folder_runtime("local", r"Programs\Eclipse Adoptium\jdk-21", "21.0.1"),
      folder_runtime("pf", r"Semeru\jdk-11", "11.0.21")], [], r"{F_pf}\Semeru\jdk-11"),
    # A child without a release file, or without a jvm.dll, is no runtime.
    ("a child without a release file is passed over",
     [folder_runtime("pf", r"Java\jdk-new", None), folder_runtime("pf", r"Java\jdk-11", "11.0.21")],
     [], r"{F_pf}\Java\jdk-11"),
    ("a child without a jvm.dll is passed over",
     [folder_runtime("pf", r"Java\jdk-new", "21", vm="none"),
      folder_runtime("pf", r"Java\jdk-11", "11.0.21")], [], r"{F_pf}\Java\jdk-11"),
    ("a release file without a version is the oldest",
     [folder_runtime("pf", r"Java\jdk-x", ""), folder_runtime("pf", r"Java\jdk-11", "11.0.21")],
     [], r"{F_pf}\Java\jdk-11"),
    # What is registered comes first; the folders before what the other
    # bitness sees.
    ("the registry before the folders",
     [folder_runtime("pf", r"Java\jdk-21", "21.0.1")], [javasoft(JDK_KEY, "17", "a", hive="HKCU")],
     r"{J_a}"),
    ("the folders before the other bitness's registry",
     [folder_runtime("profile", r".jdks\jdk-11", "11.0.21")],
     [javasoft(JDK_KEY, "17", "a", hive="HKLM32")], r"{F_profile}\.jdks\jdk-11"),
    ("the other bitness's program files last",
     [folder_runtime("pf_other", r"Java\jdk-21", "21.0.1")],
     [javasoft(JDK_KEY, "17", "a", hive="HKLM32")],
     r"{J_a}"),
    ("the other bitness's program files alone",
     [folder_runtime("pf_other", r"Zulu\zulu-21", "21.0.1")], [], r"{F_pf_other}\Zulu\zulu-21"),
]


def folder_situation(case):
    """A case with its own installation folders: the Windows variables that
    name them, and {F_root} in its texts."""
    situation = Situation("search", case)
    variables = {}
    for root, names in FOLDER_VARIABLES.items():
        folder = os.path.join(situation.parent, root)
        os.makedirs(folder, exist_ok=True)
        situation.values["F_" + root] = win(folder)
        variables.update((name, win(folder)) for name in names)
    return situation, variables


def lay_out_folder_runtimes(situation, runtimes):
    """Lays out folder_runtime rows; vm "none" leaves out the jvm.dll."""
    for root, path, vm, version, dll, layout in runtimes:
        runtime = os.path.join(situation.parent, root, *path.split("\\"))
        if vm != "none":
            make_home(runtime, vm, version, dll, layout)
            continue
        os.makedirs(runtime)
        with open(os.path.join(runtime, "release"), "w", newline="\n") as f:
            f.write('JAVA_VERSION="%s"\n' % version)


class InstallationFolders(WineTestCase):
    """Runtimes that no installer registered, in the folders where
    installers and tools put them."""

    def tearDown(self):
        write_registry()

    def test_runtimes_in_the_installation_folders(self):
        for case, runtimes, entries, runtime in FOLDER_ROWS:
            if BITS == 32 and case in NEEDS_OTHER_VIEW:
                continue
            with self.subTest(case):
                situation, variables = folder_situation(case)
                lay_out_folder_runtimes(situation, runtimes)
                situation.install(homes=[home("a")])
                situation.register(entries)
                result = situation.run(variables=variables)
                self.assertRan(result)
                module = situation.text(runtime) + r"\bin\server\jvm.dll"
                self.assertEqual(result.log.text("module"), module)
                self.assertEqual(result.log.text("JAVA_HOME"), "(unset)")
                self.assertNotIn("other-jvm", result.log.keys())

    def test_a_root_written_with_a_backslash_at_its_end(self):
        situation, variables = folder_situation("root with a backslash")
        lay_out_folder_runtimes(situation, [folder_runtime("pf", r"Java\jdk-17")])
        variables["ProgramW6432"] += "\\"
        result = situation.run(variables=variables)
        self.assertRan(result)
        self.assertEqual(result.log.text("module"),
                         situation.text(r"{F_pf}\Java\jdk-17\bin\server\jvm.dll"))

    def test_a_runtime_of_the_other_bitness_in_the_folders_is_named(self):
        situation, variables = folder_situation("other bitness runtime in a folder")
        lay_out_folder_runtimes(situation, [folder_runtime("pf_other", r"Java\jre1.8.0_392",
                                                           "1.8.0_392", "client", FAKEJVM_OTHER)])
        result = situation.run(variables=variables)
        self.assertVmNotCreated(result, answer(situation.text(
            r"Java runtime {F_pf_other}\Java\jre1.8.0_392\bin\client\jvm.dll is %d-bit: use the "
            r"%d-bit executable." % (OTHER_BITS, OTHER_BITS))))


class LoadingAJvmDll(WineTestCase):
    """A real jvm.dll needs the DLLs of its runtime's bin folder: the
    stand-in fakejvm_dep imports one, fakedep.dll."""

    def tearDown(self):
        write_registry()

    def test_dlls_in_the_runtime_bin_folder_are_found(self):
        # The classic search loads jre\bin\client\jvm.dll by its name, and
        # the DLL search does not reach jre\bin: the wider search loads the
        # same file again, by its path, and it is used as it always was.
        for case, vm, version, registered in (("classic", "client", None, False),
                                              ("private", "server", "17.0.9", False),
                                              ("registered", "server", "17.0.9", True)):
            with self.subTest(case):
                situation = Situation("search", "dependency " + case)
                if registered:
                    situation.install(homes=[home("a", vm, version, FAKEJVM_DEP)])
                    situation.register([javasoft(JDK_KEY, "17", "a")])
                    runtime = situation.home_path("a")
                else:
                    situation.install({"E/jre": (vm, version, FAKEJVM_DEP)})
                    runtime = os.path.join(situation.folder, "jre")
                install(FAKEDEP, os.path.join(runtime, "bin"))
                result = situation.run()
                self.assertRan(result)
                self.assertEqual(result.log.text("module"),
                                 win(os.path.join(runtime, "bin", vm, "jvm.dll")))
                self.assertEqual(result.log.text("dependency"),
                                 win(os.path.join(runtime, "bin", "fakedep.dll")))
                self.assertEqual(result.log.options()[0] == "-Dawt.toolkit=Toolkit",
                                 version is None)

    def test_never_from_the_current_folder(self):
        situation = Situation("search", "dependency in the current folder")
        situation.install(homes=[home("a", dll=FAKEJVM_DEP)])
        situation.register([javasoft(JDK_KEY, "17", "a")])
        work = os.path.join(situation.parent, "work")
        install(FAKEDEP, work)
        result = situation.run(cwd=work)
        self.assertVmNotCreated(result, answer(situation.text(
            r"Java runtime {J_a}\bin\server\jvm.dll would not load (Windows error 126).")))


OTHER_TWICE = (OTHER_BITS, OTHER_BITS)


class Answers(WineTestCase):
    """The VM message and -1, then one line about the most telling
    runtime found, or where the launcher looked."""

    def tearDown(self):
        write_registry()

    def test_the_line_after_the_vm_message(self):
        # The stand-in of the other bitness stands for a runtime that this
        # product cannot load (named after the 64-bit product's case).
        # (case, private runtimes, homes, JAVA_HOME, registry, answer text)
        rows = [
            ("32-bit private runtime",
             {"E/jre": ("client", None, FAKEJVM_OTHER)}, [], None, [],
             r"Java runtime {E}\jre\bin\client\jvm.dll is %d-bit: use the %d-bit executable."
             % OTHER_TWICE),
            ("32-bit runtime registered in the 32-bit view",
             {}, [home("x86", vm="client", version="1.8.0_392", dll=FAKEJVM_OTHER)], None,
             [("HKLM32", CLASSIC_KEY, {"CurrentVersion": "1.8"}),
              javasoft(CLASSIC_KEY, "1.8", "x86", runtime_lib=r"bin\client\jvm.dll",
                       hive="HKLM32")],
             r"Java runtime {J_x86}\bin\client\jvm.dll is %d-bit: use the %d-bit executable."
             % OTHER_TWICE),
            ("32-bit runtime in JAVA_HOME",
             {}, [home("x86", vm="client", version="1.8.0_392", dll=FAKEJVM_OTHER)], "x86", [],
             r"Java runtime {J_x86}\bin\client\jvm.dll is %d-bit: use the %d-bit executable."
             % OTHER_TWICE),
            # The wrong bitness tells more than a jvm.dll that lacks its
            # entry points, wherever each was found.
            ("the most telling runtime is named",
             {"E/jre": ("server", "17", FAKEJVM_NOENTRY)},
             [home("x86", vm="client", version="1.8.0_392", dll=FAKEJVM_OTHER)], None,
             [javasoft(JRE_KEY, "1.8", "x86")],
             r"Java runtime {J_x86}\bin\client\jvm.dll is %d-bit: use the %d-bit executable."
             % OTHER_TWICE),
            # The standard DLL search met only a 32-bit jvm.dll (beside
            # the executable): it has no runtime folder to name.
            ("32-bit jvm.dll by the DLL search", {"E/jvm.dll": FAKEJVM_OTHER}, [], None, [],
             "Java runtime jvm.dll on the DLL search path is %d-bit: use the %d-bit "
             "executable." % OTHER_TWICE),
            ("no runtime anywhere", {}, [], None, [],
             r"No %d-bit Java runtime found; looked in {E}\jre, {P}\jre, JAVA_HOME (not set), "
             r"the registry, the installation folders and the DLL search path." % BITS),
            ("JAVA_HOME without a runtime", {}, [], "gone", [],
             r"No %d-bit Java runtime found; looked in {E}\jre, {P}\jre, JAVA_HOME ({J_gone}), "
             r"the registry, the installation folders and the DLL search path." % BITS),
        ]
        for case, privates, homes, java_home, entries, text in rows:
            with self.subTest(case):
                situation = Situation("search", case)
                dll = privates.pop("E/jvm.dll", None)
                if dll:
                    install(dll, situation.folder, "jvm.dll")
                situation.install(privates, homes)
                situation.register(entries)
                java_home_path = None
                if java_home:
                    java_home_path = win(situation.home_path(java_home))
                    situation.values["J_" + java_home] = java_home_path
                result = situation.run(java_home_path)
                self.assertVmNotCreated(result, answer(situation.text(text)))


if __name__ == "__main__":
    unittest.main(verbosity=2)

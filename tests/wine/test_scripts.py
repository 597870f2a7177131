"""Folders and files named in any script, under Wine with code page 1252
and the stand-in VM, which logs the bytes of every option it is handed.

The launcher reads every path exactly and hands the VM its ANSI form: a
name that code page 1252 holds as it is, any other by its short (8.3)
name, so that no option carries a "?" where a name was. The environment
keeps exact names: JAVA_HOME is set in full, and PATH keeps the entries it
inherited as they were. Where a name has no short name (a stub linked
with noshortname.cpp stands for such a volume: Wine makes a short name for
every file), a runtime there is passed over with a reason, and an
executable there cannot start: the line after the VM message names the
folder. Every line that names a path names it exactly; redirected, it
arrives in the code page, "?" for what the code page lacks.

With --utf8-code-page the code page is UTF-8: the options carry the exact
names in UTF-8 and need no short names.

Runs under the javasoft_registry lock: cases write runtimes into the
registry and need none registered.
"""

import os
import sys
import unittest

from winetest import (BITS, OLD_PATH, PRODUCT, WineTestCase, fresh_dir, install, make_home, plain,
                      plant_runtime, run, touch, variant, win, write_registry)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pack"))
import fixtures  # noqa: E402

PROBE = os.environ["PATHPROBE"]
NOSHORT_STUB = os.environ["NOSHORT_STUB"]
BUILD = os.path.join(os.path.dirname(os.environ["WINETEST_PRODUCT"]), "scripts")

# A folder name with Latin that fits code page 1252, Greek and Japanese
# that do not, and a character outside the Basic Multilingual Plane.
OUTSIDE = "Zoë日本Ωμέγα\U0001F600"
# Arguments of every kind, a combining sequence among them.
ARGS = ["Zoë", "日本", "Ωμέγα", "\U0001F600", "e\u0301"]
EXACT = {"FAKEJVM_LOG_EXACT": "1"}

UNNAMED = (" has characters outside the system's code page and no short (8.3) name: Java "
           "cannot be given its path.")
RUNTIME_UNNAMED = (" cannot be used: that folder's name has characters outside the system's "
                   "code page and no short (8.3) name.")


def fits(text):
    try:
        text.encode("cp1252")
        return True
    except UnicodeEncodeError:
        return False


def ansi(text):
    """text as the launcher writes it in code page 1252 where nothing but
    bytes can be written: "?" for each UTF-16 unit the code page lacks."""
    return b"".join(c.encode("cp1252") if fits(c) else b"?" * (2 if ord(c) > 0xFFFF else 1)
                    for c in text)


def answer(text):
    """A line after the VM message as it arrives redirected (CR CR LF)."""
    return ansi(text) + b"\r\r\n"


_probe = None


def short_path(path):
    """The system's short form of an existing Windows path (pathprobe asks
    GetShortPathNameW)."""
    global _probe
    if _probe is None:
        _probe = install(PROBE, fresh_dir("scripts", "probe"))
    result = run(_probe, ["short", path])
    assert (result.status, result.stderr) == (0, b""), result
    return bytes.fromhex(result.stdout.decode("ascii").strip()).decode("utf-8")


def form(path):
    """The ANSI form of an existing Windows path: each name that code page
    1252 lacks by the short name the system gives it."""
    names = path.split("\\")
    kept = names[:1]
    for i in range(1, len(names)):
        kept.append(names[i] if fits(names[i]) else
                    short_path("\\".join(names[:i + 1])).split("\\")[-1])
    return "\\".join(kept)


def pack(name, *options):
    """The small application JAR packed into name.exe with these options."""
    return fixtures.packed_application(BUILD, name, *options)


def setUpModule():
    write_registry()


class Folders:
    """drive_c\\scripts\\<case>: R, and below it P (named OUTSIDE) and E
    (P\\app), whose Windows paths and forms the attributes hold."""

    def __init__(self, case, parent_name=OUTSIDE):
        self.root = fresh_dir("scripts", case)
        self.parent = os.path.join(self.root, parent_name)
        self.folder = os.path.join(self.parent, "app")
        os.makedirs(self.folder)

    def form(self, path):
        return form(win(path))


def exact_options(log):
    """The options the stand-in was handed, as UTF-8 text."""
    return [value.decode("utf-8") for value in log.values("option")]


class ScriptsCase(WineTestCase):
    def tearDown(self):
        write_registry()


class FolderOutsideTest(ScriptsCase):
    def test_the_vm_gets_forms_and_the_environment_keeps_exact_names(self):
        f = Folders("classic")
        exe = install(PRODUCT, f.folder, "Vardemoor.exe")
        plant_runtime(os.path.join(f.folder, "jre"))
        os.makedirs(os.path.join(f.folder, "lib"))
        os.makedirs(os.path.join(f.parent, "lib"))
        on_path = os.path.join(f.root, "日本 bin")
        os.makedirs(on_path)
        # An entry outside the code page that exists, and one that does not.
        inherited = ";".join([OLD_PATH, win(on_path), r"C:\nowhere\Ωμέγα"])
        result = run(exe, ARGS, exact_variables={"PATH": inherited}, env=EXACT)
        self.assertRan(result)
        e, p = f.form(f.folder), f.form(f.parent)
        self.assertTrue(e.isascii() and "?" not in e and OUTSIDE not in e, e)
        self.assertEqual(result.log.options(), [
            "-Dawt.toolkit=Toolkit",
            "-Djava.application.path=" + e,
            "-Djava.application.name=Vardemoor.exe",
            r"-Djava.class.path=.;%s\lib;%s\lib" % (e, p),
            r"-Djava.ext.dirs=.;%s\lib;%s\lib;%s\jre\lib\ext" % (e, p, e),
            # PATH in its form: the entry that has none is left out.
            r"-Djava.library.path=.;{e}\lib;{p}\lib;{p}\lib;{e}\lib;{old};{bin}".format(
                e=e, p=p, old=OLD_PATH, bin=form(win(on_path))),
        ])
        self.assertEqual(result.log.text("module"), e + r"\jre\bin\client\jvm.dll")
        # The environment keeps what it had exactly; JAVA_HOME is named in
        # full.
        self.assertEqual(result.log.values("PATH-exact"), [
            (r"%s\jre\bin\client;%s\lib;%s\lib;" % (e, p, e) + inherited).encode("utf-8")])
        self.assertEqual(result.log.values("JAVA_HOME-exact"),
                         [(win(f.folder) + r"\jre").encode("utf-8")])
        self.assertEqual(result.log.arguments(), ARGS)

    def test_a_class_path_product_is_first_on_its_class_path_by_its_form(self):
        f = Folders("classpath")
        exe = install(pack("classpath"), f.folder, "日本.exe")
        make_home(os.path.join(f.folder, "jre"), version="17.0.9")
        result = run(exe, ARGS, exact_variables={"PATH": OLD_PATH})
        self.assertRan(result)
        e, own = f.form(f.folder), form(win(exe))
        self.assertEqual(result.log.options(), [
            "-Djava.application.path=" + e,
            "-Djava.application.name=" + own.split("\\")[-1],
            "-Djava.class.path=" + own,
            "-Djava.library.path=" + OLD_PATH,
            "-Dsun.java.launcher=SUN_STANDARD",
            # The command only shows the arguments: "?" for what the code
            # page lacks, as before.
            "-Dsun.java.command=%s Zoë ?? ????? ?? e?" % own,
        ])
        # The runtime's launcher helper opens the executable by that form.
        self.assertEqual(result.log.values("checkAndLoadMain"), [("1 2 " + own).encode("ascii")])
        self.assertEqual(result.log.arguments(), ARGS)

    def test_the_answer_names_the_folders_exactly(self):
        f = Folders("answer")
        exe = install(PRODUCT, f.folder, "Vardemoor.exe")
        java_home = r"C:\nowhere\Ωμέγα"
        result = run(exe, env={"JAVA_HOME": java_home})
        self.assertVmNotCreated(result, answer(
            "No %d-bit Java runtime found; looked in %s\\jre, %s\\jre, JAVA_HOME (%s), the "
            "registry, the installation folders and the DLL search path."
            % (BITS, win(f.folder), win(f.parent), java_home)))


class NamedOutsideTest(ScriptsCase):
    """An executable with launch settings named outside the code page: its
    policy file and options file beside it are found by their own names."""

    def setUp(self):
        self.f = Folders("named")
        self.name = "日本Ωμέγα"
        self.exe = install(variant("adjustable"), self.f.folder, self.name + ".exe")
        self.area = os.path.join(self.f.root, "Ωμέγα area")
        os.makedirs(self.area)

    def options_file(self, *lines):
        with open(os.path.join(self.f.folder, self.name + ".vmoptions"), "w",
                  encoding="utf-8") as f:
            f.write("".join(line + "\n" for line in lines))

    def test_the_policy_file_and_the_options_file_beside_it(self):
        plant_runtime(os.path.join(self.f.folder, "jre"))
        touch(os.path.join(self.f.folder, self.name + ".policy"))
        self.options_file("-Dfile.home=%EXEDIR%", "-Dfile.area=%QUELVAN_AREA%")
        result = run(self.exe, exact_variables={"PATH": OLD_PATH},
                     env={"QUELVAN_AREA": win(self.area)})
        self.assertRan(result)
        e = self.f.form(self.f.folder)
        area = form(win(self.area))
        self.assertTrue(area.isascii() and "?" not in area, area)
        self.assertEqual(result.log.options(), [
            "-Dawt.toolkit=Toolkit",
            "-Djava.application.path=" + e,
            # The executable's name has no other form than its short one.
            "-Djava.application.name=" + form(win(self.exe)).split("\\")[-1],
            "-Djava.class.path=.",
            r"-Djava.ext.dirs=.;%s\jre\lib\ext" % e,
            "-Djava.library.path=.;" + OLD_PATH,
            "-Djava.security.manager",
            "-Djava.security.policy=" + form(win(self.exe)[:-4] + ".policy"),
            # The packed options, then the file's: %EXEDIR% and a variable
            # naming a folder outside the code page give their forms.
            "-Dpacked=1", "-Dhome=" + e, "-Darea=" + area, "-Dgc=gc-%p.log", "-Dshare=50%",
            "-Dfile.home=" + e, "-Dfile.area=" + area,
        ])

    def test_other_text_outside_the_code_page_is_refused_and_the_file_named_exactly(self):
        self.options_file("-Dtext=%QUELVAN_TEXT%")
        result = run(self.exe, env={"QUELVAN_AREA": win(self.area), "QUELVAN_TEXT": "Ωμέγα"})
        # The application's name is the file's, in the code page.
        self.assertEqual((result.status, result.stdout, result.stderr), (256 - 13, b"", plain(
            "options-file",
            "%s\\%s.vmoptions, line 1: the environment variable QUELVAN_TEXT holds a character "
            "outside the system's code page, which Java cannot receive."
            % (win(self.f.folder), self.name), app=self.name + ".exe")), result)
        self.assertEqual(result.log.entries, [])


class RuntimeOutsideTest(ScriptsCase):
    """Runtimes whose folders are named outside the code page, found by the
    wider search: each is loaded by its form, and a line about one names it
    exactly."""

    def test_each_way_a_runtime_is_found(self):
        f = Folders("runtimes", parent_name="plain")
        exe = install(PRODUCT, f.folder, "Vardemoor.exe")
        local = os.path.join(f.root, "Local " + OUTSIDE)
        rows = [
            ("registry", os.path.join(f.root, OUTSIDE, "jdk-17"), {}, {}),
            ("JAVA_HOME", os.path.join(f.root, OUTSIDE, "jdk-17"), {}, None),
            ("installation folder",
             os.path.join(local, "Programs", "Eclipse Adoptium", "jdk-17 " + OUTSIDE),
             {"LOCALAPPDATA": win(local)}, {}),
        ]
        for case, home, variables, env in rows:
            with self.subTest(case):
                make_home(home, version="17.0.9")
                if case == "registry":
                    write_registry([("HKLM", r"SOFTWARE\JavaSoft\JDK\17",
                                     {"JavaHome": win(home)})])
                if env is None:
                    env = {"JAVA_HOME": win(home)}
                result = run(exe, exact_variables=dict(variables, PATH=OLD_PATH),
                             env=dict(env, **EXACT))
                self.assertRan(result)
                library = form(win(home)) + r"\bin\server\jvm.dll"
                self.assertTrue(library.isascii() and "?" not in library, library)
                self.assertEqual(result.log.text("module"), library)
                self.assertEqual(result.log.text("PATH"),
                                 form(win(home)) + r"\bin\server;" + OLD_PATH)
                self.assertEqual(result.log.values("JAVA_HOME-exact"),
                                 [(env.get("JAVA_HOME") or "(unset)").encode("utf-8")])
                write_registry()

    def test_a_runtime_passed_over_is_named_exactly(self):
        f = Folders("bounded", parent_name="plain")
        exe = install(variant("bounded"), f.folder, "Vardemoor.exe")
        home = make_home(os.path.join(f.root, OUTSIDE, "jdk8"), version="1.8.0_392")
        result = run(exe, env={"JAVA_HOME": win(home)})
        self.assertNotStarted(result, 255, plain(
            "wrong-version", "Java runtime %s\\bin\\server\\jvm.dll is Java 8, older than the 11 "
            "this application needs." % win(home), java="11 to 21"))


class WithoutShortNamesTest(ScriptsCase):
    """On a volume that keeps no short names, a name outside the code page
    has no form at all."""

    def test_an_executable_there_cannot_start_and_the_line_names_the_folder(self):
        f = Folders("noshort")
        named = os.path.join(f.root, "plain")
        rows = [
            # The first name without a form is named: the parent folder.
            (install(variant("noshort"), f.folder, "Vardemoor.exe"), win(f.parent)),
            # The executable's own name.
            (install(variant("noshort"), named, "日本.exe"), win(named) + r"\日本.exe"),
        ]
        for exe, named_path in rows:
            with self.subTest(exe=exe):
                plant_runtime(os.path.join(os.path.dirname(exe), "jre"))
                result = run(exe)
                self.assertVmNotCreated(result, answer(named_path + UNNAMED))

    def test_a_runtime_there_is_passed_over_with_its_reason(self):
        f = Folders("noshort_runtime", parent_name="plain")
        exe = install(variant("noshort"), f.folder, "Vardemoor.exe")
        outside = os.path.join(f.root, OUTSIDE)
        home = make_home(os.path.join(outside, "jdk-17"), version="17.0.9")
        for case, env in (("JAVA_HOME", {"JAVA_HOME": win(home)}), ("registry", {})):
            with self.subTest(case):
                if case == "registry":
                    write_registry([("HKLM", r"SOFTWARE\JavaSoft\JDK\17",
                                     {"JavaHome": win(home)})])
                result = run(exe, env=env)
                self.assertVmNotCreated(result, answer(
                    "Java runtime in " + win(outside) + RUNTIME_UNNAMED))

    def test_a_path_entry_without_a_form_stays_on_path_only(self):
        f = Folders("noshort_path", parent_name="plain")
        exe = install(variant("noshort"), f.folder, "Vardemoor.exe")
        plant_runtime(os.path.join(f.folder, "jre"))
        on_path = os.path.join(f.root, "日本 bin")
        os.makedirs(on_path)
        inherited = OLD_PATH + ";" + win(on_path)
        result = run(exe, exact_variables={"PATH": inherited}, env=EXACT)
        self.assertRan(result)
        self.assertEqual(result.log.options()[5], "-Djava.library.path=.;" + OLD_PATH)
        self.assertEqual(result.log.values("PATH-exact"), [
            (win(f.folder) + r"\jre\bin\client;" + inherited).encode("utf-8")])

    def test_a_lib_jar_without_a_form_ends_the_start(self):
        exe = pack("noshort_classpath", "--stub", NOSHORT_STUB)
        f = Folders("noshort_jar", parent_name="plain")
        installed = install(exe, f.folder, "App.exe")
        make_home(os.path.join(f.folder, "jre"), version="17.0.9")
        touch(os.path.join(f.folder, "lib", "a.jar"))
        touch(os.path.join(f.folder, "lib", "Ωμέγα.jar"))
        result = run(installed)
        self.assertNotStarted(result, 255, plain(
            "vm-failed", win(f.folder) + r"\lib\Ωμέγα.jar" + UNNAMED, app="App.exe"))


class LibJarsTest(ScriptsCase):
    def test_jars_named_outside_the_code_page_go_on_the_class_path_by_their_forms(self):
        exe = pack("classpath")
        f = Folders("jars", parent_name="plain")
        installed = install(exe, f.folder, "App.exe")
        make_home(os.path.join(f.folder, "jre"), version="17.0.9")
        lib = os.path.join(f.folder, "lib")
        for name in ("b.jar", "Ωμέγα.jar", "A.jar", "日本.txt"):
            touch(os.path.join(lib, name))
        result = run(installed)
        self.assertRan(result)
        e = win(f.folder)
        # In name order as the code page shows the names ("?" sorts before
        # letters), each by its form.
        self.assertIn(r"-Djava.class.path={e}\App.exe;{e}\lib;{e}\lib\{omega};{e}\lib\A.jar;"
                      r"{e}\lib\b.jar".format(e=e, omega=form(win(lib) + r"\Ωμέγα.jar")
                                              .split("\\")[-1]),
                      result.log.options())


class Utf8CodePageTest(ScriptsCase):
    """--utf8-code-page: the process's code page is UTF-8 (Wine honours the
    manifest), so every text fits it and the options are exact UTF-8."""

    @classmethod
    def setUpClass(cls):
        cls.exe = pack("utf8", "--utf8-code-page", "--vmargs", "-Dname=Zoë -Dhome=%EXEDIR%")

    def test_options_are_exact_and_need_no_short_names(self):
        f = Folders("utf8")
        exe = install(self.exe, f.folder, "日本.exe")
        make_home(os.path.join(f.folder, "jre"), version="17.0.9")
        result = run(exe, ARGS, exact_variables={"PATH": OLD_PATH}, env=EXACT)
        self.assertRan(result)
        e = win(f.folder)
        self.assertEqual(exact_options(result.log), [
            "-Djava.application.path=" + e,
            "-Djava.application.name=日本.exe",
            "-Djava.class.path=%s\\日本.exe" % e,
            "-Djava.library.path=" + OLD_PATH,
            "-Dsun.java.launcher=SUN_STANDARD",
            "-Dsun.java.command=%s\\日本.exe %s" % (e, " ".join(ARGS)),
            # Packed in code page 1252, handed over in UTF-8.
            "-Dname=Zoë",
            "-Dhome=" + e,
        ])
        self.assertEqual(result.log.values("PATH-exact"),
                         [(e + "\\jre\\bin\\server;" + OLD_PATH).encode("utf-8")])
        self.assertEqual(result.log.arguments(), ARGS)

    def test_a_line_that_names_a_folder_is_written_in_utf8(self):
        f = Folders("utf8_answer")
        exe = install(self.exe, f.folder, "App.exe")
        result = run(exe)
        self.assertNotStarted(result, 255, plain(
            "no-runtime", "No %d-bit Java runtime found; looked in %s\\jre, %s\\jre, JAVA_HOME "
            "(not set), the registry, the installation folders and the DLL search path."
            % (BITS, win(f.folder), win(f.parent)), app="App.exe", encoding="utf-8"))


if __name__ == "__main__":
    unittest.main(verbosity=2)

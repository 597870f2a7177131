"""The options and the Toolkit that each generation of runtimes gets under
Wine, told by the runtime home's release file: Java 6 and older as ever,
no Toolkit from 7, the lib folders' JARs on the class path instead of
extension directories from 9, no runtime of 24 or later when a policy file
asks for a security manager. The stand-in plays the generation its own
home names, and refuses what that runtime refuses. Runs under the
javasoft_registry lock: some cases reach the wider search."""

import os
import unittest

from winetest import (MSG_TOOLKIT, MSG_VM, LOADER_CLASS, TOOLKIT_CLASS, Situation, WineTestCase,
                      answer, file_facts, touch, variant, write_registry)

TOOLKIT = "-Dawt.toolkit=Toolkit"
MANAGER = "-Djava.security.manager"
POLICY = r"-Djava.security.policy={E}\Vardemoor.policy"
APP = [r"-Djava.application.path={E}", "-Djava.application.name=Vardemoor.exe"]
DEFINED_TOOLKIT = "Toolkit " + file_facts(TOOLKIT_CLASS)
DEFINED_LOADER = "Loader " + file_facts(LOADER_CLASS)


def lib_folders(situation):
    """E\\lib and P\\lib with JAR files, a file and a folder that are not,
    and names whose order depends on letter case."""
    e_lib = os.path.join(situation.folder, "lib")
    p_lib = os.path.join(situation.parent, "lib")
    for name in ("b.jar", "A.jar", "c.JAR", "notes.txt", "a.jarx"):
        touch(os.path.join(e_lib, name))
    os.makedirs(os.path.join(e_lib, "classes.jar"))
    touch(os.path.join(p_lib, "z.jar"))


# Each row: case; private runtime E\jre (vm, release version or None);
# lib folders; policy file; the options expected; Toolkit defined.
ROWS = [
    ("Java 6", ("client", None), False, False,
     [TOOLKIT] + APP + ["-Djava.class.path=.", r"-Djava.ext.dirs=.;{E}\jre\lib\ext",
                        "-Djava.library.path=.;{OLD}"], True),
    ("Java 6 with lib folders and a policy file", ("client", None), True, True,
     [TOOLKIT] + APP + [r"-Djava.class.path=.;{E}\lib;{P}\lib",
                        r"-Djava.ext.dirs=.;{E}\lib;{P}\lib;{E}\jre\lib\ext",
                        r"-Djava.library.path=.;{E}\lib;{P}\lib;{P}\lib;{E}\lib;{OLD}",
                        MANAGER, POLICY], True),
    ("Java 7", ("client", "1.7.0_80"), False, False,
     APP + ["-Djava.class.path=.", r"-Djava.ext.dirs=.;{E}\jre\lib\ext",
            "-Djava.library.path=.;{OLD}"], False),
    ("Java 8 with lib folders", ("client", "1.8.0_392"), True, False,
     APP + [r"-Djava.class.path=.;{E}\lib;{P}\lib",
            r"-Djava.ext.dirs=.;{E}\lib;{P}\lib;{E}\jre\lib\ext",
            r"-Djava.library.path=.;{E}\lib;{P}\lib;{P}\lib;{E}\lib;{OLD}"], False),
    # From 9 on the lib folders' JARs, folder by folder in name order,
    # stand where the extension directories were.
    ("Java 9 with lib folders", ("server", "9"), True, False,
     APP + [r"-Djava.class.path=.;{E}\lib;{P}\lib;{E}\lib\A.jar;{E}\lib\b.jar;{E}\lib\c.JAR;"
            r"{P}\lib\z.jar",
            r"-Djava.library.path=.;{E}\lib;{P}\lib;{P}\lib;{E}\lib;{OLD}"], False),
    ("Java 17 with a policy file", ("server", "17.0.9"), False, True,
     APP + ["-Djava.class.path=.", "-Djava.library.path=.;{OLD}", MANAGER, POLICY], False),
    ("Java 25 without a policy file", ("server", "25"), False, False,
     APP + ["-Djava.class.path=.", "-Djava.library.path=.;{OLD}"], False),
]


def setUpModule():
    # No runtime registered to begin with; a case that registers one
    # removes it again.
    write_registry()


class OptionsByGeneration(WineTestCase):
    def test_options_and_toolkit_of_each_generation(self):
        for case, (vm, version), libs, policy, options, toolkit in ROWS:
            with self.subTest(case):
                situation = Situation("generations", case)
                situation.install({"E/jre": (vm, version, None)})
                if libs:
                    lib_folders(situation)
                if policy:
                    touch(os.path.join(situation.folder, "Vardemoor.policy"))
                result = situation.run()
                self.assertRan(result)
                log = result.log
                self.assertEqual(log.text("module"),
                                 situation.text(r"{E}\jre\bin\%s\jvm.dll" % vm))
                self.assertEqual(log.options(), [situation.text(o) for o in options])
                self.assertEqual(log.values("DefineClass"),
                                 ([DEFINED_TOOLKIT.encode()] if toolkit else []) +
                                 [DEFINED_LOADER.encode()])

    def test_jdk_of_java_8_gets_its_own_runtime_extension_folder(self):
        situation = Situation("generations", "JDK of Java 8 in JAVA_HOME")
        situation.install(homes=[("jdk8", "server", "1.8.0_392", None, "jre")])
        home = situation.text("{J_jdk8}")
        result = situation.run(java_home=home)
        self.assertRan(result)
        self.assertEqual(result.log.text("module"), home + r"\jre\bin\server\jvm.dll")
        self.assertEqual(result.log.options()[3], r"-Djava.ext.dirs=.;%s\jre\lib\ext" % home)
        self.assertEqual(result.log.values("DefineClass"), [DEFINED_LOADER.encode()])


class PolicyFile(WineTestCase):
    """A policy file asks for a security manager, which 24 and later cannot
    give: such a runtime is passed over, never run without it."""

    def tearDown(self):
        write_registry()

    def make(self, case, private=None, registered=()):
        """A case with a policy file, a private runtime (vm, version) and
        registered JDKs (version, home name)."""
        situation = Situation("generations", case)
        touch(os.path.join(situation.folder, "Vardemoor.policy"))
        if private:
            situation.install({"E/jre": (private[0], private[1], None)})
        homes = [(name, "server", version, None, "") for version, name in registered]
        situation.install(homes=homes)
        situation.register([("HKLM", r"SOFTWARE\JavaSoft\JDK\%s" % version,
                             {"JavaHome": "{J_%s}" % name}) for version, name in registered])
        return situation

    def test_only_a_runtime_too_new_is_refused_with_the_answer(self):
        for case, vm, version in (("private Java 25", "server", "25"),
                                  ("classic private Java 24", "client", "24")):
            with self.subTest(case):
                situation = self.make(case, private=(vm, version))
                result = situation.run()
                self.assertVmNotCreated(result, answer(situation.text(
                    r"Java runtime {E}\jre\bin\%s\jvm.dll is Java %s, too new for the policy "
                    r"file {E}\Vardemoor.policy: Java 24 and later cannot run an application "
                    r"under a security manager." % (vm, version))))

    def test_an_older_runtime_runs_it_under_the_security_manager(self):
        for case, private, registered in (
                ("private 25 and registered 17", ("server", "25"), [("17.0.9", "a")]),
                ("registered 25 and 17", None, [("25", "new"), ("17.0.9", "a")])):
            with self.subTest(case):
                situation = self.make(case, private=private, registered=registered)
                result = situation.run()
                self.assertRan(result)
                self.assertEqual(result.log.text("module"),
                                 situation.text(r"{J_a}\bin\server\jvm.dll"))
                self.assertEqual(result.log.options()[-2:],
                                 [MANAGER, situation.text(POLICY)])


class StandInRefusals(WineTestCase):
    """The stand-in refuses what the runtime it plays refuses, so that the
    cases above show the launcher avoids it, not that nothing refused."""

    def test_java_9_refuses_extension_directories(self):
        situation = Situation("generations", "Java 17 and ext dirs", exe=variant("extdirs"))
        situation.install({"E/jre": ("server", "17.0.9", None)})
        result = situation.run()
        self.assertEqual((result.status, result.stdout, result.stderr),
                         (255, b"-Djava.ext.dirs=C:\\ext is not supported.  Use -classpath "
                               b"instead.\r\n", MSG_VM), result)
        self.assertEqual(result.log.values("CreateJavaVM"), [b"refused -6"])

    def test_java_24_refuses_a_security_manager(self):
        situation = Situation("generations", "Java 25 and a manager", exe=variant("secmgr"))
        situation.install({"E/jre": ("server", "25", None)})
        result = situation.run()
        self.assertEqual((result.status, result.stdout, result.stderr),
                         (1, b"Error occurred during initialization of VM\r\n"
                             b"java.lang.Error: A command line option has attempted to allow "
                             b"or enable the Security Manager. Enabling a Security Manager is "
                             b"not supported.\r\n"
                             b"\tat java.lang.System.initPhase3(java.base/System.java)\r\n\r\n",
                             b""), result)

    def test_java_7_refuses_toolkit_as_a_subclass_of_its_final_toolkit(self):
        # The registry names a home without a release file, so the launcher
        # takes the runtime for Java 6; its RuntimeLib lies in a Java 8.
        situation = Situation("generations", "Java 8 taken for 6")
        situation.install(homes=[("named", "client", None, None, ""),
                                 ("eight", "client", "1.8.0_392", None, "")])
        key = r"SOFTWARE\JavaSoft\Java Runtime Environment"
        self.addCleanup(write_registry)
        situation.register([("HKLM", key, {"CurrentVersion": "1.8"}),
                            ("HKLM", key + r"\1.8",
                             {"JavaHome": "{J_named}",
                              "RuntimeLib": r"{J_eight}\bin\client\jvm.dll"})])
        result = situation.run()
        self.assertEqual((result.status, result.stdout, result.stderr),
                         (253, b"", MSG_TOOLKIT), result)
        self.assertEqual(result.log.text("module"), situation.text(r"{J_eight}\bin\client\jvm.dll"))


if __name__ == "__main__":
    unittest.main(verbosity=2)

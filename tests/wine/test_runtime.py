"""Runtime location and VM options under Wine, without a registered
runtime being needed: the private runtime, lib folders, the policy file,
the executable's name, the VMARGS text and the limit of 64 options."""

import os
import unittest

from winetest import (OLD_PATH, PREFIX, PRODUCT, WineTestCase, answer, fresh_dir, install,
                      plant_runtime, run, touch, variant, win)

# The options that every run begins with.
TOOLKIT = "-Dawt.toolkit=Toolkit"
MANAGER = "-Djava.security.manager"


class WorkedExample(WineTestCase):
    def test_viewer_with_private_runtime_lib_folders_and_policy(self):
        apps = fresh_dir("Apps")
        viewer = os.path.join(apps, "Viewer")
        exe = install(variant("viewer"), viewer)
        plant_runtime(os.path.join(viewer, "jre"))
        os.makedirs(os.path.join(viewer, "lib"))
        os.makedirs(os.path.join(apps, "lib"))
        touch(os.path.join(viewer, "viewer.policy"))

        # An inherited JAVA_HOME gives way to the private runtime.
        result = run(exe, path=OLD_PATH, env={"JAVA_HOME": r"C:\Inherited"})
        self.assertRan(result)
        log = result.log
        self.assertEqual(log.text("JAVA_HOME"), r"C:\Apps\Viewer\jre")
        self.assertEqual(log.text("PATH"), r"C:\Apps\Viewer\jre\bin\client;C:\Apps\lib;"
                         r"C:\Apps\Viewer\lib;C:\Windows\system32;C:\Windows")
        self.assertEqual(log.text("module"), r"C:\Apps\Viewer\jre\bin\client\jvm.dll")
        self.assertEqual(log.text("nOptions"), "10")
        self.assertEqual(log.options(), [
            TOOLKIT,
            r"-Djava.application.path=C:\Apps\Viewer",
            r"-Djava.application.name=viewer.exe",
            r"-Djava.class.path=.;C:\Apps\Viewer\lib;C:\Apps\lib",
            r"-Djava.ext.dirs=.;C:\Apps\Viewer\lib;C:\Apps\lib;C:\Apps\Viewer\jre\lib\ext",
            r"-Djava.library.path=.;C:\Apps\Viewer\lib;C:\Apps\lib;C:\Apps\lib;"
            r"C:\Apps\Viewer\lib;C:\Windows\system32;C:\Windows",
            MANAGER,
            r"-Djava.security.policy=C:\Apps\Viewer\viewer.policy",
            "-Xmx256m",
            "-Xss1m",
        ])
        self.assertEqual(log.text("ignoreUnrecognized"), "1")


# Folder layouts: P is runtime\<case>, E is P\app. Each row: case, what
# exists ("E/jre" a runtime folder, "E/jre-file" a file named jre,
# "P/jre", "E/lib", "P/lib", "policy" and "policy-dir"), the executable's
# name, and the expected JAVA_HOME, PATH (None: PATH unset), options 2 to
# 6, and the options after them ({E}, {P} and {OLD} stand for the values).
LAYOUTS = [
    ("jre in the parent only", {"P/jre"}, "Vardemoor.exe", OLD_PATH,
     r"{P}\jre", r"{P}\jre\bin\client;{OLD}",
     [r"-Djava.application.path={E}", "-Djava.application.name=Vardemoor.exe",
      "-Djava.class.path=.", r"-Djava.ext.dirs=.;{P}\jre\lib\ext",
      "-Djava.library.path=.;{OLD}"], []),
    ("a file named jre is passed over", {"E/jre-file", "P/jre"}, "Vardemoor.exe", OLD_PATH,
     r"{P}\jre", r"{P}\jre\bin\client;{OLD}",
     [r"-Djava.application.path={E}", "-Djava.application.name=Vardemoor.exe",
      "-Djava.class.path=.", r"-Djava.ext.dirs=.;{P}\jre\lib\ext",
      "-Djava.library.path=.;{OLD}"], []),
    ("jre beside the executable first", {"E/jre", "P/jre"}, "Vardemoor.exe", OLD_PATH,
     r"{E}\jre", r"{E}\jre\bin\client;{OLD}",
     [r"-Djava.application.path={E}", "-Djava.application.name=Vardemoor.exe",
      "-Djava.class.path=.", r"-Djava.ext.dirs=.;{E}\jre\lib\ext",
      "-Djava.library.path=.;{OLD}"], []),
    ("lib beside the executable only", {"E/jre", "E/lib"}, "Vardemoor.exe", OLD_PATH,
     r"{E}\jre", r"{E}\jre\bin\client;{E}\lib;{OLD}",
     [r"-Djava.application.path={E}", "-Djava.application.name=Vardemoor.exe",
      r"-Djava.class.path=.;{E}\lib", r"-Djava.ext.dirs=.;{E}\lib;{E}\jre\lib\ext",
      r"-Djava.library.path=.;{E}\lib;{E}\lib;{OLD}"], []),
    ("lib in the parent only", {"E/jre", "P/lib"}, "Vardemoor.exe", OLD_PATH,
     r"{E}\jre", r"{E}\jre\bin\client;{P}\lib;{OLD}",
     [r"-Djava.application.path={E}", "-Djava.application.name=Vardemoor.exe",
      r"-Djava.class.path=.;{P}\lib", r"-Djava.ext.dirs=.;{P}\lib;{E}\jre\lib\ext",
      r"-Djava.library.path=.;{P}\lib;{P}\lib;{OLD}"], []),
    ("no lib folder and no PATH", {"E/jre"}, "Vardemoor.exe", "",
     r"{E}\jre", r"{E}\jre\bin\client;",
     [r"-Djava.application.path={E}", "-Djava.application.name=Vardemoor.exe",
      "-Djava.class.path=.", r"-Djava.ext.dirs=.;{E}\jre\lib\ext",
      "-Djava.library.path=.;"], []),
    ("policy file", {"E/jre", "policy"}, "Vardemoor.exe", OLD_PATH,
     r"{E}\jre", r"{E}\jre\bin\client;{OLD}",
     [r"-Djava.application.path={E}", "-Djava.application.name=Vardemoor.exe",
      "-Djava.class.path=.", r"-Djava.ext.dirs=.;{E}\jre\lib\ext",
      "-Djava.library.path=.;{OLD}"],
     [MANAGER, r"-Djava.security.policy={E}\Vardemoor.policy"]),
    ("a folder named like the policy file counts", {"E/jre", "policy-dir"}, "Vardemoor.exe",
     OLD_PATH, r"{E}\jre", r"{E}\jre\bin\client;{OLD}",
     [r"-Djava.application.path={E}", "-Djava.application.name=Vardemoor.exe",
      "-Djava.class.path=.", r"-Djava.ext.dirs=.;{E}\jre\lib\ext",
      "-Djava.library.path=.;{OLD}"],
     [MANAGER, r"-Djava.security.policy={E}\Vardemoor.policy"]),
    ("a.b.exe reads a.b.policy", {"E/jre", "policy"}, "a.b.exe", OLD_PATH,
     r"{E}\jre", r"{E}\jre\bin\client;{OLD}",
     [r"-Djava.application.path={E}", "-Djava.application.name=a.b.exe",
      "-Djava.class.path=.", r"-Djava.ext.dirs=.;{E}\jre\lib\ext",
      "-Djava.library.path=.;{OLD}"],
     [MANAGER, r"-Djava.security.policy={E}\a.b.policy"]),
]


def make_layout(case, parts, exe_name, exe_source=PRODUCT):
    """Builds a layout under runtime\\<case>; returns (exe, E, P)."""
    parent = fresh_dir("runtime", case.replace(" ", "_"))
    folder = os.path.join(parent, "app")
    exe = install(exe_source, folder, exe_name)
    if "E/jre" in parts:
        plant_runtime(os.path.join(folder, "jre"))
    if "E/jre-file" in parts:
        touch(os.path.join(folder, "jre"))
    if "P/jre" in parts:
        plant_runtime(os.path.join(parent, "jre"))
    if "E/lib" in parts:
        os.makedirs(os.path.join(folder, "lib"))
    if "P/lib" in parts:
        os.makedirs(os.path.join(parent, "lib"))
    policy = os.path.join(folder, os.path.splitext(exe_name)[0] + ".policy")
    if "policy" in parts:
        touch(policy)
    if "policy-dir" in parts:
        os.makedirs(policy)
    if exe_name == "a.b.exe":
        # Only the last extension goes: this one is not the policy file.
        touch(os.path.join(folder, "a.policy"))
    return exe, win(folder), win(parent)


class Layouts(WineTestCase):
    def test_layouts_give_java_home_path_and_options(self):
        for case, parts, exe_name, old, home, path, fixed, more in LAYOUTS:
            with self.subTest(case):
                exe, e, p = make_layout(case, parts, exe_name)
                values = {"E": e, "P": p, "OLD": old}
                result = run(exe, path=old)
                self.assertRan(result)
                log = result.log
                self.assertEqual(log.text("JAVA_HOME"), home.format(**values))
                self.assertEqual(log.text("PATH"), path.format(**values))
                # The runtime directory's copy of jvm.dll is the one loaded.
                self.assertEqual(log.text("module"), path.format(**values).split(";")[0] +
                                 "\\jvm.dll")
                expected = [TOOLKIT] + [o.format(**values) for o in fixed + more]
                self.assertEqual(log.options(), expected)
                self.assertEqual(log.text("nOptions"), str(len(expected)))

    def test_executable_in_a_drive_root(self):
        # X: is a folder of its own: E is "X:" and there is no parent.
        root = fresh_dir("runtime", "drive_root")
        drive = os.path.join(PREFIX, "dosdevices", "x:")
        if os.path.lexists(drive):
            os.remove(drive)
        os.symlink(root, drive)
        self.addCleanup(os.remove, drive)
        exe = install(PRODUCT, root, "Vardemoor.exe")
        plant_runtime(os.path.join(root, "jre"))
        os.makedirs(os.path.join(root, "lib"))
        touch(os.path.join(root, "Vardemoor.policy"))

        result = run(exe, path=OLD_PATH, name=r"X:\Vardemoor.exe")
        self.assertRan(result)
        log = result.log
        self.assertEqual(log.text("module"), r"X:\jre\bin\client\jvm.dll")
        self.assertEqual(log.text("JAVA_HOME"), r"X:\jre")
        self.assertEqual(log.text("PATH"), r"X:\jre\bin\client;X:\lib;" + OLD_PATH)
        self.assertEqual(log.options(), [
            TOOLKIT, "-Djava.application.path=X:", "-Djava.application.name=Vardemoor.exe",
            r"-Djava.class.path=.;X:\lib", r"-Djava.ext.dirs=.;X:\lib;X:\jre\lib\ext",
            r"-Djava.library.path=.;X:\lib;X:\lib;" + OLD_PATH,
            MANAGER, r"-Djava.security.policy=X:\Vardemoor.policy"])


class VmArgs(WineTestCase):
    def test_vmargs_tokens_reach_the_vm_as_split(self):
        exe, e, _ = make_layout("tokens", {"E/jre"}, "tokens.exe", variant("tokens"))
        result = run(exe)
        self.assertRan(result)
        # Only one space followed by "-" separates; a leading separator
        # gives an empty first token; other blanks stay in the tokens.
        self.assertEqual(result.log.options()[6:],
                         ["", "-Dsp=a b ", "-Dtab=1\t2", "-Dlast=z", "-x "])
        self.assertEqual(result.log.text("nOptions"), "11")

    def test_at_most_64_options_in_all(self):
        # (extra options, policy file, total or None when VM creation fails)
        cases = [(58, False, 64), (59, False, None), (56, True, 64), (57, True, None)]
        for count, policy, total in cases:
            with self.subTest(count=count, policy=policy):
                name = "vmargs%d" % count
                parts = {"E/jre", "policy"} if policy else {"E/jre"}
                exe, _, _ = make_layout("%s_%s" % (name, policy), parts, name + ".exe",
                                        variant(name))
                result = run(exe)
                if total is None:
                    # The runtime found takes 6 options of the launcher's
                    # own, 8 with the policy file: the line says so.
                    self.assertVmNotCreated(result, answer(
                        "The executable asks for %d VM options and the launcher needs %d of "
                        "its own on this runtime: more than the 64 it can pass; pack the "
                        "application with fewer --vmargs options." % (count, 8 if policy else 6)))
                    continue
                self.assertRan(result)
                options = result.log.options()
                self.assertEqual(result.log.text("nOptions"), "64")
                self.assertEqual(len(options), 64)
                self.assertEqual(options[64 - count:],
                                 ["-Dt%d=%d" % (i, i) for i in range(1, count + 1)])
                self.assertEqual(MANAGER in options, policy)


if __name__ == "__main__":
    unittest.main(verbosity=2)

"""The registered runtime under Wine: the JavaSoft registry values, written
with "wine reg add", and a failure at each of them. Runs under the
javasoft_registry lock: it rewrites HKLM\\SOFTWARE\\JavaSoft."""

import os
import unittest

from winetest import (FAKEJVM, JAVASOFT_KEY, OLD_PATH, PRODUCT, WineTestCase, fresh_dir,
                      install, plant_runtime, run, win, wine, wine_output)

INHERITED_HOME = r"C:\Inherited"


def text(value):
    return ("REG_SZ", value)


def binary(value):
    """A value of another type whose bytes are a valid text all the same."""
    return ("REG_BINARY", value)


def runtime(version="1.6", lib=r"{H}\bin\client\jvm.dll", home="{H}", current=None,
            lib_value=None, home_value=None):
    """Registry entries (subkey, value name, (type, data)) of a registered
    runtime; None for a value leaves it out."""
    entries = [("", "CurrentVersion", current or text(version))]
    if lib is not None:
        entries.append((version, "RuntimeLib", lib_value or text(lib)))
    if home is not None:
        entries.append((version, "JavaHome", home_value or text(home)))
    return entries


# Options 4 to 6 after a registry failure.
EMPTY = ["", "", ""]
# Options 4 to 6 of a registered runtime without lib folders.
PLAIN = ["-Djava.class.path=.", r"-Djava.ext.dirs=.;{H}\lib\ext", "-Djava.library.path=.;{OLD}"]

# Each row: case, registry entries ({H}: runtime home, the runtime's
# jvm.dll goes where RuntimeLib says), what else exists ("E/lib",
# "E/jvm.dll" a copy beside the executable, "E/jre"), then the expected
# loaded module, PATH, options 4 to 6 and JAVA_HOME; None for the module:
# no VM is created. {R} is the folder of the RuntimeLib value.
ROWS = [
    ("registered runtime", runtime(), {"E/lib"}, r"{R}\jvm.dll", r"{R};{E}\lib;{OLD}",
     [r"-Djava.class.path=.;{E}\lib", r"-Djava.ext.dirs=.;{E}\lib;{H}\lib\ext",
      r"-Djava.library.path=.;{E}\lib;{E}\lib;{OLD}"], INHERITED_HOME),
    ("RuntimeLib deeper below JavaHome", runtime(lib=r"{H}\jre\bin\server\jvm.dll"), set(),
     r"{R}\jvm.dll", r"{R};{OLD}", PLAIN, INHERITED_HOME),
    ("version text of 84 characters", runtime(version="1." + "8" * 82), set(),
     r"{R}\jvm.dll", r"{R};{OLD}", PLAIN, INHERITED_HOME),
    ("private runtime first", runtime(), {"E/jre"}, r"{E}\jre\bin\client\jvm.dll",
     r"{E}\jre\bin\client;{OLD}",
     ["-Djava.class.path=.", r"-Djava.ext.dirs=.;{E}\jre\lib\ext",
      "-Djava.library.path=.;{OLD}"], r"{E}\jre"),
    # Failures before JavaHome: no runtime directory, so PATH stays as it
    # was; lib folders left out; jvm.dll found by the standard search
    # (beside the executable).
    ("no JavaSoft key", [], {"E/lib", "E/jvm.dll"}, r"{E}\jvm.dll", "{OLD}", EMPTY,
     INHERITED_HOME),
    ("no CurrentVersion", [("", None, None)], {"E/lib", "E/jvm.dll"}, r"{E}\jvm.dll",
     "{OLD}", EMPTY, INHERITED_HOME),
    ("CurrentVersion names no key", runtime(lib=None, home=None), {"E/lib", "E/jvm.dll"},
     r"{E}\jvm.dll", "{OLD}", EMPTY, INHERITED_HOME),
    ("CurrentVersion not text", runtime(current=binary("1.6")), {"E/lib", "E/jvm.dll"},
     r"{E}\jvm.dll", "{OLD}", EMPTY, INHERITED_HOME),
    ("no RuntimeLib", runtime(lib=None), {"E/lib", "E/jvm.dll"}, r"{E}\jvm.dll", "{OLD}",
     EMPTY, INHERITED_HOME),
    ("RuntimeLib not text", runtime(lib_value=binary(r"{H}\bin\client\jvm.dll")),
     {"E/lib", "E/jvm.dll"}, r"{E}\jvm.dll", "{OLD}", EMPTY, INHERITED_HOME),
    ("RuntimeLib without a backslash", runtime(lib="jvm.dll"), {"E/lib", "E/jvm.dll"},
     r"{E}\jvm.dll", "{OLD}", EMPTY, INHERITED_HOME),
    # A failure at JavaHome leaves the runtime directory in front of PATH,
    # where jvm.dll is found.
    ("no JavaHome", runtime(home=None), {"E/lib"}, r"{R}\jvm.dll", "{R};{OLD}", EMPTY,
     INHERITED_HOME),
    ("JavaHome not text", runtime(home_value=binary("{H}")), {"E/lib"}, r"{R}\jvm.dll",
     "{R};{OLD}", EMPTY, INHERITED_HOME),
    # A JavaHome stored empty is read: the runtime home is empty, so the
    # runtime adds no "lib\ext" of its own, and the lib folders count.
    ("empty JavaHome", runtime(home=""), {"E/lib"}, r"{R}\jvm.dll", r"{R};{E}\lib;{OLD}",
     [r"-Djava.class.path=.;{E}\lib", r"-Djava.ext.dirs=.;{E}\lib;",
      r"-Djava.library.path=.;{E}\lib;{E}\lib;{OLD}"], INHERITED_HOME),
    # The key path would not fit: no VM, even with a jvm.dll at hand.
    ("version text of 85 characters", runtime(version="1." + "8" * 83), {"E/jvm.dll"},
     None, None, None, None),
]


def software_keys():
    """The subkeys of HKLM\\SOFTWARE as "reg query" lists them, upper-cased."""
    status, out, _ = wine_output("reg", "query", r"HKLM\SOFTWARE")
    listing = out.decode("cp1252", "replace")
    if status != 0:
        raise AssertionError("wine reg query HKLM\\SOFTWARE: status %d" % status)
    return {line.strip().upper() for line in listing.splitlines() if line.strip()}


def clear_javasoft():
    """Deletes HKLM\\SOFTWARE\\JavaSoft and makes sure it is gone. The delete's
    status cannot tell a missing key (1) from a "wine reg" that did not get
    to delete anything, which once left a row the previous row's values;
    so the key's absence is read back, and the delete made again if not."""
    for _ in range(3):
        wine("reg", "delete", r"HKLM\SOFTWARE\JavaSoft", "/f", check=False)
        if r"HKEY_LOCAL_MACHINE\SOFTWARE\JAVASOFT" not in software_keys():
            return
    raise AssertionError(r"HKLM\SOFTWARE\JavaSoft could not be deleted")


def write_registry(entries, values):
    """Replaces the JavaSoft key by the given entries."""
    clear_javasoft()
    for subkey, name, value in entries:
        key = JAVASOFT_KEY + ("\\" + subkey if subkey else "")
        if name is None:
            wine("reg", "add", key, "/f")
            continue
        kind, data = value[0], value[1].format(**values)
        if kind == "REG_BINARY":
            data = (data.encode("cp1252") + b"\0").hex()
        wine("reg", "add", key, "/v", name, "/t", kind, "/d", data, "/f")


class RegisteredRuntime(WineTestCase):
    def tearDown(self):
        wine("reg", "delete", r"HKLM\SOFTWARE\JavaSoft", "/f", check=False)

    def test_registry_rows(self):
        for case, entries, parts, module, path, options, home in ROWS:
            with self.subTest(case):
                parent = fresh_dir("registry", case.replace(" ", "_"))
                folder = os.path.join(parent, "app")
                exe = install(PRODUCT, folder)
                values = {"E": win(folder), "H": win(os.path.join(parent, "java")),
                          "OLD": OLD_PATH}
                for _, name, value in entries:
                    if name == "RuntimeLib" and "\\" in value[1]:
                        lib = value[1].format(**values)
                        values["R"] = lib[:lib.rindex("\\")]
                if "R" in values:
                    relative = values["R"][len(win(parent)) + 1:].replace("\\", "/")
                    install(FAKEJVM, os.path.join(parent, relative), "jvm.dll")
                if "E/lib" in parts:
                    os.makedirs(os.path.join(folder, "lib"))
                if "E/jvm.dll" in parts:
                    install(FAKEJVM, folder, "jvm.dll")
                if "E/jre" in parts:
                    plant_runtime(os.path.join(folder, "jre"))
                write_registry(entries, values)

                result = run(exe, path=OLD_PATH, env={"JAVA_HOME": INHERITED_HOME})
                if module is None:
                    self.assertVmNotCreated(result)
                    continue
                self.assertRan(result)
                log = result.log
                self.assertEqual(log.text("module"), module.format(**values))
                self.assertEqual(log.text("PATH"), path.format(**values))
                self.assertEqual(log.options()[3:6], [o.format(**values) for o in options])
                self.assertEqual(log.text("JAVA_HOME"), home.format(**values))
                self.assertEqual(log.text("nOptions"), "6")


if __name__ == "__main__":
    unittest.main(verbosity=2)

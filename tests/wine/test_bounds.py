"""Bounds on the runtime under Wine: an executable packed with --min-java
and --max-java takes the first runtime of the search within them, a
private runtime still first, and passes over one outside them with a
reason for the answer line; a runtime without a release file counts as
Java 6. Runs under the javasoft_registry lock: it writes the registry's
runtimes."""

import unittest

from winetest import PRODUCT, Situation, WineTestCase, plain, variant, write_registry

JDK_KEY = r"SOFTWARE\JavaSoft\JDK"

# Java 8, 17 and 25, each registered as its installer would, and found
# newest first.
INSTALLED = [("j8", "1.8.0_392"), ("j17", "17.0.9"), ("j25", "25")]


def setUpModule():
    write_registry()


class Bounds(WineTestCase):
    def tearDown(self):
        write_registry()

    def make(self, case, exe, privates=None, installed=INSTALLED):
        situation = Situation("bounds", case, PRODUCT if exe is None else variant(exe))
        situation.install(privates or {},
                          [(name, "server", version, None, "") for name, version in installed])
        situation.register([("HKLM", JDK_KEY + "\\" + version, {"JavaHome": "{J_%s}" % name})
                            for name, version in installed])
        return situation

    def test_the_first_runtime_within_the_bounds_is_taken(self):
        # (case, executable (None: the classic product), private runtimes,
        # JAVA_HOME (a home's name), the jvm.dll taken)
        rows = [
            ("11 to 21 take 17", "bounded", {}, None, r"{J_j17}\bin\server\jvm.dll"),
            ("at most 21 takes 17", "atmost21", {}, None, r"{J_j17}\bin\server\jvm.dll"),
            # Without bounds the newest is taken, as by the classic product.
            ("no bounds keep the choice", "settings", {}, None, r"{J_j25}\bin\server\jvm.dll"),
            ("the classic product's choice", None, {}, None, r"{J_j25}\bin\server\jvm.dll"),
            ("a private runtime still first", "bounded", {"E/jre": ("server", "21", None)}, None,
             r"{E}\jre\bin\server\jvm.dll"),
            ("a private runtime outside them is passed over", "bounded",
             {"E/jre": ("server", "1.8.0_392", None)}, None, r"{J_j17}\bin\server\jvm.dll"),
            ("JAVA_HOME outside them is passed over", "bounded", {}, "j25",
             r"{J_j17}\bin\server\jvm.dll"),
            # No release file: Java 6, below any minimum from 7 on, within
            # any maximum.
            ("a classic runtime without a release file is Java 6", "bounded",
             {"E/jre": ("client", None, None)}, None, r"{J_j17}\bin\server\jvm.dll"),
            ("within a maximum", "atmost21", {"E/jre": ("client", None, None)}, None,
             r"{E}\jre\bin\client\jvm.dll"),
        ]
        for case, exe, privates, java_home, module in rows:
            with self.subTest(case):
                situation = self.make(case, exe, privates)
                result = situation.run(situation.text("{J_%s}" % java_home) if java_home else None)
                self.assertRan(result)
                self.assertEqual(result.log.text("module"), situation.text(module))

    def test_none_within_the_bounds_and_the_answer_says_why(self):
        # (case, executable, private runtimes, installed, the Java versions
        # the message names, the technical line)
        rows = [
            ("26 and later", "newest", {}, INSTALLED, "26 or later",
             r"Java runtime {J_j25}\bin\server\jvm.dll is Java 25, older than the 26 this "
             r"application needs."),
            ("at most 21, only 25", "atmost21", {}, [("j25", "25")], "21 or earlier",
             r"Java runtime {J_j25}\bin\server\jvm.dll is Java 25, newer than the 21 this "
             r"application runs on."),
            ("no release file", "bounded", {"E/jre": ("client", None, None)}, [], "11 to 21",
             r"Java runtime {E}\jre\bin\client\jvm.dll has no release file (Java 6 or older), "
             r"older than the 11 this application needs."),
        ]
        for case, exe, privates, installed, java, text in rows:
            with self.subTest(case):
                situation = self.make(case, exe, privates, installed)
                self.assertNotStarted(situation.run(), 255,
                                      plain("wrong-version", situation.text(text), java=java))


if __name__ == "__main__":
    unittest.main(verbosity=2)

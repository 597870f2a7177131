"""The launcher with a real VM: proof that the harness fails as Windows does.

Java 9 and later refuse "-Djava.ext.dirs=...", which the launcher built for
every runtime before it told runtimes apart; it passes the option no more,
so the executable built with that option among its VMARGS stands in for
it. Given a Java 17 home as its private jre, the real VM says so on
standard output, JNI_CreateJavaVM fails, and the launcher ends with its VM
message and -1 (no second line: the runtime was taken, its VM refused).
"""

import os
import sys
import unittest

import realjvm
import winetest

JDK = "jdk17"


class FaithfulFailureTest(unittest.TestCase):
    maxDiff = None

    def test_java17_refuses_the_extension_directories(self):
        case = winetest.fresh_dir("realjvm", JDK, "faithful")
        exe = winetest.install(winetest.variant("extdirs"), case, "Vardemoor.exe")
        realjvm.lay_out_java_home(JDK, os.path.join(case, "jre"), "bin\\client")
        result = winetest.run(exe, ["save.dat"], env=realjvm.RUN_ENV)
        refusal = b"-Djava.ext.dirs=C:\\ext is not supported.  Use -classpath instead.\n"
        self.assertEqual((result.stdout, result.stderr, result.status),
                         (refusal, winetest.MSG_VM, 255), result)


if __name__ == "__main__":
    realjvm.skip_unless_present(JDK)
    unittest.main(argv=sys.argv[:1], verbosity=2)

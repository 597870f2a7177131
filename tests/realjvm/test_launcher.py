"""The launcher with a real VM: proof that the harness fails as Windows does.

The launcher as it is, given a Java 17 home as its private jre with
jvm.dll where it looks for it (jre\\bin\\client), builds the option
"-Djava.ext.dirs=...", which every VM from Java 9 on refuses. The real VM
says so on standard output, JNI_CreateJavaVM fails, and the launcher ends
with its VM message and -1.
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
        exe = winetest.install(winetest.PRODUCT, case)
        realjvm.lay_out_java_home(JDK, os.path.join(case, "jre"), "bin\\client")
        result = winetest.run(exe, ["save.dat"], env=realjvm.RUN_ENV)
        refusal = ("-Djava.ext.dirs=.;%s\\jre\\lib\\ext is not supported.  "
                   "Use -classpath instead.\n" % winetest.win(case)).encode("ascii")
        self.assertEqual((result.stdout, result.stderr, result.status),
                         (refusal, winetest.MSG_VM, 255), result)


if __name__ == "__main__":
    realjvm.skip_unless_present(JDK)
    unittest.main(argv=sys.argv[:1], verbosity=2)

"""The launcher with a real VM: proof that the harness fails as Windows does,
for what the launcher passes no more and the stand-in refuses in its stead.

Usage: test_launcher.py jdk17 | temurin25 (a runtime that is not installed
makes the script end with realjvm.SKIP_STATUS).

jdk17: Java 9 and later refuse "-Djava.ext.dirs=...", which the launcher
built for every runtime before it told runtimes apart; the executable
built with that option among its VMARGS stands in for it. Given a Java 17
home as its private jre, the real VM says so on standard output,
JNI_CreateJavaVM fails, and the launcher ends with its VM message and -1
(no second line: the runtime was taken, its VM refused).

temurin25: Java 24 and later refuse "-Djava.security.manager" while the VM
starts: it prints the error and ends the process with 1.
"""

import os
import sys
import unittest

import realjvm
import winetest

JDK = sys.argv[1] if len(sys.argv) > 1 else "jdk17"


class FaithfulFailureTest(unittest.TestCase):
    maxDiff = None

    def run_variant(self, variant):
        """The variant executable as Vardemoor.exe with a private jre of JDK."""
        case = winetest.fresh_dir("realjvm", JDK, "faithful")
        exe = winetest.install(winetest.variant(variant), case, "Vardemoor.exe")
        realjvm.lay_out_java_home(JDK, os.path.join(case, "jre"), "bin\\server")
        return winetest.run(exe, ["save.dat"], env=realjvm.RUN_ENV)

    @unittest.skipUnless(JDK == "jdk17", "a test of Java 17")
    def test_java17_refuses_the_extension_directories(self):
        result = self.run_variant("extdirs")
        refusal = b"-Djava.ext.dirs=C:\\ext is not supported.  Use -classpath instead.\n"
        self.assertEqual((result.stdout, result.stderr, result.status),
                         (refusal, winetest.MSG_VM, 255), result)

    @unittest.skipUnless(JDK == "temurin25", "a test of Java 25")
    def test_java25_refuses_a_security_manager(self):
        result = self.run_variant("secmgr")
        self.assertEqual((result.stderr, result.status), (b"", 1), result)
        self.assertEqual(result.stdout.split(b"\n")[:2], [
            b"Error occurred during initialization of VM",
            b"java.lang.Error: A command line option has attempted to allow or enable the "
            b"Security Manager. Enabling a Security Manager is not supported."])


if __name__ == "__main__":
    realjvm.skip_unless_present(JDK)
    unittest.main(argv=sys.argv[:1], verbosity=2)

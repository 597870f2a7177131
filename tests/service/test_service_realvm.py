"""A service executable with a real HotSpot (the Linux JDK hosted by the
bridge jvm.dll), started and stopped by Wine's service manager with net
start and net stop: main writes a file, the stop method runs and returns,
without one a shutdown hook runs, a main that returns and System.exit(3)
end the service, each with SERVICE_STOPPED exactly once (counted in the
test stub's record of the status reports). Usage: test_service_realvm.py
JDK (jdk17 or temurin25)."""

import os
import subprocess
import sys
import time
import unittest

import realjvm
import winetest
from test_service import QUELVAN_PACK, SERVICE_STUB, JarServiceCase, line

JDK = sys.argv.pop(1) if len(sys.argv) > 1 else "jdk17"

# The hosted VM is a Linux one: main gets the folder's Linux path.
SOURCE = b"""package svc;
import java.nio.file.*;
public class Main {
  static volatile boolean stopped;
  static Path folder;
  static void note(String name) {
    try { Files.write(folder.resolve(name), name.getBytes()); } catch (Exception e) {}
  }
  public static void main(String[] a) throws Exception {
    folder = Paths.get(a[0]);
    Runtime.getRuntime().addShutdownHook(new Thread(() -> note("hook")));
    note("main");
    if (a[1].equals("exit3")) System.exit(3);
    if (a[1].equals("return")) return;
    while (!stopped) Thread.sleep(50);
    note("after-stop");
  }
  public static void stop() { note("stop"); stopped = true; }
}
"""


class RealVmRunTest(JarServiceCase):
    SOURCE = SOURCE

    @classmethod
    def setUpClass(cls):
        realjvm.skip_unless_present(JDK)
        super().setUpClass()

    def service(self, mode, *options):
        exe = os.path.join(self.folder, "books.exe")
        subprocess.run([QUELVAN_PACK, "--jar", self.jar, "--out", exe, "--stub", SERVICE_STUB,
                        "--service", self.NAME, "--min-java", "8"] + list(options),
                       check=True, capture_output=True, timeout=120)
        realjvm.lay_out_java_home(JDK, os.path.join(self.folder, "jre"))
        installed = self.manage("install", "--start", "manual", "--", self.folder, mode)
        self.assertEqual(installed.status, 0, installed.stderr)
        self.settings_asked()

    def net(self, command):
        return winetest.wine_output("net", command, self.NAME)[0]

    def written(self, name, wait=30):
        path = os.path.join(self.folder, name)
        for _ in range(int(wait / 0.1)):
            if os.path.exists(path):
                return True
            time.sleep(0.1)
        return False

    def wait_stopped(self):
        for _ in range(150):
            if self.manage("status").status == 3:
                return
            time.sleep(0.2)
        self.fail("the service did not stop")

    def assertStoppedOnce(self, exit_code, specific):
        reports = [r for r in self.settings_asked() if r.startswith("status ")]
        states = [r.split()[1] for r in reports]
        self.assertEqual(states[:2], ["START_PENDING", "RUNNING"], reports)
        self.assertEqual(states.count("STOPPED"), 1, reports)
        self.assertEqual(states[-1], "STOPPED", reports)
        self.assertIn("exit=%d specific=%d" % (exit_code, specific), reports[-1])

    def test_net_start_runs_main_and_net_stop_the_stop_method(self):
        self.service("wait", "--service-stop", "svc.Main.stop")
        self.assertEqual(self.net("start"), 0)
        self.assertTrue(self.written("main"))
        status = self.manage("status")
        self.assertEqual((status.status, status.stderr),
                         (0, line("Service %s is running." % self.NAME)))
        self.assertEqual(self.net("stop"), 0)
        self.wait_stopped()
        self.assertTrue(self.written("stop"))
        self.assertTrue(self.written("after-stop"))
        self.assertStoppedOnce(0, 0)
        gone = self.manage("uninstall")
        self.assertEqual(gone.status, 0, gone.stderr)
        self.assertIsNone(self.key())

    def test_without_a_stop_method_a_shutdown_hook_runs(self):
        self.service("wait")
        self.assertEqual(self.net("start"), 0)
        self.assertTrue(self.written("main"))
        self.assertEqual(self.net("stop"), 0)
        self.wait_stopped()
        self.assertTrue(self.written("hook"))
        self.assertFalse(os.path.exists(os.path.join(self.folder, "after-stop")))
        self.assertStoppedOnce(0, 0)

    def test_a_main_that_returns_or_exits_ends_the_service(self):
        for mode, exit_code, specific in (("return", 0, 0), ("exit3", 1066, 3)):
            with self.subTest(mode=mode):
                for name in ("main", "hook"):
                    if os.path.exists(os.path.join(self.folder, name)):
                        os.remove(os.path.join(self.folder, name))
                self.service(mode)
                self.assertEqual(self.net("start"), 0)
                self.assertTrue(self.written("main"))
                self.wait_stopped()
                self.assertTrue(self.written("hook"))
                self.assertStoppedOnce(exit_code, specific)
                self.assertEqual(self.manage("uninstall").status, 0)


if __name__ == "__main__":
    unittest.main()

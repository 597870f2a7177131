"""The launch sequence under Wine: every exit status with its exact bytes
on standard error, and the JNI calls in the order the launcher makes them.
Runs under the javasoft_registry lock: the cases without a usable runtime
search the registry and need none to be registered."""

import os
import unittest

from winetest import (APP_JAR, FAKEJVM, FAKEJVM_NOENTRY, LOADER_CLASS, MSG_CLASSLOADER,
                      MSG_EXEC_GETSYSTEM, MSG_FIND_GETSYSTEM, MSG_LOAD, MSG_LOADER, MSG_MAIN,
                      MSG_TOOLKIT, MSG_VM, PRODUCT, TOOLKIT_CLASS, WineTestCase, answer,
                      described, file_facts, fresh_dir, install, not_found, plant_runtime, run,
                      variant)

# Each row: case, executable, jvm.dll in the private runtime (None: the jre
# folder has none), steps the stand-in fails, arguments, exit status as
# Wine reports it, standard error, and the last thing the stand-in logged
# (None: it never ran).
ROWS = [
    ("vm refused", PRODUCT, FAKEJVM, "create", (), 255, MSG_VM, "CreateJavaVM refused"),
    # No usable runtime: the VM message, then the line that says why.
    ("no jvm.dll", PRODUCT, None, "", (), 255,
     MSG_VM + not_found(r"C:\failures\no_jvm.dll\jre", r"C:\failures\jre"), None),
    ("entry point missing", PRODUCT, FAKEJVM_NOENTRY, "", (), 255,
     MSG_VM + answer(r"Java runtime C:\failures\entry_point_missing\jre\bin\client\jvm.dll "
                     "lacks the JNI entry points (JNI_CreateJavaVM)."), None),
    ("ClassLoader not found", PRODUCT, FAKEJVM, "FindClass:java/lang/ClassLoader", (),
     255, MSG_CLASSLOADER, "FindClass java/lang/ClassLoader"),
    ("getSystemClassLoader not found", PRODUCT, FAKEJVM,
     "GetStaticMethodID:getSystemClassLoader", (), 254, MSG_FIND_GETSYSTEM,
     "GetStaticMethodID java/lang/ClassLoader.getSystemClassLoader()Ljava/lang/ClassLoader;"),
    ("getSystemClassLoader gives null", PRODUCT, FAKEJVM, "getSystemClassLoader", (),
     253, MSG_EXEC_GETSYSTEM, "call getSystemClassLoader"),
    ("Toolkit refused", PRODUCT, FAKEJVM, "DefineClass:Toolkit", (), 253, MSG_TOOLKIT,
     "DefineClass Toolkit " + file_facts(TOOLKIT_CLASS)),
    ("no TOOLKIT resource", variant("no_toolkit"), FAKEJVM, "", (), 253, MSG_TOOLKIT,
     "DefineClass Toolkit 0 00000000"),
    ("Loader refused", PRODUCT, FAKEJVM, "DefineClass:Loader", (), 252, MSG_LOADER,
     "DefineClass Loader " + file_facts(LOADER_CLASS)),
    ("no LOADER resource", variant("no_loader"), FAKEJVM, "", (), 252, MSG_LOADER,
     "DefineClass Loader 0 00000000"),
    ("load not found", PRODUCT, FAKEJVM, "GetStaticMethodID:load", (), 251, MSG_LOAD,
     "GetStaticMethodID Loader.load([B)Ljava/lang/Class;"),
    ("load gives null", PRODUCT, FAKEJVM, "load", (), 248,
     described("java.lang.ClassNotFoundException: fakejvm: load refused"),
     "load " + file_facts(APP_JAR)),
    ("no JAR resource", variant("no_jar"), FAKEJVM, "", (), 248,
     described("java.lang.ClassNotFoundException: fakejvm: empty JAR image"),
     "load 0 00000000"),
    ("empty JAR resource", variant("empty_jar"), FAKEJVM, "", (), 248,
     described("java.lang.ClassNotFoundException: fakejvm: empty JAR image"),
     "load 0 00000000"),
    ("byte array refused", PRODUCT, FAKEJVM, "NewByteArray", (), 248,
     described("java.lang.OutOfMemoryError: fakejvm: byte array refused"),
     "GetStaticMethodID Loader.load([B)Ljava/lang/Class;"),
    ("main not found", PRODUCT, FAKEJVM, "GetStaticMethodID:main", (), 247, MSG_MAIN,
     "GetStaticMethodID MainClass.main([Ljava/lang/String;)V"),
    ("String class not found", PRODUCT, FAKEJVM, "FindClass:java/lang/String", (), 246,
     described("java.lang.NoClassDefFoundError: java/lang/String"),
     "FindClass java/lang/String"),
    ("String[] refused", PRODUCT, FAKEJVM, "NewObjectArray", (), 246,
     described("java.lang.OutOfMemoryError: fakejvm: object array refused"),
     "FindClass java/lang/String"),
    ("argument string refused", PRODUCT, FAKEJVM, "NewString", ("x",), 246,
     described("java.lang.OutOfMemoryError: fakejvm: string refused"),
     "FindClass java/lang/String"),
    ("main returns", PRODUCT, FAKEJVM, "", (), 0, b"", "DestroyJavaVM-done"),
    # A main that threw is a failed run: status 1, as java ends then.
    ("main throws", PRODUCT, FAKEJVM, "main", (), 1,
     described("java.lang.IllegalStateException: fakejvm: main threw"),
     "DestroyJavaVM-done"),
]


def make_case(name, exe, dll):
    """A case folder with the executable and a private runtime beside it."""
    folder = fresh_dir("failures", name.replace(" ", "_").replace("[]", "s"))
    exe_path = install(exe, folder, "Vardemoor.exe")
    if dll is None:
        os.makedirs(os.path.join(folder, "jre", "bin", "client"))
    else:
        plant_runtime(os.path.join(folder, "jre"), dll)
    return exe_path


class FailureTable(WineTestCase):
    def test_every_branch_gives_its_status_and_exact_message(self):
        for name, exe, dll, fail, args, status, stderr, last in ROWS:
            with self.subTest(name):
                result = run(make_case(name, exe, dll), args, env={"FAKEJVM_FAIL": fail})
                self.assertEqual((result.status, result.stdout, result.stderr),
                                 (status, b"", stderr), result)
                if last is None:
                    self.assertEqual(result.log.entries, [], "the stand-in was not to run")
                    continue
                key, value = result.log.entries[-1]
                # Nothing is called after a failure; only a start that
                # reached main (0, or 1 when main threw) called it.
                self.assertEqual(" ".join(filter(None, [key, value.decode("latin-1")])), last)
                self.assertEqual("main" in result.log.keys(), status in (0, 1))

    def test_a_run_makes_the_jni_calls_in_order_with_the_resources_bytes(self):
        result = run(make_case("sequence", PRODUCT, FAKEJVM))
        self.assertRan(result)
        after_options = [key for key in result.log.keys() if key != "option"]
        self.assertEqual(after_options, [
            "GetDefaultJavaVMInitArgs", "module", "PATH", "JAVA_HOME", "version",
            "ignoreUnrecognized", "nOptions", "CreateJavaVM",
            "FindClass", "GetStaticMethodID", "call",
            "DefineClass", "DefineClass", "GetStaticMethodID", "load", "NewGlobalRef",
            "GetStaticMethodID", "FindClass", "main", "DestroyJavaVM", "DestroyJavaVM-done"])
        log = result.log
        self.assertEqual(log.text("GetDefaultJavaVMInitArgs"), "version=00010002 nOptions=6")
        self.assertEqual(log.text("version"), "00010002")
        self.assertEqual(log.text("ignoreUnrecognized"), "1")
        self.assertEqual(log.values("FindClass"), [b"java/lang/ClassLoader", b"java/lang/String"])
        # Class bytes and the JAR image arrive whole and unchanged.
        self.assertEqual(log.values("DefineClass"), [
            ("Toolkit " + file_facts(TOOLKIT_CLASS)).encode(),
            ("Loader " + file_facts(LOADER_CLASS)).encode()])
        self.assertEqual(log.text("load"), file_facts(APP_JAR))
        # The class that load returned is kept as a global reference.
        self.assertEqual(log.text("NewGlobalRef"), "MainClass")
        self.assertEqual(log.text("main"), "0")


if __name__ == "__main__":
    unittest.main(verbosity=2)

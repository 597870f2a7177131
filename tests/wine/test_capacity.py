"""Inputs beyond the launcher's fixed capacities under Wine: a PATH or an
option text longer than 2047 characters, an executable path of 260
characters or more, a composed runtime path of 260 or more. Each fails VM
creation with the VM message; a value just within its capacity arrives
whole, and so does a PATH that the launcher has no need to read. Runs
under the javasoft_registry lock: one case needs no runtime to be
registered."""

import os
import unittest

from winetest import (FAKEJVM, PRODUCT, WineTestCase, fresh_dir, install,
                      padded_path, plant_runtime, run, win)

PATH_LIMIT = 2047  # characters of PATH and of an option text
LIBRARY_PATH = "-Djava.library.path=.;"


class PathCapacity(WineTestCase):
    def private_runtime_case(self, name, lib):
        """An executable with a private runtime (and E\\lib); returns (exe, E)."""
        folder = fresh_dir("capacity", name, "app")
        exe = install(PRODUCT, folder)
        plant_runtime(os.path.join(folder, "jre"))
        if lib:
            os.makedirs(os.path.join(folder, "lib"))
        return exe, win(folder)

    def test_runtime_directory_in_front_of_path(self):
        exe, e = self.private_runtime_case("runtime_dir", lib=False)
        runtime_dir = e + r"\jre\bin\client"
        # The longest PATH that leaves room for the runtime directory and ";".
        longest = PATH_LIMIT - len(runtime_dir) - 1
        for length, fits in ((longest, True), (longest + 1, False), (PATH_LIMIT + 1, False)):
            with self.subTest(length=length):
                old = padded_path(length)
                result = run(exe, path=old)
                if not fits:
                    self.assertVmNotCreated(result)
                    continue
                self.assertRan(result)
                self.assertEqual(result.log.text("PATH"), runtime_dir + ";" + old)
                self.assertEqual(len(result.log.text("PATH")), PATH_LIMIT)
                self.assertEqual(result.log.options()[5], LIBRARY_PATH + old)

    def test_library_path_option(self):
        # With a lib folder the library-path option holds it twice and the
        # whole PATH: it reaches its limit before PATH does.
        exe, e = self.private_runtime_case("library_path", lib=True)
        lib = e + r"\lib"
        longest = PATH_LIMIT - len(LIBRARY_PATH) - 2 * (len(lib) + 1)
        for length, fits in ((longest, True), (longest + 1, False)):
            with self.subTest(length=length):
                old = padded_path(length)
                result = run(exe, path=old)
                if not fits:
                    self.assertVmNotCreated(result)
                    continue
                self.assertRan(result)
                option = result.log.options()[5]
                self.assertEqual(option, LIBRARY_PATH + lib + ";" + lib + ";" + old)
                self.assertEqual(len(option), PATH_LIMIT)
                self.assertEqual(result.log.text("PATH"),
                                 e + r"\jre\bin\client;" + lib + ";" + old)

    def test_path_left_alone_without_a_runtime(self):
        # No runtime anywhere: nothing goes in front of PATH and the
        # launcher never reads it, so any length passes whole; the
        # standard search finds the jvm.dll beside the executable.
        folder = fresh_dir("capacity", "no_runtime")
        exe = install(PRODUCT, folder)
        install(FAKEJVM, folder, "jvm.dll")
        for length in (PATH_LIMIT, PATH_LIMIT + 1, 3000):
            with self.subTest(length=length):
                old = padded_path(length)
                result = run(exe, path=old)
                self.assertRan(result)
                self.assertEqual(result.log.text("PATH"), old)
                self.assertEqual(result.log.options()[3:6], ["", "", ""])

def folder_of_length(root, length, last_name_length):
    """Makes a folder below root whose Windows path has exactly length
    characters; its last name has last_name_length characters. Returns
    the Unix path."""
    last = "e" * last_name_length
    middle = length - len(win(root)) - 2 - len(last)
    assert middle > 0
    folder = os.path.join(root, "p" * middle, last)
    os.makedirs(folder)
    assert len(win(folder)) == length
    return folder


class LongPaths(WineTestCase):
    def test_executable_path_of_260_characters(self):
        # The executable folder E has 252 characters, so ab.exe has a path
        # of 259 characters and abc.exe one of 260. The runtime is in the
        # parent folder, within every capacity.
        folder = folder_of_length(fresh_dir("capacity", "long_exe"), 252, 30)
        parent = os.path.dirname(folder)
        plant_runtime(os.path.join(parent, "jre"))
        for name, fits in (("ab.exe", True), ("abc.exe", False)):
            with self.subTest(name=name):
                exe = install(PRODUCT, folder, name)
                self.assertEqual(len(win(exe)), 259 if fits else 260)
                # Wine's cmd cannot start so long a path: no batch file.
                result = run(exe)
                if not fits:
                    self.assertVmNotCreated(result)
                    continue
                self.assertRan(result)
                self.assertEqual(result.log.options()[1:3], [
                    "-Djava.application.path=" + win(folder),
                    "-Djava.application.name=" + name])
                self.assertEqual(result.log.text("module"),
                                 win(parent) + r"\jre\bin\client\jvm.dll")

    def test_runtime_directory_of_260_characters(self):
        # With E of 244 characters, E\jre\bin\client has 259; with 245, it
        # would have 260.
        for length, fits in ((244, True), (245, False)):
            with self.subTest(length=length):
                root = fresh_dir("capacity", "long_runtime_%d" % length)
                folder = folder_of_length(root, length, 30)
                # E\Vardemoor.exe has 258 characters: only the runtime
                # directory goes beyond a capacity.
                exe = install(PRODUCT, folder, "Vardemoor.exe")
                plant_runtime(os.path.join(folder, "jre"))
                runtime_dir = win(folder) + r"\jre\bin\client"
                result = run(exe)
                if not fits:
                    self.assertVmNotCreated(result)
                    continue
                self.assertRan(result)
                self.assertEqual(len(runtime_dir), 259)
                self.assertEqual(result.log.text("module"), runtime_dir + r"\jvm.dll")
                self.assertEqual(result.log.text("PATH").split(";")[0], runtime_dir)

if __name__ == "__main__":
    unittest.main(verbosity=2)

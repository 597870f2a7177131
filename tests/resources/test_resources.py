"""Resources whose size field claims more than the executable holds.

A copy of a launcher is patched so that one resource's data entry gives a
size of 0xFFFFFFFF (which also wraps a size computation on 32-bit
systems), or one byte more than lies between the data and the end of the
image. The launcher treats such a resource as absent: it runs as if it
had none, instead of reading past its own image.
"""

import os
import struct
import unittest

from peread import RT_RCDATA, read_pe
from winetest import (MSG_LOADER, MSG_TOOLKIT, WineTestCase, described, fresh_dir, install,
                      plant_runtime, run)

VARIANT = os.environ["RESOURCES_VARIANT"]  # EXTFLAGS "singleton", VMARGS "-Dres=1"


def image_size(data):
    """SizeOfImage of a PE file's optional header."""
    pe, = struct.unpack_from("<I", data, 0x3C)
    size, = struct.unpack_from("<I", data, pe + 24 + 56)
    return size


def patched(source, folder, name, size):
    """A copy of source in folder whose RCDATA resource name has the data
    size size; "past" stands for one byte more than the image holds after
    the data."""
    with open(source, "rb") as f:
        data = bytearray(f.read())
    entries = [r.entry_offset for r in read_pe(bytes(data)).resources
               if r.type == RT_RCDATA and r.name == name]
    assert len(entries) == 1, (name, entries)
    rva, = struct.unpack_from("<I", data, entries[0])
    if size == "past":
        size = image_size(data) - rva + 1
    struct.pack_into("<I", data, entries[0] + 4, size)
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "res.exe")
    with open(path, "wb") as f:
        f.write(data)
    return path


class OversizedResourceTest(WineTestCase):
    def test_resource_claiming_more_than_the_image_counts_as_absent(self):
        ran = (0, b"")
        # Resource, then (status, stderr) and what the stand-in saw.
        rows = [
            ("EXTFLAGS", ran, None),
            ("VMARGS", ran, "6"),
            ("JAR", (248, described("java.lang.ClassNotFoundException: "
                                    "fakejvm: empty JAR image")), None),
            ("LOADER", (252, MSG_LOADER), None),
            ("TOOLKIT", (253, MSG_TOOLKIT), None),
        ]
        for name, (status, stderr), options in rows:
            for size in (0xFFFFFFFF, "past"):
                with self.subTest(resource=name, size=size):
                    folder = fresh_dir("resources", "%s_%s" % (name, size))
                    plant_runtime(os.path.join(folder, "jre"))
                    exe = patched(VARIANT, folder, name, size)
                    result = run(exe, ["arg"])
                    self.assertEqual((result.status, result.stdout, result.stderr),
                                     (status, b"", stderr), result)
                    if name == "JAR":
                        self.assertEqual(result.log.values("load"), [b"0 00000000"])
                    if options is not None:
                        self.assertEqual(result.log.text("nOptions"), options)
                    if status == 0:
                        self.assertEqual(result.log.arguments(), ["arg"])

    def test_untouched_copy_reads_every_resource(self):
        folder = fresh_dir("resources", "untouched")
        plant_runtime(os.path.join(folder, "jre"))
        exe = install(VARIANT, folder, "res.exe")
        result = run(exe, ["arg"])
        self.assertRan(result)
        # The VMARGS option is there.
        self.assertEqual(result.log.options()[6:], ["-Dres=1"])


if __name__ == "__main__":
    unittest.main()

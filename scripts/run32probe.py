#!/usr/bin/env python3
"""Finds out whether this machine's kernel runs 32-bit x86 programs: writes
the smallest i386 ELF program (exit(42) through int 0x80) and runs it.
Needs no 32-bit library or compiler. Exit status 0 and nothing printed
when the program ran and ended with 42; otherwise 1 and one line saying
why (the kernel's answer)."""

import os
import struct
import subprocess
import sys
import tempfile

BASE = 0x08048000
# mov ebx, 42; mov eax, 1 (exit); int 0x80
CODE = bytes([0xBB, 42, 0, 0, 0, 0xB8, 1, 0, 0, 0, 0xCD, 0x80])


def program():
    """An ELF32 executable: the file header, one loadable segment, the code."""
    header_size, segment_size = 52, 32
    entry = BASE + header_size + segment_size
    ident = b"\x7fELF" + bytes([1, 1, 1]) + bytes(9)  # 32-bit, little-endian, version 1
    header = ident + struct.pack("<HHIIIIIHHHHHH", 2, 3, 1, entry, header_size, 0, 0,
                                 header_size, segment_size, 1, 0, 0, 0)
    size = header_size + segment_size + len(CODE)
    segment = struct.pack("<IIIIIIII", 1, 0, BASE, BASE, size, size, 5, 0x1000)
    return header + segment + CODE


def main():
    folder = tempfile.mkdtemp(prefix="run32probe")
    path = os.path.join(folder, "probe32")
    try:
        with open(path, "wb") as f:
            f.write(program())
        os.chmod(path, 0o755)
        try:
            status = subprocess.run([path], timeout=10).returncode
        except OSError as error:
            print("this machine's kernel refuses 32-bit programs (%s)" % error.strerror)
            return 1
        if status != 42:
            print("this machine's kernel did not run a 32-bit program (status %d)" % status)
            return 1
        return 0
    finally:
        os.remove(path)
        os.rmdir(folder)


if __name__ == "__main__":
    sys.exit(main())

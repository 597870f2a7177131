#!/usr/bin/env python3
"""Records a code page in every resource data entry of a PE file, in place.

Usage: set_codepage.py EXE CODEPAGE

The resource compiler and the linker leave the CodePage field of each
IMAGE_RESOURCE_DATA_ENTRY at 0; this script writes CODEPAGE there. It reads
PE32 and PE32+ files. When the file carries a checksum (the GNU linker writes
one), the checksum is recomputed so that it stays valid. The whole resource
tree is checked before anything is written, and a file that cannot be parsed
is left untouched with an error message and exit status 1.
"""
import struct
import sys

DIR_RESOURCE = 2


class ParseError(Exception):
    """The file is not a PE file whose resources this script can patch."""


# Returns the unpacked struct `fmt` at `offset` of `data`, or raises ParseError.
def unpack(fmt, data, offset, what):
    size = struct.calcsize(fmt)
    if offset < 0 or offset + size > len(data):
        raise ParseError("%s at offset %#x lies beyond the end of the file" % (what, offset))
    return struct.unpack_from(fmt, data, offset)


# Returns (checksum offset, resource directory file offset) of a PE image.
def locate(data):
    if data[:2] != b"MZ":
        raise ParseError("no MZ signature: not an executable")
    (pe,) = unpack("<I", data, 0x3C, "PE header offset")
    if data[pe:pe + 4] != b"PE\0\0":
        raise ParseError("no PE signature")
    section_count, optional_size = unpack("<2xH12xH", data, pe + 4, "COFF header")
    optional = pe + 24
    (magic,) = unpack("<H", data, optional, "optional header")
    directories = {0x10B: 96, 0x20B: 112}.get(magic)   # PE32, PE32+
    if directories is None:
        raise ParseError("unknown optional-header magic %#x" % magic)
    (count,) = unpack("<I", data, optional + directories - 4, "directory count")
    if count <= DIR_RESOURCE or optional_size < directories + 8 * (DIR_RESOURCE + 1):
        raise ParseError("the file has no resource directory")
    rva, size = unpack("<II", data, optional + directories + 8 * DIR_RESOURCE,
                       "resource directory entry")
    if rva == 0 or size == 0:
        raise ParseError("the file has no resources")
    table = optional + optional_size
    for i in range(section_count):
        vsize, start, raw_size, raw_offset = unpack(
            "<8xIIII", data, table + 40 * i, "section header")
        if start <= rva < start + max(vsize, raw_size) and rva < start + raw_size:
            return optional + 64, raw_offset + (rva - start)
    raise ParseError("the resource directory lies in no section")


# Returns the file offsets of every data entry of the resource tree at `base`.
def data_entries(data, base):
    entries = []
    visited = set()

    # Collects the entries below the directory at `offset`, `depth` levels down.
    def walk(offset, depth):
        if offset in visited or depth > 2:
            raise ParseError("resource tree loops or is deeper than three levels")
        visited.add(offset)
        named, ids = unpack("<12xHH", data, offset, "resource directory")
        for i in range(named + ids):
            _, target = unpack("<II", data, offset + 16 + 8 * i, "resource entry")
            if target & 0x80000000:
                walk(base + (target & 0x7FFFFFFF), depth + 1)
            else:
                entry = base + target
                unpack("<4I", data, entry, "resource data entry")
                entries.append(entry)

    walk(base, 0)
    return entries


# Returns the PE checksum of `data` (its checksum field counted as zero).
def pe_checksum(data, checksum_offset):
    padded = bytearray(data)
    padded[checksum_offset:checksum_offset + 4] = bytes(4)
    if len(padded) % 2:
        padded.append(0)
    total = 0
    for (word,) in struct.iter_unpack("<H", padded):
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


# Returns the patched bytes of `data` with every data entry set to `codepage`.
def patch(data, codepage):
    checksum_offset, base = locate(data)
    entries = data_entries(data, base)
    if not entries:
        raise ParseError("the resource tree holds no data entries")
    out = bytearray(data)
    for entry in entries:
        struct.pack_into("<I", out, entry + 8, codepage)
    (checksum,) = unpack("<I", data, checksum_offset, "checksum")
    if checksum != 0:
        struct.pack_into("<I", out, checksum_offset, pe_checksum(out, checksum_offset))
    return bytes(out)


# Patches the file named on the command line; returns the exit status.
def main(argv):
    if len(argv) != 3:
        print("usage: set_codepage.py EXE CODEPAGE", file=sys.stderr)
        return 2
    path, text = argv[1], argv[2]
    try:
        codepage = int(text, 10)
        if not 0 <= codepage <= 0xFFFFFFFF:
            raise ValueError
    except ValueError:
        print("set_codepage.py: %r is not a code page number" % text, file=sys.stderr)
        return 2
    try:
        with open(path, "rb") as f:
            data = f.read()
        patched = patch(data, codepage)
    except (OSError, ParseError) as error:
        print("set_codepage.py: %s: %s" % (path, error), file=sys.stderr)
        return 1
    # Everything was checked above; the patched image has the same length and
    # is written over the old one.
    with open(path, "r+b") as f:
        f.write(patched)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

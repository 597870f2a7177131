"""Reads what the tests need from a Windows PE file, with the standard library only.

    pe = read_pe(path)      # PeFile: machine, is_pe32_plus, subsystem, imports, resources
                            # (read_pe also takes the file's bytes)
    read_resources(path)    # [Resource(type, name, language, codepage, data, entry_offset)]
    rcdata(path, "JAR")     # bytes of the RCDATA resource named JAR (KeyError if absent)

Resource types and names are ints for numeric ids and str for text names
(as stored: resource compilers upper-case text names). Every malformed
structure raises PeError instead of yielding partial results.
"""
import collections
import struct

MACHINE_I386 = 0x14C
MACHINE_AMD64 = 0x8664
SUBSYSTEM_GUI = 2
SUBSYSTEM_CONSOLE = 3

RT_ICON = 3
RT_RCDATA = 10
RT_GROUP_ICON = 14
RT_VERSION = 16

MAGIC_PE32 = 0x10B
MAGIC_PE32_PLUS = 0x20B

DIR_IMPORT = 1
DIR_RESOURCE = 2
DIR_DELAY_IMPORT = 13

Section = collections.namedtuple("Section", "name rva virtual_size raw_offset raw_size")
# entry_offset: file offset of the resource's IMAGE_RESOURCE_DATA_ENTRY.
Resource = collections.namedtuple(
    "Resource", "type name language codepage data entry_offset")
PeFile = collections.namedtuple(
    "PeFile", "machine is_pe32_plus subsystem checksum checksum_offset "
              "sections imports delay_imports resources")


class PeError(ValueError):
    """The file is not a PE file this module can read."""


class _Image:
    """The file's bytes with bounds-checked reads and RVA mapping."""

    # Keeps the bytes and the section table used to map RVAs.
    def __init__(self, data, sections=()):
        self.data = data
        self.sections = list(sections)

    # Returns `size` bytes at file offset `offset`, or raises PeError.
    def read(self, offset, size, what):
        if offset < 0 or size < 0 or offset + size > len(self.data):
            raise PeError("%s at file offset %#x (%d bytes) lies beyond the end "
                          "of the file (%d bytes)" % (what, offset, size, len(self.data)))
        return self.data[offset:offset + size]

    # Returns the unpacked struct `fmt` at file offset `offset`.
    def unpack(self, fmt, offset, what):
        return struct.unpack(fmt, self.read(offset, struct.calcsize(fmt), what))

    # Returns the file offset of an RVA whose `size` bytes lie in one
    # section's raw (file-backed) data.
    def offset_of(self, rva, what, size=1):
        for s in self.sections:
            if s.rva <= rva < s.rva + max(s.virtual_size, s.raw_size):
                if rva + size > s.rva + s.raw_size:
                    break
                return s.raw_offset + (rva - s.rva)
        raise PeError("%s at RVA %#x lies in no section's file data" % (what, rva))

    # Returns the NUL-terminated byte string at an RVA (at most `limit` bytes).
    def c_string(self, rva, what, limit=1024):
        start = self.offset_of(rva, what)
        end = self.data.find(b"\0", start, start + limit)
        if end < 0:
            raise PeError("%s at RVA %#x has no terminating NUL" % (what, rva))
        return self.data[start:end]


# Parses the headers; returns (image, magic, subsystem, checksum, checksum
# offset, machine, directories as [(rva, size)]).
def _headers(data):
    image = _Image(data)
    if image.read(0, 2, "DOS signature") != b"MZ":
        raise PeError("no MZ signature: not an executable")
    (pe_offset,) = image.unpack("<I", 0x3C, "PE header offset")
    if image.read(pe_offset, 4, "PE signature") != b"PE\0\0":
        raise PeError("no PE signature at %#x" % pe_offset)
    machine, section_count, _, _, _, optional_size, _ = image.unpack(
        "<HHIIIHH", pe_offset + 4, "COFF header")
    optional = pe_offset + 24
    (magic,) = image.unpack("<H", optional, "optional header")
    if magic == MAGIC_PE32:
        directory_start = 96
    elif magic == MAGIC_PE32_PLUS:
        directory_start = 112
    else:
        raise PeError("unknown optional-header magic %#x" % magic)
    if optional_size < directory_start:
        raise PeError("optional header of %d bytes is too short" % optional_size)
    (subsystem,) = image.unpack("<H", optional + 68, "subsystem")
    checksum_offset = optional + 64
    (checksum,) = image.unpack("<I", checksum_offset, "checksum")
    (directory_count,) = image.unpack("<I", optional + directory_start - 4,
                                      "directory count")
    directory_count = min(directory_count, (optional_size - directory_start) // 8)
    directories = [image.unpack("<II", optional + directory_start + 8 * i, "data directory")
                   for i in range(directory_count)]
    sections = []
    table = optional + optional_size
    for i in range(section_count):
        name, vsize, rva, raw_size, raw_offset = image.unpack(
            "<8sIIII", table + 40 * i, "section header")
        sections.append(Section(name.rstrip(b"\0").decode("latin-1"),
                                rva, vsize, raw_offset, raw_size))
    image.sections = sections
    return image, magic, subsystem, checksum, checksum_offset, machine, directories


# Returns the DLL names of an import table (directory entry (rva, size)).
def _import_names(image, directory):
    rva, size = directory
    names = []
    if rva == 0 or size == 0:
        return names
    offset = image.offset_of(rva, "import directory", 20)
    while True:
        fields = image.unpack("<5I", offset, "import descriptor")
        if fields == (0, 0, 0, 0, 0):
            return names
        names.append(image.c_string(fields[3], "imported DLL name").decode("latin-1"))
        offset += 20


# Returns the DLL names of a delay-load import table.
def _delay_import_names(image, directory):
    rva, size = directory
    names = []
    if rva == 0 or size == 0:
        return names
    offset = image.offset_of(rva, "delay import directory", 32)
    while True:
        fields = image.unpack("<8I", offset, "delay import descriptor")
        if fields == (0,) * 8:
            return names
        names.append(image.c_string(fields[1], "delay-loaded DLL name").decode("latin-1"))
        offset += 32


# Walks the resource tree (type / name / language) and returns its resources.
def _resources(image, directory):
    rva, size = directory
    if rva == 0 or size == 0:
        return []
    base = image.offset_of(rva, "resource directory", 16)
    found = []
    visited = set()

    # Returns the id (int) or the text name (str) of a directory entry.
    def entry_name(raw):
        if not raw & 0x80000000:
            return raw
        at = base + (raw & 0x7FFFFFFF)
        (length,) = image.unpack("<H", at, "resource name")
        return image.read(at + 2, 2 * length, "resource name").decode("utf-16-le")

    # Reads one directory level; `path` holds the names above it.
    def walk(offset, path):
        if offset in visited or len(path) > 2:
            raise PeError("resource tree is deeper than type/name/language "
                          "or loops at %#x" % offset)
        visited.add(offset)
        named, ids = image.unpack("<12xHH", offset, "resource directory")
        for i in range(named + ids):
            raw_name, target = image.unpack("<II", offset + 16 + 8 * i, "resource entry")
            key = path + (entry_name(raw_name),)
            if target & 0x80000000:
                walk(base + (target & 0x7FFFFFFF), key)
                continue
            if len(key) != 3:
                raise PeError("resource data entry at level %d, expected 3" % len(key))
            entry = base + target
            data_rva, data_size, codepage, _ = image.unpack("<4I", entry, "resource data entry")
            data = image.read(image.offset_of(data_rva, "resource data", max(data_size, 1)),
                              data_size, "resource data")
            found.append(Resource(key[0], key[1], key[2], codepage, data, entry))

    walk(base, ())
    return found


# Reads the PE file at `path` (or the given bytes) and returns a PeFile.
def read_pe(path_or_bytes):
    if isinstance(path_or_bytes, (bytes, bytearray)):
        data = bytes(path_or_bytes)
    else:
        with open(path_or_bytes, "rb") as f:
            data = f.read()
    image, magic, subsystem, checksum, checksum_offset, machine, dirs = _headers(data)

    # Returns data directory `index`, or an empty one when the table is shorter.
    def directory(index):
        return dirs[index] if index < len(dirs) else (0, 0)

    return PeFile(machine=machine,
                  is_pe32_plus=(magic == MAGIC_PE32_PLUS),
                  subsystem=subsystem,
                  checksum=checksum,
                  checksum_offset=checksum_offset,
                  sections=image.sections,
                  imports=_import_names(image, directory(DIR_IMPORT)),
                  delay_imports=_delay_import_names(image, directory(DIR_DELAY_IMPORT)),
                  resources=_resources(image, directory(DIR_RESOURCE)))


# Returns the resources of the PE file at `path` as a list of Resource.
def read_resources(path):
    return read_pe(path).resources


# Returns the bytes of the RCDATA resource `name` (any language); KeyError if absent.
def rcdata(path, name):
    wanted = name.upper()
    for r in read_resources(path):
        if r.type == RT_RCDATA and isinstance(r.name, str) and r.name.upper() == wanted:
            return r.data
    raise KeyError("no RCDATA resource %r in %s" % (name, path))


# Returns the PE checksum of `data`: the 16-bit one's-complement-style sum of
# the file with the checksum field taken as zero, plus the file length.
def pe_checksum(data, checksum_offset):
    length = len(data)
    padded = bytearray(data)
    padded[checksum_offset:checksum_offset + 4] = b"\0\0\0\0"
    if length % 2:
        padded.append(0)
    total = 0
    for (word,) in struct.iter_unpack("<H", padded):
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    return (total + length) & 0xFFFFFFFF

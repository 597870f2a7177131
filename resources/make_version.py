#!/usr/bin/env python3
"""Writes the raw bytes of the executable's version record (RT_VERSION 1).

Usage: make_version.py OUT.bin

The resource script embeds the file as it stands, so this script lays out the
whole record itself: VS_VERSION_INFO with its fixed part, one StringFileInfo
with one string table, and no VarFileInfo.

Every block is the usual version-record block: wLength, wValueLength, wType
(0 = binary, 1 = text), the key in UTF-16LE with its NUL, zero padding to a
32-bit boundary, the value, then the children, each starting on a 32-bit
boundary. wLength covers the block's header, key, value and children up to the
end of the last child; padding that would follow the last child is not part
of the block. (With the keys and 132-byte string slots used here every block
happens to end on a 32-bit boundary, so no such padding arises.)

Each string value sits in a fixed slot of 66 UTF-16 units whose value length
says 66: units 1-64 hold the text and then NUL units, unit 65 is a space and
unit 66 a NUL. Texts longer than 63 units are refused, so that at least one
NUL always ends the text.
"""
import struct
import sys

SLOT_UNITS = 66
TEXT_UNITS = 64          # units 1-64: the text followed by NUL units
MAX_TEXT_UNITS = TEXT_UNITS - 1

FIXED_SIGNATURE = 0xFEEF04BD
FIXED_STRUC_VERSION = 0x00010000   # 1.0
FILE_VERSION = (0, 0, 1, 0)
PRODUCT_VERSION = (0, 0, 0, 0)
FILE_TYPE_APP = 1

STRING_TABLE_KEY = "040904E4"      # English (United States), code page 1252
STRINGS = [
    ("FileVersion", "0.0.1.0"),
    # "A tool that closes the gaps in the member table of a game's save data
    # and renumbers the members."
    ("FileDescription", "ゲームのセーブデータにあるメンバー表の空きを詰めて番号を振り直す道具です"),
    ("LegalCopyright", "Quelvan"),
    ("InternalName", "Vardemoor.jar"),
]

TYPE_BINARY = 0
TYPE_TEXT = 1


class VersionError(ValueError):
    """A text that the version record cannot hold."""


# Returns the UTF-16LE bytes of a key with its terminating NUL.
def utf16z(text):
    return text.encode("utf-16-le") + b"\0\0"


# Returns `data` padded with zero bytes to a multiple of 4 bytes.
def pad4(data):
    return data + b"\0" * (-len(data) % 4)


# Returns the 132-byte slot for one string value: the text, NUL units up to
# unit 64, a space, a NUL. Raises VersionError for a text of more than 63 units
# or one holding a NUL (a reader would stop there and lose the rest).
def string_slot(text):
    units = text.encode("utf-16-le")
    count = len(units) // 2
    if "\0" in text:
        raise VersionError("version text %r contains a NUL character" % text)
    if count > MAX_TEXT_UNITS:
        raise VersionError("version text %r has %d UTF-16 units; at most %d fit"
                           % (text, count, MAX_TEXT_UNITS))
    slot = units + b"\0\0" * (TEXT_UNITS - count) + " \0".encode("utf-16-le")
    assert len(slot) == SLOT_UNITS * 2
    return slot


# Returns one version-record block. `value_length` is what wValueLength says:
# bytes for a binary value, UTF-16 units for a text value.
def block(key, value, value_length, value_type, children=()):
    body = pad4(b"\0" * 6 + utf16z(key)) + value
    for child in children:
        body = pad4(body) + child
    return struct.pack("<HHH", len(body), value_length, value_type) + body[6:]


# Returns the 52-byte VS_FIXEDFILEINFO of this executable.
def fixed_file_info():
    def ms_ls(version):
        a, b, c, d = version
        return (a << 16) | b, (c << 16) | d
    file_ms, file_ls = ms_ls(FILE_VERSION)
    product_ms, product_ls = ms_ls(PRODUCT_VERSION)
    return struct.pack("<13I",
                       FIXED_SIGNATURE, FIXED_STRUC_VERSION,
                       file_ms, file_ls, product_ms, product_ls,
                       0,               # file flags mask
                       0,               # file flags
                       0,               # operating system: unspecified
                       FILE_TYPE_APP,
                       0,               # file subtype
                       0, 0)            # file date


# Returns the whole version record for the given (key, text) pairs, in order
# (STRINGS when none are given).
def version_record(strings=None):
    if strings is None:
        strings = STRINGS
    string_blocks = [block(key, string_slot(text), SLOT_UNITS, TYPE_TEXT)
                     for key, text in strings]
    table = block(STRING_TABLE_KEY, b"", 0, TYPE_TEXT, string_blocks)
    string_file_info = block("StringFileInfo", b"", 0, TYPE_TEXT, [table])
    fixed = fixed_file_info()
    return block("VS_VERSION_INFO", fixed, len(fixed), TYPE_BINARY,
                 [string_file_info])


# Writes the record to the path given on the command line.
def main(argv):
    if len(argv) != 2:
        print("usage: make_version.py OUT.bin", file=sys.stderr)
        return 2
    try:
        record = version_record()
    except VersionError as error:
        print("make_version.py: %s" % error, file=sys.stderr)
        return 1
    with open(argv[1], "wb") as out:
        out.write(record)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""Writes examples/sample.sav, a made-up save file for trying the compactor.

The bytes are our own: a text header, four occupied member slots with gaps
between them (slots 1, 3, 6 and 10 as the tool numbers them), and a tail
past the member table, so a run shows the slot table, the compaction and
that the rest of the file is kept.

Usage: make_sample.py [output]   (default: sample.sav beside this script)
"""
import os
import sys

FILE_LENGTH = 2048          # longer than the 1627 bytes the tool needs
TABLE_START = 26            # member table: 15 slots of 100 bytes
SLOT_SIZE = 100
SLOT_COUNT = 15
OCCUPANCY = 58              # slot offset of the occupancy field (low, high)

# slot index (from 0) -> (member name, occupancy bytes low/high)
MEMBERS = {
    0: (b"ARNE", (0x01, 0x00)),
    2: (b"BIRGIT", (0x00, 0x01)),   # only the high byte set: still occupied
    5: (b"CAEL", (0x2A, 0x00)),
    9: (b"DUNJA", (0xFF, 0xFF)),    # both bytes 0xFF: occupied
}


def make_sample():
    """Returns the sample file's bytes."""
    data = bytearray(FILE_LENGTH)
    header = b"SAMPLE SAVE FOR VARDEMOOR"
    data[0:len(header)] = header

    for slot in range(SLOT_COUNT):
        start = TABLE_START + SLOT_SIZE * slot
        # Every slot, empty or not, carries a recognisable filler so that a
        # run shows which bytes moved: the slot number in bytes 1 to 57.
        data[start + 1:start + OCCUPANCY] = bytes([0xA0 + slot]) * (OCCUPANCY - 1)
        if slot in MEMBERS:
            name, (low, high) = MEMBERS[slot]
            data[start + 1:start + 1 + len(name)] = name
            data[start + OCCUPANCY] = low
            data[start + OCCUPANCY + 1] = high
            data[start + OCCUPANCY + 2:start + SLOT_SIZE] = bytes(range(40))

    tail = b"TAIL: kept as it is by the tool."
    data[FILE_LENGTH - len(tail):] = tail
    return bytes(data)


def main():
    """Writes the sample to the path given, or beside this script."""
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "sample.sav")
    with open(target, "wb") as out:
        out.write(make_sample())


if __name__ == "__main__":
    main()

"""A corpus of damaged JARs for the in-memory JAR check: a few JARs laid out
the ways real ones are, each changed at random in small ways (bytes set or
flipped, cut short, bytes put in or taken out, a piece repeated), mostly
where the readers look (local headers, names, sizes), from a fixed seed, so
that every run makes the same corpus. A quarter are whole JARs whose
manifest text was changed the same ways (line ends, spaces, colons, long
lines), which only a manifest reader can refuse.

    corpus(folder, count, seed)   writes the JARs; returns their paths
"""
import io
import os
import random
import struct
import zipfile

import fixtures


def write_zip(items, streamed=False):
    """The bytes of a ZIP of items (name, data, method, extra, UTF-8 flag)."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(fixtures.Unseekable(buffer) if streamed else buffer, "w") as z:
        for name, data, method, extra, utf8 in items:
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = method
            info.extra = extra
            if utf8:
                info.flag_bits |= 0x800
            z.writestr(info, data)
    return buffer.getvalue()


def seeds():
    """The JARs the damage starts from, each a layout real JARs have."""
    deflated, stored = zipfile.ZIP_DEFLATED, zipfile.ZIP_STORED
    manifest = fixtures.MANIFEST.encode()
    classes = [("app/Main.class", fixtures.text_class_file(50, 1)),
               ("app/util/Helper.class", fixtures.text_class_file(52, 2)),
               ("app/messages.properties", b"greeting=hello\n" * 20),
               ("app/empty.txt", b"")]
    timestamp = struct.pack("<HHBI", 0x5455, 5, 1, 1577836800)

    def items(method, first=(), extra=b"", utf8=False):
        entries = list(first) + [("META-INF/MANIFEST.MF", manifest)] + classes
        return [(name, data, method, extra, utf8) for name, data in entries]

    long_manifest = ("Manifest-Version: 1.0\r\nCreated-By: a tool\r\n"
                     "Main-Class: app.\r\n Main\r\nClass-Path: lib/a.jar\r\n  lib/b.jar\r\n"
                     "Multi-Release: true\r\n\r\nName: app/Main.class\r\nX-Digest: abc\r\n\r\n")
    return [
        ("deflated", write_zip(items(deflated))),
        ("stored", write_zip(items(stored))),
        ("folder first", write_zip(items(deflated, first=[("META-INF/", b"")]))),
        # Written to a pipe: deflated entries with data descriptors.
        ("streamed", write_zip([item for item in items(deflated)], streamed=True)),
        ("timestamps and UTF-8 names",
         write_zip(items(deflated, extra=timestamp, utf8=True)
                   + [("app/Gr\u00fc\u00dfe.properties", b"x=1\n", deflated, timestamp, True)])),
        ("sections, an index and versions",
         write_zip([("META-INF/MANIFEST.MF", long_manifest.encode(), deflated, b"", False),
                    ("META-INF/INDEX.LIST", b"JarIndex-Version: 1.0\n\n", stored, b"", False)]
                   + [(n, d, deflated, b"", False) for n, d in classes]
                   + [("META-INF/versions/11/app/Main.class", fixtures.text_class_file(55, 3),
                       deflated, b"", False)])),
    ]


def local_headers(data):
    """Where local headers seem to begin."""
    found = []
    at = data.find(b"PK\3\4")
    while at >= 0:
        found.append(at)
        at = data.find(b"PK\3\4", at + 1)
    return found


def mutate(data, rng):
    """The JAR changed in one to three small ways."""
    data = bytearray(data)
    for _ in range(rng.choice((1, 1, 2, 3))):
        headers = local_headers(bytes(data)) or [0]
        # Where to change: a local header or the bytes after it (name, extra
        # field, the manifest's text), else anywhere.
        if rng.random() < 0.7:
            at = rng.choice(headers) + min(int(rng.expovariate(1 / 40.0)), 400)
        else:
            at = rng.randrange(len(data) + 1)
        at = min(at, max(len(data) - 1, 0))
        kind = rng.choice(("set", "set", "flip", "flip", "special", "cut", "insert", "delete",
                           "repeat"))
        if kind == "set" and data:
            data[at] = rng.randrange(256)
        elif kind == "flip" and data:
            data[at] ^= 1 << rng.randrange(8)
        elif kind == "special" and data:
            data[at] = rng.choice((0x00, 0xFF, 0x08, 0x0A, 0x0D, 0x20, 0x3A, 0x80))
        elif kind == "cut":
            del data[at:]
        elif kind == "insert":
            data[at:at] = bytes(rng.randrange(256) for _ in range(rng.randint(1, 8)))
        elif kind == "delete":
            del data[at:at + rng.randint(1, 8)]
        elif kind == "repeat":
            piece = data[at:at + rng.randint(1, 64)]
            data[at:at] = piece
    return bytes(data)


def manifest_mutant(rng):
    """A whole JAR whose manifest text was changed in one to three ways."""
    text = bytearray(("Manifest-Version: 1.0\r\nCreated-By: a tool\r\n"
                      "Main-Class: app.Main\r\nX-Long: %s\r\n\r\nName: app/Main.class\r\n"
                      "X-Digest: abc\r\n" % ("v" * rng.choice((10, 490, 500, 504, 505, 506))))
                     .encode())
    for _ in range(rng.choice((1, 1, 2, 3))):
        at = rng.randrange(len(text) + 1)
        kind = rng.choice(("insert", "insert", "delete", "set", "long"))
        if kind == "insert":
            text[at:at] = rng.choice((b" ", b"  ", b"\r", b"\n", b"\r\n", b":", b": ", b"\t",
                                      b"\r\n ", b"\r\n\r\n", b"Name: x\r\n", b"\xc3\xa9",
                                      b"\xff"))
        elif kind == "delete":
            del text[at:at + rng.randint(1, 3)]
        elif kind == "set" and at < len(text):
            text[at] = rng.choice(b" :\r\n-_aZ.\0")
        elif kind == "long":
            text[at:at] = b"w" * rng.randint(400, 520)
    deflated = zipfile.ZIP_DEFLATED
    items = [("META-INF/MANIFEST.MF", bytes(text)), ("app/Main.class", fixtures.text_class_file(50, 1)),
             ("app/Util.class", fixtures.text_class_file(50, 2))]
    return write_zip([(name, data, deflated, b"", False) for name, data in items])


def corpus(folder, count, seed):
    """Writes the seeds and `count` damaged JARs made from them into folder;
    returns their paths."""
    rng = random.Random(seed)
    originals = seeds()
    paths = []
    for i, (name, data) in enumerate(originals):
        paths.append(os.path.join(folder, "seed-%d.jar" % i))
        with open(paths[-1], "wb") as f:
            f.write(data)
    for i in range(count):
        name, data = originals[i % len(originals)]
        paths.append(os.path.join(folder, "mutant-%04d.jar" % i))
        with open(paths[-1], "wb") as f:
            f.write(manifest_mutant(rng) if i % 4 == 3 else mutate(data, rng))
    return paths

"""Inputs for the tests of quelvan-pack: JARs, class files and icon files,
made on the spot with the standard library.

    make_jar(path, entries, manifest=...)   a JAR laid out as asked
    application_jar(path, major=50)         a small application JAR
    packed_application(folder, name, ...)  that JAR packed by quelvan-pack
    class_file(major)                       bytes that start like a class file
    text_class_file(major)                  one that deflates as real ones do
    icon_file(images)                       an .ico file of (entry, data) pairs
    sample_icon()                           three images, one of them a PNG
    png_image(width, height, rgb)           a PNG of one colour
    splash_records(data)                    the SPLASH resource read back
"""
import io
import os
import random
import struct
import subprocess
import zipfile
import zlib

MANIFEST = "Manifest-Version: 1.0\r\nMain-Class: app.Main\r\n\r\n"


def class_file(major, seed=0):
    """A class file's first bytes (magic, minor 0, major) and some body."""
    rng = random.Random(seed * 1000 + major)
    body = bytes(rng.randrange(256) for _ in range(300 + seed % 50))
    return struct.pack(">IHH", 0xCAFEBABE, 0, major) + body


WORDS = ["java/lang/Object", "<init>", "()V", "Code", "LineNumberTable", "toString",
         "java/lang/String", "StackMapTable", "SourceFile", "append", "length", "value",
         "Ljava/lang/String;", "(I)V", "this", "count", "java/util/List", "get", "size"]


def text_class_file(major, seed=0):
    """A class file's first bytes and a body of names, which deflate
    compresses with a block of its own codes (a dynamic block), as it does
    real class files."""
    rng = random.Random(seed)
    body = b"".join(bytes([1, 0, len(w)]) + w.encode() for w in
                    (rng.choice(WORDS) for _ in range(100 + seed % 40)))
    return struct.pack(">IHH", 0xCAFEBABE, 0, major) + body


class Unseekable(io.RawIOBase):
    """A file that can only be written in order, as a pipe is: zipfile then
    writes each entry's sizes and CRC in a data descriptor after it."""

    def __init__(self, out):
        self.out = out

    def writable(self):
        return True

    def write(self, data):
        return self.out.write(data)


def make_jar(path, entries, manifest=MANIFEST, compression=zipfile.ZIP_DEFLATED,
             manifest_first=True, folder_entry=False, prefix=b"", manifest_name="META-INF/MANIFEST.MF",
             streamed=False):
    """Writes a JAR: the manifest (unless None) first or last, the entries
    [(name, bytes)] in order, optionally a "META-INF/" folder entry in front
    and bytes in front of the whole archive; `streamed` writes it as to a
    pipe. A name given as bytes is written as those bytes, UTF-8 or not.
    Returns the JAR's bytes."""
    items = list(entries)
    if manifest is not None:
        text = manifest.encode("utf-8") if isinstance(manifest, str) else manifest
        item = (manifest_name, text)
        items = [item] + items if manifest_first else items + [item]
    if folder_entry:
        items = [("META-INF/", b"")] + items
    raw_names = {}
    with open(path, "wb") as f:
        f.write(prefix)
        with zipfile.ZipFile(Unseekable(f) if streamed else f, "w", compression) as z:
            for name, data in items:
                if isinstance(name, bytes):
                    # Written under an ASCII stand-in of the same length,
                    # replaced by the bytes afterwards.
                    stand_in = "".join(chr(b) if b < 0x80 else "?" for b in name)
                    raw_names[stand_in.encode("ascii")] = name
                    name = stand_in
                info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
                info.compress_type = compression if not name.endswith("/") else zipfile.ZIP_STORED
                z.writestr(info, data)
    with open(path, "rb") as f:
        data = f.read()
    for stand_in, name in raw_names.items():
        assert data.count(stand_in) == 2, stand_in
        data = data.replace(stand_in, name)
    with open(path, "wb") as f:
        f.write(data)
    return data


def application_entries(major=50):
    """The entries of a small application: classes, a resource, an image."""
    rng = random.Random(7)
    return [
        ("app/Main.class", class_file(major, 1)),
        ("app/util/Helper.class", class_file(min(major, 50), 2)),
        ("app/messages.properties", b"greeting=hello\n" * 20),
        ("app/images/logo.png", bytes(rng.randrange(256) for _ in range(3000))),
    ]


def application_jar(path, major=50):
    return make_jar(path, application_entries(major))


def packed_application(folder, name, *options):
    """The small application JAR (folder/app.jar) packed into
    folder/name.exe with these options by the quelvan-pack that
    QUELVAN_PACK names; the executable's path. It carries the launcher of
    the architecture under test (WINETEST_BITS, 64 unless it says 32)."""
    os.makedirs(folder, exist_ok=True)
    jar = os.path.join(folder, "app.jar")
    application_jar(jar)
    exe = os.path.join(folder, name + ".exe")
    arch = ["--arch", "x86"] if os.environ.get("WINETEST_BITS") == "32" else []
    subprocess.run([os.environ["QUELVAN_PACK"], "--jar", jar, "--out", exe] + arch +
                   list(options), check=True, capture_output=True, timeout=120)
    return exe


def icon_file(images):
    """An .ico file of [(width, height, colours, planes, bits, data)]."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for width, height, colours, planes, bits, data in images:
        out += struct.pack("<BBBBHHII", width % 256, height % 256, colours, 0, planes, bits,
                           len(data), offset)
        offset += len(data)
    return out + b"".join(image[-1] for image in images)


def dib(size, bits):
    """A bitmap image of an icon: header, palette for 8 bits, pixels, mask."""
    rng = random.Random(size * bits)
    palette = 256 * 4 if bits == 8 else 0
    colour = size * ((size * bits // 8 + 3) // 4 * 4)
    mask = size * (((size + 7) // 8 + 3) // 4 * 4)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, bits, 0, colour + mask, 0, 0,
                         256 if bits == 8 else 0, 0)
    return header + bytes(rng.randrange(256) for _ in range(palette + colour + mask))


def png(size):
    """A PNG file of size x size grey pixels (an icon may hold PNG images)."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    rng = random.Random(size)
    rows = b"".join(b"\0" + bytes(rng.randrange(256) for _ in range(size)) for _ in range(size))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def sample_icon():
    """Three images: 16x16 with 256 colours, 48x48 true colour, 256x256 PNG
    (whose directory entry says 0 for 256)."""
    return icon_file([
        (16, 16, 0, 1, 8, dib(16, 8)),
        (48, 48, 0, 1, 32, dib(48, 32)),
        (256, 256, 0, 1, 32, png(256)),
    ])


def icon_images(data):
    """The images of an .ico file and the RT_GROUP_ICON data naming them 1..n."""
    count = struct.unpack_from("<H", data, 4)[0]
    images = []
    group = data[:6]
    for i in range(count):
        entry = data[6 + 16 * i:6 + 16 * i + 16]
        size, offset = struct.unpack_from("<II", entry, 8)
        images.append(data[offset:offset + size])
        group += entry[:12] + struct.pack("<H", i + 1)
    return images, group


def png_image(width, height, rgb):
    """A PNG image of one colour (8-bit RGB)."""
    row = b"\0" + bytes(rgb) * width
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data)))
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(row * height)) + chunk(b"IEND", b""))


def splash_records(data):
    """[(name, bytes)] of a SPLASH resource: each a 32-bit little-endian
    length and the name (UTF-8), a length and the image's bytes."""
    records, at = [], 0
    while at < len(data):
        (n,) = struct.unpack_from("<I", data, at)
        name = data[at + 4:at + 4 + n].decode("utf-8")
        at += 4 + n
        (n,) = struct.unpack_from("<I", data, at)
        records.append((name, data[at + 4:at + 4 + n]))
        at += 4 + n
    assert at == len(data), "a record runs past the resource's end"
    return records

#!/usr/bin/env python3
"""Writes the executable's icon file: two 256-colour images, 16x16 and 32x32.

Usage: make_icon.py OUT.ico

Each image is stored the classic way: a BITMAPINFOHEADER of doubled height,
a palette of 256 colours, the 8-bit colour pixels bottom-up, then the 1-bit
AND mask (1 = transparent), every row padded to 32 bits.

The design is a white-and-gold "V" on a blue tile with rounded corners,
drawn from the same shapes at both sizes.
"""
import struct
import sys

SIZES = (16, 32)
BITS_PER_PIXEL = 8
PALETTE_SIZE = 256

# Palette: a 6x6x6 colour cube (indices 0-215) followed by 40 greys.
LEVELS = (0, 51, 102, 153, 204, 255)


# Returns the palette as a list of 256 (red, green, blue) triples.
def palette():
    colours = [(r, g, b) for r in LEVELS for g in LEVELS for b in LEVELS]
    for i in range(PALETTE_SIZE - len(colours)):
        grey = round(i * 255 / 39)
        colours.append((grey, grey, grey))
    return colours


# Returns the palette index of a colour of the cube (each level 0-5).
def cube(r, g, b):
    return r * 36 + g * 6 + b


TRANSPARENT = cube(0, 0, 0)
TILE = cube(0, 2, 4)        # blue
TILE_EDGE = cube(0, 1, 3)   # darker blue rim
GLYPH = cube(5, 5, 5)       # white
GLYPH_SHADE = cube(5, 4, 1)  # gold


# Returns the distance from point p to the segment a-b (all (x, y) pairs).
def segment_distance(p, a, b):
    ax, ay = a
    bx, by = b
    px, py = p
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    cx, cy = ax + t * dx, ay + t * dy
    return ((px - cx) ** 2 + (py - cy) ** 2) ** 0.5


# Returns (palette index, transparent?) for a point of the unit square, y down.
def sample(x, y):
    # Rounded tile: inside the square inset by the corner radius, or within
    # the radius of that inner square.
    radius = 0.2
    qx = max(abs(x - 0.5) - (0.5 - radius), 0.0)
    qy = max(abs(y - 0.5) - (0.5 - radius), 0.0)
    corner = (qx * qx + qy * qy) ** 0.5
    if corner > radius:
        return TRANSPARENT, True
    # The "V": two strokes meeting at the bottom; the right one is gold.
    left = segment_distance((x, y), (0.24, 0.2), (0.5, 0.8))
    right = segment_distance((x, y), (0.76, 0.2), (0.5, 0.8))
    stroke = 0.1
    if left <= stroke:
        return GLYPH, False
    if right <= stroke:
        return GLYPH_SHADE, False
    if corner > radius - 0.09 or min(x, y, 1 - x, 1 - y) < 0.07:
        return TILE_EDGE, False
    return TILE, False


# Returns the pixels of one image as rows (top first) of (index, transparent).
def render(size):
    return [[sample((col + 0.5) / size, (row + 0.5) / size)
             for col in range(size)] for row in range(size)]


# Returns the bytes of one image: header, palette, colour pixels, AND mask.
def image_bytes(size):
    rows = render(size)
    colour_stride = (size * BITS_PER_PIXEL // 8 + 3) // 4 * 4
    mask_stride = ((size + 7) // 8 + 3) // 4 * 4
    colour = bytearray()
    mask = bytearray()
    for row in reversed(rows):              # bitmaps are stored bottom-up
        line = bytes(index for index, _ in row)
        colour += line + b"\0" * (colour_stride - len(line))
        bits = bytearray(mask_stride)
        for col, (_, transparent) in enumerate(row):
            if transparent:
                bits[col // 8] |= 0x80 >> (col % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII",
                         40, size, size * 2,       # colour + mask rows
                         1, BITS_PER_PIXEL,
                         0,                        # BI_RGB
                         len(colour) + len(mask),
                         0, 0,
                         PALETTE_SIZE, 0)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette())
    return header + table + bytes(colour) + bytes(mask)


# Returns the whole icon file holding one image per size.
def icon_file(sizes=SIZES):
    images = [image_bytes(size) for size in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))    # reserved, type icon, count
    offset = len(out) + 16 * len(images)
    for size, data in zip(sizes, images):
        # Width and height 256 would be written as 0; a colour count of 0
        # means 256 colours or more.
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0,
                           1, BITS_PER_PIXEL, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


# Writes the icon file to the path given on the command line.
def main(argv):
    if len(argv) != 2:
        print("usage: make_icon.py OUT.ico", file=sys.stderr)
        return 2
    with open(argv[1], "wb") as out:
        out.write(icon_file())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

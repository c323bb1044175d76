#!/usr/bin/env python3
"""Shows the program's icon as Explorer shows it, on a light and a dark background.

    tools/icon-sheet.py SVG OUT.png

Draws SVG (web/favicon.svg) with rsvg-convert at the sizes the .ico holds
for Explorer's lists and tiles, 16, 20, 24, 32 and 48 px, as icon.cmake
does, and writes one PNG: a row on Explorer's white and one on its dark
mode's background, each holding every size at its own size, then 16 and
32 px enlarged pixel by pixel to 128 px so that each pixel can be seen.
The PNG's bytes depend on the pictures alone. docs/icon.png is made so.
"""
import struct
import subprocess
import sys
import tempfile
import zlib
from pathlib import Path

SIZES = [16, 20, 24, 32, 48]
ENLARGED = [16, 32]
ENLARGED_SIZE = 128
# Explorer's window background, light and dark.
BACKGROUNDS = [(0xFF, 0xFF, 0xFF), (0x19, 0x19, 0x19)]
GAP = 16


def render(svg, size, folder):
    """The picture at `size` px as rows of (r, g, b, a) from rsvg-convert's PNG."""
    out = Path(folder) / f"{size}.png"
    subprocess.run(["rsvg-convert", f"--width={size}", f"--height={size}", f"--output={out}", svg],
                   check=True)
    return read_png(out.read_bytes())


def read_png(data):
    """Rows of RGBA pixels of an 8-bit RGBA, non-interlaced PNG (what rsvg-convert writes)."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at, idat = 8, b""
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if (depth, colour, interlace) != (8, 6, 0):
                raise ValueError("not 8-bit RGBA, non-interlaced")
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, previous = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for x in range(stride):
            left = row[x - 4] if x >= 4 else 0
            up = previous[x]
            corner = previous[x - 4] if x >= 4 else 0
            if kind == 1:
                row[x] = (row[x] + left) & 0xFF
            elif kind == 2:
                row[x] = (row[x] + up) & 0xFF
            elif kind == 3:
                row[x] = (row[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                guess = left + up - corner
                near = min((abs(guess - left), 0, left), (abs(guess - up), 1, up),
                           (abs(guess - corner), 2, corner))
                row[x] = (row[x] + near[2]) & 0xFF
        rows.append([tuple(row[x:x + 4]) for x in range(0, stride, 4)])
        previous = row
    return rows


def over(pixel, background):
    """`pixel` (premultiplied as rsvg-convert's PNG is not: straight alpha) laid on `background`."""
    r, g, b, a = pixel
    return tuple((c * a + k * (255 - a) + 127) // 255 for c, k in zip((r, g, b), background))


def write_png(path, rows):
    width, height = len(rows[0]), len(rows)
    raw = b"".join(b"\x00" + bytes(c for pixel in row for c in pixel) for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                           + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    svg, out = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as folder:
        pictures = {size: render(svg, size, folder) for size in SIZES}
    # Each row: GAP, every size at its size, then the enlarged ones, GAP between.
    pieces = [(size, 1) for size in SIZES] + [(size, ENLARGED_SIZE // size) for size in ENLARGED]
    width = GAP + sum(size * scale + GAP for size, scale in pieces)
    band = ENLARGED_SIZE + 2 * GAP
    rows = []
    for background in BACKGROUNDS:
        canvas = [[background] * width for _ in range(band)]
        left = GAP
        for size, scale in pieces:
            top = (band - size * scale) // 2
            for y in range(size * scale):
                for x in range(size * scale):
                    canvas[top + y][left + x] = over(pictures[size][y // scale][x // scale], background)
            left += size * scale + GAP
        rows += canvas
    write_png(out, rows)


if __name__ == "__main__":
    main()

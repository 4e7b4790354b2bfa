#!/usr/bin/env python3
"""Draws the programs' icons: convbench/convbench.ico and provenum/provenum.ico, each with
16, 32 and 48 pixel images (32-bit colour with alpha, and the 1-bit mask older readers use).

The pictures are drawn from a few shapes scaled to each size, so the same script always
writes the same bytes. Run it from the repository's root after changing a picture; the .ico
files it writes are committed.

    tools/make-icons.py
"""
import struct
import sys
from pathlib import Path

SIZES = (16, 32, 48)


def convbench(u, v):
    """Two arrows on blue: one to the right (the caller cleans), one to the left (the callee)."""
    blue, white = (0x1E, 0x5A, 0xC8, 255), (255, 255, 255, 255)
    if min(u, v, 16 - u, 16 - v) < 0.75:
        return (0, 0, 0, 0)  # a transparent rim
    upper = 4.5 <= v <= 7.5
    lower = 8.5 <= v <= 11.5
    if upper and (3 <= u <= 10 or (10 <= u <= 13 and abs(v - 6) <= (13 - u) / 2)):
        return white
    if lower and (6 <= u <= 13 or (3 <= u <= 6 and abs(v - 10) <= (u - 3) / 2)):
        return white
    return blue


def provenum(u, v):
    """A list of three entries, each with its bullet, on green."""
    green, yellow = (0x28, 0x8C, 0x3C, 255), (0xFF, 0xE6, 0x78, 255)
    if min(u, v, 16 - u, 16 - v) < 0.75:
        return (0, 0, 0, 0)
    for top in (3.5, 7, 10.5):
        if top <= v <= top + 2:
            if 3 <= u <= 5 or 6.5 <= u <= 13:
                return yellow
    return green


def image(draw, size):
    """One icon image: BITMAPINFOHEADER, bottom-up BGRA rows, then the AND mask."""
    scale = 16 / size
    rows = []
    mask = []
    for y in reversed(range(size)):
        row = b""
        bits = 0
        mask_row = bytearray()
        for x in range(size):
            # The pixel's centre in picture coordinates, 0 to 16 across whatever the size.
            r, g, b, a = draw((x + 0.5) * scale, (y + 0.5) * scale)
            row += bytes((b, g, r, a))
            bits = (bits << 1) | (1 if a == 0 else 0)
            if x % 8 == 7:
                mask_row.append(bits)
                bits = 0
        if size % 8:
            mask_row.append(bits << (8 - size % 8))
        while len(mask_row) % 4:
            mask_row.append(0)
        rows.append(row)
        mask.append(bytes(mask_row))
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0,
                         size * size * 4 + len(b"".join(mask)), 0, 0, 0, 0)
    return header + b"".join(rows) + b"".join(mask)


def icon(draw):
    images = [image(draw, size) for size in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def main():
    root = Path(__file__).resolve().parent.parent
    for path, draw in (("convbench/convbench.ico", convbench), ("provenum/provenum.ico", provenum)):
        (root / path).write_bytes(icon(draw))
        print("wrote", path)
    return 0


if __name__ == "__main__":
    sys.exit(main())

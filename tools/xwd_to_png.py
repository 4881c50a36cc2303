#!/usr/bin/env python3
"""xwd_to_png.py SCREEN.xwd OUT.png X Y WIDTH HEIGHT: a part of a screen dump.

Cuts the rectangle at X, Y of WIDTH x HEIGHT pixels out of a TrueColor dump
of `xwd -root` and writes it as an RGB PNG (the window screenshots taken under
Xvfb, where no image tool may be installed).
"""
import struct
import sys
import zlib


def main():
    if len(sys.argv) != 7:
        sys.exit(__doc__)
    data = open(sys.argv[1], "rb").read()
    header = struct.unpack(">25I", data[:100])
    size, width, height, line, colors = header[0], header[4], header[5], header[12], header[19]
    x0, y0, w, h = map(int, sys.argv[3:7])
    if x0 < 0 or y0 < 0 or x0 + w > width or y0 + h > height:
        sys.exit("xwd_to_png: the rectangle leaves the screen")
    pixels = data[size + colors * 12 :]
    # Some X servers store 24-bit pixels packed although the header says 32
    # bits: with 32 bits every fourth byte of a row is the same padding byte.
    middle = pixels[(height // 2) * line : (height // 2) * line + 4 * width]
    step = 4 if len(set(middle[3::4])) == 1 else 3
    rows = []
    for y in range(y0, y0 + h):
        row = bytearray(b"\0")
        for x in range(x0, x0 + w):
            b, g, r = pixels[y * line + step * x : y * line + step * x + 3]
            row += bytes((r, g, b))
        rows.append(bytes(row))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
    with open(sys.argv[2], "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main()

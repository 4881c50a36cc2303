#!/usr/bin/env python3
"""make_icon.py SVG ICO: the Windows icon of the program from its SVG.

Renders the SVG with the system's librsvg and cairo (Debian's librsvg2-2) at
the sizes Windows asks for (16 to 64 pixels for lists, title bars and scaled
screens as 32-bit bitmaps, 256 pixels as PNG) and writes them into one .ico.
"""
import ctypes
import struct
import sys

SIZES = (16, 20, 24, 32, 40, 48, 64, 256)


def render(svg_path):
    rsvg = ctypes.CDLL("librsvg-2.so.2")
    cairo = ctypes.CDLL("libcairo.so.2")
    rsvg.rsvg_handle_new_from_file.restype = ctypes.c_void_p
    cairo.cairo_image_surface_create.restype = ctypes.c_void_p
    cairo.cairo_create.restype = ctypes.c_void_p
    cairo.cairo_image_surface_get_data.restype = ctypes.POINTER(ctypes.c_ubyte)
    error = ctypes.c_void_p()
    handle = rsvg.rsvg_handle_new_from_file(svg_path.encode(), ctypes.byref(error))
    if not handle:
        sys.exit(f"make_icon: cannot read {svg_path}")
    dimensions = (ctypes.c_int * 16)()  # RsvgDimensionData: width, height, em, ex
    rsvg.rsvg_handle_get_dimensions(ctypes.c_void_p(handle), dimensions)
    width = dimensions[0] or 128
    for size in SIZES:
        surface = ctypes.c_void_p(cairo.cairo_image_surface_create(0, size, size))  # ARGB32
        context = ctypes.c_void_p(cairo.cairo_create(surface))
        cairo.cairo_scale(context, ctypes.c_double(size / width), ctypes.c_double(size / width))
        if not rsvg.rsvg_handle_render_cairo(ctypes.c_void_p(handle), context):
            sys.exit("make_icon: librsvg cannot draw the SVG")
        cairo.cairo_surface_flush(surface)
        stride = cairo.cairo_image_surface_get_stride(surface)
        data = cairo.cairo_image_surface_get_data(surface)
        raw = bytes(data[: stride * size])
        if size < 256:
            yield size, bitmap(raw, size, stride)
        else:
            name = b"/tmp/make_icon_%d.png" % size
            cairo.cairo_surface_write_to_png(surface, name)
            with open(name, "rb") as png:
                yield size, png.read()
        cairo.cairo_destroy(context)
        cairo.cairo_surface_destroy(surface)


def bitmap(raw, size, stride):
    """A 32-bit DIB (rows bottom up, straight alpha) and its AND mask."""
    rows = []
    for y in range(size - 1, -1, -1):
        row = bytearray()
        for x in range(size):
            b, g, r, a = raw[y * stride + 4 * x : y * stride + 4 * x + 4]
            if a:  # cairo's colours are premultiplied
                b, g, r = (min(255, c * 255 // a) for c in (b, g, r))
            row += bytes((b, g, r, a))
        rows.append(bytes(row))
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    mask_stride = ((size + 31) // 32) * 4
    return header + b"".join(rows) + bytes(mask_stride * size)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    images = list(render(sys.argv[1]))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(data for _, data in images)
    with open(sys.argv[2], "wb") as ico:
        ico.write(out)


if __name__ == "__main__":
    main()

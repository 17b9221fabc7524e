#!/usr/bin/env python3
"""Builds enhanced and Windows metafiles for the tests, from the published record layouts and
independently of the code under test.

Usage: metafile_fixture.py EXPRESSION  -- evaluates EXPRESSION with the functions below in scope
and writes the resulting bytes to standard output, e.g.
    metafile_fixture.py "emf(100, 50, [brush(1, 0x0000FF), select(1), rectangle(10, 10, 30, 20)])"
Colours are COLORREF values 0x00BBGGRR.
"""
import struct
import sys

# ---- EMF

def rec(rtype, payload=b""):
    payload += b"\0" * (-len(payload) % 4)
    return struct.pack("<II", rtype, 8 + len(payload)) + payload

def ints(*v):
    return struct.pack("<%di" % len(v), *v)

def uints(*v):
    return struct.pack("<%dI" % len(v), *v)

BOUNDS = ints(0, 0, -1, -1)

def emf(width_px, height_px, records, handles=16, eof=True, frame=None, device_mm=254):
    """A picture of width_px x height_px pixels on a 96 dpi reference device (960 px, 254 mm;
    another size in millimetres gives the reference device another resolution)."""
    body = b"".join(records) + (rec(14, uints(0, 16, 20)) if eof else b"")
    if frame is None:
        frame = (0, 0, round(width_px * 2540 / 96), round(height_px * 2540 / 96))
    size = 108 + len(body)
    count = 1 + len(records) + (1 if eof else 0)
    header = struct.pack("<II4i4iIIIIHHIII", 1, 108, 0, 0, width_px - 1, height_px - 1, *frame,
                         0x464D4520, 0x10000, size, count, handles, 0, 0, 0, 0)
    header += ints(960, 960, device_mm, device_mm) + uints(0, 0, 0)
    header += ints(device_mm * 1000, device_mm * 1000)
    return header + body

def brush(ih, colour, style=0, hatch=0):
    return rec(39, uints(ih, style, colour, hatch))

def pen(ih, colour, width=0, style=0):
    return rec(38, uints(ih, style) + ints(width, 0) + uints(colour))

def select(ih):
    return rec(37, uints(ih))

def delete(ih):
    return rec(40, uints(ih))

def stock(n):
    return 0x80000000 | n

def rectangle(l, t, r, b):
    return rec(43, ints(l, t, r, b))

def ellipse(l, t, r, b):
    return rec(42, ints(l, t, r, b))

def polygon(pts, small=False):
    flat = [c for p in pts for c in p]
    if small:
        return rec(86, BOUNDS + uints(len(pts)) + struct.pack("<%dh" % len(flat), *flat))
    return rec(3, BOUNDS + uints(len(pts)) + ints(*flat))

def polyline(pts, small=False):
    flat = [c for p in pts for c in p]
    if small:
        return rec(87, BOUNDS + uints(len(pts)) + struct.pack("<%dh" % len(flat), *flat))
    return rec(4, BOUNDS + uints(len(pts)) + ints(*flat))

def polypolygon(polys, small=False):
    flat = [c for poly in polys for p in poly for c in p]
    head = BOUNDS + uints(len(polys), len(flat) // 2) + uints(*[len(p) for p in polys])
    if small:
        return rec(91, head + struct.pack("<%dh" % len(flat), *flat))
    return rec(8, head + ints(*flat))

def moveto(x, y):
    return rec(27, ints(x, y))

def lineto(x, y):
    return rec(54, ints(x, y))

def mapmode(m):
    return rec(17, uints(m))

def window_org(x, y):
    return rec(10, ints(x, y))

def window_ext(x, y):
    return rec(9, ints(x, y))

def viewport_org(x, y):
    return rec(12, ints(x, y))

def viewport_ext(x, y):
    return rec(11, ints(x, y))

def savedc():
    return rec(33)

def restoredc(n):
    return rec(34, ints(n))

def world(m11, m12, m21, m22, dx, dy):
    return rec(35, struct.pack("<6f", m11, m12, m21, m22, dx, dy))

def modify_world(m11, m12, m21, m22, dx, dy, mode):
    return rec(36, struct.pack("<6fI", m11, m12, m21, m22, dx, dy, mode))

def intersect_clip(l, t, r, b):
    return rec(30, ints(l, t, r, b))

def clip_region(rects, mode=5):
    data = struct.pack("<IIII4i", 32, 1, len(rects), 16 * len(rects), 0, 0, 0, 0)
    data += b"".join(ints(*r) for r in rects)
    return rec(75, uints(len(data), mode) + data)

def begin_path():
    return rec(59)

def end_path():
    return rec(60)

def close_figure():
    return rec(61)

def fill_path():
    return rec(62, BOUNDS)

def select_clip_path(mode=5):
    return rec(67, uints(mode))

def bkmode(m):
    return rec(18, uints(m))

def textcolor(c):
    return rec(24, uints(c))

def comment(data):
    return rec(70, uints(len(data)) + data)

def unknown(rtype, n=0):
    return rec(rtype, b"\0" * n)

def font(ih, height, face="Liberation Sans", weight=400):
    name = face.encode("utf-16-le")[:62].ljust(64, b"\0")
    return rec(82, uints(ih) + ints(height, 0, 0, 0, weight) + bytes(8) + name)

def text(x, y, s, dx=None):
    units = s.encode("utf-16-le")
    n = len(units) // 2
    off_string = 76
    off_dx = 0
    tail = units + b"\0" * (-len(units) % 4)
    if dx is not None:
        off_dx = off_string + len(tail)
        tail += ints(*dx)
    payload = BOUNDS + uints(1) + struct.pack("<ff", 0, 0) + ints(x, y) + uints(n, off_string, 0)
    payload += ints(0, 0, -1, -1) + uints(off_dx)
    return rec(84, payload + tail)

def text_a(x, y, s):
    """EMR_EXTTEXTOUTA: the text in Windows-1252."""
    b = s.encode("cp1252")
    tail = b + b"\0" * (-len(b) % 4)
    payload = BOUNDS + uints(1) + struct.pack("<ff", 0, 0) + ints(x, y) + uints(len(b), 76, 0)
    payload += ints(0, 0, -1, -1) + uints(0)
    return rec(83, payload + tail)

def dib(width, rows):
    """A bottom-up 24-bit DIB; rows are given top first as lists of COLORREFs."""
    stride = (width * 3 + 3) // 4 * 4
    bits = b""
    for row in reversed(rows):
        line = b"".join(bytes(((c >> 16) & 255, (c >> 8) & 255, c & 255)) for c in row)
        bits += line + b"\0" * (stride - len(line))
    bmi = struct.pack("<IiiHHIIiiII", 40, width, len(rows), 1, 24, 0, len(bits), 0, 0, 0, 0)
    return bmi, bits

def stretchdibits(x, y, w, h, width, rows, rop=0x00CC0020, bmi_bits=None):
    bmi, bits = bmi_bits if bmi_bits else dib(width, rows)
    off_bmi = 80
    off_bits = off_bmi + len(bmi)
    payload = BOUNDS + ints(x, y, 0, 0, width, len(rows)) + uints(off_bmi, len(bmi), off_bits,
                                                                   len(bits), 0, rop)
    payload += ints(w, h)
    return rec(81, payload + bmi + bits)

def alphablend(x, y, w, h, width, rows, constant=255, alpha_format=1):
    """rows: top first, pixels as (b, g, r, a) of a 32-bit DIB (premultiplied for alpha_format 1)."""
    bits = b"".join(bytes(p) for row in reversed(rows) for p in row)
    bmi = struct.pack("<IiiHHIIiiII", 40, width, len(rows), 1, 32, 0, len(bits), 0, 0, 0, 0)
    payload = BOUNDS + ints(x, y, w, h) + bytes((0, 0, constant, alpha_format)) + ints(0, 0)
    payload += struct.pack("<6f", 1, 0, 0, 1, 0, 0) + uints(0, 0, 108, len(bmi), 108 + len(bmi),
                                                           len(bits))
    payload += ints(width, len(rows))
    return rec(114, payload + bmi + bits)

def mono_dib(width, rows):
    """A bottom-up 1-bit DIB (palette black, white); rows top first as lists of 0 and 1."""
    stride = (width + 31) // 32 * 4
    bits = b""
    for row in reversed(rows):
        line = bytearray(stride)
        for i, v in enumerate(row):
            if v:
                line[i // 8] |= 0x80 >> (i % 8)
        bits += bytes(line)
    bmi = struct.pack("<IiiHHIIiiII", 40, width, len(rows), 1, 1, 0, len(bits), 0, 0, 2, 0)
    return bmi + uints(0, 0x00FFFFFF), bits

IDENTITY = struct.pack("<6f", 1, 0, 0, 1, 0, 0)

def maskblt(x, y, w, h, width, rows, mask_rows, rop4):
    bmi, bits = dib(width, rows)
    mbmi, mbits = mono_dib(width, mask_rows)
    off = [128, 128 + len(bmi), 128 + len(bmi) + len(bits)]
    off.append(off[2] + len(mbmi))
    payload = BOUNDS + ints(x, y, w, h) + uints(rop4) + ints(0, 0) + IDENTITY
    payload += uints(0, 0, off[0], len(bmi), off[1], len(bits)) + ints(0, 0)
    payload += uints(0, off[2], len(mbmi), off[3], len(mbits))
    return rec(78, payload + bmi + bits + mbmi + mbits)

def plgblt(pts, width, rows):
    bmi, bits = dib(width, rows)
    payload = BOUNDS + ints(*[c for p in pts for c in p]) + ints(0, 0, width, len(rows))
    payload += IDENTITY + uints(0, 0, 140, len(bmi), 140 + len(bmi), len(bits)) + ints(0, 0)
    payload += uints(0, 0, 0, 0, 0)
    return rec(79, payload + bmi + bits)

def dib_brush(ih, width, rows):
    bmi, bits = dib(width, rows)
    return rec(94, uints(ih, 0, 32, len(bmi), 32 + len(bmi), len(bits)) + bmi + bits)

def roundrect(l, t, r, b, w, h):
    return rec(44, ints(l, t, r, b, w, h))

def arc(l, t, r, b, xs, ys, xe, ye):
    return rec(45, ints(l, t, r, b, xs, ys, xe, ye))

def pie(l, t, r, b, xs, ys, xe, ye):
    return rec(47, ints(l, t, r, b, xs, ys, xe, ye))

def setpixel(x, y, c):
    return rec(15, ints(x, y) + uints(c))

def patblt(x, y, w, h, rop=0x00F00021):
    return rec(76, BOUNDS + ints(x, y, w, h) + uints(rop) + ints(0, 0) +
               struct.pack("<6f", 1, 0, 0, 1, 0, 0) + uints(0, 0, 0, 0, 0, 0))

def raw(b):
    return b

# ---- WMF

def wrec(fn, *words, data=b""):
    payload = struct.pack("<%dh" % len(words), *words) + data
    payload += b"\0" * (len(payload) % 2)
    return struct.pack("<IH", 3 + len(payload) // 2, fn) + payload

def wmf(records, placeable=None, objects=8):
    body = b"".join(records) + struct.pack("<IH", 3, 0)
    header = struct.pack("<HHHIHIH", 1, 9, 0x0300, (18 + len(body)) // 2, objects, 0, 0)
    out = header + body
    if placeable is not None:
        left, top, right, bottom, inch = placeable
        ph = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, left, top, right, bottom, inch, 0)
        checksum = 0
        for (w,) in struct.iter_unpack("<H", ph):
            checksum ^= w
        out = ph + struct.pack("<H", checksum) + out
    return out

def w_window_org(x, y):
    return wrec(0x020B, y, x)

def w_window_ext(x, y):
    return wrec(0x020C, y, x)

def w_brush(colour, style=0, hatch=0):
    return struct.pack("<IHHIH", 3 + 4, 0x02FC, style, colour, hatch)

def w_pen(colour, width=0, style=0):
    return struct.pack("<IHHhhI", 3 + 5, 0x02FA, style, width, 0, colour)

def w_select(i):
    return wrec(0x012D, i)

def w_delete(i):
    return wrec(0x01F0, i)

def w_rectangle(l, t, r, b):
    return wrec(0x041B, b, r, t, l)

def w_ellipse(l, t, r, b):
    return wrec(0x0418, b, r, t, l)

def w_polygon(pts):
    return wrec(0x0324, len(pts), *[c for p in pts for c in p])

def w_moveto(x, y):
    return wrec(0x0214, y, x)

def w_lineto(x, y):
    return wrec(0x0213, y, x)

def w_roundrect(l, t, r, b, w, h):
    return wrec(0x061C, h, w, b, r, t, l)

def w_arc(l, t, r, b, xs, ys, xe, ye):
    return wrec(0x0817, ye, xe, ys, xs, b, r, t, l)

def w_pie(l, t, r, b, xs, ys, xe, ye):
    return wrec(0x081A, ye, xe, ys, xs, b, r, t, l)

def w_setpixel(x, y, c):
    return struct.pack("<IHIhh", 3 + 4, 0x041F, c, y, x)

def w_polypolygon(polys):
    words = [len(polys)] + [len(p) for p in polys] + [c for p in polys for q in p for c in q]
    return wrec(0x0538, *words)

def w_savedc():
    return wrec(0x001E)

def w_restoredc(n):
    return wrec(0x0127, n)

def w_intersect_clip(l, t, r, b):
    return wrec(0x0416, b, r, t, l)

def w_bkmode(m):
    return wrec(0x0102, m)

def w_textcolor(c):
    return struct.pack("<IHI", 3 + 2, 0x0209, c)

def w_font(height, face="Liberation Sans", weight=400):
    return wrec(0x02FB, height, 0, 0, 0, weight, data=bytes(8) + face.encode("cp1252") + b"\0")

def w_text(x, y, s):
    b = s.encode("cp1252")
    b += b"\0" * (len(b) % 2)
    payload = struct.pack("<h", len(s)) + b + struct.pack("<hh", y, x)
    return struct.pack("<IH", 3 + len(payload) // 2, 0x0521) + payload

def w_stretchdib(x, y, w, h, width, rows, rop=0x00CC0020):
    bmi, bits = dib(width, rows)
    words = struct.pack("<IH8h", rop, 0, len(rows), width, 0, 0, h, w, y, x)
    payload = words + bmi + bits
    payload += b"\0" * (len(payload) % 2)
    return struct.pack("<IH", 3 + len(payload) // 2, 0x0F43) + payload

def w_patblt(x, y, w, h, rop=0x00F00021):
    return struct.pack("<IHI4h", 3 + 6, 0x061D, rop, h, w, y, x)

def w_dibbitblt(x, y, width, rows, rop=0x00CC0020):
    bmi, bits = dib(width, rows)
    payload = struct.pack("<I6h", rop, 0, 0, len(rows), width, y, x) + bmi + bits
    payload += b"\0" * (len(payload) % 2)
    return struct.pack("<IH", 3 + len(payload) // 2, 0x0940) + payload

def w_exttextout(x, y, s, dx):
    b = s.encode("cp1252")
    b += b"\0" * (len(b) % 2)
    payload = struct.pack("<hhhH", y, x, len(s), 0) + b + struct.pack("<%dh" % len(dx), *dx)
    return struct.pack("<IH", 3 + len(payload) // 2, 0x0A32) + payload

def w_raw(b):
    return b

if __name__ == "__main__":
    sys.stdout.buffer.write(eval(sys.argv[1]))

#!/usr/bin/python3
"""Checks an object id bitmap against the objects' geometry.

usage: check_ids.py IDS.png GEOMETRY.txt

GEOMETRY.txt holds one object a line, in drawing order: index, type and a WKT geometry in pixel
coordinates (x to the right, y down), separated by tabs. Every pixel that is not white must decode
to the index of an object whose geometry lies under it: a polygon contains the pixel's centre, a
line or point (its drawn box) lies within 3 pixels of it. Every object that some later object does
not cover whole must own at least one pixel. Prints the faults and exits 1 when there are any.
"""

import struct
import sys
import zlib

from shapely import wkt
from shapely.geometry import Point
from shapely.ops import unary_union


def read_png(path):
    """8-bit RGB or RGBA, not interlaced: what the program writes."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat = 8, b""
    width = height = channels = 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunk)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise ValueError("unsupported PNG")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += chunk
        elif kind == b"IEND":
            break
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        base = y * (stride + 1)
        ftype = raw[base]
        line = bytearray(raw[base + 1:base + 1 + stride])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if ftype == 1:
                line[i] = (line[i] + a) & 255
            elif ftype == 2:
                line[i] = (line[i] + b) & 255
            elif ftype == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif ftype == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        rows.append(line)
        prev = line
    return width, height, channels, rows


def main():
    width, height, channels, rows = read_png(sys.argv[1])
    objects = {}
    order = []
    with open(sys.argv[2]) as f:
        for line in f:
            index, kind, text = line.rstrip("\n").split("\t")
            geom = wkt.loads(text)
            objects[int(index)] = (int(kind), geom)
            order.append(int(index))
    faults = []
    owned = {}
    for y in range(height):
        row = rows[y]
        for x in range(width):
            r, g, b = row[x * channels], row[x * channels + 1], row[x * channels + 2]
            value = r + 256 * g + 65536 * b
            if value == 0xFFFFFF:
                continue
            owned[value] = owned.get(value, 0) + 1
            if value not in objects:
                faults.append("pixel (%d, %d) holds %d, which is no object" % (x, y, value))
                continue
            kind, geom = objects[value]
            centre = Point(x + 0.5, y + 0.5)
            if kind == 6:
                ok = geom.buffer(1e-9).contains(centre)
            else:
                ok = geom.distance(centre) <= 3
            if not ok:
                faults.append("pixel (%d, %d) holds %d, which does not lie under it" %
                              (x, y, value))
    # Visible on top: more than a few pixels of the object's area left once everything drawn
    # after it is taken away (lines and points count with the width they are drawn at).
    areas = []
    for i in order:
        kind, geom = objects[i]
        areas.append(geom if kind == 6 else geom.buffer(1.5))
    for k, i in enumerate(order):
        shape = areas[k]
        later = [areas[j] for j in range(k + 1, len(order)) if areas[j].intersects(shape)]
        left = shape.difference(unary_union(later).buffer(2)) if later else shape
        inner = left.buffer(-1)
        if inner.is_empty or inner.area < 4:
            continue
        if owned.get(i, 0) == 0:
            faults.append("object %d is visible on top but owns no pixel" % i)
    for f in faults[:40]:
        print(f)
    if faults:
        print("%d faults" % len(faults))
        return 1
    print("%d objects, %d id pixels: every pixel lies on its object" %
          (len(order), sum(owned.values())))
    return 0


if __name__ == "__main__":
    sys.exit(main())

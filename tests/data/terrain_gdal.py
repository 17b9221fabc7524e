"""Terrain grids written by GDAL, and our contour lines judged against gdal_contour's.

grid KIND FILE X0 Y0 CELL COLS ROWS: writes an ESRI ASCII grid through GDAL's AAIGrid driver
(corner registration: X0, Y0 is the grid's south-west corner, its first value the centre of the
cell north-east of it). KIND is hill, cone, void (the hill with a NODATA block on its flank) or
graze (a plane whose levels pass a few millimetres from whole rows of nodes).

contours GRID GDAL OURS: GDAL is gdal_contour's GeoJSON of GRID, OURS a line a contour line
(its level, then x y pairs). Prints one line for each problem found, nothing when they agree:
the same levels; as many closed rings at each level; every GDAL vertex that lies on a cell edge
between two values, beside a cell whose four corners have values, within 0.01 m of our lines;
none of our lines shorter than a hundredth of a cell; none of our vertices beyond the last node,
or in a cell whose four corners do not bracket its level (a void standing in for the ground).
"""
import json
import math
import sys

import numpy as np
from osgeo import gdal

gdal.UseExceptions()


def make_grid(kind, out, x0, y0, cell, cols, rows):
    cx, cy = x0 + cols * cell / 2, y0 + rows * cell / 2
    z = np.zeros((rows, cols), dtype=np.float32)
    for r in range(rows):
        for c in range(cols):
            x = x0 + (c + 0.5) * cell
            y = y0 + (rows - r - 0.5) * cell
            d = math.hypot(x - cx, y - cy)
            if kind in ("hill", "void"):
                v = 100 + 80 * math.exp(-(d / 250) ** 2) + 5 * math.sin(x / 97) * math.cos(y / 83)
            elif kind == "cone":
                v = 303.7 - 0.15 * d
            else:  # a plane whose levels pass a few millimetres from whole rows of nodes
                v = 0.5 * (x - x0) + 0.25 * (y - y0) + 0.003
            z[r, c] = v
    nodata = None
    if kind == "void":
        nodata = -9999
        z[int(rows * 0.3):int(rows * 0.6), int(cols * 0.55):int(cols * 0.8)] = nodata
    mem = gdal.GetDriverByName("MEM").Create("", cols, rows, 1, gdal.GDT_Float32)
    mem.SetGeoTransform((x0, cell, 0, y0 + rows * cell, 0, -cell))
    band = mem.GetRasterBand(1)
    if nodata is not None:
        band.SetNoDataValue(nodata)
    band.WriteArray(z)
    gdal.GetDriverByName("AAIGrid").CreateCopy(out, mem)

def compare(grid_file, gdal_file, ours_file):
    ds = gdal.Open(grid_file)
    gt = ds.GetGeoTransform()
    band = ds.GetRasterBand(1)
    a = band.ReadAsArray().astype(float)
    nd = band.GetNoDataValue()
    rows, cols = a.shape
    cell = gt[1]
    x0 = gt[0] + cell / 2                  # the first node (a pixel centre), south-west
    y0 = gt[3] + rows * gt[5] + cell / 2
    def z(i, j):                           # node i east, j north; None where there is no value
        v = a[rows - 1 - j, i]
        return None if nd is not None and v == nd else v
    def cell_ok(i, j):
        return 0 <= i < cols - 1 and 0 <= j < rows - 1 and all(
            z(i + di, j + dj) is not None for di in (0, 1) for dj in (0, 1))

    def lines_of(pairs):
        out = {}
        for level, pts in pairs:
            out.setdefault(round(level, 6), []).append(pts)
        return out
    gdal_lines = lines_of((f["properties"]["elev"], [tuple(p[:2]) for p in f["geometry"]["coordinates"]])
                          for f in json.load(open(gdal_file))["features"])
    ours_pairs = []
    for line in open(ours_file):
        v = [float(t) for t in line.split()]
        ours_pairs.append((v[0], list(zip(v[1::2], v[2::2]))))
    ours = lines_of(ours_pairs)
    problems = []
    def say(text):
        if len(problems) < 12:
            problems.append(text)

    if sorted(gdal_lines) != sorted(ours):
        say("levels: gdal %s, ours %s" % (sorted(gdal_lines), sorted(ours)))

    def ring(l):
        return len(l) > 3 and l[0] == l[-1]
    def length(l):
        return sum(math.hypot(b[0] - a[0], b[1] - a[1]) for a, b in zip(l, l[1:]))
    def seg_dist(p, a, b):
        dx, dy = b[0] - a[0], b[1] - a[1]
        L = dx * dx + dy * dy
        t = 0 if L == 0 else max(0, min(1, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / L))
        return math.hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy)

    for level in sorted(set(gdal_lines) | set(ours)):
        g, o = gdal_lines.get(level, []), ours.get(level, [])
        gr, orr = sum(map(ring, g)), sum(map(ring, o))
        if gr != orr:
            say("level %g: %d closed rings against gdal's %d" % (level, orr, gr))
        # Our segments by cell, to find the nearest quickly.
        segs = {}
        for l in o:
            for p, q in zip(l, l[1:]):
                i = int(math.floor((min(p[0], q[0]) - x0) / cell + 1e-9))
                j = int(math.floor((min(p[1], q[1]) - y0) / cell + 1e-9))
                for di in (-1, 0, 1):
                    for dj in (-1, 0, 1):
                        segs.setdefault((i + di, j + dj), []).append((p, q))
        far = 0
        for l in g:
            for p in l:
                fi, fj = (p[0] - x0) / cell, (p[1] - y0) / cell
                on_v = abs(fi - round(fi)) < 1e-6
                on_h = abs(fj - round(fj)) < 1e-6
                if not (on_v or on_h):
                    continue
                # The edge's two nodes and the cells on either side of it.
                if on_v:
                    i, j = int(round(fi)), int(math.floor(fj))
                    nodes, sides = [(i, j), (i, j + 1)], [(i - 1, j), (i, j)]
                else:
                    i, j = int(math.floor(fi)), int(round(fj))
                    nodes, sides = [(i, j), (i + 1, j)], [(i, j - 1), (i, j)]
                if any(not (0 <= n[0] < cols and 0 <= n[1] < rows) or z(*n) is None for n in nodes):
                    continue
                if not any(cell_ok(*s) for s in sides):
                    continue
                cand = segs.get((int(math.floor(fi)), int(math.floor(fj))), [])
                d = min((seg_dist(p, a, b) for a, b in cand), default=1e9)
                far = max(far, d)
        if far > 0.01:
            say("level %g: a gdal vertex %g m from our lines" % (level, far))
        for l in o:
            if length(l) < cell / 100:
                say("level %g: a line %g m long" % (level, length(l)))
            for p in l:
                fi, fj = (p[0] - x0) / cell, (p[1] - y0) / cell
                if fi < -1e-9 or fj < -1e-9 or fi > cols - 1 + 1e-9 or fj > rows - 1 + 1e-9:
                    say("level %g: a vertex beyond the last node (%r)" % (level, p))
                    break
                # The vertex lies in a cell (or on an edge of one) with four heights that bracket
                # the level: no line where a missing value would have stood in for the ground.
                ok = False
                for i in {int(math.floor(fi + 1e-9)), int(math.ceil(fi - 1e-9)) - 1}:
                    for j in {int(math.floor(fj + 1e-9)), int(math.ceil(fj - 1e-9)) - 1}:
                        if cell_ok(i, j):
                            h = [z(i + di, j + dj) for di in (0, 1) for dj in (0, 1)]
                            ok = ok or min(h) - 1e-6 <= level <= max(h) + 1e-6
                if not ok:
                    say("level %g: a vertex (%r) in no cell that reaches the level" % (level, p))
                    break
    return problems


if __name__ == "__main__":
    if sys.argv[1] == "grid":
        make_grid(sys.argv[2], sys.argv[3], float(sys.argv[4]), float(sys.argv[5]),
                  float(sys.argv[6]), int(sys.argv[7]), int(sys.argv[8]))
    elif sys.argv[1] == "contours":
        print("\n".join(compare(*sys.argv[2:5])))
    else:
        sys.exit("unknown command " + sys.argv[1])

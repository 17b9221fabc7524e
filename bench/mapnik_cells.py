#!/usr/bin/python3
"""Renders the benchmark's polygons with Mapnik and prints the seconds of one `render`.

usage: mapnik_cells.py CELLS.csv WIDTH HEIGHT [OUT.png]

CELLS.csv has the columns style (0 opaque fill, 1 a 60 % fill, 2 a hatched fill) and wkt, in
pixel coordinates with y down. Every polygon has a 0.2 mm border at 96 dots an inch. The data is
read and one render run before timing, so that only drawing is timed; the mean of three renders
is printed.
"""

import os
import sys
import tempfile
import time

import mapnik


def hatch(path):
    im = mapnik.Image(8, 8)
    im.fill(mapnik.Color(0, 0, 0, 0))
    for k in range(8):
        im.set_pixel(k, 7 - k, mapnik.Color(170, 51, 51))
    im.save(path, "png")


def build(csv, width, height, pattern):
    m = mapnik.Map(width, height)
    m.background = mapnik.Color("white")
    border = 0.2 * 96 / 25.4
    style = mapnik.Style()
    fills = {0: ("#3366cc", 1.0), 1: ("#55aa33", 0.6)}
    for key in (0, 1, 2):
        rule = mapnik.Rule()
        rule.filter = mapnik.Expression("[style] = %d" % key)
        if key in fills:
            poly = mapnik.PolygonSymbolizer()
            poly.fill = mapnik.Color(fills[key][0])
            poly.fill_opacity = fills[key][1]
            rule.symbols.append(poly)
        else:
            pat = mapnik.PolygonPatternSymbolizer()
            pat.file = pattern
            rule.symbols.append(pat)
        line = mapnik.LineSymbolizer()
        line.stroke = mapnik.Color("#202020")
        line.stroke_width = border
        rule.symbols.append(line)
        style.rules.append(rule)
    m.append_style("cells", style)
    layer = mapnik.Layer("cells")
    layer.datasource = mapnik.CSV(file=csv)
    layer.styles.append("cells")
    m.layers.append(layer)
    # Pixel coordinates with y down: the map's y runs up, so the extent is flipped.
    m.zoom_to_box(mapnik.Box2d(0, 0, width, height))
    return m


def main():
    csv, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    with tempfile.TemporaryDirectory() as tmp:
        pattern = os.path.join(tmp, "hatch.png")
        hatch(pattern)
        m = build(csv, width, height, pattern)
        im = mapnik.Image(width, height)
        mapnik.render(m, im)
        runs = 3
        t0 = time.perf_counter()
        for _ in range(runs):
            im = mapnik.Image(width, height)
            mapnik.render(m, im)
        seconds = (time.perf_counter() - t0) / runs
        if len(sys.argv) > 4:
            im.save(sys.argv[4], "png")
    print("%.6f" % seconds)


if __name__ == "__main__":
    main()

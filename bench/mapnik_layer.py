#!/usr/bin/python3
"""Draws the polygons of a shapefile with Mapnik and prints the seconds of one `render`.

usage: mapnik_layer.py CELLS.shp WIDTH HEIGHT X1 Y1 X2 Y2

Every polygon is filled in one colour and outlined one pixel wide in another, antialiased, into
an image of WIDTH x HEIGHT showing the box X1 Y1 X2 Y2 (world coordinates). The data is read and
one render run before timing, so that only drawing is timed; the mean of three renders is
printed.
"""

import sys
import time

import mapnik


def main():
    shp = sys.argv[1]
    width, height = int(sys.argv[2]), int(sys.argv[3])
    x1, y1, x2, y2 = (float(v) for v in sys.argv[4:8])
    m = mapnik.Map(width, height)
    m.background = mapnik.Color("white")
    style = mapnik.Style()
    rule = mapnik.Rule()
    poly = mapnik.PolygonSymbolizer()
    poly.fill = mapnik.Color("#d0e0f0")
    rule.symbols.append(poly)
    line = mapnik.LineSymbolizer()
    line.stroke = mapnik.Color("#000000")
    line.stroke_width = 1.0
    rule.symbols.append(line)
    style.rules.append(rule)
    m.append_style("cells", style)
    layer = mapnik.Layer("cells")
    layer.datasource = mapnik.Shapefile(file=shp)
    layer.styles.append("cells")
    m.layers.append(layer)
    m.zoom_to_box(mapnik.Box2d(x1, y1, x2, y2))
    im = mapnik.Image(width, height)
    mapnik.render(m, im)
    runs = 3
    t0 = time.perf_counter()
    for _ in range(runs):
        im = mapnik.Image(width, height)
        mapnik.render(m, im)
    print("%.6f" % ((time.perf_counter() - t0) / runs))


if __name__ == "__main__":
    main()

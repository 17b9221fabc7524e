#!/usr/bin/python3
"""Draws the synthetic map's objects with Mapnik in plain equivalent styles, for a person to set
beside our picture; nothing is judged.

usage: mapnik_map.py GEOMETRY.txt COLOURS.csv WIDTH HEIGHT OUT.png

GEOMETRY.txt is the drawing tool's pixel geometry (index, type, WKT); COLOURS.csv holds
"index,#rrggbb" lines. Polygons are filled in their colour with a thin black border, lines
stroked 1.5 pixels wide, points drawn as 8-pixel discs at their first vertex; texts are left out.
"""

import csv
import os
import sys
import tempfile

import mapnik
from shapely import wkt
from shapely.affinity import scale


def main():
    geometry, colours, width, height, out = sys.argv[1:6]
    width, height = int(width), int(height)
    colour = {}
    with open(colours) as f:
        for index, value in csv.reader(f):
            colour[int(index)] = value
    rows = []
    with open(geometry) as f:
        for line in f:
            index, kind, text = line.rstrip("\n").split("\t")
            index, kind = int(index), int(kind)
            if kind == 20:
                continue
            shape = wkt.loads(text)
            if kind == 1:
                # The 9 x 9 square about the point is the collection's second member.
                shape = shape.geoms[1].centroid
            # Mapnik's y runs up: y becomes height - y.
            flipped = scale(shape, 1, -1, origin=(0, height / 2))
            rows.append((index, kind, colour.get(index, "#808080"), flipped.wkt))
    m = mapnik.Map(width, height)
    m.background = mapnik.Color("white")
    style = mapnik.Style()
    for kind, value in sorted({(k, c) for _, k, c, _ in rows}):
        rule = mapnik.Rule()
        rule.filter = mapnik.Expression("[kind] = %d and [colour] = '%s'" % (kind, value))
        if kind == 6:
            poly = mapnik.PolygonSymbolizer()
            poly.fill = mapnik.Color(value)
            rule.symbols.append(poly)
            edge = mapnik.LineSymbolizer()
            edge.stroke = mapnik.Color("black")
            edge.stroke_width = 0.5
            rule.symbols.append(edge)
        elif kind == 2:
            line = mapnik.LineSymbolizer()
            line.stroke = mapnik.Color(value)
            line.stroke_width = 1.5
            rule.symbols.append(line)
        else:
            marker = mapnik.MarkersSymbolizer()
            marker.fill = mapnik.Color(value)
            marker.width = mapnik.Expression("8")
            marker.height = mapnik.Expression("8")
            marker.allow_overlap = True
            rule.symbols.append(marker)
        style.rules.append(rule)
    m.append_style("objects", style)
    with tempfile.TemporaryDirectory() as tmp:
        data = os.path.join(tmp, "objects.csv")
        # Polygons, then lines, then points, each in collection order: our drawing order.
        order = {6: 0, 2: 1, 1: 2}
        with open(data, "w", newline="") as f:
            w = csv.writer(f)
            w.writerow(["index", "kind", "colour", "wkt"])
            for row in sorted(rows, key=lambda r: (order[r[1]], r[0])):
                w.writerow(row)
        layer = mapnik.Layer("objects")
        layer.datasource = mapnik.CSV(file=data)
        layer.styles.append("objects")
        m.layers.append(layer)
        m.zoom_to_box(mapnik.Box2d(0, 0, width, height))
        mapnik.render_to_file(m, out, "png")
    return 0


if __name__ == "__main__":
    sys.exit(main())

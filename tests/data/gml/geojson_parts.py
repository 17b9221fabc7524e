#!/usr/bin/python3
"""Prints the geometry parts of GeoJSON files, one line per part, in file order: a polygon's
rings, a line's vertices or a point's vertex, each ring as "x y" pairs joined by ",", rings
joined by ";". Multi-part geometries give one line per part. The judge of the GML readers' tests
reads these lines back."""
import json
import sys


def ring(coords):
    return ",".join(f"{c[0]!r} {c[1]!r}" for c in coords)


def parts(geometry):
    kind = geometry["type"]
    coords = geometry["coordinates"]
    if kind == "Point":
        return [("point", [[coords]])]
    if kind == "LineString":
        return [("line", [coords])]
    if kind == "Polygon":
        return [("polygon", coords)]
    if kind == "MultiPoint":
        return [("point", [[c]]) for c in coords]
    if kind == "MultiLineString":
        return [("line", [c]) for c in coords]
    if kind == "MultiPolygon":
        return [("polygon", c) for c in coords]
    raise SystemExit("unexpected geometry " + kind)


for name in sys.argv[1:]:
    with open(name, encoding="utf-8") as f:
        collection = json.load(f)
    for feature in collection["features"]:
        for kind, rings in parts(feature["geometry"]):
            print(kind + "|" + ";".join(ring(r) for r in rings))

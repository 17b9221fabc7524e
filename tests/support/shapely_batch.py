"""Answers a batch of geometry questions with shapely (GEOS), one line of answers per question.

Every input line is one question: fields separated by tabs, the first naming the question.

  overlay OP TOL A B OURS   OP is difference, union, intersection, a or b: the expected
                            geometry is GEOS's answer for A and B (or A or B itself); OURS is a
                            GEOMETRYCOLLECTION of the polygons the program gave. Answers:
                            expected area, area of the symmetric difference, its depth (see
                            below), area where our polygons overlap one another, the number
                            of our polygons that are not valid (or that make_valid changes),
                            and the first reason given.
  facts A B                 the area A and B share, the number of polygons of their union, the
                            distance between them and the length of boundary they share.
  distance G P              the distance between two geometries.
  intersects G H            1 when the geometries intersect, else 0.
  area OP A B               the area of GEOS's OP (as for overlay) of the unions of A and B.
  first P G H               a point inside polygon P (its representative point), then the index
                            of the first member of G that contains it and the same for H (-1
                            for none).
  tagarea A B I J           the area of the overlay of collections A and B that lies in A's
                            member I and B's member J, a member owning only what no earlier
                            member of its collection covers; -1 for outside every member.
  boundaries G              the length of the union of the boundaries of G's members.
  unionarea G               the area of the union of G's members.
  interpolate L D           the point at distance D along line L: x and y.
  contains G X Y            1 when geometry G contains the point (X, Y), else 0.
  faces L                   the faces that GEOS's polygonize makes of the lines L once noded,
                            in ascending order of area: their number, then for each its area
                            and its number of holes.

The depth is the Hausdorff distance between our answer and GEOS's once slivers thinner than TOL are
set aside (the program closes up what lies within its tolerance, GEOS keeps it): the radius, to a
power of two times TOL, of the smallest disc that no longer fits in the symmetric difference. A
depth of at most TOL means the two answers differ only in such slivers.
"""

import math
import sys

from shapely import wkt
from shapely.ops import unary_union
from shapely.validation import explain_validity, make_valid


def expected(op, a, b):
    if op == "difference":
        return a.difference(b)
    if op == "union":
        return a.union(b)
    if op == "intersection":
        return a.intersection(b)
    if op == "a":
        return a
    if op == "b":
        return b
    raise ValueError("unknown overlay " + op)


def areal(g):
    # Only the parts with area: GEOS may answer an intersection with stray lines and points.
    if g.is_empty or g.geom_type in ("Polygon", "MultiPolygon"):
        return g
    parts = getattr(g, "geoms", [])
    return unary_union([p for p in parts if p.geom_type in ("Polygon", "MultiPolygon")])


def depth(d, tol):
    # The radius, to a power of two times tol, of a disc that no longer fits in the symmetric
    # difference d: where the two answers differ only in slivers thinner than the tolerance
    # (which either may close up or keep), this is tol.
    if d.is_empty or d.area == 0:
        return 0.0
    r = tol
    while r < 1e9 and not d.buffer(-r).is_empty:
        r *= 2
    return r


def overlay(fields):
    op, tol = fields[0], float(fields[1])
    a, b, ours = (wkt.loads(f) for f in fields[2:5])
    want = areal(expected(op, a, b))
    pieces = [p for p in getattr(ours, "geoms", [ours]) if not p.is_empty]
    invalid, reason = 0, ""
    for p in pieces:
        why = "" if p.is_valid else explain_validity(p)
        if not why:
            fixed = make_valid(p)
            if fixed.geom_type != p.geom_type or fixed.symmetric_difference(p).area > 0:
                why = "make_valid changes it"
        if why:
            invalid += 1
            reason = reason or why
    # Invalid pieces are measured as make_valid sees them, so that the other answers still mean
    # something.
    fixed = [p if p.is_valid else make_valid(p) for p in pieces]
    got = unary_union(fixed) if fixed else ours
    overlap = sum(p.area for p in fixed) - got.area
    sym = got.symmetric_difference(want)
    return [want.area, sym.area, depth(sym, tol), max(overlap, 0.0), invalid, reason]


def answer(line):
    fields = line.rstrip("\n").split("\t")
    kind = fields[0]
    if kind == "overlay":
        return overlay(fields[1:])
    if kind == "facts":
        a, b = (wkt.loads(f) for f in fields[1:3])
        union = areal(a.union(b))
        shared = a.boundary.intersection(b.boundary)
        return [
            areal(a.intersection(b)).area,
            len(getattr(union, "geoms", [union])),
            a.distance(b),
            shared.length,
        ]
    if kind == "distance":
        g, p = (wkt.loads(f) for f in fields[1:3])
        return [g.distance(p)]
    if kind == "intersects":
        g, h = (wkt.loads(f) for f in fields[1:3])
        return [1 if g.intersects(h) else 0]
    if kind == "area":
        a, b = (unary_union(list(members(wkt.loads(f)))) for f in fields[2:4])
        return [areal(expected(fields[1], a, b)).area]
    if kind == "first":
        p, g, h = (wkt.loads(f) for f in fields[1:4])
        inside = p.representative_point()
        return [first(g, inside), first(h, inside)]
    if kind == "tagarea":
        a, b = (wkt.loads(f) for f in fields[1:3])
        i, j = int(fields[3]), int(fields[4])
        if i >= 0 and j >= 0:
            return [areal(owned(a, i).intersection(owned(b, j))).area]
        if i >= 0:
            return [areal(owned(a, i).difference(unary_union(members(b)))).area]
        return [areal(owned(b, j).difference(unary_union(members(a)))).area]
    if kind == "boundaries":
        g = wkt.loads(fields[1])
        return [unary_union([m.boundary for m in members(g)]).length]
    if kind == "unionarea":
        return [unary_union(list(members(wkt.loads(fields[1])))).area]
    if kind == "contains":
        from shapely.geometry import Point

        return [1 if wkt.loads(fields[1]).contains(Point(float(fields[2]), float(fields[3]))) else 0]
    if kind == "faces":
        from shapely.ops import polygonize

        faces = sorted(polygonize(unary_union(wkt.loads(fields[1]))), key=lambda f: f.area)
        out = [len(faces)]
        for f in faces:
            out += [f.area, len(f.interiors)]
        return out
    if kind == "interpolate":
        p = wkt.loads(fields[1]).interpolate(float(fields[2]))
        return [p.x, p.y]
    raise ValueError("unknown question " + kind)


def members(g):
    return [m for m in getattr(g, "geoms", [g]) if not m.is_empty]


def owned(g, i):
    ms = members(g)
    return ms[i].difference(unary_union(ms[:i])) if i else ms[i]


def first(g, point):
    for i, m in enumerate(members(g)):
        if m.contains(point):
            return i
    return -1


def text(v):
    if isinstance(v, float):
        return "inf" if math.isinf(v) else repr(v)
    return str(v).replace("\t", " ").replace("\n", " ")


def main():
    with open(sys.argv[1], encoding="utf-8") as src, open(sys.argv[2], "w", encoding="utf-8") as out:
        for line in src:
            if line.strip():
                out.write("\t".join(text(v) for v in answer(line)) + "\n")


if __name__ == "__main__":
    main()

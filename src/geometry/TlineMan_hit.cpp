// Hit tests: a point, circle, box, polygon or line against one object's geometry.

#include "geometry/Tbox.h"
#include "geometry/TlineMan.h"
#include "geometry/TpolyIntersect.h"
#include "geometry/Ttrig.h"
#include "platform/base/DelphiMath.h"

#include <cstddef>
#include <memory>

namespace qv {

namespace {

// Decides whether a point, circle, box, polygon or line meets one object, and fills the shared hit
// record. Each object-level test resets the record, rejects by bounding box where it can, then
// branches on the object type. A point object is tested by its position, a line by its first part,
// and a polygon by its rings and then by its interior. Only a successful test stores the object's
// type and geometry, so the return value must be checked before the record is used.
constexpr int32_t hitSegment = 2;
constexpr int32_t hitVertex = 4;
constexpr int32_t hitFirst = 8;
constexpr int32_t hitLast = 16;
// Equals 32 + 4, so a test for the vertex bit also accepts a point object.
constexpr int32_t hitPointObject = 36;

bool isPointType(int32_t t) {
    return t == 1;
}
bool isLineType(int32_t t) {
    return t == 2 || t == 20;
}
bool isPolygonType(int32_t t) {
    return t == 6 || t == 101;
}

// The position of a point object; none when its first part is empty.
const xyrec* objectPoint(const TpolyXyValues& xy) {
    // Both levels are checked because a part can exist and hold no vertices; callers treat null as
    // a miss.
    if (xy.empty() || xy[0].empty())
        return nullptr;
    return &xy[0][0];
}

// Step 1 of every object-level test.
void startTest(TlineMan& lm, double cx, double cy) {
    // The reference point is stored before any box test, so lastx and lasty change even when the
    // test then fails.
    lm.lastx = cx;
    lm.lasty = cy;
    lm.hit().clear();
    lm.hit().hittype = 0;
}

// The box pre-test, skipped when the object's box has maxx equal to minx.
bool outsideObjectBox(double minx, double miny, double maxx, double maxy, double x1, double y1,
                      double x2, double y2) {
    // Only the x extent is compared. An object with minx = maxx = 5, such as a vertical line, goes
    // straight to the exact test, while a flat box with miny equal to maxy is still pre-tested.
    if (maxx == minx)
        return false;
    return !trig->BoxesIntersect(minx, miny, maxx, maxy, x1, y1, x2, y2);
}

void markPointObject(Thitrec& hit, const xyrec& p) {
    hit.hittype = hitPointObject;
    hit.x = p.x;
    hit.y = p.y;
    hit.loop = 0;
    hit.vertex = 0;
}

void finishHit(Thitrec& hit, int32_t obtype, const TpolyXyValues& xy) {
    hit.obType = obtype;
    hit.xy = xy;
}

// The point and circle tests after their pre-tests: the point object by distance, a line's first
// part or a polygon's rings by PointHit, then a polygon's interior.
bool pointObjectHit(TlineMan& lm, const TpolyXyValues& xy, int32_t obtype, double x, double y,
                    double d) {
    Thitrec& hit = lm.hit();
    bool result = false;
    if (isPointType(obtype)) {
        if (const xyrec* p = objectPoint(xy)) {
            double within = d;
            if (trig->DistanceLessThan(x, y, p->x, p->y, within)) {
                markPointObject(hit, *p);
                result = true;
            }
        }
    } else if (isLineType(obtype)) {
        // Later parts of a line object are not looked at, so the loop is 0 on a hit.
        if (!xy.empty() && lm.PointHit(xy[0], x, y, d)) {
            hit.loop = 0;
            result = true;
        }
    } else if (isPolygonType(obtype)) {
        // Stops at the first ring within d, so ring order decides when several are near, and loop
        // names that ring.
        for (size_t k = 0; k < xy.size() && !result; ++k) {
            if (lm.PointHit(xy[k], x, y, d)) {
                hit.loop = static_cast<int32_t>(k);
                result = true;
            }
        }
        // Reached only when no ring is within d, so a boundary hit wins over the interior. With d
        // = 1, a point 0.5 inside an edge reports that edge, not the interior.
        if (!result && lm.inPolygon(x, y, xy)) {
            // inPolygon has written the interior hit type into the record.
            hit.x = x;
            hit.y = y;
            result = true;
        }
    }
    if (result)
        finishHit(hit, obtype, xy);
    return result;
}

} // namespace

// The point-on-line search with its candidate list decides; a hit at a fraction of exactly 0 is
// a vertex hit, reported at the vertex itself.
bool TlineMan::PointHit(const Txyvalues& xy, double x, double y, double snap) {
    // The flag is set for the search below and is not restored afterwards.
    snaptocorners = true;
    if (!PointOnLine(x, y, snap, xy, fhit.allhits, fhit.closest))
        return false;
    // The closest index is valid only after a successful search, hence the early return above. The
    // candidate carries the vertex number in x and the fraction along the segment in y.
    const xyzrec& best = fhit.allhits[static_cast<size_t>(fhit.closest)];
    fhit.hittype = hitSegment;
    fhit.x = fxc;
    fhit.y = fyc;
    fhit.u = best.y;
    fhit.vertex = plat::round32(best.x);
    // A candidate (3, 0.25) stays a segment hit of type 2 at vertex 3; (3, 0) becomes type 6 and
    // takes the stored coordinates of vertex 3.
    if (fhit.u == 0) {
        const auto v = static_cast<size_t>(fhit.vertex);
        fhit.x = xy[v].x;
        fhit.y = xy[v].y;
        fhit.hittype += hitVertex;
        // The bits add up: on a line of five points vertex 0 gives 2 + 4 + 8 = 14 and vertex 4
        // gives 2 + 4 + 16 = 22.
        if (v == 0)
            fhit.hittype += hitFirst;
        if (v + 1 == xy.size())
            fhit.hittype += hitLast;
    }
    return true;
}

bool TlineMan::PointHit(const TpolyXyValues& xy, int32_t obtype, double minx, double miny,
                        double maxx, double maxy, double x, double y, double snap) {
    startTest(*this, x, y);
    // Both boxes grow by snap, so this is a coarse filter. With snap 1, an object ending at x = 10
    // and a point at x = 11.5 still overlap (11 against 10.5), and the exact test decides.
    if (!trig->BoxesIntersect(minx - snap, miny - snap, maxx + snap, maxy + snap, x - snap,
                              y - snap, x + snap, y + snap))
        return false;
    return pointObjectHit(*this, xy, obtype, x, y, snap);
}

// The radius serves as the snap distance around the centre. Unlike the point test, only the
// query's box is grown, and a zero-width object box skips the pre-test.
bool TlineMan::CircleHit(const TpolyXyValues& xy, int32_t obtype, double minx, double miny,
                         double maxx, double maxy, double x, double y, double radius) {
    startTest(*this, x, y);
    if (outsideObjectBox(minx, miny, maxx, maxy, x - radius, y - radius, x + radius, y + radius))
        return false;
    return pointObjectHit(*this, xy, obtype, x, y, radius);
}

// x1, y1 must be the smaller corner, since they are used as the minimum of the query box.
bool TlineMan::BoxHit(const TpolyXyValues& xy, int32_t obtype, double minx, double miny,
                      double maxx, double maxy, double x1, double y1, double x2, double y2) {
    const double cx = (x1 + x2) / 2;
    const double cy = (y1 + y2) / 2;
    startTest(*this, cx, cy);
    Tbox box(*this);
    box.minx = x1;
    box.miny = y1;
    box.maxx = x2;
    box.maxy = y2;
    if (outsideObjectBox(minx, miny, maxx, maxy, x1, y1, x2, y2))
        return false;

    // A line wholly inside the box crosses no side, so its first vertex is tested as well. A line
    // starting outside can only reach the box by crossing a side.
    const auto lineTest = [&](const Txyvalues& line) {
        return !line.empty() &&
               (trig->inBox(line[0].x, line[0].y, x1, y1, x2, y2) || box.lineintersects(line));
    };
    bool result = false;
    if (isPointType(obtype)) {
        if (const xyrec* p = objectPoint(xy)) {
            if (trig->inBox(p->x, p->y, x1, y1, x2, y2)) {
                markPointObject(fhit, *p);
                result = true;
            }
        }
    } else if (isLineType(obtype)) {
        if (!xy.empty() && lineTest(xy[0])) {
            fhit.loop = 0;
            result = true;
        }
    } else if (isPolygonType(obtype)) {
        for (size_t k = 0; k < xy.size() && !result; ++k) {
            if (lineTest(xy[k])) {
                fhit.loop = static_cast<int32_t>(k);
                result = true;
            }
        }
        // No ring meets the box here, so the whole box lies on one side of every ring and a single
        // corner can speak for it. The record gets the box centre, not that corner.
        if (!result && inPolygon(x1, y1, xy)) {
            fhit.x = cx;
            fhit.y = cy;
            result = true;
        }
    }
    if (result)
        finishHit(fhit, obtype, xy);
    return result;
}

// The reference point is the centre of the query polygon's bounds, which for a concave shape may
// lie outside the polygon itself.
bool TlineMan::PolyHit(const TpolyXyValues& xy, int32_t obtype, double minx, double miny,
                       double maxx, double maxy, const TpolyXyValues& poly) {
    double qx1 = 0;
    double qy1 = 0;
    double qx2 = 0;
    double qy2 = 0;
    bounds(qx1, qy1, qx2, qy2, poly);
    const double cx = (qx1 + qx2) / 2;
    const double cy = (qy1 + qy2) / 2;
    startTest(*this, cx, cy);
    if (outsideObjectBox(minx, miny, maxx, maxy, qx1, qy1, qx2, qy2))
        return false;

    // The toolbox's intersector, or one for this call when the toolbox could not make its own.
    std::unique_ptr<TpolyIntersect> spare;
    if (!polyIntersect)
        spare = std::make_unique<TpolyIntersect>(*this);
    // The spare is owned by this function and must outlive the reference, which the lambda below
    // also captures.
    TpolyIntersect& crossings = polyIntersect ? *polyIntersect : *spare;
    // A line hit leaves the hit type 0, though the point-in-polygon test writes one.
    const auto lineTest = [&](const Txyvalues& line) {
        if (line.empty())
            return false;
        // The first vertex catches a line wholly inside the query polygon, where nothing crosses;
        // the intersector handles the rest.
        const bool met = inPolygon(line[0].x, line[0].y, poly) || crossings.intersects(line, poly);
        fhit.hittype = 0;
        return met;
    };
    bool result = false;
    if (isPointType(obtype)) {
        if (const xyrec* p = objectPoint(xy)) {
            if (inPolygon(p->x, p->y, poly)) {
                markPointObject(fhit, *p);
                result = true;
            }
        }
    } else if (isLineType(obtype)) {
        if (!xy.empty() && lineTest(xy[0])) {
            fhit.loop = 0;
            result = true;
        }
    } else if (isPolygonType(obtype)) {
        for (size_t k = 0; k < xy.size() && !result; ++k) {
            if (lineTest(xy[k])) {
                fhit.loop = static_cast<int32_t>(k);
                result = true;
            }
        }
        // Catches a query polygon wholly inside the object. One lying wholly in a hole fails,
        // because inPolygon rejects points inside the later rings. The interior hit type that
        // inPolygon writes is kept here.
        if (!result && !poly.empty() && !poly[0].empty() &&
            inPolygon(poly[0][0].x, poly[0][0].y, xy)) {
            fhit.x = cx;
            fhit.y = cy;
            result = true;
        }
    }
    if (result)
        finishHit(fhit, obtype, xy);
    return result;
}

bool TlineMan::LineHit(const TpolyXyValues& xy, int32_t obtype, double minx, double miny,
                       double maxx, double maxy, const Txyvalues& linexy, double snap) {
    double qx1 = 0;
    double qy1 = 0;
    double qx2 = 0;
    double qy2 = 0;
    bounds(qx1, qy1, qx2, qy2, linexy);
    startTest(*this, (qx1 + qx2) / 2, (qy1 + qy2) / 2);
    if (outsideObjectBox(minx, miny, maxx, maxy, qx1, qy1, qx2, qy2))
        return false;

    bool result = false;
    if (obtype == 1) {
        if (const xyrec* p = objectPoint(xy))
            result = PointOnLine(p->x, p->y, snap, linexy);
    } else if (obtype == 2 || obtype == 20) {
        // The distance search runs only if the lines do not cross and snap is positive.
        if (!xy.empty())
            result =
                linescross(linexy, xy[0]) || (snap > 0 && DistanceLessThan(linexy, xy[0], snap));
    } else if (obtype == 6) {
        // Catches a line that starts inside and never reaches a ring. The crossing loop below does
        // not record which ring was met.
        if (!linexy.empty() && inPolygon(linexy[0].x, linexy[0].y, xy))
            result = true;
        for (size_t k = 0; k < xy.size() && !result; ++k)
            result = linescross(linexy, xy[k]);
        if (!result) {
            if (snap != 0) {
                result = DistanceLessThan(linexy, xy, snap);
            } else if (linexy.size() >= 2) {
                // inLoop counts a boundary point as outside, so a line starting on an edge fails
                // the first-vertex test. For a square from 0 to 10 and a line from (0, 5) to (10,
                // 5), the midpoint (5, 5) is inside and settles it.
                const double mx = (linexy[0].x + linexy[1].x) / 2;
                const double my = (linexy[0].y + linexy[1].y) / 2;
                result = inPolygon(mx, my, xy);
            }
        }
        // The point-in-polygon tests write a hit type; this test reports none.
        fhit.hittype = 0;
    }
    if (result)
        finishHit(fhit, obtype, xy);
    return result;
}

} // namespace qv

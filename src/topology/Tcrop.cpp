/*
 * Reduces a drawing to what lies in an area, choosing by object type how the inside part is found:
 * position for points and texts, cutting for lines, an overlay for polygons. Pieces gather in a
 * second array, each taking its object's properties, and source is rewritten only after the walk,
 * so it can be read throughout. The box variant keeps the overlay as a last resort: objects inside
 * are copied whole, lines and rings turning one way are clipped arithmetically, and only the
 * remaining polygons go through it, their vertices then being put back exactly. Closing the box
 * outline comes last, because it snaps the whole array.
 */
#include "topology/Tcrop.h"

#include "foundation/Tos.h"
#include "geometry/TpolyIntersect.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "topology/TTwoPolys.h"
#include "topology/TtwoFiles.h"
#include "topology/TvertexTidy.h"
#include "topology/r_nodesLinks.h"
#include "topology/toolbox.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qv {

namespace {

using topo::toolbox;

// A copy of the object's type and geometry taking all its other properties (add has already
// set the box from the geometry).
Tgob& addCopy(TgobArray& out, const Tgob& gob, int32_t type, const TpolyXyValues& parts) {
    Tgob* piece = out.add(type, parts);
    piece->inherit(gob);
    return *piece;
}

} // namespace

Tcrop::Tcrop() = default;

// Defined here because the unique_ptr members need the complete TpolyIntersect and TTwoPolys to
// delete them, and the header only declares those names.
Tcrop::~Tcrop() = default;

TpolyIntersect& Tcrop::intersector() {
    if (!pi)
        pi = std::make_unique<TpolyIntersect>(toolbox());
    return *pi;
}

// Cuts the part at its crossings with the rings, then keeps or drops each piece as a whole. An
// uncut part goes through the same test as a single piece.
void Tcrop::addLinePieces(const Tgob& gob, const TpolyXyValues& rings,
                          const std::function<bool(double, double)>& inside, TgobArray& out) {
    if (gob.xy.empty() || gob.xy[0].size() < 2)
        return;
    const Txyvalues& part = gob.xy[0];
    TpolyXyValues pieces;
    TpolyIntersect& in = intersector();
    // breakLine is not given the rings: it works from the crossings that intersects has just left
    // in the shared intersector, so nothing may use that object between the two calls.
    if (in.intersects(part, rings))
        in.breakLine(part, pieces);
    else
        pieces.push_back(part);
    for (const Txyvalues& piece : pieces) {
        if (piece.size() < 2)
            continue;
        // After cutting, a piece's ends may lie on a ring, where an inside test is undecided, so a
        // point between two vertices is tested. A piece starting (0, 0), (4, 2) is judged at (2,
        // 1).
        const double mx = (piece[0].x + piece[1].x) / 2;
        const double my = (piece[0].y + piece[1].y) / 2;
        if (inside(mx, my))
            addCopy(out, gob, obLine, {piece});
    }
}

// source is emptied before out is read, so the two must be different arrays. The order of out is
// kept.
void Tcrop::replaceObjects(TgobArray& source, TgobArray& out, bool resetLabels) {
    source.clearObjects();
    for (int32_t i = 0; i < out.getcount(); ++i) {
        Tgob* made = source.add();
        made->assign(*out.getItem(i));
        if (resetLabels) {
            made->labelx = 0;
            made->labely = 0;
        }
        made->updateBounds();
    }
    source.updateBounds();
}

bool Tcrop::crop(TgobArray& source, int32_t exclude, double x1, double y1, double x2, double y2,
                 const TpolyXyValues& rings) {
    setproc("crop");
    TgobArray out;
    if (source.hasColumns())
        out.inheritColumns(source);
    const auto inside = [&](double x, double y) { return toolbox().inPolygon(x, y, rings); };
    if (!tp)
        tp = std::make_unique<TTwoPolys>();
    for (int32_t i = 0; i < source.getcount(); ++i) {
        Tgob* gob = source.getItem(i);
        // The box test comes first because it is cheap and spares distant objects the ring test or
        // the overlay.
        if (i == exclude || !gob || gob->xy.empty() ||
            !trig->BoxesIntersect(gob->x1, gob->y1, gob->x2, gob->y2, x1, y1, x2, y2))
            continue;
        switch (gob->obType()) {
        case obPoint:
        case obText:
            if (!gob->xy[0].empty() && inside(gob->xy[0][0].x, gob->xy[0][0].y))
                addCopy(out, *gob, gob->obType(), gob->xy);
            break;
        case obLine:
            addLinePieces(*gob, rings, inside, out);
            break;
        case obPolygon: {
            tp->loadForA(gob->xy, rings, gob->x1, gob->y1, gob->x2, gob->y2);
            TpolyPolyXYvalues polys;
            // The overlay can yield several polygons for one object, and each becomes an object of
            // its own with the same properties. When it yields none, AinB decides whether the
            // polygon is kept whole.
            if (tp->intersection(polys)) {
                for (const TpolyXyValues& p : polys)
                    addCopy(out, *gob, obPolygon, p);
            } else if (tp->AinB()) {
                addCopy(out, *gob, obPolygon, gob->xy);
            }
            break;
        }
        default:
            break;
        }
    }
    // Up to here source has only been read, which is what lets the method answer false and leave
    // it unchanged.
    const bool any = out.getcount() > 0;
    if (any)
        replaceObjects(source, out, true);
    setproc("");
    return any;
}

bool Tcrop::crop(TgobArray& source, TgobArray& clipper) {
    setproc("crop");
    TtwoFiles two;
    if (!two.intersect(source, clipper)) {
        setproc("");
        return false;
    }
    // Every piece inside both takes the properties of the source object its "a" tag names: for
    // a face the source polygon at its seed point, for a point or line piece the object it came
    // from.
    TgobArray& inBoth = two.getAandB();
    TgobArray out;
    if (source.hasColumns())
        out.inheritColumns(source);
    for (int32_t i = 0; i < inBoth.getcount(); ++i) {
        Tgob* piece = inBoth.getItem(i);
        if (!piece)
            continue;
        const std::string a = piece->getcol(0);
        // The tag is text holding the index of an object in source, so source must keep its order
        // until all pieces are handled. A piece with an empty tag has no owner and is left out.
        const Tgob* owner = a.empty() ? nullptr : source.getItem(Tos::StrToInt(a));
        if (owner)
            addCopy(out, *owner, piece->obType(), piece->xy);
    }
    // Label offsets stay as the copies carry them, whereas the ring variant sets them to zero.
    replaceObjects(source, out, false);
    setproc("");
    return true;
}

namespace {

// The pieces of a polyline inside the closed box, each segment clipped to it (Liang-Barsky);
// pieces of no length are left out.
void clipToBox(const Txyvalues& line, double x1, double y1, double x2, double y2,
               TpolyXyValues& pieces) {
    Txyvalues cur;
    const auto flush = [&]() {
        if (cur.size() >= 2)
            pieces.push_back(std::move(cur));
        // A moved-from vector has no specified content, so it is cleared before reuse. This also
        // discards a run of fewer than two points.
        cur.clear();
    };
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const xyrec p = line[i], q = line[i + 1];
        const double dx = q.x - p.x, dy = q.y - p.y;
        double t0 = 0, t1 = 1;
        bool visible = true;
        // Narrows the range t0..t1 of the segment by one side of the box and answers whether
        // anything is left. A negative den means the segment is entering across that side and
        // raises t0, a positive one that it is leaving and lowers t1. With den zero it runs
        // parallel to the side, and only the sign of num counts.
        const auto edge = [&](double num, double den) {
            // The part of the segment where den * t <= num.
            if (den == 0)
                return num >= 0;
            const double t = num / den;
            if (den > 0) {
                if (t < t1)
                    t1 = t;
            } else if (t > t0) {
                t0 = t;
            }
            return t0 <= t1;
        };
        // For (0, 5) to (20, 5) and a box from x 5 to 15, the left side gives t0 = -5 / -20 = 0.25
        // and the right side t1 = 15 / 20 = 0.75, so the part from (5, 5) to (15, 5) remains. The
        // && chain stops at the first side that leaves nothing.
        visible =
            edge(p.x - x1, -dx) && edge(x2 - p.x, dx) && edge(p.y - y1, -dy) && edge(y2 - p.y, dy);
        if (!visible) {
            flush();
            continue;
        }
        // An unclipped end takes the vertex itself, not a computed point, so that the next
        // segment's start compares exactly equal to the end of the current piece.
        const xyrec a = t0 == 0 ? p : xyrec{p.x + t0 * dx, p.y + t0 * dy};
        const xyrec b = t1 == 1 ? q : xyrec{p.x + t1 * dx, p.y + t1 * dy};
        // A segment that meets the box in a single point, such as at a corner, adds no length and
        // ends the current piece.
        if (a.x == b.x && a.y == b.y) {
            flush();
            continue;
        }
        // A segment entering from outside, or one that does not continue from the last point,
        // starts a new piece. Otherwise only its end is appended, so shared vertices are not
        // doubled.
        if (t0 > 0 || cur.empty() || cur.back().x != a.x || cur.back().y != a.y) {
            flush();
            cur.push_back(a);
        }
        cur.push_back(b);
        // The segment leaves the box here, so whatever comes back in later belongs to another
        // piece.
        if (t1 < 1)
            flush();
    }
    flush();
}

// The overlay snaps its vertices to a grid across the polygon's box; a clip to a box can only
// make the polygon's own vertices, the box's corners and the crossings of the polygon's edges
// with the box's sides, so every vertex of the result is put back exactly on the nearest of
// these within a few grid steps.
class TexactBoxVertices {
public:
    TexactBoxVertices(const TpolyXyValues& a, double x1, double y1, double x2, double y2) {
        // The extent covers polygon and box together, since both take part in the overlay.
        double ax1 = x1, ay1 = y1, ax2 = x2, ay2 = y2;
        for (const Txyvalues& r : a)
            for (const xyrec& v : r) {
                ax1 = std::min(ax1, v.x);
                ay1 = std::min(ay1, v.y);
                ax2 = std::max(ax2, v.x);
                ay2 = std::max(ay2, v.y);
            }
        // One hundred-millionth of the longer side: an extent of 1000 by 400 gives 0.00001. The
        // value is both the search distance and the cell size of the lookup.
        tol_ = std::max(ax2 - ax1, ay2 - ay1) * 1e-8;
        // Without an extent there is no usable cell size; no candidates are stored, and restore
        // returns at the same test.
        if (!(tol_ > 0))
            return;
        const auto inBox = [&](const xyrec& v) {
            return v.x >= x1 && v.x <= x2 && v.y >= y1 && v.y <= y2;
        };
        for (const xyrec& c : {xyrec{x1, y1}, xyrec{x1, y2}, xyrec{x2, y2}, xyrec{x2, y1}})
            put(c);
        for (const Txyvalues& r : a)
            for (size_t i = 0; i < r.size(); ++i) {
                const xyrec& p = r[i];
                if (inBox(p))
                    put(p);
                if (i + 1 == r.size())
                    continue;
                const xyrec& q = r[i + 1];
                // A crossing is computed when the edge's ends lie on different sides of the line x
                // = sx, or when one lies on it. The edge (0, 0) to (10, 20) meets x = 4 at y = 0 +
                // 4 * 20 / 10 = 8, and (4, 8) is stored if 8 is within the box's height.
                for (const double sx : {x1, x2})
                    if ((p.x < sx) != (q.x < sx) || p.x == sx || q.x == sx) {
                        // An edge running along the side would divide by zero. It needs no
                        // crossing: its vertices within the box and the box's corners are already
                        // candidates.
                        if (p.x == q.x)
                            continue;
                        const double yy = p.y + (sx - p.x) * (q.y - p.y) / (q.x - p.x);
                        if (yy >= y1 && yy <= y2)
                            put({sx, yy});
                    }
                for (const double sy : {y1, y2})
                    if ((p.y < sy) != (q.y < sy) || p.y == sy || q.y == sy) {
                        if (p.y == q.y)
                            continue;
                        const double xx = p.x + (sy - p.y) * (q.x - p.x) / (q.y - p.y);
                        if (xx >= x1 && xx <= x2)
                            put({xx, sy});
                    }
            }
    }

    // Replaces each vertex by the candidate nearest to it, measured by the larger of the x and y
    // differences. A vertex with no candidate within tol_ stays as it is.
    void restore(TpolyXyValues& rings) const {
        if (!(tol_ > 0))
            return;
        for (Txyvalues& r : rings)
            for (xyrec& v : r) {
                const int64_t cx = cell(v.x), cy = cell(v.y);
                double best = tol_;
                const xyrec* found = nullptr;
                // Cells are tol_ wide, so a candidate within tol_ can sit in the vertex's own cell
                // or in one of the eight around it, and no further cell has to be searched.
                for (int64_t dx = -1; dx <= 1; ++dx)
                    for (int64_t dy = -1; dy <= 1; ++dy) {
                        const auto it = cells_.find(key(cx + dx, cy + dy));
                        if (it == cells_.end())
                            continue;
                        for (const xyrec& c : it->second) {
                            const double d = std::max(std::fabs(c.x - v.x), std::fabs(c.y - v.y));
                            if (d <= best) {
                                best = d;
                                found = &c;
                            }
                        }
                    }
                if (found)
                    v = *found;
            }
    }

private:
    double tol_ = 0;
    // Candidate points grouped by grid cell, filled by the constructor only; restore just reads
    // them.
    std::unordered_map<uint64_t, std::vector<xyrec>> cells_;

    // floor keeps the cells equally wide across zero, where a plain cast would merge the cells on
    // both sides of it.
    [[nodiscard]] int64_t cell(double v) const {
        return static_cast<int64_t>(std::floor(v / tol_));
    }
    // Two cells may share a key without harm, because restore measures the real distance to every
    // candidate it finds.
    static uint64_t key(int64_t x, int64_t y) {
        return static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ULL ^ static_cast<uint64_t>(y);
    }
    void put(const xyrec& v) { cells_[key(cell(v.x), cell(v.y))].push_back(v); }
};

// A single closed ring that turns one way only (straight runs allowed).
bool convexRing(const TpolyXyValues& rings) {
    // Four points are the least for a closed ring: a triangle and its repeated first vertex.
    if (rings.size() != 1 || rings[0].size() < 4)
        return false;
    const Txyvalues& r = rings[0];
    if (r.front().x != r.back().x || r.front().y != r.back().y)
        return false;
    // The repeated closing vertex is left out, and the modulo carries the turn test across the
    // join.
    const size_t n = r.size() - 1;
    int sign = 0;
    for (size_t i = 0; i < n; ++i) {
        const xyrec& a = r[i];
        const xyrec& b = r[(i + 1) % n];
        const xyrec& c = r[(i + 2) % n];
        const double cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        const int s = cross > 0 ? 1 : cross < 0 ? -1 : 0;
        // A zero cross product is a straight run or a repeated vertex and says nothing about the
        // direction of turn.
        if (s != 0) {
            if (sign != 0 && s != sign)
                return false;
            sign = s;
        }
    }
    // A sign still zero means that the ring never turned, so it encloses no area and is refused.
    return sign != 0;
}

// A convex ring clipped to the box, side by side (Sutherland-Hodgman): exact, and for a convex
// ring the result is one convex ring. Empty when no area is left.
Txyvalues clipConvex(const Txyvalues& ring, double x1, double y1, double x2, double y2) {
    // The closing vertex is dropped while clipping and added again at the end. The ring must not
    // be empty here, which convexRing ensures for the caller.
    Txyvalues cur(ring.begin(), ring.end() - 1);
    for (int side = 0; side < 4 && !cur.empty(); ++side) {
        const auto inside = [&](const xyrec& v) {
            switch (side) {
            case 0:
                return v.x >= x1;
            case 1:
                return v.x <= x2;
            case 2:
                return v.y >= y1;
            default:
                return v.y <= y2;
            }
        };
        // Called only when p and q lie on different sides of the line, so the divisor is not zero.
        // The coordinate on the box side is copied, not computed, which puts the new vertex
        // exactly on it.
        const auto cut = [&](const xyrec& p, const xyrec& q) -> xyrec {
            if (side < 2) {
                const double sx = side == 0 ? x1 : x2;
                return {sx, p.y + (sx - p.x) * (q.y - p.y) / (q.x - p.x)};
            }
            const double sy = side == 2 ? y1 : y2;
            return {p.x + (sy - p.y) * (q.x - p.x) / (q.y - p.y), sy};
        };
        Txyvalues next;
        for (size_t i = 0; i < cur.size(); ++i) {
            const xyrec& p = cur[i];
            const xyrec& q = cur[(i + 1) % cur.size()];
            const bool pin = inside(p), qin = inside(q);
            // Cutting the triangle (0, 0), (10, 0), (0, 10) at x1 = 2 yields (2, 0), (10, 0), (2,
            // 8): the two vertices outside are dropped, and each edge that changes sides adds its
            // crossing.
            if (pin)
                next.push_back(p);
            if (pin != qin)
                next.push_back(cut(p, q));
        }
        cur.swap(next);
    }
    Txyvalues out;
    // A vertex lying on a side can come out twice, once itself and once as a crossing, so equal
    // neighbours are merged, and after that an end equal to the start.
    for (const xyrec& v : cur)
        if (out.empty() || out.back().x != v.x || out.back().y != v.y)
            out.push_back(v);
    while (out.size() > 1 && out.front().x == out.back().x && out.front().y == out.back().y)
        out.pop_back();
    if (out.size() < 3)
        return {};
    // Twice the signed area. Zero means that the ring only touched the box along a line.
    double a = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const xyrec& p = out[i];
        const xyrec& q = out[(i + 1) % out.size()];
        a += p.x * q.y - q.x * p.y;
    }
    if (a == 0)
        return {};
    out.push_back(out.front());
    return out;
}

} // namespace

// target must not be source: the count is read anew on each pass, so objects copied into the array
// being walked would be copied again without end. Objects already in target stay there.
void Tcrop::cropToBox(TgobArray& source, TgobArray& target, double x1, double y1, double x2,
                      double y2, bool addBox) {
    setproc("cropToBox");
    if (source.hasColumns())
        target.inheritColumns(source);
    for (int32_t i = 0; i < source.getcount(); ++i)
        if (const Tgob* gob = source.getItem(i))
            cropObjectToBox(*gob, target, x1, y1, x2, y2);
    finishCropToBox(target, addBox);
    setproc("");
}

void Tcrop::cropObjectToBox(const Tgob& gob, TgobArray& target, double x1, double y1, double x2,
                            double y2) {
    if (gob.xy.empty())
        return;
    const double bx1 = gob.x1, by1 = gob.y1, bx2 = gob.x2, by2 = gob.y2;
    // A box that only touches the crop box is examined.
    if (x2 < bx1 || y2 < by1 || x1 > bx2 || y1 > by2)
        return;
    // Relies on the object's stored box being up to date. It also settles points and texts, which
    // have no clipping case below.
    if (bx1 >= x1 && by1 >= y1 && bx2 <= x2 && by2 <= y2) {
        addCopy(target, gob, gob.obType(), gob.xy);
        return;
    }
    switch (gob.obType()) {
    case obLine: {
        TpolyXyValues pieces;
        clipToBox(gob.xy[0], x1, y1, x2, y2, pieces);
        for (const Txyvalues& piece : pieces)
            addCopy(target, gob, obLine, {piece});
        break;
    }
    case obPolygon: {
        // A ring turning one way is clipped directly, which avoids the overlay and the snapping
        // that would have to be undone.
        if (convexRing(gob.xy)) {
            Txyvalues ring = clipConvex(gob.xy[0], x1, y1, x2, y2);
            if (!ring.empty())
                addCopy(target, gob, obPolygon, {ring});
            break;
        }
        if (!tp)
            tp = std::make_unique<TTwoPolys>();
        const TpolyXyValues box{{{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}}};
        tp->loadForA(gob.xy, box, bx1, by1, bx2, by2);
        TpolyPolyXYvalues polys;
        // No fallback for a polygon wholly inside is needed, as there is in crop: such an object
        // was copied whole above.
        if (tp->intersection(polys)) {
            const TexactBoxVertices exact(gob.xy, x1, y1, x2, y2);
            for (TpolyXyValues& p : polys) {
                exact.restore(p);
                addCopy(target, gob, obPolygon, p);
            }
        }
        break;
    }
    default:
        break;
    }
}

void Tcrop::finishCropToBox(TgobArray& target, bool addBox) {
    target.updateBounds();
    if (addBox)
        addBoundingBox(target);
}

// An empty result empties source as well, whereas crop leaves it alone when nothing is inside.
void Tcrop::cropToBox(TgobArray& source, double x1, double y1, double x2, double y2, bool addBox) {
    TgobArray result;
    cropToBox(source, result, x1, y1, x2, y2, addBox);
    source.clearObjects();
    for (int32_t i = 0; i < result.getcount(); ++i)
        if (Tgob* gob = result.getItem(i))
            source.add()->assign(*gob);
    source.updateBounds();
}

void Tcrop::addBoundingBox(TgobArray& g) {
    setproc("addBoundingBox");
    g.updateBounds();
    // Written as a negated comparison so that a bound that is not a number also ends the method
    // here.
    if (!(g.x2 - g.x1 > 0) || !(g.y2 - g.y1 > 0)) {
        setproc("");
        return;
    }
    const TequalityScope tolerance(r_nodesLinks::tidyCoordinates(g));
    // Snapping may have moved the outermost vertices, and the tests below compare with these
    // bounds for exact equality, so they are taken again.
    g.updateBounds();
    const double x1 = g.x1, y1 = g.y1, x2 = g.x2, y2 = g.y2;
    // Fixed before any line is added, so the outline's own lines are not examined as objects on
    // the later sides.
    const int32_t count = g.getcount();
    // The sides are numbered 0 left, 1 top, 2 right, 3 bottom; even ones are measured in y, odd
    // ones in x.
    for (int side = 0; side < 4; ++side) {
        // Offsets along the side of the vertices on it, and the midpoints of the stretches that
        // objects trace along it.
        std::vector<double> offsets;
        std::unordered_set<double> covered;
        const auto onSide = [&](const xyrec& v) {
            switch (side) {
            case 0:
                return v.x == x1;
            case 1:
                return v.y == y2;
            case 2:
                return v.x == x2;
            default:
                return v.y == y1;
            }
        };
        const auto offset = [&](const xyrec& v) { return side % 2 == 0 ? v.y - y1 : v.x - x1; };
        for (int32_t i = 0; i < count; ++i) {
            Tgob* gob = g.getItem(i);
            if (!gob)
                continue;
            // An object whose own box does not reach the side cannot have a vertex on it.
            const bool boxOnSide = side == 0   ? gob->x1 == x1
                                   : side == 1 ? gob->y2 == y2
                                   : side == 2 ? gob->x2 == x2
                                               : gob->y1 == y1;
            if (!boxOnSide)
                continue;
            for (const Txyvalues& part : gob->xy) {
                if (part.empty())
                    continue;
                const bool closed =
                    part.size() > 1 && (gob->obType() == obPolygon || toolbox().closed(part));
                // The repeated last vertex of a ring is not visited; the edge it would close is
                // handled after the loop.
                const size_t n = closed ? part.size() - 1 : part.size();
                for (size_t v = 0; v < n; ++v) {
                    if (!onSide(part[v]))
                        continue;
                    offsets.push_back(offset(part[v]));
                    // A traced edge is remembered by the middle of its two offsets, which is the
                    // same in either direction. An edge between 0 and 4 stores 2, and the stretch
                    // from 0 to 4 looks up the same 2 and adds no line.
                    if (v > 0 && onSide(part[v - 1]))
                        covered.insert((offset(part[v - 1]) + offset(part[v])) / 2);
                }
                // A ring's closing edge runs from its last vertex back to its first.
                if (closed && n > 1 && onSide(part[0]) && onSide(part[n - 1]))
                    covered.insert((offset(part[n - 1]) + offset(part[0])) / 2);
            }
        }
        // Both corners are added, so the stretches run from end to end. On a side of length 10
        // with a vertex at 4, they are 0 to 4 and 4 to 10.
        const double length = side % 2 == 0 ? y2 - y1 : x2 - x1;
        offsets.push_back(0);
        offsets.push_back(length);
        std::sort(offsets.begin(), offsets.end());
        const auto addline = [&](xyrec a, xyrec b) {
            g.add(obLine, TpolyXyValues{{a, b}})->updateBounds();
        };
        const auto stretch = [&](double t, double u) {
            // Repeated offsets, such as a vertex on a corner and the corner itself, give stretches
            // of no length, which the tolerance filters out.
            if (covered.count((t + u) / 2) > 0 || !(u - t > trig->equality))
                return;
            switch (side) {
            case 0:
                addline({x1, y1 + t}, {x1, y1 + u});
                break;
            case 1:
                addline({x1 + t, y2}, {x1 + u, y2});
                break;
            case 2:
                addline({x2, y1 + u}, {x2, y1 + t});
                break;
            default:
                addline({x1 + u, y1}, {x1 + t, y1});
                break;
            }
        };
        if (side < 2) {
            for (size_t k = 0; k + 1 < offsets.size(); ++k)
                stretch(offsets[k], offsets[k + 1]);
        } else {
            // The right and bottom sides are walked from the far end to keep the clockwise order.
            // The two corners guarantee at least two offsets, so the unsigned index starts at 1 or
            // more and does not wrap.
            for (size_t k = offsets.size() - 1; k >= 1; --k)
                stretch(offsets[k - 1], offsets[k]);
        }
    }
    g.updateBounds();
    setproc("");
}

} // namespace qv

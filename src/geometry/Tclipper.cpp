// The line and polygon clipper.

#include "geometry/Tclipper.h"

#include "foundation/Tview.h"
#include "foundation/r_base_boxes.h"
#include "geometry/TlineMan.h"
#include "geometry/TlinesIntersect.h"
#include "geometry/Ttrig.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qv {

Tclipper* clipper = nullptr;

namespace {

constexpr int32_t obPoint = 1;
constexpr int32_t obLine = 2;
constexpr int32_t obPolygon = 6;
constexpr int32_t obText = 20;

// Adds p to the ascending list unless it is there already; the point where the line meets the
// cutter goes to the same place of `points` when it is kept.
void insertAscending(Tdlist& list, double p, Txyzvalues* points, const xyrec& where) {
    const auto at = std::lower_bound(list.begin(), list.end(), p);
    if (at != list.end() && *at == p)
        return;
    if (points)
        points->insert(points->begin() + (at - list.begin()), xyzrec{where.x, where.y, p});
    list.insert(at, p);
}

// The first vertex of the first part, or nullptr.
const xyrec* firstVertex(const TpolyXyValues& xy) {
    return xy.empty() || xy[0].empty() ? nullptr : &xy[0][0];
}

xyrec middleOfFirstSegment(const Txyvalues& line) {
    return {(line[0].x + line[1].x) / 2, (line[0].y + line[1].y) / 2};
}

// The pieces of the line split at the cut points whose first segment's middle lies inside.
template <class Inside>
void keepInside(const TlineMan& lm, const Txyvalues& line, const Txyzvalues& at, Inside inside,
                TpolyXyValues& into) {
    TpolyXyValues pieces;
    lm.splitchain(line, pieces, at);
    for (Txyvalues& piece : pieces) {
        if (piece.size() < 2)
            continue;
        const xyrec m = middleOfFirstSegment(piece);
        if (inside(m.x, m.y))
            into.push_back(std::move(piece));
    }
}

// A point inside the piece, to judge on which side of the object the piece lies: its seed point.
// On data with round coordinates the seed point's scan line (half the piece's height) often runs
// through a vertex or along an edge, and the point found lies on the piece's own boundary, where
// it says nothing; other heights, and points off the middle of the widest stretch, are tried then.
// False when no point inside is found.
bool pointInside(TlineMan& lm, const TpolyXyValues& piece, double& x, double& y) {
    if (piece.empty() || piece[0].size() < 4)
        return false;
    const double snap = trig->equality;
    const auto inside = [&] { return !lm.PointOnLine(x, y, snap, piece); };
    if (lm.seedPoint(x, y, piece) && inside())
        return true;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    lm.bounds(x1, y1, x2, y2, piece[0]);
    for (const double f : {0.5, 0.381966, 0.618034, 0.25, 0.75, 0.1, 0.9}) {
        y = y1 + (y2 - y1) * f;
        for (const bool irregular : {false, true})
            if (lm.seedPointForY(x, y, x1, x2, piece, irregular) && inside())
                return true;
    }
    return false;
}

// A ring turned to run clockwise (area >= 0) or anticlockwise.
void orient(TlineMan& lm, Txyvalues& ring, bool clockwise) {
    if ((lm.area(ring) >= 0) != clockwise)
        std::reverse(ring.begin(), ring.end());
}

// The simple loops of a closed ring: wherever the ring passes a point a second time, the stretch
// between the two passes is a loop of its own. A ring joined to a hole (there and back along the
// join) or pinched where a cut touched a vertex comes apart into its outer loop, hole loops and
// loops without area.
void simpleLoops(const Txyvalues& ring, TpolyXyValues& loops) {
    TpolyXyValues todo{ring};
    while (!todo.empty()) {
        Txyvalues r = std::move(todo.back());
        todo.pop_back();
        if (r.size() < 4 || !(r.front() == r.back())) {
            loops.push_back(std::move(r));
            continue;
        }
        // The first point seen again, on the ring without its closing point.
        std::map<std::pair<double, double>, size_t> seen;
        size_t first = 0;
        size_t again = 0;
        for (size_t k = 0; k + 1 < r.size(); ++k) {
            const auto [at, fresh] = seen.emplace(std::make_pair(r[k].x, r[k].y), k);
            if (!fresh) {
                first = at->second;
                again = k;
                break;
            }
        }
        if (again == 0) {
            loops.push_back(std::move(r));
            continue;
        }
        const auto f = static_cast<std::ptrdiff_t>(first);
        const auto a = static_cast<std::ptrdiff_t>(again);
        todo.emplace_back(r.begin() + f, r.begin() + a + 1);
        Txyvalues rest(r.begin(), r.begin() + f);
        rest.insert(rest.end(), r.begin() + a, r.end());
        todo.push_back(std::move(rest));
    }
}

// Makes the polygons valid as polygons: rings that pass a point twice are taken apart into simple
// loops; loops without area go; a loop of an outer ring that runs against it is a hole, and a
// loop that runs with it is an outer ring, which takes the holes that lie inside it. Outer rings
// come out clockwise, holes anticlockwise.
void untangle(TlineMan& lm, TpolyPolyXYvalues& polys) {
    TpolyPolyXYvalues out;
    out.reserve(polys.size());
    for (const TpolyXyValues& poly : polys) {
        TpolyXyValues outers;
        TpolyXyValues holes;
        for (size_t r = 0; r < poly.size(); ++r) {
            Txyvalues ring = poly[r];
            const double whole = lm.area(ring);
            TpolyXyValues loops;
            simpleLoops(ring, loops);
            for (Txyvalues& loop : loops) {
                double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
                lm.bounds(x1, y1, x2, y2, loop);
                const double a = lm.area(loop);
                if (loop.size() < 4 ||
                    !(std::fabs(a) > trig->equality * std::max(x2 - x1, y2 - y1)))
                    continue;
                const bool withRing = (a > 0) == (whole > 0);
                const bool isOuter = r == 0 ? withRing : !withRing;
                orient(lm, loop, isOuter);
                (isOuter ? outers : holes).push_back(std::move(loop));
            }
        }
        if (outers.size() == 1) {
            TpolyXyValues p{std::move(outers[0])};
            for (Txyvalues& h : holes)
                p.push_back(std::move(h));
            out.push_back(std::move(p));
            continue;
        }
        TpolyPolyXYvalues split;
        for (Txyvalues& o : outers)
            split.push_back({std::move(o)});
        for (Txyvalues& h : holes) {
            double x = 0, y = 0;
            if (!lm.seedPoint(x, y, TpolyXyValues{h}))
                continue;
            for (TpolyXyValues& p : split) {
                if (lm.inLoop(x, y, p[0])) {
                    p.push_back(std::move(h));
                    break;
                }
            }
        }
        for (TpolyXyValues& p : split)
            out.push_back(std::move(p));
    }
    polys = std::move(out);
}

} // namespace

Tclipper::Tclipper(TlineMan& lm) : flm(&lm) {
    li();
}

Tclipper::Tclipper() = default;

Tclipper::~Tclipper() = default;

TlineMan& Tclipper::lm() {
    if (flm)
        return *flm;
    // The global toolbox is made by its first user; the clipper may be that user.
    if (!lineman)
        lineman = new TlineMan();
    return *lineman;
}

TlinesIntersect& Tclipper::li() {
    TlineMan& t = lm();
    if (!fli || fliFor != &t) {
        fli = std::make_unique<TlinesIntersect>(t);
        fliFor = &t;
    }
    return *fli;
}

Tclipper::box4 Tclipper::boxOf(const Txyvalues& xy) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    box4 b{inf, inf, -inf, -inf};
    lm().bounds(b.x1, b.y1, b.x2, b.y2, xy);
    return b;
}

// An empty list keeps the inverted infinite box, which meets no box.
Tclipper::box4 Tclipper::boxOf(const TpolyXyValues& xy) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    box4 b{inf, inf, -inf, -inf};
    lm().bounds(b.x1, b.y1, b.x2, b.y2, xy);
    return b;
}

// --- Crossings ---

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                        double y4, const TpolyXyValues& xy, const TpolyXyValues& cutter,
                        TpolyDlist& u) {
    return crossings(x1, y1, x2, y2, x3, y3, x4, y4, xy, cutter, u, nullptr);
}

// The segment calculator moves a crossing that lies within its tolerance of a segment's end onto
// that end, so the line's point at a position can lie just off the cutter. The cut points in `at`
// are taken on the cutter instead: pieces split there end on the cutter's boundary exactly, as the
// partitioning that follows needs.
bool Tclipper::crossings(double x1, double y1, double x2, double y2, double x3, double y3,
                         double x4, double y4, const TpolyXyValues& xy, const TpolyXyValues& cutter,
                         TpolyDlist& u, TpolyXyzValues* at) {
    u.clear();
    if (at)
        at->clear();
    outside = false;
    if (!trig->BoxesIntersect(x1, y1, x2, y2, x3, y3, x4, y4)) {
        outside = true;
        return false;
    }
    bool found = false;
    try {
        TlinesIntersect& s = li();
        u.assign(xy.size(), Tdlist{});
        if (at)
            at->assign(xy.size(), Txyzvalues{});
        for (size_t k = 0; k < xy.size(); ++k) {
            const Txyvalues& line = xy[k];
            if (k > 0) {
                const box4 b = boxOf(line);
                if (!trig->BoxesIntersect(x1, y1, x2, y2, b.x1, b.y1, b.x2, b.y2))
                    continue;
            }
            if (line.size() < 2)
                continue;
            for (size_t i = 1; i < line.size(); ++i) {
                const xyrec& p = line[i - 1];
                const xyrec& q = line[i];
                if (!trig->ExtentsIntersect(p.x, p.y, q.x, q.y, x1, y1, x2, y2))
                    continue;
                s.setx1(p.x);
                s.sety1(p.y);
                s.setx2(q.x);
                s.sety2(q.y);
                for (const Txyvalues& c : cutter) {
                    for (size_t j = 1; j < c.size(); ++j) {
                        s.setx3(c[j - 1].x);
                        s.sety3(c[j - 1].y);
                        s.setx4(c[j].x);
                        s.sety4(c[j].y);
                        if (s.intersects() && !s.inSameLine()) {
                            const double f = s.U2();
                            const xyrec onCutter{c[j - 1].x + (c[j].x - c[j - 1].x) * f,
                                                 c[j - 1].y + (c[j].y - c[j - 1].y) * f};
                            insertAscending(u[k], static_cast<double>(i - 1) + s.U1(),
                                            at ? &(*at)[k] : nullptr, onCutter);
                            found = true;
                        }
                    }
                }
            }
        }
    } catch (const std::exception&) {
        r_base::errmsg(this, "find cuts");
    }
    if (!found) {
        u.clear();
        if (at)
            at->clear();
    }
    return found;
}

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, const TpolyXyValues& xy,
                        const TpolyXyValues& cutter, TpolyDlist& u) {
    const box4 b = boxOf(xy);
    return findCuts(x1, y1, x2, y2, b.x1, b.y1, b.x2, b.y2, xy, cutter, u);
}

bool Tclipper::findCuts(const TpolyXyValues& xy, const TpolyXyValues& cutter, TpolyDlist& u) {
    const box4 c = boxOf(cutter);
    return findCuts(c.x1, c.y1, c.x2, c.y2, xy, cutter, u);
}

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                        double y4, const Txyvalues& xy, const TpolyXyValues& cutter, Tdlist& u) {
    TpolyDlist lists;
    if (!findCuts(x1, y1, x2, y2, x3, y3, x4, y4, TpolyXyValues{xy}, cutter, lists))
        return false;
    u = lists[0];
    return true;
}

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, const Txyvalues& xy,
                        const TpolyXyValues& cutter, Tdlist& u) {
    const box4 b = boxOf(xy);
    return findCuts(x1, y1, x2, y2, b.x1, b.y1, b.x2, b.y2, xy, cutter, u);
}

bool Tclipper::findCuts(const Txyvalues& xy, const TpolyXyValues& cutter, Tdlist& u) {
    const box4 c = boxOf(cutter);
    return findCuts(c.x1, c.y1, c.x2, c.y2, xy, cutter, u);
}

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                        double y4, const TpolyXyValues& xy, const Txyvalues& cutter,
                        TpolyDlist& u) {
    return findCuts(x1, y1, x2, y2, x3, y3, x4, y4, xy, TpolyXyValues{cutter}, u);
}

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, const TpolyXyValues& xy,
                        const Txyvalues& cutter, TpolyDlist& u) {
    const box4 b = boxOf(xy);
    return findCuts(x1, y1, x2, y2, b.x1, b.y1, b.x2, b.y2, xy, cutter, u);
}

bool Tclipper::findCuts(const TpolyXyValues& xy, const Txyvalues& cutter, TpolyDlist& u) {
    const box4 c = boxOf(cutter);
    return findCuts(c.x1, c.y1, c.x2, c.y2, xy, cutter, u);
}

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                        double y4, const Txyvalues& xy, const Txyvalues& cutter, Tdlist& u) {
    return findCuts(x1, y1, x2, y2, x3, y3, x4, y4, xy, TpolyXyValues{cutter}, u);
}

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, const Txyvalues& xy,
                        const Txyvalues& cutter, Tdlist& u) {
    const box4 b = boxOf(xy);
    return findCuts(x1, y1, x2, y2, b.x1, b.y1, b.x2, b.y2, xy, cutter, u);
}

bool Tclipper::findCuts(const Txyvalues& xy, const Txyvalues& cutter, Tdlist& u) {
    const box4 c = boxOf(cutter);
    return findCuts(c.x1, c.y1, c.x2, c.y2, xy, cutter, u);
}

// --- Clipping to a box and to a ring ---

int32_t Tclipper::clipToBox(double x1, double y1, double x2, double y2, const TpolyXyValues& xy,
                            int32_t obType) {
    const box4 b = boxOf(xy);
    return clipToBox(x1, y1, x2, y2, xy, b.x1, b.y1, b.x2, b.y2, obType);
}

int32_t Tclipper::clipToBox(double x1, double y1, double x2, double y2, const TpolyXyValues& xy,
                            double minx, double miny, double maxx, double maxy, int32_t obType) {
    results.clear();
    if (!trig->BoxesOverlap(x1, y1, x2, y2, minx, miny, maxx, maxy))
        return clipOutside;
    const Txyvalues ring{{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}};
    return clipLoop(ring, {x1, y1, x2, y2}, xy, {minx, miny, maxx, maxy}, obType);
}

int32_t Tclipper::clipToLoop(const Txyvalues& loop, const TpolyXyValues& xy, int32_t obType) {
    results.clear();
    const box4 l = boxOf(loop);
    const box4 b = boxOf(xy);
    if (!trig->BoxesOverlap(l.x1, l.y1, l.x2, l.y2, b.x1, b.y1, b.x2, b.y2))
        return clipOutside;
    return clipLoop(loop, l, xy, b, obType);
}

int32_t Tclipper::clipLoop(const Txyvalues& loop, const box4& loopBox, const TpolyXyValues& xy,
                           const box4& xyBox, int32_t obType) {
    results.clear();
    chains.clear();
    TlineMan& t = lm();
    const auto inRing = [&](double x, double y) { return t.inLoop(x, y, loop); };
    switch (obType) {
    case obPoint:
    case obText: {
        const xyrec* p = firstVertex(xy);
        return p && inRing(p->x, p->y) ? clipUnchanged : clipOutside;
    }
    case obLine: {
        if (xy.empty() || xy[0].empty())
            return clipOutside;
        const Txyvalues& line = xy[0];
        try {
            TpolyDlist u;
            TpolyXyzValues at;
            if (crossings(loopBox.x1, loopBox.y1, loopBox.x2, loopBox.y2, xyBox.x1, xyBox.y1,
                          xyBox.x2, xyBox.y2, {line}, {loop}, u, &at)) {
                TpolyXyValues pieces;
                keepInside(t, line, at[0], inRing, pieces);
                for (Txyvalues& piece : pieces)
                    results.push_back({std::move(piece)});
                return results.empty() ? clipOutside : clipCut;
            }
        } catch (const std::exception&) {
            r_base::errmsg(this, "clipToLoop");
            results.clear();
            return clipNoAnswer;
        }
        return inRing(line[0].x, line[0].y) ? clipUnchanged : clipOutside;
    }
    case obPolygon:
        return clipPolygonToLoop(loop, loopBox, xy, xyBox);
    default:
        return clipNoAnswer;
    }
}

// Vocabulary: the object's rings are split where they cross the clipping ring; the pieces inside
// the ring are joined end to end into chains that run from the ring back to the ring, and the
// ring is partitioned along them. Rings of the object that do not cross are islands when they lie
// inside the ring; they become holes of the part that holds them. The parts whose seed point lies
// in the object remain.
int32_t Tclipper::clipPolygonToLoop(const Txyvalues& loop, const box4& loopBox,
                                    const TpolyXyValues& xy, const box4& xyBox) {
    TlineMan& t = lm();
    std::string mark;
    try {
        mark = "a";
        TpolyDlist u;
        TpolyXyzValues at;
        const bool found = crossings(loopBox.x1, loopBox.y1, loopBox.x2, loopBox.y2, xyBox.x1,
                                     xyBox.y1, xyBox.x2, xyBox.y2, xy, {loop}, u, &at);
        const xyrec* first = firstVertex(xy);
        if (!found) {
            if (!first || loop.empty())
                return clipOutside;
            if (!t.inLoop(loop[0].x, loop[0].y, xy[0])) {
                mark = "e";
                return t.inLoop(first->x, first->y, loop) ? clipUnchanged : clipOutside;
            }
            mark = "b";
            // Inside the outer ring but in a hole: with no crossing the whole ring lies in it.
            if (t.inHole(loop[0].x, loop[0].y, xy) >= 0)
                return clipOutside;
            TpolyXyValues area{loop};
            for (size_t k = 1; k < xy.size(); ++k)
                if (!xy[k].empty() && t.inLoop(xy[k][0].x, xy[k][0].y, loop))
                    area.push_back(xy[k]);
            results.push_back(std::move(area));
            return clipAreaInside;
        }

        const std::string rings = std::to_string(xy.size());
        mark = "c " + rings;
        TpolyXyValues islands;
        const auto inRing = [&](double x, double y) { return t.inLoop(x, y, loop); };
        for (size_t k = 0; k < xy.size(); ++k) {
            const Txyvalues& ring = xy[k];
            if (u[k].empty()) {
                if (!ring.empty() && inRing(ring[0].x, ring[0].y))
                    islands.push_back(ring);
                continue;
            }
            const std::string cuts = std::to_string(u[k].size());
            mark = "c1 " + rings + " " + cuts;
            const size_t before = chains.size();
            keepInside(t, ring, at[k], inRing, chains);
            mark = "c2 " + rings + " " + cuts + " " + std::to_string(chains.size() - before);
        }
        mark = "c3";
        t.StitchLines(chains);
        mark = "cc4";
        TpolyPolyXYvalues parts;
        t.MakeManifold(loop, chains, parts);
        mark = "c5";
        // An island goes to the part that holds it (inside its outer ring and in none of the holes
        // it has so far) before the parts are judged, so that no seed point falls in an island.
        for (const Txyvalues& island : islands) {
            if (island.size() < 2)
                continue;
            const xyrec m = middleOfFirstSegment(island);
            for (TpolyXyValues& part : parts) {
                if (t.inPolygon(m.x, m.y, part)) {
                    part.push_back(island);
                    break;
                }
            }
        }
        for (TpolyXyValues& part : parts) {
            double x = 0;
            double y = 0;
            if (pointInside(t, part, x, y) && t.inPolygon(x, y, xy))
                results.push_back(std::move(part));
        }
        chains.clear();
        untangle(t, results);
        mark = "d";
        return results.empty() ? clipOutside : clipCut;
    } catch (const std::exception&) {
        r_base::errmsg(this, "clipToLoop: " + mark);
        chains.clear();
        results.clear();
        return clipNoAnswer;
    }
}

// --- Clipping to a polygon ---

int32_t Tclipper::clipToPolygon(const TpolyXyValues& poly, const TpolyXyValues& xy,
                                int32_t obType) {
    results.clear();
    chains.clear();
    if (poly.empty() || poly[0].empty())
        return clipOutside;
    if (poly.size() == 1)
        return clipToLoop(poly[0], xy, obType);
    TlineMan& t = lm();
    if (obType == obPoint || obType == obText) {
        const xyrec* p = firstVertex(xy);
        return p && t.inPolygon(p->x, p->y, poly) ? clipUnchanged : clipOutside;
    }
    if (obType != obLine && obType != obPolygon)
        return clipNoAnswer;
    try {
        // The boundary is outside: a hole's edge is not inside any hole, so it is tested apart.
        const double snap = trig->equality;
        const auto inArea = [&](double x, double y) {
            return t.inPolygon(x, y, poly) && !t.PointOnLine(x, y, snap, poly);
        };
        const auto startsInside = [&](const Txyvalues& line) {
            return !line.empty() && inArea(line[0].x, line[0].y);
        };
        std::vector<char> whole(xy.size(), 0);
        TpolyDlist u;
        TpolyXyzValues at;
        const box4 areaBox = boxOf(poly);
        const box4 xyBox = boxOf(xy);
        int32_t answer = clipNoAnswer;
        if (crossings(areaBox.x1, areaBox.y1, areaBox.x2, areaBox.y2, xyBox.x1, xyBox.y1, xyBox.x2,
                      xyBox.y2, xy, poly, u, &at)) {
            for (size_t k = 0; k < xy.size(); ++k) {
                if (u[k].empty())
                    whole[k] = startsInside(xy[k]);
                else
                    keepInside(t, xy[k], at[k], inArea, chains);
            }
            if (obType == obPolygon)
                t.StitchLines(chains);
            answer = clipCut;
        } else if (outside) {
            answer = clipOutside;
        } else {
            for (size_t k = 0; k < xy.size(); ++k)
                whole[k] = startsInside(xy[k]);
            if (xy.size() > 1) {
                answer = clipNoAnswer;
            } else if (whole[0]) {
                answer = clipUnchanged;
                // A polygon around one of the holes is not unchanged: the hole comes out of it.
                if (obType == obPolygon)
                    for (size_t h = 1; h < poly.size(); ++h)
                        if (!poly[h].empty() && t.inLoop(poly[h][0].x, poly[h][0].y, xy[0]))
                            answer = clipNoAnswer;
            } else if (obType == obPolygon && !xy[0].empty() &&
                       t.inLoop(poly[0][0].x, poly[0][0].y, xy[0])) {
                answer = clipAreaInside;
            } else {
                answer = clipOutside;
            }
        }
        if (answer == clipNoAnswer || answer == clipCut)
            for (size_t k = 0; k < xy.size(); ++k)
                if (whole[k])
                    chains.push_back(xy[k]);

        if (obType == obLine) {
            if (answer == clipCut)
                for (Txyvalues& line : chains)
                    results.push_back({std::move(line)});
            chains.clear();
            return answer == clipCut && results.empty() ? clipOutside : answer;
        }
        if (answer != clipNoAnswer && answer != clipCut) {
            chains.clear();
            return answer;
        }
        TpolyPolyXYvalues parts;
        t.MakeManifold(poly, chains, parts);
        for (TpolyXyValues& part : parts) {
            double x = 0;
            double y = 0;
            if (pointInside(t, part, x, y) && t.inPolygon(x, y, xy) && inArea(x, y))
                results.push_back(std::move(part));
        }
        chains.clear();
        untangle(t, results);
        return results.empty() ? clipOutside : clipCut;
    } catch (const std::exception&) {
        r_base::errmsg(this, "clipToPolygon");
        chains.clear();
        results.clear();
        return clipNoAnswer;
    }
}

// --- Clipping to a view ---

int32_t Tclipper::clip(const Tview& view, const TpolyXyValues& xy, int32_t obType) {
    return clip(view, xy, obType, 0);
}

int32_t Tclipper::clip(const Tview& view, const TpolyXyValues& xy, int32_t obType,
                       int32_t marginPx) {
    return clip(view, xy, 0, 0, -1, -1, obType, marginPx);
}

// A rotated view's visible area is a rotated rectangle. The object is taken to screen
// coordinates, clipped to the pixel rectangle there and brought back, so the edges are exact.
int32_t Tclipper::clip(const Tview& view, const TpolyXyValues& xy, double minx, double miny,
                       double maxx, double maxy, int32_t obType, int32_t marginPx) {
    results.clear();
    const double d = marginPx * view.fmp;
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    view.bounds(x1, y1, x2, y2);
    x1 -= d;
    y1 -= d;
    x2 += d;
    y2 += d;
    if (maxx < minx) {
        const box4 b = boxOf(xy);
        minx = b.x1;
        miny = b.y1;
        maxx = b.x2;
        maxy = b.y2;
    }
    if (!trig->BoxesOverlap(x1, y1, x2, y2, minx, miny, maxx, maxy))
        return clipOutside;
    if (view.rotation == 0)
        return clipToBox(x1, y1, x2, y2, xy, minx, miny, maxx, maxy, obType);

    TpolyXyValues screen(xy.size());
    for (size_t k = 0; k < xy.size(); ++k)
        view.screenXYd(xy[k], screen[k]);
    const box4 s = boxOf(screen);
    const int32_t code = clipToBox(
        static_cast<double>(view.box.left) - marginPx, static_cast<double>(view.box.top) - marginPx,
        static_cast<double>(view.box.right) + marginPx,
        static_cast<double>(view.box.bottom) + marginPx, screen, s.x1, s.y1, s.x2, s.y2, obType);
    if (code != clipAreaInside && code != clipCut)
        return code;
    TlineMan& t = lm();
    for (TpolyXyValues& piece : results) {
        for (Txyvalues& ring : piece)
            for (xyrec& p : ring)
                view.worldXY(p.x, p.y, p.x, p.y);
        // Screen y runs down, so every ring came back turned the other way.
        if (obType == obPolygon)
            for (size_t r = 0; r < piece.size(); ++r)
                orient(t, piece[r], r == 0);
    }
    return code;
}

// --- Cutting ---

int32_t Tclipper::cutLine(const Txyvalues& line, const Txyvalues& cutter) {
    const box4 b = boxOf(line);
    return cutLine(b.x1, b.y1, b.x2, b.y2, line, cutter);
}

int32_t Tclipper::cutLine(double x1, double y1, double x2, double y2, const Txyvalues& line,
                          const Txyvalues& cutter) {
    results.clear();
    const box4 c = boxOf(cutter);
    Tdlist u;
    if (!findCuts(c.x1, c.y1, c.x2, c.y2, x1, y1, x2, y2, line, cutter, u))
        return clipOutside;
    TpolyXyValues pieces;
    lm().splitchain(line, pieces, u);
    for (Txyvalues& piece : pieces)
        results.push_back({std::move(piece)});
    return clipCut;
}

int32_t Tclipper::cutPolygon(const TpolyXyValues& poly, const Txyvalues& cutter) {
    const int32_t code = clipToPolygon(poly, TpolyXyValues{cutter}, obLine);
    TlineMan& t = lm();
    if (code == clipCut) {
        TpolyXyValues cuts;
        cuts.reserve(results.size());
        for (const TpolyXyValues& entry : results)
            if (!entry.empty())
                cuts.push_back(entry[0]);
        TpolyPolyXYvalues parts;
        t.MakeManifold(poly, cuts, parts);
        // Pieces that fall in the polygon's holes go.
        for (size_t k = parts.size(); k-- > 0;) {
            double x = 0;
            double y = 0;
            if (!pointInside(t, parts[k], x, y) || !t.inPolygon(x, y, poly))
                parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(k));
        }
        untangle(t, parts);
        results = std::move(parts);
        return clipCut;
    }
    if (code != clipUnchanged)
        return code;
    if (!t.closed(cutter))
        return clipCutterInside;
    // A ring inside: the polygon gets it as a hole and it becomes an island, which takes the
    // polygon's holes that lie inside it.
    Txyvalues island = cutter;
    orient(t, island, true);
    Txyvalues hole = island;
    std::reverse(hole.begin(), hole.end());
    TpolyXyValues outer;
    TpolyXyValues inner{std::move(island)};
    for (size_t r = 0; r < poly.size(); ++r) {
        const bool inside =
            r > 0 && !poly[r].empty() && t.inLoop(poly[r][0].x, poly[r][0].y, inner[0]);
        (inside ? inner : outer).push_back(poly[r]);
    }
    outer.push_back(std::move(hole));
    results.clear();
    results.push_back(std::move(outer));
    results.push_back(std::move(inner));
    return clipCut;
}

} // namespace qv

// The line and polygon clipper.

#include "geometry/Tclipper.h"

#include "foundation/Tview.h"
#include "foundation/r_base_boxes.h"
#include "geometry/TboxTree.h"
#include "geometry/TlineMan.h"
#include "geometry/TlinesIntersect.h"
#include "geometry/TloopIndex.h"
#include "geometry/Ttrig.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <limits>
#include <map>
#include <optional>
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

// --- Questions asked many times against the same rings in one operation ---
//
// Indexed, each ring's edges are prepared once (TloopIndex) and the segments or rings near a
// point are found through a box tree; plain, every question walks every ring. Both answer as
// TlineMan's own tests do. The indexes are built on the first question that needs them.

// The box ring's coordinates lie in, or false when one is not finite. An empty ring has none.
bool finiteBox(const Txyvalues& ring, double& x1, double& y1, double& x2, double& y2) {
    if (ring.empty())
        return false;
    x1 = x2 = ring[0].x;
    y1 = y2 = ring[0].y;
    for (const xyrec& p : ring) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
        x1 = std::min(x1, p.x);
        x2 = std::max(x2, p.x);
        y1 = std::min(y1, p.y);
        y2 = std::max(y2, p.y);
    }
    return true;
}

// A margin that takes in the rounding of arithmetic on coordinates as large as a and b.
double roundingMargin(double a, double b) {
    return (std::fabs(a) + std::fabs(b)) * 1e-12 + std::numeric_limits<double>::min();
}

// Point in one ring (TlineMan::inLoop).
class TringTest {
public:
    TringTest(const TlineMan& lm, const Txyvalues& ring, bool indexed)
        : lm_(lm), ring_(ring), indexed_(indexed) {}

    [[nodiscard]] bool inLoop(double x, double y) {
        if (!indexed_)
            return lm_.inLoop(x, y, ring_);
        if (!index_)
            index_.emplace(ring_);
        return index_->inLoop(x, y);
    }

private:
    const TlineMan& lm_;
    const Txyvalues& ring_;
    bool indexed_;
    std::optional<TloopIndex> index_;
};

// Point in a polygon (TlineMan::inPolygon) and point on its boundary (TlineMan::PointOnLine
// with the polygon's rings).
class TareaTest {
public:
    TareaTest(TlineMan& lm, const TpolyXyValues& poly, bool indexed)
        : lm_(lm), poly_(poly), indexed_(indexed) {}

    [[nodiscard]] bool inPolygon(double x, double y) {
        if (!indexed_)
            return lm_.inPolygon(x, y, poly_);
        if (!index_)
            index_.emplace(poly_);
        return index_->inPolygon(x, y);
    }

    // Whether a vertex (with snaptocorners) or a segment of any ring lies within snap. Which one
    // does is not asked, so the order in which they are tried does not matter.
    [[nodiscard]] bool onBoundary(double x, double y, double snap) {
        if (!indexed_ || !(snap >= 0) || !std::isfinite(snap))
            return lm_.PointOnLine(x, y, snap, poly_);
        if (!segmentsFor_ || *segmentsFor_ != snap)
            prepareSegments(snap);
        for (const auto& [r, pos] : always_)
            if (segmentWithin(x, y, snap, r, pos))
                return true;
        segments_.query(makeBox(x, y, x, y), found_);
        for (const int32_t k : found_) {
            const auto& [r, pos] = at_[static_cast<size_t>(k)];
            if (segmentWithin(x, y, snap, r, pos))
                return true;
        }
        return false;
    }

private:
    // The steps of TlineMan::PointOnLine for the segment from vertex pos of ring r, with nothing
    // found before it.
    bool segmentWithin(double x, double y, double snap, size_t r, size_t pos) {
        const Txyvalues& ring = poly_[r];
        const auto near = [&](size_t i) {
            return trig->getdistance(x, y, ring[i].x, ring[i].y) <= snap;
        };
        if (lm_.snaptocorners && (near(pos) || (pos + 2 == ring.size() && near(pos + 1))))
            return true;
        if (!(snap > 0))
            return false;
        double u = 0;
        return lm_.PointOnLine(x, y, ring[pos].x, ring[pos].y, ring[pos + 1].x, ring[pos + 1].y,
                               snap, u);
    }

    // A segment can hold a point only within its box grown by snap; segments with a coordinate
    // that is not finite are tried for every point.
    void prepareSegments(double snap) {
        std::vector<boxrec> boxes;
        at_.clear();
        always_.clear();
        for (size_t r = 0; r < poly_.size(); ++r) {
            const Txyvalues& ring = poly_[r];
            for (size_t pos = 0; pos + 1 < ring.size(); ++pos) {
                const xyrec& p = ring[pos];
                const xyrec& q = ring[pos + 1];
                if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(q.x) ||
                    !std::isfinite(q.y)) {
                    always_.emplace_back(r, pos);
                    continue;
                }
                const double gx = snap + roundingMargin(p.x, q.x);
                const double gy = snap + roundingMargin(p.y, q.y);
                boxes.push_back(makeBox(std::min(p.x, q.x) - gx, std::min(p.y, q.y) - gy,
                                        std::max(p.x, q.x) + gx, std::max(p.y, q.y) + gy));
                at_.emplace_back(r, pos);
            }
        }
        segments_ = TboxTree(boxes);
        segmentsFor_ = snap;
    }

    TlineMan& lm_;
    const TpolyXyValues& poly_;
    bool indexed_;
    std::optional<TpolygonIndex> index_;
    std::optional<double> segmentsFor_;
    TboxTree segments_;
    std::vector<std::pair<size_t, size_t>> at_;
    std::vector<std::pair<size_t, size_t>> always_;
    std::vector<int32_t> found_;
};

// The box that holds every point inLoop can find inside the closed ring: a point below, above or
// beside a closed ring crosses its edges an even number of times or lies on one. False for a ring
// that no box bounds so (open, or with a coordinate that is not finite).
bool holdingBox(const Txyvalues& ring, boxrec& box) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (ring.empty()) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        box = makeBox(nan, nan, nan, nan); // holds nothing, as inLoop finds nothing inside
        return true;
    }
    if (!(ring.front() == ring.back()) || !finiteBox(ring, x1, y1, x2, y2))
        return false;
    const double g = std::fabs(trig->equality) + roundingMargin(y1, y2);
    if (!std::isfinite(g))
        return false;
    box = makeBox(x1, y1 - g, x2, y2 + g);
    return true;
}

// Gives each island (skipping those of fewer than two points) to the first part that holds the
// middle of its first segment: inside the part's outer ring and in none of the holes the part
// has so far, earlier islands included.
void placeIslands(TlineMan& t, const TpolyXyValues& islands, TpolyPolyXYvalues& parts,
                  bool indexed) {
    if (!indexed) {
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
        return;
    }
    // The rings that can decide: each part's outer ring and holes as they came, then the islands.
    // A ring is an outer ring when its index is 0 in its part; an island's part is known once it
    // has been placed.
    struct Tring {
        const Txyvalues* ring;
        int32_t part;
        bool outer;
    };
    std::vector<Tring> rings;
    for (size_t p = 0; p < parts.size(); ++p)
        for (size_t k = 0; k < parts[p].size(); ++k)
            rings.push_back({nullptr, static_cast<int32_t>(p), k == 0});
    const size_t firstIsland = rings.size();
    for (size_t i = 0; i < islands.size(); ++i)
        rings.push_back({&islands[i], -1, false});
    // The parts' own rings are read where they are: islands are only added after them.
    std::vector<size_t> ringIndex;
    for (const TpolyXyValues& part : parts)
        for (size_t k = 0; k < part.size(); ++k)
            ringIndex.push_back(k);
    const auto ringOf = [&](size_t e) -> const Txyvalues& {
        return e < firstIsland ? parts[static_cast<size_t>(rings[e].part)][ringIndex[e]]
                               : *rings[e].ring;
    };
    std::vector<boxrec> boxes;
    std::vector<int32_t> boxed;
    std::vector<size_t> always;
    for (size_t e = 0; e < rings.size(); ++e) {
        boxrec b{};
        if (holdingBox(ringOf(e), b)) {
            boxes.push_back(b);
            boxed.push_back(static_cast<int32_t>(e));
        } else {
            always.push_back(e);
        }
    }
    const TboxTree tree(boxes);
    std::vector<std::optional<TloopIndex>> prepared(rings.size());
    const auto holds = [&](size_t e, double x, double y) {
        if (!prepared[e])
            prepared[e].emplace(ringOf(e));
        return prepared[e]->inLoop(x, y);
    };
    std::vector<int32_t> found;
    std::vector<size_t> candidates;
    std::vector<int32_t> blocked;
    for (size_t i = 0; i < islands.size(); ++i) {
        if (islands[i].size() < 2)
            continue;
        const xyrec m = middleOfFirstSegment(islands[i]);
        tree.query(makeBox(m.x, m.y, m.x, m.y), found);
        candidates = always;
        for (const int32_t k : found)
            candidates.push_back(static_cast<size_t>(boxed[static_cast<size_t>(k)]));
        std::sort(candidates.begin(), candidates.end());
        // A part is out when one of its holes holds the point.
        blocked.clear();
        for (const size_t e : candidates)
            if (!rings[e].outer && rings[e].part >= 0 && holds(e, m.x, m.y))
                blocked.push_back(rings[e].part);
        for (const size_t e : candidates) {
            if (!rings[e].outer ||
                std::find(blocked.begin(), blocked.end(), rings[e].part) != blocked.end() ||
                !holds(e, m.x, m.y))
                continue;
            parts[static_cast<size_t>(rings[e].part)].push_back(islands[i]);
            rings[firstIsland + i].part = rings[e].part;
            break;
        }
    }
}

// The cutter's segments near a segment of the lines, for the crossing search. The segment
// calculator accepts a crossing up to `snap` beyond either end of either segment, as a fraction
// of its length, and up to twice snap off the cutter's line, so a segment's box grown by snap
// times its length plus two snaps (and a margin for rounding) holds every point where it can be
// found to cross; pairs whose grown boxes do not meet are left out. Segments with a coordinate
// that is not finite are tried with every segment. The index is built only when there are
// enough pairs to spare; otherwise ready() is false and every pair is tried.
class TcutterSegments {
public:
    struct Tsegment {
        size_t ring;
        size_t at; // the index of the segment's second point
    };

    TcutterSegments(const TpolyXyValues& cutter, const TpolyXyValues& xy, double snap, bool indexed)
        : snap_(snap) {
        size_t cutterSegments = 0;
        size_t lineSegments = 0;
        for (const Txyvalues& c : cutter)
            cutterSegments += c.size() > 1 ? c.size() - 1 : 0;
        for (const Txyvalues& l : xy)
            lineSegments += l.size() > 1 ? l.size() - 1 : 0;
        if (!indexed || cutterSegments < 32 || lineSegments < 8 || !(snap >= 0) ||
            !std::isfinite(snap))
            return;
        std::vector<boxrec> boxes;
        for (size_t r = 0; r < cutter.size(); ++r) {
            const Txyvalues& c = cutter[r];
            for (size_t j = 1; j < c.size(); ++j) {
                boxrec b{};
                if (grownBox(c[j - 1], c[j], b)) {
                    boxes.push_back(b);
                    segments_.push_back({r, j});
                } else {
                    pending_.push_back({r, j});
                }
            }
        }
        tree_ = TboxTree(boxes);
        ready_ = true;
    }

    [[nodiscard]] bool ready() const { return ready_; }

    // The segments that can meet the segment from p to q, in the cutter's order.
    const std::vector<Tsegment>& around(const xyrec& p, const xyrec& q) {
        out_.clear();
        boxrec b{};
        if (grownBox(p, q, b)) {
            tree_.query(b, found_);
            for (const int32_t k : found_)
                out_.push_back(segments_[static_cast<size_t>(k)]);
        } else {
            out_.insert(out_.end(), segments_.begin(), segments_.end());
        }
        out_.insert(out_.end(), pending_.begin(), pending_.end());
        std::sort(out_.begin(), out_.end(), [](const Tsegment& a, const Tsegment& c) {
            return a.ring != c.ring ? a.ring < c.ring : a.at < c.at;
        });
        return out_;
    }

private:
    bool grownBox(const xyrec& p, const xyrec& q, boxrec& b) const {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(q.x) ||
            !std::isfinite(q.y))
            return false;
        const double length = std::fabs(q.x - p.x) + std::fabs(q.y - p.y);
        const double g =
            snap_ * (length + 2) +
            (std::fabs(p.x) + std::fabs(p.y) + std::fabs(q.x) + std::fabs(q.y)) * 1e-9 +
            std::numeric_limits<double>::min();
        if (!std::isfinite(g))
            return false;
        b = makeBox(std::min(p.x, q.x) - g, std::min(p.y, q.y) - g, std::max(p.x, q.x) + g,
                    std::max(p.y, q.y) + g);
        return true;
    }

    double snap_;
    bool ready_ = false;
    TboxTree tree_;
    std::vector<Tsegment> segments_;
    // Segments with a coordinate that is not finite.
    std::vector<Tsegment> pending_;
    std::vector<int32_t> found_;
    std::vector<Tsegment> out_;
};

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
        TcutterSegments near(cutter, xy, s.snap, useIndex);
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
                const auto tryCutter = [&](size_t r, size_t j) {
                    const Txyvalues& c = cutter[r];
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
                };
                if (near.ready()) {
                    // The same segments in the same order, less those too far to meet.
                    for (const TcutterSegments::Tsegment& seg : near.around(p, q))
                        tryCutter(seg.ring, seg.at);
                    continue;
                }
                for (size_t r = 0; r < cutter.size(); ++r)
                    for (size_t j = 1; j < cutter[r].size(); ++j)
                        tryCutter(r, j);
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
    TringTest ring(t, loop, useIndex);
    const auto inRing = [&](double x, double y) { return ring.inLoop(x, y); };
    switch (obType) {
    case obPoint:
    case obText: {
        const xyrec* p = firstVertex(xy);
        return p && t.inLoop(p->x, p->y, loop) ? clipUnchanged : clipOutside;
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
        return t.inLoop(line[0].x, line[0].y, loop) ? clipUnchanged : clipOutside;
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
            TringTest ring(t, loop, useIndex);
            TpolyXyValues area{loop};
            for (size_t k = 1; k < xy.size(); ++k)
                if (!xy[k].empty() && ring.inLoop(xy[k][0].x, xy[k][0].y))
                    area.push_back(xy[k]);
            results.push_back(std::move(area));
            return clipAreaInside;
        }

        const std::string rings = std::to_string(xy.size());
        mark = "c " + rings;
        TpolyXyValues islands;
        TringTest clipRing(t, loop, useIndex);
        const auto inRing = [&](double x, double y) { return clipRing.inLoop(x, y); };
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
        placeIslands(t, islands, parts, useIndex);
        TareaTest object(t, xy, useIndex);
        for (TpolyXyValues& part : parts) {
            double x = 0;
            double y = 0;
            if (pointInside(t, part, x, y) && object.inPolygon(x, y))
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
        TareaTest area(t, poly, useIndex);
        const auto inArea = [&](double x, double y) {
            return area.inPolygon(x, y) && !area.onBoundary(x, y, snap);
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
                if (obType == obPolygon) {
                    TringTest ring(t, xy[0], useIndex);
                    for (size_t h = 1; h < poly.size(); ++h)
                        if (!poly[h].empty() && ring.inLoop(poly[h][0].x, poly[h][0].y))
                            answer = clipNoAnswer;
                }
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
        TareaTest object(t, xy, useIndex);
        for (TpolyXyValues& part : parts) {
            double x = 0;
            double y = 0;
            if (pointInside(t, part, x, y) && object.inPolygon(x, y) && inArea(x, y))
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
        TareaTest area(t, poly, useIndex);
        std::vector<char> keep(parts.size(), 0);
        for (size_t k = parts.size(); k-- > 0;) {
            double x = 0;
            double y = 0;
            keep[k] = pointInside(t, parts[k], x, y) && area.inPolygon(x, y);
        }
        size_t kept = 0;
        for (size_t k = 0; k < parts.size(); ++k) {
            if (!keep[k])
                continue;
            if (kept != k)
                parts[kept] = std::move(parts[k]);
            ++kept;
        }
        parts.resize(kept);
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
    TpolyXyValues inner{island};
    TringTest cutterRing(t, island, useIndex);
    for (size_t r = 0; r < poly.size(); ++r) {
        const bool inside =
            r > 0 && !poly[r].empty() && cutterRing.inLoop(poly[r][0].x, poly[r][0].y);
        (inside ? inner : outer).push_back(poly[r]);
    }
    outer.push_back(std::move(hole));
    results.clear();
    results.push_back(std::move(outer));
    results.push_back(std::move(inner));
    return clipCut;
}

} // namespace qv

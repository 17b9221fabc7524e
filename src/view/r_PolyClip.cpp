/*
 * Edits arrays of polygon and line objects by overlaying shapes on them: adding, erasing, merging,
 * cutting, joining, snapping and clipping. Most edits load a pair A and B into one shared
 * TTwoPolys and then ask it for A outside B, the union or the intersection. Its answers belong to
 * the pair loaded last, so they must be read before another step loads a new pair. A polygon that
 * splits usually keeps its slot for the first piece, and the others are appended to the array. Box
 * tests, and in Erase a containment test, spare the cost of overlays that would change nothing or
 * have a plain result.
 */
#include "foundation/ThitList.h"
#include "geometry/TlineMan.h"
#include "geometry/TpolyIntersect.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "topology/TTwoPolys.h"
#include "topology/TpolyNet.h"
#include "topology/TvertexTidy.h"
#include "topology/r_nodesLinks.h"
#include "topology/toolbox.h"
#include "view/TpolyAdd.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv {

namespace {

using topo::toolbox;

// An axis-aligned extent used as a cheap gate before the costly geometry. The comparisons are
// inclusive, so boxes 0 to 10 and 10 to 20 pass and shapes sharing just an edge still reach the
// exact test.
struct Box {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    [[nodiscard]] Box grown(double d) const { return {x1 - d, y1 - d, x2 + d, y2 + d}; }
    // Touching boxes meet.
    [[nodiscard]] bool meets(double bx1, double by1, double bx2, double by2) const {
        return bx1 <= x2 && bx2 >= x1 && by1 <= y2 && by2 >= y1;
    }
    [[nodiscard]] bool meets(const Tgob& gob) const {
        return meets(gob.x1, gob.y1, gob.x2, gob.y2);
    }
    [[nodiscard]] bool meets(const Box& b) const { return meets(b.x1, b.y1, b.x2, b.y2); }
};

Box boxOf(const TpolyXyValues& xy) {
    Box b;
    toolbox().bounds(b.x1, b.y1, b.x2, b.y2, xy);
    return b;
}

// Reads the bounds stored in the object, not its rings. Code that replaces xy has to call
// updateBounds, or later box tests work on the old extent.
Box boxOf(const Tgob& gob) {
    return {gob.x1, gob.y1, gob.x2, gob.y2};
}

bool isPolygonObject(const Tgob* gob) {
    return gob && gob->obType() == obPolygon;
}

bool isLineOrPolygon(const Tgob* gob) {
    return gob && (gob->obType() == obLine || gob->obType() == obPolygon);
}

// A point inside the polygon: its seed point.
bool interiorPoint(const TpolyXyValues& p, double& x, double& y) {
    return toolbox().seedPoint(x, y, p);
}

// Marks the seed as not computed, because after a change of rings the old point may lie outside
// the polygon. The marker sits in seedx alone; seedy is left as it is.
void unsetSeed(Tgob& gob) {
    gob.seedx = seedNotComputed;
}

// The shape's outline becomes a hole of the polygon that holds it.
void addHole(Tgob& gob, const TpolyXyValues& shape) {
    // Just the outer ring of the shape is used, reversed so that the hole winds against it. The
    // bounds need no update, since a hole inside the polygon cannot change its extent.
    Txyvalues hole = shape[0];
    std::reverse(hole.begin(), hole.end());
    gob.xy.push_back(std::move(hole));
    unsetSeed(gob);
}

// The sign of the cross product tells the side of the line from a to b: for a (0,0), b (10,0) and
// p (3,2) it is 10 * 2 - 0 = 20, so the result is 1. Zero means exactly on the line, with no
// tolerance.
int sideOf(const xyrec& p, const xyrec& a, const xyrec& b) {
    const double c = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    return c > 0 ? 1 : c < 0 ? -1 : 0;
}

// Whether segments p1-p2 and q1-q2 come within gap of each other. Segments that meet either
// cross (each one's ends strictly on both sides of the other) or have an end on the other.
bool segmentsNear(const xyrec& p1, const xyrec& p2, const xyrec& q1, const xyrec& q2, double gap) {
    if (sideOf(q1, p1, p2) * sideOf(q2, p1, p2) < 0 && sideOf(p1, q1, q2) * sideOf(p2, q1, q2) < 0)
        return true;
    const auto near = [gap](const xyrec& p, const xyrec& a, const xyrec& b) {
        return trig->DistanceTo(p.x, p.y, a.x, a.y, b.x, b.y) <= gap;
    };
    return near(p1, q1, q2) || near(p2, q1, q2) || near(q1, p1, p2) || near(q2, p1, p2);
}

Box segmentBox(const xyrec& p, const xyrec& q) {
    return {std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)};
}

// The boxes of a polygon's segments, ring after ring, made once for every polygon it meets.
std::vector<Box> segmentBoxes(const TpolyXyValues& xy) {
    std::vector<Box> boxes;
    for (const Txyvalues& r : xy)
        for (size_t k = 0; k + 1 < r.size(); ++k)
            boxes.push_back(segmentBox(r[k], r[k + 1]));
    return boxes;
}

// Whether any boundary of one polygon comes within gap of a boundary of the other (bBoxes: the
// boxes of b's segments).
bool boundariesNear(const TpolyXyValues& a, const TpolyXyValues& b, const std::vector<Box>& bBoxes,
                    double gap) {
    const Box bb = boxOf(b).grown(gap);
    for (const Txyvalues& ra : a)
        for (size_t i = 0; i + 1 < ra.size(); ++i) {
            const xyrec &p1 = ra[i], &p2 = ra[i + 1];
            // Growing by gap keeps each pair that could be near enough: with gap 0.5, a segment
            // ending at x 10 still meets one starting at 10.4.
            const Box pb = segmentBox(p1, p2).grown(gap);
            if (!pb.meets(bb))
                continue;
            // Counts through bBoxes in step with the ring and segment loops, so it must advance
            // for each segment of b whether or not the boxes meet. The order has to stay the one
            // segmentBoxes fills.
            size_t box = 0;
            for (const Txyvalues& rb : b)
                for (size_t k = 0; k + 1 < rb.size(); ++k)
                    if (pb.meets(bBoxes[box++]) && segmentsNear(p1, p2, rb[k], rb[k + 1], gap))
                        return true;
        }
    return false;
}

// Whether a closed ring is a plain simple outline that the overlay keeps as it is: no two of its
// segments come within gap of each other, neighbours apart from their shared vertex, and it
// encloses more than a band of width gap along it. Long rings are not examined.
bool plainRing(const Txyvalues& r, double gap) {
    // The test compares segments pairwise, so its cost grows with the square of the ring: 256
    // segments make up to 32640 pairs. A longer ring is reported as not plain, which sends the
    // pair to the full overlay.
    constexpr size_t maxSegments = 256;
    if (r.size() < 4 || r.size() - 1 > maxSegments)
        return false;
    const size_t n = r.size() - 1;
    double perimeter = 0;
    for (size_t i = 0; i < n; ++i) {
        perimeter += std::hypot(r[i + 1].x - r[i].x, r[i + 1].y - r[i].y);
        const Box bi = segmentBox(r[i], r[i + 1]).grown(gap);
        for (size_t j = i + 1; j < n; ++j) {
            const xyrec &q1 = r[j], &q2 = r[j + 1];
            // Neighbours share a vertex and would be at distance 0 in the general test. The first
            // and last segments are neighbours too, because the ring is closed; there the shared
            // vertex is r[0], so the far ends are r[1] and q1.
            if (j == i + 1 || (i == 0 && j == n - 1)) {
                // Neighbours: the far end of each stays clear of the other.
                const xyrec& farI = j == i + 1 ? r[i] : r[1];
                const xyrec& farJ = j == i + 1 ? q2 : q1;
                if (trig->DistanceTo(farI.x, farI.y, q1.x, q1.y, q2.x, q2.y) <= gap ||
                    trig->DistanceTo(farJ.x, farJ.y, r[i].x, r[i].y, r[i + 1].x, r[i + 1].y) <= gap)
                    return false;
                continue;
            }
            if (!bi.meets(segmentBox(q1, q2)))
                continue;
            if (segmentsNear(r[i], r[i + 1], q1, q2, gap))
                return false;
        }
    }
    // Rejects slivers that pass the distance tests. With gap 0.1, a ring 10 by 0.15 has area 1.5
    // against 20.3 * 0.1 = 2.03 and fails, while a 10 by 10 square has 100 against 4 and passes.
    return std::fabs(toolbox().area(r)) > perimeter * gap;
}

// How a polygon A lies against a polygon B when their boundaries stay apart, as the overlay of
// the two would find it.
enum class Lie { overlay, clear, aInB, bInA };

// Boundaries that stay apart leave each ring wholly inside or outside the other polygon, and one
// of its vertices tells which. Such a pair is settled without building the network of the two:
// clear of each other (no shared area, boundaries never meet), A inside B, or B inside A. Inside
// is only claimed for a one-ring polygon with a plain outline, which the overlay could not make
// into anything else.
Lie lieOf(const TpolyXyValues& a, const TpolyXyValues& b, const std::vector<Box>& bBoxes,
          double gap) {
    if (boundariesNear(a, b, bBoxes, gap))
        return Lie::overlay;
    const TequalityScope exact(0);
    size_t aInB = 0, bInA = 0;
    // Counts the rings of one polygon that start inside the other. A polygon lying in a hole of
    // the other gives 0 and 0, which is clear. An A inside B that also surrounds a hole of B gives
    // 1 and 1, which is left to the overlay.
    for (const Txyvalues& ra : a)
        aInB += !ra.empty() && toolbox().inPolygon(ra[0].x, ra[0].y, b);
    for (const Txyvalues& rb : b)
        bInA += !rb.empty() && toolbox().inPolygon(rb[0].x, rb[0].y, a);
    if (aInB == 0 && bInA == 0)
        return Lie::clear;
    if (a.size() == 1 && aInB == 1 && bInA == 0 && plainRing(a[0], gap))
        return Lie::aInB;
    if (b.size() == 1 && bInA == 1 && aInB == 0 && plainRing(b[0], gap))
        return Lie::bInA;
    return Lie::overlay;
}

// Twice the larger of the two distances within which the overlay of a pair in these boxes
// merges points: the tidier's snap and the network's coordinate grid (2^32 steps over the
// extent).
double overlayTolerance(const Box& a, const Box& b) {
    const double extent = std::max(std::max(a.x2, b.x2) - std::min(a.x1, b.x1),
                                   std::max(a.y2, b.y2) - std::min(a.y1, b.y1));
    return 2 * std::max(trig->equality, extent / 4294967295.0);
}

// Gate for the shortcut in Erase. Four points are the least a closed ring can have: three corners
// and the first one repeated.
bool closedPolygon(const TpolyXyValues& xy) {
    return !xy.empty() && std::all_of(xy.begin(), xy.end(), [](const Txyvalues& r) {
        return r.size() >= 4 && toolbox().closed(r);
    });
}

} // namespace

TpolyAdd::TpolyAdd() : tp(std::make_unique<TTwoPolys>()), lil(std::make_unique<TlinksLite>()) {}

TpolyIntersect& TpolyAdd::intersector() {
    // Made on first use: the toolbox it works with may not exist yet when the engine is made.
    if (!pi)
        pi = std::make_unique<TpolyIntersect>(toolbox());
    return *pi;
}

TpolyAdd::~TpolyAdd() = default;

// Returns the index of the new object, which is the last in the array. Adding may move the slots,
// so fetch objects by index again after a call.
int32_t TpolyAdd::appendPolygon(TgobArray& g, const TpolyXyValues& rings) {
    Tgob* gob = g.add(obPolygon, rings);
    unsetSeed(*gob);
    return g.getcount() - 1;
}

// The first piece replaces the rings of the object at index; the others are appended and inherit
// from it. With index 4 in an array of 10 and three pieces, slot 4 takes the first, slots 10 and
// 11 the others, and added receives 10 and 11. An empty list changes nothing, so a caller with
// nothing left must delete the object itself.
void TpolyAdd::applyPieces(TgobArray& g, int32_t index, const TpolyPolyXYvalues& pieces,
                           TiList* added) {
    if (pieces.empty())
        return;
    Tgob* gob = g.getItem(index);
    gob->xy = pieces[0];
    gob->updateBounds();
    for (size_t k = 1; k < pieces.size(); ++k) {
        const int32_t i = appendPolygon(g, pieces[k]);
        // Adding may move the slots: fetch the source again.
        g.getItem(i)->inherit(*g.getItem(index));
        if (added)
            added->push_back(i);
    }
}

// Adds without regard to what already lies there; making room is up to the caller. newPolys lists
// the indexes of the polygons added and stays empty when the shape has no part inside the outline.
void TpolyAdd::AddSimple(TgobArray* outline, TgobArray& g, const TpolyXyValues& shape) {
    newPolys.clear();
    if (!outline) {
        newPolys.push_back(appendPolygon(g, shape));
        return;
    }
    TpolyPolyXYvalues pieces;
    clipToOutline(*outline, shape, pieces);
    for (const TpolyXyValues& p : pieces)
        newPolys.push_back(appendPolygon(g, p));
}

// Erases the ground under the shape first, then adds the shape there. The junctions must be
// inserted before AddSimple, because clipping to an outline loads other pairs and replaces the
// network they are read from.
void TpolyAdd::AddOverwrite(TgobArray* outline, TgobArray& g, const TpolyXyValues& shape) {
    newPolys.clear();
    TpolyXyValues s = shape;
    if (g.getcount() > 0 && Erase(g, s)) {
        // The shape takes the junctions of the overlay with the last polygon tried. One settled
        // apart from a plain shape has none on it: the overlay is made only when it may.
        if (!lastSettled_ || s.size() != 1 || !plainRing(s[0], 2 * trig->equality)) {
            // Erase settled its last polygon without loading it, so that pair is loaded now from
            // the rings Erase kept. Otherwise the junctions would come from some earlier pair.
            if (lastSettled_)
                tp->load(settledXY_, s);
            tp->vertexTidy().insertIntersections(s);
        }
    }
    AddSimple(outline, g, s);
}

// Confines the overwrite to one polygon P: the shape's part inside P becomes new polygons and P
// keeps the rest. A negative clipIndex lays the shape under the existing polygons instead, an
// index past the end does nothing, and an empty array takes the shape whole.
void TpolyAdd::AddOverwrite(TgobArray* /*outline*/, TgobArray& g, const TpolyXyValues& shape,
                            int32_t clipIndex) {
    newPolys.clear();
    if (g.getcount() == 0) {
        newPolys.push_back(appendPolygon(g, shape));
        return;
    }
    if (clipIndex < 0) {
        layUnderneath(g, shape);
        return;
    }
    if (clipIndex >= g.getcount())
        return;
    Tgob* p = g.getItem(clipIndex);
    tp->load(p->xy, shape);
    if (!tp->intersects())
        return;
    if (!tp->lil->nodes.empty()) {
        // The overlay's nodes are also put into other lines and polygons passing through them, so
        // that a boundary shared with P gets matching vertices on both sides. The tolerance for
        // this is 0.001.
        const Box sb = boxOf(shape).grown(0.001);
        for (int32_t i = 0; i < g.getcount(); ++i) {
            Tgob* o = g.getItem(i);
            if (i == clipIndex || !isLineOrPolygon(o) || !sb.meets(*o))
                continue;
            for (const auto& n : tp->lil->nodes)
                if (trig->inBox(n->x, n->y, o->x1, o->y1, o->x2, o->y2))
                    toolbox().insertVertex(n->x, n->y, 0.001, o->xy);
        }
    }
    TpolyPolyXYvalues keep;
    // Nothing of P outside the shape (also a shape equal to P): P is covered.
    if (tp->AinB() || !tp->Aonly(keep))
        return;
    // A shape wholly inside P leaves P in one piece with a hole, and the shape itself fills that
    // hole as a new polygon.
    if (tp->BinA() && !tp->cuts()) {
        addHole(*p, shape);
        newPolys.push_back(appendPolygon(g, shape));
    } else {
        // Both results are taken out of the network before the array changes. applyPieces records
        // the split-off parts of P in newPolys, and the parts under the shape follow them.
        TpolyPolyXYvalues both;
        tp->intersection(both);
        applyPieces(g, clipIndex, keep, &newPolys);
        for (const TpolyXyValues& b : both)
            newPolys.push_back(appendPolygon(g, b));
    }
    for (const int32_t i : newPolys)
        g.getItem(i)->inherit(*g.getItem(clipIndex));
}

// Fills just the ground not yet covered: each existing polygon that the shape meets cuts its area
// out of the list of pieces, and what is left is added. The existing polygons keep their area but
// receive the junctions as vertices, so both sides of a new border agree.
void TpolyAdd::layUnderneath(TgobArray& g, const TpolyXyValues& shape) {
    TpolyPolyXYvalues list{shape};
    const Box sb = boxOf(shape);
    const int32_t count = g.getcount();
    for (int32_t i = 0; i < count; ++i) {
        Tgob* o = g.getItem(i);
        if (!isPolygonObject(o) || !sb.meets(*o))
            continue;
        // Runs downwards over the pieces present at the start. Pieces appended to the list have
        // just been cut by this polygon and are not tried against it again. A covered piece is
        // emptied, not erased, so the indexes stay valid.
        for (size_t k = list.size(); k-- > 0;) {
            if (list[k].empty())
                continue;
            tp->loadForA(list[k], o->xy, sb.x1, sb.y1, sb.x2, sb.y2);
            if (!tp->intersects())
                continue;
            tp->vertexTidy().insertIntersections(o->xy);
            o->updateBounds();
            TpolyPolyXYvalues keep;
            if (!tp->Aonly(keep) || keep.empty() || tp->AinB()) {
                list[k].clear();
                continue;
            }
            list[k] = keep[0];
            list.insert(list.end(), keep.begin() + 1, keep.end());
        }
    }
    for (const TpolyXyValues& piece : list)
        if (!piece.empty())
            newPolys.push_back(appendPolygon(g, piece));
}

void TpolyAdd::AddOverwrite(TgobArray* outline, TgobArray& g, const Txyvalues& ring) {
    AddOverwrite(outline, g, TpolyXyValues{ring});
}

void TpolyAdd::AddModify(TgobArray* outline, TgobArray& g, bool allowNewIslands,
                         const Txyvalues& ring, int32_t index) {
    AddModify(outline, g, allowNewIslands, TpolyXyValues{ring}, index);
}

void TpolyAdd::AddMerge(TgobArray& g, const Txyvalues& ring) {
    AddMerge(g, TpolyXyValues{ring});
}

// Absorbs the polygons the shape meets: one inside the shape is deleted, one that overlaps is
// united with it and deleted, and the grown result is appended at the end. The result does not
// inherit from the polygons it replaced.
void TpolyAdd::AddMerge(TgobArray& g, const TpolyXyValues& shape) {
    TpolyXyValues merged = shape;
    for (int32_t i = g.getcount() - 1; i >= 0; --i) {
        Tgob* o = g.getItem(i);
        // The box is worked out anew on each turn because merged grows as polygons are absorbed.
        if (!isPolygonObject(o) || !boxOf(merged).meets(*o))
            continue;
        tp->load(o->xy, merged);
        if (!tp->intersects())
            continue;
        if (tp->AinB()) {
            g.Delete(i);
            continue;
        }
        // The shape adds nothing to a polygon that holds it.
        if (tp->BinA() && !tp->cuts())
            return;
        TpolyXyValues u;
        if (!tp->Union(u))
            continue;
        merged = std::move(u);
        g.Delete(i);
    }
    appendPolygon(g, merged);
}

// Grows one polygon by the part of the shape that no other polygon covers. If a subtraction leaves
// several pieces, the first alone is carried on. The array stays unchanged unless the final union
// succeeds, and that is when the result is true.
bool TpolyAdd::AddModifyClipped(TgobArray& g, int32_t index, const TpolyXyValues& shape) {
    Tgob* m = index >= 0 && index < g.getcount() ? g.getItem(index) : nullptr;
    if (!isPolygonObject(m))
        return false;
    TpolyXyValues s = shape;
    for (int32_t i = 0; i < g.getcount() && !s.empty(); ++i) {
        Tgob* o = g.getItem(i);
        if (o == m || !isPolygonObject(o) || !boxOf(s).meets(*o))
            continue;
        tp->load(s, o->xy);
        if (!tp->intersects())
            continue;
        TpolyPolyXYvalues keep;
        tp->Aonly(keep);
        if (keep.empty())
            s.clear();
        else
            s = keep[0];
    }
    if (s.empty())
        return false;
    tp->load(m->xy, s);
    // Touching counts as well as overlapping, so a shape that merely borders the polygon can still
    // be joined to it.
    if (!tp->intersects() && !tp->touches())
        return false;
    TpolyXyValues u;
    if (!tp->Union(u) || u.empty())
        return false;
    m->xy = std::move(u);
    m->updateBounds();
    unsetSeed(*m);
    return true;
}

// Splits a polygon along the background polygons. Their rings are gathered into one B so that a
// single overlay does the work. Fewer than two remaining pieces is no split: the polygon stays as
// it was and the result is false.
bool TpolyAdd::CutPolyWithBackground(TgobArray& g, int32_t index, TgobArray& background) {
    Tgob* p = index >= 0 && index < g.getcount() ? g.getItem(index) : nullptr;
    if (!isPolygonObject(p))
        return false;
    const Box pb = boxOf(*p);
    TpolyXyValues b;
    for (int32_t i = 0; i < background.getcount(); ++i) {
        Tgob* o = background.getItem(i);
        if (isPolygonObject(o) && pb.meets(*o))
            b.insert(b.end(), o->xy.begin(), o->xy.end());
    }
    if (b.empty())
        return false;
    tp->loadForA(p->xy, b);
    TpolyPolyXYvalues keep;
    if (!tp->Aonly(keep) || keep.size() < 2)
        return false;
    for (const TpolyXyValues& piece : keep) {
        const int32_t at = appendPolygon(g, piece);
        g.getItem(at)->inherit(*g.getItem(index));
    }
    // The source goes last, because the new pieces inherit from it by its index.
    g.Delete(index);
    return true;
}

bool TpolyAdd::Erase(TgobArray& g, const TpolyXyValues& shape) {
    return Erase(g, -1, shape);
}

// Takes the shape's area away from one polygon, or from the whole array when clipIndex is
// negative, and returns whether any object was changed. The walk runs downwards so that a deletion
// does not disturb the indexes still to come and appended pieces are not visited.
bool TpolyAdd::Erase(TgobArray& g, int32_t clipIndex, const TpolyXyValues& shape) {
    if (g.getcount() == 0)
        return false;
    bool touched = false;
    const Box sb = boxOf(shape);
    const int32_t first = clipIndex >= 0 ? clipIndex : g.getcount() - 1;
    const int32_t last = clipIndex >= 0 ? clipIndex : 0;
    // Polygons whose boxes meet the shape's but whose boundaries stay clear of it are settled
    // without an overlay. When the last polygon tried was one of them, its rings are kept for
    // AddOverwrite, which reads the junctions of that overlay.
    const bool prefilter = settleApart && closedPolygon(shape);
    const std::vector<Box> shapeBoxes = prefilter ? segmentBoxes(shape) : std::vector<Box>{};
    // The last polygon passed over: left as it was, or its rings as they were before it went or
    // took a hole.
    const Tgob* passedAsIs = nullptr;
    bool passedChanged = false;
    TpolyXyValues& passedXY = settledXY_;
    for (int32_t i = first; i >= last && i < g.getcount(); --i) {
        // The walk reads one box in each object, far apart in memory: ask for those a few
        // objects ahead so that their loads overlap.
        if (const Tgob* ahead = g.slot(i - 16)) {
            __builtin_prefetch(&ahead->x1);
            __builtin_prefetch(&ahead->y2);
        }
        Tgob* p = g.getItem(i);
        if (!p || !sb.meets(*p) || !isPolygonObject(p))
            continue;
        const Lie lie = prefilter && closedPolygon(p->xy)
                            ? lieOf(p->xy, shape, shapeBoxes, overlayTolerance(sb, boxOf(*p)))
                            : Lie::overlay;
        // Kept as a pointer to spare copying the rings of each polygon passed over. It is replaced
        // as soon as another polygon is tried, so no add or delete can come between setting it and
        // the copy after the loop.
        passedAsIs = lie == Lie::clear ? p : nullptr;
        passedChanged = lie == Lie::aInB || lie == Lie::bInA;
        if (passedChanged) {
            touched = true;
            // Copied before the delete or the new hole, since AddOverwrite needs the rings as the
            // overlay would have seen them.
            passedXY = p->xy;
            if (lie == Lie::aInB)
                g.Delete(i);
            else
                addHole(*p, shape);
        }
        if (lie != Lie::overlay)
            continue;
        // A shape reaching beyond the polygon's box takes part in its network only by its parts
        // near that box (the overlay takes those within one unit of it).
        if (sb.x1 < p->x1 - 1 || sb.y1 < p->y1 - 1 || sb.x2 > p->x2 + 1 || sb.y2 > p->y2 + 1)
            tp->loadForA(p->xy, shape, p->x1, p->y1, p->x2, p->y2);
        else
            tp->load(p->xy, shape);
        if (!tp->intersects())
            continue;
        touched = true;
        TpolyPolyXYvalues keep;
        const bool rest = tp->Aonly(keep);
        if (tp->AinB() || !rest) {
            // Covered completely (also by an equal shape): nothing of it remains.
            g.Delete(i);
        } else if (tp->BinA() && !tp->cuts()) {
            addHole(*p, shape);
        } else {
            applyPieces(g, i, keep);
        }
    }
    if (passedAsIs)
        settledXY_ = passedAsIs->xy;
    // True when the last polygon tried was settled by lieOf, so the network does not hold that
    // pair. AddOverwrite then has to load settledXY_ itself before it reads junctions.
    lastSettled_ = passedAsIs || passedChanged;
    return touched;
}

// Grows polygon M at index by the shape and takes that area from the other polygons. With an index
// outside the array there is no M: the others are cut all the same and the pieces are appended as
// new polygons. An empty array is left empty.
void TpolyAdd::AddModify(TgobArray* outline, TgobArray& g, bool allowNewIslands,
                         const TpolyXyValues& shape, int32_t index) {
    if (g.getcount() == 0)
        return;
    TpolyPolyXYvalues pieces;
    if (outline)
        clipToOutline(*outline, shape, pieces);
    else
        pieces.push_back(shape);
    Tgob* m = index >= 0 && index < g.getcount() ? g.getItem(index) : nullptr;
    if (m) {
        for (const TpolyXyValues& piece : pieces) {
            tp->load(m->xy, piece);
            if (!tp->intersects())
                continue;
            TpolyXyValues u;
            if (!tp->Union(u))
                continue;
            if (!allowNewIslands) {
                // Holes the growth closed off go; holes M had before stay.
                const TpolyXyValues before = m->xy;
                // A hole of the union stays if its seed point lies in one of M's former holes. If
                // M had none and a stroke closes a loop beside it, the enclosed gap is filled.
                // Ring 0 is the outline and is not tested.
                for (size_t r = u.size(); r-- > 1;) {
                    double x = 0, y = 0;
                    // A hole winds against an outline, so the ring is turned round before its seed
                    // point is asked for. When no point is found, the hole stays.
                    if (!toolbox().seedPoint(x, y, Txyvalues(u[r].rbegin(), u[r].rend())))
                        continue;
                    bool old = false;
                    for (size_t h = 1; h < before.size() && !old; ++h)
                        old = toolbox().inLoop(x, y, before[h]);
                    if (!old)
                        u.erase(u.begin() + static_cast<std::ptrdiff_t>(r));
                }
            }
            m->xy = u;
            m->updateBounds();
        }
    }
    for (TpolyXyValues& piece : pieces) {
        const Box pb = boxOf(piece);
        for (int32_t i = g.getcount() - 1; i >= 0; --i) {
            Tgob* o = g.getItem(i);
            if (o == m || !isPolygonObject(o) || !pb.meets(*o))
                continue;
            tp->load(o->xy, piece);
            if (!tp->intersects())
                continue;
            // Without M the piece becomes a polygon itself, so it takes the junctions with its
            // neighbours as vertices while their network is still loaded.
            if (!m)
                tp->vertexTidy().insertIntersections(piece);
            TpolyPolyXYvalues keep;
            const bool rest = tp->Aonly(keep);
            if (tp->AinB() || !rest) {
                g.Delete(i);
                continue;
            }
            if (tp->BinA() && !tp->cuts()) {
                // The piece lies inside O: O gives up its area as a hole, as an erase would.
                addHole(*o, piece);
                continue;
            }
            o->xy = keep[0];
            o->updateBounds();
            for (size_t k = 1; k < keep.size(); ++k) {
                double x = 0, y = 0;
                // When new islands are not allowed, M may have filled a gap in which a remnant of
                // O lies. Adding that remnant would put two polygons on the same ground, so it is
                // left out.
                if (m && !allowNewIslands && interiorPoint(keep[k], x, y) &&
                    toolbox().inPolygon(x, y, m->xy))
                    continue;
                const int32_t at = appendPolygon(g, keep[k]);
                g.getItem(at)->inherit(*o);
            }
        }
    }
    if (!m)
        for (const TpolyXyValues& piece : pieces)
            appendPolygon(g, piece);
}

// Leaves in a the first piece of its area outside b, or nothing when b covers it, and returns
// whether anything is left.
bool TpolyAdd::clipToB(TpolyXyValues& a, const TpolyXyValues& b) {
    tp->loadForA(a, b);
    TpolyPolyXYvalues keep;
    tp->Aonly(keep);
    if (keep.empty())
        a.clear();
    else
        a = keep[0];
    return !a.empty();
}

// Reduces the shape to the face around the seed point that the line work of the collections cuts
// out of it. If no face holds the seed, or no line work meets the shape's box, the shape stays as
// it was.
void TpolyAdd::clipToLines(TpolyXyValues& shape, TgobArrays* collections, double seedx,
                           double seedy) {
    if (!collections || collections->getcount() == 0)
        return;
    const Box sb = boxOf(shape);
    TpolyXyValues b;
    for (int32_t c = 0; c < collections->getcount(); ++c) {
        TgobArray* g = collections->getitem(c);
        if (!g)
            continue;
        for (int32_t i = 0; i < g->getcount(); ++i) {
            Tgob* o = g->getItem(i);
            if (isLineOrPolygon(o) && sb.meets(*o))
                b.insert(b.end(), o->xy.begin(), o->xy.end());
        }
    }
    if (b.empty())
        return;
    tp->load(shape, b);
    // The faces inside the shape, whatever the line work makes of them.
    TpolyPolyXYvalues pieces;
    tp->AorAandBonly(pieces);
    for (const TpolyXyValues& p : pieces)
        if (toolbox().inPolygon(seedx, seedy, p)) {
            shape = p;
            return;
        }
}

// Works on the nodes of the pair loaded last, so it has to follow that load directly. It does
// nothing unless wantInsertVertices is set. The object's box is widened by the tolerance so that a
// node a rounding error off its edge is still tried.
void TpolyAdd::insertNodes(TgobArray& g, double tolerance) {
    if (!wantInsertVertices)
        return;
    for (const auto& n : tp->lil->nodes)
        for (int32_t i = 0; i < g.getcount(); ++i) {
            Tgob* o = g.getItem(i);
            if (!isLineOrPolygon(o) ||
                !trig->inBox(n->x, n->y, o->x1 - tolerance, o->y1 - tolerance, o->x2 + tolerance,
                             o->y2 + tolerance))
                continue;
            toolbox().insertVertex(n->x, n->y, tolerance, o->xy);
        }
}

// Works in two passes. The first overlays the shape with the line work together and takes the face
// holding the seed. The second subtracts the objects one at a time and keeps the largest
// remainder. The object at excludeIndex takes part in the first pass and is passed over in the
// second.
void TpolyAdd::clipToLines(TpolyXyValues& shape, TgobArray* g, double seedx, double seedy,
                           int32_t excludeIndex) {
    if (!g || g->getcount() == 0)
        return;
    {
        const Box sb = boxOf(shape);
        TpolyXyValues b;
        for (int32_t i = 0; i < g->getcount(); ++i) {
            Tgob* o = g->getItem(i);
            if (isLineOrPolygon(o) && sb.meets(*o))
                b.insert(b.end(), o->xy.begin(), o->xy.end());
        }
        if (!b.empty()) {
            tp->load(shape, b);
            TpolyPolyXYvalues pieces;
            if (tp->AorAandBonly(pieces)) {
                for (const TpolyXyValues& p : pieces)
                    if (toolbox().inPolygon(seedx, seedy, p)) {
                        shape = p;
                        break;
                    }
                insertNodes(*g, 1e-7);
            }
        }
    }
    // Taken again, since the first pass may have made the shape smaller.
    const Box sb = boxOf(shape);
    for (int32_t i = 0; i < g->getcount(); ++i) {
        Tgob* o = g->getItem(i);
        if (i == excludeIndex || !isLineOrPolygon(o) || !sb.meets(*o))
            continue;
        tp->loadForA(shape, o->xy, sb.x1, sb.y1, sb.x2, sb.y2);
        TpolyPolyXYvalues keep;
        if (!tp->Aonly(keep) || keep.empty())
            continue;
        size_t best = 0;
        // Starting below zero lets even a piece of zero area be chosen. Areas are compared without
        // sign, so winding does not matter: 12, -30 and 5 pick the second piece.
        double bestArea = -1;
        for (size_t k = 0; k < keep.size(); ++k) {
            const double a = std::fabs(toolbox().area(keep[k]));
            if (a > bestArea) {
                bestArea = a;
                best = k;
            }
        }
        shape = keep[best];
        insertNodes(*g, 1e-7);
    }
}

void TpolyAdd::Cutter(TgobArray& g, const Txyvalues& line) {
    // A line that enters a polygon only through its vertices, or runs along its edges, neither
    // crosses a ring nor starts inside: what it touches within the tolerance is a candidate.
    if (line.size() < 2 || !g.LineHit(line, trig->equality))
        return;
    // The indexes are copied out of the array's own hit list before the objects change. They stay
    // right during the loop because it adds objects at the end and deletes none.
    TiList hits;
    for (int32_t h = 0; h < g.hits().count(); ++h)
        hits.push_back(g.hits().item(h).index);
    const TpolyXyValues cutter{line};
    const bool closed = toolbox().closed(line);
    for (const int32_t i : hits) {
        Tgob* o = g.getItem(i);
        if (!o)
            continue;
        if (o->obType() == obLine) {
            // breakLine works on the crossings that intersects has just found, so the two calls
            // belong together. The first part stays in the object and the others become new lines.
            if (o->xy.empty() || !intersector().intersects(o->xy[0], cutter))
                continue;
            TpolyXyValues parts;
            intersector().breakLine(o->xy[0], parts);
            if (parts.empty())
                continue;
            o->xy[0] = parts[0];
            o->updateBounds();
            for (size_t k = 1; k < parts.size(); ++k)
                g.add(obLine, parts[k]);
        } else if (o->obType() == obPolygon) {
            tp->loadForA(o->xy, cutter);
            TpolyPolyXYvalues pieces;
            // An open line encloses no area, so the part of A outside it is the polygon split
            // along the line. A closed cutter also yields the faces inside it, unless it lies
            // wholly within the polygon and retainCutterIsland is off; then its inside is cut away
            // as a hole.
            if (!closed || (!retainCutterIsland && tp->BinA() && !tp->cuts()))
                tp->Aonly(pieces);
            else
                tp->AorAandBonly(pieces);
            if (!tp->intersects() && closed)
                continue;
            applyPieces(g, i, pieces);
        }
    }
}

// Cuts the polygons along the buffer's boundary. With insideMode 1 the parts inside the buffer are
// removed; with 2 they are removed but collected, and the external polygons built from them are
// added at the end; with other values the parts stay as separate polygons.
void TpolyAdd::BufferCutter(TgobArray& g, const TpolyXyValues& buffer, int32_t insideMode) {
    std::unique_ptr<TgobArray> removed;
    if (insideMode == 2)
        removed = std::make_unique<TgobArray>();
    const Box bb = boxOf(buffer);
    std::vector<Tgob*> todo;
    for (int32_t i = 0; i < g.getcount(); ++i) {
        Tgob* o = g.getItem(i);
        if (isPolygonObject(o) && o->state != 128 && bb.meets(*o))
            todo.push_back(o);
    }
    const auto keepCopy = [&](const TpolyXyValues& rings) {
        if (removed)
            removed->add(obPolygon, rings);
    };
    for (Tgob* o : todo) {
        // Looked up anew on each turn, since deletions on earlier turns shift the indexes.
        const int32_t i = g.IndexOf(o);
        if (i < 0)
            continue;
        tp->loadForA(o->xy, buffer);
        if (tp->intersects()) {
            TpolyPolyXYvalues pieces;
            tp->AorAandBonly(pieces);
            if (insideMode == 1 || insideMode == 2)
                for (size_t k = pieces.size(); k-- > 0;) {
                    double x = 0, y = 0;
                    // One interior point decides for the whole piece, because after the overlay no
                    // piece crosses the buffer's boundary.
                    if (interiorPoint(pieces[k], x, y) && toolbox().inPolygon(x, y, buffer)) {
                        keepCopy(pieces[k]);
                        pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(k));
                    }
                }
            if (!pieces.empty()) {
                // A polygon that stays in one piece keeps its label and tip positions; one that
                // splits has them set to zero before its pieces are handed on.
                if (pieces.size() > 1) {
                    o->labelx = o->labely = 0;
                    o->tipx = o->tipy = 0;
                }
                applyPieces(g, i, pieces);
            } else if (insideMode == 1 || insideMode == 2) {
                keepCopy(o->xy);
                g.Delete(i);
            }
        } else if (insideMode == 1 || insideMode == 2) {
            // Boundaries that do not meet leave the polygon wholly inside or outside the buffer,
            // so its seed point settles it. getseed comes first because the seed may be unset.
            g.getseed(*o);
            if (toolbox().inPolygon(o->seedx, o->seedy, buffer)) {
                keepCopy(o->xy);
                g.Delete(i);
            }
        }
    }
    if (removed && removed->getcount() > 0) {
        removed->updateBounds();
        TvertexTidy vt;
        vt.setg(*removed);
        TpolyXyValues lines;
        vt.SaveAsLines(lines);
        // The collected pieces are turned into lines and rebuilt as one network, whose external
        // polygons are then appended to the array.
        lil->MakeFromLines(lines);
        TgobArray outer;
        lil->SaveExternalPolys(outer);
        for (int32_t k = 0; k < outer.getcount(); ++k)
            appendPolygon(g, outer.getItem(k)->xy);
    }
}

// Rebuilds the polygons meeting the cutter's box as one network and replaces them with its valid
// faces. The cutter takes part like any other polygon when it is one. Lines crossing it are broken
// into parts that inherit from the original line.
void TpolyAdd::CutWithPoly(TgobArray& g, int32_t index) {
    Tgob* c = index >= 0 && index < g.getcount() ? g.getItem(index) : nullptr;
    if (!c)
        return;
    // A copy, because adding broken lines to the array may move the object it came from.
    const TpolyXyValues cutter = c->xy;
    const Box cb = boxOf(*c);
    // Copies of the polygons: the network tidies what it is given.
    TgobArray temp;
    TiList remove;
    for (int32_t i = g.getcount() - 1; i >= 0; --i) {
        Tgob* o = g.getItem(i);
        if (!isLineOrPolygon(o) || !cb.meets(*o))
            continue;
        if (o->obType() == obPolygon) {
            temp.add()->assign(*o);
            remove.push_back(i);
        } else if (!o->xy.empty() && intersector().intersects(o->xy[0], cutter)) {
            TpolyXyValues parts;
            intersector().breakLine(o->xy[0], parts);
            for (const Txyvalues& part : parts) {
                Tgob* piece = g.add(obLine, part);
                piece->inherit(*g.getItem(i));
            }
            remove.push_back(i);
        }
    }
    if (temp.getcount() == 0)
        return;
    temp.updateBounds();
    TpolyNet pn;
    // The overlay's one tolerance, as for every other edit of the engine.
    pn.snap = trig->equality;
    pn.load(temp, false);
    TgobArray& valid = pn.allValidPolygons();
    if (valid.getcount() == 0)
        return;
    // Marks where the new polygons begin, so that a face looks for its source among the earlier
    // objects and not among other faces.
    const int32_t before = g.getcount();
    for (int32_t k = 0; k < valid.getcount(); ++k) {
        const int32_t at = appendPolygon(g, valid.getItem(k)->xy);
        Tgob& added = *g.getItem(at);
        g.getseed(added);
        // The first original holding the face's seed passes on its attributes. Where originals 2
        // and 5 overlap, the shared face inherits from 2.
        for (int32_t j = 0; j < before; ++j) {
            Tgob* o = g.getItem(j);
            if (isPolygonObject(o) &&
                toolbox().inPolygon(added.seedx, added.seedy, o->xy, o->x1, o->y1, o->x2, o->y2)) {
                added.inherit(*o);
                break;
            }
        }
    }
    // The list was filled from high index to low, so a deletion does not shift the entries after
    // it. It waits until now because the faces inherit from these objects.
    for (const int32_t i : remove)
        g.Delete(i);
}

bool TpolyAdd::Join(TgobArray& g, int32_t a, int32_t b) {
    return Join(g, a, 0, 0, 0, b);
}

// Unites polygon b into a and deletes b. With a negative b it instead fills the holes of a that
// contain the point x, y, and fails if the point lies outside a's outline or in no hole.
bool TpolyAdd::Join(TgobArray& g, int32_t a, double preSnap, double x, double y, int32_t b) {
    if (a < 0 || a >= g.getcount() || a == b)
        return false;
    Tgob* pa = g.getItem(a);
    if (!isPolygonObject(pa))
        return false;
    if (b < 0) {
        if (pa->xy.size() < 2 || !toolbox().inLoop(x, y, pa->xy[0]))
            return false;
        bool removedHole = false;
        for (size_t r = pa->xy.size(); r-- > 1;)
            if (toolbox().inLoop(x, y, pa->xy[r])) {
                pa->xy.erase(pa->xy.begin() + static_cast<std::ptrdiff_t>(r));
                removedHole = true;
            }
        if (removedHole)
            pa->updateBounds();
        return removedHole;
    }
    if (b >= g.getcount())
        return false;
    Tgob* pb = g.getItem(b);
    if (!isPolygonObject(pb))
        return false;
    // A join never loses area: when no one polygon holds the union (the two meet only at points,
    // or not at all) it is refused, and a pre-snap made for it is undone.
    TpolyXyValues beforeA, beforeB;
    // Both ring sets are saved, since the snap moves b's outline and may also add vertices to a.
    // Without a pre-snap nothing changes before the union succeeds, so no copy is needed.
    if (preSnap > 0) {
        beforeA = pa->xy;
        beforeB = pb->xy;
    }
    const auto refuse = [&] {
        if (preSnap > 0) {
            pa->xy = beforeA;
            pb->xy = beforeB;
            pa->updateBounds();
            pb->updateBounds();
        }
        return false;
    };
    if (preSnap > 0)
        SnapAtoB(*pb, *pa, preSnap, x, y);
    // Loaded again even after a snap, because the snap left the network holding the pair the other
    // way round and with the old rings.
    tp->load(pa->xy, pb->xy);
    if (!tp->intersects() && !tp->touches())
        return refuse();
    TpolyXyValues u;
    if (!tp->Union(u))
        return refuse();
    pa->xy = u;
    pa->updateBounds();
    g.Delete(b);
    return true;
}

bool TpolyAdd::Join(TpolyXyValues& a, const TpolyXyValues& b) {
    tp->load(a, b);
    TpolyXyValues u;
    if (!tp->Union(u) || u.empty())
        return false;
    a = u;
    return true;
}

// Moves vertices onto the nearest vertex of b closer than distance; edges of b do not attract. The
// comparison is strict, so a vertex exactly that far off stays.
void TpolyAdd::doPreSnap(TpolyXyValues& rings, const Tgob& b, double distance) {
    const Box wb = boxOf(b).grown(distance);
    for (Txyvalues& ring : rings)
        for (xyrec& v : ring) {
            if (!trig->inBox(v.x, v.y, wb.x1, wb.y1, wb.x2, wb.y2))
                continue;
            double best = distance;
            const xyrec* to = nullptr;
            for (const Txyvalues& bring : b.xy)
                for (const xyrec& c : bring) {
                    // A cheap test per axis ahead of the square root. With distance 1, an offset
                    // of (0.9, 0.9) passes here but is 1.27 away and fails below, while (0.6, 0.6)
                    // is 0.85 away and is taken.
                    if (std::fabs(c.x - v.x) > distance || std::fabs(c.y - v.y) > distance)
                        continue;
                    const double d = std::hypot(c.x - v.x, c.y - v.y);
                    if (d < best) {
                        best = d;
                        to = &c;
                    }
                }
            if (to)
                v = *to;
        }
}

bool TpolyAdd::SnapAtoB(Tgob& a, Tgob& b) {
    return SnapAtoB(a, b, 0, 0, 0);
}

// Replaces the rings of a with ones fitted to b, using AorGaps against a polygon and SnapAtoLine
// with the seed against a line. The pre-snap works on a copy, so a failed snap leaves both objects
// as they were.
bool TpolyAdd::SnapAtoB(Tgob& a, Tgob& b, double preSnap, double seedx, double seedy) {
    if (preSnap > 0) {
        TpolyXyValues copy = a.xy;
        doPreSnap(copy, b, preSnap);
        tp->load(copy, b.xy);
    } else {
        tp->load(a.xy, b.xy);
    }
    if (!tp->intersects() && !tp->touches())
        return false;
    TpolyXyValues result;
    const bool ok = b.obType() == obPolygon ? tp->AorGaps(result, a.g)
                                            : tp->SnapAtoLine(result, seedx, seedy, a.g);
    if (!ok)
        return false;
    a.xy = result;
    a.updateBounds();
    // Comes after the overlay has succeeded, as it may alter b, whose bounds are therefore
    // refreshed.
    tp->PostCheckVertices(b);
    b.updateBounds();
    return true;
}

// Unlike the overload taking two objects, this one leaves b untouched, uses AorGaps whatever the
// type of b, and makes no pre-snap.
bool TpolyAdd::SnapAtoB(TgobArray& g, int32_t a, int32_t b) {
    if (a < 0 || b < 0 || a >= g.getcount() || b >= g.getcount())
        return false;
    Tgob* pa = g.getItem(a);
    Tgob* pb = g.getItem(b);
    tp->load(pa->xy, pb->xy);
    if (!tp->intersects() && !tp->touches())
        return false;
    TpolyXyValues result;
    if (!tp->AorGaps(result))
        return false;
    pa->xy = result;
    pa->updateBounds();
    return true;
}

// Refits a polygon to the free ground around the seed point. The line work near it is built into a
// network, the faces not covered by a polygon are merged with the face under the seed, and the
// merged outline holding the seed becomes the polygon's rings.
bool TpolyAdd::SnapA(TgobArray& g, int32_t index, double seedx, double seedy, double distance) {
    Tgob* p = index >= 0 && index < g.getcount() ? g.getItem(index) : nullptr;
    if (!isPolygonObject(p))
        return false;
    const Box wb = boxOf(*p).grown(distance);
    TlinksLite& net = tp->loadForBox(&g, wb.x1, wb.y1, wb.x2, wb.y2, false);
    if (net.links.empty())
        return false;
    net.DeleteDangles();
    TgobArray& faces = net.allPolys();
    // A mark of 1 means covered by a polygon, 0 free, and 2 the face under the seed. The 2 is set
    // last, so that face counts as open even where the polygon being refitted covers it.
    std::vector<int32_t> marks(static_cast<size_t>(faces.getcount()), 1);
    for (int32_t f = 0; f < faces.getcount(); ++f) {
        Tgob& face = *faces.getItem(f);
        unsetSeed(face);
        faces.getseed(face);
        if (g.hitPoly(face.seedx, face.seedy) < 0)
            marks[static_cast<size_t>(f)] = 0;
    }
    const int32_t under = faces.hitPoly(seedx, seedy);
    if (under >= 0)
        marks[static_cast<size_t>(under)] = 2;
    const auto open = [&](int32_t f) {
        return f >= 0 && (marks[static_cast<size_t>(f)] == 0 || marks[static_cast<size_t>(f)] == 2);
    };
    TpolyXyValues pieces;
    for (const auto& l : net.links)
        if (open(l->rightIndex) != open(l->leftIndex))
            pieces.push_back(l->xy);
    toolbox().StitchLines(pieces, trig->equality);
    TpolyPolyXYvalues nested;
    toolbox().ParentPolys(pieces, nested);
    for (const TpolyXyValues& poly : nested)
        if (toolbox().inPolygon(seedx, seedy, poly)) {
            p->xy = poly;
            p->updateBounds();
            return true;
        }
    return false;
}

int32_t TpolyAdd::clipToOutline(TgobArray& outline, const Txyvalues& ring,
                                TpolyPolyXYvalues& pieces) {
    return clipToOutline(outline, TpolyXyValues{ring}, pieces);
}

template <typename InOutline>
int32_t TpolyAdd::outlineStep(const TpolyXyValues& rings, const TpolyXyValues& shape, double x1,
                              double y1, double x2, double y2, InOutline inOutline,
                              TpolyPolyXYvalues& pieces) {
    // Appends the shape's part inside the rings to pieces and returns how the two lie: 0 no
    // intersection, 1 shape inside the rings, 2 rings inside the shape, 3 a partial overlap. The
    // window x1 to y2 limits how much of the rings is loaded.
    tp->loadForA(shape, rings, x1, y1, x2, y2);
    if (!tp->intersects())
        return 0;
    const Box ob = boxOf(rings);
    const Box inner = boxOf(shape);
    // B is only seen near the shape, so the overlay's containment flags are confirmed by the
    // boxes.
    if (tp->BinA() && ob.x1 >= inner.x1 && ob.y1 >= inner.y1 && ob.x2 <= inner.x2 &&
        ob.y2 <= inner.y2) {
        pieces.push_back(rings);
        return 2;
    }
    if (tp->AinB() && inner.x1 >= ob.x1 && inner.y1 >= ob.y1 && inner.x2 <= ob.x2 &&
        inner.y2 <= ob.y2) {
        pieces.push_back(shape);
        return 1;
    }
    TpolyPolyXYvalues both;
    tp->intersection(both);
    for (const TpolyXyValues& p : both) {
        // An intersection piece counts only if a point inside it passes the caller's outline test.
        // The result is 3 even when no piece passes.
        double x = 0, y = 0;
        if (interiorPoint(p, x, y) && inOutline(x, y))
            pieces.push_back(p);
    }
    return 3;
}

// Combines the steps of the outline polygons into one code. Steps of 2, 3 and 2 give 3, since a
// partial overlap outranks the rest. A step of 1 ends the search, because the whole shape has then
// been added.
int32_t TpolyAdd::clipToOutline(TgobArray& outline, const TpolyXyValues& shape,
                                TpolyPolyXYvalues& pieces) {
    pieces.clear();
    int32_t code = 0;
    const Box sb = boxOf(shape).grown(1);
    const auto inOutline = [&outline](double x, double y) { return outline.hitPoly(x, y) >= 0; };
    for (int32_t i = 0; i < outline.getcount(); ++i) {
        Tgob* o = outline.getItem(i);
        if (!isPolygonObject(o) || !sb.meets(*o))
            continue;
        const int32_t step =
            outlineStep(o->xy, shape, sb.x1, sb.y1, sb.x2, sb.y2, inOutline, pieces);
        if (step == 2) {
            // An outline polygon inside the shape; others may lie inside it too, so the search
            // goes on.
            code = std::max(code, 2);
        } else if (step == 1) {
            if (code == 0)
                code = 1;
            break;
        } else if (step == 3) {
            code = 3;
        }
    }
    return code;
}

// Appends to pieces without clearing them, unlike the overload that takes an array, so results of
// several calls can be collected.
void TpolyAdd::clipToOutline(const TpolyXyValues& outlineRings, const TpolyXyValues& shape,
                             TpolyPolyXYvalues& pieces) {
    const Box sb = boxOf(shape);
    clipToOutline(outlineRings, shape, pieces, sb.x1, sb.y1, sb.x2, sb.y2);
}

void TpolyAdd::clipToOutline(const TpolyXyValues& outlineRings, const TpolyXyValues& shape,
                             TpolyPolyXYvalues& pieces, double x1, double y1, double x2,
                             double y2) {
    if (outlineRings.empty() || shape.empty())
        return;
    const Box ob = boxOf(outlineRings);
    outlineStep(
        outlineRings, shape, x1, y1, x2, y2,
        [&](double x, double y) {
            return toolbox().inPolygon(x, y, outlineRings, ob.x1, ob.y1, ob.x2, ob.y2);
        },
        pieces);
}

// Subtracts the outline's polygons from the shape one after another and returns whether anything
// is left. If the first polygon splits the shape in two, the next is tried against both parts.
bool TpolyAdd::OutsideOutline(TgobArray& outline, const TpolyXyValues& shape,
                              TpolyPolyXYvalues& pieces) {
    pieces.clear();
    if (shape.empty())
        return false;
    pieces.push_back(shape);
    for (int32_t i = 0; i < outline.getcount() && !pieces.empty(); ++i) {
        Tgob* o = outline.getItem(i);
        if (!isPolygonObject(o) || o->xy.empty())
            continue;
        // Runs downwards because a cut piece is replaced by its parts at the same place, which
        // shifts just the entries already done for this polygon.
        for (size_t k = pieces.size(); k-- > 0;) {
            if (!boxOf(pieces[k]).meets(*o))
                continue;
            tp->load(pieces[k], o->xy);
            if (!tp->intersects())
                continue;
            TpolyPolyXYvalues keep;
            const bool rest = tp->Aonly(keep);
            const auto at = pieces.begin() + static_cast<std::ptrdiff_t>(k);
            if (tp->AinB() || !rest) {
                pieces.erase(at);
            } else if (tp->BinA() && !tp->cuts()) {
                // The outline polygon lies inside the piece, so its outer ring becomes a hole,
                // reversed to wind against the piece's outline.
                Txyvalues hole = o->xy[0];
                std::reverse(hole.begin(), hole.end());
                pieces[k].push_back(std::move(hole));
            } else {
                pieces.erase(at);
                pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(k), keep.begin(),
                              keep.end());
            }
        }
    }
    return !pieces.empty();
}

// Appends to lines the parts of the line that lie inside the outline's polygons. Polygons are
// treated one by one, so a part inside two overlapping ones is added twice.
void TpolyAdd::clipLineToOutline(TgobArray& outline, const Txyvalues& line, TpolyXyValues& lines) {
    if (line.size() < 2)
        return;
    const Box lb = boxOf(TpolyXyValues{line});
    const auto firstMidInside = [](const Txyvalues& l, const Tgob& o) {
        if (l.size() < 2)
            return false;
        // The midpoint of the first segment is tested, since the end of a broken part can lie on
        // the boundary, where inside and outside are hard to tell. For a segment from (0,0) to
        // (10,4) it is (5,2). A part does not cross the boundary, so one point speaks for it.
        const double x = (l[0].x + l[1].x) / 2, y = (l[0].y + l[1].y) / 2;
        return toolbox().inPolygon(x, y, o.xy);
    };
    for (int32_t i = 0; i < outline.getcount(); ++i) {
        Tgob* o = outline.getItem(i);
        if (!isPolygonObject(o) || !lb.meets(*o))
            continue;
        if (intersector().intersects(line, o->xy)) {
            TpolyXyValues parts;
            intersector().breakLine(line, parts);
            for (const Txyvalues& part : parts)
                if (firstMidInside(part, *o))
                    lines.push_back(part);
        } else if (firstMidInside(line, *o)) {
            lines.push_back(line);
        }
    }
}

} // namespace qv

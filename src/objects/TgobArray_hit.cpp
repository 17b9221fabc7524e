/*
 * Finds the objects of a TgobArray that lie at a point or meet a box, circle, line or polygon. The
 * point tests run through doHit and the area tests through areaHit, and both first ask narrowHits
 * for candidates from a spatial index and walk all slots when it declines. Candidates are then
 * checked by kind, state and box before the exact geometry is tested with the shared TlineMan. The
 * tests that go through these two leave their records in the array's hit list, which is cleared at
 * the start, so a result has to be read before the next such test.
 */
#include "foundation/ThitList.h"
#include "geometry/TlineMan.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TgobIndex.h"

#include <algorithm>
#include <bitset>

namespace qv {

namespace {

const std::bitset<256>& everyKind() {
    static const std::bitset<256> s = typeSet({obPoint, obLine, obPolygon, obText});
    return s;
}

bool inSet(const std::bitset<256>& types, int32_t obtype) {
    // The range is checked first because bitset::test throws for a position outside the set.
    return obtype >= 0 && obtype < 256 && types.test(static_cast<std::size_t>(obtype));
}

// Touching boxes meet.
bool boxesMeet(const Tgob& gob, double x1, double y1, double x2, double y2) {
    return x1 <= gob.x2 && x2 >= gob.x1 && y1 <= gob.y2 && y2 >= gob.y1;
}

} // namespace

// True means that hitCandidates holds the slots to look at; false means that the caller must walk
// them all. The candidates last only until the next call that fills them, and they still need the
// caller's own tests.
bool TgobArray::narrowHits(double qx1, double qy1, double qx2, double qy2, bool loads) {
    const int32_t n = getcount();
    if (n < hitIndexPolicy.minimumSlots)
        return false;
    if (!hitIndex)
        hitIndex = std::make_unique<TgobIndex>();
    TgobIndex& ix = *hitIndex;
    if (!ix.sameSlots(slotGeneration, n)) {
        // Rent before buying: a collection whose slots change between tests is walked.
        if (ix.scannedGeneration != slotGeneration) {
            ix.scannedGeneration = slotGeneration;
            ix.scansSinceChange = 0;
        }
        // Each test after a change uses up one allowed walk. If scansBeforeBuild were 2, the first
        // two tests would walk and the third would build the index; another change in between
        // starts the count again.
        if (ix.scansSinceChange < hitIndexPolicy.scansBeforeBuild) {
            ++ix.scansSinceChange;
            return false;
        }
        ix.build(*this, slotGeneration);
    }
    // Slots may be unchanged while the index still cannot be brought up to date; it is then
    // rebuilt at once, without a waiting period.
    if (!ix.catchUp(*this))
        ix.build(*this, slotGeneration);
    // A walk that loads slots must load the same ones in the same order.
    if (loads && ix.emptySlots() > 0 && onGetItem.assigned())
        return false;
    hitCandidates.clear();
    ix.query(qx1, qy1, qx2, qy2, hitCandidates);
    return true;
}

// Each object gives at most one record, and a hit on its outline takes precedence over a hit
// inside. With oneOnly the walk ends at the first record. hittest collects the hit types of all
// records, and polyIn is the last visited polygon found to hold the point away from its outline,
// or -1.
bool TgobArray::doHit(ThitList& list, bool withInside, const std::bitset<256>& types, bool oneOnly,
                      double snap, double x, double y) {
    list.clear();
    hittest = 0;
    polyIn = -1;
    TlineMan& lm = toolbox();
    // Set before any PointOnLine call, as the code below reads u == 0 as a hit on a vertex.
    lm.snaptocorners = true;
    const auto record = [&](int32_t slot, const Tgob& gob, int32_t hittype) -> Thitrec& {
        Thitrec& h = list.item(list.add());
        h.index = slot;
        h.obType = gob.obType();
        h.uid = static_cast<int32_t>(gob.uid);
        h.hittype = hittype;
        hittest |= hittype;
        return h;
    };
    // Visits one slot; false once a one-hit test has its record.
    const auto visit = [&](int32_t i) {
        if (oneOnly && list.count() > 0)
            return false;
        const Tgob* gob = slot(i);
        // Returning true only passes over this object; the walk goes on with the next slot.
        if (!gob || gob->state == 128 || !inSet(types, gob->obType()))
            return true;
        if (!boxesMeet(*gob, x - snap, y - snap, x + snap, y + snap))
            return true;
        const int32_t obtype = gob->obType();
        // A point, or a text with a single vertex, has no segment to measure against, so the box
        // test above already decides the hit.
        if (obtype == obPoint || (obtype == obText && !gob->xy.empty() && gob->xy[0].size() == 1)) {
            if (gob->xy.empty() || gob->xy[0].empty())
                return true;
            Thitrec& h = record(i, *gob, 36);
            h.vertex = 0;
            h.u = 0;
            h.loop = 0;
            h.x = gob->xy[0][0].x;
            h.y = gob->xy[0][0].y;
            return true;
        }
        bool onPart = false;
        for (std::size_t p = 0; p < gob->xy.size() && !onPart; ++p) {
            const Txyvalues& part = gob->xy[p];
            int32_t vertex = 0;
            double u = 0;
            // The first part that answers ends the loop, so with several parts in reach the lowest
            // part number is reported.
            if (!lm.PointOnLine(x, y, snap, part, vertex, u))
                continue;
            onPart = true;
            int32_t hittype = 2;
            double hx = lm.xc();
            double hy = lm.yc();
            // The type is a sum of bits: 2 for the outline, 4 more on a vertex, 8 on the first and
            // 16 on the last one. The first vertex of a line thus gives 14, its last 22 and one in
            // between 6. On a vertex the record takes the vertex's own coordinates instead of the
            // computed foot point.
            if (u == 0) {
                hittype = 6;
                if (vertex == 0)
                    hittype += 8;
                if (static_cast<std::size_t>(vertex) + 1 == part.size())
                    hittype += 16;
                if (vertex >= 0 && static_cast<std::size_t>(vertex) < part.size()) {
                    hx = part[static_cast<std::size_t>(vertex)].x;
                    hy = part[static_cast<std::size_t>(vertex)].y;
                }
            }
            if (obtype == obPoint)
                hittype += 32;
            if (obtype == obText) {
                // A text answers on its baseline only when it is stretched along it.
                if (u != 0 && gob->hJustify() != 32)
                    break;
                hittype += 64;
            }
            Thitrec& h = record(i, *gob, hittype);
            h.vertex = vertex;
            h.u = u;
            h.loop = static_cast<int32_t>(p);
            h.x = hx;
            h.y = hy;
            // 24 is 8 + 16, so either end of a part sets the flag for the whole list.
            if ((hittype & 24) != 0)
                list.isAnEnd = true;
        }
        // polyIn is set even when withInside is false. An edge test can therefore return false and
        // still tell which polygon surrounds the point.
        if (!onPart && obtype == obPolygon && lm.inPolygon(x, y, gob->xy)) {
            if (withInside)
                record(i, *gob, 1);
            polyIn = i;
        }
        return true;
    };
    if (narrowHits(x - snap, y - snap, x + snap, y + snap, false)) {
        for (const int32_t i : hitCandidates)
            if (!visit(i))
                break;
    } else {
        for (int32_t i = 0; i < getcount(); ++i)
            if (!visit(i))
                break;
    }
    // Marks each record with the address of this array, so that its slot number can be matched to
    // the collection it belongs to.
    const auto self = reinterpret_cast<std::intptr_t>(this);
    for (int32_t k = 0; k < list.count(); ++k)
        list.item(k).tag = self;
    return list.count() > 0;
}

bool TgobArray::hit(double x, double y, double snap) {
    return doHit(*fhits, true, everyKind(), false, snap, x, y);
}

bool TgobArray::hit(const std::bitset<256>& types, double x, double y, double snap) {
    return doHit(*fhits, true, types, false, snap, x, y);
}

int32_t TgobArray::hitOne(double x, double y, double snap) {
    // With oneOnly set the list holds at most one record, so item 0 is the answer; -1 stands for
    // no hit.
    return doHit(*fhits, true, everyKind(), true, snap, x, y) ? fhits->item(0).index : -1;
}

int32_t TgobArray::hitPoly(double x, double y) {
    static const std::bitset<256> polygons = typeSet({obPolygon});
    // A snap of 0 shrinks the search box to the point itself, and a polygon is found by its inside
    // as well as by its outline.
    return doHit(*fhits, true, polygons, true, 0, x, y) ? fhits->item(0).index : -1;
}

bool TgobArray::hitEdge(double x, double y, double snap) {
    static const std::bitset<256> edges = typeSet({obLine, obPolygon});
    return doHit(*fhits, false, edges, false, snap, x, y);
}

bool TgobArray::hitEdge(bool oneOnly, double x, double y, double snap) {
    static const std::bitset<256> edges = typeSet({obPoint, obLine, obPolygon});
    return doHit(*fhits, false, edges, oneOnly, snap, x, y);
}

// The result may hold slots that do not meet the box: when the index declines, it is simply every
// slot number from 0 up, empty ones included. Callers must test each slot. out is a copy, so later
// hit tests do not disturb it.
void TgobArray::boxCandidates(double qx1, double qy1, double qx2, double qy2,
                              std::vector<int32_t>& out) {
    out.clear();
    if (narrowHits(qx1, qy1, qx2, qy2, false)) {
        out = hitCandidates;
        return;
    }
    out.reserve(a.size());
    for (int32_t i = 0; i < getcount(); ++i)
        out.push_back(i);
}

// Only the first loop counts, so a point within a hole still finds its polygon. The lowest
// matching slot is returned on a full walk, and the hit list is left alone.
int32_t TgobArray::hitPolyOuterLoop(double x, double y) {
    const TlineMan& lm = toolbox();
    const auto holds = [&](int32_t i) {
        const Tgob* gob = getItem(i);
        return gob && gob->obType() == obPolygon && !gob->xy.empty() && gob->x1 <= x &&
               x <= gob->x2 && gob->y1 <= y && y <= gob->y2 && lm.inLoop(x, y, gob->xy[0]);
    };
    // The last argument is true because holds() goes through getItem, which can load a slot.
    // narrowHits then declines when skipping empty slots would change what gets loaded.
    if (narrowHits(x, y, x, y, true)) {
        for (const int32_t i : hitCandidates)
            if (holds(i))
                return i;
        return -1;
    }
    for (int32_t i = 0; i < getcount(); ++i)
        if (holds(i))
            return i;
    return -1;
}

// The shared walk of the area tests: every loaded candidate of the set whose box meets the
// search box and whose geometry passes the test. A walk that refreshes every candidate's box
// first visits every slot.
template <class Test>
bool TgobArray::areaHit(const std::bitset<256>& types, bool refreshBoxes, double bx1, double by1,
                        double bx2, double by2, Test test) {
    ThitList& list = hits();
    list.clear();
    const auto visit = [&](int32_t i) {
        Tgob* gob = getItem(i);
        if (!gob || gob->state == 128 || !inSet(types, gob->obType()))
            return;
        // The refresh has to come before the box test, which would otherwise judge the object by
        // an outdated box.
        if (refreshBoxes)
            gob->updateBounds(true);
        if (!boxesMeet(*gob, bx1, by1, bx2, by2))
            return;
        // The geometry test sees a text as a point, while the record below keeps the object's real
        // kind.
        const int32_t asType = gob->obType() == obText ? obPoint : gob->obType();
        if (!test(*gob, asType))
            return;
        Thitrec& h = list.item(list.add());
        h.index = i;
        h.obType = gob->obType();
    };
    if (!refreshBoxes && narrowHits(bx1, by1, bx2, by2, true)) {
        for (const int32_t i : hitCandidates)
            visit(i);
    } else {
        for (int32_t i = 0; i < getcount(); ++i)
            visit(i);
    }
    return list.count() > 0;
}

bool TgobArray::BoxHit(double cx1, double cy1, double cx2, double cy2) {
    return BoxHit(everyKind(), cx1, cy1, cx2, cy2);
}

bool TgobArray::BoxHit(const std::bitset<256>& types, double cx1, double cy1, double cx2,
                       double cy2) {
    // The corners may come in any order: (10, 0) and (0, 5) become the box from (0, 0) to (10, 5).
    const double bx1 = std::min(cx1, cx2), by1 = std::min(cy1, cy2);
    const double bx2 = std::max(cx1, cx2), by2 = std::max(cy1, cy2);
    TlineMan& lm = toolbox();
    return areaHit(types, false, bx1, by1, bx2, by2, [&](const Tgob& gob, int32_t t) {
        return lm.BoxHit(gob.xy, t, gob.x1, gob.y1, gob.x2, gob.y2, bx1, by1, bx2, by2);
    });
}

bool TgobArray::CircleHit(double x, double y, double radius) {
    return CircleHit(everyKind(), x, y, radius);
}

bool TgobArray::CircleHit(const std::bitset<256>& types, double x, double y, double radius) {
    TlineMan& lm = toolbox();
    // The square around the circle is only the first sieve; objects that reach just its corners
    // are left to the exact test.
    return areaHit(types, false, x - radius, y - radius, x + radius, y + radius,
                   [&](const Tgob& gob, int32_t t) {
                       return lm.CircleHit(gob.xy, t, gob.x1, gob.y1, gob.x2, gob.y2, x, y, radius);
                   });
}

bool TgobArray::LineHit(const Txyvalues& line, double snap) {
    return LineHit(everyKind(), line, snap);
}

bool TgobArray::LineHit(const std::bitset<256>& types, const Txyvalues& line, double snap) {
    TlineMan& lm = toolbox();
    double lx1 = 0, ly1 = 0, lx2 = 0, ly2 = 0;
    lm.bounds(lx1, ly1, lx2, ly2, line);
    // This is the one area test that refreshes the boxes, so it visits every slot and does not use
    // the index. The box of the line is widened by snap on all sides, so that objects beside the
    // line but within reach are not sorted out early.
    return areaHit(types, true, lx1 - snap, ly1 - snap, lx2 + snap, ly2 + snap,
                   [&](const Tgob& gob, int32_t t) {
                       return lm.LineHit(gob.xy, t, gob.x1, gob.y1, gob.x2, gob.y2, line, snap);
                   });
}

bool TgobArray::PolyHit(const Txyvalues& polygon) {
    return PolyHit(everyKind(), polygon);
}

bool TgobArray::PolyHit(const std::bitset<256>& types, const Txyvalues& polygon) {
    // A single polygon is tested as a set with one ring, so both forms share the code below.
    return PolyHit(types, TpolyXyValues{polygon});
}

bool TgobArray::PolyHit(const std::bitset<256>& types, const TpolyXyValues& rings) {
    TlineMan& lm = toolbox();
    double px1 = 0, py1 = 0, px2 = 0, py2 = 0;
    // The search box spans all rings together.
    lm.bounds(px1, py1, px2, py2, rings);
    return areaHit(types, false, px1, py1, px2, py2, [&](const Tgob& gob, int32_t t) {
        return lm.PolyHit(gob.xy, t, gob.x1, gob.y1, gob.x2, gob.y2, rings);
    });
}

} // namespace qv

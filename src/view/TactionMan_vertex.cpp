// The action manager's vertex and shape actions (101 to 111).
//
// A polygon's rings are closed: the last vertex repeats the first. Its closing vertex counts as
// vertex 0, so deleting or moving either keeps the ring closed. A ring never drops below four
// vertices and a line below two: such deletions are refused.
#include "view/TactionMan.h"

#include "foundation/ThitList.h"
#include "foundation/Thitrec.h"
#include "geometry/TlineMan.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "view/TbackUpLive.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace qv {

namespace {

// Asks ringOf for no vertex check.
constexpr int32_t kAnyVertex = INT32_MIN;

// Multipolygons count as polygons for the ring rules, while splitLine tests for the plain type
// itself.
bool isPolygon(const Tgob& ob) {
    return ob.fobtype == obPolygon || ob.fobtype == obMultipolygon;
}

bool isLine(const Tgob& ob) {
    return ob.fobtype == obLine;
}

// Both coordinates differ by less than a millimetre.
bool eq(const xyrec& a, const xyrec& b) {
    // Both limits are strict, so a difference of 0.0005 on each axis counts as the same point and
    // 0.002 on either does not.
    return std::fabs(a.x - b.x) < 0.001 && std::fabs(a.y - b.y) < 0.001;
}

bool ringClosed(const Txyvalues& ring) {
    // Unlike eq, this compares exactly: a ring whose ends are merely close counts as open. A
    // single vertex is not a closed ring.
    return ring.size() > 1 && ring.front().x == ring.back().x && ring.front().y == ring.back().y;
}

double segment(const xyrec& a, const xyrec& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The fewest vertices a ring of the object may keep.
std::size_t fewestVertices(const Tgob& ob) {
    // Four is a closed triangle: three corners and the repeated first one. Anything that is
    // neither polygon nor line may go down to one vertex.
    if (isPolygon(ob))
        return 4;
    return isLine(ob) ? 2 : 1;
}

} // namespace

// The gate in front of the shape edits: it turns indexes from the caller into an object whose ring
// can be used without further range checks. The default pending values of -1 are refused, and
// since kAnyVertex is a different number, a vertex left unset does not pass as "any".
Tgob* TactionMan::ringOf(int32_t index, int32_t loop, int32_t vertex) {
    if (index < 0 || index >= g->count() || loop < 0)
        return nullptr;
    Tgob* ob = g->getItem(index);
    if (!ob || loop >= static_cast<int32_t>(ob->xy.size()))
        return nullptr;
    const auto n = static_cast<int32_t>(ob->xy[static_cast<std::size_t>(loop)].size());
    if (vertex != kAnyVertex && (vertex < 0 || vertex >= n))
        return nullptr;
    return ob;
}

// Hits replace the pending fields for 101 to 103 only; the higher codes ignore them. With several
// hits the action succeeds if at least one edit did.
bool TactionMan::executeVertex(int32_t code) {
    bool done = false;
    const bool withHits = (code >= 101 && code <= 103) && hits && hits->count() > 0;
    if (withHits) {
        // The new position of 102 and 103 is the first hit's.
        const double x = hits->item(0).x;
        const double y = hits->item(0).y;
        for (int32_t i = 0; i < hits->count(); ++i) {
            const Thitrec& h = hits->item(i);
            // The call stands left of the ||, so the edit runs for each hit even after an earlier
            // one succeeded. The other way round, the loop would stop editing at the first
            // success.
            if (code == 101)
                done = deleteVertex(h.index, h.loop, h.vertex) || done;
            else if (code == 102)
                done = moveVertex(h.index, h.loop, h.vertex, x, y) || done;
            else // a hit names the first vertex of the segment it lies on
                done = insertVertex(h.index, h.loop, h.vertex + 1, x, y) || done;
        }
    } else {
        switch (code) {
        case 101:
            done = deleteVertex(pendingIndex, pendingLoop, pendingVertex);
            break;
        case 102:
            done = moveVertex(pendingIndex, pendingLoop, pendingVertex, pendingX, pendingY);
            break;
        case 103:
            done = insertVertex(pendingIndex, pendingLoop, pendingVertex, pendingX, pendingY);
            break;
        case 104:
            done = deleteRing(pendingIndex, pendingLoop);
            break;
        case 105:
            done = pendingIndex >= 0 && pendingIndex < g->count() && g->Delete(pendingIndex);
            break;
        case 106:
            done = splitLine(pendingIndex, pendingVertex, pendingU);
            break;
        case 107:
            done = absorbIslands(pendingIndex);
            break;
        case 108:
            done = toPolygon(pendingIndex);
            break;
        case 109:
            done = joinLines(pendingIndex, pendingIndex2);
            break;
        case 110:
            done = extendLine(pendingIndex, pendingVertex, pendingValue);
            break;
        case 111:
            done = reverseLine(pendingIndex);
            break;
        default:
            return false;
        }
    }
    return edited(done, "vertex operation");
}

// The snapshot is asked for even when nothing was done; only the change flag depends on done.
bool TactionMan::edited(bool done, const std::string& clue) {
    if (done)
        g->setChanged(true);
    if (bul)
        bul->DelayedSave(clue);
    return done;
}

bool TactionMan::deleteVertex(int32_t index, int32_t loop, int32_t vertex) {
    Tgob* ob = ringOf(index, loop, vertex);
    // Deleting takes one vertex away, so a ring already at the minimum is refused: a closed ring
    // of five may become four, one of four may not shrink.
    if (!ob || ob->xy[static_cast<std::size_t>(loop)].size() <= fewestVertices(*ob))
        return false;
    return setVertex(*ob, loop, vertex, nullptr);
}

bool TactionMan::moveVertex(int32_t index, int32_t loop, int32_t vertex, double x, double y) {
    Tgob* ob = ringOf(index, loop, vertex);
    const xyrec to{x, y};
    return ob && setVertex(*ob, loop, vertex, &to);
}

// The caller must have checked ring and vertex, since nothing is tested here. Whether the ring is
// closed is recorded before the edit, because removing vertex 0 breaks that equality.
bool TactionMan::setVertex(Tgob& ob, int32_t loop, int32_t vertex, const xyrec* to) {
    Txyvalues& ring = ob.xy[static_cast<std::size_t>(loop)];
    const bool closedPolygon = isPolygon(ob) && ringClosed(ring);
    auto v = static_cast<std::size_t>(vertex);
    if (closedPolygon && v == ring.size() - 1)
        v = 0;
    if (to)
        ring[v] = *to;
    else
        ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(v));
    // In A B C D A, deleting vertex 0 leaves B C D A; copying the front over the back gives B C D
    // B, closed again. Moving vertex 0 needs the same copy.
    if (closedPolygon && v == 0)
        ring.back() = ring.front();
    ob.updateBounds();
    return true;
}

bool TactionMan::insertVertex(int32_t index, int32_t loop, int32_t at, double x, double y) {
    // The position must be that of an existing vertex, so a point can go in front of the last
    // vertex but not behind it.
    Tgob* ob = ringOf(index, loop, at);
    if (!ob)
        return false;
    Txyvalues& ring = ob->xy[static_cast<std::size_t>(loop)];
    const bool closedPolygon = isPolygon(*ob) && ringClosed(ring);
    ring.insert(ring.begin() + at, xyrec{x, y});
    // In front of the first vertex of a ring: the new vertex closes it.
    if (closedPolygon && at == 0)
        ring.back() = ring.front();
    ob->updateBounds();
    return true;
}

bool TactionMan::deleteRing(int32_t index, int32_t loop) {
    Tgob* ob = ringOf(index, loop, kAnyVertex);
    // Ring 0 is the outer one and cannot be deleted this way; only the rings after it can.
    if (!ob || !isPolygon(*ob) || loop < 1)
        return false;
    ob->xy.erase(ob->xy.begin() + loop);
    ob->updateBounds();
    return true;
}

// Cuts an object of one ring on the segment that starts at `vertex`. A line becomes two objects,
// the second with the properties of the first. A polygon stays one object and turns into a line
// that starts and ends at the cut.
bool TactionMan::splitLine(int32_t index, int32_t vertex, double u) {
    Tgob* ob = ringOf(index, 0, kAnyVertex);
    if (!ob || (ob->fobtype != obLine && ob->fobtype != obPolygon) || ob->xy.size() != 1)
        return false;
    Txyvalues& ring = ob->xy[0];
    // The last vertex starts no segment, so it is refused as well.
    if (vertex < 0 || vertex >= static_cast<int32_t>(ring.size()) - 1)
        return false;
    if (ob->fobtype == obLine) {
        Txyvalues second;
        if (!lineman->splitChain(ring, second, vertex, u))
            return false;
        ob->updateBounds();
        Tgob* part = g->add(obLine, second);
        part->inherit(*ob, true);
        part->updateBounds();
        return true;
    }
    // At vertex 0 with u 0 the closed ring already starts and ends at the cut, so only the type
    // has to change.
    if (vertex > 0 || u > 0) {
        Txyvalues second;
        if (!lineman->splitChain(ring, second, vertex, u))
            return false;
        // The ring now runs from the cut round to the cut.
        second.pop_back();
        second.insert(second.end(), ring.begin(), ring.end());
        ring = std::move(second);
    }
    ob->setType(obLine);
    ob->seedx = seedNotComputed;
    ob->updateBounds();
    return true;
}

// Fills the holes of a polygon and deletes the other polygons whose seed point lies inside its
// outer ring. A polygon without holes is refused.
bool TactionMan::absorbIslands(int32_t index) {
    Tgob* target = ringOf(index, 0, kAnyVertex);
    if (!target || !isPolygon(*target) || target->xy.size() < 2)
        return false;
    // The outer ring is tested alone: with the holes included, the islands lying in them would
    // count as outside.
    const TpolyXyValues outer{target->xy[0]};
    target->xy.resize(1);
    target->updateBounds();
    std::vector<char> marked(static_cast<std::size_t>(g->count()), 0);
    for (int32_t i = g->count() - 1; i >= 0; --i) {
        Tgob* ob = g->getItem(i);
        if (!ob || ob == target || !isPolygon(*ob))
            continue;
        // Polygons whose box does not meet the target's are skipped cheaply, before a seed is
        // computed for them.
        if (ob->x2 < target->x1 || ob->x1 > target->x2 || ob->y2 < target->y1 ||
            ob->y1 > target->y2)
            continue;
        // Clearing the seed first makes sure that an old one is not taken for the result of
        // getseed.
        ob->seedx = seedNotComputed;
        g->getseed(*ob);
        if (ob->seedx != seedNotComputed && lineman->inPolygon(ob->seedx, ob->seedy, outer))
            marked[static_cast<std::size_t>(i)] = 1;
    }
    // Marking first and deleting once keeps the indexes valid throughout the loop.
    g->DeleteMarked(marked);
    return true;
}

bool TactionMan::toPolygon(int32_t index) {
    Tgob* ob = ringOf(index, 0, kAnyVertex);
    // Three vertices are the least that can enclose an area. Only the first part is tested;
    // further parts that are shorter stay open.
    if (!ob || !isLine(*ob) || ob->xy[0].size() < 3)
        return false;
    // A polygon's rings are closed whatever the line was.
    for (Txyvalues& ring : ob->xy)
        if (ring.size() >= 3 && !ringClosed(ring))
            lineman->closeLoop(ring);
    ob->setType(obPolygon);
    // The seed belonged to the line, so it is marked as not computed for the new shape.
    ob->seedx = seedNotComputed;
    ob->updateBounds();
    return true;
}

// Joins the first parts of two lines that share an end, within the tolerance of eq. Line a keeps
// its direction and properties and takes over the points, and b is deleted. When no ends meet,
// both stay as they were.
bool TactionMan::joinLines(int32_t a, int32_t b) {
    if (a == b)
        return false;
    Tgob* la = ringOf(a, 0, kAnyVertex);
    Tgob* lb = ringOf(b, 0, kAnyVertex);
    if (!la || !lb || !isLine(*la) || !isLine(*lb) || la->xy[0].empty() || lb->xy[0].empty())
        return false;
    Txyvalues& pa = la->xy[0];
    Txyvalues pb = lb->xy[0];
    // The shared end is kept once, A's copy of it.
    if (eq(pa.front(), pb.front())) {
        // With A = P Q and B = P R S, B is turned to S R P and put in front without its last
        // point, which gives S R P Q.
        std::reverse(pb.begin(), pb.end());
        pa.insert(pa.begin(), pb.begin(), pb.end() - 1);
    } else if (eq(pa.front(), pb.back())) {
        pa.insert(pa.begin(), pb.begin(), pb.end() - 1);
    } else if (eq(pa.back(), pb.front())) {
        pa.insert(pa.end(), pb.begin() + 1, pb.end());
    } else if (eq(pa.back(), pb.back())) {
        std::reverse(pb.begin(), pb.end());
        pa.insert(pa.end(), pb.begin() + 1, pb.end());
    } else {
        return false;
    }
    // The bounds are updated before the deletion, which can shift the indexes of later objects.
    la->updateBounds();
    g->Delete(b);
    return true;
}

// A positive distance lengthens the line straight on, a negative one shortens it along its course.
// Vertex 0 means the start, any other value the end. The work is done on a copy, so a refusal
// leaves the object unchanged.
bool TactionMan::extendLine(int32_t index, int32_t vertex, double distance) {
    Tgob* ob = ringOf(index, 0, kAnyVertex);
    if (!ob || !isLine(*ob) || distance == 0 || !std::isfinite(distance))
        return false;
    Txyvalues line = ob->xy[0];
    if (line.size() < 2)
        return false;
    const bool atStart = vertex == 0;
    // Work at the back: the start is handled on the reversed line.
    if (atStart)
        std::reverse(line.begin(), line.end());
    if (distance > 0) {
        const xyrec end = line.back();
        const xyrec next = line[line.size() - 2];
        const double h = segment(end, next);
        if (h == 0)
            return false;
        // With the end at (10, 0), the vertex before it at (0, 0) and distance 5, h is 10 and the
        // new end is (15, 0). A last segment of zero length has no direction and was refused
        // above.
        line.back() =
            xyrec{end.x + distance / h * (end.x - next.x), end.y + distance / h * (end.y - next.y)};
    } else {
        double rest = -distance;
        double total = 0;
        for (std::size_t i = 1; i < line.size(); ++i)
            total += segment(line[i - 1], line[i]);
        // Shortening by the full length or more would leave no line.
        if (rest >= total)
            return false;
        // Whole segments are dropped while they fit into the rest, but two vertices remain. For
        // (0, 0), (10, 0), (14, 0) and distance -6, the last 4 go and 2 are left; the end then
        // moves by f = 0.2 of the remaining 10, to (8, 0).
        while (rest > 0 && line.size() > 2) {
            const double h = segment(line.back(), line[line.size() - 2]);
            if (h <= rest) {
                line.pop_back();
                rest -= h;
                continue;
            }
            break;
        }
        const xyrec end = line.back();
        const xyrec next = line[line.size() - 2];
        const double h = segment(end, next);
        if (rest > 0 && h > 0) {
            // The limit of 1 keeps rounding in the summed lengths from pushing the end past the
            // next vertex.
            const double f = std::min(rest / h, 1.0);
            line.back() = xyrec{end.x + f * (next.x - end.x), end.y + f * (next.y - end.y)};
        }
    }
    if (atStart)
        std::reverse(line.begin(), line.end());
    ob->xy[0] = std::move(line);
    ob->updateBounds();
    return true;
}

bool TactionMan::reverseLine(int32_t index) {
    Tgob* ob = ringOf(index, 0, kAnyVertex);
    if (!ob || !isLine(*ob))
        return false;
    // Both the order of the parts and the points in each are turned, so A B, C D becomes D C, B A
    // and the whole line runs backwards.
    std::reverse(ob->xy.begin(), ob->xy.end());
    for (Txyvalues& part : ob->xy)
        std::reverse(part.begin(), part.end());
    ob->updateBounds();
    return true;
}

} // namespace qv

// The action manager's buffers, cuts and topology actions (120 to 135).
#include "view/TactionMan.h"

#include "geometry/TbufferLite.h"
#include "geometry/TlineMan.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TwriteDra.h"
#include "topology/TbufferPolys.h"
#include "topology/TpolyNet.h"
#include "topology/TpolyTidy.h"
#include "view/TbackUpLive.h"
#include "view/TpolyAdd.h"

#include <cmath>
#include <numbers>

namespace qv {

namespace {

// A ring ends on its first vertex.
void closeRing(Txyvalues& ring) {
    // The ends are compared exactly, without a tolerance. Points A, B, C become A, B, C, A, a ring
    // that already ends on A is left alone, and fewer than three points stay as they are.
    if (ring.size() >= 3 && (ring.front().x != ring.back().x || ring.front().y != ring.back().y))
        ring.push_back(ring.front());
}

// Replaces the collection's objects with copies of the others', keeping its columns.
void replaceObjects(TgobArray& g, TgobArray& with) {
    // The copy is complete before g is emptied, so the result does not depend on what clearing g
    // does to the objects in `with`.
    TgobArray copy;
    copy.append(with, true, false);
    g.clearObjects();
    g.append(copy, true, false);
    g.updateBounds();
}

} // namespace

// A code without a case returns at once and asks for no snapshot. The others end in edited, which
// asks for one even when done is false.
bool TactionMan::executeTopo(int32_t code) {
    bool done = false;
    switch (code) {
    case 120:
        done = bufferPolygon();
        break;
    case 121:
        done = bufferLine();
        break;
    case 122:
        done = circle();
        break;
    case 123:
        done = cutWithLine();
        break;
    case 124: {
        Tgob* a = g->getItem(pendingIndex);
        Tgob* b = g->getItem(pendingIndex2);
        // Both objects must exist, differ and be plain polygons before Join is called; the &&
        // chain stops at the first test that fails.
        done = a && b && pendingIndex != pendingIndex2 && a->fobtype == obPolygon &&
               b->fobtype == obPolygon && overlay().Join(*g, pendingIndex, pendingIndex2);
        break;
    }
    case 125: {
        Tgob* a = g->getItem(pendingIndex);
        Tgob* b = g->getItem(pendingIndex2);
        if (!a || !b || a == b)
            break;
        // A nonzero pendingX selects the overload that works on the two objects with the pending
        // coordinates. Zero selects the one that works on the whole layer by index, and the action
        // then answers false.
        if (pendingX != 0) {
            done = overlay().SnapAtoB(*a, *b, 0, pendingX, pendingY);
        } else {
            (void)overlay().SnapAtoB(*g, pendingIndex, pendingIndex2);
            done = false;
        }
        break;
    }
    case 128:
        done = merge();
        break;
    case 129:
        overlay();
        tidier().linesToPolygons(*g);
        done = true;
        break;
    case 130:
        overlay();
        tidier().eliminateOverlaps(*g, pendingValue);
        done = true;
        break;
    case 132:
    case 133:
    case 134:
        done = replaceWithBorders(code);
        break;
    case 135: {
        Tgob* ob = g->getItem(pendingIndex);
        if (ob && ob->fobtype == obPolygon) {
            overlay().CutWithPoly(*g, pendingIndex);
            done = true;
        }
        break;
    }
    default:
        return false;
    }
    return edited(done, "topography");
}

// Buffers one polygon through a collection of its own, because the builder takes a whole
// collection. Options 0 and 2 differ only in the last argument of PolygonBuffers, and option 1
// builds the zone outside. The pieces go to a file when a name is pending, otherwise into the live
// layer.
bool TactionMan::bufferPolygon() {
    overlay();
    Tgob* source = g->getItem(pendingIndex);
    if (!source || source->fobtype != obPolygon || !(pendingValue > 0))
        return false;
    TgobArray one;
    one.append(*g, true, false);
    // Only the chosen polygon: the copy of every other object is dropped.
    std::vector<char> others(static_cast<std::size_t>(one.count()), 1);
    // This relies on the copies standing in the same order as the objects of g, so that
    // pendingIndex means the same polygon in both.
    others[static_cast<std::size_t>(pendingIndex)] = 0;
    one.DeleteMarked(others);
    TgobArray results;
    bool ran = false;
    switch (pendingOption) {
    case 0:
    case 2:
        ran = buffers().PolygonBuffers(one, TbufferPolys::noField, pendingValue, results,
                                       pendingOption == 0);
        break;
    case 1:
        ran = buffers().ExternalBuffers(one, TbufferPolys::noField, pendingValue, results);
        break;
    default:
        return false;
    }
    if (!ran || results.count() == 0)
        return false;
    // With a file name the live layer gets no new polygons, and the source stays even when
    // pendingRetain is false.
    if (!pendingFilename.empty()) {
        TwriteDra writer;
        return writer.write(results, pendingFilename);
    }
    for (int32_t i = 0; i < results.count(); ++i) {
        Tgob* r = results.getItem(i);
        if (!r || r->xy.empty())
            continue;
        Tgob* ob = g->add(obPolygon, r->xy);
        // Pieces of a polygon's own buffer keep its properties; the zone outside is no one's.
        if (pendingOption != 1)
            ob->inherit(*source, true);
        ob->updateBounds();
    }
    // The new polygons went to the end: the source's index still holds.
    if (!pendingRetain)
        g->Delete(pendingIndex);
    g->updateBounds();
    return true;
}

// Options 12 and 14 give lines, one object per piece. Options 10, 11 and 13 give a single polygon
// that has all the pieces as its rings. The source line stays in the layer.
bool TactionMan::bufferLine() {
    Tgob* source = g->getItem(pendingIndex);
    if (!source || source->fobtype != obLine || source->xy.empty() || !(pendingValue > 0))
        return false;
    const Txyvalues& line = source->xy[0];
    TbufferLite buffer(*lineman);
    switch (pendingOption) {
    case 10:
        buffer.ExecuteRoundEnded(line, pendingValue, true);
        break;
    case 11:
        buffer.ExecuteRightArea(line, pendingValue);
        break;
    case 12:
        buffer.ExecuteRightLine(line, pendingValue);
        break;
    case 13:
        buffer.ExecuteLeftArea(line, pendingValue);
        break;
    case 14:
        buffer.ExecuteLeftLine(line, pendingValue);
        break;
    default:
        return false;
    }
    TpolyXyValues pieces;
    // A piece with fewer than two points can be neither a line nor a ring, so it is dropped before
    // the test for an empty result.
    for (const Txyvalues& piece : buffer.results)
        if (piece.size() >= 2)
            pieces.push_back(piece);
    if (pieces.empty())
        return false;
    if (pendingOption == 12 || pendingOption == 14) {
        for (const Txyvalues& piece : pieces)
            g->add(obLine, piece)->updateBounds();
        return true;
    }
    for (Txyvalues& ring : pieces)
        closeRing(ring);
    Tgob* ob = g->add(obPolygon, pieces);
    ob->updateBounds();
    (void)ob->getarea(); // puts the rings the program's way round
    return true;
}

// Draws a circle with radius pendingValue round the first vertex of the object, whatever its type.
// With centre (10, 20) and radius 5, i = 0 gives (10, 25) and i = 45, which is 90 degrees, gives
// (15, 20).
bool TactionMan::circle() {
    Tgob* source = g->getItem(pendingIndex);
    if (!source || source->xy.empty() || source->xy[0].empty() || !(pendingValue > 0))
        return false;
    const xyrec centre = source->xy[0][0];
    Txyvalues ring;
    ring.reserve(181);
    for (int32_t i = 0; i <= 180; ++i) {
        const double a = 2.0 * i * std::numbers::pi / 180.0;
        ring.push_back(
            xyrec{centre.x + pendingValue * std::sin(a), centre.y + pendingValue * std::cos(a)});
    }
    // The sine of 360 degrees does not come out as exactly zero in floating point, so the first
    // point is copied to close the ring exactly.
    ring.back() = ring.front();
    g->add(obPolygon, ring)->updateBounds();
    return true;
}

bool TactionMan::cutWithLine() {
    Tgob* line = g->getItem(pendingIndex);
    if (!line || line->fobtype != obLine || line->xy.empty() || line->xy[0].size() < 2)
        return false;
    // The path is a copy, because the cut works on the layer that holds the line.
    const Txyvalues path = line->xy[0];
    // The cutting line takes no part in the hit tests of the cut.
    line->state = 128;
    // A positive value cuts with a round-ended strip of that distance about the line; otherwise
    // the bare line cuts.
    if (pendingValue > 0) {
        TbufferLite buffer(*lineman);
        buffer.ExecuteRoundEnded(path, pendingValue, true);
        overlay().BufferCutter(*g, buffer.results, pendingOption);
    } else {
        overlay().Cutter(*g, path);
    }
    // The cut may have removed the line from the layer. The pointer is looked up, which does not
    // follow it, before its state is reset.
    if (g->IndexOf(line) >= 0)
        line->state = 0;
    return true;
}

bool TactionMan::merge() {
    if (g->count() == 0)
        return false;
    TgobArray result;
    // The single code -99 takes the outside edge from the net, which has to be loaded first. Any
    // other list, an empty one included, goes to JoinOnAttributes.
    if (attCodes.size() == 1 && attCodes[0] == -99) {
        net().load(*g, false);
        result.append(net().OutsideEdge(), true, false);
    } else {
        net().JoinOnAttributes(*g, result, attCodes);
    }
    replaceObjects(*g, result);
    return true;
}

bool TactionMan::replaceWithBorders(int32_t code) {
    if (g->count() == 0)
        return false;
    net().load(*g, false);
    // Code 132 takes all borders, 133 the outside edge and 134 the internal ones. The net keeps
    // its own collections, so they are copied into result before the layer is replaced.
    TgobArray& borders = code == 132   ? net().AllBorders()
                         : code == 133 ? net().OutsideEdge()
                                       : net().InternalBorders();
    TgobArray result;
    result.append(borders, true, false);
    replaceObjects(*g, result);
    return true;
}

} // namespace qv

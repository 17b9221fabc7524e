/*
 * Turns a released key into a change of the live layer: vertices or whole objects are deleted, a
 * point is duplicated, outlines are cut open, and lines are joined or closed. The targets come
 * from the hits under the pointer, the hits being dragged, or the object at editIndex. Hits name
 * objects, loops and vertices by position, so a command that alters the layer empties the hit
 * lists before it redraws. Deletion can free an object in the middle of a command, and the methods
 * pass that fact back through removedGob and anyChange.
 */
#include "view/TeditOps.h"

#include "foundation/ThitList.h"
#include "foundation/Tos.h"
#include "foundation/Tutil.h"
#include "foundation/r_base.h"
#include "geometry/TlineMan.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/base/Messages.h"
#include "view/TbackUpLive.h"
#include "view/TliveMan.h"
#include "view/TnavOps.h"
#include "view/Tsnapper.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace qv {

namespace {

constexpr uint16_t vkC = 'C', vkJ = 'J', vkM = 'M', vkU = 'U';

// Needs two entries at least, so a lone vertex, whose front and back are the same element, does
// not count as a ring.
bool closedRing(const Txyvalues& part) {
    return part.size() > 1 && part.front() == part.back();
}

// Distinct vertices of a part, a closed ring's closing vertex not counted.
std::size_t distinctVertices(const Txyvalues& part) {
    // Positions are compared exactly and repeats anywhere in the part are dropped, not just the
    // closing one: A B C A gives 3, A B A gives 2, an empty part gives 0.
    std::vector<xyrec> seen;
    for (const xyrec& p : part)
        if (std::find(seen.begin(), seen.end(), p) == seen.end())
            seen.push_back(p);
    return seen.size();
}

void playSound(int32_t choice) {
    if (os)
        os->sound(choice);
}

} // namespace

// Order matters here: navigation keys are handed on before the hit test, so they work with nothing
// under the pointer. The editing keys need a hit or an object in edit mode, and edit mode plus
// takes over whatever is left before the switch is reached.
void TeditOps::doKeyUp(TObject* Sender, uint16_t& Key, plat::ui::TShiftState Shift) {
    log("doKeyUp " + std::to_string(Key));
    if (!g || !snapper)
        return;
    using namespace plat::ui;
    if (Key == VK_HOME || Key == vkM || isZoomKey(Key)) {
        if (navOps)
            navOps->doKeyUp(Sender, Key, Shift);
        return;
    }
    if (Key == VK_LEFT || Key == VK_RIGHT || Key == VK_UP || Key == VK_DOWN) {
        // An arrow key goes first to the caption under the pointer and reaches navigation only
        // when justifyKey declines it.
        if (!justifyKey(Key) && navOps)
            navOps->doKeyUp(Sender, Key, Shift);
        return;
    }
    if (g->hits().count() == 0 && !snapper->inEditMode)
        return;
    if (bul)
        bul->applyPending();
    if (snapper->inEditModePlus) {
        doKeyUpEditModePlus(Sender, Key, Shift);
        return;
    }
    switch (Key) {
    case VK_ESCAPE:
        if (snapper->inEditMode) {
            doQuitEdit(this);
            editIndex = -1;
            snapper->excludeIndex = -1;
        }
        break;
    case VK_INSERT: {
        Tgob* point = liveItem(editIndex);
        // Duplication applies only to a point in edit mode; with any other object the key does
        // nothing.
        if (!snapper->inEditMode || !point || point->obType() != obPoint)
            break;
        appendCopy(*point);
        g->updateBounds();
        playSound(2);
        refresh();
        break;
    }
    // Three cases: with no object in edit mode the hits are deleted; with snapType 3 on an object
    // other than a point, only the first hit's vertex goes; otherwise the whole edited object
    // goes.
    case VK_DELETE: {
        anyChange = false;
        Tgob* edited = liveItem(editIndex);
        if (!snapper->inEditMode || !edited) {
            deleteHits();
        } else if (snapper->snapType == 3 && edited->obType() != obPoint) {
            if (g->hits().count() > 0) {
                const Thitrec& h = g->hits().item(0);
                if (Tgob* gob = liveItem(h.index); gob && (h.hittype & 4) != 0)
                    deleteVertex(*gob, h.loop, h.vertex);
            }
        } else {
            if (TliveMan* lm = liveMan(); lm && lm->excludeGob == edited)
                lm->excludeGob = nullptr;
            // Leaving edit mode would redraw the live layer with the doomed object still in it, so
            // the redraw is held back and done once after the deletion.
            holdRedraw = true;
            doQuitEdit(this);
            holdRedraw = false;
            snapper->inEditMode = false;
            snapper->inEditModePlus = false;
            editIndex = -1;
            snapper->excludeIndex = -1;
            // The drawing manager deletes the object through its editor; without an editor
            // holding it the object goes here.
            const uint32_t uid = edited->uid;
            // A handler may free the object, so from here `edited` serves only as an address to
            // look up. The uid, read beforehand, is then compared with the listed object's, which
            // tells the same object from a new one that landed at the same address.
            snapper->onDelete.raise(this);
            const int32_t i = g->IndexOf(edited);
            if (i >= 0 && g->getItem(i)->uid == uid)
                removeFromLive(*edited);
            anyChange = true;
        }
        forgetHits();
        redrawLive();
        refresh();
        // An undo snapshot is taken only if something was really deleted; a Delete that found no
        // target leaves the undo store alone.
        if (bul && anyChange)
            bul->save("vertex");
        break;
    }
    case vkC:
        CutLine();
        break;
    case vkJ:
    case vkU:
        JoinLines();
        break;
    default:
        break;
    }
}

// Meant to run after a change to the layer, since a kept hit would go on naming an index or vertex
// that has shifted or vanished.
void TeditOps::forgetHits() {
    hits->clear();
    if (g)
        g->hits().clear();
    if (snapper) {
        snapper->snapType = 0;
        snapper->prox.clear();
    }
    edgeEditing = false;
}

// Takes the fresh object's uid and index aside, because assign overwrites them with the source's;
// two objects would otherwise share one identity. State 0 keeps the copy out of edit mode even
// when the source is in it. Returns null when no object could be added.
Tgob* TeditOps::appendCopy(const Tgob& gob) {
    Tgob* copy = g->add();
    if (!copy)
        return nullptr;
    // The copy keeps its own identity and place.
    const uint32_t uid = copy->uid, index = copy->index;
    copy->assign(gob);
    copy->uid = uid;
    copy->index = index;
    copy->state = 0;
    copy->seedx = seedNotComputed;
    return copy;
}

bool TeditOps::removeFromLive(Tgob& gob) {
    const int32_t i = g ? g->IndexOf(&gob) : -1;
    if (i < 0)
        return false;
    // The edited object is tracked by position, so it must follow the shift. With editIndex 5,
    // removing item 2 makes it 4, removing item 5 makes it -1, and removing item 7 leaves it at 5.
    if (i == editIndex)
        editIndex = -1;
    else if (i < editIndex)
        --editIndex;
    for (int32_t k = eg->count() - 1; k >= 0; --k)
        if (eg->getItem(k) == &gob)
            eg->Delete(k);
    // Nothing keeps pointing at the object once it is freed.
    if (snapper && snapper->snapBox.gob == &gob)
        snapper->snapBox = captionBoxRec{};
    if (TliveMan* lm = liveMan()) {
        if (lm->excludeGob == &gob)
            lm->excludeGob = nullptr;
        lm->removeFromVis(&gob);
        std::erase(lm->edgeG(), &gob);
    }
    // Comes last, after the edit list, the snapper and the live display have dropped their
    // pointers. Callers must not touch the object after a true result.
    g->Delete(i);
    return true;
}

bool TeditOps::deleteHits() {
    // Each vertex once, however many lists name it, and from the highest vertex of each part
    // down, so that no deletion moves a vertex still to be deleted.
    struct Target {
        Tgob* gob;
        int32_t loop;
        int32_t vertex;
        int32_t hittype;
    };
    std::vector<Target> targets;
    const auto collect = [&](ThitList& list) {
        for (int32_t k = list.count() - 1; k >= 0; --k) {
            const Thitrec& h = list.item(k);
            if ((h.hittype & 4) == 0 && h.hittype != 64)
                continue;
            Tgob* gob = liveItem(h.index);
            if (!gob)
                continue;
            // A ring's closing vertex is mapped to 0 so that hits on both ends of the ring count
            // as one target. Type 64 hits carry -1 instead, which sorts them after the vertices of
            // the same loop.
            const int32_t vertex = h.hittype == 64 ? -1 : ringVertex(*gob, h.loop, h.vertex);
            const bool seen = std::any_of(targets.begin(), targets.end(), [&](const Target& t) {
                return t.gob == gob && t.loop == h.loop && t.vertex == vertex;
            });
            if (!seen)
                targets.push_back(Target{gob, h.loop, vertex, h.hittype});
        }
    };
    collect(g->hits());
    collect(*hits);
    std::stable_sort(targets.begin(), targets.end(), [](const Target& a, const Target& b) {
        // The loop is compared before the vertex: erasing loop 2 as a whole leaves the numbers of
        // loops 0 and 1 valid for the targets still to come.
        return std::tie(a.loop, a.vertex) > std::tie(b.loop, b.vertex);
    });
    // Holds addresses for comparison only. Several targets may share an object, and once it is
    // removed the remaining ones must be skipped before their pointer is followed.
    std::vector<const Tgob*> gone;
    for (const Target& t : targets) {
        if (std::find(gone.begin(), gone.end(), t.gob) != gone.end())
            continue;
        Thitrec h;
        // Looked up afresh for each target, because an object removed earlier in the loop shifts
        // the indexes of those behind it.
        h.index = g->IndexOf(t.gob);
        h.loop = t.loop;
        h.vertex = std::max(t.vertex, 0);
        h.hittype = t.hittype;
        h.obType = t.gob->obType();
        removedGob = nullptr;
        delVertex(h);
        if (removedGob)
            gone.push_back(removedGob);
    }
    return anyChange;
}

// Lines and polygons lose one vertex, while an object of another type is deleted whole.
void TeditOps::delVertex(Thitrec& hit) {
    if ((hit.hittype & 4) == 0 && hit.hittype != 64)
        return;
    Tgob* gob = liveItem(hit.index);
    if (!gob)
        return;
    removedGob = nullptr;
    if (gob->obType() == obLine || gob->obType() == obPolygon)
        deleteVertex(*gob, hit.loop, hit.vertex);
    else
        doDelete(*gob);
    // The pointers are compared, not followed, since the deletion may have freed the object.
    if (removedGob != gob)
        gob->updateBounds();
}

// May end in doDelete when too little is left of the object, so a caller must check removedGob
// before using the object again. A loop or vertex out of range changes nothing.
void TeditOps::deleteVertex(Tgob& gob, int32_t loop, int32_t vertex) {
    if (loop < 0 || static_cast<std::size_t>(loop) >= gob.xy.size())
        return;
    Txyvalues& part = gob.xy[static_cast<std::size_t>(loop)];
    if (vertex < 0 || static_cast<std::size_t>(vertex) >= part.size())
        return;
    anyChange = true;
    const int32_t type = gob.obType();
    if (type == obPolygon) {
        // Noted before the erase, because removing vertex 0 makes the two ends differ and the part
        // would no longer look closed.
        const bool ring = closedRing(part);
        vertex = ringVertex(gob, loop, vertex);
        // A ring keeps at least three distinct vertices; a deletion that would leave fewer
        // removes the ring, and the outer ring takes the polygon with it.
        if (distinctVertices(part) <= 3) {
            if (loop == 0) {
                doDelete(gob);
                return;
            }
            gob.xy.erase(gob.xy.begin() + loop);
            gob.updateBounds();
            if (bul)
                bul->DelayedSave("delete vertex");
            return;
        }
        part.erase(part.begin() + vertex);
        if (bul)
            bul->DelayedSave("delete vertex");
        // Deleting vertex 0 of A B C D A leaves B C D A, whose last entry is the deleted corner;
        // Movevertex turns it into B C D B.
        if (ring && vertex == 0)
            Movevertex(gob, loop);
        gob.updateBounds();
        return;
    }
    part.erase(part.begin() + vertex);
    // Justification 32 is dropped once the text has fewer than two vertices.
    if (type == obText && gob.hJustify() == 32 && part.size() < 2)
        gob.setHjustify(0);
    if (bul)
        bul->DelayedSave("delete vertex");
    // A line of two vertices falls to one here and loses the part, whereas other types keep a part
    // until its last vertex is gone.
    if ((type == obLine && part.size() <= 1) || part.empty()) {
        // A line's last segment gone: the part goes, and with the last part the object.
        if (gob.xy.size() > 1) {
            gob.xy.erase(gob.xy.begin() + loop);
        } else {
            doDelete(gob);
            // Leaves at once, as the object may no longer exist for updateBounds.
            return;
        }
    }
    gob.updateBounds();
}

// An object outside edit mode is simply removed. One in edit mode is first released from it, then
// offered to the onDelete handlers, and removed here only if it is still in the list afterwards.
void TeditOps::doDelete(Tgob& gob) {
    if (snapper)
        snapper->prox.clear();
    anyChange = true;
    removedGob = &gob;
    // Must be decided before edit mode is ended below, since that resets both the state and
    // editIndex.
    const bool edited = gob.state == 1 || liveItem(editIndex) == &gob;
    if (!edited || !snapper) {
        removeFromLive(gob);
        return;
    }
    // The object in edit mode: both edit modes end with it, and the drawing manager deletes it
    // through its editor; without an editor holding it the object goes here.
    if (snapper->inEditModePlus)
        quitEditModePlus();
    else if (snapper->inEditMode)
        endEditMode();
    gob.state = 0;
    eg->clear();
    editIndex = -1;
    snapper->inEditMode = false;
    snapper->inEditModePlus = false;
    snapper->excludeIndex = -1;
    if (TliveMan* lm = liveMan(); lm && lm->excludeGob == &gob)
        lm->excludeGob = nullptr;
    const uint32_t uid = gob.uid;
    const int32_t before = g->IndexOf(&gob);
    snapper->onDelete.raise(this);
    // The handlers may have shortened the list, so the old position is checked against the count
    // first. The uid is read through the list entry only after the address has matched.
    if (before >= 0 && before < g->count() && g->getItem(before) == &gob &&
        g->getItem(before)->uid == uid)
        removeFromLive(gob);
}

// Closes a ring again by overwriting its last vertex with its first, so it suits a part that still
// has a closing entry to overwrite.
void TeditOps::Movevertex(Tgob& gob, int32_t loop) {
    if (loop < 0 || static_cast<std::size_t>(loop) >= gob.xy.size())
        return;
    Txyvalues& part = gob.xy[static_cast<std::size_t>(loop)];
    if (part.size() < 2)
        return;
    part.back() = part.front();
    if (bul)
        bul->DelayedSave("move vertex");
}

void TeditOps::CutLine() {
    if (!g || !lineman)
        return;
    if (bul)
        bul->applyPending();
    // During an edge drag the cut uses the hits taken at the press, otherwise those under the
    // pointer.
    ThitList& list = edgeEditing ? *hits : g->hits();
    std::vector<const Tgob*> cut;
    for (int32_t k = 0; k < list.count(); ++k) {
        const Thitrec h = list.item(k);
        Tgob* gob = liveItem(h.index);
        // One cut an object: a second hit on the same object names positions that moved.
        if (!gob || std::find(cut.begin(), cut.end(), gob) != cut.end() || h.loop < 0 ||
            static_cast<std::size_t>(h.loop) >= gob->xy.size())
            continue;
        Txyvalues& part = gob->xy[static_cast<std::size_t>(h.loop)];
        if (gob->obType() == obLine) {
            Txyvalues first = part, second;
            // The split works on copies, so a refused cut, or one whose second piece has fewer
            // than two vertices, leaves the line as it was.
            if (!lineman->splitChain(first, second, h.vertex, h.u) || second.size() < 2)
                continue;
            part = first;
            gob->updateBounds();
            if (Tgob* piece = g->add(obLine, TpolyXyValues{second})) {
                piece->inherit(*gob, true);
                piece->updateBounds();
            }
            cut.push_back(gob);
        } else if (gob->obType() == obPolygon && gob->xy.size() == 1 && part.size() >= 2 &&
                   (h.hittype & 6) != 0) {
            // Only at its outline: the pointer inside a polygon opens nothing.
            const int32_t vertex = ringVertex(*gob, h.loop, h.vertex);
            const auto n = static_cast<int32_t>(part.size());
            if (vertex < 0 || vertex >= n)
                continue;
            // A cut exactly at vertex 0 needs no rotation, because the ring already begins and
            // ends there.
            if (vertex > 0 || h.u > 0) {
                Txyvalues ring;
                xyrec at = part[static_cast<std::size_t>(vertex)];
                if (h.u > 0 && vertex + 1 < n)
                    at = xyrec{h.x, h.y};
                ring.push_back(at);
                for (int32_t i = vertex + 1; i < n; ++i)
                    ring.push_back(part[static_cast<std::size_t>(i)]);
                // Starts at 1 because the closing vertex, equal to vertex 0, was copied by the
                // loop above. For A B C D A, a cut at C gives C D A B C.
                for (int32_t i = 1; i <= vertex; ++i)
                    ring.push_back(part[static_cast<std::size_t>(i)]);
                // A cut at X between B and C has collected X C D A B so far, and this adds the
                // closing X. A cut on a vertex already ends there and gets no duplicate.
                if (!(ring.back() == at))
                    ring.push_back(at);
                part = ring;
            }
            gob->setType(obLine);
            gob->updateBounds();
            cut.push_back(gob);
        }
    }
    // With nothing cut, the hits stay and neither a redraw nor an undo snapshot follows.
    if (cut.empty())
        return;
    forgetHits();
    redrawLive();
    refresh();
    playSound(5);
    if (bul)
        bul->save("cut with line");
}

// Turns a line into a polygon when the hit is on one of its ends (bits 8 and 16). All parts are
// tested before the first is altered, so a refusal leaves the line whole.
bool TeditOps::closeLine(Thitrec& hit) {
    Tgob* gob = liveItem(hit.index);
    if (!gob || gob->obType() != obLine || (hit.hittype & 24) == 0 || gob->xy.empty())
        return false;
    // Every part must enclose an area.
    for (const Txyvalues& part : gob->xy)
        if (distinctVertices(part) < 3)
            return false;
    // A B C becomes A B C A; a part whose ends already meet is not given another closing vertex.
    for (Txyvalues& part : gob->xy)
        if (!(part.front() == part.back()))
            part.push_back(part.front());
    gob->setType(obPolygon);
    gob->seedx = seedNotComputed;
    gob->updateBounds();
    forgetHits();
    redrawLive();
    refresh();
    playSound(5);
    return true;
}

// Appends the line of b to the line of a, which survives with its own identity; the object of b is
// removed. Both hits must be on line ends, and two hits on the same line close it instead.
bool TeditOps::join(const Thitrec& a, const Thitrec& b) {
    Tgob* ga = liveItem(a.index);
    Tgob* gb = liveItem(b.index);
    if (!ga || !gb || ga->obType() != obLine || gb->obType() != obLine)
        return false;
    if ((a.hittype & 24) == 0 || (b.hittype & 24) == 0)
        return false;
    if (ga == gb) {
        // Both ends of one line: it closes.
        Thitrec h;
        h.assign(a);
        return closeLine(h);
    }
    if (a.loop < 0 || static_cast<std::size_t>(a.loop) >= ga->xy.size() || b.loop < 0 ||
        static_cast<std::size_t>(b.loop) >= gb->xy.size())
        return false;
    TpolyXyValues parts = ga->xy;
    Txyvalues& joined = parts[static_cast<std::size_t>(a.loop)];
    // The hit end of a must come last for b to continue from it: A B C hit at A becomes C B A.
    // Likewise, b hit at its far end is to be appended backwards.
    if (a.vertex == 0)
        std::reverse(joined.begin(), joined.end());
    const Txyvalues& other = gb->xy[static_cast<std::size_t>(b.loop)];
    const bool reverse = b.vertex != 0 && (b.hittype & 16) != 0;
    if (util)
        util->append(joined, other, reverse);
    else
        joined.insert(joined.end(), other.begin(), other.end());
    ga->xy = parts;
    ga->updateBounds();
    // If b is the object being edited, edit mode has to end before the object is removed, and
    // listeners are told with an empty list.
    if (gb->state == 1 || liveItem(editIndex) == gb) {
        gb->state = 0;
        eg->clear();
        snapper->inEditMode = false;
        snapper->inEditModePlus = false;
        editIndex = -1;
        onEditMode.raise(eg.get());
    }
    removeFromLive(*gb);
    forgetHits();
    redrawLive();
    refresh();
    playSound(5);
    if (bul)
        bul->save("join lines");
    return true;
}

// Two hits under the pointer without a drag join those lines, one hit together with one dragged
// hit joins the dragged line to it, and a single hit otherwise closes its own line.
void TeditOps::JoinLines() {
    if (!g || !snapper)
        return;
    if (bul)
        bul->applyPending();
    ThitList& over = g->hits();
    const bool dragging = hits->count() > 0;
    if (over.count() == 2 && !dragging) {
        // Copies are passed on because a successful join empties the lists these hits come from.
        Thitrec a, b;
        a.assign(over.item(0));
        b.assign(over.item(1));
        join(a, b);
    } else if (over.count() == 1) {
        Thitrec a;
        a.assign(over.item(0));
        if (dragging && hits->count() == 1) {
            Thitrec b;
            b.assign(hits->item(0));
            join(a, b);
        } else {
            closeLine(a);
        }
    }
}

} // namespace qv

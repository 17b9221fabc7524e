/*
 * Edits the live layer's objects with the pointer: drags vertices, points and texts, puts new
 * vertices on segments, and turns a click without a drag into edit mode. A press reads the snap
 * type left in the snapper, copies the layer's hits into this tool's own list and gives them event
 * types. Moves then write straight into the objects' coordinates, and the release either saves the
 * result for undo or takes small changes back and treats the press as a click. The snapper's
 * flags, editIndex, eg and each object's state together describe edit mode, so they have to change
 * together. With edit mode plus on, the mouse handlers pass control on before they look at the
 * hits.
 */
#include "view/TeditOps.h"
#include "view/TtoolOptions.h"

#include "foundation/TQVini.h"
#include "foundation/ThitList.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "geometry/Tsinuous.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/base/Messages.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/ui/Application.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Form.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WinControl.h"
#include "styles/TmicroStyle.h"
#include "view/TbackUpLive.h"
#include "view/TbufLine.h"
#include "view/TliveMan.h"
#include "view/Tsnapper.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <numbers>
#include <string>
#include <vector>

namespace qv {

namespace {

// Colours as 0x00BBGGRR.
constexpr TColor kCyan = 0xFFFF00, kBlue = 0xFF0000, kRed = 0x0000FF, kDarkRed = 0x0000C8;
// The program's own tool cursors.
constexpr plat::ui::TCursor kTextCursor = 11, kEditCursor = 12, kRotateCursor = 14;

// True for a polygon part whose last vertex repeats its first exactly. The points (0,0), (5,0),
// (5,5), (0,0) form a ring of three real vertices, in which index 3 is another name for index 0.
// Code that changes one end must change the other, or the part stops counting as a ring.
bool isRing(const Tgob& gob, const Txyvalues& part) {
    return gob.obType() == obPolygon && part.size() > 1 && part.front() == part.back();
}

// A copy of the hit with its vertex and the part it names, ready for sorting.
bool highestVertexFirst(const Thitrec* a, const Thitrec* b) {
    // Descending by object, then part, then vertex. Inserting or erasing at a high vertex leaves
    // the lower ones in place, so hits handled later in this order still name the right vertices.
    if (a->index != b->index)
        return a->index > b->index;
    if (a->loop != b->loop)
        return a->loop > b->loop;
    return a->vertex > b->vertex;
}

} // namespace

TeditOps::TeditOps(TbackUpLive* undo)
    : bul(undo), hits(std::make_unique<ThitList>()), eg(std::make_unique<TgobArray>()) {
    // The objects in eg stand in the live layer's array too, so this list must not own them: it is
    // cleared whenever the edited object changes.
    eg->owned = false;
    onMouseLeave = {this, &TeditOps::doMouseLeave};
    onViewChanged = {this, &TeditOps::doViewChanged};
    onDisconnect = {this, &TeditOps::doDisconnect};
}

// Defaulted here, where ThitList and TgobArray are complete types, as unique_ptr requires in order
// to delete them.
TeditOps::~TeditOps() = default;

// ---- helpers

TliveMan* TeditOps::liveMan() const {
    return snapper ? snapper->liveman() : nullptr;
}

// Null for an index of -1, for one past the end and for a tool without a layer, so callers can
// pass stored indexes such as editIndex unchecked and test just the result.
Tgob* TeditOps::liveItem(int32_t index) const {
    return g && index >= 0 && index < g->count() ? g->getItem(index) : nullptr;
}

bool TeditOps::pastSnapDistance() const {
    if (!fview)
        return false;
    const Tview& v = *fview;
    // Tells a drag from a click. Either axis is enough and the limit itself still counts as a
    // click: with snapPixels at 5, an offset of (5,5) is a click and (6,0) a drag. It measures
    // from hand, the real pointer, because a snap may have pulled the view's cursor elsewhere.
    return std::abs(hand.x - v.downx) > v.snapPixels || std::abs(hand.y - v.downy) > v.snapPixels;
}

void TeditOps::confinePointer(bool on) {
    if (!plat::ui::hasApplication())
        return;
    // Without a window there is no area to hold the pointer in, so a request to confine it frees
    // it instead.
    if (!on || !win) {
        plat::ui::application().clipCursor(std::nullopt);
        return;
    }
    // The clip rectangle is in screen coordinates, hence the client area's origin is converted
    // first and its size added.
    const TPoint a = win->clientToScreen(TPoint{0, 0});
    plat::ui::application().clipCursor(
        TRect{a.x, a.y, a.x + win->clientWidth(), a.y + win->clientHeight()});
}

void TeditOps::pointerShape(int32_t cursor, const std::string& hint) {
    if (!win)
        return;
    win->setCursor(cursor);
    win->setHint(hint);
}

void TeditOps::busyPointer(bool busy) {
    // The screen's cursor stands over every window's own; the view keeps the tool's.
    if (plat::ui::hasApplication())
        plat::ui::application().screen().setCursor(busy ? plat::ui::crHourGlass
                                                        : plat::ui::crDefault);
}

void TeditOps::redrawLive() {
    // A request made while holdRedraw is set is dropped, not queued, so whoever sets the flag has
    // to ask for the redraw afterwards.
    if (!holdRedraw)
        onNeedRedrawLiveLayer.raise(this);
}

// Gives a ring's closing vertex its other name, 0, and returns every other number unchanged, even
// an invalid one. In a ring stored as 5 points, 4 becomes 0 and 3 stays 3. Callers still have to
// check the range.
int32_t TeditOps::ringVertex(const Tgob& gob, int32_t loop, int32_t vertex) {
    if (loop < 0 || static_cast<std::size_t>(loop) >= gob.xy.size())
        return vertex;
    const Txyvalues& part = gob.xy[static_cast<std::size_t>(loop)];
    if (isRing(gob, part) && static_cast<std::size_t>(vertex) + 1 == part.size())
        return 0;
    return vertex;
}

// Writes one vertex and keeps a ring closed, whichever of its two ends is named. Numbers out of
// range are ignored. The object's bounds are left alone, so callers run updateBounds when they
// have finished moving vertices.
void TeditOps::setVertex(Tgob& gob, int32_t loop, int32_t vertex, double x, double y) {
    if (loop < 0 || static_cast<std::size_t>(loop) >= gob.xy.size())
        return;
    Txyvalues& part = gob.xy[static_cast<std::size_t>(loop)];
    if (vertex < 0 || static_cast<std::size_t>(vertex) >= part.size())
        return;
    // Has to be asked before the write: once vertex 0 has moved, the two ends differ and the part
    // no longer looks like a ring.
    const bool ring = isRing(gob, part);
    if (ring && static_cast<std::size_t>(vertex) + 1 == part.size())
        vertex = 0;
    part[static_cast<std::size_t>(vertex)] = xyrec{x, y};
    if (ring && vertex == 0)
        part.back() = part.front();
}

void TeditOps::restoreSnapped() {
    // oldx is -999 until a move has saved a vertex's position. alreadyMoved is set by Shift at the
    // press or by a move of more than one pixel, and in both cases the new position stands.
    if (alreadyMoved || oldx == -999)
        return;
    for (int32_t k = 0; k < hits->count(); ++k) {
        const Thitrec& h = hits->item(k);
        // Bit 4 of hittype marks a hit on a vertex; texts moved as a whole are not put back here.
        if ((h.hittype & 4) == 0)
            continue;
        if (Tgob* gob = liveItem(h.index)) {
            setVertex(*gob, h.loop, h.vertex, oldx, oldy);
            gob->updateBounds();
        }
    }
    oldx = -999;
    redrawLive();
}

void TeditOps::removeInserted() {
    std::vector<Thitrec*> inserted;
    for (int32_t k = 0; k < hits->count(); ++k)
        if (hits->item(k).isNewVertex)
            inserted.push_back(&hits->item(k));
    // Erasing from the highest vertex down leaves the numbers in the remaining hits valid. With
    // new vertices 7 and 3 in one part, 7 goes first and 3 is still the right one to erase next.
    std::sort(inserted.begin(), inserted.end(), highestVertexFirst);
    for (Thitrec* h : inserted) {
        // Cleared even when the hit turns out to be unusable, so a second call cannot erase a
        // vertex that belongs to the object.
        h->isNewVertex = false;
        Tgob* gob = liveItem(h->index);
        if (!gob || h->loop < 0 || static_cast<std::size_t>(h->loop) >= gob->xy.size())
            continue;
        Txyvalues& part = gob->xy[static_cast<std::size_t>(h->loop)];
        // A new vertex sits behind the start of its segment, so its number is at least 1 and
        // vertex 0 is never taken out here.
        if (h->vertex > 0 && static_cast<std::size_t>(h->vertex) < part.size())
            part.erase(part.begin() + h->vertex);
        gob->updateBounds();
    }
}

void TeditOps::startEditMode(Tgob& gob, int32_t index) {
    editIndex = index;
    gob.state = 1;
    // Here ex0 and ey0 hold a world position, the middle of the object's bounds. During a drag of
    // a text or a point the same two fields hold cursor pixels.
    ex0 = (gob.x1 + gob.x2) / 2;
    ey0 = (gob.y1 + gob.y2) / 2;
    ea0 = 0;
    eg->clear();
    eg->addKeeping(&gob);
    if (snapper) {
        snapper->inEditMode = true;
        snapper->inEditModePlus = false;
    }
    if (gob.obType() == obText) {
        // A text has nothing to show between edit mode and its handles.
        if (snapper)
            snapper->inEditModePlus = true;
        if (TliveMan* lm = liveMan())
            lm->excludeGob = &gob;
    }
    // Raised last, so that handlers find eg, the object's state and the snapper's flags already
    // set.
    onEditMode.raise(eg.get());
}

// Releases every object in eg and resets the flags, but leaves eg filled: the event at the end
// passes on the objects that were edited, and the caller empties the list afterwards.
void TeditOps::endEditMode() {
    TliveMan* lm = liveMan();
    for (int32_t i = 0; i < eg->count(); ++i) {
        Tgob* gob = eg->getItem(i);
        if (!gob)
            continue;
        if (gob->obType() == obText)
            onTextBounds.raise(gob);
        gob->state = 0;
        if (lm && lm->excludeGob == gob)
            lm->excludeGob = nullptr;
        const int32_t index = g ? g->IndexOf(gob) : -1;
        // Hits on the released object are dropped, so the click that ends edit mode does not start
        // it again on the same object. Running from the back keeps Delete from shifting hits not
        // yet visited.
        for (int32_t k = hits->count() - 1; k >= 0; --k)
            if (hits->item(k).index == index)
                hits->Delete(k);
    }
    if (snapper) {
        snapper->inEditMode = false;
        snapper->inEditModePlus = false;
    }
    // Covers an object that editIndex names but eg does not hold.
    if (Tgob* gob = liveItem(editIndex))
        gob->state = 0;
    editIndex = -1;
    onEditMode.raise(eg.get());
    redrawLive();
    refresh();
}

// ---- entry points

void TeditOps::setOptions(const TQVini& ini) {
    // A negative range, as a hand-edited file may hold, is no range at all.
    edgeRange = std::max(0, toolInt(ini, "drag influence range"));
    // The range is drawn as a dotted circle round the cursor, so a new value needs a repaint at
    // once. Zero takes the circle away and leaves the neighbours of a dragged vertex where they
    // are.
    refresh();
}

// Joins the translated lines with carriage returns, putting one before each line after the first
// so that none trails at the end. The argument has no effect on the text.
std::string TeditOps::helpStr(int32_t) {
    const char* lines[] = {
        "Click and drag on a vertex, text object, or caption to move it. Click on a caption to "
        "edit it.",
        "Click and drag on a line segment to insert a new vertex and move the vertex.",
        "Set the \"drag influence range\" to above zero to also move the vertices near the dragged "
        "vertex. Press \"shift\" to limit the movement to vertices in the same object.",
        "Place the cursor over a vertex and press the \"Delete\" key to delete the vertex.",
        "Click on an object, without dragging, to put it into \"edit mode\"."};
    std::string text;
    for (const char* line : lines) {
        if (!text.empty())
            text += '\r';
        text += word("help", line);
    }
    return text;
}

// Releases the objects in eg except next and clears the snapper's exclusion and the edit hit. It
// finds those objects through eg, so it must run before the caller clears that list.
void TeditOps::leaveEdited(const Tgob& next) {
    for (int32_t i = 0; i < eg->count(); ++i)
        if (Tgob* gob = eg->getItem(i); gob && gob != &next) {
            gob->state = 0;
            if (TliveMan* lm = liveMan(); lm && lm->excludeGob == gob)
                lm->excludeGob = nullptr;
        }
    if (snapper)
        snapper->excludeIndex = -1;
    editIsHit = false;
    editHit = 0;
}

void TeditOps::tempEdit(Tgob& gob, int32_t previousTool) {
    // Kept in pendingTool, which is the one thing here that remembers the tool in use before this
    // temporary edit.
    pendingTool = previousTool;
    leaveEdited(gob);
    eg->clear();
    eg->addKeeping(&gob);
    // Taken from the object itself instead of being searched for. It has to equal the object's
    // place in g, because liveItem(editIndex) later looks there.
    editIndex = static_cast<int32_t>(gob.index);
    gob.state = 1;
    if (snapper) {
        snapper->inEditMode = true;
        snapper->inEditModePlus = false;
    }
    onEditMode.raise(eg.get());
}

void TeditOps::intoEditMode(Tgob& gob) {
    // doMouseUp2 returns early for the right button. Setting it here keeps the release that
    // follows from being taken for a click, which would end the edit mode just begun.
    if (fview)
        fview->button = plat::ui::TMouseButton::mbRight;
    leaveEdited(gob);
    eg->clear();
    eg->addKeeping(&gob);
    editIndex = g ? g->IndexOf(&gob) : -1;
    gob.state = 1;
    ex0 = (gob.x1 + gob.x2) / 2;
    ey0 = (gob.y1 + gob.y2) / 2;
    ea0 = 0;
    if (snapper) {
        snapper->inEditMode = true;
        snapper->inEditModePlus = false;
    }
    if (TliveMan* lm = liveMan())
        lm->clearRedrawRect();
    // With no hits left, the next move snaps afresh instead of dragging what an earlier press had
    // caught.
    hits->clear();
    edgeEditing = false;
    onEditMode.raise(eg.get());
    redrawLive();
    refresh();
}

// Leaves edit mode by acting out a left click on empty ground, so that the ending takes the same
// path through doMouseUp2 as a real click. Does nothing when edit mode is off.
void TeditOps::doQuitEdit(TObject*) {
    if (!snapper || !snapper->inEditMode)
        return;
    if (fview) {
        // A click far from everything.
        fview->button = plat::ui::TMouseButton::mbLeft;
        fview->shiftState = 0;
        fview->downx = fview->downy = -1000;
        fview->cursorx = fview->cursory = -1000;
    }
    snapper->rawCursorx = snapper->rawCursory = -1000;
    // hand has to agree with downx and downy: the distance is then 0, and outside edit mode plus
    // doMouseUp2 takes its click branch, which calls endEditMode.
    hand = TPoint{-1000, -1000};
    doMouseUp2(this);
    editIndex = -1;
}

// Passes a Delete key to the key handler, so the command and the key share one path.
void TeditOps::doDeleteEdit(TObject* Sender) {
    uint16_t deleteKey = plat::ui::VK_DELETE;
    doKeyUp(Sender, deleteKey, 0);
}

void TeditOps::doViewChanged(TObject*) {
    if (!snapper)
        return;
    snapper->setBm(topbm);
    // The snapper keeps the address of this tool's xy, not a copy, so it must not be used with
    // that pointer once the tool is gone.
    snapper->pxy = &xy;
}

void TeditOps::doDisconnect(TObject*) {
    // The tool manager may have switched the edit mode flags off already; the object kept in
    // eg still says that one was on.
    if (!snapper || (!snapper->inEditMode && eg->count() == 0))
        return;
    // Searches the whole layer rather than eg, so that an object still marked as edited is reset
    // even if eg no longer holds it.
    if (g)
        for (int32_t i = 0; i < g->count(); ++i)
            if (Tgob* gob = g->getItem(i); gob && gob->state == 1)
                gob->state = 0;
    // Must come before eg is cleared, since eg says which exclusion belongs to this tool. An
    // exclusion of some other object is left standing.
    if (TliveMan* lm = liveMan(); lm && eg->count() > 0 && lm->excludeGob == eg->getItem(0))
        lm->excludeGob = nullptr;
    eg->clear();
    snapper->inEditMode = false;
    snapper->inEditModePlus = false;
    // The object of edit mode plus is no longer kept out of the edit tool's snaps.
    snapper->excludeIndex = -1;
    editIndex = -1;
    editIsHit = false;
    editHit = 0;
    redrawLive();
    refresh();
}

// Forgets the edited object without reading or writing it and without raising an event. That suits
// the case where the layer's objects have been replaced and the pointers in eg are stale;
// endEditMode, by contrast, writes to the objects.
void TeditOps::dropEdited() {
    eg->clear();
    hits->clear();
    editIndex = -1;
    editIsHit = false;
    editHit = 0;
    edgeEditing = false;
    if (snapper) {
        snapper->inEditMode = false;
        snapper->inEditModePlus = false;
        snapper->excludeIndex = -1;
    }
    if (TliveMan* lm = liveMan())
        lm->excludeGob = nullptr;
}

void TeditOps::doMouseLeave(TObject*) {
    // In edit mode the halo and handles stay visible while the pointer is outside the view.
    if (snapper && (snapper->inEditMode || snapper->inEditModePlus))
        return;
    // Lays the plain live layer over the marks that the last paint left in topbm. When both names
    // stand for one bitmap there is nothing to copy.
    if (livebm && topbm && livebm != topbm) {
        plat::gfx::DC dc(topbm);
        plat::gfx::Canvas c(&dc);
        c.draw(0, 0, *livebm);
    }
    refresh();
    if (TliveMan* lm = liveMan())
        lm->clearRedrawRect();
}

void TeditOps::refresh() {
    onNeedRefresh.raise(this);
}

// ---- mouse

void TeditOps::doMouseDown2(TObject*) {
    // The press itself does not snap. It goes by the snap type and hits of the last move, so what
    // happens matches what was highlighted under the pointer.
    if (!fview || !snapper || !g)
        return;
    Tview& v = *fview;
    // Starts hand at the press, so a release without a move in between measures a distance of 0
    // and counts as a click.
    hand = TPoint{v.downx, v.downy};
    // Shift counts as having moved, which keeps restoreSnapped from putting the vertex back after
    // a tiny drag.
    alreadyMoved = (v.shiftState & plat::ui::ssShift) != 0;
    draggingMarker = false;
    if (win && win->canFocus())
        if (plat::ui::TCustomForm* form = plat::ui::getParentForm(win))
            form->setActiveControl(win);
    oldx = -999;
    // The pointer stays inside the view until doMouseUp2 frees it.
    confinePointer(true);
    TliveMan* lm = liveMan();
    if (lm)
        lm->edgeG().clear();
    if (snapper->inEditModePlus) {
        doMouseDownEditModePlus();
        return;
    }
    snapper->dragIndex = -1;
    const int32_t kind = snapper->snapType;
    if (v.button == plat::ui::TMouseButton::mbRight) {
        if (kind == 12 && labelRightPress())
            return;
        setDragging(false);
        // In edit mode a right press finishes the edit, provided someone listens for that;
        // otherwise it is passed on as an ordinary right click.
        if (snapper->inEditMode && snapper->onFinishEdit)
            snapper->onFinishEdit.raise(snapper);
        else
            snapper->onRightClick.raise(snapper);
        // Snap type and both hit lists are emptied, so nothing remains to be dragged and the next
        // move snaps anew.
        snapper->snapType = 0;
        hits->clear();
        g->hits().clear();
        return;
    }
    if (kind == 14) {
        draggingMarker = true;
        return;
    }
    edgeEditing = false;
    // Hits on another layer are not copied: their indexes refer to that layer's objects and would
    // pick out the wrong ones in g. The copy is needed because event types and vertex numbers are
    // changed below.
    if (snapper->snapG == g && g->hits().count() > 0) {
        hits->assign(g->hits());
        if (lm && (kind == 3 || kind == 4 || kind == 10 || kind == 11 || kind == 12))
            for (int32_t k = 0; k < hits->count(); ++k)
                if (Tgob* gob = liveItem(hits->item(k).index))
                    lm->edgeG().push_back(gob);
    }
    // Tells the snapper what is being dragged. It has room for one vertex, so with several hits
    // the last one stands.
    const auto drag = [&](const Thitrec& h) {
        snapper->dragIndex = h.index;
        snapper->dragLoop = h.loop;
        snapper->dragV = h.vertex;
    };
    switch (kind) {
    case 3:
        for (int32_t k = 0; k < hits->count(); ++k) {
            Thitrec& h = hits->item(k);
            if ((h.hittype & 4) == 0)
                continue;
            // A press on a ring's closing vertex is recorded as vertex 0, so that the hit and the
            // snapper's dragV agree on one name.
            if (const Tgob* gob = liveItem(h.index))
                h.vertex = ringVertex(*gob, h.loop, h.vertex);
            h.eventType = evVertexMove;
            drag(h);
        }
        break;
    case 4: {
        // From the highest vertex of each part down, so that every insertion leaves the
        // vertices the other hits name where they were.
        std::vector<Thitrec*> segments;
        for (int32_t k = 0; k < hits->count(); ++k) {
            Thitrec& h = hits->item(k);
            // Bit 2 marks a segment. A hit that has the vertex bit as well is left out, since a
            // vertex is there already.
            if ((h.hittype & 2) != 0 && (h.hittype & 4) == 0)
                segments.push_back(&h);
        }
        std::sort(segments.begin(), segments.end(), highestVertexFirst);
        std::vector<Thitrec*> inserted;
        for (Thitrec* h : segments) {
            Tgob* gob = liveItem(h->index);
            if (!gob || h->loop < 0 || static_cast<std::size_t>(h->loop) >= gob->xy.size())
                continue;
            Txyvalues& part = gob->xy[static_cast<std::size_t>(h->loop)];
            // The hit names the segment's first vertex, so a second one must follow it; the last
            // vertex of a part starts no segment.
            if (h->vertex < 0 || static_cast<std::size_t>(h->vertex) + 1 >= part.size())
                continue;
            part.insert(part.begin() + h->vertex + 1, xyrec{h->x, h->y});
            // From here on the hit is an ordinary vertex hit to the move code, while isNewVertex
            // lets removeInserted take the vertex out again if the press ends as a click.
            h->hittype = 4;
            h->eventType = evVertexInsert;
            h->isNewVertex = true;
            // The hit now names the new vertex instead of the segment's start. With segments 5 and
            // 2 of one part, the first insertion gives vertex 6 and the second vertex 3, and the
            // loop below then moves the 6 on to 7.
            ++h->vertex;
            // The insertions below this one, made later, move its vertex on.
            for (Thitrec* above : inserted)
                if (above->index == h->index && above->loop == h->loop)
                    ++above->vertex;
            inserted.push_back(h);
        }
        // Done after the last insertion, because vertex numbers may still change until then.
        for (int32_t k = 0; k < hits->count(); ++k)
            if (hits->item(k).isNewVertex)
                drag(hits->item(k));
        break;
    }
    case 9:
        // The starting pixel for a text drag. Each move adds the step since the position stored
        // here, then stores the new one.
        ex0 = v.cursorx;
        ey0 = v.cursory;
        for (int32_t k = 0; k < hits->count(); ++k)
            if (hits->item(k).hittype == 64)
                hits->item(k).eventType = evTextMove;
        edgeEditing = false;
        return;
    case 10:
    case 11:
    case 12:
        labelPress(kind);
        return;
    case 15:
        for (int32_t k = 0; k < hits->count(); ++k)
            if (const Tgob* gob = liveItem(hits->item(k).index); gob && gob->obType() == obPoint)
                hits->item(k).eventType = evVertexMove;
        // For a point the press is moved to the raw, unsnapped pointer, so the object follows the
        // pointer by its own steps and does not jump by the offset of the snap. The world position
        // is worked out again to match.
        v.cursorx = v.downx = snapper->rawCursorx;
        v.cursory = v.downy = snapper->rawCursory;
        v.worldXY(v.worldx, v.worldy, v.cursorx, v.cursory);
        ex0 = v.cursorx;
        ey0 = v.cursory;
        return;
    default:
        return;
    }
    if (hits->count() == 0)
        return;
    // The reference for an influence drag is the place of the first hit, not the pointer, so a
    // pointer a few pixels off the vertex adds no offset.
    pressX = hits->item(0).x;
    pressY = hits->item(0).y;
    edgeEditing = true;
    startEdgeDrag();
}

// Collects the vertices that follow a dragged one, with their original positions and weights. Both
// lists are emptied before the first return, and an empty edgerecs makes doMouseMove2 move just
// the hit vertices.
void TeditOps::startEdgeDrag() {
    edgerecs.clear();
    edgeIndices.clear();
    if (!fview || !g || !snapper || edgeRange < 1)
        return;
    const int32_t kind = snapper->snapType;
    if (kind != 3 && kind != 4)
        return;
    const Tview& v = *fview;
    // The range is set in pixels and becomes a world distance at the present scale: 40 pixels at
    // 2.5 units per pixel reach 100 units. The test below is written so that it turns away a NaN
    // as well as zero.
    const double r = edgeRange * v.fmp;
    if (!(r > 0))
        return;
    const double cx = v.worldx, cy = v.worldy;
    const auto take = [&](int32_t index, int32_t loop, int32_t vertex, const xyrec& p) {
        const double d = std::hypot(p.x - cx, p.y - cy);
        edgerec e;
        e.oldx = e.newx = p.x;
        e.oldy = e.newy = p.y;
        // A smooth fall from 1 at the centre to 0 at the edge: a third of the way out gives 0.75,
        // halfway 0.5. The distance is capped at r because the cosine would rise again beyond it,
        // and the start vertex of the Shift walk is taken at whatever distance.
        e.f = (1 + std::cos(std::numbers::pi * std::min(d, r) / r)) / 2;
        e.index = index;
        e.loop = loop;
        e.vertex = vertex;
        edgerecs.push_back(e);
        if (std::find(edgeIndices.begin(), edgeIndices.end(), index) == edgeIndices.end())
            edgeIndices.push_back(index);
    };
    // With Shift the search walks along the hit part both ways from the dragged vertex and stops
    // at the first vertex out of range. A stretch of the same part that comes back near the centre
    // further on is therefore not moved.
    if ((v.shiftState & plat::ui::ssShift) != 0) {
        for (int32_t k = 0; k < hits->count(); ++k) {
            const Thitrec& h = hits->item(k);
            Tgob* gob = liveItem(h.index);
            if ((h.hittype & 4) == 0 || !gob || h.loop < 0 ||
                static_cast<std::size_t>(h.loop) >= gob->xy.size())
                continue;
            const Txyvalues& part = gob->xy[static_cast<std::size_t>(h.loop)];
            const bool ring = isRing(*gob, part);
            // A ring's closing vertex is not a vertex of its own: it follows vertex 0.
            const auto n = static_cast<int32_t>(ring ? part.size() - 1 : part.size());
            const int32_t start = ringVertex(*gob, h.loop, h.vertex);
            if (start < 0 || start >= n)
                continue;
            const auto within = [&](int32_t i) {
                const xyrec& p = part[static_cast<std::size_t>(i)];
                return std::hypot(p.x - cx, p.y - cy) <= r;
            };
            std::vector<int32_t> taken{start};
            // Forward walk. A ring wraps from its last real vertex to 0, and coming back to start
            // means that the whole ring lies in range; an open line stops at its end.
            for (int32_t i = start + 1;; ++i) {
                if (i >= n) {
                    if (!ring)
                        break;
                    i = 0;
                }
                if (i == start || !within(i))
                    break;
                taken.push_back(i);
            }
            // Backward walk, which also stops at vertices the forward walk has taken. In a ring of
            // 4 in range with start 0, forward takes 1, 2 and 3, and backward finds 3 taken and
            // stops, so no vertex is recorded twice.
            for (int32_t i = start - 1;; --i) {
                if (i < 0) {
                    if (!ring)
                        break;
                    i = n - 1;
                }
                if (i == start || !within(i) ||
                    std::find(taken.begin(), taken.end(), i) != taken.end())
                    break;
                taken.push_back(i);
            }
            for (const int32_t i : taken)
                take(h.index, h.loop, i, part[static_cast<std::size_t>(i)]);
        }
        return;
    }
    // Without Shift the points, lines and polygons of the whole layer take part; texts do not. The
    // dragged vertex gets no special case and is found by its nearness to the centre.
    for (int32_t i = 0; i < g->count(); ++i) {
        Tgob* gob = g->getItem(i);
        if (!gob ||
            (gob->obType() != obPoint && gob->obType() != obLine && gob->obType() != obPolygon))
            continue;
        // A cheap test that drops objects whose bounds miss the square around the circle, before
        // their vertices are measured. It relies on the bounds being up to date.
        if (gob->x1 > cx + r || gob->x2 < cx - r || gob->y1 > cy + r || gob->y2 < cy - r)
            continue;
        for (std::size_t p = 0; p < gob->xy.size(); ++p) {
            const Txyvalues& part = gob->xy[p];
            // The closing vertex is skipped, as setVertex moves it along with vertex 0.
            const std::size_t n = isRing(*gob, part) ? part.size() - 1 : part.size();
            for (std::size_t k = 0; k < n; ++k)
                if (std::hypot(part[k].x - cx, part[k].y - cy) < r)
                    take(i, static_cast<int32_t>(p), static_cast<int32_t>(k), part[k]);
        }
    }
}

// Tries the cases in a fixed order: edit mode plus, captions, a dragged point, hovering without
// hits, and last a drag of vertices or texts. The first one that applies ends the call.
void TeditOps::doMouseMove2(TObject*) {
    if (!fview || !snapper || !g)
        return;
    setproc("doMouseMove2");
    fmouseInView = true;
    Tview& v = *fview;
    // The view control leaves the pointer in the cursor; a snap below may pull the cursor away.
    hand = TPoint{v.cursorx, v.cursory};
    try {
        seterr("a");
        if (snapper->inEditModePlus) {
            doMouseMoveEditModePlus();
            return;
        }
        if (doMouseMoveLabels())
            return;
        seterr("b");
        if (fdragging && snapper->snapType == 15 && hits->count() > 0) {
            // Until the limit is passed ex0 and ey0 stay at the press, so the first step makes up
            // the whole distance: a press at 100 that starts to move at 106 shifts the point by 6
            // pixels' worth.
            if (!pastSnapDistance())
                return;
            Tgob* gob = liveItem(hits->item(0).index);
            if (gob && !gob->xy.empty() && !gob->xy[0].empty()) {
                // Screen y grows downwards and world y upwards, hence the reversed difference for
                // dy.
                const double dx = v.fmp * (v.cursorx - ex0), dy = v.fmp * (ey0 - v.cursory);
                gob->xy[0][0].x += dx;
                gob->xy[0][0].y += dy;
                gob->updateBounds();
                // The stored seed belongs to the old position, so it is marked as not computed.
                gob->seedx = seedNotComputed;
            }
            ex0 = v.cursorx;
            ey0 = v.cursory;
            redrawLive();
            refresh();
            return;
        }
        if (hits->count() == 0) {
            seterr("c");
            const int32_t before = snapper->snapType;
            snapper->snap();
            const int32_t kind = snapper->snapType;
            // In edit mode the pointer's shape is not changed here.
            if (!snapper->inEditMode) {
                if (kind == 8 || kind == 9 || kind == 15)
                    pointerShape(plat::ui::crHandPoint);
                else if (kind == 10)
                    pointerShape(kTextCursor, word("edit", "edit caption"));
                else if (kind == 11)
                    pointerShape(kRotateCursor, word("edit", "rotate caption"));
                else
                    pointerShape(kEditCursor);
            }
            // Skips the repaint when nothing visible can have changed. Types 0 and 8 by themselves
            // need none, but a change of type must wipe the old highlight, and the influence
            // circle has to follow the pointer at every move.
            if ((kind != 0 && kind != 8) || kind != before || !snapper->prox.empty() ||
                edgeRange > 0)
                refresh();
            return;
        }
        seterr("d");
        if (win && win->canFocus())
            win->setFocus();
        // Keeps the dragged hits out of the search, so that a vertex does not snap to itself. The
        // exclusion must be lifted straight afterwards, and the handler at the end does the same
        // if snap throws.
        snapper->exclude = hits.get();
        snapper->snap();
        snapper->exclude = nullptr;
        if (edgeRange >= 1 && !edgerecs.empty()) {
            if (pastSnapDistance()) {
                // The shift is measured from the start of the drag and added to the original
                // positions, so rounding does not build up over many moves. With a shift of 10, a
                // neighbour of weight 0.5 moves by 5.
                const double dx = v.worldx - pressX, dy = v.worldy - pressY;
                for (edgerec& e : edgerecs) {
                    e.newx = e.oldx + e.f * dx;
                    e.newy = e.oldy + e.f * dy;
                    if (Tgob* gob = liveItem(e.index))
                        setVertex(*gob, e.loop, e.vertex, e.newx, e.newy);
                }
                for (const int32_t i : edgeIndices)
                    if (Tgob* gob = liveItem(i))
                        gob->updateBounds();
            }
        } else {
            const double dx = v.fmp * (v.cursorx - ex0), dy = v.fmp * (ey0 - v.cursory);
            bool movedText = false;
            for (int32_t k = 0; k < hits->count(); ++k) {
                const Thitrec& h = hits->item(k);
                Tgob* gob = liveItem(h.index);
                if (!gob || h.loop < 0 || static_cast<std::size_t>(h.loop) >= gob->xy.size())
                    continue;
                Txyvalues& part = gob->xy[static_cast<std::size_t>(h.loop)];
                // A text hit moves every point of its part by the step since the last move; a
                // vertex hit is set to the snapped world position instead.
                if (h.hittype == 64) {
                    for (xyrec& p : part) {
                        p.x += dx;
                        p.y += dy;
                    }
                    gob->updateBounds();
                    movedText = true;
                } else if ((h.hittype & 4) != 0) {
                    if (h.vertex < 0 || static_cast<std::size_t>(h.vertex) >= part.size())
                        continue;
                    const xyrec was = part[static_cast<std::size_t>(h.vertex)];
                    // Saved once per press, before the first write, for restoreSnapped to put
                    // back.
                    if (oldx == -999) {
                        oldx = was.x;
                        oldy = was.y;
                    }
                    // An offset of one pixel is still taken as a shaky hand and is undone at the
                    // release. hand is used because the cursor may have jumped to a snap.
                    if (std::abs(hand.x - v.downx) > 1 || std::abs(hand.y - v.downy) > 1)
                        alreadyMoved = true;
                    setVertex(*gob, h.loop, h.vertex, v.worldx, v.worldy);
                    // A text's base line keeps its length and direction when moved by its
                    // first vertex.
                    if (gob->obType() == obText && part.size() == 2 && h.vertex == 0) {
                        part[1].x += v.worldx - was.x;
                        part[1].y += v.worldy - was.y;
                    }
                    gob->updateBounds();
                }
            }
            // The starting pixel moves on after the loop, so that several texts dragged together
            // get the same step.
            if (movedText) {
                ex0 = v.cursorx;
                ey0 = v.cursory;
            }
        }
        if (snapper->inEditMode)
            for (int32_t i = 0; i < eg->count(); ++i)
                if (Tgob* gob = eg->getItem(i))
                    gob->updateBounds();
        redrawLive();
        refresh();
        setproc("");
    } catch (const std::exception& e) {
        snapper->exclude = nullptr;
        log("EditOps.doMouseMove2 " + ferr + " " + e.what());
    }
}

void TeditOps::doMouseUp2(TObject*) {
    // Comes before the first return, so the pointer is freed even when no view or layer is
    // attached.
    confinePointer(false);
    if (!fview || !snapper || !g)
        return;
    Tview& v = *fview;
    if (snapper->inEditModePlus) {
        doMouseUpEditModePlus();
        return;
    }
    snapper->dragIndex = -1;
    // Nothing follows a right release. intoEditMode relies on this when it sets the button.
    if (v.button == plat::ui::TMouseButton::mbRight)
        return;
    if (doMouseUpLabels())
        return;
    TliveMan* lm = liveMan();
    if (lm)
        lm->edgeG().clear();
    if (hits->count() > 0 || snapper->inEditMode) {
        // An object that goes into edit mode or out of it is drawn otherwise by the live layer
        // (which leaves the object in edit mode to this tool's halo): the live layer is drawn
        // again, so that the map shows what any later redraw or pan shows.
        bool editChanged = false;
        // Comes before the choice between drag and click, so that a shift of a pixel or so does
        // not stay in the data.
        restoreSnapped();
        if (snapper->inEditMode && hits->count() > 0) {
            bool onEdited = false;
            for (int32_t k = 0; k < hits->count(); ++k)
                onEdited = onEdited || hits->item(k).index == editIndex;
            // The release concerns other objects than the edited one, so edit mode ends first, and
            // the click branch below can then start it on the new object.
            if (!onEdited) {
                if (Tgob* gob = liveItem(editIndex))
                    gob->state = 0;
                editIndex = -1;
                snapper->inEditMode = false;
                editChanged = true;
            }
        }
        busyPointer(true);
        if (pastSnapDistance()) {
            if (bul)
                bul->applyPending();
            bool shared = false;
            for (int32_t k = 0; k < hits->count(); ++k) {
                const Thitrec& h = hits->item(k);
                Tgob* gob = liveItem(h.index);
                if (!gob)
                    continue;
                // Texts moved as a whole had their bounds updated at every move.
                if (h.eventType != evTextMove)
                    gob->updateBounds();
                // One shared point for the release, however many hits were dragged onto it.
                if ((h.eventType == evVertexMove || h.eventType == evVertexInsert) && !shared &&
                    snapper->snapType == 4 && snapper->snapG == g) {
                    // A vertex dropped on a segment of the live layer gives that segment a vertex
                    // at the same world position, so the two objects really meet there. A drop on
                    // the segment that starts at vertex 2 creates vertex 3.
                    shared = true;
                    if (Tgob* target = liveItem(snapper->snapIndex);
                        target && snapper->snapLoop >= 0 &&
                        static_cast<std::size_t>(snapper->snapLoop) < target->xy.size()) {
                        Txyvalues& part = target->xy[static_cast<std::size_t>(snapper->snapLoop)];
                        if (snapper->snapV >= 0 &&
                            static_cast<std::size_t>(snapper->snapV) + 1 < part.size()) {
                            part.insert(part.begin() + snapper->snapV + 1,
                                        xyrec{v.worldx, v.worldy});
                            target->updateBounds();
                        }
                    }
                }
                if (snapper->inEditMode)
                    onModifyGob.raise(gob);
            }
            // Follows the loop because the layer's bounds depend on those of the objects just
            // changed.
            g->updateBounds();
            if (bul)
                bul->DelayedMinorSave("edit");
        } else {
            // The vertices a press put on segments go again, whatever the click does next.
            removeInserted();
            // A click on the object already in edit mode goes one step further, to edit mode plus.
            // For a line any hit will do; other kinds need a hit of type 1.
            bool plus = false;
            if (snapper->inEditMode && !snapper->inEditModePlus)
                for (int32_t k = 0; k < hits->count() && !plus; ++k) {
                    const Thitrec& h = hits->item(k);
                    const Tgob* gob = liveItem(h.index);
                    plus =
                        h.index == editIndex && gob && (gob->obType() == obLine || h.hittype == 1);
                }
            if (plus) {
                snapper->inEditModePlus = true;
                if (lm)
                    lm->excludeGob = liveItem(editIndex);
                snapper->prox.clear();
                redrawLive();
                refresh();
                hits->clear();
                edgeEditing = false;
                busyPointer(false);
                return;
            }
            // Runs while eg still holds the old object, and removes the hits on it, so clicking
            // the edited object again leaves edit mode without entering it anew.
            if (snapper->inEditMode)
                endEditMode();
            eg->clear();
            for (int32_t k = 0; k < hits->count(); ++k) {
                const Thitrec& h = hits->item(k);
                Tgob* gob = liveItem(h.index);
                if (!gob)
                    continue;
                if (gob->state == 1) {
                    gob->state = 0;
                    snapper->inEditMode = false;
                    eg->clear();
                    editIndex = -1;
                    editChanged = true;
                } else if (eg->count() == 0 && (gob->obType() != obPolygon || h.hittype == 1)) {
                    // The first suitable hit wins, since eg is no longer empty after it. A polygon
                    // needs a hit of type 1, while other kinds accept every hit.
                    startEditMode(*gob, h.index);
                    editChanged = true;
                }
            }
            for (int32_t i = 0; i < eg->count(); ++i)
                if (Tgob* gob = eg->getItem(i))
                    gob->updateBounds();
            edgeEditing = false;
            snapper->snapType = 0;
            hits->clear();
            if (editChanged)
                redrawLive();
            // The redraw has been asked for above, so the check after this branch, which serves
            // the drag case, must not ask again.
            editChanged = false;
            refresh();
            busyPointer(false);
        }
        if (editChanged)
            redrawLive();
        hits->clear();
        busyPointer(false);
    }
    edgeEditing = false;
}

// ---- painting

void TeditOps::doPaint2(TObject*) {
    if (!fview || !fcanvas || !topbm || !g)
        return;
    setproc("TeditOps.doPaint2 a");
    Tview& v = *fview;
    TliveMan* lm = liveMan();
    // The layer may have become shorter since the index was stored.
    if (editIndex >= g->count())
        editIndex = -1;
    plat::gfx::DC dc(topbm);
    plat::gfx::Canvas c(&dc);
    // Only while it is still the live layer's object at editIndex: an undo may have replaced
    // every object since edit mode began.
    Tgob* edited = eg->count() > 0 && eg->slot(0) == liveItem(editIndex) ? eg->slot(0) : nullptr;
    const bool editing = snapper && snapper->inEditMode && edited;
    setproc("TeditOps.doPaint2 b");
    if (lm) {
        // An edited point or text is drawn again in red below, so the layer is drawn by the other
        // call for these two kinds.
        if (editing && (edited->obType() == obPoint || edited->obType() == obText))
            lm->DrawAllToCanvas(c);
        else
            lm->DrawToCanvas(c);
    } else if (livebm && livebm != topbm) {
        c.draw(0, 0, *livebm);
    }
    setproc("TeditOps.doPaint2 c");
    if (editing) {
        extractBox = v.box;
        try {
            if (ms && lm && (edited->obType() == obPoint || edited->obType() == obText)) {
                plat::gfx::Canvas* was = v.canvas;
                v.canvas = &c;
                // 255 is pure red in the 0x00BBGGRR order, and -1 turns the forced colour off. It
                // is reset in the handler as well, or later drawing would stay red after an
                // exception.
                ms->forcedColour = 255;
                ms->Draw(v, *edited, 0, lm->editStyle);
                ms->forcedColour = -1;
                v.canvas = was;
            }
            Draw(c, *edited);
        } catch (const std::exception& e) {
            if (ms)
                ms->forcedColour = -1;
            log("TeditOps.doPaint2 c " + std::string(e.what()));
        }
    }
    setproc("TeditOps.doPaint2 d");
    if (lm && lm->withCaptions) {
        const int32_t boxes = lm->heldCaptions();
        for (int32_t i = 0; i < boxes; ++i) {
            const captionBoxRec& b = lm->captionBox(i);
            if (!b.gob)
                continue;
            Tpoints outline(b.pt.begin(), b.pt.end());
            c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
            if (b.gob->state == 4) {
                c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
                c.pen().setColor(kCyan);
                c.pen().setWidth(3);
                c.polyline(outline);
            }
            if (withCaptionBoxes) {
                c.pen().setStyle(plat::gfx::TPenStyle::psDot);
                c.pen().setColor(kBlue);
                c.pen().setWidth(1);
                c.polyline(outline);
            }
            if (withBlueDots) {
                // Finds the caption's anchor on its box: 0 and 2 mean left and right, 0 and 8 top
                // and bottom, everything else the middle. For a box from (10,20) to (50,30), the
                // values 2 and 4 put the dot at (50,25).
                const int32_t h = b.gob->hJustify(), vj = b.gob->vJustify();
                const int32_t x = h == 0   ? b.box.left
                                  : h == 2 ? b.box.right
                                           : (b.box.left + b.box.right) / 2;
                const int32_t y = vj == 0   ? b.box.top
                                  : vj == 8 ? b.box.bottom
                                            : (b.box.top + b.box.bottom) / 2;
                c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
                c.pen().setWidth(1);
                c.pen().setColor(kCyan);
                c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
                c.brush().setColor(kCyan);
                c.ellipse(x - 3, y - 3, x + 4, y + 4);
            }
        }
    }
    c.pen().setWidth(1);
    setproc("TeditOps.doPaint2 e");
    // The radius is edgeRange in pixels, the same reach that startEdgeDrag turns into world units.
    if (edgeRange > 0) {
        // A sparse dotted circle: one dot every 10 degrees.
        for (int32_t a = 0; a < 360; a += 10) {
            const double rad = a * std::numbers::pi / 180;
            const auto x = static_cast<int32_t>(std::lround(v.cursorx + edgeRange * std::cos(rad)));
            const auto y = static_cast<int32_t>(std::lround(v.cursory + edgeRange * std::sin(rad)));
            c.setPixels(x, y, kRed);
        }
    }
    setproc("TeditOps.doPaint2 f");
    if (snapper) {
        // A snap index past the end of its layer is dropped before it is used for the highlight.
        if (snapper->snapG && snapper->snapIndex >= snapper->snapG->count())
            snapper->snapIndex = -1;
        if (snapper->snapG == g && !fdragging && snapper->snapIndex >= 0) {
            const int32_t kind = snapper->snapType;
            const auto segment = [&](const xyrec& a, const xyrec& b) {
                int32_t ax = 0, ay = 0, bx = 0, by = 0;
                v.screenXY(a.x, a.y, ax, ay);
                v.screenXY(b.x, b.y, bx, by);
                c.moveTo(ax, ay);
                c.lineTo(bx, by);
            };
            c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
            c.pen().setWidth(2);
            if (kind == 1 || kind == 3) {
                c.pen().setColor(kRed);
                // Uses the layer's own hits, those of the last snap, because this tool's copy is
                // filled by a press and the highlight is for a pointer that is not dragging.
                ThitList& fh = g->hits();
                for (int32_t k = 0; k < fh.count(); ++k) {
                    const Thitrec& h = fh.item(k);
                    Tgob* gob = liveItem(h.index);
                    if (!gob || (h.hittype & 4) == 0 ||
                        (gob->obType() != obLine && gob->obType() != obPolygon &&
                         gob->obType() != obText) ||
                        h.loop < 0 || static_cast<std::size_t>(h.loop) >= gob->xy.size())
                        continue;
                    const Txyvalues& part = gob->xy[static_cast<std::size_t>(h.loop)];
                    const int32_t n = static_cast<int32_t>(part.size());
                    const int32_t i = ringVertex(*gob, h.loop, h.vertex);
                    if (i < 0 || i >= n)
                        continue;
                    if (i + 1 < n)
                        segment(part[static_cast<std::size_t>(i)],
                                part[static_cast<std::size_t>(i + 1)]);
                    // The vertex before 0 in a ring is n - 2, because n - 1 repeats vertex 0: with
                    // 5 stored points that is 3. An open line has no segment before its first
                    // vertex, which -1 stands for.
                    const int32_t before =
                        i > 0 ? i - 1 : (isRing(*gob, part) && n > 2 ? n - 2 : -1);
                    if (before >= 0)
                        segment(part[static_cast<std::size_t>(i)],
                                part[static_cast<std::size_t>(before)]);
                    if (lm)
                        lm->HighlightStart(c, v, *gob);
                }
            } else if (kind == 4) {
                c.pen().setColor(kDarkRed);
                Tgob* gob = liveItem(snapper->snapIndex);
                if (gob && snapper->snapLoop >= 0 &&
                    static_cast<std::size_t>(snapper->snapLoop) < gob->xy.size()) {
                    const Txyvalues& part = gob->xy[static_cast<std::size_t>(snapper->snapLoop)];
                    const int32_t i = snapper->snapV;
                    if (i >= 0 && static_cast<std::size_t>(i) + 1 < part.size())
                        segment(part[static_cast<std::size_t>(i)],
                                part[static_cast<std::size_t>(i + 1)]);
                    if (lm)
                        lm->HighlightStart(c, v, *gob);
                }
            }
            c.pen().setWidth(1);
        }
        // Drawn after the highlight so that the snapper's own marks lie on top.
        snapper->Draw(c);
    }
    // The picture is composed in topbm and shown in one copy, so half-drawn stages do not flicker
    // on the screen.
    fcanvas->draw(0, 0, *topbm);
    setproc("");
}

// Draws the edited object's cyan halo and then, over it, the text or caption that the halo would
// cover. In edit mode plus drawPlus takes over completely.
void TeditOps::Draw(plat::gfx::Canvas& canvas, Tgob& gob) {
    if (!fview)
        return;
    Tview& v = *fview;
    if (snapper && snapper->inEditModePlus) {
        drawPlus(canvas, gob);
        return;
    }
    TliveMan* lm = liveMan();
    plat::gfx::Canvas* was = v.canvas;
    v.canvas = &canvas;
    if (lm) {
        // Widths pass through gp when os is set, and stay 18 and 6 otherwise.
        const int32_t outer = os ? os->gp(18) : 18, inner = os ? os->gp(6) : 6;
        // The band goes into the bitmap this tool paints, whichever the view drew into last.
        plat::gfx::Bitmap* viewBm = v.fbm;
        if (topbm)
            v.fbm = topbm;
        lm->bufLine().highlightObject(v, gob.xy, gob.obType(), outer, inner, kCyan, 40, false);
        v.fbm = viewBm;
        lm->HighlightStart(canvas, v, gob);
    }
    if (gob.obType() == obText) {
        if (ms && lm)
            ms->Draw(v, gob, 0, lm->editStyle);
        // The view's canvas is put back before the event is raised, so handlers do not draw
        // through the temporary one.
        v.canvas = was;
        onTextBounds.raise(&gob);
        drawPlus(canvas, gob);
        return;
    }
    captionBoxRec rec;
    // The caption is drawn again just when the live layer holds one for this object that is
    // neither empty nor a circle.
    if (ms && lm && lm->findCaption(&gob, rec) && !rec.circle && !rec.empty) {
        TRect box{};
        ms->DrawLabel(v, gob, box, gob.caption());
    }
    v.canvas = was;
}

} // namespace qv

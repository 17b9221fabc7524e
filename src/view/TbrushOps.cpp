/*
 * Runs the mouse, paint and key handling of the cutter, snap, join, add, erase and modify tools on
 * the live layer g. setOptions chooses the tool and reads its options; a press then records the
 * start point and polygon, moves redraw a preview over a fresh copy of the live bitmap, and the
 * release turns the stroke into a change of the layer through the polygon engine. The cutter
 * differs: it gathers points in xy over several clicks and ends in finishCut. Each edit stores a
 * pending undo save before it touches the layer and saves its own step afterwards. The start
 * position, startIndex and hasMoved carry a press through to its release, and newIndex names the
 * object just drawn until the next press.
 */
#include "view/TbrushOps.h"
#include "view/TtoolOptions.h"

#include "bitmap/TbitmapMono.h"
#include "bitmap/TcanvasBitmap.h"
#include "bitmap/TmaskOp.h"
#include "bitmap/TrgnDraw.h"
#include "bitmap/TrgnMake.h"
#include "foundation/TQVini.h"
#include "foundation/ThitList.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "foundation/r_base_boxes.h"
#include "geometry/TbufferLite.h"
#include "geometry/TlineMan.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/ui/Application.h"
#include "platform/ui/Timer.h"
#include "topology/r_nodesLinks.h"
#include "view/TbackUpLive.h"
#include "view/TbrushFlood.h"
#include "view/TeditOps.h"
#include "view/TliveMan.h"
#include "view/TmetaClip.h"
#include "view/TnavOps.h"
#include "view/TpolyAdd.h"
#include "view/Tsnapper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

namespace qv {

namespace {

constexpr int32_t kCutter = 16, kSnap = 55, kJoin = 56, kAdd = 61, kErase = 62, kModify = 63;
constexpr TColor kRed = 0x0000FF;
constexpr int32_t kFreehandMs = 500;

// Relies on the add, erase and modify codes being consecutive: 61, 62 and 63.
bool isBrush(int32_t t) {
    return t >= kAdd && t <= kModify;
}

bool yes(const TQVini& ini, const std::string& key) {
    return toolYes(ini, key, TtoolReader::operations);
}

// Each line is looked up in the "help" texts by its English wording, so a changed line no longer
// matches its old entry. The lines are parted by a carriage return, with none before the first.
std::string joinHelp(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) {
        if (!text.empty())
            text += '\r';
        text += word("help", line);
    }
    return text;
}

const char* const kArrowHelp =
    "With any tool selected you can use the arrow keys to move, left, right, up, and down. "
    "Pressing the \"Home\" key will recentre the map on the spot where the cursor is.";

} // namespace

TbrushOps::TbrushOps(TbackUpLive* undo, Tsnapper* snap)
    : rd(std::make_unique<TrgnDraw>()), bf(std::make_unique<TbrushFlood>()),
      tidyLine(std::make_unique<TTidyLine>()), bul(undo), maskOp(std::make_unique<TmaskOp>()),
      hits(std::make_unique<ThitList>()), newG(std::make_unique<TgobArray>()), snapper(snap) {
    // A starting width, replaced by setPenFromOptions once a brush is chosen.
    rd->setwid(1000);
    // The flood uses the region painter's converter without owning it, so rd must stay alive for
    // as long as bf uses it.
    bf->rm = rd->rm.get();
    if (snapper && snapper->liveman()) {
        fmetaClip = snapper->liveman()->metaclip;
        polyadd = &snapper->liveman()->polyAdd();
    }
    onViewChanged = {this, &TbrushOps::doViewChanged};
}

TbrushOps::~TbrushOps() = default;

// Reads one brush's shape and size under its key prefix, "add", "erase" or "modify". A width in
// metres goes to setwid and follows the map scale; one in pixels goes to setPenWidth, rounded and
// held within 1 to 10000, so 12.6 becomes 13.
void TbrushOps::setPenFromOptions(const std::string& prefix, TQVini& ini) {
    rd->brushShape = toolInt(ini, prefix + " brush shape");
    double d = toolReal(ini, prefix + " brush diameter");
    // Written as a negated test so that NaN fails it too; zero, negative and infinite diameters
    // also fall back to 40.
    if (!(d > 0) || !std::isfinite(d))
        d = 40;
    if (yes(ini, prefix + " brush in metres"))
        rd->setwid(d);
    else
        rd->setPenWidth(static_cast<int32_t>(std::lround(std::clamp(d, 1.0, 10000.0))));
}

// Makes a tool current and loads its options. The settings object is kept by address for
// doShiftWheel, so it must outlive its use here. An option that a tool's case does not read keeps
// the value the previous tool gave it.
void TbrushOps::setOptions(int32_t aTool, TQVini& ini) {
    tool = aTool;
    toolIni = &ini;
    // The mask's bitmap is taken again at each brush press; the mask may go meanwhile.
    maskOp->metaClipBM = nullptr;
    // The project's mask may have changed since the last choice.
    if (snapper && snapper->liveman())
        fmetaClip = snapper->liveman()->metaclip;
    switch (aTool) {
    case kCutter:
        cutterBufferWidth = std::max(0.0, toolReal(ini, "cutter width"));
        // Held to 0, 1 or 2, so that a stored value out of range cannot reach BufferCutter.
        cutterBufferMode = std::clamp(toolInt(ini, "cutter mode"), 0, 2);
        if (polyadd)
            polyadd->retainCutterIsland = yes(ini, "retain cutter islands");
        if (snapper) {
            snapper->snapAuto = yes(ini, "cutter automatic digitizing");
            snapper->withGuides = yes(ini, "show guides");
            snapper->withDistance = false;
            // The snapper works on the cutter's own point list through this pointer, not on a
            // copy.
            snapper->pxy = &xy;
        }
        break;
    case kAdd:
        // Without withOverlaps the stored option is left unread and allowOverlaps stays as it is.
        if (withOverlaps)
            allowOverlaps = yes(ini, "add brush allow overlaps");
        clipToLocal = yes(ini, "add brush clip");
        cliptolive = yes(ini, "add brush clip to live");
        clipToExisting = yes(ini, "add brush clip to existing");
        allowNewIslands = yes(ini, "allow new islands");
        setPenFromOptions("add", ini);
        break;
    case kErase:
        clipToLocal = yes(ini, "erase brush clip");
        setPenFromOptions("erase", ini);
        break;
    case kModify:
        // The modify brush is tied to its start polygon by startIndex in its own branches, so the
        // clip to the enclosing polygon is switched off here.
        clipToLocal = false;
        cliptolive = yes(ini, "modify brush clip to live");
        clipToExisting = yes(ini, "modify brush clip to existing");
        allowNewIslands = yes(ini, "allow modified islands");
        setPenFromOptions("modify", ini);
        break;
    default:
        break;
    }
}

// The help text of a tool, made of translated paragraphs; a tool not listed gives an empty string.
std::string TbrushOps::helpStr(int32_t aTool) {
    switch (aTool) {
    case kCutter:
        return joinHelp(
            {"With the cutter width set to zero the cutter simply sub-divides polygons. "
             "With greater values the cutter tool creates a buffer zone around the cut "
             "line.",
             "The \"cutter mode\" determines what happens to the buffer zone segments "
             "after the cut.",
             kArrowHelp});
    case kSnap:
        return joinHelp({"Click and hold down on a polygon, drag the cursor to a neighbouring "
                         "polygon, then release to snap the first polygon to the second.",
                         "Note that the two polygons must be touching or crossing at least twice. "
                         "The polygons will only be snapped together between the points of "
                         "contact.",
                         kArrowHelp});
    case kJoin:
        return joinHelp(
            {"Click and hold down on a polygon, drag the cursor to an adjacent polygon, "
             "then release to merge the two polygons.",
             kArrowHelp});
    case kAdd:
        return joinHelp(
            {"Click, drag, and release to draw a polygon.",
             "If the \xE2\x80\x9C"
             "clip to live layer\xE2\x80\x9D option is selected then the new polygon is clipped so "
             "that it does not overlap existing polygons or lines in the live layer. If it is not "
             "selected then existing polygons are clipped to the boundaries of the new polygon.",
             "If the \xE2\x80\x9C"
             "clip to enclosing polygon\xE2\x80\x9D option is selected then is you start a new "
             "polygon inside another live layer polygon then the new polygon is clipped to the "
             "boundaries of the existing polygon.",
             "If you select \"clip to enclosing polygon\" then the new polygon will be clipped to "
             "the boundaries of the polygon in which it started.",
             "\xE2\x80\x9C"
             "clip to existing lines and polygons\xE2\x80\x9D clips the new polygon to boundaries "
             "in passive layers.",
             "If \xE2\x80\x9C"
             "allow islands in new polygons\xE2\x80\x9D is not selected then you only need to "
             "draw the outline of the polygon."});
    case kErase:
        return joinHelp({"Click, drag, and release to erase areas of existing polygons.",
                         "If you select \"clip to enclosing polygon\" then the erased area will be "
                         "limited to the boundaries of the polygon in which the eraser started.",
                         kArrowHelp});
    case kModify:
        return joinHelp(
            {"Click in a polygon, drag, and release to modify the boundaries of the polygon.",
             "If the \xE2\x80\x9C"
             "clip to live layer\xE2\x80\x9D option is selected then the modified polygon is "
             "clipped so that it does not overlap existing polygons or lines in the live layer. If "
             "it is not selected then existing polygons are clipped to the boundaries of the "
             "modified polygon.",
             "\xE2\x80\x9C"
             "clip to existing lines and polygons\xE2\x80\x9D clips the modified polygon to "
             "boundaries in passive layers.",
             kArrowHelp});
    default:
        return {};
    }
}

// ---- helpers -------------------------------------------------------------------------------

bool TbrushOps::rightButton() const {
    return fview && (fview->shiftState & plat::ui::ssRight) != 0;
}

// The view's shift state is asked first and the keyboard second, because the freehand timer runs
// between mouse messages, when Shift may have changed since the view's state was set. The high bit
// (0x8000) means the key is down now; the cast to 16 unsigned bits keeps a negative result from
// extending its sign.
bool TbrushOps::shiftHeld() const {
    if (fview && (fview->shiftState & plat::ui::ssShift) != 0)
        return true;
    return plat::ui::hasApplication() &&
           (static_cast<uint16_t>(plat::ui::application().getAsyncKeyState(plat::ui::VK_SHIFT)) &
            0x8000u) != 0;
}

// The outline of the active mask, or null when no mask applies. It stays owned by fmetaClip, so
// callers may use it but not keep or delete it.
TgobArray* TbrushOps::maskOutline() const {
    if (!fmetaClip || !fmetaClip->isActive())
        return nullptr;
    return fmetaClip->fclipG.get();
}

// Wipes the last preview by copying the live layer's picture over the top bitmap, then draws the
// mask again, since the copy covers it. Previews call this first; otherwise each frame would tint
// over the one before and darken.
void TbrushOps::restoreTop() {
    // The whole pixel buffer is copied in one go, which is valid just when size and format agree;
    // otherwise the top bitmap is left as it is.
    if (livebm && topbm && livebm != topbm && livebm->width() == topbm->width() &&
        livebm->height() == topbm->height() && livebm->format() == topbm->format())
        std::memcpy(topbm->bits(), livebm->bits(), topbm->sizeBytes());
    drawMetaclip();
}

void TbrushOps::drawMetaclip() {
    if (!snapper || !topbm)
        return;
    snapper->setBm(topbm);
    snapper->DrawMetaclip();
}

// Blends the colour into the top bitmap using the region painter's bitmap as the mask. The brushes
// fill that bitmap through rd; the cutter draws its buffer band into it directly.
void TbrushOps::tintRegion(TColor colour, int32_t opacity) {
    if (!topbm || !fview)
        return;
    maskOp->doMask(*topbm, nullptr, &rd->getbm().bitmap(), fview->box, 2, colour, opacity, 0, 0, 0);
}

// Outlines in red the polygon that limits the stroke. startA holds the screen points of its rings
// one after another and startPolys the number in each: counts of 5 and 4 give points 0 to 4 and
// then 5 to 8.
void TbrushOps::drawStartOutline() {
    if (!topbm || startA.empty() || !clipToLocal || startIndex < 0 || tool == kModify)
        return;
    plat::gfx::DC dc(topbm);
    plat::gfx::Canvas c(&dc);
    c.pen().setColor(kRed);
    c.pen().setWidth(2);
    size_t at = 0;
    for (const int32_t n : startPolys) {
        // A ring whose count would run past the end of startA is skipped, and a negative count
        // moves the position by nothing.
        if (n > 0 && at + static_cast<size_t>(n) <= startA.size())
            c.polyline(std::span<const TPoint>(startA.data() + at, static_cast<size_t>(n)));
        at += static_cast<size_t>(std::max(n, 0));
    }
}

// Brings the top bitmap to the screen by the first way there is: the owner's paint handler, a
// direct draw to the canvas, or a request for a full refresh.
void TbrushOps::showTop() {
    if (onNeedPaint) {
        onNeedPaint.raise(this);
    } else if (fcanvas && topbm) {
        fcanvas->draw(0, 0, *topbm);
    } else {
        onNeedRefresh.raise(this);
    }
}

void TbrushOps::refresh() {
    onNeedRefresh.raise(this);
}

// Rebuilds the screen copy of the cut line from its world points, so it has to follow each change
// of xy or of the view. With no view or no points it is left empty.
void TbrushOps::cutterScreenPoints() {
    cutterPt.clear();
    if (fview && !xy.empty())
        fview->screenXY(xy, cutterPt);
}

// Fewer than two points have no length, so a cleared line puts the tape back to 0.
void TbrushOps::setTapeLength() {
    if (snapper)
        snapper->tapeLength = xy.size() > 1 ? toolbox().linelength(xy) : 0;
}

// Redraws the line raster that stops the flood. It must run again after the view moves or the live
// layer changes, or the flood would stop at lines that are no longer there.
void TbrushOps::refreshFlood() {
    if (!fview)
        return;
    // Raised before allLines is read below, so that a handler can supply the lines for this view.
    if (clipToExisting && snapper)
        snapper->onNeedLines.raise(fview);
    bf->DrawBase(*fview, clipToExisting && snapper ? snapper->allLines : nullptr,
                 cliptolive ? g : nullptr);
}

// The mask and the line raster depend on scale and position, so both are made again for the new
// view. The flood is then given the top bitmap's memory again, because it holds a bare pointer to
// the pixels.
void TbrushOps::doViewChanged(TObject*) {
    if (!fview)
        return;
    if (fmetaClip)
        fmetaClip->refreshClip(*fview);
    refreshFlood();
    if (topbm)
        bf->setTop(topbm->bits(), static_cast<int32_t>(topbm->stride()), topbm->height());
}

// ---- mouse down ----------------------------------------------------------------------------

void TbrushOps::endRightClick() {
    setDragging(false);
    if (snapper) {
        snapper->snapType = 0;
    }
    hits->clear();
    if (g)
        g->hits().clear();
}

// Starts an action. Right clicks are dealt with first; then the start position is recorded, the
// start polygon found for the tools that need one, and the press passed on to the cutter or a
// brush. The snap and join tools need nothing more than the start polygon and the drag.
void TbrushOps::doMouseDown2(TObject*) {
    if (!fview)
        return;
    Tview& v = *fview;
    newIndex = -1;
    // With no cut under way a right click ends an edit if a handler for that is set; otherwise it
    // raises onRightClick, first handing the snapper the polygon under the pointer, if there is
    // one.
    if (rightButton() && xy.empty()) {
        setDragging(false);
        if (snapper && snapper->onFinishEdit) {
            snapper->onFinishEdit.raise(this);
        } else if (snapper) {
            const xyrec at = pressWorld();
            const int32_t hit = g && g->getcount() > 0 ? g->hitPoly(at.x, at.y) : -1;
            if (hit >= 0) {
                snapper->snapIndex = hit;
                snapper->snapType = 8;
                snapper->snapG = g;
            }
            snapper->onRightClick.raise(this);
        }
        endRightClick();
        return;
    }
    // The cutter is let through here because its right click, once it has points, means finish the
    // cut and is handled in cutterDown.
    if (rightButton() && tool != kCutter) {
        setDragging(false);
        if (snapper)
            snapper->onRightClick.raise(this);
        endRightClick();
        return;
    }
    rd->setView(&v);
    // The brush starts where the button went down: a redraw since the last move may have moved
    // the cursor on. (The cutter's points are its own, snapped as the pointer moved.)
    const xyrec at = pressWorld();
    const TPoint pixel = pressPixel();
    startx = at.x;
    starty = at.y;
    startxi = pixel.x;
    startyi = pixel.y;
    hasMoved = false;
    // An index from an earlier press may no longer name the same polygon.
    startIndex = -1;
    if (clipToLocal || tool == kSnap || tool == kJoin || tool == kModify) {
        startIndex = g && g->getcount() > 0 ? g->hitPoly(startx, starty) : -1;
        // The polygons under the press are remembered so that dragMove can keep the snapper from
        // catching on them.
        if (tool == kSnap && startIndex >= 0)
            hits->assign(g->hits());
        // Dragging is switched on and a move run at once, so that the start mark shows before the
        // pointer moves.
        if ((tool == kSnap || tool == kJoin) && g && g->getcount() > 0) {
            setDragging(true);
            doMouseMove2(this);
        }
    }
    if (tool == kCutter)
        cutterDown();
    else if (isBrush(tool))
        brushDown();
}

// Adds a point to the cut line or finishes the cut. The cut ends in three ways: a click near the
// first point, a right click, or a click snapped to the live layer when the first point was
// snapped to line work too.
void TbrushOps::cutterDown() {
    Tview& v = *fview;
    // Three screen pixels in world units: at 2 units a pixel, a click within 6 units of the first
    // point in both x and y closes the ring. More than two points are needed, since fewer enclose
    // nothing.
    const double near = 3 * v.mp();
    if (xy.size() > 2 && std::fabs(v.worldx - xy.front().x) <= near &&
        std::fabs(v.worldy - xy.front().y) <= near) {
        xy.push_back(xy.front());
        finishCut();
        return;
    }
    // Tested before the point is added, so the right click's own position does not become part of
    // the cut.
    if (rightButton()) {
        finishCut();
        return;
    }
    if (cutterBufferWidth > 0)
        rd->MouseDown(v.cursorx, v.cursory);
    xy.push_back({v.worldx, v.worldy});
    if (xy.size() > 1 && snapper && snapper->infillBetweenClicks)
        snapper->InfillLast(xy);
    const int32_t kind = snapper ? snapper->snapType : 0;
    const bool onLineWork = kind == 1 || kind == 3 || kind == 4;
    // Remembers whether the cut began on line work. If it did, a later click snapped to the live
    // layer completes a cut from edge to edge, so two clicks can be enough.
    if (xy.size() == 1) {
        cutterSnapped = onLineWork;
    } else if (snapper && snapper->snappedToLive && cutterSnapped && onLineWork) {
        finishCut();
        return;
    }
    cutterScreenPoints();
    setTapeLength();
    refresh();
}

// Begins a stroke: sets the limits of the tint, starts the region at the press position, reads the
// colour and opacity, and shows the first dab.
void TbrushOps::brushDown() {
    Tview& v = *fview;
    if (startIndex >= 0 && clipToLocal && tool != kModify && topbm) {
        Tgob* start = g->getItem(startIndex);
        startA.clear();
        startPolys.clear();
        // The start polygon in screen points limits the preview's tint, as the finished stroke
        // will be limited by startIndex.
        if (start && v.screenXY(start->xy, startA, startPolys))
            maskOp->setClip(topbm->width(), topbm->height(), startA, startPolys);
    } else {
        startA.clear();
        startPolys.clear();
    }
    // Fetched anew at each press because the pointer belongs to the mask, which may be replaced or
    // switched off between strokes.
    maskOp->metaClipBM = nullptr;
    if (fmetaClip && fmetaClip->isActive())
        if (TbitmapMono* m = fmetaClip->getBm())
            maskOp->metaClipBM = m->getBitmap();
    rd->MouseDown(startxi, startyi);
    restoreTop();
    TQVini& settings = r_base::settings();
    brushColour = settings.readInteger("tools", "brush colour", 255) & 0xFFFFFF;
    // The settings may hold any number, so it is held to a percentage here: 150 gives 100 and -5
    // gives 0.
    brushOpacity = std::clamp(settings.readInteger("tools", "brush opacity", 30), 0, 100);
    tintRegion(brushColour, brushOpacity);
    drawStartOutline();
    if (snapper && topbm) {
        plat::gfx::DC dc(topbm);
        plat::gfx::Canvas c(&dc);
        snapper->Draw(c);
    }
    showTop();
}

// Applies the cut line to the layer and puts the cutter back to its empty state. One point cuts
// nothing, and the save at the end then adds no undo step, because save skips an unchanged layer.
void TbrushOps::finishCut() {
    setproc("finishCut");
    // An earlier edit still waiting for its delayed save is stored first, so that undo takes back
    // the cut and that edit separately.
    if (bul)
        bul->applyPending();
    if (g && polyadd && xy.size() > 1) {
        // At width 0 the line itself divides the polygons. Otherwise it is first widened into a
        // round-ended zone, and cutterBufferMode tells the engine what to do with it.
        if (cutterBufferWidth != 0) {
            TbufferLite buf;
            buf.ExecuteRoundEnded(xy, cutterBufferWidth);
            polyadd->BufferCutter(*g, buf.results, cutterBufferMode);
        } else {
            polyadd->Cutter(*g, xy);
        }
    }
    // cutterDown started the region painter for the band, so the unfinished stroke is dropped here
    // and not turned into a shape.
    if (rd->drawing())
        rd->MouseQuit();
    cutterPt.clear();
    xy.clear();
    setTapeLength();
    onNeedRedrawLiveLayer.raise(this);
    showTop();
    if (bul)
        bul->save("cut");
}

// ---- mouse move ----------------------------------------------------------------------------

void TbrushOps::doMouseMove2(TObject*) {
    if (!fview)
        return;
    if (tool == kCutter) {
        cutterMove();
        return;
    }
    if (dragging()) {
        dragMove();
        return;
    }
    refresh();
}

// Snaps the pointer, adds points by itself in the freehand (Shift) and automatic modes, and draws
// the line as it would be if clicked now.
void TbrushOps::cutterMove() {
    Tview& v = *fview;
    const int32_t before = snapper ? snapper->snapType : 0;
    if (snapper) {
        snapper->pxy = &xy;
        snapper->snap();
    }
    const int32_t kind = snapper ? snapper->snapType : 0;
    if (xy.empty()) {
        // The second test catches the move that leaves a snap, so that its mark is wiped; other
        // moves without a snap redraw nothing.
        if (kind > 0 || kind != before)
            refresh();
        return;
    }
    const xyrec at{v.worldx, v.worldy};
    if (shiftHeld()) {
        const xyrec last = xy.back();
        // Within 20 pixels of the last point a timer adds the points. Further off a point is added
        // at once, halfway to the pointer, and the timer starts afresh: at 1 unit a pixel, from
        // (0, 0) to a pointer at (30, 0), the new point is (15, 0).
        if (std::hypot(at.x - last.x, at.y - last.y) <= 20 * v.mp()) {
            if (!timer || !timer->enabled()) {
                if (!timer && plat::ui::hasApplication()) {
                    timer = std::make_unique<plat::ui::TTimer>(nullptr);
                    timer->setInterval(kFreehandMs);
                    timer->setOnTimer(TNotifyEvent(this, &TbrushOps::doTimer));
                }
                if (timer)
                    timer->setEnabled(true);
            }
        } else {
            if (timer)
                timer->setEnabled(false);
            xy.push_back({(last.x + at.x) / 2, (last.y + at.y) / 2});
            if (timer)
                timer->setEnabled(true);
        }
    } else if (snapper && snapper->snapAuto && (kind == 1 || kind == 3)) {
        // The pointer can rest on one snapped spot for many moves; the comparison keeps that from
        // piling up equal points.
        if (!(at == xy.back())) {
            xy.push_back(at);
            if (snapper->infillBetweenClicks)
                snapper->InfillLast(xy);
            cutterScreenPoints();
            if (!cutterPt.empty())
                snapper->ping(cutterPt.back().x, cutterPt.back().y);
            snapper->pxy = &xy;
            setTapeLength();
        }
    }
    cutterScreenPoints();
    // Shows the buffer zone by painting the line with a thick white pen on black in the region
    // bitmap and tinting the top bitmap through it.
    if (cutterBufferWidth > 0 && topbm) {
        restoreTop();
        maskOp->metaClipBM = nullptr;
        TcanvasBitmap& band = rd->getbm();
        band.grow(v.box.right, v.box.bottom);
        plat::gfx::Canvas& bc = band.canvas();
        bc.brush().setColor(0);
        bc.fillRect(v.box);
        // cutterBufferWidth reaches to each side of the line, hence the 2: a width of 10 at 0.5
        // units a pixel makes a pen of 40 pixels. The pen is at least 1 pixel wide, and at most
        // four times the longer side of the view.
        const int32_t w =
            std::max<int32_t>(1, static_cast<int32_t>(std::lround(2 * cutterBufferWidth / v.mp())));
        bc.pen().setColor(0xFFFFFF);
        bc.pen().setWidth(std::min(w, 4 * std::max(v.width(), v.height())));
        // The pointer is added to a copy, so the preview reaches it without a point entering the
        // cut.
        Tpoints line = cutterPt;
        line.push_back({v.cursorx, v.cursory});
        bc.polyline(line);
        tintRegion(kRed, 10);
        {
            plat::gfx::DC dc(topbm);
            plat::gfx::Canvas c(&dc);
            c.pen().setColor(kRed);
            c.pen().setWidth(1);
            c.polyline(line);
            if (snapper)
                snapper->Draw(c);
        }
        showTop();
    } else {
        refresh();
    }
}

// Adds the pointer's position to the freehand line while Shift is held. It switches itself off
// once Shift is up, the line is empty or there is no view; cutterMove switches it on again.
void TbrushOps::doTimer(TObject*) {
    if (!shiftHeld() || xy.empty() || !fview) {
        if (timer)
            timer->setEnabled(false);
        return;
    }
    const xyrec at{fview->worldx, fview->worldy};
    // Less than a pixel of movement adds nothing, so a resting pointer does not fill the line with
    // near-equal points.
    if (std::hypot(at.x - xy.back().x, at.y - xy.back().y) > fview->mp()) {
        xy.push_back(at);
        if (snapper)
            snapper->pxy = &xy;
        setTapeLength();
        doMouseMove2(this);
    }
}

// Redraws the preview of the stroke, or the line from the start polygon to the pointer for snap
// and join. Snap and modify change nothing in the layer until the release.
void TbrushOps::dragMove() {
    Tview& v = *fview;
    restoreTop();
    if (tool == kAdd || tool == kErase) {
        rd->MouseMove(v.cursorx, v.cursory);
        // Sticks once set: the pointer must get more than 3 pixels from the press in x or y, so a
        // shift of 3 still counts as a click and 4 as a stroke. doMouseUp2 chooses between them by
        // it.
        if (std::abs(v.cursorx - startxi) > 3 || std::abs(v.cursory - startyi) > 3)
            hasMoved = true;
        tintRegion(brushColour, brushOpacity);
        drawStartOutline();
    } else if (tool == kModify && startIndex >= 0) {
        rd->MouseMove(v.cursorx, v.cursory);
        tintRegion(brushColour, brushOpacity);
    } else if ((tool == kJoin || tool == kSnap) && startIndex >= 0 && topbm) {
        {
            plat::gfx::DC dc(topbm);
            plat::gfx::Canvas c(&dc);
            c.pen().setColor(kRed);
            c.pen().setWidth(2);
            c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
            c.rectangle(startxi - 2, startyi - 2, startxi + 3, startyi + 3);
            c.moveTo(startxi, startyi);
            c.lineTo(v.cursorx, v.cursory);
        }
        if (tool == kSnap && snapper) {
            // The exclusion holds for this one snap and its drawing and is lifted straight after,
            // so that other snaps can find these polygons again.
            snapper->exclude = hits.get();
            snapper->snap();
            plat::gfx::DC dc(topbm);
            plat::gfx::Canvas c(&dc);
            snapper->Draw(c);
            snapper->exclude = nullptr;
            snapper->excludeIndex = -1;
        }
    }
    showTop();
}

// ---- mouse up ------------------------------------------------------------------------------

void TbrushOps::doMouseUp2(TObject*) {
    if (!leftDown || !fview || !g)
        return;
    switch (tool) {
    case kSnap:
        if (startIndex < 0)
            return;
        snapUp();
        break;
    case kJoin:
        if (startIndex < 0)
            return;
        joinUp();
        break;
    case kAdd:
    case kErase: {
        // The lines are asked for before they are counted below, since the count decides whether
        // there is anything for a flood to stop at.
        if (clipToExisting && snapper && fview)
            snapper->onNeedLines.raise(fview);
        const bool floodable =
            (clipToExisting && snapper && snapper->allLines && snapper->allLines->getcount() > 0) ||
            (cliptolive && g->getcount() > 0);
        if (!hasMoved && floodable) {
            // The region of the unmoved press is dropped, because the flood makes its own shape;
            // finishFlood also does its own redrawing, hence the return past afterEdit.
            rd->MouseQuit();
            finishFlood();
            return;
        }
        rd->MouseUp();
        brushAction();
        break;
    }
    case kModify:
        if (startIndex >= 0)
            rd->MouseUp();
        brushAction();
        break;
    default:
        return;
    }
    afterEdit();
}

// Brings the rasters and the screen into line with the changed layer. The live layer is redrawn
// before the refresh, which shows its picture.
void TbrushOps::afterEdit() {
    log("TbrushOps mouseUp");
    if (snapper && snapper->liveman())
        snapper->liveman()->clearRedrawRect();
    refreshFlood();
    onNeedRedrawLiveLayer.raise(this);
    refresh();
}

// Snaps the start polygon to the one the snapper has caught, or, with no such target, to what
// SnapA finds around the start point.
void TbrushOps::snapUp() {
    Tview& v = *fview;
    Tgob* target = nullptr;
    // The index is checked against the collection as it is now, before it is used to fetch the
    // target.
    if (snapper && snapper->snapType > 0 && snapper->snapG && snapper->snapIndex >= 0 &&
        snapper->snapIndex < snapper->snapG->getcount())
        target = snapper->snapG->getItem(snapper->snapIndex);
    onPreChange.raise(this);
    if (bul)
        bul->applyPending();
    Tgob* start = g->getItem(startIndex);
    if (polyadd && start) {
        if (target && target != start) {
            start->index = static_cast<uint32_t>(startIndex);
            polyadd->SnapAtoB(*start, *target, v.snap(), startx, starty);
        } else {
            // The length of the drag serves as the search distance: a drag of 3 by 4 units gives
            // 5.
            polyadd->SnapA(*g, startIndex, startx, starty,
                           std::hypot(v.worldx - startx, v.worldy - starty));
        }
    }
    if (snapper) {
        snapper->snapType = 0;
        snapper->prox.clear();
    }
    hits->clear();
    g->hits().clear();
    // The index and hits described the layer before the snap, so they are dropped and cannot be
    // used for a later action.
    startIndex = -1;
    if (bul)
        bul->save("snap");
}

// Merges the start polygon with the one under the release. A release in the start polygon itself
// shows the instructions; one in a hole of it fills the hole; one anywhere else outside a polygon
// beeps.
void TbrushOps::joinUp() {
    Tview& v = *fview;
    const int32_t end = g->hitPoly(v.worldx, v.worldy);
    onPreChange.raise(this);
    if (end == startIndex) {
        r_base::yo(os ? os->wd("edit",
                               "To join two polygons, place the cursor in the first polygon, press "
                               "the mouse button, drag to the second polygon and release")
                      : std::string("To join two polygons, place the cursor in the first polygon, "
                                    "press the mouse button, drag to the second polygon and "
                                    "release"));
        return;
    }
    if (bul)
        bul->applyPending();
    Tgob* start = g->getItem(startIndex);
    TliveMan* lm = snapper ? snapper->liveman() : nullptr;
    if (end < 0) {
        const int32_t hole = start ? toolbox().inHole(v.worldx, v.worldy, start->xy) : -1;
        // Ring 0 is the outer boundary and must not be erased, so just an index above 0 counts as
        // a hole. The bounds and the seed are worked out again from the rings that remain.
        if (hole > 0) {
            start->xy.erase(start->xy.begin() + hole);
            start->updateBounds(true);
            g->getseed(*start);
            if (lm)
                lm->used = true;
            onModifyObject.raise(this);
        } else {
            r_base::beep();
        }
    } else {
        Tgob* other = g->getItem(end);
        // Taken out of the visible list before the join, which removes the object from the layer
        // on success and would leave the list pointing at it.
        if (lm)
            lm->removeFromVis(other);
        if (polyadd && polyadd->Join(*g, startIndex, end)) {
            // A successful join takes out the polygon at end, so a start polygon behind it moves
            // down by one: with start 7 and end 3 it is now 6.
            if (end < startIndex)
                --startIndex;
        } else {
            // A refused join leaves both polygons as they were, and in view.
            if (lm)
                lm->addToVis(other);
            r_base::beep();
        }
        if (lm)
            lm->used = true;
        onModifyObject.raise(this);
    }
    if (bul)
        bul->save("join");
}

// Turns the finished stroke into polygons and applies them to the layer. Each shape is cleaned,
// clipped as the options ask, and then added, erased or merged into the start polygon. The whole
// stroke is saved as one undo step, however many shapes it has.
void TbrushOps::brushAction() {
    setproc("brushAction");
    onPreChange.raise(this);
    if (bul)
        bul->applyPending();
    newG->clear();
    TpolyPolyXYvalues polys;
    rd->getXY(polys);
    // A closed ring repeats its first point, so even a triangle takes 4; shorter rings enclose
    // nothing and are dropped. Shapes left without rings go next, and if none remains the layer is
    // not touched.
    for (TpolyXyValues& p : polys)
        p.erase(std::remove_if(p.begin(), p.end(), [](const Txyvalues& r) { return r.size() < 4; }),
                p.end());
    polys.erase(std::remove_if(polys.begin(), polys.end(),
                               [](const TpolyXyValues& p) { return p.empty(); }),
                polys.end());
    if (polys.empty()) {
        r_base::beep();
        return;
    }
    // Without a shared engine one is made that lasts for this call.
    TpolyAdd* engine = polyadd;
    std::unique_ptr<TpolyAdd> own;
    if (!engine) {
        own = std::make_unique<TpolyAdd>();
        engine = own.get();
    }
    TgobArray* outline = (tool == kAdd || tool == kModify) ? maskOutline() : nullptr;
    // The objects the add brush appended, known by identity: a later overwrite may delete
    // objects before them, so indexes would not hold.
    std::vector<Tgob*> added;
    for (TpolyXyValues& shape : polys) {
        // Ring 0 is the outline and the rest are islands, so cutting the shape to one ring fills
        // its holes.
        if ((tool == kAdd || tool == kModify) && !allowNewIslands && shape.size() > 1)
            shape.resize(1);
        for (Txyvalues& ring : shape)
            tidyLine->tidy(*fview, ring);
        // Tidying can shorten a ring, so the islands are checked again. A shape whose outline has
        // become too short is skipped as a whole by the next test.
        if (shape.size() > 1)
            shape.erase(std::remove_if(shape.begin() + 1, shape.end(),
                                       [](const Txyvalues& r) { return r.size() < 4; }),
                        shape.end());
        if (shape.empty() || shape[0].size() < 4)
            continue;
        if ((tool == kAdd || tool == kModify) && (cliptolive || clipToExisting)) {
            // Set for the clipping here and put back to true at the end, since the engine may be
            // the shared one. The function's one early return lies before this point.
            engine->wantInsertVertices = false;
            // Here the start polygon's own rings are worked on along with the shape, so its bounds
            // have to be updated before the shape is applied below.
            if (tool == kModify && cliptolive && startIndex >= 0) {
                Tgob* start = g->getItem(startIndex);
                engine->clipToB(start->xy, shape);
                engine->clipToLines(shape, g, startx, starty, -1);
                if (clipToExisting && snapper && snapper->snapLayers)
                    engine->clipToLines(shape, snapper->snapLayers, startx, starty);
                engine->Join(start->xy, shape);
                start->updateBounds(true);
            } else {
                if (clipToExisting && snapper && fview)
                    snapper->onNeedLines.raise(fview);
                const bool lines = snapper && snapper->allLines;
                log(std::string("cliptoexisting ") + (clipToExisting ? "yes" : "no") + " " +
                    (lines ? "yes" : "no") + " " +
                    std::to_string(lines ? snapper->allLines->getcount() : 0));
                if (clipToExisting && lines) {
                    seterr("start clip");
                    engine->clipToLines(shape, snapper->allLines, startx, starty, -1);
                    seterr("end clip");
                }
                if (cliptolive) {
                    if (tool == kModify)
                        engine->clipToLines(shape, g, startx, starty, startIndex);
                    else if (!clipToLocal || startIndex < 0)
                        engine->clipToLines(shape, g, startx, starty, -1);
                }
                for (Txyvalues& ring : shape) {
                    toolbox().eliminateDuplicates(ring);
                    toolbox().eliminateSpikes(ring);
                }
            }
        }
        // Clipping and the removal of duplicates and spikes may leave nothing usable, so the
        // outline is tested once more before the layer is changed.
        if (shape.empty() || shape[0].size() < 4)
            continue;
        newG->add(obPolygon, shape);
        switch (tool) {
        case kAdd:
            if (allowOverlaps)
                engine->AddSimple(outline, *g, shape);
            else if (clipToLocal && startIndex >= 0)
                engine->AddOverwrite(outline, *g, shape, startIndex);
            else
                engine->AddOverwrite(outline, *g, shape);
            // newPolys holds the indexes for this shape, so they are turned into objects before
            // the next shape is applied.
            for (const int32_t i : engine->newPolys)
                if (Tgob* o = g->getItem(i))
                    added.push_back(o);
            break;
        case kErase:
            if (clipToLocal)
                engine->Erase(*g, startIndex, shape);
            else
                engine->Erase(*g, shape);
            break;
        case kModify:
            if (startIndex >= 0) {
                // With islands not allowed, the holes the start polygon already had are removed
                // too, before the stroke is merged into it.
                if (!allowNewIslands) {
                    Tgob* start = g->getItem(startIndex);
                    if (start && start->xy.size() > 1) {
                        start->xy.resize(1);
                        start->updateBounds(true);
                    }
                }
                engine->AddModify(outline, *g, allowNewIslands, shape, startIndex);
            }
            break;
        default:
            break;
        }
        // Run after each shape, so that the next one meets coordinates that are already tidied.
        r_nodesLinks::tidyCoordinates(*g);
    }
    if (bul)
        bul->save("brush");
    maskOp->clearClip();
    maskOp->metaClipBM = nullptr;
    if (tool == kAdd) {
        newG->updateBounds();
        // Only the appended objects still in the layer count, in the layer's order.
        std::unordered_set<const Tgob*> wanted(added.begin(), added.end());
        std::vector<int32_t> present;
        for (int32_t i = 0; i < g->getcount(); ++i)
            if (wanted.count(g->getItem(i)) != 0)
                present.push_back(i);
        if (!present.empty()) {
            // The last object becomes the current new one and is announced. The others then copy
            // its style, so they also get one the handler has just given it: with objects 4, 6 and
            // 9 present, 4 and 6 take the style of 9.
            newIndex = present.back();
            Tgob* last = g->getItem(newIndex);
            if (snapper && snapper->liveman())
                snapper->liveman()->visible().push_back(last);
            log("onNewObject");
            onNewObject.raise(last);
            for (size_t k = 0; k + 1 < present.size(); ++k)
                g->getItem(present[k])->styleNumber = last->styleNumber;
        }
    } else {
        onModifyObject.raise(this);
    }
    engine->wantInsertVertices = true;
}

// Fills the part of the brush disc that can be reached from the cursor without crossing a line,
// and adds it as one polygon. The order matters: refreshFlood draws the lines, DrawBrush finds the
// reachable part, and Flood turns that into the polygon.
void TbrushOps::finishFlood() {
    setproc("finishFlood");
    setDragging(false);
    xy.clear();
    cutterPt.clear();
    bf->withIslands = allowNewIslands;
    TpolyXyValues polygon;
    if (fview) {
        // The reachable part of the brush around the cursor as the view shows it now.
        refreshFlood();
        // The same radius as doPaint2 uses for its preview, so the polygon matches what was shown:
        // a pen of 40 pixels gives 21.
        bf->DrawBrush(*fview, rd->penwidth() / 2 + 1);
    }
    Tgob* added = nullptr;
    if (bf->Flood(polygon) && !polygon.empty() && g) {
        // Stored before the polygon is added, so that a waiting edit does not end up in the same
        // undo step.
        if (bul)
            bul->applyPending();
        added = g->add(obPolygon, polygon);
    }
    if (added) {
        newIndex = g->getcount() - 1;
        if (snapper && snapper->liveman())
            snapper->liveman()->visible().push_back(added);
        onNewObject.raise(added);
    }
    if (snapper) {
        snapper->snapType = 0;
        if (snapper->liveman())
            snapper->liveman()->clearRedrawRect();
    }
    refreshFlood();
    onNeedRedrawLiveLayer.raise(this);
    refresh();
    if (added && bul)
        bul->save("new object");
}

// ---- paint and keys ------------------------------------------------------------------------

void TbrushOps::doPaint2(TObject*) {
    if (!topbm || topbm->width() < 100 || !fview)
        return;
    try {
        Tview& v = *fview;
        TliveMan* lm = snapper ? snapper->liveman() : nullptr;
        plat::gfx::DC dc(topbm);
        plat::gfx::Canvas c(&dc);
        if (lm) {
            lm->clearRedrawRect();
            lm->DrawToCanvas(c);
        } else if (livebm) {
            c.draw(0, 0, *livebm);
        }
        drawMetaclip();
        // An undo or a deletion may have shortened the layer since the object was drawn, so an
        // index past its end is dropped before it is used below.
        if (newIndex >= 0 && (!g || newIndex >= g->getcount()))
            newIndex = -1;
        const int32_t r = rd->penwidth() / 2 + 1;
        const auto brushCursor = [&] {
            if (!fmouseInView || !isBrush(tool))
                return;
            if (tool == kAdd && (clipToExisting || cliptolive)) {
                // Set again at each paint, because the bitmap and its memory may have changed
                // since the last one.
                bf->setTop(topbm->bits(), static_cast<int32_t>(topbm->stride()), topbm->height());
                bf->DrawBrush(v, r);
            }
            c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
            c.pen().setWidth(1);
            c.pen().setColor(0xFFFFFF);
            // A white ring just outside a black one keeps the cursor visible on dark and light
            // maps: a pen of 40 pixels gives radii of 21 and 20.
            c.ellipse(v.cursorx - r, v.cursory - r, v.cursorx + r, v.cursory + r);
            const int32_t h = rd->penwidth() / 2;
            c.pen().setColor(0);
            c.ellipse(v.cursorx - h, v.cursory - h, v.cursorx + h, v.cursory + h);
        };
        // With no new object the snapper's marks are shown together with the brush cursor or the
        // cut line. A new object brings up the edit drawing instead, and the snapper is told so.
        if (newIndex < 0) {
            if (snapper)
                snapper->Draw(c);
            if (xy.empty()) {
                brushCursor();
            } else {
                cutterScreenPoints();
                c.pen().setColor(kRed);
                c.pen().setWidth(1);
                c.polyline(cutterPt);
                c.moveTo(cutterPt.back().x, cutterPt.back().y);
                c.lineTo(v.cursorx, v.cursory);
            }
        } else {
            if (snapper)
                snapper->inEditMode = true;
            if (editOps)
                if (Tgob* gob = g->getItem(newIndex))
                    editOps->Draw(c, *gob);
            brushCursor();
        }
        if (fcanvas)
            fcanvas->draw(0, 0, *topbm);
    } catch (const std::exception& e) {
        log(std::string("paint: ") + e.what());
    }
}

// Navigation keys are passed on for each tool; the rest edits a cut under way. Backspace (8) and
// Delete (46) take back the last point and Escape (27) drops the whole line. The screen points and
// the tape length are then derived again from xy.
void TbrushOps::doKeyUp(TObject* Sender, uint16_t& Key, plat::ui::TShiftState Shift) {
    if (navOps && isNavigationKey(Key))
        navOps->doKeyUp(Sender, Key, Shift);
    if (tool != kCutter || xy.empty())
        return;
    if (Key == 8 || Key == 46) {
        if (xy.size() > 1)
            xy.pop_back();
        else
            xy.clear();
    } else if (Key == 27) {
        xy.clear();
    }
    cutterScreenPoints();
    setTapeLength();
    refresh();
}

// Changes the width of the cutter or brush by 5 for each wheel step and stores it in the tool's
// settings. It does nothing before setOptions has supplied those settings, or for tools without a
// width.
void TbrushOps::doShiftWheel(plat::TObject*, plat::ui::TShiftState) {
    if (!toolIni)
        return;
    TQVini& ini = *toolIni;
    // Without navOps, or with a delta of 0, the step goes down.
    const double step = navOps && navOps->wheelDelta > 0 ? 5 : -5;
    double value = 0;
    if (tool == kCutter) {
        value = std::clamp(toolReal(ini, "cutter width") + step, 0.0, 400.0);
        writeToolReal(ini, "cutter width", value);
        cutterBufferWidth = value;
    } else if (isBrush(tool)) {
        const std::string prefix = tool == kAdd ? "add" : tool == kErase ? "erase" : "modify";
        // A brush keeps a diameter of at least 5, while the cutter may go down to 0, its plain
        // dividing mode. From 398 a step up stops at 400, and from 7 a step down stops at 5.
        value = std::clamp(toolReal(ini, prefix + " brush diameter") + step, 5.0, 400.0);
        writeToolReal(ini, prefix + " brush diameter", value);
        // The number is in metres or pixels as the brush's option says, so it must reach the
        // painter by the same route as in setPenFromOptions.
        if (yes(ini, prefix + " brush in metres"))
            rd->setwid(value);
        else
            rd->setPenWidth(static_cast<int32_t>(std::lround(value)));
    } else {
        return;
    }
    refresh();
    // Set before the event is raised, so that a handler can read the new width from it.
    brushD = value;
    onBrushChange.raise(this);
}

} // namespace qv

/*
 * Turns mouse gestures into a selection of objects and paints each gesture while it is drawn. A
 * press stores the first point in xy (world) and xyi (screen), moves pick or preview the shape,
 * and a release or closing press calls finish, which hit-tests g and merges the hits into indices
 * and the snapper's selG. A press inside a handle on the live layer instead sets draggingBox or
 * rotatingBox, and the objects' coordinates change at the release. Painting builds a frame on the
 * top bitmap, over the live picture, and then puts it on the view.
 */
#include "view/TselectOps.h"
#include "view/TtoolOptions.h"

#include "bitmap/TBitOps.h"
#include "bitmap/TcanvasBitmap.h"
#include "bitmap/TosDraw.h"
#include "foundation/TQVini.h"
#include "foundation/ThitList.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/ui/Control.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/WinControl.h"
#include "view/TbackUpLive.h"
#include "view/TliveMan.h"
#include "view/TnavOps.h"
#include "view/Tsnapper.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace qv {

namespace {

using plat::gfx::TBrushStyle;
using plat::gfx::TPenStyle;

// Colours keep blue in the high byte and red in the low one.
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kRed = 0x0000FF;
constexpr TColor kOrange = 46335;
// The selection tool's own pointer.
constexpr plat::ui::TCursor kSelectCursor = 21;

// The left and top edges are inside, the right and bottom ones outside: a box from 10 to 20 takes
// x from 10 to 19.
bool inRect(const TRect& r, int32_t x, int32_t y) {
    return r.right > r.left && r.bottom > r.top && x >= r.left && x < r.right && y >= r.top &&
           y < r.bottom;
}

// Points a view at the top bitmap and its canvas for as long as it lives.
class OnTop {
public:
    OnTop(Tview& v, plat::gfx::Bitmap* bm, plat::gfx::Canvas* canvas)
        : v_(v), bm_(v.fbm), canvas_(v.canvas) {
        // The initialisers have already saved the view's own pointers, so they can be overwritten
        // here.
        v.fbm = bm;
        v.canvas = canvas;
    }
    // Runs on leaving the scope, also by an exception, so the view cannot stay pointed at the top
    // bitmap.
    ~OnTop() {
        v_.fbm = bm_;
        v_.canvas = canvas_;
    }
    OnTop(const OnTop&) = delete;
    OnTop& operator=(const OnTop&) = delete;

private:
    Tview& v_;
    plat::gfx::Bitmap* bm_;
    plat::gfx::Canvas* canvas_;
};

} // namespace

// The mask gets its size in paintBand, which fits it to the top bitmap before drawing.
TselectOps::TselectOps(TbackUpLive* undo)
    : bul(undo), mono(std::make_unique<TcanvasBitmap>(plat::gfx::PixelFormat::Mono1)) {}

// Defined here because the header only declares TcanvasBitmap, and deleting mono needs the full
// type.
TselectOps::~TselectOps() = default;

void TselectOps::setOptions(const TQVini& ini) {
    bufferRange = selectLineRange(&ini);
}

std::string TselectOps::helpStr() const {
    std::vector<const char*> lines{"Click and release to select an object."};
    if (allowMultiple) {
        lines.push_back("Click, drag, and release to define a selection box.");
        lines.push_back("Right click and drag to define a selection circle.");
        lines.push_back("Ctrl+click and release to start a selection polygon. To finish click over "
                        "the first vertex or right click.");
        lines.push_back(
            "Alt+click and release to start a selection line. To finish click again over the "
            "first vertex or else right click. If \"line query range\" is set above zero then "
            "objects within the that range of the line are selected.");
        lines.push_back("Use the Shift key with any of the above to append the new selection to "
                        "the existing selection or to delete from the existing selection.");
    }
    lines.push_back("With any tool selected you can use the arrow keys to navigate. Pressing the "
                    "\"Home\" key will recentre the map on the spot where the cursor is.");
    std::string out;
    for (const char* l : lines) {
        if (!out.empty())
            out += '\r';
        out += word("help", l);
    }
    return out;
}

TtopCanvas::TtopCanvas() = default;
TtopCanvas::~TtopCanvas() = default;

plat::gfx::Canvas* TtopCanvas::over(plat::gfx::Bitmap* bm) {
    if (!bm)
        return nullptr;
    // The DC and canvas are made once, so callers get the same canvas each time; only the bitmap
    // selected into it changes.
    if (!dc) {
        dc = std::make_unique<plat::gfx::DC>(bm);
        cv = std::make_unique<plat::gfx::Canvas>(dc.get());
    }
    dc->selectBitmap(bm);
    return cv.get();
}

TliveMan* TselectOps::liveMan() const {
    return snapper ? snapper->liveman() : nullptr;
}

void TselectOps::show() {
    if (snapper)
        snapper->refresh(*this);
    else if (fcanvas && topbm)
        fcanvas->draw(0, 0, *topbm);
}

void TselectOps::refreshView() {
    // The owner repaints the view, which paints this tool; without one it is shown at once.
    if (onNeedRefresh)
        onNeedRefresh.raise(this);
    else
        show();
}

// Both lists grow together, so that a given index means the same point in world and on screen.
void TselectOps::addPoint(int32_t x, int32_t y, double wx, double wy) {
    xyi.push_back(TPoint{x, y});
    xy.push_back(xyrec{wx, wy});
}

void TselectOps::clearPoints() {
    xy.clear();
    xyi.clear();
}

// The world points are the lasting ones: after a pan or zoom the screen points are worked out
// again from them. Without a view the list stays empty and needtorefreshPt stays set.
void TselectOps::screenPoints() {
    xyi.clear();
    if (!fview)
        return;
    for (const xyrec& p : xy) {
        TPoint q;
        fview->screenXY(p.x, p.y, q.x, q.y);
        xyi.push_back(q);
    }
    needtorefreshPt = false;
}

// ---- the selection

void TselectOps::rebuildSelG() {
    if (!snapper)
        return;
    TgobArray& sel = *snapper->selG;
    // Emptying and refilling from indices keeps the two in the same order.
    sel.clearObjects();
    for (int32_t i : indices)
        sel.addKeeping(g ? g->getItem(i) : nullptr);
}

// Example with indices {2, 5} and list {5, 7, 7}: toggle takes 5 out and adds 7 once, giving {2,
// 7}; add gives {2, 5, 7}; replace gives {5, 7}. Objects that stay keep their old order and new
// ones follow in list order. With no g, n is 0 and the selection ends empty.
void TselectOps::merge(const TiList& list, Merge how) {
    const int32_t n = g ? g->count() : 0;
    // Marks, then one compaction: taking objects out one by one would shift the rest each time.
    // 0 not selected, 1 selected before, 2 newly added, 3 kept.
    std::vector<uint8_t> in(static_cast<size_t>(n), 0);
    if (how != Merge::replace)
        for (int32_t i : indices)
            if (i >= 0 && i < n)
                in[static_cast<size_t>(i)] = 1;
    TiList added;
    // Without this, an index listed twice would be toggled out by its first appearance and back in
    // by its second.
    std::vector<uint8_t> given(static_cast<size_t>(n), 0);
    for (int32_t i : list) {
        if (i < 0 || i >= n || given[static_cast<size_t>(i)])
            continue;
        given[static_cast<size_t>(i)] = 1;
        uint8_t& m = in[static_cast<size_t>(i)];
        if (how == Merge::toggle && m == 1) {
            m = 0;
        } else if (m == 0) {
            m = 2;
            added.push_back(i);
        }
    }
    TiList kept;
    if (how != Merge::replace)
        for (int32_t i : indices)
            if (i >= 0 && i < n && in[static_cast<size_t>(i)] == 1) {
                kept.push_back(i);
                // Mark 3 makes a repeat inside indices itself count once.
                in[static_cast<size_t>(i)] = 3;
            }
    kept.insert(kept.end(), added.begin(), added.end());
    indices = std::move(kept);
    rebuildSelG();
}

void TselectOps::makeSelection(const TiList& list, bool append) {
    merge(list, append ? Merge::toggle : Merge::replace);
    refreshView();
}

void TselectOps::applyHits() {
    if (!g || !snapper)
        return;
    ThitList& hits = g->hits();
    TiList list;
    list.reserve(static_cast<size_t>(hits.count()));
    for (int32_t k = 0; k < hits.count(); ++k) {
        Thitrec& h = hits.item(k);
        h.tag = reinterpret_cast<std::intptr_t>(g->getItem(h.index));
        list.push_back(h.index);
    }
    // Without Shift, adding amounts to replacing when the press or the start of the circle has
    // already emptied indices.
    merge(list, appendSelection ? Merge::toggle : Merge::add);
    if (appendSelection && !indices.empty()) {
        // The hits were copied into list and merged above, so the hit list can be emptied and
        // refilled from the selection.
        hits.clear();
        for (int32_t i : indices) {
            Tgob* gob = g->getItem(i);
            Thitrec& h = hits.item(hits.add());
            h.obType = gob ? gob->obType() : 0;
            h.tag = reinterpret_cast<std::intptr_t>(gob);
            h.index = i;
        }
    }
}

void TselectOps::clearSelection() {
    indices.clear();
    if (snapper)
        snapper->selG->clearObjects();
    // An empty rectangle fails inRect, so a press cannot take hold of the handle of a selection
    // that is gone.
    if (TliveMan* lm = liveMan())
        lm->dragBox = TRect{};
    refreshView();
}

void TselectOps::DrawClear() {
    clearPoints();
    // Copying the live picture over the top bitmap wipes the half-drawn gesture from it.
    if (plat::gfx::Canvas* c = topCanvas(); c && livebm)
        c->draw(0, 0, *livebm);
    refreshView();
}

// Works in stages: tidy the points for the kind of gesture, hit-test g, merge the hits, raise
// onSelect. A gesture left without points skips the hit test but still raises onSelect, so
// listeners hear of an empty result too.
void TselectOps::finish() {
    if (!g) {
        r_base::yo("no");
        return;
    }
    // What the pointer snapped to belonged to this gesture.
    if (snapper)
        snapper->snapType = 0;
    Tview* v = fview;
    if (hidden || !v) {
        clearPoints();
    } else if (selectType == 1 && xyi.size() >= 2) {
        const TPoint a = xyi.front();
        const TPoint b = xyi.back();
        // Orders the corners as left-bottom then right-top, since screen y grows downwards. A drag
        // from (50, 20) to (10, 80) becomes (10, 80) and (50, 20), so the world corners below come
        // out as smallest then largest.
        xyi = {TPoint{std::min(a.x, b.x), std::max(a.y, b.y)},
               TPoint{std::max(a.x, b.x), std::min(a.y, b.y)}};
    } else if (selectType == 3) {
        if (xy.size() > 2) {
            // A polygon is closed by repeating its first corner. A press on the first vertex has
            // already done so, and the comparison stops a second copy.
            if (!(xy.back().x == xy.front().x && xy.back().y == xy.front().y)) {
                xy.push_back(xy.front());
                xyi.push_back(xyi.front());
            }
        } else {
            clearPoints();
        }
    } else if (selectType == 4) {
        radius = bufferRange;
        if (xy.size() < 2)
            clearPoints();
    }
    if (xy.empty() && xyi.empty()) {
        if (snapper && snapper->selG->count() == 0 && selectedG)
            selectedG->clear();
        onSelect.raise(this, selectType);
        return;
    }
    std::bitset<256> types;
    // Type 0 stands for four kinds together. The range test keeps set from throwing on a number
    // outside the bitset, in which case no type is selected.
    if (obType == 0)
        types = typeSet({obPoint, obLine, obPolygon, obText});
    else if (obType > 0 && obType < 256)
        types.set(static_cast<size_t>(obType));
    // applyHits takes whatever the list holds, so hits of an earlier gesture must go first.
    g->hits().clear();
    switch (selectType) {
    case 0:
        g->hit(types, v->worldx, v->worldy, v->snap());
        break;
    case 1: {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        v->worldXY(x1, y1, xyi.front().x, xyi.front().y);
        v->worldXY(x2, y2, xyi.back().x, xyi.back().y);
        xyi.clear();
        g->BoxHit(types, x1, y1, x2, y2);
        break;
    }
    case 2:
        // The radius of the circle the pointer now draws, as the last paint showed it.
        if (!xyi.empty())
            radius = std::hypot(static_cast<double>(v->cursorx - xyi.front().x),
                                static_cast<double>(v->cursory - xyi.front().y)) *
                     v->mp();
        // With the centre at pixel (100, 100), the cursor at (130, 140) and 2 metres a pixel, the
        // radius is 50 pixels, or 100 metres.
        g->CircleHit(types, xy.front().x, xy.front().y, radius);
        break;
    case 3:
        g->PolyHit(types, xy);
        break;
    case 4:
        g->LineHit(types, xy, bufferRange);
        break;
    default:
        break;
    }
    applyHits();
    if (snapper && snapper->selG->count() == 0 && selectedG)
        selectedG->clearObjects();
    onSelect.raise(this, selectType);
    // Cleared after onSelect, so that listeners can still read xy and radius.
    clearPoints();
}

// ---- mouse

void TselectOps::doMouseDown2(TObject*) {
    if (!fview)
        return;
    Tview& v = *fview;
    const plat::ui::TShiftState shift = v.shiftState;
    const bool withShift = (shift & plat::ui::ssShift) != 0;
    // Where the button went down: a redraw since the last move may have moved the cursor on.
    const TPoint press = pressPixel();
    const xyrec pressAt = pressWorld();
    if (v.button != plat::ui::TMouseButton::mbLeft) {
        // Another button pressed during a gesture ends it; this is how a right click completes a
        // polygon or line.
        if (!xy.empty()) {
            finish();
            return;
        }
        // Stores just the starting point. The selection is left alone, because this may turn out
        // to be a plain right click; doMouseMove2 empties it once a circle begins.
        addPoint(press.x, press.y, pressAt.x, pressAt.y);
        appendSelection = withShift;
        selectType = 0;
        if (snapper)
            snapper->pxy = &xy;
        refreshView();
        return;
    }
    if (xy.empty()) {
        TliveMan* lm = liveMan();
        if (lm && isLive && selectedG && selectedG->count() > 0) {
            // The handles are tried before a new gesture starts, and rotateBox wins where the two
            // overlap.
            if (inRect(lm->rotateBox, press.x, press.y)) {
                rotatingBox = true;
                return;
            }
            if (inRect(lm->dragBox, press.x, press.y)) {
                draggingBox = true;
                // The start of the drag: doPaint2 offsets the outline from it and doMouseUp2 works
                // out the final shift from it.
                downx = press.x;
                downy = press.y;
                return;
            }
        }
        appendSelection = withShift;
        // Ctrl wins when Alt is held as well.
        selectType = (shift & plat::ui::ssCtrl) != 0 ? 3 : (shift & plat::ui::ssAlt) != 0 ? 4 : 0;
        if (snapper) {
            // The snapper gets the address of the member, so it sees later corners without being
            // told again.
            snapper->pxy = &xy;
            if (!withShift) {
                snapper->selG->clearObjects();
                indices.clear();
            }
        }
    } else if ((selectType == 3 || selectType == 4) && xy.size() > 2 && snapper) {
        // With three or more points, snapType 1 closes the figure and finishes, while 2 makes the
        // press add nothing. Closing applies to a line too, whose last segment then returns to its
        // start.
        if (snapper->snapType == 1) {
            xy.push_back(xy.front());
            xyi.push_back(xyi.front());
            setDragging(false);
            finish();
            return;
        }
        if (snapper->snapType == 2)
            return;
    }
    // A polygon's later corners are where the snapper put the cursor as the pointer moved.
    if ((selectType == 3 || selectType == 4) && !xy.empty())
        addPoint(v.cursorx, v.cursory, v.worldx, v.worldy);
    else
        addPoint(press.x, press.y, pressAt.x, pressAt.y);
    refreshView();
}

void TselectOps::doMouseMove2(TObject*) {
    if (!fview)
        return;
    Tview& v = *fview;
    if (draggingBox || rotatingBox) {
        // Only the repaint follows the pointer here; the objects keep their coordinates until the
        // release.
        refreshView();
        return;
    }
    if (win) {
        TliveMan* lm = liveMan();
        const bool overHandle = lm && isLive && selectedG && selectedG->count() > 0 &&
                                (inRect(lm->dragBox, v.cursorx, v.cursory) ||
                                 inRect(lm->rotateBox, v.cursorx, v.cursory));
        win->setCursor(overHandle ? plat::ui::crHandPoint : kSelectCursor);
    }
    // Only a single-point gesture may still change kind. A circle, once begun, stays a circle,
    // whereas a box falls back to a click if the pointer returns to within clickPixels.
    if (xy.size() == 1 && selectType < 2 && dragging()) {
        const int32_t dx = v.cursorx - xyi.front().x;
        const int32_t dy = v.cursory - xyi.front().y;
        if (rightdown || v.button == plat::ui::TMouseButton::mbRight) {
            // The right button measures each axis by itself, the left one the straight distance: a
            // move of 3 by 3 is still a right click, but about 4.2 for the left button and so a
            // box.
            if (allowMultiple && (std::abs(dx) > clickPixels || std::abs(dy) > clickPixels)) {
                selectType = 2;
                if (!appendSelection && snapper) {
                    snapper->selG->clearObjects();
                    indices.clear();
                    refreshView();
                }
            }
        } else {
            selectType = allowMultiple && std::hypot(dx, dy) > clickPixels ? 1 : 0;
        }
    }
    // Snapping comes before the repaint, so that the paint and the next press use the cursor
    // position it leaves.
    if ((selectType == 3 || selectType == 4) && snapper && !xy.empty())
        snapper->snap();
    if (!xy.empty())
        refreshView();
}

// Shared end of a move and a turn, called once the coordinates have changed. The flags drop first,
// since a repaint with either still set would draw the drag again.
void TselectOps::endBoxChange() {
    draggingBox = false;
    rotatingBox = false;
    if (selectedG)
        selectedG->updateBounds();
    if (g)
        g->setChanged(true);
    // Undo takes the move back, and a crash restore keeps it.
    if (bul)
        bul->DelayedMinorSave("edit");
    onNeedRedrawLiveLayer.raise(this);
    if (win)
        win->invalidate();
}

void TselectOps::doMouseUp2(TObject*) {
    if (!fview)
        return;
    Tview& v = *fview;
    if (rotatingBox) {
        if (TliveMan* lm = liveMan())
            lm->applyRotation(v, v.worldx, v.worldy);
        endBoxChange();
        return;
    }
    if (draggingBox) {
        // Screen y grows downwards and world y upwards, hence the reversed subtraction. A drag
        // from (100, 100) to (110, 80) at 2 metres a pixel moves the objects by 20 and 40 metres.
        const double mx = (v.cursorx - downx) * v.mp();
        const double my = (downy - v.cursory) * v.mp();
        if (selectedG && (mx != 0 || my != 0))
            for (int32_t i = 0; i < selectedG->count(); ++i) {
                Tgob* gob = selectedG->getItem(i);
                if (!gob || gob->state == 128)
                    continue;
                for (Txyvalues& part : gob->xy)
                    for (xyrec& p : part) {
                        p.x += mx;
                        p.y += my;
                    }
                // Each object's bounds come first; endBoxChange then updates those of the
                // collection.
                gob->updateBounds();
            }
        endBoxChange();
        return;
    }
    // Compares with the view's own press position, as this tool's downx and downy are set only for
    // a drag of the selection box.
    if (v.button != plat::ui::TMouseButton::mbLeft &&
        std::abs(v.cursorx - v.downx) <= clickPixels &&
        std::abs(v.cursory - v.downy) <= clickPixels) {
        setDragging(false);
        // finish leaves selectType as it was, so the release of the right click that ended a
        // polygon or line is recognised here and raises no onRightClick.
        if (selectType != 3 && selectType != 4 && snapper)
            snapper->onRightClick.raise(snapper);
        if (snapper)
            snapper->snapType = 0;
        clearPoints();
        if (g)
            g->hits().clear();
        return;
    }
    if (xy.empty())
        return;
    switch (selectType) {
    case 1:
        // The second corner of the box, which finish needs before it can order the two.
        addPoint(v.cursorx, v.cursory, v.worldx, v.worldy);
        finish();
        break;
    case 0:
    case 2:
        finish();
        break;
    // Polygons and lines outlive the release; the next press adds a corner or ends them.
    default:
        break;
    }
}

// ---- painting

int32_t paintGesture(plat::gfx::Canvas& c, int32_t kind, const Tpoints& pts, TPoint cursor,
                     TColor colour) {
    if (pts.empty())
        return 0;
    // The points already placed are joined by a solid line; the dotted pen set below is for the
    // part that still follows the cursor.
    if (pts.size() > 1) {
        c.pen().setStyle(TPenStyle::psSolid);
        c.pen().setColor(colour);
        c.polyline(pts);
    }
    c.pen().setHandle(TosDraw::dottedpen(colour));
    c.brush().setStyle(TBrushStyle::bsClear);
    const TPoint last = pts.back();
    int32_t r = 0;
    switch (kind) {
    case 1:
        c.rectangle(std::min(last.x, cursor.x), std::min(last.y, cursor.y),
                    std::max(last.x, cursor.x), std::max(last.y, cursor.y));
        break;
    case 2:
        // Rounded to whole pixels: a cursor 30 across and 40 down gives 50. doPaint2 uses the same
        // number for the radius line and its label.
        r = static_cast<int32_t>(
            std::lround(std::hypot(static_cast<double>(cursor.x - last.x), cursor.y - last.y)));
        c.ellipse(last.x - r, last.y - r, last.x + r + 1, last.y + r + 1);
        break;
    default:
        c.moveTo(last.x, last.y);
        c.lineTo(cursor.x, cursor.y);
        break;
    }
    return r;
}

// The range counts on both sides of the line, so 500 metres at 10 metres a pixel gives 100 pixels.
// On an 800 by 600 bitmap the diagonal is 1000, so at 0.5 metres a pixel the 2000 is cut to 1000.
// The negated tests also turn NaN into 0.
int32_t TselectOps::bandPen(double range, double mp, int32_t width, int32_t height) {
    const double diagonal = std::hypot(std::max(width, 1), std::max(height, 1));
    if (!(mp > 0) || !(range > 0))
        return 0;
    const double w = 2 * range / mp;
    return static_cast<int32_t>(std::lround(std::min(w, std::ceil(diagonal))));
}

// Draws the gesture as a thick white line on a black mask, through which fadePixels tints the top
// bitmap. Needs topbm and fview, which doPaint2 has checked.
void TselectOps::paintBand(int32_t cx, int32_t cy) {
    const int32_t w = topbm->width();
    const int32_t h = topbm->height();
    mono->setSize(w, h);
    mono->fill(0x000000);
    plat::gfx::Canvas& m = mono->canvas();
    m.pen().setStyle(TPenStyle::psSolid);
    m.pen().setColor(0xFFFFFF);
    m.pen().setWidth(bandPen(bufferRange, fview->mp(), w, h));
    // A copy, so that the cursor's position does not become a point of the gesture.
    Tpoints pts = xyi;
    pts.push_back(TPoint{cx, cy});
    m.polyline(pts);
    // The mask's canvas is kept between paints, so the wide pen must not stay in it.
    m.pen().setWidth(1);
    TBitOps::fadePixels(*topbm, mono->bitmap(), kBlue, bandPercent);
}

// Paints one of three states: a handle being dragged, no gesture, or a gesture in progress.
void TselectOps::doPaint2(TObject*) {
    if (!fview)
        return;
    Tview& v = *fview;
    plat::gfx::Canvas* top = topCanvas();
    if (!top)
        return;
    plat::gfx::Canvas& c = *top;
    TliveMan* lm = liveMan();
    if (draggingBox || rotatingBox) {
        // Starting from the live picture erases the outline of the previous frame.
        if (livebm)
            c.draw(0, 0, *livebm);
        if (lm) {
            if (draggingBox) {
                const int32_t dx = v.cursorx - downx;
                const int32_t dy = v.cursory - downy;
                c.pen().setColor(kRed);
                c.pen().setStyle(TPenStyle::psDot);
                c.brush().setStyle(TBrushStyle::bsClear);
                const TRect& b = lm->selBox;
                c.rectangle(b.left + dx, b.top + dy, b.right + dx, b.bottom + dy);
                c.pen().setStyle(TPenStyle::psSolid);
                lm->showDragged(c, dx, dy);
            } else {
                // For this block the view draws into the top bitmap; its own bitmap and canvas are
                // back before show runs.
                const OnTop on(v, topbm, &c);
                lm->showRotated(v, v.worldx, v.worldy);
            }
            c.brush().setStyle(TBrushStyle::bsSolid);
        }
        show();
        return;
    }
    if (xy.empty()) {
        if (lm)
            lm->DrawToCanvas(c);
        show();
        // UpdateSelection copies the top bitmap to the view itself, so no second show follows.
        if (selectedG)
            UpdateSelection();
        return;
    }
    // Any of these means that xyi no longer matches xy on screen. A pan at the same scale is
    // noticed only through needtorefreshPt.
    if (needtorefreshPt || v.scale() != lastscale || xyi.size() != xy.size())
        screenPoints();
    lastscale = v.scale();
    if (livebm)
        c.draw(0, 0, *livebm);
    const int32_t cx = v.cursorx;
    const int32_t cy = v.cursory;
    // The band goes on before the gesture's lines, which would otherwise be tinted with it.
    if (selectType == 4 && bufferRange > 0)
        paintBand(cx, cy);
    const int32_t ri = paintGesture(c, selectType, xyi, TPoint{cx, cy}, kBlue);
    if (selectType == 2) {
        // A circle has a single point, its centre, so back is that point.
        const TPoint centre = xyi.back();
        c.moveTo(centre.x, centre.y);
        c.lineTo(centre.x + ri, centre.y);
        radius = ri * v.mp();
        if (snapper) {
            c.font().setColor(kBlue);
            c.textOut(centre.x + ri / 2, centre.y - 4 - c.textHeight("0"), snapper->dimStr(radius));
        }
    }
    // paintGesture leaves a dotted pen and a clear brush, which must not carry over to the
    // snapper's drawing or the next paint.
    c.pen().setStyle(TPenStyle::psSolid);
    c.pen().setColor(0x000000);
    c.brush().setStyle(TBrushStyle::bsSolid);
    if ((selectType == 3 || selectType == 4) && snapper)
        snapper->Draw(c);
    show();
}

void TselectOps::UpdateSelection() {
    plat::gfx::Canvas* top = topCanvas();
    TliveMan* lm = liveMan();
    if (!top || !fview)
        return;
    if (lm)
        lm->DrawToCanvas(*top);
    if (!selectedG || selectedG->count() == 0)
        return;
    Tgob* current = nullptr;
    if (showCurrentSelection)
        for (int32_t i = selectedG->count() - 1; i >= 0 && !current; --i)
            if (Tgob* gob = selectedG->getItem(i); gob && gob->state == 4)
                current = gob;
    if (lm) {
        const OnTop on(*fview, topbm, top);
        // With a current object the whole selection is first drawn orange and that one then red on
        // top; without one, all are red.
        lm->HighlightObjects(*fview, *selectedG, current ? kOrange : kRed);
        if (current)
            lm->HighlightObject(*fview, *current, kRed, false);
        if (isLive)
            lm->HighlightBox(*fview, *selectedG);
    }
    if (fcanvas)
        fcanvas->draw(0, 0, *topbm);
}

// ---- keys

void TselectOps::doKeyUp(TObject* Sender, uint16_t& Key, plat::ui::TShiftState Shift) {
    if (isNavigationKey(Key)) {
        // Navigation can move the view without changing its scale, which doPaint2 would not notice
        // by itself.
        needtorefreshPt = true;
        if (navOps)
            navOps->doKeyUp(Sender, Key, Shift);
        return;
    }
    if (xy.empty())
        return;
    if (Key == 8 || Key == 46) {
        // The last snap may refer to the point about to be removed.
        if (snapper)
            snapper->snapType = 0;
        if (xy.size() > 1) {
            xy.pop_back();
            if (!xyi.empty())
                xyi.pop_back();
            refreshView();
        } else {
            // Removing the only point ends the gesture altogether.
            DrawClear();
        }
    } else if (Key == 27) {
        DrawClear();
    }
}

} // namespace qv

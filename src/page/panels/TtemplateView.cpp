/*
 * Shows a page design and lets the user edit it with the mouse and the arrow keys. A resize fits
 * the page and sizes an off-screen bitmap; drawFurniture fills that bitmap, and painting copies it
 * to the control and adds frames on top. Moving without a button puts the box under the cursor in
 * fover and the part hit in fHit; a press starts an edit, dragStep carries it on, and the release
 * settles it as a click, a move or a map drag. The box pointers are not owned, so the handlers
 * first drop those no longer on the page.
 */
#include "page/panels/TtemplateView.h"

#include "bitmap/Tbm24.h"
#include "bitmap/TosDraw.h"
#include "controls/TmenuItem3.h"
#include "controls/TpopUpMenu3.h"
#include "foundation/Tos.h"
#include "foundation/Tunits.h"
#include "foundation/Tview.h"
#include "page/Tfurniture.h"
#include "page/Tpageitem.h"
#include "page/TtokenMan.h"
#include "page/r_Page.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Pen.h"
#include "platform/ui/Cursors.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <limits>

namespace qv {

using plat::gfx::Canvas;

namespace {

constexpr TColor red = 0x0000FF;
constexpr TColor yellow = 0x00FFFF;
// RGB 0, 128, 255.
constexpr TColor hoverDash = 0xFF8000;
// RGB 215, 215, 215.
constexpr TColor outlineGrey = 0xD7D7D7;
// The smallest side a resize by dragging can leave, so a box never reaches zero or turns inside
// out.
constexpr double minSizeMM = 0.1;

bool isCorner(int32_t edges) {
    // Each value is the sum of one sideways edge bit (2 or 8) and one upright edge bit (4 or 16):
    // 6 is 2 + 4, 12 is 8 + 4, 18 is 2 + 16, 24 is 8 + 16.
    return edges == 6 || edges == 12 || edges == 18 || edges == 24;
}

// A main map record whose ground extent has a width and a height: page and ground positions
// convert both ways through it.
bool usableExtent(const TboxRecPlus& m) {
    const double w = m.right - m.left;
    const double h = m.top - m.bottom;
    return std::isfinite(w) && std::isfinite(h) && w != 0 && h != 0 && m.widthmm != 0 &&
           m.heightmm != 0;
}

int32_t gp(double pixels) {
    return os ? os->gp(pixels) : static_cast<int32_t>(std::lround(pixels));
}

// Points the view's drawing at another canvas for a scope, and back at its own.
class TcanvasScope {
public:
    TcanvasScope(Tview& view, Canvas& canvas) : view_(view), kept_(view.canvas) {
        view.canvas = &canvas;
    }
    // Runs on an exception too, so a draw that throws cannot leave the view pointing at the
    // control's canvas.
    ~TcanvasScope() { view_.canvas = kept_; }
    // No copies, since a second destructor would put the canvas back at a moment of its own.
    TcanvasScope(const TcanvasScope&) = delete;
    TcanvasScope& operator=(const TcanvasScope&) = delete;

private:
    Tview& view_;
    Canvas* kept_;
};

} // namespace

TtemplateView::TtemplateView(plat::ui::TComponent* aowner)
    : TQVcontrol(aowner), view(std::make_unique<Tview>()), tokenView(std::make_unique<Tview>()),
      bm24(std::make_unique<Tbm24>()), ownF(std::make_unique<Tfurniture>()) {
    // One pixel is enough for the bitmap and its canvas to exist before the first resize, so
    // painting has something to copy.
    sizeBitmap(1, 1);
    if (os)
        view->setppmm(os->getppmm());
    // No scale until the first resize fits the page.
    view->fscale = 0;
    view->fmp = 0;
    f = ownF.get();
    furnitureOwned = true;
    if (f->root) {
        // Half the page in metres: a width of 210 mm puts the centre at 0.105.
        view->centrex = f->root->fwidth / 2000;
        view->centrey = f->root->fheight / 2000;
    }
    onMouseMove = {this, &TtemplateView::doMouseMove};
    onMouseDown = {this, &TtemplateView::doMouseDown};
    onMouseUp = {this, &TtemplateView::doMouseUp};
    onResize = {this, &TtemplateView::doResize};
    setShowHint(true);
}

TtemplateView::~TtemplateView() {
    // The token manager may still hold the token view.
    if (tokenman && tokenman->view == tokenView.get())
        tokenman->view = nullptr;
}

void TtemplateView::setFurniture(Tfurniture* furniture, bool owned) {
    // The remembered boxes belong to the page being replaced, so they go first, before that page
    // may be freed.
    forgetBoxes();
    if (ownF.get() == furniture) {
        // The page the view made is handed over: its new holder frees it.
        if (!owned)
            (void)ownF.release();
    } else {
        // Frees the page owned so far. The new one is kept here only if the view is to own it;
        // otherwise the caller stays responsible for it.
        ownF.reset(owned ? furniture : nullptr);
    }
    f = furniture;
    furnitureOwned = owned && furniture;
}

void TtemplateView::forgetBoxes() {
    fover = nullptr;
    priorOver = nullptr;
    boxmenuItem = nullptr;
    changed = false;
    draggingMap = false;
}

bool TtemplateView::canMap() const {
    // The condition for turning pixels into page positions and back. It fails until a resize has
    // given the view a scale, and for a page without an area; drawing and editing are skipped
    // meanwhile.
    return width() > 0 && height() > 0 && view->fscale > 0 && view->fmp > 0 &&
           std::isfinite(view->fmp) && f && f->root && f->root->fwidth > 0 && f->root->fheight > 0;
}

bool TtemplateView::onPage(const Tpageitem* box) const {
    if (!box || !f || !f->root)
        return false;
    bool found = false;
    // Compares addresses only: a removed box is never read.
    f->root->walk([&](Tpageitem& it) {
        if (&it == box)
            found = true;
        return !found;
    });
    return found;
}

void TtemplateView::dropStaleBoxes() {
    // Losing the box under the cursor also ends the edit in progress, since there is nothing left
    // to drag. The other two pointers are simply cleared.
    if (fover && !onPage(fover)) {
        fover = nullptr;
        changed = false;
        draggingMap = false;
    }
    if (priorOver && !onPage(priorOver))
        priorOver = nullptr;
    if (boxmenuItem && !onPage(boxmenuItem))
        boxmenuItem = nullptr;
}

void TtemplateView::sizeBitmap(int32_t w, int32_t h) {
    bm24->setsize(w, h);
    // Fetched again after each change of size, because the bitmap and its DC may be new ones. The
    // canvas is rebuilt on that DC and the view pointed at all three.
    bm = bm24->getBitmap();
    bmDc = bm24->getBMdc();
    bmCanvas = std::make_unique<Canvas>(bmDc);
    view->canvas = bmCanvas.get();
    view->fbm = bm;
    view->fbm24 = bm24.get();
}

void TtemplateView::drawFurniture(bool withBoxes) {
    if (!f || !canMap())
        return;
    // The view is pointed at the bitmap again each time, as painting borrows it for the control's
    // canvas.
    view->canvas = bmCanvas.get();
    view->fbm = bm;
    view->fbm24 = bm24.get();
    f->Draw(*view, withBoxes);
}

void TtemplateView::boxChanged() {
    // The onMouseEnter event serves as the notice that a box has been edited or clicked.
    onMouseEnter.raise(this);
}

// ---- fitting

void TtemplateView::doResize(plat::TObject* /*sender*/) {
    const int32_t w = width();
    const int32_t h = height();
    if (w <= 0 || h <= 0)
        return;
    sizeBitmap(w, h);
    view->box = {0, 0, w, h};
    if (!f || !f->root) {
        view->setscale(2);
    } else {
        const double pw = f->root->fwidth / 1000;
        const double ph = f->root->fheight / 1000;
        // A page without an area keeps the scale it has.
        if (pw > 0 && ph > 0 && std::isfinite(pw) && std::isfinite(ph)) {
            // Metres per pixel needed for each direction; the larger one fits the whole page. For
            // 210 by 297 mm in 600 by 600 pixels, these are 0.00035 and 0.000495, and the height
            // decides.
            const double mpp = std::max(ph / h, pw / w);
            const double ppmm = os ? os->getppmm() : view->fppmm;
            // Pixels per mm times mm per pixel gives the scale, and 1.05 leaves a margin. With 4
            // pixels per mm and 0.000495 from above: 4 * 0.495 * 1.05 = 2.079.
            view->setscale(ppmm * mpp * 1000 * 1.05);
        }
    }
    if (f && view->fscale > 0)
        f->magnify = 1 / view->fscale;
    log("TtemplateView doResize " + std::to_string(w) + " " + std::to_string(h));
    // With redrawing suppressed the bitmap just made stays undrawn, and someone has to call
    // drawFurniture later.
    if (!supressredraw)
        drawFurniture(true);
    log("TtemplateView doResize end");
    invalidate();
}

// ---- the mouse

void TtemplateView::doMouseMove(plat::TObject* /*sender*/, plat::ui::TShiftState shift, int32_t x,
                                int32_t y) {
    dropStaleBoxes();
    if (canMap())
        view->worldXY(view->worldx, view->worldy, x, y);
    view->cursorx = x;
    view->cursory = y;
    std::string hintText;
    // While the left button is down hover is not called, so fover and fHit stay as they were at
    // the press, even if the cursor runs ahead of the box or crosses another one.
    if (shift & plat::ui::ssLeft) {
        // Only a press on a box of this view edits; the page itself never moves.
        if (changed && fover && fover != f->root.get() && canMap())
            dragStep(x, y);
    } else if (canMap()) {
        hover();
        if (fHit == Tfurniture::hitInside && cursor() == plat::ui::crHandPoint)
            hintText = r_Page::TypeName(fover == f->root.get() ? 0 : fover->ftype);
        else if (fHit == Tfurniture::hitMapDrag)
            hintText = os ? os->wd("page", "drag map content") : "drag map content";
        else if (fHit == Tfurniture::hitArrow)
            hintText = os ? os->wd("page", "drag arrow tip") : "drag arrow tip";
    }
    onCoord.raise(this);
    // The hint is set only when its text differs, not on every move.
    if (hintText != hint()) {
        setHint(hintText);
        setShowHint(!hintText.empty());
    }
}

void TtemplateView::hover() {
    Tpageitem* hit = fover;
    // over takes the last box hit and puts the new one in hit. A result below 1 means no box, and
    // the page itself then counts as hit inside.
    fHit = f->over(*view, hit);
    if (fHit < 1) {
        setCursor(plat::ui::crDefault);
        fover = f->root.get();
        fHit = Tfurniture::hitInside;
    } else {
        fover = hit;
        // Without the inside bit just the edge bits remain, and their sum picks the arrow: 2 or 8
        // sideways, 4 or 16 up and down, two together a diagonal.
        const int32_t edges = fHit & ~Tfurniture::hitInside;
        if (fHit == Tfurniture::hitInside)
            setCursor(plat::ui::crHandPoint);
        else if (fHit == Tfurniture::hitMapDrag || fHit == Tfurniture::hitArrow)
            setCursor(plat::ui::crSizeAll);
        else if (edges == 2 || edges == 8)
            setCursor(plat::ui::crSizeWE);
        else if (edges == 4 || edges == 16)
            setCursor(plat::ui::crSizeNS);
        else if (edges == 6 || edges == 24)
            setCursor(plat::ui::crSizeNWSE);
        else if (edges == 12 || edges == 18)
            setCursor(plat::ui::crSizeNESW);
    }
    // Repaints at once, but only when the cursor has come to another box, as the hover frame is
    // all that changes.
    if (fover != priorOver) {
        invalidate();
        update();
    }
    priorOver = fover;
}

void TtemplateView::keepTip(Tpageitem& box) {
    // Keeps the arrow tip on its ground point when the box moves or changes size, by working out
    // the tip's offset from the box anew. A tip at 0, 0 counts as not set.
    if (!box.getArrow() || (box.arrowx == 0 && box.arrowy == 0))
        return;
    const TboxRecPlus* m = f->fmainMap;
    if (!m || !usableExtent(*m))
        return;
    // From ground to page millimetres through the main map. With left 1000, right 2000, widthmm
    // 100 and x 20, a tip at 1500 lies at 100 * 500 / 1000 + 20 = 70.
    const double pageX = m->widthmm * (box.arrowx - m->left) / (m->right - m->left) + m->x;
    // Page y counts upwards and m->y is the map's top edge: with y 200, heightmm 100 and a tip
    // three quarters up the extent, the result is 200 - 0.25 * 100 = 175.
    const double pageY = m->y - (1 - (box.arrowy - m->bottom) / (m->top - m->bottom)) * m->heightmm;
    // The stored offset runs from the middle of the box: a tip at 70 and a box middle at 40 give
    // 30.
    const double ax = pageX - (box.getx() + box.fwidth / 2);
    const double ay = pageY - (box.gety() - box.fheight / 2);
    if (!std::isfinite(ax) || !std::isfinite(ay))
        return;
    box.arrowxmm = ax;
    box.arrowymm = ay;
}

void TtemplateView::dragStep(int32_t x, int32_t y) {
    Tpageitem& b = *fover;
    const int32_t dx = x - view->downx;
    const int32_t dy = y - view->downy;
    // Pixels to page millimetres: 10 pixels at 0.0005 m per pixel are 5 mm.
    double q = dx * view->fmp * 1000;
    double r = dy * view->fmp * 1000;
    if (draggingMap && b.mapData) {
        // Ground metres per pixel of the view at the map's scale. The map centre moves only for
        // the map page to show the would-be centre; the release moves it for good.
        Tmapdata& md = *b.mapData;
        // At scale 10000 and 0.0005 m per pixel, one pixel is 5 m on the ground.
        const double d = md.scale * view->fmp;
        q = dx * d;
        r = dy * d;
        md.specifyCentre = true;
        const double cx = md.centrex;
        const double cy = md.centrey;
        // The content follows the cursor, so the centre goes the other way: dragging right lowers
        // centrex. Screen y grows downwards and ground y upwards, hence the plus. q and r are
        // totals since the press, so the old centre must be put back below or each step would add
        // the whole distance again.
        md.centrex = cx - q;
        md.centrey = cy + r;
        b.onChangeBox.raise(&b);
        md.centrex = cx;
        md.centrey = cy;
        // The main map record is filled again from its box, now that the old centre is back.
        if (TboxRecPlus* m = f->fmainMap; m && m->p && m->p->mapData) {
            const Tmapdata& main = *m->p->mapData;
            m->centrex = main.centrex;
            m->centrey = main.centrey;
            main.getExtent(m->widthmm, m->heightmm, m->left, m->bottom, m->right, m->top);
        }
    } else if (fHit == Tfurniture::hitInside) {
        b.leftmm += q;
        b.topmm += r;
        keepTip(b);
    } else if (fHit == Tfurniture::hitArrow) {
        b.arrowxmm += q;
        // arrowymm counts upwards while r grows downwards, hence the minus; topmm above counts
        // downwards and takes r as it is.
        b.arrowymm -= r;
        if (const TboxRecPlus* m = f->fmainMap; m && usableExtent(*m)) {
            const double tipx = b.getx() + b.fwidth / 2 + b.arrowxmm;
            const double tipy = b.gety() - b.fheight / 2 + b.arrowymm;
            // The way back from page to ground, measured from the middle of the main map: a tip 10
            // mm to its right at scale 10000 lies 10 / 1000 * 10000 = 100 m from its centre.
            const double gx = (tipx - (m->x + m->widthmm / 2)) / 1000 * m->scale + m->centrex;
            const double gy = (tipy - (m->y - m->heightmm / 2)) / 1000 * m->scale + m->centrey;
            if (std::isfinite(gx) && std::isfinite(gy)) {
                b.arrowx = gx;
                b.arrowy = gy;
            }
        }
        onForceArrow.raise(&b);
    } else {
        int32_t edges = fHit & ~Tfurniture::hitInside;
        // For a box with a fixed aspect a corner drag works through the width alone; applying the
        // height as well would pull against the ratio.
        if (b.aspect > 0 && !b.fixedwidth && isCorner(edges))
            edges &= Tfurniture::hitLeft | Tfurniture::hitRight;
        if (edges & Tfurniture::hitLeft) {
            // Dragging the left edge moves it and takes the same amount off the width, so the
            // right edge stays: q = 5 adds 5 to leftmm and removes 5 from the width. The top edge
            // works likewise.
            b.leftmm += q;
            b.setwidth(std::max(b.fwidth - q, minSizeMM));
        }
        if (edges & Tfurniture::hitRight)
            b.setwidth(std::max(b.fwidth + q, minSizeMM));
        if (edges & Tfurniture::hitTop) {
            b.topmm += r;
            b.setheight(std::max(b.fheight - r, minSizeMM));
        }
        if (edges & Tfurniture::hitBottom)
            b.setheight(std::max(b.fheight + r, minSizeMM));
        keepTip(b);
        b.onChangeBox.raise(&b);
    }
    // Moves and resizes add up small steps, so the start point follows the cursor. A map drag
    // always measures from the press, so its start point stays.
    if (!draggingMap) {
        view->downx = x;
        view->downy = y;
    }
    changed = true;
    boxChanged();
    invalidate();
}

void TtemplateView::doMouseDown(plat::TObject* /*sender*/, plat::ui::TMouseButton button,
                                plat::ui::TShiftState shift, int32_t x, int32_t y) {
    if (button != plat::ui::TMouseButton::mbLeft)
        return;
    dropStaleBoxes();
    view->downx = x;
    view->downy = y;
    // downx and downy move on during a drag; these two keep the press itself, which the release
    // needs to tell a click from a drag.
    downxi = x;
    downyi = y;
    if (!fover)
        return;
    // Kept so that a click can put the box back where it was.
    originalx = fover->leftmm;
    originaly = fover->topmm;
    // Set at the press already: doMouseMove edits, and doMouseUp acts, only while this is true.
    changed = true;
    // The content of a map is dragged, not its box, when it shows a preview and Shift is held or
    // the map handle was hit.
    if (fover->ftype == piMap && fover->mapData && fover->mapData->showPreview &&
        ((shift & plat::ui::ssShift) || fHit == Tfurniture::hitMapDrag)) {
        fHit = Tfurniture::hitInside;
        draggingMap = true;
        if (!fover->mapData->specifyCentre)
            fover->mapData->onSpecifyCentre.raise(fover->mapData.get());
    }
}

void TtemplateView::doMouseUp(plat::TObject* /*sender*/, plat::ui::TMouseButton button,
                              plat::ui::TShiftState /*shift*/, int32_t x, int32_t y) {
    if (!changed || button != plat::ui::TMouseButton::mbLeft)
        return;
    dropStaleBoxes();
    if (!fover) {
        // The box went away during the edit.
        changed = false;
        draggingMap = false;
        return;
    }
    Tpageitem& b = *fover;
    const int32_t mx = std::abs(x - downxi);
    const int32_t my = std::abs(y - downyi);
    if (draggingMap) {
        draggingMap = false;
        // Less than 3 pixels both ways is a click on the map and offers a choice of scales;
        // anything more settles the new centre.
        if (mx < 3 && my < 3)
            chooseScale(b, x, y);
        else
            releaseMap(b, x, y);
        return;
    }
    if (fHit == Tfurniture::hitInside && mx < 5 && my < 5) {
        // A click: whatever the small movement did is undone.
        b.leftmm = originalx;
        b.topmm = originaly;
        changed = false;
        // Selecting and onChanged happen only for a box that is not yet selected, while onSelect
        // is raised for each click.
        if (&b != f->fselected) {
            f->setsel(&b);
            fover = nullptr;
            invalidate();
            onChanged.raise(this);
        }
        onSelect.raise(&b);
        boxChanged();
        return;
    }
    // Snapping comes first, so the parent is sought for the final position, and the bitmap is
    // drawn last, when both are settled.
    f->Updatesnap(b);
    reparent(b);
    fover = nullptr;
    changed = false;
    onChanged.raise(this);
    boxChanged();
    drawFurniture(true);
    invalidate();
}

void TtemplateView::reparent(Tpageitem& box) {
    // A panel can hold other boxes, so moving one has the parents checked through checkParents;
    // for another type, the box and its direct children are enough.
    if (box.ftype == piPanel) {
        f->checkParents();
        return;
    }
    f->checkParent(box);
    std::vector<Tpageitem*> children;
    for (auto& c : box.a)
        children.push_back(c.get());
    for (Tpageitem* c : children)
        f->checkParent(*c);
}

void TtemplateView::redrawLocationMaps(Tpageitem& box) {
    if (!canMap())
        return;
    // Collects the location maps other than the box just edited, then draws them into the bitmap.
    // Callers run UpdateMapViews first, so the maps are drawn from the new views.
    std::vector<Tpageitem*> maps;
    f->root->walk([&](Tpageitem& it) {
        if (&it != &box && it.ftype == piMap && it.mapData && it.mapData->asLocation)
            maps.push_back(&it);
        return true;
    });
    view->canvas = bmCanvas.get();
    for (Tpageitem* m : maps)
        f->DrawMapItem(*view, *m);
}

void TtemplateView::releaseMap(Tpageitem& box, int32_t x, int32_t y) {
    Tmapdata& md = *box.mapData;
    // Ground metres per pixel for the whole way since the press: with 5, a drag of 40 pixels to
    // the right lowers centrex by 200. It is read here because lastmp is set back to 0 below.
    const double m = md.lastmp;
    md.specifyCentre = true;
    md.centrex -= (x - downxi) * m;
    md.centrey += (y - downyi) * m;
    md.onChangeCentre.raise(&md);
    if (box.filename.empty()) {
        f->UpdateMapViews();
        redrawLocationMaps(box);
    }
    changed = false;
    md.lastmp = 0;
    drawFurniture(true);
    fover = nullptr;
    onChanged.raise(this);
    invalidate();
}

std::vector<double> TtemplateView::neatScales(double s) {
    // One decade of neat values. The loop walks it ten times, from 1 up to 10^10, and keeps what
    // lies between a fifth and five times s, both ends included: 1000 gives 200, 250, 300 and so
    // on up to 5000.
    static constexpr double steps[] = {1, 1.25, 1.5, 2, 2.5, 3, 3.5, 4, 5, 6, 7, 7.5, 8, 9};
    constexpr int n = static_cast<int>(std::size(steps));
    std::vector<double> out;
    double c = 1;
    for (int i = 0; i <= 10 * n; ++i) {
        if (i > 0) {
            // Each candidate from the one before, by the ratio of the two sequence values; from
            // 100 on the candidates are whole numbers, so the limits compare exactly.
            const double next = i % n == 0 ? 10 : steps[i % n];
            // At the end of a decade the ratio is 10 / 9, which takes 900 to 1000, where the
            // sequence starts again.
            c *= next / steps[(i - 1) % n];
            if (c >= 100)
                c = std::nearbyint(c);
        }
        if (s / 5 <= c && c <= s * 5)
            out.push_back(c);
    }
    return out;
}

std::vector<double> TtemplateView::fillScaleMenu(TpopUpMenu3& menu, double s) {
    std::vector<double> shown;
    for (double c : neatScales(s)) {
        const double id = std::nearbyint(c);
        // Menu ids are int32_t. The candidates rise, so the first one too large ends the list.
        if (id > std::numeric_limits<int32_t>::max())
            break;
        menu.add(units ? units->scalestr(c) : "1:" + std::to_string(static_cast<int64_t>(id)),
                 static_cast<int32_t>(id));
        // Holds exactly the scales that got an entry, in the same order, so a position in the menu
        // is also a position here.
        shown.push_back(c);
    }
    return shown;
}

void TtemplateView::chooseScale(Tpageitem& box, int32_t x, int32_t y) {
    Tmapdata& md = *box.mapData;
    {
        auto menu = std::make_unique<TpopUpMenu3>(this);
        const std::vector<double> scales = fillScaleMenu(*menu, md.scale);
        const plat::TPoint at = clientToScreen({x, y});
        const int32_t n = static_cast<int32_t>(scales.size());
        // Raised by half the menu's estimated height, 18 units an entry, so that it opens centred
        // on the click.
        if (n > 0 && menu->PopUp(at.x, at.y - gp(18.0 * n) / 2) && menu->fsel) {
            double chosen = 0;
            // Matched by position, not by id: ids are rounded, so 2 and 2.5 would both be 2.
            for (int32_t i = 0; i < n; ++i)
                if (menu->root->getMi(i) == menu->fsel)
                    chosen = scales[static_cast<std::size_t>(i)];
            if (chosen > 0) {
                md.specifyCentre = true;
                md.specifyScale = true;
                md.scale = chosen;
                md.onChangeCentre.raise(nullptr);
                if (box.filename.empty()) {
                    f->UpdateMapViews();
                    redrawLocationMaps(box);
                }
            }
        }
    }
    // Also reached when the menu is closed without a choice, so the edit begun by the press ends
    // either way.
    changed = false;
    md.lastmp = 0;
    drawFurniture(false);
    fover = nullptr;
    invalidate();
}

// ---- keys

void TtemplateView::doKeyUp(uint16_t vk, plat::ui::TShiftState /*shift*/) {
    // 37 to 40 are the arrow keys left, up, right and down. They move the selected box, not the
    // one under the cursor.
    if (!f || !f->fselected || vk < 37 || vk > 40)
        return;
    Tpageitem& b = *f->fselected;
    // One millimetre a key, or a quarter of that when the page is shown larger than life.
    const double step = f->magnify > 1 ? 0.25 : 1;
    switch (vk) {
    case 37:
        b.leftmm -= step;
        break;
    case 38:
        b.topmm -= step;
        break;
    case 39:
        b.leftmm += step;
        break;
    default:
        b.topmm += step;
        break;
    }
    boxChanged();
    f->checkParent(b);
    std::vector<Tpageitem*> children;
    for (auto& c : b.a)
        children.push_back(c.get());
    for (Tpageitem* c : children)
        f->checkParent(*c);
    drawFurniture(true);
    invalidate();
}

// ---- painting

void TtemplateView::paint() {
    TQVcontrol::paint();
    Canvas& c = canvas();
    dropStaleBoxes();
    if (scrollx != 0 || scrolly != 0) {
        paintScrolling(c);
        return;
    }
    try {
        if (changed)
            paintEditing(c);
        else
            paintNormal(c);
        if (boxmenuItem && canMap()) {
            const TcanvasScope scope(*view, c);
            f->DrawSelection(*view, *boxmenuItem, true);
        }
    } catch (const std::exception& e) {
        // The bitmap canvas is put back, so the next draw goes to the bitmap even after a failed
        // paint.
        view->canvas = bmCanvas.get();
        log(std::string("template view paint failed: ") + e.what());
    }
}

void TtemplateView::paintScrolling(Canvas& c) {
    // The bitmap is copied shifted, not drawn anew, and the strips this uncovers are filled:
    // scrollx 30 leaves 0 to 30 on the left, -30 in a width of 600 leaves 570 to 600.
    c.draw(scrollx, scrolly, *bm);
    const int32_t w = width();
    const int32_t h = height();
    if (scrollx > 0)
        TosDraw::NullFill(c, {0, 0, scrollx, h});
    else if (scrollx < 0)
        TosDraw::NullFill(c, {w + scrollx, 0, w, h});
    if (scrolly > 0)
        TosDraw::NullFill(c, {0, 0, w, scrolly});
    else if (scrolly < 0)
        TosDraw::NullFill(c, {0, h + scrolly, w, h});
    if (!fover || !canMap())
        return;
    TRect r = fover->screenBox(*view);
    r.offset(scrollx, scrolly);
    const TcanvasScope scope(*view, c);
    c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    c.pen().setWidth(1);
    c.pen().setColor(red);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.rectangle(r);
    f->DrawArrow(*view, r, true, *fover);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

void TtemplateView::composePreview(Tpageitem& box) {
    Tmapdata& md = *box.mapData;
    TRect R = box.screenBox(*view);
    const TRect I = box.innerBox(*view);
    // The whole way since the press, as downx and downy stay put during a map drag.
    const int32_t dx = view->cursorx - view->downx;
    const int32_t dy = view->cursory - view->downy;
    Canvas& c = *bmCanvas;
    plat::gfx::DC& dc = *bmDc;
    // Everything up to restoreDC is clipped to the inside of the map box, so neither the shifted
    // preview nor the marks spill over its neighbours.
    const int kept = dc.saveDC();
    dc.intersectClipRect(I.left, I.top, I.right, I.bottom);
    if (md.previewBm && !md.previewBm->empty())
        c.draw(std::max(R.left, 0) + dx, std::max(R.top, 0) + dy, *md.previewBm);
    R = TRect::intersect(R, view->box);
    const int32_t rad = gp(12);
    const int32_t cx = (I.left + I.right) / 2;
    const int32_t cy = (I.top + I.bottom) / 2;
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    c.pen().setColor(red);
    auto mark = [&](int32_t x, int32_t y, int32_t penWidth) {
        c.pen().setWidth(penWidth);
        c.ellipse(x - rad, y - rad, x + rad, y + rad);
        c.moveTo(x - 2 * rad, y);
        c.lineTo(x + 2 * rad, y);
        c.moveTo(x, y - 2 * rad);
        c.lineTo(x, y + 2 * rad);
    };
    // The thin mark stays in the middle of the box and the thick one travels with the content:
    // with cx 200 and dx 30 they stand at 200 and 230.
    mark(cx, cy, 1);
    mark(cx + dx, cy + dy, 2);
    c.pen().setWidth(1);
    // Fills the strip the preview has moved away from: on the left when it goes right, on the
    // right when it goes left, and likewise for up and down.
    if (dx > 0)
        TosDraw::NullFill(c, {R.left, R.top, R.left + dx, R.bottom});
    else if (dx < 0)
        TosDraw::NullFill(c, {R.right + dx, R.top, R.right, R.bottom});
    if (dy > 0)
        TosDraw::NullFill(c, {R.left, R.top, R.right, R.top + dy});
    else if (dy < 0)
        TosDraw::NullFill(c, {R.left, R.bottom + dy, R.right, R.bottom});
    dc.restoreDC(kept);
    c.refresh();
    c.pen().setColor(0);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

void TtemplateView::paintEditing(Canvas& c) {
    // Drawn into the bitmap first, so the copy below already shows it.
    if (draggingMap && fover && fover->mapData && canMap())
        composePreview(*fover);
    c.draw(0, 0, *bm);
    if (!canMap())
        return;
    c.pen().setHandle(TosDraw::dottedpen(outlineGrey));
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    Tpageitem* root = f->root.get();
    // The bitmap is not redrawn while a box is moved or resized, so it still shows the old
    // picture; the dotted outlines and the red frame show where the boxes are now.
    root->walk([&](Tpageitem& it) {
        if (&it != root)
            c.rectangle(it.screenBox(*view));
        return true;
    });
    if (fover) {
        const TcanvasScope scope(*view, c);
        c.pen().setHandle(TosDraw::solidpen(red));
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        const TRect r = fover->screenBox(*view);
        c.rectangle(r);
        f->DrawArrow(*view, r, true, *fover);
    }
    c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    c.pen().setColor(0);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

void TtemplateView::paintNormal(Canvas& c) {
    c.draw(0, 0, *bm);
    if (!canMap())
        return;
    {
        const TcanvasScope scope(*view, c);
        // Looked up by address first, because the selection may point to a box that has left the
        // page.
        if (f->fselected && onPage(f->fselected))
            f->DrawSelection(*view, *f->fselected);
    }
    if (!fover)
        return;
    const TRect r = fover->screenBox(*view);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.pen().setHandle(TosDraw::solidpen(yellow));
    c.rectangle(r);
    // Dashes of 3 with gaps of 3 over the yellow frame, which shows through the gaps, so the frame
    // stands out on light and dark ground.
    c.pen().setHandle(plat::gfx::Pen::extCreate(plat::gfx::PS_COSMETIC | plat::gfx::PS_USERSTYLE, 1,
                                                hoverDash, {3, 3}));
    c.rectangle(r);
    c.pen().setHandle(TosDraw::solidpen(0));
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv

/*
 * Shows a rectangle in world units over the view's picture and lets the pointer move or resize it.
 * A move without a press finds the zone of the box under the pointer, a press on a zone starts the
 * drag, and later moves rewrite `extent`. The pixel box `boxi` is derived from `extent` at each
 * paint and before each hit test.
 */
#include "view/r_viewEx.h"

#include "view/TpickerOps.h"

#include "bitmap/TosDraw.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/gfx/Pen.h"

#include <algorithm>
#include <cmath>

namespace qv {

using namespace plat::gfx;

namespace {

constexpr TColor kBoxColour = 0x0000FF;
constexpr double kMinGrid = 10;

} // namespace

TviewPanelBox::TviewPanelBox(plat::ui::TComponent* aowner) : TviewPanel(aowner) {
    onMouseDown2 = TNotifyEvent(this, &TviewPanelBox::doMouseDown2);
    onMouseUp2 = TNotifyEvent(this, &TviewPanelBox::doMouseUp2);
    onMouseMove2 = TNotifyEvent(this, &TviewPanelBox::doMouseMove2);
    onPaint2 = TNotifyEvent(this, &TviewPanelBox::doPaint2);
}

void TviewPanelBox::placeBox() {
    view->screenXY(extent.left, extent.top, boxi.left, boxi.top);
    view->screenXY(extent.right, extent.bottom, boxi.right, boxi.bottom);
}

int32_t TviewPanelBox::hitAt(int32_t x, int32_t y) const {
    return boxZoneAt(boxi, x, y, wantInside);
}

plat::ui::TCursor TviewPanelBox::hitCursor(int32_t hit) {
    return boxZoneCursor(hit);
}

void TviewPanelBox::gridSegments(Tpoints& ends) const {
    // Spacings below 10 world units are not drawn.
    if (grid >= kMinGrid)
        boxGridSegments(*view, extent, grid, ends);
    else
        ends.clear();
}

void TviewPanelBox::doPaint2(plat::TObject* /*sender*/) {
    placeBox();
    Canvas& cv = canvas();
    if (view->fbm)
        cv.draw(0, 0, *view->fbm);
    paintBox(cv, *view, boxi, extent, grid >= kMinGrid ? grid : 0, boxBm, kBoxColour);
}

void TviewPanelBox::doMouseDown2(plat::TObject* /*sender*/) {
    if (fhit > 0)
        dragging = true;
}

void TviewPanelBox::doMouseUp2(plat::TObject* /*sender*/) {
    dragging = false;
    onChanged.raise(this);
}

void TviewPanelBox::doMouseMove2(plat::TObject* /*sender*/) {
    if (!dragging) {
        // The owner may have set `extent` since the last paint, and hitAt compares with `boxi`, so
        // the pixels are worked out afresh first.
        placeBox();
        fhit = hitAt(view->cursorx, view->cursory);
        setCursor(hitCursor(fhit));
        return;
    }
    // Only the pointer is dropped; the owner must set an image again for the changed box.
    boxBm = nullptr;
    if (fhit == 1) {
        const double mp = view->mp();
        const double ddx = (view->cursorx - view->downx) * mp;
        const double ddy = (view->cursory - view->downy) * mp;
        extent.left += ddx;
        extent.right += ddx;
        extent.top -= ddy;
        extent.bottom -= ddy;
        // The press point follows the pointer, so each move adds only its own step. At 2 units a
        // pixel, 10 right and 5 down adds 20 to left and right and takes 10 off top and bottom.
        view->downx = view->cursorx;
        view->downy = view->cursory;
    } else {
        // Bits combine at corners: 6 is 2 + 4, so left and top both follow the pointer.
        if (fhit & 2)
            extent.left = view->worldx;
        if (fhit & 8)
            extent.right = view->worldx;
        if (fhit & 4)
            extent.top = view->worldy;
        if (fhit & 16)
            extent.bottom = view->worldy;
    }
    refresh();
    onChanged.raise(this);
}

} // namespace qv

/*
 * Lets the user lay an image over reference vector data by hand and writes the result as a
 * straightened image with a world file. The outer control holds the file buttons, opacity slider
 * and close cross, and passes each action to the drawing control below them. That control keeps
 * the placement as a world point, the image pixel pinned to it, a width in screen pixels and a
 * rotation. Mouse and wheel handlers change these values and redraw; drawing copies a cached
 * picture of the vectors and puts the image on top. Saving reads the corners left by the last
 * draw, so an image must have been drawn first.
 */
#include "raster/panels/TcalibControl.h"

#include "bitmap/Tbm24.h"
#include "bitmap/Twic.h"
#include "controls/TQVbutton.h"
#include "controls/TfileButton.h"
#include "controls/Tpick.h"
#include "controls/TsliderLite.h"
#include "controls/TwaitCursor.h"
#include "formats/r_vectors.h"
#include "foundation/ThitList.h"
#include "foundation/Thitrec.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/gfx/Pen.h"
#include "platform/ui/Application.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Timer.h"
#include "raster/draw/TBMoperations.h"
#include "raster/draw/TbmTriangle.h"
#include "raster/panels/rasterPanels_p.h"
#include "raster/r_BitBase.h"
#include "view/TviewPanel.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <numbers>
#include <string>

namespace qv {

namespace {

using rasterPanels::gp;

constexpr int32_t kDrawing = 1, kShape = 6, kBmp = 3, kTiff = 4, kJpeg = 5;
// Colours hold red in the lowest byte, then green, then blue, so 0x00FFFF is yellow and 0xFF0000
// is blue.
constexpr TColor kRed = 255;
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kYellow = 0x00FFFF;
constexpr uint32_t kSrcCopy = 0x00CC0020;
constexpr TColor kReferenceFill = 240 | (255 << 8) | (245 << 16);

int32_t clampWid(double v) {
    // NaN and infinity must be caught here, because clamp would pass NaN on to the integer cast.
    // Clamping before the cast also keeps large widths from overflowing int32_t.
    if (!std::isfinite(v))
        return TdragCalibrate::kMinImageWid;
    return static_cast<int32_t>(std::clamp(std::nearbyint(v), double{TdragCalibrate::kMinImageWid},
                                           double{TdragCalibrate::kMaxImageWid}));
}

// The angle of (dx, dy) from +y towards +x, as the trigonometry's arcTan measures it.
double arcTan(double dx, double dy) {
    // The point (0, 0) lands here too and gives pi / 2, where atan2 would give 0. The circle drag
    // skips steps of zero length before it calls this.
    if (dy == 0)
        return dx >= 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
    return std::atan2(dx, dy);
}

// A canvas over a 24-bit bitmap's own device context; null while it has no pixels.
std::unique_ptr<plat::gfx::Canvas> canvasOf(Tbm24& bm) {
    plat::gfx::DC* dc = bm.getBMdc();
    return dc ? std::make_unique<plat::gfx::Canvas>(dc) : nullptr;
}

Tbutton* smallButton(TQVcontrol* owner, const std::string& caption) {
    auto* b = new Tbutton(owner);
    b->setParent(owner);
    b->setCaption(caption);
    return b;
}

} // namespace

// ---- TdragCalibrate

TdragCalibrate::TdragCalibrate(plat::ui::TComponent* aowner)
    : TQVcontrol(aowner), basebm(std::make_unique<Tbm24>()), gBm(std::make_unique<Tbm24>()),
      bt(std::make_unique<TbmTriangle>()) {
    panel = new TviewPanel(this);
    panel->setParent(this);
    // The view belongs to the panel; this is a borrowed pointer that is valid only as long as the
    // panel lives.
    view = panel->view.get();
    panel->onDraw = {this, &TdragCalibrate::doDraw};
    panel->onMouseMove2 = {this, &TdragCalibrate::doMouseMove};
    panel->onMouseDown2 = {this, &TdragCalibrate::doMouseDown};
    panel->onMouseUp2 = {this, &TdragCalibrate::doMouseUp};
    panel->onMouseWheel = {this, &TdragCalibrate::doWheel};
    plusBut = smallButton(this, "+");
    minusBut = smallButton(this, "-");
    saveBut = smallButton(this, word("general", "Save as"));
    for (Tbutton* b : {plusBut, minusBut, saveBut})
        b->onClick = {this, &TdragCalibrate::doClick};
    (void)panel->initView(0, 0, 1000, 1000);
}

TdragCalibrate::~TdragCalibrate() {
    // The wheel handler is detached before the timer is freed, so that no late wheel message can
    // start a new timer on an object that is being destroyed.
    panel->onMouseWheel = {};
    wheeltimer.reset();
}

bool TdragCalibrate::setDra(const std::string& file) {
    // Reads into a fresh array and swaps it in only on success, so a file that fails or is empty
    // leaves the earlier reference data in place.
    auto fresh = std::make_unique<TgobArray>();
    const bool ok = (os ? os->getFileType(file) : 0) == kShape ? r_formats::GetVectors(*fresh, file)
                                                               : r_Dra::ReadDra(*fresh, file);
    if (!ok || fresh->count() == 0) {
        r_base::yo(word("utility", "The reference file could not be read") + ": " + file);
        return false;
    }
    // The bounds must be current before initView, which takes the view's extent and scale from
    // them.
    fresh->updateBounds();
    fg = std::move(fresh);
    fdrafile = file;
    initView();
    return true;
}

bool TdragCalibrate::setName(const std::string& file) {
    auto fresh = std::make_unique<Twic>(file);
    if (fresh->fwidth <= 0 || fresh->fheight <= 0) {
        r_base::yo(word("utility", "The image could not be read") + ": " + file);
        return false;
    }
    // bt keeps a plain pointer to the image, so it has to let go before the assignment to wic
    // destroys the old one.
    bt->setWic(nullptr);
    wic = std::move(fresh);
    fname = file;
    bt->setWic(wic.get());
    // The corners in bt still belong to the previous image; SaveAs refuses to use them until
    // doDraw has placed the new one.
    drawn_ = false;
    initView();
    return true;
}

// Resets the placement for whichever of the two files was just loaded, so choosing new reference
// data also discards the position, size and rotation already given to the image.
void TdragCalibrate::initView() {
    double d = 500;
    if (fg) {
        (void)panel->initView(fg->x1, fg->y1, fg->x2, fg->y2);
        // Half the data's larger extent; never 0, so that a save has a scale.
        d = std::max(fg->x2 - fg->x1, fg->y2 - fg->y1) / 2;
        if (!(d > 0))
            d = 500;
    } else {
        (void)panel->initView(0, 0, 1000, 1000);
    }
    if (wic) {
        const double w = wic->fwidth;
        const double h = wic->fheight;
        const double larger = std::max(w, h);
        wid = w * d / larger;
        hei = h * d / larger;
        // The image's middle pixel is pinned to the middle of the view. For a 2000 by 1000 image
        // px is 1000 and py is 500, and (x0, y0) is the world point on which that pixel is drawn.
        x0 = view->centrex;
        y0 = view->centrey;
        px = w / 2;
        py = h / 2;
    }
    // Measured in screen pixels, not world units, so every change of the view's scale has to
    // adjust it as well.
    imageWid = 400;
    rotation = 0;
    if (fg) {
        panel->zoomToExtent();
        needsRedraw = true;
    }
    redraw();
}

void TdragCalibrate::resize() {
    TQVcontrol::resize();
    doResize();
}

void TdragCalibrate::doResize() {
    // At least one pixel each way, so that the bitmaps never get a zero size while the control is
    // collapsed.
    const int32_t w = std::max(width(), 1);
    const int32_t h = std::max(height(), 1);
    basebm->setsize(w, h);
    gBm->setsize(w, h);
    // White until reference data is drawn into it.
    gBm->fillWhite();
    panel->setBounds(0, 0, w, h);
    // Set after setsize, so that the view draws into the bitmap at its new size.
    view->fbm = basebm->getBitmap();
    plusBut->setBounds(gp(4), gp(4), gp(20), gp(20));
    minusBut->setBounds(gp(28), gp(4), gp(20), gp(20));
    saveBut->setBounds(gp(52), gp(4), gp(80), gp(20));
    if (fg)
        needsRedraw = true;
    redraw();
}

void TdragCalibrate::redraw() {
    panel->redraw();
    panel->invalidate();
}

void TdragCalibrate::redrawG() {
    // Cleared before the early return, so that without reference data the white background is made
    // once and not again at each draw.
    needsRedraw = false;
    gBm->setsize(basebm->width(), basebm->height());
    gBm->fillWhite();
    auto cv = canvasOf(*gBm);
    if (!fg || !cv)
        return;
    // quickDraw paints through the view, so the view is pointed at the cache bitmap for the time
    // of the call. Both pointers must be put back, since cv is destroyed on return and the view
    // would keep a dangling canvas.
    plat::gfx::Bitmap* savedBm = view->fbm;
    plat::gfx::Canvas* savedCanvas = view->canvas;
    view->fbm = gBm->getBitmap();
    view->canvas = cv.get();
    cv->brush().setColor(kReferenceFill);
    cv->pen().setColor(0);
    cv->pen().setWidth(1);
    r_Dra::quickDraw(*view, *fg);
    view->fbm = savedBm;
    view->canvas = savedCanvas;
}

void TdragCalibrate::doDraw(plat::TObject*) {
    // The vectors are redrawn only after the view, its size or the data changed. Dragging the
    // image or its opacity reuses the cached picture, which keeps those redraws quick.
    if (needsRedraw)
        redrawG();
    auto cv = canvasOf(*basebm);
    if (!cv)
        return;
    plat::gfx::DC* src = gBm->getBMdc();
    if (src) {
        // While the view is being panned, the cached picture is merely shifted; doMouseUp later
        // moves the view and has it drawn afresh.
        if (dragging && hit == kHitNone) {
            (void)cv->handle()->bitBlt(dragx, dragy, gBm->width(), gBm->height(), src, 0, 0,
                                       kSrcCopy);
        } else if (zoomF > 0) {
            // The wheel preview stretches the cache so that zoomPt lands in the middle. With a
            // width of 800, zoomF 1.05 and zoomPt.x 200, the copy is 840 wide and starts at 400 -
            // 210 = 190, which puts pixel 200 at 190 + 210 = 400.
            const auto w = static_cast<int32_t>(std::nearbyint(gBm->width() * zoomF));
            const auto h = static_cast<int32_t>(std::nearbyint(gBm->height() * zoomF));
            const auto l =
                static_cast<int32_t>(std::nearbyint(gBm->width() / 2.0 - zoomPt.x * zoomF));
            const auto t =
                static_cast<int32_t>(std::nearbyint(gBm->height() / 2.0 - zoomPt.y * zoomF));
            (void)cv->handle()->stretchBlt(l, t, w, h, src, 0, 0, gBm->width(), gBm->height(),
                                           kSrcCopy);
        } else {
            (void)cv->handle()->bitBlt(0, 0, gBm->width(), gBm->height(), src, 0, 0, kSrcCopy);
        }
    }
    // Also sets the centre that the mouse handlers measure from, so hit testing matches what was
    // last drawn.
    view->screenXY(x0, y0, centreXi, centreYi);
    bt->opacity = opacity;
    if (!wic)
        return;
    // Screen pixels per image pixel: a 2000 pixel wide image shown 400 wide gives 0.2. The drag
    // box divides by it to turn mouse steps into image pixels.
    sppp = static_cast<double>(imageWid) / wic->fwidth;
    int32_t cx = centreXi, cy = centreYi;
    if (dragging && hit == kHitNone) {
        cx += dragx;
        cy += dragy;
    }
    bt->DrawRotated(*basebm, cx, cy, static_cast<int32_t>(std::nearbyint(px)),
                    static_cast<int32_t>(std::nearbyint(py)), imageWid, rotation);
    drawn_ = true;
    drawHandles(*basebm);
}

void TdragCalibrate::drawHandles(Tbm24& target) {
    auto cv = canvasOf(target);
    if (!cv)
        return;
    plat::gfx::Canvas& c = *cv;
    int32_t cx = centreXi, cy = centreYi;
    if (dragging && hit == kHitNone) {
        cx += dragx;
        cy += dragy;
    }
    // The circle has a radius of 300, or follows the cursor while it is being dragged. doMouseMove
    // tests against the same value.
    radiusi = 300;
    if (hit == kHitCircle && dragging)
        radiusi = static_cast<int32_t>(
            std::nearbyint(std::hypot(view->cursorx - cx, view->cursory - cy)));
    const TRect& box = view->box;
    // With the reference point out of sight, the circle is made to pass through the middle of the
    // view so that it can still be grabbed. In an 800 by 600 box with the point at (1000, 300) the
    // radius becomes 600.
    if (cx < box.left || cy < box.top || cx >= box.right || cy >= box.bottom)
        radiusi = static_cast<int32_t>(std::nearbyint(
            std::hypot(cx - (box.left + box.right) / 2.0, cy - (box.top + box.bottom) / 2.0)));
    const double r = radiusi;
    const double a = rotation * std::numbers::pi / 180;
    const auto rs = static_cast<int32_t>(std::nearbyint(r * std::sin(a)));
    const auto rc = static_cast<int32_t>(std::nearbyint(r * std::cos(a)));
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.pen().setColor(kRed);
    c.pen().setWidth(1);
    c.ellipse(cx - radiusi, cy - radiusi, cx + radiusi, cy + radiusi);
    // The cross turns with the image: at rotation 0 this line is upright, and a positive rotation
    // tilts its top to the right, which is clockwise on the screen.
    c.moveTo(cx - rs, cy + rc);
    c.lineTo(cx + rs, cy - rc);
    c.moveTo(cx - rc, cy - rs);
    c.lineTo(cx + rc, cy + rs);
    c.font().setColor(0);
    for (const auto& [text, dy] : {std::pair<const char*, int32_t>{"reference", 10}, {"point", 22}})
        rasterPanels::haloText(c, cx - c.textWidth(text) / 2, cy + dy, text, kYellow, 3);
    // The box is left out while another drag runs. In an 800 by 600 view it rests at (560, 290),
    // 50 wide and 20 high, and during its own drag it moves along by dragx and dragy.
    if (!dragging || hit == kHitDragBox) {
        const int32_t left = static_cast<int32_t>(std::nearbyint(box.width() * 0.7));
        const int32_t top = box.height() / 2 - 10;
        dragBox = {left, top, left + 50, top + 20};
        if (dragging && hit == kHitDragBox)
            dragBox = {left + dragx, top + dragy, left + 50 + dragx, top + 20 + dragy};
        c.pen().setColor(kBlue);
        c.pen().setWidth(3);
        c.rectangle(dragBox.left, dragBox.top, dragBox.right, dragBox.bottom);
        c.textOut(dragBox.left + (50 - c.textWidth("drag")) / 2, dragBox.top + 3, "drag");
    }
    c.pen().setWidth(1);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

void TdragCalibrate::doMouseMove(plat::TObject*) {
    // While a wheel zoom waits to settle, the scale is not final and doWheel itself has moved the
    // pointer, so moves are ignored until doTimer has run.
    if (wheeltimer)
        return;
    const int32_t x = view->cursorx;
    const int32_t y = view->cursory;
    if (dragging) {
        // What is dragged was settled by hit while hovering. A pan keeps the whole offset from the
        // press and is applied on release, whereas the circle and the drag box apply each step at
        // once and move the press point on.
        if (hit == kHitNone) {
            dragx = x - pressX_;
            dragy = y - pressY_;
        } else if (hit == kHitCircle) {
            const double d0 = std::hypot(pressX_ - centreXi, pressY_ - centreYi);
            const double d1 = std::hypot(x - centreXi, y - centreYi);
            // A step at the centre has no direction or scale.
            if (d0 > 0 && d1 > 0) {
                const double a0 = arcTan(pressX_ - centreXi, pressY_ - centreYi);
                const double a1 = arcTan(x - centreXi, y - centreYi);
                // Rotation is in degrees, clockwise on the screen. Going from 100 right of the
                // centre to 100 below it gives a0 = pi / 2 and a1 = 0, so 90 is added.
                rotation += (a0 - a1) * 180 / std::numbers::pi;
                // The width follows the distance from the centre: pulling from 300 out to 330
                // turns a width of 400 into 440.
                imageWid = clampWid(imageWid * d1 / d0);
            }
            pressX_ = x;
            pressY_ = y;
        } else if (hit == kHitDragBox) {
            const int32_t dx = x - pressX_;
            const int32_t dy = y - pressY_;
            const double d = std::hypot(dx, dy);
            // The step is turned back by the image's rotation to get its direction along the
            // image's own axes. The pinned pixel then moves the opposite way, so the image follows
            // the mouse while the reference point stays put. Unrotated at sppp 0.2, a step of 10
            // to the right lowers px by 50.
            const double phi = -std::atan2(dx, dy) - rotation * std::numbers::pi / 180;
            if (d > 0 && sppp > 0) {
                px += d * std::sin(phi) / sppp;
                py -= d * std::cos(phi) / sppp;
            }
            pressX_ = x;
            pressY_ = y;
            dragx += dx;
            dragy += dy;
        }
        redraw();
    } else if (wic) {
        // The drag box is tested before the circle, so it wins where the two overlap; the circle
        // can be grabbed within 4 pixels of its line.
        if (x >= dragBox.left && x < dragBox.right && y >= dragBox.top && y < dragBox.bottom) {
            hit = kHitDragBox;
        } else if (std::abs(std::hypot(x - centreXi, y - centreYi) - radiusi) < 4) {
            hit = kHitCircle;
        } else {
            hit = kHitNone;
            if (fg) {
                double wx = 0, wy = 0;
                view->worldXY(wx, wy, x, y);
                // Hits from the previous position must go, since doMouseUp takes the first one
                // left here as the new reference point. The snap distance is converted from pixels
                // to world units for the search.
                fg->hits().clear();
                const double snap = view->mp() * view->snapPixels;
                (void)fg->hitEdge(true, wx, wy, snap);
            }
        }
        const bool hand = hit != kHitNone || (fg && fg->hits().count() > 0);
        panel->setCursor(hand ? plat::ui::crHandPoint : plat::ui::crDefault);
        panel->setHint(hit == kHitCircle ? word("general", "rotate and stretch image")
                       : hit == kHitDragBox
                           ? word("general", "drag image relative to the reference point")
                       : hand ? word("general", "click to set reference point")
                              : std::string());
    }
    if (onCoord)
        onCoord(view);
}

void TdragCalibrate::doMouseDown(plat::TObject*) {
    if (hit != kHitNone && hit != kHitCircle && hit != kHitDragBox)
        return;
    dragging = true;
    dragx = 0;
    dragy = 0;
    // Where the button went down: the cursor may have been read again since (a redraw takes the
    // pointer's position as it is then).
    pressX_ = view->downx;
    pressY_ = view->downy;
}

void TdragCalibrate::doMouseUp(plat::TObject*) {
    const bool was = dragging;
    dragging = false;
    if (!was) {
        dragx = dragy = 0;
        return;
    }
    if (hit == kHitNone) {
        // A click that did not move, made on a reference edge, moves the pinned world point there.
        // px and py stay the same, so the image moves along with it.
        if (fg && fg->hits().count() > 0 && dragx == 0 && dragy == 0) {
            const Thitrec& h = fg->hits().item(0);
            x0 = h.x;
            y0 = h.y;
        } else {
            // The view moves against the drag: 100 pixels to the right at 2 units per pixel lowers
            // centrex by 200. The sign differs for y because screen y grows downwards and world y
            // upwards.
            view->centrex -= dragx * view->mp();
            view->centrey += dragy * view->mp();
        }
        if (fg)
            needsRedraw = true;
    } else {
        // The placement was already changed step by step during the drag, and the view itself did
        // not move, so the cached vectors stay valid.
        hit = kHitNone;
    }
    dragx = dragy = 0;
    redraw();
}

void TdragCalibrate::doClick(plat::TObject* sender) {
    if (sender == plusBut || sender == minusBut) {
        const bool in = sender == plusBut;
        view->setscale(in ? view->scale() / 2 : view->scale() * 2);
        // Halving the scale shows everything twice as large, so the width goes from 400 to 800 to
        // keep the image's size in world units.
        imageWid = clampWid(in ? imageWid * 2.0 : imageWid / 2.0);
        needsRedraw = true;
        redraw();
    } else if (sender == saveBut) {
        Tpick picker;
        if (picker.Save(saveBut, "image", std::bitset<256>().set(kBmp).set(kTiff).set(kJpeg)) &&
            SaveAs(picker.getFname()) && os)
            os->delay(10, onFinish, this);
    }
}

void TdragCalibrate::doWheel(plat::TObject*, plat::ui::TShiftState, int32_t wheelDelta,
                             TPoint mousePos, bool& handled) {
    handled = true;
    // Each wheel step drops the running timer and starts another, so doTimer runs only once the
    // wheel has rested for kWheelSettleMs.
    wheeltimer.reset();
    const TPoint middle{view->box.width() / 2, view->box.height() / 2};
    // Zero marks the first step of a zoom. The point under the pointer becomes the view's centre
    // and the pointer is moved there too, so that later steps keep zooming about the same spot.
    if (newscale == 0) {
        newscale = view->scale();
        zoomPt = panel->screenToClient(mousePos);
        double wx = 0, wy = 0;
        view->worldXY(wx, wy, zoomPt.x, zoomPt.y);
        view->centrex = wx;
        view->centrey = wy;
        view->cursorx = middle.x;
        view->cursory = middle.y;
        if (plat::ui::hasApplication())
            plat::ui::application().setCursorPos(panel->clientToScreen(middle));
    }
    newscale = wheelDelta < 0 ? newscale * 1.05 : newscale / 1.05;
    // A quick preview at the new scale.
    const double scale = view->scale();
    const int32_t wid0 = imageWid;
    bt->draft = true;
    // view->scale() is still the scale from before the zoom, so the factor covers all steps so
    // far. From 1000, one step inwards gives newscale 952.4, zoomF 1.05 and a width of 420 in
    // place of 400.
    zoomF = scale / newscale;
    imageWid = clampWid(imageWid * scale / newscale);
    view->setscale(newscale);
    redraw();
    // The preview values hold only for that one redraw. Putting the old ones back lets doTimer
    // apply the whole change once, without the rounding of each step adding up.
    view->setscale(scale);
    imageWid = wid0;
    bt->draft = false;
    zoomF = 0;
    wheeltimer = std::make_unique<plat::ui::TTimer>(nullptr);
    wheeltimer->setInterval(kWheelSettleMs);
    wheeltimer->setOnTimer({this, &TdragCalibrate::doTimer});
    wheeltimer->setEnabled(true);
}

void TdragCalibrate::doTimer(plat::TObject*) {
    // The timer may be freed inside its own handler.
    wheeltimer.reset();
    // Must come before setscale, because the ratio needs the old scale.
    imageWid = clampWid(imageWid * view->scale() / newscale);
    view->setscale(newscale);
    // Ends the zoom, so that the next wheel step picks a new centre.
    newscale = 0;
    hit = kHitNone;
    // Edges found before the zoom no longer lie under the pointer, and a click without a move
    // would otherwise take one as the reference point.
    if (fg)
        fg->hits().clear();
    needsRedraw = true;
    redraw();
    view->cursorx = view->box.width() / 2;
    view->cursory = view->box.height() / 2;
    view->shiftState = 0;
}

bool TdragCalibrate::SaveAs(const std::string& file) {
    if (!wic || !drawn_) {
        r_base::yo(word("utility", "Choose an image and let it be drawn before saving"));
        return false;
    }
    const int32_t sx[4] = {bt->x1, bt->x2, bt->x3, bt->x4};
    const int32_t sy[4] = {bt->y1, bt->y2, bt->y3, bt->y4};
    double wx[4], wy[4];
    double minx = HUGE_VAL, miny = HUGE_VAL, maxx = -HUGE_VAL, maxy = -HUGE_VAL;
    for (int k = 0; k < 4; ++k) {
        // The screen corners of the last draw are taken back to world coordinates, which already
        // contain the rotation, size and pinned point. Corners 0 and 2 are opposite each other and
        // give the diagonal used below.
        view->worldXY(wx[k], wy[k], sx[k], sy[k]);
        minx = std::min(minx, wx[k]);
        maxx = std::max(maxx, wx[k]);
        miny = std::min(miny, wy[k]);
        maxy = std::max(maxy, wy[k]);
    }
    // The output keeps the image's own pixels: its diagonal in world units over its diagonal in
    // pixels.
    const double mp =
        std::hypot(wx[2] - wx[0], wy[2] - wy[0]) /
        std::hypot(static_cast<double>(wic->fwidth), static_cast<double>(wic->fheight));
    // A 3000 by 4000 image has a diagonal of 5000 pixels; if that spans 10000 units, mp is 2, and
    // a box 6000 units wide becomes 3000 + 4 pixels. The extra 4 leave a margin of about two
    // pixels on each side.
    const double w = std::nearbyint((maxx - minx) / mp) + 4;
    const double h = std::nearbyint((maxy - miny) / mp) + 4;
    // Written as a negation so that NaN fails too. The size, at three bytes a pixel, is checked in
    // double before the casts below, which would overflow on huge values.
    if (!(mp > 0) || !std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1 ||
        w * h * 3 > static_cast<double>(TBMoperations::kMaxBitmapBytes)) {
        r_base::yo(word("utility", "The calibrated image would be too large") + ": " + file);
        return false;
    }
    Tbm24 out;
    out.setsize(static_cast<int32_t>(w), static_cast<int32_t>(h));
    if (!out.getPt()) {
        r_base::yo(word("utility", "The calibrated image would be too large") + ": " + file);
        return false;
    }
    out.fillWhite();
    // A separate view maps the world to the output bitmap, so the one on the screen keeps its
    // scale and centre.
    Tview v;
    v.box = {0, 0, out.width(), out.height()};
    v.centrex = (minx + maxx) / 2;
    v.centrey = (miny + maxy) / 2;
    v.setmp(mp);
    int32_t ox[4], oy[4];
    for (int k = 0; k < 4; ++k)
        v.screenXY(wx[k], wy[k], ox[k], oy[k]);
    const int32_t saved = bt->opacity;
    // The slider's opacity is only for comparing on screen; the file gets the image at 100, and
    // the setting is restored afterwards.
    bt->opacity = 100;
    {
        TwaitCursor busy;
        bt->Draw(out, ox[0], oy[0], ox[1], oy[1], ox[2], oy[2], ox[3], oy[3]);
    }
    bt->opacity = saved;
    // The world file is written only once the image has been. The rotation is already in the
    // pixels, so the left edge, bottom edge and one pixel size are enough to place it.
    if (!r_wic::BMsave(out, file) ||
        !r_BitBase::MakeWorldFile(file, out.width(), out.height(), v.leftx(), v.bottomy(), mp)) {
        r_base::yo(word("utility", "The calibrated image was not written") + ": " + file);
        return false;
    }
    return true;
}

// ---- TcalibControl

TcalibControl::TcalibControl(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    setColor(dlgColour);
    dg = new TdragCalibrate(this);
    dg->setParent(this);
    // The inner control's own buttons are hidden in favour of the ones made here, which doClick
    // forwards.
    dg->plusBut->setVisible(false);
    dg->minusBut->setVisible(false);
    dg->saveBut->setVisible(false);
    dg->onCoord = {this, &TcalibControl::doClick};
    vecBut =
        new TopenFileButton(this, std::bitset<256>().set(kDrawing).set(kShape), kDrawing, "vector");
    vecBut->setParent(this);
    vecBut->setCaption(word("general", "Choose reference vector file"));
    vecBut->onResult = {this, &TcalibControl::doClick};
    bmBut = new TopenFileButton(this, std::bitset<256>().set(kBmp).set(kTiff).set(kJpeg), kTiff,
                                "image");
    bmBut->setParent(this);
    bmBut->setCaption(word("general", "Choose image file"));
    bmBut->onResult = {this, &TcalibControl::doClick};
    plusBut = smallButton(this, "+");
    minusBut = smallButton(this, "-");
    opacityBox = new TsliderLite(this);
    opacityBox->setParent(this);
    opacityBox->units = "%";
    opacityBox->setPos(50);
    opacityBox->setEnabled(false);
    saveBut = new TsaveFileButton(this, std::bitset<256>().set(kBmp).set(kTiff).set(kJpeg), kTiff,
                                  "image");
    saveBut->setParent(this);
    saveBut->setCaption(word("general", "Save calibrated image as"));
    saveBut->setEnabled(false);
    saveBut->onResult = {this, &TcalibControl::doClick};
    for (Tbutton* b : {plusBut, minusBut})
        b->onClick = {this, &TcalibControl::doClick};
    // Attached after setPos(50), so that setting the starting position does not call doClick
    // during construction.
    opacityBox->onChange = {this, &TcalibControl::doClick};
    onMouseMove = {this, &TcalibControl::doMouseMove};
    onMouseUp = {this, &TcalibControl::doMouseUp};
}

TcalibControl::~TcalibControl() = default;

void TcalibControl::doClick(plat::TObject* sender) {
    if (sender == vecBut) {
        // An empty name means that no file was chosen, and the present reference data stays.
        if (!vecBut->fname.empty())
            (void)dg->setDra(vecBut->fname);
        invalidate();
    } else if (sender == bmBut) {
        if (!bmBut->fname.empty() && dg->setName(bmBut->fname)) {
            saveBut->setEnabled(true);
            opacityBox->setEnabled(true);
        }
        invalidate();
    } else if (sender == plusBut) {
        // The inner handler tells its buttons apart by sender, so it must be given its own hidden
        // button and not this one.
        dg->doClick(dg->plusBut);
    } else if (sender == minusBut) {
        dg->doClick(dg->minusBut);
    } else if (sender == saveBut) {
        if (saveBut->fname.empty())
            return;
        bool ok = false;
        {
            TwaitCursor busy;
            ok = dg->SaveAs(saveBut->fname);
        }
        // SaveAs has already told the user why it failed; the panel stays open for another try.
        if (!ok)
            return;
        rasterPanels::showDone(onDone);
        // Deferred, so that the page frees this panel after the handler has returned.
        if (os)
            os->delay(10, onFinish, this);
    } else if (sender == opacityBox) {
        dg->opacity = static_cast<int32_t>(std::nearbyint(opacityBox->getPos()));
        // Only the image's blending changes, so the cached vectors are reused.
        dg->redraw();
    } else if (sender == dg->view) {
        // The inner control passes its view as the sender of onCoord, which is how coordinate
        // updates are recognised among the other callers.
        doCoord(dg->panel->coordStr());
    }
}

void TcalibControl::doCoord(const std::string& text) {
    coordText = text;
    invalidate();
}

void TcalibControl::resize() {
    TQVcontrol::resize();
    doResize();
}

void TcalibControl::doResize() {
    const int32_t row = gp(20);
    const int32_t gap = gp(4);
    vecBut->setBounds(gap, gap, gp(200), row);
    bmBut->setBounds(gap, gap + row + gap, gp(200), row);
    // With gp(n) equal to n, the third row starts at 4 + 2 * 24 = 52 and the drawing area at 76.
    // It gets the height that remains, and 0 when the control is shorter than that.
    const int32_t y3 = gap + 2 * (row + gap);
    plusBut->setBounds(gap, y3, row, row);
    minusBut->setBounds(gap + row + gap, y3, row, row);
    opacityBox->setBounds(gp(120), y3, gp(120), row);
    saveBut->setBounds(gp(250), y3, gp(180), row);
    closeBox = {width() - gp(20), gp(4), width() - gp(4), gp(20)};
    const int32_t top = y3 + row + gap;
    dg->setBounds(0, top, width(), std::max(0, height() - top));
}

void TcalibControl::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.textOut(opacityBox->left() - gp(50), opacityBox->top() + gp(3), word("general", "opacity"));
    c.font().setColor(kBlue);
    c.textOut(vecBut->left() + vecBut->width() + gp(8), vecBut->top() + gp(3), dg->draFile());
    c.textOut(bmBut->left() + bmBut->width() + gp(8), bmBut->top() + gp(3), dg->imagefile());
    c.font().setColor(0);
    c.textOut(width() - 4 - c.textWidth(coordText), saveBut->top() + gp(3), coordText);
    // The close cross is drawn by hand and is no child control, so doMouseMove and doMouseUp do
    // its hit testing against closeBox.
    c.pen().setColor(0);
    c.moveTo(closeBox.left + 3, closeBox.top + 3);
    c.lineTo(closeBox.right - 3, closeBox.bottom - 3);
    c.moveTo(closeBox.right - 3, closeBox.top + 3);
    c.lineTo(closeBox.left + 3, closeBox.bottom - 3);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

void TcalibControl::doMouseMove(plat::TObject*, plat::ui::TShiftState, int32_t x, int32_t y) {
    hit = x >= closeBox.left && x < closeBox.right && y >= closeBox.top && y < closeBox.bottom;
    setCursor(hit ? plat::ui::crHandPoint : plat::ui::crDefault);
}

void TcalibControl::doMouseUp(plat::TObject*, plat::ui::TMouseButton, plat::ui::TShiftState,
                              int32_t, int32_t) {
    // hit holds the result of the last mouse move; the position of the release itself is not
    // looked at. The call is deferred so that this handler has returned before onFinish runs.
    if (hit == 1 && os)
        os->delay(10, onFinish, this);
}

} // namespace qv

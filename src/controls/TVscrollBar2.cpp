/*
 * Turns a range, a position and a page or step into five boxes along a bar, and mouse movement
 * back into a position. The setters for position, maximum and enabled state end in doResize(),
 * which works out the boxes and fpp and calls doRedraw() to draw them into bm; paint() copies that
 * picture. A press stores the pressed box and the starting position, moves go through dragTo(),
 * and the left button's release goes through release() before onChange is raised. Linear drags use
 * the fpp of the latest layout, so a layout must come first.
 */
#include "controls/TVscrollBar2.h"

#include "bitmap/TcanvasBitmap.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"

#include <algorithm>
#include <cmath>

namespace qv {

using namespace plat::ui;
using plat::round32;

namespace {

constexpr TColor kLight = 0xF5F5F5;
constexpr TColor kGrey = 0xC0C0C0;
constexpr TColor kPale = 0xE6E6E6;
constexpr TColor kShade = 0x808080;

int32_t gp(double v) {
    return os ? os->gp(v) : round32(v);
}

std::string glyph(char32_t cp) {
    std::string s;
    plat::appendUtf8(s, cp);
    return s;
}

void line(plat::gfx::Canvas& c, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    c.moveTo(x1, y1);
    c.lineTo(x2, y2);
}

// A step (when above 0) at most up to the limit, or down to it (when below 0).
double stepped(double from, double by, double lo, double hi) {
    // std::clamp needs a lower bound that is not above the upper one, so the smaller of the two is
    // passed; when a large page leaves hi below lo, the answer is hi. In the usual case 95 + 10
    // with hi 100 gives 100.
    return std::clamp(from + by, std::min(lo, hi), hi);
}

} // namespace

// ---- shared

TdrawnScrollBar::TdrawnScrollBar(TComponent* aowner)
    : TQVcontrol(aowner), bm(std::make_unique<TcanvasBitmap>()) {
    sliderwidth = gp(16);
}

// Defined here, where TcanvasBitmap is complete: the header only declares that class, and
// unique_ptr cannot delete an incomplete type.
TdrawnScrollBar::~TdrawnScrollBar() = default;

void TdrawnScrollBar::setMax(double value) {
    fmax = value;
    // A range of 240 gives a littlestep of 2 and a bigstep of 24. A range of 40 gives 0.4, which
    // rounds to 0 and is raised to 1, so that an arrow still moves the bar.
    littlestep = plat::roundEven((fmax - fmin) / 100);
    bigstep = plat::roundEven((fmax - fmin) / 10);
    if (littlestep == 0)
        littlestep = 1;
    if (bigstep == 0)
        bigstep = 1;
    // On such a bar fpos is a logarithm, so its bounds must be logarithms too.
    if (logStored())
        fpos = std::max(std::min(fpos, std::log(fmax)), std::log(fmin));
    else
        fpos = std::max(std::min(fpos, fmax), fmin);
    doResize();
}

void TdrawnScrollBar::setMin(double value) {
    fmin = value;
    if (fmax > fmin)
        setMax(fmax);
}

void TdrawnScrollBar::setRange(double page, double max, double min) {
    // setMin leaves steps and position alone while the range is not valid, so setMax has to
    // follow. Going from 0..100 to 200..300, setMin(200) only stores the minimum, then setMax(300)
    // lifts a position of 50 to 200.
    setMin(min);
    setMax(max);
    pageSize = page;
}

void TdrawnScrollBar::setenabled(bool value) {
    fenabled = value;
    setEnabled(value);
    doResize();
}

bool TdrawnScrollBar::active() const {
    return fenabled && pageSize < fmax - fmin;
}

bool TdrawnScrollBar::plainLook() const {
    // A page equal to the range counts as covering it, so the bar looks disabled just when boxAt()
    // stops finding boxes.
    return !fenabled || pageSize >= fmax - fmin;
}

int32_t TdrawnScrollBar::boxAt(int32_t x, int32_t y) const {
    if (!active())
        return -1;
    int32_t found = -1;
    for (int32_t i = 0; i < 5; ++i) {
        const TRect& r = box[static_cast<std::size_t>(i)];
        // The search runs on after a match because neighbouring boxes share a pixel row or column:
        // with 16-pixel arrows, a point at 16 lies in boxes 0 and 1 and goes to 1.
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            found = i;
    }
    return found;
}

void TdrawnScrollBar::paint() {
    // When doResize refuses the new size, as for a bar too short for its arrows and thumb, bm
    // keeps its earlier size and picture, and that is what gets copied.
    if (bm->width() != width() || bm->height() != height())
        doResize();
    bm->drawTo(canvas(), 0, 0);
}

void TdrawnScrollBar::resize() {
    TQVcontrol::resize();
    doResize();
}

void TdrawnScrollBar::mouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    TQVcontrol::mouseDown(button, shift, x, y);
    // The box is found again at the press: a press may come without a move over the bar before
    // it, and the boxes move under a pointer that stays.
    hit = boxAt(x, y);
    sethand(hit >= 0);
    if (button != TMouseButton::mbLeft || hit < 0)
        return;
    dragging = true;
    fprior = fpos;
    downx = x;
    downy = y;
}

void TdrawnScrollBar::mouseMove(TShiftState shift, int32_t x, int32_t y) {
    TQVcontrol::mouseMove(shift, x, y);
    // hit stays as it is during a drag, so the release acts on the box that was pressed even if
    // the pointer has left it.
    if (dragging) {
        dragTo(x, y);
        onTrack.raise(this);
        return;
    }
    hit = boxAt(x, y);
    sethand(hit >= 0);
}

void TdrawnScrollBar::mouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    TQVcontrol::mouseUp(button, shift, x, y);
    if (button != TMouseButton::mbLeft || !dragging)
        return;
    // Cleared before release() and onChange, so a handler sees the drag as over. onChange comes
    // once for each completed left press, even if the position is unchanged.
    dragging = false;
    release();
    onChange.raise(this);
}

void TdrawnScrollBar::drawDisabled() {
    plat::gfx::Canvas& c = bm->canvas();
    c.pen().setColor(kGrey);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(kLight);
    c.rectangle(0, 0, bm->width(), bm->height());
}

void TdrawnScrollBar::drawBoxes() {
    plat::gfx::Canvas& c = bm->canvas();
    c.pen().setColor(0);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    const TColor fills[5] = {0xFFFFFF, kLight, thumbColour, kLight, 0xFFFFFF};
    // The thumb comes last, so its frame wins on the pixels it shares with the tracks.
    for (std::size_t i : {0u, 4u, 1u, 3u, 2u}) {
        c.brush().setColor(fills[i]);
        c.rectangle(box[i]);
    }
}

// ---- vertical

TVscrollBar2::TVscrollBar2(TComponent* aowner) : TdrawnScrollBar(aowner) {
    setWidth(sliderwidth);
    fmin = 0;
    fpos = 0;
    // Called here and not in the base constructor, because setMax reaches doResize(), which is
    // pure virtual there.
    setMax(100);
}

void TVscrollBar2::setPos(double value) {
    // Clamping comes before the logarithm: logScale() requires fmin above 0, so std::log gets a
    // positive number.
    value = std::max(std::min(value, fmax), fmin);
    if (logScale()) {
        fpos = std::log(value);
    } else {
        // A page that covers the whole range leaves the position at the minimum.
        fpos = std::max(std::min(value, fmax - pageSize), fmin);
    }
    doResize();
}

double TVscrollBar2::getPos() const {
    return logScale() ? std::exp(fpos) : fpos;
}

int32_t TVscrollBar2::getPosi() const {
    return round32(getPos());
}

void TVscrollBar2::doResize() {
    setproc("doResize");
    try {
        seterr("a");
        // With a height of 200 and A of 16, H is 198, L is 182 and T is 166: the arrows take 0 to
        // 16 and 182 to 198, and the thumb travels between them.
        const int32_t A = sliderwidth;
        const int32_t H = height() - 2;
        const int32_t L = H - A;
        const int32_t T = L - A;
        // The track must be longer than the thumb, or the figures below divide by nothing or
        // less (a thick bar on a screen of many dots per inch).
        if (height() < 70 || !(fmax > fmin) || T <= sliderwidth) {
            setproc("");
            return;
        }
        seterr("b");
        bm->setSize(width(), height());
        // The rows below the last box are no box's: they keep the tracks' colour.
        bm->fill(kLight);
        double lo = fmin;
        double hi = fmax;
        if (logScale()) {
            lo = std::log(fmin);
            hi = std::log(fmax);
            fpos = std::clamp(fpos, lo, hi);
        }
        const double p = fpos;
        // v is the thumb's share of the way down, 0 at the top, where a plain bar has its maximum.
        double v = (hi - p) / (hi - lo);
        if (reversed)
            v = 1 - v;
        int32_t top = 0;
        int32_t bottom = 0;
        seterr("c");
        if (pageSize != 0) {
            seterr("c1");
            // The minimum thumb needs units per pixel before this layout has them, so the previous
            // fpp serves, or an estimate while that is 0. With range 0 to 1000, page 20, no step
            // and T 166, the estimate is 6.02 and the page only 3.3 pixels; t becomes 7, the track
            // 159 and the thumb 10.
            const double u = fpp > 0 ? fpp : (fmax - fmin + step) / T;
            int32_t t = 0;
            double extent = pageSize;
            if (minHt > pageSize / u) {
                t = round32(minHt - pageSize / u);
                extent = minHt * u;
            }
            // Pixels added to the thumb are taken from its travel, so it still ends at L at the
            // lowest position: in that example position 0 gives top 172 and bottom 182.
            const int32_t track = T - t;
            seterr("d1 " + std::to_string(track));
            if (track <= 0) {
                setproc("");
                return;
            }
            fpp = (fmax - fmin) / track;
            // The thumb's two edges stand for p and p + pageSize, so a plain bar measures its
            // upper edge from the maximum. Range 0 to 100, page 20 and p 30 give v 0.5, top 99 and
            // bottom 132 when T is 166.
            v = reversed ? (p - fmin) / (fmax - fmin) : (fmax - p - pageSize) / (fmax - fmin);
            top = A + round32(track * v);
            bottom = top + round32(extent / fpp);
            stepH = 0;
        } else if (step > 0 && !logScale()) {
            seterr("e1");
            // One step is added to the range because n steps have n + 1 stops. Range 0 to 4 with
            // step 1 on 166 pixels gives a stepH of 33.2 and a thumb of 33.
            fpp = (fmax - fmin + step) / T;
            stepH = step / fpp;
            seterr("e2 " + std::to_string(height()));
            int32_t thumb = sliderwidth;
            if (round32(stepH) > sliderwidth / 2.0) {
                thumb = round32(stepH);
            } else {
                // Steps this thin are not marked: range 0 to 100 with step 1 gives 1.6 pixels, so
                // the thumb stays 16 long and fpp becomes 100 / 150.
                stepH = 0;
                fpp = (fmax - fmin) / (T - sliderwidth);
            }
            top = A + round32((T - thumb) * v);
            bottom = top + thumb;
        } else {
            seterr("f1 " + std::to_string(lo) + " " + std::to_string(hi));
            stepH = 0;
            // On a logarithmic bar this is logarithm units per pixel, which is why dragTo() does
            // not use it there.
            fpp = (hi - lo) / (T - sliderwidth);
            top = A + round32((T - sliderwidth) * v);
            bottom = top + sliderwidth;
        }
        // Each box reaches one pixel below its boundary, so neighbours share a pixel row.
        const int32_t edges[6] = {0, A, top, bottom, L, H};
        for (int32_t i = 0; i < 5; ++i) {
            seterr("g" + std::to_string(i));
            box[static_cast<std::size_t>(i)] = {0, edges[i], A, edges[i + 1] + 1};
        }
        seterr("h");
        doRedraw();
    } catch (...) {
        // A failed layout keeps the last picture.
    }
    setproc("");
}

void TVscrollBar2::doRedraw() {
    setproc("doRedraw");
    if (bm->height() < 50) {
        setproc("");
        return;
    }
    plat::gfx::Canvas& c = bm->canvas();
    if (plainLook()) {
        drawDisabled();
    } else {
        drawBoxes();
        // The arrows.
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        c.font().setName("Arial");
        c.font().setSize(sliderwidth / 2);
        c.font().setColor(0);
        const std::string up = glyph(0x25B2);
        const std::string down = glyph(0x25BC);
        if (fontman) {
            // The lower arrow is centred in box 4, whose edge H lies two pixels above the bitmap's
            // bottom.
            fontman->VCentredText(c, sliderwidth / 2 - c.textWidth(up) / 2, sliderwidth / 2, up);
            fontman->VCentredText(c, sliderwidth / 2 - c.textWidth(down) / 2,
                                  bm->height() - sliderwidth / 2 - 2, down);
        }
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        // The tracks: hatching and the step ticks.
        for (int32_t i : {1, 3}) {
            const TRect& r = box[static_cast<std::size_t>(i)];
            c.pen().setColor(i == 1 ? kPale : kGrey);
            for (int32_t x = r.left + 2; x < r.right - 2; x += 2)
                line(c, x, r.top + 1, x, r.bottom - 1);
            if (stepH > 0)
                for (int32_t k = 1;; ++k) {
                    // Only reaching the track's end stops this loop, so stepH must be above 0.
                    // Multiplying by k keeps rounding from adding up: 33.2 gives 33, 66 and 100.
                    const int32_t y = round32(r.top + k * stepH);
                    if (y >= r.bottom)
                        break;
                    line(c, r.left + 1, y, r.right - 1, y);
                }
        }
        // The thumb's bevel and grip.
        const TRect& t = box[2];
        c.pen().setColor(kGrey);
        c.moveTo(t.left + 1, t.bottom - 2);
        c.lineTo(t.left + 1, t.top + 1);
        c.lineTo(t.right - 1, t.top + 1);
        c.pen().setColor(kShade);
        c.moveTo(t.right - 2, t.top + 2);
        c.lineTo(t.right - 2, t.bottom - 2);
        c.lineTo(t.left + 2, t.bottom - 2);
        c.pen().setColor(kPale);
        for (int32_t y = t.top + 5; y < t.bottom - 4; y += 4)
            line(c, t.left + 3, y, t.right - 4, y);
    }
    invalidate();
    setproc("");
}

int32_t TVscrollBar2::boxAt(int32_t x, int32_t y) const {
    // release() takes boxes 0 and 1 as increasing and 3 and 4 as decreasing, so mirroring the
    // number turns the clicks round; the thumb stays 2.
    const int32_t b = TdrawnScrollBar::boxAt(x, y);
    // The top end of a reversed bar is its decreasing end.
    return b >= 0 && reversed ? 4 - b : b;
}

void TVscrollBar2::mouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    TdrawnScrollBar::mouseDown(button, shift, x, y);
    // dragTo() adds this distance to the pointer to find the thumb's bottom edge, wherever on the
    // thumb the press fell.
    if (dragging && logScale() && TdrawnScrollBar::boxAt(x, y) == 2)
        dyi = box[2].bottom - y;
}

void TVscrollBar2::mouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    if (button == TMouseButton::mbRight) {
        TQVcontrol::mouseUp(button, shift, x, y);
        onRightClick.raise(this);
        return;
    }
    TdrawnScrollBar::mouseUp(button, shift, x, y);
}

void TVscrollBar2::dragTo(int32_t, int32_t y) {
    if (logScale()) {
        const double lo = std::log(fmin);
        const double hi = std::log(fmax);
        const double span = height() - 3.0 * sliderwidth;
        if (span <= 0)
            return;
        // With height 200 and sliderwidth 16, a bottom edge at 184 gives lo and one at 32 gives
        // hi; for a range of 1 to 100 the middle, 108, gives ln 10, a position of 10. fpos is set
        // directly because setPos() would take the logarithm again.
        fpos = std::clamp(lo + (hi - lo) * (height() - sliderwidth - dyi - y) / span, lo, hi);
        doResize();
        return;
    }
    // Moving down lowers a plain bar and raises a reversed one. At an fpp of 100 / 150, 15 pixels
    // up from the press add 10 to a plain bar.
    const double c = (y - downy) * fpp;
    double p = reversed ? fprior + c : fprior - c;
    p = std::max(std::min(p, fmax - pageSize), fmin);
    setPos(p);
}

void TVscrollBar2::release() {
    const bool lg = logScale();
    const double lo = lg ? std::log(fmin) : fmin;
    const double hi = lg ? std::log(fmax) : fmax - pageSize;
    switch (hit) {
    case 0:
        fpos = stepped(fpos, arrowStep(), lo, hi);
        break;
    case 1:
        fpos = stepped(fpos, bigstep, lo, hi);
        break;
    case 3:
        fpos = std::max(fpos - bigstep, lo);
        break;
    case 4:
        fpos = std::max(fpos - arrowStep(), lo);
        break;
    default:
        // The drag has already placed and drawn the thumb, so there is no step to add.
        return;
    }
    doResize();
}

// ---- horizontal

THscrollBar2::THscrollBar2(TComponent* aowner) : TdrawnScrollBar(aowner) {
    setHeight(sliderwidth);
    fmin = 0;
    fpos = 0;
    setMax(100);
}

void THscrollBar2::setPos(double value) {
    // The grid counts from 0, not from fmin: with step 5, 12 becomes 10 and 13 becomes 15. The cap
    // follows, so the result can stand off the grid: with a maximum of 12 and no page, 13 ends at
    // 12.
    if (step > 0)
        value = plat::roundEven(value / step) * step;
    fpos = std::min(value, fmax - pageSize);
    doResize();
}

void THscrollBar2::doResize() {
    setproc("doResize");
    try {
        const int32_t A = sliderwidth;
        const int32_t W = width() - 2;
        const int32_t T = W - 2 * A;
        if (width() < 50 || !(fmax > fmin) || T <= sliderwidth) {
            setproc("");
            return;
        }
        bm->setSize(width(), height());
        bm->fill(kLight);
        // A position left of the range (the bar keeps it) draws at the track's left end.
        const double f = std::clamp((fpos - fmin) / (fmax - fmin), 0.0, 1.0);
        int32_t left = 0;
        int32_t thumb = sliderwidth;
        stepW = 0;
        if (pageSize != 0) {
            fpp = (fmax - fmin) / T;
            // With width 200, sliderwidth 16 and page 20 in 0 to 100, position 80 gives left 149
            // and a thumb of 33, which ends at 182, just where the last arrow starts.
            left = A + round32(T * f);
            thumb = round32(pageSize / fpp);
        } else {
            // Stays false both without a step and with steps too narrow to mark, so the two cases
            // share the plain thumb below. Within this block the name hides the stepped() helper.
            bool stepped = false;
            if (step > 0) {
                fpp = (fmax - fmin + step) / T;
                stepW = step / fpp;
                if (round32(stepW) > sliderwidth / 2.0) {
                    thumb = round32(stepW);
                    left = A + round32((T - thumb) * f);
                    stepped = true;
                } else {
                    stepW = 0;
                }
            }
            if (!stepped) {
                fpp = (fmax - fmin) / (T - sliderwidth);
                thumb = sliderwidth;
                left = A + round32((T - sliderwidth) * f);
            }
        }
        const int32_t edges[6] = {0, A, left, left + thumb, W - A, W};
        for (int32_t i = 0; i < 5; ++i)
            box[static_cast<std::size_t>(i)] = {edges[i], 0, edges[i + 1] + 1, height()};
        doRedraw();
    } catch (...) {
        // A failed layout keeps the last picture.
    }
    setproc("");
}

void THscrollBar2::doRedraw() {
    setproc("doRedraw");
    if (bm->width() < 50) {
        setproc("");
        return;
    }
    plat::gfx::Canvas& c = bm->canvas();
    if (plainLook()) {
        drawDisabled();
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        // The grey pen set by drawDisabled() still applies, and the clear brush outlines the thumb
        // without filling it.
        c.rectangle(box[2]);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    } else {
        drawBoxes();
        c.font().setColor(0);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        for (int32_t i : {0, 4}) {
            TRect r = box[static_cast<std::size_t>(i)];
            r.top -= 2;
            // The glyph's box ends up 2 pixels in at the top and 4 at the other sides, so its
            // middle lies one pixel above the arrow box's.
            r = {r.left + 4, r.top + 4, r.right - 4, r.bottom - 4};
            if (fontman)
                fontman->drawCharInBox(c, glyph(i == 0 ? 0x25C4 : 0x25BA), "Arial", r);
        }
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        for (int32_t i : {1, 3}) {
            const TRect& r = box[static_cast<std::size_t>(i)];
            c.pen().setColor(i == 1 ? kGrey : kPale);
            for (int32_t y = r.top + 2; y < r.bottom - 1; y += 2)
                line(c, r.left + 1, y, r.right - 1, y);
            if (stepW > 0)
                for (int32_t k = 1;; ++k) {
                    const int32_t x = round32(r.left + k * stepW);
                    if (x >= r.right)
                        break;
                    line(c, x, r.top + 1, x, r.bottom - 1);
                }
        }
    }
    invalidate();
    setproc("");
}

void THscrollBar2::dragTo(int32_t x, int32_t) {
    // Measured from the press because setPos() snaps: with step 10, fpp 1 and a start at 0,
    // pointer distances of 4 and 8 give 0 and 10, while adding 4 twice to the snapped position
    // would stay at 0.
    double p = fprior + (x - downx) * fpp;
    // setPos() has no lower limit of its own, so the minimum is applied here.
    p = std::max(std::min(p, fmax - pageSize), fmin);
    setPos(p);
}

void THscrollBar2::release() {
    const double hi = fmax - pageSize;
    double p = fpos;
    // The boxes run the other way from the vertical bar's: 0 and 1 decrease, 3 and 4 increase.
    switch (hit) {
    case 0:
        p = std::max(p - arrowStep(), fmin);
        break;
    case 1:
        p = std::max(p - bigstep, fmin);
        break;
    case 3:
        p = stepped(p, bigstep, fmin, hi);
        break;
    case 4:
        p = stepped(p, arrowStep(), fmin, hi);
        break;
    default:
        return;
    }
    // The sum is snapped again: with range 0 to 120 and step 5, a click on the right track at 10
    // adds 12 and lands on 20.
    setPos(p);
}

} // namespace qv

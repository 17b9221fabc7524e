/*
 * Draws a compact slider into a bitmap and lets the user drag its thumb, click its end boxes or
 * enter a value in a dialog. Every change goes through setPos(), which clamps, rounds and redraws;
 * the mouse handlers raise onTrack and onChange themselves. draw() also computes the rectangles
 * that hit testing, getX() and getV() depend on, so these hold only after a first draw at a real
 * size. On a logarithmic scale `raw` keeps the value and `fpos` its logarithm.
 */
#include "controls/TsliderLite.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/Tedit.h"
#include "controls/TvalueEdit.h"
#include "controls/r_edit.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "platform/ui/Cursors.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qv {

namespace {

using plat::ui::TMouseButton;
using plat::ui::TShiftState;

constexpr TColor kBlack = 0;
constexpr TColor kGrey = 0x808080;
constexpr TColor kArrow = 0xEAC8AC;
constexpr TColor kDisabledArrow = 0xC0C0C0;
// ln 100 - ln 1: the span of the logarithmic scale.
const double kLogSpan = std::log(100.0);

std::string uiFont() {
    return os && !os->fontname().empty() ? os->fontname() : std::string("Arial");
}
int32_t uiSize() {
    return os ? os->fontsize() : 8;
}

// A number with the given decimals in the user's format.
std::string fmt(int32_t decimals, double v) {
    return os ? os->DoubleToStr(decimals, v) : Tos::DoubleToStrUK(decimals, v);
}

// The right and bottom edges lie outside, so an empty rectangle contains no point.
bool inside(const TRect& r, int32_t x, int32_t y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

} // namespace

// The bitmap is made before the body runs because setHeight() can lead through resize() to draw(),
// which uses it.
TsliderLite::TsliderLite(plat::ui::TComponent* aowner)
    : TQVcontrol(aowner), bm(std::make_unique<TcanvasBitmap>()) {
    backColour = dlgColour;
    setHeight(20);
}

TsliderLite::~TsliderLite() {
    freePointer();
}

std::string TsliderLite::valueText(double v) const {
    return fmt(fdecplaces, v) + units;
}

double TsliderLite::getPos() const {
    // Undoes the logarithm taken in setPos(): 50 in 0..100 is stored as ln 50.5, and (50.5 - 1) /
    // 99 gives back one half. At or above max, raw is returned directly, since fpos is capped
    // there and would lose a higher value.
    if (logarithmic && raw < max)
        return min + (std::exp(fpos) - 1) / 99 * (max - min);
    return raw;
}

int32_t TsliderLite::getPosi() const {
    return plat::round32(getPos());
}

void TsliderLite::setDec(int32_t n) {
    fdecplaces = n;
    // Two decimals give a step of 0.01, while 0 leaves the earlier step in force. The present
    // value is rounded to the new step only at the next setPos().
    if (n > 0)
        fstep = std::pow(10.0, -n);
}

void TsliderLite::setEnable(bool flag) {
    if (flag == fenable)
        return;
    fenable = flag;
    setEnabled(flag);
    // Setting the same value again serves as the redraw in the new state; no event is raised.
    setPos(raw);
}

void TsliderLite::setVarious(bool on) {
    fVarious = on;
    setPos(raw);
}

int32_t TsliderLite::getX(double value) const {
    const int32_t w = box.right - box.left - thumbW;
    // A range of no width or a track that leaves the thumb no room has no scale.
    if (!(max > min) || w <= 0)
        return box.left;
    if (!(value >= min))
        value = min;
    if (value > max)
        value = max;
    if (logarithmic) {
        // Maps the range onto 1..100, whose logarithm runs from 0 to kLogSpan. In 0..100 the value
        // 50 gives ln 50.5 / ln 100, about 0.85, so it lies 85% along the track.
        const double t = 1 + 99 * (value - min) / (max - min);
        return thumbW + plat::round32(w * std::log(t) / kLogSpan);
    }
    return plat::round32(w * (value - min) / (max - min) + thumbW);
}

double TsliderLite::getV(int32_t x) const {
    const int32_t w = box.right - box.left - thumbW;
    if (!(max > min) || w <= 0)
        return min;
    double fraction = 0;
    // The inverse of the curve in getX(): halfway along the track the exponential is 10, and 9 /
    // 99 of 0..100 is about 9.1.
    if (logarithmic)
        fraction = (std::exp(kLogSpan * (x - thumbW) / w) - 1) / 99;
    else
        fraction = static_cast<double>(x - (thumbW + thumbW / 2)) / w;
    // The clamp applies even with allowHigher, so dragging stops at max; higher values come from
    // the up box, the editor or the host.
    return std::clamp(min + fraction * (max - min), min, max);
}

void TsliderLite::setPos(double v) {
    if (!(v >= min))
        v = min;
    if (v > max && !allowHigher)
        v = max;
    // Steps count from zero and rounding follows the clamp, so raw can end slightly above max.
    if (fstep > 0)
        raw = std::nearbyint(v / fstep) * fstep;
    else
        raw = v;
    // Caps only the drawn position: with allowHigher, 150 in 0..100 leaves the thumb at the end
    // while the text still reads 150.
    const double g = raw > max ? max : raw;
    if (logarithmic) {
        fpos = max > min ? std::log((g - min) / (max - min) * 99 + 1) : 0;
    } else {
        // A plain 0..100 range without units is taken as a percentage. The sign is stored in
        // units, so it stays if the range changes later.
        if (min == 0 && max == 100 && units.empty())
            units = "%";
        fpos = g;
    }
    draw(g);
}

void TsliderLite::draw(double /*g*/) {
    const int32_t W = width();
    const int32_t H = height();
    if (W <= 0 || H <= 0)
        return;
    if (bm->width() != W || bm->height() != H)
        bm->setSize(W, H);
    plat::gfx::Canvas& c = bm->canvas();
    // The font has to be set before the margin is measured, as textWidth() depends on it.
    c.font().setName(uiFont());
    c.font().setSize(uiSize());
    c.font().setColor(fontColour);

    // a. The right margin.
    int32_t rm = rightMargin;
    // A margin of 0 means "measure it": the wider of the two limit texts, 2 pixels and the units.
    // The result stays local, so new limits or units are measured at the next draw.
    if (rm == 0) {
        rm = std::max(c.textWidth(fmt(fdecplaces, min)), c.textWidth(fmt(fdecplaces, max))) + 2;
        if (!units.empty())
            rm += c.textWidth(units);
    }
    // b. Background and boxes.
    bm->fill(backColour);
    // With W = 200, rm = 30 and thumbW = 10, the down box covers 0..11, the track 10..160, the up
    // box 158..170 and the value 170..200. The frames overlap slightly, and the mouse handlers
    // settle this by testing the track first.
    downBox = TRect{0, 1, thumbW + 1, H - 1};
    upBox = TRect{W - rm - thumbW - 2, 1, W - rm, H - 1};
    box = TRect{thumbW, 1, W - rm - thumbW, H - 1};
    // c.
    c.pen().setColor(fenable ? kBlack : kGrey);
    c.font().setColor(fenable ? fontColour : kGrey);
    // d. The value text.
    if (edit) {
        edit->settext(fmt(fdecplaces, raw));
        // With a separate edit attached, the empty rectangle keeps clicks on the value area from
        // opening the dialog.
        editBox = TRect{};
    } else {
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        if (fontman)
            fontman->CaptionR(c, upBox, valueText(raw));
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        editBox = TRect{upBox.right, upBox.top, W, upBox.bottom};
    }
    // e. The track.
    c.brush().setColor(fVarious ? varColour : (fenable ? TColor{0xFFFFFF} : TColor{0xFAFAFA}));
    if (fenable)
        c.pen().setColor(kGrey);
    c.rectangle(box);
    // f. Ticks of the logarithmic scale.
    if (logarithmic) {
        c.pen().setColor(0xC0C0C0);
        // Ticks at each tenth of the range crowd to the right: in 0..100 the one for 10 is already
        // about 52% along, the one for 90 about 98%.
        for (int i = 1; i <= 9; ++i) {
            const int32_t x = getX(min + i / 10.0 * (max - min));
            c.moveTo(x, box.top + 1);
            c.lineTo(x, box.bottom - 1);
        }
    }
    // g. The two boxes.
    if (fenable)
        c.pen().setColor(kBlack);
    c.rectangle(upBox);
    c.rectangle(downBox);
    // h. The arrows.
    const TColor arrow = fenable ? kArrow : kDisabledArrow;
    c.brush().setColor(arrow);
    c.pen().setColor(arrow);
    const int32_t m = upBox.right - upBox.left - 6;
    const int32_t cy = (upBox.top + upBox.bottom) / 2;
    const int32_t tipR = upBox.right - 3;
    const std::array<TPoint, 3> right{TPoint{tipR, cy}, TPoint{tipR - m, cy - m},
                                      TPoint{tipR - m, cy + m}};
    c.polygon(right);
    const int32_t tipL = downBox.left + 1;
    const std::array<TPoint, 3> left{TPoint{tipL, cy}, TPoint{tipL + m, cy - m},
                                     TPoint{tipL + m, cy + m}};
    c.polygon(left);
    // i. The filled part of the track.
    c.pen().setColor(fenable ? kBlack : kGrey);
    const int32_t A = getX(raw);
    // At the start of the track the thumb covers this spot, and there is no width left to fill.
    if (A > thumbW + 1) {
        c.brush().setColor(fenable ? r_colour::FadeColour(kArrow, 0xFFFFFF, 70) : TColor{0xDCDCDC});
        c.fillRect(TRect{thumbW + 1, 2, A, H - 2});
        c.rectangle(box.left, box.top, A, box.bottom);
    }
    // j. The thumb.
    thumb = TRect{A - 1, 0, A + thumbW, H};
    c.brush().setColor(fenable ? kArrow : kDisabledArrow);
    c.rectangle(thumb);
    // k.
    invalidate();
}

void TsliderLite::doResize(plat::TObject* /*sender*/) {
    // Only the picture follows the size: the "%" of a 0..100 range is settled by the host's first
    // setPos, after it has set the range, not by a resize that may come before.
    draw(raw > max ? max : raw);
}

void TsliderLite::resize() {
    TQVcontrol::resize();
    doResize(this);
}

void TsliderLite::paint() {
    TQVcontrol::paint();
    // Redrawing here marks the control for painting once more, but the next paint finds the sizes
    // equal and only copies the bitmap.
    if (bm->width() != width() || bm->height() != height())
        doResize(this);
    bm->drawTo(canvas(), 0, 0);
}

void TsliderLite::freePointer() {
    if (!confined_)
        return;
    confined_ = false;
    // The confinement is lifted only if it is still the one set here; one set since by another
    // control stays.
    if (plat::ui::hasApplication() && plat::ui::application().cursorClip() == confinedTo_)
        plat::ui::application().clipCursor(std::nullopt);
}

void TsliderLite::mouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    TQVcontrol::mouseDown(button, shift, x, y);
    if (button != TMouseButton::mbLeft || !inside(box, x, y))
        return;
    setPos(getV(x));
    // From here on moves are followed whatever their y, until the release. The end boxes do
    // nothing on the press and act in mouseUp().
    dragging = true;
    if (plat::ui::hasApplication()) {
        const TPoint o = clientOrigin();
        confinedTo_ = TRect{o.x + box.left, o.y + box.top, o.x + box.right, o.y + box.bottom};
        plat::ui::application().clipCursor(confinedTo_);
        confined_ = true;
    }
}

void TsliderLite::mouseMove(TShiftState shift, int32_t x, int32_t y) {
    TQVcontrol::mouseMove(shift, x, y);
    if (dragging) {
        setPos(getV(x));
        // onTrack reports each move of a drag; onChange waits for the release.
        onTrack.raise(this);
        return;
    }
    const bool overTrack = inside(box, x, y);
    const bool overBox = overTrack || inside(upBox, x, y) || inside(downBox, x, y);
    setCursor(overBox ? plat::ui::crHandPoint : plat::ui::crDefault);
    if (!fwithHint)
        return;
    if (overTrack) {
        const std::string text = valueText(getV(x));
        // The hint is set only when its text changes, not again for each pixel that gives the same
        // number.
        if (text != hint() || !showHint()) {
            setHint(text);
            setShowHint(true);
        }
    } else if (showHint()) {
        setShowHint(false);
        if (plat::ui::hasApplication())
            plat::ui::application().cancelHint();
    }
}

void TsliderLite::mouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    TQVcontrol::mouseUp(button, shift, x, y);
    if (button == TMouseButton::mbRight) {
        openEditor();
        return;
    }
    if (dragging) {
        setPos(getV(x));
        // The drag is closed and the pointer freed before onChange, so a handler that opens a
        // window finds neither still in force. Returning then keeps a release over an end box from
        // adding a step.
        dragging = false;
        freePointer();
        onChange.raise(this);
        return;
    }
    if (inside(downBox, x, y)) {
        // setPos() clamps the result and rounds it to the step, which also removes the small error
        // of the logarithmic round trip.
        setPos(getPos() - fstep);
        onChange.raise(this);
    } else if (inside(upBox, x, y)) {
        setPos(getPos() + fstep);
        onChange.raise(this);
    } else if (inside(editBox, x, y)) {
        openEditor();
    }
}

void TsliderLite::openEditor() {
    auto v = std::make_unique<TvalueEdit>();
    v->min = min;
    // With allowHigher the dialog accepts values up to the largest 32-bit integer instead of max.
    v->max = allowHigher ? 2147483647.0 : max;
    v->decplaces = fdecplaces;
    v->value = getPos();
    v->units = units;
    // Any other result leaves the position as it was and raises no event.
    if (v->execute() == 1) {
        setPos(v->value);
        onChange.raise(this);
    }
}

} // namespace qv

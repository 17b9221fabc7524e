#include "controls/TsliderLite.h"

#include "bitmap/TcanvasBitmap.h"
#include "foundation/r_base.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr TColor rgb(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}
// ln(100): the stored value at the maximum on the logarithmic scale.
const double kLogTop = std::log(100.0);

} // namespace

TsliderLite::TsliderLite(plat::ui::TComponent* aowner)
    : TQVcontrol(aowner), bm(std::make_unique<TcanvasBitmap>()) {
    backColour = dlgColour;
    barColour = rgb(172, 200, 234);
    setHeight(20);
}

TsliderLite::~TsliderLite() = default;

double TsliderLite::position() const {
    if (!logarithmic)
        return fpos;
    return min + (std::exp(fpos) - 1) / 99 * (max - min);
}

void TsliderLite::setPos(double value) {
    if (!(value >= min))
        value = min;
    if (value > max && !allowHigher)
        value = max;
    if (step > 0)
        value = std::nearbyint(value / step) * step;
    if (logarithmic)
        // A range of no width has no scale: the position stays at the minimum.
        fpos = max > min ? std::log((value - min) / (max - min) * 99 + 1) : 0;
    else
        fpos = value;
    redraw();
}

void TsliderLite::setDec(int32_t n) {
    fdec = n;
    if (n > 0)
        step = std::pow(10.0, -n);
}

void TsliderLite::setEnable(bool flag) {
    if (flag == fenabled)
        return;
    fenabled = flag;
    setEnabled(flag);
    setPos(position());
}

double TsliderLite::fraction() const {
    double f = 0;
    if (logarithmic)
        f = fpos / kLogTop;
    else if (max > min)
        f = (fpos - min) / (max - min);
    return std::clamp(f, 0.0, 1.0);
}

void TsliderLite::redraw() {
    const int32_t w = width();
    const int32_t h = height();
    if (w <= 0 || h <= 0)
        return;
    bm->setSize(w, h);
    bm->fill(backColour);
    plat::gfx::Canvas& c = bm->canvas();
    const int32_t top = h / 2 - 3;
    const int32_t bottom = h / 2 + 3;
    const int32_t travel = std::max(0, w - thumbW);
    const int32_t x = plat::round32(fraction() * travel);
    c.pen().setColor(rgb(128, 128, 128));
    c.brush().setColor(fenabled ? rgb(255, 255, 255) : rgb(245, 245, 245));
    c.rectangle(thumbW / 2, top, w - thumbW / 2, bottom);
    c.brush().setColor(fenabled ? barColour : rgb(192, 192, 192));
    if (x > 0)
        c.fillRect(TRect{thumbW / 2 + 1, top + 1, thumbW / 2 + x, bottom - 1});
    c.brush().setColor(fenabled ? rgb(64, 64, 64) : rgb(160, 160, 160));
    c.rectangle(x, 1, x + thumbW, h - 1);
    invalidate();
}

void TsliderLite::resize() {
    TQVcontrol::resize();
    redraw();
}

void TsliderLite::paint() {
    if (bm->width() != width() || bm->height() != height())
        redraw();
    bm->drawTo(canvas(), 0, 0);
}

} // namespace qv

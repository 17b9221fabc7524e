/*
 * Keeps the settings of a map's scale bar and draws the bar in one of five styles. Draw first asks
 * fit for a bar that suits the width: its step, length and number of divisions, and the metres per
 * pixel. It then places the bar, draws ticks or blocks for the style and adds the figures, worded
 * by figure. Heights, line widths and gaps are multiples of the font size, so the bar grows with
 * its text.
 */
#include "page/TscaleBar.h"

#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "page/Tfurniture.h"
#include "page/Tmapdata.h"
#include "page/r_pageDraw_p.h"
#include "page/r_pageKeys_p.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/GdiConst.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace qv {

using plat::gfx::Canvas;

namespace {

bool positive(double v) {
    return v > 0 && std::isfinite(v);
}

int32_t rnd(double v) {
    return Tfurniture::rndClamp(v);
}

// A number of a key: text that is no finite number reads as 0.
double keyNumber(const std::string& text) {
    double d = 0;
    r_pageKeys::readNumber(text, d);
    return d;
}

using r_pageKeys::intOf;

std::string twoDecimals(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// Whether v is a whole number of `unit`, allowing for the rounding of a product or sum.
bool wholeUnits(double v, double unit) {
    // The tolerance is a millionth of a unit: 2999.9999999 / 1000 is taken as 3, while 2999 / 1000
    // is not whole.
    const double k = v / unit;
    return std::abs(k - std::nearbyint(k)) < 1e-6;
}

} // namespace

TscaleData::TscaleData() {
    clear();
}

void TscaleData::clear() {
    option = 4;
    colour = 0;
    fontsizeMM = 1.7;
    justify = 0;
    fontname = Tmapdata::systemFontName();
    max = 5000;
    step = 1000;
    showNumericScale = true;
}

void TscaleData::assign(const TscaleData& s) {
    option = s.option;
    colour = s.colour;
    fontsizeMM = s.fontsizeMM;
    fontname = s.fontname;
    max = s.max;
    step = s.step;
    justify = s.justify;
    showNumericScale = s.showNumericScale;
    bold = s.bold;
    italic = s.italic;
}

void TscaleData::loadFromList(const TStringList& list) {
    clear();
    r_pageKeys::forEachKey(list, [this](const std::string& k, const std::string& v) {
        if (version == 3) {
            if (k == "scale choice")
                option = intOf(v);
            else if (k == "font" && !v.empty())
                fontname = v;
            else if (k == "font colour")
                colour = intOf(v);
            // Ends the handling of this key, not the loading. The font size, max and step of a
            // version 3 list stay at the defaults set by clear.
            return;
        }
        if (k == "scale type")
            option = intOf(v);
        else if (k == "font" && !v.empty())
            fontname = v;
        else if (k == "colour")
            colour = intOf(v);
        else if (k == "font size")
            fontsizeMM = std::max(0.0, keyNumber(v));
        else if (k == "bold")
            bold = v == "yes";
        else if (k == "italic")
            italic = v == "yes";
        else if (k == "with numeric")
            showNumericScale = v == "yes";
        else if (k == "max")
            max = keyNumber(v);
        else if (k == "step")
            step = keyNumber(v);
        else if (k == "justify")
            justify = v == "centre" ? 6 : v == "right" ? 2 : 0;
    });
}

void TscaleData::saveToList(TStringList& list) const {
    list.add("scale type=" + std::to_string(option));
    if (fontname != Tmapdata::systemFontName())
        list.add("font=" + fontname);
    if (colour != 0)
        list.add("colour=" + std::to_string(colour));
    // Compared as the text that would be saved, so a size such as 1.702 counts as the default 1.70
    // and is left out.
    if (twoDecimals(fontsizeMM) != twoDecimals(1.7))
        list.add("font size=" + twoDecimals(fontsizeMM));
    if (bold)
        list.add("bold=yes");
    if (italic)
        list.add("italic=yes");
    if (!showNumericScale)
        list.add("with numeric=no");
    list.add("max=" + twoDecimals(max));
    list.add("step=" + twoDecimals(step));
    if (justify == 2)
        list.add("justify=right");
    else if (justify == 6)
        list.add("justify=centre");
}

// ---- drawing

TscaleBar::Tfit TscaleBar::fit(int32_t style, int32_t w, double P, double S) const {
    Tfit f;
    if (!positive(P) || !positive(S))
        return f;
    double st = step;
    double mx = max;
    // A step above feetMark stands for feet: the mark is taken off and the rest turned into
    // metres. max has to carry the mark as well, or it comes out at 0 or below and there is no
    // bar.
    if (st > feetMark) {
        f.feet = true;
        st = surveyFoot * (st - feetMark);
        mx = surveyFoot * (mx - feetMark);
    }
    if (!positive(st) || !positive(mx))
        return f;
    // One millimetre of paper is S / 1000 metres and P pixels: at 1:50000 and 10 pixels per mm, a
    // pixel is 5 metres.
    const double mpp = S / (P * 1000);
    if (!positive(mpp))
        return f;
    f.mpp = mpp;
    // A width under 1 sets no practical limit. At 5 metres a pixel, 300 pixels hold 1500 metres.
    const double avail = w < 1 ? 2147483647.0 : w * mpp;
    // A step longer than the room is divided by ten until it fits, with max kept in proportion: in
    // a room of 500, step 1000 and max 5000 become 100 and 500.
    while (avail < st && st > 0) {
        st /= 10;
        mx /= 10;
    }
    if (f.feet)
        while (st / mpp / P < 20 && std::isfinite(st)) {
            st *= 10;
            mx *= 10;
        }
    if (!positive(st) || !positive(mx))
        return f;
    // Lengths are cut by whole divisions worked out by division: a long wanted bar or a short
    // division from a page file must not turn into millions of subtractions.
    auto whole = [](double v) { return std::isfinite(v) ? std::floor(v) : 0.0; };
    // Style 4 is one undivided bar. When too long it is cut to whole steps that stay below the
    // room, but at least one: step 1000 in a room of 3000 gives 2000, since three steps would fill
    // it exactly.
    if (style == 4) {
        if (mx > avail) {
            double m = whole(avail / st);
            if (m * st >= avail)
                m -= 1;
            mx = std::max(1.0, m) * st;
        }
        f.n = 1;
    } else {
        const double wanted = mx;
        auto shorten = [&] {
            // Shortening by whole steps keeps max's remainder over a step and leaves the
            // longest such length that fits. A maximum too large for a step to change it has
            // no meaningful remainder: whole steps then.
            if (mx > avail) {
                // With max 5500, step 1000 and room 3200, rest is 500 and the bar 500 + floor(2.7)
                // * 1000 = 2500, which holds 2 whole steps.
                double rest = mx / st < 0x1p53 ? std::fmod(mx, st) : 0.0;
                // A product of the survey foot leaves a remainder a rounding short of a step.
                if (rest > st * (1 - 1e-9))
                    rest = 0;
                mx = rest + std::floor((avail - rest) / st) * st;
            }
            while (mx > avail)
                mx -= st;
            // The small addition counts a quotient that rounding left just under a whole number as
            // that number.
            const double n = whole(mx / st + 1e-9);
            return n > 0 ? n : 0.0;
        };
        double n = shorten();
        // When the bar holds no whole step, the step is divided by ten and the cut starts again
        // from the uncut max: max 500 with step 1000 becomes 5 steps of 100.
        while (n == 0 && st > 1) {
            mx = wanted;
            st /= 10;
            n = shorten();
        }
        if (n == 0)
            return f;
        // Divisions closer than a pixel cannot be drawn apart.
        if (n > avail / mpp)
            return f;
        f.n = static_cast<int64_t>(n);
    }
    f.step = st;
    f.max = mx;
    f.length = rnd(mx / mpp);
    return f;
}

// The length comes in metres even when feet is set. 2000 metres give "2km" and 1500 give "1500m";
// a length of 10560 feet gives "2 miles" and one of 6000 feet "6000ft".
std::string TscaleBar::figure(double metres, bool feet) {
    if (feet) {
        const double ft = metres / surveyFoot;
        if (ft >= 5280 - 1e-6 && wholeUnits(ft, 5280))
            return std::to_string(std::llround(ft / 5280)) + " miles";
        return std::to_string(std::llround(ft)) + "ft";
    }
    if (metres >= 1000 - 1e-6 && wholeUnits(metres, 1000))
        return std::to_string(std::llround(metres / 1000)) + "km";
    return std::to_string(std::llround(metres)) + "m";
}

void TscaleBar::Draw(Canvas& canvas, int32_t style, int32_t x0, int32_t y0, int32_t w, double P,
                     double S) {
    const Tfit f = fit(style, w, P, S);
    if (f.n == 0)
        return;
    const double s = fontsizeMM;
    // Turns a multiple of the font size into pixels: with 1.7 mm and 10 pixels per mm, 0.7 becomes
    // 12. A positive size gives at least 1, so thin lines do not vanish.
    auto dim = [&](double v) {
        const int32_t d = rnd(v * s * P);
        return v > 0 && d < 1 ? 1 : d;
    };
    const int32_t L = f.length;
    const int32_t y = y0 + dim(style == 3 ? 2.4 : 2.2);
    int32_t T = dim(0.7);
    int32_t F = y - dim(1.2);

    // The figures take the colour of the pen as the caller left it, so the pen has to be coloured
    // before the call.
    const int32_t pc = canvas.pen().color();
    canvas.font().setColor(pc);
    canvas.font().setName(fontname);
    r_pageDraw::setFontStyle(canvas, bold, italic);
    if (fontman)
        canvas.font().setHeight(fontman->fontHeight(canvas, dim(1)));
    else
        canvas.font().setHeight(-dim(1));
    // White blocks would not show on the white band, so a white pen fills them with grey.
    const int32_t fill = (pc & 0xFFFFFF) == 0xFFFFFF ? 0xC0C0C0 : pc;
    canvas.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    canvas.pen().setWidth(bold ? dim(0.1) : dim(0.05));

    int32_t x = 0;
    if (justify == 2)
        x = x0 + w - L - dim(0.3);
    else if (justify == 6)
        x = x0 + rnd(w / 2.0 - L / 2.0);
    else
        x = x0 + dim(0.3);
    // Marks are measured from the start of the bar, so rounding does not add up from step to step.
    auto col = [&](double d) { return x + rnd(d / f.mpp); };

    auto text = [&](int32_t tx, int32_t ty, const std::string& t, uint32_t align, bool top) {
        if (!fontman)
            return;
        const uint32_t old = TfontMan::align(canvas, align);
        if (top)
            fontman->TopTextOut(canvas, tx, ty, t);
        else
            fontman->BaseTextOut(canvas, tx, ty, t);
        TfontMan::align(canvas, old);
    };
    canvas.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    if (showNumericScale)
        text(x, y + dim(0.4), "1:" + std::to_string(std::llround(S)), plat::gfx::TA_LEFT, true);

    auto line = [&](int32_t ax, int32_t ay, int32_t bx, int32_t by) {
        canvas.moveTo(ax, ay);
        canvas.lineTo(bx, by);
    };
    auto block = [&](double from, double to, int32_t top, int32_t bottom) {
        canvas.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        canvas.brush().setColor(fill);
        canvas.fillRect({col(from), top, col(to), bottom});
    };
    auto band = [&](int32_t top, int32_t bottom) {
        canvas.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        canvas.brush().setColor(0xFFFFFF);
        canvas.rectangle(x, top, x + L, bottom);
    };
    const double st = f.step;
    const int64_t n = f.n;
    bool stepFigure = true;
    switch (style) {
    case 0:
        line(x, y, x + L, y);
        for (int64_t i = 0; i <= n; ++i) {
            const int32_t c = col(double(i) * st);
            line(c, y, c, y - T);
        }
        for (int j = 1; j <= 9; ++j) {
            const int32_t c = col(j * st / 10);
            line(c, y, c, y - (j == 5 ? T : dim(0.6)));
        }
        break;
    case 1: {
        // One unbroken line that jumps between y and y - T, each piece starting where the last
        // ended. The tenths of the first step finish at y, which is why the steps from 2 on use
        // the opposite parity.
        canvas.moveTo(x, y - T);
        canvas.lineTo(x, y);
        for (int j = 1; j <= 10; ++j) {
            const int32_t c = col(j * st / 10);
            const bool odd = j % 2 == 1;
            canvas.lineTo(c, odd ? y : y - T);
            canvas.lineTo(c, odd ? y - T : y);
        }
        for (int64_t i = 2; i <= n; ++i) {
            const int32_t c = col(double(i) * st);
            const bool odd = i % 2 == 1;
            canvas.lineTo(c, odd ? y - T : y);
            canvas.lineTo(c, odd ? y : y - T);
        }
        break;
    }
    case 2:
        canvas.pen().setWidth(dim(0.03));
        band(y - T, y);
        for (int j = 1; j <= 9; j += 2)
            block((j - 1) * st / 10, j * st / 10, y - T, y);
        // The last tenth is left white, so filling starts again with the second step and then
        // takes every other one.
        for (int64_t i = 1; i <= n - 1; i += 2)
            block(double(i) * st, double(i + 1) * st, y - T, y);
        break;
    case 3:
        canvas.pen().setWidth(dim(0.03));
        // Two bands are stacked here, whole steps below and tenths of every step above, so each is
        // lower and the figures move up to clear them.
        T = dim(0.45);
        F = y - dim(1.4);
        band(y - T - 1, y);
        for (int64_t i = 1; i <= n - 1; i += 2)
            block(double(i) * st, double(i + 1) * st, y - T - 1, y);
        band(y - 2 * T, y - T);
        for (int64_t j = 1; j <= 10 * n - 1; j += 2)
            block(double(j) * st / 10, double(j + 1) * st / 10, y - 2 * T, y - T);
        break;
    case 4:
        canvas.moveTo(x, y - T);
        canvas.lineTo(x, y);
        canvas.lineTo(x + L, y);
        canvas.lineTo(x + L, y - T);
        stepFigure = false;
        break;
    default:
        // Any other style shows only the numeric scale.
        canvas.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        return;
    }
    canvas.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    text(x, F, "0", plat::gfx::TA_CENTER, false);
    // At the right edge of the box a centred figure would reach past the end of the bar, so it is
    // aligned to end there.
    text(x + L, F, figure(f.max, f.feet), justify == 2 ? plat::gfx::TA_RIGHT : plat::gfx::TA_CENTER,
         false);
    if (stepFigure)
        text(col(st), F, figure(st, f.feet), plat::gfx::TA_CENTER, false);
    canvas.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv

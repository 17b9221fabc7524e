// Text turned to an angle about an anchor, and text spread character by character along a
// circle.
//
// Vocabulary: a direction on a circle of centre (cx, cy) and radius r is an angle in radians
// from "up", growing clockwise on the screen (y down); the point of direction a is
// (cx + Round(r sin a), cy - Round(r cos a)). Drawing "turned by a" puts the frame
// (cos a, sin a, -sin a, cos a) with the translation to the placement point before the DC's
// world transform, so that a character turned by its own direction stands with its up pointing
// away from the centre. Upright text runs clockwise over the top of the circle; inverted text
// is turned by half a turn more and runs counter-clockwise, so that text on the lower half reads
// left to right.
#include "foundation/TfontMan.h"

#include "foundation/TfontMan_p.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Font.h"

#include <cmath>
#include <numbers>

namespace qv {

using namespace plat::gfx;
using r_Font_p::dcOf;
using r_Font_p::TurnedFrame;

namespace r_Font_p {

TurnedFrame::TurnedFrame(DC& dc, double angle, double dx, double dy, bool halfTurn)
    : dc_(dc), saved_(dc.worldTransform()), mode_(dc.graphicsMode()) {
    double c = std::cos(angle);
    double s = std::sin(angle);
    if (halfTurn) {
        c = -c;
        s = -s;
    }
    dc_.setGraphicsMode(GM_ADVANCED);
    XFORM xf;
    xf.eM11 = static_cast<float>(c);
    xf.eM12 = static_cast<float>(s);
    xf.eM21 = static_cast<float>(-s);
    xf.eM22 = static_cast<float>(c);
    xf.eDx = static_cast<float>(dx);
    xf.eDy = static_cast<float>(dy);
    dc_.modifyWorldTransform(xf, MWT_LEFTMULTIPLY);
}

TurnedFrame::~TurnedFrame() {
    dc_.setWorldTransform(saved_);
    dc_.setGraphicsMode(mode_);
}

} // namespace r_Font_p

namespace {

constexpr double kPi = std::numbers::pi;

// Angles above half a turn come down by whole turns; negative angles stay as they are. Within a
// few turns whole turns are subtracted one by one; a larger angle (a damaged label's 1e17 or
// 1e300, where subtracting a turn changes nothing) is first brought below one turn with fmod, so
// the reduction always ends. Callers refuse non-finite angles before.
double reduced(double angle) {
    constexpr double fewTurns = 8 * 2 * kPi;
    if (angle > fewTurns)
        angle = std::fmod(angle, 2 * kPi);
    while (angle > kPi)
        angle -= 2 * kPi;
    return angle;
}

bool uprightCase(double angle, bool invert) {
    const bool upper = std::abs(angle) <= kPi / 2;
    return upper != invert;
}

TPoint circlePoint(int32_t cx, int32_t cy, double r, double a) {
    return {cx + plat::round32(r * std::sin(a)), cy - plat::round32(r * std::cos(a))};
}

} // namespace

// ---- angle text

void TfontMan::AngleText(Canvas& canvas, int32_t cx, int32_t cy, int32_t hjustify, int32_t vjustify,
                         double angle, double gapPercent, const std::string& s) {
    if (!std::isfinite(angle))
        return; // no direction to draw in
    DC& dc = dcOf(canvas);
    dc.setTextAlign(TA_CENTER | TA_BASELINE);
    dc.setBkMode(TRANSPARENT);
    const double v = VisualFontHeight(canvas);
    fontSpace(canvas, plat::round32(gapPercent));
    const double w = canvas.textWidth(s);
    const double sn = std::sin(angle);
    const double cs = std::cos(angle);
    double px = cx;
    double py = cy;
    if (vjustify == 0) {
        px -= v * sn;
        py += v * cs;
    } else if (vjustify == TA_CENTER) {
        px -= v / 2 * sn;
        py += v / 2 * cs;
    }
    if (hjustify == 0) {
        px += w / 2 * cs;
        py += w / 2 * sn;
    } else if (hjustify == TA_RIGHT) {
        px -= w / 2 * cs;
        py -= w / 2 * sn;
    }
    {
        TurnedFrame frame(dc, angle, px, py);
        textOut(dc, 0, 0, s);
    }
    fontSpace(canvas, 0);
}

// ---- arc text with kerning

void TfontMan::Arctext3(Canvas& canvas, int32_t cx, int32_t cy, double radius, double angle,
                        double gap, double maxAngularExtent, const std::string& s, bool invert) {
    DC& dc = dcOf(canvas);
    const std::vector<std::string> chars = r_Font_p::characters(s);
    if (chars.empty() || !(radius > 0) || !std::isfinite(angle))
        return;
    std::vector<KerningPair> pairs;
    getKerningPairs(dc, pairs);
    std::vector<char32_t> codes;
    for (const std::string& ch : chars) {
        std::size_t pos = 0;
        codes.push_back(plat::decodeAt(ch, pos));
    }
    const std::size_t n = chars.size();
    std::vector<int32_t> widths(n);
    std::vector<int32_t> kerns(n, 0);
    double total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // A space would measure nothing visible to the eye on a curve: it takes a "#".
        widths[i] = canvas.textWidth(chars[i] == " " ? "#" : chars[i]);
        total += widths[i];
        if (i + 1 < n)
            for (const KerningPair& k : pairs)
                if (k.first == codes[i] && k.second == codes[i + 1])
                    kerns[i] = k.amount;
    }
    const double size = std::abs(static_cast<double>(canvas.font().size()));
    if (maxAngularExtent > 0 && n >= 2) {
        const double d = (maxAngularExtent * radius - total) / static_cast<double>(n - 1);
        if (d < 0)
            gap = 0;
        else if (size > 0)
            gap = std::min(gap, d / size);
    }
    dc.setTextAlign(TA_CENTER | TA_BASELINE);
    dc.setBkMode(TRANSPARENT);
    const int32_t lift = plat::round32(VisualFontHeight(canvas) / 2);
    const int32_t g = plat::round32(size * gap);
    const double length = static_cast<double>(n - 1) * g + total;
    angle = reduced(angle);
    const bool upright = uprightCase(angle, invert);
    double a = upright ? angle - length / (2 * radius) : angle + length / (2 * radius);
    for (std::size_t i = 0; i < n; ++i) {
        const double half = (widths[i] / 2) / radius;
        const double dir = upright ? a + half : a - half;
        const TPoint p = circlePoint(cx, cy, radius, dir);
        {
            TurnedFrame frame(dc, dir, p.x, p.y, !upright);
            textOut(dc, 0, lift, chars[i]);
        }
        const double step = (widths[i] + kerns[i] + g) / radius;
        a = upright ? a + step : a - step;
    }
}

void TfontMan::Arctext2(Canvas& canvas, int32_t cx, int32_t cy, double radius, double angle,
                        double gap, const std::string& s, bool invert) {
    Arctext3(canvas, cx, cy, radius, angle, gap, 0, s, invert);
}

void TfontMan::ArcText(Canvas& canvas, int32_t cx, int32_t cy, double radius, double angle,
                       double gap, const std::string& s) {
    Arctext2(canvas, cx, cy, radius, angle, gap, s, false);
}

void TfontMan::ArcText(Canvas& canvas, int32_t cx, int32_t cy, double radius, double angle,
                       double gap, const std::string& s, bool invert) {
    Arctext(canvas, cx, cy, radius, angle, gap, s, "", "", invert);
}

// ---- older arc layouts: each character centred on its own direction

void TfontMan::arcCharacter(Canvas& canvas, int32_t cx, int32_t cy, double radius, double dir,
                            bool upright, const std::string& ch) {
    const TPoint p = circlePoint(cx, cy, radius, dir);
    TurnedFrame frame(dcOf(canvas), dir, p.x, p.y, !upright);
    VCentredText(canvas, 0, 0, ch);
}

void TfontMan::Arctext(Canvas& canvas, int32_t cx, int32_t cy, double radius, double angle,
                       double gap, const std::string& s, const std::string& prefix,
                       const std::string& prefixfont, bool invert) {
    DC& dc = dcOf(canvas);
    const std::vector<std::string> chars = r_Font_p::characters(s);
    const std::vector<std::string> prefixChars = r_Font_p::characters(prefix);
    if ((chars.empty() && prefixChars.empty()) || !(radius > 0) || !std::isfinite(angle))
        return;
    const int32_t g = plat::round32(canvas.font().size() * gap);
    double length = canvas.textWidth(s) + (static_cast<double>(chars.size()) - 1) * g;
    const std::string savedName = canvas.font().name();
    double w1 = 0;
    if (!prefixChars.empty()) {
        canvas.font().setName(prefixfont);
        length += canvas.textWidth(prefix) + static_cast<double>(prefixChars.size()) * g;
        w1 = canvas.textWidth(prefixChars.front());
    } else {
        w1 = canvas.textWidth(chars.front());
    }
    dc.setTextAlign(TA_CENTER | TA_TOP);
    angle = reduced(angle);
    const bool upright = uprightCase(angle, invert);
    double dir = upright ? angle - length / (2 * radius) + w1 / (2 * radius)
                         : angle + length / (2 * radius) - w1 / (2 * radius);
    auto place = [&](const std::string& ch) {
        arcCharacter(canvas, cx, cy, radius, dir, upright, ch);
        const double step = (canvas.textWidth(ch) + g) / radius;
        dir = upright ? dir + step : dir - step;
    };
    for (const std::string& ch : prefixChars)
        place(ch);
    if (!prefixChars.empty())
        canvas.font().setName(savedName);
    for (const std::string& ch : chars)
        place(ch);
}

void TfontMan::Arctext(Canvas& canvas, int32_t cx, int32_t cy, double radius, double angle,
                       const std::vector<double>& gaps, const std::string& s, bool invert) {
    DC& dc = dcOf(canvas);
    const std::vector<std::string> chars = r_Font_p::characters(s);
    if (chars.empty() || !(radius > 0) || !std::isfinite(angle))
        return;
    // The gap after the i-th character; a list shorter than the text leaves the rest at 0.
    const double size = canvas.font().size();
    std::vector<int32_t> after(chars.size(), 0);
    for (std::size_t i = 0; i < chars.size() && i < gaps.size(); ++i)
        after[i] = plat::round32(size * gaps[i]);
    double length = canvas.textWidth(s);
    for (std::size_t i = 0; i + 1 < chars.size(); ++i)
        length += after[i];
    const double w1 = canvas.textWidth(chars.front());
    dc.setTextAlign(TA_CENTER | TA_TOP);
    angle = reduced(angle);
    const bool upright = uprightCase(angle, invert);
    double dir = upright ? angle - length / (2 * radius) + w1 / (2 * radius)
                         : angle + length / (2 * radius) - w1 / (2 * radius);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        arcCharacter(canvas, cx, cy, radius, dir, upright, chars[i]);
        const double step = (canvas.textWidth(chars[i]) + after[i]) / radius;
        dir = upright ? dir + step : dir - step;
    }
}

} // namespace qv

/*
 * Draws map text on a canvas, either as one turned caption at an anchor point or character by
 * character along a line. For the line, vertices become screen pixels, each character's advance is
 * measured, and a place on a straight line, an arc or a chain of Bezier spans is worked out before
 * that character is drawn in its own turned font. For the caption, setters raise a shared flag,
 * and a common preparation step, run before both drawing and measuring, rebuilds the font when the
 * flag is up and moves the anchor. Text settings changed on the device context for a caption are
 * put back afterwards.
 */
#include "ukdata/r_text2.h"

#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/gfx/Pen.h"
#include "platform/gfx/Region.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {

namespace {

using plat::gfx::DC;

// The four weights sum to 1 for any t, so t = 0 gives b[0] and t = 1 gives b[3] exactly; b[1] and
// b[2] only pull the curve and are not normally on it.
xyrec bezier(const std::array<xyrec, 4>& b, double t) {
    const double u = 1 - t;
    const double a = u * u * u;
    const double c1 = 3 * u * u * t;
    const double c2 = 3 * u * t * t;
    const double d = t * t * t;
    return {a * b[0].x + c1 * b[1].x + c2 * b[2].x + d * b[3].x,
            a * b[0].y + c1 * b[1].y + c2 * b[2].y + d * b[3].y};
}

// Brings an angle into -pi to pi by taking off the nearest whole number of turns, so that a
// difference of two directions becomes the short way round: 3.5 becomes about -2.78.
double inPi(double a) {
    return std::remainder(a, 2 * std::numbers::pi);
}

// Code points of a UTF-8 text, each as its own UTF-8 piece.
std::vector<std::string> characters(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 1;
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte tells the length of the piece. A stray continuation byte (0x80 to 0xBF)
        // fails all three tests and passes as a piece of one byte, so the loop moves on whatever
        // the input.
        if (c >= 0xF0)
            n = 4;
        else if (c >= 0xE0)
            n = 3;
        else if (c >= 0xC0)
            n = 2;
        // A sequence cut off at the end of the text is shortened to the bytes that are left.
        n = std::min(n, text.size() - i);
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

} // namespace

// ---- TstretchText

double TstretchText::getBezierLength(const std::array<xyrec, 4>& b) {
    double len = 0;
    xyrec last = b[0];
    // Chords between 21 points at equal steps of t; on a bent span the sum comes out slightly
    // below the true length.
    for (int i = 1; i <= 20; ++i) {
        const xyrec p = bezier(b, i / 20.0);
        len += std::hypot(p.x - last.x, p.y - last.y);
        last = p;
    }
    return len;
}

// Rebuilds everything derived from the vertices, in an order that matters: spans first, then their
// lengths, then `control`, and `curve` last because it is sampled through getXY, which reads the
// other two. With fewer than two vertices the spans stay empty and getXY falls back to the first
// vertex.
void TstretchText::setXY(const Txyvalues& vertices) {
    fxy = vertices;
    spans.clear();
    control.clear();
    curve.clear();
    length = 0;
    const std::size_t n = fxy.size();
    if (n < 2)
        return;
    if (n == 2) {
        const xyrec a = fxy[0];
        const xyrec b = fxy[1];
        // Control points at the thirds make the point move evenly with t, so a share of the length
        // is exactly that share of the line.
        spans.push_back({a, xyrec{a.x + (b.x - a.x) / 3, a.y + (b.y - a.y) / 3},
                         xyrec{a.x + 2 * (b.x - a.x) / 3, a.y + 2 * (b.y - a.y) / 3}, b});
    } else {
        // The change of direction at each vertex; the ends take their neighbour's.
        std::vector<double> dir(n - 1);
        for (std::size_t i = 0; i + 1 < n; ++i)
            dir[i] = std::atan2(fxy[i + 1].y - fxy[i].y, fxy[i + 1].x - fxy[i].x);
        // Sized to the vertices, not the spans. This branch has at least three vertices, so
        // turn[1] and turn[n - 2] are both inner vertices with a computed change.
        std::vector<double> turn(n, 0);
        for (std::size_t i = 1; i + 1 < n; ++i)
            turn[i] = inPi(dir[i] - dir[i - 1]);
        turn[0] = turn[1];
        turn[n - 1] = turn[n - 2];
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const xyrec a = fxy[i];
            const xyrec b = fxy[i + 1];
            const double len = std::hypot(b.x - a.x, b.y - a.y) * 0.35;
            // Half the turn is taken on each side of a vertex so that neighbouring spans share a
            // tangent there. Going along 0 and then 90 degrees, the first span arrives at 0 + 45
            // and the second leaves at 90 - 45, both 45 degrees, and no kink shows.
            const double t1 = dir[i] - turn[i] / 2;
            const double t2 = dir[i] + turn[i + 1] / 2;
            spans.push_back({a, xyrec{a.x + len * std::cos(t1), a.y + len * std::sin(t1)},
                             xyrec{b.x - len * std::cos(t2), b.y - len * std::sin(t2)}, b});
        }
    }
    std::vector<double> lengths;
    for (const auto& s : spans) {
        lengths.push_back(getBezierLength(s));
        length += lengths.back();
    }
    // One entry more than there are spans: spans 30 and 10 long give 0, 0.75 and 1. When all
    // vertices coincide the length is 0 and each later entry is 1, which avoids dividing by zero.
    control.push_back(0);
    double sum = 0;
    for (double l : lengths) {
        sum += l;
        control.push_back(length > 0 ? sum / length : 1);
    }
    // Removes the rounding error of the running sum, so the last span ends at exactly 1.
    control.back() = 1;
    for (int i = 0; i <= 100; ++i)
        curve.push_back(getXY(i / 100.0));
}

// Finds the span that contains the share and turns the rest into that span's t. With `control` 0,
// 0.75, 1 a share of 0.9 falls in the second span at t = 0.15 / 0.25 = 0.6. Within a span t stands
// in for distance, so spacing along a strongly bent span is approximate.
xyrec TstretchText::getXY(double share) const {
    if (spans.empty())
        return fxy.empty() ? xyrec{} : fxy.front();
    if (share >= 1)
        return fxy.back();
    share = std::max(share, 0.0);
    std::size_t k = 0;
    // A share exactly on a vertex belongs to the span that starts there, which also steps over
    // spans of no length.
    while (k + 1 < spans.size() && control[k + 1] <= share)
        ++k;
    const double span = control[k + 1] - control[k];
    const double t = span > 0 ? (share - control[k]) / span : 0;
    return bezier(spans[k], t);
}

// At either end the window is cut to the half that lies on the curve. Where both points coincide,
// atan2(0, 0) yields direction 0.
double TstretchText::getDirection(double share) const {
    const xyrec a = getXY(std::max(0.0, share - 0.005));
    const xyrec b = getXY(std::min(1.0, share + 0.005));
    return std::atan2(b.y - a.y, b.x - a.x);
}

// Works in the coordinates of the given vertices. Only the path for more than three vertices goes
// through setXY; the line and arc cases leave the object's stored curve as it was.
void TstretchText::placeChars(const Txyvalues& vertices, const std::vector<int32_t>& widths,
                              std::vector<TcharPlace>& places) {
    places.clear();
    if (vertices.size() < 2 || widths.empty())
        return;
    double total = 0;
    for (int32_t w : widths)
        total += w;
    // The distance along the path of each character's centre, the spare length spread evenly.
    auto centres = [&](double pathLength) {
        std::vector<double> c;
        // The gap turns negative when the text is longer than the path: the characters then
        // overlap, but the first and last still keep to the ends. Advances 10, 20, 10 on a path of
        // 100 give a gap of 30 and centres 5, 50, 95; on a path of 20 they give -10 and 5, 10, 15.
        // A single character is centred on the path.
        const double gap =
            widths.size() > 1 ? (pathLength - total) / static_cast<double>(widths.size() - 1) : 0;
        double at = widths.size() > 1 ? 0 : (pathLength - total) / 2;
        for (int32_t w : widths) {
            c.push_back(at + w / 2.0);
            at += w + gap;
        }
        return c;
    };
    const xyrec a = vertices.front();
    const xyrec b = vertices.back();
    if (vertices.size() == 3) {
        // The centre where the perpendicular bisectors of the two chords cross.
        const xyrec m = vertices[1];
        // Proportional to the signed area of the triangle of the three points, so it is close to 0
        // when they are collinear or two coincide. No circle is determined then, and the straight
        // case below takes over, using only the first and last vertex.
        const double d = 2 * (a.x * (m.y - b.y) + m.x * (b.y - a.y) + b.x * (a.y - m.y));
        if (std::abs(d) > 1e-9) {
            const double a2 = a.x * a.x + a.y * a.y;
            const double m2 = m.x * m.x + m.y * m.y;
            const double b2 = b.x * b.x + b.y * b.y;
            const double cx = (a2 * (m.y - b.y) + m2 * (b.y - a.y) + b2 * (a.y - m.y)) / d;
            const double cy = (a2 * (b.x - m.x) + m2 * (a.x - b.x) + b2 * (m.x - a.x)) / d;
            const double r = std::hypot(a.x - cx, a.y - cy);
            const double t0 = std::atan2(a.y - cy, a.x - cx);
            // The sweep from the first vertex to the last that passes the middle one.
            double sweepM = inPi(std::atan2(m.y - cy, m.x - cx) - t0);
            // Both sweeps start as the short way round and can miss the middle vertex. With
            // vertices at 0, 120 and 240 degrees the middle is at +120 but the last at -120;
            // adding a full turn makes it +240, which passes the middle.
            double sweepB = inPi(std::atan2(b.y - cy, b.x - cx) - t0);
            if (sweepM > 0 && (sweepB < sweepM))
                sweepB += 2 * std::numbers::pi;
            else if (sweepM < 0 && (sweepB > sweepM))
                sweepB -= 2 * std::numbers::pi;
            const double arc = r * std::abs(sweepB);
            const double sign = sweepB >= 0 ? 1 : -1;
            for (double c : centres(arc)) {
                // Distance along the arc divided by the radius is the angle travelled. The text
                // direction is the tangent, a quarter turn from the radius towards the side the
                // sweep runs to.
                const double t = t0 + sign * c / r;
                places.push_back({cx + r * std::cos(t), cy + r * std::sin(t),
                                  inPi(t + sign * std::numbers::pi / 2)});
            }
            return;
        }
    }
    if (vertices.size() <= 3) {
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        const double angle = std::atan2(b.y - a.y, b.x - a.x);
        for (double c : centres(len)) {
            // On a path of no length every character lands on the first vertex.
            const double s = len > 0 ? c / len : 0;
            places.push_back({a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), angle});
        }
        return;
    }
    setXY(vertices);
    for (double c : centres(length)) {
        const double share = length > 0 ? c / length : 0;
        const xyrec p = getXY(share);
        places.push_back({p.x, p.y, getDirection(share)});
    }
}

void TstretchText::Draw(Tview& view, const Txyvalues& vertices, const std::string& text,
                        int32_t vjustify, double height) {
    if (!view.canvas || !fontman || view.fmp <= 0)
        return;
    plat::gfx::Canvas& canvas = *view.canvas;
    DC* dc = canvas.handle();
    if (!dc)
        return;
    // Ground metres divided by metres per pixel give pixels; dividing again by pixels per
    // millimetre gives the paper height that the font lookup takes. The lower limit there keeps a
    // zero scale from dividing by zero.
    const double h = height / view.fmp;
    const std::string name = canvas.font().name();
    const bool bold = (canvas.font().style() & plat::gfx::fsBold) != 0;
    const bool italic = (canvas.font().style() & plat::gfx::fsItalic) != 0;
    const int32_t fh =
        std::abs(fontman->fontHeight(canvas, name, view.fppmm, h / std::max(view.fppmm, 1e-9)));
    if (fh <= 0)
        return;
    Txyvalues screen;
    view.screenXYd(vertices, screen);
    const std::vector<std::string> chars = characters(text);
    // Advances are measured with the unturned font, which must be selected first; the turned fonts
    // made later share its height, style and name, so the widths hold for them too.
    plat::gfx::HFONT upright = TfontMan::anglefont(fh, 0, bold, italic, name);
    if (!upright)
        return;
    plat::gfx::HFONT saved = plat::gfx::selectFont(*dc, upright);
    std::vector<int32_t> widths;
    for (const std::string& c : chars) {
        plat::gfx::TSize size;
        plat::gfx::getTextExtentPoint32(*dc, c, size);
        widths.push_back(size.cx);
    }
    std::vector<TcharPlace> places;
    placeChars(screen, widths, places);
    // placeChars returns the centre of each baseline, so the text must be aligned by centre and
    // baseline for the places to fit.
    const uint32_t align = dc->setTextAlign(plat::gfx::TA_CENTER | plat::gfx::TA_BASELINE);
    dc->setBkMode(plat::gfx::TRANSPARENT);
    // In pixels, from the unrounded height; other codes leave the baseline on the path.
    const double shift = vjustify == 6 ? h / 2 : vjustify == 8 ? h : 0;
    for (std::size_t i = 0; i < places.size(); ++i) {
        const TcharPlace& p = places[i];
        // Screen y runs down: a direction of a on the screen reads as -a counter-clockwise.
        const double degrees = -p.angle * 180 / std::numbers::pi;
        // The turn is passed in tenths of a degree with its sign reversed, the same convention as
        // in TsimpleText::prepare. A character whose font cannot be made is left out and the
        // others keep their places.
        plat::gfx::HFONT f =
            TfontMan::anglefont(fh, plat::round32(-10 * degrees), bold, italic, name);
        if (!f)
            continue;
        plat::gfx::selectFont(*dc, f);
        // Down the text is the direction turned a quarter clockwise on the screen.
        const double dx = -std::sin(p.angle) * shift;
        const double dy = std::cos(p.angle) * shift;
        plat::gfx::textOut(*dc, plat::round32(p.x + dx), plat::round32(p.y + dy), chars[i]);
    }
    dc->setTextAlign(align);
    plat::gfx::selectFont(*dc, saved);
}

// ---- TsimpleText

TsimpleText::TsimpleText() {
    // Without the global `os` object the resolution stays at the field's default of 4 pixels per
    // millimetre until a view supplies its own.
    if (os)
        fppmm = os->getppmm();
    clear();
}

TsimpleText::~TsimpleText() = default;

// Returns scale, height, turn, font name, halo colour and anchor to their defaults. Bold, italic,
// text colour, the halo switch, letter spacing and resolution keep their values.
void TsimpleText::clear() {
    minPixelHt = 4;
    setMp(1.0);
    // The factor has no setter, so the flag is raised by hand; prepare will not notice a new
    // factor written without it.
    if (fiddleFactor != 1.0) {
        fiddleFactor = 1.0;
        changed = true;
    }
    setHeight(5.0);
    setOrient(0);
    setname("Arial");
    highlightColour = 0xFFFFFF;
    setAnchor(4);
}

void TsimpleText::setname(const std::string& name) {
    if (name == ffontname)
        return;
    ffontname = name;
    mmtoPt = fontman ? fontman->MMtoPoints(name) : 0;
    changed = true;
}

namespace {
// Raises the flag only on a real change, which lets a run of texts with equal settings share one
// font. Field and value must have the same type for T to be deduced, hence 0.0 for the metre
// height and 0 for the pixel height below.
template <class T> void setMarking(T& field, T value, bool& changed) {
    if (field != value) {
        field = value;
        changed = true;
    }
}
} // namespace

void TsimpleText::setBold(bool value) {
    setMarking(fbold, value, changed);
}

void TsimpleText::setItalic(bool value) {
    setMarking(fitalic, value, changed);
}

void TsimpleText::setOrient(double degrees) {
    setMarking(fOrient, degrees, changed);
}

void TsimpleText::setMp(double value) {
    setMarking(fmp, value, changed);
}

void TsimpleText::setPpmm(double value) {
    setMarking(fppmm, value, changed);
}

// The two heights exclude each other: setting one zeroes the other, and prepare uses the pixel
// height whenever it is above 0.
void TsimpleText::setHeight(double metres) {
    setMarking(fHeight, metres, changed);
    setMarking(fpixelHeight, 0, changed);
}

void TsimpleText::setPixelHeight(int32_t value) {
    setMarking(fHeight, 0.0, changed);
    setMarking(fpixelHeight, value, changed);
}

// The position divides into a column (position / 3) and a row (position % 3): 5 is the centre
// column, code 6, and the top row, code 0. The font flag stays down because justification is
// applied at each draw. A position outside 0 to 8 is remembered but leaves the justification as it
// is.
void TsimpleText::setAnchor(int32_t position) {
    if (position == lastanchor)
        return;
    if (position >= 0 && position <= 8) {
        hjustify = position <= 2 ? 0 : position <= 5 ? 6 : 2;
        switch (position % 3) {
        case 0:
            vjustify = 8;
            break;
        case 1:
            vjustify = 6;
            break;
        default:
            vjustify = 0;
            break;
        }
    }
    lastanchor = position;
}

// Moves the caller's x and y, so it must run once per text, before any output. The flag is cleared
// even when no font was made: a text that is too small leaves fontH empty, and later calls return
// false without trying again until a setting changes.
bool TsimpleText::prepare(plat::gfx::Canvas& canvas, int32_t& x, int32_t& y) {
    if (changed) {
        fontH.reset();
        // A height of 5 m at 0.5 m per pixel gives 10 pixels, which at 4 pixels per millimetre is
        // 2.5 mm. A scale of 0 or less gives 0 pixels and so no text.
        pixels = fpixelHeight > 0 ? fpixelHeight : (fmp > 0 ? fiddleFactor * fHeight / fmp : 0);
        if (pixels >= minPixelHt && fontman && fppmm > 0) {
            const double mm = pixels / fppmm;
            const int32_t height = fontman->fontHeight(canvas, ffontname, fppmm, mm);
            // The registry answers the em height as a negative height; the turned font takes
            // it as a positive one.
            fontH = TfontMan::anglefont(std::abs(height), plat::round32(-10 * fOrient), fbold,
                                        fitalic, ffontname);
            ++fontBuilds;
            const double rad = fOrient * std::numbers::pi / 180;
            sing = std::sin(rad);
            cosg = std::cos(rad);
        }
        changed = false;
    }
    if (!(pixels >= minPixelHt) || !fontH || !canvas.handle())
        return false;
    // Output is always aligned on the baseline, so top and middle anchors are reached by moving
    // the point down the text, along (sin, cos) on the screen. With 20 pixels and no turn a top
    // anchor moves 20 down; turned by 90 degrees, it moves 20 to the right.
    if (vjustify == 0) {
        x += plat::round32(pixels * sing);
        y += plat::round32(pixels * cosg);
    } else if (vjustify == 6) {
        x += plat::round32(pixels * sing / 2);
        y += plat::round32(pixels * cosg / 2);
    }
    return true;
}

// Takes the scale from the view on each call; the font is rebuilt only if the scale differs from
// that of the previous text.
void TsimpleText::Draw(Tview& view, int32_t x, const std::string& text, int32_t y) {
    if (!view.canvas)
        return;
    setMp(view.fmp);
    setPpmm(view.fppmm);
    Draw(*view.canvas, x, text, y);
}

void TsimpleText::Draw(plat::gfx::Canvas& canvas, int32_t x, const std::string& text, int32_t y) {
    if (!prepare(canvas, x, y))
        return;
    DC& dc = *canvas.handle();
    // The horizontal codes 0, 2 and 6 are the values of TA_LEFT, TA_RIGHT and TA_CENTER, so they
    // go to the device context unchanged.
    const uint32_t align =
        dc.setTextAlign(static_cast<uint32_t>(hjustify) | plat::gfx::TA_BASELINE);
    // Letter spacing is a percentage of the font height: 12 percent of a height of 20 is 2.4,
    // rounded to 2 pixels.
    const int32_t extra = dc.setTextCharacterExtra(
        plat::round32(extraSpace * std::abs(static_cast<double>(fontH->logFont().height)) / 100));
    const int bk = dc.setBkMode(plat::gfx::TRANSPARENT);
    saveH = plat::gfx::selectFont(dc, fontH);
    // The halo is stroked before the text is filled: the pen is centred on the outline, so the
    // text then covers its inner half and only the outer half remains visible.
    if (highLit) {
        const int32_t w = haloWidth(pixels);
        if (w > 0) {
            const plat::gfx::Pen halo = plat::gfx::Pen::extCreate(
                plat::gfx::PS_GEOMETRIC | plat::gfx::PS_SOLID | plat::gfx::PS_ENDCAP_SQUARE, w,
                highlightColour);
            const plat::gfx::Pen old = dc.selectPen(halo);
            if (dc.beginPath()) {
                plat::gfx::textOut(dc, x, y, text);
                dc.endPath();
                dc.strokePath();
            }
            dc.selectPen(old);
        }
    }
    const int32_t oldColour = dc.setTextColor(colour);
    plat::gfx::textOut(dc, x, y, text);
    dc.setTextColor(oldColour);
    plat::gfx::selectFont(dc, saveH);
    saveH.reset();
    dc.setBkMode(bk);
    dc.setTextCharacterExtra(extra);
    dc.setTextAlign(align);
}

// An even width splits into whole pixels on either side of the outline. 20 pixels give 3, made 4;
// 4 pixels give 1, made 2; 2 pixels give 0, and Draw then leaves the halo out.
int32_t TsimpleText::haloWidth(double textPixels) {
    int32_t w = plat::round32(textPixels / 6);
    if (w % 2 != 0)
        ++w;
    return w;
}

// Goes through the same preparation and alignment as Draw, so the box lies where the text would
// appear. The text is recorded as a path and turned into a region, and nothing is painted. The box
// covers the letters alone, without the halo, and stays all zero if no path or region can be made.
TRect TsimpleText::Bounds(plat::gfx::Canvas& canvas, int32_t x, int32_t y,
                          const std::string& text) {
    if (!prepare(canvas, x, y))
        return {};
    DC& dc = *canvas.handle();
    const uint32_t align =
        dc.setTextAlign(static_cast<uint32_t>(hjustify) | plat::gfx::TA_BASELINE);
    saveH = plat::gfx::selectFont(dc, fontH);
    TRect box{};
    if (dc.beginPath()) {
        plat::gfx::textOut(dc, x, y, text);
        dc.endPath();
        if (auto region = dc.pathToRegion())
            region->box(box);
    }
    plat::gfx::selectFont(dc, saveH);
    saveH.reset();
    dc.setTextAlign(align);
    return box;
}

} // namespace qv

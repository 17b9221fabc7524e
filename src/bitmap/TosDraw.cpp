/*
 * Supplies the shared drawing helpers: blended pixel access, pens, small marks, hatches and fills,
 * text output, a scale bar and hit tests. Most take a canvas and draw with its pen, font and
 * brush, reaching for the device context where pens, background or text alignment must be set
 * directly. Sizes in screen units and font settings come from the services object os, which must
 * exist before the helpers that scale are called. One shared instance, osDraw, is made and
 * destroyed through the hooks set in registerBitmapServices.
 */
#include "bitmap/TosDraw.h"

#include "bitmap/Tblend.h"
#include "bitmap/TcanvasBitmap.h"
#include "bitmap/drawing_p.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/Tunits.h"
#include "foundation/Tview.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Font.h"
#include "platform/sys/Clock.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace qv {

using namespace plat::gfx;
using drawing_detail::dcOf;

// Null until the createBlend hook has run and again after freeBlend; those hooks own the object.
TosDraw* osDraw = nullptr;

namespace {

Tos& services() {
    if (!os)
        throw std::logic_error("drawing helpers: the services object does not exist");
    return *os;
}

int32_t gp(double pixels) {
    return services().gp(pixels);
}

uint8_t blendByte(uint8_t old, uint8_t now, double percent) {
    const double v = std::nearbyint(old + (now - old) * percent / 100.0);
    // Written as a negated comparison so that a NaN also ends as 0. Percentages above 100
    // overshoot the new value and are held at 255 or 0.
    if (!(v > 0.0))
        return 0;
    return v >= 255.0 ? uint8_t{255} : static_cast<uint8_t>(v);
}

// The first multiple of gap strictly greater than v (gap >= 1), for negative v too.
int64_t firstMultipleAbove(int64_t v, int64_t gap) {
    // C++ division rounds towards zero, so a negative v with a remainder needs one step down: for
    // v = -7 and gap 5, q goes from -1 to -2 and the result is -5. An exact multiple moves on to
    // the next, so 10 gives 15.
    int64_t q = v / gap;
    if (v % gap != 0 && v < 0)
        --q; // floor division
    return gap * (q + 1);
}

void line(Canvas& canvas, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    canvas.moveTo(static_cast<int32_t>(x1), static_cast<int32_t>(y1));
    canvas.lineTo(static_cast<int32_t>(x2), static_cast<int32_t>(y2));
}

// The centre of the marks at the right end of a box.
TPoint rightEndCentre(const TRect& box) {
    // Half the box height in from the right edge, which leaves a square for the mark: a box from
    // (0, 0) to (100, 20) gives (90, 10).
    return {box.right - (box.bottom - box.top) / 2, (box.top + box.bottom) / 2};
}

void arrowGlyph(Canvas& canvas, const TRect& box, char32_t glyph, TRect& hit) {
    std::string text;
    plat::appendUtf8(text, glyph);
    // The name is copied because setName is about to change it. Name and alignment are put back
    // afterwards, while the new size stays on the canvas.
    const std::string oldName = canvas.font().name();
    canvas.font().setName("Arial");
    canvas.font().setSize(services().fontsize(7.0));
    const uint32_t oldAlign = TfontMan::align(canvas, TA_CENTER);
    if (fontman)
        fontman->VCentredText(canvas, box.right - gp(8), (box.top + box.bottom) / 2, text);
    TfontMan::align(canvas, oldAlign);
    canvas.font().setName(oldName);
    hit = box;
    // The clickable part is the right-hand strip, twice as wide as the distance from the glyph's
    // centre to the edge; it is set even when there is no fontman to draw the glyph.
    hit.left = box.right - gp(16);
}

} // namespace

TosDraw::TosDraw() = default;
TosDraw::~TosDraw() = default;

Tblend& TosDraw::getBlend() {
    // Made on first use and then kept, so the reference stays good as long as blend is not
    // replaced.
    if (!blend)
        blend = std::make_unique<Tblend>();
    return *blend;
}

TcanvasBitmap& TosDraw::work(std::unique_ptr<TcanvasBitmap>& bm) {
    if (!bm)
        bm = std::make_unique<TcanvasBitmap>();
    return *bm;
}

// ---- colours into pixels

TColor TosDraw::SmoothenColour(const Bitmap* bitmap, double x, double y, bool continuous) {
    if (!bitmap || bitmap->empty())
        return 0xFFFFFF;
    const int32_t w = bitmap->width();
    const int32_t h = bitmap->height();
    // The negated comparisons also send NaN to white.
    if (!(x >= 0) || x >= w || !(y >= 0) || y >= h)
        return 0xFFFFFF;
    // Rounds first and then steps back to get the floor and the fraction: x = 2.7 gives 3 and
    // -0.3, corrected to 2 and 0.7, so pixel 2 weighs 0.3 and pixel 3 weighs 0.7.
    int32_t ix = plat::round32(x);
    double fx = x - ix;
    if (fx < 0) {
        --ix;
        fx += 1;
    }
    int32_t iy = plat::round32(y);
    double fy = y - iy;
    if (fy < 0) {
        --iy;
        fy += 1;
    }
    // Only the right or lower neighbour can fall off the bitmap. For width 10, column 10 becomes
    // column 0 when continuous, which joins the opposite edges, and otherwise column 9 is used
    // again.
    const auto edge = [continuous](int32_t v, int32_t size) {
        if (v >= size)
            return continuous ? v - size : size - 1;
        if (v < 0)
            return continuous ? v + size : 0;
        return v;
    };
    const int32_t xs[2] = {edge(ix, w), edge(ix + 1, w)};
    const int32_t ys[2] = {edge(iy, h), edge(iy + 1, h)};
    const double weights[2][2] = {{(1 - fx) * (1 - fy), fx * (1 - fy)}, {(1 - fx) * fy, fx * fy}};
    double sums[3] = {0, 0, 0};
    double total = 0;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            const int32_t c = bitmap->pixel(xs[i], ys[j]);
            const double wt = weights[j][i];
            total += wt;
            // Each channel is summed apart, every share being rounded before it is added: red
            // values 100 and 200 with weights 0.3 and 0.7 give 30 + 140 = 170.
            for (int k = 0; k < 3; ++k)
                sums[k] += std::nearbyint(((c >> (8 * k)) & 0xFF) * wt);
        }
    TColor out = 0;
    for (int k = 0; k < 3; ++k) {
        double v = total > 0 ? std::nearbyint(sums[k] / total) : 255.0;
        v = v > 255.0 ? 255.0 : (v < 0.0 ? 0.0 : v);
        out |= static_cast<int32_t>(v) << (8 * k);
    }
    return out;
}

void TosDraw::setPixel24(uint8_t* bits, std::size_t stride, int32_t width, int32_t height,
                         int32_t col, int32_t row, uint8_t r, uint8_t g, uint8_t b,
                         double percent) {
    if (!bits || col < 0 || row < 0 || col >= width || row >= height)
        return;
    // The buffer holds its rows bottom up and its pixels as B, G, R. With height 10 and stride 32,
    // column 2 of row 0 is at 9 * 32 + 2 * 3 = 294. The stride must be the full row length,
    // padding included.
    uint8_t* p = bits + static_cast<std::size_t>(height - 1 - row) * stride +
                 static_cast<std::size_t>(col) * 3;
    p[0] = blendByte(p[0], b, percent);
    p[1] = blendByte(p[1], g, percent);
    p[2] = blendByte(p[2], r, percent);
}

void TosDraw::setPixel24(Bitmap& bitmap, int32_t col, int32_t row, uint8_t r, uint8_t g, uint8_t b,
                         double percent) {
    if (bitmap.format() != PixelFormat::Bgr24 || !bitmap.inside(col, row))
        return;
    uint8_t* p = bitmap.scanLine(row) + static_cast<std::size_t>(col) * 3;
    p[0] = blendByte(p[0], b, percent);
    p[1] = blendByte(p[1], g, percent);
    p[2] = blendByte(p[2], r, percent);
}

void TosDraw::setPixel24(Bitmap& bitmap, int32_t col, int32_t row, uint8_t r, uint8_t g,
                         uint8_t b) {
    // Pixels outside the bitmap and other formats are ignored, so callers may draw across the
    // edges without checking. This overload stores the bytes as they are and saves the blending
    // arithmetic.
    if (bitmap.format() != PixelFormat::Bgr24 || !bitmap.inside(col, row))
        return;
    uint8_t* p = bitmap.scanLine(row) + static_cast<std::size_t>(col) * 3;
    p[0] = b;
    p[1] = g;
    p[2] = r;
}

// ---- pens

Pen TosDraw::dottedpen(TColor colour) {
    // PS_ALTERNATE sets every other pixel and exists only for cosmetic pens, which are one pixel
    // wide.
    return Pen::extCreate(PS_COSMETIC | PS_ALTERNATE, 1, colour);
}

Pen TosDraw::dottedpen(TColor colour, int32_t width, int32_t gap) {
    // Dashes as long as the pen is wide come out as square dots.
    return dashpen(colour, width, width, gap);
}

Pen TosDraw::dottedpensparse(TColor colour, int32_t gap) {
    return dottedpen(colour, 1, gap);
}

Pen TosDraw::dashpen(TColor colour, int32_t width, int32_t dash, int32_t gap) {
    // Flat end caps keep each dash to its stated length; round or square ones would reach into the
    // gaps and close the small ones. Negative lengths become 0 before the cast, which would
    // otherwise make them huge.
    return Pen::extCreate(
        PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT, width, colour,
        {static_cast<uint32_t>(std::max(0, dash)), static_cast<uint32_t>(std::max(0, gap))});
}

Pen TosDraw::dashDotPen(TColor colour, int32_t width, int32_t dash, int32_t dot, int32_t gap) {
    const auto u = [](int32_t v) { return static_cast<uint32_t>(std::max(0, v)); };
    // The pattern needs the gap twice, once after the dash and once after the dot, because the
    // lengths alternate between drawn and skipped.
    return Pen::extCreate(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT, width, colour,
                          {u(dash), u(gap), u(dot), u(gap)});
}

Pen TosDraw::solidpen(TColor colour) {
    return Pen::extCreate(PS_COSMETIC | PS_SOLID, 1, colour);
}

Pen TosDraw::solidpen(TColor colour, int32_t width) {
    // Round caps reach half the width past both end points; solidpenSquare stops flat at them,
    // which matters where lines must end exactly.
    return Pen::extCreate(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND, width, colour);
}

Pen TosDraw::solidpenSquare(TColor colour, int32_t width) {
    return Pen::extCreate(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_ROUND, width, colour);
}

// ---- marks

void TosDraw::dotBox(Canvas& canvas, TColor colour, const TRect& box) {
    DC& dc = dcOf(canvas);
    // A clear brush leaves the inside of the box untouched. The dotted pen goes straight into the
    // device context, so the earlier one has to be selected again afterwards; the brush ends
    // solid, whatever it was before.
    canvas.brush().setStyle(TBrushStyle::bsClear);
    const Pen previous = dc.selectPen(dottedpen(colour));
    canvas.rectangle(box);
    dc.selectPen(previous);
    canvas.brush().setStyle(TBrushStyle::bsSolid);
}

void TosDraw::drawCloseCross(Canvas& canvas, const TRect& box, int32_t semiwidth, TRect& hit) {
    const int32_t a = gp(semiwidth);
    const TPoint c = rightEndCentre(box);
    // The mark takes the text colour, so it matches the caption beside it. The pen keeps that
    // colour and is left at width 1.
    canvas.pen().setColor(canvas.font().color());
    canvas.pen().setWidth(2);
    canvas.moveTo(c.x - a, c.y - a);
    canvas.lineTo(c.x + a, c.y + a);
    canvas.moveTo(c.x + a, c.y - a);
    canvas.lineTo(c.x - a, c.y + a);
    canvas.pen().setWidth(1);
    // The hit box is two pixels larger than the cross on every side: with a = 4 and centre (90,
    // 10) it runs from (84, 4) to (96, 16).
    hit = TRect{c.x - a - 2, c.y - a - 2, c.x + a + 2, c.y + a + 2};
}

void TosDraw::drawCloseCross(Canvas& canvas, const TRect& box, TRect& hit) {
    drawCloseCross(canvas, box, 4, hit);
}

void TosDraw::tick(Canvas& canvas, const TRect& box, TRect& hit) {
    const int32_t a = gp(4);
    // The short stroke takes two thirds of a in width: a = 4 gives c = 2, so the tick turns at
    // (m.x - 2, m.y + 4).
    const int32_t c = 2 * a / 3;
    const TPoint m = rightEndCentre(box);
    canvas.pen().setColor(canvas.font().color());
    canvas.pen().setWidth(2);
    canvas.moveTo(m.x - a, m.y);
    canvas.lineTo(m.x - a + c, m.y + a);
    canvas.lineTo(m.x + a, m.y - a);
    canvas.pen().setWidth(1);
    hit = TRect{m.x - c, m.y - a - 2, m.x + a + 2, m.y + a + 2};
}

void TosDraw::tick(Canvas& canvas, int32_t x, int32_t y) {
    const int32_t g1 = gp(1);
    const int32_t g2 = gp(2);
    const int32_t g7 = gp(7);
    const int32_t g9 = gp(9);
    // Drawn three times, one pixel apart in height, to thicken the tick while the caller's pen
    // stays as it is.
    for (const int32_t yy : {y, y - 1, y + 1}) {
        canvas.moveTo(x, yy + g7);
        canvas.lineTo(x + g2, yy + g9);
        canvas.lineTo(x + g7, yy + g1);
    }
}

void TosDraw::drawRightArrow(Canvas& canvas, const TRect& box, bool open, TRect& hit) {
    arrowGlyph(canvas, box, open ? U'\u25C4' : U'\u25BA', hit);
}

void TosDraw::drawDownArrow(Canvas& canvas, const TRect& box, bool open, TRect& hit) {
    arrowGlyph(canvas, box, open ? U'\u25B2' : U'\u25BC', hit);
}

void TosDraw::anchor(Canvas& canvas, int32_t x, int32_t y) {
    // The offsets are plain pixels and are not scaled by gp, so the anchor keeps its size on every
    // screen.
    line(canvas, x, y - 8, x, y + 10);
    const TPoint flukes[] = {
        {x - 7, y + 5}, {x - 5, y + 7}, {x, y + 8}, {x + 5, y + 7}, {x + 8, y + 5}};
    canvas.polyline(flukes);
    line(canvas, x - 6, y - 4, x + 6, y - 4);
    line(canvas, x - 1, y - 8, x + 2, y - 8);
}

// ---- fills

void TosDraw::drawHatch(Canvas& canvas, const TRect& box, int32_t hatch, int32_t gap) {
    if (gap < 1 || box.right <= box.left || box.bottom <= box.top)
        return;
    int64_t g = gap;
    // Diagonals are spaced along x, so the step is lengthened by the root of 2 to keep them gap
    // apart at right angles: gap 10 gives a step of 14. Modes 2 and 3 are the two diagonals and 4
    // is both; 5 is vertical, 6 horizontal and 7 both.
    if (hatch >= 2 && hatch <= 4)
        g = std::max<int64_t>(1, plat::round32(gap * std::sqrt(2.0)));
    const int64_t h = int64_t{box.bottom} - box.top;
    const bool down = hatch == 2 || hatch == 4;
    const bool up = hatch == 3 || hatch == 4;
    if (down || up)
        for (int64_t a = firstMultipleAbove(box.left - h, g); a < box.right; a += g) {
            if (down)
                line(canvas, a, box.top, a + h, box.bottom);
            if (up)
                line(canvas, a, box.bottom, a + h, box.top);
        }
    if (hatch == 5 || hatch == 7)
        for (int64_t a = firstMultipleAbove(box.left, g); a < box.right; a += g)
            line(canvas, a, box.top, a, box.bottom);
    if (hatch == 6 || hatch == 7)
        for (int64_t a = firstMultipleAbove(box.top, g); a < box.bottom; a += g)
            line(canvas, box.left, a, box.right, a);
}

void TosDraw::NullFill(Canvas& canvas, const TRect& box, TColor colour, TColor backColour) {
    DC& dc = dcOf(canvas);
    canvas.brush().setColor(colour);
    canvas.brush().setStyle(TBrushStyle::bsCross);
    dc.setBkColor(backColour);
    // Opaque mode makes the spaces between the cross lines take backColour; otherwise the old
    // picture would show through. The mode and colour stay set on the device context.
    dc.setBkMode(OPAQUE);
    canvas.fillRect(box);
    canvas.brush().setStyle(TBrushStyle::bsSolid);
}

void TosDraw::NullFill(Canvas& canvas, const TRect& box) {
    NullFill(canvas, box, 0xFFF0E1, 0xFFFAF0);
}

void TosDraw::PaleFill(Canvas& canvas, const TRect& box) {
    NullFill(canvas, box, 0xF5F5F5, 0xFFFFFF);
}

void TosDraw::drawPage(Canvas& canvas, const TRect& viewbox, const TRect& page) {
    constexpr TColor base = 0x786450;
    constexpr TColor white = 0xFFFFFF;
    const auto faded = [](double percent) { return r_colour::FadeColour(base, white, percent); };
    NullFill(canvas, viewbox, faded(75), faded(80));
    TRect step = page;
    step.offset(16, 16);
    // Builds the shadow from eight boxes laid over each other, each two pixels shorter at the
    // right and bottom than the last. For a page ending at 100 the first ends at 116 and the last
    // at 102, so the edge changes in small steps. The page must be painted last, as it covers most
    // of them.
    for (int i = 0; i < 8; ++i) {
        NullFill(canvas, step, faded(70 - 2 * i), faded(76 - 2 * i));
        step.right -= 2;
        step.bottom -= 2;
    }
    canvas.brush().setColor(white);
    canvas.fillRect(page);
}

// ---- scale bar and texts

int32_t TosDraw::DrawMiniScaleBar(Canvas& canvas, int32_t x, int32_t y, int32_t maxwidth,
                                  double scale, bool isLL) {
    Tos& s = services();
    const double ppmm = s.screenPPMM();
    if (!(scale > 0) || !(ppmm > 0) || maxwidth < 1)
        return 0;
    int32_t subdivs = 0;
    const double g = Tunits::appropriateGrid(scale, maxwidth / ppmm, subdivs);
    // scale / (ppmm * 1000) is the ground length of one pixel: with scale 10000 and 4 pixels per
    // mm it is 2.5, so a grid of 500 gives a bar of 200 pixels.
    const int32_t length = plat::round32(g / (scale / (ppmm * 1000)));
    canvas.pen().setWidth(1);
    canvas.moveTo(x, y - 7);
    canvas.lineTo(x, y);
    canvas.lineTo(x + length, y);
    canvas.lineTo(x + length, y - 7);
    if (subdivs > 1)
        for (int32_t i = 1; i < subdivs; ++i) {
            // Each mark is worked out from the start of the bar, so rounding errors do not add up.
            // With ten parts the fifth mark is longer, to show the middle.
            const int32_t tx = plat::round32(static_cast<double>(length) / subdivs * i + x);
            canvas.moveTo(tx, y);
            canvas.lineTo(tx, subdivs == 10 && i == 5 ? y - 6 : y - 4);
        }
    canvas.font().setName(s.fontname());
    canvas.font().setSize(s.fontsize(8.0));
    canvas.font().setStyle(0);
    canvas.font().setColor(canvas.pen().color());
    // Centres the labels over the two ends of the bar. The alignment and the font settings stay
    // changed for whatever the caller draws next.
    TfontMan::align(canvas, TA_CENTER);
    std::string label;
    if (isLL)
        label = s.DoubleToStr(g < 0.01 ? 6 : 3, g) + "\u00B0";
    else if (g < 2000)
        label = s.DoubleToStr(2, g) + "m";
    else
        label = s.DoubleToStr(2, g / 1000) + "km";
    if (fontman) {
        fontman->BaseTextOut(canvas, x, y - 9, "0");
        fontman->BaseTextOut(canvas, x + length, y - 9, label);
    }
    return length;
}

int32_t TosDraw::TextWidthBracket(Canvas& canvas, const std::string& value,
                                  const std::string& bracketvalue) {
    int32_t w = canvas.textWidth(value);
    if (!bracketvalue.empty())
        w += canvas.textWidth("  [" + bracketvalue + "]");
    return w;
}

void TosDraw::TextOutBracket(Canvas& canvas, int32_t x, int32_t y, const std::string& value,
                             const std::string& bracketvalue) {
    if (bracketvalue.empty()) {
        canvas.textOut(x, y, value);
        return;
    }
    DC& dc = dcOf(canvas);
    const std::string first = value + "  [";
    const int32_t w1 = canvas.textWidth(first);
    const int32_t w2 = canvas.textWidth(bracketvalue);
    const int32_t w3 = canvas.textWidth("]");
    const uint32_t oldAlign = dc.setTextAlign(TA_LEFT | TA_TOP);
    // TA_CENTER shares a bit with TA_RIGHT, so all its bits are compared. The pieces are drawn
    // from the left one after another, so centring is done by hand: widths 30, 20 and 4 move x
    // left by 27.
    if ((oldAlign & TA_CENTER) == TA_CENTER)
        x -= plat::round32((w1 + w2 + w3) / 2.0);
    const TColor fontColour = canvas.font().color();
    canvas.textOut(x, y, first);
    // Blue, as the colour is stored with blue in the high byte; only the bracketed value gets it.
    canvas.font().setColor(0xFF0000);
    canvas.textOut(x + w1, y, bracketvalue);
    canvas.font().setColor(fontColour);
    canvas.textOut(x + w1 + w2, y, "]");
    dc.setTextAlign(oldAlign);
}

void TosDraw::setTextHeight(Canvas& canvas, int32_t h) {
    const std::string& name = canvas.font().name();
    double k = 1.0;
    if (name == "Webdings" || name == "Wingdings" || name == "Webdings Regular" ||
        name == "Wingdings Regular")
        k = 1.06;
    else if (name == "Times New Roman")
        k = 1.18;
    else if (name == "Arial")
        k = 1.1;
    // Measures at a large size so that rounding in the metrics hardly matters, then scales down.
    // With h = 16, a measured height of 800 and k = 1, the result is -20; a negative height asks
    // for character height without the internal leading.
    canvas.font().setHeight(-1000);
    TextMetric tm;
    if (!getTextMetrics(dcOf(canvas), tm) || tm.ascent - tm.internalLeading <= 0)
        return;
    canvas.font().setHeight(-plat::round32(h * 1000.0 / (tm.ascent - tm.internalLeading) * k));
}

void TosDraw::textOut(Canvas& canvas, int32_t x, int32_t y, const std::string& s) {
    plat::gfx::textOut(dcOf(canvas), x, y, s);
}

void TosDraw::textOutMultiline(Canvas& canvas, int32_t x, int32_t y, const std::string& s) {
    // Font heights can be negative, so the sign is dropped to keep the lines moving down.
    const int32_t step = std::abs(canvas.font().height());
    std::string piece;
    for (const char ch : s) {
        // Splitting by bytes is sound for UTF-8, where these two values never occur inside a
        // longer character. Two separators in a row leave an empty line, and one at the very end
        // adds nothing. A line feed is no separator and stays in the text.
        if (ch == '\r' || ch == '|') {
            textOut(canvas, x, y, piece);
            y += step;
            piece.clear();
        } else {
            piece += ch;
        }
    }
    if (!piece.empty())
        textOut(canvas, x, y, piece);
}

void TosDraw::CharOut(Canvas& canvas, const std::string& fontname, int32_t x, int32_t y,
                      char16_t code) {
    const std::string oldName = canvas.font().name();
    canvas.font().setName(fontname);
    dcOf(canvas).setBkMode(TRANSPARENT);
    // A lone surrogate has no character of its own.
    const char32_t cp = code >= 0xD800 && code <= 0xDFFF ? U'\uFFFD' : char32_t{code};
    std::string text;
    plat::appendUtf8(text, cp);
    textOut(canvas, x, y, text);
    canvas.font().setName(oldName);
}

void TosDraw::CharOut(Canvas& canvas, int32_t x, int32_t y, char16_t code) {
    CharOut(canvas, "Arial", x, y, code);
}

// ---- partial redraws and hit tests

void TosDraw::partialDraw(Tview& view) {
    Tos& s = services();
    if (!s.onPartialDraw.assigned() || !view.bm())
        return;
    // Limits the callback to one call per 500 ticks. The time is taken after the callback returns,
    // so a slow redraw is still followed by a full pause.
    if (plat::ticksSince(s.drawCnt) > 500) {
        s.onPartialDraw(view.bm());
        s.drawCnt = plat::tickCount();
    }
}

bool TosDraw::PtInRect(const TRect& rect, int32_t x, int32_t y) {
    // The right and bottom edges are outside, so a point on the border of two adjoining boxes
    // belongs to just one.
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

int32_t TosDraw::boxHit(const TRect& rect, int32_t x, int32_t y, int32_t margin) {
    TRect grown = rect;
    grown.inflate(margin, margin);
    if (!PtInRect(grown, x, y))
        return 0;
    // The result adds up flags: 1 inside, 2 near left, 4 near top, 8 near right, 16 near bottom.
    // For a box (0, 0) to (100, 50) with margin 5, point (2, 3) gives 7 and (-2, 20), just
    // outside, gives 2. In a box narrower than two margins, opposite edges can both be set.
    int32_t hit = PtInRect(rect, x, y) ? 1 : 0;
    if (x < rect.left + margin)
        hit += 2;
    if (y < rect.top + margin)
        hit += 4;
    if (x > rect.right - margin)
        hit += 8;
    if (y > rect.bottom - margin)
        hit += 16;
    return hit;
}

// ---- the services object's hooks

void registerBitmapServices() {
    serviceHooks().createBlend = [] {
        // A second call keeps the existing object, so pointers to it stay good.
        if (!osDraw)
            osDraw = new TosDraw();
    };
    serviceHooks().freeBlend = [] {
        TosDraw* dying = osDraw;
        // The global is cleared before the delete, so code that runs during destruction finds null
        // and not a half-destroyed object.
        osDraw = nullptr;
        delete dying;
    };
}

} // namespace qv

// Object labels: the label point of each kind of object, the caption laid out on one or more
// lines at that point with its panel, shadow and callout arrow or grocer pointer, and circle and
// split circle labels. Panels, shadows and fills are blended into the view's 24-bit bitmap
// pixel by pixel; outlines, arrows and text go through the bitmap's canvas.
#include "bitmap/Tbm24.h"
#include "bitmap/TrgnMake.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/Ttrans.h"
#include "foundation/Tview.h"
#include "foundation/r_Font.h"
#include "foundation/r_colour.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Region.h"
#include "styles/TFancyStyleData.h"
#include "styles/TlineDraw.h"
#include "styles/TmicroStyle.h"
#include "styles/TmicroSymbols.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace qv {

using plat::gfx::Canvas;
using plat::gfx::DC;
using plat::gfx::Region;
using plat::gfx::TBrushStyle;

namespace {

// A seed x equal to this value means no seed has been worked out yet. The tests compare exactly,
// which holds because a double stores this integer without rounding.
constexpr double kNotComputed = 2147483647.0;

// Cuts at each bar and keeps empty pieces, so "a||b" gives "a", "" and "b". Empty text still gives
// one empty line, so the result has at least one element.
std::vector<std::string> splitBars(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find('|', start);
        if (at == std::string::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// The seed of an object by its type; other types keep theirs. Lines leave the unit direction
// at the seed in (dx, dy).
void computeSeed(Tgob& gob, double& dx, double& dy) {
    // Set before the early return, so an object without points still leaves the caller a usable
    // direction, pointing along positive x.
    dx = 1;
    dy = 0;
    if (gob.xy.empty() || gob.xy[0].empty())
        return;
    switch (gob.fobtype) {
    case obPoint:
    case obText:
        gob.seedx = gob.xy[0][0].x;
        gob.seedy = gob.xy[0][0].y;
        break;
    case obPolygon: {
        double x = 0, y = 0;
        // When no point is found inside the polygon, the seed keeps its former value.
        if (toolbox().seedPoint(x, y, gob.xy)) {
            gob.seedx = x;
            gob.seedy = y;
        }
        break;
    }
    case obLine: {
        double x = 0, y = 0;
        // The halfway point of the first part; further parts of the line play no role in the seed.
        toolbox().LinePercentPoint(x, y, dx, dy, gob.xy[0], 50);
        gob.seedx = x;
        gob.seedy = y;
        break;
    }
    default:
        break;
    }
}

// Brings an angle into the range -pi to pi by whole turns: 1.5 pi becomes -0.5 pi. getLabelXY
// relies on this range when it tests for upside-down text.
double inPi(double a) {
    while (a > std::numbers::pi)
        a -= 2 * std::numbers::pi;
    while (a < -std::numbers::pi)
        a += 2 * std::numbers::pi;
    return a;
}

// Pixels of the view's bitmap: blended toward a colour, or halved for a shadow.
void blendPixel(Tbm24& bm, int32_t x, int32_t y, TColor colour, int32_t opacity) {
    // Both guards are needed: a null row is skipped, and x is checked here because the pointer
    // arithmetic below has no bounds of its own.
    uint8_t* row = bm.rowPt(y);
    if (!row || x < 0 || x >= bm.width())
        return;
    uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 3;
    // A TColor holds red in its low byte while the bitmap's pixels run blue, green, red, so the
    // high byte comes first: 0x0000FF gives the targets 0, 0, 255.
    const int32_t target[3] = {(colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF};
    for (int k = 0; k < 3; ++k) {
        const double c = p[k];
        // Opacity is a percentage: at 50, a channel of 200 going to 0 becomes 200 - 200 * 50 / 100
        // = 100. The clamp keeps an opacity outside 0 to 100 from wrapping round in the byte.
        p[k] = static_cast<uint8_t>(
            std::clamp(plat::round32(c + (target[k] - c) * opacity / 100.0), 0, 255));
    }
}

void halvePixel(Tbm24& bm, int32_t x, int32_t y) {
    uint8_t* row = bm.rowPt(y);
    if (!row || x < 0 || x >= bm.width())
        return;
    uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 3;
    for (int k = 0; k < 3; ++k)
        p[k] = static_cast<uint8_t>(plat::round32(p[k] * 0.5));
}

// A point (dx, dy) from the anchor turned with a canvas turned by r radians.
TPoint turned(int32_t ax, int32_t ay, double dx, double dy, double r) {
    // Screen y grows downwards, so a positive r turns clockwise as seen: (10, 0) turned by a
    // quarter circle lands 10 pixels below the anchor.
    const double s = std::sin(r);
    const double c = std::cos(r);
    return {plat::round32(ax + dx * c - dy * s), plat::round32(ay + dx * s + dy * c)};
}

// Takes the height in pixels and lets the font manager turn it into a font height. The conversion
// is handed the canvas, and the callers here choose the font's name and style first.
void setVisualHeight(Canvas& canvas, double h) {
    canvas.font().setHeight(fontman->fontHeight(canvas, h));
}

} // namespace

namespace r_microStyle {

void hectareParts(double areaM2, std::string& whole, std::string& digits) {
    // A hectare is 10000 square metres, so this counts hundredths of a hectare, cut off and not
    // rounded: 123456 gives 1234, shown as "12" and ".34".
    const double t = std::trunc(areaM2 / 100);
    // Areas beyond what a label can show are held at the largest whole number.
    const auto hundredths = static_cast<int64_t>(std::clamp(t, -9.0e17, 9.0e17));
    whole = std::to_string(hundredths / 100);
    // The remainder takes the sign of the dividend, so it is made positive before it is written. A
    // single digit gets a leading zero: 105 hundredths give "1" and ".05".
    const int64_t d = std::llabs(hundredths % 100);
    digits = std::string(".") + (d < 10 ? "0" : "") + std::to_string(d);
}

// Draws from the label end (fx, fy) to the tip (sx, sy) in the pen colour the caller has set, and
// fills a solid head with that same colour. The pen width is 1 again on return, and the brush is
// as it was.
void drawArrow(Canvas& canvas, Ttrans& trans, int32_t fx, int32_t fy, int32_t sx, int32_t sy,
               int32_t tipType, int32_t size, int32_t width) {
    canvas.pen().setWidth(std::max(1, width));
    // These two types are a bare line right up to the tip, without a head.
    if (tipType == 1 || tipType == 8) {
        canvas.moveTo(fx, fy);
        canvas.lineTo(sx, sy);
        canvas.pen().setWidth(1);
        return;
    }
    const double d = std::hypot(static_cast<double>(fx - sx), static_cast<double>(fy - sy));
    if (d == 0) {
        // The tip at the label's centre: there is no direction to draw in.
        canvas.pen().setWidth(1);
        return;
    }
    // The shaft stops size / 2 short of the tip, so a thick line does not stick out beyond the
    // head. With size 10 and d 100, u is 0.05 and the line ends 5 pixels early, which is also the
    // edge of the round heads of types 5 and 6.
    const double u = size / (2 * d);
    canvas.moveTo(fx, fy);
    canvas.lineTo(plat::round32(sx + (fx - sx) * u), plat::round32(sy + (fy - sy) * u));
    // Type 6 keeps the full width, because its ring is drawn with the same pen as the shaft.
    if (tipType != 6)
        canvas.pen().setWidth(1);
    const int32_t brushColour = canvas.brush().color();
    const TBrushStyle brushStyle = canvas.brush().style();
    canvas.brush().setStyle(TBrushStyle::bsSolid);
    canvas.brush().setColor(canvas.pen().color());
    switch (tipType) {
    case 3:
    case 4: {
        // Half the width of the head: for size 15 it is 5 pixels in type 3 and 3 pixels in the
        // slimmer type 4.
        const int32_t b = plat::round32(size / (tipType == 3 ? 3.0 : 5.0));
        const int32_t notch = plat::round32(0.7 * size);
        // The local negative y axis points from the tip towards the label.
        trans.move(canvas, sx, sy, (fx - sx) / d, (sy - fy) / d);
        // The barbs lie a full size back from the tip and the notch between them 0.7 of it. The
        // shaft ends at half the size, inside the head, so no gap shows at the notch.
        const TPoint head[4] = {{0, 0}, {-b, -size}, {0, -notch}, {b, -size}};
        canvas.polygon(head);
        trans.clear();
        break;
    }
    case 5: {
        const int32_t r = plat::round32(size / 2.0);
        canvas.ellipse(sx - r, sy - r, sx + r, sy + r);
        break;
    }
    case 6: {
        const int32_t r = plat::round32(size / 2.0);
        // Without a fill the ring stays open, and what lies under the tip remains visible.
        canvas.brush().setStyle(TBrushStyle::bsClear);
        canvas.ellipse(sx - r, sy - r, sx + r, sy + r);
        break;
    }
    default:
        break;
    }
    canvas.brush().setColor(brushColour);
    canvas.brush().setStyle(brushStyle);
    canvas.pen().setWidth(1);
}

// Writes the text above the dividing line and the area in hectares below it, around the centre (x,
// y) of a circle of radius r. The font's name and colour come from the caller. The font is left
// plain at its full height and the alignment at left and top, whatever sizes were used in between.
void splitCircleText(Canvas& canvas, int32_t x, int32_t y, int32_t h, int32_t r,
                     const std::string& text, double areaM2) {
    DC& dc = *canvas.handle();
    // The distance kept between the dividing line and the text on either side of it.
    const int32_t q = h / 3;
    canvas.font().setStyle(plat::gfx::fsBold);
    setVisualHeight(canvas, h);
    const int32_t fullHeight = canvas.font().height();
    // Shrunk when the text's top left corner reaches the circle.
    const int32_t tw = canvas.textWidth(text);
    // The corner furthest from the centre is half the text width across and q + v up. With r 40, a
    // font height of 24 and dist 50 the new height is 40 * 24 / 50 - 1 = 18.2, cut to 18. It is
    // set negative, which in font heights means the character height without the internal leading.
    const double v = fontman->VisualFontHeight(canvas);
    const double dist = std::hypot(tw / 2.0, q + v);
    if (dist >= r && dist > 0)
        canvas.font().setHeight(
            -static_cast<int32_t>(std::trunc(r * std::abs(fullHeight) / dist - 1)));
    dc.setTextAlign(plat::gfx::TA_CENTER | plat::gfx::TA_TOP);
    fontman->BaseTextOut(canvas, x, y - q, text);
    canvas.font().setHeight(fullHeight);

    std::string whole;
    std::string digits;
    hectareParts(areaM2, whole, digits);
    canvas.font().setStyle(0);
    // Both sizes come from the full height, so shrinking a long text above the line does not make
    // the area smaller.
    const int32_t big = plat::round32(fullHeight * 0.8);
    const int32_t small = plat::round32(fullHeight * 0.6);
    canvas.font().setHeight(big);
    // Each part is measured at the size it will be drawn in, after bold is switched off; otherwise
    // the two parts would overlap or drift apart.
    const int32_t w1 = canvas.textWidth(whole);
    canvas.font().setHeight(small);
    const int32_t w2 = canvas.textWidth(digits);
    // The two parts are centred as one piece and then moved right by h / 5: with h 20 and widths
    // 30 and 20 they start at x + 4 - 25.
    const int32_t left = x + h / 5 - (w1 + w2) / 2;
    dc.setTextAlign(plat::gfx::TA_LEFT | plat::gfx::TA_TOP);
    canvas.font().setHeight(big);
    fontman->TopTextOut(canvas, left, y + q, whole);
    canvas.font().setHeight(small);
    // The smaller digits share the top edge of the whole number, so they stand raised beside it.
    fontman->TopTextOut(canvas, left + w1, y + q, digits);
    canvas.font().setHeight(fullHeight);
}

} // namespace r_microStyle

// Gives the label point in world units for n lines of h pixels. It also leaves results that
// DrawLabel reads afterwards: lineLabelMode, the vector lineX, lineY and the object's rotation. In
// a line mode it overwrites the object's own label offset, rotation and justification.
void TmicroStyle::getLabelXY(Tview& view, Tgob& gob, double& x, double& y, int32_t n, double h) {
    // Other kinds of object get mode 0, which leaves their stored offset and rotation alone.
    lineLabelMode = gob.fobtype == obLine ? gob.symbolMultiply : 0;
    lastFontHt = h;
    const double mpp = view.mp();
    double dx = 1;
    double dy = 0;
    // A line mode repeats the work even when a seed is known, because the direction of the line is
    // needed and is not stored with the seed.
    if (gob.seedx == kNotComputed || lineLabelMode != 0)
        computeSeed(gob, dx, dy);
    if (lineLabelMode != 0 && !gob.xy.empty() && !gob.xy[0].empty()) {
        // In a line mode tipx is a percentage along the line and not an offset. At 50 the point is
        // the seed itself, so the offset is zero; elsewhere the direction is taken anew at that
        // point.
        if (gob.tipx != 50) {
            double px = 0, py = 0;
            toolbox().LinePercentPoint(px, py, dx, dy, gob.xy[0], gob.tipx);
            gob.labelx = px - gob.seedx;
            gob.labely = py - gob.seedy;
        } else {
            gob.labelx = 0;
            gob.labely = 0;
        }
        const int32_t mode = lineLabelMode;
        // In this range the mode carries a distance from the line: mode - 10000 is a percentage of
        // the font height, so 10150 means one and a half heights and 10000 means on the line.
        const bool offsetMode = mode >= 10 && mode <= 20000;
        double r = 0;
        bool flipped = false;
        // Mode 2 sets the text across the line; mode 3 and the offset modes set it along the line.
        // Other modes leave it level.
        if (mode == 2)
            r = inPi(std::atan2(dy, dx) + std::numbers::pi / 2);
        else if (mode == 3 || offsetMode)
            r = inPi(std::atan2(dy, dx));
        // Text turned more than a quarter circle would read upside down, so it gets another half
        // turn: 135 degrees becomes 315. The flag is needed below to keep the label on the same
        // side as read.
        if ((mode == 2 || mode == 3 || offsetMode) && std::abs(r) > std::numbers::pi / 2) {
            r += std::numbers::pi;
            flipped = true;
        }
        if (offsetMode && mode != 10000) {
            const double k = mode - 10000;
            // The distance in world units: with mpp 0.5, h 20 and k 150 it is 15. A flipped label
            // takes the opposite sign, so a positive k puts it above the text's baseline direction
            // whichever way the line was drawn.
            double d = mpp * h * k / 100;
            if (flipped)
                d = -d;
            const double len = std::hypot(dx, dy);
            if (len > 0) {
                d /= len;
                // The offset runs along (-dy, dx), square to the line. lineX and lineY hold its
                // exact opposite, the way back from the label to the line, which DrawLabel uses as
                // the arrow's tip.
                gob.labelx -= dy * d;
                gob.labely += dx * d;
                lineX = dy * d;
                lineY = -dx * d;
            }
        }
        gob.labelRotation = r * 180 / std::numbers::pi;
        // The value 6 centres the label on its point in both directions, which a turned label
        // needs to sit evenly on the line.
        gob.setHjustify(6);
        gob.setVjustify(6);
    }
    x = gob.seedx + gob.labelx;
    y = gob.seedy + gob.labely;
    const double mag = view.magnify;
    if (gob.fobtype == obPoint && fsd->symbolD.symbolType != 1000) {
        const double v = fsd->symbolD.size;
        // The symbol's height in pixels, from metres or from millimetres of paper. A symbol with a
        // size counts as at least one pixel, and the height is capped at maxheight when that is
        // set.
        double g = (fsd->fmetres ? v / mpp : v * view.ppmm()) * mag;
        if (v > 0)
            g = std::max(g, 1.0);
        if (fsymbols && fsymbols->maxheight > 0)
            g = std::min(g, static_cast<double>(fsymbols->maxheight));
        // Moves the label below the symbol, by half the symbol and then by half the text. With mpp
        // 1, g 20, h 10 and one line, the centre drops 10 + 11.5, leaving 6.5 pixels between
        // symbol and text.
        y -= g / 2 * mpp;
        y -= (h + h * n * 1.3) * mpp / 2;
    }
    // Millimetres of paper become pixels through ppmm and world units through mpp. World y grows
    // upwards, so a positive offset raises the label.
    if (labelOffsetYmm != 0)
        y += labelOffsetYmm * view.ppmm() * mpp * mag;
    if (labelOffsetXmm != 0)
        x += labelOffsetXmm * view.ppmm() * mpp * mag;
}

// Passing no styles makes the label use the object's own microstyle.
bool TmicroStyle::DrawLabel(Tview& view, Tgob& gob, TRect& box, const std::string& caption) {
    return DrawLabel(view, gob, box, nullptr, caption);
}

bool TmicroStyle::DrawLabel(Tview& view, Tgob& gob, TRect& box, const Tpoints* styles,
                            const std::string& caption) {
    gob.transitoryHjustify = 6;
    gob.transitoryVjustify = 6;
    // Nothing is drawn, but lastInx and lastIny still get the screen position where the label
    // would have been.
    if (caption.empty()) {
        box = {};
        double dx = 0, dy = 0;
        if (gob.seedx == kNotComputed)
            computeSeed(gob, dx, dy);
        view.screenXY(gob.seedx + gob.labelx, gob.seedy + gob.labely, lastInx, lastIny);
        return false;
    }
    return DrawLabel(view, gob, box, styles, splitBars(caption));
}

// Loads the caption style, finds the height and label point, and turns both into a pixel layout
// for doDrawLabel. False means the label was not attempted or drawing threw. True does not promise
// visible text, since doDrawLabel may still find the label outside the view.
bool TmicroStyle::DrawLabel(Tview& view, Tgob& gob, TRect& box, const Tpoints* styles,
                            const std::vector<std::string>& lines) {
    // This return comes before box is cleared, so the caller's box keeps its contents.
    if (r_microStyle::scaleForLegend > 0)
        return false;
    box = {};
    gob.transitoryHjustify = 6;
    gob.transitoryVjustify = 6;
    if (lines.empty())
        return false;
    // For labels that are not drawn: records the seed's screen position without the label offset,
    // working the seed out first if it is not known.
    auto placeSeedOnly = [&] {
        double dx = 0, dy = 0;
        if (gob.seedx == kNotComputed) {
            if (gob.g)
                gob.g->getseed(gob);
            else
                computeSeed(gob, dx, dy);
        }
        view.screenXY(gob.seedx, gob.seedy, lastInx, lastIny);
    };
    // One line with text is enough to go on; blank lines among the others still take up their
    // height.
    if (std::all_of(lines.begin(), lines.end(), [](const std::string& l) { return l.empty(); })) {
        placeSeedOnly();
        return false;
    }
    int32_t hj = gob.fHjustify < 0 ? 6 : gob.fHjustify;
    int32_t vj = gob.fVjustify < 0 ? 6 : gob.fVjustify;
    fsd->loadCaption(gob.fobtype, styles ? *styles : gob.microstyle);
    TcaptionData& cap = fsd->captionD;
    if (cap.font.hidden) {
        placeSeedOnly();
        return false;
    }
    const double mpp = view.mp();
    const double fppmm = view.ppmm();
    const double mag = view.magnify;
    const double factor = gob.labelFactor > 0 ? gob.labelFactor.get() : 1.0;
    // A height in metres is divided by mpp and so grows with the map. One in millimetres depends
    // on the device and magnification: 2.5 mm at 4 pixels a millimetre is 10 pixels.
    double h =
        fsd->fmetres ? factor * cap.font.height / mpp : cap.font.height * fppmm * factor * mag;
    if (gob.fobtype == obPoint && fsymbols) {
        // A zero here would multiply the text height down to nothing, so it is taken as 1.
        if (fsymbols->maxScaling == 0)
            fsymbols->maxScaling = 1;
        h *= fsymbols->maxScaling;
    }
    // Written as a negated comparison so that a height that is not a number is turned away too,
    // along with text under 2 pixels.
    if (!(h >= 2) || !view.canvas || !view.fbm24)
        return false;
    try {
        double wx = 0, wy = 0;
        // Must come before the layout is filled in, since lineLabelMode, lineX, lineY and
        // labelRotation are set by this call.
        getLabelXY(view, gob, wx, wy, static_cast<int32_t>(lines.size()), h);
        int32_t x = 0, y = 0;
        view.screenXY(wx, wy, x, y);
        Canvas& canvas = *view.canvas;
        canvas.font().setStyle(0);
        canvas.font().setName(cap.font.font);
        TColor colour = cap.font.colour;
        // Ghost mode overrides any fading. An intensity outside 1 to 99 leaves the style's colour
        // as it is.
        if (lineDraw->ghost)
            colour = 0xC0C0C0;
        else if (lineDraw->intensity >= 1 && lineDraw->intensity <= 99)
            colour = r_colour::FadeColour(colour, 0xFFFFFF, lineDraw->intensity);
        canvas.font().setColor(colour);
        plat::gfx::TFontStyles style = 0;
        if (cap.font.bold)
            style |= plat::gfx::fsBold;
        if (cap.font.italic)
            style |= plat::gfx::fsItalic;
        canvas.font().setStyle(style);
        // Bit 1 keeps the object's own horizontal justification and bit 2 its vertical one.
        // Without the bit, the caption style decides.
        if ((gob.justifyFlags & 1) == 0)
            hj = cap.font.hJustify;
        if ((gob.justifyFlags & 2) == 0)
            vj = cap.font.vjustify;
        // The arrow of a point leads back to the point itself. The offset is taken afresh at each
        // drawing, so it stays right after the label has moved.
        if (gob.fobtype == obPoint && !gob.xy.empty() && !gob.xy[0].empty()) {
            gob.tipx = gob.xy[0][0].x - wx;
            gob.tipy = gob.xy[0][0].y - wy;
        }
        if (cap.arrow.linewidth < 0.2)
            cap.arrow.linewidth = 0.2;
        LabelLayout l;
        if (lineLabelMode < 10) {
            // With a line mode in force tipx is a percentage and must not be read as a distance,
            // so the tip gets no sideways offset. The y values change sign because screen y grows
            // downwards.
            l.tx = gob.fobtype == obLine && lineLabelMode != 0 ? 0 : plat::round32(gob.tipx / mpp);
            l.ty = plat::round32(-gob.tipy / mpp);
        } else {
            l.tx = plat::round32(lineX / mpp);
            l.ty = plat::round32(-lineY / mpp);
        }
        // The object's own type wins when it is positive. If the style gives 0 as well, the flag
        // tells doDrawArrow to put in the default arrow style.
        l.tipType = gob.tipType > 0 ? gob.tipType : cap.arrow.tipType;
        useDefaultArrow = l.tipType == 0;
        if (l.tipType == 8) {
            l.arrowWidth = plat::round32(r_microStyle::defaultArrowWidth * fppmm * mag);
            l.arrowSize = plat::round32(8 * r_microStyle::defaultArrowWidth * fppmm * mag);
        } else {
            l.arrowWidth = plat::round32(cap.arrow.linewidth * fppmm * mag);
            l.arrowSize = plat::round32(cap.arrow.size * fppmm * mag);
        }
        l.x = x;
        l.y = y;
        // The layout holds pixels from here on. The margin stays a percentage of the text height,
        // and the angle goes from degrees to radians.
        l.h = plat::round32(h);
        l.hj = hj;
        l.vj = vj;
        l.panel = cap.panel.backType;
        l.panelColour = cap.panel.colour;
        l.opacity = cap.panel.opacity;
        l.shadow = plat::round32(cap.panel.shadow * fppmm * mag);
        l.margin = cap.panel.backMargin;
        l.arrowColour = cap.arrow.colour;
        l.angle = gob.labelRotation * std::numbers::pi / 180;
        l.area = gob.fobtype == obPolygon || gob.fobtype == obMultipolygon ? gob.getarea() : 0;
        doDrawLabel(view, l, lines, &gob, box);
        // Reset here and in the handler, so that a later call of doDrawArrow does not pick up this
        // label's choice.
        useDefaultArrow = false;
        return true;
    } catch (const std::exception&) {
        useDefaultArrow = false;
        return false;
    }
}

// Draws one caption in a white circle, with the area in its lower half when split is set. It
// shares getLabelXY and doDrawLabel with the plain labels but fixes the panel, colours and font
// itself. The caption is kept whole, so bars in it do not start new lines.
bool TmicroStyle::DrawCircleLabel(Tview& view, Tgob& gob, TRect& box, bool split, double fontMM,
                                  const std::string& topCaption) {
    box = {};
    if (!view.canvas || !view.fbm24)
        return false;
    const std::vector<std::string> lines = {topCaption.empty() ? "?" : topCaption};
    if (fontMM < 1)
        fontMM = 2.5;
    // The corrected factor is written back to the object and not just used here.
    if (gob.labelFactor <= 0)
        gob.labelFactor = 1;
    const double fppmm = view.ppmm();
    const double mag = view.magnify;
    const double h = fontMM * fppmm * mag * gob.labelFactor;
    double wx = 0, wy = 0;
    // Two lines are counted whatever the caption, which puts the circle of a point object 0.65 of
    // a text height lower than one line would.
    getLabelXY(view, gob, wx, wy, 2, h);
    Canvas& canvas = *view.canvas;
    canvas.font().setName(os ? os->fontname() : "Arial");
    canvas.font().setStyle(0);
    canvas.font().setColor(0);
    fsd->loadCaption(gob.fobtype, gob.microstyle);
    const TcaptionData& cap = fsd->captionD;
    LabelLayout l;
    view.screenXY(wx, wy, l.x, l.y);
    // Unlike in DrawLabel, a 0 on the object counts as its own choice and asks for the default
    // arrow; the style's type is used when the object's is negative.
    l.tipType = gob.tipType >= 0 ? gob.tipType : cap.arrow.tipType;
    useDefaultArrow = l.tipType == 0;
    l.arrowWidth = plat::round32(std::max(cap.arrow.linewidth, 0.2) * fppmm * mag);
    l.arrowSize = plat::round32(cap.arrow.size * fppmm * mag);
    l.h = plat::round32(h);
    l.hj = gob.fHjustify;
    l.vj = gob.fVjustify;
    l.panel = split ? 5 : 4;
    l.panelColour = 0xFFFFFF;
    l.opacity = 100;
    l.tx = plat::round32(gob.tipx / view.mp());
    l.ty = plat::round32(-gob.tipy / view.mp());
    l.arrowColour = 0;
    l.area = gob.fobtype == obPolygon || gob.fobtype == obMultipolygon ? gob.getarea() : 0;
    doDrawLabel(view, l, lines, &gob, box);
    useDefaultArrow = false;
    return true;
}

// Settles which arrow type is meant and draws it from (cx, cy) to the tip (px, py). Type 8 stands
// for the default style; if that is 8 too, drawArrow makes it a bare line.
void TmicroStyle::doDrawArrow(Canvas& canvas, int32_t cx, int32_t cy, int32_t px, int32_t py,
                              int32_t tipType, TColor colour, int32_t size, int32_t width,
                              const Region* excluded) {
    int32_t k = tipType;
    if (k == 8)
        k = r_microStyle::defaultArrowStyle;
    if (useDefaultArrow && r_microStyle::defaultArrowStyle != 8)
        k = r_microStyle::defaultArrowStyle;
    DC& dc = *canvas.handle();
    int saved = 0;
    if (excluded) {
        // Takes the label's shape out of the clipping region, so an arrow drawn from the label's
        // centre appears to begin at its edge.
        saved = dc.saveDC();
        dc.extSelectClipRgn(excluded, plat::gfx::RGN_DIFF);
    }
    canvas.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    canvas.pen().setColor(colour);
    r_microStyle::drawArrow(canvas, *trans, cx, cy, px, py, k, size, width == 0 ? 1 : width);
    if (excluded) {
        dc.restoreDC(saved);
        // restoreDC also brings back the pen, brush and font selected at saveDC, so the canvas
        // must select its own again before it is next used.
        canvas.refresh();
    }
}

// Measures the text, places the box, then paints the arrow, shadow, fill, outline and text in that
// order, so that later parts cover earlier ones. The font's name, style and colour must be set by
// the caller; they are reset at the end. The box returned is the one before any turning.
void TmicroStyle::doDrawLabel(Tview& view, const LabelLayout& in,
                              const std::vector<std::string>& lines, Tgob* gob, TRect& box) {
    box = {};
    if (gob) {
        gob->transitoryHjustify = static_cast<uint8_t>(in.hj);
        gob->transitoryVjustify = static_cast<uint8_t>(in.vj);
    }
    if (in.panel == 6 || !view.canvas || !view.fbm24)
        return;
    Canvas& canvas = *view.canvas;
    Tbm24& bm = *view.fbm24;
    DC& dc = *canvas.handle();
    const int32_t p = in.panel;
    const int32_t h = in.h;
    const double a = in.angle;
    int32_t k = in.tipType;
    // A pointer whose tip is at the anchor has no direction. Type 8 is left out of both the
    // pointer and the arrow steps below, so neither is drawn.
    if (k == 7 && in.tx == 0 && in.ty == 0)
        k = 8;
    const bool circle = p == 4 || p == 5;
    lastLabelCircle = circle;
    canvas.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    canvas.pen().setColor(0);
    canvas.pen().setWidth(1);
    dc.setTextAlign(plat::gfx::TA_LEFT | plat::gfx::TA_TOP);
    setVisualHeight(canvas, h);
    int32_t maxW = 0;
    // Measured after the font height is set, as the widths depend on it. If no line has any width,
    // the box stays empty.
    for (const std::string& line : lines)
        if (!line.empty())
            maxW = std::max(maxW, canvas.textWidth(line));
    if (maxW == 0)
        return;
    const auto n = static_cast<int32_t>(lines.size());
    int32_t W = maxW;
    // The last line counts h and the ones before it 1.3 h: three lines of 10 pixels give 36.
    int32_t H = plat::round32((n - 1) * h * 1.3 + h);
    int32_t M = 0;
    const int32_t radius = 2 * h;
    if (p == 1 || p == 2) {
        // The margin is a percentage of the text height and is added on both sides: h 20 with
        // margin 25 gives 5 pixels, so the box grows by 10 each way.
        M = plat::round32(h * in.margin / 100.0);
        W += 2 * M;
        H += 2 * M;
    } else if (circle) {
        // The circle's size follows from the text height alone, not from the length of the text.
        W = H = 4 * h;
    }
    const int32_t ax = in.x;
    const int32_t ay = in.y;
    lastInx = ax;
    lastIny = ay;
    // Screen positions saturate for places far outside the view: such a label cannot reach the
    // view, and its box would not fit the integer range.
    constexpr int64_t kFar = 1 << 28;
    // Widened to 64 bits before abs, because the smallest 32-bit integer has no positive
    // counterpart in 32 bits.
    if (std::abs(int64_t{ax}) > kFar || std::abs(int64_t{ay}) > kFar || W > kFar || H > kFar) {
        box = {};
        return;
    }
    // x and y become the centre of the box. Justification 0 puts the anchor at its left or top
    // edge, 2 at its right and 8 or 24 at its bottom; other values centre it. A circle stays
    // centred on the anchor.
    int32_t x = ax;
    int32_t y = ay;
    if (!circle) {
        if (in.hj == 0)
            x += W / 2;
        else if (in.hj == 2)
            x -= W / 2;
        if (in.vj == 0)
            y += H / 2;
        else if (in.vj == 8 || in.vj == 24)
            y -= H / 2;
    }
    // The far edges are the near ones plus the full size, so an odd width loses no pixel: W 25
    // runs from x - 12 to x + 13.
    box = {x - W / 2, y - H / 2, x - W / 2 + W, y - H / 2 + H};
    const TRect viewBox = view.box;
    // The box is already filled in at this point, so a caller that is just measuring, or whose
    // label is outside the view, still gets it.
    if (measureOnly || TRect::intersect(box, viewBox).isEmpty())
        return;

    // The panel's shape: the box, turned with the text about the anchor, and for a grocer tip
    // the pointer to the tip.
    const double turn = -a;
    const bool turnedShape = a != 0 || k == 7;
    std::vector<TPoint> corners;
    if (turnedShape)
        for (const TPoint c : {TPoint{box.left, box.top}, TPoint{box.right, box.top},
                               TPoint{box.right, box.bottom}, TPoint{box.left, box.bottom}})
            corners.push_back(turned(ax, ay, c.x - ax, c.y - ay, turn));
    // The arrow and pointer start from the centre as it appears after turning, which is not the
    // anchor when the label is justified to a side.
    const TPoint centre =
        turned(ax, ay, (box.left + box.right) / 2.0 - ax, (box.top + box.bottom) / 2.0 - ay, turn);
    const TPoint tip{lastInx + in.tx, lastIny + in.ty};
    Region shape = turnedShape ? Region::polygon(corners, plat::gfx::ALTERNATE) : Region(box);
    std::vector<TPoint> pointer;
    if (k == 7) {
        const double d = std::hypot(centre.x - tip.x, centre.y - tip.y);
        if (d > 0) {
            // The pointer's base passes through the centre, square to the line to the tip, and
            // reaches 0.8 e to either side. For a box of 100 by 40, e is 19 and that reach is
            // 15.2, so the base stays hidden in the box.
            const double e = std::trunc(std::min(W, H) / 2.0) - 1;
            const double t = e / d * 0.8;
            pointer = {tip,
                       {plat::round32(centre.x - t * (centre.y - tip.y)),
                        plat::round32(centre.y + t * (centre.x - tip.x))},
                       {plat::round32(centre.x + t * (centre.y - tip.y)),
                        plat::round32(centre.y - t * (centre.x - tip.x))}};
            // Joined into one region, so the shadow, the fill and the outline treat box and
            // pointer as a single shape without a seam.
            shape.combine(shape, Region::polygon(pointer, plat::gfx::ALTERNATE), plat::gfx::RGN_OR);
        }
    }

    // Callout arrow from the box's centre to the tip, the label left out.
    if ((in.tx != 0 || in.ty != 0) && k != 7 && k != 8)
        doDrawArrow(canvas, centre.x, centre.y, tip.x, tip.y, k, in.arrowColour, in.arrowSize,
                    in.arrowWidth, circle ? nullptr : &shape);

    // Both kinds of label pass through this test. The circle is computed from the distance to the
    // anchor, and other shapes ask the region.
    auto inShape = [&](int32_t px, int32_t py) {
        if (circle) {
            const double dx = px - ax;
            const double dy = py - ay;
            return dx * dx + dy * dy < static_cast<double>(radius) * radius;
        }
        return shape.contains(px, py);
    };
    bool transformed = false;
    if (p == 1 || p == 2 || circle) {
        // Only the pixels of the view and the bitmap are visited, however large the label.
        const TRect visible = TRect::intersect(viewBox, {0, 0, bm.width(), bm.height()});
        const TRect paint =
            circle ? TRect{ax - radius, ay - radius, ax + radius, ay + radius} : shape.bounds();
        // A pixel is darkened if the shape moved by s covers it and the shape itself does not.
        // Leaving out the shape keeps the shadow from showing through a panel that is partly
        // transparent.
        if ((p == 1 || p == 2) && in.shadow > 0) {
            const int32_t s = in.shadow;
            const TRect shadowed = TRect::intersect(
                visible, {paint.left + s, paint.top + s, paint.right + s, paint.bottom + s});
            for (int32_t py = shadowed.top; py < shadowed.bottom; ++py)
                for (int32_t px = shadowed.left; px < shadowed.right; ++px)
                    if (inShape(px - s, py - s) && !inShape(px, py))
                        halvePixel(bm, px, py);
        }
        const TRect filled = TRect::intersect(visible, paint);
        for (int32_t py = filled.top; py < filled.bottom; ++py)
            for (int32_t px = filled.left; px < filled.right; ++px)
                if (inShape(px, py))
                    blendPixel(bm, px, py, in.panelColour, in.opacity);
        // The outline is a tenth of the text height, at least one pixel, and takes the colour of
        // the text.
        const int32_t penW = std::max(1, plat::round32(h / 10.0));
        canvas.pen().setWidth(penW);
        canvas.pen().setColor(canvas.font().color());
        canvas.brush().setStyle(TBrushStyle::bsClear);
        if (p == 2 && k == 7 && !pointer.empty()) {
            // The outline of the box and pointer together, already turned on the screen.
            if (!rm)
                rm = std::make_unique<TrgnMake>();
            TpolyPoints rings;
            if (rm->RgnToXY(shape, rings))
                for (const Tpoints& ring : rings)
                    canvas.polyline(ring);
        }
        // From here the canvas has its origin at the anchor, so positions are given relative to it
        // through ox and oy. The joined outline above had to come first, as its points are already
        // turned.
        if (a != 0) {
            trans->move(canvas, ax, ay, turn);
            transformed = true;
        }
        const int32_t ox = transformed ? ax : 0;
        const int32_t oy = transformed ? ay : 0;
        // A rectangle call leaves out the right and bottom edge, so 1 is added to bring the
        // outline onto the edge of the box.
        if (p == 2 && !(k == 7 && !pointer.empty()))
            canvas.rectangle(box.left - ox, box.top - oy, box.right + 1 - ox, box.bottom + 1 - oy);
        if (circle) {
            canvas.pen().setWidth(std::max(1, in.arrowWidth));
            canvas.ellipse(ax - radius, ay - radius, ax + radius, ay + radius);
            if (p == 5) {
                canvas.moveTo(box.left, ay);
                canvas.lineTo(box.right, ay);
            }
        }
        canvas.brush().setStyle(TBrushStyle::bsSolid);
        canvas.pen().setWidth(1);
        // Takes the margins off again, so that the top of the text, worked out from H below, lies
        // inside the panel.
        H -= 2 * M;
    } else if (a != 0) {
        trans->move(canvas, ax, ay, turn);
        transformed = true;
    }

    const int32_t ox = transformed ? ax : 0;
    const int32_t oy = transformed ? ay : 0;
    if (p == 4) {
        canvas.font().setStyle(plat::gfx::fsBold);
        dc.setTextAlign(plat::gfx::TA_CENTER | plat::gfx::TA_TOP);
        fontman->VCentredText(canvas, ax - ox, ay - oy, lines.front());
    } else if (p == 5) {
        r_microStyle::splitCircleText(canvas, ax - ox, ay - oy, h, radius, lines.front(), in.area);
    } else {
        const int32_t step = plat::round32(h * 1.3);
        int32_t tx = x - ox;
        uint32_t align = plat::gfx::TA_CENTER;
        // x is the centre of the box, so half the text width leads to the edge the lines are
        // aligned on; the margin stays outside it.
        if (in.hj == 0) {
            tx -= maxW / 2;
            align = plat::gfx::TA_LEFT;
        } else if (in.hj == 2) {
            tx += maxW / 2;
            align = plat::gfx::TA_RIGHT;
        }
        dc.setTextAlign(align | plat::gfx::TA_TOP);
        int32_t ty = y - H / 2 - oy;
        for (const std::string& line : lines) {
            if (!line.empty()) {
                // Panel 3 has no box or fill of its own; its colour and a width of h / 3 go to the
                // text call instead.
                if (p == 3)
                    fontman->TopTextOut(canvas, tx, ty, line, in.panelColour, h / 3);
                else
                    fontman->TopTextOut(canvas, tx, ty, line);
            }
            // Advances for blank lines too, matching the height counted in H.
            ty += step;
        }
    }
    // The turn must be taken off before returning, or later drawing on this canvas would be turned
    // as well.
    if (transformed)
        trans->clear();
    dc.setTextAlign(plat::gfx::TA_LEFT | plat::gfx::TA_TOP);
    canvas.font().setName(os ? os->fontname() : "Arial");
    if (os)
        canvas.font().setSize(os->fontsize());
    canvas.font().setStyle(0);
    canvas.font().setColor(0);
}

} // namespace qv

/*
 * Measures a font from the outlines of its letters and draws a sample with dimension lines and
 * labels. For a paint, drawPreview clears the old results, picks a scale, takes the cap line and
 * baseline from "A" and the other two lines from "y", and draws into a double-size bitmap, which
 * paint then shrinks into the control. The measures stay in public fields until the next drawing.
 * If there is no size or no font manager, drawing stops early and they stay at zero.
 */
#include "controls/TfontPreview.h"

#include "bitmap/TcanvasBitmap.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/Tunits.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <vector>

namespace qv {

using plat::gfx::Canvas;

namespace {

constexpr TColor rgb(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}
constexpr TColor kWhite = rgb(255, 255, 255);
constexpr TColor kGrey = rgb(192, 192, 192);

int32_t gp(double v) {
    return os ? os->gp(v) : plat::round32(v);
}
std::string uiFont() {
    return os && !os->fontname().empty() ? os->fontname() : std::string("Arial");
}

// The box of the text's outlines drawn with its cell's top-left corner at (x, y); an empty
// box when the text has no outline.
TRect outlineBox(Canvas& c, int32_t x, int32_t y, const std::string& text) {
    plat::gfx::DC* dc = c.handle();
    if (!dc)
        return {};
    // Text put out between beginPath and endPath is recorded and not painted, so measuring leaves
    // no mark on the canvas.
    dc->beginPath();
    c.textOut(x, y, text);
    dc->endPath();
    // Flattening replaces curves by short lines. The control points of a curve can lie outside the
    // outline and would make the box too large.
    dc->flattenPath();
    std::vector<TPoint> pts;
    std::vector<uint8_t> types;
    const int n = dc->getPath(pts, types);
    dc->abortPath();
    if (n <= 0)
        return {};
    // The box starts inside out, so the first point that counts sets all four sides. If none
    // counts, left is still greater than right and the last line returns an empty box.
    TRect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    const auto count = static_cast<std::size_t>(n);
    for (std::size_t i = 0; i < count; ++i) {
        // A move that starts no figure (the pen position the text output leaves) is no ink.
        const bool move = (types[i] & ~plat::gfx::PT_CLOSEFIGURE) == plat::gfx::PT_MOVETO;
        if (move &&
            (i + 1 == count || (types[i + 1] & ~plat::gfx::PT_CLOSEFIGURE) == plat::gfx::PT_MOVETO))
            continue;
        const TPoint& p = pts[i];
        r.left = std::min(r.left, p.x);
        r.top = std::min(r.top, p.y);
        r.right = std::max(r.right, p.x);
        r.bottom = std::max(r.bottom, p.y);
    }
    return r.left <= r.right ? r : TRect{};
}

// The tip is at (x, y) and the wings end 6 pixels below it when it points up, or above it
// otherwise. The second stroke aims one pixel further because lineTo leaves out its end point:
// aimed at (x + 4, y + 7), it ends at (x + 3, y + 6), the mirror of the start.
void arrowHead(Canvas& c, int32_t x, int32_t y, bool pointsUp) {
    const int32_t d = pointsUp ? 6 : -6;
    c.moveTo(x - 3, y + d);
    c.lineTo(x, y);
    c.lineTo(x + 4, y + d + (pointsUp ? 1 : -1));
}

void hline(Canvas& c, int32_t x1, int32_t x2, int32_t y) {
    c.moveTo(x1, y);
    c.lineTo(x2, y);
}

void vline(Canvas& c, int32_t x, int32_t y1, int32_t y2) {
    c.moveTo(x, y1);
    c.lineTo(x, y2);
}

} // namespace

TfontPreview::TfontPreview(plat::ui::TComponent* aowner)
    : TCustomControl(aowner), bm(std::make_unique<TcanvasBitmap>()) {
    fontname = os ? os->fontname() : std::string("Arial");
    backcolour = dlgColour;
}

TfontPreview::~TfontPreview() = default;

void TfontPreview::setenable(bool value) {
    fenabled = value;
    refresh();
}

void TfontPreview::resize() {
    TCustomControl::resize();
    bm->setSize(2 * width(), 2 * height());
}

// In mode 0 the value already is a percentage. In the other modes it is in millimetres and is
// passed on in metres, 6 as 0.006. Without units the number stands alone.
std::string TfontPreview::label(double value) const {
    if (sizeMode == 0)
        return (os ? os->DoubleToString(2, value) : Tos::DoubleToStringUK(2, value)) + "%";
    const std::string number =
        units ? units->PaperDim(value / 1000) : Tos::DoubleToStringUK(2, value / 1000);
    std::string unit;
    if (units)
        unit = sizeMode == 1 ? units->PaperUnitStr() : units->LinearUnitStr();
    return unit.empty() ? number : number + " " + unit;
}

void TfontPreview::drawPreview() {
    // Cleared before the first early return, so the fields cannot describe an earlier drawing.
    capLine = baseLine = xLine = descLine = 0;
    ppmm = 0;
    emHeight = 0;
    xheight = descender = 0;
    sizeLabel.clear();
    xLabel.clear();
    descLabel.clear();
    // Sized here as well as in resize, because drawPreview is public and can be called before a
    // resize.
    bm->setSize(2 * width(), 2 * height());
    const int32_t bw = bm->width();
    const int32_t bh = bm->height();
    if (bw <= 0 || bh <= 0)
        return;
    bm->fill(backcolour);
    // With a size of 100 in mode 0, ppmm becomes pixels per per cent, and xheight and descender
    // come out as percentages without further work. The test that follows is written so that it
    // also stops a size that is not a number.
    const double size = sizeMode == 0 ? 100 : sizemm;
    // A size of nothing has no scale: the preview stays empty.
    if (!(size > 0) || !fontman)
        return;
    // The bitmap's height stands for 1.7 times the size, which leaves room for the descender. With
    // a bitmap 340 high and a size of 100, ppmm is 2 and the size spans 200 pixels.
    ppmm = bh / (size * 1.7);
    const int32_t top = gp(8);
    Canvas& c = bm->canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setName(fontname);
    c.font().setStyle((bold ? plat::gfx::fsBold : 0) | (italic ? plat::gfx::fsItalic : 0));
    c.font().setHeight(fontman->fontHeight(c, fontname, ppmm, size));
    // A negative font height gives the em height and a positive one the cell height, so the sign
    // is turned.
    emHeight = -c.font().height();
    // Grey for a disabled preview comes first. White would vanish on a light background, so dark
    // grey takes its place.
    c.font().setColor(!fenabled ? kGrey : (colour == kWhite ? rgb(64, 64, 64) : colour));
    const int32_t x = (bw - c.textWidth("Ay")) / 2;
    // Both letters are measured with the same top, the one the sample is drawn at, so their lines
    // can be compared and used for drawing.
    const TRect a = outlineBox(c, x, top, "A");
    const TRect y = outlineBox(c, x + c.textWidth("A"), top, "y");
    capLine = a.top;
    baseLine = a.bottom;
    xLine = y.top;
    descLine = y.bottom;
    xheight = (baseLine - xLine) / ppmm;
    descender = (descLine - baseLine) / ppmm;
    // Set only after measuring, so that the underline cannot count as part of a letter.
    if (underline)
        c.font().setStyle(c.font().style() | plat::gfx::fsUnderline);
    c.textOut(x, top, "Ay");

    // Dimension lines.
    const int32_t aRight = x + c.textWidth("A");
    // The right edges are taken while the sample's font is still set; the labels change it further
    // down.
    const int32_t ayRight = x + c.textWidth("Ay");
    const int32_t end = ayRight + gp(20);
    c.pen().setColor(fenabled ? rgb(0, 0, 255) : kGrey);
    c.pen().setWidth(1);
    hline(c, x - gp(20), aRight, capLine);
    hline(c, x - gp(20), end, baseLine);
    const int32_t d1 = x - gp(10);
    vline(c, d1, capLine, baseLine);
    arrowHead(c, d1, capLine, true);
    arrowHead(c, d1, baseLine, false);
    hline(c, aRight, end, xLine);
    hline(c, aRight, end, descLine);
    const int32_t d2 = end - gp(10);
    vline(c, d2, xLine, descLine);
    arrowHead(c, d2, xLine, true);
    // The line on the right carries two measures, the x-height above the baseline and the
    // descender below it, so two arrowheads meet at the baseline.
    arrowHead(c, d2, baseLine, false);
    arrowHead(c, d2, baseLine, true);
    arrowHead(c, d2, descLine, false);

    // Labels.
    c.font().setName(uiFont());
    c.font().setStyle(0);
    c.font().setSize(os ? os->fontsize(12.0) : 12);
    c.font().setColor(fenabled ? 0 : kGrey);
    sizeLabel = label(size);
    xLabel = label(xheight);
    descLabel = label(descender);
    const int32_t th = c.textHeight("Ag");
    // Each label is centred between its two lines: for lines at 20 and 220 and text 30 high it
    // starts at 120 - 15 = 105. This one ends left of its dimension line, so its own width is
    // subtracted.
    c.textOut(x - gp(22) - c.textWidth(sizeLabel), (capLine + baseLine) / 2 - th / 2, sizeLabel);
    c.textOut(d2 + gp(12), (xLine + baseLine) / 2 - th / 2, xLabel);
    c.textOut(d2 + gp(12), (baseLine + descLine) / 2 - th / 2, descLabel);
}

void TfontPreview::paint() {
    try {
        drawPreview();
        Canvas& c = canvas();
        // HALFTONE averages the source pixels, so halving the bitmap smooths the edges of the
        // letters and lines.
        if (plat::gfx::DC* dc = c.handle())
            dc->setStretchBltMode(plat::gfx::HALFTONE);
        c.stretchDraw(clientRect(), bm->bitmap());
    } catch (const std::exception&) {
        // A preview that cannot be drawn leaves the control as it was.
    }
}

} // namespace qv

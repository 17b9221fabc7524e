/*
 * Lays out, draws and measures captions on a canvas: a single line, a block split at '|', or
 * letters spaced along a segment or a curve. The layout code takes its justification from
 * fontData, so LoadGobStyle has to fill that first. DrawText and MeasureText share one routine
 * that turns the anchor into a text box, finds the ink and paints if asked; DrawStretchText sets
 * the font and places single letters through drawChar. The ink bounds of the latest call stay in
 * textExtenti, in device pixels. UpdateTextBounds measures in a private reference view and
 * converts that rectangle back to world coordinates.
 */
#include "styles/TtextMan.h"

#include "bitmap/Tbm24.h"
#include "foundation/TfontMan.h"
#include "foundation/Ttrans.h"
#include "foundation/Tview.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "geometry/Tsinuous.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/Path.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace qv {

using plat::gfx::Canvas;
using plat::gfx::DC;

namespace {

// A rectangle of real device coordinates.
struct BoxD {
    // The zero default is a point at the origin, not an empty box. Collecting bounds therefore
    // starts from an empty optional or from inverted infinite limits, or the origin would be drawn
    // into the result.
    double l = 0, t = 0, r = 0, b = 0;
    void unite(const BoxD& o) {
        l = std::min(l, o.l);
        t = std::min(t, o.t);
        r = std::max(r, o.r);
        b = std::max(b, o.b);
    }
    void grow(double d) {
        l -= d;
        t -= d;
        r += d;
        b += d;
    }
};

// An empty optional stands for no ink: it adds nothing as a source, and as a target it takes the
// first box whole.
void unite(std::optional<BoxD>& into, const std::optional<BoxD>& box) {
    if (!box)
        return;
    if (into)
        into->unite(*box);
    else
        into = box;
}

// The pixels a real box touches.
TRect pixelsOf(const BoxD& b) {
    // Rounding goes outward, so right and bottom are one past the last pixel: 10.2 to 14.7 gives
    // 10 to 15. A plain cast would turn -0.5 into 0 and lose a column.
    return {static_cast<int32_t>(std::floor(b.l)), static_cast<int32_t>(std::floor(b.t)),
            static_cast<int32_t>(std::ceil(b.r)), static_cast<int32_t>(std::ceil(b.b))};
}

// The baseline at which TopTextOut writes a text whose capitals' top is at y.
int32_t baselineFor(Canvas& canvas, int32_t y) {
    return y + plat::round32(fontman->VisualFontHeight(canvas));
}

// The text's outline recorded as TopTextOut places it, at (x, y) with the capitals' top at y,
// into the canvas's open path (the caller brackets it).
void textPath(Canvas& canvas, int32_t x, int32_t y, const std::string& s) {
    // The handle is used unchecked, so callers must have made sure that the canvas has one.
    DC& dc = *canvas.handle();
    const uint32_t alignment = dc.textAlign();
    // The y passed to textOut is a baseline, so the vertical alignment has to be switched for this
    // call; the caller's alignment is put back afterwards.
    dc.setTextAlign((alignment & ~static_cast<uint32_t>(plat::gfx::TA_BOTTOM)) |
                    plat::gfx::TA_BASELINE);
    plat::gfx::textOut(dc, x, baselineFor(canvas, y), s);
    dc.setTextAlign(alignment);
}

// The bounds of the text's outline as TopTextOut places it, in the canvas's coordinates before
// any world transform; nothing for a text without ink.
std::optional<BoxD> inkOf(Canvas& canvas, int32_t x, int32_t y, const std::string& s) {
    // Records the text into a path and unites the path's points, so nothing is painted. The font
    // and spacing must already be set on the canvas, as the outline depends on them.
    DC* dc = canvas.handle();
    if (!dc || s.empty() || !dc->beginPath())
        return std::nullopt;
    textPath(canvas, x, y, s);
    std::optional<BoxD> box;
    if (const plat::gfx::Path* path = dc->openPath())
        for (const auto& figure : path->figures(0.1))
            for (const auto& p : figure.pts) {
                const BoxD one{p.x, p.y, p.x, p.y};
                unite(box, one);
            }
    // Discarding the path leaves none open on the device context for the drawing code that opens
    // its own later.
    dc->abortPath();
    return box;
}

// The width of TopTextOut's halo stroke for the canvas's font.
int32_t haloWidth(Canvas& canvas) {
    // A sixth of the capitals' height, at least 2 and rounded up to an even number, so that the
    // half lying outside the outline is a whole number of pixels. A height of 20 gives 3, then 4;
    // a height of 24 gives 4.
    int32_t w = plat::round32(fontman->VisualFontHeight(canvas) / 6);
    if (w == 0)
        w = 2;
    if (w % 2 != 0)
        ++w;
    return w;
}

// The ink of an upright text as the glyph rasteriser draws it (hinted, so its edges may lie a
// pixel off its outline's): the text drawn in black into a scratch bitmap around its outline.
std::optional<BoxD> drawnInk(Canvas& canvas, Tbm24& scratch, int32_t x, int32_t y,
                             const std::string& s, const BoxD& outline) {
    const int32_t margin = 3;
    // (x0, y0) is the canvas position of the scratch bitmap's first pixel. An outline from 12.4 to
    // 20.1 gives x0 = 9 and a width of 21 + 3 - 9 = 15, which leaves room on both sides for hinted
    // edges.
    const auto x0 = static_cast<int32_t>(std::floor(outline.l)) - margin;
    const auto y0 = static_cast<int32_t>(std::floor(outline.t)) - margin;
    const int32_t w = static_cast<int32_t>(std::ceil(outline.r)) + margin - x0;
    const int32_t h = static_cast<int32_t>(std::ceil(outline.b)) + margin - y0;
    // Beyond 16 million pixels the outline itself serves as the answer instead of a huge bitmap.
    // The product is taken in 64 bits because two large 32-bit sides could overflow.
    if (w <= 0 || h <= 0 || static_cast<int64_t>(w) * h > 16'000'000)
        return outline;
    scratch.setsize(w, h);
    // The scan below counts every pixel that is not pure white as ink, so the bitmap must start
    // out white and the text be drawn in black.
    scratch.fillWhite();
    Canvas sc(scratch.getBMdc());
    sc.font().assign(canvas.font());
    sc.font().setColor(0);
    // Alignment and letter spacing belong to the device context, not to the font, so they are
    // copied separately; without the spacing the scratch text would have a different length.
    sc.handle()->setTextAlign(canvas.handle()->textAlign());
    sc.handle()->setTextCharacterExtra(canvas.handle()->textCharacterExtra());
    // fontman is shared with the real drawing, so its flag is changed for this one call and then
    // put back.
    const bool opaque = fontman->opaque;
    fontman->opaque = false;
    fontman->TopTextOut(sc, x - x0, y - y0, s);
    fontman->opaque = opaque;
    std::optional<BoxD> box;
    for (int32_t row = 0; row < h; ++row) {
        const uint8_t* p = scratch.rowPt(row);
        for (int32_t col = 0; col < w; ++col, p += 3)
            if (p[0] != 255 || p[1] != 255 || p[2] != 255) {
                // A pixel covers a unit square, so its right and bottom edges lie one further on.
                // With x0 = 9, column 3 becomes 12 to 13 on the canvas.
                const BoxD one{static_cast<double>(col + x0), static_cast<double>(row + y0),
                               static_cast<double>(col + x0 + 1),
                               static_cast<double>(row + y0 + 1)};
                unite(box, one);
            }
    }
    return box;
}

// The corners of a real box turned by `angle` radians about its centre, as rotateBox takes them.
BoxD rotateBoxD(const BoxD& r, double angle) {
    // The corners lie half a diagonal from the centre, at the angles phi, pi - phi, pi + phi and
    // -phi before turning. The result is the upright box around the turned corners: a 40 by 20 box
    // turned by pi / 2 becomes 20 by 40 about the same centre.
    const double cx = (r.l + r.r) / 2;
    const double cy = (r.t + r.b) / 2;
    const double phi = std::atan2(r.b - r.t, r.r - r.l);
    const double rad = std::hypot(r.r - r.l, r.b - r.t) / 2;
    const double ts[4] = {angle + phi, angle + std::numbers::pi - phi,
                          angle + std::numbers::pi + phi, angle - phi};
    BoxD out{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (double t : ts) {
        const double x = cx + rad * std::cos(t);
        // Device y grows downwards, so the sine is subtracted and a positive angle turns
        // counterclockwise on the screen.
        const double y = cy - rad * std::sin(t);
        out.unite({x, y, x, y});
    }
    return out;
}

// Empty pieces are kept, so n bars give n + 1 lines: "a||b" gives "a", "" and "b", and the empty
// one still takes up a row in the block.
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

// The hook goes first, if one is set; a plain Ttrig is the fallback when trig is still null after
// that.
void makeTrig() {
    if (auto& hook = serviceHooks().createTrig)
        hook();
    if (!trig)
        trig = new Ttrig();
}

} // namespace

TtextMan::TtextMan() {
    trans = std::make_unique<Ttrans>();
    refbm = std::make_unique<Tbm24>();
    refbm->setsize(100, 100);
    refcv = std::make_unique<Canvas>(refbm->getBMdc());
    scratch = std::make_unique<Tbm24>();
    // vw keeps a bare pointer to refcv, which this class owns, and its box matches the 100 by 100
    // bitmap. UpdateTextBounds uses the pair to measure without a real window.
    vw = std::make_unique<Tview>();
    vw->box = {0, 0, 100, 100};
    vw->canvas = refcv.get();
}

// vw is released first because it points at refcv without owning it.
TtextMan::~TtextMan() {
    // The canvas goes before the bitmap that holds its device context.
    vw.reset();
    refcv.reset();
    scratch.reset();
    refbm.reset();
}

void TtextMan::LoadGobStyle(const Tgob& gob, const Tpoints* styles) {
    fontData.changed = true;
    fontData.clear();
    fontData.hJustify = gob.fHjustify;
    fontData.vjustify = gob.fVjustify;
    // A given style list replaces the gob's own microstyle; the two are not merged.
    const Tpoints& list = styles ? *styles : gob.microstyle;
    // An entry counts as a font property when the last five digits of its key lie between 7000 and
    // 7999: 107012 passes and 17012 does not. setProperty receives the full key, and a later entry
    // is applied after an earlier one.
    for (const TPoint& p : list)
        if (p.x >= 0 && p.x % 100000 / 1000 == 7)
            fontData.setProperty(p.x, p.y);
}

// Takes the angle in radians and rounds to the nearest pixel, whereas pixelsOf rounds outward.
TRect TtextMan::rotateBox(const TRect& r, double angle) {
    const BoxD d = rotateBoxD({static_cast<double>(r.left), static_cast<double>(r.top),
                               static_cast<double>(r.right), static_cast<double>(r.bottom)},
                              angle);
    return {plat::round32(d.l), plat::round32(d.t), plat::round32(d.r), plat::round32(d.b)};
}

// Needs a canvas with a device context. Name and style are set before the height because
// fontHeight works from the canvas. The spacing stays on the canvas after the return, so callers
// set it back to 0 when their text is done.
void TtextMan::setFont(Canvas& canvas, const std::string& fontname, int32_t h, bool bold,
                       bool italic, TColor colour, int32_t extraSpace) {
    DC& dc = *canvas.handle();
    dc.setTextAlign(plat::gfx::TA_LEFT | plat::gfx::TA_TOP);
    canvas.font().setName(fontname);
    plat::gfx::TFontStyles style = 0;
    if (bold)
        style |= plat::gfx::fsBold;
    if (italic)
        style |= plat::gfx::fsItalic;
    canvas.font().setStyle(style);
    canvas.font().setHeight(fontman->fontHeight(canvas, h));
    canvas.font().setColor(colour);
    // The spacing follows the font just set, so a text never takes its look from the text
    // drawn before it.
    TfontMan::fontSpace(canvas, extraSpace);
}

// The angle is in degrees, counterclockwise on the screen, and (x, y) is the anchor that
// fontData's justification refers to. An outlineWidth above 0 gives hollow letters.
void TtextMan::DrawText(Canvas& canvas, int32_t x, int32_t y, int32_t h, TColor colour,
                        int32_t extraSpace, int32_t outlineWidth, double angle, bool bold,
                        bool italic, bool halo, const std::string& fontname,
                        const std::string& text) {
    doDrawText(canvas, x, y, h, colour, extraSpace, outlineWidth, angle, bold, italic, halo,
               fontname, text, true);
}

// Runs the same layout as DrawText without painting and leaves the result in textExtenti. Halo and
// outline are passed as off, so the bounds are those of the filled glyphs.
void TtextMan::MeasureText(Canvas& canvas, int32_t x, int32_t y, int32_t h, int32_t extraSpace,
                           double angle, bool bold, bool italic, const std::string& fontname,
                           const std::string& text) {
    doDrawText(canvas, x, y, h, 0, extraSpace, 0, angle, bold, italic, false, fontname, text,
               false);
}

void TtextMan::doDrawText(Canvas& canvas, int32_t x, int32_t y, int32_t h, TColor colour,
                          int32_t extraSpace, int32_t outlineWidth, double angle, bool bold,
                          bool italic, bool halo, const std::string& fontname,
                          const std::string& text, bool draw) {
    // Cleared before the early returns, so a text that is empty or less than 5 pixels high leaves
    // an empty rectangle rather than the bounds of the text before it.
    textExtenti = {};
    if (text.empty() || h < 5 || !canvas.handle())
        return;
    if (text.find('|') != std::string::npos) {
        // doMultiLine reads its lines from captions, so they have to be in place before the call.
        // It also sets the font and fills textExtenti itself.
        captions = splitBars(text);
        doMultiLine(canvas, x, y, h, colour, extraSpace, angle, bold, italic, halo, fontname, draw);
        return;
    }
    setFont(canvas, fontname, h, bold, italic, colour, extraSpace);
    const int32_t w = canvas.textWidth(text);
    const int32_t hj = fontData.hJustify;
    const int32_t vj = fontData.vjustify;
    const bool turned = angle != 0;
    double a = 0;
    int32_t ox = 0;
    int32_t oy = 0;
    if (turned) {
        // Turns the angle's sense round for a y axis that points down. For 90 degrees the sine is
        // -1 and the cosine 0, so a left-justified text 100 wide has its centre 50 pixels above
        // the anchor.
        a = (360 - angle) * std::numbers::pi / 180;
        const double s = std::sin(a);
        const double c = std::cos(a);
        // The anchor is moved to the text's centre along the turned axes. Horizontally 0 means the
        // anchor is the left end and 2 the right end; vertically 0 means the top and 8 or 24 the
        // bottom. Other values leave the anchor at the centre.
        if (hj == 0) {
            x += plat::round32(w / 2.0 * c);
            y += plat::round32(w / 2.0 * s);
        } else if (hj == 2) {
            x -= plat::round32(w / 2.0 * c);
            y -= plat::round32(w / 2.0 * s);
        }
        if (vj == 0) {
            x -= plat::round32(h / 2.0 * s);
            y += plat::round32(h / 2.0 * c);
        } else if (vj == 8 || vj == 24) {
            x += plat::round32(h / 2.0 * s);
            y -= plat::round32(h / 2.0 * c);
        }
        // trans->move places the origin at the centre and turns the axes there, so the text is
        // then laid out around (0, 0).
        ox = x;
        oy = y;
        x = 0;
        y = 0;
    } else {
        // These are the same shifts without rotation. The halves are integer divisions that the
        // step to left undoes exactly: x = 10 and w = 15 give 17, and then 10 again.
        if (hj == 0)
            x += w / 2;
        else if (hj == 2)
            x -= w / 2;
        if (vj == 0)
            y += h / 2;
        else if (vj == 8 || vj == 24)
            y -= h / 2;
    }
    // (x, y) is the centre of the text.
    const int32_t left = x - w / 2;
    const int32_t top = y - h / 2;

    // The ink on the device: turned text is drawn from its outlines, upright text by the glyph
    // rasteriser; halos and hollow letters are strokes of the outlines.
    if (turned)
        trans->move(canvas, ox, oy, a);
    std::optional<BoxD> ink;
    if (const std::optional<BoxD> outline = inkOf(canvas, left, top, text)) {
        // Filled glyphs count as ink when measuring, when there is no outline, and when a halo
        // puts a filled text underneath. Hollow letters without a halo are bounded by their stroke
        // alone.
        const bool glyphs = !draw || outlineWidth <= 0 || halo;
        if (glyphs)
            ink = turned ? outline : drawnInk(canvas, *scratch, left, top, text, *outline);
        // A stroke lies half on each side of the outline, so the box grows by half its width. The
        // wider stroke decides: a halo of 4 and an outline of 6 grow it by 3.
        double grow = 0;
        if (draw && halo)
            grow = haloWidth(canvas) / 2.0;
        if (draw && outlineWidth > 0)
            grow = std::max(grow, outlineWidth / 2.0);
        if (grow > 0) {
            BoxD stroked = *outline;
            stroked.grow(grow);
            unite(ink, stroked);
        }
    }

    if (draw) {
        DC& dc = *canvas.handle();
        if (outlineWidth <= 0) {
            fontman->TopTextOut(canvas, left, top, text, halo ? haloColour : -1);
        } else {
            if (halo) {
                // Under hollow letters the text is first drawn wholly in the halo colour, so that
                // their insides are filled too. The font colour is then put back and the outline
                // stroked on top.
                canvas.font().setColor(haloColour);
                fontman->TopTextOut(canvas, left, top, text, haloColour);
                canvas.font().setColor(colour);
            }
            // The pen belongs to the canvas, so its colour and width are saved here and restored
            // even when no path could be opened.
            const int32_t penColour = canvas.pen().color();
            const int32_t penWidth = canvas.pen().width();
            canvas.pen().setColor(colour);
            canvas.pen().setWidth(outlineWidth);
            dc.setBkMode(plat::gfx::TRANSPARENT);
            if (dc.beginPath()) {
                textPath(canvas, left, top, text);
                dc.endPath();
                dc.strokePath();
            }
            canvas.pen().setWidth(penWidth);
            canvas.pen().setColor(penColour);
        }
    }
    // Measuring and drawing both need the turned axes, so the transform is cleared after both are
    // done.
    if (turned)
        trans->clear();
    TfontMan::fontSpace(canvas, 0);
    // A text without ink, such as one of spaces, leaves textExtenti empty.
    if (ink)
        textExtenti = pixelsOf(*ink);
}

void TtextMan::doMultiLine(Canvas& canvas, int32_t x, int32_t y, int32_t h, TColor colour,
                           int32_t extraSpace, double angle, bool bold, bool italic, bool halo,
                           const std::string& fontname, bool draw) {
    const auto n = static_cast<int32_t>(captions.size());
    if (n == 0 || h < 5)
        return;
    // Lines are 1.2 heights apart, but the last one adds just its own height: three lines of 20
    // take up 2 * 24 + 20 = 68 pixels.
    const double step = 1.2 * h;
    const int32_t blockH = plat::round32((n - 1) * step + h);
    setFont(canvas, fontname, h, bold, italic, colour, extraSpace);
    const int32_t hj = fontData.hJustify;
    const int32_t vj = fontData.vjustify;
    // Value 32 is the stretched justification, which spaces letters between points and has no
    // block layout. The spacing that setFont has just set is undone and textExtenti stays empty.
    if (hj == 32) {
        TfontMan::fontSpace(canvas, 0);
        return;
    }
    std::vector<int32_t> widths;
    widths.reserve(captions.size());
    for (const std::string& line : captions)
        widths.push_back(canvas.textWidth(line));

    const bool turned = angle != 0;
    double a = 0;
    int32_t ox = 0;
    int32_t oy = 0;
    if (turned) {
        a = (360 - angle) * std::numbers::pi / 180;
        const double s = std::sin(a);
        const double c = std::cos(a);
        // Only the vertical justification moves the block as a whole. The horizontal one depends
        // on the width of the line, so lineLeft applies it within the turned axes.
        if (vj == 0) {
            x -= plat::round32(blockH / 2.0 * s);
            y += plat::round32(blockH / 2.0 * c);
        } else if (vj == 8 || vj == 24) {
            x += plat::round32(blockH / 2.0 * s);
            y -= plat::round32(blockH / 2.0 * c);
        }
        ox = x;
        oy = y;
        x = 0;
        y = 0;
    } else {
        if (vj == 0)
            y += blockH / 2;
        else if (vj == 8 || vj == 24)
            y -= blockH / 2;
    }
    const int32_t top = y - blockH / 2;
    auto lineLeft = [&](int32_t i) {
        const int32_t w = widths[static_cast<std::size_t>(i)];
        if (hj == 2)
            return x - w;
        if (hj == 6)
            return x - w / 2;
        return x;
    };

    if (turned)
        trans->move(canvas, ox, oy, a);
    std::optional<BoxD> ink;
    for (int32_t i = 0; i < n; ++i) {
        // Rounding the product instead of adding up rounded steps keeps the error from growing: a
        // height of 12 puts lines at 0, 14 and 29. The drawing loop uses the same expression, so
        // ink and text agree.
        const int32_t lineTop = plat::round32(top + i * step);
        const std::string& line = captions[static_cast<std::size_t>(i)];
        const std::optional<BoxD> outline = inkOf(canvas, lineLeft(i), lineTop, line);
        // An empty line has no ink, but its index still counts, so the lines below keep their
        // places.
        if (!outline)
            continue;
        unite(ink,
              turned ? outline : drawnInk(canvas, *scratch, lineLeft(i), lineTop, line, *outline));
        if (draw && halo) {
            BoxD stroked = *outline;
            stroked.grow(haloWidth(canvas) / 2.0);
            unite(ink, stroked);
        }
    }

    if (draw)
        for (int32_t i = 0; i < n; ++i)
            fontman->TopTextOut(canvas, lineLeft(i), plat::round32(top + i * step),
                                captions[static_cast<std::size_t>(i)], halo ? haloColour : -1);
    if (turned)
        trans->clear();
    TfontMan::fontSpace(canvas, 0);
    if (ink)
        textExtenti = pixelsOf(*ink);
}

// Draws one letter with its left edge at the world point, turned by r radians, and adds its ink to
// textExtenti. The caller must have set the font and charColour and cleared textExtenti before the
// first letter. A space has nothing to draw; the caller still advances past it.
void TtextMan::drawChar(Tview& view, const std::string& ch, double wx, double wy, double r,
                        int32_t h) {
    if (ch == " ")
        return;
    Canvas& canvas = *view.canvas;
    int32_t sx = 0;
    int32_t sy = 0;
    view.screenXY(wx, wy, sx, sy);
    int32_t y0 = 0;
    const int32_t vj = fontData.vjustify;
    // Shifts the letter across the path: centred on it for 6, standing on it for 8 or 24, hanging
    // below it otherwise. With h = 20 the top is at -10, -20 or 0.
    if (vj == 6)
        y0 = -plat::round32(h / 2.0);
    else if (vj == 8 || vj == 24)
        y0 = -h;

    trans->move(canvas, sx, sy, r);
    std::optional<BoxD> ink = inkOf(canvas, 0, y0, ch);
    const bool hollow = fontData.outline && fontData.outlinewidth > 0;
    // The outline width is a percentage of the text height, at least one pixel: 10 percent of 20
    // is 2, and 2 percent still gives 1.
    const int32_t penW = std::max(1, plat::round32(h * fontData.outlinewidth / 100));
    if (ink) {
        double grow = fontData.halo ? haloWidth(canvas) / 2.0 : 0;
        if (hollow)
            grow = std::max(grow, penW / 2.0);
        ink->grow(grow);
    }
    if (hollow) {
        DC& dc = *canvas.handle();
        if (fontData.halo) {
            canvas.font().setColor(haloColour);
            fontman->TopTextOut(canvas, 0, y0, ch, haloColour);
            canvas.font().setColor(charColour);
        }
        const int32_t penColour = canvas.pen().color();
        const int32_t penWidth = canvas.pen().width();
        canvas.pen().setColor(charColour);
        canvas.pen().setWidth(penW);
        if (dc.beginPath()) {
            textPath(canvas, 0, y0, ch);
            dc.endPath();
            dc.strokePath();
        }
        canvas.pen().setWidth(penWidth);
        canvas.pen().setColor(penColour);
    } else {
        fontman->TopTextOut(canvas, 0, y0, ch, fontData.halo ? haloColour : -1);
    }
    trans->clear();

    if (ink) {
        textExtenti = TRect::unite(textExtenti, pixelsOf(*ink));
    }
}

void TtextMan::drawPlain(Tview& view, Tgob& gob, int32_t h) {
    int32_t sx = 0;
    int32_t sy = 0;
    view.screenXY(gob.xy[0][0].x, gob.xy[0][0].y, sx, sy);
    // A stretched text starts at its first point: it is drawn from there.
    const int32_t hj = fontData.hJustify;
    // DrawText reads the justification from fontData, so it is switched to left for this call and
    // put back afterwards.
    fontData.hJustify = 0;
    // Follows the same percentage rule as drawChar, with 0 telling DrawText to fill the letters.
    const int32_t outline = fontData.outline && fontData.outlinewidth > 0
                                ? std::max(1, plat::round32(h * fontData.outlinewidth / 100))
                                : 0;
    const bool bold = fontData.bold;
    const bool italic = fontData.italic;
    DrawText(*view.canvas, sx, sy, h, charColour, fontData.extraspace, outline, 0, bold, italic,
             fontData.halo, view.canvas->font().name(), gob.getcaption());
    fontData.hJustify = hj;
}

void TtextMan::DrawStretchText(Tview& view, Tgob& gob, TColor colour, const std::string& fontname) {
    textExtenti = {};
    // The points of a stretched text carry its direction, so a separate angle is set to zero.
    gob.textrotation = 0;
    if (!view.canvas || !view.canvas->handle() || gob.xy.empty() || gob.xy[0].empty() ||
        gob.getcaption().empty() || view.mp() <= 0)
        return;
    Canvas& canvas = *view.canvas;
    charColour = colour;
    // mp() is world units per pixel, so a text 50 units high at 2 units per pixel is 25 pixels
    // high.
    const int32_t h = plat::round32(gob.textheight / view.mp());
    if (h < 1)
        return;
    // Extra spacing is 0 here because the gap worked out below decides how far apart the letters
    // stand.
    setFont(canvas, fontname, h, fontData.bold, fontData.italic, colour, 0);
    const Txyvalues& part = gob.xy[0];
    if (part.size() >= 3) {
        DrawCurvedText(view, gob);
        return;
    }
    if (part.size() < 2) {
        drawPlain(view, gob, h);
        return;
    }
    const std::string& text = gob.getcaption();
    const double mpp = view.mp();
    const double x0 = part[0].x;
    const double y0 = part[0].y;
    const double x1 = part[1].x;
    const double y1 = part[1].y;
    const double len = std::hypot(x1 - x0, y1 - y0);
    // The letter positions are divided by this length, so coinciding points are drawn as plain
    // text instead.
    if (len == 0) {
        drawPlain(view, gob, h);
        return;
    }
    // Splits by UTF-8 character rather than by byte, so the bytes of an accented letter stay
    // together. decodeAt moves p past one character.
    const std::vector<std::string> chars = [&] {
        std::vector<std::string> out;
        for (std::size_t p = 0; p < text.size();) {
            const std::size_t start = p;
            (void)plat::decodeAt(text, p);
            out.push_back(text.substr(start, p - start));
        }
        return out;
    }();
    const double wm = canvas.textWidth(text) * mpp;
    // Spreads the left-over length between the letters: 100 units of line, 70 of text and 4
    // letters give a gap of 10. A text longer than the line gives a negative gap and draws the
    // letters together. A single letter has no gap, which also avoids a division by zero.
    const double gap = chars.size() == 1 ? 0 : (len - wm) / static_cast<double>(chars.size() - 1);
    // World y grows upwards and device y downwards, so the sign is turned, as doDrawText does with
    // its angle.
    const double r = -std::atan2(y1 - y0, x1 - x0);
    double d = 0;
    double px = x0;
    double py = y0;
    for (const std::string& ch : chars) {
        drawChar(view, ch, px, py, r, h);
        d += canvas.textWidth(ch) * mpp + gap;
        px = x0 + (x1 - x0) * d / len;
        py = y0 + (y1 - y0) * d / len;
    }
}

// Sets no font or colour itself: it relies on the canvas font and the charColour that
// DrawStretchText has set.
void TtextMan::DrawCurvedText(Tview& view, Tgob& gob) {
    textExtenti = {};
    if (!view.canvas || gob.xy.empty() || gob.xy[0].empty() || gob.getcaption().empty() ||
        view.mp() <= 0)
        return;
    Canvas& canvas = *view.canvas;
    const int32_t h = plat::round32(gob.textheight / view.mp());
    makeTrig();
    if (!sinuous)
        sinuous = std::make_unique<Tsinuous>();
    sinuous->setXY(gob.xy[0]);
    const double total = sinuous->totalLength();
    // Written as a negation so that a NaN length also falls back to plain text; the loop below
    // divides by total.
    if (!(total > 0)) {
        drawPlain(view, gob, h);
        return;
    }
    const std::string& text = gob.getcaption();
    std::vector<std::string> chars;
    for (std::size_t p = 0; p < text.size();) {
        const std::size_t start = p;
        (void)plat::decodeAt(text, p);
        chars.push_back(text.substr(start, p - start));
    }
    const double mpp = view.mp();
    const double wm = canvas.textWidth(text) * mpp;
    const double gap = chars.size() == 1 ? 0 : (total - wm) / static_cast<double>(chars.size() - 1);
    // t is the fraction of the curve covered and d the same distance in world units: 50 along a
    // curve of 200 gives 0.25. A letter takes its place and direction from the point where it
    // starts.
    double t = 0;
    double d = 0;
    for (const std::string& ch : chars) {
        double x = 0;
        double y = 0;
        sinuous->getXY(x, y, t);
        const double r = sinuous->getDirection(t);
        drawChar(view, ch, x, y, r, h);
        d += canvas.textWidth(ch) * mpp + gap;
        t = d / total;
    }
}

// Needs fontData loaded for this gob. It also changes the gob: a missing second vertex is added,
// or the angle is taken from an existing one.
void TtextMan::UpdateTextBounds(Tgob& gob) {
    gob.updateBounds();
    textExtenti = {};
    if (gob.xy.empty() || gob.xy[0].empty() || !(gob.textheight > 0))
        return;
    Txyvalues& part = gob.xy[0];
    vw->box = {0, 0, 100, 100};
    vw->centrex = part[0].x;
    vw->centrey = part[0].y;
    // Scales the view so that the text is about 100 pixels high whatever its world size, which
    // keeps small texts measurable and large ones within bounds: a height of 50 gives 0.5 units
    // per pixel.
    vw->setmp(gob.textheight / 100);
    if (part.size() == 1) {
        const double a = gob.textrotation * std::numbers::pi / 180;
        // The second vertex lies three text heights from the anchor in the text's direction:
        // height 10 at 90 degrees puts it 30 units above.
        part.push_back({part[0].x + 3 * gob.textheight * std::cos(a),
                        part[0].y + 3 * gob.textheight * std::sin(a)});
    } else if (part.size() == 2) {
        gob.textrotation =
            std::atan2(part[1].y - part[0].y, part[1].x - part[0].x) * 180 / std::numbers::pi;
    }
    int32_t sx = 0;
    int32_t sy = 0;
    vw->screenXY(part[0].x, part[0].y, sx, sy);
    MeasureText(*refcv, sx, sy, plat::round32(gob.textheight / vw->mp()), fontData.extraspace,
                gob.textrotation, fontData.bold, fontData.italic, fontData.font, gob.getcaption());
    if (textExtenti.isEmpty())
        return;
    double lx = 0, by = 0, rx = 0, ty = 0;
    // The bottom of the device rectangle is the lower world y, so left and bottom give the minimum
    // corner, right and top the maximum. The gob's bounds are widened by it, not replaced.
    vw->worldXY(lx, by, textExtenti.left, textExtenti.bottom);
    vw->worldXY(rx, ty, textExtenti.right, textExtenti.top);
    gob.x1 = std::min(gob.x1.value(), lx);
    gob.y1 = std::min(gob.y1.value(), by);
    gob.x2 = std::max(gob.x2.value(), rx);
    gob.y2 = std::max(gob.y2.value(), ty);
}

// Adapts the vertices after a change of justification; previous is the old value and the gob
// already holds the new one. Changes between two unstretched values reload the style and leave the
// vertices alone.
void TtextMan::checkTextJustify(int32_t previous, Tgob& gob) {
    if (gob.xy.empty() || gob.xy[0].empty())
        return;
    Txyvalues& part = gob.xy[0];
    if (part.size() == 1) {
        const double a = gob.textrotation * std::numbers::pi / 180;
        part.push_back({part[0].x + 3 * gob.textheight * std::cos(a),
                        part[0].y + 3 * gob.textheight * std::sin(a)});
        return;
    }
    const int32_t now = gob.fHjustify;
    // Without a change, an unstretched text keeps just its anchor, since textrotation holds its
    // direction.
    if (now == previous) {
        if (now != 32)
            part.resize(1);
        return;
    }
    LoadGobStyle(gob);
    if (previous == 32) {
        const std::size_t n = part.size() - 1;
        gob.textrotation =
            std::atan2(part[n].y - part[0].y, part[n].x - part[0].x) * 180 / std::numbers::pi;
        // Picks the anchor that leaves the text where it was stretched. From (0, 0) to (40, 0),
        // right gives (40, 0) and centred (20, 0). It is a copy, as the vertices are replaced
        // below.
        xyrec anchor = part[0];
        if (now == 2)
            anchor = part[n];
        else if (now == 6)
            anchor = {(part[0].x + part[n].x) / 2, (part[0].y + part[n].y) / 2};
        // Curved and any other justification anchor at the first vertex.
        const double a = gob.textrotation * std::numbers::pi / 180;
        part = {anchor,
                {anchor.x + 3 * gob.textheight * std::cos(a),
                 anchor.y + 3 * gob.textheight * std::sin(a)}};
        return;
    }
    if (now == 32) {
        // The angle is read before textrotation is cleared; from here on the two vertices carry
        // the direction.
        const double a = -gob.textrotation * std::numbers::pi / 180;
        const double s = std::sin(a);
        const double c = std::cos(a);
        gob.textrotation = 0;
        setFont(*refcv, fontData.font, 100, fontData.bold, fontData.italic, 0, fontData.extraspace);
        // The width is measured at a height of 100 pixels and scaled to world units: 250 pixels at
        // a text height of 10 give a length of 25.
        const double len = refcv->textWidth(gob.getcaption()) * gob.textheight / 100;
        TfontMan::fontSpace(*refcv, 0);
        part.resize(2);
        const double dx = len * c;
        const double dy = -len * s;
        // The new segment covers the text's natural length around the old anchor. Left keeps the
        // anchor as the start. Right copies it to the end before the start is overwritten. Centred
        // moves the start back by half and measures the end from there: anchor 50 and length 20
        // give 40 to 60.
        if (previous == 0) {
            part[1] = {part[0].x + dx, part[0].y + dy};
        } else if (previous == 2) {
            part[1] = part[0];
            part[0] = {part[0].x - dx, part[0].y - dy};
        } else if (previous == 6) {
            part[0] = {part[0].x - dx / 2, part[0].y - dy / 2};
            part[1] = {part[0].x + dx, part[0].y + dy};
        }
        gob.setHjustify(32);
    }
}

} // namespace qv

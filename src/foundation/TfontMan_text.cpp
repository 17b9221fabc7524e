// Text drawing of the font registry: text placed by its capitals' top, middle or baseline,
// halos, per-character colours, ink-centred text, characters fitted into boxes, bracket text,
// word wrap, text measurement and captions beside boxes.
#include "foundation/TfontMan.h"

#include "foundation/SymbolIcons.h"
#include "foundation/TfontMan_p.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Font.h"
#include "platform/ui/WinApi.h"
#include "platform/ui/WinControl.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {

using namespace plat::gfx;
using r_Font_p::dcOf;
using r_Font_p::FontKeeper;
using r_Font_p::textPathBox;

namespace r_Font_p {

// decodeAt moves pos past one code point, and the bytes between start and pos are copied
// unchanged, so joining the parts gives the input back. "aé" is three bytes and gives two strings,
// of one and two bytes. Empty input gives an empty list.
std::vector<std::string> characters(std::string_view s) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::size_t start = pos;
        (void)plat::decodeAt(s, pos);
        out.emplace_back(s.substr(start, pos - start));
    }
    return out;
}

} // namespace r_Font_p

namespace {

// Returns at least one part, and keeps empty ones: "" gives one empty part, "a||b" gives "a", ""
// and "b", and "a|" gives "a" and "". TopMultiTextOut and WordWrap rely on there being a first
// part.
std::vector<std::string> splitAt(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = s.find(sep, start);
        if (at == std::string::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, at - start));
        start = at + 1;
    }
}

// Paragraphs of a caption: at every bar when it has one (an empty part after the last bar adds
// nothing), else at line breaks (CR LF, LF or CR; a final break adds no empty line).
std::vector<std::string> paragraphs(const std::string& caption) {
    // One bar anywhere switches line breaks off as separators: they then stay inside the parts as
    // ordinary characters. Only one empty part is dropped at the end, so "a||" still gives "a" and
    // an empty paragraph.
    if (caption.find('|') != std::string::npos) {
        std::vector<std::string> parts = splitAt(caption, '|');
        if (parts.size() > 1 && parts.back().empty())
            parts.pop_back();
        return parts;
    }
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        const char c = caption[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            // CR LF is one break, so the LF is skipped here. Without this "a\r\nb" would gain an
            // empty line between "a" and "b". Two breaks of the same kind in a row do keep their
            // empty line.
            if (c == '\r' && i + 1 < caption.size() && caption[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

constexpr int32_t kBlue = 0xFF0000; // red, green, blue 0, 0, 255
constexpr int32_t kWhite = 0xFFFFFF;

} // namespace

// ---- the text itself

void TfontMan::drawText(Canvas& canvas, int32_t x, int32_t y, const std::string& s) {
    // charAtt holds one colour and style for each code point, not each byte. It is applied only
    // when its length equals the number of characters in s; otherwise the text goes out in one
    // call with the canvas's font as it stands.
    DC& dc = dcOf(canvas);
    const std::vector<std::string> chars = r_Font_p::characters(s);
    if (charAtt.empty() || charAtt.size() != chars.size()) {
        canvas.textOut(x, y, s);
        return;
    }
    // One character at a time from the current position, each in its own colour and style;
    // the canvas's colour, style and alignment come back afterwards.
    const int32_t colour = canvas.font().color();
    const TFontStyles style = canvas.font().style();
    const uint32_t alignment = dc.textAlign();
    // With TA_UPDATECP, GDI ignores the coordinates given to a text call, starts at the current
    // position and moves it on by the width drawn. That is why moveTo sets the start and every
    // textOut below passes 0, 0.
    dc.setTextAlign(alignment | TA_UPDATECP);
    dc.moveTo(x, y);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        canvas.font().setColor(charAtt[i].colour);
        if (canvas.font().style() != charAtt[i].style)
            canvas.font().setStyle(charAtt[i].style);
        textOut(dc, 0, 0, chars[i]);
    }
    dc.setTextAlign(alignment);
    canvas.font().setColor(colour);
    if (canvas.font().style() != style)
        canvas.font().setStyle(style);
    // The attributes serve one string only. Left in place, they would also colour the next text
    // that happens to have the same number of characters.
    charAtt.clear();
}

// ---- top, base and centred text

void TfontMan::placedText(Canvas& canvas, int32_t x, int32_t y, const std::string& s,
                          TColor highlight, int32_t highlightWidth, Place place) {
    // Common worker of the top, base and middle placements: it switches the DC to baseline
    // alignment, turns y into a baseline according to place, strokes the halo if one is asked for,
    // then draws the text over it. Empty text returns before any DC state is touched.
    if (s.empty())
        return;
    DC& dc = dcOf(canvas);
    const uint32_t alignment = dc.textAlign();
    // Only the vertical part of the alignment changes; the horizontal bits stay, so a caller's
    // TA_RIGHT or TA_CENTER still decides what x means. TA_RIGHT with TA_BOTTOM is 2 + 8 and
    // becomes 2 + 24.
    dc.setTextAlign((alignment & ~static_cast<uint32_t>(TA_BOTTOM)) | TA_BASELINE);
    const double v = VisualFontHeight(canvas);
    // At this height base and middle placement draw nothing; the alignment is still put back
    // before returning.
    if (v <= 2) {
        // Too small to read: TopTextOut greeks the text as a line of its width.
        if (place == Place::Top) {
            int32_t w20 = 0;
            // The size must be read before the block below sets it to 20. The width is measured at
            // 20 and scaled down: 200 pixels at 20 gives round(200 * 3 / 20.0) = 30 for size 3.
            // The block ends the FontKeeper, so the font is back before its colour goes to the
            // pen.
            const int32_t points = canvas.font().size();
            {
                FontKeeper keep(canvas);
                canvas.font().setSize(20);
                w20 = canvas.textWidth(s);
            }
            const int32_t w = plat::round32(w20 * points / 20.0);
            canvas.pen().setColor(canvas.font().color());
            canvas.moveTo(x, y + 1);
            canvas.lineTo(x + w, y + 1);
        }
        dc.setTextAlign(alignment);
        return;
    }
    // For a capital height of 14, Top puts the baseline at y + 14, Middle at y + 7, and Base
    // leaves it at y.
    int32_t baseY = y;
    if (place == Place::Top)
        baseY = y + plat::round32(v);
    else if (place == Place::Middle)
        baseY = y + plat::round32(v / 2);
    dc.setBkMode(opaque ? OPAQUE : TRANSPARENT);

    // A negative colour means no halo; black is 0 and therefore counts as a colour.
    if (highlight >= 0) {
        int32_t w = 0;
        // Only Top honours highlightWidth: positive is the width itself, zero asks for a sixth of
        // the capital height, negative for a quarter. The result is made even and at least 2. With
        // v = 20, zero gives 3 and then 4, negative gives 5 and then 6.
        if (place == Place::Top) {
            if (highlightWidth > 0)
                w = highlightWidth;
            else if (highlightWidth == 0)
                w = plat::round32(v / 6);
            else
                w = plat::round32(v / 4);
            if (w == 0)
                w = 2;
            if (w % 2 != 0)
                ++w;
        } else {
            // Base and Middle ignore highlightWidth and do not round up to even: v = 20 gives 3.
            w = std::max(2, plat::round32(v / 6));
        }
        const int32_t penColour = canvas.pen().color();
        canvas.pen().setColor(highlight);
        canvas.pen().setWidth(w);
        // Between beginPath and endPath text is recorded as an outline instead of painted. The pen
        // is centred on that outline, so half its width shows outside the glyphs and the text
        // drawn later covers the inner half. textOut is used rather than drawText so that charAtt
        // is not used up before the visible text.
        if (dc.beginPath()) {
            textOut(dc, x, baseY, s);
            dc.endPath();
            dc.strokePath();
        }
        // The unsmoothed branch below strokes with this same pen, so a width left at the halo's
        // value would fatten the glyphs.
        canvas.pen().setWidth(1);
        canvas.pen().setColor(penColour);
    }

    // Both brush and pen take the font's colour, so the fill and its edge look alike; the two keep
    // that colour after the call.
    if (!antiAlias) {
        // The outline filled through the rasteriser: no smoothing at all.
        canvas.brush().setColor(canvas.font().color());
        canvas.pen().setColor(canvas.font().color());
        if (dc.beginPath()) {
            textOut(dc, x, baseY, s);
            dc.endPath();
            dc.strokeAndFillPath();
        }
    } else {
        drawText(canvas, x, baseY, s);
    }
    dc.setTextAlign(alignment);
}

void TfontMan::TopTextOut(Canvas& canvas, int32_t x, int32_t y, const std::string& s,
                          TColor highLightColour, int32_t highlightWidth) {
    placedText(canvas, x, y, s, highLightColour, highlightWidth, Place::Top);
}

// Each bar-separated line starts 1.4 capital heights below the one before, and an empty line draws
// nothing but keeps its place. The result is the height from the first line's top to the last
// baseline: with v = 10 and three lines, 10 + 2 * 14 = 38.
int32_t TfontMan::TopMultiTextOut(Canvas& canvas, int32_t x, int32_t y,
                                  const std::string& bartext) {
    const std::vector<std::string> lines = splitAt(bartext, '|');
    const double v = VisualFontHeight(canvas);
    const int32_t step = plat::round32(1.4 * v);
    for (std::size_t i = 0; i < lines.size(); ++i)
        TopTextOut(canvas, x, y + static_cast<int32_t>(i) * step, lines[i]);
    return plat::round32(v) + static_cast<int32_t>(lines.size() - 1) * step;
}

void TfontMan::BaseTextOut(Canvas& canvas, int32_t x, int32_t y, const std::string& s,
                           TColor highLightColour) {
    placedText(canvas, x, y, s, highLightColour, 0, Place::Base);
}

void TfontMan::VCentredText(Canvas& canvas, int32_t x, int32_t y, const std::string& text,
                            TColor highlightcolour) {
    placedText(canvas, x, y, text, highlightcolour, 0, Place::Middle);
}

void TfontMan::VCentredText(Canvas& canvas, int32_t x, int32_t y1, int32_t y2,
                            const std::string& text) {
    VCentredText(canvas, x, (y1 + y2) / 2, text);
}

// Black halo of width 4, so two pixels show around the glyphs. The pen is set to black and width 1
// afterwards because placedText can leave it in the font's colour.
void TfontMan::ShadowTopTextOut(Canvas& canvas, int32_t x, int32_t y, const std::string& s) {
    TopTextOut(canvas, x, y, s, 0x000000, 4);
    canvas.pen().setColor(0x000000);
    canvas.pen().setWidth(1);
}

// ---- ink-centred text and characters in boxes

void TfontMan::drawVerticallyCentredText(Canvas& canvas, const std::string& text, int32_t x,
                                         int32_t y, int32_t hAlign) {
    // The ink box is measured on the reference canvas with a copy of the font, so nothing appears
    // on the target. Text without ink, such as spaces, takes an empty box.
    if (text.empty())
        return;
    DC& dc = dcOf(canvas);
    Canvas& ref = refCv();
    ref.font().assign(canvas.font());
    // The reference and target canvases need the same alignment: ink.left and ink.top are offsets
    // from the top-left text origin and would not fit another one.
    ref.handle()->setTextAlign(TA_LEFT | TA_TOP);
    const TRect ink = textPathBox(*ref.handle(), 0, 0, text).value_or(TRect{});
    dc.setTextAlign(TA_LEFT | TA_TOP);
    dc.setBkMode(opaque ? OPAQUE : TRANSPARENT);
    // Subtracting ink.top cancels the gap above the ink. For y = 50 and ink from 4 to 14, top is
    // 50 - 5 - 4 = 41, and the ink covers 45 to 55.
    const int32_t top = y - ink.height() / 2 - ink.top;
    // Left alignment puts the text origin at x, side gap included. Centring removes that gap: for
    // x = 100, ink.left = 2 and ink width 20 the origin is 88, and the ink covers 90 to 110. A
    // value outside the three cases draws nothing.
    switch (hAlign) {
    case 0:
        drawText(canvas, x, top, text);
        break;
    case TA_CENTER:
        drawText(canvas, x - ink.width() / 2 - ink.left, top, text);
        break;
    case TA_RIGHT:
        drawText(canvas, x - ink.width(), top, text);
        break;
    default:
        break;
    }
}

void TfontMan::drawCentredText(Canvas& canvas, const std::string& text, int32_t x, int32_t y) {
    drawVerticallyCentredText(canvas, text, x, y, TA_CENTER);
}

// Measures the character's ink at height 100 on the reference canvas, then draws it with a font
// scaled so that the ink fits the box in both directions and sits in its middle. A font name not
// found in ffonts is replaced by Arial. The canvas's font comes back at the end; its alignment and
// background mode stay as set here.
void TfontMan::drawCharInBox(Canvas& canvas, const std::string& ch, const std::string& fontname,
                             const TRect& box, double degrees) {
    DC& dc = dcOf(canvas);
    const bool bold = (canvas.font().style() & fsBold) != 0;
    const bool italic = (canvas.font().style() & fsItalic) != 0;
    const std::string name = ffonts.indexOf(fontname) >= 0 ? fontname : "Arial";
    // Font angles are in tenths of a degree: 12.5 degrees gives 125.
    const int32_t angle10 = plat::round32(degrees * 10);

    // The glyph's ink box at a character height of 100 pixels.
    Canvas& ref = refCv();
    ref.pen().setWidth(1);
    ref.font().setHandle(anglefont(100, angle10, bold, italic, name));
    ref.handle()->setTextAlign(TA_LEFT | TA_TOP);
    ref.handle()->setBkMode(TRANSPARENT);
    // A symbol the symbol font lacks is drawn as its icon, filling the box.
    if (const SymbolFont sf = symbolFontOf(name);
        sf != SymbolFont::none && angle10 == 0 && plat::cpLength(ch) == 1) {
        // front() is valid because the condition above requires exactly one code point. The check
        // needs the named font already selected on ref. Turned characters never become icons, and
        // when drawSymbolIcon returns false the glyph is drawn as usual.
        const char32_t code = plat::toUtf32(ch).front();
        if (!fontHasSymbol(ref, code) &&
            drawSymbolIcon(canvas, sf, code, box, canvas.font().color()))
            return;
    }
    // A character without ink ends here, which also keeps the divisions by w and h below from
    // meeting zero.
    const std::optional<TRect> ink = textPathBox(*ref.handle(), 0, 0, ch);
    if (!ink || ink->width() <= 0 || ink->height() <= 0)
        return;
    const double l = ink->left;
    const double t = ink->top;
    const double w = ink->width();
    const double h = ink->height();
    // The smaller ratio wins, so neither side overflows. For ink 50 wide and 80 high at left 5,
    // top 10, and a box from 0 to 40 both ways, c = min(0.5, 0.8) = 0.5. Then x = 20 - 12.5 - 2.5
    // = 5 and y = 20 - 20 - 5 = -5, which puts the ink at 0 to 40 vertically.
    const double c = std::min(box.height() / h, box.width() / w);
    const int32_t x = plat::round32((box.left + box.right) / 2 - c * w / 2 - c * l);
    const int32_t y = plat::round32((box.top + box.bottom) / 2 - c * h / 2 - c * t);

    // Both canvases measure in their own pixels, so the glyph scales by c alone.
    FontKeeper keep(canvas);
    canvas.font().setHandle(anglefont(plat::round32(100 * c), angle10, bold, italic, name));
    dc.setTextAlign(TA_LEFT | TA_TOP);
    dc.setBkMode(TRANSPARENT);
    drawText(canvas, x, y, ch);
}

// Shares the missing width among the n - 1 gaps: 120 wanted, 100 measured and five characters give
// 20 / 4 = 5 extra pixels each. The division drops the remainder, so the text can end slightly
// short. Text already wide enough is drawn unchanged, never squeezed, and fewer than two
// characters have no gap to widen.
void TfontMan::StretchText(Canvas& canvas, int32_t x, int32_t y, int32_t width,
                           const std::string& s) {
    DC& dc = dcOf(canvas);
    const int32_t previous = dc.textCharacterExtra();
    const auto n = static_cast<int32_t>(plat::cpLength(s));
    if (n >= 2) {
        const int32_t extra = (width - canvas.textWidth(s)) / (n - 1);
        if (extra > 0)
            dc.setTextCharacterExtra(extra);
    }
    TopTextOut(canvas, x, y, s);
    dc.setTextCharacterExtra(previous);
}

// ---- bracket text

void TfontMan::drawBracketed(Canvas& canvas, int32_t x, int32_t y, const std::string& text,
                             const std::string& bracketText, bool centred) {
    // The text is drawn in up to three pieces, each starting where the measured width of the
    // previous one ends, so x has to mean a left edge. The flag centred chooses both the vertical
    // placement and which grey counts as grey.
    auto draw = [&](int32_t at, const std::string& s) {
        if (centred)
            VCentredText(canvas, at, y, s);
        else
            TopTextOut(canvas, at, y, s);
    };
    if (bracketText.empty()) {
        draw(x, text);
        return;
    }
    const std::string opening = text + " [";
    draw(x, opening);
    const int32_t x2 = x + canvas.textWidth(opening);
    const int32_t colour = canvas.font().color();
    const int32_t grey = centred ? plat::gfx::RGB(180, 180, 180) : plat::gfx::RGB(128, 128, 128);
    // Text that is already white or exactly this grey keeps its colour inside the brackets; any
    // other colour turns blue there. The colour is put back before the closing bracket, which
    // therefore matches the opening one.
    if (colour != kWhite && colour != grey)
        canvas.font().setColor(kBlue);
    draw(x2, bracketText);
    const int32_t x3 = x2 + canvas.textWidth(bracketText);
    canvas.font().setColor(colour);
    draw(x3, "]");
}

void TfontMan::BracketText(Canvas& canvas, int32_t x, int32_t y, const std::string& text,
                           const std::string& bracketText) {
    drawBracketed(canvas, x, y, text, bracketText, false);
}

void TfontMan::VcentredBracketText(Canvas& canvas, int32_t x, int32_t y, const std::string& text,
                                   const std::string& bracketText) {
    drawBracketed(canvas, x, y, text, bracketText, true);
}

// Measures the same characters that drawBracketed draws, including the space before the bracket,
// and leaves the brackets out when there is nothing to put in them.
int32_t TfontMan::BracketTextWidth(const Canvas& canvas, const std::string& text,
                                   const std::string& bracketText) {
    if (bracketText.empty())
        return canvas.textWidth(text);
    return canvas.textWidth(text + " [" + bracketText + "]");
}

// ---- word wrap

int32_t TfontMan::WordWrap(Canvas& canvas, int32_t x, int32_t y, int32_t width,
                           const std::string& caption, bool drawit, double lineSpacing) {
    // Lays out word by word and returns the height used. With drawit false it goes through the
    // same steps without painting, so a caller can measure first. lastWordWrapWidth ends as the
    // width of the widest line, and is 0 for an empty caption.
    lastWordWrapWidth = 0;
    if (caption.empty())
        return 0;
    const std::vector<std::string> paras = paragraphs(caption);
    // The step follows the font size, not the capital height. The absolute value covers a negative
    // size: -12 with a spacing of 1.5 gives 18.
    const int32_t step =
        plat::round32(std::abs(static_cast<double>(canvas.font().size())) * lineSpacing);
    const int32_t space = canvas.textWidth(" ");
    const double v = VisualFontHeight(canvas);
    int32_t total = 0;
    for (std::size_t p = 0; p < paras.size(); ++p) {
        const int32_t paraY = y + total;
        int32_t height = 0;
        std::string line;
        // Starting at minus one space cancels the space charged to the first word of a line. With
        // space 4 and words of 30 and 40, running becomes 30, and the second word needs 40 + 30 +
        // 4 = 74: it fits a width of 74 and wraps at 73.
        int32_t running = -space;
        // height and line are captured by reference, so each call uses their values at that
        // moment. An empty line paints nothing but still takes its step.
        auto emit = [&]() {
            if (drawit)
                TopTextOut(canvas, x, paraY + height, line);
            lastWordWrapWidth = std::max(lastWordWrapWidth, canvas.textWidth(line));
        };
        // Two spaces in a row give an empty word between them, so double spaces within a line are
        // kept in the output.
        for (const std::string& word : splitAt(paras[p], ' ')) {
            const int32_t ww = canvas.textWidth(word);
            if (ww + running + space > width) {
                emit();
                height += step;
                line.clear();
                running = -space;
            }
            if (!line.empty())
                line += ' ';
            line += word;
            running += ww + space;
        }
        emit();
        // The last line counts only its capital height, as nothing follows it. Two one-line
        // paragraphs with step 18 and v = 9 give 18 + 9 = 27.
        height += p + 1 == paras.size() ? plat::round32(v) : step;
        total += height;
    }
    return total;
}

// ---- measurement

TfontMan::Canvas& TfontMan::refCanvas(const std::string& fontname, int32_t fontsize) {
    // This one canvas also serves the ink measurements above, so the returned reference keeps this
    // font only until the next use of it.
    Canvas& cv = refCv();
    // Plain text whatever an earlier measurement left on the reference canvas.
    if (cv.font().style() != 0)
        cv.font().setStyle(0);
    cv.font().setSize(fontsize);
    cv.font().setName(fontname);
    return cv;
}

int32_t TfontMan::TextWidth(const std::string& fontname, int32_t fontsize, const std::string& s) {
    return refCanvas(fontname, fontsize).textWidth(s);
}

// The height is the distance from the top that TopTextOut takes to its baseline; descenders are
// not counted.
TSize TfontMan::TextExtent(const std::string& fontname, int32_t fontsize, const std::string& s) {
    Canvas& cv = refCanvas(fontname, fontsize);
    return {cv.textWidth(s), plat::round32(VisualFontHeight(cv))};
}

TSize TfontMan::TextExtent(Canvas& canvas, const std::string& s) {
    return {canvas.textWidth(s), plat::round32(VisualFontHeight(canvas))};
}

// The box is both stored in the parameter and returned. The background is made transparent while
// measuring because in opaque mode GDI adds the character cells to the path, which would give the
// cell box instead of the ink box.
TRect TfontMan::TextExtent(Canvas& canvas, int32_t x, int32_t y, const std::string& s, TRect& box) {
    DC& dc = dcOf(canvas);
    const int mode = dc.bkMode();
    dc.setBkMode(TRANSPARENT);
    box = textPathBox(dc, x, y, s).value_or(TRect{});
    dc.setBkMode(mode);
    return box;
}

TRect TfontMan::TextExtent(Canvas& canvas, int32_t x, int32_t y, const std::string& s,
                           double rotation, TRect& box) {
    if (rotation == 0)
        return TextExtent(canvas, x, y, s, box);
    // The canvas's own font turned, then the canvas's font as it was.
    FontKeeper keep(canvas);
    if (const HFONT own = canvas.font().handle()) {
        LogFont lf = own->logFont();
        // rotation is in radians, clockwise, while GDI counts tenths of a degree
        // counter-clockwise, hence the minus: a quarter turn of pi / 2 gives -900. Orientation
        // takes the same value so that the glyphs turn together with their line.
        lf.escapement = -plat::round32(rotation * 180 / std::numbers::pi * 10);
        lf.orientation = lf.escapement;
        canvas.font().setHandle(Font::create(lf));
    }
    return TextExtent(canvas, x, y, s, box);
}

// ---- captions beside a box

void TfontMan::CaptionL(Canvas& canvas, const TRect& box, const std::string& caption,
                        TColor colour) {
    // A negative colour keeps the font's current one. The caption is right-aligned and ends half a
    // font size left of the box: size 12 and box.left 100 give x = 94. The alignment ends at left
    // and top, not at what it was before.
    if (colour >= 0)
        canvas.font().setColor(colour);
    align(canvas, TA_RIGHT);
    VCentredText(canvas, box.left - canvas.font().size() / 2, (box.top + box.bottom) / 2, caption);
    align(canvas, TA_LEFT | TA_TOP);
}

void TfontMan::CaptionR(Canvas& canvas, const TRect& box, const std::string& caption) {
    align(canvas, TA_LEFT | TA_TOP);
    VCentredText(canvas, box.right + canvas.font().size() / 4, (box.top + box.bottom) / 2, caption);
}

// The baseline lies half a capital height above the box: v = 10 and a top of 50 put the capitals
// between 35 and 45. CaptionB mirrors this gap below the box.
void TfontMan::CaptionT(Canvas& canvas, const TRect& box, const std::string& caption) {
    align(canvas, TA_LEFT | TA_TOP);
    BaseTextOut(canvas, box.left, box.top - plat::round32(VisualFontHeight(canvas) * 0.5), caption);
}

void TfontMan::CaptionB(Canvas& canvas, const TRect& box, const std::string& caption) {
    align(canvas, TA_LEFT | TA_TOP);
    TopTextOut(canvas, box.left, box.bottom + plat::round32(VisualFontHeight(canvas) / 2), caption);
}

// ---- captions beside a control

namespace {

constexpr TColor kBlack = 0x000000;
constexpr TColor kGrey = 0xC0C0C0;

// Accepts null, so the caption methods can be called for a control that does not exist and then do
// nothing.
bool shown(const plat::ui::TControl* c) {
    return c != nullptr && c->visible();
}

} // namespace

void TfontMan::CaptionL(Canvas& canvas, const plat::ui::TControl* c, const std::string& caption) {
    CaptionL(canvas, 0, c, caption);
}

void TfontMan::CaptionL(Canvas& canvas, int32_t yoffset, const plat::ui::TControl* c,
                        const std::string& caption) {
    if (!shown(c))
        return;
    // A control also looks disabled when its direct parent is; ancestors further up are not asked.
    // The other caption methods look at the control alone.
    const bool enabled = c->enabled() && (c->parent() == nullptr || c->parent()->enabled());
    canvas.font().setColor(enabled ? kBlack : kGrey);
    TRect box = c->boundsRect();
    box.offset(0, yoffset);
    CaptionL(canvas, box, caption);
    canvas.font().setColor(kBlack);
}

void TfontMan::CaptionL(Canvas& canvas, const plat::ui::TControl* c, const std::string& caption,
                        TColor colour) {
    if (!shown(c))
        return;
    canvas.font().setColor(colour);
    CaptionL(canvas, c->boundsRect(), caption);
    canvas.font().setColor(kBlack);
}

void TfontMan::CaptionR(Canvas& canvas, const plat::ui::TControl* c, const std::string& caption) {
    if (!shown(c))
        return;
    canvas.font().setColor(c->enabled() ? kBlack : kGrey);
    CaptionR(canvas, c->boundsRect(), caption);
    if (!c->enabled())
        canvas.font().setColor(kBlack);
}

// Unlike the overload above, this one does not ask whether the control is visible. With a null
// control nothing is drawn, but the font still ends up black.
void TfontMan::CaptionR(Canvas& canvas, const plat::ui::TControl* c, const std::string& caption,
                        TColor colour) {
    canvas.font().setColor(colour);
    if (c != nullptr)
        CaptionR(canvas, c->boundsRect(), caption);
    canvas.font().setColor(kBlack);
}

void TfontMan::CaptionT(Canvas& canvas, const plat::ui::TControl* c, const std::string& caption) {
    if (!shown(c))
        return;
    canvas.font().setColor(c->enabled() ? kBlack : kGrey);
    CaptionT(canvas, c->boundsRect(), caption);
    if (!c->enabled())
        canvas.font().setColor(kBlack);
}

void TfontMan::CaptionT(Canvas& canvas, const plat::ui::TControl* c, const std::string& caption,
                        TColor colour) {
    if (!shown(c))
        return;
    canvas.font().setColor(colour);
    CaptionT(canvas, c->boundsRect(), caption);
    if (!c->enabled())
        canvas.font().setColor(kBlack);
}

// An enabled control's caption takes whatever colour the font already has; only the disabled case
// sets grey, then black.
void TfontMan::CaptionB(Canvas& canvas, const plat::ui::TControl* c, const std::string& caption) {
    if (!shown(c))
        return;
    if (!c->enabled())
        canvas.font().setColor(kGrey);
    CaptionB(canvas, c->boundsRect(), caption);
    if (!c->enabled())
        canvas.font().setColor(kBlack);
}

void TfontMan::CaptionLT(Canvas& canvas, const plat::ui::TControl* c, const std::string& caption,
                         const std::string& caption2, TColor colour) {
    if (!shown(c))
        return;
    canvas.font().setColor(c->enabled() ? colour : kGrey);
    align(canvas, TA_RIGHT);
    // The first caption is centred in a band two font sizes high from the control's top, and the
    // second starts where the band ends. Size 12 and top 100 centre the first on 112 and put the
    // second's top at 124, both ending 6 pixels left of the control.
    const int32_t size = canvas.font().size();
    const int32_t x = c->left() - size / 2;
    VCentredText(canvas, x, c->top(), c->top() + 2 * size, caption);
    if (!caption2.empty())
        TopTextOut(canvas, x, c->top() + 2 * size, caption2);
    align(canvas, TA_LEFT | TA_TOP);
    if (!c->enabled())
        canvas.font().setColor(kBlack);
}

// ---- strips beside a control

namespace {

// A control at the parent's left edge gives an empty strip, which is skipped. The zero test
// matters because InvalidateRect with a null window repaints all windows. Passing false leaves the
// background unerased.
void invalidateStrip(plat::ui::HWND win, const TRect& strip) {
    if (win != 0 && !strip.isEmpty())
        plat::ui::invalidateRect(win, &strip, false);
}

} // namespace

// Covers the area from the window's left edge to the control, over the control's height, where
// CaptionL draws.
void TfontMan::refreshL(uintptr_t win, const plat::ui::TControl* c) {
    if (!shown(c))
        return;
    invalidateStrip(win, {0, c->top(), c->left(), c->top() + c->height()});
}

// The strip reaches a fixed 500 pixels to the right, since only a window handle is known here and
// not its width; InvalidateR uses the parent's width instead.
void TfontMan::refreshR(uintptr_t win, const plat::ui::TControl* c) {
    if (!shown(c))
        return;
    const int32_t right = c->left() + c->width();
    invalidateStrip(win, {right, c->top(), right + 500, c->top() + c->height()});
}

// Needs a parent, whose window is the one repainted. Visibility is not asked, so the strip beside
// a control that has just been hidden can be repainted too.
void TfontMan::InvalidateL(const plat::ui::TControl* c) {
    if (c == nullptr || c->parent() == nullptr)
        return;
    invalidateStrip(c->parent()->handle(), {0, c->top(), c->left(), c->top() + c->height()});
}

void TfontMan::InvalidateR(const plat::ui::TControl* c) {
    if (c == nullptr || c->parent() == nullptr)
        return;
    const int32_t right = c->left() + c->width();
    invalidateStrip(c->parent()->handle(),
                    {right, c->top(), c->parent()->width(), c->top() + c->height()});
}

} // namespace qv

// Printed legends and the on-screen style list. A printed legend is laid out in pixels at k
// pixels a millimetre of paper: px(v) is v millimetres, pxf(v) is v times the legend's font size.
// The title is written 1.7 times its size tall; each row has a sample patch on the left and its
// name wrapped beside it (lines 1.2 font heights apart), with its notes in 0.7 of the size under
// the name, or the name alone centred in the row. A separator line sits halfway into the gap
// above its row.
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_colour.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"

#include <algorithm>
#include <string>

namespace qv {

using plat::gfx::Canvas;

namespace {

// The value under this code is listed as the drawing order; zero or less means the entry has none
// and gets no line for it.
constexpr int32_t kPriorityCode = 20013;
constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kGrey = 0xC0C0C0;
// A TColor has blue in its high byte and red in its low byte, the reverse of the usual web
// notation.
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kRed = 0x0000FF;

// Millimetres of paper to pixels; a positive length never gives 0.
int32_t px(double v, double k) {
    // Keeps thin lines and small gaps from vanishing: 0.1 mm at 4 pixels a millimetre is 0.4,
    // which rounds to 0 and is raised to 1.
    const int32_t p = plat::round32(v * k);
    return p == 0 && v > 0 ? 1 : p;
}

// Multiples of the legend's font size to pixels.
int32_t pxf(double v, const TmicroLibrary& lib, double k) {
    // There is no minimum here, unlike px. With a size of 3 mm and k 4, half a font size is 6
    // pixels.
    return plat::round32(v * lib.legFontSize * k);
}

// The point size whose capitals are `mm` millimetres of paper high at k pixels a millimetre.
int32_t legendPoints(const std::string& font, double mm, double k) {
    // The height is rescaled from the legend's density to the screen's before the point size is
    // looked up. With k 12 and a screen of 4, 3 mm is asked for as 9 mm, 36 pixels either way.
    // Without a usable screen value the factor is 1.
    const double screen = os ? os->getppmm() : k;
    return plat::round32(fontman->fontsize(font, mm * k / (screen > 0 ? screen : k)));
}

// An index outside the library gives null, which the callers take as nothing to draw or measure.
// The pointer is borrowed; the library keeps ownership.
const TmicroLibraryItem* legendEntry(const TmicroLibrary& lib, int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= lib.a.size())
        return nullptr;
    return lib.a[static_cast<std::size_t>(index)].get();
}

// Returns a reference into the entry, so it must not outlive it. The legend name takes precedence
// over the plain name when there is one.
const std::string& legendText(const TmicroLibraryItem& e) {
    return e.legName.empty() ? e.name : e.legName;
}

int32_t standardPoints() {
    return os ? os->fontsize() : 8;
}

int32_t gp(double pixels) {
    return os ? os->gp(pixels) : plat::round32(pixels);
}

void rightText(Canvas& canvas, int32_t right, int32_t top, const std::string& text) {
    fontman->TopTextOut(canvas, right - canvas.textWidth(text), top, text);
}

} // namespace

// A library without a title takes no height. With legSpace 2, a title size of 5 and k 4 the result
// is 8 + 34 = 42 pixels.
int32_t TmicroStyle::measureLegendTitle(const TmicroLibrary& lib, double k) {
    if (lib.legTitle.empty())
        return 0;
    return px(lib.legSpace, k) + px(lib.legTitleSize * 1.7, k);
}

int32_t TmicroStyle::DrawlegendTitle(Canvas& canvas, int32_t left, int32_t top, double k,
                                     const TmicroLibrary& lib) {
    // The white brush and black font are set even when there is no title and the method returns at
    // once.
    canvas.brush().setColor(kWhite);
    canvas.font().setColor(0);
    if (lib.legTitle.empty())
        return 0;
    canvas.font().setName(lib.legTitleFont);
    canvas.font().setSize(legendPoints(lib.legTitleFont, lib.legTitleSize, k));
    canvas.font().setStyle(
        static_cast<plat::gfx::TFontStyles>((lib.legTitleBold ? plat::gfx::fsBold : 0) |
                                            (lib.legTitleItalic ? plat::gfx::fsItalic : 0)));
    canvas.font().setColor(lib.legTitleColour);
    fontman->TopTextOut(canvas, left + px(1, k), top + px(0.5, k), lib.legTitle);
    canvas.font().setStyle(0);
    canvas.font().setColor(0);
    return measureLegendTitle(lib, k);
}

// Draws one row, with top at the start of the gap above it. Row 0 also carries the title, so its
// content begins lower. The layout must agree with LegendItemMinHeight, which uses the same
// wrapping width and line spacing.
void TmicroStyle::DrawLegendItem(Canvas& canvas, int32_t left, int32_t top, double k, int32_t index,
                                 const TmicroLibrary& lib, bool eraseBackground) {
    const TmicroLibraryItem* entry = legendEntry(lib, index);
    if (!entry)
        return;
    const TmicroLibraryItem& e = *entry;
    // Vertices are kept out of the sample patch; the former setting is put back at the end, so no
    // return may be added in between.
    const bool shownVertices = showvertices;
    showvertices = false;
    canvas.brush().setColor(kWhite);
    canvas.font().setColor(0);
    const int32_t patch = px(lib.legPatchWidth, k);
    const int32_t column = px(lib.legColumnWidth, k);
    const int32_t gap = px(e.legGap + lib.legSpace, k);
    if (index != 0 || lib.legTitle.empty()) {
        if (eraseBackground)
            canvas.fillRect(
                {left, top, left + column, top + px(e.heightmm + e.legGap + lib.legSpace, k)});
        if (e.withLine) {
            canvas.pen().setStyle(plat::gfx::TPenStyle::psSolid);
            canvas.pen().setColor(0);
            canvas.pen().setWidth(1);
            canvas.moveTo(left, top + gap / 2);
            canvas.lineTo(left + column, top + gap / 2);
        }
        top += gap;
    } else {
        const int32_t t = px(lib.legTitleSize * 1.7, k);
        // The erased area includes the title's height t, since the title and the first row are
        // painted as one.
        if (eraseBackground)
            canvas.fillRect(
                {left, top, left + column, top + px(e.heightmm + e.legGap + lib.legSpace, k) + t});
        DrawlegendTitle(canvas, left, top, k, lib);
        top += gap + t;
    }

    canvas.font().setName(lib.legFont);
    const int32_t points = legendPoints(lib.legFont, lib.legFontSize, k);
    canvas.font().setSize(points);
    const int32_t bottom = top + px(e.heightmm, k);
    const std::string& text = legendText(e);
    // The text starts half a font size right of the patch and ends 0.3 short of the column, 0.8 in
    // total, the same sum that LegendItemMinHeight subtracts.
    const int32_t textLeft = left + patch + pxf(0.5, lib, k);
    const int32_t width = left + column - textLeft - pxf(0.3, lib, k);
    if (!e.notes.empty()) {
        // WordWrap returns the height it used, and the notes are placed under the name by it. The
        // name begins slightly further left than its notes.
        const int32_t nameHeight =
            fontman->WordWrap(canvas, left + patch + pxf(0.2, lib, k), top, width, text, true, 1.2);
        canvas.font().setSize(plat::round32(0.7 * points));
        fontman->WordWrap(canvas, textLeft, top + nameHeight + pxf(0.2, lib, k), width, e.notes,
                          true, 1.2);
        canvas.font().setSize(points);
    } else {
        // The first call just measures, as its draw flag is false; the second draws. With top 100,
        // bottom 160 and a text height of 20 the text starts at 120.
        const int32_t t = fontman->WordWrap(canvas, textLeft, top, width, text, false, 1.2);
        const int32_t y = plat::round32((top + bottom) / 2.0 - t / 2.0);
        fontman->WordWrap(canvas, textLeft, y, width, text, true, 1.2);
    }

    DrawPreview(canvas, {left, top, left + patch, bottom}, eraseBackground, k, e);

    if (e.withLine) {
        // Counted back from the top of the sample, so in a first row with a title the line falls
        // between the title and the row.
        const int32_t y = top - px((e.legGap + lib.legSpace) / 2, k);
        canvas.pen().setColor(0);
        canvas.pen().setWidth(px(0.1, k));
        canvas.moveTo(left, y);
        canvas.lineTo(left + column, y);
        canvas.pen().setWidth(1);
    }
    showvertices = shownVertices;
}

// The height in pixels that the name and notes need at the column's width, with the title added
// for row 0. The gap above the row is not included, so a caller has to allow for it separately.
int32_t TmicroStyle::LegendItemMinHeight(Canvas& canvas, const TmicroLibrary& lib, double k,
                                         int32_t index) {
    const TmicroLibraryItem* entry = legendEntry(lib, index);
    if (!entry)
        return 0;
    const TmicroLibraryItem& e = *entry;
    const double title = index == 0 && !lib.legTitle.empty() ? lib.legTitleSize * 1.7 * k : 0;
    const int32_t saved = canvas.font().size();
    canvas.font().setName(lib.legFont);
    const int32_t points = legendPoints(lib.legFont, lib.legFontSize, k);
    canvas.font().setSize(points);
    // With a column of 60 mm, a patch of 15, a font size of 3 and k 4 the width is 4 * 42.6,
    // rounded to 170.
    const int32_t width =
        plat::round32(k * (lib.legColumnWidth - lib.legPatchWidth - lib.legFontSize * 0.8));
    // The extra 0.2 of the font size is the space DrawLegendItem leaves between the name and its
    // notes.
    double height = fontman->WordWrap(canvas, 0, 0, width, legendText(e), false, 1.2) + title +
                    k * lib.legFontSize * 0.2;
    if (!e.notes.empty()) {
        canvas.font().setSize(plat::round32(0.7 * points));
        height += fontman->WordWrap(canvas, 0, 0, width, e.notes, false);
    }
    canvas.font().setSize(saved);
    return plat::round32(height);
}

// Must keep step with DrawScreenLegendItem, which places its lines at these same offsets. The
// least height, gp(32), is that of the sample patch.
int32_t TmicroStyle::ScreenLegendItemHeight(Canvas& canvas, int32_t notesWidth,
                                            const TmicroLibraryItem* entry) {
    if (!entry)
        return 0;
    int32_t height = gp(32);
    if (entry->getvalue(kPriorityCode) > 0)
        height += gp(12);
    if (!entry->notes.empty()) {
        const int32_t saved = canvas.font().size();
        canvas.font().setSize(standardPoints());
        // The name starts gp(4) down and the notes follow it.
        int32_t h = gp(4) + fontman->WordWrap(canvas, 0, 0, notesWidth, legendText(*entry), false);
        canvas.font().setSize(7);
        h += gp(2) + fontman->WordWrap(canvas, 0, 0, notesWidth, entry->notes, false) + gp(3);
        canvas.font().setSize(saved);
        // Name and notes stand beside the patch and not under it, so the taller of the two counts.
        // The category line is added afterwards because it needs room below both.
        height = std::max(height, h);
    }
    if (!entry->category.empty())
        height += gp(12);
    return height;
}

// Paints one row of the on-screen list into box. The background goes first, then the texts and
// last the sample patch, which clears its own white area. The height of box is expected to suit
// ScreenLegendItemHeight, and the caller's showvertices is restored.
void TmicroStyle::DrawScreenLegendItem(Canvas& canvas, const TRect& box,
                                       const TmicroLibraryItem& entry, bool highlighted,
                                       bool selected, int32_t notesWidth) {
    const bool shownVertices = showvertices;
    showvertices = false;
    const TColor back =
        selected || highlighted ? r_colour::FadeColour(0xEAC8AC, kWhite, 70) : kWhite;
    canvas.brush().setColor(back);
    canvas.fillRect(box);
    canvas.pen().setColor(0xF0F0F0);
    canvas.pen().setWidth(1);
    // The box excludes its bottom edge, so the dividing line is drawn on the last row of pixels
    // inside it.
    canvas.moveTo(box.left, box.bottom - 1);
    canvas.lineTo(box.right, box.bottom - 1);

    const int32_t a = gp(65);
    const int32_t standard = standardPoints();
    canvas.font().setSize(standard);
    canvas.font().setColor(ghost ? kGrey : 0);
    const int32_t nameHeight =
        fontman->WordWrap(canvas, box.left + a + gp(8), box.top + gp(4),
                          box.right - box.left - a - gp(10), legendText(entry));

    canvas.font().setSize(7);
    if (!entry.notes.empty()) {
        canvas.font().setColor(0xB48C8C);
        // Under the name, which starts gp(4) down.
        fontman->WordWrap(canvas, box.left + a + gp(12), box.top + gp(4) + nameHeight + gp(2),
                          notesWidth, entry.notes);
    }
    const int32_t right = box.right - gp(4);
    // A negative number means no style number to show. The whole text is written in grey and the
    // number again on top; as both end at the same right edge, the digits coincide. Red marks a
    // number that is not unique.
    if (entry.UserStyleNum >= 0) {
        const std::string number = std::to_string(entry.UserStyleNum);
        canvas.font().setColor(kGrey);
        rightText(canvas, right, box.top + gp(20), word("style", "style number") + ": " + number);
        canvas.font().setColor(entry.unique ? 0 : kRed);
        rightText(canvas, right, box.top + gp(20), number);
    }
    const int32_t priority = entry.getvalue(kPriorityCode);
    if (priority > 0) {
        const std::string number = std::to_string(priority);
        canvas.font().setColor(kGrey);
        rightText(canvas, right, box.top + gp(32), word("style", "drawing order") + ": " + number);
        canvas.font().setColor(r_colour::FadeColour(kBlue, kGrey, 50));
        rightText(canvas, right, box.top + gp(32), number);
    }
    if (!entry.category.empty()) {
        // Bars separate the categories: "roads|paths" is shown as "roads, paths" with the plural
        // label.
        const bool several = entry.category.find('|') != std::string::npos;
        std::string shown;
        for (char c : entry.category)
            shown += c == '|' ? std::string(", ") : std::string(1, c);
        const std::string label = word("style", several ? "categories" : "category") + ": ";
        const int32_t y = box.bottom - gp(14);
        canvas.font().setColor(kBlue);
        rightText(canvas, right, y, shown);
        canvas.font().setColor(kGrey);
        // The label ends where the category text begins, so that text's width is measured in the
        // same font it was drawn in.
        rightText(canvas, right - canvas.textWidth(shown), y, label);
    }

    canvas.font().setSize(standard);
    canvas.font().setColor(0);
    canvas.brush().setColor(kWhite);
    const TRect patch{box.left, box.top, box.left + a, box.top + gp(32)};
    canvas.fillRect(patch);
    // Without the system settings a density of 4 pixels a millimetre is assumed for the sample.
    DrawPreview(canvas, patch, os ? os->getppmm() : 4, entry);
    showvertices = shownVertices;
}

} // namespace qv

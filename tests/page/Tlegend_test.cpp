/*
 * Draws legends from style set files into small bitmaps and judges the layout by where ink
 * appears. A test writes its entries and legend sizes to a file in the test home, passes the path
 * to Draw with a box in pixels, and measures columns, separators and samples at 4 pixels per mm.
 * The file is the link between the style set and the legend, so rewriting it between drawings
 * shows whether a change is picked up. Further checks cover the column arithmetic alone, extreme
 * sizes, and that drawing leaves the stored settings as they were.
 */
#include "page/Tlegend.h"

#include "foundation/TfontMan.h"
#include "foundation/r_Font.h"
#include "objects/Tgob.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "styles/StylesFixture.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "styles/r_fancyStyle.h"

#include "page/PageDrawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace qv::test::Tlegend_test {
namespace {

using plat::TRect;
using plat::gfx::Bitmap;
using plat::gfx::PixelFormat;

constexpr double P = 4; // pixels per mm

// Both flags default to off, so {"Heath"} is a plain entry and {"Woodland", false, true} is marked
// as a break but has no line.
struct Entry {
    std::string name;
    bool withLine = false;
    bool withBreak = false;
};

class TlegendTest : public StylesWithFonts {
protected:
    // A style set file of polygon entries 10 mm high, font 3 mm, columns 40 mm wide with 5 mm
    // patches.
    std::string styleFile(const std::vector<Entry>& entries, const std::string& name = "l.styles") {
        TmicroLibrary lib;
        lib.clearDefaults();
        lib.legFontSize = 3;
        lib.legColumnWidth = 40;
        lib.legPatchWidth = 5;
        for (const Entry& e : entries) {
            // The reference is used up before the next add, so it does not matter whether adding
            // moves the items.
            TmicroLibraryItem& item = *lib.getItem(lib.add(3));
            item.name = e.name;
            item.heightmm = 10;
            item.legGap = 2;
            item.withLine = e.withLine;
            item.withBreak = e.withBreak;
        }
        // The same name gives the same path, so a second call replaces the earlier file. The test
        // of a changed file relies on this.
        const std::string file = home->path() + name;
        // An ASSERT macro cannot be used here, because it returns without a value and this
        // function returns a string.
        EXPECT_TRUE(lib.savetofile(file));
        return file;
    }
    struct Sheet : InkSheet {
        using InkSheet::InkSheet;
        // Looks over the full height of the sheet. A negative right edge from ink is read as no
        // ink found.
        [[nodiscard]] bool inkIn(int32_t x0, int32_t x1) const {
            return ink({x0, 0, x1, bm.height()}).right >= 0;
        }
        // The longest run of black pixels in a row between x0 and x1.
        [[nodiscard]] int32_t blackRun(int32_t y, int32_t x0, int32_t x1) const {
            int32_t best = 0, run = 0;
            for (int32_t x = x0; x < x1; ++x) {
                // Only exact black extends a run. Any other value, such as the grey of a smoothed
                // edge, sets it back to 0.
                run = bm.pixel(x, y) == 0 ? run + 1 : 0;
                best = std::max(best, run);
            }
            return best;
        }
    };
};

TEST_F(TlegendTest, ColumnsShareTheWholeWidth) {
    struct Case {
        const char* name;
        double font, column, width;
        int32_t n;
        double pitch;
    };
    // The expected pitches equal (width + font) / n, with the font size as the gap between
    // columns: (100 + 3) / 2 = 51.5 and (20 + 3) / 1 = 23. A width of 100 holds two columns of 40
    // with their gap of 3, but not three. A box narrower than a column, or a column width of zero
    // or less, still gives one column, so the division has no zero divisor.
    const Case cases[] = {
        {.name = "two columns", .font = 3, .column = 40, .width = 100, .n = 2, .pitch = 51.5},
        {.name = "narrower than a column",
         .font = 3,
         .column = 40,
         .width = 20,
         .n = 1,
         .pitch = 23},
        {.name = "no width per column", .font = 0, .column = 0, .width = 100, .n = 1, .pitch = 100},
        {.name = "negative width per column",
         .font = 2,
         .column = -5,
         .width = 100,
         .n = 1,
         .pitch = 102},
    };
    for (const Case& c : cases) {
        int32_t n = 0;
        double pitch = 0;
        Tlegend::columns(c.font, c.column, c.width, n, pitch);
        EXPECT_EQ(n, c.n) << c.name;
        EXPECT_DOUBLE_EQ(pitch, c.pitch) << c.name;
    }
}

TEST_F(TlegendTest, NothingWithoutAFileOrEntries) {
    Tlegend legend(nullptr);
    Sheet s(400, 200);
    // An empty path comes first, then a readable file that holds no entries. Neither may leave a
    // mark on the sheet.
    legend.Draw(s.canvas, {0, 0, 400, 200}, "", P);
    legend.Draw(s.canvas, {0, 0, 400, 200}, styleFile({}), P);
    EXPECT_FALSE(s.inkIn(0, 400));
}

TEST_F(TlegendTest, EntriesFillColumnsAndTheStoredWidthStays) {
    // 100 mm wide, 25 mm high: two entries of 10 mm in a column, so three take two columns.
    const std::string file = styleFile({{"Heath"}, {"Marsh"}, {"Woodland"}});
    Tlegend legend(nullptr);
    Sheet s(420, 120);
    legend.Draw(s.canvas, {0, 0, 400, 100}, file, P);
    // The first column is 51.5 - 3 = 48.5 mm wide and ends at pixel 194; the second starts at 51.5
    // x 4 = 206. The two ranges stay clear of the gap between them.
    EXPECT_TRUE(s.inkIn(0, 190));
    EXPECT_TRUE(s.inkIn(206, 400)) << "the second column starts at 51.5 mm";
    EXPECT_DOUBLE_EQ(legend.localMs->microLibrary->legColumnWidth, 40)
        << "the drawing's column width is put back";
    TmicroLibrary back(file);
    EXPECT_DOUBLE_EQ(back.legColumnWidth, 40) << "and the file is not written";

    Sheet narrow(420, 120);
    // 80 pixels are 20 mm, less than one column of 40 mm. The search to the right of 80 would
    // catch both text running over the edge and an unwanted second column.
    legend.Draw(narrow.canvas, {0, 0, 80, 100}, file, P);
    EXPECT_TRUE(narrow.inkIn(0, 80));
    EXPECT_FALSE(narrow.inkIn(80, 420)) << "one column, clipped to the box";
}

TEST_F(TlegendTest, ABreakFirstInItsColumnLeavesNoEmptyColumn) {
    // 150 mm: three columns at 51 mm. The third entry overflows into the second column and is
    // also marked as a break: it stays there, and the fourth joins it.
    const std::string file =
        styleFile({{"Heath"}, {"Marsh"}, {"Woodland", false, true}, {"Scrub"}});
    Tlegend legend(nullptr);
    Sheet s(620, 120);
    legend.Draw(s.canvas, {0, 0, 600, 100}, file, P);
    EXPECT_TRUE(s.inkIn(204, 400));
    // The pitch is (150 + 3) / 3 = 51 mm, so columns start at pixels 0, 204 and 408. Obeying the
    // break after the overflow would move Woodland on to 408 and leave the second column empty.
    EXPECT_FALSE(s.inkIn(408, 620)) << "no entry in the third column";
}

TEST_F(TlegendTest, TheFirstEntryOfAColumnHasNoSeparator) {
    const std::string file = styleFile({{"Heath", true}, {"Marsh", true}, {"Woodland", true}});
    Tlegend legend(nullptr);
    Sheet s(420, 120);
    legend.Draw(s.canvas, {0, 0, 400, 100}, file, P);
    // The separator sits halfway into the entry's 2 mm gap: 4 pixels below its top.
    const int32_t column = static_cast<int32_t>(std::nearbyint(48.5 * P));
    // Entries are 40 pixels high, so the second one's line is on row 44. A column is 48.5 x 4 =
    // 194 pixels wide and the run must exceed 174 of them. Below, where no separator may be, the
    // limit is half a column, which leaves room for short black runs from other drawing.
    EXPECT_GT(s.blackRun(40 + 4, 0, 200), column * 9 / 10) << "the second entry's line";
    EXPECT_LT(s.blackRun(4, 0, 200), column / 2) << "none over the first";
    EXPECT_LT(s.blackRun(4, 206, 410), column / 2) << "none over the second column's first";
}

// A line row's sample and a polygon row's patch both start a millimetre into the sample box,
// whatever the line is made of: the ink of wide strokes, their dashes, end marks, back lines,
// symbols and side effects starts where the patch starts, and stays in its sample box.
TEST_F(TlegendTest, ALineSampleStartsWhereAPolygonPatchStarts) {
    // Turns a style key and its text into the code and value that an item stores. An unknown key
    // is reported by name, as a wrong code could otherwise pass for a style without effect.
    auto pair = [](const std::string& key, const std::string& value) {
        const int32_t code = r_fancyStyle::strToCode(key);
        EXPECT_GT(code, 0) << key;
        return TPoint{code, r_fancyStyle::textToValue(code, value)};
    };
    struct Case {
        const char* name;
        Tpoints codes;
        // Symbols at vertices draw a zigzag whose ends both come in: within a pixel.
        int32_t tolerance = 0;
    };
    const std::vector<Case> cases = {
        {.name = "the default line", .codes = {}},
        {.name = "1 mm", .codes = {pair("line.width", "1")}},
        {.name = "3 mm", .codes = {pair("line.width", "3")}},
        {.name = "3 mm dashed", .codes = {pair("line.width", "3"), pair("line.type", "dashed")}},
        {.name = "2 mm with blob ends",
         .codes = {pair("line.width", "2"), pair("line.start.type", "blob"),
                   pair("line.start.size", "4"), pair("line.finish.type", "blob"),
                   pair("line.finish.size", "4")}},
        {.name = "a wide back line",
         .codes = {pair("line.width", "1"), pair("line.back line", "yes"),
                   pair("line.back extra width", "2"), pair("line.back colour", "255")}},
        {.name = "symbols along it",
         .codes = {pair("line.symbols", "yes"), pair("line.symbol.type", "solid square"),
                   pair("line.symbol.size", "3")}},
        {.name = "symbols at its vertices",
         .codes = {{18116, 1},
                   pair("line.symbols", "yes"),
                   pair("line.symbol.type", "solid square"),
                   pair("line.symbol.size", "3")},
         .tolerance = 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TmicroLibrary lib;
        lib.clearDefaults();
        lib.legFontSize = 3;
        lib.legColumnWidth = 40;
        lib.legPatchWidth = 10;
        // The order matters: the polygon takes the upper row and the line the lower one, and the
        // two measured areas below depend on that.
        for (int32_t type : {obPolygon, obLine}) {
            TmicroLibraryItem& item = *lib.getItem(lib.add(type));
            item.name = "Row";
            item.heightmm = 10;
            item.legGap = 2;
            if (type == obLine)
                item.codes = c.codes;
        }
        // The file is replaced for each case and read by a new Tlegend, so no style carries over
        // from the case before.
        const std::string file = home->path() + "rows.styles";
        ASSERT_TRUE(lib.savetofile(file));
        Tlegend legend(nullptr);
        Sheet s(220, 120);
        // The box starts at pixel 10 while the measuring starts at 0, so ink that spills out to
        // the left shows up as a smaller left edge.
        legend.Draw(s.canvas, {10, 0, 210, 100}, file, P);
        const TRect patch = s.ink({0, 0, 10 + 40, 48});
        // The first row is 40 pixels high and the second begins with its 2 mm gap, so the line's
        // sample lies below 40 + 8 = 48. The sample box is the 10 mm patch width, 40 pixels from
        // pixel 10.
        const TRect wave = s.ink({0, 48, 10 + 40, 100});
        // Both checks are fatal because the left edges compared below mean nothing when no ink was
        // found.
        ASSERT_GE(patch.right, 0) << "the polygon patch";
        ASSERT_GE(wave.right, 0) << "the line sample";
        EXPECT_EQ(patch.left, 10 + 4);
        EXPECT_NEAR(wave.left, patch.left, c.tolerance);
        EXPECT_LT(wave.right, 10 + 40) << "the sample stays in its box";
    }
}

TEST_F(TlegendTest, AChangedStyleFileShowsAtTheNextDrawing) {
    const std::string file = styleFile({{"Heath"}});
    // One legend makes both drawings, so a style set kept from the first would make the second
    // fail.
    Tlegend legend(nullptr);
    Sheet before(420, 120);
    legend.Draw(before.canvas, {0, 0, 400, 100}, file, P);
    // A single 10 mm entry fits the first column, so nothing may appear from pixel 206 on. With
    // three entries the third moves there.
    EXPECT_FALSE(before.inkIn(206, 420));
    (void)styleFile({{"Heath"}, {"Marsh"}, {"Woodland"}});
    Sheet after(420, 120);
    legend.Draw(after.canvas, {0, 0, 400, 100}, file, P);
    EXPECT_TRUE(after.inkIn(206, 420));
}

TEST_F(TlegendTest, ALegendFileOfAnySizesIsLaidOutAndDrawnWithoutOverflow) {
    // Written by the style set's own writer, read back by its reader, as a file from elsewhere.
    struct Case {
        const char* name;
        // A plain function pointer is enough, as the lambdas below capture nothing.
        void (*spoil)(TmicroLibrary&);
    };
    const Case cases[] = {
        {"font size 1e9", [](TmicroLibrary& l) { l.legFontSize = 1e9; }},
        {"title size 1e300",
         [](TmicroLibrary& l) {
             l.legTitle = "Key";
             l.legTitleSize = 1e300;
         }},
        {"negative font", [](TmicroLibrary& l) { l.legFontSize = -1e300; }},
        {"column and patch",
         [](TmicroLibrary& l) {
             l.legColumnWidth = 1e300;
             l.legPatchWidth = -1e300;
         }},
        {"vertical space", [](TmicroLibrary& l) { l.legSpace = 1e300; }},
        {"entry heights and gaps",
         [](TmicroLibrary& l) {
             for (auto& e : l.a) {
                 e->heightmm = 1e300;
                 e->legGap = -1e300;
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a freshly written file, so the extreme values of one do not add to
        // those of the next.
        const std::string file = styleFile({{"Heath"}, {"Marsh"}, {"Woodland"}});
        {
            TmicroLibrary lib(file);
            c.spoil(lib);
            ASSERT_TRUE(lib.savetofile(file));
        }
        // Two separate copies are read: one goes to NaturalHeight, the other stays untouched for
        // comparison. Comparing with the copy and not with 1e300 keeps the check valid whatever
        // the writer and reader make of such a number.
        TmicroLibrary read(file);
        TmicroLibrary original(file);
        Tlegend legend(nullptr);
        Sheet s(420, 120);
        legend.Draw(s.canvas, {10, 10, 410, 110}, file, P);
        // The box covers rows 10 to 109. The ten rows above it and the ten below are searched
        // across the whole sheet.
        EXPECT_FALSE(s.ink({0, 0, 420, 10}).right >= 0) << "nothing outside the box";
        EXPECT_FALSE(s.ink({0, 110, 420, 120}).right >= 0) << "nothing outside the box";
        // Heights such as 1e300 mm do not fit an int32_t, and converting them unbounded would be
        // undefined, so the result has to be limited first and may not turn negative.
        const int32_t h = legend.NaturalHeight(s.canvas, read, P, 100);
        EXPECT_GE(h, 0);
        // The file's values are what the drawing leaves behind.
        EXPECT_EQ(read.legFontSize, original.legFontSize);
        EXPECT_EQ(read.a.front()->heightmm, original.a.front()->heightmm);
    }
}

} // namespace
} // namespace qv::test::Tlegend_test

#include "StylesFixture.h"
#include "bitmap/Tbm24.h"
#include "foundation/TfontMan.h"
#include "foundation/r_Font.h"
#include "objects/Tgob.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "styles/TmicroSymbols.h"
#include "support/BitmapInk.h"
#include "support/Golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

namespace qv::test::Legend_test {
namespace {

// A white bitmap with a canvas, a style object and a style set whose entries the tests add.
class LegendTest : public StylesFixture {
protected:
    void SetUp() override {
        StylesFixture::SetUp();
        ms = std::make_unique<TmicroStyle>();
        // The built-in symbols beside the test data, wherever the tests run from.
        ms->fsymbols = std::make_unique<TmicroSymbols>(
            (std::filesystem::path(goldenFolder()).parent_path().parent_path() / "resources" /
             "symbols.ini")
                .string());
        lib = std::make_unique<TmicroLibrary>();
        lib->a.clear();
    }
    void TearDown() override {
        canvas.reset();
        lib.reset();
        ms.reset();
        StylesFixture::TearDown();
    }
    void paper(int32_t w, int32_t h) {
        canvas.reset();
        bm.setsize(w, h);
        bm.fillWhite();
        canvas = std::make_unique<plat::gfx::Canvas>(bm.getBMdc());
        canvas->brush().setColor(0xFFFFFF);
    }
    TmicroLibraryItem& entry(int32_t obtype, const std::string& name, const Tpoints& codes = {}) {
        auto e = std::make_unique<TmicroLibraryItem>();
        e->obtype = obtype;
        e->name = name;
        e->codes = codes;
        e->legLabel.clear();
        lib->a.push_back(std::move(e));
        return *lib->a.back();
    }
    const plat::gfx::Bitmap& shot() { return *bm.getBitmap(); }

    Tbm24 bm;
    std::unique_ptr<plat::gfx::Canvas> canvas;
    std::unique_ptr<TmicroStyle> ms;
    std::unique_ptr<TmicroLibrary> lib;
};

// The title takes the height that measureLegendTitle answers: its ink lies above the space
// that follows it, and the first row begins right below.
TEST_F(LegendTest, TitleTakesTheMeasuredHeight) {
    struct Case {
        const char* name;
        const char* title;
        double size;
        double space;
        double k;
    };
    const Case cases[] = {
        {.name = "none", .title = "", .size = 3.5, .space = 2, .k = 4},
        {.name = "plain", .title = "HEATH", .size = 3.5, .space = 0, .k = 4},
        {.name = "spaced", .title = "HEATH", .size = 3.5, .space = 3, .k = 4},
        {.name = "fine", .title = "HEATH", .size = 5, .space = 1.5, .k = 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paper(600, 200);
        lib->legTitle = c.title;
        lib->legTitleSize = c.size;
        lib->legSpace = c.space;
        lib->legTitleBold = true;
        const int32_t measured = TmicroStyle::measureLegendTitle(*lib, c.k);
        EXPECT_EQ(ms->DrawlegendTitle(*canvas, 10, 20, c.k, *lib), measured);
        const TRect ink = inkBox(shot());
        if (*c.title == 0) {
            EXPECT_EQ(measured, 0);
            EXPECT_TRUE(ink.isEmpty());
            continue;
        }
        const int32_t titleHeight = plat::round32(c.size * 1.7 * c.k);
        EXPECT_EQ(measured, titleHeight + plat::round32(c.space * c.k));
        // Written a millimetre in and half a millimetre down, capitals size millimetres high.
        EXPECT_GE(ink.left, 10 + c.k);
        EXPECT_LE(ink.left, 10 + c.k + c.size * c.k / 5);
        EXPECT_NEAR(ink.top, 20 + plat::round32(0.5 * c.k), 1);
        EXPECT_NEAR(ink.height(), c.size * c.k, 2);
        EXPECT_LE(ink.bottom, 20 + titleHeight);
    }
}

// Row 0 of a legend with a title writes the title above the row and moves the row down by what
// measureLegendTitle answers (and the row's own gap): the sample's outline starts a margin below.
TEST_F(LegendTest, FirstRowSitsBelowTheMeasuredTitle) {
    struct Case {
        const char* name;
        double space;
        double gap;
        double k;
    };
    const Case cases[] = {
        {.name = "tight", .space = 0, .gap = 0, .k = 4},
        {.name = "spaced", .space = 2, .gap = 3, .k = 4},
        {.name = "fine", .space = 1.5, .gap = 1, .k = 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lib->a.clear();
        lib->legTitle = "KEY";
        lib->legSpace = c.space;
        TmicroLibraryItem& e = entry(obPolygon, "Heath");
        e.legBorder = 2; // thin solid black
        e.legGap = c.gap;
        paper(400, 300);
        const int32_t top = 6;
        ms->DrawLegendItem(*canvas, 0, top, c.k, 0, *lib);
        const int32_t patch = plat::round32(lib->legPatchWidth * c.k);
        const int32_t title = TmicroStyle::measureLegendTitle(*lib, c.k);
        const int32_t rowTop = top + title + plat::round32(c.gap * c.k);
        // Black in the patch below the title's own part of the picture.
        TRect outline{400, 300, 0, 0};
        for (int32_t y = top + title - plat::round32(c.space * c.k); y < 300; ++y)
            for (int32_t x = 0; x < patch; ++x)
                if (shot().pixel(x, y) == 0) {
                    outline.left = std::min(outline.left, x);
                    outline.top = std::min(outline.top, y);
                    outline.right = std::max(outline.right, x + 1);
                }
        // The title's ink ends above the row; the outline is the sample's, inside the patch.
        const TRect titleInk = [&] {
            TRect r{};
            for (int32_t y = 0; y < rowTop && r.isEmpty(); ++y)
                for (int32_t x = 0; x < 400; ++x)
                    if (shot().pixel(x, y) != 0xFFFFFF)
                        r = {x, y, x + 1, y + 1};
            return r;
        }();
        EXPECT_FALSE(titleInk.isEmpty());
        EXPECT_NEAR(outline.left, plat::round32(c.k), 1);
        EXPECT_NEAR(outline.right, patch - plat::round32(c.k) + 1, 1);
        EXPECT_NEAR(outline.top, rowTop + plat::round32(c.k), 1);
    }
}

// The least height of a row covers what a row of that height writes: the lowest ink of its
// texts lies within it, and it is not much more than that.
TEST_F(LegendTest, LeastRowHeightHoldsTheDrawnTexts) {
    struct Case {
        const char* name;
        const char* title;
        const char* text;
        const char* notes;
        int32_t index;
    };
    const Case cases[] = {
        {.name = "one line", .title = "", .text = "Heath", .notes = "", .index = 1},
        {.name = "wrapped",
         .title = "",
         .text = "Heath and moorland above the enclosed fields",
         .notes = "",
         .index = 1},
        {.name = "notes",
         .title = "",
         .text = "Heath and moorland above the enclosed fields",
         .notes = "Open access land|Grazed in summer by sheep and ponies from the farms below",
         .index = 1},
        {.name = "title", .title = "KEY", .text = "Heath", .notes = "Grazed", .index = 0},
    };
    constexpr double k = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lib->a.clear();
        lib->legTitle = c.title;
        lib->legSpace = 2;
        lib->legColumnWidth = 60;
        lib->legPatchWidth = 15;
        entry(obPoint, "first");
        TmicroLibraryItem& e = entry(obPoint, c.text);
        e.notes = c.notes;
        if (c.index == 0)
            std::swap(lib->a[0], lib->a[1]);
        paper(300, 300);
        const int32_t least = ms->LegendItemMinHeight(*canvas, *lib, k, c.index);
        // A row exactly as high as that.
        lib->a[static_cast<std::size_t>(c.index)]->heightmm = least / k;
        const int32_t top = 10;
        ms->DrawLegendItem(*canvas, 0, top, k, c.index, *lib);
        // The texts lie right of the patch; the row proper starts after the gap (and the title).
        const int32_t patch = plat::round32(lib->legPatchWidth * k);
        const TRect ink = pixelBox(shot(), [](int32_t colour) { return colour != 0xFFFFFF; });
        ASSERT_FALSE(ink.isEmpty());
        const TRect texts = [&] {
            TRect r{};
            for (int32_t y = shot().height() - 1; y >= 0 && r.isEmpty(); --y)
                for (int32_t x = patch; x < shot().width(); ++x)
                    if (shot().pixel(x, y) != 0xFFFFFF) {
                        r = {x, y, x + 1, y + 1};
                        break;
                    }
            return r;
        }();
        const int32_t rowTop = top + plat::round32(lib->legSpace * k);
        EXPECT_LE(texts.bottom - rowTop, least);
        EXPECT_GT(texts.bottom - rowTop, least / 2);
    }
}

// The on-screen list: 32 design pixels, 12 more for a drawing order and for categories, or the
// height of the name and notes when that is more.
TEST_F(LegendTest, ScreenEntryHeights) {
    paper(100, 100);
    canvas->font().setSize(11);
    EXPECT_EQ(ms->ScreenLegendItemHeight(*canvas, 200, nullptr), 0);
    TmicroLibraryItem& e = entry(obLine, "Footpath");
    EXPECT_EQ(ms->ScreenLegendItemHeight(*canvas, 200, &e), os->gp(32));
    e.setvalue(20013, 5);
    EXPECT_EQ(ms->ScreenLegendItemHeight(*canvas, 200, &e), os->gp(32) + os->gp(12));
    e.category = "paths|rights of way";
    EXPECT_EQ(ms->ScreenLegendItemHeight(*canvas, 200, &e), os->gp(32) + 2 * os->gp(12));
    e.notes = "one|two|three|four|five|six|seven";
    const int32_t withNotes = ms->ScreenLegendItemHeight(*canvas, 200, &e);
    EXPECT_GT(withNotes, os->gp(32) + 2 * os->gp(12));
    e.notes += "|eight";
    EXPECT_GT(ms->ScreenLegendItemHeight(*canvas, 200, &e), withNotes);
    EXPECT_EQ(canvas->font().size(), 11);
}

// A printed legend of four rows at 4 pixels a millimetre: the title, a row with a long name
// wrapped beside its sample, a row with notes under its name, a row after a gap with a separator
// line halfway into it, and the rows' spacing. The shapes are exact; the text is antialiased, so a
// channel may differ by 24 and 80 pixels may differ by more.
TEST_F(LegendTest, PrintedLegendGolden) {
    constexpr double k = 4;
    lib->legTitle = "Key to the walks";
    lib->legTitleBold = true;
    lib->legTitleColour = 0x603000;
    lib->legSpace = 1.5;
    lib->legColumnWidth = 70;
    lib->legPatchWidth = 18;
    entry(obLine, "Footpath", {{10007, 0x0000C0}, {10001, 50}}).heightmm = 7;
    TmicroLibraryItem& heath = entry(obPolygon, "Heath and moorland above the enclosed fields",
                                     {{601, 1}, {603, 0x80D0A0}});
    heath.heightmm = 10;
    TmicroLibraryItem& car = entry(obPoint, "Car park", {{8001, 3}, {8005, 0xC00000}});
    car.notes = "Pay and display|Closed at dusk";
    car.heightmm = 12;
    TmicroLibraryItem& text = entry(obText, "Place names");
    text.legName = "Settlements";
    text.legGap = 4;
    text.withLine = true;
    text.heightmm = 8;
    paper(300, 260);
    int32_t top = 4;
    for (int32_t i = 0; i < 4; ++i) {
        ms->DrawLegendItem(*canvas, 4, top, k, i, *lib);
        const TmicroLibraryItem& e = *lib->a[static_cast<std::size_t>(i)];
        top += plat::round32((e.heightmm + e.legGap + lib->legSpace) * k) +
               (i == 0 ? plat::round32(lib->legTitleSize * 1.7 * k) : 0);
    }
    // The separator: black, px(0.1) = 0.4, so one pixel, halfway into the gap of the last row.
    const int32_t lastTop = top - plat::round32((8 + 4 + 1.5) * k);
    const int32_t lineY = lastTop + plat::round32((4 + 1.5) * k) - plat::round32((4 + 1.5) / 2 * k);
    EXPECT_EQ(shot().pixel(4, lineY), 0);
    EXPECT_EQ(shot().pixel(4 + 279, lineY), 0);
    expectGolden(shot(), "styles/legend_golden.png", 24, 80);
}

// An entry's notes start under its name, not over it, and end inside the entry's height.
TEST_F(LegendTest, ScreenEntryNotesUnderTheName) {
    for (const char* name : {"Footpath", "Footpath and bridleway across the open common land"}) {
        SCOPED_TRACE(name);
        lib->a.clear();
        TmicroLibraryItem& e = entry(obPolygon, name);
        e.UserStyleNum = -1;
        e.notes = "Public rights of way|Shown in red|Kept by the parish";
        paper(300, 200);
        const int32_t h = ms->ScreenLegendItemHeight(*canvas, 150, &e);
        ms->DrawScreenLegendItem(*canvas, {0, 0, 300, h}, e, false, false, 150);
        const int32_t textLeft = os->gp(65);
        auto rows = [&](auto keep) {
            TRect r{300, 200, 0, 0};
            for (int32_t y = 0; y < 200; ++y)
                for (int32_t x = textLeft; x < 300; ++x)
                    if (keep(shot().pixel(x, y))) {
                        r.top = std::min(r.top, y);
                        r.bottom = std::max(r.bottom, y + 1);
                    }
            return r;
        };
        // The name in black; the notes in (140, 140, 180), bluer than they are red.
        const TRect nameInk = rows([](int32_t c) {
            return (c & 0xFF) < 80 && ((c >> 8) & 0xFF) < 80 && ((c >> 16) & 0xFF) < 80;
        });
        const TRect notesInk = rows([](int32_t c) {
            const int32_t r = c & 0xFF, b = (c >> 16) & 0xFF;
            return b - r > 20 && r < 200;
        });
        ASSERT_LT(nameInk.top, nameInk.bottom);
        ASSERT_LT(notesInk.top, notesInk.bottom);
        EXPECT_LE(nameInk.bottom, notesInk.top);
        EXPECT_LE(notesInk.bottom, h - 1);
    }
}

// On-screen entries: a unique number in black, a duplicate in red, a drawing order, one category
// and two, notes, a selected entry's tint. Text is antialiased: a channel may differ by 24 and
// 120 pixels may differ by more.
TEST_F(LegendTest, ScreenListGolden) {
    TmicroLibraryItem& unique = entry(obPoint, "Car park", {{8001, 3}, {8005, 0xC00000}});
    unique.UserStyleNum = 12;
    unique.unique = true;
    unique.category = "parking";
    TmicroLibraryItem& duplicate =
        entry(obLine, "Footpath", {{10007, 0x0000C0}, {10001, 50}, {20013, 3}});
    duplicate.UserStyleNum = 7;
    duplicate.category = "a|b";
    duplicate.notes = "Public rights of way|Shown in red";
    TmicroLibraryItem& plain = entry(obPolygon, "Heath", {{601, 1}, {603, 0x80D0A0}});
    plain.UserStyleNum = -1;
    const int32_t width = 320;
    paper(width, 3 * 80);
    int32_t top = 0;
    for (int32_t i = 0; i < 3; ++i) {
        const TmicroLibraryItem& e = *lib->a[static_cast<std::size_t>(i)];
        const int32_t h = ms->ScreenLegendItemHeight(*canvas, 200, &e);
        ms->DrawScreenLegendItem(*canvas, {0, top, width, top + h}, e, false, i == 1, 200);
        top += h;
    }
    // The duplicate's number is red; the unique one's is not.
    auto reddish = [](int32_t c) {
        return (c & 0xFF) > 200 && ((c >> 8) & 0xFF) < 90 && ((c >> 16) & 0xFF) < 90;
    };
    const TRect red = pixelBox(shot(), reddish);
    EXPECT_FALSE(red.isEmpty());
    EXPECT_GE(red.top, ms->ScreenLegendItemHeight(*canvas, 200, lib->a[0].get()));
    expectGolden(shot(), "styles/stylelist_golden.png", 24, 120);
}

} // namespace
} // namespace qv::test::Legend_test

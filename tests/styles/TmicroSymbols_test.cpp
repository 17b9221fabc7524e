#include "styles/TmicroSymbols.h"

#include "StylesFixture.h"
#include "foundation/TQVini.h"
#include "foundation/r_Font.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/gfx/MetafileDC.h"
#include "platform/sys/TStringList.h"
#include "styles/TmicroStyle.h"
#include "support/TimeRatio.h"
#include "symbols/TsymbolElements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace qv::test::TmicroSymbols_test {
namespace {

namespace g = plat::gfx;

constexpr TColor kWhite = 0xFFFFFF;

// Where drawings are left for a person to look at, and where the reviewed ones are kept.
std::string outputFolder() {
    const char* build = std::getenv("QV_BUILD_DIR");
    std::filesystem::path dir = build
                                    ? std::filesystem::path(build)
                                    : std::filesystem::read_symlink("/proc/self/exe").parent_path();
    dir /= "test-output";
    std::filesystem::create_directories(dir);
    return dir.string();
}

std::string goldenFolder() {
    const char* data = std::getenv("QV_TEST_DATA");
    if (data)
        return data;
    return (std::filesystem::path(__FILE__).parent_path().parent_path() / "data").string();
}

// A white 24-bit bitmap with a canvas on it.
struct Surface {
    g::Bitmap bm;
    g::DC dc;
    g::Canvas cv;
    Surface(int32_t w, int32_t h) : bm(w, h, g::PixelFormat::Bgr24), dc(&bm), cv(&dc) {
        bm.fillBytes(0xFF);
    }
    [[nodiscard]] TColor at(int32_t x, int32_t y) const { return bm.pixel(x, y); }
    // The box (right and bottom included) of every pixel that is not white; empty when none.
    [[nodiscard]] TRect inked() const {
        TRect r{0, 0, -1, -1};
        for (int32_t y = 0; y < bm.height(); ++y)
            for (int32_t x = 0; x < bm.width(); ++x)
                if (at(x, y) != kWhite) {
                    if (r.right < r.left)
                        r = TRect{x, y, x, y};
                    r.left = std::min(r.left, x);
                    r.top = std::min(r.top, y);
                    r.right = std::max(r.right, x);
                    r.bottom = std::max(r.bottom, y);
                }
        return r;
    }
    [[nodiscard]] int count(TColor c) const {
        int n = 0;
        for (int32_t y = 0; y < bm.height(); ++y)
            for (int32_t x = 0; x < bm.width(); ++x)
                n += at(x, y) == c ? 1 : 0;
        return n;
    }
};

// A built-in symbol of the given code read from definition text (without code and "=").
TsymbolElements& define(TmicroSymbols& ms, int32_t code, const std::string& elements) {
    TsymbolElements& sy = *ms.getSymbolFromIndex(ms.add());
    sy.setdef(std::to_string(code) + "=s" + std::to_string(code) + ";" + elements);
    sy.code = code;
    return sy;
}

bool sameBox(const TRect& a, const TRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(TmicroSymbols, MissingSymbolIsAGreyDiscWithATwelvePixelBox) {
    TmicroSymbols ms;
    Surface s(40, 40);
    ms.DrawSymbol(s.cv, 20, 20, 30, 1, 255, 255, 0.0, nullptr);
    EXPECT_TRUE(sameBox(ms.lastSymbolBox, TRect{14, 14, 26, 26}));
    EXPECT_EQ(s.at(20, 20), 0xDCDCDC);
    // No outline: the disc is grey to its rim. A shape without a pen leaves out its right and
    // bottom pixel too, so the ellipse (14, 14, 26, 26) inks columns and rows 14 to 24.
    EXPECT_TRUE(sameBox(s.inked(), TRect{14, 14, 24, 24}));
    EXPECT_EQ(s.count(0xDCDCDC) + s.count(kWhite), 40 * 40);
}

// While the id bitmap is painted the placeholder of a missing symbol takes the forced colour
// too: grey there would be read as the object of index 0xDCDCDC.
TEST(TmicroSymbols, MissingSymbolTakesTheForcedColour) {
    TmicroSymbols ms;
    ms.overrideColours = true;
    ms.solidPictures = true;
    ms.forcedColour = 70000;
    Surface s(40, 40);
    ms.DrawSymbol(s.cv, 20, 20, 30, 1, 255, 255, 0.0, nullptr);
    EXPECT_EQ(s.at(20, 20), 70000);
    EXPECT_EQ(s.count(70000) + s.count(kWhite), 40 * 40);
}

// Design y grows upwards and a positive rotation turns clockwise on the screen: a bar from the
// origin straight up ends above the point unturned, right of it at 90 degrees and left of it
// at -90 degrees.
TEST(TmicroSymbols, PositiveRotationTurnsClockwise) {
    TmicroSymbols ms;
    TsymbolElements& bar =
        define(ms, 7, "polygon,255:255,4,-10.00,0.00,10.00,0.00,10.00,90.00,-10.00,90.00,0.00");
    struct Case {
        const char* name;
        double degrees;
        TRect within; // the ink lies inside, right and bottom included
    };
    // 200 units to 20 pixels about (30, 30): the bar is 2 pixels wide and 9 long.
    const Case cases[] = {
        {.name = "upright", .degrees = 0, .within = {28, 20, 32, 30}},
        {.name = "quarter turn", .degrees = 90, .within = {30, 28, 40, 32}},
        {.name = "quarter back", .degrees = -90, .within = {20, 28, 30, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Surface s(60, 60);
        ms.DrawSymbol(s.cv, 30, 30, 20, 1, 255, 255, c.degrees, &bar);
        const TRect ink = s.inked();
        ASSERT_LE(ink.left, ink.right);
        EXPECT_GE(ink.left, c.within.left);
        EXPECT_GE(ink.top, c.within.top);
        EXPECT_LE(ink.right, c.within.right);
        EXPECT_LE(ink.bottom, c.within.bottom);
        // And it reaches out 8 pixels or more along its length.
        EXPECT_GE(std::max(ink.right - ink.left, ink.bottom - ink.top), 8);
    }
}

TEST(TmicroSymbols, HeightIsCutToMaxHeight) {
    TmicroSymbols ms;
    TsymbolElements& sq = define(
        ms, 3, "polygon,0:0,4,-100.00,-100.00,100.00,-100.00,100.00,100.00,-100.00,100.00,0.00");
    Surface s(60, 60);
    ms.maxheight = 20;
    ms.DrawSymbol(s.cv, 30, 30, 40, 1, 0, 0, 0.0, &sq);
    EXPECT_DOUBLE_EQ(ms.maxScaling, 0.5);
    EXPECT_TRUE(sameBox(ms.lastSymbolBox, TRect{20, 20, 40, 40}));
    ms.maxheight = 0;
    ms.DrawSymbol(s.cv, 30, 30, 40, 1, 0, 0, 0.0, &sq);
    EXPECT_DOUBLE_EQ(ms.maxScaling, 1.0);
    EXPECT_TRUE(sameBox(ms.lastSymbolBox, TRect{10, 10, 50, 50}));
}

// The insertion point moves the symbol's origin by design units at the drawn height; an
// extreme one stays in range.
TEST(TmicroSymbols, InsertionShiftsTheOrigin) {
    TmicroSymbols ms;
    TsymbolElements& sq = define(
        ms, 3, "polygon,0:0,4,-100.00,-100.00,100.00,-100.00,100.00,100.00,-100.00,100.00,0.00");
    Surface s(80, 80);
    ms.insertionx = 50;
    ms.insertiony = -50;
    ms.DrawSymbol(s.cv, 40, 40, 40, 1, 0, 0, 0.0, &sq);
    EXPECT_TRUE(sameBox(ms.lastSymbolBox, TRect{30, 10, 70, 50}));
    EXPECT_EQ(s.at(50, 30), 0);
    EXPECT_EQ(s.at(25, 45), kWhite);
    ms.insertionx = std::numeric_limits<int32_t>::max();
    ms.insertiony = std::numeric_limits<int32_t>::min();
    ms.DrawSymbol(s.cv, 40, 40, 40000, 1, 0, 0, 0.0, &sq);
    EXPECT_GT(ms.lastSymbolBox.left, 40);
    EXPECT_LT(ms.lastSymbolBox.bottom, 40);
}

TEST(TmicroSymbols, ElementColoursFollowTheCallerAndTheOverride) {
    struct Case {
        const char* name;
        const char* pair; // the element's colour pair
        TColor caller;
        bool override;
        TColor forced;
        TColor expected;
    };
    const Case cases[] = {
        {.name = "own red kept",
         .pair = "255:255",
         .caller = 0,
         .override = false,
         .forced = 0,
         .expected = 255},
        {.name = "override to black",
         .pair = "255:255",
         .caller = 0x00FF00,
         .override = true,
         .forced = 0,
         .expected = 0},
        {.name = "unset takes caller",
         .pair = "-1:-1",
         .caller = 0xFF0000,
         .override = false,
         .forced = 0,
         .expected = 0xFF0000},
        {.name = "unset with -1 is black",
         .pair = "-1:-1",
         .caller = -1,
         .override = false,
         .forced = 0,
         .expected = 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TmicroSymbols ms;
        TsymbolElements& sq = define(ms, 3,
                                     std::string("polygon,") + c.pair +
                                         ",4,-50.00,-50.00,50.00,-50.00,50.00,50.00,-50.00,"
                                         "50.00,0.00");
        ms.overrideColours = c.override;
        ms.forcedColour = c.forced;
        Surface s(40, 40);
        ms.DrawSymbol(s.cv, 20, 20, 20, 1, c.caller, c.caller, 0.0, &sq);
        EXPECT_EQ(s.at(20, 20), c.expected);
    }
}

TEST(TmicroSymbols, CircleOutlineFollowsLineWidthAndTransparency) {
    TmicroSymbols ms;
    // Red outline, blue fill; line width 0.
    TsymbolElements& filled = define(ms, 1, "circle,0.00,0.00,95.00,255:16711680,0.00");
    TsymbolElements& hollow = define(ms, 2, "circle,0.00,0.00,95.00,255:16711680,yes,0.00");
    Surface a(60, 60);
    ms.DrawSymbol(a.cv, 30, 30, 40, 3, -1, -1, 0.0, &filled);
    EXPECT_EQ(a.count(255), 0);
    EXPECT_EQ(a.at(30, 30), 0xFF0000);
    Surface b(60, 60);
    ms.DrawSymbol(b.cv, 30, 30, 40, 3, -1, -1, 0.0, &hollow);
    EXPECT_GT(b.count(255), 0);
    EXPECT_EQ(b.at(30, 30), kWhite);
    // Base pen width 3: the ring is 3 pixels thick across the middle row at the left.
    int red = 0;
    for (int32_t x = 0; x < 30; ++x)
        red += b.at(x, 30) == 255 ? 1 : 0;
    EXPECT_EQ(red, 3);
}

TEST(TmicroSymbols, PickingDrawsEveryElementInItsIndex) {
    TmicroSymbols ms;
    TsymbolElements& sy =
        define(ms, 9,
               "polygon,255:255,4,-90.00,-90.00,-10.00,-90.00,-10.00,90.00,-90.00,90.00,0.00;"
               "polygon,255:255,4,10.00,-90.00,90.00,-90.00,90.00,90.00,10.00,90.00,0.00;"
               "circle,50.00,50.00,20.00,65280:65280,0.00");
    sy.a[1]->selected = true;
    Surface s(60, 60);
    ms.DrawSymbol(s.cv, 30, 30, 40, 1, -2, -2, 0.0, &sy);
    EXPECT_EQ(s.at(24, 30), 0); // element 0
    EXPECT_EQ(s.at(36, 36), 1); // element 1
    EXPECT_EQ(s.at(40, 20), 2); // element 2 over element 1
    // The selected element 1 is drawn again on top as an outline: its edge crosses element 2.
    EXPECT_EQ(s.at(38, 12), 1);
    EXPECT_EQ(s.count(255), 0);
    EXPECT_EQ(s.count(65280), 0);
}

// A symbol that holds itself, directly or through another, is drawn once at each level that is
// not already being drawn; a chain of distinct symbols stops at the depth limit.
TEST(TmicroSymbols, NestedSymbolsStop) {
    TmicroSymbols ms;
    // Each symbol: a 3-pixel dot at its origin and the next symbol 10 units (pixels at height
    // 200) to the right, at the same size.
    const std::string dot = "circle,0.00,0.00,1.50,0:0,0.00;";
    TsymbolElements& self = define(ms, 50, dot + "symbol,50,10.00,0.00,100.00,0:0,1.00");
    define(ms, 60, dot + "symbol,61,10.00,0.00,100.00,0:0,1.00");
    TsymbolElements& viaOther = *ms.getSymbolFromIndex(ms.getcount() - 1); // 60 -> 61 -> 60
    define(ms, 61, dot + "symbol,60,10.00,0.00,100.00,0:0,1.00");
    for (int32_t k = 0; k < 12; ++k)
        define(ms, 100 + k,
               dot + "symbol," + std::to_string(101 + k) + ",10.00,0.00,100.00,0:0,1.00");
    TsymbolElements& chain = *ms.getSymbol(100);

    struct Case {
        const char* name;
        TsymbolElements* sy;
        int dots;
    };
    const Case cases[] = {
        {.name = "holds itself", .sy = &self, .dots = 1},
        {.name = "through another", .sy = &viaOther, .dots = 2},
        {.name = "chain", .sy = &chain, .dots = TmicroSymbols::kMaxNesting},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Surface s(200, 20);
        ms.DrawSymbol(s.cv, 10, 10, 200, 1, 0, 0, 0.0, c.sy);
        int dots = 0;
        for (int32_t x = 0; x < 200; ++x)
            dots += s.at(x, 10) == 0 && s.at(x - 1, 10) != 0 ? 1 : 0;
        EXPECT_EQ(dots, c.dots);
    }
}

std::string resourceFile(const std::string& name) {
    return (std::filesystem::path(goldenFolder()) / ".." / ".." / "resources" / name).string();
}

// The services object makes the font registry that text elements measure with.
class SymbolSet : public StylesFixture {
protected:
    std::string writeIni(const std::string& text) {
        const std::string name = path("symbols.ini");
        std::ofstream(name, std::ios::binary) << text;
        return name;
    }
};

TEST_F(SymbolSet, ReadsSectionsWithDefaultsAndTheSpecialWidths) {
    TmicroSymbols ms(writeIni("[dot]\ncode=1\ncount=2\nelement.0.type=circle\n"
                              "[empty square]\ncode=4\ncount=2\nelement.0.type=polygon\n"
                              "element.0.xy=-80 -80,80 -80,80 -80,80 80\nelement.1.type=circle\n"
                              "[empty circle]\ncode=2\ncount=1\nelement.0.type=circle\n"
                              "element.0.radius=50\nelement.0.transparent=yes\n"
                              "[label]\ncode=14\ncount=1\nelement.0.type=text\nelement.0.cy=-95\n"
                              "element.0.bold=yes\n"
                              "[damaged]\ncode=77\ncount=1000000000\nelement.0.type=word\n"));
    ASSERT_EQ(ms.count(), 5);
    const TsymbolElements& dot = *ms.getSymbol(1);
    ASSERT_EQ(dot.getcount(), 2);
    EXPECT_EQ(dot.a[0]->obType, symbolKind::circle);
    EXPECT_DOUBLE_EQ(dot.a[0]->radius, 95);
    EXPECT_DOUBLE_EQ(dot.a[0]->linewidth, 2.5);
    // A count with keys for element 0 only: the second element is a line without vertices.
    EXPECT_EQ(dot.a[1]->obType, symbolKind::line);
    EXPECT_TRUE(dot.a[1]->xy.empty());

    const TsymbolElements& square = *ms.getSymbol(4);
    ASSERT_EQ(square.a[0]->xy.size(), 3u); // the repeated vertex is not added
    EXPECT_DOUBLE_EQ(square.a[0]->linewidth, 17);
    EXPECT_DOUBLE_EQ(square.a[1]->linewidth, 2.5); // circles keep theirs
    const TelementRec& ring = *ms.getSymbol(2)->a[0];
    EXPECT_TRUE(ring.transparent);
    EXPECT_DOUBLE_EQ(ring.linewidth, 10);

    const TelementRec& label = *ms.getSymbol(14)->a[0];
    EXPECT_EQ(label.textstr, "A");
    EXPECT_EQ(label.fontname, "Arial");
    EXPECT_DOUBLE_EQ(label.linewidth, 190);
    EXPECT_DOUBLE_EQ(label.cy, -95);
    EXPECT_TRUE(label.bold);
    EXPECT_FALSE(label.italic);

    // A count far beyond the section's lines is bounded by them, not allocated.
    EXPECT_LE(ms.getSymbol(77)->getcount(), 3);
    EXPECT_EQ(ms.getSymbol(77)->a[0]->obType, symbolKind::line);
}

TEST_F(SymbolSet, OurFileHasEverySymbolTypeAndListsThemByCode) {
    TmicroSymbols ms(resourceFile("symbols.ini"));
    const std::vector<int32_t> codes = [] {
        std::vector<int32_t> c;
        for (int32_t k = 1; k <= 18; ++k)
            c.push_back(k);
        c.push_back(20);
        for (int32_t k = 100; k <= 125; ++k)
            c.push_back(k);
        c.push_back(1000);
        return c;
    }();
    ASSERT_EQ(ms.count(), static_cast<int32_t>(codes.size()));
    for (const int32_t code : codes)
        EXPECT_NE(ms.getSymbol(code), nullptr) << code;
    EXPECT_EQ(ms.getSymbol(1000)->getcount(), 0);
    EXPECT_DOUBLE_EQ(ms.getSymbol(8)->a[0]->linewidth, 15); // empty star
    EXPECT_DOUBLE_EQ(ms.getSymbol(6)->a[0]->linewidth, 17); // empty triangle

    ms.add();
    ms.getSymbolFromIndex(ms.count() - 1)->code = 999;
    plat::TStringList all;
    plat::TStringList plain;
    ms.getSymbolNames(all, true, false);
    ms.getSymbolNames(plain, false, false);
    auto has = [](const plat::TStringList& l, int32_t code) {
        for (int i = 0; i < l.count(); ++i)
            if (l.tag(i) == code)
                return true;
        return false;
    };
    EXPECT_EQ(all.count(), static_cast<int32_t>(codes.size()));
    EXPECT_EQ(plain.count(), static_cast<int32_t>(codes.size()) - 2);
    EXPECT_FALSE(has(all, 999));
    EXPECT_TRUE(has(all, 15) && has(all, 1000));
    EXPECT_FALSE(has(plain, 15) || has(plain, 1000));
    EXPECT_TRUE(has(plain, 125));
}

TEST_F(SymbolSet, CustomCodesComeFromTheStyleSetThenTheSharedLibrary) {
    {
        std::ofstream(path("config/custom symbols.txt"), std::ios::binary)
            << "[symbols]\r\n1000005=shared;circle,0.00,0.00,50.00,255:255,0.00\r\n";
    }
    TmicroSymbols ms;
    // Not set: the shared library is made from "custom symbols.txt" and asked.
    TsymbolElements* shared = ms.getSymbol(1000005);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->name, "shared");
    EXPECT_EQ(ms.getSymbol(1000006), nullptr);

    {
        std::ofstream(path("own.txt"), std::ios::binary)
            << "1000005=own;circle,0.00,0.00,20.00,0:0,0.00\r\n";
    }
    TcustomSymbols own(path("own.txt"));
    ms.StyleSetSymbols = &own;
    ASSERT_NE(ms.getSymbol(1000005), nullptr);
    EXPECT_EQ(ms.getSymbol(1000005)->name, "own");
    // Set codes never reach the libraries.
    EXPECT_EQ(ms.getSymbol(5), nullptr);
}

// Multi-ring polygons: each header's count is bounded by the vertices that follow it; a header
// asking for far more, or for a negative number, reads what is there.
TEST(TmicroSymbols, MultiRingCountsAreBoundedByTheVertices) {
    TmicroSymbols ms;
    TsymbolElements& sy = *ms.getSymbolFromIndex(ms.add());
    TelementRec& e = *sy.a[static_cast<std::size_t>(sy.add())];
    e.obType = symbolKind::polygon;
    e.colour = 0;
    e.fillColour = 0;
    e.xy = {{-999, 2000000000}, {-90, -90}, {90, -90}, {90, 90}, {-90, 90},
            {-999, 5},          {-40, -40}, {40, -40}, {40, 40}, {-40, 40}};
    Surface s(60, 60);
    ms.DrawSymbol(s.cv, 30, 30, 40, 1, -1, -1, 0.0, &sy);
    // The outer ring filled, the inner one a hole.
    EXPECT_EQ(s.at(14, 30), 0);
    EXPECT_EQ(s.at(30, 30), 0xFFFFFF);
    EXPECT_TRUE(sameBox(ms.lastSymbolBox, TRect{12, 12, 48, 48}));

    e.xy = {{-999, -7}, {-90, -90}, {90, -90}, {90, 90}};
    Surface t(60, 60);
    ms.DrawSymbol(t.cv, 30, 30, 40, 1, -1, -1, 0.0, &sy);
    EXPECT_EQ(t.count(0xFFFFFF), 60 * 60);
}

// Every built-in symbol at three sizes and two rotations, against a sheet a person has looked
// at. Aliased drawing compares exactly; the two text symbols' rows allow antialiasing
// differences (a channel off by more than 24 counts as differing, at most 16 such pixels).
TEST_F(SymbolSet, EveryBuiltInSymbolMatchesTheSheet) {
    TmicroSymbols ms(resourceFile("symbols.ini"));
    ASSERT_GT(ms.count(), 0);
    constexpr int32_t kCell = 64;
    const int32_t sizes[] = {12, 24, 48};
    const double turns[] = {0, 30};
    Surface s(kCell * 6, kCell * ms.count());
    for (int32_t row = 0; row < ms.count(); ++row)
        for (int col = 0; col < 6; ++col) {
            const int32_t h = sizes[col % 3];
            ms.DrawSymbol(s.cv, col * kCell + kCell / 2, row * kCell + kCell / 2, h,
                          std::max(1, h / 20), 0x402010, 0x3080C0, turns[col / 3],
                          ms.getSymbolFromIndex(row));
        }
    const std::string actualPath = outputFolder() + "/symbol_sheet.png";
    ASSERT_TRUE(g::saveImage(actualPath, s.bm, g::ImageFormat::Png));
    const std::string goldenPath = goldenFolder() + "/styles/symbol_sheet.png";
    g::Bitmap golden;
    ASSERT_TRUE(g::loadImage(goldenPath, golden)) << "no golden image; look at " << actualPath;
    ASSERT_EQ(golden.width(), s.bm.width());
    ASSERT_EQ(golden.height(), s.bm.height());
    int exactDiffers = 0;
    int textDiffers = 0;
    for (int32_t y = 0; y < golden.height(); ++y) {
        const TsymbolElements& sy = *ms.getSymbolFromIndex(y / kCell);
        const bool text = std::any_of(sy.a.begin(), sy.a.end(),
                                      [](const auto& e) { return e->obType == symbolKind::text; });
        for (int32_t x = 0; x < golden.width(); ++x) {
            const int32_t a = golden.pixel(x, y);
            const int32_t b = s.bm.pixel(x, y);
            if (!text) {
                exactDiffers += a != b;
                continue;
            }
            const int d =
                std::max({std::abs(g::getR(a) - g::getR(b)), std::abs(g::getG(a) - g::getG(b)),
                          std::abs(g::getB(a) - g::getB(b))});
            textDiffers += d > 24;
        }
    }
    EXPECT_EQ(exactDiffers, 0) << "compare " << actualPath << " with " << goldenPath;
    EXPECT_LE(textDiffers, 16) << "compare " << actualPath << " with " << goldenPath;
}

// A picture element and a metafile element side by side: the picture (4 x 2, red) left of the
// origin and the metafile (a frame of 25.4 x 12.7 mm, 96 x 48 pixels of its reference device,
// filled blue, recorded here) right of it, each
// 100 units wide with the height from its aspect.
// Under a forced colour (the id bitmap) a picture element is its rectangle in that colour: its
// own pixels would be read as other objects.
TEST(TmicroSymbols, PictureElementsTakeTheForcedColour) {
    for (const double degrees : {0.0, 30.0}) {
        TmicroSymbols ms;
        TsymbolElements& sy = *ms.getSymbolFromIndex(ms.add());
        TelementRec& pic = *sy.a[static_cast<std::size_t>(sy.add())];
        pic.obType = symbolKind::bitmap;
        pic.radius = 50;
        pic.bm = std::make_unique<g::Bitmap>(4, 4, g::PixelFormat::Bgr24);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                pic.bm->setPixel(x, y, (x + y) % 2 ? 0x2040F0 : 0x10A030);
        ms.overrideColours = true;
        ms.solidPictures = true;
        ms.forcedColour = 70000;
        Surface s(60, 60);
        ms.DrawSymbol(s.cv, 30, 30, 30, 1, 70000, 70000, degrees, &sy);
        EXPECT_GT(s.count(70000), 100) << degrees;
        EXPECT_EQ(s.count(70000) + s.count(kWhite), 60 * 60) << degrees;
    }
}

TEST(TmicroSymbols, PictureAndMetafileElementsFillTheirRectangles) {
    TmicroSymbols ms;
    TsymbolElements& sy = *ms.getSymbolFromIndex(ms.add());
    TelementRec& pic = *sy.a[static_cast<std::size_t>(sy.add())];
    pic.obType = symbolKind::bitmap;
    pic.cx = -50;
    pic.radius = 50;
    pic.bm = std::make_unique<g::Bitmap>(4, 2, g::PixelFormat::Bgr24);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            uint8_t* p = pic.bm->scanLine(y) + 3 * x;
            p[0] = 0;
            p[1] = 0;
            p[2] = 255;
        }
    TelementRec& mf = *sy.a[static_cast<std::size_t>(sy.add())];
    mf.obType = symbolKind::metafile;
    mf.cx = 50;
    mf.radius = 50;
    {
        g::MetafileDC rec(g::MetafileDC::Reference{}, TRect{0, 0, 2540, 1270});
        rec.fillRect(TRect{0, 0, 96, 48}, g::Brush::solid(0xFF0000));
        const std::string bytes = rec.closeBytes();
        mf.emf.assign(bytes.begin(), bytes.end());
    }
    struct Case {
        const char* name;
        int32_t height;
        double degrees;
    };
    const Case cases[] = {
        {.name = "small", .height = 20, .degrees = 0},
        {.name = "middle", .height = 40, .degrees = 0},
        {.name = "large", .height = 80, .degrees = 0},
        {.name = "middle turned", .height = 40, .degrees = 90},
        {.name = "large turned", .height = 80, .degrees = 90},
        {.name = "small upside down", .height = 20, .degrees = 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Surface s(120, 120);
        ms.DrawSymbol(s.cv, 60, 60, c.height, 1, -1, -1, c.degrees, &sy);
        // Unturned, the picture spans u from -w to 0 and v from -h/2 to h/2 (w = height / 2,
        // h = w / 2); the metafile u from 0 to w. A clockwise turn by t degrees takes (u, v) to
        // (u cos t - v sin t, u sin t + v cos t).
        const int32_t w = c.height / 2;
        const double t = c.degrees * std::numbers::pi / 180;
        auto screen = [&](double u, double v) {
            return TPoint{static_cast<int32_t>(std::floor(60 + u * std::cos(t) - v * std::sin(t))),
                          static_cast<int32_t>(std::floor(60 + u * std::sin(t) + v * std::cos(t)))};
        };
        const TPoint red = screen(-w / 2.0, 0.5);
        const TPoint blue = screen(w / 2.0, 0.5);
        EXPECT_EQ(s.at(red.x, red.y), 0x0000FF);
        EXPECT_EQ(s.at(blue.x, blue.y), 0xFF0000);
        const int area = w * (w / 2);
        EXPECT_NEAR(s.count(0x0000FF), area, area / 5);
        EXPECT_NEAR(s.count(0xFF0000), area, area / 5);
        if (c.degrees == 0) {
            EXPECT_EQ(s.count(0x0000FF), area);
            // The top is rounded half to even: -2.5 gives -2.
            const int32_t top = 60 + static_cast<int32_t>(std::nearbyint(-w / 4.0));
            EXPECT_TRUE(sameBox(ms.lastSymbolBox, TRect{60 - w, top, 60 + w, top + w / 2}));
        }
    }

    // Bytes that are no metafile draw nothing.
    const std::string junk = "EMF? not at all";
    mf.emf.assign(junk.begin(), junk.end());
    pic.bm.reset();
    {
        Surface s(60, 60);
        ms.DrawSymbol(s.cv, 30, 30, 40, 1, -1, -1, 0.0, &sy);
        EXPECT_EQ(s.count(kWhite), 60 * 60);
    }

    // A picture without width or height has no shape: nothing is drawn and the box is the
    // symbol's nominal square.
    sy.Delete(1);
    pic.bm = std::make_unique<g::Bitmap>(0, 3, g::PixelFormat::Bgr24);
    Surface s(60, 60);
    ms.DrawSymbol(s.cv, 30, 30, 40, 1, -1, -1, 0.0, &sy);
    EXPECT_EQ(s.count(kWhite), 60 * 60);
    EXPECT_TRUE(sameBox(ms.lastSymbolBox, TRect{10, 10, 50, 50}));
}

// Symbols that each hold several others multiply within the depth limit (ten a level over
// eight levels would be ten million draws); the nested draws of one symbol are bounded, so ten
// a level costs no more than three a level.
TEST(TmicroSymbols, NestedDrawsAreBoundedInNumber) {
    auto fanOut = [](TmicroSymbols& ms, int32_t base, int n) {
        for (int32_t level = 0; level < 9; ++level) {
            std::string def = "circle,0.00,0.00,10.00,0:0,0.00";
            for (int i = 0; i < n; ++i)
                def += ";symbol," + std::to_string(base + level + 1) + "," + std::to_string(i * 5) +
                       ".00,0.00,50.00,0:0,1.00";
            define(ms, base + level, def);
        }
        return ms.getSymbol(base);
    };
    TmicroSymbols ms;
    TsymbolElements* three = fanOut(ms, 100, 3);
    TsymbolElements* ten = fanOut(ms, 200, 10);
    Surface s(100, 100);
    expectTimeRatioBelow([&] { ms.DrawSymbol(s.cv, 50, 50, 80, 1, 0, 0, 0.0, three); },
                         [&] { ms.DrawSymbol(s.cv, 50, 50, 80, 1, 0, 0, 0.0, ten); }, 3.0, 3,
                         "ten nested symbols a level against three");
    EXPECT_NE(s.count(0), 0);
}

// Shapes and their boxes at 200 units to 40 pixels about (20, 20): a rectangle by its corners,
// one by its centre and size, an ellipse, a circle.
TEST(TmicroSymbols, ShapesAndTheirBoxes) {
    struct Case {
        const char* name;
        std::string def;
        TRect box;
    };
    const Case cases[] = {
        {.name = "rectangle by corners",
         .def = "rectangle,255:255,-50.00,-50.00,50.00,50.00,0.00",
         .box = {10, 10, 30, 30}},
        {.name = "ellipse",
         .def = "ellipse,0.00,0.00,100.00,50.00,255:255,0.00",
         .box = {10, 15, 30, 25}},
        {.name = "circle", .def = "circle,0.00,0.00,75.00,255:255,0.00", .box = {5, 5, 35, 35}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TmicroSymbols ms;
        TsymbolElements& sy = define(ms, 11, c.def);
        Surface s(40, 40);
        ms.DrawSymbol(s.cv, 20, 20, 40, 1, -1, -1, 0.0, &sy);
        EXPECT_TRUE(sameBox(ms.lastSymbolBox, c.box));
        EXPECT_EQ(s.at(20, 20), 255);
        EXPECT_EQ(s.at(c.box.left - 1, 20), kWhite);
    }
    TmicroSymbols ms;
    TsymbolElements& sy = *ms.getSymbolFromIndex(ms.add());
    TelementRec& e = *sy.a[static_cast<std::size_t>(sy.add())];
    e.obType = symbolKind::rectangle;
    e.width = 100;
    e.height = 60;
    e.colour = 255;
    e.fillColour = 255;
    Surface s(40, 40);
    ms.DrawSymbol(s.cv, 20, 20, 40, 1, -1, -1, 0.0, &sy);
    EXPECT_TRUE(sameBox(ms.lastSymbolBox, TRect{10, 14, 30, 26}));
    EXPECT_EQ(s.at(20, 20), 255);
}

// The editor's selection display: a selected line is highlighted under its stroke, gets red
// handles on its vertices and an anchor 8 pixels left of and below its lowest left corner,
// stored in screen coordinates; an element that is not selected has no anchor.
TEST(TmicroSymbols, SelectionDisplay) {
    TmicroSymbols ms;
    TsymbolElements& sy = define(ms, 9,
                                 "line,0.00,0,2,0.00,50.00,0.00,-50.00;"
                                 "circle,60.00,0.00,20.00,0:0,0.00");
    sy.a[0]->selected = true;
    for (const bool show : {false, true}) {
        SCOPED_TRACE(show ? "shown" : "hidden");
        ms.showselection = show;
        Surface s(80, 90);
        ms.DrawSymbol(s.cv, 40, 40, 100, 1, -1, -1, 0.0, &sy);
        const int highlight = s.count(TmicroSymbols::kHighlight);
        if (!show) {
            EXPECT_EQ(highlight, 0);
            EXPECT_EQ(s.count(255), 0);
            continue;
        }
        EXPECT_GT(highlight, 0);
        // Handles (X-2, Y-2) to (X+2, Y+2) on both vertices, (40, 15) and (40, 65).
        for (const TPoint p : {TPoint{38, 13}, TPoint{42, 17}, TPoint{38, 63}, TPoint{42, 67}})
            EXPECT_EQ(s.at(p.x, p.y), 255) << p.x << "," << p.y;
        EXPECT_EQ(s.at(40, 40), 0); // the line itself, black over its highlight
        EXPECT_EQ(sy.a[0]->anchorx, 40 - 8);
        EXPECT_EQ(sy.a[0]->anchory, 65 + 8);
        EXPECT_EQ(sy.a[1]->anchorx, -100);
        EXPECT_EQ(sy.a[1]->anchory, -100);
    }
}

TEST_F(SymbolSet, LoadsTheSymbolsOfACustomLibrary) {
    {
        std::ofstream(path("lib.txt"), std::ios::binary)
            << "1000001=one;circle,0.00,0.00,50.00,255:255,0.00\r\n"
               "1000002=two;line,2.50,0,2,0.00,0.00,10.00,10.00\r\n";
    }
    TcustomSymbols lib(path("lib.txt"));
    TmicroSymbols ms(resourceFile("symbols.ini"));
    ms.loadSymbols(lib);
    ASSERT_EQ(ms.count(), 2);
    EXPECT_EQ(ms.getSymbolFromIndex(0)->name, "one");
    EXPECT_EQ(ms.getSymbolFromIndex(1)->code, 1000002);
    EXPECT_EQ(ms.getSymbolFromIndex(1)->a[0]->obType, symbolKind::line);
    EXPECT_EQ(ms.getSymbolFromIndex(2), nullptr);
}

// The style object reads its symbol set from "symbols.ini" in the resources folder.
TEST_F(SymbolSet, TheStyleObjectReadsTheResourcesSymbols) {
    std::filesystem::create_directories(path("res"));
    std::filesystem::copy_file(resourceFile("symbols.ini"), path("res/symbols.ini"));
    os->resourcedir = path("res/");
    TmicroStyle style;
    ASSERT_TRUE(style.fsymbols);
    EXPECT_EQ(style.fsymbols->count(), 46);
    os->resourcedir.clear();
    TmicroStyle bare;
    EXPECT_EQ(bare.fsymbols->count(), 0);
}

// Hostile element values draw what they can and return: endless, huge and undefined numbers in
// coordinates, radii, widths and font heights.
TEST_F(SymbolSet, HostileValuesDrawAndReturn) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        uint32_t kind;
        double value;
    };
    const Case cases[] = {
        {.name = "circle of endless radius", .kind = symbolKind::circle, .value = inf},
        {.name = "line of undefined width", .kind = symbolKind::line, .value = nan},
        {.name = "line of huge width", .kind = symbolKind::line, .value = 1e300},
        {.name = "text of huge height", .kind = symbolKind::text, .value = 1e300},
        {.name = "text of undefined height", .kind = symbolKind::text, .value = nan},
        {.name = "ellipse of huge size", .kind = symbolKind::ellipse, .value = 1e300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TmicroSymbols ms;
        TsymbolElements& sy = *ms.getSymbolFromIndex(ms.add());
        TelementRec& e = *sy.a[static_cast<std::size_t>(sy.add())];
        e.obType = c.kind;
        e.colour = 0;
        e.radius = c.value;
        e.width = c.value;
        e.height = c.value;
        e.linewidth = c.value;
        e.textstr = "W";
        e.fontname = "Arial";
        e.xy = {{-50, 0}, {c.value, 0}};
        Surface s(40, 40);
        ms.DrawSymbol(s.cv, 20, 20, 40, 1, 0, 0, 30.0, &sy);
        EXPECT_LE(ms.lastSymbolBox.left, ms.lastSymbolBox.right);
    }
}

// A symbol zoomed far beyond the canvas costs what the canvas does: a ring or disc of 10^8
// pixels with a pen of a fifth of that takes no longer than one of 100 pixels (pens are held to
// 65536 pixels and huge ellipses cut to the visible area).
TEST(TmicroSymbols, HugeShapesCostNoMoreThanTheCanvas) {
    for (const bool ring : {true, false}) {
        SCOPED_TRACE(ring ? "ring" : "disc");
        auto draw = [ring](double radius) {
            return [ring, radius] {
                TmicroSymbols ms;
                TsymbolElements& sy = *ms.getSymbolFromIndex(ms.add());
                TelementRec& e = *sy.a[static_cast<std::size_t>(sy.add())];
                e.obType = symbolKind::circle;
                e.colour = 0;
                e.transparent = ring;
                e.cx = radius * 0.999;
                e.radius = radius;
                e.linewidth = radius / 5;
                Surface s(60, 40);
                ms.DrawSymbol(s.cv, 30, 20, 200, 1, 0, 0, 30.0, &sy);
            };
        };
        expectTimeRatioBelow(draw(100), draw(1e8), 4.0, 3, "radius 1e8 against 100");
    }
}

} // namespace
} // namespace qv::test::TmicroSymbols_test

/*
 * Draws north points on in-memory sheets and checks the pixels, and checks the keys that store
 * their settings. Drawing tests compare one sheet with another, with a stored golden picture or
 * with single expected colours. Key tests pass string lists through loadFromList and saveToList.
 * Each test creates a Services object first, because it puts the font registry and services object
 * into the globals fontman and os.
 */
#include "page/Tnorth.h"

#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "page/PageDrawing.h"
#include "page/Tmapdata.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/ImageCodec.h"
#include "support/Golden.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace qv::test::Tnorth_test {
namespace {

using plat::gfx::Bitmap;
using plat::gfx::PixelFormat;

// The font registry and services object for a test, restored afterwards.
struct Services {
    TestHome home;
    std::unique_ptr<TfontMan> fonts =
        std::make_unique<TfontMan>(std::vector<std::string>{"Arial", "Tahoma", "Wingdings"});
    // Member initialisers run before the constructor body, so these two hold the old globals
    // before they are replaced.
    TfontMan* keptFonts = fontman;
    Tos* keptOs = os;
    std::unique_ptr<Tos> services;
    Services() {
        fontman = fonts.get();
        // An existing services object is kept in use; a new one is made only when there is none.
        if (!os) {
            services = std::make_unique<Tos>();
            os = services.get();
        }
    }
    // The body runs before the members are destroyed, so the globals stop pointing at the test's
    // objects before those are freed.
    ~Services() {
        fontman = keptFonts;
        os = keptOs;
    }
};

using Sheet = InkSheet;

// Only the first bitmap's size sets the loops, so both bitmaps must have the same size.
bool samePixels(const Bitmap& a, const Bitmap& b) {
    for (int32_t y = 0; y < a.height(); ++y)
        for (int32_t x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

// The kind goes straight to Draw, so n.option need not match it.
Bitmap drawn(Tnorth& n, int32_t kind, int32_t w, int32_t h) {
    Sheet s(w, h);
    n.Draw(s.canvas, kind, 10, {0, 0, w, h});
    return s.bm;
}

TEST(Tnorth, EveryKindOnOneSheet) {
    Services services;
    // 21 kinds and two roses showing true north, 160 px squares, 8 a row.
    constexpr int32_t side = 160;
    // Three rows of eight give 24 squares for the 23 cells, and the last stays empty.
    Sheet s(8 * side, 3 * side);
    struct Cell {
        int32_t kind;
        double trueNorth;
    };
    std::vector<Cell> cells;
    for (int32_t k = 0; k <= 20; ++k)
        cells.push_back({k, 0});
    cells.push_back({5, 4});
    cells.push_back({10, -4});
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // A new object for each cell keeps one cell's settings from leaking into the next.
        Tnorth n;
        n.colour = 0x800000;
        n.option = cells[i].kind;
        n.trueNorth = cells[i].trueNorth;
        n.showTrueNorth = cells[i].trueNorth != 0;
        // Cells fill row by row: index 21, the rose of kind 5 turned by 4 degrees, lands in column
        // 5 of row 2.
        const auto col = static_cast<int32_t>(i % 8);
        const auto row = static_cast<int32_t>(i / 8);
        n.Draw(s.canvas, n.option, 10,
               {col * side, row * side, (col + 1) * side, (row + 1) * side});
    }
    // Text and symbols are antialiased: a channel may differ by 48, and at most 400 pixels by
    // more.
    expectGolden(s.bm, "page/north_kinds.png", 48, 400);
}

TEST(Tnorth, KindsElevenAndTwelveLookTheSameAndThirteenDrawsNothing) {
    Services services;
    Tnorth n;
    n.colour = 0x0000C0;
    const Bitmap eleven = drawn(n, 11, 200, 200);
    const Bitmap twelve = drawn(n, 12, 200, 200);
    EXPECT_TRUE(samePixels(eleven, twelve));
    Sheet blank(200, 200);
    EXPECT_TRUE(samePixels(drawn(n, 13, 200, 200), blank.bm));
    // Without this check the comparison of 11 with 12 would also pass if neither drew anything.
    EXPECT_FALSE(samePixels(eleven, blank.bm));
}

TEST(Tnorth, TrueNorthOfZeroShowsNoGridArrowAndSavesNothing) {
    Services services;
    Tnorth n;
    n.option = 8;
    n.trueNorth = 0;
    n.showTrueNorth = true;
    Tnorth plain;
    plain.option = 8;
    EXPECT_TRUE(samePixels(drawn(n, 8, 300, 300), drawn(plain, 8, 300, 300)));
    TStringList keys;
    n.saveToList(keys);
    EXPECT_EQ(keys.indexOfName("true north"), -1);
    EXPECT_EQ(keys.indexOfName("show true north"), -1);

    // Turned by 3 degrees: the grid-north arrow rises above the rose, and both keys are saved.
    n.trueNorth = 3;
    const Sheet empty(300, 300);
    Sheet turned(300, 300);
    n.Draw(turned.canvas, 8, 10, {0, 0, 300, 300});
    Sheet unturned(300, 300);
    plain.Draw(unturned.canvas, 8, 10, {0, 0, 300, 300});
    // R = 120: the arrow's tip is 162 px above the centre, beyond the letters (at 136).
    EXPECT_LT(turned.ink().top, unturned.ink().top);
    TStringList turnedKeys;
    n.saveToList(turnedKeys);
    EXPECT_EQ(turnedKeys.values("true north"), "3.00");
    EXPECT_EQ(turnedKeys.values("show true north"), "yes");
    Tnorthdata back;
    back.loadFromList(turnedKeys);
    EXPECT_DOUBLE_EQ(back.trueNorth, 3);
    EXPECT_TRUE(back.showTrueNorth);
}

TEST(Tnorth, KeysFontsAndSymbols) {
    Services services;
    auto lines = [](std::initializer_list<const char*> l) {
        TStringList out;
        for (const char* s : l)
            out.add(s);
        return out;
    };
    Tnorthdata d;
    d.loadFromList(lines({"north type=14", "font=No Such Font At All", "symbol=78"}));
    // The missing font leaves the name at the system font, while the other keys in the same list
    // still take effect.
    EXPECT_EQ(d.fontname, Tmapdata::systemFontName()) << "an uninstalled font is ignored";
    EXPECT_EQ(d.option, 14);
    EXPECT_EQ(d.ch, 78);
    TStringList saved;
    d.saveToList(saved);
    EXPECT_EQ(saved.values("symbol"), "78");
    Tnorthdata back;
    back.loadFromList(saved);
    EXPECT_EQ(back.ch, 78);
    // 65 is the character for which no symbol key is written, so a list without the key stands for
    // it.
    back.ch = 65;
    TStringList plain;
    back.saveToList(plain);
    EXPECT_EQ(plain.indexOfName("symbol"), -1);
    EXPECT_EQ(plain.indexOfName("symbol font"), -1);

    Tnorthdata tahoma;
    tahoma.loadFromList(lines({"font=Tahoma", "bold=yes", "colour=255"}));
    EXPECT_EQ(tahoma.fontname, "Tahoma");
    EXPECT_TRUE(tahoma.bold);
    EXPECT_EQ(tahoma.colour, 255);

    // A version 3 list takes its kind from "north choice"; "north type" and "colour" are passed
    // over, so the kind is 18, not 4, and the colour stays 0.
    Tnorthdata v3;
    v3.version = 3;
    v3.loadFromList(lines({"north choice=18", "north type=4", "colour=255"}));
    EXPECT_EQ(v3.option, 18);
    EXPECT_EQ(v3.colour, 0);
}

TEST(Tnorth, PicturesAndThePlaceholder) {
    Services services;
    // The picture is twice as wide as high, like the 200 x 100 box it is drawn in later, so
    // fitting it leaves the centre pixel red.
    Bitmap red(20, 10, PixelFormat::Bgr24);
    red.fillBytes(0);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x)
            red.setPixel(x, y, 0x0000FF);
    const std::string png = services.home.path() + "arrow.png";
    const std::string bmp = services.home.path() + "arrow.bmp";
    ASSERT_TRUE(plat::gfx::saveImage(png, red, plat::gfx::ImageFormat::Png));
    ASSERT_TRUE(plat::gfx::saveImage(bmp, red, plat::gfx::ImageFormat::Bmp));

    Tnorth n;
    TStringList keys;
    keys.add("north type=15");
    keys.add("filename=" + png);
    n.loadFromList(keys);
    EXPECT_EQ(n.fbm, nullptr) << "a PNG file leaves no picture";
    Sheet s(200, 100);
    n.Draw(s.canvas, n.option, 10, {0, 0, 200, 100});
    // With no picture loaded, kind 15 draws an outlined box in its place. The first pixel tested
    // lies on the left edge, the second in the middle.
    EXPECT_EQ(s.bm.pixel(0, 50), 0xC0C0C0) << "silver outline";
    EXPECT_EQ(s.bm.pixel(100, 50), 0xFFFFFF) << "white inside";

    n.loadImage(bmp);
    ASSERT_NE(n.fbm, nullptr);
    EXPECT_EQ(n.option, 15);
    Sheet p(200, 100);
    n.Draw(p.canvas, n.option, 10, {0, 0, 200, 100});
    EXPECT_EQ(p.bm.pixel(100, 50), 0x0000FF) << "the picture fitted in the box";
    TStringList saved;
    n.saveToList(saved);
    EXPECT_EQ(saved.values("filename"), bmp);
    Tnorth copy;
    copy.assign(n);
    ASSERT_NE(copy.fbm, nullptr);
    // The copy holds a bitmap of its own, so changing or freeing one object's picture leaves the
    // other's intact.
    EXPECT_NE(copy.fbm.get(), n.fbm.get());
}

TEST(Tnorth, AWideBoxKeepsTheRoseSquareAndCentred) {
    Services services;
    for (int32_t kind : {5, 11, 19, 4}) {
        Tnorth n;
        Sheet s(800, 160);
        n.Draw(s.canvas, kind, 10, {0, 0, 800, 160});
        const TRect ink = s.ink();
        // The box is 160 px high, so ink no wider than that shows the drawing was not stretched to
        // 800. Its middle must lie near x = 400; the 3 px allow for shapes that are not quite
        // symmetrical.
        EXPECT_LE(ink.right - ink.left, 160) << kind;
        EXPECT_NEAR((ink.left + ink.right) / 2.0, 400, 3) << kind;
    }
}

} // namespace
} // namespace qv::test::Tnorth_test

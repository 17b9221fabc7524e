#include "styles/TpolyClip.h"

#include "bitmap/TrawBitmap24.h"
#include "foundation/Tview.h"
#include "styles/TFancyStyleData.h"
#include "styles/TmicroStyle.h"
#include "styles/TmicroSymbols.h"
#include "support/TimeRatio.h"
#include "symbols/TsymbolElements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qv::test::TpolyClipSymbols_test {
namespace {

using Pixels = std::set<std::pair<int32_t, int32_t>>;
constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kRed = 0x0000FF;
constexpr TColor kBlue = 0xFF0000;

// A view at one metre a pixel whose world point (x, -y) falls on bitmap pixel (x, y) whatever
// its box, at one pixel a millimetre: polygons, sizes and spacings are written in pixels.
void setupView(Tview& v, TRect box) {
    v.setppmm(1);
    v.setscale(1000);
    v.box = box;
    v.centrex = box.left + box.width() / 2.0;
    v.centrey = -box.top - box.height() / 2.0;
}

TpolyXyValues square(double l, double t, double r, double b) {
    return {Txyvalues{{l, -t}, {r, -t}, {r, -b}, {l, -b}, {l, -t}}};
}

Pixels rect(int32_t l, int32_t t, int32_t r, int32_t b) {
    Pixels p;
    for (int32_t y = t; y <= b; ++y)
        for (int32_t x = l; x <= r; ++x)
            p.insert({x, y});
    return p;
}

Pixels pixelsOf(TrawBitmap24& bm, TColor colour) {
    Pixels p;
    for (int32_t y = 0; y < bm.height(); ++y)
        for (int32_t x = 0; x < bm.width(); ++x) {
            TColor c = 0;
            bm.getPixel(x, y, c);
            if (c == colour)
                p.insert({x, y});
        }
    return p;
}

// FNV-1a over every pixel row.
uint64_t hashOf(TrawBitmap24& bm) {
    uint64_t h = 1469598103934665603ull;
    for (int32_t y = 0; y < bm.height(); ++y) {
        const uint8_t* row = bm.rowPt(y);
        for (int32_t i = 0; i < bm.width() * 3; ++i) {
            h ^= row[i];
            h *= 1099511628211ull;
        }
    }
    return h;
}

std::string symbolsIni() {
    const char* data = std::getenv("QV_TEST_DATA");
    const std::filesystem::path tests =
        data ? std::filesystem::path(data)
             : std::filesystem::path(__FILE__).parent_path() / ".." / "data";
    return (tests / ".." / ".." / "resources" / "symbols.ini").string();
}

// Boxes at the bitmap's origin, inside it away from the origin, and partly left of and above it.
const std::vector<TRect> kBoxes = {{0, 0, 30, 24}, {2, 3, 32, 27}, {-4, -3, 26, 21}};
constexpr int32_t kW = 30;
constexpr int32_t kH = 24;

// A style whose symbol set holds a filled square (code 3) and a filled bar of half its width
// (code 5), both filling the design square to its edges.
struct Scene {
    TmicroStyle ms;
    Tview view;
    TrawBitmap24 bm;
    explicit Scene(int32_t w = kW, int32_t h = kH) {
        TmicroSymbols& set = *ms.fsymbols;
        set.getSymbolFromIndex(set.add())->setdef(
            "3=square;polygon,0:0,4,-100.00,-100.00,100.00,-100.00,100.00,100.00,"
            "-100.00,100.00,0.00");
        set.getSymbolFromIndex(set.count() - 1)->code = 3;
        set.getSymbolFromIndex(set.add())->setdef(
            "5=bar;polygon,0:0,4,-100.00,-100.00,0.00,-100.00,0.00,100.00,"
            "-100.00,100.00,0.00");
        set.getSymbolFromIndex(set.count() - 1)->code = 5;
        bm.setsize(w, h);
        bm.fillWhite();
    }
    TpolyClip& pc() { return *ms.pc; }
    // The polygon over its own world extent.
    bool polygon(TRect box, const TpolyXyValues& rings) {
        setupView(view, box);
        double minx = 1e300, miny = 1e300, maxx = -1e300, maxy = -1e300;
        for (const auto& r : rings)
            for (const auto& p : r) {
                minx = std::min(minx, p.x);
                miny = std::min(miny, p.y);
                maxx = std::max(maxx, p.x);
                maxy = std::max(maxy, p.y);
            }
        return pc().Polygon(view, rings, minx, miny, maxx, maxy);
    }
};

// 4-pixel squares every 10 pixels from the corner of the polygon's extent (grown by a pixel and
// cut to the box), each cell's top-left 2 pixels up and left of its centre, clipped to the
// polygon; rows run on half a cell past the extent. With a mix of 50 the two symbols alternate
// like a chequerboard.
TEST(TpolyClipSymbols, SymbolFillOnItsGridInEveryBoxPosition) {
    const Pixels inside = rect(3, 2, 26, 20);
    for (const bool mixed : {false, true}) {
        for (const TRect& box : kBoxes) {
            SCOPED_TRACE(std::string(mixed ? "two symbols" : "one symbol") + ", box " +
                         std::to_string(box.left) + "," + std::to_string(box.top));
            Scene s;
            ASSERT_TRUE(s.polygon(box, square(2, 2, 26, 21)));
            TFillData fd;
            fd.symbol.symbolType = 3;
            fd.symbol.size = 4;
            fd.symbol.spacing = 10;
            fd.symbol.colour = kRed;
            fd.squarespacing = true;
            if (mixed) {
                fd.symbol2.symbolType = 5;
                fd.symbol2.size = 4;
                fd.symbol2.colour = kBlue;
                fd.symbolMix = 50;
            }
            s.pc().FillWithSymbol(s.bm, fd);
            Pixels red;
            Pixels blue;
            const int32_t right = std::min(28, box.right) + 2;
            const int32_t bottom = std::min(23, box.bottom) + 2;
            int k = 0;
            for (int32_t y = std::max(1, box.top); y < bottom; y += 10, ++k) {
                int c = 0;
                for (int32_t x = std::max(1, box.left); x < right; x += 10, ++c) {
                    const bool second = mixed && (k + c) % 2 == 1;
                    // The bar fills the left half of its cell.
                    for (auto q : rect(x - 2, y - 2, second ? x - 1 : x + 1, y + 1))
                        if (inside.count(q) && q.first >= box.left && q.first < box.right &&
                            q.second >= box.top && q.second < box.bottom && q.first < kW &&
                            q.second < kH && q.first >= 0 && q.second >= 0)
                            (second ? blue : red).insert(q);
                }
            }
            EXPECT_EQ(pixelsOf(s.bm, kRed), red);
            EXPECT_EQ(pixelsOf(s.bm, kBlue), blue);
            EXPECT_FALSE(red.empty());
        }
    }
}

// A spacing that converts to no pixels, or to less, never moves the grid on: nothing is drawn.
TEST(TpolyClipSymbols, SpacingOfNoPixelsDrawsNothing) {
    for (const TRect& box : kBoxes) {
        Scene s;
        ASSERT_TRUE(s.polygon(box, square(2, 2, 26, 21)));
        s.ms.fsymbols = std::make_unique<TmicroSymbols>(symbolsIni());
        for (const double spacing : {0.0, -10.0}) {
            SCOPED_TRACE("spacing " + std::to_string(spacing));
            TFillData fd;
            fd.symbol.symbolType = 3;
            fd.symbol.size = 4;
            fd.symbol.spacing = spacing;
            fd.symbol.colour = kRed;
            s.pc().FillWithSymbol(s.bm, fd);
            s.pc().FillWithSymbol(s.bm, 20, kRed, 6, static_cast<int32_t>(spacing), 0, &s.ms);
            EXPECT_TRUE(pixelsOf(s.bm, kRed).empty());
        }
        // Fill types 28 and above have an empty cell.
        s.pc().FillWithSymbol(s.bm, 28, kRed, 6, 8, 0, &s.ms);
        s.pc().FillWithSymbol(s.bm, 39, kRed, 6, 8, 0, &s.ms);
        EXPECT_TRUE(pixelsOf(s.bm, kRed).empty());
        // While the woodland draws.
        s.pc().FillWithSymbol(s.bm, 20, kRed, 6, 8, 0, &s.ms);
        EXPECT_FALSE(pixelsOf(s.bm, kRed).empty());
    }
}

// Trim 1 draws a symbol whole where its centre is inside, so symbols on the rim spill over it;
// trim 2 draws only symbols wholly inside; trim 0 clips to the polygon.
TEST(TpolyClipSymbols, TrimModes) {
    std::vector<Pixels> byTrim;
    for (const int32_t trim : {0, 1, 2}) {
        SCOPED_TRACE("trim " + std::to_string(trim));
        Scene s;
        ASSERT_TRUE(s.polygon({0, 0, kW, kH}, square(2, 2, 26, 21)));
        TFillData fd;
        fd.symbol.symbolType = 3;
        fd.symbol.size = 6;
        fd.symbol.spacing = 9;
        fd.symbol.colour = kRed;
        fd.squarespacing = true;
        fd.symbolTrim = trim;
        s.pc().FillWithSymbol(s.bm, fd);
        byTrim.push_back(pixelsOf(s.bm, kRed));
        int outside = 0;
        for (auto [x, y] : byTrim.back())
            outside += s.pc().inPoly(x, y) ? 0 : 1;
        if (trim == 1)
            EXPECT_GT(outside, 0);
        else
            EXPECT_EQ(outside, 0);
    }
    // Wholly contained symbols are those of the clipped fill that lost nothing.
    EXPECT_LT(byTrim[2].size(), byTrim[0].size());
    for (const auto& q : byTrim[2])
        EXPECT_TRUE(byTrim[0].count(q));
}

// Random positions and a random mix of two symbols repeat on every redraw, with the same or a
// new rasteriser, in every box position; so do the pattern-symbol fills.
TEST(TpolyClipSymbols, FillsRepeatOnEveryRedraw) {
    for (const TRect& box : kBoxes) {
        SCOPED_TRACE("box " + std::to_string(box.left) + "," + std::to_string(box.top));
        std::vector<uint64_t> hashes;
        std::vector<uint64_t> patternHashes;
        for (int object = 0; object < 2; ++object) {
            Scene s;
            s.ms.fsymbols = std::make_unique<TmicroSymbols>(symbolsIni());
            ASSERT_TRUE(
                s.polygon(box, {Txyvalues{{1, -1}, {28, -3}, {25, -22}, {3, -20}, {1, -1}}}));
            TFillData fd;
            fd.symbol.symbolType = 7;
            fd.symbol.size = 5;
            fd.symbol.spacing = 6;
            fd.symbol.randomness = 70;
            fd.symbol.colour = kRed;
            fd.symbol2.symbolType = 1;
            fd.symbol2.size = 3;
            fd.symbol2.colour = kBlue;
            fd.symbolMix = 30;
            for (int again = 0; again < 2; ++again) {
                s.bm.fillWhite();
                s.pc().FillWithSymbol(s.bm, fd);
                hashes.push_back(hashOf(s.bm));
                EXPECT_FALSE(pixelsOf(s.bm, kRed).empty());
                EXPECT_FALSE(pixelsOf(s.bm, kBlue).empty());
                s.bm.fillWhite();
                s.pc().FillWithSymbol(s.bm, 23, kBlue, 7, 9, 0, &s.ms);
                patternHashes.push_back(hashOf(s.bm));
                EXPECT_FALSE(pixelsOf(s.bm, kBlue).empty());
            }
        }
        for (const uint64_t h : hashes)
            EXPECT_EQ(h, hashes[0]);
        for (const uint64_t h : patternHashes)
            EXPECT_EQ(h, patternHashes[0]);
    }
}

// The pattern-symbol grid is fixed to the bitmap: the same polygon filled through boxes at
// different places gives the same pixels wherever both boxes see it.
TEST(TpolyClipSymbols, PatternGridIsFixedToTheBitmap) {
    for (const int32_t option : {22, 24, 26}) {
        SCOPED_TRACE("option " + std::to_string(option));
        std::vector<Pixels> byBox;
        for (const TRect& box : kBoxes) {
            Scene s;
            s.ms.fsymbols = std::make_unique<TmicroSymbols>(symbolsIni());
            ASSERT_TRUE(s.polygon(box, square(-10, -10, 40, 40)));
            s.pc().FillWithSymbol(s.bm, option, kRed, 7, 8, 0, &s.ms);
            Pixels seen;
            for (auto [x, y] : pixelsOf(s.bm, kRed))
                if (x >= 2 && y >= 3 && x < 26 && y < 21) // seen by every box
                    seen.insert({x, y});
            byBox.push_back(seen);
        }
        EXPECT_GT(byBox[0].size(), 20u);
        EXPECT_EQ(byBox[1], byBox[0]);
        EXPECT_EQ(byBox[2], byBox[0]);
    }
}

// A symbol larger than about twice the bitmap is drawn at each place straight into a mask of
// the bitmap's size instead of a cell of its own: the pixels are those a cell gives. (Without
// random spacing: a wider bitmap has more places a row, which draw from the generator too.)
TEST(TpolyClipSymbols, SymbolsLargerThanTheBitmapAreDrawnClipped) {
    for (const int32_t option : {0, 20, 26}) {
        SCOPED_TRACE("option " + std::to_string(option));
        std::vector<Pixels> bySize;
        for (const int32_t w : {200, kW}) {
            Scene s(w, w * 3 / 4);
            s.ms.fsymbols = std::make_unique<TmicroSymbols>(symbolsIni());
            ASSERT_TRUE(s.polygon({0, 0, w, w * 3 / 4}, square(-10, -10, 400, 400)));
            if (option == 0) {
                TFillData fd;
                fd.symbol.symbolType = 16;
                fd.symbol.size = 90;
                fd.symbol.spacing = 40;
                fd.symbol.colour = kRed;
                s.pc().FillWithSymbol(s.bm, fd);
            } else {
                s.pc().FillWithSymbol(s.bm, option, kRed, 100, 40, 0, &s.ms);
            }
            Pixels seen;
            for (auto [x, y] : pixelsOf(s.bm, kRed))
                if (x < kW && y < kW * 3 / 4)
                    seen.insert({x, y});
            bySize.push_back(seen);
        }
        EXPECT_GT(bySize[0].size(), 10u);
        EXPECT_EQ(bySize[1], bySize[0]);
    }
}

// Neither the cell nor the time of a symbol fill follows the symbol's size once the symbol is
// larger than the bitmap (timed against a symbol that just covers it).
TEST(TpolyClipSymbols, HugeSymbolsCostNoMoreThanTheBitmap) {
    Scene s(300, 200);
    s.ms.fsymbols = std::make_unique<TmicroSymbols>(symbolsIni());
    ASSERT_TRUE(s.polygon({0, 0, 300, 200}, square(2, 2, 290, 190)));
    TFillData fd;
    fd.symbol.symbolType = 3;
    fd.symbol.colour = kRed;
    fd.squarespacing = true;
    auto run = [&](double size) {
        return [&s, &fd, size] {
            fd.symbol.size = size;
            fd.symbol.spacing = size;
            s.pc().FillWithSymbol(s.bm, fd);
        };
    };
    run(1e8)();
    // One square covers the whole polygon.
    EXPECT_EQ(pixelsOf(s.bm, kRed).size(), 288u * 188u);
    expectTimeRatioBelow(run(400), run(1e8), 4.0, 3, "symbol of 1e8 pixels against 400");
    auto pattern = [&](int32_t size) {
        return [&s, size] { s.pc().FillWithSymbol(s.bm, 27, kRed, size, size, 0, &s.ms); };
    };
    expectTimeRatioBelow(pattern(400), pattern(1000000000), 4.0, 3,
                         "pattern cell of 1e9 pixels against 400");
}

} // namespace
} // namespace qv::test::TpolyClipSymbols_test

#include "page/TmapBox.h"

#include "coords/TlatLong.h"
#include "foundation/TfontMan.h"
#include "foundation/Tview.h"
#include "foundation/r_Font.h"
#include "page/Tfurniture.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "support/Golden.h"
#include "support/Programs.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test::TmapBoxCollar_test {
namespace {

using plat::gfx::Bitmap;
using plat::gfx::PixelFormat;

// A DC that keeps every text drawn on it, with its position.
class RecordingDC : public plat::gfx::DC {
public:
    using plat::gfx::DC::DC;
    struct Ttext {
        int32_t x, y;
        std::string text;
    };
    std::vector<Ttext> texts;
    void textDrawn(int32_t x, int32_t y, uint32_t, const plat::TRect*, std::string_view text,
                   std::span<const int32_t>) override {
        texts.push_back({x, y, std::string(text)});
    }
    // Texts that start in the 40 pixels before column c (a figure centred on c).
    [[nodiscard]] int countBefore(const std::string& text, int32_t c) const {
        return static_cast<int>(std::count_if(texts.begin(), texts.end(), [&](const Ttext& t) {
            return t.text == text && t.x < c && t.x >= c - 40;
        }));
    }
    [[nodiscard]] int count(const std::string& text) const {
        return static_cast<int>(std::count_if(texts.begin(), texts.end(),
                                              [&](const Ttext& t) { return t.text == text; }));
    }
};

// The map colour under the collar: blue 100, green 40, red 200.
constexpr int32_t mapColour = 200 | (40 << 8) | (100 << 16);

// A page view over a w x h bitmap at 10 px/mm with the map colour painted over `item`, and a
// map drawer at 1:25000 centred on (412998.5, 253000). Each row's padding byte (the width is
// odd) is a guard that no drawing may touch.
struct Sheet {
    static constexpr uint8_t guard = 0x5A;
    Bitmap bm;
    RecordingDC dc;
    plat::gfx::Canvas canvas;
    Tview view;
    TmapBox box;
    Sheet(int32_t w, int32_t h, const TRect& item)
        : bm(w, h, PixelFormat::Bgr24), dc(&bm), canvas(&dc) {
        bm.fillBytes(guard);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                bm.setPixel(x, y, 0xFFFFFF);
        for (int32_t y = std::max(item.top, 0); y < std::min(item.bottom, h); ++y)
            for (int32_t x = std::max(item.left, 0); x < std::min(item.right, w); ++x)
                bm.setPixel(x, y, mapColour);
        view.box = {0, 0, w, h};
        view.setppmm(10);
        view.setscale(1);
        view.canvas = &canvas;
        view.fbm = &bm;
        box.scale = 25000;
        box.centrex = 412998.5;
        box.centrey = 253000;
        box.gridfontname = "Arial";
        box.marginFont = "Arial";
    }
    [[nodiscard]] bool guardsKept() const {
        const int32_t used = bm.width() * 3;
        for (int32_t y = 0; y < bm.height(); ++y) {
            const uint8_t* row = bm.scanLine(y);
            for (int32_t i = used; i < static_cast<int32_t>(bm.stride()); ++i)
                if (row[i] != guard)
                    return false;
        }
        return true;
    }
    // The blue, green and red bytes of a pixel.
    [[nodiscard]] std::array<int, 3> bytes(int32_t x, int32_t y) const {
        const uint8_t* p = bm.scanLine(y) + x * 3;
        return {p[0], p[1], p[2]};
    }
};

// The map rectangle of the standard sheet: 100 x 80 mm at (150, 150), 2.5 m a pixel. With the
// automatic interval of 1000 m in 10 (the widest of the series within 50 mm at 1:25000), the
// world box is x 411748.5 to 414248.5, y 252000 to 254000: grid columns 150 + rnd((X - x1) / 2.5)
// for X = 412000, 413000, 414000 are 251, 651 and 1051, and the one grid row for Y = 253000 is
// 950 - 400 = 550. Sub-ticks every 100 m fall on columns 171 + 40k and rows 30 + 40k.
const TRect R{150, 150, 1150, 950};
const std::set<int32_t> gridColumns{251, 651, 1051};

struct FontScope {
    std::unique_ptr<TfontMan> owned;
    TfontMan* kept;
    explicit FontScope(bool with) : kept(fontman) {
        if (with)
            owned = std::make_unique<TfontMan>(std::vector<std::string>{"Arial"});
        fontman = owned.get();
    }
    ~FontScope() { fontman = kept; }
};

std::set<int32_t> blackInRow(const Sheet& s, int32_t y, int32_t from, int32_t to) {
    std::set<int32_t> out;
    for (int32_t x = from; x < to; ++x)
        if (s.bm.pixel(x, y) == 0)
            out.insert(x);
    return out;
}

std::set<int32_t> blackInColumn(const Sheet& s, int32_t x, int32_t from, int32_t to) {
    std::set<int32_t> out;
    for (int32_t y = from; y < to; ++y)
        if (s.bm.pixel(x, y) == 0)
            out.insert(y);
    return out;
}

TEST(TmapBoxCollar, BandsFadeByTheirOpacity) {
    FontScope fonts(false);
    struct Case {
        const char* what;
        int32_t type, opacity;
        std::array<int, 3> inner; // blue, green, red at (128, 165), inside the inner collar
        std::array<int, 3> outer; // at (60, 500), inside the outer collar
    };
    // Map bytes (100, 40, 200); the outer collar fades towards green (0, 255, 0). At 30 %:
    // 100 + 155 x 0.3 = 146.5 -> 146, 40 + 215 x 0.3 = 104.5 -> 104, 200 + 55 x 0.3 = 216.5 -> 216
    // towards white (halves to even), and 70, 104.5 -> 104, 140 towards green.
    const Case cases[] = {
        {"type 4 at 30 %", 4, 30, {146, 104, 216}, {70, 104, 140}},
        {"type 5 at 100 %: solid white inside, fully green outside",
         5,
         100,
         {255, 255, 255},
         {0, 255, 0}},
        {"type 4 at 0 %: neither band touched", 4, 0, {100, 40, 200}, {100, 40, 200}},
        {"type 3 at 30 %: no outer band", 3, 30, {146, 104, 216}, {100, 40, 200}},
    };
    for (const Case& c : cases) {
        TRect item = R;
        item.inflate(130, 130);
        Sheet s(1301, 1101, item);
        s.box.collarType = c.type;
        s.box.opacity = c.opacity;
        s.box.collarcolour = 0x00FF00;
        s.box.Draw(s.view, R, 10);
        EXPECT_EQ(s.bytes(128, 165), c.inner) << c.what;
        EXPECT_EQ(s.bytes(60, 500), c.outer) << c.what;
        EXPECT_EQ(s.bytes(400, 400), (std::array<int, 3>{100, 40, 200})) << "the map: " << c.what;
        EXPECT_TRUE(s.guardsKept()) << c.what;
    }
}

TEST(TmapBoxCollar, WorldBoxAndGridLines) {
    FontScope fonts(false);
    for (double lineMm : {0.1, 0.3}) {
        Sheet s(1301, 1101, R);
        s.box.collarType = 0;
        s.box.withGrid = true;
        s.box.gridlinewidth = lineMm;
        s.box.gridcolour = 0xFF0000; // blue
        s.box.gridOpacity = 50;
        s.box.Draw(s.view, R, 10);
        EXPECT_DOUBLE_EQ(s.box.x1, 411748.5);
        EXPECT_DOUBLE_EQ(s.box.x2, 414248.5);
        EXPECT_DOUBLE_EQ(s.box.y1, 252000);
        EXPECT_DOUBLE_EQ(s.box.y2, 254000);
        EXPECT_EQ(s.box.outerBox, R) << "collar type 0 has no bands";
        // 100 + 155 / 2 = 177.5 -> 178, 40 / 2 = 20, 200 / 2 = 100.
        const std::array<int, 3> blended{178, 20, 100};
        const std::array<int, 3> plain{100, 40, 200};
        const int32_t d = lineMm == 0.1 ? 1 : 3;
        for (int32_t c = 200; c < 1100; ++c) {
            bool on = false;
            for (int32_t g : gridColumns)
                on = on || (c >= g - d / 2 && c < g - d / 2 + d);
            // Rows 150 and 949 are the line's two ends; row 550 is the crossing line.
            for (int32_t y : {150, 300, 949})
                EXPECT_EQ(s.bytes(c, y), on ? blended : plain) << c << "," << y << " d " << d;
        }
        for (int32_t y = 160; y < 940; ++y) {
            const bool on = y >= 550 - d / 2 && y < 550 - d / 2 + d;
            EXPECT_EQ(s.bytes(400, y), on ? blended : plain) << y << " d " << d;
        }
        EXPECT_EQ(s.bytes(149, 550), (std::array<int, 3>{255, 255, 255})) << "only across R";
    }
}

TEST(TmapBoxCollar, TicksOnColumnsAndRowsOfTheGrid) {
    FontScope fonts(false);
    // Type 3: main ticks 34 px long (px(2 / 5 + 3)), sub-ticks 12 (px(0.4 x 3)).
    Sheet s3(1301, 1101, R);
    s3.box.collarType = 3;
    s3.box.Draw(s3.view, R, 10);
    EXPECT_EQ(blackInRow(s3, R.top - 20, R.left + 5, R.right - 5), gridColumns);
    EXPECT_EQ(blackInRow(s3, R.bottom + 20, R.left + 5, R.right - 5), gridColumns);
    std::set<int32_t> subColumns;
    for (int32_t c = 171; c < R.right - 5; c += 40)
        subColumns.insert(c);
    EXPECT_EQ(blackInRow(s3, R.top - 6, R.left + 5, R.right - 5), subColumns);
    EXPECT_EQ(blackInColumn(s3, R.left - 20, R.top + 5, R.bottom - 5), std::set<int32_t>{550});
    EXPECT_EQ(blackInColumn(s3, R.right + 20, R.top + 5, R.bottom - 5), std::set<int32_t>{550});
    std::set<int32_t> subRows;
    for (int32_t r = 190; r < R.bottom - 5; r += 40)
        subRows.insert(r);
    EXPECT_EQ(blackInColumn(s3, R.left - 6, R.top + 5, R.bottom - 5), subRows);

    // Type 2: main ticks across the whole inner collar (30 px), no sub-ticks, no figures.
    FontScope withFonts(true);
    Sheet s2(1301, 1101, R);
    s2.box.collarType = 2;
    s2.box.Draw(s2.view, R, 10);
    EXPECT_EQ(blackInRow(s2, R.top - 28, R.left + 5, R.right - 5), gridColumns);
    EXPECT_EQ(blackInRow(s2, R.top - 6, R.left + 5, R.right - 5), gridColumns);
    EXPECT_EQ(blackInColumn(s2, R.left - 28, R.top + 5, R.bottom - 5), std::set<int32_t>{550});
    EXPECT_TRUE(s2.dc.texts.empty()) << s2.dc.texts.front().text;
    TRect outer = R;
    outer.inflate(30, 30);
    EXPECT_EQ(s2.box.outerBox, outer);
}

// Figures of 0.4 mm: the corner references' small pieces (2 px) are too small to read and are
// drawn as lines in the grid colour. The ticks and outlines drawn after them stay black.
TEST(TmapBoxCollar, TicksStayBlackAfterFiguresTooSmallToRead) {
    FontScope fonts(true);
    Sheet s(1301, 1101, R);
    s.box.collarType = 3;
    s.box.gridfontht = 0.4;
    s.box.Draw(s.view, R, 10);
    ASSERT_GT(s.dc.texts.size(), 0u) << "the readable figures";
    EXPECT_EQ(blackInRow(s, R.top - 20, R.left + 5, R.right - 5), gridColumns);
    EXPECT_EQ(blackInColumn(s, R.right + 20, R.top + 5, R.bottom - 5), std::set<int32_t>{550});
    EXPECT_EQ(s.bm.pixel(R.left + 500, R.top - 30), 0) << "the inner collar's outline";
}

TEST(TmapBoxCollar, GridFigurePieces) {
    struct Case {
        double value;
        bool corner;
        std::vector<std::pair<std::string, double>> pieces;
    };
    const Case cases[] = {
        {523000, false, {{"23", 1}}},
        {500000, false, {{"5", 0.7}, {"00", 1}, {"000", 0.5}}},
        {523500, false, {{"23", 1}, {"500", 0.5}}},
        {1200000, false, {{"12", 0.7}, {"00", 1}, {"000", 0.5}}},
        {0, false, {{"0", 1}}},
        {413000, true, {{"4", 0.7}, {"13", 1}, {"000", 0.5}}},
        {413000.4, false, {{"13", 1}}},
        {52000, true, {{"52", 1}, {"000", 0.5}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, double>> got;
        for (const TmapBox::TgridPiece& p : TmapBox::gridPieces(c.value, c.corner))
            got.emplace_back(p.text, p.factor);
        EXPECT_EQ(got, c.pieces) << c.value;
    }
    // With 1000 m in 10 sub-divisions corners snap to 10 m when within 2 m.
    EXPECT_DOUBLE_EQ(TmapBox::cornerValue(412998.5, 100), 413000);
    EXPECT_DOUBLE_EQ(TmapBox::cornerValue(412997.5, 100), 412997.5);
    EXPECT_DOUBLE_EQ(TmapBox::cornerValue(412955, 100), 412955);
}

TEST(TmapBoxCollar, FiguresAndCornerReferencesAsWritten) {
    FontScope fonts(true);
    Sheet s(1301, 1101, R);
    s.box.collarType = 3;
    s.box.Draw(s.view, R, 10);
    // Edge figures centred on their ticks: 413 km above and below (starting half its width
    // before column 651), 253 km left and right. The corner references "4 11 750" and
    // "4 14 250" are 68 px wide, so the ticks at 412 and 414 km, 101 and 99 px from the
    // corners, are closer than twice that and carry no figure.
    EXPECT_EQ(s.dc.countBefore("13", 651), 2);
    EXPECT_EQ(s.dc.count("12"), 0);
    EXPECT_EQ(s.dc.count("14"), 2) << "the right corners only";
    EXPECT_EQ(s.dc.count("53"), 2);
    // Corners: x1 411748.5 snaps to 411750 (small "4", large "11", small "750"), x2 414248.5 to
    // 414250, y 252000 and 254000; each written twice.
    EXPECT_EQ(s.dc.count("11"), 2);
    EXPECT_EQ(s.dc.count("750"), 2);
    EXPECT_EQ(s.dc.count("250"), 2);
    EXPECT_EQ(s.dc.count("52"), 2);
    EXPECT_EQ(s.dc.count("54"), 2);
    EXPECT_EQ(s.dc.count("4"), 4);
    EXPECT_EQ(s.dc.count("2"), 4);

    // A narrow map: the one tick on the top and bottom edges is closer to a corner than twice
    // the widest corner reference, so those edges have no figures; the sides keep theirs.
    const TRect narrow{150, 150, 350, 950};
    Sheet n(1301, 1101, narrow);
    n.box.collarType = 3;
    n.box.Draw(n.view, narrow, 10);
    EXPECT_EQ(n.dc.countBefore("13", 251), 0);
    EXPECT_EQ(n.dc.count("13"), 2) << "the right corners only";
    EXPECT_EQ(n.dc.count("53"), 2);
}

TEST(TmapBoxCollar, UnusableScalesAndStepsAndBoxesOffTheView) {
    FontScope fonts(true);
    for (double scale : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity()}) {
        Sheet s(1301, 1101, R);
        TlatLong ll;
        s.box.LL = &ll;
        s.box.collarType = 5;
        s.box.withGrid = true;
        s.box.scale = scale;
        s.box.Draw(s.view, R, 10);
        EXPECT_TRUE(s.dc.texts.empty()) << scale << ": " << s.dc.texts.front().text;
        EXPECT_EQ(s.bm.pixel(20, 500), 0) << "the border is still drawn";
    }
    // Steps from a page file.
    TmapBox b;
    b.scale = 25000;
    int32_t n = 0;
    EXPECT_DOUBLE_EQ(b.gridInterval(10, 1000, n), 1000);
    EXPECT_EQ(n, 10);
    b.gridStep = 500;
    EXPECT_DOUBLE_EQ(b.gridInterval(10, 1000, n), 500);
    b.gridStep = -5;
    EXPECT_DOUBLE_EQ(b.gridInterval(10, 1000, n), 1000);
    b.scale = 1000000;
    b.gridStep = 1; // a million lines on a map of 100 m pixels
    EXPECT_DOUBLE_EQ(b.gridInterval(10, 1000, n), 50000);
    EXPECT_EQ(n, 5);

    // Half off the view: every band and line stays inside the bitmap (the sanitizer watches
    // the memory, the guards the row padding).
    const TRect half{-400, -200, 600, 600};
    TRect item = half;
    item.inflate(130, 130);
    Sheet s(501, 401, item);
    s.box.collarType = 5;
    s.box.opacity = 40;
    s.box.withGrid = true;
    s.box.gridlinewidth = 0.5;
    TlatLong ll;
    s.box.LL = &ll;
    s.box.Draw(s.view, half, 10);
    EXPECT_TRUE(s.guardsKept());
}

// The figures of a map on a page saved as an image, at 1:5000: on the outer collar of types 4 and
// 5 they stand wholly between the map and the border line, whatever the collar's width and the
// grid font's height; where the collar is too narrow for the font they are drawn smaller, and
// where it leaves no room for readable ones there are none. Figures that fit stay where they always
// stood.
TEST(TmapBoxCollar, FiguresStayInsideTheBorderOfTheOuterCollar) {
    FontScope fonts(true);
    struct Case {
        const char* what;
        int32_t type;
        double outer, font;
        // Whether figures are drawn, and drawn at the font's own height where they always stood.
        bool figures, asBefore;
    };
    const Case cases[] = {
        {"a new page's 5 mm collar, 2 mm figures", 4, 5, 2, true, true},
        {"a new page's 5 mm collar, 3 mm figures", 4, 5, 3, true, true},
        {"a new page's 5 mm collar, 4 mm figures", 4, 5, 4, true, false},
        {"the default 10 mm collar with the latitude frame, 2 mm figures", 5, 10, 2, true, true},
        {"a 4 mm collar, 5 mm figures (drawn smaller)", 4, 4, 5, true, false},
        {"a 2 mm collar, 6 mm figures: room for figures under a millimetre", 4, 2, 6, false, false},
        {"no outer collar", 4, 0, 2, false, false},
    };
    constexpr double P = 10; // pixels per mm: the page 2970 pixels wide
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tfurniture f;
        f.LL = std::make_unique<TlatLong>();
        f.LoadNewPageWithMap(true);
        Tmapdata& m = *f.root->getItem(0)->mapData;
        m.specifyScale = m.specifyCentre = true;
        m.scale = 5000;
        m.centrex = 412345;
        m.centrey = 253456;
        m.collarType = c.type;
        m.collarwidth = c.outer;
        m.gridfontht = c.font;
        m.gridfontname = "Arial";
        m.gridcolour = 0x00FF00; // green, unlike the collar, the border and the other labels
        Bitmap bm;
        ASSERT_TRUE(f.saveToBitmap(bm, 2970)) << f.lasterror;
        const TRect O = f.mapBox->outerBox;
        const auto o = static_cast<int32_t>(std::lround(P * (c.outer + 3)));
        TRect M = O; // the map
        M.inflate(-o, -o);
        const auto t = static_cast<int32_t>(std::lround(P * (c.font / 5 + 3)));
        ASSERT_GT(O.left, 0);
        ASSERT_LT(O.bottom, bm.height());
        const auto figure = [&](int32_t x, int32_t y) {
            const int32_t p = bm.pixel(x, y);
            const int r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
            return g > r + 60 && g > b + 60;
        };
        const auto black = [&](int32_t x, int32_t y) { return bm.pixel(x, y) == 0; };
        // The border's inner side on each edge, found in the empty corner of the outer collar.
        const int32_t cx = O.left + (M.left - 30 - O.left) / 2;
        int32_t top = O.top - 10, left = O.left - 10, bottom = O.bottom + 10, right = O.right + 10;
        for (int32_t y = O.top - 10; y < O.top + 10; ++y)
            if (black(cx, y))
                top = y;
        for (int32_t x = O.left - 10; x < O.left + 10; ++x)
            if (black(x, M.top - 30 - (M.top - 30 - O.top) / 2))
                left = x;
        for (int32_t y = O.bottom + 10; y > O.bottom - 10; --y)
            if (black(cx, y))
                bottom = y;
        for (int32_t x = O.right + 10; x > O.right - 10; --x)
            if (black(x, M.top - 30 - (M.top - 30 - O.top) / 2))
                right = x;
        // Every figure pixel on the collar keeps a clear pixel from the border and stays off the
        // map; the top band's ink reaches out from the map by `reach` pixels.
        int32_t inked = 0, onBorder = 0, onMap = 0, reach = 0;
        std::string firstOnBorder;
        for (int32_t y = std::max(top - 40, 0); y <= std::min(bottom + 40, bm.height() - 1); ++y)
            for (int32_t x = std::max(left - 40, 0); x <= std::min(right + 40, bm.width() - 1);
                 ++x) {
                if (!figure(x, y))
                    continue;
                ++inked;
                if (!(x > left + 1 && x < right - 1 && y > top + 1 && y < bottom - 1) &&
                    onBorder++ == 0)
                    firstOnBorder = std::to_string(x) + "," + std::to_string(y);
                onMap += x >= M.left && x < M.right && y >= M.top && y < M.bottom;
                if (x > M.left + 300 && x < M.right - 300 && y < M.top)
                    reach = std::max(reach, M.top - y);
            }
        EXPECT_EQ(onBorder, 0) << "figure pixels on or beyond the border, the first at "
                               << firstOnBorder;
        EXPECT_EQ(onMap, 0);
        if (!c.figures) {
            EXPECT_EQ(inked, 0);
            continue;
        }
        EXPECT_GT(inked, 500);
        // Where figures placed from the map's edge alone reach.
        const auto partsReach =
            static_cast<int32_t>(std::lround(P * (c.font / 3 + 3)) + std::lround(P * c.font));
        if (c.asBefore) {
            EXPECT_NEAR(reach, partsReach, 2);
        } else {
            // Figures drawn as large as the room between the ticks and the border allows.
            EXPECT_LT(reach, partsReach);
            EXPECT_GT(reach - t, 0.6 * (M.top - top - t));
        }
    }
}

TEST(TmapBoxCollar, CollarTypesAgainstGoldenPictures) {
    FontScope fonts(true);
    TestHome home;
    // Text is antialiased: a channel may differ by 48 and at most 300 pixels beyond that.
    for (int32_t type = 0; type <= 5; ++type) {
        TRect item = R;
        item.inflate(130, 130);
        Sheet s(1301, 1101, item);
        TlatLong ll;
        s.box.LL = &ll;
        s.box.collarType = type;
        s.box.withGrid = type == 0;
        s.box.Draw(s.view, R, 10);
        expectGolden(s.bm, "page/collar_type" + std::to_string(type) + ".png", 48, 300);
    }
}

} // namespace
} // namespace qv::test::TmapBoxCollar_test

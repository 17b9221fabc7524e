#include "bitmap/Tbm24.h"
#include "foundation/Tview.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Canvas.h"
#include "render/TbandDraw.h"
#include "render/TvecDraw.h"
#include "styles/StylesFixture.h"
#include "styles/TmicroStyle.h"
#include "support/PixelDifferences.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qv::test::TbandDraw_test {
namespace {

// Style codes.
constexpr int32_t kFillOpacity = 602;
constexpr int32_t kFillColour = 603;
constexpr int32_t kEdgeWidth = 610;
constexpr int32_t kEdgeColour = 611;
constexpr int32_t kEdgeGraded = 614;
constexpr int32_t kEdgeOut = 615;
constexpr int32_t kLineType = 10000;
constexpr int32_t kLineWidth = 10001;
constexpr int32_t kLineDash = 10002;
constexpr int32_t kLineGap = 10003;
constexpr int32_t kLineColour = 10007;
constexpr int32_t kLineOpacity = 10010;
constexpr int32_t kBackLine = 10011;
constexpr int32_t kBackColour = 10008;
constexpr int32_t kSymbolSize = 8002;

TColor rgb(int32_t r, int32_t g, int32_t b) {
    return static_cast<TColor>(r | (g << 8) | (b << 16));
}

// One object to draw: its type, its vertices in pixels of the view, and its style list, its own
// or (answered) the one the renderer's owner gives for it.
struct Shape {
    int32_t type;
    std::vector<std::vector<std::array<double, 2>>> rings;
    Tpoints style;
    bool answered = false;
};

// A picture and its ids, drawn one way.
struct Drawn {
    std::vector<uint8_t> picture;
    std::vector<uint8_t> ids;
    std::vector<int32_t> reach;
};

std::vector<uint8_t> bytesOf(Tbm24& b) {
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < b.height(); ++y)
        out.insert(out.end(), b.rowPt(y), b.rowPt(y) + static_cast<std::size_t>(b.width()) * 3);
    return out;
}

// A view of 203 x 101 pixels at a quarter metre a pixel (odd sizes put the centre on a half
// pixel), over a white picture and a white id bitmap. The same objects are drawn one after
// another by the renderer and in bands, each way into bitmaps of its own.
class BandDrawTest : public StylesFixture {
protected:
    static constexpr int32_t kWidth = 203;
    static constexpr int32_t kHeight = 101;
    void SetUp() override {
        StylesFixture::SetUp();
        view.box = {0, 0, kWidth, kHeight};
        view.setppmm(4);
        view.setscale(1000);
        ms = std::make_unique<TmicroStyle>();
        vd.ms = ms.get();
        vd.isLiveLayer = true;
        vd.onWantStyle = {this, &BandDrawTest::wantStyle};
    }
    void TearDown() override {
        objects.clear();
        ms.reset();
        StylesFixture::TearDown();
    }

public:
    // Answers from one reused list, as owners may.
    void wantStyle(plat::TObject*) {
        const auto it = answers.find(vd.pendingGob);
        if (it == answers.end())
            return;
        answer = it->second;
        vd.pendingStyles = &answer;
    }

protected:
    void make(const std::vector<Shape>& shapes) {
        objects.clear();
        answers.clear();
        gobs.clear();
        for (const Shape& s : shapes) {
            TpolyXyValues xy;
            for (const auto& ring : s.rings) {
                Txyvalues world;
                for (const auto& p : ring) {
                    double x = 0;
                    double y = 0;
                    view.worldXY(x, y, p[0], p[1]);
                    world.push_back({x, y});
                }
                xy.push_back(world);
            }
            Tgob* gob =
                s.type == obPolygon ? objects.add(obPolygon, xy) : objects.add(s.type, xy.front());
            gob->updateBounds();
            if (s.answered)
                answers[gob] = s.style;
            else
                gob->microstyle = s.style;
            gob->index = static_cast<uint32_t>(gobs.size());
            gobs.push_back(gob);
        }
    }
    void target(Tbm24& picture, Tbm24& ids, std::unique_ptr<plat::gfx::Canvas>& canvas) {
        for (Tbm24* b : {&picture, &ids}) {
            b->setsize(kWidth, kHeight);
            b->fillWhite();
        }
        canvas = std::make_unique<plat::gfx::Canvas>(picture.getBMdc());
        view.canvas = canvas.get();
        view.fbm24 = &picture;
        view.fbm = picture.getBitmap();
        vd.idbm = &ids;
    }
    Drawn oneAfterAnother() {
        Tbm24 picture;
        Tbm24 ids;
        std::unique_ptr<plat::gfx::Canvas> canvas;
        target(picture, ids, canvas);
        Drawn d;
        for (Tgob* g : gobs) {
            vd.idIndex = static_cast<int32_t>(g->index);
            vd.doDraw(view, *g);
            d.reach.push_back(vd.drawnReach(view, *g));
        }
        d.picture = bytesOf(picture);
        d.ids = bytesOf(ids);
        view.canvas = nullptr;
        return d;
    }
    Drawn inBands(std::size_t n) {
        Tbm24 picture;
        Tbm24 ids;
        std::unique_ptr<plat::gfx::Canvas> canvas;
        target(picture, ids, canvas);
        bands.bands = n;
        bands.fewest = 1;
        Drawn d;
        // The work done alongside each object's drawing is done once for each.
        std::vector<int32_t> calls(gobs.size(), 0);
        EXPECT_TRUE(bands.draw(view, vd, gobs, d.reach, [&](std::size_t i) { ++calls[i]; }));
        EXPECT_EQ(calls, std::vector<int32_t>(gobs.size(), 1));
        d.picture = bytesOf(picture);
        d.ids = bytesOf(ids);
        view.canvas = nullptr;
        return d;
    }
    Tview view;
    std::unique_ptr<TmicroStyle> ms;
    TvecDraw vd;
    TbandDraw bands;
    TgobArray objects;
    std::vector<Tgob*> gobs;
    std::map<const Tgob*, Tpoints> answers;
    Tpoints answer;
};

using Ring = std::vector<std::array<double, 2>>;

Ring box(double left, double top, double right, double bottom) {
    return {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
}

// Translucent fills with edge bands inside and out, overlapping each other, on a grid whose
// cells fall on whole, half and quarter pixels; one fill covers the whole view and more.
std::vector<Shape> translucentFills() {
    std::vector<Shape> out;
    out.push_back({obPolygon,
                   {{{-20, -15}, {230, -5}, {215, 120}, {-10, 110}, {-20, -15}}},
                   {{kFillOpacity, 30}, {kFillColour, rgb(250, 200, 0)}}});
    for (int32_t i = 0; i < 16; ++i)
        for (int32_t k = 0; k < 9; ++k) {
            const double x = -6 + i * 13.25;
            const double y = -5 + k * 12.5 + 0.25 * (i % 3);
            const double h = 5.5 + (i + k) % 4;
            out.push_back({obPolygon,
                           {box(x, y, x + 2 * h, y + h + 0.5)},
                           {{kFillOpacity, 40 + 10 * ((i + k) % 5)},
                            {kFillColour, rgb(40 * (i % 6), 200 - 20 * (k % 9), 90)},
                            {kEdgeWidth, 25 + 25 * (k % 3)},
                            {kEdgeColour, rgb(0, 0, 120 + 10 * (i % 10))},
                            {kEdgeGraded, (i % 2)},
                            {kEdgeOut, (k % 2)}},
                           (i + k) % 2 == 0});
        }
    return out;
}

// Polygons thinner than a pixel, across and along every row boundary the bands may have: their
// top and bottom edges on whole, half and quarter pixels.
std::vector<Shape> thinPolygons() {
    std::vector<Shape> out;
    for (int32_t r = 0; r < 4 * 101; ++r) {
        const double y = r * 0.25;
        const double x = 3 + (r % 40) * 5;
        out.push_back({obPolygon,
                       {box(x, y, x + 30, y + 0.25 + 0.25 * (r % 3))},
                       {{kFillOpacity, 50 + (r % 50)}, {kFillColour, rgb(10 * (r % 25), 0, 200)}}});
        // Upright slivers crossing many rows.
        if (r % 8 == 0)
            out.push_back({obPolygon,
                           {box(x + 1.5, y - 20, x + 1.75 + 0.25 * (r % 2), y + 20.5)},
                           {{kFillColour, rgb(0, 120, 10 * (r % 25))}}});
    }
    return out;
}

// Lines solid, dashed and with back lines, thin and wide, running across the bands at every
// slope, some ending on half pixels near the rows the bands share.
std::vector<Shape> lines() {
    std::vector<Shape> out;
    for (int32_t i = 0; i < 14; ++i)
        out.push_back({obLine,
                       {{{-10.0 + 17 * i, -8}, {213.5 - 13 * i, 110.5}}},
                       {{kLineWidth, 10 + 60 * (i % 4)},
                        {kLineColour, rgb(20 * i, 0, 200)},
                        {kLineType, 20 + i % 5},
                        {kLineDash, 100},
                        {kLineGap, 60}},
                       i % 3 == 0});
    for (int32_t i = 0; i < 40; ++i) {
        const double x = 5 + 4.75 * i;
        out.push_back({obLine,
                       {{{x, 16.5 + i % 7}, {x + 3.25, 50.5 - i % 5}, {x + 9, 33.5}}},
                       {{kLineWidth, 40 * (i % 3)},
                        {kLineColour, rgb(0, 150, 10 * (i % 20))},
                        {kBackLine, i % 2},
                        {kBackColour, rgb(200, 200, 0)}}});
    }
    return out;
}

// Objects over each edge of the view, by half a pixel and by more.
std::vector<Shape> atTheEdges() {
    std::vector<Shape> out;
    const double w = 203;
    const double h = 101;
    const Ring rings[] = {box(-0.5, 10, 20, 30),          box(30, -0.5, 60, 8.5),
                          box(w - 10.5, 40, w + 0.5, 60), box(70, h - 4.5, 100, h + 0.5),
                          box(-30, -30, 15, 12),          box(w - 12, h - 9, w + 40, h + 30)};
    int32_t i = 0;
    for (const Ring& r : rings) {
        out.push_back({obPolygon,
                       {r},
                       {{kFillOpacity, 60},
                        {kFillColour, rgb(200, 30 * i, 0)},
                        {kEdgeWidth, 50},
                        {kEdgeColour, rgb(0, 0, 200)}}});
        ++i;
    }
    out.push_back({obLine, {{{-5, h - 0.5}, {w + 5, h - 0.5}}}, {{kLineWidth, 80}}});
    out.push_back({obLine, {{{0.5, -5}, {0.5, h + 5}}}, {{kLineWidth, 30}}});
    return out;
}

// What the bands leave to the renderer, in among what they draw: a translucent line, a point and
// a hatched polygon.
std::vector<Shape> mixed() {
    std::vector<Shape> out = translucentFills();
    out.insert(out.begin() + 40,
               Shape{obLine,
                     {{{-5, 3.5}, {208, 97.5}}},
                     {{kLineWidth, 120}, {kLineOpacity, 50}, {kLineColour, rgb(0, 0, 0)}}});
    out.insert(out.begin() + 80, Shape{obPoint, {{{101.5, 50.5}}}, {{kSymbolSize, 300}}});
    out.push_back({obPolygon, {box(40, 20, 160, 80)}, {{601, 102}, {kFillColour, rgb(9, 9, 9)}}});
    const std::vector<Shape> more = lines();
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

} // namespace

// A drawing in bands gives the picture, the ids and the reaches that drawing the objects one
// after another gives, byte for byte, whatever the number of bands (so wherever their rows
// meet) and whatever the objects' order; what the bands cannot draw is drawn in its turn, and
// the work given to be done alongside is done once for every object.
TEST_F(BandDrawTest, BandsDrawAsOneAfterAnother) {
    struct Case {
        const char* name;
        std::function<std::vector<Shape>()> make;
        // Some objects are left to the renderer.
        bool leftOver;
    };
    const Case cases[] = {
        {.name = "overlapping translucent fills", .make = translucentFills, .leftOver = false},
        {.name = "thin polygons on row boundaries", .make = thinPolygons, .leftOver = false},
        {.name = "lines", .make = lines, .leftOver = false},
        {.name = "objects over the view's edges", .make = atTheEdges, .leftOver = false},
        {.name = "objects the bands leave out among them", .make = mixed, .leftOver = true},
    };
    enum Order { asMade, reversed, interleaved };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Order order : {asMade, reversed, interleaved}) {
            SCOPED_TRACE(order);
            const std::vector<Shape> made = c.make();
            std::vector<Shape> shapes;
            if (order == asMade) {
                shapes = made;
            } else if (order == reversed) {
                shapes.assign(made.rbegin(), made.rend());
            } else {
                for (std::size_t start : {std::size_t{1}, std::size_t{0}})
                    for (std::size_t i = start; i < made.size(); i += 2)
                        shapes.push_back(made[i]);
            }
            make(shapes);
            const Drawn one = oneAfterAnother();
            // Drawn at all: not a white picture that trivially matches.
            ASSERT_NE(one.picture, std::vector<uint8_t>(one.picture.size(), 255));
            for (const std::size_t n : {std::size_t{2}, std::size_t{3}, std::size_t{6}}) {
                SCOPED_TRACE(n);
                const Drawn banded = inBands(n);
                EXPECT_GT(bands.banded, 0u);
                EXPECT_EQ(bands.serial > 0, c.leftOver);
                EXPECT_EQ(banded.picture, one.picture)
                    << qv::test::pixelDifferences(banded.picture, one.picture, kWidth);
                EXPECT_EQ(banded.ids, one.ids)
                    << qv::test::pixelDifferences(banded.ids, one.ids, kWidth);
                EXPECT_EQ(banded.reach, one.reach);
            }
        }
    }
}

// A view that is turned, or drawn through a window, is not shared out: nothing is drawn.
TEST_F(BandDrawTest, TurnedViewsAndWindowsAreNotSharedOut) {
    make(lines());
    Tbm24 picture;
    Tbm24 ids;
    std::unique_ptr<plat::gfx::Canvas> canvas;
    target(picture, ids, canvas);
    bands.bands = 4;
    bands.fewest = 1;
    std::vector<int32_t> reach;
    view.rotation = 10;
    EXPECT_FALSE(bands.draw(view, vd, gobs, reach));
    view.rotation = 0;
    view.drawWindow = {0, 0, 50, 50};
    EXPECT_FALSE(bands.draw(view, vd, gobs, reach));
    view.drawWindow = {};
    bands.bands = 1;
    EXPECT_FALSE(bands.draw(view, vd, gobs, reach));
    EXPECT_EQ(bytesOf(picture), std::vector<uint8_t>(bytesOf(picture).size(), 255));
    view.canvas = nullptr;
}

} // namespace qv::test::TbandDraw_test

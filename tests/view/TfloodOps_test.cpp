// The flood tool through the tool manager: the preview of the enclosed area around the cursor,
// the polygon a click cuts from the line work (its area against GEOS's polygons of the same
// lines), the options, and the raster kept in step with the view.

#include "ViewFixture.h"
#include "geometry/GeosPeer.h"

#include "bitmap/TbitmapMono.h"
#include "bitmap/Tbm24.h"
#include "foundation/TQVini.h"
#include "geometry/TlineMan.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "view/TbackUpLive.h"
#include "view/TfloodOps.h"
#include "view/Tsnapper.h"
#include "view/TtoolMan.h"
#include "view/r_backUp.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv::test::TfloodOps_test {
namespace {

using testing_geos::TgeosPeer;

// A rectangle as a closed ring, counter-clockwise.
Txyvalues rect(double l, double b, double r, double t) {
    return {{l, b}, {r, b}, {r, t}, {l, t}, {l, b}};
}

// The flood tool chosen in a tool manager bound to the 200 x 100 view at 1 m a pixel centred on
// (1000, 2000): screen (x, y) shows world (900 + x, 2050 - y). The live bitmap is white.
class FloodTool : public ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        std::filesystem::create_directories(r_backUp::configFolder());
        std::filesystem::remove(r_backUp::configFolder() + "tool options.ini");
        bul = std::make_unique<TbackUpLive>(TbackUpLive::defaultFileName());
        bul->fg = &g;
        tm = std::make_unique<TtoolMan>(bul.get(), &g);
        tm->setpanel(panel);
        tm->liveBm->fillWhite();
    }
    void TearDown() override {
        tm.reset();
        bul.reset();
        ViewFixture::TearDown();
    }
    TfloodOps& use(bool closeGaps = false, bool toEdge = false) {
        tm->toolsini->writestring("options", "close line gaps", closeGaps ? "yes" : "no");
        tm->toolsini->writestring("options", "flood to edge", toEdge ? "yes" : "garbage");
        tm->settool(65);
        return *tm->floodOps;
    }
    void move(int32_t x, int32_t y) {
        panel->view->cursorx = x;
        panel->view->cursory = y;
        tm->floodOps->doMouseMove2(panel);
    }
    void click(int32_t x, int32_t y) {
        panel->view->cursorx = x;
        panel->view->cursory = y;
        panel->view->downx = x;
        panel->view->downy = y;
        panel->view->shiftState = plat::ui::ssLeft;
        tm->floodOps->doMouseDown1(panel);
        tm->floodOps->doMouseUp1(panel);
    }
    Tbgr top(int32_t x, int32_t y) {
        Tbgr c;
        tm->topbm->getPixel(x, y, c);
        return c;
    }
    TgobArray g;
    std::unique_ptr<TbackUpLive> bul;
    std::unique_ptr<TtoolMan> tm;
};

TEST_F(FloodTool, TheToolManagerMakesItOnceAndReadsItsOptionsAndHelpAtEachChoice) {
    TfloodOps& f = use(true, false);
    EXPECT_EQ(tm->ops(), &f);
    EXPECT_EQ(panel->fops, &f);
    EXPECT_TRUE(f.closeGaps);
    EXPECT_FALSE(f.allowFloodToEdge);
    EXPECT_EQ(f.polyadd, &tm->liveMan->polyAdd());
    EXPECT_EQ(std::count(tm->fhelp.begin(), tm->fhelp.end(), '\r'), 2);
    EXPECT_EQ(tm->fhelp.rfind("The flood tool creates polygons", 0), 0u);
    const int32_t builds = f.rasterBuilds;
    tm->settool(1);
    g.add(obLine, Txyvalues{{950, 2000}, {1050, 2000}});
    TfloodOps& again = use(false, true);
    EXPECT_EQ(&again, &f);
    EXPECT_FALSE(f.closeGaps);
    EXPECT_TRUE(f.allowFloodToEdge);
    // Chosen again, the raster is drawn afresh with the line added meanwhile.
    EXPECT_GT(f.rasterBuilds, builds);
    EXPECT_FALSE(f.mono->isWhite(100, 50));
}

TEST_F(FloodTool, OnlyAnEnclosedAreaUnderTheCursorPreviewsAndFloods) {
    // A frame of lines around screen (40..160, 20..80), a filled polygon inside it at screen
    // (60..80, 40..60) with a hole at (66..74, 46..54).
    g.add(obLine, Txyvalues{{940, 2030}, {1060, 2030}, {1060, 1970}});
    g.add(obLine, Txyvalues{{1060, 1970}, {940, 1970}, {940, 2030}});
    Tgob* holed =
        g.add(obPolygon, TpolyXyValues{rect(960, 1990, 980, 2010), rect(966, 1996, 974, 2004)});
    ASSERT_NE(holed, nullptr);
    struct Case {
        const char* name;
        bool toEdge;
        int32_t x, y;
        bool found;
        std::optional<double> area;
    };
    const std::vector<Case> cases = {
        {"inside the frame", false, 120, 50, true, 120.0 * 60 - 20 * 20},
        {"open to the view's edge", false, 10, 10, false, {}},
        {"open to the edge, flood to edge set", true, 10, 10, true, {}},
        {"on a line", false, 100, 20, false, {}},
        {"on a line, flood to edge set", true, 100, 20, false, {}},
        {"inside the polygon's body", false, 62, 50, false, {}},
        {"inside the polygon's hole", false, 70, 50, true, 8.0 * 8},
    };
    for (const Case& c : cases) {
        TfloodOps& f = use(false, c.toEdge);
        tm->liveBm->fillWhite();
        move(c.x, c.y);
        EXPECT_EQ(f.found, c.found) << c.name;
        // The preview tints the cursor's pixel: red kept, green and blue times 0.8.
        const Tbgr under = top(c.x, c.y);
        EXPECT_EQ(under.r, 255) << c.name;
        EXPECT_EQ(under.g, c.found ? 204 : 255) << c.name;
        EXPECT_EQ(under.b, c.found ? 204 : 255) << c.name;
        const int32_t before = g.count();
        const int32_t saved = bul->count();
        click(c.x, c.y);
        ASSERT_EQ(g.count() - before, c.found ? 1 : 0) << c.name;
        EXPECT_EQ(bul->count() - saved, c.found ? 1 : 0) << c.name;
        if (!c.found)
            continue;
        Tgob& added = *g.getItem(before);
        EXPECT_EQ(added.obType(), obPolygon) << c.name;
        if (c.area) {
            EXPECT_NEAR(std::fabs(lineman->area(added.xy)), *c.area, 1e-6 * *c.area) << c.name;
        }
        const std::string last = bul->getList()[bul->getList().count() - 1];
        EXPECT_EQ(last.substr(last.size() - 5), "flood") << c.name;
        // The flooded area is filled now: the same place floods nothing more.
        move(c.x, c.y);
        EXPECT_FALSE(f.found) << c.name;
        g.Delete(before);
    }
    // The preview goes when the pointer leaves the view.
    TfloodOps& f = use();
    tm->liveBm->fillWhite();
    move(120, 50);
    ASSERT_TRUE(f.found);
    f.doMouseLeave(panel);
    EXPECT_EQ(top(120, 50).g, 255);
}

// The area flooded is the one where the button went down, also when a redraw since the last move
// found the pointer already over another area.
TEST_F(FloodTool, APressFloodsWhereTheButtonWentDownNotWhereARedrawLeftTheCursor) {
    g.add(obLine, Txyvalues{{940, 2030}, {1060, 2030}, {1060, 1970}});
    g.add(obLine, Txyvalues{{1060, 1970}, {940, 1970}, {940, 2030}});
    g.add(obPolygon, TpolyXyValues{rect(960, 1990, 980, 2010), rect(966, 1996, 974, 2004)});
    use();
    tm->liveBm->fillWhite();
    move(70, 50);
    panel->view->cursorx = 120;
    panel->view->cursory = 50;
    panel->view->downx = 70;
    panel->view->downy = 50;
    panel->view->shiftState = plat::ui::ssLeft;
    tm->floodOps->doMouseDown1(panel);
    tm->floodOps->doMouseUp1(panel);
    ASSERT_EQ(g.count(), 4);
    EXPECT_NEAR(std::fabs(lineman->area(g.getItem(3)->xy)), 8.0 * 8, 1e-6);
}

// Line work whose enclosed areas GEOS finds by noding the lines and polygonizing them; the
// flooded polygon is the face under the cursor.
TEST_F(FloodTool, TheNewPolygonIsTheFaceOfTheLinesUnderTheCursor) {
    struct Case {
        const char* name;
        TpolyXyValues lines;
        bool others;
        bool closeGaps;
        int32_t x, y;
    };
    // A 3-pixel extension of both ends of every line, as "close line gaps" does.
    const auto extended = [](TpolyXyValues lines) {
        for (Txyvalues& l : lines) {
            const auto push = [](xyrec& end, const xyrec& from) {
                const double d = std::hypot(end.x - from.x, end.y - from.y);
                end.x += (end.x - from.x) * 3 / d;
                end.y += (end.y - from.y) * 3 / d;
            };
            push(l.back(), l[l.size() - 2]);
            push(l.front(), l[1]);
        }
        return lines;
    };
    const TpolyXyValues hash = {{{920, 2020}, {1080, 2020}},
                                {{920, 1980}, {1080, 1980}},
                                {{960, 2040}, {960, 1960}},
                                {{1030, 2040}, {1030, 1960}},
                                {{960, 1980}, {1030, 2020}}};
    // A rectangle of two lines with a 2-pixel gap at a corner, inside a closed frame.
    const TpolyXyValues gapped = {{{1038, 2020}, {940, 2020}, {940, 1980}},
                                  {{940, 1980}, {1040, 1980}, {1040, 2020}},
                                  rect(910, 1960, 1090, 2040)};
    const std::vector<Case> cases = {
        {"a crossing grid cut by a diagonal, upper piece", hash, false, false, 75, 35},
        {"a crossing grid cut by a diagonal, lower piece", hash, false, false, 115, 65},
        {"the same lines among the snapper's further objects", hash, true, false, 75, 35},
        {"a gap leaks into the frame", gapped, false, false, 90, 50},
        {"a gap closed by extending the line ends", gapped, false, true, 90, 50},
    };
    TgeosPeer geos;
    for (const Case& c : cases) {
        g.clear();
        TgobArray others;
        for (const Txyvalues& l : c.lines)
            (c.others ? others : g).add(obLine, l);
        tm->snapper->others = c.others ? &others : nullptr;
        use(c.closeGaps, false);
        const int32_t x = c.x;
        move(x, c.y);
        ASSERT_TRUE(tm->floodOps->found) << c.name;
        const int32_t before = g.count();
        click(x, c.y);
        ASSERT_EQ(g.count(), before + 1) << c.name;
        const Tgob& added = *g.getItem(before);
        const double wx = 900 + x + 0.5, wy = 2050 - c.y - 0.5;
        const auto noded = geos.own(GEOSUnaryUnion_r(
            geos.h(),
            geos.read(testing_geos::multiLineWkt(c.closeGaps ? extended(c.lines) : c.lines))
                .get()));
        const GEOSGeometry* collection = noded.get();
        const auto faces = geos.own(GEOSPolygonize_r(geos.h(), &collection, 1));
        const auto point = geos.read(testing_geos::pointWkt(wx, wy));
        double want = -1;
        for (int i = 0; i < GEOSGetNumGeometries_r(geos.h(), faces.get()); ++i) {
            const GEOSGeometry* face = GEOSGetGeometryN_r(geos.h(), faces.get(), i);
            if (GEOSContains_r(geos.h(), face, point.get()) == 1)
                want = geos.area(face);
        }
        ASSERT_GT(want, 0) << c.name;
        // The overlay snaps coordinates to a grid of 2^32 steps over the work's extent, which
        // moves the area by a few millionths of a square metre here.
        EXPECT_NEAR(std::fabs(lineman->area(added.xy)), want, 1e-6 * want) << c.name;
        tm->snapper->others = nullptr;
    }
}

TEST_F(FloodTool, AClickAfterAPanFloodsWhereTheUserClicked) {
    // A closed square of lines at world (950..990, 1990..2030): screen (50..90, 20..60).
    g.add(obLine, rect(950, 1990, 990, 2030));
    TfloodOps& f = use();
    move(70, 40);
    ASSERT_TRUE(f.found);
    // The view pans 40 m east: the square now shows at screen (10..50, 20..60), and the user
    // clicks inside it there without moving first.
    panel->view->centrex += 40;
    click(30, 40);
    ASSERT_EQ(g.count(), 2);
    Tgob& added = *g.getItem(1);
    added.updateBounds();
    EXPECT_NEAR(added.x1, 950, 1e-6);
    EXPECT_NEAR(added.x2, 990, 1e-6);
    EXPECT_NEAR(added.y1, 1990, 1e-6);
    EXPECT_NEAR(added.y2, 2030, 1e-6);
    EXPECT_NEAR(std::fabs(lineman->area(added.xy)), 1600, 1e-6 * 1600);
}

TEST_F(FloodTool, ARightClickEndsInTheSnapperAndNavigationKeysMoveTheView) {
    g.add(obLine, rect(950, 1990, 990, 2030));
    // The navigation tool has been used before and knows the view.
    tm->settool(1);
    use();
    int32_t rightClicks = 0;
    struct Counter {
        int32_t* n;
        void on(plat::TObject*) { ++*n; }
    } counter{&rightClicks};
    tm->onRightClick = {&counter, &Counter::on};
    panel->view->cursorx = 70;
    panel->view->cursory = 40;
    panel->view->shiftState = plat::ui::ssRight;
    tm->floodOps->doMouseDown1(panel);
    tm->floodOps->doMouseUp1(panel);
    EXPECT_EQ(rightClicks, 1);
    EXPECT_EQ(g.count(), 1);
    const double x = panel->view->centrex;
    uint16_t key = 39;
    tm->floodOps->doKeyUp(panel, key, 0);
    uint16_t other = 65;
    tm->floodOps->doKeyUp(panel, other, 0);
    EXPECT_NE(panel->view->centrex, x);
}

} // namespace
} // namespace qv::test::TfloodOps_test

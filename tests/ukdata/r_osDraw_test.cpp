// The UK vector product renderer at pixels the tests choose: Open Map Local's widths, colours
// and drawing order, the symbol and text steps, the forestry, forest road, Land Registry, water
// and terrain drawings.
#include "formats/TreadShp2.h"
#include "ostiles/OsTiles.h"
#include "support/BitmapInk.h"
#include "support/Golden.h"
#include "terrain/TerrainTiles.h"
#include "terrain/TterSet.h"
#include "ukdata/UkTiles.h"
#include "ukdata/r_osDraw.h"
#include "ukdata/r_text2.h"
#include "ukdata/r_vecDir.h"

#include <cmath>
#include <map>

namespace qv::test {
namespace r_osDraw_test {
namespace {

using r_osDraw::TosDraw;

constexpr int32_t rgb(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}
constexpr int32_t white = rgb(255, 255, 255);

// A view of 200 x 200 pixels over the world square (400, 400) - (600, 600) at 1 m a pixel.
class OsDrawTest : public UkFixture {
protected:
    void SetUp() override {
        UkFixture::SetUp();
        os->resourcedir = std::string(QV_RESOURCES) + "/";
    }
    TosDraw& renderer() {
        if (!osd)
            osd = std::make_unique<TosDraw>();
        return *osd;
    }
    // An Open Map Local folder of one tile holding the objects.
    TvecDir& omlFolder(const std::vector<TileObject>& objects,
                       const std::string& tile = "SU55_Road.dra") {
        writeDraTile(path("oml/") + tile, objects);
        dir = std::make_unique<TvecDir>(path("oml/"), 1, false);
        return *dir;
    }
    static int32_t at(UkView& v, double x, double y) {
        int32_t px = 0;
        int32_t py = 0;
        v.view.screenXY(x, y, px, py);
        return v.at(px, py);
    }
    // The colours down the screen column through world x, from world y1 to y2 (y1 > y2).
    static std::vector<int32_t> column(UkView& v, double x, double y1, double y2) {
        int32_t px = 0;
        int32_t top = 0;
        int32_t bottom = 0;
        v.view.screenXY(x, y1, px, top);
        v.view.screenXY(x, y2, px, bottom);
        std::vector<int32_t> c;
        for (int32_t y = top; y <= bottom; ++y)
            c.push_back(v.at(px, y));
        return c;
    }
    // Runs of equal colours: colour and length.
    static std::vector<std::pair<int32_t, int>> runs(const std::vector<int32_t>& c) {
        std::vector<std::pair<int32_t, int>> r;
        for (int32_t p : c)
            if (!r.empty() && r.back().first == p)
                ++r.back().second;
            else
                r.emplace_back(p, 1);
        return r;
    }
    // A forestry shapefile of squares with their forest types.
    std::string forestry(const std::vector<std::pair<std::string, std::array<double, 3>>>& areas) {
        std::string code = "import shapefile\n"
                           "w = shapefile.Writer('forest', shapeType=shapefile.POLYGON)\n"
                           "w.field('IFT_IOA', 'C', 40)\n";
        for (const auto& [type, sq] : areas) {
            const std::string x = std::to_string(sq[0]);
            const std::string y = std::to_string(sq[1]);
            const std::string x2 = std::to_string(sq[0] + sq[2]);
            const std::string y2 = std::to_string(sq[1] + sq[2]);
            code += "w.poly([[(" + x + "," + y + "),(" + x + "," + y2 + "),(" + x2 + "," + y2 +
                    "),(" + x2 + "," + y + "),(" + x + "," + y + ")]])\n";
            code += "w.record('" + type + "')\n";
        }
        code += "w.close()\n";
        python(code);
        return path("forest.shp");
    }

    std::unique_ptr<TosDraw> osd;
    std::unique_ptr<TvecDir> dir;
};

TEST_F(OsDrawTest, RoadWidthsFollowTheGroundAndKeepTheirPaperLimits) {
    struct Case {
        const char* name;
        double mp, ppmm;
        int32_t code;
        int32_t casing, fill;
    };
    for (const Case& c : {
             // 0.8 mm is 6 pixels: fills 4 narrower; 15 m x 0.8 = 12 pixels.
             Case{"motorway at 1 m, 8 px/mm", 1, 8, 15710, 12, 8},
             // 13.7 x 0.8 = 10.96: 11, made even.
             Case{"A road at 1 m, 8 px/mm", 1, 8, 15720, 12, 8},
             // 8 m x 0.8 / 0.4 = 16.
             Case{"minor road at 0.4 m, 8 px/mm", 0.4, 8, 15760 + 1, 16, 12},
             // 0.8 mm is 3 pixels: a fill of 8 - 3 = 5 becomes 6.
             Case{"motorway at 1.5 m, 4 px/mm", 1.5, 4, 15710, 8, 6},
             // 12 / 100 rounds to 0, so 1; the casing is at least 0.6 mm (2 pixels).
             Case{"motorway at 100 m, 4 px/mm", 100, 4, 15710, 2, 0},
             Case{"path at 10 m, 10 px/mm", 10, 10, 15790, 6, 2},
         }) {
        Tview view;
        view.setppmm(c.ppmm);
        view.setmp(c.mp);
        EXPECT_EQ(TosDraw::roadwidth(view, c.code, false), c.casing) << c.name;
        EXPECT_EQ(TosDraw::roadwidth(view, c.code, true), c.fill) << c.name;
    }
    EXPECT_EQ(TosDraw::roadColour(15605), rgb(204, 204, 227));
    EXPECT_EQ(TosDraw::roadColour(15799), white);
    EXPECT_EQ(TosDraw::roadColour(15800), 0);
    EXPECT_EQ(TosDraw::fillcolour(15609), rgb(213, 244, 248));
    EXPECT_EQ(TosDraw::fillcolour(15528), rgb(235, 255, 245));
}

TEST_F(OsDrawTest, SymbolsComeFromTheProductAndCodeAndSmallOnesDropOut) {
    struct Case {
        int32_t osType, code;
        bool drawn;
        int32_t symbol, colour;
    };
    TosDraw& d = renderer();
    for (const Case& c :
         {Case{11, 15104, true, 124, 0}, Case{11, 15110, false, 0, 0}, Case{11, 15111, false, 0, 0},
          Case{11, 15120, true, 122, 0}, Case{11, 15406, true, 1, rgb(64, 64, 64)},
          Case{11, 15408, true, 5, 0}, Case{11, 15507, true, 1, rgb(0, 0, 255)},
          Case{11, 15611, true, 121, rgb(0, 0, 255)}, Case{11, 99, true, 1, 0},
          Case{12, 92, true, 100, rgb(60, 200, 60)}, Case{12, 93, true, 102, rgb(60, 200, 60)},
          Case{12, 107, true, 122, 0}, Case{12, 15110, true, 1, 0}, Case{0, 15110, true, 1, 0}}) {
        d.osType = c.osType;
        int32_t symbol = 0;
        TColor colour = -1;
        ASSERT_EQ(d.symbolOf(c.code, symbol, colour), c.drawn) << c.osType << "/" << c.code;
        if (c.drawn) {
            EXPECT_EQ(symbol, c.symbol) << c.osType << "/" << c.code;
            EXPECT_EQ(colour, c.colour) << c.osType << "/" << c.code;
        }
    }
    d.osType = 11;
    for (int32_t size : {3, 4, 20}) {
        UkView v(40, 40, 1, 0, 0);
        d.DrawSymbol(*v.canvas, 20, 20, 15506, size, 0);
        EXPECT_EQ(inkBox(v.bitmap()).isEmpty(), size < 4) << size;
        if (size >= 4) {
            EXPECT_EQ(v.at(20, 20), rgb(0, 0, 255)) << size;
        }
    }
    UkView v(40, 40, 1, 0, 0);
    d.DrawSymbol(*v.canvas, 20, 20, 15110, 20, 0);
    EXPECT_TRUE(inkBox(v.bitmap()).isEmpty()) << "15110 draws nothing";
}

TEST_F(OsDrawTest, ATextTurnsAlongItsTwoVerticesElseByItsRotationField) {
    TosDraw& d = renderer();
    struct Case {
        const char* name;
        Txyvalues xy;
        double expected;
    };
    for (const Case& c : {Case{"two vertices", {{500, 500}, {500, 600}}, 90},
                          Case{"two vertices south west", {{500, 500}, {400, 400}}, -135},
                          Case{"one vertex", {{500, 500}}, 30},
                          Case{"three vertices", {{500, 500}, {600, 500}, {600, 600}}, 30}}) {
        UkView v(200, 200, 1, 500, 500);
        TgobArray g;
        Tgob* t = g.add(20, c.xy);
        t->textrotation = 30;
        t->textheight = 12;
        t->fcaption = "Name";
        t->fHjustify = 0;
        t->fVjustify = 8;
        d.DrawText(v.view, *t, "Arial", 0, false, false, true);
        EXPECT_NEAR(d.st->fOrient, c.expected, 1e-9) << c.name;
        EXPECT_FALSE(d.st->highLit) << "the halo is switched off after the text";
        EXPECT_FALSE(inkBox(v.bitmap()).isEmpty()) << c.name;
    }
}

TEST_F(OsDrawTest, WithNoTileInViewTheViewIsLeftWhite) {
    UkView v(100, 100, 1, 5000, 5000);
    v.bm.fillBlack();
    TvecDir& d = omlFolder({obj(6, 15014, squareRing(400, 400, 50))});
    renderer().DrawOpenMap2(v.view, d, nullptr);
    EXPECT_EQ(countPixels(v.bitmap(), white), 100 * 100);
    EXPECT_EQ(d.openCount, 0);
}

TEST_F(OsDrawTest, EveryPolygonIsFilledByItsCodeAndBuildingsComeBackOnTop) {
    // The woodland lies over the building in tile order; the buildings' second pass puts the
    // building back over it.
    TvecDir& d = omlFolder({
        obj(6, 15014, squareRing(420, 420, 40)),
        obj(6, 15999, squareRing(440, 440, 40)),
        obj(6, 15500, squareRing(520, 420, 40)),
        obj(6, 15530, squareRing(520, 520, 40)),
        obj(6, 12345, squareRing(420, 520, 40)),
    });
    // A far tile that is never opened.
    writeDraTile(path("oml/SU99_Road.dra"), {obj(6, 15014, squareRing(9000, 9000, 10))});
    d.Refresh(path("oml/"), false);
    UkView v(200, 200, 1, 500, 500);
    TosDraw& r = renderer();
    r.DrawOpenMap2(v.view, d, nullptr);
    EXPECT_EQ(at(v, 430, 430), rgb(254, 222, 183));
    EXPECT_EQ(at(v, 455, 455), rgb(254, 222, 183)) << "the building over the woodland";
    EXPECT_EQ(at(v, 470, 470), rgb(200, 255, 160));
    EXPECT_EQ(at(v, 540, 440), rgb(209, 240, 206));
    EXPECT_EQ(at(v, 540, 540), rgb(250, 250, 250));
    EXPECT_EQ(at(v, 440, 540), rgb(255, 255, 220)) << "any other code";
    // The building's outline: 0.15 mm at 4 px/mm is 1 pixel of (64, 64, 64).
    EXPECT_EQ(at(v, 420, 430), rgb(64, 64, 64));
    // Every pass opened the one tile in view, the far tile never.
    EXPECT_EQ(d.openCount, static_cast<int32_t>(r.passes.size()));
    EXPECT_EQ(r.passes.front(), "6:*:0");
}

TEST_F(OsDrawTest, RoadsAreCasedFilledFromTheLowestClassUpAndFilledOncePerClass) {
    // A horizontal A road (15720) crossed by a vertical motorway (15710).
    TvecDir& d = omlFolder({
        obj(2, 15720, {{400, 500}, {600, 500}}),
        obj(2, 15710, {{500, 400}, {500, 600}}),
        obj(2, 15604, {{420, 430}, {580, 430}}),
    });
    UkView v(200, 200, 1, 500, 500, 8);
    TosDraw& r = renderer();
    r.DrawOpenMap2(v.view, d, nullptr);
    EXPECT_EQ(r.filledRoads, (std::vector<int32_t>{15720, 15710}));
    int fills = 0;
    for (const std::string& p : r.passes)
        fills += p == "2:15720:2";
    EXPECT_EQ(fills, 1);
    // Across the A road: casings of 12 pixels, the fill 8 pixels in its colour.
    const auto across = runs(column(v, 450, 520, 480));
    // The road's centre row is pixel 20 of the 41; a 12-pixel pen covers rows 14 to 25.
    EXPECT_EQ(across, (std::vector<std::pair<int32_t, int>>{
                          {white, 14}, {0, 2}, {rgb(255, 135, 138), 8}, {0, 2}, {white, 15}}));
    // The motorway's fill (white) is drawn last, over the A road's.
    EXPECT_EQ(at(v, 500, 500), white);
    EXPECT_EQ(at(v, 503, 500), white);
    // At 100 m a pixel the motorway's fill would be no pixel wide: its casing alone is drawn.
    writeDraTile(path("wide/SU00_Road.dra"), {obj(2, 15710, {{-20000, 500}, {20000, 500}})});
    TvecDir wide(path("wide/"), 1, false);
    UkView small(100, 20, 100, 500, 500);
    r.DrawOpenMap2(small.view, wide, nullptr);
    EXPECT_EQ(r.filledRoads, std::vector<int32_t>{15710});
    EXPECT_EQ(runs(column(small, 0, 1400, -400)),
              (std::vector<std::pair<int32_t, int>>{{white, 8}, {0, 2}, {white, 9}}));
    // 15604 lines are 0.5 mm wide (4 pixels) in their colour.
    const auto water = runs(column(v, 450, 440, 420));
    EXPECT_EQ(water[1], (std::pair<int32_t, int>{rgb(220, 220, 255), 4}));
}

TEST_F(OsDrawTest, TheForestryLayerReplacesTheProductsWoodland) {
    TvecDir& d = omlFolder({obj(6, 15999, squareRing(420, 420, 40))});
    const std::string forest = forestry({{"Conifer", {520, 520, 40}}});
    for (bool on : {false, true}) {
        UkView v(200, 200, 1, 500, 500);
        TosDraw& r = renderer();
        r.setForestry(forest);
        r.withNFI = on;
        r.DrawOpenMap2(v.view, d, nullptr);
        EXPECT_EQ(at(v, 440, 440), on ? white : rgb(200, 255, 160)) << on;
        EXPECT_EQ(at(v, 540, 540), on ? rgb(199, 221, 195) : white) << on;
    }
}

TEST_F(OsDrawTest, SeaAndInlandWaterStayOverTheShading) {
    // Ground rising steeply to the east: the shading darkens the land.
    const std::string ter = path("ter/");
    writeTile(ter, "hill", 0, 0, 40, 40, 25,
              [](double x, double y) { return 40 * std::sin(x / 60) * std::cos(y / 45); });
    TterSet terrain(ter, "ter");
    TvecDir& d = omlFolder({
        obj(6, 15500, squareRing(410, 410, 80)),
        obj(6, 15608, squareRing(510, 410, 80)),
        obj(6, 15609, squareRing(510, 510, 80)),
    });
    UkView v(200, 200, 1, 500, 500);
    TosDraw& r = renderer();
    r.osTer = &terrain;
    r.withShading = true;
    r.DrawOpenMap2(v.view, d, nullptr);
    // The land is shaded; the sea and inland water keep their colour everywhere.
    auto count = [](UkView& u, double x0, double y0, int32_t colour) {
        int n = 0;
        for (double x = x0 + 1; x < x0 + 79; x += 1)
            for (double y = y0 + 1; y < y0 + 79; y += 1)
                n += at(u, x, y) == colour;
        return n;
    };
    EXPECT_LT(count(v, 410, 410, rgb(209, 240, 206)), 78 * 78 / 2);
    EXPECT_EQ(count(v, 510, 410, rgb(213, 244, 248)), 78 * 78);
    EXPECT_EQ(count(v, 510, 510, rgb(213, 244, 248)), 78 * 78);
    // Terrain alone: no feature passes but the water and the 15612 pass.
    UkView alone(200, 200, 1, 500, 500);
    r.justTerrain = true;
    r.DrawOpenMap2(alone.view, d, nullptr);
    EXPECT_EQ(count(alone, 510, 410, rgb(213, 244, 248)), 78 * 78);
    EXPECT_EQ(count(alone, 410, 410, rgb(209, 240, 206)), 0);
    EXPECT_TRUE(r.filledRoads.empty());
}

TEST_F(OsDrawTest, TheExtrasDrawSettlementsFirstAndOrnamentOverTheLand) {
    TvecDir& d = omlFolder({obj(6, 15500, squareRing(410, 410, 180))});
    writeDraTile(path("extras/Settlement/SU_Settlement_Area.dra"),
                 {obj(6, 1, squareRing(300, 300, 105))});
    writeDraTile(path("extras/Ornament/SU_Ornament.dra"),
                 {obj(6, 1, squareRing(500, 500, 50)), obj(1, 1, {{560, 560}})});
    TvecDir extras(path("extras/"), 1, true);
    UkView v(200, 200, 1, 500, 500);
    renderer().DrawOpenMap2(v.view, d, &extras);
    EXPECT_EQ(at(v, 402, 402), rgb(250, 240, 240)) << "settlement where the land leaves room";
    EXPECT_EQ(at(v, 450, 450), rgb(209, 240, 206)) << "the land over the settlement";
    EXPECT_EQ(at(v, 525, 525), white) << "ornament over the land";
    EXPECT_EQ(at(v, 500, 525), rgb(192, 192, 192)) << "the ornament's edge";
    // Without the extras folder neither is drawn.
    UkView plain(200, 200, 1, 500, 500);
    renderer().DrawOpenMap2(plain.view, d, nullptr);
    EXPECT_EQ(at(plain, 402, 402), white);
    EXPECT_EQ(at(plain, 525, 525), rgb(209, 240, 206));
}

TEST_F(OsDrawTest, ForestryIsColouredByTypeAndEveryAreaInViewOutlinedGreen) {
    const std::string forest = forestry({{"Broadleaved", {410, 410, 40}},
                                         {"Conifer", {460, 410, 40}},
                                         {"Felled", {510, 410, 40}},
                                         {"Open water", {410, 510, 40}},
                                         {"", {460, 510, 40}},
                                         {"Mixed", {510, 510, 40}},
                                         {"Conifer", {5000, 5000, 40}}});
    TosDraw& r = renderer();
    r.setForestry(forest);
    UkView v(200, 200, 1, 500, 500);
    r.DrawForest(v.view, nullptr);
    ASSERT_NE(r.fforest2, nullptr);
    struct Case {
        double x, y;
        int32_t fill;
    };
    for (const Case& c : {Case{430, 430, rgb(219, 251, 205)}, Case{480, 430, rgb(199, 221, 195)},
                          Case{530, 430, rgb(220, 220, 220)}, Case{430, 530, white},
                          Case{480, 530, rgb(209, 241, 205)}, Case{530, 530, rgb(209, 241, 205)}})
        EXPECT_EQ(at(v, c.x, c.y), c.fill) << c.x << "," << c.y;
    // Every outline in view is green, the open water's too; no grey is left.
    EXPECT_EQ(at(v, 410, 430), rgb(0, 128, 0));
    EXPECT_EQ(at(v, 410, 530), rgb(0, 128, 0));
    EXPECT_EQ(countPixels(v.bitmap(), rgb(64, 64, 64)), 0);
    EXPECT_EQ(r.fforest2->fg->getItem(6)->groupId, 0) << "outside the view";
    EXPECT_EQ(r.fforest2->fg->getItem(0)->groupId, 1);
    // A file that does not exist draws nothing.
    r.setForestry(path("none.shp"));
    EXPECT_TRUE(r.fforestFile.empty());
    UkView none(50, 50, 1, 500, 500);
    r.DrawForest(none.view, nullptr);
    EXPECT_EQ(countPixels(none.bitmap(), white), 50 * 50);
}

TEST_F(OsDrawTest, ForestRoadsAreCasedCentredAndDashedAndVanishWhenTooNarrow) {
    python("import shapefile\n"
           "w = shapefile.Writer('roads', shapeType=shapefile.POLYLINE)\n"
           "w.field('id', 'N')\n"
           "w.line([[(0, 500), (1000, 500)]])\n"
           "w.record(1)\n"
           "w.close()\n");
    TosDraw& r = renderer();
    r.setForestRoad(path("roads.shp"));
    {
        // 2.5 m a pixel, 4 px/mm: casing 2 + 2 x 1 = 4, centre 2, dashes 4 on and 4 off.
        UkView v(200, 40, 2.5, 500, 500);
        Tview probe;
        probe.setppmm(4);
        probe.setmp(2.5);
        EXPECT_EQ(TosDraw::forestRoadCasing(probe), 4);
        r.DrawForestRoads(v.view, nullptr);
        const auto across = runs(column(v, 250, 510, 490));
        ASSERT_EQ(across.size(), 5u);
        EXPECT_EQ(across[1], (std::pair<int32_t, int>{rgb(64, 64, 64), 1}));
        EXPECT_EQ(across[2].second, 2);
        EXPECT_EQ(across[3], (std::pair<int32_t, int>{rgb(64, 64, 64), 1}));
        // Along the centre: dashes and gaps of 4 pixels.
        int32_t x0 = 0;
        int32_t y0 = 0;
        v.view.screenXY(0, 500, x0, y0);
        std::vector<int32_t> along;
        for (int32_t x = 20; x < 180; ++x)
            along.push_back(v.at(x, y0));
        const auto dashes = runs(along);
        ASSERT_GT(dashes.size(), 10u);
        for (std::size_t i = 1; i + 1 < dashes.size(); ++i) {
            EXPECT_EQ(dashes[i].second, 4) << i;
            EXPECT_TRUE(dashes[i].first == rgb(60, 180, 60) || dashes[i].first == white) << i;
        }
    }
    {
        // At 10 m a pixel the road is no pixel wide: the margin's casing alone, no dashes.
        UkView v(200, 40, 10, 500, 500);
        r.DrawForestRoads(v.view, nullptr);
        EXPECT_EQ(countPixels(v.bitmap(), rgb(60, 180, 60)), 0);
        const auto across = runs(column(v, 250, 550, 450));
        ASSERT_EQ(across.size(), 3u);
        EXPECT_EQ(across[1], (std::pair<int32_t, int>{rgb(64, 64, 64), 2}));
    }
}

TEST_F(OsDrawTest, LandRegistryPolygonsAreOutlinedAndLabelledWhenAsked) {
    writeDraTile(path("docs/Quorvane/UK tiles/Land Registry/SU55.dra"),
                 {obj(6, 0, squareRing(420, 420, 160), "TT123")});
    TosDraw& r = renderer();
    ASSERT_EQ(r.regDir->count(), 1);
    for (bool ids : {false, true}) {
        UkView v(200, 200, 1, 500, 500);
        r.withLandRegIDs = ids;
        r.DrawLandRegistry(v.view, nullptr);
        EXPECT_EQ(at(v, 420, 500), rgb(255, 0, 0)) << ids;
        EXPECT_EQ(at(v, 450, 450), white) << "outline only";
        // The title number's ink lies about the seed point, in the middle of the square.
        const plat::TRect text =
            pixelBox(v.bitmap(), [](int32_t c) { return c != white && c != rgb(255, 0, 0); });
        if (!ids) {
            EXPECT_TRUE(text.isEmpty());
            continue;
        }
        ASSERT_FALSE(text.isEmpty());
        EXPECT_NEAR((text.left + text.right) / 2, 100, 3);
        EXPECT_NEAR((text.top + text.bottom) / 2, 100, 3);
    }
    // Inside Open Map Local when asked.
    TvecDir& d = omlFolder({obj(6, 15500, squareRing(405, 405, 190))});
    UkView v(200, 200, 1, 500, 500);
    r.withLandreg = true;
    r.withLandRegIDs = false;
    r.DrawOpenMap2(v.view, d, nullptr);
    EXPECT_EQ(at(v, 420, 500), rgb(255, 0, 0));
}

TEST_F(OsDrawTest, WaterIsFilledWithoutOutlineAndTerrainNeedsShadingOrContours) {
    writeDraTile(path("water/SU55.dra"),
                 {obj(6, 0, squareRing(420, 420, 60)), obj(2, 0, {{500, 500}, {590, 590}})});
    TvecDir water(path("water/"), 1, false);
    UkView v(200, 200, 1, 500, 500);
    renderer().DrawWater(v.view, water);
    EXPECT_EQ(at(v, 420, 450), rgb(213, 244, 248)) << "no outline at the edge";
    EXPECT_EQ(at(v, 450, 450), rgb(213, 244, 248));

    const std::string ter = path("ter/");
    writeTile(ter, "slope", 0, 0, 40, 40, 25, [](double x, double) { return x * 0.5; });
    TterSet terrain(ter, "ter");
    TosDraw& r = renderer();
    UkView t(100, 100, 1, 500, 500);
    r.DrawTerrain(t.view, &terrain);
    EXPECT_EQ(countPixels(t.bitmap(), white), 100 * 100) << "shading and contours off";
    r.withContours = true;
    r.DrawTerrain(t.view, &terrain);
    EXPECT_LT(countPixels(t.bitmap(), white), 100 * 100) << "contours on";
    UkView none(100, 100, 1, 500, 500);
    r.DrawTerrain(none.view, nullptr);
    EXPECT_EQ(countPixels(none.bitmap(), white), 100 * 100);
}

// A synthetic Open Map Local view: every road class crossing every other, buildings (one under a
// wood), sea, inland water, rivers, green space, symbols, the extras, Land Registry, the terrain's
// shading and contours, and the product's woodland or the forestry layer with forest roads. The
// drawing is aliased and matches its golden image exactly; the second view carries the title
// numbers, antialiased text, and allows the pixels of two short labels to differ.
TEST_F(OsDrawTest, ASyntheticOpenMapLocalViewMatchesItsGoldenImages) {
    ostiles::Tscene scene;
    std::string error;
    ASSERT_TRUE(ostiles::writeScene(path("scene/"), scene, error)) << error;
    ostiles::Trender options;
    options.cx = scene.x0 + scene.size / 2;
    options.cy = scene.y0 + scene.size / 2;
    options.mp = 2;
    options.extras = scene.extras;
    options.landreg = scene.landreg;
    options.terrain = scene.terrain;
    options.shading = true;
    options.contours = true;
    Tbm24 off;
    ASSERT_TRUE(ostiles::render(scene.oml, options, off, error)) << error;
    expectGolden(*off.getBitmap(), "ukdata/oml_forestry_off.png", 0, 0);

    options.forestry = scene.forestry;
    options.forestRoads = scene.forestRoads;
    options.landregIds = true;
    Tbm24 on;
    ASSERT_TRUE(ostiles::render(scene.oml, options, on, error)) << error;
    expectGolden(*on.getBitmap(), "ukdata/oml_forestry_on.png", 48, 120);
    // The forestry layer changed the woodland and nothing of the roads or buildings.
    int32_t changed = 0;
    for (int32_t y = 0; y < 600; ++y)
        for (int32_t x = 0; x < 600; ++x)
            changed += on.getBitmap()->pixel(x, y) != off.getBitmap()->pixel(x, y);
    EXPECT_GT(changed, 1000);
    for (int32_t y = 300; y < 600; ++y)
        for (int32_t x = 0; x < 240; ++x)
            ASSERT_EQ(on.getBitmap()->pixel(x, y), off.getBitmap()->pixel(x, y)) << x << "," << y;
}

} // namespace
} // namespace r_osDraw_test
} // namespace qv::test

// The UK vector product renderer at pixels the tests choose: Open Map Local's widths, colours
// and drawing order, the symbol and text steps, the forestry, forest road, Land Registry, water
// and terrain drawings.
#include "formats/TreadShp2.h"
#include "objects/TfastDra.h"
#include "ostiles/OsTiles.h"
#include "support/BitmapInk.h"
#include "support/Golden.h"
#include "support/Programs.h"
#include "terrain/TerrainTiles.h"
#include "terrain/TterSet.h"
#include "ukdata/UkTiles.h"
#include "ukdata/r_osDraw.h"
#include "ukdata/r_text2.h"
#include "ukdata/r_vecDir.h"

#include <cmath>
#include <map>
#include <tuple>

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
        os->resourcedir = std::string(qv::test::sourceFile(QV_RESOURCES)) + "/";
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

    // A terrain set of rolling ground about the view, for the shading.
    std::unique_ptr<TterSet> hill() {
        const std::string ter = path("ter/");
        writeTile(ter, "hill", 0, 0, 40, 40, 25,
                  [](double x, double y) { return 40 * std::sin(x / 60) * std::cos(y / 45); });
        return std::make_unique<TterSet>(ter, "ter");
    }
    // How many pixels of the 78 m square inside the 80 m square from (x0, y0) have the colour.
    static int count(UkView& v, double x0, double y0, int32_t colour) {
        int n = 0;
        for (double x = x0 + 1; x < x0 + 79; x += 1)
            for (double y = y0 + 1; y < y0 + 79; y += 1)
                n += at(v, x, y) == colour;
        return n;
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

// ---- VectorMap Local

TEST_F(OsDrawTest, VectorLocalContoursAndHeightsFollowTheContourSwitch) {
    TvecDir& d =
        omlFolder({obj(2, 15400, {{400, 450}, {600, 450}}), obj(20, 15400, {{450, 530}}, "125"),
                   obj(20, 15750, {{450, 570}}, "Lane")},
                  "SU55.dra");
    const int32_t brown = rgb(140, 0, 0);
    for (bool on : {false, true}) {
        UkView v(200, 200, 1, 500, 500);
        TosDraw& r = renderer();
        r.withContours = on;
        r.DrawVectorLocal(v.view, d);
        EXPECT_EQ(at(v, 500, 450), on ? brown : white) << on;
        // The height text is drawn in the contours' colour only with them on; other texts
        // always, in black.
        const plat::TRect heights = pixelBox(v.bitmap(), [&](int32_t c) {
            return c != white && c != brown && c != rgb(245, 245, 245);
        });
        EXPECT_FALSE(heights.isEmpty()) << "the road name " << on;
        // The height's ink is small and antialiased: reddish pixels about its anchor.
        int brownText = 0;
        int32_t px = 0;
        int32_t py = 0;
        v.view.screenXY(450, 530, px, py);
        for (int32_t y = py - 12; y <= py + 12; ++y)
            for (int32_t x = px - 40; x < px + 40; ++x) {
                const int32_t c = v.at(x, y);
                brownText += (c & 0xFF) > ((c >> 8) & 0xFF) + 40;
            }
        EXPECT_EQ(brownText > 0, on) << on;
    }
    EXPECT_DOUBLE_EQ(renderer().st->fiddleFactor, 0.55) << "left in the shared text drawer";
    EXPECT_EQ(renderer().st->extraSpace, 12);
}

TEST_F(OsDrawTest, VectorLocalRoadsAreCasedGreyFilledEvenAndTheMotorwayFilledLast) {
    // A horizontal minor road (15750) and a vertical motorway (15710) crossing a horizontal
    // A road (15720).
    TvecDir& d =
        omlFolder({obj(2, 15710, {{500, 400}, {500, 600}}), obj(2, 15720, {{400, 500}, {600, 500}}),
                   obj(2, 15750, {{400, 450}, {600, 450}})},
                  "SU55.dra");
    Tview probe;
    probe.setppmm(4);
    probe.setmp(1);
    // 15 m is 15 pixels, made 16; the fill 15 - 2 (0.6 mm) = 13, made 14.
    EXPECT_EQ(TosDraw::vmlRoadwidth(probe, 15710, false), 16);
    EXPECT_EQ(TosDraw::vmlRoadwidth(probe, 15710, true), 14);
    // 13.7 m rounds to 14; the fill 12.
    EXPECT_EQ(TosDraw::vmlRoadwidth(probe, 15720, false), 14);
    EXPECT_EQ(TosDraw::vmlRoadwidth(probe, 15720, true), 12);
    EXPECT_EQ(TosDraw::vmlRoadwidth(probe, 15790, true), 6) << "7.1 m: 7 - 2 = 5, made 6";
    EXPECT_EQ(TosDraw::vmlRoadColour(15605), rgb(0, 0, 255));
    EXPECT_EQ(TosDraw::vmlFillcolour(15608), rgb(255, 255, 220));

    UkView v(200, 200, 1, 500, 500);
    TosDraw& r = renderer();
    r.DrawVectorLocal(v.view, d);
    const int32_t casing = rgb(80, 80, 80);
    const auto across = runs(column(v, 450, 520, 480));
    ASSERT_EQ(across.size(), 5u);
    EXPECT_EQ(across[1], (std::pair<int32_t, int>{casing, 1}));
    EXPECT_EQ(across[2], (std::pair<int32_t, int>{rgb(255, 135, 138), 12}));
    EXPECT_EQ(across[3], (std::pair<int32_t, int>{casing, 1}));
    // Across the motorway: a white fill of 14 between casings of one pixel.
    std::vector<int32_t> row;
    int32_t px = 0;
    int32_t py = 0;
    v.view.screenXY(480, 550, px, py);
    for (int32_t x = px; x < px + 40; ++x)
        row.push_back(v.at(x, py));
    const auto motorway = runs(row);
    ASSERT_EQ(motorway.size(), 5u);
    EXPECT_EQ(motorway[1], (std::pair<int32_t, int>{casing, 1}));
    EXPECT_EQ(motorway[2], (std::pair<int32_t, int>{white, 14}));
    // Where they cross, the motorway's fill lies on top, and the A road's fill runs over the
    // motorway's casing.
    EXPECT_EQ(at(v, 500, 500), white);
    EXPECT_EQ(at(v, 507.5, 500), rgb(255, 135, 138));
    EXPECT_EQ(at(v, 450, 450), rgb(255, 243, 181));
    // The fills ran from the lowest class up, the motorway's last.
    ASSERT_GE(r.passes.size(), 15u);
    EXPECT_EQ(r.passes[1], "2:15710,15720,15723,15726,15729,15740,15743,15750,15760,15770,15780,"
                           "15782,15790:1");
    EXPECT_EQ(r.passes[2], "2:15790:2");
    EXPECT_EQ(r.passes[14], "2:15710:2");
}

TEST_F(OsDrawTest, VectorLocalLinesTakeTheirWidthsWhateverCameBefore) {
    // At 8 px/mm: 0.2 mm is 2 pixels, 0.5 mm 4, 0.8 mm 6. The general detail line (15031) comes
    // after a railway in the same pass and still gets 0.2 mm.
    TvecDir& d =
        omlFolder({obj(2, 15300, {{400, 580}, {600, 580}}), obj(2, 15031, {{400, 560}, {600, 560}}),
                   obj(2, 15010, {{400, 540}, {600, 540}}), obj(2, 15011, {{400, 520}, {600, 520}}),
                   obj(2, 15102, {{400, 480}, {600, 480}}), obj(6, 15503, squareRing(410, 410, 40)),
                   obj(6, 15502, squareRing(460, 410, 40))},
                  "SU55.dra");
    UkView v(200, 200, 1, 500, 500, 8);
    renderer().DrawVectorLocal(v.view, d);
    struct Case {
        const char* name;
        double y;
        int32_t colour;
        int width;
    };
    for (const Case& c :
         {Case{"railway", 580, 0, 6}, Case{"general detail", 560, rgb(128, 128, 128), 2},
          Case{"building outline", 540, rgb(140, 140, 140), 2},
          Case{"important building", 520, rgb(140, 140, 140), 4}}) {
        const auto across = runs(column(v, 450, c.y + 8, c.y - 8));
        ASSERT_EQ(across.size(), 3u) << c.name;
        EXPECT_EQ(across[1], (std::pair<int32_t, int>{c.colour, c.width})) << c.name;
    }
    // The power line is dashed red: 2 mm on, 1.5 mm off (16 and 12 pixels).
    std::vector<int32_t> along;
    int32_t px = 0;
    int32_t py = 0;
    v.view.screenXY(420, 480, px, py);
    for (int32_t x = px; x < px + 120; ++x)
        along.push_back(v.at(x, py) == rgb(255, 0, 0));
    const auto dashes = runs(along);
    ASSERT_GT(dashes.size(), 4u);
    for (std::size_t i = 1; i + 1 < dashes.size(); ++i)
        EXPECT_EQ(dashes[i].second, dashes[i].first ? 16 : 12) << i;
    EXPECT_EQ(at(v, 430, 430), white) << "15503 is not drawn as a polygon";
    EXPECT_EQ(at(v, 480, 430), rgb(209, 240, 206));
    EXPECT_EQ(at(v, 460, 430), rgb(209, 240, 206)) << "no outline";
}

TEST_F(OsDrawTest, VectorLocalWaterLiesOverTheShadingAndTextsHaveHalosBut15701) {
    const auto terrain = hill();
    TvecDir& d = omlFolder(
        {obj(6, 15500, squareRing(410, 410, 80)), obj(6, 15609, squareRing(510, 410, 80)),
         obj(6, 15601, squareRing(410, 510, 180)), obj(20, 15701, {{430, 570}}, "Mill Lane"),
         obj(20, 15702, {{430, 530}}, "Mill Lane")},
        "SU55.dra");
    UkView v(200, 200, 1, 500, 500);
    TosDraw& r = renderer();
    r.osTer = terrain.get();
    r.withShading = true;
    r.DrawVectorLocal(v.view, d);
    EXPECT_LT(count(v, 410, 410, rgb(209, 240, 206)), 78 * 78 / 2) << "the land is shaded";
    EXPECT_EQ(count(v, 510, 410, rgb(213, 244, 248)), 78 * 78) << "the water is not";
    // The halo's colour appears about the second text only.
    auto halo = [&](double y) {
        int n = 0;
        int32_t px = 0;
        int32_t py = 0;
        v.view.screenXY(430, y, px, py);
        for (int32_t yy = py - 14; yy <= py + 2; ++yy)
            for (int32_t x = px - 2; x < px + 80; ++x)
                n += v.at(x, yy) == rgb(245, 245, 245);
        return n;
    };
    EXPECT_EQ(halo(570), 0);
    EXPECT_GT(halo(530), 20);
}

// ---- MasterMap

// A MasterMap tile with the importer's columns "toid" and "theme".
void writeMasterMapTile(const std::string& name, const std::vector<TileObject>& objects,
                        const std::vector<std::string>& themes = {}) {
    std::filesystem::create_directories(std::filesystem::path(name).parent_path());
    TgobArray g;
    g.addColumn("toid", "", 1);
    g.addColumn("theme", "", 1);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const TileObject& o = objects[i];
        Tgob* gob = o.type == 6 ? g.add(6, TpolyXyValues{o.xy}) : g.add(o.type, o.xy);
        gob->dataid = o.code;
        gob->fcaption = o.caption;
        gob->setRawValue(0, "osgb" + std::to_string(i));
        if (i < themes.size())
            gob->setRawValue(1, themes[i]);
        if (o.type == 20) {
            gob->textheight = 10;
            // The importer's codes of a text anchored left and in the middle.
            gob->fHjustify = 1;
            gob->fVjustify = 0;
        }
        gob->updateBounds();
    }
    TwriteDra w;
    ASSERT_TRUE(w.write(g, name)) << w.err;
}

TEST_F(OsDrawTest, MasterMapFillsAreasByClassWithoutOutlines) {
    writeMasterMapTile(path("mm/SU55.dra"),
                       {obj(6, 1, squareRing(402, 402, 36)), obj(6, 2, squareRing(442, 402, 36)),
                        obj(6, 5, squareRing(482, 402, 36)), obj(6, 10, squareRing(522, 402, 36)),
                        obj(6, 45, squareRing(562, 402, 36)), obj(6, 46, squareRing(402, 442, 36)),
                        obj(6, 99, squareRing(442, 442, 36)),
                        obj(6, 25, squareRing(482, 442, 36))});
    TvecDir d(path("mm/"), 1, false);
    UkView v(200, 200, 1, 500, 500);
    v.bm.fillBlack();
    renderer().DrawMasterMap(v.view, d);
    struct Case {
        const char* name;
        double x, y;
        int32_t colour;
    };
    for (const Case& c :
         {Case{"building", 420, 420, rgb(255, 245, 240)},
          Case{"building edge", 402, 420, rgb(255, 245, 240)},
          Case{"archway", 460, 420, rgb(250, 250, 250)},
          Case{"natural surface", 500, 420, rgb(240, 255, 245)},
          Case{"inland water", 540, 420, rgb(213, 244, 248)},
          Case{"tidal water", 580, 420, rgb(213, 244, 248)},
          Case{"foreshore", 420, 460, rgb(128, 128, 128)}, Case{"not selected", 460, 460, white},
          Case{"rock's ground", 484, 444, rgb(248, 248, 248)}, Case{"background", 550, 550, white}})
        EXPECT_EQ(at(v, c.x, c.y), c.colour) << c.name;
}

TEST_F(OsDrawTest, MasterMapNaturalAreasArePatternedInTheFadedGroundColour) {
    TosDraw::Tpattern p;
    ASSERT_TRUE(TosDraw::mmPattern(17, p));
    EXPECT_EQ(p.ground, rgb(210, 250, 235));
    EXPECT_EQ(p.symbol, rgb(147, 213, 164)) << "30 % towards green, 164.5 to the even side";
    EXPECT_EQ(p.pattern, 21);
    ASSERT_TRUE(TosDraw::mmPattern(28, p));
    EXPECT_EQ(p.symbol, rgb(231, 231, 231));
    EXPECT_EQ(TosDraw::mmFillcolour(17), -1);
    EXPECT_FALSE(TosDraw::mmPattern(30, p));

    writeMasterMapTile(path("mm/SU55.dra"), {obj(6, 17, squareRing(410, 410, 180)),
                                             obj(6, 15, squareRing(596, 596, 2))});
    TvecDir d(path("mm/"), 1, false);
    UkView v(200, 200, 1, 500, 500);
    renderer().DrawMasterMap(v.view, d);
    // Inside, only the ground and the symbols' colour; symbols strewn all over.
    int ground = 0;
    int symbols = 0;
    int other = 0;
    for (double x = 410.5; x < 590; x += 1)
        for (double y = 410.5; y < 590; y += 1) {
            const int32_t c = at(v, x, y);
            ground += c == rgb(210, 250, 235);
            symbols += c == rgb(147, 213, 164);
            other += c != rgb(210, 250, 235) && c != rgb(147, 213, 164);
        }
    EXPECT_GT(symbols, 200);
    EXPECT_GT(ground, symbols);
    EXPECT_LT(other, symbols / 4) << "symbol edges only; no outline";
    // Along the edge: no outline colour.
    for (double y = 420.5; y < 580; y += 7)
        EXPECT_TRUE(at(v, 409.5, y) == white && (at(v, 411.5, y) == rgb(210, 250, 235) ||
                                                 at(v, 411.5, y) == rgb(147, 213, 164)))
            << y;
    // The tiny boulder area gets its ground colour.
    EXPECT_EQ(at(v, 597, 597), rgb(248, 248, 248));
}

TEST_F(OsDrawTest, MasterMapLinesByClassAndBoundariesNeverDrawn) {
    writeMasterMapTile(path("mm/SU55.dra"),
                       {obj(2, 1, {{400, 580}, {600, 580}}), obj(2, 60, {{400, 560}, {600, 560}}),
                        obj(2, 99, {{400, 540}, {600, 540}}), obj(2, 74, {{400, 520}, {600, 520}}),
                        obj(2, 75, {{400, 510}, {600, 510}}), obj(2, 76, {{400, 500}, {600, 500}}),
                        obj(2, 77, {{400, 490}, {600, 490}}), obj(2, 78, {{400, 480}, {600, 480}}),
                        obj(2, 71, {{400, 470}, {600, 470}}),
                        obj(2, 30, {{400, 440}, {600, 440}})});
    TvecDir d(path("mm/"), 1, false);
    // At 8 px/mm: 0.35 mm is 3 pixels, 0.2 mm 2.
    UkView v(200, 200, 1, 500, 500, 8);
    renderer().DrawMasterMap(v.view, d);
    struct Case {
        const char* name;
        double y;
        int32_t colour;
        int width;
    };
    for (const Case& c :
         {Case{"building line", 580, 0, 3}, Case{"water edge", 560, rgb(100, 100, 255), 2},
          Case{"any other", 540, rgb(192, 192, 192), 2}}) {
        const auto across = runs(column(v, 450, c.y + 6, c.y - 6));
        ASSERT_EQ(across.size(), 3u) << c.name;
        EXPECT_EQ(across[1], (std::pair<int32_t, int>{c.colour, c.width})) << c.name;
    }
    EXPECT_EQ(runs(column(v, 450, 525, 465)).size(), 1u) << "boundaries and closing links";
    // The path is dashed grey: 1 mm on, 0.6 mm off.
    std::vector<int32_t> along;
    int32_t px = 0;
    int32_t py = 0;
    v.view.screenXY(420, 440, px, py);
    for (int32_t x = px; x < px + 100; ++x)
        along.push_back(v.at(x, py) == rgb(192, 192, 192));
    const auto dashes = runs(along);
    ASSERT_GT(dashes.size(), 4u);
    for (std::size_t i = 1; i + 1 < dashes.size(); ++i)
        EXPECT_EQ(dashes[i].second, dashes[i].first ? 8 : 5) << i;
}

TEST_F(OsDrawTest, MasterMapTreesAreSixGroundMetresAndVanishBelowFourPixels) {
    writeMasterMapTile(path("mm/SU55.dra"), {obj(1, 93, {{500, 500}})});
    TvecDir d(path("mm/"), 1, false);
    for (double mp : {1.0, 2.0}) {
        UkView v(100, 100, mp, 500, 500);
        renderer().DrawMasterMap(v.view, d);
        const plat::TRect ink = inkBox(v.bitmap());
        if (mp == 2) {
            EXPECT_TRUE(ink.isEmpty()) << "3 pixels";
            continue;
        }
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_LE(ink.right - ink.left, 7);
        EXPECT_LE(ink.bottom - ink.top, 7);
        EXPECT_GT(countPixels(v.bitmap(), rgb(60, 200, 60)), 0);
    }
}

TEST_F(OsDrawTest, MasterMapInlandWaterLiesOverTheShadingAndTidalWaterUnder) {
    const auto terrain = hill();
    writeMasterMapTile(path("mm/SU55.dra"), {obj(6, 10, squareRing(410, 410, 80)),
                                             obj(6, 45, squareRing(510, 410, 80))});
    TvecDir d(path("mm/"), 1, false);
    UkView v(200, 200, 1, 500, 500);
    TosDraw& r = renderer();
    r.osTer = terrain.get();
    r.withShading = true;
    r.DrawMasterMap(v.view, d);
    EXPECT_EQ(count(v, 410, 410, rgb(213, 244, 248)), 78 * 78);
    EXPECT_LT(count(v, 510, 410, rgb(213, 244, 248)), 78 * 78 / 2);
}

TEST_F(OsDrawTest, MasterMapTextsFollowTheirThemeAndTheImportersAnchors) {
    writeMasterMapTile(path("mm/SU55.dra"),
                       {obj(20, 0, {{420, 580}}, "Castle"), obj(20, 0, {{420, 540}}, "Pond"),
                        obj(20, 0, {{420, 500}}, "HIGH STREET"),
                        obj(20, 0, {{420, 460}}, "HIGH STREET")},
                       {"Heritage And Antiquities", "Water", "Roads Tracks And Paths", ""});
    TvecDir d(path("mm/"), 1, false);
    TosDraw& r = renderer();
    // Drawn after VectorMap Local, whose height factor does not carry over.
    r.st->fiddleFactor = 0.55;
    UkView v(200, 200, 1, 500, 500);
    r.DrawMasterMap(v.view, d);
    EXPECT_DOUBLE_EQ(r.st->fiddleFactor, 1);
    EXPECT_EQ(r.st->extraSpace, 0);
    // The ink box of the texts about world y, and its pixels in the water and road colours.
    auto rowBox = [&](double y) {
        int32_t px = 0;
        int32_t top = 0;
        int32_t bottom = 0;
        v.view.screenXY(0, y + 18, px, top);
        v.view.screenXY(0, y - 18, px, bottom);
        plat::TRect box{1000, 1000, -1, -1};
        int water = 0;
        int roads = 0;
        for (int32_t yy = top; yy <= bottom; ++yy)
            for (int32_t x = 0; x < 200; ++x) {
                const int32_t c = v.at(x, yy);
                water += c == rgb(100, 100, 255);
                roads += c == rgb(64, 64, 64);
                if (c == white)
                    continue;
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x + 1);
                box.top = std::min(box.top, yy);
                box.bottom = std::max(box.bottom, yy + 1);
            }
        return std::tuple{box, water, roads};
    };
    EXPECT_GT(std::get<1>(rowBox(540)), 0) << "water texts in (100, 100, 255)";
    const auto [roads, roadWater, roadInk] = rowBox(500);
    const auto [plain, plainWater, plainRoad] = rowBox(460);
    EXPECT_GT(roadInk, 0) << "road texts in (64, 64, 64)";
    EXPECT_EQ(plainRoad + plainWater + roadWater, 0);
    // The road name is 0.8 of the plain one's size.
    EXPECT_NEAR(static_cast<double>(roads.right - roads.left) / (plain.right - plain.left), 0.8,
                0.08);
    // Anchored at the left (the importer's horizontal code 1 is the drawer's 0): the ink starts
    // at the anchor.
    EXPECT_NEAR(plain.left, 20, 3);
    // Vertically the importer's 0 is the middle: the ink straddles the anchor's row (140).
    EXPECT_LT(plain.top, 138);
    EXPECT_GT(plain.bottom, 142);
    // The heritage text came first in Times, italic; the last text reset it.
    EXPECT_EQ(r.st->ffontname, "Arial");
    EXPECT_FALSE(r.st->fitalic);
}

TEST_F(OsDrawTest, MasterMapFromAReaderOrACollectionDrawsAsFromTheFolder) {
    const std::vector<TileObject> objects = {
        obj(6, 1, squareRing(410, 410, 60)), obj(6, 17, squareRing(480, 480, 100)),
        obj(2, 1, {{400, 450}, {600, 450}}), obj(2, 30, {{400, 520}, {600, 520}}),
        obj(1, 93, {{450, 560}})};
    writeMasterMapTile(path("mm/SU55.dra"), objects);
    TvecDir d(path("mm/"), 1, false);
    TosDraw& r = renderer();
    UkView fromDir(200, 200, 1, 500, 500);
    r.DrawMasterMap(fromDir.view, d);
    TfastDra reader;
    ASSERT_TRUE(reader.Open(path("mm/SU55.dra")));
    UkView fromReader(200, 200, 1, 500, 500);
    r.DrawMasterMap(fromReader.view, reader);
    TgobArray g;
    for (const TileObject& o : objects) {
        Tgob* gob = o.type == 6 ? g.add(6, TpolyXyValues{o.xy}) : g.add(o.type, o.xy);
        gob->dataid = o.code;
        gob->updateBounds();
    }
    UkView fromCollection(200, 200, 1, 500, 500);
    r.DrawMasterMap(fromCollection.view, g);
    int readerDiff = 0;
    int collectionDiff = 0;
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 200; ++x) {
            readerDiff += fromDir.at(x, y) != fromReader.at(x, y);
            collectionDiff += fromDir.at(x, y) != fromCollection.at(x, y);
        }
    EXPECT_LT(countPixels(fromDir.bitmap(), white), 200 * 200 - 10000);
    EXPECT_EQ(readerDiff, 0);
    EXPECT_EQ(collectionDiff, 0);
}

// Synthetic views of VectorMap Local (with the terrain's shading and contours on) and MasterMap
// (at 1 m a pixel, so that its trees show). Both hold antialiased texts: a few of their pixels
// may differ.
TEST_F(OsDrawTest, SyntheticVectorLocalAndMasterMapViewsMatchTheirGoldenImages) {
    ostiles::Tscene scene;
    std::string error;
    ASSERT_TRUE(ostiles::writeScene(path("scene/"), scene, error)) << error;
    struct Case {
        const char* golden;
        int32_t product;
        std::string folder;
        double mp;
    };
    for (const Case& c : {Case{"ukdata/vml_scene.png", 111, scene.vml, 2},
                          Case{"ukdata/mastermap_scene.png", 112, scene.mastermap, 1}}) {
        ostiles::Trender options;
        options.product = c.product;
        options.cx = scene.x0 + scene.size / 2;
        options.cy = scene.y0 + scene.size / 2;
        options.mp = c.mp;
        options.terrain = scene.terrain;
        options.shading = true;
        options.contours = true;
        Tbm24 picture;
        ASSERT_TRUE(ostiles::render(c.folder, options, picture, error)) << error;
        expectGolden(*picture.getBitmap(), c.golden, 48, 150);
    }
}

} // namespace
} // namespace r_osDraw_test
} // namespace qv::test

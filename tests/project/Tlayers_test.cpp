#include "LayersFixture.h"

#include "foundation/TQVini.h"
#include "foundation/ThitList.h"
#include "foundation/Thitrec.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/base/Geometry.h"
#include "platform/ui/Application.h"
#include "project/Tlayer.h"
#include "project/TlayerFile.h"
#include "project/TlayerReport.h"
#include "project/Tlayers.h"
#include "project/Tmask.h"
#include "project/TstyleChoice.h"
#include "support/BitmapInk.h"
#include "support/Programs.h"
#include "support/TimeRatio.h"
#include "ukdata/TpredefinedOptions.h"
#include "ukdata/TprojectionBase.h"
#include "ukdata/TukRender.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qv::test {
namespace {

class TlayersTest : public LayersFixture {
protected:
    // A drawing layer of one 10 m square at (x, y) on top of the list.
    Tlayer& layerAt(const std::string& name, double x, double y) {
        const int32_t i = layers.add(drawing(name + ".dra", {{x, y}}));
        EXPECT_GE(i, 0);
        return *layers.getLayer(i);
    }
    Tlayers layers;
};

TEST_F(TlayersTest, LayersDrawBottomUpAndCollectTheirSnapCollections) {
    Tlayer& bottom = layerAt("bottom", 0, 0);
    Tlayer& hidden = layerAt("hidden", 0, 0);
    Tlayer& away = layerAt("away", 5000, 5000);
    Tlayer& nosnap = layerAt("nosnap", 0, 0);
    Tlayer& top = layerAt("top", 0, 0);
    hidden.fhidden = true;
    nosnap.snapAble = false;
    makeView(100, 5, 5);
    layers.Draw(view);
    ASSERT_EQ(layers.snapLayers->getcount(), 2);
    EXPECT_EQ(layers.snapLayers->getitem(0), bottom.getItem(0)->fg);
    EXPECT_EQ(layers.snapLayers->getitem(1), top.getItem(0)->fg);
    (void)away;

    // Without drawing: fully visible drawing layers with one file whose box meets the view.
    layers.refreshSnapLayers();
    EXPECT_EQ(layers.snapLayers->getcount(), 2);
    ASSERT_GE(top.add(drawing("second.dra", {{1, 1}})), 0);
    layers.refreshSnapLayers();
    EXPECT_EQ(layers.snapLayers->getcount(), 1);

    layers.moveLayer(4, 0);
    EXPECT_EQ(layers.getLayer(0), &top);
    EXPECT_EQ(layers.getLayer(1), &bottom);
    layers.exchange(0, 1);
    EXPECT_EQ(layers.getLayer(0), &bottom);
    EXPECT_EQ(layers.indexOf("TOP"), 1);
    EXPECT_EQ(layers.indexOf(&nosnap), 4);
}

TEST_F(TlayersTest, IndexesOutOfRangeChangeNothing) {
    layerAt("a", 0, 0);
    layerAt("b", 0, 0);
    for (int32_t i : {-1, 2, 1000000}) {
        layers.Delete(i);
        layers.exchange(i, 0);
        layers.exchange(0, i);
        layers.moveLayer(i, 0);
        layers.moveLayer(0, i);
        EXPECT_EQ(layers.getLayer(i), nullptr);
    }
    ASSERT_EQ(layers.getcount(), 2);
    EXPECT_EQ(layers.getLayer(0)->name, "a");
    EXPECT_EQ(layers.getLayer(1)->name, "b");
}

TEST_F(TlayersTest, EscSkipsTheRemainingLayersButTheGridAndCopyrightAreDrawn) {
    plat::backend::HeadlessBackend hb;
    plat::ui::Application app{hb};
    for (const char* n : {"one", "two", "three"})
        layerAt(n, 5100, 5100);
    Tlayer live;
    live.LoadAsLive(path("live.dra"), "live", nullptr);
    live.showGrid = true;
    layers.livelayer = &live;
    layers.copyrightmessages = "(c) test";
    layers.gridcolour = 0x0000FF;
    makeView(100, 5050, 5050, 10);

    layers.Draw(view);
    EXPECT_EQ(layers.snapLayers->getcount(), 3);

    // Held down: nothing of the layers, yet the grid line at x = 5000 and the faded block.
    hb.keyDown(plat::ui::VK_ESCAPE);
    bm.fillWhite();
    layers.Draw(view);
    EXPECT_EQ(layers.snapLayers->getcount(), 0);
    EXPECT_TRUE(layers.fabort);
    hb.keyUp(plat::ui::VK_ESCAPE);

    // Pressed and let go once the draw has begun (the live report runs after the abort flag is
    // reset): "pressed since last asked" stops the layers too.
    struct Presser {
        plat::backend::HeadlessBackend* hb = nullptr;
        void press(plat::TObject*) { hb->pressKey(plat::ui::VK_ESCAPE); }
    } presser{&hb};
    layers.liveReport->active = true;
    layers.liveReport->onUpdate = {&presser, &Presser::press};
    bm.fillWhite();
    layers.Draw(view);
    EXPECT_EQ(layers.snapLayers->getcount(), 0);
    EXPECT_EQ(pixel(45, 10), (Tbgr{204, 204, 255}));
    EXPECT_NE(pixel(3, 97), (Tbgr{255, 255, 255})) << "no copyright block";
    layers.liveReport->onUpdate.clear();

    // Released: every layer draws again.
    (void)app.getAsyncKeyState(plat::ui::VK_ESCAPE);
    layers.Draw(view);
    EXPECT_FALSE(layers.fabort);
    EXPECT_EQ(layers.snapLayers->getcount(), 3);
}

TEST_F(TlayersTest, LatitudeLongitudeFlagFollowsTheUnionOfBounds) {
    EXPECT_FALSE(layers.fIsLl);
    struct Case {
        const char* name;
        double x1, y1, x2, y2;
        bool expected;
    };
    for (const Case& c : std::vector<Case>{{"degrees", -5, 50, 2, 58, true},
                                           {"grid metres", 400000, 100000, 500000, 200000, false},
                                           {"only the origin", 0, 0, 0, 0, false},
                                           {"edge of the world", -180, -90, 180, 90, true},
                                           {"just past it", -180.5, 0, 0, 1, false}}) {
        Tlayers list;
        const int32_t i = list.add();
        Tlayer& l = *list.getLayer(i);
        l.fx1 = c.x1;
        l.fy1 = c.y1;
        l.fx2 = c.x2;
        l.fy2 = c.y2;
        list.updateIsLL();
        EXPECT_EQ(list.fIsLl, c.expected) << c.name;
    }
    // The live layer's objects must lie in range too.
    Tlayers list;
    Tlayer& l = *list.getLayer(list.add());
    l.fx1 = -5;
    l.fy1 = 50;
    l.fx2 = 2;
    l.fy2 = 58;
    Tlayer live;
    live.LoadAsLive(path("live.dra"), "live", nullptr);
    live.fg->add(6, square(400000, 100000, 10))->updateBounds();
    list.livelayer = &live;
    list.updateIsLL();
    EXPECT_FALSE(list.fIsLl);
}

TEST_F(TlayersTest, HitsComeFromEveryLayerTopLayerFirst) {
    Tlayer& a = layerAt("a", 0, 0);
    Tlayer& b = layerAt("b", 0, 0);
    Tlayer& c = layerAt("c", 0, 0);
    for (Tlayer* l : {&a, &b, &c})
        l->hitable = true;
    b.hitable = false;
    ASSERT_TRUE(layers.hit(nullptr, 0, {}, 1, 0, 5, 5, 0, 0));
    ASSERT_EQ(layers.hitList->getcount(), 2);
    EXPECT_EQ(layers.hitList->getitem(0).layerIndex, 2);
    EXPECT_EQ(layers.hitList->getitem(1).layerIndex, 0);
    EXPECT_EQ(layers.hitList->getitem(0).obType, 6);
    // A box, a circle and a miss.
    EXPECT_TRUE(layers.hit(nullptr, 1, {}, 0, 0, 8, 8, 20, 20));
    EXPECT_TRUE(layers.hit(&a, 2, {}, 0, 3, 0, 0, 12, 5));
    EXPECT_EQ(layers.hitList->getcount(), 1);
    EXPECT_FALSE(layers.hit(nullptr, 0, {}, 1, 0, 500, 500, 0, 0));
    EXPECT_EQ(layers.hitList->getcount(), 0);
}

TEST_F(TlayersTest, CaptionChoiceTextsAndCodes) {
    struct Case {
        const char* text;
        int32_t code;
    };
    for (const Case& c : std::vector<Case>{{"none", 0},
                                           {"No label", 0},
                                           {"default caption", 1},
                                           {"area", 3},
                                           {"Area", 1},
                                           {"data:name", 21},
                                           {"data", 21},
                                           {"external data:owner", 22},
                                           {"multiple|area", 23},
                                           {"id", 20},
                                           {"Quorvane 3 object ID", 20},
                                           {"area in hectares", 26},
                                           {"whatever", 1},
                                           {"", 1}})
        EXPECT_EQ(r_layers::captionChoiceCode(c.text), c.code) << c.text;
    for (int32_t code = 0; code <= 30; ++code) {
        const std::string name = r_layers::captionChoiceName(code);
        if (!name.empty()) {
            EXPECT_EQ(r_layers::captionChoiceCode(name), code) << name;
        }
    }
    EXPECT_EQ(r_layers::captionChoiceName(7), "");
}

TEST_F(TlayersTest, SixteenBitTiffsAreRefusedAndThirtyTwoBitAccepted) {
    const std::string t16 = path("grey16.tif");
    const std::string t32 = path("rgba32.tif");
    const std::string log = path("convert.log");
    ASSERT_EQ(runProgram({"convert", "-size", "4x4", "xc:gray50", "-colorspace", "Gray", "-depth",
                          "16", t16},
                         log),
              0)
        << slurp(log);
    ASSERT_EQ(runProgram({"convert", "-size", "4x4", "xc:rgba(10,20,30,0.5)", "-depth", "8",
                          "-type", "TrueColorAlpha", t32},
                         log),
              0)
        << slurp(log);
    r_layers::lasterror.clear();
    EXPECT_FALSE(r_layers::validfile(t16));
    EXPECT_EQ(r_layers::lasterror, "only bit depths of 1,8, and 24 are supported");
    EXPECT_TRUE(r_layers::validfile(t32));
    EXPECT_EQ(layers.add(t16), -1);
    EXPECT_EQ(layers.getcount(), 0);
    // Not a TIFF at all, though named one.
    home->writeFile("fake.tif", "not an image");
    EXPECT_FALSE(r_layers::validfile(path("fake.tif")));
}

TEST_F(TlayersTest, PredefinedBasemapsGoToTheBottomOrTheTopByCode) {
    layerAt("file", 0, 0);
    EXPECT_EQ(layers.add(31), 0);
    EXPECT_EQ(layers.getLayer(0)->fileClass, 2);
    EXPECT_EQ(layers.getLayer(0)->name, "Open Street Map");
    EXPECT_EQ(layers.add(10), 2);
    EXPECT_EQ(layers.getLayer(2)->predefined, 10);
    // Drawn whatever its bounds; a dataset that is not installed draws nothing, and no layer
    // tells its user it is not drawn.
    makeView(50, 900000, 900000);
    layers.Draw(view);
    EXPECT_EQ(layers.getLayer(0)->notDrawnYet(), "");
    EXPECT_EQ(layers.getLayer(2)->notDrawnYet(), "");
    EXPECT_EQ(layers.getLayer(1)->notDrawnYet(), "");
}

// A tile layer whose view has no latitude and longitude in the project's system (one whose
// projection the program cannot convert) draws nothing and says why on the map, at the view's
// top left; a layer that draws leaves no note.
TEST_F(TlayersTest, ATileLayerTheViewCannotPlaceSaysSoOnTheMap) {
    const int32_t i = layers.add(33);
    ASSERT_GE(i, 0);
    Tlayer& tiles = *layers.getLayer(i);
    if (!tiles.preDefinedOptions)
        tiles.preDefinedOptions = std::make_unique<TpredefinedOptions>(33);
    tiles.name = "Local tiles";
    tiles.preDefinedOptions->dataset = "local tiles";
    tiles.preDefinedOptions->url = "http://127.0.0.1:9/{z}/{x}/{y}.png";
    layers.epsgCode = 3035;
    makeView(300, 4000000, 3000000, 1000);
    layers.Draw(view);
    EXPECT_NE(tiles.drawNote.find("cannot be drawn here"), std::string::npos) << tiles.drawNote;
    // Dark blue text on a pale ground in the view's top-left corner, nothing elsewhere.
    int32_t ink = 0;
    int32_t elsewhere = 0;
    for (int32_t y = 0; y < 300; ++y)
        for (int32_t x = 0; x < 300; ++x) {
            const Tbgr c = pixel(x, y);
            const bool blue = c.r < 110 && c.g < 110 && c.b > c.r;
            (y < 40 ? ink : elsewhere) += blue;
        }
    EXPECT_GT(ink, 20);
    EXPECT_EQ(elsewhere, 0);
}

TEST_F(TlayersTest, ABasemapLayerIsFadedAndGreyedAsTheLayerSays) {
    // An Open Map folder of one tile: a land cover square.
    {
        TgobArray g;
        g.add(6, Txyvalues{{10, 10}, {10, 90}, {90, 90}, {90, 10}, {10, 10}})->dataid = 15500;
        g.getItem(0)->updateBounds();
        std::filesystem::create_directories(path("oml"));
        ASSERT_TRUE(r_Dra::SaveDraFile(g, path("oml/SU_Land.dra")));
    }
    r_base::settings().writestring("libraries", "open map", path("oml/"));
    delete projection;
    projection = new TprojectionBase();
    ASSERT_EQ(layers.add(10), 0);
    makeView(100, 50, 50);
    layers.Draw(view);
    plat::gfx::Bitmap expected = *bm.getBitmap();
    EXPECT_LT(countPixels(expected, 0xFFFFFF), 100 * 100 / 2) << "the land is drawn";
    TukRender::fadeAndGrey(expected, plat::TRect{0, 0, 100, 100}, 50, true);
    // The layer's own intensity and grey, as its visibility page sets them.
    layers.getLayer(0)->mask->m.intensity = 50;
    layers.getLayer(0)->mask->m.grey = true;
    makeView(100, 50, 50);
    layers.Draw(view);
    EXPECT_TRUE(samePixels(*bm.getBitmap(), expected));
    delete projection;
    projection = nullptr;
}

TEST_F(TlayersTest, AGeoPackageNameInBracketsNamesItsTable) {
    home->writeFile("sites.gpkg", "SQLite format 3");
    // A file that is no GeoPackage is refused, and no empty layer is left.
    EXPECT_EQ(layers.add(path("sites.gpkg[parcels]")), -1);
    EXPECT_EQ(layers.getcount(), 0);
    EXPECT_EQ(layers.add(home->path(), "a.dra|none.dra"), -1);
    drawing("a.dra", {{0, 0}});
    drawing("b.dra", {{20, 0}});
    const int32_t i = layers.add(home->path(), "a.dra|b.dra");
    ASSERT_GE(i, 0);
    EXPECT_EQ(layers.getLayer(i)->getcount(), 2);
}

TEST_F(TlayersTest, TheLiveLayerSavedAsALayerKeepsItsStyleChoice) {
    Tlayer live;
    live.LoadAsLive(path("live.dra"), "live", nullptr);
    live.fg->add(6, square(0, 0, 10))->updateBounds();
    live.styleChoice->option = 1;
    live.styleChoice->onePoly = 42;
    layers.livelayer = &live;
    const int32_t i = layers.SaveLiveAsLayer(path("saved.dra"));
    ASSERT_GE(i, 0) << r_layers::lasterror;
    Tlayer& saved = *layers.getLayer(i);
    EXPECT_EQ(saved.getItem(0)->count(), 1);
    EXPECT_EQ(saved.styleChoice->option, 1);
    EXPECT_EQ(saved.styleChoice->onePoly, 42u);
    EXPECT_EQ(saved.styleChoice->columns, saved.getcols());
    EXPECT_TRUE(layers.containsSearchableVectors());
    // A GeoPackage is written and drawn straight from the file; shapefiles are not written here.
    const int32_t g = layers.SaveLiveAsLayer(path("saved.gpkg"));
    ASSERT_GE(g, 0) << r_layers::lasterror;
    EXPECT_TRUE(std::filesystem::exists(path("saved.gpkg")));
    EXPECT_NE(layers.getLayer(g)->getItem(0)->gpkg, nullptr);
    EXPECT_EQ(layers.SaveLiveAsLayer(path("saved.shp")), -1);
    EXPECT_EQ(layers.getcount(), 2);
}

TEST_F(TlayersTest, ExtractsAndQueryListsTakeTheVectorLayersInView) {
    layerAt("near", 0, 0);
    Tlayer& far = layerAt("far", 5000, 5000);
    Tlayer& locked = layerAt("locked", 2, 2);
    locked.readOnly = true;
    Tlayer live;
    live.LoadAsLive(path("live.dra"), "live", nullptr);
    live.fg->add(2, Txyvalues{{1, 1}, {4, 4}})->updateBounds();
    layers.livelayer = &live;
    makeView(100, 5, 5);
    TgobArray g;
    layers.saveVectorExtract(view, g);
    ASSERT_EQ(g.getcount(), 3);
    EXPECT_EQ(g.getItem(2)->obType(), 2);
    // Queryable: vector layers of one file, visible, not read-only, top first.
    layers.Draw(view);
    TStringList list;
    layers.doNeedQueryLayers(&list);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list[0], "far");
    EXPECT_EQ(list[1], "near");
    // A layer's files made equal to a list: one kept, one added, the other dropped.
    const std::string other = drawing("other.dra", {{7, 7}});
    far.changeFiles({far.getItem(0)->fname, other});
    ASSERT_EQ(far.getcount(), 2);
    far.changeFiles({other});
    ASSERT_EQ(far.getcount(), 1);
    EXPECT_EQ(far.getItem(0)->fname, other);
    EXPECT_DOUBLE_EQ(far.fx1, 7);
}

// Thousands of layers: reading them from one project file and writing them back grows in step
// with their number.
TEST_F(TlayersTest, ThousandsOfLayersLoadAndSaveInLinearTime) {
    drawing("a.dra", {{0, 0}});
    auto make = [&](int n) {
        auto ini = TQVini::createEmpty();
        for (int i = 0; i < n; ++i) {
            const std::string s = "Map-layer " + std::to_string(i);
            ini->writestring(s, "name", "layer " + std::to_string(i));
            ini->writestring(s, "file type", "dra");
            ini->writestring(s, "directory", home->path());
            ini->writestring(s, "files", "1");
            ini->writestring(s, "file 1", "a.dra");
        }
        return ini;
    };
    auto small = make(200);
    auto large = make(800);
    auto run = [&](TQVini& ini, int n) {
        Tlayers list;
        for (int i = 0; i < n; ++i)
            (void)list.add("Map-layer " + std::to_string(i), ini, 5);
        auto out = TQVini::createEmpty();
        for (int i = 0; i < n; ++i)
            list.getLayer(i)->savetoIni("Map-layer " + std::to_string(i), *out);
        EXPECT_EQ(list.indexOf("layer " + std::to_string(n - 1)), n - 1);
    };
    // Four times the layers: about four times the time, where a search of the list for each
    // layer would take sixteen.
    expectTimeRatioBelow([&] { run(*small, 200); }, [&] { run(*large, 800); }, 10, 3,
                         "200 and 800 layers");
}

} // namespace
} // namespace qv::test

#include "web/panels/TwmsTileCtrl.h"

#include "WebPanelsFixture.h"
#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "controls/TlistBox.h"
#include "foundation/Tos.h"
#include "web/Twms2.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace qv::test {
namespace {

namespace fs = std::filesystem;

class WmsTileExport : public WebPanelsFixture {
protected:
    void SetUp() override {
        WebPanelsFixture::SetUp();
        os->decimalseparator = ".";
        panel = new TwmsTileCtrl(form.get());
        app->processMessages();
    }
    void TearDown() override {
        delete panel;
        panel = nullptr;
        WebPanelsFixture::TearDown();
    }
    void open(bool single, const std::string& title = "Relief & hills") {
        panel->setSingle(single);
        panel->setName(wmsFile(title));
        app->processMessages();
    }
    // Types into an edit as the person does, its change handling running.
    void type(Tedit* edit, const std::string& text) {
        edit->setFocus();
        edit->setText(text);
        app->processMessages();
    }
    void size(const std::string& mp, const std::string& w, const std::string& h) {
        type(panel->mpEdit, mp);
        type(panel->wedit, w);
        type(panel->hedit, h);
    }
    // Rewrites the fixture's mapfile, one text replaced.
    void editMap(const std::string& from, const std::string& to) const {
        std::string map = slurp(work + "/fixture.map");
        const std::size_t at = map.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        map.replace(at, from.size(), to);
        std::ofstream(work + "/fixture.map") << map;
    }
    [[nodiscard]] int getMaps() const {
        int n = 0;
        for (const std::string& r : server->requests())
            n += r.find("REQUEST=GetMap") != std::string::npos;
        return n;
    }
    TwmsTileCtrl* panel = nullptr;
};

TEST_F(WmsTileExport, TheServersLayerAndBritishGridGiveTheStartingExtent) {
    open(true);
    ASSERT_EQ(panel->layerList->count(), 3);
    EXPECT_EQ(panel->layerList->items()[1], "relief - Relief & hills");
    EXPECT_EQ(panel->layerList->itemIndex(), 1) << "the stored title's layer";
    ASSERT_NE(panel->lay, nullptr);
    EXPECT_EQ(panel->lay->name, "relief");
    EXPECT_EQ(panel->projList->items()[panel->projList->itemIndex()], "EPSG:27700");
    EXPECT_EQ(panel->EPSGcode, 27700);
    // Without a minimum scale the scale is 1000: 0.25 m pixels, 2500 of them each way.
    EXPECT_EQ(panel->mp, 0.25);
    EXPECT_EQ(panel->xc, 501000);
    EXPECT_EQ(panel->yc, 200500);
    EXPECT_EQ(panel->wid, 625);
    EXPECT_EQ(panel->mpEdit->gettext(), "0.2500");
    EXPECT_EQ(panel->xedit->gettext(), "501000");
    EXPECT_EQ(panel->px, 2500);
    EXPECT_TRUE(panel->saveBut->enabled());

    // 2000 x 1250 pixels make 4 x 3 tiles of 500.
    size("0.25", "500", "312.5");
    EXPECT_EQ(panel->px, 2000);
    EXPECT_EQ(panel->py, 1250);
    EXPECT_EQ(panel->cols, 4);
    EXPECT_EQ(panel->rows, 3);
    EXPECT_NE(panel->imageText().find("pixels = 2000 x 1250"), std::string::npos);

    // A stored title the server does not offer selects the first layer.
    open(true, "No such layer");
    EXPECT_EQ(panel->layerList->itemIndex(), 0);
}

TEST_F(WmsTileExport, ALayersMinimumScaleSetsTheResolution) {
    editMap("MINSCALEDENOM 1000", "MINSCALEDENOM 10000");
    open(false, "Parcels");
    ASSERT_NE(panel->lay, nullptr);
    ASSERT_EQ(panel->lay->name, "parcels");
    EXPECT_EQ(panel->lay->dropIn, 10000);
    EXPECT_EQ(panel->mp, 2.5);
    EXPECT_EQ(panel->wid, 10000) << "a tile set starts 4000 pixels square";
    // The fixture's box (2 x 1 km) cuts it down.
    EXPECT_EQ(panel->px, 800);
    EXPECT_EQ(panel->py, 400);
    EXPECT_EQ(panel->cols, 2);
    EXPECT_EQ(panel->rows, 1);
    EXPECT_NE(panel->imageText().find("pixels = 1000 x 500"), std::string::npos)
        << "a tile set counts whole tiles";
}

TEST_F(WmsTileExport, LimitsOfPixelsAndTilesAndSettingsThatAreIgnored) {
    struct Case {
        const char* name;
        bool single;
        const char* mp;
        const char* w;
        const char* h;
        bool enabled;
        const char* text;
    } const cases[] = {
        {"9,000,000 pixels", true, "0.25", "750", "750", true, ""},
        {"9,000,001 pixels", true, "0.01", "1475.41", "0.61", false, "TOO LARGE"},
        {"200 tiles", false, "0.05", "500", "250", true, ""},
        {"201 tiles", false, "0.05", "1675", "75", false, "TOO LARGE"},
        // Counts that would overflow 32 (or 64) bits are too large, never small.
        {"a pixel far below a millimetre", true, "1e-300", "2000", "1000", false, "TOO LARGE"},
        {"tiles far below a millimetre", false, "1e-300", "2000", "1000", false, "TOO LARGE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.single);
        size(c.mp, c.w, c.h);
        EXPECT_EQ(panel->saveBut->enabled(), c.enabled);
        EXPECT_EQ(panel->limitText(), c.text);
        if (*c.text) {
            EXPECT_NE(panel->imageText().find(std::string("\n\n") + c.text), std::string::npos);
        }
    }

    open(true);
    const double wid = panel->wid;
    for (const char* typed : {"0", "-5", "abc", "1e999"}) {
        type(panel->wedit, typed);
        EXPECT_EQ(panel->wid, wid) << typed;
    }

    // A system whose box is a few hundredths of a degree gives no whole pixel at 0.25 units.
    open(true);
    for (int32_t i = 0; i < panel->projList->count(); ++i)
        if (panel->projList->getID(i) == 4326)
            panel->projList->setItemIndex(i);
    panel->doClick(panel->projList);
    EXPECT_EQ(panel->EPSGcode, 4326);
    EXPECT_EQ(panel->decplaces, 4);
    EXPECT_EQ(panel->limitText(), "INVALID SETTINGS");
    EXPECT_FALSE(panel->saveBut->enabled());
}

TEST_F(WmsTileExport, AProjectionListWithoutTheBritishGridSelectsItsFirstEntry) {
    editMap("\"wms_srs\" \"EPSG:27700 EPSG:4326\"", "\"wms_srs\" \"EPSG:3857 EPSG:4326\"");
    // Every projection of the map and its layers, which the server would offer as well.
    for (int i = 0; i < 3; ++i)
        editMap("init=epsg:27700", "init=epsg:3857");
    open(true);
    ASSERT_GT(panel->projList->count(), 0);
    for (int32_t i = 0; i < panel->projList->count(); ++i)
        EXPECT_NE(panel->projList->getID(i), 27700);
    EXPECT_EQ(panel->projList->itemIndex(), 0);
    EXPECT_EQ(panel->EPSGcode, panel->projList->getID(0));
}

TEST_F(WmsTileExport, ASingleImageIsPlacedByItsWorldFileAndEqualsGdalsWmsClient) {
    open(true);
    size("2.5", "2000", "1000");
    ASSERT_EQ(panel->px, 800);
    ASSERT_EQ(panel->py, 400);
    ASSERT_EQ(panel->cols * panel->rows, 2);
    const std::string target = work + "/export.tif";
    panel->onPickFile = [&](bool save, const TpickTypes& types, const std::string&) {
        EXPECT_TRUE(save);
        EXPECT_TRUE(types.test(3) && types.test(4) && types.test(5));
        return target;
    };
    server->clearRequests();
    panel->doClick(panel->saveBut);
    EXPECT_EQ(getMaps(), 2);
    EXPECT_EQ(panel->failedTiles, 0);
    EXPECT_FALSE(fs::exists(os->getTempDir() + "temptiles")) << "the working folder goes";

    // The tiles are 500 pixels high and anchored at the bottom: only their lower 400 rows
    // remain. GDAL asks the whole box at once, losslessly; with 2.5 m pixels over the
    // fixture's 10 m ones both sample the same source pixels, so every pixel must agree. GDAL
    // places our image at the box it asked for.
    std::ostringstream script;
    script << "from osgeo import gdal\n"
           << "ours = gdal.Open('" << target << "')\n"
           << "print(ours.RasterXSize, ours.RasterYSize, ours.GetGeoTransform())\n"
           << "xml = '''<GDAL_WMS><Service name=\"WMS\"><Version>1.1.1</Version><ServerUrl>"
           << server->base() << "/wms?map=" << work << "/fixture.map"
           << "</ServerUrl><SRS>EPSG:27700</SRS><ImageFormat>image/tiff</ImageFormat>"
           << "<Layers>relief</Layers></Service><DataWindow><UpperLeftX>500000</UpperLeftX>"
           << "<UpperLeftY>201000</UpperLeftY><LowerRightX>502000</LowerRightX>"
           << "<LowerRightY>200000</LowerRightY><SizeX>800</SizeX><SizeY>400</SizeY>"
           << "</DataWindow><BlockSizeX>800</BlockSizeX><BlockSizeY>400</BlockSizeY>"
           << "<BandsCount>3</BandsCount></GDAL_WMS>'''\n"
           << "peer = gdal.Open(xml)\n"
           << "a = ours.ReadRaster(0, 0, 800, 400, band_list=[1, 2, 3])\n"
           << "b = peer.ReadRaster(0, 0, 800, 400, band_list=[1, 2, 3])\n"
           << "print(len(a), len(b), sum(1 for i in range(len(a)) if abs(a[i] - b[i]) > 0))\n";
    const std::string out = python(script.str());
    EXPECT_EQ(out, "800 400 (500000.0, 2.5, 0.0, 201000.0, 0.0, -2.5)\n960000 960000 0\n");
}

TEST_F(WmsTileExport, ATileSetHoldsItsLevelsAndFailedTilesAreReported) {
    open(false);
    size("2.5", "2000", "1000");
    ASSERT_EQ(panel->cols * panel->rows, 2);
    const std::string target = work + "/export.REvurav";
    ASSERT_TRUE(panel->saveAs(target));
    EXPECT_EQ(panel->failedTiles, 0);
    const std::string log = work + "/sqlite.txt";
    ASSERT_EQ(runProgram({"sqlite3", target, "SELECT mp, count FROM datasets ORDER BY mp"}, log),
              0);
    const std::string levels = slurp(log);
    EXPECT_EQ(levels.rfind("2.5|2\n", 0), 0u) << levels;
    EXPECT_FALSE(fs::exists(os->getTempDir() + "temptiles"));

    // With the server gone every tile fails: the image is still written, and the person is told
    // how many tiles it lacks instead of being told it is done.
    open(true);
    size("2.5", "2000", "1000");
    server->stop();
    reports.clear();
    ASSERT_TRUE(panel->saveAs(work + "/holes.bmp"));
    EXPECT_EQ(panel->failedTiles, panel->tileCount);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), std::to_string(panel->tileCount) + " of " +
                                  std::to_string(panel->tileCount) + " tiles could not be fetched");
}

} // namespace
} // namespace qv::test

/*
 * Draws the online basemaps through the projection's ukRender while a local server answers for the
 * real web roots. An environment variable points the roots at that server, and the tests compare
 * its request list with the pixels in the view. Both are read straight after Draw, so the tiles
 * have to be fetched and painted before it returns.
 */
#include "support/BitmapInk.h"
#include "ukdata/TpredefinedOptions.h"
#include "ukdata/TprojectionBase.h"
#include "ukdata/TukRender.h"
#include "ukdata/UkTiles.h"
#include "web/TwebTilesDb.h"
#include "web/WebServer.h"

#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/ui/Application.h"

#include <cstdlib>
#include <fstream>

namespace qv::test {
namespace TukRender_web_test {
namespace {

// The built-in web basemaps against a loopback server that stands in for every web root.
class WebBasemapTest : public UkFixture {
protected:
    void SetUp() override {
        UkFixture::SetUp();
        hb = std::make_unique<plat::backend::HeadlessBackend>(
            plat::backend::HeadlessBackend::defaultMonitors());
        app = std::make_unique<plat::ui::Application>(*hb);
        // The folder of the test binary, found through Linux's /proc. It is shared between tests,
        // so a marker file written here has to be removed again.
        os->fbasedir = std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/";
        os->commonDataDir = path("common data/");
        std::filesystem::create_directories(path("work"));
        server = std::make_unique<WebServer>(path("work"));
        ASSERT_TRUE(server->running());
        // The server's flat-colour PNG tiles below "/xyz/png/" answer every root.
        ::setenv("QUORVANE_TEST_WEBROOT", (server->base() + "/xyz/png/").c_str(), 1);
        projection = new TprojectionBase();
    }
    // The projection goes before the server it draws from, and app goes before hb, on which it was
    // built.
    void TearDown() override {
        delete projection;
        projection = nullptr;
        r_wms2::finalization();
        server.reset();
        ::unsetenv("QUORVANE_TEST_WEBROOT");
        app.reset();
        hb.reset();
        UkFixture::TearDown();
    }
    // Requests whose path holds the text.
    [[nodiscard]] std::vector<std::string> asked(const std::string& part) const {
        std::vector<std::string> out;
        for (const std::string& r : server->requests())
            if (r.find(part) != std::string::npos)
                out.push_back(r);
        return out;
    }
    std::unique_ptr<plat::backend::HeadlessBackend> hb;
    std::unique_ptr<plat::ui::Application> app;
    std::unique_ptr<WebServer> server;
};

TEST_F(WebBasemapTest, TheWebBasemapsFetchTheirTilesFromTheRootAndDrawThem) {
    struct Case {
        int32_t code;
        const char* path; // what the tile requests hold
    };
    const Case cases[] = {
        {31, "/xyz/png/"},
        {32, "/xyz/png/"},
        {16, "/xyz/png/maps/raster/v1/wmts?"},
        {30, "/xyz/png/arcgis/rest/services/World_Imagery/MapServer/tile/"},
    };
    // Written before the first draw, because the library notes the marker when it is made.
    std::ofstream(os->fbasedir + "worldimagery.txt") << "";
    // Its destructor removes the marker even when the test is left early.
    struct Tremove {
        std::string f;
        ~Tremove() { std::filesystem::remove(f); }
    } marker{os->fbasedir + "worldimagery.txt"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        server->clearRequests();
        TpredefinedOptions po(c.code);
        UkView v(100, 100, 20, 412600, 121600);
        projection->ukRender->Draw(po, v.view);
        const std::vector<std::string> tiles = asked(c.path);
        EXPECT_FALSE(tiles.empty());
        // The list was cleared for this case, so these are the requests of this one draw.
        for (const std::string& r : server->requests())
            EXPECT_NE(r.find("/xyz/png/"), std::string::npos) << r;
        EXPECT_LT(countPixels(v.bitmap(), 0xFFFFFF), 100 * 100 / 2) << "tiles drawn";
        if (c.code == 16) {
            EXPECT_GT(po.zoomLevel, 0) << "the level of a draw at magnification 1 is kept";
        }
    }
}

TEST_F(WebBasemapTest, ImageryAsksNothingWithoutItsMarkerFile) {
    // A marker left in the shared folder would turn imagery on; remove accepts a file that does
    // not exist.
    std::filesystem::remove(os->fbasedir + "worldimagery.txt");
    TpredefinedOptions po(30);
    UkView v(100, 100, 20, 412600, 121600);
    projection->ukRender->Draw(po, v.view);
    EXPECT_TRUE(server->requests().empty());
    EXPECT_EQ(countPixels(v.bitmap(), 0xFFFFFF), 100 * 100);
}

TEST_F(WebBasemapTest, PageOutputKeepsTheOnlineBasemapsLevel) {
    TpredefinedOptions po(16);
    UkView screen(100, 100, 20, 412600, 121600);
    projection->ukRender->Draw(po, screen.view);
    const int32_t level = po.zoomLevel;
    ASSERT_GT(level, 0);
    // A page at three times the pixels: the same tiles' level, not a finer one.
    server->clearRequests();
    // 300 pixels at 20/3 m cover the same 2000 m as 100 pixels at 20 m. The smaller pixel size
    // alone would suit a finer level, so magnify has to lead the choice back to the screen's
    // level.
    UkView page(300, 300, 20.0 / 3, 412600, 121600);
    page.view.magnify = 3;
    projection->ukRender->Draw(po, page.view);
    EXPECT_EQ(po.zoomLevel, level);
    // The closing "&" keeps level 1 from matching a request for level 10.
    for (const std::string& r : asked("tileMatrix=EPSG:27700:"))
        EXPECT_NE(r.find("tileMatrix=EPSG:27700:" + std::to_string(level) + "&"), std::string::npos)
            << r;
}

} // namespace
} // namespace TukRender_web_test
} // namespace qv::test

/*
 * Follows the panel that offers UK map data from hidden, through its offers, to a finished
 * download. One test changes the country and then lays data files in place one after another,
 * calling `reenter` so that the panel looks again and shrinks. The other builds a small terrain
 * database, zips it, serves it from a local web server and clicks the link, first with the archive
 * missing and then with it present. In both, an AddressCountry object has to be alive before the
 * panel is made, because the panel's offers depend on the country.
 */
#include "controls/ControlsFixture.h"

#include "controls/ThyperLink.h"
#include "controls/TwordWrapLite.h"
#include "foundation/TQVini.h"
#include "platform/gfx/Canvas.h"
#include "support/AddressCountry.h"
#include "support/HttpServer.h"
#include "support/Programs.h"
#include "terrain/TterSet.h"
#include "ukdata/TprojectionBase.h"
#include "ukdata/TukData.h"
#include "ukdata/r_basemap2.h"
#include "utilities/pages/TukHelpPanel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

// glibc keeps the search path of a locale loaded through LOCPATH for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:argz_add_sep\n"; // named so by both symbolizers, with or without "__"
}

namespace qv::test {
namespace {

namespace fs = std::filesystem;

class UkHelpPanelTest : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        // The documents folder is moved into the test's home, so the terrain database is looked
        // for, and found, among the test's own files.
        os->documents = home->path() + "docs/";
        projection = new TprojectionBase();
    }
    void TearDown() override {
        // The panel is a child of the form and goes before the base class tears down. Deleting is
        // harmless if the test stopped before `makePanel`, since the pointer is then null.
        delete panel;
        delete projection;
        projection = nullptr;
        // This flag outlives the projection object, so it is put back by hand; otherwise the next
        // test would start with a terrain database already reported as found.
        r_basemap2::terLiteFound = false;
        ControlsFixture::TearDown();
    }
    void makePanel() {
        panel = new TukHelpPanel(form.get());
        panel->setParent(form.get());
        panel->onDone = [this] { ++dones; };
    }
    [[nodiscard]] std::string path(const std::string& name) const { return home->path() + name; }
    TukHelpPanel* panel = nullptr;
    int dones = 0;
};

TEST_F(UkHelpPanelTest, ShowsOnlyInTheUkAndOnlyWhatIsMissing) {
    {
        AddressCountry elsewhere(home->path(), false);
        makePanel();
        EXPECT_FALSE(os->isUK());
        EXPECT_FALSE(panel->needtoshow());
        EXPECT_FALSE(panel->visible());
        // The panel made for the other country is deleted inside the block, while that country
        // still applies, and the pointer is cleared so that a failed assertion before the next
        // `makePanel` does not make TearDown delete it twice.
        delete panel;
        panel = nullptr;
    }
    AddressCountry uk(home->path(), true);
    ASSERT_TRUE(uk.ok()) << "localedef could not make en_GB.UTF-8";
    ASSERT_TRUE(os->isUK());
    makePanel();
    EXPECT_TRUE(panel->needtoshow());
    EXPECT_TRUE(panel->terrainLink->visible());
    EXPECT_TRUE(panel->zoomLink->visible());
    const int32_t both = panel->height();
    // The note below the Zoomstack link is wrapped inside the panel.
    EXPECT_GT(panel->wwZ2->fheight, panel->canvas().textHeight("A") * 3 / 2) << "wrapped";
    // The note starts 28 design pixels below the top of its link; adding its wrapped height must
    // not lead past the panel's lower edge.
    EXPECT_LE(panel->zoomLink->top() + os->gp(28) + panel->wwZ2->fheight, panel->height());

    // With the Zoomstack file chosen only the terrain is offered.
    r_basemap2::setUKdataDir(17, home->writeFile("zs.gpkg", "x"));
    panel->reenter();
    // `needtoshow` turns false as soon as the Zoomstack file is there, although the terrain link
    // is still on offer. The two answers are separate and must not be taken for one another.
    EXPECT_FALSE(panel->needtoshow());
    EXPECT_TRUE(panel->terrainLink->visible());
    EXPECT_FALSE(panel->zoomLink->visible());
    EXPECT_LT(panel->height(), both);

    // The terrain database counts as terrain.
    home->writeFile("docs/Quorvane/UK tiles/GBterrain.db", "");
    // The database file just written is empty, so its presence under the expected name is what
    // counts here and not its content.
    panel->reenter();
    EXPECT_FALSE(panel->needTerrain);
    EXPECT_FALSE(panel->visible()) << "nothing is missing";
}

TEST_F(UkHelpPanelTest, TheTerrainLinkDownloadsTheDatabaseWhichIsDrawnAtOnceAndTheLinkGoes) {
    // The served database, made by the terrain database tool.
    home->writeFile("src/SU00.asc", "ncols 4\nnrows 4\nxllcorner 400000\nyllcorner 100000\n"
                                    "cellsize 50\nNODATA_value -9999\n"
                                    "9 9 9 9\n9 9 9 9\n9 9 9 9\n9 9 9 9\n");
    fs::create_directories(path("site/downloads"));
    fs::create_directories(path("db"));
    ASSERT_EQ(runProgram({qv::test::buildFile(QV_TERLITE), path("db/GBterrain.db"), path("src"),
                          "terrain50", "asc"},
                         path("terlite.log")),
              0)
        << slurp(path("terlite.log"));
    // The archive entry is given the bare name GBterrain.db, so no folders from the test's home
    // end up inside the zip.
    ASSERT_EQ(runProgram({"python3", "-c",
                          "import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
                          "z.write(sys.argv[2],'GBterrain.db'); z.close()",
                          path("site/downloads/GBterrain.zip"), path("db/GBterrain.db")},
                         path("zip.log")),
              0);
    fs::create_directories(path("server"));
    HttpServer server(path("site/"), path("server/"));
    ASSERT_TRUE(server.running());
    // The variable sends the panel's download to the local server. It is unset right after the
    // last click so that no later test inherits the address.
    setenv("QUORVANE_TEST_WEBROOT", (server.base() + "/").c_str(), 1);
    // Set after the helper programs ran: they would inherit it.
    AddressCountry uk(home->path(), true);
    ASSERT_TRUE(uk.ok());
    makePanel();
    ASSERT_TRUE(panel->terrainLink->visible());

    // A missing archive: the failure is told, no "DONE", the link stays.
    fs::rename(path("site/downloads/GBterrain.zip"), path("site/downloads/kept.zip"));
    // Older reports are cleared so that the last one examined below belongs to this click.
    reports.clear();
    panel->doClick(panel->terrainLink);
    EXPECT_EQ(dones, 0);
    ASSERT_FALSE(reports.empty());
    EXPECT_NE(reports.back().find("404"), std::string::npos) << reports.back();
    EXPECT_TRUE(panel->terrainLink->visible());

    fs::rename(path("site/downloads/kept.zip"), path("site/downloads/GBterrain.zip"));
    panel->doClick(panel->terrainLink);
    unsetenv("QUORVANE_TEST_WEBROOT");
    EXPECT_EQ(dones, 1) << panel->lastError;
    // The terrain set is fetched through the projection object, as other code would do it, to show
    // that the new file is in use without a restart.
    TterSet* set = projection->getUk().getTer();
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(set->fIsSingle) << "the downloaded database is used at once";
    EXPECT_FALSE(panel->needTerrain);
    EXPECT_FALSE(panel->terrainLink->visible());
    EXPECT_TRUE(panel->zoomLink->visible()) << "only Zoomstack is offered now";
}

} // namespace
} // namespace qv::test

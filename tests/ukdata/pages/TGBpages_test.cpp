/*
 * Drives the pages that manage the national map libraries on a headless form. Typically a test
 * builds a page, puts a file or folder name into a button's `fname` and calls `doClick`, as if a
 * person had just chosen it, then checks the settings, the files on disk and the page. The pages
 * and the drawing code share one TukData object, reached through `projection->getUk()`, so several
 * tests also ask that object whether it has noticed a change. Expected values come from outside
 * programs where possible: ogrinfo for extents and attributes, Python for archives, the terrain
 * database tool for databases. Settings and library folders belong to the temporary home, so the
 * base fixture must be set up before a page or the projection is made.
 */
#include "controls/ControlsFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TQVdlg.h"
#include "controls/TcheckBox.h"
#include "controls/TdoneBadge.h"
#include "controls/TfileButton.h"
#include "controls/ThyperLink.h"
#include "controls/Tpick.h"
#include "controls/TpickButtons.h"
#include "controls/TsidePage.h"
#include "controls/Tsidemenu.h"
#include "foundation/TQVini.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TreadDra2.h"
#include "ostiles/OsTiles.h"
#include "support/HttpServer.h"
#include "support/Programs.h"
#include "terrain/TterSet.h"
#include "ukdata/TprojectionBase.h"
#include "ukdata/TukData.h"
#include "ukdata/TzoomStack.h"
#include "ukdata/UkTiles.h"
#include "ukdata/WaitRecorder.h"
#include "ukdata/pages/TGBextraPage.h"
#include "ukdata/pages/TGBfilesPage.h"
#include "ukdata/pages/TGBterpage.h"
#include "ukdata/pages/TGBwoodpage.h"
#include "ukdata/pages/TdownloadWindow.h"
#include "ukdata/pages/TgbPanel.h"
#include "ukdata/r_UKpage.h"
#include "ukdata/r_basemap2.h"
#include "ukdata/r_vecDir.h"
#include "web/r_webRoots.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace qv::test {
namespace {

namespace fs = std::filesystem;

class UkPagesTest : public ControlsFixture {
protected:
    // The base fixture comes first because `home` and `os` are used at once below. The program's
    // folders are set before the projection is made, so that nothing built with it can see the
    // earlier paths.
    void SetUp() override {
        ControlsFixture::SetUp();
        os->documents = home->path() + "docs/";
        os->fbasedir = home->path() + "program/";
        os->resourcedir = qv::test::sourceFile(QV_RESOURCES) + "/";
        fs::create_directories(os->fbasedir);
        projection = new TprojectionBase();
    }
    // The reverse order of SetUp: the projection goes while the base fixture's objects still
    // exist. It is a plain pointer, so it is also set to null.
    void TearDown() override {
        delete projection;
        projection = nullptr;
        // This flag is not part of a test's objects and would outlive them. A test that installs a
        // terrain database must not make the next test's pages believe that one is there.
        r_basemap2::terLiteFound = false;
        ControlsFixture::TearDown();
    }
    [[nodiscard]] std::string path(const std::string& name) const { return home->path() + name; }
    // GeoPackage tiles of one line each, made by the test data's GeoPackage builder.
    void gpkgTiles(const std::vector<std::string>& files) {
        // Without the environment variable the test data is looked for relative to the current
        // folder.
        const char* data = std::getenv("QV_TEST_DATA");
        // With `-c`, argv[1] is the builder's folder and the files start at argv[2]. File number i
        // gets a line shifted i km east: the first runs from (410000, 120000) to (410500, 120500),
        // the second starts at (411000, 120000), so the tiles have different extents.
        std::vector<std::string> args = {
            "python3", "-c",
            "import sys; sys.path.insert(0, sys.argv[1]); from gpkg_build import *\n"
            "for i, p in enumerate(sys.argv[2:]):\n"
            "    line = [(410000 + 1000 * i, 120000), (410500 + 1000 * i, 120500)]\n"
            "    db = create(p)\n"
            "    add_table(db, 'Road', 'LINESTRING', [], [(1, blob('LineString', line), "
            "bbox('LineString', line))])\n"
            "    db.commit(); db.close()\n",
            std::string(data ? data : "tests/data") + "/gpkg"};
        for (const std::string& f : files) {
            fs::create_directories(fs::path(f).parent_path());
            args.push_back(f);
        }
        // A failed ASSERT returns from this helper only; the calling test goes on and meets the
        // absent files itself.
        ASSERT_EQ(runProgram(args, path("gpkg.log")), 0) << slurp(path("gpkg.log"));
    }
    // The extent ogrinfo gives for a shapefile: x1, y1, x2, y2.
    std::array<double, 4> ogrExtent(const std::string& shp) {
        const std::string out = path("ogr.txt");
        // Standard output and error go to separate files, so a warning from ogrinfo cannot land in
        // the middle of the text searched below.
        EXPECT_EQ(runProgramSplit({"ogrinfo", "-so", "-al", shp}, out, path("ogr.err")), 0);
        const std::string text = slurp(out);
        std::smatch m;
        // Four captures, one for each number, with room for a minus sign and an exponent. ogrinfo
        // prints the lower left corner first, then the upper right one.
        const std::regex re(
            R"(Extent: \(([-0-9.e]+), ([-0-9.e]+)\) - \(([-0-9.e]+), ([-0-9.e]+)\))");
        EXPECT_TRUE(std::regex_search(text, m, re)) << text;
        // A match holds five entries, the whole text and the four numbers; a failed search leaves
        // none. Returning zeros here keeps `stod` from being given empty text, and the failure has
        // already been recorded above.
        if (m.size() < 5)
            return {};
        return {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
    }
};

// The page's own reading of the two shapefiles is compared with ogrinfo's. The forest (fx1 to fy2)
// and the roads (rx1 to ry2) have separate boxes, and clearing one must not touch the other.
TEST_F(UkPagesTest, WoodlandBoxesAreTheShapefileExtentsAndAClearedFileLosesItsBox) {
    ostiles::Tscene scene;
    std::string error;
    ASSERT_TRUE(ostiles::writeScene(path("scene/"), scene, error)) << error;
    auto* page = new TGBwoodpage(form.get());
    page->setParent(form.get());
    page->inventBut->fname = scene.forestry;
    page->doClick(page->inventBut);
    page->trackBut->fname = scene.forestRoads;
    page->doClick(page->trackBut);
    EXPECT_EQ(r_base::settings().readString("libraries", "forestry", ""), scene.forestry);

    const auto f = ogrExtent(scene.forestry);
    const auto r = ogrExtent(scene.forestRoads);
    // The tolerance allows for ogrinfo printing decimal text, which need not give back the exact
    // double.
    EXPECT_NEAR(page->fx1, f[0], 1e-6);
    EXPECT_NEAR(page->fy1, f[1], 1e-6);
    EXPECT_NEAR(page->fx2, f[2], 1e-6);
    EXPECT_NEAR(page->fy2, f[3], 1e-6);
    EXPECT_NEAR(page->rx1, r[0], 1e-6);
    EXPECT_NEAR(page->ry1, r[1], 1e-6);
    EXPECT_NEAR(page->rx2, r[2], 1e-6);
    EXPECT_NEAR(page->ry2, r[3], 1e-6);

    // The clear entry leaves an empty name.
    page->inventBut->fname.clear();
    // Clearing goes through the same click handler as choosing; the empty name is all that tells
    // the two apart.
    page->doClick(page->inventBut);
    EXPECT_EQ(projection->getUk().fForest, "");
    // The default differs from the one used in the first read: getting "none" back shows that no
    // file name is kept under the key any more.
    EXPECT_EQ(r_base::settings().readString("libraries", "forestry", "none"), "none");
    // A box is only drawn when its left edge is less than its right one, so equal or reversed
    // edges both count as no box.
    EXPECT_FALSE(page->fx1 < page->fx2) << "no box is drawn";
    EXPECT_LT(page->rx1, page->rx2) << "the roads keep theirs";
    // The page is deleted inside the test, while the projection that TearDown removes still
    // exists.
    delete page;
}

// The locator picture's lower left corner is grid (0, 0) at 2500 m a pixel.
TEST_F(UkPagesTest, TheLocatorPictureMapsTheNationalGrid) {
    auto* page = new TGBwoodpage(form.get());
    page->setParent(form.get());
    // The layout is run by hand, since no window message has reached the page yet; the picture and
    // its position are asked for straight after.
    page->doResize(page);
    ASSERT_TRUE(page->bm);
    // 280 x 520 pixels at 2500 m each cover 700 km east and 1300 km north.
    EXPECT_EQ(page->bm->width(), 280);
    EXPECT_EQ(page->bm->height(), 520);
    // 100 km is 100000 / 2500 = 40 pixels. Northings grow upwards and pixel rows downwards, so
    // grid northing 0 is the bottom edge, 520 pixels below the picture's top.
    const TRect r = page->boxOnPicture(0, 0, 100000, 100000);
    EXPECT_EQ(r.left, page->pictureLeft());
    EXPECT_EQ(r.bottom, TGBpage::pictureTop() + 520);
    EXPECT_EQ(r.right - r.left, 40);
    EXPECT_EQ(r.bottom - r.top, 40);
    EXPECT_EQ(page->pictureLeft(), page->width() - 280 - 10);
    delete page;
}

// An ESRI ASCII grid of 4 x 4 cells of 50 m at (x, y).
std::string grid(int32_t x, int32_t y) {
    // The header gives the lower left corner, and 4 cells of 50 m make a square of 200 m. That is
    // far smaller than the 10 km square a tile is named after, which is enough here because the
    // tests look at names, counts and outlines, not heights.
    return "ncols 4\nnrows 4\nxllcorner " + std::to_string(x) + "\nyllcorner " + std::to_string(y) +
           "\ncellsize 50\nNODATA_value -9999\n" + "1 2 3 4\n1 2 3 4\n1 2 3 4\n1 2 3 4\n";
}

// Follows one page object through an import, a switch to the other terrain dataset (24) and back
// to 13. The buttons, the link, the help text and the list of outlined tiles must all follow the
// dataset.
TEST_F(UkPagesTest, TheTerrainPageImportsGridsAndSwitchesBetweenItsDatasets) {
    auto* page = new TGBterpage(form.get());
    page->setParent(form.get());
    page->setDataset(13);
    EXPECT_TRUE(page->downBut->visible());
    EXPECT_EQ(page->lab->faddress, r_webRoots::programSite() + "data/terrain.htm");

    // The names agree with the corners: SU begins at (400000, 100000), and the digits count 10 km
    // steps east, then north. SU11 is therefore at (410000, 110000).
    home->writeFile("asc/SU00.asc", grid(400000, 100000));
    home->writeFile("asc/SU10.asc", grid(410000, 100000));
    home->writeFile("asc/SU11.asc", grid(410000, 110000));
    // This button takes a folder, not a file; the three grids in it are imported by one click.
    page->ascBut->fname = path("asc/");
    page->doClick(page->ascBut);
    EXPECT_EQ(page->g.size(), 3u) << "three tiles outlined";
    EXPECT_TRUE(fs::exists(r_basemap2::UKdataDir(13) + "SU11.ter"));
    // The outline of a tile is drawn in red on the picture.
    form->setBounds(0, 0, page->width(), page->height());
    // Painting happens while messages are handled, so this must come before the picture is taken.
    app->processMessages();
    const plat::gfx::Bitmap picture = shot();
    // The 10 km square is 10000 / 2500 = 4 pixels wide. Column left - 1 therefore lies on the
    // outline just outside the box and left + 2 in its middle. Red is the low byte of a colour, so
    // pure red is 255.
    const TRect box = page->boxOnPicture(410000, 110000, 420000, 120000);
    EXPECT_EQ(picture.pixel(box.left - 1, box.top + 2), 255);
    EXPECT_NE(picture.pixel(box.left + 2, box.top + 2), 255) << "the inside stays";
    EXPECT_TRUE(page->dirBut->enabled());

    // The same object shows Northern Ireland.
    TGBterpage* same = page;
    page->setDataset(24);
    EXPECT_EQ(page, same);
    EXPECT_FALSE(page->downBut->visible());
    EXPECT_EQ(page->lab->faddress, r_UKpage::niTerrainUrl());
    EXPECT_NE(page->helpText().find("Northern Ireland"), std::string::npos);
    EXPECT_TRUE(page->g.empty());
    // Going back lists dataset 13's three tiles again, although the list was emptied for dataset
    // 24 in between.
    page->setDataset(13);
    EXPECT_EQ(page->g.size(), 3u);
    delete page;
}

// With a terrain database installed, the page must not offer to work with folders of single tiles:
// the folder and import buttons are disabled and no tiles are outlined.
TEST_F(UkPagesTest, OverTheTerrainDatabaseTheFolderButtonsAreOff) {
    home->writeFile("db/SU00.asc", grid(400000, 100000));
    fs::create_directories(fs::path(r_basemap2::terrainDatabase()).parent_path());
    // The tool is given the database to write, the folder of grids, a dataset name and the grids'
    // extension. The database's folder has to exist already, hence the line before.
    ASSERT_EQ(runProgram({qv::test::buildFile(QV_TERLITE), r_basemap2::terrainDatabase(),
                          path("db"), "terrain50", "asc"},
                         path("terlite.log")),
              0);
    // The file was put in place by another program, so the terrain set is made again before the
    // page asks whether it stands over a database.
    projection->getUk().replaceUKterset();
    auto* page = new TGBterpage(form.get());
    page->setParent(form.get());
    page->setDataset(13);
    EXPECT_TRUE(page->overDatabase());
    EXPECT_FALSE(page->dirBut->enabled());
    EXPECT_FALSE(page->ascBut->enabled());
    EXPECT_FALSE(page->zascBut->enabled());
    // 12632256 is 0xC0C0C0, that is 192 in each of the three channels.
    EXPECT_EQ(page->lab->font().color(), 12632256) << "the link is grey";
    EXPECT_TRUE(page->g.empty()) << "no tiles counted";
    delete page;
}

// Two presses of the real button against a local server: the first finds no archive, the second
// downloads, unpacks and installs one. The first must leave the page unchanged, which gives the
// second a known starting point.
TEST_F(UkPagesTest, TheDownloadButtonShowsRisingPercentsThenDoneOverTheNewDatabase) {
    // The served archive: a terrain database made by the terrain database tool, with
    // incompressible padding so that the body arrives in many reads.
    home->writeFile("db/SU00.asc", grid(400000, 100000));
    // The server's document root is `site`, `server` is its second folder, and `served` only holds
    // the parts from which the archive is put together.
    fs::create_directories(path("site/downloads"));
    fs::create_directories(path("server"));
    fs::create_directories(path("served"));
    ASSERT_EQ(runProgram({qv::test::buildFile(QV_TERLITE), path("served/GBterrain.db"), path("db"),
                          "terrain50", "asc"},
                         path("terlite.log")),
              0)
        << slurp(path("terlite.log"));
    std::string noise(300000, '\0');
    uint32_t v = 7;
    // A fixed seed gives the same bytes on each run. The product wraps at 32 bits, and the top
    // byte is taken because the low bits of such a generator repeat quickly. First step: 7 *
    // 1664525 + 1013904223 = 1025555898, whose top byte is 61.
    for (char& ch : noise) {
        v = v * 1664525u + 1013904223u;
        ch = static_cast<char>(v >> 24);
    }
    home->writeFile("served/pad.bin", noise);
    // The archive is first written as kept.zip, a name the page does not ask for, so the first
    // press gets a 404; renaming it later publishes it. ZipFile stores its members uncompressed by
    // default, so the body is more than 300,000 bytes long.
    ASSERT_EQ(runProgram({"python3", "-c",
                          "import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
                          "z.write(sys.argv[2],'GBterrain.db'); z.write(sys.argv[3],'pad.bin'); "
                          "z.close()",
                          path("site/downloads/kept.zip"), path("served/GBterrain.db"),
                          path("served/pad.bin")},
                         path("zip.log")),
              0);
    HttpServer server(path("site/"), path("server/"));
    ASSERT_TRUE(server.running());
    // Set only once the server runs, as its base address is needed. The environment belongs to the
    // whole process, so the variable is removed again after the last press.
    setenv("QUORVANE_TEST_WEBROOT", (server.base() + "/").c_str(), 1);
    TwaitRecorder waits;
    // The recorder is a local object and the wait window keeps a pointer to it, so it must be
    // uninstalled before this test ends.
    r_wait2::install(&waits);

    form->setBounds(0, 0, 900, 600);
    auto* page = new TGBterpage(form.get());
    page->setParent(form.get());
    page->setBounds(0, 0, 900, 600);
    page->setDataset(13);
    int dones = 0;
    page->onDone = [&] { ++dones; };
    // The percentages the download's progress window shows.
    std::vector<int32_t> shown;
    // The page hands over its progress window before the download reports anything, which is the
    // moment to attach the recorder. `shown` is captured by reference and must outlive the
    // presses.
    page->onDownloadWindow = [&](TdownloadWindow& w) {
        w.onPercent = [&](int32_t p) { shown.push_back(p); };
    };
    // The count of "DONE" badges may already be above zero, so only differences from this value
    // are compared.
    const int32_t badges = r_edit::doneCount();
    // Presses with the pointer at the button's centre in screen coordinates, so the button must
    // really be visible, enabled and on top; calling `doClick` would not show that.
    const auto press = [&] {
        const TPoint at = page->downBut->clientToScreen(
            {page->downBut->width() / 2, page->downBut->height() / 2});
        moveTo(at.x, at.y);
        down();
        up();
    };

    // Nothing served yet: the failure is told, no "DONE", the page is as it was.
    reports.clear();
    press();
    EXPECT_EQ(dones, 0);
    EXPECT_EQ(r_edit::doneCount(), badges);
    // Fatal, because `reports.back()` on an empty list is undefined.
    ASSERT_FALSE(reports.empty());
    EXPECT_NE(reports.back().find("404"), std::string::npos) << reports.back();
    EXPECT_FALSE(page->overDatabase());
    EXPECT_TRUE(page->dirBut->enabled());

    fs::rename(path("site/downloads/kept.zip"), path("site/downloads/GBterrain.zip"));
    // Both recordings start afresh, so nothing shown during the failed attempt can count towards
    // the rising percentages.
    waits.shown.clear();
    shown.clear();
    press();
    unsetenv("QUORVANE_TEST_WEBROOT");
    r_wait2::install(nullptr);
    EXPECT_EQ(dones, 1) << page->lastError;
    EXPECT_EQ(r_edit::doneCount(), badges + 1);
    const std::vector<int32_t>& p = shown;
    ASSERT_GE(p.size(), 3u);
    // Sorted alone would also accept one value repeated. The first value below 50, the last equal
    // to 100 and three different values together show real progress.
    EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
    EXPECT_LT(p.front(), 50);
    EXPECT_TRUE(waits.percents("downloading").empty()) << "one window shows the progress";
    EXPECT_EQ(p.back(), 100);
    EXPECT_GE(std::set<int32_t>(p.begin(), p.end()).size(), 3u) << "rising percents";
    // Unpacking is reported through the wait window instead, so its caption must turn up there
    // although "downloading" must not.
    EXPECT_FALSE(waits.percents("installing").empty());
    // The new database is read at once: the folder buttons give way to it.
    EXPECT_TRUE(page->overDatabase());
    EXPECT_FALSE(page->dirBut->enabled());
    EXPECT_FALSE(page->zascBut->enabled());
    delete page;
}

} // namespace
} // namespace qv::test

namespace qv::test {
namespace {

// Two ways for a download to fail with a database already installed: stopped half way, and
// complete but with unusable contents. In both the installed file must keep its bytes, the page
// must stay over it and no "DONE" may be signalled.
TEST_F(UkPagesTest, TheStopButtonStopsADownloadAndABadArchiveReplacesNothing) {
    // An installed terrain database, and a new one served slowly.
    fs::create_directories(fs::path(r_basemap2::terrainDatabase()).parent_path());
    // Writes one grid into a folder of its own and builds a database from it. The ASSERT inside
    // leaves only this lambda.
    const auto database = [&](const std::string& file, const std::string& grids) {
        home->writeFile(grids + "/SU00.asc", grid(400000, 100000));
        ASSERT_EQ(
            runProgram({qv::test::buildFile(QV_TERLITE), file, path(grids), "terrain50", "asc"},
                       path("terlite.log")),
            0)
            << slurp(path("terlite.log"));
    };
    fs::create_directories(path("served"));
    database(r_basemap2::terrainDatabase(), "old");
    database(path("served/GBterrain.db"), "new");
    // Read once before any download, so both later comparisons are with the same starting state.
    const std::string installed = slurp(r_basemap2::terrainDatabase());
    const std::string tiles = fs::path(r_basemap2::terrainDatabase()).parent_path().string();
    fs::create_directories(path("site/downloads"));
    fs::create_directories(path("server"));
    // Mode 'w' replaces an earlier archive, and whatever the source is, its member is called
    // GBterrain.db. That is how an HTML page can take the place of the database further down.
    const auto serve = [&](const std::string& source) {
        ASSERT_EQ(runProgram({"python3", "-c",
                              "import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
                              "z.write(sys.argv[2],'GBterrain.db'); z.close()",
                              path("site/downloads/GBterrain.zip"), source},
                             path("zip.log")),
                  0);
    };
    serve(path("served/GBterrain.db"));
    // An empty marker beside the archive makes the server send it slowly, leaving time for the
    // Stop button. It is removed before the second download.
    home->writeFile("site/downloads/GBterrain.zip.slow", "");
    HttpServer server(path("site/"), path("server/"));
    ASSERT_TRUE(server.running());
    setenv("QUORVANE_TEST_WEBROOT", (server.base() + "/").c_str(), 1);

    form->setBounds(0, 0, 900, 600);
    auto* page = new TGBterpage(form.get());
    page->setParent(form.get());
    page->setBounds(0, 0, 900, 600);
    page->setDataset(13);
    projection->getUk().replaceUKterset();
    ASSERT_TRUE(page->overDatabase());
    int dones = 0;
    page->onDone = [&] { ++dones; };
    // Once the progress window shows, its Stop button is clicked as a person clicks it.
    struct Tclicker {
        plat::backend::HeadlessBackend* backend;
        TdownloadWindow* window = nullptr;
        // Runs when the window appears; only then is the button's place on the screen worth asking
        // for. `window` is dereferenced without a test, so it has to be filled in before the event
        // is connected.
        void doShow(plat::TObject*) {
            const TPoint at = window->stopBut->clientToScreen({10, 10});
            backend->mouseMove(at.x, at.y);
            backend->mouseDown();
            backend->mouseUp();
        }
    } clicker{hb.get()};
    // `onShow` holds an object and a method, not a lambda, which is why the clicker is a struct.
    // It must outlive the window.
    page->onDownloadWindow = [&](TdownloadWindow& w) {
        clicker.window = &w;
        w.onShow = {&clicker, &Tclicker::doShow};
    };
    reports.clear();
    EXPECT_FALSE(page->download());
    ASSERT_FALSE(reports.empty());
    EXPECT_NE(reports.back().find("stopped"), std::string::npos) << reports.back();
    EXPECT_EQ(dones, 0);
    EXPECT_EQ(slurp(r_basemap2::terrainDatabase()), installed);
    // The partly received archive must not stay behind in the library folder.
    EXPECT_FALSE(fs::exists(tiles + "/GBterrain.zip"));
    EXPECT_TRUE(page->overDatabase());

    // An archive whose database is a server's error page: told, and nothing replaced.
    fs::remove(path("site/downloads/GBterrain.zip.slow"));
    serve(home->writeFile("error.html", "<html><body>502 Bad Gateway</body></html>"));
    // Without this the next window would be stopped too, and the test would never reach the check
    // of the archive's contents.
    page->onDownloadWindow = {};
    reports.clear();
    EXPECT_FALSE(page->download());
    unsetenv("QUORVANE_TEST_WEBROOT");
    ASSERT_FALSE(reports.empty());
    EXPECT_NE(reports.back().find("GBterrain.db cannot be used"), std::string::npos)
        << reports.back();
    EXPECT_EQ(slurp(r_basemap2::terrainDatabase()), installed);
    EXPECT_TRUE(page->overDatabase());
    EXPECT_EQ(dones, 0);
    delete page;
}

// Walks the menu in order and compares captions, ids and the caption of the panel that flies out.
// A new dataset needs a row here at the same position as in the menu.
TEST_F(UkPagesTest, TheLibraryMenuOpensEachDatasetsPageUnderItsCaption) {
    struct Entry {
        const char* caption;
        int32_t id;
        const char* fly;
    };
    // `fly` is the caption over the opened page. It is empty for 17, which opens a file picker and
    // has no page.
    const Entry entries[] = {
        {"OS ZoomStack", 17, ""},
        {"OS Open Map Local", 10, "Ordnance Survey Open Map"},
        {"OS Open Map legacy features", 14, "Ordnance Survey Open Map legacy features"},
        {"OS Vector Map Local", 11, "Ordnance Survey Vector Local"},
        {"OS MasterMap topography", 12, "Ordnance Survey MasterMap Topography"},
        {"OS Terrain50 Digital Terrain Model", 13, "Ordnance Survey 50m gridded terrain model"},
        {"Water bodies", 15, "Ordnance Survey Open Map water bodies"},
        {"Land Registry", 20, "Land Registry \"Inspire\""},
        {"Forestry Research's National Forest Inventory", 21,
         "Forestry Commission's National Forest Inventory"},
        {"Northern Ireland base map tiles", 23, "Northern Ireland basemap tiles"},
        {"Northern Ireland 50m Digital Terrain Model", 24,
         "Ordnance Survey of Northern Ireland 50m gridded terrain model"},
    };
    form->setBounds(0, 0, 1200, 800);
    auto* side = new TsidePage(form.get());
    side->setParent(form.get());
    side->setBounds(0, 0, 1200, 800);
    auto* panel = new TgbPanel(side);
    panel->setParent(side);
    panel->setSidePage(side);
    panel->setBounds(0, 0, 250, panel->height());
    app->processMessages();
    ASSERT_EQ(panel->sidemenu->getcount(), static_cast<int32_t>(std::size(entries)));
    EXPECT_EQ(panel->height(), panel->sidemenu->naturalHeight());
    for (size_t i = 0; i < std::size(entries); ++i) {
        const Entry& e = entries[i];
        SCOPED_TRACE(e.caption);
        const Tsidemenuitem* item = panel->sidemenu->getitem(static_cast<int32_t>(i));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->fcaption, e.caption);
        EXPECT_EQ(item->id, e.id);
        // Choosing 17 would bring up the picker, and nothing here would close it; the next test
        // covers it.
        if (e.id == 17)
            continue;
        ASSERT_TRUE(panel->choose(e.id));
        EXPECT_EQ(side->fout->caption, e.fly);
        EXPECT_EQ(side->fout->fwin, panel->shownPage());
        EXPECT_TRUE(side->fout->visible());
    }
    // One terrain page for both terrain datasets.
    ASSERT_TRUE(panel->choose(13));
    // The control shown for 13 is remembered and compared with the one shown for 24: the page is
    // switched by its `dataset`, not made a second time.
    plat::ui::TControl* gb = panel->shownPage();
    ASSERT_TRUE(panel->choose(24));
    EXPECT_EQ(panel->shownPage(), gb);
    EXPECT_EQ(panel->terPage->dataset, 24);
    EXPECT_NE(panel->terPage->helpText().find("Northern Ireland"), std::string::npos);
    ASSERT_TRUE(panel->choose(13));
    EXPECT_EQ(panel->terPage->dataset, 13);
    panel->doClose(panel);
    EXPECT_FALSE(side->fout->visible());
    // The panel was made with `side` as its owner and parent, so it is not deleted on its own.
    delete side;
}

// Cancelling must leave both the setting and the renderer object as they were; choosing a file
// must store it and drop the renderer, so that the next request makes a new one.
TEST_F(UkPagesTest, ACancelledZoomstackPickerChangesNothingAndAChosenFileIsReadNext) {
    // One letter is no GeoPackage, but it will do: the test needs a renderer object for the file
    // and never draws with it.
    const std::string first = home->writeFile("zs1.gpkg", "x");
    r_basemap2::setUKdataDir(17, first);
    TukData& uk = projection->getUk();
    const auto* before = uk.getZoomStack();
    ASSERT_NE(before, nullptr);

    auto* panel = new TgbPanel(form.get());
    panel->setParent(form.get());
    app->setMainForm(form.get()); // the picker's owner
    app->processMessages();
    bool ran = false;
    // Queued before `choose`, because `choose` does not return while the picker is open; the
    // script runs from inside the picker's own message loop.
    hb->script(
        [&] {
            // The picker is found among the components of its owner, the main form, which is why
            // that form was set above. `ran` ends the search and later proves that a picker really
            // opened.
            for (int i = 0; i < form->componentCount() && !ran; ++i)
                if (auto* p = dynamic_cast<Tpick*>(form->components(i))) {
                    ran = true;
                    const plat::ui::TControl* b = p->dlg->cancelBut;
                    const TPoint c = b->clientToScreen({b->width() / 2, b->height() / 2});
                    hb->click(c.x, c.y);
                    app->processMessages();
                }
        },
        400);
    ASSERT_TRUE(panel->choose(17));
    EXPECT_TRUE(ran) << "the picker ran";
    EXPECT_EQ(r_base::settings().readFilename("libraries", "zoomstack", ""), first);
    // The same pointer as before: the renderer was not even replaced by an equal one.
    EXPECT_EQ(uk.getZoomStack(), before) << "the renderer is kept";

    const std::string second = home->writeFile("zs2.gpkg", "x");
    TgbPanel::zoomstackChosen(second);
    EXPECT_EQ(r_base::settings().readFilename("libraries", "zoomstack", ""), second);
    // The field is looked at directly, and before the getter, since `getZoomStack` makes a new
    // renderer when there is none.
    EXPECT_EQ(uk.fZoomStack, nullptr) << "the next drawing opens the chosen file";
    EXPECT_NE(uk.getZoomStack(), nullptr);
    delete panel;
    app->setMainForm(nullptr);
}

} // namespace
} // namespace qv::test

namespace qv::test {
namespace {

// Unpacking comes before the settings: a folder without archives, or with only a broken one, must
// leave no trace. After a good one the extras folder, its tiles and their categories are all in
// place.
TEST_F(UkPagesTest, ExtrasArchivesAreUnpackedOutlinedAndCategorisedOnlyWhenTheyUnpack) {
    writeDraTile(path("tiles/SU12_Ornament.dra"), {obj(6, 1, squareRing(410000, 120000, 5000))});
    writeDraTile(path("tiles/SU12_Settlement_Area.dra"),
                 {obj(6, 1, squareRing(410000, 120000, 5000))});
    // Members are stored under their bare file names, so unpacking puts the tiles straight into
    // the library folder.
    const std::string zipper = "import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
                               "[z.write(f, f.split('/')[-1]) for f in sys.argv[2:]]; z.close()";
    // The good archive lies one folder deeper than the one chosen, so the search must go into
    // subfolders.
    fs::create_directories(path("archives/more"));
    fs::create_directories(path("none"));
    fs::create_directories(path("bad"));
    ASSERT_EQ(runProgram({"python3", "-c", zipper, path("archives/more/SU12.zip"),
                          path("tiles/SU12_Ornament.dra"), path("tiles/SU12_Settlement_Area.dra")},
                         path("zip.log")),
              0);
    // Begins with the signature of a zip entry but holds nothing that can be unpacked, so it fails
    // while unpacking and not for its name or first bytes.
    home->writeFile("bad/broken.zip", "PK\x03\x04 no archive");
    home->writeFile("none/readme.txt", "x");

    auto* page = new TGBextraPage(form.get());
    page->setParent(form.get());
    page->setFormat(14);
    // Nothing to unpack, or nothing that unpacks: no setting changes.
    for (const char* folder : {"none/", "bad/"}) {
        page->zipBut->fname = path(folder);
        page->doClick(page->zipBut);
        EXPECT_FALSE(r_base::settings().valueExists("libraries", "open map extras")) << folder;
    }

    page->zipBut->fname = path("archives/");
    page->doClick(page->zipBut);
    TukData& uk = projection->getUk();
    EXPECT_EQ(uk.extraDir(), r_basemap2::UKdataDir(14));
    EXPECT_TRUE(fs::exists(r_basemap2::UKdataDir(14) + "SU12_Ornament.dra"));
    ASSERT_NE(uk.getExtra(), nullptr);
    ASSERT_EQ(uk.getExtra()->count(), 2);
    // Keyed by file name, so the test does not depend on the order in which the folder is listed.
    std::map<std::string, int32_t> categories;
    for (int32_t i = 0; i < uk.getExtra()->count(); ++i)
        categories[fs::path(uk.getExtra()->fnames[i]).stem().string()] =
            uk.getExtra()->getTile(i)->category;
    // Both tiles hold the same square with the same feature code, so the difference between 13 and
    // 14 can only come from the file names.
    EXPECT_EQ(categories["SU12_Ornament"], 13);
    EXPECT_EQ(categories["SU12_Settlement_Area"], 14);

    // The tiles are outlined in red on the picture.
    form->setBounds(0, 0, page->width(), page->height());
    page->doResize(page);
    app->processMessages();
    const plat::gfx::Bitmap picture = shot();
    const TvecTile* t = uk.getExtra()->getTile(0);
    const TRect box = page->boxOnPicture(t->x1, t->y1, t->x2, t->y2);
    EXPECT_EQ(picture.pixel(box.left - 1, box.top), 255);
    delete page;
}

// Shows that a changed folder reaches the renderer's list of tiles, and that the same page class
// leaves out the locator picture for format 23.
TEST_F(UkPagesTest, ANewWaterFolderIsListedNextAndTheIrishPageHasNoPicture) {
    writeDraTile(path("water1/SU12_Water.dra"), {obj(6, 1, squareRing(410000, 120000, 500))});
    writeDraTile(path("water2/SU13_Water.dra"), {obj(6, 1, squareRing(410000, 130000, 500))});
    writeDraTile(path("water2/SU14_Water.dra"), {obj(6, 1, squareRing(410000, 140000, 500))});
    r_basemap2::setUKdataDir(15, path("water1/"));
    TukData& uk = projection->getUk();
    // Asking for the water tiles here makes the list for the first folder. The later count of 2
    // then proves that this list was dropped, not merely that none had been made.
    ASSERT_NE(uk.getWater(), nullptr);
    EXPECT_EQ(uk.getWater()->count(), 1);

    auto* page = new TGBextraPage(form.get());
    page->setParent(form.get());
    page->setFormat(15);
    page->doResize(page);
    EXPECT_FALSE(page->zipBut->visible());
    page->dirBut->fname = path("water2/");
    page->doClick(page->dirBut);
    EXPECT_EQ(r_base::settings().readString("libraries", "water bodies", ""), path("water2/"));
    ASSERT_NE(uk.getWater(), nullptr);
    EXPECT_EQ(uk.getWater()->count(), 2) << "the next water drawing lists the new folder";

    // The picture's pale background (drawn from (240, 232, 224)) on the page where the picture
    // goes: plenty on the water page, next to none on the Northern Ireland page.
    const auto pictureInk = [&] {
        form->setBounds(0, 0, page->width(), page->height());
        page->doResize(page);
        // Asks for a repaint even when the size has not changed since the last call; otherwise the
        // old picture could be counted.
        page->invalidate();
        app->processMessages();
        const plat::gfx::Bitmap picture = shot();
        // The whole picture, 280 x 520 = 145,600 pixels, so the 50,000 expected below is about a
        // third of it and leaves room for the map drawn on top.
        const TRect where = page->boxOnPicture(0, 0, 700000, 1300000);
        int32_t n = 0;
        for (int32_t y = where.top; y < where.bottom; ++y)
            for (int32_t x = where.left; x < where.right; ++x) {
                const int32_t c = picture.pixel(x, y);
                // The low byte is split off first, so the values looked for are 224, 232, 240, in
                // the opposite order to the triple in the comment above. Each channel may be up to
                // 5 away from its value.
                const int32_t r = c & 255, g = (c >> 8) & 255, b = (c >> 16) & 255;
                n += std::abs(r - 224) < 6 && std::abs(g - 232) < 6 && std::abs(b - 240) < 6;
            }
        return n;
    };
    EXPECT_GT(pictureInk(), 50000);
    page->setFormat(23);
    // The help text runs the page's whole width there; its antialiased edges may pass through
    // the colour now and then.
    EXPECT_LT(pictureInk(), 500);
    EXPECT_EQ(page->folder(), r_basemap2::UKdataDir(23));
    EXPECT_EQ(page->lab1->faddress, r_UKpage::niTilesUrl());
    delete page;
}

} // namespace
} // namespace qv::test

namespace qv::test {
namespace {

// Goes through the import in four stages: GML turned into drawings, GeoPackages copied, a switch
// between the two kinds by the tick box, and a change of folder. Unchanged write times are the
// evidence that a repeated import did nothing.
TEST_F(UkPagesTest, AGmlFileBecomesADrawingOfTheSameNameOnceAndGeoPackagesAreCopiedOnce) {
    const char* data = std::getenv("QV_TEST_DATA");
    const std::string source = std::string(data ? data : "tests/data") + "/gml/openmap.gml";
    fs::create_directories(path("delivered"));
    // The copy gets a new name, so a drawing called TQ38.dra shows that the name is taken from the
    // file and not from its contents.
    fs::copy_file(source, path("delivered/TQ38.gml"));
    auto* page = new TGBfilesPage(form.get());
    page->setParent(form.get());
    page->setFormat(10);
    const std::string target = r_basemap2::UKdataDir(10) + "TQ38.dra";
    page->importChosen(path("delivered"), {"TQ38.gml"});
    ASSERT_TRUE(fs::exists(target));
    TgobArray g;
    TreadDra2 reader;
    ASSERT_TRUE(reader.Read(g, target));
    EXPECT_GT(g.getcount(), 0);
    // Again: the drawing is not older than the file, so nothing is done.
    const auto written = fs::last_write_time(target);
    page->importChosen(path("delivered"), {"TQ38.gml"});
    EXPECT_EQ(fs::last_write_time(target), written);

    // VectorMap Local as GeoPackages: copied from elsewhere, left alone in the library folder.
    page->setFormat(11);
    // The box must be off at the start: it decides whether format 11 works with GeoPackages or
    // with drawing files.
    ASSERT_FALSE(page->optionBox->checked());
    gpkgTiles({path("delivered/SU12.gpkg")});
    page->importChosen(path("delivered"), {"SU12.gpkg"});
    EXPECT_EQ(slurp(page->dir + "SU12.gpkg"), slurp(path("delivered/SU12.gpkg")));
    const auto copied = fs::last_write_time(page->dir + "SU12.gpkg");
    // Source and target are the same file here; copying it over itself could destroy it, so it has
    // to be left alone.
    page->importChosen(page->dir, {"SU12.gpkg"});
    EXPECT_EQ(fs::last_write_time(page->dir + "SU12.gpkg"), copied);
    EXPECT_EQ(page->vecDir->ftype, 211);
    EXPECT_EQ(page->vecDir->count(), 1) << "its tile is outlined";
    // A file that cannot be copied is named; the others are still copied.
    gpkgTiles({path("delivered/SU15.gpkg")});
    reports.clear();
    // The absent file comes first, so finding SU15.gpkg afterwards shows that the import went on
    // past the failure.
    page->importChosen(path("delivered"), {"gone.gpkg", "SU15.gpkg"});
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_NE(reports[0].find("gone.gpkg"), std::string::npos) << reports[0];
    EXPECT_TRUE(fs::exists(page->dir + "SU15.gpkg"));
    EXPECT_FALSE(fs::exists(page->dir + "gone.gpkg"));
    reports.clear();

    // Ticking "Use GML files" switches the library to drawing files.
    page->optionBox->setchecked(true);
    page->doClick(page->optionBox);
    EXPECT_EQ(r_base::settings().readString("settings", "vectormap local as gml", ""), "yes");
    ASSERT_NE(projection->getUk().getLocal(), nullptr);
    EXPECT_EQ(projection->getUk().getLocal()->ftype, 1);
    EXPECT_EQ(page->vecDir->ftype, 1);

    // A new folder of GeoPackage tiles is outlined.
    page->optionBox->setchecked(false);
    page->doClick(page->optionBox);
    gpkgTiles({path("vml2/SU13.gpkg"), path("vml2/SU14.gpkg")});
    page->dirBut->fname = path("vml2/");
    page->doClick(page->dirBut);
    EXPECT_EQ(page->dir, path("vml2/"));
    EXPECT_EQ(r_basemap2::UKdataDir(11), path("vml2/"));
    EXPECT_EQ(page->vecDir->count(), 2);
    delete page;
}

// A shapefile is imported as a drawing whose objects carry the first attribute as caption. The
// expected captions are read by ogrinfo from the same shapefile, so they do not rest on how
// ogr2ogr ordered the fields.
TEST_F(UkPagesTest, LandRegistryPolygonsAreCaptionedByTheirFirstAttribute) {
    home->writeFile("lr.geojson",
                    R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"INSPIREID":31245,"NAME":"one"},
 "geometry":{"type":"Polygon","coordinates":[[[410000,120000],[410100,120000],[410100,120100],[410000,120000]]]}},
{"type":"Feature","properties":{"INSPIREID":77001,"NAME":"two"},
 "geometry":{"type":"Polygon","coordinates":[[[410200,120000],[410300,120000],[410300,120100],[410200,120000]]]}}]})");
    fs::create_directories(path("lr"));
    ASSERT_EQ(
        runProgram({"ogr2ogr", "-f", "ESRI Shapefile", path("lr/parcels.shp"), path("lr.geojson")},
                   path("ogr2ogr.log")),
        0)
        << slurp(path("ogr2ogr.log"));
    // The first attribute as ogrinfo lists it.
    ASSERT_EQ(runProgramSplit({"ogrinfo", "-al", path("lr/parcels.shp")}, path("info.txt"),
                              path("info.err")),
              0);
    std::vector<std::string> expected;
    const std::string info = slurp(path("info.txt"));
    // The pattern ties the attribute to the line directly after the feature's heading, so later
    // ones such as NAME cannot match. From "INSPIREID (type) = 31245" it captures the name and the
    // value.
    const std::regex firstField(R"(OGRFeature\(parcels\):\d+\n  (\w+) \(\w+\) = (\S+))");
    for (std::sregex_iterator it(info.begin(), info.end(), firstField), end; it != end; ++it) {
        EXPECT_EQ((*it)[1].str(), "INSPIREID");
        expected.push_back((*it)[2].str());
    }
    ASSERT_EQ(expected.size(), 2u) << info;

    auto* page = new TGBfilesPage(form.get());
    page->setParent(form.get());
    page->setFormat(20);
    ASSERT_NE(page->openBut2, nullptr);
    page->openBut2->fname = path("lr/parcels.shp");
    page->doClick(page->openBut2);
    // The shapefile's extension is kept inside the new name: parcels.shp becomes parcels.shp.dra.
    const std::string target = r_basemap2::UKdataDir(20) + "parcels.shp.dra";
    TgobArray g;
    TreadDra2 reader;
    ASSERT_TRUE(reader.Read(g, target));
    ASSERT_EQ(g.getcount(), 2);
    // Also checks the order: the drawing's objects must follow the order of the features in the
    // shapefile.
    EXPECT_EQ(g.getItem(0)->fcaption, expected[0]);
    EXPECT_EQ(g.getItem(1)->fcaption, expected[1]);
    EXPECT_EQ(page->vecDir->count(), 1);
    delete page;
}

} // namespace
} // namespace qv::test

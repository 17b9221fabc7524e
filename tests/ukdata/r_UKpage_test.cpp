/*
 * Tests the import of terrain grids and the download of a terrain database against real files in a
 * temporary home. The grids are generated as text, packed by Python's zipfile where an archive is
 * needed, and passed to r_UKpage; the results are then read back through the sets of TukData, the
 * folder contents and the reported messages. The download tests add a local HTTP server, which
 * stands in for the program's site through an environment variable. In the failure tests a
 * snapshot of hash and file names is taken first and compared afterwards, so the order of steps
 * within them matters.
 */
#include "ukdata/UkTiles.h"
#include "ukdata/WaitRecorder.h"

#include "foundation/TQVini.h"
#include "objects/r_wait2.h"
#include "support/HttpServer.h"
#include "support/Programs.h"
#include "terrain/Tgrid.h"
#include "terrain/TterLite2.h"
#include "terrain/TterSet.h"
#include "ukdata/TukData.h"
#include "ukdata/r_UKpage.h"
#include "ukdata/r_basemap2.h"
#include "web/Thttp.h"
#include "web/r_webRoots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// A 4 x 4 ESRI ASCII grid of 50 m cells whose lower left sample is at (x, y), every height `z`.
std::string ascGrid(int32_t x, int32_t y, int32_t z) {
    // The header gives the corner of the lower left cell, so the samples lie half a cell further
    // in: x = 420000 puts them at 420025, 420075, 420125 and 420175. One grid covers 200 m each
    // way.
    std::string s = "ncols 4\nnrows 4\nxllcorner " + std::to_string(x) + "\nyllcorner " +
                    std::to_string(y) + "\ncellsize 50\nNODATA_value -9999\n";
    for (int32_t r = 0; r < 4; ++r)
        s += std::to_string(z) + " " + std::to_string(z) + " " + std::to_string(z) + " " +
             std::to_string(z) + "\n";
    return s;
}

// Gives each test an empty dataset, its own program and temporary folders, and a record of what
// would have been shown to the user: messages go to `reports`, progress to `waits`.
class UkPageTest : public UkFixture {
protected:
    void SetUp() override {
        // The base comes first because the lines below already use what it prepares, such as `os`
        // and path().
        UkFixture::SetUp();
        os->fbasedir = path("program/");
        fs::create_directories(os->fbasedir);
        os->setTempDir(path("tmp/"));
        fs::create_directories(path("tmp/"));
        reports.clear();
        plat::setReportSink(
            [this](plat::ReportKind, const std::string& t) { reports.push_back(t); });
        r_wait2::install(&waits);
        uk = std::make_unique<TukData>();
    }
    void TearDown() override {
        // The dataset goes first, while the recorder is still installed and the base fixture is
        // still up. The recorder is then uninstalled because it is a member and dies with this
        // object.
        uk.reset();
        r_wait2::install(nullptr);
        // This flag lives outside the fixture, so a database found by one test would otherwise
        // still count as found in the next.
        r_basemap2::terLiteFound = false;
        UkFixture::TearDown();
    }
    // A zip archive of the given entries (name in the archive, file to take it from), written by
    // Python's zipfile, which keeps names as they are given, "../" and leading "/" included.
    std::string zip(const std::string& name,
                    const std::vector<std::pair<std::string, std::string>>& entries) {
        // `name` is relative to the test's home, while the sources in `entries` are full paths.
        // Both parts of an entry are pasted into single-quoted Python strings, so they must hold
        // no quote or backslash. Entries are stored uncompressed, the default of ZipInfo.
        const std::string target = path(name);
        fs::create_directories(fs::path(target).parent_path());
        std::string script = "import zipfile, sys\nz = zipfile.ZipFile(sys.argv[1], 'w')\n";
        for (const auto& [inside, source] : entries)
            script += "z.writestr(zipfile.ZipInfo('" + inside + "'), open('" + source +
                      "', 'rb').read())\n";
        script += "z.close()\n";
        // The stream is a temporary, so the script is flushed and closed at the end of this
        // statement, before Python reads it.
        std::ofstream(path("zip.py")) << script;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this method must
        // return a string.
        EXPECT_EQ(runProgram({"python3", path("zip.py"), target}, path("zip.log")), 0);
        return target;
    }
    // Matches a whole message, not a part of one.
    [[nodiscard]] bool reported(const std::string& text) const {
        return std::find(reports.begin(), reports.end(), text) != reports.end();
    }
    // Lists files and folders of one level, sorted because directory iteration has no fixed order.
    // Errors end the loop instead of throwing, so a missing folder gives the same empty list as an
    // empty one.
    [[nodiscard]] static std::vector<std::string> namesIn(const std::string& folder) {
        std::vector<std::string> out;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            out.push_back(it->path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> reports;
    TwaitRecorder waits;
    std::unique_ptr<TukData> uk;
};

TEST_F(UkPageTest, GridsOfAFolderBecomeTilesOfTheDatasetAndTheLibraryReadsThem) {
    // Tiles named by their 10 km squares, the set's extent being that of the squares.
    home->writeFile("grids/SU00.asc", ascGrid(400000, 100000, 10));
    // The extension in capitals must be accepted too. The grid in grids/sub must not be, so the
    // import below counts 3 and not 4.
    home->writeFile("grids/SU10.ASC", ascGrid(410000, 100000, 20));
    home->writeFile("grids/SU21.asc", ascGrid(420000, 110000, 30));
    home->writeFile("grids/sub/ignored.asc", ascGrid(500000, 100000, 40));
    home->writeFile("grids/notes.txt", "x");

    EXPECT_EQ(r_UKpage::importASC(*uk, 13, path("grids/")), 3);
    const std::string target = r_basemap2::UKdataDir(13);
    EXPECT_EQ(namesIn(target), (std::vector<std::string>{"SU00.ter", "SU10.ter", "SU21.ter"}));
    TterSet* set = uk->getTer();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->files.size(), 3u);
    // Each grid covers just 200 m, but the extent counts whole squares: SU21 starts at 420000,
    // 110000 and adds 10000 each way, which gives 430000 and 120000 as the upper limits.
    EXPECT_DOUBLE_EQ(set->x1, 400000);
    EXPECT_DOUBLE_EQ(set->y1, 100000);
    EXPECT_DOUBLE_EQ(set->x2, 430000);
    EXPECT_DOUBLE_EQ(set->y2, 120000);
    set->initView(420000, 110000, 420200, 110200);
    double z = 0;
    // The grid's samples are its cell centres, 420025 ... 420175: in the middle of them.
    ASSERT_TRUE(set->getZ(z, 420100, 110100));
    EXPECT_NEAR(z, 30, 0.1);
    // Asks for the lower left sample itself, half a cell in from the corner at 420000, 110000.
    EXPECT_EQ(set->gridZ(420025, 110025), 30);
    EXPECT_EQ(set->tiles[2]->loaded()->fminx, 420025);
    EXPECT_FALSE(waits.percents("Importing ASC files").empty());

    // Northern Ireland goes to its own folder and set.
    EXPECT_EQ(r_UKpage::importASC(*uk, 24, path("grids/")), 3);
    EXPECT_EQ(namesIn(r_basemap2::UKdataDir(24)).size(), 3u);
    ASSERT_NE(uk->getNiTer(), nullptr);
    EXPECT_EQ(uk->getNiTer()->files.size(), 3u);
}

TEST_F(UkPageTest, AFolderWithoutGridsChangesNothing) {
    home->writeFile("empty/readme.txt", "x");
    EXPECT_EQ(r_UKpage::importASC(*uk, 13, path("empty/")), 0);
    EXPECT_TRUE(reported("no ASC files found"));
    // An import that finds nothing must not register a dataset in the settings either.
    EXPECT_FALSE(r_base::settings().valueExists("libraries", "terrain50"));
    EXPECT_EQ(uk->getTer(), nullptr);
}

TEST_F(UkPageTest, ZippedGridsPlainOrInInnerArchivesAreImportedWithoutStagingInUserFolders) {
    // The three grids lie side by side, each starting 200 m east of the last, which is exactly the
    // width of one.
    const std::string a = home->writeFile("src/NT00.asc", ascGrid(300000, 600000, 5));
    const std::string b = home->writeFile("src/NT01.asc", ascGrid(300200, 600000, 6));
    const std::string c = home->writeFile("src/NT02.asc", ascGrid(300400, 600000, 7));
    const std::string txt = home->writeFile("src/readme.txt", "no grids here");
    const std::string inner1 = zip("inner/i1.zip", {{"NT01.asc", b}});
    const std::string inner2 = zip("inner/i2.zip", {{"deep/NT02.asc", c}});

    // `archives` pairs each outer zip with its entries. A null `message` means that nothing at all
    // may be reported.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>
            archives;
        int32_t tiles;
        const char* message;
    };
    // The archive in sub/ shows that the search for zips enters subfolders, unlike the search for
    // plain grids in importASC. Inner archives and grids lying in folders of an archive count as
    // well: i1.zip and x/i2.zip bring one tile each, hence 2.
    const Case cases[] = {
        {"grids", {{"g.zip", {{"NT00.asc", a}, {"sub/NT01.asc", b}}}}, 2, nullptr},
        {"only inner archives",
         {{"sub/o.zip", {{"i1.zip", inner1}, {"x/i2.zip", inner2}}}},
         2,
         nullptr},
        {"both kinds of archive",
         {{"g.zip", {{"NT00.asc", a}}}, {"o.zip", {{"i1.zip", inner1}}}},
         2,
         nullptr},
        {"neither", {{"n.zip", {{"readme.txt", txt}}}}, 0, "no ASC files found"},
        {"no archives", {}, 0, "no ZIP files found"},
    };
    int32_t n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // `n` is raised here, so the first case reads from case0/ and writes to out1/.
        const std::string folder = "case" + std::to_string(n++) + "/";
        // A folder of the user's own named like the old staging folders, which must survive.
        home->writeFile(folder + "temp/mine.txt", "mine");
        home->writeFile(folder + "temp2/mine.txt", "mine");
        for (const auto& [name, entries] : k.archives)
            (void)zip(folder + name, entries);
        // A fresh target for each case, so that the number of files in it is the number of tiles
        // this case made.
        const std::string target = path("out" + std::to_string(n) + "/");
        fs::create_directories(target);
        r_basemap2::setUKdataDir(13, target);
        reports.clear();
        EXPECT_EQ(r_UKpage::importZippedASC(*uk, 13, path(folder)), k.tiles);
        EXPECT_EQ(namesIn(target).size(), static_cast<size_t>(k.tiles));
        // The streamed text is evaluated only when the check fails. In the second branch a failure
        // means that `reports` is not empty, so front() is valid there; in the first it may be
        // empty, hence the test.
        if (k.message)
            EXPECT_TRUE(reported(k.message)) << (reports.empty() ? "" : reports.front());
        else
            EXPECT_TRUE(reports.empty()) << reports.front();
        EXPECT_EQ(slurp(path(folder + "temp/mine.txt")), "mine");
        EXPECT_EQ(slurp(path(folder + "temp2/mine.txt")), "mine");
        EXPECT_TRUE(namesIn(os->getTempDir()).empty()) << "no staging folder remains";
    }
}

// Adds a web server that serves site/ of the test's home, and helpers to build and compare
// databases.
class UkDownloadTest : public UkPageTest {
protected:
    void SetUp() override {
        UkPageTest::SetUp();
        fs::create_directories(path("site/downloads"));
        fs::create_directories(path("server"));
        server = std::make_unique<HttpServer>(path("site/"), path("server/"));
        // A fatal failure here makes gtest skip the test body, while TearDown still runs.
        ASSERT_TRUE(server->running());
        // Can be set only once the server exists, since the address comes from it. It belongs to
        // the whole process, so TearDown removes it again.
        setenv("QUORVANE_TEST_WEBROOT", (server->base() + "/").c_str(), 1);
        // The folder of the installed database, with a trailing slash so that file names can be
        // appended directly.
        tiles = fs::path(r_basemap2::terrainDatabase()).parent_path().string() + "/";
    }
    void TearDown() override {
        unsetenv("QUORVANE_TEST_WEBROOT");
        server.reset();
        UkPageTest::TearDown();
    }
    // A terrain database of two grids made by the terrain database tool, at `file`.
    void terrainDb(const std::string& file, int32_t z) {
        // The height is part of the folder name, so the sources of two databases in one test, 11
        // and 77, do not mix.
        home->writeFile("dbsrc" + std::to_string(z) + "/SU00.asc", ascGrid(400000, 100000, z));
        home->writeFile("dbsrc" + std::to_string(z) + "/SU01.asc", ascGrid(400200, 100000, z));
        fs::create_directories(fs::path(file).parent_path());
        // ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(runProgram({qv::test::buildFile(QV_TERLITE), file,
                              path("dbsrc" + std::to_string(z)), "terrain50", "asc"},
                             path("terlite.log")),
                  0)
            << slurp(path("terlite.log"));
    }
    // sha256sum prints 64 hex digits followed by the file name, so only the digits are kept. Its
    // errors go to a separate file and cannot mix with them.
    [[nodiscard]] std::string sha256(const std::string& file) const {
        const std::string out = path("sha.txt");
        EXPECT_EQ(runProgramSplit({"sha256sum", file}, out, path("sha.err")), 0);
        return slurp(out).substr(0, 64);
    }
    std::unique_ptr<HttpServer> server;
    std::string tiles;
};

TEST_F(UkDownloadTest, TheTerrainDatabaseIsDownloadedUnpackedAndUsedAtOnce) {
    // An old database, held open by the loaded set, is replaced by the downloaded one.
    terrainDb(r_basemap2::terrainDatabase(), 11);
    uk->replaceUKterset();
    ASSERT_NE(uk->getTer(), nullptr);
    ASSERT_TRUE(uk->getTer()->fIsSingle);

    terrainDb(path("new/GBterrain.db"), 77);
    // Incompressible padding, so that the body arrives in many reads.
    std::string noise(400000, '\0');
    // A linear congruential generator with a fixed seed, so the bytes are the same in each run.
    // Arithmetic wraps at 32 bits, and the top byte is taken because the low bits repeat after
    // short periods. The first step gives v = 1015568748, whose top byte is 60.
    uint32_t v = 1;
    for (char& ch : noise) {
        v = v * 1664525u + 1013904223u;
        ch = static_cast<char>(v >> 24);
    }
    const std::string pad = home->writeFile("new/pad.bin", noise);
    (void)zip("site/downloads/GBterrain.zip",
              {{"GBterrain.db", path("new/GBterrain.db")}, {"extra/pad.bin", pad}});

    std::string error;
    ASSERT_TRUE(r_UKpage::downloadAndInstall(*uk, r_UKpage::gbTerrainUrl(), "GBterrain.zip", error))
        << error;
    EXPECT_EQ(sha256(r_basemap2::terrainDatabase()), sha256(path("new/GBterrain.db")));
    // After a success the archive itself stays beside the database, and its other entries are
    // unpacked along with their folders.
    EXPECT_EQ(sha256(tiles + "GBterrain.zip"), sha256(path("site/downloads/GBterrain.zip")));
    EXPECT_EQ(slurp(tiles + "extra/pad.bin"), noise);
    EXPECT_EQ(server->requests(), (std::vector<std::string>{"GET /downloads/GBterrain.zip"}));
    // rfind with position 0 can match only at the start of the name, so this is a prefix test.
    for (const std::string& name : namesIn(tiles))
        EXPECT_NE(name.rfind(".install-", 0), 0u) << "the staging folder remains: " << name;

    // The test does not call replaceUKterset() again: the install has to put the new set in place
    // by itself.
    TterSet* set = uk->getTer();
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(set->fIsSingle);
    ASSERT_NE(set->terLite, nullptr);
    // The view crosses the border of the two grids at 400200; the point read below lies in the
    // first one.
    ASSERT_TRUE(set->terLite->StartView(400000, 100000, 400300, 100150));
    double z = 0;
    ASSERT_TRUE(set->getZ(z, 400100, 100100));
    EXPECT_NEAR(z, 77, 0.01) << "the new database is read";

    const std::vector<int32_t> p = waits.percents("downloading");
    ASSERT_GE(p.size(), 3u);
    EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
    EXPECT_LT(p[1], 100);
    EXPECT_EQ(p.back(), 100);
    // Sorted order alone allows repeats, so 0, 0, 100 would pass it. Three different values show
    // that the progress really moved.
    EXPECT_GE(std::set<int32_t>(p.begin(), p.end()).size(), 3u) << "rising percents";
}

TEST_F(UkDownloadTest, AFailedDownloadOrUnpackLeavesTheInstalledDataAsItWas) {
    terrainDb(r_basemap2::terrainDatabase(), 11);
    uk->replaceUKterset();
    const std::string before = sha256(r_basemap2::terrainDatabase());
    // Taken before any download, and compared after each case to detect additions as well as
    // losses.
    const std::vector<std::string> names = namesIn(tiles);
    terrainDb(path("new/GBterrain.db"), 77);
    const std::string db = path("new/GBterrain.db");
    const std::string junk = home->writeFile("junk.txt", "junk");
    // What a server may send in place of the data: an error page, and a database of no tables.
    const std::string page =
        home->writeFile("error.html", "<html><body><h1>502 Bad Gateway</h1></body></html>\n");
    // A valid SQLite file, so it gets past the check that refuses the error page and fails on its
    // missing tables instead.
    const std::string bare = path("bare.gpkg");
    ASSERT_EQ(runProgram({"python3", "-c",
                          "import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); "
                          "c.execute('create table other(x)'); c.commit()",
                          bare},
                         path("sqlite.log")),
              0);

    struct Case {
        const char* name;
        const char* file; // served under /downloads/
        std::vector<std::pair<std::string, std::string>> entries;
        const char* marker; // a file beside it that the server reads as a switch
        const char* says;   // part of the error
    };
    // The two archives with entries outside the folder also hold a good database, so it is the
    // stray entry that must stop the install. The same `bare` file appears under two names and
    // must give two different errors, as the check depends on the file name.
    const Case cases[] = {
        {"missing", "none.zip", {}, nullptr, "404"},
        {"cut halfway", "cut.zip", {{"GBterrain.db", db}}, "cut.zip.cut", "download"},
        {"corrupt", "corrupt.zip", {}, nullptr, "unpacked"},
        {"climbing out", "climb.zip", {{"GBterrain.db", db}, {"../x", junk}}, nullptr, "unpacked"},
        {"absolute",
         "abs.zip",
         {{"GBterrain.db", db}, {"/tmp/qv-abs-entry/x", junk}},
         nullptr,
         "unpacked"},
        {"an error page as the database",
         "page.zip",
         {{"GBterrain.db", page}},
         nullptr,
         "GBterrain.db cannot be used: it is not a database"},
        {"a database of other tables",
         "other.zip",
         {{"GBterrain.db", bare}},
         nullptr,
         "GBterrain.db cannot be used: it has no list of datasets"},
        {"a GeoPackage of other tables",
         "gpkg.zip",
         {{"OS_Open_Zoomstack.gpkg", bare}},
         nullptr,
         "is not a GeoPackage"},
        {"no database", "nodb.zip", {{"readme.txt", junk}}, nullptr, "holds no database"},
    };
    // All cases share one dataset and one folder, so each starts from what the previous one left.
    // That works because no case may change anything.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string served = "site/downloads/" + std::string(k.file);
        // A case without entries serves no file and gets a 404, except the one named "corrupt",
        // which gets a zip signature followed by plain text. The name is therefore part of the
        // logic, not just a label.
        if (!k.entries.empty())
            (void)zip(served, k.entries);
        else if (std::string(k.name) == "corrupt")
            home->writeFile(served, "PK\x03\x04 this is no archive at all");
        if (k.marker)
            home->writeFile("site/downloads/" + std::string(k.marker), "");
        std::string error;
        EXPECT_FALSE(r_UKpage::downloadAndInstall(
            *uk, r_webRoots::programSite() + "downloads/" + k.file, k.file, error));
        EXPECT_NE(error.find(k.says), std::string::npos) << error;
        EXPECT_EQ(sha256(r_basemap2::terrainDatabase()), before);
        EXPECT_FALSE(fs::exists(tiles + k.file)) << "no archive kept";
        EXPECT_FALSE(fs::exists(path("docs/Quorvane/x")));
        EXPECT_FALSE(fs::exists("/tmp/qv-abs-entry/x"));
        EXPECT_EQ(namesIn(tiles), names) << "nothing new in the UK data folder";
        ASSERT_NE(uk->getTer(), nullptr) << "the installed set is still there";
        EXPECT_TRUE(uk->getTer()->fIsSingle);
    }
}

TEST_F(UkDownloadTest, AStoppedDownloadLeavesNothingAndIsToldAsStopped) {
    terrainDb(r_basemap2::terrainDatabase(), 11);
    uk->replaceUKterset();
    const std::string before = sha256(r_basemap2::terrainDatabase());
    const std::vector<std::string> names = namesIn(tiles);
    terrainDb(path("new/GBterrain.db"), 77);
    (void)zip("site/downloads/GBterrain.zip", {{"GBterrain.db", path("new/GBterrain.db")}});
    // Sent slowly, so that it is still coming when the handler stops it.
    home->writeFile("site/downloads/GBterrain.zip.slow", "");
    int32_t calls = 0;
    // The counter is reached through a pointer because a local struct cannot use the variables of
    // the function around it.
    struct Tstopper {
        int32_t* calls;
        void doProgress(plat::TObject* sender) {
            // The cast is tested first, so only calls from the HTTP object are counted. The third
            // one sets the abort flag, and any later one would raise the count to 4 and fail the
            // check below.
            if (auto* http = dynamic_cast<Thttp*>(sender); http && ++*calls == 3)
                http->abort = true;
        }
    } stopper{&calls};
    std::string error;
    EXPECT_FALSE(r_UKpage::downloadAndInstall(*uk, r_UKpage::gbTerrainUrl(), "GBterrain.zip", error,
                                              {&stopper, &Tstopper::doProgress}));
    EXPECT_EQ(calls, 3) << "no read after the stop";
    EXPECT_NE(error.find("stopped"), std::string::npos) << error;
    EXPECT_EQ(sha256(r_basemap2::terrainDatabase()), before);
    EXPECT_EQ(namesIn(tiles), names) << "no archive, part or staging folder is left";
    // With a handler passed in, the install leaves the wait display alone; without one, as in the
    // successful download above, it records percents there.
    EXPECT_TRUE(waits.percents("downloading").empty()) << "the caller showed the progress";
}

} // namespace
} // namespace qv::test

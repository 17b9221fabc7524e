/*
 * Checks the web tile caches and the national grid base map from the outside: a view is drawn or
 * its tiles are listed, and the test then looks at the picture, at the requests a local web server
 * received and at the SQLite file that holds the tiles. A missing tile goes from the server into
 * the table of its level and from there into the view, so a second drawing must ask for nothing.
 * The fixture starts the server and writes its address and key to the settings before a test opens
 * a map. The file is read by the separate sqlite3 program, and one drawing is compared with
 * GDAL's.
 */
#include "web/TwebTilesDb.h"

#include "TileView.h"
#include "WebServer.h"
#include "coords/TlatLong2.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/UiFixture.h"
#include "foundation/r_base.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "storage/TliteDB.h"
#include "support/Programs.h"
#include "web/TWebTiles.h"
#include "web/TosWmtsDB.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// SetUp stores this as the key in the settings. A TosWmtsDB built without a key reports it as its
// own and sends it in each tile request, yet gets only the 10 free levels.
constexpr const char* kKey = "K0123456789abcdefghijKLMNOPQRSTU";

using View = TileView;

// Gives both groups of tests a web server, a work folder for the output of helper programs, and a
// common data folder under the fixture's home where the tile databases go.
class TileCacheTest : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        work = home->path() + "work";
        fs::create_directories(work);
        // The program's folders: the EPSG table beside the program, tile caches in the common
        // data folder.
        os->fbasedir = fs::canonical("/proc/self/exe").parent_path().string() + "/";
        // The trailing slash matters: tests expect a database's name to be this string with
        // "osm.db" added directly.
        os->commonDataDir = home->path() + "common data/";
        server = std::make_unique<WebServer>(work);
        // A fatal failure here makes googletest skip the test body, so no test runs against a
        // server that did not start. TearDown still runs.
        ASSERT_TRUE(server->running());
        r_base::settings().writestring("settings", "os api address", server->base());
        r_base::settings().writestring("settings", "os web map key", kKey);
        // EPSG 27700 is the British National Grid, so the view centres passed with this converter
        // are eastings and northings in metres.
        bng.setEpsg(27700);
    }
    void TearDown() override {
        // Runs before the server and the base fixture go, the reverse of the order in SetUp.
        r_wms2::finalization();
        server.reset();
        UiFixture::TearDown();
    }
    // Matches by plain substring over everything asked since the server started, in the server's
    // order. Tests therefore compare counts before and after a step, and a part that ends in a
    // number may also match longer numbers unless a delimiter follows it.
    [[nodiscard]] std::vector<std::string> requestsOf(const std::string& part) const {
        std::vector<std::string> out;
        for (const std::string& r : server->requests())
            if (r.find(part) != std::string::npos)
                out.push_back(r);
        return out;
    }
    // One line of the sqlite3 program's answer to a query on a file.
    [[nodiscard]] std::string sql(const std::string& file, const std::string& query) const {
        // Being another process, sqlite3 sees only what has been committed to the file. The check
        // is an EXPECT because a googletest ASSERT cannot be used in a function that returns a
        // value; after a failure the text written so far is still returned.
        EXPECT_EQ(runProgramSplit({"sqlite3", file, query}, work + "/sql.out", work + "/sql.err"),
                  0)
            << slurp(work + "/sql.err");
        std::string out = slurp(work + "/sql.out");
        // Only line ends at the very end go, so "0\n" becomes "0" while several rows stay
        // separated. A NULL answer, such as group_concat over no rows, comes back as an empty
        // string.
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        return out;
    }
    // The braces are filled from an entry's level, column and row: "9,252,168" is asked as
    // /xyz/png/9/252/168.png.
    [[nodiscard]] std::string xyz() const { return server->base() + "/xyz/png/{z}/{x}/{y}.png"; }
    std::string work;
    std::unique_ptr<WebServer> server;
    TlatLong2 bng;
};

TEST_F(TileCacheTest, ANewServiceDatabaseHasItsSettingsLevelTableAndIndex) {
    TwebTilesDb* s = webTilesMan().FindOrAdd("osm", xyz(), 19);
    ASSERT_NE(s, nullptr);
    const std::string file = s->fileName();
    EXPECT_EQ(file, os->commonDataDir + "osm.db");
    EXPECT_EQ(sql(file, "SELECT value FROM settings WHERE \"group\" = 'tiles' AND key = 'max age'"),
              "1000");
    // The pattern picks names that begin with a digit, which are the level tables, and so leaves
    // out the settings table.
    EXPECT_EQ(sql(file, "SELECT name FROM sqlite_master WHERE type = 'table' AND name GLOB "
                        "'[0-9]*' ORDER BY name"),
              "0");
    EXPECT_EQ(sql(file, "SELECT count(*) FROM \"0\""), "0");
    // The (col, row) look-up uses the index.
    EXPECT_NE(sql(file, "EXPLAIN QUERY PLAN SELECT tile FROM \"0\" WHERE col = 1 AND row = 2")
                  .find("USING INDEX"),
              std::string::npos);

    // A drawing makes its level's table, indexed, and stores each tile once.
    View view(200, 100, 530000, 180000, 40);
    s->Draw(view.v, bng);
    // In the usual web tile scheme a pixel at level 11 is about 76.4 m at the equator and about
    // 47.6 m at this latitude of some 51.5 degrees; level 12 has half that, 23.8 m. The view's 40
    // m lies nearer to level 11.
    EXPECT_EQ(s->zoom(), 11);
    // Every pixel must have been painted. changed() counts what differs from the grey background,
    // so a tile pixel of exactly that grey would count as not drawn.
    EXPECT_EQ(view.changed(), 200 * 100);
    const std::string stored = sql(file, "SELECT count(*) FROM \"11\"");
    // Equal counts show that no tile was asked for twice and that each answer was stored as one
    // row.
    EXPECT_EQ(std::to_string(requestsOf("/xyz/").size()), stored);
    EXPECT_NE(sql(file, "EXPLAIN QUERY PLAN SELECT tile FROM \"11\" WHERE col = 1 AND row = 2")
                  .find("USING INDEX"),
              std::string::npos);
    const auto before = requestsOf("/xyz/").size();
    // A fresh grey view is needed, since the first one is already fully painted and could not show
    // that the stored tiles were drawn.
    View again(200, 100, 530000, 180000, 40);
    s->Draw(again.v, bng);
    EXPECT_EQ(requestsOf("/xyz/").size(), before);
    EXPECT_EQ(again.changed(), 200 * 100);

    // Names in any letter case find the same service; a name that would leave the folder has
    // no database.
    EXPECT_EQ(webTilesMan().FindOrAdd("OSM", "elsewhere", 3), s);
    EXPECT_EQ(webTilesMan().getItem("oSm"), s);
    EXPECT_EQ(webTilesMan().FindOrAdd("..", xyz(), 19), nullptr);
    // Unlike "..", this name does get a database, but its file must lie directly in the common
    // data folder. parent_path() drops the final slash, so it is added back before comparing.
    TwebTilesDb* escaped = webTilesMan().FindOrAdd("../escape", xyz(), 19);
    ASSERT_NE(escaped, nullptr);
    EXPECT_EQ(fs::path(escaped->fileName()).parent_path().string() + "/", os->commonDataDir);
}

TEST_F(TileCacheTest, TilesPastTheMaximumAgeGoWhenTheServiceOpens) {
    // Rows of level 5 whose column is their age in days, and one of level 0 aged 31 days.
    const struct {
        // With a limit of 30, the row aged 30 stays and those aged 31 and 400 go, so the limit
        // itself is still allowed. Zero and negative limits delete nothing. Level 0 is checked too
        // because the purge must reach every level table, not just one.
        int32_t maxAge;
        std::string level5;
        std::string level0;
    } cases[] = {{30, "0,30", ""}, {0, "0,30,31,400", "31"}, {-5, "0,30,31,400", "31"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxAge);
        // Each limit gets its own database file, so rows of one case cannot show up in the next.
        const std::string name = "aged" + std::to_string(c.maxAge);
        std::string file;
        {
            // Built directly and not through the manager, which would hand back the same object
            // for the same name. The inner scope destroys it, so that the second construction
            // really opens the file again.
            TwebTilesDb s(name, 19, xyz());
            s.setMaxAge(c.maxAge);
            file = s.fileName();
            // A new database has only the level 0 table, so level 5 must be selected before rows
            // can be inserted into it.
            s.setZoom(5);
            const std::vector<uint8_t> bytes{1, 2, 3};
            // The column doubles as the age, and the day stored is today's number less the age, so
            // the surviving columns name the surviving ages. The three bytes are no picture, which
            // does not matter as nothing is drawn.
            for (const int age : {400, 31, 30, 0})
                ASSERT_TRUE(s.db->ExecSQL("INSERT INTO `5` VALUES (?, 1, ?, ?)",
                                          TsqlParams{int64_t{age}, int64_t{s.day - age}, &bytes}));
            ASSERT_TRUE(s.db->ExecSQL("INSERT INTO `0` VALUES (31, 1, ?, ?)",
                                      TsqlParams{int64_t{s.day - 31}, &bytes}));
        }
        TwebTilesDb reopened(name, 19, xyz());
        // The second constructor is not given the limit, so it can only have come from the file.
        EXPECT_EQ(reopened.fmaxAge, c.maxAge);
        EXPECT_EQ(sql(file, "SELECT group_concat(col) FROM (SELECT col FROM \"5\" ORDER BY col)"),
                  c.level5);
        EXPECT_EQ(sql(file, "SELECT group_concat(col) FROM \"0\""), c.level0);
    }
}

TEST_F(TileCacheTest, ABatchFetchesEachMissingTileOnceBehindOneWindow) {
    TwebTilesMan& man = webTilesMan();
    TwebTilesDb* s = man.FindOrAdd("batch", xyz(), 19);
    ASSERT_NE(s, nullptr);
    View a(200, 100, 530000, 180000, 40);
    View b(200, 100, 533000, 180000, 40); // overlaps a
    // The order is start, then one DownloadCheck per view, then finish. Listing only appends to
    // man.download; it must neither paint the view nor ask the server, as the checks below
    // confirm.
    man.startDownloadCheck();
    s->DownloadCheck(a.v, man.download, bng);
    const std::size_t first = man.download.size();
    s->DownloadCheck(b.v, man.download, bng);
    ASSERT_GT(man.download.size(), first);
    EXPECT_EQ(a.changed(), 0);
    EXPECT_TRUE(requestsOf("/xyz/").empty());
    // Counts the distinct "level,column,row" texts. The lists of overlapping views repeat tiles,
    // and the check that there are fewer distinct texts than entries makes sure the batch really
    // has duplicates to merge.
    std::vector<std::string> unique;
    for (const TtileEntry& e : man.download)
        if (std::find(unique.begin(), unique.end(), e.text) == unique.end())
            unique.push_back(e.text);
    EXPECT_LT(unique.size(), man.download.size());
    // Explicit entries, one with fields that are no numbers.
    man.download.push_back({"9,252,168", s, nullptr});
    // A field that is no number reads as 0, so this entry is asked as /xyz/png/0/0/1.png.
    man.download.push_back({"x,,1", s, nullptr});
    const std::size_t listed = man.download.size();
    man.finishDownloadCheck();
    EXPECT_TRUE(man.download.empty());
    // The logged number counts entries as listed, duplicates included, whereas the requests below
    // count distinct tiles.
    EXPECT_TRUE(logged("finishDownloadCheck: " + std::to_string(listed)));
    const auto fetched = requestsOf("/xyz/");
    // The two explicit entries add one request each, since their levels 9 and 0 differ from the
    // level 11 that the views use.
    EXPECT_EQ(fetched.size(), unique.size() + 2);
    EXPECT_NE(std::find(fetched.begin(), fetched.end(), "GET /xyz/png/9/252/168.png"),
              fetched.end());
    EXPECT_NE(std::find(fetched.begin(), fetched.end(), "GET /xyz/png/0/0/1.png"), fetched.end());
    // Both views now draw from the database alone.
    s->Draw(a.v, bng);
    s->Draw(b.v, bng);
    EXPECT_EQ(requestsOf("/xyz/").size(), fetched.size());
    EXPECT_EQ(a.changed(), 200 * 100);
    EXPECT_EQ(b.changed(), 200 * 100);
}

TEST_F(TileCacheTest, AViewReachingPastTheGridTransformationStillDraws) {
    // West of Ireland over the sea: the British grid transformation has no cover there; the
    // corners take the grid's table definition, for a disk-cached service and a database alike,
    // and the converter is left as it was.
    View plainView(200, 100, -150000, 400000, 2000);
    TWebTiles files("coast files", 19, xyz());
    files.Draw(plainView.v, bng);
    EXPECT_FALSE(logged("webtiles not valid"));
    EXPECT_EQ(plainView.changed(), 200 * 100);
    // The converter belongs to the caller and is shared by both services, so the flag must be off
    // again after each drawing or later conversions would accept points without cover.
    EXPECT_FALSE(bng.acceptNonOSTN);
    View view(200, 100, -150000, 400000, 2000);
    TwebTilesDb* s = webTilesMan().FindOrAdd("coast", xyz(), 19);
    ASSERT_NE(s, nullptr);
    s->Draw(view.v, bng);
    EXPECT_EQ(view.changed(), 200 * 100);
    EXPECT_FALSE(bng.acceptNonOSTN);
}

// ---- The national grid base map.

class OsWmtsTest : public TileCacheTest {};

TEST_F(OsWmtsTest, LevelsFollowTheViewTheKeyAndTheZoomFactor) {
    TosWmtsDB m;
    EXPECT_EQ(m.levels, 10);
    EXPECT_FALSE(m.fpremium);
    EXPECT_EQ(m.fkey, kKey);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Level n has pixels of 896 / 2^n metres, so level 7 has 7 m and level 8 has 3.5 m. The factor
    // divides the view's pixel size: 10 m at factor 2 becomes 5 m, which takes level 8. A factor
    // that is zero, negative, infinite or not a number counts as 1. Views finer than the last
    // level get that level: 9 without a user key, 13 with one.
    const struct {
        double mp;
        std::string key;
        double factor;
        int32_t level;
    } cases[] = {
        {10, "", 1, 7},   {1000, "", 1, 0},
        {1, "", 1, 9},    {1, "mine", 1, 10},
        {0.5, "", 1, 9},  {0.5, "mine", 1, 11},
        {10, "", 2, 8},   {0.01, "mine", 1, 13},
        {10, "", 0, 7},   {10, "", -3, 7},
        {10, "", nan, 7}, {10, "", std::numeric_limits<double>::infinity(), 7},
    };
    for (const auto& c : cases) {
        m.setKey(c.key);
        m.zoomFactor = c.factor;
        EXPECT_EQ(m.getLevel(c.mp), c.level) << c.mp << " " << c.key << " " << c.factor;
    }
    m.setKey("mine");
    EXPECT_EQ(m.levels, 14);
    EXPECT_TRUE(m.fpremium);
    EXPECT_EQ(m.fkey, "mine");
    m.zoomFactor = 1;
    // Level 12 has 896 / 4096 = 0.21875 m, nearer to 0.3 than the 0.4375 m of level 11.
    EXPECT_EQ(m.getNearestMp(0.3), 0.21875);
    // The credit line ends with the year (UTC) in brackets.
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    gmtime_r(&now, &t);
    EXPECT_TRUE(m.credit.ends_with("(" + std::to_string(t.tm_year + 1900) + ")")) << m.credit;
    EXPECT_TRUE(m.credit.starts_with("Contains OS data"));
}

TEST_F(OsWmtsTest, TilesAreAskedAsSpelledAndStretchedStraightFromTheMatrixOrigin) {
    TosWmtsDB m;
    // The base map starts with no table at all, unlike a named service, so the single table "7"
    // found later was made by the drawing.
    EXPECT_EQ(sql(m.fileName(), "SELECT count(*) FROM sqlite_master WHERE type = 'table'"), "0");
    // 7 m pixels: level 7, tiles 1792 m wide. The view's left edge 398600 lies in column
    // trunc((398600 + 238375.0000149319) / 1792) = 355, whose left edge 397785.0000 is
    // -116.43 pixels left of the view; its top 300650 lies in row
    // trunc((1376256.0000176653 - 300650) / 1792) = 600, whose top edge 301056.0000 is 58
    // pixels above the view.
    View view(400, 300, 400000, 299600, 7);
    m.draw(view.v);
    EXPECT_EQ(m.zoomLevel, 7);
    EXPECT_EQ(m.x0i, 355);
    EXPECT_EQ(m.y0i, 600);
    EXPECT_NEAR(m.x0, 397785.0000, 1e-3);
    EXPECT_NEAR(m.y0, 301056.0000, 1e-3);
    // 400 + 116 pixels need 3 columns, 300 + 58 need 2 rows.
    ASSERT_EQ(m.tiles.size(), 6u);
    const auto asked = requestsOf("/maps/raster/v1/wmts");
    // Fatal, because the checks below index the first and the last request.
    ASSERT_EQ(asked.size(), 6u);
    // The whole line is compared, so the order and spelling of the parameters are fixed. Tiles are
    // asked row by row: the sixth of 3 columns and 2 rows is column 357 of row 601.
    EXPECT_EQ(asked[0], std::string("GET /maps/raster/v1/wmts?key=") + kKey +
                            "&service=WMTS&request=GetTile&version=2.0.0&height=256&width=256&"
                            "outputFormat=image/png&style=default&layer=Road_27700&"
                            "tileMatrixSet=EPSG:27700&tileMatrix=EPSG:27700:7&tileRow=600&"
                            "tileCol=355");
    EXPECT_TRUE(asked[5].ends_with("tileRow=601&tileCol=357")) << asked[5];
    // Tile (355, 600) covers pixels x < 1792 / 7 - 116.43 = 139.57 and y < 256 - 58 = 198.
    const struct {
        int32_t x, y, col, row;
    } probes[] = {{2, 2, 355, 600},   {137, 196, 355, 600}, {142, 2, 356, 600},
                  {398, 2, 357, 600}, {2, 200, 355, 601},   {300, 290, 356, 601}};
    // The probes sit two or three pixels either side of the borders at x = 139.57, x = 395.57 and
    // y = 198, out of reach of the blending there, so each must show its own tile's colour.
    for (const auto& p : probes)
        EXPECT_LE(tileChannelDiff(view.bm.pixel(p.x, p.y), tileColour(7, p.col, p.row)), 4)
            << p.x << "," << p.y;
    // The tile borders sit where the matrix puts them, within one pixel.
    int border = 255;
    // The difference from black is the pixel's brightest channel, so this looks for the dark tile
    // border expected near x = 139.57 and needs only one of the three pixels to be dark.
    for (const int32_t x : {139, 140, 141})
        border = std::min(border, tileChannelDiff(view.bm.pixel(x, 100), 0));
    EXPECT_LE(border, 30);
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    // Index 4 counted row by row with 3 columns is the second tile of the second row, one tile
    // right of and one below the first. Northings grow upwards, so the bottom is less than the
    // top.
    m.getTileBounds(4, left, top, right, bottom);
    EXPECT_NEAR(left, 397785.0000 + 1792, 1e-3);
    EXPECT_NEAR(top, 301056.0000 - 1792, 1e-3);
    EXPECT_NEAR(bottom, top - 1792, 1e-9);
    // Only the level drawn has a table; drawn again, nothing is asked.
    EXPECT_EQ(sql(m.fileName(), "SELECT group_concat(name) FROM sqlite_master WHERE "
                                "type = 'table'"),
              "7");
    View again(400, 300, 400000, 299600, 7);
    m.draw(again.v);
    EXPECT_EQ(requestsOf("/maps/raster/v1/wmts").size(), 6u);
    EXPECT_EQ(tileChannelDiff(again.bm.pixel(300, 290), view.bm.pixel(300, 290)), 0);
}

TEST_F(OsWmtsTest, TheScanReachesTheLastColumnAndRowAndNoFurther) {
    TosWmtsDB m;
    // 1000 m pixels over the whole matrix and beyond: level 0, all 5 x 7 tiles.
    View view(1600, 1600, 300000, 600000, 1000);
    // Level 0 tiles are 256 x 896 = 229376 m wide. The view runs from -500000 to 1100000 east and
    // from -200000 to 1400000 north, which passes the matrix on the left, right and top and ends
    // inside its last row, 6.
    m.draw(view.v);
    EXPECT_EQ(m.zoomLevel, 0);
    EXPECT_EQ(m.tiles.size(), 35u);
    EXPECT_EQ(requestsOf("tileRow=6&tileCol=4").size(), 1u);
    EXPECT_TRUE(requestsOf("tileCol=5").empty());
    EXPECT_TRUE(requestsOf("tileRow=7").empty());
    // A view west of the matrix starts at column 0; one wholly outside asks for nothing.
    View west(100, 100, -250000, 600000, 1000);
    // The view starts at -300000, left of the matrix edge at about -238375, and must be clamped to
    // column 0. Without a list only m.tiles is filled; with one, the entries are appended there as
    // well.
    m.getTiles(west.v, nullptr);
    ASSERT_FALSE(m.tiles.empty());
    EXPECT_EQ(m.tiles[0].col, 0);
    View outside(100, 100, -900000, 600000, 1000);
    std::vector<TtileEntry> list;
    m.getTiles(outside.v, &list);
    EXPECT_TRUE(m.tiles.empty());
    EXPECT_TRUE(list.empty());
}

TEST_F(OsWmtsTest, PurgeFetchesAgainAndKeepsOneRowPerTile) {
    TosWmtsDB m;
    View view(300, 300, 400000, 299600, 7);
    m.draw(view.v);
    const std::size_t n = m.tiles.size();
    // With purge set, stored tiles are asked for again and replace their rows; adding rows instead
    // would double the count checked below.
    m.purge = true;
    m.draw(view.v);
    EXPECT_EQ(requestsOf("/maps/raster/v1/wmts").size(), 2 * n);
    EXPECT_EQ(sql(m.fileName(), "SELECT count(*) FROM \"7\""), std::to_string(n));
}

TEST_F(OsWmtsTest, FadingAndTheCreditLine) {
    TosWmtsDB m;
    m.fintensity = 40;
    m.withCredit = true;
    View view(300, 200, 400000, 299600, 7);
    m.draw(view.v);
    const int32_t c = tileColour(7, 355, 600);
    int32_t want = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int32_t v = (c >> shift) & 255;
        // At intensity 40 a channel moves 60 per cent of the way to white: 100 becomes 100 + 155 x
        // 0.6 = 193, and 0 becomes 153.
        want |= static_cast<int32_t>(std::nearbyint(v + (255 - v) * 0.6)) << shift;
    }
    EXPECT_LE(tileChannelDiff(view.bm.pixel(20, 20), want), 2);
    // Dark text near the bottom-left corner, none near the top.
    int32_t dark = 0;
    // Fading lifts even black to 153, so tile borders cannot pass the limit of 80 and the dark
    // pixels counted must be text.
    for (int32_t y = 170; y < 200; ++y)
        for (int32_t x = 0; x < 150; ++x)
            dark += tileChannelDiff(view.bm.pixel(x, y), 0) < 80;
    EXPECT_GT(dark, 20);
}

TEST_F(OsWmtsTest, KeyedLevelsAreEmptiedWithoutAUserKey) {
    std::string file;
    {
        TosWmtsDB m("mine");
        View view(100, 100, 400000, 299600, 0.5);
        int premium = 0;
        // An event handler here is an object and a method of it, so the counter derives from
        // TObject. The event must come once for each tile of the keyed level.
        struct Counter : plat::TObject {
            int* n = nullptr;
            void hit(plat::TObject*) { ++*n; }
        } counter;
        counter.n = &premium;
        m.onPremium = {&counter, &Counter::hit};
        m.draw(view.v);
        EXPECT_EQ(m.zoomLevel, 11);
        EXPECT_EQ(premium, static_cast<int>(m.tiles.size()));
        file = m.fileName();
    }
    EXPECT_NE(sql(file, "SELECT count(*) FROM \"11\""), "0");
    { TosWmtsDB keyed("mine"); }
    EXPECT_NE(sql(file, "SELECT count(*) FROM \"11\""), "0");
    { TosWmtsDB free; }
    // Opening the map without a user key deletes the rows of level 11 but leaves its table, as the
    // query still works. The key from the settings does not count as a user key.
    EXPECT_EQ(sql(file, "SELECT count(*) FROM \"11\""), "0");
}

TEST_F(OsWmtsTest, ADrawingMatchesGdalsWmtsClientOnTheSameMatrixSet) {
    // GDAL's WMTS driver reads a capabilities document of the same matrix set (the free levels,
    // top-left corner, 256-pixel tiles) whose tile template names the same server, and cuts the
    // same box at the same size. At 5 m pixels both take level 8 (3.5 m) and stretch it.
    TosWmtsDB m;
    View view(400, 300, 400000, 299600, 5);
    m.draw(view.v);
    ASSERT_EQ(m.zoomLevel, 8);
    std::ostringstream caps;
    // Seventeen significant digits carry a double through text unchanged. The default six would
    // cut the corner -238375.0000149319 to -238375.
    caps.precision(17);
    caps << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<Capabilities xmlns=\"http://www.opengis.net/wmts/1.0\" "
            "xmlns:ows=\"http://www.opengis.net/ows/1.1\" version=\"1.0.0\"><Contents>"
            "<Layer><ows:Identifier>Road_27700</ows:Identifier>"
            "<Style isDefault=\"true\"><ows:Identifier>default</ows:Identifier></Style>"
            "<Format>image/png</Format><TileMatrixSetLink><TileMatrixSet>EPSG:27700"
            "</TileMatrixSet></TileMatrixSetLink><ResourceURL format=\"image/png\" "
            "resourceType=\"tile\" template=\""
         << server->base()
         << "/maps/raster/v1/wmts?tileMatrix={TileMatrix}&amp;tileRow={TileRow}&amp;"
            "tileCol={TileCol}\"/></Layer><TileMatrixSet><ows:Identifier>EPSG:27700"
            "</ows:Identifier><ows:SupportedCRS>urn:ogc:def:crs:EPSG::27700</ows:SupportedCRS>";
    // The scale denominator of a level is its metres per pixel over 0.28 mm.
    for (int32_t level = 0; level < m.levels; ++level) {
        const auto& t = m.a[static_cast<std::size_t>(level)];
        // For level 8 the denominator is 3.5 / 0.00028 = 12500.
        caps << "<TileMatrix><ows:Identifier>EPSG:27700:" << level
             << "</ows:Identifier><ScaleDenominator>" << t.mp / 0.00028
             << "</ScaleDenominator><TopLeftCorner>" << m.leftx << " " << m.topy
             << "</TopLeftCorner><TileWidth>256</TileWidth><TileHeight>256</TileHeight>"
                "<MatrixWidth>"
             << t.cols << "</MatrixWidth><MatrixHeight>" << t.rows
             << "</MatrixHeight></TileMatrix>";
    }
    caps << "</TileMatrixSet></Contents></Capabilities>\n";
    // The temporary stream is closed at the end of this statement, so the document is complete
    // before GDAL asks for it.
    std::ofstream(work + "/canned") << caps.str();
    const std::string tif = work + "/gdal.tif";
    // The view's box: 2000 x 1500 m about its centre.
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    view.v.bounds(x1, y1, x2, y2);
    ASSERT_DOUBLE_EQ(x2 - x1, 2000);
    ASSERT_DOUBLE_EQ(y2 - y1, 1500);
    const auto text = [](double v) { return std::to_string(v); };
    // The window is given as left, top, right, bottom, hence y2 before y1. GDAL's tile cache is
    // off so that it must ask the server, nearest sampling keeps its tile colours unblended, and
    // the three bands leave out any alpha.
    ASSERT_EQ(runProgramSplit({"gdal_translate",
                               "-q",
                               "--config",
                               "GDAL_ENABLE_WMS_CACHE",
                               "NO",
                               "-projwin",
                               text(x1),
                               text(y2),
                               text(x2),
                               text(y1),
                               "-outsize",
                               "400",
                               "300",
                               "-r",
                               "nearest",
                               "-b",
                               "1",
                               "-b",
                               "2",
                               "-b",
                               "3",
                               "WMTS:" + server->base() + "/canned/capabilities.xml",
                               tif},
                              work + "/gdal.out", work + "/gdal.err"),
              0)
        << slurp(work + "/gdal.err");
    plat::gfx::Bitmap theirs;
    ASSERT_TRUE(plat::gfx::decodeImage(slurp(tif), theirs));
    // compareWithPeer reads both pictures at the same coordinates without checking their sizes, so
    // these must match first.
    ASSERT_EQ(theirs.width(), 400);
    ASSERT_EQ(theirs.height(), 300);
    // GDAL asked the same level's tiles.
    EXPECT_FALSE(requestsOf("tileMatrix=EPSG:27700:8&").empty());
    // Tile insides agree within 4 of each channel (our stretch averages); the one-pixel tile
    // borders lie where GDAL has them, within one pixel.
    const TpeerComparison c = compareWithPeer(view.bm, theirs, 1, 4);
    EXPECT_EQ(c.wrong, 0) << "first at " << c.first;
    // The comparison leaves out a one-pixel margin, which gives 398 x 298 pixels. Needing over
    // three quarters of them (88953) inside tiles keeps the test from passing on the looser border
    // rule alone.
    EXPECT_GT(c.interior, 398 * 298 * 3 / 4);
}

TEST_F(OsWmtsTest, TheBatchFetchesBaseMapTilesToo) {
    TwebTilesMan& man = webTilesMan();
    TosWmtsDB& m = man.OpenMap();
    View view(300, 200, 400000, 299600, 7);
    man.startDownloadCheck();
    // No converter is passed, as the view is already in grid metres. It spans 398950 to 401050
    // east and 298900 to 300300 north, which touches two columns and two rows.
    m.DownloadCheck(view.v, man.download);
    // Columns 355 and 356, rows 600 and 601.
    ASSERT_EQ(man.download.size(), 4u);
    EXPECT_EQ(man.download[0].text, "7,355,600");
    EXPECT_EQ(man.download[3].text, "7,356,601");
    EXPECT_TRUE(requestsOf("wmts").empty());
    man.finishDownloadCheck();
    EXPECT_EQ(requestsOf("wmts").size(), 4u);
    m.draw(view.v);
    // The count must not move: the batch stored all the tiles this drawing needs.
    EXPECT_EQ(requestsOf("wmts").size(), 4u);
    EXPECT_EQ(view.changed(), 300 * 200);
}

} // namespace
} // namespace qv::test

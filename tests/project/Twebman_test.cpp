/*
 * Runs Twebman against a local HttpServer that serves a folder of the test home and logs its
 * requests. A link file holds an address; getFile turns it into a path in the cache folder, using
 * GET when there is no copy yet and HEAD first when there is one. The tests steer the choice
 * between keeping and refetching by setting file dates, then compare the request log, the returned
 * path and the cache content. getbounds reads a box from the link, or works it out from the
 * fetched copy and writes it there. The log accumulates, so it is cleared before a step whose
 * requests are compared alone.
 */
#include "foundation/FoundationFixture.h"

#include "formats/TwriteSHP.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "project/Twebman.h"
#include "support/AsUser.h"
#include "support/HttpServer.h"
#include "support/Programs.h"

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {
namespace {

using Requests = std::vector<std::string>;

// Gives each test its own server and Twebman. Files put under "site" are what the server can send,
// while link files go to "links", outside the served folder.
class TwebmanTest : public FoundationFixture {
protected:
    void SetUp() override {
        FoundationFixture::SetUp();
        // home->path() ends with a slash, which is why the names are joined to it directly.
        std::filesystem::create_directories(home->path() + "site/maps");
        std::filesystem::create_directories(home->path() + "work");
        server = std::make_unique<HttpServer>(home->path() + "site", home->path() + "work");
        // A fatal failure here makes GoogleTest skip the test body but still run TearDown, where
        // resetting the still empty web pointer does no harm.
        ASSERT_TRUE(server->running());
        web = std::make_unique<Twebman>();
    }
    // Undoes SetUp in reverse: the client goes before the server it talks to, and both go before
    // the base fixture cleans up.
    void TearDown() override {
        web.reset();
        server.reset();
        FoundationFixture::TearDown();
    }
    // A file on the server dated long ago.
    void serve(const std::string& relative, const std::string& bytes) const {
        // The fixed date lies before the test run, so a copy fetched now does not count as older
        // than the server's file. Serving new bytes puts the same date back, so a test that wants
        // a refetch must also age the copy to 1500000000.
        setTime(home->writeFile("site/" + relative, bytes), 1600000000);
    }
    static void setTime(const std::string& file, long when) {
        struct utimbuf t {
            when, when
        };
        // ASSERT_EQ needs a function returning void, and on failure it leaves only setTime; the
        // calling test carries on.
        ASSERT_EQ(::utime(file.c_str(), &t), 0);
    }
    // A link file naming the address.
    [[nodiscard]] std::string link(const std::string& url) const {
        // The counter gives every call a new file (l1.QVweb, l2.QVweb and so on), so bounds
        // written into one link cannot show up in another, even for the same address.
        return home->writeFile("links/l" + std::to_string(++links) + ".QVweb",
                               "[settings]\r\nurl=" + url + "\r\n");
    }
    [[nodiscard]] std::vector<std::string> cacheFiles() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(web->cacheFolder()))
            out.push_back(e.path().filename().string());
        // directory_iterator promises no order, so the names are sorted before tests compare them
        // with a fixed list.
        std::sort(out.begin(), out.end());
        return out;
    }

    std::unique_ptr<HttpServer> server;
    std::unique_ptr<Twebman> web;
    // Mutable because link() is const but still has to count the files it wrote.
    mutable int links = 0;
};

TEST_F(TwebmanTest, FirstUseDownloadsWithSideFilesAndTheSecondOnlyAsksTheDate) {
    serve("maps/a.tif", "TIFF");
    serve("maps/a.tfw", "1\n0\n0\n-1\n0\n0\n");
    serve("maps/roads.shp", "SHP");
    serve("maps/roads.shx", "SHX");
    serve("maps/roads.dbf", "DBF");
    serve("maps/roads.prj", "PRJ");
    const std::string tif = link(server->base() + "/maps/a.tif");
    const std::string shp = link(server->base() + "/maps/roads.shp");

    EXPECT_EQ(web->getFile(tif), web->cacheFolder() + "a.tif");
    // With no copy in the cache there is no date to compare, so the file is fetched without a HEAD
    // before it, followed by its world file.
    EXPECT_EQ(server->requests(), (Requests{"GET /maps/a.tif", "GET /maps/a.tfw"}));
    server->clearRequests();
    EXPECT_EQ(web->getFile(shp), web->cacheFolder() + "roads.shp");
    // Only the .shx and .dbf follow a shapefile. The .prj is served too, yet it is neither
    // requested here nor found in the cache list below.
    EXPECT_EQ(server->requests(),
              (Requests{"GET /maps/roads.shp", "GET /maps/roads.shx", "GET /maps/roads.dbf"}));
    EXPECT_EQ(cacheFiles(),
              (std::vector<std::string>{"a.tfw", "a.tif", "roads.dbf", "roads.shp", "roads.shx"}));
    EXPECT_EQ(slurp(web->cacheFolder() + "roads.dbf"), "DBF");
    // A copy gets the permissions of any new file of the user.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat((web->cacheFolder() + "roads.shp").c_str(), &st), 0);
    // The mask can only be read by setting it, hence the two umask calls above. With a mask of 022
    // the expected mode is 0666 & ~022 = 0644; a copy left with the narrower mode of a private
    // temporary file would fail here.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

    server->clearRequests();
    EXPECT_EQ(web->getFile(tif), web->cacheFolder() + "a.tif");
    // One HEAD settles it: side files are not asked about while the main copy is current.
    EXPECT_EQ(server->requests(), (Requests{"HEAD /maps/a.tif"}));

    // A newer file on the server is fetched again, side file included.
    serve("maps/a.tif", "TIFF2");
    // Ageing the copy is what makes the server's file the newer one: 1500000000 against
    // 1600000000.
    setTime(web->cacheFolder() + "a.tif", 1500000000);
    server->clearRequests();
    EXPECT_EQ(web->getFile(tif), web->cacheFolder() + "a.tif");
    EXPECT_EQ(server->requests(),
              (Requests{"HEAD /maps/a.tif", "GET /maps/a.tif", "GET /maps/a.tfw"}));
    EXPECT_EQ(slurp(web->cacheFolder() + "a.tif"), "TIFF2");
    EXPECT_EQ(web->getformat(tif), 4);
    EXPECT_EQ(web->getformat(shp), 6);
}

TEST_F(TwebmanTest, ACutDownloadKeepsTheEarlierCopyAndLeavesNoPartialFile) {
    serve("maps/big.dat", std::string(300000, 'n'));
    const std::string l = link(server->base() + "/maps/big.dat");
    const std::string copy = web->getFile(l);
    ASSERT_EQ(copy, web->cacheFolder() + "big.dat");

    serve("maps/big.dat", std::string(300000, 'm'));
    // The empty marker beside big.dat makes the server break off its reply; removing it further
    // down restores whole replies.
    home->writeFile("site/maps/big.dat.cut", "");
    setTime(copy, 1500000000);
    EXPECT_EQ(web->getFile(l), "") << "a cut download is a failure";
    // The old bytes must survive in full, so the new download may not be written over the copy
    // before it is complete.
    EXPECT_EQ(slurp(copy), std::string(300000, 'n'));
    EXPECT_EQ(cacheFiles(), std::vector<std::string>{"big.dat"});

    // Once the server sends it whole, the older copy (its date untouched) is replaced.
    std::filesystem::remove(home->path() + "site/maps/big.dat.cut");
    EXPECT_EQ(web->getFile(l), copy);
    EXPECT_EQ(slurp(copy), std::string(300000, 'm'));
}

TEST_F(TwebmanTest, ACacheThatCannotBeWrittenGivesNoFileAndKeepsTheCopy) {
    serve("maps/a.dat", "old");
    const std::string l = link(server->base() + "/maps/a.dat");
    const std::string copy = web->getFile(l);
    ASSERT_FALSE(copy.empty());
    serve("maps/a.dat", "new");
    setTime(copy, 1500000000);
    // Root ignores permission bits, so the read-only cache would not stop a privileged test run.
    // The tree is handed to the unprivileged user and the check runs as that user.
    giveTreeToUnprivileged(home->path());
    // Mode 0555 still allows listing and reading the folder but not creating, renaming or removing
    // entries. It is set back to 0755 after the check.
    ASSERT_EQ(::chmod(web->cacheFolder().c_str(), 0555), 0);
    // The checks report through the returned text instead of test macros; an empty string means
    // that they passed.
    const std::string failed = runUnprivileged([&]() -> std::string {
        if (!web->getFile(l).empty())
            return "a download that could not be stored gave a file";
        if (slurp(copy) != "old")
            return "the copy changed: " + slurp(copy);
        if (cacheFiles() != std::vector<std::string>{"a.dat"})
            return "something was left in the cache";
        return {};
    });
    ::chmod(web->cacheFolder().c_str(), 0755);
    EXPECT_EQ(failed, "");
    ASSERT_FALSE(server->requests().empty());
    // HEAD being the last entry also shows that no GET followed it: the refusal came before any
    // download was asked for.
    EXPECT_EQ(server->requests().back(), "HEAD /maps/a.dat") << "the date was asked";
}

TEST_F(TwebmanTest, AServerThatIsDownLeavesTheCopyInUse) {
    serve("maps/a.dat", "A");
    const std::string cached = link(server->base() + "/maps/a.dat");
    const std::string uncached = link(server->base() + "/maps/b.dat");
    ASSERT_EQ(web->getFile(cached), web->cacheFolder() + "a.dat");
    server->stop();
    // An unreachable server gives no date, and the existing copy is returned. This differs from a
    // failed refetch, where getFile gives an empty string although the copy is still there.
    EXPECT_EQ(web->getFile(cached), web->cacheFolder() + "a.dat");
    EXPECT_EQ(web->getFile(uncached), "");
    EXPECT_EQ(cacheFiles(), std::vector<std::string>{"a.dat"});
}

TEST_F(TwebmanTest, BlanksAreSentAsPercentTwentyWhileTheCopyKeepsThem) {
    serve("maps/my map.jpg", "JPEG");
    serve("maps/my map.jgw", "W");
    const std::string l = link(server->base() + "/maps/my map.jpg");
    EXPECT_EQ(web->getFile(l), web->cacheFolder() + "my map.jpg");
    // The world file's name takes the first and last letter of the extension plus "w" (jpg to
    // jgw), and its address is escaped in the same way.
    EXPECT_EQ(server->requests(), (Requests{"GET /maps/my%20map.jpg", "GET /maps/my%20map.jgw"}));
    EXPECT_EQ(slurp(web->cacheFolder() + "my map.jgw"), "W");
}

TEST_F(TwebmanTest, NamesThatWouldLeaveTheCacheAreRefusedWithoutARequest) {
    struct Case {
        std::string url;
        std::string name;
    };
    const std::vector<Case> cases = {
        {"http://h/d/a.tif?x=1#f", "a.tif"},
        {"http://h/d\\b.shp", "b.shp"},
        {"http://h/d/c.dat#x/y", "c.dat"},
        {"http://h/", ""},
        {"http://h/d/..", ""},
        {"http://h/d/.", ""},
        {"http://h/..?x=/a.tif", ""},
        {"http://h", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Twebman::cacheName(c.url), c.name) << c.url;

    serve("up.dat", "UP");
    for (const std::string& url : {server->base() + "/maps/..", server->base() + "/maps/.",
                                   server->base() + "/", server->base() + "/..?q=up.dat"}) {
        EXPECT_EQ(web->getFile(link(url)), "") << url;
    }
    // The log was never cleared in this test, so an empty list covers every call so far: the names
    // are refused before the server is contacted.
    EXPECT_EQ(server->requests(), Requests{});
    EXPECT_TRUE(cacheFiles().empty());
    EXPECT_FALSE(std::filesystem::exists(home->path() + "up.dat"));

    // A missing link file gives nothing and asks nothing.
    EXPECT_EQ(web->getFile(home->path() + "links/none.QVweb"), "");
    EXPECT_EQ(web->getformat(home->path() + "links/none.QVweb"), 0);
    EXPECT_EQ(server->requests(), Requests{});
}

TEST_F(TwebmanTest, BoundsComeFromTheLinkOrFromTheDrawingAndAreKept) {
    const std::string given =
        home->writeFile("links/given.QVweb", "[settings]\r\nurl=" + server->base() +
                                                 "/maps/none.dra\r\nmin x=10.5\r\nmax y=20\r\n");
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    EXPECT_TRUE(web->getbounds(given, x1, y1, x2, y2));
    // The link gives only min x and max y; min y comes out as 0 and max x as 1000. The drawing it
    // names is not on the server, and the empty log shows that it was not asked for.
    EXPECT_EQ(std::vector<double>({x1, y1, x2, y2}), std::vector<double>({10.5, 0, 1000, 20}));
    EXPECT_EQ(server->requests(), Requests{});

    TgobArray g;
    g.addPoint(100, 200);
    g.addPoint(300, 450);
    std::filesystem::create_directories(home->path() + "site/maps");
    ASSERT_TRUE(r_Dra::SaveDraFile(g, home->path() + "site/maps/pts.dra"));
    const std::string l = link(server->base() + "/maps/pts.dra");
    ASSERT_TRUE(web->getbounds(l, x1, y1, x2, y2));
    EXPECT_EQ(std::vector<double>({x1, y1, x2, y2}), std::vector<double>({100, 200, 300, 450}));
    // The box is written back into the link with eight decimals, which is what lets a later call
    // answer from the link alone.
    EXPECT_NE(slurp(l).find("min x=100.00000000"), std::string::npos) << slurp(l);
    EXPECT_FALSE(web->getbounds(home->path() + "links/none.QVweb", x1, y1, x2, y2));
}

// The bounds of a linked image come from the georeference of its cached copy (the world file came
// with it), those of a shapefile from its header; an image without a georeference has none, and
// nothing is written into its link.
TEST_F(TwebmanTest, BoundsOfLinkedImagesAndShapefilesComeFromTheirCopies) {
    const std::string site = home->path() + "site/maps/";
    plat::gfx::Bitmap photo(40, 20, plat::gfx::PixelFormat::Bgr24);
    for (const std::string name : {"geo.bmp", "bare.bmp"})
        ASSERT_TRUE(plat::gfx::saveImage(site + name, photo, plat::gfx::ImageFormat::Bmp));
    // 5 m a pixel, the top left pixel's centre at (1002.5, 2097.5).
    serve("maps/geo.bpw", "5\n0\n0\n-5\n1002.5\n2097.5\n");
    TgobArray g;
    g.add(2, Txyvalues{{-10, 20}, {30.25, 45}})->updateBounds();
    ASSERT_TRUE(r_formats::SaveVectorFile(g, site + "roads.shp"));

    struct Case {
        std::string file;
        bool found;
        std::vector<double> box;
    };
    // For geo.bmp, half a pixel is 2.5 m, so the left edge is 1002.5 - 2.5 = 1000 and the top
    // 2097.5 + 2.5 = 2100. The 40 by 20 pixels cover 200 by 100 m, giving 1200 on the right and
    // 2000 at the bottom.
    const std::vector<Case> cases = {
        {"geo.bmp", true, {1000, 2000, 1200, 2100}},
        {"roads.shp", true, {-10, 20, 30.25, 45}},
        {"bare.bmp", false, {}},
    };
    for (const Case& c : cases) {
        const std::string l = link(server->base() + "/maps/" + c.file);
        double x1 = -1;
        double y1 = -1;
        double x2 = -1;
        double y2 = -1;
        EXPECT_EQ(web->getbounds(l, x1, y1, x2, y2), c.found) << c.file;
        if (!c.found) {
            EXPECT_EQ(slurp(l).find("min x"), std::string::npos) << c.file;
            continue;
        }
        EXPECT_EQ(std::vector<double>({x1, y1, x2, y2}), c.box) << c.file;
        // Kept in the link: a second answer asks the server nothing.
        server->clearRequests();
        // The left edge goes into a fresh variable starting at 0, a value neither box has there,
        // so a call that returned true without filling it in would be noticed.
        double again = 0;
        ASSERT_TRUE(web->getbounds(l, again, y1, x2, y2));
        EXPECT_EQ(again, c.box[0]) << c.file;
        EXPECT_EQ(server->requests(), Requests{}) << c.file;
    }
}

TEST_F(TwebmanTest, TheQueryStaysOnTheSideFileAddresses) {
    serve("maps/q.tif", "T");
    serve("maps/q.tfw", "W");
    const std::string l = link(server->base() + "/maps/q.tif?key=1.5");
    EXPECT_EQ(web->getFile(l), web->cacheFolder() + "q.tif");
    // The extension is replaced in the path, not after the last dot of the whole address, which
    // here lies inside "key=1.5".
    EXPECT_EQ(server->requests(), (Requests{"GET /maps/q.tif?key=1.5", "GET /maps/q.tfw?key=1.5"}));
}

} // namespace
} // namespace qv::test

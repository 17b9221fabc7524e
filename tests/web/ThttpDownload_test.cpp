/*
 * Checks ThttpDownload and UpdateExists against a local HttpServer that serves files from a site
 * folder. The tests prepare that folder first, setting file dates or adding marker files that
 * change how the server answers, then start the server and fetch from it. Failures are judged by
 * more than the return value: a date of 0, an untouched earlier target and no extra file in the
 * output folder. Addresses that must be refused, such as local files reached directly or by
 * redirect, are covered too.
 */
#include "web/ThttpDownload.h"

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "support/HttpServer.h"
#include "support/Programs.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

namespace qv::test {
namespace {

// The fixture only makes the folders; each test that needs a server starts its own as a local.
// That local is destroyed at the end of the test body, before the home folder goes away.
class ThttpDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::make_unique<TestHome>();
        root = home->path() + "site";
        std::filesystem::create_directories(root);
        std::filesystem::create_directories(home->path() + "work");
        std::filesystem::create_directories(home->path() + "out");
    }
    std::unique_ptr<TestHome> home;
    std::string root;
};

TEST_F(ThttpDownloadTest, DownloadsWholeFilesAndReadsTheirDate) {
    const std::string body(100000, 'q');
    // The space in the name must be asked for as %20, which also checks that the escape survives
    // the trip to the server.
    const std::string src = home->writeFile("site/a b.dat", body);
    struct utimbuf when {
        1600000000, 1600000000
    };
    // The server reports the file's modification time, so a fixed one makes the expected date
    // exact.
    ASSERT_EQ(::utime(src.c_str(), &when), 0);
    HttpServer server(root, home->path() + "work");
    ASSERT_TRUE(server.running());

    ThttpDownload http;
    const std::string target = home->path() + "out/a.dat";
    EXPECT_TRUE(http.getfile(server.base() + "/a%20b.dat", target)) << http.lasterror;
    EXPECT_EQ(slurp(target), body);
    EXPECT_EQ(http.URLtime(server.base() + "/a%20b.dat"), 1600000000);
    // URLdate counts days in local time, with 25569 standing for 1970-01-01. In UTC the sum is
    // 1600000000 / 86400 + 25569 = about 44087.5185. The tolerance of 1e-6 days is less than a
    // tenth of a second.
    EXPECT_NEAR(http.URLdate(server.base() + "/a%20b.dat"),
                static_cast<double>(1600000000 +
                                    [] {
                                        time_t t = 1600000000;
                                        std::tm tm{};
                                        localtime_r(&t, &tm);
                                        // The offset is taken for that very moment, so daylight
                                        // saving time is included.
                                        return tm.tm_gmtoff;
                                    }()) /
                        86400.0 +
                    25569.0,
                1e-6);
    // A missing file is a failure that leaves an existing target alone.
    EXPECT_FALSE(http.getfile(server.base() + "/none.dat", target));
    EXPECT_FALSE(http.lasterror.empty());
    EXPECT_EQ(slurp(target), body);
    // Zero is the answer for "no date".
    EXPECT_EQ(http.URLdate(server.base() + "/none.dat"), 0.0);
    // Nothing but the target is left in the folder.
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(home->path() + "out"))
        ++files;
    EXPECT_EQ(files, 1);
}

TEST_F(ThttpDownloadTest, ACutDownloadFailsAndKeepsTheEarlierFile) {
    home->writeFile("site/big.dat", std::string(200000, 'n'));
    // The marker is empty; its name beside big.dat is what makes the server break off the reply.
    home->writeFile("site/big.dat.cut", "");
    const std::string target = home->writeFile("out/big.dat", "earlier copy");
    HttpServer server(root, home->path() + "work");
    ASSERT_TRUE(server.running());
    ThttpDownload http;
    EXPECT_FALSE(http.getfile(server.base() + "/big.dat", target));
    EXPECT_EQ(slurp(target), "earlier copy");
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(home->path() + "out"))
        ++files;
    // The one file counted is the earlier target.
    EXPECT_EQ(files, 1) << "the partial download is removed";
}

TEST_F(ThttpDownloadTest, OnlyHttpAndHttpsAreFetched) {
    // The file exists and is readable, so fetching it could succeed if the file scheme were not
    // refused.
    const std::string secret = home->writeFile("secret.txt", "secret");
    const std::string target = home->path() + "out/x";
    ThttpDownload http;
    for (const std::string& url :
         std::vector<std::string>{"file://" + secret, "ftp://127.0.0.1/x", "gopher://127.0.0.1/"}) {
        EXPECT_FALSE(http.getfile(url, target)) << url;
        EXPECT_FALSE(std::filesystem::exists(target)) << url;
        EXPECT_EQ(http.URLdate(url), 0.0) << url;
    }
    EXPECT_EQ(ThttpDownload::withScheme("example.org/a"), "http://example.org/a");
    EXPECT_EQ(ThttpDownload::withScheme("https://example.org/a"), "https://example.org/a");
}

TEST_F(ThttpDownloadTest, RedirectsAreFollowedToABoundAndOnlyToHttp) {
    home->writeFile("site/a.dat", "A");
    const std::string secret = home->writeFile("secret.txt", "secret");
    HttpServer server(root, home->path() + "work");
    ASSERT_TRUE(server.running());
    ThttpDownload http;
    const std::string target = home->path() + "out/a.dat";
    EXPECT_TRUE(http.getfile(server.base() + "/hop/3/a.dat", target)) << http.lasterror;
    EXPECT_EQ(slurp(target), "A");
    // Removed so that the last check can tell whether any of the failing calls below made the
    // file.
    std::filesystem::remove(target);
    EXPECT_FALSE(http.getfile(server.base() + "/hop/9/a.dat", target)) << "more than five hops";
    // Forgets the earlier hops, so the count covers the loop alone.
    server.clearRequests();
    EXPECT_FALSE(http.getfile(server.base() + "/loop", target));
    // At most six: the first request and five redirects.
    EXPECT_LE(server.requests().size(), 6u);
    // The first address is plain http and passes the scheme check, so the refusal has to happen
    // when the redirect is followed.
    EXPECT_FALSE(http.getfile(server.base() + "/to?file://" + secret, target));
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(ThttpDownloadTest, AServerThatIsDownGivesNoFileAndNoDate) {
    int port = 0;
    {
        HttpServer server(root, home->path() + "work");
        ASSERT_TRUE(server.running());
        // The port is kept past the block, whose end destroys the server. The address is therefore
        // well formed, but nobody answers there.
        port = server.port();
    }
    ThttpDownload http;
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/a.dat";
    EXPECT_FALSE(http.getfile(url, home->path() + "out/a.dat"));
    EXPECT_EQ(http.URLdate(url), 0.0);
    EXPECT_FALSE(std::filesystem::exists(home->path() + "out/a.dat"));
}

// The version file's date against the program's: newer, older, none, and a server that is down.
TEST_F(ThttpDownloadTest, AnUpdateExistsOnlyForALaterVersionDate) {
    const std::string version = home->writeFile("site/version.js", "v");
    struct utimbuf when {
        1700000000, 1700000000
    };
    ASSERT_EQ(::utime(version.c_str(), &when), 0);
    home->writeFile("site/undated.js", "v");
    // As with the cut marker, the name counts: the server sends undated.js without a date.
    home->writeFile("site/undated.js.nodate", "");
    HttpServer server(root, home->path() + "work");
    ASSERT_TRUE(server.running());
    const std::string url = server.base() + "/version.js";
    // Asking the server for the reference date keeps the comparisons below independent of the time
    // zone.
    const double served = ThttpDownload().URLdate(url);
    ASSERT_GT(served, 0.0);

    // A value no reply gives, so the check after the call proves that date was written.
    double date = -1;
    // One day older than the served file, so there is an update.
    EXPECT_TRUE(UpdateExists(url, date, served - 1));
    EXPECT_DOUBLE_EQ(date, served);
    EXPECT_FALSE(UpdateExists(url, date, served)) << "the same date is no update";
    EXPECT_FALSE(UpdateExists(url, date, served + 1));
    // The served date is reported even when the answer is no.
    EXPECT_DOUBLE_EQ(date, served);
    // Without a date the result is 0, which is not later than a program date of 0, so a missing
    // date never counts as an update.
    EXPECT_FALSE(UpdateExists(server.base() + "/undated.js", date, 0));
    EXPECT_EQ(date, 0.0);
    EXPECT_FALSE(UpdateExists("", date, 0));
    server.stop();
    // The same address gave an update before; with the server stopped, the date falls back to 0.
    EXPECT_FALSE(UpdateExists(url, date, 0));
    EXPECT_EQ(date, 0.0);
}

} // namespace
} // namespace qv::test

namespace qv::test {
namespace {

TEST_F(ThttpDownloadTest, ExistenceAndImagesByAddress) {
    plat::gfx::Bitmap pic(8, 6, plat::gfx::PixelFormat::Bgr24);
    std::string jpeg;
    ASSERT_TRUE(plat::gfx::encodeImage(pic, plat::gfx::ImageFormat::Jpeg, jpeg));
    home->writeFile("site/p.jpg", jpeg);
    home->writeFile("site/t.txt", "text");
    HttpServer server(root, home->path() + "work");
    ASSERT_TRUE(server.running());
    ThttpDownload http;
    EXPECT_TRUE(http.URLexists(server.base() + "/p.jpg"));
    EXPECT_FALSE(http.URLexists(server.base() + "/none.jpg"));
    EXPECT_EQ(http.lasterror, "url does not exist");
    const std::string bare = server.base().substr(7); // "127.0.0.1:PORT"
    std::unique_ptr<plat::gfx::Bitmap> bm = http.getimage(bare + "/p.jpg");
    ASSERT_NE(bm, nullptr) << http.lasterror;
    EXPECT_EQ(bm->width(), 8);
    EXPECT_EQ(bm->height(), 6);
    // The text file downloads without trouble but cannot be decoded, which gives null and not an
    // empty bitmap.
    EXPECT_EQ(http.getimage(server.base() + "/t.txt"), nullptr);
}

} // namespace
} // namespace qv::test

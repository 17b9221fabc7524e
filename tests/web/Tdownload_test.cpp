/*
 * Checks single downloads through Tdownload and whole series through the Tdownloader window,
 * against a WebServer started for each test. The request path picks the behaviour: a body of known
 * or unknown length, a throttled one, one cut short, or a missing page. Handlers attached to
 * onPercent record the progress events and can stop a run from inside one. After a failure the
 * tests look at three things together: the return value, the error text and the output folder,
 * where an earlier target must survive and no partial file may remain.
 */
#include "web/Tdownload.h"
#include "web/Tdownloader.h"

#include "WebServer.h"
#include "foundation/UiFixture.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {
namespace {

using plat::ui::VK_ESCAPE;

class TdownloadTest : public UiFixture {
protected:
    void SetUp() override {
        // The base comes first because the paths below are built from home.
        UiFixture::SetUp();
        work = home->path() + "work";
        out = home->path() + "out/";
        std::filesystem::create_directories(work);
        std::filesystem::create_directories(out);
        server = std::make_unique<WebServer>(work);
        ASSERT_TRUE(server->running());
    }
    void TearDown() override {
        // The server works in a folder under home, so it is stopped before the base tears down.
        server.reset();
        UiFixture::TearDown();
    }
    [[nodiscard]] std::vector<std::string> outFiles() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(out))
            names.push_back(e.path().filename().string());
        // Directory iteration has no defined order; sorting makes the result comparable with a
        // literal list.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string work;
    std::string out;
    std::unique_ptr<WebServer> server;
};

// Records the percent of each event; can abort at a percentage.
struct Recorder : plat::TObject {
    std::vector<int32_t> seen;
    // Lies above 100 percent, so a recorder left at this value never aborts.
    int32_t abortAt = 1000;
    void onPercent(plat::TObject* sender) {
        // The cast holds only while the handler is attached to a Tdownload, which raises the event
        // with itself as sender.
        auto* d = static_cast<Tdownload*>(sender);
        seen.push_back(d->percent());
        // Aborting happens from inside the event: with abortAt 40 and pieces of a fifth, the
        // events 0 and 20 pass and the one at 40 sets the flag.
        if (d->percent() >= abortAt)
            d->abort = true;
    }
};

TEST_F(TdownloadTest, PiecesAndEventsFollowTheSize) {
    struct Case {
        const char* name;
        std::string path;
        std::vector<int32_t> events;
        int32_t piece;
    };
    // With a handler, a known size is split in fifths: 40000 / 5 = 8000 and 500000 / 5 = 100000.
    // The seven events are a 0 before the body, one after each fifth, and a second 100 at the end.
    // Without a size no share can be computed, so only the starting 0 appears.
    const Case cases[] = {
        {"40,000 bytes come in fifths", "/len/40000", {0, 20, 40, 60, 80, 100, 100}, 8000},
        {"chunks of the network do not change the pieces",
         "/slow/40000",
         {0, 20, 40, 60, 80, 100, 100},
         8000},
        {"an unknown size reports only the start", "/nolen/250000", {0}, 100000},
        {"500,000 bytes come in pieces of 100,000",
         "/len/500000",
         {0, 20, 40, 60, 80, 100, 100},
         100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tdownload d;
        Recorder r;
        d.onPercent = {&r, &Recorder::onPercent};
        ASSERT_TRUE(d.getfile(server->base() + c.path, out + "f.dat")) << d.lastError;
        EXPECT_EQ(r.seen, c.events);
        EXPECT_EQ(d.pieceSize(d.filesize()), c.piece);
    }
    Tdownload quiet;
    // Without a handler the size does not matter: 40000 would give 8000 above, but here the full
    // kPiece is returned.
    EXPECT_EQ(quiet.pieceSize(40000), Tdownload::kPiece) << "no handler: whole pieces";
}

TEST_F(TdownloadTest, FailuresDeleteThePartialFileAndKeepTheEarlierTarget) {
    struct Case {
        const char* name;
        std::string url; // "%" stands for the server's address
        int32_t abortAt;
        std::string error;
    };
    // Only the first case reaches its abortAt; the 1000 in the others keeps the handler passive,
    // so their failure comes from the transfer itself.
    const Case cases[] = {
        {"aborted by the handler", "%/len/40000", 40, "Incomplete download"},
        {"cut mid-body", "%/cut/40000", 1000, "Incomplete download"},
        {"missing", "%/missing", 1000, "URL does not exist"},
        {"no scheme", "127.0.0.1:1/len/10", 1000, "Failed to open URL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, so that damage done by one case cannot show up in the next.
        home->writeFile("out/t.dat", "earlier");
        Tdownload d;
        Recorder r;
        r.abortAt = c.abortAt;
        d.onPercent = {&r, &Recorder::onPercent};
        std::string url = c.url;
        if (url[0] == '%')
            url = server->base() + url.substr(1);
        EXPECT_FALSE(d.getfile(url, out + "t.dat"));
        EXPECT_EQ(d.lastError, c.error);
        EXPECT_EQ(slurp(out + "t.dat"), "earlier");
        // The old content alone would not reveal a leftover temporary file; the folder listing
        // does.
        EXPECT_EQ(outFiles(), std::vector<std::string>{"t.dat"});
    }
}

TEST_F(TdownloadTest, ImagesSizesAndDates) {
    // Width and height differ, so swapped dimensions would be noticed.
    plat::gfx::Bitmap pic(30, 20, plat::gfx::PixelFormat::Bgr24);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 30; ++x)
            pic.setPixel(x, y, 0x2040E0);
    std::string jpeg;
    ASSERT_TRUE(plat::gfx::encodeImage(pic, plat::gfx::ImageFormat::Jpeg, jpeg));
    // The server hands out this file of its work folder under /canned.
    home->writeFile("work/canned", jpeg);
    Tdownload d;
    const auto bm = d.getimage(server->base() + "/canned");
    ASSERT_NE(bm, nullptr) << d.lastError;
    EXPECT_EQ(bm->width(), 30);
    EXPECT_EQ(bm->height(), 20);
    EXPECT_EQ(d.getimage(server->base() + "/len/100"), nullptr) << "not a JPEG image";
    EXPECT_EQ(d.getFileSize(server->base() + "/len/1234"), 1234);
    // A size of -1 means the address has no file, which keeps it apart from an empty one.
    EXPECT_EQ(d.getFileSize(server->base() + "/missing"), -1);
    EXPECT_TRUE(d.URLexists(server->base() + "/len/5"));
    EXPECT_FALSE(d.URLexists(server->base() + "/missing"));
    EXPECT_EQ(d.lastError, "URL does not exist");
}

TEST_F(TdownloadTest, SeriesPercentagesAndCaptions) {
    struct Case {
        const char* name;
        int32_t files;
        int32_t index;
        int32_t filePercent;
        int32_t shown;
    };
    // The share is (index * 100 + filePercent) / files, rounded to the nearest whole number. For
    // index 1 of 4 at 50 this is 150 / 4 = 37.5, shown as 38; for index 0 of 8 it is 50 / 8 =
    // 6.25, shown as 6.
    const Case cases[] = {
        {"one file shows its own share", 1, 0, 37, 37},
        {"file 2 of 4 at half way: 37.5 goes to the even 38", 4, 1, 50, 38},
        {"file 1 of 8 at half way: 6.25", 8, 0, 50, 6},
        {"the last of 3 done", 3, 2, 100, 100},
    };
    Tdownloader w;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.numberOfFiles = c.files;
        w.fcnt = c.index;
        EXPECT_EQ(w.overallPercent(c.filePercent), c.shown);
    }
    w.numberOfFiles = 1;
    EXPECT_EQ(w.caption(), "Downloading file");
    // The name is given in the singular; the caption adds the "s" once there is more than one
    // file.
    w.fileStr = "basemap tile";
    w.numberOfFiles = 12;
    EXPECT_EQ(w.caption(), "Downloading basemap tiles");
}

TEST_F(TdownloadTest, TheWindowRunsSeriesAndListsAndEscapeStopsThem) {
    Tdownloader w;
    EXPECT_FALSE(w.visible()) << "created hidden";
    w.fileStr = "basemap tile";
    ASSERT_TRUE(w.execute(0, 2, server->base() + "/len/40000", out + "a.dat"));
    EXPECT_TRUE(w.visible()) << "a series keeps the window up";
    // The first of two files is complete: (0 * 100 + 100) / 2 = 50.
    EXPECT_EQ(w.fpercent, 50);
    plat::gfx::Bitmap shot;
    ASSERT_TRUE(hb->capture(w, shot));
    // The expected value holds 128, 128 and 140 from the lowest byte upwards.
    EXPECT_EQ(shot.pixel(2, 2), 128 | (128 << 8) | (140 << 16)) << "the window's colour";
    EXPECT_EQ(shot.pixel(w.box.right - 2, w.box.bottom - 2), 0) << "the bar beyond the strip";
    // With the variable set, the picture outlives the test; otherwise it goes into the test's home
    // folder.
    const char* build = std::getenv("QV_BUILD_DIR");
    const std::string shots = (build ? std::string(build) : home->path()) + "/test-output";
    std::filesystem::create_directories(shots);
    ASSERT_TRUE(
        plat::gfx::saveImage(shots + "/download-window.png", shot, plat::gfx::ImageFormat::Png));
    ASSERT_TRUE(w.execute(1, 2, server->base() + "/len/4000", out + "b.dat"));
    EXPECT_EQ(w.fpercent, 100);
    EXPECT_EQ(slurp(out + "b.dat"), patternBody(4000));

    // Escape pressed part way through a single download stops it at the next event.
    struct Presser : plat::TObject {
        Tdownloader* w = nullptr;
        plat::backend::HeadlessBackend* hb = nullptr;
        std::vector<int32_t> seen;
        void onPercent(plat::TObject* sender) {
            // Recorded before the key press and the abort check, so the event that stops the run
            // is still in the list.
            seen.push_back(w->dw->percent());
            if (w->dw->percent() == 20)
                hb->pressKey(VK_ESCAPE, "\x1b");
            // This handler takes the place of the window's own, so it must pass the event on;
            // doClick is what notices Escape.
            w->doClick(sender);
        }
    } presser;
    presser.w = &w;
    presser.hb = hb.get();
    w.dw->onPercent = {&presser, &Presser::onPercent};
    home->writeFile("out/c.dat", "earlier");
    EXPECT_FALSE(w.execute(server->base() + "/slow/200000", out + "c.dat"));
    EXPECT_EQ(presser.seen, (std::vector<int32_t>{0, 20}))
        << "the press is seen at the event that made it";
    EXPECT_EQ(w.dw->lastError, "Incomplete download");
    EXPECT_EQ(slurp(out + "c.dat"), "earlier");
    EXPECT_EQ(outFiles(), (std::vector<std::string>{"a.dat", "b.dat", "c.dat"}));
    EXPECT_FALSE(w.visible());
    EXPECT_FALSE(os->getabort()) << "the flag is cleared after the run";
    // Puts the window's own handler back, since the lists below depend on it to react to Escape.
    w.dw->onPercent = {&w, &Tdownloader::doClick};

    // A list: every line runs; a line without "=" has no target and fails.
    const std::vector<std::string> lines = {server->base() + "/len/10=" + out + "l1",
                                            server->base() + "/len/20=" + out + "l2"};
    // Each entry has the form address=target, split at the "=".
    EXPECT_TRUE(w.execute(lines));
    EXPECT_EQ(slurp(out + "l2"), patternBody(20));
    EXPECT_FALSE(w.execute(std::vector<std::string>{server->base() + "/len/10"}));

    // Escape held down stops a list at its first download and the rest never start.
    server->clearRequests();
    hb->keyDown(VK_ESCAPE);
    EXPECT_FALSE(w.execute(std::vector<std::string>{server->base() + "/slow/100000=" + out + "m1",
                                                    server->base() + "/len/10=" + out + "m2"}));
    // Released only after the run, so the key counts as held for the whole list.
    hb->keyUp(VK_ESCAPE);
    EXPECT_FALSE(std::filesystem::exists(out + "m1"));
    EXPECT_FALSE(std::filesystem::exists(out + "m2"));
}

} // namespace
} // namespace qv::test

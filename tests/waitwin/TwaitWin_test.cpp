/*
 * Tests the wait window from two sides. One group calls the r_wait2 functions, which share the
 * single window in r_wait2::ww, and then reads its size, its count of painter starts and the
 * frames its thread has painted. The other group builds a TwaitThread with no window and calls
 * drawFrame directly, so pixels can be checked without timing. The first group needs a main form
 * set before the first wait, and r_wait2 finalized before that form goes. Since the painter runs
 * on its own thread, tests that need frames poll up to a deadline.
 */
#include "bitmap/TosDraw.h"
#include "controls/TwaitWin.h"
#include "foundation/UiFixture.h"
#include "objects/r_wait2.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/ui/Application.h"
#include "support/Golden.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace qv::test {
namespace {

using namespace plat::ui;
using plat::gfx::Bitmap;

// Colours are packed with red in the low byte, then green, then blue: this one is red 60, green
// 80, blue 120, or 0x78503C.
constexpr int32_t kBack = 60 | (80 << 8) | (120 << 16);
constexpr int32_t kBar = 172 | (200 << 8) | (234 << 16);

// A shown form on the headless backend with the bitmap services. The wait window uses nothing else
// of the control library, so the ThreadSanitizer build makes this program from the window's own
// source over the layers below the controls.
class WaitFixture : public UiFixture {
protected:
    void SetUp() override {
        registerBitmapServices();
        UiFixture::SetUp();
        form = shownForm();
    }
    void TearDown() override {
        // The form goes first, while what UiFixture set up still exists.
        form.reset();
        UiFixture::TearDown();
    }

    std::unique_ptr<plat::ui::TForm> form;
};

class TwaitWinTest : public WaitFixture {
protected:
    void SetUp() override {
        // Short frames keep the tests that wait for painted frames quick. The value is static, so
        // TearDown puts 200 back for whatever runs next in this process.
        TwaitThread::defaultFrameMs = 2;
        WaitFixture::SetUp();
        app->setMainForm(form.get());
        r_wait2::initialization();
    }
    void TearDown() override {
        // The wait window paints into the main form's native window, so it is released before the
        // form is unset and destroyed.
        r_wait2::finalization();
        app->setMainForm(nullptr);
        WaitFixture::TearDown();
        TwaitThread::defaultFrameMs = 200;
    }
    // Valid only after a wait has made the window, since ww is null until then.
    [[nodiscard]] static TwaitShow shown() { return r_wait2::ww->wt->show(); }
};

TEST_F(TwaitWinTest, NothingBeforeAMainForm) {
    app->setMainForm(nullptr);
    qv::r_wait2::wait("Loading");
    qv::r_wait2::wait(40);
    r_wait2::waitCaptionPercent("Saving", 10.0);
    EXPECT_EQ(r_wait2::ww, nullptr);
}

TEST_F(TwaitWinTest, CaptionAndPercentStateMachine) {
    qv::r_wait2::wait("Loading");
    ASSERT_NE(r_wait2::ww, nullptr);
    TwaitWin& w = *r_wait2::ww;
    EXPECT_TRUE(w.frunning);
    EXPECT_EQ(w.width(), 200) << "a short caption gets the least width";
    EXPECT_EQ(w.height(), 40);
    // Baseline for the restart count: a call that changes nothing on show must leave starts() as
    // it is.
    const int32_t afterCaption = w.starts();
    qv::r_wait2::wait("Loading");
    EXPECT_EQ(w.starts(), afterCaption) << "the same caption restarts nothing";

    struct Step {
        const char* name;
        double percent;
        bool restarts;
        double shownPercent;
    };
    // The steps run in order, each against the state the one before left. Whole percents are
    // compared by cutting off the fraction: 37.9 is still 37, so 37.5 stays on show, while 38.2
    // becomes 38 and restarts. Rounding would make all three 38. 150 is kept as given; the limit
    // is applied when the bar is drawn.
    const Step steps[] = {
        {.name = "37.5", .percent = 37.5, .restarts = true, .shownPercent = 37.5},
        {.name = "37.9 same whole percent",
         .percent = 37.9,
         .restarts = false,
         .shownPercent = 37.5},
        {.name = "38.2", .percent = 38.2, .restarts = true, .shownPercent = 38.2},
        {.name = "150", .percent = 150, .restarts = true, .shownPercent = 150},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const int32_t before = w.starts();
        r_wait2::waitPercent(s.percent);
        EXPECT_EQ(w.starts() - before, s.restarts ? 1 : 0);
        EXPECT_TRUE(shown().withPercent);
        EXPECT_DOUBLE_EQ(shown().percent, s.shownPercent);
        EXPECT_EQ(shown().caption, "Loading");
        EXPECT_EQ(w.width(), 400);
        EXPECT_EQ(w.height(), 90);
        EXPECT_FALSE(w.wt->paused());
    }

    // Hiding pauses the painter but keeps the window object, so the reference w stays usable
    // below.
    qv::r_wait2::waitHide();
    EXPECT_FALSE(w.visible());
    EXPECT_TRUE(w.wt->paused());
    const int32_t stopped = w.starts();
    r_wait2::waitPercent(-1);
    EXPECT_EQ(w.starts(), stopped) << "a negative percent after a stop changes nothing";
    EXPECT_FALSE(w.visible());
    // The hide also dropped the caption "Loading", so a percent arriving on its own gets the
    // default one.
    r_wait2::waitPercent(5);
    EXPECT_EQ(shown().caption, "Processing");
}

TEST_F(TwaitWinTest, HideTwiceThenCaptionAnimates) {
    qv::r_wait2::wait("One");
    qv::r_wait2::waitHide();
    qv::r_wait2::waitHide();
    qv::r_wait2::wait("Two", "second line");
    TwaitWin& w = *r_wait2::ww;
    EXPECT_TRUE(w.visible());
    // A second caption line makes the panel 48 high instead of the 40 of a single line.
    EXPECT_EQ(w.height(), 48);
    const int32_t before = w.wt->frames();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The loop ends on three new frames or after 5 seconds, so a painter that stands still fails
    // the check below instead of hanging the test.
    while (w.wt->frames() < before + 3 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(w.wt->frames(), before + 3);
    EXPECT_GT(hb->painterPresents(form->nativeWindow()), 0U);
}

// A large start-up project opens before the main window is on the screen: the panel made then
// has no window to paint into, and once the window shows, the next wait paints into it.
TEST_F(TwaitWinTest, APanelMadeBeforeItsFormShowsPaintsOnceTheFormIsShown) {
    // SetUp has already tied r_wait2 to the shown form. It is ended here and begun again with a
    // main form that has no native window yet.
    r_wait2::finalization();
    auto hidden = std::make_unique<TForm>(nullptr);
    hidden->setBorderStyle(TFormBorderStyle::bsNone);
    hidden->setBounds(0, 0, 400, 300);
    app->setMainForm(hidden.get());
    r_wait2::initialization();
    ASSERT_EQ(hidden->nativeWindow(), 0U);
    qv::r_wait2::wait("Opening");
    ASSERT_NE(r_wait2::ww, nullptr);
    EXPECT_FALSE(r_wait2::ww->wt->hasPainter());
    qv::r_wait2::waitHide();

    hidden->show();
    app->processMessages();
    const NativeWindow native = hidden->nativeWindow();
    ASSERT_NE(native, 0U);
    qv::r_wait2::wait("Drawing the map", "Press Esc to stop");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (hb->painterPresents(native) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GT(hb->painterPresents(native), 0U);
    // The panel goes before its form.
    r_wait2::finalization();
    // The main form is switched back before the local one is destroyed at the end of the test, and
    // r_wait2 is begun again so that TearDown finds the state SetUp left.
    app->setMainForm(form.get());
    r_wait2::initialization();
}

TEST_F(TwaitWinTest, WidthFollowsTheWiderCaption) {
    const std::string longer(60, 'W');
    qv::r_wait2::wait("x", longer);
    TwaitWin& w = *r_wait2::ww;
    EXPECT_GT(w.width(), 400);
    plat::gfx::Canvas& c = w.canvas();
    // The text must be measured at the height the window uses, or the expected width, text plus
    // 80, would not match.
    c.font().setHeight(-12);
    EXPECT_EQ(w.width(), c.textWidth(longer) + 80);
}

// What the painter draws, without the thread.
class TwaitPainterTest : public WaitFixture {};

TEST_F(TwaitPainterTest, BarAtEachPercent) {
    struct Case {
        const char* name;
        double percent;
        int32_t fillEnd; // first column after the fill
    };
    // Bar from 10 to 390 (380 wide) on a 400-wide panel.
    const Case cases[] = {
        {.name = "0 %", .percent = 0, .fillEnd = 10},
        {.name = "37.5 %", .percent = 37.5, .fillEnd = 10 + 142},
        {.name = "150 %", .percent = 150, .fillEnd = 390},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwaitThread t(nullptr, 0, "Arial");
        TwaitShow s;
        s.width = 400;
        s.height = 90;
        s.withPercent = true;
        s.percent = c.percent;
        s.caption = "Working";
        t.drawFrame(s, 0);
        const Bitmap& bm = t.picture();
        EXPECT_EQ(bm.pixel(5, 5), kBack);
        // At 0 % there is no filled column to look at; only the black rest of the bar is checked,
        // from column 10 on.
        if (c.fillEnd > 10) {
            EXPECT_EQ(bm.pixel(10, 57), kBar);
            EXPECT_EQ(bm.pixel(c.fillEnd - 1, 57), kBar);
        }
        if (c.fillEnd < 390) {
            EXPECT_EQ(bm.pixel(c.fillEnd, 57), 0);
        }
        EXPECT_EQ(bm.pixel(395, 57), kBack);
        // The percentage below the bar in white (antialiased: some pixels near white).
        int bright = 0;
        // The low byte is red, which is 60 in the background, so a value over 200 here comes from
        // the text.
        for (int32_t y = 66; y < 82; ++y)
            for (int32_t x = 170; x < 230; ++x)
                bright += (bm.pixel(x, y) & 0xFF) > 200;
        EXPECT_GT(bright, 10);
    }
}

TEST_F(TwaitPainterTest, DotsBehindTheCaptionCycle) {
    TwaitThread t(nullptr, 0, "Arial");
    TwaitShow s;
    s.width = 200;
    s.height = 40;
    s.caption = "Wait";
    // Counts up to 11 go past the wrap: 9 gives nine dots, 10 none and 11 one. Each dot adds one
    // pure white pixel to row 18.
    for (int32_t cnt = 0; cnt < 12; ++cnt) {
        SCOPED_TRACE(cnt);
        t.drawFrame(s, cnt);
        int dots = 0;
        for (int32_t x = 110; x < 200; ++x)
            dots += t.picture().pixel(x, 18) == 0xFFFFFF;
        EXPECT_EQ(dots, cnt % 10);
    }
}

// Frames from files may be taller than the panel; they used to be copied with their columns
// clipped but not their rows, writing past the picture.
TEST_F(TwaitPainterTest, TallFramesAreClippedToThePicture) {
    TwaitThread t(nullptr, 0, "Arial");
    for (auto& f : t.rat) {
        f = std::make_unique<Bitmap>(30, 400, plat::gfx::PixelFormat::Bgr24);
        for (int32_t y = 0; y < 400; ++y)
            for (int32_t x = 0; x < 30; ++x) {
                // Bgr24 stores three bytes a pixel in the order blue, green, red, while pixel()
                // answers with red in the low byte, hence 0x0000FF below.
                uint8_t* p = f->scanLine(y) + 3 * x;
                p[0] = 0;
                p[1] = 0;
                p[2] = 255; // red
            }
    }
    TwaitShow s;
    s.width = 400;
    s.height = 90;
    s.withPercent = true;
    s.percent = 50;
    t.drawFrame(s, 3);
    const Bitmap& bm = t.picture();
    // pos = round((380 + 30) * 0.5) = 205: the frame spans 10 + 205 - 30 .. 10 + 205.
    EXPECT_EQ(bm.pixel(190, 60), 0x0000FF);
    // Row 89 is the picture's last, so the frame is cut at the edge and not before it. Column 180
    // is left of the frame's first column, 185, and row 49 is above the bar.
    EXPECT_EQ(bm.pixel(190, 89), 0x0000FF);
    EXPECT_EQ(bm.pixel(180, 60), 0);
    EXPECT_EQ(bm.pixel(190, 49), kBack);
}

// The painter waits between frames and never spins on the clock.
TEST_F(TwaitWinTest, PainterIdlesBetweenFrames) {
    // Set before the first wait makes the window, replacing the 2 ms from SetUp: with such short
    // frames the idle time could not be told from the work.
    TwaitThread::defaultFrameMs = 200;
    app->setMainForm(form.get());
    qv::r_wait2::wait("Idle");
    TwaitWin& w = *r_wait2::ww;
    // Three frames painted, however long the machine takes over them.
    const int32_t first = w.wt->frames();
    // RUSAGE_SELF adds up the CPU time of all threads in the process, so the painter's share is
    // included. This thread sleeps between polls to add little of its own.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    const auto until = start + std::chrono::seconds(20);
    while (w.wt->frames() < first + 3 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    ASSERT_GE(w.wt->frames(), first + 3);
    auto us = [](const rusage& r) {
        return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000000L + r.ru_utime.tv_usec +
               r.ru_stime.tv_usec;
    };
    // A spinning painter would burn about the whole time the frames took.
    EXPECT_LT(us(after) - us(before), elapsed / 2);
}

TEST_F(TwaitWinTest, PauseResumeStopAndFreeWhileThePainterRuns) {
    // The different periods mix the calls: a sub-caption every 3rd round, a hide every 5th, a free
    // every 97th. The wait after a free has to make a new window.
    for (int i = 0; i < 2000; ++i) {
        qv::r_wait2::wait("Step " + std::to_string(i % 7), i % 3 ? "" : "detail");
        r_wait2::waitPercent(i % 101);
        if (i % 5 == 0)
            qv::r_wait2::waitHide();
        if (i % 97 == 0) {
            qv::r_wait2::waitFree();
            ASSERT_EQ(r_wait2::ww, nullptr);
        }
        // A pause longer than the 2 ms frame time lets the painter get going, so that later calls
        // meet it at work.
        if (i % 50 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    // The last round, 1999, neither hides nor frees, so this free has to end a painter that has
    // not been paused.
    qv::r_wait2::waitFree();
    EXPECT_EQ(r_wait2::ww, nullptr);
}

// The painter's pictures at 0, 37.5 and 150 percent, with a sub-caption and flat bars in the top
// row and with five animation frames in the bottom row, against the golden sheet. Text is
// antialiased: a pixel differs when a channel is off by more than 40, and at most 1 % may differ.
TEST_F(TwaitPainterTest, GoldenPictures) {
    constexpr int32_t kW = 400;
    constexpr int32_t kH = 90;
    Bitmap sheet(3 * kW, 2 * kH, plat::gfx::PixelFormat::Bgr24);
    const double percents[] = {0, 37.5, 150};
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col) {
            TwaitThread t(nullptr, 0, "Arial");
            if (row == 1)
                for (std::size_t i = 0; i < t.rat.size(); ++i) {
                    t.rat[i] = std::make_unique<Bitmap>(40, 14, plat::gfx::PixelFormat::Bgr24);
                    // Red grows with x, green with y and blue with the frame's index, up to 234,
                    // 234 and 200, so no channel overflows into the next and a wrong or shifted
                    // frame shows.
                    for (int32_t y = 0; y < 14; ++y)
                        for (int32_t x = 0; x < 40; ++x)
                            t.rat[i]->setPixel(x, y,
                                               (x * 6) | ((y * 18) << 8) |
                                                   (static_cast<int32_t>(i * 50) << 16));
                }
            TwaitShow s;
            s.width = kW;
            s.height = kH;
            s.withPercent = true;
            s.percent = percents[col];
            s.caption = "Reading the drawing";
            if (row == 0)
                s.caption2 = "sheet 2 of 7";
            // A fixed count of 3 fixes the number of dots and the animation frame, so the picture
            // can be repeated.
            t.drawFrame(s, 3);
            for (int32_t y = 0; y < kH; ++y)
                for (int32_t x = 0; x < kW; ++x)
                    sheet.setPixel(col * kW + x, row * kH + y, t.picture().pixel(x, y));
        }
    const std::filesystem::path out = testOutputFolder();
    const std::string name = "controls_wait_frames_golden.png";
    // Saved before the golden image is looked for, so a failed run still leaves a picture to look
    // at.
    ASSERT_TRUE(plat::backend::HeadlessBackend::savePng(sheet, (out / name).string()));
    const char* data = std::getenv("QV_TEST_DATA");
    ASSERT_NE(data, nullptr);
    Bitmap golden;
    ASSERT_TRUE(plat::gfx::loadImage((std::filesystem::path(data) / name).string(), golden))
        << "no golden image; look at " << (out / name);
    // The loop below reads both images at the golden one's coordinates, so the sizes must agree
    // first.
    ASSERT_EQ(golden.width(), sheet.width());
    ASSERT_EQ(golden.height(), sheet.height());
    int differing = 0;
    for (int32_t y = 0; y < golden.height(); ++y)
        for (int32_t x = 0; x < golden.width(); ++x) {
            const int32_t a = golden.pixel(x, y);
            const int32_t b = sheet.pixel(x, y);
            int d = 0;
            // The largest difference of the three channels counts, not their sum.
            for (int shift : {0, 8, 16})
                d = std::max(d, std::abs(((a >> shift) & 0xFF) - ((b >> shift) & 0xFF)));
            differing += d > 40;
        }
    // For the 1200 x 180 sheet this allows 2160 pixels.
    EXPECT_LE(differing, golden.width() * golden.height() / 100);
}

} // namespace
} // namespace qv::test

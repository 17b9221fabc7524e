/*
 * Exercises the hint window through a simulated desktop: checks that os puts its class and show
 * handler into app, then that a hint gets the right size, paint, lifetime and place. The tests
 * steer a pointer and a clock through hb, let app create and show the window, and read back bounds
 * or captured pixels. Expected sizes are measured separately by expectedSize, with the font and
 * scaling os supplies, so the numbers follow the display settings instead of being fixed.
 */
#include "UiFixture.h"

#include "foundation/TQVhintWindow.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/ui/HintWindow.h"

namespace qv::test::TQVhintWindow_test {
namespace {

using namespace plat::ui;

using HintWindow = UiFixture;

// The size the hint window gives itself for a caption.
plat::gfx::TSize expectedSize(const std::string& caption) {
    // The canvas draws on this device context, so dc is declared first and outlives c.
    plat::gfx::DC dc;
    plat::gfx::Canvas c(&dc);
    c.font().setName(os->ffontname);
    c.font().setSize(os->fontsize(9));
    const plat::gfx::TSize t = c.textExtent(caption);
    // The margins go through os->gp and so scale with the display, while the text extent already
    // comes from the scaled font. Adding plain 9 and 2 would match at one scale only.
    return {t.cx + os->gp(9), t.cy + os->gp(2)};
}

TEST_F(HintWindow, ServicesObjectInstallsItAndPutsTheOldClassBack) {
    EXPECT_TRUE(app->hintWindowClass() == hintWindowClassOf<TQVhintWindow>());
    EXPECT_TRUE(os->hintclass == hintWindowClassOf<THintWindow>());
    EXPECT_TRUE(app->onShowHint == TShowHintEvent(os, &Tos::doShowHint));
    EXPECT_NE(dynamic_cast<TQVhintWindow*>(app->hintWindow()), nullptr);

    // Ended by hand in the middle of the test, so that what it puts back can be seen while app
    // still exists.
    r_base::finalization();
    EXPECT_TRUE(app->hintWindowClass() == hintWindowClassOf<THintWindow>());
    EXPECT_FALSE(app->onShowHint.assigned());
    EXPECT_FALSE(app->onMessage.assigned());
    ASSERT_NE(app->hintWindow(), nullptr);
    EXPECT_EQ(dynamic_cast<TQVhintWindow*>(app->hintWindow()), nullptr);
}

TEST_F(HintWindow, ShowsTheCaptionSizedToItAndIsWorkedOutAgainAndAgain) {
    auto form = shownForm();
    auto* c = new TCustomControl(form.get());
    c->setParent(form.get());
    c->setBounds(10, 10, 200, 100);
    c->setHint("Hello world");
    c->setShowHint(true);
    app->processMessages();
    hb->mouseMove(50, 50);
    // The hint appears only after the pointer has rested for hintPause, so the simulated clock is
    // moved on by just that much.
    hb->advance(app->hintPause);
    auto* h = dynamic_cast<TQVhintWindow*>(app->hintWindow());
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(app->hintShowing());
    EXPECT_EQ(h->fcaption, "Hello world");
    const plat::gfx::TSize want = expectedSize("Hello world");
    EXPECT_EQ(h->width(), want.cx);
    EXPECT_EQ(h->height(), want.cy);
    EXPECT_EQ(h->params().style & WS_BORDER, 0u);

    // Frame, pale yellow ground and black text.
    plat::gfx::Bitmap shot;
    ASSERT_TRUE(hb->capture(*h, shot));
    EXPECT_EQ(shot.pixel(0, 0), 0x808080);
    EXPECT_EQ(shot.pixel(h->width() - 1, h->height() - 1), 0x808080);
    // One pixel inside the bottom right frame corner lies the ground. The lowest byte is red, so
    // 0xDCFFFF is red 255, green 255, blue 220.
    EXPECT_EQ(shot.pixel(h->width() - 2, h->height() - 2), 0xDCFFFF);
    // The text is antialiased: count the pixels darker than a quarter in every channel.
    int dark = 0;
    // The loops leave out the one-pixel frame. The ground cannot count as ink either, since its
    // channels are all far above 0x40.
    for (int32_t y = 1; y < shot.height() - 1; ++y)
        for (int32_t x = 1; x < shot.width() - 1; ++x) {
            const int32_t p = shot.pixel(x, y);
            dark += (p & 0xFF) < 0x40 && ((p >> 8) & 0xFF) < 0x40 && ((p >> 16) & 0xFF) < 0x40;
            EXPECT_FALSE(x < os->gp(4) && (p & 0xFF) < 0x40) << "ink left of the text at " << x;
        }
    EXPECT_GT(dark, 10);

    // Worked out again every 50 ms, it outlasts the hide pause while the pointer stays.
    hb->advance(app->hintHidePause + 500);
    EXPECT_TRUE(app->hintShowing());
    hb->mouseMove(350, 250);
    app->processMessages();
    EXPECT_FALSE(app->hintShowing());
}

TEST_F(HintWindow, EmptyCaptionShrinksToOnePixelInPlace) {
    TQVhintWindow h(nullptr);
    h.setBounds(100, 120, 50, 20);
    h.setcaption("");
    // The top left corner stays at (100, 120). Right and bottom are exclusive, so one pixel ends
    // at (101, 121).
    EXPECT_EQ(h.boundsRect(), (TRect{100, 120, 101, 121}));
    h.setcaption("Some text");
    const plat::gfx::TSize want = expectedSize("Some text");
    EXPECT_EQ(h.boundsRect(), plat::Bounds(100, 120, want.cx, want.cy));
}

class HintOnTwoMonitors : public UiFixture {
protected:
    [[nodiscard]] std::vector<MonitorInfo> monitorList() const override {
        // The second screen starts where the first ends, at x = 1920, and is less tall. The work
        // areas expected below end 40 pixels above each screen's bottom: 1080 gives 1040 and 1024
        // gives 984.
        return {monitorOf({0, 0, 1920, 1080}, 96, 508, 285.75, "Left"),
                monitorOf({1920, 0, 3200, 1024}, 96, 338.7, 270.9, "Right", false, 2)};
    }
};

TEST_F(HintOnTwoMonitors, AHintPlacedOffScreenComesBackInsideTheWorkArea) {
    struct Row {
        const char* name;
        TRect placed;
        TRect workArea;
    };
    const Row rows[] = {
        {"bottom right of the first", {1900, 1070, 1950, 1090}, {0, 0, 1920, 1040}},
        {"above and left of the first", {-80, -40, -20, -20}, {0, 0, 1920, 1040}},
        {"off the right of the second", {3190, 500, 3250, 520}, {1920, 0, 3200, 984}},
        {"below the second", {2500, 1010, 2560, 1030}, {1920, 0, 3200, 984}},
    };
    TQVhintWindow h(nullptr);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // One window serves every row, so each call must also move it away from where the row
        // before left it.
        h.activateHint(r.placed, "A hint that is wider than the space it was given");
        const TRect b = h.boundsRect();
        EXPECT_GE(b.left, r.workArea.left);
        EXPECT_GE(b.top, r.workArea.top);
        EXPECT_LE(b.right, r.workArea.right);
        EXPECT_LE(b.bottom, r.workArea.bottom);
        // Moving the hint inside must not squeeze it: its width comes from the caption, not from
        // the 20 to 60 pixels of the placed rectangle.
        EXPECT_EQ(b.width(), expectedSize(h.fcaption).cx);
        EXPECT_TRUE(h.showing());
    }
}

} // namespace
} // namespace qv::test::TQVhintWindow_test

/*
 * Checks how the map panel paints by filling its bitmaps with known colours, calling refresh,
 * redraw or setBounds, and counting pixels, mostly in a capture of the form. Counter objects
 * hooked to the panel's events record how often a handler ran and which global state it saw. The
 * fixture places the 200 x 100 panel at the form's top left, so a panel coordinate is also a
 * capture coordinate.
 */
#include "ViewFixture.h"

#include "bitmap/TcanvasBitmap.h"
#include "foundation/r_base.h"
#include "platform/sys/Clock.h"
#include "platform/ui/Screen.h"
#include "support/BitmapInk.h"

namespace qv::test::TviewPanel_paint_test {
namespace {

using plat::gfx::Bitmap;

// The two colours accepted where an offset leaves the view uncovered. Neither equals the 0x123456
// used for the bitmap, so each pixel can be told apart.
constexpr TColor kHatch = 0xFFF0E1;
constexpr TColor kHatchBack = 0xFFFAF0;

void fill(Bitmap& bm, TColor c) {
    for (int32_t y = 0; y < bm.height(); ++y)
        for (int32_t x = 0; x < bm.width(); ++x)
            bm.setPixel(x, y, c);
}

// Right and bottom are exclusive: {5, 7, 25, 27} covers 20 x 20 = 400 pixels. Nothing is clipped
// here, so the rectangle must lie inside the bitmap.
int countIn(const Bitmap& bm, const TRect& r, TColor c) {
    int n = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x)
            n += bm.pixel(x, y) == c;
    return n;
}

// Takes its snapshot inside the handler, because the busy count, cursor and partial-draw hook are
// restored before the test gets control back. Each call overwrites the snapshot, while n and
// senders accumulate.
struct Counter {
    int n = 0;
    std::vector<plat::TObject*> senders;
    int busyAt = -1;
    plat::ui::TCursor cursorAt = 99;
    bool partialAt = false;
    void on(plat::TObject* s) {
        ++n;
        senders.push_back(s);
        busyAt = busyCnt;
        cursorAt = plat::ui::application().screen().cursor();
        partialAt = static_cast<bool>(os->onPartialDraw);
    }
    void boom(plat::TObject*) {
        // Counted before the throw, so a test can prove that the failing handler was reached.
        ++n;
        throw std::runtime_error("paint stage broke");
    }
};

using ViewPaint = ViewFixture;

TEST_F(ViewPaint, WithAnOperationPaintingTheViewsBitmapIsNeverBlitted) {
    const TRect area{0, 0, 200, 100};
    fill(*panel->view->fbm, 0xFFFFFF);
    panel->refresh();
    EXPECT_EQ(countIn(shot(), area, 0xFFFFFF), 200 * 100);
    // The bitmap changes colour after the baseline capture, so a later blit would show as 0x0000FF
    // and cannot be mistaken for what the first refresh left on screen.
    fill(*panel->view->fbm, 0x0000FF);

    RecordingOps ops;
    ops.paintColour = 0x00FF00;
    panel->setOps(&ops);
    ASSERT_TRUE(panel->onPaint2);
    panel->refresh();
    const Bitmap s = shot();
    EXPECT_EQ(countIn(s, area, 0x0000FF), 0);
    // RecordingOps fills {0, 0, 10, 10} through the canvas that setOps gave it, hence exactly 100
    // pixels.
    EXPECT_EQ(countIn(s, area, 0x00FF00), 10 * 10);
}

TEST_F(ViewPaint, AnOffsetFillsExactlyTheUncoveredStripsWithTheNullFill) {
    struct Case {
        const char* name;
        int32_t dx, dy;
        TRect strips[2];
    };
    // A positive offset moves the picture right or down and uncovers the opposite edge: dx = 10
    // opens x 0 to 9, dx = -10 opens x 190 to 199. Cases with one strip leave the second empty.
    const Case cases[] = {
        {.name = "right", .dx = 10, .dy = 0, .strips = {{0, 0, 10, 100}, {}}},
        {.name = "left", .dx = -10, .dy = 0, .strips = {{190, 0, 200, 100}, {}}},
        {.name = "down", .dx = 0, .dy = 7, .strips = {{0, 0, 200, 7}, {}}},
        {.name = "up", .dx = 0, .dy = -7, .strips = {{0, 93, 200, 100}, {}}},
        {.name = "right and up",
         .dx = 10,
         .dy = -7,
         .strips = {{0, 0, 10, 100}, {0, 93, 200, 100}}},
    };
    fill(*panel->view->fbm, 0x123456);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel->dx = c.dx;
        panel->dy = c.dy;
        panel->refresh();
        const Bitmap s = shot();
        for (int32_t y = 0; y < 100; ++y)
            for (int32_t x = 0; x < 200; ++x) {
                bool inStrip = false;
                for (const TRect& r : c.strips)
                    inStrip = inStrip || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
                const TColor p = s.pixel(x, y);
                // ASSERT ends the test at the first wrong pixel instead of reporting up to 20000
                // of them.
                if (inStrip)
                    ASSERT_TRUE(p == kHatch || p == kHatchBack) << x << "," << y;
                else
                    ASSERT_EQ(p, 0x123456) << x << "," << y;
            }
        // Both colours of the cross-hatch show.
        EXPECT_GT(countIn(s, c.strips[0], kHatch), 0);
        EXPECT_GT(countIn(s, c.strips[0], kHatchBack), 0);
    }
}

TEST_F(ViewPaint, PostPaintDrawsTheOperationsTopBitmapAtTheDragOffset) {
    fill(*panel->view->fbm, 0xFFFFFF);
    RecordingOps ops;
    Bitmap top(20, 20, plat::gfx::PixelFormat::Bgr24);
    fill(top, 0xFF0000);
    ops.topbm = &top;
    panel->setOps(&ops);
    Counter post;
    panel->setPostPaint(TNotifyEvent(&post, &Counter::on));
    ASSERT_NE(panel->PostPaintBM, nullptr);
    // Installing a post-paint handler creates the off-screen bitmap and redirects the operation's
    // canvas to it; removing the handler undoes both, as the end of this test checks.
    EXPECT_EQ(ops.fcanvas, &panel->PostPaintBM->canvas());
    panel->dragx = 5;
    panel->dragy = 7;
    panel->refresh();
    ASSERT_EQ(post.n, 1);
    EXPECT_EQ(post.senders[0], static_cast<plat::TObject*>(panel->PostPaintBM.get()));
    const Bitmap s = shot();
    EXPECT_EQ(countIn(s, TRect{5, 7, 25, 27}, 0xFF0000), 400);
    // The same 400 in the whole panel as in the offset rectangle shows that no part of the top
    // bitmap landed elsewhere.
    EXPECT_EQ(countIn(s, TRect{0, 0, 200, 100}, 0xFF0000), 400);

    panel->setPostPaint(nullptr);
    EXPECT_EQ(panel->PostPaintBM, nullptr);
    EXPECT_EQ(ops.fcanvas, &panel->canvas());
}

TEST_F(ViewPaint, SetBoundsRaisesAResizeOnlyWhenTheBoundsChange) {
    Counter resized;
    panel->onResize2 = TNotifyEvent(&resized, &Counter::on);
    panel->setBounds(0, 0, 200, 100);
    app->processMessages();
    EXPECT_EQ(resized.n, 0);
    // A pending hold-off is set first, to show that a real change of bounds clears it.
    panel->refreshTickCount = plat::tickCount() + 1000;
    panel->setBounds(0, 0, 150, 80);
    app->processMessages();
    EXPECT_EQ(resized.n, 1);
    EXPECT_EQ(panel->view->box, (TRect{0, 0, 150, 80}));
    EXPECT_EQ(panel->view->fbm->width(), 150);
    EXPECT_EQ(panel->view->win, panel->handle());
    EXPECT_EQ(panel->refreshTickCount, 0u);
}

TEST_F(ViewPaint, RefreshHonoursTheHoldOffAndPaintsAtOnce) {
    hb->advance(5000);
    Counter done;
    panel->onPaintDone = TNotifyEvent(&done, &Counter::on);
    // refresh does nothing until the clock reaches this tick: with the limit at T + 200, the calls
    // at T and T + 199 are both dropped.
    panel->refreshTickCount = plat::tickCount() + 200;
    panel->refresh();
    hb->advance(199);
    panel->refresh();
    EXPECT_EQ(done.n, 0);
    panel->forcerefresh = true;
    panel->refresh();
    EXPECT_EQ(done.n, 1);
    EXPECT_EQ(panel->refreshTickCount, 0u);
    panel->forcerefresh = false;

    panel->refreshTickCount = plat::tickCount() + 10;
    // Exactly at the limit refresh goes through again, so the hold-off excludes its own end tick.
    hb->advance(10);
    panel->refresh();
    // Synchronous: painted before refresh returned, inside one busy level.
    EXPECT_EQ(done.n, 2);
    EXPECT_EQ(done.busyAt, 1);
    EXPECT_EQ(busyCnt, 0);
    EXPECT_EQ(panel->refreshTickCount, 0u);
    EXPECT_EQ(os->err, "");
}

TEST_F(ViewPaint, RefreshRestoresBusyCountAndHoldOffWhenPaintThrows) {
    Counter broken;
    panel->onPaint3 = TNotifyEvent(&broken, &Counter::boom);
    // Gets past the hold-off set next, so the paint really runs and the reset of the tick count
    // can be seen despite the throw.
    panel->forcerefresh = true;
    panel->refreshTickCount = plat::tickCount() + 1000;
    try {
        panel->refresh();
    } catch (const std::exception&) {
        // Whether the failure reaches the caller is the platform's affair; the state is not.
    }
    EXPECT_EQ(broken.n, 1);
    EXPECT_EQ(busyCnt, 0);
    EXPECT_EQ(panel->refreshTickCount, 0u);
}

TEST_F(ViewPaint, RedrawFillsWhiteAndRaisesViewChangedOnlyForAChangedView) {
    fill(*panel->view->fbm, 0x000000);
    Counter changed, drawn, coord;
    panel->onViewChanged = TNotifyEvent(&changed, &Counter::on);
    panel->onDraw = TNotifyEvent(&drawn, &Counter::on);
    panel->onCoord = TNotifyEvent(&coord, &Counter::on);
    pointerTo(30, 40);
    // Drops whatever the pointer move raised, leaving only the redraw's own event to be counted.
    coord.n = 0;
    panel->view->centrex = 1500;
    panel->redraw();
    // The bitmap was black and the onDraw handler draws nothing, so the white comes from redraw
    // itself.
    EXPECT_EQ(countPixels(*panel->view->fbm, 0xFFFFFF), 200 * 100);
    EXPECT_EQ(changed.n, 1);
    ASSERT_EQ(drawn.n, 1);
    EXPECT_EQ(drawn.senders[0], panel->view.get());
    EXPECT_EQ(drawn.cursorAt, plat::ui::crHourGlass);
    EXPECT_TRUE(drawn.partialAt);
    EXPECT_FALSE(os->onPartialDraw);
    EXPECT_EQ(app->screen().cursor(), plat::ui::crDefault);
    EXPECT_EQ(coord.n, 1);
    EXPECT_EQ(panel->view->cursorx, 30);
    // The left edge lies 100 pixels from the centre at 1 m a pixel, so client x 30 is 1500 - 100 +
    // 30 = 1430.
    EXPECT_DOUBLE_EQ(panel->view->worldx, 1500 - 100 + 30);
    EXPECT_DOUBLE_EQ(panel->lastx, 1500);
    EXPECT_NE(panel->view->canvas, nullptr);

    // Centre and scale are unchanged, so this redraw raises onDraw but not onViewChanged.
    panel->redraw();
    EXPECT_EQ(changed.n, 1);
    panel->view->setscale(panel->view->scale() * 2);
    panel->redraw();
    EXPECT_EQ(changed.n, 2);

    // With the left button held the cursor is left alone.
    panel->view->shiftState = plat::ui::ssLeft;
    panel->redraw();
    EXPECT_EQ(drawn.cursorAt, plat::ui::crDefault);

    // No bitmap: nothing happens.
    panel->view->fbm = nullptr;
    panel->redraw();
    // The four redraws with a bitmap raised one onDraw each; the fifth added none.
    EXPECT_EQ(drawn.n, 4);
}

} // namespace
} // namespace qv::test::TviewPanel_paint_test

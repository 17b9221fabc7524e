/*
 * Tests the pop-up hint window and the badge that flashes when a job is done or has failed. The
 * hint tests call one of the show variants, let the queue run where painting or the pointer
 * matters, and compare the window's bounds with the size of its label and picture. Captures of the
 * screen check what bounds cannot, such as the border, the blending and the picture. The badge
 * tests call prepare before they read its caption, text size or bitmaps, and then draw single
 * frames or run the whole flash on the simulated clock.
 */
#include "ControlsFixture.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TPopHint.h"
#include "controls/TdoneBadge.h"
#include "controls/r_edit.h"
#include "foundation/Tos.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/sys/Clock.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace qv::test::TPopHint_test {
namespace {

using plat::TObject;

class TPopHintTest : public ControlsFixture {
protected:
    // The hint is made after the base set-up, which provides the application it shows itself in,
    // and TearDown destroys it before the base takes that away again.
    void SetUp() override {
        ControlsFixture::SetUp();
        hint = std::make_unique<TPopHint>(nullptr);
    }
    void TearDown() override {
        hint.reset();
        ControlsFixture::TearDown();
    }

public:
    // Public because the test bodies are classes derived from this one, and C++ does not let them
    // form a pointer to a protected member by naming the base class.
    void clicked(TObject*) { ++clicks; }
    std::unique_ptr<TPopHint> hint;
    int clicks = 0;
};

TEST_F(TPopHintTest, TextHintPlacedBesideThePointAndKeptOnTheScreen) {
    const int32_t sw = app->screen().width();
    const int32_t sh = app->screen().height();
    hint->show(100, 120, "A short hint");
    app->processMessages();
    ASSERT_TRUE(hint->visible());
    EXPECT_EQ(hint->caption, "A short hint");
    EXPECT_EQ(hint->left(), 100);
    EXPECT_EQ(hint->top(), 120);
    EXPECT_EQ(hint->width(), hint->lab->width() + os->gp(8));
    EXPECT_EQ(hint->height(), hint->lab->height() + os->gp(3));
    EXPECT_LE(hint->lab->width(), os->gp(240));
    // The window did not take the activation from the form.
    EXPECT_TRUE(form->active());
    // Near the right and bottom edges it flips to the other side of the point.
    hint->show(sw - 5, sh - 5, "Another hint");
    EXPECT_EQ(hint->left(), sw - 5 - hint->width());
    EXPECT_EQ(hint->top(), sh - 5 - hint->height());
    // A long caption wraps, so the hint grows down and not across.
    const int32_t oneLine = hint->height();
    // oneLine less gp(3) is the height of a one-line label, so the check asks for at least two
    // lines within the same width limit.
    hint->show(10, 10,
               "A much longer hint that cannot fit on one line of two hundred and forty pixels "
               "and so wraps onto several lines of the label");
    EXPECT_GE(hint->lab->height(), 2 * (oneLine - os->gp(3)));
    EXPECT_LE(hint->lab->width(), os->gp(240));
    // An empty caption hides it.
    hint->show(10, 10, "");
    EXPECT_FALSE(hint->visible());
    EXPECT_EQ(hint->caption, "");
}

TEST_F(TPopHintTest, PictureHintWithCaptionBorderAndClick) {
    plat::gfx::Bitmap pic(60, 40, plat::gfx::PixelFormat::Bgr24);
    {
        // The inner block ends the canvas and its device context before the hint is handed the
        // picture they drew on.
        plat::gfx::DC dc(&pic);
        plat::gfx::Canvas c(&dc);
        c.brush().setColor(0x0000FF);
        c.fillRect(TRect{0, 0, 60, 40});
    }
    hint->withborder = true;
    // The handler belongs to the fixture class while this body is a class derived from it, so the
    // pointer is given the type that matches the method.
    TPopHintTest* self = this;
    hint->onClick = {self, &TPopHintTest::clicked};
    hint->showBelow(150, 100, "under", &pic);
    app->processMessages();
    ASSERT_TRUE(hint->visible());
    // The width is that of the picture, 150 + 60 = 210. The height stacks the 40 pixel picture,
    // the label and a margin of gp(3).
    EXPECT_EQ(hint->boundsRect(),
              (TRect{150, 100, 210, 100 + 40 + hint->lab->height() + os->gp(3)}));
    EXPECT_EQ(hint->lab->top(), 40 + os->gp(1));
    plat::gfx::Bitmap out;
    ASSERT_TRUE(hb->capture(*hint, out));
    EXPECT_EQ(out.pixel(30, 20), 0x0000FF);
    // The dotted frame: every other pixel of the top row is black.
    int black = 0;
    for (int32_t x = 0; x < 60; ++x)
        black += out.pixel(x, 0) == 0 ? 1 : 0;
    EXPECT_EQ(black, 30);
    // Exactly one of the first two pixels is black. With 30 black ones out of 60 this points to
    // alternating dots, whichever of the two comes first.
    EXPECT_NE(out.pixel(0, 0) == 0, out.pixel(1, 0) == 0);
    hb->click(170, 110);
    app->processMessages();
    EXPECT_EQ(clicks, 1);
    // A picture of no size shows nothing; without a caption the hint is the picture's size.
    hint->hide();
    plat::gfx::Bitmap empty;
    hint->showBelow(0, 0, "x", &empty);
    EXPECT_FALSE(hint->visible());
    hint->showBelow(5, 6, "", &pic);
    // The picture alone gives the size: 5 + 60 = 65 and 6 + 40 = 46.
    EXPECT_EQ(hint->boundsRect(), (TRect{5, 6, 65, 46}));
    EXPECT_FALSE(hint->lab->visible());
    // A clickable hint hides and forgets its picture when the pointer leaves it.
    hb->mouseMove(20, 20);
    app->processMessages();
    hb->mouseMove(300, 250);
    app->processMessages();
    EXPECT_FALSE(hint->visible());
    EXPECT_EQ(hint->bm, nullptr);
}

// Hiding clears closeOnMouse along with the caption, so the flag serves one showing and has to be
// set again for the next.
TEST_F(TPopHintTest, CloseOnMouseHidesOnThePointerAndHideResetsIt) {
    hint->closeOnMouse = true;
    hint->show(200, 150, "Moves away");
    app->processMessages();
    ASSERT_TRUE(hint->visible());
    hb->mouseMove(hint->left() + 3, hint->top() + 3);
    app->processMessages();
    EXPECT_FALSE(hint->visible());
    EXPECT_FALSE(hint->closeOnMouse);
    EXPECT_EQ(hint->caption, "");
    EXPECT_EQ(hint->lab->caption(), "");
    // Without closeOnMouse the pointer may rest on it.
    hint->show(200, 150, "Stays");
    hb->mouseMove(hint->left() + 3, hint->top() + 3);
    app->processMessages();
    EXPECT_TRUE(hint->visible());
}

TEST_F(TPopHintTest, OpacityBlendsTheHintOverTheScreen) {
    hint->show(300, 40, "Half seen");
    app->processMessages();
    // One pixel below the top edge, above the text, so the sample is the hint's background and not
    // part of a letter.
    const TPoint at{hint->left() + hint->width() / 2, hint->top() + 1};
    const uint32_t over = static_cast<uint32_t>(hb->captureScreen().pixel(at.x, at.y));
    hint->hide();
    app->processMessages();
    const uint32_t under = static_cast<uint32_t>(hb->captureScreen().pixel(at.x, at.y));
    // If both colours were equal, every opacity would give the same mix and the cases below would
    // prove nothing.
    ASSERT_NE(over, under);
    // Mixes the three colour bytes one at a time, where 255 shows only the hint and 0 only the
    // screen. Adding 127 rounds the division: for 255 over 0 at 102 it gives (26010 + 127) / 255 =
    // 102.
    const auto blend = [&](uint32_t a) {
        uint32_t mixed = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const uint32_t o = (over >> shift) & 0xFF;
            const uint32_t u = (under >> shift) & 0xFF;
            mixed |= ((o * a + u * (255 - a) + 127) / 255) << shift;
        }
        return mixed;
    };
    struct Case {
        const char* name;
        double percent;
        uint32_t alpha;
    };
    // Percent becomes a value from 0 to 255: 40 gives 255 x 0.4 = 102, and a third gives 85.
    // Values outside 0 to 100 stop at the nearer end, and one that is not a number counts as fully
    // opaque, so the hint is still seen.
    const Case cases[] = {
        {.name = "40 %", .percent = 40, .alpha = 102},
        {.name = "a third, rounded", .percent = 100.0 / 3, .alpha = 85},
        {.name = "none", .percent = 0, .alpha = 0},
        {.name = "past the top", .percent = 250, .alpha = 255},
        {.name = "below the bottom", .percent = -5, .alpha = 0},
        {.name = "not a number", .percent = std::nan(""), .alpha = 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hint->setopacity(c.percent);
        // Place and text are the same as in the opaque showing, so the sampled point still lies on
        // the same background pixel.
        hint->show(300, 40, "Half seen");
        app->processMessages();
        EXPECT_TRUE(hint->alphaBlend());
        EXPECT_EQ(hint->alphaBlendValue(), c.alpha);
        EXPECT_EQ(static_cast<uint32_t>(hb->captureScreen().pixel(at.x, at.y)), blend(c.alpha));
        hint->hide();
        app->processMessages();
    }
}

TEST_F(TPopHintTest, RepeatedCaptionStaysAndRectanglesFlipAtTheEdges) {
    const int32_t sw = app->screen().width();
    const int32_t sh = app->screen().height();
    hint->show(TRect{100, 100, 140, 120}, "Same text");
    app->processMessages();
    ASSERT_TRUE(hint->visible());
    EXPECT_EQ(hint->left(), 140) << "right of the rectangle";
    EXPECT_EQ(hint->top(), 100);
    // Comparing the count of presents shows that nothing was painted, which equal bounds alone
    // would not prove.
    const uint64_t presents = hb->presentCount();
    hint->show(TRect{300, 200, 320, 220}, "Same text");
    app->processMessages();
    EXPECT_EQ(hint->left(), 140) << "the same caption does not move the hint";
    EXPECT_EQ(hb->presentCount(), presents) << "nor draw it again";
    // Near the right edge it goes left of the rectangle; near the bottom its bottom meets the
    // rectangle's bottom.
    hint->show(TRect{sw - 60, sh - 12, sw - 20, sh - 2}, "At the corner");
    // The hint's right edge meets the rectangle's left edge, so it does not cover what it
    // describes. Vertically the two bottoms are aligned.
    EXPECT_EQ(hint->left(), sw - 60 - hint->width());
    EXPECT_EQ(hint->top(), sh - 2 - hint->height());
    // A picture: the text moves right of it and the hint grows around it.
    plat::gfx::Bitmap pic(30, 50, plat::gfx::PixelFormat::Bgr24);
    hint->show(20, 20, &pic, "With a picture");
    EXPECT_EQ(hint->lab->left(), 30 + os->gp(8));
    // From left to right: the picture's 30 pixels, a gap of gp(8), the label and a margin of
    // gp(4). The height comes from the 50 pixel picture, which is taller than the one-line label.
    EXPECT_EQ(hint->width(), hint->lab->width() + os->gp(8) + 30 + os->gp(4));
    EXPECT_EQ(hint->height(), 50 + os->gp(8));
    // Right-aligned: the hint ends at the computed x.
    hint->rightaligned = true;
    hint->show(200, 40, "Ends here");
    EXPECT_EQ(hint->left() + hint->width(), 200);
}

TEST_F(TPopHintTest, FixedAndAutoWidthAndOwnerPoints) {
    // Spaces and line ends behind the text are cut before it is used. A text of nothing else, as
    // in the second call, therefore counts as empty and hides the hint.
    hint->showFixedwidth(50, 60, "Trimmed  \r\n", 0);
    ASSERT_TRUE(hint->visible());
    EXPECT_EQ(hint->caption, "Trimmed");
    EXPECT_EQ(hint->fwidth, hint->width() - os->gp(8));
    hint->showFixedwidth(50, 60, " \n", 0);
    EXPECT_FALSE(hint->visible());
    hint->showFixedwidth(50, 60, "Fixed", 200);
    // A given width is that of the whole window, so gp(8) comes off for the text. With 0 the hint
    // finds its own width, and the same difference holds.
    EXPECT_EQ(hint->fwidth, 200 - os->gp(8));
    hint->hide();
    // Hiding drops the stored width, so a fixed one does not carry over to the next hint.
    EXPECT_EQ(hint->fwidth, 0);
    hint->showAutoWidth(10, 20, "Short");
    const int32_t shortW = hint->width();
    hint->showAutoWidth(10, 90, "A rather longer caption");
    EXPECT_EQ(hint->top(), 90);
    EXPECT_GT(hint->width(), shortW);
    EXPECT_EQ(hint->width(), hint->fwidth + os->gp(8));
    hint->hide();
    // Owner points are client points of the owner; a shown hint keeps its size as it moves.
    hint->show(*form, 30, 40, "Owner hint");
    EXPECT_TRUE(hint->withborder);
    EXPECT_EQ(hint->left(), 30);
    EXPECT_EQ(hint->top(), 40);
    const int32_t h = hint->height();
    // The caption is the same as before, yet the hint moves, unlike with the rectangle variant,
    // which leaves a repeated caption where it is.
    hint->show(*form, 80, 90, "Owner hint");
    EXPECT_EQ(hint->left(), 80);
    EXPECT_EQ(hint->height(), h);
    hint->show(*form, 80, 90, "");
    EXPECT_FALSE(hint->visible());
}

// Adds nothing to the control fixture; the separate name groups the badge tests and spares them
// the hint of the other one.
class DoneBadgeTest : public ControlsFixture {};

TEST_F(DoneBadgeTest, FlashesInTheMiddleAndLeavesTheScreenAsItWas) {
    const TRect wa = os->workarea();
    // The positions below are worked out for this work area, so a different one stops the test
    // here.
    ASSERT_EQ(wa, (TRect{0, 0, 1920, 1040}));
    TdoneBadge b(true, 0x00B400);
    // The top left corner, not the middle, lies at the centre of the work area, 1920 / 2 and 1040
    // / 2. The badge is 140 pixels on a side.
    EXPECT_EQ(b.rect, (TRect{960, 520, 1100, 660}));
    ASSERT_TRUE(b.prepare());
    EXPECT_EQ(b.caption, "DONE");
    EXPECT_EQ(b.textSize, os->fontsize(15.0));
    const plat::gfx::Bitmap& badge = b.badge->bitmap();
    // This point is close to the left edge at half the height of 140, inside the disc but clear of
    // the tick. The corner at 0, 0 is outside the disc and has to equal the captured background.
    EXPECT_EQ(badge.pixel(10, 70), 0x00B400) << "the disc";
    EXPECT_EQ(badge.pixel(0, 0), b.background->bitmap().pixel(0, 0)) << "the corner shows through";
    int white = 0;
    for (int32_t y = 17; y < 105; ++y)
        for (int32_t x = 35; x < 105; ++x)
            white += badge.pixel(x, y) == 0xFFFFFF ? 1 : 0;
    EXPECT_GT(white, 200) << "the tick";
    // Frames fade the badge out: the last one is the background itself.
    b.frame(1);
    EXPECT_NE(b.work->bitmap().pixel(10, 70), b.background->bitmap().pixel(10, 70));
    // The last frame must match the background exactly, pixel for pixel, or a trace of the badge
    // would stay on the screen.
    b.frame(20);
    for (int32_t y = 0; y < 140; ++y)
        for (int32_t x = 0; x < 140; ++x)
            ASSERT_EQ(b.work->bitmap().pixel(x, y), b.background->bitmap().pixel(x, y));

    // The whole run: 20 frames over 500 + 19 x 50 ms of the clock; the screen is as before.
    form->setBounds(900, 500, 300, 200);
    app->processMessages();
    const plat::gfx::Bitmap before = hb->captureScreen();
    const uint32_t t0 = plat::clock().tickCount();
    const uint64_t p0 = hb->presentCount();
    r_edit::done();
    // One wait of 500 ms and 19 of 50 ms make 1450. The clock is simulated, so the sum can be
    // compared exactly.
    EXPECT_EQ(plat::clock().tickCount() - t0, 1450U);
    EXPECT_GE(hb->presentCount() - p0, 20U);
    app->processMessages();
    const plat::gfx::Bitmap after = hb->captureScreen();
    ASSERT_EQ(after.width(), before.width());
    // Both loops stop at the first difference, and the outcome is reported once instead of for
    // each pixel of a full screen.
    bool same = true;
    for (int32_t y = 0; y < before.height() && same; ++y)
        for (int32_t x = 0; x < before.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y)) {
                same = false;
                break;
            }
    EXPECT_TRUE(same);
}

TEST_F(DoneBadgeTest, LongTranslationsShrinkAndAnEmptyOneFallsBack) {
    // Stands in for the translator: the sender is the Tos object, and the answer goes back through
    // its linguaTerm field.
    struct Hook {
        std::string answer;
        void onLingua(TObject* sender) { static_cast<Tos*>(sender)->linguaTerm = answer; }
    } hook;
    os->onLingua = TNotifyEvent(&hook, &Hook::onLingua);
    hook.answer = "DONEDONEDONE";
    TdoneBadge wide(true, 0x00B400);
    ASSERT_TRUE(wide.prepare());
    // The twelve letters are three times as many as in DONE, and the text size drops to a third,
    // from 15 to 5.
    EXPECT_EQ(wide.textSize, os->fontsize(5.0));
    hook.answer = "";
    TdoneBadge none(true, 0x00B400);
    ASSERT_TRUE(none.prepare());
    EXPECT_EQ(none.caption, "DONE");
    EXPECT_EQ(none.textSize, os->fontsize(15.0));
    // The hook is a local object, so the handler is taken off before it goes out of scope. From
    // here on captions are the untranslated ones.
    os->onLingua = {};
    // Failure on another colour: a red disc with the black outline of the white marks.
    TdoneBadge failed(false, 0x0000C0);
    ASSERT_TRUE(failed.prepare());
    EXPECT_EQ(failed.caption, "FAILED");
    EXPECT_EQ(failed.badge->bitmap().pixel(10, 70), 0x0000C0);
    // Counts white for the mark and pure black for its outline inside the same area as the tick
    // above. Lower limits are used because smoothed edges give mixed colours that match neither.
    int black = 0;
    int white = 0;
    for (int32_t y = 17; y < 105; ++y)
        for (int32_t x = 35; x < 105; ++x) {
            black += failed.badge->bitmap().pixel(x, y) == 0 ? 1 : 0;
            white += failed.badge->bitmap().pixel(x, y) == 0xFFFFFF ? 1 : 0;
        }
    EXPECT_GT(white, 100);
    EXPECT_GT(black, 20);
}

} // namespace
} // namespace qv::test::TPopHint_test

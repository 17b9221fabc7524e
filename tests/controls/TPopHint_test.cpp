#include "ControlsFixture.h"

#include "controls/TPopHint.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <memory>

namespace qv::test {
namespace {

using plat::TObject;

class TPopHintTest : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        hint = std::make_unique<TPopHint>(nullptr);
    }
    void TearDown() override {
        hint.reset();
        ControlsFixture::TearDown();
    }

public:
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
        plat::gfx::DC dc(&pic);
        plat::gfx::Canvas c(&dc);
        c.brush().setColor(0x0000FF);
        c.fillRect(TRect{0, 0, 60, 40});
    }
    hint->withborder = true;
    TPopHintTest* self = this;
    hint->onClick = {self, &TPopHintTest::clicked};
    hint->showBelow(150, 100, "under", &pic);
    app->processMessages();
    ASSERT_TRUE(hint->visible());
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

} // namespace
} // namespace qv::test

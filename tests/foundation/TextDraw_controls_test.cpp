/*
 * Checks the font manager calls that take a control: captions drawn beside it, and repaints of the
 * form strips to its left and right. Caption tests draw into an off-screen bitmap, with the
 * control supplying only position, enabled state and visibility, and then read back pixel colours
 * and ink boxes. Strip tests change the form's fill, make one call, pump messages and capture the
 * form, so the new colour shows exactly what was repainted. Both kinds share a fixture whose form
 * must be shown and painted before a test begins.
 */
#include "UiFixture.h"
#include "support/BitmapInk.h"

#include "foundation/r_Font.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Font.h"
#include "platform/ui/WinControl.h"

#include <functional>
#include <string>

namespace qv::test::TextDraw_controls_test {
namespace {

using namespace plat::ui;
using namespace plat::gfx;

// Colours are 0xBBGGRR with red in the low byte, so 0x0000FF is red and 0xFF0000 is blue.
constexpr int32_t kBlack = 0x000000;
constexpr int32_t kGrey = 0xC0C0C0;
constexpr int32_t kRed = 0x0000FF;
constexpr int32_t kBlue = 0xFF0000;
constexpr int32_t kGreen = 0x00FF00;

// A control that fills its client area in one colour.
struct Filler : TCustomControl {
    int32_t fill = kGreen;
    explicit Filler(TWinControl* parent) : TCustomControl(parent) { setParent(parent); }
    void paint() override {
        canvas().brush().setColor(fill);
        canvas().fillRect(clientRect());
    }
};

// A form that fills itself in a colour the test changes between paints.
struct Painted : TForm {
    int32_t fill = kBlue;
    Painted() : TForm(nullptr) {}
    void paint() override {
        canvas().brush().setColor(fill);
        // The rectangle reaches far past the 300 x 120 form, so clipping to the invalid area is
        // what limits a paint. The strip test depends on this.
        canvas().fillRect({-1000, -1000, 2000, 2000});
    }
};

class ControlText : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        form = std::make_unique<Painted>();
        // Without a border the client area is the full 300 x 120, so captured pixels and control
        // coordinates agree.
        form->setBorderStyle(TFormBorderStyle::bsNone);
        form->setBounds(0, 0, 300, 120);
        c = new Filler(form.get());
        c->setBounds(100, 40, 50, 20);
        form->show();
        // Handles the first paint now, so that it can't arrive during a test and hide what a call
        // repainted.
        app->processMessages();
        bm.fillBytes(0xFF);
        // A clear brush keeps text from painting its background, leaving only glyph pixels on the
        // white bitmap.
        cv.brush().setStyle(TBrushStyle::bsClear);
        cv.font().setName("Arial");
        cv.font().setSize(14);
    }
    void TearDown() override {
        // The form goes before the base fixture is torn down; c must not be used after this.
        form.reset();
        UiFixture::TearDown();
    }
    [[nodiscard]] int count(int32_t colour) const { return test::countPixels(bm, colour); }
    [[nodiscard]] TRect ink() const { return test::inkBox(bm); }
    [[nodiscard]] Bitmap shown() const {
        Bitmap shot;
        // EXPECT is needed here because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(hb->capture(*form, shot));
        return shot;
    }

    std::unique_ptr<Painted> form;
    Filler* c = nullptr;
    // Declaration order matters: the DC takes the bitmap's address and the canvas takes the DC's,
    // so each must be built after the one it points to.
    Bitmap bm{300, 160, PixelFormat::Bgr24};
    DC dc{&bm};
    Canvas cv{&dc};
};

TEST_F(ControlText, CaptionsBesideAControlFollowItsState) {
    TfontMan& fm = *fontman;
    using Draw = std::function<void()>;
    const struct Row {
        const char* name;
        bool enabled, parentEnabled, visible;
        // Usually differs from the expected final colour, so that a reset is visible. "L hidden"
        // starts and ends red to show that the font is left alone.
        int32_t before; // the font colour before the call
        Draw draw;
        int32_t ink;   // the colour the caption is drawn in; -1: nothing is drawn
        int32_t after; // the font colour afterwards
    } rows[] = {
        {"L enabled", true, true, true, kRed, [&] { fm.CaptionL(cv, c, "Left"); }, kBlack, kBlack},
        {"L disabled", false, true, true, kRed, [&] { fm.CaptionL(cv, c, "Left"); }, kGrey, kBlack},
        {"L parent disabled", true, false, true, kRed, [&] { fm.CaptionL(cv, c, "Left"); }, kGrey,
         kBlack},
        {"L hidden", true, true, false, kRed, [&] { fm.CaptionL(cv, c, "Left"); }, -1, kRed},
        {"L colour", false, true, true, kBlack, [&] { fm.CaptionL(cv, c, "Left", kRed); }, kRed,
         kBlack},
        {"R enabled", true, true, true, kRed, [&] { fm.CaptionR(cv, c, "Right"); }, kBlack, kBlack},
        {"R disabled", false, true, true, kRed, [&] { fm.CaptionR(cv, c, "Right"); }, kGrey,
         kBlack},
        {"R colour hidden", true, true, false, kBlack, [&] { fm.CaptionR(cv, c, "Right", kRed); },
         kRed, kBlack},
        {"T disabled", false, true, true, kRed, [&] { fm.CaptionT(cv, c, "TOP"); }, kGrey, kBlack},
        {"T colour enabled", true, true, true, kBlack, [&] { fm.CaptionT(cv, c, "TOP", kRed); },
         kRed, kRed},
        {"B enabled keeps", true, true, true, kRed, [&] { fm.CaptionB(cv, c, "Below"); }, kRed,
         kRed},
        {"B disabled", false, true, true, kRed, [&] { fm.CaptionB(cv, c, "Below"); }, kGrey,
         kBlack},
        {"LT enabled", true, true, true, kBlack, [&] { fm.CaptionLT(cv, c, "Top", "", kRed); },
         kRed, kRed},
        {"LT disabled", false, true, true, kBlack, [&] { fm.CaptionLT(cv, c, "Top", "", kRed); },
         kGrey, kBlack},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        c->setEnabled(r.enabled);
        // Disabling only the form leaves the control's own flag true, yet "L parent disabled"
        // still expects grey.
        form->setEnabled(r.parentEnabled);
        c->setVisible(r.visible);
        bm.fillBytes(0xFF);
        cv.font().setColor(r.before);
        r.draw();
        // Only "L hidden" expects no ink; "R colour hidden" passes an explicit colour and is drawn
        // in red although the control is invisible.
        if (r.ink < 0)
            EXPECT_TRUE(ink().isEmpty());
        else
            EXPECT_GT(count(r.ink), 10);
        EXPECT_EQ(cv.font().color(), r.after);
    }
    // The comparisons below need the normal state again, since the last row left the control
    // disabled.
    form->setEnabled(true);
    c->setEnabled(true);
    c->setVisible(true);

    // The control forms draw exactly what the box forms draw on the control's bounds.
    const auto same = [&](const Draw& byControl, const Draw& byBox) {
        bm.fillBytes(0xFF);
        // Caption calls may change the font colour, so each side starts again from black on white.
        cv.font().setColor(kBlack);
        byControl();
        const Bitmap one = bm;
        bm.fillBytes(0xFF);
        cv.font().setColor(kBlack);
        byBox();
        return std::equal(one.bits(), one.bits() + one.sizeBytes(), bm.bits());
    };
    TRect down = c->boundsRect();
    // The box becomes 100,70..150,90, matching the vertical shift of 30 passed to the control
    // form.
    down.offset(0, 30);
    EXPECT_TRUE(
        same([&] { fm.CaptionL(cv, 30, c, "Left"); }, [&] { fm.CaptionL(cv, down, "Left"); }));
    EXPECT_TRUE(same([&] { fm.CaptionR(cv, c, "Right"); },
                     [&] { fm.CaptionR(cv, c->boundsRect(), "Right"); }));
    EXPECT_TRUE(
        same([&] { fm.CaptionT(cv, c, "TOP"); }, [&] { fm.CaptionT(cv, c->boundsRect(), "TOP"); }));
    EXPECT_TRUE(same([&] { fm.CaptionB(cv, c, "Below"); },
                     [&] { fm.CaptionB(cv, c->boundsRect(), "Below"); }));
}

TEST_F(ControlText, CaptionLTStandsRightAlignedLeftOfTheControlWithASecondLineBelow) {
    TfontMan& fm = *fontman;
    // Half the 14-point size left of the control: 100 - 7 = 93. The ink must end between 90 and
    // 93.
    const int32_t x = c->left() - 14 / 2;
    fm.CaptionLT(cv, c, "Top");
    const TRect one = ink();
    EXPECT_LE(one.right, x);
    EXPECT_GE(one.right, x - 3);
    EXPECT_LT(one.top, c->top() + 14); // centred on the first 2 x font size pixels
    EXPECT_GT(one.bottom, c->top() + 14);
    EXPECT_EQ(dc.textAlign(), static_cast<uint32_t>(TA_LEFT | TA_TOP));

    bm.fillBytes(0xFF);
    fm.CaptionLT(cv, c, "Top", "second");
    const TRect two = ink();
    EXPECT_LE(two.right, x);
    // The limit is 40 + 28 + 8 = 76. The ink box spans both lines, so its bottom comes from the
    // second, while the unchanged top shows that the first did not move.
    EXPECT_GE(two.bottom, c->top() + 2 * 14 + 8); // the second line's capitals start there
    EXPECT_EQ(two.top, one.top);
}

TEST_F(ControlText, StripsBesideAControlAreRepaintedAndNothingElse) {
    // The control at 100..150 x 40..60 in a 300 x 120 form; after each call only the strip
    // repaints in the form's new colour.
    using Call = std::function<void()>;
    const HWND win = form->handle();
    const struct Row {
        const char* name;
        Call call;
        TRect strip;
    } rows[] = {
        {"InvalidateL", [&] { TfontMan::InvalidateL(c); }, {0, 40, 100, 60}},
        {"InvalidateR", [&] { TfontMan::InvalidateR(c); }, {150, 40, 300, 60}},
        {"refreshL", [&] { TfontMan::refreshL(win, c); }, {0, 40, 100, 60}},
        {"refreshR", [&] { TfontMan::refreshR(win, c); }, {150, 40, 300, 60}},
    };
    // Tracks the colour the whole form shows at the start of each row.
    int32_t colour = kBlue;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const int32_t previous = colour;
        colour = colour == kBlue ? kRed : kBlue;
        // Setting the field repaints nothing by itself; the old colour stays until an area is
        // invalidated.
        form->fill = colour;
        r.call();
        app->processMessages();
        const Bitmap shot = shown();
        // Every second pixel is enough for strips 20 high. Row 60 is sampled too and must count as
        // outside, as the strip's bottom edge is exclusive.
        for (int32_t y = 0; y < 120; y += 2)
            for (int32_t x = 0; x < 300; x += 2) {
                if (x >= 100 && x < 150 && y >= 40 && y < 60)
                    continue; // the control itself
                const bool inStrip = r.strip.contains({x, y});
                // ASSERT stops at the first wrong pixel instead of reporting thousands.
                ASSERT_EQ(shot.pixel(x, y), inStrip ? colour : previous) << x << "," << y;
            }
        // Repaint the whole form in the new colour for the next row.
        form->invalidate();
        app->processMessages();
    }

    // A hidden control's strips are left alone by refreshL/R.
    c->setVisible(false);
    // Hiding the control uncovers part of the form; that repaint must finish in the old colour
    // before the sample is taken.
    app->processMessages();
    // One sample serves both strips because the form is a single colour here: after four
    // alternations it is blue, so the next fill is red.
    const int32_t before = shown().pixel(10, 50);
    form->fill = before == kBlue ? kRed : kBlue;
    TfontMan::refreshL(win, c);
    TfontMan::refreshR(win, c);
    app->processMessages();
    EXPECT_EQ(shown().pixel(10, 50), before);
    EXPECT_EQ(shown().pixel(200, 50), before);
}

} // namespace
} // namespace qv::test::TextDraw_controls_test

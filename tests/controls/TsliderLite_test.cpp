/*
 * Exercises a slider that draws itself into its own bitmap, with a down box, a track with a thumb,
 * an up box and a value area side by side. Some tests set fields and read back values, positions
 * and pixels directly; others drive the mouse through the test backend and count the change and
 * track events. The slider sits at (10, 10) on the form, so the mouse tests add 10 to its own
 * coordinates. Events that go through the queue need processMessages() before their effect is
 * checked.
 */
#include "ControlsFixture.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "controls/TsliderLite.h"
#include "controls/TvalueEdit.h"
#include "foundation/r_colour.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace qv::test::TsliderLite_test {
namespace {

using plat::TObject;

// Colour of both arrows and the thumb while the slider is enabled; the filled part of the track is
// a faded shade of it.
constexpr TColor kArrow = 0xEAC8AC;

class TsliderLiteTest : public ControlsFixture {
protected:
    // The handlers are attached before a test sets a value, so the counters would also show events
    // raised by the setters.
    TsliderLite* make(int32_t w, int32_t h) {
        auto* s = new TsliderLite(form.get());
        s->setBounds(10, 10, w, h);
        s->onChange = {this, &TsliderLiteTest::changed};
        s->onTrack = {this, &TsliderLiteTest::tracked};
        return s;
    }
    // Reads the slider's bitmap, not the screen, so x and y are relative to the slider and no
    // repaint of the form is needed.
    [[nodiscard]] static TColor px(const TsliderLite& s, int32_t x, int32_t y) {
        return s.bitmap().bitmap().pixel(x, y);
    }

public:
    void changed(TObject*) { ++changes; }
    void tracked(TObject*) { ++tracks; }
    int changes = 0;
    int tracks = 0;
};

TEST_F(TsliderLiteTest, StartValuesAndDecimals) {
    TsliderLite* s = make(200, 20);
    EXPECT_EQ(s->fstep, 1);
    EXPECT_EQ(s->thumbW, 8);
    EXPECT_EQ(s->backColour, dlgColour);
    EXPECT_TRUE(s->withHint());
    // The step becomes ten to the power of minus the decimals: 2 gives 0.01 and 1 gives 0.1.
    s->setDec(2);
    EXPECT_DOUBLE_EQ(s->fstep, 0.01);
    s->setDec(0);
    EXPECT_DOUBLE_EQ(s->fstep, 0.01) << "0 decimals leave the step";
    s->setDec(1);
    EXPECT_DOUBLE_EQ(s->fstep, 0.1);
}

TEST_F(TsliderLiteTest, ValuesScalesAndTexts) {
    // The defaults describe a plain 0 to 100 slider; a case names just the fields in which it
    // differs.
    struct Case {
        const char* name = "";
        double min = 0;
        double max = 100;
        int32_t dec = 0;
        bool logarithmic = false;
        bool allowHigher = false;
        double set = 0;
        double value = 0;
        const char* text = "";
    };
    const Case cases[] = {
        {.name = "percent units by default", .set = 50, .value = 50, .text = "50%"},
        {.name = "one decimal rounds to the step",
         .dec = 1,
         .set = 0.26,
         .value = 0.3,
         .text = "0.3%"},
        {.name = "clamped to max", .set = 150, .value = 100, .text = "100%"},
        {.name = "NaN is min", .set = std::nan(""), .value = 0, .text = "0%"},
        {.name = "above max kept", .allowHigher = true, .set = 250, .value = 250, .text = "250%"},
        {.name = "log keeps no percent",
         .min = 1,
         .max = 1000,
         .logarithmic = true,
         .set = 10,
         .value = 10,
         .text = "10"},
        {.name = "log at max",
         .min = 1,
         .max = 1000,
         .logarithmic = true,
         .set = 1000,
         .value = 1000,
         .text = "1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TsliderLite* s = make(300, 20);
        s->min = c.min;
        s->max = c.max;
        s->setDec(c.dec);
        s->logarithmic = c.logarithmic;
        s->allowHigher = c.allowHigher;
        // Set last, because clamping and rounding depend on the limits, decimals and scale above.
        // With one decimal, 0.26 is 2.6 steps of 0.1, which rounds to 3 steps, or 0.3.
        s->setPos(c.set);
        EXPECT_NEAR(s->getPos(), c.value, 1e-9);
        EXPECT_EQ(os->DoubleToStr(c.dec, s->raw) + s->units, c.text);
        // The thumb's travel in pixels: the track's width less the thumb's own.
        const int32_t w = s->box.right - s->box.left - s->thumbW;
        if (c.allowHigher) {
            // The thumb stops at the end of the track.
            EXPECT_EQ(s->thumb.left, s->thumbW + w - 1);
        }
        if (c.logarithmic && c.set == 10) {
            // The scale maps the range onto 1 to 100 and takes the logarithm, so t is 0 at min and
            // 1 at max. For 10 in 1..1000: 1 + 99 * 9 / 999 = 1.892, and log(1.892) / log(100) =
            // 0.138.
            const double t = std::log(1 + 99.0 * 9 / 999) / std::log(100.0);
            EXPECT_NEAR(t, 0.138, 0.001);
            EXPECT_EQ(s->getX(10), s->thumbW + std::lround(w * t));
            // getV takes x as the thumb's left edge on this scale.
            EXPECT_NEAR(s->getV(s->getX(10)), 10, 0.2);
        }
        // Each case makes its own slider at the same place, so the old one has to go first.
        delete s;
    }
}

TEST_F(TsliderLiteTest, ScaleWithoutRoomGivesTheMinimum) {
    TsliderLite* s = make(200, 20);
    s->rightMargin = 20;
    s->min = 5;
    s->max = 5;
    s->setPos(9);
    // With max equal to min there is no range to divide by: every value maps to the track's start
    // and every x back to min.
    EXPECT_EQ(s->getX(7), s->box.left);
    EXPECT_EQ(s->getV(120), 5);
    // A slider narrower than its thumb.
    s->max = 100;
    // The margin takes 20 of the 30 pixels, and the rest cannot hold the boxes and a thumb, so the
    // thumb has no travel.
    s->setBounds(10, 10, 30, 20);
    s->setPos(50);
    EXPECT_LE(s->box.right - s->box.left, s->thumbW);
    EXPECT_EQ(s->getX(50), s->box.left);
    EXPECT_EQ(s->getV(3), 5);
    // Linear getV takes x as the thumb's centre.
    s->setBounds(10, 10, 200, 20);
    s->min = 0;
    s->setPos(0);
    const int32_t w = s->box.right - s->box.left - s->thumbW;
    // Half a thumb is taken off x before scaling. With a travel of 16, x = 8 + 4 + 8 = 20 gives
    // 50. Using w / 2 on both sides keeps the check exact when w is odd.
    EXPECT_DOUBLE_EQ(s->getV(s->thumbW + s->thumbW / 2 + w / 2), 100.0 * (w / 2) / w);
}

// A slider of 60 x 12 with a 20-pixel margin at 50 of 0..100, its pixels worked out by hand:
// down box (0,1)-(9,11), up box (30,1)-(40,11), track (8,1)-(32,11), w = 16, A = 16, filled part
// (8,1)-(16,11), thumb (15,0)-(24,12), arrows with m = 4 about y = 6.
TEST_F(TsliderLiteTest, SmallSliderPixels) {
    TsliderLite* s = make(60, 12);
    s->rightMargin = 20;
    // Green occurs nowhere else in the slider, so a background pixel cannot be mistaken for a
    // part. It is assigned before setPos() so that the drawing checked below uses it.
    s->backColour = 0x00FF00;
    s->setPos(50);
    const TColor fill = r_colour::FadeColour(kArrow, 0xFFFFFF, 70);
    struct Px {
        int32_t x = 0;
        int32_t y = 0;
        TColor c = 0;
        const char* what = "";
    };
    // Right and bottom edges are exclusive: the thumb (15,0)-(24,12) has its right outline at x =
    // 23. Neighbours overlap, and the up box, starting at 30, covers the last two columns of the
    // track, which ends at 32.
    const Px cases[] = {
        {0, 0, 0x00FF00, "background above the down box"},
        {0, 1, 0, "down box outline"},
        {3, 6, kArrow, "left arrow"},
        {4, 2, 0xFFFFFF, "down box beside the arrow"},
        {8, 5, 0, "filled part outline"},
        {12, 5, fill, "filled part"},
        {12, 1, 0, "filled part top"},
        {15, 5, 0, "thumb left"},
        {19, 0, 0, "thumb top"},
        {19, 5, kArrow, "thumb"},
        {23, 5, 0, "thumb right"},
        {26, 5, 0xFFFFFF, "track"},
        {26, 1, 0x808080, "track top"},
        {30, 5, 0, "up box left"},
        {31, 5, 0xFFFFFF, "up box beside the arrow"},
        {35, 6, kArrow, "right arrow"},
        {39, 5, 0, "up box right"},
        {45, 0, 0x00FF00, "background right of the up box"},
    };
    for (const Px& p : cases)
        EXPECT_EQ(px(*s, p.x, p.y), p.c) << p.what << " at " << p.x << "," << p.y;
    // The value area starts where the up box ends and fills the 20-pixel margin.
    EXPECT_EQ(s->editBox, (TRect{40, 1, 60, 11}));

    // Disabled: grey outlines and a grey thumb; the value stays.
    s->setEnable(false);
    EXPECT_FALSE(s->enabled());
    EXPECT_EQ(px(*s, 19, 5), 0xC0C0C0);
    EXPECT_EQ(px(*s, 15, 5), 0x808080);
    EXPECT_EQ(px(*s, 12, 5), 0xDCDCDC);
    EXPECT_EQ(px(*s, 26, 5), 0xFAFAFA);
    EXPECT_EQ(px(*s, 35, 6), 0xC0C0C0);
    EXPECT_DOUBLE_EQ(s->getPos(), 50);
}

TEST_F(TsliderLiteTest, MixedLookKeepsTheValueInBothScales) {
    for (const bool logarithmic : {false, true}) {
        SCOPED_TRACE(logarithmic ? "logarithmic" : "linear");
        TsliderLite* s = make(200, 20);
        s->logarithmic = logarithmic;
        s->setPos(30);
        const double before = s->getPos();
        // Must be bare track in both scales. At 30 of 0..100 the logarithmic thumb is already
        // about 74 % along, still well short of the end, and 3 pixels in from the edge keeps clear
        // of the overlapping up box.
        const int32_t x = s->box.right - 3;
        s->setVarious(true);
        EXPECT_EQ(px(*s, x, 10), varColour);
        EXPECT_DOUBLE_EQ(s->getPos(), before);
        s->setVarious(false);
        EXPECT_EQ(px(*s, x, 10), 0xFFFFFF);
        EXPECT_DOUBLE_EQ(s->getPos(), before);
        delete s;
    }
}

TEST_F(TsliderLiteTest, DragBoxesAndEditor) {
    TsliderLite* s = make(200, 20);
    s->setPos(10);
    app->processMessages();
    const int32_t y = 10 + 10;
    // A press in the track sets the value there and confines the pointer to the track.
    moveTo(10 + s->getX(40) + s->thumbW / 2, y);
    // The pointer is at the thumb's centre for 40, as the linear scale expects; whole pixels make
    // the value approximate, hence the tolerance of 1.
    down();
    EXPECT_TRUE(s->dragging);
    EXPECT_NEAR(s->getPos(), 40, 1);
    ASSERT_TRUE(app->cursorClip().has_value());
    EXPECT_EQ(app->cursorClip()->left, 10 + s->box.left);
    moveTo(10 + s->getX(70) + s->thumbW / 2, y);
    // The press and the first move together raise one track event.
    EXPECT_EQ(tracks, 1);
    EXPECT_NEAR(s->getPos(), 70, 1);
    // The pointer cannot leave the track while dragging.
    moveTo(400, y);
    EXPECT_LT(hb->pointer().x, 10 + s->box.right);
    up();
    EXPECT_FALSE(s->dragging);
    EXPECT_FALSE(app->cursorClip().has_value());
    EXPECT_EQ(changes, 1);
    // The pointer was held at the track's right end, more than half a thumb beyond the last thumb
    // position, so the value is clamped to max. The whole drag raised a single change, at the
    // release.
    EXPECT_DOUBLE_EQ(s->getPos(), 100);

    // The increase box at the maximum keeps the maximum and still reports a change.
    hb->click(10 + s->upBox.left + 2, y);
    app->processMessages();
    EXPECT_EQ(changes, 2);
    EXPECT_DOUBLE_EQ(s->getPos(), 100);
    hb->click(10 + s->downBox.left + 3, y);
    app->processMessages();
    EXPECT_EQ(changes, 3);
    EXPECT_DOUBLE_EQ(s->getPos(), 99);

    // A click on the value opens the editor; with allowHigher it takes up to 2147483647.
    s->allowHigher = true;
    // Kept outside the script, since the editor is closed by the time it is checked.
    double editorMax = 0;
    hb->script([&] {
        auto* v = dynamic_cast<TvalueEdit*>(app->activeForm());
        ASSERT_NE(v, nullptr);
        editorMax = v->max;
        // 250 is above the slider's max of 100 and is accepted because of allowHigher.
        v->edit->setText("250");
        const TPoint p = v->okbut->clientToScreen({v->okbut->width() / 2, v->okbut->height() / 2});
        hb->click(p.x, p.y);
    });
    hb->click(10 + s->editBox.left + 5, y);
    app->processMessages();
    EXPECT_EQ(editorMax, 2147483647.0);
    EXPECT_DOUBLE_EQ(s->getPos(), 250);
    EXPECT_EQ(changes, 4);
    // A right-click opens it too; Cancel changes nothing.
    hb->script([&] {
        auto* v = dynamic_cast<TvalueEdit*>(app->activeForm());
        ASSERT_NE(v, nullptr);
        const TPoint p =
            v->cancelBut->clientToScreen({v->cancelBut->width() / 2, v->cancelBut->height() / 2});
        hb->click(p.x, p.y);
    });
    hb->click(10 + 50, y, plat::ui::PointerButton::Right);
    app->processMessages();
    // The right press also leaves the thumb alone: the value does not jump to the one under the
    // pointer.
    EXPECT_DOUBLE_EQ(s->getPos(), 250);
    EXPECT_EQ(changes, 4);
}

TEST_F(TsliderLiteTest, HoverHintShowsTheValueOverTheTrack) {
    TsliderLite* s = make(200, 20);
    s->setPos(0);
    app->processMessages();
    moveTo(10 + s->getX(50) + s->thumbW / 2, 20);
    EXPECT_TRUE(s->showHint());
    // The slider's value is 0, so the hint gives the value under the pointer, not the current one.
    EXPECT_EQ(s->hint(), "50%");
    moveTo(10 + s->editBox.left + 3, 20);
    EXPECT_FALSE(s->showHint());
    s->setWithHint(false);
    // Back over the track, where the hint did show before, so its absence comes from
    // setWithHint(false).
    moveTo(10 + s->getX(50) + s->thumbW / 2, 20);
    EXPECT_FALSE(s->showHint());
}

} // namespace
} // namespace qv::test::TsliderLite_test

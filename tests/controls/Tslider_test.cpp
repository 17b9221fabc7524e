/*
 * Exercises a slider with a bar, a number box and a column of arrows, and the pop-up that edits a
 * single value. The slider fixture stores the position at each change event, so a test can check
 * how often a change was raised as well as its value. Mouse, keys and time come from the test
 * backend, and delays run on its clock through advance(). The pop-up tests queue a script before
 * execute(), because that call does not return until the pop-up is closed.
 */
#include "ControlsFixture.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "controls/Tslider.h"
#include "controls/TvalueEdit.h"
#include "foundation/Tos.h"
#include "platform/ui/Application.h"
#include "platform/ui/CustomEdit.h"
#include "platform/ui/Timer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace qv::test::Tslider_test {
namespace {

using plat::TObject;

// Fill colour of a bar that has no gradient set; barPixels() looks for exactly this value.
constexpr TColor kBar = 172 | (200 << 8) | (234 << 16);

class TsliderTest : public ControlsFixture {
public:
    // Reads the position inside the event, so the list holds what a listener would see at that
    // moment.
    void changed(TObject*) { positions.push_back(s->getpos()); }

protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        s = new Tslider(form.get());
        s->setBounds(10, 20, 260, 20);
        s->onChange = {this, &TsliderTest::changed};
        // Handles the pending layout and paint events before a test sends its own input.
        app->processMessages();
    }
    // A point of the slider's client area on the screen (the form sits at 0, 0).
    void at(int32_t x, int32_t y = 10) { moveTo(10 + x, 20 + y); }
    // Percent of the bar's width as a whole pixel. In the default range of 0 to 100, percent and
    // position are the same number, apart from this rounding.
    [[nodiscard]] int32_t xAt(double percent) const {
        return static_cast<int32_t>(std::lround(s->getBarRight() * percent / 100));
    }
    [[nodiscard]] int barPixels() {
        // Without this a pending repaint would be missing from the shot.
        app->processMessages();
        const plat::gfx::Bitmap b = shot();
        int n = 0;
        for (int32_t y = 20; y < 40; ++y)
            for (int32_t x = 10; x < 10 + s->getBarRight(); ++x)
                n += b.pixel(x, y) == kBar;
        return n;
    }

    Tslider* s = nullptr;
    std::vector<double> positions;
};

TEST_F(TsliderTest, ReleaseOverTheBarSnapsWithinTheTolerance) {
    struct Case {
        const char* name = "";
        double percent = 0;
        int32_t tolerance = 0;
        double expected = 0;
    };
    // The tolerance is a zone at each end of the bar. With 3, positions from 97 up go to max and
    // those up to 3 go to min, so 98 snaps and 96 does not.
    const Case cases[] = {
        {.name = "98 % snaps to max", .percent = 98, .tolerance = 3, .expected = 100},
        {.name = "2 % snaps to min", .percent = 2, .tolerance = 3, .expected = 0},
        {.name = "50 % stays", .percent = 50, .tolerance = 3, .expected = 50},
        {.name = "96 % is outside a 3 % zone", .percent = 96, .tolerance = 3, .expected = 96},
        {.name = "no tolerance keeps 98 %", .percent = 98, .tolerance = 0, .expected = 98},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        positions.clear();
        s->tolerance = c.tolerance;
        at(xAt(c.percent));
        down();
        EXPECT_TRUE(positions.empty()) << "a press alone raises nothing";
        up();
        ASSERT_EQ(positions.size(), 1U);
        // The pointer lands on a whole pixel, so a value that does not snap is only near the
        // percentage asked for.
        EXPECT_NEAR(s->getpos(), c.expected, 0.5);
        if (c.expected == 100 || c.expected == 0) {
            // A snapped value must be the limit itself, not merely close to it.
            EXPECT_EQ(s->getpos(), c.expected);
        }
    }
}

TEST_F(TsliderTest, NumberBoxParsesByFormat) {
    struct Case {
        const char* name = "";
        int32_t format = 0;
        int32_t decplaces = 0;
        const char* text = "";
        bool focused = false;
        double position = 0;
        size_t changes = 0;
    };
    // Format 0 reads a number, 1 a time as hours and minutes, 2 a number with at most one percent
    // sign. A time becomes hours: 7:45 is 7 + 45 / 60 = 7.75. Hours end at 23 and minutes at 59,
    // and both parts are required. Refused text leaves the position at 50 and raises no change,
    // while a number above max is clamped and does raise one.
    const Case cases[] = {
        {.name = "150 into 0-100",
         .format = 0,
         .text = "150",
         .focused = true,
         .position = 100,
         .changes = 1},
        {.name = "a number",
         .format = 0,
         .text = "12",
         .focused = true,
         .position = 12,
         .changes = 1},
        {.name = "letters", .format = 0, .text = "abc", .focused = true, .position = 50},
        {.name = "not focused: no change",
         .format = 0,
         .text = "12",
         .focused = false,
         .position = 50},
        {.name = "7:45",
         .format = 1,
         .text = "7:45",
         .focused = true,
         .position = 7.75,
         .changes = 1},
        {.name = "0:05",
         .format = 1,
         .text = "0:05",
         .focused = true,
         .position = 5.0 / 60,
         .changes = 1},
        {.name = "24:00 refused", .format = 1, .text = "24:00", .focused = true, .position = 50},
        {.name = "7:60 refused", .format = 1, .text = "7:60", .focused = true, .position = 50},
        {.name = ":30 refused", .format = 1, .text = ":30", .focused = true, .position = 50},
        {.name = "7 refused", .format = 1, .text = "7", .focused = true, .position = 50},
        {.name = "35%", .format = 2, .text = "35%", .focused = true, .position = 35, .changes = 1},
        {.name = "35", .format = 2, .text = "35", .focused = true, .position = 35, .changes = 1},
        {.name = "35%% refused", .format = 2, .text = "35%%", .focused = true, .position = 50},
        {.name = "other formats never parse",
         .format = 3,
         .text = "20",
         .focused = true,
         .position = 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s->format = c.format;
        s->decplaces = c.decplaces;
        // The format is set first, since setpos() also rewrites the box's text. The list is
        // cleared afterwards so that it counts the edit alone.
        s->setpos(50);
        positions.clear();
        // Text in the box counts as input while the box has the focus; otherwise it is taken as
        // display, and the position stays.
        if (c.focused)
            s->edit->setFocus();
        else
            s->setFocus();
        app->processMessages();
        s->edit->setText(c.text);
        app->processMessages();
        EXPECT_DOUBLE_EQ(s->getpos(), c.position);
        EXPECT_EQ(positions.size(), c.changes);
    }
}

TEST_F(TsliderTest, TypingIntoTheBoxChangesOncePerKeyAndClampsTheValue) {
    s->edit->setFocus();
    // The first key then replaces the shown number instead of adding to it.
    s->edit->selectAll();
    hb->typeText("150");
    app->processMessages();
    // The keys give 1, 15 and 150. The last is clamped to 100, and the box is rewritten to match.
    EXPECT_EQ(positions, (std::vector<double>{1, 15, 100}));
    EXPECT_EQ(s->edit->text(), "100");
}

TEST_F(TsliderTest, TypingWithADelayChangesOnceAfterTheEditDelay) {
    // A delay other than 0 makes the box wait as well, but not for this period: the box has its
    // own.
    s->delayPeriod = 300;
    s->edit->setFocus();
    s->edit->selectAll();
    hb->typeText("4");
    hb->advance(100);
    hb->typeText("2");
    // The wait starts again with the second key. Counted from the first key, it would have ended
    // 700 ms into this step.
    hb->advance(799);
    EXPECT_TRUE(positions.empty()) << "the box waits 800 ms when editDelayPeriod is 0";
    hb->advance(1);
    EXPECT_EQ(positions, (std::vector<double>{42}));
    // The change is raised once and does not repeat while the box is left alone.
    hb->advance(2000);
    EXPECT_EQ(positions.size(), 1U);
}

TEST_F(TsliderTest, ArrowZonesSetTheirValueAndChangeOnce) {
    struct Case {
        const char* name = "";
        int32_t y = 0;
        int32_t decplaces = 0;
        double step = 0;
        double start = 0;
        double expected = 0;
        const char* zone = "";
    };
    // From top to bottom the zones are Max, Up, Down and Min. Up and Down move by one unit of the
    // last decimal: 1 with no decimals, 0.1 with one. A step then rounds the result: 5.1 is 20.4
    // steps of 0.25, which rounds to 20 steps, or 5 again.
    const Case cases[] = {
        {.name = "Max", .y = 1, .start = 5, .expected = 100, .zone = "Max: "},
        {.name = "Up with one decimal",
         .y = 6,
         .decplaces = 1,
         .start = 5,
         .expected = 5.1,
         .zone = "Up: "},
        {.name = "Down with no decimals", .y = 12, .start = 5, .expected = 4, .zone = "Down: "},
        {.name = "Min", .y = 18, .start = 5, .expected = 0, .zone = "Min: "},
        {.name = "Up rounded to the step",
         .y = 6,
         .decplaces = 1,
         .step = 0.25,
         .start = 5,
         .expected = 5,
         .zone = "Up: "},
        {.name = "Up past max is clamped", .y = 6, .start = 100, .expected = 100, .zone = "Up: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s->decplaces = c.decplaces;
        // All cases share one slider, so a case without a step must set it back to 0.
        s->setStep(c.step);
        s->setpos(c.start);
        positions.clear();
        at(s->width() - 3, c.y);
        // Finding the zone's name at index 0 means that the hint starts with it.
        EXPECT_EQ(s->hint().rfind(c.zone, 0), 0U) << s->hint();
        down();
        up();
        // One change is raised even where the value stays the same, as with Up at max.
        ASSERT_EQ(positions.size(), 1U);
        EXPECT_NEAR(s->getpos(), c.expected, 1e-9);
        // Leaves the arrows, so that the next case enters its zone anew.
        at(s->width() - 20, 10);
    }
}

TEST_F(TsliderTest, DraggingWithADelayChangesOnceAfterTheLastMove) {
    s->delayPeriod = 500;
    // Rounds the pixel position to a whole number, which lets the value be compared exactly with
    // 40 below.
    s->setStep(1);
    at(xAt(10));
    down();
    for (double p : {20.0, 30.0, 40.0}) {
        at(xAt(p));
        hb->advance(100);
    }
    EXPECT_TRUE(s->dragging());
    EXPECT_TRUE(positions.empty());
    // The loop already advanced 100 ms after the last move, so this reaches 499 of the 500 ms and
    // the next step completes them. The earlier moves each restarted the wait.
    hb->advance(399);
    EXPECT_TRUE(positions.empty());
    hb->advance(1);
    ASSERT_EQ(positions.size(), 1U);
    EXPECT_DOUBLE_EQ(positions[0], 40);
    hb->advance(2000);
    EXPECT_EQ(positions.size(), 1U);
    up();
    EXPECT_EQ(positions.size(), 2U) << "the release is an action of its own";
    EXPECT_FALSE(s->dragging());
}

TEST_F(TsliderTest, DraggingWithoutADelayChangesOnEveryMove) {
    at(xAt(10));
    down();
    at(xAt(20));
    at(xAt(30));
    // Two moves, two changes: the press adds none.
    EXPECT_EQ(positions.size(), 2U);
    EXPECT_NEAR(s->getpos(), 30, 0.5);
    up();
}

TEST_F(TsliderTest, TheBarsConfinementIsAlwaysLifted) {
    // A second control that can take the focus away from the slider.
    auto* other = new plat::ui::TEdit(form.get());
    other->setParent(form.get());
    other->setBounds(10, 100, 80, 20);
    app->processMessages();
    struct Case {
        const char* name = "";
        std::function<void()> leave;
    };
    const Case cases[] = {
        {.name = "release over the bar", .leave = [&] { up(); }},
        {.name = "release at the bar's edge after a drag",
         .leave =
             [&] {
                 // Far outside the bar; the confined pointer stops at its edge, and the release
                 // happens there.
                 moveTo(390, 290);
                 up();
             }},
        {.name = "focus taken away",
         .leave =
             [&] {
                 other->setFocus();
                 app->processMessages();
             }},
        {.name = "the program loses the keyboard",
         .leave =
             [&] {
                 hb->activate(0);
                 // The loop frees the pointer once it has handled the batch of events.
                 hb->script([] {});
                 app->handleMessage();
             }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs the form active, and one of them takes the keyboard away from it.
        hb->activate(form->nativeWindow());
        app->processMessages();
        at(xAt(50));
        down();
        ASSERT_TRUE(hb->confinement().has_value());
        const TRect r = *hb->confinement();
        // In screen coordinates: the bar's full width, and from 3 to 17 of the slider's 20 pixels
        // in height, with the slider's top at 20.
        EXPECT_EQ(r, (TRect{10, 23, 10 + s->getBarRight(), 37}));
        c.leave();
        // The backend's confinement and the application's record of it are checked separately, as
        // both must be gone.
        EXPECT_FALSE(hb->confinement().has_value());
        EXPECT_FALSE(app->cursorClip().has_value());
        // The cases that take the focus or the keyboard away leave the button down. It is released
        // here so that the next case starts with a fresh press.
        if (hb->grabWindow() != 0)
            up();
    }
}

TEST_F(TsliderTest, ARangeOrABarOfNoWidthStaysAtTheMinimumAndShowsNoFill) {
    struct Case {
        const char* name = "";
        double min = 0;
        double max = 0;
        int32_t width = 0;
    };
    // Each case leaves nothing to divide by or no room to drag in: a range of 0, a bar of no
    // width, or a bar whose single pixel is also its start.
    const Case cases[] = {
        {.name = "max equals min", .min = 5, .max = 5, .width = 260},
        {.name = "no bar", .min = 0, .max = 100, .width = 50},
        {.name = "a bar of one pixel", .min = 0, .max = 100, .width = 51},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s->min = c.min;
        s->max = c.max;
        s->setBounds(10, 20, c.width, 20);
        s->setpos(c.min);
        app->processMessages();
        positions.clear();
        // Keeps the point inside the slider when the bar has no width, where getBarRight() - 1
        // below would be negative.
        at(std::max(0, s->getBarRight() / 2));
        down();
        at(std::max(0, s->getBarRight() - 1));
        up();
        EXPECT_EQ(s->getpos(), c.min);
        // Dividing a range of 0 by itself would give NaN, which would then spread to the drawing.
        EXPECT_FALSE(std::isnan(s->getpos()));
        EXPECT_EQ(barPixels(), 0);
        EXPECT_FALSE(hb->confinement().has_value());
    }
}

TEST_F(TsliderTest, BoxShowsThePositionByFormat) {
    struct Case {
        const char* name = "";
        int32_t format = 0;
        int32_t decplaces = 0;
        double step = 0;
        double position = 0;
        const char* text = "";
    };
    // A time turns the fraction into minutes: 7.1 is 7 hours and 0.1 * 60 = 6 minutes, padded to
    // 7:06. With a step of 5, 12.4 is 2.48 steps and shows as 10. The percent format ignores
    // decplaces, and the other formats drop the sign.
    const Case cases[] = {
        {.name = "fixed decimals", .format = 0, .decplaces = 2, .position = 12.5, .text = "12.50"},
        {.name = "rounded to the step", .format = 0, .step = 5, .position = 12.4, .text = "10"},
        {.name = "time", .format = 1, .position = 1.5, .text = "1:30"},
        {.name = "time with a leading 0", .format = 1, .position = 7.1, .text = "7:06"},
        {.name = "percent", .format = 2, .decplaces = 1, .position = 35, .text = "35%"},
        {.name = "other", .format = 5, .decplaces = 1, .position = 2.26, .text = "2.3"},
        {.name = "other without sign",
         .format = 5,
         .decplaces = 1,
         .position = -2.26,
         .text = "2.3"},
    };
    // Lets the case at -2.26 through; with the default minimum of 0 it would be clamped.
    s->min = -10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s->format = c.format;
        s->decplaces = c.decplaces;
        s->setStep(c.step);
        s->setpos(c.position);
        EXPECT_EQ(s->edit->text(), c.text);
        EXPECT_DOUBLE_EQ(s->getpos(), c.position) << "the stored position is not rounded";
    }
}

// Plain, gradient, faded-gradient and disabled sliders, and sliders at max and at min (one
// arrow greyed each), against the golden sheet. The arrows and the boxes' numbers are
// antialiased text: a pixel differs when a channel is off by more than 40, and at most 1 % of
// the pixels may differ.
TEST_F(TsliderTest, GoldenSheetOfLooks) {
    // Room for six rows 27 pixels apart: the last slider starts at 6 + 5 * 27 = 141 and ends at
    // 161. Row 0 is the fixture's own slider.
    form->setBounds(0, 0, 280, 170);
    s->setBounds(10, 6, 260, 20);
    s->setpos(30);
    auto make = [&](int32_t row, double pos) {
        auto* t = new Tslider(form.get());
        t->setBounds(10, 6 + row * 27, 260, 20);
        t->setpos(pos);
        return t;
    };
    Tslider* grad = make(1, 60);
    grad->bargrad1 = 0x0000FF;
    grad->bargrad2 = 0xFF0000;
    Tslider* faded = make(2, 45);
    faded->bargrad1 = 0x00C000;
    faded->bargrad2 = 0xC000C0;
    faded->barIntensity = 40;
    Tslider* off = make(3, 40);
    off->setEnabled(false);
    make(4, 100);
    make(5, 0);
    // The page sets the colours directly and asks for a repaint.
    grad->invalidate();
    faded->invalidate();
    app->processMessages();
    const plat::gfx::Bitmap sheet = shot();
    const int64_t differing = goldenDifference(sheet, "controls_slider_sheet_golden.png", 40);
    // A negative result would pass the upper limit below, so it is ruled out first. For a sheet of
    // 280 x 170 that limit is 476 pixels.
    EXPECT_GE(differing, 0);
    EXPECT_LE(differing, sheet.width() * sheet.height() / 100);
    // The arrows: the one at its end is grey, the other black.
    auto inkIn = [&](int32_t row, int32_t top, int32_t bottom, TColor colour) {
        int n = 0;
        for (int32_t y = 6 + row * 27 + top; y < 6 + row * 27 + bottom; ++y)
            for (int32_t x = 262; x < 270; ++x)
                n += sheet.pixel(x, y) == colour;
        return n;
    };
    EXPECT_GT(inkIn(4, 0, 8, 0xC0C0C0), 0) << "up arrow grey at max";
    EXPECT_EQ(inkIn(4, 0, 8, 0), 0);
    EXPECT_GT(inkIn(5, 12, 20, 0xC0C0C0), 0) << "down arrow grey at min";
    EXPECT_EQ(inkIn(5, 12, 20, 0), 0);
    EXPECT_GT(inkIn(0, 0, 8, 0) + inkIn(0, 12, 20, 0), 0) << "black arrows between the ends";
}

// The pop-up runs with the test form as the application's main form. It is cleared before the base
// class tears down, so the application keeps no pointer to a form that is about to go.
class TvalueEditTest : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        app->setMainForm(form.get());
    }
    void TearDown() override {
        app->setMainForm(nullptr);
        ControlsFixture::TearDown();
    }
};

TEST_F(TvalueEditTest, OkIsEnabledExactlyWithinTheRange) {
    TvalueEdit v;
    v.min = 1;
    v.max = 10;
    v.value = 5;
    struct Case {
        const char* text = "";
        bool ok = false;
        double value = 0;
    };
    // The cases build on each other: refused text leaves the value of the last accepted one, so
    // "abc" still shows 1 and "10.01" shows 9.5. Both limits belong to the range.
    const Case cases[] = {
        {"0", false, 5},   {"11", false, 5}, {"10", true, 10},   {"1", true, 1},
        {"abc", false, 1}, {"", false, 1},   {"9.5", true, 9.5}, {"10.01", false, 9.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Setting the text is enough to check it; the pop-up need not be shown.
        v.edit->setText(c.text);
        EXPECT_EQ(v.okbut->enabled(), c.ok);
        EXPECT_DOUBLE_EQ(v.value, c.value);
        // The box turns red while its text is refused and white again once it is accepted.
        EXPECT_EQ(v.edit->color(), c.ok ? 0xFFFFFF : (255 | (26 << 8) | (26 << 16)));
    }
}

TEST_F(TvalueEditTest, ExecuteAtThePointerShowsTheValueAndReturnsOk) {
    TvalueEdit v;
    v.min = 1;
    v.max = 10;
    v.value = 5;
    v.decplaces = 1;
    v.units = "mm";
    moveTo(100, 150);
    std::string shown;
    bool okAtStart = false;
    TRect placed;
    // Copies what the open pop-up shows into locals, which are compared after execute() has
    // returned.
    hb->script([&] {
        shown = v.edit->text();
        okAtStart = v.okbut->enabled();
        placed = v.boundsRect();
        v.edit->setText("7");
        const TPoint p = v.okbut->clientToScreen({v.okbut->width() / 2, v.okbut->height() / 2});
        hb->click(p.x, p.y);
    });
    EXPECT_EQ(v.execute(), 1);
    EXPECT_EQ(shown, "5.0");
    EXPECT_TRUE(okAtStart);
    EXPECT_EQ(placed.left, 100);
    // The pop-up's left edge is at the pointer, and its height is centred on it.
    EXPECT_EQ(placed.top, 150 - v.height() / 2);
    EXPECT_DOUBLE_EQ(v.value, 7);
}

// Enter in the box confirms a value within the range, as OK does; out of the range it does
// nothing and the pop-up stays.
TEST_F(TvalueEditTest, EnterConfirmsAValidValue) {
    TvalueEdit v;
    v.min = 0;
    v.max = 1000000;
    v.value = 27700;
    hb->script([&] {
        v.edit->setFocus();
        v.edit->setText("2157");
        hb->pressKey(plat::ui::VK_RETURN, "\r");
    });
    EXPECT_EQ(v.execute(), 1);
    EXPECT_DOUBLE_EQ(v.value, 2157);

    bool stillShown = false;
    // The second run reuses the pop-up, which now holds 2157. Typing and looking are two scripts,
    // so that the key press can take effect before visible() is read.
    hb->script([&] {
        v.edit->setFocus();
        v.edit->setText("2000000");
        hb->pressKey(plat::ui::VK_RETURN, "\r");
    });
    hb->script([&] {
        stillShown = v.visible();
        const TPoint p =
            v.cancelBut->clientToScreen({v.cancelBut->width() / 2, v.cancelBut->height() / 2});
        // Cancel ends execute(), which would otherwise keep waiting, since Enter did not close the
        // pop-up.
        hb->click(p.x, p.y);
    });
    EXPECT_NE(v.execute(), 1);
    EXPECT_TRUE(stillShown);
    // The refused 2000000 was not stored, so the value confirmed in the first run remains.
    EXPECT_DOUBLE_EQ(v.value, 2157);
}

} // namespace
} // namespace qv::test::Tslider_test

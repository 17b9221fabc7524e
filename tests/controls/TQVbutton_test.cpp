/*
 * Checks a button's behaviour and its drawing on a headless form. Gestures are made with moveTo,
 * down and up, and the handlers append to trail, so both the number and the order of events can be
 * compared. Drawing is checked by setting fields, letting the button repaint and reading pixels
 * from shot(). Colours have red in the lowest byte. State 513 is pressed and 514 released
 * throughout.
 */
#include "ControlsFixture.h"

#include "controls/TQVbutton.h"
#include "foundation/TQVcontrol.h"
#include "foundation/Tos.h"
#include "foundation/r_colour.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "support/BitmapInk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::test::TQVbutton_test {
namespace {

using plat::TObject;

class TQVbuttonTest : public ControlsFixture {
protected:
    // Puts a button with both handlers on the form; with the defaults it covers x 20 to 100 and y
    // 20 to 44, which is why (40, 30) hits it in the tests.
    Tbutton* make(int32_t l = 20, int32_t t = 20, int32_t w = 80, int32_t h = 24) {
        auto* b = new Tbutton(form.get());
        b->setBounds(l, t, w, h);
        b->onClick = {this, &TQVbuttonTest::clicked};
        b->onOption = {this, &TQVbuttonTest::optioned};
        app->processMessages();
        return b;
    }

public:
    void clicked(TObject*) { trail.push_back("click"); }
    void optioned(TObject*) { trail.push_back("option"); }
    // Throws from inside the paint; its text is looked for in the log. It is public so that a test
    // body, which is a derived class, can name it as a member pointer.
    void failingDraw(TObject*, TObject*, bool, TRect) { throw std::runtime_error("no ink"); }
    std::vector<std::string> trail;
};

TEST_F(TQVbuttonTest, MouseGesturesClickToggleOrIgnore) {
    struct Case {
        const char* name;
        bool stateBut;
        bool quickBut;
        bool enabled;
        int presses;
        TPoint releaseAt;
        int clicks;
        int32_t finalState;
    };
    // Releasing far outside the button at (300, 250) still counts as a click. A state button keeps
    // its new state after the release, so one press ends at 513 and a second brings it back to
    // 514. Quick and disabled buttons report no click and end released.
    const Case cases[] = {
        {.name = "click inside",
         .stateBut = false,
         .quickBut = false,
         .enabled = true,
         .presses = 1,
         .releaseAt = {40, 30},
         .clicks = 1,
         .finalState = 514},
        {.name = "drag off and release",
         .stateBut = false,
         .quickBut = false,
         .enabled = true,
         .presses = 1,
         .releaseAt = {300, 250},
         .clicks = 1,
         .finalState = 514},
        {.name = "state button once",
         .stateBut = true,
         .quickBut = false,
         .enabled = true,
         .presses = 1,
         .releaseAt = {40, 30},
         .clicks = 1,
         .finalState = 513},
        {.name = "state button twice",
         .stateBut = true,
         .quickBut = false,
         .enabled = true,
         .presses = 2,
         .releaseAt = {40, 30},
         .clicks = 2,
         .finalState = 514},
        {.name = "quick button",
         .stateBut = false,
         .quickBut = true,
         .enabled = true,
         .presses = 1,
         .releaseAt = {40, 30},
         .clicks = 0,
         .finalState = 514},
        {.name = "disabled",
         .stateBut = false,
         .quickBut = false,
         .enabled = false,
         .presses = 1,
         .releaseAt = {40, 30},
         .clicks = 0,
         .finalState = 514},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trail.clear();
        Tbutton* b = make();
        b->isStateBut = c.stateBut;
        b->isQuickBut = c.quickBut;
        b->setEnabled(c.enabled);
        for (int i = 0; i < c.presses; ++i) {
            moveTo(40, 30);
            down();
            if (!c.quickBut && c.enabled && !c.stateBut) {
                EXPECT_EQ(b->state(), 513);
            }
            moveTo(c.releaseAt.x, c.releaseAt.y);
            up();
        }
        EXPECT_EQ(static_cast<int>(trail.size()), c.clicks);
        EXPECT_EQ(b->state(), c.finalState);
        if (c.clicks > 0) {
            EXPECT_FALSE(b->hover()) << "hover is cleared before the click";
        }
        // Each case builds its button at the same place, so the old one has to go before the next
        // case clicks there.
        delete b;
    }
}

TEST_F(TQVbuttonTest, DisabledButtonShowsNoCursor) {
    Tbutton* b = make();
    b->setEnabled(false);
    EXPECT_EQ(b->cursor(), plat::ui::crNo);
    b->setEnabled(true);
    EXPECT_EQ(b->cursor(), plat::ui::crHandPoint);
}

TEST_F(TQVbuttonTest, OptionsStripRunsClickThenOption) {
    Tbutton* b = make(20, 20, 100, 24);
    b->hasOptions = true;
    // The button starts at x 20 and is 100 wide: 95 falls in the options strip at its right end,
    // 40 falls in the main part. The strip gives the click first and the option second, not the
    // option alone.
    moveTo(20 + 95, 30);
    down();
    up();
    EXPECT_EQ(trail, (std::vector<std::string>{"click", "option"}));
    trail.clear();
    moveTo(20 + 40, 30);
    down();
    up();
    EXPECT_EQ(trail, (std::vector<std::string>{"click"}));
}

TEST_F(TQVbuttonTest, ModalResultClosesTheModalParent) {
    plat::ui::TForm dlg(nullptr);
    // Without a border the client area starts at the form's corner, so the button covers x 510 to
    // 590 and y 410 to 434 on the screen and the scripted click at (530, 420) lands in it.
    dlg.setBorderStyle(plat::ui::TFormBorderStyle::bsNone);
    dlg.setBounds(500, 400, 200, 100);
    auto* b = new Tbutton(&dlg);
    b->setBounds(10, 10, 80, 24);
    b->modalResult = 2;
    hb->script([this] { hb->click(530, 420); });
    EXPECT_EQ(dlg.showModal(), 2);
}

TEST_F(TQVbuttonTest, AutoSizeWidths) {
    struct Case {
        const char* name;
        uint32_t option;
        bool arrow;
        int32_t minwidth;
        int32_t extra;
    };
    const Case cases[] = {
        {.name = "plain", .option = 0, .arrow = false, .minwidth = 0, .extra = 0},
        {.name = "option 32", .option = 32, .arrow = false, .minwidth = 0, .extra = 12},
        {.name = "option 33", .option = 33, .arrow = false, .minwidth = 0, .extra = 24},
        {.name = "glyph and arrow", .option = 7, .arrow = true, .minwidth = 0, .extra = 36},
        {.name = "minimum width", .option = 0, .arrow = false, .minwidth = 90, .extra = 78},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tbutton* b = make();
        // The width is read right after setCaption, so whatever it depends on has to be set before
        // that call; the 80 given by make() is replaced.
        b->option = c.option;
        b->hasrightarrow = c.arrow;
        b->minwidth = c.minwidth;
        b->setCaption("");
        EXPECT_EQ(b->width(), os->gp(12) + c.extra);
        b->minwidth = 0;
        b->setCaption("Longer caption");
        // With minwidth back at 0 its extra no longer applies and is taken out again: the last
        // case expects more than gp(12) + 40, while the arrow case expects more than gp(12) + 36 +
        // 40.
        EXPECT_GT(b->width(), os->gp(12) + c.extra - (c.minwidth > 0 ? c.extra : 0) + 40);
        delete b;
    }
}

TEST_F(TQVbuttonTest, ColoursFollowAQVcontrolParent) {
    auto* panel = new TQVcontrol(form.get());
    panel->setBounds(0, 0, 300, 200);
    panel->colour = 0x204080;
    auto* b = new Tbutton(panel);
    EXPECT_EQ(b->setBoundsL(5, 6, 50, 20), 55);
    EXPECT_EQ(b->colour, r_colour::FadeColour(0x204080, 0xFFFFFF, 40));
    EXPECT_EQ(b->disabledColour, r_colour::FadeColour(0x204080, 0xDCDCDC, 60));
}

TEST_F(TQVbuttonTest, FacesOfEachLook) {
    Tbutton* b = make(20, 20, 80, 24);
    b->colour = 0x00C080;
    b->disabledColour = 0x808000;
    b->hovercolour = 0x0000F0;
    struct Case {
        const char* name;
        int32_t state;
        bool hover;
        bool enabled;
        int32_t face;
    };
    const Case cases[] = {
        {.name = "released", .state = 514, .hover = false, .enabled = true, .face = 0x00C080},
        {.name = "pressed", .state = 513, .hover = false, .enabled = true, .face = 0xEAEAEA},
        {.name = "disabled", .state = 514, .hover = false, .enabled = false, .face = 0x808000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b->setEnabled(c.enabled);
        b->fstate = c.state;
        b->fhover = c.hover;
        b->invalidate();
        app->processMessages();
        const auto s = shot();
        // The sample point, 70 across and 20 down in the 80 by 24 button, lies on the bare face;
        // (19, 30) is one pixel left of its edge and must match the form's background at (5, 5).
        EXPECT_EQ(s.pixel(20 + 70, 20 + 20), c.face);
        EXPECT_EQ(s.pixel(19, 30), s.pixel(5, 5)) << "nothing outside the button";
    }
    // Hovered: the hover colour tinted 3 % towards red.
    b->setEnabled(true);
    b->fstate = 514;
    b->fhover = true;
    b->invalidate();
    app->processMessages();
    const int32_t p = shot().pixel(20 + 70, 20 + 20);
    // Red starts at 0xF0 in the lowest byte and the tint may only raise it, while blue, in the
    // third byte, may reach 1 at most.
    EXPECT_GE(p & 0xFF, 0xF0);
    EXPECT_LE((p >> 16) & 0xFF, 0x01);
}

TEST_F(TQVbuttonTest, ZeroSizedButtonPaintsNothing) {
    Tbutton* b = make(20, 20, 0, 24);
    b->setCaption("x");
    // Setting the caption fits the width to the text, so the zero width has to be set a second
    // time.
    b->setBounds(20, 20, 0, 24);
    b->invalidate();
    app->processMessages();
    const auto s = shot();
    EXPECT_EQ(s.pixel(20, 30), s.pixel(5, 5));
}

TEST_F(TQVbuttonTest, FocusFrameIsBlueExceptOnQuickButtons) {
    Tbutton* b = make(20, 20, 80, 24);
    b->setFocus();
    app->processMessages();
    ASSERT_TRUE(b->focused());
    // With red in the lowest byte, 0xFF0000 is pure blue. The point is one pixel in from the left
    // edge at half height, so it falls on the frame.
    EXPECT_EQ(shot().pixel(20 + 1, 20 + 12), 0xFF0000);
    b->isQuickBut = true;
    b->invalidate();
    app->processMessages();
    EXPECT_NE(shot().pixel(20 + 1, 20 + 12), 0xFF0000);
}

// A failing paint used to show its message box from inside the paint; the box repainted the
// button, which failed again, until the stack ran out.
TEST_F(TQVbuttonTest, PaintFailureIsShownOnceLaterAndThePlainFaceStays) {
    Tbutton* b = make(20, 20, 80, 24);
    b->colour = 0x30A050;
    // Inside a test body this points to the class that TEST_F derives, so the cast makes the
    // object match the class of the member pointer.
    b->onDrawing = {static_cast<TQVbuttonTest*>(this), &TQVbuttonTest::failingDraw};
    b->repaint();
    EXPECT_TRUE(reports.empty()) << "nothing shown from inside the paint";
    b->repaint();
    b->repaint();
    // The report waits until time moves on; the three failed paints before this must leave one
    // report, not three. It holds the size, 80 and 24, while the exception's text goes to the log.
    hb->advance(10);
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0], "TQVbutton paint: \n80\n24");
    EXPECT_EQ(shot().pixel(60, 30), 0x30A050);
    EXPECT_TRUE(logged("TQVbutton paint: no ink"));
}

// The buttons whose pictures come from the symbol fonts draw a solid picture in the middle of
// the button, or beside where the caption goes, and not the hollow box a missing glyph shows.
TEST_F(TQVbuttonTest, SymbolPicturesHaveInkInTheMiddleOfTheirBox) {
    struct Case {
        uint32_t option;
        bool beside; // drawn at the left, before the caption
    };
    const Case cases[] = {{2, false},  {7, true},   {8, true},   {9, false},  {10, false},
                          {11, false}, {13, false}, {14, false}, {18, false}, {19, true},
                          {20, false}, {21, false}, {23, true},  {24, false}, {25, false},
                          {26, true},  {27, true},  {28, true},  {29, false}, {30, true},
                          {31, true},  {33, true}};
    constexpr int32_t kW = 44;
    constexpr int32_t kH = 26;
    std::vector<Tbutton*> all;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto* b = new Tbutton(form.get());
        b->autoSize = false;
        b->option = cases[i].option;
        b->colour = 0xE0D0C0;
        b->setBounds(static_cast<int32_t>(i % 8) * kW, static_cast<int32_t>(i / 8) * kH, kW, kH);
        all.push_back(b);
    }
    app->processMessages();
    const auto s = shot();
    // A pixel is ink when one channel is below 100. The face 0xE0D0C0 has no channel below 0xC0,
    // or 192, so bare button surface does not count.
    const auto isInk = [](int32_t p) {
        return (p & 0xFF) < 100 || ((p >> 8) & 0xFF) < 100 || ((p >> 16) & 0xFF) < 100;
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].option);
        const int32_t l = static_cast<int32_t>(i % 8) * kW;
        const int32_t t = static_cast<int32_t>(i / 8) * kH;
        // Three pixels are left out along the edges to keep the frame out of the count. For
        // pictures beside the caption the area ends 26 pixels in; otherwise it runs across the
        // button.
        const TRect area{l + 3, t + 3, l + (cases[i].beside ? 26 : kW - 3), t + kH - 3};
        int total = 0;
        for (int32_t y = area.top; y < area.bottom; ++y)
            for (int32_t x = area.left; x < area.right; ++x)
                total += isInk(s.pixel(x, y));
        EXPECT_GT(total, 10);
        const int inner = test::innerInk(s, area, isInk);
        EXPECT_GT(inner, 0) << "a hollow box where the picture should be";
    }
}

// Every option in its released, hovered, pressed and disabled looks, one row each, against the
// golden sheet. The glyphs and captions are antialiased text: a pixel differs when a channel is
// off by more than 40, and at most 1 % of the sheet's pixels may differ.
TEST_F(TQVbuttonTest, GoldenSheetOfOptionsAndLooks) {
    constexpr int32_t kW = 44;
    constexpr int32_t kH = 26;
    // The form is made 35 * 44 = 1540 by 4 * 26 = 104 so that all 140 buttons fit: the option
    // picks the column, the look picks the row.
    form->setBounds(0, 0, 35 * kW, 4 * kH);
    app->processMessages();
    std::vector<Tbutton*> all;
    for (int look = 0; look < 4; ++look)
        for (uint32_t option = 0; option <= 34; ++option) {
            auto* b = new Tbutton(form.get());
            b->autoSize = false;
            b->option = option;
            b->colour = 0xE0D0C0;
            b->disabledColour = 0xC8C8C8;
            b->setCaption("Ab");
            b->setBounds(static_cast<int32_t>(option) * kW, look * kH, kW, kH);
            if (look == 1)
                b->fhover = true;
            if (look == 2)
                b->fstate = 513;
            if (look == 3)
                b->setEnabled(false);
            all.push_back(b);
        }
    app->processMessages();
    const plat::gfx::Bitmap sheet = shot();
    const std::filesystem::path out = testOutputFolder();
    const std::string name = "controls_button_sheet_golden.png";
    ASSERT_TRUE(plat::backend::HeadlessBackend::savePng(sheet, (out / name).string()));
    const char* data = std::getenv("QV_TEST_DATA");
    // Without QV_TEST_DATA the folder is found from the path of this source file, two levels up
    // and then data, that is tests/data.
    const std::filesystem::path goldenPath =
        (data ? std::filesystem::path(data)
              : std::filesystem::path(__FILE__).parent_path().parent_path() / "data") /
        name;
    plat::gfx::Bitmap golden;
    ASSERT_TRUE(plat::gfx::loadImage(goldenPath.string(), golden))
        << "no golden image; look at " << (out / name);
    // The loops read both images with the golden sheet's size, so unequal sizes have to end the
    // test here.
    ASSERT_EQ(golden.width(), sheet.width());
    ASSERT_EQ(golden.height(), sheet.height());
    int differing = 0;
    for (int32_t y = 0; y < golden.height(); ++y)
        for (int32_t x = 0; x < golden.width(); ++x) {
            const int32_t a = golden.pixel(x, y);
            const int32_t b = sheet.pixel(x, y);
            int d = 0;
            for (int shift : {0, 8, 16})
                d = std::max(d, std::abs(((a >> shift) & 0xFF) - ((b >> shift) & 0xFF)));
            differing += d > 40;
        }
    // At 1540 by 104 the sheet has 160160 pixels, so up to 1601 may differ.
    EXPECT_LE(differing, golden.width() * golden.height() / 100);
    // The looks differ from each other: each row is its own picture.
    for (int look = 1; look < 4; ++look) {
        int changed = 0;
        for (int32_t x = 0; x < sheet.width(); ++x)
            for (int32_t y = 0; y < kH; ++y)
                changed += sheet.pixel(x, y) != sheet.pixel(x, look * kH + y);
        // Compared with the released row at the top: more than 350 of a row's 40040 pixels, an
        // average of ten for each button, must have changed.
        EXPECT_GT(changed, 35 * 10) << "look " << look;
    }
}

} // namespace
} // namespace qv::test::TQVbutton_test

/*
 * Runs the input dialog as a user would and checks what it hands back. Input and the get functions
 * return only when the dialog ends, so each test first queues a script that runs inside that call,
 * works the controls and closes the dialog. Values seen in there are copied to locals and compared
 * after the call, when the controls may be gone. Scripts queued with 150 ms run after the dialog's
 * first tick at 100 ms, which moves the focus.
 */
#include "ControlsFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TQVdlg.h"
#include "controls/Tedit.h"
#include "controls/Tinput.h"
#include "controls/TlistBox.h"
#include "controls/Tmemo.h"
#include "controls/TpickDate.h"
#include "controls/Tslider.h"
#include "foundation/Tos.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::test::Tinput_test {
namespace {

using namespace plat::ui;

class InputTest : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        anchor = new Tbutton(form.get());
        // The anchor spans 40 to 120 across and 50 to 70 down, so a pop-up placed below it has its
        // top left corner at (40, 70).
        anchor->setBounds(40, 50, 80, 20);
    }
    // The running pop-up's dialog and panel.
    TQVdlg* dialog() { return dynamic_cast<TQVdlg*>(app->activeForm()); }
    // Null when no dialog is active, and also when the dialog hosts something other than a Tinput,
    // as it does for the date kind.
    Tinput* panel() { return dialog() ? dynamic_cast<Tinput*>(dialog()->fwin) : nullptr; }
    // Clicks the middle of the control, converted from its own coordinates to the screen's, and
    // delivers the messages at once so that callers can read the effect on the next line.
    void clickOn(const TControl& c) {
        const TPoint p = c.clientToScreen({c.width() / 2, c.height() / 2});
        hb->click(p.x, p.y);
        app->processMessages();
    }
    // Replaces the text by way of the keyboard, so that the edit's change handling runs as it does
    // for a user. An empty text stops after the deletion and leaves the edit cleared.
    void retype(Tedit& e, const std::string& text) {
        e.setFocus();
        e.selectAll();
        hb->pressKey(VK_BACK, "\b");
        if (!text.empty())
            hb->typeText(text);
        app->processMessages();
    }

    Tbutton* anchor = nullptr;
};

// An empty text opens as "?" below the control and comes back as "?"; the first tick (100 ms)
// focuses the edit and frees the timer.
TEST_F(InputTest, EmptyTextOpensAndConfirmsAsQuestionMark) {
    std::string text;
    std::string shown;
    TPoint at;
    bool focusedAfter = false;
    // Queued without a delay, this part runs before the first tick; the script nested in it waits
    // 150 ms and so sees the state after the tick.
    hb->script([&] {
        shown = panel()->ed->gettext();
        at = {dialog()->left(), dialog()->top()};
        // Focus elsewhere first: the tick takes it to the edit.
        dialog()->setFocus();
        hb->script(
            [&] {
                focusedAfter = panel()->ed->focused();
                EXPECT_EQ(panel()->timer, nullptr);
                EXPECT_TRUE(dialog()->okbut->enabled());
                clickOn(*dialog()->okbut);
            },
            150);
    });
    EXPECT_TRUE(Input(anchor, "Save colour as", "name", text));
    EXPECT_EQ(shown, "?");
    EXPECT_EQ(text, "?");
    EXPECT_EQ(at, (TPoint{40, 70}));
    EXPECT_TRUE(focusedAfter);

    // Cancelled, an empty text is still "?"; a typed one is not returned.
    std::string empty;
    // The question mark is put in before the dialog is shown, which is why it survives Cancel,
    // whereas typed text reaches the variable only through OK.
    hb->script([&] { clickOn(*dialog()->cancelBut); }, 150);
    EXPECT_FALSE(Input(anchor, "c", "p", empty));
    EXPECT_EQ(empty, "?");
    std::string kept = "moss";
    hb->script(
        [&] {
            retype(*panel()->ed, "fern");
            clickOn(*dialog()->cancelBut);
        },
        150);
    EXPECT_FALSE(Input(anchor, "c", "p", kept));
    EXPECT_EQ(kept, "moss");
}

// Clearing the edit disables OK and tints it; one letter enables it again; Enter confirms only a
// valid text.
TEST_F(InputTest, ValidityLookAndEnter) {
    std::string text = "moss";
    TColor clearedBack = 0, clearedFont = 0, typedBack = 0, typedFont = 0;
    bool okWhenCleared = true, okWhenTyped = false, stillOpen = false;
    hb->script(
        [&] {
            // The reference holds only while the dialog runs, so colours are copied out before the
            // last Enter ends it.
            Tedit& e = *panel()->ed;
            retype(e, "");
            clearedBack = e.color();
            clearedFont = e.font().color();
            okWhenCleared = dialog()->okbut->enabled();
            hb->pressKey(VK_RETURN);
            app->processMessages();
            // A dialog that is still active shows that Enter was refused for the empty text.
            stillOpen = dialog() != nullptr;
            // Focus is set again so that the letter goes to the edit, wherever Enter may have left
            // it.
            e.setFocus();
            hb->typeText("f");
            app->processMessages();
            typedBack = e.color();
            typedFont = e.font().color();
            okWhenTyped = dialog()->okbut->enabled();
            hb->pressKey(VK_RETURN);
        },
        150);
    Tinput input(anchor);
    EXPECT_TRUE(input.getstr("c", "p", text));
    EXPECT_EQ(text, "f");
    // With red in the low byte, 0xF0F0FF is a pale red and 180 a dark red; the valid pair below is
    // a pale and a darker green.
    EXPECT_EQ(clearedBack, 0xF0F0FF);
    EXPECT_EQ(clearedFont, 180);
    EXPECT_FALSE(okWhenCleared);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(typedBack, 0xF0FFF0);
    EXPECT_EQ(typedFont, 0x00A000);
    EXPECT_TRUE(okWhenTyped);
}

// isValid is first called directly, without a dialog, and then one rule is followed through the
// running dialog to the OK button.
TEST_F(InputTest, KindsAndForbiddenTexts) {
    plat::TStringList forbidden;
    forbidden.add("Red");
    forbidden.add("sea green");
    const struct {
        const char* name;
        int32_t kind;
        const char* text;
        // The expected answer for text under that kind. The integer case 99999999999 consists of
        // digits only, yet fails because it exceeds 2147483647. For forbidden texts, case and
        // outer blanks are ignored but the whole text is compared, so "redder" passes although it
        // begins with "Red".
        bool valid;
    } cases[] = {
        {"integer", 3, "12", true},
        {"integer with a letter", 3, "12a", false},
        {"integer with decimals", 3, "1.5", false},
        {"integer beyond 32 bits", 3, "99999999999", false},
        {"negative integer", 3, "-7", true},
        {"real", 6, "1.5", true},
        {"real with a letter", 6, "1.5x", false},
        {"empty text", 1, "", false},
        {"forbidden, other case", 1, "RED", false},
        {"forbidden, blanks around", 1, "  sea green ", false},
        {"free text", 1, "redder", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Tinput for each row, so that no setting or result carries over from the row
        // before.
        Tinput in(anchor);
        in.ftType = c.kind;
        in.prohibited = &forbidden;
        EXPECT_EQ(in.isValid(c.text), c.valid);
    }
    // Typed into the running dialog, a refused integer keeps OK disabled.
    std::string text = "3";
    bool okFor12a = true;
    hb->script(
        [&] {
            retype(*panel()->ed, "12a");
            // Read before the text is corrected to "12", because by the end OK is enabled again
            // and the refusal would no longer show.
            okFor12a = dialog()->okbut->enabled();
            retype(*panel()->ed, "12");
            clickOn(*dialog()->okbut);
        },
        150);
    Tinput in(anchor);
    in.ftType = 3;
    EXPECT_TRUE(in.getstr("c", "p", text));
    EXPECT_FALSE(okFor12a);
    EXPECT_EQ(text, "12");
    // A refused text comes back trimmed when one is accepted.
    text = "  blue ";
    hb->script([&] { clickOn(*dialog()->okbut); }, 150);
    Tinput in2(anchor);
    in2.prohibited = &forbidden;
    EXPECT_TRUE(in2.getstr("c", "p", text));
    // Only the outer blanks go: "  blue " is not on the forbidden list and is confirmed untouched,
    // yet returns as "blue".
    EXPECT_EQ(text, "blue");
}

// Eleven presets give a list ten sized rows high that scrolls; a click puts the preset into the
// edit and clears the list's selection.
TEST_F(InputTest, PresetList) {
    plat::TStringList presets;
    for (int i = 0; i < 11; ++i)
        presets.add("preset " + std::to_string(i));
    std::string text = "x";
    int32_t listH = 0, panelH = 0, inView = 0, sel = 0;
    std::string afterClick;
    hb->script(
        [&] {
            TlistBox& l = *panel()->preBox;
            listH = l.height();
            panelH = panel()->height();
            inView = l.itemsInView();
            // One row height plus 3 pixels lies just inside the second row, which holds "preset
            // 1".
            const TPoint p = l.clientToScreen({10, l.itemHeight() + 3});
            hb->click(p.x, p.y);
            app->processMessages();
            afterClick = panel()->ed->gettext();
            sel = l.itemIndex();
            clickOn(*dialog()->okbut);
        },
        150);
    Tinput in(anchor);
    in.predefined = &presets;
    EXPECT_TRUE(in.getstr("c", "p", text));
    EXPECT_EQ(listH, 10 * os->gp(16));
    // The list's ten rows come on top of gp(40) for the rest of the panel.
    EXPECT_EQ(panelH, os->gp(40) + 10 * os->gp(16));
    // Fewer than eleven rows in view means the last preset is reached only by scrolling.
    EXPECT_LT(inView, 11);
    EXPECT_EQ(afterClick, "preset 1");
    // With the selection cleared again, the edit is the one place that holds the chosen value, and
    // OK returns it from there.
    EXPECT_EQ(sel, -1);
    EXPECT_EQ(text, "preset 1");
}

// For kind 5 the edit is hidden but still holds the value, and the panel itself takes the clicks.
// Three clicks turn "yes" into "no", "yes" and "no", so the returned text differs from the one
// passed in.
TEST_F(InputTest, YesNoFlipsOnAClick) {
    std::string text = "yes";
    std::string afterOne, afterTwo;
    int32_t w = 0;
    hb->script(
        [&] {
            Tinput& p = *panel();
            w = p.width();
            EXPECT_FALSE(p.ed->visible());
            clickOn(p);
            afterOne = p.ed->gettext();
            // A quick second click is a double click: it flips too.
            clickOn(p);
            afterTwo = p.ed->gettext();
            clickOn(p);
            clickOn(*dialog()->okbut);
        },
        150);
    Tinput in(anchor);
    in.ftType = 5;
    EXPECT_TRUE(in.getstr("c", "p", text));
    EXPECT_EQ(w, os->gp(120));
    EXPECT_EQ(afterOne, "no");
    EXPECT_EQ(afterTwo, "yes");
    EXPECT_EQ(text, "no");
}

TEST_F(InputTest, DateKindAndSecondNumber) {
    // A date kind runs the date picker below the anchor and returns the date stamp.
    std::string text = "2024-02-29";
    TPoint at;
    // No delay is needed, since this script does not depend on the tick that moves the focus.
    hb->script([&] {
        at = {dialog()->left(), dialog()->top()};
        // The dialog hosts a TpickDate here, so panel() would return null and the picker is
        // fetched directly.
        auto* picker = dynamic_cast<TpickDate*>(dialog()->fwin);
        ASSERT_NE(picker, nullptr);
        clickOn(*picker->yrplus);
        clickOn(*dialog()->okbut);
    });
    Tinput in(anchor);
    in.ftType = 9;
    EXPECT_TRUE(in.getstr("c", "p", text));
    // One year on from 29 February 2024 there is no such day, so the day falls back to the last of
    // the month.
    EXPECT_EQ(text, "2025-02-28");
    EXPECT_EQ(at, (TPoint{40, 70}));

    // A text and a real number.
    std::string name = "buffer";
    double width = 2.5;
    std::string shownNumber;
    hb->script(
        [&] {
            // ded is the edit for the number; the text edit is left alone, so name must come back
            // unchanged.
            shownNumber = panel()->ded->gettext();
            retype(*panel()->ded, "7.25");
            clickOn(*dialog()->okbut);
        },
        150);
    Tinput in2(anchor);
    EXPECT_TRUE(in2.getStrAndDouble("c", "name", "width", name, width));
    EXPECT_EQ(shownNumber, "2.5");
    // 7.25 has an exact binary form, so the parsed value can be compared for equality.
    EXPECT_EQ(width, 7.25);
    EXPECT_EQ(name, "buffer");
}

// Several lines: the memo takes the focus at the first tick and its text comes back; a percentage
// comes back from the slider, rounded.
TEST_F(InputTest, MultilineAndPercent) {
    std::string text = "first";
    bool memoFocused = false;
    int32_t panelH = 0;
    hb->script(
        [&] {
            memoFocused = panel()->memo->focused();
            panelH = panel()->height();
            // The line break is written as CR LF and must come back in the same form.
            panel()->memo->setText("one\r\ntwo");
            app->processMessages();
            clickOn(*dialog()->okbut);
        },
        150);
    Tinput in(anchor);
    in.multiline = true;
    EXPECT_TRUE(in.getstr("c", "p", text));
    EXPECT_TRUE(memoFocused);
    // A multiline panel is gp(100) high; the text and percentage panel below is gp(68).
    EXPECT_EQ(panelH, os->gp(100));
    EXPECT_EQ(text, "one\r\ntwo");

    std::string name = "shade";
    int32_t percent = 40;
    hb->script(
        [&] {
            EXPECT_EQ(panel()->height(), os->gp(68));
            // The slider accepts a fraction, while the result is an int32_t: 62.6 is returned as
            // 63.
            panel()->percentSlider->setpos(62.6);
            clickOn(*dialog()->okbut);
        },
        150);
    Tinput p2(anchor);
    EXPECT_TRUE(p2.getStrAndPercent("c", "name", "opacity", name, percent, 0, 100));
    EXPECT_EQ(percent, 63);
}

} // namespace
} // namespace qv::test::Tinput_test

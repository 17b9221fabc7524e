/*
 * Opens the TnewField, TstrEdit and TmemoEdit pop-ups, works them by typing and clicking, and
 * checks the result of execute(), the edited text and the columns added. The typing and clicking
 * sit in scripts that run inside execute(), and what they see there is copied into locals for
 * checking afterwards. A TnewField built on columns or on an object array adds the new column when
 * OK is clicked; one built on a list of names only hands the name back. Cancel leaves texts and
 * columns as they were.
 */
#include "ControlsFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TeditPlus.h"
#include "controls/TnewField.h"
#include "controls/TpickDate.h"
#include "controls/TstrEdit.h"
#include "foundation/TdateMan.h"
#include "foundation/Tos.h"
#include "foundation/r_date.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Application.h"
#include "storage/Tcolumns.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::test::TnewField_test {
namespace {

using namespace plat::ui;

// White tinted 5 % towards red or green.
constexpr TColor kReddish = 0xF2F2FF;
// The bytes run blue, green, red from the high end. The two untinted channels drop to 255 * 0.95 =
// 242 (0xF2), while the tinted one stays at 0xFF: the low byte for red, the middle one for green.
constexpr TColor kGreenish = 0xF2FFF2;

class NewFieldTest : public ControlsFixture {
protected:
    // Clicks the middle of the control. The position is converted to screen coordinates at the
    // time of the call, so the pop-up must already be open and placed.
    void clickOn(const TControl& c) {
        const TPoint p = c.clientToScreen({c.width() / 2, c.height() / 2});
        hb->click(p.x, p.y);
        app->processMessages();
    }
    // Selecting everything first makes the typed text replace the old content. The pump lets the
    // pop-up react before the caller reads a colour or a button state.
    void typeInto(Tedit& e, const std::string& text) {
        e.setFocus();
        e.selectAll();
        hb->typeText(text);
        app->processMessages();
    }
    // Picks a type as the list would.
    static void chooseType(TnewField& f, int32_t id) {
        // After the selection is set, the click handler is called directly with the type box as
        // its sender, so no list has to be opened.
        f.typeBox->setselid(id);
        f.doClick(f.typeBox);
    }
};

TEST_F(NewFieldTest, TakenNamesKeepOkDisabled) {
    Tcolumns cols;
    cols.Add(1, "Height");
    TnewField f(&cols);
    TColor takenTint = 0, freeTint = 0;
    // Each flag starts with the opposite of its expected value, so the test cannot pass if the
    // script never runs.
    bool okTaken = true, okFree = false;
    hb->script([&] {
        typeInto(*f.nameedit, "height");
        takenTint = f.nameedit->color();
        okTaken = f.okbut->enabled();
        // Typed without selecting first, so it extends "height" to "heights". The first name was
        // refused although the column is spelt "Height": the comparison ignores case.
        hb->typeText("s");
        app->processMessages();
        freeTint = f.nameedit->color();
        okFree = f.okbut->enabled();
        clickOn(*f.okbut);
    });
    EXPECT_TRUE(f.execute(30, 30));
    EXPECT_EQ(takenTint, kReddish);
    EXPECT_FALSE(okTaken);
    EXPECT_EQ(freeTint, kGreenish);
    EXPECT_TRUE(okFree);
    ASSERT_EQ(cols.getcount(), 2);
    EXPECT_EQ(cols.getitem(1)->name, "heights");
    // No type was chosen in the script, so 1 is what a new field starts with.
    EXPECT_EQ(cols.getitem(1)->datatype(), 1u);

    // A taken name given beforehand cannot be confirmed either (only Cancel closes).
    TnewField g(&cols);
    g.fname = "HEIGHT";
    bool okPreset = true;
    TColor presetTint = 0;
    hb->script([&] {
        okPreset = g.okbut->enabled();
        presetTint = g.nameedit->color();
        // A click on the disabled button must have no effect. Had it closed the pop-up, execute()
        // would not return the false that Cancel gives.
        clickOn(*g.okbut);
        app->processMessages();
        clickOn(*g.cancelBut);
    });
    EXPECT_FALSE(g.execute(30, 30));
    EXPECT_FALSE(okPreset);
    EXPECT_EQ(presetTint, kReddish);
    EXPECT_EQ(cols.getcount(), 2);

    // A list of taken names works alike and adds nothing anywhere.
    plat::TStringList names;
    names.add("Owner");
    TnewField h(&names);
    bool okListed = true;
    hb->script([&] {
        typeInto(*h.nameedit, "owner");
        okListed = h.okbut->enabled();
        typeInto(*h.nameedit, "owners");
        clickOn(*h.okbut);
    });
    EXPECT_TRUE(h.execute(30, 30));
    EXPECT_FALSE(okListed);
    EXPECT_EQ(h.fname, "owners");
}

// The default control follows the type, and each type's default is stored in its own form.
TEST_F(NewFieldTest, DefaultsByType) {
    // The two points exist before any column is added, so the test can see whether objects already
    // present receive the default of a new field.
    TgobArray g;
    (void)g.addPoint(1, 2);
    (void)g.addPoint(3, 4);
    struct Case {
        const char* name;
        int32_t type;
        std::function<void(TnewField&)> edit;
        std::string stored;
    };
    const double day = dateman->EncodeDateTime(2025, 3, 14, 0, 0, 0);
    // The integer case types "abc" before the type is chosen, so the switch itself has to reset
    // the default to "0". Booleans are stored as "yes" or "no" and use a tick box in place of the
    // edit. A date is set as a number in the date box but stored as year-month-day text.
    const Case cases[] = {
        {"integer replaces typed text with 0", 3,
         [&](TnewField& f) {
             typeInto(*f.defEdit, "abc");
             chooseType(f, 3);
         },
         "0"},
        {"decimal number", 6, [&](TnewField& f) { chooseType(f, 6); }, "0"},
        {"boolean ticked", 5,
         [&](TnewField& f) {
             chooseType(f, 5);
             EXPECT_TRUE(f.boolBox->visible());
             EXPECT_FALSE(f.defEdit->visible());
             f.boolBox->setchecked(true);
         },
         "yes"},
        {"boolean left", 5, [&](TnewField& f) { chooseType(f, 5); }, "no"},
        {"date", 9,
         [&](TnewField& f) {
             chooseType(f, 9);
             EXPECT_TRUE(f.dateBox->visible());
             f.dateBox->dt = day;
         },
         "2025-03-14"},
    };
    // Index of the column about to be added and also the suffix of its name. The cases share one
    // array, so the names field0 to field4 must differ or OK would stay disabled.
    int32_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TnewField f(&g);
        hb->script([&] {
            typeInto(*f.nameedit, "field" + std::to_string(n));
            c.edit(f);
            clickOn(*f.okbut);
        });
        ASSERT_TRUE(f.execute(30, 30));
        EXPECT_EQ(f.ftype, c.type);
        EXPECT_EQ(f.fdefault, c.stored);
        // Stops the test on a mismatch, because the index n used below would then point at the
        // wrong column or at none.
        ASSERT_EQ(g.getColumns().getcount(), n + 1);
        EXPECT_EQ(g.getColumns().getitem(n)->datatype(), static_cast<uint32_t>(c.type));
        // Item 1 is the second point. Its data list must hold the default at the same index as the
        // new column.
        EXPECT_EQ(g.getItem(1)->getDataList().strings(n), c.stored);
        ++n;
    }

    // A preset boolean type with "yes" opens with the box shown and ticked; a preset date opens
    // on its day.
    TnewField b(&g);
    // Type and default are set before execute(), because the pop-up has to open with them already
    // applied.
    b.ftype = 5;
    b.fdefault = "yes";
    b.fname = "flag";
    bool shown = false, ticked = false;
    hb->script([&] {
        shown = b.boolBox->visible();
        ticked = b.boolBox->checked();
        clickOn(*b.cancelBut);
    });
    EXPECT_FALSE(b.execute(30, 30));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(ticked);
    EXPECT_EQ(b.fdefault, "yes");
    TnewField d(&g);
    d.ftype = 9;
    d.fdefault = "2020-02-29";
    double opened = 0;
    hb->script([&] {
        opened = d.dateBox->dt;
        clickOn(*d.cancelBut);
    });
    EXPECT_FALSE(d.execute(30, 30));
    // Compared as text after the trip from string to date number and back, here with a leap day.
    EXPECT_EQ(dateman->SQLdatestampDT(opened), "2020-02-29");
}

TEST_F(NewFieldTest, GoldenLook) {
    Tcolumns cols;
    TnewField f(&cols);
    f.fname = "width";
    f.ftype = 6;
    // The picture is taken inside the loop, while the pop-up is still open. Name and type are
    // preset so that the fields show the same content on each run.
    hb->script([&] {
        plat::gfx::Bitmap out;
        EXPECT_TRUE(hb->capture(f, out));
        expectMatchesGolden(out, "controls_new_field_golden.png", 40, 10);
        clickOn(*f.cancelBut);
    });
    EXPECT_FALSE(f.execute(10, 10));
}

// Adds nothing of its own; it gives these tests their own group while they keep clickOn() and
// typeInto().
class StrEditTest : public NewFieldTest {};

TEST_F(StrEditTest, PlacesAndReturnsOnlyOnOk) {
    auto* anchor = new Tbutton(form.get());
    anchor->setBounds(200, 40, 60, 22);
    struct Case {
        const char* name;
        bool right;
        TPoint corner; // the screen point the pop-up's top left should take
    };
    // Never shown. It only supplies the width needed for the right-aligned corner.
    TstrEdit probe;
    // The anchor covers columns 200 to 259 and rows 40 to 61, as 200 + 60 - 1 = 259 and 40 + 22 -
    // 1 = 61. Right-aligned, the pop-up ends at column 259, so its left is 259 minus its width.
    const Case cases[] = {
        {"top right of the control", false, {259, 40}},
        {"right-aligned: top right at the bottom right", true, {259 - probe.width(), 61}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TstrEdit e;
        e.rightaligned = c.right;
        // Passed in as the starting text and overwritten by execute() when OK is clicked.
        std::string text = "Mill Lane";
        TPoint at;
        std::string shown;
        hb->script([&] {
            at = {e.left(), e.top()};
            shown = e.edit->getText();
            typeInto(*e.edit->edit, "Mill Road");
            clickOn(*e.okbut);
        });
        EXPECT_TRUE(e.execute(text, *anchor));
        EXPECT_EQ(at, c.corner);
        EXPECT_EQ(shown, "Mill Lane");
        EXPECT_EQ(text, "Mill Road");
    }
    // The plain edit with a heading; Cancel leaves the text alone.
    TstrEdit s;
    // Has to be set before execute(): the pop-up then works with simpleEdit, and the other edit
    // stays hidden.
    s.simple = true;
    s.setCaption("Caption");
    std::string text = "old";
    int32_t h = 0;
    bool plusShown = true;
    hb->script([&] {
        h = s.height();
        plusShown = s.edit->visible();
        typeInto(*s.simpleEdit, "new");
        clickOn(*s.cancelBut);
    });
    EXPECT_FALSE(s.execute(text, 10, 10));
    EXPECT_EQ(text, "old");
    EXPECT_EQ(h, os->gp(60) + os->gp(18));
    EXPECT_FALSE(plusShown);
    EXPECT_EQ(s.simpleEdit->top(), os->gp(22));
}

TEST_F(StrEditTest, MemoLinesAndAbortButton) {
    TmemoEdit m;
    std::string text = "a|b";
    int32_t lines = 0;
    bool abortShown = true;
    hb->script([&] {
        plat::TStringList l;
        // The bar text is split into lines for the memo and joined again on OK, so "a|b" shows as
        // two lines and comes back unchanged.
        m.memo->getLines(l);
        lines = l.count();
        abortShown = m.abortBut->visible();
        clickOn(*m.okbut);
    });
    EXPECT_TRUE(m.execute(text, 20, 20));
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(text, "a|b");
    EXPECT_FALSE(abortShown);

    // A captioned abort button shows only with onAbort; it closes with onAbort and false.
    struct Aborted : plat::TObject {
        // Sender of the last onAbort, null as long as none has come.
        plat::TObject* from = nullptr;
        void hit(plat::TObject* s) { from = s; }
    } aborted;
    // Both passes set the caption, so only the handler can decide whether the button shows. The
    // pass without a handler must come first, because `from` is not reset between them.
    for (bool withHandler : {false, true}) {
        SCOPED_TRACE(withHandler);
        TmemoEdit a;
        a.abortBut->setCaption("Delete");
        if (withHandler)
            a.onAbort = {&aborted, &Aborted::hit};
        // Starts opposite to the expected value, so a script that never ran would fail the check.
        bool shown = !withHandler;
        std::string t = "x";
        hb->script([&] {
            shown = a.abortBut->visible();
            if (shown)
                clickOn(*a.abortBut);
            else
                clickOn(*a.cancelBut);
        });
        EXPECT_FALSE(a.execute(t, 20, 20));
        EXPECT_EQ(shown, withHandler);
        // The event passes the pop-up itself as its sender, not the button that was clicked.
        EXPECT_EQ(aborted.from, withHandler ? &a : nullptr);
        EXPECT_EQ(t, "x");
    }
}

} // namespace
} // namespace qv::test::TnewField_test

/*
 * Runs popup lists and a character picker modally and checks where they open, how tall they get
 * and what ends them. hb->script queues a callback that runs while execute() blocks; it measures
 * the open popup or sends the clicks that close it, so it has to be set before each execute() that
 * shows something. Results are compared once execute() has returned.
 */
#include "ControlsFixture.h"

#include "controls/TPopFontChar.h"
#include "controls/TPopList2.h"
#include "controls/TQVbutton.h"
#include "controls/TcomboBox.h"
#include "controls/TfontPick.h"
#include "controls/TlistBox.h"
#include "foundation/Tos.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qv::test::TPopList2_test {
namespace {

using plat::TObject;

class TPopList2Test : public ControlsFixture {
protected:
    // The base set-up comes first because form and app are used right after it. The anchor covers
    // x 40 to 120 and y 50 to 70, the numbers that the expected popup positions are built from.
    void SetUp() override {
        ControlsFixture::SetUp();
        anchor = new TQVbutton(form.get());
        anchor->setBounds(40, 50, 80, 20);
        app->processMessages();
    }
    static void fill(TPopList2& p, int n) {
        for (int i = 0; i < n; ++i)
            p.lb->add("entry " + std::to_string(i), i);
    }
    void clickAt(const plat::ui::TControl& c, int32_t x, int32_t y) {
        const TPoint p = c.clientToScreen({x, y});
        hb->click(p.x, p.y);
        app->processMessages();
    }
    // The cross lies at the right-hand end of the strip along the top, so the click goes half a
    // strip in from the right and half a strip down.
    void clickCross(const TPopList2& p) { clickAt(p, p.width() - p.strip() / 2, p.strip() / 2); }

public:
    // Public because the test bodies are derived classes, and C++ does not let them form
    // &TPopList2Test::checked for a protected member.
    void checked(TObject*) { ++checks; }
    TQVbutton* anchor = nullptr;
    int checks = 0;
};

TEST_F(TPopList2Test, HeightFollowsTheEntriesUpTo300) {
    struct Case {
        const char* name = "";
        int entries = 0;
        bool scrolls = false;
    };
    for (const Case& c : {Case{.name = "three", .entries = 3},
                          Case{.name = "a hundred", .entries = 100, .scrolls = true}}) {
        SCOPED_TRACE(c.name);
        TPopList2 p(*anchor);
        p.caption = "Layers";
        fill(p, c.entries);
        int32_t h = 0;
        int32_t inView = 0;
        TRect at;
        hb->script([&] {
            h = p.height();
            at = p.boundsRect();
            inView = p.lb->itemsInView();
            clickCross(p);
        });
        EXPECT_FALSE(p.execute());
        EXPECT_EQ(at.left, 40);
        EXPECT_EQ(at.top, 70);
        if (c.scrolls) {
            // A hundred entries hit the height cap, so fewer rows are in view than exist; three
            // entries take just the strip plus getNheight().
            EXPECT_EQ(h, os->gp(300));
            EXPECT_LT(inView, c.entries);
        } else {
            EXPECT_EQ(h, p.strip() + p.lb->getNheight());
            EXPECT_EQ(inView, c.entries);
        }
    }
    // An empty list is not shown.
    TPopList2 empty(10, 10);
    // No script is queued here: execute() has to return false at once instead of waiting for
    // input.
    EXPECT_FALSE(empty.execute());
    EXPECT_FALSE(empty.visible());
}

TEST_F(TPopList2Test, PlainListPicksAndCheckListReports) {
    {
        TPopList2 p(*anchor);
        fill(p, 5);
        hb->script([&] { clickAt(*p.lb, 30, p.lb->itemRect(2).top + 3); });
        EXPECT_TRUE(p.execute());
        EXPECT_EQ(p.lb->itemIndex(), 2);
    }
    {
        TPopList2 p(200, 100);
        fill(p, 5);
        p.lb->setcheckList(true);
        TPopList2Test* self = this;
        p.onCheckListClick = {self, &TPopList2Test::checked};
        hb->script([&] {
            // The check column toggles a row's check.
            clickAt(*p.lb, 8, p.lb->itemRect(1).top + 3);
            clickAt(*p.lb, 8, p.lb->itemRect(3).top + 3);
            clickAt(*p.lb, 8, p.lb->itemRect(1).top + 3);
            clickCross(p);
        });
        EXPECT_TRUE(p.execute()) << "the cross closes a check list with true";
        // Clicks on rows 1, 3 and 1 again give three reports and leave row 3 selected and row 1
        // cleared.
        EXPECT_EQ(checks, 3);
        EXPECT_TRUE(p.lb->selected(3));
        EXPECT_FALSE(p.lb->selected(1));
    }
}

TEST_F(TPopList2Test, AboveAndToTheRight) {
    TPopList2 p(300, 400);
    fill(p, 4);
    p.above = true;
    TRect at;
    hb->script([&] {
        at = p.boundsRect();
        clickCross(p);
    });
    (void)p.execute();
    EXPECT_EQ(at.bottom, 400) << "the bottom edge where the top would have been";

    TPopList2 q(*anchor);
    fill(q, 4);
    q.totheright = true;
    hb->script([&] {
        at = q.boundsRect();
        clickCross(q);
    });
    (void)q.execute();
    // The popup starts at the anchor's right edge, 40 + 80 = 120, and level with its top instead
    // of below it.
    EXPECT_EQ(at.left, 120);
    EXPECT_EQ(at.top, 50);
}

TEST_F(TPopList2Test, CharacterPickerStartsOnTheFontsFirstCharacterWithout65) {
    TPopFontChar f(*anchor);
    EXPECT_EQ(f.caption, "Pick character");
    EXPECT_EQ(f.left(), 40);
    EXPECT_EQ(f.top(), 70);
    // Arial has "A".
    f.refreshFont();
    EXPECT_EQ(f.ch, 65);
    EXPECT_EQ(f.charBox->getselId(), 65);
    // Marlett, a symbol font, has digits and small letters only, in the symbol area.
    f.fp->setname("Marlett");
    ASSERT_EQ(f.fp->fontname(), "Marlett");
    f.refreshFont();
    ASSERT_GT(f.charBox->items().count(), 0);
    EXPECT_EQ(f.charBox->getselId(), 0xF030);
    EXPECT_EQ(f.ch, 0xF030);
    // Run it: pick another entry and confirm.
    f.ch = 65;
    hb->script([&] {
        f.charBox->setIndex(3);
        // ch was set to 65 before the run, so the 0xF033 expected below has to come from this
        // pick: the entries start at 0xF030 and index 3 is three codes on.
        f.doclick(f.charBox);
        const TPoint p = f.okBut->clientToScreen({4, 4});
        hb->click(p.x, p.y);
        app->processMessages();
    });
    EXPECT_TRUE(f.execute());
    EXPECT_EQ(f.ch, 0xF033);
    // The cross cancels.
    hb->script([&] {
        const TPoint p = f.clientToScreen({f.width() - 4, 4});
        hb->click(p.x, p.y);
        app->processMessages();
    });
    EXPECT_FALSE(f.execute());
}

} // namespace
} // namespace qv::test::TPopList2_test

/*
 * Drives a combo box through a simulated form and checks its items, events, painting and editing.
 * The fixture builds a fresh combo at the same place on the form for each test, and the tests act
 * on it either by direct calls or by pointer and key input sent through hb. Input and state
 * changes are generally followed by processMessages, so that pop-up, focus and paint work is done
 * before results are read. Fixture handlers write to a shared trail, which lets a test check the
 * order of events as well as their number. Deletion tests swap the global askYesNo for a stub and
 * put it back afterwards, while painting tests read pixels from a screenshot.
 */
#include "ControlsFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TcharPickLt.h"
#include "controls/TcomboBox.h"
#include "controls/TdeadPanel.h"
#include "controls/Tedit.h"
#include "controls/TeditPlus.h"
#include "controls/r_edit2.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/CustomEdit.h"
#include "platform/ui/Panel.h"
#include "platform/ui/SystemMetrics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qv::test::TcomboBox_test {
namespace {

using plat::TObject;

class TcomboBoxTest : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        // The combo is built on the form and the fixture does not delete it; the one combo built
        // with nullptr, in the staged values test, is deleted by its test.
        combo = new TcomboBox(form.get());
        // Passing the current height back keeps the one the constructor chose, which the first
        // test expects to be the item height plus 4. Coordinates in the tests count on the top
        // left corner being at 10, 10.
        combo->setBounds(10, 10, 150, combo->height());
        app->processMessages();
    }
    void fill() {
        combo->add("one", 11);
        combo->add("two", 22);
        combo->add("three", 33);
    }
    // Clicks 30 pixels in from the combo's left edge, at half its height, then lets the resulting
    // messages run before moving the clock on. Callers can check the open list straight after it
    // returns.
    void clickFace() {
        hb->click(40, 10 + combo->height() / 2);
        app->processMessages();
        hb->advance(600);
    }

public:
    // Records each raise but adds items only while the list is empty, so a second opening would
    // lengthen the trail without duplicating items. The expected trail thus also shows how often
    // the event came.
    void populate(TObject* sender) {
        trail.push_back("populate");
        auto* c = static_cast<TcomboBox*>(sender);
        if (c->count() == 0) {
            c->add("late a", 7);
            c->add("late b", 8);
        }
    }
    // Reads the id at the moment of the event, so "click 8" in the trail proves that the new
    // selection is already in place when onClick is raised.
    void clicked(TObject*) { trail.push_back("click " + std::to_string(combo->getselId())); }
    void closed(TObject*) { trail.push_back("closeup"); }

    TcomboBox* combo = nullptr;
    std::vector<std::string> trail;
};

TEST_F(TcomboBoxTest, CreatedOwnerDrawnOnItsOwner) {
    EXPECT_EQ(combo->parent(), form.get());
    EXPECT_EQ(combo->ClassName(), "TcomboBox");
    EXPECT_EQ(combo->style(), plat::ui::TComboBoxStyle::csOwnerDrawFixed);
    EXPECT_EQ(combo->itemHeight(), os->gp(16));
    EXPECT_EQ(combo->height(), os->gp(16) + 4);
    EXPECT_EQ(combo->tag2, -1);
    EXPECT_EQ(combo->getselId(), -1);
}

// Each case starts from a cleared list, then applies an index, an optional id and an optional text
// in that order, so a later step can override an earlier one. For "known text", index 0 is set
// first and "three" then moves it to 2, with id 33.
TEST_F(TcomboBoxTest, IdsIndexAndText) {
    struct Case {
        const char* name;
        bool items;
        int32_t setIndex;
        // Zero means that setselid is not called, so a case cannot use 0 as a real id.
        int32_t selId;
        // Null skips settext, leaving the result to the index and id steps alone.
        const char* setText;
        int32_t index;
        int32_t id;
        const char* text;
    };
    const Case cases[] = {
        {"index in range", true, 1, 0, nullptr, 1, 22, "two"},
        {"index past the end selects the first", true, 5, 0, nullptr, 0, 11, "one"},
        {"index past the end of an empty list", false, 5, 0, nullptr, -1, -1, ""},
        {"negative index clears", true, -1, 0, nullptr, -1, -1, ""},
        {"id selects its item", true, 0, 33, nullptr, 2, 33, "three"},
        {"unknown id keeps the item", true, 1, 99, nullptr, 1, 22, "two"},
        {"known text", true, 0, 0, "three", 2, 33, "three"},
        {"unknown text shows the first item", true, 2, 0, "four", 0, 11, "one"},
        {"unknown text on an empty list", false, -1, 0, "four", -1, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        combo->clear();
        if (c.items)
            fill();
        combo->setIndex(c.setIndex);
        if (c.selId != 0)
            combo->setselid(c.selId);
        if (c.setText)
            combo->settext(c.setText);
        EXPECT_EQ(combo->getIndex(), c.index);
        EXPECT_EQ(combo->getselId(), c.id);
        EXPECT_EQ(combo->gettext(), c.text);
    }
    // Ids survive a sorted list's reordering, since they travel with the item.
    combo->clear();
    // Sorting by text turns one, two, three into one, three, two. Position 1 therefore holds id
    // 33, where insertion order would have given 22. Positions -1 and 3 lie just outside the range
    // 0 to 2 and both give -1.
    combo->setSorted(true);
    fill();
    EXPECT_EQ(combo->items().strings(0), "one");
    EXPECT_EQ(combo->items().strings(1), "three");
    EXPECT_EQ(combo->getID(1), 33);
    EXPECT_EQ(combo->getID(-1), -1);
    EXPECT_EQ(combo->getID(3), -1);
}

TEST_F(TcomboBoxTest, OpeningPopulatesLateAndAChoiceRaisesOnClick) {
    // Inside TEST_F, this points to a class derived from the fixture. The conversion gives a
    // pointer of the same class as the member functions it is paired with below.
    TcomboBoxTest* self = this;
    combo->onPopulate = {self, &TcomboBoxTest::populate};
    combo->onClick = {self, &TcomboBoxTest::clicked};
    combo->onCloseUp = {self, &TcomboBoxTest::closed};
    clickFace();
    ASSERT_TRUE(combo->droppedDown());
    ASSERT_EQ(combo->count(), 2);
    // The second row of the open list, below the face.
    const int32_t rowY = 10 + combo->height() + 1 + combo->itemHeight() + combo->itemHeight() / 2;
    hb->click(40, rowY);
    app->processMessages();
    EXPECT_FALSE(combo->droppedDown());
    EXPECT_EQ(combo->getselId(), 8);
    EXPECT_EQ(combo->ftext, "late b");
    // The whole sequence is compared, so an additional event or a changed order fails too: the
    // list is filled before it shows, and the click is reported before the closing.
    EXPECT_EQ(trail, (std::vector<std::string>{"populate", "click 8", "closeup"}));
}

TEST_F(TcomboBoxTest, OwnerDrawnFaceShowsTheCurrentItemAndGreysWhenDisabled) {
    fill();
    combo->setIndex(1);
    app->processMessages();
    // Pixels of the face that are the colour, or (dark) whose every channel is below 100.
    auto inkIn = [&](TColor colour, bool dark = false) {
        const plat::gfx::Bitmap b = shot();
        int n = 0;
        for (int32_t y = 12; y < 10 + combo->height() - 2; ++y)
            for (int32_t x = 12; x < 100; ++x) {
                const int32_t p = b.pixel(x, y);
                n += (dark ? ((p & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 &&
                              ((p >> 16) & 0xFF) < 100)
                           : p == colour)
                         ? 1
                         : 0;
            }
        return n;
    };
    EXPECT_GT(inkIn(0, true), 5);
    combo->setEnabled(false);
    app->processMessages();
    EXPECT_FALSE(combo->fenabled);
    // Greying must leave no dark pixel at all, while the next check wants more than 100 pixels of
    // the exact grey, so a face painted blank in another colour would not pass.
    EXPECT_EQ(inkIn(0, true), 0);
    EXPECT_GT(inkIn(0xDCDCDC), 100);
    // A host's own drawing replaces the library's.
    struct Host {
        int calls = 0;
        void draw(plat::ui::TWinControl*, int32_t, TRect, plat::ui::TOwnerDrawState) { ++calls; }
    } host;
    // The handler has to be in place before the repaint is requested, since the count rises only
    // when an item is drawn after that.
    combo->onDrawItem = {&host, &Host::draw};
    combo->invalidate();
    app->processMessages();
    EXPECT_GT(host.calls, 0);
}

TEST_F(TcomboBoxTest, AbandonEditHidesTheEditBoxAndClosesTheList) {
    fill();
    combo->setEditable(true);
    combo->settext("typed");
    EXPECT_EQ(combo->gettext(), "typed");
    // An editable combo keeps text that no item has and reports no current item, whereas a
    // non-editable one falls back to its first item.
    EXPECT_EQ(combo->getIndex(), -1);
    // Without the edit box's focus it does nothing.
    combo->AbandonEdit();
    clickFace();
    ASSERT_TRUE(combo->droppedDown());
    ASSERT_NE(combo->editBox, nullptr);
    EXPECT_TRUE(combo->editBox->visible());
    EXPECT_TRUE(combo->editBox->edit->focused());
    // Opening an editable combo moves its current text into the edit box and gives the inner edit
    // the focus. That focus is what lets the next AbandonEdit act, unlike the earlier call.
    EXPECT_EQ(combo->editBox->getText(), "typed");
    combo->AbandonEdit();
    app->processMessages();
    EXPECT_FALSE(combo->droppedDown());
    EXPECT_FALSE(combo->editBox->visible());
    EXPECT_FALSE(combo->editBox->edit->focused());
    // Abandoning closes the list and hides the edit box but does not clear the text the combo had.
    EXPECT_EQ(combo->gettext(), "typed");
    // Typing into the edit box keeps the text and makes a matching item current.
    combo->editBox->edit->setText("two");
    EXPECT_EQ(combo->getIndex(), 1);
    EXPECT_EQ(combo->gettext(), "two");
}

// A right release on a row of an open cumulative list asks through the question pop-up and,
// on "Yes", deletes the row. A release below the last row asks nothing; deleting the only
// item leaves no current item.
TEST_F(TcomboBoxTest, RightReleaseDeletesFromACumulativeList) {
    struct Case {
        const char* name;
        std::vector<std::string> items;
        int32_t current;
        int32_t row; // the row released on; past the items means below the last one
        bool yes;
        std::vector<std::string> after;
        int32_t index;
        int asked;
        int changed;
    };
    const Case cases[] = {
        {"yes deletes the current row", {"2", "10", "30"}, 1, 1, true, {"2", "30"}, 0, 1, 1},
        {"yes deletes another row", {"2", "10", "30"}, 2, 0, true, {"10", "30"}, 1, 1, 1},
        {"no keeps it", {"2", "10", "30"}, 1, 1, false, {"2", "10", "30"}, 1, 1, 0},
        {"below the last row", {"2", "10"}, 0, 4, true, {"2", "10"}, 0, 0, 0},
        {"the only item", {"7"}, 0, 0, true, {}, -1, 1, 1},
    };
    struct Host {
        int changed = 0;
        void itemsChanged(TObject*) { ++changed; }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        combo->clear();
        combo->setCumulative(true);
        // Attached before the items are added, so the cases expecting a count of 0 also show that
        // add does not raise this event.
        combo->onItemsChanged = {&host, &Host::itemsChanged};
        for (const auto& t : c.items)
            combo->add(t, 0);
        combo->setIndex(c.current);
        std::vector<std::string> questions;
        // Kept so that the real question function can be put back; a later test asserts that it is
        // the one installed.
        const auto old = askYesNo;
        // The stub is a lambda without captures, as a plain function pointer requires, so it can
        // reach the case's data only through statics. A static is initialised just once, hence the
        // assignments below, which point it at this pass's vector and answer.
        static std::vector<std::string>* seen = nullptr;
        static bool answer = false;
        seen = &questions;
        answer = c.yes;
        // The question pop-up's place: it is asked, and answers as the user would.
        askYesNo = [](const std::string& text, int32_t, int32_t) {
            seen->push_back(text);
            return answer;
        };
        combo->setDroppedDown(true);
        app->processMessages();
        ASSERT_TRUE(combo->droppedDown());
        auto* list = combo->listControl();
        // The point is worked out in the list's own coordinates and converted, because the click
        // needs screen ones. With 16 pixel rows, row 4 gives y = 72, while two items end at 32, so
        // that release falls below the last row.
        const TPoint p =
            list->clientToScreen({10, c.row * combo->itemHeight() + combo->itemHeight() / 2});
        hb->click(p.x, p.y, plat::ui::PointerButton::Right);
        app->processMessages();
        askYesNo = old;
        std::vector<std::string> after;
        for (int32_t i = 0; i < combo->count(); ++i)
            after.push_back(combo->items().strings(i));
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(combo->getIndex(), c.index);
        EXPECT_EQ(static_cast<int>(questions.size()), c.asked);
        // The row is a valid index into the items only when a question was expected; in the case
        // below the last row it is 4 with just two items.
        if (c.asked == 1) {
            EXPECT_EQ(questions[0], "delete \"" + c.items[static_cast<size_t>(c.row)] + "\"");
        }
        EXPECT_EQ(host.changed, c.changed);
        combo->setDroppedDown(false);
        app->processMessages();
    }
}

// The items are "0" to "110" in tens. With the fifth one scrolled to the top, a release on the
// first visible row must name "40"; a row computed without the scroll offset would name "0". The
// current item lies above the deleted one, so its index stays 0.
TEST_F(TcomboBoxTest, RightReleaseOnAScrolledListDeletesTheRowShown) {
    combo->setCumulative(true);
    for (int i = 0; i < 12; ++i)
        combo->add(std::to_string(i * 10), i);
    combo->setIndex(0);
    static std::string asked;
    const auto old = askYesNo;
    askYesNo = [](const std::string& text, int32_t, int32_t) {
        asked = text;
        return true;
    };
    combo->setDroppedDown(true);
    app->processMessages();
    combo->listControl()->setTopIndex(4);
    app->processMessages();
    // The row to be clicked holds "40" only if the list really took this top row, so the test
    // stops here when it did not.
    ASSERT_EQ(combo->listControl()->topIndex(), 4);
    const TPoint p = combo->listControl()->clientToScreen({10, combo->itemHeight() / 2});
    hb->click(p.x, p.y, plat::ui::PointerButton::Right);
    app->processMessages();
    askYesNo = old;
    EXPECT_EQ(asked, "delete \"40\"");
    EXPECT_EQ(combo->count(), 11);
    EXPECT_EQ(combo->items().indexOf("40"), -1);
    EXPECT_EQ(combo->getIndex(), 0);
}

// Runs the deletion through the real question pop-up instead of a stub. Row 0 is deleted while row
// 1 is current, so "10" remains current and its index drops from 1 to 0.
TEST_F(TcomboBoxTest, TheDeletionQuestionIsAnsweredYesOnTheQuestionPopUp) {
    ASSERT_EQ(askYesNo, &askYesNoQuestion);
    combo->setCumulative(true);
    combo->add("2", 0);
    combo->add("10", 0);
    combo->setIndex(1);
    combo->setDroppedDown(true);
    app->processMessages();
    std::string asked;
    // Queued before the right click, because the step has to answer a pop-up which that click
    // brings up. The text is copied out, so the later check does not need the form to be still
    // there.
    hb->script([&] {
        auto* pop = dynamic_cast<TpopMessage2*>(app->activeForm());
        ASSERT_NE(pop, nullptr);
        asked = pop->text;
        // The pointer waits on "Yes": a click without moving answers.
        hb->click();
    });
    const TPoint p = combo->listControl()->clientToScreen({10, combo->itemHeight() / 2});
    hb->click(p.x, p.y, plat::ui::PointerButton::Right);
    app->processMessages();
    // An empty queue shows that the step ran; otherwise its assertions would not have been reached
    // and the test would say nothing about the pop-up.
    EXPECT_EQ(hb->scriptSteps(), 0u);
    EXPECT_EQ(asked, "delete \"2\"");
    ASSERT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->items().strings(0), "10");
    EXPECT_EQ(combo->getIndex(), 0);
}

TEST_F(TcomboBoxTest, StagedValuesFillAnEmptyComboAtItsLayout) {
    auto* late = new TcomboBox(nullptr);
    // The id travels in the object slot as an integer cast to a pointer, so it is never to be
    // dereferenced. The combo reads 6 back as the id of its second item.
    late->values->addObject("a", reinterpret_cast<TObject*>(static_cast<intptr_t>(5)));
    late->values->addObject("b", reinterpret_cast<TObject*>(static_cast<intptr_t>(6)));
    EXPECT_EQ(late->count(), 0);
    late->setParent(form.get());
    // Staged values stay out of the list until the combo has a parent and its bounds are set.
    // Later calls use widths 130 and 140, so each of them is a real change of bounds.
    late->setBounds(10, 100, 120, late->height());
    ASSERT_EQ(late->count(), 2);
    EXPECT_EQ(late->getID(1), 6);
    // Items the combo has are not refilled; once the host cleared them, the next layout does.
    late->setBounds(10, 100, 130, late->height());
    EXPECT_EQ(late->count(), 2);
    late->clear();
    late->setBounds(10, 100, 140, late->height());
    EXPECT_EQ(late->getbartext(), "a|b");
    EXPECT_EQ(late->getID(0), 5);
    late->setbartext("x|y|z");
    EXPECT_EQ(late->count(), 3);
    late->setbartext("");
    EXPECT_EQ(late->getbartext(), "x|y|z");
    delete late;
}

// Typing a number and pressing Return adds it in numeric order. "12" goes between 10 and 30 and
// becomes current at index 2. "12.0" joins as "12", but the typed form matches no item, so the
// index is -1 and the text is empty. "10" is already listed, so the list and the change count stay
// as they were.
TEST_F(TcomboBoxTest, CumulativeTypingJoinsTheNumbersInOrder) {
    struct Case {
        const char* typed;
        std::string after;
        int32_t index;
        std::string text;
        int changed;
    };
    const Case cases[] = {
        {"12", "2|10|12|30", 2, "12", 1},
        {"12.0", "2|10|12|30", -1, "", 1},
        {"10", "10|2|30", 0, "10", 0}, // known: nothing joins, the sorted list stays
    };
    struct Host {
        int changed = 0;
        int finished = 0;
        void itemsChanged(TObject*) { ++changed; }
        void finish(TObject*) { ++finished; }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Host host;
        combo->clear();
        combo->setSorted(true);
        // Filled while sorting is on, so the order is by text, with "10" before "2". A successful
        // join leaves the list in numeric order instead.
        combo->setbartext("2|10|30");
        EXPECT_EQ(combo->getbartext(), "10|2|30"); // the platform sorts by text
        combo->setbartext("2|10|30");
        combo->setEditable(true);
        combo->setCumulative(true);
        combo->onItemsChanged = {&host, &Host::itemsChanged};
        combo->onFinishEdit = {&host, &Host::finish};
        clickFace();
        ASSERT_TRUE(combo->droppedDown());
        ASSERT_TRUE(combo->editBox->edit->focused());
        combo->editBox->setText(c.typed);
        // Return commits what the edit box holds: it closes the list, hides the box and raises
        // onFinishEdit once, even when nothing was added.
        hb->pressKey(plat::ui::VK_RETURN);
        app->processMessages();
        EXPECT_FALSE(combo->droppedDown());
        EXPECT_FALSE(combo->editBox->visible());
        EXPECT_EQ(combo->getbartext(), c.after);
        EXPECT_EQ(combo->getIndex(), c.index);
        EXPECT_EQ(combo->gettext(), c.text);
        EXPECT_EQ(host.changed, c.changed);
        EXPECT_EQ(host.finished, 1);
        // Turns these two modes off so that the next pass sets them again from the same state.
        // Cumulative mode is left on from the first pass.
        combo->setEditable(false);
        combo->setSorted(false);
    }
}

TEST_F(TcomboBoxTest, DropButtonWheelAndVariousOverlay) {
    fill();
    combo->setIndex(1);
    app->processMessages();
    ASSERT_NE(combo->downBut, nullptr);
    const int32_t sb = plat::ui::getSystemMetrics(plat::ui::SM_CXVSCROLL);
    // The button is placed from the system scroll bar width. With a width of 17, a 150 pixel combo
    // has it at 129 and 19 wide, ending 2 pixels before the right edge.
    EXPECT_EQ(combo->downBut->left(), combo->width() - sb - 4);
    EXPECT_EQ(combo->downBut->width(), sb + 2);
    const TPoint but =
        combo->downBut->clientToScreen({combo->downBut->width() / 2, combo->downBut->height() / 2});
    hb->click(but.x, but.y);
    app->processMessages();
    ASSERT_TRUE(combo->droppedDown());
    // A press on the drop button of the open list closes it for good.
    hb->click(but.x, but.y);
    app->processMessages();
    // Time passes before the check, so a list that closed on the press and came back a moment
    // later would still be caught.
    hb->advance(600);
    app->processMessages();
    EXPECT_FALSE(combo->droppedDown());
    EXPECT_EQ(combo->downBut->tag, 0);
    // The next press opens it again.
    hb->click(but.x, but.y);
    app->processMessages();
    EXPECT_TRUE(combo->droppedDown());
    // Closed by a key with the pointer resting on the button: its next click still opens.
    hb->pressKey(plat::ui::VK_ESCAPE);
    app->processMessages();
    ASSERT_FALSE(combo->droppedDown());
    EXPECT_EQ(combo->downBut->tag, 0);
    hb->click(but.x, but.y);
    app->processMessages();
    EXPECT_TRUE(combo->droppedDown());
    combo->setDroppedDown(false);
    app->processMessages();

    // Opening by the program gives the combo the focus.
    auto* other = new plat::ui::TEdit(form.get());
    other->setParent(form.get());
    other->setBounds(10, 200, 80, 20);
    // Focus is moved away first, because the earlier clicks may have left it on the combo and the
    // check after opening would then prove nothing.
    other->setFocus();
    app->processMessages();
    ASSERT_FALSE(combo->focused());
    combo->setDroppedDown(true);
    app->processMessages();
    EXPECT_TRUE(combo->focused());
    combo->setDroppedDown(false);
    app->processMessages();

    // A wheel turn over the closed combo changes nothing.
    moveTo(40, 10 + combo->height() / 2);
    hb->wheel(-1);
    app->processMessages();
    hb->wheel(2);
    app->processMessages();
    EXPECT_EQ(combo->getIndex(), 1);

    combo->setVarious(true);
    ASSERT_NE(combo->varPanel, nullptr);
    // The overlay stands for no single value, so switching it on also drops the current item that
    // was at index 1.
    EXPECT_EQ(combo->getIndex(), -1);
    EXPECT_EQ(combo->varPanel->caption(), "  " + os->wd("general", "Various"));
    EXPECT_EQ(combo->varPanel->color(), varColour);
    EXPECT_EQ(combo->varPanel->boundsRect(),
              (TRect{1, 1, combo->width() - sb - 3, combo->height() - 2}));
    // The overlay opens the list; choosing an item removes it.
    const TPoint v = combo->varPanel->clientToScreen({10, 4});
    hb->click(v.x, v.y);
    app->processMessages();
    ASSERT_TRUE(combo->droppedDown());
    // Two whole rows and 3 pixels below the top of the list, which is inside the third row. With
    // 16 pixel rows and a height of 20 it is 10 + 20 + 1 + 32 + 3 = 66.
    const int32_t rowY = 10 + combo->height() + 1 + combo->itemHeight() * 2 + 3;
    hb->click(40, rowY);
    app->processMessages();
    // A choice clears the pointer as well as the overlay, so code holding varPanel must check it
    // for null. Switching the overlay off by a call does the same.
    EXPECT_EQ(combo->varPanel, nullptr);
    EXPECT_EQ(combo->getIndex(), 2);
    combo->setVarious(true);
    combo->setVarious(false);
    EXPECT_EQ(combo->varPanel, nullptr);
}

// The owner-drawn faces: a current item, the "Various" overlay, a free-text combo's dead panel
// and a disabled combo. Captions are antialiased text: a per-pixel tolerance and a small share.
TEST_F(TcomboBoxTest, GoldenFacesWithTheVariousOverlay) {
    fill();
    combo->setIndex(1);
    auto* various = new TcomboBox(form.get());
    various->setBounds(10, 40, 150, various->height());
    various->add("solid", 1);
    various->add("dashed", 2);
    various->setIndex(0);
    // Set after the index, since switching the overlay on clears the current item.
    various->setVarious(true);
    auto* typed = new TcomboBox(form.get());
    typed->setBounds(10, 70, 150, typed->height());
    typed->setEditable(true);
    typed->settext("12.5 m");
    auto* off = new TcomboBox(form.get());
    off->setBounds(10, 100, 150, off->height());
    off->add("metres", 1);
    off->setIndex(0);
    off->setEnabled(false);
    app->processMessages();
    EXPECT_EQ(typed->gettext(), "12.5 m");
    EXPECT_TRUE(typed->deadPanel->visible());
    const plat::gfx::Bitmap full = shot();
    // Only the area with the four combos is compared. They end at x = 160 and the last starts at y
    // = 100, so 170 by 130 takes them in with a small margin and leaves the rest of the form out.
    plat::gfx::Bitmap part(170, 130, plat::gfx::PixelFormat::Bgr24);
    for (int32_t y = 0; y < 130; ++y)
        for (int32_t x = 0; x < 170; ++x)
            part.setPixel(x, y, full.pixel(x, y));
    expectMatchesGolden(part, "controls_combo_faces_golden.png", 40, 10);
}

TEST_F(TcomboBoxTest, AddTextAndFontColour) {
    fill();
    combo->setEditable(true);
    combo->setFontColour(0xFFFFFF);
    // White is not taken as given: it turns into black, while another colour passes through
    // unchanged to the combo, its edit box and its dead panel.
    EXPECT_EQ(combo->font().color(), 0);
    combo->setFontColour(0x0000C0);
    EXPECT_EQ(combo->font().color(), 0x0000C0);
    EXPECT_EQ(combo->editBox->getFont().color(), 0x0000C0);
    EXPECT_EQ(combo->deadPanel->font().color(), 0x0000C0);
    clickFace();
    ASSERT_TRUE(combo->droppedDown());
    combo->editBox->setText("four");
    // Returns the position of the value, here 3 as it follows the three existing items. It also
    // ends the editing, closing the list and hiding the edit box.
    EXPECT_EQ(combo->addText(), 3);
    app->processMessages();
    EXPECT_FALSE(combo->droppedDown());
    EXPECT_FALSE(combo->editBox->visible());
    EXPECT_EQ(combo->gettext(), "four");
    // A value the list has is not added twice.
    combo->editBox->setText("two");
    // A known value yields its existing position, 1 for "two", and the count stays at 4.
    EXPECT_EQ(combo->addText(), 1);
    EXPECT_EQ(combo->count(), 4);
}

// The free-text face writes its text at the combo's item font size; below 1, at the combo's own.
TEST_F(TcomboBoxTest, TheDeadPanelTakesTheFontSize) {
    combo->setBounds(10, 10, 380, combo->height());
    combo->setEditable(true);
    // The rightmost column of the face with dark ink.
    auto inkRight = [&](int32_t size) {
        combo->fontsize = size;
        combo->settext("WWWWWW");
        app->processMessages();
        const plat::gfx::Bitmap b = shot();
        int32_t right = -1;
        for (int32_t y = 12; y < 10 + combo->height() - 2; ++y)
            for (int32_t x = 12; x < 330; ++x) {
                const int32_t p = b.pixel(x, y);
                if ((p & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && ((p >> 16) & 0xFF) < 100)
                    right = std::max(right, x);
            }
        return right;
    };
    const int32_t standard = inkRight(0);
    const int32_t small = inkRight(6);
    const int32_t large = inkRight(14);
    // Makes sure that the small text was really drawn; with -1 for no ink, the comparison with the
    // large size would pass without meaning.
    ASSERT_GT(small, 12);
    EXPECT_GT(large, small + 20);
    // Going back to 0 after 6 and 14 must give the first result again, so the explicit sizes leave
    // nothing behind in the combo's own font.
    EXPECT_EQ(inkRight(0), standard);
}

// Opening the list shows it from its first item when the current one is among the first rows.
TEST_F(TcomboBoxTest, OpeningScrollsToTheFirstItem) {
    for (int i = 0; i < 30; ++i)
        combo->add(std::to_string(i), i);
    combo->setIndex(20);
    combo->setDroppedDown(true);
    app->processMessages();
    ASSERT_TRUE(combo->droppedDown());
    EXPECT_GT(combo->listControl()->topIndex(), 0);
    combo->setDroppedDown(false);
    combo->setIndex(3);
    combo->setDroppedDown(true);
    app->processMessages();
    // The top row is read only after the clock has moved on and messages have run, so that it is
    // the settled position.
    hb->advance(100);
    app->processMessages();
    EXPECT_EQ(combo->listControl()->topIndex(), 0);
    combo->setDroppedDown(false);
}

// The free-text edit box is the field with side buttons: its character-pick button shows when
// asked for, before or after the edit box exists, and its font size is the combo's.
TEST_F(TcomboBoxTest, TheEditBoxOffersTheCharacterPickButton) {
    fill();
    // Both settings are made before the edit box exists, so this checks that they are carried over
    // when it is created. Turning the button off at the end covers a change to an existing box.
    combo->setCharPick(true);
    combo->fontsize = 11;
    combo->setEditable(true);
    ASSERT_NE(combo->editBox, nullptr);
    EXPECT_TRUE(combo->editBox->withCharPick);
    EXPECT_EQ(combo->editBox->fontsize(), 11);
    clickFace();
    ASSERT_TRUE(combo->droppedDown());
    ASSERT_TRUE(combo->editBox->visible());
    EXPECT_TRUE(combo->editBox->edit->focused());
    ASSERT_NE(combo->editBox->button, nullptr);
    EXPECT_TRUE(combo->editBox->button->visible());
    EXPECT_LE(combo->editBox->button->left() + combo->editBox->button->width(),
              combo->editBox->width());
    // A character picked through the button goes into the typing, which goes on.
    std::string picked;
    // Queued before the button is clicked, since it acts on the pick list that the click opens. It
    // takes the fourth character, index 3, and clicks the middle of column 3 in the first row,
    // after making sure that there are more than 3 characters.
    hb->script([&] {
        TcharPickLt* p = combo->editBox->charPick;
        ASSERT_NE(p, nullptr);
        ASSERT_GT(p->a.size(), 3u);
        plat::appendUtf8(picked, static_cast<char32_t>(p->a[3]));
        const TPoint at = p->clientToScreen({3 * p->colwidth + p->colwidth / 2, p->rowheight / 2});
        hb->click(at.x, at.y);
    });
    const TPoint but = combo->editBox->button->clientToScreen(
        {combo->editBox->button->width() / 2, combo->editBox->button->height() / 2});
    hb->click(but.x, but.y);
    app->processMessages();
    // Text here shows that the queued step ran and found a character. The typing was empty until
    // then, so the combo's text must equal that character alone.
    ASSERT_FALSE(picked.empty());
    EXPECT_TRUE(combo->editBox->visible());
    EXPECT_EQ(combo->gettext(), picked);
    EXPECT_EQ(combo->getIndex(), -1);
    combo->setCharPick(false);
    EXPECT_FALSE(combo->editBox->button->visible());
    // With the button hidden, the inner edit takes up the whole width of the box again.
    EXPECT_EQ(combo->editBox->edit->width(), combo->editBox->width());
    combo->AbandonEdit();
    app->processMessages();
    EXPECT_FALSE(combo->droppedDown());
}

} // namespace
} // namespace qv::test::TcomboBox_test

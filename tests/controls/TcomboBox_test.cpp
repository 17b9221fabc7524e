#include "ControlsFixture.h"

#include "controls/TcomboBox.h"
#include "platform/ui/CustomEdit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::test {
namespace {

using plat::TObject;

class TcomboBoxTest : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        combo = new TcomboBox(form.get());
        combo->setBounds(10, 10, 150, combo->height());
        app->processMessages();
    }
    void fill() {
        combo->add("one", 11);
        combo->add("two", 22);
        combo->add("three", 33);
    }
    void clickFace() {
        hb->click(40, 10 + combo->height() / 2);
        app->processMessages();
        hb->advance(600);
    }

public:
    void populate(TObject* sender) {
        trail.push_back("populate");
        auto* c = static_cast<TcomboBox*>(sender);
        if (c->count() == 0) {
            c->add("late a", 7);
            c->add("late b", 8);
        }
    }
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

TEST_F(TcomboBoxTest, IdsIndexAndText) {
    struct Case {
        const char* name;
        bool items;
        int32_t setIndex;
        int32_t selId;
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
    combo->setSorted(true);
    fill();
    EXPECT_EQ(combo->items().strings(0), "one");
    EXPECT_EQ(combo->items().strings(1), "three");
    EXPECT_EQ(combo->getID(1), 33);
    EXPECT_EQ(combo->getID(-1), -1);
    EXPECT_EQ(combo->getID(3), -1);
}

TEST_F(TcomboBoxTest, OpeningPopulatesLateAndAChoiceRaisesOnClick) {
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
    EXPECT_EQ(inkIn(0, true), 0);
    EXPECT_GT(inkIn(0xDCDCDC), 100);
    // A host's own drawing replaces the library's.
    struct Host {
        int calls = 0;
        void draw(plat::ui::TWinControl*, int32_t, TRect, plat::ui::TOwnerDrawState) { ++calls; }
    } host;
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
    EXPECT_EQ(combo->getIndex(), -1);
    // Without the edit box's focus it does nothing.
    combo->AbandonEdit();
    clickFace();
    ASSERT_TRUE(combo->droppedDown());
    ASSERT_NE(combo->editBox, nullptr);
    EXPECT_TRUE(combo->editBox->visible());
    EXPECT_TRUE(combo->editBox->focused());
    EXPECT_EQ(combo->editBox->text(), "typed");
    combo->AbandonEdit();
    app->processMessages();
    EXPECT_FALSE(combo->droppedDown());
    EXPECT_FALSE(combo->editBox->visible());
    EXPECT_FALSE(combo->editBox->focused());
    EXPECT_EQ(combo->gettext(), "typed");
    // Typing into the edit box keeps the text and makes a matching item current.
    combo->editBox->setText("two");
    EXPECT_EQ(combo->getIndex(), 1);
    EXPECT_EQ(combo->gettext(), "two");
}

} // namespace
} // namespace qv::test

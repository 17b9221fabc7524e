/*
 * Drives a tree view on a headless form with clicks, keys and typed text, and checks opening,
 * selection, scrolling, renaming, hot tracking, deletion and the cost of filling. The fixture
 * begins with three closed roots, a, b and c, that claim children but have none; the expanding
 * handler creates them at the first opening. Events records what the tree reports, and its two
 * flags steer renaming. Input goes through the backend, so processMessages() has to run before its
 * effect is checked, while direct calls on the tree act at once.
 */
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/ui/Application.h"
#include "platform/ui/CustomEdit.h"
#include "platform/ui/Form.h"
#include "platform/ui/TreeView.h"
#include "platform/ui/WinApi.h"
#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::plat::ui::ui_treeview_test {
namespace {

// The tree sits at (10, 10) with a 2-pixel edge: its client area starts at (12, 12) on the
// screen; rows are 18 high.
constexpr int32_t kClientX = 12;
constexpr int32_t kClientY = 12;

// Nodes are recorded by their text, not by pointer, so the lists stay readable after the nodes are
// deleted.
struct Events {
    std::vector<std::string> expanding;
    std::vector<std::string> changes;
    bool refuseRename = false;
    bool allowEditing = true;
    void onExpanding(TObject* sender, TTreeNode* node, bool& allow) {
        expanding.push_back(node->text());
        // Children on demand: three below each node opened for the first time.
        if (node->count() == 0) {
            auto* tv = static_cast<TTreeView*>(sender);
            for (int i = 0; i < 3; ++i) {
                TTreeNode* c = tv->addChild(node, node->text() + "." + std::to_string(i));
                // Only children of a root get a button: opening "a" (level 0) gives an "a.0" that
                // can open, opening "a.0" (level 1) gives an "a.0.0" that cannot.
                c->setHasChildren(node->level() < 1);
            }
        }
        allow = true;
    }
    // A null node means that nothing is selected any more; it is recorded as "-".
    void onChange(TObject*, TTreeNode* node) { changes.push_back(node ? node->text() : "-"); }
    void onEditing(TObject*, TTreeNode*, bool& allow) { allow = allowEditing; }
    // The tree takes whatever `text` holds on return, so putting the old name back is how a rename
    // is refused.
    void onEdited(TObject*, TTreeNode* node, std::string& text) {
        if (refuseRename)
            text = node->text();
    }
};

struct UiTreeView : ::testing::Test {
    backend::HeadlessBackend hb;
    Application app{hb};
    TForm form{nullptr};
    Events ev;
    TTreeView* tv = nullptr;

    void SetUp() override {
        // Without a border and at (0, 0), form coordinates equal screen coordinates, which the
        // client constants rely on.
        form.setBorderStyle(TFormBorderStyle::bsNone);
        form.setBounds(0, 0, 300, 260);
        tv = new TTreeView(&form);
        tv->setParent(&form);
        // Two edges of 2 pixels around six rows of 18: the client area is exactly 108 high, so no
        // row is cut.
        tv->setBounds(10, 10, 200, 2 + 18 * 6 + 2);
        tv->onExpanding = {&ev, &Events::onExpanding};
        tv->onChange = {&ev, &Events::onChange};
        tv->onEditing = {&ev, &Events::onEditing};
        tv->onEdited = {&ev, &Events::onEdited};
        // The button shows although count() is 0, and that zero is what makes the expanding
        // handler add children.
        for (const char* t : {"a", "b", "c"})
            tv->addChild(nullptr, t)->setHasChildren(true);
        form.show();
        app.processMessages();
    }
    // Screen point in the middle of a row, counted over all shown rows and not from the top of the
    // view. With topRow() 0, row 4 gives x = 12 + 60 = 72 and y = 12 + 72 + 9 = 93. A row scrolled
    // out of view gives a point outside the client area.
    [[nodiscard]] TPoint rowText(int32_t row) const {
        return {kClientX + 60, kClientY + (row - tv->topRow()) * 18 + 9};
    }
    // A node inside a closed branch has a rectangle without height, which keeps it out of the
    // list.
    [[nodiscard]] std::vector<std::string> shown() const {
        std::vector<std::string> out;
        for (TTreeNode* n : tv->allNodes())
            if (tv->displayRect(n, false).height() > 0)
                out.push_back(n->text());
        return out;
    }
    void key(uint16_t vk) {
        hb.pressKey(vk);
        app.processMessages();
    }
};

TEST_F(UiTreeView, ChildrenAreReadOnFirstOpeningByButtonAndDoubleClick) {
    // The expand button of "a" (level 0: the first 19 pixels).
    hb.click(kClientX + 9, kClientY + 9);
    app.processMessages();
    EXPECT_EQ(ev.expanding, (std::vector<std::string>{"a"}));
    EXPECT_EQ(shown(), (std::vector<std::string>{"a", "a.0", "a.1", "a.2", "b", "c"}));
    EXPECT_EQ(tv->selected(), nullptr) << "the button opens without selecting";

    // A second press on the button closes; opening again reads nothing new.
    hb.advance(600);
    // The clock was moved on by 600 so that this press at the same spot does not pair with the
    // last one as a double click.
    hb.click(kClientX + 9, kClientY + 9);
    hb.advance(600);
    hb.click(kClientX + 9, kClientY + 9);
    app.processMessages();
    // The handler adds children only to an empty node, so the second opening leaves three, not
    // six.
    EXPECT_EQ(tv->topItem(0)->count(), 3);

    // A double click on "b" (row 4) selects and opens it.
    const TPoint b = rowText(4);
    hb.advance(600);
    hb.click(b.x, b.y);
    // No time passes between these two clicks, so they count as a double click.
    hb.click(b.x, b.y);
    app.processMessages();
    EXPECT_TRUE(tv->topItem(1)->expanded());
    ASSERT_NE(tv->selected(), nullptr);
    EXPECT_EQ(tv->selected()->text(), "b");
    // getNodeAt() takes client coordinates, so the client origin is subtracted from the screen
    // point.
    EXPECT_EQ(tv->getNodeAt(b.x - kClientX, b.y - kClientY), tv->topItem(1));
    // 107 is the last pixel row of the view: 107 / 18 gives row 5, the first child of "b" in row
    // 4.
    EXPECT_EQ(tv->getNodeAt(5, 18 * 6 - 1), tv->topItem(1)->item(0));
    EXPECT_EQ(tv->getNodeAt(5, 18 * 6), nullptr) << "below the client area";

    // Refusing the opening keeps a node closed and its button.
    tv->onExpanding = {};
    TTreeNode* c = tv->topItem(2);
    struct Refuse {
        void no(TObject*, TTreeNode*, bool& allow) { allow = false; }
    } refuse;
    tv->onExpanding = {&refuse, &Refuse::no};
    EXPECT_FALSE(c->expand());
    EXPECT_FALSE(c->expanded());
    EXPECT_TRUE(c->hasChildren());
}

TEST_F(UiTreeView, KeyboardWalksOpensAndClosesAndScrolls) {
    tv->setFocus();
    tv->setSelected(tv->topItem(0));
    ev.changes.clear();
    struct Step {
        uint16_t vk;
        const char* selected;
        const char* why;
    };
    // The steps build on each other: each starts from the selection and the open branches the one
    // before has left, so they cannot be reordered.
    const Step steps[] = {
        {VK_RIGHT, "a", "Right opens"},
        {VK_RIGHT, "a.0", "Right on an open node steps to its first child"},
        {VK_RIGHT, "a.0", "a second-level node opens too"},
        {VK_DOWN, "a.0.0", "Down walks into the open child"},
        {VK_END, "c", "End goes to the last row"},
        {VK_HOME, "a", "Home goes to the first row"},
        {VK_DOWN, "a.0", ""},
        {VK_LEFT, "a.0", "Left closes an open node"},
        {VK_LEFT, "a", "Left on a closed node steps to the parent"},
        {VK_LEFT, "a", "then closes it"},
        {VK_DOWN, "b", "the closed branch is skipped"},
        {VK_UP, "a", ""},
    };
    for (const Step& s : steps) {
        key(s.vk);
        ASSERT_NE(tv->selected(), nullptr) << s.why;
        EXPECT_EQ(tv->selected()->text(), s.selected) << s.why;
    }
    EXPECT_EQ(shown(), (std::vector<std::string>{"a", "b", "c"}));
    // Eight changes for twelve keys: the four steps that only open or close a node keep the
    // selection and report nothing.
    EXPECT_EQ(ev.changes,
              (std::vector<std::string>{"a.0", "a.0.0", "c", "a", "a.0", "a", "b", "a"}));

    // Ten rows in a view of six: walking down scrolls the selection into view.
    tv->topItem(0)->expand();
    tv->topItem(0)->item(0)->expand();
    tv->topItem(1)->expand();
    // a, a.0 and its three children, a.1, a.2, b and its three children, then c.
    ASSERT_EQ(tv->visibleCount(), 12);
    key(VK_END);
    // With the last of 12 rows at the bottom of a view of six, the top row is 12 - 6 = 6.
    EXPECT_EQ(tv->topRow(), 6);
    // y = 92 falls in the view's sixth row, which is row 6 + 5 = 11, the last one.
    EXPECT_EQ(tv->getNodeAt(5, 5 * 18 + 2)->text(), "c");
    key(VK_HOME);
    EXPECT_EQ(tv->topRow(), 0);

    // Closing a branch that holds the selection selects the branch.
    tv->setSelected(tv->topItem(0)->item(0)->item(1));
    tv->topItem(0)->collapse();
    EXPECT_EQ(tv->selected(), tv->topItem(0));
}

TEST_F(UiTreeView, RenamingInPlaceIsKeptRefusedOrDropped) {
    struct Case {
        const char* name;
        bool allowEditing;
        bool refuse;
        uint16_t endKey;
        const char* after;
        bool started;
    };
    const Case cases[] = {
        {.name = "Enter keeps the new name",
         .allowEditing = true,
         .refuse = false,
         .endKey = VK_RETURN,
         .after = "renamed é",
         .started = true},
        {.name = "the edited handler refuses",
         .allowEditing = true,
         .refuse = true,
         .endKey = VK_RETURN,
         .after = "b",
         .started = true},
        {.name = "Esc drops the edit",
         .allowEditing = true,
         .refuse = false,
         .endKey = VK_ESCAPE,
         .after = "b",
         .started = true},
        {.name = "the editing handler refuses to start",
         .allowEditing = false,
         .refuse = false,
         .endKey = VK_RETURN,
         .after = "b",
         .started = false},
    };
    for (const Case& c : cases) {
        // An earlier case may have renamed the node, so each one starts from the same name.
        tv->topItem(1)->setText("b");
        ev.allowEditing = c.allowEditing;
        ev.refuseRename = c.refuse;
        tv->setFocus();
        tv->setSelected(tv->topItem(1));
        key(VK_F2);
        EXPECT_EQ(tv->isEditing(), c.started) << c.name;
        if (c.started) {
            // The typed text replaces the old name instead of being added to it, as the expected
            // result holds no "b".
            hb.typeText("renamed é");
            app.processMessages();
            // Enter and Esc stay with the edit box, not with the form.
            key(c.endKey);
        }
        EXPECT_FALSE(tv->isEditing()) << c.name;
        EXPECT_EQ(tv->topItem(1)->text(), c.after) << c.name;
        EXPECT_TRUE(tv->focused()) << c.name;
    }
}

TEST_F(UiTreeView, HotTrackingFollowsTheMouse) {
    tv->hotTrack = true;
    const TPoint b = rowText(1);
    hb.mouseMove(b.x, b.y);
    app.processMessages();
    EXPECT_EQ(tv->hotNode(), tv->topItem(1));
    // y = 12 + 54 + 4 = 70 is in the fourth row: still inside the tree, but there are only three
    // nodes.
    hb.mouseMove(b.x, kClientY + 18 * 3 + 4); // below the last node
    app.processMessages();
    EXPECT_EQ(tv->hotNode(), nullptr);
    hb.mouseMove(b.x, b.y);
    app.processMessages();
    hb.mouseMove(250, 200); // off the tree
    app.processMessages();
    EXPECT_EQ(tv->hotNode(), nullptr);
    // A node that goes is forgotten at once.
    hb.mouseMove(b.x, b.y);
    app.processMessages();
    // No messages are processed before the check, so the deletion itself must drop the pointer to
    // the node. "c" has moved up under the resting mouse, yet does not become hot without a move.
    tv->deleteNode(tv->topItem(1));
    EXPECT_EQ(tv->hotNode(), nullptr);
}

TEST_F(UiTreeView, DeletingTheSelectedNodeMovesTheSelection) {
    tv->topItem(0)->expand();
    tv->setSelected(tv->topItem(0)->item(2));
    // The last child goes, so the selection falls back to the sibling before it; once all children
    // go, it falls back to the parent.
    tv->deleteNode(tv->topItem(0)->item(2));
    EXPECT_EQ(tv->selected(), tv->topItem(0)->item(1));
    tv->topItem(0)->deleteChildren();
    EXPECT_EQ(tv->selected(), tv->topItem(0));
    tv->clear();
    EXPECT_EQ(tv->selected(), nullptr);
    EXPECT_EQ(ev.changes.back(), "-");
    EXPECT_EQ(tv->visibleCount(), 0);
}

TEST_F(UiTreeView, ManyChildrenCostInProportionToTheirNumber) {
    TTreeNode* a = tv->topItem(0);
    // With the handler in place, opening "a" would add three children of its own and upset the
    // counts below.
    tv->onExpanding = {};
    a->expand(); // open, so that every child added is a shown row
    // Builds one timed run. The count is copied into the inner callable, because the parameter is
    // gone by the time that runs.
    const auto fillAndEmpty = [&](int n) {
        return [&, n] {
            tv->beginUpdate();
            for (int i = 0; i < n; ++i)
                tv->addChild(a, "n");
            tv->endUpdate();
            tv->setSelected(a->item(n - 1));
            app.processMessages();
            // The n children plus the three roots.
            EXPECT_EQ(tv->visibleCount(), n + 3);
            // Leaves "a" empty but open, so that the next run starts from the same state, and
            // moves the selection from the last child to "a", as checked at the end.
            a->deleteChildren();
        };
    };
    // Four times the nodes: about four times the time; a cost per node that grows with the
    // number of rows would give sixteen.
    qv::test::expectTimeRatioBelow(fillAndEmpty(5000), fillAndEmpty(20000), 8.0, 3,
                                   "5 000 and 20 000 children");
    EXPECT_EQ(tv->selected(), a);
}

} // namespace
} // namespace qv::plat::ui::ui_treeview_test

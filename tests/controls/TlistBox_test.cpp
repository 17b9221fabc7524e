#include "ControlsFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TlistBox.h"
#include "foundation/Tos.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace qv::test {
namespace {

using namespace plat::ui;

class TlistBoxTest : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        anchor = new Tbutton(form.get());
        anchor->setBounds(20, 30, 120, 22);
        list = new TlistBox(form.get());
        list->setBounds(200, 200, 60, 40);
        list->setVisible(false);
        app->processMessages();
    }
    void fill(int n) {
        list->items().clear();
        for (int i = 0; i < n; ++i)
            list->items().add("item " + std::to_string(i));
    }
    // The screen rectangle of the open list's pop-up frame (a top-level window).
    TRect popupRect() const { return list->parent()->boundsRect(); }

    Tbutton* anchor = nullptr;
    TlistBox* list = nullptr;
};

TEST_F(TlistBoxTest, PopUpPicksOrLeaves) {
    struct Case {
        const char* name;
        int items = 0;
        std::function<void(plat::backend::HeadlessBackend&, TlistBox&)> act;
        bool picked = false;
        const char* result = "";
    };
    const Case cases[] = {
        {.name = "click on the third row",
         .items = 5,
         .act =
             [](plat::backend::HeadlessBackend& b, TlistBox& l) {
                 const TPoint p = l.clientToScreen({10, 2 * l.itemHeight() + 3});
                 b.click(p.x, p.y);
             },
         .picked = true,
         .result = "item 2"},
        {.name = "Down twice and Enter",
         .items = 5,
         .act =
             [](plat::backend::HeadlessBackend& b, TlistBox&) {
                 b.pressKey(VK_DOWN);
                 b.pressKey(VK_DOWN);
                 b.pressKey(VK_RETURN);
             },
         .picked = true,
         .result = "item 1"},
        {.name = "Esc",
         .items = 5,
         .act = [](plat::backend::HeadlessBackend& b, TlistBox&) { b.pressKey(VK_ESCAPE); }},
        {.name = "click outside",
         .items = 5,
         .act = [](plat::backend::HeadlessBackend& b, TlistBox&) { b.click(390, 290); }},
        {.name = "Enter on an empty list",
         .items = 0,
         .act =
             [](plat::backend::HeadlessBackend& b, TlistBox&) {
                 b.pressKey(VK_RETURN);
                 b.pressKey(VK_ESCAPE);
             }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill(c.items);
        list->setItemIndex(-1);
        TRect at;
        hb->script([&] {
            at = popupRect();
            c.act(*hb, *list);
        });
        EXPECT_EQ(list->PopUp(*anchor), c.picked);
        EXPECT_EQ(list->getresult(), c.result);
        EXPECT_EQ(at.left, 20);
        EXPECT_EQ(at.top, 52) << "right under the control";
        EXPECT_EQ(at.width(), 120) << "as wide as the control";
        EXPECT_FALSE(list->poppedUp());
        EXPECT_EQ(list->parent(), form.get()) << "the list goes back";
        EXPECT_FALSE(list->visible());
    }
}

TEST_F(TlistBoxTest, PopUpIsAtMost200DesignPixelsHigh) {
    struct Case {
        int items;
        bool capped;
    };
    for (const Case c : {Case{3, false}, Case{100, true}}) {
        SCOPED_TRACE(c.items);
        fill(c.items);
        TRect at;
        hb->script([&] {
            at = popupRect();
            hb->pressKey(VK_ESCAPE);
        });
        EXPECT_FALSE(list->PopUp(*anchor));
        if (c.capped) {
            EXPECT_EQ(at.height(), os->gp(200));
        } else {
            EXPECT_EQ(at.height(), 3 * list->itemHeight() + 2);
        }
    }
}

} // namespace
} // namespace qv::test

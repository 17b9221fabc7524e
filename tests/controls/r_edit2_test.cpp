#include "ControlsFixture.h"

#include "controls/TQVbutton.h"
#include "controls/r_edit2.h"
#include "foundation/Tos.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Panel.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv::test::r_edit2_test {
namespace {

using plat::TObject;
using namespace plat::ui;

class PopMessageTest : public ControlsFixture {
public:
    void closed(TObject* sender) {
        closedWith.push_back(sender);
        closedAt.push_back(hb->clock().tickCount());
    }
    PopMessageTest* me() { return this; }

protected:
    [[nodiscard]] int32_t screenW() const { return app->screen().width(); }
    [[nodiscard]] int32_t screenH() const { return app->screen().height(); }
    // The text's width in the question's font.
    [[nodiscard]] int32_t questionTextWidth(const std::string& s) {
        TpopMessage2 probe;
        probe.canvas().font().setName(os->fontname());
        probe.canvas().font().setSize(os->fontsize(10));
        return probe.canvas().textWidth(s);
    }

    std::vector<TObject*> closedWith;
    std::vector<uint32_t> closedAt;
};

// What the question looked like while it was up, and where the pointer stood before any input.
struct Seen {
    TRect bounds;
    TPoint pointer;
    TPoint yesCentre;
    bool shown = false;
};

TEST_F(PopMessageTest, QuestionSizePlaceAndPointer) {
    const std::string longText(90, 'W');
    auto* anchor = new Tbutton(form.get());
    anchor->setBounds(20, 30, 50, 20);
    struct Case {
        const char* name;
        std::function<bool(TpopMessage2&)> ask;
        std::function<int32_t()> width;
        std::function<TPoint(int32_t w)> at;
    };
    const Case cases[] = {
        {.name = "short text at a point",
         .ask = [](TpopMessage2& p) { return p.areYouSure(300, 200, "Delete it?"); },
         .width = [] { return os->gp(200); },
         .at =
             [](int32_t) {
                 return TPoint{300, 200};
             }},
        {.name = "long text at (0, 0) is centred",
         .ask = [&](TpopMessage2& p) { return p.areYouSure(0, 0, longText); },
         .width = [&] { return questionTextWidth(longText) + 16; },
         .at =
             [this](int32_t w) {
                 return TPoint{(screenW() - w) / 2, screenH() / 3};
             }},
        {.name = "no control",
         .ask = [](TpopMessage2& p) { return p.areYouSure(nullptr, "Delete it?"); },
         .width = [] { return os->gp(200); },
         .at =
             [this](int32_t) {
                 return TPoint{screenW() / 2 - 120, screenH() / 3};
             }},
        {.name = "control's top right corner",
         .ask = [&](TpopMessage2& p) { return p.question(anchor, "Delete it?"); },
         .width = [] { return os->gp(200); },
         .at =
             [](int32_t) {
                 return TPoint{70, 30};
             }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TpopMessage2 pop;
        Seen seen;
        hb->script([&] {
            seen.bounds = pop.boundsRect();
            seen.pointer = hb->pointer();
            seen.yesCentre =
                pop.okbut->clientToScreen({pop.okbut->width() / 2, pop.okbut->height() / 2});
            seen.shown = pop.visible();
            // A click without moving answers.
            hb->click();
        });
        EXPECT_TRUE(c.ask(pop));
        const int32_t w = c.width();
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(seen.bounds.width(), w);
        EXPECT_EQ(seen.bounds.height(), os->gp(75));
        EXPECT_EQ((TPoint{seen.bounds.left, seen.bounds.top}), c.at(w));
        EXPECT_EQ(seen.pointer, seen.yesCentre);
        EXPECT_EQ(pop.okbut->caption(), "Yes");
        EXPECT_EQ(pop.cancelBut->caption(), "No");
    }
    // The heading is only the "are you sure" form's.
    TpopMessage2 a;
    hb->script([&] { a.setModalResult(mrCancel); });
    (void)a.areYouSure(10, 10, "x");
    EXPECT_EQ(a.heading, "Are you sure?");
    TpopMessage2 q;
    hb->script([&] { q.setModalResult(mrCancel); });
    (void)q.question(10, 10, "x");
    EXPECT_EQ(q.heading, "");
}

TEST_F(PopMessageTest, OnlyYesAnswersTrue) {
    struct Case {
        const char* name;
        std::function<void()> answer;
        bool result;
    };
    TpopMessage2* current = nullptr;
    const auto at = [&](Tbutton* b) {
        const TPoint p = b->clientToScreen({3, 3});
        hb->click(p.x, p.y);
    };
    const Case cases[] = {
        {.name = "Yes", .answer = [&] { at(current->okbut); }, .result = true},
        {.name = "No", .answer = [&] { at(current->cancelBut); }, .result = false},
        {.name = "a click beside the buttons, then No",
         .answer =
             [&] {
                 hb->click(current->left() + 5, current->top() + 5);
                 hb->script([&] { at(current->cancelBut); });
             },
         .result = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TpopMessage2 pop;
        current = &pop;
        hb->script(c.answer);
        EXPECT_EQ(pop.areYouSure(200, 200, "Overwrite the file?"), c.result);
    }
    // The free function makes and frees its own pop-up.
    hb->script([&] { hb->click(); });
    EXPECT_TRUE(AreYouSure(nullptr, "Overwrite the file?"));
}

TEST_F(PopMessageTest, KeyValueListAndNoticeSizes) {
    plat::TStringList lines;
    lines.add("Count=12");
    lines.add("Longest key here=3.5");
    lines.add("No equals sign");
    TpopMessage2 pop;
    TRect seen;
    bool cancelShown = true;
    hb->script([&] {
        seen = pop.boundsRect();
        cancelShown = pop.cancelBut->visible();
        pop.setModalResult(mrOk);
    });
    pop.showKeyValueList(100, 100, lines);
    const int32_t keyW = questionTextWidth("Longest key here");
    const int32_t valueW = questionTextWidth("3.5");
    EXPECT_EQ(pop.x1, 8 + keyW);
    EXPECT_EQ(seen.height(), os->gp(32) + 3 * os->gp(18));
    EXPECT_EQ(seen.width(), 16 + valueW + 8 + keyW);
    EXPECT_FALSE(cancelShown);
    EXPECT_EQ(pop.okbut->caption(), "Clear");

    // A notice of two lines, centred, closed by a click anywhere.
    TmessageBox2 box;
    box.lines->add("Polygons are joined.");
    box.lines->add("Undo separates them again.");
    TRect b;
    hb->script([&] {
        b = box.boundsRect();
        hb->click(b.left + 5, b.bottom - 5);
    });
    box.execute();
    EXPECT_EQ(b.height(), os->gp(30) + 2 * os->gp(24));
    EXPECT_EQ(b.left, (app->screen().width() - b.width()) / 2);
    EXPECT_EQ(b.top, (app->screen().height() - b.height()) / 3);
    EXPECT_FALSE(box.visible());
    // Without lines nothing shows: a modal loop with nothing scripted would fail the test.
    TmessageBox2 empty;
    empty.execute();
    EXPECT_FALSE(empty.visible());
}

TEST_F(PopMessageTest, ChildPanelHostsHidesAndReportsLater) {
    auto* homePanel = new TPanel(form.get());
    homePanel->setParent(form.get());
    homePanel->setBounds(0, 0, 100, 100);
    auto* table = new TPanel(form.get());
    table->setParent(homePanel);
    table->setBounds(3, 4, 120, 80);
    // Handed over hidden, as the map page hands its tables, so that it does not flash where it
    // stood.
    table->setVisible(false);
    TchildPanel panel(form.get());
    panel.onclose = {me(), &PopMessageTest::closed};
    panel.setwin(table);
    EXPECT_EQ(table->parent(), &panel);
    EXPECT_EQ(panel.priorParent, homePanel);
    EXPECT_EQ(panel.width(), 122);
    EXPECT_EQ(panel.height(), 80 + panel.capH + 2);
    EXPECT_EQ((TPoint{table->left(), table->top()}), (TPoint{1, panel.capH + 1}));
    EXPECT_FALSE(panel.visible());

    // Hiding a hidden panel raises nothing.
    panel.hide();
    hb->advance(50);
    EXPECT_TRUE(closedWith.empty());

    panel.place(150, 60);
    app->processMessages();
    EXPECT_TRUE(panel.visible());
    EXPECT_TRUE(table->visible()) << "the panel shows what it hosts";
    EXPECT_EQ((TPoint{panel.left(), panel.top()}), (TPoint{150, 60}));
    // A click on the caption band outside the close square does nothing.
    hb->click(160, 65);
    app->processMessages();
    EXPECT_TRUE(panel.visible());
    // The close cross hides the panel; onclose comes 20 ms later, not within the click.
    const int32_t crossX = panel.left() + panel.width() - panel.capH / 2;
    hb->mouseMove(crossX, 65);
    app->processMessages();
    EXPECT_EQ(panel.hit, 1);
    const uint32_t clickedAt = hb->clock().tickCount();
    hb->click();
    app->processMessages();
    EXPECT_FALSE(panel.visible());
    EXPECT_TRUE(closedWith.empty());
    EXPECT_EQ(table->parent(), homePanel);
    EXPECT_FALSE(table->visible());
    EXPECT_EQ(panel.fwin, nullptr);
    hb->advance(40);
    ASSERT_EQ(closedWith, std::vector<TObject*>{table});
    EXPECT_GE(closedAt[0] - clickedAt, 20U);
}

// The hosted control may be freed between the close and the deferred call: the call is dropped
// instead of handing on a freed control.
TEST_F(PopMessageTest, ControlFreedBeforeTheDeferredCloseIsNotReached) {
    auto* table = new TPanel(form.get());
    table->setParent(form.get());
    table->setBounds(0, 0, 60, 40);
    TchildPanel panel(form.get());
    panel.onclose = {me(), &PopMessageTest::closed};
    panel.setwin(table);
    panel.place(100, 100);
    panel.hide();
    delete table;
    hb->advance(50);
    EXPECT_TRUE(closedWith.empty());

    // Freed while hosted: the panel forgets it and closes quietly.
    auto* other = new TPanel(form.get());
    other->setBounds(0, 0, 60, 40);
    panel.setwin(other);
    panel.place(100, 100);
    delete other;
    EXPECT_EQ(panel.fwin, nullptr);
    panel.hide();
    hb->advance(50);
    EXPECT_TRUE(closedWith.empty());

    // The control's own parent freed while the control is in the panel: it comes back to none.
    auto* page = new TPanel(form.get());
    page->setParent(form.get());
    auto* grid = new TPanel(form.get());
    grid->setParent(page);
    grid->setBounds(0, 0, 60, 40);
    panel.setwin(grid);
    panel.place(100, 100);
    delete page;
    EXPECT_EQ(panel.priorParent, nullptr);
    panel.hide();
    EXPECT_EQ(grid->parent(), nullptr);
    hb->advance(50);
    EXPECT_EQ(closedWith, std::vector<TObject*>{grid});
}

// The text is antialiased: a pixel differs when a channel is off by more than 40, and at most
// 1 % of the pixels may differ.
TEST_F(PopMessageTest, GoldenQuestion) {
    TpopMessage2 pop;
    plat::gfx::Bitmap bm;
    hb->script([&] {
        app->processMessages();
        EXPECT_TRUE(hb->capture(pop, bm));
        pop.setModalResult(mrCancel);
    });
    (void)pop.areYouSure(200, 200, "Overwrite the file roads.dra?");
    expectMatchesGolden(bm, "controls_question_golden.png", 40, 10);
}

} // namespace
} // namespace qv::test::r_edit2_test

/*
 * Drives a tabbed form with simulated mouse input and a clock the test advances by hand, then
 * reads back positions, pixels and the order of events. The fixture shows a form with three tabs
 * and hooks a listener that logs each event and supplies pages on demand. The hooks must be in
 * place before the form is shown, because the first layout already selects a tab and asks for its
 * page. After input the message queue is pumped, so that layout and painting are done before
 * anything is checked.
 */
#include "ShellFixture.h"

#include "foundation/TQVcontrol.h"
#include "foundation/Tos.h"
#include "platform/gfx/Bitmap.h"
#include "shell/TbaseForm_p.h"
#include "shell/TtabForm.h"

namespace qv::test::TtabForm_test {
namespace {

using namespace plat::ui;

// Records the events of a tabbed form and makes plain pages on demand.
struct Listener {
    std::vector<std::string> events;
    TtabForm* form = nullptr;
    bool makePages = true;
    int pagesMade = 0;

    // A sender that is not a tab is logged as "?". That lets the same handlers count events of the
    // divide and of the buttons, where only the number matters.
    static std::string nameOf(TObject* s) {
        auto* tab = dynamic_cast<TformTab*>(s);
        return tab ? tab->name() : "?";
    }
    void select(TObject* s) { events.push_back("select " + nameOf(s)); }
    void leave(TObject* s) { events.push_back("leave " + nameOf(s)); }
    void needPage(TObject* s) {
        events.push_back("need " + nameOf(s));
        // The request is logged either way; without a page the tab's pointer just stays null.
        if (!makePages)
            return;
        auto* tab = static_cast<TformTab*>(s);
        auto* p = new TQVcontrol(form);
        // A plain green fill, which the maximising test looks for in a screen shot to see that the
        // page has been painted again.
        p->withBackground = true;
        p->colour = 0x00FF00;
        tab->page = p;
        ++pagesMade;
    }
};

// A tabbed form started and shown at 100, 100, 1000 x 600 with the tabs Map, Page (spacer 3) and
// Help (short).
class TabForm : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        form = std::make_unique<TtabForm>(nullptr);
        form->start();
        listener.form = form.get();
        // The handlers hold the address of the fixture's listener, so the form must not outlive
        // it.
        form->onSelect = {&listener, &Listener::select};
        form->onLeaveTab = {&listener, &Listener::leave};
        form->onNeedpage = {&listener, &Listener::needPage};
        map = form->add("Map", 1);
        page = form->add("Page", 2);
        page->spacer = 3;
        help = form->add("Help", 8);
        help->setshort(true);
        // The origin of 100, 100 matters later: positions given to hb->mouseMove are on the screen
        // and need 100 added, while clickAt and moveTo take positions within the form.
        form->setBounds(100, 100, 1000, 600);
        form->show();
        app->processMessages();
    }
    void TearDown() override {
        // The listener is declared after the form and would be destroyed before it. Resetting here
        // ends the form while its handlers still point at a live object.
        form.reset();
        ShellFixture::TearDown();
    }
    // Aims at the middle of the tab as it is placed now, so it still hits after the row has moved.
    void clickTab(const TformTab* tab) {
        clickAt(*form, tab->left() + tab->width() / 2, tab->top() + tab->height() / 2);
    }
    std::unique_ptr<TtabForm> form;
    Listener listener;
    TformTab* map = nullptr;
    TformTab* page = nullptr;
    TformTab* help = nullptr;
};

TEST_F(TabForm, RowStandsOnTheCaptionBottomRightOfTheDivide) {
    ASSERT_EQ(form->capH, 22);
    ASSERT_EQ(form->xDivide(), 200);
    // The row starts 4 to the right of the divide, 200 + 4 = 204. Tabs stand 2 apart, and a spacer
    // on one tab widens the gap after it, so Help comes 2 + 3 = 5 after Page.
    EXPECT_EQ(map->left(), 204);
    EXPECT_EQ(page->left(), map->left() + map->width() + 2);
    EXPECT_EQ(help->left(), page->left() + page->width() + 2 + 3);
    EXPECT_EQ(map->height(), 18);
    EXPECT_EQ(help->height(), 16);
    for (const TformTab* t : {map, page, help}) {
        // Short tabs are lower, not raised: with a caption of 22 the tops are at 4 and 6, and the
        // bottoms all meet at 22.
        EXPECT_EQ(t->top() + t->height(), form->capH) << t->name();
        EXPECT_GT(t->width(), 16) << t->name();
    }
    // The status line follows the last tab and fills the caption up to the window buttons.
    EXPECT_EQ(form->statusx, help->left() + help->width() + 2);
    EXPECT_EQ(form->fstatusRect.left, form->statusx);
    // Three window buttons as wide as the caption is high, and a gap of 2: 1000 - 66 - 2 = 932.
    EXPECT_EQ(form->fstatusRect.right, 1000 - 3 * form->capH - 2);
}

TEST_F(TabForm, FirstLayoutSelectsTheFirstTabAndMakesItsPage) {
    EXPECT_EQ(form->selected(), map);
    EXPECT_EQ(form->priorTab, map);
    ASSERT_NE(map->page, nullptr);
    EXPECT_EQ(map->page->boundsRect(), form->fclient);
    // The page is asked for before the selection is announced, so a select handler can already
    // count on it.
    EXPECT_EQ(listener.events, (std::vector<std::string>{"need Map", "select Map"}));
}

TEST_F(TabForm, PagesAreMadeOnceAndShownWithTheirTab) {
    clickTab(page);
    EXPECT_EQ(form->selected(), page);
    ASSERT_NE(page->page, nullptr);
    EXPECT_TRUE(page->page->visible());
    EXPECT_FALSE(map->page->visible());
    clickTab(map);
    clickTab(page);
    EXPECT_EQ(listener.pagesMade, 2);
    EXPECT_TRUE(page->page->visible());
    EXPECT_FALSE(map->page->visible());
    // A switch runs leave, need, select. The need step drops out once a tab has its page, which is
    // why the last two switches log only two events each.
    const std::vector<std::string> expected{"need Map",   "select Map",  "leave Map",
                                            "need Page",  "select Page", "leave Page",
                                            "select Map", "leave Map",   "select Page"};
    EXPECT_EQ(listener.events, expected);
}

TEST_F(TabForm, TabWithoutAPageHidesTheOthers) {
    listener.makePages = false;
    clickTab(help);
    EXPECT_EQ(form->selected(), help);
    EXPECT_EQ(help->page, nullptr);
    // The old page is hidden even though nothing takes its place; otherwise Map's page would still
    // show under the Help tab.
    EXPECT_FALSE(map->page->visible());
}

TEST_F(TabForm, EachTabKeepsItsStatusText) {
    form->setStatus("map status");
    clickTab(page);
    // Leaving a tab stores its text in the tab itself, and selecting it brings the text back.
    EXPECT_EQ(map->currentStatusStr, "map status");
    EXPECT_EQ(form->status(), "");
    form->setStatus("page status");
    clickTab(map);
    EXPECT_EQ(form->status(), "map status");
    clickTab(page);
    EXPECT_EQ(form->status(), "page status");
}

TEST_F(TabForm, DisabledTabIgnoresClicks) {
    page->setEnabled(false);
    // Drops the events that the first layout logged in SetUp, so that an empty list means the
    // click did nothing.
    listener.events.clear();
    clickTab(page);
    EXPECT_EQ(form->selected(), map);
    EXPECT_TRUE(listener.events.empty());
}

TEST_F(TabForm, SelectTabOutsideTheRowDoesNothing) {
    listener.events.clear();
    form->selectTab(-1);
    // With three tabs the valid indices are 0 to 2, so tabCount() is the first one past the end.
    // find, by contrast, takes the number given to add: 8 is Help, and no tab was added with 3.
    form->selectTab(form->tabCount());
    EXPECT_TRUE(listener.events.empty());
    form->selectTab(2);
    EXPECT_EQ(form->selected(), help);
    EXPECT_EQ(form->find(8), help);
    EXPECT_EQ(form->find(3), nullptr);
}

TEST_F(TabForm, DivideStaysWithinItsLimits) {
    struct Row {
        const char* name;
        int32_t value;
        int32_t expected;
    };
    const Row rows[] = {
        {"above the maximum", 500, 400},
        {"below the minimum", 100, 200},
        {"inside", 321, 321},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Values are clamped to 200 to 400 and not refused, so 500 becomes 400 and 100 becomes
        // 200.
        form->setx(r.value);
        EXPECT_EQ(form->xDivide(), r.expected);
    }
    // The grip exists only for someone who listens to the divide.
    EXPECT_TRUE(form->xBox.isEmpty());
    Listener divide;
    form->onXdivide = {&divide, &Listener::select};
    form->setx(300);
    // The grip reaches 2 to each side of the divide and stays 1 clear of the caption's top and
    // bottom.
    EXPECT_EQ(form->xBox, (TRect{298, 1, 302, form->capH - 1}));
    form->redrawtabs();
    // Laid out again, the row starts at 300 + 4.
    EXPECT_EQ(map->left(), 304);
}

TEST_F(TabForm, DraggingTheGripMovesTheDivide) {
    Listener divide;
    form->onXdivide = {&divide, &Listener::select};
    form->setx(300);
    form->redrawtabs();
    // This point lies within the grip at 298 to 302. The hit value must be set before the press,
    // since it decides what the drag will move.
    moveTo(*form, 300, 10);
    EXPECT_EQ(form->hit, 8);
    press();
    hb->mouseMove(100 + 350, 100 + 10);
    app->processMessages();
    EXPECT_EQ(form->xDivide(), 350);
    release();
    // The handler was set before setx, so the count covers that call as well as the drag.
    EXPECT_EQ(divide.events.size(), 2u);
}

// The picture of a tab: its middle pixel row below the caption text's line.
int32_t tabColour(const TformTab& tab) {
    return tab.bm->bm.pixel(3, tab.height() - 3);
}

TEST_F(TabForm, TabColoursFollowSelectionAndActivation) {
    EXPECT_EQ(tabColour(*map), map->selcolour);
    EXPECT_EQ(tabColour(*page), page->nonselcolour);
    clickTab(page);
    EXPECT_EQ(tabColour(*page), page->selcolour);
    EXPECT_EQ(tabColour(*map), map->nonselcolour);

    TForm other(nullptr);
    other.setBorderStyle(TFormBorderStyle::bsNone);
    // Well clear of the tabbed form, which ends at 1100, 700. It only has to take the activation
    // away.
    other.setBounds(1500, 900, 100, 100);
    other.show();
    app->processMessages();
    ASSERT_FALSE(form->active);
    // Without activation the selected tab turns grey instead of keeping its own colour, and the
    // others take the form's disabled colour.
    EXPECT_EQ(tabColour(*page), plat::gfx::RGB(128, 128, 128));
    EXPECT_EQ(tabColour(*map), form->disabledColour);
}

// Dark pixels (the "resizing..." text, antialiased black) in the band at 40 % of the client
// height, middle third.
int countDarkInTextBand(const plat::gfx::Bitmap& shot, const TRect& client) {
    const int32_t top = client.top + client.height() * 4 / 10;
    // A pixel counts only if all three channels are below 96, so the green page, with its green at
    // 255, never does.
    int n = 0;
    for (int32_t y = top; y < top + 30; ++y)
        for (int32_t x = client.left + client.width() / 3; x < client.right - client.width() / 3;
             ++x)
            if (const int32_t c = shot.pixel(x, y);
                plat::gfx::getR(c) < 96 && plat::gfx::getG(c) < 96 && plat::gfx::getB(c) < 96)
                ++n;
    return n;
}

TEST_F(TabForm, MaximisingMovesThePageAwayAndLaysItOutLater) {
    // 30 in from the right edge is the second of the three button places, 956 to 978.
    clickAt(*form, 1000 - 30, 10);
    ASSERT_TRUE(form->maximized());
    EXPECT_EQ(form->sizeStatus, 1);
    // While the resize settles, the page is parked 20 beyond the client area, which leaves the
    // space free for the text.
    EXPECT_EQ(map->page->left(), form->fclient.right + 20);
    plat::gfx::Bitmap shot;
    ASSERT_TRUE(hb->capture(*form, shot));
    EXPECT_GT(countDarkInTextBand(shot, form->fclient), 50);

    // The delay is 20 units of the test clock: after 19 the page is still parked, and one more
    // lays it out.
    hb->advance(19);
    EXPECT_EQ(map->page->left(), form->fclient.right + 20);
    hb->advance(1);
    EXPECT_EQ(map->page->boundsRect(), form->fclient);
    EXPECT_EQ(form->sizeStatus, 0);
    // A maximised form has no side borders, so the client area starts at 0 and not at 3 as in the
    // drag test below.
    EXPECT_EQ(form->fclient, (TRect{0, form->capH, 1920, 1040}));
    app->processMessages();
    ASSERT_TRUE(hb->capture(*form, shot));
    EXPECT_EQ(countDarkInTextBand(shot, form->fclient), 0);
    EXPECT_EQ(shot.pixel(960, 500), 0x00FF00);
}

TEST_F(TabForm, EdgeDragLaysThePageOutWhenItEnds) {
    moveTo(*form, 998, 598);
    press();
    // The corner goes to the pointer itself. Grabbed at 998 and moved to 800, it makes the form
    // 800 wide, not 802, and the borders of 3 leave a client area from 3 to 797.
    hb->mouseMove(100 + 800, 100 + 500);
    app->processMessages();
    // Not during the drag.
    EXPECT_NE(map->page->boundsRect(), form->fclient);
    release();
    EXPECT_EQ(map->page->boundsRect(), form->fclient);
    EXPECT_EQ(form->fclient, (TRect{3, form->capH, 797, 497}));
}

TEST_F(TabForm, TabForgetsAFreedPage) {
    // Freeing the page clears the tab's pointer, so the next selection finds none and asks for a
    // new one.
    delete map->page;
    EXPECT_EQ(map->page, nullptr);
    clickTab(page);
    clickTab(map);
    EXPECT_NE(map->page, nullptr);
}

TEST_F(TabForm, LeftButtonsSitLeftOfTheDivide) {
    TformButton* plus = form->addLeftButton("Add", 11);
    plus->setButType(1);
    TformButton* minus = form->addLeftButton("", 12);
    minus->setButType(2);
    EXPECT_EQ(minus->width(), 16);
    form->RefreshButtons();
    // Buttons fill up leftwards from the divide in the order they were added: the first ends at
    // 200 - 4 = 196, and the next ends 2 before the first begins.
    EXPECT_EQ(plus->left() + plus->width(), 196);
    EXPECT_EQ(minus->left() + minus->width(), plus->left() - 2);
    EXPECT_EQ(plus->top(), (form->capH - plus->height()) / 2);
    Listener buttons;
    form->onButton = {&buttons, &Listener::select};
    clickAt(*form, plus->left() + 3, plus->top() + 3);
    EXPECT_EQ(buttons.events.size(), 1u);
}

} // namespace
} // namespace qv::test::TtabForm_test

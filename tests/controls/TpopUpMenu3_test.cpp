/*
 * Exercises the popup menu and its tree of TmenuItem3 nodes on a headless screen. PopUp runs its
 * own loop until the menu closes, so the keys, clicks and probes are queued with hb->script
 * beforehand and run inside that loop, in order. After the return, the tests read result and fsel
 * for the choice, and scriptSteps to see that no queued step was left over. Later tests cover late
 * filling, measuring and drawing through hooks, the notices of the menu loop, and what becomes of
 * a mouse click that closes the menu.
 */
#include "ControlsFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TmenuItem3.h"
#include "controls/TpopUpMenu3.h"
#include "controls/r_PopUpList.h"
#include "foundation/r_colour.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Timer.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::test::TpopUpMenu3_test {
namespace {

using plat::TObject;
using namespace plat::ui;

// Red sits in the lowest byte and blue in the third, the order in which the captured pixels are
// compared: rgb(0, 200, 0) is 200 << 8, or 51200.
constexpr TColor rgb(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}

// A control that keeps the focus and notes the keys and program messages it gets.
struct Pad : plat::ui::TCustomControl {
    std::vector<uint32_t> seen;
    using plat::ui::TCustomControl::TCustomControl;
    void wndProc(TMessage& m) override {
        // Only these three messages are noted, so paints and mouse messages do not disturb the
        // exact sequences the tests compare. Everything is still passed on to the base class.
        if (m.msg == WM_KEYDOWN || m.msg == WM_CHAR || m.msg == WM_USER + 5)
            seen.push_back(m.msg);
        plat::ui::TCustomControl::wndProc(m);
    }
};

// A form that notes the menu-loop notices of the program's popup list, and can fail on them.
struct NoticeForm : TForm {
    std::vector<std::pair<uint32_t, WPARAM>> notices;
    bool fail = false;
    using TForm::TForm;
    void wndProc(TMessage& m) override {
        if (m.msg == TPopupListEx::kMenuLoopStarts || m.msg == TPopupListEx::kMenuLoopEnds) {
            // Noted before the throw, so a notice that fails is still on the list. The throw also
            // keeps the message from reaching TForm.
            notices.push_back({m.msg, m.wParam});
            if (fail)
                throw std::runtime_error("no notices");
        }
        TForm::wndProc(m);
    }
};

class TpopUpMenu3Test : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        // The form owns the menu, so there is no matching delete in this fixture.
        pm = new TpopUpMenu3(form.get());
    }
    // Heading (-1), A 1, separator, B > (B1 21, B2 > (B2a 221, B2b 222)), C 3.
    void threeLevels() {
        pm->add("Heading", -1);
        pm->add("A", 1);
        pm->add("-", 0);
        // "B" and "B2" are given ids, but a node that gets sub-nodes loses its own, so only the
        // leaves can be a result. Mouse steps address entries by position instead: B is at 3 in
        // the top menu and B2 at 1 in B's.
        TmenuItem3* b = pm->add("B", 2);
        b->add("B1", 21);
        TmenuItem3* b2 = b->add("B2", 22);
        b2->add("B2a", 221);
        b2->add("B2b", 222);
        pm->add("C", 3);
    }
    // The centre of a shown item on the screen.
    static TPoint centre(HMENU menu, uint32_t item) {
        TRect r;
        // A failed lookup is reported, but the function goes on and returns the centre of whatever
        // r holds.
        EXPECT_TRUE(getMenuItemRect(menu, item, r)) << "item " << item << " is not shown";
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    void keys(std::initializer_list<uint16_t> vks) {
        // Each key is a step of its own and is captured by value, since it runs long after this
        // loop has ended. Call this before PopUp.
        for (uint16_t vk : vks)
            hb->script([=, this] { hb->pressKey(vk); });
    }
    // Takes a function rather than a handle because the handles are not known yet when the step is
    // queued. It is called only when the step runs, by which time the earlier steps have opened
    // the menu.
    void clickItem(std::function<HMENU()> menu, uint32_t item) {
        hb->script([=, this] {
            const TPoint p = centre(menu(), item);
            hb->click(p.x, p.y);
        });
    }

    TpopUpMenu3* pm = nullptr;
};

TEST_F(TpopUpMenu3Test, NodeRules) {
    TmenuItem3 root;
    TObject owner;
    root.topid = &owner;
    // The id, the owner and the flag are set before the first add, to show which of them pass to
    // the sub-nodes and which are lost.
    root.id = 7;
    bool flag = false;
    root.boolValue = &flag;
    struct Case {
        const char* caption;
        int32_t id;
        bool enabled;
    };
    // A node starts enabled unless it is a separator ("-") or a heading (id -1).
    const Case cases[] = {{"plain", 5, true}, {"-", 0, false}, {"heading", -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        TmenuItem3* n = root.add(c.caption, c.id);
        EXPECT_EQ(n->parent, &root);
        EXPECT_EQ(n->topid, &owner);
        EXPECT_EQ(n->enabled, c.enabled);
        EXPECT_EQ(n->backcolour, rgb(245, 245, 245));
        EXPECT_EQ(n->getcount(), 0);
    }
    EXPECT_EQ(root.id, 0) << "a node with sub-nodes cannot be chosen";
    EXPECT_EQ(root.getcount(), 3);
    EXPECT_EQ(root.getMi(1)->caption, "-");
    // Three sub-nodes have the indexes 0 to 2, so 3 and -1 are both outside and give null.
    EXPECT_EQ(root.getMi(3), nullptr);
    EXPECT_EQ(root.getMi(-1), nullptr);
    // With onPopulate adding keeps the id; insert never does.
    TmenuItem3 late;
    late.id = 9;
    // An empty handler is enough here: add looks at whether onPopulate is set, and nothing in this
    // test opens a menu.
    struct Nothing {
        void run(TObject*) {}
    } nothing;
    late.onPopulate = {&nothing, &Nothing::run};
    late.add("x", 1);
    EXPECT_EQ(late.id, 9);
    late.insert(0, "first", 2);
    EXPECT_EQ(late.id, 0);
    // A position past the end appends. The order is then "first", "x", "last", which puts "last"
    // at index 2.
    late.insert(99, "last", 3);
    EXPECT_EQ(late.getMi(0)->caption, "first");
    EXPECT_EQ(late.getMi(2)->caption, "last");
    root.clear();
    EXPECT_EQ(root.getcount(), 0);
    // clear resets the pointer to the flag as well as removing the sub-nodes.
    EXPECT_EQ(root.boolValue, nullptr);
}

TEST_F(TpopUpMenu3Test, AThreeLevelMenuChosenByMouseAndByKeys) {
    struct Case {
        const char* name;
        std::function<void()> steps;
        int32_t id;
    };
    // Each call returns a function that looks up the submenu when it is called, not now, as
    // clickItem needs.
    auto sub = [this](int32_t pos) { return [this, pos] { return getSubMenu(pm->menu, pos); }; };
    auto subsub = [this] { return getSubMenu(getSubMenu(pm->menu, 3), 1); };
    const std::vector<Case> cases = {
        {"keys",
         [&] {
             // Down stops at A and then B, Right opens B with B1 marked, Down moves to B2, Right
             // opens it with B2a marked, and the last Down reaches B2b, id 222.
             keys({VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN});
         },
         222},
        {"keys skip heading and separator",
         [&] {
             // The three Downs stop at A, B and C. If the heading or the separator took a stop,
             // Return would not land on id 3.
             keys({VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});
         },
         3},
        {"mouse",
         [&] {
             clickItem([this] { return pm->menu; }, 3);
             clickItem(sub(3), 1);
             clickItem(subsub, 0);
         },
         221},
        {"mouse on the top level", [&] { clickItem([this] { return pm->menu; }, 4); }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tree is rebuilt for each row so that no row depends on the state left by the one
        // before.
        pm->clear();
        threeLevels();
        c.steps();
        EXPECT_TRUE(pm->PopUp(20, 20));
        EXPECT_EQ(hb->scriptSteps(), 0U);
        EXPECT_EQ(pm->result, c.id);
        ASSERT_NE(pm->fsel, nullptr);
        EXPECT_EQ(pm->fsel->id, c.id);
    }
    // The first node with the id, depth-first: each node before its sub-nodes.
    pm->clear();
    // "deep" and "later" share the id 5. The keys choose "later", yet fsel is "deep", because the
    // node is looked up again by its id and the first match wins.
    TmenuItem3* x = pm->add("X", 0);
    TmenuItem3* deep = x->add("deep", 5);
    pm->add("later", 5);
    keys({VK_DOWN, VK_DOWN, VK_RETURN});
    EXPECT_TRUE(pm->PopUp(20, 20));
    EXPECT_EQ(pm->result, 5);
    EXPECT_EQ(pm->fsel, deep);
}

TEST_F(TpopUpMenu3Test, HeadingsAndSeparatorsCannotBeChosenAndEscChoosesNothing) {
    threeLevels();
    // Positions 0 and 2 are the heading and the separator. Clicking them must neither choose
    // anything nor close the menu, which the next step checks from inside the loop.
    clickItem([this] { return pm->menu; }, 0);
    clickItem([this] { return pm->menu; }, 2);
    hb->script([&] { EXPECT_NE(trackedMenu(), 0U) << "still open"; });
    keys({VK_ESCAPE});
    // A leftover value, to show that PopUp resets the result even when nothing is chosen.
    pm->result = 99;
    EXPECT_FALSE(pm->PopUp(20, 20));
    EXPECT_EQ(pm->result, 0);
    EXPECT_EQ(pm->fsel, nullptr);
    EXPECT_EQ(hb->scriptSteps(), 0U);
    // An empty menu shows nothing.
    pm->clear();
    // No step is queued to close a menu here, so PopUp has to return by itself.
    EXPECT_FALSE(pm->PopUp(20, 20));
    EXPECT_EQ(pm->result, 0);
    EXPECT_EQ(getMenuItemCount(pm->menu), 0);
}

TEST_F(TpopUpMenu3Test, PopUpRightPutsTheCornerAtTheButtonsTopRight) {
    auto* b = new Tbutton(form.get());
    // The top right corner is at x 300 + 60 = 360 and y 100, the numbers checked below.
    b->setBounds(300, 100, 60, 24);
    app->processMessages();
    struct Case {
        const char* name;
        bool rightAlign;
    };
    for (const Case c : {Case{"left edge at the corner", false}, Case{"right aligned", true}}) {
        SCOPED_TRACE(c.name);
        pm->rightAlign = c.rightAlign;
        TRect r;
        // The rectangle has to be read while the menu is open. The step is queued before the entry
        // is added, which works because it runs only inside PopUpRight.
        hb->script([&] {
            EXPECT_TRUE(getMenuItemRect(pm->menu, 0, r));
            hb->pressKey(VK_ESCAPE);
        });
        pm->clear();
        pm->add("an entry of some width", 1);
        EXPECT_FALSE(pm->PopUpRight(*b));
        // The item lies within the menu's frame of a pixel or two.
        if (c.rightAlign)
            EXPECT_NEAR(r.right, 360, 3);
        else
            EXPECT_NEAR(r.left, 360, 3);
        EXPECT_NEAR(r.top, 100, 3);
    }
}

TEST_F(TpopUpMenu3Test, AMenuFreedDuringItsLoopAnswersFalse) {
    pm->add("one", 1);
    TpopUpMenu3* doomed = pm;
    // Leaves the fixture without a pointer to the menu that the queued step deletes.
    pm = nullptr;
    // Runs inside the loop of the very menu it deletes, so PopUp has to notice this and return
    // false.
    hb->script([&] { delete doomed; });
    EXPECT_FALSE(doomed->PopUp(20, 20));
    EXPECT_EQ(trackedMenu(), 0U);
}

TEST_F(TpopUpMenu3Test, OnPopulateFillsANodeLate) {
    struct Filler {
        int runs = 0;
        void fill(TObject* sender) {
            ++runs;
            // The sender is the node being opened, so the handler adds the entries directly to it.
            auto* n = static_cast<TmenuItem3*>(sender);
            n->add("late one", 41);
            n->add("late two", 42);
        }
    } filler;
    TmenuItem3 node;
    node.id = 4;
    node.onPopulate = {&filler, &Filler::fill};
    keys({VK_DOWN, VK_DOWN, VK_RETURN});
    // This form of PopUp shows the sub-nodes of the given node instead of the menu's own entries.
    // The node is still empty at this point, and the handler fills it in time for the two Downs to
    // reach "late two".
    EXPECT_TRUE(pm->PopUp(30, 30, node));
    EXPECT_EQ(filler.runs, 1);
    EXPECT_EQ(pm->result, 42);
    EXPECT_EQ(pm->fsel, node.getMi(1));
    EXPECT_EQ(node.id, 4) << "a node with onPopulate keeps its id";
}

TEST_F(TpopUpMenu3Test, EntriesAreMeasuredAndDrawnByTheMenuAndItsOwnersHooks) {
    struct Hooks {
        TpopUpMenu3* pm = nullptr;
        int measured = 0;
        int drawn = 0;
        void measure(TObject*) {
            ++measured;
            // Only the entry with id 2 is changed. For the others the pending sizes stay as the
            // menu worked them out, which gives ordinary rows to compare with.
            if (pm->pendingItem->id == 2) {
                pm->pendingwidth = 220;
                pm->pendingheight = 30;
            }
        }
        void draw(TObject*) {
            ++drawn;
            if (pm->pendingItem->id == 2) {
                // The hook paints the whole box and then empties the caption, so no text is drawn
                // over the green.
                pm->pendingCanvas->brush().setColor(rgb(0, 200, 0));
                pm->pendingCanvas->fillRect(pm->pendingBox);
                pm->pendingCaption.clear();
            }
        }
    } hooks{pm};
    os->documents = "/home/someone/Documents/";
    pm->add("Heading", -1);
    pm->add("/home/someone/Documents/maps/wales.qvp", 1);
    pm->add("Hooked", 2);
    pm->add("-", 0);
    TmenuItem3* off = pm->add("Off", 4);
    off->enabled = false;
    pm->onMeasureItem = {&hooks, &Hooks::measure};
    pm->onDrawItem = {&hooks, &Hooks::draw};
    TRect rects[5];
    plat::gfx::Bitmap screen;
    hb->script([&] {
        // Both the rectangles and the picture are taken before Esc, as neither can be had once the
        // menu is closed.
        for (uint32_t i = 0; i < 5; ++i)
            EXPECT_TRUE(getMenuItemRect(pm->menu, i, rects[i]));
        screen = hb->captureScreen();
        hb->pressKey(VK_ESCAPE);
    });
    EXPECT_FALSE(pm->PopUp(20, 20));
    // Each of the five entries is measured once, the separator included.
    EXPECT_EQ(hooks.measured, 5);
    EXPECT_GE(hooks.drawn, 4) << "every entry but the separator";
    // The documents folder is shown and measured short.
    EXPECT_EQ(TpopUpMenu3::shownCaption("/home/someone/Documents/maps/wales.qvp"),
              "Documents/maps/wales.qvp");
    // The folder is matched with its closing "/", so a longer name that merely begins the same way
    // is left as it is.
    EXPECT_EQ(TpopUpMenu3::shownCaption("/home/someone/Documentsx"), "/home/someone/Documentsx");
    const int32_t rowH = rects[0].height();
    EXPECT_EQ(rects[2].height(), 30);
    EXPECT_EQ(rects[2].width(), 220) << "the widest entry sets the menu's width";
    EXPECT_EQ(rects[3].height(), os->gp(6)) << "a separator";
    EXPECT_EQ(rects[4].height(), rowH);
    // Heading: white on dark red. Hooked: the hook's green and no caption. Separator: a grey
    // middle line. Disabled: the faded menu colour.
    auto at = [&](const TRect& r, int dx, int dy) { return screen.pixel(r.left + dx, r.top + dy); };
    EXPECT_EQ(at(rects[0], 1, 1), rgb(128, 0, 0));
    // The heading's text: ink brighter than the dark red.
    int white = 0;
    for (int32_t x = rects[0].left; x < rects[0].right; ++x)
        for (int32_t y = rects[0].top; y < rects[0].bottom; ++y) {
            const int32_t p = screen.pixel(x, y);
            // The dark red behind the heading has no green in it, so a green part above 100 can
            // only come from the text.
            white += ((p >> 8) & 0xFF) > 100 ? 1 : 0;
        }
    EXPECT_GT(white, 5);
    int green = 0;
    for (int32_t x = rects[2].left; x < rects[2].right; ++x)
        for (int32_t y = rects[2].top; y < rects[2].bottom; ++y)
            green += screen.pixel(x, y) == rgb(0, 200, 0) ? 1 : 0;
    // Every pixel of the entry must be the hook's colour: 220 x 30 = 6600 of them.
    EXPECT_EQ(green, rects[2].width() * rects[2].height());
    const int32_t mid = rects[3].height() / 2;
    EXPECT_EQ(at(rects[3], 5, mid), rgb(128, 128, 128));
    EXPECT_EQ(at(rects[3], 5, 0), pm->defaultBackColour);
    // Sampled near the right edge, away from the caption, so that the background is what gets
    // compared.
    EXPECT_EQ(at(rects[4], rects[4].width() - 2, 1),
              r_colour::FadeColour(pm->defaultBackColour, 0, 1));
}

TEST_F(TpopUpMenu3Test, ThePopupListTellsTheActiveFormOfTheMenuLoop) {
    r_PopUpList::initialization();
    // The destructor undoes the initialization even when an ASSERT leaves the test early, so that
    // the popup list does not stay set up for later tests.
    struct Restore {
        ~Restore() { r_PopUpList::finalization(); }
    } restore;
    NoticeForm nf(nullptr);
    nf.setBorderStyle(TFormBorderStyle::bsNone);
    nf.setBounds(0, 0, 300, 200);
    nf.show();
    app->processMessages();
    // The notices go to the active form, so this must hold before the menu opens.
    ASSERT_EQ(app->activeForm(), &nf);
    pm->add("one", 1);
    keys({VK_ESCAPE});
    EXPECT_FALSE(pm->PopUp(20, 20));
    EXPECT_EQ(nf.notices, (std::vector<std::pair<uint32_t, WPARAM>>{{46058, 1}, {46059, 1}}));
    // A failure is logged with the message numbers and goes no further.
    nf.fail = true;
    // With the handler throwing, an entry is still chosen and PopUp returns true: the failed
    // notices do not disturb the menu itself.
    keys({VK_DOWN, VK_RETURN});
    EXPECT_TRUE(pm->PopUp(20, 20));
    EXPECT_TRUE(logged("TPopUpListEx.PerformMessage 1002 529 1 0"));
    EXPECT_TRUE(logged("TPopUpListEx.PerformMessage 1003 530 1 0"));
}

class TpopUpMenu3Absorb : public TpopUpMenu3Test {
protected:
    void SetUp() override {
        TpopUpMenu3Test::SetUp();
        but = new Tbutton(form.get());
        // Covers x 200 to 279 and y 200 to 223, so the clicks at (230, 210) fall on it. The pad
        // covers (30, 260), the other release point used below.
        but->setBounds(200, 200, 80, 24);
        TpopUpMenu3Absorb* self = this;
        but->onClick = {self, &TpopUpMenu3Absorb::clicked};
        pad = new Pad(form.get());
        pad->setParent(form.get());
        pad->setBounds(10, 250, 50, 30);
        // Keys go to the focused control, so the pad receives whatever the menu does not take.
        pad->setFocus();
        ticker = new TTimer(form.get());
        ticker->setInterval(40);
        ticker->setOnTimer({self, &TpopUpMenu3Absorb::tick});
        app->processMessages();
        pm->add("one", 1);
        pm->add("two", 2);
    }

public:
    void clicked(TObject*) { ++clicks; }
    void tick(TObject*) { ++ticks; }
    Tbutton* but = nullptr;
    Pad* pad = nullptr;
    TTimer* ticker = nullptr;
    int clicks = 0;
    int ticks = 0;
};

TEST_F(TpopUpMenu3Absorb, AClickOutsideOnAButtonClosesTheMenuWithoutPressingIt) {
    struct Case {
        const char* name;
        bool absorb;
        bool escFirst;
        int clicks;
    };
    // clicks is how often the button may react to the press that follows. It is 0 only when that
    // press itself closed the menu and absorbing was asked for.
    const Case cases[] = {
        {"absorbed", true, false, 0},
        {"not asked for: the button is pressed", false, false, 1},
        {"closed by Esc: a later click is the user's", true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clicks = 0;
        pad->seen.clear();
        pm->clear();
        pm->add("one", 1);
        pm->absorbAfterClick = c.absorb;
        hb->script(
            [&] {
                if (c.escFirst)
                    hb->pressKey(VK_ESCAPE);
                hb->mouseMove(230, 210);
                hb->mouseDown();
                hb->mouseUp();
                // The key and the posted message come after the click, to show that only the click
                // is swallowed.
                hb->pressKey('K', "k");
                (void)app->postMessage(pad->handle(), WM_USER + 5);
            },
            100);
        // The steps wait 100 and the timer fires every 40, so ticks have to come while the menu is
        // open.
        const int ticksBefore = ticks;
        EXPECT_FALSE(pm->PopUp(20, 20));
        EXPECT_EQ(hb->scriptSteps(), 0U);
        app->processMessages();
        // Moves the clock past any short delay before counting, so that a click delivered late
        // would be seen too.
        hb->advance(100);
        app->processMessages();
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_GT(ticks, ticksBefore) << "the timer went on";
        // Everything else arrives afterwards.
        // (Posted messages go before input.)
        EXPECT_EQ(pad->seen, (std::vector<uint32_t>{WM_USER + 5, WM_KEYDOWN, WM_CHAR}));
        // The next click on the button is its own.
        hb->click(230, 210);
        app->processMessages();
        hb->advance(100);
        app->processMessages();
        EXPECT_EQ(clicks, c.clicks + 1);
    }
}

TEST_F(TpopUpMenu3Absorb, NothingWaitsForAReleaseThatHasNotCome) {
    struct Case {
        const char* name;
        TPoint releaseAt;
        int clicks;
    };
    // The button is still held when the menu returns; the release comes afterwards, over the
    // button or elsewhere.
    const Case cases[] = {
        {"released over the button", {230, 210}, 0},
        {"released over another control", {30, 260}, 0},
    };
    pm->absorbAfterClick = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clicks = 0;
        pad->seen.clear();
        pm->clear();
        pm->add("one", 1);
        // Only the press is queued. PopUp has to return while the button is still down instead of
        // waiting for the release.
        hb->script([&] {
            hb->mouseMove(230, 210);
            hb->mouseDown();
        });
        EXPECT_FALSE(pm->PopUp(20, 20));
        EXPECT_EQ(hb->scriptSteps(), 0U);
        // Sent between the press and the release: the pad has to get this key although the click
        // is not finished.
        hb->pressKey('K', "k");
        hb->mouseMove(c.releaseAt.x, c.releaseAt.y);
        hb->mouseUp();
        app->processMessages();
        hb->advance(100);
        app->processMessages();
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_EQ(pad->seen, (std::vector<uint32_t>{WM_KEYDOWN, WM_CHAR}));
        // A complete new click has to count, which shows that absorbing ended with the one
        // release, wherever that happened.
        hb->click(230, 210);
        app->processMessages();
        hb->advance(100);
        app->processMessages();
        EXPECT_EQ(clicks, c.clicks + 1) << "the next click is the button's";
    }
}

} // namespace
} // namespace qv::test::TpopUpMenu3_test

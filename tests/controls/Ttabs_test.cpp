/*
 * Exercises a Ttabs strip on a real form, mostly through its own calls and partly through
 * simulated mouse input, and checks selection, layout, scrolling, nested strips, hints, messages
 * and drawn pixels. Handlers that the fixture hooks up turn callbacks into short strings, so a
 * test can compare the order of events with a literal list. Tab boxes come from the strip's
 * drawing, so tests let a redraw or the message loop run before they measure or click. Clicks go
 * through the fixture's backend in screen coordinates and take effect once messages are processed.
 * The last test compares three strips with a stored picture.
 */
#include "ControlsFixture.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TPopHint.h"
#include "controls/TQVbutton.h"
#include "controls/Ttabs.h"
#include "foundation/TQVcontrol.h"
#include "foundation/r_colour.h"
#include "platform/base/Messages.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Panel.h"
#include "support/Golden.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace qv::test::Ttabs_test {
namespace {

// Red sits in the low byte and blue in the third: rgb(240, 140, 20) is 0x148CF0. The parts are not
// masked, so each must lie in 0 to 255 or it spills into its neighbour.
constexpr TColor rgb(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}

// A page that counts the rescale messages it receives.
class TcountingPage : public TQVcontrol {
public:
    using TQVcontrol::TQVcontrol;
    int rescales = 0;
    // Counts first and then passes every message on, rescale included, so the page still behaves
    // as an ordinary control.
    void wndProc(plat::ui::TMessage& m) override {
        if (m.msg == Ttabs::kRescale)
            ++rescales;
        TQVcontrol::wndProc(m);
    }
};

// Holds what the tests share: the handlers, the list that numbers the tabs and the log of events.
// A test calls watch() once its tabs exist, acts on the strip and then compares events.
class TtabsTest : public ControlsFixture {
public:
    // The message loop runs once so that the new bounds have taken effect before a test adds tabs.
    // The strip ends up one pixel wider than w, so tests compare with width() and not with the
    // number they passed.
    Ttabs* strip(int32_t w = 400, int32_t h = 200) {
        auto* t = new Ttabs(form.get());
        t->setBounds(0, 0, w, h);
        app->processMessages();
        return t;
    }
    // The page is constructed with the form but parented to the strip. The test that deletes a
    // strip depends on this split, because the page has to outlive its parent.
    plat::ui::TPanel* page(Ttabs* s) {
        auto* p = new plat::ui::TPanel(form.get());
        p->setParent(s);
        return p;
    }
    // Names the sender by its position in watched, or "?" if it isn't there. The loop does not
    // stop at a match, so a tab registered twice gets its later position.
    void log(const std::string& what, plat::TObject* sender) {
        std::string name = "?";
        for (std::size_t i = 0; i < watched.size(); ++i)
            if (watched[i] == sender)
                name = std::to_string(i);
        events.push_back(what + " " + name);
    }
    void needPage(plat::TObject* s) { log("needPage", s); }
    void leave(plat::TObject* s) { log("leave", s); }
    void preSelect(plat::TObject* s) { log("preSelect", s); }
    void tab(plat::TObject* s) { log("tab", s); }
    void resized(plat::TObject* s) { log("resize", s); }
    void shown(plat::TObject* s) { log("shown", s); }
    // Appends to watched without clearing it, and only reaches tabs that exist now. After adding a
    // tab, call it again to hook that tab up; the earlier tabs then appear a second time and their
    // numbers shift.
    void watch(Ttabs* s) {
        s->onPreSelect = {this, &TtabsTest::preSelect};
        s->onTab = {this, &TtabsTest::tab};
        s->onPageShown = {this, &TtabsTest::shown};
        for (int32_t i = 0; i < s->getcount(); ++i) {
            Ttab* t = s->gettab(i);
            watched.push_back(t);
            t->onNeedPage = {this, &TtabsTest::needPage};
            t->onLeave = {this, &TtabsTest::leave};
            t->onResize = {this, &TtabsTest::resized};
        }
    }
    // The tab box is in the strip's client coordinates while clicks need screen ones. The result
    // is only meaningful after the band has been laid out with the tab shown.
    [[nodiscard]] plat::TPoint centreOf(const Ttabs* s, const Ttab* t) const {
        return s->clientToScreen(
            {(t->tabbox.left + t->tabbox.right) / 2, (t->tabbox.top + t->tabbox.bottom) / 2});
    }

    // An icon: a small orange square in the tab's icon box.
    void drawIcon(plat::TObject* sender) {
        auto* t = dynamic_cast<Ttab*>(sender);
        // Drawing can be requested before a test has set iconStrip; such calls are ignored. The
        // icon goes into the strip's own bitmap, at the place the strip has put in iconRect.
        if (!t || !iconStrip)
            return;
        plat::gfx::Canvas& c = iconStrip->bm->canvas();
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        c.brush().setColor(rgb(240, 140, 20));
        c.fillRect(t->iconRect);
    }

    // The position in this list is the number printed in events, so the order of insertion
    // matters.
    std::vector<plat::TObject*> watched;
    std::vector<std::string> events;
    // Must be set by a test that uses drawIcon, since the handler gets a tab and takes the bitmap
    // from here.
    Ttabs* iconStrip = nullptr;
};

TEST_F(TtabsTest, SelectionRaisesItsEventsInOrder) {
    Ttabs* s = strip();
    s->add("One", 1);
    s->add("Two", 2);
    // Watching starts after the adds, so the automatic selection of the first tab leaves no events
    // in the log.
    watch(s);
    s->setSel(s->gettab(1));
    EXPECT_EQ(events, (std::vector<std::string>{"needPage 1", "leave 0", "preSelect 1", "tab 1",
                                                "resize 1", "shown 1"}));
    EXPECT_EQ(s->selected(), s->gettab(1));
    EXPECT_EQ(s->previouslySelected(), s->gettab(0));
    EXPECT_TRUE(s->gettab(1)->selected);
    EXPECT_FALSE(s->gettab(0)->selected);

    // A menu tab raises onTab and shows no page; the old page stays hidden.
    events.clear();
    Ttab* menu = s->add("Menu", 3);
    menu->isMenu = true;
    // The second call appends three entries to the two already there: One, Two, One, Two, Menu.
    // The menu tab is therefore number 4, although its index in the strip is 2.
    watch(s);
    s->setSel(menu);
    EXPECT_EQ(events.back(), "tab 4");
    EXPECT_EQ(s->getid(), 3);
}

TEST_F(TtabsTest, EdgeCasesOfSelectionAndIds) {
    Ttabs* s = strip();
    EXPECT_EQ(s->getid(), -1) << "no tabs";
    Ttab* a = s->add("A", 10);
    EXPECT_EQ(s->selected(), a) << "the first tab added is selected";
    s->add("B", 20);
    // Shares its id with the tab before it, so the lookups by id below have a duplicate to
    // resolve.
    s->add("C", 20);
    EXPECT_EQ(s->selected(), a) << "adding more changes nothing";
    s->setid(99);
    EXPECT_EQ(s->getid(), 10) << "an unknown id changes nothing";
    s->setid(20);
    EXPECT_EQ(s->selected(), s->gettab(1)) << "the first tab with the id";
    EXPECT_EQ(s->IndexOfID(20), 1);
    EXPECT_EQ(s->IndexOfID(5), -1);
    EXPECT_EQ(s->getIDtab(5), nullptr);
    EXPECT_EQ(s->getname(2), "C");
    // A null selection is ignored and the tab with id 20 stays selected.
    s->setSel(nullptr);
    EXPECT_EQ(s->getid(), 20);
    s->clear();
    EXPECT_EQ(s->getcount(), 0);
    EXPECT_EQ(s->selected(), nullptr);
    EXPECT_EQ(s->getid(), -1);
    EXPECT_EQ(s->width(), 401) << "one pixel more than asked";
}

TEST_F(TtabsTest, GroupsHiddenAndGreyedTabs) {
    Ttabs* s = strip();
    Ttab* a = s->add("Plain");
    Ttab* g1 = s->add("Group one");
    Ttab* g2 = s->add("Group two");
    Ttab* grey = s->add("Grey");
    g1->group = 2;
    g2->group = 2;
    grey->grayed = true;
    // Selecting a tab of a group enables it and disables the other member. Tabs outside the group,
    // such as the plain one, keep their state.
    s->setSel(g2);
    EXPECT_FALSE(g1->enabled) << "one tab per group is shown";
    EXPECT_TRUE(g2->enabled);
    EXPECT_TRUE(a->enabled);
    s->setSel(g1);
    EXPECT_TRUE(g1->enabled);
    EXPECT_FALSE(g2->enabled);
    // A greyed tab is neither hovered nor chosen by a click.
    s->redrawtabs();
    const plat::TPoint at = centreOf(s, grey);
    hb->click(at.x, at.y);
    app->processMessages();
    EXPECT_EQ(s->selected(), g1);
    // A hidden selected tab gives way to the first shown tab at the next band drawing.
    g1->enabled = false;
    s->redrawtabs();
    EXPECT_EQ(s->selected(), a);
}

TEST_F(TtabsTest, ASingleShownTabWithHideSingleGivesItsPageTheWholeStrip) {
    Ttabs* s = strip(300, 200);
    s->fHideSingle = true;
    Ttab* a = s->add("Only");
    Ttab* b = s->add("Hidden");
    b->enabled = false;
    auto* p = page(s);
    a->setPage(p);
    s->redraw();
    EXPECT_EQ(p->top(), 0);
    EXPECT_EQ(p->left(), 1);
    // The page leaves one pixel free on the left, on the right and at the bottom: a strip 301 wide
    // gives a page 299 wide starting at 1.
    EXPECT_EQ(p->width(), s->width() - 2);
    EXPECT_EQ(p->height(), s->height() - 1);
    EXPECT_EQ(a->tabbox.right - a->tabbox.left, 0) << "no tabs drawn";
    // With two shown tabs the band returns, so the page has to start below it again.
    b->enabled = true;
    s->redraw();
    EXPECT_EQ(p->top(), s->gettabheight());
}

TEST_F(TtabsTest, TenWideTabsScrollWithTheTwoButtons) {
    Ttabs* s = strip(400, 100);
    for (int i = 0; i < 10; ++i)
        s->add("A wide tab number " + std::to_string(i));
    EXPECT_TRUE(s->leftBut->visible());
    EXPECT_TRUE(s->rightBut->visible());
    EXPECT_FALSE(s->leftBut->enabled());
    EXPECT_TRUE(s->rightBut->enabled());
    // Choosing a tab beyond the right edge must scroll by itself until the whole tab is visible,
    // which also gives the left button something to scroll back to.
    s->setSel(s->gettab(9));
    EXPECT_GT(s->firstTab, 0);
    EXPECT_LE(s->gettab(9)->tabbox.right, s->leftBut->left()) << "ends left of the buttons";
    EXPECT_TRUE(s->leftBut->enabled());
    // How far the strip scrolled depends on the text widths, so the steps below are checked
    // relative to this value.
    const int32_t first = s->firstTab;
    // The left button, clicked on screen, scrolls back by one shown tab.
    const plat::TPoint at = s->leftBut->clientToScreen({3, 3});
    hb->click(at.x, at.y);
    app->processMessages();
    EXPECT_EQ(s->firstTab, first - 1);
    s->scrollRight(nullptr);
    EXPECT_EQ(s->firstTab, first);
    // Twenty calls are more than the ten tabs can need, so the surplus ones check that scrolling
    // stops at 0.
    for (int i = 0; i < 20; ++i)
        s->scrollLeft(nullptr);
    EXPECT_EQ(s->firstTab, 0);
    EXPECT_FALSE(s->leftBut->enabled());
}

TEST_F(TtabsTest, SubTabStripsTwoLevelsDown) {
    Ttabs* s = strip(400, 300);
    Ttab* a = s->add("Styles");
    s->add("Layers");
    a->setwithsub(true);
    ASSERT_NE(a->subTabs(), nullptr);
    Ttabs* sub = a->subTabs();
    Ttab* sa = sub->add("Lines");
    sub->add("Fills");
    sa->setwithsub(true);
    Ttabs* sub2 = sa->subTabs();
    ASSERT_NE(sub2, nullptr);
    sub2->add("Dashes");
    EXPECT_EQ(sub->backcolour, 0xFFFFFF) << "one level down stays white";
    // The expected colours come from the same FadeColour function, so these lines check which
    // colours and amounts the strip passes, not the fading itself. The second colour is derived
    // from the first.
    EXPECT_EQ(sub2->backcolour, r_colour::FadeColour(rgb(0, 0, 128), 0xFFFFFF, 99));
    EXPECT_EQ(sub2->backcolour2, r_colour::FadeColour(sub2->backcolour, rgb(0, 0, 64), 2));
    s->redraw();
    EXPECT_TRUE(sub->visible());
    EXPECT_EQ(sub->top(), s->gettabheight());
    // A sub-tab strip without its own onTab reports to its parent strip's.
    s->onTab = {static_cast<TtabsTest*>(this), &TtabsTest::tab};
    // Replaces the list so that the sub-tab is number 0. Only onTab is hooked up here, hence the
    // single expected event.
    watched = {sub->gettab(1)};
    sub->setSel(sub->gettab(1));
    EXPECT_EQ(events, (std::vector<std::string>{"tab 0"}));
    // Selecting the other top tab hides the sub-tab strip.
    s->setSel(s->gettab(1));
    EXPECT_FALSE(sub->visible());
}

TEST_F(TtabsTest, FreeingTheStripFreesItsSubStripsButNotItsPages) {
    Ttabs* s = strip();
    Ttab* a = s->add("A");
    a->setwithsub(true);
    // Nests a strip inside the sub-strip, so that deleting the outer one has to work through two
    // levels.
    a->subTabs()->add("B")->setwithsub(true);
    auto* p = page(s);
    a->setPage(p);
    delete s;
    EXPECT_EQ(p->parent(), nullptr) << "the page is detached";
    // Uses the page after its parent is gone, to show that it still exists and still takes new
    // bounds.
    p->setBounds(0, 0, 50, 50);
    EXPECT_EQ(p->width(), 50);
}

TEST_F(TtabsTest, FixedWidthPageIsCentredWithHatchedSides) {
    Ttabs* s = strip(400, 200);
    s->maxWidth = 200;
    Ttab* a = s->add("Page");
    auto* p = page(s);
    a->setPage(p);
    s->redraw();
    app->processMessages();
    EXPECT_EQ(p->width(), 200);
    EXPECT_EQ(p->top(), s->gettabheight());
    const int32_t centre = (a->tabbox.left + a->tabbox.right) / 2;
    // The page is centred under its tab, not in the strip, and is held at the left edge. A tab
    // centred at 30 would put a 200 wide page at -70, so it starts at 0.
    EXPECT_EQ(p->left(), std::max(centre - 100, 0));
    s->invalidate();
    app->processMessages();
    const plat::gfx::Bitmap b = shot();
    std::set<TColor> sides;
    // Collects the distinct colours right of the page, starting two pixels inside the area to keep
    // clear of its edges. Other colours may occur; only the hatch and its ground must be among
    // them.
    for (int32_t y = s->gettabheight() + 2; y < 150; ++y)
        for (int32_t x = p->left() + p->width() + 2; x < 390; ++x)
            sides.insert(b.pixel(x, y));
    EXPECT_TRUE(sides.count(rgb(235, 245, 255))) << "the hatch";
    EXPECT_TRUE(sides.count(rgb(248, 252, 255))) << "its ground";
    EXPECT_EQ(s->rightRect.left, p->left() + p->width());
    // A tab whose maxwidth is -1 always fills.
    a->maxwidth = -1;
    s->redraw();
    EXPECT_EQ(p->width(), s->width() - 2);
}

TEST_F(TtabsTest, HoverHintsAndAClickOnAPictureHintSelectsItsTab) {
    Ttabs* s = strip();
    s->add("One");
    Ttab* text = s->add("Two", "Layers of the map", 2);
    Ttab* pic = s->add("Three");
    TcanvasBitmap picture(40, 30);
    picture.fill(rgb(20, 160, 20));
    // Hands over an address, and the hint is later expected to hold this same one, so the picture
    // has to stay alive while the hint may show it.
    pic->hoverBm = &picture.bitmap();
    pic->hoverCaption = "Preview";
    app->processMessages();
    plat::TPoint at = centreOf(s, text);
    moveTo(at.x, at.y);
    EXPECT_EQ(s->hit, text);
    {
        // The hovered tab is tinted towards red over the band's picture.
        const TRect& b = text->tabbox;
        // A spot near the lower left corner, away from the caption, so that text pixels do not
        // disturb the comparison.
        const int32_t x = b.left + 3;
        const int32_t y = b.bottom - 3;
        // The strip's bitmap holds the band without the hover tint, which appears only in the
        // screen picture. Comparing the two at one point isolates the tint. The same x and y serve
        // both because the strip sits at 0, 0 on the form.
        const TColor band = s->bm->bitmap().pixel(x, y);
        const TColor shown = shot().pixel(x, y);
        EXPECT_NE(shown, band);
        // Red may already be at its maximum in the band, so it only must not fall; blue has to
        // drop.
        EXPECT_GE(shown & 0xFF, band & 0xFF);
        EXPECT_LT((shown >> 16) & 0xFF, (band >> 16) & 0xFF);
    }
    ASSERT_NE(s->ph, nullptr);
    EXPECT_TRUE(s->ph->visible());
    EXPECT_EQ(s->ph->caption, "Layers of the map");
    at = centreOf(s, pic);
    moveTo(at.x, at.y);
    EXPECT_TRUE(s->ph->visible());
    EXPECT_EQ(s->ph->bm, &picture.bitmap());
    const TRect hb2 = s->ph->boundsRect();
    moveTo(hb2.left + 5, hb2.top + 5);
    down();
    up();
    EXPECT_EQ(s->selected(), pic) << "a click on the picture hint selects its tab";
    // Away from every tab the hint goes.
    moveTo(390, 150);
    EXPECT_FALSE(s->ph->visible());
}

TEST_F(TtabsTest, RescaleMessageReachesTheChildren) {
    Ttabs* s = strip();
    Ttab* a = s->add("A");
    auto* p = new TcountingPage(form.get());
    a->setPage(p);
    // The message is sent to the strip alone, so the page can only count it if the strip passes it
    // on, and exactly once.
    s->perform(Ttabs::kRescale, 0, 0);
    EXPECT_EQ(p->rescales, 1);
}

TEST_F(TtabsTest, CopyDataAddsNamedTabsAndRefusesEverythingElse) {
    Ttabs* s = strip();
    s->add("First");
    const std::u16string name = u"Tab é";
    const std::u16string huge(5000, u'x');
    // One message and its expected outcome. The size is in bytes, not characters, and count is the
    // total number of tabs after the case, as all cases run on the same strip.
    struct Case {
        const char* name;
        uintptr_t kind;
        uint32_t size;
        const void* data;
        bool nullStruct;
        intptr_t result;
        int count;
    };
    // The strip starts with one tab and only the first case adds another, so every row expects 2.
    // The name has five UTF-16 units, thus 10 bytes; a size of 3 cannot hold whole units.
    const Case cases[] = {
        {"kind 0 adds a tab", 0, static_cast<uint32_t>(name.size() * 2), name.data(), false, 1, 2},
        {"kind 1 is refused", 1, 4, name.data(), false, 0, 2},
        {"unknown kind", 7, 4, name.data(), false, 0, 2},
        {"odd size", 0, 3, name.data(), false, 0, 2},
        {"empty name", 0, 0, name.data(), false, 0, 2},
        {"too long", 0, static_cast<uint32_t>(huge.size() * 2), huge.data(), false, 0, 2},
        {"no data", 0, 4, nullptr, false, 0, 2},
        {"no structure", 0, 0, nullptr, true, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::ui::COPYDATASTRUCT cd;
        cd.dwData = c.kind;
        cd.cbData = c.size;
        cd.lpData = c.data;
        const auto r = s->perform(plat::ui::WM_COPYDATA, 0,
                                  c.nullStruct ? 0 : reinterpret_cast<intptr_t>(&cd));
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(s->getcount(), c.count);
    }
    // Checks that the UTF-16 name was converted properly, including its character outside ASCII.
    EXPECT_EQ(s->getname(1), "Tab é");
}

// The selection lets pending messages run; a click that arrives then used to start a second
// selection in the middle of the first. It now waits until the first has ended.
TEST_F(TtabsTest, ASelectionAskedForDuringAnotherWaitsForItsEnd) {
    Ttabs* s = strip();
    s->add("Zero");
    s->add("One");
    s->add("Two");
    watch(s);
    const plat::TPoint at = centreOf(s, s->gettab(1));
    hb->click(at.x, at.y); // queued: it arrives while the selection below runs
    s->setSel(s->gettab(2));
    // All six events of tab 2 come before the first of tab 1. A nested selection would mix the two
    // groups, and "leave 2" shows that the second selection starts from the finished first.
    const std::vector<std::string> expected{"needPage 2",  "leave 0", "preSelect 2", "tab 2",
                                            "resize 2",    "shown 2", "needPage 1",  "leave 2",
                                            "preSelect 1", "tab 1",   "resize 1",    "shown 1"};
    EXPECT_EQ(events, expected) << ::testing::PrintToString(events);
    EXPECT_EQ(s->selected(), s->gettab(1));
    EXPECT_EQ(s->previouslySelected(), s->gettab(2));
}

TEST_F(TtabsTest, ABracketTextWidensItsTab) {
    Ttabs* s = strip();
    Ttab* a = s->add("Name");
    s->redrawtabs();
    // Measured before the bracket text is set, as the next redraw overwrites the box.
    const int32_t plain = a->tabbox.right - a->tabbox.left;
    a->dynaCaption = "text";
    s->redrawtabs();
    EXPECT_EQ(a->shownName(), "Name [text]");
    EXPECT_GT(a->tabbox.right - a->tabbox.left, plain + 20);
}

// Strips with sub-tabs, choice marks, icons, menu buttons, a bracket text, the help symbol and
// the drop-down symbol. Text is antialiased: a pixel differs when a channel is off by more than
// 40, and at most 1 % of the pixels may differ.
TEST_F(TtabsTest, GoldenStrips) {
    // The program's own pictures: resources/ of the source tree (tests/data's grandparent).
    const char* data = std::getenv("QV_TEST_DATA");
    ASSERT_NE(data, nullptr);
    // Goes up two levels from the data directory: /src/tests/data gives /src/resources/. The
    // variable must not end in a slash, because parent_path would then use up one step on removing
    // it.
    os->resourcedir =
        (std::filesystem::path(data).parent_path().parent_path() / "resources").string() + "/";
    form->setBounds(0, 0, 480, 200);
    form->setColor(0xFFFFFF);
    app->processMessages();
    Ttabs* top = new Ttabs(form.get());
    // Taller than the other two strips, to leave room for the sub-tab strip below the band.
    top->setBounds(0, 0, 479, 70);
    top->helptopic = "tabs";
    Ttab* st = top->add("Styles");
    top->add("Layers", 2)->dynaCaption = "3";
    top->add("Grey")->grayed = true;
    top->add("");
    st->setwithsub(true);
    st->subTabs()->add("Lines");
    st->subTabs()->add("Fills");
    top->redraw();

    Ttabs* choice = new Ttabs(form.get());
    choice->setBounds(0, 80, 479, 40);
    choice->ischoice = true;
    choice->withDropDown = true;
    choice->leftIndent = 30;
    choice->add("Metres");
    choice->add("Feet");
    choice->caption = "Units";
    choice->setSel(choice->gettab(1));

    Ttabs* icons = new Ttabs(form.get());
    icons->setBounds(0, 130, 479, 40);
    Ttab* withIcon = icons->add("Icon");
    withIcon->onIcon = {static_cast<TtabsTest*>(this), &TtabsTest::drawIcon};
    iconStrip = icons;
    Ttab* withMenu = icons->add("Menu");
    // Any handler with this signature would do: the tab only needs one for its menu button to be
    // created.
    withMenu->onMenu = {static_cast<TtabsTest*>(this), &TtabsTest::needPage};
    icons->redraw();
    app->processMessages();
    ASSERT_NE(withMenu->menuBut, nullptr);
    EXPECT_TRUE(withMenu->menuBut->visible());
    // The limits are 40 per channel and 10 pixels in a thousand, so 960 of 96,000 pixels may
    // differ.
    expectMatchesGolden(shot(), "controls_tabs_golden.png", 40, 10);
}

} // namespace
} // namespace qv::test::Ttabs_test

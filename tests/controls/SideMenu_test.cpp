/*
 * Plays pointer moves, clicks and the passing of time against side menus, quick menus and pop-outs
 * on one form, then checks what they report, when they report it and what is left on screen or in
 * memory. Each of the three fixtures builds its controls on the base fixture's form and binds
 * their events to itself, so a test reads results from recorded events and from the controls' own
 * fields. Time passes through hb->advance, which is why waits can be checked to the millisecond.
 * Choices travel upwards by deferred events, so a test has to advance past every pending delay
 * before it looks for a result. Menus and pop-outs close or are freed while a test runs, so
 * pointers to them are fetched afresh or checked through the control that holds them.
 */
#include "SidePanelFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TQVdlg.h"
#include "controls/TQVscrollBar.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TmenuItem3.h"
#include "controls/Tpick.h"
#include "controls/TquickMenu.h"
#include "controls/TrecentLink.h"
#include "controls/TsideAutoPopOut.h"
#include "controls/TsideBar.h"
#include "controls/Tsidemenu.h"
#include "controls/r_edit.h"
#include "controls/r_sidePanel_p.h"
#include "foundation/r_base.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/Clock.h"
#include "platform/sys/TStringList.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qv::test::SideMenu_test {
namespace {

// Gives each test a side menu with a plain entry (id 1) and an entry whose quick menu has nodes
// 21, 22 and 23. The handlers turn every click and close into a line in events, so one comparison
// covers order, id, value and time.
class SideMenuTest : public SidePanelFixture {
protected:
    void SetUp() override {
        // The base comes first, because the form and app used below are not set up here.
        SidePanelFixture::SetUp();
        sm = new Tsidemenu(form.get());
        sm->setBounds(0, 0, 200, 120);
        sm->onClick = {this, &SideMenuTest::clicked};
        sm->onClose = {this, &SideMenuTest::closed};
        plain = sm->add("Open an existing project", 1);
        quick = sm->add("Recent projects", 2);
        quick->menu->add("Snowdonia", 21)->hint = "snow.qvp";
        quick->menu->add("Lake District", 22)->hint = "lakes.qvp";
        TmenuItem3* check = quick->menu->add("Show grid", 23);
        // The node keeps a pointer to the fixture's flag and a click writes through it, so grid
        // must stay alive as long as the node can be clicked.
        check->boolValue = &grid;
        app->processMessages();
    }
    // Reads the result from the side menu's fields, not from the sender. Choosing "Lake District"
    // 100 ms after clickAt gives "click 22 [lakes.qvp] at 100". The time means something only
    // after clickAt; tests that call doClick directly compare just the number of events and the
    // id.
    void clicked(plat::TObject*) {
        events.push_back("click " + std::to_string(sm->fid) + " [" + sm->fvalue + "] at " +
                         std::to_string(plat::tickCount() - clickedAt));
        // Taken inside the callback, so a test sees the node a handler would see and not what is
        // left once the click is over.
        selAtClick = sm->fsel;
    }
    // The cast relies on onClose passing the entry itself as the sender.
    void closed(plat::TObject* s) {
        events.push_back("close " + std::to_string(static_cast<Tsidemenuitem*>(s)->id));
    }
    // A click at the point; the events' times count from it.
    void clickAt(int32_t x, int32_t y) {
        moveTo(x, y);
        // Stamped after the move and just before the press, so that time spent on moving is not
        // counted.
        clickedAt = plat::tickCount();
        down();
        up();
    }
    // Rests on the quick entry until its menu opens.
    TquickMenu* openQuick() {
        // Leaves the entry first: y 250 lies below the 120 pixel high menu. Without this, a second
        // call with the pointer still on the entry would not count as a fresh arrival.
        moveTo(100, 250);
        moveTo(100, quick->top() + 5);
        // The menu opens after 200 ms of rest, so 250 leaves a margin.
        hb->advance(250);
        // Null if nothing opened, so callers assert before using it. The entry lets go of the menu
        // when it closes, and a copy of this pointer must not be used after that.
        return quick->qm;
    }
    // The centre of an entry of an open quick menu, in the form's coordinates.
    TPoint centreOf(const TquickMenu* m, int index) const {
        // A negative index becomes a huge unsigned one, so at() throws for it just as for one past
        // the end.
        const Tquickmenuitem* e = m->a.at(static_cast<std::size_t>(index));
        // Only the height is halved; x is 8 pixels in from the entry's left edge, which works for
        // a menu of any usual width. Entries are placed relative to their menu, so the menu's own
        // position is added.
        return {m->left() + e->left() + 8, m->top() + e->top() + e->height() / 2};
    }

    Tsidemenu* sm = nullptr;
    Tsidemenuitem* plain = nullptr;
    Tsidemenuitem* quick = nullptr;
    bool grid = false;
    std::vector<std::string> events;
    TmenuItem3* selAtClick = nullptr;
    uint32_t clickedAt = 0;
};

TEST_F(SideMenuTest, AMovingPointerNeverOpensTheQuickMenuAndARestOpensItAfterTwoTicks) {
    wiggle(100, quick->top() + 5, 1000);
    EXPECT_EQ(quick->qm, nullptr);
    // The monitor may not exist before a first quick menu has been made, and a null one counts as
    // holding no menus.
    EXPECT_EQ(QuickMenuMonitor ? QuickMenuMonitor->count() : 0, 0);
    // Arriving afresh and resting: nothing before 200 ms, open at 200 ms.
    moveTo(100, 300);
    hb->advance(10);
    moveTo(100, quick->top() + 5);
    hb->advance(199);
    EXPECT_EQ(quick->qm, nullptr);
    hb->advance(1);
    ASSERT_NE(quick->qm, nullptr);
    EXPECT_EQ(QuickMenuMonitor->count(), 1);
    EXPECT_EQ(quick->qm->a.size(), 3u);
    // A plain entry has no source of choices: resting on it opens nothing.
    moveTo(100, plain->top() + 5);
    hb->advance(500);
    // This also shows that moving onto the plain entry closed the menu opened just above.
    EXPECT_EQ(quick->qm, nullptr);
    // After 500 ms of rest the plain entry has no timer at all, so nothing is left waiting to fire
    // later.
    EXPECT_EQ(plain->timer, nullptr);
}

TEST_F(SideMenuTest, APlainEntryClicksAtOnceAndASecondClickCloses) {
    clickAt(100, plain->top() + 5);
    // The brackets are empty because no node supplied a value, and the 0 shows that a plain
    // entry's click is not deferred.
    ASSERT_EQ(events, (std::vector<std::string>{"click 1 [] at 0"}));
    EXPECT_EQ(sm->getsel(), plain);
    // fsel is the chosen quick-menu node, while getsel gives the selected entry. A plain entry
    // involves no node, so fsel stays null.
    EXPECT_EQ(sm->fsel, nullptr);
    // Well apart, so that the second is no double click.
    hb->advance(1000);
    clickAt(100, plain->top() + 5);
    EXPECT_EQ(events.back(), "close 1");
    EXPECT_EQ(sm->getsel(), nullptr);
}

TEST_F(SideMenuTest, AQuickMenuChoiceReachesOnClickFiftyMsAfterItReachedTheSideMenu) {
    TquickMenu* m = openQuick();
    ASSERT_NE(m, nullptr);
    const TPoint p = centreOf(m, 1);
    clickAt(p.x, p.y);
    // The choice waits 50 ms on its way to the side menu and 50 ms more before onClick, so nothing
    // has arrived at 99 and the click comes at 100.
    hb->advance(99);
    EXPECT_TRUE(events.empty());
    hb->advance(1);
    // The node's id and hint become the reported id and value.
    ASSERT_EQ(events, (std::vector<std::string>{"click 22 [lakes.qvp] at 100"}));
    EXPECT_EQ(selAtClick, quick->menu->getMi(1));
    // fid names the chosen node, 22, while ftopid keeps the id of the entry whose menu it came
    // from, 2.
    EXPECT_EQ(sm->ftopid, 2);
    // The choice closed the menu and did not leave the entry selected.
    EXPECT_EQ(quick->qm, nullptr);
    EXPECT_EQ(sm->getsel(), nullptr);
    EXPECT_EQ(QuickMenuMonitor->count(), 0);
}

TEST_F(SideMenuTest, LeavingTheQuickMenuForTheFormClosesItThroughItsEntry) {
    TquickMenu* m = openQuick();
    ASSERT_NE(m, nullptr);
    const TPoint p = centreOf(m, 0);
    // The pointer has to be on one of the menu's entries first, since it is that entry's leaving
    // that starts the closing.
    moveTo(p.x, p.y);
    EXPECT_EQ(quick->qm, m);
    // Off every menu onto the bare form: the menu's entry reports to the side-menu entry,
    // which frees the menu (and so the reporting entry itself).
    moveTo(380, 280);
    // From here m points to a freed menu, so the checks go through the entry and the monitor.
    EXPECT_EQ(quick->qm, nullptr);
    EXPECT_EQ(QuickMenuMonitor->count(), 0);
    EXPECT_FALSE(quick->isOver);
}

TEST_F(SideMenuTest, ACheckNodeTogglesItsFlagAndRaisesNothing) {
    TquickMenu* m = openQuick();
    ASSERT_NE(m, nullptr);
    const TPoint p = centreOf(m, 2);
    hb->click(p.x, p.y);
    // Twice the 100 ms that a normal choice needs, so a click event would have shown up by now.
    hb->advance(200);
    EXPECT_TRUE(grid);
    EXPECT_TRUE(events.empty());
    // The flag counts as set only when its byte is exactly 1.
    unsigned char raw = 2;
    bool flag = false;
    std::memcpy(&flag, &raw, 1);
    EXPECT_FALSE(isTrue(&flag));
    // A node without a flag has a null pointer here, which reads as not set.
    EXPECT_FALSE(isTrue(nullptr));
    raw = 1;
    std::memcpy(&flag, &raw, 1);
    EXPECT_TRUE(isTrue(&flag));
}

TEST_F(SideMenuTest, ASecondClickWithinFiftyMsIsIgnored) {
    TquickMenu* m = openQuick();
    ASSERT_NE(m, nullptr);
    const TPoint p0 = centreOf(m, 0);
    // Two clicks 20 ms apart on the same open menu: only the first counts.
    Tquickmenuitem* first = m->a[0];
    Tquickmenuitem* second = m->a[1];
    first->doClick(first);
    // At 20 ms the first choice is still waiting and the menu is still open, so the second entry
    // remains valid to call.
    hb->advance(20);
    second->doClick(second);
    // Brings the total to 320 ms, long enough for the second choice to arrive too if it had been
    // accepted.
    hb->advance(300);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(sm->fid, 21);
    (void)p0;
}

TEST_F(SideMenuTest, MonitorClearAndAFreedOpenerLeaveNothingToReach) {
    // The map view clears every quick menu while a choice waits its 50 ms: the entry forgets its
    // menu and the choice, carried by the side menu's own node, still arrives.
    TquickMenu* m = openQuick();
    ASSERT_NE(m, nullptr);
    m->a[0]->doClick(m->a[0]);
    // Done with no time passed since the choice, so its first delay is still running when the menu
    // goes.
    QuickMenuMonitor->clear();
    EXPECT_EQ(quick->qm, nullptr);
    hb->advance(200);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(sm->fid, 21);
    // The side menu freed while a choice waits: nothing is reached afterwards.
    events.clear();
    // Opening again also shows that the entry recovers after its menu was taken away by the
    // monitor.
    m = openQuick();
    ASSERT_NE(m, nullptr);
    m->a[1]->doClick(m->a[1]);
    // The choice is still pending here, so its deferred event must not reach the freed side menu
    // or the entry and nodes that belonged to it.
    delete sm;
    sm = nullptr;
    hb->advance(200);
    EXPECT_TRUE(events.empty());
    // The quick menu that was open has left the monitor along with its side menu.
    EXPECT_EQ(QuickMenuMonitor->count(), 0);
}

TEST_F(SideMenuTest, ACaptionTooWideIsCutAtAWholeCharacterWithTheFullCaptionAsHint) {
    const std::string longCap = "Öffne das vorhandene Projekt mit sehr vielen Ebenen ääääää";
    plain->setCaption(longCap);
    sm->setBounds(0, 0, 120, 120);
    app->processMessages();
    plain->repaint();
    EXPECT_EQ(plain->hint(), longCap);
    // Short enough: no hint.
    quick->setCaption("Go");
    quick->repaint();
    EXPECT_EQ(quick->hint(), "");
    // Cutting never leaves part of a UTF-8 sequence, and stops at an empty text.
    plat::gfx::Canvas& c = plain->canvas();
    // Text width depends on the font, so the size is fixed before anything is measured on this
    // canvas.
    c.font().setSize(12);
    // Makes sure that even the widest limit below, 30, is too narrow for the text and forces a
    // cut.
    ASSERT_GT(c.textWidth("ääääää"), 30);
    for (int32_t w : {0, 1, 10, 30}) {
        const std::string fit = sidepanel::fitText(c, "ääääää", w);
        // Each ä takes two bytes in UTF-8, so the whole text with its dots is 12 + 3 = 15 bytes.
        // Fewer than 15 means at least one character went, and a cut through the middle of one
        // would fail the validity check below.
        EXPECT_LT(fit.size(), std::string("ääääää...").size()) << w;
        EXPECT_TRUE(plat::isValidUtf8(fit)) << w;
        // The dots are kept even at width 0, so the result can be wider than the limit. A result
        // shorter than three bytes would make substr throw.
        EXPECT_EQ(fit.substr(fit.size() - 3), "...");
    }
}

TEST_F(SideMenuTest, APercentageBarFillsAndMarksTheSameXAndAnEmptyRangeMarksTheLeft) {
    Tsidemenuitem* pc = sm->add("Opacity", 5);
    pc->setPercent(50);
    app->processMessages();
    pc->repaint();
    const TRect box = pc->percentBox;
    // The bar is inset by 4 pixels on each side. For a box 108 wide the inner bar is 100, so 50
    // percent falls at left + 4 + 50.
    const int32_t mid = box.left + 4 + (box.right - box.left - 8) / 2;
    EXPECT_EQ(pc->percentX(), mid);
    plat::gfx::Bitmap s = shot();
    // percentBox is relative to the entry, so its top is added for the form's y. The x values need
    // no such shift because the side menu starts at x 0.
    const int32_t y = pc->top() + (box.top + box.bottom) / 2 + 3;
    // The fill (0xE6D2B4) reaches the marker's x and stops there.
    EXPECT_EQ(s.pixel(mid - 1, y) & 0xFFFFFF, 0xE6D2B4);
    EXPECT_EQ(s.pixel(mid + 1, y) & 0xFFFFFF, 0xFFFFFF);
    // The grey style draws its red marker at the same x.
    pc->asGrey = true;
    pc->repaint();
    s = shot();
    // Red is the lowest byte of a pixel and the mask drops the top one, so 0x0000FF is pure red.
    EXPECT_EQ(s.pixel(mid, y) & 0xFFFFFF, 0x0000FF);
    // Pointing there reports 50.
    moveTo(mid, pc->top() + (box.top + box.bottom) / 2);
    EXPECT_EQ(pc->hit, 1);
    // Pointing is the reverse of percentX: the x worked out from 50 has to lead back to 50.
    EXPECT_EQ(pc->hitPercent, 50);
    // An empty range marks the bar's left rather than dividing by nothing.
    pc->min = 10;
    pc->max = 10;
    EXPECT_EQ(pc->percentX(), box.left + 4);
}

// A recent-files stand-in with one recent name in every group.
class RecentNames final : public TrecentLink {
public:
    std::string folder;
    // getGroup hands out a reference to this list, so the object must outlive any use of the
    // returned names.
    std::vector<std::string> names;
    std::string docs = "/";
    // The key is ignored, so every group gets the same folder.
    std::string getrecent(const std::string&) override { return folder; }
    // Writes are dropped, here and in the add functions below, so a choice made during a test
    // cannot change what is offered next.
    void setRecent(const std::string&, const std::string&) override {}
    const std::string& MyDocuments() const override { return docs; }
    std::vector<std::string> recentFonts() const override { return {}; }
    void addfont(const std::string&) override {}
    void add(const std::string&, const std::string&) override {}
    void addMultifile(const std::string&, const std::string&) override {}
    const std::vector<std::string>& getGroup(const std::string&) override { return names; }
};
// The link function takes no arguments, so it finds the object through this pointer. It points at
// a test's local and is cleared before that test ends.
RecentNames* recentNames = nullptr;
TrecentLink* recentNamesLink() {
    return recentNames;
}

TEST_F(SideMenuTest, AFileEntryBrowsesThroughThePickerOrTakesARecentName) {
    RecentNames recent;
    recent.folder = home->path() + "maps/";
    std::filesystem::create_directories(recent.folder);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // picker lists the folder.
    std::ofstream(recent.folder + "a.dra") << "x";
    // This file is not created: a recent name is passed on as it stands.
    recent.names = {recent.folder + "old.dra"};
    recentNames = &recent;
    r_recentLink::install({&recentNamesLink, &recentNamesLink});
    Tsidemenuitem* file = sm->add("Open a drawing", 7);
    file->fileGroup = "drawings";
    file->fileType = 1;
    app->processMessages();
    // Leaves and comes back like openQuick, because the menu has to be opened three times in this
    // test.
    auto openFileMenu = [&] {
        moveTo(100, 250);
        moveTo(100, file->top() + 5);
        hb->advance(250);
        return file->qm;
    };
    TquickMenu* m = openFileMenu();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->a.size(), 2u);
    EXPECT_EQ(m->a[0]->mi->caption, "browse for file (*." + Tos::getEXT(1) + ")");
    EXPECT_TRUE(m->a[0]->mi->bold);
    EXPECT_TRUE(m->a[0]->mi->endOfGroup);
    // A recent name.
    m->a[1]->doClick(m->a[1]);
    hb->advance(150);
    ASSERT_EQ(events.size(), 1u);
    // The reported id is 1, not the entry's own id 7, both for a recent name and for a browsed
    // file.
    EXPECT_EQ(sm->fid, 1);
    EXPECT_EQ(sm->fvalue, recent.folder + "old.dra");
    // The browse node: the picker runs; Cancel raises nothing, a chosen file is reported.
    auto picker = [&]() -> Tpick* {
        for (int i = 0; i < form->componentCount(); ++i)
            if (auto* p = dynamic_cast<Tpick*>(form->components(i)))
                return p;
        return nullptr;
    };
    for (const bool choose : {false, true}) {
        events.clear();
        // The script sets this through a reference, so it has to run within the same turn of the
        // loop.
        bool ran = false;
        // Registered before the browse node is clicked, because it must press the picker's buttons
        // while the picker is up.
        hb->script(
            [&] {
                Tpick* p = picker();
                ASSERT_NE(p, nullptr);
                // Set only once the picker was found. A failed assertion above leaves just the
                // lambda, and the check of ran after the wait then fails as well.
                ran = true;
                if (choose) {
                    const TRect r = p->fileList->itemRect(p->fileList->indexOfName("a.dra"));
                    // The row's rectangle is relative to the list, while the click wants a screen
                    // position.
                    const TPoint q =
                        p->fileList->clientToScreen({r.left + 20, (r.top + r.bottom) / 2});
                    hb->click(q.x, q.y);
                    app->processMessages();
                }
                const plat::ui::TControl* b = choose ? p->dlg->okbut : p->dlg->cancelBut;
                const TPoint c = b->clientToScreen({b->width() / 2, b->height() / 2});
                hb->click(c.x, c.y);
                app->processMessages();
            },
            400);
        m = openFileMenu();
        ASSERT_NE(m, nullptr);
        m->a[0]->doClick(m->a[0]);
        hb->advance(200);
        EXPECT_TRUE(ran);
        if (choose) {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(sm->fid, 1);
            EXPECT_EQ(sm->fvalue, recent.folder + "a.dra");
        } else
            EXPECT_TRUE(events.empty());
    }
    // The link is removed before the pointer is cleared, so no caller can get a null link from it.
    r_recentLink::install({});
    recentNames = nullptr;
}

TEST_F(SideMenuTest, GoldenSideBarWithAnOpenSectionAHoveredEntryAndAQuickMenu) {
    // This picture needs its own menu inside a side bar, so the fixture's menu is removed first to
    // keep it out of the shot.
    delete sm;
    auto* bar = new TsideBar(form.get());
    bar->setBounds(0, 0, 220, 300);
    TsideItem* project = bar->add("Project", 1);
    bar->add("Live layer", 3);
    bar->add("Passive layers", 4)->setSubCaption("2 layers");
    sm = new Tsidemenu(form.get());
    sm->setBounds(0, 0, 219, 60);
    sm->add("Create a new project", 1);
    quick = sm->add("Recent projects", 2);
    TmenuItem3* wales = quick->menu->add("Wales", 0);
    wales->add("Snowdonia", 31);
    wales->add("Gower|coast", 32);
    quick->menu->add("Lakes", 22)->endOfGroup = true;
    quick->menu->add("Show grid", 23)->boolValue = &grid;
    sm->add("Save this project", 3)->startOfGroup = true;
    // Set once all entries are in, since the natural height depends on them.
    sm->setHeight(sm->naturalHeight());
    project->setPanel(sm);
    bar->setSel(project);
    app->processMessages();
    // The menu now sits inside the section, below its caption, so the caption's height is added to
    // the entry's own top.
    moveTo(100, quick->top() + project->capHt + 5);
    hb->advance(250);
    ASSERT_NE(quick->qm, nullptr);
    TquickMenu* m = quick->qm;
    moveTo(m->left() + 10, m->top() + m->a[0]->top() + 5);
    // Within a quick menu, an entry with children opens its sub-menu as soon as the pointer
    // enters; no rest is needed, so no time is advanced.
    ASSERT_NE(m->a[0]->qm, nullptr);
    app->processMessages();
    expectMatchesGolden(shot(), "controls_side_bar_golden.png", 40, 10);
}

// ==== quick menus ====

class QuickMenuTest : public SidePanelFixture {
protected:
    void SetUp() override {
        SidePanelFixture::SetUp();
        root = std::make_unique<TmenuItem3>();
    }
    void TearDown() override {
        // The opener goes before the root, because a menu made on it shows the root's nodes.
        // Deleting a null opener does nothing, so tests may free it themselves and reset the
        // pointer.
        delete opener;
        root.reset();
        SidePanelFixture::TearDown();
    }
    TquickMenu* menuAt(int32_t x, int32_t y, int32_t w = 80, int32_t h = 18) {
        // Replaces the stored pointer without freeing the old opener, so a test that calls this
        // again first deletes the previous menu and opener.
        opener = new TQVcontrol(form.get());
        opener->setBounds(x, y, w, h);
        auto* m = new TquickMenu(opener, root.get());
        m->show();
        app->processMessages();
        return m;
    }
    std::unique_ptr<TmenuItem3> root;
    TQVcontrol* opener = nullptr;
};

TEST_F(QuickMenuTest, PlacementKeepsBelowY24AndInsideTheMainWindow) {
    root->add("One", 1);
    root->add("Two", 2);
    struct Case {
        TRect opener;
        const char* what;
    };
    for (const Case& c :
         {Case{{10, 0, 90, 18}, "near the top"}, Case{{10, 290, 90, 308}, "near the bottom"},
          Case{{350, 100, 399, 118}, "near the right"}}) {
        TquickMenu* m = menuAt(c.opener.left, c.opener.top, c.opener.width(), c.opener.height());
        EXPECT_GE(m->top(), 24) << c.what;
        EXPECT_LE(m->top() + m->height(), form->clientHeight()) << c.what;
        EXPECT_LE(m->left() + m->width(), form->clientWidth()) << c.what;
        // The menu goes before the control it was built on, and the pointer is reset so that the
        // opener is not freed twice.
        delete m;
        delete opener;
        opener = nullptr;
    }
    // At its default place the menu sits right of its opener, top aligned.
    TquickMenu* m = menuAt(10, 100);
    // The opener is 80 wide at x 10 and ends at 90; the menu starts at 89, so the two overlap by
    // one pixel and the pointer can cross without a gap.
    EXPECT_EQ(m->left(), 10 + 80 - 1);
    EXPECT_EQ(m->top(), 100);
    EXPECT_EQ(m->height(), m->naturalHeight() + 2);
}

TEST_F(QuickMenuTest, AFreedMenuLeavesNoTraceOnTheControlsUnderIt) {
    // A bar under most of the menu: when the menu goes, the bar shows again as it was, also
    // where the form keeps its children out of its own painting.
    auto* bar = new TsideBar(form.get());
    bar->setBounds(0, 0, 300, 300);
    root->add("One", 1);
    root->add("Two", 2);
    opener = new TQVcontrol(form.get());
    // Placed low on the form so that the menu has to move up and comes to lie over the bar.
    opener->setBounds(0, 280, 150, 18);
    app->processMessages();
    // Taken with the bar and opener already painted, so the menu is the one thing that differs in
    // the next shot.
    const plat::gfx::Bitmap before = shot();
    auto* m = new TquickMenu(opener, root.get());
    m->show();
    app->processMessages();
    // The bar's part under the menu, above the opener (which paints nothing of its own).
    const TRect under{m->left(), m->top(), 300, opener->top()};
    ASSERT_GT(under.width(), 20);
    ASSERT_GT(under.height(), 10);
    const plat::gfx::Bitmap during = shot();
    // Proves that the menu really covered the bar; otherwise the comparison after freeing it would
    // pass without testing anything.
    EXPECT_NE(during.pixel(under.left, under.top + 1), before.pixel(under.left, under.top + 1));
    delete m;
    app->processMessages();
    const plat::gfx::Bitmap after = shot();
    int stale = 0;
    for (int32_t y = under.top; y < under.bottom; ++y)
        for (int32_t x = under.left; x < under.right; ++x)
            stale += after.pixel(x, y) != before.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(stale, 0);
    delete bar;
}

TEST_F(QuickMenuTest, ATitleNodeIsLowItalicBlueAndNeverClickable) {
    // The id -10 is what sets this node apart as a title.
    root->add("Layers", -10);
    root->add("Roads", 1);
    TquickMenu* m = menuAt(10, 100);
    ASSERT_EQ(m->a.size(), 2u);
    EXPECT_EQ(m->a[0]->height(), os->gp(14));
    EXPECT_EQ(m->a[1]->height(), os->gp(18));
    // An entry without a handler has nothing to call on a click, which is what makes the title
    // unclickable.
    EXPECT_FALSE(m->a[0]->onChoose);
    EXPECT_TRUE(m->a[1]->onChoose);
    // Blue text in the title's row.
    const plat::gfx::Bitmap s = shot();
    int blue = 0;
    for (int32_t y = m->top() + 1; y < m->top() + 1 + m->a[0]->height(); ++y)
        for (int32_t x = m->left(); x < m->left() + m->width(); ++x) {
            const int32_t p = s.pixel(x, y) & 0xFFFFFF;
            // Counts pixels low in red and high in blue. The limits are loose because smoothing
            // blends the letters' edges with the background.
            blue += (p & 0xFF) < 0x60 && ((p >> 16) & 0xFF) > 0xC0 ? 1 : 0;
        }
    EXPECT_GT(blue, 5);
}

TEST_F(QuickMenuTest, ABarCaptionShowsSilverBracketsAroundBlueText) {
    // The part after the bar is shown in brackets behind the first part.
    root->add("Roads|major", 1);
    TquickMenu* m = menuAt(10, 100);
    const plat::gfx::Bitmap s = shot();
    const Tquickmenuitem* e = m->a[0];
    // Right of "Roads ": only the brackets (silver, greyish where smoothed) and the blue text.
    plat::gfx::Canvas& c = m->a[0]->canvas();
    // The canvas gets the menu's font, size and plain style again, so that "Roads " measures as
    // wide as it was drawn.
    c.font().setName(sidepanel::uiFont());
    c.font().setSize(sidepanel::uiSize());
    c.font().setStyle(0);
    const int32_t x0 = m->left() + e->left() + os->gp(6) + c.textWidth("Roads ");
    int blue = 0;
    int silver = 0;
    for (int32_t y = m->top() + e->top(); y < m->top() + e->top() + e->height() - 1; ++y)
        for (int32_t x = x0; x < m->left() + m->width() - 2; ++x) {
            const int32_t p = s.pixel(x, y) & 0xFFFFFF;
            const int32_t r = p & 0xFF;
            const int32_t g = (p >> 8) & 0xFF;
            const int32_t bl = (p >> 16) & 0xFF;
            blue += bl > 0xC0 && r < 0x80 && g < 0x80 ? 1 : 0;
            // Nearly equal colour parts mean grey, and the limit on red keeps the light background
            // out. For example, 0xC0C0C0 has a spread of 0 and counts, while white, with red at
            // 0xFF, does not.
            silver += std::max({r, g, bl}) - std::min({r, g, bl}) <= 12 && r < 0xE0 ? 1 : 0;
        }
    EXPECT_GT(blue, 10);
    EXPECT_GT(silver, 3);
}

TEST_F(QuickMenuTest, AnOpenSubMenuStaysWhenEnteredAndASiblingWithChildrenReplacesIt) {
    TmenuItem3* a = root->add("Roads", 0);
    a->add("A roads", 11);
    a->add("B roads", 12);
    TmenuItem3* b = root->add("Rivers", 0);
    b->add("Streams", 21);
    root->add("Lakes", 3);
    TquickMenu* m = menuAt(10, 60);
    Tquickmenuitem* ra = m->a[0];
    moveTo(m->left() + 10, m->top() + ra->top() + 5);
    ASSERT_NE(ra->qm, nullptr);
    TquickMenu* sub = ra->qm;
    EXPECT_EQ(m->subqm, sub);
    // While its sub-menu is open the entry cannot be chosen itself; the handler is back once the
    // sub-menu has gone, as checked at the end.
    EXPECT_FALSE(ra->onChoose);
    // Into the sub-menu: it stays.
    moveTo(sub->left() + 10, sub->top() + sub->a[0]->top() + 5);
    EXPECT_EQ(ra->qm, sub);
    // The pointer is in the sub-menu, yet the parent counts it as inside, which keeps the whole
    // chain open.
    EXPECT_TRUE(m->MouseInMenu());
    // Back over the menu's childless entry, then onto the sibling with children.
    moveTo(m->left() + 10, m->top() + m->a[2]->top() + 5);
    moveTo(m->left() + 10, m->top() + m->a[1]->top() + 5);
    // The first sub-menu is freed by now, so the old sub pointer is not used again.
    EXPECT_EQ(ra->qm, nullptr);
    ASSERT_NE(m->a[1]->qm, nullptr);
    EXPECT_EQ(m->subqm, m->a[1]->qm);
    EXPECT_TRUE(ra->onChoose);
    // The main menu and the sub-menu of "Rivers"; the one it replaced is no longer counted.
    EXPECT_EQ(QuickMenuMonitor->count(), 2);
}

TEST_F(QuickMenuTest, AChoiceInASubMenuClimbsOneDeferralPerLevel) {
    TmenuItem3* a = root->add("Roads", 0);
    a->add("A roads", 11);
    TquickMenu* m = menuAt(10, 60);
    std::vector<int32_t> got;
    struct Sink {
        std::vector<int32_t>* got;
        // The sender is the chosen node, not the entry showing it, and the cast depends on that.
        void take(plat::TObject* s) { got->push_back(static_cast<TmenuItem3*>(s)->id); }
    } sink{&got};
    m->onMenuClick = {&sink, &Sink::take};
    moveTo(m->left() + 10, m->top() + m->a[0]->top() + 5);
    TquickMenu* sub = m->a[0]->qm;
    ASSERT_NE(sub, nullptr);
    sub->a[0]->doClick(sub->a[0]);
    // Two levels at 50 ms each: the sub-menu passes the choice to its parent, which then raises
    // its own event, so it arrives at 100 and not before.
    hb->advance(99);
    EXPECT_TRUE(got.empty());
    hb->advance(1);
    EXPECT_EQ(got, std::vector<int32_t>{11});
}

TEST_F(QuickMenuTest, LeavingForAnotherControlClosesTheMenu) {
    root->add("One", 1);
    TquickMenu* m = menuAt(10, 60);
    bool left = false;
    struct Sink {
        bool* left;
        void take(plat::TObject*) { *left = true; }
    } sink{&left};
    // Whoever opened the menu learns through this handler that the pointer has left. The sink just
    // notes the call and frees nothing.
    m->onMouseleave2 = {&sink, &Sink::take};
    moveTo(m->left() + 10, m->top() + 5);
    EXPECT_FALSE(left);
    moveTo(m->left() + 10, m->top() + 200);
    EXPECT_TRUE(left);
}

TEST_F(QuickMenuTest, ACheckListScrolledByThreeRowsTogglesTheRowUnderThePointer) {
    plat::TStringList list;
    for (int i = 0; i < 10; ++i)
        list.addObject("row " + std::to_string(i), nullptr);
    auto* ql = new Tquicklist(form.get(), nullptr, &list);
    ql->setCheck(true);
    // Ten rows with at most five shown, so the list needs a scroll bar. The natural size is read
    // after this, once the number of visible rows is settled.
    ql->setmax(5);
    ASSERT_NE(ql->scroll, nullptr);
    EXPECT_EQ(ql->visCnt, 5);
    ql->setBounds(20, 20, ql->naturalwidth, ql->naturalHeight);
    ql->show();
    app->processMessages();
    ql->scroll->setPosition(3);
    // The handler is called by hand after the position is set in code, and brings topIndex into
    // line with it.
    ql->doScroll(ql->scroll);
    EXPECT_EQ(ql->topIndex, 3);
    // The second row shown is list row 4.
    hb->click(40, 20 + ql->itemheight + ql->itemheight / 2);
    app->processMessages();
    EXPECT_EQ(ql->result, "row 4");
    // The check is stored with the row in the list, 1 for set and 0 for clear. Row 1 staying at 0
    // shows that the scroll offset was applied.
    EXPECT_EQ(Tos::ListID(list, 4), 1);
    EXPECT_EQ(Tos::ListID(list, 1), 0);
    // Freed before the list it works on goes out of scope.
    delete ql;
}

TEST_F(QuickMenuTest, ADeferredEventDroppedForAFreedObjectDoesNotSilenceTheMenus) {
    root->add("One", 1);
    TquickMenu* m = menuAt(10, 60);
    std::vector<int32_t> got;
    struct Sink {
        std::vector<int32_t>* got;
        void take(plat::TObject* s) { got->push_back(static_cast<TmenuItem3*>(s)->id); }
    } sink{&got};
    m->onMenuClick = {&sink, &Sink::take};
    // A deferred event whose sender is freed before it fires is dropped; it leaves the
    // services object's flag set, but nothing is waiting any more.
    auto* gone = new TQVcontrol(form.get());
    (void)os->delay(30, m->onMenuClick, gone);
    delete gone;
    hb->advance(100);
    // The test is worth something only if the flag is still set here; a click must get through in
    // spite of it.
    ASSERT_TRUE(delayActive);
    m->a[0]->doClick(m->a[0]);
    hb->advance(100);
    // A single 1 shows two things: the dropped event never arrived and the later choice did.
    EXPECT_EQ(got, std::vector<int32_t>{1});
}

TEST_F(QuickMenuTest, AQuickButtonOpensAHundredMsAfterThePointerStops) {
    auto* b = new TquickButton(form.get());
    b->setBounds(20, 200, 80, 24);
    b->root->add("Red", 1);
    b->root->add("Blue", 2)->hint = "blue hint";
    int results = 0;
    struct Sink {
        int* n;
        void take(plat::TObject*) { ++*n; }
    } sink{&results};
    b->onresult = {&sink, &Sink::take};
    app->processMessages();
    moveTo(30, 210);
    for (int i = 0; i < 5; ++i) {
        // Each pause is shorter than 100 ms and each move starts the wait again, so nothing opens
        // although 300 ms pass in all. The wait that counts begins at the last move.
        hb->advance(60);
        moveTo(31 + i, 210);
    }
    EXPECT_EQ(b->qm, nullptr);
    hb->advance(99);
    EXPECT_EQ(b->qm, nullptr);
    hb->advance(1);
    ASSERT_NE(b->qm, nullptr);
    EXPECT_EQ(b->state(), TQVbutton::kPressed);
    // Moving onto the menu keeps it; choosing reports once.
    TquickMenu* m = b->qm;
    moveTo(m->left() + 10, m->top() + m->a[1]->top() + 5);
    ASSERT_EQ(b->qm, m);
    m->a[1]->doClick(m->a[1]);
    hb->advance(100);
    EXPECT_EQ(results, 1);
    EXPECT_EQ(b->resultId, 2);
    EXPECT_EQ(b->resultHint, "blue hint");
    // The choice closed the menu, so m is no longer valid here.
    EXPECT_EQ(b->qm, nullptr);
    delete b;
}

// ==== pop-outs ====

class PopOutTest : public SidePanelFixture {
protected:
    void SetUp() override {
        SidePanelFixture::SetUp();
        // There is one listener at a time. The fixture installs its own as the map's, so a test
        // can tell whether a pop-out gave it back.
        os->onMouseMoving = {this, &PopOutTest::mapMoving};
        other = new TQVcontrol(form.get());
        // Gives the pointer a place outside the pop-out: points such as (320, 220) fall within its
        // 300 to 360 by 200 to 260.
        other->setBounds(300, 200, 60, 60);
        p = new TvaluePopOut(form.get());
        p->setBounds(100, 50, 80, 24);
        p->onChange = {this, &PopOutTest::changed};
        app->processMessages();
    }
    void mapMoving(plat::TObject*) { ++mapMoves; }
    plat::TNotifyEvent mapListener() { return {this, &PopOutTest::mapMoving}; }
    // The listener a shown pop-out is expected to have installed, built afresh so that it can be
    // compared with the current one.
    static plat::TNotifyEvent listenerOf(TsideAutoPopOut* po) {
        return {po, &TsideAutoPopOut::doMouseMoving};
    }
    // Records the value at the moment of the report, so repeated or missing reports show up as
    // well.
    void changed(plat::TObject*) { reports.push_back(p->fvalueP); }
    TQVcontrol* other = nullptr;
    TvaluePopOut* p = nullptr;
    int mapMoves = 0;
    std::vector<int32_t> reports;
};

TEST_F(PopOutTest, ThePopOutHoldsTheListenerWhileShownAndStaysOnItsOwnControls) {
    // Hiding one that never showed leaves the listener alone.
    p->hide();
    EXPECT_EQ(os->onMouseMoving, mapListener());
    p->show();
    EXPECT_EQ(os->onMouseMoving, listenerOf(p));
    moveTo(110, 55);
    moveTo(p->left() + p->edit->left() + 5, p->top() + 5);
    EXPECT_TRUE(p->visible());
    // A modal editor open keeps it wherever the pointer goes.
    ++modalControlCount;
    moveTo(320, 220);
    EXPECT_TRUE(p->visible());
    --modalControlCount;
    // Lowering the count hides nothing by itself; the pop-out decides when the pointer next moves,
    // hence the step of one pixel.
    moveTo(321, 220);
    EXPECT_FALSE(p->visible());
    EXPECT_EQ(os->onMouseMoving, mapListener());
    const int before = mapMoves;
    moveTo(322, 221);
    // Exactly one more call shows that the map's listener is live again, not merely stored.
    EXPECT_EQ(mapMoves, before + 1);
}

TEST_F(PopOutTest, ADroppedComboListInsideKeepsThePopOut) {
    auto* q = new TsideAutoPopOut(form.get());
    q->setBounds(100, 50, 120, 40);
    auto* combo = new TcomboBox(q);
    combo->setParent(q);
    combo->setBounds(2, 2, 100, 20);
    combo->add("one", 1);
    combo->add("two", 2);
    q->show();
    app->processMessages();
    combo->setDroppedDown(true);
    app->processMessages();
    ASSERT_TRUE(combo->droppedDown());
    // The pop-out covers 100 to 220 by 50 to 90, so this point is outside it and the open list
    // alone keeps it visible.
    moveTo(150, 150);
    EXPECT_TRUE(q->visible());
    combo->setDroppedDown(false);
    app->processMessages();
    moveTo(151, 151);
    EXPECT_FALSE(q->visible());
    EXPECT_EQ(os->onMouseMoving, mapListener());
    delete q;
}

TEST_F(PopOutTest, NestedPopOutsGiveBackWhatEachFoundInAnyOrder) {
    auto* q = new TsideAutoPopOut(form.get());
    q->setBounds(200, 50, 40, 40);
    p->show();
    q->show();
    // Each pop-out saves the listener it found, so the chain now runs from the upper one through
    // the lower one to the map.
    EXPECT_EQ(q->saveMoving, listenerOf(p));
    // The lower one hides first: the upper one now owes the map's listener.
    p->hide();
    q->hide();
    // When the lower one hid, the upper one had to take over its saved listener. Otherwise hiding
    // the upper one would bring back the listener of a pop-out that is already hidden.
    EXPECT_EQ(os->onMouseMoving, mapListener());
    delete q;
}

TEST_F(PopOutTest, AnOutOfRangeValueIsInvalidAndReportedOnlyAfterAnEarlierValidOne) {
    p->min = 0;
    p->max = 100;
    p->setValueP(40);
    struct Case {
        std::vector<std::string> typed;
        std::vector<int32_t> reported;
    };
    // With a range of 0 to 100, "150" and "abc" are refused and report nothing. Typing "70" and
    // then "150" reports 70, because the refused text leaves the earlier value in place. "100"
    // shows that the upper bound itself is allowed.
    for (const Case& c :
         {Case{{"150"}, {}}, Case{{"abc"}, {}}, Case{{"70", "150"}, {70}}, Case{{"100"}, {100}}}) {
        reports.clear();
        p->show();
        for (const std::string& t : c.typed) {
            p->edit->settext(t);
            p->doClick(p->edit);
        }
        // Validity follows the last text typed, so the case with "70" first still ends up invalid.
        EXPECT_EQ(p->edit->valid(), c.typed.back() != "150" && c.typed.back() != "abc");
        p->hide();
        EXPECT_EQ(reports, c.reported) << c.typed.back();
    }
}

TEST_F(PopOutTest, APopOutReachingBelowTheMainWindowMovesUp) {
    p->setBounds(100, 290, 80, 24);
    p->show();
    // Placed at 290 and 24 high it would end at 314, past the form's bottom, so it is shifted
    // until both bottoms meet.
    EXPECT_EQ(p->top() + p->height(), form->clientHeight());
    p->hide();
}

TEST_F(PopOutTest, AValueEntryOpensItsPopOutAndTakesTheReportedValue) {
    auto* sm = new Tsidemenu(form.get());
    sm->setBounds(0, 0, 200, 60);
    Tsidemenuitem* e = sm->add("Width", 1);
    int clicks = 0;
    struct Sink {
        int* n;
        void take(plat::TObject*) { ++*n; }
    } sink{&clicks};
    sm->onClick = {&sink, &Sink::take};
    e->setValueI(5);
    e->units = " mm";
    app->processMessages();
    moveTo(50, 5);
    // The side-menu entry opens its pop-out after a rest, as it would a quick menu.
    hb->advance(250);
    ASSERT_NE(e->popOut, nullptr);
    ASSERT_TRUE(e->popOut->visible());
    // The side menu is 200 wide, so the pop-out overlaps it by one pixel and the pointer can pass
    // over without touching the form between them.
    EXPECT_EQ(e->popOut->left(), 199);
    // From the entry into the pop-out's edit: it stays.
    moveTo(e->popOut->left() + 5, e->popOut->top() + 5);
    EXPECT_TRUE(e->popOut->visible());
    e->popOut->edit->settext("12");
    e->popOut->doClick(e->popOut->edit);
    moveTo(320, 250);
    EXPECT_FALSE(e->popOut->visible());
    // Moving away hides the pop-out, and the typed value reaches the entry, which adds its units
    // to the text and raises a single click.
    EXPECT_EQ(e->fValueI, 12);
    EXPECT_EQ(e->leftText, "12 mm");
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(os->onMouseMoving, mapListener());
    delete sm;
}

} // namespace
} // namespace qv::test::SideMenu_test

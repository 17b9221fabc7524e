/*
 * Drives the side bar, the side page with its floating frame, and the sub side bar through real
 * clicks, pointer moves and simulated time on the headless backend. Panels and pages are plain
 * controls of known size, so the expected positions follow from adding strip heights and panel
 * heights. Some are set beforehand; others are made by handlers when a section or row asks for
 * one. Because the form lies at the screen's top left, positions in a bar placed at 0,0 serve
 * directly as click points.
 */
#include "SidePanelFixture.h"

#include "controls/TVscrollControl2.h"
#include "controls/TinfoPanel.h"
#include "controls/TsideBar.h"
#include "controls/TsidePage.h"
#include "controls/Tsidemenu.h"
#include "controls/TsubSideBar.h"
#include "foundation/Tos.h"
#include "platform/gfx/Bitmap.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace qv::test::SideBar_test {
namespace {

class SideBarTest : public SidePanelFixture {
protected:
    void SetUp() override {
        SidePanelFixture::SetUp();
        bar = new TsideBar(form.get());
        bar->setBounds(0, 0, 300, 300);
        app->processMessages();
        // Height of a section's strip. The tests count in this value and not in a literal 16, so
        // they follow whatever gp returns.
        cap = os->gp(16);
    }
    // Only the height matters to the callers: an open section is expected to be its strip plus
    // this height.
    TQVcontrol* panelOf(int32_t h) {
        auto* p = new TQVcontrol(form.get());
        p->setBounds(0, 0, 100, h);
        return p;
    }
    TsideBar* bar = nullptr;
    int32_t cap = 16;
};

// With a strip of 16, section a is 76 high while open and 16 once b opens, which puts b's top at
// 16.
TEST_F(SideBarTest, OneSectionOpensAtATimeAndClickingItsStripClosesAll) {
    TsideItem* a = bar->add("Project", 1);
    TsideItem* b = bar->add("Live layer", 3);
    a->setPanel(panelOf(60));
    b->setPanel(panelOf(40));
    bar->setPopUpInfoText("Tip;Rest on an entry to see its choices");
    bar->setSel(a);
    EXPECT_TRUE(a->open());
    EXPECT_EQ(a->height(), 60 + cap);
    EXPECT_TRUE(a->fpanel->visible());
    bar->setSel(b);
    EXPECT_FALSE(a->open());
    EXPECT_EQ(a->height(), cap);
    EXPECT_FALSE(a->fpanel->visible());
    EXPECT_EQ(b->top(), cap);
    EXPECT_EQ(bar->getSel(), b);
    app->processMessages();
    // A click on the open section's strip closes every section; the standing text shows.
    hb->click(100, b->top() + 5);
    app->processMessages();
    EXPECT_FALSE(a->open());
    EXPECT_FALSE(b->open());
    EXPECT_EQ(bar->getSel(), nullptr);
    ASSERT_NE(bar->infoPanel, nullptr);
    EXPECT_TRUE(bar->infoPanel->visible());
    EXPECT_EQ(bar->infoPanel->ftitle, "Tip");
    EXPECT_EQ(bar->infoPanel->value, "Rest on an entry to see its choices");
    // A click opens it again; without a standing text the panel hides.
    hb->advance(1000);
    hb->click(100, b->top() + 5);
    app->processMessages();
    EXPECT_TRUE(b->open());
    // The field is emptied directly, so the setSel below is the call after which the panel has to
    // be hidden.
    bar->fPopText.clear();
    bar->setSel(nullptr);
    EXPECT_FALSE(bar->infoPanel->visible());
}

// With a strip of 16 and the bottom panel shown, a bar of 300 leaves 300 - 16 - 30 = 254 for the
// section. A maximum of 100 cuts that to 100, while 500 changes nothing. Without the bottom panel
// it is 284. A bar of 40 would leave -6, so the section keeps its strip of 16.
TEST_F(SideBarTest, AStretchedSectionFillsTheBarStopsAtMaxheightAndNeverGoesBelowItsStrip) {
    struct Case {
        int32_t barHeight;
        int32_t maxheight;
        bool bottomVisible;
        int32_t expected; // -1: bar height less the other strips
    };
    const std::vector<Case> cases = {
        {300, 0, true, -1},  {300, 100, true, 100}, {300, 500, true, -1},
        {300, 0, false, -1}, {40, 0, true, 16},
    };
    for (const Case& c : cases) {
        bar->setBounds(0, 0, 300, c.barHeight);
        TsideItem* a = bar->add("Styles", 7);
        bar->add("Passive layers", 4);
        TsideItem* hid = bar->add("Hidden", 9);
        hid->hidden = true;
        auto* bottom = panelOf(30);
        bottom->setParent(bar);
        bottom->setVisible(c.bottomVisible);
        bar->bottomPanel = bottom;
        // The panel set below is only 50 high, so an expected height of 254 can come only from
        // stretching, not from the panel.
        a->defaultHeight = 1;
        a->maxheight = c.maxheight;
        a->setPanel(panelOf(50));
        bar->setSel(a);
        const int32_t others = cap + (c.bottomVisible ? 30 : 0);
        const int32_t want = c.expected == -1 ? c.barHeight - others : c.expected * cap / 16;
        EXPECT_EQ(a->height(), want) << c.barHeight << " " << c.maxheight;
        // The hidden section takes no room but its strip still counts against the maximum.
        EXPECT_FALSE(hid->visible());
        // Three strips count, the hidden one included: 300 - 48 = 252.
        EXPECT_EQ(bar->getMaxHeight(), c.barHeight - 3 * cap);
        // The bottom panel is placed, and moves infoY, visible or not.
        EXPECT_EQ(bottom->top(), a->height() + cap);
        // In the first case this is 254 + 16 + 30 = 300. With the bottom panel invisible it is 284
        // + 16 + 30 = 330, beyond the bar's lower edge.
        EXPECT_EQ(bar->infoY, a->height() + cap + 30);
        bar->clear();
        // The bar's pointer is cleared before the panel is deleted, so the next case does not
        // start with a dangling one.
        bar->bottomPanel = nullptr;
        delete bottom;
    }
}

TEST_F(SideBarTest, FindTakesTheLaterSectionAndInformationTextsFollowTheirRules) {
    bar->add("One", 5);
    TsideItem* later = bar->add("Two", 5);
    EXPECT_EQ(bar->find(5), later);
    EXPECT_EQ(bar->find(6), nullptr);
    bar->setInfoText("Title;Some text");
    EXPECT_EQ(bar->infoPanel->ftitle, "Title");
    EXPECT_TRUE(bar->infoPanel->visible());
    // The same text again changes nothing, not even the title.
    bar->setInfoText("Other title", "Some text");
    EXPECT_EQ(bar->infoPanel->ftitle, "Title");
    // A value without ";" is a title without text: the standing text shows, or nothing.
    bar->setInfoText("Only a title");
    EXPECT_FALSE(bar->infoPanel->visible());
    bar->setPopUpInfoText("Tip;Standing");
    bar->setInfoText("Another;text");
    bar->setInfoText("Only a title");
    EXPECT_EQ(bar->infoPanel->value, "Standing");
    // A page may free the panel: the bar carries on without it.
    delete bar->infoPanel;
    // Deleting the panel must also reset the bar's own pointer; the two calls below then have to
    // cope with null.
    EXPECT_EQ(bar->infoPanel, nullptr);
    bar->setInfoText("x;y");
    bar->setSel(later);
}

TEST_F(SideBarTest, HelpTextsComeFromTheHelpFile) {
    os->resourcedir = home->path();
    home->writeFile("help.ini", "[utility]\nvector=Vector tools;Draw lines and areas\n"
                                "plain=Just a title\n");
    // The key names the section and the entry of the ini file, parted by "|"; the entry's value is
    // title and text, parted by ";".
    bar->setHelp("utility|vector");
    EXPECT_EQ(bar->infoPanel->ftitle, "Vector tools");
    EXPECT_EQ(bar->infoPanel->value, "Draw lines and areas");
    for (const char* key : {"utility|plain", "utility|", "", "utility", "nothing|here"}) {
        // A valid key is set first in every round so that the panel is showing. Otherwise a hidden
        // panel could be left over from the round before.
        bar->setHelp("utility|vector");
        bar->setHelp(key);
        EXPECT_FALSE(bar->infoPanel->visible()) << key;
    }
    // A section's help shows while the pointer is on it.
    TsideItem* s = bar->add("Utility", 2);
    s->helpString = "utility|vector";
    bar->setSel(nullptr);
    app->processMessages();
    moveTo(100, s->top() + 5);
    EXPECT_TRUE(bar->infoPanel->visible());
    EXPECT_EQ(bar->infoPanel->value, "Draw lines and areas");
    // Still inside the bar, which is 300 high, but below its single strip, so the pointer has left
    // the section.
    moveTo(100, 290);
    EXPECT_FALSE(bar->infoPanel->visible());
}

TEST_F(SideBarTest, ABannerStretchesToTheBarAtItsAspectOverItsTopLeftColour) {
    const std::string file = home->path() + "banner.jpg";
    // The picture is blue in rows 0 to 9 and red in rows 10 to 19. ImageMagick's convert has to be
    // installed, or the ASSERT below ends the test.
    const std::string cmd = "convert -size 60x20 xc:'rgb(30,120,200)' -fill 'rgb(200,40,40)' "
                            "-draw 'rectangle 0,10 59,19' -quality 95 '" +
                            file + "' 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    bar->setBanner(file);
    ASSERT_NE(bar->bm, nullptr);
    bar->repaint();
    const plat::gfx::Bitmap s = shot();
    // Read back from the loaded picture and not taken from the command, because JPEG does not keep
    // colours exactly.
    const int32_t top = bar->bm->pixel(0, 0) & 0xFFFFFF;
    // Compares the three colour bytes one by one and allows 24 of difference in each, for JPEG
    // losses and scaling.
    auto near = [](int32_t p, int32_t q) {
        for (int sh : {0, 8, 16})
            if (std::abs(((p >> sh) & 0xFF) - ((q >> sh) & 0xFF)) > 24)
                return false;
        return true;
    };
    // 60 x 20 over 300 pixels: 100 high against the bottom, its colour above.
    EXPECT_EQ(s.pixel(150, 100) & 0xFFFFFF, top);
    // Red is in the low byte, so rgb(30,120,200) is 0xC8781E. The banner covers rows 200 to 299:
    // row 210 falls in its blue half and row 290 in its red half.
    EXPECT_TRUE(near(s.pixel(150, 210) & 0xFFFFFF, 0xC8781E)) << std::hex << s.pixel(150, 210);
    EXPECT_TRUE(near(s.pixel(150, 290) & 0xFFFFFF, 0x2828C8)) << std::hex << s.pixel(150, 290);
    // A missing file leaves the bar without a banner.
    bar->setBanner(home->path() + "none.jpg");
    EXPECT_EQ(bar->bm, nullptr);
}

// ==== side page and floating frame ====

class SidePageTest : public SidePanelFixture {
public:
    // The handlers are public because a TEST_F body belongs to a derived class, which could not
    // form &SidePageTest::closed if they were protected.
    void closed(plat::TObject*) { ++closes; }
    // Supplies the page on request, so a section has none until the bar asks for it.
    void needPage(plat::TObject* s) {
        auto* p = new TQVcontrol(form.get());
        p->setBounds(0, 0, 50, 50);
        static_cast<TsideItem*>(s)->setPage(p);
    }

protected:
    int closes = 0;
};

TEST_F(SidePageTest, PagesShowBesideTheBarAndClosingThroughTheFrameRaisesNothing) {
    auto* page = new TsidePage(form.get());
    page->onClose = {static_cast<SidePageTest*>(this), &SidePageTest::closed};
    page->onNeedPage = {static_cast<SidePageTest*>(this), &SidePageTest::needPage};
    page->fbar->setWidth(150);
    page->setBounds(0, 0, 400, 300);
    TsideItem* a = page->fbar->add("Utility", 1);
    TsideItem* b = page->fbar->add("Help", 2);
    // The page is still requested and created for this section, but it stays invisible, and the
    // other section's page is hidden too.
    b->hidepage = true;
    page->fbar->setSel(a);
    ASSERT_NE(a->fpage, nullptr);
    EXPECT_TRUE(a->fpage->visible());
    // The page takes what the bar leaves: 400 - 150 = 250, starting at 150.
    EXPECT_EQ(a->fpage->left(), 150);
    EXPECT_EQ(a->fpage->width(), 250);
    page->fbar->setSel(b);
    ASSERT_NE(b->fpage, nullptr);
    EXPECT_FALSE(b->fpage->visible());
    EXPECT_FALSE(a->fpage->visible());
    // Closing a section through the bar raises the page's onClose and hides the frame.
    auto* hosted = new TQVcontrol(form.get());
    hosted->setBounds(0, 0, 120, 80);
    page->fout->setwin(hosted);
    page->fout->show(200, 100);
    EXPECT_TRUE(page->fout->visible());
    // Earlier selections may already have raised the event, so only the change from here on
    // counts.
    const int before = closes;
    page->fbar->setSel(nullptr);
    EXPECT_GT(closes, before);
    EXPECT_FALSE(page->fout->visible());
    // Through the frame's cross: hidden, nothing raised.
    page->fout->onClose = {page, &TsidePage::doClose};
    page->fout->show(200, 100);
    app->processMessages();
    // The cross is hit 5 pixels in from the frame's top right corner. The page lies at 0,0 of the
    // form, so these are screen points as well.
    const int32_t cx = page->fout->left() + page->fout->width() - 5;
    const int32_t cy = page->fout->top() + 5;
    const int after = closes;
    hb->click(cx, cy);
    app->processMessages();
    EXPECT_FALSE(page->fout->visible());
    EXPECT_EQ(closes, after);
    // Shown low, the frame meets its parent's bottom.
    page->fout->show(200, 290);
    // A top of 290 would push the frame past the page's height of 300, so it is moved up until the
    // bottoms meet.
    EXPECT_EQ(page->fout->top() + page->fout->height(), page->height());
    EXPECT_EQ(hosted->left(), 1);
    EXPECT_EQ(hosted->top(), page->fout->capH + 1);
}

// ==== sub side bar ====

class SubSideBarTest : public SidePanelFixture {
protected:
    void SetUp() override {
        SidePanelFixture::SetUp();
        ssb = new TsubSideBar(form.get());
        ssb->setBounds(0, 0, 200, 100);
        // The handlers are set before any row is added, so each row can already ask for its panel
        // and report a reorder.
        ssb->onReorder = {this, &SubSideBarTest::reordered};
        ssb->onNeedPanel = {this, &SubSideBarTest::needPanel};
        for (const char* c : {"Roads", "Rivers", "Towns"})
            ssb->add(c, 1);
        ssb->RefreshSize();
        app->processMessages();
    }
    void reordered(plat::TObject* s) {
        log.push_back("reorder " + static_cast<TsubSideItem*>(s)->caption + " " +
                      std::to_string(static_cast<TsubSideItem*>(s)->hit));
    }
    // Called when a row needs its panel; the 60 here is the height the tests add to the strip.
    void needPanel(plat::TObject* s) {
        auto* p = new TQVcontrol(form.get());
        p->setBounds(0, 0, 100, 60);
        static_cast<TsubSideItem*>(s)->setPanel(p);
    }
    TsubSideBar* ssb = nullptr;
    std::vector<std::string> log;
};

TEST_F(SubSideBarTest, RowsOpenCloseAndOnlyOneOpenShrinksTheOtherAtTheNextLayout) {
    const int32_t cap = os->gp(16);
    // All three rows were added with 1, and the first one's index is returned, whereas the side
    // bar's find gives the last match.
    EXPECT_EQ(ssb->find(1), 0);
    TsubSideItem* r0 = ssb->getItem(0);
    TsubSideItem* r1 = ssb->getItem(1);
    r0->click();
    EXPECT_TRUE(r0->open());
    ASSERT_NE(r0->fpanel, nullptr);
    EXPECT_EQ(r0->height(), cap + 60);
    EXPECT_TRUE(r0->fpanel->visible());
    ssb->onlyOneOpen = true;
    r1->click();
    EXPECT_TRUE(r1->open());
    EXPECT_FALSE(r0->open());
    // The first row already counts as closed, but its height and its panel are checked only after
    // this new layout.
    ssb->RefreshSize();
    EXPECT_EQ(r0->height(), cap);
    EXPECT_FALSE(r0->fpanel->visible());
    // A row closed by its own click is back to strip height at once, with no RefreshSize in
    // between.
    r1->click();
    EXPECT_FALSE(r1->open());
    EXPECT_EQ(r1->height(), cap);
}

TEST_F(SubSideBarTest, RowsTallerThanTheMaximumScrollAndTheBarStaysAtIt) {
    // Three open rows need 3 * (16 + 60) = 228 with a strip of 16, well above 80, so the content
    // has to scroll.
    ssb->setMax(80);
    for (int i = 0; i < 3; ++i)
        ssb->getItem(i)->click();
    EXPECT_EQ(ssb->height(), 80);
    EXPECT_EQ(ssb->naturalHeight(), 80);
    EXPECT_LE(ssb->vScroll->height(), 80);
    EXPECT_GT(ssb->vScroll->fmax, ssb->vScroll->height());
    EXPECT_TRUE(ssb->vScroll->fScrollBarVisible);
}

TEST_F(SubSideBarTest, MoveBoxesSkipTheEndsAndRemoveAndReorderWaitFiftyMs) {
    TsubSideItem* first = ssb->getItem(0);
    TsubSideItem* last = ssb->getItem(2);
    // The boxes are read only after a repaint, since drawing a row is what is relied on to set
    // them.
    first->repaint();
    last->repaint();
    ssb->getItem(1)->repaint();
    EXPECT_TRUE(first->upBox.isEmpty());
    EXPECT_FALSE(first->downBox.isEmpty());
    EXPECT_TRUE(last->downBox.isEmpty());
    EXPECT_FALSE(last->upBox.isEmpty());
    // The close box with onReorder alone reorders, 50 ms later, with hit 1.
    TsubSideItem* mid = ssb->getItem(1);
    mid->repaint();
    const TRect cb = mid->closeBox;
    const TPoint at = mid->clientToScreen({cb.left + 2, cb.top + 4});
    hb->click(at.x, at.y);
    app->processMessages();
    // One millisecond short of the delay nothing may be logged; the next one completes it.
    hb->advance(49);
    EXPECT_TRUE(log.empty());
    hb->advance(1);
    EXPECT_EQ(log, std::vector<std::string>{"reorder Rivers 1"});
    // Where the first row's up box would be: a click only toggles the row.
    const bool wasOpen = first->open();
    // The first row's own up box is empty, so the horizontal position is borrowed from the middle
    // row.
    const TPoint up = first->clientToScreen({mid->upBox.left + 2, 4});
    hb->advance(1000);
    hb->click(up.x, up.y);
    app->processMessages();
    // Twice the delay, so a reorder wrongly queued by this click would be in the log by now.
    hb->advance(100);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_NE(first->open(), wasOpen);
    // Removing closes the gap and renumbers.
    ssb->deleteRow(0);
    EXPECT_EQ(ssb->getCount(), 2);
    EXPECT_EQ(ssb->getItem(0)->index, 0);
    EXPECT_EQ(ssb->getItem(0)->caption, "Rivers");
}

} // namespace
} // namespace qv::test::SideBar_test

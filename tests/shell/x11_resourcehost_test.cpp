// Pages that no menu of the running program opens, hosted by the test on a real X server: two
// styles dragged with the pointer between the earlier style-set page's lists, and a box drawn in
// the restyle preview of the Utilities tab's styles menu before "Refresh preview" and "Update
// file", the drawing then read back.
#include "controls/X11ControlsSession.h"

#include "controls/TQVbutton.h"
#include "controls/TfileButton.h"
#include "controls/TlistBox.h"
#include "controls/TsideBar.h"
#include "controls/TsidePage.h"
#include "controls/Ttabs.h"
#include "editors/resources/TdraStylePanel.h"
#include "editors/resources/TmicroPage.h"
#include "foundation/r_colour.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "navigation/TgobSelectPage.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TwriteDra.h"
#include "objects/r_DraFile.h"
#include "shell/TstylesPanel.h"
#include "shell/TutilityPage.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "view/r_viewEx.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qv::test::x11_resourcehost_test {
namespace {

using namespace qv::test::x11;

// Joins the rows' texts with commas in list order, so one comparison checks count, names and order
// together; an empty list gives an empty string.
std::string rowsOf(const TlistBox& list) {
    std::string out;
    for (int32_t i = 0; i < list.count(); ++i)
        out += (i ? "," : "") + list.items().strings(i);
    return out;
}

// The middle of a list's row on the screen.
TPoint rowCentre(const TlistBox& list, int32_t row) {
    // The row's rectangle is in the list's own coordinates, while xdotool moves the pointer in
    // screen coordinates, hence the conversion.
    const TRect r = list.itemRect(row);
    return list.clientToScreen({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

TEST(ResourceHostOnX11, TwoStylesDraggedBetweenTheOlderPagesLists) {
    registerGeometryServices();
    ControlsSession session(plat::Bounds(20, 20, 900, 600));
    ASSERT_TRUE(session.ready());
    {
        const std::string file = session.home.path() + "other.styles";
        {
            TmicroLibrary other;
            // add returns the new item's index, which getItem turns into the item to name. The
            // same 6 is given to find at the end of the test.
            other.getItem(other.add(6))->name = "lake";
            ASSERT_TRUE(other.savetofile(file));
        }
        // The page gets only a raw pointer to this set, so the page is deleted by hand before the
        // block ends and ms goes.
        auto ms = std::make_unique<TmicroStyle>();
        for (const char* n : {"wood", "heath", "moor"})
            ms->microLibrary->getItem(ms->microLibrary->add(6))->name = n;
        auto* page = new r_resourceEdit::TmicroPage(session.form.get(), ms.get());
        page->setBounds(0, 0, 880, 580);
        // Setting the name and calling doClick directly imports the file without a file dialog;
        // importListBox is checked for null before it is used.
        page->importBut->fname = file;
        page->doClick(page->importBut);
        session.form->show();
        session.pump(500);
        ASSERT_NE(page->importListBox, nullptr);
        TlistBox& list = *page->listBox;
        TlistBox& other = *page->importListBox;
        ASSERT_EQ(rowsOf(list), "wood,heath,moor");

        // Rows 0 and 1 chosen (a click, then shift and a press on row 1 held), dragged onto the
        // imported file's list.
        const TPoint r0 = rowCentre(list, 0);
        const TPoint r1 = rowCentre(list, 1);
        // A point 20 pixels above the list's bottom edge, below its single row; the dropped styles
        // are expected after "lake".
        const TPoint target = other.clientToScreen({other.width() / 2, other.height() - 20});
        ASSERT_TRUE(x11::clickAt(r0));
        session.pump(300);
        // Shift is held only for the press, which adds row 1 to the choice, and is let go before
        // the pointer moves. The button stays down until the mouseup below.
        ASSERT_TRUE(xdotool({"mousemove", std::to_string(r1.x), std::to_string(r1.y), "keydown",
                             "shift", "mousedown", "1", "keyup", "shift"}));
        session.pump(200);
        // Six equal steps, multiplied before dividing so that the last lands exactly on the
        // target: from x 100 to 400 they are 150, 200 and so on up to 400. Pumping after each one
        // lets the form, which runs in this process, handle the motion before the next.
        for (int step = 1; step <= 6; ++step) {
            const int x = r1.x + (target.x - r1.x) * step / 6;
            const int y = r1.y + (target.y - r1.y) * step / 6;
            ASSERT_TRUE(xdotool({"mousemove", std::to_string(x), std::to_string(y)}));
            session.pump(80);
        }
        (void)screenshot(session.server.display(), "resources_x11_older_page_drag.png");
        ASSERT_TRUE(xdotool({"mouseup", "1"}));
        // One imported style plus the two dropped makes three; the wait ends early once the count
        // is reached.
        EXPECT_TRUE(session.pump(3000, [&] { return other.count() == 3; }));
        EXPECT_EQ(rowsOf(other), "lake,wood,heath");

        // And one back: the imported lake dragged onto the style list.
        const TPoint lake = rowCentre(other, 0);
        const TPoint into = list.clientToScreen({list.width() / 2, list.height() - 20});
        // A plain click, without shift, so that lake alone is chosen before the drag back.
        ASSERT_TRUE(x11::clickAt(lake));
        session.pump(300);
        ASSERT_TRUE(xdotool(
            {"mousemove", std::to_string(lake.x), std::to_string(lake.y), "mousedown", "1"}));
        for (int step = 1; step <= 6; ++step) {
            const int x = lake.x + (into.x - lake.x) * step / 6;
            const int y = lake.y + (into.y - lake.y) * step / 6;
            ASSERT_TRUE(xdotool({"mousemove", std::to_string(x), std::to_string(y)}));
            session.pump(80);
        }
        ASSERT_TRUE(xdotool({"mouseup", "1"}));
        EXPECT_TRUE(session.pump(3000, [&] { return list.count() == 4; }));
        EXPECT_EQ(rowsOf(list), "wood,heath,moor,lake");
        session.pump(300);
        (void)screenshot(session.server.display(), "resources_x11_older_page.png");
        // The page has to go before the file is read again: nothing here saves the imported styles
        // explicitly, and the check below relies on their having been written by then.
        delete page;
        // The imported file wrote itself back with the two styles dropped on it.
        TmicroStyle reread(file);
        reread.readOnly = true;
        // find gives an index, so zero counts as found and only a negative result means the style
        // is missing.
        EXPECT_EQ(reread.microLibrary->find("heath", 6) >= 0, true);
    }
    // The style sets of the block above are gone by now. The globals are set to null after
    // deletion so that a later test in the same process finds no dangling pointer.
    delete colourLibrary;
    colourLibrary = nullptr;
    delete lineman;
    lineman = nullptr;
}

TEST(ResourceHostOnX11, ABoxDrawnInThePreviewChoosesWhatIsRestyled) {
    registerGeometryServices();
    ControlsSession session(plat::Bounds(0, 0, 1000, 700));
    ASSERT_TRUE(session.ready());
    {
        // Two squares side by side.
        const std::string file = session.home.path() + "plan.dra";
        {
            TgobArray d;
            // The first point is repeated to close each square. The squares span x 0 to 100 and
            // 300 to 400, and the gap between them lets a box take in the second alone.
            d.add(6, TpolyXyValues{{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}});
            d.add(6, TpolyXyValues{{{300, 0}, {400, 0}, {400, 100}, {300, 100}, {300, 0}}});
            TwriteDra writer;
            ASSERT_TRUE(writer.write(d, file));
        }
        auto ms = std::make_unique<TmicroStyle>();
        auto* page = new TutilityPage(session.form.get(), ms.get());
        page->setBounds(0, 0, 1000, 700);
        session.form->show();
        session.pump(300);
        page->fbar->add("Styles", 3);
        // The panel is checked only after its tab has been added and opened and the events pumped.
        page->fbar->open(3);
        session.pump(300);
        ASSERT_NE(page->stylesPanel, nullptr);
        TstylesPanel& menu = *page->stylesPanel;
        // Answers the request for a file without a dialog. This lambda and the next capture locals
        // by reference, so both locals must outlive the page, which is deleted at the end of this
        // block.
        menu.onPickFile = [&file](bool, int32_t) { return file; };
        int dones = 0;
        menu.onDone = [&dones] { ++dones; };
        // Set before doDra is called, since the call takes no other word of which entry was
        // picked.
        menu.ftopid = TstylesPanel::idDrawing;
        menu.doDra(&menu);
        session.pump(500);
        ASSERT_NE(menu.draPanel, nullptr);
        TdraStylePanel& p = *menu.draPanel;
        ASSERT_TRUE(menu.vp->visible());

        // A box round the right-hand square, drawn with the pointer.
        Tview& v = *menu.vp->view;
        int32_t ax = 0, ay = 0, bx = 0, by = 0;
        // Map corners 20 units outside the right-hand square on each side: x 280 to 420 round 300
        // to 400, y -20 to 120 round 0 to 100. The left square ends at x 100 and stays outside.
        // screenXY fills in view pixels, which still need converting to screen coordinates for the
        // pointer.
        v.screenXY(280, 120, ax, ay);
        v.screenXY(420, -20, bx, by);
        const TPoint a = menu.vp->clientToScreen({ax, ay});
        const TPoint b = menu.vp->clientToScreen({bx, by});
        ASSERT_TRUE(
            xdotool({"mousemove", std::to_string(a.x), std::to_string(a.y), "mousedown", "1"}));
        for (int step = 1; step <= 5; ++step) {
            ASSERT_TRUE(xdotool({"mousemove", std::to_string(a.x + (b.x - a.x) * step / 5),
                                 std::to_string(a.y + (b.y - a.y) * step / 5)}));
            session.pump(80);
        }
        ASSERT_TRUE(xdotool({"mouseup", "1"}));
        // getall turning false shows that the box has replaced the choice of everything, so the
        // states are read only after that.
        ASSERT_TRUE(session.pump(3000, [&] { return !p.selectPage->getall(); }));
        TgobArray& g = *menu.g;
        // The left square stays at 0, and the one inside the box is marked with 4.
        EXPECT_EQ(g.getItem(0)->state, 0);
        EXPECT_EQ(g.getItem(1)->state, 4);

        // The polygon page's sample gets a red fill; "Refresh preview", then "Update file".
        p.tabs->setSel(p.tabs->getIDtab(6));
        session.pump(300);
        ASSERT_NE(p.polyPage, nullptr);
        p.polyPage->gob->microstyle = {{601, 1}, {603, 0x0000FF}};
        // The sample's style was assigned directly, so the change is reported by hand as the
        // page's controls would do.
        p.polyPage->doChange(p.polyPage);
        session.pump(200);
        ASSERT_TRUE(x11::clickAt(p.refreshBut->clientToScreen({10, 10})));
        // The refresh button going disabled shows that its click has been handled; only then is
        // the update pressed.
        ASSERT_TRUE(session.pump(3000, [&] { return !p.refreshBut->enabled(); }));
        ASSERT_TRUE(x11::clickAt(p.updateBut->clientToScreen({10, 10})));
        // Exactly one call of onDone is expected, and the file is read back only after it.
        ASSERT_TRUE(session.pump(3000, [&] { return dones == 1; }));
        session.pump(300);
        (void)screenshot(session.server.display(), "resources_x11_restyle.png");

        TgobArray* read = nullptr;
        ASSERT_TRUE(r_Dra::ReadDraFile(read, file));
        // Takes ownership of the array that ReadDraFile handed back through the raw pointer.
        std::unique_ptr<TgobArray> back(read);
        ASSERT_EQ(back->getcount(), 2);
        // The square outside the box keeps its empty style; only the boxed one carries the
        // sample's pairs, in the same order.
        EXPECT_TRUE(back->getItem(0)->microstyle.empty());
        EXPECT_EQ(back->getItem(1)->microstyle, (Tpoints{{601, 1}, {603, 0x0000FF}}));
        // Deleted while ms, file and dones still exist; menu, p, v and g refer to objects reached
        // through the page and must not be used after this.
        delete page;
    }
    delete colourLibrary;
    colourLibrary = nullptr;
    delete lineman;
    lineman = nullptr;
}

} // namespace
} // namespace qv::test::x11_resourcehost_test

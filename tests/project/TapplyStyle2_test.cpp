/*
 * Drives the style-applying dialog with simulated clicks and checks which styles it lists, which
 * it remembers and what applying one writes into the objects. Tests of the dialog's behaviour go
 * through `run`, which hands over the library and objects, then shows the dialog while a scripted
 * callback clicks in it. Choosing and confirming leave the objects alone, so these tests call
 * `apply` afterwards and look at the objects then. Tests of the written values skip the dialog
 * loop and set the chosen polygon entry directly.
 */
#include "editors/EditorsFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TlistBox.h"
#include "controls/Ttabs.h"
#include "data/TdataLinkLite.h"
#include "editors/TpredefinedPage.h"
#include "foundation/Tos.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/ui/Form.h"
#include "project/TapplyStyle2.h"
#include "project/TstyleChoice.h"
#include "storage/Tcolumns.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace qv::test {
namespace {

using namespace plat::ui;

// Holds the object list `g` and three library entries that the tests choose from. The entry
// numbers and names are picked for their results: 10012 is written as 12, and the name "17" also
// reads as a number.
class TapplyStyle2Test : public EditorsFixture {
protected:
    // The base set-up has to run first, since the application, the form and the library behind
    // `entry` are used straight after it.
    void SetUp() override {
        EditorsFixture::SetUp();
        app->setMainForm(form.get());
        heath = &entry(6, "Heath", 10012);
        wood = &entry(6, "17", 17);
        footpath = &entry(2, "Footpath", 21);
        g.columns().Add(1, "Kind");
        g.columns().Add(1, "Note");
    }
    void TearDown() override {
        // Done while the application and form still exist, so that the application holds no
        // pointer to the form during the base teardown.
        app->setMainForm(nullptr);
        EditorsFixture::TearDown();
    }
    // The default style number 5 differs from what the fixture's entries would write (12, 17 and
    // 21), so an object still at 5 was not touched. The reference points to an object held in `g`.
    Tgob& add(int32_t obtype, int32_t number = 5) {
        Tgob* gob = g.add();
        gob->fobtype = obtype;
        gob->styleNumber = number;
        return *gob;
    }
    // The dialog for the objects, run with `inside` acting on it while it is shown; the result.
    int32_t run(TapplyStyle2& d, const std::function<void()>& inside) {
        d.setms(lib);
        d.setG(&g);
        // The script has to be queued before `execute`, which returns only once the dialog has a
        // modal result. It captures locals by reference, which is fine because they outlive that
        // call.
        hb->script([&] {
            app->processMessages();
            inside();
            // A callback that only looks at the dialog leaves no result, so one is set here to end
            // the modal loop. A result already made by a click, such as mrOk or mrCancel, is kept.
            if (d.modalResult() == mrNone)
                d.setModalResult(mrAbort);
        });
        return d.execute(20, 20);
    }
    // Takes the row's place from the list itself, then clicks slightly inside its top left corner,
    // so the tests need not know the row height.
    void clickRow(TapplyStyle2& d, int32_t row) {
        TlistBox& list = *d.pp->listBox;
        const TRect r = list.itemRect(row);
        clickAt(list, {r.left + 20, r.top + 3});
    }
    void clickTab(TapplyStyle2& d, int32_t id) {
        const Ttab* tab = d.tabs->getIDtab(id);
        // A failed ASSERT leaves only this helper, not the test that called it, so the steps after
        // the call still run.
        ASSERT_NE(tab, nullptr);
        clickAt(*d.tabs, {tab->tabbox.left + 4, tab->tabbox.top + 4});
        wait(10);
    }
    // Returns copies of the texts, so a test can compare them after the list has changed to
    // another tab or the dialog has closed.
    [[nodiscard]] static std::vector<std::string> rows(const TapplyStyle2& d) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < d.pp->listBox->count(); ++i)
            out.push_back(d.pp->listBox->items()[i]);
        return out;
    }

    TmicroLibraryItem* heath = nullptr;
    TmicroLibraryItem* wood = nullptr;
    TmicroLibraryItem* footpath = nullptr;
    TgobArray g;
};

// One type: no tabs, the type's styles listed, "Apply" enabled only by a chosen row; the
// objects change only when apply runs.
TEST_F(TapplyStyle2Test, OneTypeListsItsStylesAndApplyWaitsForAChoice) {
    add(6);
    add(6);
    TapplyStyle2 d;
    // Both flags start at the opposite of what is expected, so the test fails if the script never
    // runs.
    bool enabledBefore = true, enabledAfter = false;
    std::vector<std::string> listed;
    const int32_t result = run(d, [&] {
        listed = rows(d);
        enabledBefore = d.okbut->enabled();
        // Row 1 is Heath: the library already has one polygon style, which takes row 0, and the
        // fixture's two follow it.
        clickRow(d, 1);
        enabledAfter = d.okbut->enabled();
        EXPECT_EQ(g.getItem(0)->styleNumber, 5) << "choosing writes nothing yet";
        clickAt(*d.okbut, {5, 5});
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(d.tabs, nullptr);
    EXPECT_FALSE(d.cancelBut->visible());
    EXPECT_EQ(d.okbut->caption(), "Apply");
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[1], "Heath");
    EXPECT_FALSE(enabledBefore);
    EXPECT_TRUE(enabledAfter);
    EXPECT_EQ(d.polyMli, heath);
    EXPECT_EQ(d.polyIndex, 1);
    d.apply();
    // Heath's number is 10012, and 10012 % 10000 = 12.
    EXPECT_EQ(g.getItem(0)->styleNumber, 12) << "each object's own number, modulo 10000";
    EXPECT_EQ(g.getItem(1)->styleNumber, 12);
}

// Two types: tabs in the fixed order, each tab lists its type and remembers its row; only the
// type with a chosen style changes.
TEST_F(TapplyStyle2Test, TabsPerTypeKeepTheirChoices) {
    add(2);
    add(6);
    add(2);
    add(4); // another type is neither collected nor tabbed
    TapplyStyle2 d;
    std::vector<int32_t> ids;
    std::vector<std::string> polygonRows, lineRows;
    // Neither a row nor the -1 of an empty selection, so a value that was never read back shows
    // up.
    int32_t rowBack = -2;
    run(d, [&] {
        for (int32_t i = 0; i < d.tabs->getcount(); ++i)
            ids.push_back(d.tabs->gettab(i)->id);
        // Read before any tab is clicked: the dialog opens on polygons although the first object
        // added is a line.
        polygonRows = rows(d);
        clickRow(d, 2);
        clickTab(d, 2);
        lineRows = rows(d);
        // The row chosen under polygons must not carry over to the lines tab, where nothing has
        // been chosen yet.
        EXPECT_EQ(d.pp->listBox->itemIndex(), -1);
        clickTab(d, 6);
        rowBack = d.pp->listBox->itemIndex();
        clickAt(*d.okbut, {5, 5});
    });
    ASSERT_NE(d.tabs, nullptr);
    EXPECT_EQ(ids, (std::vector<int32_t>{6, 2}));
    EXPECT_EQ(d.tabs->gettab(0)->shownName(), "polygons");
    EXPECT_EQ(d.tabs->gettab(1)->shownName(), "lines");
    EXPECT_EQ(polygonRows.size(), 3u);
    EXPECT_EQ(lineRows, (std::vector<std::string>{lib->getItem(1)->name, "Footpath"}));
    EXPECT_EQ(rowBack, 2) << "the polygon tab selects its chosen row again";
    // These lists hold positions in `g`, not style numbers. The objects were added as line,
    // polygon, line, other, so the polygon is 1 and the lines are 0 and 2.
    EXPECT_EQ(d.polys, (TiList{1}));
    EXPECT_EQ(d.lines, (TiList{0, 2}));
    d.apply();
    EXPECT_EQ(g.getItem(0)->styleNumber, 5);
    // Row 2 of the polygon tab is the entry numbered 17. The lines at 0 and 2 keep 5 because their
    // tab had no choice.
    EXPECT_EQ(g.getItem(1)->styleNumber, 17);
    EXPECT_EQ(g.getItem(2)->styleNumber, 5);
    EXPECT_EQ(g.getItem(3)->styleNumber, 5);
}

// A first object of another type, with each of the four types at most once: no tabs, and the
// list is that type's (empty).
TEST_F(TapplyStyle2Test, AnotherFirstTypeListsNothing) {
    add(4);
    add(6);
    TapplyStyle2 d;
    // Starts non-empty so that the final check proves the list was read and found empty.
    std::vector<std::string> listed{"unset"};
    run(d, [&] { listed = rows(d); });
    EXPECT_EQ(d.tabs, nullptr);
    EXPECT_EQ(d.fobType, 4);
    EXPECT_TRUE(listed.empty());
}

TEST_F(TapplyStyle2Test, TheCloseCrossCancels) {
    add(6);
    TapplyStyle2 d;
    const int32_t result = run(d, [&] {
        // A style is chosen first, so the test covers cancelling with a choice pending.
        clickRow(d, 1);
        // Offsets from the top right corner go through `os->gp`, then to screen coordinates, which
        // the backend's mouse calls take.
        const TPoint cross = d.clientToScreen({d.width() - os->gp(11), os->gp(9)});
        hb->mouseMove(cross.x, cross.y);
        app->processMessages();
        // The pointer is moved and the messages handled before the click, so the hover state can
        // be checked on its own.
        EXPECT_EQ(d.hit, 1);
        hb->click(cross.x, cross.y);
        app->processMessages();
        EXPECT_EQ(d.modalResult(), mrCancel);
    });
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(g.getItem(0)->styleNumber, 5);
}

// What apply writes by the style choice's option and field.
TEST_F(TapplyStyle2Test, ApplyFollowsTheStyleOption) {
    // One row gives the option and field, the chosen entry's number and name, then the values
    // expected in the object afterwards. The object starts with style number 5, caption "c", id
    // "i" and column value "v", so a row repeating those expects no change there.
    struct Case {
        const char* name;
        int32_t option;
        int32_t field;
        int32_t number;
        const char* styleName;
        int32_t styleNumber;
        const char* caption;
        const char* id;
        const char* column1;
    };
    // Numbers are reduced modulo 10000 with the sign kept: -10012 gives -12 and 20007 gives 7.
    // Fields -2, -4 and -10 reach the style number, id and caption, and 1 reaches a column. A name
    // goes into the style number only if all of it is a number, so "17a" leaves 5.
    const Case cases[] = {
        {"own number", 4, 0, 10012, "Heath", 12, "c", "i", "v"},
        {"own number, negative", 4, 0, -10012, "Heath", -12, "c", "i", "v"},
        {"one style", 1, -2, 10012, "Heath", 5, "c", "i", "v"},
        {"number to the style number", 2, -2, 10012, "Heath", 12, "c", "i", "v"},
        {"number to the caption", 2, -10, 10012, "Heath", 5, "12", "i", "v"},
        {"number to the id", 2, -4, 20007, "Heath", 5, "c", "7", "v"},
        {"number to a column", 2, 1, 10012, "Heath", 5, "c", "i", "12"},
        {"number to an unknown field", 2, -16, 10012, "Heath", 5, "c", "i", "v"},
        {"name to the style number", 3, -2, 1, "17", 17, "c", "i", "v"},
        {"a name that is no number", 3, -2, 1, "17a", 5, "c", "i", "v"},
        {"name to the caption", 3, -10, 1, "Heath", 5, "Heath", "i", "v"},
        {"name to the id", 3, -4, 1, "Heath", 5, "c", "Heath", "v"},
        {"name to a column", 3, 1, 1, "Heath, wet", 5, "c", "i", "Heath, wet"},
        {"linked column without a link", 3, 1001, 1, "Heath", 5, "c", "i", "v"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own objects, so nothing written by an earlier row can hide a missing
        // write.
        TgobArray objects;
        objects.columns().Add(1, "Kind");
        objects.columns().Add(1, "Note");
        Tgob& gob = *objects.add();
        gob.fobtype = 6;
        gob.styleNumber = 5;
        gob.fcaption = "c";
        gob.fid = "i";
        gob.setcol(1, "v");
        TstyleChoice sc;
        sc.option = c.option;
        sc.fieldid = c.field;
        TmicroLibraryItem& e = entry(6, c.styleName, c.number);
        TapplyStyle2 d;
        d.setSc(&sc);
        d.setG(&objects);
        // Stands in for clicking a row; the dialog is never shown here, so only `apply` is
        // exercised.
        d.polyMli = &e;
        d.apply();
        EXPECT_EQ(gob.styleNumber, c.styleNumber);
        EXPECT_EQ(gob.fcaption, c.caption);
        EXPECT_EQ(gob.fid, c.id);
        EXPECT_EQ(gob.getcol(1), c.column1);
    }
}

// Under option 2 a linked-column field writes into the object's linked row.
TEST_F(TapplyStyle2Test, LinkedColumnTakesTheNumber) {
    const std::string csv = home->path() + "link.csv";
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the link opens the file. Binary mode keeps the CR LF ends as written.
    std::ofstream(csv, std::ios::binary) << "Ref,Style\r\nA,1\r\nB,2\r\n";
    TdataLinkLite link;
    link.setfname(csv);
    ASSERT_TRUE(link.hasTable());
    add(6);
    add(6);
    TstyleChoice sc;
    sc.option = 2;
    // Field 1001 lands in the link's column 1, "Style", counted from 0. Heath's 10012 is written
    // there as 12, while column 0 keeps its "A" and the object's own style number stays 5.
    sc.fieldid = 1001;
    TapplyStyle2 d;
    d.setSc(&sc);
    d.dataLink = &link;
    d.setG(&g);
    d.polyMli = heath;
    d.apply();
    EXPECT_EQ(link.getValue(*g.getItem(0), 1), "12");
    EXPECT_EQ(link.getValue(*g.getItem(1), 1), "12");
    EXPECT_EQ(link.getValue(*g.getItem(0), 0), "A");
    EXPECT_EQ(g.getItem(0)->styleNumber, 5);
}

TEST_F(TapplyStyle2Test, GoldenLook) {
    add(6);
    add(2);
    TapplyStyle2 d;
    // Fixes the size before showing, since the picture is compared with a stored one.
    d.setBounds(0, 0, 260, 300);
    run(d, [&] {
        clickRow(d, 1);
        plat::gfx::Bitmap out;
        // Captured inside the script, while the dialog is shown, with both tabs present and a row
        // selected.
        EXPECT_TRUE(hb->capture(d, out));
        expectMatchesGolden(out, "project_apply_style_golden.png", 40, 10);
    });
}

} // namespace
} // namespace qv::test

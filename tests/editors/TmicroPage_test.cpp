/*
 * Exercises the page that lists a style set's entries by type and edits that list: delete, cut,
 * copy, paste, insert, add, duplicate, move, sort and drop from an import list. A test fills the
 * library, makes the page, selects rows, passes a button to doClick, and then reads names, ids,
 * numbers and the selection back through the page. The page refers to the library's entries, so
 * tests that refill the library delete the page before clearing it.
 */
#include "editors/StylePageFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TlistBox.h"
#include "controls/TquickMenu.h"
#include "controls/Ttabs.h"
#include "editors/TmicroPage.h"
#include "editors/TmicroStyleEdit.h"
#include "styles/TmicroNum.h"
#include "symbols/TcustomSymbols.h"
#include "symbols/TsymbolElements.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qv::test::TmicroPage_test {
namespace {

class MicroPage : public StylePageFixture {
public:
    // The sender is the newly selected entry itself, or null when no row is left to select.
    void selected(plat::TObject* sender) { picks.push_back(sender); }
    void changed(plat::TObject*) { ++changes; }

protected:
    // The caller deletes the page. The handlers are attached before messages are processed, so
    // anything reported while the page settles is recorded too; a test that counts must clear
    // picks and changes first.
    TmicroPage* make() {
        form->setBounds(0, 0, 700, 600);
        auto* p = new TmicroPage(form.get(), ms.get());
        p->setParent(form.get());
        p->microNum = &book;
        p->onSelected = {static_cast<MicroPage*>(this), &MicroPage::selected};
        p->onChanged = {static_cast<MicroPage*>(this), &MicroPage::changed};
        p->setBounds(0, 0, 360, 560);
        app->processMessages();
        return p;
    }
    // Selects the rows as a click on the list would.
    static void choose(TmicroPage& p, std::initializer_list<int32_t> rows) {
        p.listBox->clearSelection();
        for (int32_t r : rows)
            p.listBox->setSelected(r, true);
        // The first row given becomes the current one, or -1 when none is given. The rows are then
        // selected again, so the whole selection stands whatever moving the index did to it.
        p.listBox->setItemIndex(rows.size() ? *rows.begin() : -1);
        for (int32_t r : rows)
            p.listBox->setSelected(r, true);
        p.doClick(p.listBox);
    }
    // Reads the names from the entries behind the rows, so a wrong mapping from row to entry shows
    // up as well as a wrong order.
    static std::vector<std::string> rowNames(const TmicroPage& p) {
        std::vector<std::string> v;
        for (int32_t i = 0; i < p.listBox->count(); ++i)
            v.push_back(p.entryAt(i)->name);
        return v;
    }
    // The page is given a pointer to this, so it must outlive the page.
    TmicroNum book;
    std::vector<plat::TObject*> picks;
    int changes = 0;
};

using Names = std::vector<std::string>;

// The list shows the type's entries in set order, leaving out ids that are multiples of 10000.
TEST_F(MicroPage, ListsTheTypeInSetOrder) {
    entry(6, "a", 1);
    entry(2, "line", 1);
    TmicroLibraryItem& hidden = entry(6, "hidden", 2);
    // 20000 is twice 10000, so this entry is left out although it stands between two that are
    // listed.
    hidden.uid = 20000;
    entry(6, "b", 3);
    TmicroPage* p = make();
    EXPECT_EQ(rowNames(*p), (Names{"a", "b"}));
    EXPECT_EQ(p->listBox->itemIndex(), 0);
    // Tab ids are the type numbers, so tab 2 lists the line entry and none of type 6.
    p->tabs->setSel(p->tabs->getIDtab(2));
    EXPECT_EQ(rowNames(*p), (Names{"line"}));
    delete p;
}

// Deleting moves the selection as the list prescribes and lets the editors go of the entries.
TEST_F(MicroPage, Delete) {
    struct Case {
        const char* name;
        int32_t rows;
        std::vector<int32_t> chosen;
        Names left;
        int32_t selection;
    };
    // The selection is a row in the shortened list. Deleting row 1, or rows 1 and 2, selects row 0
    // above them, but deleting row 4 of five selects row 2, not the new last row 3.
    const Case cases[] = {
        {"the only row", 1, {0}, {}, -1},
        {"the last of five", 5, {4}, {"s0", "s1", "s2", "s3"}, 2},
        {"the second of five", 5, {1}, {"s0", "s2", "s3", "s4"}, 0},
        {"two of five", 5, {1, 2}, {"s0", "s3", "s4"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lib->clear();
        for (int32_t i = 0; i < c.rows; ++i)
            entry(6, "s" + std::to_string(i), i);
        TmicroPage* p = make();
        auto* mse = new TmicroStyleEdit(form.get(), true, ms.get());
        mse->setParent(form.get());
        mse->setBounds(360, 0, 330, 560);
        p->mse = mse;
        p->listBox->clearSelection();
        for (int32_t r : c.chosen)
            p->listBox->setSelected(r, true);
        p->listBox->setItemIndex(c.chosen.front());
        for (int32_t r : c.chosen)
            p->listBox->setSelected(r, true);
        // The editor is bound to the very entries about to be deleted. Unless the page makes it
        // let go through mse, it would be left with pointers to freed entries and use them at the
        // next paint.
        TmicroArray bound;
        for (int32_t r : c.chosen)
            bound.add(p->entryAt(r));
        mse->setMa(&bound);
        picks.clear();
        changes = 0;
        p->doClick(p->deleteBut);
        EXPECT_EQ(rowNames(*p), c.left);
        EXPECT_EQ(p->listBox->itemIndex(), c.selection);
        ASSERT_FALSE(picks.empty());
        // Only the last report is compared, so the page may report more than once during a delete,
        // provided it ends on the right entry.
        EXPECT_EQ(picks.back(), c.selection < 0 ? nullptr : p->entryAt(c.selection));
        EXPECT_EQ(changes, 1);
        // The one-style editor holds none of the freed entries and paints safely.
        EXPECT_EQ(mse->mli, nullptr);
        EXPECT_EQ(mse->microArray, nullptr);
        app->processMessages();
        delete mse;
        delete p;
    }
}

// Cut and Paste moves the entries with their ids; Copy and Paste makes new ones; Paste needs the
// cut entries' type.
TEST_F(MicroPage, CutCopyAndPaste) {
    for (int32_t i = 0; i < 4; ++i)
        entry(6, "s" + std::to_string(i), i);
    entry(2, "road", 1);
    TmicroPage* p = make();
    // The id is noted before the cut, because the name alone could not tell a moved entry from a
    // new one.
    const uint32_t id1 = p->entryAt(1)->uid;
    choose(*p, {1});
    p->doClick(p->cutBut);
    EXPECT_EQ(rowNames(*p), (Names{"s0", "s2", "s3"}));
    EXPECT_EQ(p->cutMa->getcount(), 1);
    EXPECT_TRUE(p->pasteBut->enabled());
    // Not on the line tab.
    p->tabs->setSel(p->tabs->getIDtab(2));
    EXPECT_FALSE(p->pasteBut->enabled());
    p->tabs->setSel(p->tabs->getIDtab(6));
    // Paste inserts at the chosen row: with row 2, s3, chosen, s1 lands at 2 and s3 moves down to
    // 3.
    choose(*p, {2});
    p->doClick(p->pasteBut);
    EXPECT_EQ(rowNames(*p), (Names{"s0", "s2", "s1", "s3"}));
    EXPECT_EQ(p->entryAt(2)->uid, id1);
    EXPECT_EQ(p->listBox->itemIndex(), 2);
    // Once pasted, the entry belongs to the library again and must not stay in the cut list as
    // well.
    EXPECT_EQ(p->cutMa->getcount(), 0);
    // Copy and Paste: a second entry of that name under a new id.
    choose(*p, {0});
    p->doClick(p->copyBut);
    const uint32_t id0 = p->entryAt(0)->uid;
    choose(*p, {3});
    p->doClick(p->pasteBut);
    EXPECT_EQ(rowNames(*p), (Names{"s0", "s2", "s1", "s0", "s3"}));
    EXPECT_EQ(p->entryAt(0)->uid, id0);
    EXPECT_NE(p->entryAt(3)->uid, id0);
    // Cut entries not pasted are freed with the page.
    choose(*p, {4});
    p->doClick(p->cutBut);
    EXPECT_EQ(p->cutOwned.size(), 1u);
    delete p;
}

// Insert numbers from the row above plus one, modulo 10000, taking the next free number.
TEST_F(MicroPage, InsertAddDuplicateMoveSort) {
    struct Case {
        const char* name;
        bool fiveTaken;
        int32_t number;
    };
    for (const Case& c : {Case{"5 free", false, 5}, Case{"5 taken", true, 6}}) {
        SCOPED_TRACE(c.name);
        lib->clear();
        // Inserting at row 1 starts from the row above: 10004 + 1 is 10005, which modulo 10000 is
        // 5. When c already has 5, the next free number is 6. The 20 of the row pushed down plays
        // no part.
        entry(6, "a", 10004);
        entry(6, "b", 20);
        if (c.fiveTaken)
            entry(6, "c", 5);
        TmicroPage* p = make();
        choose(*p, {1});
        p->doClick(p->insertBut);
        ASSERT_EQ(p->entryAt(1)->name, "unnamed");
        EXPECT_EQ(p->entryAt(1)->UserStyleNum, c.number);
        EXPECT_EQ(p->listBox->itemIndex(), 1);
        delete p;
    }
    lib->clear();
    entry(6, "b", 1);
    entry(6, "a", 0);
    TmicroPage* p = make();
    // Numbers 1 and 0 are taken by b and a, so the added entry gets 2.
    p->doClick(p->addBut);
    EXPECT_EQ(rowNames(*p), (Names{"b", "a", "unnamed"}));
    EXPECT_EQ(p->entryAt(2)->UserStyleNum, 2);
    choose(*p, {0});
    p->doClick(p->dupBut);
    EXPECT_EQ(rowNames(*p), (Names{"b", "b", "a", "unnamed"}));
    // The two rows have the same name, so only their ids show that the duplicate is an entry of
    // its own.
    EXPECT_NE(p->entryAt(0)->uid, p->entryAt(1)->uid);
    EXPECT_EQ(p->listBox->itemIndex(), 1);
    // The duplicate at row 1 is selected and moves down to 2, then up twice to 0. There the up
    // button must be off, as no row is above.
    p->doClick(p->downBut);
    EXPECT_EQ(p->listBox->itemIndex(), 2);
    p->doClick(p->upBut);
    p->doClick(p->upBut);
    EXPECT_EQ(p->listBox->itemIndex(), 0);
    EXPECT_FALSE(p->upBut->enabled());
    // The sort choice is put in resultId before the click, as doClick has no other sign of which
    // order is wanted.
    p->sortBut->resultId = 1;
    p->doClick(p->sortBut);
    EXPECT_EQ(rowNames(*p), (Names{"a", "b", "b", "unnamed"}));
    delete p;
}

// Two polygon styles dragged from the import list land after the first selected row in their
// import order; the custom symbol one of them uses comes along.
TEST_F(MicroPage, DropFromTheImportList) {
    const std::filesystem::path dir = home->path();
    TmicroStyle other;
    TmicroLibrary& src = *other.microLibrary;
    src.symbolsOption = 0;
    TsymbolElements* star = src.getSSS()->newSymbol();
    star->name = "star";
    const int32_t starCode = star->code;
    ASSERT_GT(starCode, 999999);
    for (const char* n : {"x", "y", "z"}) {
        TmicroLibraryItem& e = *src.getItem(src.add(6));
        e.name = n;
    }
    // Only z uses the symbol, and z is one of the two entries dragged, so the symbol has to follow
    // it.
    src.getItem(src.find("z", 6))->setvalue(4101, starCode);
    const std::string file = (dir / "other.styles").string();
    // The import page opens a file, so the source set is saved first and the page works on its own
    // loaded copy.
    ASSERT_TRUE(src.savetofile(file));

    lib->symbolsOption = 0;
    entry(6, "a", 1);
    entry(6, "b", 2);
    TmicroPage* p = make();
    auto* imp = new TimportPage(form.get());
    imp->setParent(form.get());
    imp->setBounds(360, 0, 330, 560);
    ASSERT_TRUE(imp->open(file));
    ASSERT_EQ(imp->listBox->count(), 3);
    p->importPage = imp;
    p->importListBox = imp->listBox;
    // Starts as false so that the first call must set it, and is still true at the second, which
    // must clear it for a drag from the page's own list.
    bool accept = false;
    p->doDragOver(p->listBox, imp->listBox, 5, 5, plat::ui::TDragState::dsDragMove, accept);
    EXPECT_TRUE(accept);
    p->doDragOver(p->listBox, p->listBox, 5, 5, plat::ui::TDragState::dsDragMove, accept);
    EXPECT_FALSE(accept);
    // Rows 0 and 2 are dragged, leaving y out between them, so the drop must follow the selection
    // and not take a run of rows.
    imp->listBox->setSelected(0, true);
    imp->listBox->setSelected(2, true);
    choose(*p, {0});
    p->doDragDrop(p->listBox, imp->listBox, 5, 5);
    EXPECT_EQ(rowNames(*p), (Names{"a", "x", "z", "b"}));
    EXPECT_EQ(p->entryAt(2)->getvalue(4101), starCode);
    // The dropped z still stores starCode, so the receiving library must hold a symbol under that
    // same code, or the entry would refer to nothing.
    ASSERT_NE(lib->getSSS(), nullptr);
    EXPECT_TRUE(lib->getSSS()->exists(starCode));
    EXPECT_EQ(p->listBox->itemIndex(), 0);
    // The imported set is not changed.
    EXPECT_EQ(imp->ms->microLibrary->getcount(), src.getcount());
    delete imp;
    delete p;
}

} // namespace
} // namespace qv::test::TmicroPage_test

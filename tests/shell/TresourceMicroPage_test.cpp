// The earlier style-set page: its lists by object type, the edits of the set, the clipboard and
// the drags to and from a style file opened beside the list.
#include "PanelsFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TfileButton.h"
#include "controls/TlistBox.h"
#include "controls/Ttabs.h"
#include "editors/resources/TmicroPage.h"
#include "foundation/r_colour.h"
#include "platform/gfx/Bitmap.h"
#include "styles/TmicroArray.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "support/Golden.h"

#include <memory>
#include <string>

namespace qv::test::TresourceMicroPage_test {
namespace {

using Page = r_resourceEdit::TmicroPage;

// Each case runs the page against its own style object: ms owns the set, lib points into it, and
// page holds a pointer to the same object. The cases change the set through lib or through clicks
// passed straight to the page, then compare the list on screen with the set itself.
class OlderStylePage : public PanelsFixture {
protected:
    void SetUp() override {
        PanelsFixture::SetUp();
        ms = std::make_unique<TmicroStyle>();
        lib = ms->microLibrary.get();
        form->setBounds(0, 0, 900, 600);
        page = new Page(form.get(), ms.get());
        page->setBounds(0, 0, 900, 600);
        page->onSelected = {this, &OlderStylePage::doSelected};
        app->processMessages();
    }
    void TearDown() override {
        // The page goes before the style object, because it was built on a raw pointer to it.
        delete page;
        ms.reset();
        // The style object made the user's colour library when there was none.
        delete colourLibrary;
        // The pointer is a global, so it is cleared here and no later case finds the deleted
        // library through it.
        colourLibrary = nullptr;
        PanelsFixture::TearDown();
    }
    void doSelected(plat::TObject* sender) {
        // The cast gives null for a null sender, which is how a case sees that nothing is selected
        // any more.
        lastSelected = dynamic_cast<TmicroLibraryItem*>(sender);
        ++selections;
    }
    // Adding returns an index, and the reference is looked up from it. It refers to the entry
    // inside the set, so a case that deletes the entry copies what it needs first.
    TmicroLibraryItem& entry(TmicroLibrary& set, int32_t type, const std::string& name) {
        TmicroLibraryItem& e = *set.getItem(set.add(type));
        e.name = name;
        return e;
    }
    void tab(int32_t type) {
        page->tabs->setSel(page->tabs->getIDtab(type));
        app->processMessages();
    }
    // Selecting rows in code does not tell the page by itself, so the click is passed on
    // afterwards. An empty row list leaves nothing selected.
    void pick(TlistBox& list, std::initializer_list<int32_t> rows) {
        list.clearSelection();
        for (int32_t r : rows)
            list.setSelected(r, true);
        page->doClick(&list);
    }
    [[nodiscard]] static std::string rows(const TlistBox& list) {
        std::string out;
        for (int32_t i = 0; i < list.count(); ++i)
            out += (i ? "," : "") + list.items().strings(i);
        return out;
    }
    // The names of the set's entries of a type, defaults left out, in set order.
    [[nodiscard]] static std::string names(const TmicroLibrary& set, int32_t type) {
        std::string out;
        // Ids lie in one band per type, and the entry at the very start of a band, with remainder
        // 0, counts as a default.
        for (int32_t i = 0; i < set.getcount(); ++i)
            if (const TmicroLibraryItem* e = set.getItem(i);
                e->obtype == type && e->uid % uidBand != 0)
                out += (out.empty() ? "" : ",") + e->name;
        return out;
    }
    // Setting the name and then clicking stands in for a user choosing a file with the button.
    void import(const std::string& file) {
        page->importBut->fname = file;
        page->doClick(page->importBut);
        app->processMessages();
    }

    std::unique_ptr<TmicroStyle> ms;
    TmicroLibrary* lib = nullptr;
    Page* page = nullptr;
    TmicroLibraryItem* lastSelected = nullptr;
    int selections = 0;
};

TEST_F(OlderStylePage, TabsListTheirTypesWithoutTheDefaults) {
    entry(*lib, 6, "wood");
    entry(*lib, 2, "road");
    TmicroLibraryItem& lucky = entry(*lib, 2, "path");
    // One random id in ten thousand is a multiple of 10,000: such an entry is listed too.
    lucky.uid = uidBandOf(2) + 470000;
    entry(*lib, 1, "church");
    entry(*lib, 20, "label");
    struct Tcase {
        int32_t type;
        const char* rows;
        int32_t height;
    };
    // The type 1 rows are 60 high, the others 40.
    const Tcase cases[] = {
        {6, "wood", 40}, {2, "road,path", 40}, {1, "church", 60}, {20, "label", 40}};
    for (const Tcase& c : cases) {
        tab(c.type);
        EXPECT_EQ(page->obType, c.type);
        EXPECT_EQ(rows(*page->listBox), c.rows) << c.type;
        EXPECT_EQ(page->listBox->itemHeight(), c.height) << c.type;
        // Changing the tab must select its first row and report that entry, so the name is
        // compared with row 0.
        ASSERT_NE(lastSelected, nullptr);
        EXPECT_EQ(lastSelected->name, page->listBox->items().strings(0));
    }
}

TEST_F(OlderStylePage, AddDeleteAndMoveChangeTheSet) {
    entry(*lib, 2, "a");
    entry(*lib, 2, "b");
    tab(2);
    page->doClick(page->addbut);
    // The new entry is appended and selected. As the last of three rows it can move up but not
    // down.
    EXPECT_EQ(names(*lib, 2), "a,b,unnamed");
    EXPECT_EQ(lastSelected->name, "unnamed");
    EXPECT_TRUE(page->listBox->selected(2));
    EXPECT_FALSE(page->downBut->enabled());
    EXPECT_TRUE(page->upBut->enabled());
    // Two moves take it from a,b,unnamed through a,unnamed,b to unnamed,a,b. The selection follows
    // the entry, or the second click would move another row.
    page->doClick(page->upBut);
    page->doClick(page->upBut);
    EXPECT_EQ(names(*lib, 2), "unnamed,a,b");
    EXPECT_EQ(rows(*page->listBox), "unnamed,a,b");
    EXPECT_TRUE(page->listBox->selected(0));
    EXPECT_FALSE(page->upBut->enabled());
    // Rows 0 and 2 are "unnamed" and "b", so deleting them leaves "a".
    pick(*page->listBox, {0, 2});
    EXPECT_FALSE(page->upBut->enabled()) << "the arrows move one row";
    page->doClick(page->delBut);
    EXPECT_EQ(names(*lib, 2), "a");
    // Deleting leaves no selection, and the page reports that with a null sender.
    EXPECT_EQ(lastSelected, nullptr);
    EXPECT_FALSE(page->delBut->enabled());
}

TEST_F(OlderStylePage, PasteTakesCopiesOrGivesBackTheCutEntries) {
    TmicroLibraryItem& a = entry(*lib, 6, "a");
    entry(*lib, 6, "b");
    // The id is copied now because the entry is deleted before the comparison.
    const uint32_t aId = a.uid;
    tab(6);
    EXPECT_FALSE(page->pasteBut->enabled());
    pick(*page->listBox, {0});
    page->doClick(page->copyBut);
    EXPECT_TRUE(page->pasteBut->enabled());
    // The copied entry itself goes before the paste: the clipboard holds its own copy.
    pick(*page->listBox, {0});
    page->doClick(page->delBut);
    // With "a" deleted, row 0 is "b". The paste goes in front of the selected row, which gives
    // a,b.
    pick(*page->listBox, {0});
    page->doClick(page->pasteBut);
    EXPECT_EQ(names(*lib, 6), "a,b");
    const TmicroLibraryItem* pasted = lib->getItem(lib->find("a", 6));
    ASSERT_NE(pasted, nullptr);
    EXPECT_NE(pasted->uid, aId) << "a copy gets a new id";
    EXPECT_FALSE(page->pasteBut->enabled()) << "the clipboard is empty";
    EXPECT_EQ(page->cutMa->getcount(), 0);

    // Cut entries come back with their ids; the clipboard goes with the paste.
    const uint32_t bId = lib->getItem(lib->find("b", 6))->uid;
    pick(*page->listBox, {1});
    page->doClick(page->cutBut);
    EXPECT_EQ(names(*lib, 6), "a");
    EXPECT_EQ(rows(*page->listBox), "a");
    // Without a selection the paste goes to the front of the list, hence b,a.
    pick(*page->listBox, {});
    page->doClick(page->pasteBut);
    EXPECT_EQ(names(*lib, 6), "b,a");
    EXPECT_EQ(lib->getItem(lib->find("b", 6))->uid, bId);
    // The pasted entry belongs to the set again, so the page may no longer hold it as its own.
    EXPECT_TRUE(page->cutOwned.empty());
    // Paste needs a clipboard of the tab's type.
    pick(*page->listBox, {0});
    page->doClick(page->copyBut);
    tab(2);
    EXPECT_FALSE(page->pasteBut->enabled());
}

TEST_F(OlderStylePage, DragsCopyBothWaysAndClearClosesTheFile) {
    // A style file with a line, two points and a polygon.
    const std::string file = home->path() + "other.styles";
    {
        // The inner scope ends this style object before the import, so the page can take the
        // entries from nowhere but the file.
        TmicroStyle other;
        entry(*other.microLibrary, 2, "river");
        entry(*other.microLibrary, 1, "well");
        entry(*other.microLibrary, 1, "spring");
        entry(*other.microLibrary, 6, "lake");
        ASSERT_TRUE(other.microLibrary->savetofile(file));
    }
    entry(*lib, 6, "field");
    tab(6);
    import(file);
    ASSERT_NE(page->importListBox, nullptr);
    EXPECT_EQ(rows(*page->importListBox), "lake,river,well,spring") << "by type, then set order";
    bool accept = false;
    // The first argument is the list under the pointer, the second the list the drag started from.
    // A drag from the imported list is accepted, one from the list onto itself is not.
    page->doDragOver(page->listBox, page->importListBox, 5, 5, plat::ui::TDragState::dsDragMove,
                     accept);
    EXPECT_TRUE(accept);
    page->doDragOver(page->listBox, page->listBox, 5, 5, plat::ui::TDragState::dsDragMove, accept);
    EXPECT_FALSE(accept);

    // One entry of another type switches to its tab.
    pick(*page->importListBox, {1});
    page->doDragDrop(page->listBox, page->importListBox, 5, 5);
    EXPECT_EQ(page->obType, 2);
    EXPECT_EQ(rows(*page->listBox), "river");
    // Several of mixed types keep the tab.
    pick(*page->importListBox, {0, 2, 3});
    page->doDragDrop(page->listBox, page->importListBox, 5, 5);
    EXPECT_EQ(page->obType, 2);
    EXPECT_EQ(names(*lib, 1), "well,spring");
    EXPECT_EQ(names(*lib, 6), "field,lake");

    // To the file: copies appended to the imported set, which writes itself back as it goes.
    tab(6);
    pick(*page->listBox, {0});
    page->doDragDrop(page->importListBox, page->listBox, 5, 5);
    // "field" is appended to the set but shows second, because the imported list groups by type
    // and "lake" is the other type 6 entry.
    EXPECT_EQ(rows(*page->importListBox), "lake,field,river,well,spring");

    app->processMessages();
    plat::gfx::Bitmap shot;
    ASSERT_TRUE(hb->capture(*form, shot));
    expectMatchesGolden(shot, "resources/older_style_page.png", 40, 30);

    // The page fills the button's extra choices just before its menu opens. The single choice has
    // id 1 and closes the file.
    page->doPreClick(page->importBut);
    ASSERT_EQ(page->importBut->customList.size(), 1u);
    EXPECT_EQ(page->importBut->customList[0].second, 1);
    // These two fields make the next click count as that extra choice instead of a file name. The
    // flag is put back afterwards.
    page->importBut->isCustom = true;
    page->importBut->fid = 1;
    page->doClick(page->importBut);
    page->importBut->isCustom = false;
    EXPECT_EQ(page->importListBox, nullptr);
    EXPECT_EQ(page->fImport, nullptr);
    // A new style object reads the file from disk. No save was asked for, so finding "field" shows
    // that the drop itself wrote the file.
    TmicroStyle reread(file);
    EXPECT_EQ(names(*reread.microLibrary, 6), "lake,field");
}

} // namespace
} // namespace qv::test::TresourceMicroPage_test

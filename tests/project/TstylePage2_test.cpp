/*
 * Drives the page that edits a layer's style choice and checks both directions: what setLayer()
 * shows for a stored choice, and what a click or selection writes back to it. Most input goes
 * through doClick() with the control as sender, while the option boxes get real mouse clicks. The
 * page writes straight into the layer's TstyleChoice, which the tests read through a borrowed
 * pointer, and reports through two callbacks that the fixture records. Showing a layer can itself
 * change the choice, since values the page cannot offer are replaced at once.
 */
#include "editors/EditorsFixture.h"

#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Ttabs.h"
#include "data/TdataLinkLite.h"
#include "editors/TstylePick2.h"
#include "objects/TgobArray.h"
#include "project/Tlayer.h"
#include "project/Trecent.h"
#include "project/TstyleChoice.h"
#include "project/TstylePage2.h"
#include "storage/Tcolumns.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv::test {
namespace {

class TstylePage2Test : public EditorsFixture {
protected:
    void SetUp() override {
        EditorsFixture::SetUp();
        // The system style set is a global pointer; the old value is kept so that TearDown can put
        // it back.
        savedSys = r_microStyle::sysMs;
        r_microStyle::sysMs = ms.get();
        heath = &entry(6, "Heath", 10);
        footpath = &entry(2, "Footpath", 21);
        owned = std::make_unique<Tlayer>();
        layer = owned.get();
        layer->styleChoice = std::make_unique<TstyleChoice>();
        sc = layer->styleChoice.get();
        // The layer only borrows the object array, which is a member of the fixture.
        layer->fg = &objects;
        layer->ftype = 1;
        page = new TstylePage2(form.get());
        page->setParent(form.get());
        page->setBounds(0, 0, 400, 300);
        page->onChange = {this, &TstylePage2Test::changed};
        page->onStyleSetChange = {this, &TstylePage2Test::setChanged};
    }
    void TearDown() override {
        // The page goes first, while the layer it shows and the form it sits on still exist. The
        // borrowed array is then detached before the layer is destroyed.
        delete page;
        layer->fg = nullptr;
        owned.reset();
        r_microStyle::sysMs = savedSys;
        EditorsFixture::TearDown();
    }
    void changed(plat::TObject*) { ++changes; }
    void setChanged(plat::TObject* sender) { setChanges.push_back(sender); }
    // Pairs each row's text with its id, so one comparison covers order, wording and ids.
    [[nodiscard]] static std::vector<std::pair<std::string, int32_t>> entries(const TcomboBox& c) {
        std::vector<std::pair<std::string, int32_t>> out;
        for (int32_t i = 0; i < c.items().count(); ++i)
            out.emplace_back(c.items()[i], c.getID(i));
        return out;
    }
    // Aims near the left edge at half height, where the box itself is, and then waits for the
    // click to be handled.
    void click(TcheckBox& box) {
        clickAt(box, {4, box.height() / 2});
        wait(30);
    }

    TmicroStyle* savedSys = nullptr;
    TmicroLibraryItem* heath = nullptr;
    TmicroLibraryItem* footpath = nullptr;
    // Made in SetUp: a layer reads the settings file, which must be the test home's.
    std::unique_ptr<Tlayer> owned;
    Tlayer* layer = nullptr;
    TstyleChoice* sc = nullptr;
    TgobArray objects;
    TstylePage2* page = nullptr;
    int changes = 0;
    // Keeps the senders, because the callback for a changed style set passes the layer and not the
    // page.
    std::vector<plat::TObject*> setChanges;
};

// The four boxes act as radio buttons, write the option and make their controls usable.
TEST_F(TstylePage2Test, TheBoxesSetTheOption) {
    objects.columns().Add(1, "Kind");
    sc->fieldid = -4;
    page->setLayer(layer);
    EXPECT_TRUE(page->defBox->checked());
    EXPECT_FALSE(page->tabs->fenabled);
    struct Case {
        const char* name;
        TcheckBox* TstylePage2::*box;
        int32_t option;
        bool tabs;
        bool numCombo;
        bool nameCombo;
    };
    // The box for the object's own number is checked at the start, so it comes last: this way each
    // click really changes the option and is counted exactly once.
    const Case cases[] = {
        {"one style", &TstylePage2::oneBox, 1, true, false, false},
        {"number by field", &TstylePage2::numBox, 2, false, true, false},
        {"name by field", &TstylePage2::nameBox, 3, false, false, true},
        {"own number", &TstylePage2::defBox, 4, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = changes;
        click(*(page->*c.box));
        EXPECT_EQ(sc->option, c.option);
        for (TcheckBox* b : {page->defBox, page->oneBox, page->numBox, page->nameBox})
            EXPECT_EQ(b->checked(), b == page->*c.box);
        EXPECT_EQ(page->tabs->fenabled, c.tabs);
        EXPECT_EQ(page->stylePick->fenabled, c.tabs);
        EXPECT_EQ(page->numCombo->enabled(), c.numCombo);
        EXPECT_EQ(page->nameCombo->enabled(), c.nameCombo);
        EXPECT_EQ(changes, before + 1);
    }
    EXPECT_EQ(sc->fieldid, -4) << "the field chosen in the combos";

    // Options 0 and 5 show, and are stored, as one style per type.
    for (int32_t stored : {0, 5}) {
        sc->option = stored;
        page->setLayer(layer);
        EXPECT_EQ(sc->option, 1);
        EXPECT_TRUE(page->oneBox->checked());
    }
}

// The field combos offer caption and id only for drawings, the attribute columns by index and
// the linked columns from 1000; a stored field they lack falls back as the layer allows.
TEST_F(TstylePage2Test, FieldCombosAndTheirFallbacks) {
    const std::string csv = home->path() + "link.csv";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the link reads it.
    std::ofstream(csv, std::ios::binary) << "Ref,Habitat\r\nA,x\r\n";
    objects.columns().Add(1, "Kind");
    objects.columns().Add(1, "Owner");
    layer->dataLink = std::make_unique<TdataLinkLite>();
    layer->dataLink->setfname(csv);
    ASSERT_TRUE(layer->dataLink->hasTable());
    // Linked columns count from 1000, so 1001 is the second one, "Habitat".
    sc->fieldid = 1001;
    page->setLayer(layer);
    const std::vector<std::pair<std::string, int32_t>> expected{
        {"default caption", -10}, {"default id", -4},         {"Kind", 0}, {"Owner", 1},
        {"external: Ref", 1000},  {"external: Habitat", 1001}};
    EXPECT_EQ(entries(*page->numCombo), expected);
    EXPECT_EQ(entries(*page->nameCombo), expected);
    EXPECT_EQ(page->numCombo->getselId(), 1001);

    // Choosing a row in one combo writes the field and moves the other combo along.
    page->numCombo->setIndex(3);
    page->doClick(page->numCombo);
    EXPECT_EQ(sc->fieldid, 1);
    EXPECT_EQ(page->nameCombo->getIndex(), 3);

    layer->dataLink.reset();
    struct Case {
        const char* name;
        int32_t ftype;
        bool columns;
        int32_t shown;
    };
    const Case cases[] = {
        {"drawing without columns", 1, false, -10},
        {"drawing with columns", 1, true, 0},
        {"shapefile without columns", 3, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared in each round, so that a case has columns only if it asks for them. The stored
        // id 500 matches no row in any case.
        objects.columns().clear();
        if (c.columns)
            objects.columns().Add(1, "Kind");
        layer->ftype = c.ftype;
        sc->fieldid = 500;
        page->setLayer(layer);
        EXPECT_EQ(page->numCombo->getselId(), c.shown);
    }
}

// Showing a type resets its one style to the default unless one style per type is chosen and
// the stored style is in the set; the picker follows.
TEST_F(TstylePage2Test, OneStylesFallBackToTheTypesDefault) {
    // Option 4 does not use the per-type styles, so showing the line tab resets oneLine to
    // 1000000000, the default line style, although Footpath is in the set.
    sc->option = 4;
    sc->oneLine = footpath->uid;
    page->setLayer(layer);
    page->tabs->setid(2);
    wait(10);
    EXPECT_EQ(page->obType, 2);
    EXPECT_EQ(sc->oneLine, 1000000000u);
    EXPECT_EQ(page->stylePick->fObType, 2);

    sc->option = 1;
    sc->oneLine = footpath->uid;
    page->setLayer(layer);
    EXPECT_EQ(sc->oneLine, footpath->uid);
    EXPECT_EQ(sc->mliLine, footpath);
    EXPECT_EQ(page->stylePick->fselected, footpath);

    // No entry has this id, so updatestyles() must replace both the id and the cached entry
    // pointer, which would otherwise still be Footpath.
    sc->oneLine = 1000000077u;
    page->updatestyles();
    EXPECT_EQ(sc->oneLine, 1000000000u) << "a style gone from the set";
    EXPECT_EQ(sc->mliLine, lib->getItem(lib->find(1000000000u)));

    // The picker's choice becomes the type's one style.
    page->stylePick->fselected = footpath;
    page->doClick(page->stylePick);
    EXPECT_EQ(sc->oneLine, footpath->uid);
    EXPECT_EQ(sc->mliLine, footpath);
}

// "Change style set": its entries, the layer's own file set and dropped, recent files, and what
// the page says of the set.
TEST_F(TstylePage2Test, ChangingTheStyleSet) {
    const std::string own = home->path() + "own.styles";
    ASSERT_TRUE(lib->savetofile(own));
    // The recent list is global. An empty one of the test's own makes the menu predictable and
    // keeps the test's file out of the shared list.
    auto* savedRecent = recent;
    auto ownRecent = std::make_unique<Trecent>();
    recent = ownRecent.get();
    page->setLayer(layer);
    using Menu = std::vector<std::pair<std::string, int32_t>>;
    EXPECT_EQ(page->setMenu(), (Menu{{"Use system style set", 1}, {"Browse for style file", 2}}));
    EXPECT_EQ(page->setText(), "using system style set");

    // Choosing a file sets it on the layer, fires both callbacks and enters it in the recent list,
    // which is why the next menu ends with a separator and the path.
    page->chooseSet(TstylePage2::kRecentId, own);
    EXPECT_EQ(sc->fstylefile, own);
    EXPECT_EQ(page->setText(), own);
    EXPECT_EQ(setChanges, (std::vector<plat::TObject*>{layer}));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(
        page->setMenu(),
        (Menu{{"Use system style set", 1}, {"Browse for style file", 2}, {"-", 0}, {own, 3}}));
    // The box is worked out while painting, so the page has to be repainted before its width is
    // read.
    page->invalidate();
    app->processMessages();
    EXPECT_GT(page->setBox.width(), 0) << "the own set's name is a box to click";

    page->chooseSet(TstylePage2::kUseDefaultId, "");
    EXPECT_TRUE(sc->fstylefile.empty());
    page->invalidate();
    app->processMessages();
    EXPECT_EQ(page->setBox.width(), 0);

    // Browsing: a cancelled picker changes nothing.
    page->chooseSet(TstylePage2::kBrowseId, "");
    // The two changes are the file chosen and the file dropped above; browsing adds none.
    EXPECT_EQ(changes, 2);

    // A project set takes the place of the system set in the menu and the text. The global pointer
    // is cleared again before this local set is destroyed.
    TmicroStyle projectSet;
    r_microLibrary::projectStyles = projectSet.microLibrary.get();
    EXPECT_EQ(page->setMenu()[0].first, "Use project style set");
    EXPECT_EQ(page->setText(), "currently using the project style set");
    r_microLibrary::projectStyles = nullptr;
    recent = savedRecent;
}

} // namespace
} // namespace qv::test

#include "editors/StylePageFixture.h"

#include "controls/TeditPlus.h"
#include "controls/Ttabs.h"
#include "editors/TlabelPage.h"
#include "editors/TmicroStyleEdit.h"
#include "editors/TpolyPage.h"
#include "editors/TsimpleLinePage.h"
#include "editors/TstyleNamePage.h"
#include "editors/TsymbolPage.h"
#include "styles/TmicroNum.h"

#include <gtest/gtest.h>

#include <map>

namespace qv::test::TmicroStyleEdit_test {
namespace {

class MicroStyleEdit : public StylePageFixture {
public:
    void changed(plat::TObject* sender) { changes.push_back(sender); }
    void named(plat::TObject* sender) { names.push_back(sender); }

protected:
    TmicroStyleEdit* make(bool asStyleSet) {
        form->setBounds(0, 0, 700, 700);
        auto* e = new TmicroStyleEdit(form.get(), asStyleSet, ms.get());
        e->setParent(form.get());
        e->setBounds(0, 0, 600, 640);
        e->onchange = {static_cast<MicroStyleEdit*>(this), &MicroStyleEdit::changed};
        e->onNameChange = {static_cast<MicroStyleEdit*>(this), &MicroStyleEdit::named};
        app->processMessages();
        return e;
    }
    // The enabled main tabs by id.
    static std::string enabledTabs(const TmicroStyleEdit& e) {
        std::string s;
        for (int32_t i = 0; i < e.tabs->getcount(); ++i)
            s += e.tabs->gettab(i)->enabled ? '1' : '0';
        return s;
    }
    std::vector<plat::TObject*> changes;
    std::vector<plat::TObject*> names;
};

// The tabs follow the object type and, for polygons, the fill type; the first tab of the type is
// chosen and its page made and bound.
TEST_F(MicroStyleEdit, TabsByObjectTypeAndFillType) {
    TmicroStyleEdit* e = make(true);
    struct Case {
        const char* name;
        int32_t obtype;
        int32_t fill;
        // Fill Hatch Symbol Dots Line Point LSymbol Edges Label Text Attributes
        const char* tabs;
        int32_t selectedId;
        const char* lineCaption;
    };
    const Case cases[] = {
        {"point", 1, 0, "00000100101", 6, nullptr},
        {"line", 2, 0, "00001001101", 5, "Line"},
        {"polygon, solid fill", 6, 1, "10001000101", 1, "Border"},
        {"polygon, cross hatch", 6, 7, "11001000101", 1, "Border"},
        {"polygon, symbols", 6, 9, "10101000101", 1, "Border"},
        {"polygon, dots", 6, 10, "10011000101", 1, "Border"},
        {"text", 20, 0, "00000000011", 10, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TmicroLibraryItem& s = entry(c.obtype, c.name, 1);
        s.setvalue(601, c.fill);
        e->setmli(&s);
        EXPECT_EQ(enabledTabs(*e), c.tabs);
        ASSERT_NE(e->tabs->selected(), nullptr);
        EXPECT_EQ(e->tabs->selected()->id, c.selectedId);
        if (c.lineCaption) {
            EXPECT_EQ(e->tabs->getname(4), c.lineCaption);
        }
        EXPECT_EQ(e->getvalue(601), c.fill);
    }
    // The page of the chosen tab exists and shows the bound entry.
    ASSERT_NE(e->textPage, nullptr);
    EXPECT_EQ(e->textPage->mli, lib->getItem(lib->getcount() - 1));
    delete e;
}

// Choosing "cross hatch" on the Fill page enables Hatch at once; the change reaches the host.
TEST_F(MicroStyleEdit, FillChangeEnablesHatchAtOnce) {
    TmicroStyleEdit* e = make(true);
    TmicroLibraryItem& s = entry(6, "wood", 1);
    s.setvalue(601, 9);
    e->setmli(&s);
    ASSERT_NE(e->polyPage, nullptr);
    EXPECT_TRUE(e->fillSymbolT->enabled);
    EXPECT_FALSE(e->hatchT->enabled);
    changes.clear();
    pick(*e->polyPage, e->polyPage->fillType, 7);
    EXPECT_EQ(s.getvalue(601), 7);
    EXPECT_TRUE(e->hatchT->enabled);
    EXPECT_FALSE(e->fillSymbolT->enabled);
    EXPECT_FALSE(changes.empty());
    // The Hatch tab leads to its first sub-tab, whose page edits the entry.
    e->tabs->setSel(e->hatchT);
    ASSERT_NE(e->hatchPage, nullptr);
    EXPECT_EQ(e->hatchTabs->selected()->id, 1);
    slide(*e->hatchPage, e->hatchPage->width, 0.7);
    EXPECT_EQ(s.getvalue(2001), 70);
    delete e;
}

// A second line entry keeps the shown sub-tab, whose page then edits the second entry.
TEST_F(MicroStyleEdit, SecondEntryOfTheTypeKeepsTheTab) {
    TmicroStyleEdit* e = make(true);
    TmicroLibraryItem& a = entry(2, "a", 1);
    TmicroLibraryItem& b = entry(2, "b", 2);
    a.setvalue(10012, 1);
    b.setvalue(10012, 1);
    e->setmli(&a);
    e->tabs->setSel(e->lineSymbolT);
    ASSERT_NE(e->lineSymbolTabs, nullptr);
    e->lineSymbolTabs->setSel(e->lineSymbolTabs->gettab(1));
    ASSERT_NE(e->lineSymbol2Page, nullptr);
    EXPECT_EQ(e->tabs->selected(), e->lineSymbolT);
    e->setmli(&b);
    EXPECT_EQ(e->tabs->selected(), e->lineSymbolT);
    EXPECT_EQ(e->lineSymbolTabs->selected()->id, 2);
    EXPECT_EQ(e->lineSymbol2Page->mli, &b);
    pick(*e->lineSymbol2Page, e->lineSymbol2Page->symbolList, 3);
    EXPECT_EQ(b.getvalue(19101), 3);
    EXPECT_NE(a.getvalue(19101), 3);
    delete e;
}

// Several entries of different types take the first entry's tabs; a change reaches all of them;
// "Attributes" is enabled only while one entry is bound.
TEST_F(MicroStyleEdit, SeveralEntriesAndObjects) {
    TmicroStyleEdit* e = make(true);
    TmicroLibraryItem& p = entry(6, "p", 1);
    TmicroLibraryItem& l = entry(2, "l", 2);
    TmicroArray both;
    both.add(&p);
    both.add(&l);
    e->setMa(&both);
    EXPECT_EQ(e->obType, 6);
    EXPECT_FALSE(e->attributesT->enabled);
    e->tabs->setSel(e->labelT);
    ASSERT_NE(e->labelPage, nullptr);
    check(*e->labelPage, e->labelPage->boldBox, true);
    EXPECT_EQ(p.getvalue(1202), 1);
    EXPECT_EQ(l.getvalue(1202), 1);
    TmicroArray one;
    one.add(&l);
    e->setMa(&one);
    EXPECT_EQ(e->mli, &l);
    EXPECT_TRUE(e->attributesT->enabled);
    Tgob g;
    g.fobtype = 1;
    e->setgob(&g);
    EXPECT_FALSE(e->attributesT->enabled);
    ASSERT_NE(e->pointPage, nullptr);
    EXPECT_EQ(e->pointPage->gob, &g);
    // No object leaves the pages as they were.
    e->setgob(nullptr);
    EXPECT_EQ(e->pointPage->gob, &g);
    delete e;
}

// The number edit sets style numbers below 100000; a larger number or no number sets none.
TEST_F(MicroStyleEdit, NumberEdit) {
    TmicroStyleEdit* e = make(true);
    TmicroNum book;
    e->microNum = &book;
    TmicroLibraryItem& s = entry(6, "s", 7);
    TmicroArray one;
    one.add(&s);
    e->setMa(&one);
    EXPECT_EQ(e->numEdit->gettext(), "7");
    struct Case {
        const char* text;
        int32_t number;
    };
    for (const Case& c :
         {Case{"12345", 12345}, Case{"100000", 12345}, Case{"", 12345}, Case{"99999", 99999}}) {
        SCOPED_TRACE(c.text);
        names.clear();
        e->numEdit->setText(c.text);
        wait(500);
        EXPECT_EQ(s.UserStyleNum, c.number);
    }
    EXPECT_FALSE(names.empty());
    // The name edit names every entry of the attributes page.
    e->nameEdit->setText("heath");
    e->doClick(e->nameEdit);
    EXPECT_EQ(s.name, "heath");
    delete e;
}

// Duplicate style numbers in the set show the red two-line warning beside the number edit.
TEST_F(MicroStyleEdit, DuplicateWarningIsRed) {
    TmicroStyleEdit* e = make(true);
    TmicroNum book;
    e->microNum = &book;
    TmicroLibraryItem& a = entry(6, "a", 3);
    entry(6, "b", 4);
    TmicroArray one;
    one.add(&a);
    e->setMa(&one);
    const auto redPixels = [&] {
        app->processMessages();
        const plat::gfx::Bitmap b = shotPart({300, 0, 600, 60});
        int32_t n = 0;
        for (int32_t y = 0; y < b.height(); ++y)
            for (int32_t x = 0; x < b.width(); ++x) {
                const TColor c = b.pixel(x, y);
                n += (c & 0xFF) > 180 && ((c >> 8) & 0xFF) < 80 && ((c >> 16) & 0xFF) < 80;
            }
        return n;
    };
    e->numEdit->setText("4");
    wait(500);
    EXPECT_TRUE(lib->fDuplicates);
    EXPECT_GT(redPixels(), 20);
    // Without duplicates no red.
    e->numEdit->setText("5");
    wait(500);
    lib->fDuplicates = false;
    book.setLib(lib);
    e->invalidate();
    EXPECT_EQ(redPixels(), 0);
    delete e;
}

// Without the style-set fields the editor is only its tab strip, and every tab makes its page.
TEST_F(MicroStyleEdit, WithoutStyleSetOnlyTabs) {
    TmicroStyleEdit* e = make(false);
    EXPECT_EQ(e->namePage, nullptr);
    EXPECT_EQ(e->nameEdit, nullptr);
    EXPECT_EQ(e->tabs->top(), 0);
    EXPECT_GE(e->tabs->height(), 600);
    Tgob g;
    g.fobtype = 6;
    e->setgob(&g);
    EXPECT_FALSE(e->attributesT->enabled);
    for (Ttab* t : {e->fillT, e->lineT, e->labelT}) {
        e->tabs->setSel(t);
        ASSERT_NE(t->page(), nullptr);
    }
    EXPECT_EQ(e->linePage->gob, &g);
    slide(*e->linePage, e->linePage->width, 1.5);
    EXPECT_EQ(ms->getvalue(g, 10001), 150);
    delete e;
}

} // namespace
} // namespace qv::test::TmicroStyleEdit_test

#include "SymbolEditFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcolourButton.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TfontPick.h"
#include "controls/TlistBox.h"
#include "controls/TsliderLite.h"
#include "controls/Ttabs.h"
#include "editors/TpickSymbol.h"
#include "editors/TsymManage.h"
#include "editors/TsymbolEditPage.h"
#include "objects/r_Dra.h"
#include "styles/TmicroLibrary.h"

#include <gtest/gtest.h>

namespace qv::test::TeditCtrl2_test {
namespace {

class ElementEditor : public SymbolEditFixture {
public:
    void finished(plat::TObject*) { ++finishes; }

protected:
    void SetUp() override {
        SymbolEditFixture::SetUp();
        define("all;line,1.00,0,2,0.00,0.00,10.00,10.00"
               ";polygon,255:255,4,0.00,0.00,10.00,0.00,10.00,10.00,0.00,0.00,0"
               ";text,0.00,0.00,30.00,0:0,\"A\",\"Arial\""
               ";symbol,7,0.00,0.00,30.00,0:0,2.50"
               ";circle,0.00,0.00,30.00,255:255,0");
        // Counted beside the page's own handler.
        ctrl->onFinish = {static_cast<ElementEditor*>(this), &ElementEditor::finished};
    }
    int32_t finishes = 0;
};

TEST_F(ElementEditor, ShowsTheControlsOfEachElementType) {
    struct Case {
        const char* name;
        int32_t index;
        bool fill, width, size, font;
        double widMin, widMax;
    };
    const Case cases[] = {
        {"line", 0, false, true, false, false, 1, 25},
        {"polygon", 1, true, true, false, false, 0, 25},
        {"text", 2, false, true, false, true, 1, 200},
        {"symbol of a filled star (no lines)", 3, false, false, true, false, 1, 25},
        {"circle", 4, true, true, false, false, 0, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ctrl->setele(&element(c.index));
        EXPECT_TRUE(ctrl->delBut->visible());
        EXPECT_TRUE(ctrl->colourBut->visible());
        EXPECT_EQ(ctrl->fillbox->visible(), c.fill);
        EXPECT_EQ(ctrl->fillBut->visible(), c.fill);
        EXPECT_EQ(ctrl->widBox->visible(), c.width);
        EXPECT_EQ(ctrl->sizeBox->visible(), c.size);
        EXPECT_EQ(ctrl->symbolBox->visible(), c.size);
        EXPECT_EQ(ctrl->fontBox->visible(), c.font);
        EXPECT_EQ(ctrl->charBox->visible(), c.font);
        EXPECT_DOUBLE_EQ(ctrl->widBox->min, c.widMin);
        EXPECT_DOUBLE_EQ(ctrl->widBox->max, c.widMax);
        // Order buttons at the ends of the list.
        EXPECT_EQ(ctrl->downBut->enabled(), c.index > 0);
        EXPECT_EQ(ctrl->upbut->enabled(), c.index < count() - 1);
    }
    ctrl->setele(nullptr);
    EXPECT_FALSE(ctrl->delBut->visible());
    EXPECT_FALSE(ctrl->widBox->visible());
    // The text's character list leaves out the two characters that cut a definition.
    ctrl->setele(&element(2));
    ASSERT_GT(ctrl->charBox->count(), 50);
    for (int32_t i = 0; i < ctrl->charBox->count(); ++i) {
        EXPECT_NE(ctrl->charBox->getID(i), ';');
        EXPECT_NE(ctrl->charBox->getID(i), '"');
    }
    EXPECT_EQ(ctrl->charBox->getselId(), 'A');
}

TEST_F(ElementEditor, PropertyChangesReachTheElementWithOneFinishEach) {
    TelementRec& poly = element(1);
    ctrl->setele(&poly);
    finishes = 0;
    // Unticking "with fill" makes the element unfilled and disables the fill colour.
    ctrl->fillbox->setchecked(false);
    ctrl->doclick(ctrl->fillbox);
    EXPECT_TRUE(poly.transparent);
    EXPECT_FALSE(ctrl->fillBut->enabled());
    EXPECT_EQ(finishes, 1);
    ctrl->widBox->setPos(7.5);
    ctrl->doclick(ctrl->widBox);
    EXPECT_DOUBLE_EQ(poly.linewidth, 7.5);
    EXPECT_EQ(finishes, 2);
    // Bring forward swaps with the next element and keeps it current.
    ctrl->doclick(ctrl->upbut);
    EXPECT_EQ(&element(2), &poly);
    EXPECT_EQ(ctrl->fele, &poly);
    EXPECT_EQ(finishes, 3);
    // A character picked for the text; a symbol type picked for the point, the width slider
    // following whether the new symbol has lines.
    TelementRec& text = element(1);
    ASSERT_EQ(text.obType, symbolKind::text);
    ctrl->setele(&text);
    ctrl->charBox->setselid('B');
    ctrl->doclick(ctrl->charBox);
    EXPECT_EQ(text.textstr, "B");
    TelementRec& point = element(3);
    ASSERT_EQ(point.obType, symbolKind::symbol);
    ctrl->setele(&point);
    EXPECT_FALSE(ctrl->widBox->visible());
    ctrl->symbolBox->setselid(4); // the empty square: an outline
    ctrl->doclick(ctrl->symbolBox);
    EXPECT_EQ(point.symbol, 4u);
    EXPECT_TRUE(ctrl->widBox->visible());
    ctrl->setele(&poly);
    finishes = 3;
    // Delete: the element goes and nothing is current.
    ctrl->doclick(ctrl->delBut);
    EXPECT_EQ(count(), 4);
    EXPECT_EQ(ctrl->fele, nullptr);
    EXPECT_EQ(finishes, 4);
}

TEST_F(ElementEditor, RenamingRecaptionsTheTabAndDropsCuttingCharacters) {
    Ttabs tabs(form.get());
    tabs.setParent(form.get());
    tabs.add("Manage symbols", 1);
    ctrl->editT = tabs.add("Edit symbol", 2);
    finishes = 0;
    ctrl->nameedit->setText("tree;old");
    app->processMessages();
    wait(1000);
    EXPECT_EQ(symbol().name, "treeold");
    EXPECT_EQ(tabs.getname(1), "Edit symbol: treeold");
    EXPECT_GE(finishes, 1);
}

TEST_F(ElementEditor, PageListsTheSourceLibraryAndPickersCancelCleanly) {
    // Option 1 before any custom symbols exist: a missing "custom symbols.txt" gives an
    // empty list.
    r_Dra::setCustomSymbols(nullptr);
    auto* shared = new TsymbolEditPage(form.get(), ms.get(), 1);
    shared->setParent(form.get());
    shared->setBounds(0, 0, 600, 400);
    app->processMessages();
    EXPECT_EQ(shared->listBox->count(), 0);
    EXPECT_EQ(shared->symbols, r_Dra::customSymbols());
    delete shared;
    // Option 2: the style set's own symbols; option 0 follows the set's choice.
    ms->microLibrary->intStyleSetSymbols->add(std::string("own"));
    ms->microLibrary->symbolsOption = 0;
    for (const int32_t option : {0, 2}) {
        SCOPED_TRACE(option);
        auto* p = new TsymbolEditPage(form.get(), ms.get(), option);
        p->setParent(form.get());
        p->setBounds(0, 0, 600, 400);
        app->processMessages();
        EXPECT_EQ(p->symbols, ms->microLibrary->intStyleSetSymbols.get());
        ASSERT_EQ(p->listBox->count(), 1);
        EXPECT_EQ(p->listBox->items().strings(0), "own");
        EXPECT_TRUE(p->editT->grayed);
        // Choosing the row selects it in the manager and names the edit tab.
        p->listBox->setItemIndex(0);
        p->doclick(p->listBox);
        EXPECT_EQ(p->sm->findex, 0);
        EXPECT_FALSE(p->editT->grayed);
        EXPECT_EQ(p->tabs->getname(1), "Edit symbol: own");
        // The edit tab shows the chosen symbol at once.
        p->tabs->setSel(p->editT);
        app->processMessages();
        ASSERT_NE(p->se, nullptr);
        EXPECT_EQ(p->se->felements, p->symbols->getItem(0));
        // Back on the manager's tab a choice changes the selection only.
        p->listBox->add("second", 5);
        p->tabs->setSel(p->manageT);
        app->processMessages();
        p->listBox->setItemIndex(-1);
        p->doclick(p->listBox);
        EXPECT_EQ(p->sm->findex, -1);
        EXPECT_EQ(p->se->felements, p->symbols->getItem(0));
        p->listBox->items().remove(1);
        // A new source reaches the existing edit page too.
        TcustomSymbols* before = p->se->symbols;
        TmicroStyle other;
        p->setMs(&other);
        ASSERT_NE(p->symbols, nullptr);
        EXPECT_NE(p->symbols, before);
        EXPECT_EQ(p->se->symbols, p->symbols);
        EXPECT_EQ(p->se->felements, nullptr);
        EXPECT_EQ(p->listBox->count(), p->symbols->getcount());
        delete p;
    }
    // Pickers closed without a choice return false and keep their results.
    TpickSymbol pick(10, 10, ms->fsymbols.get());
    ASSERT_GT(pick.lb->count(), 10);
    // Rows carry the symbols' codes.
    EXPECT_EQ(pick.lb->getID(0), ms->fsymbols->getSymbolFromIndex(0)->code);
    EXPECT_NE(pick.lb->getID(1), 0);
    pick.fresultid = 42;
    hb->script([&] { pick.close(); });
    EXPECT_FALSE(pick.execute());
    EXPECT_EQ(pick.fresultid, 42);
    EXPECT_EQ(pick.sy, nullptr);
    TpickSymbol2 pick2(ms->microLibrary->intStyleSetSymbols.get());
    ASSERT_EQ(pick2.lb->count(), 1);
    pick2.fresultid = 7;
    hb->script([&] { pick2.close(); });
    EXPECT_FALSE(pick2.execute(*form));
    EXPECT_EQ(pick2.fresultid, 7);
    EXPECT_EQ(pick2.sy, nullptr);
}

} // namespace
} // namespace qv::test::TeditCtrl2_test

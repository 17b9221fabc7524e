#include "editors/EditorsFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TlistBox.h"
#include "data/TdataLinkLite.h"
#include "editors/TlabelPage.h"
#include "foundation/r_colour.h"
#include "objects/TgobArray.h"
#include "project/TlabelPage2.h"
#include "project/Tlayer.h"
#include "project/TstyleChoice.h"
#include "storage/Tcolumns.h"
#include "styles/TmicroLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv::test {
namespace {

using Rows = std::vector<std::pair<std::string, int32_t>>;

class TlabelPage2Test : public EditorsFixture {
protected:
    void SetUp() override {
        EditorsFixture::SetUp();
        savedSys = r_microStyle::sysMs;
        r_microStyle::sysMs = ms.get();
        owned = std::make_unique<Tlayer>();
        layer = owned.get();
        layer->styleChoice = std::make_unique<TstyleChoice>();
        sc = layer->styleChoice.get();
        layer->fg = &objects;
        layer->ftype = 1;
        sc->columns = &objects.columns();
        form->setBounds(0, 0, 760, 360);
        page = new TlabelPage2(form.get());
        page->setParent(form.get());
        page->setBounds(0, 0, 760, 360);
        page->onChange = {this, &TlabelPage2Test::changed};
    }
    void TearDown() override {
        delete page;
        layer->fg = nullptr;
        owned.reset();
        r_microStyle::sysMs = savedSys;
        EditorsFixture::TearDown();
    }
    void changed(plat::TObject*) { ++changes; }
    static Rows rows(const TlistBox& l) {
        Rows out;
        for (int32_t i = 0; i < l.count(); ++i)
            out.emplace_back(l.items()[i], l.getID(i));
        return out;
    }
    Rows stored() const {
        Rows out;
        for (const auto& o : sc->labelOptions)
            out.emplace_back(o.text, o.id);
        return out;
    }
    // Clicks the available row with the id, as the user would.
    void choose(int32_t id) {
        for (int32_t i = 0; i < page->listBox->count(); ++i)
            if (page->listBox->getID(i) == id) {
                const TRect r = page->listBox->itemRect(i);
                clickAt(*page->listBox, {r.left + 10, (r.top + r.bottom) / 2});
                wait(30);
                return;
            }
        FAIL() << "no available row " << id;
    }
    void pickChosen(int32_t index) {
        const TRect r = page->listBox2->itemRect(index);
        clickAt(*page->listBox2, {r.left + 10, (r.top + r.bottom) / 2});
        wait(30);
    }
    void click(TcheckBox& box) {
        clickAt(box, {4, box.height() / 2});
        wait(30);
    }
    void pressButton(Tbutton& b) {
        clickAt(b, {b.width() / 2, b.height() / 2});
        wait(30);
    }
    void labelStyle(int32_t id) {
        page->backBox->setselid(id);
        page->doClick(page->backBox);
    }

    TmicroStyle* savedSys = nullptr;
    std::unique_ptr<Tlayer> owned;
    Tlayer* layer = nullptr;
    TstyleChoice* sc = nullptr;
    TgobArray objects;
    TlabelPage2* page = nullptr;
    int changes = 0;
};

const Rows kPlain{{"default caption", 1},   {"id", 20},         {"area", 3},
                  {"area in hectares", 26}, {"line length", 4}, {"style name", 9},
                  {"style number", 8},      {"coordinate", 10}};

// The available options: the plain ones, the grid references only on the national grid, then
// the layer's attribute columns and its linked table's columns.
TEST_F(TlabelPage2Test, AvailableOptionsFollowTheLayerAndGrid) {
    objects.columns().Add(1, "Kind");
    const std::string csv = home->path() + "link.csv";
    std::ofstream(csv, std::ios::binary) << "Ref,Habitat\r\nA,x\r\n";
    layer->dataLink = std::make_unique<TdataLinkLite>();
    layer->dataLink->setfname(csv);
    ASSERT_TRUE(layer->dataLink->hasTable());

    Rows expected = kPlain;
    for (const Rows& tail : {Rows{
             {"data: Kind", 100}, {"external data: Ref", 1000}, {"external data: Habitat", 1001}}})
        expected.insert(expected.end(), tail.begin(), tail.end());
    page->setLayer(layer);
    EXPECT_EQ(rows(*page->listBox), expected);

    page->isUK = true;
    page->reenter();
    const Rows grid{{"Ordnance Survey grid ref (10-figure)", 11},
                    {"Ordnance Survey grid ref (8-figure)", 12},
                    {"Ordnance Survey grid ref (6-figure)", 13},
                    {"Ordnance Survey field number", 14}};
    expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(kPlain.size()), grid.begin(),
                    grid.end());
    EXPECT_EQ(rows(*page->listBox), expected);
    EXPECT_EQ(changes, 0) << "filling the page is no edit";
}

// Stored options come back by their texts: the old id name reads as "id", and an option whose
// column has gone leaves the list but stays stored until the list is next written.
TEST_F(TlabelPage2Test, StoredOptionsAreMatchedByText) {
    objects.columns().Add(1, "Kind");
    sc->labelOptions = {
        {"data: Kind", 100}, {"Quorvane 3 object ID", 20}, {"data: Gone", 101}, {"area", 3}};
    page->setLayer(layer);
    EXPECT_EQ(rows(*page->listBox2), (Rows{{"data: Kind", 100}, {"id", 20}, {"area", 3}}));
    EXPECT_EQ(sc->labelOptions.size(), 4u);
    EXPECT_TRUE(page->listBox2->visible());

    choose(4);
    EXPECT_EQ(stored(), (Rows{{"line length", 4}, {"data: Kind", 100}, {"id", 20}, {"area", 3}}));
    EXPECT_EQ(changes, 1);
}

// With no options the chosen list gives way to "no options selected"; new options go on top,
// and the same option may be chosen twice.
TEST_F(TlabelPage2Test, ChoosingPutsOptionsOnTop) {
    page->setLayer(layer);
    EXPECT_FALSE(page->listBox2->visible());
    choose(3);
    choose(9);
    EXPECT_EQ(stored(), (Rows{{"style name", 9}, {"area", 3}}));
    EXPECT_TRUE(page->listBox2->visible());
    EXPECT_EQ(page->listBox2->itemIndex(), 0);
    EXPECT_EQ(page->listBox->itemIndex(), -1);
    choose(3);
    EXPECT_EQ(stored(), (Rows{{"area", 3}, {"style name", 9}, {"area", 3}}));
    EXPECT_EQ(changes, 3);
}

// Move up, move down and remove act on the selected option and keep it selected in its place.
TEST_F(TlabelPage2Test, ReorderAndRemove) {
    sc->labelOptions = {{"area", 3}, {"style name", 9}, {"coordinate", 10}};
    page->setLayer(layer);
    EXPECT_FALSE(page->delbut->enabled());
    pickChosen(0);
    EXPECT_TRUE(page->delbut->enabled());
    EXPECT_FALSE(page->upbut->enabled());
    EXPECT_TRUE(page->downBut->enabled());
    pressButton(*page->downBut);
    EXPECT_EQ(stored(), (Rows{{"style name", 9}, {"area", 3}, {"coordinate", 10}}));
    EXPECT_EQ(page->listBox2->itemIndex(), 1);
    pressButton(*page->downBut);
    EXPECT_EQ(page->listBox2->itemIndex(), 2);
    EXPECT_FALSE(page->downBut->enabled());
    pressButton(*page->upbut);
    EXPECT_EQ(stored(), (Rows{{"style name", 9}, {"area", 3}, {"coordinate", 10}}));
    pickChosen(2);
    pressButton(*page->delbut);
    EXPECT_EQ(stored(), (Rows{{"style name", 9}, {"area", 3}}));
    EXPECT_EQ(page->listBox2->itemIndex(), 1) << "the new last one";
    pickChosen(0);
    pressButton(*page->delbut);
    EXPECT_EQ(stored(), (Rows{{"area", 3}}));
    EXPECT_EQ(page->listBox2->itemIndex(), 0);
    EXPECT_EQ(changes, 5);
}

// Circle labels hold one option: switching cuts the list to its first option (or "id" when it
// was empty), and a chosen option replaces the one there.
TEST_F(TlabelPage2Test, CircleModeKeepsOneOption) {
    sc->labelOptions = {{"area", 3}, {"style name", 9}, {"coordinate", 10}};
    page->setLayer(layer);
    EXPECT_FALSE(page->circleMode);
    EXPECT_FALSE(page->diaEdit->visible());
    labelStyle(TlabelPage2::kCircle);
    EXPECT_TRUE(page->circleMode);
    EXPECT_EQ(sc->labelBackground, 2);
    EXPECT_EQ(stored(), (Rows{{"area", 3}}));
    EXPECT_TRUE(page->diaEdit->visible());
    EXPECT_TRUE(page->metresBox->visible());
    EXPECT_TRUE(page->dupBox->visible());
    EXPECT_LT(page->listBox2->height(), 30);
    choose(9);
    EXPECT_EQ(stored(), (Rows{{"style name", 9}}));

    labelStyle(TlabelPage2::kOwnStyle);
    EXPECT_FALSE(page->circleMode);
    EXPECT_GE(page->listBox2->height(), 60);
    sc->labelOptions.clear();
    page->reenter();
    labelStyle(TlabelPage2::kSplitCircle);
    EXPECT_EQ(stored(), (Rows{{"id", 20}}));
    EXPECT_EQ(TlabelPage2::rowLook(20, "id", false, true).caption, "default id");
    EXPECT_EQ(sc->labelBackground, 3);
}

// A one polygon style with a circle panel puts the page in circle mode whatever the label style.
TEST_F(TlabelPage2Test, CirclePanelOfThePolygonStyle) {
    TmicroLibraryItem& circle = entry(6, "Circled", 40);
    circle.setvalue(1301, 4);
    sc->option = 1;
    sc->onePoly = circle.uid;
    sc->labelOptions = {{"area", 3}, {"style name", 9}};
    page->setLayer(layer);
    EXPECT_TRUE(page->circleMode);
    EXPECT_EQ(rows(*page->listBox2), (Rows{{"area", 3}}));
    EXPECT_EQ(sc->labelOptions.size(), 2u) << "written only with the next edit";
}

// Numbers are stored only when they make sense: scales of at least 0, finite offsets and a
// circle diameter above 0; anything else leaves the layer and raises nothing.
TEST_F(TlabelPage2Test, EditsStoreOnlySoundNumbers) {
    page->setLayer(layer);
    EXPECT_EQ(page->dropOutEdit->gettext(), "10000000.00");
    EXPECT_EQ(page->diaEdit->gettext(), "10.00");
    struct Case {
        Tedit* TlabelPage2::*edit;
        double TstyleChoice::*field;
        const char* text;
        double expected;
        bool stored;
    };
    const Case cases[] = {
        {&TlabelPage2::dropInEdit, &TstyleChoice::labelDropIn, "-5", 0, false},
        {&TlabelPage2::dropInEdit, &TstyleChoice::labelDropIn, "2500", 2500, true},
        {&TlabelPage2::dropInEdit, &TstyleChoice::labelDropIn, "0", 0, true},
        {&TlabelPage2::dropOutEdit, &TstyleChoice::labelDropOut, "abc", 10000000, false},
        {&TlabelPage2::dropOutEdit, &TstyleChoice::labelDropOut, "1e999", 10000000, false},
        {&TlabelPage2::dropOutEdit, &TstyleChoice::labelDropOut, "50000", 50000, true},
        {&TlabelPage2::offXedit, &TstyleChoice::labelOffsetX, "-2.5", -2.5, true},
        {&TlabelPage2::offXedit, &TstyleChoice::labelOffsetX, "1e400", -2.5, false},
        {&TlabelPage2::offYedit, &TstyleChoice::labelOffsetY, "nan", 0, false},
        {&TlabelPage2::offYedit, &TstyleChoice::labelOffsetY, "3", 3, true},
        {&TlabelPage2::diaEdit, &TstyleChoice::labelCircleDia, "0", 10, false},
        {&TlabelPage2::diaEdit, &TstyleChoice::labelCircleDia, "-4", 10, false},
        {&TlabelPage2::diaEdit, &TstyleChoice::labelCircleDia, "-1e999", 10, false},
        {&TlabelPage2::diaEdit, &TstyleChoice::labelCircleDia, "12.5", 12.5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const int before = changes;
        (page->*c.edit)->setText(c.text);
        app->processMessages();
        EXPECT_EQ(sc->*c.field, c.expected);
        EXPECT_TRUE(std::isfinite(sc->*c.field));
        EXPECT_EQ(changes, before + (c.stored ? 1 : 0));
    }
}

// The grid-reference gap box shows only with a 10-, 8- or 6-figure reference chosen, and
// stores its state.
TEST_F(TlabelPage2Test, GapBoxOnlyWithGridReferences) {
    page->isUK = true;
    const std::pair<int32_t, bool> cases[] = {{11, true}, {12, true}, {13, true}, {14, false}};
    for (const auto& [id, shown] : cases) {
        SCOPED_TRACE(id);
        sc->labelOptions.clear();
        page->setLayer(layer);
        EXPECT_FALSE(page->OSgapBox->visible());
        choose(id);
        EXPECT_EQ(page->OSgapBox->visible(), shown);
    }
    choose(12);
    ASSERT_TRUE(page->OSgapBox->visible());
    click(*page->OSgapBox);
    EXPECT_TRUE(sc->labelOSgap);
}

// "Hide labels" disables every other control and hides the label style editor, but stays
// usable itself; unticking it brings them back.
TEST_F(TlabelPage2Test, HideLabelsDisablesThePage) {
    sc->labelOptions = {{"area", 3}, {"style name", 9}};
    sc->labelBackground = TlabelPage2::kOneStyle;
    page->setLayer(layer);
    pickChosen(1);
    EXPECT_TRUE(page->styleTabs->visible());
    click(*page->HideBox);
    EXPECT_FALSE(sc->labelVisible);
    const std::vector<plat::ui::TControl*> off{
        page->listBox,    page->listBox2,    page->delbut,   page->upbut,    page->downBut,
        page->dropInEdit, page->dropOutEdit, page->offXedit, page->offYedit, page->diaEdit,
        page->metresBox,  page->backBox,     page->showBox};
    for (plat::ui::TControl* c : off)
        EXPECT_FALSE(c->enabled()) << c->ClassName();
    EXPECT_FALSE(page->styleTabs->visible());
    EXPECT_TRUE(page->HideBox->enabled());
    EXPECT_EQ(changes, 1);
    click(*page->HideBox);
    EXPECT_TRUE(sc->labelVisible);
    for (plat::ui::TControl* c :
         std::vector<plat::ui::TControl*>{page->listBox, page->backBox, page->showBox, page->upbut})
        EXPECT_TRUE(c->enabled()) << c->ClassName();
    EXPECT_TRUE(page->styleTabs->visible());
}

// The boxes and the unit write their fields; the live layer has the blue dots box where other
// layers have "Show labels even when objects are hidden".
TEST_F(TlabelPage2Test, BoxesAndUnit) {
    sc->labelBackground = TlabelPage2::kCircle;
    page->setLayer(layer);
    EXPECT_TRUE(page->showBox->visible());
    EXPECT_FALSE(page->blueBox->visible());
    click(*page->showBox);
    EXPECT_TRUE(layer->fShowLabelsWhenHidden);
    click(*page->dupBox);
    EXPECT_TRUE(sc->labelDuplicates);
    page->metresBox->setselid(1);
    page->doClick(page->metresBox);
    EXPECT_TRUE(sc->labelCircleAsMetres);
    EXPECT_EQ(changes, 3);

    layer->fIsLive = true;
    page->reenter();
    EXPECT_FALSE(page->showBox->visible());
    EXPECT_TRUE(page->blueBox->visible());
    EXPECT_TRUE(page->blueBox->checked());
    click(*page->blueBox);
    EXPECT_FALSE(sc->withBlueDots);
}

// The one label style is edited on a copy of the layer's codes and copied back after each edit.
TEST_F(TlabelPage2Test, OneStyleEditsTheLabelCodes) {
    sc->labelCodes = {{1210, 400}};
    sc->labelBackground = TlabelPage2::kOneStyle;
    page->setLayer(layer);
    EXPECT_EQ(page->styleTabs->sizeEdit->gettext(), "4.00");
    EXPECT_FALSE(page->styleTabs->neverBox->visible());
    page->styleTabs->boldBox->setchecked(true);
    page->styleTabs->doClick(page->styleTabs->boldBox);
    EXPECT_EQ(getStyleValue(sc->labelCodes, 1202, 0), 1);
    EXPECT_EQ(getStyleValue(sc->labelCodes, 1210, 0), 400);
    EXPECT_EQ(changes, 1);
}

// Rows are drawn by kind: column options in blue, linked-table options on light blue, disabled
// lists grey on near white, the selected row on the selection colour.
TEST_F(TlabelPage2Test, RowLooks) {
    struct Case {
        int32_t id;
        const char* text;
        bool selected;
        bool enabled;
        TColor background;
        TColor ink;
        const char* caption;
    };
    const TColor linked = r_colour::FadeColour(0xEAC7AC, 0xFFFFFF, 60);
    const Case cases[] = {
        {3, "area", false, true, 0xFFFFFF, 0, "area"},
        {8, "style number", false, true, 0xFFFFFF, 0, "default style number"},
        {100, "data: Kind", false, true, 0xFFFFFF, 0xFF0000, "data: Kind"},
        {1002, "external data: Ref", false, true, linked, 0xFF0000, "external data: Ref"},
        {1002, "external data: Ref", false, false, 0xFAFAFA, 0x808080, "external data: Ref"},
        {3, "area", false, false, 0xFAFAFA, 0x808080, "area"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const TlabelPage2::RowLook look = TlabelPage2::rowLook(c.id, c.text, c.selected, c.enabled);
        EXPECT_EQ(look.background, c.background);
        EXPECT_EQ(look.text, c.ink);
        EXPECT_EQ(look.caption, c.caption);
    }
    const TlabelPage2::RowLook sel = TlabelPage2::rowLook(1002, "external data: Ref", true, true);
    EXPECT_NE(sel.background, linked);
    EXPECT_NE(sel.text, 0xFF0000u);
}

// On screen: the chosen list's place shows the empty box while there are no options, and the
// rows take the look of their kind (a linked-table row on light blue, a plain row on white).
TEST_F(TlabelPage2Test, RowsAndEmptyBoxOnScreen) {
    const std::string csv = home->path() + "link.csv";
    std::ofstream(csv, std::ios::binary) << "Ref\r\nA\r\n";
    layer->dataLink = std::make_unique<TdataLinkLite>();
    layer->dataLink->setfname(csv);
    page->setLayer(layer);
    wait(50);
    const TRect place = page->listBox2->boundsRect();
    const TColor emptyFill = static_cast<TColor>(shot().pixel(place.right - 3, place.top + 3));
    EXPECT_EQ(emptyFill, 0xF8F8F8u);

    const int32_t last = page->listBox->count() - 1;
    ASSERT_EQ(page->listBox->getID(last), 1000);
    const TRect row = page->listBox->itemRect(last);
    const TRect plain = page->listBox->itemRect(0);
    const TPoint at{page->listBox->left(), page->listBox->top()};
    const plat::gfx::Bitmap s = shot();
    EXPECT_EQ(static_cast<TColor>(s.pixel(at.x + row.right - 3, at.y + row.top + 2)),
              r_colour::FadeColour(0xEAC7AC, 0xFFFFFF, 60));
    EXPECT_EQ(static_cast<TColor>(s.pixel(at.x + plain.right - 3, at.y + plain.top + 2)),
              0xFFFFFFu);
}

} // namespace
} // namespace qv::test

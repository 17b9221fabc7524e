#include "editors/StylePageFixture.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TfontPick.h"
#include "editors/TsymbolPage.h"
#include "platform/base/Messages.h"
#include "styles/TmicroLibrary.h"
#include "styles/r_fancyStyle.h"
#include "symbols/TcustomSymbols.h"
#include "symbols/TsymbolElements.h"

#include <gtest/gtest.h>

namespace qv::test::TsymbolPage_test {
namespace {

using P = TsymbolPage;

class TsymbolPageTest : public StylePageFixture {
protected:
    std::function<P*()> maker(int32_t group) {
        return [this, group] {
            auto* p = new P(form.get(), group);
            p->setParent(form.get());
            p->setBounds(0, 0, 400, 300);
            return p;
        };
    }
    // Pixels of the insertion control's picture in the symbol's light greys, below its
    // caption.
    static int greyPixels(TinsertionControl& c) {
        int n = 0;
        const plat::gfx::Bitmap& b = c.picture->bitmap();
        for (int32_t y = b.height() / 4; y < b.height(); ++y)
            for (int32_t x = 0; x < b.width(); ++x)
                n += b.pixel(x, y) == 0xDCDCDC || b.pixel(x, y) == 0xD2D2D2;
        return n;
    }
    // A press on the insertion control at a client point, as the window system sends it.
    static void press(TinsertionControl& c, int32_t x, int32_t y) {
        (void)c.perform(plat::ui::WM_LBUTTONDOWN, plat::ui::MK_LBUTTON, plat::ui::makeLParam(x, y));
    }
};

// Each group's controls write their codes: the point symbol's moved by the group's offset, and
// the shared fill codes as they stand.
TEST_F(TsymbolPageTest, ControlsWriteTheirGroupsCodes) {
    struct Group {
        int32_t group;
        int32_t obtype;
    };
    for (const Group g :
         {Group{8101, 1}, Group{18101, 2}, Group{19101, 2}, Group{4101, 6}, Group{5101, 6}}) {
        SCOPED_TRACE(g.group);
        const int32_t o = g.group - 8101;
        std::vector<Row<P>> rows = {
            {"symbol", [](P& p) { pick(p, p.symbolList, 3); }, 8101 + o, 3},
            {"colour", [](P& p) { colour(p, p.symbolColour, 0x00FF00); }, 8105 + o, 0x00FF00},
            {"size", [](P& p) { slide(p, p.size, 4.2); }, 8102 + o, 420},
        };
        if (g.group != 8101 && g.group != 5101)
            rows.push_back({"spacing 2.6", [](P& p) { slide(p, p.spacing, 2.6); }, 8103 + o, 260});
        if (g.group == 4101) {
            rows.push_back({"randomness", [](P& p) { slide(p, p.randomness, 45); }, 4112, 45});
            rows.push_back({"square", [](P& p) { check(p, p.squareBox, true); }, 620, 1});
        }
        if (g.group == 5101)
            rows.push_back({"mix 30 %", [](P& p) { slide(p, p.mix, 30); }, 623, 30});
        if (g.group == 4101 || g.group == 5101)
            rows.push_back({"trim", [](P& p) { pick(p, p.trim, 1); }, 621, 1});
        if (g.group == 18101 || g.group == 19101)
            rows.push_back({"alignment", [](P& p) { pick(p, p.alignment, 2); }, 8111 + o, 2});
        if (g.group == 18101)
            rows.push_back({"spacing type", [](P& p) { pick(p, p.spacingType, 100); }, 18116, 100});
        runRows<P>(g.obtype, maker(g.group), rows);
    }
}

// "No symbol" disables the symbol's controls; the font symbol enables the font and its
// characters, fills them from a real font and stores the first.
TEST_F(TsymbolPageTest, NoSymbolAndFontSymbol) {
    auto s = sources(2);
    P* p = maker(18101)();
    bind(*p, *s, Binder::entry);
    pick(*p, p->symbolList, 1000);
    for (auto* c : std::initializer_list<plat::ui::TControl*>{
             p->size, p->spacing, p->rotation, p->alignment, p->spacingType, p->symbolColour})
        EXPECT_FALSE(c->enabled());
    EXPECT_FALSE(p->fontPick->enabled());
    EXPECT_FALSE(p->charList->enabled());

    p->fontPick->setname("Liberation Sans");
    ASSERT_EQ(p->fontPick->fontname(), "Liberation Sans");
    p->doClick(p->fontPick);
    EXPECT_EQ(r_fancyStyle::fontNameOfId(s->first->getvalue(18106)), "Liberation Sans");
    pick(*p, p->symbolList, 15);
    EXPECT_TRUE(p->fontPick->enabled());
    EXPECT_TRUE(p->charList->enabled());
    EXPECT_TRUE(p->size->enabled());
    ASSERT_GT(p->charList->count(), 90) << "the Latin letters at least";
    EXPECT_EQ(p->charList->getID(0), 33) << "the first character above the space";
    EXPECT_EQ(p->charList->items().strings(0), "!");
    EXPECT_EQ(s->first->getvalue(18110), 33);

    // A stored character the font lacks is replaced by its first one.
    s->first->setvalue(18110, 0x4E00);
    p->updatevalues();
    EXPECT_EQ(s->first->getvalue(18110), 33);
    pick(*p, p->charList, 'Q');
    EXPECT_EQ(s->first->getvalue(18110), 'Q');
    delete p;
}

// Choosing a symbol writes its own insertion point before its code; a code without a definition
// writes the centre. A stored code the list lacks selects the second item and keeps the code.
TEST_F(TsymbolPageTest, SymbolChoiceAndInsertionPoint) {
    TcustomSymbols* own = lib->getSSS();
    ASSERT_NE(own, nullptr);
    TsymbolElements* sym = own->newSymbol();
    sym->name = "offset star";
    sym->insertx = 50.4;
    sym->inserty = -29.6;
    const int32_t code = sym->code;
    auto s = sources(1);
    P* p = maker(8101)();
    bind(*p, *s, Binder::entry);
    p->reenter();
    pick(*p, p->symbolList, code);
    EXPECT_EQ(s->first->getvalue(8101), code);
    EXPECT_EQ(s->first->getvalue(8114), 50);
    EXPECT_EQ(s->first->getvalue(8115), -30);
    EXPECT_EQ(p->insertionControl->symbolCode, code);

    p->symbolList->add("undefined", 987654);
    pick(*p, p->symbolList, 987654);
    EXPECT_EQ(s->first->getvalue(8101), 987654);
    EXPECT_EQ(s->first->getvalue(8114), 0);
    EXPECT_EQ(s->first->getvalue(8115), 0);
    EXPECT_EQ(greyPixels(*p->insertionControl), 0) << "nothing drawn for a missing definition";
    pick(*p, p->symbolList, 1);
    EXPECT_GT(greyPixels(*p->insertionControl), 100) << "the solid circle drawn grey";

    s->second->setvalue(8101, 555555);
    bind(*p, *s, Binder::entry);
    p->setmli(s->second);
    EXPECT_EQ(p->symbolList->getIndex(), 1);
    EXPECT_EQ(s->second->getvalue(8101), 555555);
    delete p;
}

// Presses on the insertion control: the middle is 0, 0; the right and top edges are 120. With
// several entries every entry takes the point.
TEST_F(TsymbolPageTest, InsertionControlPresses) {
    auto s = sources(1);
    s->first->setvalue(8101, 3);
    s->second->setvalue(8101, 3);
    P* p = maker(8101)();
    bind(*p, *s, Binder::entries);
    TinsertionControl& c = *p->insertionControl;
    c.setBounds(c.left(), c.top(), 120, 120);
    int changes = 0;
    Counter counter{&changes};
    p->onchange = {&counter, &Counter::count};
    struct Case {
        const char* name;
        int32_t x, y;
        int32_t dx, dy;
    };
    for (const Case& k : {Case{"centre", 60, 60, 0, 0}, Case{"right edge", 120, 60, 120, 0},
                          Case{"top edge", 60, 0, 0, 120}, Case{"bottom left", 0, 120, -120, -120},
                          Case{"inside", 90, 30, 60, 60}}) {
        SCOPED_TRACE(k.name);
        press(c, k.x, k.y);
        for (TmicroLibraryItem* e : {s->first, s->second}) {
            EXPECT_EQ(e->getvalue(8114), k.dx);
            EXPECT_EQ(e->getvalue(8115), k.dy);
        }
    }
    EXPECT_EQ(changes, 2 * 5) << "the control's change and the page's";
    delete p;
}

// Ground sizes: the size slider takes typed values above 150 m; the stored value is hundredths.
TEST_F(TsymbolPageTest, SizeOnTheGround) {
    auto s = sources(1);
    s->first->setvalue(20004, 1);
    P* p = maker(8101)();
    bind(*p, *s, Binder::entry);
    EXPECT_EQ(p->size->units, "m");
    EXPECT_TRUE(p->size->logarithmic);
    slide(*p, p->size, 200);
    EXPECT_EQ(s->first->getvalue(8102), 20000);
    slide(*p, p->size, 3e8);
    EXPECT_EQ(s->first->getvalue(8102), 20000) << "hundredths beyond 32 bits are refused";
    s->first->setvalue(20004, 0);
    p->setmli(s->first);
    slide(*p, p->size, 200);
    EXPECT_EQ(s->first->getvalue(8102), 1500) << "paper sizes stop at 15 mm";
    delete p;
}

// The rotation edits an object's own rotation only.
TEST_F(TsymbolPageTest, RotationOfAnObject) {
    auto s = sources(1);
    s->gob->textrotation = 30;
    P* p = maker(8101)();
    bind(*p, *s, Binder::object);
    EXPECT_GT(p->rotation->width(), 0);
    EXPECT_DOUBLE_EQ(p->rotation->getPos(), 30);
    slide(*p, p->rotation, -45);
    EXPECT_DOUBLE_EQ(s->gob->textrotation, -45);
    bind(*p, *s, Binder::entry);
    EXPECT_EQ(p->rotation->width(), 0);
    slide(*p, p->rotation, 10);
    EXPECT_EQ(s->first->getvalue(8104), 0);
    delete p;
}

} // namespace
} // namespace qv::test::TsymbolPage_test

/*
 * Checks the line page, which one class provides for several groups of codes: plain lines,
 * hatching and edge effects differ only in the group number given to the constructor. The first
 * test operates the controls and compares the code written, and later ones cover enabling, unit
 * changes, refused input and the page's effect on a tab and on other entries. Common controls
 * write to the group number plus a fixed offset, whereas line ends and edge effects use ranges of
 * their own. Pages are made by a factory, bound to sources and deleted at the end of the test.
 */
#include "editors/StylePageFixture.h"

#include "controls/TQVbutton.h"
#include "controls/Ttabs.h"
#include "editors/TsimpleLinePage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qv::test::TsimpleLinePage_test {
namespace {

class TsimpleLinePageTest : public StylePageFixture {
protected:
    // Returns a factory and not a page, so that runRows can make pages as it needs them. Tests
    // wanting one page call the result at once, as in maker(10000)(), and delete that page
    // themselves. The group is captured by value because the factory outlives this call.
    std::function<TsimpleLinePage*()> maker(int32_t group) {
        return [this, group] {
            auto* p = new TsimpleLinePage(form.get(), group);
            p->setParent(form.get());
            p->setBounds(0, 0, 400, 300);
            return p;
        };
    }
};

using P = TsimpleLinePage;

// The controls every group has write the group's codes; each group adds its own.
TEST_F(TsimpleLinePageTest, ControlsWriteTheirGroupsCodes) {
    struct Group {
        int32_t group;
        int32_t base;
    };
    // The offsets are the same in all six groups: type 0, width 1, dash 2, gap 3, dot 4 and colour
    // 7. For group 12000 a dash of 2.5 therefore lands in 12002 as 250.
    for (const Group g : {Group{10000, 10000}, Group{2000, 2000}, Group{3000, 3000},
                          Group{14000, 14000}, Group{12000, 12000}, Group{13000, 13000}}) {
        SCOPED_TRACE(g.group);
        const int32_t b = g.base;
        runRows<P>(2, maker(g.group),
                   {
                       {"type dashed", [](P& p) { pick(p, p.lineType, 21); }, b, 21},
                       {"colour", [](P& p) { colour(p, p.lineColour, 0x0000FF); }, b + 7, 0x0000FF},
                       {"width 0.35", [](P& p) { slide(p, p.width, 0.35); }, b + 1, 35},
                       {"dash", [](P& p) { slide(p, p.dash, 2.5); }, b + 2, 250},
                       {"dot", [](P& p) { slide(p, p.dot, 1.2); }, b + 4, 120},
                       {"gap", [](P& p) { slide(p, p.gap, 3.1); }, b + 3, 310},
                   });
    }
    // In group 2000 spacing sits at offset 5 and opacity at offset 10, the latter stored as plain
    // percent.
    runRows<P>(2, maker(2000),
               {
                   {"spacing", [](P& p) { slide(p, p.spacing, 4.5); }, 2005, 450},
                   {"opacity", [](P& p) { slide(p, p.opacity, 60); }, 2010, 60},
               });
    // The line ends do not follow the offset scheme: the start uses 11701 and 11702, the finish
    // 12201 and 12202, although the page belongs to group 10000.
    runRows<P>(
        2, maker(10000),
        {
            {"opacity", [](P& p) { slide(p, p.opacity, 70); }, 10010, 70},
            {"background line", [](P& p) { check(p, p.backBox, true); }, 10011, 1},
            {"extra width", [](P& p) { slide(p, p.extraWidth, 1.5); }, 10006, 150},
            {"background colour", [](P& p) { colour(p, p.backColour, 0x00FFFF); }, 10008, 0x00FFFF},
            {"start end", [](P& p) { pick(p, p.startEnd, 3); }, 11701, 3},
            {"start size", [](P& p) { slide(p, p.startSize, 4.2); }, 11702, 420},
            {"finish end", [](P& p) { pick(p, p.finishEnd, 6); }, 12201, 6},
            {"finish size", [](P& p) { slide(p, p.finishSize, 2.4); }, 12202, 240},
            {"symbols", [](P& p) { check(p, p.symbolsBox, true); }, 10012, 1},
        });
    // Ties a group to the first code of its effect range and to the number its coloured band has
    // there. The numbers differ, 20, 22 and 28, so one group's band cannot be used for another.
    struct Edge {
        int32_t group;
        int32_t e;
        int32_t band;
    };
    for (const Edge g : {Edge{12000, 15901, 20}, Edge{13000, 16901, 22}, Edge{14000, 17901, 28}}) {
        SCOPED_TRACE(g.group);
        const int32_t e = g.e;
        const int32_t band = g.band;
        // Counting from e, size is 1, spacing 2, randomness 3, opacity 5 and colour 6, so group
        // 13000 keeps its effect colour in 16907. Randomness is plain percent here, 25 for 25, not
        // hundredths as on the dot page.
        runRows<P>(2, maker(g.group),
                   {
                       {"effect", [band](P& p) { pick(p, p.effect, band); }, e, band},
                       {"effect size", [](P& p) { slide(p, p.effectSize, 2.4); }, e + 1, 240},
                       {"effect spacing", [](P& p) { slide(p, p.effectSpacing, 5); }, e + 2, 500},
                       {"random", [](P& p) { slide(p, p.randomness, 25); }, e + 3, 25},
                       {"effect opacity", [](P& p) { slide(p, p.effectOpacity, 80); }, e + 5, 80},
                       {"effect colour", [](P& p) { colour(p, p.effectColour, 0xFF00FF); }, e + 6,
                        0xFF00FF},
                   });
    }
}

// The line type enables width, colour, dash, dot and gap; the background line box its own.
TEST_F(TsimpleLinePageTest, EnablingByLineType) {
    auto s = sources(2);
    P* p = maker(10000)();
    bind(*p, *s, Binder::entry);
    // The background line is switched on first. Otherwise its width and colour would be off for
    // every line type and the checks below could not show the influence of the type.
    check(*p, p->backBox, true);
    struct Case {
        const char* name;
        int32_t type;
        bool drawn, dash, dot;
    };
    // The dash flag also stands for the gap, since both matter as soon as the line is broken. The
    // dot length matters only for types 23 and 24.
    for (const Case& c :
         {Case{"no line", 19, false, false, false}, Case{"solid", 20, true, false, false},
          Case{"dashed", 21, true, true, false}, Case{"dot dash", 23, true, true, true},
          Case{"dot dot dash", 24, true, true, true}}) {
        SCOPED_TRACE(c.name);
        pick(*p, p->lineType, c.type);
        EXPECT_EQ(p->width->enabled(), c.drawn);
        EXPECT_EQ(p->lineColour->enabled(), c.drawn);
        EXPECT_EQ(p->opacity->enabled(), c.drawn);
        EXPECT_EQ(p->backBox->enabled(), c.drawn);
        EXPECT_EQ(p->extraWidth->enabled(), c.drawn);
        EXPECT_EQ(p->backColour->enabled(), c.drawn);
        EXPECT_EQ(p->dash->enabled(), c.dash);
        EXPECT_EQ(p->gap->enabled(), c.dash);
        EXPECT_EQ(p->dot->enabled(), c.dot);
    }
    EXPECT_FALSE(p->startSize->enabled()) << "no start end chosen";
    pick(*p, p->startEnd, 1);
    EXPECT_TRUE(p->startSize->enabled());
    delete p;
}

// Edge effects: "coloured band" has a size, opacity and colour, no spacing or randomness.
TEST_F(TsimpleLinePageTest, EdgeEffectEnabling) {
    auto s = sources(2);
    P* p = maker(12000)();
    bind(*p, *s, Binder::entry);
    struct Case {
        int32_t effect;
        bool on, spaced;
    };
    // Effect 20 is the coloured band of group 12000. Effect 0 turns everything off, and effect 1
    // stands for those that are repeated along the line and so need spacing and randomness.
    for (const Case& c : {Case{0, false, false}, Case{20, true, false}, Case{1, true, true}}) {
        SCOPED_TRACE(c.effect);
        pick(*p, p->effect, c.effect);
        EXPECT_EQ(p->effectSize->enabled(), c.on);
        EXPECT_EQ(p->effectOpacity->enabled(), c.on);
        EXPECT_EQ(p->effectColour->enabled(), c.on);
        EXPECT_EQ(p->effectSpacing->enabled(), c.spaced);
        EXPECT_EQ(p->randomness->enabled(), c.spaced);
    }
    delete p;
}

// Ground sizes switch ranges, scales and units; only metres take typed values above the top.
TEST_F(TsimpleLinePageTest, UnitsOnTheGround) {
    auto s = sources(2);
    s->first->setvalue(20004, 1);
    P* p = maker(10000)();
    bind(*p, *s, Binder::entry);
    EXPECT_EQ(p->width->units, "m");
    EXPECT_DOUBLE_EQ(p->width->min, 0.1);
    EXPECT_DOUBLE_EQ(p->width->max, 100);
    EXPECT_TRUE(p->width->logarithmic);
    EXPECT_TRUE(p->width->allowHigher);
    slide(*p, p->width, 12.5);
    EXPECT_EQ(s->first->getvalue(10001), 1250);
    // 250 lies above the slider's maximum of 100 but is accepted in metres, giving 25000
    // hundredths.
    slide(*p, p->width, 250);
    EXPECT_EQ(s->first->getvalue(10001), 25000) << "typed above the maximum in metres";
    EXPECT_DOUBLE_EQ(p->startSize->max, 150);

    // Switches the page alone; the entry still has 20004 set to 1. The same 250 typed below is now
    // cut to the maximum of 5 and stored as 500.
    p->doUnits(false);
    EXPECT_EQ(p->width->units, "mm");
    EXPECT_DOUBLE_EQ(p->width->max, 5);
    EXPECT_FALSE(p->width->logarithmic);
    for (TsliderLite* sl : {p->width, p->dash, p->startSize})
        EXPECT_FALSE(sl->allowHigher);
    slide(*p, p->width, 250);
    EXPECT_EQ(s->first->getvalue(10001), 500) << "paper widths stop at the maximum";
    delete p;
}

// A value whose hundredths are not finite or leave the 32-bit range is refused.
TEST_F(TsimpleLinePageTest, HugeTypedValuesAreRefused) {
    auto s = sources(2);
    // Metres are needed here, because in millimetres the slider would cut the values to its
    // maximum and the range check would not be reached.
    s->first->setvalue(20004, 1);
    s->first->setvalue(10001, 1250);
    P* p = maker(10000)();
    bind(*p, *s, Binder::entry);
    int changes = 0;
    Counter counter{&changes};
    // Attached after binding, so only the typed values could raise it.
    p->onchange = {&counter, &Counter::count};
    // The limit applies after multiplying by 100: 3e7 fits in 32 bits itself, but its 3000000000
    // hundredths exceed 2147483647. Infinity has no hundredths to store at all.
    for (double v : {2147483647.0, 3e7, std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(v);
        slide(*p, p->width, v);
        EXPECT_EQ(s->first->getvalue(10001), 1250);
        EXPECT_DOUBLE_EQ(p->width->getPos(), 12.5) << "the slider shows the stored value again";
    }
    // A refused value is not a change, so listeners must not be told of one.
    EXPECT_EQ(changes, 0);
    delete p;
}

// A border hides the symbols box and line ends and copies to borders; "With symbols" drives the
// editor's line "Symbol" tab.
TEST_F(TsimpleLinePageTest, BorderAndSymbolsTab) {
    Ttabs strip(form.get());
    strip.setParent(form.get());
    Ttab* symbolTab = strip.add("Symbol", 7);
    auto line = sources(2);
    P* p = maker(10000)();
    // Both members are set before binding, since the first load already has to switch the tab off
    // for an entry without symbols.
    p->asStyleset = true;
    p->symbolTab = symbolTab;
    bind(*p, *line, Binder::entry);
    EXPECT_FALSE(symbolTab->enabled);
    check(*p, p->symbolsBox, true);
    EXPECT_TRUE(symbolTab->enabled);
    check(*p, p->symbolsBox, false);
    EXPECT_FALSE(symbolTab->enabled);
    EXPECT_TRUE(p->symbolsBox->visible());
    EXPECT_TRUE(p->copyButton->visible());

    auto poly = sources(6);
    // Binds the same page to polygons, where group 10000 describes the border. Controls that were
    // visible for the line a moment ago must now disappear.
    bind(*p, *poly, Binder::entry);
    for (auto* c : std::initializer_list<plat::ui::TControl*>{p->symbolsBox, p->startEnd,
                                                              p->finishEnd, p->startSize})
        EXPECT_FALSE(c->visible());
    EXPECT_EQ(p->copyButton->caption(), "Use these settings for all borders in the style set");

    // The copy reaches the border of every polygon the style set editor lists.
    poly->first->setvalue(10007, 0x0000FF);
    // A second polygon that the page is not bound to; flag 1 puts it among those the copy has to
    // reach. Its colour can become 0x0000FF only through the button.
    TmicroLibraryItem& other = entry(6, "other", 3);
    other.flag = 1;
    p->doClick(p->copyButton);
    EXPECT_EQ(other.getvalue(10007), 0x0000FF);
    delete p;
}

} // namespace
} // namespace qv::test::TsimpleLinePage_test

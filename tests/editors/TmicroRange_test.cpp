#include "editors/StylePageFixture.h"

#include "controls/TfontPick.h"
#include "controls/Ttabs.h"
#include "editors/TmicroRange.h"
#include "foundation/r_colour.h"
#include "styles/r_fancyStyle.h"

#include <gtest/gtest.h>

namespace qv::test::TmicroRange_test {
namespace {

class MicroRange : public StylePageFixture {
public:
    void changed(plat::TObject*) { ++changes; }

protected:
    TmicroRange* make() {
        auto* r = new TmicroRange(form.get());
        r->setParent(form.get());
        r->setBounds(0, 0, 400, 300);
        r->ms = ms.get();
        r->onchange = {static_cast<MicroRange*>(this), &MicroRange::changed};
        return r;
    }
    // n entries of a type in one array.
    TmicroArray& styles(int32_t obtype, int32_t n) {
        arrays.push_back(std::make_unique<TmicroArray>());
        for (int32_t i = 0; i < n; ++i)
            arrays.back()->add(&entry(obtype, "s" + std::to_string(i), i));
        return *arrays.back();
    }
    static std::vector<int32_t> values(const TmicroArray& a, int32_t code) {
        std::vector<int32_t> v;
        for (const TmicroLibraryItem* e : a.a)
            v.push_back(code == -11 ? e->UserStyleNum : e->getvalue(code));
        return v;
    }
    std::vector<std::unique_ptr<TmicroArray>> arrays;
    int changes = 0;
};

using V = std::vector<int32_t>;

// Sizes in millimetres are written in hundredths, graded or all alike; a negative start, text
// that is no number and hundredths that are not a finite 32-bit value write nothing.
TEST_F(MicroRange, SizesAreGradedInHundredths) {
    struct Case {
        const char* name;
        const char* start;
        const char* finish;
        // None: the widths stay as they were.
        V widths;
    };
    const Case cases[] = {
        {"graded", "0.5", "1.5", {50, 100, 150}},
        {"no finish", "0.5", "", {50, 50, 50}},
        {"downwards", "1.5", "0.5", {150, 100, 50}},
        {"-1 start is unchanged", "-1", "1.5", {}},
        {"not finite", "1e400", "1", {}},
        {"beyond 32 bits", "30000000", "", {}},
        {"not a number", "wide", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TmicroArray& a = styles(6, 3);
        TmicroRange* r = make();
        r->setma(&a);
        EXPECT_EQ(r->tabs->selected(), r->fillT);
        r->tabs->setSel(r->lineT);
        const V before = values(a, 10001);
        r->widthMinEdit->setText(c.start);
        r->widthMaxEdit->setText(c.finish);
        EXPECT_EQ(values(a, 10001), c.widths.empty() ? before : c.widths);
        delete r;
    }
}

// Style numbers are graded with truncation; numbers beyond 0 to 99999 are refused.
TEST_F(MicroRange, StyleNumbers) {
    struct Case {
        const char* name;
        const char* start;
        const char* finish;
        V numbers;
    };
    const Case cases[] = {
        {"10 to 20", "10", "20", {10, 13, 16, 20}},
        {"one number", "7", "", {7, 7, 7, 7}},
        {"finish too large", "10", "100000", {0, 1, 2, 3}},
        {"start too large", "100000", "", {0, 1, 2, 3}},
        {"negative start", "-5", "20", {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TmicroArray& a = styles(2, 4);
        TmicroRange* r = make();
        r->setma(&a);
        r->tabs->setSel(r->nameT);
        // The finish first: the start alone would number every style.
        r->numMaxEdit->setText(c.finish);
        r->numMinEdit->setText(c.start);
        EXPECT_EQ(values(a, -11), c.numbers);
        delete r;
    }
}

// Colours fade from start to finish; no finish colour gives every style the start; no start
// colour writes nothing.
TEST_F(MicroRange, ColourFades) {
    const int32_t red = 0x0000FF;
    const int32_t blue = 0xFF0000;
    const int32_t mid = r_colour::FadeColour(red, blue, 50.0);
    struct Case {
        const char* name;
        int32_t start;
        int32_t finish;
        V colours;
    };
    const Case cases[] = {
        {"red to blue",
         red,
         blue,
         {red, r_colour::FadeColour(red, blue, 25.0), mid, r_colour::FadeColour(red, blue, 75.0),
          blue}},
        {"no finish colour", red, -1, {red, red, red, red, red}},
        {"no start colour", -1, blue, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TmicroArray& a = styles(6, 5);
        TmicroRange* r = make();
        r->setma(&a);
        changes = 0;
        const V before = values(a, 603);
        r->fillMinBut->setcoli(c.start);
        r->fillMaxBut->setcoli(c.finish);
        r->doClick(r->fillMaxBut);
        EXPECT_EQ(values(a, 603), c.colours.empty() ? before : c.colours);
        EXPECT_EQ(changes, 1);
        delete r;
    }
}

// Serial names: "#" numbers from 0 plus the offset read from the counter's third character on.
TEST_F(MicroRange, SerialNames) {
    struct Case {
        const char* text;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"species #+5 present", {"species 5 present", "species 6 present", "species 7 present"}},
        {"#+12", {"12", "13", "14"}},
        {"#12", {"2", "3", "4"}},
        {"#5", {"0", "1", "2"}},
        {"Zone #", {"Zone 0", "Zone 1", "Zone 2"}},
        {"plain", {"plain", "plain", "plain"}},
        {"", {"s0", "s1", "s2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TmicroArray& a = styles(1, 3);
        TmicroRange* r = make();
        r->setma(&a);
        r->tabs->setSel(r->nameT);
        r->nameedit->setText(c.text);
        r->doClick(r->nameedit);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(a.a[i]->name, c.names[i]);
        delete r;
    }
}

// The lists: "unchanged" writes nothing; the fill list enables Hatch and Symbol at once; the
// common fill and symbol are shown on binding.
TEST_F(MicroRange, ListsAndTabs) {
    TmicroArray& a = styles(6, 3);
    for (TmicroLibraryItem* e : a.a)
        e->setvalue(601, 0);
    TmicroRange* r = make();
    r->setma(&a);
    // Every fill is empty: the list shows its first entry, "unchanged".
    EXPECT_EQ(r->fillStyleBox->getIndex(), 0);
    EXPECT_FALSE(r->hatchT->enabled);
    changes = 0;
    pick(*r, r->fillStyleBox, 7);
    EXPECT_EQ(values(a, 601), (V{7, 7, 7}));
    EXPECT_TRUE(r->hatchT->enabled);
    EXPECT_EQ(changes, 1);
    pick(*r, r->fillStyleBox, 9);
    EXPECT_TRUE(r->symbolT->enabled);
    r->tabs->setSel(r->symbolT);
    EXPECT_TRUE(r->symbolStyleBox->visible());
    EXPECT_GT(r->symbolStyleBox->count(), 1);
    // The first entry afterwards leaves the tabs and the styles as they were.
    r->fillStyleBox->setIndex(0);
    r->doClick(r->fillStyleBox);
    EXPECT_TRUE(r->symbolT->enabled);
    EXPECT_EQ(values(a, 601), (V{9, 9, 9}));
    r->tabs->setSel(r->lineT);
    r->linestylebox->setIndex(0);
    r->doClick(r->linestylebox);
    EXPECT_EQ(values(a, 10000), values(*arrays.front(), 10000));
    EXPECT_FALSE(r->dashMinEdit->enabled());
    pick(*r, r->linestylebox, 21);
    EXPECT_EQ(values(a, 10000), (V{21, 21, 21}));
    EXPECT_TRUE(r->dashMinEdit->enabled());
    delete r;

    // Points of one symbol open on the Symbol tab with that symbol; mixed symbols show
    // "unchanged".
    for (const bool same : {true, false}) {
        SCOPED_TRACE(same ? "one symbol" : "mixed symbols");
        TmicroArray& p = styles(1, 3);
        for (size_t i = 0; i < 3; ++i)
            p.a[i]->setvalue(8101, same ? 3 : 3 + static_cast<int32_t>(i));
        TmicroRange* q = make();
        q->setma(&p);
        EXPECT_EQ(q->tabs->selected(), q->symbolT);
        EXPECT_EQ(q->symbolType, same ? 3 : -1);
        EXPECT_EQ(q->symbolStyleBox->getIndex() == 0, !same);
        delete q;
    }
}

// Text styles: the font, bold, italic and outline go to every style and stay shown on every tab;
// text heights are metres with automatic height turned off.
TEST_F(MicroRange, TextStyles) {
    TmicroArray& a = styles(20, 3);
    for (TmicroLibraryItem* e : a.a)
        e->setvalue(7217, 1);
    TmicroRange* r = make();
    r->setma(&a);
    ASSERT_NE(r->fp, nullptr);
    EXPECT_EQ(r->tabs->selected(), r->textt);
    r->fp->setname("Liberation Serif");
    r->doClick(r->fp);
    EXPECT_EQ(values(a, 7201)[2], r_fancyStyle::fontIdOfName("Liberation Serif"));
    check(*r, r->italicBox, true);
    EXPECT_EQ(values(a, 7203), (V{1, 1, 1}));
    r->sizeMinEdit->setText("2");
    r->sizeMaxEdit->setText("4");
    EXPECT_EQ(values(a, 7218), (V{200, 300, 400}));
    EXPECT_EQ(values(a, 7217), (V{0, 0, 0}));
    r->tabs->setSel(r->nameT);
    EXPECT_TRUE(r->boldBox->visible());
    EXPECT_TRUE(r->fp->visible());
    delete r;
}

// A range edit marks the styles and their set changed, so the host saves them.
TEST_F(MicroRange, WritesMarkTheSetChanged) {
    TmicroArray& a = styles(2, 3);
    lib->changed = false;
    TmicroRange* r = make();
    r->setma(&a);
    EXPECT_FALSE(lib->changed);
    r->widthMinEdit->setText("0.25");
    EXPECT_TRUE(lib->changed);
    for (const TmicroLibraryItem* e : a.a)
        EXPECT_TRUE(e->changed);
    delete r;
}

} // namespace
} // namespace qv::test::TmicroRange_test

#include "editors/EditorsFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/Tedit.h"
#include "controls/TeditPlus.h"
#include "editors/TnumberPage.h"
#include "editors/TstyleNamePage.h"
#include "styles/TmicroArray.h"
#include "styles/TmicroNum.h"

#include <gtest/gtest.h>

namespace qv::test::TnumberPage_test {
namespace {

// Red text, antialiased: strong red, little green or blue.
bool redPixel(TColor c) {
    return (c & 0xFF) > 180 && ((c >> 8) & 0xFF) < 90 && ((c >> 16) & 0xFF) < 90;
}

class NumberPages : public EditorsFixture {
public:
    void event(plat::TObject* sender) { events.push_back(sender); }
    void sized(plat::TObject* sender) { sizes.push_back(sender); }

protected:
    TnumberPage* makeNumbers() {
        auto* p = new TnumberPage(form.get(), ms.get());
        p->setParent(form.get());
        p->setBounds(0, 0, 400, 300);
        p->microNum = &book;
        p->onChanged = {static_cast<NumberPages*>(this), &NumberPages::event};
        p->onReorder = {static_cast<NumberPages*>(this), &NumberPages::event};
        return p;
    }
    TstyleNamePage* makeNames() {
        auto* p = new TstyleNamePage(form.get(), ms.get());
        p->setParent(form.get());
        p->setBounds(0, 0, 400, 300);
        p->onchanged = {static_cast<NumberPages*>(this), &NumberPages::event};
        p->onSizeChange = {static_cast<NumberPages*>(this), &NumberPages::sized};
        return p;
    }
    TmicroNum book;
    std::vector<plat::TObject*> events;
    std::vector<plat::TObject*> sizes;
};

// Serials 2 to 4 get the first number and the next two, the first number taken modulo 10000;
// serials count the type's entries with or without the set's four default entries.
TEST_F(NumberPages, RenumbersASerialRange) {
    struct Case {
        const char* name;
        bool withDefaults;
        const char* first;
        int32_t expected[6];
    };
    const Case cases[] = {
        {"from 100 with defaults", true, "100", {50, 51, 100, 101, 102, 55}},
        {"from 12345 with defaults", true, "12345", {50, 51, 2345, 2346, 2347, 55}},
        {"from 100 without defaults", false, "100", {50, 51, 100, 101, 102, 55}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lib->clear();
        if (!c.withDefaults)
            lib->clearDefaults();
        ASSERT_EQ(lib->withDefaults(), c.withDefaults);
        std::vector<TmicroLibraryItem*> polys;
        for (int32_t i = 0; i < 6; ++i) {
            polys.push_back(&entry(6, "p" + std::to_string(i), 50 + i));
            entry(2, "line", 7); // another type between them is no serial
        }
        TnumberPage* p = makeNumbers();
        p->setType(6);
        EXPECT_EQ(p->finishEdit->gettext(), "5");
        events.clear();
        p->startEdit->setText("2");
        p->finishEdit->setText("4");
        p->firstEdit->setText(c.first);
        p->doClick(p->applyBut);
        for (int32_t i = 0; i < 6; ++i)
            EXPECT_EQ(polys[static_cast<size_t>(i)]->UserStyleNum, c.expected[i]) << i;
        EXPECT_EQ(lib->getItem(lib->firstStyle() + 1)->UserStyleNum, 7);
        EXPECT_EQ(events.size(), 1u);
        delete p;
    }
}

// A serial above the last is ignored; a finish below the start disables renumbering.
TEST_F(NumberPages, SerialsOutOfRange) {
    for (int32_t i = 0; i < 3; ++i)
        entry(6, "p", i);
    TnumberPage* p = makeNumbers();
    p->setType(6);
    p->finishEdit->setText("7");
    EXPECT_EQ(p->finish, 2);
    p->startEdit->setText("2");
    p->finishEdit->setText("1");
    EXPECT_EQ(p->finish, 1);
    EXPECT_FALSE(p->applyBut->enabled());
    // A type without entries disables the page's controls.
    p->setType(20);
    EXPECT_FALSE(p->applyBut->enabled());
    EXPECT_FALSE(p->startEdit->enabled());
    delete p;
}

// Duplicates are shown in red; reordering sorts the type's entries by number in their places.
TEST_F(NumberPages, DuplicatesAndReorder) {
    TmicroLibraryItem& a = entry(6, "a", 30);
    TmicroLibraryItem& l = entry(2, "l", 1);
    TmicroLibraryItem& b = entry(6, "b", 10);
    TmicroLibraryItem& c = entry(6, "c", 10);
    TnumberPage* p = makeNumbers();
    p->setType(6);
    app->processMessages();
    EXPECT_TRUE(p->duplicates);
    const auto red = [&] {
        const plat::gfx::Bitmap shot = shotPart({0, 0, 400, 300});
        int32_t n = 0;
        for (int32_t y = 0; y < shot.height(); ++y)
            for (int32_t x = 0; x < shot.width(); ++x)
                n += redPixel(shot.pixel(x, y)) ? 1 : 0;
        return n;
    };
    EXPECT_GT(red(), 20);
    events.clear();
    p->doClick(p->orderBut);
    ASSERT_EQ(events.size(), 1u);
    const int32_t f = lib->firstStyle();
    EXPECT_EQ(lib->getItem(f), &b);
    EXPECT_EQ(lib->getItem(f + 1), &l);
    EXPECT_EQ(lib->getItem(f + 2), &c);
    EXPECT_EQ(lib->getItem(f + 3), &a);
    // Renumbering all three from 0 removes the duplicates and the warning.
    p->startEdit->setText("0");
    p->finishEdit->setText("2");
    p->firstEdit->setText("0");
    p->doClick(p->applyBut);
    EXPECT_FALSE(p->duplicates);
    app->processMessages();
    EXPECT_EQ(red(), 0);
    delete p;
}

// One entry shows every value; several show what they share and mark the rest mixed.
TEST_F(NumberPages, AttributesOfOneAndSeveralEntries) {
    TmicroLibraryItem& a = entry(6, "a", 4);
    a.legName = "Alpha|wood";
    a.notes = "dense";
    a.legLabel = "Ab";
    a.category = "x";
    a.setvalue(20013, 2);
    a.setvalue(20004, 1);
    TmicroLibraryItem& b = entry(6, "b", 5);
    b.legLabel = "Ab";
    b.setvalue(20013, 2);
    TstyleNamePage* p = makeNames();
    p->fma->add(&a);
    p->update();
    EXPECT_EQ(p->namememo->getbartext(), "Alpha|wood");
    EXPECT_EQ(p->memo->getbartext(), "dense");
    EXPECT_EQ(p->labelEdit->gettext(), "Ab");
    EXPECT_EQ(p->catmemo->getbartext(), "x");
    EXPECT_EQ(p->priorityEdit->gettext(), "2");
    EXPECT_EQ(p->numedit->gettext(), "4");
    EXPECT_TRUE(p->sizeBox->checked());
    EXPECT_FALSE(p->nameMixed);
    p->fma->add(&b);
    p->update();
    EXPECT_TRUE(p->nameMixed);
    EXPECT_TRUE(p->legNameMixed);
    EXPECT_FALSE(p->labelEdit->various());
    EXPECT_EQ(p->labelEdit->gettext(), "Ab");
    EXPECT_FALSE(p->priorityEdit->various());
    EXPECT_EQ(p->priorityEdit->gettext(), "2");
    EXPECT_TRUE(p->numedit->various());
    EXPECT_TRUE(p->sizeBox->various());
    // A text style has no ground units.
    TmicroLibraryItem& t = entry(20, "t", 1);
    p->fma->clear();
    p->fma->add(&t);
    p->update();
    EXPECT_FALSE(p->sizeBox->visible());
    // Showing values raised nothing.
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(sizes.empty());
    delete p;
}

// Changes reach every entry; a drawing order crossing zero or a category appearing may change
// the rows' heights (the page is the sender), other changes only their look (no sender).
TEST_F(NumberPages, AttributeChangesReachEveryEntry) {
    TmicroLibraryItem& a = entry(6, "a", 4);
    TmicroLibraryItem& b = entry(6, "b", 5);
    TstyleNamePage* p = makeNames();
    p->fma->add(&a);
    p->fma->add(&b);
    p->update();
    struct Case {
        const char* name;
        plat::ui::TControl* control;
        std::string text;
        bool rowsMayChange;
    };
    const Case cases[] = {
        {"drawing order 0 to 3", p->priorityEdit, "3", true},
        {"drawing order 3 to 5", p->priorityEdit, "5", false},
        {"drawing order 5 to 0", p->priorityEdit, "0", true},
        {"first category", p->catmemo, "heath", true},
        {"another category", p->catmemo, "moor", false},
        {"legend name", p->namememo, "Heath", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sizes.clear();
        // Each control reports its own change.
        if (auto* e = dynamic_cast<Tedit*>(c.control))
            e->setText(c.text);
        else
            static_cast<TMemoPlus*>(c.control)->setbartext(c.text);
        // A memo may report one typed change more than once; the first report counts.
        ASSERT_FALSE(sizes.empty());
        EXPECT_EQ(sizes.front(), c.rowsMayChange ? static_cast<plat::TObject*>(p) : nullptr);
    }
    EXPECT_EQ(a.getvalue(20013), 0);
    EXPECT_EQ(b.category, "moor");
    EXPECT_EQ(b.legName, "Heath");
    events.clear();
    p->labelEdit->setText("Zz");
    p->numedit->setText("123456");
    p->numedit->setText("77");
    p->sizeBox->setchecked(true);
    p->doClick(p->sizeBox);
    EXPECT_EQ(a.legLabel, "Zz");
    EXPECT_EQ(b.legLabel, "Zz");
    // A style number above 99999 is refused; 77 is written.
    EXPECT_EQ(a.UserStyleNum, 77);
    EXPECT_EQ(b.getvalue(20004), 1);
    EXPECT_EQ(events.size(), 3u);
    delete p;
}

} // namespace
} // namespace qv::test::TnumberPage_test

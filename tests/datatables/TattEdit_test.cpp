/*
 * Runs the attribute dialog TattEdit on three polygons and checks the column values that apply
 * writes. A test chooses sources in the dialog's choosers, calls apply on the array and reads the
 * target column back as stored text. A text target joins its terms, while a number target computes
 * one term, an operator and a second term.
 */
#include "controls/ControlsFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "data/TattEdit.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "storage/Tcolumns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::test {
namespace {

// The ring is closed by repeating its first point, and its area is w times h.
Txyvalues rectangle(double w, double h) {
    return {{0, 0}, {0, h}, {w, h}, {w, 0}, {0, 0}};
}

// Three polygons of 125, 135 and 145 m2 with the columns NAME (text), COUNT (integer) and VALUE
// (real, 2 decimals) holding 3.14159, an empty value and 0.
class AttEditTest : public ControlsFixture {
public:
    void SetUp() override {
        ControlsFixture::SetUp();
        if (!trig) {
            trig = new Ttrig();
            lineman = new TlineMan();
        }
        g.addColumn("NAME", "", 1);
        g.addColumn("COUNT", "0", 3);
        g.addColumn("VALUE", "0", 2, 6);
        // The width is area / 5 and the height 5, so 125 becomes 25 by 5.
        for (const double area : {125.0, 135.0, 145.0})
            g.add(6, rectangle(area / 5, 5));
        resetValues();
    }
    // apply writes into the objects, so each case must start from these values again; otherwise
    // 3.14159 would already be 6.28 after the doubling.
    void resetValues() {
        const char* values[] = {"3.14159", "", "0"};
        for (int32_t i = 0; i < 3; ++i) {
            g.getItem(i)->setcol(1, "");
            g.getItem(i)->setcol(2, values[i]);
        }
    }
    void TearDown() override {
        delete lineman;
        lineman = nullptr;
        delete trig;
        trig = nullptr;
        os->decimalseparator = ".";
        os->thousandseparator = ",";
        ControlsFixture::TearDown();
    }
    // Chooses a source in chooser i, as a click does.
    static void choose(TattEdit& dlg, int32_t i, int32_t id, const std::string& text = "") {
        dlg.combos[static_cast<std::size_t>(i)]->setselid(id);
        dlg.doClick(dlg.combos[static_cast<std::size_t>(i)]);
        // An empty text leaves the edit as the click left it.
        if (!text.empty())
            dlg.edit[static_cast<std::size_t>(i)]->settext(text);
    }
    std::vector<std::string> column(int32_t c) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < g.count(); ++i)
            out.push_back(g.getItem(i)->rawValue(c));
        return out;
    }

    TgobArray g;
};

TEST_F(AttEditTest, TextTargetJoinsTermsInRowOrder) {
    TattEdit dlg(&g, nullptr, 0, &g.getColumns());
    // A text target shows six choosers for its terms; a number target shows three, with the
    // operator in the middle.
    EXPECT_EQ(dlg.shown(), 6);
    EXPECT_FALSE(dlg.okbut->enabled());
    choose(dlg, 0, TattEdit::termConstant, "T-");
    EXPECT_TRUE(dlg.okbut->enabled());
    choose(dlg, 1, TattEdit::termSerial, "100");
    EXPECT_TRUE(dlg.edit[1]->visible());
    dlg.apply(g);
    // The serial starts at 100 and goes up by one for each polygon.
    EXPECT_EQ(column(0), (std::vector<std::string>{"T-100", "T-101", "T-102"}));
}

TEST_F(AttEditTest, NumberTargetsCombineTwoTerms) {
    struct Case {
        const char* name;
        int32_t target;
        int32_t term1;
        const char* text1;
        int32_t op;
        int32_t term2;
        const char* text2;
        const char* separator;
        std::vector<std::string> expected;
    };
    const int32_t none = TattEdit::termNone;
    const int32_t constant = TattEdit::termConstant;
    // 125, 135 and 145 over 10 are 12.5, 13.5 and 14.5, which round to 12, 14 and 14. For the real
    // column 3.14159 * 2.5 = 7.853975 is kept as 7.85. An empty source gives a plain "0", while a
    // stored "0" is calculated and comes out as "0.00". Term 1 alone copies the text without
    // rounding.
    const Case cases[] = {
        {"area / 10 rounded, halves to even",
         1,
         gobcol::area,
         "",
         TattEdit::opDivide,
         constant,
         "10",
         ".",
         {"12", "14", "14"}},
        {"real times 2 keeps two decimals",
         2,
         2,
         "",
         TattEdit::opMultiply,
         constant,
         "2",
         ".",
         {"6.28", "0", "0.00"}},
        {"a typed constant in a comma locale, stored with a point",
         2,
         2,
         "",
         TattEdit::opMultiply,
         constant,
         "2,5",
         ",",
         {"7.85", "0", "0.00"}},
        {"adding 0 gives term 1's number",
         2,
         2,
         "",
         TattEdit::opAdd,
         constant,
         "0",
         ".",
         {"3.14", "0", "0.00"}},
        {"dividing by 0 gives 0",
         1,
         gobcol::area,
         "",
         TattEdit::opDivide,
         constant,
         "0",
         ".",
         {"0", "0", "0"}},
        {"term 1 alone: its text, or 0 when empty or zero",
         2,
         2,
         "",
         TattEdit::opAdd,
         none,
         "",
         ".",
         {"3.14159", "0", "0"}},
    };
    for (const Case& c : cases) {
        resetValues();
        os->decimalseparator = c.separator;
        // The grouping sign takes whichever of the two the decimal sign leaves free.
        os->thousandseparator = std::string(c.separator) == "," ? "." : ",";
        TattEdit dlg(&g, nullptr, c.target, &g.getColumns());
        EXPECT_EQ(dlg.shown(), 3) << c.name;
        choose(dlg, 0, c.term1, c.text1);
        choose(dlg, 1, c.op);
        choose(dlg, 2, c.term2, c.text2);
        dlg.apply(g);
        EXPECT_EQ(column(c.target), c.expected) << c.name;
    }
}

} // namespace
} // namespace qv::test

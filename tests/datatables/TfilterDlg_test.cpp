/*
 * Drives the filter dialog and the pick list dialog without a user, by calling doClick, doPreShow
 * and SaveIt directly. The fixture links a collection, a table and a filter, so a row added in
 * TfilterDlg shows up as a condition in the filter. TpicklistDlg reads its values from the same
 * table and saves through the global pickListMan, which each of its tests points at a local
 * manager and resets at the end.
 */
#include "controls/ControlsFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/TeditPlus.h"
#include "controls/Tmemo.h"
#include "data/Tdata.h"
#include "data/TdataFilter.h"
#include "data/TfilterDlg.h"
#include "data/TpickListMan.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::test {
namespace {

// A collection of four points whose columns are NAME (text, values b, a, B and empty), SMALL
// (small integer), DATA (blob) and OK (yes/no), seen through a table with a row filter.
class FilterDlgTest : public ControlsFixture {
public:
    // The columns come before the points because setcol writes to column 0. The links then follow
    // the data: collection to table, table to filter, and filter back to table.
    void SetUp() override {
        ControlsFixture::SetUp();
        g.addColumn("NAME", "", 1);
        g.addColumn("SMALL", "0", 2);
        g.addColumn("DATA", "", 15);
        g.addColumn("OK", "no", 5);
        for (const char* name : {"b", "a", "B", ""})
            g.addPoint(0, 0)->setcol(0, name);
        table.setg(&g);
        filter.setData(&table);
        table.filter = &filter;
    }
    // Members are destroyed in reverse order, the filter before the table, so the table's pointer
    // is cleared first and never refers to a destroyed filter.
    void TearDown() override {
        table.filter = nullptr;
        ControlsFixture::TearDown();
    }
    static std::vector<std::string> lines(const Tmemo& memo) {
        std::vector<std::string> out;
        for (int i = 0; i < memo.lines().count(); ++i)
            out.push_back(memo.lines().strings(i));
        return out;
    }

    TgobArray g;
    Tdata table;
    TdataFilter filter;
};

TEST_F(FilterDlgTest, RowsGetTheValueControlOfTheirType) {
    struct Case {
        const char* name;
        int32_t column;
        bool withValue;
        bool withOperator;
    };
    const Case cases[] = {
        {"text", 0, true, true},
        {"small integer: operator and clear only", 1, false, true},
        {"blob: operator and clear only", 2, false, true},
        {"yes/no: the tick instead of an operator", 3, true, false},
    };
    for (const Case& c : cases) {
        // The dialogs share one filter. Each case removes the row it added, so the next dialog
        // starts without rows and the count ends at 0.
        TfilterDlg dlg(&filter, c.column);
        dlg.doClick(dlg.addBut);
        ASSERT_EQ(dlg.rows.size(), 1u) << c.name;
        EXPECT_EQ(dlg.rows[0]->control != nullptr, c.withValue) << c.name;
        EXPECT_EQ(dlg.rows[0]->opBox->visible(), c.withOperator) << c.name;
        dlg.doClick(dlg.rows[0]);
        EXPECT_TRUE(dlg.rows.empty()) << c.name;
    }
    EXPECT_EQ(filter.count(), 0);
}

TEST_F(FilterDlgTest, AddedConditionsStayInTheFilterUntilCleared) {
    TfilterDlg dlg(&filter, 0);
    EXPECT_EQ(dlg.height(), 78);
    dlg.doClick(dlg.addBut);
    dlg.doClick(dlg.addBut);
    EXPECT_EQ(filter.count(), 2);
    // Two rows give 30 + 52 + 128 = 210: the rows start at 52 and take 64 each. The height without
    // rows is 78, not the 82 this sum would give.
    EXPECT_EQ(dlg.height(), 30 + 52 + 2 * 64);
    // The second row's operator and text reach its condition.
    r_data::TfilterItem& row = *dlg.rows[1];
    row.opBox->setselid(TdataFilterItem::opContains);
    row.doClick(row.opBox);
    // The cast holds because column 0 is text, whose value control is a TeditPlus.
    static_cast<TeditPlus*>(row.control)->setText("a");
    row.doClick(row.control);
    EXPECT_EQ(filter.item(1)->op, TdataFilterItem::opContains);
    EXPECT_EQ(filter.item(1)->strValue, "a");
    // Clearing the first row removes its condition alone; nothing was searched.
    dlg.doClick(dlg.rows[0]);
    ASSERT_EQ(filter.count(), 1);
    EXPECT_EQ(filter.item(0)->strValue, "a");
    // A search for names containing "a" would leave one of the four rows, so 4 shows that editing
    // conditions does not run the filter.
    EXPECT_EQ(filter.selected.size(), 4u);
    // The remaining row has moved up into the first row's place.
    EXPECT_EQ(dlg.rows[0]->top(), 52);
}

TEST_F(FilterDlgTest, NewListFromValuesIsUniqueAndSorted) {
    TpickListMan man(home->path() + "/pickLists.txt");
    pickListMan = &man;
    // Takes the name "New", so that the dialog has to propose "New (1)".
    man.addItems("New", {"x"});
    TpicklistDlg dlg(&table, 0);
    dlg.doPreShow(&dlg);
    // From b, a, B and empty, B counts as a repeat of b and the empty value is dropped.
    EXPECT_EQ(lines(*dlg.memo), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(dlg.nameedit->getText(), "New (1)");
    dlg.SaveIt();
    ASSERT_GE(man.find("New (1)"), 0);
    EXPECT_EQ(man.getitem(man.find("New (1)"))->count(), 2);
    pickListMan = nullptr;
}

TEST_F(FilterDlgTest, EditingAListOnlyAddsItems) {
    TpickListMan man(home->path() + "/pickLists.txt");
    pickListMan = &man;
    man.addItems("Owners", {"Ann", "Bob"});
    {
        TpicklistDlg dlg(&table, 0);
        // The name has to be set before doPreShow, which then loads that list instead of the
        // column's values.
        dlg.listName = "Owners";
        dlg.doPreShow(&dlg);
        EXPECT_EQ(lines(*dlg.memo), (std::vector<std::string>{"Ann", "Bob"}));
        // Ann is removed from the memo only. Saving adds Cy to the stored list and takes nothing
        // away, so it ends with 3 items.
        dlg.memo->lines().remove(0);
        dlg.memo->lines().add("Cy");
        dlg.asYouGoBox->setchecked(true);
        dlg.SaveIt();
    }
    const TpickItems* owners = man.getitem(man.find("Owners"));
    ASSERT_NE(owners, nullptr);
    EXPECT_EQ(owners->count(), 3);
    EXPECT_TRUE(man.getAuto(man.find("Owners")));
    {
        // A new name saves the lines as a new list and keeps the old one.
        TpicklistDlg dlg(&table, 0);
        dlg.listName = "Owners";
        dlg.doPreShow(&dlg);
        dlg.nameedit->setText("Tenants");
        dlg.SaveIt();
    }
    EXPECT_GE(man.find("Tenants"), 0);
    EXPECT_EQ(man.getitem(man.find("Owners"))->count(), 3);
    pickListMan = nullptr;
}

TEST(UniqueValuesTest, CaseFoldedOnceAndSorted) {
    // The first spelling met is kept: b over B here, Zed over ZED below. Order ignores case too,
    // since by plain character codes Beta would come before alpha.
    EXPECT_EQ(uniqueValues({"b", "a", "B", ""}), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(uniqueValues({"Zed", "alpha", "ZED", "Beta"}),
              (std::vector<std::string>{"alpha", "Beta", "Zed"}));
    EXPECT_TRUE(uniqueValues({"", ""}).empty());
}

} // namespace
} // namespace qv::test

#include "DataFixture.h"
#include "controls/ControlsFixture.h"
#include "support/TimeRatio.h"

#include "controls/TQVbutton.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TeditPlus.h"
#include "controls/Tmemo.h"
#include "data/TQVgrid.h"
#include "data/TQVstrTable.h"
#include "data/TattEdit.h"
#include "data/TcolumnDialogs.h"
#include "data/Tdata.h"
#include "data/TdataFilter.h"
#include "data/TdataLinkLite.h"
#include "data/TdataTable.h"
#include "data/TfilterDlg.h"
#include "data/TgridLists.h"
#include "data/TpickListMan.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clipboard.h"
#include "storage/Tcolumns.h"
#include "storage/r_sqlite.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qv::test {
namespace {

Txyvalues square(double x, double side) {
    return {{x, 0}, {x, side}, {x + side, side}, {x + side, 0}, {x, 0}};
}

// The window on the headless backend with the geometry services, over a collection of three
// squares of 100, 400 and 2500 m2 with ids P1, p2 and P3 and the columns NAME (text) and
// SIZE (real): b 1.5, a 2.5 and B with no size. Outside tables come from the link tests' Python
// fixture script.
class DataTableTest : public ControlsFixture {
public:
    void SetUp() override {
        ControlsFixture::SetUp();
        form->setBounds(0, 0, 900, 600);
        trig = new Ttrig();
        lineman = new TlineMan();
        folder = home->path() + "tables/";
        os->MakeDirectory(folder);
        ASSERT_EQ(runPython(home->path(), kTablesScript, "'" + folder + "'"), "");
        g.addColumn("NAME", "", 1);
        g.addColumn("SIZE", "", 2, 6);
        const char* names[] = {"b", "a", "B"};
        const char* sizes[] = {"1.5", "2.5", ""};
        const char* ids[] = {"P1", "p2", "P3"};
        const double sides[] = {10, 20, 50};
        for (int i = 0; i < 3; ++i) {
            Tgob* ob = g.add(6, square(100.0 * i, sides[i]));
            ob->fid = ids[i];
            ob->setcol(0, names[i]);
            ob->setcol(1, sizes[i]);
        }
        table = new TdataTable(form.get());
        table->setParent(form.get());
        table->setBounds(0, 0, 880, 560);
        app->processMessages();
    }
    void TearDown() override {
        delete table;
        table = nullptr;
        r_sqlite::finalization();
        delete lineman;
        lineman = nullptr;
        delete trig;
        trig = nullptr;
        ControlsFixture::TearDown();
    }
    // The visible column with that title; -1 when none.
    int32_t colOf(const std::string& title) const {
        const auto titles = table->columnTitles();
        for (std::size_t i = 0; i < titles.size(); ++i)
            if (titles[i] == title)
                return static_cast<int32_t>(i);
        return -1;
    }
    // Runs a command on a visible column (and a displayed row, for row commands) as the view
    // hands it on.
    void command(int32_t code, int32_t viscol, int32_t row = -1) {
        TQVgrid& grid = table->grid();
        grid.pendingCommand = code;
        grid.pendingCommandCol = viscol;
        grid.rowOver = row;
        grid.pendingBox = {10, 60, 90, 80};
        table->doCommand(&grid);
    }
    std::vector<std::string> columnTexts(int32_t viscol) { return table->displayedTexts(viscol); }
    // The pop-up the command shows, once it shows.
    template <class T> static T* dialog() {
        auto* dlg = dynamic_cast<T*>(plat::ui::application().activeForm());
        EXPECT_NE(dlg, nullptr);
        return dlg;
    }
    // Runs a command whose pop-up `answer` fills in; the pop-up is closed with OK when `ok`.
    template <class T>
    void commandThrough(int32_t code, int32_t viscol, const std::function<void(T&)>& answer,
                        bool ok = true) {
        hb->script([&] {
            if (T* dlg = dialog<T>()) {
                answer(*dlg);
                dlg->setModalResult(ok ? plat::ui::mrOk : plat::ui::mrCancel);
            }
        });
        command(code, viscol);
        EXPECT_EQ(hb->scriptSteps(), 0u) << "the pop-up of command " << code << " never showed";
    }
    // Links the squares by their ids to the parcels table: P1 to Ann (the first of two P1
    // rows), p2 to Bob, P3 to none. The ids are given so that the squares lie in another order
    // than the rows they find: Bob's square first, then Ann's, then the one without a row.
    void linkParcels(TdataLinkLite& link) {
        const char* ids[] = {"p2", "P1", "P3"};
        for (int32_t i = 0; i < 3; ++i)
            g.getItem(i)->fid = ids[i];
        link.loadFromStr("file=" + folder + "parcels.dbf,ext field=PARCEL,field=col_id");
        ASSERT_TRUE(link.hasTable());
        table->setg(&g);
        table->setLink(&link);
    }

    std::string folder;
    TgobArray g;
    TdataTable* table = nullptr;
};

TEST_F(DataTableTest, PropertiesComeBeforeTheAttributesUnlessDataFirst) {
    table->setg(&g);
    EXPECT_EQ(table->columnCodes(), (std::vector<int32_t>{-3, -4, -2, -16, -10, -8, -5, -6, 0, 1}));
    table->fieldOptions = {"QV:datafirst=yes"};
    table->setg(&g);
    EXPECT_EQ(table->columnCodes(), (std::vector<int32_t>{0, 1, -3, -4, -2, -16, -10, -8, -5, -6}));
    EXPECT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->cell(1, colOf("NAME")), "a");
    EXPECT_EQ(table->cell(2, colOf("default id")), "P3");
    EXPECT_EQ(table->cell(1, colOf("area in|square metres")), "400.00");
}

TEST_F(DataTableTest, KeyColumnsAreMarkedOnBothSidesAndLinkedEditsFindTheirRow) {
    TdataLinkLite link;
    link.loadFromStr("file=" + folder + "parcels.dbf,ext field=PARCEL,field=col_id");
    ASSERT_TRUE(link.hasTable());
    table->setg(&g);
    table->setLink(&link);
    const int32_t id = colOf("default id");
    const int32_t owner = colOf("OWNER");
    ASSERT_GE(owner, 0);
    EXPECT_TRUE(table->visColumns->getitem(id)->isLink);
    EXPECT_TRUE(table->visColumns->getitem(colOf("PARCEL"))->isLink);
    EXPECT_FALSE(table->visColumns->getitem(owner)->isLink);
    EXPECT_EQ(table->cell(1, owner), "Bob") << "keys compare without regard to case";
    EXPECT_EQ(table->cell(2, owner), table->noDataStr);

    // Sorted by name (a, b, B), the first displayed row is p2's: an edit there reaches Bob's row.
    command(28, colOf("NAME"));
    ASSERT_EQ(columnTexts(colOf("NAME")), (std::vector<std::string>{"a", "b", "B"}));
    ASSERT_TRUE(table->setCell(0, owner, "Robert"));
    EXPECT_EQ(link.data->getitem(1, 1), "Robert");
    EXPECT_EQ(link.data->getitem(1, 0), "Ann");
}

TEST_F(DataTableTest, SortingByTypeMarksOnlyItsColumn) {
    table->setg(&g);
    const int32_t name = colOf("NAME");
    const int32_t size = colOf("SIZE");
    const int32_t area = colOf("area in|square metres");
    command(29, area);
    EXPECT_EQ(columnTexts(area), (std::vector<std::string>{"2500.00", "400.00", "100.00"}));
    command(28, name);
    EXPECT_EQ(columnTexts(name).front(), "a") << "text, letter case ignored";
    EXPECT_TRUE(table->grid().col(name)->filtered);
    EXPECT_FALSE(table->grid().col(area)->filtered);
    EXPECT_FALSE(table->grid().col(size)->filtered);
    EXPECT_TRUE(table->grid().filtered);
    // Numbers sort by value: 100 before 400 before 2500 although "2500" < "400" as text.
    command(28, area);
    EXPECT_EQ(columnTexts(area), (std::vector<std::string>{"100.00", "400.00", "2500.00"}));
}

TEST_F(DataTableTest, StatisticsSkipBlanksAndDropUnits) {
    table->setg(&g);
    EXPECT_EQ(table->statistics(colOf("SIZE")),
              (std::vector<std::string>{"records=2", "total=4", "min value=1.5", "max value=2.5",
                                        "mean value=2", "standard deviation=0.5"}));
    // Texts with a unit after a blank are read up to the blank.
    for (int32_t i = 0; i < 3; ++i)
        g.getItem(i)->setcol(0, std::to_string(i + 1) + ".5 m");
    EXPECT_EQ(table->statistics(colOf("NAME"))[1], "total=7.5");
    // No values at all: the count alone, nothing divided by zero.
    for (int32_t i = 0; i < 3; ++i)
        g.getItem(i)->setcol(1, "");
    EXPECT_EQ(table->statistics(colOf("SIZE")), std::vector<std::string>{"records=0"});
}

TEST_F(DataTableTest, UniqueValuesGoToTheClipboardOnceEachSorted) {
    g.addPoint(5, 5);
    table->setg(&g);
    command(27, colOf("NAME"));
    EXPECT_EQ(plat::ui::clipboard().asText(), "a\r\nb");
}

TEST_F(DataTableTest, HectareDecimalsChangeForTheCollection) {
    table->setg(&g);
    const int32_t ha = colOf("area in|hectares");
    EXPECT_EQ(table->cell(2, ha), "0.25");
    hb->script([&] {
        auto* dlg = dynamic_cast<TplacesCol*>(app->activeForm());
        ASSERT_NE(dlg, nullptr);
        dlg->placesBox->setIndex(4);
        dlg->setModalResult(plat::ui::mrOk);
    });
    command(15, ha);
    EXPECT_EQ(g.HaDecPlaces, 4);
    EXPECT_EQ(table->cell(2, colOf("area in|hectares")), "0.2500");
}

TEST_F(DataTableTest, InsertBelowTheLastRowAppendsAndCopyThereDoesNothing) {
    table->setname(folder + "parcels.dbf");
    ASSERT_EQ(table->rowCount(), 3);
    command(14, 0, -1);
    EXPECT_EQ(table->rowCount(), 3);
    command(13, 0, -1);
    EXPECT_EQ(table->rowCount(), 4);
    EXPECT_EQ(table->cell(3, 0), "");
    command(14, 0, 0);
    EXPECT_EQ(table->rowCount(), 5);
    EXPECT_EQ(table->cell(0, 1), "Ann");
    EXPECT_EQ(table->cell(1, 1), "Ann");
}

TEST_F(DataTableTest, DeletingARowKeepsTheFilteredRowsOnTheirRecords) {
    table->setname(folder + "parcels.dbf");
    // Descending by owner: Dup, Bob, Ann (raw rows 2, 1, 0).
    command(29, 1);
    ASSERT_EQ(columnTexts(1), (std::vector<std::string>{"Dup", "Bob", "Ann"}));
    // Deleting Ann (raw row 0) moves the later records up; the rows still show their own.
    command(10, 1, 2);
    EXPECT_EQ(table->rowCount(), 2);
    EXPECT_EQ(columnTexts(1), (std::vector<std::string>{"Dup", "Bob"}));
    ASSERT_TRUE(table->setCell(0, 1, "Dupont"));
    EXPECT_EQ(table->fdata->getRawItem(1, 1), "Dupont");
    EXPECT_EQ(table->fdata->getRawItem(1, 0), "Bob");
}

// A database table of `rows` rows (ID, NAME) made with Python's sqlite3.
std::string makeDatabase(const std::string& home, const std::string& file, int rows) {
    const char* script = R"PY(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("create table things (ID integer, NAME text)")
db.executemany("insert into things values (?, ?)",
               ((i, "n%d" % i) for i in range(int(sys.argv[2]))))
db.commit()
)PY";
    return runPython(home, script, "'" + file + "' " + std::to_string(rows));
}

TEST_F(DataTableTest, DatabaseRowAppendedWithoutRowUnderThePointerIsTheLast) {
    const std::string db = folder + "things.db3";
    ASSERT_EQ(makeDatabase(home->path(), db, 3), "");
    table->setname(db + "|things");
    ASSERT_EQ(table->rowCount(), 3);
    command(28, 1);
    command(13, 1, -1);
    ASSERT_EQ(table->rowCount(), 4);
    EXPECT_EQ(columnTexts(1), (std::vector<std::string>{"n0", "n1", "n2", ""}));
    ASSERT_TRUE(table->setCell(3, 1, "fourth"));
    EXPECT_EQ(table->fdata->getRawItem(1, 3), "fourth");
    EXPECT_EQ(table->fdata->getRawItem(1, 0), "n0");
}

TEST_F(DataTableTest, RedrawFetchesOnlyTheVisibleCells) {
    const std::string small = folder + "small.db3";
    const std::string large = folder + "large.db3";
    ASSERT_EQ(makeDatabase(home->path(), small, 10000), "");
    ASSERT_EQ(makeDatabase(home->path(), large, 1000000), "");
    TdataTable* other = new TdataTable(form.get());
    other->setParent(form.get());
    other->setBounds(0, 0, 880, 560);
    table->setname(small + "|things");
    other->setname(large + "|things");
    ASSERT_EQ(other->rowCount(), 1000000);
    const auto redraw = [](TdataTable* t) {
        return [t] {
            t->grid().toprow = t->rowCount() / 2;
            return cpuSeconds([t] { t->grid().redraw(); });
        };
    };
    expectRatioBelow(redraw(table), redraw(other), 1.5, 5, "redraw of 1,000,000 rows");
    delete other;
}

TEST_F(DataTableTest, FilterOnAKeyedLinkedColumnComparesTheValueEachRowShows) {
    TdataLinkLite link;
    linkParcels(link);
    ASSERT_FALSE(HasFatalFailure());
    const int32_t owner = colOf("OWNER");
    const int32_t name = colOf("NAME");
    ASSERT_GE(owner, 0);
    ASSERT_EQ(columnTexts(owner), (std::vector<std::string>{"Bob", "Ann", ""}));
    // Each owner selects the square that shows it, whatever row of the table holds it; "Dup"
    // is in the table but no square shows it.
    struct Case {
        const char* value;
        std::vector<std::string> names;
    };
    const Case cases[] = {{"Bob", {"b"}}, {"Ann", {"a"}}, {"Dup", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        commandThrough<TfilterDlg>(20, owner, [&](TfilterDlg& dlg) {
            dlg.doClick(dlg.addBut);
            ASSERT_EQ(dlg.rows.size(), 1u);
            auto* edit = dynamic_cast<TeditPlus*>(dlg.rows[0]->control);
            ASSERT_NE(edit, nullptr);
            edit->setText(c.value);
            dlg.rows[0]->doClick(edit);
        });
        EXPECT_EQ(table->rowCount(), static_cast<int32_t>(c.names.size()));
        EXPECT_EQ(columnTexts(name), c.names);
        EXPECT_TRUE(table->grid().filtered);
        // Clearing the linked column's filter shows every square again.
        command(21, owner);
        EXPECT_EQ(table->rowCount(), 3);
        EXPECT_FALSE(table->grid().filtered);
    }

    // A condition on the linked column and one on the squares' own column hold together; an
    // edit in the filtered table reaches the row the square shows.
    commandThrough<TfilterDlg>(20, owner, [](TfilterDlg& dlg) {
        dlg.doClick(dlg.addBut);
        auto* edit = dynamic_cast<TeditPlus*>(dlg.rows[0]->control);
        ASSERT_NE(edit, nullptr);
        dlg.rows[0]->opBox->setselid(TdataFilterItem::opNotEqual);
        dlg.rows[0]->doClick(dlg.rows[0]->opBox);
        edit->setText("Bob");
        dlg.rows[0]->doClick(edit);
    });
    EXPECT_EQ(columnTexts(name), (std::vector<std::string>{"a", "B"}));
    commandThrough<TfilterDlg>(20, name, [](TfilterDlg& dlg) {
        dlg.doClick(dlg.addBut);
        auto* edit = dynamic_cast<TeditPlus*>(dlg.rows[0]->control);
        ASSERT_NE(edit, nullptr);
        edit->setText("a");
        dlg.rows[0]->doClick(edit);
    });
    ASSERT_EQ(columnTexts(name), (std::vector<std::string>{"a"}));
    ASSERT_TRUE(table->setCell(0, owner, "Anne"));
    EXPECT_EQ(link.data->getitem(1, 0), "Anne");
    EXPECT_EQ(link.data->getitem(1, 2), "Dup");
    // Clearing the squares' own column keeps the linked condition.
    command(21, name);
    EXPECT_EQ(columnTexts(name), (std::vector<std::string>{"a", "B"}));
}

TEST_F(DataTableTest, ColumnsAreAddedInsertedAndRenamedThroughTheirPopUps) {
    table->setg(&g);
    const auto typed = [](Tedit& edit, const std::string& text) { edit.settext(text); };
    // Added at the end: a decimal number column whose default fills every row.
    commandThrough<TnewCol>(3, colOf("NAME"), [&](TnewCol& dlg) {
        typed(*dlg.nameEdit, "WIDTH");
        dlg.doClick(dlg.nameEdit);
        dlg.typeBox->setselid(6);
        dlg.doClick(dlg.typeBox);
    });
    ASSERT_EQ(table->columnTitles().back(), "WIDTH");
    EXPECT_EQ(g.columns().getitem(2)->fttype, 6);
    EXPECT_EQ(columnTexts(colOf("WIDTH")), (std::vector<std::string>{"0", "0", "0"}));
    // Inserted before the column it was asked on.
    commandThrough<TnewCol>(2, colOf("SIZE"), [&](TnewCol& dlg) {
        typed(*dlg.nameEdit, "KIND");
        dlg.doClick(dlg.nameEdit);
    });
    EXPECT_EQ(colOf("KIND") + 1, colOf("SIZE"));
    EXPECT_EQ(colOf("NAME") + 1, colOf("KIND"));
    // A taken name, in any case, keeps OK off; cancelling changes nothing.
    const std::vector<std::string> before = table->columnTitles();
    commandThrough<TnewCol>(
        3, colOf("NAME"),
        [&](TnewCol& dlg) {
            typed(*dlg.nameEdit, "size");
            dlg.doClick(dlg.nameEdit);
            EXPECT_FALSE(dlg.okbut->enabled());
        },
        false);
    EXPECT_EQ(table->columnTitles(), before);
    // Renamed: the values stay with the column.
    commandThrough<TnameCol>(9, colOf("NAME"), [&](TnameCol& dlg) {
        typed(*dlg.nameEdit, "kind");
        dlg.doChange(dlg.nameEdit);
        EXPECT_FALSE(dlg.okbut->enabled());
        typed(*dlg.nameEdit, "TITLE");
        dlg.doChange(dlg.nameEdit);
        EXPECT_TRUE(dlg.okbut->enabled());
    });
    EXPECT_EQ(colOf("NAME"), -1);
    EXPECT_EQ(columnTexts(colOf("TITLE")), (std::vector<std::string>{"b", "a", "B"}));
}

TEST_F(DataTableTest, SetAllValuesNumbersTheRowsShownInTheirOrder) {
    table->setg(&g);
    const int32_t name = colOf("NAME");
    // Sorted by name (a, b, B): serial numbers from 100 follow the displayed order.
    command(28, name);
    commandThrough<TattEdit>(23, colOf("default caption"), [](TattEdit& dlg) {
        dlg.combos[0]->setselid(TattEdit::termConstant);
        dlg.doClick(dlg.combos[0]);
        dlg.edit[0]->settext("T-");
        dlg.combos[1]->setselid(TattEdit::termSerial);
        dlg.doClick(dlg.combos[1]);
        dlg.edit[1]->settext("100");
    });
    EXPECT_EQ(g.getItem(1)->fcaption, "T-100");
    EXPECT_EQ(g.getItem(0)->fcaption, "T-101");
    EXPECT_EQ(g.getItem(2)->fcaption, "T-102");
}

TEST_F(DataTableTest, PickListsAreMadeFromTheValuesShownAndEditedThroughTheirPopUp) {
    TpickListMan man(home->path() + "pickLists.txt");
    pickListMan = &man;
    TdataLinkLite link;
    linkParcels(link);
    ASSERT_FALSE(HasFatalFailure());
    const int32_t owner = colOf("OWNER");
    // From the linked values the squares show: Ann and Bob, not Dup, no blank.
    std::vector<std::string> offered;
    commandThrough<TpicklistDlg>(53, owner, [&](TpicklistDlg& dlg) {
        for (int i = 0; i < dlg.memo->lines().count(); ++i)
            offered.push_back(dlg.memo->lines().strings(i));
        dlg.nameedit->setText("Owners");
    });
    EXPECT_EQ(offered, (std::vector<std::string>{"Ann", "Bob"}));
    ASSERT_GE(man.find("Owners"), 0);
    EXPECT_EQ(table->grid().col(owner)->pickListName, "Owners");
    EXPECT_EQ(table->visColumns->getitem(owner)->pickListName, "Owners");

    // Editing the column's list shows its items and adds the new one; cancelling adds nothing.
    commandThrough<TpicklistDlg>(52, owner, [&](TpicklistDlg& dlg) {
        EXPECT_EQ(dlg.nameedit->getText(), "Owners");
        dlg.memo->lines().add("Cy");
    });
    EXPECT_EQ(man.getitem(man.find("Owners"))->count(), 3);
    commandThrough<TpicklistDlg>(
        52, owner, [](TpicklistDlg& dlg) { dlg.memo->lines().add("Dee"); }, false);
    EXPECT_EQ(man.getitem(man.find("Owners"))->count(), 3);
    pickListMan = nullptr;
}

} // namespace
} // namespace qv::test

/*
 * Builds a TQVstrTable over a schema of columns and checks its header and row menus, dragged
 * column widths, header colours and the commands it hands on, along with the dialogs that name and
 * create columns. A test of the view usually adds columns to the schema and then calls show, which
 * passes it to the view; commands come back through onCommand and are logged as "code@column".
 * Commands from header menus and drags arrive after a delay, so those tests advance the clock
 * before reading the log.
 */
#include "controls/ControlsFixture.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TQVbutton.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TmenuItem3.h"
#include "data/TQVgrid.h"
#include "data/TQVstrTable.h"
#include "data/TcolumnDialogs.h"
#include "data/TgridLists.h"
#include "data/TpickListMan.h"
#include "foundation/r_colour.h"
#include "storage/Tcolumns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace qv::test::TQVstrTable_test {
namespace {

constexpr TColor rgb(int r, int g, int b) {
    return static_cast<TColor>(r | (g << 8) | (b << 16));
}

// The command codes of a column's header menu, group ends left out.
std::vector<int32_t> codes(const TgridCol& c) {
    std::vector<int32_t> out;
    for (const auto& [caption, code] : c.menuItems)
        if (code != 0)
            out.push_back(code);
    return out;
}

bool has(const std::vector<int32_t>& v, int32_t code) {
    return std::find(v.begin(), v.end(), code) != v.end();
}

// A view of 600 x 400 on the form with editing, filters and pick lists, over a schema the test
// fills, recording every command it hands on.
class StrTableTest : public ControlsFixture {
public:
    void SetUp() override {
        ControlsFixture::SetUp();
        form->setBounds(0, 0, 700, 500);
        view = new TQVstrTable(form.get());
        view->setParent(form.get());
        view->setBounds(0, 0, 600, 400);
        view->setWithEdit(true);
        view->setWithFilter(true);
        view->withPickLists = true;
        view->onCommand = {this, &StrTableTest::command};
        schema.setIndex = 0;
        schema.fileType = 15;
    }
    // A test may already have freed the view; it then leaves a null pointer, which delete ignores.
    // The schema is a member and so outlives the view that refers to it.
    void TearDown() override {
        delete view;
        view = nullptr;
        ControlsFixture::TearDown();
    }
    // Reads the pending code and column while the event runs. Both lists grow together, so
    // rowsOver[i] belongs to commands[i].
    void command(plat::TObject*) {
        commands.push_back(std::to_string(view->g->pendingCommand) + "@" +
                           std::to_string(view->g->pendingCommandCol));
        rowsOver.push_back(view->g->rowOver);
    }
    Tcolumn* column(uint32_t type, const std::string& name, bool readOnly = false) {
        Tcolumn* c = schema.Add(type, name);
        c->readOnly = readOnly;
        c->width = 80;
        return c;
    }
    // The columns have to be in the schema before this call; pending messages are then handled so
    // that the view is settled for the checks.
    void show(int32_t rows = 5) {
        view->setCols(&schema);
        view->setRows(rows);
        app->processMessages();
    }

    TQVstrTable* view = nullptr;
    Tcolumns schema;
    std::vector<std::string> commands;
    std::vector<int32_t> rowsOver;
};

TEST_F(StrTableTest, HeaderMenusFollowTheColumnKind) {
    TpickListMan man(home->path() + "/pickLists.txt");
    pickListMan = &man;
    // One column for each rule: a writable text column in first place, a read-only double, a
    // yes/no column and a writable double in last place.
    column(1, "name");
    column(6, "measured", true);
    column(5, "checked");
    column(6, "depth");
    show();
    const auto name = codes(*view->g->col(0));
    const auto readOnly = codes(*view->g->col(1));
    const auto yesNo = codes(*view->g->col(2));
    const auto last = codes(*view->g->col(3));

    EXPECT_FALSE(has(name, 4)) << "the first column cannot move left";
    EXPECT_TRUE(has(name, 5));
    EXPECT_TRUE(has(name, 7)) << "a text column offers pick lists when the manager exists";
    EXPECT_FALSE(has(name, 3)) << "only the last column adds a column";

    // Code 15 is missing here but present on the last column, which has the same type 6 and is
    // writable.
    for (int32_t code : {23, 1, 9, 15})
        EXPECT_FALSE(has(readOnly, code)) << "read-only double offers " << code;
    EXPECT_TRUE(has(readOnly, 30));
    EXPECT_FALSE(view->g->col(1)->clickable());

    for (int32_t code : {28, 29, 27})
        EXPECT_FALSE(has(yesNo, code)) << "yes/no offers " << code;
    EXPECT_TRUE(has(yesNo, 20));

    EXPECT_TRUE(has(last, 3));
    EXPECT_TRUE(has(last, 15));
    EXPECT_TRUE(has(last, 30));
    EXPECT_FALSE(has(last, 5));
    pickListMan = nullptr;
}

TEST_F(StrTableTest, WorkbookColumnsHaveNoColumnEditing) {
    schema.fileType = 162;
    TpickListMan man(home->path() + "/pickLists.txt");
    pickListMan = &man;
    column(1, "a");
    // A second column gives the first one a right-hand neighbour, so a missing code 5 comes from
    // the file type and not from its place.
    column(1, "b");
    show();
    const auto a = codes(*view->g->col(0));
    EXPECT_TRUE(has(a, 20));
    EXPECT_TRUE(has(a, 7));
    for (int32_t code : {1, 2, 3, 4, 5, 9, 15})
        EXPECT_FALSE(has(a, code)) << code;
    pickListMan = nullptr;
}

TEST_F(StrTableTest, PickListSubMenuListsEveryListOfTheManager) {
    TpickListMan man(home->path() + "/pickLists.txt");
    pickListMan = &man;
    column(1, "surface");
    show();
    TmenuItem3 menu;
    view->colList->fillHeaderMenu(*view->g->col(0), menu);
    // Finds the pick-list entry by its code 7 or by its having a sub-menu. It is run again after
    // the second fill, as a refill may replace the entries.
    const auto pickEntry = [&]() -> TmenuItem3* {
        for (int32_t i = 0; i < menu.getcount(); ++i)
            if (menu.getMi(i)->id == 7 || menu.getMi(i)->getcount() > 0)
                return menu.getMi(i);
        return nullptr;
    };
    TmenuItem3* pick = pickEntry();
    ASSERT_NE(pick, nullptr);
    ASSERT_EQ(pick->getcount(), 3);
    EXPECT_FALSE(pick->getMi(0)->enabled) << "no list to clear";

    // 150 lists: each gets 5000 + its position, past 5099 too; the column's own is selected.
    for (int i = 0; i < 150; ++i)
        man.addItem("list " +
                        std::string(i < 10    ? "00"
                                    : i < 100 ? "0"
                                              : "") +
                        std::to_string(i),
                    "x");
    view->g->col(0)->pickListName = "list 120";
    view->colList->fillHeaderMenu(*view->g->col(0), menu);
    pick = pickEntry();
    // The sub-menu starts with 3 fixed entries, so list n stands at index 3 + n with the id 5000 +
    // n: "list 120" at 123, the last one at 152 with 5149. The names are padded to three digits,
    // so sorting them gives the same order as adding them.
    ASSERT_EQ(pick->getcount(), 153);
    EXPECT_TRUE(pick->getMi(2)->endOfGroup);
    EXPECT_EQ(pick->getMi(3)->id, 5000);
    EXPECT_EQ(pick->getMi(152)->id, 5149);
    EXPECT_TRUE(pick->getMi(123)->selected);
    EXPECT_EQ(pick->getMi(123)->caption, "list 120");
    EXPECT_TRUE(pick->getMi(0)->enabled);
    pickListMan = nullptr;
}

TEST_F(StrTableTest, RowMenusDependOnPlaceAndOptions) {
    column(1, "a");
    show(3);
    struct Case {
        const char* name;
        bool withNew;
        bool withDelete;
        int32_t row;
        std::vector<int32_t> expected;
    };
    // Code 11 is missing on the first row and 12 on the last, as there is nowhere to move. Code 10
    // comes with either option, 13 and 14 only with the "new" line.
    const Case cases[] = {
        {"first row", true, false, 0, {12, 10, 13, 14}},
        {"middle row", true, false, 1, {11, 12, 10, 13, 14}},
        {"last row", true, false, 2, {11, 10, 13, 14}},
        {"only moves", false, false, 1, {11, 12}},
        {"deletion without new line", false, true, 1, {11, 12, 10}},
    };
    for (const Case& c : cases) {
        view->g->withNewRow = c.withNew;
        view->g->withDeleteRow = c.withDelete;
        std::vector<int32_t> got;
        for (const auto& [caption, code] : view->rowList->menuFor(c.row))
            got.push_back(code);
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST_F(StrTableTest, DraggedBoundaryWidensColumnAndSendsCodeSix) {
    column(1, "a");
    column(1, "b");
    show();
    TcolList& list = *view->colList;
    list.redraw();
    ASSERT_FALSE(list.pt.empty());
    const int32_t edge = list.pt[0].first;
    const int32_t before = view->g->widths[0];
    const TPoint origin = list.clientToScreen({0, 0});
    moveTo(origin.x + edge, origin.y + 20);
    down();
    moveTo(origin.x + edge + 15, origin.y + 20);
    // Both offsets are taken from the start of the drag: the width grows by 30, the last one, and
    // not by 15 + 30.
    moveTo(origin.x + edge + 30, origin.y + 20);
    up();
    EXPECT_EQ(view->g->widths[0], before + 30);
    hb->advance(60);
    EXPECT_EQ(commands, std::vector<std::string>{"6@0"});

    // Never narrower than 50.
    list.redraw();
    const int32_t edge2 = list.pt[0].first;
    moveTo(origin.x + edge2, origin.y + 20);
    down();
    moveTo(origin.x + edge2 - 300, origin.y + 20);
    up();
    EXPECT_EQ(view->g->widths[0], 50);
}

TEST_F(StrTableTest, HeaderFillsLayerLinkedReadOnlyThenFiltered) {
    Tcolumns linked;
    linked.setIndex = 1;
    Tcolumn* c = linked.Add(1, "remote");
    c->readOnly = true;
    c->width = 120;
    Tcolumns shown;
    // The column belongs to linked; shown only borrows it and must not delete it as well.
    shown.ownsColumns = false;
    shown.setIndex = 0;
    shown.Add(c);
    view->setCols(&shown);
    view->setRows(2);
    TcolList& list = *view->colList;
    list.redraw();
    const TRect box = view->g->col(0)->box;
    const auto at = [&](int32_t x, int32_t y) {
        return static_cast<TColor>(list.picture().bitmap().pixel(x, y));
    };
    const TRect label{box.left + 16, box.bottom - 14, box.right - 3, box.bottom - 3};
    // Grey means three equal channels below 200. The near-white fill, black faded 97 % towards
    // white, is about 247 and so does not count, nor does the pale yellow of a filtered header.
    const auto greyIn = [&](const TRect& r) {
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x)
                if (const TColor p = at(x, y);
                    (p & 255) < 200 && (p & 255) == ((p >> 8) & 255) && (p & 255) == (p >> 16))
                    return true;
        return false;
    };
    EXPECT_EQ(at(box.right - 30, 3), r_colour::FadeColour(0, 0xFFFFFF, 97));
    EXPECT_TRUE(greyIn(label)) << "read-only label";
    view->g->col(0)->filtered = true;
    list.redraw();
    EXPECT_EQ(at(box.right - 30, 3), r_colour::FadeColour(rgb(255, 255, 0), 0xFFFFFF, 60));
    EXPECT_FALSE(greyIn(label)) << "the filtered fill covers the label";
    // The view outlives both local schemas, so it must let go of them before the test returns.
    view->setCols(nullptr);
    shown.a.clear();
}

TEST_F(StrTableTest, EachHeaderCommandKeepsWhatWasChosen) {
    column(1, "a");
    column(1, "b");
    show();
    TgridCol* a = view->g->col(0);
    TgridCol* b = view->g->col(1);
    a->menuCode = 28;
    view->g->doMenu(a);
    hb->advance(20);
    b->menuCode = 20;
    // The second choice is made while the first still waits. Both must arrive in order with their
    // own code and column, not twice with the later one.
    view->g->doMenu(b);
    EXPECT_TRUE(commands.empty());
    hb->advance(100);
    EXPECT_EQ(commands, (std::vector<std::string>{"28@0", "20@1"}));

    // A view freed before its command is due sends nothing.
    a->menuCode = 1;
    view->g->doMenu(a);
    delete view;
    // TearDown would otherwise delete the view a second time.
    view = nullptr;
    hb->advance(100);
    EXPECT_EQ(commands.size(), 2u);
}

TEST_F(StrTableTest, NewLineWithoutHandlerAppendsThroughCommand13) {
    column(1, "a");
    view->setWithRowNew(true);
    show(2);
    // Rows 0 and 1 exist, so 2 is the "new" line. The command is sent without waiting for the
    // clock, with rowOver at -1 instead of a row.
    view->g->pendingrow = 2;
    view->doNewRow(view->g);
    EXPECT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].substr(0, 3), "13@");
    EXPECT_EQ(rowsOver, std::vector<int32_t>{-1});
}

TEST_F(StrTableTest, NameDialogsRefuseEmptyPlaceholderAndTakenNames) {
    column(1, "Height");
    TnameCol dlg(&schema);
    struct Case {
        const char* typed;
        bool ok;
    };
    // The comparison with the existing "Height" ignores case, and "?" is refused as a placeholder.
    const Case cases[] = {
        {"", false}, {"?", false}, {"height", false}, {"HEIGHT", false}, {"Width", true}};
    for (const Case& c : cases) {
        dlg.nameEdit->setText(c.typed);
        dlg.doChange(dlg.nameEdit);
        EXPECT_EQ(dlg.okbut->enabled(), c.ok) << c.typed;
    }
    EXPECT_EQ(dlg.newname, "Width");
}

TEST_F(StrTableTest, NewColumnDefaultsFollowTheType) {
    TnewCol dlg(nullptr, &schema);
    dlg.doPreShow(&dlg);
    EXPECT_EQ(dlg.fttype, 1);
    EXPECT_FALSE(dlg.placesBox->fenabled);
    struct Case {
        int32_t type;
        const char* def;
        bool places;
    };
    // Text, the type the dialog starts with, comes last, so its empty default has to replace the
    // "no" left by the case before.
    const Case cases[] = {{9, "2000-01-01", false},
                          {6, "0", true},
                          {3, "0", false},
                          {5, "no", false},
                          {1, "", false}};
    for (const Case& c : cases) {
        dlg.typeBox->setselid(c.type);
        dlg.doClick(dlg.typeBox);
        EXPECT_EQ(dlg.fttype, c.type);
        EXPECT_EQ(dlg.default_, c.def) << c.type;
        EXPECT_EQ(dlg.defaultEdit->gettext(), c.def) << c.type;
        EXPECT_EQ(dlg.placesBox->fenabled, c.places) << c.type;
    }
    EXPECT_EQ(dlg.decplaces, 2);
}

} // namespace
} // namespace qv::test::TQVstrTable_test

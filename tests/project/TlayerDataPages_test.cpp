#include "editors/EditorsFixture.h"

#include "datatables/DataFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TlistBox.h"
#include "data/TQVgrid.h"
#include "data/Tdata.h"
#include "data/TdataLinkLite.h"
#include "data/TdataPage.h"
#include "data/TdataTable.h"
#include "formats/TwriteSHP.h"
#include "foundation/r_colour.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "platform/sys/FileIO.h"
#include "project/TdataLinkPage.h"
#include "project/TdataTablePage.h"
#include "project/Tlayer.h"
#include "project/TlayerFile.h"
#include "project/Tlivelayer.h"
#include "project/Trecent.h"
#include "project/TstyleChoice.h"
#include "project/r_layerPages.h"
#include "support/AsUser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {
namespace {

// A drawing layer of one real file for the layer editor's data pages.
class DataPagesFixture : public EditorsFixture {
protected:
    void SetUp() override {
        EditorsFixture::SetUp();
        r_File::initialization();
    }
    void TearDown() override {
        layer.reset();
        r_File::finalization();
        EditorsFixture::TearDown();
    }

    // A drawing layer of one file holding polygons (two unless told) with a "name" value each.
    Tlayer& drawingLayer(int objects = 2) {
        TgobArray g;
        g.addColumn("name", "", 1);
        g.addColumn("parish", "", 1);
        for (int i = 0; i < objects; ++i)
            g.add(obPolygon, {{0, 0}, {0, 10}, {10, 10}, {0, 0}})
                ->setRawValue(0, "n" + std::to_string(i));
        file = home->path() + "parishes.dra";
        EXPECT_TRUE(r_Dra::SaveDraFile(g, file));
        layer = std::make_unique<Tlayer>();
        layer->styleChoice = std::make_unique<TstyleChoice>();
        layer->ftype = 1;
        layer->fileClass = 1;
        layer->a.push_back(std::make_unique<TlayerFile>(file));
        return *layer;
    }

    std::unique_ptr<Tlayer> layer;
    std::string file;
};

class TdataTablePageTest : public DataPagesFixture {
protected:
    void SetUp() override {
        DataPagesFixture::SetUp();
        page = new TdataTablePage(form.get());
        page->setParent(form.get());
        page->setBounds(0, 0, 500, 300);
        page->onChange = {this, &TdataTablePageTest::changed};
    }
    void TearDown() override {
        delete page;
        DataPagesFixture::TearDown();
    }
    void changed(plat::TObject*) { ++changes; }
    [[nodiscard]] TdataTable& table() const { return *page->dataPage->table; }
    [[nodiscard]] int32_t columnOf(int32_t code) const {
        const auto& codes = table().columnCodes();
        const auto it = std::find(codes.begin(), codes.end(), code);
        return it == codes.end() ? -1 : static_cast<int32_t>(it - codes.begin());
    }

    // Scrolls the grid so that the column is drawn, as the user does with its scroll bar.
    void showColumn(int32_t col) const {
        if (table().grid().scrollIntoView(col, 0))
            table().grid().redraw();
    }

    TdataTablePage* page = nullptr;
    int changes = 0;
};

// A drawing layer's table shows its one file under a header naming it, keeps its display
// options under the file's name and offers the caption and id columns.
TEST_F(TdataTablePageTest, ADrawingIsShownUnderItsFileName) {
    Tlayer& l = drawingLayer();
    ASSERT_TRUE(l.getItem(0)->fvalid);
    page->setLayer(&l);
    EXPECT_EQ(table().fgroup, file);
    EXPECT_EQ(table().fname, file);
    EXPECT_EQ(page->headerText(), file);
    EXPECT_EQ(table().ftype, 1);
    EXPECT_EQ(table().rowCount(), 2);
    EXPECT_GE(columnOf(-10), 0);
    EXPECT_GE(columnOf(-4), 0);
    ASSERT_GE(columnOf(0), 0);
    EXPECT_EQ(table().cell(1, columnOf(0)), "n1");
    EXPECT_EQ(page->dataPage->top(), r_layers::pagePixels(22));
}

// The live layer's table keeps its options in the shared group and says whose attributes
// these are.
TEST_F(TdataTablePageTest, TheLiveLayerUsesTheSharedOptionsGroup) {
    auto live = std::make_unique<Tlivelayer>();
    page->setLayer(live.get());
    EXPECT_EQ(table().fgroup, "data options");
    EXPECT_EQ(page->headerText(), "live layer attributes");
    page->setLayer(nullptr);
}

// An edit in the table goes into the object, marks the file changed and reports one change;
// freeing the layer writes the file back with the new value.
TEST_F(TdataTablePageTest, AnEditIsWrittenBackToTheDrawing) {
    Tlayer& l = drawingLayer();
    page->setLayer(&l);
    EXPECT_FALSE(l.getItem(0)->changed);
    ASSERT_TRUE(table().setCell(0, columnOf(0), "St Mary"));
    EXPECT_TRUE(l.getItem(0)->changed);
    EXPECT_EQ(changes, 1);
    page->setLayer(nullptr);
    layer.reset();
    TgobArray back;
    ASSERT_TRUE(r_Dra::ReadDra(back, file));
    ASSERT_EQ(back.count(), 2);
    EXPECT_EQ(back.getItem(0)->rawValue(0), "St Mary");
    EXPECT_EQ(back.getItem(1)->rawValue(0), "n1");
}

// The edits reach the file as the page closes, while the layer still lives: a crash later loses
// none of them. Each way the page closes writes them once.
TEST_F(TdataTablePageTest, ClosingThePageWritesTheEditsAtOnce) {
    struct Case {
        const char* name;
        std::function<void()> close;
    };
    const Case cases[] = {
        {"another layer shown",
         [this] {
             Tlivelayer live;
             page->setLayer(&live);
             page->setLayer(nullptr);
         }},
        {"no layer shown", [this] { page->setLayer(nullptr); }},
        {"page freed",
         [this] {
             delete page;
             page = nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!page) {
            page = new TdataTablePage(form.get());
            page->setParent(form.get());
            page->setBounds(0, 0, 500, 300);
        }
        Tlayer& l = drawingLayer();
        page->setLayer(&l);
        ASSERT_TRUE(table().setCell(1, columnOf(0), std::string("St ") + c.name));
        c.close();
        EXPECT_FALSE(l.getItem(0)->changed);
        TgobArray back;
        ASSERT_TRUE(r_Dra::ReadDra(back, file));
        ASSERT_EQ(back.count(), 2);
        EXPECT_EQ(back.getItem(1)->rawValue(0), std::string("St ") + c.name);
        EXPECT_EQ(back.getItem(0)->rawValue(0), "n0");
        layer.reset();
    }
    EXPECT_TRUE(reports.empty());
}

// A shapefile keeps no edits: its table is read-only from the start and says why, every column
// of its own refuses a typed value, and closing the page asks nothing of the file.
TEST_F(TdataTablePageTest, AShapefilesAttributesAreReadOnlyBeforeAnythingIsTyped) {
    TgobArray g;
    g.addColumn("name", "", 1);
    Tgob* road = g.add(obLine, Txyvalues{{0, 0}, {10, 10}});
    road->setRawValue(0, "road A");
    TwriteSHP w;
    const std::string shp = home->path() + "roads.shp";
    ASSERT_TRUE(w.Write(g, shp)) << w.ferr;
    layer = std::make_unique<Tlayer>();
    layer->styleChoice = std::make_unique<TstyleChoice>();
    layer->ftype = 6;
    layer->fileClass = 1;
    layer->a.push_back(std::make_unique<TlayerFile>(shp));
    ASSERT_TRUE(layer->getItem(0)->fvalid);

    page->setLayer(layer.get());
    EXPECT_TRUE(table().sourceReadOnly());
    EXPECT_NE(page->readOnlyWhy.find("\"roads.shp\" is a shapefile"), std::string::npos)
        << page->readOnlyWhy;
    EXPECT_EQ(page->dataPage->top(), page->headerHeight());
    EXPECT_GT(page->headerHeight(), r_layers::pagePixels(22)) << "the reason has its room";
    const int32_t columns = static_cast<int32_t>(table().columnCodes().size());
    ASSERT_GT(columns, 1);
    for (int32_t col = 0; col < columns; ++col)
        EXPECT_FALSE(table().setCell(0, col, "typed")) << "column " << col;
    // The file's columns as our writer makes them: ID, CAPTION, STYLE_NUM, then NAME.
    EXPECT_EQ(table().cell(0, columnOf(3)), "road A");
    EXPECT_FALSE(layer->getItem(0)->changed);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(page->writeBack());
    page->setLayer(nullptr);
    EXPECT_TRUE(reports.empty());

    // Shown again after a drawing, each file has its own state.
    Tlayer& d = drawingLayer();
    page->setLayer(&d);
    EXPECT_FALSE(table().sourceReadOnly());
    EXPECT_EQ(page->readOnlyWhy, "");
    EXPECT_TRUE(table().setCell(0, columnOf(0), "St Anne"));
    page->setLayer(nullptr);
}

// A file the user may not write keeps what it held; the user is told, and the edits stay marked
// so that a later save tries again.
TEST_F(TdataTablePageTest, AnUnwritableFileIsToldAndKeepsTheEdits) {
    Tlayer& l = drawingLayer();
    const std::string before = plat::readWholeFile(file).value_or("");
    giveTreeToUnprivileged(home->path());
    std::filesystem::permissions(home->path(), std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::owner_exec);
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    const std::string failed = runUnprivileged([&]() -> std::string {
        page->setLayer(&l);
        if (!table().setCell(0, columnOf(0), "Kirk"))
            return "the cell took no value";
        if (page->writeBack())
            return "answered written";
        if (!l.getItem(0)->changed)
            return "the edits lost their mark";
        if (reports.size() != 1 || reports[0].find(file) == std::string::npos)
            return "the user was not told which file: " + std::to_string(reports.size());
        if (plat::readWholeFile(file).value_or("") != before)
            return "the file changed";
        l.getItem(0)->changed = false;
        page->setLayer(nullptr);
        return {};
    });
    std::filesystem::permissions(home->path(), std::filesystem::perms::owner_all);
    EXPECT_EQ(failed, "");
    EXPECT_EQ(plat::readWholeFile(file).value_or(""), before);
}

// A click on a cell opens a box over it that takes the keys at once with its text selected:
// what the user types replaces the value.
TEST_F(TdataTablePageTest, AClickedCellTakesTheTypedValue) {
    Tlayer& l = drawingLayer();
    page->setLayer(&l);
    app->processMessages();
    showColumn(columnOf(0));
    const TRect r = table().cellRect(1, columnOf(0));
    clickAt(table(), {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    app->processMessages();
    ASSERT_NE(table().editBox(), nullptr);
    EXPECT_EQ(table().editBox()->gettext(), "n1");
    ASSERT_TRUE(table().editBox()->focused());
    hb->typeText("Kirk");
    hb->keyDown(plat::ui::VK_RETURN);
    hb->keyUp(plat::ui::VK_RETURN);
    app->processMessages();
    EXPECT_EQ(table().cell(1, columnOf(0)), "Kirk");
    EXPECT_EQ(table().cell(0, columnOf(0)), "n0");
    EXPECT_TRUE(l.getItem(0)->changed);
    page->setLayer(nullptr);
}

// The cells are drawn on white under the pale yellow header strip.
TEST_F(TdataTablePageTest, CellsAreDrawnOnWhiteUnderTheHeaderStrip) {
    Tlayer& l = drawingLayer();
    page->setLayer(&l);
    form->show();
    app->processMessages();
    showColumn(columnOf(0));
    app->processMessages();
    plat::gfx::Bitmap shot;
    ASSERT_TRUE(hb->capture(*form, shot));
    // The far right of a cell's box, clear of its text, or that much above the first cell.
    auto at = [&](int32_t row, int32_t up) {
        const TRect r = table().cellRect(row, columnOf(0));
        const TPoint p =
            form->screenToClient(table().clientToScreen({r.right - 4, r.top + 4 - up}));
        return static_cast<TColor>(shot.pixel(p.x, p.y) & 0xFFFFFF);
    };
    EXPECT_EQ(at(0, 20), r_colour::FadeColour(0x00FFFF, 0xFFFFFF, 95)) << "the header strip";
    EXPECT_EQ(at(0, 0), 0xFFFFFFu);
    EXPECT_EQ(at(1, 0), 0xFFFFFFu);
    page->setLayer(nullptr);
}

// The wheel over the table scrolls its rows: towards the user down the list, away from the
// user back up to the first row.
TEST_F(TdataTablePageTest, TheWheelScrollsTheRowsBothWays) {
    page->setLayer(&drawingLayer(60));
    form->show();
    app->processMessages();
    auto notch = [&](int32_t away) {
        const TPoint p = table().clientToScreen({table().width() / 2, table().height() / 2});
        hb->mouseMove(p.x, p.y);
        hb->wheel(away);
        app->processMessages();
    };
    const int32_t first = table().cellRect(0, 0).top;
    notch(-1);
    notch(-1);
    EXPECT_LT(table().cellRect(0, 0).top, first) << "the wheel towards the user scrolls down";
    notch(1);
    notch(1);
    EXPECT_EQ(table().cellRect(0, 0).top, first) << "the wheel away from the user scrolls up";
    page->setLayer(nullptr);
}

// An edit of a linked column goes to the linked table and marks it changed, not the drawing.
TEST_F(TdataTablePageTest, ALinkedEditMarksTheLinkedTable) {
    Tlayer& l = drawingLayer();
    l.dataLink = std::make_unique<TdataLinkLite>();
    l.dataLink->setfname(home->writeFile("census.csv", "code,pop\nA1,10\nB2,20\n"));
    ASSERT_NE(l.dataLink->data, nullptr);
    page->setLayer(&l);
    const int32_t pop = columnOf(1001);
    ASSERT_GE(pop, 0);
    EXPECT_EQ(table().cell(1, pop), "20");
    EXPECT_FALSE(l.dataLink->data->fchanged);
    ASSERT_TRUE(table().setCell(1, pop, "25"));
    EXPECT_TRUE(l.dataLink->data->fchanged);
    EXPECT_EQ(l.dataLink->getValue(1, 1), "25");
    EXPECT_FALSE(l.getItem(0)->changed);
    EXPECT_EQ(changes, 0);
}

class TdataLinkPageTest : public DataPagesFixture {
protected:
    void SetUp() override {
        DataPagesFixture::SetUp();
        drawingLayer();
        layer->dataLink = std::make_unique<TdataLinkLite>();
        csv = home->writeFile("census.csv", "code,pop\nA1,10\nB2,20\n");
        page = new TdataLinkPage(form.get());
        page->setParent(form.get());
        page->setBounds(0, 0, 500, 400);
    }
    void TearDown() override {
        delete page;
        DataPagesFixture::TearDown();
        r_sqlite::finalization();
    }
    // Writes the outside tables of the data tests into the home folder; the workbook's path.
    [[nodiscard]] std::string workbook() const {
        EXPECT_EQ(runPython(home->path(), kTablesScript, "'" + home->path() + "'"), "");
        return home->path() + "book.xlsx";
    }
    [[nodiscard]] TdataLinkLite& link() const { return *layer->dataLink; }
    [[nodiscard]] static std::vector<std::string> rows(const TlistBox& list) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < list.items().count(); ++i)
            out.push_back(list.items()[i]);
        return out;
    }
    [[nodiscard]] std::string chosen(const TlistBox& list) const {
        const int32_t i = list.itemIndex();
        return i < 0 ? std::string() : list.items()[i];
    }
    static std::string changedFlag() {
        return r_base::settings().readString("settings", "changed", "");
    }
    // The enabled state of the check box, the table box and both lists.
    [[nodiscard]] std::vector<bool> enabledControls() const {
        return {page->serialBox->enabled(), page->tableBox->enabled(), page->intList->enabled(),
                page->extList->enabled()};
    }

    TdataLinkPage* page = nullptr;
    std::string csv;
};

// The internal list offers the object's own values, then the layer's columns; the stored field
// chooses its row, and a field the layer no longer has falls back to the id.
TEST_F(TdataLinkPageTest, TheInternalFieldChoosesItsRow) {
    struct Case {
        std::string stored;
        std::string row;
        std::string kept;
    };
    const std::vector<Case> cases = {
        {"col_caption", "default caption", "col_caption"},
        {"col_id", "id", "col_id"},
        {"col_stylenum", "style number", "col_stylenum"},
        {"", "id", ""},
        {"parish", "parish", "parish"},
        {"PARISH", "parish", "PARISH"},
        {"ward", "id", "col_id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        link().setInternal(c.stored);
        page->setLayer(layer.get());
        EXPECT_EQ(
            rows(*page->intList),
            (std::vector<std::string>{"default caption", "id", "style number", "name", "parish"}));
        EXPECT_EQ(chosen(*page->intList), c.row);
        EXPECT_EQ(link().finternalField, c.kept);
    }
}

// Opening a table lists its columns with the first as the key, remembers the entry and keeps
// serial order until the box is cleared; choosing rows stores the key fields.
TEST_F(TdataLinkPageTest, OpeningATableFillsTheColumns) {
    page->setLayer(layer.get());
    EXPECT_EQ(enabledControls(), (std::vector<bool>{false, false, false, false}));
    page->openName(csv);
    ASSERT_NE(link().data, nullptr);
    EXPECT_EQ(link().fname, csv);
    EXPECT_EQ(rows(*page->extList), (std::vector<std::string>{"code", "pop"}));
    EXPECT_EQ(chosen(*page->extList), "code");
    EXPECT_EQ(link().fexternalField, "code");
    EXPECT_TRUE(link().fserial);
    EXPECT_EQ(enabledControls(), (std::vector<bool>{true, false, false, false}));
    const auto& recent = r_File::obtainRecent().getGroup("databases");
    EXPECT_NE(std::find(recent.begin(), recent.end(), csv), recent.end());

    page->serialBox->setchecked(false);
    page->doClick(page->serialBox);
    EXPECT_FALSE(link().fserial);
    EXPECT_EQ(enabledControls(), (std::vector<bool>{true, false, true, true}));
    page->intList->setItemIndex(4);
    page->doClick(page->intList);
    EXPECT_EQ(link().finternalField, "parish");
    page->extList->setItemIndex(1);
    page->doClick(page->extList);
    EXPECT_EQ(link().fexternalField, "pop");
    // Showing the page again keeps both choices.
    page->setLayer(layer.get());
    EXPECT_EQ(chosen(*page->intList), "parish");
    EXPECT_EQ(chosen(*page->extList), "pop");
    EXPECT_FALSE(link().fserial);
}

// A file that is not there, and clearing the database, leave the link without a table: serial
// order checked and disabled, no columns, only the open button enabled.
TEST_F(TdataLinkPageTest, AMissingOrClearedDatabaseLeavesNoTable) {
    for (bool clear : {false, true}) {
        SCOPED_TRACE(clear ? "clear database" : "missing file");
        page->setLayer(layer.get());
        page->openName(csv);
        page->serialBox->setchecked(false);
        page->doClick(page->serialBox);
        ASSERT_EQ(rows(*page->extList).size(), 2U);
        if (clear)
            page->clearDatabase();
        else
            page->openName(home->path() + "gone.csv");
        EXPECT_EQ(link().data, nullptr);
        EXPECT_TRUE(link().fserial);
        EXPECT_TRUE(link().fexternalField.empty());
        EXPECT_TRUE(rows(*page->extList).empty());
        EXPECT_TRUE(page->serialBox->checked());
        EXPECT_EQ(enabledControls(), (std::vector<bool>{false, false, false, false}));
        EXPECT_TRUE(page->openBut->enabled());
    }
}

// Every choice on the page marks the project changed, so that it is not lost at exit.
TEST_F(TdataLinkPageTest, EditsMarkTheProjectChanged) {
    page->setLayer(layer.get());
    r_base::clearChanged();
    page->openName(csv);
    EXPECT_EQ(changedFlag(), "yes");
    const std::vector<std::function<void()>> edits = {
        [&] {
            page->serialBox->setchecked(false);
            page->doClick(page->serialBox);
        },
        [&] {
            page->intList->setItemIndex(0);
            page->doClick(page->intList);
        },
        [&] {
            page->extList->setItemIndex(1);
            page->doClick(page->extList);
        },
        [&] { page->clearDatabase(); },
    };
    for (size_t i = 0; i < edits.size(); ++i) {
        SCOPED_TRACE(i);
        r_base::clearChanged();
        edits[i]();
        EXPECT_EQ(changedFlag(), "yes");
    }
}

// A workbook entry naming a sheet opens that sheet; another sheet chosen in the table box takes
// its first column as the key, even where the sheet has a column of the old key's name.
TEST_F(TdataLinkPageTest, AWorkbookSheetIsChosenByName) {
    const std::string book = workbook();
    link().setSerial(false);
    page->setLayer(layer.get());
    page->openName(book + "[Other]");
    ASSERT_NE(link().data, nullptr);
    EXPECT_EQ(link().fname, book);
    EXPECT_EQ(page->tableBox->items().count(), 2);
    EXPECT_EQ(page->tableBox->gettext(), "Other");
    EXPECT_EQ(link().data->ftable, "Other");
    EXPECT_EQ(rows(*page->extList), (std::vector<std::string>{"K"}));
    EXPECT_TRUE(page->tableBox->enabled());

    auto pickSheet = [&](const std::string& sheet) {
        page->tableBox->setItemIndex(page->tableBox->items().indexOf(sheet));
        page->doClick(page->tableBox);
    };
    pickSheet("Parcels");
    EXPECT_EQ(rows(*page->extList), (std::vector<std::string>{"REF", "OWNER"}));
    page->extList->setItemIndex(1);
    page->doClick(page->extList);
    EXPECT_EQ(link().fexternalField, "OWNER");
    pickSheet("Other");
    pickSheet("Parcels");
    EXPECT_EQ(link().fexternalField, "REF");
    EXPECT_EQ(chosen(*page->extList), "REF");
}

} // namespace
} // namespace qv::test

#include "editors/EditorsFixture.h"

#include "data/TdataPage.h"
#include "data/TdataTable.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "project/TdataTablePage.h"
#include "project/Tlayer.h"
#include "project/TlayerFile.h"
#include "project/Tlivelayer.h"
#include "project/Trecent.h"
#include "project/TstyleChoice.h"
#include "project/r_layerPages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace qv::test {
namespace {

class TdataTablePageTest : public EditorsFixture {
protected:
    void SetUp() override {
        EditorsFixture::SetUp();
        r_File::initialization();
        page = new TdataTablePage(form.get());
        page->setParent(form.get());
        page->setBounds(0, 0, 500, 300);
        page->onChange = {this, &TdataTablePageTest::changed};
    }
    void TearDown() override {
        delete page;
        layer.reset();
        r_File::finalization();
        EditorsFixture::TearDown();
    }
    void changed(plat::TObject*) { ++changes; }

    // A drawing layer of one file holding two polygons with a "name" value each.
    Tlayer& drawingLayer() {
        TgobArray g;
        g.addColumn("name", "", 1);
        for (int i = 0; i < 2; ++i)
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
    [[nodiscard]] TdataTable& table() const { return *page->dataPage->table; }
    [[nodiscard]] int32_t columnOf(int32_t code) const {
        const auto& codes = table().columnCodes();
        const auto it = std::find(codes.begin(), codes.end(), code);
        return it == codes.end() ? -1 : static_cast<int32_t>(it - codes.begin());
    }

    TdataTablePage* page = nullptr;
    std::unique_ptr<Tlayer> layer;
    std::string file;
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
    EXPECT_TRUE(table().withDRAcolumns);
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

} // namespace
} // namespace qv::test

// The go-to dialog's faces on the headless screen.

#include "NavFixture.h"

#include "controls/TPickLatLong.h"
#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TeditPlus.h"
#include "foundation/Tunits.h"
#include "objects/r_DraFile.h"
#include "support/Golden.h"
#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace qv::test::TgazDlg_test {
namespace {

class GazDlg : public NavFixture {
protected:
    void TearDown() override {
        dlg.reset();
        NavFixture::TearDown();
    }
    TgazDlg& make(int32_t option) {
        dlg = std::make_unique<TgazDlg>(100, 120, &view, option);
        return *dlg;
    }
    // Runs the dialog's deferred work (the field list is filled 20 ms after initSearch).
    void settle() {
        for (int i = 0; i < 10; ++i) {
            hb->advance(5);
            app->processMessages();
        }
    }
    // The dialog's picture while it is shown.
    plat::gfx::Bitmap picture(TgazDlg& d) {
        plat::gfx::Bitmap out;
        d.show();
        settle();
        EXPECT_TRUE(hb->capture(d, out));
        d.hide();
        return out;
    }
    [[nodiscard]] std::vector<std::string> keys() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < dlg->listBox2->count(); ++i)
            out.push_back(dlg->resultKey(dlg->listBox2->getID(i)));
        return out;
    }

    std::unique_ptr<TgazDlg> dlg;
};

TEST_F(GazDlg, EachFaceHasItsSize) {
    struct Case {
        int32_t option;
        int32_t projection;
        int32_t w, h;
    };
    const Case cases[] = {{1, 0, 300, 60},  {2, 0, 300, 194}, {2, 100, 300, 170},
                          {3, 0, 600, 428}, {5, 0, 300, 60},  {6, 0, 450, 400},
                          {7, 0, 300, 60},  {8, 0, 300, 428}, {9, 0, 450, 80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.option) + " " + std::to_string(c.projection));
        projection->setSystem(c.projection, 27700);
        TgazDlg& d = make(c.option);
        EXPECT_EQ(d.width(), c.w);
        EXPECT_EQ(d.height(), c.h);
        EXPECT_EQ(d.left(), 100);
        EXPECT_EQ(d.top(), 120);
        // Off the national grid there is no grid-reference field.
        if (c.option == 2) {
            EXPECT_EQ(d.NGedit != nullptr, c.projection == 0);
        }
        // The list faces accept by a choice; the others with OK beside Cancel.
        const bool list = c.option == 3 || c.option == 6 || c.option == 8;
        EXPECT_EQ(d.okBut->visible(), !list);
        EXPECT_EQ(d.cancelBut->left() + d.cancelBut->width(), list ? c.w - 4 : d.okBut->left() - 2);
    }
    // Above its anchor: the bottom 18 pixels below it.
    TgazDlg& d = make(9);
    d.setAbove(true);
    EXPECT_EQ(d.top() + d.height(), 120 + 18);
    EXPECT_TRUE(d.fabove);
}

TEST_F(GazDlg, TheCoordinateFieldsFollowEachOther) {
    TgazDlg& d = make(2);
    // The view's centre, its grid reference and its place in degrees.
    EXPECT_EQ(d.xedit->gettext(), "250000");
    EXPECT_EQ(d.yedit->gettext(), "500000");
    EXPECT_EQ(d.NGedit->gettext(), "NX500000");
    EXPECT_DOUBLE_EQ(d.latEdit->fdecdegrees, 54);
    EXPECT_DOUBLE_EQ(d.longEdit->fdecdegrees, 0.5);

    // X typed: the grid reference and the degrees follow.
    d.xedit->setText("350000");
    EXPECT_EQ(d.NGedit->gettext(), "NY500000");
    EXPECT_DOUBLE_EQ(d.longEdit->fdecdegrees, 1.5);
    // Something that is not a number changes nothing else.
    d.yedit->setText("north");
    EXPECT_EQ(d.NGedit->gettext(), "NY500000");
    EXPECT_DOUBLE_EQ(d.latEdit->fdecdegrees, 54);

    // A grid reference typed: X and Y in whole metres, and the degrees.
    d.NGedit->setText("SJ123456");
    EXPECT_EQ(d.xedit->gettext(), "312300");
    EXPECT_EQ(d.yedit->gettext(), "345600");
    EXPECT_DOUBLE_EQ(d.longEdit->fdecdegrees, 1.123);
    EXPECT_DOUBLE_EQ(d.latEdit->fdecdegrees, 52.456);
    d.NGedit->setText("not a reference");
    EXPECT_EQ(d.xedit->gettext(), "312300");

    // Degrees changed: X, Y and the grid reference follow.
    d.latEdit->setangle(51.5);
    d.doLatLong(d.latEdit);
    EXPECT_EQ(d.yedit->gettext(), "250000");
    EXPECT_EQ(d.xedit->gettext(), "312300");
    EXPECT_EQ(d.NGedit->gettext(), Tunits::OrdnanceSurveyStr(312300, 250000, 81));
    EXPECT_DOUBLE_EQ(d.lat, 51.5);
}

TEST_F(GazDlg, AConversionThatFailsOnOpeningLeavesTheDefaultPlace) {
    view.centrex = -2500000; // west of what the converter takes
    TgazDlg& d = make(2);
    EXPECT_DOUBLE_EQ(d.latEdit->fdecdegrees, 55);
    EXPECT_DOUBLE_EQ(d.longEdit->fdecdegrees, 0);
    // Degrees outside the grid's area leave X and Y as they are.
    d.longEdit->setangle(-30);
    d.doLatLong(d.longEdit);
    EXPECT_EQ(d.xedit->gettext(), "-2500000");
}

TEST_F(GazDlg, ScaleNameAndWordFaces) {
    TgazDlg& scale = make(7);
    EXPECT_EQ(scale.xedit->gettext(), "10000");
    EXPECT_EQ(scale.yedit, nullptr);
    TgazDlg& words = make(9);
    EXPECT_EQ(words.xedit->gettext(), "");
    EXPECT_NE(words.markerBox, nullptr);
    TgazDlg& name = make(1);
    EXPECT_EQ(name.edit->getText(), "");
}

TEST_F(GazDlg, TheGazetteerPickShowsTheNamesAndAnswersTheRow) {
    TgazDlg& d = make(6);
    d.setList({"Ben=1,2,3", "Pen y Fan=4,5,6", "no equals sign"});
    ASSERT_EQ(d.listBox->count(), 3);
    EXPECT_EQ(d.listBox->items()[1], "Pen y Fan");
    EXPECT_EQ(d.listBox->items()[2], "no equals sign");
    hb->script([this] { clickRow(*dlg->listBox, 1); }, 20);
    EXPECT_EQ(d.showModal(), plat::ui::mrOk);
    EXPECT_EQ(d.resultid, 1);
}

TEST_F(GazDlg, TheNameFieldFaceOffersTheDrawingsColumns) {
    TgobArray g;
    g.getColumns().findOrAdd("NAME", 1);
    g.getColumns().findOrAdd("height", 1);
    point(g, "a", 1, 1, {"x", "1"});
    const std::string file = home->path() + "/places.dra";
    ASSERT_TRUE(r_Dra::SaveDraFile(g, file));
    TgazDlg& d = make(5);
    EXPECT_EQ(d.resultid, -10);
    d.setcap(file);
    std::vector<std::string> texts;
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < d.colBox->items().count(); ++i) {
        texts.push_back(d.colBox->items()[i]);
        ids.push_back(d.colBox->getID(i));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"default caption", "id", "NAME", "height"}));
    EXPECT_EQ(ids, (std::vector<int32_t>{-10, -4, 0, 1}));
    EXPECT_EQ(d.resultid, -10);
    d.colBox->setIndex(2);
    d.doColChange(d.colBox);
    EXPECT_EQ(d.resultid, 0);
}

class GazSearch : public GazDlg {
protected:
    void SetUp() override {
        GazDlg::SetUp();
        live.getColumns().findOrAdd("kind", 1);
        point(live, "Oak", 1000, 1000, {"Tree"});
        point(live, "ash", 5000, 6000, {"tree"});
        point(live, "oak", 3000, 2000, {"tree"});
        point(live, "Birch", 7000, 7000, {"shrub"});
    }
    TgazDlg& single() {
        TgazDlg& d = make(3);
        d.initSearch(&live);
        d.show();
        settle();
        return d;
    }
    TgobArray live;
};

TEST_F(GazSearch, KeysAreGroupedAndSortedWithoutLetterCaseAndFilteredWithIt) {
    TgazDlg& d = single();
    ASSERT_EQ(d.listBox->count(), 5);
    EXPECT_EQ(d.listBox->items()[4], "data: kind");
    // No field chosen: no result, whatever the filter.
    d.filterEdit->setText("a");
    EXPECT_TRUE(keys().empty());
    d.filterEdit->setText("");

    chooseFields(d, {"default caption"});
    EXPECT_EQ(keys(), (std::vector<std::string>{"ash", "Birch", "Oak"}));
    EXPECT_EQ(d.resultRec(d.listBox2->getID(2))->indices, (std::vector<int32_t>{0, 2}));
    // The filter text must occur in each object's key as typed: another letter case excludes.
    d.filterEdit->setText("b");
    EXPECT_TRUE(keys().empty());
    d.filterEdit->setText("O");
    EXPECT_EQ(keys(), (std::vector<std::string>{"Oak"}));
    EXPECT_EQ(d.resultRec(d.listBox2->getID(0))->indices, (std::vector<int32_t>{0}));
    d.filterEdit->setText("o");
    EXPECT_EQ(keys(), (std::vector<std::string>{"oak"}));
    EXPECT_EQ(d.resultRec(d.listBox2->getID(0))->indices, (std::vector<int32_t>{2}));
    d.filterEdit->setText("");

    // Two fields: their values joined by ",", in list order.
    chooseFields(d, {"default caption", "data: kind"});
    EXPECT_EQ(keys(), (std::vector<std::string>{"ash,tree", "Birch,shrub", "Oak,Tree"}));
    chooseFields(d, {"object type", "style number"});
    ASSERT_EQ(keys().size(), 1u);
}

TEST_F(GazSearch, ChoosingARowGivesItsBoxObjectsAndRecord) {
    TgazDlg& d = single();
    TgobArray results;
    d.results = &results;
    chooseFields(d, {"default caption"});
    click(*d.selBox);
    settle();
    EXPECT_TRUE(d.selOnGoTo);
    d.getsearchresult(d.listBox2->getID(2));
    EXPECT_EQ(d.modalResult(), plat::ui::mrOk);
    EXPECT_EQ(d.x1, 1000);
    EXPECT_EQ(d.y1, 1000);
    EXPECT_EQ(d.x2, 3000);
    EXPECT_EQ(d.y2, 2000);
    ASSERT_EQ(results.getcount(), 2);
    EXPECT_EQ(results.getItem(1), live.getItem(2));
    ASSERT_NE(d.gotoRec, nullptr);
    EXPECT_TRUE(d.gotoRec->asSelect);
    EXPECT_FALSE(d.gotoRec->asMarkers);
    // A row that is not there closes with Cancel.
    d.setModalResult(0);
    d.getsearchresult(99);
    EXPECT_EQ(d.modalResult(), plat::ui::mrCancel);
    EXPECT_EQ(results.getcount(), 0);
    results.clear();
}

TEST_F(GazSearch, OverAllLayersFieldsAreMatchedByNameAndIndicesRunOn) {
    Tlayers layers;
    TgobArray roads;
    TgobArray other;
    addLayer(layers, "roads", roads);
    addLayer(layers, "other", other);
    roads.getColumns().findOrAdd("ref", 1);
    roads.getColumns().findOrAdd("KIND", 1);
    point(roads, "A1", 8000, 8000, {"a1", "tree"});
    other.getColumns().findOrAdd("ref", 1);
    point(other, "B2", 9000, 9000, {"b2"});
    TgazDlg& d = make(3);
    d.initSearch(&layers, &live);
    d.show();
    settle();
    EXPECT_EQ(d.columnList, (std::vector<std::string>{"kind", "ref"}));
    chooseFields(d, {"data: kind"});
    // "KIND" of the roads is "kind"; the other layer has no such column and gives no value.
    EXPECT_EQ(keys(), (std::vector<std::string>{"", "shrub", "Tree"}));
    const TsearchRec* trees = d.resultRec(d.listBox2->getID(2));
    EXPECT_EQ(trees->indices, (std::vector<int32_t>{0, 1, 2, 4}));
    EXPECT_EQ(d.resultRec(d.listBox2->getID(0))->indices, std::vector<int32_t>{5});

    // The select option gives no record here; the objects come from every layer.
    TgobArray results;
    d.results = &results;
    click(*d.selBox);
    settle();
    d.getsearchresult(d.listBox2->getID(2));
    EXPECT_EQ(d.gotoRec, nullptr);
    ASSERT_EQ(results.getcount(), 4);
    EXPECT_EQ(results.getItem(3), roads.getItem(0));
    EXPECT_EQ(d.x2, 8000);
    results.clear();
}

TEST_F(GazSearch, TheRefreshKeepsLinearTimeOnManyKeys) {
    // Every object its own key: a scan per key would grow with the square of the count.
    auto fill = [](TgobArray& g, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            point(g, "k" + std::to_string(i * 7919 % n), i, i);
    };
    auto timed = [this](TgobArray& g) {
        return [this, &g] {
            TgazDlg d(0, 0, &view, 3);
            d.initSearch(&g);
            d.filter = {-10};
            const double seconds = cpuSeconds([&] { d.RefreshSearch(); });
            EXPECT_EQ(d.listBox2->count(), g.getcount());
            return seconds;
        };
    };
    TgobArray small, large;
    fill(small, 2000);
    fill(large, 16000);
    // Eight times the objects: linear work takes about eight times as long, quadratic 64.
    (void)expectRatioBelow(timed(small), timed(large), 30.0, 3, "eight times the objects");
}

TEST_F(GazSearch, TheCoordinateAndSearchFacesLookAsBefore) {
    projection->setSystem(0, 27700);
    TgazDlg& coord = make(2);
    expectGolden(picture(coord), "navigation_goto_coordinate_golden.png", 40, 150);
    TgazDlg& d = single();
    chooseFields(d, {"default caption"});
    expectGolden(picture(d), "navigation_goto_search_golden.png", 40, 300);
}

} // namespace
} // namespace qv::test::TgazDlg_test

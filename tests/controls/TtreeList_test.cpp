#include "ControlsFixture.h"

#include "controls/TtreeList.h"
#include "foundation/Tos.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Application.h"
#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace qv::test::TtreeList_test {
namespace {

using namespace plat::ui;
using plat::TStringList;

class TtreeListTest : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        tl = new TtreeList(form.get());
        tl->setBounds(10, 10, 220, 260);
        app->processMessages();
    }
    // Groups "g0", "g1", ... each with the given sub-item captions.
    void fill(const std::vector<std::vector<std::string>>& groups) {
        for (std::size_t i = 0; i < groups.size(); ++i) {
            auto* sub = new TStringList();
            for (const auto& s : groups[i])
                sub->add(s);
            tl->add("g" + std::to_string(i), sub);
        }
        tl->refresh();
        app->processMessages();
    }
    // A click on the row (a press and release at its middle).
    void clickRow(int32_t row) {
        const TRect r = tl->itemRect(row);
        const TPoint p = tl->clientToScreen({r.left + 40, (r.top + r.bottom) / 2});
        hb->click(p.x, p.y);
        app->processMessages();
    }
    [[nodiscard]] std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < tl->count(); ++i)
            out.push_back(tl->items()[i]);
        return out;
    }
    [[nodiscard]] std::vector<int64_t> ids() const {
        std::vector<int64_t> out;
        for (int32_t i = 0; i < tl->count(); ++i)
            out.push_back(tl->rowId(i));
        return out;
    }

    TtreeList* tl = nullptr;
};

TEST_F(TtreeListTest, ClickingGroupsOpensOneAtATime) {
    fill({{"a", "b"}, {"c"}, {"d", "e", "f"}});
    int clicks = 0;
    struct Counter : plat::TObject {
        int* n;
        explicit Counter(int* c) : n(c) {}
        void hit(plat::TObject*) { ++*n; }
    } counter(&clicks);
    tl->onClick = {&counter, &Counter::hit};
    EXPECT_EQ(ids(), (std::vector<int64_t>{0, 100000, 200000}));

    clickRow(0);
    EXPECT_EQ(rows(), (std::vector<std::string>{"g0", "a", "b", "g1", "g2"}));
    EXPECT_EQ(ids(), (std::vector<int64_t>{0, 1, 2, 100000, 200000}));
    EXPECT_EQ(tl->selected(), "g0");
    EXPECT_EQ(tl->findex, 0);
    EXPECT_EQ(tl->fsubIndex, -1);

    // Another group opens and the first closes.
    clickRow(4);
    EXPECT_EQ(rows(), (std::vector<std::string>{"g0", "g1", "g2", "d", "e", "f"}));
    EXPECT_EQ(ids(), (std::vector<int64_t>{0, 100000, 200000, 200001, 200002, 200003}));
    EXPECT_EQ(tl->selected(), "g2");

    // The open group closes on a click and nothing is selected.
    clickRow(2);
    EXPECT_EQ(rows(), (std::vector<std::string>{"g0", "g1", "g2"}));
    EXPECT_EQ(tl->selected(), "");
    EXPECT_EQ(tl->findex, -1);
    EXPECT_EQ(clicks, 3);
}

TEST_F(TtreeListTest, SubItemsSelectAndListBackwards) {
    fill({{"a"}, {"b"}, {"a", "b", "c"}, {}});
    clickRow(2);
    // The second sub-item of the third group.
    clickRow(4);
    EXPECT_EQ(tl->selected(), "g2");
    EXPECT_EQ(tl->subSelected(), "b");
    EXPECT_EQ(tl->fitemindex, 4);
    EXPECT_EQ(tl->lastItemIndex, 4);

    // The selection survives a rebuild, wherever the row lands.
    tl->backwardSubList = true;
    tl->refresh();
    EXPECT_EQ(rows(), (std::vector<std::string>{"g0", "g1", "g2", "c", "b", "a", "g3"}));
    EXPECT_EQ(ids(), (std::vector<int64_t>{0, 100000, 200000, 200003, 200002, 200001, 300000}));
    EXPECT_EQ(tl->fitemindex, 4);
    EXPECT_EQ(tl->subSelected(), "b");

    // A group row clears the sub-item; a group without sub-items opens without rows.
    clickRow(6);
    EXPECT_EQ(tl->subSelected(), "");
    EXPECT_EQ(tl->selected(), "g3");
    EXPECT_TRUE(tl->fopen);
    EXPECT_EQ(rows(), (std::vector<std::string>{"g0", "g1", "g2", "g3"}));

    // setIndex opens the group exactly when its index is 0 or more.
    tl->setIndex(1, 0);
    EXPECT_EQ(rows(), (std::vector<std::string>{"g0", "g1", "b", "g2", "g3"}));
    EXPECT_EQ(tl->fitemindex, 2);
    tl->setIndex(-1, -1);
    EXPECT_EQ(tl->count(), 4);
    EXPECT_FALSE(tl->fopen);
}

TEST_F(TtreeListTest, DoubleClickOnAGroupLeavesItOpen) {
    fill({{"a", "b"}, {"c"}});
    struct Counter : plat::TObject {
        int n = 0;
        void hit(plat::TObject*) { ++n; }
    } doubles;
    tl->onDblClick = {&doubles, &Counter::hit};
    const TRect r = tl->itemRect(1);
    const TPoint p = tl->clientToScreen({r.left + 40, (r.top + r.bottom) / 2});
    hb->click(p.x, p.y);
    hb->click();
    app->processMessages();
    ASSERT_EQ(doubles.n, 1);
    EXPECT_EQ(rows(), (std::vector<std::string>{"g0", "g1", "c"}));
    // A later single click still closes it.
    hb->advance(1000);
    clickRow(1);
    EXPECT_EQ(rows(), (std::vector<std::string>{"g0", "g1"}));
}

TEST_F(TtreeListTest, GivenTreeOutlivesTheList) {
    auto tree = std::make_unique<TStringList>();
    std::vector<std::unique_ptr<TStringList>> subs;
    for (int i = 0; i < 3; ++i) {
        subs.push_back(std::make_unique<TStringList>());
        subs.back()->add("v" + std::to_string(i));
        tree->addObject("file " + std::to_string(i), subs.back().get());
    }
    // The list's own tree with an owned sub-list goes when the host's tree comes in.
    auto* owned = new TStringList();
    owned->add("x");
    tl->add("own", owned);
    tl->setTree(tree.get());
    EXPECT_FALSE(tl->fowned);
    EXPECT_EQ(rows(), (std::vector<std::string>{"file 0", "file 1", "file 2"}));
    clickRow(1);
    EXPECT_EQ(tl->count(), 4);
    // Clearing a borrowed tree empties the rows only.
    tl->clear();
    EXPECT_EQ(tl->count(), 0);
    EXPECT_EQ(tree->count(), 3);
    tl->refresh();
    delete tl;
    tl = nullptr;
    ASSERT_EQ(tree->count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tree->objects(i), subs[static_cast<std::size_t>(i)].get());
        EXPECT_EQ(subs[static_cast<std::size_t>(i)]->strings(0), "v" + std::to_string(i));
    }
}

TEST_F(TtreeListTest, IdsPastThirtyTwoBitsAndTheSubItemLimit) {
    // 30,000 groups: ids past 2^31 stay distinct; a group of 100,001 sub-items lists 99,999 of
    // them and logs the two it left out, so no sub-item carries the next group's id.
    auto* big = new TStringList();
    for (int j = 0; j < 100001; ++j)
        big->add("s" + std::to_string(j));
    for (int i = 0; i < 30000; ++i)
        tl->add("g" + std::to_string(i), i == 29998 ? big : nullptr);
    tl->setIndex(29998, 99998);
    ASSERT_EQ(tl->count(), 30000 + 99999);
    EXPECT_EQ(tl->rowId(29998), int64_t{29998} * 100000);
    EXPECT_EQ(tl->rowId(29999), int64_t{29998} * 100000 + 1);
    EXPECT_EQ(tl->rowId(29998 + 99999), int64_t{29998} * 100000 + 99999);
    EXPECT_EQ(tl->rowId(tl->count() - 1), int64_t{29999} * 100000);
    EXPECT_EQ(tl->fitemindex, 29998 + 99999);
    EXPECT_EQ(tl->subSelected(), "s99998");
    EXPECT_TRUE(logged("2 sub-items left out"));
}

// Opening groups and scrolling a tree of thousands of rows costs in proportion to the rows: the
// time for four times the rows stays well under the sixteen times a quadratic cost would take.
TEST_F(TtreeListTest, LargeTreeScrollsAndOpensInLinearTime) {
    auto run = [&](int groups) {
        return [&, groups] {
            auto* t = new TtreeList(form.get());
            t->setBounds(10, 10, 220, 260);
            for (int i = 0; i < groups; ++i) {
                auto* sub = new TStringList();
                for (int j = 0; j < 5; ++j)
                    sub->add("version " + std::to_string(j));
                t->add("drawing " + std::to_string(i), sub);
            }
            const double s = qv::test::cpuSeconds([&] {
                t->refresh();
                for (int k = 0; k < 20; ++k) {
                    const int g = k * (groups / 20);
                    t->setIndex(g, k % 5);
                    t->setTopIndex(t->fitemindex);
                    plat::gfx::Bitmap out;
                    (void)hb->capture(*form, out);
                }
                for (int top = 0; top < t->count(); top += 13)
                    t->setTopIndex(top);
                app->processMessages();
            });
            EXPECT_EQ(t->count(), groups + 5);
            delete t;
            return s;
        };
    };
    (void)run(500)();
    const double ratio =
        qv::test::expectRatioBelow(run(4000), run(16000), 9.0, 3, "4 000 and 16 000 groups");
    RecordProperty("ratio", std::to_string(ratio));
}

TEST_F(TtreeListTest, GoldenOpenGroup) {
    fill({{"version 1", "version 2"}, {"12 May 10:04", "11 May 17:30", "9 May 08:12"}, {}});
    tl->setBounds(10, 10, 200, 150);
    clickRow(1);
    clickRow(3);
    app->processMessages();
    expectMatchesGolden(shotPart(TRect{10, 10, 210, 160}), "controls_tree_list_golden.png", 40, 10);
}

} // namespace
} // namespace qv::test::TtreeList_test

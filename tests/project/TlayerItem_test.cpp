/*
 * Drives layer rows of a side panel through a simulated pointer and clock, then checks their menu
 * timing, hit zones, drag reports, menu content and painting. The fixture builds three layers with
 * one row each, and wires the rows' callbacks to members that record drops and drag starts or
 * stand in for the open editor. Tests move the pointer, advance the clock and process messages, in
 * that order, before reading a row's state. Rows point into the layers, so layers outlive rows.
 */
#include "controls/SidePanelFixture.h"

#include "controls/TmenuItem3.h"
#include "controls/TquickMenu.h"
#include "controls/r_sidePanel_p.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Screen.h"
#include "project/Tlayer.h"
#include "project/TlayerFile.h"
#include "project/TlayerItem.h"
#include "project/Tlayers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qv::test {
namespace {

using sidepanel::gp;

// Three layers (index 0 the bottom) shown as rows stacked top layer first on the form, 200
// pixels wide.
class TlayerItemTest : public SidePanelFixture {
public:
    void dropped(plat::TObject* sender) {
        // A release outside the rows arrives as a null sender; the cast keeps it null, so it is
        // still recorded as an entry.
        drops.push_back(dynamic_cast<TlayerItem*>(sender));
        ++dropCount;
    }
    void started(plat::TObject* sender) { starts.push_back(dynamic_cast<TlayerItem*>(sender)); }
    void chosen(plat::TObject* sender) {
        if (auto* mi = dynamic_cast<TmenuItem3*>(sender))
            menuIds.push_back(mi->id);
    }
    void hideEditor(plat::TObject*) { editorOn = nullptr; }

protected:
    // The base set-up comes first because the rows are built on its form and the messages run
    // through its app.
    void SetUp() override {
        SidePanelFixture::SetUp();
        layers = std::make_unique<Tlayers>();
        for (int i = 0; i < 3; ++i) {
            Tlayer* l = layers->getLayer(layers->add());
            l->name = "layer " + std::to_string(i);
            l->ftype = 1;
            l->fileClass = 1;
        }
        rowH = gp(18);
        // Counts down while inserting at the front, so rows[i] ends up holding layer i although
        // layer 2 is placed first, at y = 0.
        for (int i = 2; i >= 0; --i) {
            auto row = std::make_unique<TlayerItem>(form.get());
            row->index = i;
            row->setLayer(layers->getLayer(i));
            row->setBounds(0, (2 - i) * rowH, 200, rowH);
            row->onDrop = {this, &TlayerItemTest::dropped};
            row->onStartDrop = {this, &TlayerItemTest::started};
            row->onMenu = {this, &TlayerItemTest::chosen};
            row->onHideEditor = {this, &TlayerItemTest::hideEditor};
            // Reads the member at each call, so a test can change editorOn after set-up and the
            // row sees it.
            row->editorLayer = [this] { return editorOn; };
            rows.insert(rows.begin(), std::move(row));
        }
        app->processMessages();
    }
    // Tears down in reverse order of dependence: rows refer to the layers and to the form, so they
    // go before both.
    void TearDown() override {
        rows.clear();
        layers.reset();
        SidePanelFixture::TearDown();
    }
    // The top of row i (layer index i) on the form.
    [[nodiscard]] int32_t top(int i) const { return (2 - i) * rowH; }
    // A point on the arrow of row i.
    [[nodiscard]] TPoint arrow(int i) const { return {200 - gp(8), top(i) + rowH / 2}; }
    // Places the pointer on the arrow of row i, lets ms milliseconds pass, then processes messages
    // so that whatever fell due takes effect.
    void rest(int i, uint32_t ms) {
        moveTo(arrow(i).x, arrow(i).y);
        hb->advance(ms);
        app->processMessages();
    }

    std::unique_ptr<Tlayers> layers;
    std::vector<std::unique_ptr<TlayerItem>> rows;
    int32_t rowH = 18;
    // Layer the pretended editor is showing, or null when it is closed; hideEditor resets it.
    const Tlayer* editorOn = nullptr;
    std::vector<TlayerItem*> drops;
    int dropCount = 0;
    std::vector<TlayerItem*> starts;
    std::vector<int32_t> menuIds;
};

TEST_F(TlayerItemTest, theMenuOpensOnlyAfterThePointerRestsOnTheArrow) {
    // The map page keeps the point where the menu opened for pickers and editors.
    std::vector<TPoint> stored;
    rows[1]->onMenuPoint = [&stored](const TPoint& p) { stored.push_back(p); };
    rest(1, 20);
    EXPECT_EQ(rows[1]->qm, nullptr) << "one tick only counts";
    // Together with the 20 ms above the pointer has now rested 60 ms, which is enough for the
    // menu.
    hb->advance(40);
    app->processMessages();
    ASSERT_NE(rows[1]->qm, nullptr);
    EXPECT_EQ(rows[1]->qm->root, rows[1]->root.get());
    // The row is gp(18) high, so the y term is 0: the menu point is 2 pixels in from the right
    // edge, at the row's top.
    EXPECT_EQ(rows[1]->menuPoint, rows[1]->clientToScreen({200 - 2, rowH - gp(18)}));
    EXPECT_EQ(stored, std::vector<TPoint>{rows[1]->menuPoint});

    // Moving off the arrow within the row closes it.
    moveTo(100, top(1) + rowH / 2);
    EXPECT_EQ(rows[1]->qm, nullptr);
    EXPECT_EQ(rows[1]->timer, nullptr);
}

TEST_F(TlayerItemTest, aPointerMovingOnEveryTickKeepsTheMenuClosed) {
    for (int step = 0; step < 15; ++step) {
        // The y offset cycles through -1, 0, 1, so every step lands on a new point still on the
        // arrow. Over 15 steps of 20 ms, 300 ms pass without the pointer ever resting.
        moveTo(arrow(0).x - (step % 2), arrow(0).y + (step % 3) - 1);
        hb->advance(20);
        app->processMessages();
        ASSERT_EQ(rows[0]->qm, nullptr) << "step " << step;
    }
}

TEST_F(TlayerItemTest, noMenuWithinASecondOfClosingTheEditorNorWhileItShowsThisLayer) {
    rows[2]->markHidden();
    // 900 + 80 = 980 ms after the editor closed, still within the second, so neither a menu nor a
    // timer may exist.
    hb->advance(900);
    rest(2, 80);
    EXPECT_EQ(rows[2]->qm, nullptr);
    EXPECT_EQ(rows[2]->timer, nullptr);
    hb->advance(100);
    // No timer was left running, so passing time alone is not relied on: a one-pixel move at 1080
    // ms gives the row a fresh pointer event, and 80 ms of rest follow.
    moveTo(arrow(2).x - 1, arrow(2).y);
    hb->advance(80);
    app->processMessages();
    EXPECT_NE(rows[2]->qm, nullptr) << "a second after the editor closed";

    // The editor on this row's layer: no menu. On another layer: it is hidden first.
    moveTo(100, 250);
    editorOn = rows[0]->flayer;
    rest(0, 100);
    EXPECT_EQ(rows[0]->qm, nullptr);
    EXPECT_EQ(editorOn, rows[0]->flayer);
    // Row 1 shows another layer than the editor, so onHideEditor runs and clears editorOn before
    // the menu opens.
    rest(1, 100);
    EXPECT_EQ(editorOn, nullptr);
    EXPECT_NE(rows[1]->qm, nullptr);
}

TEST_F(TlayerItemTest, hitZonesFollowThePointerAndTheLayersValidity) {
    struct Case {
        int32_t x, y;
        bool valid;
        int32_t hit;
    };
    const int32_t mid = top(1) + rowH / 2;
    // Expected hits: 1 is the box, which counts only on a valid layer; 2 is the text area, valid
    // or not; 0 is a spot in the row outside both, such as the left margin or the top pixel row.
    // The first two cases use the same point, so validity alone changes the result.
    for (const Case& c : {Case{gp(10), mid, true, 1}, Case{gp(10), mid, false, 0},
                          Case{gp(60), mid, true, 2}, Case{gp(60), mid, false, 2},
                          Case{gp(2), mid, true, 0}, Case{gp(60), top(1) + 1, true, 0}}) {
        rows[1]->flayer->valid = c.valid;
        moveTo(c.x, c.y);
        EXPECT_EQ(rows[1]->hit, c.hit) << c.x << "," << c.y << " valid " << c.valid;
        EXPECT_EQ(app->screen().cursor(), c.hit > 0 ? plat::ui::crHandPoint : plat::ui::crDefault);
    }
    moveTo(300, 250);
    EXPECT_EQ(rows[1]->hit, -1);
}

TEST_F(TlayerItemTest, aDragReportsTheRowUnderThePointerAndItsUpperHalf) {
    struct Case {
        int target; // row index under the release point, -1 outside every row
        int32_t dy; // offset into the target row
        bool topHalf;
        plat::ui::TCursor cursor;
    };
    // Row 1 is the one dragged. Over itself the cursor refuses, yet the release still reports that
    // row; below all rows it reports null. Row 0 gives true at 2 pixels and false at rowH - 2,
    // while the top row, index 2, gives false even at 2 pixels.
    for (const Case& c : {Case{2, 2, false, plat::ui::crDrag}, Case{0, 2, true, plat::ui::crDrag},
                          Case{0, rowH - 2, false, plat::ui::crDrag},
                          Case{1, 2, true, plat::ui::crNo}, Case{-1, 0, false, plat::ui::crNo}}) {
        drops.clear();
        starts.clear();
        // Clears the flags left by the previous case, so a true value can only come from this
        // drag.
        for (auto& r : rows)
            r->overTopHalf = false;
        moveTo(100, top(1) + rowH / 2);
        down();
        ASSERT_EQ(starts, std::vector<TlayerItem*>{rows[1].get()});
        const int32_t y = c.target < 0 ? 250 : top(c.target) + c.dy;
        moveTo(90, y);
        moveTo(100, y);
        EXPECT_EQ(app->screen().cursor(), c.cursor) << "target " << c.target;
        TlayerItem* expected = c.target < 0 ? nullptr : rows[static_cast<size_t>(c.target)].get();
        if (expected) {
            EXPECT_EQ(expected->overTopHalf, c.topHalf) << "target " << c.target;
        }
        up();
        ASSERT_EQ(drops.size(), 1U);
        EXPECT_EQ(drops[0], expected) << "target " << c.target;
        EXPECT_FALSE(rows[1]->dragging);
    }

    // A press on the box or the arrow starts no drag.
    starts.clear();
    moveTo(gp(10), top(1) + rowH / 2);
    down();
    up();
    moveTo(arrow(1).x, arrow(1).y);
    down();
    up();
    EXPECT_TRUE(starts.empty());
}

// The menu as a line of ids: "|" for a separator, a sub-menu's ids in brackets.
std::string shownIds(const TmenuItem3& root) {
    // Goes one level deep and leaves out the parent's own id: item 10 ending a group, then item 1,
    // then a parent of 8 and 81 gives "10 | 1 [8 81]".
    std::string out;
    for (const auto& mi : root.items) {
        if (!out.empty())
            out += " ";
        if (mi->items.empty()) {
            out += std::to_string(mi->id);
        } else {
            std::string sub;
            for (const auto& s : mi->items)
                sub += (sub.empty() ? "" : " ") + std::to_string(s->id);
            out += "[" + sub + "]";
        }
        if (mi->endOfGroup)
            out += " |";
    }
    return out;
}

TEST_F(TlayerItemTest, theMenuFollowsTheLayersKindAndTheLiveLayer) {
    Tlayer live;
    live.fIsLive = true;
    live.fLiveG = std::make_unique<TgobArray>();
    // fg is a plain pointer to the array that fLiveG owns, so filling or clearing it changes the
    // live layer's objects.
    live.fg = live.fLiveG.get();
    layers->livelayer = &live;
    struct Case {
        const char* what;
        int32_t ftype, fileClass, predefined, files;
        bool liveObjects;
        int index;
        std::string ids;
    };
    // Item 7 needs objects in the live layer, but the GeoPackage row lacks it even so. Item 4 is
    // missing on the top layer and item 5 on the bottom one.
    const std::vector<Case> cases = {
        {"drawing, empty live layer", 1, 1, 0, 1, false, 1, "10 | 1 2 15 4 5 9 6 [8 81] | 13"},
        {"drawing, live layer with objects", 1, 1, 0, 1, true, 1,
         "10 | 1 2 15 4 5 9 6 7 [8 81] | 13"},
        {"two shapefiles, top layer", 6, 1, 0, 2, false, 2, "10 | 1 2 5 9 6 [8 81] | 13"},
        {"GeoPackage, bottom layer", 211, 1, 0, 1, true, 0, "10 | 1 2 15 4 9 8 | 13"},
        {"image", 4, 2, 0, 1, false, 1, "10 | 1 2 4 5 9 8 | 13"},
        {"web map service", 166, 2, 0, 1, false, 1, "10 | 1 2 4 5 9 | 13"},
        {"predefined basemap", 0, 0, 31, 0, false, 1, "10 | 1 2 4 5 13"},
    };
    for (const Case& c : cases) {
        // Several cases share row 1, so each sets the kind, files and live objects anew before the
        // menu is built from them.
        TlayerItem& row = *rows[static_cast<size_t>(c.index)];
        Tlayer& l = *row.flayer;
        l.ftype = c.ftype;
        l.fileClass = c.fileClass;
        l.predefined = c.predefined;
        l.a.clear();
        for (int f = 0; f < c.files; ++f)
            l.a.push_back(std::make_unique<TlayerFile>(home->path() + "absent.dra"));
        live.fg->clear();
        if (c.liveObjects)
            live.fg->add(8, Txyvalues{{1, 1}});
        row.buildMenu();
        EXPECT_EQ(shownIds(*row.root), c.ids) << c.what;
    }
    // The live layer is a local of this test while layers lasts until TearDown, so the pointer
    // must not outlive it.
    layers->livelayer = nullptr;

    // The captions that change: hidden, snapping, the style file.
    Tlayer& l = *rows[1]->flayer;
    // The last case left this layer a predefined one without files; it becomes a drawing with one
    // file again.
    l.ftype = 1;
    l.fileClass = 1;
    l.predefined = 0;
    l.fhidden = true;
    l.snapAble = false;
    l.a.clear();
    l.a.push_back(std::make_unique<TlayerFile>(home->path() + "absent.dra"));
    rows[1]->buildMenu();
    EXPECT_EQ(rows[1]->root->getMi(2)->caption, "show this layer");
    EXPECT_EQ(rows[1]->root->getMi(3)->caption, "layer can not be snapped to");
    // The item holds the address of the layer's own flag, not a copy.
    EXPECT_EQ(rows[1]->root->getMi(3)->boolValue, &l.snapAble);
}

TEST_F(TlayerItemTest, rowsLookPlainHiddenInvalidAndSelected) {
    rows[2]->flayer->name = "plain layer";
    rows[1]->flayer->name = "hidden layer";
    rows[1]->flayer->fhidden = true;
    rows[0]->flayer->name = "missing layer";
    rows[0]->flayer->valid = false;
    // A fourth row, placed below the others and owned by the test, so it is destroyed before
    // TearDown releases the layers.
    auto selected = std::make_unique<TlayerItem>(form.get());
    Tlayer* l = layers->getLayer(layers->add());
    l->name = "selected layer";
    l->predefined = 31;
    selected->index = 3;
    selected->setLayer(l);
    selected->setBounds(0, 3 * rowH, 200, rowH);
    selected->editorLayer = [this] { return editorOn; };
    editorOn = l;
    selected->setsel(true);
    // The names and flags were written straight into the layers, so the rows are told to repaint
    // before the picture is taken.
    for (auto& r : rows)
        r->invalidate();
    app->processMessages();
    expectGolden(shotPart({0, 0, 200, 4 * rowH}), "project_layer_rows_golden.png", 40, 60);
}

} // namespace
} // namespace qv::test

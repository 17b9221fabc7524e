// The parameter panel of the vector operations on the headless backend with the engine: the
// controls of each group, the edits and buttons that drive the engine, and every save read back.

#include "PagesFixture.h"
#include "support/AsUser.h"
#include "support/ShapelyBatch.h"
#include "support/Wkt.h"

#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TfileButton.h"
#include "controls/TlistBox.h"
#include "controls/TmenuItem3.h"
#include "controls/TquickMenu.h"
#include "controls/TsliderLite.h"
#include "foundation/Tview.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "geometry/r_Geom.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TreadDra2.h"
#include "objects/TwriteDra.h"
#include "storage/Tcolumns.h"
#include "topology/r_nodesLinks.h"
#include "utilities/pages/TvecParam.h"
#include "utilities/r_utilityVec.h"
#include "view/r_viewEx.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace qv::test {
namespace {

// Returns a closed ring: five points, the last repeating the first, running up the left side,
// along the top and down the right side. The arguments are a corner and a size, so box(98, 0, 100,
// 100) reaches from x = 98 to 198.
Txyvalues box(double x, double y, double w, double h) {
    return {{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}, {x, y}};
}

// The fixture takes the place of the page around the panel: it owns the engine and the source
// drawing, starts a step, presses buttons by calling `doClick` with the control as sender, and
// judges results mostly by reading the saved file back. `panel` is borrowed from the engine and is
// not deleted here.
class VecParamTest : public PagesFixture {
protected:
    void SetUp() override {
        PagesFixture::SetUp();
        // The engine obtains its parameter panel from an installed factory, so the factory has to
        // be in place before `paramPanel` is asked for. TearDown removes it again.
        installVecParam();
        engine = std::make_unique<TutilityVec>(form.get());
        panel = dynamic_cast<TvecParam*>(engine->paramPanel());
        ASSERT_NE(panel, nullptr);
        panel->setParent(form.get());
        panel->onMessage = [this](const std::string& t) { messages.push_back(t); };
        panel->onDone = [this] { ++dones; };
        // The answer of the file dialog is whatever `nextPick` holds at that moment; an empty
        // string plays the part of a cancelled dialog.
        panel->onPickFile = [this](bool, const TpickTypes&, const std::string&) {
            return nextPick;
        };
        engine->onNeedRedraw = {this, &VecParamTest::redrawn};
    }
    void TearDown() override {
        // The engine was built on the form, so it goes first, while the form still exists.
        engine.reset();
        r_utilityVec::installPanelFactory(nullptr);
        PagesFixture::TearDown();
    }
    void redrawn(plat::TObject*) { ++redraws; }

    // The path is returned even if writing fails. The failure is recorded by the expectation,
    // which does not stop the test.
    std::string write(TgobArray& g, const std::string& name) {
        g.updateBounds();
        TwriteDra w;
        EXPECT_TRUE(w.write(g, file(name))) << w.err;
        return file(name);
    }
    // Results are judged from the file and not from the engine's memory, so an error in writing
    // shows up too. The bounds are recomputed because several tests compare `x1` or `x2`.
    static std::unique_ptr<TgobArray> readBack(const std::string& path) {
        auto g = std::make_unique<TgobArray>();
        TreadDra2 reader;
        EXPECT_TRUE(reader.Read(*g, path)) << path;
        g->updateBounds();
        return g;
    }
    // Adds an object of a single ring and returns a reference to it inside the drawing, so that a
    // caller can chain `setcol` for the column value.
    static Tgob& put(TgobArray& g, int32_t type, const Txyvalues& ring,
                     const std::string& caption = "") {
        Tgob* gob = g.add(type, TpolyXyValues{ring});
        gob->fcaption = caption;
        gob->updateBounds();
        return *gob;
    }
    // Runs the engine's step 1 as the page does, on a drawing made from g.
    void open(int32_t top, int32_t op, TgobArray& g, const std::string& name = "src.dra") {
        // The drawing travels through a file: `g` is written and the engine reads that file, so
        // later changes to `g` do not reach the engine. A failed assertion here leaves just this
        // helper; the calling test carries on.
        ASSERT_TRUE(engine->step1(top, op, source, write(g, name)));
        app->processMessages();
    }
    // A save through the save button, as the button reports a chosen file.
    void saveAs(const std::string& path) {
        panel->saveBut->fname = path;
        panel->doClick(panel->saveBut);
    }
    // Setting the text alone informs nobody; the `doClick` with the edit as sender makes the panel
    // look at it. Tests that call `settext` without this step rely on the save reading the edits.
    void type(Tedit* edit, const std::string& text) {
        edit->settext(text);
        panel->doClick(edit);
    }
    // Gives the ids in the order shown. In the field lists ids from 0 up are column numbers, while
    // the negative ones are fixed entries that stand in front of the columns.
    [[nodiscard]] static std::vector<int32_t> ids(const TlistBox& l) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < l.count(); ++i)
            out.push_back(l.getID(i));
        return out;
    }
    [[nodiscard]] static bool exists(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0;
    }

    // Two polygons with a column "name", a line and a point.
    static void mixed(TgobArray& g) {
        g.addColumn("name", "", 1U);
        put(g, obPolygon, box(0, 0, 100, 100), "A1").setcol(0, "north");
        put(g, obPolygon, box(100, 0, 100, 100), "A2").setcol(0, "south");
        put(g, obLine, {{0, 200}, {200, 200}}, "road");
        put(g, obPoint, {{50, 300}}, "well");
    }

    // Sums polygons alone, so lines and points in a result do not matter. Overlapping polygons
    // count twice, which lets a total reveal an overlap that was left in.
    static double area(TgobArray& g) {
        double a = 0;
        for (int32_t i = 0; i < g.getcount(); ++i)
            if (g.getItem(i)->obType() == obPolygon)
                a += g.getItem(i)->getarea();
        return a;
    }
    static int32_t countOf(TgobArray& g, int32_t type) {
        int32_t n = 0;
        for (int32_t i = 0; i < g.getcount(); ++i)
            n += g.getItem(i)->obType() == type ? 1 : 0;
        return n;
    }

    // `source` is handed to `step1` by reference and is filled there; it is kept in the fixture so
    // that the loaded drawing lives on between the steps of a test.
    std::unique_ptr<TutilityVec> engine;
    std::unique_ptr<TgobArray> source;
    TvecParam* panel = nullptr;
    int redraws = 0;
    std::string nextPick;
};

TEST_F(VecParamTest, EachGroupBuildsItsControlsWithTheirDefaults) {
    struct Row {
        const char* name;
        int32_t top, op;
        int32_t height; // design pixels, 0 where the panel takes its controls' height
        std::vector<int32_t> listIds;
        bool saveEnabled;
    };
    const Row rows[] = {
        {.name = "slivers", .top = 5, .op = 501, .height = 200, .listIds = {}, .saveEnabled = true},
        {.name = "hierarchy",
         .top = 5,
         .op = 502,
         .height = 350,
         .listIds = {-10, -4, 0},
         .saveEnabled = true},
        {.name = "merge",
         .top = 5,
         .op = 504,
         .height = 350,
         .listIds = {-10, -4, -2, 0},
         .saveEnabled = true},
        {.name = "outline", .top = 5, .op = 505, .height = 90, .listIds = {}, .saveEnabled = true},
        {.name = "clip box",
         .top = 6,
         .op = 601,
         .height = 190,
         .listIds = {},
         .saveEnabled = true},
        {.name = "clip file",
         .top = 6,
         .op = 602,
         .height = 116,
         .listIds = {},
         .saveEnabled = true},
        {.name = "intersect",
         .top = 7,
         .op = 7,
         .height = 296,
         .listIds = {},
         .saveEnabled = false},
        {.name = "inherit",
         .top = 8,
         .op = 801,
         .height = 220,
         .listIds = {},
         .saveEnabled = false},
        {.name = "buffer",
         .top = 9,
         .op = 902,
         .height = 0,
         .listIds = {-99, -10, -4, 0},
         .saveEnabled = false},
        {.name = "duplicates",
         .top = 12,
         .op = 12,
         .height = 0,
         .listIds = {-10, -4, 0},
         .saveEnabled = false},
        {.name = "merge files",
         .top = 13,
         .op = 13,
         .height = 296,
         .listIds = {-10, -4, 0},
         .saveEnabled = false},
    };
    // The rows share one engine and one panel, so every row also checks that the controls of the
    // group before it have made way for its own.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TgobArray g;
        mixed(g);
        open(r.top, r.op, g);
        EXPECT_EQ(panel->topid, r.top);
        EXPECT_EQ(panel->id, r.op);
        EXPECT_EQ(panel->step(), 1);
        ASSERT_NE(panel->openBut, nullptr);
        if (r.height > 0) {
            EXPECT_EQ(panel->height(), os->gp(r.height));
        }
        // Groups use one of two lists, depending on the operation. Whichever exists is compared.
        TlistBox* list = panel->fieldBox ? panel->fieldBox : panel->fieldBox2;
        if (r.listIds.empty()) {
            // Operation 801 is the exception among the rows without ids: it may already have its
            // list, but there are no columns to offer until a second file is chosen.
            EXPECT_TRUE(list == nullptr || r.top == 8);
        } else {
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(ids(*list), r.listIds);
        }
        // The hierarchy group saves through a menu button and not through the save button, so
        // `saveEnabled` is not looked at for it. Its first list row is selected while the engine's
        // column list is still empty.
        if (r.op == 502) {
            ASSERT_NE(panel->quickBut, nullptr);
            EXPECT_TRUE(panel->fieldBox->selected(0));
            EXPECT_TRUE(engine->colList.empty());
        } else {
            ASSERT_NE(panel->saveBut, nullptr);
            EXPECT_EQ(panel->saveBut->enabled(), r.saveEnabled);
        }
    }

    // Defaults that the engine's fields or the table give.
    TgobArray g;
    mixed(g);
    open(5, 501, g);
    EXPECT_EQ(panel->snapEdit->gettext(), "2");
    EXPECT_EQ(panel->minEdit->gettext(), "50");
    EXPECT_EQ(panel->maxEdit->gettext(), "500");
    EXPECT_EQ(panel->narrowEdit->gettext(), "7");
    open(6, 601, g);
    EXPECT_EQ(panel->xedit->gettext(), "0.00");
    // The upper edge comes from the highest object, the point at y = 300, and not from the
    // polygons, which end at 100.
    EXPECT_EQ(panel->y2edit->gettext(), "300.00");
    open(7, 7, g);
    // All eight boxes are disabled until there is a second file to overlay. "All" is nevertheless
    // checked already, and it acts as a radio button, whereas the inherit boxes can be switched
    // independently.
    for (TcheckBox* b : {panel->allbox, panel->bothBox, panel->Abox, panel->Bbox, panel->notAbox,
                         panel->notBbox, panel->inheritAbox, panel->inheritBbox})
        EXPECT_FALSE(b->fenabled);
    EXPECT_TRUE(panel->allbox->checked());
    EXPECT_TRUE(panel->allbox->asRadio);
    EXPECT_FALSE(panel->inheritAbox->asRadio);
    open(9, 902, g);
    EXPECT_TRUE(panel->residualBox->checked());
    EXPECT_FALSE(panel->refreshBut->enabled()); // no width yet
    open(12, 12, g);
    EXPECT_FALSE(panel->firstBox->checked());
    EXPECT_TRUE(panel->lastBox->checked());
    open(13, 13, g);
    ASSERT_NE(panel->duplicateBox, nullptr);
    // Entry 1 needs no column for comparison, so the column list next to it is disabled.
    EXPECT_EQ(panel->duplicateBox->getselId(), 1);
    EXPECT_FALSE(panel->fieldBox2->enabled());
}

TEST_F(VecParamTest, PolygonTopologyRefreshesAndSaves) {
    // Two squares that overlap by a sliver of 100 x 2 along their shared side.
    TgobArray g;
    g.addColumn("name", "", 1U);
    put(g, obPolygon, box(0, 0, 100, 100), "A").setcol(0, "same");
    put(g, obPolygon, box(98, 0, 100, 100), "B").setcol(0, "same");
    // This square stands apart and adds 50 x 50 = 2500. The other two cover 0 to 198 by 100, that
    // is 19800, so a clean result has 22300; with the sliver still counted twice it would be
    // 22500.
    put(g, obPolygon, box(0, 200, 50, 50), "C").setcol(0, "other");

    // 501: edits are read when the preview is refreshed; what is not a number counts as 0.
    open(5, 501, g);
    type(panel->snapEdit, "abc");
    EXPECT_TRUE(panel->refreshBut->enabled());
    // 1e999 is too large for a double and "nan" can be read as a number, so both get past a reader
    // that merely asks whether the text starts like a number. They have to end up as 0, just like
    // "abc".
    type(panel->minEdit, "1e999");
    type(panel->maxEdit, "1000");
    type(panel->narrowEdit, "nan");
    // The counter is reset after the typing, so a redraw seen below was caused by the refresh
    // itself.
    redraws = 0;
    panel->doClick(panel->refreshBut);
    EXPECT_EQ(engine->snap, 0);
    EXPECT_EQ(engine->minsize, 0);
    EXPECT_EQ(engine->maxsize, 1000);
    EXPECT_EQ(engine->narrowness, 0);
    // The button is enabled while there are edits that the preview does not show yet, so a refresh
    // has to disable it again.
    EXPECT_FALSE(panel->refreshBut->enabled());
    EXPECT_GT(redraws, 0);
    ASSERT_TRUE(engine->fg2);
    const std::string s501 = file("slivers.dra");
    saveAs(s501);
    EXPECT_EQ(dones, 1);
    auto back = readBack(s501);
    EXPECT_EQ(back->getcount(), engine->fg2->getcount());
    // The sliver went to a neighbour: the squares' union is left, without overlap.
    EXPECT_NEAR(area(*back), 198 * 100 + 2500, 1e-3);

    // Saving before any refresh computes with the edits as they stand.
    open(5, 501, g);
    // Starting step 1 anew has dropped the result of the earlier run. The save therefore cannot
    // fall back on an old preview and has to compute.
    ASSERT_FALSE(engine->fg2);
    saveAs(file("slivers2.dra"));
    EXPECT_EQ(dones, 2);
    EXPECT_NEAR(area(*readBack(file("slivers2.dra"))), 198 * 100 + 2500, 1e-3);

    // 505 and 504 on neighbours that share a side.
    TgobArray n;
    n.addColumn("name", "", 1U);
    put(n, obPolygon, box(0, 0, 100, 100), "A").setcol(0, "same");
    put(n, obPolygon, box(100, 0, 100, 100), "B").setcol(0, "same");
    put(n, obPolygon, box(200, 0, 100, 100), "C").setcol(0, "other");
    // 505: the outline of the polygons, from step 1.
    open(5, 505, n);
    saveAs(file("outline.dra"));
    back = readBack(file("outline.dra"));
    // Three squares in a row, each sharing a side with the next, have a single outline of 300 x
    // 100 = 30000.
    EXPECT_EQ(countOf(*back, obPolygon), 1);
    EXPECT_NEAR(area(*back), 30000, 1e-3);

    // 504: merged on the checked column when saved, whether refreshed or not.
    open(5, 504, n);
    // Row 0 is the fixed entry -10 and row 3 is column 0, "name", so the choice moves from the
    // former to the latter. `setSelected` alone does not reach the engine; the click that follows
    // carries it over into `colList`.
    panel->fieldBox->setSelected(0, false);
    panel->fieldBox->setSelected(3, true);
    panel->doClick(panel->fieldBox);
    EXPECT_EQ(engine->colList, (TiList{0}));
    EXPECT_TRUE(panel->refreshBut->enabled());
    panel->doClick(panel->refreshBut);
    ASSERT_TRUE(engine->fg2);
    EXPECT_EQ(engine->fg2->getcount(), 2);
    saveAs(file("merged.dra"));
    back = readBack(file("merged.dra"));
    ASSERT_EQ(back->getcount(), 2);
    EXPECT_NEAR(area(*back), 30000, 1e-3);
    // The order in which merged polygons are written is not part of the promise, so the names are
    // sorted before the comparison.
    std::vector<std::string> names{back->getItem(0)->getcol(0), back->getItem(1)->getcol(0)};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"other", "same"}));
}

TEST_F(VecParamTest, HierarchyMenuSavesEveryLevelItOffers) {
    // Twelve level parts each; the second and third share eleven, so the network reaches 12.
    TgobArray g;
    put(g, obPolygon, box(0, 0, 100, 100), "B1a1A1a1A1a1");
    put(g, obPolygon, box(100, 0, 100, 100), "A1a1A1a1A1a1");
    put(g, obPolygon, box(200, 0, 100, 100), "A1a1A1a1A1a2");
    open(5, 502, g);
    ASSERT_TRUE(engine->lil);
    ASSERT_EQ(engine->lil->maxLevel, 12);
    const auto menu = panel->hierarchyMenu();
    // Two fixed entries, boundaries and outline, come before the twelve levels, which makes 14.
    // Level n has the id 10 + n, so the levels run from 11 to 22.
    ASSERT_EQ(menu.size(), 14U);
    EXPECT_EQ(menu[0].second, TvecParam::kSaveBoundaries);
    EXPECT_EQ(menu[1].second, TvecParam::kSaveOutline);
    EXPECT_EQ(menu.back().second, 22);

    // For the boundary lines `objects` is not compared, since the check there is just that some
    // lines exist.
    struct Row {
        int32_t menuId;
        int32_t objects;
        int32_t type;
    };
    // Level 1 splits off B, level 12 keeps all three; levels 2 to 11 join the two A polygons.
    const Row rows[] = {{1, 0, obLine},     {10, 1, obPolygon}, {11, 2, obPolygon},
                        {20, 2, obPolygon}, {21, 2, obPolygon}, {22, 3, obPolygon}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.menuId);
        const std::string out = file("level" + std::to_string(r.menuId) + ".dra");
        dones = 0;
        EXPECT_TRUE(panel->saveHierarchy(r.menuId, out));
        EXPECT_EQ(dones, 1);
        auto back = readBack(out);
        if (r.type == obLine) {
            EXPECT_GT(countOf(*back, obLine), 0);
        } else {
            EXPECT_EQ(countOf(*back, obPolygon), r.objects);
            // Each level divides the same ground differently, so the area stays at three squares
            // of 10000 whatever the number of polygons.
            EXPECT_NEAR(area(*back), 30000, 1e-3);
        }
    }
    EXPECT_TRUE(messages.empty());

    // The quick button's menu is filled from the same entries, and a cancelled pick writes
    // nothing.
    panel->quickBut->root->clear();
    panel->quickBut->onPopulate(panel->quickBut);
    EXPECT_EQ(panel->quickBut->root->getcount(), 14);
    // Id 13 is level 3. The result is first delivered with an empty pick, which must not count as
    // done, and then again with a file name.
    panel->quickBut->resultId = 13;
    nextPick.clear();
    dones = 0;
    panel->quickBut->onresult(panel->quickBut);
    EXPECT_EQ(dones, 0);
    nextPick = file("quick.dra");
    panel->quickBut->onresult(panel->quickBut);
    EXPECT_EQ(dones, 1);
    EXPECT_TRUE(exists(nextPick));

    // Captions missing on one polygon: saved with a note; on all: refused, nothing written.
    TgobArray partly;
    put(partly, obPolygon, box(0, 0, 100, 100), "A1");
    put(partly, obPolygon, box(100, 0, 100, 100), "A2");
    put(partly, obPolygon, box(200, 0, 100, 100), "");
    open(5, 502, partly);
    // Two of the three polygons have captions, which is enough for at least one level. The third
    // leads to a note, yet the save still returns true.
    ASSERT_GE(engine->lil->maxLevel, 1);
    messages.clear();
    EXPECT_TRUE(panel->saveHierarchy(11, file("partly.dra")));
    EXPECT_EQ(messages, (std::vector<std::string>{"Not all of the polygons had captions"}));
    EXPECT_TRUE(exists(file("partly.dra")));
    // With no column chosen no polygon has level parts.
    panel->fieldBox->setSelected(0, false);
    messages.clear();
    dones = 0;
    EXPECT_FALSE(panel->saveHierarchy(11, file("none.dra")));
    EXPECT_EQ(messages, (std::vector<std::string>{"No valid captions were found"}));
    // A refusal has to show in four ways: the return value, the message, no file and no DONE.
    EXPECT_FALSE(exists(file("none.dra")));
    EXPECT_EQ(dones, 0);
}

TEST_F(VecParamTest, ClipEditsKeepTheBoxInsideTheSource) {
    TgobArray g;
    put(g, obPolygon, box(0, 0, 100, 100), "field");
    open(6, 601, g);
    struct Row {
        const char* name;
        int32_t edit; // 0 min X, 1 min Y, 2 max X, 3 max Y
        const char* text;
        bool taken;
    };
    // The rows build on one another: each accepted value is the limit for those that follow. After
    // max X has become 50, a min X of 50 or 60 is refused because the box would have no width,
    // although both lie inside the source.
    const Row rows[] = {
        {"min X inside", 0, "10", true},
        {"min X below the left edge", 0, "-1", false},
        {"max X beyond the right edge", 2, "100.5", false},
        {"max X back on the edge", 2, "100", true},
        {"max X moved in", 2, "50", true},
        {"min X equal to max X", 0, "50", false},
        {"min X above max X", 0, "60", false},
        {"max Y on the top edge", 3, "100", true},
        {"min Y equal to max Y", 1, "100", false},
        {"min Y on the bottom edge", 1, "0", true},
        {"not a number", 1, "ten", false},
        {"infinite", 3, "1e999", false},
        {"not-a-number word", 3, "nan", false},
        {"infinity word", 3, "inf", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Tedit* edits[] = {panel->xedit, panel->yedit, panel->x2edit, panel->y2edit};
        double* fields[] = {&engine->clipx1, &engine->clipy1, &engine->clipx2, &engine->clipy2};
        // The expected value of a refused edit is taken from the engine just before typing, as it
        // depends on which earlier rows were accepted.
        const double before = *fields[r.edit];
        type(edits[r.edit], r.text);
        if (r.taken)
            EXPECT_EQ(*fields[r.edit], std::stod(r.text));
        else
            EXPECT_EQ(*fields[r.edit], before);
    }
    // The box is now 10..50 x 0..100; the saved clip covers it.
    saveAs(file("clip.dra"));
    EXPECT_EQ(dones, 1);
    auto back = readBack(file("clip.dra"));
    // The accepted edges leave 10 to 50 in x and the full 0 to 100 in y, so 40 x 100 remains. The
    // refused words typed last into max Y have no effect on the save.
    EXPECT_NEAR(area(*back), 40 * 100, 1e-3);
    EXPECT_NEAR(back->x1, 10, 1e-6);
    EXPECT_NEAR(back->x2, 50, 1e-6);
}

TEST_F(VecParamTest, ClipByFileAgainstShapelyAndTheBoxView) {
    // 602: an L-shaped field clipped by a diamond; the saved pieces are shapely's intersection.
    TgobArray g;
    // The field is 100 x 40 with a 40 x 60 arm on top, and its inner corner at 40, 40 makes it
    // concave. The diamond is centred on 50, 50 and reaches 60 along each axis, so it cuts off the
    // corner at 0, 0 while the inner corner stays inside.
    const Txyvalues field{{0, 0}, {0, 100}, {40, 100}, {40, 40}, {100, 40}, {100, 0}, {0, 0}};
    put(g, obPolygon, field, "L");
    TgobArray clip;
    const Txyvalues diamond{{50, -10}, {-10, 50}, {50, 110}, {110, 50}, {50, -10}};
    put(clip, obPolygon, diamond);
    open(6, 602, g);
    redraws = 0;
    panel->secondBut->fname = write(clip, "clip.dra");
    panel->doClick(panel->secondBut);
    ASSERT_TRUE(engine->fg2);
    EXPECT_GT(redraws, 0);
    saveAs(file("clipped.dra"));
    EXPECT_EQ(dones, 1);
    auto back = readBack(file("clipped.dra"));
    // The pieces are gathered into one collection because the clip may return several polygons,
    // while shapely's answer is compared with all of them together.
    TpolyPolyXYvalues ours;
    for (int32_t i = 0; i < back->getcount(); ++i)
        ours.push_back(back->getItem(i)->xy);
    TshapelyBatch batch(home->path() + "/");
    // This call puts the question into the batch and returns its number; the answer can be fetched
    // under that number once the batch has run.
    const size_t q = batch.overlay("intersection", 0.01, wkt::polygonWkt({field}),
                                   wkt::polygonWkt({diamond}), wkt::collectionWkt(ours));
    ASSERT_TRUE(batch.run()) << batch.error();
    const ToverlayAnswer a = overlayAnswer(batch, q);
    // Without this check two empty results would agree with each other and the comparison would
    // prove nothing.
    EXPECT_GT(a.expectedArea, 0);
    // The drawing file keeps coordinates to the centimetre.
    EXPECT_LT(a.symDifferenceArea, 1e-3) << a.reason;
    EXPECT_LE(a.depth, 0.01);
    EXPECT_EQ(a.invalid, 0);

    // 601 with the page's box view: a typed edge moves the box's side; dragging the box shows its
    // sides in the edits.
    open(6, 601, g);
    auto* box = new TviewPanelBox(form.get());
    panel->setBoxView(box);
    // The order is left, top, right, bottom, and top is the larger y because map coordinates grow
    // upwards. In the extent set further down, 90 therefore becomes max Y and 5 becomes min Y.
    EXPECT_EQ(box->extent, (boxrec{0, 100, 100, 0}));
    type(panel->xedit, "20");
    EXPECT_EQ(box->extent.left, 20);
    box->extent = {10, 90, 80, 5};
    // The handler is called by hand, as the box view would do after a drag. From there the values
    // go both into the engine's fields and into the edits.
    box->onChanged(box);
    EXPECT_EQ(engine->clipx1, 10);
    EXPECT_EQ(engine->clipy2, 90);
    EXPECT_EQ(panel->x2edit->gettext(), "80.00");
    EXPECT_EQ(panel->yedit->gettext(), "5.00");
    // The panel hears when the page frees its box view.
    delete box;
    // Had the panel kept the pointer, its next use of the box view would reach freed memory, so it
    // has to be null by now.
    EXPECT_EQ(panel->vpb, nullptr);
}

TEST_F(VecParamTest, SliverPanelShowsTheViewsScale) {
    TgobArray g;
    put(g, obPolygon, box(0, 0, 100, 100), "A");
    open(5, 501, g);
    // The panel is made 300 wide so that there is room to the right of the edits; the height stays
    // as the group set it.
    panel->setBounds(0, 0, 300, panel->height());
    app->processMessages();
    // The row beside the open button's bottom edge, right of the area edits.
    const TRect band{panel->minEdit->left(), panel->openBut->top() + panel->openBut->height() - 2,
                     300, panel->openBut->top() + panel->openBut->height() + 20};
    const plat::gfx::Bitmap without = shotPart(band);
    Tview view;
    view.setscale(2500);
    panel->setView(&view);
    app->processMessages();
    const plat::gfx::Bitmap with = shotPart(band);
    // The scale is recognised by the pixels that change when a view is set, so the test does not
    // depend on font or wording. Asking for more than 20 keeps a few stray pixels from passing as
    // text.
    int differing = 0;
    for (int32_t y = 0; y < band.height(); ++y)
        for (int32_t x = 0; x < band.width(); ++x)
            differing += with.pixel(x, y) != without.pixel(x, y) ? 1 : 0;
    EXPECT_GT(differing, 20);
    // The view is a local variable and the panel lives on until TearDown, so the panel is detached
    // before the view goes out of scope.
    panel->setView(nullptr);
}

TEST_F(VecParamTest, BufferApplyAndItsWidth) {
    TgobArray g;
    mixed(g);
    open(9, 902, g);
    // A width of 0 or less, or one that is not a finite number, is not taken.
    for (const char* bad : {"0", "-5", "1e999", "nan", "x"}) {
        // The width starts at 0 in the engine, so a refused text shows as a value still at 0 and a
        // refresh button still disabled.
        type(panel->widEdit, bad);
        EXPECT_EQ(engine->dw, 0) << bad;
        EXPECT_FALSE(panel->refreshBut->enabled()) << bad;
    }
    type(panel->widEdit, "10");
    EXPECT_EQ(engine->dw, 10);
    EXPECT_TRUE(panel->refreshBut->enabled());
    // Choosing a column disables the width; the fixed entry enables it again.
    panel->fieldBox->setItemIndex(3);
    // Row 3 is column 0, from which each object would take its own width, so the fixed width is
    // not needed. Row 0 is the entry -99, which stands for the fixed width.
    panel->doClick(panel->fieldBox);
    EXPECT_FALSE(panel->widEdit->enabled());
    EXPECT_TRUE(panel->refreshBut->enabled());
    panel->fieldBox->setItemIndex(0);
    panel->doClick(panel->fieldBox);
    EXPECT_TRUE(panel->widEdit->enabled());

    // Inner bands among lines and points: only the polygons are banded, and no message shows.
    panel->doClick(panel->refreshBut);
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(panel->refreshBut->enabled());
    EXPECT_TRUE(panel->saveBut->enabled());
    ASSERT_TRUE(engine->fg2);
    saveAs(file("bands.dra"));
    auto back = readBack(file("bands.dra"));
    // If every object is a polygon, neither the line nor the point of the source has slipped into
    // the result.
    EXPECT_EQ(countOf(*back, obPolygon), back->getcount());
    // The bands are cut inwards from two squares of 100 x 100. As the residual box is checked by
    // default, the remaining cores are saved too, and together they give back the full 20000.
    EXPECT_NEAR(area(*back), 20000, 1e-3); // bands plus the residual cores

    // No polygon: nothing to band; said so, and the empty result can still be saved.
    TgobArray lines;
    put(lines, obLine, {{0, 0}, {100, 0}});
    open(9, 902, lines);
    type(panel->widEdit, "5");
    panel->doClick(panel->refreshBut);
    EXPECT_EQ(messages, (std::vector<std::string>{"no valid buffer zones found"}));
    // The result is a valid drawing without objects and not a missing file, so the reader accepts
    // it and finds 0.
    saveAs(file("none.dra"));
    EXPECT_EQ(readBack(file("none.dra"))->getcount(), 0);
}

TEST_F(VecParamTest, OverlayAndInheritSteps) {
    TgobArray a, b, points;
    put(a, obPolygon, box(0, 0, 100, 100), "first");
    b.addColumn("kind", "", 1U);
    put(b, obPolygon, box(50, 0, 100, 100), "second").setcol(0, "wood");
    put(points, obPoint, {{10, 10}});

    open(7, 7, a);
    // A second file made of points alone is refused, and the panel stays in its first step: no
    // result, no save. The next file is then picked on the same panel, which shows that a refusal
    // blocks nothing.
    panel->secondBut->fname = write(points, "points.dra");
    panel->doClick(panel->secondBut);
    EXPECT_EQ(messages, (std::vector<std::string>{"this file does not contain any polygons"}));
    EXPECT_FALSE(engine->fg2);
    EXPECT_FALSE(panel->saveBut->enabled());

    panel->secondBut->fname = write(b, "b.dra");
    panel->doClick(panel->secondBut);
    EXPECT_EQ(engine->step(), 2);
    EXPECT_EQ(panel->step(), 2);
    EXPECT_TRUE(panel->saveBut->enabled());
    EXPECT_TRUE(panel->bothBox->fenabled);
    // The radio boxes choose the view; the inherit boxes are independent.
    panel->bothBox->setchecked(true);
    panel->doClick(panel->bothBox);
    EXPECT_FALSE(panel->allbox->checked());
    // The choice has one slot for each of the six radio boxes, and the second belongs to
    // `bothBox`. Checking it has cleared the first, so exactly one is set.
    EXPECT_EQ(engine->pieceChoice, (std::array<bool, 6>{false, true, false, false, false, false}));
    saveAs(file("both.dra"));
    // The squares reach from 0 to 100 and from 50 to 150, so they share 50 x 100 = 5000.
    EXPECT_NEAR(area(*readBack(file("both.dra"))), 5000, 1e-3);
    panel->inheritBbox->setchecked(true);
    panel->doClick(panel->inheritBbox);
    EXPECT_TRUE(panel->bothBox->checked());
    saveAs(file("both_b.dra"));
    auto back = readBack(file("both_b.dra"));
    ASSERT_EQ(back->getcount(), 1);
    ASSERT_TRUE(back->hasColumns());
    // The inherited value is looked for in the last column, so the check does not depend on how
    // many columns come before it.
    EXPECT_EQ(back->getItem(0)->getcol(back->columns().getcount() - 1), "wood");

    // 801: step 2 offers the second file's columns, all chosen; saving carries them.
    TgobArray target;
    // The plot covers 60 to 70 by 10 to 20 and so lies wholly inside the polygon of b.dra, which
    // begins at x = 50. It therefore has one polygon to inherit from.
    put(target, obPolygon, box(60, 10, 10, 10), "plot");
    open(8, 801, target);
    EXPECT_FALSE(panel->fieldBox->enabled());
    panel->secondBut->fname = file("b.dra");
    panel->doClick(panel->secondBut);
    EXPECT_EQ(panel->step(), 2);
    EXPECT_EQ(ids(*panel->fieldBox), (std::vector<int32_t>{-10, -4, -2, 0}));
    EXPECT_EQ(engine->colList, (TiList{-10, -4, -2, 0}));
    EXPECT_TRUE(panel->saveBut->enabled());
    // The selection is changed without a click, so the save has to take the list as it stands. The
    // plot keeps its own caption, and "kind" arrives as its column 0.
    panel->fieldBox->setSelected(0, false);
    saveAs(file("inherit.dra"));
    back = readBack(file("inherit.dra"));
    ASSERT_EQ(back->getcount(), 1);
    EXPECT_EQ(back->getItem(0)->fcaption, "plot");
    ASSERT_TRUE(back->hasColumns());
    EXPECT_EQ(back->getItem(0)->getcol(0), "wood");
}

TEST_F(VecParamTest, DuplicatesAndMergeTwoFiles) {
    TgobArray g;
    g.addColumn("name", "", 1U);
    put(g, obPoint, {{0, 0}}, "1").setcol(0, "x");
    // "x" and "X" differ in case alone and count as the same value, so with the first of each
    // kept, object 2 is dropped and 1 and 3 remain.
    put(g, obPoint, {{1, 0}}, "2").setcol(0, "X");
    put(g, obPoint, {{2, 0}}, "3").setcol(0, "y");

    open(12, 12, g);
    panel->firstBox->setchecked(true);
    panel->doClick(panel->firstBox);
    EXPECT_FALSE(panel->lastBox->checked());
    EXPECT_EQ(engine->iValue, 1);
    // Row 2 is column 0, after the fixed entries -10 and -4. Until a column has been chosen the
    // save button stays disabled, because there is nothing to compare by.
    panel->fieldBox2->setItemIndex(2);
    panel->doClick(panel->fieldBox2);
    EXPECT_TRUE(panel->saveBut->enabled());
    EXPECT_EQ(engine->colList, (TiList{0}));
    saveAs(file("dups.dra"));
    auto back = readBack(file("dups.dra"));
    ASSERT_EQ(back->getcount(), 2);
    EXPECT_EQ(back->getItem(0)->fcaption, "1");
    EXPECT_EQ(back->getItem(1)->fcaption, "3");

    // 13: the shared columns of both files; "Allow duplicates" appends everything.
    TgobArray second;
    // The extra column in front puts "name" at number 1 here, while it is number 0 in the first
    // file. The two can thus be matched by name alone, and "other", which the first file lacks,
    // must not be offered.
    second.addColumn("other", "", 1U);
    second.addColumn("name", "", 1U);
    put(second, obPoint, {{5, 5}}, "4").setcol(1, "y");
    open(13, 13, g);
    EXPECT_FALSE(panel->saveBut->enabled());
    panel->secondBut->fname = write(second, "second.dra");
    panel->doClick(panel->secondBut);
    EXPECT_TRUE(panel->saveBut->enabled());
    EXPECT_EQ(ids(*panel->fieldBox2), (std::vector<int32_t>{-10, -4, 0}));
    EXPECT_EQ(panel->fieldBox2->items().strings(2), "name");
    // Entry 3 compares by a column and enables the list; entry 1 allows duplicates and disables
    // it. Both directions are tried because the state has to follow each change.
    panel->duplicateBox->setselid(3);
    panel->doClick(panel->duplicateBox);
    EXPECT_TRUE(panel->fieldBox2->enabled());
    panel->duplicateBox->setselid(1);
    panel->doClick(panel->duplicateBox);
    EXPECT_FALSE(panel->fieldBox2->enabled());
    panel->fieldBox2->setItemIndex(2);
    panel->doClick(panel->fieldBox2);
    saveAs(file("merged.dra"));
    // With duplicates allowed the row chosen in the disabled list has no effect, and the three
    // objects and the one are simply put together.
    EXPECT_EQ(readBack(file("merged.dra"))->getcount(), 4);
    // Keeping the last of each name drops the first file's "y".
    open(13, 13, g);
    panel->secondBut->fname = file("second.dra");
    panel->doClick(panel->secondBut);
    panel->duplicateBox->setselid(3);
    panel->doClick(panel->duplicateBox);
    panel->fieldBox2->setItemIndex(2);
    panel->doClick(panel->fieldBox2);
    saveAs(file("merged_last.dra"));
    back = readBack(file("merged_last.dra"));
    std::vector<std::string> captions;
    for (int32_t i = 0; i < back->getcount(); ++i)
        captions.push_back(back->getItem(i)->fcaption);
    // In file order the names are x, X, y and y for the captions 1 to 4. Keeping the last of each
    // leaves 2 for x and 4 for y, the latter from the second file.
    EXPECT_EQ(captions, (std::vector<std::string>{"2", "4"}));
}

TEST_F(VecParamTest, ChangingTheSourceKeepsTheControls) {
    TgobArray g;
    mixed(g);
    open(9, 901, g);
    type(panel->widEdit, "25");
    Tedit* edit = panel->widEdit;
    int changed = 0;
    // The event takes an object with a member function and not a lambda, hence this small receiver
    // that counts the calls.
    struct Hit {
        int* n;
        void hit(plat::TObject*) { ++*n; }
    } hit{&changed};
    panel->onFileChanged = {&hit, &Hit::hit};
    TgobArray other;
    put(other, obLine, {{0, 0}, {10, 0}});
    panel->openBut->fname = write(other, "other.dra");
    panel->doClick(panel->openBut);
    EXPECT_EQ(changed, 1);
    // Comparing the pointer shows that the edit is the same control as before and not a new one
    // that was given the old text.
    EXPECT_EQ(panel->widEdit, edit);
    EXPECT_EQ(panel->widEdit->gettext(), "25");
    ASSERT_NE(engine->fg, nullptr);
    EXPECT_EQ(engine->fg->getcount(), 1);
    // The width of 25 is still valid, but the preview belongs to the old drawing, so a refresh is
    // on offer again.
    EXPECT_TRUE(panel->refreshBut->enabled());
}

TEST_F(VecParamTest, TransformLabelAndTextControls) {
    struct Row {
        const char* name;
        int32_t top, op;
        int32_t height;
        // The short names stand for the panel's edits: x, y, f and R lead to the edit of that
        // letter, and anything else leads to `snapEdit`.
        std::vector<std::pair<const char*, std::string>> edits; // field, text shown
        bool refresh;                                           // has "Refresh preview"
        std::vector<int32_t> comboIds;                          // the combo it has, if any
    };
    // 999 is the entry for the fixed value and 0 is the drawing's one column, "angle".
    const std::vector<int32_t> valueSource{999, 0};
    const Row rows[] = {
        {"shift", 10, 1011, 142, {{"x", "0.00"}, {"y", "0.00"}}, false, {}},
        {"stretch",
         10,
         1012,
         190,
         {{"x", "50.00"}, {"y", "50.00"}, {"f", "1.00"}, {"R", "0.00"}},
         false,
         {}},
        {"spacing", 10, 1021, 142, {{"x", "200.00"}}, true, {}},
        {"no parameters", 10, 1001, 90, {}, false, {}},
        {"resample", 14, 1401, 142, {{"x", "100.00"}}, true, {}},
        {"rotate labels", 11, 1101, 142, {{"R", "0.00"}}, false, valueSource},
        {"shift labels", 11, 1102, 136, {{"x", "0.00"}, {"y", "0.00"}}, false, {}},
        {"thin captions", 11, 1104, 112, {}, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"new caption", 11, 1105, 160, {{"snap", ""}}, false, valueSource},
        {"arrows", 11, 1111, 120, {}, false, {-1, 8, 1, 3, 4, 5, 6, 7}},
        {"text height", 16, 1603, 142, {{"R", "10.00"}}, false, valueSource},
        {"text angle", 16, 1604, 142, {{"R", "10.00"}}, false, valueSource},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TgobArray g;
        g.addColumn("angle", "", 1U);
        put(g, obPolygon, box(0, 0, 100, 100), "field").setcol(0, "45");
        open(r.top, r.op, g);
        EXPECT_EQ(panel->height(), os->gp(r.height));
        for (const auto& [field, text] : r.edits) {
            // As a std::string the name is compared by its text; comparing the char pointers
            // themselves would compare addresses.
            const std::string f = field;
            Tedit* e = f == "x"   ? panel->xedit
                       : f == "y" ? panel->yedit
                       : f == "f" ? panel->fEdit
                       : f == "R" ? panel->Redit
                                  : panel->snapEdit;
            ASSERT_NE(e, nullptr) << f;
            EXPECT_EQ(e->gettext(), text) << f;
        }
        EXPECT_EQ(panel->refreshBut != nullptr, r.refresh);
        if (r.refresh) {
            EXPECT_FALSE(panel->refreshBut->enabled());
        }
        // A row has at most one of the two combos, so the first that exists is the one to check.
        // If both are null, the row must expect no ids.
        TcomboBox* c = panel->fieldCombo ? panel->fieldCombo : panel->numBox;
        if (r.comboIds.empty()) {
            EXPECT_EQ(c, nullptr);
        } else {
            ASSERT_NE(c, nullptr);
            std::vector<int32_t> got;
            for (int32_t i = 0; i < c->count(); ++i)
                got.push_back(c->getID(i));
            EXPECT_EQ(got, r.comboIds);
            // For 1104 the start is row 2, which is entry 3 of 1 to 10; the other combos start on
            // their first row.
            EXPECT_EQ(c->getIndex(), r.op == 1104 ? 2 : 0);
        }
    }

    // 1103: two lists with "centre justify" chosen; 1108: two sliders; 1605: two combos.
    TgobArray g;
    g.addColumn("v", "", 1U);
    put(g, obPolygon, box(0, 0, 100, 100), "field").setcol(0, "bottom");
    open(11, 1103, g);
    // 99 leaves the justification to the style and 6 is the centre in both lists. 0 means left in
    // the first and top in the second, while 8 in the second is bottom.
    EXPECT_EQ(ids(*panel->fieldBox), (std::vector<int32_t>{99, 0, 6, 2}));
    EXPECT_EQ(ids(*panel->fieldBox2), (std::vector<int32_t>{99, 0, 6, 8}));
    EXPECT_EQ(panel->fieldBox->selId(), 6);
    EXPECT_EQ(panel->fieldBox2->selId(), 6);
    EXPECT_EQ(panel->height(),
              os->gp(96 + 18) + panel->fieldBox->getNheight() + panel->fieldBox2->getNheight());
    open(11, 1108, g);
    ASSERT_NE(panel->lineslider, nullptr);
    EXPECT_EQ(panel->lineslider->min, -500);
    EXPECT_EQ(panel->lineslider->max, 500);
    EXPECT_EQ(panel->percentSlider->position(), 50);
    EXPECT_EQ(engine->iValue2, 50);
    panel->lineslider->setPos(120);
    panel->percentSlider->setPos(30);
    // Both sliders are moved first and a single click follows, so a click on one of them must read
    // the positions of both.
    panel->doClick(panel->lineslider);
    EXPECT_EQ(engine->iValue, 120);
    EXPECT_EQ(engine->iValue2, 30);
    open(16, 1605, g);
    ASSERT_NE(panel->Hcombo, nullptr);
    EXPECT_EQ(panel->Hcombo->count(), 5);
    EXPECT_EQ(panel->Vcombo->count(), 4);
    EXPECT_EQ(panel->Vcombo->gettext(), "center");
}

TEST_F(VecParamTest, LabelRotationPreviewsOneWayAndSavesTheOther) {
    TgobArray g;
    g.addColumn("angle", "", 1U);
    // The polygon and the text carry the same column value because the angle ends up in different
    // fields: `labelRotation` for the polygon's label, `textrotation` for the text object.
    put(g, obPolygon, box(0, 0, 100, 100), "field").setcol(0, "12.5");
    Tgob& t = put(g, obText, {{10, 10}}, "label");
    t.setcol(0, "12.5");
    open(11, 1101, g);
    type(panel->Redit, "30");
    // The engine keeps the angle in radians with the sign as typed, 30 degrees being about 0.5236.
    // The saved file has -30, so the change of sign happens on the way into the file and must not
    // be made twice.
    EXPECT_NEAR(engine->dr, 30 * std::numbers::pi / 180, 1e-12);
    // Words that read as numbers only in a lax reader are not taken.
    type(panel->Redit, "inf");
    EXPECT_NEAR(engine->dr, 30 * std::numbers::pi / 180, 1e-12);
    // The refused "inf" was the last text typed, and saving reads the edit again, so a proper
    // number is put back first.
    panel->Redit->settext("30");
    saveAs(file("turned.dra"));
    EXPECT_EQ(dones, 1);
    auto back = readBack(file("turned.dra"));
    ASSERT_EQ(back->getcount(), 2);
    EXPECT_NEAR(back->getItem(0)->labelRotation, -30, 1e-9);
    EXPECT_NEAR(back->getItem(1)->textrotation, -30, 1e-9);

    // From a column: the column's value, and the fixed edit disabled.
    panel->fieldCombo->setselid(0);
    panel->doClick(panel->fieldCombo);
    EXPECT_FALSE(panel->Redit->enabled());
    EXPECT_EQ(engine->iValue, 0);
    saveAs(file("column.dra"));
    back = readBack(file("column.dra"));
    // A value from the column is written with its own sign, 12.5 and not -12.5, unlike the typed
    // angle.
    EXPECT_NEAR(back->getItem(0)->labelRotation, 12.5, 1e-9);

    // 1103: "style's justification" gives the objects back to their style.
    TgobArray j;
    Tgob& own = put(j, obPolygon, box(0, 0, 10, 10), "own");
    // The polygon starts with a justification of its own, left and bottom, so that there is
    // something for "style's justification" to take away.
    own.setHjustify(0);
    own.setVjustify(8);
    open(11, 1103, j);
    panel->fieldBox->setItemID(99);
    panel->doClick(panel->fieldBox);
    panel->fieldBox2->setItemID(99);
    panel->doClick(panel->fieldBox2);
    saveAs(file("style.dra"));
    back = readBack(file("style.dra"));
    // The two lowest bits mark a horizontal and a vertical justification of the object's own. With
    // both clear the style decides, whatever values are still stored.
    EXPECT_EQ(back->getItem(0)->justifyFlags & 3, 0);
    // Left and bottom set them again.
    panel->fieldBox->setItemID(0);
    panel->doClick(panel->fieldBox);
    panel->fieldBox2->setItemID(8);
    panel->doClick(panel->fieldBox2);
    saveAs(file("own.dra"));
    back = readBack(file("own.dra"));
    EXPECT_EQ(back->getItem(0)->hJustify(), 0);
    EXPECT_EQ(back->getItem(0)->vJustify(), 8);
}

TEST_F(VecParamTest, ShiftSavesStartFromTheUnshiftedSource) {
    TgobArray g;
    put(g, obPolygon, box(0, 0, 100, 100), "field");
    open(10, 1011, g);
    // The edits are filled without a click, so the save has to read them itself.
    panel->xedit->settext("100");
    panel->yedit->settext("-20");
    saveAs(file("east.dra"));
    auto back = readBack(file("east.dra"));
    EXPECT_NEAR(back->x1, 100, 1e-9);
    EXPECT_NEAR(back->y1, -20, 1e-9);
    // The preview shows the source again.
    EXPECT_NEAR(engine->fg->x1, 0, 1e-9);
    panel->xedit->settext("50");
    panel->yedit->settext("junk"); // read as 0 when saved
    saveAs(file("east2.dra"));
    back = readBack(file("east2.dra"));
    // The second shift starts from the source again: 50 and not 150, which would be the sum of
    // both saves. The y of 0 shows likewise that the earlier -20 has not stayed behind.
    EXPECT_NEAR(back->x1, 50, 1e-9);
    EXPECT_NEAR(back->y1, 0, 1e-9);

    // 1021: the spacing edit takes only positive numbers; the preview restarts from the source.
    TgobArray line;
    put(line, obLine, {{0, 0}, {1000, 0}});
    open(10, 1021, line);
    for (const char* bad : {"0", "-3", "1e999"}) {
        type(panel->xedit, bad);
        // 200 is the default spacing, and a refused text must leave it in place, so that a refresh
        // could not run with a step of zero, a negative one or an infinite one.
        EXPECT_EQ(engine->dx, 200) << bad;
        EXPECT_FALSE(panel->refreshBut->enabled()) << bad;
    }
    type(panel->xedit, "250");
    EXPECT_TRUE(panel->refreshBut->enabled());
    panel->doClick(panel->refreshBut);
    EXPECT_FALSE(panel->refreshBut->enabled());
    // A line of 1000 at a spacing of 250 has four intervals and therefore five points, both ends
    // included. This preview replaces the engine's `fg` itself and not `fg2`.
    EXPECT_EQ(engine->fg->getcount(), 5); // 0, 250, ... 1000
    saveAs(file("points.dra"));
    EXPECT_EQ(readBack(file("points.dra"))->getcount(), 5);
    // After the save the engine holds its source again, so another spacing would be laid along the
    // line and not along the five points.
    EXPECT_EQ(engine->fg->getcount(), 1); // the line again
}

TEST_F(VecParamTest, TextJustificationFromTheListOrAColumn) {
    TgobArray g;
    g.addColumn("v", "", 1U);
    put(g, obText, {{0, 0}}, "one").setcol(0, "bottom");
    put(g, obText, {{5, 5}}, "two").setcol(0, "top");
    open(16, 1605, g);
    // Id 1008 is the fixed choice for the value 8. It is far from the column numbers, so the 0
    // chosen further down can mean column 0.
    panel->Vcombo->setselid(1008);
    panel->doClick(panel->Vcombo);
    // The choice reaches the texts in the engine at once, without a refresh, and the save then
    // writes what is already there.
    EXPECT_EQ(engine->fg->getItem(0)->vJustify(), 8);
    EXPECT_EQ(engine->fg->getItem(1)->vJustify(), 8);
    saveAs(file("bottom.dra"));
    auto back = readBack(file("bottom.dra"));
    EXPECT_EQ(back->getItem(1)->vJustify(), 8);
    // "data: v" reads "bottom" as 8 too.
    panel->Vcombo->setselid(0);
    panel->doClick(panel->Vcombo);
    EXPECT_EQ(engine->fg->getItem(0)->vJustify(), 8);
    // The word "top" in the column is read as 0 and replaces the 8 that the fixed choice had set
    // before, so switching the source really reads every text anew.
    EXPECT_EQ(engine->fg->getItem(1)->vJustify(), 0);

    // 1603: a positive height reaches every text at once; the column gives each its own.
    TgobArray h;
    h.addColumn("size", "", 1U);
    put(h, obText, {{0, 0}}, "a").setcol(0, "7.5");
    open(16, 1603, h);
    type(panel->Redit, "4");
    EXPECT_EQ(engine->fg->getItem(0)->textheight, 4);
    type(panel->Redit, "nan");
    // "nan" is refused and the text keeps the height of 4 from the edit before it.
    EXPECT_EQ(engine->fg->getItem(0)->textheight, 4);
    panel->fieldCombo->setselid(0);
    panel->doClick(panel->fieldCombo);
    EXPECT_EQ(engine->fg->getItem(0)->textheight, 7.5);
    saveAs(file("heights.dra"));
    EXPECT_NEAR(readBack(file("heights.dra"))->getItem(0)->textheight, 7.5, 1e-4);

    // Without columns the value source still offers the fixed value.
    TgobArray bare;
    put(bare, obText, {{0, 0}}, "b");
    open(16, 1603, bare);
    // Without columns the list is reduced to the fixed value, which is then also the selected one,
    // so the height from the edit applies.
    ASSERT_EQ(panel->fieldCombo->count(), 1);
    EXPECT_EQ(panel->fieldCombo->getselId(), 999);
    panel->Redit->settext("3");
    saveAs(file("bare.dra"));
    EXPECT_NEAR(readBack(file("bare.dra"))->getItem(0)->textheight, 3, 1e-4);
}

TEST_F(VecParamTest, ASaveIntoAReadOnlyFolderSaysWhyAndWritesNothing) {
    TgobArray g;
    mixed(g);
    // The source is written before the tree changes hands, so that it too belongs to the user who
    // will read it.
    const std::string src = write(g, "src.dra");
    const std::string dir = file("locked");
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    giveTreeToUnprivileged(home->path());
    // As root the mode bits would not stop the save, so the routes run as an ordinary user. The
    // outcome is returned as text, and an empty string means that every route behaved.
    const std::string failure = runUnprivileged([&]() -> std::string {
        // If the mode could not be changed, the folder would still be writable and the saves would
        // succeed for a reason that has nothing to do with the panel, so this ends the check at
        // once.
        if (::chmod(dir.c_str(), 0555) != 0)
            return "chmod";
        std::string out;
        struct Route {
            int32_t top, op;
        };
        // Three operations from different groups are tried: the outline, the box clip and the
        // duplicates. Their findings are added up, so one failing route does not hide the others.
        for (const Route r : {Route{5, 505}, Route{6, 601}, Route{12, 12}}) {
            if (!engine->step1(r.top, r.op, source, src))
                return "step1";
            messages.clear();
            dones = 0;
            saveAs(dir + "/out.dra");
            if (dones != 0)
                out += "DONE after " + std::to_string(r.op) + "; ";
            // One message is expected, and it must contain the folder's path, so that the user can
            // see where the save failed.
            if (messages.size() != 1 || messages[0].find(dir) == std::string::npos)
                out += "no reason for " + std::to_string(r.op) + "; ";
            if (exists(dir + "/out.dra"))
                out += "written by " + std::to_string(r.op) + "; ";
        }
        return out;
    });
    EXPECT_EQ(failure, "");
}

} // namespace
} // namespace qv::test

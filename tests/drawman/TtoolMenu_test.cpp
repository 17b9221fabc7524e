// The map's right-click menu: the items it offers in each situation, the recent live-layer
// files, how a choice is answered in and out of edit mode, and one real showing.

#include "DrawManFixture.h"

#include "controls/TmenuItem3.h"
#include "controls/TpopUpMenu3.h"
#include "controls/TrecentLink.h"
#include "platform/ui/Menus.h"
#include "view/TeditOps.h"
#include "view/Tsnapper.h"

#include <algorithm>
#include <functional>

namespace qv::test {
namespace {

using plat::ui::VK_DOWN;
using plat::ui::VK_ESCAPE;
using plat::ui::VK_RETURN;

// The menu as "caption id" lines; sub-items are indented by two blanks.
std::vector<std::string> flatten(const TmenuItem3& n, const std::string& indent = {}) {
    // Walks depth first, so an item comes straight before its own sub-items. Comparing the result
    // with a list of strings therefore checks order, nesting, captions and ids at once. The node
    // passed in is not listed itself, and a menu without items gives an empty list.
    std::vector<std::string> out;
    for (const auto& c : n.items) {
        out.push_back(indent + c->caption + " " + std::to_string(c->id));
        for (const std::string& s : flatten(*c, indent + "  "))
            out.push_back(s);
    }
    return out;
}

// The block shared by the cases that snap to a line. Items that depend on the place on the line,
// such as divide, extend, join and convert, go before or after it, and the order counts because
// whole lists are compared.
const std::vector<std::string> kLineItems = {"LINE -2",
                                             "edit object 9",
                                             "delete object 105",
                                             "cut live layer with line 123",
                                             "create buffer zone 121",
                                             "reverse line 111"};

// Puts the blocks one after another in argument order, with nothing between them. The strings are
// copied, so the result outlives the temporary lists it is called with.
std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Sets the snapper's and the hit list's fields directly instead of moving a mouse over a drawing,
// so a case can state the exact situation the menu has to answer.
class ToolMenu : public DrawManFixture {
protected:
    Tsnapper& sn() { return *dm->toolMan->snapper; }
    TtoolMenu& menu() { return *dm->toolMenu; }
    // The menu for the situation set up, with the shift it opens at.
    std::vector<std::string> built(int32_t* dx = nullptr, int32_t* dy = nullptr) {
        // The menu reads its situation from these fields, so they have to be set before build
        // runs. The tree is a local that ends with this call; what goes back to the caller is the
        // flattened copy of its captions and ids.
        menu().snapper = &sn();
        menu().g = &liveG;
        menu().selG = sn().selG.get();
        TmenuItem3 root;
        int32_t x = 0;
        int32_t y = 0;
        menu().build(root, x, y);
        if (dx)
            *dx = x;
        if (dy)
            *dy = y;
        // Leaves the menu with no snapper, the same state it is in after a real showing.
        menu().snapper = nullptr;
        return flatten(root);
    }
    // The kinds used below, as the case names tell: 0 nothing, 3 a vertex, 4 a segment, 8 the
    // inside of a polygon, 9 a text, 14 a marker, 15 a point. The snapped layer is set to the live
    // layer, even for kind 0.
    void snapOn(int32_t kind, int32_t index, int32_t loop, int32_t vertex) {
        sn().snapType = kind;
        sn().snapIndex = index;
        sn().snapLoop = loop;
        sn().snapV = vertex;
        sn().snapG = &liveG;
    }
    // The object type is copied from the live layer's item, so the object at this index must be
    // added before the hit. A vertex number with u at 0 stands for the vertex itself; 0.5 puts the
    // hit part of the way along the segment after it.
    Thitrec& hitAt(int32_t index, int32_t vertex, double u = 0) {
        Thitrec& h = addHit(index, 0, 0);
        h.vertex = vertex;
        h.u = u;
        h.obType = liveG.getItem(index)->obType();
        return h;
    }
    Tgob* lineOf(const Txyvalues& xy) { return liveG.add(obLine, xy); }
};

// Runs a table of situations against the whole expected menu, so an extra, missing or misplaced
// item fails just as a wrong caption does.
TEST_F(ToolMenu, ItemsForEachSituation) {
    // The live layer's items when it holds objects and no edit is going on. An empty layer offers
    // nothing but loading, and edit mode drops load, add and save but keeps clear and zoom.
    const std::vector<std::string> liveFull = {
        "LIVE LAYER -2",        "load file into live layer 3", "add file to live layer 4",
        "save live layer as 2", "clear live layer 1",          "zoom to live layer extent 67"};
    const std::vector<std::string> vertex = {"VERTEX -2", "delete vertex 101",
                                             "specify coordinates 102", "place marker 140"};
    struct Case {
        const char* name;
        // Run inside the loop, after the common reset, and not when the table is built. The
        // lambdas therefore see a clean layer, and object indices start at 0 in each of them.
        std::function<void()> setUp;
        std::vector<std::string> items;
        int32_t dx = 0;
        // The upward shift depends on a run-time measure, so the table holds just whether it is
        // expected; the loop works out the number.
        bool shiftedUp = false;
    };
    const std::vector<Case> cases = {
        {"nothing at all", [] {}, {"LIVE LAYER -2", "load file into live layer 3"}},
        {"the middle vertex of an open line",
         [&] {
             // Vertex 1 of three is neither the first nor the last, so the line can be divided
             // there. At the end vertices of the next cases the divide item is gone.
             lineOf({{990, 1990}, {1000, 2000}, {1010, 1990}});
             snapOn(3, 0, 0, 1);
             hitAt(0, 1);
         },
         join({vertex, {"divide line into two segments 106"}, kLineItems, liveFull})},
        {"one line end",
         [&] {
             // With two points vertex 1 is the line's end. A single hit on an end gives the extend
             // item in place of the divide item.
             lineOf({{990, 1990}, {1000, 2000}});
             snapOn(3, 0, 0, 1);
             hitAt(0, 1);
         },
         join({vertex, kLineItems, {"extend or shorten line 110"}, liveFull})},
        {"two line ends",
         [&] {
             // The lines share the point 1000, 2000: it is the last vertex of the first line and
             // the first of the second. Two hits on ends turn extend into join.
             lineOf({{990, 1990}, {1000, 2000}});
             lineOf({{1000, 2000}, {1010, 1990}});
             snapOn(3, 0, 0, 1);
             hitAt(0, 1);
             hitAt(1, 0);
         },
         join({vertex, kLineItems, {"join lines 109"}, liveFull})},
        {"two hits, one not at an end",
         [&] {
             // The same two lines, but u = 0.5 moves the second hit off the end. Neither join nor
             // extend is offered then, although the snapped vertex is still an end.
             lineOf({{990, 1990}, {1000, 2000}});
             lineOf({{1000, 2000}, {1010, 1990}});
             snapOn(3, 0, 0, 1);
             hitAt(0, 1);
             hitAt(1, 0, 0.5);
         },
         join({vertex, kLineItems, liveFull})},
        {"a line end in edit mode",
         [&] {
             // The same end as in the "one line end" case; edit mode takes away the extend item
             // along with the file items of the live layer.
             lineOf({{990, 1990}, {1000, 2000}});
             snapOn(3, 0, 0, 1);
             hitAt(0, 1);
             sn().inEditMode = true;
         },
         join({vertex,
               kLineItems,
               {"LIVE LAYER -2", "clear live layer 1", "zoom to live layer extent 67"}})},
        {"a segment of a closed line",
         [&] {
             // The first point is repeated as the last, which makes the line closed and brings the
             // conversion to a polygon. Snapping to a segment offers a new vertex where a vertex
             // snap offers deleting one.
             lineOf({{990, 1990}, {1000, 2000}, {1010, 1990}, {990, 1990}});
             snapOn(4, 0, 0, 0);
             hitAt(0, 0);
         },
         join({{"LINE SEGMENT -2", "insert new vertex 103", "divide line into two segments 106"},
               kLineItems,
               {"convert line to polygon 108", "place marker 140"},
               liveFull})},
        {"a point object",
         [&] {
             // A point and the inside of a polygon are the situations whose menu opens with a
             // shift, 10 to the left and some way up; the others expect none.
             addPoint(1000, 2000);
             snapOn(15, 0, 0, 0);
         },
         join({{"POINT OBJECT -2", "edit object 9", "delete object 105", "specify coordinates 102"},
               liveFull}),
         -10, true},
        {"a text object",
         [&] {
             addText(1000, 2000);
             snapOn(9, 0, 0, 0);
         },
         join({{"TEXT OBJECT -2", "edit object 9", "delete object 105", "VERTEX -2",
                "specify coordinates 102", "place marker 140"},
               liveFull})},
        {"a vertex of a hole, with markers and a selection",
         [&] {
             // Loop 0 is the outline and loop 1 the hole. The snap below names loop 1, which
             // brings the delete loop item next to the one for removing the islands.
             liveG.add(obPolygon, TpolyXyValues{{{0, 0}, {0, 9}, {9, 9}, {9, 0}, {0, 0}},
                                                {{3, 3}, {6, 3}, {6, 6}, {3, 3}}});
             // The line becomes item 1, the object selected below, so the selection differs from
             // the snapped polygon. It also gives the polygon something else in the layer to cut;
             // the lone polygon further down has no cut item.
             addLine();
             snapOn(3, 0, 1, 1);
             Tmarkers& m = dm->toolMan->liveMan->markers();
             // Two markers are enough for a line but not for a polygon; the next case has three
             // and gets both conversions.
             m.add(1, 1);
             m.add(2, 2);
             sn().selG->addKeeping(liveG.getItem(1));
         },
         join({vertex,
               {"POLYGON -2", "edit object 9", "delete object 105", "create buffer zone 120",
                "cut live layer with polygon 135", "remove islands 107", "delete loop 104",
                "MARKERS -2", "delete all markers 141", "hide markers 145", "save markers to 142",
                "convert markers to line 147", "SELECTION -2", "delete selection 160",
                "de-select 161", "save selection as 162"},
               liveFull})},
        {"inside a lone polygon, on a hidden marker",
         [&] {
             addPolygon();
             snapOn(8, 0, 0, 0);
             Tmarkers& m = dm->toolMan->liveMan->markers();
             for (int32_t i = 0; i < 3; ++i)
                 m.add(i, i);
             // Hidden markers keep their items, but the hide item becomes show, with an id of its
             // own.
             m.visible = false;
         },
         join({{"POLYGON -2", "edit object 9", "delete object 105", "create buffer zone 120",
                "MARKERS -2", "delete all markers 141", "show markers 146", "save markers to 142",
                "convert markers to line 147", "convert markers to polygon 148"},
               liveFull}),
         -10, true},
        {"inside a polygon in edit mode",
         [&] {
             addPolygon();
             addLine();
             snapOn(8, 0, 0, 0);
             // In edit mode item 9 keeps its id and changes its caption to quitting the edit. The
             // cut item is missing here in spite of the second object.
             sn().inEditMode = true;
         },
         {"POLYGON -2", "quit edit mode 9", "delete object 105", "LIVE LAYER -2",
          "clear live layer 1", "zoom to live layer extent 67"},
         -10,
         true},
        {"a marker snap",
         [&] {
             dm->toolMan->liveMan->markers().add(1, 1);
             // Just the kind is set, so the indices stay at -1 from the reset. With one marker no
             // conversion is offered, and the empty layer leaves loading as its single item.
             sn().snapType = 14;
         },
         {"MARKERS -2", "delete marker 143", "delete all markers 141", "hide markers 145",
          "save markers to 142", "LIVE LAYER -2", "load file into live layer 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whatever a case may change is put back first, because the fixture is shared by the whole
        // table. Without this a marker, a selection or edit mode from one case would add items to
        // the next.
        liveG.clear();
        liveG.hits().clear();
        dm->toolMan->liveMan->markers().clear();
        dm->toolMan->liveMan->markers().visible = true;
        sn().selG->clearObjects();
        sn().inEditMode = false;
        snapOn(0, -1, -1, -1);
        c.setUp();
        int32_t dx = 0;
        int32_t dy = 0;
        EXPECT_EQ(built(&dx, &dy), c.items);
        EXPECT_EQ(dx, c.dx);
        // The distance comes from the fixture's os object at run time, so it follows the measure
        // in force there instead of a fixed pixel count.
        EXPECT_EQ(dy, c.shiftedUp ? -os->gp(21) : 0);
    }
}

// With recent files known, load, add and save turn into parents of sub-menus, and the ids they had
// move to the browse entry inside.
TEST_F(ToolMenu, RecentLiveLayerFilesGetSubMenus) {
    // As the program's start does: the controls reach the recent-files object.
    r_File::initialization();
    std::vector<std::string> files;
    for (const char* f : {"b.dra", "a.dra"}) {
        // b.dra is added first and a.dra second, so files[0] is the older one and files[1] the
        // newer.
        files.push_back(home->writeFile(std::string("maps/") + f, "x"));
        recent->add("live", files.back());
    }
    // An object in the layer is needed for the add and save items; an empty layer would give just
    // one sub-menu to check.
    addLine();
    // Newest first: a.dra, then b.dra.
    auto sub = [&](int32_t browse, int32_t first) {
        // The expected sub-menu: the browse item with the id that the plain item has elsewhere, a
        // separator with id -1, then the files numbered from first. For loading, a.dra gets 1000
        // and b.dra 1001.
        return std::vector<std::string>{"  browse " + std::to_string(browse), "  - -1",
                                        "  " + files[1] + " " + std::to_string(first),
                                        "  " + files[0] + " " + std::to_string(first + 1)};
    };
    // The three parents carry id 0. The blocks of file ids start 100 apart, which lets an id tell
    // both the action and the file.
    EXPECT_EQ(built(), join({{"LIVE LAYER -2", "load file into live layer 0"},
                             sub(3, 1000),
                             {"add file to live layer 0"},
                             sub(4, 1100),
                             {"save live layer as 0"},
                             sub(2, 1200),
                             {"clear live layer 1", "zoom to live layer extent 67"}}));
    // Takes the hook away again, as the other tests expect load, add and save without sub-menus.
    // The check above does not end the test when it fails, so this line is still reached.
    r_recentLink::install({});
}

// A recent-files object with more live-layer files than the menu offers.
struct ManyRecent : TrecentLink {
    std::vector<std::string> files;
    std::string getrecent(const std::string&) override { return "/"; }
    void setRecent(const std::string&, const std::string&) override {}
    // Takes the first file, so the list must not be empty when this is called.
    [[nodiscard]] const std::string& MyDocuments() const override { return files.front(); }
    [[nodiscard]] std::vector<std::string> recentFonts() const override { return {}; }
    void addfont(const std::string&) override {}
    void add(const std::string&, const std::string&) override {}
    void addMultifile(const std::string&, const std::string&) override {}
    // Gives the same list for whatever group is asked for.
    const std::vector<std::string>& getGroup(const std::string&) override { return files; }
    // The hooks are plain functions without an object, so the instance they hand out has to be
    // reachable through a static pointer.
    static ManyRecent* one;
    static TrecentLink* get() { return one; }
};
ManyRecent* ManyRecent::one = nullptr;

// Uncapped, 150 files would number the load block from 1000 to 1149 and run into the add block at
// 1100. The cap of twelve ends the blocks at 1011, 1111 and 1211.
TEST_F(ToolMenu, AtMostTwelveRecentFilesSoTheIdRangesNeverMeet) {
    ManyRecent many;
    for (int32_t i = 0; i < 150; ++i)
        many.files.push_back("/maps/" + std::to_string(i) + ".dra");
    ManyRecent::one = &many;
    r_recentLink::install({&ManyRecent::get, &ManyRecent::get});
    addLine();
    const std::vector<std::string> items = built();
    // Both the hook and the static pointer are cleared before the local object goes out of scope.
    // The menu was already flattened into strings, so the checks below no longer need it.
    r_recentLink::install({});
    ManyRecent::one = nullptr;
    for (int32_t first : {1000, 1100, 1200}) {
        SCOPED_TRACE(first);
        for (int32_t i = 0; i < 12; ++i) {
            const std::string entry =
                "  /maps/" + std::to_string(i) + ".dra " + std::to_string(first + i);
            EXPECT_NE(std::find(items.begin(), items.end(), entry), items.end()) << entry;
        }
        // The thirteenth file would be /maps/12.dra with id 1012, 1112 or 1212; its absence shows
        // that the list stops after index 11.
        EXPECT_EQ(
            std::find(items.begin(), items.end(), "  /maps/12.dra " + std::to_string(first + 12)),
            items.end());
    }
    EXPECT_TRUE(logged("more recent live-layer files than the menu offers: 150"));
}

// Follows choices through edit mode and out of it: there the edit tool takes them without onMenu,
// and afterwards the same id 9 raises onMenu once.
TEST_F(ToolMenu, EditModeChoicesGoToTheEditTool) {
    struct Counter {
        int n = 0;
        void on(plat::TObject*) { ++n; }
    } menus;
    menu().onMenu = {&menus, &Counter::on};
    // The polygon is item 0 and the line item 1. Once the polygon is deleted the line moves up to
    // 0, which is why the second edit also takes item 0.
    addPolygon();
    addLine();
    dm->toolMan->settool(12);
    TeditOps& edit = dm->toolMan->getEditOps();
    edit.tempEdit(*liveG.getItem(0), 21);
    // The rest rests on a running edit, so the test stops here if none has begun.
    ASSERT_TRUE(sn().inEditMode);
    menu().snapper = &sn();
    menu().choose(105);
    EXPECT_EQ(menus.n, 0) << "no onMenu in edit mode";
    EXPECT_EQ(liveG.count(), 1) << "the edited polygon is deleted";
    EXPECT_EQ(liveG.getItem(0)->obType(), obLine);

    edit.tempEdit(*liveG.getItem(0), 21);
    ASSERT_TRUE(sn().inEditMode);
    menu().choose(9);
    EXPECT_EQ(menus.n, 0);
    EXPECT_FALSE(sn().inEditMode) << "the edit is ended";
    EXPECT_EQ(liveG.count(), 1);

    // Out of edit mode 9 is an edit request for the drawing manager.
    menu().choose(9, "edit object", "parent");
    EXPECT_EQ(menus.n, 1);
    EXPECT_EQ(sn().snapType, 16);
    EXPECT_EQ(menu().itemID, 9);
    EXPECT_EQ(menu().itemCaption, "edit object");
    EXPECT_EQ(menu().itemParentHint, "parent");
    // The count stays at 1 from the choice before, so a heading's id -2 adds no event.
    menu().choose(-2);
    EXPECT_EQ(menus.n, 1) << "headings raise nothing";
    menu().snapper = nullptr;
}

// Goes the whole way from the right-click event through the open menu and its keys to onMenu, then
// checks what is left behind.
TEST_F(ToolMenu, ARightClickShowsTheMenuAndAnswersTheChoice) {
    struct Recorder {
        std::vector<int32_t> ids;
        TtoolMenu* m = nullptr;
        // Reads the id while the event is running, so it also proves that the menu sets itemID
        // before it raises onMenu.
        void on(plat::TObject*) { ids.push_back(m->itemID); }
    } rec;
    rec.m = &menu();
    menu().onMenu = {&rec, &Recorder::on};
    addLine();
    hb->mouseMove(120, 80);
    struct Case {
        std::vector<uint16_t> keys;
        bool chosen;
        int32_t id;
    };
    // The items: LIVE LAYER (heading), load 3, add 4, save 2, clear 1, zoom 67.
    const Case cases[] = {{{VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, true, 67},
                          {{VK_ESCAPE}, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        rec.ids.clear();
        // A kind other than 0, so that finding 0 afterwards shows a real reset, both after a
        // choice and after a cancelled menu.
        sn().snapType = 8;
        // The keys are queued before the event is raised, because the menu has to receive them
        // while it is open: the results are checked as soon as raise returns.
        for (uint16_t k : c.keys)
            hb->script([this, k] { hb->pressKey(k); });
        dm->toolMan->onRightClick.raise(dm->toolMan.get());
        // No step left over means that the menu was open long enough to take the whole key
        // sequence.
        EXPECT_EQ(hb->scriptSteps(), 0U);
        EXPECT_EQ(rec.ids, c.chosen ? std::vector<int32_t>{c.id} : std::vector<int32_t>{});
        EXPECT_EQ(sn().snapType, 0) << "the snap is used up";
        EXPECT_EQ(menu().snapper, nullptr);
        EXPECT_EQ(menu().pm, nullptr);
        EXPECT_EQ(menu().menuX, 120);
        EXPECT_EQ(menu().menuY, 80);
    }
}

} // namespace
} // namespace qv::test

// The action manager: each group of edit actions on a small live layer, the reset of the pending
// fields, the undo snapshots each group asks for, and the growth of deleting a large selection.

#include "ViewFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TQVdlg.h"
#include "foundation/ThitList.h"
#include "foundation/Thitrec.h"
#include "geometry/GeosPeer.h"
#include "geometry/TlineMan.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Screen.h"
#include "storage/Tcolumns.h"
#include "storage/r_sqlite.h"
#include "support/TimeRatio.h"
#include "view/TactionMan.h"
#include "view/TbackUpLive.h"
#include "view/Tmarkers.h"
#include "view/TpolyAdd.h"
#include "view/r_backUp.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <numbers>
#include <tuple>

namespace qv::test::TactionMan_test {
namespace {

using testing_geos::TgeosPeer;

// The ring starts at the lower left corner and runs up the left side, with the first point
// repeated at the end. Vertex numbers in the tests rest on this order: 0 lower left, 1 upper left,
// 2 upper right, 3 lower right, 4 the same point as 0.
Txyvalues square(double x, double y, double side) {
    return {{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}, {x, y}};
}

// Writes a ring as "x y, x y" so that whole shapes compare as one string. %g keeps six significant
// digits: 10.0005 still shows in full, while rounding noise far below that vanishes.
std::string text(const Txyvalues& ring) {
    std::string s;
    for (const xyrec& p : ring) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s%g %g", s.empty() ? "" : ", ", p.x, p.y);
        s += buf;
    }
    return s;
}

// An action manager on a live layer with an undo store and markers, the undo store's clock at
// the headless backend's virtual time.
class Actions : public ViewFixture {
protected:
    // The store and the action manager both work on the fixture's g, and the store is emptied so
    // that a test counts its snapshots from zero.
    void SetUp() override {
        ViewFixture::SetUp();
        instanceID = 1;
        bul = std::make_unique<TbackUpLive>(TbackUpLive::defaultFileName());
        bul->fg = &g;
        bul->clear();
        am.g = &g;
        am.bul = bul.get();
        am.markers = &markers;
        // The view a drawing of the markers leaves, whose snap distance marker lines use.
        markers.fview = panel->view.get();
    }
    void TearDown() override {
        // Taking down runs against the order of setting up: the store goes first, then the
        // database layer is finalized, then the base fixture goes.
        bul.reset();
        instanceID = 0;
        r_sqlite::finalization();
        ViewFixture::TearDown();
    }
    // The clues of the stored snapshots, in order.
    std::vector<std::string> clues() {
        std::vector<std::string> out;
        plat::TStringList& l = bul->getList();
        for (int32_t i = 0; i < l.count(); ++i)
            out.push_back(l[i]);
        return out;
    }
    // Returns the index of the object just added, which is the last one, ready to be given as
    // pendingIndex.
    int32_t line(const Txyvalues& xy) {
        g.add(obLine, xy)->updateBounds();
        return g.count() - 1;
    }
    int32_t polygon(const TpolyXyValues& rings) {
        g.add(obPolygon, rings)->updateBounds();
        return g.count() - 1;
    }
    // The reference points into the object itself, so it must be fetched again after an action
    // that may delete, replace or reload objects.
    Txyvalues& ring(int32_t index, int32_t loop = 0) {
        return g.getItem(index)->xy[static_cast<std::size_t>(loop)];
    }

    // The manager and the store hold plain pointers to the layer and the markers. Declared first,
    // these two are destroyed last and outlive both users.
    TgobArray g;
    Tmarkers markers;
    std::unique_ptr<TbackUpLive> bul;
    TactionMan am;
};

// Pending fields hold the arguments of one action. If a refused action left them standing, the
// next one would run on stale arguments, so the reset is checked after refusals as well as after
// the one success.
TEST_F(Actions, EveryExecuteResetsThePendingFieldsWhateverItsResult) {
    TgobArray source;
    am.sourceG = &source;
    // The hit is added once, before the loop, and is still there after all the codes: execute does
    // not clear the hits, so whoever fills the list must also empty it.
    am.hits->add();
    TgobArray sel;
    // Several codes sit just beside the ranges used in the other tests: 0 and 7 on either side of
    // 1 to 6, 100 and 112 on either side of 101 to 111. Code 143 is a real marker action, refused
    // here because index 3 names no marker.
    for (int32_t code : {59, 170, 0, 7, 100, 112, 136, 152, 165, 143, 141}) {
        SCOPED_TRACE(code);
        // Each field gets a value other than its default in every round; a field missed by the
        // reset would then show up under the code that missed it.
        am.pendingIndex = 3;
        am.pendingIndex2 = 4;
        am.pendingLoop = 1;
        am.pendingVertex = 2;
        am.pendingU = 0.5;
        am.pendingX = am.pendingY = am.pendingValue = 7;
        am.pendingOption = 2;
        am.pendingRetain = true;
        am.pendingColour = 255;
        am.pendingCaption = "c";
        am.pendingFilename = "f";
        am.attCodes = {1};
        am.attValues = {"v"};
        am.selG = &sel;
        const bool acted = am.execute(code);
        EXPECT_EQ(acted, code == 141) << "only clearing the markers acts here";
        const TpendingFields fresh;
        EXPECT_EQ(am.pendingIndex, -1);
        EXPECT_EQ(am.pendingIndex2, -1);
        EXPECT_EQ(am.pendingLoop, -1);
        EXPECT_EQ(am.pendingVertex, -1);
        EXPECT_EQ(am.pendingU, 0);
        EXPECT_EQ(am.pendingX, 0);
        EXPECT_EQ(am.pendingY, 0);
        EXPECT_EQ(am.pendingValue, 0);
        EXPECT_EQ(am.pendingOption, 0);
        EXPECT_FALSE(am.pendingRetain);
        EXPECT_EQ(am.pendingColour, 0);
        EXPECT_TRUE(am.pendingCaption.empty());
        EXPECT_TRUE(am.pendingFilename.empty());
        EXPECT_TRUE(am.attCodes.empty());
        EXPECT_TRUE(am.attValues.empty());
        EXPECT_EQ(am.selG, nullptr);
        // What the owner gave stays.
        EXPECT_EQ(am.g, &g);
        EXPECT_EQ(am.sourceG, &source);
        EXPECT_EQ(am.bul, bul.get());
        EXPECT_EQ(am.markers, &markers);
        EXPECT_EQ(am.hits->count(), 1);
    }
    // Without a live layer no group acts.
    am.g = nullptr;
    // Action 140 adds a marker and the markers are still set, yet it is refused and adds none: the
    // live layer is needed even by actions that would not touch it.
    am.pendingX = 5;
    EXPECT_FALSE(am.execute(140));
    EXPECT_EQ(markers.count(), 0);
}

// Code 101 deletes a vertex, 102 moves one and 103 inserts one. Objects are rebuilt for every
// case, so the indexes 0 to 3 mean the same shapes each time.
TEST_F(Actions, VertexEditsKeepRingsClosedAndShapesWhole) {
    struct Case {
        const char* name;
        int32_t code;
        int32_t object; // 0 the square, 1 the triangle, 2 the two-point line, 3 the line
        int32_t loop;
        int32_t vertex;
        double x, y;
        bool acted;
        std::string after;
    };
    const std::string sq = "0 0, 0 10, 10 10, 10 0, 0 0";
    // In a closed ring the first and last points are one vertex. Deleting vertex 0 of "0 0, 0 10,
    // 10 10, 10 0, 0 0" drops both copies of (0, 0) and repeats (0, 10) at the end. A ring must
    // keep four points, a triangle and its closing point, and a line two. Refused cases have an
    // empty `after`, because the text from before the action is compared instead.
    const Case cases[] = {
        {"delete vertex 0 of a closed ring", 101, 0, 0, 0, 0, 0, true, "0 10, 10 10, 10 0, 0 10"},
        {"the closing vertex is vertex 0", 101, 0, 0, 4, 0, 0, true, "0 10, 10 10, 10 0, 0 10"},
        {"delete a middle vertex", 101, 0, 0, 2, 0, 0, true, "0 0, 0 10, 10 0, 0 0"},
        {"a ring keeps four vertices", 101, 1, 0, 1, 0, 0, false, ""},
        {"a line keeps two", 101, 2, 0, 0, 0, 0, false, ""},
        {"delete a line's first vertex", 101, 3, 0, 0, 0, 0, true, "0 10, 0 20"},
        {"move vertex 0 moves the closing one", 102, 0, 0, 0, -1, -2, true,
         "-1 -2, 0 10, 10 10, 10 0, -1 -2"},
        {"move the closing vertex", 102, 0, 0, 4, -1, -2, true, "-1 -2, 0 10, 10 10, 10 0, -1 -2"},
        {"move a line's last vertex", 102, 3, 0, 2, 5, 25, true, "0 0, 0 10, 5 25"},
        {"insert before vertex 2", 103, 0, 0, 2, 5, 12, true, "0 0, 0 10, 5 12, 10 10, 10 0, 0 0"},
        {"insert in front of the first vertex closes on it", 103, 0, 0, 0, -5, -5, true,
         "-5 -5, 0 0, 0 10, 10 10, 10 0, -5 -5"},
        {"an object past the end", 101, 9, 0, 0, 0, 0, false, ""},
        {"a ring past the end", 102, 0, 1, 0, 0, 0, false, ""},
        {"a vertex past the end", 101, 0, 0, 5, 0, 0, false, ""},
        {"a negative vertex", 103, 0, 0, -2, 0, 0, false, ""},
        {"no vertex given", 101, 0, 0, -1, 0, 0, false, ""},
        {"no vertex to insert at", 103, 3, 0, -1, 0, 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.clear();
        polygon({square(0, 0, 10)});
        polygon({{{0, 0}, {0, 10}, {10, 0}, {0, 0}}});
        line({{0, 0}, {0, 10}});
        line({{0, 0}, {0, 10}, {0, 20}});
        // The texts of all four objects are kept, so an edit that strays into a neighbour of the
        // named object fails as well.
        std::vector<std::string> before;
        for (int32_t i = 0; i < g.count(); ++i)
            before.push_back(text(ring(i)));
        am.pendingIndex = c.object;
        am.pendingLoop = c.loop;
        am.pendingVertex = c.vertex;
        am.pendingX = c.x;
        am.pendingY = c.y;
        EXPECT_EQ(am.execute(c.code), c.acted);
        for (int32_t i = 0; i < g.count(); ++i)
            EXPECT_EQ(text(ring(i)),
                      c.acted && i == c.object ? c.after : before[static_cast<std::size_t>(i)])
                << i;
    }
    // The box follows the vertices.
    g.clear();
    polygon({square(0, 0, 10)});
    am.pendingIndex = 0;
    am.pendingLoop = 0;
    am.pendingVertex = 2;
    // Vertex 2 is the corner (10, 10). Moved to (30, 40) it becomes the largest x and y of the
    // ring, so x2 and y2 must grow to those values.
    am.pendingX = 30;
    am.pendingY = 40;
    ASSERT_TRUE(am.execute(102));
    EXPECT_EQ(g.getItem(0)->x2, 30);
    EXPECT_EQ(g.getItem(0)->y2, 40);
}

// With hits in the list, no pending index or vertex is needed: one action edits a vertex in each
// object that is hit.
TEST_F(Actions, HitsNameTheirOwnObjectsAndTheFirstGivesThePosition) {
    // Two squares sharing the edge x = 10; the hits are their shared corner (10, 10).
    polygon({square(0, 0, 10)});
    polygon({square(10, 0, 10)});
    auto hit = [&](int32_t index, int32_t vertex, double x, double y) {
        Thitrec& h = am.hits->item(am.hits->add());
        h.index = index;
        h.loop = 0;
        h.vertex = vertex;
        h.x = x;
        h.y = y;
    };
    // Vertex 2 of the first square and vertex 1 of the second are the same corner. Both go to (12,
    // 11), the first hit's position, although the second hit says (10, 10); with each its own
    // position the shared corner would come apart.
    hit(0, 2, 12, 11);
    hit(1, 1, 10, 10);
    ASSERT_TRUE(am.execute(102));
    EXPECT_EQ(text(ring(0)), "0 0, 0 10, 12 11, 10 0, 0 0");
    EXPECT_EQ(text(ring(1)), "10 0, 12 11, 20 10, 20 0, 10 0");
    // A hit on a segment names the segment's first vertex: the new vertex goes after it.
    am.hits->clear();
    // Vertex 2 of the second ring is (20, 10), so (20, 5) lands between it and (20, 0) as vertex
    // 3. Named by pendingVertex instead, the new vertex would go before the one given.
    hit(1, 2, 20, 5);
    ASSERT_TRUE(am.execute(103));
    EXPECT_EQ(text(ring(1)), "10 0, 12 11, 20 10, 20 5, 20 0, 10 0");
    // Hits outlive an action, so the old one must go before the next two are set.
    am.hits->clear();
    // For a delete each hit takes out its own vertex: (0, 10) is vertex 1 of the first ring, and
    // (20, 5), inserted above, is vertex 3 of the second.
    hit(0, 1, 0, 10);
    hit(1, 3, 20, 5);
    ASSERT_TRUE(am.execute(101));
    EXPECT_EQ(text(ring(0)), "0 0, 12 11, 10 0, 0 0");
    EXPECT_EQ(text(ring(1)), "10 0, 12 11, 20 10, 20 0, 10 0");
}

// Code 109 appends the second line to the first and removes it. All four pairings of ends are
// tried, since the second line may have to be reversed or put in front.
TEST_F(Actions, JoiningLinesMatchesTheirEndsWithinAMillimetre) {
    struct Case {
        const char* name;
        Txyvalues b;
        bool acted;
        std::string joined;
    };
    // A runs (0, 0) to (10, 0).
    const Case cases[] = {
        {"first to first", {{0.0005, 0.0005}, {0, 5}}, true, "0 5, 0 0, 10 0"},
        {"first to last", {{0, 5}, {-0.0005, 0}}, true, "0 5, 0 0, 10 0"},
        {"last to first", {{10, 0.0005}, {10, 5}}, true, "0 0, 10 0, 10 5"},
        {"last to last", {{10, 5}, {10.0005, -0.0005}}, true, "0 0, 10 0, 10 5"},
        {"ends 0.01 apart", {{10.01, 0.01}, {10, 5}}, false, ""},
    };
    // The offsets of 0.0005 would be visible in the text, so a joined "10 0" proves that the first
    // line's own end vertex is kept and the neighbour's dropped. The first line also keeps its
    // direction: in "first to first" the other line is reversed and put in front.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.clear();
        line({{0, 0}, {10, 0}});
        line(c.b);
        am.pendingIndex = 0;
        am.pendingIndex2 = 1;
        EXPECT_EQ(am.execute(109), c.acted);
        ASSERT_EQ(g.count(), c.acted ? 1 : 2);
        EXPECT_EQ(text(ring(0)), c.acted ? c.joined : "0 0, 10 0");
        if (c.acted) {
            EXPECT_EQ(g.getItem(0)->y2, 5) << "the box takes the joined vertices";
        }
    }
    // A line is never joined with itself, even when closed.
    g.clear();
    line({{0, 0}, {10, 0}, {0, 0}});
    am.pendingIndex = am.pendingIndex2 = 0;
    EXPECT_FALSE(am.execute(109));
    ASSERT_EQ(g.count(), 1);
    EXPECT_EQ(text(ring(0)), "0 0, 10 0, 0 0");
    // Only lines join.
    g.clear();
    polygon({square(0, 0, 10)});
    // This line starts on a corner of the square, so the ends do meet and only the object's type
    // can be the ground for refusal.
    line({{0, 0}, {-5, 0}});
    am.pendingIndex = 0;
    am.pendingIndex2 = 1;
    EXPECT_FALSE(am.execute(109));
    EXPECT_EQ(g.count(), 2);
}

// For code 110 pendingVertex picks the end, 0 for the start or the last vertex for the end, and
// pendingValue is the distance: above zero extends, below zero shortens.
TEST_F(Actions, ExtendingAndShorteningALine) {
    struct Case {
        const char* name;
        Txyvalues line;
        int32_t vertex;
        double distance;
        bool acted;
        std::string after;
    };
    const Txyvalues l = {{0, 0}, {0, 10}, {0, 20}};
    // Shortening eats whole segments and then part of the next. Taking 15 off the end at y = 20
    // uses up the last segment of 10 and 5 of the one before, which leaves "0 0, 0 5". A distance
    // of exactly 10 stops on the vertex (0, 10) without doubling it. A cut as long as the line or
    // longer is refused, since nothing would be left.
    const Case cases[] = {
        {"extend the end by 5", l, 2, 5, true, "0 0, 0 10, 0 25"},
        {"extend the start by 5", l, 0, 5, true, "0 -5, 0 10, 0 20"},
        {"shorten the end by 4", l, 2, -4, true, "0 0, 0 10, 0 16"},
        {"shorten the end by 15", l, 2, -15, true, "0 0, 0 5"},
        {"shorten the start by 15", l, 0, -15, true, "0 15, 0 20"},
        {"shorten by exactly a segment", l, 2, -10, true, "0 0, 0 10"},
        {"shorten by the whole length", l, 2, -20, false, ""},
        {"shorten by more than the length", l, 0, -25, false, ""},
        {"zero-length end segments are dropped",
         {{0, 0}, {0, 10}, {0, 10}, {0, 10}},
         3,
         -3,
         true,
         "0 0, 0 7"},
        {"a zero-length end segment cannot give a direction",
         {{0, 0}, {0, 10}, {0, 10}},
         2,
         5,
         false,
         ""},
        {"no distance", l, 2, 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.clear();
        line(c.line);
        // A refused action must leave the line as it was, so the text from before is the expected
        // one in those cases.
        const std::string before = text(ring(0));
        am.pendingIndex = 0;
        am.pendingVertex = c.vertex;
        am.pendingValue = c.distance;
        EXPECT_EQ(am.execute(110), c.acted);
        EXPECT_EQ(text(ring(0)), c.acted ? c.after : before);
    }
    // Lines only.
    g.clear();
    polygon({square(0, 0, 10)});
    am.pendingIndex = 0;
    am.pendingVertex = 1;
    am.pendingValue = 5;
    EXPECT_FALSE(am.execute(110));
}

// Code 106 cuts at a point given by a vertex and a fraction u of the segment that follows it. A
// line falls into two objects, while a polygon stays one object and becomes a line starting at
// that point.
TEST_F(Actions, SplittingLinesAndOpeningPolygons) {
    g.addColumn("name", "", 1);
    const int32_t a = line({{0, 0}, {0, 10}, {0, 20}});
    g.getItem(a)->styleNumber = 7;
    g.getItem(a)->setcol(0, "river");
    am.pendingIndex = a;
    // Vertex 1 is (0, 10) and the next is (0, 20), so u = 0.5 gives (0, 15). That point ends the
    // first part and starts the second.
    am.pendingVertex = 1;
    am.pendingU = 0.5;
    ASSERT_TRUE(am.execute(106));
    ASSERT_EQ(g.count(), 2);
    EXPECT_EQ(text(ring(0)), "0 0, 0 10, 0 15");
    EXPECT_EQ(text(ring(1)), "0 15, 0 20");
    EXPECT_EQ(g.getItem(1)->obType(), obLine);
    // The new part takes over the style and the column values of the line it was cut from.
    EXPECT_EQ(g.getItem(1)->styleNumber, 7);
    EXPECT_EQ(g.getItem(1)->getcol(0), "river");
    // The first part's box has to shrink from 20 to 15 with its vertices.
    EXPECT_EQ(g.getItem(0)->y2, 15);

    struct Case {
        const char* name;
        int32_t vertex;
        double u;
        std::string after;
    };
    // The ring is turned so that it starts at the cut: the old closing point goes and the new
    // start is repeated at the end. With vertex 1 and u = 0.5 the start is (5, 10), halfway from
    // (0, 10) to (10, 10), and the five points become six.
    const Case cases[] = {
        {"at vertex 0 only the type changes", 0, 0, "0 0, 0 10, 10 10, 10 0, 0 0"},
        {"at a vertex", 2, 0, "10 10, 10 0, 0 0, 0 10, 10 10"},
        {"inside a segment", 1, 0.5, "5 10, 10 10, 10 0, 0 0, 0 10, 5 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.clear();
        polygon({square(0, 0, 10)});
        am.pendingIndex = 0;
        am.pendingVertex = c.vertex;
        am.pendingU = c.u;
        ASSERT_TRUE(am.execute(106));
        EXPECT_EQ(g.getItem(0)->obType(), obLine);
        EXPECT_EQ(g.getItem(0)->seedx, seedNotComputed);
        EXPECT_EQ(text(ring(0)), c.after);
        EXPECT_EQ(g.count(), 1);
    }
    // Two rings, or a vertex on the last point, are refused.
    g.clear();
    polygon({square(0, 0, 10), square(2, 2, 2)});
    am.pendingIndex = 0;
    am.pendingVertex = 0;
    EXPECT_FALSE(am.execute(106));
    g.clear();
    line({{0, 0}, {0, 10}});
    am.pendingIndex = 0;
    // Vertex 1 is the end of this line, so a cut there would leave no second part.
    am.pendingVertex = 1;
    EXPECT_FALSE(am.execute(106));
}

TEST_F(Actions, RingsIslandsConversionsAndReversal) {
    // A square with a hole, an island inside the hole, a polygon inside the outer ring but not
    // in the hole, and one outside.
    const int32_t target = polygon({square(0, 0, 100), square(40, 40, 20)});
    polygon({square(45, 45, 5)});
    polygon({square(10, 10, 5)});
    polygon({square(200, 0, 10)});
    line({{1, 1}, {2, 2}});
    am.pendingIndex = target;
    // Code 107 takes away the holes of the target and the polygons inside its outer ring, whether
    // they lie in a hole or not. The line from (1, 1) to (2, 2) is inside too and stays. With
    // objects 1 and 2 gone, the outside square moves from index 3 to 1 and the line from 4 to 2.
    ASSERT_TRUE(am.execute(107));
    ASSERT_EQ(g.count(), 3);
    EXPECT_EQ(g.getItem(0)->xy.size(), 1u);
    EXPECT_EQ(text(ring(1)), text(square(200, 0, 10)));
    EXPECT_EQ(g.getItem(2)->obType(), obLine);
    am.pendingIndex = 0;
    EXPECT_FALSE(am.execute(107)) << "one ring is left";

    // Deleting a ring: holes only.
    g.clear();
    polygon({square(0, 0, 100), square(40, 40, 20), square(10, 10, 5)});
    am.pendingIndex = 0;
    // Loop 0 is the outer ring, without which the polygon would have no outline.
    am.pendingLoop = 0;
    EXPECT_FALSE(am.execute(104));
    am.pendingIndex = 0;
    am.pendingLoop = 1;
    ASSERT_TRUE(am.execute(104));
    ASSERT_EQ(g.getItem(0)->xy.size(), 2u);
    // The ring behind the deleted one moves up, from loop 2 to loop 1.
    EXPECT_EQ(text(ring(0, 1)), text(square(10, 10, 5)));

    // A closed line becomes a polygon; an open one is closed on the way.
    g.clear();
    line({{0, 0}, {0, 10}, {10, 10}, {0, 0}});
    line({{0, 0}, {0, 10}, {10, 10}});
    // Both lines must end as the same ring: the first is closed already and gets no second closing
    // point, the open one gets (0, 0) added.
    for (int32_t i : {0, 1}) {
        am.pendingIndex = i;
        ASSERT_TRUE(am.execute(108));
        EXPECT_EQ(g.getItem(i)->obType(), obPolygon);
        EXPECT_EQ(g.getItem(i)->seedx, seedNotComputed);
        EXPECT_EQ(text(ring(i)), "0 0, 0 10, 10 10, 0 0");
    }
    am.pendingIndex = 0;
    EXPECT_FALSE(am.execute(108)) << "already a polygon";
    EXPECT_FALSE(am.execute(111)) << "polygons are not reversed";

    g.clear();
    line({{0, 0}, {0, 10}, {5, 10}});
    am.pendingIndex = 0;
    ASSERT_TRUE(am.execute(111));
    EXPECT_EQ(text(ring(0)), "5 10, 0 10, 0 0");
    am.pendingIndex = 0;
    ASSERT_TRUE(am.execute(105));
    EXPECT_EQ(g.count(), 0);
    am.pendingIndex = 0;
    EXPECT_FALSE(am.execute(105));
}

TEST_F(Actions, VertexAndTopologyGroupsAskForADelayedSnapshot) {
    struct Case {
        int32_t code;
        const char* clue;
    };
    const Case cases[] = {{111, "vertex operation"}, {122, "topography"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        bul->clear();
        g.clear();
        line({{0, 0}, {0, 10}});
        am.pendingIndex = 0;
        // This is the radius for 122, which refuses a radius of zero; 111 only reverses the line
        // and does not need it.
        am.pendingValue = 5;
        ASSERT_TRUE(am.execute(c.code));
        // The count is taken after the action, so any rise comes from the clock alone. Time here
        // is virtual: 2900 ms stays below the delay of 3 seconds, and 200 more bring it to 3100.
        const int32_t before = bul->count();
        hb->advance(2900);
        EXPECT_EQ(bul->count(), before) << "not before 3 seconds";
        hb->advance(200);
        ASSERT_EQ(bul->count(), before + 1);
        EXPECT_NE(clues().back().find(c.clue), std::string::npos) << clues().back();
    }
    // The live-layer and marker groups leave snapshots to their callers.
    bul->clear();
    am.pendingX = 5;
    ASSERT_TRUE(am.execute(140));
    am.attCodes = {-10};
    am.attValues = {"x"};
    ASSERT_TRUE(am.execute(5));
    // This is well past the delay of 3 seconds, so a snapshot merely put off would have been
    // stored by now.
    hb->advance(5000);
    EXPECT_EQ(bul->count(), 0);
}

TEST_F(Actions, DeletingTheSelectionStoresOneSnapshot) {
    for (int32_t i = 0; i < 5; ++i)
        g.addPoint(i, 0)->fcaption = std::to_string(i);
    TgobArray sel;
    // The order 3, 0, 1 is neither rising nor falling, so the result may not depend on a sorted
    // selection.
    for (int32_t i : {3, 0, 1})
        sel.addKeeping(g.getItem(i));
    // An object that is not in the live layer is passed over.
    Tgob stranger;
    // The stranger carries the index of live object "2", which must survive: an object is deleted
    // only if it is the very one in the layer, not because its index fits.
    stranger.index = 2;
    sel.addKeeping(&stranger);
    const int32_t before = bul->count();
    am.selG = &sel;
    ASSERT_TRUE(am.execute(160));
    ASSERT_EQ(g.count(), 2);
    EXPECT_EQ(g.getItem(0)->fcaption, "2");
    EXPECT_EQ(g.getItem(1)->fcaption, "4");
    // The objects left are numbered anew, so "4" goes from index 4 to 1. Later actions find
    // objects by this number.
    EXPECT_EQ(g.getItem(1)->index, 1u);
    // The selection is emptied too, as it would otherwise point at deleted objects.
    EXPECT_EQ(sel.count(), 0);
    // The clock has not been advanced: this snapshot is stored at once, unlike the delayed one of
    // the vertex edits.
    ASSERT_EQ(bul->count(), before + 1);
    EXPECT_NE(clues().back().find("delete selection"), std::string::npos);
    am.selG = &sel;
    EXPECT_FALSE(am.execute(160)) << "an empty selection";
    // The call before has reset selG to null, so this one runs with no selection at all rather
    // than an empty one.
    EXPECT_FALSE(am.execute(160)) << "no selection";

    // De-select.
    g.getItem(0)->state = 4;
    sel.addKeeping(g.getItem(0));
    am.selG = &sel;
    ASSERT_TRUE(am.execute(161));
    EXPECT_EQ(g.getItem(0)->state, 0);
    EXPECT_EQ(sel.count(), 0);
    EXPECT_EQ(g.count(), 2);
}

TEST_F(Actions, DeletingASelectionGrowsLinearly) {
    // Without an undo store the measured time holds the deletion and no snapshot of the layer.
    am.bul = nullptr;
    auto run = [this](int32_t n) {
        // The inner function builds a fresh layer and selection on each call and returns only the
        // processor time of the deletion, so filling the layer does not blur the ratio.
        return [this, n] {
            g.clear();
            for (int32_t i = 0; i < n; ++i)
                g.addPoint(i, 0);
            TgobArray sel;
            for (int32_t i = 0; i < n; i += 10)
                sel.addKeeping(g.getItem(i));
            am.selG = &sel;
            const double s = cpuSeconds([this] { (void)am.execute(160); });
            EXPECT_EQ(g.count(), n - n / 10);
            return s;
        };
    };
    // The larger run has four times the objects. Linear growth gives a ratio near 4 and quadratic
    // growth one near 16; the limit of 9 lies between them and leaves room for noise.
    expectRatioBelow(run(20000), run(80000), 9, 3, "a tenth of the layer selected");
}

TEST_F(Actions, MarkerActions) {
    // The three markers differ in what is given: all fields, a position only, and a position with
    // a caption. The value ends up as raw value 0 and the colour as raw value 1.
    am.pendingX = 100;
    am.pendingY = 200;
    am.pendingCaption = "A";
    am.pendingValue = 12.5;
    am.pendingColour = 255;
    ASSERT_TRUE(am.execute(140));
    am.pendingX = 110;
    am.pendingY = 200;
    ASSERT_TRUE(am.execute(140));
    am.pendingX = 110;
    am.pendingY = 210;
    am.pendingCaption = "C";
    ASSERT_TRUE(am.execute(140));
    ASSERT_EQ(markers.count(), 3);
    EXPECT_EQ(markers.getitem(0)->rawValue(0), "12.5");
    EXPECT_EQ(markers.getitem(0)->rawValue(1), "255");
    EXPECT_EQ(markers.getitem(1)->fcaption, "2") << "an unnamed marker takes its number";
    EXPECT_EQ(markers.getitem(1)->rawValue(0), "0") << "no radius given";

    struct Case {
        const char* name;
        int32_t code;
        int32_t index;
        bool acted;
    };
    // Three markers have the indexes 0 to 2, so 3, -1 and 7 all miss, and each action must leave
    // the list alone.
    const Case invalid[] = {
        {"delete", 143, 3, false}, {"rename", 149, -1, false}, {"change", 150, 7, false}};
    for (const Case& c : invalid) {
        SCOPED_TRACE(c.name);
        am.pendingIndex = c.index;
        am.pendingCaption = "Z";
        EXPECT_EQ(am.execute(c.code), c.acted);
        EXPECT_EQ(markers.count(), 3);
    }
    am.pendingIndex = 1;
    am.pendingCaption = "B";
    ASSERT_TRUE(am.execute(149));
    EXPECT_EQ(markers.getitem(1)->fcaption, "B");
    // A change keeps what is not given.
    am.pendingIndex = 0;
    // Only y is given. The other fields stand at their reset values, and a change takes those as
    // "not given": x stays 100 although pendingX is 0.
    am.pendingY = 205;
    ASSERT_TRUE(am.execute(150));
    EXPECT_EQ(markers.getitem(0)->xy[0][0].x, 100);
    EXPECT_EQ(markers.getitem(0)->xy[0][0].y, 205);
    EXPECT_EQ(markers.getitem(0)->fcaption, "A");
    EXPECT_EQ(markers.getitem(0)->rawValue(0), "12.5");
    am.pendingIndex = 0;
    // Puts y back to 200, which the file saved below and the shapes made from the markers rely on.
    am.pendingY = 200;
    am.pendingValue = 3;
    ASSERT_TRUE(am.execute(150));
    EXPECT_EQ(markers.getitem(0)->rawValue(0), "3");

    // Codes 145 and 146 hide and show the markers and return false although they did their work,
    // so a false result does not always mean that nothing happened.
    EXPECT_FALSE(am.execute(145));
    EXPECT_FALSE(markers.visible);
    EXPECT_FALSE(am.execute(146));
    EXPECT_TRUE(markers.visible);

    const std::string file = home->path() + "markers.csv";
    am.pendingFilename = file;
    // Saves the three markers. Turning markers into an object uses them up, so this file supplies
    // them again for the later steps.
    ASSERT_TRUE(am.execute(142));
    am.pendingFilename = home->path() + "missing.csv";
    EXPECT_FALSE(am.execute(144));
    // A file that is not there must not cost the markers already set.
    EXPECT_EQ(markers.count(), 3);

    // To a polygon: closed on the first marker; the markers are used up.
    ASSERT_TRUE(am.execute(148));
    ASSERT_EQ(g.count(), 1);
    EXPECT_EQ(g.getItem(0)->obType(), obPolygon);
    EXPECT_EQ(text(ring(0)), "100 200, 110 200, 110 210, 100 200");
    EXPECT_EQ(markers.count(), 0);
    EXPECT_FALSE(am.execute(147)) << "no markers left";

    am.pendingFilename = file;
    ASSERT_TRUE(am.execute(144));
    ASSERT_EQ(markers.count(), 3);
    ASSERT_TRUE(am.execute(147));
    // The same three markers give an open line of three points here; only the polygon form repeats
    // the first point.
    EXPECT_EQ(g.getItem(1)->obType(), obLine);
    EXPECT_EQ(text(ring(1)), "100 200, 110 200, 110 210");

    am.pendingFilename = file;
    ASSERT_TRUE(am.execute(144));
    // Sets an identifier on one marker by hand, to show that each point takes over the marker's
    // fid as well as its caption.
    markers.getitem(2)->fid = "m3";
    ASSERT_TRUE(am.execute(151));
    // The polygon and the line from above plus one point for each of the three markers.
    ASSERT_EQ(g.count(), 5);
    EXPECT_EQ(g.getItem(4)->obType(), obPoint);
    EXPECT_EQ(g.getItem(4)->fcaption, "C");
    EXPECT_EQ(g.getItem(4)->fid, "m3");
    EXPECT_EQ(text(ring(4)), "110 210");
    EXPECT_EQ(markers.count(), 0);

    am.markers = nullptr;
    EXPECT_FALSE(am.execute(141)) << "nothing without markers";
}

TEST_F(Actions, LiveLayerFilesAttributesAndStyles) {
    // The live-layer group in one run: 2 saves, 3 loads in place of the layer, 4 appends, 5 sets
    // attributes on the objects, 6 clears the microstyles and 1 empties the layer. The steps build
    // on each other, so their order matters.
    g.addColumn("owner", "", 1);
    polygon({square(0, 0, 10)});
    line({{0, 0}, {5, 5}});
    g.getItem(0)->microstyle.push_back({3, 4});
    const std::string file = home->path() + "live.dra";
    am.pendingFilename = file;
    // The file is written before any attribute is set. That is why the owner column reads empty
    // again once the file is loaded further down.
    ASSERT_TRUE(am.execute(2));
    // Attributes: one value per column identifier, the lists of equal length.
    am.attCodes = {0, gobcol::caption};
    am.attValues = {"me", "cap"};
    ASSERT_TRUE(am.execute(5));
    EXPECT_EQ(g.getItem(1)->getcol(0), "me");
    EXPECT_EQ(g.getItem(1)->fcaption, "cap");
    // One code against two values: the lists do not pair up, so the action is refused.
    am.attCodes = {0};
    am.attValues = {"x", "y"};
    EXPECT_FALSE(am.execute(5));
    ASSERT_TRUE(am.execute(6));
    EXPECT_TRUE(g.getItem(0)->microstyle.empty());

    // Appending and loading; a file that cannot be read leaves the layer alone.
    am.pendingFilename = file;
    ASSERT_TRUE(am.execute(4));
    // The two objects of the file are added to the two already there.
    EXPECT_EQ(g.count(), 4);
    const std::string bad = home->path() + "bad.dra";
    std::ofstream(bad) << "not a drawing";
    am.pendingFilename = bad;
    EXPECT_FALSE(am.execute(3));
    EXPECT_EQ(g.count(), 4);
    am.pendingFilename = file;
    ASSERT_TRUE(am.execute(3));
    ASSERT_EQ(g.count(), 2);
    EXPECT_EQ(g.getItem(1)->getcol(0), "") << "the file's values";
    EXPECT_EQ(g.getItem(0)->obType(), obPolygon);

    // Saving through the owner writes no file.
    struct Saver {
        int n = 0;
        void on(plat::TObject*) { ++n; }
    } saver;
    // From here on action 2 calls this handler instead of writing a file, although a file name is
    // given.
    am.onSaveLiveAsLayer = {&saver, &Saver::on};
    am.pendingFilename = home->path() + "other.dra";
    ASSERT_TRUE(am.execute(2));
    EXPECT_EQ(saver.n, 1);
    EXPECT_FALSE(std::ifstream(home->path() + "other.dra").good());

    // Clearing takes the objects and the markers as an undo step of its own: undo brings the
    // objects back.
    markers.add(1, 1);
    // One snapshot stored by hand and one stored by the clearing itself make the count of 2 below.
    bul->save("x");
    ASSERT_TRUE(am.execute(1));
    EXPECT_EQ(g.count(), 0);
    EXPECT_EQ(markers.count(), 0);
    EXPECT_EQ(bul->count(), 2);
    EXPECT_FALSE(am.execute(6)) << "an empty layer";
    ASSERT_TRUE(bul->undo());
    EXPECT_EQ(g.count(), 2);
}

// These actions ask for a file when pendingFilename is empty, as it is here after each reset.
// Cancelling must end them without touching the layer or the markers.
TEST_F(Actions, AFilePickerClosedWithoutAFileEndsTheActionWithFalse) {
    line({{0, 0}, {5, 5}});
    markers.add(1, 1);
    TgobArray sel;
    sel.addKeeping(g.getItem(0));
    for (int32_t code : {2, 3, 4, 142, 144, 162}) {
        SCOPED_TRACE(code);
        // Shows that the dialog really came up. Without it, an action that refused for some other
        // reason would pass as a cancelled one.
        bool asked = false;
        // The script is set before the action starts, because execute does not come back until the
        // dialog has been closed.
        hb->script([&] {
            auto* d = dynamic_cast<TQVdlg*>(app->screen().activeForm());
            ASSERT_NE(d, nullptr);
            asked = true;
            const plat::ui::TControl& c = *d->cancelBut;
            // The click goes to the middle of the cancel button, worked out from its size, so the
            // test does not depend on the dialog's layout.
            const plat::TPoint p = c.clientToScreen({c.width() / 2, c.height() / 2});
            hb->click(p.x, p.y);
        });
        // Execute resets selG, so the selection has to be given again in every round.
        am.selG = &sel;
        EXPECT_FALSE(am.execute(code));
        EXPECT_TRUE(asked);
        EXPECT_EQ(g.count(), 1);
        EXPECT_EQ(markers.count(), 1);
    }
}

// Action 60 gives each live object the column values and style of the source polygon it lies in.
// The point (50, 50) is inside the first square, while (500, 50) is in neither.
TEST_F(Actions, InheritingFromThePolygonsOfAnotherLayer) {
    TgobArray source;
    source.addColumn("parish", "", 1);
    Tgob* p = source.add(obPolygon, TpolyXyValues{square(0, 0, 100)});
    p->updateBounds();
    p->setcol(0, "Ashby");
    p->styleNumber = 12;
    source.add(obPolygon, TpolyXyValues{square(200, 0, 100)})->updateBounds();
    g.addPoint(50, 50);
    g.addPoint(500, 50);
    am.sourceG = &source;
    EXPECT_FALSE(am.execute(60)) << "the action reports nothing of its own";
    // The live layer starts without columns, so the source's column has to be added to it before
    // any value can be taken over.
    ASSERT_EQ(g.columns().indexOf("parish"), 0);
    EXPECT_EQ(g.getItem(0)->getcol(0), "Ashby");
    EXPECT_EQ(g.getItem(0)->styleNumber, 12);
    // A point in no polygon has the new column too, but with an empty value and its style left at
    // 0.
    EXPECT_EQ(g.getItem(1)->getcol(0), "");
    EXPECT_EQ(g.getItem(1)->styleNumber, 0);
}

// The objects from index `from` on as one GEOS geometry, with the sum of their own areas.
std::pair<TgeosPeer::geometry, double> unionFrom(const TgeosPeer& geos, TgobArray& g,
                                                 int32_t from) {
    // Starting from an empty polygon, the loop joins the pieces one at a time and adds up their
    // areas. If pieces overlap, the sum is larger than the area of the union; callers compare the
    // two to show that there is no overlap.
    TgeosPeer::geometry all = geos.read("POLYGON EMPTY");
    double sum = 0;
    for (int32_t i = from; i < g.count(); ++i) {
        const auto piece = geos.read(testing_geos::polygonWkt(g.getItem(i)->xy));
        EXPECT_EQ(geos.invalidReason(piece.get()), "") << "object " << i;
        sum += geos.area(piece.get());
        all = geos.own(GEOSUnion_r(geos.h(), all.get(), piece.get()));
    }
    return {std::move(all), sum};
}

// The action manager's progress as each step of a run reports it.
struct PercentLog {
    // Must be set before the log is hooked to onPercent, since each call reads percent() from this
    // manager.
    TactionMan* am = nullptr;
    std::vector<int32_t> seen;
    void on(plat::TObject*) { seen.push_back(am->percent()); }
};

// Code 120 makes zones along a polygon's edge. The option picks band and core (0), the outside
// zone (1) or the band alone (2); pendingRetain keeps the source, and a file name sends the result
// to a file.
TEST_F(Actions, PolygonBuffersReplaceKeepOrGoToAFile) {
    TgeosPeer geos;
    const double width = 10;
    // An L whose inner corner's edge lies at its middle height.
    const TpolyXyValues shape = {{{1000, 2000},
                                  {1000, 2100},
                                  {1060, 2100},
                                  {1060, 2050},
                                  {1120, 2050},
                                  {1120, 2000},
                                  {1000, 2000}}};
    const auto whole = geos.read(testing_geos::polygonWkt(shape));
    // A signed buffer by GEOS: -10 shrinks the shape to its core and 10 grows it. The band is the
    // shape less its core, and the outside zone is the grown shape less the original.
    const auto style = [&](double v) {
        return geos.own(GEOSBufferWithStyle_r(geos.h(), whole.get(), v, 8, GEOSBUF_CAP_ROUND,
                                              GEOSBUF_JOIN_ROUND, 5));
    };
    const auto core = style(-width);
    const auto band = geos.own(GEOSDifference_r(geos.h(), whole.get(), core.get()));
    const auto grown = style(width);
    const auto outside = geos.own(GEOSDifference_r(geos.h(), grown.get(), whole.get()));
    struct Case {
        const char* name;
        int32_t option;
        bool retain;
        bool toFile;
        const GEOSGeometry* zone;
        int32_t pieces;
    };
    // Band and core together fill the source again, so option 0 is compared with the whole shape
    // although it yields two pieces.
    const Case cases[] = {
        {"band and core, source replaced", 0, false, false, whole.get(), 2},
        {"band alone, source kept", 2, true, false, band.get(), 1},
        {"outside zone, source kept", 1, true, false, outside.get(), 1},
        {"outside zone, source replaced", 1, false, false, outside.get(), 1},
        {"band and core to a file", 0, false, true, whole.get(), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bul->clear();
        g.clear();
        // The columns are cleared with the objects, so "cover" is column 0 in every round.
        g.columns().clear();
        g.addColumn("cover", "", 1);
        line({{0, 0}, {1, 1}});
        polygon(shape);
        g.getItem(1)->styleNumber = 5;
        g.getItem(1)->setcol(0, "wood");
        const std::string file = home->path() + "zones.dra";
        am.pendingIndex = 1;
        am.pendingValue = width;
        am.pendingOption = c.option;
        am.pendingRetain = c.retain;
        am.pendingFilename = c.toFile ? file : "";
        ASSERT_TRUE(am.execute(120));
        TgobArray written;
        TgobArray* out = &g;
        // Index 0 is the unrelated line. A kept source holds index 1 and the zones start at 2; a
        // replaced one is gone and they start at 1. In a file there is neither, so they start at
        // 0.
        int32_t first = c.retain ? 2 : 1;
        if (c.toFile) {
            ASSERT_EQ(g.count(), 2) << "the live layer is left alone";
            EXPECT_EQ(g.getItem(1)->xy, shape);
            am.pendingFilename = file;
            // The written file is read back with load action 3 by pointing the manager at another
            // layer for that one call; the live layer has to be put back before the next round.
            am.g = &written;
            ASSERT_TRUE(am.execute(3));
            am.g = &g;
            out = &written;
            first = 0;
        } else {
            ASSERT_EQ(g.count(), first + c.pieces);
            EXPECT_EQ(g.getItem(1)->xy == shape, c.retain);
        }
        ASSERT_EQ(out->count(), first + c.pieces);
        const auto [ours, sum] = unionFrom(geos, *out, first);
        geos.expectSameZone(ours.get(), c.zone, width);
        EXPECT_NEAR(sum, geos.area(ours.get()), 1e-9 * sum) << "the pieces do not overlap";
        for (int32_t i = first; i < out->count(); ++i) {
            Tgob* zone = out->getItem(i);
            EXPECT_EQ(zone->obType(), obPolygon);
            // Zones inside the source take its style 5 and its column value; an outside zone
            // covers ground that was not part of the source, so it takes neither.
            EXPECT_EQ(zone->styleNumber, c.option == 1 ? 0 : 5) << "an outside zone is no one's";
            EXPECT_EQ(zone->getcol(0), c.option == 1 ? "" : "wood");
        }
        hb->advance(3100);
        ASSERT_FALSE(clues().empty());
        EXPECT_NE(clues().back().find("topography"), std::string::npos);
    }
    // No width, not a polygon, an unknown option: nothing changes.
    const std::initializer_list<std::tuple<int32_t, double, int32_t>> refused = {
        {1, 0.0, 0}, {0, 2.0, 0}, {1, 2.0, 3}};
    for (auto [index, w, option] : refused) {
        g.clear();
        line({{0, 0}, {1, 1}});
        polygon(shape);
        am.pendingIndex = index;
        am.pendingValue = w;
        am.pendingOption = option;
        EXPECT_FALSE(am.execute(120));
        EXPECT_EQ(g.count(), 2);
    }
}

TEST_F(Actions, LinesBecomePolygonsAndOverlapsAreRemoved) {
    TgeosPeer geos;
    struct Case {
        const char* name;
        int32_t code;
        double sliver;
    };
    // Both codes rebuild the whole layer as polygons that do not overlap. They differ in the input
    // and in how the expected cover is made.
    const Case cases[] = {{"lines to polygons", 129, 0}, {"overlaps removed", 130, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bul->clear();
        g.clear();
        TgeosPeer::geometry expected;
        if (c.code == 129) {
            // A hash of four lines and a triangle drawn in three strokes: GEOS's faces of the
            // same lines.
            const TpolyXyValues lines = {
                {{0, 10}, {30, 10}}, {{0, 20}, {30, 20}}, {{10, 0}, {10, 30}}, {{20, 0}, {20, 30}},
                {{50, 0}, {70, 0}},  {{70, 0}, {60, 15}}, {{60, 15}, {50, 0}}};
            for (const Txyvalues& l : lines)
                line(l);
            const auto all = geos.read(testing_geos::multiLineWkt(lines));
            // The union splits the lines where they cross. GEOS finds faces only between lines
            // that meet at their ends, so without this step the hash would give none. The faces
            // are its middle cell of 100 and the triangle of 150.
            const auto noded = geos.own(GEOSUnaryUnion_r(geos.h(), all.get()));
            const GEOSGeometry* parts[] = {noded.get()};
            const auto faces = geos.own(GEOSPolygonize_r(geos.h(), parts, 1));
            expected = geos.own(GEOSUnaryUnion_r(geos.h(), faces.get()));
        } else {
            // Three squares over each other: the cover stays and no two overlap.
            polygon({square(0, 0, 100)});
            polygon({square(50, 50, 100)});
            polygon({square(120, -20, 60)});
            // The cover has to be taken before the action changes the layer. The first two squares
            // share 50 by 50, so they cover 10000 + 10000 - 2500 = 17500; the third stands apart
            // and adds 3600, which makes 21100.
            expected = unionFrom(geos, g, 0).first;
        }
        PercentLog progress{&am, {}};
        am.onPercent = {&progress, &PercentLog::on};
        am.pendingValue = c.sliver;
        ASSERT_TRUE(am.execute(c.code));
        // The log lives for one round only, so the handler has to be taken off before it goes out
        // of scope.
        am.onPercent = {};
        EXPECT_GT(*std::max_element(progress.seen.begin(), progress.seen.end()), 0)
            << "the tidier's progress reaches the action manager's handler";
        for (int32_t i = 0; i < g.count(); ++i)
            EXPECT_EQ(g.getItem(i)->obType(), obPolygon) << i;
        const auto [ours, sum] = unionFrom(geos, g, 0);
        // Comparing the cover alone would miss pieces lying on top of each other; the sum of areas
        // below checks that part.
        EXPECT_LE(geos.symDifferenceArea(ours.get(), expected.get()),
                  1e-9 * geos.area(expected.get()));
        EXPECT_NEAR(sum, geos.area(ours.get()), 1e-9 * sum) << "no two polygons overlap";
        hb->advance(3100);
        ASSERT_FALSE(clues().empty());
        EXPECT_NE(clues().back().find("topography"), std::string::npos);
    }
}

TEST_F(Actions, LineBuffersCirclesCutsAndMerges) {
    // Options 10 to 14 around a line of 20 m: areas two sides or one, lines one side.
    struct Case {
        int32_t option;
        int32_t type;
        double area;
    };
    const double pi = std::numbers::pi;
    // With a width of 2, both sides of the 20 m line give 20 * 4 = 80, and the two half circles at
    // the ends add pi * 4, about 92.6 in all. One side alone gives 20 * 2 = 40, without round
    // ends.
    const Case cases[] = {{10, obPolygon, 20 * 4 + pi * 4},
                          {11, obPolygon, 20 * 2},
                          {12, obLine, 0},
                          {13, obPolygon, 20 * 2},
                          {14, obLine, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        g.clear();
        line({{0, 0}, {0, 20}});
        am.pendingIndex = 0;
        am.pendingValue = 2;
        am.pendingOption = c.option;
        ASSERT_TRUE(am.execute(121));
        ASSERT_EQ(g.count(), 2) << "the source line stays";
        Tgob* r = g.getItem(1);
        EXPECT_EQ(r->obType(), c.type);
        if (c.type == obPolygon) {
            // The tolerance of 2 percent leaves room for round ends made of straight pieces, which
            // enclose a little less than a true circle.
            EXPECT_NEAR(r->getarea(), c.area, 0.02 * c.area);
            EXPECT_TRUE(lineman->closed(r->xy[0]));
        } else {
            // The offset line lies 2 away from the source at x = 0. Only the distance is checked
            // here, not the side.
            EXPECT_NEAR(std::fabs(r->xy[0].front().x), 2, 1e-9);
        }
    }

    g.clear();
    g.addPoint(10, 20);
    am.pendingIndex = 0;
    am.pendingValue = 5;
    ASSERT_TRUE(am.execute(122));
    const Txyvalues& c = ring(1);
    // A circle has 180 steps of 2 degrees and a closing point. It starts at the top, (10, 25), and
    // runs clockwise, so vertex 45 is a quarter turn on, at (15, 20).
    ASSERT_EQ(c.size(), 181u);
    EXPECT_EQ(c.front().x, c.back().x);
    EXPECT_EQ(c.front().y, c.back().y);
    EXPECT_NEAR(c[0].y, 25, 1e-9);
    EXPECT_NEAR(c[45].x, 15, 1e-9);
    am.pendingIndex = 0;
    EXPECT_FALSE(am.execute(122)) << "no radius";

    // A line across a square cuts it in two and is left as it was.
    g.clear();
    polygon({square(0, 0, 10)});
    line({{5, -5}, {5, 15}});
    // The index names the cutting line, not the polygon to cut. The line sticks out 5 beyond the
    // square on both sides and runs through its middle, so each half is 5 by 10 = 50.
    am.pendingIndex = 1;
    ASSERT_TRUE(am.execute(123));
    int32_t polygons = 0;
    for (int32_t i = 0; i < g.count(); ++i)
        if (g.getItem(i)->obType() == obPolygon) {
            ++polygons;
            EXPECT_NEAR(g.getItem(i)->getarea(), 50, 1e-6);
        } else {
            EXPECT_EQ(g.getItem(i)->state, 0);
        }
    EXPECT_EQ(polygons, 2);

    // Two neighbours join; their outside edge replaces the layer.
    for (int32_t code : {124, 128}) {
        SCOPED_TRACE(code);
        g.clear();
        polygon({square(0, 0, 10)});
        polygon({square(10, 0, 10)});
        am.pendingIndex = 0;
        am.pendingIndex2 = 1;
        am.attCodes = {-99};
        ASSERT_TRUE(am.execute(code));
        ASSERT_EQ(g.count(), 1);
        // The two squares of 100 now form one object, so the shared edge is gone and no area is
        // lost.
        EXPECT_NEAR(g.getItem(0)->getarea(), 200, 1e-6);
    }
    g.clear();
    polygon({square(0, 0, 10)});
    am.pendingIndex = am.pendingIndex2 = 0;
    EXPECT_FALSE(am.execute(124)) << "a polygon does not join itself";

    // Merged on an attribute: the two of a kind join, the third stays.
    g.clear();
    g.addColumn("kind", "", 1);
    for (auto [x, kind] : {std::pair{0.0, "a"}, {10.0, "a"}, {20.0, "b"}})
        g.getItem(polygon({square(x, 0, 10)}))->setcol(0, kind);
    // Column 0 is "kind". The "b" square touches the second "a" square, so the value has to keep
    // them apart, not their position.
    am.attCodes = {0};
    ASSERT_TRUE(am.execute(128));
    ASSERT_EQ(g.count(), 2);
    double total = 0;
    for (int32_t i = 0; i < g.count(); ++i) {
        Tgob* p = g.getItem(i);
        EXPECT_NEAR(p->getarea(), p->getcol(0) == "a" ? 200 : 100, 1e-6) << p->getcol(0);
        total += p->getarea();
    }
    EXPECT_NEAR(total, 300, 1e-6);

    // Borders of two neighbours: all of them, the outside edge, the shared edge.
    struct Borders {
        int32_t code;
        double length;
    };
    // Two squares side by side form a block of 20 by 10 with an outside edge of 60. The shared
    // edge is 10 long and counts once, so all borders together are 70.
    for (const Borders& b : {Borders{132, 70}, Borders{133, 60}, Borders{134, 10}}) {
        SCOPED_TRACE(b.code);
        g.clear();
        polygon({square(0, 0, 10)});
        polygon({square(10, 0, 10)});
        // No index is given: the border actions work on the whole layer.
        ASSERT_TRUE(am.execute(b.code));
        double length = 0;
        for (int32_t i = 0; i < g.count(); ++i)
            length += g.getItem(i)->getlength();
        EXPECT_NEAR(length, b.length, 1e-6);
    }
}

TEST_F(Actions, SnapsAndPolygonCutsAreTheOverlayEnginesOwn) {
    // The same edit straight through the engine on a copy of the layer.
    auto layer = [](TgobArray& into) {
        // The second square starts at 10.5 and leaves a gap of 0.5 to the first, which is what the
        // snap has to work on. The third overlaps both and serves as the cutter.
        into.clear();
        into.add(obPolygon, TpolyXyValues{square(0, 0, 10)})->updateBounds();
        into.add(obPolygon, TpolyXyValues{square(10.5, 0, 10)})->updateBounds();
        into.add(obPolygon, TpolyXyValues{square(5, 5, 10)})->updateBounds();
    };
    // Lists every ring in the order of the objects, so a change in shape, order or number of rings
    // shows as a difference.
    auto rings = [](TgobArray& of) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < of.count(); ++i)
            for (const Txyvalues& r : of.getItem(i)->xy)
                out.push_back(text(r));
        return out;
    };
    TgobArray expected;
    TpolyAdd engine;
    layer(expected);
    // The engine's own result is the yardstick: the action must give the same return value and the
    // same rings for the same point near the first square's right edge.
    const bool snapped = engine.SnapAtoB(*expected.getItem(0), *expected.getItem(1), 0, 9.8, 5);
    layer(g);
    am.pendingIndex = 0;
    am.pendingIndex2 = 1;
    am.pendingX = 9.8;
    am.pendingY = 5;
    EXPECT_EQ(am.execute(125), snapped);
    EXPECT_EQ(rings(g), rings(expected));
    // The index form reports nothing of its own.
    layer(g);
    am.pendingIndex = 2;
    am.pendingIndex2 = 0;
    // The position was reset by the call before and is not given again, which makes this the form
    // that works from the two indexes alone.
    EXPECT_FALSE(am.execute(125));

    layer(expected);
    engine.CutWithPoly(expected, 2);
    layer(g);
    // The index is that of the cutter, the same 2 that was handed to the engine.
    am.pendingIndex = 2;
    ASSERT_TRUE(am.execute(135));
    EXPECT_EQ(rings(g), rings(expected));
    EXPECT_GT(g.count(), 3) << "the square under the cutter is in pieces";
    g.clear();
    line({{0, 0}, {1, 1}});
    am.pendingIndex = 0;
    EXPECT_FALSE(am.execute(135)) << "only a polygon cuts";
}

} // namespace
} // namespace qv::test::TactionMan_test

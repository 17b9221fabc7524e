// The vector operations engine's steps on drawing files, its current collection, the hierarchy
// levels, merging and duplicates against sqlite3, and the transform codes against shapely,
// geosop and by their defining cases.

#include "support/Programs.h"
#include "support/ShapelyBatch.h"
#include "support/Wkt.h"
#include "topology/TopologyFixture.h"

#include "bitmap/Tbm24.h"
#include "bitmap/r_ColourBase.h"
#include "formats/TwriteSHP.h"
#include "formats/r_vectors.h"
#include "foundation/Tview.h"
#include "objects/TreadDra2.h"
#include "objects/TwriteDra.h"
#include "platform/gfx/Canvas.h"
#include "storage/Tcolumns.h"
#include "topology/Tcrop.h"
#include "topology/TtwoFiles.h"
#include "topology/r_nodesLinks.h"
#include "utilities/r_utilityVec.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>

namespace qv {
namespace {

using test::square;
using test::TopologyFixture;
using test::TshapelyBatch;
namespace wkt = test::wkt;

// Drives the vector operations engine step by step and compares its results with hand-worked cases
// and with sqlite3, shapely and geosop. step1 loads a drawing file into a collection the caller
// owns and prepares it for an operation code; the test then sets options or a second collection in
// fg2, and step2, step3, Transform or Draw carries on. Where the result ends up depends on the
// operation: in the collection itself, in fg1 or in fg2, and getG returns the current one. The
// helpers build, save and measure collections. The engine keeps its settings between calls, so the
// order in which a test sets options and calls steps matters.
class EngineTest : public TopologyFixture {
protected:
    // gtest makes a new fixture for each test, so settings last through one test but don't reach
    // the next.
    TutilityVec engine;

    // Adds one object with its caption and, if the collection has columns, its value in column 0.
    // Columns must therefore be added before the first put. The returned reference lets a caller
    // set further fields such as textheight.
    static Tgob& put(TgobArray& g, int32_t type, const TpolyXyValues& parts,
                     const std::string& caption = "", const std::string& value = "") {
        Tgob* gob = g.add(type, parts);
        gob->fcaption = caption;
        if (g.hasColumns())
            gob->setcol(0, value);
        // Refreshes the object's own box. The box of the whole collection is a separate matter,
        // which is why some tests call updateBounds on the collection before Transform.
        gob->updateBounds();
        return *gob;
    }
    std::string file(const std::string& name) const { return home->path() + "/" + name; }
    // step1 takes a file name, so the collections it is tested with go through a real drawing
    // file. A failed write is reported with EXPECT, since a function returning a value can't use
    // ASSERT.
    std::string save(TgobArray& g, const std::string& name) {
        TwriteDra w;
        EXPECT_TRUE(w.write(g, file(name))) << w.err;
        return file(name);
    }
    static double length(TgobArray& g) {
        double l = 0;
        for (int32_t i = 0; i < g.getcount(); ++i)
            l += g.getItem(i)->getlength();
        return l;
    }
    // Sums the polygons one by one, so an overlap is counted twice. The sliver test relies on
    // this: the sum equals the area of the union only when nothing overlaps.
    static double area(TgobArray& g) {
        double a = 0;
        for (int32_t i = 0; i < g.getcount(); ++i)
            if (g.getItem(i)->obType() == obPolygon)
                a += g.getItem(i)->getarea();
        return a;
    }
    // Passes on the polygons alone, each with all its parts, as one WKT collection for shapely's
    // questions.
    static std::string polygonsWkt(TgobArray& g) {
        TpolyPolyXYvalues polys;
        for (int32_t i = 0; i < g.getcount(); ++i)
            if (g.getItem(i)->obType() == obPolygon)
                polys.push_back(g.getItem(i)->xy);
        return wkt::collectionWkt(polys);
    }
};

TEST_F(EngineTest, StepOnePreparesEachGroupAndDropsOwnStyles) {
    TgobArray src;
    src.addColumn("code", "", 1U);
    // Two touching squares and a road. The road stretches the drawing's box to (250, 30), which
    // the clip row checks, and its length of 250 gives the resample row its vertex count.
    put(src, obPolygon, {square(0, 0, 10)}, "TQ3050", "x");
    put(src, obPolygon, {square(10, 0, 10)}, "TQ3051", "y");
    put(src, obLine, {{{0, 30}, {250, 30}}}, "road", "z");
    for (int32_t i = 0; i < src.getcount(); ++i) {
        // Each object gets both a style number and a style of its own. Step 1 must clear the
        // second and keep the first, so the numbers start at a recognisable 700.
        src.getItem(i)->styleNumber = 700 + i;
        src.getItem(i)->updateStyle(1, 255);
    }
    const std::string name = save(src, "source.dra");
    // What step 1 must leave behind for one code: whether fg1, fOriginal and fg2 exist, and the
    // value of iValue. An iValue of -1 means that it isn't checked.
    struct Row {
        const char* name;
        int32_t topid, id;
        bool fg1, fOriginal, fg2;
        int32_t iValue;
    };
    const Row rows[] = {
        {.name = "hierarchy",
         .topid = 5,
         .id = 502,
         .fg1 = true,
         .fOriginal = false,
         .fg2 = false,
         .iValue = -1},
        {.name = "outside boundary",
         .topid = 5,
         .id = 505,
         .fg1 = true,
         .fOriginal = false,
         .fg2 = true,
         .iValue = -1},
        {.name = "clip",
         .topid = 6,
         .id = 601,
         .fg1 = false,
         .fOriginal = false,
         .fg2 = false,
         .iValue = -1},
        {.name = "intersect",
         .topid = 7,
         .id = 7,
         .fg1 = true,
         .fOriginal = false,
         .fg2 = false,
         .iValue = -1},
        {.name = "inherit",
         .topid = 8,
         .id = 801,
         .fg1 = true,
         .fOriginal = false,
         .fg2 = false,
         .iValue = -1},
        {.name = "transform",
         .topid = 10,
         .id = 1003,
         .fg1 = false,
         .fOriginal = true,
         .fg2 = false,
         .iValue = -1},
        {.name = "labels",
         .topid = 11,
         .id = 1104,
         .fg1 = true,
         .fOriginal = false,
         .fg2 = false,
         .iValue = 3},
        {.name = "duplicates",
         .topid = 12,
         .id = 12,
         .fg1 = false,
         .fOriginal = false,
         .fg2 = false,
         .iValue = 0},
        {.name = "resample",
         .topid = 14,
         .id = 1401,
         .fg1 = false,
         .fOriginal = true,
         .fg2 = false,
         .iValue = -1},
        {.name = "texts",
         .topid = 16,
         .id = 1603,
         .fg1 = true,
         .fOriginal = false,
         .fg2 = false,
         .iValue = 999},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Set to a value that no row expects. The 3, 0 and 999 checked below can then come only
        // from step 1, not from the row before.
        engine.iValue = 6;
        // The caller owns the loaded collection and the engine's fg merely points at it, so g has
        // to stay alive as long as the engine works on it.
        std::unique_ptr<TgobArray> g;
        ASSERT_TRUE(engine.step1(r.topid, r.id, g, name));
        ASSERT_TRUE(g);
        EXPECT_EQ(engine.fg, g.get());
        EXPECT_EQ(engine.step(), 1);
        EXPECT_EQ(engine.title(), r_utilityVec::VecCodetoStr(r.id));
        EXPECT_EQ(engine.fg1 != nullptr, r.fg1);
        EXPECT_EQ(engine.fOriginal != nullptr, r.fOriginal);
        EXPECT_EQ(engine.fg2 != nullptr, r.fg2);
        if (r.iValue != -1) {
            EXPECT_EQ(engine.iValue, r.iValue);
        }
        for (int32_t i = 0; i < g->getcount(); ++i) {
            EXPECT_TRUE(g->getItem(i)->microstyle.empty());
            EXPECT_GE(g->getItem(i)->styleNumber, 700);
        }
        // In group 5, apart from the hierarchy, fg1 holds just the two polygons; the road is left
        // out.
        if (r.topid == 5 && r.id != 502) {
            ASSERT_TRUE(engine.fg1);
            EXPECT_EQ(engine.fg1->getcount(), 2);
        }
        // The clip box starts out as the drawing's own extent, so clipping without further input
        // would keep everything inside that extent.
        if (r.topid == 6) {
            EXPECT_EQ(engine.clipx2, 250);
            EXPECT_EQ(engine.clipy2, 30);
        }
        if (r.topid == 10) {
            // The transform ran at once; the original stays for repeated runs.
            EXPECT_EQ(g->getItem(0)->obType(), obPoint);
            // The squares in g are points by now. The three untouched objects in fOriginal are
            // what a second run with other settings starts from.
            EXPECT_EQ(engine.fOriginal->getcount(), 3);
        }
        if (r.topid == 14) {
            // Four vertices on a road drawn with two show that resampling, too, has already run
            // within step 1.
            EXPECT_EQ(g->getItem(2)->xy[0].size(), 4u);
        }
    }
    // An empty drawing, and a group 5 drawing without polygons, give false.
    TgobArray empty;
    const std::string none = save(empty, "empty.dra");
    std::unique_ptr<TgobArray> g;
    EXPECT_FALSE(engine.step1(10, 1003, g, none));
    TgobArray lines;
    put(lines, obLine, {{{0, 0}, {1, 1}}});
    // The file is readable and not empty, but group 5 works on polygons, so a lone line is refused
    // in the same way as an empty drawing.
    EXPECT_FALSE(engine.step1(5, 505, g, save(lines, "lines.dra")));
}

TEST_F(EngineTest, CurrentCollectionByGroupAndTheSixOverlayViews) {
    TgobArray a;
    put(a, obPolygon, {square(0, 0, 10)});
    const std::string an = save(a, "a.dra");
    std::unique_ptr<TgobArray> g;
    ASSERT_TRUE(engine.step1(7, 7, g, an));
    EXPECT_EQ(engine.getG(), g.get());
    // The second collection is put in by hand between the steps: step1 has to come first, and
    // step2 needs both collections for its overlay.
    engine.fg2 = std::make_unique<TgobArray>();
    put(*engine.fg2, obPolygon, {square(5, 5, 10)});
    engine.step2();
    ASSERT_EQ(engine.step(), 2);
    ASSERT_TRUE(engine.twoFiles);
    // Faces: A only, both, B only.
    const std::pair<int, int32_t> views[] = {{0, 3}, {1, 1}, {2, 2}, {3, 2}, {4, 1}, {5, 1}};
    // The squares overlap from (5, 5) to (10, 10), which gives three faces. A view shows all
    // three, the two that make up one square, or a single one; hence the counts 3, 2 and 1.
    for (const auto& [choice, count] : views) {
        // Cleared before each choice, so that exactly one view is selected.
        engine.pieceChoice = {};
        engine.pieceChoice[static_cast<size_t>(choice)] = true;
        ASSERT_TRUE(engine.getG());
        EXPECT_EQ(engine.getG()->getcount(), count) << choice;
    }
    // With no view chosen, the loaded collection is the current one again, even though the overlay
    // still exists.
    engine.pieceChoice = {};
    EXPECT_EQ(engine.getG(), g.get());

    // From here on, which collection is current depends on the code: labels work in fg1, 505
    // delivers in fg2, and 502 and 1402 use the loaded drawing. The hierarchy also has an fg1, but
    // getG doesn't return it.
    ASSERT_TRUE(engine.step1(11, 1101, g, an));
    EXPECT_EQ(engine.getG(), engine.fg1.get());
    ASSERT_TRUE(engine.step1(5, 505, g, an));
    EXPECT_EQ(engine.getG(), engine.fg2.get());
    ASSERT_TRUE(engine.step1(5, 502, g, an));
    EXPECT_EQ(engine.getG(), g.get());
    ASSERT_TRUE(engine.step1(14, 1402, g, an));
    EXPECT_EQ(engine.getG(), g.get());
}

TEST_F(EngineTest, InheritAttributesStepThree) {
    TgobArray target;
    target.addColumn("own", "", 1U);
    // The first square is the one the sources reach; the second, at x 20, lies clear of them and
    // shows what happens without a match.
    put(target, obPolygon, {square(0, 0, 10)}, "", "mine");
    put(target, obPolygon, {square(20, 0, 10)}, "", "mine too");
    const std::string tn = save(target, "target.dra");
    struct Row {
        int32_t id;
        TpolyXyValues from;
        int32_t type;
    };
    // Three ways to match the first square: a polygon from -1 to 11 that surrounds it, a line
    // within it and a point within it.
    const Row rows[] = {
        {.id = 801, .from = {square(-1, -1, 12)}, .type = obPolygon},
        {.id = 802, .from = {{{2, 2}, {4, 4}}}, .type = obLine},
        {.id = 803, .from = {{{5, 5}}}, .type = obPoint},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        std::unique_ptr<TgobArray> g;
        ASSERT_TRUE(engine.step1(8, r.id, g, tn));
        engine.fg2 = std::make_unique<TgobArray>();
        engine.fg2->addColumn("zone", "", 1U);
        put(*engine.fg2, r.type, r.from, "cap", "Z1");
        // Index 0 is the source's column "zone", and gobcol::caption asks for the caption as well.
        // The indexes refer to fg2, not to the target.
        engine.colList = {0, gobcol::caption};
        engine.merge = true;
        engine.step2();
        EXPECT_TRUE(engine.step3());
        TgobArray& got = *engine.getG();
        // The target's own column stays first and "zone" is appended after it. The inherited
        // caption goes into the object's caption and takes no column.
        ASSERT_EQ(got.getColumns().getcount(), 2);
        EXPECT_EQ(got.getItem(0)->getcol(0), "mine");
        EXPECT_EQ(got.getItem(0)->getcol(1), "Z1");
        EXPECT_EQ(got.getItem(0)->fcaption, "cap");
        // The square without a match keeps its row and gets an empty value in the new column.
        EXPECT_EQ(got.getItem(1)->getcol(1), "");
    }
}

TEST_F(EngineTest, HierarchyLevelsAndLevelParts) {
    // A caption is split where letters and digits meet and at a space. A hyphen is dropped without
    // splitting, so "a-b" is one part, and an empty caption still gives one empty part.
    const std::pair<std::string, std::vector<std::string>> parts[] = {
        {"AB12cd", {"AB", "12", "cd"}},
        {"TQ 3050", {"TQ", "3050"}},
        {"", {""}},
        {"a-b", {"ab"}},
    };
    engine.colList = {gobcol::caption};
    for (const auto& [caption, want] : parts) {
        Tgob gob;
        gob.fcaption = caption;
        std::vector<std::string> got;
        engine.getLevelCaption(got, gob);
        EXPECT_EQ(got, want) << caption;
    }

    // The level of a shared edge is the number of the first part that differs, counted from 1.
    // TQ|3050 against TQ|3051 differ in part 2; TQ|3050 against TQ|3050|b differ in part 3, which
    // one of them lacks.
    struct Row {
        const char* left;
        const char* right;
        int32_t level;
    };
    const Row rows[] = {{"TQ3050", "TQ3051", 2}, {"A", "B", 1}, {"TQ3050", "TQ3050b", 3}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.left + std::string("|") + r.right);
        TgobArray src;
        put(src, obPolygon, {square(0, 0, 10)}, r.left);
        // Starts at x 10, where the left square ends, so the two have one common edge.
        put(src, obPolygon, {square(10, 0, 10)}, r.right);
        std::unique_ptr<TgobArray> g;
        ASSERT_TRUE(engine.step1(5, 502, g, save(src, "h.dra")));
        ASSERT_TRUE(engine.lil);
        // The outside links add 1 each when their level is 0 and 100 when it isn't. A single wrong
        // one lifts the sum to 100 or more, and the last check catches it.
        int32_t shared = -1, outside = 0;
        for (const auto& link : engine.lil->links) {
            // An id of 0 or more on both sides means a polygon on each side, so this is the shared
            // edge. Outside links have a negative id on one side.
            if (link->leftid >= 0 && link->rightid >= 0)
                shared = link->level;
            else
                outside += link->level == 0 ? 1 : 100;
        }
        EXPECT_EQ(shared, r.level);
        EXPECT_GT(outside, 0);
        EXPECT_LT(outside, 100);
        EXPECT_EQ(engine.lil->maxLevel, r.level);
    }
}

// The kept keys in order, as sqlite3 picks them from the same rows: per key (letter case
// ignored) the first or the last row.
std::vector<std::string> sqliteKeeps(const std::string& dir, const std::vector<std::string>& keys,
                                     bool last) {
    const std::string csv = dir + "/keys.csv";
    {
        // The inner block closes the stream, and so writes it out, before sqlite3 reads the file.
        // Keys are written without quotes, so they must not contain commas.
        std::ofstream f(csv);
        f << "n,k\n";
        for (size_t i = 0; i < keys.size(); ++i)
            f << i << "," << keys[i] << "\n";
    }
    // The imported columns are text. Without the casts, row "10" would sort before row "9" and MAX
    // could pick the wrong one. Grouping by lower(k) makes the letter case irrelevant, while the
    // key printed keeps its own.
    const std::string sql = std::string(".mode csv\n.import ") + csv +
                            " t\nSELECT k FROM t WHERE CAST(n AS INTEGER) IN (SELECT " +
                            (last ? "MAX" : "MIN") +
                            "(CAST(n AS INTEGER)) FROM t GROUP BY lower(k)) ORDER BY "
                            "CAST(n AS INTEGER);\n";
    const std::string script = dir + "/q.sql";
    std::ofstream(script) << sql;
    const std::string out = dir + "/out.txt";
    // The script runs through -init on a database in memory, and .quit then ends the program
    // instead of leaving it waiting for input.
    EXPECT_EQ(test::runProgramSplit({"sqlite3", "-init", script, ":memory:", ".quit"}, out,
                                    dir + "/err.txt"),
              0)
        << test::slurp(dir + "/err.txt");
    std::vector<std::string> kept;
    std::istringstream in(test::slurp(out));
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            kept.push_back(line);
    return kept;
}

TEST_F(EngineTest, MergeAndDuplicatesKeepWhatSqliteKeeps) {
    // Repeats occur within a (x twice, abc and ABC) and between a and b (y and Y, abc). Together
    // there are nine rows with five different keys.
    const std::vector<std::string> aKeys{"abc", "x", "ABC", "y", "x"};
    const std::vector<std::string> bKeys{"Y", "new", "abc", "z"};
    // Adds the key column last, after an optional other one, so the value can be set in the last
    // column wherever that falls. The points stand at x 0, 1, 2 and so on.
    const auto fill = [](TgobArray& g, const std::vector<std::string>& keys,
                         const std::string& column, const std::string& tag) {
        if (!column.empty())
            g.addColumn(column, "", 1U);
        g.addColumn("key", "", 1U);
        for (size_t i = 0; i < keys.size(); ++i) {
            Tgob* gob = g.addPoint(static_cast<double>(i), 0);
            gob->setcol(g.getColumns().getcount() - 1, keys[i]);
            gob->fcaption = tag + std::to_string(i);
            gob->updateBounds();
        }
    };
    const auto keysOf = [](TgobArray& g) {
        std::vector<std::string> k;
        const int32_t c = g.getColumns().indexOf("key");
        for (int32_t i = 0; i < g.getcount(); ++i)
            k.push_back(g.getItem(i)->getcol(c));
        return k;
    };
    // The order is a's rows, then b's. "First" therefore prefers an object of a, and "last" one of
    // b.
    std::vector<std::string> all = aKeys;
    all.insert(all.end(), bKeys.begin(), bKeys.end());
    for (const int32_t mode : {1, 2, 3}) {
        SCOPED_TRACE(mode);
        TgobArray a, b;
        fill(a, aKeys, "", "a");
        // b's key column sits at another index: its values are found by name.
        fill(b, bKeys, "other", "b");
        // The last argument is the index of the key column in a. Mode 1 keeps all nine objects;
        // mode 2 keeps the first of each key (abc, x, y, new, z) and mode 3 the last (x, Y, new,
        // abc, z).
        engine.mergeFiles(a, b, mode, 0);
        if (mode == 1) {
            EXPECT_EQ(a.getcount(), 9);
            continue;
        }
        const auto want = sqliteKeeps(home->path(), all, mode == 3);
        EXPECT_EQ(keysOf(a), want);
        // The objects kept must not carry a mark left over from the search for duplicates.
        for (int32_t i = 0; i < a.getcount(); ++i)
            EXPECT_EQ(a.getItem(i)->state, 0);
    }

    for (const bool first : {true, false}) {
        SCOPED_TRACE(first);
        TgobArray g;
        fill(g, aKeys, "", "g");
        std::unique_ptr<TgobArray> src;
        ASSERT_TRUE(engine.step1(12, 12, src, save(g, "dups.dra")));
        EXPECT_EQ(engine.iValue, 0);
        engine.colList = {};
        // With no column chosen, either return value is accepted, as long as a run that reports
        // success has left the five objects alone.
        EXPECT_FALSE(engine.Transform(*src, 12) && src->getcount() != 5);
        EXPECT_EQ(src->getcount(), 5);
        // A list of two columns is refused outright; the comparison works on a single one.
        engine.colList = {0, 1};
        EXPECT_FALSE(engine.doDuplicates());
        engine.colList = {0};
        // 1 keeps the first of each key and 0 the last. For these keys that is abc, x, y against
        // ABC, y, x; the survivors keep their order in the file.
        engine.iValue = first ? 1 : 0;
        EXPECT_TRUE(engine.doDuplicates());
        EXPECT_EQ(keysOf(*src), sqliteKeeps(home->path(), aKeys, !first));
    }
}

TEST_F(EngineTest, TransformCodesByTheirDefiningCases) {
    // One case: setUp fills the collection and the engine's options, the loop runs the code, and
    // check looks at both. The engine is passed along because options go in through it and errors
    // come out of it.
    struct Row {
        const char* name;
        int32_t code;
        std::function<void(TgobArray&, TutilityVec&)> setUp;
        std::function<void(TgobArray&, TutilityVec&)> check;
    };
    const Row rows[] = {
        {.name = "1011 shifts vertices and boxes, not seeds",
         .code = 1011,
         .setUp =
             [](TgobArray& g, TutilityVec& e) {
                 put(g, obPolygon, {square(0, 0, 10)});
                 // The seed and label points are set by hand to values the shift would visibly
                 // change, 3 to 13 for example, so the check can tell that they were left behind.
                 g.getItem(0)->seedx = 3;
                 g.getItem(0)->seedy = 4;
                 g.getItem(0)->labelx = 2;
                 e.dx = 10;
                 e.dy = -5;
             },
         .check =
             [](TgobArray& g, TutilityVec&) {
                 EXPECT_EQ(g.getItem(0)->xy[0][0].x, 10);
                 EXPECT_EQ(g.getItem(0)->xy[0][0].y, -5);
                 // The stored box must follow the vertices: 0 + 10 gives x1 = 10, and 10 - 5 gives
                 // y2 = 5.
                 EXPECT_EQ(g.getItem(0)->x1, 10);
                 EXPECT_EQ(g.getItem(0)->y2, 5);
                 EXPECT_EQ(g.getItem(0)->seedx, 3);
                 EXPECT_EQ(g.getItem(0)->labelx, 2);
             }},
        {.name = "1012 turns north to east",
         .code = 1012,
         .setUp =
             [](TgobArray& g, TutilityVec& e) {
                 put(g, obPoint, {{{0, 10}}});
                 e.dx = 0;
                 e.dy = 0;
                 e.df = 1;
                 // The angle is in radians and runs clockwise: a quarter turn takes (0, 10) to
                 // (10, 0). Code 1604 below uses the same field in degrees.
                 e.dr = std::numbers::pi / 2;
             },
         .check =
             [](TgobArray& g, TutilityVec&) {
                 EXPECT_NEAR(g.getItem(0)->xy[0][0].x, 10, 1e-9);
                 EXPECT_NEAR(g.getItem(0)->xy[0][0].y, 0, 1e-9);
             }},
        {.name = "1004 with one point changes nothing",
         .code = 1004,
         .setUp =
             [](TgobArray& g, TutilityVec&) {
                 put(g, obPoint, {{{1, 1}}});
             },
         .check =
             [](TgobArray& g, TutilityVec&) {
                 ASSERT_EQ(g.getcount(), 1);
                 EXPECT_EQ(g.getItem(0)->obType(), obPoint);
             }},
        {.name = "1401 on 250 m at 100 m: three steps of 83.33",
         .code = 1401,
         .setUp =
             [](TgobArray& g, TutilityVec& e) {
                 // 250 / 100 is rounded up to 3 steps, so the spacing stays within dx: 83.33. The
                 // second line divides evenly, 200 / 100, and must get exactly 2 steps without an
                 // extra vertex.
                 put(g, obLine, {{{0, 0}, {250, 0}}});
                 put(g, obLine, {{{0, 10}, {200, 10}}});
                 e.dx = 100;
             },
         .check =
             [](TgobArray& g, TutilityVec&) {
                 ASSERT_EQ(g.getItem(0)->xy[0].size(), 4u);
                 EXPECT_NEAR(g.getItem(0)->xy[0][1].x, 250.0 / 3, 1e-9);
                 ASSERT_EQ(g.getItem(1)->xy[0].size(), 3u);
                 EXPECT_NEAR(g.getItem(1)->xy[0][1].x, 100, 1e-9);
             }},
        {.name = "1401 refuses more than ten million points",
         .code = 1401,
         .setUp =
             [](TgobArray& g, TutilityVec& e) {
                 put(g, obLine, {{{0, 0}, {250, 0}}});
                 // 250 m at this spacing would need 250 million steps. The code has to refuse
                 // before it builds them, leave the two vertices alone and say why in ferr.
                 e.dx = 1e-6;
             },
         .check =
             [](TgobArray& g, TutilityVec& e) {
                 EXPECT_EQ(g.getItem(0)->xy[0].size(), 2u);
                 EXPECT_FALSE(e.ferr.empty());
             }},
        {.name = "1104 keeps every third caption; 0 changes nothing",
         .code = 1104,
         .setUp =
             [](TgobArray& g, TutilityVec& e) {
                 for (int i = 0; i < 7; ++i)
                     put(g, obPoint, {{{static_cast<double>(i), 0}}}, "c" + std::to_string(i));
                 // Counting starts at the first object, so c0, c3 and c6 stay. The others lose
                 // their captions but remain in the collection.
                 e.iValue = 3;
             },
         .check =
             [](TgobArray& g, TutilityVec& e) {
                 for (int32_t i = 0; i < 7; ++i)
                     EXPECT_EQ(g.getItem(i)->fcaption.empty(), i % 3 != 0) << i;
                 // A step of 0 can't be used for counting. The run still reports success and
                 // leaves the captions that survived the first run.
                 e.iValue = 0;
                 ASSERT_TRUE(e.Transform(g, 1104));
                 EXPECT_EQ(g.getItem(0)->fcaption, "c0");
             }},
        {.name = "1603 height: a typo leaves the text as it was",
         .code = 1603,
         .setUp =
             [](TgobArray& g, TutilityVec& e) {
                 g.addColumn("h", "", 1U);
                 put(g, obText, {{{0.1, 0.3}}}, "", "12.5").textheight = 3;
                 // The value is a digit 1 followed by the letter O. Neither this nor the negative
                 // height below may replace the starting height of 3.
                 put(g, obText, {{{5, 5}}}, "", "1O").textheight = 3;
                 put(g, obText, {{{7, 5}}}, "", "-2").textheight = 3;
                 // Here iValue is the index of the column that holds the heights. In the 1604 case
                 // the value 999 makes the engine take its own setting instead.
                 e.iValue = 0;
             },
         .check =
             [](TgobArray& g, TutilityVec&) {
                 EXPECT_EQ(g.getItem(0)->textheight, 12.5);
                 EXPECT_EQ(g.getItem(1)->textheight, 3);
                 EXPECT_EQ(g.getItem(2)->textheight, 3);
                 // The text codes leave coordinates untidied.
                 EXPECT_EQ(g.getItem(0)->xy[0][0].x, 0.1);
                 EXPECT_EQ(g.getItem(0)->xy[0][0].y, 0.3);
             }},
        {.name = "1604 rotates a baseline text",
         .code = 1604,
         .setUp =
             [](TgobArray& g, TutilityVec& e) {
                 put(g, obText, {{{0, 0}, {10, 0}}}).setHjustify(0);
                 // With 999 the angle comes from dr, in degrees, and not from a column.
                 e.iValue = 999;
                 e.dr = 90;
             },
         .check =
             [](TgobArray& g, TutilityVec&) {
                 EXPECT_EQ(g.getItem(0)->textrotation, 90);
                 EXPECT_NEAR(g.getItem(0)->xy[0][1].x, 0, 1e-9);
                 // The second point turns about the first, clockwise: (10, 0) goes to (0, -10).
                 // The text's geometry and its stored rotation must change together.
                 EXPECT_NEAR(g.getItem(0)->xy[0][1].y, -10, 1e-9);
             }},
        {.name = "1605 justification from a column in lower case",
         .code = 1605,
         .setUp =
             [](TgobArray& g, TutilityVec& e) {
                 g.addColumn("j", "", 1U);
                 put(g, obText, {{{0, 0}}}, "", "Right");
                 put(g, obText, {{{1, 0}}}, "", "centre");
                 e.iValue = 0;
                 e.iValue2 = 1008;
             },
         .check =
             [](TgobArray& g, TutilityVec&) {
                 // "Right" and "centre" are recognised whatever their letter case and become the
                 // alignment codes 2 and 6.
                 EXPECT_EQ(g.getItem(0)->hJustify(), 2);
                 EXPECT_EQ(g.getItem(1)->hJustify(), 6);
                 EXPECT_EQ(g.getItem(0)->vJustify(), 8);
             }},
        {.name = "1017 squares a skewed quadrilateral",
         .code = 1017,
         .setUp =
             [](TgobArray& g, TutilityVec&) {
                 put(g, obPolygon, {{{0, 0}, {5, 9}, {14, 4}, {9, -4.5}, {0, 0}}});
             },
         .check =
             [](TgobArray& g, TutilityVec&) {
                 const Txyvalues& r = g.getItem(0)->xy[0];
                 ASSERT_EQ(r.size(), 5u);
                 // The dot product of the two sides that meet at vertex 1; it is zero when they
                 // form a right angle. The five points are the four corners and the closing one.
                 const double dot =
                     (r[1].x - r[0].x) * (r[2].x - r[1].x) + (r[1].y - r[0].y) * (r[2].y - r[1].y);
                 EXPECT_NEAR(dot, 0, 1e-6);
             }},
        {.name = "label codes without a source work on the collection given",
         .code = 1111,
         .setUp =
             [](TgobArray& g, TutilityVec& e) {
                 // step1 was never called on this engine, so there is no original to start from,
                 // and the code must work directly on the collection it is given.
                 put(g, obPoint, {{{0, 0}}});
                 e.iValue = 4;
             },
         .check = [](TgobArray& g, TutilityVec&) { EXPECT_EQ(g.getItem(0)->tipType, 4); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new engine for each row hides the fixture's, so options such as iValue or dx can't
        // leak from one case into the next.
        TutilityVec e;
        TgobArray g;
        r.setUp(g, e);
        // put has set the boxes of the objects; this sets the collection's from them before the
        // code runs.
        g.updateBounds();
        (void)e.Transform(g, r.code);
        r.check(g, e);
    }
}

TEST_F(EngineTest, TransformsAgainstShapelyAndGeosop) {
    // A fixed seed gives the same stars on every run, so a failure can be repeated.
    std::mt19937 rng(3);
    TgobArray polys;
    // Touching squares and random stars: outlines and merged areas.
    put(polys, obPolygon, {square(0, 0, 10)});
    put(polys, obPolygon, {square(10, 0, 10)});
    put(polys, obPolygon, {square(0, 10, 10)});
    put(polys, obPolygon, {square(40, 40, 10)});
    // Questions are collected first and answered together by run, and each is found again by the
    // number that ask returned. All asks must therefore come before run, and all comparisons after
    // it.
    TshapelyBatch batch(home->path());
    const std::string wp = polygonsWkt(polys);
    const size_t qBoundary = batch.ask({"boundaries", wp});
    const size_t qUnion = batch.ask({"unionarea", wp});

    // Transform changes the collection it is given, so each code gets its own copy, while polys
    // stays as the questions describe it.
    TgobArray b1, b2, m;
    b1.copy(polys);
    b2.copy(polys);
    m.copy(polys);
    ASSERT_TRUE(engine.Transform(b1, 1009));
    ASSERT_TRUE(engine.Transform(b2, 1010));
    ASSERT_TRUE(engine.Transform(m, 1016));
    // 505 takes its outline from step 1 on a drawing file.
    std::unique_ptr<TgobArray> g505;
    ASSERT_TRUE(engine.step1(5, 505, g505, save(polys, "p.dra")));
    // A reference into the engine's own result. It is read near the end of the test, after several
    // more Transform calls on other collections, and those must not replace it.
    TgobArray& outline = *engine.getG();

    // 1021 points along a line at shapely's interpolated points.
    const Txyvalues road{{0, 0}, {100, 0}, {100, 150}};
    TgobArray pts;
    put(pts, obLine, {road}, "road");
    // The road is 250 long, so a spacing of 100 gives points at 0, 100 and 200. The last lies past
    // the corner, at (100, 100).
    engine.dx = 100;
    ASSERT_TRUE(engine.Transform(pts, 1021));
    std::vector<size_t> qPts;
    for (int32_t i = 0; i < pts.getcount(); ++i) {
        // The distance is taken from the column and not computed as i times 100. This ties the
        // written distance to the position: if the two disagree, the comparison with shapely
        // fails.
        const double d =
            Tos::StrToDoubleUK(pts.getItem(i)->getcol(pts.getColumns().indexOf("distance")));
        qPts.push_back(batch.ask({"interpolate", wkt::lineWkt(road), Tos::DoubleToStrUK(6, d)}));
        EXPECT_EQ(pts.getItem(i)->fcaption, "road");
    }
    // 1001: every polygon's point lies inside it, concave shapes included.
    TgobArray stars;
    for (int k = 0; k < 20; ++k)
        put(stars, obPolygon, test::randomStar(rng));
    TgobArray seeds;
    // The points replace the polygons in the copy; the stars themselves are still needed for the
    // questions.
    seeds.copy(stars);
    ASSERT_TRUE(engine.Transform(seeds, 1001));
    // One point for each star and in the same order, which is what allows point i to be tested
    // against star i.
    ASSERT_EQ(seeds.getcount(), stars.getcount());
    std::vector<size_t> qSeeds;
    for (int32_t i = 0; i < seeds.getcount(); ++i) {
        ASSERT_EQ(seeds.getItem(i)->obType(), obPoint);
        const xyrec p = seeds.getItem(i)->xy[0][0];
        qSeeds.push_back(batch.ask({"contains", wkt::polygonWkt(stars.getItem(i)->xy),
                                    Tos::DoubleToStrUK(9, p.x), Tos::DoubleToStrUK(9, p.y)}));
    }
    ASSERT_TRUE(batch.run()) << batch.error();
    for (size_t k = 0; k < qSeeds.size(); ++k)
        EXPECT_EQ(batch.number(qSeeds[k], 0), 1) << batch.question(qSeeds[k]);
    // The tolerances for lengths and areas are relative, one part in 10^9 of shapely's figure.
    EXPECT_NEAR(length(b1), batch.number(qBoundary, 0), 1e-9 * batch.number(qBoundary, 0));
    EXPECT_NEAR(length(b2), batch.number(qBoundary, 0), 1e-9 * batch.number(qBoundary, 0));
    EXPECT_NEAR(area(m), batch.number(qUnion, 0), 1e-9 * batch.number(qUnion, 0));
    // The three squares at the origin touch along edges and merge into one L. The square at (40,
    // 40) stays apart, so two polygons are left.
    EXPECT_EQ(m.getcount(), 2);
    EXPECT_NEAR(area(outline), batch.number(qUnion, 0), 1e-9 * batch.number(qUnion, 0));
    ASSERT_EQ(pts.getcount(), 3);
    EXPECT_EQ(pts.getItem(1)->getcol(pts.getColumns().indexOf("distance")), "100.00");
    for (int32_t i = 0; i < pts.getcount(); ++i) {
        EXPECT_NEAR(pts.getItem(i)->xy[0][0].x, batch.number(qPts[static_cast<size_t>(i)], 0),
                    1e-6);
        EXPECT_NEAR(pts.getItem(i)->xy[0][0].y, batch.number(qPts[static_cast<size_t>(i)], 1),
                    1e-6);
    }

    // 1402 vertex counts as geosop's densify at the same spacing.
    const Txyvalues wiggle{{0, 0}, {35, 0}, {35, 250}, {60, 260}};
    TgobArray d;
    put(d, obLine, {wiggle});
    // The segments are 35, 250 and about 26.9 long. Steps of at most 20 cut them into 2, 13 and 2,
    // which makes 17 steps and 18 vertices.
    engine.dx = 20;
    ASSERT_TRUE(engine.Transform(d, 1402));
    const std::string out = home->path() + "/densify.txt";
    ASSERT_EQ(
        test::runProgramSplit({"geosop", "-a", wkt::lineWkt(wiggle), "-f", "wkt", "densify", "20"},
                              out, home->path() + "/geosop.err"),
        0);
    const std::string text = test::slurp(out);
    // In the WKT of a single line the commas stand between vertices, so their number plus one is
    // the vertex count.
    const size_t commas = static_cast<size_t>(std::count(text.begin(), text.end(), ','));
    EXPECT_EQ(d.getItem(0)->xy[0].size(), commas + 1) << text;
}

// The clip to a box tidies each object just before it crops it. What it leaves, in the result
// and in the drawing, is what tidying the whole drawing and then cropping it gives: also when the
// tidying removes the object that set the drawing's box, and with the box outline added.
TEST_F(EngineTest, ClipToBoxGivesTheTidiedDrawingCropped) {
    // Builds the same drawing each time it is called, because the engine and the reference path
    // both change theirs.
    const auto drawing = [](TgobArray& g) {
        g.addColumn("code", "", 1U);
        // Far out on the left, a line the grid folds into one point.
        put(g, obLine, {{{-50, 0}, {-50 + 1e-12, 0}}}, "folded", "a");
        // This square is inside, the next is cut at the corner, and the bend crosses the right
        // edge with its upper arm alone.
        put(g, obPolygon, {square(2, 2, 3)}, "inside", "b");
        put(g, obPolygon, {square(8, 8, 4)}, "corner", "c");
        put(g, obPolygon, {{{8, 1}, {8, 4}, {12, 4}, {12, 3}, {9, 3}, {9, 1}, {8, 1}}}, "bend",
            "d");
        // The line enters on the left, leaves through the top at (5, 10) and comes back at (7,
        // 10), so the box cuts it into two pieces.
        put(g, obLine, {{{-1, 5}, {5, 5}, {5, 11}, {7, 11}, {7, 6}}}, "in and out", "e");
        put(g, obPoint, {{{3.3, 3.7}}}, "point", "f");
        put(g, obPolygon, {square(20, 20, 2)}, "outside", "g");
        put(g, obLine, {{{0.3, 0.1}, {9.7, 9.9}}}, "diagonal", "h");
    };
    // Coordinates and boxes are compared exactly, since both paths should do the same arithmetic.
    // The sizes are checked with ASSERT before they are used as limits, which keeps the indexing
    // in range when the collections differ.
    const auto expectSame = [](TgobArray& got, TgobArray& want, const std::string& what) {
        ASSERT_EQ(got.getcount(), want.getcount()) << what;
        for (int32_t i = 0; i < got.getcount(); ++i) {
            Tgob& a = *got.getItem(i);
            Tgob& b = *want.getItem(i);
            EXPECT_EQ(a.obType(), b.obType()) << what << " " << i;
            EXPECT_EQ(a.caption(), b.caption()) << what << " " << i;
            EXPECT_EQ(a.getcol(0), b.getcol(0)) << what << " " << i;
            ASSERT_EQ(a.xy.size(), b.xy.size()) << what << " " << i;
            for (size_t p = 0; p < a.xy.size(); ++p) {
                ASSERT_EQ(a.xy[p].size(), b.xy[p].size()) << what << " " << i;
                for (size_t k = 0; k < a.xy[p].size(); ++k) {
                    EXPECT_EQ(a.xy[p][k].x, b.xy[p][k].x) << what << " " << i << " " << k;
                    EXPECT_EQ(a.xy[p][k].y, b.xy[p][k].y) << what << " " << i << " " << k;
                }
            }
            EXPECT_EQ(a.x1, b.x1) << what << " " << i;
            EXPECT_EQ(a.y2, b.y2) << what << " " << i;
        }
        EXPECT_EQ(got.x1, want.x1) << what;
        EXPECT_EQ(got.y1, want.y1) << what;
        EXPECT_EQ(got.x2, want.x2) << what;
        EXPECT_EQ(got.y2, want.y2) << what;
    };
    for (const bool addBox : {false, true}) {
        const std::string what = addBox ? "with the outline" : "without the outline";
        TgobArray g;
        TgobArray want;
        drawing(g);
        drawing(want);
        engine.clipx1 = 0;
        engine.clipy1 = 0;
        engine.clipx2 = 10;
        engine.clipy2 = 10;
        engine.includeCropBox = addBox;
        // step1 isn't needed here: the box is set directly, the clipped pieces arrive in fg1, and
        // g is left holding the tidied drawing.
        ASSERT_TRUE(engine.Transform(g, 601));
        ASSERT_NE(engine.fg1, nullptr);

        TgobArray cropped;
        {
            // Tidying returns the tolerance for comparing coordinates, and the scope object keeps
            // it in force until the block ends. The crop must run inside the block, or it would
            // compare with another tolerance than the engine did.
            const TequalityScope tolerance(r_nodesLinks::tidyCoordinates(want));
            Tcrop crop;
            crop.cropToBox(want, cropped, 0, 0, 10, 10, addBox);
        }
        // Tidying removed the folded line, so the drawing's box has to be worked out again before
        // it is compared.
        want.updateBounds();
        // The folded line is gone, and the drawing's box no longer reaches out to it.
        EXPECT_EQ(g.getcount(), 7) << what;
        // The leftmost object now is the line starting at x -1; with the old box this would still
        // be -50.
        EXPECT_GT(g.x1, -2) << what;
        expectSame(g, want, what + ", the drawing");
        expectSame(*engine.fg1, cropped, what + ", the result");
        // Whole, cut and the two-part line: every kind of piece is there.
        EXPECT_GE(engine.fg1->getcount(), addBox ? 8 : 7) << what;
    }
}

TEST_F(EngineTest, ClipToPolygonsAndSliversWithSnap) {
    TgobArray g;
    g.addColumn("name", "", 1U);
    put(g, obPolygon, {square(0, 0, 10)}, "west", "W");
    put(g, obLine, {{{-5, 5}, {25, 5}}}, "road", "R");
    // The clipping polygons go into fg2 and the result comes back in fg1. The window is x 5 to 15:
    // it leaves 5 x 10 = 50 of the square and 10 of the road's 30.
    engine.fg2 = std::make_unique<TgobArray>();
    put(*engine.fg2, obPolygon, {square(5, 0, 10)});
    g.updateBounds();
    ASSERT_TRUE(engine.Transform(g, 602));
    TgobArray& clipped = *engine.fg1;
    ASSERT_EQ(clipped.getcount(), 2);
    EXPECT_NEAR(clipped.getItem(0)->getarea(), 50, 1e-6);
    // The pieces are new objects, so the column values and the caption must be carried over from
    // the object they were cut from.
    EXPECT_EQ(clipped.getItem(0)->getcol(0), "W");
    EXPECT_EQ(clipped.getItem(1)->getcol(0), "R");
    EXPECT_EQ(clipped.getItem(1)->fcaption, "road");
    EXPECT_NEAR(clipped.getItem(1)->getlength(), 10, 1e-6);

    // Two polygons overlapping by a sliver 0.5 m wide, and a gap between others: with snap 2
    // the result has no overlap and covers the union.
    TgobArray s;
    // The first two squares overlap from x 9.5 to 10. The third polygon starts at y 10.8, leaving
    // a gap of 0.8 above them. Both widths are below the snap of 2 set further down.
    put(s, obPolygon, {square(0, 0, 10)});
    put(s, obPolygon, {square(9.5, 0, 10)});
    put(s, obPolygon, {{{0, 10.8}, {0, 20}, {19.5, 20}, {19.5, 10.8}, {0, 10.8}}});
    std::unique_ptr<TgobArray> src;
    ASSERT_TRUE(engine.step1(5, 501, src, save(s, "s.dra")));
    engine.minsize = 0;
    engine.maxsize = 10;
    engine.narrowness = 0;
    engine.snap = 2;
    ASSERT_TRUE(engine.Transform(*src, 501));
    ASSERT_TRUE(engine.fg2);
    // For 501 the cleaned polygons arrive in fg2; the collection passed in is the source.
    TgobArray& out = *engine.fg2;
    TshapelyBatch batch(home->path());
    // The area of the union is used twice: it must equal the sum of the single areas, which rules
    // out overlaps, and it must be 390, which shows the gap is filled.
    const size_t q = batch.ask({"unionarea", polygonsWkt(out)});
    ASSERT_TRUE(batch.run()) << batch.error();
    EXPECT_EQ(out.getcount(), 3);
    // No overlap left: the pieces' areas add up to their union.
    EXPECT_NEAR(area(out), batch.number(q, 0), 1e-6);
    // The gap of 0.8 m closed by the snap: the union reaches the full 19.5 x 20.
    EXPECT_NEAR(batch.number(q, 0), 19.5 * 20, 1e-6);
}

TEST_F(EngineTest, BufferWithNoZoneLeavesTheCollection) {
    // Inner bands of a drawing without polygons: no zone, so nothing is emptied.
    TgobArray g;
    put(g, obLine, {{{0, 0}, {10, 0}}}, "kept");
    put(g, obPoint, {{{3, 3}}});
    // The distance is valid, but there is no polygon to go inwards from. The call fails with a
    // message, and both objects must survive it.
    EXPECT_FALSE(engine.doBuffer(g, 902, true, 5, -99));
    EXPECT_FALSE(engine.ferr.empty());
    ASSERT_EQ(g.getcount(), 2);
    EXPECT_EQ(g.getItem(0)->fcaption, "kept");
    // Among other objects the polygons alone get their bands.
    put(g, obPolygon, {square(0, 0, 100)}, "field");
    // With a polygon present the same code succeeds, and its bands replace the whole collection:
    // the line and the point are no longer in it.
    ASSERT_TRUE(engine.doBuffer(g, 902, true, 10, -99));
    for (int32_t i = 0; i < g.getcount(); ++i) {
        EXPECT_EQ(g.getItem(i)->obType(), obPolygon);
        EXPECT_EQ(g.getItem(i)->fcaption, "field");
    }
    // The field is 100 x 100, so the inner bands together fill it without gaps or overlaps.
    EXPECT_NEAR(area(g), 10000, 1e-3);
}

TEST_F(EngineTest, ConvertFileReadsADxfAndRefusesOtherFiles) {
    // Our own fixture as a shapefile, turned into DXF by ogr2ogr.
    TgobArray g;
    // Lengths 10 + 5 and the diagonal of a 10 x 10 square, about 14.14. The sum is checked after
    // the way through shapefile, DXF and drawing file.
    put(g, obLine, {{{0, 0}, {10, 0}, {10, 5}}});
    put(g, obLine, {{{20, 0}, {30, 10}}});
    const std::string shp = file("lines.shp");
    ASSERT_TRUE(r_vecUtil::saveConverted(g, file("lines.dra")));
    ASSERT_TRUE(r_formats::SaveVectorFile(g, shp));
    const std::string dxf = file("lines.dxf");
    // The DXF is written by ogr2ogr, so the reader is tested on a file from another program.
    ASSERT_EQ(test::runProgram({"ogr2ogr", "-f", "DXF", dxf, shp}, file("ogr.log")), 0)
        << test::slurp(file("ogr.log"));
    const std::string dra = file("converted.dra");
    ASSERT_TRUE(r_vecUtil::convertFile(dxf, dra)) << r_formats::lasterror;
    TgobArray back;
    TreadDra2 reader;
    ASSERT_TRUE(reader.Read(back, dra));
    ASSERT_EQ(back.getcount(), 2);
    EXPECT_NEAR(length(back), 15 + std::sqrt(200.0), 1e-9);

    const std::string notDxf = file("not.dra");
    // A shapefile is a readable vector file, but not one this conversion takes. It must return
    // false and leave no output behind, which the attempt to open the file confirms.
    EXPECT_FALSE(r_vecUtil::convertFile(shp, notDxf));
    std::ifstream probe(notDxf);
    EXPECT_FALSE(probe.good());
}

// The preview marks as pixels: the hierarchy's pens by level, the second collection in red.
TEST_F(EngineTest, DrawMarksThePreview) {
    Tbm24 bm;
    bm.setsize(100, 100);
    bm.fillWhite();
    auto canvas = std::make_unique<plat::gfx::Canvas>(bm.getBMdc());
    Tview view;
    view.box = {0, 0, 100, 100};
    view.setppmm(1);
    // One pixel is one millimetre on paper, so at 1:250 it is 0.25 m and a metre takes 4 pixels.
    // With (10, 5) in the middle of the bitmap, world x is column 10 + 4x and world y is row 70 -
    // 4y.
    view.setscale(250); // 0.25 m a pixel
    view.centrex = 10;
    view.centrey = 5;
    // The view holds plain pointers to the canvas and the bitmap, so both have to outlive each
    // Draw below.
    view.canvas = canvas.get();
    view.fbm24 = &bm;
    view.fbm = bm.getBitmap();
    const auto at = [&](int32_t x, int32_t y) {
        Tbgr c;
        bm.getPixel(x, y, c);
        return c;
    };
    // Looks for the colour in a short stretch of a row, because a pen's width and rounding may put
    // a line a pixel or two beside its computed column.
    const auto anyIn = [&](int32_t x1, int32_t x2, int32_t y, Tbgr want) {
        for (int32_t x = x1; x <= x2; ++x)
            if (at(x, y) == want)
                return true;
        return false;
    };
    // Tbgr lists blue first, so {0, 0, 255} is red.
    const Tbgr black{0, 0, 0}, grey{128, 128, 128}, red{0, 0, 255}, white{255, 255, 255};

    TgobArray src;
    put(src, obPolygon, {square(0, 0, 10)}, "A");
    put(src, obPolygon, {square(10, 0, 10)}, "B");
    std::unique_ptr<TgobArray> g;
    ASSERT_TRUE(engine.step1(5, 502, g, save(src, "levels.dra")));
    engine.Draw(view);
    // World x 0 is pixel column 10, x 10 column 50; y 5 is row 50.
    EXPECT_TRUE(anyIn(8, 12, 50, black)); // the outside, level 0
    EXPECT_TRUE(anyIn(48, 52, 50, grey)); // A against B, level 1
    EXPECT_FALSE(anyIn(48, 52, 50, black));
    // Each polygon's level part written at its seed point (world (5, 5): pixel (30, 50)).
    int32_t ink = 0;
    // A window of 17 x 17 pixels around the seed point, away from the polygon's edges at columns
    // 10 and 50, so what is counted is the text.
    for (int32_t y = 42; y <= 58; ++y)
        for (int32_t x = 22; x <= 38; ++x)
            ink += at(x, y) == white ? 0 : 1;
    EXPECT_GT(ink, 5);
    // Row 80 is world y -2.5, below both squares, where nothing may be drawn.
    EXPECT_EQ(at(30, 80), white);

    // The bitmap is cleared by hand before each preview; Draw adds its marks to what is already
    // there.
    bm.fillWhite();
    ASSERT_TRUE(engine.step1(13, 13, g, save(src, "merge.dra")));
    engine.fg2 = std::make_unique<TgobArray>();
    put(*engine.fg2, obLine, {{{0, 5}, {20, 5}}});
    engine.Draw(view);
    EXPECT_EQ(at(30, 50), red);
    // Row 40 is world y 7.5, within the first square but off the line. The preview marks the
    // second collection and doesn't paint the first.
    EXPECT_EQ(at(30, 40), white);
    // Draw has to put back the pen it changed, so the canvas doesn't go on drawing in red.
    EXPECT_EQ(canvas->pen().color(), 0);

    // 501: where two polygons overlap the preview is tinted half way to red, nowhere else.
    bm.fillWhite();
    TgobArray over;
    put(over, obPolygon, {square(0, 0, 10)});
    put(over, obPolygon, {square(5, 0, 10)});
    ASSERT_TRUE(engine.step1(5, 501, g, save(over, "over.dra")));
    engine.Draw(view);
    // The overlap from x 5 to 10 covers columns 30 to 50. White mixed half way to red keeps red at
    // 255 and brings green and blue down to about 128.
    const Tbgr inside = at(40, 50); // world (7.5, 5): in both
    EXPECT_EQ(inside.r, 255);
    EXPECT_NEAR(inside.g, 128, 1);
    EXPECT_NEAR(inside.b, 128, 1);
    EXPECT_EQ(at(20, 50), white); // world (2.5, 5): in one only
    // World x 17.5, past the second square's end at 15.
    EXPECT_EQ(at(80, 50), white);
}

// The label preview of group 11 as pixels: the anchor square of the moving codes, every
// iValue-th caption of 1104, the justification of 1103 and the text turned along a line by 1108.
TEST_F(EngineTest, DrawShowsTheLabelsAsTheyWillBe) {
    Tbm24 bm;
    bm.setsize(100, 100);
    auto canvas = std::make_unique<plat::gfx::Canvas>(bm.getBMdc());
    Tview view;
    view.box = {0, 0, 100, 100};
    view.setppmm(1);
    view.setscale(250); // 0.25 m a pixel: world (x, y) is pixel (10 + 4x, 70 - 4y)
    view.centrex = 10;
    view.centrey = 5;
    view.canvas = canvas.get();
    view.fbm24 = &bm;
    view.fbm = bm.getBitmap();
    const Tbgr white{255, 255, 255}, cyan{255, 255, 0}, black{0, 0, 0};
    const auto at = [&](int32_t x, int32_t y) {
        Tbgr c;
        bm.getPixel(x, y, c);
        return c;
    };
    // The box of the pixels that are neither white nor cyan, within the given columns.
    struct Ink {
        // The limits start reversed, so the first pixel found sets all four. With no ink, count
        // stays 0, and the tests check it before they use the limits.
        int32_t x1 = 1000, y1 = 1000, x2 = -1, y2 = -1, count = 0;
    };
    // Cyan is left out because it fills the anchor square; the box should describe the letters and
    // outlines.
    const auto inkIn = [&](int32_t from, int32_t to) {
        Ink k;
        for (int32_t y = 0; y < 100; ++y)
            for (int32_t x = from; x <= to; ++x)
                if (const Tbgr c = at(x, y); !(c == white) && !(c == cyan)) {
                    k.x1 = std::min(k.x1, x);
                    k.y1 = std::min(k.y1, y);
                    k.x2 = std::max(k.x2, x);
                    k.y2 = std::max(k.y2, y);
                    ++k.count;
                }
        return k;
    };
    std::unique_ptr<TgobArray> g;
    // The order matters: step1 presets options such as iValue, so the case's own settings are made
    // after it, and the bitmap is cleared just before drawing. A failed ASSERT leaves this lambda
    // only, not the test.
    const auto run = [&](TgobArray& src, int32_t code, const std::function<void()>& set) {
        ASSERT_TRUE(engine.step1(11, code, g, save(src, "labels.dra")));
        set();
        bm.fillWhite();
        engine.Draw(view);
        // Draw must hand the canvas back with its white brush, whichever fill it used for the
        // marks.
        EXPECT_EQ(canvas->brush().color(), 0xFFFFFF);
    };

    TgobArray polygon;
    put(polygon, obPolygon, {square(0, 0, 10)}, "A");
    {
        SCOPED_TRACE("1102 moves the label by the offset and marks its point");
        run(polygon, 1102, [&] {
            // 2.5 m is 10 pixels, so the label moves from column 30 to column 40.
            engine.dx = 2.5; // seed (5, 5) at pixel (30, 50): the label at (40, 50)
            engine.dy = 0;
        });
        EXPECT_EQ(at(40, 50), cyan);
        // The mark is a cyan square with a black outline 3 pixels to each side of its centre, so
        // columns 37 and 43 are its edges.
        EXPECT_EQ(at(37, 50), black);
        EXPECT_EQ(at(43, 50), black);
        EXPECT_EQ(at(30, 44), white); // nothing at the seed's own place above the text
        EXPECT_GT(inkIn(30, 50).count, 5);
    }
    {
        SCOPED_TRACE("1103 justifies left and right of the seed point, and marks nothing");
        for (const int32_t code : {plat::gfx::TA_LEFT, plat::gfx::TA_RIGHT}) {
            run(polygon, 1103, [&] {
                engine.iValue = code;
                engine.iValue2 = 6;
            });
            const Ink k = inkIn(0, 99);
            ASSERT_GT(k.count, 5);
            // Left justified, the text starts at column 30 and runs right; right justified, it
            // ends there. The limits 29 and 31 allow one pixel for antialiasing, and the other two
            // make sure the letter reaches well to its side.
            if (code == plat::gfx::TA_LEFT) {
                EXPECT_GE(k.x1, 29);
                EXPECT_GT(k.x2, 33);
            } else {
                EXPECT_LE(k.x2, 31);
                EXPECT_LT(k.x1, 27);
            }
            EXPECT_FALSE(at(30, 50) == cyan);
        }
    }
    {
        SCOPED_TRACE("1104 shows every second caption only");
        TgobArray points;
        // The points are 7.5 m apart, which is 30 pixels, so the windows of 17 columns used below
        // can't catch a neighbour's text.
        for (int k = 0; k < 3; ++k)
            put(points, obPoint, {{{2.5 + 7.5 * k, 5}}}, "M"); // pixels 20, 50 and 80
        // With a step of 2 the captions at index 0 and 2 stay, which leaves the middle window
        // without ink.
        run(points, 1104, [&] { engine.iValue = 2; });
        EXPECT_GT(inkIn(12, 28).count, 5);
        EXPECT_EQ(inkIn(42, 58).count, 0);
        EXPECT_GT(inkIn(72, 88).count, 5);
    }
    {
        SCOPED_TRACE("1108 turns the text along the line, upright either way");
        // The same line is drawn in both directions. The text must run along it and stay centred
        // on the same place either way.
        for (const bool upwards : {true, false}) {
            TgobArray line;
            put(line, obLine, {{{10, upwards ? 0.0 : 10.0}, {10, upwards ? 10.0 : 0.0}}}, "WWWW");
            run(line, 1108, [&] {
                engine.iValue = 0;
                engine.iValue2 = 50; // the middle: world (10, 5), pixel (50, 50)
            });
            const Ink turned = inkIn(0, 99);
            ASSERT_GT(turned.count, 5);
            // Four wide letters in a row are much longer than high, so a box more than twice as
            // tall as it is wide shows that they were turned.
            EXPECT_GT(turned.y2 - turned.y1, 2 * (turned.x2 - turned.x1));
            EXPECT_LE(std::abs((turned.y1 + turned.y2) / 2 - 50), 3);
            // The tolerance across the line is wider than along it, since the letters may stand to
            // one side of the line.
            EXPECT_LE(std::abs((turned.x1 + turned.x2) / 2 - 50), 6);
        }
        // Across the same line unturned, the text lies the other way.
        TgobArray line;
        put(line, obLine, {{{10, 0}, {10, 10}}}, "WWWW");
        // Code 1105 with iValue 999 takes its text from strValue. It doesn't turn the text, so the
        // same four letters give a box that is wider than high.
        run(line, 1105, [&] { engine.iValue = 999, engine.strValue = "WWWW"; });
        const Ink flat = inkIn(0, 99);
        ASSERT_GT(flat.count, 5);
        EXPECT_GT(flat.x2 - flat.x1, 2 * (flat.y2 - flat.y1));
    }
}

} // namespace
} // namespace qv

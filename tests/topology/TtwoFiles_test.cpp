// The overlay of two drawings: the tags of every face and piece, the area of every tag pair and
// the tags of random drawings against shapely, the views, and the carrying of attributes by tags
// and by location.

#include "TopologyFixture.h"
#include "support/NationalShapes.h"
#include "support/ShapelyBatch.h"
#include "support/Wkt.h"

#include "storage/Tcolumns.h"
#include "topology/TtwoFiles.h"

#include <map>
#include <random>
#include <set>
#include <utility>

namespace qv::TtwoFiles_test {
namespace {

using test::netArea;
using test::randomStar;
using test::square;
using test::TopologyFixture;
using test::TshapelyBatch;
namespace wkt = test::wkt;

// Column 0 holds the index of the polygon or other object in A, column 1 the index in B, and -1
// means none. A tag that is not a number makes stoi throw, which fails the test.
int32_t tag(Tgob& gob, int32_t column) {
    return std::stoi(gob.getcol(column));
}

// The order of the polygons is kept, since shapely answers with positions in this collection.
// Those positions equal the tags only while the drawing holds nothing but polygons.
std::string polygonsWkt(TgobArray& g) {
    TpolyPolyXYvalues polys;
    for (int32_t i = 0; i < g.getcount(); ++i)
        if (g.getItem(i)->obType() == obPolygon)
            polys.push_back(g.getItem(i)->xy);
    return wkt::collectionWkt(polys);
}

// The object's own bounds are refreshed at once, because the tests call intersect without first
// updating the bounds of the whole drawing.
void addPolygon(TgobArray& g, const TpolyXyValues& rings) {
    g.add(obPolygon, rings)->updateBounds();
}

// One pair of drawings and what its overlay must give. A polygon's position in its list is the tag
// expected on its faces, and a multiset is needed because one pair of tags can occur on several
// separate faces.
struct Case {
    const char* name;
    TpolyPolyXYvalues a, b;
    // The tag pairs of the polygon faces, in any order.
    std::multiset<std::pair<int32_t, int32_t>> faces;
    // What intersect should return: true when some face lies in a polygon of both drawings.
    // Touching along an edge is not enough.
    bool result;
    // The area of the ground that the polygons enclose without covering it, which is reported
    // apart from the faces.
    double holeArea;
};

class TwoFilesTest : public TopologyFixture {
protected:
    // Each intersect replaces the results held here, so whatever a test needs from one run must be
    // read or copied before the next.
    TtwoFiles two;
};

TEST_F(TwoFilesTest, FacesAreTaggedAndMeasuredAsShapelyOverlays) {
    // The gap case is a ring of eight squares of 10 round an empty one, hence 100. In the hole
    // case B covers the 5 by 5 corner of a 10 by 10 hole, leaving 100 - 25 = 75, and that corner
    // becomes a face of B alone. In the last case two equal A polygons lie on each other; the
    // lower index takes the ground and tag 1 gets no face.
    const Case cases[] = {
        {.name = "overlapping squares",
         .a = {{square(0, 0, 10)}},
         .b = {{square(5, 5, 10)}},
         .faces = {{0, -1}, {0, 0}, {-1, 0}},
         .result = true,
         .holeArea = 0},
        {.name = "disjoint squares",
         .a = {{square(0, 0, 10)}},
         .b = {{square(20, 0, 10)}},
         .faces = {{0, -1}, {-1, 0}},
         .result = false,
         .holeArea = 0},
        {.name = "nested squares",
         .a = {{square(0, 0, 20)}},
         .b = {{square(5, 5, 5)}},
         .faces = {{0, -1}, {0, 0}},
         .result = true,
         .holeArea = 0},
        {.name = "shared edge",
         .a = {{square(0, 0, 10)}},
         .b = {{square(10, 0, 10)}},
         .faces = {{0, -1}, {-1, 0}},
         .result = false,
         .holeArea = 0},
        {.name = "gap enclosed by both",
         .a = {{square(0, 0, 10)}, {square(0, 10, 10)}, {square(0, 20, 10)}, {square(10, 20, 10)}},
         .b =
             {{square(20, 20, 10)}, {square(20, 10, 10)}, {square(20, 0, 10)}, {square(10, 0, 10)}},
         .faces = {{0, -1}, {1, -1}, {2, -1}, {3, -1}, {-1, 0}, {-1, 1}, {-1, 2}, {-1, 3}},
         .result = false,
         .holeArea = 100},
        {.name = "hole in A crossed by B",
         .a = {{square(0, 0, 30), test::reversed(square(10, 10, 10))}},
         .b = {{square(15, 15, 10)}},
         .faces = {{0, -1}, {0, 0}, {-1, 0}},
         .result = true,
         .holeArea = 75},
        {.name = "stars on a millimetre grid far from the origin",
         .a = {{{{500000.125, 200000.5},
                 {500003.417, 200009.871},
                 {500012.903, 200011.002},
                 {500014.25, 200001.333},
                 {500000.125, 200000.5}}}},
         .b = {{{{500002.001, 199998.777},
                 {500005.5, 200013.25},
                 {500016.666, 200006.001},
                 {500002.001, 199998.777}}},
               {{{500011.5, 200008.5},
                 {500011.5, 200009.5},
                 {500013.003, 200009.5},
                 {500013.003, 200008.5},
                 {500011.5, 200008.5}}}},
         // A is cut into three by B's first triangle, which sticks out of it three times;
         // B's second, a small box inside A, is B's own only off the triangle.
         .faces = {{0, -1}, {0, -1}, {0, -1}, {0, 0}, {0, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {0, 1}},
         .result = true,
         .holeArea = 0},
        {.name = "first of two overlapping A polygons",
         .a = {{square(0, 0, 10)}, {square(0, 0, 10)}},
         .b = {{square(0, 0, 4)}},
         .faces = {{0, -1}, {0, 0}},
         .result = true,
         .holeArea = 0},
    };
    // Questions are only queued by ask, which returns the number under which the answer is found
    // later. No answer can be read until run has succeeded, so the comparison with shapely happens
    // in a second loop.
    TshapelyBatch batch(home->path());
    // What one case must remember until the batch has run: by then the overlay has been
    // overwritten by later cases. The pointer refers to the array of cases, which outlives this
    // list.
    struct Asked {
        const Case* c;
        std::map<std::pair<int32_t, int32_t>, double> ours;
        double boxArea;
        std::vector<std::pair<std::pair<int32_t, int32_t>, size_t>> questions;
    };
    std::vector<Asked> asked;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TgobArray A, B;
        for (const auto& p : c.a)
            addPolygon(A, p);
        for (const auto& p : c.b)
            addPolygon(B, p);
        EXPECT_EQ(two.intersect(A, B), c.result);
        std::multiset<std::pair<int32_t, int32_t>> faces;
        A.updateBounds();
        B.updateBounds();
        const double w = std::max(A.x2, B.x2) - std::min(A.x1, B.x1);
        const double h = std::max(A.y2, B.y2) - std::min(A.y1, B.y1);
        Asked q{.c = &c, .ours = {}, .boxArea = w * h, .questions = {}};
        for (int32_t i = 0; i < two.source->getcount(); ++i) {
            Tgob& f = *two.source->getItem(i);
            ASSERT_EQ(f.obType(), obPolygon);
            const std::pair<int32_t, int32_t> t{tag(f, 0), tag(f, 1)};
            faces.insert(t);
            // Areas are added up per pair, because shapely is asked for the whole ground under a
            // pair and not for single faces. A star case has three faces tagged 0,-1 that must be
            // measured together. The signed area also exposes a hole turned the wrong way.
            q.ours[t] += netArea(f.xy);
        }
        EXPECT_EQ(faces, c.faces);
        double holes = 0;
        // The drawing of gaps may be absent when nothing is enclosed, which counts as an area of
        // 0.
        if (two.holes)
            for (int32_t i = 0; i < two.holes->getcount(); ++i)
                holes += netArea(two.holes->getItem(i)->xy);
        EXPECT_NEAR(holes, c.holeArea, 1e-6);
        // Every tag pair against shapely, absent pairs included.
        const std::string wa = wkt::collectionWkt(c.a), wb = wkt::collectionWkt(c.b);
        // Starting at -1 includes the ground that belongs to one drawing only. The pair -1,-1 is
        // skipped, since it stands for ground in neither drawing. With one polygon on each side
        // this asks three questions.
        for (int32_t i = -1; i < static_cast<int32_t>(c.a.size()); ++i)
            for (int32_t j = -1; j < static_cast<int32_t>(c.b.size()); ++j)
                if (i >= 0 || j >= 0)
                    q.questions.push_back(
                        {{i, j},
                         batch.ask({"tagarea", wa, wb, std::to_string(i), std::to_string(j)})});
        asked.push_back(std::move(q));
    }
    // The comparison needs every answer, so a failed batch ends the test here with its own
    // message.
    ASSERT_TRUE(batch.run()) << batch.error();
    for (const Asked& q : asked) {
        SCOPED_TRACE(q.c->name);
        for (const auto& [pair, n] : q.questions) {
            const double want = batch.number(n, 0);
            const auto it = q.ours.find(pair);
            // A pair without a face counts as 0. The tolerance below is then 0 as well when
            // shapely finds the pair empty, so even a tiny stray face would fail.
            const double got = it == q.ours.end() ? 0 : it->second;
            // Relative to the piece's own area: a pair shapely finds empty has no face here.
            EXPECT_NEAR(got, want, 1e-9 * want) << "tags " << pair.first << "," << pair.second;
        }
    }
}

// A country at national scale (nine counties of about 10^4 km² with lakes, an island in a lake,
// islands offshore) against two large zones that hold it and its islands: every tag pair's area
// equals shapely's to 1e-9, the faces cover the union once and are valid, and every lake and
// island lies in a hole of the face round it.
TEST_F(TwoFilesTest, ACountryWithLakesAndIslandsAgainstTwoZones) {
    const test::TnationalShapes country;
    TgobArray A, B;
    const TpolyPolyXYvalues land = country.land();
    for (const TpolyXyValues& p : land)
        addPolygon(A, p);
    const TpolyPolyXYvalues zones = test::TnationalShapes::zones();
    for (const TpolyXyValues& p : zones)
        addPolygon(B, p);
    ASSERT_TRUE(two.intersect(A, B));
    std::map<std::pair<int32_t, int32_t>, double> ours;
    TpolyPolyXYvalues faces;
    // The first ring of a face is its outline, so the holes are the rings after it.
    size_t holes = 0;
    for (int32_t i = 0; i < two.source->getcount(); ++i) {
        Tgob& f = *two.source->getItem(i);
        ours[{tag(f, 0), tag(f, 1)}] += netArea(f.xy);
        faces.push_back(f.xy);
        holes += f.xy.size() - 1;
    }
    // The zones hold all the land, so no ground can be enclosed and yet lie in neither drawing.
    EXPECT_FALSE(two.holes) << "every face lies in a zone";
    TshapelyBatch batch(home->path());
    const std::string wa = wkt::collectionWkt(land), wb = wkt::collectionWkt(zones);
    std::vector<std::pair<std::pair<int32_t, int32_t>, size_t>> questions;
    for (int32_t i = -1; i < static_cast<int32_t>(land.size()); ++i)
        for (int32_t j = -1; j < static_cast<int32_t>(zones.size()); ++j)
            if (i >= 0 || j >= 0)
                questions.push_back(
                    {{i, j}, batch.ask({"tagarea", wa, wb, std::to_string(i), std::to_string(j)})});
    // The tag areas could all agree while faces lay in the wrong place, so the faces are also
    // compared as shapes with the union of both inputs. The question joins the same batch and its
    // number is kept for reading the answer.
    const size_t cover = batch.overlay("union", 1e-3, wkt::multiPolygonWkt(land),
                                       wkt::multiPolygonWkt(zones), wkt::collectionWkt(faces));
    ASSERT_TRUE(batch.run()) << batch.error();
    for (const auto& [pair, n] : questions) {
        const double want = batch.number(n, 0);
        const auto it = ours.find(pair);
        const double got = it == ours.end() ? 0 : it->second;
        EXPECT_NEAR(got, want, 1e-9 * want) << "tags " << pair.first << "," << pair.second;
    }
    const test::ToverlayAnswer a = test::overlayAnswer(batch, cover);
    // The first check finds ground missing or added, the second finds ground covered by two faces.
    // Both limits scale with the area covered, because a fixed limit would mean little at this
    // size.
    EXPECT_LT(a.symDifferenceArea, 1e-9 * a.expectedArea);
    EXPECT_LE(a.overlapArea, 1e-12 * a.expectedArea);
    EXPECT_EQ(a.invalid, 0) << a.reason;
    // At least: the lakes in the counties, the island in its lake,
    // the country's coast in each zone and the islands offshore.
    EXPECT_GE(holes, 9 * 2 + 4 + 1 + country.islands().size());
}

// A holds three lines, then two points, so their tags run from 0 to 4. The first line is cut to
// the part inside B's square, the second is dropped for lying outside, and the third stays whole.
// Points are kept even outside B, with -1 as their second tag, which leaves four results.
TEST_F(TwoFilesTest, LinesArePiecesInsideBPolygonsAndPointsKeepTheirTags) {
    TgobArray A, B;
    A.add(obLine, TpolyXyValues{{{-5, 5}, {15, 5}}})->updateBounds();   // crosses B's square
    A.add(obLine, TpolyXyValues{{{40, 40}, {50, 50}}})->updateBounds(); // outside every B
    A.add(obLine, TpolyXyValues{{{2, 2}, {3, 3}}})->updateBounds();     // wholly inside
    A.addPoint(50, 50)->updateBounds();
    A.addPoint(1, 1)->updateBounds();
    addPolygon(B, {square(0, 0, 10)});
    // No polygon in A: the points and lines are tagged, and the answer is false.
    EXPECT_FALSE(two.intersect(A, B));
    TgobArray& src = *two.source;
    ASSERT_EQ(src.getcount(), 4);
    EXPECT_EQ(src.getItem(0)->obType(), obLine);
    EXPECT_EQ(src.getItem(0)->xy, (TpolyXyValues{{{0, 5}, {10, 5}}}));
    EXPECT_EQ(std::make_pair(tag(*src.getItem(0), 0), tag(*src.getItem(0), 1)),
              std::make_pair(0, 0));
    // The tag is 2 although this is the second result: tags refer to positions in A, not in the
    // results.
    EXPECT_EQ(tag(*src.getItem(1), 0), 2);
    EXPECT_EQ(src.getItem(2)->obType(), obPoint);
    EXPECT_EQ(std::make_pair(tag(*src.getItem(2), 0), tag(*src.getItem(2), 1)),
              std::make_pair(3, -1));
    EXPECT_EQ(tag(*src.getItem(3), 1), 0);

    // The five views, each in source order.
    const auto members = [&](TgobArray& v) {
        std::vector<int32_t> a;
        for (int32_t i = 0; i < v.getcount(); ++i)
            a.push_back(src.IndexOf(v.getItem(i)));
        return a;
    };
    // The point outside B, result 2, is the only one without a B tag. Nothing here belongs to B
    // alone, so the view of B equals the view of both, and the view of what is not in A is empty.
    EXPECT_EQ(members(two.getAandB()), (std::vector<int32_t>{0, 1, 3}));
    EXPECT_EQ(members(two.getA()), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(members(two.getB()), (std::vector<int32_t>{0, 1, 3}));
    EXPECT_EQ(members(two.getNotA()), (std::vector<int32_t>{}));
    EXPECT_EQ(members(two.getNotB()), (std::vector<int32_t>{2}));

    // A run on drawings without polygons answers false and shows nothing of the earlier run.
    TgobArray none;
    none.addPoint(1, 1)->updateBounds();
    EXPECT_FALSE(two.intersect(none, none));
    EXPECT_EQ(two.source->getcount(), 0);
    EXPECT_EQ(two.getA().getcount(), 0);
}

TEST_F(TwoFilesTest, RandomDrawingsAreTaggedAsShapelyContainsSays) {
    // The fixed seed makes each run draw the same stars, so a reported failure can be repeated by
    // its run number.
    std::mt19937 rng(20261214);
    TshapelyBatch batch(home->path());
    // One face with the tags it was given and the number of its question, kept by value because
    // the overlay is replaced in the next run.
    struct Face {
        int run;
        int32_t a, b;
        size_t q;
    };
    std::vector<Face> faces;
    for (int run = 0; run < 300; ++run) {
        TgobArray A, B;
        // A gets one to three stars and B one or two. The counts step through all six combinations
        // every six runs; run 5, for example, has three against two.
        const int na = 1 + run % 3, nb = 1 + (run / 3) % 2;
        for (int k = 0; k < na; ++k)
            addPolygon(A, randomStar(rng));
        for (int k = 0; k < nb; ++k)
            addPolygon(B, randomStar(rng));
        (void)two.intersect(A, B);
        const std::string wa = polygonsWkt(A), wb = polygonsWkt(B);
        for (int32_t i = 0; i < two.source->getcount(); ++i) {
            Tgob& f = *two.source->getItem(i);
            // Shapely receives the face with both collections and answers with two numbers, the
            // tag for A and then the tag for B.
            faces.push_back(
                {run, tag(f, 0), tag(f, 1), batch.ask({"first", wkt::polygonWkt(f.xy), wa, wb})});
        }
    }
    ASSERT_TRUE(batch.run()) << batch.error();
    int wrong = 0;
    for (const Face& f : faces) {
        const auto a = static_cast<int32_t>(batch.number(f.q, 0));
        const auto b = static_cast<int32_t>(batch.number(f.q, 1));
        if (a != f.a || b != f.b) {
            ADD_FAILURE() << "run " << f.run << ": tags " << f.a << "," << f.b << ", shapely " << a
                          << "," << b << " for " << batch.question(f.q);
            // The loop stops at the sixth wrong face, so that one broken rule does not bury the
            // report under hundreds of failures.
            if (++wrong > 5)
                break;
        }
    }
    // This guards against an overlay that returns almost nothing and so has no wrong tags: 300
    // runs must give more than two faces each on average.
    EXPECT_GT(faces.size(), 600u);
}

class InheritTest : public TwoFilesTest {
protected:
    // Columns are numbered in the order given, which is the order in which poly fills in its
    // values. It has to be called first, so that the columns exist.
    static void named(TgobArray& g, const std::vector<std::string>& columns) {
        for (const std::string& c : columns)
            g.addColumn(c, "", 1U);
    }
    // Value k goes into column k, so there may be no more values than columns.
    static Tgob& poly(TgobArray& g, const Txyvalues& ring, const std::vector<std::string>& values) {
        Tgob* gob = g.add(obPolygon, TpolyXyValues{ring});
        for (size_t k = 0; k < values.size(); ++k)
            gob->setcol(static_cast<int32_t>(k), values[k]);
        gob->updateBounds();
        return *gob;
    }
};

// The result takes A's columns first and then B's. B's "name" clashes with A's and becomes "name
// (2)". The face in A alone reads field, grass and nothing; the shared face field, grass, zone;
// the face in B alone has only zone.
TEST_F(InheritTest, ByTagsCarriesBothDrawingsColumnsTheSecondNamedAgain) {
    TgobArray A, B;
    named(A, {"name", "landuse"});
    named(B, {"name"});
    poly(A, square(0, 0, 10), {"field", "grass"});
    poly(B, square(5, 5, 10), {"zone"});
    ASSERT_TRUE(two.intersect(A, B));
    std::unique_ptr<TgobArray> made;
    two.inheritAttributes(*two.source, made, true, true);
    ASSERT_TRUE(made);
    Tcolumns& cols = made->getColumns();
    ASSERT_EQ(cols.getcount(), 3);
    EXPECT_EQ(cols.getName(0), "name");
    EXPECT_EQ(cols.getName(1), "landuse");
    EXPECT_EQ(cols.getName(2), "name (2)");
    ASSERT_EQ(made->getcount(), two.source->getcount());
    for (int32_t i = 0; i < made->getcount(); ++i) {
        Tgob& f = *two.source->getItem(i);
        Tgob& m = *made->getItem(i);
        // Equal shapes at equal positions show that the copies keep the order of the faces, which
        // the tag checks below rely on.
        EXPECT_EQ(m.xy, f.xy);
        const bool inA = tag(f, 0) >= 0, inB = tag(f, 1) >= 0;
        EXPECT_EQ(m.getcol(0), inA ? "field" : "");
        EXPECT_EQ(m.getcol(1), inA ? "grass" : "");
        EXPECT_EQ(m.getcol(2), inB ? "zone" : "");
    }
    // Only B's columns.
    two.inheritAttributes(two.getB(), made, false, true);
    ASSERT_EQ(made->getColumns().getcount(), 1);
    // With A's columns left out there is no clash, so the name stays as it was. The drawing from
    // the first call is passed in again and must be replaced, not added to. Two faces have a B
    // tag: the shared one and the one in B alone.
    EXPECT_EQ(made->getColumns().getName(0), "name");
    EXPECT_EQ(made->getcount(), 2);
}

TEST_F(InheritTest, ByLocationFromPolygonsPointsAndLines) {
    struct Row {
        const char* name;
        int from; // 0 polygons, 1 points, 2 lines
        // When set, the drawing keeps its own columns and the inherited ones follow them;
        // otherwise the inherited columns take their place.
        bool merge;
        std::vector<std::string> first, second; // values of g's two polygons after
        std::vector<std::string> columns;
    };
    // Both points lie in the first square, so the later one, p2, decides its value. The line is
    // about 50.8 long and its halfway point is near (24.7, 3.2), inside the second square. The
    // source polygon spans -5 to 15 and so reaches only the first square, leaving the second with
    // an empty value.
    const Row rows[] = {
        {.name = "points, last wins, replace",
         .from = 1,
         .merge = false,
         .first = {"p2"},
         .second = {""},
         .columns = {"label"}},
        {.name = "points, merge keeps own values",
         .from = 1,
         .merge = true,
         .first = {"own1", "p2"},
         .second = {"own2", ""},
         .columns = {"own", "label"}},
        {.name = "lines by their middles",
         .from = 2,
         .merge = false,
         .first = {""},
         .second = {"l1"},
         .columns = {"label"}},
        {.name = "polygons under each seed, same name named again",
         .from = 0,
         .merge = true,
         .first = {"own1", "zone"},
         .second = {"own2", ""},
         .columns = {"own", "own (2)"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TgobArray g, src;
        named(g, {"own"});
        poly(g, square(0, 0, 10), {"own1"});
        poly(g, square(20, 0, 10), {"own2"});
        // The second column is never asked for, so its appearance in the result would show up in
        // the column count. For polygons the first column repeats the target's name, which forces
        // the renaming.
        named(src, {r.from == 0 ? "own" : "label", "unused"});
        if (r.from == 0) {
            poly(src, square(-5, -5, 20), {"zone", "x"});
        } else if (r.from == 1) {
            // The order matters: p2 must be added last for it to win.
            for (const auto& [x, v] : {std::pair{2.0, "p1"}, std::pair{3.0, "p2"}}) {
                Tgob* p = src.addPoint(x, 2);
                p->setcol(0, v);
                p->fcaption = v;
                p->updateBounds();
            }
        } else {
            // Its first vertex lies in the first polygon, its middle in the second.
            Tgob* l = src.add(obLine, TpolyXyValues{{{1, 1}, {5, 5}, {50, 1}}});
            l->setcol(0, "l1");
            l->updateBounds();
        }
        // The list asks for the first column and the caption. The caption is a property of the
        // object and not a column, so it does not raise the column count checked below.
        const TiList cols{0, gobcol::caption};
        if (r.from == 0)
            two.inheritAttributesFromPolygons(g, src, r.merge, cols);
        else if (r.from == 1)
            two.inheritAttributesFromPoints(g, src, r.merge, cols);
        else
            two.inheritAttributesFromLines(g, src, r.merge, cols);
        ASSERT_EQ(g.getColumns().getcount(), static_cast<int32_t>(r.columns.size()));
        for (size_t k = 0; k < r.columns.size(); ++k)
            EXPECT_EQ(g.getColumns().getName(static_cast<int32_t>(k)), r.columns[k]);
        for (size_t k = 0; k < r.first.size(); ++k) {
            EXPECT_EQ(g.getItem(0)->getcol(static_cast<int32_t>(k)), r.first[k]);
            EXPECT_EQ(g.getItem(1)->getcol(static_cast<int32_t>(k)), r.second[k]);
        }
        // Only the points were given captions, so only there is the caption checked; it follows
        // the same rule as the column, and the last point wins.
        if (r.from == 1) {
            EXPECT_EQ(g.getItem(0)->fcaption, "p2");
        }
    }
}

} // namespace
} // namespace qv::TtwoFiles_test

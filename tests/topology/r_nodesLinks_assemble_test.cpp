// Polygon assembly from the network: faces, islands nested as holes, dangles, and the links and
// polygons written out as map objects.

#include "TopologyFixture.h"
#include "support/NationalShapes.h"
#include "support/ShapelyBatch.h"
#include "support/Wkt.h"

#include "geometry/TlineMan.h"
#include "topology/TvertexTidy.h"
#include "topology/r_nodesLinks.h"

#include <algorithm>

namespace qv::r_nodesLinks_assemble_test {
namespace {

using test::netArea;
using test::square;
using test::TopologyFixture;
namespace wkt = test::wkt;

class AssemblyTest : public TopologyFixture {
protected:
    TlinksLite net;
};

TEST_F(AssemblyTest, OneClosedLineGivesOneFaceAndAnOutline) {
    net.makeLink(square(0, 0, 10));
    TgobArray& faces = net.allPolys();
    ASSERT_EQ(faces.getcount(), 1);
    EXPECT_DOUBLE_EQ(lineman->area(faces.getItem(0)->xy), 100);
    EXPECT_EQ(net.links[0]->rightIndex, 0);
    EXPECT_EQ(net.links[0]->leftIndex, -1);
    ASSERT_EQ(net.outer->getcount(), 1);
    EXPECT_EQ(faces.getItem(0)->getDataList()[0], "+0");
}

TEST_F(AssemblyTest, NestedSquaresMakeAFaceWithAHole) {
    net.makeLink(square(0, 0, 10));
    net.makeLink(test::reversed(square(3, 3, 2))); // drawn anticlockwise: still an island
    TgobArray& faces = net.allPolys();
    ASSERT_EQ(faces.getcount(), 2);
    int ring2 = -1;
    for (int i = 0; i < 2; ++i)
        if (faces.getItem(i)->xy.size() == 2)
            ring2 = i;
    ASSERT_GE(ring2, 0);
    const int inner = 1 - ring2;
    EXPECT_DOUBLE_EQ(lineman->area(faces.getItem(ring2)->xy), 96);
    EXPECT_DOUBLE_EQ(lineman->area(faces.getItem(inner)->xy), 4);
    // The inner square's link has the inner face on one side and the outer face on the other.
    const TlinkLite& l = *net.links[1];
    EXPECT_EQ(std::min(l.leftIndex, l.rightIndex), std::min(ring2, inner));
    EXPECT_EQ(std::max(l.leftIndex, l.rightIndex), std::max(ring2, inner));
    EXPECT_EQ(net.outer->getcount(), 1);
}

TEST_F(AssemblyTest, ACrossWithoutRingsMakesNoFace) {
    net.makeLink({{-1, 0}, {0, 0}});
    net.makeLink({{0, 0}, {1, 0}});
    net.makeLink({{0, -1}, {0, 0}});
    net.makeLink({{0, 0}, {0, 1}});
    EXPECT_EQ(net.allPolys().getcount(), 0);
    for (const auto& l : net.links) {
        EXPECT_EQ(l->rightIndex, -1);
        EXPECT_EQ(l->leftIndex, -1);
    }
}

TEST_F(AssemblyTest, DanglesMakeSpikesUnlessExcluded) {
    net.makeLink(square(0, 0, 10));
    net.makeLink({{0, 0}, {5, 5}}); // a dangle into the face
    TgobArray& spiky = net.allPolys(true);
    ASSERT_EQ(spiky.getcount(), 1);
    EXPECT_EQ(spiky.getItem(0)->xy[0].size(), 7U);
    TgobArray& clean = net.allPolys(false);
    ASSERT_EQ(clean.getcount(), 1);
    EXPECT_EQ(clean.getItem(0)->xy[0], square(0, 0, 10));
    EXPECT_EQ(net.links[1]->level, -1);
}

TEST_F(AssemblyTest, TwoLobesAtANodeAreTwoFaces) {
    // A figure eight through (0, 0), as two links meeting there.
    net.makeLink({{0, 0}, {-1, 1}, {-2, 0}, {-1, -1}, {0, 0}});
    net.makeLink({{0, 0}, {1, -1}, {2, 0}, {1, 1}, {0, 0}});
    TgobArray& faces = net.allPolys();
    ASSERT_EQ(faces.getcount(), 2);
    EXPECT_DOUBLE_EQ(lineman->area(faces.getItem(0)->xy), 2);
    EXPECT_DOUBLE_EQ(lineman->area(faces.getItem(1)->xy), 2);
}

// Every ring of a face is simple: a ring that meets the outer ring at one node, and two holes
// that meet each other at one node, are holes of their own rather than loops of the outer ring.
TEST_F(AssemblyTest, RingsMeetingAtANodeStayRingsOfTheirOwn) {
    // A triangle hanging from (5, 0) on the square's lower side, and a second touching its
    // corner (7, 4).
    net.makeLink({{5, 0}, {0, 0}, {0, 10}, {10, 10}, {10, 0}, {5, 0}});
    net.makeLink({{5, 0}, {3, 4}, {7, 4}, {5, 0}});
    net.makeLink({{7, 4}, {9, 8}, {6, 8}, {7, 4}});
    TgobArray& faces = net.allPolys();
    ASSERT_EQ(faces.getcount(), 3);
    int holed = 0;
    for (int i = 0; i < faces.getcount(); ++i) {
        const TpolyXyValues& face = faces.getItem(i)->xy;
        if (face.size() == 1)
            continue;
        ++holed;
        ASSERT_EQ(face.size(), 3U);
        EXPECT_DOUBLE_EQ(lineman->area(face[0]), 100);
        EXPECT_DOUBLE_EQ(lineman->area(face[1]) + lineman->area(face[2]), -8 - 6);
        for (const Txyvalues& ring : face) {
            EXPECT_EQ(ring.front(), ring.back());
            // No point repeats inside a ring.
            for (size_t k = 1; k + 1 < ring.size(); ++k)
                EXPECT_EQ(std::count(ring.begin(), ring.end() - 1, ring[k]), 1) << k;
        }
    }
    EXPECT_EQ(holed, 1);
}

// A region of faces comes out as polygons whose rings touch at points at most: parts that meet
// only at points are polygons apart, a hole touching the outer ring stays a hole.
TEST_F(AssemblyTest, RegionsKeepPartsThatMeetAtPointsApart) {
    const struct {
        const char* name;
        std::vector<Txyvalues> links;
        size_t polygons;
        size_t rings; // of the first polygon
        double area;
        xyrec outside{-9, -9}; // the face round this point is not in the region
    } cases[] = {
        {"squares sharing a side", {square(0, 0, 2), square(2, 0, 2)}, 1, 1, 8},
        {"squares meeting at a corner", {square(0, 0, 2), square(2, 2, 2)}, 2, 1, 8},
        // A comb whose two teeth end on the lower side of a bar: a gap between them, and two
        // parts that meet at the tips.
        {"a comb touching a bar at two tips",
         {{{0, 0}, {0, 1}, {1, 2}, {2, 1}, {3, 2}, {4, 1}, {4, 0}, {0, 0}},
          {{-1, 2}, {-1, 3}, {5, 3}, {5, 2}, {3, 2}, {1, 2}, {-1, 2}}},
         2,
         1,
         6 + 6,
         {2, 1.8}},
        {"eight squares round a ninth",
         {square(0, 0, 1), square(1, 0, 1), square(2, 0, 1), square(0, 1, 1), square(2, 1, 1),
          square(0, 2, 1), square(1, 2, 1), square(2, 2, 1)},
         1,
         2,
         8,
         {1.5, 1.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The line work split where the rings meet, as the overlay builds it.
        TgobArray g;
        for (const Txyvalues& l : c.links)
            g.add(obLine, l);
        g.updateBounds();
        TvertexTidy vt;
        vt.setg(g);
        TpolyXyValues lines;
        vt.SaveAsLines(lines);
        net.MakeFromLines(lines);
        TgobArray& faces = net.allPolys();
        TpolyPolyXYvalues out;
        net.regionPolys(
            [&](int32_t f) {
                return !lineman->inPolygon(c.outside.x, c.outside.y, faces.getItem(f)->xy);
            },
            out);
        ASSERT_EQ(out.size(), c.polygons);
        EXPECT_EQ(out[0].size(), c.rings);
        double area = 0;
        for (const TpolyXyValues& p : out) {
            area += lineman->area(p);
            for (const Txyvalues& ring : p)
                for (size_t k = 1; k + 1 < ring.size(); ++k)
                    EXPECT_EQ(std::count(ring.begin(), ring.end() - 1, ring[k]), 1) << k;
        }
        EXPECT_NEAR(area, c.area, 1e-9);
    }
}

// However large the face round an island, the island is its hole: a square just above 2^31 m²
// and squares the size of counties and of a country.
TEST_F(AssemblyTest, IslandsAreHolesOfFacesOfAnySize) {
    for (const double side : {46340.0, 46341.0, 100000.0, 700000.0}) {
        SCOPED_TRACE(side);
        net.clear();
        net.makeLink(square(400000, 100000, side));
        net.makeLink(test::reversed(square(400010, 100010, 10)));
        TgobArray& faces = net.allPolys();
        ASSERT_EQ(faces.getcount(), 2);
        const int outer = faces.getItem(0)->xy.size() == 2 ? 0 : 1;
        ASSERT_EQ(faces.getItem(outer)->xy.size(), 2U);
        EXPECT_EQ(faces.getItem(1 - outer)->xy.size(), 1U);
        EXPECT_DOUBLE_EQ(netArea(faces.getItem(outer)->xy), side * side - 100);
        // The island's link names the face round it on its outer side.
        const TlinkLite& l = *net.links[1];
        EXPECT_EQ(std::max(l.leftIndex, l.rightIndex), std::max(outer, 1 - outer));
        EXPECT_EQ(std::min(l.leftIndex, l.rightIndex), std::min(outer, 1 - outer));
    }
}

// The line work of a country at national scale (counties of about 10^4 km² with lakes, an island
// in a lake, islands offshore and the sea's frame round it all), given as polylines and as a
// drawing of lines, assembles into the faces that GEOS's polygonize makes of the same lines: as
// many, each of the same area to 1e-9 and with as many holes; together they cover the frame once.
TEST_F(AssemblyTest, NationalLineWorkGivesTheFacesGeosPolygonizes) {
    const test::TnationalShapes country;
    const std::string linesWkt = wkt::multiLineWkt(country.lines());
    test::TshapelyBatch batch(home->path());
    const size_t theirs = batch.ask({"faces", linesWkt});
    std::vector<size_t> covers;
    std::vector<std::vector<std::pair<double, size_t>>> ours;
    for (const bool asDrawing : {false, true}) {
        TpolyXyValues lines = country.lines();
        TgobArray drawing;
        if (asDrawing) {
            for (const Txyvalues& l : lines)
                drawing.add(obLine, l);
            drawing.updateBounds();
            net.MakeFromLines(drawing);
        } else {
            net.MakeFromLines(lines);
        }
        TgobArray& faces = net.allPolys();
        std::vector<std::pair<double, size_t>> areas;
        TpolyPolyXYvalues polys;
        for (int32_t i = 0; i < faces.getcount(); ++i) {
            const TpolyXyValues& xy = faces.getItem(i)->xy;
            areas.push_back({netArea(xy), xy.size() - 1});
            polys.push_back(xy);
        }
        std::sort(areas.begin(), areas.end());
        ours.push_back(std::move(areas));
        covers.push_back(batch.overlay("a", 1e-3, wkt::polygonWkt({test::TnationalShapes::frame()}),
                                       "GEOMETRYCOLLECTION EMPTY", wkt::collectionWkt(polys)));
    }
    ASSERT_TRUE(batch.run()) << batch.error();
    const auto n = static_cast<size_t>(batch.number(theirs, 0));
    for (size_t run = 0; run < ours.size(); ++run) {
        SCOPED_TRACE(run == 0 ? "polylines" : "drawing");
        ASSERT_EQ(ours[run].size(), n);
        size_t holes = 0;
        for (size_t k = 0; k < n; ++k) {
            const double area = batch.number(theirs, 1 + 2 * k);
            EXPECT_NEAR(ours[run][k].first, area, 1e-9 * area) << k;
            EXPECT_EQ(ours[run][k].second, static_cast<size_t>(batch.number(theirs, 2 + 2 * k)))
                << k;
            holes += ours[run][k].second;
        }
        // Every lake of every county, the island in its lake, the country and the islands
        // offshore in the sea.
        EXPECT_EQ(holes, 9 * 2 + 4 + 1 + 1 + country.islands().size());
        const test::ToverlayAnswer a = test::overlayAnswer(batch, covers[run]);
        EXPECT_LT(a.symDifferenceArea, 1e-9 * a.expectedArea);
        EXPECT_LE(a.overlapArea, 1e-12 * a.expectedArea);
        EXPECT_EQ(a.invalid, 0) << a.reason;
    }
}

TEST_F(AssemblyTest, LinesAndLevelPolygonsWrittenOut) {
    net.makeLink(square(0, 0, 10)).level = 2;
    net.makeLink({{20, 0}, {30, 0}});
    TgobArray lines;
    net.allPolys();
    net.links[0]->level = 2;
    net.SaveAsLines(lines, 99);
    ASSERT_EQ(lines.getcount(), 2);
    EXPECT_EQ(lines.getItem(0)->styleNumber, 10003);
    EXPECT_EQ(lines.getItem(0)->getcaption(), "0|-1");
    net.SaveAsLines(lines, 1);
    EXPECT_EQ(lines.getcount(), 1);

    net.links[0]->rightid = 0;
    net.levelNames = {"E|05"};
    TgobArray named;
    net.SavePolys(named, 2);
    ASSERT_EQ(named.getcount(), 1);
    EXPECT_EQ(named.getItem(0)->getcaption(), "E05");
    EXPECT_EQ(named.getItem(0)->getcol(0), "E");
    EXPECT_EQ(named.getItem(0)->getcol(1), "05");
}

TEST_F(AssemblyTest, ExternalOutlinesOnePerRegion) {
    net.makeLink(square(0, 0, 10));
    net.makeLink(square(2, 2, 2));
    net.makeLink(square(20, 0, 5));
    net.links[0]->level = 3;
    TgobArray g;
    net.SaveExternalPolys(g);
    ASSERT_EQ(g.getcount(), 2);
    EXPECT_DOUBLE_EQ(lineman->area(g.getItem(0)->xy) + lineman->area(g.getItem(1)->xy), 125);
    for (const auto& l : net.links)
        EXPECT_EQ(l->level, 0);
}

} // namespace
} // namespace qv::r_nodesLinks_assemble_test

// The line buffer action against GEOS: the zones all round, to one side and the offset lines of
// an open and a closed line, with the buffer tests' tolerances.

#include "geometry/GeosPeer.h"
#include "topology/TopologyFixture.h"

#include "geometry/TlineMan.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "view/TactionMan.h"

#include <cmath>
#include <string>

namespace qv::TactionMan_geos_test {
namespace {

using test::TopologyFixture;
using testing_geos::TgeosPeer;

// Each check runs the buffer action through am on the layer g, then has GEOS build the same zone
// or offset line from the same source line and compares the two shapes.
class LineBufferGeos : public TopologyFixture {
protected:
    TgeosPeer geos;
    TgobArray g;
    TactionMan am;

    void SetUp() override {
        TopologyFixture::SetUp();
        am.g = &g;
    }
    // The new object of action 121 on the line with the option.
    Tgob* buffer(const Txyvalues& line, double width, int32_t option) {
        // Emptying the layer first puts the source at index 0 and the result at index 1. The
        // pending fields are set again on each call, because execute resets them.
        g.clear();
        g.add(obLine, line)->updateBounds();
        am.pendingIndex = 0;
        am.pendingValue = width;
        am.pendingOption = option;
        EXPECT_TRUE(am.execute(121));
        EXPECT_EQ(g.count(), 2);
        // Null goes back when the count is wrong, so the caller's ASSERT_NE ends the test; a fatal
        // assertion cannot stand in a function that returns a value.
        return g.count() == 2 ? g.getItem(1) : nullptr;
    }
    TgeosPeer::geometry areaOf(const TpolyXyValues& rings) const {
        const auto lines = geos.read(testing_geos::multiLineWkt(rings));
        // The rings go in as plain linework and GEOS works out which of them are holes, so a band
        // with an outer and an inner ring compares well whatever the order of its rings.
        return geos.own(GEOSBuildArea_r(geos.h(), lines.get()));
    }
    // GEOS's buffer with round caps and joins; one-sided to the right (side 1) or left (-1).
    TgeosPeer::geometry theirs(const Txyvalues& line, double width, int side) const {
        const auto l = geos.read(testing_geos::lineWkt(line));
        if (side == 0)
            return geos.own(GEOSBufferWithStyle_r(geos.h(), l.get(), width, 6, GEOSBUF_CAP_ROUND,
                                                  GEOSBUF_JOIN_ROUND, 5));
        GEOSBufferParams* p = GEOSBufferParams_create_r(geos.h());
        GEOSBufferParams_setSingleSided_r(geos.h(), p, 1);
        GEOSBufferParams_setJoinStyle_r(geos.h(), p, GEOSBUF_JOIN_ROUND);
        GEOSBufferParams_setQuadrantSegments_r(geos.h(), p, 6);
        // GEOS keeps a positive distance on the left.
        auto out = geos.own(GEOSBufferWithParams_r(geos.h(), l.get(), p, -side * width));
        GEOSBufferParams_destroy_r(geos.h(), p);
        return out;
    }
};

TEST_F(LineBufferGeos, ZonesAndOffsetsMatchGeos) {
    // This line turns right at both inner vertices, so its left side needs rounded joins while on
    // its right side the offsets of neighbouring segments cut each other.
    const Txyvalues open = {{0, 0}, {0, 100}, {60, 140}, {120, 90}};
    const Txyvalues closed = {{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}};
    struct Case {
        const char* name;
        const Txyvalues* line;
        int32_t option;
        int side;
    };
    const Case zones[] = {{"all round an open line", &open, 10, 0},
                          {"a band round a closed line", &closed, 10, 0},
                          {"right of an open line", &open, 11, 1},
                          {"left of an open line", &open, 13, -1}};
    for (const Case& c : zones) {
        SCOPED_TRACE(c.name);
        Tgob* ob = buffer(*c.line, 8, c.option);
        ASSERT_NE(ob, nullptr);
        EXPECT_EQ(ob->obType(), obPolygon);
        for (const Txyvalues& ring : ob->xy)
            EXPECT_TRUE(lineman->closed(ring));
        geos.expectSameZone(areaOf(ob->xy).get(), theirs(*c.line, 8, c.side).get(), 8);
    }
    const Case offsets[] = {{"offset right", &open, 12, 1}, {"offset left", &open, 14, -1}};
    for (const Case& c : offsets) {
        SCOPED_TRACE(c.name);
        Tgob* ob = buffer(*c.line, 8, c.option);
        ASSERT_NE(ob, nullptr);
        EXPECT_EQ(ob->obType(), obLine);
        const auto l = geos.read(testing_geos::lineWkt(*c.line));
        // The right side has side 1 and so a distance of -8, which GEOS lays to the right.
        const auto curve =
            geos.own(GEOSOffsetCurve_r(geos.h(), l.get(), -c.side * 8.0, 6, GEOSBUF_JOIN_ROUND, 5));
        const auto ours = geos.read(testing_geos::lineWkt(ob->xy[0]));
        // The Hausdorff distance looks only at how far apart the curves lie, so arcs with other
        // vertices or a curve run backwards still pass. The bound is 0.05 * 8 = 0.4.
        EXPECT_LE(geos.hausdorff(ours.get(), curve.get()), 0.05 * 8);
    }
}

} // namespace
} // namespace qv::TactionMan_geos_test

// The polyline toolbox against GEOS, through its C API, on random polygons and lines from a fixed
// seed: areas and ring orientation, lengths, point in polygon away from the boundary, distances
// from points to lines, and the enclosing circle.

#include "LineManTestSupport.h"

#include <geos_c.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

namespace qv::TlineMan_geos_test {
namespace {

using testing_lm::starRing;
using testing_lm::TrandomSource;

// One GEOS context with its WKT reader; geometries are freed with it.
class Tgeos {
public:
    Tgeos() : h_(GEOS_init_r()) {
        GEOSContext_setErrorMessageHandler_r(h_, onError, nullptr);
        reader_ = GEOSWKTReader_create_r(h_);
    }
    ~Tgeos() {
        GEOSWKTReader_destroy_r(h_, reader_);
        GEOS_finish_r(h_);
    }
    Tgeos(const Tgeos&) = delete;
    Tgeos& operator=(const Tgeos&) = delete;

    struct deleter {
        GEOSContextHandle_t h;
        void operator()(GEOSGeometry* g) const { GEOSGeom_destroy_r(h, g); }
    };
    using geometry = std::unique_ptr<GEOSGeometry, deleter>;
    struct preparedDeleter {
        GEOSContextHandle_t h;
        void operator()(const GEOSPreparedGeometry* p) const { GEOSPreparedGeom_destroy_r(h, p); }
    };
    // A geometry GEOS has indexed for many questions; the geometry must outlive it.
    using prepared = std::unique_ptr<const GEOSPreparedGeometry, preparedDeleter>;

    [[nodiscard]] GEOSContextHandle_t h() const { return h_; }
    prepared prepare(const GEOSGeometry* g) const {
        prepared p(GEOSPrepare_r(h_, g), preparedDeleter{h_});
        EXPECT_NE(p, nullptr);
        return p;
    }
    geometry own(GEOSGeometry* g) const { return geometry(g, deleter{h_}); }
    geometry read(const std::string& wkt) const {
        geometry g = own(GEOSWKTReader_read_r(h_, reader_, wkt.c_str()));
        EXPECT_NE(g, nullptr) << wkt;
        return g;
    }

private:
    static void onError(const char* message, void*) { ADD_FAILURE() << "GEOS: " << message; }
    GEOSContextHandle_t h_;
    GEOSWKTReader* reader_ = nullptr;
};

// Coordinates written so that they read back exactly.
void writeCoords(std::ostringstream& s, const Txyvalues& xy) {
    s << "(";
    for (size_t i = 0; i < xy.size(); ++i)
        s << (i ? ", " : "") << xy[i].x << " " << xy[i].y;
    s << ")";
}

std::string wkt(const char* type, const TpolyXyValues& rings) {
    std::ostringstream s;
    s.precision(17);
    s << type << " (";
    for (size_t k = 0; k < rings.size(); ++k) {
        if (k)
            s << ", ";
        writeCoords(s, rings[k]);
    }
    s << ")";
    return s.str();
}

std::string lineWkt(const Txyvalues& xy) {
    std::ostringstream s;
    s.precision(17);
    s << "LINESTRING ";
    writeCoords(s, xy);
    return s.str();
}

std::string pointWkt(double x, double y) {
    std::ostringstream s;
    s.precision(17);
    s << "POINT (" << x << " " << y << ")";
    return s.str();
}

class LineManGeosTest : public testing_lm::LineManTest {
protected:
    Tgeos geos;
    TrandomSource rnd{314159};

    // A clockwise outer ring with, for odd k, an anticlockwise hole around its centre.
    TpolyXyValues randomPolygon(int k) {
        const double cx = rnd.next(-5e5, 5e5);
        const double cy = rnd.next(-5e5, 5e5);
        const double scale = rnd.next(1, 1000);
        TpolyXyValues poly{starRing(rnd, cx, cy, 40 * scale, 100 * scale,
                                    8 + static_cast<int>(rnd.next(0, 80)), true)};
        if (k % 2 == 1)
            poly.push_back(starRing(rnd, cx, cy, 5 * scale, 20 * scale, 3 + k % 12, false));
        return poly;
    }
};

TEST_F(LineManGeosTest, AreaAndRingOrientation) {
    for (int k = 0; k < 100; ++k) {
        SCOPED_TRACE(k);
        TpolyXyValues poly = randomPolygon(k);
        if (k % 4 == 0) // rings given the other way round: GEOS measures the same area
            for (Txyvalues& ring : poly)
                std::reverse(ring.begin(), ring.end());
        const auto g = geos.read(wkt("POLYGON", poly));
        ASSERT_NE(g, nullptr);
        double geosArea = 0;
        ASSERT_EQ(GEOSArea_r(geos.h(), g.get(), &geosArea), 1);
        // Holes run the other way and subtract.
        EXPECT_NEAR(std::fabs(lm.area(poly)), geosArea, geosArea * 1e-12);
        // Positive is clockwise with y up: GEOS calls exactly those rings not anticlockwise.
        const GEOSGeometry* shell = GEOSGetExteriorRing_r(geos.h(), g.get());
        char ccw = 0;
        ASSERT_EQ(GEOSCoordSeq_isCCW_r(geos.h(), GEOSGeom_getCoordSeq_r(geos.h(), shell), &ccw), 1);
        EXPECT_EQ(lm.area(poly[0]) > 0, ccw == 0);
    }
}

TEST_F(LineManGeosTest, LineLength) {
    for (int k = 0; k < 100; ++k) {
        SCOPED_TRACE(k);
        const TpolyXyValues poly = randomPolygon(k);
        Txyvalues line = poly[0];
        line.resize(line.size() - 1 - static_cast<size_t>(k % 3)); // open
        const auto g = geos.read(lineWkt(line));
        ASSERT_NE(g, nullptr);
        double geosLength = 0;
        ASSERT_EQ(GEOSLength_r(geos.h(), g.get(), &geosLength), 1);
        EXPECT_NEAR(lm.linelength(line), geosLength, geosLength * 1e-12);
    }
}

// Points farther than 1e-6 from every ring: on the boundary itself the two disagree by design
// (the boundary is outside here and in GEOSContains alike, but within the tolerance it is
// outside here only).
TEST_F(LineManGeosTest, PointInPolygon) {
    int compared = 0;
    for (int k = 0; k < 40; ++k) {
        SCOPED_TRACE(k);
        const TpolyXyValues poly = randomPolygon(k);
        const auto g = geos.read(wkt("POLYGON", poly));
        ASSERT_NE(g, nullptr);
        const auto boundary = geos.own(GEOSBoundary_r(geos.h(), g.get()));
        ASSERT_NE(boundary, nullptr);
        // Prepared once per polygon: GEOS indexes the rings for the 300 questions that follow.
        const auto prepared = geos.prepare(g.get());
        const auto preparedBoundary = geos.prepare(boundary.get());
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        lm.bounds(x1, y1, x2, y2, poly[0]);
        for (int q = 0; q < 300; ++q) {
            // Half of the points on the line through a vertex: the cases where the ray runs
            // through vertices.
            const xyrec& v = poly[0][static_cast<size_t>(q) % poly[0].size()];
            const double x = q % 2 == 0 ? v.x : rnd.next(x1, x2);
            const double y = rnd.next(y1, y2);
            const auto point = geos.read(pointWkt(x, y));
            double toBoundary = 0;
            ASSERT_EQ(
                GEOSPreparedDistance_r(geos.h(), preparedBoundary.get(), point.get(), &toBoundary),
                1);
            if (!(toBoundary > 1e-6))
                continue;
            const char inside = GEOSPreparedContains_r(geos.h(), prepared.get(), point.get());
            ASSERT_NE(inside, 2);
            EXPECT_EQ(lm.inPolygon(x, y, poly), inside == 1) << "point " << x << " " << y;
            ++compared;
        }
    }
    EXPECT_GT(compared, 10000);
}

TEST_F(LineManGeosTest, DistanceFromPointToLine) {
    for (int k = 0; k < 60; ++k) {
        SCOPED_TRACE(k);
        Txyvalues line = randomPolygon(k)[0];
        line.pop_back();
        const auto g = geos.read(lineWkt(line));
        ASSERT_NE(g, nullptr);
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        lm.bounds(x1, y1, x2, y2, line);
        const double span = x2 - x1;
        for (int q = 0; q < 50; ++q) {
            const double x = rnd.next(x1 - span, x2 + span);
            const double y = rnd.next(y1 - span, y2 + span);
            const auto point = geos.read(pointWkt(x, y));
            double want = 0;
            ASSERT_EQ(GEOSDistance_r(geos.h(), point.get(), g.get(), &want), 1);
            double u = 0, xc = 0, yc = 0;
            EXPECT_NEAR(lm.DistanceTo(x, y, line, u, xc, yc), want, span * 1e-12);
            // The closest point found lies on the line, as far away as said.
            const auto at = geos.read(pointWkt(xc, yc));
            double off = 0;
            ASSERT_EQ(GEOSDistance_r(geos.h(), at.get(), g.get(), &off), 1);
            EXPECT_NEAR(off, 0, span * 1e-12);
        }
    }
}

// The grid search approximates the smallest enclosing circle: it must hold every point and lie
// within 1 % of GEOS's exact radius.
TEST_F(LineManGeosTest, BoundingCircleWithinOnePercent) {
    for (int k = 0; k < 100; ++k) {
        SCOPED_TRACE(k);
        Txyvalues points = randomPolygon(k)[0];
        if (k % 3 == 0) // long thin sets as well as round ones
            for (xyrec& p : points)
                p.y = p.y / 20;
        const auto g = geos.read(lineWkt(points));
        ASSERT_NE(g, nullptr);
        double want = 0;
        GEOSGeometry* centre = nullptr;
        const auto circle =
            geos.own(GEOSMinimumBoundingCircle_r(geos.h(), g.get(), &want, &centre));
        const auto ownedCentre = geos.own(centre);
        ASSERT_NE(circle, nullptr);
        double xc = 0, yc = 0, r = 0;
        lm.boundingCircle(points, xc, yc, r);
        EXPECT_GE(r, want * (1 - 1e-12));
        EXPECT_LE(r, want * 1.01);
        for (const xyrec& p : points)
            ASSERT_LE(trig->getdistance(xc, yc, p.x, p.y), r * (1 + 1e-12));
    }
}

} // namespace
} // namespace qv::TlineMan_geos_test

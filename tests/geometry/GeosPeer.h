#pragma once

// GEOS as a peer for the polygon repair, stitching and buffer tests: one context with a WKT
// reader and writer, geometries owned by unique pointers, and WKT text of our lines, rings and
// polygons written so that it reads back exactly.

#include "foundation/r_types.h"
#include "support/Wkt.h"

#include <geos_c.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qv::testing_geos {

class TgeosPeer {
public:
    TgeosPeer() : h_(GEOS_init_r()) {
        GEOSContext_setErrorMessageHandler_r(h_, onError, nullptr);
        reader_ = GEOSWKTReader_create_r(h_);
    }
    ~TgeosPeer() {
        GEOSWKTReader_destroy_r(h_, reader_);
        GEOS_finish_r(h_);
    }
    TgeosPeer(const TgeosPeer&) = delete;
    TgeosPeer& operator=(const TgeosPeer&) = delete;

    struct deleter {
        GEOSContextHandle_t h;
        void operator()(GEOSGeometry* g) const { GEOSGeom_destroy_r(h, g); }
    };
    using geometry = std::unique_ptr<GEOSGeometry, deleter>;

    [[nodiscard]] GEOSContextHandle_t h() const { return h_; }
    [[nodiscard]] geometry own(GEOSGeometry* g) const { return geometry(g, deleter{h_}); }
    [[nodiscard]] geometry read(const std::string& wkt) const {
        geometry g = own(GEOSWKTReader_read_r(h_, reader_, wkt.c_str()));
        EXPECT_NE(g, nullptr) << wkt;
        return g;
    }
    [[nodiscard]] double area(const GEOSGeometry* g) const {
        double a = 0;
        EXPECT_EQ(GEOSArea_r(h_, g, &a), 1);
        return a;
    }
    [[nodiscard]] double symDifferenceArea(const GEOSGeometry* a, const GEOSGeometry* b) const {
        const geometry d = own(GEOSSymDifference_r(h_, a, b));
        EXPECT_NE(d, nullptr);
        return d ? area(d.get()) : -1;
    }
    [[nodiscard]] double hausdorff(const GEOSGeometry* a, const GEOSGeometry* b) const {
        double d = -1;
        EXPECT_EQ(GEOSHausdorffDistance_r(h_, a, b, &d), 1);
        return d;
    }
    // The buffer tests' measure of two zones being the same: their symmetric difference within
    // 1 % of the width times the length of the expected zone's boundary.
    void expectSameZone(const GEOSGeometry* ours, const GEOSGeometry* theirs, double width) const {
        ASSERT_NE(ours, nullptr);
        ASSERT_NE(theirs, nullptr);
        const geometry b = own(GEOSBoundary_r(h_, theirs));
        double length = 0;
        ASSERT_EQ(GEOSLength_r(h_, b.get(), &length), 1);
        EXPECT_LE(symDifferenceArea(ours, theirs), 0.01 * width * length);
    }
    // GEOS's reason when the geometry is not valid, else "".
    [[nodiscard]] std::string invalidReason(const GEOSGeometry* g) const {
        if (GEOSisValid_r(h_, g) == 1)
            return "";
        char* why = GEOSisValidReason_r(h_, g);
        std::string s = why ? why : "?";
        GEOSFree_r(h_, why);
        return s;
    }

private:
    static void onError(const char* message, void*) { ADD_FAILURE() << "GEOS: " << message; }
    GEOSContextHandle_t h_;
    GEOSWKTReader* reader_ = nullptr;
};

using test::wkt::lineWkt;
using test::wkt::multiLineWkt;
using test::wkt::multiPolygonWkt;
using test::wkt::pointWkt;
using test::wkt::polygonWkt;

} // namespace qv::testing_geos

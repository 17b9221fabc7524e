// The inside mask against an independent rasteriser: gdal_rasterize burns the same polygons on
// the same pixel grid, and every pixel where the two disagree must lie within one pixel of the
// polygon's boundary (judged by shapely).
#include "styles/TpolyClip.h"

#include "foundation/Tview.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test::TpolyClipGdal_test {
namespace {

// An outer ring around (cx, cy) with random radii and a hole of the same shape at a third of
// the size, in world metres.
TpolyXyValues randomPolygon(std::mt19937& rng, double cx, double cy, double size) {
    // Outer vertices stay at least 0.45 of the size from the centre. With five or more corners,
    // even the edge between two such vertices passes no nearer than about 0.36, which leaves room
    // for the hole.
    std::uniform_real_distribution<double> radius(0.45, 1.0);
    const int n = 5 + static_cast<int>(rng() % 9);
    Txyvalues outer;
    Txyvalues hole;
    for (int i = 0; i < n; ++i) {
        // Angles rise in equal steps round the centre, so neither ring can cross itself whatever
        // radii are drawn.
        const double t = 2 * M_PI * i / n;
        const double r = radius(rng) * size;
        outer.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
        // The hole's radius runs from 0.0945 to 0.1755 of the size (0.135 times 0.7 to 1.3), so it
        // lies wholly inside the outer ring.
        hole.push_back({cx + 0.3 * size * 0.45 * std::cos(t) * (1 + 0.3 * std::sin(3 * t)),
                        cy + 0.3 * size * 0.45 * std::sin(t) * (1 + 0.3 * std::sin(3 * t))});
    }
    // GeoJSON wants each ring closed, its last point equal to its first.
    outer.push_back(outer.front());
    hole.push_back(hole.front());
    return {outer, hole};
}

std::string coords(const Txyvalues& ring) {
    std::ostringstream s;
    // Seventeen digits carry a double through text unchanged; the default six would turn 451000.37
    // into 451000.
    s.precision(17);
    s << "[";
    for (std::size_t i = 0; i < ring.size(); ++i)
        s << (i ? "," : "") << "[" << ring[i].x << "," << ring[i].y << "]";
    s << "]";
    return s.str();
}

std::string polygonJson(const TpolyXyValues& rings) {
    std::string s = "[";
    for (std::size_t i = 0; i < rings.size(); ++i)
        s += (i ? "," : "") + coords(rings[i]);
    return s + "]";
}

// Callers compare the status with 0 only, so a tool that can't be started fails the test just as
// one reporting an error does.
int run(const std::string& cmd) {
    return std::system(cmd.c_str());
}

TEST(TpolyClipGdal, MaskAgreesWithGdalRasterizeExceptAtTheBoundary) {
    TestHome home;
    const std::string dir = home.path();
    // One generator with a fixed seed serves both boxes, so a run repeats while its six polygons
    // differ.
    std::mt19937 rng(7);
    constexpr int32_t kW = 160;
    constexpr int32_t kH = 120;
    // At the bitmap's origin and away from it: the grid is the box's.
    for (const TRect box : {TRect{0, 0, kW, kH}, TRect{30, 20, 30 + kW, 20 + kH}}) {
        Tview v;
        v.setppmm(1);
        v.setscale(2000); // 2 metres a pixel
        v.box = box;
        v.centrex = 451000.37;
        v.centrey = 207000.81;
        const double mp = v.mp();
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE("box " + std::to_string(box.left) + " polygon " + std::to_string(k));
            std::uniform_real_distribution<double> off(-60, 60);
            // The centre stays within 60 pixels across and 30 down of the view's centre, but radii
            // reach 64 pixels, so a polygon may run past the box and be cut by it.
            const TpolyXyValues rings =
                randomPolygon(rng, v.centrex + off(rng) * mp, v.centrey + off(rng) * mp / 2,
                              (25 + static_cast<double>(rng() % 40)) * mp);
            TpolyClip pc;
            ASSERT_TRUE(pc.Polygon(v, rings));

            const std::string json = dir + "poly.geojson";
            {
                // The inner block closes the file, and so flushes it, before gdal_rasterize reads
                // it.
                std::ofstream f(json);
                f << R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},)"
                  << R"("geometry":{"type":"Polygon","coordinates":)" << polygonJson(rings)
                  << "}}]}";
            }
            std::ostringstream cmd;
            cmd.precision(17);
            // The extent and pixel count together give GDAL the view's own grid. ENVI output is
            // bare bytes, one a pixel, which the test can read without a GDAL library.
            cmd << "gdal_rasterize -q -burn 255 -ot Byte -of ENVI -te " << v.leftx() << " "
                << v.bottomy() << " " << v.rightx() << " " << v.topy() << " -ts " << kW << " " << kH
                << " " << json << " " << dir << "burn.raw";
            // A raster left by the previous polygon must not pass for this one's.
            std::remove((dir + "burn.raw").c_str());
            ASSERT_EQ(run(cmd.str()), 0) << cmd.str();
            std::ifstream in(dir + "burn.raw", std::ios::binary);
            const std::string burn((std::istreambuf_iterator<char>(in)), {});
            ASSERT_EQ(burn.size(), static_cast<std::size_t>(kW * kH));

            // The pixels that differ, as world boxes.
            std::ostringstream diffs;
            diffs.precision(17);
            int differing = 0;
            int inside = 0;
            for (int32_t r = 0; r < kH; ++r)
                for (int32_t c = 0; c < kW; ++c) {
                    // Column and row count from the box's corner, not the bitmap's, to match the
                    // raster.
                    const bool ours = pc.inPoly(c, r);
                    const bool theirs = burn[static_cast<std::size_t>(r * kW + c)] != 0;
                    inside += theirs ? 1 : 0;
                    if (ours == theirs)
                        continue;
                    ++differing;
                    const double x0 = v.leftx() + c * mp;
                    // Rows run down while world y runs up: at 2 metres a pixel, row 5 has its top
                    // edge 10 metres below the view's top.
                    const double y1 = v.topy() - r * mp;
                    diffs << x0 << " " << y1 - mp << " " << x0 + mp << " " << y1 << "\n";
                }
            // Guards against a comparison of two nearly empty masks, which would agree without
            // proving anything.
            ASSERT_GT(inside, 200) << "the polygon should cover a fair area";
            {
                std::ofstream f(dir + "diffs.txt");
                f << diffs.str();
            }
            {
                std::ofstream f(dir + "check.py");
                // Each differing pixel is widened by one pixel on every side, so a 2 metre pixel
                // becomes a 6 metre square, and must then touch the boundary, the hole's ring
                // included. An empty list passes.
                f << "import json, sys\n"
                     "from shapely.geometry import shape, box\n"
                     "g = shape(json.load(open(sys.argv[1]))['features'][0]['geometry'])\n"
                     "b = g.boundary\n"
                     "m = float(sys.argv[3])\n"
                     "bad = 0\n"
                     "for line in open(sys.argv[2]):\n"
                     "    x0, y0, x1, y1 = map(float, line.split())\n"
                     "    if not box(x0 - m, y0 - m, x1 + m, y1 + m).intersects(b):\n"
                     "        bad += 1\n"
                     "sys.exit(1 if bad else 0)\n";
            }
            std::ostringstream py;
            py.precision(17);
            py << "/usr/bin/python3 " << dir << "check.py " << json << " " << dir << "diffs.txt "
               << mp;
            EXPECT_EQ(run(py.str()), 0) << differing << " differing pixels, some far from the edge";
            // Most of the boundary agrees too: the pixels that differ are a thin fringe.
            EXPECT_LT(differing, inside / 4);
        }
    }
}

} // namespace
} // namespace qv::test::TpolyClipGdal_test

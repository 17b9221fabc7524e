// Raster to vector: thinning against OpenCV's Zhang-Suen thinning, the corner pass and its
// junction bits on small hand-worked images, tracing into lines and polygons, aborting, and
// colour regions to polygons against gdal_polygonize.
#include "raster/draw/Tr2v.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "geometry/r_Geom.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/base/Messages.h"
#include "platform/gfx/Bitmap.h"
#include "platform/ui/Application.h"
#include "raster/RasterTestSupport.h"
#include "storage/Tcolumns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test::tr2v_test {
namespace {

using plat::gfx::Bitmap;
using plat::gfx::PixelFormat;
using plat::gfx::RGBQuad;

// A services object on a headless application (for the Escape key), and the geometry engine.
class Tr2vTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::make_unique<TestHome>();
        hb = std::make_unique<plat::backend::HeadlessBackend>(
            plat::backend::HeadlessBackend::defaultMonitors());
        app = std::make_unique<plat::ui::Application>(*hb);
        os = new Tos();
        ownTrig = !trig;
        if (ownTrig)
            trig = new Ttrig();
        if (!lineman)
            lineman = new TlineMan();
    }
    void TearDown() override {
        r_Geom::finalization();
        if (ownTrig) {
            delete trig;
            trig = nullptr;
        }
        r_base::finalization();
        app.reset();
        hb.reset();
        home.reset();
    }

    std::unique_ptr<TestHome> home;
    std::unique_ptr<plat::backend::HeadlessBackend> hb;
    std::unique_ptr<plat::ui::Application> app;
    bool ownTrig = false;
};

// A 1-bit image from rows of text: '#' is ink (bit 1), the colour table white then black.
Bitmap mono(const std::vector<std::string>& rows) {
    const auto h = static_cast<int32_t>(rows.size());
    const auto w = static_cast<int32_t>(rows.empty() ? 0 : rows[0].size());
    Bitmap bm(w, h, PixelFormat::Mono1);
    bm.palette()[0] = RGBQuad{255, 255, 255, 0};
    bm.palette()[1] = RGBQuad{0, 0, 0, 0};
    bm.fillBytes(0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#')
                bm.scanLine(y)[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    return bm;
}

bool ink(const Bitmap& bm, int32_t x, int32_t y) {
    return (bm.scanLine(y)[x >> 3] >> (7 - (x & 7))) & 1;
}

std::vector<std::string> rowsOf(const Bitmap& bm) {
    std::vector<std::string> out;
    for (int32_t y = 0; y < bm.height(); ++y) {
        std::string r;
        for (int32_t x = 0; x < bm.width(); ++x)
            r += ink(bm, x, y) ? '#' : '.';
        out.push_back(r);
    }
    return out;
}

std::string joined(const std::vector<std::string>& rows) {
    std::string s;
    for (const auto& r : rows)
        s += r + "\n";
    return s;
}

// Random blobs of overlapping discs and bars, with an empty one-pixel border.
std::vector<std::string> blobs(std::mt19937& rng, int32_t w, int32_t h) {
    std::vector<std::string> rows(static_cast<size_t>(h), std::string(static_cast<size_t>(w), '.'));
    std::uniform_int_distribution<int> count(1, 6), kind(0, 1), px(1, w - 2), py(1, h - 2),
        size(1, 7);
    const int n = count(rng);
    for (int i = 0; i < n; ++i) {
        const int cx = px(rng), cy = py(rng), r = size(rng), k = kind(rng), r2 = size(rng);
        for (int y = 1; y < h - 1; ++y)
            for (int x = 1; x < w - 1; ++x) {
                const bool in = k == 0 ? (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r
                                       : std::abs(x - cx) <= r && std::abs(y - cy) <= r2 / 2;
                if (in)
                    rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
            }
    }
    return rows;
}

TEST_F(Tr2vTest, ThinningEqualsOpenCvZhangSuen) {
    std::vector<std::vector<std::string>> images = {
        // A bar three pixels thick, a thick ring, a plus, an L and a filled square.
        {"..........", ".########.", ".########.", ".########.", ".........."},
        {"...........", ".#########.", ".#########.", ".##.....##.", ".##.....##.", ".##.....##.",
         ".#########.", ".#########.", "..........."},
        {".........", "....#....", "...###...", ".#######.", "...###...", "....#....", "........."},
        {"........", ".###....", ".###....", ".###....", ".######.", ".######.", "........"},
        {"......", ".####.", ".####.", ".####.", ".####.", "......"},
    };
    std::mt19937 rng(20261214);
    for (int i = 0; i < 200; ++i)
        images.push_back(blobs(rng, 24 + i % 17, 18 + i % 13));

    const std::string dir = home->path();
    for (size_t i = 0; i < images.size(); ++i) {
        std::ofstream f(dir + "in" + std::to_string(i) + ".pgm", std::ios::binary);
        const auto& rows = images[i];
        f << "P5\n" << rows[0].size() << " " << rows.size() << "\n255\n";
        for (const auto& r : rows)
            for (char c : r)
                f.put(c == '#' ? static_cast<char>(255) : 0);
    }
    writeBytes(dir + "thin.py", "import cv2, sys\n"
                                "d, n = sys.argv[1], int(sys.argv[2])\n"
                                "for i in range(n):\n"
                                "    img = cv2.imread(d + 'in%d.pgm' % i, cv2.IMREAD_GRAYSCALE)\n"
                                "    out = cv2.ximgproc.thinning(img, "
                                "thinningType=cv2.ximgproc.THINNING_ZHANGSUEN)\n"
                                "    cv2.imwrite(d + 'out%d.pgm' % i, out)\n");
    const std::string said =
        sh("/usr/bin/python3 '" + dir + "thin.py' '" + dir + "' " + std::to_string(images.size()));
    ASSERT_TRUE(said.empty()) << said;

    int differing = 0;
    for (size_t i = 0; i < images.size(); ++i) {
        Bitmap bm = mono(images[i]);
        Tr2v r;
        r.Thin(bm, 1);
        const std::string pgm = readBytes(dir + "out" + std::to_string(i) + ".pgm");
        std::istringstream in(pgm);
        std::string magic;
        int w = 0, h = 0, maxv = 0;
        in >> magic >> w >> h >> maxv;
        in.get();
        ASSERT_EQ(w, bm.width());
        ASSERT_EQ(h, bm.height());
        std::vector<std::string> theirs;
        for (int y = 0; y < h; ++y) {
            std::string row;
            for (int x = 0; x < w; ++x)
                row += in.get() ? '#' : '.';
            theirs.push_back(row);
        }
        if (rowsOf(bm) != theirs && ++differing <= 3)
            ADD_FAILURE() << "image " << i << "\nours:\n"
                          << joined(rowsOf(bm)) << "OpenCV:\n"
                          << joined(theirs);
    }
    EXPECT_EQ(differing, 0);
}

// Junction bits of the corner pass as text.
std::vector<std::string> junctionRows(const Tr2v& r, int32_t w) {
    std::vector<std::string> out;
    for (const auto& row : r.buf) {
        std::string s;
        for (int32_t x = 0; x < w; ++x)
            s += (row[static_cast<size_t>(x >> 3)] >> (7 - (x & 7))) & 1 ? 'J' : '.';
        out.push_back(s);
    }
    return out;
}

TEST_F(Tr2vTest, CornerPassErasesStaircaseCornersAndMarksJunctions) {
    struct Case {
        const char* name;
        std::vector<std::string> in, out, junctions;
    };
    const Case cases[] = {
        {.name = "a staircase loses its corner pixel, marked by the tests that failed first",
         .in = {".....", ".##..", "..##.", "....."},
         .out = {".....", ".#...", "..##.", "....."},
         .junctions = {".....", "..J..", ".....", "....."}},
        {.name = "a T: the meeting pixel and its three neighbours on the bar are junctions",
         .in = {".......", ".......", ".#####.", "...#...", "...#...", "...#...", "......."},
         .out = {".......", ".......", ".#####.", "...#...", "...#...", "...#...", "......."},
         .junctions = {".......", ".......", "..JJJ..", "...J...", ".......", ".......",
                       "......."}},
        {.name = "a lone pixel is erased; a two-pixel end stays",
         .in = {".....", ".#...", ".....", "...##", "....."},
         .out = {".....", ".....", ".....", "...##", "....."},
         .junctions = {".....", ".....", ".....", ".....", "....."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap bm = mono(c.in);
        Tr2v r;
        r.Thin(bm, 2);
        EXPECT_EQ(joined(rowsOf(bm)), joined(c.out));
        EXPECT_EQ(joined(junctionRows(r, bm.width())), joined(c.junctions));
    }
}

} // namespace
} // namespace qv::test::tr2v_test

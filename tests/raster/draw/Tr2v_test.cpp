// Raster to vector: thinning against OpenCV's Zhang-Suen thinning, the corner pass and its
// junction bits on small hand-worked images, tracing into lines and polygons, aborting, and
// colour regions to polygons against gdal_polygonize.
#include "raster/draw/TpolyPts.h"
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
#include "topology/TopologyFixture.h"

#include "support/NationalShapes.h"
#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test::tr2v_test {
namespace {

using plat::gfx::Bitmap;
using plat::gfx::PixelFormat;
using plat::gfx::RGBQuad;

// The topology fixture's services and geometry engine on a headless application, whose key
// table answers the abort flag's Escape.
class Tr2vTest : public TopologyFixture {
protected:
    void SetUp() override {
        hb = std::make_unique<plat::backend::HeadlessBackend>(
            plat::backend::HeadlessBackend::defaultMonitors());
        app = std::make_unique<plat::ui::Application>(*hb);
        TopologyFixture::SetUp();
    }
    void TearDown() override {
        TopologyFixture::TearDown();
        app.reset();
        hb.reset();
    }

    std::unique_ptr<plat::backend::HeadlessBackend> hb;
    std::unique_ptr<plat::ui::Application> app;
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

// Distance from a point to a polyline.
double distanceTo(const Txyvalues& line, double x, double y) {
    double best = HUGE_VAL;
    for (size_t i = 0; i < line.size(); ++i) {
        const xyrec& a = line[i];
        const xyrec& b = i + 1 < line.size() ? line[i + 1] : line[i];
        const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
        double t = len2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        best = std::min(best, std::hypot(a.x + t * dx - x, a.y + t * dy - y));
    }
    return best;
}

std::string describe(TgobArray& g) {
    std::ostringstream s;
    for (int32_t i = 0; i < g.getcount(); ++i) {
        Tgob* o = g.getItem(i);
        s << "object " << i << " type " << o->obType() << " parts " << o->xy.size();
        for (const auto& part : o->xy) {
            s << " [";
            for (const auto& p : part)
                s << " " << p.x << "," << p.y;
            s << " ]";
        }
        s << "\n";
    }
    return s.str();
}

// One line three pixels thick, a closed ring, a tree, a lone pixel, an empty image; the image
// is 1 m a pixel with its top-left corner at (0, 0).
TEST_F(Tr2vTest, ConvertTracesLinesRingsAndDropsDangles) {
    const std::vector<std::string> bar = {"....................", "....................",
                                          "..################..", "..################..",
                                          "..################..", "....................",
                                          "...................."};
    // One pixel wide with cut corners: no pixel of it has three neighbours, so no junction.
    const std::vector<std::string> ring = {"..........", "...####...", "..#....#..", "..#....#..",
                                           "..#....#..", "...####...", ".........."};
    const std::vector<std::string> tree = {
        ".............", ".#.........#.", "..#.......#..", "...#.....#...", "....#...#....",
        ".....#.#.....", "......#......", "......#......", "......#......", "............."};
    struct Case {
        const char* name;
        std::vector<std::string> image;
        bool deleteDangles;
        int32_t objects;
        bool closed;
        int32_t error;
    };
    const Case cases[] = {
        {"a thick line without deleting dangles", bar, false, 1, false, Tr2v::kOk},
        {"a thick line with its dangles deleted", bar, true, 0, false, Tr2v::kNoObjects},
        {"a closed ring", ring, true, 1, true, Tr2v::kOk},
        {"a tree with its dangles deleted", tree, true, 0, false, Tr2v::kNoObjects},
        {"a lone pixel", {".....", "..#..", "....."}, false, 0, false, Tr2v::kNoObjects},
        {"no ink", {".....", ".....", "....."}, false, 0, false, Tr2v::kNoObjects},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap bm = mono(c.image);
        Tr2v r;
        r.deleteDangles = c.deleteDangles;
        TgobArray g;
        EXPECT_EQ(r.convert(bm, 0, 0, 1, &g), c.error == Tr2v::kOk);
        EXPECT_EQ(r.error, c.error);
        ASSERT_EQ(g.getcount(), c.objects) << describe(g);
        if (c.objects == 0)
            continue;
        Tgob* o = g.getItem(0);
        EXPECT_EQ(o->obType(), obLine);
        ASSERT_EQ(o->xy.size(), 1u);
        const Txyvalues& l = o->xy[0];
        EXPECT_EQ(l.front().x == l.back().x && l.front().y == l.back().y, c.closed) << describe(g);
    }
}

TEST_F(Tr2vTest, ThickLineBecomesItsCentreLine) {
    // Rows 2 to 4 inked, so the skeleton runs along row 3: y = -(3 + 1/2) with the image's top
    // at 0; the ends shrink inwards by at most the line's half width.
    Bitmap bm = mono({"....................", "....................", "..################..",
                      "..################..", "..################..", "....................",
                      "...................."});
    Tr2v r;
    r.deleteDangles = false;
    TgobArray g;
    ASSERT_TRUE(r.convert(bm, 100, 50, 1, &g));
    ASSERT_EQ(g.getcount(), 1);
    const Txyvalues& l = g.getItem(0)->xy[0];
    for (const xyrec& p : l) {
        EXPECT_DOUBLE_EQ(p.y, 50 - 3.5);
        EXPECT_GE(p.x, 102);
        EXPECT_LE(p.x, 117);
    }
    EXPECT_GE(std::fabs(l.back().x - l.front().x), 10);
}

TEST_F(Tr2vTest, ColourTableWithBlackFirstIsInvertedAndSwapped) {
    // A line one pixel wide survives thinning, so only the polarity changes it.
    const std::vector<std::string> rows = {"........", ".######.", "........"};
    for (bool blackFirst : {true, false}) {
        SCOPED_TRACE(blackFirst ? "black first" : "white first");
        Bitmap bm = mono(rows);
        if (blackFirst) {
            // The same picture stored the other way round: ink is bit 0.
            for (int32_t y = 0; y < bm.height(); ++y)
                bm.scanLine(y)[0] = static_cast<uint8_t>(~bm.scanLine(y)[0]);
            bm.palette()[0] = RGBQuad{0, 0, 0, 0};
            bm.palette()[1] = RGBQuad{255, 255, 255, 0};
        }
        Tr2v r;
        r.Thin(bm, 1);
        EXPECT_EQ(joined(rowsOf(bm)), joined(rows));
        EXPECT_EQ(bm.palette()[0], (RGBQuad{255, 255, 255, 0}));
        EXPECT_EQ(bm.palette()[1], (RGBQuad{0, 0, 0, 0}));
    }
}

TEST_F(Tr2vTest, NilCollectionThinsOnlyAndEscapeAborts) {
    const std::vector<std::string> bar = {"..........", ".########.", ".########.", ".########.",
                                          ".........."};
    {
        SCOPED_TRACE("no collection");
        Bitmap bm = mono(bar);
        Tr2v r;
        EXPECT_FALSE(r.convert(bm, 0, 0, 1, nullptr));
        EXPECT_EQ(r.error, Tr2v::kAborted);
        // Thinned to one row, its ends shortened; junction bits made.
        int32_t inked = 0;
        for (int32_t y = 0; y < bm.height(); ++y)
            for (int32_t x = 0; x < bm.width(); ++x)
                if (ink(bm, x, y)) {
                    EXPECT_EQ(y, 2) << "ink left at " << x << "," << y;
                    ++inked;
                }
        EXPECT_GE(inked, 4);
        EXPECT_EQ(r.buf.size(), 5u);
    }
    {
        SCOPED_TRACE("Escape held down while thinning");
        Bitmap bm = mono(bar);
        Tr2v r;
        int32_t calls = 0;
        plat::TObject* seen = nullptr;
        struct Press : plat::TObject {
            plat::backend::HeadlessBackend* hb = nullptr;
            int32_t* calls = nullptr;
            plat::TObject** seen = nullptr;
            void on(plat::TObject* sender) {
                if ((*calls)++ == 0)
                    hb->keyDown(plat::ui::VK_ESCAPE);
                *seen = sender;
            }
        } press;
        press.hb = hb.get();
        press.calls = &calls;
        press.seen = &seen;
        r.onPercent = TNotifyEvent(&press, &Press::on);
        TgobArray g;
        EXPECT_FALSE(r.convert(bm, 0, 0, 1, &g));
        hb->keyUp(plat::ui::VK_ESCAPE);
        EXPECT_EQ(r.error, Tr2v::kAborted);
        EXPECT_EQ(g.getcount(), 0);
        EXPECT_GE(calls, 1);
        EXPECT_EQ(seen, &r);
    }
}

// Points every half pixel along a polyline.
Txyvalues samples(const Txyvalues& line, double step) {
    Txyvalues out;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const xyrec a = line[i], b = line[i + 1];
        const int n =
            std::max(1, static_cast<int>(std::ceil(std::hypot(b.x - a.x, b.y - a.y) / step)));
        for (int k = 0; k <= n; ++k)
            out.push_back({a.x + (b.x - a.x) * k / n, a.y + (b.y - a.y) * k / n});
    }
    return out;
}

// A temporary line burnt into an empty image comes back within one pixel of where it was
// drawn: traced as a skeleton, and as the outline of the burnt pixels. Its runs are level,
// upright and at 45 degrees, so that the burnt pixels lie on it exactly.
TEST_F(Tr2vTest, TemporaryLineComesBackWhereItWasDrawn) {
    const double leftx = 1000, topy = 2000, mp = 2;
    // Whole-pixel positions of the colour-region view (pixel corners) and a quarter pixel
    // off them, so that no coordinate rounds from a half.
    auto at = [&](double px, double py) {
        return xyrec{leftx + (px + 0.25) * mp, topy - (py + 0.25) * mp};
    };
    const Txyvalues drawn = {at(5, 6), at(25, 6), at(35, 16), at(35, 24)};
    TgobArray temp;
    temp.add(obLine, drawn);
    const std::vector<std::string> empty(30, std::string(40, '.'));

    for (int method = 0; method < 2; ++method) {
        SCOPED_TRACE(method == 0 ? "thinning" : "colour regions");
        Bitmap bm = mono(empty);
        Tr2v r;
        r.tempLines = &temp;
        r.deleteDangles = false;
        r.tidyLines = false;
        TgobArray g;
        double shift = 0;
        if (method == 0) {
            ASSERT_TRUE(r.convert(bm, leftx, topy, mp, &g)) << r.error;
        } else {
            ASSERT_TRUE(r.simple(bm, leftx, topy, mp, g));
            // The outline of the burnt pixels runs half a pixel either side of their centres,
            // which lie a quarter pixel right of and below the drawn points (a world point
            // falls on the pixel whose top-left corner is nearest).
            shift = 0.25;
        }
        ASSERT_GT(g.getcount(), 0);
        Txyvalues all;
        for (int32_t i = 0; i < g.getcount(); ++i)
            for (const auto& part : g.getItem(i)->xy)
                for (const xyrec& p : part) {
                    EXPECT_LE(distanceTo(drawn, p.x - shift * mp, p.y + shift * mp), mp)
                        << p.x << "," << p.y;
                    all.push_back(p);
                }
        for (const xyrec& p : samples(drawn, mp / 2)) {
            double best = HUGE_VAL;
            for (int32_t i = 0; i < g.getcount(); ++i)
                for (const auto& part : g.getItem(i)->xy)
                    best = std::min(best, distanceTo(part, p.x + shift * mp, p.y - shift * mp));
            EXPECT_LE(best, mp) << p.x << "," << p.y;
        }
    }
}

double totalArea(TgobArray& g) {
    double a = 0;
    for (int32_t i = 0; i < g.getcount(); ++i)
        a += g.getItem(i)->getarea();
    return a;
}

TEST_F(Tr2vTest, PolygonsFromTracedLines) {
    {
        SCOPED_TRACE("a line from edge to edge closes two regions only with the frame");
        std::vector<std::string> rows(12, std::string(16, '.'));
        for (auto& r : rows)
            r[7] = '#';
        for (bool bounds : {false, true}) {
            Bitmap bm = mono(rows);
            Tr2v r;
            r.asPolys = true;
            r.withBounds = bounds;
            // Where the line meets the frame the junction pixels leave a triangle of one square
            // metre, which joins its neighbour.
            r.smallestPolyPixels = 8;
            TgobArray g;
            EXPECT_EQ(r.convert(bm, 0, 0, 1, &g), bounds);
            ASSERT_EQ(g.getcount(), bounds ? 2 : 0) << describe(g);
            for (int32_t i = 0; i < g.getcount(); ++i)
                EXPECT_EQ(g.getItem(i)->obType(), obPolygon);
        }
    }
    {
        SCOPED_TRACE("a closed chain of 8 square metres or less is dropped");
        // A diamond of 2 m2 and a ring of about 18 m2.
        const std::vector<std::string> rows = {"....................", "..#.......####......",
                                               ".#.#.....#....#.....", "..#......#....#.....",
                                               ".........#....#.....", "..........####......",
                                               "...................."};
        // A negative count counts as 0 (it would drop every anticlockwise closed line).
        for (int32_t pixels : {0, 8, -8}) {
            SCOPED_TRACE(pixels);
            Bitmap bm = mono(rows);
            Tr2v r;
            r.smallestPolyPixels = pixels;
            TgobArray g;
            ASSERT_TRUE(r.convert(bm, 0, 0, 1, &g));
            EXPECT_EQ(g.getcount(), pixels == 8 ? 1 : 2) << describe(g);
            EXPECT_DOUBLE_EQ(r.smallestPoly, std::max(pixels, 0));
        }
    }
    {
        SCOPED_TRACE("polygons under 8 m2 join their largest neighbours");
        // Two cells of a frame, the left one with a small cell in its top-left corner; where
        // lines meet, the junction pixels leave triangles of one square metre.
        std::vector<std::string> rows(13, std::string(21, '.'));
        for (int32_t x = 0; x < 21; ++x)
            rows[0][static_cast<size_t>(x)] = rows[12][static_cast<size_t>(x)] = '#';
        for (auto& r : rows)
            r[0] = r[8] = r[20] = '#';
        for (int32_t k = 0; k <= 3; ++k)
            rows[3][static_cast<size_t>(k)] = rows[static_cast<size_t>(k)][3] = '#';
        int32_t counts[2] = {0, 0}, small[2] = {0, 0};
        double areas[2] = {0, 0}, largest[2] = {0, 0};
        for (int pass = 0; pass < 2; ++pass) {
            Bitmap bm = mono(rows);
            Tr2v r;
            r.asPolys = true;
            r.smallestPolyPixels = pass == 0 ? 0 : 8;
            TgobArray g;
            ASSERT_TRUE(r.convert(bm, 0, 0, 1, &g)) << r.error;
            counts[pass] = g.getcount();
            areas[pass] = totalArea(g);
            for (int32_t i = 0; i < g.getcount(); ++i) {
                const double a = g.getItem(i)->getarea();
                largest[pass] = std::max(largest[pass], a);
                small[pass] += a < 8;
            }
            if (pass == 1) {
                EXPECT_EQ(small[1], 0) << describe(g);
            }
        }
        EXPECT_GE(small[0], 2);
        EXPECT_EQ(counts[1], counts[0] - small[0]);
        EXPECT_NEAR(areas[1], areas[0], 1e-9);
        EXPECT_GT(largest[1], largest[0]);
    }
}

// Without tidying, every pixel left by the corner pass lies within half a pixel of a traced
// line (judged by shapely), except the pixels of the tiny loops the tracer drops on purpose and
// those within one pixel of a chain's end node, where the chain's end is moved onto the node
// (which collapses a chain of two pixels to nothing).
TEST_F(Tr2vTest, UntidiedLinesPassThroughEverySkeletonPixel) {
    const double leftx = 300, topy = 700, mp = 0.5;
    std::mt19937 rng(4242);
    std::ostringstream data;
    int32_t pixels = 0;
    for (int i = 0; i < 60; ++i) {
        const std::vector<std::string> rows = blobs(rng, 40, 30);
        Bitmap skeleton = mono(rows);
        Tr2v thinOnly;
        thinOnly.Thin(skeleton, 1);
        thinOnly.Thin(skeleton, 2);
        Bitmap bm = mono(rows);
        Tr2v r;
        r.tidyLines = false;
        r.deleteDangles = false;
        TgobArray g;
        if (!r.convert(bm, leftx, topy, mp, &g))
            continue;
        // Pixels of the dropped tiny loops.
        std::set<std::pair<int, int>> dropped;
        for (int32_t row = 0; row < r.a->frows; ++row)
            if (r.a->a[static_cast<size_t>(row)].deleted)
                for (uint32_t k = 0; k < r.a->getRlength(row); ++k) {
                    uint16_t x = 0, y = 0;
                    r.a->getXY(row, k, x, y);
                    dropped.insert({x, y});
                }
        auto nearNode = [&](int32_t x, int32_t y) {
            for (const TpolyPts* store : {r.a.get(), r.b.get()})
                for (const TpolyPts::NodeRec& n : store->node)
                    if (std::abs(n.x - x) <= 1 && std::abs(n.y - y) <= 1)
                        return true;
            return false;
        };
        data << "image " << i << "\n";
        for (int32_t k = 0; k < g.getcount(); ++k) {
            data << "line";
            for (const xyrec& p : g.getItem(k)->xy[0])
                data << " " << p.x << " " << p.y;
            data << "\n";
        }
        for (int32_t y = 0; y < skeleton.height(); ++y)
            for (int32_t x = 0; x < skeleton.width(); ++x)
                if (ink(skeleton, x, y) && !dropped.count({x, y}) && !nearNode(x, y)) {
                    data << "point " << leftx + x * mp << " " << topy - (y + 0.5) * mp << "\n";
                    ++pixels;
                }
    }
    ASSERT_GT(pixels, 200);
    const std::string dir = home->path();
    writeBytes(dir + "skeleton.txt", data.str());
    writeBytes(dir + "far.py",
               "import sys\n"
               "from shapely.geometry import LineString, Point, MultiLineString\n"
               "from shapely.ops import unary_union\n"
               "lines, points, worst = [], [], []\n"
               "def check():\n"
               "    if not points: return\n"
               "    geoms = [LineString(l) if len(l) > 1 else Point(l[0]) for l in lines]\n"
               "    u = unary_union(geoms)\n"
               "    for p in points:\n"
               "        d = u.distance(Point(p))\n"
               "        if d > 0.25 + 1e-9: worst.append((d, p))\n"
               "for row in open(sys.argv[1]):\n"
               "    w = row.split()\n"
               "    if w[0] == 'image':\n"
               "        check(); lines, points = [], []\n"
               "    elif w[0] == 'line':\n"
               "        v = list(map(float, w[1:]))\n"
               "        lines.append(list(zip(v[0::2], v[1::2])))\n"
               "    else:\n"
               "        points.append((float(w[1]), float(w[2])))\n"
               "check()\n"
               "print(len(worst), worst[:3])\n");
    EXPECT_EQ(sh("/usr/bin/python3 '" + dir + "far.py' '" + dir + "skeleton.txt'"), "0 []\n");
}

// A classified raster: random rectangles of a few values over a background value.
std::vector<std::vector<int32_t>> classes(std::mt19937& rng, int32_t w, int32_t h, int32_t values) {
    std::vector<std::vector<int32_t>> v(static_cast<size_t>(h),
                                        std::vector<int32_t>(static_cast<size_t>(w), 0));
    std::uniform_int_distribution<int> count(3, 9), px(0, w - 1), py(0, h - 1), side(1, 8),
        value(0, values - 1);
    const int n = count(rng);
    for (int i = 0; i < n; ++i) {
        const int x0 = px(rng), y0 = py(rng), sw = side(rng), sh = side(rng), c = value(rng);
        for (int y = y0; y < std::min(h, y0 + sh); ++y)
            for (int x = x0; x < std::min(w, x0 + sw); ++x)
                v[static_cast<size_t>(y)][static_cast<size_t>(x)] = c;
    }
    return v;
}

constexpr int32_t kColours[4] = {0x00FF00, 0x1020F0, 0xC08040, 0xFFFFFF};

// The raster in the bit depth, and each pixel's colour as the converter reports it.
Bitmap rasterOf(const std::vector<std::vector<int32_t>>& v, int32_t depth,
                std::vector<std::vector<int32_t>>& colour) {
    const auto h = static_cast<int32_t>(v.size()), w = static_cast<int32_t>(v[0].size());
    Bitmap bm(w, h,
              depth == 1   ? PixelFormat::Mono1
              : depth == 8 ? PixelFormat::Pal8
                           : PixelFormat::Bgr24);
    bm.fillBytes(0);
    if (depth == 8)
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t c = kColours[i];
            bm.palette()[static_cast<size_t>(i)] =
                RGBQuad{static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                        static_cast<uint8_t>(c), 0};
        }
    colour = v;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const int32_t k = v[static_cast<size_t>(y)][static_cast<size_t>(x)];
            uint8_t* row = bm.scanLine(y);
            int32_t& c = colour[static_cast<size_t>(y)][static_cast<size_t>(x)];
            if (depth == 1) {
                if (k % 2)
                    row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
                c = k % 2 ? 16777215 : 0;
            } else if (depth == 8) {
                row[x] = static_cast<uint8_t>(k);
                c = kColours[k];
            } else {
                c = kColours[k];
                row[3 * x] = static_cast<uint8_t>(c >> 16);
                row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
                row[3 * x + 2] = static_cast<uint8_t>(c);
            }
        }
    return bm;
}

std::string wkt(const Tgob& o) {
    std::ostringstream s;
    s.precision(17);
    s << "POLYGON (";
    for (size_t r = 0; r < o.xy.size(); ++r) {
        s << (r ? ", (" : "(");
        for (size_t i = 0; i < o.xy[r].size(); ++i)
            s << (i ? ", " : "") << o.xy[r][i].x << " " << o.xy[r][i].y;
        s << ")";
    }
    s << ")";
    return s.str();
}

std::string colourOf(Tgob& o, TgobArray& g) {
    return o.getcol(g.getColumns().indexOf(std::string_view("colour")));
}

// The colour regions of a raster as polygons (with the image border), written one a line as the
// colour, a space and the polygon's WKT, to the file given.
void writeRegions(Bitmap& bm, double leftx, double topy, double mp, const std::string& file) {
    Tr2v r;
    r.asPolys = true;
    r.withBounds = true;
    TgobArray g;
    ASSERT_TRUE(r.simple(bm, leftx, topy, mp, g));
    std::string ours;
    for (int32_t k = 0; k < g.getcount(); ++k)
        ours += colourOf(*g.getItem(k), g) + " " + wkt(*g.getItem(k)) + "\n";
    writeBytes(file, ours);
}

// Per colour, the union of our polygons equals the union of gdal_polygonize's (4-connected) on
// the same raster written as a GeoTIFF, and the polygons are as many.
TEST_F(Tr2vTest, ColourRegionsMatchGdalPolygonize) {
    const double leftx = 400000, topy = 300000, mp = 2.5;
    const std::string dir = home->path();
    writeBytes(
        dir + "compare.py",
        "import sys, json, subprocess\n"
        "from osgeo import gdal\n"
        "from shapely import wkt\n"
        "from shapely.geometry import shape\n"
        "from shapely.ops import unary_union\n"
        "d, n = sys.argv[1], int(sys.argv[2])\n"
        "for i in range(n):\n"
        "    gdal.Translate(d + 'r%d.tif' % i, d + 'r%d.asc' % i, outputType=gdal.GDT_Int32)\n"
        "    subprocess.run(['gdal_polygonize.py', '-q', d + 'r%d.tif' % i, '-f', 'GeoJSON',\n"
        "                    d + 'r%d.json' % i, 'out', 'DN'], check=True)\n"
        "    theirs, ours = {}, {}\n"
        "    for f in json.load(open(d + 'r%d.json' % i))['features']:\n"
        "        theirs.setdefault(int(f['properties']['DN']), []).append(shape(f['geometry']))\n"
        "    for row in open(d + 'o%d.txt' % i):\n"
        "        c, w = row.split(' ', 1)\n"
        "        ours.setdefault(int(c), []).append(wkt.loads(w))\n"
        "    a = sum(len(v) for v in theirs.values()); b = sum(len(v) for v in ours.values())\n"
        "    if a != b: print(i, 'counts', a, b)\n"
        "    for c in set(theirs) | set(ours):\n"
        "        x = unary_union(theirs.get(c, [])).symmetric_difference(unary_union(ours.get(c, "
        "[])))\n"
        "        if x.area > 1e-9: print(i, 'colour', c, 'differs by', x.area)\n");
    std::mt19937 rng(777);
    int32_t n = 0;
    for (int32_t depth : {1, 8, 24}) {
        for (int i = 0; i < 5; ++i, ++n) {
            const auto v = classes(rng, 30, 22, depth == 1 ? 2 : 4);
            std::vector<std::vector<int32_t>> colour;
            Bitmap bm = rasterOf(v, depth, colour);
            std::ostringstream asc;
            asc.precision(17);
            asc << "ncols " << bm.width() << "\nnrows " << bm.height() << "\nxllcorner " << leftx
                << "\nyllcorner " << topy - bm.height() * mp << "\ncellsize " << mp << "\n";
            for (const auto& row : colour) {
                for (int32_t c : row)
                    asc << c << " ";
                asc << "\n";
            }
            writeBytes(dir + "r" + std::to_string(n) + ".asc", asc.str());
            writeRegions(bm, leftx, topy, mp, dir + "o" + std::to_string(n) + ".txt");
            ASSERT_FALSE(HasFatalFailure());
        }
    }
    EXPECT_EQ(sh("/usr/bin/python3 '" + dir + "compare.py' '" + dir + "' " + std::to_string(n)),
              "");
}

// A one-bit scan of a country at national scale, 1 km a pixel on the national grid: the land
// (about 9 × 10^4 km²) with its lakes, an island in a lake and islands offshore, in the sea.
// Polygon for polygon our regions are gdal_polygonize's: as many, each of the same colour and
// area and with as many holes, so that every lake and island is a hole of the region round it.
TEST_F(Tr2vTest, ANationalScanGivesGdalPolygonizesRegions) {
    const TnationalShapes country;
    const double mp = 1000, leftx = TnationalShapes::x0 - TnationalShapes::sea,
                 topy = TnationalShapes::y0 + TnationalShapes::side + TnationalShapes::sea;
    const auto n = static_cast<int32_t>((TnationalShapes::side + 2 * TnationalShapes::sea) / mp);
    // Land where a pixel's centre lies inside an odd number of the rings: the coast, the lakes,
    // the island in its lake and the islands offshore.
    TpolyXyValues rings{country.coast(), country.lakeIsland()};
    for (int j = 0; j < TnationalShapes::cells; ++j)
        for (int i = 0; i < TnationalShapes::cells; ++i)
            for (const Txyvalues& lake : country.lakes(i, j))
                rings.push_back(lake);
    for (const Txyvalues& island : country.islands())
        rings.push_back(island);
    Bitmap bm(n, n, PixelFormat::Mono1);
    bm.palette()[0] = RGBQuad{0, 0, 0, 0};
    bm.palette()[1] = RGBQuad{255, 255, 255, 0};
    bm.fillBytes(0);
    std::ostringstream asc;
    asc << "ncols " << n << "\nnrows " << n << "\nxllcorner " << leftx << "\nyllcorner "
        << topy - n * mp << "\ncellsize " << mp << "\n";
    std::vector<double> xs;
    for (int32_t y = 0; y < n; ++y) {
        const double cy = topy - (y + 0.5) * mp;
        xs.clear();
        for (const Txyvalues& r : rings)
            for (size_t k = 0; k + 1 < r.size(); ++k)
                if ((r[k].y < cy) != (r[k + 1].y < cy))
                    xs.push_back(r[k].x +
                                 (cy - r[k].y) * (r[k + 1].x - r[k].x) / (r[k + 1].y - r[k].y));
        std::sort(xs.begin(), xs.end());
        for (int32_t x = 0; x < n; ++x) {
            const double cx = leftx + (x + 0.5) * mp;
            const auto left = std::lower_bound(xs.begin(), xs.end(), cx) - xs.begin();
            const bool land = left % 2 == 1;
            if (land)
                bm.scanLine(y)[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            asc << (land ? 16777215 : 0) << (x + 1 < n ? " " : "\n");
        }
    }
    const std::string dir = home->path();
    writeBytes(dir + "scan.asc", asc.str());
    writeRegions(bm, leftx, topy, mp, dir + "ours.txt");
    ASSERT_FALSE(HasFatalFailure());
    writeBytes(dir + "compare.py",
               "import sys, json, subprocess\n"
               "from osgeo import gdal\n"
               "from shapely import wkt\n"
               "from shapely.geometry import shape\n"
               "from shapely.ops import unary_union\n"
               "d = sys.argv[1]\n"
               "gdal.Translate(d + 'scan.tif', d + 'scan.asc', outputType=gdal.GDT_Int32)\n"
               "subprocess.run(['gdal_polygonize.py', '-q', d + 'scan.tif', '-f', 'GeoJSON',\n"
               "                d + 'scan.json', 'out', 'DN'], check=True)\n"
               "theirs = [(int(f['properties']['DN']), shape(f['geometry'])) for f in\n"
               "          json.load(open(d + 'scan.json'))['features']]\n"
               "ours = []\n"
               "for row in open(d + 'ours.txt'):\n"
               "    c, w = row.split(' ', 1)\n"
               "    ours.append((int(c), wkt.loads(w)))\n"
               "key = lambda p: (p[0], p[1].area, len(p[1].interiors))\n"
               "a, b = sorted(map(key, theirs)), sorted(map(key, ours))\n"
               "print(len(a), len(b), sum(h for _, _, h in a))\n"
               "for t, o in zip(a, b):\n"
               "    if t[0] != o[0] or abs(t[1] - o[1]) > 1e-9 * t[1] or t[2] != o[2]:\n"
               "        print('theirs', t, 'ours', o)\n"
               "u = [p for _, p in ours]\n"
               "print('overlap', sum(p.area for p in u) - unary_union(u).area,\n"
               "      'invalid', sum(not p.is_valid for p in u))\n");
    const std::string out = sh("/usr/bin/python3 '" + dir + "compare.py' '" + dir + "'");
    std::istringstream lines(out);
    size_t theirs = 0, count = 0, holes = 0;
    lines >> theirs >> count >> holes;
    EXPECT_EQ(count, theirs) << out;
    // The sea holds the country and the islands offshore; the land holds the lakes, and the
    // lake its island.
    EXPECT_GE(holes, 1 + country.islands().size() + 9 * 2 + 4 + 1) << out;
    std::string rest((std::istreambuf_iterator<char>(lines)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rest, "\noverlap 0.0 invalid 0\n") << out;
}

// A 1-bit image from text with the colour table black, white: '#' is black (bit 0).
Bitmap blackFirst(const std::vector<std::string>& rows) {
    Bitmap bm = mono(rows);
    for (int32_t y = 0; y < bm.height(); ++y)
        for (size_t j = 0; j < bm.stride(); ++j)
            bm.scanLine(y)[j] = static_cast<uint8_t>(~bm.scanLine(y)[j]);
    bm.palette()[0] = RGBQuad{0, 0, 0, 0};
    bm.palette()[1] = RGBQuad{255, 255, 255, 0};
    return bm;
}

TEST_F(Tr2vTest, ColourRegionEdgeCases) {
    const std::vector<std::string> square = {".......", ".......", "..###..", "..###..",
                                             "..###..", ".......", "......."};
    {
        SCOPED_TRACE("a black square with the image border: the square and the white around it");
        Bitmap bm = blackFirst(square);
        Tr2v r;
        r.asPolys = true;
        r.withBounds = true;
        TgobArray g;
        ASSERT_TRUE(r.simple(bm, 0, 7, 1, g));
        ASSERT_EQ(g.getcount(), 2) << describe(g);
        std::map<std::string, Tgob*> byColour;
        for (int32_t i = 0; i < g.getcount(); ++i)
            byColour[colourOf(*g.getItem(i), g)] = g.getItem(i);
        ASSERT_TRUE(byColour.count("0") && byColour.count("16777215")) << describe(g);
        EXPECT_DOUBLE_EQ(byColour["0"]->getarea(), 9);
        EXPECT_EQ(byColour["0"]->xy.size(), 1u);
        EXPECT_DOUBLE_EQ(byColour["16777215"]->getarea(), 49 - 9);
        EXPECT_EQ(byColour["16777215"]->xy.size(), 2u);
    }
    {
        SCOPED_TRACE("the same without the border: one closed line, one polygon");
        for (bool polys : {false, true}) {
            Bitmap bm = blackFirst(square);
            Tr2v r;
            r.asPolys = polys;
            TgobArray g;
            ASSERT_TRUE(r.simple(bm, 0, 7, 1, g));
            ASSERT_EQ(g.getcount(), 1) << describe(g);
            const Txyvalues& l = g.getItem(0)->xy[0];
            EXPECT_EQ(l.front().x == l.back().x && l.front().y == l.back().y, true);
            EXPECT_EQ(g.getItem(0)->obType(), polys ? obPolygon : obLine);
            if (polys) {
                EXPECT_DOUBLE_EQ(g.getItem(0)->getarea(), 9);
                EXPECT_EQ(colourOf(*g.getItem(0), g), "0");
            }
        }
    }
    {
        SCOPED_TRACE("three colours meeting at one corner: three lines end there");
        // Left half red, right half green above and blue below, meeting at corner (3, 2).
        Bitmap bm(6, 4, PixelFormat::Bgr24);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 6; ++x)
                bm.setPixel(x, y, x < 3 ? 0x0000FF : y < 2 ? 0x00FF00 : 0xFF0000);
        Tr2v r;
        TgobArray g;
        ASSERT_TRUE(r.simple(bm, 0, 0, 1, g));
        ASSERT_EQ(g.getcount(), 3) << describe(g);
        for (int32_t i = 0; i < g.getcount(); ++i) {
            const Txyvalues& l = g.getItem(i)->xy[0];
            const bool ends =
                (l.front().x == 3 && l.front().y == -2) || (l.back().x == 3 && l.back().y == -2);
            EXPECT_TRUE(ends) << describe(g);
        }
    }
    {
        SCOPED_TRACE("8-bit: the colour is the palette entry; an index past the palette is 0");
        Bitmap bm(4, 3, PixelFormat::Pal8);
        bm.palette().resize(3);
        bm.palette()[0] = RGBQuad{1, 2, 3, 0};    // red 3, green 2, blue 1
        bm.palette()[1] = RGBQuad{30, 20, 10, 0}; // red 10, green 20, blue 30
        bm.fillBytes(0);
        bm.scanLine(0)[0] = 1;
        bm.scanLine(2)[3] = 7;
        Tr2v r;
        r.asPolys = true;
        r.withBounds = true;
        TgobArray g;
        ASSERT_TRUE(r.simple(bm, 0, 3, 1, g));
        std::map<std::string, double> area;
        for (int32_t i = 0; i < g.getcount(); ++i)
            area[colourOf(*g.getItem(i), g)] += g.getItem(i)->getarea();
        EXPECT_EQ(area,
                  (std::map<std::string, double>{{std::to_string(3 + 256 * 2 + 65536 * 1), 10},
                                                 {std::to_string(10 + 256 * 20 + 65536 * 30), 1},
                                                 {"0", 1}}));
    }
    {
        SCOPED_TRACE("smallest polygon 8 pixels: 7 pixels go, 8 stay, a hole of 7 is filled");
        const std::vector<std::string> rows = {"....................", ".###.....####.......",
                                               ".####....####.......", "....................",
                                               "....................", "..#########.........",
                                               "..#.......#.........", "..#########.........",
                                               "....................", "...................."};
        Bitmap bm = blackFirst(rows);
        Tr2v r;
        r.asPolys = true;
        r.withBounds = true;
        r.smallestPolyPixels = 8;
        TgobArray g;
        ASSERT_TRUE(r.simple(bm, 0, 10, 1, g));
        std::vector<double> black, white;
        size_t whiteRings = 0;
        for (int32_t i = 0; i < g.getcount(); ++i) {
            Tgob* o = g.getItem(i);
            if (colourOf(*o, g) == "0") {
                black.push_back(o->getarea());
            } else {
                white.push_back(o->getarea());
                whiteRings += o->xy.size();
            }
        }
        std::sort(black.begin(), black.end());
        // The 7-pixel blob is gone; the 8-pixel one and the frame stay, the frame's 7-pixel
        // hole (a white polygon of its own, also gone) filled.
        EXPECT_EQ(black, (std::vector<double>{8, 20 + 7})) << describe(g);
        // The background drops its hole of 7 pixels too, so it covers the blob's place; it
        // keeps the holes of the 8-pixel blob and the frame.
        ASSERT_EQ(white.size(), 1u) << describe(g);
        EXPECT_EQ(whiteRings, 3u);
        EXPECT_DOUBLE_EQ(white[0], 200 - 8 - 27);
    }
    {
        SCOPED_TRACE("32-bit images are refused");
        Bitmap bm(4, 4, PixelFormat::Bgrx32);
        Tr2v r;
        TgobArray g;
        g.add(obLine, Txyvalues{{0, 0}, {1, 1}});
        EXPECT_FALSE(r.simple(bm, 0, 0, 1, g));
        EXPECT_EQ(g.getcount(), 0);
    }
    {
        SCOPED_TRACE("one colour without the border has no boundary");
        Bitmap bm = mono({"....", "...."});
        Tr2v r;
        TgobArray g;
        EXPECT_FALSE(r.simple(bm, 0, 0, 1, g));
    }
}

// Boundary segments are matched through the last points of the active lines, not by a scan of
// them: on a checkerboard every pixel edge is a boundary, and four times the width takes about
// four times the time, where a scan per segment would take sixteen times.
TEST_F(Tr2vTest, CheckerboardTimeGrowsWithTheWidth) {
    auto checkerboard = [](int32_t w) {
        auto bm = std::make_shared<Bitmap>(w, 6, PixelFormat::Mono1);
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < w; ++x)
                if ((x + y) % 2)
                    bm->scanLine(y)[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        return [bm] {
            Tr2v r;
            TgobArray g;
            return cpuSeconds([&] { EXPECT_TRUE(r.simple(*bm, 0, 0, 1, g)); });
        };
    };
    expectRatioBelow(checkerboard(500), checkerboard(2000), 8.0, 3,
                     "a checkerboard 500 and 2000 pixels wide");
}

TEST_F(Tr2vTest, ImagesTheChainStoreCannotHoldAreRefused) {
    struct Case {
        const char* name;
        int32_t w, h;
        PixelFormat format;
    };
    const Case cases[] = {
        {"wider than 65,535 pixels", 65536, 2, PixelFormat::Mono1},
        {"taller than 65,535 pixels", 2, 65536, PixelFormat::Mono1},
        {"not 1-bit", 8, 8, PixelFormat::Bgr24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap bm(c.w, c.h, c.format);
        bm.fillBytes(0xFF);
        Tr2v r;
        TgobArray g;
        g.add(obLine, Txyvalues{{0, 0}, {1, 1}});
        EXPECT_FALSE(r.convert(bm, 0, 0, 1, &g));
        EXPECT_EQ(r.error, Tr2v::kRefused);
        EXPECT_FALSE(r.ferr.empty());
        EXPECT_EQ(g.getcount(), 0);
        // Nothing was thinned.
        EXPECT_EQ(bm.scanLine(0)[0], 0xFF);
    }
}

} // namespace
} // namespace qv::test::tr2v_test

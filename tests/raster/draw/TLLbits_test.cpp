// Reprojection of georeferenced bitmaps by the mesh of clipped blits, against gdalwarp.
#include "raster/draw/TLLbits.h"

#include "raster/draw/TbitMan.h"

#include "bitmap/TcanvasBitmap.h"
#include "coords/TlatLong2.h"
#include "foundation/FoundationFixture.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/ImageCodec.h"
#include "raster/RasterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <utility>
#include <vector>

namespace qv::test::llbits {
namespace {

using plat::gfx::Bitmap;
using plat::gfx::ImageFormat;
using plat::gfx::PixelFormat;
using plat::gfx::RGB;

constexpr int32_t kPaper = 0xFFFFFF;

const char* const kBngDef =
    "+proj=tmerc +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 +y_0=-100000 +ellps=airy "
    "+towgs84=446.448,-125.157,542.06,0.15,0.247,0.842,-20.489 +units=m +no_defs";
const char* const kWgs84Def = "+proj=longlat +datum=WGS84 +no_defs";

// Blocks of 8 x 8 pixels, each of its own colour.
Bitmap blocks(int w, int h) {
    Bitmap b(w, h, PixelFormat::Bgr24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.setPixel(x, y,
                       RGB(20 + (x / 8) * 9 % 200, 30 + (y / 8) * 7 % 200,
                           (x / 8 * 5 + y / 8 * 3) % 200 + 40));
    return b;
}

// Smooth ramps with a coarse chequer, so that resampling differs little between warpers.
Bitmap ramps(int w, int h) {
    Bitmap b(w, h, PixelFormat::Bgr24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.setPixel(x, y,
                       RGB(x * 250 / (w - 1), y * 250 / (h - 1), ((x / 30 + y / 30) % 2) * 200));
    return b;
}

// The pixels of a target of the source's size, `margin` in from its edges, that are neither the
// source's own nor, where a cell edge rounds, a neighbour's; pixels that `skip` names are left out.
template <typename Skip>
int misplaced(const Bitmap& out, const Bitmap& image, int margin, Skip skip) {
    int wrong = 0;
    for (int y = margin; y < out.height() - margin; ++y)
        for (int x = margin; x < out.width() - margin; ++x) {
            if (skip(x, y))
                continue;
            bool ok = false;
            for (int j = -1; j <= 1 && !ok; ++j)
                for (int i = -1; i <= 1 && !ok; ++i)
                    ok = out.pixel(x, y) == image.pixel(x + i, y + j);
            wrong += !ok;
        }
    return wrong;
}

std::string num(double v) {
    char s[40];
    std::snprintf(s, sizeof s, "%.10f", v);
    return s;
}

// The box of pixels that are not white.
template <typename Colour> TRect inkBox(int w, int h, Colour colour) {
    TRect r{w, h, 0, 0};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (colour(x, y) != kPaper) {
                r.left = std::min(r.left, x);
                r.top = std::min(r.top, y);
                r.right = std::max(r.right, x + 1);
                r.bottom = std::max(r.bottom, y + 1);
            }
    return r;
}

// Warps the file with gdalwarp onto exactly our target's box and size, and compares: the inked
// boxes within 2 pixels, and inside them nearly every pixel within the resampling's tolerance.
void expectLikeGdalwarp(const std::string& dir, const std::string& file, const char* from,
                        const char* to, const TLLbits& ours) {
    const Bitmap& out = *ours.target();
    const int w = out.width(), h = out.height();
    const std::string te = num(ours.tx1) + " " + num(ours.ty2 - h * ours.tmp) + " " +
                           num(ours.tx1 + w * ours.tmp) + " " + num(ours.ty2);
    ASSERT_EQ(sh("cd " + dir + " && gdalwarp -q -overwrite -r near -s_srs '" + from + "' -t_srs '" +
                 to + "' -te " + te + " -ts " + std::to_string(w) + " " + std::to_string(h) +
                 " -dstnodata 255 " + file +
                 " peer.tif && gdal_translate -q -of ENVI -co INTERLEAVE=BIP peer.tif peer.raw"),
              "");
    const std::string g = readBytes(dir + "peer.raw");
    ASSERT_EQ(g.size(), static_cast<std::size_t>(w * h * 3));
    auto peer = [&](int x, int y) {
        const auto* p =
            reinterpret_cast<const uint8_t*>(g.data()) + static_cast<std::size_t>((y * w + x) * 3);
        return RGB(p[0], p[1], p[2]);
    };
    const TRect mine = inkBox(w, h, [&](int x, int y) { return out.pixel(x, y); });
    const TRect theirs = inkBox(w, h, peer);
    EXPECT_NEAR(mine.left, theirs.left, 2);
    EXPECT_NEAR(mine.top, theirs.top, 2);
    EXPECT_NEAR(mine.right, theirs.right, 2);
    EXPECT_NEAR(mine.bottom, theirs.bottom, 2);
    int compared = 0, far = 0;
    for (int y = theirs.top + 3; y < theirs.bottom - 3; ++y)
        for (int x = theirs.left + 3; x < theirs.right - 3; ++x) {
            const int32_t a = out.pixel(x, y), b = peer(x, y);
            ++compared;
            far += std::abs(plat::gfx::getR(a) - plat::gfx::getR(b)) > 12 ||
                   std::abs(plat::gfx::getG(a) - plat::gfx::getG(b)) > 12 ||
                   std::abs(plat::gfx::getB(a) - plat::gfx::getB(b)) > 12;
        }
    EXPECT_GT(compared, w * h / 2);
    EXPECT_LT(far, compared / 50) << far << " of " << compared;
}

// The percents an object reports, in order.
struct PercentLog : std::vector<int32_t> {
    void onPercent(plat::TObject* sender) { push_back(static_cast<TqvObject*>(sender)->percent()); }
};

class TLLbitsTest : public FoundationFixture {
protected:
    void SetUp() override {
        FoundationFixture::SetUp();
        grid.setProj(0);
        latLong.setProj(101);
    }
    void TearDown() override {
        r_raster::finalization();
        FoundationFixture::TearDown();
    }
    TlatLong2 grid;
    TlatLong2 latLong;
};

TEST_F(TLLbitsTest, TheSameSystemBothSidesGivesTheSourceBackWithTwoProgressRuns) {
    TLLbits bits;
    bits.sLL = &grid;
    bits.tLL = &grid;
    Bitmap image = blocks(200, 150);
    ASSERT_TRUE(bits.setsource(image, 400000, 300000, 10));
    EXPECT_NEAR(bits.tx1, 400000, 1e-6);
    EXPECT_NEAR(bits.tx2, 402000, 1e-6);
    EXPECT_NEAR(bits.ty1, 300000, 1e-6);
    EXPECT_NEAR(bits.ty2, 301500, 1e-6);
    EXPECT_NEAR(bits.tmp, 10, 1e-9);
    ASSERT_NE(bits.target(), nullptr);
    EXPECT_EQ(bits.target()->width(), 200);
    EXPECT_EQ(bits.target()->height(), 150);
    EXPECT_EQ(bits.target()->pixel(100, 75), kPaper);

    PercentLog seen;
    bits.onPercent = plat::TNotifyEvent(&seen, &PercentLog::onPercent);
    bits.convert();

    EXPECT_EQ(misplaced(*bits.target(), image, 0, [](int, int) { return false; }), 0);

    // Two runs from 0 rising towards 50, then 0.
    ASSERT_GE(seen.size(), 3U);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 0);
    int runs = 1;
    for (std::size_t k = 1; k + 1 < seen.size(); ++k) {
        EXPECT_LT(seen[k], 50);
        if (seen[k] < seen[k - 1]) {
            EXPECT_EQ(seen[k], 0);
            ++runs;
        }
    }
    EXPECT_EQ(runs, 2);
    EXPECT_GE(seen[seen.size() - 2], 45);
}

TEST_F(TLLbitsTest, AGeoTiffOfTheBritishGridGoesToLatitudeLongitudeAndBackAsGdalwarpWarpsIt) {
    const std::string dir = home->path();
    // 300 x 200 pixels of 20 m, placed by its GeoTIFF tags alone.
    const Bitmap image = ramps(300, 200);
    ASSERT_TRUE(theBitMan().savetofile(image, dir + "src.tif", 380010, 280010, 20));
    ASSERT_EQ(std::remove((dir + "src.tfw").c_str()), 0);

    TLLbits there;
    there.sLL = &grid;
    there.tLL = &latLong;
    ASSERT_TRUE(there.setsource(dir + "src.tif"));
    EXPECT_DOUBLE_EQ(there.sx1, 380000);
    EXPECT_DOUBLE_EQ(there.sy2, 284000);
    // The target box is the box of the converted boundary, 21 points a side, as the peer converts
    // them (OSTN15 against a seven-parameter shift: within a few metres).
    std::string points;
    for (int i = 0; i <= 20; ++i)
        for (const auto& [x, y] :
             {std::pair{380000.0, 280000 + i * 200.0}, std::pair{386000.0, 280000 + i * 200.0},
              std::pair{380000 + i * 300.0, 280000.0}, std::pair{380000 + i * 300.0, 284000.0}})
            points += num(x) + " " + num(y) + "\n";
    writeBytes(dir + "edge.txt", points);
    std::istringstream peer(sh("gdaltransform -s_srs '" + std::string(kBngDef) + "' -t_srs '" +
                               kWgs84Def + "' < " + dir + "edge.txt"));
    double lo1 = 1e9, la1 = 1e9, lo2 = -1e9, la2 = -1e9, lo = 0, la = 0, z = 0;
    int read = 0;
    while (peer >> lo >> la >> z) {
        lo1 = std::min(lo1, lo);
        la1 = std::min(la1, la);
        lo2 = std::max(lo2, lo);
        la2 = std::max(la2, la);
        ++read;
    }
    ASSERT_EQ(read, 84);
    EXPECT_NEAR(there.tx1, lo1, 1e-4);
    EXPECT_NEAR(there.tx2, lo2, 1e-4);
    EXPECT_NEAR(there.ty1, la1, 1e-4);
    EXPECT_NEAR(there.ty2, la2, 1e-4);
    ASSERT_NE(there.target(), nullptr);
    EXPECT_EQ(there.target()->width(), 300);
    EXPECT_DOUBLE_EQ(there.tmp, (there.tx2 - there.tx1) / 300);
    EXPECT_EQ(there.target()->height(),
              static_cast<int>(plat::roundEven((there.ty2 - there.ty1) / there.tmp)));
    there.convert();
    expectLikeGdalwarp(dir, "src.tif", kBngDef, kWgs84Def, there);

    // Saved, the file lies where its pixels were drawn.
    ASSERT_TRUE(there.saveToFile(dir + "ll.tif"));
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, mp = 0;
    ASSERT_TRUE(theBitMan().calibrated(dir + "ll.tif", x1, y1, x2, y2, mp));
    // (The georeference is written to eight decimals.)
    EXPECT_NEAR(x1, there.tx1, there.tmp / 100);
    EXPECT_NEAR(y2, there.ty2, there.tmp / 100);
    EXPECT_NEAR(mp, there.tmp, there.tmp * 1e-5);

    // And back, from the lent bitmap, against gdalwarp of the saved file.
    TLLbits back;
    back.sLL = &latLong;
    back.tLL = &grid;
    const double bottom = there.ty2 - there.target()->height() * there.tmp;
    ASSERT_TRUE(back.setsource(*there.target(), there.tx1, bottom, there.tmp));
    back.convert();
    expectLikeGdalwarp(dir, "ll.tif", kWgs84Def, kBngDef, back);
    // The round trip covers the original box.
    EXPECT_LT(back.tx1, 380000);
    EXPECT_GT(back.tx2, 386000);
}

TEST_F(TLLbitsTest, ImagesThatCannotBePlacedOrWhoseExtentBlowsUpMakeNoTarget) {
    const std::string dir = home->path();
    TLLbits bits;
    bits.sLL = &grid;
    bits.tLL = &latLong;
    Bitmap image = blocks(60, 40);
    ASSERT_TRUE(bits.setsource(image, 400000, 300000, 10));
    Bitmap* const kept = bits.target();

    // A file without georeference: false, the previous source and target stay.
    ASSERT_TRUE(plat::gfx::saveImage(dir + "plain.png", blocks(30, 20), ImageFormat::Png));
    EXPECT_FALSE(bits.setsource(dir + "plain.png"));
    EXPECT_EQ(bits.target(), kept);
    EXPECT_EQ(bits.source(), &image);
    // A fresh object given such a file makes nothing, and convert then does nothing.
    TLLbits fresh;
    fresh.sLL = &grid;
    fresh.tLL = &latLong;
    EXPECT_FALSE(fresh.setsource(dir + "plain.png"));
    EXPECT_EQ(fresh.target(), nullptr);
    fresh.convert();
    EXPECT_FALSE(fresh.saveToFile(dir + "none.png"));
    EXPECT_FALSE(std::filesystem::exists(dir + "none.png"));

    // Extents that give no sound target.
    TlatLong2 unknown;
    unknown.setEpsg(999999);
    TlatLong2 mercator;
    mercator.setProj(69);
    struct Case {
        const char* what;
        TlatLong2* from;
        TlatLong2* to;
        double x1, y1, mp;
    };
    const std::vector<Case> cases = {
        {"a picture reaching the pole, into web Mercator", &latLong, &mercator, -2, 49.99999, 0.8},
        {"a system that converts nothing", &grid, &unknown, 400000, 300000, 10},
        {"a source of no width", &grid, &latLong, 400000, 300000, 0},
    };
    for (const Case& k : cases) {
        TLLbits b;
        b.sLL = k.from;
        b.tLL = k.to;
        Bitmap pic = blocks(50, 50);
        EXPECT_FALSE(b.setsource(pic, k.x1, k.y1, k.mp)) << k.what;
        EXPECT_EQ(b.target(), nullptr) << k.what;
        b.convert();
    }
}

// The British grid with a hole: points within r metres of the centre do not convert.
class HoledGrid : public TlatLong2 {
public:
    HoledGrid(double x, double y, double radius) : cx(x), cy(y), r(radius) {}
    bool getXY(double lon, double lat, double& x, double& y) override {
        return TlatLong2::getXY(lon, lat, x, y) && std::hypot(x - cx, y - cy) >= r;
    }
    double cx, cy, r;
};

TEST_F(TLLbitsTest, CellsWithACornerThatDoesNotConvertStayWhite) {
    HoledGrid holed(401000, 300750, 150);
    TLLbits bits;
    bits.sLL = &grid;
    bits.tLL = &holed;
    Bitmap image = blocks(200, 150);
    ASSERT_TRUE(bits.setsource(image, 400000, 300000, 10));
    bits.convert();
    const Bitmap& out = *bits.target();
    // The middle of the hole is white; away from it the source is drawn as it was.
    for (const auto& [x, y] : {std::pair{100, 75}, std::pair{95, 70}, std::pair{105, 80}})
        EXPECT_EQ(out.pixel(x, y), kPaper) << x << "," << y;
    EXPECT_EQ(
        misplaced(out, image, 2, [](int x, int y) { return std::hypot(x - 100, y - 75) < 40; }), 0);
}

// convert draws its finer pass first and lets the coarser one fill only what that left: the
// picture must be the one of both passes drawn in full, coarse then fine, cell by cell. A source
// of odd size leaves seams between the cells; a palette source takes the general pixel path.
TEST_F(TLLbitsTest, TheFinerPassDrawnFirstGivesThePictureOfBothPassesDrawnInFull) {
    for (const PixelFormat format : {PixelFormat::Bgr24, PixelFormat::Pal8}) {
        Bitmap image = blocks(203, 157);
        if (format == PixelFormat::Pal8) {
            Bitmap indexed(203, 157, PixelFormat::Pal8);
            indexed.palette().resize(256);
            for (uint32_t i = 0; i < 256; ++i)
                indexed.palette()[i] =
                    plat::gfx::RGBQuad{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                       static_cast<uint8_t>(i * 7), 0};
            for (int y = 0; y < 157; ++y)
                for (int x = 0; x < 203; ++x)
                    indexed.setRawPixel(x, y, static_cast<uint32_t>((x / 8 * 5 + y / 8 * 3) % 256));
            image = indexed;
        }
        TLLbits bits;
        bits.sLL = &grid;
        bits.tLL = &latLong;
        bits.c = 7;
        ASSERT_TRUE(bits.setsource(image, 380003, 280007, 17));
        bits.convert();
        const Bitmap& out = *bits.target();

        TcanvasBitmap full(out.width(), out.height(), format);
        full.bitmap().palette() = image.palette();
        full.fill(kPaper);
        const plat::gfx::DC source(&image);
        for (int n = bits.c - 1; n <= bits.c; ++n) {
            auto at = [&](int i, int j) {
                double lon = 0, lat = 0;
                EXPECT_TRUE(grid.getLL(lon, lat, bits.sx1 + i * (bits.sx2 - bits.sx1) / n,
                                       bits.sy1 + j * (bits.sy2 - bits.sy1) / n));
                return std::pair{(lon - bits.tx1) / bits.tmp, (bits.ty2 - lat) / bits.tmp};
            };
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    const auto [x1, y1] = at(i, j);
                    const auto [x2, y2] = at(i, j + 1);
                    const auto [x3, y3] = at(i + 1, j + 1);
                    const auto [x4, y4] = at(i + 1, j);
                    // As convert takes the cell's source rectangle.
                    const double sx0 = bits.sx1 + i * (bits.sx2 - bits.sx1) / n;
                    const double sx1 = bits.sx1 + (i + 1) * (bits.sx2 - bits.sx1) / n;
                    const double sy0 = bits.sy1 + j * (bits.sy2 - bits.sy1) / n;
                    const double sy1 = bits.sy1 + (j + 1) * (bits.sy2 - bits.sy1) / n;
                    const double left = (sx0 - bits.sx1) / bits.smp;
                    const double right = (sx1 - bits.sx1) / bits.smp;
                    const double top = (bits.sy2 - sy1) / bits.smp;
                    const double bottom = (bits.sy2 - sy0) / bits.smp;
                    bits.cell(source, full.canvas(), left, top, right, bottom, x1, y1, x2, y2, x3,
                              y3, x4, y4);
                }
        }
        int differ = 0, white = 0;
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x) {
                differ += out.rawPixel(x, y) != full.bitmap().rawPixel(x, y);
                white += format == PixelFormat::Bgr24 && out.pixel(x, y) == kPaper;
            }
        EXPECT_EQ(differ, 0) << "format " << static_cast<int>(format);
        // The picture was drawn, not left blank.
        EXPECT_LT(white, out.width() * out.height() / 2);
    }
}

} // namespace
} // namespace qv::test::llbits

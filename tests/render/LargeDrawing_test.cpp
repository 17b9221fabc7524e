// A drawing layer's cost as the drawing grows: opening a drawing file the way a layer does
// (r_Dra::ReadDra) and drawing all of it with the real style object must grow in proportion to
// the object count, and what the opened drawing holds per small polygon must stay bounded.

#include "bitmap/Tbm24.h"
#include "foundation/Tview.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TwriteDra.h"
#include "objects/r_DraFile.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/TStringList.h"
#include "render/TvecDraw.h"
#include "styles/StylesFixture.h"
#include "styles/TmicroStyle.h"
#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define QV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_ASAN 1
#endif
#endif
#ifdef QV_ASAN
// The sanitizer runtime's count of bytes handed out and not yet freed (its allocator interface;
// not every compiler ships the header that declares it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace qv::test::LargeDrawing_test {
namespace {

// The bytes the heap holds for the program now: what was asked for under AddressSanitizer, the
// allocator's own count of bytes in use otherwise.
std::size_t heapInUse() {
#ifdef QV_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

constexpr double kCell = 20.0;

class LargeDrawing : public StylesFixture {
protected:
    void SetUp() override {
        StylesFixture::SetUp();
        bm.setsize(400, 400);
        bm.fillWhite();
        canvas = std::make_unique<plat::gfx::Canvas>(bm.getBMdc());
        view.box = {0, 0, 400, 400};
        view.canvas = canvas.get();
        view.fbm24 = &bm;
        view.fbm = bm.getBitmap();
        ms = std::make_unique<TmicroStyle>();
        vd.ms = ms.get();
    }
    void TearDown() override {
        ms.reset();
        canvas.reset();
        StylesFixture::TearDown();
    }

    // A drawing of n cells of a jittered grid (a parcel map: four shared corners moved by up to
    // 30 % of a cell, a caption and two attribute values each), written once per size.
    std::string grid(int32_t n) {
        const std::string file = path("grid" + std::to_string(n) + ".dra");
        const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
        std::mt19937 rnd(static_cast<unsigned>(n));
        std::uniform_real_distribution<double> jitter(-0.3, 0.3);
        std::vector<xyrec> corners(static_cast<std::size_t>((side + 1) * (side + 1)));
        for (int r = 0; r <= side; ++r)
            for (int q = 0; q <= side; ++q)
                corners[static_cast<std::size_t>(r * (side + 1) + q)] = {(q + jitter(rnd)) * kCell,
                                                                         (r + jitter(rnd)) * kCell};
        auto at = [&](int q, int r) {
            return corners[static_cast<std::size_t>(r * (side + 1) + q)];
        };
        TgobArray g;
        g.addColumn("parcel", "", 1);
        g.addColumn("crop", "", 1);
        for (int32_t k = 0; k < n; ++k) {
            const int q = k % side;
            const int r = k / side;
            Tgob* gob = g.add(obPolygon, TpolyXyValues{{at(q, r), at(q + 1, r), at(q + 1, r + 1),
                                                        at(q, r + 1), at(q, r)}});
            gob->fcaption = "P" + std::to_string(k);
            gob->setRawValue(0, std::to_string(100000 + k));
            gob->setRawValue(1, k % 3 == 0 ? "wheat" : "grass");
            gob->updateBounds();
        }
        TwriteDra w;
        EXPECT_TRUE(w.write(g, file));
        return file;
    }

    // The view shows the whole of a grid of n cells in the bitmap.
    void frame(int32_t n) {
        const double side = std::ceil(std::sqrt(static_cast<double>(n))) * kCell;
        view.centrex = side / 2;
        view.centrey = side / 2;
        view.setppmm(4);
        // 400 pixels at 4 a millimetre show 100 mm: the scale that fits the side in it, widened.
        view.setscale(side * 1.1 * 10.0);
    }

    // Opens the drawing as a layer does and draws every object of it.
    void openAndDraw(const std::string& file, int32_t n) {
        TgobArray g;
        ASSERT_TRUE(r_Dra::ReadDra(g, file));
        ASSERT_EQ(g.getcount(), n);
        frame(n);
        vd.Draw(view, g);
    }

    Tbm24 bm;
    std::unique_ptr<plat::gfx::Canvas> canvas;
    Tview view;
    std::unique_ptr<TmicroStyle> ms;
    TvecDraw vd;
};

TEST_F(LargeDrawing, OpeningAndDrawingGrowWithTheObjectCount) {
    constexpr int32_t small = 2000;
    constexpr int32_t large = 8 * small;
    const std::string smallFile = grid(small);
    const std::string largeFile = grid(large);
    // The drawing reaches the bitmap: the middle of the grid is painted over the white.
    openAndDraw(largeFile, large);
    int32_t painted = 0;
    for (int y = 150; y < 250; ++y)
        for (int x = 150; x < 250; ++x)
            painted += (bm.getBitmap()->pixel(x, y) & 0xFFFFFF) != 0xFFFFFF ? 1 : 0;
    EXPECT_GT(painted, 0);
    // Eight times the objects: about eight times the work (n log n allows a little more); a
    // path quadratic in the objects would take about 64 times.
    const double ratio =
        expectRatioBelow([&] { return cpuSeconds([&] { openAndDraw(smallFile, small); }); },
                         [&] { return cpuSeconds([&] { openAndDraw(largeFile, large); }); }, 12.0,
                         3, "open and draw 16000 polygons against 2000");
    RecordProperty("ratio", std::to_string(ratio));
}

TEST_F(LargeDrawing, AnOpenedSmallPolygonHoldsABoundedNumberOfBytes) {
    constexpr int32_t n = 16000;
    const std::string file = grid(n);
    const std::size_t before = heapInUse();
    double perObject = 0;
    {
        TgobArray g;
        ASSERT_TRUE(r_Dra::ReadDra(g, file));
        ASSERT_EQ(g.getcount(), n);
        perObject = static_cast<double>(heapInUse() - before) / n;
        // Every object is whole: its ring, caption and values came with it.
        const Tgob* last = g.getItem(n - 1);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->xy.at(0).size(), 5u);
        EXPECT_EQ(last->caption(), "P" + std::to_string(n - 1));
        EXPECT_EQ(last->rawValue(1), (n - 1) % 3 == 0 ? "wheat" : "grass");
    }
    // A five-vertex polygon with a caption and two short values held 776 bytes when this bound
    // was set (the object itself 480, its ring 80 with no spare room); with the former 688-byte
    // object and rings grown to eight slots it held about 1030. A per-object cost that creeps
    // back is paid a hundred thousand times by every large drawing.
    EXPECT_LT(perObject, 900.0) << "bytes per object";
    RecordProperty("bytesPerObject", std::to_string(perObject));
}

} // namespace
} // namespace qv::test::LargeDrawing_test

// Line work to vectors (Tr2v.convert) against OpenCV's Zhang-Suen thinning alone, on the same
// scanned-like 1-bit image.
//
// The image: 4000 x 4000 pixels with an empty one-pixel border, 600 wandering lines of 300 to
// 3000 pixels drawn with a round pen whose radius wavers between 1 and 3 pixels (ragged edges,
// as a scan of pen lines gives), 200 filled blobs of 3 to 12 pixels across (lettering and
// symbols) and 20,000 specks of one or two pixels (dirt). Every run works on a fresh copy made
// outside the timing.
//
// "convert": Tr2v.convert with its default options (tidied lines): thinning, the corner pass,
// tracing and the lines. "thin": Tr2v.Thin with option 1, the thinning alone. The peer of both is
// cv::ximgproc::thinning (THINNING_ZHANGSUEN) of an 8-bit image holding 255 for ink; it makes
// the skeleton only, so "convert" does more work than the peer. Each is timed as the median of
// five runs; the table gives milliseconds and OpenCV / ours (above 1: we are faster). The
// skeletons of "thin" and OpenCV are compared pixel for pixel.

#include "foundation/Tos.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Bitmap.h"
#include "raster/draw/Tr2v.h"
#include "support/BenchSupport.h"

#include <opencv2/core.hpp>
#include <opencv2/ximgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numbers>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;
namespace gfx = qv::plat::gfx;

constexpr int32_t side = 4000;
constexpr int runs = 5;

double medianOf(const std::function<double()>& run) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i)
        t.push_back(run());
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

double uniform(qv::bench::XorShift& rng) {
    return static_cast<double>(rng() >> 11) / static_cast<double>(1ull << 53);
}

// One byte a pixel, 1 for ink.
std::vector<uint8_t> scannedImage() {
    std::vector<uint8_t> px(static_cast<size_t>(side) * side, 0);
    auto set = [&](int32_t x, int32_t y) {
        if (x >= 1 && y >= 1 && x < side - 1 && y < side - 1)
            px[static_cast<size_t>(y) * side + static_cast<size_t>(x)] = 1;
    };
    auto disc = [&](double cx, double cy, double r) {
        const auto x0 = static_cast<int32_t>(std::floor(cx - r));
        const auto y0 = static_cast<int32_t>(std::floor(cy - r));
        const auto x1 = static_cast<int32_t>(std::ceil(cx + r));
        const auto y1 = static_cast<int32_t>(std::ceil(cy + r));
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                    set(x, y);
    };
    qv::bench::XorShift rng;
    for (int i = 0; i < 600; ++i) {
        double x = 10 + uniform(rng) * (side - 20), y = 10 + uniform(rng) * (side - 20);
        double heading = uniform(rng) * 2 * std::numbers::pi, turn = 0, r = 1.5;
        const int steps = 300 + static_cast<int>(uniform(rng) * 2700);
        for (int s = 0; s < steps; ++s) {
            turn = std::clamp(turn + (uniform(rng) - 0.5) * 0.02, -0.05, 0.05);
            heading += turn;
            r = std::clamp(r + (uniform(rng) - 0.5) * 0.4, 1.0, 3.0);
            x += std::cos(heading);
            y += std::sin(heading);
            if (x < 2 || y < 2 || x > side - 3 || y > side - 3)
                break;
            disc(x, y, r);
        }
    }
    for (int i = 0; i < 200; ++i)
        disc(10 + uniform(rng) * (side - 20), 10 + uniform(rng) * (side - 20),
             1.5 + uniform(rng) * 4.5);
    for (int i = 0; i < 20000; ++i) {
        const auto x = static_cast<int32_t>(1 + uniform(rng) * (side - 3));
        const auto y = static_cast<int32_t>(1 + uniform(rng) * (side - 3));
        set(x, y);
        if (rng() % 2)
            set(x + 1, y);
    }
    return px;
}

gfx::Bitmap monoOf(const std::vector<uint8_t>& px) {
    gfx::Bitmap bm(side, side, gfx::PixelFormat::Mono1);
    bm.palette()[0] = gfx::RGBQuad{255, 255, 255, 0};
    bm.palette()[1] = gfx::RGBQuad{0, 0, 0, 0};
    bm.fillBytes(0);
    for (int32_t y = 0; y < side; ++y) {
        uint8_t* row = bm.scanLine(y);
        const uint8_t* in = px.data() + static_cast<size_t>(y) * side;
        for (int32_t x = 0; x < side; ++x)
            if (in[x])
                row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
    return bm;
}

} // namespace

int main() {
    qv::bench::ScratchFolder home("qv_bench_thinning", qv::bench::ScratchFolder::Use::home);
    qv::os = new qv::Tos();
    qv::trig = new qv::Ttrig();
    qv::lineman = new qv::TlineMan();

    const std::vector<uint8_t> px = scannedImage();
    const auto inkCount = std::count(px.begin(), px.end(), uint8_t{1});

    int32_t lineCount = 0;
    const double convert = medianOf([&] {
        gfx::Bitmap bm = monoOf(px);
        qv::Tr2v r;
        qv::TgobArray g;
        const auto t0 = clock_type::now();
        if (!r.convert(bm, 400000, 300000, 0.5, &g))
            std::fprintf(stderr, "Tr2v.convert failed: error %d\n", r.error);
        const double t = std::chrono::duration<double>(clock_type::now() - t0).count();
        lineCount = g.getcount();
        return t;
    });

    gfx::Bitmap ourSkeleton;
    const double thin = medianOf([&] {
        gfx::Bitmap bm = monoOf(px);
        qv::Tr2v r;
        const auto t0 = clock_type::now();
        r.Thin(bm, 1);
        const double t = std::chrono::duration<double>(clock_type::now() - t0).count();
        ourSkeleton = std::move(bm);
        return t;
    });

    cv::Mat source(side, side, CV_8UC1);
    for (int32_t y = 0; y < side; ++y) {
        uint8_t* row = source.ptr<uint8_t>(y);
        for (int32_t x = 0; x < side; ++x)
            row[x] = px[static_cast<size_t>(y) * side + static_cast<size_t>(x)] ? 255 : 0;
    }
    cv::Mat peerSkeleton;
    const double peer = medianOf([&] {
        cv::Mat in = source.clone();
        cv::Mat out;
        const auto t0 = clock_type::now();
        cv::ximgproc::thinning(in, out, cv::ximgproc::THINNING_ZHANGSUEN);
        const double t = std::chrono::duration<double>(clock_type::now() - t0).count();
        peerSkeleton = out;
        return t;
    });

    int64_t differ = 0, skeleton = 0;
    for (int32_t y = 0; y < side; ++y) {
        const uint8_t* ours = ourSkeleton.scanLine(y);
        const uint8_t* theirs = peerSkeleton.ptr<uint8_t>(y);
        for (int32_t x = 0; x < side; ++x) {
            const bool a = (ours[x >> 3] >> (7 - (x & 7))) & 1;
            skeleton += a;
            differ += a != (theirs[x] != 0);
        }
    }

    std::printf("line work of %d x %d pixels, %lld ink, skeleton %lld pixels (%lld differ from "
                "OpenCV's), %d lines\n",
                side, side, static_cast<long long>(inkCount), static_cast<long long>(skeleton),
                static_cast<long long>(differ), lineCount);
    std::printf("%-24s %10s %14s\n", "method", "ms", "OpenCV / ours");
    std::printf("%-24s %10.1f %14.2f\n", "Tr2v.convert", convert * 1000, peer / convert);
    std::printf("%-24s %10.1f %14.2f\n", "Tr2v.Thin (option 1)", thin * 1000, peer / thin);
    std::printf("%-24s %10.1f %14s\n", "OpenCV thinning", peer * 1000, "");
    if (differ != 0) {
        std::fprintf(stderr, "the skeletons differ from OpenCV's in %lld pixels\n",
                     static_cast<long long>(differ));
        return 1;
    }
    return 0;
}

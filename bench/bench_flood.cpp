// The flood tool's preview and the add brush's reachable disc against OpenCV's cv::floodFill on
// the same rasters.
//
// View: 1920 x 1080 pixels at 1 m a pixel. Line work: 5 000 straight lines of 20 to 300 m at
// fixed random places and angles, drawn once into the rasters (outside the timing). Cursor: 50
// fixed random positions, the same for both sides.
//
// "preview": what the flood tool does on every mouse move (TfloodOps::preview): the 1-bit line
// raster copied into the 8-bit flood surface, the 4-connected surface fill from the cursor, the
// top bitmap restored from the live bitmap and every filled pixel tinted. The OpenCV peer copies
// the same 8-bit raster, fills it with cv::floodFill (4-connected, which also gives the filled
// area's bounding box), restores the top bitmap and tints the filled pixels inside that box.
// "fill": the flood fill alone on a fresh copy of the same 8-bit raster (our device context's
// surface fill against cv::floodFill).
//
// "brush": the add brush's preview (TbrushFlood::DrawBrush) of a disc of 200 pixels across, on
// the line raster at three times the screen resolution: the square under the disc, everything
// outside the disc counted as line work, the fill from the cursor and the tint of the reachable
// pixels. The peer takes the same square of an 8-bit copy of the raster, sets the disc's
// outside with cv::circle on a mask, fills with cv::floodFill and tints the same pixels.
//
// After the runs a table gives the time per mouse move and OpenCV over ours (above 1: we are
// faster).

#include "bitmap/TbitmapMono.h"
#include "foundation/Tview.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "support/BenchSupport.h"
#include "view/TbrushFlood.h"
#include "view/TfloodOps.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using namespace qv;
namespace gfx = qv::plat::gfx;

constexpr int32_t viewW = 1920, viewH = 1080;
constexpr int lineCount = 5000;
constexpr int moveCount = 50;
constexpr int32_t brushRadius = 100;

struct Tscene {
    TgobArray lines;
    Tview view;
    gfx::Bitmap live{viewW, viewH, gfx::PixelFormat::Bgr24};
    gfx::Bitmap top{viewW, viewH, gfx::PixelFormat::Bgr24};
    std::unique_ptr<TfloodOps> flood;
    std::unique_ptr<TbrushFlood> brush;
    // The flood tool's raster as 8 bits a pixel (0 line work, 255 free), and the brush's line
    // raster at three times the resolution (255 line work, 0 free).
    cv::Mat base;
    cv::Mat brushBase;
    std::vector<cv::Point> moves;
};

Tscene& scene() {
    static std::unique_ptr<Tscene> s;
    if (s)
        return *s;
    if (!trig)
        trig = new Ttrig();
    if (!lineman)
        lineman = new TlineMan();
    s = std::make_unique<Tscene>();
    bench::XorShift rng;
    const auto uniform = [&rng](double lo, double hi) {
        return lo + (hi - lo) * static_cast<double>(rng() % 1000000) / 1000000.0;
    };
    for (int i = 0; i < lineCount; ++i) {
        const double x = uniform(0, viewW), y = uniform(0, viewH);
        const double a = uniform(0, std::numbers::pi), l = uniform(20, 300);
        s->lines.add(obLine, Txyvalues{{x, y}, {x + l * std::cos(a), y + l * std::sin(a)}});
    }
    s->lines.updateBounds();
    Tview& v = s->view;
    v.box = TRect{0, 0, viewW, viewH};
    v.centrex = viewW / 2.0;
    v.centrey = viewH / 2.0;
    v.setmp(1);
    std::memset(s->live.bits(), 0xFF, s->live.sizeBytes());
    s->flood = std::make_unique<TfloodOps>();
    TfloodOps& f = *s->flood;
    f.fview = &v;
    f.g = &s->lines;
    f.livebm = &s->live;
    f.topbm = &s->top;
    f.allowFloodToEdge = true;
    f.redraw();
    s->base = cv::Mat(viewH, viewW, CV_8UC1);
    for (int32_t y = 0; y < viewH; ++y)
        for (int32_t x = 0; x < viewW; ++x)
            s->base.at<uint8_t>(y, x) = f.mono->isWhite(x, y) ? 255 : 0;
    s->brush = std::make_unique<TbrushFlood>();
    TbrushFlood& b = *s->brush;
    b.DrawBase(v, &s->lines, nullptr);
    b.setTop(s->top.bits(), static_cast<int32_t>(s->top.stride()), viewH);
    s->brushBase = cv::Mat(b.mono1->height(), b.mono1->width(), CV_8UC1);
    for (int32_t y = 0; y < b.mono1->height(); ++y)
        for (int32_t x = 0; x < b.mono1->width(); ++x)
            s->brushBase.at<uint8_t>(y, x) = b.mono1->isWhite(x, y) ? 255 : 0;
    for (int i = 0; i < moveCount; ++i)
        s->moves.push_back({static_cast<int>(rng() % viewW), static_cast<int>(rng() % viewH)});
    return *s;
}

void restoreTop(Tscene& s) {
    std::memcpy(s.top.bits(), s.live.bits(), s.top.sizeBytes());
}

void BM_ours_preview(benchmark::State& state) {
    Tscene& s = scene();
    int64_t found = 0;
    for (auto _ : state)
        for (const cv::Point& p : s.moves)
            found += s.flood->preview(p.x, p.y) ? 1 : 0;
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * moveCount);
}

void BM_opencv_preview(benchmark::State& state) {
    Tscene& s = scene();
    cv::Mat work;
    int64_t found = 0;
    for (auto _ : state)
        for (const cv::Point& p : s.moves) {
            s.base.copyTo(work);
            restoreTop(s);
            cv::Rect box;
            if (work.at<uint8_t>(p) != 255 ||
                cv::floodFill(work, p, cv::Scalar(85), &box, cv::Scalar(0), cv::Scalar(0), 4) == 0)
                continue;
            for (int y = box.y; y < box.y + box.height; ++y) {
                const uint8_t* w = work.ptr<uint8_t>(y);
                uint8_t* t = s.top.scanLine(y);
                for (int x = box.x; x < box.x + box.width; ++x)
                    if (w[x] == 85) {
                        t[3 * x] = static_cast<uint8_t>(std::lround(t[3 * x] * 0.8));
                        t[3 * x + 1] = static_cast<uint8_t>(std::lround(t[3 * x + 1] * 0.8));
                    }
            }
            ++found;
        }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * moveCount);
}

void BM_ours_fill(benchmark::State& state) {
    Tscene& s = scene();
    gfx::Bitmap work(viewW, viewH, gfx::PixelFormat::Pal8);
    int64_t filled = 0;
    for (auto _ : state)
        for (const cv::Point& p : s.moves) {
            for (int32_t y = 0; y < viewH; ++y)
                std::memcpy(work.scanLine(y), s.base.ptr<uint8_t>(y), viewW);
            gfx::DC dc(&work);
            dc.selectBrush(gfx::Brush::solid(0x0000FF));
            filled += dc.extFloodFill(p.x, p.y, 0xFFFFFF, gfx::FLOODFILLSURFACE) ? 1 : 0;
        }
    benchmark::DoNotOptimize(filled);
    state.SetItemsProcessed(state.iterations() * moveCount);
}

void BM_opencv_fill(benchmark::State& state) {
    Tscene& s = scene();
    cv::Mat work;
    int64_t filled = 0;
    for (auto _ : state)
        for (const cv::Point& p : s.moves) {
            s.base.copyTo(work);
            if (work.at<uint8_t>(p) == 255)
                filled += cv::floodFill(work, p, cv::Scalar(85), nullptr, cv::Scalar(0),
                                        cv::Scalar(0), 4) > 0
                              ? 1
                              : 0;
        }
    benchmark::DoNotOptimize(filled);
    state.SetItemsProcessed(state.iterations() * moveCount);
}

void BM_ours_brush(benchmark::State& state) {
    Tscene& s = scene();
    for (auto _ : state)
        for (const cv::Point& p : s.moves) {
            s.view.cursorx = p.x;
            s.view.cursory = p.y;
            s.brush->DrawBrush(s.view, brushRadius);
        }
    state.SetItemsProcessed(state.iterations() * moveCount);
}

void BM_opencv_brush(benchmark::State& state) {
    Tscene& s = scene();
    constexpr int k = 3;
    const cv::Rect raster(0, 0, s.brushBase.cols, s.brushBase.rows);
    cv::Mat work, outside;
    int64_t reached = 0;
    for (auto _ : state)
        for (const cv::Point& p : s.moves) {
            const cv::Rect screen =
                cv::Rect(p.x - brushRadius, p.y - brushRadius, 2 * brushRadius, 2 * brushRadius) &
                cv::Rect(0, 0, viewW, viewH);
            const cv::Rect q = cv::Rect(k * p.x - k * brushRadius, k * p.y - k * brushRadius,
                                        2 * k * brushRadius, 2 * k * brushRadius) &
                               raster;
            const cv::Point c(k * p.x - q.x, k * p.y - q.y);
            s.brushBase(q).copyTo(work);
            outside.create(q.height, q.width, CV_8UC1);
            outside.setTo(cv::Scalar(255));
            cv::circle(outside, c, k * brushRadius, cv::Scalar(0), cv::FILLED);
            work |= outside;
            if (c.x < 0 || c.y < 0 || c.x >= q.width || c.y >= q.height || work.at<uint8_t>(c) != 0)
                continue;
            cv::floodFill(work, c, cv::Scalar(128), nullptr, cv::Scalar(0), cv::Scalar(0), 4);
            for (int y = screen.y; y < screen.y + screen.height; ++y) {
                const int ry = (y - screen.y) * k;
                if (ry >= work.rows)
                    break;
                const uint8_t* w = work.ptr<uint8_t>(ry);
                uint8_t* t = s.top.scanLine(y);
                for (int x = screen.x; x < screen.x + screen.width; ++x) {
                    const int rx = (x - screen.x) * k;
                    if (rx >= work.cols || w[rx] != 128)
                        continue;
                    uint8_t* px = t + 3 * x;
                    px[0] = static_cast<uint8_t>(std::lround(px[0] + (0 - px[0]) * 0.35));
                    px[1] = static_cast<uint8_t>(std::lround(px[1] + (200 - px[1]) * 0.35));
                    px[2] = static_cast<uint8_t>(std::lround(px[2] + (255 - px[2]) * 0.35));
                    ++reached;
                }
            }
        }
    benchmark::DoNotOptimize(reached);
    state.SetItemsProcessed(state.iterations() * moveCount);
}

BENCHMARK(BM_ours_preview)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_opencv_preview)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ours_fill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_opencv_fill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ours_brush)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_opencv_brush)->Unit(benchmark::kMillisecond);

// Microseconds per mouse move, and OpenCV over ours.
void printTable(const bench::Times& ms) {
    std::printf("\n%-10s %14s %14s %16s\n", "per move", "ours (us)", "OpenCV (us)",
                "OpenCV / ours");
    for (const char* what : {"preview", "fill", "brush"}) {
        const double ours = ms[std::string("BM_ours_") + what] * 1000 / moveCount;
        const double peer = ms[std::string("BM_opencv_") + what] * 1000 / moveCount;
        std::printf("%-10s %14.1f %14.1f %16.2f\n", what, ours, peer,
                    bench::peerOverOurs(peer, ours));
    }
}

} // namespace

int main(int argc, char** argv) {
    return bench::runProgram(argc, argv, {.table = printTable});
}

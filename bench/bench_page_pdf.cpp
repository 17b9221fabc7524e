// Page PDFs. A page of 100 000 polygons: an A4 portrait page whose one map item covers the sheet
// at 1 : 25 000, its map drawn as 100 000 small filled polygons, rendered to a bitmap at 300 dpi
// (2480 x 3508) and written as a PDF, against cairo's PDF surface drawing the same polygons as
// vector paths on an A4 page in points and finishing the file. Both times include writing the
// file. Then the PDF writer on its own: a 7016 x 9921 bitmap (A3 at 600 dpi) written as a page,
// against cairo's PDF surface painting the same pixels from an image surface. After the runs a
// table gives each time and the peer's time over ours.
//
// --page_polygons=N sets the number of polygons.

#include "foundation/Tview.h"
#include "page/TPDF.h"
#include "page/Tfurniture.h"
#include "page/TmapBox.h"
#include "page/Tmapdata.h"
#include "page/Tpageitem.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "support/BenchSupport.h"

#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

namespace bench = qv::bench;
using qv::plat::gfx::Bitmap;
using qv::plat::gfx::PixelFormat;

constexpr double kPageW = 210; // mm, A4 portrait
constexpr double kPageH = 297;
constexpr int32_t kPagePixels = 2480; // 210 mm at 300 dpi
constexpr double kScale = 25000;
constexpr double kCentreX = 400000;
constexpr double kCentreY = 300000;
constexpr int32_t kBigW = 7016;
constexpr int32_t kBigH = 9921;
constexpr double kPointsPerMm = 72 / 25.4;

int32_t polygonCount = 100000;
std::string folder;

// One polygon in metres of the map with its fill colour (0x00BBGGRR).
struct Tshape {
    std::vector<double> x, y;
    int32_t colour = 0;
};

// Convex polygons of 3 to 8 corners, 10 to 40 m across (0.4 to 1.6 mm on the page), spread
// over the map's ground.
const std::vector<Tshape>& shapes() {
    static const std::vector<Tshape> all = [] {
        std::vector<Tshape> out;
        bench::XorShift next;
        const double groundW = kPageW * kScale / 1000;
        const double groundH = kPageH * kScale / 1000;
        for (int32_t i = 0; i < polygonCount; ++i) {
            Tshape s;
            const double cx =
                kCentreX - groundW / 2 + static_cast<double>(next() % 100000) / 100000 * groundW;
            const double cy =
                kCentreY - groundH / 2 + static_cast<double>(next() % 100000) / 100000 * groundH;
            const double r = 5 + static_cast<double>(next() % 16);
            const int n = 3 + static_cast<int>(next() % 6);
            const double a0 = static_cast<double>(next() % 360) * std::numbers::pi / 180;
            for (int k = 0; k < n; ++k) {
                const double a = a0 + 2 * std::numbers::pi * k / n;
                s.x.push_back(cx + r * std::cos(a));
                s.y.push_back(cy + r * std::sin(a));
            }
            s.colour = static_cast<int32_t>(next() & 0xFFFFFF);
            out.push_back(std::move(s));
        }
        return out;
    }();
    return all;
}

// The map drawer's call back: every polygon into the visible part of the map item, through the
// view's canvas, as a layer of filled polygons draws.
class TpolygonMap : public qv::plat::TObject {
public:
    void drawMap(qv::plat::TObject* sender) {
        auto* box = dynamic_cast<qv::TmapBox*>(sender);
        if (!box || !box->pendingView || !box->pendingView->canvas)
            return;
        qv::plat::gfx::Canvas& c = *box->pendingView->canvas;
        const qv::TRect& b = box->pendingBox;
        const double mp = box->pendingMp;
        const double ox = (b.left + b.right) / 2.0;
        const double oy = (b.top + b.bottom) / 2.0;
        c.pen().setStyle(qv::plat::gfx::TPenStyle::psClear);
        std::vector<qv::TPoint> pts;
        for (const Tshape& s : shapes()) {
            pts.clear();
            for (std::size_t k = 0; k < s.x.size(); ++k)
                pts.push_back(
                    {static_cast<int32_t>(std::nearbyint(ox + (s.x[k] - box->pendingX) / mp)),
                     static_cast<int32_t>(std::nearbyint(oy - (s.y[k] - box->pendingY) / mp))});
            c.brush().setColor(s.colour);
            c.polygon(pts);
        }
    }
};

// The page: A4 portrait, one map item over the whole sheet with no collar.
struct TpolygonPage {
    qv::Tfurniture f;
    TpolygonMap map;
    TpolygonPage() {
        qv::Tpageitem& root = *f.root;
        root.fwidth = kPageW;
        root.fheight = kPageH;
        qv::Tpageitem& item = *root.getItem(root.add(qv::piMap));
        item.leftmm = 0;
        item.topmm = 0;
        item.fwidth = kPageW;
        item.fheight = kPageH;
        qv::Tmapdata& m = *item.mapData;
        m.specifyCentre = true;
        m.specifyScale = true;
        m.centrex = kCentreX;
        m.centrey = kCentreY;
        m.scale = kScale;
        m.collarType = 0;
        f.onDrawMap = {&map, &TpolygonMap::drawMap};
    }
};

void pageOurs(benchmark::State& state) {
    const std::string file = folder + "/ours.pdf";
    for (auto _ : state) {
        TpolygonPage page;
        Bitmap bm;
        if (!page.f.saveToBitmap(bm, kPagePixels)) {
            state.SkipWithError(page.f.lasterror.c_str());
            return;
        }
        qv::TPDF pdf;
        pdf.BMtoPDF(bm, kPageW, file);
    }
}

// Finishes cairo's PDF (the file is written then) and frees the drawing and the surface; false,
// with the run marked failed, when cairo reports an error.
bool finishPdf(benchmark::State& state, cairo_t* cr, cairo_surface_t* surface) {
    cairo_status_t s = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    if (s == CAIRO_STATUS_SUCCESS)
        s = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (s == CAIRO_STATUS_SUCCESS)
        return true;
    state.SkipWithError(cairo_status_to_string(s));
    return false;
}

void pageCairo(benchmark::State& state) {
    const std::string file = folder + "/cairo.pdf";
    const double wPt = kPageW * kPointsPerMm;
    const double hPt = kPageH * kPointsPerMm;
    // Metres of the map to points of the page, y down from the page's top.
    const double ptPerMetre = 1000 / kScale * kPointsPerMm;
    const double groundW = kPageW * kScale / 1000;
    const double groundH = kPageH * kScale / 1000;
    const double west = kCentreX - groundW / 2;
    const double north = kCentreY + groundH / 2;
    for (auto _ : state) {
        cairo_surface_t* surface = cairo_pdf_surface_create(file.c_str(), wPt, hPt);
        cairo_t* cr = cairo_create(surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (const Tshape& s : shapes()) {
            for (std::size_t k = 0; k < s.x.size(); ++k) {
                const double px = (s.x[k] - west) * ptPerMetre;
                const double py = (north - s.y[k]) * ptPerMetre;
                if (k == 0)
                    cairo_move_to(cr, px, py);
                else
                    cairo_line_to(cr, px, py);
            }
            cairo_close_path(cr);
            cairo_set_source_rgb(cr, (s.colour & 0xFF) / 255.0, ((s.colour >> 8) & 0xFF) / 255.0,
                                 ((s.colour >> 16) & 0xFF) / 255.0);
            cairo_fill(cr);
        }
        if (!finishPdf(state, cr, surface))
            return;
    }
}

// The large bitmap's pixels: bands of colour with a fine texture, so that the compressor has
// work to do as on a map page.
uint8_t bigByte(int32_t x, int32_t y, int32_t channel) {
    const uint32_t v = static_cast<uint32_t>(x / 40 * 37 + y / 30 * 91 + channel * 53) +
                       static_cast<uint32_t>(((x * 7) ^ (y * 13)) & 15);
    return static_cast<uint8_t>(v);
}

const Bitmap& bigBitmap() {
    static const Bitmap bm = [] {
        Bitmap b(kBigW, kBigH, PixelFormat::Bgr24);
        for (int32_t y = 0; y < kBigH; ++y) {
            uint8_t* row = b.scanLine(y);
            for (int32_t x = 0; x < kBigW; ++x)
                for (int32_t c = 0; c < 3; ++c)
                    row[x * 3 + c] = bigByte(x, y, c);
        }
        return b;
    }();
    return bm;
}

void bitmapOurs(benchmark::State& state) {
    const Bitmap& bm = bigBitmap();
    const std::string file = folder + "/big_ours.pdf";
    for (auto _ : state) {
        qv::TPDF pdf;
        pdf.BMtoPDF(bm, 297, file);
    }
}

void bitmapCairo(benchmark::State& state) {
    // The same pixels as a cairo image (32-bit, the layout cairo takes), made outside the timing.
    const Bitmap& bm = bigBitmap();
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kBigW, kBigH);
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int32_t y = 0; y < kBigH; ++y) {
        const uint8_t* src = bm.scanLine(y);
        auto* dst = reinterpret_cast<uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int32_t x = 0; x < kBigW; ++x)
            dst[x] = static_cast<uint32_t>(src[x * 3]) |
                     (static_cast<uint32_t>(src[x * 3 + 1]) << 8) |
                     (static_cast<uint32_t>(src[x * 3 + 2]) << 16);
    }
    cairo_surface_mark_dirty(image);
    const std::string file = folder + "/big_cairo.pdf";
    const double wPt = 297 * kPointsPerMm;
    const double hPt = wPt * kBigH / kBigW;
    for (auto _ : state) {
        cairo_surface_t* surface = cairo_pdf_surface_create(file.c_str(), wPt, hPt);
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, wPt / kBigW, hPt / kBigH);
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_paint(cr);
        if (!finishPdf(state, cr, surface))
            break;
    }
    cairo_surface_destroy(image);
}

std::string pageName() {
    return "page_" + std::to_string(polygonCount);
}

void registerAll() {
    benchmark::RegisterBenchmark((pageName() + "/ours").c_str(), pageOurs)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((pageName() + "/cairo").c_str(), pageCairo)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("bitmap_7016x9921/ours", bitmapOurs)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("bitmap_7016x9921/cairo", bitmapCairo)
        ->Unit(benchmark::kMillisecond);
}

void printTable(const bench::Times& ms) {
    const std::string n = pageName();
    bench::printPairs(
        "A4 page of " + std::to_string(polygonCount) +
            " polygons rendered at 300 dpi and written as a PDF, against cairo's PDF surface "
            "drawing them; a 7016 x 9921 bitmap written as a PDF, against cairo painting it",
        "ms",
        {{"polygon page to PDF", ms[n + "/ours"], ms[n + "/cairo"]},
         {"7016 x 9921 bitmap to PDF", ms["bitmap_7016x9921/ours"], ms["bitmap_7016x9921/cairo"]}});
}

} // namespace

int main(int argc, char** argv) {
    polygonCount = bench::takeCount(argc, argv, "--page_polygons=", polygonCount);
    registerAll();
    return bench::runProgram(argc, argv,
                             {.folder = "qv_bench_page_pdf",
                              .setUp =
                                  [](const std::string& f) {
                                      folder = f;
                                      return !shapes().empty();
                                  },
                              .table = printTable});
}

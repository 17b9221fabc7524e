// Colour regions to polygons against GDAL on the same raster.
//
// A classified 8-bit raster of 2000 x 2000 pixels: 600 random rectangles of 4 to 120 pixels a
// side in 6 classes over a background class (the shapes a land-cover classification gives).
// Ours: Tr2v.simple with polygons and the image border; the peer: GDALPolygonize (4-connected)
// of a MEM dataset holding the same values into a Memory layer. Each is timed as the median of
// three runs; the table gives milliseconds and peer / ours (above 1: we are faster).

#include "foundation/Tos.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Bitmap.h"
#include "raster/draw/Tr2v.h"

#include <gdal.h>
#include <gdal_alg.h>
#include <ogr_api.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

double median3(const std::function<double()>& run) {
    double t[3] = {run(), run(), run()};
    std::sort(t, t + 3);
    return t[1];
}

} // namespace

int main() {
    qv::os = new qv::Tos();
    qv::trig = new qv::Ttrig();
    qv::lineman = new qv::TlineMan();
    const int w = 2000, h = 2000;
    std::vector<uint8_t> values(static_cast<size_t>(w) * h, 0);
    std::mt19937 rng(2026);
    std::uniform_int_distribution<int> px(0, w - 1), side(4, 120), cls(1, 6);
    for (int i = 0; i < 600; ++i) {
        const int x0 = px(rng), y0 = px(rng), sw = side(rng), sh = side(rng);
        const auto c = static_cast<uint8_t>(cls(rng));
        for (int y = y0; y < std::min(h, y0 + sh); ++y)
            for (int x = x0; x < std::min(w, x0 + sw); ++x)
                values[static_cast<size_t>(y) * w + x] = c;
    }
    qv::plat::gfx::Bitmap bm(w, h, qv::plat::gfx::PixelFormat::Pal8);
    for (int y = 0; y < h; ++y)
        std::copy_n(values.data() + static_cast<size_t>(y) * w, w, bm.scanLine(y));

    size_t ourCount = 0;
    const double ours = median3([&] {
        qv::Tr2v r;
        r.asPolys = true;
        r.withBounds = true;
        qv::TgobArray g;
        const auto t0 = clock_type::now();
        if (!r.simple(bm, 400000, 300000, 5, g))
            std::fprintf(stderr, "Tr2v.simple failed\n");
        ourCount = static_cast<size_t>(g.getcount());
        return std::chrono::duration<double>(clock_type::now() - t0).count();
    });

    GDALAllRegister();
    GDALDriverH mem = GDALGetDriverByName("MEM");
    GDALDatasetH ds = GDALCreate(mem, "", w, h, 1, GDT_Byte, nullptr);
    double gt[6] = {400000, 5, 0, 300000, 0, -5};
    GDALSetGeoTransform(ds, gt);
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    if (GDALRasterIO(band, GF_Write, 0, 0, w, h, values.data(), w, h, GDT_Byte, 0, 0) != CE_None)
        std::fprintf(stderr, "GDALRasterIO failed\n");
    GDALDriverH vmem = GDALGetDriverByName("Memory");
    long long peerCount = 0;
    const double peer = median3([&] {
        GDALDatasetH vds = GDALCreate(vmem, "", 0, 0, 0, GDT_Unknown, nullptr);
        OGRLayerH layer = GDALDatasetCreateLayer(vds, "p", nullptr, wkbPolygon, nullptr);
        OGRFieldDefnH field = OGR_Fld_Create("DN", OFTInteger);
        OGR_L_CreateField(layer, field, TRUE);
        OGR_Fld_Destroy(field);
        const auto t0 = clock_type::now();
        GDALPolygonize(band, nullptr, layer, 0, nullptr, nullptr, nullptr);
        const double t = std::chrono::duration<double>(clock_type::now() - t0).count();
        peerCount = OGR_L_GetFeatureCount(layer, TRUE);
        GDALClose(vds);
        return t;
    });
    GDALClose(ds);

    std::printf("colour regions of a 2000 x 2000 classified raster (%zu polygons, GDAL %lld)\n",
                ourCount, peerCount);
    std::printf("%-24s %10s %12s\n", "method", "ms", "peer / ours");
    std::printf("%-24s %10.1f %12.2f\n", "Tr2v.simple", ours * 1000, peer / ours);
    std::printf("%-24s %10.1f %12s\n", "GDALPolygonize", peer * 1000, "");
    return 0;
}

// Colour regions to polygons, and rectification from four control points, against GDAL on the
// same rasters.
//
// A classified 8-bit raster of 2000 x 2000 pixels: 600 random rectangles of 4 to 120 pixels a
// side in 6 classes over a background class (the shapes a land-cover classification gives).
// Ours: Tr2v.simple with polygons and the image border; the peer: GDALPolygonize (4-connected)
// of a MEM dataset holding the same values into a Memory layer. The two run in turn, five times
// each, so that a change in the machine's load falls on both; each is given as the median of its
// five runs, of wall time and of the program's processor time; the table gives milliseconds and
// peer / ours for both (above 1: we are faster).
//
// Rectification: a 24-bit image of 4000 x 3000 pixels and four control points of a frame turned
// by 25 degrees at 1.5 m a pixel. Ours: TBMoperations.fourcorners, which also writes the result
// as a BMP with its world file into the scratch folder; the peer: GDALWarp (first-order GCP
// transform, nearest neighbour) of a MEM dataset with the same GCPs into a MEM dataset, without
// writing a file.

#include "bitmap/Tbm24.h"
#include "foundation/Tos.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Bitmap.h"
#include "raster/draw/TBMoperations.h"
#include "raster/draw/Tr2v.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal.h>
#include <gdal_alg.h>
#include <gdalwarper.h>
#include <ogr_api.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <time.h>
#include <unistd.h>

namespace {

using clock_type = std::chrono::steady_clock;

double median3(const std::function<double()>& run) {
    double t[3] = {run(), run(), run()};
    std::sort(t, t + 3);
    return t[1];
}

// Seconds of processor time the program has used.
double processorSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Wall and processor seconds of a run.
struct Timed {
    double wall = 0;
    double cpu = 0;
};
class Stopwatch {
public:
    Stopwatch() : wall_(clock_type::now()), cpu_(processorSeconds()) {}
    [[nodiscard]] Timed elapsed() const {
        return {std::chrono::duration<double>(clock_type::now() - wall_).count(),
                processorSeconds() - cpu_};
    }

private:
    clock_type::time_point wall_;
    double cpu_;
};
// Ours and the peer run in turn, `rounds` times each: the median of each kind of time of each.
std::pair<Timed, Timed> alternatingMedians(const std::function<Timed()>& ours,
                                           const std::function<Timed()>& peer, int rounds) {
    std::vector<double> wall[2], cpu[2];
    for (int k = 0; k < rounds; ++k)
        for (int side = 0; side < 2; ++side) {
            const Timed t = side == 0 ? ours() : peer();
            wall[side].push_back(t.wall);
            cpu[side].push_back(t.cpu);
        }
    const auto median = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    return {{median(wall[0]), median(cpu[0])}, {median(wall[1]), median(cpu[1])}};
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
    const auto ourRun = [&] {
        qv::Tr2v r;
        r.asPolys = true;
        r.withBounds = true;
        qv::TgobArray g;
        const Stopwatch watch;
        if (!r.simple(bm, 400000, 300000, 5, g))
            std::fprintf(stderr, "Tr2v.simple failed\n");
        const Timed t = watch.elapsed();
        ourCount = static_cast<size_t>(g.getcount());
        return t;
    };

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
    const auto peerRun = [&] {
        GDALDatasetH vds = GDALCreate(vmem, "", 0, 0, 0, GDT_Unknown, nullptr);
        OGRLayerH layer = GDALDatasetCreateLayer(vds, "p", nullptr, wkbPolygon, nullptr);
        OGRFieldDefnH field = OGR_Fld_Create("DN", OFTInteger);
        OGR_L_CreateField(layer, field, TRUE);
        OGR_Fld_Destroy(field);
        const Stopwatch watch;
        GDALPolygonize(band, nullptr, layer, 0, nullptr, nullptr, nullptr);
        const Timed t = watch.elapsed();
        peerCount = OGR_L_GetFeatureCount(layer, TRUE);
        GDALClose(vds);
        return t;
    };
    const auto [ours, peer] = alternatingMedians(ourRun, peerRun, 5);
    GDALClose(ds);

    std::printf("colour regions of a 2000 x 2000 classified raster (%zu polygons, GDAL %lld)\n",
                ourCount, peerCount);
    std::printf("%-24s %10s %12s %10s %12s\n", "method", "ms", "peer / ours", "cpu ms",
                "peer / ours");
    std::printf("%-24s %10.1f %12.2f %10.1f %12.2f\n", "Tr2v.simple", ours.wall * 1000,
                peer.wall / ours.wall, ours.cpu * 1000, peer.cpu / ours.cpu);
    std::printf("%-24s %10.1f %12s %10.1f %12s\n", "GDALPolygonize", peer.wall * 1000, "",
                peer.cpu * 1000, "");

    // Rectification.
    const int iw = 4000, ih = 3000;
    qv::Tbm24 image;
    image.setsize(iw, ih);
    std::vector<uint8_t> planes(static_cast<size_t>(iw) * ih * 3);
    for (int y = 0; y < ih; ++y) {
        uint8_t* row = image.rowPt(y);
        for (int x = 0; x < iw; ++x) {
            const auto r = static_cast<uint8_t>(x / 16 * 37), g = static_cast<uint8_t>(y / 16 * 53),
                       b = static_cast<uint8_t>((x + y) / 32 * 11);
            row[3 * x] = b;
            row[3 * x + 1] = g;
            row[3 * x + 2] = r;
            const size_t at = static_cast<size_t>(y) * iw + x;
            planes[at] = r;
            planes[static_cast<size_t>(iw) * ih + at] = g;
            planes[2 * static_cast<size_t>(iw) * ih + at] = b;
        }
    }
    const double turn = 25 * 3.14159265358979323846 / 180, mpp = 1.5;
    const int cpx[4] = {100, iw - 100, iw - 100, 100};
    const int cpy[4] = {80, 80, ih - 80, ih - 80};
    qv::TBMoperations op;
    GDAL_GCP gcps[4];
    std::string ids[4];
    for (int k = 0; k < 4; ++k) {
        const double u = cpx[k] * mpp, v = -cpy[k] * mpp;
        op.cp[k].xi = cpx[k];
        op.cp[k].yi = cpy[k];
        op.cp[k].x = 420000 + u * std::cos(turn) - v * std::sin(turn);
        op.cp[k].y = 310000 + u * std::sin(turn) + v * std::cos(turn);
        ids[k] = std::to_string(k);
        gcps[k].pszId = ids[k].data();
        gcps[k].pszInfo = ids[k].data();
        gcps[k].dfGCPPixel = cpx[k];
        gcps[k].dfGCPLine = cpy[k];
        gcps[k].dfGCPX = op.cp[k].x;
        gcps[k].dfGCPY = op.cp[k].y;
        gcps[k].dfGCPZ = 0;
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string out = std::string(tmp ? tmp : "/tmp") + "/bench_rectified_" +
                            std::to_string(static_cast<long>(::getpid())) + ".bmp";
    const double oursWarp = median3([&] {
        const auto t0 = clock_type::now();
        if (!op.fourcorners(image, out))
            std::fprintf(stderr, "fourcorners failed\n");
        return std::chrono::duration<double>(clock_type::now() - t0).count();
    });
    std::remove(out.c_str());
    for (const char* ext : {".bpw", ".bmp.aux.xml"})
        std::remove((out.substr(0, out.size() - 4) + ext).c_str());

    GDALDatasetH src = GDALCreate(mem, "", iw, ih, 3, GDT_Byte, nullptr);
    if (GDALDatasetRasterIO(src, GF_Write, 0, 0, iw, ih, planes.data(), iw, ih, GDT_Byte, 3,
                            nullptr, 0, 0, 0) != CE_None)
        std::fprintf(stderr, "GDALDatasetRasterIO failed\n");
    GDALSetGCPs(src, 4, gcps, "");
    const double peerWarp = median3([&] {
        const auto t0 = clock_type::now();
        char** to = CSLSetNameValue(nullptr, "MAX_GCP_ORDER", "1");
        void* transform = GDALCreateGenImgProjTransformer2(src, nullptr, to);
        double ogt[6];
        int ow = 0, oh = 0;
        GDALSuggestedWarpOutput(src, GDALGenImgProjTransform, transform, ogt, &ow, &oh);
        GDALDatasetH dst = GDALCreate(mem, "", ow, oh, 3, GDT_Byte, nullptr);
        GDALSetGeoTransform(dst, ogt);
        GDALSetGenImgProjTransformerDstGeoTransform(transform, ogt);
        GDALWarpOptions* wo = GDALCreateWarpOptions();
        wo->hSrcDS = src;
        wo->hDstDS = dst;
        wo->eResampleAlg = GRA_NearestNeighbour;
        wo->nBandCount = 3;
        wo->panSrcBands = static_cast<int*>(CPLMalloc(sizeof(int) * 3));
        wo->panDstBands = static_cast<int*>(CPLMalloc(sizeof(int) * 3));
        for (int b = 0; b < 3; ++b)
            wo->panSrcBands[b] = wo->panDstBands[b] = b + 1;
        wo->pfnTransformer = GDALGenImgProjTransform;
        wo->pTransformerArg = transform;
        GDALWarpOperationH warp = GDALCreateWarpOperation(wo);
        GDALChunkAndWarpImage(warp, 0, 0, ow, oh);
        const double t = std::chrono::duration<double>(clock_type::now() - t0).count();
        GDALDestroyWarpOperation(warp);
        GDALDestroyWarpOptions(wo);
        GDALDestroyGenImgProjTransformer(transform);
        CSLDestroy(to);
        GDALClose(dst);
        return t;
    });
    GDALClose(src);
    std::printf("\nrectification of a 4000 x 3000 image from four control points\n");
    std::printf("%-24s %10s %12s\n", "method", "ms", "peer / ours");
    std::printf("%-24s %10.1f %12.2f\n", "fourcorners (and save)", oursWarp * 1000,
                peerWarp / oursWarp);
    std::printf("%-24s %10.1f %12s\n", "GDALWarp", peerWarp * 1000, "");
    return 0;
}

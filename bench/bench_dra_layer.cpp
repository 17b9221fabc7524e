// Opening a drawing as a drawing layer does, against OGR reading the same polygons from a
// GeoPackage: a jittered grid of small polygons (four corners and the closing vertex, each cell
// with a caption and two attribute values), 100 000 of them unless --layer_objects=N says.
//
//   whole/taken   - r_Dra::ReadDra, what a drawing layer runs on opening: the lazy reader indexes
//                   the file and decodes every object, and the collection takes the decoded
//                   objects over;
//   whole/copied  - the same through TreadDra2::copyTo, which copies every decoded object into
//                   the collection (what opening cost before the objects were taken over);
//   lazy/index    - TreadDra2.Open alone: what a layer drawn through the index holds before any
//                   object is read;
//   whole/OGR     - OGR opens the GeoPackage and reads every feature with its geometry.
//
// After the table, the peak resident bytes a whole read adds per object, each read in a program
// of its own: ours opening the drawing, OGR keeping every feature of the GeoPackage.
// Each run also reports `bytes/object`: the heap the opened drawing holds (glibc's count of bytes
// in use, after minus before) over the object count; for whole/copied it is the peak, while the
// reader and the copy both live. The table after the runs gives each method's median processor
// time and the peer's over it (peer time / ours).

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TreadDra2.h"
#include "objects/TwriteDra.h"
#include "objects/r_DraFile.h"
#include "platform/sys/TStringList.h"
#include "support/BenchSupport.h"
#include "support/GpkgPeer.h"
#include "support/OgrRead.h"
#include "support/PeakMemory.h"

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <malloc.h>
#include <ogr_api.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace bench = qv::bench;

int32_t layerObjects = 100000;
std::string draFile;
std::string gpkgFile;

std::size_t heapInUse() {
    return mallinfo2().uordblks;
}

// Cell (q, r) of the grid: a quadrilateral whose corners are shared with the neighbouring cells
// and moved by up to 30 % of a cell, the way a field or parcel map tiles its area.
bool makeFiles() {
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(layerObjects))));
    constexpr double cell = 20.0;
    std::mt19937 rnd(79);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    std::vector<qv::xyrec> corners(static_cast<std::size_t>((side + 1) * (side + 1)));
    for (int r = 0; r <= side; ++r)
        for (int q = 0; q <= side; ++q)
            corners[static_cast<std::size_t>(r * (side + 1) + q)] = {
                400000 + (q + jitter(rnd)) * cell, 300000 + (r + jitter(rnd)) * cell};
    auto corner = [&](int q, int r) {
        return corners[static_cast<std::size_t>(r * (side + 1) + q)];
    };

    qv::TgobArray g;
    g.addColumn("parcel", "", 1);
    g.addColumn("crop", "", 1);
    bench::GpkgWriter gpkg(gpkgFile, "parcels", wkbPolygon,
                           {{"caption", OFTString}, {"parcel", OFTString}, {"crop", OFTString}});
    if (!gpkg.ok())
        return false;
    qv::TwriteDra w;
    if (!w.start(draFile))
        return false;
    qv::Tgob gob;
    for (int32_t k = 0; k < layerObjects; ++k) {
        const int q = k % side;
        const int r = k / side;
        const qv::Txyvalues ring = {corner(q, r), corner(q + 1, r), corner(q + 1, r + 1),
                                    corner(q, r + 1), corner(q, r)};
        const std::string caption = "P" + std::to_string(k);
        const std::string values[2] = {std::to_string(100000 + k), k % 3 == 0 ? "wheat" : "grass"};
        gob.clear();
        gob.fobtype = qv::obPolygon;
        gob.xy.assign(1, ring);
        gob.fcaption = caption;
        gob.uid = static_cast<uint32_t>(k);
        gob.dataid = static_cast<uint32_t>(k + 1);
        qv::TgobValues& list = gob.getDataList();
        list.clear();
        for (const std::string& v : values)
            list.add(v);
        if (!w.writeGob(gob))
            return false;

        if (!gpkg.add({caption, values[0], values[1]}, ring, true))
            return false;
    }
    gpkg.close();
    return w.writeColumns(g) && w.finish();
}

void perObject(benchmark::State& state, std::size_t bytes) {
    state.counters["bytes/object"] =
        static_cast<double>(bytes) / static_cast<double>(std::max(1, layerObjects));
}

void BM_Taken(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        qv::TgobArray g;
        if (!qv::r_Dra::ReadDra(g, draFile))
            state.SkipWithError("cannot read the drawing");
        bytes = heapInUse() - before;
        benchmark::DoNotOptimize(g.count());
    }
    perObject(state, bytes);
}
void BM_Copied(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        qv::TgobArray g;
        {
            qv::TreadDra2 reader;
            if (!reader.Open(draFile))
                state.SkipWithError("cannot open the drawing");
            reader.copyTo(g);
            bytes = heapInUse() - before;
        }
        benchmark::DoNotOptimize(g.count());
    }
    perObject(state, bytes);
}
void BM_Index(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        qv::TreadDra2 reader;
        if (!reader.Open(draFile))
            state.SkipWithError("cannot open the drawing");
        bytes = heapInUse() - before;
        benchmark::DoNotOptimize(reader.getcnt());
    }
    perObject(state, bytes);
}
void BM_Ogr(benchmark::State& state) {
    for (auto _ : state) {
        GDALDatasetH ds = GDALOpenEx(gpkgFile.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr,
                                     nullptr, nullptr);
        OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
        double total = 0;
        OGRFeatureH f = nullptr;
        while ((f = OGR_L_GetNextFeature(layer)) != nullptr) {
            OGRGeometryH ring = OGR_G_GetGeometryRef(OGR_F_GetGeometryRef(f), 0);
            for (int i = 0; ring && i < OGR_G_GetPointCount(ring); ++i)
                total += OGR_G_GetX(ring, i);
            total += static_cast<double>(OGR_F_GetFieldAsString(f, 0)[0]);
            OGR_F_Destroy(f);
        }
        GDALClose(ds);
        benchmark::DoNotOptimize(total);
    }
}

BENCHMARK(BM_Taken)->Name("whole/taken")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copied)->Name("whole/copied")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Index)->Name("lazy/index")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ogr)->Name("whole/OGR")->Unit(benchmark::kMillisecond);

// Every repetition's processor time (ms) and bytes per object, by method: on a shared machine the
// wall clock counts other programs' turns, the processor time only ours.
std::map<std::string, std::vector<double>> cpuMs;
std::map<std::string, double> bytesPerObject;

std::optional<double> keep(const benchmark::BenchmarkReporter::Run& r) {
    const std::string name = bench::RatioReporter::runName(r);
    cpuMs[name].push_back(r.GetAdjustedCPUTime());
    const auto b = r.counters.find("bytes/object");
    if (b != r.counters.end())
        bytesPerObject[name] = b->second.value;
    return std::nullopt;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double fastest(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

// Each method's median and fastest processor time, the peer's over ours for both (above 1: we
// are faster), and the bytes each object holds. On a loaded machine a repetition now and then
// takes many times the others; the fastest is the one least disturbed.
void printTable(const bench::Times&) {
    const std::vector<double>& peer = cpuMs["whole/OGR"];
    std::printf("\n%d small polygons opened as a layer (processor ms over %zu repetitions)\n"
                "%-14s %10s %10s %12s %12s %14s\n",
                layerObjects, peer.size(), "method", "median", "fastest", "peer/ours med",
                "peer/ours min", "bytes/object");
    for (const auto& [name, times] : cpuMs) {
        const auto b = bytesPerObject.find(name);
        std::printf("%-14s %10.1f %10.1f %12.2f %12.2f %14.0f\n", name.c_str(), median(times),
                    fastest(times), bench::peerOverOurs(median(peer), median(times)),
                    bench::peerOverOurs(fastest(peer), fastest(times)),
                    b != bytesPerObject.end() ? b->second : 0.0);
    }
    bench::printBytesPerObject("the drawing opened whole", draFile, {"ours"});
    bench::printBytesPerObject("the GeoPackage read whole", gpkgFile, {"ogr_kept"});
}

// The whole readings whose memory is measured, each in a program of its own.
const bench::PeakReaders peakReaders = {{"ours",
                                         [](const std::string& file) {
                                             qv::TgobArray g;
                                             return qv::r_Dra::ReadDra(g, file)
                                                        ? static_cast<std::size_t>(g.getcount())
                                                        : std::size_t{0};
                                         }},
                                        {"ogr_kept", bench::ogrKeepAll}};

bool setUp(const std::string& folder) {
    qv::os = new qv::Tos();
    GDALAllRegister();
    draFile = folder + "/parcels.dra";
    gpkgFile = folder + "/parcels.gpkg";
    if (!makeFiles()) {
        std::fprintf(stderr, "cannot write the files in %s\n", folder.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (const auto status = bench::peakChild(argc, argv, peakReaders, bench::startServicesAndGdal))
        return *status;
    layerObjects = bench::takeCount(argc, argv, "--layer_objects=", layerObjects);
    return bench::runProgram(argc, argv,
                             {.folder = "qv_bench_dra_layer",
                              .setUp = setUp,
                              .tearDown = [] { qv::r_base::finalization(); },
                              .table = printTable,
                              .figure = keep});
}

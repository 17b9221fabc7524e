// Reading a drawing file against reading the same objects from a GeoPackage through OGR: 1 000 000
// objects (polygons of 20 vertices and lines of 8, alternately) with five attribute columns,
// spread over a square of 100 km. Three tasks, each timed for both:
//   open   - open and index the file; OGR opens the GeoPackage and counts its features;
//   all    - every object with its geometry and attributes (the lazy reader's getOb loop and
//            TfastDra.getNext; OGR's GetNextFeature loop);
//   box    - the objects in a box of 1 % of the area (the lazy reader opened clipped to the box;
//            OGR with SetSpatialFilterRect, which uses the GeoPackage's R-tree).
// After the runs a table gives each method's time and its ratio to ours for the same task.
//
// --dra_objects=N sets the number of objects (1 000 000 when not given).

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/TfastDra.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TreadDra2.h"
#include "objects/TwriteDra.h"
#include "platform/sys/TStringList.h"
#include "support/BenchSupport.h"
#include "support/GpkgPeer.h"

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <ogr_api.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

namespace bench = qv::bench;

constexpr int32_t kColumns = 5;
constexpr double kSide = 100000.0;
int32_t benchObjects = 1000000;
std::string draFile;
std::string gpkgFile;
// The box of 1 % of the area, in the middle.
constexpr double bx1 = 45000, by1 = 45000, bx2 = 55000, by2 = 55000;

bench::XorShift next;

// Object k: a polygon (even k) or a line (odd k) near a random centre, with its five values.
void makeObject(int32_t k, qv::TpolyXyValues& parts, std::vector<std::string>& values) {
    const double cx = static_cast<double>(next() % 100000000) / 1000.0;
    const double cy = static_cast<double>(next() % 100000000) / 1000.0;
    qv::Txyvalues ring;
    if (k % 2 == 0) {
        for (int i = 0; i < 19; ++i) {
            const double a = i * 2 * M_PI / 19;
            ring.push_back({cx + 40 * std::cos(a), cy + 40 * std::sin(a)});
        }
        ring.push_back(ring.front());
    } else {
        for (int i = 0; i < 8; ++i)
            ring.push_back({cx + 10.0 * i, cy + ((i % 2) != 0 ? 15.0 : 0.0)});
    }
    parts.assign(1, ring);
    values = {"Road " + std::to_string(next() % 100000), std::to_string(next() % 1000000),
              std::to_string(static_cast<double>(next() % 100000) / 100.0),
              (next() % 2) != 0 ? "1" : "0", "2024-0" + std::to_string(1 + next() % 9) + "-15"};
}

bool makeFiles() {
    qv::TgobArray g;
    const char* names[kColumns] = {"name", "count", "area", "open", "date"};
    const uint32_t types[kColumns] = {1, 2, 3, 5, 9};
    for (int c = 0; c < kColumns; ++c)
        g.addColumn(names[c], "", types[c]);

    const OGRFieldType ogrTypes[kColumns] = {OFTString, OFTInteger, OFTReal, OFTInteger, OFTString};
    std::vector<bench::GpkgWriter::Field> fields;
    for (int c = 0; c < kColumns; ++c)
        fields.push_back({names[c], ogrTypes[c]});
    bench::GpkgWriter gpkg(gpkgFile, "objects", wkbUnknown, fields);
    if (!gpkg.ok())
        return false;

    qv::TwriteDra w;
    if (!w.start(draFile))
        return false;
    qv::Tgob gob;
    qv::TpolyXyValues parts;
    std::vector<std::string> values;
    for (int32_t k = 0; k < benchObjects; ++k) {
        makeObject(k, parts, values);
        gob.clear();
        gob.fobtype = k % 2 == 0 ? qv::obPolygon : qv::obLine;
        gob.xy = parts;
        gob.uid = static_cast<uint32_t>(k);
        gob.dataid = static_cast<uint32_t>(k + 1);
        qv::TgobValues& list = gob.getDataList();
        list.clear();
        for (const std::string& v : values)
            list.add(v);
        if (!w.writeGob(gob))
            return false;

        if (!gpkg.add(values, parts[0], k % 2 == 0))
            return false;
    }
    gpkg.close();
    return w.writeColumns(g) && w.finish();
}

// Touches what a caller uses of an object: every vertex and every value.
std::size_t touch(const qv::Tgob& gob) {
    std::size_t total = 0;
    for (const qv::Txyvalues& part : gob.xy)
        for (const qv::xyrec& v : part)
            total += static_cast<std::size_t>(v.x + v.y);
    if (gob.fdataList)
        for (int c = 0; c < gob.fdataList->count(); ++c)
            total += (*gob.fdataList)[c].size();
    return total;
}

std::size_t touchOgr(OGRFeatureH f) {
    std::size_t total = 0;
    OGRGeometryH g = OGR_F_GetGeometryRef(f);
    if (g && OGR_G_GetGeometryType(g) == wkbPolygon)
        g = OGR_G_GetGeometryRef(g, 0);
    if (g)
        for (int i = 0; i < OGR_G_GetPointCount(g); ++i)
            total += static_cast<std::size_t>(OGR_G_GetX(g, i) + OGR_G_GetY(g, i));
    for (int c = 0; c < kColumns; ++c)
        total += std::strlen(OGR_F_GetFieldAsString(f, c));
    return total;
}

// The lazy reader's loop frees each object after use, as the renderer does for large files.
std::size_t readLazy(qv::TreadDra2& r) {
    std::size_t total = 0;
    for (int32_t i = 0; i < r.getcnt(); ++i) {
        qv::Tgob* gob = r.getOb(i);
        if (!gob)
            continue;
        total += touch(*gob);
        delete gob;
        r.g->putSlot(i, nullptr);
    }
    return total;
}

void BM_DraOpen(benchmark::State& state) {
    for (auto _ : state) {
        qv::TreadDra2 r;
        r.Open(draFile);
        benchmark::DoNotOptimize(r.getcnt());
    }
}
void BM_GpkgOpen(benchmark::State& state) {
    for (auto _ : state) {
        GDALDatasetH ds = GDALOpenEx(gpkgFile.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr,
                                     nullptr, nullptr);
        benchmark::DoNotOptimize(OGR_L_GetFeatureCount(GDALDatasetGetLayer(ds, 0), TRUE));
        GDALClose(ds);
    }
}
void BM_DraAll(benchmark::State& state) {
    for (auto _ : state) {
        qv::TreadDra2 r;
        r.Open(draFile);
        benchmark::DoNotOptimize(readLazy(r));
    }
}
void BM_FastDraAll(benchmark::State& state) {
    for (auto _ : state) {
        qv::TfastDra f;
        f.Open(draFile);
        f.returnToStart();
        qv::Tgob gob;
        std::size_t total = 0;
        while (f.getNext(gob))
            total += touch(gob);
        benchmark::DoNotOptimize(total);
    }
}
void BM_GpkgAll(benchmark::State& state) {
    for (auto _ : state) {
        GDALDatasetH ds = GDALOpenEx(gpkgFile.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr,
                                     nullptr, nullptr);
        OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
        std::size_t total = 0;
        OGRFeatureH f = nullptr;
        while ((f = OGR_L_GetNextFeature(layer)) != nullptr) {
            total += touchOgr(f);
            OGR_F_Destroy(f);
        }
        GDALClose(ds);
        benchmark::DoNotOptimize(total);
    }
}
void BM_DraBox(benchmark::State& state) {
    for (auto _ : state) {
        qv::TreadDra2 r;
        r.Open(draFile, bx1, by1, bx2, by2);
        benchmark::DoNotOptimize(readLazy(r));
    }
}
void BM_GpkgBox(benchmark::State& state) {
    for (auto _ : state) {
        GDALDatasetH ds = GDALOpenEx(gpkgFile.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr,
                                     nullptr, nullptr);
        OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
        OGR_L_SetSpatialFilterRect(layer, bx1, by1, bx2, by2);
        std::size_t total = 0;
        OGRFeatureH f = nullptr;
        while ((f = OGR_L_GetNextFeature(layer)) != nullptr) {
            total += touchOgr(f);
            OGR_F_Destroy(f);
        }
        GDALClose(ds);
        benchmark::DoNotOptimize(total);
    }
}

BENCHMARK(BM_DraOpen)->Name("open/TreadDra2.Open")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GpkgOpen)->Name("open/OGR open+count")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DraAll)->Name("all/TreadDra2.getOb")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastDraAll)->Name("all/TfastDra.getNext")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GpkgAll)->Name("all/OGR GetNextFeature")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DraBox)->Name("box/TreadDra2 clipped")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GpkgBox)->Name("box/OGR SetSpatialFilterRect")->Unit(benchmark::kMillisecond);

// Each method's time, and its time over our first method's for the same task.
void printTable(const bench::Times& ms) {
    const std::map<std::string, std::string> ours = {{"open", "open/TreadDra2.Open"},
                                                     {"all", "all/TreadDra2.getOb"},
                                                     {"box", "box/TreadDra2 clipped"}};
    bench::printPeerTable(std::to_string(benchObjects) + " objects, " + std::to_string(kColumns) +
                              " columns",
                          ms.byName(), "ms", [&ours](const std::string& name) {
                              const auto o = ours.find(name.substr(0, name.find('/')));
                              return o != ours.end() ? o->second : std::string();
                          });
}

bool setUp(const std::string& folder) {
    qv::os = new qv::Tos();
    GDALAllRegister();
    draFile = folder + "/objects.dra";
    gpkgFile = folder + "/objects.gpkg";
    if (!makeFiles()) {
        std::fprintf(stderr, "cannot write the files in %s\n", folder.c_str());
        return false;
    }
    // Both files read once, so that every method starts from the page cache.
    for (const std::string& name : {draFile, gpkgFile}) {
        std::FILE* f = std::fopen(name.c_str(), "rb");
        static char chunk[1 << 20];
        while (f && std::fread(chunk, 1, sizeof chunk, f) > 0) {
        }
        if (f)
            std::fclose(f);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    benchObjects = bench::takeCount(argc, argv, "--dra_objects=", benchObjects);
    return bench::runProgram(argc, argv,
                             {.folder = "qv_bench_dra",
                              .setUp = setUp,
                              .tearDown = [] { qv::r_base::finalization(); },
                              .table = printTable});
}

// Importing an OSM XML extract: our importer (two passes over the file, nodes and ways found
// through hashes, every tagged node a point, every way a line) against GDAL's OSM driver (through
// the OGR C API, every feature of its points and lines layers with its vertices and first five
// fields read, the way the driver is used: interleaved reading over all layers), on the same file
// of 1 000 000 nodes and 150 000 ways of 2 to 12 nodes with a few tags. After the runs a table
// gives each method's time per node and its ratio to ours.
//
// --osm_nodes=N sets the number of nodes (1 000 000 when not given); ways are 15% of that.

#include "formats/Tosm.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/TgobArray.h"
#include "support/BenchSupport.h"
#include "support/OgrRead.h"

#include <benchmark/benchmark.h>
#include <cpl_string.h>
#include <gdal.h>
#include <ogr_api.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

namespace bench = qv::bench;

int32_t benchNodes = 1000000;
std::string benchFile;

bool makeFile(const std::string& file) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n"
           "<bounds minlat=\"50\" minlon=\"-5\" maxlat=\"55\" maxlon=\"1\"/>\n";
    bench::XorShift next;
    std::string batch;
    char line[512];
    for (int32_t n = 1; n <= benchNodes; ++n) {
        const double lat = 50 + static_cast<double>(next() % 5000000) / 1e6;
        const double lon = -5 + static_cast<double>(next() % 6000000) / 1e6;
        if (n % 50 == 0)
            std::snprintf(line, sizeof line,
                          " <node id=\"%d\" version=\"1\" lat=\"%.7f\" lon=\"%.7f\">\n"
                          "  <tag k=\"amenity\" v=\"bench\"/>\n  <tag k=\"name\" v=\"Place %d\"/>\n"
                          " </node>\n",
                          n, lat, lon, n);
        else
            std::snprintf(line, sizeof line,
                          " <node id=\"%d\" version=\"1\" lat=\"%.7f\" lon=\"%.7f\"/>\n", n, lat,
                          lon);
        batch += line;
        if (batch.size() > (1 << 20)) {
            out.write(batch.data(), static_cast<std::streamsize>(batch.size()));
            batch.clear();
        }
    }
    const int32_t ways = benchNodes / 100 * 15;
    for (int32_t w = 1; w <= ways; ++w) {
        batch += " <way id=\"" + std::to_string(w) + "\" version=\"1\">\n";
        const auto count = 2 + static_cast<int32_t>(next() % 11);
        const auto first = 1 + static_cast<int32_t>(next() % static_cast<uint64_t>(benchNodes));
        for (int32_t k = 0; k < count; ++k)
            batch += "  <nd ref=\"" + std::to_string((first + k - 1) % benchNodes + 1) + "\"/>\n";
        batch += "  <tag k=\"highway\" v=\"track\"/>\n  <tag k=\"surface\" v=\"gravel\"/>\n"
                 " </way>\n";
        if (batch.size() > (1 << 20)) {
            out.write(batch.data(), static_cast<std::streamsize>(batch.size()));
            batch.clear();
        }
    }
    batch += "</osm>\n";
    out.write(batch.data(), static_cast<std::streamsize>(batch.size()));
    return static_cast<bool>(out);
}

void BM_Tosm(benchmark::State& state) {
    const int32_t want = benchNodes / 50 + benchNodes / 100 * 15;
    for (auto _ : state) {
        qv::TgobArray g;
        qv::Tosm reader;
        if (!reader.doImport(g, benchFile) || g.getcount() != want) {
            state.SkipWithError("the import is not complete");
            return;
        }
        benchmark::DoNotOptimize(g.getcount());
    }
    state.SetItemsProcessed(state.iterations() * benchNodes);
}

void BM_GdalOsm(benchmark::State& state) {
    for (auto _ : state) {
        GDALDatasetH ds = bench::openOgr(benchFile);
        if (!ds) {
            state.SkipWithError("GDAL cannot open the file");
            return;
        }
        std::size_t total = 0;
        std::size_t features = 0;
        OGRLayerH layer = nullptr;
        OGRFeatureH feature = nullptr;
        while ((feature = GDALDatasetGetNextFeature(ds, &layer, nullptr, nullptr, nullptr)) !=
               nullptr) {
            const std::string name = OGR_L_GetName(layer);
            if (name == "points" || name == "lines") {
                ++features;
                OGRGeometryH geom = OGR_F_GetGeometryRef(feature);
                if (geom)
                    for (int k = 0; k < OGR_G_GetPointCount(geom); ++k)
                        total += static_cast<std::size_t>(OGR_G_GetX(geom, k) != 0);
                for (int f = 0; f < 5 && f < OGR_F_GetFieldCount(feature); ++f)
                    total += std::strlen(OGR_F_GetFieldAsString(feature, f));
            }
            OGR_F_Destroy(feature);
        }
        GDALClose(ds);
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(features);
    }
    state.SetItemsProcessed(state.iterations() * benchNodes);
}

BENCHMARK(BM_Tosm)->Name("Tosm/doImport")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdalOsm)->Name("GDAL/OSM")->Unit(benchmark::kMillisecond);

void printTable(const bench::Times& ms) {
    bench::printPeerTable(
        std::to_string(benchNodes) + " nodes, " + std::to_string(benchNodes / 100 * 15) + " ways",
        ms.scaled(1e6 / static_cast<double>(benchNodes)), "ns/node", "Tosm/doImport");
}

} // namespace

int main(int argc, char** argv) {
    benchNodes = bench::takeCount(argc, argv, "--osm_nodes=", benchNodes);
    return bench::runProgram(argc, argv,
                             {.folder = "qv_bench_osm",
                              .setUp =
                                  [](const std::string& folder) {
                                      qv::os = new qv::Tos();
                                      GDALAllRegister();
                                      // GDAL's OSM driver keeps its node index in temporary
                                      // files: they go to the benchmark's folder.
                                      CPLSetConfigOption("CPL_TMPDIR", folder.c_str());
                                      benchFile = folder + "/extract.osm";
                                      return bench::wrote(makeFile(benchFile), benchFile);
                                  },
                              .tearDown = [] { qv::r_base::finalization(); },
                              .table = printTable});
}

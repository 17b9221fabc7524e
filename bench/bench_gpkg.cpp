// GeoPackage: writing and reading 100 000 polygons of 20 vertices with five attributes, ours
// against GDAL's GeoPackage driver through the OGR C API; and box reads of 1 % of the extent,
// our direct layer (spatial index, rows meeting the box fetched by id) against OGR with a
// spatial filter. Every method reads every vertex and every attribute as text; "ogr_kept" keeps
// every feature until the layer is read, as our reader keeps every object. After the runs a
// table gives each method's time and the peer's time over ours.
//
// The "_gdal" cases read the same polygons from a file GDAL wrote (its own layout, R-tree and
// defaults), as a person with a file from another program would; after the table, the peak
// resident bytes each whole read of that file adds per object, ours beside OGR keeping every
// feature.
//
// --gpkg_polygons=N sets the number of polygons.

#include "formats/TGpkgLayerDirect.h"
#include "formats/TreadGpKg.h"
#include "formats/r_vectors.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "support/BenchSupport.h"
#include "support/GpkgPeer.h"
#include "support/OgrRead.h"
#include "support/PeakMemory.h"

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <ogr_api.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace bench = qv::bench;

int32_t polygonCount = 100000;
std::string folder;
std::unique_ptr<qv::TgobArray> polygons;

const std::vector<bench::GpkgWriter::Field> kFields = {{"NAME", OFTString},
                                                       {"CODE", OFTInteger},
                                                       {"VALUE", OFTReal},
                                                       {"KIND", OFTString},
                                                       {"LEVEL", OFTInteger}};

// Polygons spread over a square 100 km across, with their attributes.
std::unique_ptr<qv::TgobArray> makeCollection(int32_t count) {
    auto g = std::make_unique<qv::TgobArray>();
    for (const auto& f : kFields)
        g->addColumn(f.name, "", f.type == OFTString ? 1 : f.type == OFTReal ? 6 : 3);
    bench::XorShift next;
    const int32_t side = static_cast<int32_t>(std::ceil(std::sqrt(count)));
    const double cell = 100000.0 / side;
    for (int32_t i = 0; i < count; ++i) {
        const double x = (i % side) * cell + 400000;
        const double y = (i / side) * cell + 200000;
        qv::Txyvalues ring;
        for (int32_t k = 0; k < 19; ++k) {
            const double a = -2 * M_PI * k / 19; // clockwise
            ring.push_back(
                {x + cell * (0.5 + 0.4 * std::cos(a)), y + cell * (0.5 + 0.4 * std::sin(a))});
        }
        ring.push_back(ring.front());
        qv::Tgob* gob = g->add(qv::obPolygon, qv::TpolyXyValues{ring});
        gob->setRawValue(0, "Road " + std::to_string(next() % 100000));
        gob->setRawValue(1, std::to_string(static_cast<int64_t>(next() % 2000000) - 1000000));
        gob->setRawValue(2, std::to_string(static_cast<double>(next() % 100000000) / 1000.0));
        gob->setRawValue(3, "K" + std::to_string(next() % 100));
        gob->setRawValue(4, std::to_string(next() % 1000));
    }
    g->updateBounds();
    return g;
}

std::string ourFile() {
    return folder + "/ours.gpkg";
}
std::string gdalFile() {
    return folder + "/gdal.gpkg";
}

// The collection written through GDAL's GeoPackage driver with its defaults.
bool writeWithOgr(const std::string& name) {
    std::filesystem::remove(name);
    bench::GpkgWriter w(name, "polygons", wkbPolygon, kFields);
    if (!w.ok())
        return false;
    std::vector<std::string> values(5);
    for (int32_t i = 0; i < polygons->getcount(); ++i) {
        qv::Tgob* gob = polygons->slot(i);
        for (int f = 0; f < 5; ++f)
            values[static_cast<size_t>(f)] = gob->rawValue(f);
        if (!w.add(values, gob->xy[0], true))
            return false;
    }
    return true;
}

// --- Writing.

void BM_writeOurs(benchmark::State& state) {
    for (auto _ : state)
        if (!qv::r_formats::writeGpkg(*polygons, 27700, folder + "/write_ours.gpkg", false)) {
            state.SkipWithError(qv::r_formats::lasterror.c_str());
            return;
        }
}

void BM_writeOgr(benchmark::State& state) {
    for (auto _ : state)
        if (!writeWithOgr(folder + "/write_ogr.gpkg")) {
            state.SkipWithError("GDAL cannot write a feature");
            return;
        }
}

// --- Reading.

void BM_readOurs(benchmark::State& state, const std::string& file) {
    for (auto _ : state) {
        qv::TgobArray g;
        if (!qv::r_formats::getGpkg(g, file)) {
            state.SkipWithError(qv::r_formats::lasterror.c_str());
            return;
        }
        benchmark::DoNotOptimize(g.getcount());
    }
}

void BM_readOgr(benchmark::State& state, const std::string& file) {
    bench::ogrReadWhole(state, file);
}

void BM_readOgrKept(benchmark::State& state, const std::string& file) {
    bench::ogrReadWhole(state, file, true);
}

// --- Box reads: the same 1 % box (a tenth of the extent each way) near the middle. Ours moves
// it by a hair every other run, as an unchanged box would read nothing.

constexpr double kBox[4] = {445000, 245000, 455000, 255000};

void BM_boxOurs(benchmark::State& state, const std::string& file) {
    qv::TGpkgLayerDirect layer;
    if (!layer.open(file, "")) {
        state.SkipWithError(layer.error.c_str());
        return;
    }
    qv::TgobArray g;
    double shift = 0;
    for (auto _ : state) {
        shift = shift == 0 ? 1e-6 : 0;
        (void)layer.read(g, kBox[0] + shift, kBox[1], kBox[2], kBox[3]);
        std::size_t total = 0;
        for (int32_t i = 0; i < g.getcount(); ++i)
            total += g.getItem(i)->xy.size() + g.getItem(i)->rawValue(0).size();
        benchmark::DoNotOptimize(total);
    }
}

void BM_boxOgr(benchmark::State& state, const std::string& file) {
    bench::ogrReadBox(state, file, kBox);
}

void registerAll() {
    benchmark::RegisterBenchmark("write_polygons/ours", BM_writeOurs)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("write_polygons/ogr", BM_writeOgr)->Unit(benchmark::kMillisecond);
    // The files exist once setUp has run; their names are taken then.
    for (const std::string which : {"", "_gdal"}) {
        const auto file = [which] { return which.empty() ? ourFile() : gdalFile(); };
        const auto reg = [](const std::string& name, auto run) {
            benchmark::RegisterBenchmark(name.c_str(), run)->Unit(benchmark::kMillisecond);
        };
        reg("read_polygons" + which + "/ours",
            [file](benchmark::State& s) { BM_readOurs(s, file()); });
        reg("read_polygons" + which + "/ogr",
            [file](benchmark::State& s) { BM_readOgr(s, file()); });
        reg("read_polygons" + which + "/ogr_kept",
            [file](benchmark::State& s) { BM_readOgrKept(s, file()); });
        reg("box_1pc" + which + "/ours", [file](benchmark::State& s) { BM_boxOurs(s, file()); });
        reg("box_1pc" + which + "/ogr", [file](benchmark::State& s) { BM_boxOgr(s, file()); });
    }
}

void printTable(const bench::Times& ms) {
    bench::printPeerTable(
        std::to_string(polygonCount) + " polygons of 20 vertices", ms.byName(), "ms",
        [](const std::string& name) { return name.substr(0, name.find('/')) + "/ours"; });
    bench::printBytesPerObject("GDAL's file of " + std::to_string(polygonCount) +
                                   " polygons read whole",
                               gdalFile(), {"ours", "ogr_kept"});
}

// The whole readings whose memory is measured, each in a program of its own.
const bench::PeakReaders peakReaders = {{"ours",
                                         [](const std::string& file) {
                                             qv::TgobArray g;
                                             return qv::r_formats::getGpkg(g, file)
                                                        ? static_cast<std::size_t>(g.getcount())
                                                        : std::size_t{0};
                                         }},
                                        {"ogr_kept", bench::ogrKeepAll}};

} // namespace

int main(int argc, char** argv) {
    if (const auto status = bench::peakChild(argc, argv, peakReaders, bench::startServicesAndGdal))
        return *status;
    polygonCount = bench::takeCount(argc, argv, "--gpkg_polygons=", polygonCount);
    registerAll();
    return bench::runProgram(
        argc, argv,
        {.folder = "qv_bench_gpkg",
         .setUp =
             [](const std::string& f) {
                 bench::startServicesAndGdal();
                 folder = f;
                 polygons = makeCollection(polygonCount);
                 return bench::wrote(qv::r_formats::writeGpkg(*polygons, 27700, ourFile(), false),
                                     ourFile()) &&
                        bench::wrote(writeWithOgr(gdalFile()), gdalFile());
             },
         .tearDown =
             [] {
                 polygons.reset();
                 qv::r_base::finalization();
             },
         .table = printTable});
}

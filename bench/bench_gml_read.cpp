// MasterMap GML: a synthetic tile (areas, lines, points and texts in turn) read into objects and
// saved as a drawing file, against GDAL's ogr2ogr turning the same tile into a GeoPackage. Both
// read every feature of the GML and write every object out; ogr2ogr's time includes starting
// the program, which is small beside the tile, and it keeps the schema it guessed on its first
// read (the ".gfs" file beside the tile) for the later runs. After the runs a table gives each
// method's time and the peer's time over ours.
//
// --gml_megabytes=N sets the size of the tile.

#include "formats/TMasterMap.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/TgobArray.h"
#include "support/BenchSupport.h"
#include "support/MasterMapTile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace bench = qv::bench;

int megabytes = 30;
std::string folder;

std::string tile() {
    return folder + "/tile.gml";
}

void BM_ours(benchmark::State& state) {
    int64_t objects = 0;
    for (auto _ : state) {
        qv::TMasterMap mm;
        mm.setName(tile());
        if (!mm.saveAs(folder + "/tile.dra")) {
            state.SkipWithError("the drawing was not written");
            return;
        }
        objects = mm.fg->getcount();
    }
    state.counters["objects"] = static_cast<double>(objects);
}

void BM_ogr(benchmark::State& state) {
    const std::string out = folder + "/tile.gpkg";
    const std::string command =
        "ogr2ogr -f GPKG -overwrite '" + out + "' '" + tile() + "' >/dev/null 2>&1";
    for (auto _ : state) {
        std::filesystem::remove(out);
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ogr2ogr failed");
            return;
        }
    }
}

void printTable(const bench::Times& ms) {
    bench::printPeerTable(
        "a MasterMap tile of " + std::to_string(megabytes) + " MB", ms.byName(), "ms",
        [](const std::string& name) { return name.substr(0, name.find('/')) + "/ours"; });
}

} // namespace

int main(int argc, char** argv) {
    megabytes = bench::takeCount(argc, argv, "--gml_megabytes=", megabytes);
    benchmark::RegisterBenchmark("gml_to_file/ours", BM_ours)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("gml_to_file/ogr", BM_ogr)->Unit(benchmark::kMillisecond);
    return bench::runProgram(argc, argv,
                             {.folder = "qv_bench_gml",
                              .setUp =
                                  [](const std::string& f) {
                                      qv::os = new qv::Tos();
                                      folder = f;
                                      qv::test::writeMasterMapTile(
                                          tile(), static_cast<std::size_t>(megabytes) << 20);
                                      return std::filesystem::exists(tile());
                                  },
                              .tearDown = [] { qv::r_base::finalization(); },
                              .table = printTable});
}

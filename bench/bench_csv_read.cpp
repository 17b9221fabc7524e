// Reading a CSV file into a table: our CSV table (which infers the column types and loads the
// rows into its dBase copy) against GDAL's CSV driver (through the OGR C API, every field of
// every feature read as text), on the same file of 1 000 000 rows of 10 columns (4 text columns,
// some quoted with commas inside, 3 integers and 3 reals). After the runs a table gives each
// method's time per row and its ratio to ours.
//
// --csv_rows=N sets the number of rows (1 000 000 when not given).

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/r_csv.h"
#include "storage/Tdbf.h"
#include "support/BenchSupport.h"

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <ogr_api.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace bench = qv::bench;

constexpr int32_t kColumns = 10;
int32_t benchRows = 1000000;
std::string benchFile;

bool makeFile(const std::string& file) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "name,street,town,note,count,rank,code,x,y,area\r\n";
    bench::XorShift next;
    std::string batch;
    char line[512];
    for (int32_t r = 0; r < benchRows; ++r) {
        std::snprintf(line, sizeof line,
                      "Place %llu,\"%llu High Street, Flat %llu\",Town %llu,\"said \"\"%llu\"\"\","
                      "%lld,%llu,%llu,%.3f,%.3f,%.2f\r\n",
                      static_cast<unsigned long long>(next() % 100000),
                      static_cast<unsigned long long>(next() % 1000),
                      static_cast<unsigned long long>(next() % 100),
                      static_cast<unsigned long long>(next() % 5000),
                      static_cast<unsigned long long>(next() % 1000),
                      static_cast<long long>(next() % 2000000) - 1000000,
                      static_cast<unsigned long long>(next() % 100),
                      static_cast<unsigned long long>(next() % 1000000),
                      static_cast<double>(next() % 700000000) / 1000.0,
                      static_cast<double>(next() % 1200000000) / 1000.0,
                      static_cast<double>(next() % 10000000) / 100.0);
        batch += line;
        if (batch.size() > (1 << 20)) {
            out.write(batch.data(), static_cast<std::streamsize>(batch.size()));
            batch.clear();
        }
    }
    out.write(batch.data(), static_cast<std::streamsize>(batch.size()));
    return static_cast<bool>(out);
}

void BM_Tcsv(benchmark::State& state) {
    for (auto _ : state) {
        qv::Tcsv t;
        t.setname(benchFile);
        if (!t.dbf() || t.dbf()->records() != benchRows || t.dbf()->getcols() != kColumns) {
            state.SkipWithError("the table is not complete");
            return;
        }
        benchmark::DoNotOptimize(t.dbf()->records());
    }
    state.SetItemsProcessed(state.iterations() * benchRows);
}

void BM_GdalCsv(benchmark::State& state) {
    for (auto _ : state) {
        GDALDatasetH ds = GDALOpenEx(benchFile.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr,
                                     nullptr, nullptr);
        if (!ds) {
            state.SkipWithError("GDAL cannot open the file");
            return;
        }
        OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
        std::size_t total = 0;
        OGRFeatureH feature = nullptr;
        while ((feature = OGR_L_GetNextFeature(layer)) != nullptr) {
            for (int f = 0; f < kColumns; ++f)
                total += std::strlen(OGR_F_GetFieldAsString(feature, f));
            OGR_F_Destroy(feature);
        }
        GDALClose(ds);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * benchRows);
}

BENCHMARK(BM_Tcsv)->Name("Tcsv/setname")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdalCsv)->Name("GDAL/CSV")->Unit(benchmark::kMillisecond);

// Nanoseconds per row for each method, and its time over Tcsv's.
void printTable(const bench::Times& ms) {
    // Milliseconds per run as nanoseconds per row.
    bench::printPeerTable(
        std::to_string(benchRows) + " rows x " + std::to_string(kColumns) + " columns",
        ms.scaled(1e6 / static_cast<double>(benchRows)), "ns/row", "Tcsv/setname");
}

} // namespace

int main(int argc, char** argv) {
    benchRows = bench::takeCount(argc, argv, "--csv_rows=", benchRows);
    // The services object keeps its folders, the table's temporary copy included, under the
    // benchmark's own folder.
    return bench::runProgram(argc, argv,
                             {.folder = "qv_bench_csv",
                              .setUp =
                                  [](const std::string& folder) {
                                      qv::os = new qv::Tos();
                                      GDALAllRegister();
                                      benchFile = folder + "/table.csv";
                                      return bench::wrote(makeFile(benchFile), benchFile);
                                  },
                              .tearDown = [] { qv::r_base::finalization(); },
                              .table = printTable});
}

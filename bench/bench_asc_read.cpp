// Reading an ESRI ASCII grid: our reader into a terrain grid against GDAL's AAIGrid driver
// reading the same file into a buffer of doubles, on a 4000 × 4000 grid of real heights with some
// NODATA cells. Each iteration opens the file and reads every sample. After the runs a table gives
// each method's time per sample and its ratio to ours.
//
// --asc_side=N sets the grid's side (4000 when not given).

#include "support/BenchSupport.h"
#include "terrain/TArcGrid.h"

#include <benchmark/benchmark.h>
#include <gdal.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

namespace bench = qv::bench;

int benchSide = 4000;
std::string benchFile;

// Writes the header, then one text line per row. False means the file could not be opened or its
// closing flush failed.
bool makeFile(const std::string& file) {
    std::FILE* out = std::fopen(file.c_str(), "w");
    if (out == nullptr)
        return false;
    std::fprintf(out,
                 "ncols %d\nnrows %d\nxllcorner 300000\nyllcorner 600000\ncellsize 5\n"
                 "NODATA_value -9999\n",
                 benchSide, benchSide);
    bench::XorShift next;
    for (int r = 0; r < benchSide; ++r) {
        for (int c = 0; c < benchSide; ++c) {
            // Heights run from 0.000 to 999.999 in steps of a thousandth: a draw of 1234567 leaves
            // 234567, written as 234.567. It is drawn even for a cell that turns out NODATA, so
            // each cell uses up two numbers.
            const auto v = static_cast<double>(next() % 1000000) / 1000.0;
            if (next() % 100 == 0)
                std::fputs("-9999", out);
            else
                std::fprintf(out, "%.3f", v);
            // A space goes between samples and a newline after the last one, so a row has no
            // trailing blank.
            std::fputc(c + 1 < benchSide ? ' ' : '\n', out);
        }
    }
    return std::fclose(out) == 0;
}

// One factor is widened before the product, because a side of 50000 gives 2.5e9 samples, more than
// a 32-bit int holds.
double samples() {
    return static_cast<double>(benchSide) * benchSide;
}

void BM_TArcGrid(benchmark::State& state) {
    for (auto _ : state) {
        // The grid is built and destroyed inside the loop, so its allocation and freeing count in
        // the time.
        qv::TArcGrid grid;
        grid.logging = false;
        if (!grid.setname(benchFile)) {
            state.SkipWithError("the ASCII grid does not read");
            return;
        }
        benchmark::DoNotOptimize(grid.gmem.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(samples()));
}

void BM_Gdal(benchmark::State& state) {
    // Kept across iterations, so after the first one assign only refills memory it already has.
    std::vector<double> buffer;
    for (auto _ : state) {
        GDALDatasetH ds = GDALOpen(benchFile.c_str(), GA_ReadOnly);
        if (!ds) {
            state.SkipWithError("GDAL cannot open the file");
            return;
        }
        const int cols = GDALGetRasterXSize(ds);
        const int rows = GDALGetRasterYSize(ds);
        buffer.assign(static_cast<size_t>(cols) * static_cast<size_t>(rows), 0);
        // The buffer has the same size as the window, so GDAL copies samples without resampling;
        // the two zeros ask for tightly packed rows.
        const CPLErr err = GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Read, 0, 0, cols, rows,
                                        buffer.data(), cols, rows, GDT_Float64, 0, 0);
        // Closed before the result is tested, so the error path does not leak the dataset.
        GDALClose(ds);
        if (err != CE_None) {
            state.SkipWithError("GDAL cannot read the file");
            return;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(samples()));
}

BENCHMARK(BM_TArcGrid)->Name("TArcGrid/read")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gdal)->Name("GDAL/AAIGrid RasterIO")->Unit(benchmark::kMillisecond);

// Milliseconds per run become nanoseconds per sample: at 4000 x 4000 the factor is 1e6 / 16e6 =
// 0.0625, so 800 ms shows as 50 ns. The last argument has to match the name registered for
// BM_TArcGrid.
void printTable(const bench::Times& ms) {
    bench::printPeerTable(std::to_string(benchSide) + " x " + std::to_string(benchSide) +
                              " ASCII grid",
                          ms.scaled(1e6 / samples()), "ns/sample", "TArcGrid/read");
}

} // namespace

int main(int argc, char** argv) {
    // Read before runProgram, since the setup writes a file of this side and the table divides by
    // it.
    benchSide = bench::takeCount(argc, argv, "--asc_side=", benchSide);
    return bench::runProgram(argc, argv,
                             {.folder = "qv_bench_asc",
                              .setUp =
                                  [](const std::string& folder) {
                                      GDALAllRegister();
                                      benchFile = folder + "/grid.asc";
                                      return bench::wrote(makeFile(benchFile), benchFile);
                                  },
                              .table = printTable});
}

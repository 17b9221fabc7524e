// Reading a dBase table as text: our table class and our read-only reader against GDAL's DBF
// driver (through the OGR C API) and shapelib's DBF reader, on the same file of 1 000 000 records
// of 20 fields (10 text fields, 6 integers and 4 reals). Each iteration reads every field of every
// record as text. After the runs a table gives each method's time per record and its ratio to
// ours.
//
// --dbf_rows=N sets the number of records (1 000 000 when not given).

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "storage/Tdbf.h"
#include "storage/TdbfMake.h"
#include "storage/TreadDbf.h"
#include "support/BenchSupport.h"

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <ogr_api.h>
#include <shapefil.h>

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

// The writer and all four readers loop over this count, so it has to agree with the split in
// letterOf, widthOf and decimalsOf: fields 0-9 text, 10-15 integers, 16-19 reals.
constexpr int32_t kFields = 20;
int32_t benchRows = 1000000;
std::string benchFile;

// The fields: text of width 20, integers of width 10, reals of width 16 with 3 decimals.
char letterOf(int32_t field) {
    return field < 10 ? 'C' : 'N';
}
// These widths fix the record length: 10 x 20 + 6 x 10 + 4 x 16 = 324 bytes, plus the deletion
// flag, makes 325.
int32_t widthOf(int32_t field) {
    return field < 10 ? 20 : field < 16 ? 10 : 16;
}
int32_t decimalsOf(int32_t field) {
    return field < 16 ? 0 : 3;
}

// The header through our writer, then the records written straight to the file.
bool makeFile(const std::string& file) {
    qv::TdbfMake make;
    for (int32_t f = 0; f < kFields; ++f)
        make.add("F" + std::to_string(f), std::string(1, letterOf(f)), widthOf(f), decimalsOf(f));
    // Only the field definitions have been added at this point; the records and their count follow
    // below.
    if (!make.save(file))
        return false;
    // Opening for both reading and writing keeps the header just saved; output mode alone would
    // truncate it.
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(0, std::ios::end);
    bench::XorShift next;
    std::string record;
    std::string batch;
    char cell[40];
    for (int32_t r = 0; r < benchRows; ++r) {
        // Each dBase record starts with a flag byte, where a blank means the record is not
        // deleted.
        record = " ";
        for (int32_t f = 0; f < kFields; ++f) {
            // Text is padded on the right and numbers on the left to the field's width. The
            // longest values fit: "Road 99999" takes 10 of 20, -1000000 takes 8 of 10 and
            // 99999.999 takes 9 of 16.
            const int w = widthOf(f);
            if (letterOf(f) == 'C')
                std::snprintf(cell, sizeof cell, "%-*s", w,
                              ("Road " + std::to_string(next() % 100000)).c_str());
            else if (decimalsOf(f) == 0)
                std::snprintf(cell, sizeof cell, "%*lld", w,
                              static_cast<long long>(next() % 2000000) - 1000000);
            else
                std::snprintf(cell, sizeof cell, "%*.3f", w,
                              static_cast<double>(next() % 100000000) / 1000.0);
            // Exactly w bytes are taken, without the terminating zero, so every record keeps the
            // same length and readers can find it by its offset.
            record.append(cell, static_cast<std::size_t>(w));
        }
        batch += record;
        // Records are gathered into blocks of just over 1 MiB to save on stream calls: at 325
        // bytes each, a block goes out after 3227 records.
        if (batch.size() > (1 << 20)) {
            out.write(batch.data(), static_cast<std::streamsize>(batch.size()));
            batch.clear();
        }
    }
    // Writes the records left over since the last full block.
    out.write(batch.data(), static_cast<std::streamsize>(batch.size()));
    // The record count is stored at byte 4 of the header as four bytes, lowest first, whatever the
    // machine's own order. For 1000000 (0x0F4240) they are 40 42 0F 00.
    const uint32_t count = static_cast<uint32_t>(benchRows);
    const char bytes[4] = {static_cast<char>(count & 0xFF), static_cast<char>((count >> 8) & 0xFF),
                           static_cast<char>((count >> 16) & 0xFF),
                           static_cast<char>((count >> 24) & 0xFF)};
    out.seekp(4);
    out.write(bytes, 4);
    // A stream's failure state sticks, so this one test covers the open, the seeks and the writes
    // so far.
    return static_cast<bool>(out);
}

void BM_Tdbf(benchmark::State& state) {
    for (auto _ : state) {
        qv::Tdbf t;
        // Set ahead of setfname, so it already holds when the file is opened.
        t.readonly = true;
        t.setfname(benchFile);
        // Summing the lengths gives every reader the same small use of each text, and the total
        // passed to DoNotOptimize keeps the reads from being dropped.
        std::size_t total = 0;
        for (int32_t r = 0; r < t.records(); ++r)
            for (int32_t f = 0; f < kFields; ++f)
                total += t.getString(f, r).size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * benchRows);
}

void BM_TreadDbf(benchmark::State& state) {
    for (auto _ : state) {
        qv::TreadDbf t;
        t.setfname(benchFile);
        std::size_t total = 0;
        for (int32_t r = 0; r < t.records(); ++r)
            for (int32_t f = 0; f < kFields; ++f)
                total += t.getString(f, r).size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * benchRows);
}

void BM_GdalOgr(benchmark::State& state) {
    for (auto _ : state) {
        GDALDatasetH ds = GDALOpenEx(benchFile.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr,
                                     nullptr, nullptr);
        if (!ds) {
            state.SkipWithError("GDAL cannot open the file");
            return;
        }
        // The layer belongs to the dataset, so it is not freed here and must not be used after
        // GDALClose.
        OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
        std::size_t total = 0;
        OGRFeatureH feature = nullptr;
        // Each feature belongs to the caller and has to be destroyed. The text of a field lives
        // inside its feature, so its length is taken first.
        while ((feature = OGR_L_GetNextFeature(layer)) != nullptr) {
            for (int f = 0; f < kFields; ++f)
                total += std::strlen(OGR_F_GetFieldAsString(feature, f));
            OGR_F_Destroy(feature);
        }
        GDALClose(ds);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * benchRows);
}

void BM_Shapelib(benchmark::State& state) {
    for (auto _ : state) {
        DBFHandle h = DBFOpen(benchFile.c_str(), "rb");
        if (!h) {
            state.SkipWithError("shapelib cannot open the file");
            return;
        }
        std::size_t total = 0;
        const int rows = DBFGetRecordCount(h);
        // The returned text sits in a buffer that shapelib owns and may reuse on the next read, so
        // it is measured at once and never freed.
        for (int r = 0; r < rows; ++r)
            for (int f = 0; f < kFields; ++f)
                total += std::strlen(DBFReadStringAttribute(h, r, f));
        DBFClose(h);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * benchRows);
}

// This name is also the baseline that printTable passes for the ratios, so change both together.
BENCHMARK(BM_Tdbf)->Name("Tdbf/getString")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreadDbf)->Name("TreadDbf/getString")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdalOgr)->Name("GDAL/OGR_F_GetFieldAsString")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shapelib)->Name("shapelib/DBFReadStringAttribute")->Unit(benchmark::kMillisecond);

// Nanoseconds per record for each method, and its time over Tdbf's.
void printTable(const bench::Times& ms) {
    // Milliseconds per run as nanoseconds per record.
    bench::printPeerTable(
        std::to_string(benchRows) + " records x " + std::to_string(kFields) + " fields",
        ms.scaled(1e6 / static_cast<double>(benchRows)), "ns/record", "Tdbf/getString");
}

} // namespace

int main(int argc, char** argv) {
    // The row count has to be settled before runProgram, because makeFile writes that many records
    // and each benchmark reports its items from it.
    benchRows = bench::takeCount(argc, argv, "--dbf_rows=", benchRows);
    return bench::runProgram(argc, argv,
                             {.folder = "qv_bench_dbf",
                              .setUp =
                                  [](const std::string& folder) {
                                      // The services object is made before makeFile uses our table
                                      // writer, and the finalization in tearDown is its
                                      // counterpart.
                                      qv::os = new qv::Tos();
                                      GDALAllRegister();
                                      benchFile = folder + "/table.dbf";
                                      return bench::wrote(makeFile(benchFile), benchFile);
                                  },
                              .tearDown = [] { qv::r_base::finalization(); },
                              .table = printTable});
}

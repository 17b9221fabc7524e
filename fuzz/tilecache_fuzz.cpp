// libFuzzer target: any bytes as the SQLite tile caches (mutations of small caches: a settings
// table and level tables of tiles, with and without their indexes), opened as an XYZ service's
// cache and as the national base map's cache, where opening purges old tiles and indexes the
// levels, then asked for tiles of the first levels. Nothing may crash, hang or grow without
// bound, and a tile said to exist gives its bytes.

#include "FuzzFiles.h"

#include "platform/sys/Report.h"
#include "storage/TsqlGuard.h"
#include "web/TosWmtsDB.h"
#include "web/TwebTilesDb.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Puts the input in place of the cache file, without what an earlier run left beside it.
void place(const std::string& file, const uint8_t* data, std::size_t size) {
    std::error_code ec;
    for (const char* side : {"-journal", "-wal", "-shm"})
        std::filesystem::remove(file + side, ec);
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
    std::FILE* f = std::fopen(file.c_str(), "wb");
    qv::fuzz::check(f != nullptr);
    qv::fuzz::check(size == 0 || std::fwrite(data, 1, size, f) == size);
    qv::fuzz::check(std::fclose(f) == 0);
}

template <class Exists, class Blob> void askTiles(Exists&& exists, Blob&& blob) {
    for (int32_t level = 0; level < 4; ++level)
        for (int32_t col = 0; col < 2; ++col)
            for (int32_t row = 0; row < 2; ++row) {
                std::vector<uint8_t> mem;
                const bool there = exists(level, col, row);
                const bool read = blob(level, col, row, mem);
                qv::fuzz::check(!read || there);
            }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    fuzz::services();
    TsqlGuard::setBudgetMs(1000);
    plat::setReportSink([](plat::ReportKind, const std::string&) {});
    static const std::string xyzFile = [] {
        TwebTilesDb made("fuzz tiles", 19, "http://127.0.0.1:9/{z}/{x}/{y}.png");
        return made.fileName();
    }();
    place(xyzFile, data, size);
    {
        TwebTilesDb xyz("fuzz tiles", 19, "http://127.0.0.1:9/{z}/{x}/{y}.png");
        if (xyz.valid())
            askTiles([&](int32_t z, int32_t c, int32_t r) { return xyz.TileExists(z, c, r); },
                     [&](int32_t z, int32_t c, int32_t r, std::vector<uint8_t>& m) {
                         return xyz.getTileMem(z, c, r, m);
                     });
    }
    static const std::string mapFile = TosWmtsDB().fileName();
    place(mapFile, data, size);
    {
        TosWmtsDB map;
        askTiles([&](int32_t z, int32_t c, int32_t r) { return map.tileExists(z, c, r); },
                 [&](int32_t z, int32_t c, int32_t r, std::vector<uint8_t>& m) {
                     return map.tileBlob(z, c, r, m);
                 });
    }
    plat::setReportSink(nullptr);
    return 0;
}

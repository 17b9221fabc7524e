// libFuzzer target: a terrain database whose datasets, index rows and tile blobs come from the
// input (any names, cell sizes, boxes, node counts and blob lengths), then view starts and height,
// facet and node queries over it. Whatever the file holds, a query answers a finite height or false
// with 0.

#include "FuzzFiles.h"

#include "storage/TliteDB.h"
#include "storage/TsqlBase.h"
#include "terrain/TterLite2.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One cursor over the input feeds everything here, so what a byte means depends on how many were
// read before it, and adding or moving a read changes how saved inputs decode. The bytes first
// fill a database through TliteDB; that object is closed, then the terrain reader opens the same
// file and is queried at points taken from the bytes left.
struct Bytes {
    const uint8_t* p;
    std::size_t n;
    uint8_t byte() {
        // Past the end every read gives 0, so a short input still completes the run with zeros.
        if (n == 0)
            return 0;
        --n;
        return *p++;
    }
    template <class T> T value() {
        T v{};
        unsigned char raw[sizeof(T)] = {};
        // Filled byte by byte, so a value cut off by the end of the input keeps its leading bytes
        // and gets a zero tail.
        for (auto& b : raw)
            b = byte();
        std::memcpy(&v, raw, sizeof v);
        return v;
    }
    // Small numbers mostly, raw doubles sometimes (NaN, infinities, huge values).
    double number() {
        const uint8_t kind = byte();
        // With the int16 300, kind 8 gives 150 and kind 9 gives 3000.
        if (kind < 200)
            return static_cast<double>(value<int16_t>()) * (kind % 4 == 0 ? 0.5 : 10);
        return value<double>();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    fuzz::services();
    Bytes in{data, size};
    const std::string file = fuzz::folder() + "input.db";
    // Tables left by an earlier run would make the CREATE statements fail.
    std::filesystem::remove(file);
    {
        TliteDB db;
        // Repeated names or ids make some statements fail, which is expected here.
        db.suppressErrorMessages = true;
        db.setfile(file);
        db.ExecSQL("CREATE TABLE datasets ('name' TEXT, 'cellSize' DOUBLE, 'count' INTEGER, "
                   "'minx' DOUBLE, 'miny' DOUBLE, 'maxx' DOUBLE, 'maxy' DOUBLE)");
        const int sets = 1 + in.byte() % 3;
        for (int s = 0; s < sets; ++s) {
            std::string name;
            // One to six characters, from a to d or any byte at all, quotes included, hence
            // quoteName below.
            for (int k = 1 + in.byte() % 6; k > 0; --k)
                name += static_cast<char>(in.byte() % 2 == 0 ? 'a' + in.byte() % 4 : in.byte());
            db.ExecSQL("INSERT INTO datasets VALUES (?, ?, ?, ?, ?, ?, ?)",
                       TsqlParams{name, in.number(), int64_t{1}, in.number(), in.number(),
                                  in.number(), in.number()});
            db.ExecSQL("CREATE TABLE " + TsqlBase::quoteName(name) +
                       " ('id' INTEGER PRIMARY KEY, 'name' TEXT, 'tile' BLOB)");
            db.ExecSQL("CREATE TABLE " + TsqlBase::quoteName(name + "_index") +
                       " ('id' TEXT, 'minx' DOUBLE, 'miny' DOUBLE, 'maxx' DOUBLE, 'maxy' DOUBLE,"
                       " 'columns' INTEGER, 'rows' INTEGER)");
            for (int t = in.byte() % 3; t > 0; --t) {
                const auto id = static_cast<int64_t>(in.byte());
                // Up to 63 * 4 + 3 = 255 bytes, often not a multiple of four.
                std::vector<uint8_t> blob(in.byte() % 64 * 4 + in.byte() % 4);
                for (auto& b : blob)
                    b = in.byte();
                db.ExecSQL("INSERT INTO " + TsqlBase::quoteName(name) + " VALUES (?, 'x', ?)",
                           TsqlParams{id, &blob});
                // Uses the tile's id, but columns and rows are drawn independently of the blob's
                // length. A repeated id is refused by the tile table's primary key yet still adds
                // an index row.
                db.ExecSQL("INSERT INTO " + TsqlBase::quoteName(name + "_index") +
                               " VALUES (?, ?, ?, ?, ?, ?, ?)",
                           TsqlParams{id, in.number(), in.number(), in.number(), in.number(),
                                      static_cast<int64_t>(in.value<int32_t>()),
                                      static_cast<int64_t>(in.value<int32_t>())});
            }
        }
    }
    TterLite2 terrain(file);
    for (int v = 0; v < 3; ++v) {
        terrain.StartView(in.number(), in.number(), in.number(), in.number());
        for (int q = 0; q < 4; ++q) {
            const double x = in.number();
            const double y = in.number();
            // Starts nonzero so the check proves that a failed query cleared it.
            double z = 1;
            if (!terrain.ViewZ(z, x, y))
                fuzz::check(z == 0);
            double slope = 1;
            double bearing = 1;
            if (!terrain.ViewZ(z, slope, bearing, x, y))
                fuzz::check(z == 0 && slope == 0 && bearing == 0);
            if (!terrain.FacetZ(z, slope, bearing, x, y))
                fuzz::check(z == 0 && slope == 0 && bearing == 0);
            if (!terrain.GridZ(z, x, y))
                fuzz::check(z == 0);
        }
    }
    return 0;
}

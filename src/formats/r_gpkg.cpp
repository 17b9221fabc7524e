#include "formats/r_gpkg.h"

#include "objects/Tgob.h"
#include "platform/sys/TStringList.h"

#include <cstring>

#include <sqlite3.h>

namespace qv::r_gpkg {

bool gpkgLayers(const std::string& filename, plat::TStringList& list) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(filename.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    struct Closer {
        sqlite3* db;
        ~Closer() { sqlite3_close(db); }
    } closer{db};
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT table_name FROM gpkg_contents WHERE lower(data_type) = "
                           "'features' ORDER BY rowid",
                           -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    bool ok = true;
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(stmt, 0);
            if (t)
                list.add(reinterpret_cast<const char*>(t));
        } else {
            ok = rc == SQLITE_DONE;
            break;
        }
    }
    sqlite3_finalize(stmt);
    return ok;
}

} // namespace qv::r_gpkg

namespace qv::r_gpkg {

namespace {

void putU8(std::vector<uint8_t>& m, uint8_t v) {
    m.push_back(v);
}

void putU32(std::vector<uint8_t>& m, uint32_t v) {
    for (int shift = 0; shift <= 24; shift += 8)
        m.push_back(static_cast<uint8_t>((v >> shift) & 0xFF));
}

void putD(std::vector<uint8_t>& m, double d) {
    uint64_t u = 0;
    std::memcpy(&u, &d, sizeof u);
    for (int shift = 0; shift <= 56; shift += 8)
        m.push_back(static_cast<uint8_t>((u >> shift) & 0xFF));
}

bool isClosed(const Txyvalues& ring) {
    return ring.front().x == ring.back().x && ring.front().y == ring.back().y;
}

// Points a ring takes in the blob: its own, and one more when it must be closed.
size_t ringPoints(const Txyvalues& ring) {
    return ring.size() + (isClosed(ring) ? 0 : 1);
}

} // namespace

std::string geomTypeName(int32_t obtype) {
    switch (obtype) {
    case obPoint:
    case obText:
        return "POINT";
    case obLine:
        return "LINESTRING";
    case obPolygon:
        return "POLYGON";
    default:
        return {};
    }
}

std::vector<uint8_t> geomBlob(const Tgob& gob, int32_t obtype, int32_t srsId) {
    std::vector<uint8_t> m;
    const bool point = obtype == obPoint || obtype == obText;
    if (!point && obtype != obLine && obtype != obPolygon)
        return m;
    if (gob.xy.empty() || (obtype != obPolygon && gob.xy.front().empty()))
        return m;
    size_t size = 8 + (point ? 0 : 32) + 5;
    if (point) {
        size += 16;
    } else if (obtype == obLine) {
        size += 4 + 16 * gob.xy.front().size();
    } else {
        size_t rings = 0;
        size += 4;
        for (const Txyvalues& ring : gob.xy)
            if (!ring.empty()) {
                ++rings;
                size += 4 + 16 * ringPoints(ring);
            }
        if (rings == 0)
            return m;
    }
    m.reserve(size);
    m.push_back('G');
    m.push_back('P');
    putU8(m, 0);
    putU8(m, point ? 1 : 3);
    putU32(m, static_cast<uint32_t>(srsId));
    if (!point)
        for (double d : {gob.x1.value(), gob.x2.value(), gob.y1.value(), gob.y2.value()})
            putD(m, d);
    putU8(m, 1);
    if (point) {
        putU32(m, 1);
        putD(m, gob.xy.front().front().x);
        putD(m, gob.xy.front().front().y);
    } else if (obtype == obLine) {
        const Txyvalues& line = gob.xy.front();
        putU32(m, 2);
        putU32(m, static_cast<uint32_t>(line.size()));
        for (const xyrec& p : line) {
            putD(m, p.x);
            putD(m, p.y);
        }
    } else {
        putU32(m, 3);
        uint32_t rings = 0;
        for (const Txyvalues& ring : gob.xy)
            rings += ring.empty() ? 0U : 1U;
        putU32(m, rings);
        for (const Txyvalues& ring : gob.xy) {
            if (ring.empty())
                continue;
            putU32(m, static_cast<uint32_t>(ringPoints(ring)));
            for (const xyrec& p : ring) {
                putD(m, p.x);
                putD(m, p.y);
            }
            if (!isClosed(ring)) {
                putD(m, ring.front().x);
                putD(m, ring.front().y);
            }
        }
    }
    return m;
}

} // namespace qv::r_gpkg

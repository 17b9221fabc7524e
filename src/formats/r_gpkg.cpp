#include "formats/r_gpkg.h"

#include "formats/gpkgDb_p.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/sys/TStringList.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <sqlite3.h>

namespace qv::r_gpkg {

bool gpkgLayers(const std::string& filename, plat::TStringList& list) {
    const gpkgdb::Db db = gpkgdb::openReadOnly(filename);
    gpkgdb::Stmt stmt = gpkgdb::prepare(db, "SELECT table_name FROM gpkg_contents WHERE "
                                            "lower(data_type) = 'features' ORDER BY rowid");
    if (!stmt)
        return false;
    gpkgdb::Rows rows(db, stmt.get());
    while (rows.next())
        if (sqlite3_column_type(stmt.get(), 0) != SQLITE_NULL)
            list.add(gpkgdb::text(stmt.get(), 0));
    return !db.failed() && rows.error().empty();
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

namespace qv::r_gpkg {

namespace {

// Reads a blob front to back; every read checks the bytes left first.
class BlobReader {
public:
    BlobReader(std::span<const uint8_t> bytes, size_t start) : b(bytes), at(start) {}

    [[nodiscard]] size_t left() const { return at <= b.size() ? b.size() - at : 0; }

    bool u8(uint8_t& v) {
        if (left() < 1)
            return false;
        v = b[at++];
        return true;
    }
    bool u32(uint32_t& v, bool little) {
        if (left() < 4)
            return false;
        v = 0;
        for (size_t i = 0; i < 4; ++i) {
            const uint32_t byte = b[at + (little ? i : 3 - i)];
            v |= byte << (8 * i);
        }
        at += 4;
        return true;
    }
    bool f64(double& v, bool little) {
        if (left() < 8)
            return false;
        uint64_t u = 0;
        for (size_t i = 0; i < 8; ++i) {
            const uint64_t byte = b[at + (little ? i : 7 - i)];
            u |= byte << (8 * i);
        }
        std::memcpy(&v, &u, sizeof v);
        at += 8;
        return true;
    }
    bool skip(size_t n) {
        if (left() < n)
            return false;
        at += n;
        return true;
    }

private:
    std::span<const uint8_t> b;
    size_t at;
};

struct Header {
    size_t wkbStart = 0;
    bool empty = false;
    bool hasEnvelope = false;
    double minx = 0, maxx = 0, miny = 0, maxy = 0;
};

// The 8-byte header and the envelope its flags announce (none, x y, x y z, x y m, x y z m).
bool readHeader(std::span<const uint8_t> blob, Header& h) {
    if (blob.size() < 8 || blob[0] != 'G' || blob[1] != 'P')
        return false;
    const uint8_t flags = blob[3];
    const bool little = (flags & 1) != 0;
    // Extended geometries carry a body of their own that is no standard WKB.
    if ((flags & 0x20) != 0)
        return false;
    static constexpr size_t kEnvelopeBytes[8] = {0, 32, 48, 48, 64, 0, 0, 0};
    const int code = (flags >> 1) & 7;
    if (code > 4)
        return false;
    h.empty = (flags & 0x10) != 0;
    h.wkbStart = 8 + kEnvelopeBytes[code];
    if (blob.size() < h.wkbStart)
        return false;
    h.hasEnvelope = code > 0;
    if (h.hasEnvelope) {
        BlobReader r(blob, 8);
        return r.f64(h.minx, little) && r.f64(h.maxx, little) && r.f64(h.miny, little) &&
               r.f64(h.maxy, little);
    }
    return true;
}

// What a WKB geometry's first five bytes say: its byte order, its two-dimensional type and
// how many values each point carries.
struct WkbType {
    bool little = true;
    uint32_t base = 0;
    size_t dims = 2;
};

bool readType(BlobReader& r, WkbType& t) {
    uint8_t order = 0;
    uint32_t code = 0;
    if (!r.u8(order) || order > 1)
        return false;
    t.little = order == 1;
    if (!r.u32(code, t.little))
        return false;
    bool z = (code & 0x80000000U) != 0;
    bool m = (code & 0x40000000U) != 0;
    // A body with an embedded SRID is no WKB of a GeoPackage.
    if ((code & 0x20000000U) != 0)
        return false;
    code &= 0x0FFFFFFFU;
    if (code >= 1000 && code < 4000) {
        const uint32_t variant = code / 1000;
        z = z || variant == 1 || variant == 3;
        m = m || variant == 2 || variant == 3;
        code %= 1000;
    }
    t.base = code;
    t.dims = 2U + (z ? 1U : 0U) + (m ? 1U : 0U);
    return true;
}

bool readPoint(BlobReader& r, const WkbType& t, xyrec& p) {
    if (!r.f64(p.x, t.little) || !r.f64(p.y, t.little) || !r.skip(8 * (t.dims - 2)))
        return false;
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// A point count and its points; the count is checked against the bytes left first.
bool readPoints(BlobReader& r, const WkbType& t, Txyvalues& points) {
    uint32_t n = 0;
    if (!r.u32(n, t.little) || n > r.left() / (8 * t.dims))
        return false;
    points.clear();
    points.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        xyrec p{};
        if (!readPoint(r, t, p))
            return false;
        points.push_back(p);
    }
    return true;
}

// A ring count and its rings; rings of fewer than `fewest` points (at least 1) are read past.
bool readRings(BlobReader& r, const WkbType& t, size_t fewest, TpolyXyValues& rings) {
    uint32_t n = 0;
    if (!r.u32(n, t.little) || n > r.left() / 4)
        return false;
    rings.clear();
    for (uint32_t i = 0; i < n; ++i) {
        Txyvalues ring;
        if (!readPoints(r, t, ring))
            return false;
        if (ring.size() >= std::max<size_t>(fewest, 1))
            rings.push_back(std::move(ring));
    }
    return true;
}

// The WKB type of one part of a multi-geometry of this object type; 0 for other types.
uint32_t partType(int32_t obtype) {
    switch (obtype) {
    case obMultipoint:
        return 1;
    case obMultiline:
        return 2;
    case obMultipolygon:
        return 3;
    default:
        return 0;
    }
}

// One single geometry of WKB type `base` (1, 2 or 3) as the rings of a part.
bool readPart(BlobReader& r, const WkbType& t, size_t fewest, TpolyXyValues& part) {
    part.clear();
    if (t.base == 1) {
        xyrec p{};
        if (!readPoint(r, t, p))
            return false;
        part.push_back(Txyvalues{p});
        return true;
    }
    if (t.base == 2) {
        Txyvalues line;
        if (!readPoints(r, t, line))
            return false;
        if (!line.empty())
            part.push_back(std::move(line));
        return true;
    }
    return t.base == 3 && readRings(r, t, fewest, part);
}

// Vocabulary of the member walk: a body is the WKB geometry of a row; its members are the
// points, line strings and polygons in it, alone (a single geometry), as the parts of a
// multi-geometry, or anywhere in a geometry collection. WKB types 1 to 3 are the single kinds, 4
// to 6 their multi forms and 7 the collection.

constexpr int kMaxCollectionDepth = 32;

// The object type of a single WKB kind (1, 2, 3) or of its multi form (4, 5, 6); 0 otherwise.
int32_t kindOfWkb(uint32_t base) {
    switch (base) {
    case 1:
    case 4:
        return obPoint;
    case 2:
    case 5:
        return obLine;
    case 3:
    case 6:
        return obPolygon;
    default:
        return 0;
    }
}

// The one kind a table declared for points, lines or polygons (or their multi forms) holds; 0
// for a table that holds any kind.
int32_t kindOfTable(int32_t declared) {
    switch (declared) {
    case obPoint:
    case obMultipoint:
        return obPoint;
    case obLine:
    case obMultiline:
        return obLine;
    case obPolygon:
    case obMultipolygon:
        return obPolygon;
    default:
        return 0;
    }
}

// A single geometry as a member, when it holds something: a polygon keeps its rings of 4 points
// or more and needs its outer ring among them.
void addMember(uint32_t base, TpolyXyValues&& rings, std::vector<TgpkgMember>& members) {
    if (base == 3) {
        if (rings.empty() || rings.front().size() < 4)
            return;
        erase_if(rings, [](const Txyvalues& ring) { return ring.size() < 4; });
    }
    if (rings.empty())
        return;
    members.push_back({kindOfWkb(base), std::move(rings)});
}

// One body whose type `t` is read, with every member in it; `want` is the one kind the table
// holds (0: any, collections included). False when the body is damaged or holds what the table
// does not.
bool readMembers(BlobReader& r, const WkbType& t, int32_t want, int depth,
                 std::vector<TgpkgMember>& members) {
    const int32_t kind = kindOfWkb(t.base);
    if (t.base >= 1 && t.base <= 3) {
        if (want != 0 && kind != want)
            return false;
        TpolyXyValues rings;
        if (!readPart(r, t, 1, rings))
            return false;
        addMember(t.base, std::move(rings), members);
        return true;
    }
    const bool collection = t.base == 7;
    if ((!collection && kind == 0) || (want != 0 && kind != want) || depth >= kMaxCollectionDepth)
        return false;
    uint32_t m = 0;
    // Each part takes at least its byte order and type.
    if (!r.u32(m, t.little) || m > r.left() / 5)
        return false;
    for (uint32_t i = 0; i < m; ++i) {
        WkbType part;
        if (!readType(r, part) || (!collection && part.base != t.base - 3) ||
            !readMembers(r, part, want, depth + 1, members))
            return false;
    }
    return true;
}

} // namespace

int32_t geomType(std::string_view name) {
    static constexpr std::pair<std::string_view, int32_t> kNames[] = {
        {"POINT", obPoint},
        {"LINESTRING", obLine},
        {"POLYGON", obPolygon},
        {"MULTIPOINT", obMultipoint},
        {"MULTILINESTRING", obMultiline},
        {"MULTIPOLYGON", obMultipolygon},
        {"GEOMETRY", obAnyGeometry},
        {"GEOMETRYCOLLECTION", obAnyGeometry},
    };
    for (const auto& [text, code] : kNames)
        if (name == text)
            return code;
    return 0;
}

bool decodeGeom(int32_t obtype, TpolyXyValues& out, std::span<const uint8_t> blob,
                bool keepAllRings) {
    uint32_t want = 0;
    if (obtype == obPoint || obtype == obText)
        want = 1;
    else if (obtype == obLine || obtype == 200 || obtype == 201)
        want = 2;
    else if (obtype == obPolygon)
        want = 3;
    Header h;
    if (want == 0 || !readHeader(blob, h) || h.empty)
        return false;
    BlobReader r(blob, h.wkbStart);
    WkbType t;
    if (!readType(r, t) || t.base != want)
        return false;
    TpolyXyValues rings;
    if (!readPart(r, t, keepAllRings ? 1 : 4, rings) || rings.empty())
        return false;
    out = std::move(rings);
    return true;
}

bool decodeMultiGeom(int32_t obtype, TpolyPolyXYvalues& out, std::span<const uint8_t> blob) {
    const uint32_t part = partType(obtype);
    Header h;
    if (part == 0 || !readHeader(blob, h) || h.empty)
        return false;
    BlobReader r(blob, h.wkbStart);
    WkbType outer;
    if (!readType(r, outer))
        return false;
    TpolyPolyXYvalues parts;
    if (outer.base == part) {
        parts.emplace_back();
        if (!readPart(r, outer, 1, parts.back()))
            return false;
    } else {
        uint32_t m = 0;
        // Each part takes at least its byte order and type.
        if (outer.base != part + 3 || !r.u32(m, outer.little) || m == 0 || m > r.left() / 5)
            return false;
        parts.resize(m);
        for (TpolyXyValues& p : parts) {
            WkbType t;
            if (!readType(r, t) || t.base != part || !readPart(r, t, 1, p))
                return false;
        }
    }
    out = std::move(parts);
    return true;
}

TrowGeometry decodeMembers(int32_t declared, std::span<const uint8_t> blob,
                           std::vector<TgpkgMember>& members) {
    members.clear();
    const int32_t want = kindOfTable(declared);
    if (want == 0 && declared != obAnyGeometry)
        return TrowGeometry::unreadable;
    if (blob.empty())
        return TrowGeometry::none;
    Header h;
    if (!readHeader(blob, h))
        return TrowGeometry::unreadable;
    if (h.empty)
        return TrowGeometry::none;
    BlobReader r(blob, h.wkbStart);
    WkbType t;
    if (!readType(r, t) || !readMembers(r, t, want, 0, members)) {
        members.clear();
        return TrowGeometry::unreadable;
    }
    return members.empty() ? TrowGeometry::none : TrowGeometry::members;
}

Tgob* addMembers(TgobArray& collection, std::vector<TgpkgMember>& members, int32_t pointKind,
                 const std::vector<std::string>& values, const std::function<void(Tgob&)>& fill) {
    Tgob* first = nullptr;
    for (TgpkgMember& member : members) {
        // The first object's value list is made once at its size from the row's values, not
        // grown value by value.
        Tgob* gob = first ? collection.add() : collection.addWithValues(-1, values);
        gob->setType(member.obtype == obPoint ? pointKind : member.obtype);
        gob->xy = std::move(member.xy);
        if (!first) {
            first = gob;
            fill(*gob);
        } else {
            gob->fid = first->fid;
            gob->groupId = first->groupId;
            gob->getDataList() = first->getDataList();
        }
        gob->updateBounds(true);
    }
    members.clear();
    return first;
}

bool blobEnvelope(std::span<const uint8_t> blob, double& minx, double& maxx, double& miny,
                  double& maxy) {
    Header h;
    if (!readHeader(blob, h) || !h.hasEnvelope)
        return false;
    minx = h.minx;
    maxx = h.maxx;
    miny = h.miny;
    maxy = h.maxy;
    return true;
}

bool gpkgBounds(const std::string& filename, double& minx, double& miny, double& maxx,
                double& maxy) {
    const gpkgdb::Db db = gpkgdb::openReadOnly(filename);
    return db && gpkgdb::contentsExtent(db, minx, miny, maxx, maxy);
}

} // namespace qv::r_gpkg

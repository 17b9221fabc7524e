/*
 * Opens a shapefile's .shp and .shx, lists the records, and derives, loads or stores one box for
 * each of them. TshpSet::open has to succeed first, because boxesOf works from the stream, size,
 * shape type and rows that it fills. readFreshIndex can supply the same vector of boxes from a
 * side file, which spares the walk over the records. That file is the bare output of writeIndex:
 * 32 bytes a record, with no header of its own.
 */
#include "formats/shpFormat_p.h"

#include "foundation/Streams.h"
#include "geometry/Ttrig.h"
#include "platform/sys/FileIO.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace qv::shp_detail {

namespace {

// Swaps the last three characters whatever they are, so "roads.shp" gives "roads.shx"; a name
// shorter than three gets the extension appended.
std::string sibling(const std::string& name, const char* ext) {
    return name.size() < 3 ? name + ext : name.substr(0, name.size() - 3) + ext;
}

void putDouble(std::string& s, double d) {
    uint64_t u = 0;
    std::memcpy(&u, &d, sizeof u);
    // Shifting puts the low byte first on any host, which is the order le64d reads back.
    for (int shift = 0; shift <= 56; shift += 8)
        s.push_back(static_cast<char>((u >> shift) & 0xFF));
}

} // namespace

Tkind kindOf(int32_t shapeType) {
    switch (shapeType) {
    case 1:
    case 11:
    case 21:
        return Tkind::point;
    case 8:
    case 18:
    case 28:
        return Tkind::multipoint;
    case 3:
    case 13:
    case 23:
        return Tkind::polyline;
    case 5:
    case 15:
    case 25:
        return Tkind::polygon;
    default:
        return Tkind::none;
    }
}

TshpSet::TshpSet() = default;
TshpSet::~TshpSet() = default;

bool TshpSet::open(const std::string& name, std::string& why) {
    const std::string shxName = sibling(name, "shx");
    const auto shx = plat::readWholeFile(shxName);
    if (!shx) {
        why = "the record index cannot be read: " + shxName;
        return false;
    }
    const auto* x = reinterpret_cast<const uint8_t*>(shx->data());
    if (static_cast<int64_t>(shx->size()) < kHeaderSize || be32(x) != kFileCode) {
        why = "the record index is not a shapefile's: " + shxName;
        return false;
    }
    std::error_code ec;
    // A missing file is answered through `why` here, ahead of the Treadstream constructor, which
    // throws EFOpenError when it cannot open one.
    if (!std::filesystem::is_regular_file(name, ec)) {
        why = "the shapefile is missing: " + name;
        return false;
    }
    shp = std::make_unique<Treadstream>(name);
    shpSize = shp->size();
    uint8_t h[kHeaderSize];
    if (shpSize < kHeaderSize || shp->directread(0, h, kHeaderSize) != kHeaderSize) {
        why = "the shapefile is shorter than its header: " + name;
        return false;
    }
    if (be32(h) != kFileCode) {
        why = "wrong file code in " + name;
        return false;
    }
    shapeType = le32(h + 32);
    box = {le64d(h + 36), le64d(h + 44), le64d(h + 52), le64d(h + 60)};
    // Every record takes 12 bytes at least (its header and shape type), so no more can be
    // there than the .shp holds.
    const int64_t listed = (static_cast<int64_t>(shx->size()) - kHeaderSize) / 8;
    const int64_t room = (shpSize - kHeaderSize) / 12;
    // A .shx of 180 bytes lists (180 - 100) / 8 = 10 records, but a .shp of 160 bytes has room for
    // 60 / 12 = 5: five rows are kept and overrun is set.
    const int64_t n = std::min(listed, room);
    overrun = listed > room;
    rows.resize(static_cast<std::size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        const uint8_t* e = x + kHeaderSize + i * 8;
        // The listed length leaves out the 8-byte record header, so it is added: words 50 and 10
        // become offset 100 and length 28, a whole point record.
        rows[static_cast<std::size_t>(i)] = {beWords(e), beWords(e + 4) + 8};
    }
    return true;
}

void boxesOf(Treadstream& shp, int64_t shpSize, int32_t shapeType, const std::vector<shprec>& rows,
             std::vector<boundrecOld>& boxes) {
    const bool points = kindOf(shapeType) == Tkind::point;
    // The record's header, its shape type and its point or box.
    const int64_t need = points ? 28 : 44;
    boxes.assign(rows.size(), boundrecOld{});
    uint8_t b[36];
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const shprec& r = rows[i];
        if (r.length <= 12 || r.length < need || r.offset < kHeaderSize ||
            r.offset + r.length > shpSize)
            continue;
        // Skipping the record header puts the shape type at b[0]. The read takes 20 bytes for a
        // point and 36 otherwise, which fills b exactly.
        shp.setPos(r.offset + 8);
        if (shp.read(b, need - 8) != need - 8 || le32(b) == 0)
            continue;
        if (points)
            boxes[i] = {le64d(b + 4), le64d(b + 12), le64d(b + 4), le64d(b + 12)};
        else
            boxes[i] = {le64d(b + 4), le64d(b + 12), le64d(b + 20), le64d(b + 28)};
    }
}

bool readFreshIndex(const std::string& indexFile, const std::string& shpName, int32_t records,
                    std::vector<boundrecOld>& boxes) {
    std::error_code ec;
    const auto indexTime = std::filesystem::last_write_time(indexFile, ec);
    if (ec)
        return false;
    const auto shpTime = std::filesystem::last_write_time(shpName, ec);
    // Equal times count as stale, since a shapefile rewritten within the same clock tick would
    // look no newer.
    if (ec || !(indexTime > shpTime))
        return false;
    const auto size = std::filesystem::file_size(indexFile, ec);
    // With no header to check, the size is the only test of the content: 3 records need exactly 96
    // bytes.
    if (ec || size != static_cast<std::uintmax_t>(records) * 32)
        return false;
    std::ifstream in(indexFile, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(size)))
        return false;
    boxes.resize(static_cast<std::size_t>(records));
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    for (std::size_t i = 0; i < boxes.size(); ++i, p += 32)
        boxes[i] = {le64d(p), le64d(p + 8), le64d(p + 16), le64d(p + 24)};
    return true;
}

bool writeIndex(const std::string& indexFile, const std::vector<boundrecOld>& boxes,
                std::string& why) {
    std::string bytes;
    bytes.reserve(boxes.size() * 32);
    for (const boundrecOld& b : boxes)
        for (const double d : {b.xmin, b.ymin, b.xmax, b.ymax})
            putDouble(bytes, d);
    return plat::writeFileAtomic(indexFile, bytes, &why);
}

void ensureTrig() {
    if (!trig)
        trig = new Ttrig();
}

} // namespace qv::shp_detail

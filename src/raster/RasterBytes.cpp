/*
 * Reads and writes numbers in either byte order and walks TIFF directories on top of that.
 * TbyteSource hides whether the bytes are in memory or in a file, TendianReader decodes values
 * from it, and TtiffReader uses both to find entries and their values. readHeader must succeed
 * first, since it sets the byte order and the first directory's offset that the later steps use.
 * readFirstDirectory runs that sequence and gathers size, sample layout and georeference into a
 * TtiffGeo; tieCorner then turns the stored tie point into a corner position.
 */
#include "raster/RasterBytes_p.h"

#include "raster/TrasterFile.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_set>

namespace qv::raster_p {

namespace {
// Files are read through a window of this many bytes, so that walking markers or entries costs
// one system call for many values.
constexpr int64_t kWindow = 64 * 1024;
} // namespace

TbyteSource::TbyteSource(std::string_view bytes)
    : mem(bytes), fsize(static_cast<int64_t>(bytes.size())) {}

// Keeps a pointer to the file, which must therefore outlive this source. A negative file size is
// taken as 0.
TbyteSource::TbyteSource(TrasterFile& f) : file(&f), fsize(std::max<int64_t>(f.filesize(), 0)) {}

// Although const, a file read may move the shared window, so two threads must not read through one
// source at once.
bool TbyteSource::read(int64_t offset, void* out, int64_t count) const {
    if (!has(offset, count))
        return false;
    if (count == 0)
        return true;
    if (!file) {
        std::memcpy(out, mem.data() + offset, static_cast<std::size_t>(count));
        return true;
    }
    // A read larger than the window goes straight to the file and leaves the window as it was.
    if (count > kWindow)
        return file->readAt(offset, out, count);
    if (windowStart < 0 || offset < windowStart ||
        offset + count > windowStart + static_cast<int64_t>(window.size())) {
        // The new window starts at the requested offset, which suits forward walks. It holds at
        // least count bytes, because count is at most kWindow here and has() was asked about the
        // range first.
        const int64_t n = std::min(kWindow, fsize - offset);
        window.resize(static_cast<std::size_t>(n));
        if (!file->readAt(offset, window.data(), n)) {
            // The failed read may have overwritten part of the buffer, so the window is marked
            // empty to keep later reads from using it.
            windowStart = -1;
            return false;
        }
        windowStart = offset;
    }
    std::memcpy(out, window.data() + (offset - windowStart), static_cast<std::size_t>(count));
    return true;
}

// Shortens the request at the end of the source: 20 bytes from offset 90 of 100 give 10. A bad
// offset or a failed read gives an empty string.
std::string TbyteSource::bytes(int64_t offset, int64_t count) const {
    if (offset < 0 || offset >= fsize || count <= 0)
        return {};
    std::string s(static_cast<std::size_t>(std::min(count, fsize - offset)), '\0');
    if (!read(offset, s.data(), static_cast<int64_t>(s.size())))
        return {};
    return s;
}

// The bytes 0x12 0x34 give 0x1234 when big and 0x3412 otherwise.
uint16_t get16(const uint8_t* p, bool big) {
    return big ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
}

uint32_t get32(const uint8_t* p, bool big) {
    if (big)
        return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
               static_cast<uint32_t>(p[2]) << 8 | p[3];
    return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[1]) << 8 | p[0];
}

void put16(uint8_t* p, uint16_t v, bool big) {
    p[big ? 0 : 1] = static_cast<uint8_t>(v >> 8);
    p[big ? 1 : 0] = static_cast<uint8_t>(v);
}

void put32(uint8_t* p, uint32_t v, bool big) {
    // i counts from the least significant byte, which goes to p[3] in big order and to p[0]
    // otherwise.
    for (int i = 0; i < 4; ++i)
        p[big ? 3 - i : i] = static_cast<uint8_t>(v >> (8 * i));
}

void putDouble(uint8_t* p, double v, bool big) {
    // The double is handled as its 64-bit pattern, so the bytes can be ordered like those of an
    // integer and the value survives exactly.
    const auto bits = std::bit_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        p[big ? 7 - i : i] = static_cast<uint8_t>(bits >> (8 * i));
}

bool TendianReader::u8(int64_t at, uint8_t& v) const {
    return src.read(at, &v, 1);
}

// Decodes from a local buffer, so v keeps its old value when the read fails; u32 and f64 do the
// same.
bool TendianReader::u16(int64_t at, uint16_t& v) const {
    uint8_t b[2];
    if (!src.read(at, b, 2))
        return false;
    v = get16(b, big);
    return true;
}

bool TendianReader::u32(int64_t at, uint32_t& v) const {
    uint8_t b[4];
    if (!src.read(at, b, 4))
        return false;
    v = get32(b, big);
    return true;
}

bool TendianReader::f64(int64_t at, double& v) const {
    uint8_t b[8];
    if (!src.read(at, b, 8))
        return false;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<uint64_t>(b[big ? 7 - i : i]) << (8 * i);
    v = std::bit_cast<double>(bits);
    return true;
}

bool TtiffReader::readHeader() {
    uint8_t h[8];
    if (!src.read(0, h, 8))
        return false;
    if (h[0] == 'I' && h[1] == 'I')
        order.big = false;
    else if (h[0] == 'M' && h[1] == 'M')
        order.big = true;
    else
        return false;
    // The byte order has to be set before this test, because the 42 is itself stored in that
    // order.
    if (get16(h + 2, order.big) != 42)
        return false;
    first = get32(h + 4, order.big);
    return true;
}

bool TtiffReader::readDirectory(int64_t offset, std::vector<TtiffEntry>& entries,
                                uint32_t& next) const {
    uint16_t count = 0;
    // The first 8 bytes are the file header, so a directory cannot start inside them.
    if (offset < 8 || !order.u16(offset, count))
        return false;
    const int64_t bytes = int64_t{count} * 12;
    // Checked before allocating, so a wrong count in a short file costs no memory. The largest
    // count, 65535, needs 786424 bytes; the extra 4 are the offset of the next directory.
    if (!src.has(offset + 2, bytes + 4))
        return false;
    std::vector<uint8_t> raw(static_cast<std::size_t>(bytes + 4));
    if (!src.read(offset + 2, raw.data(), bytes + 4))
        return false;
    entries.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t* p = raw.data() + i * 12;
        TtiffEntry& e = entries[i];
        e.tag = get16(p, order.big);
        e.type = get16(p + 2, order.big);
        e.count = get32(p + 4, order.big);
        // Left undecoded, since these four bytes are either the values or an offset to them,
        // depending on type and count.
        std::memcpy(e.raw, p + 8, 4);
    }
    next = get32(raw.data() + bytes, order.big);
    return true;
}

int TtiffReader::forEachDirectory(
    const std::function<void(uint32_t offset, const std::vector<TtiffEntry>&)>& visit) const {
    // Offsets already visited end the walk, so a chain that loops back cannot run forever. The
    // entry limit is tested before each directory, so the last one may go past it. The entries
    // vector is reused, and visit must copy what it wants to keep.
    std::unordered_set<uint32_t> seen;
    std::vector<TtiffEntry> entries;
    int64_t read = 0;
    int visited = 0;
    for (uint32_t at = first; at != 0 && visited < kMaxDirectories && read < kMaxEntries;) {
        if (!seen.insert(at).second)
            break;
        uint32_t next = 0;
        if (!readDirectory(at, entries, next))
            break;
        read += static_cast<int64_t>(entries.size());
        ++visited;
        visit(at, entries);
        at = next;
    }
    return visited;
}

int64_t TtiffReader::typeSize(uint16_t type) {
    switch (type) {
    case 1: // BYTE
    case 2: // ASCII
    case 6: // SBYTE
    case 7: // UNDEFINED
        return 1;
    case 3: // SHORT
    case 8: // SSHORT
        return 2;
    case 4:  // LONG
    case 9:  // SLONG
    case 11: // FLOAT
    case 13: // IFD
        return 4;
    case 5:  // RATIONAL
    case 10: // SRATIONAL
    case 12: // DOUBLE
        return 8;
    default:
        return 0;
    }
}

// Values of up to 4 bytes sit in the entry itself, reported as at = -1; longer ones are at the
// stored offset and must lie inside the source. Two SHORTs (4 bytes) are inline, three (6 bytes)
// are not. An unknown type has size 0 and is refused.
bool TtiffReader::valuesAt(const TtiffEntry& e, int64_t& at, int64_t& bytes) const {
    const int64_t size = typeSize(e.type);
    if (size == 0)
        return false;
    bytes = size * e.count;
    if (bytes <= 4) {
        at = -1; // inline
        return true;
    }
    at = get32(e.raw, order.big);
    return src.has(at, bytes);
}

bool TtiffReader::integer(const TtiffEntry& e, uint32_t index, uint32_t& v) const {
    if (index >= e.count || (e.type != 1 && e.type != 3 && e.type != 4))
        return false;
    int64_t at = 0;
    int64_t bytes = 0;
    if (!valuesAt(e, at, bytes))
        return false;
    const int64_t size = typeSize(e.type);
    uint8_t b[4] = {0, 0, 0, 0};
    // Inline values are packed from the first raw byte: SHORT number 1 is at raw + 2, in either
    // byte order.
    if (at < 0)
        std::memcpy(b, e.raw + size * index, static_cast<std::size_t>(size));
    else if (!src.read(at + size * index, b, size))
        return false;
    v = size == 1 ? b[0] : size == 2 ? get16(b, order.big) : get32(b, order.big);
    return true;
}

bool TtiffReader::real(const TtiffEntry& e, uint32_t index, double& v) const {
    int64_t at = 0;
    int64_t bytes = 0;
    if (e.type != 12 || index >= e.count || !valuesAt(e, at, bytes))
        return false;
    // A DOUBLE takes 8 bytes and is never inline, so at is a real offset here.
    return order.f64(at + 8 * int64_t{index}, v);
}

// On failure the values before the failing one are already in v, so pass a scratch array if the
// old contents matter.
bool TtiffReader::reals(const TtiffEntry& e, double* v, uint32_t n) const {
    if (e.count < n)
        return false;
    for (uint32_t i = 0; i < n; ++i)
        if (!real(e, i, v[i]))
            return false;
    return true;
}

bool TtiffReader::text(const TtiffEntry& e, std::string& v) const {
    int64_t at = 0;
    int64_t bytes = 0;
    if (e.type != 2 || !valuesAt(e, at, bytes))
        return false;
    if (at < 0)
        v.assign(reinterpret_cast<const char*>(e.raw), static_cast<std::size_t>(bytes));
    else
        v = src.bytes(at, bytes);
    // TIFF text is stored with a closing NUL; the string is cut at the first one.
    const std::size_t zero = v.find('\0');
    if (zero != std::string::npos)
        v.resize(zero);
    return true;
}

void readGeoKeys(const TtiffReader& tiff, const TtiffEntry& e, TtiffGeo& geo) {
    // A header of four SHORTs, the last the number of keys, then key, location, count, value;
    // location 0 holds the value itself.
    uint32_t keys = 0;
    if (!tiff.integer(e, 3, keys))
        return;
    // Key k occupies elements 4 + 4k to 7 + 4k, so key 1 is at 8 to 11. The test against e.count
    // stops at the last complete key when the header promises more than are there.
    for (uint32_t k = 0; k < keys && 4 + 4 * k + 3 < e.count; ++k) {
        uint32_t key = 0;
        uint32_t location = 0;
        uint32_t value = 0;
        if (!tiff.integer(e, 4 + 4 * k, key) || !tiff.integer(e, 4 + 4 * k + 1, location) ||
            location != 0 || !tiff.integer(e, 4 + 4 * k + 3, value))
            continue;
        if (key == 3076) // ProjLinearUnitsGeoKey
            geo.linearUnits = value;
        else if (key == 1025) // GTRasterTypeGeoKey: 1 area, 2 point
            geo.pixelIsPoint = value == 2;
    }
}

// Moves the tie point back to the outer corner of pixel (0, 0). Rows run downwards while y grows
// upwards, hence the plus for y. With tie pixel (0, 0) at (100, 200), scale 2 and pixelIsPoint
// set, the corner is (99, 201).
void tieCorner(const TtiffGeo& geo, double sx, double sy, double& x, double& y) {
    const double half = geo.pixelIsPoint ? 0.5 : 0;
    x = geo.tieX - (geo.tieI + half) * sx;
    y = geo.tieY + (geo.tieJ + half) * sy;
}

// True means the directory was read, not that each field was found: an absent or unreadable tag
// leaves its field as the caller set it. sawBits and sawSamples tell a stored value from such a
// default.
bool readFirstDirectory(const TbyteSource& src, TtiffGeo& geo) {
    TtiffReader tiff(src);
    std::vector<TtiffEntry> entries;
    uint32_t next = 0;
    if (!tiff.readHeader() || !tiff.readDirectory(tiff.firstDirectory(), entries, next))
        return false;
    for (const TtiffEntry& e : entries) {
        uint32_t v = 0;
        switch (e.tag) {
        case 256:
            // Clamped while still unsigned, so a width of 4000000000 becomes 2147483647 instead of
            // a negative number.
            if (tiff.integer(e, 0, v))
                geo.width = static_cast<int32_t>(std::min<uint32_t>(v, INT32_MAX));
            break;
        case 257:
            if (tiff.integer(e, 0, v))
                geo.height = static_cast<int32_t>(std::min<uint32_t>(v, INT32_MAX));
            break;
        case 258:
            if (tiff.integer(e, 0, v)) {
                geo.bitsPerSample = v;
                geo.sawBits = true;
            }
            break;
        case 277:
            if (tiff.integer(e, 0, v)) {
                geo.samplesPerPixel = v;
                geo.sawSamples = true;
            }
            break;
        case 270:
            (void)tiff.text(e, geo.description);
            break;
        case 33550:
            if (tiff.real(e, 0, geo.scaleX))
                (void)tiff.real(e, 1, geo.scaleY);
            break;
        case 33922: {
            // I, J, K, X, Y (and Z, not read).
            double t[5] = {0, 0, 0, 0, 0};
            // Read into t first, so a failed read leaves the tie fields untouched. Only the first
            // tie point is used, even when the entry holds several.
            if (e.count >= 6 && tiff.reals(e, t, 5)) {
                geo.tieI = t[0];
                geo.tieJ = t[1];
                geo.tieX = t[3];
                geo.tieY = t[4];
            }
            break;
        }
        case 34735:
            // The raster type may turn up after the tie point, so the half-pixel shift is left to
            // tieCorner, once the entries have been walked.
            readGeoKeys(tiff, e, geo);
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace qv::raster_p

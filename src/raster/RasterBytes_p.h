#pragma once

// Bounded reading of image files for the raster unit's readers: bytes of a file or of memory at
// absolute offsets, values in either byte order, and the directories of classic TIFF files. Every
// offset and count comes from the file and is checked against its size before anything is read or
// allocated.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {
class TrasterFile;
}

namespace qv::raster_p {

// Bytes of a file (read through a small window) or of memory.
class TbyteSource {
public:
    explicit TbyteSource(std::string_view bytes);
    explicit TbyteSource(TrasterFile& file);

    [[nodiscard]] int64_t size() const { return fsize; }
    // Whether count bytes from offset lie inside the source (no overflow for any values).
    [[nodiscard]] bool has(int64_t offset, int64_t count) const {
        return offset >= 0 && count >= 0 && offset <= fsize && count <= fsize - offset;
    }
    // Copies count bytes at offset; false, with nothing copied, when they are not all there.
    [[nodiscard]] bool read(int64_t offset, void* out, int64_t count) const;
    // The bytes from offset, count at most (fewer at the end).
    [[nodiscard]] std::string bytes(int64_t offset, int64_t count) const;

private:
    std::string_view mem;
    TrasterFile* file = nullptr;
    int64_t fsize = 0;
    mutable std::vector<uint8_t> window;
    mutable int64_t windowStart = -1;
};

// Values of 2, 4 and 8 bytes in one byte order.
struct TendianReader {
    const TbyteSource& src;
    bool big = false;

    [[nodiscard]] bool u8(int64_t at, uint8_t& v) const;
    [[nodiscard]] bool u16(int64_t at, uint16_t& v) const;
    [[nodiscard]] bool u32(int64_t at, uint32_t& v) const;
    [[nodiscard]] bool f64(int64_t at, double& v) const;
};

// Values in a byte order from memory that the caller has checked.
[[nodiscard]] uint16_t get16(const uint8_t* p, bool big);
[[nodiscard]] uint32_t get32(const uint8_t* p, bool big);
void put16(uint8_t* p, uint16_t v, bool big);
void put32(uint8_t* p, uint32_t v, bool big);
void putDouble(uint8_t* p, double v, bool big);

// One 12-byte directory entry: tag, field type, value count and the four bytes that hold the
// values themselves when they fit, else their offset.
struct TtiffEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    uint8_t raw[4] = {0, 0, 0, 0};
};

// A classic TIFF (not BigTIFF): header, directories and the values of their entries.
class TtiffReader {
public:
    static constexpr int kMaxDirectories = 1000;
    static constexpr int64_t kMaxEntries = int64_t{1} << 20;

    explicit TtiffReader(const TbyteSource& bytes) : src(bytes), order{bytes, false} {}

    // The 8-byte header: byte order "II" or "MM", version 42. False for anything else.
    [[nodiscard]] bool readHeader();
    [[nodiscard]] bool bigEndian() const { return order.big; }
    // The byte-order word as it reads in the file's own order (0x4949 or 0x4D4D).
    [[nodiscard]] uint16_t orderWord() const { return order.big ? 0x4D4D : 0x4949; }
    [[nodiscard]] uint32_t firstDirectory() const { return first; }
    [[nodiscard]] const TbyteSource& source() const { return src; }
    [[nodiscard]] const TendianReader& endian() const { return order; }

    // The entries of the directory at offset and the offset of the next one; false when the
    // directory does not lie wholly inside the file.
    [[nodiscard]] bool readDirectory(int64_t offset, std::vector<TtiffEntry>& entries,
                                     uint32_t& next) const;
    // Each directory of the chain, first to last. The walk stops at a directory seen before, an
    // offset of 0 or outside the file, a directory that does not fit, after kMaxDirectories
    // directories or once kMaxEntries entries were read; answers the directories visited.
    int forEachDirectory(
        const std::function<void(uint32_t offset, const std::vector<TtiffEntry>&)>& visit) const;

    // Bytes of one value of a field type; 0 for types this reader does not know.
    [[nodiscard]] static int64_t typeSize(uint16_t type);
    // Where an entry's values lie; false when the type is unknown or they are not all inside the
    // file (a count of 2^32 - 1 included).
    [[nodiscard]] bool valuesAt(const TtiffEntry& e, int64_t& at, int64_t& bytes) const;
    // Value `index` of an entry of BYTE, SHORT or LONG values.
    [[nodiscard]] bool integer(const TtiffEntry& e, uint32_t index, uint32_t& v) const;
    // Value `index` of an entry of DOUBLE values.
    [[nodiscard]] bool real(const TtiffEntry& e, uint32_t index, double& v) const;
    // The first n values of an entry of DOUBLE values; false when it has fewer.
    [[nodiscard]] bool reals(const TtiffEntry& e, double* v, uint32_t n) const;
    // The text of an ASCII entry up to its first zero byte.
    [[nodiscard]] bool text(const TtiffEntry& e, std::string& v) const;

private:
    const TbyteSource& src;
    TendianReader order;
    uint32_t first = 0;
};

// What the first directory of a TIFF says of its size and georeference.
struct TtiffGeo {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t bitsPerSample = 24;
    uint32_t samplesPerPixel = 1;
    bool sawBits = false;
    bool sawSamples = false;
    std::string description;
    // ModelPixelScaleTag's x and y scales, 0 when missing; the tie point (I, J) -> (X, Y).
    double scaleX = 0;
    double scaleY = 0;
    double tieI = 0, tieJ = 0, tieX = 0, tieY = 0;
    // ProjLinearUnitsGeoKey of the GeoKeyDirectoryTag, 0 when missing.
    uint32_t linearUnits = 0;
    // GTRasterTypeGeoKey is RasterPixelIsPoint: the tie point names a pixel's centre, not its
    // outer top-left corner.
    bool pixelIsPoint = false;
};
// Reads the keys of a GeoKeyDirectoryTag entry that the readers use (the linear unit and the
// raster type) into `geo`.
void readGeoKeys(const TtiffReader& tiff, const TtiffEntry& e, TtiffGeo& geo);
// The outer top-left corner that the tie point gives with pixel sizes sx and sy: half a pixel
// further out for a pixel-is-point file.
void tieCorner(const TtiffGeo& geo, double sx, double sy, double& x, double& y);
// Reads the first directory; false when there is no readable TIFF header or first directory.
[[nodiscard]] bool readFirstDirectory(const TbyteSource& src, TtiffGeo& geo);

} // namespace qv::raster_p

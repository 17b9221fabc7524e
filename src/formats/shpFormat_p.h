#pragma once

// The shapefile layout shared by the reader, the writer and their box index: byte order helpers,
// shape type kinds, the opening of a set's record index and main file header, and the box index
// file.

#include "formats/TReadShp.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class Treadstream;

namespace shp_detail {

constexpr int64_t kHeaderSize = 100;
constexpr int32_t kFileCode = 9994;
// The most of a .prj that is read: a projection text is a few hundred bytes.
constexpr std::size_t kLargestPrj = 64 * 1024;

inline int32_t be32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 |
                                static_cast<uint32_t>(p[1]) << 16 |
                                static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]));
}
// A big-endian count of 16-bit words as bytes; never negative.
inline int64_t beWords(const uint8_t* p) {
    return static_cast<int64_t>(static_cast<uint32_t>(be32(p))) * 2;
}
inline int32_t le32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 |
                                static_cast<uint32_t>(p[3]) << 24);
}
inline double le64d(const uint8_t* p) {
    uint64_t u = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&u, p, sizeof u);
    } else {
        for (int i = 7; i >= 0; --i)
            u = (u << 8) | p[i];
    }
    double d = 0;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

// The shapes the reader decodes; Z and M variants read as their plain kind.
enum class Tkind { none, point, multipoint, polyline, polygon };
[[nodiscard]] Tkind kindOf(int32_t shapeType);

// A set opened for reading: the .shp open with its size, header type and box, and the records
// that the .shx lists, at most as many as the .shp can hold (a record takes 12 bytes at least).
struct TshpSet {
    TshpSet();
    ~TshpSet();
    TshpSet(const TshpSet&) = delete;
    TshpSet& operator=(const TshpSet&) = delete;

    std::unique_ptr<Treadstream> shp;
    int64_t shpSize = 0;
    int32_t shapeType = 0;
    boundrecOld box;
    std::vector<shprec> rows;
    // The .shx lists more records than the .shp can hold.
    bool overrun = false;

    // False with the reason when the .shx or .shp is missing, short or not a shapefile's.
    bool open(const std::string& name, std::string& why);
};

// The box of every record: x, y, x, y for a point file, the record's own box for other files,
// zeros for a null record and for one that lies outside the .shp or is too short for its box.
void boxesOf(Treadstream& shp, int64_t shpSize, int32_t shapeType, const std::vector<shprec>& rows,
             std::vector<boundrecOld>& boxes);
// The boxes of an index file that is newer than the shapefile and holds exactly `records` boxes;
// false (boxes unspecified) otherwise.
bool readFreshIndex(const std::string& indexFile, const std::string& shpName, int32_t records,
                    std::vector<boundrecOld>& boxes);
// Writes the boxes whole under a temporary name and renames it over the index file.
bool writeIndex(const std::string& indexFile, const std::vector<boundrecOld>& boxes,
                std::string& why);

// Nesting the rings of a polygon reads the equality tolerance of `trig`: made here when the
// reader or the writer runs before the services made it.
void ensureTrig();

} // namespace shp_detail
} // namespace qv

#pragma once

#include "raster/TrasterFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// One directory entry as the chain reader keeps it: tag, field type, value count and the value
// itself when it fits in four bytes (a SHORT or LONG), else the offset of the values.
struct tagField {
    uint16_t code = 0;
    uint16_t dataType = 0;
    uint32_t fieldLength = 0;
    uint32_t DataField = 0;
};

// The GeoTIFF georeference tags of a TIFF's whole directory chain: ModelPixelScaleTag (33550, the
// x scale is the ground size of a pixel) and ModelTiepointTag (33922, raster (I, J) at ground
// (X, Y)), read and written in the file's own byte order.
class TgeoTiff {
public:
    TgeoTiff() = default;
    TgeoTiff(const TgeoTiff&) = delete;
    TgeoTiff& operator=(const TgeoTiff&) = delete;

    // The open TIFF, the directory being read and the header's byte-order word (0x4949 little-,
    // 0x4D4D big-endian).
    TrasterFile f;
    uint32_t ifd = 0;
    uint16_t ft = 0;
    // Every entry of every directory read (emptied when the reading ends).
    std::vector<tagField> tags;
    // Right and bottom edges, the image description (tag 270) and size found by getcalibration.
    double x2 = 0;
    double y1 = 0;
    std::string imageDescription;
    int32_t width = 0;
    int32_t height = 0;

    // The next byte, 16-bit, 32-bit and 64-bit real value of `f` in the order of `ft`; 0 when `ft`
    // is neither byte-order word or the file ends.
    uint8_t getByte();
    uint16_t getWord();
    uint32_t getLongInt();
    double getDouble();

    // Walks the chain of directories from the first and takes the tags in order: 256 and 257 the
    // size, 270 the description, 33550 mp, 33922 x1 = X - I x mp and y2 = Y + J x mp (with the mp
    // found so far), half a pixel further out when a GeoKeyDirectoryTag says pixel-is-point. True
    // when a pixel scale was found anywhere; mp 1, x1 and y2 0 otherwise. The walk stops at a
    // directory seen before, an offset past the end or after 1000 directories; counts and offsets
    // are checked against the file before anything is read.
    bool getcalibration(const std::string& filename, double& mp, double& x1, double& y2);
    // Puts the two tags into the image's own first directory: a copy of it with the tags added (or
    // replaced) is appended and the header points at it, so that every TIFF reader sees a
    // complete directory with the georeference. The file is rewritten through a temporary file
    // beside it and never created; false, with the file as it was, when it is no classic TIFF or
    // cannot be written.
    [[nodiscard]] bool setcalibration(const std::string& filename, double mp, double x1, double y2);
};

} // namespace qv

#pragma once

#include <cstdint>
#include <string>

namespace qv {

struct TboxRecPlus;
class TlatLong;

// What the page and map view exports share: the size checks of the images they make, the world
// file of a page image and the projection text that travels with an image.
namespace r_pageOutput {

// Bytes of a 24-bit image of w x h pixels, worked out in 64 bits.
[[nodiscard]] int64_t imageBytes(int64_t w, int64_t h);
// Why an image of w x h pixels cannot be made (its size named), or an empty text when it can.
// Images above 4 GiB of pixels are refused: no image file the exports write can hold them.
[[nodiscard]] std::string imageSizeRefusal(int64_t w, int64_t h);
// The uncompressed size of the image in megabytes (2^20 bytes) with two decimals and ".".
[[nodiscard]] std::string uncompressedMb(int64_t w, int64_t h);

// The world file of a page image w x h pixels drawn from a page pageWidthMm wide: its ground
// position comes from the main map box, the page taken as drawn unrotated at the map's scale
// across its whole area. False when the map cannot place the image or the file was not written.
bool pageWorldFile(const TboxRecPlus& map, double pageWidthMm, const std::string& image, int32_t w,
                   int32_t h);

// The projection text (WKT) of the converter's system: the British grid's from the resources
// ("gb.wkt"), else the stored definition of its EPSG code in the EPSG folder. Empty, with `why`
// saying so, when the system has none.
[[nodiscard]] std::string projectionText(TlatLong& ll, std::string& why);

// A file of the resources folder, or an empty text when it is missing.
[[nodiscard]] std::string resourceText(const std::string& name);

// A new folder of our own in the program's temporary folder (mode 0700), for the files that go
// into an archive; removed with everything in it when the object goes. Raises
// std::runtime_error when no folder can be made.
class TstagingFolder {
public:
    TstagingFolder();
    ~TstagingFolder();
    TstagingFolder(const TstagingFolder&) = delete;
    TstagingFolder& operator=(const TstagingFolder&) = delete;
    // The folder, ending in "/".
    std::string path;
};

} // namespace r_pageOutput
} // namespace qv

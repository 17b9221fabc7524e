#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qv {

// The program's raster manager. Only its lifetime is needed so far (the pixel operations free
// the global at program end); the manager's layers, tiles and calibration come with the raster
// subsystem.
class TbitMan {
public:
    TbitMan() = default;
    virtual ~TbitMan() = default;
    TbitMan(const TbitMan&) = delete;
    TbitMan& operator=(const TbitMan&) = delete;
};

// Image headers and georeferencing that the image files of the bitmap toolkit rely on. This
// folder sits below the bitmap toolkit: it reads files and headers itself and needs nothing
// from the bitmap classes.
//
// Header readers answer false (and leave the outputs as they were) for anything that is not a
// complete header of that format or whose size is not positive or too large to hold
// (width x height above plat::gfx::kMaxDecodePixels times 64, or a side above 2^30).
namespace r_BitBase {

// The raster manager of the program, or none.
extern std::unique_ptr<TbitMan> bitman;

// BMP: width (byte 18), height (byte 22, a top-down file's negative height taken as its size)
// and bit count (byte 28; 0 counts as 24). The depth also becomes lastDepth().
bool GetBmpSize(const std::string& filename, int32_t& width, int32_t& height, uint32_t& depth);
bool GetBmpSize(std::string_view stream, int32_t& width, int32_t& height, uint32_t& depth);
// TIFF: width, height and bits per pixel (bits per sample x samples per pixel) of the first
// directory.
bool GetTifSize(const std::string& filename, int32_t& width, int32_t& height, uint32_t& depth);
bool GetTifSize(std::string_view stream, int32_t& width, int32_t& height, uint32_t& depth);
// The bits per pixel of a TIFF file's first directory (bits per sample x samples per pixel); 0
// when the file is not a readable TIFF.
[[nodiscard]] uint32_t getTiffDepth(const std::string& filename);
// JPEG: width and height of the frame header, the markers scanned from the start.
bool GetJPGSize(const std::string& filename, int32_t& width, int32_t& height);
bool GetJPGSize(std::string_view stream, int32_t& width, int32_t& height);
// PNG: width and height of the header chunk after the 8-byte signature; nothing is set when the
// signature differs.
bool GetPNGSize(const std::string& filename, int32_t& width, int32_t& height);
bool GetPNGSize(std::string_view stream, int32_t& width, int32_t& height);
// The depth of the last BMP read.
[[nodiscard]] uint32_t lastDepth();

// The georeference of an image from its world file: x1, y1 the world coordinates of its left and
// bottom edges, x2, y2 of its right and top edges, mp the ground size of a pixel. The world file
// is the image's name with the extension's first and last letters and "w" ("tfw", "jgw",
// "pgw", "bpw"), else with "w" appended to the extension ("tifw"), else ".wld"; either letter
// case. Lines 5 and 6 carry the outer top-left corner of the image (not the centre of its
// top-left pixel), as MakeWorldFile writes them. Only north-up files with square pixels are
// taken; a rotated or sheared file, a missing value or a pixel size of 0 gives false and leaves
// the outputs as they were. The program's own calibration data (kept with the image) comes with
// the raster subsystem; until then only world files are read.
bool getCalibration(const std::string& filename, double& x1, double& y1, double& x2, double& y2,
                    double& mp);

// Writes the world file beside an image of file type 3 (BMP, "bpw"), 4 (TIFF, "tfw") or 5 (JPEG,
// "jgw"); for other types nothing is written and the answer is false. Six lines, each number 20
// characters wide with 8 decimals: the pixel size, 0, 0, minus the pixel size, left x and
// bottom y + height x pixel size (the outer top-left corner). The file is written atomically.
bool MakeWorldFile(const std::string& filename, int32_t width, int32_t height, double leftx,
                   double bottomy, double pixelSize);

// The world file name MakeWorldFile writes for an image, or empty for other types.
[[nodiscard]] std::string worldFileName(const std::string& filename);

} // namespace r_BitBase
} // namespace qv

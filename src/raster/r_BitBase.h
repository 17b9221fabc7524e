#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qv {

// The first questions asked of a raster image file, answered from its header bytes without a
// decoder (what it is, its size and depth), and where it lies on the ground. This folder sits
// below the bitmap toolkit: it reads files and headers itself and needs nothing from the bitmap
// classes. File names are UTF-8.
//
// Header readers answer false (and leave the outputs as they were) for anything that is not a
// complete header of that format or whose size is not positive or too large to hold (a side above
// 2^30 or more than 2^36 pixels).
//
// A georeference is the ground box of the image's outer pixel edges, x1 left, y1 bottom, x2 right,
// y2 top, with mp the ground size of one square pixel: x2 = x1 + width x mp and
// y1 = y2 - height x mp.
namespace r_BitBase {

// ---- Type by name ----

// The file-type code of a name by the extension after its last "." (in the last path component),
// letter case ignored: "bmp" 3, "tif" and "tiff" 4, "jpg" and "jpeg" 5, "ecw" 14, "jp2" 100,
// "png" 140, "j2k" 210, "REvurav" 215; 0 for anything else and for names without an extension.
[[nodiscard]] int32_t getfiletype(const std::string& name);

// ---- Header readers ----

// The first two bytes are FF D8.
[[nodiscard]] bool isJpeg(const std::string& filename);
// The first eight bytes are the PNG signature.
[[nodiscard]] bool isPNG(const std::string& filename);
// The big-endian 16-bit value at pos, which moves on by two; 0 (pos unchanged) past the end.
[[nodiscard]] uint16_t ReadMWord(std::string_view stream, std::size_t& pos);

// BMP: width (byte 18), height (byte 22, a top-down file's negative height taken as its size)
// and bit count (byte 28; 0 counts as 24). The depth also becomes lastDepth().
bool GetBmpSize(const std::string& filename, int32_t& width, int32_t& height);
bool GetBmpSize(const std::string& filename, int32_t& width, int32_t& height, uint32_t& depth);
bool GetBmpSize(std::string_view stream, int32_t& width, int32_t& height, uint32_t& depth);
// TIFF: width, height and bits per pixel (samples per pixel x the first bits per sample; either
// 1 when missing) of the first directory. The depth also becomes lastDepth().
bool GetTifSize(const std::string& filename, int32_t& width, int32_t& height);
bool GetTifSize(const std::string& filename, int32_t& width, int32_t& height, uint32_t& depth);
bool GetTifSize(std::string_view stream, int32_t& width, int32_t& height, uint32_t& depth);
// The bits per pixel of a TIFF file's first directory; 0 when the file is not a readable TIFF.
[[nodiscard]] uint32_t getTiffDepth(const std::string& filename);
// JPEG: width and height of the first baseline, extended, progressive or lossless frame header
// (markers C0 to C3), the markers walked from the start; lastDepth() becomes 8 x the component
// count. A marker segment whose length is below 2 ends the walk with false.
bool GetJPGSize(const std::string& filename, int32_t& width, int32_t& height);
bool GetJPGSize(std::string_view stream, int32_t& width, int32_t& height);
// PNG: the 32-bit width and height of the header chunk after the 8-byte signature; nothing is set
// when the signature differs. With the header's bit depth and colour type there, lastDepth()
// becomes the bits per pixel: bit depth x the colour type's channels (grey 1, colour 3, grey
// with alpha 2, colour with alpha 4), and 8 for a palette of any bit depth (only a one-bit grey
// image counts as black and white).
bool GetPNGSize(const std::string& filename, int32_t& width, int32_t& height);
bool GetPNGSize(std::string_view stream, int32_t& width, int32_t& height);
// The depth found by the most recent reader that measures depth (BMP, TIFF, JPEG, PNG, GeoTIFF), or
// set by recognised(); 24 at first.
[[nodiscard]] uint32_t lastDepth();
// An image the program reads by its name: BMP and TIFF of depth 1, 8, 24 or 32 (measured), JPEG
// and ECW by name alone. Sets lastDepth() to 24 before it measures.
[[nodiscard]] bool recognised(const std::string& filename);

// ---- Georeference ----

// The full lookup, in this order: the world file beside the image, a national grid tile name,
// the GeoTIFF tags of a TIFF's first directory, the calibration trailer at the end of the file.
// The first that applies gives the box, mp and the image's size in pixels (a tile is taken as
// square in pixels). When none applies the image is placed with one ground unit a pixel and its
// lower left corner at the origin (0, 0, width, height, mp 1) and the answer is false.
bool doGetCalibration(const std::string& filename, double& x1, double& y1, double& x2, double& y2,
                      double& mp, int32_t& width, int32_t& height);
bool getCalibration(const std::string& filename, double& x1, double& y1, double& x2, double& y2,
                    double& mp, int32_t& width, int32_t& height);
bool getCalibration(const std::string& filename, double& x1, double& y1, double& x2, double& y2,
                    double& mp);
// The same lookup for the top-left corner and mp alone (the image is measured only where a tile
// name needs it); 0, 0 and 1 and false when none applies.
bool getCalibration(const std::string& filename, double& x1, double& y2, double& mp);

// ---- World files ----
//
// The six lines of a world file are the affine map from pixel positions to the ground: A (the
// ground x step of a column), D, B (the rotation terms), E (the ground y step of a row, negative
// for a north-up image), C and F. C and F are the ground position of the centre of the top-left
// pixel, as every GIS writes and reads them, while the program's own georeference holds the outer
// edges of the outer pixels. worldFileCorner and worldFileValues are the one place where the two
// meet: every world file read or written by the program passes through them.

// The outer top-left corner of the image a world file's six values describe: half a column and
// half a row back from C and F.
void worldFileCorner(const double (&v)[6], double& x, double& y);
// The six values for an image whose columns step (a, d) and rows (b, e) on the ground and whose
// top-left pixel's outer corner lies at (x, y).
void worldFileValues(double a, double d, double b, double e, double x, double y, double (&v)[6]);
// The six numbers of a world file, one a line (blanks around them allowed); false unless the file
// holds six numbers.
bool readWorldValues(const std::string& name, double (&v)[6]);

// A world file as the image lookup reads it: mp and the outer top-left corner (x1, y2). Only
// north-up files with square pixels are taken; fewer than six numbers, a rotated or sheared file
// or a pixel size that is not above 0 gives false and leaves the outputs as they were. A
// projection sidecar beside it (its name with "prj") whose text holds UNIT["Feet_US" or
// UNIT["Feet" (spelled exactly so) scales all three values from feet to metres. False when the
// file does not exist.
bool getWorldFile(const std::string& worldFile, double& x1, double& y2, double& mp);

// Writes the world file beside an image of file type 3 (BMP, "bpw"), 4 (TIFF, "tfw") or 5 (JPEG,
// "jgw") whose outer edges are leftx and bottomy + height x pixelSize; for other types nothing is
// written and the answer is false. Six lines, each number 20 characters wide with 8 decimals:
// the pixel size, 0, 0, minus the pixel size, and the centre of the top-left pixel,
// leftx + pixelSize / 2 and bottomy + (height - 1 / 2) x pixelSize. The file is written
// atomically.
bool MakeWorldFile(const std::string& filename, int32_t width, int32_t height, double leftx,
                   double bottomy, double pixelSize);

// Writes the six lines of a world file whole to `name`: each number with 8 decimals right-aligned
// in 20 characters, ended by `lineEnd`. False, logged for `who`, when it cannot be written.
bool writeWorldLines(const std::string& name, const double (&values)[6], const char* lineEnd,
                     const std::string& who);

// The world file name MakeWorldFile writes for an image, or empty for other types.
[[nodiscard]] std::string worldFileName(const std::string& filename);

// The calibration trailer: 50 bytes appended to an image file, a 26-byte block (rotation and
// three reserved six-byte reals, then 04 ED) and a 24-byte block (x1, y2 and the scale
// mp x 300 / 25.4 x 1000 as six-byte reals, dpi 300 and the height truncated to 16 bits as
// little-endian words, then 04 ED). Images keep their pixels: decoders stop before it.
//
// Appends the trailer, or replaces the one a file already ends with (after an older version 3
// trailer it is appended). The file is never created: the image is copied with its new trailer to
// a temporary file beside it, which replaces it; false, with the image as it was, when the file is
// missing or cannot be written or a value cannot be stored.
[[nodiscard]] bool QVcalibrate(const std::string& filename, int32_t width, int32_t height,
                               double x1, double y2, double mp);
// The 50 bytes of the trailer QVcalibrate appends, for an image written with its trailer in one
// piece; false (and `out` empty) when a value cannot be stored.
[[nodiscard]] bool QVtrailer(int32_t height, double x1, double y2, double mp, std::string& out);
// The trailer's corner and pixel size: a version 4 trailer needs both of its 04 ED marks, a
// version 3 trailer (22 bytes: x1, the bottom edge, the scale, dpi, 03 ED) its one; the values
// must be finite with mp and dpi above 0. Version 3's top edge adds the image's height (from its
// header) to its bottom edge.
bool getQVcalibration(const std::string& filename, double& x1, double& y2, double& mp);

// The GeoTIFF tags of a TIFF's first directory: ModelPixelScaleTag's x scale as mp and the tie
// point (I, J) -> (X, Y) as x1 = X - I x mp, y2 = Y + J x mp (half a pixel further out for a
// file whose GTRasterTypeGeoKey says pixel-is-point); width, height and the text of tag
// 270 (ImageDescription) too. True when the scale is a finite value above 0; otherwise the box is
// (0, 0, width, height) with mp 1. Sets lastDepth() (bits per sample 24 when missing).
bool GetGeoTiff(const std::string& filename, double& x1, double& y1, double& x2, double& y2,
                double& mp, int32_t& width, int32_t& height, std::string& description);
bool GetGeoTiff(const std::string& filename, double& x1, double& y1, double& x2, double& y2,
                double& mp);
bool GetGeoTiff(std::string_view stream, double& x1, double& y1, double& x2, double& y2, double& mp,
                int32_t& width, int32_t& height, std::string& description);

// A British National Grid square named by the file name (without folder and without its last four
// characters): "TQ" 100 km, "TQ38" 10 km, "TQNE" 50 km, "TQ3481" 1 km, "TQ38NE" 5 km, "TQ34813"
// and "TQ3481NE" 500 m, "TQ348112" 250 m, eight digits 1 km; longer names by their first six
// characters. Width 0: mp = side / the width measured from the header (no tile when it cannot be
// measured); above 0: mp = side / width; below 0: mp is not set.
bool OScalibration(const std::string& filename, int32_t width, int32_t height, double& x1,
                   double& y1, double& x2, double& y2, double& mp);
bool OScalibration(const std::string& filename, double& x1, double& y1, double& x2, double& y2,
                   double& mp);
bool OScalibration(const std::string& filename, double& x1, double& y1, double& x2, double& y2);

// The trailer's six-byte real: byte 0 the exponent biased by 129 (0: the value 0), bytes 1 to 5 a
// little-endian 40-bit word of the sign (top bit) and a 39-bit fraction. Writing rounds to the
// nearest fraction with ties away from zero; magnitudes too small for the exponent become 0.
// False for values that are not finite or too large.
[[nodiscard]] bool toReal48(double value, uint8_t (&out)[6]);
[[nodiscard]] double fromReal48(const uint8_t* in);

} // namespace r_BitBase
} // namespace qv

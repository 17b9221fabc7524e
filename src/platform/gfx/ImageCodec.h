#pragma once

#include "platform/base/Geometry.h"
#include "platform/gfx/Bitmap.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::plat::gfx {

// Image files: BMP, PNG, JPEG, TIFF and GIF, read from memory or from a file and written to
// memory or atomically to a file. Everything read is untrusted: sizes are checked before memory
// is taken; a file cut off inside its pixel data, or damaged where its format can tell (checksums,
// broken structure), gives an error text rather than a picture; nothing read makes it crash.
//
// Probing reads the headers only (the PNG IHDR chunk and the chunk headers before the image
// data, JPEG markers up to the first scan, the first TIFF directory, the GIF screen and first
// image descriptors, the BMP headers), so a file whose pixel data is cut off or damaged still
// probes.
//
// Decoding gives one picture: the first image of a TIFF or GIF; GIF pixels sit on the logical
// screen, which is the picture's size. Targets and how sources reach them:
//   Bgr24 (the default), Bgrx32: colours; a pixel with alpha is composited over white.
//   Bgra32: colours with straight (not premultiplied) alpha, 255 where the source has none.
//   Mono1: a pixel is white (bit 1, palette black, white) when its luminance, taken after
//     compositing over white, is at least 128: 299 R + 587 G + 114 B >= 128000. No dithering.
//   Pal8: a source with a palette keeps it (entries with alpha composited over white, entries
//     the source does not have are black); a grey source gets the grey ramp (index = level);
//     any other source keeps its colours exactly when it has at most 256 of them (in order of
//     first appearance), else each channel is rounded to the nearest of 0, 51, ..., 255 and the
//     index is 36 r + 6 g + b (the 6 x 6 x 6 cube; entries 216 to 255 are black).
// Samples of 16 bits are rounded to 8. Gamma and colour profiles are not applied, and TIFF
// orientation tags are ignored: pixels come in stored order, first row at the top.
//
// A rectangle decode gives the pixels of a rectangle inside the image without decoding the whole
// file where the format allows: TIFF reads only the strips or tiles that meet the rectangle (a
// strip too large to hold is read row by row), JPEG skips the rows above it and crops the
// columns, PNG and GIF stop after its last row.
//
// Encoding uses fixed settings:
//   BMP: as BmpFile.h describes.
//   PNG: not interlaced, zlib default level (6), libpng's adaptive filters. Mono1 is 1-bit grey
//     when its palette is black, white, else a 1-bit palette image; Pal8 an 8-bit palette image
//     of 256 entries; Bgr24 and Bgrx32 RGB; Bgra32 RGBA with straight alpha.
//   JPEG: baseline, quality 90, 4:2:0 chroma subsampling; grey when every palette entry of a
//     Mono1 or Pal8 bitmap is grey, else colour. Alpha is composited over white.
//   TIFF: LZW without predictor, strips of about 8 KB, contiguous samples. Mono1 is 1-bit
//     (black-is-zero or white-is-zero after its palette, else a 2-entry colour map); Pal8 8-bit
//     with a colour map; Bgr24 and Bgrx32 RGB; Bgra32 RGB with unassociated alpha.
//   GIF: GIF87a, one image. Mono1 has a 2-colour table, Pal8 a 256-colour table; other formats
//     go through the Pal8 conversion above (exact up to 256 colours), alpha composited over white.

enum class ImageFormat { Unknown, Bmp, Png, Jpeg, Tiff, Gif };

// "BMP", "PNG", "JPEG", "TIFF", "GIF"; "unknown" for Unknown.
[[nodiscard]] const char* imageFormatName(ImageFormat f);

// The format whose signature the bytes start with; Unknown when none matches.
[[nodiscard]] ImageFormat imageFormatFromSignature(std::string_view firstBytes);

// What the headers say about an image.
struct ImageInfo {
    ImageFormat format = ImageFormat::Unknown;
    int32_t width = 0;
    int32_t height = 0;
    // Bits of one sample as stored (1, 2, 4, 8, 16; for BMP the bits of a pixel) and the samples
    // of one pixel, alpha included (1 for palette images).
    int bitsPerSample = 0;
    int samplesPerPixel = 0;
    bool hasPalette = false;
    // An alpha channel or a transparent colour.
    bool hasAlpha = false;
    // TIFF stored in tiles rather than strips.
    bool tiled = false;

    [[nodiscard]] int bitsPerPixel() const { return bitsPerSample * samplesPerPixel; }
};

// Largest number of pixels a decode produces (a rectangle of a larger image may be decoded).
inline constexpr int64_t kMaxDecodePixels = int64_t{1} << 28;

// Each call returns false on failure and, when `error` is given, says why; `out` and `info` are
// then left as they were.

[[nodiscard]] bool probeImage(std::string_view bytes, ImageInfo& info,
                              std::string* error = nullptr);
[[nodiscard]] bool probeImageFile(const std::string& path, ImageInfo& info,
                                  std::string* error = nullptr);

[[nodiscard]] bool decodeImage(std::string_view bytes, Bitmap& out,
                               PixelFormat target = PixelFormat::Bgr24,
                               std::string* error = nullptr);
[[nodiscard]] bool loadImage(const std::string& path, Bitmap& out,
                             PixelFormat target = PixelFormat::Bgr24, std::string* error = nullptr);

// The pixels of `rect` (right and bottom edges excluded), which must be non-empty and lie inside
// the image; `out` becomes rect.width() x rect.height().
[[nodiscard]] bool decodeImageRect(std::string_view bytes, const TRect& rect, Bitmap& out,
                                   PixelFormat target = PixelFormat::Bgr24,
                                   std::string* error = nullptr);
[[nodiscard]] bool loadImageRect(const std::string& path, const TRect& rect, Bitmap& out,
                                 PixelFormat target = PixelFormat::Bgr24,
                                 std::string* error = nullptr);

// A directory of a TIFF file that holds a reduced-resolution image (an overview) of its first:
// its index in the chain of directories and its size.
struct TiffLevel {
    int directory = 0;
    int32_t width = 0;
    int32_t height = 0;
};
// The overviews of a TIFF file: the directories after the first whose NewSubfileType marks a
// reduced-resolution image (not a mask), in file order. With `all`, every directory that is not
// a mask counts (an overview file beside the image, whose every directory is a level). False when
// the file is no readable TIFF.
[[nodiscard]] bool tiffLevels(const std::string& path, std::vector<TiffLevel>& out,
                              bool all = false, std::string* error = nullptr);
// The pixels of `rect` of directory `directory` of a TIFF file, as loadImageRect gives them of
// the first.
[[nodiscard]] bool loadTiffRect(const std::string& path, int directory, const TRect& rect,
                                Bitmap& out, PixelFormat target = PixelFormat::Bgr24,
                                std::string* error = nullptr);

// The file form of a bitmap in `format` (not Unknown); an empty bitmap is refused.
[[nodiscard]] bool encodeImage(const Bitmap& bm, ImageFormat format, std::string& out,
                               std::string* error = nullptr);
// Writes the file form atomically: on failure the old file stays.
[[nodiscard]] bool saveImage(const std::string& path, const Bitmap& bm, ImageFormat format,
                             std::string* error = nullptr);

} // namespace qv::plat::gfx

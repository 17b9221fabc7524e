#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::plat::gfx {

class Bitmap;

// BMP files (device-independent bitmaps on disk). All numbers are little-endian.
//
// Writing: Mono1 with a 62-byte header (14-byte file header, 40-byte info header, two palette
// entries), Pal8 with a 1078-byte header (256 palette entries), Bgr24 and Bgrx32 with a 54-byte
// header, Bgra32 with a 124-byte version 5 header and BI_BITFIELDS masks so that the alpha byte
// is kept. Rows are written bottom-up, each padded to a multiple of 4 bytes.
//
// Reading: info headers of 40 bytes or longer (the version 4 and 5 headers included), 1-, 4-, 8-,
// 24- and 32-bit pixels, uncompressed (BI_RGB) or, for 32 bits, BI_BITFIELDS; bottom-up and
// top-down (negative height) rows; palettes of fewer entries than the bit count allows (the
// missing entries read as black). 1-bit files become Mono1 with the file's two colours, 4- and
// 8-bit files Pal8, 24-bit files Bgr24, 32-bit files Bgra32 when an alpha mask is given, else
// Bgrx32. Every count, offset and size is checked against the bytes present; what does not fit
// is refused with a reason and the target bitmap is left as it was.

inline constexpr std::size_t kBmpFileHeaderSize = 14;
inline constexpr std::size_t kBmpInfoHeaderSize = 40;
inline constexpr uint16_t kBmpSignature = 0x4D42; // "BM"
inline constexpr uint32_t kBiRgb = 0;
inline constexpr uint32_t kBiBitfields = 3;

// BITMAPFILEHEADER.
struct BmpFileHeader {
    uint16_t bfType = kBmpSignature;
    uint32_t bfSize = 0;
    uint16_t bfReserved1 = 0;
    uint16_t bfReserved2 = 0;
    uint32_t bfOffBits = 0;
};

// BITMAPINFOHEADER.
struct BmpInfoHeader {
    uint32_t biSize = kBmpInfoHeaderSize;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = kBiRgb;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};

// Appends the 14 or 40 bytes of a header.
void appendFileHeader(std::string& out, const BmpFileHeader& fh);
void appendInfoHeader(std::string& out, const BmpInfoHeader& bi);

// The BMP form of a bitmap; empty when the bitmap holds no pixels.
[[nodiscard]] std::string encodeBmp(const Bitmap& bm);

// Decodes a BMP held in memory into `out`. On failure returns false, leaves `out` unchanged and,
// when `error` is given, says why.
[[nodiscard]] bool decodeBmp(std::string_view bytes, Bitmap& out, std::string* error = nullptr);

// Reads a BMP file into `out`; on failure `out` stays as it was.
[[nodiscard]] bool loadBmp(const std::string& path, Bitmap& out, std::string* error = nullptr);

// Writes the BMP form of a bitmap atomically (a temporary file renamed over the target). An empty
// bitmap is refused; on failure the old file stays.
[[nodiscard]] bool saveBmp(const std::string& path, const Bitmap& bm, std::string* error = nullptr);

} // namespace qv::plat::gfx

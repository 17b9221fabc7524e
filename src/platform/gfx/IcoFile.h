#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::plat::gfx {

class Bitmap;

// Icon files (ICO). All numbers are little-endian. The file starts with a 6-byte directory
// header (reserved 0, type 1, image count), then one 16-byte entry per image (width and height
// in one byte each, 0 meaning 256; colour count; reserved; planes; bits per pixel; the image's
// byte size; its offset from the start of the file), then the images.
//
// Writing: one image of the bitmap's size (1 to 256 pixels each way) at offset 22, stored as a
// 40-byte bitmap info header whose height is twice the image height, the 32-bit colour pixels
// (B, G, R, alpha) in bottom-up rows, and the 1-bit transparency mask in bottom-up rows, each
// padded to 32 bits. A pixel of the mask colour is transparent: its mask bit is set and its
// colour and alpha are 0, so that readers that use the mask and readers that use the alpha
// agree. Every other pixel is opaque. A negative mask colour makes no pixel transparent.
//
// Reading: the largest image of the file (the one with more bits per pixel on a tie), stored as a
// bitmap (1, 4, 8, 24 or 32 bits, uncompressed) or as a PNG. Every count, offset and size is
// checked against the bytes present; what does not fit is refused with a reason.

// The icon file form of a bitmap. False (and why, when `error` is given) for an empty bitmap or
// one larger than 256 pixels either way.
[[nodiscard]] bool encodeIco(const Bitmap& bm, int32_t maskColour, std::string& out,
                             std::string* error = nullptr);
// Writes the icon file atomically: on failure the old file stays.
[[nodiscard]] bool saveIco(const std::string& path, const Bitmap& bm, int32_t maskColour,
                           std::string* error = nullptr);

// Decodes the largest image into `out` as Bgra32 with straight alpha (transparent pixels have
// alpha 0). On failure returns false and leaves `out` unchanged.
[[nodiscard]] bool decodeIco(std::string_view bytes, Bitmap& out, std::string* error = nullptr);
[[nodiscard]] bool loadIco(const std::string& path, Bitmap& out, std::string* error = nullptr);

} // namespace qv::plat::gfx

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::plat {

// Text is UTF-8 throughout the program. Where the design counts characters, these helpers count
// code points; malformed bytes count as one code point each so that no input can stall a loop.

[[nodiscard]] bool isValidUtf8(std::string_view s);
// Number of code points.
[[nodiscard]] std::size_t cpLength(std::string_view s);
// Byte offset of code point `index` (the byte length when index is at or past the end).
[[nodiscard]] std::size_t cpOffset(std::string_view s, std::size_t index);
// `count` code points from code point `start` (clipped to the text).
[[nodiscard]] std::string cpSubstr(std::string_view s, std::size_t start,
                                   std::size_t count = std::string::npos);
// Decodes the code point at byte offset `pos` and advances `pos`; U+FFFD for a malformed byte.
[[nodiscard]] char32_t decodeAt(std::string_view s, std::size_t& pos);
void appendUtf8(std::string& out, char32_t cp);
[[nodiscard]] std::u32string toUtf32(std::string_view s);
[[nodiscard]] std::string fromUtf32(std::u32string_view s);
[[nodiscard]] std::u16string toUtf16(std::string_view s);
[[nodiscard]] std::string fromUtf16(std::u16string_view s);

// Letter case of the ASCII letters A-Z only; other bytes pass unchanged.
[[nodiscard]] std::string asciiLower(std::string_view s);
[[nodiscard]] std::string asciiUpper(std::string_view s);
[[nodiscard]] bool sameTextAscii(std::string_view a, std::string_view b);
// Compare with A-Z folded: <0, 0, >0.
[[nodiscard]] int compareTextAscii(std::string_view a, std::string_view b);

} // namespace qv::plat

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::plat {

// The two 8-bit code pages the program's files use: Windows-1252 (the "ANSI" page of 8-bit text
// files) and CP850 (the "OEM" page of dBase text columns).
enum class CodePage { Cp1252, Cp850 };

[[nodiscard]] std::string toUtf8(std::string_view bytes, CodePage cp);
// The 8-bit form, or nothing when some character has no place in the code page.
[[nodiscard]] std::optional<std::string> fromUtf8(std::string_view utf8, CodePage cp);
// The 8-bit form with "?" for each character that has no place in the code page.
[[nodiscard]] std::string fromUtf8Lossy(std::string_view utf8, CodePage cp);

// Text of a file the program calls 8-bit: UTF-8 when the bytes are valid UTF-8, else
// Windows-1252. A leading UTF-8 byte-order mark is kept; callers that skip it do so themselves.
[[nodiscard]] std::string decode8bit(std::string_view bytes);
// Bytes for such a file, which read back as the same text: Windows-1252 when every character
// fits and the bytes are not also valid UTF-8 of another text, else UTF-8.
[[nodiscard]] std::string encode8bit(std::string_view utf8);

} // namespace qv::plat

#pragma once

// Where two 24-bit pictures, row after row of three bytes a pixel, differ: the first pixels as
// (x, y), and how many differ.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qv::test {

[[nodiscard]] inline std::string pixelDifferences(const std::vector<uint8_t>& a,
                                                  const std::vector<uint8_t>& b, int32_t width) {
    if (a.size() != b.size())
        return "sizes differ";
    std::string out;
    int32_t n = 0;
    for (std::size_t i = 0; i + 2 < a.size(); i += 3)
        if (std::memcmp(&a[i], &b[i], 3) != 0 && ++n <= 10) {
            const auto px = static_cast<int32_t>(i / 3);
            out += "(" + std::to_string(px % width) + ", " + std::to_string(px / width) + ") ";
        }
    return out + std::to_string(n) + " pixels";
}

} // namespace qv::test

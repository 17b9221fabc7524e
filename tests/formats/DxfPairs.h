#pragma once

#include <cstdio>
#include <string>

namespace qv::test {

// DXF text from items written as "code value" and separated by "|" ("0 LINE|8 Roads|10 1"):
// each code right-aligned in three characters on a line of its own, then its value, lines ending
// in CR LF as DXF writers end them. An item without a space has an empty value.
inline std::string dxfPairs(const std::string& items) {
    std::string out;
    std::size_t at = 0;
    while (at <= items.size()) {
        std::size_t end = items.find('|', at);
        if (end == std::string::npos)
            end = items.size();
        const std::string item = items.substr(at, end - at);
        at = end + 1;
        if (item.empty())
            continue;
        const std::size_t space = item.find(' ');
        const std::string code = item.substr(0, space);
        const std::string value = space == std::string::npos ? "" : item.substr(space + 1);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%3s", code.c_str());
        out += std::string(buf) + "\r\n" + value + "\r\n";
    }
    return out;
}

} // namespace qv::test

/*
 * Turns a text into one CSV field, appended to a line or returned alone: a"b comes out as "a""b",
 * an empty text as nothing unless quoted.
 */
#include "storage/csvText_p.h"

namespace qv::csv_detail {

void appendField(std::string& line, std::string_view text, bool quote) {
    if (!quote && text.find_first_of(",\"\r\n") == std::string_view::npos) {
        line += text;
        return;
    }
    line += '"';
    for (const char c : text) {
        if (c == '"')
            line += '"';
        line += c;
    }
    line += '"';
}

std::string field(std::string_view text, bool quote) {
    std::string s;
    appendField(s, text, quote);
    return s;
}

} // namespace qv::csv_detail

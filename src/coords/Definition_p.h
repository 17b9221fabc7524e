#pragma once

// What the definition-string readers and writers of the parameter record and the coordinate
// system object share: the type names and the way numbers are written and read.

#include "foundation/Tos.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::definition {

// Always ".", at most 10 decimals, only those needed, so a saved text reads the same under every
// number format.
[[nodiscard]] inline std::string num(double v) {
    return Tos::DoubleToString(10, ".", v);
}

// 0 when the text is not a number.
[[nodiscard]] inline double readNum(std::string_view text) {
    return Tos::StrToDoubleUK(Tos::Trim(text));
}

// ",key=value".
[[nodiscard]] inline std::string field(std::string_view key, double v) {
    return "," + std::string(key) + "=" + num(v);
}

// The next "key=value" field of the rest of a definition, the value's enclosing double quotes
// removed; fields without "=" are skipped. False when no field is left.
inline bool nextField(std::string& rest, std::string& key, std::string& value) {
    while (!rest.empty()) {
        const std::string f = Tos::GetnextEx(rest, ',');
        const std::size_t eq = f.find('=');
        if (eq == std::string::npos)
            continue;
        key = Tos::Trim(std::string_view(f).substr(0, eq));
        value = Tos::Trim(std::string_view(f).substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        return true;
    }
    return false;
}

// Whom a type name is read by.
enum class Treader { record, system };

// The projection code of a definition's type name (lower case); none when the name is not one.
// Both readers take the names the writers give ("custom projection" for 999 too); the record
// also takes "wgs84" and "none", the system object "france rgf93 / lambert-93".
[[nodiscard]] inline std::optional<int32_t> typeCode(std::string_view name, Treader reader) {
    struct TtypeName {
        std::string_view name;
        int32_t code;
        bool record;
        bool system;
    };
    static constexpr TtypeName kTypes[] = {
        {"uk national grid", 0, true, true},
        {"irish national grid", 66, true, true},
        {"irish transverse mercator", 67, true, true},
        {"australian national grid (1984)", 300, true, true},
        {"australian national grid (1994)", 400, true, true},
        {"french conic", 500, true, true},
        {"france rgf93 / lambert-93", 500, false, true},
        {"utm", 1, true, true},
        {"transverse mercator", 61, true, true},
        {"lamberts conic", 62, true, true},
        {"oblique stereographic", 68, true, true},
        {"mercator", 64, true, true},
        {"web psuedo-mercator", 69, true, true},
        {"netherlands rd new", 70, true, true},
        {"lat/long (wgs84)", 101, true, true},
        {"wgs84", 101, true, false},
        {"lat/long", 100, true, true},
        {"azimuth equal area", 3007, true, true},
        {"orthographic", 65, true, true},
        {"unspecified xy", 99, true, true},
        {"custom projection", 999, true, true},
        {"none", -1, true, false},
    };
    for (const TtypeName& t : kTypes)
        if (t.name == name && (reader == Treader::record ? t.record : t.system))
            return t.code;
    return std::nullopt;
}

} // namespace qv::definition

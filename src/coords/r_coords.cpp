/*
 * Translates between projection codes, EPSG codes and the names stored in project files, and tests
 * whether places and grid points fall within a projection's area of use. kNames serves both
 * projCode, which reads names, and projEpsg, which looks up codes; ownName holds spellings that
 * projString writes, and projCode has to be able to read them. The validity tests reduce a
 * projection to its EPSG code through projEpsg and look up its area in kAreas; the overloads that
 * take a converter also run the conversion.
 */
#include "coords/r_coords.h"

#include "platform/base/Utf8.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <exception>

namespace qv {

namespace {

struct Tnamed {
    const char* name;
    int32_t code;
    // 0 where the projection has no EPSG code of its own.
    int32_t epsg;
};

// Names read; the first of each code is also the one written. The later names of a code are
// those that earlier versions saved in project files, and keep reading.
constexpr Tnamed kNames[] = {
    {"great britain national grid", 0, 27700},
    {"british national grid", 0, 27700},
    {"uk national grid", 0, 27700},
    {"british national grid", 0, 27700},
    {"custom transverse mercator", 61, 0},
    {"lambert conformal conic", 62, 0},
    {"irish national grid", 66, 29902},
    {"irish transverse mercator", 67, 2157},
    {"web psuedo-mercator", 69, 3857},
    {"web pseudo-mercator", 69, 3857},
    {"web mercator", 69, 3857},
    {"netherlands rd new", 70, 28992},
    {"unspecified xy", 99, 0},
    {"lat/long (wgs84)", 101, 4326},
    {"latitude and longitude", 101, 4326},
    {"france rgf93 / lambert-93", 500, 2154},
    {"france rgf93", 500, 2154},
    {"lambert 93", 500, 2154},
    {"rgf93 / lambert-93", 500, 2154},
    {"none", -1, 0},
};

// Bytes up to 32 count as blanks, which includes tabs and line ends. The unsigned casts keep UTF-8
// bytes above 127 from turning negative and being trimmed as well.
std::string trimmedLower(const std::string& text) {
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    return plat::asciiLower(text.substr(b, e - b));
}

// The digits that follow `word` in `text` (blanks and ":" between them allowed); -1 when none.
int64_t codeAfter(const std::string& text, const std::string& word) {
    const std::size_t at = text.find(word);
    if (at == std::string::npos)
        return -1;
    std::size_t i = at + word.size();
    while (i < text.size() && (text[i] == ':' || text[i] == ' ' || text[i] == '='))
        ++i;
    int64_t v = 0;
    std::size_t digits = 0;
    // Nine digits at most keep the value below 1000000000, so the narrowing to int32_t in projCode
    // cannot overflow. Further digits are ignored.
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && digits < 9) {
        v = v * 10 + (text[i] - '0');
        ++i;
        ++digits;
    }
    return digits == 0 ? -1 : v;
}

} // namespace

namespace {

// The name of a projection code that names itself; empty for the others.
std::string ownName(int32_t projection) {
    // Codes 542 to 550 become CC42 to CC50, so 545 gives "France RGF93 v1 / CC45".
    if (projection >= 542 && projection <= 550)
        return "France RGF93 v1 / CC" + std::to_string(projection - 500);
    switch (projection) {
    case 0:
        return "Great Britain National Grid";
    case 66:
        return "Irish National Grid";
    case 67:
        return "Irish Transverse Mercator";
    case 69:
        return "Web Psuedo-Mercator";
    case 70:
        return "Netherlands RD New";
    case 99:
        return "Unspecified XY";
    case 101:
        return "Lat/Long (WGS84)";
    case 500:
        return "France RGF93 / Lambert-93";
    default:
        return {};
    }
}

} // namespace

std::string projString(int32_t projection, int32_t epsg) {
    // A projection with a name of its own is named by it, so that a project without a grid (99
    // beside EPSG code 0) or one whose EPSG code is stale keeps its own system when saved.
    std::string name = ownName(projection);
    if (!name.empty())
        return name;
    if (epsg > 0) {
        // Web Mercator by its EPSG code keeps the code's name.
        const int32_t mapped = projFromEpsg(epsg);
        // 10000 beside 27700 maps to 0 and is written with the British grid's name. 10000 beside
        // 3857 is written as "EPSG:3857", which projCode reads back as 10000 rather than 69.
        name = mapped == 69 ? std::string() : ownName(mapped);
        return name.empty() ? "EPSG:" + std::to_string(epsg) : name;
    }
    // Reached only without an EPSG code: zone 30 beside 32630 has already been named "EPSG:32630".
    if (projection >= 1 && projection <= 60)
        return "UTM zone " + std::to_string(projection) + " north";
    if (projection >= 201 && projection <= 260)
        return "UTM zone " + std::to_string(projection - 200) + " south";
    switch (projection) {
    case 61:
        return "custom Transverse Mercator";
    case 62:
        return "Lambert conformal conic";
    default:
        return "none";
    }
}

std::vector<TprojName> projNames() {
    std::vector<TprojName> out;
    for (const Tnamed& n : kNames) {
        if (n.code < 0)
            continue;
        // Table order decides: the first entry of a code supplies its EPSG code, and the later
        // names of that code are skipped.
        bool seen = false;
        for (const TprojName& o : out)
            seen = seen || o.code == n.code;
        if (!seen)
            out.push_back({n.code, n.epsg, projString(n.code, n.epsg)});
    }
    return out;
}

// Computes the numbered families and looks up the rest: 30 gives 32630, 230 gives 32730 and 545
// gives 3945. The result 0 covers both unknown codes and known ones without an EPSG code, such as
// 61.
int32_t projEpsg(int32_t projection, int32_t epsg) {
    if (projection >= 1 && projection <= 60)
        return 32600 + projection;
    if (projection >= 201 && projection <= 260)
        return 32700 + projection - 200;
    if (projection >= 542 && projection <= 550)
        return 3400 + projection;
    if (projection == 10000)
        return epsg;
    for (const Tnamed& n : kNames)
        if (n.code == projection)
            return n.epsg;
    return 0;
}

// Undoes projEpsg for the CC zones and the named systems. UTM codes are not recognised, so 32630
// gives 10000.
int32_t projFromEpsg(int32_t epsg) {
    if (epsg >= 3942 && epsg <= 3950)
        return epsg - 3400;
    switch (epsg) {
    case 2154:
        return 500;
    case 2157:
        return 67;
    case 3857:
        return 69;
    case 4326:
        return 101;
    case 27700:
        return 0;
    case 28992:
        return 70;
    case 29902:
        return 66;
    default:
        return 10000;
    }
}

// Tries exact names, then UTM zones, then CC zones, and last a text holding a code; the outputs
// are written only on a match. The name "none" is a match too: it gives -1 and answers true.
bool projCode(const std::string& text, int32_t& projection, int32_t& epsg) {
    const std::string t = trimmedLower(text);
    for (const Tnamed& n : kNames)
        if (t == n.name) {
            projection = n.code;
            epsg = n.epsg;
            return true;
        }
    if (t.rfind("utm zone ", 0) == 0) {
        char* end = nullptr;
        const long zone = std::strtol(t.c_str() + 9, &end, 10);
        const std::string rest = end ? std::string(end) : std::string();
        // For "UTM zone 30 south" strtol stops at " south", giving zone 30, code 230 and EPSG code
        // 32730. A zone such as 61 falls through to the tests below.
        if (zone >= 1 && zone <= 60 && (rest == " north" || rest == " south")) {
            projection = static_cast<int32_t>(rest == " north" ? zone : zone + 200);
            epsg = projEpsg(projection, 0);
            return true;
        }
    }
    const int64_t cc = codeAfter(t, "cc");
    if (t.rfind("france rgf93 v1", 0) == 0 || t.rfind("rgf93 / cc", 0) == 0 ||
        t.rfind("cc", 0) == 0) {
        // The form "france rgf93 v1 / cc42" is exactly 22 characters long; anything longer goes on
        // to the EPSG test.
        if (cc >= 42 && cc <= 50 && t.size() <= 22) {
            projection = static_cast<int32_t>(500 + cc);
            epsg = projEpsg(projection, 0);
            return true;
        }
    }
    int64_t code = codeAfter(t, "epsg");
    if (code < 0)
        code = codeAfter(t, "crs");
    if (code < 0)
        return false;
    projection = 10000;
    epsg = static_cast<int32_t>(code);
    return true;
}

} // namespace qv

namespace qv {

namespace {

// Areas of use in degrees: west, south, east, north.
struct Tarea {
    int32_t epsg;
    double west;
    double south;
    double east;
    double north;
};
constexpr Tarea kAreas[] = {
    {27700, -9.01, 49.75, 2.01, 61.01},  {29902, -10.56, 51.39, -5.34, 55.43},
    {2157, -10.56, 51.39, -5.34, 55.43}, {28992, 3.2, 50.75, 7.22, 53.7},
    {2154, -9.86, 41.15, 10.38, 51.56},  {3857, -180, -85.06, 180, 85.06},
};

} // namespace

bool validLL(int32_t projection, int32_t epsg, double lon, double lat) {
    // The finiteness tests are needed because NaN would get past both fabs comparisons.
    if (!std::isfinite(lon) || !std::isfinite(lat) || std::fabs(lat) > 90 || std::fabs(lon) > 180)
        return false;
    if (projection == 99 || projection == 100 || projection == 101)
        return true;
    // 10000 passes its own EPSG code through, so 10000 with 27700 is held to the same British box
    // as projection 0. Points on an edge count as inside.
    const int32_t code = projEpsg(projection, epsg);
    for (const Tarea& a : kAreas)
        if (a.epsg == code)
            return lon >= a.west && lon <= a.east && lat >= a.south && lat <= a.north;
    return true;
}

// The converter must already be set to the same projection, as nothing here sets it. The area test
// runs first, so a place outside the area is refused without a conversion.
bool validLL(TlatLongConverter& converter, int32_t projection, int32_t epsg, double lon,
             double lat) {
    if (!std::isfinite(lon) || !std::isfinite(lat) || !validLL(projection, epsg, lon, lat))
        return false;
    double x = 0, y = 0;
    try {
        return converter.getXY(lon, lat, x, y) && std::isfinite(x) && std::isfinite(y);
    } catch (const std::exception&) {
        return false;
    }
}

// Converts to degrees before testing the area, because the areas are held in degrees only.
bool validXY(TlatLongConverter& converter, int32_t projection, int32_t epsg, double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    double lon = 0, lat = 0;
    try {
        if (!converter.getLL(lon, lat, x, y))
            return false;
    } catch (const std::exception&) {
        return false;
    }
    return std::isfinite(lon) && std::isfinite(lat) && validLL(projection, epsg, lon, lat);
}

} // namespace qv

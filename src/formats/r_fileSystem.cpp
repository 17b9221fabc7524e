/*
 * Works out which coordinate system a spatial data file declares and whether it conflicts with a
 * project's. Shapefile and GeoPackage definitions go through ofWkt(), which parses the text into a
 * node tree and takes kind, name, code and British grid match from it; GeoJSON is only searched as
 * text, and bare codes go to ofEpsg(). The readers signal failure through a result whose kind is
 * unknown, and differs() takes that kind as no conflict.
 */
#include "formats/r_fileSystem.h"

#include "coords/Tepsg2.h"
#include "formats/gpkgDb_p.h"
#include "platform/base/Utf8.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace qv::r_fileSystem {

namespace {

// A WKT node: KEYWORD[child, child, ...]. A child is a node, a quoted text or a bare value
// (a number or a word); the quoted texts and bare values keep their order in `values`.
struct Tnode {
    std::string keyword;
    std::vector<std::string> texts;
    std::vector<std::string> bare;
    std::vector<std::unique_ptr<Tnode>> children;
};

// Projection files are small; a larger text or a deeper nesting is no system this program reads.
constexpr std::size_t kLargestWkt = 64 * 1024;
constexpr int kDeepest = 32;

// Recursive-descent parser for one text. It holds a view, so the text must outlive it, and nested
// node() calls share the one read position.
class Tparser {
public:
    explicit Tparser(std::string_view text) : s(text) {}

    // Reads one node starting at the current position. A malformed child makes its parent null
    // too, so the caller gets a whole tree or none. Text after the root's closing bracket is not
    // looked at.
    std::unique_ptr<Tnode> node(int depth) {
        // Bounds the recursion, and so the stack a nested text can use: the root has depth 0 and
        // depth 33 is refused.
        if (depth > kDeepest)
            return nullptr;
        skipBlanks();
        std::string keyword;
        while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_'))
            keyword += s[i++];
        skipBlanks();
        if (keyword.empty() || i >= s.size() || (s[i] != '[' && s[i] != '('))
            return nullptr;
        // The node must end with the partner of its own opening bracket; the other kind fails
        // below as a character that starts no value.
        const char close = s[i] == '[' ? ']' : ')';
        ++i;
        auto n = std::make_unique<Tnode>();
        // Upper case here lets the later keyword comparisons use plain equality.
        n->keyword = plat::asciiUpper(keyword);
        while (true) {
            skipBlanks();
            if (i >= s.size())
                return nullptr;
            if (s[i] == close) {
                ++i;
                return n;
            }
            if (s[i] == '"') {
                std::string t;
                ++i;
                while (true) {
                    if (i >= s.size())
                        return nullptr;
                    if (s[i] == '"') {
                        // A doubled quote stands for one.
                        if (i + 1 < s.size() && s[i + 1] == '"') {
                            t += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    t += s[i++];
                }
                n->texts.push_back(std::move(t));
            } else {
                // Looks ahead without moving the read position, because a word is a child's
                // keyword or a bare value depending on what follows it. In PARAMETER["x",49] the
                // word 49 is followed by the closing bracket, so it is a value.
                const std::size_t start = i;
                std::size_t j = i;
                while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) ||
                                        s[j] == '_' || s[j] == '.' || s[j] == '-' || s[j] == '+'))
                    ++j;
                std::size_t k = j;
                while (k < s.size() && std::isspace(static_cast<unsigned char>(s[k])))
                    ++k;
                if (k < s.size() && (s[k] == '[' || s[k] == '(')) {
                    i = start;
                    auto child = node(depth + 1);
                    if (!child)
                        return nullptr;
                    n->children.push_back(std::move(child));
                } else {
                    // No word here means a character that can start nothing, such as a second
                    // comma. Failing also keeps the loop from standing still on it.
                    if (j == start)
                        return nullptr;
                    n->bare.emplace_back(s.substr(start, j - start));
                    i = j;
                }
            }
            skipBlanks();
            // The comma is optional: a missing one, or one before the closing bracket, is
            // accepted.
            if (i < s.size() && s[i] == ',')
                ++i;
        }
    }

private:
    void skipBlanks() {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
    }
    std::string_view s;
    std::size_t i = 0;
};

// Looks at direct children only and gives the first match. The pointer belongs to the tree and is
// valid only while the tree lives.
const Tnode* child(const Tnode& n, std::string_view keyword) {
    for (const auto& c : n.children)
        if (c->keyword == keyword)
            return c.get();
    return nullptr;
}

// The whole text must be a finite number with a decimal point, whatever the locale. A leading plus
// sign is not accepted.
bool number(std::string_view text, double& v) {
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, v);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(v);
}

// A parameter's or method's name without blanks, underscores and letter case.
std::string squeezed(std::string_view name) {
    std::string out;
    for (const char c : name)
        if (c != ' ' && c != '_')
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The node's EPSG code: WKT 1 AUTHORITY["EPSG","27700"], WKT 2 ID["EPSG",27700].
int32_t epsgOf(const Tnode& n) {
    // Only direct children count, so the code of a nested datum or unit is not mistaken for the
    // system's own.
    for (const auto& c : n.children) {
        if (c->keyword != "AUTHORITY" && c->keyword != "ID")
            continue;
        if (c->texts.empty() || plat::asciiUpper(c->texts[0]) != "EPSG")
            continue;
        const std::string code = c->texts.size() > 1 ? c->texts[1]
                                 : c->bare.empty()   ? std::string()
                                                     : c->bare[0];
        // A code that is empty, has trailing characters, overflows or is not positive is passed
        // over, and the next child is tried.
        int32_t v = 0;
        const auto r = std::from_chars(code.data(), code.data() + code.size(), v);
        if (r.ec == std::errc() && r.ptr == code.data() + code.size() && v > 0)
            return v;
    }
    return 0;
}

// True when the method is Transverse Mercator and all five parameters below are present with the
// grid's values; nothing else is compared.
bool britishGridParameters(const Tnode& projected) {
    std::string method;
    // WKT 1 puts PROJECTION directly in the system; WKT 2 puts METHOD inside CONVERSION.
    if (const Tnode* p = child(projected, "PROJECTION"); p && !p->texts.empty())
        method = p->texts[0];
    else if (const Tnode* c = child(projected, "CONVERSION"))
        if (const Tnode* m = child(*c, "METHOD"); m && !m->texts.empty())
            method = m->texts[0];
    if (squeezed(method) != "transversemercator")
        return false;
    struct Twanted {
        const char* names[2];
        double value;
        bool seen = false;
    };
    // Each row has the WKT 1 name, then the WKT 2 name, both in the form squeezed() gives:
    // "Latitude_Of_Origin" becomes "latitudeoforigin".
    Twanted wanted[] = {{{"latitudeoforigin", "latitudeofnaturalorigin"}, 49},
                        {{"centralmeridian", "longitudeofnaturalorigin"}, -2},
                        {{"scalefactor", "scalefactoratnaturalorigin"}, 0.9996012717},
                        {{"falseeasting", "falseeasting"}, 400000},
                        {{"falsenorthing", "falsenorthing"}, -100000}};
    const Tnode* holder = child(projected, "CONVERSION");
    for (const auto& c : (holder ? *holder : projected).children) {
        if (c->keyword != "PARAMETER" || c->texts.empty() || c->bare.empty())
            continue;
        double v = 0;
        if (!number(c->bare[0], v))
            continue;
        const std::string name = squeezed(c->texts[0]);
        for (Twanted& w : wanted)
            if (name == w.names[0] || name == w.names[1]) {
                // The tolerance is relative for large values and absolute below 1: 0.0004 for
                // 400000, 1e-9 for the scale factor. So 0.999601272 passes, being 3e-10 away, and
                // 0.9996 fails.
                if (std::fabs(v - w.value) > 1e-9 * std::max(1.0, std::fabs(w.value)))
                    return false;
                w.seen = true;
            }
    }
    // A parameter left out is not assumed to have the grid's value.
    for (const Twanted& w : wanted)
        if (!w.seen)
            return false;
    return true;
}

// The first `most` bytes of a file (fewer for a shorter file; none for one that cannot be read).
std::string headOf(const std::filesystem::path& file, std::size_t most) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    std::string head(ec ? 0 : static_cast<std::size_t>(std::min<std::uintmax_t>(size, most)), '\0');
    std::ifstream in(file, std::ios::binary);
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // Keeps only the bytes really read, so a file that could not be opened gives an empty text and
    // not a run of zero bytes.
    head.resize(static_cast<std::size_t>(in.gcount()));
    return head;
}

} // namespace

// Answers 4326 and 27700 without the table. A code the table lacks keeps its number but has an
// unknown kind, so differs() never reports it.
TfileSystem ofEpsg(int32_t code) {
    TfileSystem s;
    s.epsg = code;
    if (code == 4326) {
        s.kind = TfileSystem::Kind::geographic;
        s.name = "WGS 84";
        return s;
    }
    if (code == 27700) {
        s.kind = TfileSystem::Kind::projected;
        s.name = "OSGB36 / British National Grid";
        s.britishGrid = true;
        return s;
    }
    Tepsg2 table;
    TepsgRow row;
    if (table.row(code, row)) {
        s.name = row.name;
        // A row without a projection counts as geographic.
        s.kind =
            row.projection.empty() ? TfileSystem::Kind::geographic : TfileSystem::Kind::projected;
    }
    return s;
}

std::string TfileSystem::describe() const {
    std::string out = name.empty() ? std::string("an unnamed system") : name;
    if (epsg > 0)
        out += " (EPSG:" + std::to_string(epsg) + ")";
    return out;
}

// Early returns leave the kind unknown and the name empty; ofGeoPackage() relies on that to fall
// back on the code.
TfileSystem ofWkt(std::string_view wkt) {
    TfileSystem s;
    if (wkt.size() > kLargestWkt)
        return s;
    Tparser parser(wkt);
    std::unique_ptr<Tnode> root = parser.node(0);
    if (!root)
        return s;
    const Tnode* crs = root.get();
    // A compound system's horizontal part, a bound system's source.
    if (crs->keyword == "COMPD_CS" || crs->keyword == "COMPOUNDCRS") {
        // Takes the first child node, so COMPD_CS["x",PROJCS[...],VERT_CS[...]] goes on with
        // PROJCS, and the name and code are that part's, not the compound's.
        crs = crs->children.empty() ? nullptr : crs->children.front().get();
    } else if (crs->keyword == "BOUNDCRS") {
        const Tnode* source = child(*crs, "SOURCECRS");
        // SOURCECRS is only a wrapper; the system itself is the node inside it.
        crs = source && !source->children.empty() ? source->children.front().get() : nullptr;
    }
    if (!crs)
        return s;
    const std::string& k = crs->keyword;
    // WKT 1 and WKT 2 spellings are both listed; other systems, such as a vertical or local one,
    // stay unknown.
    if (k == "PROJCS" || k == "PROJCRS" || k == "PROJECTEDCRS")
        s.kind = TfileSystem::Kind::projected;
    else if (k == "GEOGCS" || k == "GEOGCRS" || k == "GEOGRAPHICCRS" || k == "GEODCRS" ||
             k == "GEODETICCRS")
        s.kind = TfileSystem::Kind::geographic;
    else
        return s;
    if (!crs->texts.empty())
        s.name = crs->texts[0];
    s.epsg = epsgOf(*crs);
    // The ESRI form of WGS 84 names no code: "GCS_WGS_1984".
    if (s.epsg == 0 && s.kind == TfileSystem::Kind::geographic) {
        const std::string n = squeezed(s.name);
        if (n == "gcswgs1984" || n == "wgs84" || n == "wgs1984") {
            s.epsg = 4326;
            s.name = "WGS 84";
        }
    }
    // The parameters are the second way in, so a projection file that names no code can still be
    // recognised as the grid.
    s.britishGrid =
        s.kind == TfileSystem::Kind::projected && (s.epsg == 27700 || britishGridParameters(*crs));
    return s;
}

TfileSystem ofShapefile(const std::string& shpName) {
    // Swaps the extension: "roads.shp" leads to "roads.prj".
    const std::filesystem::path prj = std::filesystem::path(shpName).replace_extension(".prj");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(prj, ec))
        return {};
    // One byte more than the largest text read, so that a larger file is refused, not cut.
    return ofWkt(headOf(prj, kLargestWkt + 1));
}

TfileSystem ofGeoPackage(const std::string& file, const std::string& table) {
    TfileSystem s;
    const gpkgdb::Db db = gpkgdb::openReadOnly(file);
    if (!db || !gpkgdb::tableExists(db, "gpkg_geometry_columns") ||
        !gpkgdb::tableExists(db, "gpkg_spatial_ref_sys"))
        return s;
    // Both uses of ?1 take the one value bound below. Ordering by rowid settles which table is
    // taken when several match.
    gpkgdb::Stmt q = gpkgdb::prepare(
        db, "SELECT s.srs_id, s.srs_name, s.organization, s.organization_coordsys_id, "
            "s.definition FROM gpkg_geometry_columns g JOIN gpkg_spatial_ref_sys s ON "
            "s.srs_id = g.srs_id WHERE ?1 = '' OR g.table_name = ?1 ORDER BY g.rowid LIMIT 1");
    if (!q)
        return s;
    gpkgdb::bindText(q.get(), 1, table);
    if (sqlite3_step(q.get()) != SQLITE_ROW)
        return s;
    // 0 and -1 are the undefined geographic and Cartesian systems: they name nothing.
    if (sqlite3_column_int64(q.get(), 0) <= 0)
        return s;
    const std::string name = gpkgdb::text(q.get(), 1);
    const std::string organization = plat::asciiUpper(gpkgdb::text(q.get(), 2));
    const int64_t code = sqlite3_column_int64(q.get(), 3);
    // The definition text is tried first; the organization's code only fills in what it leaves
    // open.
    s = ofWkt(gpkgdb::text(q.get(), 4));
    // The upper limit also makes the narrowing to int32_t below lossless.
    const bool epsgCode = organization == "EPSG" && code > 0 && code < 1000000;
    if (s.kind == TfileSystem::Kind::unknown && epsgCode)
        s = ofEpsg(static_cast<int32_t>(code));
    if (epsgCode && s.epsg == 0)
        s.epsg = static_cast<int32_t>(code);
    // ofWkt() ran before the row's code was filled in, so the flag has to be brought into line
    // with it here.
    if (s.epsg == 27700 && s.kind == TfileSystem::Kind::projected)
        s.britishGrid = true;
    // The row's own name takes precedence over the one in the definition or the table.
    if (!name.empty())
        s.name = name;
    return s;
}

// Searches the text instead of parsing JSON. Without a usable "crs" name the answer is WGS 84; a
// name that is present but not understood gives an unknown system.
TfileSystem ofGeoJson(const std::string& file) {
    // The "crs" member, where a file has one, comes before the features in the files that
    // programs write: the first part of the file is enough.
    constexpr std::size_t kHead = 1 << 20;
    const std::string head = headOf(file, kHead);
    TfileSystem wgs84 = ofEpsg(4326);
    const std::size_t crs = head.find("\"crs\"");
    const std::size_t features = head.find("\"features\"");
    if (crs == std::string::npos || (features != std::string::npos && features < crs))
        return wgs84;
    // The "name" key of the member's properties ("type" may have the value "name" before it).
    std::size_t colon = std::string::npos;
    // The key is told from a value by the colon after it. In
    // {"type":"name","properties":{"name":"EPSG:27700"}} the first hit is followed by a comma and
    // skipped, the second is taken. The 4096-byte limit keeps the search near the member.
    for (std::size_t at = head.find("\"name\"", crs); at != std::string::npos && at - crs < 4096;
         at = head.find("\"name\"", at + 6)) {
        std::size_t next = at + 6;
        while (next < head.size() && std::isspace(static_cast<unsigned char>(head[next])))
            ++next;
        if (next < head.size() && head[next] == ':') {
            colon = next;
            break;
        }
    }
    // A position not found passes through both lines, so the single test below covers a missing
    // key and either missing quote.
    const std::size_t open = colon == std::string::npos ? colon : head.find('"', colon + 1);
    const std::size_t close = open == std::string::npos ? open : head.find('"', open + 1);
    if (close == std::string::npos || close - crs > 4096)
        return wgs84;
    const std::string value = plat::asciiUpper(head.substr(open + 1, close - open - 1));
    // Must come before the EPSG test: "urn:ogc:def:crs:OGC:1.3:CRS84" contains no EPSG and would
    // end as unknown.
    if (value.find("CRS84") != std::string::npos)
        return wgs84;
    const std::size_t epsg = value.find("EPSG");
    if (epsg == std::string::npos)
        return {};
    // "EPSG:27700", "urn:ogc:def:crs:EPSG::27700", "urn:ogc:def:crs:EPSG:6.6:27700": the last
    // run of digits is the code.
    std::size_t end = value.size();
    // For "EPSG:6.6:27700" the end stays at the last 0 and the start moves back to the colon,
    // leaving 27700. Without digits both meet, the conversion fails and the system is unknown.
    while (end > epsg && !std::isdigit(static_cast<unsigned char>(value[end - 1])))
        --end;
    std::size_t start = end;
    while (start > epsg && std::isdigit(static_cast<unsigned char>(value[start - 1])))
        --start;
    int32_t code = 0;
    const auto r = std::from_chars(value.data() + start, value.data() + end, code);
    if (r.ec != std::errc() || code <= 0)
        return {};
    return ofEpsg(code);
}

// The order of the tests matters: the unknown cases leave first, then kinds are compared, and
// codes only between two projected systems.
bool differs(const TfileSystem& system, int32_t projType, int32_t epsg) {
    using Kind = TfileSystem::Kind;
    // The undefined grid takes anything.
    if (system.kind == Kind::unknown || projType == 99)
        return false;
    const bool projectLatLong = projType == 100 || projType == 101;
    // For a project in latitude and longitude only the kind counts; two geographic systems are not
    // told apart by code.
    if (projectLatLong)
        return system.kind == Kind::projected;
    if (system.kind == Kind::geographic)
        return true;
    // Projection type 0 stands for 27700 whatever code is passed with it.
    const int32_t projectCode = projType == 0 ? 27700 : epsg;
    // Comes before the code comparison, so a file with the grid's parameters matches even when it
    // names no code or another one.
    if (projectCode == 27700 && system.britishGrid)
        return false;
    if (system.epsg > 0 && projectCode > 0)
        return system.epsg != projectCode;
    // A projected system without a code: only the British grid's parameters can be compared.
    return system.britishGrid && projectCode > 0 && projectCode != 27700;
}

} // namespace qv::r_fileSystem

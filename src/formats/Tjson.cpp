/*
 * Walks a GeoJSON text once, character by character, and turns bracket nesting into points, lines
 * and polygons. doImport gathers the text outside strings from "geometry" to the next closing
 * brace, notes the type name on the way, and hands both to processGeometry. Waiting for the brace
 * lets "type" stand before or after "coordinates". processGeometry then adds objects to the
 * collection by counting brackets.
 */
#include "formats/Tjson.h"

#include "formats/exchangeXml_p.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/sys/FileIO.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace qv {

namespace {

// These codes stay inside this file; the objects made carry obPoint, obLine or obPolygon.
constexpr int32_t kMultiPoint = 10;
constexpr int32_t kMultiLine = 11;
constexpr int32_t kMultiPolygon = 12;

int32_t codeOf(const std::string& name) {
    if (name == "Point")
        return obPoint;
    if (name == "MultiPoint")
        return kMultiPoint;
    if (name == "LineString")
        return obLine;
    if (name == "MultiLineString")
        return kMultiLine;
    if (name == "Polygon")
        return obPolygon;
    if (name == "MultiPolygon")
        return kMultiPolygon;
    return 0;
}

// A position "x,y[,z...]": x before the first comma, y up to the next; nothing when either is
// not a number, and the position is then skipped as the other exchange readers skip one.
std::optional<xyrec> position(std::string_view text) {
    const std::size_t c1 = text.find(',');
    if (c1 == std::string_view::npos)
        return std::nullopt;
    const std::string_view xs = text.substr(0, c1);
    std::string_view ys = text.substr(c1 + 1);
    // Cuts off an altitude: "12.5,-3,40" gives x 12.5 and y -3. Without a second comma find
    // returns npos and the rest stays whole.
    ys = ys.substr(0, ys.find(','));
    xyrec p{};
    if (!exchange::readNumber(xs, p.x) || !exchange::readNumber(ys, p.y))
        return std::nullopt;
    return p;
}

bool isNumberChar(char c) {
    return (c >= '0' && c <= '9') || c == ',' || c == '-' || c == '.' || c == 'e' || c == 'E' ||
           c == '+';
}

} // namespace

void Tjson::processGeometry(TgobArray& g, const std::string& text, int32_t code) {
    if (code == 0)
        return;
    // A multi-geometry has one bracket level more, so it starts at -1 and its members meet the
    // same depths as a single one. In [[[1,2],[3,4]]] read as MultiLineString the line's closing
    // bracket takes depth from 1 to 0, just as in [[1,2],[3,4]] read as LineString.
    int32_t depth = code == kMultiPoint || code == kMultiLine || code == kMultiPolygon ? -1 : 0;
    TpolyXyValues parts(1);
    std::string pending;
    const bool polygons = code == obPolygon || code == kMultiPolygon;
    const bool lines = code == obLine || code == kMultiLine;
    for (const char c : text) {
        if (isNumberChar(c)) {
            pending += c;
        } else if (c == '[') {
            ++depth;
            // Drops the commas gathered between two positions or rings.
            pending.clear();
        } else if (c == ']') {
            if (!pending.empty()) {
                const std::optional<xyrec> p = position(pending);
                pending.clear();
                if (p && (code == obPoint || code == kMultiPoint))
                    g.addPoint(p->x, p->y);
                else if (p)
                    parts.back().push_back(*p);
            }
            const int32_t was = depth--;
            if (lines && was == 1 && depth == 0) {
                if (parts.front().size() >= 2)
                    g.add(obLine, TpolyXyValues{parts.front()});
                parts.assign(1, {});
            } else if (polygons && depth == 1) {
                // A ring has ended, so the next gets a new slot. The slot left over after the last
                // ring is empty and is dropped by the size test below.
                parts.emplace_back();
            } else if (polygons && depth == 0) {
                // Without its outer ring a polygon is nothing: a hole never takes its place.
                if (parts.front().size() >= 4) {
                    TpolyXyValues rings;
                    for (Txyvalues& ring : parts)
                        if (ring.size() >= 4)
                            rings.push_back(std::move(ring));
                    g.add(obPolygon, rings);
                }
                parts.assign(1, {});
            }
        }
    }
}

bool Tjson::doImport(TgobArray& collection, const std::string& name) {
    // Emptied before the file is read, so a failed read leaves no old objects behind.
    collection.clear();
    error.clear();
    int err = 0;
    const std::optional<std::string> mem = plat::readWholeFile(name, err);
    if (!mem) {
        error = "cannot read " + name;
        log("doImport: " + error);
        return false;
    }
    bool inString = false;
    bool escaped = false;
    bool collecting = false;
    int32_t code = 0;
    std::string current;
    std::string geometry;
    for (const char c : *mem) {
        if (inString) {
            if (escaped) {
                escaped = false;
                // The names looked for have at most 15 characters, so 32 suffice to tell them, and
                // long property strings take no more memory.
                if (current.size() < 32)
                    current += c;
            } else if (c == '\\') {
                escaped = true;
                if (current.size() < 32)
                    current += c;
            } else if (c == '"') {
                inString = false;
                if (current == "geometry") {
                    collecting = true;
                    geometry.clear();
                    code = 0;
                } else if (collecting) {
                    // Strings such as "type" and "coordinates" give 0 and must not erase a code
                    // already found.
                    if (const int32_t k = codeOf(current); k != 0)
                        code = k;
                }
            } else {
                if (current.size() < 32)
                    current += c;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
            current.clear();
            continue;
        }
        if (!collecting)
            continue;
        geometry += c;
        if (c == '}') {
            processGeometry(collection, geometry, code);
            code = 0;
            collecting = false;
            geometry.clear();
        }
    }
    collection.updateBounds();
    return true;
}

} // namespace qv

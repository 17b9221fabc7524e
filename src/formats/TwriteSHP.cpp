#include "formats/TwriteSHP.h"

#include "formats/r_vectors.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TwriteDra.h"
#include "platform/sys/FileIO.h"
#include "storage/Tcolumns.h"
#include "storage/Tdbf.h"
#include "storage/TdbfMake.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

namespace qv {

namespace {

constexpr int32_t drawingType = 1;
constexpr int32_t shapefileType = 6;

void putBE(std::string& s, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int shift = 24; shift >= 0; shift -= 8)
        s.push_back(static_cast<char>((u >> shift) & 0xFF));
}

void putLE(std::string& s, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int shift = 0; shift <= 24; shift += 8)
        s.push_back(static_cast<char>((u >> shift) & 0xFF));
}

void putD(std::string& s, double d) {
    uint64_t u = 0;
    std::memcpy(&u, &d, sizeof u);
    for (int shift = 0; shift <= 56; shift += 8)
        s.push_back(static_cast<char>((u >> shift) & 0xFF));
}

void setBE(std::string& s, size_t at, int32_t v) {
    std::string b;
    putBE(b, v);
    s.replace(at, 4, b);
}

int32_t shpTypeOf(int32_t obtype) {
    switch (obtype) {
    case obPoint:
        return 1;
    case obLine:
        return 3;
    case obPolygon:
        return 5;
    default:
        return 0;
    }
}

std::string header(int32_t type, double x1, double y1, double x2, double y2) {
    std::string h;
    putBE(h, 9994);
    for (int i = 0; i < 5; ++i)
        putBE(h, 0);
    putBE(h, 50);
    putLE(h, 1000);
    putLE(h, type);
    for (double d : {x1, y1, x2, y2, 0.0, 0.0, 0.0, 0.0})
        putD(h, d);
    return h;
}

// A ring as the format wants it: ending on its first vertex.
Txyvalues closed(const Txyvalues& ring) {
    Txyvalues r = ring;
    if (!r.empty() && (r.front().x != r.back().x || r.front().y != r.back().y))
        r.push_back(r.front());
    return r;
}

bool finite(const Txyvalues& ring) {
    return std::all_of(ring.begin(), ring.end(),
                       [](const xyrec& p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

// The geometry an object writes, or none when it has nothing usable.
std::vector<Txyvalues> partsOf(Tgob& gob, int32_t obtype) {
    std::vector<Txyvalues> parts;
    if (obtype == obPolygon) {
        for (const Txyvalues& ring : gob.xy)
            if (ring.size() >= 3 && finite(ring))
                parts.push_back(closed(ring));
    } else if (!gob.xy.empty() && finite(gob.xy.front())) {
        const Txyvalues& first = gob.xy.front();
        if (obtype == obPoint && !first.empty())
            parts.push_back(Txyvalues{first.front()});
        else if (obtype == obLine && first.size() >= 2)
            parts.push_back(first);
    }
    return parts;
}

std::string upperName(const std::string& n) {
    std::string s = n;
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

int32_t digits(int64_t v) {
    int32_t n = 1;
    for (v = std::llabs(v); v >= 10; v /= 10)
        ++n;
    return n;
}

} // namespace

bool TwriteSHP::Write(TgobArray& collection, int32_t obtype, const std::string& name) {
    ferr.clear();
    written = 0;
    shapeType = obtype;
    if (name.size() < 4) {
        ferr = "no shapefile name";
        return false;
    }
    // The objects to write and their geometry, in collection order.
    std::vector<Tgob*> gobs;
    std::vector<std::vector<Txyvalues>> geometry;
    for (int32_t i = 0; i < collection.getcount(); ++i) {
        Tgob* gob = collection.getItem(i);
        if (!gob)
            continue;
        if (shapeType == 0 && shpTypeOf(gob->obType()) != 0)
            shapeType = gob->obType();
        if (gob->obType() != shapeType)
            continue;
        auto parts = partsOf(*gob, shapeType);
        if (parts.empty())
            continue;
        gobs.push_back(gob);
        geometry.push_back(std::move(parts));
    }
    minx = miny = std::numeric_limits<double>::max();
    maxx = maxy = std::numeric_limits<double>::lowest();
    for (const auto& parts : geometry)
        for (const Txyvalues& ring : parts)
            for (const xyrec& p : ring) {
                minx = std::min(minx, p.x);
                miny = std::min(miny, p.y);
                maxx = std::max(maxx, p.x);
                maxy = std::max(maxy, p.y);
            }
    if (geometry.empty())
        minx = miny = maxx = maxy = 0;

    const int32_t type = shpTypeOf(shapeType);
    std::string shp = header(type, minx, miny, maxx, maxy);
    std::string shx = shp;
    for (size_t r = 0; r < geometry.size(); ++r) {
        const auto& parts = geometry[r];
        const size_t offset = shp.size();
        std::string content;
        putLE(content, type);
        if (type == 1) {
            putD(content, parts[0][0].x);
            putD(content, parts[0][0].y);
        } else {
            double bx1 = std::numeric_limits<double>::max(), by1 = bx1;
            double bx2 = std::numeric_limits<double>::lowest(), by2 = bx2;
            size_t total = 0;
            for (const Txyvalues& ring : parts) {
                total += ring.size();
                for (const xyrec& p : ring) {
                    bx1 = std::min(bx1, p.x);
                    by1 = std::min(by1, p.y);
                    bx2 = std::max(bx2, p.x);
                    by2 = std::max(by2, p.y);
                }
            }
            for (double d : {bx1, by1, bx2, by2})
                putD(content, d);
            putLE(content, static_cast<int32_t>(parts.size()));
            putLE(content, static_cast<int32_t>(total));
            int32_t start = 0;
            for (const Txyvalues& ring : parts) {
                putLE(content, start);
                start += static_cast<int32_t>(ring.size());
            }
            for (const Txyvalues& ring : parts)
                for (const xyrec& p : ring) {
                    putD(content, p.x);
                    putD(content, p.y);
                }
        }
        if (shp.size() + content.size() + 8 > static_cast<size_t>(INT32_MAX)) {
            ferr = "the shapefile would pass 2 GB";
            return false;
        }
        putBE(shp, static_cast<int32_t>(r + 1));
        putBE(shp, static_cast<int32_t>(content.size() / 2));
        shp += content;
        putBE(shx, static_cast<int32_t>(offset / 2));
        putBE(shx, static_cast<int32_t>(content.size() / 2));
    }
    setBE(shp, 24, static_cast<int32_t>(shp.size() / 2));
    setBE(shx, 24, static_cast<int32_t>(shx.size() / 2));

    // The table, built beside its target and renamed over it once complete.
    const std::string base = name.substr(0, name.size() - 3);
    const std::string dbfName = base + "dbf";
    const std::string dbfTemp = dbfName + ".part";
    const int32_t columnCount = collection.hasColumns() ? collection.columns().getcount() : 0;
    auto hasColumn = [&](const std::string& n) {
        for (int32_t c = 0; c < columnCount; ++c)
            if (upperName(collection.columns().getName(c)) == n)
                return true;
        return false;
    };
    TdbfMake make;
    make.allowLowerCase = allowLowerCase;
    int32_t idField = -1, captionField = -1, styleField = -1;
    if (withDefaultColumns) {
        size_t longest = 1;
        for (Tgob* gob : gobs)
            longest = std::max(longest, gob->fcaption.size());
        if (!hasColumn("ID"))
            idField =
                make.add("ID", "N", std::max(4, digits(static_cast<int64_t>(gobs.size()))), 0);
        if (!hasColumn("CAPTION"))
            captionField = make.add("CAPTION", "C",
                                    static_cast<int32_t>(std::min<size_t>(longest + 2, 254)), 0);
        if (!hasColumn("STYLE_NUM"))
            styleField = make.add("STYLE_NUM", "N", 11, 0);
    }
    const int32_t first = make.cnt;
    if (columnCount > 0)
        make.add(collection.columns());
    if (make.cnt == 0) {
        // A table needs a field: the row number stands in.
        idField = make.add("ID", "N", std::max(4, digits(static_cast<int64_t>(gobs.size()))), 0);
    }
    struct Cleanup {
        std::string path;
        ~Cleanup() {
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
    } cleanup{dbfTemp};
    if (!make.save(dbfTemp)) {
        ferr = "the table could not be written";
        return false;
    }
    {
        Tdbf table;
        table.supressOEM = true;
        table.setfname(dbfTemp);
        if (!table.writable()) {
            ferr = "the table could not be written";
            return false;
        }
        const auto& defs = make.fields();
        for (size_t r = 0; r < gobs.size(); ++r) {
            Tgob& gob = *gobs[r];
            const int32_t row = table.addrow();
            if (row < 0) {
                ferr = "the table could not be written";
                return false;
            }
            for (int32_t c = 0; c < columnCount; ++c) {
                const std::string v = gob.rawValue(c);
                const int32_t f = first + c;
                if (v.empty() || static_cast<size_t>(f) >= defs.size())
                    continue;
                if (defs[static_cast<size_t>(f)].letter == 'L')
                    table.setBooleanValue(f, row, Tos::StrAsBool(v));
                else
                    table.setStringValue(f, row, v);
            }
            if (idField >= 0)
                table.setIntegerValue(idField, row, static_cast<int32_t>(r));
            if (captionField >= 0)
                table.setStringValue(captionField, row, gob.fcaption);
            if (styleField >= 0)
                table.setIntegerValue(styleField, row, gob.styleNumber);
        }
        table.setfname("");
    }
    std::string why;
    if (!plat::writeFileAtomic(name, shp, &why) ||
        !plat::writeFileAtomic(base + "shx", shx, &why)) {
        ferr = why.empty() ? "the shapefile could not be written" : why;
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(dbfTemp, dbfName, ec);
    if (ec) {
        ferr = "the table could not be written";
        return false;
    }
    written = static_cast<int32_t>(gobs.size());
    return true;
}

namespace r_formats {

bool SaveVectorFile(TgobArray& collection, const std::string& name) {
    lasterror.clear();
    const int32_t type = os ? os->getFileType(name) : 0;
    if (type == drawingType) {
        TwriteDra w;
        if (w.write(collection, name))
            return true;
        lasterror = w.err.empty() ? "the drawing could not be written" : w.err;
        return false;
    }
    if (type != shapefileType || name.size() < 4) {
        lasterror = "no vector file type";
        return false;
    }
    int32_t counts[3] = {0, 0, 0};
    for (int32_t i = 0; i < collection.getcount(); ++i)
        if (Tgob* gob = collection.getItem(i)) {
            if (gob->obType() == obPolygon)
                ++counts[0];
            else if (gob->obType() == obLine)
                ++counts[1];
            else if (gob->obType() == obPoint)
                ++counts[2];
        }
    if (counts[0] + counts[1] + counts[2] == 0) {
        lasterror = "no points, lines or polygons to write";
        return false;
    }
    const std::string stem = name.substr(0, name.size() - 4);
    const struct {
        int32_t obtype;
        std::string target;
    } kinds[3] = {{obPolygon, name},
                  {obLine, counts[0] > 0 ? stem + "-lines.shp" : name},
                  {obPoint, counts[0] + counts[1] > 0 ? stem + "-points.shp" : name}};
    for (int k = 0; k < 3; ++k) {
        if (counts[k] == 0)
            continue;
        TwriteSHP w;
        if (!w.Write(collection, kinds[k].obtype, kinds[k].target)) {
            lasterror = w.ferr;
            return false;
        }
    }
    return true;
}

} // namespace r_formats

} // namespace qv

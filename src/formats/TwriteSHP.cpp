#include "formats/TwriteSHP.h"

#include "formats/r_vectors.h"
#include "formats/shpFormat_p.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "geometry/NestedPolys.h"
#include "geometry/TlineMan.h"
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
#include <optional>
#include <string_view>

#include <cerrno>
#include <unistd.h>

namespace qv {

namespace {

constexpr int32_t drawingType = 1;
constexpr int32_t shapefileType = 6;
constexpr int64_t kHeaderBytes = 100;

void putBE(std::string& s, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    const char b[4] = {static_cast<char>(u >> 24), static_cast<char>((u >> 16) & 0xFF),
                       static_cast<char>((u >> 8) & 0xFF), static_cast<char>(u & 0xFF)};
    s.append(b, sizeof b);
}

void putLE(std::string& s, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    const char b[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                       static_cast<char>((u >> 16) & 0xFF), static_cast<char>(u >> 24)};
    s.append(b, sizeof b);
}

void putD(std::string& s, double d) {
    uint64_t u = 0;
    std::memcpy(&u, &d, sizeof u);
    char b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
    s.append(b, sizeof b);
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

// A polygon's rings as the format wants them whatever order and direction the object holds
// them in: outer rings clockwise, each followed by its holes anticlockwise. Which ring is a hole
// is found from the nesting, as readers of the format find it: a ring inside an odd number of
// the others. Rings are closed already.
std::vector<Txyvalues> orientedRings(TpolyXyValues rings) {
    shp_detail::ensureTrig();
    TlineMan& lm = toolbox();
    if (rings.size() == 1) {
        if (lm.area(rings.front()) < 0)
            std::reverse(rings.front().begin(), rings.front().end());
        return rings;
    }
    TpolyPolyXYvalues polygons;
    NestedPolys(lm, rings, polygons);
    std::vector<Txyvalues> parts;
    for (TpolyXyValues& polygon : polygons)
        for (Txyvalues& ring : polygon)
            parts.push_back(std::move(ring));
    // Nesting that failed leaves the rings as they are rather than losing the polygon.
    if (parts.empty())
        return rings;
    return parts;
}

// The geometry an object writes, or none when it has nothing usable: the first vertex of a
// point, every part of two or more vertices of a line, every ring of three or more vertices of a
// polygon (closed, and turned as orientedRings says). Parts with a coordinate that is not a
// number are left out.
std::vector<Txyvalues> partsOf(Tgob& gob, int32_t obtype) {
    std::vector<Txyvalues> parts;
    if (obtype == obPolygon) {
        TpolyXyValues rings;
        for (const Txyvalues& ring : gob.xy)
            if (ring.size() >= 3 && finite(ring))
                rings.push_back(closed(ring));
        if (!rings.empty())
            parts = orientedRings(std::move(rings));
    } else if (obtype == obLine) {
        for (const Txyvalues& part : gob.xy)
            if (part.size() >= 2 && finite(part))
                parts.push_back(part);
    } else if (obtype == obPoint && !gob.xy.empty() && !gob.xy.front().empty() &&
               finite(Txyvalues{gob.xy.front().front()})) {
        parts.push_back(Txyvalues{gob.xy.front().front()});
    }
    return parts;
}

// The British National Grid in the ESRI form of a projection file.
constexpr const char* kBritishNationalGrid =
    "PROJCS[\"OSGB_1936_British_National_Grid\",GEOGCS[\"GCS_OSGB 1936\","
    "DATUM[\"D_OSGB_1936\",SPHEROID[\"Airy_1830\",6377563.396,299.3249646]],"
    "PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.017453292519943295]],"
    "PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"latitude_of_origin\",49],"
    "PARAMETER[\"central_meridian\",-2],PARAMETER[\"scale_factor\",0.9996012717],"
    "PARAMETER[\"false_easting\",400000],PARAMETER[\"false_northing\",-100000],"
    "UNIT[\"Meter\",1]]";

// The projection text to write beside the set, or none: the British National Grid, else the
// stored definition file of the EPSG code. A stored file that cannot be read is logged.
std::optional<std::string> projectionText(bool isUK, int32_t epsgCode) {
    if (isUK)
        return std::string(kBritishNationalGrid);
    if (epsgCode <= 0 || !os || os->epsgDir.empty())
        return std::nullopt;
    std::string dir = os->epsgDir;
    if (dir.back() != '/')
        dir += '/';
    const std::string stored = dir + std::to_string(epsgCode) + ".prj";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(stored, ec))
        return std::nullopt;
    auto text = plat::readWholeFile(stored);
    if (!text)
        r_base::log("** copy file failed: " + stored);
    return text;
}

// A file of the set written whole under a temporary name beside its target, waiting to replace
// it.
struct Tpending {
    plat::AtomicFile file;
    bool write(const std::string& target, std::string_view data, std::string& why) {
        if (!file.open(target)) {
            why = "cannot create a temporary file beside " + target + " (" + std::strerror(errno) +
                  ")";
            return false;
        }
        while (!data.empty()) {
            const ssize_t n = ::write(file.fd(), data.data(), data.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                why = "cannot write " + target + " (" + std::strerror(errno) + ")";
                file.discard();
                return false;
            }
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
};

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

// The part of a line or polygon record after its shape type: its box, the counts of parts and
// points, where each part starts, and the points.
void putMultiPart(std::string& shp, const std::vector<Txyvalues>& parts) {
    double bx1 = std::numeric_limits<double>::max(), by1 = bx1;
    double bx2 = std::numeric_limits<double>::lowest(), by2 = bx2;
    int32_t total = 0;
    for (const Txyvalues& ring : parts) {
        total += static_cast<int32_t>(ring.size());
        for (const xyrec& p : ring) {
            bx1 = std::min(bx1, p.x);
            by1 = std::min(by1, p.y);
            bx2 = std::max(bx2, p.x);
            by2 = std::max(by2, p.y);
        }
    }
    for (double d : {bx1, by1, bx2, by2})
        putD(shp, d);
    putLE(shp, static_cast<int32_t>(parts.size()));
    putLE(shp, total);
    int32_t start = 0;
    for (const Txyvalues& ring : parts) {
        putLE(shp, start);
        start += static_cast<int32_t>(ring.size());
    }
    for (const Txyvalues& ring : parts)
        for (const xyrec& p : ring) {
            putD(shp, p.x);
            putD(shp, p.y);
        }
}

// The main file and its index for the records' geometry under a header of the set's box. False,
// with the reason, when the files would pass the format's size.
bool encodeShapes(int32_t type, const std::vector<std::vector<Txyvalues>>& geometry, double minx,
                  double miny, double maxx, double maxy, int64_t largestFileWords, std::string& shp,
                  std::string& shx, std::string& error) {
    // The content length of each record, and the files' sizes: each file is laid out in one
    // piece, and offsets and lengths are counts of 16-bit words in 32 bits, so a set that would
    // pass that many cannot be indexed and is refused rather than written with wrapped offsets.
    std::vector<int64_t> contentBytes(geometry.size());
    int64_t shpBytes = kHeaderBytes;
    for (size_t r = 0; r < geometry.size(); ++r) {
        int64_t points = 0;
        for (const Txyvalues& ring : geometry[r])
            points += static_cast<int64_t>(ring.size());
        contentBytes[r] =
            type == 1 ? 20 : 44 + 4 * static_cast<int64_t>(geometry[r].size()) + 16 * points;
        shpBytes += 8 + contentBytes[r];
    }
    const int64_t shxBytes = kHeaderBytes + 8 * static_cast<int64_t>(geometry.size());
    if (shpBytes / 2 > largestFileWords || shxBytes / 2 > largestFileWords) {
        error = "the shapefile would pass the format's largest size of " +
                std::to_string(largestFileWords) + " 16-bit words";
        return false;
    }
    shp = header(type, minx, miny, maxx, maxy);
    shx = shp;
    shp.reserve(static_cast<size_t>(shpBytes));
    shx.reserve(static_cast<size_t>(shxBytes));
    for (size_t r = 0; r < geometry.size(); ++r) {
        const auto& parts = geometry[r];
        putBE(shx, static_cast<int32_t>(shp.size() / 2));
        putBE(shx, static_cast<int32_t>(contentBytes[r] / 2));
        putBE(shp, static_cast<int32_t>(r + 1));
        putBE(shp, static_cast<int32_t>(contentBytes[r] / 2));
        putLE(shp, type);
        if (type == 1) {
            putD(shp, parts[0][0].x);
            putD(shp, parts[0][0].y);
            continue;
        }
        putMultiPart(shp, parts);
    }
    setBE(shp, 24, static_cast<int32_t>(shp.size() / 2));
    setBE(shx, 24, static_cast<int32_t>(shx.size() / 2));
    return true;
}

// The attribute table of the objects written, one row each, at path.
bool writeTable(TgobArray& collection, const std::vector<Tgob*>& gobs, const std::string& path,
                bool withDefaultColumns, bool allowLowerCase) {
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
    // The texts choose the table's coding and widen its text fields.
    for (Tgob* gob : gobs) {
        for (int32_t c = 0; c < columnCount; ++c)
            make.noteText(first + c, gob->rawValue(c));
        if (captionField >= 0)
            make.noteText(captionField, gob->fcaption);
    }
    if (!make.save(path))
        return false;
    Tdbf table;
    table.supressOEM = true;
    table.setfname(path);
    if (!table.writable())
        return false;
    // Rows are built in memory and appended a block at a time: a write per row, or per
    // value, would cost more than everything else the writer does.
    const auto& defs = make.fields();
    const std::string blank = table.newRecord();
    constexpr std::size_t kBlockBytes = 1 << 20;
    std::string block, record;
    block.reserve(kBlockBytes + blank.size());
    auto flush = [&] {
        const bool ok = block.empty() || table.addrows(block) >= 0;
        block.clear();
        return ok;
    };
    for (size_t r = 0; r < gobs.size(); ++r) {
        Tgob& gob = *gobs[r];
        const auto row = static_cast<int32_t>(r);
        record = blank;
        for (int32_t c = 0; c < columnCount; ++c) {
            const std::string v = gob.rawValue(c);
            const int32_t f = first + c;
            if (v.empty() || static_cast<size_t>(f) >= defs.size())
                continue;
            if (defs[static_cast<size_t>(f)].letter == 'L')
                table.putBooleanValue(record, f, row, Tos::StrAsBool(v));
            else
                table.putStringValue(record, f, row, v);
        }
        if (idField >= 0)
            table.putIntegerValue(record, idField, row, row);
        if (captionField >= 0)
            table.putStringValue(record, captionField, row, gob.fcaption);
        if (styleField >= 0)
            table.putIntegerValue(record, styleField, row, gob.styleNumber);
        block += record;
        if (block.size() >= kBlockBytes && !flush())
            return false;
    }
    if (!flush())
        return false;
    table.setfname("");
    return true;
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
    std::string shp;
    std::string shx;
    if (!encodeShapes(type, geometry, minx, miny, maxx, maxy, largestFileWords, shp, shx, ferr))
        return false;

    // The table, built beside its target and renamed over it once complete.
    const std::string base = name.substr(0, name.size() - 3);
    const std::string dbfName = base + "dbf";
    const std::string dbfTemp = dbfName + ".part";
    struct Cleanup {
        std::string path;
        ~Cleanup() {
            std::error_code ec;
            std::filesystem::remove(path, ec);
            std::filesystem::remove(path.substr(0, path.rfind('.')) + ".cpg", ec);
        }
    } cleanup{dbfTemp};
    if (!writeTable(collection, gobs, dbfTemp, withDefaultColumns, allowLowerCase)) {
        ferr = "the table could not be written";
        return false;
    }
    // Every file is complete under its temporary name before the first replaces its target.
    std::string why;
    const std::optional<std::string> prj = projectionText(isUK, epsgCode);
    Tpending shpFile, shxFile, prjFile;
    if (!shpFile.write(name, shp, why) || !shxFile.write(base + "shx", shx, why) ||
        (prj && !prjFile.write(base + "prj", *prj, why))) {
        ferr = why;
        return false;
    }
    if (!shpFile.file.commit() || !shxFile.file.commit() || (prj && !prjFile.file.commit())) {
        ferr = "cannot replace the shapefile " + name + " (" + std::strerror(errno) + ")";
        return false;
    }
    if (!TdbfMake::commit(dbfTemp, dbfName)) {
        ferr = "the table could not be written";
        return false;
    }
    std::error_code ec;
    // A projection file left from an earlier set of the same name would describe coordinates
    // this set does not claim: without a projection of its own the set has none beside it.
    if (!prj && std::filesystem::remove(base + "prj", ec) == false && ec)
        r_base::log("the older projection file cannot be removed: " + base + "prj");
    written = static_cast<int32_t>(gobs.size());
    return true;
}

namespace r_formats {

bool SaveVectorFile(TgobArray& collection, const std::string& name) {
    return SaveVectorFile(collection, 0, name);
}

bool SaveVectorFile(TgobArray& collection, int32_t epsgCode, const std::string& name) {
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
        w.epsgCode = epsgCode;
        w.isUK = epsgCode == 27700;
        if (!w.Write(collection, kinds[k].obtype, kinds[k].target)) {
            lasterror = w.ferr;
            return false;
        }
    }
    return true;
}

} // namespace r_formats

} // namespace qv

#pragma once

// What the shapefile tests share: the features that `ogrinfo -al` lists (attribute texts and the
// geometry as the objects our reader makes of it), the same view of a collection we read, and a
// writer of raw shapefile sets for damaged and unusual records.

#include "foundation/r_types.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "storage/Tcolumns.h"
#include "storage/Tdbf.h"
#include "storage/TdbfMake.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test::shp {

// One object as the reader makes it: its type and parts.
struct Tshape {
    int32_t type = 0;
    TpolyXyValues parts;
};

// One record: its attribute texts by field name and the objects made of its geometry.
struct Trecord {
    std::map<std::string, std::string> values;
    std::vector<Tshape> shapes;
};

// --- WKT as ogrinfo writes it: nested groups of coordinate tuples (Z and M values dropped).
struct Tgroup {
    std::vector<Tgroup> groups;
    Txyvalues tuples;
};

inline Tgroup parseGroup(const std::string& s, std::size_t& i) {
    Tgroup g;
    ++i; // "("
    while (i < s.size()) {
        const char c = s[i];
        if (c == '(') {
            g.groups.push_back(parseGroup(s, i));
        } else if (c == ')') {
            ++i;
            return g;
        } else if (c == ',' || c == ' ') {
            ++i;
        } else {
            std::size_t end = s.find_first_of(",)", i);
            std::istringstream t(s.substr(i, end - i));
            xyrec p{};
            t >> p.x >> p.y;
            g.tuples.push_back(p);
            i = end;
        }
    }
    return g;
}

inline std::vector<Tshape> shapesOfWkt(const std::string& wkt) {
    const std::size_t open = wkt.find('(');
    std::vector<Tshape> out;
    if (open == std::string::npos)
        return out;
    std::size_t i = open;
    const Tgroup g = parseGroup(wkt, i);
    auto rings = [](const Tgroup& group) {
        TpolyXyValues r;
        for (const Tgroup& k : group.groups)
            r.push_back(k.tuples);
        return r;
    };
    if (wkt.starts_with("POINT"))
        out.push_back({obPoint, {g.tuples}});
    else if (wkt.starts_with("MULTIPOINT"))
        for (const Tgroup& k : g.groups)
            out.push_back({obPoint, {k.tuples}});
    else if (wkt.starts_with("LINESTRING"))
        out.push_back({obLine, {g.tuples}});
    else if (wkt.starts_with("MULTILINESTRING"))
        out.push_back({obLine, rings(g)});
    else if (wkt.starts_with("POLYGON"))
        out.push_back({obPolygon, rings(g)});
    else if (wkt.starts_with("MULTIPOLYGON"))
        for (const Tgroup& k : g.groups)
            out.push_back({obPolygon, rings(k)});
    return out;
}

// The features of `ogrinfo -ro -al`, by feature number.
inline std::map<int32_t, Trecord> ogrRecords(const std::string& folder, const std::string& shp) {
    const std::string log = folder + "ogrinfo.txt";
    std::remove(log.c_str());
    EXPECT_EQ(runProgram({"ogrinfo", "-ro", "-al", shp}, log), 0) << slurp(log);
    std::istringstream in(slurp(log));
    std::map<int32_t, Trecord> out;
    Trecord* current = nullptr;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("OGRFeature(")) {
            current = &out[std::stoi(line.substr(line.find("):") + 2))];
            continue;
        }
        if (!current || !line.starts_with("  "))
            continue;
        const std::string body = line.substr(2);
        const std::size_t eq = body.find(" = ");
        const std::size_t paren = body.find(" (");
        if (eq != std::string::npos && paren != std::string::npos && paren < eq)
            // An empty field is null to GDAL and an empty text to us.
            current->values[body.substr(0, paren)] =
                body.ends_with("= (null)") ? std::string() : body.substr(eq + 3);
        else
            current->shapes = shapesOfWkt(body);
    }
    return out;
}

// Our collection the same way: slot i holds record i's first object; the objects appended after
// the slots belong to the record their id names.
inline std::map<int32_t, Trecord> ourRecords(TgobArray& g) {
    std::map<int32_t, Trecord> out;
    for (int32_t i = 0; i < g.getcount(); ++i) {
        Tgob* gob = g.slot(i);
        if (!gob)
            continue;
        Trecord& r = out[std::stoi(gob->fid)];
        if (r.shapes.empty())
            for (int32_t c = 0; c < g.getColumns().getcount(); ++c)
                r.values[g.getColumns().getName(c)] = gob->rawValue(c);
        r.shapes.push_back({gob->obType(), gob->xy});
    }
    return out;
}

inline bool sameParts(const TpolyXyValues& a, const TpolyXyValues& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k].size() != b[k].size())
            return false;
        for (std::size_t v = 0; v < a[k].size(); ++v)
            if (std::fabs(a[k][v].x - b[k][v].x) > 1e-9 || std::fabs(a[k][v].y - b[k][v].y) > 1e-9)
                return false;
    }
    return true;
}

inline std::string describe(const std::vector<Tshape>& shapes) {
    std::ostringstream s;
    s.precision(17);
    for (const Tshape& sh : shapes) {
        s << "[type " << sh.type;
        for (const Txyvalues& part : sh.parts) {
            s << " (";
            for (const xyrec& p : part)
                s << p.x << " " << p.y << ",";
            s << ")";
        }
        s << "]";
    }
    return s.str();
}

// Every record with a geometry in `theirs` has the same objects, vertex for vertex, and the same
// attribute texts in ours; records without a geometry have no object in ours.
inline void expectSameRecords(const std::map<int32_t, Trecord>& theirs,
                              const std::map<int32_t, Trecord>& ours, const std::string& what) {
    for (const auto& [fid, rec] : theirs) {
        SCOPED_TRACE(what + " record " + std::to_string(fid));
        const auto it = ours.find(fid);
        if (rec.shapes.empty()) {
            EXPECT_EQ(it, ours.end()) << "a record without a shape makes no object";
            continue;
        }
        ASSERT_NE(it, ours.end());
        ASSERT_EQ(it->second.shapes.size(), rec.shapes.size())
            << describe(it->second.shapes) << " against " << describe(rec.shapes);
        for (std::size_t k = 0; k < rec.shapes.size(); ++k) {
            EXPECT_EQ(it->second.shapes[k].type, rec.shapes[k].type);
            EXPECT_TRUE(sameParts(it->second.shapes[k].parts, rec.shapes[k].parts))
                << describe(it->second.shapes) << " against " << describe(rec.shapes);
        }
        EXPECT_EQ(it->second.values, rec.values);
    }
    for (const auto& [fid, rec] : ours)
        EXPECT_TRUE(theirs.count(fid)) << what << ": we made an object of record " << fid;
}

// --- Raw shapefile sets.

inline void putBE(std::string& s, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int shift = 24; shift >= 0; shift -= 8)
        s.push_back(static_cast<char>((u >> shift) & 0xFF));
}
inline void putLE(std::string& s, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int shift = 0; shift <= 24; shift += 8)
        s.push_back(static_cast<char>((u >> shift) & 0xFF));
}
inline void putD(std::string& s, double d) {
    uint64_t u = 0;
    std::memcpy(&u, &d, sizeof u);
    for (int shift = 0; shift <= 56; shift += 8)
        s.push_back(static_cast<char>((u >> shift) & 0xFF));
}

// Record contents (from the shape type on).
inline std::string nullContent() {
    std::string s;
    putLE(s, 0);
    return s;
}
inline std::string pointContent(double x, double y, int32_t type = 1) {
    std::string s;
    putLE(s, type);
    putD(s, x);
    putD(s, y);
    return s;
}
inline void putBox(std::string& s, const TpolyXyValues& parts) {
    double b[4] = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const Txyvalues& part : parts)
        for (const xyrec& p : part) {
            b[0] = std::fmin(b[0], p.x);
            b[1] = std::fmin(b[1], p.y);
            b[2] = std::fmax(b[2], p.x);
            b[3] = std::fmax(b[3], p.y);
        }
    for (const double d : b)
        putD(s, d);
}
inline std::string multipointContent(const Txyvalues& points) {
    std::string s;
    putLE(s, 8);
    putBox(s, {points});
    putLE(s, static_cast<int32_t>(points.size()));
    for (const xyrec& p : points) {
        putD(s, p.x);
        putD(s, p.y);
    }
    return s;
}
// A polyline (3) or polygon (5) record of the parts as given.
inline std::string partsContent(int32_t type, const TpolyXyValues& parts) {
    std::string s;
    putLE(s, type);
    putBox(s, parts);
    int32_t total = 0;
    for (const Txyvalues& part : parts)
        total += static_cast<int32_t>(part.size());
    putLE(s, static_cast<int32_t>(parts.size()));
    putLE(s, total);
    int32_t start = 0;
    for (const Txyvalues& part : parts) {
        putLE(s, start);
        start += static_cast<int32_t>(part.size());
    }
    for (const Txyvalues& part : parts)
        for (const xyrec& p : part) {
            putD(s, p.x);
            putD(s, p.y);
        }
    return s;
}

struct Tset {
    std::string shp, shx;
};

// The .shp and .shx of the record contents, with a header box over the given values.
inline Tset makeSet(int32_t type, const std::vector<std::string>& contents, double x1 = 0,
                    double y1 = 0, double x2 = 100, double y2 = 100) {
    auto header = [&](std::size_t bytes) {
        std::string h;
        putBE(h, 9994);
        for (int i = 0; i < 5; ++i)
            putBE(h, 0);
        putBE(h, static_cast<int32_t>(bytes / 2));
        putLE(h, 1000);
        putLE(h, type);
        for (const double d : {x1, y1, x2, y2, 0.0, 0.0, 0.0, 0.0})
            putD(h, d);
        return h;
    };
    std::string body, index;
    std::size_t offset = 100;
    for (std::size_t r = 0; r < contents.size(); ++r) {
        putBE(body, static_cast<int32_t>(r + 1));
        putBE(body, static_cast<int32_t>(contents[r].size() / 2));
        body += contents[r];
        putBE(index, static_cast<int32_t>(offset / 2));
        putBE(index, static_cast<int32_t>(contents[r].size() / 2));
        offset += 8 + contents[r].size();
    }
    return {header(100 + body.size()) + body, header(100 + index.size()) + index};
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A table of one text field NAME with the given rows.
inline void writeNames(const std::string& dbf, const std::vector<std::string>& names) {
    TdbfMake make;
    make.add("NAME", "C", 20, 0);
    ASSERT_TRUE(make.save(dbf));
    Tdbf table;
    table.setfname(dbf);
    for (const std::string& n : names)
        table.setStringValue(0, table.addrow(), n);
    table.setfname("");
}

// stem.shp, .shx and a .dbf of names "r0", "r1", ... for each record.
inline std::string writeSet(const std::string& folder, const std::string& stem, int32_t type,
                            const std::vector<std::string>& contents) {
    const Tset set = makeSet(type, contents);
    writeBytes(folder + stem + ".shp", set.shp);
    writeBytes(folder + stem + ".shx", set.shx);
    std::vector<std::string> names;
    for (std::size_t r = 0; r < contents.size(); ++r)
        names.push_back("r" + std::to_string(r));
    writeNames(folder + stem + ".dbf", names);
    return folder + stem + ".shp";
}

} // namespace qv::test::shp

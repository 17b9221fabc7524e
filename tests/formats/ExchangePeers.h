#pragma once

// What the tests of the XML and JSON exchange formats share: GDAL's reading of a file as JSON
// lines, the XML judges, and a small collection to write.

#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace qv::test {

// One feature as GDAL reads it: its layer, its geometry as ISO WKT and the fields asked for
// (an empty text for a field that is not set).
struct TogrFeature {
    std::string layer;
    std::string wkt;
    std::vector<std::string> fields;
};

// GDAL's features of a file through the named driver (empty: GDAL's choice), or none with a
// test failure when GDAL cannot open it. Runs with Debian's python, which has GDAL's bindings.
inline std::vector<TogrFeature> ogrFeatures(const std::string& file, const std::string& driver,
                                            const std::vector<std::string>& fields,
                                            const std::string& folder) {
    std::vector<std::string> args = {"/usr/bin/python3", qv::test::sourceFile(QV_OGR_DUMP), file,
                                     driver};
    args.insert(args.end(), fields.begin(), fields.end());
    const std::string out = folder + "ogr.out";
    const std::string err = folder + "ogr.err";
    EXPECT_EQ(runProgramSplit(args, out, err), 0) << slurp(err);
    std::vector<TogrFeature> features;
    const std::string text = slurp(out);
    std::size_t at = 0;
    // Each line is a flat JSON object of strings (or null), in the order the lister writes.
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        std::vector<std::string> values;
        std::size_t i = 0;
        while ((i = line.find("\": ", i)) != std::string::npos) {
            i += 3;
            if (line.compare(i, 4, "null") == 0) {
                values.emplace_back();
                continue;
            }
            std::string v;
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] == '\\' && i + 1 < line.size()) {
                    ++i;
                    if (line[i] == 'u' && i + 4 < line.size()) {
                        const unsigned long code = std::stoul(line.substr(i + 1, 4), nullptr, 16);
                        if (code < 0x80)
                            v += static_cast<char>(code);
                        else if (code < 0x800) {
                            v += static_cast<char>(0xC0 | (code >> 6));
                            v += static_cast<char>(0x80 | (code & 0x3F));
                        } else {
                            v += static_cast<char>(0xE0 | (code >> 12));
                            v += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                            v += static_cast<char>(0x80 | (code & 0x3F));
                        }
                        i += 4;
                        continue;
                    }
                }
                v += line[i];
            }
            values.push_back(v);
        }
        if (values.size() < 2)
            continue;
        features.push_back({values[0], values[1], {values.begin() + 2, values.end()}});
    }
    return features;
}

// Whether python's xml.etree and xmllint both parse the file; the reasons in the failure.
inline void expectWellFormed(const std::string& file, const std::string& folder) {
    const std::string err = folder + "xml.err";
    EXPECT_EQ(
        runProgramSplit({"/usr/bin/python3", "-c",
                         "import sys, xml.etree.ElementTree as E; E.parse(sys.argv[1])", file},
                        folder + "xml.out", err),
        0)
        << slurp(err);
    EXPECT_EQ(runProgramSplit({"xmllint", "--noout", file}, folder + "xml.out", err), 0)
        << slurp(err);
}

// The numbers of a WKT text in order.
inline std::vector<double> wktNumbers(const std::string& wkt) {
    std::vector<double> v;
    std::size_t i = 0;
    while (i < wkt.size()) {
        const char c = wkt[i];
        if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
            std::size_t used = 0;
            v.push_back(std::stod(wkt.substr(i), &used));
            i += used;
        } else {
            ++i;
        }
    }
    return v;
}

// The x and y of every vertex of an object's parts in order.
inline std::vector<double> gobNumbers(const Tgob& gob) {
    std::vector<double> v;
    for (const Txyvalues& part : gob.xy)
        for (const xyrec& p : part) {
            v.push_back(p.x);
            v.push_back(p.y);
        }
    return v;
}

// Two number lists equal within a tolerance.
inline void expectNear(const std::vector<double>& a, const std::vector<double>& b, double tol,
                       const std::string& what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], b[i], tol) << what << " at " << i;
}

// The objects of a collection: their kinds, captions and vertices (x and y in order), each list
// one entry per object.
inline void expectObjects(TgobArray& g, const std::vector<int32_t>& types,
                          const std::vector<std::string>& captions,
                          const std::vector<std::vector<double>>& vertices) {
    ASSERT_EQ(static_cast<std::size_t>(g.getcount()), types.size());
    for (int32_t i = 0; i < g.getcount(); ++i) {
        const auto k = static_cast<std::size_t>(i);
        EXPECT_EQ(g.getItem(i)->obType(), types[k]) << "object " << i;
        EXPECT_EQ(g.getItem(i)->getcaption(), captions[k]) << "object " << i;
        expectNear(gobNumbers(*g.getItem(i)), vertices[k], 1e-12,
                   "the vertices of object " + std::to_string(i));
    }
}

} // namespace qv::test

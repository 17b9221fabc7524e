// Text written out for other programs: Welsh and Irish letters and the euro sign through the
// shapefile writer, the dBase attribute export and the MapInfo writer read back unchanged
// through GDAL; text fields are as wide as their longest value, and what must be cut at the
// formats' 254 bytes is cut in whole characters and said.
#include "foundation/FoundationFixture.h"

#include "ExchangePeers.h"
#include "PeerPython.h"
#include "formats/TwriteSHP.h"
#include "formats/r_tab.h"
#include "formats/r_vectors.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/base/Utf8.h"
#include "storage/Tcolumns.h"
#include "support/Programs.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace qv::test {
namespace {

const char* const kBng = "CoordSys Earth Projection 8, 79, \"m\", -2, 49, 0.9996012717, 400000, "
                         "-100000 Bounds (-7845061.1011, -15524202.1641) (8645061.1011, "
                         "4470074.53373)";

class TextExport : public FoundationFixture {
protected:
    std::string path(const std::string& name) const { return home->path() + name; }
    // Points, one per value, with the value in the text column "Name".
    static void fill(TgobArray& g, const std::vector<std::string>& values) {
        g.addColumn("Name", "", 1);
        for (std::size_t k = 0; k < values.size(); ++k)
            g.add(obPoint, Txyvalues{{412000.0 + static_cast<double>(k), 285000}})
                ->setRawValue(0, values[k]);
    }
    // What GDAL reads of one file: the fields asked for, feature by feature in record order,
    // and the width GDAL gives the first of them.
    struct Tread {
        std::string file;
        std::string driver;
        std::vector<std::string> fields;
        std::vector<std::vector<std::string>> features;
        int width = -1;
        // The values of field `k`, in record order.
        std::vector<std::string> values(std::size_t k = 0) const {
            std::vector<std::string> v;
            for (const auto& f : features)
                v.push_back(f.at(k));
            return v;
        }
    };
    // Reads every file in one python run: GDAL's start-up is most of the cost of a read. Each
    // file gives a line "@@ width", then a line per feature of its values as hex bytes after an
    // "x" each (an unset field reads as empty).
    void gdalRead(std::vector<Tread>& reads) {
        std::vector<std::string> args;
        for (const Tread& r : reads) {
            std::string fields;
            for (const std::string& f : r.fields)
                fields += (fields.empty() ? "" : ",") + f;
            args.insert(args.end(), {r.file, r.driver, fields});
        }
        const std::string out = runPython(
            *home,
            "import sys\nfrom osgeo import gdal\ngdal.UseExceptions()\n"
            "a = sys.argv[1:]\n"
            "for i in range(0, len(a), 3):\n"
            "    names = a[i + 2].split(',')\n"
            "    ds = gdal.OpenEx(a[i], gdal.OF_VECTOR, allowed_drivers=[a[i + 1]])\n"
            "    layer = ds.GetLayer(0)\n"
            "    d = layer.GetLayerDefn()\n"
            "    print('@@', d.GetFieldDefn(d.GetFieldIndex(names[0])).GetWidth())\n"
            "    for f in layer:\n"
            "        row = []\n"
            "        for n in names:\n"
            "            k = f.GetFieldIndex(n)\n"
            "            v = f.GetFieldAsString(k) if k >= 0 and f.IsFieldSet(k) else ''\n"
            "            row.append('x' + v.encode('utf-8').hex())\n"
            "        print(' '.join(row))\n",
            args);
        std::istringstream in(out);
        std::string line;
        Tread* at = nullptr;
        std::size_t next = 0;
        while (std::getline(in, line)) {
            if (line.rfind("@@ ", 0) == 0) {
                ASSERT_LT(next, reads.size()) << out;
                at = &reads[next++];
                at->width = std::atoi(line.c_str() + 3);
                continue;
            }
            ASSERT_NE(at, nullptr) << out;
            std::vector<std::string> values;
            std::istringstream words(line);
            std::string word;
            while (words >> word) {
                std::string v;
                for (std::size_t i = 1; i + 1 < word.size(); i += 2)
                    v += static_cast<char>(std::stoi(word.substr(i, 2), nullptr, 16));
                values.push_back(v);
            }
            at->features.push_back(values);
        }
        EXPECT_EQ(next, reads.size()) << out;
    }
};

std::string repeated(const std::string& s, std::size_t n) {
    std::string r;
    for (std::size_t k = 0; k < n; ++k)
        r += s;
    return r;
}

const std::string kWelsh = "Tŷ Newydd, Ffordd yr Ŵyl";
const std::string kIrish = "Ó Súilleabháin, Baile Átha Cliath";
const std::string kEuro = "£5 or €6";
// 303 characters: longer than any dBase or MapInfo field.
const std::string kLong = repeated("Aberystwyth ", 25) + "end";

// The text a 254-byte field keeps of a value.
std::string cut254(const std::string& v, bool utf8) {
    if (v.size() <= 254)
        return v;
    if (!utf8)
        return plat::cpSubstr(v, 0, 254);
    std::size_t end = 254;
    while (end > 0 && (static_cast<unsigned char>(v[end]) & 0xC0) == 0x80)
        --end;
    return v.substr(0, end);
}

TEST_F(TextExport, ShapefileAndDbaseTextReadsBackThroughGdal) {
    struct Case {
        const char* name;
        std::vector<std::string> values;
        const char* cpg; // what the ".cpg" beside the table says
    };
    const Case cases[] = {
        {"every character in Windows-1252", {kIrish, kEuro, "plain"}, "1252"},
        {"a character beyond it", {kWelsh, kIrish, kEuro}, "UTF-8"},
        {"ASCII alone", {"plain", "text"}, nullptr},
        {"a value longer than a field", {kIrish, kLong, "€"}, "1252"},
    };
    // Each set is written under its own names; GDAL then reads them all at once.
    std::vector<Tread> reads;
    std::vector<std::vector<std::string>> kepts;
    std::vector<int> widths;
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(c.name);
        TgobArray g;
        fill(g, c.values);
        std::size_t longest = 0;
        std::vector<std::string> kept;
        for (const std::string& v : c.values) {
            const bool utf8 = c.cpg && std::string(c.cpg) == "UTF-8";
            kept.push_back(cut254(v, utf8));
            longest = std::max(longest, utf8 ? kept.back().size() : plat::cpLength(kept.back()));
        }
        const bool cut = kept != c.values;
        reports.clear();
        const std::string set = "set" + std::to_string(n);
        const std::string table = "table" + std::to_string(n);
        // A stale ".cpg" of an earlier set must not describe the new one.
        home->writeFile(set + ".cpg", "OEM");
        home->writeFile(table + ".cpg", "OEM");
        ASSERT_TRUE(r_formats::SaveVectorFile(g, 27700, path(set + ".shp")))
            << r_formats::lasterror;
        // The attribute export of the same objects as a dBase table.
        ASSERT_TRUE(g.SaveAttributes(path(table + ".dbf"), false, nullptr, false));
        for (const std::string& stem : {set, table}) {
            SCOPED_TRACE(stem);
            const std::string cpg = path(stem + ".cpg");
            if (c.cpg)
                EXPECT_EQ(slurp(cpg), c.cpg);
            else
                EXPECT_FALSE(std::filesystem::exists(cpg));
            reads.push_back({path(stem + (stem[0] == 's' ? ".shp" : ".dbf")),
                             "ESRI Shapefile",
                             {"NAME"},
                             {},
                             -1});
            kepts.push_back(kept);
            // Widened from the column's 40 to the longest value, up to 254 bytes.
            widths.push_back(std::max<int>(40, static_cast<int>(longest)));
        }
        // What was cut is told, field by field.
        const bool told =
            !reports.empty() && reports.front().find("NAME: 1 value") != std::string::npos;
        EXPECT_EQ(told, cut) << (reports.empty() ? "" : reports.front());
    }
    gdalRead(reads);
    for (std::size_t k = 0; k < reads.size(); ++k) {
        SCOPED_TRACE(reads[k].file);
        EXPECT_EQ(reads[k].values(), kepts[k]);
        EXPECT_EQ(reads[k].width, widths[k]);
    }
}

TEST_F(TextExport, MapInfoTextReadsBackThroughGdal) {
    std::vector<Tread> reads;
    std::vector<std::vector<std::string>> kepts;
    std::vector<std::string> captions;
    for (const char* ext : {"tab", "mif"}) {
        for (const bool welsh : {false, true}) {
            SCOPED_TRACE(std::string(ext) + (welsh ? " with Welsh letters" : ""));
            const std::vector<std::string> values =
                welsh ? std::vector<std::string>{kWelsh, kIrish, kEuro, kLong}
                      : std::vector<std::string>{kIrish, kEuro, kLong};
            TgobArray g;
            fill(g, values);
            g.getItem(0)->fcaption = welsh ? kWelsh : kEuro;
            const std::string file = path(std::string("set-") + (welsh ? "cy" : "ga") + "." + ext);
            reports.clear();
            TwriteMapInfo writer;
            ASSERT_TRUE(writer.write(g, file, kBng)) << writer.ferr;
            std::vector<std::string> kept;
            for (const std::string& v : values)
                kept.push_back(cut254(v, welsh));
            reads.push_back({file, "MapInfo File", {"Name", "caption"}, {}, -1});
            kepts.push_back(kept);
            captions.push_back(welsh ? kWelsh : kEuro);
            // The 303 characters are cut, and that is said; text beyond Windows-1252 is kept in
            // UTF-8, and said when the library has no MapInfo character set for it.
            EXPECT_NE(writer.warning.find("Name: 1 value"), std::string::npos) << writer.warning;
            EXPECT_EQ(writer.warning.find("ŷ") != std::string::npos,
                      welsh && !writer.raw.encodingHeld)
                << writer.warning;
            EXPECT_EQ(reports, std::vector<std::string>{writer.warning});
        }
    }
    // GDAL reads the four files in one run.
    gdalRead(reads);
    for (std::size_t k = 0; k < reads.size(); ++k) {
        SCOPED_TRACE(reads[k].file);
        EXPECT_EQ(reads[k].values(0), kepts[k]);
        EXPECT_EQ(reads[k].values(1).at(0), captions[k]);
    }
}

} // namespace
} // namespace qv::test

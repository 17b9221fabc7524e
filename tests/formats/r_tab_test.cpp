/*
 * Checks that MapInfo tables are read and written in both forms, .tab and .mif, through the GDAL
 * library that r_tab loads at run time. Hand-written text and tables made by ogr2ogr go through
 * TreadMapInfo into a TgobArray. In the other direction TwriteMapInfo writes a collection, which
 * GDAL's Python bindings and then the reader look at. The library path and the load result are
 * shared by the whole process, so the fixture puts them back after each test.
 */
#include "foundation/FoundationFixture.h"

#include "coords/TlatLong.h"
#include "formats/PeerPython.h"
#include "formats/r_tab.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "storage/Tcolumns.h"
#include "support/Programs.h"

#include <filesystem>

namespace qv::test {
namespace {

// The five numbers after the unit are the central meridian, latitude of origin, scale factor,
// false easting and false northing of the British grid, with longitude ahead of latitude. It
// serves both as text to read and as the system handed to the writer.
const char* const kTabBng = "CoordSys Earth Projection 8, 79, \"m\", -2, 49, 0.9996012717, 400000, "
                            "-100000 Bounds (-7845061.1011, -15524202.1641) (8645061.1011, "
                            "4470074.53373)";

class MapInfoTest : public FoundationFixture {
protected:
    // The last test leaves the path on a library that cannot serve, and later tests in the process
    // would then read nothing. The path has to be set before the load, which uses it.
    void TearDown() override {
        r_tab::LibPath = "libgdal.so.32";
        r_tab::MITAB_load();
        FoundationFixture::TearDown();
    }
    std::string python(const std::string& script, const std::vector<std::string>& args) {
        return runPython(*home, script, args);
    }
};

TEST_F(MapInfoTest, MifTextOfEveryKindOfFeature) {
    // Features and .mid rows are paired by order, nine of each. The rows of skipped features have
    // to be used up too, or the rows after them would shift.
    home->writeFile("kinds.mif", std::string("Version 300\nCharset \"WindowsLatin1\"\n"
                                             "Delimiter \",\"\n") +
                                     kTabBng +
                                     "\nColumns 3\n  Num Integer\n  Name Char(20)\n"
                                     "  Area Float\nData\n\n"
                                     "Region 2\n  4\n0 0\n10 0\n10 10\n0 0\n"
                                     "  4\n20 20\n30 20\n30 30\n20 20\n"
                                     "Pline Multiple 3\n  2\n0 0\n1 1\n  2\n2 2\n3 3\n"
                                     "  3\n4 4\n5 5\n6 4\n"
                                     "Point 5 5\n"
                                     "Text \"Hello\"\n  1 1 3 2\n  Justify Right\n"
                                     "Arc 0 0 10 10\n  0 90\n"
                                     "Rect 0 0 5 5\n"
                                     "Ellipse 0 0 4 2\n"
                                     "Point 7 7\n    Symbol (\"Wingdings\",0,12,35)\n"
                                     "Text \"Centred\"\n  1 1 3 2\n  Justify Center\n");
    home->writeFile("kinds.mid", "1,\"first\",1.5\n2,\"second\",2\n3,\"pt\",0\n4,\"txt\",0\n"
                                 "5,\"arc\",0\n6,\"rect\",0\n7,\"ell\",0\n8,\"font "
                                 "point\",0\n9,\"C\xE9line\",0\n");
    TgobArray g;
    TreadMapInfo reader;
    ASSERT_TRUE(reader.read(g, home->path() + "kinds.mif")) << reader.raw.ferr;
    // The arc, the rectangle and the ellipse are skipped.
    ASSERT_EQ(g.getcount(), 6);
    Tcolumns& cols = g.columns();
    ASSERT_EQ(cols.getcount(), 3);
    EXPECT_EQ(cols.getName(1), "Name");
    // The type codes follow the Columns clause: Integer is 3, Char is 1 and Float is 6.
    EXPECT_EQ(cols.getitem(0)->datatype(), 3u);
    EXPECT_EQ(cols.getitem(1)->datatype(), 1u);
    EXPECT_EQ(cols.getitem(2)->datatype(), 6u);

    Tgob& region = *g.getItem(0);
    EXPECT_EQ(region.obType(), obPolygon);
    ASSERT_EQ(region.xy.size(), 2u);
    // Both rings of the Region land in one object as separate parts; 20,20 is the first corner of
    // the second.
    EXPECT_EQ(region.xy[1][0], (xyrec{20, 20}));
    EXPECT_EQ(region.caption(), "first");
    EXPECT_EQ(region.rawValue(2), "1.5");
    Tgob& pline = *g.getItem(1);
    EXPECT_EQ(pline.obType(), obLine);
    ASSERT_EQ(pline.xy.size(), 3u);
    EXPECT_EQ(pline.xy[2].size(), 3u);
    EXPECT_EQ(g.getItem(2)->obType(), obPoint);
    Tgob& text = *g.getItem(3);
    EXPECT_EQ(text.obType(), obText);
    // The caption is the first character field's value, not the text's own string.
    EXPECT_EQ(text.caption(), "txt");
    // Justify Right comes back as 2, and Justify Center, on the last feature, as 6.
    EXPECT_EQ(text.hJustify(), 2);
    EXPECT_EQ(text.xy[0][0], (xyrec{1, 1}));
    Tgob& fontPoint = *g.getItem(4);
    EXPECT_EQ(fontPoint.obType(), obPoint);
    // The value 8 shows that the arc, rectangle and ellipse took rows 5 to 7 with them; without
    // that this point would hold 5.
    EXPECT_EQ(fontPoint.rawValue(0), "8");
    EXPECT_EQ(g.getItem(5)->hJustify(), 6);
    // The file holds é as the single byte E9 of its Windows charset, and the caption has it as the
    // UTF-8 pair C3 A9.
    EXPECT_EQ(g.getItem(5)->caption(), "C\xC3\xA9line");

    // The collection takes the system of the dataset's CoordSys clause.
    TlatLong system;
    system.setMIF(reader.raw.coordStr);
    EXPECT_EQ(g.projectionDef, system.getdef());
    // The comparison above would also pass if both sides were empty, so part of the definition is
    // spelled out.
    EXPECT_NE(g.projectionDef.find("Transverse Mercator,lat=49,long=-2,easting=400000"),
              std::string::npos);
}

TEST_F(MapInfoTest, TablesMadeByOgr2ogrInBothForms) {
    const std::string csv = home->writeFile(
        "features.csv", "WKT,name,count,value\n"
                        "\"POINT (412000.5 287000.25)\",Post,3,1.25\n"
                        "\"LINESTRING (412000 287000,412100 287050)\",Road,7,2.5\n"
                        "\"POLYGON ((0 0,4 0,4 4,0 0),(1 1,2 1,2 2,1 1))\",Field,9,-3\n");
    // The .csvt file gives the column types. Without it GDAL reads CSV columns as strings, and the
    // integer and float checks below would fail.
    home->writeFile("features.csvt", "String,String,Integer,Real\n");
    const std::string plain = home->writeFile("plain.csv", "WKT,n\n\"POINT (1 2)\",5\n");
    home->writeFile("plain.csvt", "String,Integer\n");
    const std::string log = home->path() + "ogr2ogr.txt";
    for (const char* form : {"TAB", "MIF"}) {
        SCOPED_TRACE(form);
        const std::string name =
            home->path() + (std::string(form) == "TAB" ? "made.tab" : "made.mif");
        ASSERT_EQ(
            runProgram({"ogr2ogr", "-f", "MapInfo File", "-dsco", std::string("FORMAT=") + form,
                        "-a_srs", "EPSG:27700", "-oo", "KEEP_GEOM_COLUMNS=NO", name, csv},
                       log),
            0)
            << slurp(log);
        TgobArray g;
        TreadMapInfo reader;
        ASSERT_TRUE(reader.read(g, name));
        ASSERT_EQ(g.getcount(), 3);
        ASSERT_EQ(g.columns().getcount(), 3);
        EXPECT_EQ(g.columns().getitem(1)->datatype(), 3u);
        EXPECT_EQ(g.columns().getitem(2)->datatype(), 6u);
        EXPECT_EQ(g.getItem(0)->obType(), obPoint);
        // A .tab stores coordinates as scaled integers, so they return rounded and are compared
        // within a centimetre.
        EXPECT_NEAR(g.getItem(0)->xy[0][0].x, 412000.5, 0.01);
        EXPECT_EQ(g.getItem(0)->caption(), "Post");
        EXPECT_EQ(g.getItem(1)->obType(), obLine);
        EXPECT_EQ(g.getItem(1)->rawValue(1), "7");
        EXPECT_EQ(g.getItem(2)->obType(), obPolygon);
        // The hole stays in the same object as a second part after the outer ring.
        EXPECT_EQ(g.getItem(2)->xy.size(), 2u);
        EXPECT_EQ(g.getItem(2)->rawValue(2), "-3");
        // The grid as GDAL gives it for EPSG 27700: a transverse Mercator on datum 104.
        EXPECT_NE(reader.raw.coordStr.find("-2, 49, 0.9996012717, 400000, -100000"),
                  std::string::npos)
            << reader.raw.coordStr;
    }
    // Without a character field the objects have no captions.
    ASSERT_EQ(runProgram({"ogr2ogr", "-f", "MapInfo File", "-oo", "KEEP_GEOM_COLUMNS=NO",
                          home->path() + "plain.tab", plain},
                         log),
              0)
        << slurp(log);
    TgobArray g;
    TreadMapInfo reader;
    ASSERT_TRUE(reader.read(g, home->path() + "plain.tab"));
    ASSERT_EQ(g.getcount(), 1);
    // KEEP_GEOM_COLUMNS=NO matters here: a kept WKT column would be a character field, and its
    // text would become the caption.
    EXPECT_EQ(g.getItem(0)->caption(), "");
    EXPECT_EQ(g.getItem(0)->rawValue(0), "5");
}

TEST_F(MapInfoTest, OursAreReadByOgrWithCaptionStyleAndTheGrid) {
    TgobArray g;
    g.addColumn("name", "", 1);
    g.addColumn("n", "0", 3);
    // Values are set as text by column number, so 0 and 1 have to follow the order of the
    // addColumn calls.
    auto add = [&](int32_t type, const TpolyXyValues& parts, const char* caption, int style,
                   const char* name, const char* n) {
        Tgob* o = g.add(type, parts);
        o->fcaption = caption;
        o->styleNumber = style;
        o->setRawValue(0, name);
        o->setRawValue(1, n);
    };
    add(obPoint, {{{412000.5, 287000.25}}}, "Post", 20003, "post", "3");
    add(obLine, {{{412000, 287000}, {412100, 287050}}, {{412200, 287000}, {412300, 287000}}},
        "Road", 10001, "Caf\xC3\xA9 road", "7");
    add(obPolygon,
        {{{412000, 287000}, {412040, 287000}, {412040, 287040}, {412000, 287000}},
         {{412010, 287010}, {412020, 287010}, {412020, 287020}, {412010, 287010}}},
        "Field", 4, "field", "");
    Tgob* t = g.add(obText, Txyvalues{{412005, 287005}});
    t->fcaption = "Ash Lane";
    // This fifth object is there to be left out: the listing must have no feature 5, and only four
    // objects are read back.
    g.add(obMultiline, TpolyXyValues{{{0, 0}, {1, 1}}, {{2, 2}, {3, 3}}});
    for (const char* name : {"ours.tab", "ours.mif"}) {
        SCOPED_TRACE(name);
        TwriteMapInfo writer;
        ASSERT_TRUE(writer.write(g, home->path() + name, kTabBng)) << writer.ferr;
        // The script prints a line per feature with its id, geometry type, number of parts, least
        // x and least y, then the field values. GetEnvelope returns min x, max x, min y, max y,
        // hence the indexes 0 and 2.
        const std::string listing = python(R"PY(
import sys
from osgeo import ogr
ds = ogr.Open(sys.argv[1])
print("driver", ds.GetDriver().GetName())
layer = ds.GetLayer(0)
defn = layer.GetLayerDefn()
print("fields", "|".join("%s:%s" % (defn.GetFieldDefn(i).GetName(), defn.GetFieldDefn(i).GetTypeName()) for i in range(defn.GetFieldCount())))
srs = layer.GetSpatialRef()
print("grid", srs.ExportToProj4())
for f in layer:
    g = f.GetGeometryRef()
    print("feature", f.GetFID(), g.GetGeometryName(), g.GetGeometryCount(), "%.2f %.2f" % (g.GetEnvelope()[0], g.GetEnvelope()[2]),
          "|".join("" if not f.IsFieldSetAndNotNull(i) else str(f.GetField(i)) for i in range(defn.GetFieldCount())))
)PY",
                                           {home->path() + name});
        // MapInfo field names hold no blanks: GDAL writes "style number" as style_number.
        EXPECT_NE(listing.find("fields caption:String|style_number:Integer|name:String|n:Integer"),
                  std::string::npos)
            << listing;
        EXPECT_NE(listing.find("+proj=tmerc +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 "
                               "+y_0=-100000 "),
                  std::string::npos)
            << listing;
        EXPECT_NE(listing.find("feature 1 POINT 0 412000.50 287000.25 Post|20003|post|3"),
                  std::string::npos)
            << listing;
        // The two parts of the line stay one feature, as a multiple line string.
        EXPECT_NE(listing.find("feature 2 MULTILINESTRING 2 412000.00 287000.00 "
                               "Road|10001|Caf\xC3\xA9 road|7"),
                  std::string::npos)
            << listing;
        // The empty text set for the integer column n arrives as 0 and not as null.
        EXPECT_NE(listing.find("feature 3 POLYGON 2 412000.00 287000.00 Field|4|field|0"),
                  std::string::npos)
            << listing;
        // OGR shows a text object as a point. Its unset style and n both come out as 0, and its
        // name as an empty string.
        EXPECT_NE(listing.find("feature 4 POINT 0 412005.00 287005.00 Ash Lane|0||0"),
                  std::string::npos)
            << listing;
        EXPECT_EQ(listing.find("feature 5"), std::string::npos) << listing;

        // And back: the text is a text again, with its caption from the caption field.
        TgobArray back;
        TreadMapInfo reader;
        ASSERT_TRUE(reader.read(back, home->path() + name));
        ASSERT_EQ(back.getcount(), 4);
        EXPECT_EQ(back.getItem(3)->obType(), obText);
        EXPECT_EQ(back.getItem(3)->caption(), "Ash Lane");
        // The name was column 0 when written, but the file has caption and style number in front
        // of it, so it is read back as column 2.
        EXPECT_EQ(back.getItem(1)->rawValue(2), "Caf\xC3\xA9 road");
    }
    // The form follows the extension.
    EXPECT_EQ(slurp(home->path() + "ours.mif").rfind("Version", 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(home->path() + "ours.mid"));
    EXPECT_TRUE(std::filesystem::exists(home->path() + "ours.map"));
    EXPECT_TRUE(std::filesystem::exists(home->path() + "ours.dat"));
}

TEST_F(MapInfoTest, AMissingLibraryReadsAndWritesNothing) {
    TgobArray g;
    g.addPoint(1, 1);
    {
        // The table is written while the library still works, so the failed read further down
        // cannot be blamed on a missing file. The inner scope ends the writer before the path
        // changes.
        TwriteMapInfo writer;
        ASSERT_TRUE(writer.write(g, home->path() + "there.tab", kTabBng));
    }
    r_tab::LibPath = home->path() + "no-such-library.so";
    TgobArray read;
    // The point is put in first so that the count of 0 below shows that a failed read empties the
    // collection.
    read.addPoint(5, 5);
    TreadMapInfo reader;
    // There is no call of MITAB_load here: making the reader has already tried the new path. The
    // code -2 stands for a library that cannot be opened.
    EXPECT_EQ(r_tab::MITAB_LoadErr, -2);
    EXPECT_FALSE(reader.raw.fpresent);
    EXPECT_FALSE(reader.read(read, home->path() + "there.tab"));
    EXPECT_EQ(read.getcount(), 0);
    TwriteMapInfo writer;
    EXPECT_FALSE(writer.write(g, home->path() + "new.tab", kTabBng));
    EXPECT_FALSE(writer.ferr.empty());
    // A failed write must not leave a file behind.
    EXPECT_FALSE(std::filesystem::exists(home->path() + "new.tab"));
    // A file that is no library of the right kind has no version entry.
    r_tab::LibPath = "libz.so.1";
    // No reader or writer is made after this change of path, so the load is asked for directly.
    // The library opens this time but lacks the entry, which gives -3 instead of -2.
    r_tab::MITAB_load();
    EXPECT_EQ(r_tab::MITAB_LoadErr, -3);
}

} // namespace
} // namespace qv::test

/*
 * Compares DXF drawings as different programs see them by bringing each one down to a common list
 * of Tlisted entries. Python scripts print what ezdxf or GDAL finds as tab-separated lines, which
 * parseListing turns into entries, while listCollection builds the same entries from a TgobArray.
 * expectSameListing then sorts both lists and compares them entry by entry. Two tests start from a
 * drawing made by ezdxf or ogr2ogr and read it with TReadDxf; the third starts from our objects,
 * writes them with TwriteDXF and hands the file to both peers. Files go in the fixture's home
 * folder, and the tests need ogr2ogr and a Python with ezdxf and osgeo.
 */
#include "foundation/FoundationFixture.h"

#include "formats/PeerPython.h"
#include "formats/TReadDxf.h"
#include "formats/TwriteDXF.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "storage/Tcolumns.h"
#include "support/Programs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

// DXF drawings made by two programs no one here wrote (ezdxf and GDAL's DXF driver) are read
// by us as they list them; ours are read by both.

namespace qv::test {
namespace {

// One entity as a line of text that both sides can write: kind, layer, vertices, caption,
// justification codes and attribute values, separated by tabs.
struct Tlisted {
    // The kind is point, line, polygon or text on both sides; the GDAL script may also give
    // attribute or hatch, which the tests take out before comparing.
    std::string kind, layer;
    // Holds one run of vertices only, so holes and further parts of an object are not compared.
    Txyvalues pts;
    // The justification is "horizontal vertical", as in "2 6", and stays empty for anything but a
    // text. The attributes are name=value pairs, sorted and joined by semicolons, so equal sets
    // give equal strings.
    std::string caption, just, att;
};

// Reads what the two listing scripts print. The order of the fields here must match the order in
// both scripts' print calls: kind, layer, vertices, caption, justification, attributes.
std::vector<Tlisted> parseListing(const std::string& text) {
    std::vector<Tlisted> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::size_t at = 0;
        while (true) {
            const std::size_t tab = line.find('\t', at);
            // Empty fields are kept, because a point with no caption, justification or attributes
            // ends in three tabs and must still split into six fields.
            f.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
            if (tab == std::string::npos)
                break;
            at = tab + 1;
        }
        // A line that is not a listing line, such as a blank one, is passed over. An entity lost
        // this way still shows up as a difference in size in expectSameListing.
        if (f.size() < 6)
            continue;
        Tlisted e{f[0], f[1], {}, f[3], f[4], f[5]};
        std::istringstream pts(f[2]);
        std::string p;
        // Vertices come as "x y,x y". An empty field gives no pieces and so an entry without
        // vertices.
        while (std::getline(pts, p, ',')) {
            double x = 0, y = 0;
            if (std::sscanf(p.c_str(), "%lf %lf", &x, &y) == 2)
                e.pts.push_back({x, y});
        }
        out.push_back(std::move(e));
    }
    return out;
}

// The same listing of a collection we read.
std::vector<Tlisted> listCollection(TgobArray& g) {
    // Indexed by obType: 1 is a point, 2 a line and 6 a polygon. The blanks are numbers these
    // tests do not expect, and an empty kind matches nothing the scripts print.
    static const char* const kinds[] = {"", "point", "line", "", "", "", "polygon"};
    std::vector<Tlisted> out;
    for (int32_t i = 0; i < g.getcount(); ++i) {
        Tgob& o = *g.getItem(i);
        Tlisted e;
        // Text is tested before the table is used, since the table has no name for it.
        e.kind = o.obType() == obText ? "text" : o.obType() <= 6 ? kinds[o.obType()] : "?";
        // Column 0 holds the layer, both in what the DXF reader fills and in the collection the
        // writing test builds.
        e.layer = o.rawValue(0);
        e.pts = o.xy.empty() ? Txyvalues{} : o.xy[0];
        if (o.obType() == obText) {
            e.caption = o.caption();
            e.just = std::to_string(o.hJustify()) + " " + std::to_string(o.vJustify());
        }
        // The columns belong to the whole collection, so an object has an empty value in a column
        // that only other objects use. Those are left out, and the rest are sorted to match the
        // script's own sorting: a tree placed with the attribute SPECIES oak gives "species=oak".
        std::vector<std::string> att;
        for (int32_t c = 1; c < g.columns().getcount(); ++c)
            if (!o.rawValue(c).empty())
                att.push_back(g.columns().getName(c) + "=" + o.rawValue(c));
        std::sort(att.begin(), att.end());
        for (const std::string& a : att)
            e.att += (e.att.empty() ? "" : ";") + a;
        out.push_back(std::move(e));
    }
    return out;
}

// Puts both lists in one order, since each program lists entities in its own. The key is text, so
// 100.000 sorts before 20.000, which does no harm as both sides use the same key. Entries with the
// same kind, layer, first vertex and caption may come in either order, so test data should keep
// them apart.
void sortListing(std::vector<Tlisted>& v) {
    std::sort(v.begin(), v.end(), [](const Tlisted& a, const Tlisted& b) {
        auto key = [](const Tlisted& e) {
            char buf[96];
            // Three decimals hide the tiny differences in computed coordinates that would
            // otherwise make the keys differ between the lists.
            std::snprintf(buf, sizeof buf, "%.3f %.3f", e.pts.empty() ? 0.0 : e.pts[0].x,
                          e.pts.empty() ? 0.0 : e.pts[0].y);
            return e.kind + "|" + e.layer + "|" + buf + "|" + e.caption;
        };
        return key(a) < key(b);
    });
}

// Used for the failure message when the lists differ in length, where no single pair of entries
// can be blamed.
std::string show(const std::vector<Tlisted>& v) {
    std::string s;
    for (const Tlisted& e : v) {
        s += e.kind + " " + e.layer + " " + e.caption + " [" + e.att + "]";
        for (const xyrec& p : e.pts)
            s += " " + std::to_string(p.x) + "," + std::to_string(p.y);
        s += "\n";
    }
    return s;
}

// Takes the lists by value, because it sorts them and callers use theirs again. A failed ASSERT
// leaves this function only, so the calling test goes on to its next check.
void expectSameListing(std::vector<Tlisted> ours, std::vector<Tlisted> theirs, double tolerance,
                       const std::string& what) {
    sortListing(ours);
    sortListing(theirs);
    // The loop below indexes both lists by the same number, so unequal sizes must stop here.
    ASSERT_EQ(ours.size(), theirs.size()) << what << "\nours:\n"
                                          << show(ours) << "theirs:\n"
                                          << show(theirs);
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const Tlisted& a = ours[i];
        const Tlisted& b = theirs[i];
        SCOPED_TRACE(what + ": " + b.kind + " on " + b.layer + " " + b.caption);
        EXPECT_EQ(a.kind, b.kind);
        EXPECT_EQ(a.layer, b.layer);
        EXPECT_EQ(a.caption, b.caption);
        EXPECT_EQ(a.just, b.just);
        EXPECT_EQ(a.att, b.att);
        // Guards the vertex loop in the same way; a mismatch also ends the comparison of the
        // entries after this one.
        ASSERT_EQ(a.pts.size(), b.pts.size());
        for (std::size_t k = 0; k < a.pts.size(); ++k) {
            EXPECT_NEAR(a.pts[k].x, b.pts[k].x, tolerance) << "vertex " << k;
            EXPECT_NEAR(a.pts[k].y, b.pts[k].y, tolerance) << "vertex " << k;
        }
    }
}

// Lists the entities of a DXF file as ezdxf places them: inserts exploded into their placed
// block entities, each with the attributes of the insert that placed it.
const char* const kEzdxfList = R"PY(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
H = {0: 0, 1: 6, 2: 2}
V = {0: 24, 1: 24, 2: 6, 3: 0}
def out(kind, layer, pts, cap="", just="", att=""):
    print("\t".join([kind, layer, ",".join("%.9f %.9f" % (p[0], p[1]) for p in pts), cap, just, att]))
def walk(e, att):
    t = e.dxftype()
    layer = e.dxf.layer
    if t == "INSERT":
        own = ";".join(sorted("%s=%s" % (a.dxf.tag.lower(), a.dxf.text) for a in e.attribs))
        for v in e.virtual_entities():
            walk(v, own)
    elif t == "POINT":
        out("point", layer, [e.dxf.location], att=att)
    elif t == "LINE":
        out("line", layer, [e.dxf.start, e.dxf.end], att=att)
    elif t == "LWPOLYLINE":
        out("line", layer, [p[:2] for p in e.get_points()], att=att)
    elif t == "POLYLINE":
        pts = [v.dxf.location for v in e.vertices]
        if e.is_closed:
            if pts[0] != pts[-1]:
                pts.append(pts[0])
            out("polygon", layer, pts, att=att)
        else:
            out("line", layer, pts, att=att)
    elif t == "TEXT":
        h, v = e.dxf.halign, e.dxf.valign
        p = e.dxf.align_point if (h or v) and e.dxf.hasattr("align_point") else e.dxf.insert
        # A text that gives no vertical justification is centred on its point.
        vcode = V.get(v, 24) if e.dxf.hasattr("valign") else 6
        out("text", layer, [p], e.dxf.text, "%d %d" % (H.get(h, 0), vcode), att)
for e in doc.modelspace():
    walk(e, "")
)PY";

// Lists the features of a file as GDAL's OGR reads it (texts are points with a Text field).
const char* const kOgrList = R"PY(
import sys
from osgeo import gdal, ogr
# Each entity of an inserted block as a feature of its own, on its own layer.
gdal.SetConfigOption("DXF_MERGE_BLOCK_GEOMETRIES", "FALSE")
ds = ogr.Open(sys.argv[1])
for layer in ds:
    for f in layer:
        g = f.GetGeometryRef()
        if g is None:
            continue
        name = g.GetGeometryName()
        lay = f.GetField("Layer")
        sub = f.GetField("SubClasses") or ""
        if name == "POINT":
            pts = [(g.GetX(), g.GetY())]
            cap = f.GetField("Text") or ""
            kind = "attribute" if "AcDbAttribute" in sub else "text" if cap else "point"
        elif name == "LINESTRING":
            pts = g.GetPoints()
            # A closed POLYLINE comes as a line string that ends where it starts.
            closed = len(pts) > 3 and pts[0][:2] == pts[-1][:2]
            kind, cap = ("polygon" if closed else "line"), ""
        elif name == "POLYGON":
            pts = g.GetGeometryRef(0).GetPoints()
            kind, cap = ("hatch" if "AcDbHatch" in sub else "polygon"), ""
        else:
            kind, pts, cap = name.lower(), [], ""
        print("\t".join([kind, lay, ",".join("%.9f %.9f" % (p[0], p[1]) for p in pts), cap, "", ""]))
)PY";

// Gives the tests a way to run a script in the home folder, to read a file with our reader and to
// strip what GDAL cannot confirm.
class DxfPeerTest : public FoundationFixture {
protected:
    std::string python(const char* script, const std::vector<std::string>& args) {
        return runPython(*home, script, args);
    }
    // Fills the caller's collection rather than returning one, because ASSERT_TRUE needs a
    // function that returns void.
    void readOurs(const std::string& file, TgobArray& g) {
        TReadDxf r(g);
        r.fname = file;
        ASSERT_TRUE(r.doImport()) << r.ferr;
    }
    // Our listing without the justification codes, which GDAL does not give.
    static std::vector<Tlisted> withoutJustification(std::vector<Tlisted> v) {
        // Attributes go too: the GDAL script prints that field empty, as OGR lists attributes as
        // features of their own.
        for (Tlisted& e : v) {
            e.just.clear();
            e.att.clear();
        }
        return v;
    }
};

TEST_F(DxfPeerTest, EzdxfDrawingsReadAsEzdxfAndGdalListThem) {
    const std::string file = home->path() + "ezdxf.dxf";
    // Covers a base point away from the origin, nested blocks, rotation and unequal scales. For
    // the tree inside PLOT inside HOUSE, the point (1, 1) is the base point, so it lands at (4, 3)
    // in PLOT, at (24, 3) in HOUSE and, scaled by 2 and 3 from (300, 300), at (348, 309). In the
    // tree turned by 90 degrees and doubled, the crown's corner (0, 0) is (-1, -1) from the base
    // point, becomes (-2, -2), turns to (2, -2) and ends at (202, 98).
    python(R"PY(
import sys, ezdxf
from ezdxf.enums import TextEntityAlignment
doc = ezdxf.new("R2010")
msp = doc.modelspace()
tree = doc.blocks.new("TREE", base_point=(1, 1))
tree.add_attdef("SPECIES", (1, 1), dxfattribs={"height": 0.5})
tree.add_point((1, 1), dxfattribs={"layer": "Trees"})
tree.add_lwpolyline([(0, 0), (2, 0), (2, 2)], dxfattribs={"layer": "Crowns"})
plot = doc.blocks.new("PLOT")
plot.add_line((0, 0), (10, 0), dxfattribs={"layer": "Fences"})
plot.add_blockref("TREE", (4, 3))
house = doc.blocks.new("HOUSE")
house.add_blockref("PLOT", (20, 0))
house.add_polyline2d([(0, 0), (5, 0), (5, 5), (0, 5)], close=True, dxfattribs={"layer": "Walls"})
msp.add_blockref("TREE", (100, 100)).add_attrib("SPECIES", "oak", (100, 100))
turned = msp.add_blockref("TREE", (200, 100), dxfattribs={"rotation": 90, "xscale": 2, "yscale": 2})
turned.add_attrib("SPECIES", "ash", (200, 100))
msp.add_blockref("HOUSE", (300, 300), dxfattribs={"xscale": 2, "yscale": 3})
msp.add_blockref("PLOT", (400, 0))
msp.add_lwpolyline([(0, 0), (3, 4), (6, 0), (9, 4)], dxfattribs={"layer": "Hedges"})
msp.add_line((0, 50), (20, 55), dxfattribs={"layer": "Roads"})
msp.add_point((7, 8), dxfattribs={"layer": "Posts"})
t = msp.add_text("Ash Lane", dxfattribs={"layer": "Names", "height": 2.5, "rotation": 30})
t.set_placement((10, 20), align=TextEntityAlignment.MIDDLE_RIGHT)
u = msp.add_text("Top Field", dxfattribs={"layer": "Names", "height": 1.5})
u.set_placement((30, 40), align=TextEntityAlignment.TOP_CENTER)
msp.add_text("Plain", dxfattribs={"layer": "Names", "insert": (1, 2), "height": 1})
doc.saveas(sys.argv[1])
)PY",
           {file});
    TgobArray g;
    readOurs(file, g);
    const auto ours = listCollection(g);
    const auto byEzdxf = parseListing(python(kEzdxfList, {file}));
    // Keeps a script that lists little or nothing from passing against an equally poor reading.
    // The drawing gives 17: two from each of the two trees, four from HOUSE, three from PLOT and
    // six drawn directly.
    ASSERT_GE(byEzdxf.size(), 14u);
    expectSameListing(ours, byEzdxf, 1e-6, "ezdxf");
    // GDAL gives an insert's attributes as texts of their own; here they are column values of
    // the objects the insert placed.
    auto byGdal = parseListing(python(kOgrList, {file}));
    std::vector<std::string> gdalValues, ourValues;
    for (const Tlisted& e : byGdal)
        if (e.kind == "attribute")
            gdalValues.push_back("species=" + e.caption);
    // Must follow the loop that collects the values, and come before the GDAL comparison, where
    // our list has no entries for attributes.
    std::erase_if(byGdal, [](const Tlisted& e) { return e.kind == "attribute"; });
    // Each insert with an attribute places a point and a crown line that both carry it, so
    // counting the points alone gives one value per insert.
    for (const Tlisted& e : ours)
        if (e.kind == "point" && !e.att.empty())
            ourValues.push_back(e.att);
    std::sort(gdalValues.begin(), gdalValues.end());
    std::sort(ourValues.begin(), ourValues.end());
    EXPECT_EQ(ourValues, gdalValues);
    // Names the values outright, so that two empty lists cannot pass as equal.
    EXPECT_EQ(ourValues, (std::vector<std::string>{"species=ash", "species=oak"}));
    expectSameListing(withoutJustification(ours), withoutJustification(byGdal), 1e-6, "GDAL");
}

TEST_F(DxfPeerTest, GdalDrawingsReadAsOgrinfoListsThem) {
    const std::string csv =
        home->writeFile("features.csv", "WKT,Layer\n"
                                        "\"POINT (412000.25 287000.5)\",Posts\n"
                                        "\"POINT (412010 287010)\",Posts\n"
                                        "\"LINESTRING (412000 287000,412100 287050)\",Roads\n"
                                        "\"LINESTRING (0 0,1 1,2 0,3 1)\",Hedges\n"
                                        "\"POLYGON ((0 0,4 0,4 4,0 0))\",Fields\n");
    const std::string file = home->path() + "gdal.dxf";
    const std::string log = home->path() + "ogr2ogr.txt";
    ASSERT_EQ(runProgram({"ogr2ogr", "-f", "DXF", file, csv}, log), 0) << slurp(log);
    TgobArray g;
    readOurs(file, g);
    auto byGdal = parseListing(python(kOgrList, {file}));
    // GDAL writes polygons as HATCH entities, which are fills rather than outlines and are not
    // read as objects.
    std::erase_if(byGdal, [](const Tlisted& e) { return e.kind == "hatch"; });
    // Five features went in, and the polygon is gone with the hatches.
    ASSERT_EQ(byGdal.size(), 4u);
    expectSameListing(withoutJustification(listCollection(g)), byGdal, 1e-6, "GDAL");
}

TEST_F(DxfPeerTest, OurDrawingsAreReadByGdalAndPassEzdxfAudit) {
    TgobArray g;
    // This becomes column 0, the one that add fills with the layer, featurecol points the writer
    // to and listCollection reads back.
    g.addColumn("road", "", 1);
    auto add = [&](int32_t type, const TpolyXyValues& parts, const char* layer) {
        Tgob* o = g.add(type, parts);
        o->setRawValue(0, layer);
        return o;
    };
    // The third decimals here test the rounding to two. A y of 287654.329 becomes .33, off by
    // 0.001, while merely cutting it to .32 would be off by 0.009 and fail the tolerance of 0.005.
    add(obPoint, {{{412345.671, 287654.329}}}, "posts");
    add(obLine, {{{412000.004, 287000.006}, {412100.5, 287050.25}}}, "main road");
    add(obLine, {{{412000, 287000}, {412010, 287005}, {412020, 287000}}}, "hedge");
    // Four vertices with the closing one is the least the GDAL script calls a polygon; a shorter
    // closed line string would be listed as a line.
    add(obPolygon, {{{412000, 287000}, {412040, 287000}, {412040, 287040}, {412000, 287000}}},
        "fields");
    Tgob* t = add(obText, {{{412005, 287005}}}, "names");
    t->fcaption = "Ash Lane";
    t->textheight = 2;
    // By the tables in kEzdxfList, 2 and 0 mean right and top, while the second text's 0 and 24
    // mean left and baseline, so one text needs an alignment point and the other has the plain
    // default.
    t->setHjustify(2);
    t->setVjustify(0);
    Tgob* u = add(obText, {{{412006, 287006}}}, "names");
    u->fcaption = "Left";
    u->setHjustify(0);
    u->setVjustify(24);
    const std::string file = home->path() + "ours.dxf";
    TwriteDXF w;
    w.featurecol = 0;
    ASSERT_TRUE(w.write(g, file)) << w.ferr;

    // GDAL: the layers and the geometry, within half a unit of the second decimal written.
    std::vector<Tlisted> expected = withoutJustification(listCollection(g));
    for (Tlisted& e : expected) {
        // The expected names follow the form the writer gives layers, so "main road" becomes
        // "MAIN_ROAD". This is done before comparing because the layer is part of the sort key.
        // The unsigned char matters since toupper is undefined for negative values.
        std::transform(e.layer.begin(), e.layer.end(), e.layer.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        std::replace(e.layer.begin(), e.layer.end(), ' ', '_');
        // A polygon ring is written as stored; a reader closes it.
        if (e.kind == "polygon" && e.pts.front().x != e.pts.back().x)
            e.pts.push_back(e.pts.front());
        // Texts carry the same point as their alignment point; GDAL reports that one.
    }
    expectSameListing(expected, parseListing(python(kOgrList, {file})), 0.005 + 1e-9, "GDAL");

    // ezdxf's audit finds no error, and it lists every entity.
    const std::string audit = python(R"PY(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
for e in auditor.errors:
    print("error", e.code, e.message)
print("entities", len(doc.modelspace()))
# ezdxf adds its Defpoints layer to every document it loads.
print("layers", ",".join(sorted(l.dxf.name for l in doc.layers if l.dxf.name != "Defpoints")))
)PY",
                                     {file});
    // The script prints this word only for a finding of the audit, and no layer name in the test
    // contains it.
    EXPECT_EQ(audit.find("error"), std::string::npos) << audit;
    // One point, two lines, one polygon and two texts.
    EXPECT_NE(audit.find("entities 6"), std::string::npos) << audit;
    // Layer 0 is there beside the five layers of the objects, and NAMES comes once although two
    // texts lie on it.
    EXPECT_NE(audit.find("layers 0,FIELDS,HEDGE,MAIN_ROAD,NAMES,POSTS"), std::string::npos)
        << audit;
}

} // namespace
} // namespace qv::test

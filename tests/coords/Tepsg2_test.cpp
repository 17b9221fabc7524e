#include "ProjPeer.h"

#include "coords/Tepsg2.h"
#include "platform/sys/Paths.h"
#include "platform/sys/TStringList.h"
#include "storage/TliteDB.h"
#include "support/Programs.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#ifndef QV_EPSG_DB
#define QV_EPSG_DB ""
#endif

namespace qv::Tepsg2_test {
namespace {

using test::TpeerPoint;
using test::TprojPeer;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

class EpsgTable : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(table.hasTable()) << "no EPSG table at " << qv::test::buildFile(QV_EPSG_DB);
    }

    // PROJ's own definition of an EPSG system with its datum shift replaced by `towgs84`. Without
    // one the peer keeps latitude and longitude as they are between the two datums, as the
    // program does, instead of a grid or pipeline of its own.
    std::string peerSystem(int32_t code, const std::string& towgs84) {
        const std::string out = home.path() + "projinfo.out";
        EXPECT_EQ(
            test::runProgramSplit({"projinfo", "-q", "-o", "PROJ", "EPSG:" + std::to_string(code)},
                                  out, home.path() + "projinfo.err"),
            0);
        std::istringstream words(test::slurp(out));
        std::string word, text;
        while (words >> word)
            if (!word.starts_with("+towgs84=") && word != "+type=crs")
                text += word + " ";
        return towgs84.empty() ? text : text + "+towgs84=" + towgs84;
    }

    test::TestHome home;
    TprojPeer peer{home.path()};
    Tepsg2 table{qv::test::buildFile(QV_EPSG_DB)};
};

// A system of each method the table's rows may use, loaded by code and converted with the row's
// own datum shift, against PROJ with the same definition and shift: 1 cm both ways over the
// system's area. The oblique stereographic row is checked out to 200 km from its origin, where
// the single-projection form is metres out; the Lambert zone of NTF counts its angles in grads
// from the Paris meridian.
TEST_F(EpsgTable, SystemsOfEachMethodConvertAsThePeer) {
    struct Case {
        const char* name;
        int32_t code;
        double lon0, lat0, spread; // a lattice of degrees about (lon0, lat0)
    };
    const std::vector<Case> cases{
        {"British grid, seven parameters", 27700, -2, 54, 3},
        {"Irish grid, seven parameters on Airy modified", 29903, -8, 53.5, 2},
        {"Irish Transverse Mercator, zero shift", 2157, -8, 53.5, 2},
        {"UTM on WGS 84, no shift", 32630, -3, 50, 3},
        {"south-orientated Transverse Mercator", 22275, 16, -30, 1},
        {"Lambert two parallels", 2154, 3, 46.5, 4},
        {"Lambert one parallel, grads and Paris", 27572, 2.5, 46.8, 2},
        {"Lambert two parallels, origin at the pole", 31370, 4.5, 50.5, 1},
        {"oblique stereographic", 3844, 25, 46, 2},
        {"geographic with a shift", 4277, -2, 54, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table.includeUK = true;
        table.setEPSG(c.code);
        table.includeUK = false;
        ASSERT_EQ(table.EPSGcode(), c.code);
        const std::string target = peerSystem(c.code, table.params().towgs84str);
        std::vector<TpeerPoint> points;
        for (double dx = -c.spread; dx <= c.spread; dx += c.spread / 2)
            for (double dy = -c.spread; dy <= c.spread; dy += c.spread / 2)
                points.push_back({c.lon0 + dx, c.lat0 + dy});
        const auto want =
            peer.cs2cs(test::projWords("+proj=longlat +datum=WGS84 +to " + target), points);
        ASSERT_EQ(want.size(), points.size()) << peer.error();
        const bool degrees = c.code == 4277;
        for (size_t i = 0; i < points.size(); ++i) {
            double x = nan, y = nan;
            ASSERT_TRUE(table.getXY(points[i].a, points[i].b, x, y))
                << points[i].a << " " << points[i].b;
            double lon = nan, lat = nan;
            ASSERT_TRUE(table.getLL(want[i].a, want[i].b, lon, lat));
            if (degrees) {
                EXPECT_LE(test::groundMetres(x, y, want[i].a, want[i].b), 0.01);
            } else {
                EXPECT_LE(std::hypot(x - want[i].a, y - want[i].b), 0.01)
                    << points[i].a << " " << points[i].b << " " << target;
            }
            EXPECT_LE(test::groundMetres(lon, lat, points[i].a, points[i].b), 0.01)
                << points[i].a << " " << points[i].b;
        }
    }
}

// The definitions the table gives to files that store one beside the code (GeoPackages) read
// back in GDAL as the systems of their codes: for a sample of every method and datum in the
// table, the same point of the system's area of use, in its own latitude and longitude, lands on
// the same grid coordinates east and north (1 cm) in our definition and in GDAL's own (which may
// count south and west), and geographic systems
// keep their ellipsoid. Rows without a method name give no definition, nor do the methods whose
// systems count their axes other than east and north.
TEST_F(EpsgTable, DefinitionsReadBackInGdalAsTheSystemsOfTheirCodes) {
    const std::vector<TepsgRow> all = table.rows();
    ASSERT_GT(all.size(), 5000U);
    std::vector<int32_t> codes{27700, 29903, 2157, 3857, 4258, 4326, 27572, 31370, 3035, 2154};
    for (std::size_t i = 0; i < all.size(); i += 23)
        codes.push_back(all[i].code);
    const std::string list = home.path() + "definitions.txt";
    {
        std::ofstream out(list);
        for (const int32_t code : codes) {
            TepsgRow row;
            ASSERT_TRUE(table.row(code, row)) << code;
            const std::string wkt = Tepsg2::WKTofRow(row);
            EXPECT_EQ(wkt.empty(), row.projection == "unknown" ||
                                       row.projection.starts_with("Krovak") ||
                                       row.projection.starts_with("Polar_Stereographic"))
                << code;
            if (!wkt.empty())
                out << code << '\t' << wkt << '\n';
        }
    }
    const std::string script = home.path() + "compare.py";
    std::ofstream(script) << R"(import math, sys
from osgeo import osr
osr.UseExceptions()
compared = 0
for line in open(sys.argv[1]):
    code, wkt = line.rstrip('\n').split('\t', 1)
    ours = osr.SpatialReference()
    ours.ImportFromWkt(wkt)
    epsg = osr.SpatialReference()
    try:
        epsg.ImportFromEPSG(int(code))
    except RuntimeError:
        continue
    # GDAL's own definition as it writes it into files (without axis order, as ours).
    ref = osr.SpatialReference()
    ref.ImportFromWkt(epsg.ExportToWkt())
    if ours.GetAuthorityCode(None) != code:
        print('MISMATCH', code, 'authority', ours.GetAuthorityCode(None))
        continue
    if ours.IsProjected() != ref.IsProjected():
        print('MISMATCH', code, 'projected or not')
        continue
    if abs(ours.GetSemiMajor() - ref.GetSemiMajor()) > 1e-3 or \
            abs(ours.GetInvFlattening() - ref.GetInvFlattening()) > 1e-6:
        print('MISMATCH', code, 'ellipsoid', ours.GetSemiMajor(), ref.GetSemiMajor())
        continue
    area = epsg.GetAreaOfUse()
    if not ref.IsProjected() or area is None:
        compared += 1
        continue
    lon = (area.west_lon_degree + area.east_lon_degree) / 2
    if area.west_lon_degree > area.east_lon_degree:
        lon = (area.west_lon_degree + area.east_lon_degree + 360) / 2
        lon = lon - 360 if lon > 180 else lon
    lat = (area.south_lat_degree + area.north_lat_degree) / 2
    grids = []
    for s in (ours, ref):
        g = s.CloneGeogCS()
        for x in (s, g):
            x.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
        # The same numbers in the system's own angular unit (about its own prime meridian: a
        # system that placed that meridian elsewhere lands elsewhere).
        perDegree = math.pi / 180 / g.GetAngularUnits()
        try:
            p = osr.CoordinateTransformation(g, s).TransformPoint(lon * perDegree,
                                                                  lat * perDegree)
        except RuntimeError:
            p = None
        # As east and north: some systems count south and west.
        if p is not None:
            east = north = 0
            for k, axis in enumerate(s.GetDataAxisToSRSAxisMapping()):
                o = s.GetAxisOrientation(None, abs(axis) - 1)
                v = p[k] if axis > 0 else -p[k]
                if o in (osr.OAO_East, osr.OAO_West):
                    east = v if o == osr.OAO_East else -v
                else:
                    north = v if o != osr.OAO_South else -v
            p = (east, north)
        grids.append((p, s.GetLinearUnits()))
    if grids[0][0] is None or grids[1][0] is None:
        if (grids[0][0] is None) != (grids[1][0] is None):
            print('MISMATCH', code, 'converts in one only')
        continue
    d = math.hypot((grids[0][0][0] - grids[1][0][0]) * grids[0][1],
                   (grids[0][0][1] - grids[1][0][1]) * grids[0][1])
    if not d <= 0.01:
        print('MISMATCH', code, 'off by', d, 'm at', lon, lat)
        continue
    compared += 1
print('compared', compared)
)";
    const std::string out = home.path() + "compare.out";
    ASSERT_EQ(
        test::runProgramSplit({"/usr/bin/python3", script, list}, out, home.path() + "compare.err"),
        0)
        << test::slurp(home.path() + "compare.err");
    const std::string result = test::slurp(out);
    EXPECT_EQ(result.find("MISMATCH"), std::string::npos) << result;
    const std::size_t at = result.rfind("compared ");
    ASSERT_NE(at, std::string::npos) << result;
    EXPECT_GT(std::stoul(result.substr(at + 9)), codes.size() * 9 / 10) << result;
}

// What a lookup gives for the kinds of code there are: mapped codes without the table, systems
// the program makes, a geographic row, a method it has no engine for, and a code with no row.
TEST_F(EpsgTable, LookupsFillRecordsOrSayWhyNot) {
    struct Case {
        const char* name;
        int32_t code;
        bool includeUK;
        bool usable;
        int32_t projection;
        int32_t epsgcode;
        std::string unsupported;
    };
    const std::vector<Case> cases{
        {"British grid as OSTN15", 27700, false, true, 0, 27700, ""},
        {"British grid from its row", 27700, true, true, 61, 27700, ""},
        {"Dutch grid", 28992, false, true, 70, 28992, ""},
        {"web Mercator", 3857, false, true, 69, 3857, ""},
        {"Lambert-93", 2154, false, true, 62, 2154, ""},
        {"Stereo70", 3844, false, true, 68, 3844, ""},
        {"geographic", 4277, false, false, 100, 0, ""},
        {"equal-area method", 3035, false, false, -1, 0, "Lambert_Azimuthal_Equal_Area"},
        {"west-orientated cone", 2218, false, false, -1, 0,
         "Lambert_Conic_Conformal_(West_Orientated)"},
        {"Belgian cone", 31300, false, false, -1, 0, "Lambert_Conformal_Conic_2SP_Belgium"},
        {"no such code", 999999, false, false, -1, 0, "999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TProjParams p;
        p.scaling = 3;
        table.includeUK = c.includeUK;
        EXPECT_EQ(table.getPP(p, c.code), c.usable);
        EXPECT_EQ(p.projection, c.projection);
        EXPECT_EQ(p.epsgcode, c.epsgcode);
        if (c.projection != 0) {
            EXPECT_EQ(table.unsupportedName, c.unsupported);
        }
    }
    table.includeUK = false;

    TProjParams bng;
    table.includeUK = true;
    ASSERT_TRUE(table.getPP(bng, 27700));
    table.includeUK = false;
    EXPECT_EQ(bng.datumName, "epsg,6377563.396,299.3249646,0.9996012717");
    EXPECT_EQ(bng.towgs84str, "446.448,-125.157,542.06,0.15,0.247,0.842,-20.489");
    EXPECT_DOUBLE_EQ(bng.reflatitude, 49);
    EXPECT_DOUBLE_EQ(bng.reflongitude, -2);
    EXPECT_DOUBLE_EQ(bng.refeasting, 400000);
    EXPECT_DOUBLE_EQ(bng.refnorthing, -100000);
    EXPECT_DOUBLE_EQ(bng.scaling, 0.9996012717);

    // Lambert-93 states its parallels as 49 and 44: the record keeps the southern one apart.
    TProjParams l93;
    ASSERT_TRUE(table.getPP(l93, 2154));
    EXPECT_DOUBLE_EQ(l93.parallelSouth, 44);
    EXPECT_DOUBLE_EQ(l93.parallelNorth, 49);
    EXPECT_FALSE(l93.singleParallel);

    // One parallel, in grads, on the Paris meridian.
    TProjParams ntf;
    ASSERT_TRUE(table.getPP(ntf, 27572));
    EXPECT_TRUE(ntf.singleParallel);
    EXPECT_NEAR(ntf.parallelNorth, 46.8, 1e-9);
    EXPECT_NEAR(ntf.parallelSouth, 46.8 - 0.00001, 1e-9);
    EXPECT_NEAR(ntf.reflongitude, 2.33722917, 1e-9);
    EXPECT_NE(ntf.datumName.find(",0.99987742"), std::string::npos) << ntf.datumName;

    TProjParams cape;
    ASSERT_TRUE(table.getPP(cape, 22275));
    EXPECT_TRUE(cape.southPositive);
}

TEST_F(EpsgTable, NamesAndSupport) {
    EXPECT_TRUE(table.codeExists(27700));
    EXPECT_FALSE(table.codeExists(1));
    EXPECT_EQ(table.EPSGname(27700), "OSGB36 / British National Grid");
    EXPECT_EQ(table.EPSGname(1), "");

    EXPECT_TRUE(table.supported(2154));
    EXPECT_EQ(table.unsupportedName, "");
    EXPECT_FALSE(table.supported(3035));
    EXPECT_EQ(table.unsupportedName, "3035 \"Lambert_Azimuthal_Equal_Area\"");
    EXPECT_FALSE(table.supported(4326)); // geographic: no projection to make
    EXPECT_EQ(table.unsupportedName, "4326");
    EXPECT_FALSE(table.supported(1));
    EXPECT_EQ(table.unsupportedName, "1");

    TepsgRow row;
    ASSERT_TRUE(table.row(2157, row));
    EXPECT_EQ(row.projection, "Transverse_Mercator");
    EXPECT_NE(row.params.find("towgs84=0,0,0"), std::string::npos);
    const std::vector<TepsgRow> all = table.rows();
    ASSERT_GT(all.size(), 5000u);
    for (size_t i = 1; i < all.size(); ++i)
        ASSERT_LT(all[i - 1].code, all[i].code);
}

// Nothing loaded, a failed load and points that do not convert leave the outputs alone.
TEST_F(EpsgTable, NothingLoadedConvertsNothing) {
    double x = 1, y = 2;
    EXPECT_FALSE(table.getXY(-2, 54, x, y));
    EXPECT_FALSE(table.getLL(400000, 300000, x, y));
    table.setEPSG(2157);
    EXPECT_EQ(table.EPSGcode(), 2157);
    table.setEPSG(3035);
    EXPECT_EQ(table.EPSGcode(), 0);
    EXPECT_FALSE(table.getXY(10, 52, x, y));
    table.setEPSG(2157);
    EXPECT_FALSE(table.getXY(nan, 54, x, y));
    EXPECT_FALSE(table.getLL(600000, std::numeric_limits<double>::infinity(), x, y));
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);

    // The British grid loaded without its row converts nothing here; asked again for its row, it
    // is read and converts.
    table.setEPSG(27700);
    EXPECT_EQ(table.EPSGcode(), 27700);
    EXPECT_FALSE(table.getXY(-2, 54, x, y));
    table.includeUK = true;
    table.setEPSG(27700);
    table.includeUK = false;
    EXPECT_TRUE(table.getXY(-2, 54, x, y));
    EXPECT_NEAR(x, 400000, 200);
}

// A table file that is missing is not made; one that is not a table, or lacks the table, finds
// nothing. A small table of our own shows the rows' texts as they are read.
TEST(EpsgLookup, TableFilesOfEveryKind) {
    test::TestHome home;
    const std::string missing = home.path() + "epsg.db";
    {
        Tepsg2 none(missing);
        EXPECT_FALSE(none.hasTable());
        TProjParams p;
        EXPECT_FALSE(none.getPP(p, 2157));
        EXPECT_EQ(p.epsgcode, 0);
        EXPECT_EQ(none.EPSGname(2157), "");
    }
    EXPECT_FALSE(plat::isRegularFile(missing));

    const std::string text = home.writeFile("text.db", "not a database");
    EXPECT_FALSE(Tepsg2(text).hasTable());

    const std::string own = home.path() + "own.db";
    {
        TliteDB db;
        db.setfile(own);
        ASSERT_TRUE(db.ExecSQL("CREATE TABLE epsg(code INTEGER, name TEXT, projection TEXT, "
                               "parameters TEXT)"));
        ASSERT_TRUE(
            db.ExecSQL("INSERT INTO epsg VALUES(1, 'blanks', 'Transverse Mercator', "
                       "'spheroid=6378137,298.257223563\nscale_factor=0.5\ncentral_meridian=3'), "
                       "(2, 'one parallel', 'Lambert_Conformal_Conic_2SP', "
                       "'standard_parallel_1=45\nlatitude_of_origin=44\nangle units=0.9'), "
                       "(3, 'nameless', 'unknown', '')"));
    }
    Tepsg2 small(own);
    ASSERT_TRUE(small.hasTable());
    // Blanks in a method name become "_" for the lookup, but the support test reads the name as
    // it stands.
    TProjParams tm;
    EXPECT_TRUE(small.getPP(tm, 1));
    EXPECT_EQ(tm.projection, 61);
    EXPECT_DOUBLE_EQ(tm.scaling, 0.5);
    EXPECT_DOUBLE_EQ(tm.reflongitude, 3);
    EXPECT_EQ(tm.datumName, "epsg,6378137,298.257223563,0.5");
    EXPECT_FALSE(small.supported(1));
    EXPECT_EQ(small.unsupportedName, "1 \"Transverse Mercator\"");
    // A two-parallel cone with one parallel given is a one-parallel cone at its origin; the
    // default spheroid is Airy's.
    TProjParams lc;
    EXPECT_TRUE(small.getPP(lc, 2));
    EXPECT_TRUE(lc.singleParallel);
    EXPECT_DOUBLE_EQ(lc.parallelNorth, 44 * 0.9);
    EXPECT_DOUBLE_EQ(lc.parallelSouth, 44 * 0.9 - 0.00001);
    EXPECT_EQ(lc.datumName, "epsg,6377563.396,299.3249646,1");
    EXPECT_FALSE(small.supported(3));
    EXPECT_EQ(small.unsupportedName, "3");
}

// The WKT of the British grid gives one line per node with content, AUTHORITY and AXIS nodes
// left out, in the order the nodes close.
TEST(WktLists, BritishGridGivesItsParameters) {
    const std::string wkt =
        "PROJCS[\"OSGB 1936 / British National Grid\",GEOGCS[\"OSGB 1936\",DATUM[\"OSGB_1936\","
        "SPHEROID[\"Airy 1830\",6377563.396,299.3249646,AUTHORITY[\"EPSG\",\"7001\"]],"
        "TOWGS84[446.448,-125.157,542.06,0.15,0.247,0.842,-20.489],AUTHORITY[\"EPSG\",\"6277\"]],"
        "PRIMEM[\"Greenwich\",0,AUTHORITY[\"EPSG\",\"8901\"]],UNIT[\"degree\",0.0174532925199433,"
        "AUTHORITY[\"EPSG\",\"9122\"]],AUTHORITY[\"EPSG\",\"4277\"]],"
        "PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"latitude_of_origin\",49],"
        "PARAMETER[\"central_meridian\",-2],PARAMETER[\"scale_factor\",0.9996012717],"
        "PARAMETER[\"false_easting\",400000],PARAMETER[\"false_northing\",-100000],"
        "UNIT[\"metre\",1,AUTHORITY[\"EPSG\",\"9001\"]],AXIS[\"Easting\",EAST],"
        "AXIS[\"Northing\",NORTH],AUTHORITY[\"EPSG\",\"27700\"]]";
    plat::TStringList list;
    Tepsg2::WKTtoList(wkt, list);
    const std::vector<std::string> want{
        "spheroid=6377563.396,299.3249646",
        "towgs84=446.448,-125.157,542.06,0.15,0.247,0.842,-20.489",
        "datum=OSGB_1936",
        "primem=0",
        "angle units=1",
        "geogcs=OSGB 1936",
        "projection=\"Transverse_Mercator\"",
        "latitude_of_origin=49",
        "central_meridian=-2",
        "scale_factor=0.9996012717",
        "false_easting=400000",
        "false_northing=-100000",
        "unit=1",
        "projcs=OSGB 1936 / British National Grid",
    };
    ASSERT_EQ(list.count(), static_cast<int>(want.size())) << list.text("\n");
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(list[static_cast<int>(i)], want[i]);
}

// Text that is not well formed: nodes deeper than 10 levels are read over without a line and a
// "]" that closes nothing is passed over; the rest reads as usual. (A node's content holds its
// own fields up to the name of its first child.)
TEST(WktLists, DeepOrBrokenNestingStaysInBounds) {
    struct Case {
        const char* name;
        std::string wkt;
        std::vector<std::string> want;
    };
    std::string deep;
    std::vector<std::string> deepWant;
    for (int i = 1; i <= 14; ++i)
        deep += "N" + std::to_string(i) + "[" + std::to_string(i) + ",";
    deep += "x";
    for (int i = 14; i >= 1; --i) {
        deep += "]";
        if (i <= 10)
            deepWant.push_back("n" + std::to_string(i) + "=" + std::to_string(i) + ",N" +
                               std::to_string(i + 1));
    }
    const std::vector<Case> cases{
        {"fourteen levels", deep, deepWant},
        {"deep then shallow",
         std::string(40, '[') + std::string(60, ']') + "PARAMETER[\"k\",2]",
         {"k=2"}},
        {"closing first", "]]]PARAMETER[\"k\",1]]]", {"k=1"}},
        {"never closed", "PARAMETER[\"k\",1", {}},
        {"empty node", "DATUM[]", {}},
        {"empty text", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::TStringList list;
        Tepsg2::WKTtoList(c.wkt, list);
        ASSERT_EQ(list.count(), static_cast<int>(c.want.size())) << list.text("\n");
        for (size_t i = 0; i < c.want.size(); ++i)
            EXPECT_EQ(list[static_cast<int>(i)], c.want[i]);
    }
}

} // namespace
} // namespace qv::Tepsg2_test

// The coordinate system a data file names: projection files as GDAL writes them, GeoPackages that
// ogr2ogr made, GeoJSON by its own rule; and whether it differs from a project's.
#include "formats/r_fileSystem.h"

#include "foundation/FoundationFixture.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace qv::test {
namespace {

using r_fileSystem::TfileSystem;
using Kind = TfileSystem::Kind;

// Tests write their inputs into the fixture's home directory, as literal text or through ogr2ogr,
// so GDAL's command line tools have to be installed for them to pass.
class FileSystemTest : public FoundationFixture {
protected:
    // File names are appended to this with no separator, so the path has to end in one already.
    std::string dir() const { return home->path(); }
    // A file of one point in the system, made by ogr2ogr from a GeoJSON of ours.
    std::string ogr(const std::string& driver, const std::string& name, const std::string& srs) {
        // The source is rewritten on each call. Its file name matters: GDAL names the layer after
        // it, so tables made from it are called "src", which the GeoPackage test asks for.
        const std::string src = home->writeFile(
            "src.geojson", R"({"type":"FeatureCollection","features":[{"type":"Feature",)"
                           R"("properties":{"name":"a"},"geometry":{"type":"Point",)"
                           R"("coordinates":[1,2]}}]})");
        const std::string out = dir() + name;
        // The option -a_srs only labels the data and moves nothing, so the point stays at 1,2 in
        // every system, which is enough as only the system is read back. A failed run is recorded
        // with EXPECT because ASSERT cannot be used in a function that returns a value; the path
        // is then returned all the same.
        EXPECT_EQ(runProgram({"ogr2ogr", "-f", driver, "-a_srs", srs, out, src}, dir() + "ogr.log"),
                  0)
            << slurp(dir() + "ogr.log");
        return out;
    }
};

// Each row is turned into a shapefile and read back through the .prj that the driver writes beside
// it. An epsg of 0 means that no code could be told: the British grid row expects 0 together with
// britishGrid true, so callers have to look at both.
TEST_F(FileSystemTest, ProjectionFilesOfGdalNameTheirSystem) {
    const struct {
        const char* what;
        const char* srs;
        Kind kind;
        int32_t epsg;
        const char* name;
        bool britishGrid;
    } cases[] = {
        // GDAL's ESRI form names no code: WGS 84 is known by its name, the British grid by its
        // parameters.
        {"WGS 84", "EPSG:4326", Kind::geographic, 4326, "WGS 84", false},
        {"British grid", "EPSG:27700", Kind::projected, 0, "British_National_Grid", true},
        {"UTM 30 north", "EPSG:32630", Kind::projected, 0, "WGS_1984_UTM_Zone_30N", false},
        {"Irish Transverse Mercator", "EPSG:2157", Kind::projected, 0,
         "IRENET95_Irish_Transverse_Mercator", false},
        {"ETRS89", "EPSG:4258", Kind::geographic, 0, "GCS_ETRS_1989", false},
    };
    for (const auto& c : cases) {
        // The code is part of the file name, as in pEPSG:4326.shp, so every row gets its own files
        // and no conversion meets the output of an earlier one.
        const std::string shp = ogr("ESRI Shapefile", std::string("p") + c.srs + ".shp", c.srs);
        const TfileSystem s = r_fileSystem::ofShapefile(shp);
        // Cutting the last three letters and adding "prj" gives the projection file, whose text is
        // shown only when the kind is wrong.
        EXPECT_EQ(s.kind, c.kind) << c.what << ": " << slurp(shp.substr(0, shp.size() - 3) + "prj");
        EXPECT_EQ(s.epsg, c.epsg) << c.what;
        EXPECT_EQ(s.name, c.name) << c.what;
        EXPECT_EQ(s.britishGrid, c.britishGrid) << c.what;
    }
    // No projection file: nothing is known.
    const std::string bare = ogr("ESRI Shapefile", "bare.shp", "EPSG:4326");
    // Only the .prj goes and the .shp stays, so the unknown kind comes from the lost projection
    // and not from a lost shapefile.
    std::filesystem::remove(dir() + "bare.prj");
    EXPECT_EQ(r_fileSystem::ofShapefile(bare).kind, Kind::unknown);
}

// A geographic system nested in itself `depth` times.
std::string nested(int depth) {
    // With a depth of 2 this gives GEOGCS["x",GEOGCS["x",DATUM["d"]]]. The closing brackets match
    // the opening ones at any depth, so a refusal of the result is due to its depth and not to
    // broken syntax.
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += "GEOGCS[\"x\",";
    return s + "DATUM[\"d\"]" + std::string(static_cast<std::size_t>(depth), ']');
}

// The text goes straight to ofWkt, without files. Text that cannot be used has to give the unknown
// kind and also leave the code at 0 and the grid flag false, so nothing half read leaks out.
TEST_F(FileSystemTest, WktOfBothVersionsAndTextThatIsNone) {
    // The near miss row has a false easting of 400001 where the British grid has 400000, and all
    // its other grid parameters agree, so the comparison has to be finer than a metre. The
    // compound row carries no authority: its 4326 comes from the name WGS 84, and its vertical
    // part is ignored.
    const struct {
        const char* what;
        std::string wkt;
        Kind kind;
        int32_t epsg;
        bool britishGrid;
    } cases[] = {
        {"WKT 1 with its authority",
         R"(PROJCS["OSGB 1936 / British National Grid",GEOGCS["OSGB 1936",DATUM["OSGB_1936",)"
         R"(SPHEROID["Airy 1830",6377563.396,299.3249646]],PRIMEM["Greenwich",0],)"
         R"(UNIT["degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],)"
         R"(PARAMETER["latitude_of_origin",49],PARAMETER["central_meridian",-2],)"
         R"(PARAMETER["scale_factor",0.9996012717],PARAMETER["false_easting",400000],)"
         R"(PARAMETER["false_northing",-100000],UNIT["metre",1],AUTHORITY["EPSG","27700"]])",
         Kind::projected, 27700, true},
        {"WKT 2 with its id",
         R"(PROJCRS["WGS 84 / UTM zone 30N",BASEGEOGCRS["WGS 84",DATUM["World Geodetic System )"
         R"(1984",ELLIPSOID["WGS 84",6378137,298.257223563]]],CONVERSION["UTM zone 30N",)"
         R"(METHOD["Transverse Mercator"],PARAMETER["Latitude of natural origin",0],)"
         R"(PARAMETER["Longitude of natural origin",-3],PARAMETER["Scale factor at natural )"
         R"(origin",0.9996],PARAMETER["False easting",500000],PARAMETER["False northing",0]],)"
         R"(CS[Cartesian,2],ID["EPSG",32630]])",
         Kind::projected, 32630, false},
        {"a transverse Mercator off the British grid by a metre",
         R"(PROJCS["x",GEOGCS["y",DATUM["z",SPHEROID["a",1,1]]],PROJECTION["Transverse_Mercator"],)"
         R"(PARAMETER["latitude_of_origin",49],PARAMETER["central_meridian",-2],)"
         R"(PARAMETER["scale_factor",0.9996012717],PARAMETER["false_easting",400001],)"
         R"(PARAMETER["false_northing",-100000]])",
         Kind::projected, 0, false},
        {"a compound system's horizontal part",
         R"(COMPD_CS["x",GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.25]]],)"
         R"(VERT_CS["h",VERT_DATUM["d",2005]]])",
         Kind::geographic, 4326, false},
        {"unclosed", R"(GEOGCS["WGS 84",DATUM["x")", Kind::unknown, 0, false},
        {"no keyword", R"(["WGS 84"])", Kind::unknown, 0, false},
        {"a local system", R"(LOCAL_CS["site"])", Kind::unknown, 0, false},
        {"nested past the limit", nested(100), Kind::unknown, 0, false},
        {"empty", "", Kind::unknown, 0, false},
    };
    for (const auto& c : cases) {
        const TfileSystem s = r_fileSystem::ofWkt(c.wkt);
        EXPECT_EQ(s.kind, c.kind) << c.what;
        EXPECT_EQ(s.epsg, c.epsg) << c.what;
        EXPECT_EQ(s.britishGrid, c.britishGrid) << c.what;
    }
}

TEST_F(FileSystemTest, GeoPackagesAndGeoJsonNameTheirSystem) {
    const TfileSystem wgs = r_fileSystem::ofGeoPackage(ogr("GPKG", "w.gpkg", "EPSG:4326"), "");
    EXPECT_EQ(wgs.kind, Kind::geographic);
    EXPECT_EQ(wgs.epsg, 4326);
    // "src" is the table name that ogr2ogr takes over from the source file's name, so it has to
    // change together with the one in ogr().
    const TfileSystem grid = r_fileSystem::ofGeoPackage(ogr("GPKG", "g.gpkg", "EPSG:27700"), "src");
    EXPECT_EQ(grid.kind, Kind::projected);
    EXPECT_EQ(grid.epsg, 27700);
    EXPECT_TRUE(grid.britishGrid);
    // The name part is the wording of the coordinate system database that GDAL uses, so a database
    // that words it otherwise fails here although the code is right.
    EXPECT_EQ(grid.describe(), "OSGB36 / British National Grid (EPSG:27700)");
    // This reads the British grid package made above once more. A wrong table name gives unknown;
    // the system of the table that does exist is not used instead.
    EXPECT_EQ(r_fileSystem::ofGeoPackage(dir() + "g.gpkg", "no such table").kind, Kind::unknown);
    EXPECT_EQ(r_fileSystem::ofGeoPackage(home->writeFile("x.gpkg", "not a database"), "").kind,
              Kind::unknown);

    // A missing crs and one that cannot be understood are different cases: the first means WGS 84,
    // the second unknown. In the row with the crs inside a feature, 27700 has to be passed over,
    // since only a member of the top object ahead of the features counts.
    const struct {
        const char* what;
        std::string head;
        Kind kind;
        int32_t epsg;
    } json[] = {
        {"no crs member: WGS 84 by the rule", R"({"type":"FeatureCollection","features":[]})",
         Kind::geographic, 4326},
        {"the 2008 form naming the British grid",
         R"({"type":"FeatureCollection","crs":{"type":"name","properties":)"
         R"({"name":"urn:ogc:def:crs:EPSG::27700"}},"features":[]})",
         Kind::projected, 27700},
        {"CRS84",
         R"({"crs":{"type":"name","properties":{"name":"urn:ogc:def:crs:OGC:1.3:CRS84"}}})",
         Kind::geographic, 4326},
        {"a crs after the features belongs to a feature",
         R"({"features":[{"type":"Feature","crs":{"properties":{"name":"EPSG:27700"}}}]})",
         Kind::geographic, 4326},
        {"a crs naming no EPSG code", R"({"crs":{"properties":{"name":"local"}}})", Kind::unknown,
         0},
    };
    for (const auto& c : json) {
        const TfileSystem s = r_fileSystem::ofGeoJson(home->writeFile("j.geojson", c.head));
        EXPECT_EQ(s.kind, c.kind) << c.what;
        EXPECT_EQ(s.epsg, c.epsg) << c.what;
    }
}

// The rule leans towards silence: a difference is reported only when both systems are known well
// enough to compare, so an unknown file or a grid without a code gives false.
TEST_F(FileSystemTest, ASystemDiffersFromTheProjectsOnlyWhenThatCanBeTold) {
    TfileSystem wgs84{Kind::geographic, 4326, "WGS 84", false};
    // Code 0 with the grid flag set is what a .prj of the British grid yields, so this stands for
    // a file known only by its parameters.
    TfileSystem bng{Kind::projected, 0, "British_National_Grid", true};
    TfileSystem utm{Kind::projected, 32630, "UTM 30N", false};
    TfileSystem itm{Kind::projected, 2157, "ITM", false};
    TfileSystem nameless{Kind::projected, 0, "local grid", false};
    // The flag works in both directions. The British grid file has code 0, yet it matches a
    // project on 27700 and differs from one on 2157. The nameless grid also has code 0 but no
    // flag, so it cannot be told apart from 27700 and does not differ.
    const struct {
        const char* what;
        TfileSystem file;
        int32_t projType, epsg;
        bool differs;
    } cases[] = {
        {"degrees on the British grid", wgs84, 0, 27700, true},
        {"the British grid by its parameters", bng, 0, 27700, false},
        {"UTM on the British grid", utm, 0, 27700, true},
        {"ITM on an ITM project", itm, 67, 2157, false},
        {"the British grid on an ITM project", bng, 67, 2157, true},
        {"degrees on a latitude and longitude project", wgs84, 101, 4326, false},
        {"a grid on a latitude and longitude project", bng, 101, 4326, true},
        {"a grid that names nothing", nameless, 0, 27700, false},
        {"the undefined grid takes anything", wgs84, 99, 0, false},
        {"an unknown file system", {}, 0, 27700, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(r_fileSystem::differs(c.file, c.projType, c.epsg), c.differs) << c.what;
}

} // namespace
} // namespace qv::test

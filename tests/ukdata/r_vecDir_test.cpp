// The vector tile folder: tile boxes from headers (judged by ogrinfo for shapefiles and
// GeoPackages), the tiles and objects of a view against a brute-force scan of every tile,
// categories, typed reads over GeoPackage tiles, and the index file both ways.
#include "formats/r_vectors.h"
#include "objects/TfastDra.h"
#include "ukdata/UkTiles.h"
#include "ukdata/r_vecDir.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>

namespace qv::test {
namespace r_vecDir_test {
namespace {

// Builds small tile folders in drawing, shapefile, GeoPackage and GML form, opens them as a
// TvecDir and checks the tile boxes, the objects read and the index file. A read has a fixed
// order: listInView sets the box and picks the tiles, startRead picks a category, and getnext then
// hands out objects until it returns false. The folder object remembers the box, so later passes
// use the view listed last. readAll wraps one such pass, and bruteForce gives the expected answer
// by loading whole files and filtering them itself. The two lists are compared in order, so the
// sequence of tiles and objects is tested as well as their content. Box limits are closed, so
// boxes that merely touch count as meeting.
struct Box {
    double x1, y1, x2, y2;
};

// Compares boxes, not shapes, with both limits included. A tile starting at x 1000 therefore meets
// a view ending at x 1000, and a diagonal line counts as soon as its box reaches the view.
bool meets(const Tgob& g, const Box& b) {
    return g.x1 <= b.x2 && b.x1 <= g.x2 && g.y1 <= b.y2 && b.y1 <= g.y2;
}

// Captions of every object read in a pass, in reading order.
std::vector<std::string> readAll(TvecDir& dir, int32_t category, int32_t type = -1,
                                 const std::vector<int32_t>& codes = {}) {
    std::vector<std::string> got;
    // False means there is nothing to read for this category. The caller gets an empty list either
    // way, so tests that care about the refusal itself call startRead directly.
    if (!dir.startRead(category))
        return got;
    Tgob* gob = nullptr;
    // A negative type takes the plain getnext, anything else the typed one. Type 0 thus still goes
    // through the typed overload, where it stands for any type, and an empty code list for any
    // code. Objects without a caption are listed by their fid.
    while (type < 0 ? dir.getnext(gob) : dir.getnext(gob, type, codes, {}))
        got.push_back(gob->caption().empty() ? gob->fid : gob->caption());
    return got;
}

// The same by reading every tile file whole and keeping what meets the box.
std::vector<std::string> bruteForce(const TvecDir& dir, const Box& b, int32_t category,
                                    int32_t type = -1, const std::vector<int32_t>& codes = {}) {
    // Tiles are visited in the order of fnames and objects in file order. The comparison with
    // readAll holds only while the view's list keeps that same tile order.
    std::vector<std::string> got;
    for (int i = 0; i < dir.fnames.count(); ++i) {
        // A negative category takes every tile; 0 is a real category and filters like the others.
        if (category >= 0 && dir.getTile(i)->category != category)
            continue;
        // A file that can't be loaded adds nothing here, so equal lists alone don't prove that
        // something was read. The tests also check a size or name the captions.
        auto g = r_formats::GetVectorFile(dir.fnames[i]);
        if (!g)
            continue;
        for (int32_t k = 0; k < g->getcount(); ++k) {
            Tgob& o = *g->getItem(k);
            // Type 0 and below match any type, the same convention the typed getnext is tested
            // for.
            const bool typeOk = type <= 0 || o.fobtype == type;
            const bool codeOk =
                codes.empty() || std::find(codes.begin(), codes.end(),
                                           static_cast<int32_t>(o.dataid)) != codes.end();
            if (meets(o, b) && typeOk && codeOk)
                got.push_back(o.caption());
        }
    }
    return got;
}

std::vector<std::string> names(const plat::TStringList& list) {
    std::vector<std::string> v;
    for (int i = 0; i < list.count(); ++i)
        v.push_back(list[i]);
    return v;
}

class VecDirTest : public UkFixture {
protected:
    // Drawing-file tiles around the view (0, 0) - (1000, 1000): "A1" touches its right edge with
    // nothing inside it, "B1" lies in it, the ornament and settlement tiles too, "Z9" far away.
    void writeFolder() {
        const std::string d = path("tiles/");
        // Neither line reaches the view, yet the union of their boxes runs from (1000, 0) to
        // (2000, 3000) and shares the edge x = 1000 with it. The tile must be listed although it
        // yields no object.
        writeDraTile(d + "A1_Road.dra", {obj(2, 15710, {{1000, 3000}, {2000, 3000}}, "a-far"),
                                         obj(2, 15720, {{1500, 0}, {2000, 500}}, "a-off")});
        // "b-out" has the type and code of "b1" but starts at y 1500. Filtering by tile box, type
        // and code alone would let it through; the object's own box must be tested too.
        writeDraTile(d + "B1_Road.dra", {obj(2, 15710, {{100, 100}, {200, 200}}, "b1"),
                                         obj(2, 15720, {{300, 100}, {400, 200}}, "b2"),
                                         obj(6, 15014, squareRing(500, 500, 50), "b3"),
                                         obj(1, 15104, {{700, 700}}, "b4"),
                                         obj(2, 15710, {{900, 1500}, {990, 1800}}, "b-out")});
        writeDraTile(d + "Ornament/SU_Ornament.dra", {obj(6, 1, squareRing(10, 10, 20), "orn")});
        writeDraTile(d + "Settlement/SU_Settlement_Area.dra",
                     {obj(6, 2, squareRing(40, 40, 20), "set")});
        // This tile alone sets the upper right corner of the folder's box, (6000, 6000), and must
        // stay unopened while the view is near the origin.
        writeDraTile(d + "Z9_Road.dra", {obj(2, 15710, {{5000, 5000}, {6000, 6000}}, "z")});
    }
};

TEST_F(VecDirTest, AnEmptyFolderHasNoTilesAndNothingToRead) {
    // The folder is created first, so the case tested is an existing folder with no tiles in it,
    // not a missing one.
    std::filesystem::create_directories(path("empty"));
    TvecDir dir(path("empty/"), 1, true);
    EXPECT_EQ(dir.count(), 0);
    EXPECT_EQ(dir.listInView(0, 0, 1000, 1000).count(), 0);
    EXPECT_FALSE(dir.startRead(-1));
    Tgob* gob = nullptr;
    // getnext is called after a refused startRead and must simply report the end, without needing
    // a current tile.
    EXPECT_FALSE(dir.getnext(gob));
}

TEST_F(VecDirTest, TheObjectsOfAViewAreThoseOfABruteForceScanOfEveryTile) {
    writeFolder();
    TvecDir dir(path("tiles/"), 1, true);
    ASSERT_EQ(dir.count(), 5);
    // Boxes from the headers alone: no tile was opened, no reader made.
    EXPECT_EQ(dir.openCount, 0);
    EXPECT_EQ(dir.fdra, nullptr);
    const int a1 = dir.fnames.indexOf(path("tiles/A1_Road.dra"));
    ASSERT_GE(a1, 0);
    EXPECT_EQ(std::vector<double>({dir.getTile(a1)->x1, dir.getTile(a1)->y1, dir.getTile(a1)->x2,
                                   dir.getTile(a1)->y2}),
              std::vector<double>({1000, 0, 2000, 3000}));
    // The union of the five tile boxes: x 10 comes from the ornament, y 0 from A1 and both 6000s
    // from Z9.
    EXPECT_EQ(std::vector<double>({dir.x1, dir.y1, dir.x2, dir.y2}),
              std::vector<double>({10, 0, 6000, 6000}));

    // The folder is given this box in the next call and keeps it, while bruteForce gets it as an
    // argument. Both must stay the same for the comparisons below to mean anything.
    const Box view{0, 0, 1000, 1000};
    const auto listed = names(dir.listInView(view.x1, view.y1, view.x2, view.y2));
    EXPECT_EQ(listed.size(), 4u) << "every tile but the far one; the touching tile included";
    EXPECT_TRUE(std::find(listed.begin(), listed.end(), path("tiles/A1_Road.dra")) != listed.end());
    // The touching tile is read first and gives nothing; reading goes on.
    ASSERT_EQ(listed.front(), path("tiles/A1_Road.dra"));

    const std::vector<std::string> all = readAll(dir, -1);
    EXPECT_EQ(all, bruteForce(dir, view, -1));
    // b1, b2, b3, b4, orn and set. The fixed number keeps the comparison above from passing on two
    // empty lists.
    EXPECT_EQ(all.size(), 6u);
    // Counted straight after the first pass, before the typed passes below can open tiles again.
    EXPECT_EQ(dir.openCount, 4) << "each listed tile opened once, the far one never";

    struct Case {
        const char* name;
        int32_t type;
        std::vector<int32_t> codes;
    };
    // The cases leave b1; b1 and b2; b3, orn and set; b4; and b2. Code 7 belongs to no object, so
    // an unmatched code in the list must not disturb the one that matches.
    for (const Case& c : {Case{.name = "lines 15710", .type = 2, .codes = {15710}},
                          Case{.name = "all lines", .type = 2, .codes = {}},
                          Case{.name = "polygons", .type = 6, .codes = {}},
                          Case{.name = "points of two codes", .type = 1, .codes = {15104, 7}},
                          Case{.name = "any type of one code", .type = 0, .codes = {15720}}}) {
        EXPECT_EQ(readAll(dir, -1, c.type, c.codes), bruteForce(dir, view, -1, c.type, c.codes))
            << c.name;
    }
    // Categories from the folder names.
    EXPECT_EQ(readAll(dir, 13), std::vector<std::string>{"orn"});
    EXPECT_EQ(readAll(dir, 14), std::vector<std::string>{"set"});
    EXPECT_EQ(readAll(dir, 0), bruteForce(dir, view, 0));
    // No tile has category 7, so the refusal comes from startRead itself and not from the first
    // getnext.
    EXPECT_FALSE(dir.startRead(7));

    // A view that moved reads the tiles of the new view.
    dir.listInView(4500, 4500, 5500, 5500);
    // The new view ends at 5500, inside the line from 5000 to 6000. An object partly in the view
    // is delivered.
    EXPECT_EQ(readAll(dir, -1), std::vector<std::string>{"z"});
}

// The extent ogrinfo reports, the union over the layers: x1, y1, x2, y2.
std::vector<double> ogrExtent(const std::string& report) {
    // The four groups take signs, decimals and exponents. The report has one such line for each
    // layer that has an extent.
    const std::regex extent(
        R"(Extent: \(([-0-9.e+]+), ([-0-9.e+]+)\) - \(([-0-9.e+]+), ([-0-9.e+]+)\))");
    std::vector<double> box;
    for (auto it = std::sregex_iterator(report.begin(), report.end(), extent);
         it != std::sregex_iterator(); ++it) {
        const double v[4] = {std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]),
                             std::stod((*it)[4])};
        // The first extent is copied, not merged into zeros, which would wrongly pull the box out
        // to the origin.
        if (box.empty()) {
            box.assign(v, v + 4);
        } else {
            box[0] = std::min(box[0], v[0]);
            box[1] = std::min(box[1], v[1]);
            box[2] = std::max(box[2], v[2]);
            box[3] = std::max(box[3], v[3]);
        }
    }
    // Without any match the result is empty and can't equal a box of four numbers, so a failed or
    // changed report makes the test fail.
    return box;
}

TEST_F(VecDirTest, ShapefileAndGeoPackageTileBoxesAreTheExtentsOgrinfoReports) {
    // Shapefile b is a copy of a moved 1234.5 east, so its box starts at x 1244.75. In the
    // GeoPackage the polygon spans (100, 200) to (750.5, 900) and the text sits at (1200, 50), so
    // the tile box has to join both layers: (100, 50) to (1200, 900).
    python("import shapefile\n"
           "os.makedirs('shp', exist_ok=True)\n"
           "for name, dx in (('a', 0), ('b', 1234.5)):\n"
           "    w = shapefile.Writer('shp/' + name, shapeType=shapefile.POLYLINE)\n"
           "    w.field('code', 'N')\n"
           "    w.line([[(10.25 + dx, 20.5), (300.75 + dx, 410.125)]])\n"
           "    w.record(1)\n"
           "    w.line([[(50 + dx, -7.5), (60 + dx, 70)]])\n"
           "    w.record(2)\n"
           "    w.close()\n"
           "os.makedirs('gpkg', exist_ok=True)\n"
           "db = create('gpkg/t1.gpkg')\n"
           "a = ('Polygon', [[(100,200),(100,900),(750.5,900),(100,200)]])\n"
           "t = ('Point', (1200.0, 50.0))\n"
           "add_table(db, 'Area', 'POLYGON', [('featureCode','INTEGER')], [(1, blob(*a), "
           "bbox(*a), 25999)])\n"
           "add_table(db, 'Text', 'POINT', [('featureCode','INTEGER'),('textString','TEXT')], "
           "[(1, blob(*t, envcode=0), bbox(*t), 25601, 'x')])\n"
           "db.commit()\n");
    {
        TvecDir shp(path("shp/"), 6, false);
        ASSERT_EQ(shp.count(), 2);
        EXPECT_EQ(shp.openCount, 0);
        for (int i = 0; i < shp.count(); ++i) {
            const TvecTile* t = shp.getTile(i);
            // Compared exactly. The coordinates have at most three decimals, so they survive being
            // printed by ogrinfo and read back.
            EXPECT_EQ(std::vector<double>({t->x1, t->y1, t->x2, t->y2}),
                      ogrExtent(runPeer({"/usr/bin/ogrinfo", "-so", "-al", shp.fnames[i]})))
                << shp.fnames[i];
        }
        // Shapefile tiles read through their box index.
        const Box view{0, 0, 55, 100};
        // The lines of the first file start at x 10.25 and x 50, so both boxes reach into a view
        // ending at 55, though neither line ends within it.
        shp.listInView(view.x1, view.y1, view.x2, view.y2);
        ASSERT_TRUE(shp.startRead(-1));
        int read = 0;
        Tgob* gob = nullptr;
        while (shp.getnext(gob)) {
            EXPECT_TRUE(meets(*gob, view));
            ++read;
        }
        EXPECT_EQ(read, 2) << "both lines of the first file; the second file lies beyond x 55";
    }
    TvecDir gp(path("gpkg/"), 211, false);
    ASSERT_EQ(gp.count(), 1);
    EXPECT_EQ(gp.openCount, 0);
    const TvecTile* t = gp.getTile(0);
    EXPECT_EQ(std::vector<double>({t->x1, t->y1, t->x2, t->y2}),
              ogrExtent(runPeer({"/usr/bin/ogrinfo", "-so", "-al", gp.fnames[0]})));
    // One query serves every pass over the same box; a new box queries again.
    gp.listInView(0, 0, 2000, 2000);
    for (int pass = 0; pass < 3; ++pass)
        EXPECT_EQ(readAll(gp, -1, 20, {}).size(), 1u);
    // Three complete passes leave the count at 1: starting a new pass replays the result already
    // fetched for this box.
    EXPECT_EQ(gp.openCount, 1);
    // Narrowing the box to x 1000 drops the text at x 1200 and keeps the polygon, which ends at
    // 750.5.
    gp.listInView(0, 0, 1000, 2000);
    EXPECT_EQ(readAll(gp, -1, 20, {}).size(), 0u);
    EXPECT_EQ(readAll(gp, -1, 6, {}).size(), 1u);
    // Passes for types 20 and 6 add a single opening between them, so the type is not part of what
    // makes the folder query again.
    EXPECT_EQ(gp.openCount, 2);
}

TEST_F(VecDirTest, ATypedReadOverGeoPackageTilesGivesItsKindAndGoesOnThroughEveryTile) {
    // Two tiles: texts of code 25602 only in the second, so a read for them must pass the first.
    python("os.makedirs('gpkg', exist_ok=True)\n"
           "for name, dx, codes in (('t1', 0, (25601, 25601)), ('t2', 1000, (25602, 25601))):\n"
           "    db = create('gpkg/' + name + '.gpkg')\n"
           "    a = ('Polygon', [[(dx,0),(dx,100),(dx+100,100),(dx,0)]])\n"
           "    l = ('LineString', [(dx,0),(dx+500,500)])\n"
           "    add_table(db, 'Area', 'POLYGON', [('featureCode','INTEGER')], [(1, blob(*a), "
           "bbox(*a), 25999)])\n"
           "    add_table(db, 'Line', 'LINESTRING', [('featureCode','INTEGER')], [(1, blob(*l), "
           "bbox(*l), 25300)])\n"
           "    rows = []\n"
           "    for i, c in enumerate(codes):\n"
           "        p = ('Point', (dx + 50.0 + i, 50.0))\n"
           "        rows.append((i + 1, blob(*p, envcode=0), bbox(*p), c, 4, 2, 5, 0, "
           "name + '-' + str(c)))\n"
           "    add_table(db, 'Text', 'POINT', [('featureCode','INTEGER'),"
           "('anchorPosition','INTEGER'),('font','INTEGER'),('height','INTEGER'),"
           "('orientation','INTEGER'),('textString','TEXT')], rows)\n"
           "    db.commit()\n");
    TvecDir dir(path("gpkg/"), 211, false);
    ASSERT_EQ(dir.count(), 2);
    dir.listInView(-10, -10, 2000, 2000);
    // Reads one typed pass as "type:caption". It returns a value, so the start is checked with
    // EXPECT; gtest's ASSERT macros need a void function.
    auto read = [&](int32_t type, const std::vector<int32_t>& codes) {
        std::vector<std::string> got;
        EXPECT_TRUE(dir.startRead(-1));
        Tgob* gob = nullptr;
        while (dir.getnext(gob, type, codes, {})) {
            got.push_back(std::to_string(gob->fobtype) + ":" + gob->caption());
        }
        return got;
    };
    // Tile by tile, and within a tile in row order: t2's 25602 comes first because it was inserted
    // as row 1.
    EXPECT_EQ(read(20, {}), (std::vector<std::string>{"20:t1-25601", "20:t1-25601", "20:t2-25602",
                                                      "20:t2-25601"}));
    EXPECT_EQ(read(20, {25602}), std::vector<std::string>{"20:t2-25602"});
    EXPECT_EQ(read(6, {}).size(), 2u);
    EXPECT_EQ(read(2, {}).size(), 2u);
    std::vector<int32_t> types;
    ASSERT_TRUE(dir.startRead(-1));
    Tgob* gob = nullptr;
    while (dir.getnext(gob))
        types.push_back(gob->fobtype);
    // An untyped pass gives area, line and two texts for the first tile, then the same for the
    // second. Layers aren't mixed across tiles.
    EXPECT_EQ(types, (std::vector<int32_t>{6, 2, 20, 20, 6, 2, 20, 20}));
}

TEST_F(VecDirTest, GmlTilesAreConvertedIntoTheProductsFolderAndReadFromThere) {
    // Without the variable the seed file is looked up relative to the working directory, so the
    // test must then run from the project's root.
    const char* data = std::getenv("QV_TEST_DATA");
    std::filesystem::create_directories(path("gml"));
    std::filesystem::copy_file(std::string(data ? data : "tests/data") + "/gml_seeds/openmap.gml",
                               path("gml/TQ38_Mixed.gml"));
    const std::string target = path("docs/Quorvane/UK tiles/OpenMap Local/TQ38_Mixed.dra");
    TvecDir dir(path("gml/"), 73, 1, false);
    ASSERT_EQ(dir.count(), 1);
    EXPECT_EQ(dir.gmlTarget(dir.fnames[0]), target);
    ASSERT_TRUE(std::filesystem::exists(target));
    EXPECT_TRUE(logged("Importing TQ38_Mixed.gml"));
    const TvecTile* t = dir.getTile(0);
    // The south-west corner of grid square TQ38: TQ begins at (500000, 100000), and the digits 3
    // and 8 add 30000 and 80000.
    EXPECT_EQ(std::vector<double>({t->x1, t->y1}), std::vector<double>({530000, 180000}));
    dir.listInView(t->x1, t->y1, t->x2, t->y2);
    ASSERT_TRUE(dir.startRead(-1));
    std::vector<uint32_t> codes;
    Tgob* gob = nullptr;
    while (dir.getnext(gob))
        codes.push_back(gob->dataid);
    EXPECT_FALSE(codes.empty());
    EXPECT_EQ(codes.front(), 15014u);
    // A drawing file newer than its GML is not made again.
    logLines.clear();
    // The log was emptied just before, since the first conversion's message would otherwise still
    // be found.
    TvecDir again(path("gml/"), 73, 1, false);
    EXPECT_EQ(again.count(), 1);
    EXPECT_FALSE(logged("Importing"));
}

TEST_F(VecDirTest, AnIndexFileGivesBackTheNamesBoxesAndCategoriesCommasAndQuotesIncluded) {
    // The comma forces the name into quotes in the index, and the quotes inside it have to be
    // doubled there and undone on reading.
    const std::string odd = path("Maps, 2024/say \"hi\", twice/");
    writeDraTile(odd + "SU_Ornament.dra", {obj(2, 1, {{10.37, 20.41}, {30.13, 1e5 + 0.07}})});
    writeDraTile(path("plain/SU12_Road.dra"), {obj(2, 1, {{-5.5, -6.25}, {7.75, 8}})});
    writeDraTile(path("plain/x/Settlement.dra"), {obj(2, 1, {{1, 2}, {3, 4}})});
    TvecDir a(path(""), 1, true);
    ASSERT_EQ(a.count(), 3);
    const std::string index = path("tiles.idx");
    ASSERT_TRUE(a.saveIndex(index));
    std::ifstream in(index, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // Six decimals without an exponent, even for 100000.07, and CR LF at the end, which is why the
    // file is read in binary. The folder's name has no "Ornament" in it, so category 13 comes from
    // the file's name.
    EXPECT_NE(text.find("\"" + path("Maps, 2024/say \"\"hi\"\", twice/SU_Ornament.dra") +
                        "\",10.370000,20.410000,30.130000,100000.070000,13\r\n"),
              std::string::npos)
        << text;

    TvecDir b(index);
    ASSERT_EQ(b.count(), a.count());
    // The index lines carry no format number, so this one is worked out from the names listed.
    EXPECT_EQ(b.ftype, 1);
    for (int i = 0; i < a.count(); ++i) {
        EXPECT_EQ(b.fnames[i], a.fnames[i]);
        const TvecTile* s = a.getTile(i);
        const TvecTile* t = b.getTile(i);
        // Half a unit of the sixth decimal is the most that writing the numbers to the index can
        // change.
        for (auto [p, q] :
             {std::pair{s->x1, t->x1}, {s->y1, t->y1}, {s->x2, t->x2}, {s->y2, t->y2}})
            EXPECT_NEAR(p, q, 5e-7) << a.fnames[i];
        EXPECT_EQ(s->category, t->category) << a.fnames[i];
    }
    EXPECT_EQ(std::vector<double>({a.x1, a.y1, a.x2, a.y2}),
              std::vector<double>({b.x1, b.y1, b.x2, b.y2}));
    // The read tiles are read as the folder's are.
    b.listInView(0, 0, 50, 50);
    EXPECT_EQ(readAll(b, 13).size(), 1u);
}

TEST_F(VecDirTest, IndexLinesWithoutANameOrOfAnotherKindAreSkippedAndLogged) {
    const std::string index = path("bad.idx");
    // In order: a good line, one without a name, one of another kind, one with doubled quotes and
    // two unreadable numbers, and one that stops after y1. The first, fourth and fifth must give
    // tiles.
    std::ofstream(index, std::ios::binary) << "/a/one.dra,1.5,2,3,4,13\r\n"
                                           << ",1,2,3,4,0\r\n"
                                           << "/a/two.shp,1,2,3,4,0\r\n"
                                           << "\"/a/th\"\"ree.dra\",x,2,3,4,zz\r\n"
                                           << "/a/four.dra,1,2\r\n";
    TvecDir dir(index);
    EXPECT_EQ(names(dir.fnames),
              (std::vector<std::string>{"/a/one.dra", "/a/th\"ree.dra", "/a/four.dra"}));
    EXPECT_EQ(dir.ftype, 1);
    // Lines are counted from 1 and skipped ones are counted too, so the message points at the
    // place in the file.
    EXPECT_TRUE(logged("index line 2 has no file name"));
    EXPECT_TRUE(logged("index line 3 names a file of another kind: /a/two.shp"));
    EXPECT_EQ(dir.getTile(0)->x1, 1.5);
    EXPECT_EQ(dir.getTile(0)->category, 13);
    EXPECT_EQ(dir.getTile(1)->x1, 0) << "an unreadable number is 0";
    EXPECT_EQ(dir.getTile(1)->category, 0);
    // The line ends before x2; missing fields read as 0, just as unreadable ones do.
    EXPECT_EQ(dir.getTile(2)->x2, 0);
    // A missing index file gives no tiles.
    TvecDir none(path("missing.idx"));
    EXPECT_EQ(none.count(), 0);
}

} // namespace
} // namespace r_vecDir_test
} // namespace qv::test

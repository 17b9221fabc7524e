// The shapefile reader against the shapefiles that GDAL's ogr2ogr and pyshp write, the cases of
// whole-file reading, the box index and area reading, and damaged sets.

#include "ShpPeer.h"
#include "foundation/FoundationFixture.h"
#include "foundation/PythonPeer.h"

#include "formats/TReadShp.h"
#include "geometry/NestedPolys.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "storage/Tcolumns.h"
#include "support/Programs.h"
#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <new>

// The largest single allocation while a test watches: the reader must not allocate more than the
// files hold, whatever their counts claim.
namespace {
// Off except around the watched call, so the allocations of the test framework and of the set-up
// do not count. Atomic because operator new may be called from more than one thread.
std::atomic<bool> watching{false};
// The size of the largest single request, not a sum. It never falls by itself, so a test sets it
// to 0 before it starts watching.
std::atomic<std::size_t> largestAllocation{0};

// Every form of the plain operators goes through these two, so that the sanitizer sees
// allocations and frees that match.
void* watchedAlloc(std::size_t size) noexcept {
    if (watching.load(std::memory_order_relaxed)) {
        // Raises the maximum without a lock. When another thread has changed the value, the failed
        // exchange loads the new one into seen, and the loop ends as soon as that is no smaller
        // than size.
        std::size_t seen = largestAllocation.load(std::memory_order_relaxed);
        while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
        }
    }
    // malloc may answer null for a size of 0, whereas operator new must return a usable pointer
    // for it, so one byte is requested instead.
    return std::malloc(size == 0 ? 1 : size);
}
// The throwing forms may not return null, so a failed allocation becomes bad_alloc here. The
// nothrow forms call watchedAlloc directly and pass the null on.
void* watchedNew(std::size_t size) {
    if (void* p = watchedAlloc(size))
        return p;
    throw std::bad_alloc();
}
} // namespace

// Replacing these operators affects the whole test program, not this file alone, and the
// replacements must stand in the global namespace. While nothing is watched they merely pass
// through to malloc.
void* operator new(std::size_t size) {
    return watchedNew(size);
}
void* operator new[](std::size_t size) {
    return watchedNew(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return watchedAlloc(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return watchedAlloc(size);
}
// Memory from the forms above comes from malloc, so every matching delete has to end in free.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
// The sized forms are replaced too, since the compiler may call them for a delete expression whose
// type is known. free does not need the size.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
// Called when a constructor throws during a nothrow new expression, to give the memory back.
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace qv::test {
namespace {

using namespace shp;

// Runs the outside programs in the test's own folder, so the files they write disappear from the
// view of other tests. A failed ASSERT in the helpers ends the helper and not the test that called
// it.
class ShpRead : public FoundationFixture {
protected:
    std::string dir() const { return home->path(); }
    void python(const std::string& script) {
        // pyshp writes beside the working folder: the script works in the test's own folder.
        int status = 0;
        // The script is preceded by a change of folder, which lets it name its files without a
        // path. The folder stands between single quotes in the Python text and so must not contain
        // one.
        const std::string out =
            runPython(dir(), "import os\nos.chdir('" + dir() + "')\n" + script, "", status);
        ASSERT_EQ(status, 0) << out;
    }
    void ogr2ogr(const std::string& target, const std::string& source,
                 const std::vector<std::string>& more = {}) {
        // ogr2ogr expects the target before the source. Both names are relative to the test's
        // folder, and further options go after them.
        std::vector<std::string> args{"ogr2ogr", "-f", "ESRI Shapefile", dir() + target,
                                      dir() + source};
        args.insert(args.end(), more.begin(), more.end());
        // What the program says goes into a file, which is read back only when the expectation
        // fails and the message is built.
        const std::string log = dir() + "ogr2ogr.txt";
        ASSERT_EQ(runProgram(args, log), 0) << slurp(log);
    }
    static std::vector<int32_t> objectTypes(TgobArray& g) {
        std::vector<int32_t> types;
        for (int32_t i = 0; i < g.getcount(); ++i)
            types.push_back(g.slot(i) ? g.slot(i)->obType() : 0);
        return types;
    }
};

// The sets of pyshp: every shape type with its Z and M variants, null records, several parts,
// holes, several outer rings and an island in a hole, UTF-8 text with its .cpg.
const char* kPyshpSets = R"PY(
import shapefile

def fields(w):
    w.field('NAME', 'C', 20)
    w.field('COUNT', 'N', 8, 0)
    w.field('LEVEL', 'N', 12, 3)

outer = [[0, 0], [0, 10], [10, 10], [10, 0], [0, 0]]
hole = [[2, 2], [4, 2], [4, 4], [2, 4], [2, 2]]
second = [[20, 0], [20, 10], [30, 10], [30, 0], [20, 0]]
hole2 = [[22, 2], [24, 2], [24, 4], [22, 4], [22, 2]]
lake = [[1, 1], [9, 1], [9, 9], [1, 9], [1, 1]]
island = [[3, 3], [3, 6], [6, 6], [6, 3], [3, 3]]

for name, kind, z in [('points', shapefile.POINT, None), ('pointsz', shapefile.POINTZ, 'z'),
                      ('pointsm', shapefile.POINTM, 'm')]:
    w = shapefile.Writer(name, shapeType=kind)
    fields(w)
    for i, (x, y) in enumerate([(1.5, 2.25), (-3.125, 400000.5), (651234.75, 312345.5)]):
        if z == 'z':
            w.pointz(x, y, i)
        elif z == 'm':
            w.pointm(x, y, i)
        else:
            w.point(x, y)
        w.record('p%d' % i, i * 7, i + 0.5)
        if i == 0:
            w.null()
            w.record('nothing', 99, 9.875)
    w.close()

for name, kind in [('multipoints', shapefile.MULTIPOINT), ('multipointsz', shapefile.MULTIPOINTZ)]:
    w = shapefile.Writer(name, shapeType=kind)
    fields(w)
    if kind == shapefile.MULTIPOINT:
        w.multipoint([[1, 2], [3, 4], [5, 6]])
    else:
        w.multipointz([[1, 2, 9], [3, 4, 8], [5, 6, 7]])
    w.record('three', 3, 1.25)
    w.null()
    w.record('none', 0, 0.5)
    if kind == shapefile.MULTIPOINT:
        w.multipoint([[10, 20], [30, 40]])
    else:
        w.multipointz([[10, 20, 1], [30, 40, 2]])
    w.record('two', 2, 2.5)
    w.close()

for name, kind in [('lines', shapefile.POLYLINE), ('linesz', shapefile.POLYLINEZ),
                   ('linesm', shapefile.POLYLINEM)]:
    w = shapefile.Writer(name, shapeType=kind)
    fields(w)
    parts = [[[0, 0], [10, 0], [10, 10]], [[20, 20], [30, 30.5]], [[-5, -5], [-6, -7], [-8, -9]]]
    if kind == shapefile.POLYLINEZ:
        w.linez([[p + [1] for p in part] for part in parts])
    elif kind == shapefile.POLYLINEM:
        w.linem([[p + [2] for p in part] for part in parts])
    else:
        w.line(parts)
    w.record('three parts', 3, 0.125)
    w.null()
    w.record('none', 0, 0.5)
    w.line([[[100, 100], [200, 250]]]) if kind == shapefile.POLYLINE else \
        (w.linez if kind == shapefile.POLYLINEZ else w.linem)([[[100, 100, 0], [200, 250, 0]]])
    w.record('one part', 1, 7.5)
    w.close()

for name, kind in [('polygons', shapefile.POLYGON), ('polygonsz', shapefile.POLYGONZ)]:
    w = shapefile.Writer(name, shapeType=kind)
    fields(w)
    add = w.poly if kind == shapefile.POLYGON else \
        (lambda rings: w.polyz([[p + [5] for p in r] for r in rings]))
    add([outer, hole])
    w.record('holed', 1, 1.5)
    add([outer, second, hole2])
    w.record('two outer', 2, 2.5)
    w.null()
    w.record('none', 0, 0.5)
    add([outer, lake, island])
    w.record('island', 3, 3.5)
    w.close()

w = shapefile.Writer('utf8', shapeType=shapefile.POINT, encoding='utf-8')
fields(w)
w.point(1, 1)
w.record('Café Ünïcode ß', 1, 1.0)
w.point(2, 2)
w.record('Łódź, Zürich', 2, 2.0)
w.close()
open('utf8.cpg', 'w').write('UTF-8')
)PY";

// GDAL's listing of each set is the reference, so the reader is compared with an independent
// implementation and not with values typed in by hand. Two different writers are used so that the
// habits of one do not pass for the format.
TEST_F(ShpRead, ReadsWhatPyshpAndOgr2ogrWriteAsOgrinfoListsIt) {
    python(kPyshpSets);
    // GDAL writes text in Windows-1252 (language driver 0x57) and one record per feature.
    home->writeFile(
        "features.geojson",
        R"({"type":"FeatureCollection","features":[)"
        R"({"type":"Feature","properties":{"NAME":"Café Ünïcode","N":3},"geometry":{"type":"Polygon","coordinates":[[[0,0],[10,0],[10,10],[0,10],[0,0]],[[2,2],[2,4],[4,4],[4,2],[2,2]]]}},)"
        R"({"type":"Feature","properties":{"NAME":"two, with a comma","N":-4},"geometry":{"type":"MultiPolygon","coordinates":[[[[0,0],[1,0],[1,1],[0,0]]],[[[5,5],[8,5],[8,8],[5,8],[5,5]],[[6,6],[6,7],[7,7],[6,6]]]]}},)"
        R"({"type":"Feature","properties":{"NAME":"lines","N":5},"geometry":{"type":"MultiLineString","coordinates":[[[0,0],[1,1]],[[2,2],[3,3],[4,2]]]}}]})");
    // A shapefile holds a single kind of shape, so the mixed GeoJSON is split by geometry type.
    // The first feature is a plain polygon and the second a multipolygon; -nlt brings them under
    // one type.
    ogr2ogr("ogrpolygons.shp", "features.geojson",
            {"-where", "OGR_GEOMETRY LIKE '%POLYGON'", "-nlt", "MULTIPOLYGON"});
    ogr2ogr("ogrlines.shp", "features.geojson",
            {"-where", "OGR_GEOMETRY='MULTILINESTRING'", "-nlt", "MULTILINESTRING"});
    home->writeFile("points.csv", "NAME,X,Y\nÄrger,1.25,2.5\nplain,651234.5,312345.75\n");
    // The coordinates come from the X and Y columns of the CSV. KEEP_GEOM_COLUMNS=NO keeps these
    // two out of the attribute table, which leaves NAME.
    ogr2ogr(
        "ogrpoints.shp", "points.csv",
        {"-oo", "X_POSSIBLE_NAMES=X", "-oo", "Y_POSSIBLE_NAMES=Y", "-oo", "KEEP_GEOM_COLUMNS=NO"});
    for (const char* set :
         {"points", "pointsz", "pointsm", "multipoints", "multipointsz", "lines", "linesz",
          "linesm", "polygons", "polygonsz", "utf8", "ogrpolygons", "ogrlines", "ogrpoints"}) {
        SCOPED_TRACE(set);
        const std::string name = dir() + set + ".shp";
        TgobArray g;
        TReadShp reader;
        ASSERT_TRUE(reader.Read(g, name)) << reader.error;
        // The listing must not be empty, or a reader that found nothing would agree with a listing
        // that failed.
        const auto theirs = ogrRecords(dir(), name);
        ASSERT_FALSE(theirs.empty());
        expectSameRecords(theirs, ourRecords(g), set);
        for (int32_t i = 0; i < g.getcount(); ++i) {
            if (Tgob* gob = g.slot(i)) {
                EXPECT_EQ(gob->fcaption, "") << "objects read have no caption";
            }
        }
    }
    // reports.front() is evaluated only when the expectation fails, and then the list has an
    // entry.
    EXPECT_TRUE(reports.empty()) << reports.front();
}

// A value nobody gave is stored blank (pyshp fills numbers with asterisks and a yes/no with a
// blank): GDAL lists it as null, and both ways of reading give an empty value, never a 0 or "N"
// that a filter would find and a save would write back as given. Given zeros stay zeros.
TEST_F(ShpRead, ABlankValueReadsAsEmptyNotAsZero) {
    python(R"PY(
import shapefile
w = shapefile.Writer('blanks', shapeType=shapefile.POINT)
w.field('NAME', 'C', 10)
w.field('COUNT', 'N', 8, 0)
w.field('LEVEL', 'N', 12, 3)
w.field('RATE', 'F', 12, 4)
w.field('OK', 'L')
w.point(1, 1)
w.record('blank', None, None, None, None)
w.point(2, 2)
w.record('given', 0, 0, 0.125, False)
w.close()
)PY");
    const std::string name = dir() + "blanks.shp";
    // The name is given in both records to tell them apart; the other four values of this one are
    // None in the script.
    const std::vector<std::string> blank{"blank", "", "", "", ""};
    // Values keep the decimals of their field: 0 in a field with three decimals reads "0.000", and
    // 0.125 in one with four reads "0.1250".
    const std::vector<std::string> given{"given", "0", "0.000", "0.1250", "F"};
    auto values = [](TgobArray& g, int32_t i) {
        std::vector<std::string> v;
        for (int32_t c = 0; c < g.getColumns().getcount(); ++c)
            v.push_back(g.slot(i)->rawValue(c));
        return v;
    };
    TgobArray whole;
    TReadShp reader;
    ASSERT_TRUE(reader.Read(whole, name)) << reader.error;
    expectSameRecords(ogrRecords(dir(), name), ourRecords(whole), "blanks");
    ASSERT_EQ(whole.getcount(), 2);
    EXPECT_EQ(values(whole, 0), blank);
    EXPECT_EQ(values(whole, 1), given);

    TgobArray area;
    TReadShp areaReader;
    ASSERT_TRUE(areaReader.Open(area, name)) << areaReader.error;
    // The area from (0, 0) to (3, 3) holds both points, so reading by area has to give the same
    // two records as reading the whole file.
    ASSERT_TRUE(areaReader.Refresh(0, 0, 3, 3));
    ASSERT_EQ(area.getcount(), 2);
    EXPECT_EQ(values(area, 0), blank);
    EXPECT_EQ(values(area, 1), given);
}

TEST_F(ShpRead, WholeFileReadingCases) {
    // The outer rings run clockwise and the hole counterclockwise, the directions the shapefile
    // format prescribes.
    const TpolyXyValues outer{{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}};
    const Txyvalues second{{20, 0}, {20, 10}, {30, 10}, {30, 0}, {20, 0}};
    const Txyvalues hole{{22, 2}, {24, 2}, {24, 4}, {22, 4}, {22, 2}};
    const std::string foot = R"(PROJCS["x",UNIT["Foot",0.3048]])";
    const std::string footUs = R"(PROJCS["x",UNIT["Foot_US",0.3048006096012192]])";
    // The set is written when the case runs and not while the table is built. check receives what
    // Read answered and the messages reported during that call.
    struct Case {
        const char* name;
        std::function<std::string()> make; // writes the set, answers the .shp
        std::function<void(TgobArray&, TReadShp&, bool, const std::vector<std::string>&)> check;
    };
    // Takes one file away from a set that writeSet has written complete, so the missing file is
    // the one thing wrong with it.
    auto remove = [&](const std::string& stem, const char* ext) {
        std::filesystem::remove(dir() + stem + ext);
    };
    const Case cases[] = {
        {"a missing .dbf",
         [&] {
             const std::string s = writeSet(dir(), "nodbf", 1, {pointContent(1, 2)});
             remove("nodbf", ".dbf");
             return s;
         },
         [&](TgobArray& g, TReadShp&, bool ok, const std::vector<std::string>& said) {
             EXPECT_FALSE(ok);
             EXPECT_EQ(g.getcount(), 0);
             // Exactly one message is expected, with the full path of the missing file, and the
             // collection is empty after the failure.
             EXPECT_EQ(said, std::vector<std::string>{"File missing: \"" + dir() + "nodbf.dbf\""});
         }},
        {"a missing .dbf and .shx",
         [&] {
             const std::string s = writeSet(dir(), "neither", 1, {pointContent(1, 2)});
             remove("neither", ".dbf");
             remove("neither", ".shx");
             return s;
         },
         [&](TgobArray& g, TReadShp&, bool ok, const std::vector<std::string>& said) {
             EXPECT_FALSE(ok);
             EXPECT_EQ(g.getcount(), 0);
             // With both files gone only the .dbf is named: the reading ends at the first file
             // found missing.
             EXPECT_EQ(said,
                       std::vector<std::string>{"File missing: \"" + dir() + "neither.dbf\""});
         }},
        {"a missing .shx",
         [&] {
             const std::string s = writeSet(dir(), "noshx", 1, {pointContent(1, 2)});
             remove("noshx", ".shx");
             return s;
         },
         [&](TgobArray& g, TReadShp&, bool ok, const std::vector<std::string>& said) {
             EXPECT_FALSE(ok);
             EXPECT_EQ(g.getcount(), 0);
             EXPECT_EQ(said, std::vector<std::string>{"File missing: \"" + dir() + "noshx.shx\""});
         }},
        {"two outer rings and a hole in the second",
         [&] {
             return writeSet(dir(), "twoouter", 5,
                             {partsContent(5, {outer[0], second, hole}), nullContent()});
         },
         [&](TgobArray& g, TReadShp&, bool ok, const std::vector<std::string>& said) {
             EXPECT_TRUE(ok);
             EXPECT_TRUE(said.empty());
             // Record 0's first polygon, then its second (the null record makes none).
             ASSERT_EQ(g.getcount(), 2);
             Tgob* a = g.slot(0);
             Tgob* b = g.slot(1);
             ASSERT_TRUE(a && b);
             EXPECT_EQ(a->xy, outer);
             EXPECT_EQ(b->xy, (TpolyXyValues{second, hole}));
             // Both polygons come from record 0, so they share its number and its attribute
             // values. An fid therefore does not identify a single object after whole-file
             // reading.
             EXPECT_EQ(a->fid, "0");
             EXPECT_EQ(b->fid, "0");
             EXPECT_EQ(a->rawValue(0), "r0");
             EXPECT_EQ(b->rawValue(0), "r0");
         }},
        {"a multipoint after single points",
         [&] {
             return writeSet(dir(), "multi", 8,
                             {pointContent(1, 1), pointContent(2, 2),
                              multipointContent({{5, 5}, {6, 6}, {7, 7}}), pointContent(3, 3)});
         },
         [&](TgobArray& g, TReadShp&, bool ok, const std::vector<std::string>&) {
             EXPECT_TRUE(ok);
             // Records 0, 1 and 3 in their own slots, the three points appended after them
             // with record 2's values (the empty slot 2 goes when the bounds are taken).
             ASSERT_EQ(g.getcount(), 6);
             EXPECT_EQ(g.slot(2)->xy, (TpolyXyValues{{{3, 3}}}));
             EXPECT_EQ(g.slot(2)->fid, "3");
             for (int32_t i = 3; i < 6; ++i) {
                 EXPECT_EQ(g.slot(i)->obType(), obPoint);
                 // Slots 3, 4 and 5 hold the points at 5, 6 and 7, so x is the slot number plus 2.
                 EXPECT_EQ(g.slot(i)->xy[0][0].x, i + 2);
                 EXPECT_EQ(g.slot(i)->fid, "2");
                 EXPECT_EQ(g.slot(i)->rawValue(0), "r2");
             }
         }},
        {"a multipoint first: no record overwrites its points",
         [&] {
             return writeSet(dir(), "multifirst", 8,
                             {multipointContent({{5, 5}, {6, 6}, {7, 7}}), pointContent(1, 1),
                              pointContent(2, 2)});
         },
         [&](TgobArray& g, TReadShp&, bool ok, const std::vector<std::string>&) {
             EXPECT_TRUE(ok);
             // The three points take slots 0 to 2, where records 1 and 2 would otherwise have
             // gone. Those two must move on to slots 3 and 4.
             ASSERT_EQ(g.getcount(), 5);
             for (int32_t i = 0; i < 5; ++i)
                 ASSERT_NE(g.slot(i), nullptr) << i;
             EXPECT_EQ(g.slot(2)->xy, (TpolyXyValues{{{7, 7}}}));
             EXPECT_EQ(g.slot(3)->xy, (TpolyXyValues{{{1, 1}}}));
             EXPECT_EQ(g.slot(4)->xy, (TpolyXyValues{{{2, 2}}}));
         }},
        {"a null record between two points",
         [&] {
             return writeSet(dir(), "nulls", 1,
                             {pointContent(1, 1), nullContent(), pointContent(3, 3)});
         },
         [&](TgobArray& g, TReadShp&, bool ok, const std::vector<std::string>&) {
             EXPECT_TRUE(ok);
             ASSERT_EQ(g.getcount(), 2);
             // The fid keeps the record number 2 even though the object has moved to slot 1, and
             // its values come from table row 2 as well.
             EXPECT_EQ(g.slot(1)->fid, "2");
             EXPECT_EQ(g.slot(1)->rawValue(0), "r2");
         }},
        {"a point at x = 2e12 ends the reading",
         [&] {
             return writeSet(dir(), "marker", 1,
                             {pointContent(1, 1), pointContent(2e12, 5), pointContent(3, 3)});
         },
         [&](TgobArray& g, TReadShp&, bool ok, const std::vector<std::string>&) {
             EXPECT_TRUE(ok);
             ASSERT_EQ(g.getcount(), 2) << "the record after it is not read";
             // The record with the large x is itself still read and counts in the bounds; what it
             // stops is the record after it.
             EXPECT_EQ(g.slot(1)->xy[0][0].x, 2e12);
             EXPECT_EQ(g.x2, 2e12);
         }},
        {"a wrong file code",
         [&] {
             const std::string s = writeSet(dir(), "badcode", 1, {pointContent(1, 1)});
             std::string bytes = slurp(s);
             // The header begins with the big-endian file code 9994, the bytes 00 00 27 0A.
             // Changing the last one makes it 9995 and leaves the rest of the file valid.
             bytes[3] = 0x0B;
             writeBytes(s, bytes);
             return s;
         },
         [&](TgobArray& g, TReadShp&, bool ok, const std::vector<std::string>& said) {
             EXPECT_FALSE(ok);
             EXPECT_EQ(g.getcount(), 0);
             ASSERT_EQ(said.size(), 1u);
             EXPECT_TRUE(said[0].starts_with("shape file error: ")) << said[0];
         }},
        {"a coordinate that is not a number",
         [&] {
             return writeSet(dir(), "nan", 3,
                             {partsContent(3, {{{0, 0}, {std::nan(""), 1}}}),
                              partsContent(3, {{{0, 0}, {1, HUGE_VAL}}}),
                              partsContent(3, {{{0, 0}, {1, 1}}})});
         },
         [&](TgobArray& g, TReadShp&, bool ok, const std::vector<std::string>& said) {
             // A record with a coordinate that is not finite is left out without failing the
             // reading. The user gets no message, but the log does. Infinity is treated like NaN
             // here.
             EXPECT_TRUE(ok);
             EXPECT_TRUE(said.empty());
             ASSERT_EQ(g.getcount(), 1);
             EXPECT_EQ(g.slot(0)->fid, "2");
             // An infinite y taken into the bounds would have made them useless for the whole
             // collection.
             EXPECT_TRUE(std::isfinite(g.x2) && std::isfinite(g.y2));
             EXPECT_TRUE(logged("not a number"));
         }},
        {"feet in the .prj leave whole-file coordinates as stored",
         [&] {
             const std::string s = writeSet(dir(), "feet", 1, {pointContent(1000, 2000)});
             home->writeFile("feet.prj", footUs);
             return s;
         },
         [&](TgobArray& g, TReadShp&, bool ok, const std::vector<std::string>&) {
             EXPECT_TRUE(ok);
             EXPECT_EQ(g.slot(0)->xy, (TpolyXyValues{{{1000, 2000}}}));
         }},
    };
    (void)foot;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The set is made before the messages are cleared, so that what check sees comes from Read
        // alone.
        const std::string shp = c.make();
        reports.clear();
        TgobArray g;
        // A point left over from before. Read has to remove it in every case, including the ones
        // that fail, since the checks expect exact counts without it.
        g.addPoint(-1, -1);
        TReadShp reader;
        const bool ok = reader.Read(g, shp);
        c.check(g, reader, ok, reports);
    }

    // Stepping record by record: record i lands in slot i and a null record leaves its slot
    // empty until the end of the reading takes the bounds (which drops empty slots).
    const std::string nulls =
        writeSet(dir(), "steps", 1, {pointContent(1, 1), nullContent(), pointContent(3, 3)});
    TgobArray g;
    // Here the reader gets its collection when it is built, and the test calls setname and getnext
    // itself to see the state between records.
    TReadShp reader(g);
    ASSERT_TRUE(reader.setname(nulls));
    // A null record also answers true, because it is a record that was read even though it makes
    // no object.
    for (int32_t r = 0; r < 3; ++r)
        ASSERT_TRUE(reader.getnext());
    ASSERT_EQ(g.getcount(), 3);
    EXPECT_EQ(g.slot(0)->fid, "0");
    EXPECT_EQ(g.slot(1), nullptr);
    EXPECT_EQ(g.slot(2)->fid, "2");
    // The fourth call finds no record left. It answers false and takes the bounds, which drops the
    // empty slot and brings the count from 3 to 2.
    EXPECT_FALSE(reader.getnext());
    EXPECT_EQ(g.getcount(), 2);
    EXPECT_EQ(g.x2, 3);
}

// A polygon record of one ring is read as nesting (with the reader's tolerance, in whole-file
// reading) and repair make it, and its object's box is that of its vertices: rings either way
// round, unclosed, closed within the tolerance, and rings that enclose nothing.
TEST_F(ShpRead, APolygonOfOneRingIsReadAsNestingAndRepairMakeIt) {
    // Negative zero compares equal to 0 but has its sign bit set, so a ring or a box that loses
    // the sign differs from the expected one in a way that == does not show.
    const double z = -0.0;
    // The position in this list is the record number and so the fid of the object. The fifth ring
    // ends 0.00005 away from its start in x and y, and the last four enclose no area or next to
    // none.
    const std::vector<Txyvalues> rings{
        {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}},
        {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}},
        {{0, 0}, {0, 10}, {10, 10}, {10, 0}},
        {{0, 0}, {10, 0}, {10, 10}, {0, 10}},
        {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0.00005, -0.00005}},
        {{1, 1}, {1, 4}, {3, 4}, {3, 1}, {1.5, 1}},
        {{z, 0}, {0, 10}, {10, 10}, {10, z}, {0, z}, {z, 0}},
        {{5, 0}, {10, 0}, {10, 10}, {0, 10}, {z, 5}, {5, 0}},
        {{0, 0}, {5, 5}, {10, 10}, {0, 0}},
        {{0, 0}, {1, 1}},
        {{0, 0}, {10, 0}, {10, 1e-9}, {0, 0}},
        {{5, 5}, {5, 5}, {5, 5}, {5, 5}},
    };
    std::vector<std::string> contents;
    for (const Txyvalues& ring : rings)
        contents.push_back(partsContent(5, {ring}));
    const std::string shp = writeSet(dir(), "rings", 5, contents);

    // The polygon that the general nesting and repair make of the ring, if any.
    auto expected = [](const Txyvalues& ring, const double* tolerance) {
        TlineMan& lm = toolbox();
        TpolyPolyXYvalues polys;
        if (tolerance) {
            // The scope object lives for this block alone, so the tolerance is set for the nesting
            // and CheckPolygon below runs after the object is gone.
            TequalityScope scope(*trig, *tolerance);
            NestedPolys(lm, TpolyXyValues{ring}, polys);
        } else {
            NestedPolys(lm, TpolyXyValues{ring}, polys);
        }
        TpolyXyValues kept;
        for (TpolyXyValues& polygon : polys) {
            lm.CheckPolygon(polygon);
            // Only the first polygon that survives the repair is kept, which is enough for a
            // record of one ring.
            if (!polygon.empty() && kept.empty())
                kept = std::move(polygon);
        }
        return kept;
    };
    // A null tolerance stands for area reading, which is compared with nesting under the toolbox's
    // current setting instead of the reader's own value.
    auto check = [&](TgobArray& g, const double* tolerance) {
        std::size_t made = 0;
        for (std::size_t r = 0; r < rings.size(); ++r) {
            SCOPED_TRACE("ring " + std::to_string(r));
            const TpolyXyValues want = expected(rings[r], tolerance);
            Tgob* gob = nullptr;
            // The search goes by fid because rings that make no object shift the later ones to
            // lower slots.
            for (int32_t k = 0; k < g.getcount() && !gob; ++k)
                if (g.slot(k) && g.slot(k)->fid == std::to_string(r))
                    gob = g.slot(k);
            // The repair left nothing of this ring, so the reader must not have made an object of
            // it either.
            if (want.empty()) {
                EXPECT_EQ(gob, nullptr);
                continue;
            }
            ASSERT_NE(gob, nullptr);
            ++made;
            EXPECT_EQ(gob->xy, want);
            EXPECT_EQ(gob->rawValue(0), "r" + std::to_string(r));
            double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            toolbox().bounds(x1, y1, x2, y2, want);
            for (const auto& [side, value] : {std::pair{gob->x1.value(), x1},
                                              {gob->y1.value(), y1},
                                              {gob->x2.value(), x2},
                                              {gob->y2.value(), y2}}) {
                EXPECT_EQ(side, value);
                // EXPECT_EQ takes -0.0 and 0.0 for the same number, so the sign is compared
                // separately.
                EXPECT_EQ(std::signbit(side), std::signbit(value));
            }
        }
        // The cases must exercise both outcomes.
        EXPECT_GT(made, 0u);
        // If every ring made an object, or none did, one of the two branches above would have gone
        // untested.
        EXPECT_LT(made, rings.size());
    };
    {
        TgobArray g;
        TReadShp reader;
        ASSERT_TRUE(reader.Read(g, shp));
        SCOPED_TRACE("whole-file reading");
        check(g, &reader.equality);
    }
    TgobArray g;
    TReadShp reader;
    ASSERT_TRUE(reader.Open(g, shp));
    // The coordinates of the rings lie between about 0 and 10, so this area meets the box of every
    // one of them.
    ASSERT_TRUE(reader.Refresh(-1, -1, 11, 11));
    SCOPED_TRACE("area reading");
    check(g, nullptr);
}

TEST_F(ShpRead, BoundsTakeTheUnitOfTheProjectionFile) {
    const std::string shp = writeSet(dir(), "b", 1, {pointContent(1, 1)});
    // The header box of writeSet is 0, 0, 100, 100.
    struct Case {
        const char* name;
        const char* prj; // nullptr: none
        double factor;
    };
    const Case cases[] = {
        {"no .prj", nullptr, 1},
        {"metres", R"(PROJCS["OSGB",UNIT["Meter",1]])", 1},
        {"US survey feet", R"(PROJCS["x",UNIT["Foot_US",0.3048006096012192]])", 0.3048006096012192},
        {"feet, any case", R"(projcs["x",unit["FOOT",0.3048]])", 0.3048},
        {"US feet in capitals", R"(PROJCS["x",UNIT["FOOT_US",0.3048006096012192]])",
         0.3048006096012192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same set serves all cases, so the projection file of the previous case must go
        // before one without any can be tested.
        std::filesystem::remove(dir() + "b.prj");
        if (c.prj)
            home->writeFile("b.prj", c.prj);
        TReadShp reader;
        // Starting from -1 shows that the call has written the values, as 0 is one of the expected
        // results.
        double v[4] = {-1, -1, -1, -1};
        ASSERT_TRUE(reader.getbounds(shp, v[0], v[1], v[2], v[3]));
        EXPECT_EQ(v[0], 0);
        // The comparison is exact because the expected value is the same product of doubles. For
        // plain feet it is 100 * 0.3048, about 30.48.
        EXPECT_EQ(v[2], 100 * c.factor);
        EXPECT_EQ(v[3], 100 * c.factor);
    }
    // A missing file, one shorter than its box and one that is no shapefile leave the values.
    writeBytes(dir() + "short.shp", slurp(shp).substr(0, 67));
    // The box fills bytes 36 to 67 of the header, so the 67 bytes kept above lack its last one.
    // This second file is long enough for a whole header, and its contents alone give it away.
    writeBytes(dir() + "text.shp", std::string(200, 'x'));
    for (const std::string& bad : {dir() + "none.shp", dir() + "short.shp", dir() + "text.shp"}) {
        TReadShp reader;
        double v[4] = {7, 7, 7, 7};
        EXPECT_FALSE(reader.getbounds(bad, v[0], v[1], v[2], v[3])) << bad;
        EXPECT_EQ(v[0], 7);
        EXPECT_EQ(v[3], 7);
    }
}

// The box index as Python's struct reads the boxes of each record from the files: 32 zero bytes
// for a null record, x, y, x, y for a point file, the record's own box for other files.
std::string pythonBoxes(const std::string& folder, const std::string& stem) {
    // After a header of 100 bytes the .shx has 8 bytes per record: offset and length, big-endian,
    // in words of 2 bytes. An offset of 50 puts the record at byte 100; 8 bytes of record header
    // and 4 of shape type follow, so its box starts at 112.
    const std::string script = "import struct\n"
                               "shp = open('" +
                               folder + stem + ".shp', 'rb').read()\n" + "shx = open('" + folder +
                               stem + R"PY(.shx', 'rb').read()
kind = struct.unpack('<i', shp[32:36])[0]
out = b''
for i in range((len(shx) - 100) // 8):
    off, length = struct.unpack('>ii', shx[100 + 8 * i: 108 + 8 * i])
    if length * 2 + 8 <= 12 or struct.unpack('<i', shp[off * 2 + 8: off * 2 + 12])[0] == 0:
        out += bytes(32)
    elif kind in (1, 11, 21):
        x, y = struct.unpack('<2d', shp[off * 2 + 12: off * 2 + 28])
        out += struct.pack('<4d', x, y, x, y)
    else:
        out += shp[off * 2 + 12: off * 2 + 44]
open(')PY" + folder + stem + ".pyindex', 'wb').write(out)\n";
    int status = 0;
    const std::string said = runPython(folder, script, "", status);
    // An EXPECT, because ASSERT can be used only in functions that return void. After a failed
    // script the caller compares with whatever slurp gives.
    EXPECT_EQ(status, 0) << said;
    return slurp(folder + stem + ".pyindex");
}

// For each area (x1 <= x2, y1 <= y2), the records whose boxes meet it, in record order, as Python
// finds them: one run for all the areas.
std::vector<std::vector<int32_t>> pythonMeets(const std::string& folder, const std::string& stem,
                                              const std::vector<std::array<double, 4>>& areas) {
    // 17 significant digits let a double survive the way through text unchanged. Areas that touch
    // a box exactly depend on it.
    std::ostringstream s;
    s.precision(17);
    s << "import struct\nb = open('" << folder << stem << ".pyindex', 'rb').read()\n"
      << "shx = open('" << folder << stem << ".shx', 'rb').read()\n"
      << "areas = [";
    for (const auto& a : areas)
        s << "(" << a[0] << ", " << a[1] << ", " << a[2] << ", " << a[3] << "),";
    // The comparisons include equality, so touching boxes meet. The length test leaves out null
    // records, whose box of zeros would otherwise meet each area that contains the origin.
    s << R"PY(]
for x1, y1, x2, y2 in areas:
    meets = []
    for i in range(len(b) // 32):
        length = struct.unpack('>i', shx[104 + 8 * i: 108 + 8 * i])[0]
        a, c, d, e = struct.unpack('<4d', b[32 * i: 32 * i + 32])
        if length * 2 + 8 > 12 and a <= x2 and x1 <= d and c <= y2 and y1 <= e:
            meets.append(str(i))
    print('meets ' + ' '.join(meets))
)PY";
    int status = 0;
    const std::string said = runPython(folder, s.str(), "", status);
    EXPECT_EQ(status, 0) << said;
    std::vector<std::vector<int32_t>> out;
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);) {
        // Skips anything else that Python prints. An area without records still prints the bare
        // word, which gives it an empty list and keeps the lists in step with the areas.
        if (!line.starts_with("meets"))
            continue;
        std::istringstream in(line.substr(5));
        out.emplace_back();
        for (int32_t i = 0; in >> i;)
            out.back().push_back(i);
    }
    EXPECT_EQ(out.size(), areas.size()) << said;
    // Keeps the caller's index in range when the script has failed and printed too few lines.
    out.resize(areas.size());
    return out;
}

// Lets a test make an index older or newer than its shapefile without waiting for the clock.
void setTime(const std::string& file, std::filesystem::file_time_type when) {
    std::filesystem::last_write_time(file, when);
}

TEST_F(ShpRead, TheBoxIndexHoldsTheBoxOfEveryRecord) {
    python(kPyshpSets);
    for (const char* set : {"points", "pointsz", "multipoints", "lines", "linesm", "polygons"}) {
        SCOPED_TRACE(set);
        const std::string shp = dir() + set + ".shp";
        TReadShp reader;
        // No index exists yet, so it has to be built. It goes beside the .shp with the extension
        // .index and must match Python's result byte for byte.
        ASSERT_TRUE(reader.makeIndex(shp));
        EXPECT_EQ(reader.indexFile, dir() + set + ".index");
        EXPECT_EQ(slurp(reader.indexFile), pythonBoxes(dir(), set));
    }
    // A set without records gives an empty index.
    const std::string empty = writeSet(dir(), "empty", 1, {});
    TReadShp reader;
    ASSERT_TRUE(reader.makeIndex(empty));
    EXPECT_TRUE(std::filesystem::exists(dir() + "empty.index"));
    // The index holds 32 bytes for each record and no header, so no records means a file of 0
    // bytes.
    EXPECT_EQ(std::filesystem::file_size(dir() + "empty.index"), 0u);
}

TEST_F(ShpRead, AFreshIndexIsReadAsItStandsAndAnOlderOrShortOneIsRebuilt) {
    // Three points far enough apart that the area from 40 to 60 holds only the middle one.
    const std::string shp = writeSet(
        dir(), "tiles", 1, {pointContent(10, 10), pointContent(50, 50), pointContent(90, 90)});
    const std::string index = dir() + "tiles.index";
    const auto shpTime = std::filesystem::last_write_time(shp);
    // A fresh index whose first box was moved to (50, 50) is trusted: record 0 then meets an
    // area around (50, 50). A rebuilt one puts it back at (10, 10).
    std::string moved = pythonBoxes(dir(), "tiles");
    // Copies the box of record 1 over that of record 0 and leaves the length alone. Nothing but
    // the contents then shows whether the index was used or rebuilt.
    moved.replace(0, 32, moved.substr(32, 32));
    struct Case {
        const char* name;
        std::string bytes;
        std::filesystem::file_time_type when;
        std::vector<std::string> uids; // objects in the area around (50, 50)
    };
    // An index is used only when it is strictly newer than the .shp and has the right length, 3 *
    // 32 = 96 bytes here. The same time counts as stale, and 64 or 128 bytes lead to a rebuild
    // even when the index is newer.
    const Case cases[] = {
        {"newer", moved, shpTime + std::chrono::seconds(5), {"0", "1"}},
        {"older", moved, shpTime - std::chrono::seconds(5), {"1"}},
        {"as old", moved, shpTime, {"1"}},
        {"short", moved.substr(0, 64), shpTime + std::chrono::seconds(5), {"1"}},
        {"long", moved + moved.substr(0, 32), shpTime + std::chrono::seconds(5), {"1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bytes go first and the time second, because writing the file sets its time to now.
        writeBytes(index, c.bytes);
        setTime(index, c.when);
        TgobArray g;
        TReadShp reader;
        reader.indexFile = index;
        ASSERT_TRUE(reader.Open(g, shp));
        ASSERT_TRUE(reader.Refresh(40, 40, 60, 60));
        std::vector<std::string> uids;
        for (int32_t i = 0; i < g.getcount(); ++i)
            uids.push_back(g.slot(i)->fid);
        EXPECT_EQ(uids, c.uids);
        // One object means that the index was rebuilt; the case that uses it as it stands finds
        // two.
        if (c.uids.size() == 1) {
            // Rebuilt whole from the shapefile, and fresh from now on.
            EXPECT_EQ(slurp(index), pythonBoxes(dir(), "tiles"));
        }
    }
    // makeIndex leaves a fresh index alone and rebuilds a stale one.
    writeBytes(index, moved);
    // The altered index is newer again, so finding its bytes unchanged after makeIndex proves that
    // it was not rebuilt.
    setTime(index, shpTime + std::chrono::seconds(5));
    TReadShp reader;
    ASSERT_TRUE(reader.makeIndex(shp));
    EXPECT_EQ(slurp(index), moved);
    setTime(index, shpTime - std::chrono::seconds(5));
    ASSERT_TRUE(reader.makeIndex(shp));
    EXPECT_EQ(slurp(index), pythonBoxes(dir(), "tiles"));
}

TEST_F(ShpRead, RefreshGivesExactlyTheRecordsWhoseBoxesMeetTheArea) {
    python(kPyshpSets);
    struct Area {
        double x1, y1, x2, y2;
    };
    // Besides an area around everything and one far away, these touch boxes at an edge or a
    // corner, such as (10, 10), or fall between the two squares from x = 10.5 to 19.5. Two have no
    // extent, and one gives its corners in reverse order.
    const Area areas[] = {
        {-100, -100, 1e6, 1e6}, {0, 0, 5, 5},
        {10, 10, 20, 20},       {10.5, 0, 19.5, 5},
        {30, 10, 40, 20},       {-9, -8, -8, -7},
        {100, 100, 100, 100},   {1e7, 1e7, 2e7, 2e7},
        {5, 5, 0, 0},           {651234.75, 312345.5, 651234.75, 312345.5},
    };
    for (const char* set : {"points", "lines", "polygons", "linesz", "polygonsz"}) {
        const std::string shp = dir() + set + ".shp";
        (void)pythonBoxes(dir(), set);
        TgobArray g;
        TReadShp reader;
        ASSERT_TRUE(reader.Open(g, shp));
        TgobArray whole;
        TReadShp wholeReader;
        ASSERT_TRUE(wholeReader.Read(whole, shp));
        // Python's side needs the smaller corner first, so the corners are sorted for it. Refresh
        // gets them as they stand in the table and has to cope with the reversed one itself.
        std::vector<std::array<double, 4>> ordered;
        for (const Area& a : areas)
            ordered.push_back({std::min(a.x1, a.x2), std::min(a.y1, a.y2), std::max(a.x1, a.x2),
                               std::max(a.y1, a.y2)});
        // Reads the .pyindex file that pythonBoxes wrote above, so that call has to come first.
        const std::vector<std::vector<int32_t>> meets = pythonMeets(dir(), set, ordered);
        for (std::size_t ai = 0; ai < std::size(areas); ++ai) {
            const Area& a = areas[ai];
            SCOPED_TRACE(std::string(set) + " " + std::to_string(a.x1) + " " +
                         std::to_string(a.y1) + " " + std::to_string(a.x2) + " " +
                         std::to_string(a.y2));
            // One reader serves all the areas in turn, so each call must also remove the objects
            // of the area before it.
            ASSERT_TRUE(reader.Refresh(a.x1, a.y1, a.x2, a.y2));
            std::vector<int32_t> found;
            for (int32_t i = 0; i < g.getcount(); ++i) {
                Tgob* gob = g.slot(i);
                ASSERT_NE(gob, nullptr) << "the slots are cut to the objects";
                // In area reading uid is the record number. Comparing the list as it comes checks
                // the order of the records as well as their choice.
                found.push_back(static_cast<int32_t>(gob->uid));
                EXPECT_EQ(gob->fid, std::to_string(gob->uid));
                // The object as whole-file reading makes it from the record (its first polygon).
                Tgob* same = nullptr;
                // The first match is taken because a record with two outer rings gives two objects
                // with the same fid in whole-file reading, and area reading gives the first
                // polygon.
                for (int32_t k = 0; k < whole.getcount() && !same; ++k)
                    if (whole.slot(k)->fid == gob->fid)
                        same = whole.slot(k);
                ASSERT_NE(same, nullptr);
                EXPECT_EQ(gob->xy, same->xy);
                EXPECT_EQ(gob->rawValue(0), same->rawValue(0));
            }
            EXPECT_EQ(found, meets[ai]);
        }
    }
}

// Damaged sets: each is a good set of five records with one thing broken. Whole-file reading
// stops at the damage (or, for a count that only lies, reads what is there) without a crash and
// without an allocation larger than the files.
TEST_F(ShpRead, DamagedSetsAreReadUpToTheDamage) {
    // Record i is a line through (i, 0), (i + 1, 1) and (i + 2, 0), so the coordinates of an
    // object show which record it came from.
    std::vector<std::string> contents;
    for (int32_t i = 0; i < 5; ++i)
        contents.push_back(partsContent(3, {{{0.0 + i, 0}, {1.0 + i, 1}, {2.0 + i, 0}}}));
    const Tset good = makeSet(3, contents);
    // Byte positions in the good set: record r's content starts at 100 + r * (8 + size) + 8.
    const std::size_t size = contents[0].size();
    // The formula holds because the records are all of the same size. A content is 4 bytes of
    // type, 32 of box, 4 + 4 of counts, 4 for one part start and 48 for three points, 96 in all,
    // so content(1) is 100 + 104 + 8 = 212.
    auto content = [&](int32_t r) { return 100 + static_cast<std::size_t>(r) * (8 + size) + 8; };
    // Overwrites four bytes in place, so everything after them keeps its position. Little-endian
    // is the order of the record contents in the .shp and of the record count in the .dbf.
    auto setLE = [](std::string& s, std::size_t at, int32_t v) {
        std::string b;
        putLE(b, v);
        s.replace(at, 4, b);
    };
    // The same for the .shx, whose offsets and lengths are big-endian.
    auto setBE = [](std::string& s, std::size_t at, int32_t v) {
        std::string b;
        putBE(b, v);
        s.replace(at, 4, b);
    };
    // damage changes the bytes in memory before they are written. objects counts what must remain
    // in the collection, and readWhole is what Read must answer.
    struct Case {
        const char* name;
        std::function<void(Tset&, std::string& dbfRows)> damage;
        int32_t objects; // objects made before the damage
        bool readWhole;
    };
    // Within a content the part count stands at 36, the point count at 40, the first part start at
    // 44 and the first coordinate at 48. In the .shx the entry of record r is at 100 + 8 * r, with
    // its length 4 bytes further on.
    const Case cases[] = {
        {"a header cut short", [](Tset& s, std::string&) { s.shp.resize(60); }, 0, false},
        {"an index header cut short", [](Tset& s, std::string&) { s.shx.resize(50); }, 0, false},
        {"the last record cut short", [](Tset& s, std::string&) { s.shp.resize(s.shp.size() - 9); },
         4, false},
        {"records cut off, the index listing them",
         [&](Tset& s, std::string&) { s.shp.resize(content(2)); }, 2, false},
        {"an index offset past the .shp",
         [&](Tset& s, std::string&) { setBE(s.shx, 100 + 8 * 2, 0x7FFFFFF0); }, 2, false},
        {"an index length of 2^31 words",
         [&](Tset& s, std::string&) { setBE(s.shx, 100 + 8 * 3 + 4, INT32_MIN); }, 3, false},
        {"a part count above the point count",
         [&](Tset& s, std::string&) { setLE(s.shp, content(1) + 36, 4); }, 1, false},
        {"a part count of 2^31 - 1",
         [&](Tset& s, std::string&) { setLE(s.shp, content(1) + 36, INT32_MAX); }, 1, false},
        {"a point count of 2^31",
         [&](Tset& s, std::string&) { setLE(s.shp, content(1) + 40, INT32_MIN); }, 1, false},
        {"a point count of 2^31 - 1",
         [&](Tset& s, std::string&) { setLE(s.shp, content(3) + 40, INT32_MAX); }, 3, false},
        {"part starts decreasing",
         [&](Tset& s, std::string&) {
             // Two parts of two points in all, starting at 1 and 0.
             setLE(s.shp, content(2) + 36, 2);
             // Two parts need two starts, at 44 and 48. The second one lies over the first
             // coordinate of the old layout, but the order of the starts must end the reading
             // before that matters.
             setLE(s.shp, content(2) + 40, 2);
             setLE(s.shp, content(2) + 44, 1);
             setLE(s.shp, content(2) + 48, 0);
         },
         2, false},
        {"a part start out of range",
         [&](Tset& s, std::string&) { setLE(s.shp, content(4) + 44, 7); }, 4, false},
        {"a negative part start", [&](Tset& s, std::string&) { setLE(s.shp, content(0) + 44, -1); },
         0, false},
        {"a coordinate that is not a number",
         [&](Tset& s, std::string&) {
             // A bad coordinate costs only its own record: the other four are read and Read
             // answers true, whereas a bad count or part start ends the reading.
             std::string nan;
             putD(nan, std::numeric_limits<double>::quiet_NaN());
             s.shp.replace(content(1) + 48, 8, nan);
         },
         4, true},
        {"a table whose record count lies",
         [&](Tset&, std::string& dbf) { setLE(dbf, 4, 1000000); }, 5, true},
        {"a table whose record count is negative",
         [&](Tset&, std::string& dbf) { setLE(dbf, 4, -5); }, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, so that the damage of one case does not carry over to the next. The table is
        // written afresh below for the same reason.
        Tset set = good;
        writeNames(dir() + "d.dbf", {"r0", "r1", "r2", "r3", "r4"});
        std::string dbf = slurp(dir() + "d.dbf");
        c.damage(set, dbf);
        writeBytes(dir() + "d.shp", set.shp);
        writeBytes(dir() + "d.shx", set.shx);
        writeBytes(dir() + "d.dbf", dbf);
        // Taken after the damage, so a file that was cut short also lowers the limit on
        // allocations.
        const std::size_t files = set.shp.size() + set.shx.size() + dbf.size();
        TgobArray g;
        TReadShp reader;
        // The maximum is reset before watching begins, and watching covers the call to Read alone.
        // Building the set and checking the results may allocate as they like.
        largestAllocation = 0;
        watching = true;
        const bool ok = reader.Read(g, dir() + "d.shp");
        watching = false;
        EXPECT_EQ(ok, c.readWhole) << reader.error;
        int32_t made = 0;
        for (int32_t i = 0; i < g.getcount(); ++i)
            made += g.slot(i) ? 1 : 0;
        EXPECT_EQ(made, c.objects);
        // Fixed working buffers aside, nothing larger than the files is allocated.
        EXPECT_LE(largestAllocation.load(), files + 64 * 1024);
        // A reading that stops at damage must say so, with the reader's own prefix on the last
        // message.
        if (!c.readWhole) {
            EXPECT_FALSE(reports.empty());
            EXPECT_TRUE(reports.back().starts_with("shape file error: ")) << reports.back();
        }
        reports.clear();
        // Area reading of the same set makes no object of a record it cannot decode: every
        // object it makes is the good record's line.
        TgobArray area;
        TReadShp areaReader;
        // A damaged header may keep the set from opening at all, and then there is nothing to
        // compare. A set that does open must refresh without failing.
        if (areaReader.Open(area, dir() + "d.shp")) {
            EXPECT_TRUE(areaReader.Refresh(-1e9, -1e9, 1e9, 1e9));
            for (int32_t i = 0; i < area.getcount(); ++i) {
                Tgob* gob = area.slot(i);
                ASSERT_NE(gob, nullptr);
                // uid gives the record number: for 3 the line must run through (3, 0), (4, 1) and
                // (5, 0).
                const double r = gob->uid;
                EXPECT_EQ(gob->xy, (TpolyXyValues{{{r, 0}, {r + 1, 1}, {r + 2, 0}}})) << r;
            }
        }
        reports.clear();
    }
}

TEST_F(ShpRead, ReadingTimeGrowsWithTheFile) {
    // Squares half a unit wide on a unit grid with 1000 to a row, so that no two touch and the
    // work for each record stays the same at both sizes.
    auto make = [&](const std::string& stem, int32_t n) {
        std::vector<std::string> contents;
        for (int32_t i = 0; i < n; ++i) {
            const double x = i % 1000;
            // The division of integers gives the row: record 2345 lies at x = 345, y = 2.
            const double y = i / 1000;
            contents.push_back(partsContent(
                5, {{{x, y}, {x, y + 0.5}, {x + 0.5, y + 0.5}, {x + 0.5, y}, {x, y}}}));
        }
        return writeSet(dir(), stem, 5, contents);
    };
    const std::string small = make("small", 4000);
    const std::string large = make("large", 16000);
    // A new collection and reader for each run, so no run starts with the objects of the one
    // before. As for the limit of 7 below: if a third of the small run's time grew with the
    // square, the ratio would be 2/3 * 4 + 1/3 * 16 = 8.
    auto read = [](const std::string& shp) {
        TgobArray g;
        TReadShp reader;
        EXPECT_TRUE(reader.Read(g, shp));
    };
    // Four times the records: about four times the time; a read with a part that grows as the
    // square of the records, even one a third of the whole at the smaller size, passes 7.
    expectTimeRatioBelow([&] { read(small); }, [&] { read(large); }, 7.0, 3,
                         "reading four times the records");
}

} // namespace
} // namespace qv::test

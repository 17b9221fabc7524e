// GeoPackage reading: the geometry blob decoders, the whole-file reader, the direct table layer
// and the VectorMap Local tile reader, against files that GDAL's ogr2ogr, Python's sqlite3 and
// struct, and our own writer make, with what GDAL and sqlite3 read from them as the judges.
#include "bitmap/RgnTestSupport.h"
#include "formats/TGpkgLayerDirect.h"
#include "formats/TreadGpKg.h"
#include "formats/Tvml.h"
#include "formats/TwriteGpkg.h"
#include "formats/r_gpkg.h"
#include "formats/r_vectors.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/base/Messages.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Application.h"
#include "storage/Tcolumns.h"
#include "storage/TsqlGuard.h"
#include "support/Programs.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <sys/resource.h>

namespace qv::test {
namespace {

// A blob written field by field, little- or big-endian.
struct Bytes {
    // The bytes in the order written. Nothing here checks that the counts match the values that
    // follow, so a test can build a blob that contradicts itself.
    std::vector<uint8_t> v;
    // Read at the time of each write, so set it before the first call. Changing it halfway mixes
    // byte orders in one blob, which WKB allows between a collection and its parts but not inside
    // one geometry.
    bool be = false;
    Bytes& u8(uint8_t b) {
        v.push_back(b);
        return *this;
    }
    // Appends four bytes picked out by shifts, so the result does not depend on the byte order of
    // the host. 27700 is 0x6C34: little-endian gives 34 6C 00 00, big-endian 00 00 6C 34.
    Bytes& u32(uint32_t x) {
        for (int i = 0; i < 4; ++i)
            v.push_back(static_cast<uint8_t>(x >> (8 * (be ? 3 - i : i))));
        return *this;
    }
    Bytes& d(double x) {
        // The bits are copied into an integer because shifts need one, and memcpy does that
        // without breaking the aliasing rules. NaN payloads and negative zero pass through
        // unchanged.
        uint64_t u = 0;
        std::memcpy(&u, &x, 8);
        for (int i = 0; i < 8; ++i)
            v.push_back(static_cast<uint8_t>(u >> (8 * (be ? 7 - i : i))));
        return *this;
    }
    // "GP", version 0, flags (byte order, envelope code), srs 27700, and the envelope's values.
    Bytes& header(int envCode, std::initializer_list<double> env = {}) {
        // Bit 0 of the flags is set for little-endian and the envelope code sits in the three bits
        // above it: code 1 gives 3 little-endian and 2 big-endian. The code is not checked against
        // the number of values in env, so the caller must keep the two in step or append the
        // values itself, as squareBlob does.
        v.insert(v.end(), {'G', 'P', 0, static_cast<uint8_t>((be ? 0 : 1) | (envCode << 1))});
        u32(27700);
        for (double x : env)
            d(x);
        return *this;
    }
    // The five bytes that open a WKB geometry. Inside a multi geometry each part has its own, so
    // the tests call this once for the whole and once more for each part.
    Bytes& type(uint32_t code) { return u8(be ? 0 : 1).u32(code); }
};

Txyvalues ring(std::initializer_list<xyrec> points) {
    return Txyvalues(points);
}

// Both rings are closed, with 5 and 4 points. Four is enough for decodeGeom to keep a ring without
// being asked for all of them, so this value survives a round trip in either mode.
const TpolyXyValues kSquareWithHole{
    ring({{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}),
    ring({{2, 2}, {4, 2}, {2, 4}, {2, 2}}),
};

// A polygon blob of kSquareWithHole with the given WKB type code, header envelope code and
// byte order; every point carries `extra` values after x and y.
std::vector<uint8_t> squareBlob(uint32_t code, int envCode, bool be, int extra) {
    Bytes b;
    b.be = be;
    std::vector<double> env = {0, 10, 0, 10};
    // The envelope's length follows from its code: 0 has no values, 1 has four, 2 and 3 have six,
    // 4 has eight, which is 0, 32, 48 or 64 bytes. The x and y ranges come first and 0.5 fills the
    // rest. A decoder that took the wrong length would look for the geometry in the wrong place.
    env.resize(envCode == 0 ? 0 : envCode == 1 ? 4 : envCode == 4 ? 8 : 6, 0.5);
    // Only the fixed eight bytes are written here. The loop below adds the values, because
    // header() takes an initializer list and this count is known only at run time.
    b.header(envCode);
    for (double x : env)
        b.d(x);
    b.type(code).u32(2);
    for (const Txyvalues& r : kSquareWithHole) {
        b.u32(static_cast<uint32_t>(r.size()));
        for (const xyrec& p : r) {
            b.d(p.x).d(p.y);
            // The number of extras has to agree with the type code: one for Z or M, two for both.
            // A decoder that failed to skip them would take a 7 for the next point's x.
            for (int k = 0; k < extra; ++k)
                b.d(7);
        }
    }
    return b.v;
}

// Ten significant digits, the same format the Python side uses for its coordinates, so that the
// two texts can be compared directly. 98765.25 stays "98765.25", while differences in the last
// bits of a double disappear.
std::string fmt(double x) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.10g", x);
    return buf;
}

// Gives each ring as a bracketed list, for example "(0 0,3 4,3 10)", with rings following one
// another without a separator. No rings give an empty string, while a ring without points gives
// "()".
std::string ringsText(const TpolyXyValues& rings) {
    std::string s;
    for (const Txyvalues& r : rings) {
        s += "(";
        for (size_t i = 0; i < r.size(); ++i)
            s += (i ? "," : "") + fmt(r[i].x) + " " + fmt(r[i].y);
        s += ")";
    }
    return s;
}

class GpkgReadTest : public RgnFixture {
protected:
    void SetUp() override {
        // The base has to run first, because home and os are used right after it.
        RgnFixture::SetUp();
        os->epsgDir = home->path() + "epsg/";
        std::filesystem::create_directories(os->epsgDir);
    }

    // The name is appended without a separator, so the folder's path has to end in one.
    std::string path(const std::string& name) const { return home->path() + name; }

    // Runs a program in the test's folder; its output, errors included.
    std::string run(const std::vector<std::string>& args, int* status = nullptr) const {
        // One log serves all the runs of a test. It is removed first so that a program that fails
        // to start cannot appear to have printed what the one before it did.
        const std::string log = path("program.log");
        std::filesystem::remove(log);
        const int rc = runProgram(args, log);
        if (status)
            *status = rc;
        return slurp(log);
    }

    // Python with the blob builder imported, run in the test's folder.
    std::string python(const std::string& code) const {
        // Without the variable the folder is relative to the working directory, so the tests then
        // have to be started where tests/data can be found.
        const char* data = std::getenv("QV_TEST_DATA");
        const std::string script = path("script.py");
        // The stream is a temporary that is destroyed at the end of this statement, so the script
        // is flushed and closed before Python opens it. Each call overwrites the script of the
        // last. The chdir lets the snippets use bare file names, and the paths stand inside single
        // quotes, so they must not contain one.
        std::ofstream(script) << "import os, sys, sqlite3, struct, random, hashlib\n"
                              << "sys.path.insert(0, "
                              << "'" << (data ? data : "tests/data")
                              << "/gpkg')\nfrom gpkg_build import *\nos.chdir('" << home->path()
                              << "')\n"
                              << code;
        int rc = 0;
        std::string out = run({"/usr/bin/python3", script}, &rc);
        // A non-fatal check, since ASSERT macros work only in functions that return void. The
        // caller therefore goes on with whatever was printed, and the failure message carries the
        // Python traceback because errors go to the same log.
        EXPECT_EQ(rc, 0) << out;
        return out;
    }

    // The returned text ends with the newline that print adds, so compare it with another result
    // of this method and not with a bare digest.
    std::string sha256(const std::string& file) const {
        return python("print(hashlib.sha256(open('" + file + "', 'rb').read()).hexdigest())");
    }
};

// ---- Blob decoders.

TEST_F(GpkgReadTest, OurOwnBlobsDecodeBackAndRingFiltersDiffer) {
    TgobArray g;
    Tgob* pt = g.add(obPoint, TpolyXyValues{ring({{412345.5, 98765.25}})});
    const std::vector<uint8_t> point = r_gpkg::geomBlob(*pt, obPoint, 27700);
    // 8 bytes of header, 1 of byte order, 4 of type and 16 for x and y make 29, which leaves no
    // room for an envelope: the writer omits it for points.
    ASSERT_EQ(point.size(), 29U);
    TpolyXyValues out;
    ASSERT_TRUE(r_gpkg::decodeGeom(obPoint, out, point));
    EXPECT_EQ(ringsText(out), "(412345.5 98765.25)");
    // Texts are stored as points, so the same blob has to be accepted for a text table.
    ASSERT_TRUE(r_gpkg::decodeGeom(obText, out, point));

    Tgob* poly = g.add(obPolygon, kSquareWithHole);
    const std::vector<uint8_t> polygon = r_gpkg::geomBlob(*poly, obPolygon, 27700);
    // Here an envelope is present: 8 + 32 for the header, 9 for byte order, type and ring count, 4
    // + 5 * 16 = 84 for the outer ring and 4 + 4 * 16 = 68 for the hole, 201 in all.
    ASSERT_EQ(polygon.size(), 201U);
    ASSERT_TRUE(r_gpkg::decodeGeom(obPolygon, out, polygon));
    // Equality also shows that the rings replace what the vector held, since the point from above
    // was still in it.
    EXPECT_EQ(out, kSquareWithHole);

    // A second ring of 3 points: dropped by the single decoder, kept when all rings are asked.
    Tgob* thin =
        g.add(obPolygon, TpolyXyValues{kSquareWithHole[0], ring({{1, 1}, {2, 1}, {1, 1}})});
    const std::vector<uint8_t> thinBlob = r_gpkg::geomBlob(*thin, obPolygon, 27700);
    ASSERT_TRUE(r_gpkg::decodeGeom(obPolygon, out, thinBlob));
    EXPECT_EQ(out, TpolyXyValues{kSquareWithHole[0]});
    ASSERT_TRUE(r_gpkg::decodeGeom(obPolygon, out, thinBlob, true));
    EXPECT_EQ(out.size(), 2U);

    // Lines decode for the line kinds, centrelines included.
    Tgob* lane = g.add(obLine, TpolyXyValues{ring({{0, 0}, {3, 4}, {3, 10}})});
    const std::vector<uint8_t> line = r_gpkg::geomBlob(*lane, obLine, 27700);
    for (int32_t kind : {obLine, 200, 201}) {
        // Emptied on every pass, so that a call that returned true without writing could not pass
        // on the rings of the kind before.
        out.clear();
        ASSERT_TRUE(r_gpkg::decodeGeom(kind, out, line)) << kind;
        EXPECT_EQ(ringsText(out), "(0 0,3 4,3 10)");
    }
}

TEST_F(GpkgReadTest, MultiGeometriesDecodeIntoTheirParts) {
    // Two polygons, the second with two rings; then a part of no rings among two others.
    Bytes b;
    // Written by hand instead of by our writer, so that a mistake shared by writer and decoder
    // cannot cancel out. WKB type 6 is a multipolygon and 3 the polygon that each part declares
    // again for itself.
    b.header(1, {0, 30, 0, 30}).type(6).u32(2);
    b.type(3).u32(1).u32(4).d(0).d(0).d(1).d(0).d(1).d(1).d(0).d(0);
    b.type(3).u32(2).u32(4).d(20).d(20).d(30).d(20).d(30).d(30).d(20).d(20);
    // This ring has only three points. decodeMultiGeom keeps it without being asked, whereas
    // decodeGeom drops such a ring unless its last argument is true.
    b.u32(3).d(21).d(21).d(22).d(21).d(21).d(21);
    TpolyPolyXYvalues parts;
    ASSERT_TRUE(r_gpkg::decodeMultiGeom(obMultipolygon, parts, b.v));
    ASSERT_EQ(parts.size(), 2U);
    EXPECT_EQ(parts[0].size(), 1U);
    EXPECT_EQ(parts[1].size(), 2U);
    EXPECT_EQ(ringsText(parts[1]), "(20 20,30 20,30 30,20 20)(21 21,22 21,21 21)");

    Bytes e;
    e.header(1, {0, 9, 0, 9}).type(6).u32(3);
    e.type(3).u32(1).u32(4).d(0).d(0).d(1).d(0).d(1).d(1).d(0).d(0);
    // Nine bytes and no rings. The decoder has to step over exactly these to find the third
    // polygon.
    e.type(3).u32(0);
    e.type(3).u32(1).u32(4).d(8).d(8).d(9).d(8).d(9).d(9).d(8).d(8);
    ASSERT_TRUE(r_gpkg::decodeMultiGeom(obMultipolygon, parts, e.v));
    ASSERT_EQ(parts.size(), 3U);
    // The empty part keeps its place, so a part's index in the result is still its index in the
    // blob.
    EXPECT_TRUE(parts[1].empty());
    EXPECT_EQ(ringsText(parts[2]), "(8 8,9 8,9 9,8 8)");

    Bytes pts;
    // Type 4 is a multipoint. Each point is a full geometry with its own byte order and type, 21
    // bytes, and not a bare pair of coordinates.
    pts.header(1, {1, 3, 2, 4}).type(4).u32(2).type(1).d(1).d(2).type(1).d(3).d(4);
    ASSERT_TRUE(r_gpkg::decodeMultiGeom(obMultipoint, parts, pts.v));
    ASSERT_EQ(parts.size(), 2U);
    EXPECT_EQ(ringsText(parts[1]), "(3 4)");
    // A part count of 0 is no geometry; a part of another type is none either.
    Bytes none;
    none.header(1, {0, 0, 0, 0}).type(6).u32(0);
    EXPECT_FALSE(r_gpkg::decodeMultiGeom(obMultipolygon, parts, none.v));
    EXPECT_FALSE(r_gpkg::decodeMultiGeom(obMultiline, parts, pts.v));
    EXPECT_EQ(parts.size(), 2U) << "a failed decoding leaves the parts as they were";
}

// Every byte order, envelope size and Z/M variant of the same polygon decodes the same.
TEST_F(GpkgReadTest, ByteOrdersEnvelopesAndDimensionsAllDecodeToTheSameRings) {
    // A WKB type code together with the number of values each point has beyond x and y. The two
    // must agree, or the blob is malformed instead of being a variant.
    struct Case {
        uint32_t code;
        int extra;
    };
    // Two conventions for the same thing. One adds 1000 for Z, 2000 for M and 3000 for both; the
    // other sets the top bit for Z and the next one for M. With two byte orders and five envelope
    // codes this makes 2 * 5 * 7 = 70 blobs.
    const Case variants[] = {{3, 0},           {1003, 1},        {2003, 1},       {3003, 2},
                             {0x80000003U, 1}, {0x40000003U, 1}, {0xC0000003U, 2}};
    for (bool be : {false, true})
        for (int env = 0; env <= 4; ++env)
            for (const Case& c : variants) {
                TpolyXyValues out;
                ASSERT_TRUE(
                    r_gpkg::decodeGeom(obPolygon, out, squareBlob(c.code, env, be, c.extra)))
                    << be << " " << env << " " << c.code;
                EXPECT_EQ(out, kSquareWithHole) << be << " " << env << " " << c.code;
            }
}

TEST_F(GpkgReadTest, DamagedOrMismatchedBlobsAreNoGeometry) {
    // Little-endian with a four-value envelope, which fixes the offsets edited below: 40 for the
    // byte order, 41 to 44 for the type, 45 to 48 for the ring count, 49 to 52 for the first
    // ring's point count.
    const std::vector<uint8_t> good = squareBlob(3, 1, false, 0);
    // Starts with a recognisable point, so that the comparison with `before` at the end can tell
    // whether any of the failed calls touched it.
    TpolyXyValues out{ring({{5, 5}})};
    const TpolyXyValues before = out;
    // Every truncation, including the empty blob.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(r_gpkg::decodeGeom(obPolygon, out, std::span(good.data(), n))) << n;
    std::vector<uint8_t> huge = good;
    huge[45] = 0; // the ring count (after header, envelope, byte order and type): 2^31
    huge[46] = 0;
    huge[47] = 0;
    huge[48] = 0x80;
    std::vector<uint8_t> hugeRing = good;
    // Only the top byte changes, so the count goes from 5 to 0x80000005. At 16 bytes a point, that
    // product cut to 32 bits is 80, the ring's true length, so a size check done in 32 bits would
    // accept it.
    hugeRing[52] = 0x80; // the first ring's point count
    std::vector<uint8_t> emptyFlag = good;
    // Bit 4 of the flags declares the geometry empty. The polygon behind it is still complete, so
    // the flag alone has to decide.
    emptyFlag[3] |= 0x10;
    std::vector<uint8_t> badEnvelope = good;
    // Envelope codes stop at 4. For 5 no length is defined, so there is no telling where the
    // geometry begins.
    badEnvelope[3] = 1 | (5 << 1);
    std::vector<uint8_t> notGp = good;
    notGp[0] = 'X';
    Bytes zeroLine;
    // Complete and well formed, but a line without points has nothing to draw, so it is refused
    // like a damaged one.
    zeroLine.header(1, {0, 0, 0, 0}).type(2).u32(0);
    Bytes nan;
    // WKB has no count in a point, so an empty point is written with NaN for both coordinates.
    nan.header(0).type(1).d(std::nan("")).d(std::nan(""));
    for (const std::vector<uint8_t>* bad : {&huge, &hugeRing, &emptyFlag, &badEnvelope, &notGp})
        EXPECT_FALSE(r_gpkg::decodeGeom(obPolygon, out, *bad));
    EXPECT_FALSE(r_gpkg::decodeGeom(obLine, out, zeroLine.v));
    EXPECT_FALSE(r_gpkg::decodeGeom(obPoint, out, nan.v));
    // A polygon body in a line or point table, and a table of an unknown kind.
    EXPECT_FALSE(r_gpkg::decodeGeom(obLine, out, good));
    EXPECT_FALSE(r_gpkg::decodeGeom(obPoint, out, good));
    // 0 is what geomType returns for a name it does not know.
    EXPECT_FALSE(r_gpkg::decodeGeom(0, out, good));
    EXPECT_EQ(out, before);
    TpolyPolyXYvalues parts;
    EXPECT_FALSE(r_gpkg::decodeMultiGeom(obMultipolygon, parts, huge));
}

TEST_F(GpkgReadTest, GeometryTypeNamesAreMatchedExactly) {
    // Both general names give the same code, and a name in another case gives 0, as does the empty
    // string. A caller has to treat 0 as an unknown type and not as a kind of geometry.
    const std::pair<const char*, int32_t> cases[] = {
        {"POINT", 1},
        {"LINESTRING", 2},
        {"POLYGON", 6},
        {"MULTIPOINT", 10},
        {"MULTILINESTRING", 11},
        {"MULTIPOLYGON", 12},
        {"GEOMETRY", 7},
        {"GEOMETRYCOLLECTION", 7},
        {"Polygon", 0},
        {"Geometry", 0},
        {"", 0},
    };
    for (const auto& [name, code] : cases)
        EXPECT_EQ(r_gpkg::geomType(name), code) << name;
}

TEST_F(GpkgReadTest, BoundsLeaveOutRowsWithoutExtents) {
    // Four different values, so that the check after the failed call notices any of them being
    // overwritten or swapped.
    double a = 1, b = 2, c = 3, d = 4;
    EXPECT_FALSE(r_gpkg::gpkgBounds(path("missing.gpkg"), a, b, c, d));
    EXPECT_EQ(std::vector<double>({a, b, c, d}), std::vector<double>({1, 2, 3, 4}));
    // The extents given here have nothing to do with the polygons, which span 0 to 5. The result
    // can therefore come only from the contents table and not from the geometry.
    python("db = create('b.gpkg')\n"
           "p = ('Polygon', [[(0,0),(0,5),(5,5),(0,0)]])\n"
           "add_table(db, 'a', 'POLYGON', [], [(1, blob(*p), bbox(*p))], extent=(10,20,30,40))\n"
           "add_table(db, 'b', 'POLYGON', [], [(1, blob(*p), bbox(*p))], extent=None)\n"
           "add_table(db, 'c', 'POLYGON', [], [(1, blob(*p), bbox(*p))], extent=(5,25,35,45))\n"
           "db.commit()\n"
           "db = create('n.gpkg')\n"
           "add_table(db, 'b', 'POLYGON', [], [(1, blob(*p), bbox(*p))], extent=None)\n"
           "db.commit()\n");
    ASSERT_TRUE(r_gpkg::gpkgBounds(path("b.gpkg"), a, b, c, d));
    // The smallest minimum and the largest maximum over tables 'a' and 'c': min(10, 5), min(20,
    // 25), max(30, 35), max(40, 45). Had the NULLs of 'b' been taken as 0, both minima would be 0.
    EXPECT_EQ(std::vector<double>({a, b, c, d}), std::vector<double>({5, 20, 35, 45}));
    EXPECT_FALSE(r_gpkg::gpkgBounds(path("n.gpkg"), a, b, c, d));
}

// ---- The whole-file reader against GDAL.

// The features of a file as lines "table|fid|values|rings", one line per part, sorted: what
// GDAL's Python bindings read (theirs), and what we read (ours).
class GpkgOgrTest : public GpkgReadTest {
protected:
    // Multi geometries are split into parts and flattened to two dimensions, because our reader
    // makes one object per part and keeps x and y. Fields whose names start with qv_ and features
    // without geometry are left out, since ours() has neither. A geometry with no children, such
    // as a line, counts as its own single ring. The file name goes into a single-quoted Python
    // literal.
    std::string theirs(const std::string& file) {
        return python(
            "from osgeo import ogr\n"
            "ogr.UseExceptions()\n"
            "ds = ogr.Open('" +
            file +
            "')\n"
            "out = []\n"
            "def f(x): return '%.10g' % x\n"
            "def rings(g):\n"
            "    n = g.GetGeometryCount()\n"
            "    rs = [g.GetGeometryRef(i) for i in range(n)] if n else [g]\n"
            "    return ''.join('(' + ','.join(f(r.GetX(i)) + ' ' + f(r.GetY(i)) for i in "
            "range(r.GetPointCount())) + ')' for r in rs)\n"
            "for li in range(ds.GetLayerCount()):\n"
            "    L = ds.GetLayer(li)\n"
            "    for ft in L:\n"
            "        g = ft.GetGeometryRef()\n"
            "        if g is None or g.IsEmpty(): continue\n"
            "        d = ft.GetDefnRef()\n"
            "        vals = ';'.join(d.GetFieldDefn(i).GetName() + '=' + ('' if "
            "ft.IsFieldNull(i) else ft.GetFieldAsString(i)) for i in range(ft.GetFieldCount()) "
            "if not d.GetFieldDefn(i).GetName().startswith('qv_'))\n"
            "        flat = ogr.ForceTo(g.Clone(), ogr.GT_Flatten(g.GetGeometryType()))\n"
            "        multi = ogr.GT_Flatten(g.GetGeometryType()) in (4, 5, 6)\n"
            "        parts = [flat.GetGeometryRef(i) for i in range(flat.GetGeometryCount())] "
            "if multi else [flat]\n"
            "        for p in parts:\n"
            "            out.append('%s|%d|%s|%s' % (L.GetName(), ft.GetFID(), vals, rings(p)))\n"
            "print('\\n'.join(sorted(out)))\n");
    }

    std::string ours(const std::string& file) {
        TreadGpKg reader;
        EXPECT_TRUE(reader.setname(file));
        TgobArray g;
        EXPECT_TRUE(reader.read(g));
        std::vector<std::string> lines;
        for (int32_t i = 0; i < g.getcount(); ++i) {
            Tgob* gob = g.getItem(i);
            // An object's groupId is the index of its table in the reader, which is how the
            // table's name and its own columns are found again after everything has been read into
            // one collection.
            const TtableRec* t = reader.getTable(gob->groupId);
            std::string vals;
            // Looked up by name, because the collection's columns are merged from all the tables
            // and a column's position there differs from its position in its own table.
            for (const TgpkgColumn& c : t->columns)
                vals += (vals.empty() ? "" : ";") + c.name + "=" +
                        gob->rawValue(g.getColumns().indexOf(std::string_view(c.name)));
            lines.push_back(t->name + "|" + gob->fid + "|" + vals + "|" + ringsText(gob->xy));
        }
        // Both sides are sorted because the order of objects is not under test here. Every line,
        // the last included, ends in a newline, which matches what Python's print adds after the
        // joined lines.
        std::sort(lines.begin(), lines.end());
        std::string s;
        for (const std::string& l : lines)
            s += l + "\n";
        return s;
    }

    // A failed ASSERT leaves this helper but not the test that called it. The test goes on, and
    // later checks may fail only because a layer is absent.
    void ogr2ogr(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"ogr2ogr"};
        all.insert(all.end(), args.begin(), args.end());
        int rc = 0;
        const std::string out = run(all, &rc);
        ASSERT_EQ(rc, 0) << out;
    }
};

TEST_F(GpkgOgrTest, FilesWrittenByOgr2ogrReadAsGdalReadsThem) {
    // The middle feature has no geometry but still takes feature id 2, so the last one is expected
    // as points|3. Its null "n" has to come out as an empty value, and the apostrophes must
    // survive.
    std::ofstream(path("mixed.geojson")) << R"({"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"name": "well", "n": 3, "r": 2.5},
  "geometry": {"type": "Point", "coordinates": [412345.5, 98765.25]}},
 {"type": "Feature", "properties": {"name": "nowhere", "n": 4, "r": 0.5}, "geometry": null},
 {"type": "Feature", "properties": {"name": "O'Brien's", "n": null, "r": 1.25},
  "geometry": {"type": "Point", "coordinates": [10.5, 20.5]}}]})";
    // A single and a multiple line in one source. The layer is created as MULTILINESTRING, so both
    // are stored as multi geometries and the first has just one part.
    std::ofstream(path("lines.geojson")) << R"({"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"road": "A1"},
  "geometry": {"type": "LineString", "coordinates": [[0, 0], [10, 5], [20, 5.5]]}},
 {"type": "Feature", "properties": {"road": "B2"},
  "geometry": {"type": "MultiLineString", "coordinates": [[[0, 1], [2, 3]], [[4, 5], [6, 7]]]}}]})";
    // The qv_note column belongs to someone else but begins with the prefix of our own columns.
    // The features cover a hole, a two-part polygon whose second part has a hole, and a polygon
    // without coordinates.
    std::ofstream(path("polys.geojson")) << R"({"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"field": "north", "qv_note": "theirs"},
  "geometry": {"type": "Polygon", "coordinates": [[[0, 0], [0, 100], [100, 100], [100, 0], [0, 0]],
   [[10, 10], [20, 10], [20, 20], [10, 20], [10, 10]]]}},
 {"type": "Feature", "properties": {"field": "pair", "qv_note": "x"},
  "geometry": {"type": "MultiPolygon", "coordinates": [
   [[[200, 200], [200, 300], [300, 300], [300, 200], [200, 200]]],
   [[[400, 400], [400, 450], [450, 450], [450, 400], [400, 400]],
    [[410, 410], [420, 410], [420, 420], [410, 420], [410, 410]]]]}},
 {"type": "Feature", "properties": {"field": "empty", "qv_note": "y"},
  "geometry": {"type": "Polygon", "coordinates": []}}]})";
    std::ofstream(path("z.geojson")) << R"({"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"h": 1},
  "geometry": {"type": "Polygon", "coordinates": [[[0, 0, 5], [0, 1, 6], [1, 1, 7], [0, 0, 5]]]}}]})";

    const std::string a = path("a.gpkg");
    // This first call creates the file. The ones after it need -update, which adds a layer to it.
    ogr2ogr({"-f", "GPKG", a, path("mixed.geojson"), "-nln", "points"});
    ogr2ogr({"-update", a, path("lines.geojson"), "-nln", "lines", "-nlt", "MULTILINESTRING"});
    ogr2ogr({"-update", a, path("polys.geojson"), "-nln", "polys", "-nlt", "MULTIPOLYGON"});
    // The same polygons with another name for the geometry column and no spatial index, and a
    // space in the table's name. The two-part feature is filtered out because this layer is
    // declared as plain POLYGON.
    ogr2ogr({"-update", a, path("polys.geojson"), "-nln", "plain polys", "-nlt", "POLYGON",
             "-where", "field <> 'pair'", "-lco", "GEOMETRY_NAME=geometry", "-lco",
             "SPATIAL_INDEX=NO"});
    for (const char* dim : {"XYZ", "XYM", "XYZM"})
        ogr2ogr({"-update", a, path("z.geojson"), "-nln", std::string("dim ") + dim, "-dim", dim,
                 "-nlt", "POLYGON"});
    const std::string mine = ours(a);
    EXPECT_EQ(mine, theirs(a));
    // Expected lines spelled out as well, since the comparison with GDAL alone would also hold if
    // both sides read too little. Field 'pair' is looked for by its second part, and the measured
    // layer by its plain x and y.
    for (const char* want : {"points|1|name=well;n=3;r=2.5|(412345.5 98765.25)",
                             "points|3|name=O'Brien's;n=;r=1.25|(10.5 20.5)",
                             "polys|2|field=pair|(400 400,400 450,450 450,450 400,400 400)"
                             "(410 410,420 410,420 420,410 420,410 410)",
                             "lines|2|road=B2|(4 5,6 7)", "dim XYZM|1|h=1|(0 0,0 1,1 1,0 0)",
                             "plain polys|1|field=north|"})
        EXPECT_NE(mine.find(want), std::string::npos) << want << "\n" << mine;
    EXPECT_EQ(mine.find("nowhere"), std::string::npos) << "a row without geometry makes no object";

    // Without the metadata table the own columns are left out; bounds come from the geometry.
    TgobArray g;
    ASSERT_TRUE(r_formats::getGpkg(g, a)) << r_formats::lasterror;
    EXPECT_LT(g.getColumns().indexOf(std::string_view("qv_note")), 0);
    EXPECT_EQ(g.x1, 0);
    EXPECT_EQ(g.y2, 98765.25);

    // NULL extents in the contents table change nothing but the file's overall bounds.
    python("db = sqlite3.connect('" + a +
           "')\n"
           "db.execute('UPDATE gpkg_contents SET min_x = NULL, max_y = NULL')\n"
           "db.commit()\n");
    EXPECT_EQ(ours(a), mine);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Two of the four extents are still present in every row, but a row with any of them NULL does
    // not count, which leaves no row at all.
    EXPECT_FALSE(r_gpkg::gpkgBounds(a, x1, y1, x2, y2));
}

// Files our writer made come back with what the own columns keep.
TEST_F(GpkgReadTest, FilesWeWroteReadBackWithTheirOwnFields) {
    TgobArray g;
    // The one column a user would see. The captions, ids, styles and label positions set below go
    // into columns of our own and must not turn up beside it after reading.
    g.addColumn("Name", "", 1);
    Tgob* field = g.add(obPolygon, kSquareWithHole);
    field->setRawValue(0, "O'Brien's field");
    field->fcaption = "Field one";
    field->fid = "F1";
    field->styleNumber = 7;
    field->labelx = 3.5;
    field->labely = 4.25;
    field->tipx = 8;
    field->tipy = 9;
    field->labelRotation = 15;
    // Added before the line on purpose: the reader returns objects table by table, so this text
    // comes back last.
    Tgob* text = g.add(obText, TpolyXyValues{ring({{5, 6}})});
    text->fcaption = "Hill";
    text->fid = "T9";
    text->textheight = 2.5;
    text->textrotation = 30;
    text->setHjustify(2);
    text->setVjustify(8);
    text->styleNumber = 3;
    Tgob* lane = g.add(obLine, TpolyXyValues{ring({{0, 0}, {30, 40}})});
    lane->fcaption = "Lane";
    lane->fid = "L2";
    const std::string file = path("own.gpkg");
    ASSERT_TRUE(r_formats::writeGpkg(g, 27700, file, false)) << r_formats::lasterror;

    TgobArray back;
    int32_t epsg = 0;
    // Passed in empty, so it selects every table and is filled with their names, each tagged with
    // its kind of object. A list that already has names works as a selection instead, as at the
    // end of this test.
    plat::TStringList tables;
    ASSERT_TRUE(r_formats::getGpkg(back, epsg, file, &tables)) << r_formats::lasterror;
    EXPECT_EQ(epsg, 27700);
    ASSERT_EQ(tables.count(), 3);
    EXPECT_EQ(tables[2], "Text_1");
    EXPECT_EQ(tables.tag(2), obText);
    ASSERT_EQ(back.getcount(), 3);
    // Still the one column that was added: the columns of our own have been taken back into the
    // objects' fields.
    EXPECT_EQ(back.getColumns().count(), 1);
    // Polygons, then lines, then points and texts.
    Tgob* p = back.getItem(0);
    EXPECT_EQ(p->obType(), obPolygon);
    EXPECT_EQ(p->xy, kSquareWithHole);
    EXPECT_EQ(p->rawValue(0), "O'Brien's field");
    EXPECT_EQ(p->caption(), "Field one");
    EXPECT_EQ(p->getid(), "F1");
    EXPECT_EQ(p->styleNumber, 7);
    EXPECT_EQ(std::vector<double>({p->labelx, p->labely, p->tipx, p->tipy, p->labelRotation}),
              std::vector<double>({3.5, 4.25, 8, 9, 15}));
    EXPECT_EQ(back.getItem(1)->obType(), obLine);
    EXPECT_EQ(back.getItem(1)->caption(), "Lane");
    Tgob* t = back.getItem(2);
    EXPECT_EQ(t->obType(), obText);
    EXPECT_EQ(t->caption(), "Hill");
    EXPECT_EQ(t->getid(), "T9");
    EXPECT_EQ(t->textheight, 2.5);
    EXPECT_EQ(t->textrotation, 30);
    EXPECT_EQ(t->hJustify(), 2);
    EXPECT_EQ(t->vJustify(), 8);
    EXPECT_EQ(t->styleNumber, 3);
    EXPECT_EQ(ringsText(t->xy), "(5 6)");

    // A list of names reads those tables only.
    plat::TStringList one;
    one.add("Line_1");
    ASSERT_TRUE(r_formats::getGpkg(back, epsg, file, &one));
    // One object and not four, so a read replaces what the collection held.
    ASSERT_EQ(back.getcount(), 1);
    EXPECT_EQ(back.getItem(0)->caption(), "Lane");
}

TEST_F(GpkgReadTest, TablesSplitMultiPartsJoinSchemasAndKnowTexts) {
    // One table of each sort that matters: a multipolygon row that becomes two objects, a line
    // table sharing one column name with it, two point tables whose names differ in how "text" is
    // written, and a table open to any geometry.
    python(
        "p = ('Polygon', [[(0,0),(0,5),(5,5),(5,0),(0,0)]])\n"
        "two = ('MultiPolygon', [[[(0,0),(0,1),(1,1),(1,0),(0,0)]], "
        "[[(5,5),(5,6),(6,6),(6,5),(5,5)]]])\n"
        "l = ('LineString', [(0,0),(9,9)])\n"
        "pt = ('Point', (3,4))\n"
        "db = create('t.gpkg')\n"
        "add_table(db, 'fields', 'MULTIPOLYGON', [('name','TEXT'),('area','REAL')], "
        "[(1, blob(*two), bbox(*two), 'pair', 2.5)])\n"
        "add_table(db, 'tracks', 'LINESTRING', [('name','TEXT'),('length','REAL')], "
        "[(1, blob(*l), bbox(*l), 'track', 12.75)])\n"
        "add_table(db, 'SiteText', 'POINT', [('name','TEXT')], [(1, blob(*pt), bbox(*pt), 'a')])\n"
        "add_table(db, 'roadtext', 'POINT', [('name','TEXT')], [(1, blob(*pt), bbox(*pt), 'b')])\n"
        "add_table(db, 'odd', 'GEOMETRY', [('name','TEXT')], [(1, blob(*p), bbox(*p), 'c')])\n"
        "db.commit()\n"
        "db = create('gp11.gpkg', appid=0x47503131)\n"
        "add_table(db, 'x', 'POLYGON', [], [(1, blob(*p), bbox(*p))])\n"
        "db.commit()\n");
    TreadGpKg reader;
    ASSERT_TRUE(reader.setname(path("t.gpkg")));
    ASSERT_EQ(reader.fcount(), 5);
    // Both are POINT tables, and the name decides: 'SiteText' holds texts, while 'roadtext', in
    // lower case, holds ordinary points.
    EXPECT_EQ(reader.getTable(2)->obType, obText);
    EXPECT_EQ(reader.getTable(3)->obType, obPoint);
    EXPECT_EQ(reader.getTable(4)->obType, r_gpkg::obAnyGeometry);
    TgobArray g;
    // The list holds indexes of tables as getTable takes them, not names.
    ASSERT_TRUE(reader.read(g, {0, 1}));
    std::string names;
    for (int32_t i = 0; i < g.getColumns().count(); ++i)
        names += g.getColumns().getnames()[i] + ",";
    // The two tables share 'name', which appears once; 'length' is added after the columns of the
    // first table. It is therefore column 2 in the collection although it is the second column of
    // its own table.
    EXPECT_EQ(names, "name,area,length,");
    ASSERT_EQ(g.getcount(), 3);
    // Each part of the multipolygon is an object of its own and carries the complete values of the
    // row it came from.
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(g.getItem(i)->obType(), obPolygon);
        EXPECT_EQ(g.getItem(i)->rawValue(0), "pair");
        EXPECT_EQ(g.getItem(i)->rawValue(1), "2.5");
    }
    EXPECT_EQ(ringsText(g.getItem(1)->xy), "(5 5,5 6,6 6,6 5,5 5)");
    // The bounds are those of this part. Taken from the row as a whole, the minimum x would be 0.
    EXPECT_EQ(g.getItem(1)->x1.value(), 5);
    EXPECT_EQ(g.getItem(2)->rawValue(2), "12.75");
    // All five tables: two objects from the multipolygon and one from each of the other four make
    // six. The three objects of the read before are gone, not added to.
    ASSERT_TRUE(reader.read(g));
    EXPECT_EQ(g.getcount(), 6) << "a table of any geometry reads each row by its own kind";

    TgobArray kept;
    // Something to lose, so that a refused file that cleared the collection before checking would
    // be noticed.
    kept.addPoint(1, 1);
    EXPECT_FALSE(r_formats::getGpkg(kept, path("gp11.gpkg")));
    EXPECT_EQ(kept.getcount(), 1) << "a refused file leaves the collection as it was";
    EXPECT_FALSE(r_formats::getGpkg(kept, path("missing.gpkg")));
}

// Tables of many rows are made into objects while their next rows are read: the objects still
// come in row order, each with its own row's id, values and own fields, and the rows left out
// are counted. Another writer's table (islands as multipolygons, rows without geometry or with
// a damaged one among them) and a table this program wrote, both of some thousands of rows.
TEST_F(GpkgReadTest, ManyRowsReadInRowOrderEachWithItsOwnRowsValues) {
    // Python predicts the lines and the warning while it builds the rows. Row 15 is two polygons,
    // so it gives "15 150 n15 7.5 0" and "15 150 n15 7.5 5". The test for no geometry comes before
    // the one for damage, so row 38, which fits both, counts as having none. That makes 429 rows
    // without geometry and 234 damaged ones.
    const std::string expected = python(
        "rows, want, none, bad = [], [], 0, 0\n"
        "for i in range(1, 3001):\n"
        "    x = i * 10.0\n"
        "    a = [(x,0),(x,1),(x+1,1),(x+1,0),(x,0)]\n"
        "    b = [(x,5),(x,6),(x+1,6),(x+1,5),(x,5)]\n"
        "    g = ('MultiPolygon', [[a], [b]]) if i % 5 == 0 else ('Polygon', [a])\n"
        "    if i % 7 == 3:\n"
        "        rows.append((i, None, None, 'n%d' % i, i * 0.5)); none += 1; continue\n"
        "    if i % 11 == 5:\n"
        "        rows.append((i, b'GP junk', None, 'n%d' % i, i * 0.5)); bad += 1; continue\n"
        "    rows.append((i, blob(*g), bbox(*g), 'n%d' % i, i * 0.5))\n"
        "    for y in ([0, 5] if i % 5 == 0 else [0]):\n"
        "        want.append('%d %.10g n%d %r %d' % (i, x, i, i * 0.5, y))\n"
        "db = create('many.gpkg')\n"
        "add_table(db, 'fields', 'POLYGON', [('name','TEXT'),('area','REAL')], rows)\n"
        "db.commit()\n"
        "print('\\n'.join(want))\n"
        "print('table fields: %d rows whose geometry cannot be read and %d rows without "
        "geometry left out' % (bad, none))\n");
    TgobArray g;
    ASSERT_TRUE(r_formats::getGpkg(g, path("many.gpkg"))) << r_formats::lasterror;
    // Built in the order of the collection and not sorted, so that objects out of row order fail
    // the comparison.
    std::string got;
    for (int32_t i = 0; i < g.getcount(); ++i) {
        const Tgob& gob = *g.getItem(i);
        got += gob.fid + " " + fmt(gob.x1.value()) + " " + gob.rawValue(0) + " " + gob.rawValue(1) +
               " " + fmt(gob.y1.value()) + "\n";
    }
    EXPECT_EQ(got + r_formats::lastwarning + "\n", expected);

    TgobArray own;
    own.addColumn("Name", "", 1);
    // Even numbers are polygons and odd ones texts, so neighbours end up in different tables.
    // Every field is derived from i, which makes a value that slipped to another row visible.
    for (int32_t i = 0; i < 2000; ++i) {
        const double x = i * 10.0;
        Tgob* gob = own.add(i % 2 ? obText : obPolygon,
                            i % 2 ? TpolyXyValues{ring({{x, 1}})}
                                  : TpolyXyValues{ring({{x, 0}, {x, 1}, {x + 1, 1}, {x, 0}})});
        gob->setRawValue(0, "v" + std::to_string(i));
        gob->fcaption = "c" + std::to_string(i);
        gob->fid = "F" + std::to_string(i);
        gob->styleNumber = i % 50;
        gob->labelx = i + 0.25;
        if (i % 2)
            gob->textrotation = i;
    }
    ASSERT_TRUE(r_formats::writeGpkg(own, 27700, path("own_many.gpkg"), false))
        << r_formats::lasterror;
    TgobArray back;
    ASSERT_TRUE(r_formats::getGpkg(back, path("own_many.gpkg"))) << r_formats::lasterror;
    ASSERT_EQ(back.getcount(), 2000);
    // The polygons' table first, then the texts', each in the order written.
    for (int32_t k = 0; k < 2000; ++k) {
        // Turns the position read back into the number written: positions 0 to 999 are the even
        // numbers, and from 1000 the odd ones follow, so 1000 gives 1 and 1999 gives 1999.
        const int32_t i = k < 1000 ? 2 * k : 2 * (k - 1000) + 1;
        const Tgob& gob = *back.getItem(k);
        // Fatal, unlike the checks after it: once the order is off by one, every later object
        // would fail too.
        ASSERT_EQ(gob.getid(), "F" + std::to_string(i)) << k;
        EXPECT_EQ(gob.obType(), i % 2 ? obText : obPolygon) << i;
        EXPECT_EQ(gob.rawValue(0), "v" + std::to_string(i)) << i;
        EXPECT_EQ(gob.caption(), "c" + std::to_string(i)) << i;
        EXPECT_EQ(gob.styleNumber, i % 50) << i;
        EXPECT_EQ(gob.xy[0][0].x, i * 10.0) << i;
        if (i % 2)
            EXPECT_EQ(gob.textrotation, i) << i;
        else
            EXPECT_EQ(gob.labelx, i + 0.25) << i;
    }
}

// Values read as text are the text SQLite itself makes of them, whatever their storage class:
// integers of every size and sign (the reader writes those without SQLite), reals, texts, NULL.
TEST_F(GpkgReadTest, ValuesReadAsTheTextSqliteMakesOfThem) {
    // Each value is stored three times, under integer, text and no affinity, so SQLite itself
    // converts some of them: the text '12' becomes an integer in n and stays a text in t. The
    // expected lines come from its own CAST. The smallest 64-bit integer is included because it
    // has no positive counterpart, so code that negates before writing digits overflows.
    const std::string expected =
        python("pt = ('Point', (3,4))\n"
               "vals = [0, -1, 42, 9223372036854775807, -9223372036854775808, 2.5, 1e300, 'abc', "
               "'12', None]\n"
               "db = create('v.gpkg')\n"
               "add_table(db, 'vals', 'POINT', [('n','INTEGER'),('t','TEXT'),('a','')], "
               "[(i + 1, blob(*pt), bbox(*pt), v, v, v) for i, v in enumerate(vals)])\n"
               "db.commit()\n"
               "for row in db.execute('SELECT CAST(n AS TEXT), CAST(t AS TEXT), CAST(a AS TEXT), "
               "CAST(fid AS TEXT) FROM vals ORDER BY fid'):\n"
               "    print('|'.join('' if x is None else x for x in row))\n");
    TgobArray g;
    ASSERT_TRUE(r_formats::getGpkg(g, path("v.gpkg")));
    std::string got;
    for (int32_t i = 0; i < g.getcount(); ++i) {
        const Tgob& gob = *g.getItem(i);
        got +=
            gob.rawValue(0) + "|" + gob.rawValue(1) + "|" + gob.rawValue(2) + "|" + gob.fid + "\n";
    }
    EXPECT_EQ(got, expected);
    // Makes sure the expected text really contains the smallest integer, in both the integer and
    // the text column. Otherwise the comparison could pass without testing it.
    EXPECT_NE(expected.find("-9223372036854775808|-9223372036854775808|"), std::string::npos);
}

// ---- The direct layer.

// The ids a read holds, sorted and joined.
std::string idsOf(TgobArray& g) {
    // Compared as numbers, so that 10 comes after 9. Every id must begin with digits, because
    // std::stol throws when it finds none. Each id is followed by a space, and no objects give an
    // empty string, the same shape as the lines the Python code prints.
    std::vector<long> ids;
    for (int32_t i = 0; i < g.getcount(); ++i)
        ids.push_back(std::stol(g.getItem(i)->fid));
    std::sort(ids.begin(), ids.end());
    std::string s;
    for (long id : ids)
        s += std::to_string(id) + " ";
    return s;
}

TEST_F(GpkgReadTest, TheDirectLayerReadsExactlyTheRowsWhoseEnvelopesMeetTheBox) {
    // 600 polygons and lines spread over 10 km, three files alike but for the index; sqlite3
    // lists, per box, the rows whose envelopes (kept beside the rows) meet it.
    const std::string boxes = "[(1000,1000,2000,2000), (0,0,10000,10000), (5000.5,0,5001,10000), "
                              "(-50,-50,0.001,0.001), (20000,0,30000,5), (3333,4444,3900,5100)]";
    // The expected ids come from envelopes kept as doubles in a plain table. SQLite's R-tree
    // stores 32-bit floats rounded outwards, so an answer taken from the index alone could include
    // a row that just misses the box. The comparisons include equality, so touching the edge
    // counts as meeting.
    const std::string expected = python(
        "random.seed(7)\n"
        "rows = []\n"
        "for i in range(1, 601):\n"
        "    x, y = random.uniform(0, 9900), random.uniform(0, 9900)\n"
        "    w, h = random.uniform(0.5, 100), random.uniform(0.5, 100)\n"
        "    g = ('Polygon', [[(x,y),(x,y+h),(x+w,y+h),(x+w,y),(x,y)]])\n"
        "    rows.append((i, blob(*g), bbox(*g), 'a%d' % i, i * 2))\n"
        "for name, index in (('rtree', 'rtree'), ('plain', 'plain'), ('none', None)):\n"
        "    db = create(name + '.gpkg')\n"
        "    add_table(db, 'cells', 'POLYGON', [('a','TEXT'),('b','INTEGER')], rows, index=index)\n"
        "    db.commit()\n"
        "db = sqlite3.connect(':memory:')\n"
        "db.execute('CREATE TABLE env (id, minx, maxx, miny, maxy)')\n"
        "db.executemany('INSERT INTO env VALUES (?,?,?,?,?)', [(r[0],) + r[2] for r in rows])\n"
        "for x1, y1, x2, y2 in " +
        boxes +
        ":\n"
        "    ids = ' '.join(str(r[0]) for r in db.execute('SELECT id FROM env WHERE minx <= ? AND "
        "maxx >= ? AND miny <= ? AND maxy >= ? ORDER BY id', (x2, x1, y2, y1)))\n"
        "    print(ids + ' ' if ids else '')\n");
    // Has to list the same boxes in the same order as the Python text above, because the answers
    // are compared as one string.
    const double box[][4] = {{1000, 1000, 2000, 2000}, {0, 0, 10000, 10000},
                             {5000.5, 0, 5001, 10000}, {-50, -50, 0.001, 0.001},
                             {20000, 0, 30000, 5},     {3333, 4444, 3900, 5100}};
    for (const char* file : {"rtree.gpkg", "plain.gpkg", "none.gpkg"}) {
        TGpkgLayerDirect layer;
        // An empty table name leaves the choice to the layer; each of these files has just one
        // table.
        ASSERT_TRUE(layer.open(path(file), "")) << layer.error;
        EXPECT_EQ(layer.indexed, std::string(file) != "none.gpkg");
        EXPECT_EQ(layer.fObCnt, 600);
        ASSERT_EQ(layer.fcolumns->count(), 2);
        TgobArray g;
        std::string got;
        // The result of the read is ignored because the fifth box lies beyond the data and finds
        // nothing. An empty answer is compared like the others, as an empty line.
        for (const auto& b : box) {
            (void)layer.read(g, b[0], b[1], b[2], b[3]);
            got += idsOf(g) + "\n";
            // The columns after the id and the geometry, in table order.
            for (int32_t i = 0; i < g.getcount(); ++i) {
                Tgob* gob = g.getItem(i);
                ASSERT_EQ(gob->rawValue(0), "a" + gob->fid);
                ASSERT_EQ(gob->rawValue(1), std::to_string(std::stol(gob->fid) * 2));
            }
        }
        EXPECT_EQ(got, expected) << file;
    }
}

TEST_F(GpkgReadTest, TheSameBoxReadsNothingAgainAndAnotherReadsTheFile) {
    // Ten points at x = 10, 20 and so on up to 100, all at y = 5. The table's layout is not the
    // usual one, so the id and geometry columns must be found by their role and not by their
    // position.
    python("rows = []\n"
           "for i in range(1, 11):\n"
           "    g = ('Point', (i * 10.0, 5.0))\n"
           "    rows.append((i, blob(*g), bbox(*g), i))\n"
           "db = create('p.gpkg')\n"
           "add_table(db, 'pts', 'POINT', [('v','INTEGER')], rows, layout='geom-last')\n"
           "db.commit()\n");
    TGpkgLayerDirect layer;
    ASSERT_TRUE(layer.open(path("p.gpkg"), "pts"));
    EXPECT_EQ(layer.idcol, "fid");
    TgobArray g;
    ASSERT_TRUE(layer.read(g, 0, 0, 55, 10));
    EXPECT_EQ(idsOf(g), "1 2 3 4 5 ");
    EXPECT_EQ(g.getItem(0)->rawValue(0), "1") << "the attribute, wherever the id and geometry lie";
    // Kept to compare addresses. The contents alone could not tell an object that stayed from one
    // read again.
    const Tgob* first = g.getItem(0);
    // Another connection removes row 2 from both the table and its index while the layer has the
    // file open. Whether the layer shows row 2 afterwards reveals whether it asked the file.
    python("db = sqlite3.connect('p.gpkg')\n"
           "db.execute('DELETE FROM pts WHERE fid = 2')\n"
           "db.execute('DELETE FROM rtree_pts_geom WHERE id = 2')\n"
           "db.commit()\n");
    ASSERT_TRUE(layer.read(g, 0, 0, 55, 10));
    EXPECT_EQ(g.getItem(0), first) << "the same box keeps the objects it read";
    EXPECT_EQ(idsOf(g), "1 2 3 4 5 ");
    // One unit higher and no point more inside, but a different box, so the layer has to go back
    // to the file and finds row 2 gone.
    ASSERT_TRUE(layer.read(g, 0, 0, 55, 11));
    EXPECT_EQ(idsOf(g), "1 3 4 5 ");
    // Past the last point at x = 100. Finding nothing returns false and also empties the
    // collection, so objects of the earlier view do not linger.
    EXPECT_FALSE(layer.read(g, 500, 0, 600, 10));
    EXPECT_EQ(g.getcount(), 0);
    EXPECT_FALSE(layer.open(path("p.gpkg"), "other"));
}

// A read of a box that overlaps the last one keeps the objects still in it and reads only the new
// parts: what it holds, and in what order, is what a fresh read of that box holds. Rows of several
// polygons far apart have members on both sides of every edge; the ids are not in the index's
// order.
TEST_F(GpkgReadTest, AMovedBoxHoldsWhatAFreshReadOfItHolds) {
    // The ids are inserted in shuffled order, so the order of the file, of the ids and of the
    // index differ. The seed is fixed, which keeps the step results below the same on every run.
    python("random.seed(11)\n"
           "rows = []\n"
           "for i in random.sample(range(1, 801), 800):\n"
           "    parts = []\n"
           "    for k in range(random.randint(1, 3)):\n"
           "        x, y = random.uniform(0, 9900), random.uniform(0, 9900)\n"
           "        w, h = random.uniform(0.5, 300), random.uniform(0.5, 300)\n"
           "        parts.append([[(x,y),(x,y+h),(x+w,y+h),(x+w,y),(x,y)]])\n"
           "    g = ('MultiPolygon', parts)\n"
           "    rows.append((i, blob(*g), bbox(*g), 'a%d' % i))\n"
           "for name in ('rtree', 'plain'):\n"
           "    db = create(name + '.gpkg')\n"
           "    add_table(db, 'cells', 'MULTIPOLYGON', [('a','TEXT')], rows, index=name)\n"
           "    db.commit()\n");
    // Writes out id, value and rings in the order held. Unlike idsOf it does not sort, because the
    // order of the objects is part of what is compared.
    auto held = [](TgobArray& g) {
        std::string s;
        for (int32_t i = 0; i < g.getcount(); ++i) {
            Tgob* gob = g.getItem(i);
            s += gob->fid + " " + gob->rawValue(0) + " " + ringsText(gob->xy) + "\n";
        }
        return s;
    };
    struct Step {
        const char* what;
        double x1, y1, x2, y2;
        bool keeps; // objects of the box before
    };
    // "edge on edge" starts at x = 7000, where the box before it ended, so the objects crossing
    // that line have to be kept. "far away" shares nothing with its predecessor, so nothing is
    // kept, even though a row of several parts could meet both boxes. The last step encloses the
    // box before it.
    const Step steps[] = {
        {"first view", 2000, 3000, 5000, 5000, false},
        {"pan right", 2600, 3000, 5600, 5000, true},
        {"pan down and left", 2100.5, 2500.25, 5100.5, 4500.25, true},
        {"pan up", 2100.5, 2900, 5100.5, 4900, true},
        {"zoom in", 3000, 3400, 4000, 4100, true},
        {"zoom out", 1000, 2000, 7000, 6500, true},
        {"edge on edge", 7000, 2000, 9000, 6500, true},
        {"far away", 0, 0, 900, 900, false},
        {"back over all", -10, -10, 10000, 10000, true},
    };
    for (const char* file : {"rtree.gpkg", "plain.gpkg"}) {
        SCOPED_TRACE(file);
        TGpkgLayerDirect moved;
        ASSERT_TRUE(moved.open(path(file), "")) << moved.error;
        TgobArray g;
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            // A mark that no read makes: the objects of the read before carry it.
            for (int32_t i = 0; i < g.getcount(); ++i)
                g.getItem(i)->fcaption = "before";
            (void)moved.read(g, s.x1, s.y1, s.x2, s.y2);
            // Opened anew for every step, so it has no earlier box to build on and its answer is a
            // plain read.
            TGpkgLayerDirect fresh;
            ASSERT_TRUE(fresh.open(path(file), ""));
            TgobArray f;
            (void)fresh.read(f, s.x1, s.y1, s.x2, s.y2);
            // Without objects the comparisons below would hold for two empty collections.
            ASSERT_GT(f.getcount(), 0);
            EXPECT_EQ(held(g), held(f));
            // Dropping some objects and adding others has to renumber the rest, so that each
            // object's index is again its position.
            for (int32_t i = 0; i < g.getcount(); ++i)
                ASSERT_EQ(g.getItem(i)->index, static_cast<uint32_t>(i));
            // Objects of the box before that are still in this one were kept, not read again.
            int32_t kept = 0;
            // Counts the objects that still carry the caption set before the read; one made from
            // the file again would not have it. Some must be left when the step expects it, and
            // none otherwise.
            for (int32_t i = 0; i < g.getcount(); ++i)
                kept += g.getItem(i)->fcaption == "before" ? 1 : 0;
            EXPECT_EQ(kept > 0, s.keeps);
        }
    }
}

TEST_F(GpkgReadTest, PointsAndLinesOnTheEdgeOfTheViewAreDrawn) {
    // A point on each edge, a level line along the top edge and a point just outside.
    python("pts = [(1, ('Point', (10.0, 5.0))), (2, ('Point', (0.0, 7.0))),\n"
           "       (3, ('Point', (4.0, 10.0))), (4, ('Point', (10.000001, 5.0)))]\n"
           "line = ('LineString', [(2.0, 10.0), (8.0, 10.0)])\n"
           "for name, index in (('rtree', 'rtree'), ('none', None)):\n"
           "    db = create(name + '.gpkg')\n"
           "    add_table(db, 'pts', 'POINT', [], [(i, blob(*g), bbox(*g)) for i, g in pts],\n"
           "              index=index)\n"
           "    add_table(db, 'lines', 'LINESTRING', [], [(1, blob(*line), bbox(*line))],\n"
           "              index=index)\n"
           "    db.commit()\n");
    for (const char* file : {"rtree.gpkg", "none.gpkg"}) {
        TGpkgLayerDirect points;
        ASSERT_TRUE(points.open(path(file), "pts")) << points.error;
        TgobArray g;
        ASSERT_TRUE(points.read(g, 0, 0, 10, 10)) << file;
        EXPECT_EQ(idsOf(g), "1 2 3 ") << file;
        TGpkgLayerDirect lines;
        ASSERT_TRUE(lines.open(path(file), "lines")) << lines.error;
        EXPECT_TRUE(lines.read(g, 0, 0, 10, 10)) << file;
        // One object, and not the three points as well: the collection passed to another layer is
        // refilled and not added to.
        EXPECT_EQ(g.getcount(), 1) << file;
    }
}

// ---- Files whose queries do not end.

// A GeoPackage with a real point table and, put in by the sqlite3 shell as feature tables, views
// over a recursive query with no end: one never gives a row, one gives rows for ever, and one
// sorts an endless set, holding more of it in memory at every step.
class EndlessGpkgTest : public GpkgReadTest {
protected:
    void SetUp() override {
        GpkgReadTest::SetUp();
        python("g = ('Point', (5.0, 5.0))\n"
               "db = create('endless.gpkg')\n"
               "add_table(db, 'pts', 'POINT', [('v','INTEGER')], [(1, blob(*g), bbox(*g), 1)])\n"
               "db.commit()\n");
        // The counter starts at 1 and grows without a limit, and no step of the recursion ends it.
        // Every row has the geometry of the single real point, so each row by itself is valid.
        const std::string endless =
            "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n AS fid, "
            "(SELECT geom FROM pts) AS geom FROM r";
        std::string sql;
        // The condition n < 0 never holds, so SQLite keeps computing without handing back a row,
        // and a check made between rows would not run. The empty tail returns rows without end.
        // Sorting by -n has to collect the whole set before the first row can be returned.
        for (const auto& [name, tail] :
             {std::pair{"silent", " WHERE n < 0"}, {"flood", ""}, {"sorted", " ORDER BY -n"}}) {
            // A view counts as a feature table once it is listed in both gpkg_contents and
            // gpkg_geometry_columns, so the import and the layer take these like any other table.
            sql +=
                std::string("CREATE VIEW ") + name + " AS " + endless + tail + ";\n" +
                "INSERT INTO gpkg_contents (table_name, data_type, identifier, srs_id) VALUES ('" +
                name + "', 'features', '" + name + "', 27700);\n" +
                "INSERT INTO gpkg_geometry_columns VALUES ('" + name +
                "', 'geom', 'POINT', 27700, 0, 0);\n";
        }
        std::ofstream(path("views.sql")) << sql;
        int status = 0;
        const std::string out = run({"/usr/bin/sh", "-c",
                                     "/usr/bin/sqlite3 -batch '" + path("endless.gpkg") + "' < '" +
                                         path("views.sql") + "'"},
                                    &status);
        ASSERT_EQ(status, 0) << out;
        // Set last, so the short budget applies to the readers under test and not to the
        // preparation. It belongs to the whole process and not to one reader.
        TsqlGuard::setBudgetMs(kBudgetMs);
    }
    void TearDown() override {
        // The setting outlives the test, so without this every later test in the same process
        // would run with half a second.
        TsqlGuard::setBudgetMs(TsqlGuard::defaultBudgetMs);
        GpkgReadTest::TearDown();
    }
    static constexpr uint32_t kBudgetMs = 500;
    // Milliseconds since `from`.
    static double since(std::chrono::steady_clock::time_point from) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from)
            .count();
    }
    // The highest resident size the process has reached so far, which Linux reports in kilobytes.
    // It never falls, so a difference of two calls shows only growth beyond every earlier peak.
    static long peakKb() {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return u.ru_maxrss;
    }
};

TEST_F(EndlessGpkgTest, ImportAndLayerStopWithAMessageWithinTheBudget) {
    const std::string file = path("endless.gpkg");
    const long peakBefore = peakKb();
    for (const char* view : {"silent", "flood", "sorted"}) {
        SCOPED_TRACE(view);
        // A list with one name restricts the import to that view, so the time and the message
        // belong to it alone.
        plat::TStringList chosen;
        chosen.add(view);
        TgobArray g;
        int32_t epsg = 0;
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(r_formats::getGpkg(g, epsg, file, &chosen));
        const double imported = since(start);
        EXPECT_NE(r_formats::lasterror.find(view), std::string::npos) << r_formats::lasterror;
        // Either message is accepted for the import: one for running out of time, the other for a
        // result that has outgrown the file. The message must also name the table concerned.
        EXPECT_TRUE(r_formats::lasterror.find("does not end") != std::string::npos ||
                    r_formats::lasterror.find("more than the whole file") != std::string::npos)
            << r_formats::lasterror;
        EXPECT_EQ(g.getcount(), 0);
        // The budget, and a generous allowance for a loaded, sanitized build.
        EXPECT_LT(imported, kBudgetMs + 10000.0);

        start = std::chrono::steady_clock::now();
        TGpkgLayerDirect layer;
        EXPECT_FALSE(layer.open(file, view));
        const double opened = since(start);
        EXPECT_NE(layer.error.find("does not end"), std::string::npos) << layer.error;
        EXPECT_LT(opened, kBudgetMs + 10000.0);
        std::printf("%s: import stopped after %.0f ms, layer after %.0f ms (budget %u ms)\n", view,
                    imported, opened, kBudgetMs);
    }
    // Without the guard the sorting view alone takes tens of megabytes a second for as long as
    // it runs.
    EXPECT_LT(peakKb() - peakBefore, 256L * 1024);

    // The real table of the same file still reads, and whole-file import names what stopped.
    TGpkgLayerDirect layer;
    // A statement that was stopped must not leave anything behind that affects the next reader of
    // the same file.
    ASSERT_TRUE(layer.open(file, "pts")) << layer.error;
    TgobArray d;
    EXPECT_TRUE(layer.read(d, 0, 0, 10, 10));
    EXPECT_EQ(d.getcount(), 1);
    TgobArray all;
    EXPECT_FALSE(r_formats::getGpkg(all, file));
    EXPECT_NE(r_formats::lasterror.find("silent"), std::string::npos) << r_formats::lasterror;
}

TEST_F(EndlessGpkgTest, EscStopsALongStatement) {
    // The budget as the program has it: only the key stops the statement soon.
    TsqlGuard::setBudgetMs(TsqlGuard::defaultBudgetMs);
    plat::backend::HeadlessBackend hb(plat::backend::HeadlessBackend::defaultMonitors());
    plat::ui::Application app(hb);
    // Declared after the backend and the application, so it goes out of scope before them. That is
    // why the hook, which refers to it, is cleared at the end of the test.
    int polls = 0;
    // The key goes down while the statement runs: the guard asks for it a few times first.
    hb.onPoll = [&] {
        if (++polls == 3)
            hb.keyDown(plat::ui::VK_ESCAPE);
    };
    plat::TStringList chosen;
    chosen.add("silent");
    TgobArray g;
    int32_t epsg = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(r_formats::getGpkg(g, epsg, path("endless.gpkg"), &chosen));
    // Less than half of the budget has passed, so the budget cannot be what ended the statement.
    EXPECT_LT(since(start), TsqlGuard::defaultBudgetMs / 2.0);
    // Shows that the guard kept asking while the statement ran and did not just look once at the
    // start.
    EXPECT_GE(polls, 3);
    EXPECT_NE(r_formats::lasterror.find("stopped with Esc"), std::string::npos)
        << r_formats::lasterror;
    EXPECT_TRUE(os->getabort()) << "the work around the statement stops too";
    // The hook captures locals by reference. Cleared here, it cannot be called while they are
    // being destroyed.
    hb.onPoll = nullptr;
}

TEST_F(GpkgReadTest, ASchemaThatReadsPastTheBudgetIsRefusedWithAMessage) {
    // Tens of thousands of schema rows: the library reads them with a statement of its own,
    // one row at a time, inside the first prepare. The budget covers the whole prepare, not
    // each of those rows.
    python("g = ('Point', (5.0, 5.0))\n"
           "db = create('crowded.gpkg')\n"
           "add_table(db, 'pts', 'POINT', [('v','INTEGER')], [(1, blob(*g), bbox(*g), 1)])\n"
           "db.commit()\n"
           // Written straight into the schema table: sixty thousand CREATE VIEW statements
           // would each search the growing schema, quadratic in their number.
           "db.execute('PRAGMA writable_schema=ON')\n"
           "db.executemany(\"INSERT INTO sqlite_master(type, name, tbl_name, rootpage, sql) "
           "VALUES('view', ?, ?, 0, ?)\", [('v%d' % i, 'v%d' % i, "
           "'CREATE VIEW v%d AS SELECT %d AS n' % (i, i)) for i in range(60000)])\n"
           "db.execute('PRAGMA writable_schema=OFF')\n"
           "db.commit()\n");
    const std::string file = path("crowded.gpkg");
    // In milliseconds, and far too short for this schema, so the very first prepare has to run
    // into it.
    const uint32_t budget = 20;
    TsqlGuard::setBudgetMs(budget);
    TgobArray g;
    EXPECT_FALSE(r_formats::getGpkg(g, file));
    EXPECT_NE(r_formats::lasterror.find("list of tables"), std::string::npos)
        << r_formats::lasterror;
    TGpkgLayerDirect layer;
    EXPECT_FALSE(layer.open(file, "pts"));
    EXPECT_NE(layer.error.find("list of tables"), std::string::npos) << layer.error;
    // It was the budget that refused it: with room (a sanitized build on a loaded machine takes
    // tens of seconds over this schema) the same file reads.
    TsqlGuard::setBudgetMs(10 * TsqlGuard::defaultBudgetMs);
    EXPECT_TRUE(r_formats::getGpkg(g, file)) << r_formats::lasterror;
    EXPECT_EQ(g.getcount(), 1);
    // This test does not use the fixture that restores the budget. The line is reached even after
    // failures because the checks above are EXPECT and not ASSERT; a fatal check would leave the
    // changed budget to the tests that follow.
    TsqlGuard::setBudgetMs(TsqlGuard::defaultBudgetMs);
}

// ---- VectorMap Local tiles.

class VmlTest : public GpkgReadTest {
protected:
    void SetUp() override {
        GpkgReadTest::SetUp();
        // The data covers the cases the checks below look for: a hole of three points, a second
        // polygon in big-endian, points and texts without an envelope, and two texts with
        // different anchors. Object positions follow from the tables: two areas, one line, one
        // point, two texts.
        python("db = create('tile.gpkg')\n"
               "area = ('Polygon', [[(0,0),(0,100),(100,100),(100,0),(0,0)], "
               "[(10,10),(20,10),(10,10)]])\n"
               "a2 = ('Polygon', [[(800,800),(800,900),(900,900),(800,800)]])\n"
               "line = ('LineString', [(0,0),(500,500)])\n"
               "pt = ('Point', (250.0, 250.0))\n"
               "tx = ('Point', (700.0, 300.0))\n"
               "tx2 = ('Point', (50.0, 50.0))\n"
               "add_table(db, 'Area', 'POLYGON', [('featureCode','INTEGER'),"
               "('featureDescription','TEXT')], [(1, blob(*area), bbox(*area), 25999, "
               "'Building'), (2, blob(*a2, be=True), bbox(*a2), 25710, 'Woodland')])\n"
               "add_table(db, 'Line', 'LINESTRING', [('featureCode','INTEGER'),"
               "('featureDescription','TEXT')], [(1, blob(*line), bbox(*line), 25300, "
               "'Road edge')])\n"
               "add_table(db, 'VectorMapPoint', 'POINT', [('featureCode','INTEGER'),"
               "('featureDescription','TEXT'),('orientation','INTEGER')], [(1, blob(*pt, "
               "envcode=0), bbox(*pt), 25801, 'Spot', 1800)])\n"
               "add_table(db, 'Text', 'POINT', [('featureCode','INTEGER'),"
               "('featureDescription','TEXT'),('anchorPosition','INTEGER'),('font','INTEGER'),"
               "('height','INTEGER'),('orientation','INTEGER'),('textString','TEXT')], "
               "[(1, blob(*tx, envcode=0), bbox(*tx), 25601, 'Name', 4, 2, 5, 900, 'Hillside'),"
               " (2, blob(*tx2, envcode=0), bbox(*tx2), 25602, 'Name', 6, 1, 3, 0, 'Low')])\n"
               "db.commit()\n");
    }
};

TEST_F(VmlTest, ATileReadsIntoItsKindsWithCodesJustificationAndRotation) {
    Tvml vml;
    ASSERT_TRUE(vml.setname(path("tile.gpkg")));
    ASSERT_TRUE(vml.findObjects());
    // The counters are running totals and not counts per kind: 2 polygons, then 3 with the line,
    // still 3 after two kinds that are absent here, 4 with the point and 6 with the texts. Each
    // kind therefore occupies the range from the previous counter up to its own.
    EXPECT_EQ(std::vector<int32_t>(
                  {vml.cntP, vml.cntL, vml.cntRd, vml.cntRl, vml.cntPt, vml.cntTx, vml.total}),
              std::vector<int32_t>({2, 3, 3, 3, 4, 6, 6}));
    Tgob* area = vml.polyG->getItem(0);
    EXPECT_EQ(area->dataid, 25999U);
    EXPECT_EQ(area->rawValue(0), "Building");
    EXPECT_EQ(area->xy.size(), 2U) << "a ring of 3 points is kept";
    EXPECT_EQ(ringsText(vml.polyG->getItem(1)->xy), "(800 800,800 900,900 900,800 800)");
    // Orientations are stored in tenths of a degree: 1800 becomes 180 here, and 900 becomes 90 for
    // the first text below.
    EXPECT_EQ(vml.pointG->getItem(0)->textrotation, 180);
    Tgob* text = vml.textG->getItem(0);
    EXPECT_EQ(text->obType(), obText);
    EXPECT_EQ(text->caption(), "Hillside");
    // Anchor position 4 becomes 6 for both the horizontal and the vertical value. Position 6, in
    // the second text, gives 2 and 8.
    EXPECT_EQ(std::vector<double>({static_cast<double>(text->hJustify()),
                                   static_cast<double>(text->vJustify()), text->textheight,
                                   text->textrotation}),
              std::vector<double>({6, 6, 5, 90}));
    EXPECT_EQ(text->rawValue(1), "2");
    EXPECT_EQ(vml.textG->getItem(1)->hJustify(), 2);
    EXPECT_EQ(vml.textG->getItem(1)->vJustify(), 8);

    // Stepping from the points' end to the texts' end gives exactly the texts.
    vml.cnt = vml.cntPt;
    std::vector<std::string> captions;
    Tgob* gob = nullptr;
    while (vml.cnt < vml.cntTx && vml.getNext(gob))
        captions.push_back(gob->caption());
    EXPECT_EQ(captions, std::vector<std::string>({"Hillside", "Low"}));
    EXPECT_FALSE(vml.getNext(gob));

    // A box; a box of no width reads all; a box outside finds nothing and counts nothing.
    ASSERT_TRUE(vml.findObjects(600, 200, 950, 950));
    EXPECT_EQ(std::vector<int32_t>({vml.cntP, vml.cntPt - vml.cntRl, vml.cntTx - vml.cntPt}),
              std::vector<int32_t>({1, 0, 1}));
    // Both x values are 300, so there is no box to test against and all six objects are read.
    ASSERT_TRUE(vml.findObjects(300, 0, 300, 1000));
    EXPECT_EQ(vml.total, 6);
    EXPECT_FALSE(vml.findObjects(5000, 5000, 6000, 6000));
    // The totals of the read before must not survive a search that finds nothing.
    EXPECT_EQ(std::vector<int32_t>({vml.cntP, vml.cntL, vml.cntPt, vml.cntTx, vml.total}),
              std::vector<int32_t>({0, 0, 0, 0, 0}));

    TgobArray target;
    // The target brings its own column. It is still the only one after the read, so the tile's
    // columns are not added to the collection.
    target.addColumn("description", "", 1);
    Tvml reader;
    ASSERT_TRUE(reader.read(target, path("tile.gpkg")));
    ASSERT_EQ(target.getcount(), 6);
    EXPECT_EQ(target.getItem(5)->caption(), "Low");
    EXPECT_EQ(target.getItem(0)->dataid, 25999U);
    EXPECT_EQ(target.getColumns().count(), 1);
}

// ---- Hostile files.

TEST_F(GpkgReadTest, DamagedAndHostileFilesReadWithoutHarmAndStayUnchanged) {
    // The offsets assume a little-endian blob with a four-value envelope: 45 to 48 hold the ring
    // count, 49 to 52 the first point count. The same awkward string, with all three kinds of
    // quote and a statement inside, names the table and the geometry column and begins the
    // attribute's name, so a reader that pastes names into SQL without quoting them properly fails
    // here.
    python("good = ('Polygon', [[(0,0),(0,5),(5,5),(5,0),(0,0)]])\n"
           "g = blob(*good)\n"
           "huge = bytearray(g); huge[45:49] = struct.pack('<I', 2**31)\n"
           "huge_pts = bytearray(g); huge_pts[49:53] = struct.pack('<I', 2**31)\n"
           "bad_env = bytearray(g); bad_env[3] = 1 | (6 << 1)\n"
           "rows = [(1, g, bbox(*good), 'ok'), (2, bytes(huge), bbox(*good), 'huge'),\n"
           "        (3, bytes(huge_pts), bbox(*good), 'pts'), (4, g[:30], bbox(*good), 'cut'),\n"
           "        (5, None, None, 'null'), (6, b'', bbox(*good), 'empty'),\n"
           "        (7, bytes(bad_env), bbox(*good), 'env'),\n"
           "        (8, blob(*good, envcode=2), bbox(*good), 'e2'),\n"
           "        (9, blob(*good, envcode=3, variant='M'), bbox(*good), 'e3'),\n"
           "        (10, blob(*good, envcode=4, be=True, variant='ZM'), bbox(*good), 'e4'),\n"
           "        (11, blob('LineString', [(0,0),(1,1)]), bbox(*good), 'line')]\n"
           "db = create('bad.gpkg')\n"
           "evil = 'a`b\"c\\'d; DROP TABLE gpkg_contents; --'\n"
           "add_table(db, evil, 'POLYGON', [(evil + 'x', 'TEXT')], rows, geom=evil)\n"
           "db.commit()\n");
    const std::string file = path("bad.gpkg");
    // Taken before any reader opens the file, and compared after all three have used it. Reading
    // must not change a single byte.
    const std::string before = sha256(file);
    TgobArray g;
    ASSERT_TRUE(r_formats::getGpkg(g, file)) << r_formats::lasterror;
    std::vector<std::string> read;
    for (int32_t i = 0; i < g.getcount(); ++i)
        read.push_back(g.getItem(i)->rawValue(0));
    // Rows 8 to 10 use the other envelope sizes, one of them big-endian with Z and M, and must
    // read as well as row 1. Rows 2, 3, 4, 7 and 11 cannot be read, and rows 5 and 6 have no
    // geometry, which gives the 5 and the 2 in the warning.
    EXPECT_EQ(read, std::vector<std::string>({"ok", "e2", "e3", "e4"}));
    // The rows left out are counted for the person: damaged blobs and the line in a polygon
    // table cannot be read; NULL and no bytes are no geometry.
    EXPECT_NE(r_formats::lastwarning.find(": 5 rows whose geometry cannot be read and 2 rows "
                                          "without geometry left out"),
              std::string::npos)
        << r_formats::lastwarning;

    TGpkgLayerDirect layer;
    ASSERT_TRUE(layer.open(file, "")) << layer.error;
    TgobArray d;
    ASSERT_TRUE(layer.read(d, -1, -1, 6, 6));
    EXPECT_EQ(idsOf(d), "1 8 9 10 ");
    // The index lists every row with an envelope: the empty one has no geometry.
    EXPECT_EQ(layer.unreadRows, 5);
    // One fewer than in the import: row 5 has no envelope and so does not come out of the index,
    // while row 6 has an envelope but an empty blob.
    EXPECT_EQ(layer.rowsWithoutGeometry, 1);
    Tvml vml;
    ASSERT_TRUE(vml.setname(file));
    EXPECT_FALSE(vml.findObjects(0, 0, 10, 10)) << "a file without the product's tables";
    EXPECT_EQ(sha256(file), before);
    // The statement inside the table's name would have dropped gpkg_contents. That the table is
    // still there with its one row shows the name was treated as a name throughout.
    EXPECT_EQ(python("db = sqlite3.connect('bad.gpkg')\n"
                     "print(db.execute('SELECT count(*) FROM gpkg_contents').fetchone()[0])\n"),
              "1\n");
}

} // namespace
} // namespace qv::test

/*
 * Checks two grid readers, TArcGrid for ASCII grids and TxyzGrid for lists of x,y,z points, on
 * files written into a test home. Where GDAL is the judge, a Python script must run first: it
 * leaves its reading of each grid beside it as a .gdal text, which readGdal loads and
 * expectAsGdalReads holds against TArcGrid's samples, position and bounds. The other tests write
 * small files by hand and state the expected values themselves. GDAL lists the north row first,
 * while both readers count row 0 from the south, and TArcGrid answers -999 for a missing sample.
 */
#include "terrain/TArcGrid.h"

#include "support/Programs.h"
#include "support/TestHome.h"
#include "support/TimeRatio.h"
#include "terrain/TxyzGrid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qv {
namespace tarcgrid_test {

// The GDAL side of the comparisons (tests/data, found through QV_TEST_DATA).
std::string gdalScript() {
    // Without the variable the path is relative, so the tests must then run from the directory
    // that holds tests/data. The null check comes first because a std::string cannot be made from
    // a null pointer.
    const char* data = std::getenv("QV_TEST_DATA");
    return std::string(data != nullptr ? data : "tests/data") + "/asc_gdal.py";
}

// What GDAL read from an ASCII grid: size, geotransform, NODATA and the values, north row first.
struct GdalGrid {
    int cols = 0;
    int rows = 0;
    // In GDAL's order: [0] and [3] are the outer corner of the north-west pixel, [1] the pixel
    // width and [5] the pixel height, negative when north is up.
    double gt[6] = {};
    bool hasNodata = false;
    double nodata = 0;
    std::vector<double> values;
};

// Reads in the order the text has: columns, rows, the six geotransform numbers, the no-data word,
// then the values to the end.
GdalGrid readGdal(const std::string& path) {
    GdalGrid g;
    std::ifstream in(path + ".gdal");
    in >> g.cols >> g.rows;
    for (double& v : g.gt)
        in >> v;
    // Taken as a word because it is either a number or "none".
    std::string nodata;
    in >> nodata;
    g.hasNodata = nodata != "none";
    if (g.hasNodata)
        g.nodata = std::stod(nodata);
    double v = 0;
    // The loop also ends at a word that is no number, so the caller checks how many values came
    // before it indexes them.
    while (in >> v)
        g.values.push_back(v);
    return g;
}

// Reads every file with our reader and with GDAL and compares sample for sample, and each
// sample's position with GDAL's pixel centre, whether the file names the lower-left corner or
// the lower-left centre.
void expectAsGdalReads(const std::vector<std::string>& files, const std::string& log) {
    // One run of the script covers all the files.
    std::vector<std::string> args = {"python3", gdalScript(), "read"};
    for (const auto& f : files)
        args.push_back(f);
    ASSERT_EQ(test::runProgram(args, log), 0) << test::slurp(log);
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const GdalGrid gdal = readGdal(path);
        ASSERT_EQ(gdal.values.size(), static_cast<size_t>(gdal.cols * gdal.rows));
        TArcGrid ours;
        ASSERT_TRUE(ours.setname(path)) << ours.lastError;
        ASSERT_EQ(ours.fcols, static_cast<uint32_t>(gdal.cols));
        ASSERT_EQ(ours.frows, static_cast<uint32_t>(gdal.rows));
        for (int i = 0; i < gdal.cols * gdal.rows; ++i) {
            const int col = i % gdal.cols;
            // Turns GDAL's row order round: in a grid of 4 columns and 3 rows, i = 0 is column 0
            // of row 2, the north row, and i = 5 is column 1 of row 1.
            const int row = gdal.rows - 1 - i / gdal.cols;
            const double v = gdal.values[static_cast<size_t>(i)];
            // Samples equal to the file's no-data value must read -999 whatever that value was.
            // The others are compared as floats, so a difference beyond single precision does not
            // count.
            if (gdal.hasNodata && v == gdal.nodata)
                EXPECT_EQ(ours.getItem(col, row), -999.0) << col << "," << row;
            else
                EXPECT_EQ(static_cast<float>(ours.getItem(col, row)), static_cast<float>(v))
                    << col << "," << row;
        }
        const double cell = gdal.gt[1];
        const double centreMinx = gdal.gt[0] + cell / 2;
        // gt[5] is negative, so adding all the rows goes from the north edge to the south edge,
        // and half a cell more reaches the first centre. For three rows of 50 with the first
        // centre at 2000 that is 2125 - 150 + 25 = 2000.
        const double centreMiny = gdal.gt[3] + gdal.rows * gdal.gt[5] + cell / 2;
        EXPECT_DOUBLE_EQ(ours.fminx, centreMinx);
        EXPECT_DOUBLE_EQ(ours.fminy, centreMiny);
        double minx = 0;
        double miny = 0;
        double maxx = 0;
        double maxy = 0;
        double size = 0;
        ASSERT_TRUE(ours.getBounds(path, minx, miny, maxx, maxy, size));
        EXPECT_DOUBLE_EQ(size, cell);
        EXPECT_DOUBLE_EQ(minx, centreMinx);
        EXPECT_DOUBLE_EQ(miny, centreMiny);
        // The bounds run from centre to centre, so n samples span n - 1 cells.
        EXPECT_DOUBLE_EQ(maxx, centreMinx + (gdal.cols - 1) * cell);
        EXPECT_DOUBLE_EQ(maxy, centreMiny + (gdal.rows - 1) * cell);
        EXPECT_EQ(ours.lastcols, gdal.cols);
        EXPECT_EQ(ours.lastrows, gdal.rows);
    }
}

TEST(TArcGrid, ReadsGridsWrittenByGdalAsGdalReadsThem) {
    test::TestHome home;
    const std::string log = home.path() + "gdal.log";
    ASSERT_EQ(test::runProgram({"python3", gdalScript(), "make", home.path()}, log), 0)
        << test::slurp(log);
    std::vector<std::string> files;
    // These must be the names that the script's make step writes into the home.
    for (const char* name : {"int", "int_nodata", "real", "real_nodata", "real_nodata_crlf"})
        files.push_back(home.path() + name + ".asc");
    expectAsGdalReads(files, log);
}

TEST(TArcGrid, ReadsHandMadeGridsAsGdalReadsThem) {
    test::TestHome home;
    // Upper-case keys with tabs, centre registration, a first data line starting with "-" and no
    // line break after the last value.
    const std::string upper = home.writeFile(
        "upper.asc", "NCOLS\t4\nNROWS \t 3\nXLLCENTER\t1000.5\nYLLCENTER\t2000\nCELLSIZE\t50\n"
                     "NODATA_VALUE\t-1\n-5 -1 2.25 7\n8 -9.5 -1 11\n12 13 14 15.125");
    // Lower-case keys over several spaces, corner registration, values over uneven lines.
    const std::string lower = home.writeFile(
        "lower.asc", "ncols    3\nnrows    2\nxllcorner   -10\nyllcorner 20\ncellsize 0.5\n"
                     "1e2 -0.001\n3\n4 5 6\n");
    // The first file has its no-data value -1 among the heights twice. The second starts at corner
    // -10 with cells of 0.5, so its first centre is at -9.75, and its six values fill two rows of
    // three whatever the line breaks.
    expectAsGdalReads({upper, lower}, home.path() + "gdal.log");
}

// A corner half a cell south-west of a centre names the same first sample, on each axis alone.
TEST(TArcGrid, CornerAndCentreRegistrationPlaceTheFirstSampleAlike) {
    test::TestHome home;
    // Half a cell is 25, so corner 975 and centre 1000 agree in x, as do corner 475 and centre 500
    // in y.
    for (const char* header :
         {"xllcorner 975\nyllcorner 475\n", "xllcenter 1000\nyllcenter 500\n",
          "xllcorner 975\nyllcenter 500\n", "xllcenter 1000\nyllcorner 475\n"}) {
        SCOPED_TRACE(header);
        const std::string path =
            home.writeFile("g.asc", std::string("ncols 3\nnrows 2\n") + header +
                                        "cellsize 50\n4 5 6\n1 2 -9999\nNODATA_value 3\n");
        TArcGrid g;
        ASSERT_TRUE(g.setname(path));
        EXPECT_EQ(g.fminx, 1000);
        EXPECT_EQ(g.fminy, 500);
        double z = 0;
        // The south-west sample is the first value of the last data line.
        ASSERT_TRUE(g.GetZ(z, 1000, 500));
        EXPECT_DOUBLE_EQ(z, 1);
        EXPECT_EQ(g.fmaxx, 1100);
        EXPECT_EQ(g.fmaxy, 550);
        double minx = 0, miny = 0, maxx = 0, maxy = 0, cell = 0;
        ASSERT_TRUE(g.getBounds(path, minx, miny, maxx, maxy, cell));
        EXPECT_EQ(minx, 1000);
        EXPECT_EQ(miny, 500);
        EXPECT_EQ(maxx, 1100);
        // The NODATA line after the values is not part of the header, so -9999 is a height.
        EXPECT_EQ(g.fminz, -9999);
    }
    const std::string withNodata = home.writeFile(
        "nd.asc", "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value 2\n"
                  "4 5 6\n1 2 3\n");
    TArcGrid g;
    ASSERT_TRUE(g.setname(withNodata));
    EXPECT_EQ(g.getItem(1, 0), -999.0);
    // The sample marked missing is left out of the range; otherwise -999 would be the lowest
    // height.
    EXPECT_EQ(g.fminz, 1);
    EXPECT_EQ(g.fmaxz, 6);
}

TEST(TArcGrid, HostileAndDamagedFiles) {
    test::TestHome home;
    // One object takes all the files in turn, so a refused file must leave no samples behind and a
    // later good one must still load.
    TArcGrid g;
    // A header claiming ten billion values in a few bytes is refused before any allocation.
    const std::string huge = home.writeFile(
        "huge.asc", "ncols 100000\nnrows 100000\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3\n");
    EXPECT_FALSE(g.setname(huge));
    EXPECT_FALSE(g.fvalid);
    EXPECT_NE(g.lastError.find("huge.asc"), std::string::npos) << g.lastError;
    EXPECT_TRUE(g.gmem.empty());
    // No columns, a negative count, a cell of zero and no cell size at all are each refused.
    for (const char* header : {"ncols 0\nnrows 2\ncellsize 1\n", "ncols -3\nnrows 2\ncellsize 1\n",
                               "ncols 2\nnrows 2\ncellsize 0\n", "ncols 2\nnrows 2\n"}) {
        SCOPED_TRACE(header);
        EXPECT_FALSE(g.setname(home.writeFile("bad.asc", std::string(header) + "1 2 3 4\n")));
        EXPECT_TRUE(g.gmem.empty());
    }
    EXPECT_FALSE(g.setname(home.path() + "missing.asc"));
    EXPECT_NE(g.lastError.find("missing.asc"), std::string::npos);

    // A header value that is not a number refuses the file rather than reading as 0, which would
    // put the grid at the origin; a no-data value of nan is a number.
    const std::string good = "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n";
    for (const char* bad : {"xllcorner nan", "yllcenter 12O", "cellsize one", "ncols 2.5",
                            "nodata_value none", "xllcorner inf"}) {
        SCOPED_TRACE(bad);
        std::string header = good;
        const std::string key = std::string(bad).substr(0, std::string(bad).find(' '));
        // The good header says yllcorner, so a bad yllcenter has to replace that line; otherwise
        // the header would give the position twice. A key the good header lacks, such as
        // nodata_value, is not found and nothing is erased.
        const size_t at = header.find(key.substr(0, 3) == "yll" ? "yllcorner" : key);
        if (at != std::string::npos)
            header.erase(at, header.find('\n', at) + 1 - at);
        const std::string path = home.writeFile("nan.asc", header + bad + "\n1 2\n3 4\n");
        EXPECT_FALSE(g.setname(path));
        // The message must quote the whole offending entry, key and value.
        EXPECT_NE(g.lastError.find(bad), std::string::npos) << g.lastError;
        double minx = 0, miny = 0, maxx = 0, maxy = 0, cell = 0;
        EXPECT_FALSE(g.getBounds(path, minx, miny, maxx, maxy, cell));
    }
    ASSERT_TRUE(g.setname(home.writeFile("nanull.asc", good + "nodata_value nan\n1 nan\n3 4\n")));
    // NaN equals nothing, itself included, so a plain comparison with the no-data value would not
    // find this sample.
    EXPECT_EQ(g.getItem(1, 1), -999.0);
    EXPECT_EQ(g.getItem(0, 0), 3);

    // Values short of the header's count, and values that are no numbers, are missing.
    const std::string shortFile = home.writeFile(
        "short.asc", "ncols 3\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3\n4 x\t5 6\n");
    ASSERT_TRUE(g.setname(shortFile));
    EXPECT_EQ(g.getItem(0, 2), 1);
    // The tab does not part values here: "x", tab and "5" count as one unreadable value. That is
    // why 6 lands in column 2 of the middle row and the south row stays empty.
    EXPECT_EQ(g.getItem(1, 1), -999.0);
    EXPECT_EQ(g.getItem(2, 1), 6);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(g.getItem(c, 0), -999.0);
    EXPECT_EQ(g.fmaxz, 6);
}

// Records the percent of every row and stops the read after the second one.
struct Stopper {
    std::vector<int32_t> seen;
    void percent(TObject* sender) {
        auto* g = dynamic_cast<TArcGrid*>(sender);
        seen.push_back(g->percent());
        // True on the second call only, which is when the read should end.
        g->aborted = seen.size() == 2;
    }
};

TEST(TArcGrid, AbortFromTheProgressHandlerStopsAfterTheRow) {
    test::TestHome home;
    const std::string path = home.writeFile(
        "p.asc", "ncols 2\nnrows 4\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2\n3 4\n5 6\n7 8\n");
    TArcGrid g;
    Stopper stop;
    g.onPercent = {&stop, &Stopper::percent};
    // An aborted read still counts as a success, and the rows read so far are kept.
    ASSERT_TRUE(g.setname(path));
    EXPECT_EQ(stop.seen, std::vector<int32_t>({25, 50}));
    // Rows are read from the north, so "3 4" is row 2 and the last one filled; row 1 was never
    // reached and reads as missing.
    EXPECT_EQ(g.getItem(1, 2), 4);
    EXPECT_EQ(g.getItem(0, 1), -999.0);
}

TEST(TxyzGrid, LatticesAndNonLattices) {
    test::TestHome home;
    struct Case {
        const char* name;
        const char* text;
        bool valid;
        double cell;
    };
    // The cell is the extent divided by the gaps between distinct values: x of 0, 10 and 25 gives
    // 25 / 2 = 12.5, which the middle point does not fit. Three x and two y need six points, so
    // dropping one spoils the lattice.
    const Case cases[] = {
        {.name = "3 x 2",
         .text = "0,0,1\n10,0,2\n20,0,3\n0,10,4\n10,10,5\n20,10,6\n",
         .valid = true,
         .cell = 10},
        {.name = "one point dropped",
         .text = "0,0,1\n10,0,2\n20,0,3\n0,10,4\n10,10,5\n",
         .valid = false,
         .cell = 10},
        {.name = "uneven x",
         .text = "0,0,1\n10,0,2\n25,0,3\n0,10,4\n10,10,5\n25,10,6\n",
         .valid = false,
         .cell = 12.5},
        {.name = "decimetre lattice, shuffled, CRLF",
         .text = "0.2,5.1,1\r\n0.1,5.1,2\r\n0.3,5.1,3\r\n0.1,5.0,4\r\n0.2,5.0,5\r\n0.3,5.0,6\r\n",
         .valid = true,
         .cell = 0.1},
        {.name = "one distinct y", .text = "0,0,1\n10,0,2\n", .valid = false, .cell = 0},
        {.name = "one column", .text = "1\n2\n3\n4\n", .valid = false, .cell = 0},
        {.name = "empty", .text = "\n\n", .valid = false, .cell = 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string path = home.writeFile("lattice.xyz", k.text);
        TxyzGrid xyz;
        double minx = 0;
        double miny = 0;
        double maxx = 0;
        double maxy = 0;
        double cell = 0;
        EXPECT_EQ(xyz.getBounds(path, minx, miny, maxx, maxy, cell), k.valid) << xyz.lastError;
        EXPECT_EQ(xyz.fvalid, k.valid);
        // The spacing is reported for refused lattices too; it is 0 where an axis has fewer than
        // two distinct values.
        EXPECT_NEAR(cell, k.cell, 1e-12);
        EXPECT_EQ(xyz.setname(path), k.valid);
        // Holds when the message is empty for a valid lattice and filled for a refused one.
        EXPECT_NE(xyz.lastError.empty(), !k.valid) << xyz.lastError;
    }
    const std::string path =
        home.writeFile("read.xyz", "0.2,5.1,1\n0.1,5.1,2\n0.3,5.1,3\n0.1,5.0,4\n0.2,5.0,5\n"
                                   "0.3,5.0,6\n");
    TxyzGrid xyz;
    ASSERT_TRUE(xyz.setname(path));
    EXPECT_EQ(xyz.fcols, 3u);
    EXPECT_EQ(xyz.frows, 2u);
    // The points come in no order, so each is placed by its coordinates: the second line, at x 0.1
    // and y 5.1, becomes column 0 of row 1.
    EXPECT_EQ(xyz.getItem(0, 1), 2);
    EXPECT_EQ(xyz.getItem(2, 0), 6);
    EXPECT_EQ(xyz.fminz, 1);
    EXPECT_EQ(xyz.fmaxz, 6);
}

TEST(TxyzGrid, ReadingGrowsLinearlyWithThePoints) {
    test::TestHome home;
    // Writes side × side points two units apart, x running fastest, so each x and each y occurs
    // side times.
    const auto lattice = [&](int side, const std::string& name) {
        std::ostringstream out;
        for (int r = 0; r < side; ++r) {
            for (int c = 0; c < side; ++c)
                out << c * 2 << ',' << 1000 + r * 2 << ',' << (c * r) % 97 << '\n';
        }
        return home.writeFile(name, out.str());
    };
    // Both files are written beforehand, so the timed calls only read.
    const std::string small = lattice(500, "small.xyz");
    const std::string large = lattice(1000, "large.xyz");
    const auto read = [](const std::string& path) {
        TxyzGrid g;
        ASSERT_TRUE(g.setname(path));
        ASSERT_EQ(g.fcols, g.frows);
    };
    // Four times the points: a linear reader takes about four times as long, one that keeps its
    // distinct values sorted by insertion about sixteen.
    test::expectTimeRatioBelow([&] { read(small); }, [&] { read(large); }, 8, 2,
                               "250,000 against 1,000,000 points");
}

} // namespace tarcgrid_test
} // namespace qv

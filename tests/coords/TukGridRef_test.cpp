/*
 * Checks that TukGridRef turns eastings and northings into lettered grid references and tile
 * names, and back again. Fixed tables cover each direction: tile names to boxes, points to
 * reference text, references to points, and corners to tile names, with the refused inputs beside
 * the accepted ones. Outputs are seeded with marker values, so a call that should leave them alone
 * can be told from one that wrote something. The last test formats pseudo-random points, hands
 * them to a node script with the resulting references, and compares both directions with what the
 * script prints.
 */
#include "coords/TukGridRef.h"

#include "support/Programs.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

namespace qv::TukGridRef_test {
namespace {

// Seeds outputs that must be written: NaN equals nothing, itself included, so an output left
// untouched fails EXPECT_EQ.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Digits after the letters split evenly into east and north, and a compass pair then picks a
// quarter: SU12NW starts at 410000, 120000 and moves 5000 north. After four digits, up to two
// quarter digits may follow, where 2 adds half the width east, 1 adds half north and 3 adds both.
// SU123421 therefore goes 412000, 134000, then 412500, 134000, then 412500, 134250 with a width of
// 250. Eight bare digits are two halves in hundreds of metres, so 41234567 gives 412300, 456700.
TEST(TukGridRef, TileCornersAndBoxes) {
    const TukGridRef g;
    const struct {
        const char* name;
        bool ok;
        double x1, y1, x2, y2;
    } boxes[] = {
        {"SU", true, 400000, 100000, 500000, 200000},
        {"SU12", true, 410000, 120000, 420000, 130000},
        {"su12", true, 410000, 120000, 420000, 130000},
        {"SUNE", true, 450000, 150000, 500000, 200000},
        {"SUSW", true, 400000, 100000, 450000, 150000},
        {"SUNX", false, 0, 0, 0, 0},
        {"SU1X", false, 0, 0, 0, 0},
        {"SU12NW", true, 410000, 125000, 415000, 130000},
        {"SU12NX", false, 0, 0, 0, 0},
        {"SU1234", true, 412000, 134000, 413000, 135000},
        {"SU12343", true, 412500, 134500, 413000, 135000},
        {"SU12340", true, 412000, 134000, 412500, 134500},
        {"SU123421", true, 412500, 134250, 412750, 134500},
        {"SU1234NE", true, 412500, 134500, 413000, 135000},
        {"SU1234sw", true, 412000, 134000, 412500, 134500},
        {"SU1234567", true, 412000, 134000, 413000, 135000},
        {"41234567", true, 412300, 456700, 413300, 457700},
        {"4123456", false, 0, 0, 0, 0},
        {"TQ38", true, 530000, 180000, 540000, 190000},
        {"NT27", true, 320000, 670000, 330000, 680000},
        {"HU45", true, 440000, 1150000, 450000, 1160000},
        {"OV12", false, 0, 0, 0, 0},
        {"JM12", false, 0, 0, 0, 0},
        {"XX12", false, 0, 0, 0, 0},
        {"SU1", false, 0, 0, 0, 0},
        {"S", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
    };
    for (const auto& c : boxes) {
        double x1 = nan, y1 = nan, x2 = nan, y2 = nan;
        EXPECT_EQ(g.getTileBox(c.name, x1, y1, x2, y2), c.ok) << c.name;
        // For a refused name only the answer is checked, not what became of the outputs.
        if (!c.ok)
            continue;
        EXPECT_EQ(x1, c.x1) << c.name;
        EXPECT_EQ(y1, c.y1) << c.name;
        EXPECT_EQ(x2, c.x2) << c.name;
        EXPECT_EQ(y2, c.y2) << c.name;
        // Integer arguments select the other getTileBox overload, which must give the same
        // corners.
        int32_t i1 = 0, j1 = 0, i2 = 0, j2 = 0;
        EXPECT_TRUE(g.getTileBox(c.name, i1, j1, i2, j2)) << c.name;
        EXPECT_EQ(i1, static_cast<int32_t>(c.x1)) << c.name;
        EXPECT_EQ(j2, static_cast<int32_t>(c.y2)) << c.name;
    }
    // The corner from a file name: folder (either separator) and extension dropped.
    double x = 0, y = 0, size = 0;
    ASSERT_TRUE(g.getTileSW("C:\\maps\\su12.asc", x, y, size));
    EXPECT_EQ(x, 410000);
    EXPECT_EQ(y, 120000);
    EXPECT_EQ(size, 10000);
    // Everything from the first dot goes, not just the last extension, and the quarter still
    // counts: nt27 starts at 320000, 670000 and ne adds 5000 each way.
    ASSERT_TRUE(g.getTileSW("/data/tiles/nt27ne.tar.gz", x, y, size));
    EXPECT_EQ(x, 325000);
    EXPECT_EQ(y, 675000);
    EXPECT_EQ(size, 5000);
}

// Figures are cut, never rounded: 412345.7 is 12345 m into SU, so four figures give 12 and leave
// 345 as the bracketed remainder. A count of 0 gives the six-figure digits, -1 the letters alone,
// and an unsupported count such as 3 leaves the text as it was. Two figures are supported only by
// the overloads that take a flag.
TEST(TukGridRef, ReferenceTextsInEveryForm) {
    const TukGridRef g;
    const struct {
        int32_t figures;
        const char* sub;
        const char* spaces;
        const char* neither;
    } forms[] = {
        {0, "SU 123567", "SU 123 567", "SU123567"},
        {2, "(as it was)", "SU15", "SU15"},
        {4, "SU 1256  (345, 789)", "SU 12 56", "SU1256"},
        {6, "SU 123 567  (45, 89)", "SU 123 567", "SU123567"},
        {8, "SU 1234 5678  (5, 9)", "SU 1234 5678", "SU12345678"},
        {10, "SU 12345, 56789", "SU 12345 56789", "SU12345 56789"},
        {-1, "SU", "SU", "SU"},
        {3, "(as it was)", "(as it was)", "(as it was)"},
    };
    for (const auto& f : forms) {
        // Each form has its own string holding the marker, so text left by one overload cannot
        // pass for the result of another.
        std::string sub = "(as it was)", spaces = sub, neither = sub;
        g.OScoord(f.figures, 412345.7, 156789.2, sub);
        g.OScoord(f.figures, false, 412345.7, 156789.2, spaces);
        g.OScoord(f.figures, false, 412345.7, 156789.2, false, neither);
        EXPECT_EQ(sub, f.sub) << f.figures;
        EXPECT_EQ(spaces, f.spaces) << f.figures;
        EXPECT_EQ(neither, f.neither) << f.figures;
    }
    const struct {
        double x, y;
        const char* ref;
    } places[] = {
        {0, 0, "SV0000000000"},
        {699999, 1299999, "JM9999999999"},
        {1412345, 156789, "TU1234556789"},  // wraps into the 500 km scheme
        {-412345, 156789, "SU-1234556789"}, // letters from the size, "-" in the digits
        {1e300, 5e299, "-"},                // far out, but finite: a remainder, at once
        {nan, 100000, "-"},                 // not finite: the text as it was
        {100000, std::numeric_limits<double>::infinity(), "-"},
    };
    for (const auto& p : places) {
        std::string text = "-";
        g.OScoord(10, false, p.x, p.y, false, text);
        // Ten figures keep a space between the halves even when spaces are turned off, so it is
        // removed before comparing.
        std::erase(text, ' ');
        // At 1e300 the remainder depends on how the double is stored, so only the length is
        // checked: two letters and ten digits.
        if (p.x == 1e300)
            EXPECT_EQ(text.size(), 12u) << text; // some reference of the right shape
        else
            EXPECT_EQ(text, p.ref) << p.x << " " << p.y;
    }
}

// A reference reads as the south-west corner of its square, so SU 1234 is 412000, 134000. Reading
// is stricter about case than tile names are, refusing su, yet it accepts the O and J squares that
// getTileBox refuses. An odd number of digits, or more than ten, is refused.
TEST(TukGridRef, ReadingReferences) {
    TukGridRef g;
    const struct {
        const char* text;
        bool ok;
        double x, y;
        int32_t format;
    } refs[] = {
        {"SU 1234", true, 412000, 134000, 4},
        {"SU", true, 400000, 100000, 0},
        {"SU 12345 67890", true, 412345, 167890, 10},
        {"TQ 3 8", true, 530000, 180000, 2},
        {"OV 12", true, 510000, 520000, 2},
        {"JM 123 456", true, 612300, 1245600, 6},
        {"su 123 456", false, 0, 0, 0},
        {"XX123456", false, 0, 0, 0},
        {"SU 12345", false, 0, 0, 0},
        {"SU 123456789012", false, 0, 0, 0},
        {"SUAB12", false, 0, 0, 0},
        {"S", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const auto& r : refs) {
        // Reset for each row so that a format left by the previous one cannot satisfy the check.
        // Letters alone are read without setting it, which the table writes as 0 and the check
        // below expects as -1.
        g.lastFormat = -1;
        double x = 7, y = 8;
        EXPECT_EQ(g.GridReftoXY(r.text, x, y), r.ok) << r.text;
        if (r.ok) {
            EXPECT_EQ(x, r.x) << r.text;
            EXPECT_EQ(y, r.y) << r.text;
            EXPECT_EQ(g.lastFormat, r.format ? r.format : -1) << r.text;
        } else {
            EXPECT_EQ(x, 7) << r.text;
            EXPECT_EQ(g.lastFormat, -1) << r.text;
        }
    }
}

// Receives one call per tile and copies the name out of the sender during that call. The cast
// holds because the only sender used with it here is a TukGridRef.
struct TtileLog : plat::TObject {
    std::vector<std::string> names;
    void tile(plat::TObject* sender) {
        names.push_back(static_cast<TukGridRef*>(sender)->pendingTile);
    }
};

// A 5 km tile is named by its 10 km square plus a quarter: 415000, 155000 lies 5000 east and 5000
// north inside SU15, hence NE. A width with no naming form, such as 2000, leaves the name alone.
TEST(TukGridRef, TileNamesAndEnumeration) {
    TukGridRef g;
    const struct {
        int64_t x, y;
        int32_t width;
        const char* name;
    } names[] = {
        {412000, 156000, 1000, "SU1256"},      {415000, 155000, 5000, "SU15NE"},
        {410000, 150000, 5000, "SU15SW"},      {410000, 155000, 5000, "SU15NW"},
        {410000, 150000, 10000, "SU15"},       {400000, 100000, 100000, "SU"},
        {410000, 150000, 2000, "(as it was)"},
    };
    for (const auto& n : names) {
        std::string name = "(as it was)";
        g.getTileName(n.x, n.y, n.width, name);
        EXPECT_EQ(name, n.name) << n.width;
    }

    TtileLog log;
    const plat::TNotifyEvent onTile(&log, &TtileLog::tile);
    // The box widens to whole tiles, running east within each row and rows going north. Columns
    // start at 400000, 410000 and 420000, rows at 140000 and 150000; the top edge at 160000 falls
    // on a tile boundary, so no row starts there.
    g.EnumerateTiles(10000, 405000, 145000, 421000, 160000, onTile);
    EXPECT_EQ(log.names,
              (std::vector<std::string>{"SU04", "SU14", "SU24", "SU05", "SU15", "SU25"}));
    const struct {
        const char* name;
        int32_t width;
        double x1, y1, x2, y2;
    } nothing[] = {
        {"zero width", 0, 0, 0, 10000, 10000},
        {"negative width", -1000, 0, 0, 10000, 10000},
        {"not a number", 1000, nan, 0, 10000, 10000},
        {"infinite", 1000, 0, 0, std::numeric_limits<double>::infinity(), 10000},
        {"beyond any grid", 1000, 0, 0, 1e300, 1e300},
        {"empty box", 1000, 5000, 5000, 5000, 9000},
    };
    for (const auto& c : nothing) {
        log.names.clear();
        g.EnumerateTiles(c.width, c.x1, c.y1, c.x2, c.y2, onTile);
        EXPECT_TRUE(log.names.empty()) << c.name;
    }
}

// References and their points against the geodesy package (tools/peers): the peer truncates to
// its figures as we do. It reads no O or J references.
TEST(TukGridRef, AgreesWithGeodesyPeer) {
    test::TestHome home;
    const char* data = std::getenv("QV_TEST_DATA");
    // Must come before the path is built, since constructing a std::string from a null pointer is
    // undefined.
    ASSERT_NE(data, nullptr);
    const std::string module = std::string(data) + "/../../tools/peers/node_modules/geodesy/"
                                                   "osgridref.js";
    ASSERT_FALSE(test::slurp(module).empty()) << module << " is missing: run scripts/install-deps";
    // Prints two lines for each input line: the peer's own reference for the point, then the point
    // it reads from our reference. Our reference is last on the line because it contains spaces,
    // and the script joins the remaining words again.
    const char* script = R"(import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
const { default: OsGridRef } = await import(pathToFileURL(process.argv[2]).href);
const out = [];
for (const line of readFileSync(process.argv[3], 'utf8').split('\n')) {
    if (!line.trim()) continue;
    const [e, n, digits, ...ref] = line.split(' ');
    out.push(new OsGridRef(Number(e), Number(n)).toString(Number(digits)));
    const p = OsGridRef.parse(ref.join(' '));
    out.push(`${p.easting} ${p.northing}`);
}
console.log(out.join('\n'));
)";
    std::ofstream(home.path() + "peer.mjs") << script;
    TukGridRef g;
    std::vector<std::string> ours;
    std::string input;
    // A fixed seed gives the same points on every run. The unsigned arithmetic wraps by
    // definition, and 16 of its bits give a fraction from 0 up to but not including 1.
    uint32_t seed = 777;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<double>((seed >> 8) & 0xFFFF) / 65536.0;
    };
    for (int i = 0; i < 200; ++i) {
        // Staying below 500000 east keeps clear of the O and J squares, which lie east of that
        // line.
        const double x = next() * 499999, y = next() * 1299999;
        for (int digits : {2, 4, 6, 8, 10}) {
            std::string ref;
            g.OScoord(digits, false, x, y, true, ref);
            ours.push_back(ref);
            std::ostringstream line;
            // Seventeen significant digits carry a double through text unchanged; with fewer, the
            // peer could cut a slightly different number and land in the next square.
            line.precision(17);
            line << x << ' ' << y << ' ' << digits << ' ' << ref << '\n';
            input += line.str();
        }
    }
    // The temporary stream closes at the end of the statement, so the file is complete before node
    // opens it.
    std::ofstream(home.path() + "peer.in") << input;
    const int status =
        test::runProgramSplit({"node", home.path() + "peer.mjs", module, home.path() + "peer.in"},
                              home.path() + "out", home.path() + "err");
    ASSERT_EQ(status, 0) << test::slurp(home.path() + "err");
    std::istringstream lines(test::slurp(home.path() + "out"));
    // Output is matched to input purely by order, two lines per reference, so a missing line must
    // stop the test.
    for (const std::string& ref : ours) {
        std::string peerRef, peerXY;
        ASSERT_TRUE(std::getline(lines, peerRef));
        ASSERT_TRUE(std::getline(lines, peerXY));
        std::string a = ref, b = peerRef;
        std::erase(a, ' ');
        std::erase(b, ' ');
        EXPECT_EQ(a, b) << ref;
        double x = 0, y = 0, px = 0, py = 0;
        // Both sides read the same text back, so the corners are whole metres and can be compared
        // exactly.
        ASSERT_TRUE(g.GridReftoXY(ref, x, y)) << ref;
        std::istringstream(peerXY) >> px >> py;
        EXPECT_EQ(x, px) << ref;
        EXPECT_EQ(y, py) << ref;
    }
}

} // namespace
} // namespace qv::TukGridRef_test

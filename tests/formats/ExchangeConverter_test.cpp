/*
 * Writes one three-vertex British grid line as GPX, KML and OSM through an attached converter and
 * compares the degrees in each file with those cs2cs gives for the same vertices. The fixture
 * swaps ostn for its own instance before each test and puts the old one back afterwards. GPX and
 * KML are read back through GDAL, OSM through Tosm, and after each write the source vertices are
 * compared with a copy taken beforehand.
 */
#include "foundation/FoundationFixture.h"

#include "ExchangePeers.h"
#include "coords/TlatLong2.h"
#include "coords/Tostn15.h"
#include "formats/Tgpx.h"
#include "formats/Tkml.h"
#include "formats/Tosm.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"

#include <cstring>
#include <functional>
#include <sstream>

namespace qv::test {
namespace {

// The writers given a converter from the British grid: what they write is where cs2cs puts each
// vertex, and the caller's objects keep every bit. The converter goes through the EPSG table's
// transformation, as cs2cs does without the OSTN15 grids (the grid shift is tested with the
// converter itself).
class ExchangeConverterTest : public FoundationFixture {
protected:
    void SetUp() override {
        FoundationFixture::SetUp();
        noGrids = std::make_unique<Tostn15>(home->path());
        saved = ostn;
        // ostn now borrows what noGrids owns, so the swap must be undone before the fixture is
        // destroyed.
        ostn = noGrids.get();
        LL.acceptNonOSTN = true;
    }
    void TearDown() override {
        ostn = saved;
        FoundationFixture::TearDown();
    }
    // cs2cs's longitude and latitude of British grid points.
    std::vector<double> peer(const std::vector<double>& xy) const {
        std::string input;
        // std::to_string keeps six decimals, so 400000.123456789 goes out as 400000.123457. That
        // is under a micrometre on the ground, far below the tolerance in degrees.
        for (std::size_t i = 0; i + 1 < xy.size(); i += 2)
            input += std::to_string(xy[i]) + " " + std::to_string(xy[i + 1]) + "\n";
        const std::string in = home->writeFile("cs2cs.in", input);
        EXPECT_EQ(runProgramSplit({"cs2cs", "-d", "10", "EPSG:27700", "EPSG:4326", in},
                                  home->path() + "cs2cs.out", home->path() + "cs2cs.err"),
                  0)
            << slurp(home->path() + "cs2cs.err");
        std::istringstream out(slurp(home->path() + "cs2cs.out"));
        std::vector<double> lonLat;
        double lat = 0;
        double lon = 0;
        double h = 0;
        // EPSG:4326 puts latitude first, so each pair is swapped to match the x, y order of
        // gobNumbers. Reading stops at the first token that is no number, which leaves a short
        // list for the caller's size check to catch.
        while (out >> lat >> lon >> h) {
            lonLat.push_back(lon);
            lonLat.push_back(lat);
        }
        return lonLat;
    }

    std::unique_ptr<Tostn15> noGrids;
    Tostn15* saved = nullptr;
    TlatLong2 LL;
};

TEST_F(ExchangeConverterTest, WrittenDegreesAreCs2csDegreesOnCopies) {
    TgobArray g;
    g.add(obLine, TpolyXyValues{Txyvalues{{400000.123456789, 300000.987654321},
                                          {530000.5, 180000.25},
                                          {261234.5678, 655432.1}}});
    const TpolyXyValues before = g.getItem(0)->xy;
    // Computed before a writer runs, so a writer that altered the vertices could not shift the
    // expected values along with them.
    const std::vector<double> want = peer(gobNumbers(*g.getItem(0)));
    ASSERT_EQ(want.size(), 6u);
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> write;
        // An empty driver selects the read-back through Tosm instead of GDAL.
        const char* driver;
        // Half the last decimal written: 6 decimals of a degree in all three formats.
        double tolerance;
    };
    // Half of 1e-6 is 5e-7; the extra 1e-8 leaves room for the rounding of cs2cs's ten decimals.
    const Case cases[] = {
        {"gpx",
         [&](const std::string& file) {
             TgpxWrite w(file);
             w.LL = &LL;
             w.write(g, -99, -99, -99);
             return w.save();
         },
         "GPX", 5.1e-7},
        {"kml",
         [&](const std::string& file) {
             TkmlWrite w(file);
             w.LL = &LL;
             w.write(g, -99, -99, -99);
             return w.save();
         },
         "KML", 5.1e-7},
        {"osm",
         [&](const std::string& file) {
             TosmWrite w(file);
             w.LL = &LL;
             w.write(g);
             return w.save();
         },
         "", 5.1e-7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = home->path() + "bng." + c.name;
        ASSERT_TRUE(c.write(file));
        // Compares bytes, not values within a tolerance, so converting in place and back again
        // would fail on a single changed bit.
        EXPECT_EQ(std::memcmp(g.getItem(0)->xy[0].data(), before[0].data(),
                              before[0].size() * sizeof(xyrec)),
                  0)
            << "the collection's own vertices are untouched";
        if (*c.driver) {
            const auto features = ogrFeatures(file, c.driver, {}, home->path());
            ASSERT_EQ(features.size(), 1u);
            std::vector<double> got = wktNumbers(features[0].wkt);
            // Heights are dropped before comparing: 1 2 0 3 4 0 becomes 1 2 3 4.
            if (features[0].wkt.find(" Z") != std::string::npos) {
                std::vector<double> xy;
                for (std::size_t k = 0; k < got.size(); ++k)
                    if (k % 3 != 2)
                        xy.push_back(got[k]);
                got = xy;
            }
            expectNear(got, want, c.tolerance, "the written degrees");
        } else {
            // GDAL lists no untagged way: our reader takes the nodes back.
            TgobArray back;
            Tosm reader;
            ASSERT_TRUE(reader.doImport(back, file));
            // One object means that the three nodes serve only as the way's vertices and make no
            // points of their own.
            ASSERT_EQ(back.getcount(), 1);
            expectNear(gobNumbers(*back.getItem(0)), want, c.tolerance, "the written degrees");
        }
    }
}

} // namespace
} // namespace qv::test

/*
 * Checks the colours that stand for terrain heights: how they are stored in a database, how a
 * height becomes a tint, and how the tints compare with those of gdaldem. TterLite2 opens a
 * database and hands out its TaltColours, while the tint tests use a default TaltColours directly.
 * Python writes or reads the tables from outside, so the stored form is checked apart from the
 * code that uses it. Colours go blue, green, red in the database and in Tbgr, but red, green, blue
 * in the expected tints.
 */
#include "terrain/TaltColours.h"

#include "support/Programs.h"
#include "support/TestHome.h"
#include "terrain/GdaldemRelief.h"
#include "terrain/TerrainDb.h"
#include "terrain/TterLite2.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qv {
namespace taltcolours_test {

struct Rgb {
    int r;
    int g;
    int b;
};

// Turns the order round by naming the channels. Plain ints also make a failed comparison print
// numbers.
Rgb rgbOf(const Tbgr& c) {
    return {c.r, c.g, c.b};
}

// A database made new gets the ten colours and the sea row, as python3's sqlite3 reads them.
TEST(TaltColours, ANewDatabaseHoldsTheDefaultRows) {
    test::TestHome home;
    const std::string file = home.path() + "new.db";
    {
        // The inner block closes the database before python opens it, so the rows must really have
        // reached the file.
        TterLite2 db(file);
        EXPECT_EQ(db.cellSize(), 0);
        EXPECT_TRUE(db.colours().withsea);
    }
    const std::string rows = test::python(home, R"PY(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
for row in db.execute("SELECT id, b, g, r, comment FROM colours"):
    print("|".join(str(v) for v in row))
print(db.execute("SELECT * FROM settings").fetchall())
)PY",
                                          {file});
    // Blue comes first: "alt 0|70|235|180" is red 180, green 235, blue 70. The sea switch is a row
    // of its own whose comment says yes.
    EXPECT_EQ(rows, "alt minus 100|64|0|0|\n"
                    "alt minus 10|255|128|128|\n"
                    "alt minus 0|255|245|240|\n"
                    "alt 0|70|235|180|\n"
                    "alt 150|50|210|100|\n"
                    "alt 300|144|188|208|\n"
                    "alt 450|64|156|192|\n"
                    "alt 1000|255|208|216|\n"
                    "alt 1500|255|255|255|\n"
                    "contour colour|64|64|128|\n"
                    "with sea|0|0|0|yes\n"
                    "[('general', 'type', 'terrain')]\n");
}

// Rows written by another program are what the colours read; a missing sea row turns the sea off
// and a missing colour keeps its default.
TEST(TaltColours, ReadsTheTableItFinds) {
    test::TestHome home;
    const std::string file = home.path() + "c.db";
    test::writeTerrainDb(home, file, {});
    // Only two colours are stored. The value 256 + 7 = 263 does not fit a byte and is read as 7.
    test::python(home, R"PY(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("CREATE TABLE colours ('id' TEXT, 'b' INTEGER, 'g' INTEGER, 'r' INTEGER, 'comment' TEXT)")
db.execute("INSERT INTO colours VALUES ('alt 150', 1, 2, 3, '')")
db.execute("INSERT INTO colours VALUES ('contour colour', 256 + 7, 8, 9, '')")
db.commit()
)PY",
                 {file});
    TterLite2 db(file);
    const TaltColours& c = db.colours();
    EXPECT_FALSE(c.withsea);
    EXPECT_EQ(c.m150, (Tbgr{1, 2, 3}));
    EXPECT_EQ(c.contour, (Tbgr{7, 8, 9})); // the low byte of each value
    // This row is absent, so the default stands.
    EXPECT_EQ(c.m300, (Tbgr{144, 188, 208}));
}

TEST(TaltColours, TintsOfHeights) {
    struct Case {
        const char* name;
        double z;
        double intensity;
        bool withsea;
        Rgb expected;
    };
    // At 30 m the tint is 30 / 150 = 0.2 of the way from (180, 235, 70) to (100, 210, 50), which
    // gives (164, 230, 66). Heights are rounded to the centimetre first, so 0.004 counts as 0 and
    // takes the sea tint. Half intensity halves the distance to white: red 0 gives 127.5, rounded
    // to 128, and blue 64 gives 159.5, rounded to 160.
    const Case cases[] = {
        {.name = "a fifth of the way to 150 m",
         .z = 30,
         .intensity = 100,
         .withsea = true,
         .expected = {164, 230, 66}},
        {.name = "deep sea clamps to -100 m",
         .z = -5000,
         .intensity = 100,
         .withsea = true,
         .expected = {0, 0, 64}},
        {.name = "high ground clamps to 1500 m",
         .z = 2000,
         .intensity = 100,
         .withsea = true,
         .expected = {255, 255, 255}},
        {.name = "sea level with the sea tint",
         .z = 0,
         .intensity = 100,
         .withsea = true,
         .expected = {240, 245, 255}},
        {.name = "sea level without it",
         .z = 0,
         .intensity = 100,
         .withsea = false,
         .expected = {180, 235, 70}},
        {.name = "4 mm rounds to sea level",
         .z = 0.004,
         .intensity = 100,
         .withsea = true,
         .expected = {240, 245, 255}},
        {.name = "below the sea without the sea tint",
         .z = -50,
         .intensity = 100,
         .withsea = false,
         .expected = {180, 235, 70}},
        {.name = "half intensity washes towards white",
         .z = -100,
         .intensity = 50,
         .withsea = true,
         .expected = {128, 128, 160}},
        {.name = "no intensity is white",
         .z = 300,
         .intensity = 0,
         .withsea = true,
         .expected = {255, 255, 255}},
    };
    for (const Case& k : cases) {
        TaltColours c;
        c.withsea = k.withsea;
        Tbgr out;
        c.getcolour(out, k.intensity, k.z);
        const Rgb got = rgbOf(out);
        EXPECT_EQ(got.r, k.expected.r) << k.name;
        EXPECT_EQ(got.g, k.expected.g) << k.name;
        EXPECT_EQ(got.b, k.expected.b) << k.name;
        // The packed form must agree with the separate channels. Red is the lowest byte, so (164,
        // 230, 66) is 164 + 230 * 256 + 66 * 65536 = 4384420.
        const TColor v = c.getcolour(k.intensity, k.z);
        EXPECT_EQ(v, k.expected.r | (k.expected.g << 8) | (k.expected.b << 16)) << k.name;
    }
    TaltColours c;
    Tbgr spread;
    // The range 50 to 70 is spread over 0 to 1500 m: (52 - 50) / 20 = 0.1, which is 150 m. The
    // shorter call below takes the height as it is.
    c.getcolour(spread, 52, 50, 70); // a tenth of 1500 m
    Tbgr direct;
    c.getcolour(direct, 150);
    EXPECT_EQ(spread, direct);
}

// Over heights from -100 to 1500 m, every channel within 1 of gdaldem color-relief given the same
// anchors (with sea level a step from the sea tint to the land tint).
TEST(TaltColours, TintsMatchGdaldemColorRelief) {
    test::TestHome home;
    // Heights every 0.25 m: none falls inside the step just above sea level.
    constexpr int W = 6401;
    std::ostringstream asc;
    asc << "ncols " << W << "\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n";
    // 6400 steps of 0.25 m lead from -100 to 1500, hence 6401 columns. Even 1499.75 fits the
    // stream's six digits, so no height is rounded on its way to gdaldem.
    for (int i = 0; i < W; ++i)
        asc << (-100 + i * 0.25) << (i + 1 < W ? " " : "\n");
    const std::string grid = home.writeFile("ramp.asc", asc.str());
    const TaltColours c;
    const auto line = [](double h, const Tbgr& k) {
        return std::to_string(h) + " " + std::to_string(k.r) + " " + std::to_string(k.g) + " " +
               std::to_string(k.b) + "\n";
    };
    // The 0.01 m anchor stands in for the jump at sea level, since gdaldem blends between
    // neighbouring anchors. The first height above 0 is 0.25, well clear of it.
    const std::string anchors = line(-100, c.mMinus100) + line(-10, c.mMinus10) +
                                line(0, c.mMinus0) + line(0.01, c.m0) + line(150, c.m150) +
                                line(300, c.m300) + line(450, c.m450) + line(1000, c.m1000) +
                                line(1500, c.m1500);
    const std::string colourFile = home.writeFile("ramp.txt", anchors);
    std::vector<uint8_t> px;
    const std::string failed = test::gdaldemColorRelief(home, grid, colourFile, W, 1, px);
    ASSERT_EQ(failed, "");
    int bad = 0;
    // Stops once ten channels have failed, so a wrong ramp does not flood the log.
    for (int i = 0; i < W && bad < 10; ++i) {
        Tbgr ours;
        c.getcolour(ours, -100 + i * 0.25);
        const int mine[3] = {ours.r, ours.g, ours.b};
        for (int k = 0; k < 3; ++k) {
            // The pixels lie one after another, three bytes each in red, green, blue order. A
            // difference of 1 is let pass because the two programs may round a blend differently.
            if (std::abs(mine[k] - px[static_cast<size_t>(i) * 3 + static_cast<size_t>(k)]) > 1) {
                ++bad;
                ADD_FAILURE() << "height " << -100 + i * 0.25 << " channel " << k << ": ours "
                              << mine[k] << ", gdaldem "
                              << int(px[static_cast<size_t>(i) * 3 + static_cast<size_t>(k)]);
            }
        }
    }
}

} // namespace taltcolours_test
} // namespace qv

/*
 * Checks .ter terrain files by writing and reading them in temporary directories: grids or
 * hand-built bytes go in, and the bytes or heights that come out are compared. TTer handles a
 * whole grid at once, TTerWrite takes samples one at a time, and TTerRead answers for single
 * points. The tests play these against each other, so a change of layout touches the writers, the
 * readers and TerBytes together. A TTerWrite has to be closed, by close() or its destructor,
 * before its finished file can be read.
 */
#include "terrain/TTer.h"

#include "geometry/r_Geom3D.h"
#include "support/Programs.h"
#include "support/TestHome.h"
#include "terrain/TArcGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace qv {
namespace tter_test {

// Gives two lower-case digits per byte, so byte 0xc8 becomes "c8" and a mismatch prints readably.
// The cast to unsigned matters where char is signed: a negative value shifted right would index
// before the start of digits.
std::string hexOf(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// A .ter file put together byte by byte.
struct TerBytes {
    std::string bytes;
    // Appends the value's own memory, so the argument's type fixes the field width: add(10) writes
    // 4 bytes, add(5.0f) also 4, and a plain 5.0 would write 8. Byte-sized and 16-bit fields
    // therefore name their type. The bytes come out in the machine's order, which must be
    // little-endian to match the files expected here.
    template <class T> TerBytes& add(T v) {
        bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
        return *this;
    }
    // Writes the 36 bytes that come before the samples: four single bytes, six floats and two
    // counts. The stored height range stays 0 to 0, so a test that then reads a maximum of 3000
    // shows that the range was worked out from the samples.
    TerBytes& header(uint8_t flags, float stepX, float stepY, int32_t rows, int32_t cols) {
        add<uint8_t>(3).add<uint8_t>(flags).add<uint8_t>(0).add<uint8_t>(0);
        add(100.0f).add(200.0f).add(0.0f).add(0.0f).add(stepX).add(stepY).add(rows).add(cols);
        return *this;
    }
};

// The column and row terms differ in sign and size, so swapped indexes give another height, and
// the product term keeps the surface from being a flat plane. Column 10, row 20 gives 2.5 - 10 +
// 0.2 = -7.3.
double heightAt(int32_t c, int32_t r) {
    return 0.25 * c - 0.5 * r + 0.001 * c * r;
}

// Compares with bytes worked out by hand, because a writer and a reader that share the same
// mistake would still agree with each other. The second half then reads the file back.
TEST(TTer, SavesAHandWorkedGridByteForByte) {
    test::TestHome home;
    Tgrid g(3, 2, 100, 200, 5);
    const double values[] = {1, 2, 3, 4, -999.0, 6};
    for (int i = 0; i < 6; ++i)
        g.setItem(i % 3, i / 3, values[i]);
    TTer ter;
    ASSERT_TRUE(ter.saveAs(g, home.path() + "g.ter")) << ter.lastError;
    // version 3, flags 2, units and spare 0; leftX 100, bottomY 200, minZ −999 (nulls count),
    // maxZ 6, steps 5, rows 2, cols 3; samples south row first; trailer 8 and −999.
    EXPECT_EQ(hexOf(test::slurp(home.path() + "g.ter")), "03020000"
                                                         "0000c842"
                                                         "00004843"
                                                         "00c079c4"
                                                         "0000c040"
                                                         "0000a040"
                                                         "0000a040"
                                                         "02000000"
                                                         "03000000"
                                                         "0000803f"
                                                         "00000040"
                                                         "00004040"
                                                         "00008040"
                                                         "00c079c4"
                                                         "0000c040"
                                                         "08000000"
                                                         "00c079c4");
    TTer back;
    ASSERT_TRUE(back.setname(home.path() + "g.ter"));
    EXPECT_EQ(back.gmem, g.gmem);
    // The range read back leaves the null out, although the header stores -999 as its minimum.
    EXPECT_EQ(back.fminz, 1);
    EXPECT_EQ(back.fmaxz, 6);
    // The far edges are the positions of the last samples: 100 + 2 * 5 = 110 and 200 + 1 * 5 =
    // 205.
    EXPECT_EQ(back.fmaxx, 110);
    EXPECT_EQ(back.fmaxy, 205);
}

TEST(TTer, DecodesSixteenBitHeightCodes) {
    // The step between heights changes with the code: 1 below 5000, 0.5 up to 9000, 0.1 up to
    // 40000, 0.2 up to 60000 and 0.4 above. The pairs sit on both sides of these joins. Code 7202
    // gives -2100 + 2202 * 0.5 = -999, which is the null value itself.
    const std::pair<uint16_t, double> table[] = {
        {0, -7100},    {4999, -2101},   {5000, -2100}, {8999, -100.5},  {9000, -100},  {10000, 0},
        {40000, 3000}, {40001, 3000.2}, {60000, 7000}, {60001, 7000.4}, {65535, 9214}, {7202, -999},
    };
    for (const auto& [code, height] : table)
        EXPECT_NEAR(decodeAltitude(code), height, 1e-9) << code;

    test::TestHome home;
    TerBytes plain;
    // Flags 0 selects 2-byte samples, where the float files here use 2. The middle code decodes to
    // the null, so the range comes from 3000 and 0 alone.
    plain.header(0, 1, 1, 1, 3).add<uint16_t>(40000).add<uint16_t>(7202).add<uint16_t>(10000);
    TTer ter;
    ASSERT_TRUE(ter.setname(home.writeFile("w.ter", plain.bytes)));
    EXPECT_EQ(ter.getItem(0, 0), 3000);
    EXPECT_EQ(ter.getItem(1, 0), -999.0);
    EXPECT_EQ(ter.fminz, 0);
    EXPECT_EQ(ter.fmaxz, 3000);
    // A trailer after the 2-byte samples names another null value.
    TerBytes trailed = plain;
    // With 3000 named as the null, the first sample turns missing and is handed out as -999, not
    // as 3000. That leaves 0 as the largest height.
    trailed.add<int32_t>(8).add(3000.0f);
    ASSERT_TRUE(ter.setname(home.writeFile("t.ter", trailed.bytes)));
    EXPECT_EQ(ter.getItem(0, 0), -999.0);
    EXPECT_EQ(ter.fmaxz, 0);
    TTerRead reader(home.path() + "w.ter");
    ASSERT_TRUE(reader.ok());
    EXPECT_TRUE(reader.isWord);
    EXPECT_EQ(reader.getrawz(0, 0), 3000);
    // Column 7 is past the last column, 2, so the edge sample answers: code 10000, height 0.
    EXPECT_EQ(reader.getrawz(7, 0), 0);
}

TEST(TTer, SamplesThatAreNoNumberAreMissing) {
    // A damaged file's float samples may hold NaN or infinity: each is a missing sample, read
    // whole or sample by sample, and never reaches heights, ranges or contours.
    test::TestHome home;
    TerBytes bytes;
    // One good sample comes first, so both ends of the range must be 5. An infinity let through
    // would have become the minimum.
    bytes.header(2, 1, 1, 1, 3)
        .add(5.0f)
        .add(std::numeric_limits<float>::quiet_NaN())
        .add(-std::numeric_limits<float>::infinity());
    const std::string file = home.writeFile("n.ter", bytes.bytes);
    TTer ter;
    ASSERT_TRUE(ter.setname(file));
    EXPECT_EQ(ter.getItem(0, 0), 5);
    EXPECT_EQ(ter.getItem(1, 0), ter.nullvalue);
    EXPECT_EQ(ter.getItem(2, 0), ter.nullvalue);
    EXPECT_EQ(ter.fminz, 5);
    EXPECT_EQ(ter.fmaxz, 5);
    TTerRead reader(file);
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(reader.getrawz(0, 0), 5);
    EXPECT_TRUE(reader.isNull(reader.getrawz(2, 0)));
    // The missing sample comes back as the reader's own null value, so callers can test it with
    // isNull or by comparison.
    EXPECT_EQ(reader.getrawz(2, 0), reader.nullz);
}

// A refused header must leave the whole-grid reader empty, with the file named in its error, and
// make each query of the point reader fail quietly instead of reading samples.
TEST(TTer, HostileHeadersAreRefused) {
    test::TestHome home;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float stepX;
        float stepY;
        int32_t rows;
        int32_t cols;
    };
    // Each case breaks one rule. Rows and columns of -2 multiply to 4, just the number of samples
    // present, so the counts must be checked one by one. 65536 * 65536 is 2 to the 32nd and wraps
    // to 0 in 32 bits, so the product needs a wider type. The step cases keep a fitting 2 by 2
    // size, which leaves the step as the only reason to refuse.
    const Case cases[] = {
        {.name = "no rows", .stepX = 1, .stepY = 1, .rows = 0, .cols = 2},
        {.name = "no columns", .stepX = 1, .stepY = 1, .rows = 2, .cols = 0},
        {.name = "negative rows", .stepX = 1, .stepY = 1, .rows = -2, .cols = -2},
        {.name = "more samples than the file", .stepX = 1, .stepY = 1, .rows = 1000, .cols = 1000},
        {.name = "product past 32 bits", .stepX = 1, .stepY = 1, .rows = 65536, .cols = 65536},
        {.name = "step 0", .stepX = 0, .stepY = 1, .rows = 2, .cols = 2},
        {.name = "step NaN", .stepX = 1, .stepY = nan, .rows = 2, .cols = 2},
        {.name = "negative step", .stepX = -1, .stepY = 1, .rows = 2, .cols = 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TerBytes file;
        file.header(2, k.stepX, k.stepY, k.rows, k.cols);
        // Four floats follow the header whatever size it claims, which makes a file of 52 bytes.
        for (int i = 0; i < 4; ++i)
            file.add(1.0f);
        const std::string path = home.writeFile("bad.ter", file.bytes);
        TTer ter;
        EXPECT_FALSE(ter.setname(path));
        EXPECT_NE(ter.lastError.find("bad.ter"), std::string::npos) << ter.lastError;
        EXPECT_TRUE(ter.gmem.empty());
        TTerRead reader(path);
        EXPECT_FALSE(reader.ok());
        double z = 1;
        double s = 0;
        double b = 0;
        EXPECT_FALSE(reader.getZ(z, 100, 200));
        EXPECT_FALSE(reader.GetZ(z, s, b, 100, 200));
        EXPECT_EQ(reader.getPlane(100, 200), nullptr);
        // Without a usable file a raw sample is the null value, since this call has no other way
        // to report failure.
        EXPECT_EQ(reader.getrawz(0, 0), -999.0);
        double minx = 0;
        double miny = 0;
        double maxx = 0;
        double maxy = 0;
        int32_t rows = 0;
        int32_t cols = 0;
        EXPECT_FALSE(TerBounds(path, minx, miny, maxx, maxy, s, rows, cols));
    }
    TTer ter;
    // Twenty bytes end inside the 36-byte header. The next line covers a file that does not exist.
    EXPECT_FALSE(ter.setname(home.writeFile("short.ter", std::string(20, '\3'))));
    EXPECT_FALSE(ter.setname(home.path() + "missing.ter"));
}

TEST(TTerWrite, AWriterWithNoSamplesLeavesANullFile) {
    test::TestHome home;
    {
        // The block ends the writer's life, and its destructor finishes the file before the bytes
        // are read.
        TTerWrite w(home.path() + "n.ter", 10, 10, 5, 6, 2);
        ASSERT_TRUE(w.ok()) << w.lastError;
    }
    const std::string bytes = test::slurp(home.path() + "n.ter");
    // 36 bytes of header, 100 samples of 4 bytes and a trailer of 8 make 444.
    ASSERT_EQ(bytes.size(), 444u);
    TerBytes expected;
    expected.add<uint8_t>(3).add<uint8_t>(2).add<uint8_t>(0).add<uint8_t>(0);
    // With no sample given the stored range stays 0 to 0. It does not take in the nulls that fill
    // the grid.
    expected.add(5.0f).add(6.0f).add(0.0f).add(0.0f).add(2.0f).add(2.0f).add(10).add(10);
    for (int i = 0; i < 100; ++i)
        expected.add(-999.0f);
    expected.add<int32_t>(8).add(-999.0f);
    EXPECT_EQ(hexOf(bytes), hexOf(expected.bytes));
}

// A row of 1000 floats takes 4000 bytes. The tall file's 5000 rows need 20000000 bytes and still
// fit, while the small file gets a buffer of only its own 100 rows, 400000 bytes.
TEST(TTerWrite, BufferHoldsAsManyWholeRowsAsFit) {
    test::TestHome home;
    TTerWrite tall(home.path() + "tall.ter", 1000, 5000, 0, 0, 1);
    ASSERT_TRUE(tall.ok()) << tall.lastError;
    EXPECT_EQ(tall.bufrows, 5000);
    EXPECT_EQ(tall.bufsize, 20000000u);
    TTerWrite small(home.path() + "small.ter", 1000, 100, 0, 0, 1);
    ASSERT_TRUE(small.ok());
    EXPECT_EQ(small.bufrows, 100);
    EXPECT_EQ(small.bufsize, 400000u);
    EXPECT_TRUE(tall.close());
    EXPECT_TRUE(small.close());
}

// The writer keeps just a few rows in memory, so samples in shuffled order force it to leave a
// band and come back later. Earlier samples must survive that, and untouched ones must stay null,
// for the result to equal the file saved from the whole grid.
TEST(TTerWrite, SamplesInRandomOrderAcrossBandsGiveTheWholeGridWritersFile) {
    test::TestHome home;
    constexpr int32_t cols = 50;
    constexpr int32_t rows = 37;
    Tgrid g(cols, rows, 1000, 2000, 2.5);
    std::vector<std::pair<int32_t, int32_t>> order;
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < cols; ++c) {
            if ((c * 7 + r) % 11 == 0)
                continue; // left null
            g.setItem(c, r, heightAt(c, r));
            order.emplace_back(c, r);
        }
    }
    // A fixed seed keeps the order the same from run to run, so a failure can be repeated.
    std::mt19937 random(7);
    std::shuffle(order.begin(), order.end(), random);
    // 800 bytes hold four rows: the samples move across ten bands.
    TTerWrite w(home.path() + "w.ter", cols, rows, 1000, 2000, 2.5, 800);
    ASSERT_TRUE(w.ok()) << w.lastError;
    // A row of 50 floats takes 200 bytes, and 800 / 200 = 4. The 37 rows then make nine full bands
    // and one of a single row.
    EXPECT_EQ(w.bufrows, 4);
    for (const auto& [c, r] : order)
        w.setZ(c, r, heightAt(c, r));
    // Indexes outside the grid are ignored.
    for (const auto& [c, r] :
         {std::pair{-1, 0}, std::pair{cols, 0}, std::pair{0, rows}, std::pair{0, -1}})
        w.setZ(c, r, 12345);
    // Close before comparing: samples may still be in the buffer, and the header's range is only
    // settled once the last one is in.
    ASSERT_TRUE(w.close()) << w.lastError;
    TTer ter;
    ASSERT_TRUE(ter.saveAs(g, home.path() + "s.ter"));
    std::string written = test::slurp(home.path() + "w.ter");
    std::string saved = test::slurp(home.path() + "s.ter");
    ASSERT_EQ(written.size(), saved.size());
    // The header's range: the writer's of the samples it was given, the whole-grid writer's of
    // every sample, nulls included.
    float range[2];
    // The range starts at byte 12, after four single bytes and the two corner floats. It is copied
    // out because a char buffer need not be aligned for float. The ignored 12345 would show up
    // here as the maximum.
    std::memcpy(range, written.data() + 12, 8);
    EXPECT_EQ(range[0], static_cast<float>(g.fminz));
    EXPECT_EQ(range[1], static_cast<float>(g.fmaxz));
    std::memcpy(range, saved.data() + 12, 8);
    EXPECT_EQ(range[0], -999.0f);
    // The two writers rightly differ in these 8 bytes, so both are blanked and everything else
    // must match exactly.
    written.replace(12, 8, 8, '\0');
    saved.replace(12, 8, 8, '\0');
    EXPECT_TRUE(written == saved);
}

TEST(TTerWrite, RefusesWhatItCannotWriteAndKeepsTheOldFileUntilDone) {
    test::TestHome home;
    struct Case {
        const char* name;
        int32_t cols;
        int32_t rows;
        double cell;
    };
    // The first case is one column too wide: 5000001 floats take 20000004 bytes, just past the
    // 20000000 that the buffer is allowed, and a writer needs room for at least one row.
    const Case refused[] = {
        {.name = "no row fits the buffer", .cols = 5000001, .rows = 2, .cell = 1},
        {.name = "no rows", .cols = 10, .rows = 0, .cell = 1},
        {.name = "negative columns", .cols = -4, .rows = 3, .cell = 1},
        {.name = "step 0", .cols = 3, .rows = 3, .cell = 0},
    };
    for (const Case& k : refused) {
        SCOPED_TRACE(k.name);
        TTerWrite w(home.path() + "r.ter", k.cols, k.rows, 0, 0, k.cell);
        EXPECT_FALSE(w.ok());
        EXPECT_FALSE(w.lastError.empty());
        // Setting a sample on a refused writer must do no harm, and close must still report
        // failure and leave no file behind.
        w.setZ(0, 0, 1);
        EXPECT_FALSE(w.close());
        EXPECT_FALSE(std::filesystem::exists(home.path() + "r.ter"));
    }

    const std::string target = home.writeFile("old.ter", "the old file");
    {
        TTerWrite w(target, 4, 3, 0, 0, 1);
        ASSERT_TRUE(w.ok());
        w.setZ(1, 2, 42);
        // The old contents stay readable under the target name while samples arrive, and give way
        // only when the writer is closed.
        EXPECT_EQ(test::slurp(target), "the old file");
        // Closed by the destructor.
    }
    TTer ter;
    ASSERT_TRUE(ter.setname(target));
    EXPECT_EQ(ter.getItem(1, 2), 42);
    EXPECT_EQ(ter.getItem(0, 0), -999.0);

    // A target that cannot be replaced: the writers fail, say so and leave it as it was.
    const std::string blocked = home.path() + "blocked.ter";
    // This makes blocked.ter a directory with a file in it, which a plain file cannot replace.
    home.writeFile("blocked.ter/inside", "kept");
    TTerWrite w(blocked, 2, 2, 0, 0, 1);
    w.setZ(0, 0, 1);
    EXPECT_FALSE(w.close());
    EXPECT_FALSE(w.lastError.empty());
    // Saves the grid that ter still holds from old.ter, so the only obstacle is the target.
    EXPECT_FALSE(ter.saveAs(blocked));
    EXPECT_NE(ter.lastError.find("blocked.ter"), std::string::npos) << ter.lastError;
    EXPECT_EQ(test::slurp(blocked + "/inside"), "kept");
}

// Runs one reader that goes to the disk and one that holds its samples in memory over the same
// surface. Which way is used must not show in the answers.
TEST(TTerRead, FromMemoryAndFromTheFileAnswerAlike) {
    test::TestHome home;
    // 2300 * 2300 floats are about 21 million bytes, enough for the reader to leave them on disk.
    // The small grid's 240000 bytes are loaded.
    constexpr int32_t big = 2300;
    {
        TTerWrite w(home.path() + "big.ter", big, big, 500, 800, 2);
        ASSERT_TRUE(w.ok());
        for (int32_t r = 0; r < big; ++r) {
            for (int32_t c = 0; c < big; ++c)
                w.setZ(c, r, heightAt(c, r));
        }
        ASSERT_TRUE(w.close());
    }
    // Same corner and step as the big file, and heightAt depends on column and row only, so the
    // two agree wherever they overlap, except at the null set below.
    Tgrid g(300, 200, 500, 800, 2);
    for (int32_t r = 0; r < 200; ++r) {
        for (int32_t c = 0; c < 300; ++c)
            g.setItem(c, r, heightAt(c, r));
    }
    g.setItem(150, 100, -999.0);
    TTer ter;
    ASSERT_TRUE(ter.saveAs(g, home.path() + "small.ter"));
    TTerRead file(home.path() + "big.ter");
    TTerRead memory(home.path() + "small.ter");
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(memory.ok());
    EXPECT_TRUE(file.fromFile());
    EXPECT_FALSE(memory.fromFile());
    // The reader's far edge lies one whole step past the last sample: column 299 is at 1098, yet
    // maxx is 1100. TTer's fmaxx stops at the last sample.
    EXPECT_EQ(memory.maxx, 500 + 300 * 2);
    EXPECT_EQ(memory.maxy, 800 + 200 * 2);
    // Indexes outside the grid are pulled to the nearest edge, here the last column of row 0.
    EXPECT_EQ(file.getrawz(big + 5, -3), static_cast<float>(heightAt(big - 1, 0)));
    for (const auto& [c, r] : {std::pair{0, 0}, std::pair{17, 3}, std::pair{299, 199}})
        EXPECT_EQ(file.getrawz(c, r), memory.getrawz(c, r));
    // Away from the small file's edges both answer the same curved heights as the grid.
    for (const auto& [x, y] :
         {std::pair{523.3, 811.1}, std::pair{1001.0, 1000.0}, std::pair{600.75, 1100.5}}) {
        double a = 0;
        double b = 0;
        ASSERT_TRUE(file.getZ(a, x, y));
        ASSERT_TRUE(memory.getZ(b, x, y));
        EXPECT_DOUBLE_EQ(a, b);
        double z = 0;
        ASSERT_TRUE(g.GetZ(z, x, y));
        // The grid holds doubles and the files hold floats, hence the tolerance. The two files
        // must agree much more closely.
        EXPECT_NEAR(a, z, 1e-5);
    }
    // A null sample takes part in the curve with its stored value.
    double z = 0;
    // (800 - 500) / 2 = 150 and (1000 - 800) / 2 = 100, exactly on the null sample, so the curve
    // passes through its -999.
    ASSERT_TRUE(memory.getZ(z, 800, 1000));
    EXPECT_EQ(z, -999.0);
    // Half a unit beyond the last column the edge samples repeat: the last column's value.
    ASSERT_TRUE(memory.getZ(z, 500 + 300 * 2 + 0.5, 800 + 10 * 2));
    EXPECT_NEAR(z, static_cast<float>(heightAt(299, 10)), 1e-9);
    // A unit and a half beyond the edge is too far, and the call fails instead of stretching the
    // last column further.
    EXPECT_FALSE(memory.getZ(z, 500 + 300 * 2 + 1.5, 820));
    double s = 0;
    double bearing = 0;
    ASSERT_TRUE(file.GetZ(z, s, bearing, 3000, 3000));
    TplaneMin* plane = file.getPlane(3000, 3000);
    ASSERT_NE(plane, nullptr);
    // The slope from the curve and the slope of the flat piece at the same point come from
    // different calculations, so they agree only closely.
    EXPECT_NEAR(plane->slope(), s, 1e-3);
    // The point lies left of 500 and below 800, outside the grid.
    EXPECT_EQ(file.getPlane(0, 0), nullptr);
}

// An ASCII grid read, saved as a .ter file and read again keeps every sample and its place, and
// GDAL's statistics of the file's dump are the grid's range and mean.
TEST(TTer, AsciiGridThroughATerFileKeepsEverySample) {
    ASSERT_TRUE(test::onPath("gdalinfo")) << "gdalinfo (gdal-bin) is required";
    test::TestHome home;
    std::ostringstream asc;
    asc << "ncols 40\nnrows 30\nxllcorner 300000\nyllcorner 600000\ncellsize 5\nNODATA_value "
           "-9999\n";
    // An ASCII grid lists its northernmost row first, so the rows are written from 29 down to 0.
    for (int r = 29; r >= 0; --r) {
        for (int c = 0; c < 40; ++c)
            asc << ((c * r) % 13 == 5 ? -9999 : heightAt(c, r) * 37.5) << (c < 39 ? " " : "\n");
    }
    TArcGrid arc;
    ASSERT_TRUE(arc.setname(home.writeFile("in.asc", asc.str())));
    TTer ter;
    ASSERT_TRUE(ter.saveAs(arc, home.path() + "out.ter"));
    TTer back;
    ASSERT_TRUE(back.setname(home.path() + "out.ter"));
    ASSERT_EQ(back.gmem.size(), arc.gmem.size());
    double sum = 0;
    int count = 0;
    for (size_t i = 0; i < arc.gmem.size(); ++i) {
        // The text holds about six digits of each height, so the comparison is with what TArcGrid
        // read, not with heightAt. The cast matches the float samples of the file.
        EXPECT_EQ(back.gmem[i], static_cast<float>(arc.gmem[i])) << i;
        // Nulls are left out of the mean, as GDAL leaves out no-data cells.
        if (back.gmem[i] != -999.0) {
            sum += back.gmem[i];
            ++count;
        }
    }
    EXPECT_EQ(back.fminz, static_cast<float>(arc.fminz));
    EXPECT_EQ(back.fmaxz, static_cast<float>(arc.fmaxz));

    const std::string log = home.path() + "dump.log";
    ASSERT_EQ(test::runProgram({qv::test::buildFile(QV_TERDUMP), home.path() + "out.ter",
                                home.path() + "dump.asc"},
                               log),
              0)
        << test::slurp(log);
    ASSERT_EQ(test::runProgramSplit({"gdalinfo", "-stats", home.path() + "dump.asc"},
                                    home.path() + "info.txt", log),
              0)
        << test::slurp(log);
    const std::string info = test::slurp(home.path() + "info.txt");
    const auto stat = [&](const std::string& key) {
        const auto at = info.find(key + "=");
        EXPECT_NE(at, std::string::npos) << key << " in " << info;
        // A missing key gives NaN, which fails the comparisons below, where a 0 might pass by
        // chance. The number ends by itself at the line break.
        return at == std::string::npos ? NAN : std::stod(info.substr(at + key.size() + 1));
    };
    EXPECT_NEAR(stat("STATISTICS_MINIMUM"), back.fminz, 1e-4);
    EXPECT_NEAR(stat("STATISTICS_MAXIMUM"), back.fmaxz, 1e-4);
    EXPECT_NEAR(stat("STATISTICS_MEAN"), sum / count, 1e-4);
    // The samples sit where the grid put them: GDAL's corner of the dump is the grid's own.
    EXPECT_NE(info.find("Origin = (300000.000000000000000,600150.000000000000000)"),
              std::string::npos)
        << info;
}

} // namespace tter_test
} // namespace qv

/*
 * Checks writing and reading of a TIFF georeference through TgeoTiff, with r_BitBase as a second
 * reader that looks in the first directory alone. setcalibration puts the scale and the top-left
 * corner into a file on disk, getcalibration finds them by walking the chain of directories, and
 * GDAL and ImageMagick serve as outside judges. Inputs come from command-line tools or from
 * TiffBuilder, with which a test lays out directories by hand and then damages them.
 */
#include "raster/TgeoTiff.h"

#include "foundation/FoundationFixture.h"
#include "raster/RasterTestSupport.h"
#include "raster/r_BitBase.h"
#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

using test::gdalinfo;
using test::sh;
using test::TiffBuilder;

class TgeoTiffTest : public test::FoundationFixture {};

// The georeference goes into the image's own directory: gdalinfo reads it without an error, GDAL
// and ImageMagick see the same pixels and pages, and the chain reader and the first-directory
// reader find it.
TEST_F(TgeoTiffTest, SetcalibrationKeepsAValidTiff) {
    const std::string dir = home->path();
    // The inputs cover what the writer must cope with: one file is forced to big-endian, and one
    // has two pages of unlike size, 20 by 10 and 30 by 15.
    ASSERT_EQ(sh("cd " + dir +
                 " && convert -size 50x40 gradient:red-blue -depth 8 little.tif"
                 " && gdal_translate -q -co ENDIANNESS=BIG little.tif big.tif"
                 " && convert -size 20x10 xc:red -size 30x15 xc:blue -depth 8 pages.tif"),
              "");
    for (const char* file : {"little.tif", "big.tif", "pages.tif"}) {
        SCOPED_TRACE(file);
        const std::string f = dir + file;
        // A fingerprint of the image: a hash of what GDAL decodes, a hash of ImageMagick's raw
        // RGB, and the page sizes from identify. A lost second page changes the size list even if
        // the first still decodes the same.
        const auto pixels = [&] {
            return sh("gdal_translate -q -of PNG " + f + " /vsistdout/ | md5sum") + "|" +
                   sh("convert " + f + " -depth 8 rgb:- | md5sum") + "|" +
                   sh("(identify -format '%wx%h ' " + f + " 2>/dev/null)");
        };
        const std::string before = pixels();
        TgeoTiff g;
        ASSERT_TRUE(g.setcalibration(f, 2, 5000, 9000));
        EXPECT_EQ(pixels(), before);
        const test::GdalInfo info = gdalinfo(f);
        EXPECT_EQ(info.text.find("ERROR"), std::string::npos) << info.text;
        ASSERT_TRUE(info.corners) << info.text;
        EXPECT_DOUBLE_EQ(info.left, 5000);
        EXPECT_DOUBLE_EQ(info.top, 9000);
        // Two units per pixel from the left edge: 5000 + 2 * 50 = 5100 for little.tif, and 5040
        // for pages.tif, whose first page is 20 wide.
        EXPECT_DOUBLE_EQ(info.right, 5000 + 2 * info.width);

        double mp = 0, x1 = 0, y2 = 0;
        ASSERT_TRUE(g.getcalibration(f, mp, x1, y2));
        EXPECT_EQ(mp, 2);
        EXPECT_EQ(x1, 5000);
        EXPECT_EQ(y2, 9000);
        EXPECT_EQ(g.y1, 9000 - 2 * g.height);
        // The size is the first page's.
        EXPECT_EQ(g.width, info.width);
        EXPECT_EQ(g.height, info.height);

        // Again with other values: the last call wins, in the first directory as in the chain.
        ASSERT_TRUE(g.setcalibration(f, 0.5, -100, 250));
        ASSERT_TRUE(g.getcalibration(f, mp, x1, y2));
        EXPECT_EQ(mp, 0.5);
        EXPECT_EQ(x1, -100);
        double a = 0, b = 0, c = 0, d = 0;
        ASSERT_TRUE(r_BitBase::GetGeoTiff(f, a, b, c, d, mp));
        EXPECT_EQ(a, -100);
        EXPECT_EQ(d, 250);
        EXPECT_EQ(pixels(), before);
    }

    // Not a TIFF: false, and the file as it was.
    const std::string other = home->writeFile("not.tif", "GIF89a and more");
    TgeoTiff g;
    EXPECT_FALSE(g.setcalibration(other, 1, 0, 0));
    EXPECT_FALSE(g.setcalibration(dir + "missing.tif", 1, 0, 0));
    EXPECT_EQ(test::readBytes(other), "GIF89a and more");
    EXPECT_EQ(sh("test -e " + dir + "missing.tif; echo $?"), "1\n");
}

// Files written the old way, with a directory of the two tags alone at the end of the chain,
// still read through the chain (and only there).
TEST_F(TgeoTiffTest, OldChainsStillRead) {
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        TiffBuilder t(big);
        t.bytes = TiffBuilder::image(big, 30, 20, true, {});
        // Bytes 4 to 7 of a TIFF header hold the first directory's offset in the file's own byte
        // order. Where char is signed, a byte of 0x80 or more would be sign-extended without the
        // uint8_t casts.
        const auto firstDir =
            static_cast<uint32_t>(big ? (uint8_t(t.bytes[4]) << 24 | uint8_t(t.bytes[5]) << 16 |
                                         uint8_t(t.bytes[6]) << 8 | uint8_t(t.bytes[7]))
                                      : (uint8_t(t.bytes[7]) << 24 | uint8_t(t.bytes[6]) << 16 |
                                         uint8_t(t.bytes[5]) << 8 | uint8_t(t.bytes[4])));
        // 33550 is the GeoTIFF pixel scale and 33922 the tie point, here pixel (0, 0) at world
        // (70, 90). For 30 by 20 pixels at scale 3, the right edge is 160 and the bottom 30.
        const uint32_t tags = t.addDirectory({TiffBuilder::doubles(33550, {3, 3, 3}),
                                              TiffBuilder::doubles(33922, {0, 0, 0, 70, 90, 0})});
        t.setNext(firstDir, tags);
        const std::string f = home->writeFile(big ? "oldb.tif" : "old.tif", t.bytes);
        TgeoTiff g;
        double mp = 0, x1 = 0, y2 = 0;
        ASSERT_TRUE(g.getcalibration(f, mp, x1, y2));
        EXPECT_EQ(mp, 3);
        EXPECT_EQ(x1, 70);
        EXPECT_EQ(y2, 90);
        EXPECT_EQ(g.x2, 70 + 30 * 3);
        EXPECT_EQ(g.y1, 90 - 20 * 3);
        double a = 0, b = 0, c = 0, d = 0;
        EXPECT_FALSE(r_BitBase::GetGeoTiff(f, a, b, c, d, mp));
        // GDAL takes the directory of two tags for an image and refuses it.
        EXPECT_NE(gdalinfo(f).text.find("MissingRequired"), std::string::npos);
        // Putting the tags into the first directory keeps the old chain behind it readable.
        ASSERT_TRUE(g.setcalibration(f, 4, 10, 20));
        ASSERT_TRUE(r_BitBase::GetGeoTiff(f, a, b, c, d, mp));
        EXPECT_EQ(mp, 4);
        EXPECT_EQ(gdalinfo(f).text.find("ERROR"), std::string::npos);
    }
}

// A chain of n directories of a few entries each, the last with the georeference.
std::string chain(int n) {
    TiffBuilder t(false);
    uint32_t previous = 0;
    for (int i = 0; i < n; ++i) {
        std::vector<TiffBuilder::Field> fields = {TiffBuilder::longs(256, {double(i + 1)}),
                                                  TiffBuilder::longs(257, {2})};
        if (i == n - 1) {
            fields.push_back(TiffBuilder::doubles(33550, {1, 1, 0}));
            // The tie point's x is the directory's index, so a caller can tell that the last one
            // was reached: chain(400) must read back 399.
            fields.push_back(TiffBuilder::doubles(33922, {0, 0, 0, double(i), 5, 0}));
        }
        const uint32_t dir = t.addDirectory(fields);
        if (previous)
            t.setNext(previous, dir);
        else
            t.setFirst(dir);
        previous = dir;
    }
    return t.bytes;
}

// Damaged chains and counts: every reader answers, none reads outside the file or runs on.
TEST_F(TgeoTiffTest, HostileDirectories) {
    const std::string good = TiffBuilder::image(
        false, 30, 20, true,
        {TiffBuilder::doubles(33550, {2, 2, 0}), TiffBuilder::doubles(33922, {0, 0, 0, 1, 2, 0})});
    const auto first = [](const std::string& b) {
        return static_cast<uint32_t>(uint8_t(b[4]) | uint8_t(b[5]) << 8 | uint8_t(b[6]) << 16 |
                                     uint8_t(b[7]) << 24);
    };
    // The byte offset of an entry's count and value in the first directory.
    const auto entryAt = [&](const std::string& b, uint16_t tag) -> std::size_t {
        const uint32_t dir = first(b);
        const int n = uint8_t(b[dir]) | uint8_t(b[dir + 1]) << 8;
        for (int i = 0; i < n; ++i) {
            const std::size_t at = dir + 2 + 12 * static_cast<std::size_t>(i);
            if ((uint8_t(b[at]) | uint8_t(b[at + 1]) << 8) == tag)
                return at;
        }
        return 0;
    };
    // b is taken by value, so good and description stay whole for the other cases. v is written
    // low byte first, as these files are little-endian.
    const auto patch32 = [](std::string b, std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
        return b;
    };
    const uint32_t dir = first(good);
    // The link to the next directory follows the last entry. The low byte of the count is enough
    // for fewer than 256 entries.
    const std::size_t nextAt = dir + 2 + 12 * std::size_t(uint8_t(good[dir]));
    TiffBuilder loop2(false);
    const uint32_t a = loop2.addDirectory({TiffBuilder::longs(256, {4})});
    const uint32_t b = loop2.addDirectory({TiffBuilder::doubles(33550, {2, 2, 0})});
    loop2.setFirst(a);
    loop2.setNext(a, b);
    // The second directory has a scale but no tie point and leads back to the first, so the walk
    // cannot rely on a closing 0 link to end.
    loop2.setNext(b, a);
    std::string description =
        TiffBuilder::image(false, 30, 20, true, {TiffBuilder::ascii(270, "a sheet of the map")});

    struct Case {
        const char* name;
        std::string bytes;
        bool chainCalibrated;
    };
    // Cutting at dir + 20 leaves the count, one whole entry and six bytes of the next. A bad link
    // behind the directory and the loop still expect true, as the scale is met on the way; a bad
    // count on the width leaves the scale readable.
    const Case cases[] = {
        {"whole", good, true},
        {"cut in the middle of the directory", good.substr(0, dir + 20), false},
        {"cut in the scale's values", good.substr(0, good.size() - 60), false},
        {"a directory that points at itself", patch32(good, nextAt, dir), true},
        {"two directories in a loop", loop2.bytes, true},
        {"next directory past the end", patch32(good, nextAt, 0x7FFFFFF0), true},
        {"first directory past the end", patch32(good, 4, 0xFFFFFFF0), false},
        {"a count of 2^32 - 1 for the scale", patch32(good, entryAt(good, 33550) + 4, 0xFFFFFFFF),
         false},
        {"the scale's values past the end", patch32(good, entryAt(good, 33550) + 8, 0xFFFFFF00),
         false},
        {"a description of 2^32 - 1 bytes",
         patch32(description, entryAt(description, 270) + 4, 0xFFFFFFFF), false},
        {"a description of no bytes", patch32(description, entryAt(description, 270) + 4, 0),
         false},
        {"a width of 2^32 - 1 values", patch32(good, entryAt(good, 256) + 4, 0xFFFFFFFF), true},
        {"only a header", good.substr(0, 8), false},
        {"the byte-order mark alone", "II", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string f = home->writeFile("h.tif", c.bytes);
        TgeoTiff g;
        double mp = 0, x1 = 0, y2 = 0;
        EXPECT_EQ(g.getcalibration(f, mp, x1, y2), c.chainCalibrated);
        if (!c.chainCalibrated) {
            // mp was set to 0 above, so a 1 here shows that a failed read sets the scale to 1.
            EXPECT_EQ(mp, 1);
        }
        double p = 0, q = 0, r = 0, s = 0;
        int32_t w = 0, h = 0;
        // The two in-memory readers are run only to see that they return, so their results are
        // dropped. The text may not outgrow the input, even when its entry claims 2^32 - 1 bytes.
        std::string text;
        (void)r_BitBase::GetGeoTiff(std::string_view(c.bytes), p, q, r, s, mp, w, h, text);
        uint32_t depth = 0;
        (void)r_BitBase::GetTifSize(std::string_view(c.bytes), w, h, depth);
        EXPECT_LE(text.size(), c.bytes.size());
    }
    // The chain's walk grows with the number of directories, not faster.
    const std::string shortChain = home->writeFile("c1.tif", chain(40));
    const std::string longChain = home->writeFile("c10.tif", chain(400));
    TgeoTiff g;
    double mp = 0, x1 = 0, y2 = 0;
    ASSERT_TRUE(g.getcalibration(longChain, mp, x1, y2));
    EXPECT_EQ(x1, 399);
    // Ten times the directories should take about ten times as long, while a walk that rescans the
    // chain at each step would take about a hundred times, well past 30.
    test::expectTimeRatioBelow(
        [&] {
            for (int i = 0; i < 20; ++i)
                (void)g.getcalibration(shortChain, mp, x1, y2);
        },
        [&] {
            for (int i = 0; i < 20; ++i)
                (void)g.getcalibration(longChain, mp, x1, y2);
        },
        30, 3, "a chain ten times longer");
    // Past 1000 directories the walk stops.
    const std::string tooLong = home->writeFile("c2.tif", chain(1200));
    // The georeference sits in directory 1200, beyond that limit, so it is not found.
    EXPECT_FALSE(g.getcalibration(tooLong, mp, x1, y2));
}

} // namespace
} // namespace qv

#include "raster/r_BitBase.h"

#include "foundation/FoundationFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace qv {
namespace {

std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

std::string readAll(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class RBitBase : public test::FoundationFixture {};

// Header sizes of files that ImageMagick wrote.
TEST_F(RBitBase, HeaderSizesAndDepthsOfEachFormat) {
    const std::string dir = home->path();
    ASSERT_EQ(run("convert -size 37x23 xc:red -type TrueColor " + dir +
                  "a.bmp && convert -size "
                  "37x23 xc:red -type TrueColor -depth 8 " +
                  dir + "a.tif && convert -size 37x23 xc:red " + dir +
                  "a.jpg && convert -size 37x23 xc:red " + dir +
                  "a.png && convert -size "
                  "37x23 xc:white -type bilevel BMP3:" +
                  dir + "m.bmp"),
              "");
    int32_t w = 0, h = 0;
    uint32_t d = 0;
    ASSERT_TRUE(r_BitBase::GetBmpSize(dir + "a.bmp", w, h, d));
    EXPECT_EQ(w, 37);
    EXPECT_EQ(h, 23);
    EXPECT_EQ(d, 24u);
    ASSERT_TRUE(r_BitBase::GetBmpSize(dir + "m.bmp", w, h, d));
    EXPECT_EQ(d, 1u);
    EXPECT_EQ(r_BitBase::lastDepth(), 1u);
    w = h = 0;
    d = 0;
    ASSERT_TRUE(r_BitBase::GetTifSize(dir + "a.tif", w, h, d));
    EXPECT_EQ(w, 37);
    EXPECT_EQ(h, 23);
    EXPECT_EQ(d, 24u);
    w = h = 0;
    ASSERT_TRUE(r_BitBase::GetJPGSize(dir + "a.jpg", w, h));
    EXPECT_EQ(w, 37);
    EXPECT_EQ(h, 23);
    w = h = 0;
    ASSERT_TRUE(r_BitBase::GetPNGSize(dir + "a.png", w, h));
    EXPECT_EQ(w, 37);
    EXPECT_EQ(h, 23);
    // The stream forms read the same bytes.
    w = h = 0;
    ASSERT_TRUE(r_BitBase::GetJPGSize(std::string_view(readAll(dir + "a.jpg")), w, h));
    EXPECT_EQ(w, 37);
}

TEST_F(RBitBase, DamagedOrForeignHeadersSetNothing) {
    int32_t w = 5, h = 6;
    uint32_t d = 7;
    std::string bytes("\x89PNX\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x10", 24);
    EXPECT_FALSE(r_BitBase::GetPNGSize(std::string_view(bytes), w, h));
    bytes[3] = 'G';
    bytes[16] = '\x80'; // a width above 2^31
    EXPECT_FALSE(r_BitBase::GetPNGSize(std::string_view(bytes), w, h));
    EXPECT_FALSE(r_BitBase::GetBmpSize(std::string_view("BM"), w, h, d));
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 6);
    EXPECT_EQ(d, 7u);
}

// The world file keeps the outer top-left corner, and gdalinfo (the peer) reads it so.
TEST_F(RBitBase, WorldFileRoundTripAndGdalReadsIt) {
    const std::string dir = home->path();
    ASSERT_EQ(run("convert -size 40x30 xc:blue -type TrueColor -depth 8 " + dir + "g.tif"), "");
    ASSERT_TRUE(r_BitBase::MakeWorldFile(dir + "g.tif", 40, 30, 1000, 2000, 2.5));
    const std::string wf = readAll(dir + "g.tfw");
    EXPECT_EQ(wf, "          2.50000000\n          0.00000000\n          0.00000000\n"
                  "         -2.50000000\n       1000.00000000\n       2075.00000000\n");
    const std::string info = run("gdalinfo " + dir + "g.tif");
    // GDAL takes lines 5 and 6 as the centre of the top-left pixel, so it puts the image's outer
    // corner half a pixel further out than the program does; files the program wrote rely on
    // its own reading.
    EXPECT_NE(info.find("Origin = (998.750000000000000,2076.250000000000000)"), std::string::npos)
        << info;
    EXPECT_NE(info.find("Pixel Size = (2.500000000000000,-2.500000000000000)"), std::string::npos)
        << info;

    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, mp = 0;
    ASSERT_TRUE(r_BitBase::getCalibration(dir + "g.tif", x1, y1, x2, y2, mp));
    EXPECT_DOUBLE_EQ(x1, 1000);
    EXPECT_DOUBLE_EQ(y1, 2000);
    EXPECT_DOUBLE_EQ(x2, 1100);
    EXPECT_DOUBLE_EQ(y2, 2075);
    EXPECT_DOUBLE_EQ(mp, 2.5);
}

TEST_F(RBitBase, WorldFileNamesByType) {
    const std::string dir = home->path();
    EXPECT_EQ(r_BitBase::worldFileName(dir + "a.bmp"), dir + "a.bpw");
    EXPECT_EQ(r_BitBase::worldFileName(dir + "a.jpg"), dir + "a.jgw");
    EXPECT_EQ(r_BitBase::worldFileName(dir + "a.tiff"), dir + "a.tfw");
    EXPECT_FALSE(r_BitBase::MakeWorldFile(dir + "a.png", 1, 1, 0, 0, 1));
    EXPECT_FALSE(std::ifstream(dir + "a.pgw").good());
}

TEST_F(RBitBase, RotatedWorldFileIsNotACalibration) {
    const std::string dir = home->path();
    ASSERT_EQ(run("convert -size 4x4 xc:blue " + dir + "r.png"), "");
    home->writeFile("r.pgw", "1\n0.5\n0\n-1\n10\n20\n");
    double x1 = -1, y1 = -1, x2 = -1, y2 = -1, mp = -1;
    EXPECT_FALSE(r_BitBase::getCalibration(dir + "r.png", x1, y1, x2, y2, mp));
    EXPECT_EQ(x1, -1);
    home->writeFile("r.pgw", "1\n0\n0\n-1\n10\n20\n");
    EXPECT_TRUE(r_BitBase::getCalibration(dir + "r.png", x1, y1, x2, y2, mp));
    EXPECT_DOUBLE_EQ(y1, 16);
}

// A value that is not wholly a number (a decimal comma, trailing text) makes the file unreadable,
// instead of being read up to the first character that does not fit.
TEST_F(RBitBase, WorldFileValuesMustBeWholeNumbers) {
    const std::string dir = home->path();
    ASSERT_EQ(run("convert -size 4x4 xc:blue " + dir + "n.png"), "");
    struct Case {
        const char* name;
        const char* text;
        bool readable;
    };
    const Case cases[] = {
        {.name = "plain", .text = "2.5\n0\n0\n-2.5\n10\n20\n", .readable = true},
        {.name = "spaces, CRLF and exponent",
         .text = "  2.5  \r\n0\r\n0\r\n-25e-1\r\n+10\r\n20",
         .readable = true},
        {.name = "decimal comma", .text = "2,5\n0\n0\n-2,5\n10\n20\n", .readable = false},
        {.name = "comma in a corner", .text = "2.5\n0\n0\n-2.5\n10,75\n20\n", .readable = false},
        {.name = "trailing text", .text = "2.5m\n0\n0\n-2.5\n10\n20\n", .readable = false},
        {.name = "two numbers on a line", .text = "2.5 3\n0\n0\n-2.5\n10\n20\n", .readable = false},
        {.name = "empty line", .text = "2.5\n\n0\n-2.5\n10\n20\n", .readable = false},
        {.name = "infinite", .text = "inf\n0\n0\n-2.5\n10\n20\n", .readable = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        home->writeFile("n.pgw", c.text);
        double x1 = -1, y1 = -1, x2 = -1, y2 = -1, mp = -1;
        EXPECT_EQ(r_BitBase::getCalibration(dir + "n.png", x1, y1, x2, y2, mp), c.readable);
        if (c.readable) {
            EXPECT_DOUBLE_EQ(mp, 2.5);
            EXPECT_DOUBLE_EQ(x1, 10);
            EXPECT_DOUBLE_EQ(y1, 10);
        } else {
            EXPECT_EQ(mp, -1);
            EXPECT_EQ(x1, -1);
        }
    }
}

} // namespace
} // namespace qv

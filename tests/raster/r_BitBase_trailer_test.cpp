// The calibration trailer and its six-byte reals.
#include "raster/r_BitBase.h"

#include "foundation/FoundationFixture.h"
#include "raster/RasterTestSupport.h"
#include "support/PascalReal48.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace qv {
namespace {

using test::sh;

std::string hex(const uint8_t* p, std::size_t n) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        if (i)
            s += ' ';
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

class RBitBaseTrailer : public test::FoundationFixture {};

// Six-byte reals worked by hand: exponent byte (biased by 129), then the 39-bit fraction, least
// significant byte first, with the sign in the top bit of the last byte.
TEST_F(RBitBaseTrailer, SixByteRealsWorkedByHand) {
    struct Case {
        const char* name;
        double value;
        const char* bytes;
        double readsAs;
    };
    const Case cases[] = {
        // 1 = 1.0 x 2^0: exponent 129, fraction 0.
        {"one", 1.0, "81 00 00 00 00 00", 1.0},
        // 2.5 = 1.25 x 2^1: exponent 130, fraction 0.25 x 2^39 = 2^37 (byte 4 holds 2^32..2^39).
        {"minus two and a half", -2.5, "82 00 00 00 00 A0", -2.5},
        {"zero", 0.0, "00 00 00 00 00 00", 0.0},
        // Below 2^-128, the smallest the exponent holds.
        {"too small", 1e-40, "00 00 00 00 00 00", 0.0},
        // 30000 = 1.8310546875 x 2^14: exponent 143; fraction 851 x 2^29.
        {"thirty thousand", 30000.0, "8F 00 00 00 60 6A", 30000.0},
        // Half a unit of the last fraction bit: the tie goes away from zero.
        {"a tie", 1.0 + std::ldexp(1.0, -40), "81 01 00 00 00 00", 1.0 + std::ldexp(1.0, -39)},
        {"a negative tie", -(1.0 + std::ldexp(1.0, -40)), "81 01 00 00 00 80",
         -(1.0 + std::ldexp(1.0, -39))},
        // Just below a tie rounds down.
        {"below a tie", 1.0 + std::ldexp(1.0, -40) - std::ldexp(1.0, -52), "81 00 00 00 00 00",
         1.0},
    };
    std::string all;
    for (const Case& c : cases) {
        uint8_t b[6];
        ASSERT_TRUE(r_BitBase::toReal48(c.value, b)) << c.name;
        EXPECT_EQ(hex(b, 6), c.bytes) << c.name;
        EXPECT_EQ(r_BitBase::fromReal48(b), c.readsAs) << c.name;
        all.append(reinterpret_cast<const char*>(b), 6);
    }
    // Free Pascal's own Real48 reads the same values from the same bytes.
    const std::string file = home->path() + "reals.bin";
    test::writeBytes(file, all);
    const std::vector<double> pascal = test::pascalReals(home->path(), file);
    ASSERT_EQ(pascal.size(), std::size(cases));
    for (std::size_t i = 0; i < pascal.size(); ++i)
        EXPECT_EQ(pascal[i], cases[i].readsAs) << cases[i].name;

    uint8_t b[6];
    EXPECT_FALSE(r_BitBase::toReal48(std::numeric_limits<double>::infinity(), b));
    EXPECT_FALSE(r_BitBase::toReal48(std::nan(""), b));
    EXPECT_FALSE(r_BitBase::toReal48(1e300, b));
}

// A whole version 4 trailer byte by byte: the 26-byte block of zero reals and 04 ED, then x1 1,
// y2 -2.5, the scale 2.54 x 300 / 25.4 x 1000 = 30000, dpi 300, the height 70000 truncated to
// 16 bits (4464 = 0x1170) and 04 ED.
TEST_F(RBitBaseTrailer, VersionFourTrailerBytes) {
    const std::string name = home->writeFile("img.bmp", "image bytes");
    ASSERT_TRUE(r_BitBase::QVcalibrate(name, 1, 70000, 1.0, -2.5, 2.54));
    const std::string bytes = test::readBytes(name);
    ASSERT_EQ(bytes.size(), 11u + 50u);
    EXPECT_EQ(bytes.substr(0, 11), "image bytes");
    const auto* t = reinterpret_cast<const uint8_t*>(bytes.data()) + 11;
    EXPECT_EQ(hex(t, 26), "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                          "00 04 ED");
    EXPECT_EQ(hex(t + 26, 24), "81 00 00 00 00 00 82 00 00 00 00 A0 8F 00 00 00 60 6A 2C 01 70 11 "
                               "04 ED");
    double x1 = 0, y2 = 0, mp = 0;
    ASSERT_TRUE(r_BitBase::getQVcalibration(name, x1, y2, mp));
    EXPECT_EQ(x1, 1.0);
    EXPECT_EQ(y2, -2.5);
    EXPECT_NEAR(mp, 2.54, 1e-12);
}

// Writing twice leaves one trailer; after a version 3 trailer a version 4 one is appended and
// read; a version 3 trailer alone takes its top edge from the image's height.
TEST_F(RBitBaseTrailer, RewritingAndOlderTrailers) {
    const std::string dir = home->path();
    ASSERT_EQ(sh("convert -size 10x8 xc:red -type TrueColor BMP3:" + dir + "a.bmp"), "");
    const std::size_t size = test::readBytes(dir + "a.bmp").size();
    ASSERT_TRUE(r_BitBase::QVcalibrate(dir + "a.bmp", 10, 8, 100, 200, 1));
    ASSERT_TRUE(r_BitBase::QVcalibrate(dir + "a.bmp", 10, 8, 300, 400, 2));
    EXPECT_EQ(test::readBytes(dir + "a.bmp").size(), size + 50);
    double x1 = 0, y2 = 0, mp = 0;
    ASSERT_TRUE(r_BitBase::getQVcalibration(dir + "a.bmp", x1, y2, mp));
    EXPECT_EQ(x1, 300);
    EXPECT_EQ(y2, 400);
    EXPECT_NEAR(mp, 2, 1e-12);

    // Version 3: x1, the bottom edge, the scale, dpi, 03 ED.
    std::string v3 = test::readBytes(dir + "a.bmp").substr(0, size);
    uint8_t real[6];
    for (double v : {50.0, 60.0, 0.5 * 300 / 25.4 * 1000}) {
        ASSERT_TRUE(r_BitBase::toReal48(v, real));
        v3.append(reinterpret_cast<const char*>(real), 6);
    }
    v3 += std::string("\x2C\x01\x03\xED", 4);
    test::writeBytes(dir + "b.bmp", v3);
    ASSERT_TRUE(r_BitBase::getQVcalibration(dir + "b.bmp", x1, y2, mp));
    EXPECT_EQ(x1, 50);
    EXPECT_NEAR(y2, 60 + 8 * 0.5, 1e-9);
    EXPECT_NEAR(mp, 0.5, 1e-12);
    ASSERT_TRUE(r_BitBase::QVcalibrate(dir + "b.bmp", 10, 8, 70, 80, 0.25));
    EXPECT_EQ(test::readBytes(dir + "b.bmp").size(), v3.size() + 50);
    ASSERT_TRUE(r_BitBase::getQVcalibration(dir + "b.bmp", x1, y2, mp));
    EXPECT_EQ(x1, 70);
    EXPECT_EQ(y2, 80);
    EXPECT_NEAR(mp, 0.25, 1e-12);
}

// Only a whole trailer with usable values counts: a file that merely ends in 04 ED or 03 ED does
// not; nothing is created or changed when a trailer cannot be written.
TEST_F(RBitBaseTrailer, WhatCountsAsATrailer) {
    const std::string dir = home->path();
    const auto block = [](double x1, double y2, double scale, uint16_t dpi) {
        std::string s;
        uint8_t real[6];
        for (double v : {x1, y2, scale}) {
            EXPECT_TRUE(r_BitBase::toReal48(v, real));
            s.append(reinterpret_cast<const char*>(real), 6);
        }
        s += static_cast<char>(dpi & 0xFF);
        s += static_cast<char>(dpi >> 8);
        return s;
    };
    const std::string extra = std::string(24, '\0') + "\x04\xED";
    const std::string good = block(1, 2, 11811.0236220472, 300) + std::string("\0\0\x04\xED", 4);
    std::string random;
    for (int i = 0; i < 200; ++i)
        random += static_cast<char>((i * 73 + 41) % 251);
    struct Case {
        const char* name;
        std::string bytes;
        bool trailer;
    };
    const Case cases[] = {
        {"a whole trailer", "img" + extra + good, true},
        {"random bytes ending in 04 ED", random + "\x04\xED", false},
        {"the first block's mark missing", "img" + std::string(26, '\0') + good, false},
        {"dpi 0", "img" + extra + block(1, 2, 11811, 0) + std::string("\0\0\x04\xED", 4), false},
        {"a negative scale", "img" + extra + block(1, 2, -5, 300) + std::string("\0\0\x04\xED", 4),
         false},
        {"a zero scale", "img" + extra + block(1, 2, 0, 300) + std::string("\0\0\x04\xED", 4),
         false},
        {"version 3 of an image without a header", "img" + block(1, 2, 11811, 300) + "\x03\xED",
         false},
        {"shorter than any trailer", "\x04\xED", false},
        {"version 2", "img" + extra + good.substr(0, 22) + "\x02\xED", false},
    };
    for (const Case& c : cases) {
        test::writeBytes(dir + "t.bin", c.bytes);
        double x1 = -7, y2 = -7, mp = -7;
        EXPECT_EQ(r_BitBase::getQVcalibration(dir + "t.bin", x1, y2, mp), c.trailer) << c.name;
        if (!c.trailer) {
            EXPECT_EQ(mp, -7) << c.name;
        }
    }

    EXPECT_FALSE(r_BitBase::QVcalibrate(dir + "missing.tif", 1, 1, 0, 0, 1));
    EXPECT_EQ(sh("test -e " + dir + "missing.tif; echo $?"), "1\n");
    test::writeBytes(dir + "keep.tif", "keep");
    EXPECT_FALSE(r_BitBase::QVcalibrate(dir + "keep.tif", 1, 1, 0, 0, 0));
    EXPECT_FALSE(r_BitBase::QVcalibrate(dir + "keep.tif", 1, 1, std::nan(""), 0, 1));
    EXPECT_FALSE(r_BitBase::QVcalibrate(dir + "keep.tif", 1, 1, 0, 0, 1e-300));
    EXPECT_EQ(test::readBytes(dir + "keep.tif"), "keep");
}

// Decoders stop before the trailer: GDAL and ImageMagick read a trailered TIFF and JPEG with the
// same pixels as before.
TEST_F(RBitBaseTrailer, PeersStillReadTraileredImages) {
    const std::string dir = home->path();
    ASSERT_EQ(sh("cd " + dir +
                 " && convert -size 64x48 gradient:red-blue -depth 8 a.tif"
                 " && convert -size 64x48 gradient:red-blue a.jpg"),
              "");
    for (const char* file : {"a.tif", "a.jpg"}) {
        SCOPED_TRACE(file);
        const std::string f = dir + file;
        const auto pixels = [&] {
            return sh("gdal_translate -q -of PNG " + f + " /vsistdout/ | md5sum") + "|" +
                   sh("convert " + f + " -depth 8 rgb:- | md5sum");
        };
        const std::string before = pixels();
        ASSERT_TRUE(r_BitBase::QVcalibrate(f, 64, 48, 1000, 2000, 0.5));
        EXPECT_EQ(pixels(), before);
        EXPECT_EQ(sh("gdalinfo " + f + " | grep -c ERROR"), "0\n");
        double x1 = 0, y2 = 0, mp = 0;
        ASSERT_TRUE(r_BitBase::getQVcalibration(f, x1, y2, mp));
        EXPECT_EQ(x1, 1000);
    }
}

} // namespace
} // namespace qv

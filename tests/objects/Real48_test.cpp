/*
 * Checks the conversion between double and the 6-byte Pascal real in both directions: against a
 * table of known bytes, against values that do not fit, and against Free Pascal reading the same
 * bytes. The first byte is the exponent plus 129, with 0 standing for the number zero. The other
 * five hold 39 bits of fraction, lowest byte first, and the sign in the top bit of the last.
 */
#include "objects/TdraRecords.h"
#include "support/PascalReal48.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::test::Real48_test {
namespace {

using Six = std::vector<uint8_t>;

Six encoded(double v) {
    Six b(6);
    dra::putReal48(b.data(), v);
    return b;
}

// The value and what its bytes read back as are kept apart because they differ where the fraction
// is rounded or the number is too small to hold.
struct Real48Case {
    const char* name;
    double value;
    Six bytes;
    double decoded; // what the bytes read back as
};

TEST(Real48, EncodesAndDecodesTheTableOfValues) {
    const double smallest = std::ldexp(1.0, -128);
    const double largest = std::ldexp(2.0 - std::ldexp(1.0, -39), 126);
    // Take 100, which is 1.5625 * 2^6: the exponent byte is 129 + 6 = 0x87, and 0.5625 * 128 = 72
    // = 0x48 fills the last byte. The last fraction bit of 1 is worth 2^-39, so adding 2^-40 is
    // exactly half a step and goes to the even neighbour.
    const std::vector<Real48Case> cases = {
        {"zero", 0, {0, 0, 0, 0, 0, 0}, 0},
        {"one", 1, {0x81, 0, 0, 0, 0, 0}, 1},
        {"minus one", -1, {0x81, 0, 0, 0, 0, 0x80}, -1},
        {"100", 100, {0x87, 0, 0, 0, 0, 0x48}, 100},
        {"200", 200, {0x88, 0, 0, 0, 0, 0x48}, 200},
        {"smallest normal", smallest, {1, 0, 0, 0, 0, 0}, smallest},
        {"largest", largest, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, largest},
        {"0.1 rounds up", 0.1, {0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}, 0x1.999999999a000p-4},
        {"one third rounds down",
         1.0 / 3,
         {0x7F, 0xAB, 0xAA, 0xAA, 0xAA, 0x2A},
         0x1.5555555556000p-2},
        {"-0.005", -0.005, {0x79, 0x71, 0x3D, 0x0A, 0xD7, 0xA3}, -0x1.47ae147ae2000p-8},
        {"a half to even, down", 1 + std::ldexp(1.0, -40), {0x81, 0, 0, 0, 0, 0}, 1},
        {"a half to even, up",
         1 + 3 * std::ldexp(1.0, -40),
         {0x81, 2, 0, 0, 0, 0},
         1 + std::ldexp(1.0, -38)},
        {"rounding carries into the exponent", 2 - std::ldexp(1.0, -41), {0x82, 0, 0, 0, 0, 0}, 2},
        {"below the smallest normal", std::ldexp(1.0, -129), {0, 0, 0, 0, 0, 0}, 0},
    };
    for (const Real48Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encoded(c.value), c.bytes);
        // Decodes the table's bytes, not the encoder's output, so a mistake made alike in both
        // directions cannot cancel out.
        EXPECT_EQ(dra::getReal48(c.bytes.data()), c.decoded);
    }
    // A zero exponent byte means 0 whatever the other bytes hold.
    const Six junk = {0, 0xFF, 0x12, 0x34, 0x56, 0xFF};
    EXPECT_EQ(dra::getReal48(junk.data()), 0.0);
}

TEST(Real48, RefusesWhatItCannotHold) {
    // The first value is just past the range: 2^127 would need the exponent byte 127 + 129 = 256.
    // Numbers too small do not throw; the table above has them become zero.
    for (double v :
         {std::ldexp(1.0, 127), -std::ldexp(1.0, 130), std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(v);
        Six b(6);
        EXPECT_THROW(dra::putReal48(b.data(), v), std::range_error);
    }
}

// Free Pascal's own Real48 type reads our bytes: a tiny program converts each 6-byte real of a
// file to a Double and prints its 8 bytes.
TEST(Real48, FreePascalReadsOurBytesAsTheSameDoubles) {
    if (!havePascal())
        GTEST_SKIP() << "fpc (Debian package fp-compiler) is not installed: Real48 not checked";
    TestHome home;
    const std::string dir = home.path();

    std::vector<double> values = {0,
                                  1,
                                  -1,
                                  100,
                                  200,
                                  0.1,
                                  -0.005,
                                  21474836.47,
                                  -21474836.47,
                                  std::ldexp(1.0, -128),
                                  std::ldexp(2.0 - std::ldexp(1.0, -39), 126)};
    std::mt19937_64 rng(48);
    std::uniform_real_distribution<double> mantissa(-1, 1);
    std::uniform_int_distribution<int> exponent(-120, 120);
    // The size stays at or below 2^120, well under the limit, so the encoder throws for none of
    // these.
    for (int k = 0; k < 500; ++k)
        values.push_back(std::ldexp(mantissa(rng), exponent(rng)));
    std::string bytes;
    std::vector<double> ours;
    for (double v : values) {
        const Six b = encoded(v);
        // The length is given because the bytes may include zeros, which would end a plain C
        // string early.
        bytes.append(reinterpret_cast<const char*>(b.data()), 6);
        ours.push_back(dra::getReal48(b.data()));
    }
    {
        std::ofstream out(dir + "reals.bin", std::ios::binary);
        out << bytes;
    }
    const std::vector<double> theirs = pascalReals(dir, dir + "reals.bin");
    // Sizes must agree before the loop uses one index for both lists.
    ASSERT_EQ(theirs.size(), ours.size());
    for (std::size_t k = 0; k < ours.size(); ++k) {
        // Exact equality is right here: 39 fraction bits fit in a double's 52, so decoding needs
        // no rounding.
        EXPECT_EQ(theirs[k], ours[k]) << "value " << values[k];
        // Rounding to nearest is off by at most half a step, a relative 2^-40; the bound allows
        // twice that. For 0 it allows nothing.
        EXPECT_NEAR(ours[k], values[k], std::fabs(values[k]) * std::ldexp(1.0, -39));
    }
}

} // namespace
} // namespace qv::test::Real48_test

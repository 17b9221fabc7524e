#include "platform/base/CodePage.h"
#include "platform/base/Delegate.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Geometry.h"
#include "platform/base/TObject.h"
#include "platform/base/Utf8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <string>

namespace qv::plat::base_test {
namespace {

TEST(Utf8, CountsAndCutsByCodePoint) {
    const std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x97\xBA"; // a é € 🗺
    EXPECT_EQ(cpLength(s), 4u);
    EXPECT_EQ(cpSubstr(s, 1, 2), "\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(cpSubstr(s, 3), "\xF0\x9F\x97\xBA");
    EXPECT_EQ(cpSubstr(s, 9), "");
    EXPECT_EQ(fromUtf16(toUtf16(s)), s);
    EXPECT_EQ(toUtf16(s).size(), 5u); // the map needs a surrogate pair
}

TEST(Utf8, MalformedBytesCountOnceAndNeverStall) {
    const std::string bad = "x\xC3(\xFF\xE2\x82";
    EXPECT_FALSE(isValidUtf8(bad));
    EXPECT_EQ(cpLength(bad), 6u);
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80")); // an encoded surrogate
    EXPECT_FALSE(isValidUtf8("\xC0\xAF"));     // overlong "/"
    EXPECT_TRUE(isValidUtf8(""));
    // Bytes after runs of ASCII of every length around the eight read at a time.
    for (std::size_t run = 0; run <= 17; ++run) {
        const std::string ascii(run, 'a');
        EXPECT_FALSE(isValidUtf8(ascii + "\xFF" + "bcdefghij")) << run;
        EXPECT_FALSE(isValidUtf8(ascii + "\xE2\x82")) << run; // cut short at the end
        EXPECT_TRUE(isValidUtf8(ascii + "\xE2\x82\xAC" + ascii)) << run;
        EXPECT_FALSE(isValidUtf8(ascii + "\xC0\xAF" + ascii)) << run;
        EXPECT_TRUE(isValidUtf8(ascii)) << run;
    }
}

TEST(Utf8, FoldsOnlyAsciiLetters) {
    EXPECT_EQ(asciiLower("ROADS.DRA \xC3\x89"), "roads.dra \xC3\x89");
    EXPECT_TRUE(sameTextAscii("Settings", "sETTINGS"));
    EXPECT_FALSE(sameTextAscii("\xC3\xA9", "\xC3\x89")); // é and É differ outside ASCII
    EXPECT_LT(compareTextAscii("abc", "ABD"), 0);
    EXPECT_GT(compareTextAscii("abcd", "ABC"), 0);
}

TEST(CodePage, MapsBothPagesBothWays) {
    struct Row {
        const char* name;
        CodePage cp;
        std::string bytes;
        std::string utf8;
    } rows[] = {
        {"euro in 1252", CodePage::Cp1252, "\x80", "\xE2\x82\xAC"},
        {"pound in 1252", CodePage::Cp1252, "\xA3", "\xC2\xA3"},
        {"undefined 0x81 in 1252", CodePage::Cp1252, "\x81", "\xC2\x81"},
        {"pound in 850", CodePage::Cp850, "\x9C", "\xC2\xA3"},
        {"box drawing in 850", CodePage::Cp850, "\xC4", "\xE2\x94\x80"},
        {"e acute in 850", CodePage::Cp850, "\x82", "\xC3\xA9"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(toUtf8(r.bytes, r.cp), r.utf8);
        EXPECT_EQ(fromUtf8(r.utf8, r.cp), r.bytes);
    }
    // Every byte of both pages survives the round trip.
    for (CodePage cp : {CodePage::Cp1252, CodePage::Cp850}) {
        std::string all;
        for (int b = 1; b < 256; ++b)
            all.push_back(static_cast<char>(b));
        EXPECT_EQ(fromUtf8(toUtf8(all, cp), cp), all);
    }
    EXPECT_FALSE(fromUtf8("\xE2\x82\xAC", CodePage::Cp850).has_value());
    EXPECT_EQ(fromUtf8Lossy("a\xE2\x82\xAC", CodePage::Cp850), "a?");
}

TEST(CodePage, EightBitFilesPreferUtf8ThenWindows1252) {
    EXPECT_EQ(decode8bit("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(decode8bit("caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(encode8bit("caf\xC3\xA9"), "caf\xE9");
    // A character outside Windows-1252 keeps the whole text in UTF-8.
    EXPECT_EQ(encode8bit("caf\xC3\xA9 \xE2\x86\x92"), "caf\xC3\xA9 \xE2\x86\x92");
    // Texts whose Windows-1252 bytes are also valid UTF-8 (here of "é"), or start as a byte-order
    // mark that a reader would drop, stay in UTF-8, so that each reads back as written.
    for (const char* text : {"\xC3\x83\xC2\xA9", "\xC3\xAF\xC2\xBB\xC2\xBF,1,2",
                             "\xC3\xAF\xC2\xBB\xC2\xBF\r\n\xE2\x80\x98"}) {
        EXPECT_EQ(encode8bit(text), text);
        EXPECT_EQ(decode8bit(encode8bit(text)), text);
    }
}

TEST(DelphiMath, RoundsHalfToEvenAndTruncatesTowardZero) {
    struct Row {
        double v;
        int32_t round;
        int32_t trunc;
    } rows[] = {{2.5, 2, 2},
                {3.5, 4, 3},
                {127.5, 128, 127},
                {-2.5, -2, -2},
                {-1.75, -2, -1},
                {0.49, 0, 0},
                {-0.5, 0, 0},
                {2147483646.5, 2147483646, 2147483646},
                {2147483646.75, INT32_MAX, 2147483646},
                {2147483647.25, INT32_MAX, INT32_MAX},
                {-2147483647.5, INT32_MIN, -2147483647},
                {-2147483648.25, INT32_MIN, INT32_MIN},
                {1e12, INT32_MAX, INT32_MAX},
                {-1e12, INT32_MIN, INT32_MIN},
                // Both sides of the ends of the range, and beyond any range.
                {2147483646.5, INT32_MAX - 1, INT32_MAX - 1},
                {2147483646.75, INT32_MAX, INT32_MAX - 1},
                {2147483647.25, INT32_MAX, INT32_MAX},
                {-2147483647.5, INT32_MIN, INT32_MIN + 1},
                {-2147483648.25, INT32_MIN, INT32_MIN},
                {-0.25, 0, 0},
                {4503599627370497.0, INT32_MAX, INT32_MAX},
                {HUGE_VAL, INT32_MAX, INT32_MAX},
                {-HUGE_VAL, INT32_MIN, INT32_MIN}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.v);
        EXPECT_EQ(round32(r.v), r.round);
        EXPECT_EQ(trunc32(r.v), r.trunc);
    }
    // Within range, as the maths library rounds: halves, quarters and odd fractions, large and
    // small, either sign.
    std::mt19937_64 rng(20261215u);
    for (int i = 0; i < 100000; ++i) {
        const double scale = std::ldexp(1.0, static_cast<int>(rng() % 32)) / 4;
        const double v = (static_cast<double>(rng() % 2000001) - 1000000) / 1000000 * scale;
        ASSERT_EQ(round32(v), static_cast<int32_t>(std::nearbyint(v))) << v;
    }
    EXPECT_DOUBLE_EQ(frac(-1.25), -0.25);
    EXPECT_EQ(round32(std::nan("")), 0);
    // Halves and near-halves at every magnitude round as nearbyint rounds them.
    for (double whole = 1; whole < 2.0e9; whole = whole * 3 + 1)
        for (const double part : {0.5, 0.4999999, 0.5000001, 0.0, 0.9999999})
            for (const double v : {whole + part, -(whole + part)}) {
                SCOPED_TRACE(v);
                EXPECT_EQ(round32(v), static_cast<int32_t>(std::nearbyint(v)));
            }
}

TEST(DelphiMath, RandomMatchesAnIndependentModel) {
    // The generator's sequence for seed 12345 from a Python model of the same recurrence: the
    // seed, the integer below 1000 drawn from it and the real number drawn from it.
    FILE* p = ::popen("python3 -c \"s=12345\nfor i in range(5):\n s=(s*134775813+1)%2**32\n "
                      "print(s, (s*1000)>>32, '%.17g' % (s/2**32))\"",
                      "r");
    ASSERT_NE(p, nullptr);
    TDelphiRandom rnd(12345);
    unsigned long seed = 0;
    long value = 0;
    double real = -1;
    int rows = 0;
    while (std::fscanf(p, "%lu %ld %lf", &seed, &value, &real) == 3) {
        TDelphiRandom copy(rnd.seed());
        EXPECT_EQ(copy.nextInt(1000), value);
        // seed / 2^32 is exact in a double, so the model's value must match to the last bit.
        EXPECT_EQ(rnd.nextReal(), real) << "draw " << rows;
        EXPECT_EQ(rnd.seed(), seed);
        ++rows;
    }
    EXPECT_EQ(::pclose(p), 0);
    EXPECT_EQ(rows, 5);
}

TEST(Rect, ExcludesRightAndBottomEdges) {
    const TRect r = Rect(0, 0, 10, 5);
    EXPECT_TRUE(r.contains({9, 4}));
    EXPECT_FALSE(r.contains({10, 4}));
    EXPECT_FALSE(r.contains({9, 5}));
    EXPECT_EQ(r.width() * r.height(), 50);
    EXPECT_TRUE(TRect::intersect(r, Rect(10, 0, 20, 5)).isEmpty()); // touching shares no pixel
    EXPECT_EQ(TRect::intersect(r, Rect(5, 2, 20, 20)), Rect(5, 2, 10, 5));
    EXPECT_EQ(TRect::unite(TRect{}, r), r);
}

struct Counter : TObject {
    int hits = 0;
    TObject* last = nullptr;
    void onEvent(TObject* s) {
        ++hits;
        last = s;
    }
    void other(TObject*) {}
};

TEST(Delegate, ComparesByObjectAndMethodAndRaisesOnlyWhenSet) {
    Counter a;
    Counter b;
    TNotifyEvent e1(&a, &Counter::onEvent);
    TNotifyEvent e2(&a, &Counter::onEvent);
    TNotifyEvent e3(&b, &Counter::onEvent);
    TNotifyEvent e4(&a, &Counter::other);
    EXPECT_TRUE(e1 == e2);
    EXPECT_FALSE(e1 == e3);
    EXPECT_FALSE(e1 == e4);
    e1.raise(&b);
    EXPECT_EQ(a.hits, 1);
    EXPECT_EQ(a.last, &b);
    TNotifyEvent none;
    EXPECT_FALSE(none.assigned());
    none.raise(&a); // nothing happens
    EXPECT_TRUE(none == TNotifyEvent(nullptr));
}

} // namespace
} // namespace qv::plat::base_test

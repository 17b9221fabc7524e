/*
 * Checks the Tos routines that turn numbers, yes/no words and colours into text and back, and
 * those that find, read and write "key=value" lines. The static UK forms use a point for decimals
 * and drop commas, while calls through os follow the separators set on that object, so tests of
 * those set them first. Many tests are tables of named rows, so that a failure names its case. Two
 * compare with an independent answer instead: fixed-form writing with Python's decimal module, and
 * key lookup with a plain walk over the lines.
 */
#include "FoundationFixture.h"
#include "PythonPeer.h"
#include "platform/base/Utf8.h"

#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

namespace qv::test::Tos_numbers_test {
namespace {

using TosNumbersTest = FoundationFixture;

// ---- writing ----

TEST_F(TosNumbersTest, FixedFormRoundsHalfAwayOnDecimalDigits) {
    // Rounding works on the value actually stored. 0.125 and 2.5 are exact in binary, so they are
    // true halves and go away from zero, to 0.13 and 3, where rounding to even would give 0.12 and
    // 2. 2.675 is stored slightly below the half and gives 2.67.
    struct Row {
        const char* name;
        // Held to the range 0 to 18: -3 acts as 0, turning 7.6 into 8, and 25 acts as 18.
        int32_t decimals;
        // A string, not a single character: one row uses a separator of two bytes.
        const char* separator;
        double value;
        // The minus sign goes when only zeros are left, as -0.001 with two decimals shows; -0.125
        // keeps it.
        const char* expected;
    } rows[] = {
        {.name = "comma separator",
         .decimals = 2,
         .separator = ",",
         .value = 1234.5,
         .expected = "1234,50"},
        {.name = "no decimals", .decimals = 0, .separator = ".", .value = 2.4, .expected = "2"},
        {.name = "exact half up",
         .decimals = 2,
         .separator = ".",
         .value = 0.125,
         .expected = "0.13"},
        {.name = "stored below half",
         .decimals = 2,
         .separator = ".",
         .value = 2.675,
         .expected = "2.67"},
        {.name = "negative half away",
         .decimals = 2,
         .separator = ".",
         .value = -0.125,
         .expected = "-0.13"},
        {.name = "half to whole", .decimals = 0, .separator = ".", .value = 0.5, .expected = "1"},
        {.name = "even half still up",
         .decimals = 0,
         .separator = ".",
         .value = 2.5,
         .expected = "3"},
        {.name = "carry through nines",
         .decimals = 1,
         .separator = ".",
         .value = 99.96,
         .expected = "100.0"},
        {.name = "leading zero",
         .decimals = 3,
         .separator = ".",
         .value = 0.0005,
         .expected = "0.001"},
        {.name = "negative rounds to zero",
         .decimals = 2,
         .separator = ".",
         .value = -0.001,
         .expected = "0.00"},
        {.name = "zero", .decimals = 3, .separator = ".", .value = 0.0, .expected = "0.000"},
        {.name = "negative zero", .decimals = 0, .separator = ".", .value = -0.0, .expected = "0"},
        {.name = "multi-byte separator",
         .decimals = 1,
         .separator = "\xD9\xAB",
         .value = 1.25,
         .expected = "1\xD9\xAB"
                     "3"},
        {.name = "large without exponent",
         .decimals = 0,
         .separator = ".",
         .value = 1e20,
         .expected = "100000000000000000000"},
        // The double is 123456789012345683968; digits past the 18th are written as zeros.
        {.name = "beyond 18 digits are zeros",
         .decimals = 2,
         .separator = ".",
         .value = 123456789012345678901.0,
         .expected = "123456789012345684000.00"},
        {.name = "decimals capped at 18",
         .decimals = 25,
         .separator = ".",
         .value = 0.5,
         .expected = "0.500000000000000000"},
        {.name = "negative decimals",
         .decimals = -3,
         .separator = ".",
         .value = 7.6,
         .expected = "8"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Tos::DoubleToStr(r.decimals, r.separator, r.value), r.expected) << r.name;
}

TEST_F(TosNumbersTest, FixedFormWritesNonFiniteValuesThatNoReaderTakes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Tos::DoubleToStrUK(2, nan), "NAN");
    EXPECT_EQ(Tos::DoubleToStrUK(2, inf), "INF");
    EXPECT_EQ(Tos::DoubleToStrUK(2, -inf), "-INF");
    // The one-argument reader gives 0 for text it refuses, so a non-finite value that has been
    // written reads back as 0.
    for (const char* t : {"NAN", "INF", "-INF"})
        EXPECT_FALSE(Tos::StrToDoubleUK(t) != 0 || os->IsNumeric(t)) << t;
}

// The rule, stated once more by Python's decimal module: the value's exact binary expansion
// rounded to 18 significant digits, then to n places with halves away from zero.
TEST_F(TosNumbersTest, FixedFormAgreesWithPythonDecimal) {
    // The list holds 81 eighths, 200 near-halves, 8 picked values and 600 random ones, 889 in all.
    // The script must report that same number.
    std::vector<double> values;
    for (int k = -40; k <= 40; ++k)
        values.push_back(k / 8.0); // exact halves and quarters
    for (int k = 0; k < 200; ++k)
        values.push_back(k + 0.005 * (k % 7)); // decimal halves stored above or below
    for (double v : {2.675, 1.005, 0.045, 1e15 + 0.5, 4503599627370495.5, 1e-7, 0.3, 9.995})
        values.push_back(v);
    // The seed is fixed, so a run that finds a mismatch can be repeated with the same values.
    std::mt19937_64 gen(20240611);
    std::uniform_real_distribution<double> mant(1.0, 10.0);
    std::uniform_int_distribution<int> ex(-9, 14);
    for (int k = 0; k < 600; ++k) {
        // Mantissa and exponent are drawn separately, which spreads the values evenly over the
        // powers of ten from -9 to 14; one uniform range would give hardly any small ones.
        const double v = mant(gen) * std::pow(10.0, ex(gen));
        values.push_back(k % 2 ? -v : v);
    }
    std::string input;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Cycles through 0 to 8 decimals along the list.
        const int32_t decimals = static_cast<int32_t>(i % 9);
        std::array<char, 64> hex{};
        // Hexadecimal text carries every bit of the double. The script rounds from the exact
        // stored value, so a shortened decimal text could change the answer on a near-half.
        const auto res =
            std::to_chars(hex.data(), hex.data() + hex.size(), values[i], std::chars_format::hex);
        // Three fields separated by blanks, value, decimals and our text, as the script's split()
        // expects.
        input += std::string(hex.data(), res.ptr) + " " + std::to_string(decimals) + " " +
                 Tos::DoubleToStrUK(decimals, values[i]) + "\n";
    }
    // Rounds twice, as the rule says: to 18 significant digits with ties to even, then to the
    // wanted places with ties away from zero. The 1000-digit context keeps quantize from failing
    // when the result needs more digits than the default precision allows. The sign is stripped
    // from a zero result, since our text has none there.
    const std::string script = R"(import sys
from decimal import Decimal, Context, ROUND_HALF_EVEN, ROUND_HALF_UP
sig18 = Context(prec=18, rounding=ROUND_HALF_EVEN)
wide = Context(prec=1000)
n = 0
for line in sys.stdin:
    h, d, got = line.split()
    x = float.fromhex(h)
    q = sig18.plus(Decimal(x)).quantize(Decimal(1).scaleb(-int(d)), rounding=ROUND_HALF_UP,
                                       context=wide)
    want = format(q, 'f')
    if q == 0:
        want = want.lstrip('-')
    if want != got:
        print('MISMATCH', repr(x), d, want, got)
    n += 1
print('checked', n)
)";
    int status = 0;
    const std::string out = runPython(home->path(), script, input, status);
    EXPECT_EQ(status, 0);
    // One comparison covers two failures: a mismatch adds a line to the output, and a script that
    // stopped early reports a smaller count or none.
    EXPECT_EQ(out, "checked " + std::to_string(values.size()) + "\n");
}

TEST_F(TosNumbersTest, LocaleFormsFollowTheServicesObjectsSeparators) {
    os->decimalseparator = ",";
    os->thousandseparator = ".";
    EXPECT_EQ(os->DoubleToStr(2, 1.5), "1,50");
    // Without a number of decimals six are written.
    EXPECT_EQ(os->DoubleToStr(1.5), "1,500000");
    // The number is a maximum here, so trailing zeros are dropped: 2,500 becomes 2,5.
    EXPECT_EQ(os->DoubleToString(3, 2.5), "2,5");
    EXPECT_EQ(Tos::DoubleToStrUK(1.5), "1.500000");
    // The flag overrides the separators without changing them; decimalseparator is still a comma
    // when the next line expects a point.
    os->UKformatDecimals = true;
    EXPECT_EQ(os->DoubleToStr(2, 1.5), "1.50");
}

TEST_F(TosNumbersTest, DecimalsNeeded) {
    struct Row {
        const char* name;
        int32_t max;
        double value;
        // Places left once the value is rounded to at most max decimals and trailing zeros are
        // dropped. 2.0004 rounds to 2.000 and needs none; 0.125 rounds to 0.13 and needs two.
        int32_t places;
        const char* text;
    } rows[] = {
        {.name = "one needed", .max = 3, .value = 2.5, .places = 1, .text = "2.5"},
        {.name = "rounds away", .max = 3, .value = 2.0004, .places = 0, .text = "2"},
        {.name = "whole", .max = 10, .value = 3.0, .places = 0, .text = "3"},
        {.name = "all needed", .max = 2, .value = 0.125, .places = 2, .text = "0.13"},
        {.name = "max zero", .max = 0, .value = 1.5, .places = 0, .text = "2"},
        {.name = "negative", .max = 10, .value = -0.25, .places = 2, .text = "-0.25"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Tos::getdecplaces(r.max, r.value), r.places) << r.name;
        EXPECT_EQ(Tos::DoubleToStringUK(r.max, r.value), r.text) << r.name;
    }
    EXPECT_EQ(Tos::getdecplaces(0.1), 1);
    // A value without decimal digits asks for no places.
    EXPECT_EQ(Tos::getdecplaces(std::numeric_limits<double>::infinity()), 0);
}

// ---- reading ----

TEST_F(TosNumbersTest, RealGrammar) {
    // Leading spaces, a sign, digits with commas ignored, a point and an exponent are accepted; a
    // trailing space or a leading tab is not. A point or an exponent without mantissa digits reads
    // as 0, but a sign alone is refused. Too large a number is refused, while one too small to
    // represent is accepted as 0.
    struct Row {
        const char* name;
        const char* text;
        bool ok;
        double value;
    } rows[] = {
        {.name = "grouping dropped", .text = "1,234.5", .ok = true, .value = 1234.5},
        {.name = "trailing blank", .text = "12 ", .ok = false, .value = 0},
        {.name = "leading blank", .text = " 12", .ok = true, .value = 12},
        {.name = "exponent", .text = "1e3", .ok = true, .value = 1000},
        {.name = "signed exponent", .text = "-2.5E-2", .ok = true, .value = -0.025},
        {.name = "plus sign", .text = "+.5", .ok = true, .value = 0.5},
        {.name = "point alone", .text = ".", .ok = true, .value = 0},
        {.name = "exponent without mantissa", .text = "e5", .ok = true, .value = 0},
        {.name = "trailing point", .text = "7.", .ok = true, .value = 7},
        {.name = "sign alone", .text = "-", .ok = false, .value = 0},
        {.name = "blanks alone", .text = "   ", .ok = false, .value = 0},
        {.name = "exponent without digits", .text = "1e", .ok = false, .value = 0},
        {.name = "two points", .text = "1.5.2", .ok = false, .value = 0},
        {.name = "hexadecimal", .text = "0x10", .ok = false, .value = 0},
        {.name = "infinity word", .text = "inf", .ok = false, .value = 0},
        {.name = "tab is no blank", .text = "\t1", .ok = false, .value = 0},
        {.name = "overflow", .text = "1e400", .ok = false, .value = 0},
        {.name = "underflow reads zero", .text = "1e-400", .ok = true, .value = 0},
        {.name = "many digits", .text = "0.1000000000000000000000000001", .ok = true, .value = 0.1},
    };
    for (const Row& r : rows) {
        // A value that no row expects, so the check below can tell that refused text leaves the
        // argument untouched.
        double v = -42;
        EXPECT_EQ(Tos::StrToDoubleUK(r.text, v), r.ok) << r.name;
        EXPECT_EQ(v, r.ok ? r.value : -42) << r.name;
        // The form without an argument cannot report failure; it returns 0, which is why each
        // refused row has the value 0.
        EXPECT_EQ(Tos::StrToDoubleUK(r.text), r.value) << r.name;
    }
    double v = 3;
    EXPECT_FALSE(Tos::StrToDoubleUK("", v));
    EXPECT_EQ(v, 3);
}

TEST_F(TosNumbersTest, FilesRoundTripThroughTheUkForms) {
    for (double x : {0.1, -123.456789, 1e-6, 98765.4321, 5e9}) {
        const std::string t = Tos::DoubleToStrUK(8, x);
        // Eight decimals put the text at most half of 1e-8 away from the value, which is the 5e-9
        // allowed here.
        EXPECT_NEAR(Tos::StrToDoubleUK(t), x, 5e-9) << t;
    }
}

TEST_F(TosNumbersTest, LocaleReadingUsesTheServicesObjectsSeparators) {
    os->decimalseparator = ",";
    os->thousandseparator = ".";
    EXPECT_EQ(os->StrToDouble("1.234,5"), 1234.5);
    // The grouping character is dropped wherever it stands, not just between groups of three
    // digits, so 1.5 reads as 15.
    EXPECT_EQ(os->StrToDouble("1.5"), 15);
    EXPECT_TRUE(os->IsNumeric("-0,25"));
    EXPECT_FALSE(os->IsNumeric("1,2,3"));
    // A grouping character of several bytes (a narrow no-break space).
    os->thousandseparator = "\xE2\x80\xAF";
    // All three bytes of the separator are dropped together; a leftover byte would make the text
    // unreadable as a number.
    EXPECT_EQ(os->StrToDouble("1\xE2\x80\xAF"
                              "234,5"),
              1234.5);
    // With the flag on, the separators set above no longer count and the text is read with point
    // and comma.
    os->UKformatDecimals = true;
    EXPECT_EQ(os->StrToDouble("1,234.5"), 1234.5);
    double v = 0;
    EXPECT_FALSE(os->StrToDouble("", v));
}

TEST_F(TosNumbersTest, IntegerReader) {
    // Hexadecimal digits fill the 32 bits directly, so $FFFFFFFF is -1 and a ninth digit is
    // refused. Decimal text must fit the signed range, so 2147483648 fails although $FFFFFFFF is
    // accepted.
    struct Row {
        const char* name;
        const char* text;
        bool ok;
        int32_t value;
    } rows[] = {
        {.name = "dollar hex", .text = "$1F", .ok = true, .value = 31},
        {.name = "0x hex", .text = "0x1F", .ok = true, .value = 31},
        {.name = "0X lower digits", .text = "0X1f", .ok = true, .value = 31},
        {.name = "x hex", .text = "x1F", .ok = true, .value = 31},
        {.name = "negative hex", .text = "-$1", .ok = true, .value = -1},
        {.name = "all bits", .text = "$FFFFFFFF", .ok = true, .value = -1},
        {.name = "nine hex digits", .text = "$100000000", .ok = false, .value = 0},
        {.name = "leading blanks", .text = "  12", .ok = true, .value = 12},
        {.name = "plus", .text = "+5", .ok = true, .value = 5},
        {.name = "letters after", .text = "12a", .ok = false, .value = 0},
        {.name = "trailing blank", .text = "12 ", .ok = false, .value = 0},
        {.name = "largest", .text = "2147483647", .ok = true, .value = 2147483647},
        {.name = "too large", .text = "2147483648", .ok = false, .value = 0},
        {.name = "smallest", .text = "-2147483648", .ok = true, .value = INT32_MIN},
        {.name = "failure mark is valid text", .text = "-99999999", .ok = true, .value = -99999999},
        {.name = "empty", .text = "", .ok = false, .value = 0},
        {.name = "prefix alone", .text = "$", .ok = false, .value = 0},
        {.name = "0x alone", .text = "0x", .ok = false, .value = 0},
        {.name = "real", .text = "1.5", .ok = false, .value = 0},
    };
    for (const Row& r : rows) {
        int32_t v = 7;
        EXPECT_EQ(Tos::StrToInt(r.text, v), r.ok) << r.name;
        // Unlike the reader for reals, a failure here overwrites the argument, with -99999999.
        // That number is also valid text, so only the returned bool tells failure from success.
        EXPECT_EQ(v, r.ok ? r.value : -99999999) << r.name;
        EXPECT_EQ(Tos::StrToInt(r.text), r.value) << r.name;
    }
}

// The one-argument form keeps the low 32 bits and gives 0 for unreadable text; the form with an
// output argument is stricter and refuses -1.
TEST_F(TosNumbersTest, CardinalsNeverRaise) {
    EXPECT_EQ(Tos::StrToCardinal("4294967295"), 4294967295u);
    EXPECT_EQ(Tos::StrToCardinal("-1"), 4294967295u); // the low 32 bits
    // One bit beyond the 32 that are kept, so only the final 1 remains.
    EXPECT_EQ(Tos::StrToCardinal("$100000001"), 1u);
    EXPECT_EQ(Tos::StrToCardinal("abc"), 0u);
    EXPECT_EQ(Tos::StrToCardinal(""), 0u);
    uint32_t v = 9;
    EXPECT_FALSE(Tos::StrToCardinal("-1", v));
    EXPECT_FALSE(Tos::StrToCardinal("12x", v));
    // Both refusals above left the argument as it was.
    EXPECT_EQ(v, 9u);
    EXPECT_TRUE(Tos::StrToCardinal("$FFFFFFFF", v));
    EXPECT_EQ(v, 4294967295u);
    EXPECT_EQ(Tos::CardinalToStr(4294967295u), "4294967295");

    // ReadC falls back to the default for a bad, empty or absent value alike. ReadI differs: it
    // gives 0 when the key is there but its value is unreadable.
    TStringList l;
    l.setText("n=12\nbad=twelve\nempty=");
    EXPECT_EQ(Tos::ReadC(&l, "n", 5), 12u);
    EXPECT_EQ(Tos::ReadC(&l, "bad", 5), 5u);
    EXPECT_EQ(Tos::ReadC(&l, "empty", 5), 5u);
    EXPECT_EQ(Tos::ReadC(&l, "missing", 4000000000u), 4000000000u);
}

TEST_F(TosNumbersTest, YesNoWords) {
    struct Row {
        const char* text;
        bool yes;
        // 0 is no, 1 is yes, 3 is maybe, and 2 is what any other text gives, the empty one
        // included. Blanks are not trimmed, so " yes" gives 2, while case is ignored.
        int32_t fuzzy;
    } rows[] = {
        {"Yes", true, 1},    {"T", true, 1},   {"1", true, 1},        {"true", true, 1},
        {"y", true, 1},      {"on", false, 2}, {" yes", false, 2},    {"No", false, 0},
        {"F", false, 0},     {"0", false, 0},  {"FALSE", false, 0},   {"n", false, 0},
        {"MayBe", false, 3}, {"", false, 2},   {"unknown", false, 2},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Tos::StrAsBool(r.text), r.yes) << r.text;
        EXPECT_EQ(Tos::StrAsFuzzyBool(r.text), r.fuzzy) << r.text;
    }
    EXPECT_EQ(Tos::BoolAsStr(true), "yes");
    EXPECT_EQ(Tos::BoolAsStr(false), "no");
    // Each of the four states must have a word that reads back as the same state.
    for (int32_t v = 0; v <= 3; ++v)
        EXPECT_EQ(Tos::StrAsFuzzyBool(Tos::fuzzyBoolAsStr(v)), v);
}

TEST_F(TosNumbersTest, Colours) {
    // Red sits in the lowest byte and blue in the third: 255 is FF, 128 is 80 and 1 is 01, which
    // gives 0x0180FF.
    EXPECT_EQ(Tos::strToRGB("255,128,1"), 0x0180FF);
    EXPECT_EQ(Tos::strToRGB("256,,x"), 0);    // cut to 8 bits; empty and bad fields 0
    EXPECT_EQ(Tos::strToRGB("-1,0,0"), 0xFF); // low 8 bits of -1

    TStringList l;
    // In the line for c only green is given. The default 255 is 0x0000FF, so red takes its FF,
    // blue its 00, and with 128 as green the result is 0x0080FF. Blanks around the fields of the
    // other line are ignored.
    l.setText("c=,128,\nfull= 1 , 2 , 3 ");
    EXPECT_EQ(Tos::readRGB(&l, "missing", 255), 0);  // the default text is black
    EXPECT_EQ(Tos::readRGB(&l, "c", 255), 0x0080FF); // empty fields take the default's bytes
    EXPECT_EQ(Tos::readRGB(&l, "full", 0), 0x030201);
}

TEST_F(TosNumbersTest, Tolerance) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The two checks bracket the default tolerance: a difference of 0.0000005 passes and one of
    // 0.0000011 does not.
    EXPECT_TRUE(Tos::isEqual(1.0, 1.0000005));
    EXPECT_FALSE(Tos::isEqual(1.0, 1.0000011));
    // A NaN counts as equal to any number, even with a tolerance of 0 as in the next line, so the
    // NaN case must be decided before the difference is compared.
    EXPECT_TRUE(Tos::isEqual(nan, 5));
    EXPECT_TRUE(Tos::isEqual(5, nan, 0));
    EXPECT_FALSE(Tos::isEqual(1, 1, 0)); // below the tolerance, not equal to it
}

// ---- key-value lists ----

TEST_F(TosNumbersTest, KeysCompareTrimmedAndFolded) {
    TStringList l;
    l.setText(" Width = 12 \nnoequals\nwidth=second\n=empty key\nName=Ann=Bo");
    EXPECT_EQ(Tos::IndexOfKey(&l, "WIDTH"), 0);
    EXPECT_EQ(Tos::IndexOfKey(&l, " width"), -1); // the wanted key is not trimmed
    EXPECT_EQ(Tos::IndexOfKey(&l, ""), 1);        // a line without "=" has an empty key
    EXPECT_EQ(Tos::IndexOfKey(nullptr, "width"), -1);
    // A key matches whole: not a beginning or an extension of the line's key, and never across
    // the line's "=".
    EXPECT_EQ(Tos::IndexOfKey(&l, "Nam"), -1);
    EXPECT_EQ(Tos::IndexOfKey(&l, "Names"), -1);
    EXPECT_EQ(Tos::IndexOfKey(&l, "name=Ann"), -1);
    EXPECT_EQ(Tos::IndexOfKey(&l, "width "), -1);
    EXPECT_EQ(Tos::IndexOfKey(&l, "noequals"), -1);
    // Values are compared like keys, with case ignored and blanks around the line's value trimmed.
    EXPECT_EQ(Tos::IndexOfValue(&l, "ANN=BO"), 4);
    EXPECT_EQ(Tos::IndexOfValue(&l, "12"), 0);
    EXPECT_EQ(Tos::ReadS(&l, "width", "d"), "12");
    EXPECT_EQ(Tos::ReadS(&l, "name", "d"), "Ann=Bo");
    EXPECT_EQ(Tos::ReadS(&l, "height", "d"), "d");
    EXPECT_EQ(Tos::ReadS(nullptr, "width", "d"), "d");
    // Takes the lines straight from a text, which may end them with CR LF, with LF or with CR
    // alone, even mixed.
    EXPECT_EQ(Tos::ReadS("a=1\r\nb = two\rc=3\n", "B", "d"), "two");
    // Removes only the first line with the key, so the later one becomes visible.
    Tos::clearKey(&l, "width");
    EXPECT_EQ(Tos::ReadS(&l, "width", "d"), "second");
}

// A section read key after key is answered from a table of its keys; every answer must be the
// one a walk over the lines gives: the first line whose text before its first "=", trimmed of
// codes up to 32, is the key with A-Z folded. The lists are looked up several times in a row
// (a table is made at the second lookup), changed in every way a list can change, copied and
// moved; and read from several threads at once.
TEST_F(TosNumbersTest, KeysOfLongListsAreFoundAsAWalkFindsThem) {
    // The reference answer, kept as a plain loop with no memory of earlier lookups, so that it
    // cannot go stale when a list changes.
    const auto walk = [](const TStringList& list, std::string_view key) {
        for (int i = 0; i < list.count(); ++i) {
            const std::string_view line = list[i];
            const std::size_t eq = line.find('=');
            // A line without an equals sign gets the empty key, so it is found by "" and not by
            // its own text.
            std::string_view k = eq == std::string_view::npos ? "" : line.substr(0, eq);
            while (!k.empty() && static_cast<unsigned char>(k.front()) <= 32)
                k.remove_prefix(1);
            while (!k.empty() && static_cast<unsigned char>(k.back()) <= 32)
                k.remove_suffix(1);
            if (plat::sameTextAscii(k, key))
                return i;
        }
        return -1;
    };
    // Mixes keys that are present with near misses: beginnings and extensions of real keys, keys
    // with blanks or an equals sign that can match no line, and one with bytes outside ASCII.
    const std::vector<std::string> keys = {
        "name",    "NAME",          "opacity",   "Opacity", "drop in", "drop out", "file 1",
        "file 2",  "file 3",        "files",     "ab1c2de", "ab3c4de", "ab5c6de",  "x",
        "X",       "\xC3\xA9",      "",          " name",   "name ",   "name=Ann", "Ann",
        "missing", "label drop in", "\tdrop in", "file"};
    // The repeated rounds cover a lookup before the table exists, the one that makes it and one
    // answered from it. An ASSERT inside a lambda leaves only the lambda, so a failure in one
    // state does not keep the later states from being checked.
    const auto checkAll = [&](const TStringList& list, const char* when) {
        SCOPED_TRACE(when);
        for (const std::string& key : keys)
            for (int round = 0; round < 3; ++round)
                ASSERT_EQ(Tos::IndexOfKey(&list, key), walk(list, key))
                    << "key \"" << key << "\" round " << round;
    };

    TStringList l;
    // Keys of one length whose ends and middle agree ("ab1c2de", "ab3c4de"), keys twice in
    // other cases, blanks and tabs around keys, lines without a key or without "=".
    l.setText("Name=Ann=Bo\nopacity=80\n  drop in \t= 500\ndrop out=250000\nfile 1=a.dra\n"
              "FILE 1=again\nfile 2=b.dra\nab3c4de=1\nab1c2de=2\nno equals here\n=empty key\n"
              "OPACITY=90\n\xC3\xA9=e\nx=1\nfiles=3\n\tfile 3 =c.dra\nNAME=second");
    checkAll(l, "as read");
    l.setString(1, "opacityX=1");
    checkAll(l, "a line's key changed");
    // Shifts each remaining line up by one and leaves "name" to be found at the very last line.
    l.remove(0);
    checkAll(l, "the first line removed");
    // Puts a new first match for "opacity" ahead of the old one.
    l.insert(3, "Opacity=inserted");
    checkAll(l, "a line inserted");
    // This key was absent until now, so an earlier answer of -1 must not be remembered.
    l.add("ab5c6de=added");
    checkAll(l, "a line added");
    l.exchange(0, l.count() - 1);
    checkAll(l, "two lines exchanged");
    l.sort();
    checkAll(l, "sorted");

    const TStringList copy = l;
    checkAll(copy, "a copy");
    TStringList moved = std::move(l);
    checkAll(moved, "moved into another list");
    // Whatever the list holds after the move, lookup and walk read the same lines and must agree;
    // a table left behind would give positions that no longer exist.
    checkAll(l, "the list moved from");
    l.setText("name=new\nx=1\nx=2\nfile 1=f\nfile 2=g\nfile 3=h\nfiles=3\nopacity=1");
    checkAll(l, "the list moved from, filled again");
    l.clear();
    checkAll(l, "emptied");

    // Lists at the longest a table takes and one line longer, and one too short for a table.
    for (const int n : {7, 64, 65}) {
        TStringList big;
        for (int i = 0; i < n; ++i)
            big.add((i % 3 ? "key " : "KEY ") + std::to_string(i / 2) + "=" + std::to_string(i));
        // Runs past the last number in use, so each size also asks for at least one absent key.
        // With 7 lines the numbers are 0 to 3 and 4 is asked for as well.
        for (int i = 0; i < n / 2 + 2; ++i)
            for (int round = 0; round < 2; ++round)
                ASSERT_EQ(Tos::IndexOfKey(&big, "Key " + std::to_string(i)),
                          walk(big, "key " + std::to_string(i)))
                    << n << " lines, key " << i;
    }

    // Threads reading one list at once, each with its own tables.
    TStringList shared;
    shared.setText("a=1\nb=2\nc=3\nd=4\ne=5\nf=6\ng=7\nh=8\nB=9\ni=10");
    std::vector<std::thread> threads;
    // The threads only count disagreements; the single check is made after they have all been
    // joined.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 200; ++round)
                for (const char* key : {"a", "b", "h", "i", "z"})
                    if (Tos::IndexOfKey(&shared, key) != walk(shared, key))
                        ++wrong;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(TosNumbersTest, TypedReads) {
    TStringList l;
    // The first value is hexadecimal, so $10 reads as 16.
    l.setText("i=$10\nbad=x\nempty=\nd=2.5\ndl=2,5");
    EXPECT_EQ(Tos::ReadI(&l, "i", 3), 16);
    EXPECT_EQ(Tos::ReadI(&l, "missing", 3), 3);
    EXPECT_EQ(Tos::ReadI(&l, "bad", 3), 0);   // present but not an integer
    EXPECT_EQ(Tos::ReadI(&l, "empty", 3), 0); // an empty value is not the default
    EXPECT_EQ(Tos::ReadDUK(&l, "d", 1), 2.5);
    EXPECT_EQ(Tos::ReadDUK(&l, "missing", 0.1234567), 0.123457); // through the 6-decimal text
    os->decimalseparator = ",";
    os->thousandseparator = ".";
    EXPECT_EQ(os->ReadD(&l, "dl", 1), 2.5);
    EXPECT_EQ(os->ReadD(&l, "missing", 1.25), 1.25);
}

TEST_F(TosNumbersTest, WritesReplaceTheFirstLineWithOneChange) {
    TStringList l;
    l.setText("A=1\nb=2\na=3");
    int changes = 0;
    struct Counter {
        int* n;
        void onChange(TObject*) { ++*n; }
    } counter{&changes};
    // Attached after the list is filled, so the count starts with the first write.
    l.onChange = TNotifyEvent(&counter, &Counter::onChange);
    Tos::WriteS(&l, "a", "x");
    // Replacing a line must notify once; a removal followed by an insertion would be counted as
    // two changes.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(l.text("\n"), "a=x\nb=2\na=3\n"); // the key as passed
    Tos::WriteI(&l, "new", -4);
    EXPECT_EQ(changes, 2);
    Tos::WriteDUK(&l, "d", 1.0 / 3);
    // Index 4 because two new keys have been appended to the three original lines.
    EXPECT_EQ(l[4], "d=0.333333");
    Tos::WriteS(static_cast<TStringList*>(nullptr), "a", "b"); // nothing to write to

    std::string text = "k=1\nz=2";
    Tos::WriteS(text, "K", "9");
    // Writing into a text rebuilds it whole: each line now ends with CR LF, the last one too,
    // whatever the line ends were before.
    EXPECT_EQ(text, "K=9\r\nz=2\r\n");
    // An empty value is still written as a line, so the key exists afterwards.
    Tos::WriteS(text, "m", "");
    EXPECT_EQ(text, "K=9\r\nz=2\r\nm=\r\n");
}

TEST_F(TosNumbersTest, NumberSort) {
    // The sort reads and rewrites numbers with the separators of os, so they are fixed before the
    // rows are run.
    os->decimalseparator = ".";
    os->thousandseparator = ",";
    // Numbers come first in ascending order and texts follow, sorted without regard to case or
    // left in their order. Numbers are also rewritten in their shortest form: 007 becomes 7, 1e2
    // becomes 100 and -0 becomes 0. A list of one item is left alone, so its 007 stays.
    struct Row {
        const char* name;
        const char* items;
        bool alphabetical;
        const char* sorted;
    } rows[] = {
        {.name = "alphabetical",
         .items = "10\n9\nx\n-2.5\napple",
         .alphabetical = true,
         .sorted = "-2.5\n9\n10\napple\nx\n"},
        {.name = "texts keep their order",
         .items = "10\n9\nx\n-2.5\napple",
         .alphabetical = false,
         .sorted = "-2.5\n9\n10\nx\napple\n"},
        {.name = "numbers rewritten",
         .items = "007\n1.50\n1.5",
         .alphabetical = false,
         .sorted = "1.5\n1.5\n7\n"},
        {.name = "whole numbers",
         .items = "3\n1e2\n-0",
         .alphabetical = false,
         .sorted = "0\n3\n100\n"},
        {.name = "case ignored",
         .items = "b\nA\n2\nempty\n",
         .alphabetical = true,
         .sorted = "2\nA\nb\nempty\n"},
        {.name = "single item stays", .items = "007", .alphabetical = true, .sorted = "007\n"},
    };
    for (const Row& r : rows) {
        TStringList l;
        l.setText(r.items);
        int changes = 0;
        struct Counter {
            int* n;
            void onChange(TObject*) { ++*n; }
        } counter{&changes};
        l.onChange = TNotifyEvent(&counter, &Counter::onChange);
        os->numberSort(l, r.alphabetical);
        EXPECT_EQ(l.text("\n"), r.sorted) << r.name;
        // At most one, because a list that is left as it is need not notify at all.
        EXPECT_LE(changes, 1) << r.name;
    }
}

} // namespace
} // namespace qv::test::Tos_numbers_test

/*
 * Checks the unit codes, their names, the conversions to and from metres, square metres and
 * degrees, and the ways a set of units is stored. One table drives the name and factor tests, so a
 * new code needs a row there. FromMetric with an automatic code also picks a unit and leaves it in
 * autoUnit, which must be read before the next such conversion. Storage is tested as list lines,
 * as an ini section and as the short text of getdef and setdef. The factors are finally compared
 * with those of the GNU units program.
 */
#include "foundation/TQVini.h"
#include "foundation/Tunits.h"
#include "platform/sys/TStringList.h"

#include "FoundationFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace qv::Tunits_test {
namespace {

using test::FoundationFixture;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

class TunitsTest : public FoundationFixture {
protected:
    Tunits& u() { return *units; }
};

// Records the word lookups and answers with the term in brackets.
struct BracketHook {
    std::vector<std::string> groups;
    // The lookup passes its question and its answer through the sender: linguaGroup and linguaTerm
    // are set before the call, and the handler overwrites linguaTerm in place. The brackets then
    // show which part of a name went through the lookup. The cast is unchecked, so this handler
    // may be attached to a Tos only.
    void onLingua(TObject* sender) {
        auto* o = static_cast<Tos*>(sender);
        groups.push_back(o->linguaGroup);
        o->linguaTerm = "[" + o->linguaTerm + "]";
    }
};

TEST_F(TunitsTest, ServicesObjectCreatesTheUnitsWithTheirDefaults) {
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(u().LinearUnits, 2);
    EXPECT_EQ(u().LinearDecPlaces, 3);
    EXPECT_EQ(u().PaperUnits, 4);
    EXPECT_EQ(u().FontUnits, 4);
    EXPECT_EQ(u().FontDecplaces, 2);
    EXPECT_EQ(u().PaperDecplaces, 2);
    EXPECT_EQ(u().AreaUnits, 102);
    EXPECT_EQ(u().areaDecPlaces, 2);
    EXPECT_EQ(u().angleUnits, 200);
    EXPECT_EQ(u().angleDecPlaces, 2);
    EXPECT_EQ(u().latlongUnits, 200);
    EXPECT_EQ(u().latlongDecPlaces, 6);
    EXPECT_EQ(u().altitudeUnits, 2);
    EXPECT_EQ(u().altitudeDecPlaces, 3);
    EXPECT_EQ(u().osdigits, 8);
    EXPECT_TRUE(u().fixedDecimal);
    EXPECT_FALSE(u().wantdecplaces);
    // Zero means that no automatic choice has been made yet.
    EXPECT_EQ(u().autoUnit(), 0);
}

// Every code of the unit table: its singular, plural and symbol, and how many of the unit make
// one metre (square metre, degree).
struct UnitRow {
    int32_t code;
    const char* singular;
    // This is the form written to files, so it has to be unique across the table and readable by
    // unitNameToCode.
    const char* plural;
    const char* symbol; // what shortUnitName gives
    // Multiplying a metric value by this gives the value in the unit. Zero marks the automatic
    // codes, which have no fixed factor.
    double perBase;
};

// Metres in a yard, and below it square metres in a square yard (0.9144 squared). The other
// imperial rows derive from these: a foot is a third of a yard, so a metre holds 3 / 0.9144 feet,
// about 3.2808.
const double yd = 0.9144;
const double syd = 0.83612736;

// Lengths come first, metric and then imperial from 50, followed by grid forms from 80, areas from
// 100 and 150, angles from 200 and the plain object count at 250. Grid forms have a plural only.
// Compound lengths convert by their largest unit, so feet and inches uses the factor for feet.
const UnitRow kUnitTable[] = {
    {0, "metric (automatic)", "metric", "metric (automatic)", 0},
    {1, "Kilometre", "Kilometres", "km", 0.001},
    {2, "metre", "metres", "m", 1},
    {3, "centimetre", "centimetres", "cm", 100},
    {4, "millimetre", "millimetres", "mm", 1000},
    {5, "micrometre", "micrometres", "\xC2\xB5m", 1e6},
    {6, "nanometre", "nanometres", "nm", 1e9},
    {7, "picometre", "picometres", "pm", 1e12},
    {50, "imperial (automatic)", "imperial", "imperial (automatic)", 0},
    {51, "mile", "miles", "miles", 1 / 1609.344},
    {52, "yard", "yards", "yd", 1 / yd},
    {53, "foot", "feet", "ft", 3 / yd},
    {54, "inch", "inches", "inches", 36 / yd},
    {55, "point", "points", "pt", 36 * 72 / yd},
    {56, "feet and inches", "feet and inches", "feet and inches", 3 / yd},
    {57, "yards and inches", "yards and inches", "yards and inches", 1 / yd},
    {58, "miles and yards", "miles and yards", "miles and yards", 1 / 1609.344},
    {59, "miles and feet", "miles and feet", "miles and feet", 1 / 1609.344},
    {60, "miles, feet and inches", "miles, feet and inches", "miles, feet and inches",
     1 / 1609.344},
    {61, "miles, yards and inches", "miles, yards and inches", "miles, yards and inches",
     1 / 1609.344},
    {62, "US survey foot", "US survey feet", "survey ft", 1 / 0.304800609},
    {63, "chain", "chains", "chains", 1 / 20.1168},
    {80, "", "uk national grid - km", "", 1},
    {81, "", "uk national grid - 100m", "", 1},
    {82, "", "uk national grid - 10m", "", 1},
    {83, "", "uk national grid - metres", "", 1},
    {84, "", "ordnance survey land parcel", "", 1},
    {100, "metric (automatic)", "metric area", "metric (automatic)", 0},
    {101, "square kilometre", "square kilometres", "km\xC2\xB2", 1e-6},
    {102, "hectare", "hectares", "ha", 1e-4},
    {103, "square metre", "square metres", "m\xC2\xB2", 1},
    {104, "square centimetre", "square centimetres", "cm\xC2\xB2", 1e4},
    {105, "square millimetre", "square millimetres", "mm\xC2\xB2", 1e6},
    {106, "square micrometre", "square micrometres", "\xC2\xB5m\xC2\xB2", 1e12},
    {107, "square nanometre", "square nanometres", "nm\xC2\xB2", 1e18},
    {150, "imperial (automatic)", "imperial area", "imperial (automatic)", 0},
    {151, "square mile", "square miles", "mile\xC2\xB2", 1 / 2589988.110336},
    {152, "acre", "acres", "acre", 1 / 4046.8564224},
    {153, "square yard", "square yards", "yd\xC2\xB2", 1 / syd},
    {154, "square foot", "square feet", "ft\xC2\xB2", 9 / syd},
    {155, "square inch", "square inches", "inch\xC2\xB2", 1296 / syd},
    {156, "square survey foot", "square survey feet", "survey ft\xC2\xB2", 1 / 0.092903411},
    {200, "degree", "degrees", "\xC2\xB0", 1},
    {201, "degrees and minutes", "degrees and minutes", "degrees and minutes", 1},
    {202, "degrees, minutes, and seconds", "degrees, minutes and seconds",
     "degrees, minutes, and seconds", 1},
    {203, "radian", "radians", "rad", 0.017453292519943295},
    {204, "minute", "minutes", "'", 1},
    {205, "second", "seconds", "\"", 1},
    {206, "grad", "grads", "gon", 400.0 / 360},
    {207, "pixel", "pixels", "px", 1},
    {250, "object", "objects", "object", 1},
};

TEST_F(TunitsTest, EveryCodeHasItsNamesAndFactor) {
    for (const UnitRow& r : kUnitTable) {
        SCOPED_TRACE(r.code);
        EXPECT_EQ(u().LongUnitName(r.code), r.singular);
        EXPECT_EQ(u().rawLongUnitsName(r.code), r.plural);
        EXPECT_EQ(u().LongUnitsName(r.code), r.plural);
        EXPECT_EQ(u().shortUnitName(r.code), r.symbol);
        // The plural is what files store: it must read back as the same code.
        EXPECT_EQ(u().unitNameToCode(r.plural), r.code);
        if (r.perBase == 0)
            continue; // automatic: see AutomaticChoices
        EXPECT_NEAR(u().unitfactor(r.code), r.perBase, r.perBase * 1e-15);
        // perBase of a unit makes exactly one base unit, so about 3.2808 feet must come back as 1
        // metre.
        EXPECT_NEAR(u().ToMetric(r.perBase, r.code), 1, 1e-15);
        // A round trip over a large, a negative and a small value. The tolerance is relative, a
        // few units in the last place of a double, so it stays equally strict for nanometres and
        // kilometres.
        for (double v : {1234.5678, -0.0042, 7e-3}) {
            const double there = u().FromMetric(v, r.code);
            EXPECT_NEAR(u().ToMetric(there, r.code), v, std::fabs(v) * 1e-15);
        }
    }
    // Codes outside the table have no names and convert nothing.
    for (int32_t code : {-1000, 8, 64, 108, 157, 208, 251, 999}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(u().LongUnitName(code), "");
        EXPECT_EQ(u().rawLongUnitsName(code), "");
        EXPECT_EQ(u().shortUnitName(code), "");
        EXPECT_EQ(u().FromMetric(3.5, code), 3.5);
        EXPECT_EQ(u().ToMetric(3.5, code), 3.5);
    }
}

TEST_F(TunitsTest, ConversionEdgeCases) {
    // Three feet are one yard: 3 divided by 3 / 0.9144 is 0.9144.
    EXPECT_DOUBLE_EQ(u().ToMetric(3, 53), 0.9144);
    EXPECT_DOUBLE_EQ(u().ToMetric(1, 62), 0.304800609);
    EXPECT_DOUBLE_EQ(u().ToMetric(1, 203), 57.29577951308232);
    EXPECT_DOUBLE_EQ(u().ToMetric(100, 206), 90);
    // Square nanometres: 10^18 of them to the square metre, both ways.
    EXPECT_DOUBLE_EQ(u().FromMetric(2.5e-18, 107), 2.5);
    EXPECT_DOUBLE_EQ(u().ToMetric(2.5, 107), 2.5e-18);
    // "Per" codes pass values through.
    EXPECT_EQ(u().FromMetric(4, 1102), 4);
    EXPECT_EQ(u().ToMetric(4, 1053), 4);
}

TEST_F(TunitsTest, CustomUnitsConvertBackWithTheirFactor) {
    u().customLengthUnit = "links";
    // Factors count units per metre, as in the table, not metres per unit. A chain of 20.1168 m
    // holds 100 links, and an acre of 4046.8564224 square metres holds 4 roods, which gives the
    // round results below.
    u().customLengthFactor = 4.970969537898672; // links per metre
    u().customAreaUnit = "roods";
    u().customAreaFactor = 1 / 1011.7141056; // roods per square metre
    EXPECT_DOUBLE_EQ(u().FromMetric(20.1168, 79), 100);
    EXPECT_DOUBLE_EQ(u().ToMetric(100, 79), 20.1168);
    EXPECT_DOUBLE_EQ(u().FromMetric(4046.8564224, 199), 4);
    EXPECT_DOUBLE_EQ(u().ToMetric(4, 199), 4046.8564224);
    EXPECT_EQ(u().shortUnitName(79), "links");
    EXPECT_EQ(u().LongUnitName(199), "roods");
    EXPECT_EQ(u().rawLongUnitsName(79), "links");
    // Without a factor there is nothing to divide by: the value passes through.
    u().customLengthFactor = 0;
    // The two directions differ on a zero factor: converting out multiplies and gives 0,
    // converting back would divide and so returns its input.
    EXPECT_EQ(u().FromMetric(5, 79), 0);
    EXPECT_EQ(u().ToMetric(5, 79), 5);
}

TEST_F(TunitsTest, AutomaticChoices) {
    struct Row {
        const char* name;
        double value;
        int32_t code;
        int32_t chosen;
        double want;
    };
    // The largest double below 1000, which shows that the kilometre limit is an exact comparison
    // with no rounding margin.
    const double justBelow1000 = std::nextafter(1000.0, 0.0);
    const double mileStart = 1924.7594050743658; // 1760 yards, not one mile
    const Row rows[] = {
        {"1500 m is 1.5 km", 1500, 0, 1, 1.5},
        {"1000 m is 1 km", 1000, 0, 1, 1},
        {"just below 1000 m stays metres", justBelow1000, 0, 2, justBelow1000},
        {"1 m", 1, 0, 2, 1},
        {"0.5 m is 500 mm, never cm", 0.5, 0, 4, 500},
        {"1 mm", 0.001, 0, 4, 1},
        {"1 µm", 1e-6, 0, 5, 1},
        {"1 nm", 1e-9, 0, 6, 1},
        {"1 pm", 1e-12, 0, 7, 1},
        {"below 1 pm stays as it is", 1e-13, 0, 0, 1e-13},
        {"zero stays", 0, 0, 0, 0},
        {"negative stays", -3, 0, 0, -3},
        {"not a number is km", nan, 0, 1, nan},
        {"1 km² and more", 1e6, 100, 101, 1},
        {"20000 m² is 2 ha", 20000, 100, 102, 2},
        {"1 m²", 1, 100, 103, 1},
        {"0.5 m² is mm²", 0.5, 100, 105, 500000},
        {"below 1 mm² is µm²", 1e-7, 100, 106, 1e5},
        {"negative area is µm²", -1, 100, 106, -1e12},
        {"miles from 1760 yards", mileStart, 50, 51, mileStart / 1609.344},
        {"2000 m in miles", 2000, 50, 51, 2000 / 1609.344},
        {"1700 m in yards although above a mile", 1700, 50, 52, 1700 / 0.9144},
        {"yards from 1 / 0.9144 m", 1 / 0.9144, 50, 52, 1 / 0.9144 / 0.9144},
        {"feet from 1 / 3 / 0.9144 m", 1 / 3.0 / 0.9144, 50, 53, 1 / 3.0 / 0.9144 * 3 / 0.9144},
        {"below that in inches", 0.1, 50, 54, 0.1 * 36 / 0.9144},
        {"square miles from 3097600 / 0.83612736 m²", 3097600 / 0.83612736, 150, 151,
         3097600 / 0.83612736 / 2589988.110336},
        {"acres from 4840 / 0.83612736 m²", 4840 / 0.83612736, 150, 152,
         4840 / 0.83612736 / 4046.8564224},
        {"square yards from 1 / 0.83612736 m²", 1 / 0.83612736, 150, 153,
         1 / 0.83612736 / 0.83612736},
        {"square feet from 0.12151258870418975 m²", 0.12151258870418975, 150, 154,
         0.12151258870418975 * 9 / 0.83612736},
        {"square inches", 0.01, 150, 155, 0.01 * 1296 / 0.83612736},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // This has to run before autoUnit is read, because the call stores its choice there.
        // Values that fit no unit, such as zero or a negative length, come back unchanged and set
        // the choice to 0, so a choice left by an earlier row can't linger.
        const double got = u().FromMetric(r.value, r.code);
        EXPECT_EQ(u().autoUnit(), r.chosen);
        // NaN compares unequal to everything, itself included, so EXPECT_NEAR would fail on that
        // row even with the right answer.
        if (std::isnan(r.want))
            EXPECT_TRUE(std::isnan(got));
        else
            EXPECT_NEAR(got, r.want, std::fabs(r.want) * 1e-14);
        // The automatic codes themselves convert nothing back.
        EXPECT_EQ(u().ToMetric(2.5, r.code), 2.5);
    }
    // The thresholds hold to the last bit: one step below chooses the smaller unit.
    u().FromMetric(std::nextafter(mileStart, 0.0), 50);
    EXPECT_EQ(u().autoUnit(), 52);
    u().FromMetric(std::nextafter(4840 / 0.83612736, 0.0), 150);
    EXPECT_EQ(u().autoUnit(), 153);
    u().FromMetric(std::nextafter(0.12151258870418975, 0.0), 150);
    EXPECT_EQ(u().autoUnit(), 155);
}

TEST_F(TunitsTest, NameToCode) {
    u().customLengthUnit = "Furlongs";
    u().customAreaUnit = "Roods";
    // Matching ignores case and outer spaces, and text up to a colon is dropped, so "  label :  Yd
    // " reads as yd, 52. A wholly empty name means metres, but a label with nothing after it is
    // unknown. Plain names must be plurals or symbols; after "per" the singular is expected, and
    // 1000 is added: "per acre" is 152 + 1000. An unknown unit gives -1000 alone and 0 after
    // "per".
    struct Row {
        const char* name;
        int32_t code;
    } rows[] = {
        {"Metres", 2},
        {"METRES", 2},
        {"", 2},
        {"feet", 53},
        {"'", 53},
        {"\"", 54},
        {"Distance: km", 1},
        {"  label :  Yd  ", 52},
        {"ha", 102},
        {"none", 250},
        {"metre", -1000},
        {"parsecs", -1000},
        {"label:", -1000},
        {"per acre", 1152},
        {"per foot", 1053},
        {"per square foot", 1154},
        {"per square survey foot", 1156},
        {"per inch", 1054},
        {"per square inch", 1155},
        {"Per Metre", 1002},
        {"per hectare", 1102},
        {"per furlong", 1079},
        {"per parsec", 0},
        {"per per metre", 0},
        {"furlongs", 79},
        {"ROODS", 199},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(u().unitNameToCode(r.name), r.code);
    }
    // A custom name that repeats a built-in one gives way to it.
    u().customAreaUnit = "acres";
    EXPECT_EQ(u().unitNameToCode("acres"), 152);
}

TEST_F(TunitsTest, NamesShownGoThroughTheWordLookup) {
    BracketHook hook;
    os->onLingua = TNotifyEvent(&hook, &BracketHook::onLingua);
    // Only the unit's singular is looked up; the word "per" is added around the answer.
    EXPECT_EQ(u().LongUnitsName(1102), "per [hectare]");
    EXPECT_EQ(u().LongUnitsName(2), "[metres]");
    // Without a singular the whole name is empty, not a lone "per".
    EXPECT_EQ(u().LongUnitsName(1080), ""); // grid forms have no singular
    EXPECT_EQ(u().LongUnitName(1), "[Kilometre]");
    EXPECT_EQ(u().shortUnitName(102), "[ha]");
    // Marks and compound imperial names stay as they are; files get the plain plural.
    EXPECT_EQ(u().shortUnitName(56), "feet and inches");
    EXPECT_EQ(u().shortUnitName(200), "\xC2\xB0");
    EXPECT_EQ(u().shortUnitName(205), "\"");
    EXPECT_EQ(u().shortUnitName(206), "gon");
    EXPECT_EQ(u().shortUnitName(207), "px");
    // Raw names bypass the lookup, so a file written under one language can be read under another.
    EXPECT_EQ(u().rawLongUnitsName(102), "hectares");
    u().LinearUnits = 53;
    u().PaperUnits = 3;
    u().FontUnits = 55;
    EXPECT_EQ(u().LinearUnitStr(), "[ft]");
    EXPECT_EQ(u().PaperUnitStr(), "[cm]");
    EXPECT_EQ(u().fontUnitStr(), "[pt]");
    // Without this, the loop below would pass when the handler had never been called.
    ASSERT_FALSE(hook.groups.empty());
    for (const std::string& g : hook.groups)
        EXPECT_EQ(g, "units");
    // The handler points at the local hook, so it is detached before that object goes out of
    // scope.
    os->onLingua.clear();
}

TEST_F(TunitsTest, MetricTests) {
    EXPECT_TRUE(Tunits::isMetric(4));
    EXPECT_FALSE(Tunits::isMetric(53));
    EXPECT_TRUE(Tunits::isMetric(102));
    EXPECT_FALSE(Tunits::isMetric(152));
    // The 1000 of a "per" code is taken off first: 1002 is judged as metre and 1150 as the
    // automatic imperial area.
    EXPECT_TRUE(Tunits::isMetric(1002));
    EXPECT_FALSE(Tunits::isMetric(1150));
    // LinearMetric goes by range: 0 to 10 count as metric, whether or not a code has a table row.
    // 10 and 11 are the two sides of the limit, and negative codes, the unknown -1000 among them,
    // are not metric.
    for (int32_t code : {0, 2, 10}) {
        u().LinearUnits = code;
        EXPECT_TRUE(u().LinearMetric()) << code;
    }
    for (int32_t code : {11, 50, -1000, -1}) {
        u().LinearUnits = code;
        EXPECT_FALSE(u().LinearMetric()) << code;
    }
}

TEST_F(TunitsTest, DimensionsInTheUsersUnits) {
    os->decimalseparator = ".";
    os->thousandseparator = ",";
    // The last argument asks for trailing zeros to be trimmed: 12.500 becomes 12.5, and 12.000
    // loses its separator as well.
    EXPECT_EQ(u().LinearDim(12.5, 3, true), "12.5");
    EXPECT_EQ(u().LinearDim(12.5, 3, false), "12.500");
    EXPECT_EQ(u().LinearDim(12, 3, true), "12");
    EXPECT_EQ(u().LinearDim(12.5, 1, true), "12.5"); // one decimal is never trimmed
    EXPECT_EQ(u().LinearDim(12.5), "12.500");
    // -3.25 is exact in binary, so this is a true tie; rounding halves to even would give -3.2.
    EXPECT_EQ(u().LinearDim(-3.25, 1), "-3.3"); // fixed form: halves away from zero
    // Only decimals are trimmed: a whole number keeps its zeros.
    u().fixedDecimal = false;
    EXPECT_EQ(u().LinearDim(1200, 2, true), "1,200");
    u().fixedDecimal = true;
    u().PaperUnits = 3;
    u().FontUnits = 55;
    // Lengths go in as metres and come out in the unit set above: 0.21 m is 21 cm, and 0.0254 m is
    // one inch, so 72 points.
    EXPECT_EQ(u().PaperDim(0.21), "21.00");
    EXPECT_EQ(u().FontDim(0.0254), "72.00");
    EXPECT_EQ(u().imperialDim(5), "");

    u().LinearUnits = 53;
    u().AreaUnits = 152;
    // The thousands separator is dropped before the number is read: 1000.5 feet times 0.9144 / 3
    // is 304.9524 m.
    EXPECT_DOUBLE_EQ(u().LinearValue("1,000.5"), 1000.5 * 0.9144 / 3);
    EXPECT_DOUBLE_EQ(u().AreaValue("2"), 2 * 4046.8564224);
    EXPECT_DOUBLE_EQ(u().PaperValue("21"), 0.21);
    EXPECT_DOUBLE_EQ(u().FontValue("72"), 0.0254);
    // Text that isn't a number gives 0 and no error, so a caller can't tell it from an entered
    // zero.
    EXPECT_EQ(u().LinearValue("twelve"), 0);
    EXPECT_EQ(u().LinearValue(""), 0);
    os->decimalseparator = ",";
    os->thousandseparator = ".";
    EXPECT_DOUBLE_EQ(u().LinearValue("3,5"), 3.5 * 0.9144 / 3);
    // With this set, the point is the decimal sign whatever the two separators say.
    os->UKformatDecimals = true;
    EXPECT_DOUBLE_EQ(u().LinearValue("3.5"), 3.5 * 0.9144 / 3);
}

TEST_F(TunitsTest, UnitsSectionRoundTrip) {
    {
        // Defaults as lines.
        plat::TStringList list;
        // An entry placed beforehand shows that saveToList appends and leaves existing lines
        // alone. The section ends with an empty line.
        list.add("before");
        u().saveToList(list);
        const std::vector<std::string> want = {"before",
                                               "[units]",
                                               "linear=metres",
                                               "linear dec places=3",
                                               "area=hectares",
                                               "area dec places=2",
                                               "angle=degrees",
                                               "angle dec places=2",
                                               "lat long=degrees",
                                               "lat long dec places=6",
                                               "paper=millimetres",
                                               "paper dec places=2",
                                               "font=millimetres",
                                               "font dec places=2",
                                               "altitude=metres",
                                               "altitude dec places=3",
                                               "OS digits=8",
                                               ""};
        // Stops the test on a wrong length, since the loop indexes want by the list's count.
        ASSERT_EQ(list.count(), static_cast<int>(want.size()));
        for (int i = 0; i < list.count(); ++i)
            EXPECT_EQ(list[i], want[static_cast<std::size_t>(i)]);
    }
    Tunits a;
    // Code 79 takes its name from this text, so it must be set before saving, and the reading
    // object needs the same text before it loads. The other fields get values away from their
    // defaults, so one that wasn't saved or loaded would show up.
    a.customLengthUnit = "Furlongs";
    a.LinearUnits = 79;
    a.LinearDecPlaces = 1;
    a.AreaUnits = 156;
    a.areaDecPlaces = 4;
    a.angleUnits = 202;
    a.angleDecPlaces = 0;
    a.latlongUnits = 201;
    a.latlongDecPlaces = 3;
    a.PaperUnits = 54;
    a.PaperDecplaces = 1;
    a.FontUnits = 55;
    a.FontDecplaces = 0;
    a.altitudeUnits = 53;
    a.altitudeDecPlaces = 2;
    a.osdigits = 10;
    auto ini = TQVini::createEmpty();
    a.saveToIni(*ini);
    EXPECT_EQ(ini->readString("units", "linear", ""), "Furlongs");
    EXPECT_EQ(ini->readString("units", "area", ""), "square survey feet");
    EXPECT_EQ(ini->readString("units", "angle", ""), "degrees, minutes and seconds");
    EXPECT_EQ(ini->readString("units", "os digits", ""), "10");

    Tunits b;
    b.customLengthUnit = "Furlongs";
    b.loadFromIni(*ini);
    // getdef lists every field that differs from its default, so equal texts compare all the
    // stored settings at once.
    EXPECT_EQ(b.getdef(), a.getdef());
    EXPECT_EQ(b.LinearUnits, 79);
    EXPECT_EQ(b.osdigits, 10);

    // A plain record reads the section as well.
    TunitsRec rec;
    rec.loadFromIni(*ini);
    EXPECT_EQ(rec.AreaUnits, 156);
    EXPECT_EQ(rec.LinearUnits, -1000); // it knows no custom unit

    // Missing keys read their defaults; a name that is not a unit reads -1000.
    auto sparse = TQVini::createEmpty();
    sparse->writestring("units", "area", "parsecs squared");
    sparse->writestring("units", "font", "points");
    Tunits c;
    // Values that are neither the default nor in the file: a load that merely skipped missing keys
    // would leave 53 and 4 standing.
    c.LinearUnits = 53;
    c.osdigits = 4;
    c.loadFromIni(*sparse);
    EXPECT_EQ(c.LinearUnits, 2);
    EXPECT_EQ(c.osdigits, 8);
    EXPECT_EQ(c.AreaUnits, -1000);
    EXPECT_EQ(c.FontUnits, 55);
}

TEST_F(TunitsTest, DefinitionText) {
    // Only settings that differ from their defaults are written, so a fresh object gives an empty
    // text.
    EXPECT_EQ(u().getdef(), "");
    Tunits a;
    a.LinearUnits = 53;
    a.osdigits = 10;
    EXPECT_EQ(a.getdef(), "linear=feet\r\nos digits=10\r\n");

    Tunits b;
    // setdef first puts everything back to its defaults, this flag included, and then applies the
    // lines given.
    b.fixedDecimal = false;
    b.setdef("area=acres");
    EXPECT_EQ(b.AreaUnits, 152);
    EXPECT_EQ(b.getdef(), "area=acres\r\n");
    EXPECT_TRUE(b.fixedDecimal);

    // Every field there and back.
    Tunits c;
    c.LinearUnits = 0;
    c.LinearDecPlaces = 0;
    c.AreaUnits = 150;
    c.areaDecPlaces = 5;
    c.angleUnits = 206;
    c.angleDecPlaces = 1;
    c.latlongUnits = 202;
    c.latlongDecPlaces = 2;
    c.PaperUnits = 3;
    c.PaperDecplaces = 0;
    c.FontUnits = 55;
    c.FontDecplaces = 1;
    c.altitudeUnits = 53;
    c.altitudeDecPlaces = 1;
    c.osdigits = 6;
    // All fifteen fields are off their defaults here, so each must appear, in this fixed order and
    // with CRLF after every line.
    const std::string def = c.getdef();
    EXPECT_EQ(def, "linear=metric\r\nlinear places=0\r\narea=imperial area\r\narea places=5\r\n"
                   "angle=grads\r\nangle places=1\r\nlatlong=degrees, minutes and seconds\r\n"
                   "latlong places=2\r\npaper=centimetres\r\npaper places=0\r\nfont=points\r\n"
                   "font places=1\r\naltitude=feet\r\naltitude places=1\r\nos digits=6\r\n");
    Tunits d;
    d.setdef(def);
    EXPECT_EQ(d.getdef(), def);

    // Reading: exact keys, a later line wins, empty unit values, numbers that are not numbers.
    Tunits e;
    // "Linear" with a capital is not a known key and is ignored; of the two lowercase lines the
    // later gives miles. LF, a lone CR and CRLF all end a line, and "junk" without an equals sign
    // is skipped. A places value that is no number reads as 0, not as the default 2, while the
    // space before 12 does no harm.
    e.setdef("Linear=feet\nlinear=yards\nlinear=miles\narea=\nangle=\nfont places=x\n"
             "paper places=3\rjunk\r\nos digits= 12");
    EXPECT_EQ(e.LinearUnits, 51);
    EXPECT_EQ(e.AreaUnits, 102);
    EXPECT_EQ(e.angleUnits, 2);
    EXPECT_EQ(e.FontDecplaces, 0);
    EXPECT_EQ(e.PaperDecplaces, 3);
    EXPECT_EQ(e.osdigits, 12);
    // A second call doesn't build on the first: os digits falls back from 12 to 8, and an empty
    // linear reads as metres, so nothing is left to write.
    e.setdef("linear=");
    EXPECT_EQ(e.LinearUnits, 2);
    EXPECT_EQ(e.getdef(), "");
}

// ---- peer: GNU units ----

struct PeerRow {
    int32_t code;
    const char* have; // the base unit in GNU units' names
    const char* want; // the unit
    // The survey foot's cut value is about 2e-9 off the exact one, so its row allows 3e-9.
    // Squaring roughly doubles the relative error and the area is itself cut to nine decimals,
    // about 6.6e-9 in all, so that row allows 1e-8.
    double tolerance; // relative
};

// The table's survey foot is 0.304800609 m, cut from 1200/3937 m at the ninth decimal.
const PeerRow kPeerRows[] = {
    {1, "m", "km", 1e-14},
    {3, "m", "cm", 1e-14},
    {4, "m", "mm", 1e-14},
    {5, "m", "micron", 1e-14},
    {6, "m", "nm", 1e-14},
    {7, "m", "pm", 1e-14},
    {51, "m", "mile", 1e-14},
    {52, "m", "yard", 1e-14},
    {53, "m", "ft", 1e-14},
    {54, "m", "inch", 1e-14},
    {55, "m", "postscriptpoint", 1e-14},
    {62, "m", "surveyfoot", 3e-9},
    {63, "m", "chain", 1e-14},
    {101, "m^2", "km^2", 1e-14},
    {102, "m^2", "hectare", 1e-14},
    {104, "m^2", "cm^2", 1e-14},
    {105, "m^2", "mm^2", 1e-14},
    {106, "m^2", "micron^2", 1e-14},
    {107, "m^2", "nm^2", 1e-14},
    {151, "m^2", "mile^2", 1e-14},
    {152, "m^2", "acre", 1e-14},
    {153, "m^2", "yard^2", 1e-14},
    {154, "m^2", "ft^2", 1e-14},
    {155, "m^2", "inch^2", 1e-14},
    {156, "m^2", "surveyfoot^2", 1e-8},
    {203, "degree", "radian", 1e-14},
    {206, "degree", "gon", 1e-14},
};

TEST_F(TunitsTest, FactorsAgreeWithGnuUnits) {
    std::string input;
    for (const PeerRow& r : kPeerRows)
        input += std::string(r.have) + "\n" + r.want + "\n";
    const std::string inFile = home->path() + "units.in";
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the program below opens it.
    std::ofstream(inFile, std::ios::binary) << input;
    // -1: one answer per conversion; --compact: the number alone; 15 digits.
    const std::string cmd = "units -d 15 -q --compact -1 < '" + inFile + "' 2>&1";
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[4096];
    // Reads to the end of the output before pclose, so the program can't block on a full pipe or
    // be cut off while writing.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    // A non-zero status also covers a machine without the program, since the shell then exits with
    // 127.
    ASSERT_EQ(::pclose(p), 0) << "GNU units failed: " << out;
    std::istringstream lines(out);
    // Answers carry no names, so they are matched to rows by order alone; this loop must walk the
    // same table in the same order as the one that wrote the input.
    for (const PeerRow& r : kPeerRows) {
        SCOPED_TRACE(r.want);
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        double peer = 0;
        ASSERT_TRUE(Tos::StrToDoubleUK(line, peer)) << line;
        EXPECT_NEAR(u().unitfactor(r.code), peer, peer * r.tolerance);
    }
}

} // namespace
} // namespace qv::Tunits_test

/*
 * Pins the exact text that the shared units object gives for numbers, scales, lengths, areas,
 * angles and coordinates, down to rounding, grouping and unit signs. Separators and the word
 * lookup belong to os, while unit codes, decimal counts and switches are fields of units. Cases
 * therefore set these before calling, and a setting holds for the later lines of its case until
 * changed. Signs are written as UTF-8 bytes: C2 B0 is the degree sign, C2 B2 the superscript two
 * and C2 B5 the micro sign.
 */
#include "foundation/Tunits.h"

#include "FoundationFixture.h"

#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

namespace qv::UnitFormat_test {
namespace {

using test::FoundationFixture;

// Arabic decimal separator (2 bytes) and narrow no-break space (3 bytes).
const std::string arabicDecimal = "\xD9\xAB";
// Both separators take more than one byte, so code that handles a separator as a single char would
// cut or miscount it.
const std::string narrowSpace = "\xE2\x80\xAF";

class UnitFormatTest : public FoundationFixture {
protected:
    // Fixed separators keep the expected texts independent of the machine's locale. The base SetUp
    // has to run first, as the lines after it write to os.
    void SetUp() override {
        FoundationFixture::SetUp();
        os->decimalseparator = ".";
        os->thousandseparator = ",";
        os->UKformatDecimals = false;
    }
    Tunits& u() { return *units; }
    void multiByteSeparators() {
        os->decimalseparator = arabicDecimal;
        os->thousandseparator = narrowSpace;
    }
};

// Plays the part of a translator. Brackets around a term show in the output which words went
// through the lookup, and groups records which group was asked for. The answer is returned by
// writing linguaTerm back into the sender, which must be a Tos.
struct BracketHook {
    std::vector<std::string> groups;
    void onLingua(TObject* sender) {
        auto* o = static_cast<Tos*>(sender);
        groups.push_back(o->linguaGroup);
        o->linguaTerm = "[" + o->linguaTerm + "]";
    }
};

// ---- numbers ----

TEST_F(UnitFormatTest, Commaize) {
    // The sign is not counted as a digit, so -123 stays whole and -123456 becomes -123,456. Digits
    // after the decimal separator are left ungrouped.
    struct Row {
        const char* in;
        const char* out;
    } rows[] = {
        {"999", "999"},
        {"1000", "1,000"},
        {"-1234.5", "-1,234.5"},
        {"12", "12"},
        {"-1", "-1"},
        {"-123", "-123"},
        {"-123456", "-123,456"},
        {"1234567.891", "1,234,567.891"},
        {"123.4567", "123.4567"},
        {"1234.56789", "1,234.56789"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(u().commaize(r.in), r.out) << r.in;

    multiByteSeparators();
    const std::string s = "1234567" + arabicDecimal + "891";
    EXPECT_EQ(u().commaize(s),
              "1" + narrowSpace + "234" + narrowSpace + "567" + arabicDecimal + "891");
    EXPECT_EQ(u().commaize("-1234" + arabicDecimal + "5"),
              "-1" + narrowSpace + "234" + arabicDecimal + "5");
    // This text is four bytes long but has one digit before the separator; counting bytes instead
    // of digits would group it.
    EXPECT_EQ(u().commaize("1" + arabicDecimal + "5"), "1" + arabicDecimal + "5");
    // The UK number format overrides the locale.
    os->UKformatDecimals = true;
    // The separators in os are still the multi-byte ones here, yet point and comma are used for
    // both reading and writing.
    EXPECT_EQ(u().commaize("1234567.891"), "1,234,567.891");
}

TEST_F(UnitFormatTest, NumberStylesAndScales) {
    // The fixed form rounds halves away from zero.
    EXPECT_EQ(u().simplelengthStrEx(2.5, 0), "3");
    EXPECT_EQ(u().simplelengthStrEx(-2.5, 0), "-3");
    // 0.125 is exact in binary and thus a true half; rounding halves to even would give 0.12.
    EXPECT_EQ(u().simplelengthStrEx(0.125, 2), "0.13");
    EXPECT_EQ(u().simplelengthStrEx(1234.5, 3), "1,234.500");
    EXPECT_EQ(u().simplelengthStrEx(1234.5, -1), "1,234.5"); // the decimals it needs, up to 2
    EXPECT_EQ(u().simplelengthStrEx(1234.125, -1), "1,234.13");
    // With fixedDecimal off the count becomes an upper limit and trailing zeros are dropped.
    u().fixedDecimal = false;
    EXPECT_EQ(u().simplelengthStrEx(1234.5, 3), "1,234.5");
    EXPECT_EQ(u().simplelengthStrEx(1234, 3), "1,234");
    EXPECT_EQ(u().simpleareaStrEx(1234.5, 3), "1,234.500"); // areas always fixed
    EXPECT_EQ(u().simpleareaStrEx(1234.5, -1), "1,234.50");

    // Smaller scale numbers get more decimals: one at 45.25, two at 12.3456, up to six at
    // 0.123456789. These are upper limits, as 0.25 gains no zeros and 99.99 rounds to a plain 100.
    struct Row {
        double scale;
        const char* text;
    } rows[] = {
        {2500, "1: 2,500"},    {10000, "1: 10,000"},         {1234567, "1: 1,234,567"},
        {99.99, "1: 100"},     {45.25, "1: 45.3"},           {12.3456, "1: 12.35"},
        {5.55555, "1: 5.556"}, {1.23456789, "1: 1.2346"},    {0.55555555, "1: 0.55556"},
        {0.25, "1: 0.25"},     {0.123456789, "1: 0.123457"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(u().scalestr(r.scale), r.text) << r.scale;
}

// ---- lengths ----

struct LengthRow {
    const char* name;
    // Metres for the length codes; the angle row passes radians.
    double value;
    // dec is the count asked for, which a format may override. Codes 0 and 50 choose a metric or
    // imperial unit by size.
    int32_t dec, code;
    bool withUnits;
    const char* text;
};

TEST_F(UnitFormatTest, EveryLengthFormat) {
    // The factor is custom units per metre: 10 m times 4.97097 gives the 49.71 links of the row
    // with code 79.
    u().customLengthUnit = "links";
    u().customLengthFactor = 4.970969537898672;
    // Automatic formats choose by size without the sign, so -1500 is shown in km, and km sets its
    // own decimals. In mixed formats the whole parts are cut and only the last part is rounded to
    // dec. For code 60, 2000 m is 1 mile and 390.656 m; that is 1281.68 ft, so 1,281 ft remain and
    // 0.68 ft gives 8.2 inches.
    const LengthRow rows[] = {
        {"auto km, 3 decimals below 100 km", 1234.5678, 2, 0, true, "1.235 km"},
        {"auto km, none from 100 km", 123456, 2, 0, true, "123 km"},
        {"auto negative km", -1500, 1, 0, true, "-1.500 km"},
        {"auto m", 12.5, 1, 0, true, "12.5 m"},
        {"auto mm", 0.25, 2, 0, true, "250.00 mm"},
        {"auto µm", 3e-6, 1, 0, true, "3.0 \xC2\xB5m"},
        {"auto nm", 5e-7, 1, 0, true, "500.0 nm"},
        {"auto pm", 2e-11, 0, 0, true, "20 pm"},
        {"auto zero is empty", 0, 2, 0, true, ""},
        {"auto below 1 pm is empty, no lone sign", -1e-15, 2, 0, true, ""},
        {"auto without unit", 0.25, 1, 0, false, "250.0"},
        {"km", 1234, 2, 1, true, "1.23 km"},
        {"m negative", -5, 1, 2, true, "-5.0 m"},
        {"m zero", 0, 1, 2, true, "0.0 m"},
        {"cm grouped", 1234, 2, 3, true, "123,400.00 cm"},
        {"mm", 0.0125, 1, 4, true, "12.5 mm"},
        {"µm", 0.001, 2, 5, true, "1,000.00 \xC2\xB5m"},
        {"nm", 1e-6, 0, 6, true, "1,000 nm"},
        {"pm", 1e-9, 0, 7, true, "1,000 pm"},
        {"auto imperial: many miles without decimals", 200000, 2, 50, true, "124 miles"},
        {"auto imperial: miles", 2000, 2, 50, true, "1.24 miles"},
        {"auto imperial: yards", 100, 2, 50, true, "109.36 yds"},
        {"auto imperial: feet", 10, 2, 50, true, "32.81 ft"},
        {"auto imperial: inches", 0.1, 2, 50, true, "3.94 \""},
        {"miles", 2000, 3, 51, true, "1.243 miles"},
        {"yards", 1, 2, 52, true, "1.09 yd"},
        {"feet", 1, 2, 53, true, "3.28 ft"},
        {"feet negative", -1, 2, 53, true, "-3.28 ft"},
        {"inches", 1, 2, 54, true, "39.37 \""},
        {"points", 1, 2, 55, true, "2,834.65 pt"},
        {"US survey feet", 1, 4, 62, true, "3.2808 ft US"},
        {"chains have no unit text", 1, 3, 63, true, "0.050"},
        {"custom", 10, 2, 79, true, "49.71 links"},
        {"feet and inches", 1, 1, 56, true, "3 ft 3.4 \""},
        {"feet and inches bare", 1, 1, 56, false, "3:3.4"},
        {"yards and inches always with units", 1, 1, 57, false, "1 yd 3.4\""},
        {"miles and yards", 2000, 1, 58, true, "1 miles 427.2 yd"},
        {"miles and yards bare", 2000, 1, 58, false, "1:427.2"},
        {"miles and feet", 2000, 1, 59, true, "1 miles 1,281.7 ft"},
        {"miles, feet and inches", 2000, 1, 60, true, "1 miles 1,281 ft 8.2\""},
        {"miles, feet and inches bare", 2000, 1, 60, false, "1:1,281:8.2"},
        {"miles, yards and inches", 2000, 1, 61, true, "1 miles 427 yd 8.2\""},
        {"radians shown in the angle settings", std::numbers::pi / 4, 5, 200, true,
         "45.00\xC2\xB0"},
        {"pixels: the plain number", 12.345, 1, 207, true, "12.3"},
        {"a grid code: the plain number", 651234.5, 0, 80, true, "651,235"},
        {"halves away from zero", 2.5, 0, 2, false, "3"},
        {"negative halves away from zero", -2.5, 0, 2, false, "-3"},
    };
    for (const LengthRow& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(u().LengthStrEx(r.value, r.dec, r.code, r.withUnits), r.text);
    }
}

TEST_F(UnitFormatTest, LengthOptionsAndOverloads) {
    // Makes automatic km obey the decimals asked for: 1234.5678 m gives 1.23 km here but 1.235 km
    // in the table above.
    u().wantdecplaces = true;
    EXPECT_EQ(u().LengthStrEx(1234.5678, 2, 0, true), "1.23 km");
    EXPECT_EQ(u().LengthStrEx(123456, 1, 0, true), "123.5 km");
    u().wantdecplaces = false;
    u().fixedDecimal = false;
    EXPECT_EQ(u().LengthStrEx(12.5, 3, 2, true), "12.5 m");
    EXPECT_EQ(u().LengthStrEx(12, 3, 2, true), "12 m");
    EXPECT_EQ(u().LengthStrEx(12.25, -1, 2, true), "12.25 m");
    u().fixedDecimal = true;

    // Overloads without a code use LinearUnits, and LengthStr also takes its decimals from the
    // stored settings, hence 12.500.
    u().LinearUnits = 4;
    EXPECT_EQ(u().LengthStrEx(0.0125, 1, true), "12.5 mm");
    EXPECT_EQ(u().LengthStr(0.0125, true), "12.500 mm");
    u().altitudeUnits = 53;
    u().altitudeDecPlaces = 1;
    EXPECT_EQ(u().altitudeStr(100, true), "328.1 ft");
    EXPECT_EQ(u().altitudeStr(100, 0, false), "328");

    // Grouping with multi-byte separators.
    multiByteSeparators();
    EXPECT_EQ(u().LengthStrEx(1234567.5, 1, 2, true),
              "1" + narrowSpace + "234" + narrowSpace + "567" + arabicDecimal + "5 m");
}

TEST_F(UnitFormatTest, ShortestLength) {
    // Positive whole thousands of metres are shortened to Km, while 1500 and the negative -2000
    // stay in metres. Without units only the number is left, so 3000 gives 3.
    struct Row {
        double value;
        bool withUnits;
        const char* text;
    } rows[] = {
        {12.5, true, "12.5 m"},    {12, true, "12 m"},      {1500, true, "1,500 m"},
        {1000, true, "1 Km"},      {25000, true, "25 Km"},  {3000, false, "3"},
        {-2000, true, "-2,000 m"}, {0.125, false, "0.125"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(u().LengthStrLeast(r.value, r.withUnits), r.text) << r.value;
    // With km as the chosen unit the ordinary unit name appears, not the capitalised Km of the
    // shortened form.
    u().LinearUnits = 1;
    EXPECT_EQ(u().LengthStrLeast(1000, true), "1 km");
    u().LinearUnits = 2;
    multiByteSeparators();
    EXPECT_EQ(u().LengthStrLeast(1000, true), "1 Km");
    EXPECT_EQ(u().LengthStrLeast(12.5, true), "12" + arabicDecimal + "5 m");
    EXPECT_EQ(u().LengthStrLeast(12, true), "12 m");
}

TEST_F(UnitFormatTest, UnitTextsGoThroughTheWordLookup) {
    BracketHook hook;
    os->onLingua = TNotifyEvent(&hook, &BracketHook::onLingua);
    EXPECT_EQ(u().LengthStrEx(1, 2, 53, true), "3.28 [ft]");
    EXPECT_EQ(u().LengthStrEx(1, 2, 54, true), "39.37 \""); // the inch mark stays
    EXPECT_EQ(u().LengthStrEx(1, 1, 56, true), "3 [ft] 3.4 \"");
    EXPECT_EQ(u().areaStrEx(25000, 2, true), "2.50 [ha]");
    EXPECT_EQ(u().anglestr(90, 2, true, 206), "100.00 [grads]");
    EXPECT_EQ(u().anglestr(90, 2, true, 200), "90.00\xC2\xB0");
    // With no groups recorded the loop below would pass without checking anything.
    ASSERT_FALSE(hook.groups.empty());
    for (const std::string& g : hook.groups)
        EXPECT_EQ(g, "units");
    // hook is a local that os outlives, so its handler must be removed before the case ends.
    os->onLingua.clear();
}

// ---- areas ----

TEST_F(UnitFormatTest, EveryAreaFormat) {
    u().customAreaUnit = "roods";
    u().customAreaFactor = 1 / 1011.7141056;
    // Values are in square metres, so 25000 is 2.50 ha. The automatic code 100 gives empty text
    // for zero, negative and vanishingly small areas, while the fixed code 103 prints -5.00. Codes
    // that name no area unit, such as 3, give empty text too.
    struct Row {
        int32_t units;
        double value;
        const char* text;
    } rows[] = {
        {100, 25000, "2.50 ha"},
        {100, 1.5e8, "150 km\xC2\xB2"},
        {100, 2.5e6, "2.50 km\xC2\xB2"},
        {100, 500, "500.00 m\xC2\xB2"},
        {100, 0.5, "5,000.00 cm\xC2\xB2"},
        {100, 5e-5, "50.00 mm\xC2\xB2"},
        {100, 5e-9, "5,000.00 \xC2\xB5m\xC2\xB2"},
        {100, 5e-15, "5,000.00 nm\xC2\xB2"},
        {100, 5e-19, ""},
        {100, 0, ""},
        {100, -5, ""},
        {0, 25000, "2.50 ha"},
        {101, 2.5e6, "2.50 km\xC2\xB2"},
        {102, 25000, "2.50 ha"},
        {103, -5, "-5.00 m\xC2\xB2"},
        {104, 0.5, "5,000.00 cm\xC2\xB2"},
        {105, 5e-5, "50.00 mm\xC2\xB2"},
        {106, 5e-9, "5,000.00 \xC2\xB5m\xC2\xB2"},
        {107, 2e-18, "2.00 nm\xC2\xB2"},
        {151, 1e7, "3.86 mile\xC2\xB2"},
        {152, 1e5, "24.71 acres"},
        {153, 100, "119.60 yd\xC2\xB2"},
        {154, 0.5, "5.38 ft\xC2\xB2"},
        {155, 0.01, "15.50 inch\xC2\xB2"},
        {156, 1, "10.76 ft\xC2\xB2 US"},
        {199, 4046.8564224, "4.00 roods"},
        {3, 25000, ""},
        {-1000, 25000, ""},
    };
    for (const auto& r : rows) {
        // areaStrEx takes no unit code, so the unit has to be set before each call.
        u().AreaUnits = r.units;
        EXPECT_EQ(u().areaStrEx(r.value, 2, true), r.text) << r.units << " " << r.value;
    }
    // Automatic imperial areas, under both codes: 150 is what "imperial area" reads as.
    struct Imperial {
        double value;
        const char* text;
    } imperial[] = {
        {1e9, "386 mile\xC2\xB2"},  {1e7, "3.86 mile\xC2\xB2"}, {1e5, "24.71 acres"},
        {100, "119.60 yd\xC2\xB2"}, {0.5, "5.38 ft\xC2\xB2"},   {0.01, "15.50 inch\xC2\xB2"},
    };
    for (int32_t code : {50, 150}) {
        u().AreaUnits = code;
        for (const auto& r : imperial)
            EXPECT_EQ(u().areaStrEx(r.value, 2, true), r.text) << code << " " << r.value;
    }
    // Relies on the loop above ending with 150, which is still in AreaUnits.
    EXPECT_EQ(u().AreaUnits, u().unitNameToCode("imperial area"));
    u().AreaUnits = 102;
    EXPECT_EQ(u().areaStrEx(25000, 2, false), "2.50");
    EXPECT_EQ(u().areaStrEx(25000, -1, false), "2.50");
    u().areaDecPlaces = 3;
    EXPECT_EQ(u().areaStr(25000, true), "2.500 ha");
}

// ---- angles ----

TEST_F(UnitFormatTest, EveryAngleFormat) {
    // Values are in degrees. Seconds are rounded before the parts are written: 10.999999 is 10
    // degrees 59 minutes 59.9964 seconds, which rounds to 60.00 and carries up to 11 degrees. For
    // -0.12 the sign must survive although the degrees part is 0.
    struct Row {
        const char* name;
        double value;
        int32_t dec;
        bool withUnits;
        int32_t units;
        // Some literals are split after the degree sign because a hex escape runs on through
        // following hex digits and would swallow the 3 of 30.
        const char* text;
    } rows[] = {
        {"dms carries seconds into minutes and degrees", 10.999999, 2, true, 202,
         "11\xC2\xB0 00' 0.00\""},
        {"dms carries to a new degree", 59.9999999, 2, true, 202, "60\xC2\xB0 00' 0.00\""},
        {"dms bare", 10.5, 2, false, 202, "10:30:0.00"},
        {"dms no decimals", 0.5, 0, true, 202, "0\xC2\xB0 30' 0\""},
        {"dms minutes padded", 10.125, 1, true, 202, "10\xC2\xB0 07' 30.0\""},
        {"dms negative", -0.12, 1, true, 202, "-0\xC2\xB0 07' 12.0\""},
        {"degrees", 45.5, 2, true, 200, "45.50\xC2\xB0"},
        {"degrees bare", 45.5, 2, false, 200, "45.50"},
        {"degrees negative", -10.5, 2, true, 200, "-10.50\xC2\xB0"},
        {"radians", 180, 2, true, 203, "3.14 radians"},
        {"radians bare", 180, 4, false, 203, "3.1416"},
        {"grads", 90, 2, true, 206, "100.00 grads"},
        {"degrees and minutes", 10.5, 2, true, 201,
         "10\xC2\xB0"
         "30.00'"},
        {"degrees and minutes carry", 10.99999, 2, true, 201,
         "11\xC2\xB0"
         "0.00'"},
        {"degrees and minutes bare", 10.5, 1, false, 201, "10:30.0"},
        {"degrees and minutes negative", -10.25, 0, true, 201,
         "-10\xC2\xB0"
         "15'"},
        {"minutes not padded", 10.1, 0, true, 201,
         "10\xC2\xB0"
         "6'"},
        {"other codes as degrees and minutes", 10.5, 0, true, 204,
         "10\xC2\xB0"
         "30'"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(u().anglestr(r.value, r.dec, r.withUnits, r.units), r.text);
    }
    u().angleUnits = 202;
    u().angleDecPlaces = 1;
    EXPECT_EQ(u().anglestr(10.5, true), "10\xC2\xB0 30' 0.0\"");
    EXPECT_EQ(u().angleStr(10.5, 0, false), "10:30:0");
    // Changing the separator after earlier calls shows that it is read anew for each text.
    os->decimalseparator = ",";
    EXPECT_EQ(u().anglestr(45.5, 2, true, 200), "45,50\xC2\xB0");
}

TEST_F(UnitFormatTest, Hemispheres) {
    EXPECT_EQ(u().EastWestStr(-0.12, 200, 4, true), "0.1200\xC2\xB0 West");
    EXPECT_EQ(u().EastWestStr(-0.12, 200, 4, false), "0.1200\xC2\xB0 W");
    EXPECT_EQ(u().EastWestStr(0.12, 200, 4, false), "0.1200\xC2\xB0 E");
    EXPECT_EQ(u().NorthSouthStr(51.5), "51.500000\xC2\xB0 N");
    EXPECT_EQ(u().NorthSouthStr(-33.25, 2), "33.25\xC2\xB0 S");
    EXPECT_EQ(u().NorthSouthStr(51.5, 201, 2, true), "51\xC2\xB0"
                                                     "30.00' North");
    EXPECT_EQ(u().EastWestStr(1.5), "1.500000\xC2\xB0 E");
    EXPECT_EQ(u().EastWestStr(-1.5, 1), "1.5\xC2\xB0 W");
    // The short form is the first letter of the translated word.
    struct Hook {
        // The first letter of the replacement takes two bytes, so cutting the word after one byte
        // would leave a broken character.
        void onLingua(TObject* sender) {
            auto* o = static_cast<Tos*>(sender);
            if (o->linguaTerm == "East")
                o->linguaTerm = "\xC3\x96st";
        }
    } hook;
    os->onLingua = TNotifyEvent(&hook, &Hook::onLingua);
    EXPECT_EQ(u().EastWestStr(1, 200, 0, false), "1\xC2\xB0 \xC3\x96");
    EXPECT_EQ(u().EastWestStr(1, 200, 0, true), "1\xC2\xB0 \xC3\x96st");
    os->onLingua.clear();
}

// ---- coordinates ----

TEST_F(UnitFormatTest, CoordinatePairs) {
    EXPECT_EQ(u().CoordStr(-0.12, 51.5, 0, 200, true, 4), "0.1200\xC2\xB0 W,  51.5000\xC2\xB0 N");
    EXPECT_EQ(u().CoordStr(-0.12, 51.5, 0, 202, true, 1),
              "0\xC2\xB0 07' 12.0\" W,  51\xC2\xB0 30' 0.0\" N");
    // The calls above passed their own format and decimals; the stored settings must come out
    // unchanged.
    EXPECT_EQ(u().LinearDecPlaces, 3);
    EXPECT_EQ(u().latlongDecPlaces, 6);
    EXPECT_EQ(u().latlongUnits, 200);
    EXPECT_FALSE(u().wantdecplaces);

    // The two letters stand for the 100 km square, so 651234 and 313567 keep only their last five
    // digits.
    EXPECT_EQ(u().CoordStr(651234, 313567, 0, 87, true, 0), "TG 51234 13567");
    // The 1 km square that holds the point: 313 567 is in the square of northing 313 km.
    EXPECT_EQ(u().CoordStr(651234, 313567, 0.0, 80, true), "TG5113");

    // Lengths: the decimals suited to the scale, or the ones given, for the call only.
    EXPECT_EQ(u().CoordStr(1234.5, 99.25, 2500, 0, true, 0), "1,235 m, 99 m");
    // A scale of 25 brings two decimals and 2500 none; a scale of 0 leaves the choice to the last
    // argument.
    EXPECT_EQ(u().CoordStr(1234.5, 99.25, 25, 0, true, 0), "1,234.50 m, 99.25 m");
    EXPECT_EQ(u().CoordStr(1234.5, 99.25, 0, 0, true, 1), "1,234.5 m, 99.3 m");
    EXPECT_EQ(u().CoordStr(1.5, 2.5, 0, 0, false, -2), "2, 3");
    EXPECT_EQ(u().LinearDecPlaces, 3);

    // Automatic metric lengths take the decimals during the call.
    u().LinearUnits = 0;
    EXPECT_EQ(u().CoordStr(651234, 313567, 0, 0, true, 1), "651.2 km, 313.6 km");
    // The same value loses its decimal again, so the override made for the call before has not
    // stuck.
    EXPECT_EQ(u().LengthStr(651234, true), "651 km");
    u().LinearUnits = 2;

    u().coordinateFormat = 83;
    EXPECT_EQ(u().CoordStr(651234, 313567), "TG5123413567");
    u().coordinateFormat = 0;
    EXPECT_EQ(u().CoordStr(1.25, 2.0), "1.250 m, 2.000 m");
    EXPECT_EQ(u().CoordStr(1.25, 2.0, false), "1.250, 2.000");
    // The type of the third argument picks the overload: an int is a decimal count, the bool above
    // switches the units.
    EXPECT_EQ(u().CoordStr(1.25, 2.0, 1), "1.3 m, 2.0 m");
    EXPECT_EQ(u().LinearDecPlaces, 3);
    // Followed by a bool, the int is a format code instead.
    EXPECT_EQ(u().CoordStr(1.25, 2.0, 201, true), "1\xC2\xB0"
                                                  "15' E,  2\xC2\xB0"
                                                  "0' N");
}

TEST_F(UnitFormatTest, AppropriateDimensions) {
    // These length texts have no space before the unit, unlike those of LengthStrEx.
    EXPECT_EQ(u().AppropriateLinearDim(1500, 2, true), "1.50km");
    EXPECT_EQ(u().AppropriateLinearDim(1500, 2, false), "1.50");
    EXPECT_EQ(u().AppropriateLinearDim(0.5, 1, true), "500.0mm");
    EXPECT_EQ(u().AppropriateLinearDim(-1500, 2, true), "-1.50km");
    // Nothing to choose by: metres, not the name of the automatic unit.
    EXPECT_EQ(u().AppropriateLinearDim(0, 2, true), "0.00m");
    // The unit picked for a call must not remain in the settings; AreaUnits is checked likewise
    // below.
    EXPECT_EQ(u().LinearUnits, 2);
    EXPECT_EQ(u().AppropriateAreaDim(20000, 2, true), "2.00 ha");
    EXPECT_EQ(u().AppropriateAreaDim(1.5e8, 1, true), "150.0 km\xC2\xB2");
    EXPECT_EQ(u().AreaUnits, 102);
}

} // namespace
} // namespace qv::UnitFormat_test

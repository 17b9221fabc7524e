#pragma once

// Units of measure (global `units`): the unit codes with their names and conversions, the user's
// chosen units and decimals, the text forms of lengths, areas, angles, coordinates and scales,
// British National Grid references, neat scales and grid spacing. The methods are spread over
// Tunits.cpp (codes, names, conversions, stored settings), Tunits_format.cpp (measure and
// coordinate texts) and Tunits_grid.cpp (grid references, neat scales, spacing and decimals).
//
// Unit codes: 0 automatic metric length, 1 km, 2 m, 3 cm, 4 mm, 5 µm, 6 nm, 7 pm; 50 automatic
// imperial length, 51 miles, 52 yards, 53 feet, 54 inches, 55 points, 56 to 61 compound imperial
// lengths, 62 US survey feet, 63 chains, 79 custom length; 80 to 84 grid reference forms; 100
// automatic metric area, 101 km², 102 ha, 103 m², 104 cm², 105 mm², 106 µm², 107 nm²; 150
// automatic imperial area, 151 square miles, 152 acres, 153 square yards, 154 square feet, 155
// square inches, 156 square survey feet, 199 custom area; 200 degrees, 201 degrees and minutes,
// 202 degrees, minutes and seconds, 203 radians, 204 minutes, 205 seconds, 206 grads, 207 pixels,
// 250 objects. 1000 + c is "per" unit c. -1000 marks a name that was not recognised: every
// conversion returns such a value unchanged and every name lookup answers it with an empty text.
//
// Lengths convert to and from metres, areas to and from square metres, angles to and from
// degrees. Files store a unit by its untranslated plural (rawLongUnitsName); names shown to the
// user go through the word lookup with the group "units".

#include "platform/base/TObject.h"

#include <cstdint>
#include <string>

namespace qv {

class TQVini;
class Tunits;
namespace plat {
class TStringList;
}

// The user's choice of units and decimals.
class TunitsRec : public plat::TObject {
public:
    QV_CLASS_NAMES(TunitsRec, "r_base")

    TunitsRec();

    int32_t LinearUnits = 2; // ground lengths
    int32_t LinearDecPlaces = 3;
    int32_t PaperUnits = 4; // page measures
    int32_t FontUnits = 4;  // text sizes
    int32_t FontDecplaces = 2;
    int32_t PaperDecplaces = 2;
    int32_t AreaUnits = 102; // areas
    int32_t areaDecPlaces = 2;
    int32_t angleUnits = 200; // angles
    int32_t angleDecPlaces = 2;
    int32_t latlongUnits = 200; // latitudes and longitudes
    int32_t latlongDecPlaces = 6;
    int32_t altitudeUnits = 2; // heights
    int32_t altitudeDecPlaces = 3;
    int32_t osdigits = 8; // digits of the user's British National Grid references

    // Restores the defaults above.
    void clear();
    // The [units] section: units as their plurals, numbers as integers. A missing key reads its
    // default; a unit name that is not recognised reads -1000.
    void loadFromIni(const TQVini& ini);
    void saveToIni(TQVini& ini) const;
    // Appends "[units]", the fifteen key=value lines of the section and one empty line.
    void saveToList(plat::TStringList& list) const;

private:
    // The custom unit names when this is a Tunits (they take part in reading and writing units).
    [[nodiscard]] const Tunits* withCustom() const;
};

class Tunits : public TunitsRec {
public:
    QV_CLASS_NAMES(Tunits, "r_base")

    // The defaults, with fixedDecimal set.
    Tunits();

    bool changed = false;         // free for the owner
    bool wantdecplaces = false;   // an automatic kilometre length uses the requested decimals
    bool fixedDecimal = true;     // lengths show exactly the requested decimals (else at most)
    int32_t coordinateOption = 0; // the owner's coordinate display option
    int32_t coordinateFormat = 0; // 80-87 grid references, 200-202 latitude and longitude
    double coordinateXplus = 0;   // the owner's coordinate offsets
    double coordinateYplus = 0;
    bool isUK = false; // the owner's project uses the British National Grid
    bool showTapeAngle = false;
    double customLengthFactor = 0; // custom length units per metre (unit 79)
    double customAreaFactor = 0;   // custom area units per square metre (unit 199)
    std::string customLengthUnit;
    std::string customAreaUnit;

    // The unit chosen by the last automatic conversion (FromMetric with 0, 50, 100 or 150).
    [[nodiscard]] int32_t autoUnit() const { return defaultUnit; }

    // ---- codes, names and conversions (Tunits.cpp) ----
    // The symbol ("km", "ha", "°"), translated except for the angle and pixel marks; the custom
    // unit's name for 79 and 199; the long name for codes without a symbol.
    [[nodiscard]] std::string shortUnitName(int32_t code) const;
    // The singular name, translated (the compound imperial names 56 to 61 are not); empty for
    // codes without one.
    [[nodiscard]] std::string LongUnitName(int32_t code) const;
    // The plural as files store it, untranslated; empty for unknown codes.
    [[nodiscard]] std::string rawLongUnitsName(int32_t code) const;
    // The plural translated; "per " and the singular for codes above 1000.
    [[nodiscard]] std::string LongUnitsName(int32_t code) const;
    // The code of a unit name (plurals and a few symbols, any letter case, "per ..." names, a
    // label before ":" ignored); an empty name is metres; -1000 when not recognised.
    [[nodiscard]] int32_t unitNameToCode(const std::string& name) const;
    // Metres (square metres, degrees) to the unit; the automatic codes choose the unit first
    // and remember it in autoUnit.
    double FromMetric(double value, int32_t code);
    // The unit to metres (square metres, degrees); automatic and unknown codes return the value.
    [[nodiscard]] double ToMetric(double value, int32_t code) const;
    // Units per metre (per square metre, per degree): FromMetric(1, code).
    double unitfactor(int32_t code);
    [[nodiscard]] static bool isMetric(int32_t code);
    // LinearUnits is one of the metric length codes 0 to 10.
    [[nodiscard]] bool LinearMetric() const;
    [[nodiscard]] std::string LinearUnitStr() const;
    [[nodiscard]] std::string PaperUnitStr() const;
    [[nodiscard]] std::string fontUnitStr() const;
    // Lengths in the user's units, without the unit. With `trim` (and more than one decimal) the
    // trailing zeros of the decimals and then a bare decimal separator are dropped.
    [[nodiscard]] std::string LinearDim(double metres);
    [[nodiscard]] std::string LinearDim(double metres, int32_t decplaces);
    [[nodiscard]] std::string LinearDim(double metres, int32_t decplaces, bool trim);
    [[nodiscard]] std::string PaperDim(double metres);
    [[nodiscard]] std::string FontDim(double metres);
    [[nodiscard]] std::string imperialDim(double metres) const; // always empty
    // A number in the user's format converted to metres (square metres); 0 when not a number.
    [[nodiscard]] double LinearValue(const std::string& text) const;
    [[nodiscard]] double AreaValue(const std::string& text) const;
    [[nodiscard]] double PaperValue(const std::string& text) const;
    [[nodiscard]] double FontValue(const std::string& text) const;
    // The definition text: lines of key=value (CR LF after each) for the settings that differ
    // from the defaults; empty when all are at their defaults.
    [[nodiscard]] std::string getdef() const;
    // Restores the defaults, sets fixedDecimal, then applies the lines of a definition text.
    void setdef(const std::string& text);

    // ---- texts of measures and coordinates (Tunits_format.cpp) ----
    // Numbers on screen use the locale's separators ("." and "," when os->UKformatDecimals).
    // Inserts digit grouping into the integer part of a number text.
    [[nodiscard]] std::string commaize(const std::string& s) const;
    // A length number in the current decimal style (fixedDecimal); negative decplaces: the
    // decimals the value needs, at most 2.
    [[nodiscard]] std::string simplelengthStrEx(double value, int32_t decplaces) const;
    // Fixed decimals (2 when negative), grouped.
    [[nodiscard]] std::string simpleareaStrEx(double value, int32_t decplaces) const;
    // "1: " and the grouped scale number.
    [[nodiscard]] std::string scalestr(double scale) const;
    [[nodiscard]] std::string LengthStrEx(double value, int32_t decPlaces, int32_t linearUnits,
                                          bool withUnits);
    [[nodiscard]] std::string LengthStrEx(double value, int32_t decPlaces, bool withUnits);
    [[nodiscard]] std::string LengthStr(double value, bool withUnits);
    // LengthStr without trailing zeros; whole kilometres in metres as "Km".
    [[nodiscard]] std::string LengthStrLeast(double value, bool withUnits);
    [[nodiscard]] std::string altitudeStr(double value, bool withunits);
    [[nodiscard]] std::string altitudeStr(double value, int32_t decplaces, bool withunits);
    // The area in AreaUnits; empty for automatic metric areas below 1e-18 m² and for codes that
    // are not area units.
    [[nodiscard]] std::string areaStrEx(double value, int32_t decplaces, bool withUnits) const;
    [[nodiscard]] std::string areaStr(double value, bool withUnits) const;
    // An angle (degrees) in the given angle unit: 200 decimal degrees, 202 degrees, minutes and
    // seconds, 203 radians, 206 grads, any other code degrees and decimal minutes.
    [[nodiscard]] std::string anglestr(double value, int32_t decplaces, bool withUnits,
                                       int32_t angleUnits) const;
    [[nodiscard]] std::string angleStr(double value, int32_t decplaces, bool withUnits) const;
    [[nodiscard]] std::string anglestr(double value, bool withUnits) const;
    // A longitude (latitude) as an angle with its unit marks, a blank and "East"/"West"
    // ("North"/"South"), translated, or only the word's first letter without longformat.
    [[nodiscard]] std::string EastWestStr(double value, int32_t latLongUnits, int32_t decplaces,
                                          bool longformat) const;
    [[nodiscard]] std::string EastWestStr(double value) const;
    [[nodiscard]] std::string EastWestStr(double value, int32_t decplaces) const;
    [[nodiscard]] std::string NorthSouthStr(double value, int32_t latLongUnits, int32_t decplaces,
                                            bool longformat) const;
    [[nodiscard]] std::string NorthSouthStr(double value) const;
    [[nodiscard]] std::string NorthSouthStr(double value, int32_t decplaces) const;
    // A coordinate pair: formats 80-87 a grid reference, 200-202 longitude (x) and latitude (y),
    // any other the two lengths. decplaces (when not 0) or the decimals suited to the scale
    // (when not 0) take the place of LinearDecPlaces for the call.
    [[nodiscard]] std::string CoordStr(double x, double y, double scale, int32_t format,
                                       bool withunits, int32_t decplaces);
    [[nodiscard]] std::string CoordStr(double x, double y, double scale, int32_t format,
                                       bool withunits);
    [[nodiscard]] std::string CoordStr(double x, double y, int32_t format, bool withunits);
    [[nodiscard]] std::string CoordStr(double x, double y, bool withunits);
    [[nodiscard]] std::string CoordStr(double x, double y);
    [[nodiscard]] std::string CoordStr(double x, double y, int32_t decplaces);
    // The length in the automatic metric unit for its size, the symbol directly after it.
    [[nodiscard]] std::string AppropriateLinearDim(double metres, int32_t decplaces,
                                                   bool withUnits);
    [[nodiscard]] std::string AppropriateAreaDim(double metres, int32_t decplaces, bool withUnits);

    // ---- grid references, neat scales, grid spacing (Tunits_grid.cpp) ----
    // A British National Grid reference in format 80 (1 km), 81 (100 m), 82 (10 m), 83 (1 m),
    // 84 (land parcel: four digits), 85 to 87 (100 m, 10 m, 1 m with blanks). The reference
    // names the square of the format's resolution that holds the point: the position is cut
    // down to it, never rounded (155 299.8 m east is 552 at 100 m, not 553). Empty for other
    // formats and for coordinates that are not finite.
    [[nodiscard]] static std::string OrdnanceSurveyStr(double x, double y, int32_t format);
    // Reads a reference (letter case and blanks ignored): two grid letters and 2 to 5 digits per
    // coordinate. False, with x and y untouched, for anything else.
    [[nodiscard]] static bool OrdnanceSurveyToXY(const std::string& name, double& x, double& y);
    // The first neat scale (1, 1.25, 1.5, 2, 2.5, 3, 3.5, 4, 5, 6, 7, 7.5, 8, 9 times a power of
    // ten, from 0.001) at or above the scale; roundUp -1 the one before it, 1 the one after it.
    // Members below 100 carry the floating error of their products; from 100 on they are whole.
    [[nodiscard]] static double NeatScale(double scale);
    [[nodiscard]] static double NeatScale(double scale, int32_t roundUp);
    // The neighbouring neat scale of a neat scale; a scale not in the series counts as 1.25
    // times its power of ten.
    [[nodiscard]] static double NextNeatScale(double currentNeatScale, bool goingUp);
    // A member of a neat series: 0 the neat scales, 1 (1, 1.25, 1.5, 2, 2.5, 3.5, 5, 7.5), 2
    // (1, 1.25, 2.5, 5 from 1e-6), each the first member at or above the number; 3 (1, 1.25,
    // 2.5, 5) and 4 (1, 2.5, 5) the last member below it. Options 2 to 4 are rounded to 7
    // decimals; any other option gives 0.001.
    [[nodiscard]] static double NeatNumber(double number, int32_t NeatOption);
    // The grid spacing in metres (500 km, 250 km, 200 km, 100 km, 50 km ...) whose lines lie at
    // most maxmm apart on paper at the scale, with its number of subdivisions.
    [[nodiscard]] static double appropriateGrid(double scale, double maxmm, int32_t& subdivs);
    [[nodiscard]] static double appropriateGrid(double scale, double maxmm);
    [[nodiscard]] static int32_t appropriateSubDivs(double step);
    // Decimals of a length in LinearUnits suited to a scale.
    [[nodiscard]] int32_t appropriateDecPlaces(double scale, bool fine) const;
    [[nodiscard]] int32_t appropriateDecPlaces(double scale) const;
    // 2 (metres), 1 (kilometres) or 4 (millimetres) and the decimals suited to a length.
    [[nodiscard]] static int32_t appropriateLengthUnits(double metres, int32_t& decplaces);

private:
    int32_t defaultUnit = 0;
};

// The program's units object: created and freed by the services object.
extern Tunits* units;

} // namespace qv

#pragma once

// Helpers shared by the sources of Tunits.

#include <cstdint>
#include <string>

namespace qv::units_p {

// Conversion constants, held in extended precision.
inline constexpr long double yard = 0.9144L;            // metres per yard
inline constexpr long double surveyFoot = 0.304800609L; // metres per US survey foot
inline constexpr long double chain = 20.1168L;          // metres per chain
inline constexpr long double mile = 1609.344L;          // metres per mile
inline constexpr long double squareYard = 0.83612736L;  // square metres per square yard
inline constexpr long double squareSurveyFoot = 0.092903411L;
inline constexpr long double squareMile = 2589988.110336L; // square metres per square mile
inline constexpr long double acre = 4046.8564224L;         // square metres per acre
inline constexpr double radiansPerDegree = 0.017453292519943295;
inline constexpr double degreesPerRadian = 57.29577951308232;

// Units of the codes that convert by a fixed factor: value × num ÷ den from metres (square
// metres, degrees), value × den ÷ num back. False for the automatic, custom, unchanged and
// unknown codes.
bool fixedFactor(int32_t code, long double& num, long double& den);

// The translated form of a unit word (group "units"); the word itself without a services object.
std::string tr(const std::string& term);
// The separators in force: "." and "," with the UK number format, else the locale's.
std::string decimalSep();
std::string groupSep();
// The fixed form with exactly `decimals` decimals, and with only the decimals needed (at most
// `maxDecimals`), with the decimal separator in force.
std::string fixedStr(int32_t decimals, double value);
std::string leastStr(int32_t maxDecimals, double value);

} // namespace qv::units_p

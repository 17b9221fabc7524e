#pragma once

#include <string>

namespace qv {
class TQVini;
}

namespace qv::r_calibration {

// The ranges the calibration offers: the interface magnification and the screen accuracy, in
// percent.
constexpr double kMinMagnification = 85;
constexpr double kMaxMagnification = 250;
constexpr double kMinAccuracy = 85;
constexpr double kMaxAccuracy = 150;

// A stored number read back with "." as decimal point: a text that is no number, or lies outside
// lo..hi, gives `def` (a damaged or hand-edited settings file must not set an unusable value).
[[nodiscard]] double storedNumber(const std::string& text, double lo, double hi, double def);
// The interface magnification in percent for a monitor (its full name): the factor stored under
// the monitor's name in [settings] times 100, else [preferences] "ui magnification", else 100.
[[nodiscard]] double magnification(const TQVini& ini, const std::string& monitor);
// The screen accuracy in percent stored under "accuracy: " and the monitor's name, else 100.
[[nodiscard]] double accuracy(const TQVini& ini, const std::string& monitor);

} // namespace qv::r_calibration

/*
 * Reads percentages from the settings, passing each stored text through storedNumber so that a
 * missing or damaged entry falls back to a default.
 */
#include "shell/r_calibration.h"

#include "foundation/TQVini.h"
#include "foundation/Tos.h"

#include <cmath>

namespace qv::r_calibration {

double storedNumber(const std::string& text, double lo, double hi, double def) {
    double v = 0;
    // NaN compares false with both limits, so the finite test has to catch it.
    if (!Tos::StrToDoubleUK(Tos::Trim(text), v) || !std::isfinite(v) || v < lo || v > hi)
        return def;
    return v;
}

double magnification(const TQVini& ini, const std::string& monitor) {
    const double overall = storedNumber(ini.readString("preferences", "ui magnification", "100"),
                                        kMinMagnification, kMaxMagnification, 100);
    if (monitor.empty())
        return overall;
    // A stored 1.25 gives 125; a missing or rejected factor becomes 0 and yields the overall
    // value.
    const double factor = storedNumber(ini.readString("settings", monitor, ""),
                                       kMinMagnification / 100, kMaxMagnification / 100, 0);
    return factor > 0 ? factor * 100 : overall;
}

double accuracy(const TQVini& ini, const std::string& monitor) {
    return storedNumber(ini.readString("settings", "accuracy: " + monitor, "100"), kMinAccuracy,
                        kMaxAccuracy, 100);
}

} // namespace qv::r_calibration

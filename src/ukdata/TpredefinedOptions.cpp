/*
 * Resets, writes and reads the drawing options of one basemap layer in its section of the project
 * file. The code in predefined picks which groups of keys SaveToIni writes and LoadFromIni reads;
 * both use the same tests, so a key added to one belongs in the other and in kOptionKeys. Loading
 * starts from the defaults, sets aside lines that are no option, then checks the numbers as they
 * come in. Saving writes the values as they stand and puts the lines set aside after them.
 */
#include "ukdata/TpredefinedOptions.h"

#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "platform/base/Utf8.h"
#include "platform/sys/TStringList.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qv {

namespace {

// The match is exact, so "Yes" or "1" reads as false, even where the default is true. The default
// takes the same route as text, which needs Tos::BoolAsStr to give "yes" for true.
bool readBool(const TQVini& ini, const std::string& group, const char* key, bool def) {
    return ini.readString(group, key, Tos::BoolAsStr(def)) == "yes";
}

// A stored number: the default when missing or not a number.
double readNumber(const TQVini& ini, const std::string& group, const char* key, double def) {
    double v = def;
    if (!Tos::StrToDoubleUK(ini.readString(group, key, ""), v))
        return def;
    return v;
}

// A stored percentage as a whole number inside lo..hi; the default when it is not a number.
int32_t readPercent(const TQVini& ini, const std::string& group, const char* key, int32_t def,
                    double lo, double hi) {
    const double v = readNumber(ini, group, key, def);
    // This must come before the clamp: NaN passes through std::clamp and has no defined conversion
    // to an integer. An infinite value gives the default too, not the nearer limit.
    if (!std::isfinite(v))
        return def;
    // Clamping first keeps the result within int32_t. In the usual rounding mode halves go to the
    // even number: with limits 0 and 100, 42.5 gives 42, 43.5 gives 44 and 250 gives 100.
    return static_cast<int32_t>(std::nearbyint(std::clamp(v, lo, hi)));
}

void writeBool(TQVini& ini, const std::string& group, const char* key, bool value) {
    ini.writestring(group, key, Tos::BoolAsStr(value));
}

// Numbers with "." as the decimal point and no more decimals than they need.
void writeNumber(TQVini& ini, const std::string& group, const char* key, double value) {
    ini.writestring(group, key, Tos::DoubleToStringUK(6, value));
}

// Every key an option of any code is stored under.
constexpr std::array<const char*, 16> kOptionKeys{"with terrain",
                                                  "with contours",
                                                  "with shade",
                                                  "grey",
                                                  "with extra",
                                                  "with forest",
                                                  "with forest roads",
                                                  "contours",
                                                  "shade",
                                                  "intensity",
                                                  "zoom factor",
                                                  "with text",
                                                  "with land registry ids",
                                                  "dataset",
                                                  "url",
                                                  "zoom level"};

std::string trimmed(const std::string& s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    // The cast matters where char is signed: the bytes of UTF-8 letters above 127 would be
    // negative and count as blanks. A text of blanks only ends with b equal to e and gives an
    // empty string.
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

bool isVector(int32_t code) {
    return code == 10 || code == 11 || code == 12;
}

bool isTerrain(int32_t code) {
    return code == 13 || code == 24;
}

} // namespace

// Leaves predefined untouched, because LoadFromIni calls this first and then picks its keys by
// that code.
void TpredefinedOptions::clear() {
    withTer = false;
    withContours = false;
    withShade = true;
    withText = true;
    contourSpacing = 10;
    shadeIntensity = 30;
    intensity = 100;
    withForest = false;
    withForestRoads = false;
    withExtra = true;
    grey = false;
    zoomFactor = 1;
    dataset.clear();
    url.clear();
}

bool TpredefinedOptions::contoursUsable() const {
    // Infinity would pass the second test, so the first is needed; NaN fails both.
    return std::isfinite(contourSpacing) && contourSpacing > 0;
}

// The groups overlap: code 12 gets the terrain, contour, shade, grey and intensity keys but not
// extra or forest, while code 21 gets only the forest roads. A code in no group writes just the
// kept lines.
void TpredefinedOptions::SaveToIni(const std::string& group, TQVini& ini) const {
    const int32_t code = predefined;
    if (isVector(code))
        writeBool(ini, group, "with terrain", withTer);
    if (isVector(code) || isTerrain(code)) {
        writeBool(ini, group, "with contours", withContours);
        writeBool(ini, group, "with shade", withShade);
    }
    if (isVector(code))
        writeBool(ini, group, "grey", grey);
    if (code == 10 || code == 11) {
        writeBool(ini, group, "with extra", withExtra);
        writeBool(ini, group, "with forest", withForest);
    }
    if (code == 10 || code == 11 || code == 21)
        writeBool(ini, group, "with forest roads", withForestRoads);
    if (isVector(code) || isTerrain(code)) {
        writeNumber(ini, group, "contours", contourSpacing);
        ini.writeInteger(group, "shade", shadeIntensity);
        ini.writeInteger(group, "intensity", intensity);
    }
    if (code == 16)
        writeNumber(ini, group, "zoom factor", zoomFactor);
    if (code == 17)
        writeBool(ini, group, "with text", withText);
    if (code == 20)
        writeBool(ini, group, "with land registry ids", withLandRegIds);
    if (code == 33) {
        ini.writestring(group, "dataset", dataset);
        ini.writestring(group, "url", url);
    }
    // Lines gathered by LoadFromIni cannot overwrite an option written above, since it leaves out
    // the keys in kOptionKeys.
    for (const std::string& line : kept)
        ini.writestring(group, line);
}

// Set predefined before the call, as it is not read from the section. A missing section is no
// failure: the options of the code then get their defaults.
void TpredefinedOptions::LoadFromIni(const std::string& group, const TQVini& ini,
                                     const std::vector<std::string>& layerKeys) {
    clear();
    kept.clear();
    if (const plat::TStringList* section = ini.getSection(group))
        for (int32_t i = 0; i < section->count(); ++i) {
            const std::string& line = (*section)[i];
            // Only the first "=" splits the line, so "a=b=c" has the key "a" and the value "b=c".
            // A line without one is dropped.
            const std::size_t eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string key = plat::asciiLower(trimmed(line.substr(0, eq)));
            const auto is = [&key](const auto& k) { return plat::asciiLower(k) == key; };
            // Option keys of every code are left out, not just those of this one, so a "zoom
            // factor" line in a section of code 10 is not written back. Keeping a key from
            // layerKeys would put the layer's old value back on saving.
            if (key.empty() || std::any_of(kOptionKeys.begin(), kOptionKeys.end(), is) ||
                std::any_of(layerKeys.begin(), layerKeys.end(), is))
                continue;
            // The key keeps its letter case here; only the comparison uses the lower-case form. "
            // Foo = 1 " becomes "Foo=1".
            kept.push_back(trimmed(line.substr(0, eq)) + "=" + trimmed(line.substr(eq + 1)));
        }
    const int32_t code = predefined;
    if (isVector(code))
        withTer = readBool(ini, group, "with terrain", false);
    if (isVector(code) || isTerrain(code)) {
        withContours = readBool(ini, group, "with contours", false);
        withShade = readBool(ini, group, "with shade", true);
        // A spacing that cannot step (not finite, not above 0, not a number) turns the contours
        // off.
        contourSpacing = readNumber(ini, group, "contours", 10);
        // readNumber gives 10 both for a missing key and for text that is no number, so the text
        // is read again to tell them apart. With "contours=abc" the spacing becomes NaN, fails
        // contoursUsable and ends as 10 with the contours off; with no such key it is 10 and
        // withContours stands.
        const std::string stored = ini.readString(group, "contours", "");
        double parsed = 0;
        if (!stored.empty() && !Tos::StrToDoubleUK(stored, parsed))
            contourSpacing = std::nan("");
        if (!contoursUsable()) {
            contourSpacing = 10;
            withContours = false;
        }
        shadeIntensity = readPercent(ini, group, "shade", 30, 0, 100);
        // Above 100 nothing is faded; the value is kept as the user stored it, within reason.
        intensity = readPercent(ini, group, "intensity", 100, 0, 1000);
    }
    if (isVector(code))
        grey = readBool(ini, group, "grey", false);
    if (code == 10 || code == 11) {
        withExtra = readBool(ini, group, "with extra", true);
        withForest = readBool(ini, group, "with forest", false);
    }
    if (code == 10 || code == 11 || code == 21)
        withForestRoads = readBool(ini, group, "with forest roads", false);
    if (code == 16) {
        zoomFactor = readNumber(ini, group, "zoom factor", 1);
        if (!std::isfinite(zoomFactor) || zoomFactor <= 0)
            zoomFactor = 1;
    }
    if (code == 17)
        withText = readBool(ini, group, "with text", true);
    if (code == 20)
        withLandRegIds = readBool(ini, group, "with land registry ids", false);
    if (code == 33) {
        dataset = ini.readString(group, "dataset", "");
        url = ini.readString(group, "url", "");
        // Projects of earlier versions stored the service's zoom limit beside it.
        const double level = readNumber(ini, group, "zoom level", 0);
        // The range is tested before the cast, which drops any fraction: 17.9 gives 17, while 31,
        // -1 or a missing key gives 0.
        zoomLevel =
            std::isfinite(level) && level >= 0 && level <= 30 ? static_cast<int32_t>(level) : 0;
    }
}

} // namespace qv

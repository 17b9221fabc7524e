// Screen and interface scaling: design pixels (96 DPI, 100 %) and design font sizes to screen
// pixels and point sizes, and the interface font.
#include "foundation/Tos.h"

#include "foundation/TfontMan.h"
#include "foundation/TmyMonitors.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "foundation/r_dpi.h"
#include "platform/base/DelphiMath.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Whether the name is one of the platform's screen fonts (the font registry lists them).
bool isScreenFont(const std::string& name) {
    if (name.empty())
        return false;
    // The font manager's list decides alone when there is one; the screen's own list is asked only
    // without it.
    if (fontman)
        return fontman->fonts().indexOf(name) >= 0;
    if (plat::ui::hasApplication()) {
        const auto& list = plat::ui::screen().fonts();
        return std::find(list.begin(), list.end(), name) != list.end();
    }
    return false;
}

} // namespace

double Tos::screenPPMM() const {
    return fppmm / fcorrect;
}

// Besides returning the DPI, this sets fffontMagnification, which the scaling methods below read.
// The measurement is kept in ffdpi, where 0 means not yet measured. A nonzero forceDpi selects 96
// with both factors at 1.
double Tos::screenDPI() {
    int32_t dpi = 96;
    if (forceDpi != 0) {
        fffontMagnification = 1;
        fcorrect = 1;
    } else {
        if (ffdpi == 0) {
            int32_t measured = screenMetrics().dpi;
            if (plat::ui::hasApplication())
                measured = r_dpi::getdPI(plat::ui::screen().primaryMonitor());
            // The floor of 96 keeps the magnification at 1 or more; 144 gives 1.5.
            ffdpi = std::max(measured, 96);
            fffontMagnification = ffdpi / 96.0;
        }
        dpi = ffdpi;
    }
    return dpi / fcorrect;
}

double Tos::fontMagnification() const {
    return fffontMagnification * (monitors ? monitors->screenInfo().fontMagnifier() : 1.0);
}

// With a font magnification of 1.5 and the other factors at 1, 10 design pixels become 15. An
// fauto of 0 means no extra factor, and its sign is ignored.
double Tos::gpd(double pixels) const {
    double r = fontMagnification() * pixels / fcorrect * uiMagnify * userFontMagnification;
    if (fauto != 0)
        r *= std::fabs(fauto);
    return r;
}

int32_t Tos::gp(double pixels) const {
    return plat::round32(gpd(pixels));
}

// Goes from screen pixels back towards design pixels: 15 at a magnification of 1.5 gives 10.
// userFontMagnification and fauto take no part.
int32_t Tos::shrinkPixels(int32_t pixels) const {
    return plat::round32(pixels / fontMagnification() * fcorrect / uiMagnify);
}

int32_t Tos::pixels(double mms) const {
    const int32_t r = plat::round32(screenPPMM() * mms);
    // A positive length is at least one pixel, so thin lines do not vanish: 0.1 mm at 3.78 pixels
    // per mm rounds to 0 and becomes 1.
    return (r == 0 && mms > 0) ? 1 : r;
}

int32_t Tos::fontsize(double fonttypefactor, double height) const {
    // Truncated, not rounded: a factor of 0.75 and a height of 13 give 9.75, hence 9.
    return plat::trunc32(fontMagnification() * (fonttypefactor * height) / fcorrect * uiMagnify *
                         userFontMagnification);
}

int32_t Tos::fontsize(double height) const {
    // These two faces look small beside the others at the same measured factor.
    const double f =
        ffontname == "Lato" || ffontname == "Tahoma" ? fontTypeFactor * 1.05 : fontTypeFactor;
    return fontsize(f, height);
}

int32_t Tos::fontsize() const {
    return std::max(fontsize(8.0), 5);
}

// Makes the named font current for the calculation, since the factor comes from setfontname(),
// then sets the previous one again.
int32_t Tos::fontsize(const std::string& name, double height) {
    const std::string previous = ffontname;
    setfontname(name);
    const int32_t r = fontsize(height);
    setfontname(previous);
    return r;
}

int32_t Tos::ArialFontSize(double height) const {
    double r = fontMagnification() * height / fcorrect * uiMagnify * userFontMagnification;
    if (fauto != 0)
        r *= std::fabs(fauto);
    return plat::trunc32(r);
}

void Tos::setfontname(const std::string& value) {
    std::string name = value;
    if (!isScreenFont(name)) {
        // Fallbacks for an unknown font: the default name, then the font manager's choice for that
        // name, and last the menu font if the result is still not a screen font.
        if (!fdeffontname.empty())
            name = fdeffontname;
        if (fontman)
            name = fontman->getFontName(name);
        if (!isScreenFont(name) && plat::ui::hasApplication())
            name = plat::ui::screen().menuFontName().substr(0, 32);
    }
    ffontname = name;
    // Without a font manager or a name, the type factors keep their earlier values.
    if (fontman && !name.empty()) {
        double topgap = 0;
        double baseline = 0;
        double pttomm = 0;
        double lower = 0;
        fontTypeFactor = fontman->fontfactor(name, topgap, baseline, pttomm, lower);
        fontTypeTopFactor = topgap;
        fontTypeBaseline = baseline;
    }
}

void Tos::setstatus(const std::string& text) {
    // Stored before the event is raised, so that handlers reading the status see the new text.
    fstatusStr = text;
    onStatus.raise(this);
}

} // namespace qv

#pragma once

// Helpers shared by the map box's property pages and the callout arrow page: numbers shown and
// read in the user's number format, and the canvas set up for the pages' captions.

#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "platform/gfx/Canvas.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace qv::map_pages {

// A number with as few decimals as needed, up to `decimals`, in the user's format.
inline std::string upTo(int32_t decimals, double v) {
    return os ? os->DoubleToString(decimals, v) : Tos::DoubleToStringUK(decimals, v);
}

// A number with a fixed number of decimals in the user's format.
inline std::string fixed(int32_t decimals, double v) {
    return os ? os->DoubleToStr(decimals, v) : Tos::DoubleToStrUK(decimals, v);
}

// A typed number in the user's format: false for text that does not read or is not finite.
inline bool readNumber(const std::string& text, double& value) {
    double v = 0;
    const bool ok = os ? os->StrToDouble(text, v) : Tos::StrToDoubleUK(text, v);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

// The numeric filter of an edit for unsigned (or signed) decimals: the point filter only while
// the user's decimal separator is the point, else any text (what does not read is ignored).
inline int32_t decimalFilter(bool withSign) {
    const bool point =
        !os || os->UKformatDecimals || os->decimalseparator == "." || os->decimalseparator.empty();
    if (!point)
        return 0;
    return withSign ? 3 : 4;
}

// The page's background and caption font.
inline void captionFont(plat::gfx::Canvas& c) {
    c.font().setName(os && !os->fontname().empty() ? os->fontname() : std::string("Arial"));
    c.font().setSize(os ? os->fontsize() : 8);
    c.font().setColor(0);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
}

} // namespace qv::map_pages

#include "styles/Tcolour.h"

#include "foundation/r_colour.h"

namespace qv {

TColor Tcolour::getcol() const {
    return r_colour::FadeColour(0xFFFFFF, base, tint);
}

} // namespace qv

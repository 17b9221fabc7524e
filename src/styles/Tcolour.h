#pragma once

#include "foundation/r_types.h"

#include <cstdint>

namespace qv {

// A colour with a tint: the base colour and the percentage of it laid over white (100 the colour
// itself, 0 white). A negative base means no colour.
class Tcolour {
public:
    TColor base = 0;
    int32_t tint = 100;

    // The colour seen: white faded towards the base by the tint; -1 for no colour.
    [[nodiscard]] TColor getcol() const;
};

} // namespace qv

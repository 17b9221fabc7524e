#pragma once

#include "platform/sys/TStringList.h"

namespace qv::r_style {

// A style definition of the older style model, as far as the manager and the property lookup
// read it: whether its sizes are on the ground, and its three layers of key=value lines. Reading
// and storing its properties, its records and its drawing are not here yet; this holds only what
// the manager's pixel widths and property lookup need of it.
class Tstyledef {
public:
    Tstyledef() = default;
    Tstyledef(const Tstyledef&) = delete;
    Tstyledef& operator=(const Tstyledef&) = delete;

    // Sizes are metres on the ground rather than millimetres on paper.
    bool sizeOnTheGround = false;
    // Lines laid over the definition's own, its own lines, and the lines of the style it is
    // based on; a key is looked for in that order.
    plat::TStringList modifiers;
    plat::TStringList thisdef;
    plat::TStringList basedondef;
};

} // namespace qv::r_style

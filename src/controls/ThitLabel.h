#pragma once

#include "controls/r_edit.h"
#include "foundation/r_types.h"

#include <string>

namespace qv {

// A clickable caption box (the attribute filter rows use it for date values): a filled box
// with the caption in black while enabled, grey while not, optionally framed with the canvas
// pen. Clicks reach the owner through the platform's click event.
class ThitLabel : public TCustomControl {
public:
    QV_CLASS_NAMES(ThitLabel, "r_edit")

    explicit ThitLabel(plat::ui::TComponent* aowner);

    std::string fcaption;
    bool fenabled = false;
    TColor colour = 0;
    // Draw the client rectangle with the canvas pen (owners set a dotted pen).
    bool withborder = false;

    // Stores the caption and repaints when visible.
    void setcap(const std::string& value);

protected:
    void paint() override;
};

} // namespace qv

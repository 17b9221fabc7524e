#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>

namespace qv {

// A white face showing the control's caption at its left, vertically centred: the combo box lays
// it over itself in free-text mode.
class TdeadPanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TdeadPanel, "r_edit")
    using TQVcontrol::TQVcontrol;

    // The caption's font size in points; 0 or less the standard interface size.
    int32_t fontsize = 0;

protected:
    void paint() override;
};

} // namespace qv

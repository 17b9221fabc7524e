#pragma once

#include "controls/r_edit.h"
#include "platform/base/Delegate.h"

#include <cstdint>

namespace qv {

// The vertical splitter bar between two panes: a press on an enabled bar starts a drag that
// runs, with the mouse captured, to the next release. Hosts read fdx (the pointer's movement
// since the press) in onDrag and finish in onDragged.
class TVsplit : public TCustomControl {
public:
    QV_CLASS_NAMES(TVsplit, "r_edit")

    // Parented to the owner, white, 4 design pixels wide and as high as the parent.
    explicit TVsplit(plat::ui::TComponent* aowner);

    bool fdragging = false;
    int32_t startx = 0;
    int32_t fdx = 0;
    plat::TNotifyEvent onDrag;
    plat::TNotifyEvent onDragged;
    // While dragging the pointer is kept inside this screen rectangle (none: free).
    const TRect* range = nullptr;
    TColor colour = 0xFFFFFF;

protected:
    void mouseDown(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                   int32_t y) override;
    void mouseMove(plat::ui::TShiftState shift, int32_t x, int32_t y) override;
    void mouseUp(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                 int32_t y) override;
    void paint() override;
};

} // namespace qv

#pragma once

#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
#include "platform/ui/ScrollBar.h"

#include <cstdint>

namespace qv {

// The program's plain scroll bar: vertical, range 0 to 100 with a page of 10 at first. A thumb
// drag reports through onTrack, every other scroll (but the end of one) through onScroll; the
// host reads position() in either.
class TQVscrollBar : public plat::ui::TScrollBar {
public:
    QV_CLASS_NAMES(TQVscrollBar, "r_edit")

    // Parented to the owner.
    explicit TQVscrollBar(plat::ui::TComponent* aowner);

    bool fhoriz = false;
    // True while the thumb is being dragged.
    bool ftracking = false;
    plat::TNotifyEvent onScroll;
    plat::TNotifyEvent onTrack;

    void setHoriz(bool on);
    // With min < max and page < max - min the range takes the values, a position past max - page
    // comes back to it and the bar is enabled; otherwise the position becomes min and the bar is
    // disabled.
    void setRange(int32_t min, int32_t max, int32_t page);
    void doScroll(plat::TObject* sender, plat::ui::TScrollCode code, int32_t position);

protected:
    void scroll(plat::ui::TScrollCode code, int32_t& scrollPos) override;
};

} // namespace qv

#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/base/Delegate.h"

#include <cstdint>

namespace qv {

class TVscrollBar2;

// A container whose content controls sit on an inner panel that moves up and down behind the
// container, with the program's own reversed scroll bar at the right (shown even when the
// content fits, unless alwaysShowScroll is off). Every resize brings the content back to its
// top.
class TVscrollControl2 : public TQVcontrol {
public:
    QV_CLASS_NAMES(TVscrollControl2, "r_edit2")

    explicit TVscrollControl2(plat::ui::TComponent* aowner);

    // The content controls' parent.
    TQVcontrol* fpanel = nullptr;
    TVscrollBar2* fscroll = nullptr;
    bool fScrollBarVisible = false;
    // The content height in pixels.
    int32_t fmax = 0;
    // The panel's width after the last layout (the width the content has).
    int32_t fwid = 0;
    plat::TNotifyEvent onScroll;
    // Raised with the panel as sender when a mouse button is released on it.
    plat::TNotifyEvent onClick;
    bool alwaysShowScroll = true;

    // The content height: the bar's range and page and the panel's height follow.
    void setmax(int32_t height);
    // The content height from the panel's controls (their lowest bottom) and the margin; true
    // when the bar's enabled state changed.
    bool updateSize(int32_t bottomMargin);
    void setPos(int32_t value);
    // The bar's position, 0 while the bar is disabled.
    [[nodiscard]] int32_t getPos() const;
    [[nodiscard]] int32_t getPageSize() const;
    // Scrolls a content control that is not wholly in view to the middle of the container
    // (as far as the content allows); one in view stays where it is.
    void scrollIntoView(const plat::ui::TControl* control);
    void doResize();
    void doScroll(plat::TObject* sender);

protected:
    void paint() override;
    void resize() override;

private:
    void panelMouseUp(plat::TObject* sender, plat::ui::TMouseButton button,
                      plat::ui::TShiftState shift, int32_t x, int32_t y);
};

} // namespace qv

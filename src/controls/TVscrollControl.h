#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <vector>

namespace qv::plat::ui {
class TScrollBar;
enum class TScrollCode;
} // namespace qv::plat::ui

namespace qv {

using TiList = std::vector<int32_t>;

// A panel that scrolls its children vertically with a standard scroll bar and the mouse wheel.
// UpdateSize takes the children's current tops as their unscrolled places (topList is a
// snapshot), so it is called again whenever children are added, moved or resized.
class TVscrollControl : public TQVcontrol {
public:
    QV_CLASS_NAMES(TVscrollControl, "r_edit")

    explicit TVscrollControl(plat::ui::TComponent* aowner);

    plat::ui::TScrollBar* vscroll = nullptr;
    int32_t fwidth = 0;
    int32_t vstep = 1;
    int32_t lastPos = 0;
    TiList topList;
    bool moving = false;
    int32_t bottomMargin = 8;
    TNotifyEvent onScroll;
    TNotifyEvent onStartScroll;
    bool PaintRequired = true;

    void setBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
    void UpdateSize();
    // Moves the children to the position (clamped to maximum - page size).
    void doScroll(int32_t p);
    // The wheel turn of the program's message hook (TQVcontrol::onMouseWheel2): the turn the
    // services object saw last, over the container or one of its TQVcontrol children.
    void doMousewheel(plat::TObject* sender);
    // One notch up (towards the top) or down.
    void wheelNotch(bool up);

protected:
    void paint() override;

private:
    void barScroll(plat::TObject* sender, plat::ui::TScrollCode code, int32_t& pos);
};

} // namespace qv

#pragma once

#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
#include "platform/ui/Control.h"

#include <cstdint>

namespace qv::plat::gfx {
class Canvas;
}
namespace qv::plat::ui {
class TScrollBar;
enum class TScrollCode;
} // namespace qv::plat::ui

namespace qv {

// A drawing surface taller than its window: an inner panel as tall as the drawing moves up and
// down behind the window, with a platform scroll bar and the mouse wheel. The owner draws on
// the panel's canvas `cv` when onPaint asks: at once after a change of size, and 10 ms after a
// paint or a scroll.
class TVscrollCanvas : public TQVcontrol {
public:
    QV_CLASS_NAMES(TVscrollCanvas, "r_edit2")

    // 100 x 100 pixels.
    explicit TVscrollCanvas(plat::ui::TComponent* aowner);

    plat::ui::TScrollBar* vscroll = nullptr;
    TQVcontrol* fpanel = nullptr;
    plat::gfx::Canvas* cv = nullptr;
    // The drawing width: the control's, less the bar while it shows.
    int32_t fwidth = 0;
    // The drawing height the owner asked for.
    int32_t fheight = 0;
    // Pixels one wheel notch scrolls.
    int32_t vstep = 1;
    // The scroll offset in pixels.
    int32_t lastPos = 0;
    int32_t fx = 0;
    int32_t fy = 0;
    plat::TNotifyEvent onPaint;
    // Raised on every pointer move over the panel, with the canvas control as sender.
    plat::TNotifyEvent onCursor;
    plat::ui::TMouseMoveEvent onMouseMove;

    // The drawing height (the control's own height is set with setBounds). The drawing goes
    // back to its top.
    void setHeight(int32_t height);
    [[nodiscard]] int32_t getheight() const;
    [[nodiscard]] TRect getExtent() const;
    // Asks for the drawing 10 ms from now (each call asks once).
    void refresh();
    void setBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
    void UpdateSize();
    // Shows the drawing from the offset, kept to at most the bar's maximum less a page.
    void doScroll(int32_t position);
    // One wheel notch over the panel: away from the user (up) or towards.
    void doMousewheel(plat::TObject* sender);
    void doMouseMove(plat::TObject* sender, plat::ui::TShiftState shift, int32_t x, int32_t y);

protected:
    void paint() override;

private:
    void barScroll(plat::TObject* sender, plat::ui::TScrollCode code, int32_t& position);
    void paintLater(plat::TObject* sender);
};

} // namespace qv

#pragma once

#include "foundation/r_types.h"
#include "platform/ui/Form.h"

#include <cstdint>
#include <string>

namespace qv::plat::ui {
class TLabel;
}

namespace qv {

// The program's own message box: a small borderless form that stays on top of all windows, can
// be dragged with either button, and closes with result 1 on its first button, 2 on its second
// button, on a right click or on a key (pressed and released while it is shown) and 7 on its
// third button. The message routines (r_base_boxes.h) fill it, show it modally and free it.
//
// The text wraps at `labelwidth`; the box is as wide as the text plus a margin and never
// narrower than `labelwidth` plus that margin. The buttons sit at the bottom right, the first
// one rightmost.
class Tyo : public plat::ui::TForm {
public:
    QV_CLASS_NAMES(Tyo, "r_base")

    explicit Tyo(plat::ui::TComponent* owner = nullptr);

    // The three button areas (client coordinates), laid out by doResize.
    TRect box1, box2, box3;
    // Button captions: cap1 is always shown, the others only when not empty.
    std::string cap1, cap2, cap3;
    // The message text (owned by the form).
    plat::ui::TLabel* lab = nullptr;
    // Pointer position at the last button press (coordinates of the control pressed), for
    // dragging.
    int32_t downx = 0;
    int32_t downy = 0;
    // A mouse button is down on the box.
    bool dragging = false;
    // A key went down while the box was shown.
    bool gonedown = false;
    TColor colour = 0xFFFFFF;
    TColor fontcolour = 0x000000;
    // The width in pixels at which the text wraps.
    int32_t labelwidth = 0;

    // Sets the text and sizes the box to it (at 0, 0; centring or an explicit position applies
    // when the box is shown).
    void setcaption(const std::string& value);
    // Shows the box modally in its colour; yoActive is true meanwhile.
    int32_t showModal();
    // The interface font size when above 10, else 11.
    [[nodiscard]] static int32_t fontsize();

    // Event handlers of the form and the label.
    void doResize(TObject* sender);
    void doMouseDown(TObject* sender, plat::ui::TMouseButton button, plat::ui::TShiftState shift,
                     int32_t x, int32_t y);
    void doMouseUp(TObject* sender, plat::ui::TMouseButton button, plat::ui::TShiftState shift,
                   int32_t x, int32_t y);
    void doMouseMove(TObject* sender, plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doKeyDown(TObject* sender, uint16_t& key, plat::ui::TShiftState shift);
    void doKeyUp(TObject* sender, uint16_t& key, plat::ui::TShiftState shift);

protected:
    void paint() override;
};

} // namespace qv

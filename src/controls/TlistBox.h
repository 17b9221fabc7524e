#pragma once

#include "foundation/r_types.h"
#include "platform/ui/ListBox.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

namespace plat::ui {
class TPopupWindow;
}

// The program's owner-drawn list box; its items are a string list. It can also be shown as a
// modal pop-up list under a control: the user picks an item with a click or Enter, or leaves
// with Esc or a click outside the list.
class TlistBox : public plat::ui::TListBox {
public:
    QV_CLASS_NAMES(TlistBox, "r_edit")

    explicit TlistBox(plat::ui::TComponent* aowner);
    ~TlistBox() override;

    // Shows the list below the control's screen rectangle, as wide as the control and at most
    // 200 design pixels high, and waits until the user picks an item or leaves; true when an
    // item was picked (getresult then gives its text). The list goes back to its parent after.
    bool PopUp(const plat::ui::TControl& control);
    // The text of the item the user picked ("" when none was).
    [[nodiscard]] std::string getresult() const { return fresult; }

    // True while the pop-up list is open.
    [[nodiscard]] bool poppedUp() const { return fpopup != nullptr; }

protected:
    void mouseUp(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                 int32_t y) override;

private:
    friend class TlistPopup;
    std::string fresult;
    plat::ui::TPopupWindow* fpopup = nullptr;
    bool fpicked = false;
    bool fopen = false;

    void pick();
};

} // namespace qv

#pragma once

#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
#include "platform/ui/Form.h"

#include <cstdint>
#include <string>

namespace qv {

class Tbutton;

// The base of the program's small pop-up editors: a borderless, stay-on-top form shown at a
// screen point next to the control that opened it, run modally, closed with OK, Cancel or its
// own close box. Created hidden by its caller, executed (possibly again) and freed by it.
// modalControlCount (r_edit.h) counts the live pop-ups.
class TmodalControl : public plat::ui::TForm {
public:
    QV_CLASS_NAMES(TmodalControl, "r_edit")

    TmodalControl();
    // Owned by `aowner` when one is given (the caller still frees it after use).
    explicit TmodalControl(plat::ui::TComponent* aowner);
    ~TmodalControl() override;

    int32_t hit = 0;
    TRect closeBox;
    plat::TNotifyEvent onPreShow;
    plat::TNotifyEvent onPostResize;
    plat::TNotifyEvent onOk;
    // While the pop-up is shown it takes the place of the services object's wheel event.
    plat::TNotifyEvent onMouseWheel2;
    plat::TNotifyEvent onPaint2;
    Tbutton* okbut = nullptr;
    Tbutton* cancelBut = nullptr;
    TColor colour = 0;
    std::string title;
    std::string subTitle;
    bool withClose = false;

    // Top-left corner at the screen point, kept inside the main form; the modal result.
    int32_t execute(int32_t x, int32_t y);
    // Below the rectangle, its left edge pulled in to end 4 pixels inside the main form's right
    // edge when it would pass it; true for OK.
    bool execute(const TRect& box);
    // At the screen position of the control's top-right corner; the modal result.
    int32_t execute(const plat::ui::TControl& control);

    void doResize(plat::TObject* sender);
    void doMouseMove(plat::TObject* sender, plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doMouseUp(plat::TObject* sender, plat::ui::TMouseButton button,
                   plat::ui::TShiftState shift, int32_t x, int32_t y);

protected:
    void paint() override;
};

} // namespace qv

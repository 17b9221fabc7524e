#pragma once

#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
#include "platform/ui/Form.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qv {

class TlistBox;

// A borderless pop-up list under a control or at a screen point, with a dark title strip that
// carries a caption and a close cross. A click on an entry picks it and closes the pop-up; as a
// check list every click is reported at once and the cross closes it. Neither keys nor clicks
// outside it close it. Created, filled, run once and freed by its caller.
class TPopList2 : public plat::ui::TForm {
public:
    QV_CLASS_NAMES(TPopList2, "r_edit")

    // Opens with its top-left corner at the control's bottom-left corner.
    explicit TPopList2(const plat::ui::TControl& anchor);
    // Opens with its top-left corner at the screen point.
    TPopList2(int32_t x, int32_t y);
    ~TPopList2() override;

    // Fills the window below the title strip; callers fill it and read its selection.
    TlistBox* lb = nullptr;
    // The anchor on the screen.
    TRect t;
    std::optional<std::string> caption;
    // Opens right of the anchor instead of below it.
    bool totheright = false;
    // Opens above the anchor point: moves up by its own height.
    bool above = false;
    // Every click of a check list, with the pop-up as sender.
    plat::TNotifyEvent onCheckListClick;

    // True when the pop-up closed with OK; an empty list shows nothing and gives false.
    bool execute();
    // The control's screen rectangle becomes the anchor first (only totheright uses it).
    bool execute(const plat::ui::TControl& anchor);

    // The height of the title strip.
    [[nodiscard]] int32_t strip() const;

    void doclick(plat::TObject* sender);
    void doresize(plat::TObject* sender);
    void doMouseUp(plat::TObject* sender, plat::ui::TMouseButton button,
                   plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doMouseMove(plat::TObject* sender, plat::ui::TShiftState shift, int32_t x, int32_t y);

protected:
    void paint() override;

private:
    void init();
    [[nodiscard]] bool inCross(int32_t x, int32_t y) const;
};

// The screen rectangle of a control's client area.
[[nodiscard]] TRect screenRectOf(const plat::ui::TControl& control);

} // namespace qv

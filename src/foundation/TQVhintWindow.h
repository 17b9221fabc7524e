#pragma once

#include "foundation/r_types.h"
#include "platform/ui/HintWindow.h"

#include <string>

namespace qv {

// The program's hint window (the services object installs its class): no border, a grey frame
// on pale yellow, the caption in black in the interface font, sized to the caption.
class TQVhintWindow : public plat::ui::THintWindow {
public:
    QV_CLASS_NAMES(TQVhintWindow, "r_base")

    explicit TQVhintWindow(plat::ui::TComponent* owner);

    std::string fcaption;

    // The standard activation, then setcaption(hint); the window sized to its caption is kept
    // inside the work area of its monitor.
    void activateHint(TRect rect, const std::string& hint) override;
    // Stores the caption and sizes the window to it (text width + gp(9) by text height +
    // gp(2); 1 x 1 without a caption), keeping its position.
    void setcaption(const std::string& value);
    // WM_ERASEBKGND is answered without erasing.
    void wndProc(plat::ui::TMessage& message) override;

protected:
    void createParams(plat::ui::TCreateParams& params) const override;
    void paint() override;
};

} // namespace qv

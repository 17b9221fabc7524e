#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>

namespace qv {

// What the tools of the Web Map Services page share: a close cross in the top right corner that
// shows the hand pointer while the pointer is over it (`hit` 1) and raises onClose when clicked.
class TwebToolPanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TwebToolPanel, "r_utility")

    explicit TwebToolPanel(plat::ui::TComponent* aowner);

    int32_t hit = 0;
    TRect closeBox;
    plat::TNotifyEvent onClose;

protected:
    void mouseMove(plat::ui::TShiftState shift, int32_t x, int32_t y) override;
    void click() override;
    // The navy title band along the top edge with the title in white, and the close cross.
    void paintTitle(const std::string& title);
};

} // namespace qv

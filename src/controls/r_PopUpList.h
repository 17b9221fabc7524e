#pragma once

#include "platform/ui/Menus.h"

#include <cstdint>

namespace qv {

// The program's list of pop-up menus: it tells the active form when a menu loop starts
// (message 46058) and ends (46059), with the parameters of the platform's message, and then
// lets the platform's list do what it does. A failure to tell the form is logged, never
// thrown.
class TPopupListEx : public plat::ui::TPopupList {
public:
    static constexpr uint32_t kMenuLoopStarts = 46058;
    static constexpr uint32_t kMenuLoopEnds = 46059;

    void wndProc(plat::ui::TMessage& message, plat::ui::HWND owner) override;
};

namespace r_PopUpList {
// Puts a TPopupListEx in place of the platform's list (once when the program starts).
void initialization();
// The platform's own list again.
void finalization();
} // namespace r_PopUpList

} // namespace qv

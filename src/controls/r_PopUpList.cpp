/*
 * Replaces the platform's pop-up list with one that also reports menu loops to the active form.
 * initialization installs it and finalization removes it; in between, wndProc sends the form its
 * own message first and then hands every message, unchanged, to the base class.
 */
#include "controls/r_PopUpList.h"

#include "foundation/r_base.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"

#include <memory>
#include <string>

namespace qv {

void TPopupListEx::wndProc(plat::ui::TMessage& message, plat::ui::HWND owner) {
    if (message.msg == plat::ui::WM_ENTERMENULOOP || message.msg == plat::ui::WM_EXITMENULOOP) {
        const uint32_t forwarded =
            message.msg == plat::ui::WM_ENTERMENULOOP ? kMenuLoopStarts : kMenuLoopEnds;
        // Catching here lets the base handler below run even when the form's handler throws. The
        // log shows the message less 45056: 1002 for a start, 1003 for an end.
        try {
            if (plat::ui::hasApplication())
                if (plat::ui::TCustomForm* f = plat::ui::application().activeForm())
                    (void)f->perform(forwarded, message.wParam, message.lParam);
        } catch (...) {
            r_base::log("TPopUpListEx.PerformMessage " + std::to_string(forwarded - 45056) + " " +
                        std::to_string(message.msg) + " " + std::to_string(message.wParam) + " " +
                        std::to_string(message.lParam));
        }
    }
    plat::ui::TPopupList::wndProc(message, owner);
}

namespace r_PopUpList {

void initialization() {
    plat::ui::setPopupList(std::make_unique<TPopupListEx>());
}

void finalization() {
    plat::ui::setPopupList(nullptr);
}

} // namespace r_PopUpList
} // namespace qv

#include "platform/ui/SystemMetrics.h"

namespace qv::plat::ui {

int32_t getSystemMetrics(int32_t index) {
    switch (index) {
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
        return 17;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    // The frame the window layer reserves for window-manager decorations (TCustomForm::ncFrame).
    case SM_CYCAPTION:
        return 23;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 8;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2;
    default:
        return 0;
    }
}

} // namespace qv::plat::ui

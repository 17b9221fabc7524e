#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/Messages.h"

#include <cstdint>

namespace qv::plat::gfx {
class DC;
}

namespace qv::plat::ui {

// The records of owner-drawn menus, list boxes and combo boxes. itemID is the menu item's id or
// the list's row, 0xFFFFFFFF (-1) for an empty list or a combo box without a current item.

// WM_MEASUREITEM's record (lParam): the owner fills in the item's width and height.
struct TMeasureItemStruct {
    uint32_t CtlType = 0;
    uint32_t CtlID = 0;
    uint32_t itemID = 0;
    uint32_t itemWidth = 0;
    uint32_t itemHeight = 0;
    uintptr_t itemData = 0;
};

// WM_DRAWITEM's record (lParam): the owner draws the item in rcItem on hDC, which is valid for
// the message only. hwndItem is the control's window, or the menu's handle for menu items. The
// list controls' own procedures get the same record as CN_DRAWITEM and CN_MEASUREITEM.
struct TDrawItemStruct {
    uint32_t CtlType = 0;
    uint32_t CtlID = 0;
    uint32_t itemID = 0;
    uint32_t itemAction = 0;
    uint32_t itemState = 0;
    uintptr_t hwndItem = 0;
    gfx::DC* hDC = nullptr;
    TRect rcItem;
    uintptr_t itemData = 0;
};

} // namespace qv::plat::ui

#pragma once

#include "platform/base/Messages.h"
#include "platform/ui/OwnerDraw.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace qv::plat::ui {

// Pop-up menus by handle, as the program builds them: a menu is a list of items (text,
// separator, sub-menu; checked, greyed; drawn by the window that tracks the menu when
// owner-drawn), made with createPopupMenu and appendMenu and shown with trackPopupMenu.
//
// Handles are never reused; every call takes a handle or an item index that does not exist as
// a failure (false, -1 or 0) and touches nothing.
using HMENU = uintptr_t;

// appendMenu, checkMenuItem and enableMenuItem flags.
inline constexpr uint32_t MF_STRING = 0x0000;
inline constexpr uint32_t MF_ENABLED = 0x0000;
inline constexpr uint32_t MF_UNCHECKED = 0x0000;
inline constexpr uint32_t MF_BYCOMMAND = 0x0000;
inline constexpr uint32_t MF_GRAYED = 0x0001;
inline constexpr uint32_t MF_DISABLED = 0x0002;
inline constexpr uint32_t MF_CHECKED = 0x0008;
inline constexpr uint32_t MF_POPUP = 0x0010;
inline constexpr uint32_t MF_OWNERDRAW = 0x0100;
inline constexpr uint32_t MF_BYPOSITION = 0x0400;
inline constexpr uint32_t MF_SEPARATOR = 0x0800;

// trackPopupMenu flags.
inline constexpr uint32_t TPM_LEFTBUTTON = 0x0000;
inline constexpr uint32_t TPM_RIGHTBUTTON = 0x0002;
inline constexpr uint32_t TPM_LEFTALIGN = 0x0000;
inline constexpr uint32_t TPM_CENTERALIGN = 0x0004;
inline constexpr uint32_t TPM_RIGHTALIGN = 0x0008;
inline constexpr uint32_t TPM_TOPALIGN = 0x0000;
inline constexpr uint32_t TPM_VCENTERALIGN = 0x0010;
inline constexpr uint32_t TPM_BOTTOMALIGN = 0x0020;
inline constexpr uint32_t TPM_NONOTIFY = 0x0080;
inline constexpr uint32_t TPM_RETURNCMD = 0x0100;

// An empty pop-up menu.
[[nodiscard]] HMENU createPopupMenu();
// Frees the menu and its sub-menus. A menu being tracked closes first (the tracking answers 0).
bool destroyMenu(HMENU menu);
[[nodiscard]] bool isMenu(HMENU menu);
// Appends an item. `id` is the command, or the sub-menu's handle with MF_POPUP (the sub-menu
// then belongs to this menu); the caption marks its accelerator with "&" ("&&" is an "&"), and
// text after a tab is shown right-aligned. False for a handle that is no menu, or a sub-menu
// that is no menu, is already in another one or holds this menu.
bool appendMenu(HMENU menu, uint32_t flags, uintptr_t id, std::string_view caption = {});
// Appends an owner-drawn item (MF_OWNERDRAW is implied) whose item data is `itemData`.
bool appendMenuOwnerDrawn(HMENU menu, uint32_t flags, uintptr_t id, uintptr_t itemData);
// -1 for a handle that is no menu.
[[nodiscard]] int32_t getMenuItemCount(HMENU menu);
// The sub-menu of the item at the position; 0 when the item opens none or there is no such item.
[[nodiscard]] HMENU getSubMenu(HMENU menu, int32_t pos);
// Checks or unchecks (MF_CHECKED, MF_UNCHECKED) the item found by command or by position
// (MF_BYPOSITION); answers its previous state (MF_CHECKED or 0), or -1 when there is none.
int32_t checkMenuItem(HMENU menu, uintptr_t item, uint32_t flags);
// Enables, greys or disables the item (MF_ENABLED, MF_GRAYED, MF_DISABLED) found as above;
// answers its previous state, or -1 when there is none.
int32_t enableMenuItem(HMENU menu, uintptr_t item, uint32_t flags);

// Shows the menu at the screen point (placed against it as the TPM_ alignment flags say, and on
// the other side of it where the monitor has no room) and runs a menu loop until the user chooses
// an item, cancels (Esc, a click outside the menu) or the loop must end: the owner window or the
// menu is freed, the application terminates, or the modal form that was active when tracking began
// gets a modal result (so a menu tracked inside a modal loop returns before the loop ends).
//
// The owner window hears WM_ENTERMENULOOP and WM_EXITMENULOOP (wParam 1) around the loop, and
// WM_MEASUREITEM and WM_DRAWITEM (TMeasureItemStruct, TDrawItemStruct with CtlType ODT_MENU) for
// owner-drawn items; the popup list hears the loop's start and end too. Input during the loop:
// - the pointer selects items, opens a sub-menu after resting on its item (or at once on a
//   press), and the release of the left button (with TPM_RIGHTBUTTON either button) on an
//   enabled item chooses it;
// - Up and Down move between enabled items (separators and greyed items are passed over),
//   Right and Enter open a sub-menu with its first item selected, Left and Esc close a sub-menu
//   (Esc on the top menu cancels), Enter chooses, and a key typing an item's accelerator
//   chooses it (or, when several items share it, selects the next of them);
// - a button pressed outside the menu cancels it and stays in the queue, so that the window
//   under the pointer gets it once the call returns.
//
// With TPM_RETURNCMD answers the chosen command (0: none); otherwise answers 1 when an item was
// chosen and posts WM_COMMAND (wParam the command) to the owner, unless TPM_NONOTIFY is given.
// The wheel does nothing while the menu is open. A menu taller than the screen shows the items
// that fit. 0 at once when the menu is no
// menu or empty, the owner is no window, or a menu loop is already running.
int32_t trackPopupMenu(HMENU menu, uint32_t flags, int32_t x, int32_t y, HWND owner);

// The menu currently tracked (0 when none is).
[[nodiscard]] HMENU trackedMenu();
// The screen rectangle of the item at position `item` of a menu that is shown now (the tracked
// menu or one of its open sub-menus); false when the menu is not shown or has no such item.
bool getMenuItemRect(HMENU menu, uint32_t item, TRect& out);

// The application's popup list: it hears WM_ENTERMENULOOP and WM_EXITMENULOOP of every menu
// loop after the owner window has. The default passes them on to the active form when that is
// not the owner, so that the form learns of menus tracked by its controls. A program may put a
// list of its own class in place of the default one.
class TPopupList {
public:
    TPopupList() = default;
    TPopupList(const TPopupList&) = delete;
    TPopupList& operator=(const TPopupList&) = delete;
    virtual ~TPopupList() = default;

    // `owner` is the window the menu was tracked for.
    virtual void wndProc(TMessage& message, HWND owner);
};

// The popup list in force (the default one until another is set).
[[nodiscard]] TPopupList& popupList();
// Puts a list in place of the current one (null: the default one again).
void setPopupList(std::unique_ptr<TPopupList> list);

} // namespace qv::plat::ui

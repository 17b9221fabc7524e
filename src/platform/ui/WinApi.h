#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/Messages.h"

#include <optional>
#include <string>

namespace qv::plat::ui {

class TWinControl;

// The window functions the program calls, by their classic names, over the application in force
// (see Application for what each does).
bool postMessage(HWND hwnd, uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0);
LRESULT sendMessage(HWND hwnd, uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0);
// PM_REMOVE and PM_NOREMOVE of peekMessage.
inline constexpr uint32_t PM_NOREMOVE = 0;
inline constexpr uint32_t PM_REMOVE = 1;
bool peekMessage(TMsg& out, HWND hwnd, uint32_t first, uint32_t last, uint32_t removeFlag);

[[nodiscard]] TWinControl* findControl(HWND hwnd);
[[nodiscard]] bool isWindow(HWND hwnd);
[[nodiscard]] HWND windowFromPoint(TPoint screen);
// The window class name; empty for a handle that is no window.
[[nodiscard]] std::string getClassName(HWND hwnd);
// Client coordinates of the window to the screen and back; false for a handle that is no
// window.
bool clientToScreen(HWND hwnd, TPoint& p);
bool screenToClient(HWND hwnd, TPoint& p);
bool invalidateRect(HWND hwnd, const TRect* rect, bool erase);
bool updateWindow(HWND hwnd);

[[nodiscard]] HWND getCapture();
HWND setCapture(HWND hwnd);
void releaseCapture();
[[nodiscard]] HWND getFocus();
HWND setFocus(HWND hwnd);

[[nodiscard]] TPoint getCursorPos();
void setCursorPos(int32_t x, int32_t y);
// nullptr frees the pointer.
void clipCursor(const TRect* rect);

[[nodiscard]] int16_t getAsyncKeyState(uint16_t vk);
[[nodiscard]] int16_t getKeyState(uint16_t vk);

bool setTimer(HWND hwnd, uintptr_t id, uint32_t ms);
bool killTimer(HWND hwnd, uintptr_t id);

} // namespace qv::plat::ui

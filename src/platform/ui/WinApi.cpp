/*
 * Gives the classic window functions as thin wrappers, so callers work with handles and never
 * touch the application object. Each call asks application() afresh and keeps no state here.
 * Functions that need the control behind a handle look it up with findControl and report failure
 * when there is none.
 */
#include "platform/ui/WinApi.h"

#include "platform/ui/Application.h"
#include "platform/ui/WinControl.h"

namespace qv::plat::ui {

bool postMessage(HWND hwnd, uint32_t msg, WPARAM wParam, LPARAM lParam) {
    return application().postMessage(hwnd, msg, wParam, lParam);
}

LRESULT sendMessage(HWND hwnd, uint32_t msg, WPARAM wParam, LPARAM lParam) {
    return application().sendMessage(hwnd, msg, wParam, lParam);
}

bool peekMessage(TMsg& out, HWND hwnd, uint32_t first, uint32_t last, uint32_t removeFlag) {
    // Only the PM_REMOVE bit is looked at; other bits in the flag have no effect.
    return application().peekMessage(out, hwnd, first, last, (removeFlag & PM_REMOVE) != 0);
}

TWinControl* findControl(HWND hwnd) {
    return application().findControl(hwnd);
}

bool isWindow(HWND hwnd) {
    return application().isWindow(hwnd);
}

HWND windowFromPoint(TPoint screen) {
    return application().windowFromPoint(screen);
}

std::string getClassName(HWND hwnd) {
    const TWinControl* c = findControl(hwnd);
    // The lookup gives null for an unknown handle, which must be tested before the call.
    return c ? c->windowClassName() : std::string();
}

// Converts p in place; on failure p keeps its old value.
bool clientToScreen(HWND hwnd, TPoint& p) {
    const TWinControl* c = findControl(hwnd);
    if (!c)
        return false;
    p = c->clientToScreen(p);
    return true;
}

bool screenToClient(HWND hwnd, TPoint& p) {
    const TWinControl* c = findControl(hwnd);
    if (!c)
        return false;
    p = c->screenToClient(p);
    return true;
}

bool invalidateRect(HWND hwnd, const TRect* rect, bool erase) {
    TWinControl* c = findControl(hwnd);
    if (!c)
        return false;
    // The result tells only whether the handle had a control, not whether anything was repainted.
    application().invalidateRect(c, rect, erase);
    return true;
}

bool updateWindow(HWND hwnd) {
    TWinControl* c = findControl(hwnd);
    if (!c)
        return false;
    c->update();
    return true;
}

HWND getCapture() {
    return application().getCapture();
}

HWND setCapture(HWND hwnd) {
    return application().setCapture(hwnd);
}

void releaseCapture() {
    application().releaseCapture();
}

HWND getFocus() {
    return application().getFocus();
}

HWND setFocus(HWND hwnd) {
    return application().setFocus(hwnd);
}

TPoint getCursorPos() {
    return application().cursorPos();
}

void setCursorPos(int32_t x, int32_t y) {
    application().setCursorPos({x, y});
}

void clipCursor(const TRect* rect) {
    // The rectangle is copied into the optional, and a null pointer becomes an empty one, which
    // lifts the limit.
    application().clipCursor(rect ? std::optional<TRect>(*rect) : std::nullopt);
}

int16_t getAsyncKeyState(uint16_t vk) {
    return application().getAsyncKeyState(vk);
}

int16_t getKeyState(uint16_t vk) {
    return application().getKeyState(vk);
}

bool setTimer(HWND hwnd, uintptr_t id, uint32_t ms) {
    return application().setTimer(hwnd, id, ms);
}

bool killTimer(HWND hwnd, uintptr_t id) {
    return application().killTimer(hwnd, id);
}

} // namespace qv::plat::ui

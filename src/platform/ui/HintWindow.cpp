/*
 * Sizes, places and paints a pop-up hint. calcHintRect measures the text in the window's font and
 * adds a margin, activateHint stores the caption and brings a rectangle onto the desktop, and
 * paint draws that caption. Measuring and painting must share the font and the wrapping flags, or
 * lines break differently from what was measured.
 */
#include "platform/ui/HintWindow.h"

#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/ui/Application.h"
#include "platform/ui/Colors.h"
#include "platform/ui/DrawText.h"
#include "platform/ui/Screen.h"

namespace qv::plat::ui {

THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner) {
    initVisible(false);
    parentFont = false;
    setColor(clInfoBk);
    font().assign(application().screen().hintFont());
}

void THintWindow::createParams(TCreateParams& p) const {
    TCustomControl::createParams(p);
    p.style = WS_POPUP | WS_BORDER;
    p.exStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
    // CS_SAVEBITS lets the system keep the pixels under the hint and put them back when it hides.
    p.windowClassStyle |= CS_SAVEBITS;
}

void THintWindow::activateHint(TRect rect, const std::string& hint) {
    setCaption(hint);
    const TRect desk = application().screen().desktopRect();
    const int32_t w = rect.width();
    const int32_t h = rect.height();
    // Bottom and right are corrected before left and top, so a hint larger than the desktop keeps
    // its top-left corner in view. On a desktop from 0 to 1024, width 1200 at left 100 first gives
    // -176, then 0.
    if (rect.top + h > desk.bottom)
        rect.top = desk.bottom - h;
    if (rect.left + w > desk.right)
        rect.left = desk.right - w;
    if (rect.left < desk.left)
        rect.left = desk.left;
    if (rect.top < desk.top)
        rect.top = desk.top;
    setBounds(rect.left, rect.top, w, h);
    if (visible() && showing())
        bringToFront();
    else
        showWindow(false);
    invalidate();
}

TRect THintWindow::calcHintRect(int32_t maxWidth, const std::string& hint) {
    gfx::DC dc;
    gfx::Canvas measure(&dc);
    measure.font().assign(font());
    TRect r{0, 0, maxWidth, 0};
    drawText(dc, hint, r, DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
    // Part of the extra width covers the 2 pixels by which paint insets the text.
    r.right += 6;
    r.bottom += 2;
    return r;
}

void THintWindow::releaseHandle() {
    hide();
}

void THintWindow::paint() {
    gfx::Canvas& c = canvas();
    c.font().assign(font());
    c.brush().setStyle(gfx::TBrushStyle::bsClear);
    TRect r = clientRect();
    r.left += 2;
    r.top += 2;
    drawText(*c.handle(), caption(), r, DT_LEFT | DT_NOPREFIX | DT_WORDBREAK);
}

} // namespace qv::plat::ui

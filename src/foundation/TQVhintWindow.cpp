#include "foundation/TQVhintWindow.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

namespace qv {

using plat::ui::TMessage;

namespace {

constexpr TColor kFrameGrey = 0x808080;
constexpr TColor kPaleYellow = 0xDCFFFF;

// The interface font at the hint size, on any canvas.
void hintFont(plat::gfx::Canvas& c) {
    if (!os)
        return;
    c.font().setName(os->ffontname);
    c.font().setSize(os->fontsize(9));
}

int32_t gp(double pixels) {
    return os ? os->gp(pixels) : plat::round32(pixels);
}

} // namespace

TQVhintWindow::TQVhintWindow(plat::ui::TComponent* owner) : THintWindow(owner) {}

void TQVhintWindow::createParams(plat::ui::TCreateParams& p) const {
    THintWindow::createParams(p);
    p.style &= ~plat::ui::WS_BORDER;
}

void TQVhintWindow::activateHint(TRect rect, const std::string& hint) {
    THintWindow::activateHint(rect, hint);
    setcaption(hint);
    // The caption's size differs from the one the window was placed for: a hint near the edge of
    // the screen is brought back inside the work area of its monitor.
    const TRect wa = plat::ui::screen().monitorFromRect(boundsRect()).workareaRect();
    int32_t x = left();
    int32_t y = top();
    if (x + width() > wa.right)
        x = wa.right - width();
    if (x < wa.left)
        x = wa.left;
    if (y + height() > wa.bottom)
        y = wa.bottom - height();
    if (y < wa.top)
        y = wa.top;
    if (x != left() || y != top())
        setBounds(x, y, width(), height());
}

void TQVhintWindow::setcaption(const std::string& value) {
    fcaption = value;
    hintFont(canvas());
    if (value.empty()) {
        setBounds(left(), top(), 1, 1);
        return;
    }
    // Measured on a canvas of its own with the same font: the window's canvas draws only where
    // the window is visible.
    plat::gfx::DC dc;
    plat::gfx::Canvas measure(&dc);
    measure.font().assign(canvas().font());
    const plat::gfx::TSize size = measure.textExtent(value);
    setBounds(left(), top(), size.cx + gp(9), size.cy + gp(2));
}

void TQVhintWindow::wndProc(TMessage& m) {
    if (m.msg == plat::ui::WM_ERASEBKGND) {
        if (m.wParam)
            reinterpret_cast<plat::gfx::DC*>(m.wParam)->setBkMode(plat::gfx::TRANSPARENT);
        m.result = 1;
        return;
    }
    THintWindow::wndProc(m);
}

void TQVhintWindow::paint() {
    THintWindow::paint();
    plat::gfx::Canvas& c = canvas();
    c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    c.pen().setWidth(1);
    c.pen().setColor(kFrameGrey);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(kPaleYellow);
    c.rectangle(clientRect());
    hintFont(c);
    c.font().setColor(0);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.textOut(gp(4), 0, fcaption);
}

} // namespace qv

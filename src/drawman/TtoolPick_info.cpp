/*
 * Paints a small panel of wrapped text under an optional caption. A non-empty tipbox turns it into
 * a tip, with a blue frame and a red "?" box, that hides itself when the pointer goes. New text
 * and a changed width both pass through wrap, which prepares the word wrapper; paint then only
 * draws from it.
 */
#include "controls/TwordWrapLite.h"
#include "drawman/TtoolPick.h"
#include "drawman/TtoolPick_p.h"
#include "foundation/Tos.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"

#include <algorithm>

namespace qv {

using plat::gfx::RGB;
using toolpick::gp;

TtoolInfo::TtoolInfo(plat::ui::TComponent* aowner)
    : TQVcontrol(aowner), ww(std::make_unique<TwordWrapLite>()) {
    backcolour = RGB(255, 250, 240);
    ww->hangingIndent = gp(8);
    ww->paraSpace = gp(6);
    ww->fontColour = RGB(60, 40, 0);
    // Called up from the "?" box, the panel goes when the pointer leaves it, also straight off
    // the palette where no move inside the panel tells.
    onMouseLeave = {this, &TtoolInfo::doLeave};
}

void TtoolInfo::doLeave(plat::TObject*) {
    if (!tipbox.isEmpty())
        setVisible(false);
}

TtoolInfo::~TtoolInfo() = default;

// The panel's own width is remembered, not w, because resize compares it with width() and so skips
// the wrapping when only the height changed. A panel narrower than its margins still wraps at a
// width of 1.
void TtoolInfo::wrap(int32_t w) {
    wrappedWidth = width();
    plat::gfx::Canvas& c = canvas();
    toolpick::setFont(c, 9, false, RGB(60, 40, 0));
    ww->canvas = &c;
    ww->fwidth = std::max(w, 1);
    ww->setvalue(value);
}

void TtoolInfo::setText(const std::string& text) {
    value = text;
    wrap(width() - gp(4));
    invalidate();
    update();
}

void TtoolInfo::resize() {
    TQVcontrol::resize();
    if (width() != wrappedWidth)
        wrap(width() - gp(8));
}

void TtoolInfo::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    const int32_t w = width();
    const int32_t h = height();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(backcolour);
    c.fillRect({0, 0, w, h});
    c.handle()->setBkMode(plat::gfx::TRANSPARENT);
    if (!tipbox.isEmpty()) {
        c.pen().setColor(RGB(0, 0, 255));
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        c.rectangle(0, 0, w, h);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        c.brush().setColor(RGB(255, 0, 0));
        c.fillRect(tipbox);
        toolpick::setFont(c, 13, true, RGB(255, 255, 255));
        c.textOut(tipbox.left + (tipbox.width() - c.textWidth("?")) / 2,
                  tipbox.top + (tipbox.height() - c.textHeight("?")) / 2, "?");
    }
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    // The text starts 8 design pixels down, or 8 + 18 = 26 with a caption.
    int32_t y = gp(8);
    if (!caption.empty()) {
        toolpick::setFont(c, 10, true, RGB(0, 0, 128));
        c.textOut(gp(4), y, toolpick::upper(caption));
        y += gp(18);
    }
    toolpick::setFont(c, 9, false, RGB(60, 40, 0));
    ww->canvas = &c;
    ww->draw(gp(4), y);
}

void TtoolInfo::mouseMove(plat::ui::TShiftState shift, int32_t x, int32_t y) {
    TQVcontrol::mouseMove(shift, x, y);
    // Moving off the "?" box hides the tip even while the pointer is still over the panel's text.
    // Without a tipbox the panel stays.
    if (!tipbox.isEmpty() && !tipbox.contains(TPoint{x, y}))
        setVisible(false);
}

} // namespace qv

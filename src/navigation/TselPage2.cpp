#include "navigation/TselPage2.h"

#include "foundation/Tos.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"

namespace qv {

namespace {

int32_t gp(double pixels) {
    return os ? os->gp(pixels) : static_cast<int32_t>(pixels);
}

} // namespace

TselPage2::TselPage2(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    colour = plat::gfx::RGB(255, 255, 255);
    setBounds(0, 0, gp(290), gp(200));
    setVisible(false);
}

void TselPage2::hide() {
    setVisible(false);
    onHide.raise(this);
}

void TselPage2::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.handle()->setBkMode(plat::gfx::TRANSPARENT);
    c.font().setStyle(plat::gfx::fsBold);
    c.font().setColor(plat::gfx::RGB(0, 0, 80));
    const std::string title = "Select: " + (layer_.empty() ? std::string("live layer") : layer_);
    c.textOut(gp(8), gp(8), title);
    c.font().setStyle(plat::gfx::TFontStyles{0});
    c.font().setColor(plat::gfx::RGB(90, 90, 90));
    const int32_t y = gp(8) + c.textHeight(title) + gp(4);
    c.textOut(gp(8), y, std::to_string(sel_.size()) + " selected");
    c.textOut(gp(8), y + c.textHeight("0"), "Selection criteria and actions are not built yet.");
}

} // namespace qv

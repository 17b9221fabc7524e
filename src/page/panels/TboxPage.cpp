#include "page/panels/TboxPage.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "page/panels/r_printPanels_p.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"

#include <algorithm>
#include <utility>

namespace qv {

using print_panels::gp;

TboxPage::TboxPage(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    colour = dlgColour;
}

void TboxPage::setP(Tpageitem* item) {
    fp = item;
    invalidate();
}

void TboxPage::release(const std::vector<Tpageitem*>& freed) {
    if (fp && std::find(freed.begin(), freed.end(), fp) != freed.end())
        fp = nullptr;
}

void TboxPage::changed() {
    onChange.raise(this);
}

TmissingBoxPage::TmissingBoxPage(plat::ui::TComponent* aowner, std::string missing)
    : TboxPage(aowner), missing_(std::move(missing)) {}

void TmissingBoxPage::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.handle()->setBkMode(plat::gfx::TRANSPARENT);
    c.font().setName(os ? os->fontname() : std::string("Arial"));
    c.font().setSize(os ? os->fontsize() : 8);
    c.font().setColor(plat::gfx::RGB(90, 90, 90));
    c.textOut(gp(8), gp(12), missing_);
}

} // namespace qv

/*
 * Holds what the property pages share: the bound box, letting go of it, and reporting a change.
 */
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

// Compares addresses without reading through them. Controls keep their contents; handlers must
// therefore test fp before they use it.
void TboxPage::release(const std::vector<Tpageitem*>& freed) {
    if (fp && std::find(freed.begin(), freed.end(), fp) != freed.end())
        fp = nullptr;
}

void TboxPage::changed() {
    onChange.raise(this);
}

} // namespace qv

/*
 * Builds a side-bar page with three group captions and a view that paints the null pattern, and
 * keeps that view right of the bar when the page is resized.
 */
#include "shell/TlandPage.h"

#include "bitmap/TosDraw.h"
#include "controls/TsideBar.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"

namespace qv {

Tlandview::Tlandview(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {}

void Tlandview::paint() {
    TQVcontrol::paint();
    TosDraw::NullFill(canvas(), clientRect());
}

TlandPage::TlandPage(plat::ui::TComponent* aowner) : TsidePage(aowner) {
    if (auto* w = dynamic_cast<plat::ui::TWinControl*>(aowner))
        setParent(w);
    for (const char* caption : {"Options", "Save to file", "Terrain"})
        fbar->add(word("page", caption));
    view = new Tlandview(this);
    view->setParent(this);
    onResize2 = {this, &TlandPage::doResize2};
}

void TlandPage::doResize2(plat::TObject*) {
    // A page narrower than the bar gives the view width 0, not a negative one.
    view->setBounds(fbar->width(), 0, std::max(width() - fbar->width(), 0), height());
}

} // namespace qv

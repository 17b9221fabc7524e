#include "page/panels/TprinterDialog.h"

#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "page/TPrint.h"
#include "page/panels/r_printPanels_p.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

#include <cmath>

namespace qv {

using print_panels::gp;

TprinterDialog::TprinterDialog(TPrint& p) : print_(p) {
    title = word("print", "Printer");
    printerBox = new TcomboBox(this);
    printerBox->setParent(this);
    landBox = new TcheckBox(this);
    landBox->setParent(this);
    landBox->setCaption(word("print", "Landscape orientation"));
    onPostResize = {this, &TprinterDialog::doLayout};
    setBounds(left(), top(), gp(300), gp(110));
}

TprinterDialog::~TprinterDialog() = default;

void TprinterDialog::doLayout(plat::TObject*) {
    printerBox->setBounds(gp(4), gp(24), width() - gp(8), gp(20));
    landBox->setBounds(gp(4), gp(66), width() - gp(8), gp(16));
}

bool TprinterDialog::run(int32_t x, int32_t y) {
    names = print_.printerList();
    printerBox->clear();
    const std::string current = print_.getPrinterName();
    for (std::size_t i = 0; i < names.size(); ++i)
        printerBox->add(names[i], static_cast<int32_t>(i));
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == current)
            printerBox->setselid(static_cast<int32_t>(i));
    landBox->setchecked(print_.landscape());
    if (execute(x, y) != plat::ui::mrOk)
        return false;
    const int32_t id = printerBox->getselId();
    if (id >= 0 && static_cast<std::size_t>(id) < names.size())
        print_.setPrinterName(names[static_cast<std::size_t>(id)]);
    print_.setlandscape(landBox->fchecked);
    return true;
}

bool TprinterDialog::choose(TPrint& p) {
    TprinterDialog dlg(p);
    const TRect screen = plat::ui::screen().workAreaRect();
    return dlg.run(screen.left + (screen.width() - dlg.width()) / 2,
                   screen.top + (screen.height() - dlg.height()) / 2);
}

void TprinterDialog::paint() {
    TmodalControl::paint();
    plat::gfx::Canvas& c = canvas();
    c.font().setName(os ? os->fontname() : std::string("Open Sans"));
    c.font().setSize(os ? os->fontsize() : 8);
    c.font().setColor(0);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.textOut(gp(4), gp(48),
              word("print", "paper") + ": " + print_.papersize() + print_.papername());
}

} // namespace qv

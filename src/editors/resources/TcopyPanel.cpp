#include "editors/resources/TcopyPanel.h"

#include "controls/TfontPick.h"
#include "editors/TcopyRightPanel.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/gfx/Canvas.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace qv {

namespace {

constexpr const char* kSection = "preferences";

int32_t gp(double pixels) {
    return os ? os->gp(pixels) : static_cast<int32_t>(pixels);
}

std::string interfaceFont() {
    return os && !os->fontname().empty() ? os->fontname() : std::string("Arial");
}

} // namespace

TcopyPanel::TcopyPanel(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    if (auto* w = dynamic_cast<plat::ui::TWinControl*>(aowner))
        setParent(w);
    withBackground = true;
    colour = dlgColour;
    setBounds(0, 0, gp(250), gp(220));
    cp = new TcopyRightPanel(this);
    cp->setParent(this);
    cp->onChange = {this, &TcopyPanel::doClick};
    fs = new TfontSimple(this);
    fs->setParent(this);
    fs->onChange = {this, &TcopyPanel::doClick};
    onResize = {this, &TcopyPanel::doResize};
    // The first fill comes after the handlers are set, so it relies on loading_ to write nothing
    // back.
    doResize(this);
}

TcopyPanel::~TcopyPanel() {
    onResize = {};
    if (cp)
        cp->onChange = {};
    if (fs)
        fs->onChange = {};
}

void TcopyPanel::doResize(plat::TObject*) {
    const TQVini& s = r_base::settings();
    loading_ = true;
    cp->setBounds(0, gp(18), width(), gp(132));
    cp->setBarText(s.readString(kSection, "copyright messages", ""));
    fs->setBounds(gp(4), gp(150), std::max(width() - gp(4), 1),
                  std::max(height() - gp(4) - gp(150), gp(20)));
    fs->setname(s.readString(kSection, "copyright font", interfaceFont()));
    const std::string size = s.readString(kSection, "copyright font size", "2.7");
    char* end = nullptr;
    const double mm = std::strtod(size.c_str(), &end);
    // Text that is not a number, zero, a negative size and 1000 or more all fall back to 2.7:
    // "3.5" is used, "abc" and "0" are not. For "abc" strtod leaves end at the start of the text.
    fs->setSize(end != size.c_str() && mm > 0 && mm < 1000 ? mm : 2.7);
    loading_ = false;
}

void TcopyPanel::doClick(plat::TObject* sender) {
    if (loading_)
        return;
    TQVini& s = r_base::settings();
    if (sender == cp)
        s.writestring(kSection, "copyright messages", cp->getBarText());
    else if (sender == fs) {
        s.writestring(kSection, "copyright font", fs->fontname());
        s.writeFloatUK(kSection, "copyright font size", fs->sizeMM());
    }
}

void TcopyPanel::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setName(interfaceFont());
    c.font().setColor(0);
    c.textOut(0, gp(2), "  " + word("utility", "Default copyright text for new projects"));
}

} // namespace qv

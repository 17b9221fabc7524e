#include "editors/TlabelPage.h"

#include "controls/TcheckBox.h"
#include "controls/TcolourButton.h"
#include "controls/Tedit.h"
#include "controls/TfontPick.h"
#include "foundation/Tos.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "styles/TmicroLibrary.h"
#include "styles/r_fancyStyle.h"

#include <cmath>

namespace qv {

using namespace plat::ui;

namespace {

int32_t gp(double v) {
    return os ? os->gp(v) : plat::round32(v);
}
std::string word(const std::string& term) {
    return qv::word("style", term);
}

} // namespace

TlabelPage::TlabelPage(TComponent* aowner, int32_t fontGroup)
    : TQVcontrol(aowner), group(fontGroup) {
    withBackground = true;
    colour = 0xFFFFFF;
    fontPick = new TfontPick(this);
    fontPick->setParent(this);
    fontPick->onClick = {this, &TlabelPage::doClick};
    sizeEdit = new Tedit(this);
    sizeEdit->setParent(this);
    sizeEdit->leftCaption = word("size");
    sizeEdit->rightCaption = word("mm");
    sizeEdit->onChange = {this, &TlabelPage::doClick};
    colourBut = new TcolourButton(this);
    colourBut->setParent(this);
    colourBut->fcaption = word("colour");
    colourBut->setCaption(colourBut->fcaption);
    colourBut->onSelect = {this, &TlabelPage::doClick};
    auto box = [this](const char* caption) {
        auto* b = new TcheckBox(this);
        b->setParent(this);
        b->setColour(colour);
        b->setCaption(word(caption));
        b->onClick = {this, &TlabelPage::doClick};
        return b;
    };
    boldBox = box("bold");
    haloBox = box("halo");
    neverBox = box("never show");
    onResize = {this, &TlabelPage::doResize};
    setBounds(0, 0, gp(260), gp(150));
    setmli(nullptr);
}

TlabelPage::~TlabelPage() = default;

void TlabelPage::setmli(TmicroLibraryItem* entry) {
    mli = entry;
    filling = true;
    const bool on = mli != nullptr;
    for (TControl* c : std::initializer_list<TControl*>{fontPick, sizeEdit, colourBut, boldBox,
                                                        haloBox, neverBox})
        c->setEnabled(on);
    neverBox->setVisible(!hideneverBox);
    if (on) {
        fontPick->setname(r_fancyStyle::fontNameOfId(mli->getvalue(code(kFont))));
        sizeEdit->settext(Tos::DoubleToStringUK(2, mli->getvalue(code(kHeight)) / 100.0));
        colourBut->setcolour(static_cast<TColor>(mli->getvalue(code(kColour))), 100);
        boldBox->setchecked(mli->getvalue(code(kBold)) > 0);
        haloBox->setchecked(mli->getvalue(code(kHalo)) > 0);
        neverBox->setchecked(mli->getvalue(code(kHidden)) > 0);
    }
    filling = false;
    doResize(this);
}

void TlabelPage::set(int32_t offset, int32_t value) {
    mli->setvalue(code(offset), value);
    mli->changed = true;
    onchange.raise(this);
}

void TlabelPage::doClick(plat::TObject* sender) {
    if (filling || !mli)
        return;
    if (sender == fontPick) {
        set(kFont, r_fancyStyle::fontIdOfName(fontPick->fontname()));
    } else if (sender == sizeEdit) {
        double mm = 0;
        // A size that is not a positive finite number, or too big to store, is left alone.
        if (Tos::StrToDoubleUK(sizeEdit->gettext(), mm) && std::isfinite(mm) && mm > 0 && mm < 1e6)
            set(kHeight, plat::round32(mm * 100));
    } else if (sender == colourBut) {
        set(kColour, static_cast<int32_t>(colourBut->getcolI()));
    } else if (sender == boldBox) {
        set(kBold, boldBox->checked() ? 1 : 0);
    } else if (sender == haloBox) {
        set(kHalo, haloBox->checked() ? 1 : 0);
    } else if (sender == neverBox) {
        set(kHidden, neverBox->checked() ? 1 : 0);
    }
}

void TlabelPage::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.font().setName(os ? os->fontname() : std::string("Arial"));
    c.font().setSize(os ? os->fontsize() : 8);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setColor(sizeEdit->enabled() ? 0 : 0x808080);
    const int32_t y = sizeEdit->top() + (sizeEdit->height() - c.textHeight("Ag")) / 2;
    c.textOut(sizeEdit->left() - c.textWidth(sizeEdit->leftCaption) - gp(4), y,
              sizeEdit->leftCaption);
    c.textOut(sizeEdit->left() + sizeEdit->width() + gp(4), y, sizeEdit->rightCaption);
}

void TlabelPage::doResize(plat::TObject* /*sender*/) {
    const int32_t m = gp(6);
    const int32_t w = std::max(gp(60), clientWidth() - 2 * m);
    int32_t y = m;
    fontPick->setBounds(m, y, w, fontPick->height());
    y += fontPick->height() + m;
    const int32_t left = gp(40);
    sizeEdit->setBounds(m + left, y, gp(50), sizeEdit->height());
    colourBut->setBounds(m + left + gp(90), y, std::max(gp(40), w - left - gp(90)),
                         sizeEdit->height());
    y += sizeEdit->height() + m;
    boldBox->setBounds(m, y, boldBox->width(), boldBox->height());
    haloBox->setBounds(m + w / 2, y, haloBox->width(), haloBox->height());
    y += boldBox->height() + m;
    neverBox->setBounds(m, y, neverBox->width(), neverBox->height());
}

} // namespace qv

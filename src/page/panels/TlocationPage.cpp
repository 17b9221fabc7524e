/*
 * Edits the colour and line width stored in the bound box's map data. setP copies them into the
 * controls, and doClick writes a change back and then calls changed. Both look the map data up
 * again through fp, so a box without any is left alone.
 */
#include "page/panels/TlocationPage.h"

#include "controls/TcolourButton.h"
#include "controls/Tedit.h"
#include "foundation/TfontMan.h"
#include "page/Tmapdata.h"
#include "page/Tpageitem.h"
#include "page/panels/r_mapPages_p.h"
#include "page/panels/r_printPanels_p.h"

namespace qv {

using map_pages::readNumber;
using map_pages::upTo;
using print_panels::gp;

TlocationPage::TlocationPage(plat::ui::TComponent* aowner) : TboxPage(aowner) {
    setBounds(0, 0, gp(290), gp(80));
    colourBut = new TcolourButton(this);
    colourBut->setParent(this);
    colourBut->setCaption(word("print", "Colour"));
    colourBut->onSelect = {this, &TlocationPage::doClick};
    colourBut->setBounds(gp(110), gp(10), gp(100), gp(22));
    widEdit = new Tedit(this);
    widEdit->setParent(this);
    widEdit->delay = 1000;
    widEdit->settext("0.5");
    widEdit->onChange = {this, &TlocationPage::doClick};
    widEdit->setBounds(gp(110), gp(42), gp(50), gp(20));
    // Both stay disabled until setP binds a box that has map data.
    colourBut->setEnabled(false);
    widEdit->setEnabled(false);
}

void TlocationPage::setP(Tpageitem* item) {
    TboxPage::setP(item);
    Tmapdata* md = fp ? fp->mapData.get() : nullptr;
    colourBut->setEnabled(md != nullptr);
    widEdit->setEnabled(md != nullptr);
    // The controls keep the last box's values on show, but disabled.
    if (!md)
        return;
    colourBut->setcoli(md->locColour);
    widEdit->settext(upTo(2, md->locWidth));
}

// Handles both controls, told apart by sender. The value is stored before changed is called, so
// whatever that call reaches finds the new one.
void TlocationPage::doClick(plat::TObject* sender) {
    Tmapdata* md = fp ? fp->mapData.get() : nullptr;
    if (!md)
        return;
    if (sender == colourBut) {
        md->locColour = colourBut->getcolI();
        changed();
    } else if (sender == widEdit) {
        // A width that does not read, or is not above 0, leaves the box's width as it was.
        double v = 0;
        if (!readNumber(widEdit->gettext(), v) || v <= 0)
            return;
        md->locWidth = v;
        changed();
    }
}

void TlocationPage::paint() {
    TboxPage::paint();
    plat::gfx::Canvas& c = canvas();
    map_pages::captionFont(c);
    if (!fontman)
        return;
    // Captions are placed from the controls themselves and so follow them if they move.
    fontman->CaptionL(c, colourBut, word("print", "Colour"));
    fontman->CaptionL(c, widEdit, word("print", "Line width"));
    fontman->CaptionR(c, widEdit, "mm");
}

} // namespace qv

/*
 * Edits the grid settings of a map item directly in its map data. setP loads them into the
 * controls, and doClick writes back what the sending control stands for and then raises changed().
 * A gridStep of 0 means automatic spacing, so the automatic box and the spacing list share that
 * one field. The grid colour can be set from the font panel or from its own button, and doClick
 * passes it from one to the other.
 */
#include "page/panels/TgridPage.h"

#include "controls/TcheckBox.h"
#include "controls/TcolourButton.h"
#include "controls/TcomboBox.h"
#include "controls/TsliderLite.h"
#include "foundation/TfontMan.h"
#include "page/Tmapdata.h"
#include "page/Tpageitem.h"
#include "page/panels/TfontPanel.h"
#include "page/panels/r_mapPages_p.h"
#include "page/panels/r_printPanels_p.h"

#include <cmath>

namespace qv {

using print_panels::gp;

namespace {

// Shown while spacing is automatic and stored when that is switched off. It has to be one of the
// values from spacings(), or the list has no entry to select.
constexpr int32_t kDefaultStep = 1000;

} // namespace

// Yields 5, 10, 25, 50, 100, 250 and so on up to 10000. Each step doubles the value, except that a
// counter divisible by 3 multiplies by 2.5: at counter 3 the value 10 becomes 25, at 6 the value
// 100 becomes 250. The value after 10000 is 25000, which ends the loop.
std::vector<int32_t> TgridPage::spacings() {
    std::vector<int32_t> list;
    int32_t value = 5;
    for (int32_t counter = 2; value <= 10000; ++counter) {
        list.push_back(value);
        value = counter % 3 == 0 ? static_cast<int32_t>(std::nearbyint(value * 2.5)) : value * 2;
    }
    return list;
}

TgridPage::TgridPage(plat::ui::TComponent* aowner) : TboxPage(aowner) {
    setBounds(0, 0, gp(290), gp(300));
    fontPanel = new TfontPanel(this);
    fontPanel->setParent(this);
    // Has to be off before the panel's first layout, which would otherwise create the sample.
    fontPanel->withPreview = false;
    fontPanel->onchange = {this, &TgridPage::doClick};
    auto check = [this](const std::string& caption) {
        auto* c = new TcheckBox(this);
        c->setParent(this);
        c->setCaption(caption);
        c->onClick = {this, &TgridPage::doClick};
        return c;
    };
    auto colourButton = [this](const std::string& caption) {
        auto* b = new TcolourButton(this);
        b->setParent(this);
        b->setCaption(caption);
        b->onSelect = {this, &TgridPage::doClick};
        return b;
    };
    withBox = check(word("print", "show grid"));
    colourBut = colourButton(word("print", "grid colour"));
    opacityBox = new TsliderLite(this);
    opacityBox->setParent(this);
    opacityBox->min = 0;
    opacityBox->max = 100;
    opacityBox->setDec(0);
    opacityBox->units = "%";
    opacityBox->backColour = dlgColour;
    opacityBox->onChange = {this, &TgridPage::doClick};
    autoBox = check(word("print", "automatic grid spacing"));
    spaceBox = new TcomboBox(this);
    spaceBox->setParent(this);
    spaceBox->onClick = {this, &TgridPage::doClick};
    llcolourBut = colourButton(word("print", "lat/long font colour"));
    onResize = {this, &TgridPage::doResize};
}

void TgridPage::setP(Tpageitem* item) {
    fp = item;
    Tmapdata* md = fp ? fp->mapData.get() : nullptr;
    // No item, or an item without map data: the controls keep what they showed, and doClick
    // ignores them.
    if (!md) {
        invalidate();
        return;
    }
    // An empty stored name shows as the system font. It is written to the map data only when the
    // font panel reports a change.
    fontPanel->fontname = md->gridfontname.empty() ? Tmapdata::systemFontName() : md->gridfontname;
    fontPanel->size = md->gridfontht;
    fontPanel->colour = md->gridcolour;
    fontPanel->bold = md->gridbold;
    fontPanel->italic = md->griditalic;
    // Assigning the values above does not touch the panel's controls; this call loads them.
    fontPanel->doResize();
    // With collar types 3 to 5 the font panel is enabled and its own colour button sets the grid
    // colour, so the separate button is hidden. With other types it is the reverse. Type 5 alone
    // also enables the lat/long colour.
    const bool figures = md->collarType >= 3 && md->collarType <= 5;
    fontPanel->setEnable(figures);
    colourBut->setVisible(!figures);
    withBox->setchecked(md->withGrid);
    autoBox->setchecked(md->gridStep == 0);
    // The list may still be empty here, as doResize fills it, which is why doResize makes the same
    // selection again.
    spaceBox->setselid(md->gridStep == 0 ? kDefaultStep : md->gridStep);
    enableSpacing();
    opacityBox->setPos(md->gridOpacity);
    opacityBox->setEnable(md->withGrid);
    llcolourBut->setcoli(md->LLgridcolour);
    llcolourBut->setEnabled(md->collarType == 5);
    colourBut->setcoli(md->gridcolour);
    invalidate();
}

// The list needs the grid shown and automatic spacing off. The automatic box is set first because
// the next line reads its enabled state.
void TgridPage::enableSpacing() {
    autoBox->setEnabled(withBox->checked());
    spaceBox->setEnabled(autoBox->fenabled && !autoBox->checked() && withBox->checked());
}

void TgridPage::doClick(plat::TObject* sender) {
    Tmapdata* md = fp ? fp->mapData.get() : nullptr;
    if (!md)
        return;
    if (sender == fontPanel) {
        md->gridfontname = fontPanel->fontname;
        md->gridfontht = fontPanel->size;
        md->gridcolour = fontPanel->colour;
        md->gridbold = fontPanel->bold;
        md->griditalic = fontPanel->italic;
        colourBut->setcoli(md->gridcolour);
    } else if (sender == colourBut) {
        md->gridcolour = colourBut->getcolI();
        fontPanel->colour = md->gridcolour;
    } else if (sender == opacityBox) {
        md->gridOpacity = opacityBox->getPosi();
    } else if (sender == withBox) {
        md->withGrid = withBox->checked();
        opacityBox->setEnable(md->withGrid);
        enableSpacing();
        invalidate();
    } else if (sender == autoBox) {
        if (autoBox->checked()) {
            md->gridStep = 0;
        } else {
            // The step used before automatic spacing is not remembered: 250 becomes 0 when the box
            // is ticked and 1000 when it is cleared.
            md->gridStep = kDefaultStep;
            spaceBox->setselid(kDefaultStep);
        }
        enableSpacing();
        invalidate();
    } else if (sender == spaceBox) {
        // An id of 0 must not be stored, as it would mean automatic spacing while the box is
        // clear.
        if (spaceBox->getselId() <= 0)
            return;
        md->gridStep = spaceBox->getselId();
    } else if (sender == llcolourBut) {
        md->LLgridcolour = llcolourBut->getcolI();
    } else {
        return;
    }
    changed();
}

void TgridPage::doResize(plat::TObject*) {
    const int32_t w = width();
    // The rows below start from the panel's actual bottom, so they move with the height getheight
    // reports. The gp(20) above leaves room for the caption.
    fontPanel->setBounds(gp(4), gp(20), w - gp(8), fontPanel->getheight());
    int32_t y = fontPanel->top() + fontPanel->height() + gp(4);
    withBox->setBounds(gp(4), y, withBox->getNwidth(), gp(18));
    colourBut->setBounds(gp(104), y, colourBut->width(), gp(20));
    y += gp(28);
    // Takes the width right of the caption, never less than gp(40): unscaled, a page 290 wide
    // gives 290 - 8 - 104 = 178.
    opacityBox->setBounds(gp(104), y, std::max(gp(40), w - gp(8) - gp(104)), gp(12));
    y += gp(18);
    autoBox->setBounds(gp(16), y, autoBox->getNwidth(), gp(18));
    y += gp(18);
    spaceBox->setBounds(gp(100), y, gp(60), gp(20));
    y += gp(28);
    llcolourBut->setBounds(gp(4), y, llcolourBut->width(), gp(20));
    // Filled once, with each spacing as both text and id, so the selected id can be stored as
    // gridStep directly.
    if (spaceBox->count() == 0) {
        for (const int32_t v : spacings())
            spaceBox->add(std::to_string(v), v);
        if (fp && fp->mapData)
            spaceBox->setselid(fp->mapData->gridStep == 0 ? kDefaultStep : fp->mapData->gridStep);
        else
            spaceBox->setselid(kDefaultStep);
    }
}

void TgridPage::paint() {
    TboxPage::paint();
    plat::gfx::Canvas& c = canvas();
    map_pages::captionFont(c);
    if (!fontman)
        return;
    fontman->CaptionT(c, fontPanel, word("print", "grid font"));
    fontman->CaptionL(c, opacityBox, word("print", "grid line opacity"));
    fontman->CaptionL(c, spaceBox, word("print", "grid spacing"));
    fontman->CaptionR(c, spaceBox, "m");
}

} // namespace qv

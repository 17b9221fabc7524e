/*
 * Edits a set of text attributes that live in public values, with a control for each. doResize
 * carries the values to the controls while laying them out, and update carries the controls back
 * to the values. doClick runs update and then raises onchange, so a handler finds the values
 * current. An owner that assigns values must call doResize afterwards, or the next update
 * overwrites them with what the controls still show.
 */
#include "page/panels/TfontPanel.h"

#include "controls/TcheckBox.h"
#include "controls/TcolourButton.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TfontPick.h"
#include "controls/TfontPreview.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "page/Tmapdata.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"

namespace qv {

namespace {

// Without an os the measure is only rounded, not scaled.
int32_t gp(double v) {
    return os ? os->gp(v) : plat::round32(v);
}

} // namespace

TfontPanel::TfontPanel(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    fontname = Tmapdata::systemFontName();
    fp = new TfontPick(this);
    fp->setParent(this);
    fp->onClick = {this, &TfontPanel::doClick};
    boldBox = new TcheckBox(this);
    boldBox->setParent(this);
    boldBox->setCaption(word("style", "bold"));
    boldBox->setColour(dlgColour);
    boldBox->onClick = {this, &TfontPanel::doClick};
    italicBox = new TcheckBox(this);
    italicBox->setParent(this);
    italicBox->setCaption(word("style", "italic"));
    italicBox->setColour(dlgColour);
    italicBox->onClick = {this, &TfontPanel::doClick};
    colourBut = new TcolourButton(this);
    colourBut->setParent(this);
    colourBut->setCaption(word("style", "colour"));
    colourBut->onSelect = {this, &TfontPanel::doClick};
    sizeEdit = new Tedit(this);
    sizeEdit->setParent(this);
    // Unsigned decimals.
    sizeEdit->numeric = 4;
    sizeEdit->onChange = {this, &TfontPanel::doClick};
    hjustifyBox = new TcomboBox(this);
    hjustifyBox->setParent(this);
    hjustifyBox->onClick = {this, &TfontPanel::doClick};
    vJustifyBox = new TcomboBox(this);
    vJustifyBox->setParent(this);
    vJustifyBox->onClick = {this, &TfontPanel::doClick};
}

TfontPanel::~TfontPanel() = default;

// Must agree with the rows doResize lays out. With both justifications the height is 148 units,
// and without the name row 34 less, so 114; withVjustify counts only together with withJustify.
int32_t TfontPanel::getheight() const {
    int32_t h = gp(96);
    if (withJustify)
        h = withVjustify ? gp(148) : gp(124);
    return withName ? h : h - gp(34);
}

// Any resize also reloads the controls from the values, since doResize does both.
void TfontPanel::resize() {
    TQVcontrol::resize();
    doResize();
}

void TfontPanel::doResize() {
    const int32_t w = width();
    int32_t y = 0;
    if (withName) {
        fp->setVisible(true);
        fp->setBounds(0, 0, w, gp(24));
        y = gp(34);
    } else {
        fp->setVisible(false);
    }
    colourBut->setBounds(0, y, colourBut->width(), gp(20));
    sizeEdit->setBounds(w - gp(80), y, gp(45), gp(20));
    // Written by the counterpart of the parser update uses, os or UK style, so the text reads back
    // as the same kind of number. Change the two together.
    sizeEdit->settext(os ? os->DoubleToStr(2, size) : Tos::DoubleToStrUK(2, size));
    boldBox->setBounds(0, y + gp(24), boldBox->getNwidth(), gp(16));
    italicBox->setBounds(0, y + gp(24 + 18), italicBox->getNwidth(), gp(16));
    y += gp(24 + 18);
    colourBut->setcoli(colour);
    boldBox->setchecked(bold);
    italicBox->setchecked(italic);
    // Set even when the name row is hidden, because update reads the name back from this control
    // in either case.
    fp->setname(fontname);
    if (withJustify) {
        hjustifyBox->setVisible(true);
        hjustifyBox->setBounds(w / 2, y + gp(22), w / 2, gp(20));
        // Filled at the first layout only, so later ones add no duplicates. The number beside each
        // text is the id that setselid looks up and update stores: hJustify 2 shows "right
        // justify".
        if (hjustifyBox->count() == 0) {
            hjustifyBox->add(word("style", "left justify"), 0);
            hjustifyBox->add(word("style", "centre justify"), 6);
            hjustifyBox->add(word("style", "right justify"), 2);
            hjustifyBox->add(word("style", "fully justified"), 32);
        }
        hjustifyBox->setselid(hJustify);
        if (withVjustify) {
            vJustifyBox->setVisible(true);
            vJustifyBox->setBounds(w / 2, y + gp(22 + 24), w / 2, gp(20));
            if (vJustifyBox->count() == 0) {
                vJustifyBox->add(word("style", "top justify"), 0);
                vJustifyBox->add(word("style", "centre justify"), 6);
                vJustifyBox->add(word("style", "bottom justify"), 8);
            }
            vJustifyBox->setselid(vjustify);
        } else {
            vJustifyBox->setVisible(false);
        }
    } else {
        hjustifyBox->setVisible(false);
        vJustifyBox->setVisible(false);
    }
    if (withPreview) {
        if (!preview) {
            preview = new TfontPreview(this);
            preview->setParent(this);
        }
        // The sample fills the space right of the style boxes and below the size box, so both must
        // have been placed already.
        const int32_t left = 18 + italicBox->width();
        const int32_t top = sizeEdit->top() + sizeEdit->height() + 3;
        preview->setBounds(left, top, w - left, 40);
        refreshPreview();
    }
}

void TfontPanel::refreshPreview() {
    if (!preview)
        return;
    preview->backcolour = dlgColour;
    preview->fontname = fontname;
    preview->sizemm = size;
    preview->bold = bold;
    preview->italic = italic;
    preview->colour = colour;
    preview->refresh();
}

void TfontPanel::update() {
    bold = boldBox->checked();
    italic = italicBox->checked();
    // An empty name from the picker leaves the present font in force.
    if (!fp->fontname().empty())
        fontname = fp->fontname();
    double v = 0;
    const bool ok =
        os ? os->StrToDouble(sizeEdit->gettext(), v) : Tos::StrToDoubleUK(sizeEdit->gettext(), v);
    // Text that is no number, or a size under the minimum, leaves the last good size in place.
    // With size at 2.5, "0.5" parses but is below 0.7 and 2.5 stays, while "3" is taken. The text
    // itself is not corrected until the next layout.
    if (ok && v >= minimumSize)
        size = v;
    if (withJustify) {
        // A negative id leaves the stored justification unchanged.
        if (hjustifyBox->getselId() >= 0)
            hJustify = hjustifyBox->getselId();
        if (withVjustify && vJustifyBox->getselId() >= 0)
            vjustify = vJustifyBox->getselId();
    }
    colour = colourBut->getcolI();
    if (withPreview)
        refreshPreview();
    TQVcontrol::update();
}

// The handler gets the panel as sender, not the control that was used, so an owner has one sender
// to test for and reads the values from it.
void TfontPanel::doClick(plat::TObject*) {
    update();
    if (onchange)
        onchange(this);
}

void TfontPanel::setEnable(bool value) {
    setEnabled(value);
    fp->setEnabled(value);
    boldBox->setEnabled(value);
    italicBox->setEnabled(value);
    colourBut->setEnabled(value);
    sizeEdit->setEnabled(value);
    hjustifyBox->setEnabled(value);
    if (withVjustify)
        vJustifyBox->setEnabled(value);
    if (preview)
        preview->setenable(value);
    fenabled = value;
}

void TfontPanel::paint() {
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(dlgColour);
    c.fillRect(clientRect());
    // The background is already filled, so without a font manager the panel still paints, only
    // without captions.
    if (!fontman)
        return;
    c.font().setName(os && !os->fontname().empty() ? os->fontname() : std::string("Arial"));
    c.font().setSize(os ? os->fontsize() : 8);
    fontman->CaptionL(c, sizeEdit, word("general", "size"));
    fontman->CaptionR(c, sizeEdit, "mm");
    // Hidden boxes get no caption, which would otherwise stand alone in the panel.
    if (hjustifyBox->visible())
        fontman->CaptionL(c, hjustifyBox, word("general", "horizontal justification"));
    if (vJustifyBox->visible())
        fontman->CaptionL(c, vJustifyBox, word("general", "vertical justification"));
}

} // namespace qv

/*
 * Runs a modal form around three linked controls: a font chooser, a combo of that font's
 * characters and an OK button. Both constructors record a screen rectangle and hand over to init,
 * which builds and wires the controls; execute then fills the combo and runs the modal loop. A
 * click in the font chooser refills the combo, and a click in the combo stores its code in ch,
 * which also decides what is selected after the next refill. The combo rows, the title strip and
 * the close cross are drawn here by hand, with mouse handlers standing in for a real title bar.
 */
#include "controls/TPopFontChar.h"

#include "bitmap/TosDraw.h"
#include "controls/TPopList2.h"
#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/TfontPick.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/ListBox.h"

namespace qv {

namespace {

constexpr TColor kStrip = 0x500000;

// Scales a design length through os; without os the length is only rounded, so 16 stays 16 pixels.
int32_t gp(double v) {
    return os ? os->gp(v) : plat::round32(v);
}
std::string uiFont() {
    return os && !os->fontname().empty() ? os->fontname() : std::string("Arial");
}

} // namespace

// A point becomes an empty rectangle, so the placement below it in init and the one to its right
// in execute both start at exactly (x, y).
TPopFontChar::TPopFontChar(int32_t x, int32_t y) : plat::ui::TForm(nullptr) {
    t = TRect{x, y, x, y};
    init();
}

TPopFontChar::TPopFontChar(const plat::ui::TControl& anchor) : plat::ui::TForm(nullptr) {
    t = screenRectOf(anchor);
    init();
}

TPopFontChar::~TPopFontChar() = default;

int32_t TPopFontChar::strip() const {
    return gp(16);
}

// The hot area is the strip's rightmost square: with a width of 300 and a strip of 16 it takes x
// from 285 and y up to 15. It has to agree with where paint puts the cross.
bool TPopFontChar::inCross(int32_t x, int32_t y) const {
    return x > width() - strip() && y < strip();
}

void TPopFontChar::init() {
    caption = word("styles", "Pick character");
    setVisible(false);
    setBorderStyle(plat::ui::TFormBorderStyle::bsNone);
    setFormStyle(plat::ui::TFormStyle::fsStayOnTop);
    setColor(dlgColour);
    // Opens under the rectangle's bottom left corner; execute moves the form if totheright is set.
    setBounds(t.left, t.bottom, gp(300), gp(150));
    // Leaves a margin of 4 unscaled pixels on either side of the font chooser.
    const int32_t w = width() - 8;
    fp = new TfontPick(this);
    fp->setParent(this);
    fp->setBounds(4, gp(20), w, gp(30));
    fp->onClick = {this, &TPopFontChar::doclick};
    fp->setname("Arial");
    boldBox = new TcheckBox(this);
    boldBox->setParent(this);
    boldBox->setCaption(word("styles", "bold"));
    boldBox->setBounds(4, gp(56), w / 2, gp(16));
    boldBox->onClick = {this, &TPopFontChar::doclick};
    italicBox = new TcheckBox(this);
    italicBox->setParent(this);
    italicBox->setCaption(word("styles", "italic"));
    italicBox->setBounds(w / 2, gp(56), w / 2 - 2, gp(16));
    italicBox->onClick = {this, &TPopFontChar::doclick};
    charBox = new TcomboBox(this);
    charBox->setParent(this);
    charBox->setBounds(w / 2, gp(80), gp(149), gp(30));
    charBox->setItemHeight(gp(28));
    charBox->onDrawItem = {this, &TPopFontChar::doDrawItem};
    charBox->onClick = {this, &TPopFontChar::doclick};
    okBut = new TQVbutton(this);
    okBut->setParent(this);
    okBut->setCaption(word("general", "OK"));
    // The button's modal result ends showModal with mrOk, the one value execute reports as true.
    okBut->modalResult = plat::ui::mrOk;
    okBut->setBounds(width() - okBut->width() - 4, height() - gp(24), okBut->width(), gp(20));
    onMouseUp = {this, &TPopFontChar::doMouseUp};
    onMouseMove = {this, &TPopFontChar::doMouseMove};
}

// Rebuilds the combo for the chooser's current font. The codes come from fontman->charsInFont, so
// CharactersInFont must have run on a canvas with that font selected before the loop reads them.
void TPopFontChar::refreshFont() {
    charBox->items().clear();
    if (!fontman)
        return;
    plat::gfx::Canvas& c = fontman->refCanvas(fp->fontname(), 12);
    c.font().setName(fp->fontname());
    fontman->CharactersInFont(c);
    int32_t at = -1;
    for (const int32_t code : fontman->charsInFont) {
        std::string text;
        plat::appendUtf8(text, static_cast<char32_t>(code));
        // The code is stored as the row's id, which lets doclick and doDrawItem get it back
        // without parsing the row's text.
        const int32_t i = charBox->add(text, code);
        if (code == ch)
            at = i;
    }
    if (charBox->items().count() == 0)
        return;
    charBox->setIndex(at >= 0 ? at : 0);
    // Read back from the combo because the first row may have been chosen instead: if ch was 65
    // and the new font starts at 33 without having 65, ch becomes 33.
    ch = static_cast<char16_t>(charBox->getselId());
}

// Shared click handler; the sender tells the cases apart. The bold and italic boxes also arrive
// here but need no action, and a negative id leaves ch alone.
void TPopFontChar::doclick(plat::TObject* sender) {
    if (sender == fp)
        refreshFont();
    else if (sender == charBox && charBox->getselId() >= 0)
        ch = static_cast<char16_t>(charBox->getselId());
}

// Draws one row as the glyph in the chosen font followed by its code in the interface font.
void TPopFontChar::doDrawItem(plat::ui::TWinControl* /*control*/, int32_t index, TRect rect,
                              uint16_t /*state*/) {
    plat::gfx::Canvas& c = charBox->canvas();
    c.font().setName(uiFont());
    c.font().setSize(os ? os->fontsize() : 8);
    TColor back = 0xFFFFFF;
    TColor text = 0;
    if (!charBox->enabled()) {
        back = 0xDCDCDC;
        text = 0x808080;
    }
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(back);
    c.fillRect(rect);
    const int32_t code = charBox->getID(index);
    c.font().setColor(text);
    // A clear brush keeps the text from painting its own background over the filled row; the solid
    // style is put back at the end for later drawing.
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    const int32_t cy = (rect.top + rect.bottom) / 2;
    if (fontman)
        fontman->VCentredText(c, rect.left + 64, cy, std::to_string(code));
    std::string glyph;
    plat::appendUtf8(glyph, static_cast<char32_t>(code));
    c.font().setName(fp->fontname());
    c.font().setSize(gp(18));
    c.font().setColor(0);
    // Measured only after the glyph's font and size are set. A glyph 20 pixels wide starts at 32 -
    // 10 = 22, so its middle stays 32 pixels from the row's left edge, clear of the code at 64.
    const int32_t gw = c.textWidth(glyph);
    if (fontman)
        fontman->VCentredText(c, rect.left + 32 - gw / 2, cy, glyph);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

void TPopFontChar::doMouseUp(plat::TObject* /*sender*/, plat::ui::TMouseButton /*button*/,
                             plat::ui::TShiftState /*shift*/, int32_t x, int32_t y) {
    if (inCross(x, y))
        setModalResult(plat::ui::mrCancel);
}

void TPopFontChar::doMouseMove(plat::TObject* /*sender*/, plat::ui::TShiftState /*shift*/,
                               int32_t x, int32_t y) {
    setCursor(inCross(x, y) ? plat::ui::crHandPoint : plat::ui::crDefault);
}

bool TPopFontChar::execute() {
    // Filled here rather than in init, so a ch or font set between construction and this call is
    // taken into account.
    refreshFont();
    if (totheright)
        setBounds(t.right, t.top, width(), height());
    return showModal() == plat::ui::mrOk;
}

void TPopFontChar::paint() {
    plat::gfx::Canvas& c = canvas();
    const TRect r = clientRect();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(color());
    c.pen().setColor(dlgColour);
    c.rectangle(r);
    c.brush().setColor(kStrip);
    // Inset by one pixel so the strip does not cover the frame just drawn.
    c.fillRect(TRect{1, 1, r.right - 1, strip()});
    c.font().setColor(0xFFFFFF);
    // Receives the rectangle from drawCloseCross but is not used further; clicks are tested by
    // inCross.
    TRect hit;
    TosDraw::drawCloseCross(c, TRect{0, 0, r.right, strip()}, hit);
    if (fontman) {
        c.font().setName(uiFont());
        c.font().setSize(os ? os->fontsize() : 8);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        fontman->VCentredText(c, 4, strip() / 2, caption);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    }
}

} // namespace qv

/*
 * Lets the user edit the symbol part of a style: which symbol is drawn, its colour, size and
 * spacing, the character of a font symbol and the point at which the symbol is inserted. Values
 * are stored under numeric keys and belong to a library entry, an array of entries or a map
 * object. updatevalues carries them into the controls; doClick takes a control's change back to
 * the store and then calls changed(). The insertion control holds a binding of its own, so
 * Updateinsertion has to hand it the page's binding before its picture can follow. Controls that a
 * group does not use stay null and are tested before use.
 */
#include "editors/TsymbolPage.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TcheckBox.h"
#include "controls/TcolourButton.h"
#include "controls/TcomboBox.h"
#include "controls/TfontPick.h"
#include "controls/TsliderLite.h"
#include "controls/TwaitCursor.h"
#include "editors/r_styleEdit2_p.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_colour.h"
#include "objects/Tgob.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/TStringList.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "styles/TmicroSymbols.h"
#include "styles/r_fancyStyle.h"
#include "symbols/TcustomSymbols.h"
#include "symbols/TsymbolElements.h"

#include <cmath>

namespace qv {

using r_styleEdit2::gp;
using r_styleEdit2::styles;

namespace {

// The symbol code whose first element takes its font and character from the style instead of from
// its own definition.
constexpr int32_t kFontSymbol = 15;
// Choosing this code disables size, spacing, colour and the other symbol settings in
// updateButtons.
constexpr int32_t kNoSymbol = 1000;
// Not a symbol itself: the code to draw is then the one stored under key 8113.
constexpr int32_t kCustom = 999;

// Gives the UTF-8 text of one code point: 65 becomes "A", 0x20AC becomes three bytes. Zero,
// negative codes and codes above 0x10FFFF give an empty string, so an unset character draws
// nothing.
std::string characterText(int32_t code) {
    std::string s;
    if (code > 0 && code <= 0x10FFFF)
        plat::appendUtf8(s, static_cast<char32_t>(code));
    return s;
}

// Falls back to Arial both when os does not exist yet and when its font name is empty, so callers
// can pass the result straight to a canvas.
std::string interfaceFont() {
    return os && !os->fontname().empty() ? os->fontname() : std::string("Arial");
}

} // namespace

// ---- insertion control

TinsertionControl::TinsertionControl(plat::ui::TComponent* aowner, int32_t aoffset)
    : TQVcontrol(aowner), offset(aoffset), picture(std::make_unique<TcanvasBitmap>(1, 1)) {
    // The picture starts as a single pixel; redraw gives it the size of the client area.
    setBounds(0, 0, gp(100), gp(100));
}

TinsertionControl::~TinsertionControl() = default;

// An entry may hold other values even when the same symbol is shown, so the picture is rebuilt on
// each call, as in setgob.
void TinsertionControl::setmli(TmicroLibraryItem* entry) {
    bindEntry(entry);
    redraw();
}

// Unlike the other two setters, this one rebuilds the picture only when bindArray returns true.
void TinsertionControl::setMicroArray(TmicroArray* entries) {
    if (bindArray(entries))
        redraw();
}

void TinsertionControl::setgob(Tgob* object) {
    bindObject(object);
    redraw();
}

// Rebuilds the cached picture: white ground, symbol and caption. The marker of the insertion point
// is left to paint, so moving the point needs only invalidate(). Without a binding the code is 0
// and no symbol is looked up.
void TinsertionControl::redraw() {
    symbolCode = 0;
    if (bound()) {
        symbolCode = getValue(8101 + offset);
        if (symbolCode == kCustom)
            symbolCode = getValue(8113 + offset);
    }
    // The client area can be empty while the control is being laid out; the bitmap is kept at one
    // pixel or more each way.
    const int32_t W = std::max(1, clientWidth());
    const int32_t H = std::max(1, clientHeight());
    picture->setSize(W, H);
    picture->fill(0xFFFFFF);
    plat::gfx::Canvas& c = picture->canvas();
    TsymbolElements* sym =
        bound() && ms && ms->fsymbols ? ms->fsymbols->getSymbol(symbolCode) : nullptr;
    if (sym) {
        TmicroSymbols& symbols = *ms->fsymbols;
        // A font symbol is drawn with the style's font and character.
        TelementRec* first = symbolCode == kFontSymbol ? sym->getitem(0) : nullptr;
        // The element belongs to the shared symbol set, not to this control. Its font and text are
        // therefore replaced only for the one DrawSymbol call and put back afterwards; otherwise
        // other users of the symbol would show this style's character.
        std::string oldFont;
        std::string oldText;
        if (first) {
            oldFont = first->fontname;
            oldText = first->textstr;
            first->fontname = r_fancyStyle::fontNameOfId(getValue(8106 + offset));
            first->textstr = characterText(getValue(8110 + offset));
        }
        // Also shared state: the override is switched off so that the two greys passed below are
        // used as for other callers, and the earlier setting is restored after drawing.
        const bool oldOverride = symbols.overrideColours;
        symbols.overrideColours = false;
        // The size is H / 1.2, which is 200 / 240 of the height. This matches paint and mouseDown,
        // where the control spans 240 units from -120 to 120, so the marker lies on the right spot
        // of the symbol.
        symbols.DrawSymbol(c, W / 2, H / 2, plat::round32(H / 1.2), plat::round32(H / 24.0),
                           0xD2D2D2, 0xDCDCDC, 0.0, sym);
        symbols.overrideColours = oldOverride;
        if (first) {
            first->fontname = oldFont;
            first->textstr = oldText;
        }
    }
    c.font().setName(interfaceFont());
    c.font().setSize(os ? os->fontsize() : 8);
    c.font().setColor(0);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.textOut(4, 4, styles("Insertion point"));
    invalidate();
}

void TinsertionControl::resize() {
    TQVcontrol::resize();
    redraw();
}

// Copies the cached picture and lays the marker over it, so the marker follows the stored values
// at every repaint.
void TinsertionControl::paint() {
    plat::gfx::Canvas& c = canvas();
    picture->drawTo(c, 0, 0);
    if (!bound())
        return;
    const int32_t W = clientWidth();
    const int32_t H = clientHeight();
    const double x = getValue(8114 + offset);
    const double y = getValue(8115 + offset);
    // Maps -120..120 to the control's width, with y turned to point upwards. At W = 240 a stored x
    // of 60 gives (0.5 + 1) * 120 = pixel 180; a stored 0 gives the middle.
    const int32_t px = plat::round32((x / 120.0 + 1) * W / 2);
    const int32_t py = plat::round32((1 - y / 120.0) * H / 2);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(0x00FFFF);
    c.pen().setColor(0x00FFFF);
    c.ellipse(px - 4, py - 4, px + 5, py + 5);
}

// Puts the insertion point where the mouse was pressed. Both values are stored before onChange is
// raised, because the listener may read them at once.
void TinsertionControl::mouseDown(plat::ui::TMouseButton button, plat::ui::TShiftState shift,
                                  int32_t x, int32_t y) {
    TQVcontrol::mouseDown(button, shift, x, y);
    if (!bound())
        return;
    const double W = clientWidth();
    const double H = clientHeight();
    if (W <= 0 || H <= 0)
        return;
    // The inverse of the mapping in paint: at W = 240 pixel 180 gives (180 - 120) / 100 * 100 =
    // 60. The two formulas must be changed together, or the marker jumps away from the pointer.
    setValue(8114 + offset, plat::round32((x - W / 2) / (W / 2.4) * 100));
    setValue(8115 + offset, plat::round32((H / 2 - y) / (H / 2.4) * 100));
    invalidate();
    onChange.raise(this);
}

// ---- symbol page

TsymbolPage::TsymbolPage(plat::ui::TComponent* aowner, int32_t agroup)
    : TstylePropertyPage(aowner), group(agroup) {
    // All controls share doClick, which tells them apart by the sender.
    const plat::TNotifyEvent click{this, &TsymbolPage::doClick};
    const plat::ui::TDrawItemEvent draw{this, &TsymbolPage::dodrawItem};
    symbolList = makeCombo(click, 16);
    symbolList->setItemHeight(gp(24));
    symbolList->onDrawItem = draw;
    addCaption(symbolList, styles("Symbol style"), Side::above);
    symbolColour = makeColourButton(click, styles("Colour"));
    // The button can also mean "no colour", held as -1; dodrawItem then draws the list items in
    // black.
    symbolColour->withNoColour = true;
    symbolColour->setcolour(-1, 100);
    size = makeSlider(click, 0.4, 15, 1, 0.2, "mm", false, styles("Size"));
    if (group != 8101 && group != 5101) {
        spacing = makeSlider(click, 1, 50, 1, 0.2, "mm", true, styles("Spacing"));
    }
    if (group == 4101) {
        randomness = makeSlider(click, 0, 100, 0, 1, "%", false, styles("Randomness"));
        squareBox = makeBox(click, styles("Square spacing"));
    }
    if (group == 5101) {
        mix = makeSlider(click, 0, 100, 0, 1, "%", false, styles("Proportion of mix"));
    }
    if (isFill()) {
        trim = makeCombo(click);
        trim->add(styles("trim symbols to boundary"), 0);
        trim->add(styles("let symbols spill over boundary"), 1);
        trim->add(styles("wholly contained symbols only"), 2);
        addCaption(trim, styles("symbol trimming at boundaries"), Side::left);
    }
    rotation = makeSlider(click, -180, 180, 0, 1, "\u00B0", false, styles("Rotation"));
    fontPick = new TfontPick(this);
    fontPick->setParent(this);
    fontPick->onClick = click;
    addCaption(fontPick, styles("Font for font symbol"), Side::above);
    // Item ids are the character codes themselves, so a selected id can be stored without a
    // lookup.
    charList = makeCombo(click, 16);
    charList->setItemHeight(gp(24));
    charList->onDrawItem = draw;
    addCaption(charList, styles("Character"), Side::left);
    if (isLine()) {
        alignment = makeCombo(click);
        alignment->add(styles("upright"), 0);
        alignment->add(styles("vertical axis follows line"), 1);
        alignment->add(styles("horizontal axis follows line"), 2);
        addCaption(alignment, styles("Symbol alignment"), Side::above);
    }
    if (group == 18101) {
        spacingType = makeCombo(click);
        spacingType->add(styles("evenly spaced"), 0);
        spacingType->add(styles("symbols at vertices"), 1);
        spacingType->add(styles("randomnly spaced"), 100);
        addCaption(spacingType, styles("Spacing type"), Side::above);
    }
    if (!isFill()) {
        insertionControl = new TinsertionControl(this, offset());
        insertionControl->setParent(this);
        insertionControl->onChange = click;
    }
    // The group decides which of these exist, hence the null test.
    for (TsliderLite* s : {size, spacing, randomness, mix, rotation})
        if (s)
            s->rightMargin = gp(40);
    // Connected only after the controls are made, because doResize places symbolList, rotation,
    // fontPick and others without testing them for null.
    onResize = {this, &TsymbolPage::doResize};
    setBounds(0, 0, gp(340), gp(420));
}

TsymbolPage::~TsymbolPage() = default;

// Refills the symbol list from the bound style's symbols and selects the stored one. Without a
// style or symbols the list stays empty, which makes updatevalues try again on its next call.
void TsymbolPage::reenter() {
    symbolList->clear();
    if (!ms || !ms->fsymbols)
        return;
    if (ms->microLibrary)
        ms->fsymbols->StyleSetSymbols = ms->microLibrary->getSSS();
    // The tag that comes with a name is the symbol's code; it becomes the item id that
    // selectSymbol searches for and doClick stores.
    plat::TStringList names;
    ms->fsymbols->getSymbolNames(names, true, true);
    for (int32_t i = 0; i < names.count(); ++i)
        symbolList->add(names.strings(i), static_cast<int32_t>(names.tag(i)));
    // When the bound entries differ there is no single code to select, so the selection is left
    // alone.
    if (!isVarious(code(8101)))
        selectSymbol(getValue(code(8101)));
    if (trim)
        trim->setselid(getValue(621));
    if (mix)
        mix->setPos(getValue(623));
}

// Selects the first item with this code. Only the display changes; nothing is written to the
// style.
void TsymbolPage::selectSymbol(int32_t symbol) {
    for (int32_t i = 0; i < symbolList->count(); ++i)
        if (symbolList->getID(i) == symbol) {
            symbolList->setIndex(i);
            return;
        }
    // A code the list lacks shows the second item; the style keeps its code.
    symbolList->setIndex(symbolList->count() > 1 ? 1 : -1);
}

// Sets the slider limits for ground metres or paper millimetres: size ends at 150 m or 15 mm,
// spacing at 250 m or 50 mm. The lower limits are the same numbers in both units.
void TsymbolPage::doUnits(bool on) {
    setRange(*size, 0.4, on ? 150 : 15, 1, 0.2, on ? "m" : "mm", on, on);
    if (spacing)
        setRange(*spacing, 1, on ? 250 : 50, 1, 0.2, on ? "m" : "mm", true, on);
}

// Fills the character list from the chosen font and selects the stored character. If there is no
// font manager the list stays empty and the stored character is kept.
void TsymbolPage::refreshFont() {
    TwaitCursor wait;
    charList->clear();
    plat::gfx::Canvas& c = canvas();
    // CharactersInFont is given only the canvas, so the font must be selected on it first; the
    // interface font is put back once the characters are read.
    c.font().setName(fontPick->fontname().empty() ? std::string("Arial") : fontPick->fontname());
    if (fontman) {
        fontman->CharactersInFont(c);
        for (int32_t code : fontman->charsInFont)
            charList->add(characterText(code), code);
    }
    c.font().setName(interfaceFont());
    // Read after the list is filled, because ids can only be compared with the characters this
    // font really has.
    const int32_t stored = getValue(code(8110));
    for (int32_t i = 0; i < charList->count(); ++i)
        if (charList->getID(i) == stored) {
            charList->setIndex(i);
            return;
        }
    if (charList->count() == 0)
        return;
    // The stored character is not in the font: its first character takes its place.
    charList->setIndex(0);
    // Written directly to the entry or object, without the changed() call that ends doClick. With
    // neither bound, only the list shows the replacement.
    if (mli)
        mli->setvalue(code(8110), charList->getID(0));
    else if (gob && ms)
        ms->setvalue(*gob, code(8110), charList->getID(0));
}

void TsymbolPage::showBinding(bool entryBinding) {
    // Only an entry of its own sets the slider ranges; the others switch unit captions.
    if (entryBinding)
        doUnits(onGround());
    // Layout comes before the values because the rotation row is given room only while an object
    // is bound.
    doResize(this);
    updatevalues();
}

// Loads every control from the stored values. Where the bound entries disagree the control is
// marked as various instead of showing one of the values.
void TsymbolPage::updatevalues() {
    // The list is filled here only while it is empty; a changed symbol set needs a call of
    // reenter.
    if (symbolList->count() == 0)
        reenter();
    const bool symbolVarious = isVarious(code(8101));
    const bool fontVarious = isVarious(code(8106));
    symbolList->setVarious(symbolVarious);
    fontPick->setVarious(fontVarious);
    // Differing fonts make the character undefined too, since the list can show the characters of
    // one font only.
    charList->setVarious(fontVarious || isVarious(code(8110)));
    if (!symbolVarious)
        selectSymbol(getValue(code(8101)));
    if (!fontVarious) {
        fontPick->setname(r_fancyStyle::fontNameOfId(getValue(code(8106))));
        // Listing a font's characters is done only when the font symbol is in use. It may replace
        // a character the font lacks, so the selection below reads the stored value again.
        if (getValue(code(8101)) == kFontSymbol)
            refreshFont();
        if (!isVarious(code(8110)))
            charList->setselid(getValue(code(8110)));
    }
    const std::string units = onGround() ? "m" : "mm";
    size->units = units;
    if (spacing)
        spacing->units = units;
    // Sizes are held in hundredths: a stored 250 shows as 2.5.
    loadSlider(*size, code(8102), 100);
    loadColour(*symbolColour, code(8105));
    // An object's own rotation is a plain number of degrees in textrotation, whereas the style's
    // is stored in hundredths under 8104.
    if (gob) {
        rotation->setVarious(false);
        rotation->setPos(gob->textrotation);
    } else {
        loadSlider(*rotation, code(8104), 100);
    }
    if (alignment)
        loadCombo(*alignment, code(8111));
    if (spacingType)
        loadCombo(*spacingType, code(8116));
    if (spacing)
        loadSlider(*spacing, code(8103), 100);
    if (randomness)
        loadSlider(*randomness, code(8112), 1);
    if (squareBox)
        loadBox(*squareBox, 620);
    if (trim)
        trim->setselid(getValue(621));
    if (mix)
        mix->setPos(getValue(623));
    Updateinsertion();
    updateButtons();
}

// Passes the page's binding to the insertion control. An array goes before an entry and an entry
// before an object; gob may be null, which is passed on as it is.
void TsymbolPage::Updateinsertion() {
    if (!insertionControl)
        return;
    // Must come first: the setters below redraw at once and look the symbol up through ms.
    insertionControl->ms = ms;
    if (microArray)
        insertionControl->setMicroArray(microArray);
    else if (mli)
        insertionControl->setmli(mli);
    else
        insertionControl->setgob(gob);
}

// Enables what applies to the stored symbol: code 1000 turns the general settings off, and only
// code 15 turns the font and character lists on. mix and trim are not touched here.
void TsymbolPage::updateButtons() {
    const int32_t s = getValue(code(8101));
    const bool on = s != kNoSymbol;
    for (plat::ui::TControl* c : std::initializer_list<plat::ui::TControl*>{
             size, spacing, randomness, squareBox, rotation, alignment, spacingType, symbolColour})
        if (c)
            enable(c, on);
    enable(fontPick, s == kFontSymbol);
    enable(charList, s == kFontSymbol);
    invalidate();
}

// Stores the selected character and shows it in the insertion picture; without a selection the
// stored value stays.
void TsymbolPage::chooseCharacter() {
    if (charList->getIndex() < 0)
        return;
    setValue(code(8110), charList->getselId());
    Updateinsertion();
}

// Stores the change of whichever control sent it. Branches that end normally reach changed() at
// the bottom; a refused value, a rotation without an object or an unknown sender returns early and
// reports no change.
void TsymbolPage::doClick(plat::TObject* sender) {
    if (sender == symbolList) {
        const int32_t c = symbolList->getselId();
        if (insertionControl) {
            // A code without a definition (as "no symbol" may be) has its point at the centre.
            TsymbolElements* sym = ms && ms->fsymbols ? ms->fsymbols->getSymbol(c) : nullptr;
            // A newly picked symbol brings its own insertion point, which replaces one set by hand
            // earlier.
            setValue(code(8114), sym ? plat::round32(sym->insertx) : 0);
            setValue(code(8115), sym ? plat::round32(sym->inserty) : 0);
        }
        setValue(code(8101), c);
        // A font symbol needs a character to draw. If none is selected, the list is filled when
        // empty and its first character is stored.
        if (c == kFontSymbol && charList->getIndex() < 0) {
            if (charList->count() == 0)
                refreshFont();
            if (charList->count() > 0) {
                charList->setIndex(0);
                chooseCharacter();
            }
        }
        Updateinsertion();
        updateButtons();
        updatevalues();
    } else if (sender == size || sender == spacing) {
        auto* s = static_cast<TsliderLite*>(sender);
        const int32_t k = code(s == size ? 8102 : 8103);
        if (!setHundredths(k, s->getPos())) {
            // The value was refused, so the slider goes back to the stored one: 150 in the store
            // returns it to 1.5.
            s->setPos(getValue(k) / 100.0);
            return;
        }
    } else if (randomness && sender == randomness) {
        setValue(code(8112), randomness->getPosi());
    } else if (squareBox && sender == squareBox) {
        setValue(620, squareBox->checked() ? 1 : 0);
    } else if (mix && sender == mix) {
        setValue(623, mix->getPosi());
    } else if (trim && sender == trim) {
        setValue(621, trim->getselId());
    } else if (alignment && sender == alignment) {
        setValue(code(8111), alignment->getselId());
    } else if (spacingType && sender == spacingType) {
        setValue(code(8116), spacingType->getselId());
    } else if (sender == symbolColour) {
        setValue(code(8105), static_cast<int32_t>(symbolColour->getcolI()));
        // Both lists draw their items in this colour and have to be repainted.
        symbolList->invalidate();
        charList->invalidate();
    } else if (sender == rotation) {
        // Only an object's own rotation is edited here.
        if (!gob)
            return;
        gob->textrotation = rotation->getPos();
    } else if (sender == fontPick) {
        setValue(code(8106), r_fancyStyle::fontIdOfName(fontPick->fontname()));
        // The new font must be stored first, since the insertion picture reads font and character
        // from the store; refreshFont may also exchange the character.
        refreshFont();
        Updateinsertion();
    } else if (sender == charList) {
        chooseCharacter();
    } else if (sender == insertionControl) {
        // The control has already stored its point; the page only passes the event on with the
        // control as sender.
        onchange.raise(insertionControl);
    } else {
        return;
    }
    changed();
    if (previewBox.width() > 0)
        invalidate();
}

// Draws one row of either list. Rows of the character list show the glyph and its code; rows of
// the symbol list show the symbol and its name.
void TsymbolPage::dodrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                             plat::ui::TOwnerDrawState state) {
    auto* combo = dynamic_cast<TcomboBox*>(control);
    if (!combo)
        return;
    plat::gfx::Canvas& c = combo->canvas();
    const bool disabled = !combo->fenabled;
    const bool selected = (state & plat::ui::odSelected) != 0;
    const TColor ink = symbolColour->getcolI() < 0 ? TColor{0} : symbolColour->getcolI();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(disabled ? 0xDCDCDC : 0xFFFFFF);
    c.fillRect(rect);
    // Such an index has no item behind it, as with an empty selection; the row is left as plain
    // background.
    if (index < 0 || index >= combo->count())
        return;
    const int32_t id = combo->getID(index);
    const int32_t midY = (rect.top + rect.bottom) / 2;
    c.font().setName(interfaceFont());
    c.font().setSize(os ? os->fontsize() : 8);
    c.font().setColor(disabled ? 0x808080 : 0);
    if (combo == charList) {
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        const std::string number = std::to_string(id);
        // The code is written in the interface font before the canvas switches to the chosen font,
        // whose digits might be symbols.
        c.textOut(rect.left + 64, midY - c.textHeight(number) / 2, number);
        const std::string ch = characterText(id);
        c.font().setName(fontPick->fontname().empty() ? std::string("Arial")
                                                      : fontPick->fontname());
        c.font().setSize(gp(18));
        c.font().setColor(disabled ? 0x808080 : ink);
        c.textOut(rect.left + 32 - c.textWidth(ch) / 2, midY - c.textHeight(ch) / 2, ch);
        return;
    }
    // Codes above 1000 get a tinted row, which sets them apart from the built-in range and from
    // "no symbol".
    if (!disabled && id > 1000)
        c.brush().setColor(r_colour::FadeColour(0xEAC8AC, 0xFFFFFF, 75));
    if (!disabled && selected) {
        // The first 36 pixels of a selected row stay white. The symbol is centred at 18 with size
        // 18, about 9 to 27, so its colour remains readable, while the name at 44 lies on the
        // highlight.
        c.brush().setColor(0xFFFFFF);
        c.fillRect(rect);
        c.brush().setColor(os ? os->selColour : 0xD77800);
        c.fillRect(TRect{rect.left + 36, rect.top, rect.right, rect.bottom});
    } else {
        c.fillRect(rect);
    }
    std::string text = combo->items().strings(index);
    TsymbolElements* sym = ms && ms->fsymbols ? ms->fsymbols->getSymbol(id) : nullptr;
    if (id > 999) {
        if (sym) {
            text = sym->name;
        } else {
            // A style set symbol without a definition: its code and its place among the names.
            int32_t place = -1;
            if (ms && ms->fsymbols && ms->fsymbols->StyleSetSymbols) {
                TcustomSymbols& own = *ms->fsymbols->StyleSetSymbols;
                // The search runs to the end, so among equal names the last place counts; with no
                // match it stays -1. Code 1012 found at place 4 reads "1012 4".
                for (int32_t k = 0; k < own.getcount(); ++k)
                    if (TsymbolElements* e = own.getItem(k); e && e->name == text)
                        place = k;
            }
            text = std::to_string(id) + " " + std::to_string(place);
        }
    }
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    if (!disabled && selected)
        c.font().setColor(0xFFFFFF);
    c.textOut(rect.left + 44, midY - c.textHeight(text) / 2, text);
    if (sym && ms && ms->fsymbols)
        ms->fsymbols->DrawSymbol(c, rect.left + 18, midY, 18, gp(0.9), ink, ink, 0.0, sym);
}

// Lays the page out from the top down, with y as the running upper edge. Optional controls take up
// room only when they exist.
void TsymbolPage::doResize(plat::TObject* /*sender*/) {
    const int32_t m = gp(8);
    const int32_t W = clientWidth();
    const int32_t H = clientHeight();
    const int32_t half = W / 2;
    const int32_t rowH = gp(24);
    const int32_t capH = gp(16);
    const int32_t label = gp(60);
    // Leaves room for the caption that stands above the symbol list.
    int32_t y = m + capH;
    symbolList->setBounds(m, y, W - 2 * m, gp(26));
    y += gp(26) + m;
    symbolColour->setBounds(m, y, half - 2 * m, rowH);
    // The two columns below the list grow separately: sliders on the right, colour and square
    // spacing on the left. The next row starts under the longer one.
    int32_t right = y;
    for (TsliderLite* s : {size, mix, spacing, randomness})
        if (s) {
            s->setBounds(half + label, right, half - m - label, rowH);
            right += rowH + gp(4);
        }
    int32_t leftY = y + rowH + gp(6);
    if (squareBox) {
        squareBox->setBounds(m, leftY, squareBox->width(), squareBox->height());
        leftY += squareBox->height() + gp(4);
    }
    y = std::max(right, leftY) + gp(4);
    if (gob) {
        rotation->setBounds(m + label, y, W - 2 * m - label, rowH);
        y += rowH + gp(4);
    } else {
        // Without an object the rotation cannot be edited, so it is shrunk to nothing and its row
        // is not counted.
        rotation->setBounds(0, 0, 0, 0);
    }
    y += capH;
    const int32_t fontW = W * 6 / 10;
    const int32_t fontTop = y;
    fontPick->setBounds(m, y, fontW - 2 * m, gp(22));
    y += gp(22) + gp(6);
    charList->setBounds(m + label, y, fontW - 2 * m - label, gp(26));
    y += gp(26) + m;
    if (trim) {
        trim->setBounds(half, y, half - m, gp(22));
        y += gp(22) + m;
    }
    for (TcomboBox* c : {alignment, spacingType})
        if (c) {
            y += capH;
            c->setBounds(m, y, fontW - 2 * m, gp(22));
            y += gp(22) + m;
        }
    if (insertionControl) {
        // A square filling the space right of the font column. At W = 340 with gp leaving numbers
        // unscaled, fontW is 204 and the side 340 - 8 - 204 = 128. Equal sides keep the marker's
        // horizontal scale the same as the symbol's.
        const int32_t side = std::max(gp(40), W - m - fontW);
        insertionControl->setBounds(fontW, fontTop, side, side);
        y = std::max(y, fontTop + side + m);
    }
    // The preview is fixed to the bottom edge and does not depend on y.
    placePreview(TRect{gp(12), H - gp(12) - gp(130), W - gp(12), H - gp(12)});
}

void TsymbolPage::paint() {
    TstylePropertyPage::paint();
    paintPreview();
}

} // namespace qv

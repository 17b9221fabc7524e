/*
 * Holds a drawing style as a tree of data objects filled from a flat list of integer code and
 * value pairs. TFancyStyleData::load resets the tree and sends each pair down by the digits of its
 * code: the thousands pick a main part, the hundreds usually a group inside it, and a remainder
 * the field. Leaf setters convert the integers, often from hundredths to real numbers, and
 * getDefault takes a similar route to give a default in integer form. Parts with a changed flag
 * raise it in setProperty, and their clear resets their own fields only when it is up.
 */
#include "styles/TFancyStyleData.h"

#include "foundation/r_colour.h"
#include "styles/r_fancyStyle.h"
#include "symbols/TsymbolElements.h"

#include <algorithm>
#include <utility>

namespace qv {

namespace r_fancyStyle {
// A percentage read by TFillData::setProperty at the moment a fill colour is set. A new value does
// not reach colours already stored; those styles have to be loaded again.
int32_t fillOpacity = 100;
}

namespace {

using r_fancyStyle::arialFontId;
using r_fancyStyle::fontNameOfId;

// Measures arrive in hundredths: 250 gives 2.5.
double real(int32_t v) {
    return v / 100.0;
}
// Zero stands for a missing value and gives `def`; any other value, negative ones included, is
// taken as hundredths.
double realOr(int32_t v, double def) {
    return v == 0 ? def : v / 100.0;
}
// The field number inside a group. With by = 20 the thousands and hundreds drop out, since both
// are multiples of 20: 10107 gives 7.
int32_t rem(int32_t code, int32_t by) {
    return code % by;
}
// The hundreds digit, which picks the group inside a part: 18111 gives 1.
int32_t hundreds(int32_t code) {
    return (code % 1000) / 100;
}

} // namespace

// ---- TLineData

TLineData::TLineData(int32_t defaultType) : fdefault(defaultType) {
    clear();
}

void TLineData::clear() {
    // The reset runs only while changed is up. A field written directly, without raising the flag,
    // therefore survives a clear, and a field added to setProperty needs its reset below.
    if (!changed)
        return;
    // The type goes back to the one given by the constructor or setdefault, so parts of the same
    // class can differ in their resting type.
    linetype = fdefault;
    width = 0.2;
    dash = 2.0;
    gap = 1.0;
    dot = 0.5;
    spacing = 3.0;
    backextrawidth = 0;
    colour = 0;
    backcolour = 0;
    dotcolour = -1;
    opacity = 100;
    withBackLine = false;
    withSymbols = false;
    tint = 100;
    dottint = 100;
    backtint = 100;
    autocolour = 0;
    changed = false;
}

void TLineData::setProperty(int32_t code, int32_t value) {
    // Raised before the code is examined, so a code that matches no field marks the object as
    // well.
    changed = true;
    switch (rem(code, 20)) {
    case 0:
        linetype = value;
        break;
    case 1:
        width = real(value);
        break;
    case 2:
        dash = real(value);
        break;
    case 3:
        gap = real(value);
        break;
    case 4:
        dot = real(value);
        break;
    case 5:
        // A spacing of zero falls back to 3.0, whereas width, dash, gap and dot accept zero as it
        // is.
        spacing = realOr(value, 3.0);
        break;
    case 6:
        backextrawidth = real(value);
        break;
    case 7:
        colour = value;
        break;
    case 8:
        backcolour = value;
        break;
    case 9:
        dotcolour = value;
        break;
    case 10:
        opacity = value;
        break;
    case 11:
        withBackLine = value > 0;
        break;
    case 12:
        withSymbols = value > 0;
        break;
    default:
        break;
    }
}

// Defaults in the integer form that setProperty takes, not in that of the fields: 20 here is the
// width 0.2 set by clear. The two lists have to be changed together.
int32_t TLineData::getDefault(int32_t code) const {
    switch (rem(code, 20)) {
    case 0:
        return fdefault;
    case 1:
        return 20;
    case 2:
        return 200;
    case 3:
        return 100;
    case 4:
        return 50;
    case 5:
        return 300;
    case 9:
        return -1;
    case 10:
        return 100;
    default:
        return 0;
    }
}

void TLineData::setdefault(int32_t type) {
    // Both are written so that the new type holds now and after a later reset. The changed flag is
    // left alone, so this call by itself does not make the next clear do any work.
    fdefault = type;
    linetype = type;
}

// ---- TSymbolData

TSymbolData::TSymbolData(int32_t defaultType) : fdefault(defaultType) {
    clear();
}
// Defined here, where TsymbolElements is a complete type, because the owning pointer needs that to
// delete it.
TSymbolData::~TSymbolData() = default;

void TSymbolData::clear() {
    if (!changed)
        return;
    symbolType = fdefault;
    size = 4.0;
    spacing = 5.0;
    rotation = 0;
    colour = 0;
    fontname = "Arial";
    transparent = true;
    bold = false;
    italic = false;
    ch = 32;
    alignment = 0;
    randomness = 0;
    customID = 0;
    insertionx = 0;
    insertiony = 0;
    spacingType = 0;
    tint = 100;
    // Frees the element list, so pointers to it must not be kept across a clear.
    symbolElements.reset();
    changed = false;
}

void TSymbolData::setProperty(int32_t code, int32_t value) {
    changed = true;
    switch (rem(code, 20)) {
    case 1:
        symbolType = value;
        // Type 999 gets a new element list each time it is set, and the one held before is
        // destroyed. Changing to another type leaves the list in place until clear.
        if (value == 999)
            symbolElements = std::make_unique<TsymbolElements>();
        break;
    case 2:
        // Anything up to 30, zero and negative values included, gives 4.0, so the smallest size
        // that can be set is 0.31. The spacing below follows the same rule with 5.0.
        size = value <= 30 ? 4.0 : real(value);
        break;
    case 3:
        spacing = value <= 30 ? 5.0 : real(value);
        break;
    case 4:
        rotation = real(value);
        break;
    case 5:
        colour = value;
        break;
    case 6:
        // Fonts travel as integer ids because a property value can hold nothing else; the field
        // keeps the name.
        fontname = fontNameOfId(value);
        break;
    case 7:
        transparent = value > 0;
        break;
    case 8:
        bold = value > 0;
        break;
    case 9:
        italic = value > 0;
        break;
    case 10:
        // Keeps the low 16 bits, so 65601 gives 65. Going through an unsigned type makes the mask
        // well defined for negative values too.
        ch = static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu);
        break;
    case 11:
        alignment = value;
        break;
    case 12:
        randomness = value;
        break;
    case 13:
        customID = value;
        break;
    case 14:
        insertionx = value;
        break;
    case 15:
        insertiony = value;
        break;
    case 16:
        spacingType = value;
        break;
    default:
        break;
    }
}

int32_t TSymbolData::getDefault(int32_t code) const {
    switch (rem(code, 20)) {
    case 1:
        return fdefault;
    case 2:
        return 400;
    case 3:
        return 500;
    case 6:
        // The id that corresponds to the "Arial" set by clear, asked for at run time and not
        // written as a number.
        return arialFontId();
    case 7:
        return 1;
    case 10:
        return 32;
    default:
        return 0;
    }
}

void TSymbolData::setdefault(int32_t type) {
    // Works as in TLineData: the type holds at once and is also what clear returns to.
    fdefault = type;
    symbolType = type;
}

// ---- TFontData

TFontData::TFontData() {
    clear();
}

void TFontData::clear() {
    if (!changed)
        return;
    font = "Arial";
    bold = false;
    italic = false;
    outline = false;
    underline = false;
    colour = 0;
    opacity = 100;
    outlinecolour = 0;
    outlinewidth = 3.0;
    height = 2.0;
    hJustify = 6;
    vjustify = 6;
    percentSize = 100;
    effect = 0;
    extraspace = 0;
    halo = false;
    autoHeight = true;
    textHeight = 5.0;
    hidden = false;
    tint = 100;
    outlinetint = 100;
    changed = false;
}

void TFontData::setProperty(int32_t code, int32_t value) {
    changed = true;
    // The remainder is taken by 100 here because the field numbers go up to 20; by 20 the last one
    // would fold to 0. Code 7210 gives 10, the height, and a value of 250 makes it 2.5.
    switch (rem(code, 100)) {
    case 1:
        font = fontNameOfId(value);
        break;
    case 2:
        bold = value > 0;
        break;
    case 3:
        italic = value > 0;
        break;
    case 4:
        outline = value > 0;
        break;
    case 5:
        underline = value > 0;
        break;
    case 6:
        colour = value;
        break;
    case 7:
        opacity = value;
        break;
    case 8:
        outlinecolour = value;
        break;
    case 9:
        outlinewidth = real(value);
        break;
    case 10:
        // A height of zero falls back to 2.0, as textHeight does to 5.0 further down.
        height = realOr(value, 2.0);
        break;
    case 11:
        hJustify = value;
        break;
    case 12:
        vjustify = value;
        break;
    case 13:
        percentSize = value;
        break;
    case 14:
        effect = value;
        break;
    case 15:
        extraspace = value;
        break;
    case 16:
        halo = value > 0;
        break;
    case 17:
        autoHeight = value > 0;
        break;
    case 18:
        textHeight = realOr(value, 5.0);
        break;
    case 20:
        hidden = value > 0;
        break;
    default:
        break;
    }
}

// Height 200 and outline width 300 are the hundredths of the 2.0 and 3.0 in clear; justification,
// opacity and percentSize are plain integers in both places.
int32_t TFontData::getDefault(int32_t code) const {
    switch (rem(code, 100)) {
    case 1:
        return arialFontId();
    case 7:
        return 100;
    case 9:
        return 300;
    case 10:
        return 200;
    case 11:
    case 12:
        return 6;
    case 13:
        return 100;
    case 17:
        return 1;
    case 18:
        return 500;
    default:
        return 0;
    }
}

void TFontData::assign(const TFontData& source) {
    // The copy overwrites changed as well, so the flag is held aside and put back. It goes on
    // telling whether this object itself was marked, not whether the source was.
    const bool keep = changed;
    *this = source;
    changed = keep;
}

// ---- TarrowData

TarrowData::TarrowData() {
    clear();
}

void TarrowData::clear() {
    if (!changed)
        return;
    tipType = 8;
    colour = 0;
    linewidth = 0.25;
    size = 3.0;
    curved = false;
    changed = false;
}

void TarrowData::setProperty(int32_t code, int32_t value) {
    changed = true;
    switch (rem(code, 20)) {
    case 1:
        tipType = value;
        break;
    case 2:
        colour = value;
        break;
    case 3:
        // Zero would give a line without width, so it falls back to 0.25; the size is treated the
        // same way with 3.0.
        linewidth = realOr(value, 0.25);
        break;
    case 4:
        size = realOr(value, 3.0);
        break;
    case 5:
        curved = value > 0;
        break;
    default:
        break;
    }
}

// The hundredths 25 and 300 are the line width 0.25 and size 3.0 of clear, and 8 is its tip type.
int32_t TarrowData::getDefault(int32_t code) const {
    switch (rem(code, 20)) {
    case 1:
        return 8;
    case 3:
        return 25;
    case 4:
        return 300;
    default:
        return 0;
    }
}

// ---- TeffectData

TeffectData::TeffectData() {
    clear();
}

void TeffectData::clear() {
    if (!changed)
        return;
    effectType = 0;
    width = 6.0;
    spacing = 10.0;
    randomwidth = 0;
    randomspacing = 0;
    opacity = 100;
    colour = 0;
    changed = false;
}

void TeffectData::setProperty(int32_t code, int32_t value) {
    changed = true;
    switch (rem(code, 20)) {
    case 1:
        effectType = value;
        break;
    case 2:
        // Width and spacing accept zero here, since no fallback is applied. The two random amounts
        // are stored as plain integers, not as hundredths.
        width = real(value);
        break;
    case 3:
        spacing = real(value);
        break;
    case 4:
        randomwidth = value;
        break;
    case 5:
        randomspacing = value;
        break;
    case 6:
        opacity = value;
        break;
    case 7:
        colour = value;
        break;
    default:
        break;
    }
}

// Has to agree with clear: 600 and 1000 are the width 6.0 and the spacing 10.0.
int32_t TeffectData::getDefault(int32_t code) const {
    switch (rem(code, 20)) {
    case 2:
        return 600;
    case 3:
        return 1000;
    case 6:
        return 100;
    default:
        return 0;
    }
}

// ---- TlineEndData

void TlineEndData::clear() {
    // There is no changed flag in this type, so both fields are reset on every call.
    endType = 0;
    size = 3.0;
}

void TlineEndData::setProperty(int32_t code, int32_t value) {
    switch (rem(code, 20)) {
    case 1:
        endType = value;
        break;
    case 2:
        size = realOr(value, 3.0);
        break;
    default:
        break;
    }
}

int32_t TlineEndData::getDefault(int32_t code) const {
    // Field 2 is the size, and 300 hundredths are the 3.0 of clear. The end type defaults to 0, as
    // do unknown codes.
    return rem(code, 20) == 2 ? 300 : 0;
}

// ---- TpanelData

TpanelData::TpanelData() {
    clear();
}

void TpanelData::clear() {
    // The line has its own changed flag, so it is cleared before the early return that depends on
    // the panel's flag.
    linedata.clear();
    if (!changed)
        return;
    backType = 1;
    colour = 0xFFFFFF;
    opacity = 100;
    vmargin = 0.8;
    hmargin = 1.5;
    shadow = 0;
    backMargin = 33;
    tint = 100;
    changed = false;
}

void TpanelData::setProperty(int32_t code, int32_t value) {
    changed = true;
    // The last three digits divide line from panel: 1007 leaves 7 and sets the line's colour,
    // while 1302 leaves 302 and sets the panel's colour, as 302 % 20 is 2.
    if (code % 1000 < 300) {
        linedata.setProperty(code, value);
        return;
    }
    switch (rem(code, 20)) {
    case 1:
        backType = value;
        break;
    case 2:
        colour = value;
        break;
    case 3:
        opacity = value;
        break;
    case 4:
        vmargin = real(value);
        break;
    case 5:
        hmargin = real(value);
        break;
    case 6:
        shadow = real(value);
        break;
    case 7:
        backMargin = value;
        break;
    default:
        break;
    }
}

int32_t TpanelData::getDefault(int32_t code) const {
    if (code % 1000 < 300)
        return linedata.getDefault(code);
    switch (rem(code, 20)) {
    case 1:
        return 1;
    case 2:
        return 0xFFFFFF;
    case 3:
        return defaultOpacity;
    case 4:
        return 80;
    case 5:
        return 150;
    case 7:
        return 33;
    default:
        return 0;
    }
}

// ---- TcaptionData

TcaptionData::TcaptionData() {
    clear();
}

void TcaptionData::clear() {
    // The four parts keep their own flags and are cleared even when the caption itself is
    // unmarked.
    font.clear();
    arrow.clear();
    panel.clear();
    symbol.clear();
    // The label symbol is off after every clear, whatever set it.
    symbol.symbolType = 1000;
    if (!changed)
        return;
    lineJustify = 50.0;
    location = 1;
    labeloffsetX = 0;
    labelOffsetY = 0;
    rotation = 0;
    changed = false;
}

void TcaptionData::setProperty(int32_t code, int32_t value) {
    changed = true;
    // The parts get the full code and take their own remainder from it: 1210 has hundreds digit 2,
    // goes to the font and sets field 10 there, its height.
    switch (hundreds(code)) {
    case 1:
        symbol.setProperty(code, value);
        return;
    case 2:
        font.setProperty(code, value);
        return;
    case 4:
        arrow.setProperty(code, value);
        return;
    case 5:
        switch (rem(code, 20)) {
        case 1:
            // Taken as a plain number, unlike the offsets and the rotation, which come in
            // hundredths; the default 50 therefore matches the 50.0 in clear.
            lineJustify = value;
            break;
        case 2:
            location = value;
            break;
        case 3:
            labeloffsetX = real(value);
            break;
        case 4:
            labelOffsetY = real(value);
            break;
        case 8:
            rotation = real(value);
            break;
        default:
            break;
        }
        return;
    default:
        // Hundreds digits 0 and 3 arrive here among others, and the panel divides them further:
        // 1001 sets the width of its line and 1301 its backType.
        panel.setProperty(code, value);
        return;
    }
}

int32_t TcaptionData::getDefault(int32_t code) const {
    switch (hundreds(code)) {
    case 1:
        return symbol.getDefault(code);
    case 2:
        return font.getDefault(code);
    case 4:
        return arrow.getDefault(code);
    case 5:
        switch (rem(code, 20)) {
        case 1:
            // Plain 50 and not 5000, because lineJustify is not scaled by setProperty.
            return 50;
        case 2:
            return 1;
        default:
            return 0;
        }
    case 6:
    case 7:
    case 8:
    case 9:
        return 0;
    default:
        return panel.getDefault(code);
    }
}

// ---- TFillData

TFillData::TFillData() {
    clear();
}

void TFillData::clear() {
    hatch.clear();
    hatch2.clear();
    symbol.clear();
    symbol2.clear();
    // A block instead of an early return, because the two assignments at the end must run whether
    // or not the fill was marked.
    if (changed) {
        filltype = 1;
        opacity = 60;
        colour = 14483455;
        randomness = 0;
        dotcolour = 0;
        dotsize = 0.3;
        dotsizerandomness = 0;
        dotspacerandomness = 0;
        dotspacing = 1.0;
        edgewidth = 0;
        edgecolour = 180;
        edgetint = 100;
        edgeopacity = 50;
        edgegraded = false;
        edgeout = false;
        hassecondhatch = false;
        hassecondsymbol = false;
        symbolsspillout = false;
        squarespacing = false;
        symbolTrim = 0;
        polygonDots = 0;
        symbolMix = 50;
        secondfill.clear();
        tint = 100;
        dottint = 100;
        changed = false;
    }
    // The second hatch and symbol are off after every clear, whatever set them.
    hatch2.linetype = 19;
    symbol2.symbolType = 1000;
}

void TFillData::setProperty(int32_t code, int32_t value) {
    changed = true;
    const int32_t h = hundreds(code);
    // The thousands choose between the two hatches: 2007 sets the colour of hatch and 3007 that of
    // hatch2.
    if (h == 0) {
        (code % 10000 < 3000 ? hatch : hatch2).setProperty(code, value);
        return;
    }
    // The limit for symbols is 5000, not 3000: 4105 sets the colour of symbol and 5105 that of
    // symbol2.
    if (h == 1) {
        (code % 10000 < 5000 ? symbol : symbol2).setProperty(code, value);
        return;
    }
    // The fill's own fields sit in the six hundreds; other groups are ignored, though changed has
    // already been raised.
    if (h != 6)
        return;
    // There are more than 20 fields, so the remainder is taken by 30. As 600 is a multiple of 30,
    // code 602 gives field 2 and 623 gives field 23.
    switch (rem(code, 30)) {
    case 1:
        filltype = value;
        break;
    case 2:
        // Held within 0 to 100 on the way in, so 150 is stored as 100.
        opacity = std::clamp(value, 0, 100);
        break;
    case 3:
        // Below 100 the colour goes through FadeColour with white and the result is stored, so the
        // field then holds the faded colour and not the value that was passed in.
        colour = r_fancyStyle::fillOpacity < 100
                     ? r_colour::FadeColour(0xFFFFFF, value, r_fancyStyle::fillOpacity)
                     : value;
        break;
    case 4:
        randomness = real(value);
        break;
    case 5:
        dotcolour = value;
        break;
    case 6:
        // Zero dot size and zero dot spacing fall back to 0.3 and 1.0, while the random amounts
        // and the edge width accept zero.
        dotsize = realOr(value, 0.3);
        break;
    case 7:
        dotsizerandomness = real(value);
        break;
    case 8:
        dotspacerandomness = real(value);
        break;
    case 9:
        dotspacing = realOr(value, 1.0);
        break;
    case 10:
        edgewidth = real(value);
        break;
    case 11:
        edgecolour = value;
        break;
    case 12:
        edgetint = value;
        break;
    case 13:
        edgeopacity = value;
        break;
    case 14:
        edgegraded = value > 0;
        break;
    case 15:
        edgeout = value > 0;
        break;
    case 16:
        hassecondhatch = value > 0;
        break;
    case 17:
        hassecondsymbol = value > 0;
        break;
    case 18:
        symbolsspillout = value > 0;
        break;
    case 20:
        squarespacing = value > 0;
        break;
    case 21:
        symbolTrim = value;
        break;
    case 22:
        polygonDots = value;
        break;
    case 23:
        symbolMix = value;
        break;
    default:
        break;
    }
}

int32_t TFillData::getDefault(int32_t code) const {
    const int32_t h = hundreds(code);
    // The same limits as in setProperty, so a code asks for the default of the very part it would
    // write to. A changed limit has to be changed in both.
    if (h == 0)
        return (code % 10000 < 3000 ? hatch : hatch2).getDefault(code);
    if (h == 1)
        return (code % 10000 < 5000 ? symbol : symbol2).getDefault(code);
    if (h != 6)
        return 0;
    // These agree with the reset values in clear once scaled: 30 is the dot size 0.3 and 100 the
    // dot spacing 1.0, while colours, opacities and symbolMix are unscaled.
    switch (rem(code, 30)) {
    case 1:
        return 1;
    case 2:
        return 60;
    case 3:
        return 14483455;
    case 6:
        return 30;
    case 9:
        return 100;
    case 11:
        return 180;
    case 12:
        return 100;
    case 13:
        return 50;
    case 23:
        return 50;
    default:
        return 0;
    }
}

// ---- TFancyLineData

TFancyLineData::TFancyLineData() {
    clear();
}

void TFancyLineData::clear() {
    // Parts are cleared ahead of the early return, since the flag of the whole line covers just
    // the fields below it.
    startEnd.clear();
    finishEnd.clear();
    base.clear();
    right.clear();
    left.clear();
    centre.clear();
    righteffect.clear();
    lefteffect.clear();
    centreeffect.clear();
    symbol.clear();
    symbol2.clear();
    if (!changed)
        return;
    symbolOrientation = 0;
    maxgap = 10.0;
    curved = false;
    changed = false;
}

TLineData* TFancyLineData::lineFor(int32_t code) {
    // Shares the const version's switch. Dropping const is allowed because this overload is called
    // on a non-const object, whose members may be written.
    return const_cast<TLineData*>(std::as_const(*this).lineFor(code));
}

TeffectData* TFancyLineData::effectFor(int32_t code) {
    return const_cast<TeffectData*>(std::as_const(*this).effectFor(code));
}

const TLineData* TFancyLineData::lineFor(int32_t code) const {
    // The thousands digit picks the line: 12003 gives 2 and so right. Digits without a line give
    // null, which callers have to test.
    switch ((code % 10000) / 1000) {
    case 0:
        return &base;
    case 2:
        return &right;
    case 3:
        return &left;
    case 4:
        return &centre;
    default:
        return nullptr;
    }
}

const TeffectData* TFancyLineData::effectFor(int32_t code) const {
    // Digits 5 to 7 belong to effects, and lineFor answers null for them: 15902 gives righteffect.
    switch ((code % 10000) / 1000) {
    case 5:
        return &righteffect;
    case 6:
        return &lefteffect;
    case 7:
        return &centreeffect;
    default:
        return nullptr;
    }
}

void TFancyLineData::setProperty(int32_t code, int32_t value) {
    changed = true;
    const int32_t d = (code % 10000) / 1000;
    switch (hundreds(code)) {
    case 0:
        if (TLineData* l = lineFor(code))
            l->setProperty(code, value);
        break;
    case 1:
        // Symbols take digits 8 and 9: 18111 reaches symbol, where 18111 % 20 = 11 sets the
        // alignment. With another digit the value is dropped.
        if (d == 8)
            symbol.setProperty(code, value);
        else if (d == 9)
            symbol2.setProperty(code, value);
        break;
    case 2:
        // The thousands digit plays no part for the two ends: hundreds digit 2 means the finish
        // and 7 the start.
        finishEnd.setProperty(code, value);
        break;
    case 7:
        startEnd.setProperty(code, value);
        break;
    case 8:
        switch (rem(code, 20)) {
        case 1:
            symbolOrientation = value;
            break;
        case 2:
            // In hundredths: code 10802 with value 1000 gives 10.0, the same as the default.
            maxgap = real(value);
            break;
        case 3:
            curved = value > 0;
            break;
        default:
            break;
        }
        break;
    case 9:
        // 15902 finds righteffect and sets its field 2, the width; a digit without an effect gives
        // null and the value is dropped.
        if (TeffectData* e = effectFor(code))
            e->setProperty(code, value);
        break;
    default:
        break;
    }
}

int32_t TFancyLineData::getDefault(int32_t code) const {
    const int32_t d = (code % 10000) / 1000;
    switch (hundreds(code)) {
    case 0: {
        const TLineData* l = lineFor(code);
        // A digit without a line answers 0, where setProperty ignores the value.
        return l ? l->getDefault(code) : 0;
    }
    case 1:
        if (d == 8)
            return symbol.getDefault(code);
        if (d == 9)
            return symbol2.getDefault(code);
        return 0;
    case 2:
        return finishEnd.getDefault(code);
    case 7:
        return startEnd.getDefault(code);
    case 8:
        return rem(code, 20) == 2 ? 1000 : 0;
    case 9: {
        const TeffectData* e = effectFor(code);
        return e ? e->getDefault(code) : 0;
    }
    default:
        return 0;
    }
}

// ---- TFancyStyleData

TFancyStyleData::TFancyStyleData() {
    clear();
}

void TFancyStyleData::clear() {
    // fobType is left as it is; load and loadCaption set it themselves.
    uid = 0;
    fmetres = false;
    fillD.clear();
    lineD.clear();
    symbolD.clear();
    textD.clear();
    captionD.clear();
}

void TFancyStyleData::setProperty(int32_t code, int32_t value) {
    // Codes below 100 do not describe the style's look; load reads the uid from code 1 itself.
    if (code < 100)
        return;
    // The two thousands digits pick the main part: 2007 goes to the fill, 1210 to the caption and
    // 18111 to the line. Digits above them are cut off, but 20004 is compared whole.
    const int32_t t = (code % 100000) / 1000;
    if (t == 0 || (t >= 2 && t <= 5))
        fillD.setProperty(code, value);
    else if (t == 1)
        captionD.setProperty(code, value);
    else if (t == 7)
        textD.setProperty(code, value);
    else if (t == 8)
        symbolD.setProperty(code, value);
    else if (t >= 10 && t <= 19)
        lineD.setProperty(code, value);
    else if (code == 20004)
        fmetres = value > 0;
}

int32_t TFancyStyleData::getDefault(int32_t code) const {
    if (code < 100)
        return 0;
    // Must divide the codes as setProperty does, or a default would come from a different part
    // than the one that is written.
    const int32_t t = (code % 100000) / 1000;
    if (t == 0 || (t >= 2 && t <= 5))
        return fillD.getDefault(code);
    if (t == 1)
        return captionD.getDefault(code);
    if (t == 7)
        return textD.getDefault(code);
    if (t == 8)
        return symbolD.getDefault(code);
    if (t >= 10 && t <= 19)
        return lineD.getDefault(code);
    return 0;
}

void TFancyStyleData::load(int32_t obType, Tpoints& list) {
    // The list need not name every property, so whatever it leaves out has to be at its default
    // before the pairs are applied.
    clear();
    fobType = obType;
    // Taken by reference, not by copy, because code 801 is rewritten in the caller's own list.
    for (TPoint& p : list) {
        if (p.x < 100) {
            if (p.x == 1)
                uid = static_cast<uint32_t>(p.y);
            continue;
        }
        // By its digits 801 would reach the fill, which ignores hundreds digit 8. As 18111 it sets
        // the alignment of the line's symbol, and the list keeps the new code afterwards.
        if (p.x == 801)
            p.x = 18111;
        setProperty(p.x, p.y);
    }
}

void TFancyStyleData::loadCaption(int32_t obType, const Tpoints& list) {
    // Only the caption and fmetres are reset here; the fill, line, text and symbol parts and the
    // uid keep what they held.
    captionD.clear();
    fmetres = false;
    fobType = obType;
    for (const TPoint& p : list) {
        if (p.x < 100)
            continue;
        // Pairs for the caption and the symbol and code 20004 are applied and the rest passed
        // over, so a full style list can be given. This list is const and its codes are not
        // rewritten.
        const int32_t t = (p.x % 100000) / 1000;
        if (t == 1)
            captionD.setProperty(p.x, p.y);
        else if (t == 8)
            symbolD.setProperty(p.x, p.y);
        else if (p.x == 20004)
            fmetres = p.y > 0;
    }
}

} // namespace qv

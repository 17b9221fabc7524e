#include "styles/TstyleMan.h"

#include "bitmap/Tblend.h"
#include "bitmap/TcanvasBitmap.h"
#include "bitmap/TrgnMake.h"
#include "foundation/Tos.h"
#include "foundation/Ttrans.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Region.h"
#include "styles/legacy/TFillData.h"
#include "styles/legacy/TFontData.h"
#include "styles/legacy/TLineData.h"
#include "styles/legacy/TSymbolData.h"
#include "styles/legacy/TarrowData.h"
#include "styles/legacy/TcaptionDraw.h"
#include "styles/legacy/TfillDraw.h"
#include "styles/legacy/TlineDraw.h"
#include "styles/legacy/TstyleSetMan.h"
#include "styles/legacy/Tstyledef.h"
#include "styles/legacy/Tsymbol.h"
#include "styles/legacy/TsymbolDraw.h"
#include "styles/legacy/TsymbolMan.h"
#include "styles/legacy/TtextDraw.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace qv {

TstyleMan* styleman = nullptr;

TstyleMan::TstyleMan() {
    // First, so that the definitions and renderers made below find this manager and make none of
    // their own.
    styleman = this;
    defStyleDef = std::make_unique<r_style::Tstyledef>();
    r_style::Tstyledef* sd = defStyleDef.get();
    defLine = std::make_unique<r_style::TLineData>(sd);
    defBlankLine = std::make_unique<r_style::TLineData>(sd);
    defBlankLine->linetype = 19;
    defFill = std::make_unique<r_style::TFillData>(sd);
    defSymbol = std::make_unique<r_style::TSymbolData>(sd);
    defFont = std::make_unique<r_style::TFontData>(sd);
    defArrow = std::make_unique<r_style::TarrowData>(sd);
    fstyleDef = sd;
    styleSetMan = std::make_unique<r_style::TstyleSetMan>();
    fsym = std::make_unique<r_style::Tsymbol>();
    for (int32_t code = 0; code <= 15; ++code) {
        const std::string name = FillName(code);
        if (!name.empty())
            ffillTypes.setTag(ffillTypes.add(name), code);
    }
    // "none" once: the vocabulary also answers "none" for the codes it has no name for.
    flineTypes.setTag(flineTypes.add(lineName(19)), 19);
    for (int32_t code = 20; code <= 30; ++code) {
        const std::string name = lineName(code);
        if (name != lineName(19))
            flineTypes.setTag(flineTypes.add(name), code);
    }
    // The renderers clear themselves through the pixel widths, which read the manager and its
    // current definition: both are set by now.
    line = std::make_unique<r_style::TlineDraw>();
    symbol = std::make_unique<r_style::TsymbolDraw>();
    symbol->clear();
    text = std::make_unique<r_style::TtextDraw>();
    text->isTextObject = true;
    LineHierarchy = std::make_unique<r_style::ThierarchyLines>();
    LineHierarchy->line = line.get();
    LineHierarchy->styledef = fstyleDef;
    caption = std::make_unique<r_style::TcaptionDraw>();
    fill = std::make_unique<r_style::TfillDraw>();
    basicStyle = std::make_unique<r_style::Tstyledef>();
}

TstyleMan::~TstyleMan() {
    // The order the owned objects go in: what reads the default definition before it.
    basicStyle.reset();
    basicstyles.clear();
    fsym.reset();
    fsymbolMan.reset();
    LineHierarchy.reset();
    defFill.reset();
    defLine.reset();
    defBlankLine.reset();
    defFont.reset();
    defArrow.reset();
    defSymbol.reset();
    fstyleDef = nullptr;
    defStyleDef.reset();
    styleSetMan.reset();
    line.reset();
    symbol.reset();
    text.reset();
    if (styleman == this)
        styleman = nullptr;
}

TstyleMan& TstyleMan::ensure() {
    if (!styleman) {
        new TstyleMan(); // sets styleman
        // Freed by the services object's shutdown, before the font registry: never by a static
        // destructor, which could run after the font registry is gone.
        serviceHooks().freeStyleMan = [] {
            TstyleMan* dying = styleman;
            styleman = nullptr;
            delete dying;
        };
    }
    return *styleman;
}

r_style::TsymbolMan& TstyleMan::symbolMan() {
    if (!fsymbolMan)
        fsymbolMan = std::make_unique<r_style::TsymbolMan>();
    return *fsymbolMan;
}

void TstyleMan::setStyleDef(r_style::Tstyledef* def) {
    fstyleDef = def ? def : defStyleDef.get();
    if (line)
        line->clear();
    if (fill)
        fill->clear();
    if (symbol)
        symbol->load(nullptr);
    if (text)
        text->load(nullptr);
    if (caption)
        caption->load(nullptr);
}

double TstyleMan::PixelWidthD(double mms, double min) {
    double px = 0;
    if (fstyleDef && fstyleDef->sizeOnTheGround) {
        // A scale that is not a positive finite number would give an infinite or meaningless
        // size: such a scale counts as one metre per pixel.
        if (!(currentMp > 0) || !std::isfinite(currentMp))
            currentMp = 1;
        px = mms / currentMp;
    } else {
        px = mms * ppmm;
    }
    if (px < min && mms > 0)
        px = min;
    // Sizes read from style files may be anything: none is larger than any canvas, so that the
    // renderers' pixel sums stay within 32 bits.
    if (std::isnan(px))
        return 0;
    return std::clamp(px, -kMostPixels, kMostPixels);
}

int32_t TstyleMan::PixelWidth(double mms) {
    return plat::round32(PixelWidthD(mms));
}

void TstyleMan::setProgress(double value) {
    setpercent(plat::round32(value * 100));
    if (onPercent.assigned())
        onPercent(this);
}

namespace {

constexpr int32_t firstColourCode = 2001;
constexpr int32_t lastColourCode = 2023;

// An integer read without a validity test: the whole text when it is an integer, else the value
// of the decimal digits after any blanks and sign, without the sign (so "-5x" is 5); 0 when there
// are none. A run of digits too long for 32 bits stops at the largest value.
int32_t leadingInteger(std::string_view text) {
    int32_t whole = 0;
    if (Tos::StrToInt(text, whole))
        return whole;
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    int64_t v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        v = std::min<int64_t>(v * 10 + (text[i] - '0'), std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(v);
}

// Red, green and blue separated by ","; a fourth field that is wholly a number becomes the tint.
TColor readRGBList(std::string_view text, int32_t& tint) {
    std::string rest(text);
    TColor colour = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        colour |= (leadingInteger(Tos::getnext(rest)) & 0xFF) << shift;
    int32_t fourth = 0;
    if (!rest.empty() && Tos::StrToInt(rest, fourth))
        tint = fourth;
    return colour;
}

} // namespace

bool TstyleMan::colourFromName(std::string_view txt, TColor& colour, int32_t& tint) const {
    tint = 100;
    if (txt == "none") {
        colour = -1;
        return true;
    }
    const std::size_t colon = txt.find(':');
    if (colon != std::string_view::npos) {
        tint = leadingInteger(txt.substr(colon + 1));
        txt = txt.substr(0, colon);
    }
    if (!Tos::StrToInt(txt, colour)) {
        if (txt.find(',') != std::string_view::npos)
            colour = readRGBList(txt, tint);
        else
            colour = colourFromCode(colourCodeFromName(txt));
    }
    if (grayscale)
        colour = colourToGray(colour);
    return true;
}

TColor TstyleMan::colourFromName(std::string_view txt) const {
    TColor colour = 0;
    int32_t tint = 100;
    colourFromName(txt, colour, tint);
    if (tint >= 100)
        return colour;
    return r_colour::FadeColour(0xFFFFFF, colour, tint);
}

int32_t TstyleMan::colourCodeFromName(std::string_view name) {
    return r_colour::colourCodeFromName(name);
}

TColor TstyleMan::colourFromCode(int32_t code) {
    return r_colour::colourFromCode(code);
}

std::string TstyleMan::colourNameFromCode(int32_t code) {
    return r_colour::colourNameFromCode(code);
}

std::string TstyleMan::colourNameFromRGB(TColor rgb) {
    return r_colour::colourNameFromRGB(rgb);
}

int32_t TstyleMan::colourCodeFromRGB(TColor rgb) {
    // Without a match the name is the colour in decimal, which names no colour: 2004 then.
    return colourCodeFromName(colourNameFromRGB(rgb));
}

TColor TstyleMan::colourToGray(TColor rgb) {
    const int32_t g = ((rgb & 0xFF) + ((rgb >> 8) & 0xFF) + ((rgb >> 16) & 0xFF)) / 3;
    return g * 0x010101;
}

void TstyleMan::colourList(plat::TStringList& strings) {
    strings.clear();
    for (int32_t code = firstColourCode; code <= lastColourCode; ++code)
        strings.add(colourNameFromCode(code));
}

} // namespace qv

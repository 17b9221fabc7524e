/*
 * Holds where a label goes and owns the font, panel, symbol and arrow records that shape it. Text
 * keys are routed by their first dotted component, either to one of those records or to the
 * caption's own fields, with the font taking what is left. The need methods create a record on
 * first use, so code that goes through them never meets a null one. TcaptionDraw reads the
 * finished record.
 */
#include "styles/legacy/TcaptionData.h"

#include "styles/TstyleMan.h"
#include "styles/legacy/TFontData.h"
#include "styles/legacy/TSymbolData.h"
#include "styles/legacy/TarrowData.h"
#include "styles/legacy/TpanelData.h"
#include "styles/legacy/Tstyledef.h"
#include "styles/legacy/r_styleValues_p.h"

#include <string>

namespace qv::r_style {

using namespace values;

TcaptionData::TcaptionData(Tstyledef* sd) : fsd(sd) {
    // Runs before the font and panel exist, so it only sets the plain values; the panel's opacity
    // is therefore set separately below.
    clear();
    font = std::make_unique<TFontData>(sd);
    panel = std::make_unique<TpanelData>(sd);
    panel->opacity = 60;
}

TcaptionData::~TcaptionData() = default;

TSymbolData& TcaptionData::needSymbol() {
    if (!symbol) {
        symbol = std::make_unique<TSymbolData>(fsd);
        // Replaces the default name the new record gave itself. TcaptionDraw::load skips a symbol
        // named "none", so listing the keys or setting only a size does not make one appear.
        symbol->symbolType = "none";
    }
    return *symbol;
}

TarrowData& TcaptionData::needArrow() {
    if (!arrow)
        arrow = std::make_unique<TarrowData>(fsd);
    return *arrow;
}

TFontData& TcaptionData::needFont() {
    if (!font)
        font = std::make_unique<TFontData>(fsd);
    return *font;
}

TpanelData& TcaptionData::needPanel() {
    if (!panel)
        panel = std::make_unique<TpanelData>(fsd);
    return *panel;
}

void TcaptionData::clear() {
    lineJustify = 50.0;
    location = 1;
    labeloffsetX = 0;
    labelOffsetY = 0;
    // Negated, so a positive default distance becomes a negative y offset.
    pointLabelOffsetY = -TstyleMan::ensure().defPointLabelOffset;
    rotation = 0;
    if (arrow)
        arrow->clear();
    if (font)
        font->clear();
    if (panel) {
        panel->clear();
        panel->opacity = 60;
    }
    if (symbol) {
        symbol->clear();
        // Has to follow the symbol's own clear, which can put the default symbol's name back.
        symbol->symbolType = "none";
    }
}

void TcaptionData::setProperty(std::string_view key, std::string_view value) {
    std::string first;
    std::string rest;
    std::string_view plain = key;
    // Cuts off the first component: "panel.opacity" reaches the panel as "opacity", and a key such
    // as "text.rotation" is handled below as "rotation".
    if (splitKey(key, first, rest)) {
        if (first == "panel") {
            needPanel().setProperty(rest, value);
            return;
        }
        if (first == "symbol") {
            needSymbol().setProperty(rest, value);
            return;
        }
        if (first == "arrow") {
            needArrow().setProperty(rest, value);
            return;
        }
        // plain only views rest, which is why rest is declared outside this block.
        plain = rest;
    }
    if (plain == "line justify") {
        lineJustify = real(value);
    } else if (plain == "location") {
        location = TstyleMan::lineJustifyCode(value);
    } else if (plain == "offset x") {
        labeloffsetX = real(value);
    } else if (plain == "offset y") {
        labelOffsetY = real(value);
        // For object type 1 TcaptionDraw::load reads pointLabelOffsetY, so the general key has to
        // set both. Of "offset y" and "point offset y", the one given last wins.
        if (fsd && fsd->obType == 1)
            pointLabelOffsetY = labelOffsetY;
    } else if (plain == "point offset y") {
        pointLabelOffsetY = real(value);
    } else if (plain == "rotation") {
        rotation = real(value);
    } else {
        needFont().setProperty(plain, value);
    }
}

// Not const, because listing creates the records that are missing.
void TcaptionData::properties(std::string_view parent, plat::TStringList& list,
                              int32_t parentCode) {
    row(list, parent, "line justify", "50", parentCode + 501);
    row(list, parent, "location",
        choices("horizontal label", {wordsOf(TstyleMan::lineJustifyName, 0, 4)}), parentCode + 502);
    row(list, parent, "offset x", "0", parentCode + 503);
    row(list, parent, "offset y", "0", parentCode + 504);
    row(list, parent, "arrow x", "0", parentCode + 505);
    row(list, parent, "arrow y", "0", parentCode + 506);
    row(list, parent, "tip size", "3.5", parentCode + 507);
    row(list, parent, "rotation", "0", parentCode + 508);
    // The tip and path choices name a few of their vocabularies' words, in this order.
    std::string tips;
    for (int32_t code : {0, 2, 1, 4, 5, 6})
        tips += (tips.empty() ? "" : ", ") + TstyleMan::arrowName(code);
    row(list, parent, "arrow", choices(TstyleMan::arrowName(0), {tips}), parentCode + 509);
    std::string paths;
    for (int32_t code : {0, 5, 6})
        paths += (paths.empty() ? "" : ", ") + TstyleMan::arrowPathName(code);
    row(list, parent, "arrow path", choices(TstyleMan::arrowPathName(5), {paths}),
        parentCode + 510);
    const std::string p(parent);
    // The font is listed under the bare parent name, matching setProperty, where font keys need no
    // prefix. The child records add their own offsets to the extra 1000: with a parentCode of 0
    // the arrow's size row gets 1404, clear of the caption's 501 to 510.
    needFont().properties(p, list, parentCode + 1000);
    needPanel().properties(p + ".panel", list, parentCode + 1000);
    needSymbol().properties(p + ".symbol", list, parentCode + 1000);
    needArrow().properties(p + ".arrow", list, parentCode + 1000);
}

// Slides values of the panel and the font only; the caption's own position and rotation are not
// changed here.
void TcaptionData::slideProperty(std::string_view key, double value, double percent) {
    std::string first;
    std::string rest;
    if (splitKey(key, first, rest)) {
        if (first == "panel")
            needPanel().slideProperty(rest, value, percent);
        else
            needFont().slideProperty(rest, value, percent);
        return;
    }
    needFont().slideProperty(key, value, percent);
}

} // namespace qv::r_style

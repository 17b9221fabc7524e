/*
 * Holds the values of a polygon fill and reads, lists and slides them by key. Plain keys set
 * fields of this record, while keys that begin with a hatch or symbol name are passed on with that
 * part removed. The hatch and symbol records are made by the first call that needs them, whether
 * it sets, slides or lists, and clear drops them again. The rows that properties adds describe
 * keys, defaults and choices; they do not show the current values.
 */
#include "styles/legacy/TFillData.h"

#include "platform/gfx/Bitmap.h"
#include "styles/TstyleMan.h"
#include "styles/legacy/TLineData.h"
#include "styles/legacy/TSymbolData.h"
#include "styles/legacy/Tstyledef.h"
#include "styles/legacy/r_styleValues_p.h"

namespace qv::r_style {

using namespace values;

// The manager's opacity and colour replace the header's initial values here, so a new record and a
// cleared one are alike.
TFillData::TFillData(Tstyledef* sd) : fsd(sd) {
    clear();
}

// Defaulted here, where TLineData, TSymbolData, Bitmap and Tstyledef are complete, as the
// unique_ptr members need for deletion.
TFillData::~TFillData() = default;

TLineData& TFillData::needHatch(bool second) {
    std::unique_ptr<TLineData>& h = second ? hatch2 : hatch;
    // The type is set only when the hatch is made, so a later call does not undo a "type" already
    // read for it.
    if (!h) {
        h = std::make_unique<TLineData>(fsd);
        h->linetype = 20;
    }
    return *h;
}

TSymbolData& TFillData::needSymbol(bool second) {
    std::unique_ptr<TSymbolData>& s = second ? symbol2 : symbol;
    if (!s)
        s = std::make_unique<TSymbolData>(fsd);
    return *s;
}

void TFillData::clear() {
    // The defaults are read from the manager at each call. Changing them there later does not
    // alter a fill that has already been cleared.
    const TstyleMan& man = TstyleMan::ensure();
    hatch.reset();
    hatch2.reset();
    symbol.reset();
    symbol2.reset();
    tile.reset();
    secondSD.reset();
    filltype = 1;
    opacity = man.defOpacity;
    colour = man.defaultColour;
    tint = 100;
    randomness = 0;
    dotcolour = 0;
    dottint = 100;
    dotsize = 0.3;
    dotsizerandomness = 0;
    dotspacerandomness = 0;
    dotspacing = 1.0;
    edgewidth = 0;
    edgecolour = 0x00FF00;
    edgetint = 100;
    edgeopacity = 10;
    edgegraded = false;
    edgeout = false;
    hassecondhatch = false;
    hassecondsymbol = false;
    symbolsspillout = false;
    secondfill.clear();
}

void TFillData::setProperty(std::string_view key, std::string_view value) {
    std::string first;
    std::string rest;
    // A dotted key ends here whether or not its first part is known, so it can never be taken for
    // a plain key below.
    if (splitKey(key, first, rest)) {
        if (first == "hatch" || first == "hatch2")
            needHatch(first == "hatch2").setProperty(rest, value);
        else if (first == "symbol" || first == "symbol2")
            needSymbol(first == "symbol2").setProperty(rest, value);
        return;
    }
    if (key == "type") {
        filltype = TstyleMan::FillCode(value);
        // Type 9 gets its first symbol record at once, so the record is there even when the style
        // has no "symbol." key.
        if (filltype == 9)
            needSymbol(false);
    } else if (key == "opacity") {
        opacity = integer(value);
    } else if (key == "colour") {
        // The qualification is needed because the member `colour` hides the function of the same
        // name inside this class. The tint is passed along with its colour.
        values::colour(value, colour, tint);
    } else if (key == "randomness") {
        randomness = real(value);
    } else if (key == "dot colour") {
        values::colour(value, dotcolour, dottint);
    } else if (key == "dot size") {
        dotsize = real(value);
    } else if (key == "dot size randomness") {
        dotsizerandomness = real(value);
    } else if (key == "dot space randomness") {
        dotspacerandomness = real(value);
    } else if (key == "dot spacing") {
        dotspacing = real(value);
    } else if (key == "edge width") {
        edgewidth = real(value);
    } else if (key == "edge colour") {
        values::colour(value, edgecolour, edgetint);
    } else if (key == "edge tint") {
        edgetint = integer(value);
    } else if (key == "edge opacity") {
        edgeopacity = integer(value);
    } else if (key == "edge graded") {
        edgegraded = yes(value);
    } else if (key == "edge out") {
        edgeout = yes(value);
    } else if (key == "has second hatch") {
        hassecondhatch = yes(value);
    } else if (key == "has second symbol") {
        hassecondsymbol = yes(value);
    } else if (key == "symbols spill out") {
        symbolsspillout = yes(value);
    } else if (key == "second fill") {
        // Only the name is stored; `secondSD` is neither made nor dropped here.
        secondfill = std::string(value);
    }
}

void TFillData::properties(std::string_view parent, plat::TStringList& list, int32_t parentCode) {
    const TstyleMan& man = TstyleMan::ensure();
    row(list, parent, "type", choices("solid", {wordsOf(TstyleMan::FillName, 0, 10)}),
        parentCode + 601);
    row(list, parent, "opacity", std::to_string(man.defOpacity), parentCode + 602);
    row(list, parent, "colour", "light yellow", parentCode + 603);
    row(list, parent, "randomness", "0", parentCode + 604);
    row(list, parent, "dot colour", "black", parentCode + 605);
    row(list, parent, "dot size", "0.3", parentCode + 606);
    row(list, parent, "dot size randomness", "0", parentCode + 607);
    row(list, parent, "dot space randomness", "0", parentCode + 608);
    row(list, parent, "dot spacing", "1", parentCode + 609);
    row(list, parent, "edge width", "0", parentCode + 610);
    row(list, parent, "edge colour", "green", parentCode + 611);
    row(list, parent, "edge tint", "100", parentCode + 612);
    row(list, parent, "edge opacity", "10", parentCode + 613);
    // The five yes/no keys take the codes 614 to 618 in the order written, and "second fill"
    // follows with a fixed 619. A sixth key in this loop would collide with it, and reordering the
    // keys would change their codes.
    int32_t id = parentCode + 614;
    for (const char* key :
         {"edge graded", "edge out", "has second hatch", "has second symbol", "symbols spill out"})
        row(list, parent, key, "no (yes, no)", id++);
    row(list, parent, "second fill", "", parentCode + 619);
    const std::string p(parent);
    // A second hatch or symbol lists the rows of the first.
    needHatch(false).properties(p + ".hatch", list, parentCode + 2000);
    // The plain pointer is valid because needHatch(false) has just made the record. With
    // parentCode 0 the "width" row is 2001 for the first hatch and 3001 for the second.
    hatch->properties(p + ".hatch2", list, parentCode + 3000);
    needSymbol(false).properties(p + ".symbol", list, parentCode + 4000);
    symbol->properties(p + ".symbol2", list, parentCode + 5000);
}

// Each branch stores its result back into the field, so repeated calls go on from the last result
// and not from the original value. Types, yes/no values, opacities and tints do not slide: a
// colour changes while its tint stays. Other plain keys are ignored.
void TFillData::slideProperty(std::string_view key, double value, double percent) {
    std::string first;
    std::string rest;
    if (splitKey(key, first, rest)) {
        if (first == "hatch" || first == "hatch2")
            needHatch(first == "hatch2").slideProperty(rest, value, percent);
        else if (first == "symbol" || first == "symbol2")
            needSymbol(first == "symbol2").slideProperty(rest, value, percent);
        return;
    }
    if (key == "randomness")
        randomness = slide(randomness, value, percent);
    else if (key == "dot size")
        dotsize = slide(dotsize, value, percent);
    else if (key == "dot size randomness")
        dotsizerandomness = slide(dotsizerandomness, value, percent);
    else if (key == "dot space randomness")
        dotspacerandomness = slide(dotspacerandomness, value, percent);
    else if (key == "dot spacing")
        dotspacing = slide(dotspacing, value, percent);
    else if (key == "edge width")
        edgewidth = slide(edgewidth, value, percent);
    else if (key == "colour")
        colour = slideColour(colour, value, percent);
    else if (key == "dot colour")
        dotcolour = slideColour(dotcolour, value, percent);
    else if (key == "edge colour")
        edgecolour = slideColour(edgecolour, value, percent);
}

} // namespace qv::r_style

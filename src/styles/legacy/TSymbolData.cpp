/*
 * Holds the settings of a symbol and fills them from text keys, looking up symbols and bitmaps in
 * the style set that owns the definition. The constructor and clear load the style manager's
 * default symbol through setProperty, so naming a type and copying its elements happen in one
 * place. properties describes the keys with default texts, while slideProperty shifts the numeric
 * values and the colour directly and needs no style set.
 */
#include "styles/legacy/TSymbolData.h"

#include "styles/TstyleMan.h"
#include "styles/legacy/Tstyledef.h"
#include "styles/legacy/Tstylesetrec.h"
#include "styles/legacy/Tsymbol.h"
#include "styles/legacy/r_styleValues_p.h"

namespace qv::r_style {

using namespace values;

TSymbolData::TSymbolData(Tstyledef* sd)
    : fsd(sd), ssr(sd ? sd->ssr : nullptr), symb(std::make_unique<Tsymbol>()) {
    // Needs symb to exist already, since clear ends up assigning into it.
    clear();
}

TSymbolData::~TSymbolData() = default;

void TSymbolData::clear() {
    const TstyleMan& man = TstyleMan::ensure();
    // Does nothing for a definition without a style set, so symbolType and symb then stay as they
    // were. The values below are assigned directly and are reset either way.
    setProperty("type", TstyleMan::SymbolName(man.defSymbolCode));
    size = man.defSymbolSize;
    spacing = 5.0;
    rotation = 0;
    colour = 0;
    tint = 100;
    fontname = "Arial";
    transparent = true;
    bold = false;
    italic = false;
    ch = " ";
    filename.clear();
    bm = nullptr;
}

void TSymbolData::setProperty(std::string_view key, std::string_view value) {
    if (!fsd || !fsd->ssr)
        return;
    if (key == "type") {
        symbolType = std::string(value);
        // The set's symbol of that name or number, else a basic symbol.
        Tsymbol* found = nullptr;
        TstyleMan::ensure().getSymbol(fsd->ssr, value, found);
        // The elements are copied, so the record keeps its own symbol apart from the set's. When
        // nothing is found, symb keeps its earlier elements although symbolType already has the
        // new name.
        if (found && found != symb.get())
            symb->assign(*found);
    } else if (key == "size") {
        const double v = real(value);
        // Zero, negative or unreadable sizes that come out as 0 keep the old size; spacing and
        // rotation take whatever is read.
        if (v > 0)
            size = v;
    } else if (key == "spacing") {
        spacing = real(value);
    } else if (key == "rotation") {
        rotation = real(value);
    } else if (key == "colour") {
        // Qualified because the member colour hides the function of the same name here.
        values::colour(value, colour, tint);
    } else if (key == "font") {
        fontname = std::string(value);
    } else if (key == "transparent") {
        transparent = yes(value);
    } else if (key == "bold") {
        bold = yes(value);
    } else if (key == "italic") {
        italic = yes(value);
    } else if (key == "char") {
        ch = std::string(value);
    } else if (key == "filename") {
        filename = std::string(value);
        // bm changes only when the set yields a bitmap; the name is stored in either case.
        if (TsharedBitmap held = fsd->ssr->bitmap(filename))
            bm = std::move(held);
    }
}

void TSymbolData::properties(std::string_view parent, plat::TStringList& list,
                             int32_t parentCode) const {
    const TstyleMan& man = TstyleMan::ensure();
    // The texts are the defaults, not this record's values. The row ids 101 to 109 are offsets
    // that must stay distinct within the parent's range.
    row(list, parent, "type",
        choices(TstyleMan::SymbolName(man.defSymbolCode),
                {"{custom symbol name}", wordsOf(TstyleMan::SymbolName, 0, 200)}),
        parentCode + 101);
    row(list, parent, "size", number(man.defSymbolSize), parentCode + 102);
    row(list, parent, "spacing", "5", parentCode + 103);
    row(list, parent, "rotation", "0", parentCode + 104);
    row(list, parent, "colour", "black", parentCode + 105);
    row(list, parent, "font", "", parentCode + 106);
    row(list, parent, "transparent", "yes (yes, no)", parentCode + 107);
    row(list, parent, "bold", "no (yes, no)", parentCode + 108);
    row(list, parent, "italic", "no (yes, no)", parentCode + 109);
}

void TSymbolData::slideProperty(std::string_view key, double value, double percent) {
    if (key == "size")
        size = slide(size, value, percent);
    else if (key == "spacing")
        spacing = slide(spacing, value, percent);
    else if (key == "rotation")
        rotation = slide(rotation, value, percent);
    else if (key == "colour")
        colour = slideColour(colour, value, percent);
}

} // namespace qv::r_style

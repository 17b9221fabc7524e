/*
 * Holds the font and text settings of a style and reads, lists, slides and copies them by key.
 * Unlike the line and fill records it has no sub-records, so keys are compared whole and an
 * unknown one changes nothing. The constructor runs clear, which takes the font name and height
 * from TstyleMan; properties lists the same two defaults from there.
 */
#include "styles/legacy/TFontData.h"

#include "styles/TstyleMan.h"
#include "styles/legacy/r_styleValues_p.h"

namespace qv::r_style {

using namespace values;

TFontData::TFontData(Tstyledef* sd) : fsd(sd) {
    clear();
}

// Resets every value but leaves `fsd`, so the record stays with its definition. A field added to
// the class needs a line here and in assign.
void TFontData::clear() {
    const TstyleMan& man = TstyleMan::ensure();
    font = man.defFontName;
    bold = false;
    italic = false;
    outline = false;
    underline = false;
    colour = 0;
    tint = 100;
    opacity = 100;
    outlinecolour = 0;
    outlinetint = 100;
    outlinewidth = 3.0;
    height = man.defFontSize;
    hJustify = 0;
    vjustify = 0;
    percentSize = 100;
    effect = 0;
}

// Numbers are stored as converted, with no limits applied here. A tint has no key of its own; it
// is passed to the colour conversion with its colour.
void TFontData::setProperty(std::string_view key, std::string_view value) {
    if (key == "font")
        font = std::string(value);
    else if (key == "bold")
        bold = yes(value);
    else if (key == "italic")
        italic = yes(value);
    else if (key == "outline")
        outline = yes(value);
    else if (key == "underline")
        underline = yes(value);
    else if (key == "colour")
        values::colour(value, colour, tint);
    else if (key == "opacity")
        opacity = integer(value);
    else if (key == "outline colour")
        values::colour(value, outlinecolour, outlinetint);
    else if (key == "outline width")
        outlinewidth = real(value);
    else if (key == "height")
        height = real(value);
    else if (key == "hjustify")
        hJustify = TstyleMan::JustifyCode(value);
    else if (key == "vjustify")
        vjustify = TstyleMan::JustifyCode(value);
    else if (key == "percent size")
        percentSize = integer(value);
    else if (key == "effect")
        effect = TstyleMan::TextEffectFromName(value);
}

// Writes defaults and choices, not this record's values. The codes run from 201 to 214 above
// parentCode: with parentCode 1000 the "height" row is 1210.
void TFontData::properties(std::string_view parent, plat::TStringList& list,
                           int32_t parentCode) const {
    const TstyleMan& man = TstyleMan::ensure();
    row(list, parent, "font", man.defFontName, parentCode + 201);
    row(list, parent, "bold", "no (yes, no)", parentCode + 202);
    row(list, parent, "italic", "no (yes, no)", parentCode + 203);
    row(list, parent, "outline", "no (yes, no)", parentCode + 204);
    row(list, parent, "underline", "no (yes, no)", parentCode + 205);
    row(list, parent, "colour", "black", parentCode + 206);
    row(list, parent, "opacity", "100", parentCode + 207);
    row(list, parent, "outline colour", "black", parentCode + 208);
    row(list, parent, "outline width", "3", parentCode + 209);
    row(list, parent, "height", number(man.defFontSize), parentCode + 210);
    row(list, parent, "hjustify", "centre (left, centre, right)", parentCode + 211);
    row(list, parent, "vjustify", "centre (top, centre, bottom)", parentCode + 212);
    row(list, parent, "percent size", "100", parentCode + 213);
    row(list, parent, "effect", "none (none, halo, gray halo, black halo)", parentCode + 214);
}

// Only these four keys slide. The two colours change without their tints, and "percent size" and
// "opacity" keep their values.
void TFontData::slideProperty(std::string_view key, double value, double percent) {
    if (key == "height")
        height = slide(height, value, percent);
    else if (key == "outline width")
        outlinewidth = slide(outlinewidth, value, percent);
    else if (key == "colour")
        colour = slideColour(colour, value, percent);
    else if (key == "outline colour")
        outlinecolour = slideColour(outlinecolour, value, percent);
}

// Copies field by field so that `fsd` is left out; a plain copy of the members would tie this
// record to the source's definition.
void TFontData::assign(const TFontData& source) {
    font = source.font;
    bold = source.bold;
    italic = source.italic;
    outline = source.outline;
    underline = source.underline;
    colour = source.colour;
    tint = source.tint;
    opacity = source.opacity;
    outlinecolour = source.outlinecolour;
    outlinetint = source.outlinetint;
    outlinewidth = source.outlinewidth;
    height = source.height;
    hJustify = source.hJustify;
    vjustify = source.vjustify;
    percentSize = source.percentSize;
    effect = source.effect;
}

} // namespace qv::r_style

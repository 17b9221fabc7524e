/*
 * Holds the values of one plain line and reads, lists and slides them by key. The same record
 * serves as main line, side line and hatch, so it knows nothing of its role except through the
 * parent path given to properties. The constructor runs clear, which takes the width, dash, gap
 * and dot from TstyleMan; an owner wanting another line type sets it afterwards.
 */
#include "styles/legacy/TLineData.h"

#include "styles/TstyleMan.h"
#include "styles/legacy/r_styleValues_p.h"

namespace qv::r_style {

using namespace values;

TLineData::TLineData(Tstyledef* sd) : fsd(sd) {
    clear();
}

void TLineData::clear() {
    const TstyleMan& man = TstyleMan::ensure();
    linetype = 20;
    width = man.defLineWidth;
    dash = man.defLineDash;
    gap = man.defLineGap;
    dot = man.defLineDot;
    spacing = 3.0;
    backextrawidth = 0;
    colour = 0;
    tint = 100;
    backcolour = 0;
    backtint = 100;
    // The other colours start at 0; this one starts at -1, the default that properties lists for
    // "dot colour".
    dotcolour = -1;
    dottint = 100;
    withBackLine = false;
    autocolour = 0;
}

void TLineData::setProperty(std::string_view key, std::string_view value) {
    if (key == "type") {
        linetype = TstyleMan::lineCode(value);
    } else if (key == "width") {
        width = real(value);
        // Width, dash, gap, dot and spacing are kept above zero as they are read. The substitutes
        // are fixed and need not equal the defaults: a "spacing" of 0 becomes 2.0, though clear
        // sets 3.0.
        if (width <= 0)
            width = 0.1;
    } else if (key == "dash") {
        dash = real(value);
        if (dash <= 0)
            dash = 3.0;
    } else if (key == "gap") {
        gap = real(value);
        if (gap <= 0)
            gap = 1.5;
    } else if (key == "dot") {
        dot = real(value);
        // The limit is 0.1 itself and not zero, unlike the width's: a dot of 0.05 is raised to
        // 0.1, while a width of 0.05 stays.
        if (dot < 0.1)
            dot = 0.1;
    } else if (key == "spacing") {
        spacing = real(value);
        if (spacing <= 0)
            spacing = 2.0;
    } else if (key == "back extra width") {
        backextrawidth = real(value);
    } else if (key == "colour") {
        values::colour(value, colour, tint);
    } else if (key == "back colour") {
        values::colour(value, backcolour, backtint);
    } else if (key == "dot colour") {
        values::colour(value, dotcolour, dottint);
    } else if (key == "back line") {
        withBackLine = yes(value);
    } else if (key == "autocolour") {
        autocolour = integer(value);
    }
}

void TLineData::properties(std::string_view parent, plat::TStringList& list,
                           int32_t parentCode) const {
    const TstyleMan& man = TstyleMan::ensure();
    // The path decides the role, because the caller may list side lines through its main line's
    // record. "line.right" gets the short list with "none" as default; a path without any of the
    // three names gets the names from TstyleMan with "solid".
    const bool side = parent.find(".right") != std::string_view::npos ||
                      parent.find(".left") != std::string_view::npos ||
                      parent.find(".centre") != std::string_view::npos;
    row(list, parent, "type",
        side ? "none (none, solid, dashed, dots, dot dash, dot dot dash)"
             : choices("solid", {wordsOf(TstyleMan::lineName, 19, 27)}),
        parentCode);
    row(list, parent, "width", number(man.defLineWidth), parentCode + 1);
    row(list, parent, "dash", number(man.defLineDash), parentCode + 2);
    row(list, parent, "gap", number(man.defLineGap), parentCode + 3);
    row(list, parent, "dot", number(man.defLineDot), parentCode + 4);
    row(list, parent, "spacing", "3", parentCode + 5);
    row(list, parent, "back extra width", "0", parentCode + 6);
    row(list, parent, "colour", "black", parentCode + 7);
    row(list, parent, "back colour", "black", parentCode + 8);
    row(list, parent, "dot colour", "-1", parentCode + 9);
}

// The lower limits of setProperty are not applied here, so the result of a slide is stored as it
// comes. The line type and the tints do not slide.
void TLineData::slideProperty(std::string_view key, double value, double percent) {
    if (key == "width")
        width = slide(width, value, percent);
    else if (key == "dash")
        dash = slide(dash, value, percent);
    else if (key == "dot")
        dot = slide(dot, value, percent);
    else if (key == "spacing")
        spacing = slide(spacing, value, percent);
    else if (key == "back extra width")
        backextrawidth = slide(backextrawidth, value, percent);
    else if (key == "gap")
        gap = slide(gap, value, percent);
    else if (key == "colour")
        colour = slideColour(colour, value, percent);
    else if (key == "back colour")
        backcolour = slideColour(backcolour, value, percent);
    else if (key == "dot colour")
        dotcolour = slideColour(dotcolour, value, percent);
}

} // namespace qv::r_style

/*
 * Sends each key of a line style to the record that holds it, and lists the keys as rows. A key
 * without a dot is one of the few kept here or goes to the main line; a dotted key names a
 * sub-record first and that record's own key after it. Sub-records are made by the first call that
 * needs them, and listing rows makes some too, so a null pointer means only that nothing has
 * needed that part since the last clear.
 */
#include "styles/legacy/TFancyLineData.h"

#include "styles/TstyleMan.h"
#include "styles/legacy/TLineData.h"
#include "styles/legacy/TSymbolData.h"
#include "styles/legacy/TeffectData.h"
#include "styles/legacy/TlineEndData.h"
#include "styles/legacy/r_styleValues_p.h"

#include <string>

namespace qv::r_style {

using namespace values;

TFancyLineData::TFancyLineData(Tstyledef* sd) : fsd(sd) {
    clear();
}

// Defaulted here because the unique_ptr members need complete types to delete, and the header only
// forward declares them.
TFancyLineData::~TFancyLineData() = default;

TLineData& TFancyLineData::needBase() {
    if (!base)
        base = std::make_unique<TLineData>(fsd);
    return *base;
}

TSymbolData& TFancyLineData::needSymbol(bool second) {
    std::unique_ptr<TSymbolData>& s = second ? symbol2 : symbol;
    if (!s)
        s = std::make_unique<TSymbolData>(fsd);
    return *s;
}

TLineData* TFancyLineData::sideLine(std::string_view part, int32_t made) {
    std::unique_ptr<TLineData>* line = part == "right"    ? &right
                                       : part == "left"   ? &left
                                       : part == "centre" ? &centre
                                                          : nullptr;
    if (!line)
        return nullptr;
    // `made` counts only for a new line, where it replaces the 20 set by TLineData's constructor:
    // setProperty passes 19 and slideProperty 20. A line that exists keeps its type.
    if (!*line) {
        *line = std::make_unique<TLineData>(fsd);
        (*line)->linetype = made;
    }
    return line->get();
}

TeffectData* TFancyLineData::effect(std::string_view part) {
    std::unique_ptr<TeffectData>* e = part == "right"    ? &righteffect
                                      : part == "left"   ? &lefteffect
                                      : part == "centre" ? &centreeffect
                                                         : nullptr;
    if (!e)
        return nullptr;
    if (!*e)
        *e = std::make_unique<TeffectData>(fsd);
    return e->get();
}

// References obtained earlier from needBase, sideLine, effect or needSymbol dangle after this.
void TFancyLineData::clear() {
    startEnd.reset();
    finishEnd.reset();
    base.reset();
    right.reset();
    left.reset();
    centre.reset();
    righteffect.reset();
    lefteffect.reset();
    centreeffect.reset();
    symbol.reset();
    symbol2.reset();
    symbolOrientation = 0;
    maxgap = 10.0;
    curved = false;
}

void TFancyLineData::setProperty(std::string_view key, std::string_view value) {
    std::string first;
    std::string rest;
    if (!splitKey(key, first, rest)) {
        if (key == "symbol orientation") {
            symbolOrientation = TstyleMan::alignmentCode(value);
        } else if (key == "has second symbol") {
            hassecondsymbol = yes(value);
        } else if (key == "curved") {
            curved = yes(value);
        } else if (key == "max gap") {
            maxgap = real(value);
        } else {
            needBase().setProperty(key, value);
            // Tested after every key passed to the main line, not just "type", so a line of type
            // 25 has its first symbol record even if no "symbol." key ever comes.
            if (base->linetype == 25)
                needSymbol(false);
        }
        return;
    }
    if (first == "start" || first == "finish") {
        std::unique_ptr<TlineEndData>& end = first == "start" ? startEnd : finishEnd;
        if (!end)
            end = std::make_unique<TlineEndData>(fsd);
        end->setProperty(rest, value);
    } else if (first == "symbol" || first == "symbol2") {
        needSymbol(first == "symbol2").setProperty(rest, value);
    } else {
        // The effect test has to come before the side line: for "left.effect.x" the rest is
        // "effect.x", which TLineData would ignore. An unknown first part gives nullptr from both
        // lookups and the key is dropped.
        std::string effectKey;
        if (under(rest, "effect", effectKey)) {
            if (TeffectData* e = effect(first))
                e->setProperty(effectKey, value);
        } else if (TLineData* line = sideLine(first, 19)) {
            line->setProperty(rest, value);
        }
    }
}

void TFancyLineData::properties(std::string_view parent, plat::TStringList& list,
                                int32_t parentCode) {
    const std::string p(parent);
    // Made first because the side and centre rows below are listed through `base`. Each part has
    // its own code range: with parentCode 0 the "width" row is 10001 for the main line, 12001 for
    // the right and 13001 for the left.
    needBase().properties(p, list, parentCode + 10000);
    row(list, parent, "symbol orientation",
        choices("upright", {wordsOf(TstyleMan::alignmentName, 0, 2)}), parentCode + 801);
    row(list, parent, "max gap", "10", parentCode + 802);
    row(list, parent, "curved", "no (yes, no)", parentCode + 803);
    if (!startEnd)
        startEnd = std::make_unique<TlineEndData>(fsd);
    // The finish end, the left and centre lines and effects and the second symbol list the
    // rows of their first sibling.
    startEnd->properties(p + ".start", list, parentCode + 11000);
    startEnd->properties(p + ".finish", list, parentCode + 11500);
    base->properties(p + ".right", list, parentCode + 12000);
    base->properties(p + ".left", list, parentCode + 13000);
    base->properties(p + ".centre", list, parentCode + 14000);
    TeffectData& e = *effect("right");
    e.properties(p + ".right.effect", list, parentCode + 15000);
    e.properties(p + ".left.effect", list, parentCode + 16000);
    e.properties(p + ".centre.effect", list, parentCode + 17000);
    needSymbol(false).properties(p + ".symbol", list, parentCode + 18000);
    symbol->properties(p + ".symbol2", list, parentCode + 19000);
}

// Missing records are made here too, so a slide may start from their defaults. "start" and
// "finish" keys match no branch and change nothing, and neither does "max gap", which the main
// line does not slide.
void TFancyLineData::slideProperty(std::string_view key, double value, double percent) {
    std::string first;
    std::string rest;
    if (!splitKey(key, first, rest)) {
        needBase().slideProperty(key, value, percent);
        return;
    }
    if (first == "symbol" || first == "symbol2") {
        needSymbol(first == "symbol2").slideProperty(rest, value, percent);
        return;
    }
    std::string effectKey;
    if (under(rest, "effect", effectKey)) {
        if (TeffectData* e = effect(first))
            e->slideProperty(effectKey, value, percent);
    } else if (TLineData* line = sideLine(first, 20)) {
        line->slideProperty(rest, value, percent);
    }
}

} // namespace qv::r_style

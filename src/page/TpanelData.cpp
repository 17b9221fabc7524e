/*
 * Turns the settings of a page panel into key=value lines and back. Saving leaves out many values
 * that equal their defaults, so loading runs clear first and then applies the lines in order. The
 * version field steers loading and has to be set beforehand, because clear does not touch it.
 * Anchor corners travel as words, the edges as a sum of bits.
 */
#include "page/TpanelData.h"

#include "foundation/Tos.h"
#include "foundation/r_colour.h"
#include "page/r_pageKeys_p.h"

#include <cmath>
#include <limits>

namespace qv::r_furniture {

namespace {

using r_pageKeys::readInt;
using r_pageKeys::readNumber;
using r_pageKeys::readSize;

struct TkeyValue {
    std::string key;
    std::string value;
};

// Splits at the first '=', so a value may itself hold one: "filename=a=b" gives the key "filename"
// and the value "a=b". Nothing is trimmed, so "uid =5" has the key "uid " and matches none of the
// keys below. A line without '=' leaves kv as it was.
bool splitLine(const std::string& line, TkeyValue& kv) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos)
        return false;
    kv.key = line.substr(0, eq);
    kv.value = line.substr(eq + 1);
    return true;
}

bool yes(const std::string& text) {
    return text == "yes";
}

std::string num(double v) {
    return Tos::DoubleToStrUK(v);
}

} // namespace

TpanelData::TpanelData() {
    TpanelData::clear();
}

// The values repeat the member initialisers of the header, so a changed default has to be changed
// in both. The onDetoken handler is dropped as well, and since loadFromList calls this, a handler
// has to be set again after a load. 16777215 is 0xFFFFFF, white.
void TpanelData::clear() {
    onDetoken = {};
    fanchor = anTopLeft;
    colour = 16777215;
    linecolour = -1;
    opacity = 100;
    uid = 0;
    arrowType = 3;
    linewidth = 0.2;
    fwidth = 100;
    fheight = 100;
    edges = edAll;
    realsize = false;
    leftmm = 10;
    topmm = 10;
    marginmm = 0;
    arrowSizemm = 4;
    arrowLineMM = 0.6;
    filename.clear();
}

// The words follow the table, not the bit values: bottom left (8) comes before bottom right (4).
// The set 9 gives "top left,bottom left", and 0 gives an empty string, which anchorFromText reads
// back as top left.
std::string TpanelData::anchorText(TanchorSet set) {
    static const std::pair<TanchorSet, const char*> words[] = {{anTopLeft, "top left"},
                                                               {anTopRight, "top right"},
                                                               {anBottomLeft, "bottom left"},
                                                               {anBottomRight, "bottom right"}};
    std::string s;
    for (const auto& [bit, word] : words)
        if (set & bit) {
            if (!s.empty())
                s += ",";
            s += word;
        }
    return s;
}

// Each turn cuts off the text up to the next comma and trims it, so "top left, bottom right"
// yields 1 | 4 = 5 in spite of the space. A repeated word sets the same bit again.
TanchorSet TpanelData::anchorFromText(std::string_view text) {
    TanchorSet set = 0;
    std::string rest(text);
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string word =
            Tos::Trim(comma == std::string::npos ? rest : rest.substr(0, comma));
        rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
        if (word == "top left")
            set |= anTopLeft;
        else if (word == "top right")
            set |= anTopRight;
        else if (word == "bottom left")
            set |= anBottomLeft;
        else if (word == "bottom right")
            set |= anBottomRight;
    }
    return set == 0 ? TanchorSet{anTopLeft} : set;
}

// The version test splits the chain of keys: those above it are read for every version, those
// below it for versions other than 3. A new key therefore has to go on the right side of it.
void TpanelData::loadFromList(const TStringList& list) {
    // The panel defaults only: a page item's own clear would also free its children and content.
    TpanelData::clear();
    // "opacity", "border width" and "border colour" are older names of the panel's keys, and a
    // map item's section may also hold the first two as its collar's. A section that has the
    // panel's own key keeps its value, wherever the older name stands.
    auto older = [&list](const std::string& k, const char* name, const char* own) {
        // The name is compared first, so the list is searched only for a line that uses an older
        // name.
        return k == name && !r_pageKeys::hasKey(list, own);
    };
    TkeyValue kv;
    for (int i = 0; i < list.count(); ++i) {
        if (!splitLine(list[i], kv))
            continue;
        const std::string& k = kv.key;
        const std::string& v = kv.value;
        if (k == "left mm")
            readNumber(v, leftmm);
        else if (k == "top mm")
            readNumber(v, topmm);
        else if (k == "width mm")
            readSize(v, fwidth);
        else if (k == "height mm")
            readSize(v, fheight);
        else if (k == "arrow x")
            readNumber(v, arrowx);
        else if (k == "arrow y")
            readNumber(v, arrowy);
        else if (k == "arrow x mm")
            readNumber(v, arrowxmm);
        else if (k == "arrow y mm")
            readNumber(v, arrowymm);
        else if (k == "arrow size mm")
            readSize(v, arrowSizemm);
        else if (k == "arrow line mm")
            readSize(v, arrowLineMM);
        else if (k == "arrow curve")
            readInt(v, arrowCurve);
        else if (k == "arrow head")
            readInt(v, arrowType);
        else if (k == "arrow used")
            arrowUsed = yes(v);
        else if (k == "fixed width")
            fixedwidth = yes(v);
        else if (k == "centred horizontally")
            centreH = yes(v);
        else if (k == "centred vertically")
            centreV = yes(v);
        else if (k == "filename")
            filename = v;
        else if (version == 3)
            continue; // the older keys from "colour" on are read by the loader of earlier pages
        else if (k == "uid")
            readInt(v, uid);
        else if (k == "real size")
            realsize = yes(v);
        else if (k == "margin mm")
            readSize(v, marginmm);
        else if (k == "line width" || older(k, "border width", "line width"))
            readSize(v, linewidth);
        else if (k == "line colour" || older(k, "border colour", "line colour"))
            linecolour = r_colour::colourFromName(v);
        else if (k == "panel colour")
            colour = r_colour::colourFromName(v);
        else if (k == "panel opacity" || older(k, "opacity", "panel opacity"))
            readInt(v, opacity);
        else if (k == "edges") {
            // edges is a byte, so the number is read into a wider local, primed with the present
            // sides, and then narrowed. Left and top together, for example, are stored as 2 + 4 =
            // 6.
            int32_t e = edges;
            readInt(v, e);
            edges = static_cast<uint8_t>(e);
        } else if (k == "top margin")
            readSize(v, topMargin4);
        else if (k == "left margin")
            readSize(v, leftMargin4);
        else if (k == "bottom margin")
            readSize(v, bottomMargin4);
        else if (k == "right margin")
            readSize(v, rightMargin4);
        else if (k == "anchor")
            fanchor = anchorFromText(v);
    }
}

void TpanelData::saveToList(TStringList& list) const {
    list.add("left mm=" + num(leftmm));
    list.add("top mm=" + num(topmm));
    list.add("width mm=" + num(fwidth));
    list.add("height mm=" + num(fheight));
    // Arrow details are written just for an arrow in use. The numbers 4, 0.6 and 3 are the
    // defaults of clear; changing one there but not here would make a list that omits the key load
    // with another value.
    if (arrowUsed) {
        list.add("arrow used=yes");
        if (arrowxmm != 0)
            list.add("arrow x mm=" + num(arrowxmm));
        if (arrowymm != 0)
            list.add("arrow y mm=" + num(arrowymm));
        if (arrowSizemm != 4)
            list.add("arrow size mm=" + num(arrowSizemm));
        if (arrowLineMM != 0.6)
            list.add("arrow line mm=" + num(arrowLineMM));
        if (arrowx != 0)
            list.add("arrow x=" + num(arrowx));
        if (arrowy != 0)
            list.add("arrow y=" + num(arrowy));
        if (arrowCurve != 0)
            list.add("arrow curve=" + std::to_string(arrowCurve));
        if (arrowType != 3)
            list.add("arrow head=" + std::to_string(arrowType));
    }
    const std::pair<const char*, double> margins[] = {{"margin mm", marginmm},
                                                      {"top margin", topMargin4},
                                                      {"left margin", leftMargin4},
                                                      {"bottom margin", bottomMargin4},
                                                      {"right margin", rightMargin4}};
    for (const auto& [name, value] : margins)
        if (value > 0)
            list.add(std::string(name) + "=" + num(value));
    list.add("line width=" + num(linewidth));
    list.add("line colour=" + std::to_string(linecolour));
    list.add("panel colour=" + std::to_string(colour));
    list.add("panel opacity=" + std::to_string(opacity));
    list.add("edges=" + std::to_string(edges));
    if (fixedwidth)
        list.add("fixed width=yes");
    if (centreH)
        list.add("centred horizontally=yes");
    if (centreV)
        list.add("centred vertically=yes");
    if (!filename.empty())
        list.add("filename=" + filename);
    // "real size" is saved only along with a uid; without the key, a load keeps the false set by
    // clear.
    if (uid != 0) {
        list.add("uid=" + std::to_string(uid));
        if (realsize)
            list.add("real size=yes");
    }
    list.add("anchor=" + anchorText(fanchor));
}

} // namespace qv::r_furniture

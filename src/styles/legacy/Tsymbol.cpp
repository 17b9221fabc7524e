/*
 * Holds a symbol as a list of elements and converts it to and from lines of key=value text. getdef
 * writes the symbol's own properties, the element count and then each element's lines; setdef
 * clears the symbol and feeds such a text through setProperty, which passes element keys on to the
 * element at the named position. Elements exist only once "count" or add has made them, so the
 * count must be applied before element lines. setdef narrows countLimit_ for the time it reads,
 * which bounds what a count in the text can create.
 */
#include "styles/legacy/Tsymbol.h"

#include "foundation/Tos.h"
#include "platform/gfx/Bitmap.h"
#include "styles/TstyleMan.h"
#include "styles/legacy/Telement.h"

#include <algorithm>

namespace qv::r_style {

namespace {

// The lines of a text, split at CR, LF or CR LF; empty lines dropped.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        // CR LF is cut twice, the second time at position 0, which adds nothing: "a\r\nb" leaves
        // "\nb", then "b". The pieces are views, valid only as long as the text they came from.
        if (end != 0)
            lines.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

bool isElementKey(std::string_view key) {
    return key.substr(0, 7) == "element";
}

// The position an element key names ("element.<position>.<key>"), or -1; `rest` becomes the
// element's own key.
int32_t elementPosition(std::string_view key, std::string& rest) {
    rest = std::string(key);
    Tos::GetnextEx(rest, '.', false);
    int32_t at = -1;
    if (!Tos::StrToInt(Tos::GetnextEx(rest, '.', false), at) || at < 0)
        return -1;
    return at;
}

} // namespace

// Made at once because assign copies into *preview without testing it.
Tsymbol::Tsymbol() : preview(std::make_unique<plat::gfx::Bitmap>()) {}

Tsymbol::~Tsymbol() = default;

// Leaves uid, name, anchor and preview alone; assign sets those itself after calling this.
void Tsymbol::clear() {
    elements.clear();
    colour = -1;
    description.clear();
    fontname.clear();
    transparent = true;
    bold = false;
    italic = false;
    bm = nullptr;
}

int32_t Tsymbol::add() {
    auto e = std::make_unique<Telement>();
    e->parent = this;
    // Right only until a delete or swap moves elements; getdef renews it.
    e->index = count();
    elements.push_back(std::move(e));
    return count() - 1;
}

int32_t Tsymbol::duplicate(const Telement& ele) {
    const int32_t i = add();
    // The source may be an element of this same symbol: growing the list moves the owning
    // pointers, not the elements.
    elements[static_cast<std::size_t>(i)]->assign(ele);
    return i;
}

void Tsymbol::deleteElement(int32_t index) {
    if (index < 0 || index >= count())
        return;
    elements.erase(elements.begin() + index);
}

int32_t Tsymbol::indexof(const Telement* ele) const {
    for (int32_t i = 0; i < count(); ++i)
        if (elements[static_cast<std::size_t>(i)].get() == ele)
            return i;
    return -1;
}

void Tsymbol::Swap(int32_t a, int32_t b) {
    if (a < 0 || b < 0 || a >= count() || b >= count())
        return;
    std::swap(elements[static_cast<std::size_t>(a)], elements[static_cast<std::size_t>(b)]);
}

bool Tsymbol::containsSymbols() const {
    return std::any_of(elements.begin(), elements.end(),
                       [](const auto& e) { return e->obType == 8; });
}

bool Tsymbol::containsBitmaps() const {
    // A file name counts even when the element's bitmap is not loaded.
    return bm || std::any_of(elements.begin(), elements.end(),
                             [](const auto& e) { return e->bm || !e->bitmapfile.empty(); });
}

std::string Tsymbol::symbolRefs() const {
    std::string refs;
    for (const auto& e : elements)
        if (e->obType == 8) {
            // Separates with CR and puts none at the end, so names "A" and "B" give "A\rB". A
            // symbol used twice is listed twice.
            if (!refs.empty())
                refs += '\r';
            refs += e->symbolName;
        }
    return refs;
}

void Tsymbol::assign(const Tsymbol& source) {
    // Comes first, so the source must be another symbol; assigning one to itself would empty it.
    clear();
    uid = source.uid;
    fname = source.fname;
    colour = source.colour;
    anchorx = source.anchorx;
    anchory = source.anchory;
    hidden = source.hidden;
    if (uid == 15) {
        fontname = source.fontname;
        ch = source.ch;
    }
    if (uid == 18)
        bm = source.bm;
    if (source.preview)
        *preview = *source.preview;
    for (const auto& e : source.elements)
        duplicate(*e);
}

void Tsymbol::setProperty(std::string_view key, std::string_view value) {
    if (isElementKey(key)) {
        std::string rest;
        const int32_t at = elementPosition(key, rest);
        // Lines for a position that has not been made are ignored; nothing here extends the list.
        if (at < 0 || at >= count())
            return;
        elements[static_cast<std::size_t>(at)]->setproperty(rest, value);
        return;
    }
    if (key == "name") {
        fname = std::string(value);
    } else if (key == "cx") {
        anchorx = Tos::StrToDoubleUK(value);
    } else if (key == "cy") {
        anchory = Tos::StrToDoubleUK(value);
    } else if (key == "bold") {
        bold = Tos::StrAsBool(value);
    } else if (key == "italic") {
        italic = Tos::StrAsBool(value);
    } else if (key == "count") {
        // A count from a file makes no more elements than the text has lines for.
        const int32_t n = Tos::StrToInt(value);
        // Zero and negative counts give no elements; without the sign test, -1 would turn into a
        // huge unsigned number and reach the limit.
        const std::size_t want =
            n > 0 ? std::min<std::size_t>(static_cast<std::size_t>(n), countLimit_) : 0;
        // Any count starts the list afresh, even an unchanged one, so element properties set
        // earlier are lost.
        elements.clear();
        for (std::size_t i = 0; i < want; ++i)
            add();
    } else if (key == "colour") {
        TstyleMan::ensure().colourFromName(value, colourc, colourt);
    } else if (key == "description") {
        description = Tos::deBarText(value);
    }
}

std::string Tsymbol::getdef() {
    std::string out = "name=" + fname + "\r\n";
    if (anchorx != 0)
        out += "cx=" + Tos::DoubleToStrUK(2, anchorx) + "\r\n";
    if (anchory != 0)
        out += "cy=" + Tos::DoubleToStrUK(2, anchory) + "\r\n";
    // A negative colourc means no colour is written. The "number:number" form goes back through
    // colourFromName on reading.
    if (colourc >= 0)
        out += "colour=" + std::to_string(colourc) + ":" + std::to_string(colourt) + "\r\n";
    if (bold)
        out += "bold=yes\r\n";
    if (italic)
        out += "italic=yes\r\n";
    // Bartext here and deBarText in setProperty form a pair; change both together.
    if (!description.empty())
        out += "description=" + Tos::Bartext(description) + "\r\n";
    out += "count=" + std::to_string(count()) + "\r\n";
    for (int32_t i = 0; i < count(); ++i) {
        Telement& e = *elements[static_cast<std::size_t>(i)];
        // deleteElement and Swap leave these fields as they were, so they are set to the present
        // owner and position before the element writes its lines.
        e.parent = this;
        e.index = i;
        out += e.getdef();
    }
    return out;
}

void Tsymbol::setdef(std::string_view text) {
    clear();
    const std::vector<std::string_view> lines = linesOf(text);
    // The count may make as many elements as there are element lines, and enough for the
    // highest position they name: an element that holds nothing writes no lines, so the lines
    // of a later one are all that show it is there. A position alone makes no more than
    // kMostPlaced elements, so that a short text cannot ask for a long list.
    std::size_t elementLines = 0;
    std::size_t named = 0;
    std::string rest;
    for (std::string_view line : lines) {
        const std::string_view key = line.substr(0, line.find('='));
        if (!isElementKey(key))
            continue;
        ++elementLines;
        const int32_t at = elementPosition(key, rest);
        // Widened before adding 1, so the highest int32_t position cannot overflow.
        if (at >= 0)
            named = std::max(named, std::min(static_cast<std::size_t>(at) + 1, kMostPlaced));
    }
    // With "count=10" and the single element line "element.4.x=1", elementLines is 1 and named is
    // 5, so five elements are made, provided both constants allow it. Without a count line none
    // are made.
    countLimit_ = std::min(std::max(elementLines, named), kMostElements);
    // The symbol's own keys go first, so that the count has made the elements before their lines
    // arrive, wherever it stands in the text.
    for (bool elementPass : {false, true})
        for (std::string_view line : lines) {
            const std::size_t eq = line.find('=');
            const std::string_view key = line.substr(0, eq);
            if (isElementKey(key) != elementPass)
                continue;
            setProperty(key,
                        eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1));
        }
    // Lifted again so that a later "count" through setProperty is not held to this text's limit.
    countLimit_ = kMostElements;
}

} // namespace qv::r_style

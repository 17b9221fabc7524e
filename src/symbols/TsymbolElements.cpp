/*
 * Converts symbols between lists of elements and one line of definition text. When reading, setdef
 * cuts the line into items, takes the kind from an item's first word and lets readElement consume
 * the remaining fields from the front. When writing, the symbol's getdef joins the texts its
 * elements give, so field order must be changed on both sides together. An element can also be
 * filled key by key through setProperty. The symbol owns its elements, so a pointer handed out by
 * getitem ends with the element's removal.
 */
#include "symbols/TsymbolElements.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BmpFile.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <random>

namespace qv {

namespace {

std::string num(double v) {
    return Tos::DoubleToStrUK(2, v);
}

std::string pair(TColor line, TColor fill) {
    return std::to_string(line) + ":" + std::to_string(fill);
}

// The next comma-separated token of an item, read the way every field of a definition is read.
std::string token(std::string& item) {
    // The token is cut off the front of the item, so fields must be read in their written order.
    // Callers take one field per statement because the order of two calls within one expression
    // may not be fixed.
    return Tos::GetnextEx(item, ',');
}

double number(std::string& item) {
    return Tos::StrToDoubleUK(token(item));
}

int32_t integer(std::string& item) {
    return Tos::StrToInt(token(item));
}

// "line:fill", or one colour for both.
void colourPair(std::string& item, TColor& line, TColor& fill) {
    const std::string t = token(item);
    // "255:65280" gives line colour 255 and fill colour 65280; "255" gives 255 for both.
    const std::size_t colon = t.find(':');
    if (colon == std::string::npos) {
        line = fill = Tos::StrToInt(t);
        return;
    }
    line = Tos::StrToInt(Tos::Trim(std::string_view(t).substr(0, colon)));
    fill = Tos::StrToInt(Tos::Trim(std::string_view(t).substr(colon + 1)));
}

// After a shape's fields: "yes" marks an outline and the line width follows; otherwise the token
// is the line width.
void outlineAndWidth(std::string& item, TelementRec& e) {
    const std::string t = token(item);
    // So "yes,2.50" is an outline of width 2.5, while "2.50" alone leaves the transparent flag as
    // it was.
    if (t == "yes") {
        e.transparent = true;
        e.linewidth = number(item);
    } else {
        e.linewidth = Tos::StrToDoubleUK(t);
    }
}

// Reads n vertices of x, y pairs; false when the item runs out first. The count is first held
// against the tokens the item has, so a count that the text cannot back allocates nothing.
bool vertices(std::string& item, int32_t n, Txyvalues& xy) {
    // Tokens are commas plus one: "1,2,3,4" has four, enough for two vertices but not for three.
    // The count n is widened before it is doubled, so a huge one cannot overflow.
    const auto tokens =
        item.empty() ? std::size_t{0} : static_cast<std::size_t>(std::ranges::count(item, ',')) + 1;
    if (n < 0 || static_cast<std::size_t>(n) * 2 > tokens)
        return false;
    xy.clear();
    xy.reserve(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        // The comma count is only a first bound, so the item is tested again before each number.
        // On failure xy may be partly filled; readElement then reports false and setdef discards
        // the element.
        if (item.empty())
            return false;
        xyrec p;
        p.x = number(item);
        if (item.empty())
            return false;
        p.y = number(item);
        xy.push_back(p);
    }
    return true;
}

std::string hexOf(std::string_view bytes) {
    return Tos::hexFromMem(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// The caller must make sure that four bytes are present. Each byte is widened to unsigned before
// shifting, so a high top byte does not run into a sign bit.
uint32_t le32(const std::vector<uint8_t>& b, std::size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Whether bytes begin as an enhanced metafile: a header record (type 1) of at least 88 bytes
// that fits, the " EMF" signature, and a total size within the bytes present.
bool isEnhancedMetafile(const std::vector<uint8_t>& b) {
    constexpr std::size_t headerSize = 88;
    // The length test must stay first: it covers the fixed offsets read here and below, the
    // furthest of which ends at byte 51.
    if (b.size() < headerSize || le32(b, 0) != 1 || le32(b, 40) != 0x464D4520u)
        return false;
    // Bytes after the stated total are tolerated; a total larger than the data is not.
    const uint32_t recordSize = le32(b, 4);
    const uint32_t total = le32(b, 48);
    return recordSize >= headerSize && recordSize <= b.size() && total >= recordSize &&
           total <= b.size();
}

uint32_t kindFromWord(std::string_view word) {
    static constexpr std::pair<std::string_view, uint32_t> words[] = {
        {"symbol", symbolKind::symbol},    {"line", symbolKind::line},
        {"polygon", symbolKind::polygon},  {"text", symbolKind::text},
        {"circle", symbolKind::circle},    {"rectangle", symbolKind::rectangle},
        {"ellipse", symbolKind::ellipse},  {"bitmap", symbolKind::bitmap},
        {"metafile", symbolKind::metafile}};
    // The match is exact, so "Line" with a capital is an unknown word.
    for (const auto& [w, k] : words)
        if (w == word)
            return k;
    return symbolKind::none;
}

// A colour of a style file: c, or c ":" p for c faded from white by p per cent ("100": c).
TColor fadedColour(const std::string& value) {
    const std::size_t colon = value.find(':');
    if (colon == std::string::npos)
        return Tos::StrToInt(Tos::Trim(value));
    const TColor c = Tos::StrToInt(Tos::Trim(std::string_view(value).substr(0, colon)));
    const std::string p = Tos::Trim(std::string_view(value).substr(colon + 1));
    // Only the exact text "100" takes this short way; "100.0" goes through FadeColour like other
    // percentages.
    if (p == "100")
        return c;
    return r_colour::FadeColour(0xFFFFFF, c, Tos::StrToDoubleUK(p));
}

// Reads the fields of an element after its kind word; false when the element is to be dropped.
bool readElement(std::string& item, TelementRec& e) {
    // Only line, polygon, bitmap and metafile elements can be refused, since they carry a vertex
    // list or picture data that may not hold up. The other kinds are kept with whatever their
    // fields gave.
    switch (e.obType) {
    case symbolKind::symbol:
        e.symbol = Tos::StrToCardinal(token(item));
        e.cx = number(item);
        e.cy = number(item);
        e.radius = number(item);
        colourPair(item, e.colour, e.fillColour);
        e.linewidth = number(item);
        // A width of 0 is replaced here, so a symbol element written with 0.00 comes back with 4.
        if (e.linewidth == 0)
            e.linewidth = 4.0;
        return true;
    case symbolKind::line: {
        e.linewidth = number(item);
        colourPair(item, e.colour, e.fillColour);
        const int32_t n = integer(item);
        return n >= 2 && vertices(item, n, e.xy);
    }
    case symbolKind::polygon: {
        colourPair(item, e.colour, e.fillColour);
        // Three vertices are the least a polygon is written with, so three are read.
        const int32_t n = integer(item);
        if (n < 3 || !vertices(item, n, e.xy))
            return false;
        outlineAndWidth(item, e);
        return true;
    }
    case symbolKind::text:
        e.cx = number(item);
        e.cy = number(item);
        e.linewidth = number(item);
        colourPair(item, e.colour, e.fillColour);
        e.textstr = token(item);
        e.fontname = token(item);
        // The two style words are optional, as getdef writes them only when at least one is set;
        // without them both flags keep their default of false.
        if (!item.empty()) {
            e.bold = token(item) == "yes";
            // The last field takes all that remains instead of one token, so quotes and blanks are
            // removed by hand: a remainder of yes followed by a stray quote still counts as yes.
            std::string rest = item;
            std::erase(rest, '"');
            e.italic = Tos::Trim(rest) == "yes";
        }
        return true;
    case symbolKind::circle:
        e.cx = number(item);
        e.cy = number(item);
        e.radius = number(item);
        colourPair(item, e.colour, e.fillColour);
        outlineAndWidth(item, e);
        return true;
    case symbolKind::rectangle: {
        colourPair(item, e.colour, e.fillColour);
        xyrec p1;
        xyrec p2;
        p1.x = number(item);
        p1.y = number(item);
        p2.x = number(item);
        p2.y = number(item);
        // A rectangle read from text lives in its two corners; its centre and size fields stay at
        // their defaults.
        e.xy = {p1, p2};
        outlineAndWidth(item, e);
        return true;
    }
    case symbolKind::ellipse:
        e.cx = number(item);
        e.cy = number(item);
        e.width = number(item);
        e.height = number(item);
        colourPair(item, e.colour, e.fillColour);
        outlineAndWidth(item, e);
        return true;
    case symbolKind::bitmap:
    case symbolKind::metafile: {
        e.cx = number(item);
        e.cy = number(item);
        e.radius = number(item);
        // 100 is half the side of the design square, so a picture without a radius gets that size.
        if (e.radius == 0)
            e.radius = 100.0;
        std::vector<uint8_t> bytes;
        // All of the remaining item is the hexadecimal data, so it is not split into tokens.
        Tos::memFromHex(bytes, Tos::Trim(item));
        if (e.obType == symbolKind::metafile) {
            if (!isEnhancedMetafile(bytes)) {
                r_base::log("symbol metafile element dropped: not an enhanced metafile");
                return false;
            }
            e.emf = std::move(bytes);
            return true;
        }
        // The picture is decoded into a local bitmap and handed to the element only on success.
        // The view merely borrows the bytes, so they must outlive the decoding.
        auto bm = std::make_unique<plat::gfx::Bitmap>();
        std::string why;
        const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (!plat::gfx::decodeBmp(view, *bm, &why)) {
            r_base::log("symbol bitmap element dropped: " + why);
            return false;
        }
        e.bm = std::move(bm);
        return true;
    }
    // Such an element still takes a place in the list and is counted by getcount, but it is gone
    // once the symbol has been written and read again.
    default:
        return true; // an unknown word: an element that draws and writes nothing
    }
}

} // namespace

int32_t freshSymbolCode() {
    // Static locals are set up once, at the first call, even when several threads arrive together.
    // The lock is still needed because every draw changes the generator's state. The highest code,
    // 2000999999, fits a signed 32-bit integer.
    static std::mutex guard;
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int32_t> codes(firstCustomSymbolCode,
                                                 firstCustomSymbolCode + 2000000000 - 1);
    const std::lock_guard lock(guard);
    return codes(generator);
}

// ---- TelementRec ----

TelementRec::TelementRec() = default;
TelementRec::~TelementRec() = default;

// Fields are copied by hand, so a new field of the element has to be added here as well.
void TelementRec::assign(const TelementRec& source) {
    obType = source.obType;
    transparent = source.transparent;
    bold = source.bold;
    italic = source.italic;
    symbol = source.symbol;
    colour = source.colour;
    anchorx = source.anchorx;
    anchory = source.anchory;
    fillColour = source.fillColour;
    cx = source.cx;
    cy = source.cy;
    radius = source.radius;
    linewidth = source.linewidth;
    width = source.width;
    height = source.height;
    textstr = source.textstr;
    fontname = source.fontname;
    xy = source.xy;
    // The copy is made before the old bitmap is released, so assigning an element to itself keeps
    // its picture.
    bm = source.bm ? std::make_unique<plat::gfx::Bitmap>(*source.bm) : nullptr;
    emf = source.emf;
    emfDef = source.emfDef;
}

void TelementRec::setProperty(std::string_view key, const std::string& value) {
    const auto flag = [&] { return value == "yes"; };
    if (key == "type") {
        // An unknown word leaves the kind unchanged. Bitmap and metafile are not accepted as a
        // type; the metafile kind is set by its own key further down.
        const uint32_t k = kindFromWord(value);
        if (k != symbolKind::none && k != symbolKind::bitmap && k != symbolKind::metafile)
            obType = k;
    } else if (key == "width") {
        width = Tos::StrToDoubleUK(value);
    } else if (key == "height") {
        height = Tos::StrToDoubleUK(value);
    } else if (key == "radius") {
        radius = Tos::StrToDoubleUK(value);
    } else if (key == "cx") {
        cx = Tos::StrToDoubleUK(value);
    } else if (key == "cy") {
        cy = Tos::StrToDoubleUK(value);
    } else if (key == "line width" || key == "font height") {
        // Both keys fill the same field, because a text element keeps its font height in
        // linewidth. If both are given, the later one wins.
        linewidth = Tos::StrToDoubleUK(value);
    } else if (key == "transparent") {
        transparent = flag();
    } else if (key == "bold") {
        bold = flag();
    } else if (key == "italic") {
        italic = flag();
    } else if (key == "xy") {
        // Vertices are appended to those already present, so a second "xy" value continues the
        // shape. Within one vertex a blank parts x from y.
        std::string rest = value;
        while (!rest.empty()) {
            const std::string p = Tos::getnext(rest);
            const std::size_t blank = p.find(' ');
            xyrec v;
            v.x = Tos::StrToDoubleUK(std::string_view(p).substr(0, blank));
            if (blank != std::string::npos)
                v.y = Tos::StrToDoubleUK(Tos::Trim(std::string_view(p).substr(blank + 1)));
            // A vertex equal to the one before it is left out: 0 0, 0 0, 10 0 gives two vertices.
            // A closing vertex that repeats the first one stays, as only neighbours are compared.
            if (xy.empty() || !(xy.back() == v))
                xy.push_back(v);
        }
    } else if (key == "colour" || key == "line colour") {
        colour = fadedColour(value);
    } else if (key == "fill colour") {
        fillColour = fadedColour(value);
    } else if (key == "text") {
        textstr = value;
    } else if (key == "font name") {
        fontname = value;
    } else if (key == "symbol") {
        symbol = static_cast<uint32_t>(Tos::StrToInt(value));
    } else if (key == "metafile") {
        obType = symbolKind::metafile;
    }
}

std::string TelementRec::getdef() {
    // The mark brings its own comma, so it can stand between the last field and the line width:
    // "255:255,yes,2.50" or "255:255,2.50".
    const std::string yes = transparent ? ",yes" : "";
    switch (obType) {
    case symbolKind::symbol:
        return "symbol," + std::to_string(symbol) + "," + num(cx) + "," + num(cy) + "," +
               num(radius) + "," + pair(colour, fillColour) + "," + num(linewidth);
    case symbolKind::line: {
        // These minimum counts, two here and three for a polygon, match those of readElement, so
        // no line or polygon is written that reading would refuse for having too few vertices.
        if (xy.size() < 2)
            return {};
        // Only the line colour is written, so after reading back the fill colour equals it.
        std::string s = "line," + num(linewidth) + "," + std::to_string(colour) + "," +
                        std::to_string(xy.size());
        for (const xyrec& p : xy)
            s += "," + num(p.x) + "," + num(p.y);
        return s;
    }
    case symbolKind::polygon: {
        if (xy.size() < 3)
            return {};
        std::string s = "polygon," + pair(colour, fillColour) + "," + std::to_string(xy.size());
        for (const xyrec& p : xy)
            s += "," + num(p.x) + "," + num(p.y);
        return s + yes + "," + num(linewidth);
    }
    case symbolKind::text: {
        // The quotes keep a comma in the text or font name from ending the field when it is read.
        std::string s = "text," + num(cx) + "," + num(cy) + "," + num(linewidth) + "," +
                        pair(colour, fillColour) + ",\"" + textstr + "\",\"" + fontname + "\"";
        // If either flag is set both are written, because the reader takes the first word as bold
        // and the second as italic.
        if (bold || italic)
            s += "," + Tos::BoolAsStr(bold) + "," + Tos::BoolAsStr(italic);
        return s;
    }
    case symbolKind::circle:
        return "circle," + num(cx) + "," + num(cy) + "," + num(radius) + "," +
               pair(colour, fillColour) + yes + "," + num(linewidth);
    case symbolKind::rectangle:
        // With centre 10 and width 40 the corners lie at x = -10 and x = 30. They are stored in
        // the element, so later changes to its centre or size no longer alter the text, and this
        // method cannot be const.
        if (xy.empty()) {
            xyrec a;
            xyrec b;
            a.x = cx - width / 2;
            a.y = cy - height / 2;
            b.x = cx + width / 2;
            b.y = cy + height / 2;
            xy = {a, b};
        }
        if (xy.size() < 2)
            return {};
        return "rectangle," + pair(colour, fillColour) + "," + num(xy[0].x) + "," + num(xy[0].y) +
               "," + num(xy[1].x) + "," + num(xy[1].y) + yes + "," + num(linewidth);
    case symbolKind::ellipse:
        return "ellipse," + num(cx) + "," + num(cy) + "," + num(width) + "," + num(height) + "," +
               pair(colour, fillColour) + yes + "," + num(linewidth);
    case symbolKind::bitmap: {
        const std::string bytes = bm ? plat::gfx::encodeBmp(*bm) : std::string();
        // A missing bitmap and one that yields no bytes are treated alike: the element is left out
        // of the text.
        if (bytes.empty())
            return {};
        return "bitmap," + num(cx) + "," + num(cy) + "," + num(radius) + "," + hexOf(bytes);
    }
    case symbolKind::metafile:
        if (emfDef.empty() && emf.empty())
            return {};
        // The text from a style file takes precedence over the bytes when both are present.
        return "metafile," + num(cx) + "," + num(cy) + "," + num(radius) + "," +
               (emfDef.empty() ? Tos::hexFromMem(emf) : emfDef);
    default:
        return {};
    }
}

// ---- TsymbolElements ----

TsymbolElements::TsymbolElements() : code(freshSymbolCode()) {}

TsymbolElements::~TsymbolElements() {
    clear();
}

void TsymbolElements::clear() {
    a.clear();
    name.clear();
    code = 0;
    insertx = 0;
    inserty = 0;
}

void TsymbolElements::assign(const TsymbolElements& source) {
    // Without this test clear() would empty the very symbol that is to be copied.
    if (&source == this)
        return;
    clear();
    name = source.name;
    insertx = source.insertx;
    inserty = source.inserty;
    a.reserve(source.a.size());
    for (const auto& e : source.a) {
        auto copy = std::make_unique<TelementRec>();
        copy->assign(*e);
        a.push_back(std::move(copy));
    }
}

// Elements are held by pointer, so growing the list does not move them, and pointers from getitem
// stay valid across this call.
int32_t TsymbolElements::add() {
    a.push_back(std::make_unique<TelementRec>());
    return getcount() - 1;
}

void TsymbolElements::Delete(int32_t index) {
    if (index >= 0 && index < getcount())
        a.erase(a.begin() + index);
}

void TsymbolElements::swap(int32_t index1, int32_t index2) {
    // Only the owning pointers change places: the drawing order changes, the elements' addresses
    // do not.
    if (index1 >= 0 && index2 >= 0 && index1 < getcount() && index2 < getcount())
        std::swap(a[static_cast<std::size_t>(index1)], a[static_cast<std::size_t>(index2)]);
}

int32_t TsymbolElements::indexof(const TelementRec* e) const {
    // Compares addresses, not contents, so an equal copy of an element is not found.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].get() == e)
            return static_cast<int32_t>(i);
    return -1;
}

TelementRec* TsymbolElements::getitem(int32_t index) const {
    return index >= 0 && index < getcount() ? a[static_cast<std::size_t>(index)].get() : nullptr;
}

void TsymbolElements::setcount(int32_t n) {
    // Existing elements are discarded even when n equals the present count; name, code and
    // insertion point stay.
    a.clear();
    for (int32_t i = 0; i < n; ++i)
        add();
}

bool TsymbolElements::getHasLines() const {
    // An outline counts whatever its kind, so a circle with the transparent flag gives true and a
    // filled one does not. An empty symbol gives false.
    return std::ranges::any_of(
        a, [](const auto& e) { return e->obType == symbolKind::line || e->transparent; });
}

std::string TsymbolElements::getdef() {
    std::string s = std::to_string(code) + "=" + name;
    // An insertion point at the origin is left out, since setdef starts from (0,0) anyway.
    if (insertx != 0 || inserty != 0)
        s += ";insert," + num(insertx) + "," + num(inserty);
    for (const auto& e : a) {
        // An element without a text is skipped together with its semicolon, so indices can shift
        // after writing and reading back.
        const std::string t = e->getdef();
        if (!t.empty())
            s += ";" + t;
    }
    return s;
}

void TsymbolElements::setdef(const std::string& text) {
    // Resets whatever the text may leave out, above all the insertion point.
    clear();
    std::string rest = text;
    // The code must be cut off at "=" before the name is cut at ";". From
    // "1000001=Cave;circle,..." this leaves "circle,..." for the loop.
    code = Tos::StrToInt(Tos::GetnextEx(rest, '='));
    name = Tos::GetnextEx(rest, ';');
    while (!rest.empty()) {
        // Quotes stay in the item so that a quoted text keeps its commas.
        std::string item = Tos::GetnextEx(rest, ';', false);
        const std::string word = token(item);
        // This word sets the symbol's own position and adds no element. It may stand anywhere
        // among the items, and the last one counts.
        if (word == "insert") {
            insertx = number(item);
            inserty = number(item);
            continue;
        }
        auto e = std::make_unique<TelementRec>();
        e->obType = kindFromWord(word);
        // The element joins the list only after its fields were accepted, so a refused one leaves
        // no gap and reading goes on with the next item.
        if (readElement(item, *e))
            a.push_back(std::move(e));
    }
}

} // namespace qv

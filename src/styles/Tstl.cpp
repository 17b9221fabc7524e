/*
 * Converts binary style records into numbered text lines. Loading a source checks its header,
 * works out how many whole records fit and decodes each once to collect the names. Decoding fills
 * one shared record and name, so whatever was read from them before changes with the next decode.
 * Writing a style decodes its record again, gathers unnumbered lines in a shared list through the
 * helpers for fill, line, symbol and caption, then appends them to the text behind the style's
 * number. Saving repeats this for four object types, so a source must be loaded first.
 */
#include "styles/Tstl.h"

#include "foundation/r_Font.h"
#include "foundation/r_colour.h"
#include "objects/TdraRecords.h"
#include "platform/sys/FileIO.h"
#include "styles/TstyleMan.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace qv {

namespace {

// The furthest fixed offset getStyle reads is 178, so a record of this size covers all of them. A
// smaller limit would let the last record be read past the end of the buffer.
constexpr int32_t fieldBytes = 180;
constexpr int32_t white = 0xFFFFFF;

constexpr int32_t obPoint = 1;
constexpr int32_t obLine = 2;
constexpr int32_t obPolygon = 6;
constexpr int32_t obText = 20;

// Fill flags (byte 175).
constexpr uint8_t flagSecond = 1u << 1; // symbols of a dot-and-symbol fill; a second hatch
constexpr uint8_t flagDots = 1u << 4;
constexpr uint8_t flagOpacity80 = 1u << 5;
constexpr uint8_t flagOpacity100 = 1u << 6;

uint8_t byteAt(const uint8_t* r, int32_t at) {
    return r[at];
}
uint16_t u16At(const uint8_t* r, int32_t at) {
    return static_cast<uint16_t>(r[at] | (r[at + 1] << 8));
}
// Built from the highest byte down in unsigned arithmetic, so a set top bit is never shifted
// through a signed value. Bytes B4 00 00 00 give 180.
int32_t i32At(const uint8_t* r, int32_t at) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k)
        v = (v << 8) | r[at + k];
    return static_cast<int32_t>(v);
}
// A length byte and up to `most` characters, cut to the `room` bytes after the length byte.
std::string shortString(const uint8_t* r, int32_t at, int32_t most, int32_t room) {
    // The stored length is not relied on: a length byte of 200 with 19 bytes of room gives 19
    // characters. Negative room counts as 0, which keeps the size passed to the string from
    // wrapping.
    const int32_t n = std::min({static_cast<int32_t>(r[at]), most, std::max(room, 0)});
    return std::string(reinterpret_cast<const char*>(r + at + 1), static_cast<std::size_t>(n));
}

std::string fixed(double v, int decimals) {
    std::array<char, 64> buf{};
    // to_chars writes a decimal point whatever the locale, which printf-style formatting would not
    // promise.
    const auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, decimals);
    return std::string(buf.data(), res.ptr);
}
std::string hundredths(uint16_t v) {
    return fixed(v / 100.0, 2);
}

// Types 0 to 33 index the table directly, so its order is part of the file format and the repeated
// words must stay. Any other type except 100 and 255 becomes a solid circle, so there is a word
// for each byte value.
std::string symbolWord(uint8_t type) {
    static const std::array<const char*, 34> words = {
        "empty square",   "solid square",    "empty circle",
        "solid circle",   "empty triangle",  "solid triangle",
        "empty star",     "solid star",      "deciduous tree",
        "deciduous tree", "coniferous tree", "coniferous tree",
        "pasture",        "pasture",         "rock",
        "rock",           "marsh",           "marsh",
        "radio tower",    "lighthouse",      "wind generator",
        "mound",          "airstrip",        "airport",
        "heliport",       "lightship",       "windmill",
        "battle",         "benchmark",       "flow arrow",
        "cross",          "boundary post",   "pylon",
        "flow direction"};
    if (type < words.size())
        return words[type];
    if (type == 100)
        return "arrow";
    if (type == 255)
        return "none";
    return "solid circle";
}

const char* edgeWord(uint8_t type) {
    static const std::array<const char*, 5> words = {"solid", "dots", "dashed", "dot dash",
                                                     "dot dot dash"};
    // Types count from 1. For 0 or anything above 5 the result is null, and lineLines then leaves
    // the edge's line out.
    return type >= 1 && type <= 5 ? words[type - 1u] : nullptr;
}

// Collects the lines of one style.
struct Lines {
    // A reference, not a copy: the vector must outlive this object. apply binds it to the member
    // list and reads the lines back from there.
    std::vector<std::string>& out;
    void add(std::string line) { out.push_back(std::move(line)); }
};

void symbolLines(Lines& l, const Tstl::Record& r, const std::string& p) {
    // The sign is dropped here because apply has already turned a negative size into the "size on
    // ground" line.
    l.add(p + ".size=" + fixed(std::fabs(r.symbolSize), 6));
    l.add(p + ".colour=" + TstyleMan::colourNameFromRGB(r.symbolColour));
    l.add(p + ".type=" + symbolWord(r.symbolType));
}

void lineLines(Lines& l, const Tstl::Record& r) {
    const std::string p = "line";
    if (r.lineColour != 0)
        l.add(p + ".colour=" + std::to_string(r.lineColour));
    l.add(p + ".width=" + fixed(std::fabs(r.lineWidth), 2));
    static const std::array<const char*, 6> types = {"dots",         "dashed", "dot dash",
                                                     "dot dot dash", "none",   "symbol"};
    const uint8_t t = r.lineType;
    // Type 0 and types above 6 write no type line, and the tests below then skip the pattern lines
    // too.
    if (t >= 1 && t <= 6)
        l.add(p + ".type=" + types[t - 1u]);
    // Each pattern gets just the lengths it uses: dots have no dash, dashed has no dot, and types
    // 3 and 4 have dash, dot and gap.
    if (t >= 2 && t <= 4)
        l.add(p + ".dash=" + hundredths(r.dash));
    if (t == 1 || t == 3 || t == 4)
        l.add(p + ".dot=" + hundredths(r.dot));
    if (t >= 1 && t <= 4)
        l.add(p + ".gap=" + hundredths(r.gap));
    if (t == 6) {
        l.add(p + ".spacing=" + hundredths(r.gap));
        // The older model numbered the orientations differently.
        static const std::array<int32_t, 5> alignment = {0, 2, 1, 2, 0};
        // Orientations 1 and 3 both become 2, 2 becomes 1, and 0 and 4 become 0. A larger value
        // writes no line, which also keeps the index inside the table.
        if (r.orientation <= 4)
            l.add(p + ".symbol orientation=" + TstyleMan::alignmentName(alignment[r.orientation]));
        symbolLines(l, r, p + ".symbol");
    }
    if (const char* w = edgeWord(r.rightEdge))
        l.add(p + ".right.type=" + w);
    if (const char* w = edgeWord(r.leftEdge))
        l.add(p + ".left.type=" + w);
}

// An empty dot or dash text means the pattern has none and its line is left out; the gap is
// written in each case.
void hatchPattern(Lines& l, const std::string& p, const char* type, const std::string& dot,
                  const std::string& dash, double gap) {
    l.add(p + ".type=" + type);
    if (!dot.empty())
        l.add(p + ".dot=" + dot);
    if (!dash.empty())
        l.add(p + ".dash=" + dash);
    l.add(p + ".gap=" + fixed(gap, 2));
}

void fillLines(Lines& l, const Tstl::Record& r) {
    // A copy, because a tinted empty fill changes its type below while the record stays as read.
    int32_t f = r.fillType;
    const std::string fillColour = std::to_string(r.fillColour);
    // For these types the fill colour paints the area. For the others it belongs to the hatch or
    // dots, and the area takes its colour from the tint.
    if (f == 6 || f == 7 || f == 9) {
        l.add("fill.colour=" + fillColour);
    } else {
        if (r.tint > 0) {
            // An empty fill with a tint does have a coloured area, so it goes on as the solid type
            // 9 and no longer reaches the "empty" branch.
            if (f == 8)
                f = 9;
            l.add("fill.colour=" +
                  std::to_string(r_colour::FadeColour(white, r.tintColour, r.tint)));
            // The 80 flag is tested first and wins when both are set; with neither the opacity is
            // 60.
            const int32_t opacity = (r.fillFlags & flagOpacity80)    ? 80
                                    : (r.fillFlags & flagOpacity100) ? 100
                                                                     : 60;
            l.add("fill.opacity=" + std::to_string(opacity));
        } else {
            l.add("fill.opacity=0");
        }
        // Type 200 has no hatch; its fill colour is written as the dot colour further down.
        if (f != 200)
            l.add("fill.hatch.colour=" + fillColour);
    }
    static const std::array<const char*, 6> hatches = {"horizontal hatch", "vertical hatch",
                                                       "right hatch",      "left hatch",
                                                       "cross hatch",      "diamond hatch"};
    if (f >= 0 && f <= 5) {
        l.add(std::string("fill.type=") + hatches[static_cast<std::size_t>(f)]);
    } else if (f == 6) {
        l.add("fill.type=solid");
        l.add("fill.opacity=100");
    } else if (f == 7) {
        l.add("fill.type=solid");
    } else if (f == 9) {
        l.add("fill.type=solid");
        l.add("fill.opacity=80");
    } else if (f == 8) {
        l.add("fill.type=empty");
    } else if (f == 200) {
        // The two flags are tested separately, so a record with both gets the dot lines first and
        // the symbol lines after them. Both take their spacing from the same field.
        if (r.fillFlags & flagDots) {
            l.add("fill.type=dots");
            l.add("fill.dot size=" + fixed(r.dot / 100.0, 6));
            l.add("fill.dot spacing=" + fixed(r.spacing / 100.0, 6));
            l.add("fill.dot colour=" + fillColour);
        }
        if (r.fillFlags & flagSecond) {
            l.add("fill.type=symbols");
            l.add("fill.symbol.spacing=" + hundredths(r.spacing));
            if (r.spill & 1u)
                l.add("fill.symbols spill out=yes");
            symbolLines(l, r, "fill.symbol");
        }
    } else if (f == 201) {
        // Direction and line pattern share one number: 203 is direction 2, a left hatch, with
        // pattern 3, dots.
        const int32_t h = r.hatch;
        const double s = r.spacing / 100.0;
        // The gap is a third of the spacing but at least twice the line width. Spacing 90 and
        // width 20 give 0.30 against 0.40, so 0.40 is used.
        const double g = std::max(s / 3, r.hatchWidth * 2 / 100.0);
        // Numbered differently from fill types 0 to 5: here 0 is vertical and 1 horizontal, and
        // left and right are swapped too. The two tables cannot be merged.
        static const std::array<const char*, 6> directions = {"vertical hatch", "horizontal hatch",
                                                              "left hatch",     "right hatch",
                                                              "cross hatch",    "diamond hatch"};
        // The field can hold up to 65535, so directions above 5 are possible; they write no type
        // line instead of indexing past the table.
        if (h / 100 <= 5)
            l.add(std::string("fill.type=") + directions[static_cast<std::size_t>(h / 100)]);
        const std::string width = hundredths(r.hatchWidth);
        l.add("fill.hatch.width=" + width);
        l.add("fill.hatch.spacing=" + fixed(s, 2));
        l.add("fill.hatch.colour=" + fillColour);
        const std::string p = "fill.hatch";
        switch (h % 100) {
        case 1:
        case 3:
            hatchPattern(l, p, "dots", width, "", g);
            break;
        case 2:
        case 4:
            hatchPattern(l, p, "dashed", "", fixed(s, 2), s);
            break;
        case 5:
            // Long dashes, twice the length of their gap: a spacing of 90 gives a dash of 1.50 and
            // a gap of 0.75.
            hatchPattern(l, p, "dashed", "", fixed(5 * s / 3, 2), 2.5 * s / 3);
            break;
        case 6:
            hatchPattern(l, p, "dot dash", width, fixed(s, 2), g);
            break;
        case 7:
            hatchPattern(l, p, "dot dot dash", width, fixed(s, 2), s / 3);
            break;
        // Pattern 0 and patterns above 7 add no pattern lines.
        default:
            break;
        }
        // The second hatch has just a colour of its own, kept in the symbol colour field; spacing
        // and width are those of the first.
        if (r.fillFlags & flagSecond) {
            l.add("fill.has second hatch=yes");
            l.add("fill.hatch2.colour=" + std::to_string(r.symbolColour));
            l.add("fill.hatch2.spacing=" + fixed(s, 2));
            l.add("fill.hatch2.width=" + width);
        }
    }
}

void captionLines(Lines& l, const Tstl::Record& r) {
    const uint8_t p = r.panelType;
    if (p == 0) {
        l.add("caption.panel.type=none");
    } else {
        l.add("caption.panel.colour=" + std::to_string(r.panelColour));
        if (p == 3)
            l.add("caption.panel.shadow=1.2");
        // Types 2, 3, 5 and 7 keep their border, so nothing is written about it. Type 6, for
        // example, has no border and an opacity of 60.
        if (p == 1 || p == 4 || p == 6 || p > 7)
            l.add("caption.panel.border.type=none");
        const int32_t opacity = (p == 4 || p == 5) ? 80 : (p == 6 || p == 7) ? 60 : 100;
        l.add("caption.panel.opacity=" + std::to_string(opacity));
    }
    if (r.font != "Arial")
        l.add("caption.font=" + r.font);
    l.add("caption.height=" + fixed(std::fabs(r.captionHeight), 2));
    if (r.bold)
        l.add("caption.bold=yes");
    if (r.italic)
        l.add("caption.italic=yes");
    if (r.textColour != 0)
        l.add("caption.colour=" + TstyleMan::colourNameFromRGB(r.textColour));
}

} // namespace

Tstl::Tstl() = default;
Tstl::~Tstl() = default;

void Tstl::setSource(const std::string& filename) {
    // Everything from an earlier source is dropped before reading, so a failed load leaves no
    // records rather than the old ones.
    fnames.clear();
    fsource = filename;
    count = 0;
    size = 0;
    mem.clear();
    std::optional<std::string> data = plat::readWholeFile(filename);
    // Six bytes are needed because the record size is read from bytes 2 to 5. The casts matter
    // where char is signed: 0xED would otherwise be negative and never match.
    if (!data || data->size() < 6 || static_cast<uint8_t>((*data)[0]) != 0xED ||
        static_cast<uint8_t>((*data)[1]) != 0x3C)
        return;
    mem = std::move(*data);
    size = i32At(reinterpret_cast<const uint8_t*>(mem.data()), 2);
    // This also keeps a size of 0 from reaching the divisions below. A refused size stays readable
    // through getsize while the count is 0.
    if (size < fieldBytes) {
        mem.clear();
        return;
    }
    // Whole records only: 1000 bytes with a record size of 300 give 3 records, and the last 100
    // bytes are ignored.
    const std::size_t records = mem.size() / static_cast<std::size_t>(size);
    // Record offsets are taken in 32 bits, as the file format counts them.
    count = static_cast<int32_t>(
        std::min<std::size_t>(records, static_cast<std::size_t>(INT32_MAX / size)));
    fnames.reserve(static_cast<std::size_t>(count));
    // getStyle depends on mem, size and count, so all three must be set before this loop.
    // Afterwards the shared record holds the last style.
    for (int32_t i = 0; i < count; ++i) {
        (void)getStyle(i);
        fnames.push_back(stylename);
    }
}

std::string Tstl::getname(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(fnames.size()))
        return {};
    return fnames[static_cast<std::size_t>(index)];
}

double Tstl::factorOf(const std::string& font) const {
    // A factor function set by the caller comes before the font registry. With neither, the factor
    // is 1.0, which apply turns into 57 percent.
    if (fontFactor)
        return fontFactor(font);
    return fontman ? fontman->fontfactor(font) : 1.0;
}

bool Tstl::getStyle(int32_t index) {
    if (index < 0 || index >= count)
        return false;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(mem.data()) +
                       static_cast<std::size_t>(index) * static_cast<std::size_t>(size);
    Record r;
    // One byte of the room goes to the length byte: a record size of 200 leaves at most 19
    // characters of name.
    if (size > fieldBytes)
        r.name = shortString(p, fieldBytes, 255, size - fieldBytes - 1);
    else
        r.name = shortString(p, 6, 34, 34);
    r.orientation = byteAt(p, 20);
    r.rightEdge = byteAt(p, 22);
    r.leftEdge = byteAt(p, 24);
    r.hatchWidth = u16At(p, 29);
    r.gap = u16At(p, 31);
    r.dot = u16At(p, 33);
    r.dash = u16At(p, 35);
    r.lineColour = i32At(p, 37);
    // A Real48 takes six bytes, so this one fills bytes 41 to 46.
    r.lineWidth = dra::getReal48(p + 41);
    r.lineType = byteAt(p, 53);
    r.lineCaption = byteAt(p, 54);
    r.symbolColour = i32At(p, 55);
    r.symbolType = byteAt(p, 59);
    r.symbolSize = dra::getReal48(p + 60);
    r.pointCaption = byteAt(p, 66);
    r.textColour = i32At(p, 67);
    r.captionHeight = dra::getReal48(p + 71);
    r.font = shortString(p, 77, 24, 24);
    r.spacing = u16At(p, 103);
    r.hatch = u16At(p, 105);
    r.bold = byteAt(p, 108) != 0;
    r.italic = byteAt(p, 109) != 0;
    r.fillColour = i32At(p, 154);
    r.fillType = byteAt(p, 158);
    r.polygonCaption = byteAt(p, 159);
    r.panelType = byteAt(p, 161);
    r.panelColour = i32At(p, 162);
    r.spill = byteAt(p, 167);
    r.tint = byteAt(p, 174);
    r.fillFlags = byteAt(p, 175);
    // Three bytes only, so the top byte of the colour is zero.
    r.tintColour = p[176] | (p[177] << 8) | (p[178] << 16);

    // Only the upper end is limited in these three. Negative values must pass unchanged, since
    // apply reads their sign as a size on the ground.
    r.lineWidth = std::min(r.lineWidth, 20.0);
    r.captionHeight = std::min(r.captionHeight, 20.0);
    r.symbolSize = std::min(r.symbolSize, 500.0);
    if (r.tintColour == 0)
        r.tintColour = white;
    // Black text on a black panel, both 0, gets a white panel this way and stays readable.
    if (r.panelColour == r.textColour)
        r.panelColour = white;
    rec = std::move(r);
    stylename = rec.name;
    return true;
}

void Tstl::apply(std::string& text, int32_t obType, int32_t index) {
    list.clear();
    if (!getStyle(index))
        return;
    Lines l{list};
    l.add("name=" + stylename);
    l.add("type=" + TstyleMan::ObjectName(obType));
    // One negative size is enough to mark the whole style, whichever object type is being written.
    if (rec.lineWidth < 0 || rec.symbolSize < 0 || rec.captionHeight < 0)
        l.add("size on ground=yes");
    // The band separates the object types in the numbering: record 5 is style 5 as a polygon,
    // 10005 as a line, 20005 as a point and 30005 as text.
    int32_t band = 0;
    switch (obType) {
    case obPolygon:
        fillLines(l, rec);
        lineLines(l, rec);
        if (rec.polygonCaption != 0)
            captionLines(l, rec);
        else
            l.add("caption.location=no label");
        break;
    case obLine:
        band = 10000;
        lineLines(l, rec);
        if (rec.lineCaption != 0)
            captionLines(l, rec);
        else
            l.add("caption.location=no label");
        break;
    case obPoint:
        band = 20000;
        symbolLines(l, rec, "symbol");
        // The test runs the other way from polygons and lines: for points 1 means no label, and 0
        // or any other value writes the caption.
        if (rec.pointCaption == 1)
            l.add("caption.location=no label");
        else
            captionLines(l, rec);
        break;
    case obText: {
        band = 30000;
        if (rec.font != "Arial")
            l.add("text.font=" + rec.font);
        if (rec.bold)
            l.add("text.bold=yes");
        if (rec.italic)
            l.add("text.italic=yes");
        if (rec.textColour != 0)
            l.add("text.colour=" + TstyleMan::colourNameFromRGB(rec.textColour));
        // A font the registry cannot measure gives no percent size rather than a division by 0.
        const double factor = factorOf(rec.font);
        if (factor != 0 && std::isfinite(factor)) {
            // A factor of 1 gives 57 percent and 0.95 gives 60. The bound on the next line keeps
            // the conversion to an integer in range when the factor is tiny.
            const double percent = std::nearbyint(57 / factor);
            if (std::fabs(percent) < 1e9)
                l.add("text.percent size=" + std::to_string(static_cast<int64_t>(percent)));
        }
        break;
    }
    default:
        break;
    }
    const std::string number = std::to_string(index + band) + ".";
    // The number is added only here, so the helpers above can build their lines without knowing
    // it.
    for (const std::string& line : list)
        text += number + line + "\n";
    text += "\n";
}

bool Tstl::save(const std::string& filename, std::string* error) {
    if (fnames.empty()) {
        if (error)
            *error = "no styles to convert";
        return false;
    }
    std::string text = "[styles]\n;0-9999 = polygons\n;10000-19999 = lines\n"
                       ";20000-29999 = points\n;30000-39999 = text\n\n";
    // The types go in the order of their bands, which keeps the style numbers in the same order as
    // the ranges listed in the heading.
    for (int32_t type : {obPolygon, obLine, obPoint, obText})
        for (int32_t i = 0; i < count; ++i)
            apply(text, type, i);
    return plat::writeFileAtomic(filename, text, error);
}

bool Tstl::convert(const std::string& source, const std::string& target) {
    // A fresh object has no factor function set, so text sizes come from the font registry here.
    Tstl stl;
    stl.setSource(source);
    return stl.save(target);
}

} // namespace qv

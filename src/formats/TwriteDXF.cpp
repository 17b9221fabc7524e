/*
 * Turns a collection of objects into the text of a DXF file, built whole in memory and put on disk
 * in one step at the end. write() goes over the collection three times: for the extents, which
 * decide the number of decimals, for the layer names, and for the entities. DxfOut gathers the
 * lines, so its decimals have to be known before the header is begun. The LAYER table and the
 * entities both take their names from layerName() and dxfText(), which is what makes an entity's
 * layer match its table row.
 */
#include "formats/TwriteDXF.h"

#include "coords/TlatLong.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_Dra.h"
#include "platform/base/CodePage.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/TStringList.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace qv {

namespace {

// The item lines of the file being made.
class DxfOut {
public:
    // The decimals are fixed for the whole text; write() settles them from the extents first.
    explicit DxfOut(int32_t decimals) : decimals_(decimals) {}

    // A group code right-aligned in `width` characters.
    void code(int32_t c, int width = 3) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%*d", width, c);
        line(buf);
    }
    void line(std::string_view s) {
        text_ += s;
        text_ += "\r\n";
    }
    // A DXF item is two lines, the group code and then its value; a lone code or value would shift
    // the meaning of the lines after it.
    void pair(int32_t c, std::string_view value, int width = 3) {
        code(c, width);
        line(value);
    }
    void num(int32_t c, double v, int width = 3) { pair(c, number(v), width); }
    // Fixed decimals, with blanks in front up to `pad` characters; a longer number is not cut. A
    // value that is not finite becomes 0, as DXF has no way to write one.
    [[nodiscard]] std::string number(double v, int pad = 0) const {
        char buf[64];
        // to_chars never looks at the locale: "." always.
        const auto r = std::to_chars(buf, buf + sizeof buf, std::isfinite(v) ? v : 0.0,
                                     std::chars_format::fixed, decimals_);
        std::string s(buf, r.ptr);
        // Rounding can leave a minus sign on nothing but zeros: -0.001 with 2 decimals comes out
        // as "-0.00" and is written as "0.00".
        if (s == "-0" || (s.size() > 1 && s[0] == '-' && s.find_first_not_of("-0.") == s.npos))
            s.erase(0, 1);
        if (static_cast<int>(s.size()) < pad)
            s.insert(0, static_cast<std::size_t>(pad) - s.size(), ' ');
        return s;
    }
    [[nodiscard]] const std::string& text() const { return text_; }

private:
    std::string text_;
    int32_t decimals_;
};

// Needs a part of exactly two vertices, which the caller checks. Both ends get the object's single
// z.
void lineEntity(DxfOut& out, const std::string& layer, const Txyvalues& part, double z) {
    out.pair(0, "LINE");
    out.pair(8, layer);
    out.num(10, part[0].x);
    out.num(20, part[0].y);
    out.num(30, z);
    out.num(11, part[1].x);
    out.num(21, part[1].y);
    out.num(31, z);
}

// The header's 66 = 1 announces that VERTEX items follow, and SEQEND ends them, so the three
// pieces must stay together. A closed line is marked by flag 70 = 1 rather than by repeating its
// first vertex. A part of one vertex also comes here.
void polylineEntity(DxfOut& out, const std::string& layer, const Txyvalues& part, double z,
                    bool closed) {
    out.pair(0, "POLYLINE");
    out.pair(8, layer);
    out.pair(66, "1", 4);
    out.pair(10, "0", 4);
    out.pair(20, "0", 4);
    out.num(30, z, 4);
    if (closed)
        out.pair(70, "1", 4);
    for (const xyrec& p : part) {
        out.pair(0, "VERTEX");
        out.pair(8, layer);
        out.num(10, p.x);
        out.num(20, p.y);
        out.num(30, z);
    }
    out.pair(0, "SEQEND");
}

// Text has a single anchor, the first vertex of the first part; an object without one writes
// nothing.
void textEntity(DxfOut& out, const std::string& layer, Tgob& gob) {
    if (gob.xy.empty() || gob.xy.front().empty())
        return;
    const xyrec p = gob.xy.front().front();
    out.pair(0, "TEXT");
    out.pair(8, layer);
    out.num(10, p.x);
    out.num(20, p.y);
    out.num(30, gob.z);
    const int32_t h = gob.hJustify();
    const int32_t v = gob.vJustify();
    // Left and baseline (0 and 24) is DXF's default and needs only the first point. With another
    // justification readers place the text by the second point, 11/21, so the anchor is given
    // there as well.
    if (!(h == 0 && v == 24)) {
        out.num(11, p.x);
        out.num(21, p.y);
    }
    out.num(40, gob.textheight);
    out.pair(1, TwriteDXF::dxfText(gob.caption()));
    out.num(50, gob.textrotation);
    // DXF's own codes: 72 is 0 left, 1 centre, 2 right; 73 is 0 baseline, 2 middle, 3 top. Values
    // of h and v not named here fall to centre and middle.
    out.pair(72, h == 0 ? "0" : h == 2 ? "2" : "1");
    out.pair(73, v == 24 ? "0" : v == 0 ? "3" : "2");
}

} // namespace

// write() adds a name for each object and relies on the list to drop repeats and keep the order,
// since a name's place in it can decide its colour.
TwriteDXF::TwriteDXF() : layers(std::make_unique<plat::TStringList>()) {
    layers->duplicates = plat::TStringList::Duplicates::Ignore;
    layers->setSorted(true);
}

TwriteDXF::~TwriteDXF() = default;

// Takes one UTF-8 character at a time and tries it in Windows-1252 before escaping it. The euro
// sign, three bytes in UTF-8, becomes one byte; the Greek capital omega (CE A9) does not fit and
// becomes \U+03A9.
std::string TwriteDXF::dxfText(std::string_view utf8) {
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // The leading bits of the first byte give the length; 0 marks a byte that cannot begin a
        // character.
        std::size_t len = b < 0x80         ? 1
                          : (b >> 5) == 6  ? 2
                          : (b >> 4) == 14 ? 3
                          : (b >> 3) == 30 ? 4
                                           : 0;
        // A stray byte, or a character cut off by the end of the text, gives one "?" and the scan
        // moves on by one byte, so it ends on malformed input too.
        if (len == 0 || i + len > utf8.size()) {
            out += '?';
            ++i;
            continue;
        }
        const std::string_view ch = utf8.substr(i, len);
        i += len;
        if (const auto fitted = plat::fromUtf8(ch, plat::CodePage::Cp1252)) {
            out += *fitted;
            continue;
        }
        // The first byte keeps its payload bits and each further byte adds six: CE A9 gives 0x0E,
        // then 0x0E * 64 + 0x29 = 0x3A9.
        uint32_t cp = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
        for (std::size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(ch[k]) & 0x3F);
        char buf[24];
        if (cp > 0xFFFF) {
            // Beyond four hex digits: as its UTF-16 pair, which readers join again.
            cp -= 0x10000;
            // U+1F600 leaves 0xF600 after the subtraction, which gives \U+D83D\U+DE00.
            std::snprintf(buf, sizeof buf, "\\U+%04X\\U+%04X", 0xD800 + (cp >> 10),
                          0xDC00 + (cp & 0x3FF));
        } else {
            std::snprintf(buf, sizeof buf, "\\U+%04X", cp);
        }
        out += buf;
    }
    return out;
}

// In the old style "Main Road" becomes "MAIN_ROAD", so names that differ only in case or blanks
// share a layer. Otherwise the value is used as it stands and may be empty.
std::string TwriteDXF::layerName(Tgob& gob) const {
    std::string name = featurecol == gobcol::styleNumber ? std::to_string(gob.styleNumber)
                                                         : r_Dra::gobValue(gob, featurecol);
    if (name.size() > 31 && featurecol == gobcol::styleNumber)
        name.resize(31);
    if (!oldStyleLayerNames)
        return name;
    // Only ASCII letters change; the bytes of other UTF-8 characters pass through whole.
    for (char& c : name) {
        if (c == ' ')
            c = '_';
        else if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    if (name.empty())
        name = "0";
    if (name.size() > 31) {
        // Cut on a character boundary so that no half character reaches the file.
        std::size_t cut = 31;
        // name[cut] is the first byte to be dropped. If a two-byte character fills bytes 30 and
        // 31, byte 31 is a continuation, so the cut moves back to 30 and the character goes
        // entirely.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    return name;
}

// A name that is a whole number is its own colour: "12" gives 12, while "300" is out of range and
// gives 7. Another name takes its place in the list plus one, so "MAIN_ROAD" at position 3 gets 4.
// Layer "0" is 7, and so is a result outside 1 to 254.
int32_t TwriteDXF::layerColour(const std::string& name, int32_t position) {
    int32_t colour = position + 1;
    if (name == "0") {
        colour = 7;
    } else {
        int64_t v = 0;
        const auto r = std::from_chars(name.data(), name.data() + name.size(), v);
        if (r.ec == std::errc() && r.ptr == name.data() + name.size())
            colour = v < 1 || v > 254 ? 7 : static_cast<int32_t>(v);
    }
    return colour < 1 || colour > 254 ? 7 : colour;
}

bool TwriteDXF::write(TgobArray& collection, const std::string& name) {
    fname = name;
    // The extents of every vertex written.
    bool any = false;
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    for (int32_t i = 0; i < collection.getcount(); ++i) {
        Tgob* gob = collection.getItem(i);
        if (!gob)
            continue;
        for (const Txyvalues& part : gob->xy)
            for (const xyrec& p : part) {
                // One infinite or undefined coordinate would spoil the extents and with them the
                // choice of decimals.
                if (!std::isfinite(p.x) || !std::isfinite(p.y))
                    continue;
                // Starting from the first vertex keeps the origin out of the extents; zeros stay
                // only when there is no vertex at all.
                if (!any) {
                    xmin = xmax = p.x;
                    ymin = ymax = p.y;
                    any = true;
                }
                xmin = std::min(xmin, p.x);
                xmax = std::max(xmax, p.x);
                ymin = std::min(ymin, p.y);
                ymax = std::max(ymax, p.y);
            }
    }
    // Two decimals of a degree are about a kilometre on the ground, six about a decimetre.
    decplaces = any && TlatLong::ProbablyLL(xmin, ymin, xmax, ymax) ? 6 : 2;

    layers->clear();
    // Layer "0" is listed even if no object uses it.
    layers->add("0");
    for (int32_t i = 0; i < collection.getcount(); ++i)
        if (Tgob* gob = collection.getItem(i)) {
            const std::string l = layerName(*gob);
            if (!l.empty())
                layers->add(l);
        }

    DxfOut out(decplaces);
    out.pair(0, "SECTION");
    out.pair(2, "HEADER");
    out.pair(9, "$EXTMIN");
    out.pair(10, out.number(xmin, 15));
    out.pair(20, out.number(ymin, 15));
    out.pair(9, "$EXTMAX");
    out.pair(10, out.number(xmax, 15));
    out.pair(20, out.number(ymax, 15));
    out.pair(0, "ENDSEC");

    out.pair(0, "SECTION");
    out.pair(2, "TABLES");
    out.pair(0, "TABLE");
    out.pair(2, "LAYER");
    char count[16];
    std::snprintf(count, sizeof count, "%6d", layers->count());
    out.pair(70, count);
    // The colour is worked out from the name as the list holds it, before dxfText() changes it for
    // the file.
    for (int i = 0; i < layers->count(); ++i) {
        out.pair(0, "LAYER");
        out.pair(2, dxfText(layers->strings(i)));
        out.pair(70, "     0");
        out.pair(62, "     " + std::to_string(layerColour(layers->strings(i), i)));
        out.pair(6, "CONTINUOUS");
    }
    out.pair(0, "ENDTAB");
    out.pair(0, "ENDSEC");

    out.pair(0, "SECTION");
    out.pair(2, "ENTITIES");
    const int32_t n = collection.getcount();
    for (int32_t i = 0; i < n; ++i) {
        Tgob* gob = collection.getItem(i);
        if (!gob)
            continue;
        layer = dxfText(layerName(*gob));
        const double z = gob->z;
        switch (gob->obType()) {
        case obPoint:
            // Each part gives a POINT of its own, at the part's first vertex.
            for (const Txyvalues& part : gob->xy) {
                if (part.empty())
                    continue;
                out.pair(0, "POINT");
                out.pair(8, layer);
                out.num(10, part[0].x);
                out.num(20, part[0].y);
                out.num(30, z);
            }
            break;
        case obLine:
        case obPolygon:
            for (const Txyvalues& part : gob->xy) {
                if (part.empty())
                    continue;
                // Two vertices make a LINE for polygons too, as they enclose nothing to close.
                if (part.size() == 2)
                    lineEntity(out, layer, part, z);
                else
                    polylineEntity(out, layer, part, z, gob->obType() == obPolygon);
            }
            break;
        case obText:
            textEntity(out, layer, *gob);
            break;
        default:
            break;
        }
        setpercent(static_cast<int32_t>(std::nearbyint(100.0 * (i + 1) / n)));
    }
    out.pair(0, "ENDSEC");
    out.pair(0, "EOF");

    std::string why;
    // Nothing has touched the disk until here, so a failure only has to report its reason.
    if (!plat::writeFileAtomic(name, out.text(), &why)) {
        seterr("cannot write \"" + name + "\": " + why);
        return false;
    }
    return true;
}

} // namespace qv

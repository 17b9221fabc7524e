/*
 * Models one drawable element (line, polygon, text, circle, rectangle, ellipse, symbol or image),
 * with its geometry and its text form. The kind in obType decides which fields count and what cx,
 * cy, width and height mean. In the text form, setdef picks out the lines with this element's
 * index and feeds them to setproperty one at a time, and getdef writes them. The kind has to be
 * known before most other keys are read, so getdef puts the type line first. Lines and polygons
 * live in the rings of xy, and getboundingbox refreshes their box fields from these points.
 */
#include "styles/legacy/Telement.h"

#include "foundation/Tos.h"
#include "foundation/r_colour.h"
#include "platform/base/DelphiMath.h"
#include "styles/TstyleMan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace qv::r_style {

namespace {

constexpr double kPi = std::numbers::pi;

struct Kind {
    int32_t code;
    std::string_view word;
};
// Used in both directions: setproperty turns a word into a code and kindWord a code into a word. A
// kind missing here can neither be read nor written by name.
constexpr Kind kKinds[] = {{0, "line"},      {1, "polygon"}, {3, "text"},   {4, "circle"},
                           {6, "rectangle"}, {7, "ellipse"}, {8, "symbol"}, {9, "image"}};

// An unlisted code, such as the -1 of a cleared element, gives an empty word, and getdef then
// leaves out the type line.
std::string_view kindWord(int32_t code) {
    for (const Kind& k : kKinds)
        if (k.code == code)
            return k.word;
    return {};
}

std::string num(double v) {
    return Tos::DoubleToStringUK(6, v);
}

std::string yesNo(bool b) {
    return b ? "yes" : "no";
}

double real(std::string_view text) {
    return Tos::StrToDoubleUK(text);
}

// Reads a colour text into its colour and tint, and answers the colour drawn: the colour faded
// from white by the tint.
TColor readColour(std::string_view text, TColor& code, int32_t& tint) {
    TstyleMan::ensure().colourFromName(text, code, tint);
    // A negative code means no colour and is not faded, since it isn't a mixable value. A tint of
    // 100 or more gives the full colour.
    if (code < 0)
        return -1;
    return tint >= 100 ? code : r_colour::FadeColour(0xFFFFFF, code, tint);
}

// Anything but the exact word "no" counts as yes, an empty value included.
bool notNo(std::string_view v) {
    return v != "no";
}

} // namespace

Telement::Telement() {
    clear();
}

void Telement::clear() {
    symbolName.clear();
    bm = nullptr;
    obType = -1;
    fontname = "Arial";
    bitmapfile.clear();
    multiply = 1.0;
    size = 10;
    fontsize = 100;
    width = 200;
    height = 200;
    HalfTones = true;
    // A colour of -1 means none is set. The short names hold the colour as read and its tint,
    // while the long names hold the faded result to draw with.
    linecolour = fillcolour = fontcolour = symbolcolour = transparentColour = -1;
    outlinewidth = 5;
    linec = fillc = fontc = symbolc = tranc = -1;
    linet = fillt = fontt = symbolt = trant = 100;
    repeats = 1;
    xy.clear();
}

// The index is not copied, so the target keeps its own number in the text form.
void Telement::assign(const Telement& e) {
    width = e.width;
    height = e.height;
    linecolour = e.linecolour;
    fillcolour = e.fillcolour;
    fontcolour = e.fontcolour;
    symbolcolour = e.symbolcolour;
    linec = e.linec;
    fillc = e.fillc;
    fontc = e.fontc;
    symbolc = e.symbolc;
    tranc = e.tranc;
    linet = e.linet;
    fillt = e.fillt;
    fontt = e.fontt;
    symbolt = e.symbolt;
    trant = e.trant;
    obType = e.obType;
    text = e.text;
    size = e.size;
    fontsize = e.fontsize;
    fontname = e.fontname;
    bold = e.bold;
    italic = e.italic;
    outline = e.outline;
    outlinewidth = e.outlinewidth;
    underline = e.underline;
    transparent = e.transparent;
    HalfTones = e.HalfTones;
    frotation = e.frotation;
    rwidth = e.rwidth;
    rheight = e.rheight;
    repeats = e.repeats;
    symbolName = e.symbolName;
    cx = e.cx;
    cy = e.cy;
    xy = e.xy;
    bitmapfile = e.bitmapfile;
    bm = e.bm;
}

// ---- geometry

void Telement::setRotation(double a) {
    // An infinite or undefined angle would spread through the remainder below, so it becomes 0.
    if (!std::isfinite(a))
        a = 0;
    a = std::fmod(a, 2 * kPi);
    // The remainder keeps the sign of the angle, so a negative one is lifted by a full turn: -90
    // degrees becomes 270.
    if (a < 0)
        a += 2 * kPi;
    double degrees = a * 180 / kPi;
    // Angles less than one degree from a right angle snap to it: 89.4 becomes 90 and 359.5 becomes
    // 0, which keeps the result below a full turn.
    for (double right : {0.0, 90.0, 180.0, 270.0, 360.0})
        if (std::abs(degrees - right) < 1)
            degrees = right == 360.0 ? 0.0 : right;
    frotation = degrees * kPi / 180;
}

// Lines and polygons are turned by moving their points, so their stored angle is left alone. Other
// kinds add to the stored angle, except the circle, which looks the same at any angle.
void Telement::rotate(double a) {
    if (obType == 0 || obType == 1) {
        // For these kinds cx and cy are the low corner of the box, not its middle, so half the
        // size is added. The four box fields must match the points when this is called.
        const double mx = cx + width / 2;
        const double my = cy + height / 2;
        for (Txyvalues& ring : xy)
            for (xyrec& p : ring) {
                const double dx = p.x - mx;
                const double dy = p.y - my;
                const double d = std::hypot(dx, dy);
                // A point on the pivot has no direction and stays where it is.
                if (d == 0)
                    continue;
                const double theta = std::atan2(dx, dy); // bearing: sin = dx/d, cos = dy/d
                // The angle is measured from the y axis towards x. An offset of (1, 0) has an
                // angle of 90 degrees; turned by another 90 it becomes (0, -1).
                p.x = mx + d * std::sin(theta + a);
                p.y = my + d * std::cos(theta + a);
            }
        double x1 = 0;
        double y1 = 0;
        double x2 = 0;
        double y2 = 0;
        // Called for its side effect: cx, cy, width and height are renewed from the moved points,
        // and the four results are dropped.
        getboundingbox(x1, y1, x2, y2);
    } else if (obType != 4) {
        setRotation(frotation + a);
    }
}

// Answers the box through its arguments and, for lines and polygons, also stores it in the
// element. An unknown kind, or one of these without points, leaves the arguments unchanged, so
// callers should give them starting values.
void Telement::getboundingbox(double& x1, double& y1, double& x2, double& y2) {
    switch (obType) {
    case 0:
    case 1: {
        double lx = std::numeric_limits<double>::max();
        double ly = lx;
        double hx = std::numeric_limits<double>::lowest();
        double hy = hx;
        bool any = false;
        for (const Txyvalues& ring : xy)
            for (const xyrec& p : ring) {
                // 999 is the mark that separates rings in the text form, so such a point is kept
                // out of the extent.
                if (p.x == 999)
                    continue;
                any = true;
                lx = std::min(lx, p.x);
                ly = std::min(ly, p.y);
                hx = std::max(hx, p.x);
                hy = std::max(hy, p.y);
            }
        if (!any)
            return;
        x1 = lx;
        y1 = ly;
        x2 = hx;
        y2 = hy;
        width = hx - lx;
        height = hy - ly;
        cx = lx;
        cy = ly;
        break;
    }
    // For text, cx is the middle but cy is the top edge, and the box extends from there by the
    // height.
    case 3:
        x1 = cx - width / 2;
        x2 = cx + width / 2;
        y1 = cy;
        y2 = cy + height;
        break;
    // A circle uses width as its diameter in both directions and ignores height.
    case 4:
        x1 = cx - width / 2;
        x2 = cx + width / 2;
        y1 = cy - width / 2;
        y2 = cy + width / 2;
        break;
    case 6:
    case 7:
    case 8:
    case 9:
        x1 = cx - width / 2;
        x2 = cx + width / 2;
        y1 = cy - height / 2;
        y2 = cy + height / 2;
        break;
    default:
        break;
    }
}

void Telement::setboundingbox(double x1, double y1, double x2, double y2, double fixedx,
                              double fixedy) {
    // Unsigned spans let the corners come in either order. The scaling of points below uses signed
    // differences instead, so a swapped pair mirrors the shape.
    const double spanx = std::abs(x2 - x1);
    const double spany = std::abs(y2 - y1);
    switch (obType) {
    case 0:
    case 1: {
        // Points are scaled about the fixed point and not moved to x1. With a width of 100, a new
        // box from 0 to 200 and a fixed x of 0, the factor is 2 and a point at 30 goes to 60. A
        // fixed point that isn't shared by the old and new boxes would put the shape elsewhere.
        const double sx = width != 0 ? (x2 - x1) / width : 0;
        const double sy = height != 0 ? (y2 - y1) / height : 0;
        for (Txyvalues& ring : xy)
            for (xyrec& p : ring) {
                // A factor of 0 comes from a flat shape or a flat target box. That axis is left
                // alone, because flattening the points could not be undone by a later resize.
                if (sx != 0)
                    p.x = fixedx + (p.x - fixedx) * sx;
                if (sy != 0)
                    p.y = fixedy + (p.y - fixedy) * sy;
            }
        double a = 0;
        double b = 0;
        double c = 0;
        double d = 0;
        getboundingbox(a, b, c, d);
        return;
    }
    case 3:
        width = spanx;
        // The height of the box sets the letter size, and the stored height is that size rounded:
        // a span of 12.4 gives 12.
        fontsize = spany;
        height = std::nearbyint(fontsize);
        cx = (x1 + x2) / 2;
        cy = y1;
        changed = true;
        return;
    case 4:
        // The larger span wins so that the circle stays round: a box of 30 by 50 gives a diameter
        // of 50 around the box's middle.
        width = std::max(spanx, spany);
        break;
    case 6:
    case 7:
    case 9:
        width = spanx;
        height = spany;
        break;
    case 8:
        width = std::max(spanx, spany);
        height = width;
        // A symbol is 200 units wide at scale 1, so a box of 100 by 50 gives a width of 100 and a
        // scale of 0.5. This is the inverse of what the "multiply" key does in setproperty.
        size = width / 200;
        break;
    default:
        return;
    }
    cx = (x1 + x2) / 2;
    cy = (y1 + y2) / 2;
}

// Keeps the first corner in place while the points are scaled.
void Telement::setboundingbox(double x1, double y1, double x2, double y2) {
    setboundingbox(x1, y1, x2, y2, x1, y1);
}

// ---- text form

void Telement::loadxy(std::string_view value) {
    // Earlier points are dropped and one empty ring is set up, so that back() below has a ring to
    // add to. An empty text leaves just that ring.
    xy.assign(1, Txyvalues{});
    std::string rest(value);
    while (!rest.empty()) {
        const std::string item = Tos::Trim(Tos::GetnextEx(rest, ','));
        if (item.empty())
            continue;
        const std::size_t blank = item.find(' ');
        const double x = real(item.substr(0, blank));
        // An item without a blank is taken as an x with y at 0.
        const double y = blank == std::string::npos ? 0 : real(item.substr(blank + 1));
        // The pair 999 999 starts a new ring and isn't stored: "0 0,10 0,999 999,5 5" gives one
        // ring of two points and one of a single point.
        if (x == 999 && y == 999)
            xy.emplace_back();
        else
            xy.back().push_back({x, y});
    }
}

// Replaces the points by two opposite corners around cx and cy. The size and centre must be up to
// date first, so callers run it last.
void Telement::boxCorners() {
    xy.assign(1, Txyvalues{{cx - width / 2, cy - height / 2}, {cx + width / 2, cy + height / 2}});
}

void Telement::setproperty(std::string_view key, std::string_view value) {
    // An unknown word leaves the present kind unchanged.
    if (key == "type") {
        for (const Kind& k : kKinds)
            if (value == k.word)
                obType = k.code;
        return;
    }
    // These two keys apply to any kind. The text holds degrees and the field radians, and the
    // angle is stored as given, without the snapping of setRotation.
    if (key == "rotation")
        frotation = real(value) * kPi / 180;
    else if (key == "repeats")
        repeats = Tos::StrToInt(value);
    // Used by the "fixed ... colour" keys. A false value removes the colour to draw with but keeps
    // the colour as read, so getdef still writes it. A colour key read later sets the drawing
    // colour again.
    const bool fixedFalse = !Tos::StrAsBool(value);
    auto lineKeys = [&] {
        if (key == "line width")
            size = real(value);
        else if (key == "line colour")
            linecolour = readColour(value, linec, linet);
        else if (key == "fixed line colour" && fixedFalse)
            linecolour = -1;
    };
    auto fillKeys = [&] {
        if (key == "fill colour")
            fillcolour = readColour(value, fillc, fillt);
        else if (key == "fixed fill colour" && fixedFalse)
            fillcolour = -1;
        else if (key == "transparent")
            transparent = notNo(value);
    };
    auto centre = [&] {
        if (key == "cx")
            cx = real(value);
        else if (key == "cy")
            cy = real(value);
    };
    auto box = [&] {
        if (key == "width")
            width = real(value);
        else if (key == "height")
            height = real(value);
    };
    switch (obType) {
    case 0:
        lineKeys();
        if (key == "xy")
            loadxy(value);
        break;
    case 1:
        lineKeys();
        fillKeys();
        if (key == "xy")
            loadxy(value);
        break;
    case 3: {
        if (key == "font height") {
            fontsize = real(value);
        } else if (key == "font") {
            fontname = std::string(value);
        } else if (key == "text") {
            std::string_view t = value;
            if (!t.empty() && t.front() == '"')
                t.remove_prefix(1);
            if (!t.empty() && t.back() == '"')
                t.remove_suffix(1);
            text = std::string(t);
        } else if (key == "bold") {
            bold = notNo(value);
        } else if (key == "italic") {
            italic = notNo(value);
        } else if (key == "underline") {
            underline = notNo(value);
        } else if (key == "outline") {
            outline = notNo(value);
        } else if (key == "outline width") {
            outlinewidth = Tos::StrToInt(value);
        } else if (key == "colour") {
            fontcolour = readColour(value, fontc, fontt);
        }
        // These steps run for any key of a text element. The size, its growth and the centre have
        // to be settled before the corners are taken from them.
        box();
        // A box lower than the letters grows to them.
        if (height < std::abs(fontsize))
            height = std::nearbyint(std::abs(fontsize));
        centre();
        boxCorners();
        if (key == "fixed font colour" && fixedFalse)
            fontcolour = -1;
        else if (key == "fixed line colour" && fixedFalse)
            linecolour = -1;
        else if (key == "fixed fill colour" && fixedFalse)
            fillcolour = -1;
        changed = true;
        break;
    }
    case 4:
        lineKeys();
        fillKeys();
        // The text gives a radius and the element keeps a diameter: 50 becomes a width of 100.
        if (key == "radius")
            width = 2 * real(value);
        centre();
        break;
    case 6:
    case 9:
        lineKeys();
        fillKeys();
        if (key == "transparent colour")
            transparentColour = readColour(value, tranc, trant);
        else if (key == "halftones")
            HalfTones = notNo(value);
        else if (key == "bitmap file")
            bitmapfile = std::string(value);
        box();
        centre();
        boxCorners();
        break;
    case 7:
        lineKeys();
        fillKeys();
        box();
        centre();
        boxCorners();
        break;
    case 8:
        centre();
        if (key == "multiply") {
            // A value of 1.5 gives a width and height of 300, so the box follows the scale.
            size = real(value);
            width = 200 * size;
            height = width;
        } else if (key == "symbol") {
            symbolName = std::string(value);
        } else if (key == "colour") {
            symbolcolour = readColour(value, symbolc, symbolt);
        }
        break;
    default:
        break;
    }
}

std::string Telement::getdef() const {
    std::string out;
    const std::string head = "element." + std::to_string(index) + ".";
    auto line = [&](std::string_view key, const std::string& value) {
        out += head;
        out += key;
        out += '=';
        out += value;
        out += "\r\n";
    };
    // The comparison is made on the formatted text, so a value that prints like the default is
    // left out even if it differs slightly.
    auto unless = [&](std::string_view key, const std::string& value, std::string_view def) {
        if (value != def)
            line(key, value);
    };
    // Writes the colour as read and its tint, such as "255:40", and not the faded result, which
    // could not be split into the two again.
    auto colour = [&](std::string_view key, TColor code, int32_t tint) {
        if (code != -1)
            line(key, std::to_string(code) + ":" + std::to_string(tint));
    };
    auto vertices = [&] {
        // Every ring, separated by the item that starts a new ring when read.
        std::string v;
        for (std::size_t r = 0; r < xy.size(); ++r) {
            // If the first ring was empty there is nothing before the mark, so no comma goes in
            // front of it.
            if (r > 0)
                v += v.empty() ? "999.00 999.00" : ",999.00 999.00";
            for (const xyrec& p : xy[r]) {
                if (!v.empty())
                    v += ',';
                v += Tos::DoubleToStrUK(2, p.x) + " " + Tos::DoubleToStrUK(2, p.y);
            }
        }
        line("xy", v);
    };
    const std::string_view word = kindWord(obType);
    if (!word.empty())
        line("type", std::string(word));
    switch (obType) {
    case 0:
    case 1:
        unless("line width", num(size), "10");
        colour("line colour", linec, linet);
        if (obType == 1)
            colour("fill colour", fillc, fillt);
        vertices();
        break;
    case 3:
        unless("font", fontname, "Arial");
        // Reading takes one quote off either end: a text with a quote at an end is written
        // quoted so that it keeps it.
        if (!text.empty() && (text.front() == '"' || text.back() == '"'))
            line("text", "\"" + text + "\"");
        else
            unless("text", text, "");
        unless("font height", num(fontsize), "100");
        colour("colour", fontc, fontt);
        unless("cx", num(cx), "0");
        unless("cy", num(cy), "0");
        unless("width", num(width), "200");
        unless("height", num(height), "200");
        unless("bold", yesNo(bold), "no");
        unless("italic", yesNo(italic), "no");
        unless("underline", yesNo(underline), "no");
        unless("outline", yesNo(outline), "no");
        unless("outline width", std::to_string(outlinewidth), "5");
        break;
    case 8:
        unless("symbol", symbolName, "");
        colour("colour", symbolc, symbolt);
        unless("cx", num(cx), "0");
        unless("cy", num(cy), "0");
        unless("multiply", num(size), "1");
        break;
    case 4:
    case 6:
    case 7:
    case 9:
        unless("line width", num(size), "10");
        colour("line colour", linec, linet);
        colour("fill colour", fillc, fillt);
        unless("transparent", yesNo(transparent), "no");
        unless("cx", num(cx), "0");
        unless("cy", num(cy), "0");
        // Reading a circle takes its size from "radius" and not from "width", so this line is the
        // one that carries it.
        if (obType == 4)
            unless("radius", num(width / 2), "100");
        unless("width", num(width), "200");
        unless("height", num(height), "200");
        if (obType == 9) {
            colour("transparent colour", tranc, trant);
            // Smooth scaling is on unless said otherwise: written when it is off, so that
            // reading the text back keeps it off.
            unless("halftones", yesNo(HalfTones), "yes");
            unless("bitmap file", bitmapfile, "");
        }
        break;
    default:
        break;
    }
    // Turned back into degrees to match what setproperty reads.
    unless("rotation", num(frotation * 180 / kPi), "0");
    unless("repeats", std::to_string(repeats), "1");
    return out;
}

// Nothing is reset here: a property missing from the text keeps its present value. Lines are
// applied in order, so a type line must come before the keys that depend on it.
void Telement::setdef(std::string_view definition) {
    // The dot at the end keeps element 1 from also taking the lines of element 12.
    const std::string head = "element." + std::to_string(index) + ".";
    std::string_view rest = definition;
    while (!rest.empty()) {
        const std::size_t end = rest.find_first_of("\r\n");
        std::string_view line = rest.substr(0, end);
        // Only one line-end character is stepped over, so a "\r\n" pair yields an empty line,
        // which the test of the prefix then skips.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.substr(0, head.size()) != head)
            continue;
        std::string_view body = line.substr(head.size());
        // The key is taken off the front of the body up to the first equals sign, so a value may
        // contain further ones.
        const std::string key = Tos::GetnextEx(body, '=');
        setproperty(key, Tos::Trim(body));
    }
}

} // namespace qv::r_style

/*
 * Holds the built-in point symbols as short element texts and keeps them, as symbol text forms, in
 * one section of a settings file. A build walks basicSymbolList, fills a local Tsymbol through
 * fillElement and stores its packed text under the symbol's name, while basicSymbols records the
 * name with its code. The readers take the packed text back from the global settings, whichever
 * file the last build wrote: getbasic fills the shared working symbol from it, and
 * GetBasicSymbolDef hands out the bare lines. The constructor runs a build, so the global section
 * is filled before the first lookup.
 */
#include "styles/legacy/TsymbolMan.h"

#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "styles/legacy/Telement.h"
#include "styles/legacy/Tsymbol.h"

#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace qv::r_style {

namespace {

// The build and both readers must use the same section name; a rebuild erases this section alone.
constexpr const char* kSection = "symbols";

// ---- vertex texts of the pictorial symbols: "x y" items with one decimal, joined by ","

using Tpts = std::vector<std::pair<double, double>>;

std::string xyText(const Tpts& pts) {
    std::string s;
    for (const auto& [x, y] : pts) {
        // The comma separates the points, so the numbers themselves must not contain one.
        if (!s.empty())
            s += ',';
        s += Tos::DoubleToStrUK(1, x) + " " + Tos::DoubleToStrUK(1, y);
    }
    return s;
}

// n points from angle a0 to a1 (degrees, anticlockwise from east) on a circle.
Tpts arc(int n, double cx, double cy, double r, double a0, double a1) {
    Tpts pts;
    // n must be at least 2, as the step divides by n - 1. Both ends get a point: n = 5 from 30 to
    // 150 gives 30, 60, 90, 120 and 150. With a1 below a0 the points run clockwise.
    for (int i = 0; i < n; ++i) {
        const double a = (a0 + (a1 - a0) * i / (n - 1)) * std::numbers::pi / 180;
        pts.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return pts;
}

// n points round the outline of a rectangle, the last on the first.
Tpts rectangle(int n, double x1, double y1, double x2, double y2) {
    // The first corner is repeated at the end so that corners[side + 1] also exists for the fourth
    // side. The differences below serve as side lengths, so x1 <= x2 and y1 <= y2 are required,
    // and n must be at least 2.
    const Tpts corners{{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}};
    const double w = x2 - x1;
    const double h = y2 - y1;
    const double perimeter = 2 * (w + h);
    Tpts pts;
    for (int i = 0; i < n; ++i) {
        double d = perimeter * i / (n - 1);
        std::size_t side = 0;
        // Walks the distance d along the sides, even ones of length w and odd ones of length h.
        // For the airstrip, w = 200, h = 30 and the step is 460 / 20 = 23; point 9 has d = 207,
        // which leaves 7 on side 1 and gives (100, -8). Stopping at side 3 keeps a rounding excess
        // from running past the last corner.
        while (side < 3 && d > (side % 2 == 0 ? w : h)) {
            d -= side % 2 == 0 ? w : h;
            ++side;
        }
        const auto [ax, ay] = corners[side];
        const auto [bx, by] = corners[side + 1];
        const double len = side % 2 == 0 ? w : h;
        // A side of no length would divide by zero, and the cap at 1 holds the closing point on
        // the first corner when d comes out slightly too long.
        const double t = len > 0 ? std::min(d / len, 1.0) : 0;
        pts.emplace_back(ax + (bx - ax) * t, ay + (by - ay) * t);
    }
    return pts;
}

// Turns the points anticlockwise about the origin, scales them and then flips x if asked. (100, 0)
// at 30 degrees and scale 0.95 becomes about (82.3, 47.5), or (-82.3, 47.5) mirrored. The flip has
// to follow the turn: done first, it would leave the second sword of "battle" on the same diagonal
// as the first.
Tpts turned(const Tpts& pts, double degrees, double scale, bool mirror) {
    const double a = degrees * std::numbers::pi / 180;
    Tpts out;
    for (auto [x, y] : pts) {
        const double u = scale * (x * std::cos(a) - y * std::sin(a));
        const double v = scale * (x * std::sin(a) + y * std::cos(a));
        out.emplace_back(mirror ? -u : u, v);
    }
    return out;
}

// "xy" has to be the last item, because fillElement gives it the whole rest of the text.
std::string line(const Tpts& pts) {
    return "type=line,xy=" + xyText(pts);
}

// Short open strokes from r0 to r1 about a centre, one per angle.
std::vector<std::string> rays(double cx, double cy, double r0, double r1,
                              std::initializer_list<double> angles) {
    std::vector<std::string> out;
    for (double d : angles) {
        const double a = d * std::numbers::pi / 180;
        // At angle 0 about (0, 62) with radii 22 and 55 the stroke runs from (22, 62) to (55, 62),
        // so the space inside r0 stays free for the lamp.
        out.push_back(line({{cx + r0 * std::cos(a), cy + r0 * std::sin(a)},
                            {cx + r1 * std::cos(a), cy + r1 * std::sin(a)}}));
    }
    return out;
}

// A built-in symbol before it becomes a Tsymbol: the code turns into its uid and its tag in
// basicSymbols, the name into its key in the settings section, and each element text into one
// Telement. The codes are distinct and do not follow the order of the list.
struct TbasicSymbol {
    int32_t code;
    std::string name;
    std::vector<std::string> elements;
};

void append(std::vector<std::string>& to, const std::vector<std::string>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// The pictorial symbols: open lines on the design square.
std::vector<TbasicSymbol> pictorial() {
    std::vector<TbasicSymbol> s;
    // The crown runs clockwise over the top from 240 to -60 degrees in steps of 12, which leaves a
    // gap of 60 degrees at the bottom for the trunk.
    s.push_back(
        {100, "deciduous tree", {line(arc(26, 0, 30, 65, 240, -60)), line({{0, -100}, {0, -5}})}});
    s.push_back({102,
                 "coniferous tree",
                 {"type=line,xy=-0.2 99.2,-0.2 -100.2", "type=line,xy=-0.2 5.4,36.2 -39.6,66.4 -57",
                  "type=line,xy=-0.2 4.6,-35.6 -39.2,-67.6 -58.8",
                  "type=line,xy=-0.2 100,33.8 58.2,53.6 44",
                  "type=line,xy=-0.2 99.6,-32.4 58.8,-54 44.4"}});
    // Three tufts of three blades, nine elements in total. The blades of a tuft share their foot,
    // and the upright one reaches 20 where the slanted ones reach 10; comparing dx with 0 is exact
    // because the values are literals.
    TbasicSymbol pasture{104, "pasture", {}};
    for (double x : {-60.0, 0.0, 60.0})
        for (double dx : {-20.0, 0.0, 20.0})
            pasture.elements.push_back(line({{x, -40}, {x + dx, dx == 0 ? 20 : 10}}));
    s.push_back(pasture);
    s.push_back(
        {106,
         "rock",
         {line({{-90, -70}, {0, -80}, {90, -70}}),
          line({{-60, -70}, {-50, -20}, {-20, 0}, {10, -10}, {30, -40}, {40, -60}, {45, -70}}),
          line(arc(15, 0, -70, 95, 170, 10))}});
    TbasicSymbol marsh{
        108, "marsh", {line({{-100, -60}, {-50, -55}, {0, -60}, {50, -55}, {100, -60}})}};
    for (double x : {-60.0, 0.0, 60.0})
        for (double dx : {-15.0, 0.0, 15.0})
            marsh.elements.push_back(line({{x, -50}, {x + dx, dx == 0 ? 40 : 20}}));
    s.push_back(marsh);
    s.push_back({110,
                 "radio tower",
                 {line({{-40, -100},
                        {-10, 40},
                        {0, 60},
                        {10, 40},
                        {40, -100},
                        {25, -40},
                        {-25, -40},
                        {-40, -100}}),
                  line({{0, 60}, {0, 100}}), line(arc(5, 0, 60, 40, 30, 150))}});
    TbasicSymbol lighthouse{
        111,
        "lighthouse",
        {line({{-60, -100}, {60, -100}}),
         line({{-40, -100},
               {-30, -30},
               {-20, 40},
               {-25, 40},
               {25, 40},
               {20, 40},
               {30, -30},
               {40, -100}}),
         line({{-15, 40}, {-15, 60}, {0, 70}, {15, 60}, {15, 40}, {-15, 40}}),
         line({{-36, -70}, {36, -70}, {33, -50}, {-33, -50}, {-36, -70}, {36, -70}})}};
    // The last four angles mirror the first four about the vertical, 180 minus each: 0 and 180, 15
    // and 165, 30 and 150, -15 and 195.
    append(lighthouse.elements, rays(0, 62, 22, 55, {0, 15, 30, -15, 180, 165, 150, 195}));
    s.push_back(lighthouse);
    s.push_back(
        {112,
         "wind generator",
         {line({{0, -100}, {0, 20}}), line(arc(10, 0, 30, 10, 0, 360)),
          line(arc(12, 0, -100, 35, 180, 0)), line({{-4, 40}, {-10, 70}, {0, 100}, {6, 40}}),
          line({{4, 40}, {10, 70}, {0, 100}, {-6, 40}}), line({{8, 25}, {60, 0}, {12, 18}}),
          line({{-8, 25}, {-60, 0}, {-12, 18}})}});
    TbasicSymbol mound{113, "mound", {}};
    // 24 strokes between radius 60 and 90 fan over the upper half circle about (0, -60). Dividing
    // by 23 puts the first at 0 degrees and the last at 180.
    for (int i = 0; i < 24; ++i) {
        const double a = 180.0 * i / 23 * std::numbers::pi / 180;
        mound.elements.push_back(line({{60 * std::cos(a), -60 + 60 * std::sin(a)},
                                       {90 * std::cos(a), -60 + 90 * std::sin(a)}}));
    }
    s.push_back(mound);
    s.push_back(
        {114, "airstrip", {line(turned(rectangle(21, -100, -15, 100, 15), 30, 0.95, false))}});
    s.push_back({115,
                 "airport",
                 {line(arc(37, 0, 0, 100, 0, 360)),
                  line(turned(rectangle(21, -70, -12, 70, 12), 30, 1, false))}});
    s.push_back({116,
                 "heliport",
                 {line({{-40, -50},
                        {-20, -50},
                        {-20, -10},
                        {0, -10},
                        {20, -10},
                        {20, -50},
                        {40, -50},
                        {40, 0},
                        {40, 50},
                        {20, 50},
                        {20, 10},
                        {-20, 10},
                        {-20, 50},
                        {-40, 50},
                        {-40, 0},
                        {-40, -50}}),
                  line({{-75, -75}, {-60, -60}}), line({{75, -75}, {60, -60}}),
                  line(arc(37, 0, 0, 100, 0, 360))}});
    TbasicSymbol lightship{
        117,
        "lightship",
        {line({{-100, -85}, {100, -85}}), line({{0, -40}, {0, 60}}), line({{-25, 40}, {25, 40}}),
         line({{-90, -40}, {-70, -70}, {70, -70}, {90, -40}, {-90, -40}}),
         line({{40, -40}, {40, 0}}), line({{-10, 60}, {-10, 75}, {10, 75}, {10, 60}}),
         line({{-60, -40}, {-60, -15}, {-30, -15}, {-30, -40}, {-60, -40}}),
         line({{-12, 75}, {0, 85}, {12, 75}, {-12, 75}})}};
    append(lightship.elements, rays(0, 68, 18, 50, {0, 20, -20, 180, 160, 200}));
    s.push_back(lightship);
    TbasicSymbol windmill{
        118,
        "windmill",
        {line({{-35, -100}, {-22, 10}, {-15, 25}, {15, 25}, {22, 10}, {35, -100}, {-35, -100}}),
         line(arc(8, 0, 25, 15, 0, 180))}};
    for (double d : {45.0, 135.0, 225.0, 315.0}) {
        const double a = d * std::numbers::pi / 180;
        const double ux = std::cos(a);
        const double uy = std::sin(a);
        // Converts a distance along the sail and one across it into a point, measured from the hub
        // at (0, 35). For the sail at 45 degrees, at(10, 8) gives about (1.4, 47.7).
        auto at = [&](double along, double across) {
            return std::pair{along * ux - across * uy, 35 + along * uy + across * ux};
        };
        windmill.elements.push_back(
            line({at(10, 8), at(65, 8), at(65, -8), at(10, -8), at(10, 8)}));
    }
    s.push_back(windmill);
    // The outline lies along the x axis with its tip at (100, 0) and is symmetric about that axis,
    // so one shape serves for both crossed swords.
    const Tpts sword{{-95, -4}, {-95, 4}, {-78, 4},  {-78, 16},  {-72, 16},  {-72, 5},  {90, 5},
                     {100, 0},  {90, -5}, {-72, -5}, {-72, -16}, {-78, -16}, {-78, -4}, {-95, -4}};
    s.push_back(
        {119, "battle", {line(turned(sword, 45, 0.7, false)), line(turned(sword, 45, 0.7, true))}});
    return s;
}

// The order here becomes the order of basicSymbols, so a new entry's place matters to whoever
// shows that list.
std::vector<TbasicSymbol> basicSymbolList(bool uk) {
    // This is a complete element text without "xy", so items such as ",transparent=yes" can be
    // appended to it. The star, square and triangle below are "xy" items and can stand only at the
    // end of a text.
    const std::string circle = "type=circle,line width=10.00,cx=0.00,cy=0.00,radius=95.00";
    const std::string star = "xy=0.00 100.00,29.40 40.50,95.10 30.90,47.60 -15.50,58.80 -80.90,"
                             "0.00 -50.00,-58.80 -80.90,-47.60 -15.50,-95.10 30.90,-29.40 40.50,"
                             "-0.00 100.00";
    const std::string square = "xy=-100.00 -100.00,100.00 -100.00,100.00 100.00,-100.00 100.00,"
                               "-100.00 -100.00";
    const std::string triangle = "xy=0.00 100.00,86.60 -50.00,-86.60 -50.00,0.00 100.00";
    // Both widths are measured from the centre line and passed as text, because the left side is
    // made by putting "-" before them; they must therefore carry no sign. "75.00" and "37.50" give
    // a head from -75 to 75 at height 0 and a shaft from -37.5 to 37.5 down to -100.
    auto arrow = [](const char* half, const char* shaft) {
        return std::string("type=polygon,line width=10.00,xy=0.00 100.00,") + half + " 0.00," +
               shaft + " 0.00," + shaft + " -100.00,-" + shaft + " -100.00,-" + shaft + " 0.00,-" +
               half + " 0.00,0.00 100.00";
    };
    // The solid and empty square, triangle and star share an outline and differ by polygon or
    // line; the empty circle is the solid one marked transparent.
    std::vector<TbasicSymbol> s{
        {1000, "none", {}},
        {1, "solid circle", {circle}},
        {2, "empty circle", {circle + ",transparent=yes"}},
        {3, "solid square", {"type=polygon,line width=10.00," + square}},
        {4, "empty square", {"type=line,line width=10.00," + square}},
        {5, "solid triangle", {"type=polygon,line width=10.00," + triangle}},
        {6, "empty triangle", {"type=line,line width=10.00," + triangle}},
        {7, "solid star", {"type=polygon,line width=10.00," + star}},
        {8, "empty star", {"type=line,line width=10.00," + star}},
        {9, "arrow", {arrow("100.00", "50.00")}},
        {10, "narrow arrow 75%", {arrow("75.00", "37.50")}},
        {11, "narrow arrow 50%", {arrow("50.00", "25.00")}},
        {12, "narrow arrow 25%", {arrow("25.00", "12.50")}},
        {13,
         "arrow head",
         {"type=polygon,line width=10.00,xy=0.00 100.00,60.00 -40.00,0.00 0.00,-60.00 -40.00,"
          "0.00 100.00"}},
        {14,
         "question mark",
         {"type=text,font=Arial,font height=190,bold=yes,width=184.53,height=190.00,cx=0.00,"
          "cy=-95,text=\"?\""}},
        {16,
         "target",
         {circle + ",transparent=yes",
          "type=circle,line width=10.00,cx=0.00,cy=0.00,radius=25.00"}},
        {17,
         "diagonal cross",
         {"type=line,line width=35.00,xy=-90.00 90.00,90.00 -90.00",
          "type=line,line width=35.00,xy=90.00 90.00,-90.00 -90.00"}},
    };
    const std::vector<TbasicSymbol> pictures = pictorial();
    s.insert(s.end(), pictures.begin(), pictures.end());
    s.push_back({120,
                 "benchmark",
                 {"type=line,xy=-0 -0,-0 -100", "type=line,xy=-50 -50,-0 -0,50 -50",
                  "type=line,xy=-50 0,50 -0"}});
    s.push_back({121,
                 "flow arrow",
                 {"type=line,xy=77.8 -0.2,-100 0.2", "type=line,xy=-78.4 21.4,-100 0.2,-77.8 -21.4",
                  "type=line,xy=99.4 21.4,78.4 -0.2,100 -21.4",
                  "type=line,xy=77.2 21.4,56.2 0.2,77.2 -21.4"}});
    s.push_back({122, "cross", {"type=line,xy=-0.4 100,-0.4 -100", "type=line,xy=-99 0,99 0"}});
    s.push_back({123,
                 "boundary post",
                 {line({{0, -100}, {0, 20}}), line(arc(37, 0, 60, 40, 0, 360)),
                  line(arc(37, 0, 60, 25, 0, 360))}});
    s.push_back({124,
                 "pylon",
                 {"type=line,xy=-37.6 -99.6,-0.4 100,38 -100,-21.4 -14.8,21 -14.2,-37.6 -99.6",
                  "type=line,xy=-47.6 81,47.6 81,8.6 52.8,-9 52.8,-47.6 81",
                  "type=line,xy=-47.6 33.4,47.2 32.8,16.6 11,-17.2 11,-47.6 32.8"}});
    s.push_back({125,
                 "flow direction",
                 {"type=line,xy=-78.6 0.8,20.8 99.2,-57.2 0.8,21.4 -100,-78.6 0",
                  "type=line,xy=-20.8 0.8,77.8 100,0 0.8,78.6 -99.2,-20.8 0.8"}});
    // This entry and the two after it have no elements, so the code is what identifies them: 18
    // stands for a bitmap and 15 for a font character, whose content is supplied by the symbol
    // that uses them.
    if (uk)
        s.push_back({20, "split circle", {}});
    s.push_back({18, "bitmap symbol", {}});
    s.push_back({15, "font symbol", {}});
    return s;
}

// Fills an element from "key=value" items separated by ","; the "xy" item takes the rest.
void fillElement(Telement& e, std::string_view text) {
    // "type=line,xy=0 0,0 5" is read as the item "type=line", then as "xy" with the value "0 0,0
    // 5". The points contain commas, so "xy" must be caught before the split. It is recognised by
    // the first two characters of the remaining text, so no space may precede it.
    while (!text.empty()) {
        if (text.substr(0, 2) == "xy") {
            const std::size_t eq = text.find('=');
            e.setproperty("xy", eq == std::string_view::npos ? "" : text.substr(eq + 1));
            return;
        }
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        // An item without "=" sets its whole text as a key with an empty value. Values other than
        // "xy" cannot contain a comma, and quotes are passed on as they stand.
        const std::size_t eq = item.find('=');
        e.setproperty(Tos::Trim(item.substr(0, eq)),
                      eq == std::string_view::npos ? "" : Tos::Trim(item.substr(eq + 1)));
    }
}

} // namespace

TsymbolMan::TsymbolMan() : symb(std::make_unique<Tsymbol>()) {
    MakeBasicSymbols();
}

// Defined here, where Tsymbol is a complete type, because the header only declares it and the
// owning pointer needs the full type to delete it.
TsymbolMan::~TsymbolMan() = default;

void TsymbolMan::MakeBasicSymbols() {
    doMakeBasicSymbols(r_base::settings());
}

void TsymbolMan::doMakeBasicSymbols(TQVini& ini) {
    // Without an os object the user counts as outside the United Kingdom.
    doMakeBasicSymbols(ini, os && os->isUK());
}

void TsymbolMan::doMakeBasicSymbols(TQVini& ini, bool uk) {
    // The names and the section are emptied together, so that a "split circle" from an earlier
    // build does not outlive a build with uk false.
    basicSymbols.clear();
    if (ini.sectionExists(kSection))
        ini.EraseSection(kSection);
    // A local symbol is used so that a build leaves the contents of symb alone.
    Tsymbol work;
    for (const TbasicSymbol& b : basicSymbolList(uk)) {
        work.clear();
        // add answers the position of the new name, and the tag set there is what getbasic later
        // reads as the uid.
        basicSymbols.setTag(basicSymbols.add(b.name), b.code);
        work.fname = b.name;
        work.uid = b.code;
        for (const std::string& text : b.elements)
            fillElement(*work.elements[static_cast<std::size_t>(work.add())], text);
        // The text form has several lines but a settings value is a single one, so Bartext packs
        // it; both readers undo this with deBarText.
        ini.writestring(kSection, b.name, Tos::Bartext(work.getdef()));
    }
}

Tsymbol& TsymbolMan::getbasic(const std::string& name) {
    symb->clear();
    symb->setdef(Tos::deBarText(r_base::settings().readString(kSection, name, "")));
    // Set after setdef, so that the requested name holds whatever the stored text says. clear
    // keeps the previous name and uid, so both must be set again on each call; a name missing from
    // basicSymbols gets uid 0.
    symb->fname = name;
    symb->isPredefined = true;
    const int i = basicSymbols.indexOf(name);
    symb->uid = i >= 0 ? static_cast<int32_t>(basicSymbols.tag(i)) : 0;
    return *symb;
}

bool TsymbolMan::GetBasicSymbolDef(const std::string& name, plat::TStringList& list) const {
    list.clear();
    // Reads the stored text without touching symb, so a symbol obtained from getbasic keeps its
    // contents.
    list.setText(Tos::deBarText(r_base::settings().readString(kSection, name, "")));
    return list.count() > 0;
}

} // namespace qv::r_style

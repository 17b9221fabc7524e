#include "LegacyStyleFixture.h"

#include "styles/legacy/Telement.h"
#include "styles/legacy/Tsymbol.h"

#include <cmath>
#include <numbers>
#include <string>

namespace qv::test::Tsymbol_test {
namespace {

using r_style::Telement;
using r_style::Tsymbol;
using LegacySymbols = LegacyStyleFixture;

constexpr double kPi = std::numbers::pi;

// One element of each kind, with values away from their defaults, written, read into a fresh
// element and written again: the two texts agree, and so do the values read.
TEST_F(LegacySymbols, EveryKindReadsBackItsText) {
    const struct {
        const char* name;
        const char* def;
    } kinds[] = {
        {"line", "type=line|line width=4|line colour=255:40|xy=-10 5,20.5 -30,0 0"},
        {"polygon", "type=polygon|fill colour=red:60|line colour=blue|xy=0 0,10 0,10 10"},
        {"text", "type=text|font=Times New Roman|text=\"Hi\"|font height=80|colour=green|"
                 "cx=5|cy=-20|width=150|bold=yes|italic=yes|underline=yes|outline=yes|"
                 "outline width=3|rotation=30"},
        {"circle", "type=circle|radius=40|cx=10|cy=-10|transparent=yes|fill colour=yellow"},
        {"rectangle", "type=rectangle|width=50|height=30|cx=1|cy=2|line width=2"},
        {"ellipse", "type=ellipse|width=120|height=60|repeats=3"},
        {"symbol", "type=symbol|symbol=target|multiply=0.5|cx=20|colour=red:50"},
        {"image", "type=image|bitmap file=pics/tree.bmp|transparent colour=white|halftones=no|"
                  "width=100|height=80"},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        Telement e;
        e.index = 2;
        std::string def = k.def;
        while (!def.empty()) {
            std::string item = Tos::GetnextEx(def, '|', false);
            const std::size_t eq = item.find('=');
            e.setproperty(item.substr(0, eq), item.substr(eq + 1));
        }
        const std::string text = e.getdef();
        EXPECT_EQ(text.rfind("element.2.type=" + std::string(k.name) + "\r\n", 0), 0u) << text;
        Telement back;
        back.index = 2;
        back.setdef("element.1.type=line\r\n" + text + "element.3.width=7\r\n");
        EXPECT_EQ(back.getdef(), text);
        EXPECT_EQ(back.obType, e.obType);
        EXPECT_EQ(back.linecolour, e.linecolour);
        EXPECT_EQ(back.fillcolour, e.fillcolour);
        EXPECT_EQ(back.fontcolour, e.fontcolour);
        EXPECT_EQ(back.symbolcolour, e.symbolcolour);
        EXPECT_EQ(back.xy, e.xy);
        EXPECT_DOUBLE_EQ(back.width, e.width);
        EXPECT_DOUBLE_EQ(back.frotation, e.frotation);
        EXPECT_EQ(back.repeats, e.repeats);
    }
    // Colours are drawn faded by their tints.
    Telement e;
    e.setproperty("type", "polygon");
    e.setproperty("fill colour", "red:60");
    EXPECT_EQ(e.fillc, 0x0000FF);
    EXPECT_EQ(e.fillt, 60);
    EXPECT_EQ(e.fillcolour, 0x6666FF);
    e.setproperty("fixed fill colour", "no");
    EXPECT_EQ(e.fillcolour, -1);
    e.setproperty("type", "hexagon"); // an unknown kind word changes nothing
    EXPECT_EQ(e.obType, 1);
}

// Every ring is written, separated by the item that starts a new ring when read.
TEST_F(LegacySymbols, RingsSplitBy999) {
    Telement e;
    e.setproperty("type", "polygon");
    e.setproperty("xy", "0 0,10 0,10 10,999 999,2 2,4 2,4 4,999 999,5 5");
    ASSERT_EQ(e.xy.size(), 3u);
    EXPECT_EQ(e.xy[0].size(), 3u);
    EXPECT_EQ(e.xy[1].size(), 3u);
    EXPECT_EQ(e.xy[2], (Txyvalues{{5, 5}}));
    Telement back;
    back.setdef(e.getdef());
    EXPECT_EQ(back.xy, e.xy);
    // A lone 999 is a vertex.
    e.setproperty("xy", "999 5,1 1");
    ASSERT_EQ(e.xy.size(), 1u);
    EXPECT_EQ(e.xy[0][0], (xyrec{999, 5}));
}

// A text's box grows to the height of its letters, and its vertices are its box.
TEST_F(LegacySymbols, TextHeightFollowsTheFont) {
    Telement e;
    e.setproperty("type", "text");
    e.setproperty("font height", "190");
    EXPECT_DOUBLE_EQ(e.height, 200);
    e.setproperty("height", "150");
    EXPECT_DOUBLE_EQ(e.height, 190);
    e.setproperty("font height", "-250.4");
    EXPECT_DOUBLE_EQ(e.height, 250);
    e.setproperty("width", "100");
    e.setproperty("cx", "10");
    ASSERT_EQ(e.xy.size(), 1u);
    EXPECT_EQ(e.xy[0], (Txyvalues{{-40, e.cy - 125}, {60, e.cy + 125}}));
    EXPECT_TRUE(e.changed);
    e.setproperty("text", "\"quoted\"");
    EXPECT_EQ(e.text, "quoted");
}

TEST_F(LegacySymbols, RotationSnapsToRightAngles) {
    Telement e;
    e.setproperty("type", "rectangle");
    e.setproperty("rotation", "90");
    EXPECT_DOUBLE_EQ(e.frotation, kPi / 2);
    e.setproperty("rotation", "89.5");
    EXPECT_DOUBLE_EQ(e.frotation, 89.5 * kPi / 180) << "reading does not snap";
    const struct {
        double in, degrees;
    } cases[] = {{89.5, 90}, {-90, 270}, {359.5, 0}, {45, 45}, {720 + 180.4, 180}, {1.5, 1.5}};
    for (const auto& c : cases) {
        e.setRotation(c.in * kPi / 180);
        EXPECT_NEAR(e.frotation * 180 / kPi, c.degrees, 1e-9) << c.in;
    }
    // Rotating a rectangle turns its angle; a circle stays as it is.
    e.setRotation(0);
    e.rotate(kPi / 2);
    EXPECT_NEAR(e.frotation, kPi / 2, 1e-12);
    Telement circle;
    circle.setproperty("type", "circle");
    circle.rotate(1);
    EXPECT_EQ(circle.frotation, 0);
    // A line turns about its box's centre.
    Telement line;
    line.setproperty("type", "line");
    line.setproperty("xy", "0 0,20 0");
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    line.getboundingbox(x1, y1, x2, y2);
    line.rotate(kPi / 2);
    ASSERT_EQ(line.xy[0].size(), 2u);
    EXPECT_NEAR(line.xy[0][0].x, 10, 1e-9);
    EXPECT_NEAR(line.xy[0][0].y, 10, 1e-9);
    EXPECT_NEAR(line.xy[0][1].x, 10, 1e-9);
    EXPECT_NEAR(line.xy[0][1].y, -10, 1e-9);
    EXPECT_NEAR(line.height, 20, 1e-9);
}

TEST_F(LegacySymbols, BoundingBoxes) {
    struct Case {
        const char* name;
        const char* def;
        double x1, y1, x2, y2;
    };
    const Case cases[] = {
        {"polygon", "type=polygon|xy=-10 5,30 -20,999 999,40 50", -10, -20, 40, 50},
        {"text", "type=text|width=60|cx=10|cy=-5|font height=20|height=30", -20, -5, 40, 25},
        {"circle", "type=circle|radius=15|cx=5|cy=5", -10, -10, 20, 20},
        {"ellipse", "type=ellipse|width=40|height=10|cx=0|cy=10", -20, 5, 20, 15},
        {"symbol", "type=symbol|multiply=0.25|cx=-50", -75, -25, -25, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Telement e;
        std::string def = c.def;
        while (!def.empty()) {
            std::string item = Tos::GetnextEx(def, '|', false);
            const std::size_t eq = item.find('=');
            e.setproperty(item.substr(0, eq), item.substr(eq + 1));
        }
        double x1 = 7, y1 = 7, x2 = 7, y2 = 7;
        e.getboundingbox(x1, y1, x2, y2);
        EXPECT_DOUBLE_EQ(x1, c.x1);
        EXPECT_DOUBLE_EQ(y1, c.y1);
        EXPECT_DOUBLE_EQ(x2, c.x2);
        EXPECT_DOUBLE_EQ(y2, c.y2);
    }
    // Fitting into a new box: the vertices scale about the box's first corner.
    Telement p;
    p.setproperty("type", "polygon");
    p.setproperty("xy", "0 0,10 0,10 20");
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    p.getboundingbox(x1, y1, x2, y2);
    p.setboundingbox(0, 0, 20, 10);
    EXPECT_EQ(p.xy[0], (Txyvalues{{0, 0}, {20, 0}, {20, 10}}));
    EXPECT_DOUBLE_EQ(p.width, 20);
    EXPECT_DOUBLE_EQ(p.height, 10);
    Telement s;
    s.setproperty("type", "symbol");
    s.setboundingbox(-10, -30, 30, 10);
    EXPECT_DOUBLE_EQ(s.width, 40);
    EXPECT_DOUBLE_EQ(s.height, 40);
    EXPECT_DOUBLE_EQ(s.size, 0.2);
    EXPECT_DOUBLE_EQ(s.cx, 10);
    EXPECT_DOUBLE_EQ(s.cy, -10);
    Telement t;
    t.setproperty("type", "text");
    t.changed = false;
    t.setboundingbox(10, 0, -10, 33.4);
    EXPECT_DOUBLE_EQ(t.width, 20);
    EXPECT_DOUBLE_EQ(t.fontsize, 33.4);
    EXPECT_DOUBLE_EQ(t.height, 33);
    EXPECT_DOUBLE_EQ(t.cx, 0);
    EXPECT_TRUE(t.changed);
}

// The symbol's text: its own keys, the count and the elements, in any order of lines.
TEST_F(LegacySymbols, SymbolTextForm) {
    Tsymbol s;
    s.fname = "mark";
    s.anchorx = 12.5;
    s.bold = true;
    s.description = "first line\r\nsecond line";
    s.setProperty("colour", "red:40");
    Telement& c = *s.elements[static_cast<std::size_t>(s.add())];
    c.setproperty("type", "circle");
    c.setproperty("radius", "50");
    Telement& l = *s.elements[static_cast<std::size_t>(s.add())];
    l.setproperty("type", "line");
    l.setproperty("xy", "0 0,1 1");
    const std::string def = s.getdef();
    EXPECT_EQ(def, "name=mark\r\ncx=12.50\r\ncolour=255:40\r\nbold=yes\r\n"
                   "description=first line|second line\r\ncount=2\r\n"
                   "element.0.type=circle\r\nelement.0.radius=50\r\nelement.0.width=100\r\n"
                   "element.1.type=line\r\nelement.1.xy=0.00 0.00,1.00 1.00\r\n");
    Tsymbol back;
    back.setdef(def);
    EXPECT_EQ(back.getdef(), def);
    EXPECT_EQ(back.description, "first line\r\nsecond line");
    EXPECT_EQ(back.colourc, 0x0000FF);
    EXPECT_EQ(back.colourt, 40);

    // "count" after the element lines: the elements are made first all the same.
    Tsymbol late;
    late.setdef("element.0.type=circle\nelement.0.radius=30\nname=late\ncount=1\n");
    ASSERT_EQ(late.count(), 1);
    EXPECT_DOUBLE_EQ(late.elements[0]->width, 60);
    EXPECT_EQ(late.name(), "late");
    // A circle read with both a radius and a width takes the later.
    late.setdef("count=1\nelement.0.type=circle\nelement.0.width=50\nelement.0.radius=40\n");
    EXPECT_DOUBLE_EQ(late.elements[0]->width, 80);
    // Element positions outside the list are ignored.
    late.setdef("count=1\nelement.5.type=circle\nelement.-1.type=line\nelement.x.type=line\n");
    EXPECT_EQ(late.elements[0]->obType, -1);
}

// A count from a file makes no more elements than the text's element lines ask for.
TEST_F(LegacySymbols, CountIsBoundedByTheText) {
    Tsymbol s;
    s.setdef("name=huge\ncount=2000000000\n");
    EXPECT_EQ(s.count(), 0);
    s.setdef("name=huge\ncount=2000000000\nelement.0.type=line\nelement.1.type=text\n");
    EXPECT_EQ(s.count(), 2);
    EXPECT_EQ(s.elements[1]->obType, 3);
    s.setdef("count=-4\n");
    EXPECT_EQ(s.count(), 0);
    // A position named far out makes no more than 10,000 elements.
    s.setdef("count=2000000000\nelement.1999999999.type=line\n");
    EXPECT_EQ(s.count(), 10000);
}

// Elements that hold nothing write no lines, so a later element's lines are all that place it:
// reading keeps every element up to the highest position named, and the text then reads and
// writes back unchanged.
TEST_F(LegacySymbols, EmptyElementsBeforeALaterOneKeepItsPlace) {
    const struct {
        const char* text;
        int32_t count;  // elements read
        int32_t circle; // the circle's position
    } cases[] = {
        {"count=3\r\nelement.1.type=circle\r\n", 2, 1},
        {"count=2\r\nelement.1.type=circle\r\nelement.1.radius=20\r\n", 2, 1},
        {"count=9\r\nelement.0.type=line\r\nelement.0.xy=0 0,1 1\r\nelement.6.type=circle\r\n", 7,
         6},
        {"element.4.type=circle\r\ncount=2000000000\r\n", 5, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Tsymbol s;
        s.setdef(c.text);
        ASSERT_EQ(s.count(), c.count);
        EXPECT_EQ(s.elements[static_cast<std::size_t>(c.circle)]->obType, 4);
        const std::string written = s.getdef();
        Tsymbol back;
        back.setdef(written);
        ASSERT_EQ(back.count(), c.count);
        EXPECT_EQ(back.elements[static_cast<std::size_t>(c.circle)]->obType, 4);
        EXPECT_EQ(back.getdef(), written);
    }
    // A symbol whose first elements were added and left empty.
    Tsymbol made;
    made.add();
    made.add();
    made.elements[static_cast<std::size_t>(made.add())]->setproperty("type", "circle");
    Tsymbol back;
    back.setdef(made.getdef());
    ASSERT_EQ(back.count(), 3);
    EXPECT_EQ(back.elements[2]->obType, 4);
}

TEST_F(LegacySymbols, ElementListOperations) {
    Tsymbol s;
    s.uid = 15;
    s.fontname = "Symbol";
    s.ch = "x";
    const int32_t a = s.add();
    s.elements[0]->setproperty("type", "symbol");
    s.elements[0]->setproperty("symbol", "target");
    const int32_t b = s.duplicate(*s.elements[0]);
    s.elements[1]->setproperty("symbol", "cross");
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_TRUE(s.containsSymbols());
    EXPECT_FALSE(s.containsBitmaps());
    EXPECT_EQ(s.symbolRefs(), "target\rcross");
    s.Swap(0, 1);
    EXPECT_EQ(s.symbolRefs(), "cross\rtarget");
    EXPECT_EQ(s.indexof(s.elements[1].get()), 1);
    Tsymbol copy;
    copy.assign(s);
    EXPECT_EQ(copy.count(), 2);
    EXPECT_EQ(copy.fontname, "Symbol");
    EXPECT_EQ(copy.elements[0]->parent, &copy);
    s.deleteElement(0);
    s.deleteElement(9);
    EXPECT_EQ(s.symbolRefs(), "target");
    s.elements[0]->setproperty("type", "image");
    s.elements[0]->setproperty("bitmap file", "a.bmp");
    EXPECT_TRUE(s.containsBitmaps());
}

} // namespace
} // namespace qv::test::Tsymbol_test

// The style atlas: every fill type with its three kinds of edge, the line types at three widths,
// the line ends, every line effect on the left, the right and the centre, symbols along lines in
// every spacing and alignment, and sizes on the ground, drawn at 1:1,000 and at 1:25,000 and
// compared with pictures a person has looked at. The pictures drawn are left in the build
// folder's test-output for a look.

#include "StylesFixture.h"
#include "bitmap/Tbm24.h"
#include "foundation/Tview.h"
#include "foundation/r_Font.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/ImageCodec.h"
#include "styles/TFancyStyleData.h"
#include "styles/TlineDraw.h"
#include "styles/TmicroStyle.h"
#include "styles/TmicroSymbols.h"
#include "styles/TpolyClip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::test::StyleAtlas_test {
namespace {

namespace g = plat::gfx;

// The page size in bitmap pixels, 260 by 380 mm at 4 pixels per mm. The golden pictures must have
// the same size, and the sections placed by the test must fit: the lowest vertex of the last one
// lies at 1440 + 60 = 1500, inside 1520.
constexpr int32_t kWidth = 1040;
constexpr int32_t kHeight = 1520;
// Pixels per millimetre, for the view as well as for the conversions made here, so that a width in
// mm comes out alike in both: 0.25 mm is one pixel.
constexpr double kPpmm = 4;

// Creates the folder when it is not there yet and returns it without a closing slash, so the
// caller adds its own.
std::string outputFolder() {
    const char* build = std::getenv("QV_BUILD_DIR");
    // Under the build folder, never in the source tree: beside the test program without one.
    std::filesystem::path dir = build
                                    ? std::filesystem::path(build)
                                    : std::filesystem::read_symlink("/proc/self/exe").parent_path();
    dir /= "test-output";
    std::filesystem::create_directories(dir);
    return dir.string();
}

// Without the environment variable the folder is found from this source file's path: up from
// tests/styles to tests, then down to tests/data. That needs the sources to be reachable at run
// time under the path they were compiled with.
std::string dataFolder() {
    if (const char* data = std::getenv("QV_TEST_DATA"))
        return data;
    return (std::filesystem::path(__FILE__).parent_path().parent_path() / "data").string();
}

// Goes two levels up from the data folder, so tests/data leads to resources beside tests. A folder
// named by QV_TEST_DATA must therefore have the resources at the same relative place.
std::string resourceFile(const std::string& name) {
    return (std::filesystem::path(dataFolder()) / ".." / ".." / "resources" / name).string();
}

// Red goes in the low byte and blue in the third: rgb(40, 60, 140) is 0x8C3C28.
constexpr TColor rgb(int r, int gr, int b) {
    return r | (gr << 8) | (b << 16);
}

// A view at `scale` over the whole bitmap, the world origin at its centre; everything is placed
// in bitmap pixels and drawn through world coordinates.
struct Atlas {
    Tview view;
    Tbm24 bm;
    TmicroStyle style;
    // This reference and the next point into objects that `style` holds. Members are initialised
    // in the order they are declared, so `style` has to stay above them.
    TlineDraw& ld;
    TpolyClip& pc;
    // Draws on the device context of `bm`. Being declared later, it is destroyed before the bitmap
    // it draws on.
    g::Canvas cv;
    // Where text is drawn (antialiased): compared with a tolerance.
    std::vector<TRect> textAreas;
    struct Label {
        int32_t x, y;
        std::string text;
    };
    // Labels wait here until drawLabels, so no shape drawn later can cover them.
    std::vector<Label> labels;

    // Sets the view's resolution, scale and box first, because world() and the drawing calls
    // convert through them. The page is filled with white since each of its pixels is compared
    // later, the empty ones too.
    explicit Atlas(double scale) : ld(*style.lineDraw), pc(*style.pc) {
        style.fsymbols = std::make_unique<TmicroSymbols>(resourceFile("symbols.ini"));
        view.setppmm(kPpmm);
        view.setscale(scale);
        view.box = {0, 0, kWidth, kHeight};
        bm.setsize(kWidth, kHeight);
        bm.fillWhite();
        view.fbm24 = &bm;
        ld.fview = &view;
        cv.setHandle(bm.getBMdc());
        cv.font().setName("Arial");
        cv.font().setHeight(-11);
        cv.font().setColor(rgb(40, 40, 40));
        cv.brush().setStyle(g::TBrushStyle::bsClear);
    }

    // Turns pixel positions into world coordinates with the view of this page. The same pixel
    // layout thus lands on the same spots at 1:1,000 and at 1:25,000, and only the sizes given in
    // metres differ between the two pages.
    Txyvalues world(const std::vector<std::pair<double, double>>& pixels) {
        Txyvalues out;
        for (auto [x, y] : pixels) {
            xyrec p;
            view.worldXY(p.x, p.y, x, y);
            out.push_back(p);
        }
        return out;
    }

    void label(int32_t x, int32_t y, const std::string& text) { labels.push_back({x, y, text}); }

    // The labels go on last, in the canvas's own font and with no background (symbols drawn on
    // the same device context select theirs).
    void drawLabels() {
        cv.refresh();
        for (const Label& l : labels) {
            cv.textOut(l.x, l.y, l.text);
            // The tolerance area is the measured text with a small margin. It is measured after
            // the refresh, with the font the text was drawn in. A label at y = 4 gives an area
            // from 2 up to, but not including, 20.
            textAreas.push_back({l.x - 2, l.y - 2, l.x + cv.textWidth(l.text) + 3, l.y + 16});
        }
    }

    // Millimetres on paper to whole pixels, rounded to the nearest: 1.5 mm gives 6, and 3 mm at
    // 0.6 gives 7.2 and so 7. Small sizes can become 0, unlike with px2 in polygon().
    int32_t px(double mm) const { return static_cast<int32_t>(std::nearbyint(mm * kPpmm)); }

    // The polygon of a fill record: base fill, then the pattern, then a thin border (the order
    // the style object draws a polygon in).
    void polygon(const TpolyXyValues& rings, TFillData& f) {
        // The box starts inside out, so the first vertex sets all four sides. It is taken over all
        // rings in world coordinates.
        double minx = 1e300, miny = 1e300, maxx = -1e300, maxy = -1e300;
        for (const Txyvalues& r : rings)
            for (const xyrec& p : r) {
                minx = std::min(minx, p.x);
                miny = std::min(miny, p.y);
                maxx = std::max(maxx, p.x);
                maxy = std::max(maxy, p.y);
            }
        // Hands the rings to the clipper, which keeps them: the fills below are given no rings and
        // work on this polygon. When it returns false nothing is drawn, not even the border.
        if (!pc.Polygon(view, rings, minx, miny, maxx, maxy))
            return;
        // With an edge, fill and edge go in one call, and type 0 passes an opacity of 0 for the
        // inside so that its edge can still be drawn. The atlas gives each fill an edge of 1.5 mm,
        // which is 6 pixels, so it takes this first branch; the other two serve records without an
        // edge.
        const int32_t edge = px(f.edgewidth);
        if (f.edgewidth > 0)
            pc.Fill(bm, f.colour, f.filltype == 0 ? 0 : f.opacity, edge, f.edgecolour,
                    f.edgeopacity, f.edgegraded, f.edgeout);
        else if (f.filltype != 0 && f.opacity >= 100)
            pc.Fill(bm, f.colour);
        else if (f.filltype != 0)
            pc.Fill(bm, f.colour, f.opacity);
        // Hatch sizes are divided by 1.414 and kept at 1 pixel or more. A spacing of 2 mm gives 8
        // / 1.414, rounded to 6, and a width of 0.25 mm gives 0.7, rounded to 1. A dash or gap of
        // 0 also becomes 1.
        const auto px2 = [&](double v) {
            return std::max(1, static_cast<int32_t>(std::nearbyint(v * kPpmm / 1.414)));
        };
        // Types 100 to 109 share the hatch directions of the plain ones, so 103 becomes kind 3.
        // Kinds 2 to 4 multiply the spacing by 1.414, which cancels the division in px2: 2 mm is
        // then 8 pixels instead of 6.
        const int32_t kind = f.filltype % 100;
        const double diagonal = kind >= 2 && kind <= 4 ? 1.414 : 1;
        const TLineData& h = f.hatch;
        const TLineData& h2 = f.hatch2;
        // The fill type picks one pattern call. Types 2 to 8 pass both hatches with their
        // opacities, while 100 to 109 pass only the first hatch and no opacity. Types 0, 1 and 11
        // match no branch and keep just their base fill and edge.
        if (f.filltype == 9) {
            pc.FillWithSymbol(bm, f);
        } else if (f.filltype == 10) {
            pc.FillWithDots(bm, f);
        } else if (f.filltype >= 20 && f.filltype <= 39) {
            pc.FillWithSymbol(bm, f.filltype, f.symbol.colour, px(f.symbol.size * 0.6),
                              px(f.symbol.spacing), f.symbolTrim, &style);
        } else if (f.filltype >= 100 && f.filltype <= 109) {
            pc.FillWithHatch(bm, kind, h.linetype, h.colour, px2(h.width),
                             px2(h.spacing * diagonal), px2(h.dash), px2(h.dot), px2(h.gap));
        } else if (f.filltype >= 2 && f.filltype <= 8) {
            pc.FillWithHatch(bm, kind, h.linetype, h.colour, px2(h.width),
                             px2(h.spacing * diagonal), px2(h.dash), px2(h.dot), px2(h.gap),
                             h.opacity, h2.linetype, h2.colour, px2(h2.width),
                             px2(h2.spacing * diagonal), px2(h2.dash), px2(h2.dot), px2(h2.gap),
                             h2.opacity);
        }
        // The border goes over the pattern, so it stays visible where hatch lines or symbols meet
        // it. It is drawn from the rings the clipper holds, the hole's ring as well as the outer
        // one.
        TFancyStyleData border;
        border.lineD.base.width = 0.2;
        border.lineD.base.colour = rgb(60, 60, 60);
        for (const Tpoints& ring : pc.lines)
            ld.Draw(view, ring, border);
    }
};

// A ring with a notch in its top edge and a square hole, `w` by `h` pixels from (x, y).
TpolyXyValues notchedRing(Atlas& a, double x, double y, double w, double h) {
    // Both rings are closed by repeating their first vertex. For 60 by 34 pixels the notch reaches
    // 8.5 pixels down at x + 30, and the hole runs from 42 to 51 across and from 15.3 to 25.5
    // down.
    return {a.world({{x, y},
                     {x + w * 0.4, y},
                     {x + w * 0.5, y + h * 0.25},
                     {x + w * 0.6, y},
                     {x + w, y},
                     {x + w, y + h},
                     {x, y + h},
                     {x, y}}),
            a.world({{x + w * 0.7, y + h * 0.45},
                     {x + w * 0.85, y + h * 0.45},
                     {x + w * 0.85, y + h * 0.75},
                     {x + w * 0.7, y + h * 0.75},
                     {x + w * 0.7, y + h * 0.45}})};
}

// A line of `w` pixels from (x, y) that bends twice, so joins and turns show.
Txyvalues bentLine(Atlas& a, double x, double y, double w) {
    // For a width of 280 the vertices lie at 0, 98, 154 and 280 pixels: level at first, then 14
    // down, then back up to 6 below the start.
    return a.world({{x, y}, {x + w * 0.35, y}, {x + w * 0.55, y + 14}, {x + w, y + 6}});
}

// Three blocks of ten types, 172 pixels apart, each with three rows of edges 52 apart. Index 12,
// which is type 20, falls in block 1 and column 2, so with a top of 26 its cell starts at x = 256,
// y = 198.
void drawFills(Atlas& a, int32_t top) {
    const int32_t types[] = {0,  1,  2,  3,  4,  5,   6,   7,   8,   9,   10,  11,  20,  21,  22,
                             23, 24, 25, 26, 27, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109};
    const char* edges[] = {"inner", "outer", "graded"};
    for (int32_t i = 0; i < 30; ++i) {
        const int32_t block = i / 10;
        const int32_t col = i % 10;
        const int32_t x = 60 + col * 98;
        const int32_t y0 = top + block * 172;
        a.label(x + 14, y0, "fill " + std::to_string(types[i]));
        for (int32_t e = 0; e < 3; ++e) {
            if (col == 0)
                a.label(4, y0 + 30 + e * 52, edges[e]);
            // One record carries the settings for all the fill types, and polygon() picks those
            // its type uses. The second hatch is left at its defaults.
            TFillData f;
            f.filltype = types[i];
            f.colour = rgb(200, 230, 180);
            f.opacity = 60;
            f.hatch.colour = rgb(30, 100, 40);
            f.hatch.width = 0.25;
            f.hatch.spacing = 2;
            f.dotcolour = rgb(30, 100, 40);
            f.symbol.colour = rgb(30, 100, 40);
            // Symbols of 1.5 mm for the symbol fill; the patterns draw theirs at 0.6 of 3 mm.
            f.symbol.size = types[i] == 9 ? 1.5 : 3;
            f.symbol.spacing = 4;
            f.edgewidth = 1.5;
            f.edgecolour = rgb(0, 110, 40);
            f.edgeopacity = 70;
            // The inner row leaves both flags off. The graded row leaves edgeout off too, so only
            // the middle row asks for an edge on the outside.
            f.edgeout = e == 1;
            f.edgegraded = e == 2;
            // The shape is 34 pixels high in rows of 52, which leaves 18 between shapes: enough
            // for an outer edge of 6 pixels not to touch the next one.
            a.polygon(notchedRing(a, x + 14, y0 + 22 + e * 52, 60, 34), f);
        }
    }
}

// One row per line type and one column per width. The dash, gap and dot stay the same in all
// columns, so a difference along a row comes from the width alone.
void drawLineTypes(Atlas& a, int32_t top) {
    const double widths[] = {0.25, 0.5, 1.0};
    for (int32_t type = 19; type <= 24; ++type) {
        const int32_t y = top + 10 + (type - 19) * 26;
        a.label(4, y, "line " + std::to_string(type));
        for (int32_t w = 0; w < 3; ++w) {
            TFancyStyleData sd;
            TLineData& base = sd.lineD.base;
            base.linetype = type;
            base.width = widths[w];
            base.colour = rgb(40, 60, 140);
            base.dash = 3;
            base.gap = 1;
            base.dot = 0.5;
            a.ld.Draw(a.view, bentLine(a, 80 + w * 320, y + 4, 280), sd);
        }
    }
    for (int32_t w = 0; w < 3; ++w) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f mm", widths[w]);
        a.label(80 + w * 320 + 110, top, text);
    }
}

void drawLineEnds(Atlas& a, int32_t top) {
    const char* names[] = {"blob", "ring", "arrow", "squat arrow", "medium arrow", "fine arrow"};
    // End type 0 is the default, so the loop starts at 1 and the name is found at `end - 1`. Both
    // ends of a line get the same type, which shows it at a first and at a last vertex.
    for (int32_t end = 1; end <= 6; ++end) {
        const int32_t x = 10 + (end - 1) * 170;
        a.label(x, top, names[end - 1]);
        TFancyStyleData sd;
        TFancyLineData& f = sd.lineD;
        f.base.width = 0.5;
        f.base.colour = rgb(140, 40, 40);
        f.startEnd.endType = end;
        f.finishEnd.endType = end;
        f.startEnd.size = 2.5;
        f.finishEnd.size = 2.5;
        a.ld.Draw(a.view, a.world({{x + 14, top + 46}, {x + 80, top + 30}, {x + 150, top + 44}}),
                  sd);
    }
}

void drawEffects(Atlas& a, int32_t top) {
    const int32_t types[] = {1, 2, 3, 4, 5, 6, 7, 8, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};
    const char* sides[] = {"left", "right", "centre"};
    for (int32_t group = 0; group < 2; ++group)
        for (int32_t s = 0; s < 3; ++s)
            a.label(80 + group * 520 + s * 150 + 40, top, sides[s]);
    // Eighteen effects in two groups of nine rows. Index 10, effect 22, goes to group 1 and row 1,
    // so its first line starts at x = 600. The count must match the length of `types`.
    for (int32_t i = 0; i < 18; ++i) {
        const int32_t group = i / 9;
        const int32_t row = i % 9;
        const int32_t y = top + 26 + row * 40;
        a.label(group * 520 + 10, y + 2, "effect " + std::to_string(types[i]));
        for (int32_t s = 0; s < 3; ++s) {
            TFancyStyleData sd;
            TFancyLineData& f = sd.lineD;
            f.base.width = 0.35;
            f.base.colour = rgb(60, 60, 60);
            // Filled once and then copied into the one slot this column shows; the other two slots
            // keep their defaults.
            TeffectData e;
            e.effectType = types[i];
            // Embankment ticks taper to a point: they need more length to show.
            e.width = types[i] == 22 || types[i] == 29 ? 4 : 1.5;
            e.spacing = 2;
            e.colour = rgb(20, 120, 40);
            (s == 0 ? f.lefteffect : s == 1 ? f.righteffect : f.centreeffect) = e;
            const double x = 80 + group * 520 + s * 150;
            a.ld.Draw(a.view,
                      a.world({{x, y + 10}, {x + 50, y + 4}, {x + 90, y + 16}, {x + 130, y + 8}}),
                      sd);
        }
    }
}

void drawSymbols(Atlas& a, int32_t top) {
    const char* spacings[] = {"even", "random", "vertices"};
    // Paired by position with the names above: 0 is even, 100 random and 1 at the vertices. The
    // random row is compared pixel for pixel like the others, so its placement has to come out the
    // same on each run.
    const int32_t spacingTypes[] = {0, 100, 1};
    const char* alignments[] = {"upright", "vertical axis along", "horizontal axis along"};
    for (int32_t al = 0; al < 3; ++al)
        a.label(80 + al * 320 + 60, top, alignments[al]);
    for (int32_t sp = 0; sp < 3; ++sp) {
        const int32_t y = top + 30 + sp * 54;
        a.label(4, y + 10, spacings[sp]);
        for (int32_t al = 0; al < 3; ++al) {
            TFancyStyleData sd;
            TFancyLineData& f = sd.lineD;
            f.base.width = 0.25;
            f.base.colour = rgb(90, 90, 90);
            f.base.withSymbols = true;
            f.symbol.symbolType = 9; // arrow
            f.symbol.size = 3;
            f.symbol.spacing = 6;
            f.symbol.colour = rgb(160, 40, 120);
            f.symbol.alignment = al;
            f.symbol.spacingType = spacingTypes[sp];
            // The second symbol keeps its default alignment and spacing type in all nine lines;
            // only the first one varies over the grid.
            f.symbol2.symbolType = 5; // solid triangle
            f.symbol2.size = 2;
            f.symbol2.spacing = 4;
            f.symbol2.colour = rgb(40, 90, 160);
            const double x = 80 + al * 320;
            a.ld.Draw(a.view,
                      a.world({{x, y + 26}, {x + 90, y + 6}, {x + 170, y + 34}, {x + 280, y + 14}}),
                      sd);
        }
    }
    // Symbols whose element is a text, evenly spaced along a line.
    const int32_t y = top + 30 + 3 * 54;
    a.label(4, y + 6, "text symbols");
    TFancyStyleData sd;
    TFancyLineData& f = sd.lineD;
    f.base.width = 0.25;
    f.base.withSymbols = true;
    f.symbol.symbolType = 14; // question mark
    f.symbol.size = 4;
    f.symbol.spacing = 10;
    f.symbol.colour = rgb(0, 0, 0);
    a.ld.Draw(a.view, a.world({{80, y + 14}, {500, y + 14}}), sd);
    // The text drawn by these symbols is not a label, so its tolerance area is added by hand: the
    // line from 80 to 500 with 10 pixels more at either end. The line itself lies inside it and is
    // compared with tolerance too.
    a.textAreas.push_back({70, y - 16, 510, y + 34});
}

// Sizes in metres on the ground: they follow the scale.
void drawGround(Atlas& a, int32_t top) {
    a.label(4, top,
            "sizes on the ground: line 2 m, hedge 3 m every 4 m, variable band 5 m, "
            "arrows 3 m every 10 m");
    TFancyStyleData sd;
    // Sizes below are now metres. The 2 m line is 2 mm or 8 pixels wide at 1:1,000, but only 0.08
    // mm or 0.32 pixels at 1:25,000, so this section differs most between the two pages.
    sd.fmetres = true;
    TFancyLineData& f = sd.lineD;
    f.base.width = 2;
    f.base.colour = rgb(120, 80, 40);
    f.righteffect.effectType = 7;
    f.righteffect.width = 3;
    f.righteffect.spacing = 4;
    f.righteffect.colour = rgb(20, 120, 40);
    f.lefteffect.effectType = 21;
    f.lefteffect.width = 5;
    f.lefteffect.colour = rgb(40, 120, 200);
    f.base.withSymbols = true;
    f.symbol.symbolType = 9;
    f.symbol.size = 3;
    f.symbol.spacing = 10;
    f.symbol.alignment = 1;
    f.symbol.colour = rgb(160, 40, 120);
    a.ld.Draw(a.view, a.world({{80, top + 50}, {400, top + 30}, {700, top + 60}, {1000, top + 40}}),
              sd);
}

class StyleAtlas : public StylesFixture {
protected:
    // The base set-up has to run first, because it makes the services object and only then can the
    // font list be checked.
    void SetUp() override {
        StylesFixture::SetUp();
        // Text symbols need the font list; the services object may have made one already.
        if (fontman == nullptr) {
            fontman = new TfontMan(std::vector<std::string>{"Arial"});
            ownFontman = true;
        }
    }
    // Deletes the font list only if this class made it, and clears the pointer so that a later
    // set-up does not take it for a live list.
    void TearDown() override {
        if (ownFontman) {
            delete fontman;
            fontman = nullptr;
        }
        StylesFixture::TearDown();
    }
    bool ownFontman = false;
};

TEST_F(StyleAtlas, EveryStyleAtBothScalesMatchesTheReviewedPictures) {
    struct Row {
        double scale;
        const char* name;
    } const rows[] = {{1000, "style_atlas_1000.png"}, {25000, "style_atlas_25000.png"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new page for each scale, so no label, text area or drawing state carries over to the
        // second picture.
        Atlas a(r.scale);
        a.label(4, 4, std::string("scale 1:") + (r.scale == 1000 ? "1,000" : "25,000"));
        drawFills(a, 26);
        drawLineTypes(a, 546);
        drawLineEnds(a, 716);
        drawEffects(a, 790);
        drawSymbols(a, 1190);
        drawGround(a, 1440);
        // Has to follow all the sections: it draws the labels they queued and adds the text areas
        // that the comparison below relies on.
        a.drawLabels();

        const g::Bitmap& bm = *a.bm.getBitmap();
        const std::string actualPath = outputFolder() + "/" + r.name;
        // Saved before the golden picture is loaded, so there is a picture to look at even when
        // the golden one is absent. A failed ASSERT ends the whole test, so the second scale is
        // then not drawn.
        ASSERT_TRUE(g::saveImage(actualPath, bm, g::ImageFormat::Png));
        const std::string goldenPath = dataFolder() + "/styles/" + r.name;
        g::Bitmap golden;
        ASSERT_TRUE(g::loadImage(goldenPath, golden)) << "no golden image; look at " << actualPath;
        // The loops below run over the size of the drawn picture and read the golden one at the
        // same positions, so the sizes must agree first.
        ASSERT_EQ(golden.width(), bm.width());
        ASSERT_EQ(golden.height(), bm.height());
        // Shapes and lines are aliased: exact. Texts (labels and text symbols) are antialiased:
        // a pixel there differs when a channel is off by more than 24, and at most 40 may.
        int32_t exactDiffers = 0;
        int32_t textDiffers = 0;
        for (int32_t y = 0; y < bm.height(); ++y)
            for (int32_t x = 0; x < bm.width(); ++x) {
                const int32_t p = golden.pixel(x, y);
                const int32_t q = bm.pixel(x, y);
                const bool text =
                    std::any_of(a.textAreas.begin(), a.textAreas.end(), [&](const TRect& t) {
                        // Right and bottom are outside the area, so a pixel on those sides is
                        // compared exactly.
                        return x >= t.left && x < t.right && y >= t.top && y < t.bottom;
                    });
                if (!text) {
                    exactDiffers += p != q ? 1 : 0;
                    continue;
                }
                // The largest difference of the three channels decides. (40, 40, 40) against (60,
                // 70, 50) gives 30 and counts; a difference of exactly 24 does not.
                const int d =
                    std::max({std::abs(g::getR(p) - g::getR(q)), std::abs(g::getG(p) - g::getG(q)),
                              std::abs(g::getB(p) - g::getB(q))});
                textDiffers += d > 24 ? 1 : 0;
            }
        // EXPECT rather than ASSERT, so both counts are reported and the other scale is still
        // compared.
        EXPECT_EQ(exactDiffers, 0) << "compare " << actualPath << " with " << goldenPath;
        EXPECT_LE(textDiffers, 40) << "compare " << actualPath << " with " << goldenPath;
    }
}

} // namespace
} // namespace qv::test::StyleAtlas_test

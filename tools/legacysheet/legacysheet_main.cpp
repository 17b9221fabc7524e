// qv_legacy_sheet: draws a sheet of the older style model's line and text styles into a PNG, for
// the tests and for a person to look at: the simple line types, the line ends, the effects, the
// side lines with symbols, and texts straight, turned, haloed, outlined, translucent, in a block,
// along a curve and by the earlier drawing. With --objects it draws the second sheet instead:
// fills, caption panels and callouts, captions, style previews of each object type, and colour
// range previews and legends.
//
//   qv_legacy_sheet [--objects] OUT.png
//
// Exit status 0 on success, 1 when the picture cannot be written, 2 for a wrong command line.

#include "bitmap/TosDraw.h"
#include "foundation/Tos.h"
#include "foundation/Ttrans.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/sys/TStringList.h"
#include "styles/TstyleMan.h"
#include "styles/legacy/TFontData.h"
#include "styles/legacy/TSimplelineDraw.h"
#include "styles/legacy/TcaptionData.h"
#include "styles/legacy/TcaptionDraw.h"
#include "styles/legacy/TcolourRange.h"
#include "styles/legacy/TeffectData.h"
#include "styles/legacy/TfillDraw.h"
#include "styles/legacy/TlineDraw.h"
#include "styles/legacy/TlineEnd.h"
#include "styles/legacy/TrectPanel.h"
#include "styles/legacy/Tstyledef.h"
#include "styles/legacy/Tstylesetrec.h"
#include "styles/legacy/TsymbolDraw.h"
#include "styles/legacy/TtextDraw.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <numbers>
#include <optional>
#include <string>

namespace {

using namespace qv;
using plat::gfx::Canvas;

// Both sheets place everything at fixed pixel positions that are not derived from these constants,
// so a smaller sheet would cut drawing off instead of scaling it.
constexpr int32_t kSheetWidth = 800;
constexpr int32_t kSheetHeight = 620;

// The drawer is cleared first so that colours, effects or a list left by the caller do not show in
// the label. A caller that sets up td itself must therefore do so after its last label call, as
// the text row does.
void label(r_style::TtextDraw& td, Canvas& cv, int32_t x, int32_t y, const std::string& s) {
    td.clear();
    td.Draw(&cv, Tpoints{{x, y}}, 8, 1, 100, 0, s, nullptr, nullptr, 0, nullptr, false);
}

// One text drawer serves the labels and the text rows alike, while each line is drawn by a fresh
// object so that no line setting leaks into the next cell.
void drawSheet(Canvas& cv) {
    TstyleMan& man = TstyleMan::ensure();
    r_style::TtextDraw td;

    // Row 1: the simple line types, 3 pixels wide (dots in red where they have their own colour).
    const char* names[] = {"solid",        "dashed", "dots",   "dot dash",
                           "dot dot dash", "symbol", "zig-zag"};
    for (int32_t i = 0; i < 7; ++i) {
        // Seven cells of 110 pixels: the last starts at 680 and its line ends at 770, inside the
        // 800-pixel sheet.
        const int32_t x = 20 + i * 110;
        r_style::TSimplelineDraw sl;
        sl.width = 3;
        sl.colour = 0x202020;
        // Colours are written with blue in the high byte and red in the low one, so 0x0000FF is
        // red and 0xFF0000 is blue.
        sl.dotcolour = 0x0000FF;
        sl.dash = 12;
        sl.gap = 6;
        sl.dot = 3;
        sl.spacing = 16;
        // The line types are numbered from 20 in the order of the names array: 20 is solid, 21
        // dashed, 22 dots, and so on to 26. A new name must keep its place in that order.
        sl.settype(20 + i);
        // Only the solid line is given a back colour. Its 9-pixel back line leaves 3 pixels
        // showing on each side of the 3-pixel line.
        sl.backcolour = i == 0 ? 0x80C0FF : -1;
        sl.backwidth = 9;
        // The brush belongs to the canvas and not to the line style, so it is set right before the
        // line is drawn.
        cv.brush().setColor(0x808080);
        sl.Draw(cv, Tpoints{{x, 50}, {x + 50, 30}, {x + 90, 60}});
        label(td, cv, x, 80, names[i]);
    }

    // Row 2: the line ends, both ends of a line with a grey casing.
    for (int32_t type = 1; type <= 11; ++type) {
        // Eleven cells of 70 pixels: the last starts at 720 and its line runs to 770.
        const int32_t x = 20 + (type - 1) * 70;
        r_style::TlineDraw line;
        line.base->width = 4;
        line.base->colour = 0x000080;
        line.base->backcolour = 0xA0A0A0;
        // A back line of 8 under a line of 4 leaves a casing of 2 pixels on each side.
        line.base->backwidth = 8;
        // Start and finish get the same type and size, so each end shape is seen pointing both
        // ways along the slope.
        line.start->endType = type;
        line.start->size = 16;
        line.finish->endType = type;
        line.finish->size = 16;
        line.Draw(cv, Tpoints{{x + 10, 120}, {x + 50, 140}}, false);
        // The caption comes from the style manager, so the sheet also shows whether its names
        // match the shapes drawn.
        label(td, cv, x, 175, TstyleMan::endtypeName(type));
    }

    // Row 3: the effects along the centre of a thin line.
    const int32_t effects[] = {1, 2, 4, 5, 6, 7, 8, 22, 24, 26, 28};
    // This is set on the shared style manager, not on a line, and must come before the effects are
    // drawn. Their width and spacing are much smaller numbers than the pixel widths used above.
    man.ppmm = 4;
    for (int32_t i = 0; i < 11; ++i) {
        const int32_t x = 20 + i * 70;
        r_style::TlineDraw line;
        line.base->colour = 0x606060;
        // The effect codes have gaps, so the loop index is not the code: index 7 stands for code
        // 22. The label looks its name up by the code for the same reason.
        line.centreeffect->effectType = effects[i];
        // The effect takes its colour as a name in a string, unlike the base line, which takes a
        // number.
        line.centreeffect->colourStr = "dark green";
        line.centreeffect->width = 1.5;
        line.centreeffect->spacing = 2.5;
        line.Draw(cv, Tpoints{{x, 230}, {x + 55, 210}}, false);
        label(td, cv, x, 260, TstyleMan::EffectFromCode(effects[i]));
    }

    // Row 4: side lines and symbols along a base line.
    {
        r_style::TlineDraw line;
        line.base->width = 6;
        line.base->colour = 0x40A040;
        line.base->backcolour = 0xD0F0D0;
        line.base->backwidth = 14;
        // By the numbering of row 1, the right side line is dashed and blue and the left one is
        // dotted and red, so the two sides cannot be mistaken for each other.
        line.right->settype(21);
        line.right->colour = 0xFF0000;
        line.left->settype(22);
        line.left->colour = 0x0000FF;
        line.lefteffect->effectType = 24;
        line.lefteffect->width = 1;
        line.lefteffect->spacing = 2;
        line.Draw(cv, Tpoints{{20, 330}, {200, 300}, {380, 340}}, false);
        r_style::TSimplelineDraw symbols;
        symbols.spacing = 24;
        // Type 25 is the one labelled "symbol" in row 1; here it is drawn alone, with an orange
        // brush set just before.
        symbols.settype(25);
        cv.brush().setColor(0x00A0FF);
        symbols.Draw(cv, Tpoints{{420, 320}, {780, 320}});
        label(td, cv, 20, 365, "side lines, back line and marks");
        label(td, cv, 420, 365, "symbols");
    }

    // Row 5: texts.
    td.clear();
    // The settings of td carry over from one Draw to the next, so the order of these calls
    // matters. The outline switched on for "Outline", for example, is not switched off again
    // before "Faint" and "Picked"; only the clear after them ends it.
    td.colour = 0x802000;
    td.Draw(&cv, Tpoints{{20, 420}}, 20, 1, 0, 0, "Straight", nullptr, nullptr, 0, nullptr, false);
    // The angle is in radians: 0.4 is about 23 degrees.
    td.Draw(&cv, Tpoints{{150, 420}}, 20, 1, 0, 0.4, "Turned", nullptr, nullptr, 0, nullptr, false);
    td.effect = 3;
    td.Draw(&cv, Tpoints{{250, 420}}, 20, 1, 0, 0, "Halo", nullptr, nullptr, 0, nullptr, false);
    td.effect = 6;
    td.colour = 0xFFFFFF;
    td.Draw(&cv, Tpoints{{340, 420}}, 20, 1, 0, 0, "Hard", nullptr, nullptr, 0, nullptr, false);
    td.effect = 0;
    td.colour = 0x00C0FF;
    td.outline = true;
    td.outlinecolour = 0x000000;
    td.Draw(&cv, Tpoints{{430, 420}}, 24, 1, 0, 0, "Outline", nullptr, nullptr, 0, nullptr, false);
    td.isTextObject = true;
    td.opacity = 40;
    td.colour = 0xC00000;
    cv.brush().setColor(0x40C0C0);
    // The filled box lies under the text so that its translucency can be seen; the anchor at x =
    // 600 is the middle of 560 to 640.
    cv.fillRect({560, 395, 640, 430});
    td.Draw(&cv, Tpoints{{600, 420}}, 26, 0, 0, 0, "Faint", nullptr, nullptr, 0, nullptr, false);
    td.isTextObject = false;
    td.selected = true;
    td.Draw(&cv, Tpoints{{700, 420}}, 22, 0, 0, 0, "Picked", nullptr, nullptr, 0, nullptr, false);
    td.selected = false;

    td.clear();
    plat::TStringList block;
    block.add("A block of");
    block.add("three lines,");
    block.add("right aligned");
    // The text comes from the list, so the string passed to Draw is empty. td holds only a pointer
    // to the local block.
    td.list = &block;
    td.multiLineJustify = 2;
    td.Draw(&cv, Tpoints{{100, 510}}, 14, 0, 0, 0, "", nullptr, nullptr, 0, nullptr, false);
    // The list is taken away again so that the texts below are drawn from their own strings.
    td.list = nullptr;
    td.multiLineJustify = 0;

    {
        Tview view;
        view.setppmm(4);
        view.setscale(4000);
        view.box = {200, 450, 480, 600};
        view.canvas = &cv;
        const Txyvalues world{{-120, -40}, {-40, 30}, {40, 30}, {120, -40}};
        Tpoints screen;
        // The view needs its resolution, scale and box before it can convert. At 4 pixels a
        // millimetre and a scale of 1:4000 one world metre is one pixel, so the 240 m wide curve
        // fits the 280-pixel box.
        view.screenXY(world, screen);
        r_style::TSimplelineDraw guide;
        guide.colour = 0xC0C0C0;
        guide.Draw(cv, screen);
        // The text gets the curve twice, as screen points and, with the view, as world points; the
        // grey guide line drawn first shows how closely it follows.
        td.Draw(&cv, screen, 16, 1000, 0, 0, "Along a curved line", &view, nullptr, 0, &world,
                false);
    }
    td.Draw_old(&cv, Tpoints{{560, 530}}, 18, 1, 0, 0, "Earlier", nullptr, nullptr, 0, nullptr,
                false);
    td.Draw_old(&cv, Tpoints{{700, 480}}, 16, 1, 0, std::numbers::pi / 2, "turned", nullptr,
                nullptr, 0, nullptr, false);
}

// ---- the second sheet

void objectSheet(Canvas& cv) {
    TstyleMan& man = TstyleMan::ensure();
    // Set here as well as in drawSheet, because a run draws only one of the two sheets.
    man.ppmm = 4;
    r_style::TtextDraw td;

    // Row 1: the fill types 1 to 10 in 60-pixel squares, then a second hatch and a second fill.
    for (int32_t type = 1; type <= 12; ++type) {
        // The squares are 56 pixels wide at a pitch of 64, which leaves 8 pixels between them for
        // edges drawn outwards.
        const int32_t x = 20 + (type - 1) * 64;
        const TRect box{x, 20, x + 56, 76};
        r_style::TfillDraw f;
        // Cells 11 and 12 are not fill types of their own: 11 is type 5 with a second hatch, and
        // 12 is type 1 with a second fill of type 4.
        f.filltype = type <= 10 ? type : type == 11 ? 5 : 1;
        // Hatch, symbol and dot settings are given in each cell alike, so that the cells differ by
        // their fill type and not by their set-up.
        f.colour = 0x80E0FF;
        f.opacity = 60;
        f.hatch1->width = 1;
        f.hatch1->colour = 0x804000;
        f.hatch1->spacing = 6;
        f.hatch1->settype(20);
        f.symbol1->load(nullptr);
        f.symbol1->size = 8;
        f.symbol1->spacing = 14;
        f.dotspacing = 6;
        f.dotsize = 2;
        f.dotcolour = 0x0000C0;
        f.randomness = type == 10 ? 40 : 0;
        if (type == 11) {
            f.hassecondhatch = true;
            f.hatch2->width = 2;
            f.hatch2->colour = 0x0000FF;
            f.hatch2->spacing = 10;
            f.hatch2->settype(20);
        }
        if (type == 12) {
            // The second fill is a complete fill object of its own, owned by the first one. Its
            // colour of -1 leaves the hatch as the only thing it is given to show.
            f.secondFd = std::make_unique<r_style::TfillDraw>();
            f.secondFd->filltype = 4;
            f.secondFd->colour = -1;
            f.secondFd->hatch1->width = 1;
            f.secondFd->hatch1->colour = 0x008000;
            f.secondFd->hatch1->spacing = 8;
            f.secondFd->hatch1->settype(20);
        }
        Ttrans clip;
        clip.clip(cv, box.left, box.top, box.right, box.bottom);
        f.Draw(cv, box);
        // The clip has to end before the perimeter is drawn, or an edge lying outside the box
        // would be cut away.
        clip.unclip();
        f.edgewidth = 6;
        f.edgecolour = 0x0000FF;
        f.edgeopacity = 70;
        // Grading every second cell and turning every third edge outwards gives all four
        // combinations: cell 1 has neither, 2 is graded, 3 goes outwards and 6 does both.
        f.edgegraded = type % 2 == 0;
        f.edgeOut = type % 3 == 0;
        f.DrawPerimeter(cv, box);
        label(td, cv, x, 92, "fill " + std::to_string(type));
    }

    // Row 2: panels: plain, rounded with a shadow, translucent, and the callouts.
    const struct {
        int32_t back, arrow, shadow, opacity;
        TPoint tip;
    } panels[] = {{1, 0, 0, 100, {0, 0}},   {2, 0, 5, 100, {0, 0}},   {2, 0, 0, 40, {0, 0}},
                  {1, 2, 3, 100, {70, 60}}, {1, 1, 0, 100, {90, 60}}, {2, 4, 0, 100, {90, 60}},
                  {1, 5, 0, 100, {90, 60}}, {1, 6, 0, 100, {90, 60}}};
    int32_t i = 0;
    for (const auto& p : panels) {
        const int32_t x = 20 + i * 96;
        ++i;
        cv.brush().setColor(0xD0D0D0);
        // The grey bar runs 20 pixels past the panel's right side, so the translucent panel can be
        // compared with the bare bar.
        cv.fillRect({x, 130, x + 80, 140});
        r_style::TrectPanel panel;
        panel.backType = p.back;
        panel.arrowType = p.arrow;
        panel.arrowPath = 0;
        panel.shadow = p.shadow;
        panel.opacity = p.opacity;
        panel.colour = 0xC0FFFF;
        panel.hmargin = 4;
        panel.tipsize = 10;
        std::optional<TPoint> tip;
        // A tip offset with x = 0 means no tip, and the optional stays empty. For the fourth panel
        // x is 308, so the offset {70, 60} becomes the point (378, 180).
        if (p.tip.x != 0)
            tip = TPoint{x + p.tip.x, 120 + p.tip.y};
        panel.Draw(cv, {x, 120, x + 60, 150}, 0, tip);
    }

    // Row 3: captions in their locations round a cross, turned, and below a symbol.
    r_style::TcaptionDraw cap;
    for (int32_t loc = 1; loc <= 6; ++loc) {
        const int32_t x = 60 + (loc - 1) * 118;
        cv.pen().setColor(0x0000FF);
        cv.moveTo(x - 6, 240);
        cv.lineTo(x + 7, 240);
        cv.moveTo(x, 234);
        cv.lineTo(x, 247);
        // The same caption object serves all six locations, so it is loaded anew before its
        // settings are made.
        cap.load(nullptr);
        cap.text->height = 3;
        cap.location = loc;
        cap.panel->backType = loc % 2 ? 1 : 0;
        cap.panel->hmargin = 3;
        cap.panel->vmargin = 2;
        cap.setcaption(loc == 3 ? "Two\nlines" : "Place " + std::to_string(loc));
        TRect r;
        cap.draw(cv, x, 240, -1000, 0, loc == 6 ? 0.5 : 0, 2, 50, r);
    }
    // Loaded once more because the loop leaves location 6 and the text "Place 6" behind.
    cap.load(nullptr);
    cap.text->height = 3;
    cap.symbol->load(nullptr);
    cap.setcaption("Below");
    TRect r;
    cap.draw(cv, 770, 200, r);

    // Row 4: previews of each object type, and a styled polygon with a caption in a view.
    r_style::Tstyledef def;
    def.storeValues = true;
    const struct {
        int32_t obType;
        const char* lines;
    } previews[] = {
        {1, "symbol.size=6\nsymbol.colour=red"},
        {2, "line.width=0.8\nline.colour=blue"},
        {6, "fill.type=cross hatch\nfill.colour=yellow\nfill.opacity=50"},
        {6, "fill.type=dots\nfill.edge width=1.5\nfill.edge colour=red\nfill.opacity=30"},
        {20, "text.height=3\ncaption=Text"},
    };
    i = 0;
    for (const auto& p : previews) {
        def.clear();
        // Set again after each clear and before setProperties, so that the properties are read
        // with it on.
        def.storeValues = true;
        def.setProperties(p.lines);
        def.obType = p.obType;
        def.rectangularPreview = i != 3;
        // The manager keeps using this local definition until another is set.
        man.setStyleDef(&def);
        const int32_t x = 20 + i * 110;
        man.Patch(cv, {x, 290, x + 96, 340}, 4);
        ++i;
    }
    // The manager outlives this function, so it must not be left pointing at def.
    man.setStyleDef(nullptr);
    {
        Tview view;
        view.setppmm(4);
        view.setscale(4000);
        view.box = {560, 280, 790, 400};
        view.canvas = &cv;
        def.clear();
        def.storeValues = true;
        def.setProperties("fill.type=left hatch\nfill.opacity=40\nfill.colour=green");
        def.needCaption().font->height = 3;
        man.setStyleDef(&def);
        const Tpoints ring{{580, 290}, {700, 300}, {760, 380}, {600, 370}, {580, 290}};
        man.showvertices = 2;
        // The list gives the vertex count of each part: one ring of five, the repeated first point
        // included.
        man.Polygon(view, ring, TiList{5});
        // Vertex marks are a setting of the manager, so they are switched off before anything else
        // is drawn.
        man.showvertices = 0;
        man.DrawCaption(view, 670, 340, "Wood");
        man.setStyleDef(nullptr);
    }

    // Row 5: colour ranges: a preview row and a terrain legend beside a plain one.
    r_style::TcolourRange range;
    range.UKterraincolours();
    man.RangePatch(cv, {20, 420, 320, 450}, nullptr, range, 4);
    range.LegTerrain = true;
    range.legWidth = 75;
    range.legHeight = 62;
    range.DrawLegend(cv, 330, 3, 410);
    r_style::TcolourRange plain;
    plain.initRange({0x0000FF, 0x00FFFF, 0x00FF00}, 0, 200, 0);
    plain.topvalue = 300;
    plain.legTitle = "Plain";
    plain.legWidth = 45;
    plain.legHeight = 45;
    plain.legColWidth = 12;
    plain.legFontSize = 2.5;
    plain.getItem(2)->caption = ">= 200";
    plain.DrawLegend(cv, 590, 4, 420);
}

} // namespace

int main(int argc, char** argv) {
    using namespace qv;
    // The option is recognised only with an output name after it; a single argument is taken as
    // the output name whatever it says.
    const bool objects = argc == 3 && std::string(argv[1]) == "--objects";
    if (argc != 2 && !objects) {
        std::fprintf(stderr, "usage: qv_legacy_sheet [--objects] OUT.png\n");
        return 2;
    }
    const char* out = argv[argc - 1];
    // Declared outside the try block, so its destructor runs on each way out, after the bitmap,
    // canvas and style objects inside the block are gone. The managers are deleted before the
    // colour and base units are finalized.
    struct Services {
        ~Services() {
            delete styleman;
            delete lineman;
            lineman = nullptr;
            r_colour::finalization();
            r_base::finalization();
        }
    } services;
    try {
        // The services and the global Tos object are set up before any drawing code runs.
        registerGeometryServices();
        registerBitmapServices();
        os = new Tos();
        plat::gfx::Bitmap sheet(kSheetWidth, kSheetHeight, plat::gfx::PixelFormat::Bgr24);
        // With three bytes a pixel, setting each byte to 0xFF makes the sheet white.
        sheet.fillBytes(0xFF);
        plat::gfx::DC dc(&sheet);
        Canvas cv(&dc);
        if (objects)
            objectSheet(cv);
        else
            drawSheet(cv);
        // The canvas lets go of the device context before the bitmap is read for saving.
        cv.setHandle(nullptr);
        if (!plat::gfx::saveImage(out, sheet, plat::gfx::ImageFormat::Png)) {
            std::fprintf(stderr, "qv_legacy_sheet: cannot write %s\n", out);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qv_legacy_sheet: %s\n", e.what());
        return 1;
    }
    return 0;
}

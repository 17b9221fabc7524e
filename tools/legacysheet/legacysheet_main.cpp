// qv_legacy_sheet: draws a sheet of the older style model's line and text styles into a PNG, for
// the tests and for a person to look at: the simple line types, the line ends, the effects, the
// side lines with symbols, and texts straight, turned, haloed, outlined, translucent, in a block,
// along a curve and by the earlier drawing.
//
//   qv_legacy_sheet OUT.png
//
// Exit status 0 on success, 1 when the picture cannot be written, 2 for a wrong command line.

#include "bitmap/TosDraw.h"
#include "foundation/Tos.h"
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
#include "styles/legacy/TSimplelineDraw.h"
#include "styles/legacy/TeffectData.h"
#include "styles/legacy/TlineDraw.h"
#include "styles/legacy/TlineEnd.h"
#include "styles/legacy/TtextDraw.h"

#include <cstdio>
#include <exception>
#include <numbers>
#include <string>

namespace {

using namespace qv;
using plat::gfx::Canvas;

constexpr int32_t kSheetWidth = 800;
constexpr int32_t kSheetHeight = 620;

void label(r_style::TtextDraw& td, Canvas& cv, int32_t x, int32_t y, const std::string& s) {
    td.clear();
    td.Draw(&cv, Tpoints{{x, y}}, 8, 1, 100, 0, s, nullptr, nullptr, 0, nullptr, false);
}

void drawSheet(Canvas& cv) {
    TstyleMan& man = TstyleMan::ensure();
    r_style::TtextDraw td;

    // Row 1: the simple line types, 3 pixels wide (dots in red where they have their own colour).
    const char* names[] = {"solid",        "dashed", "dots",   "dot dash",
                           "dot dot dash", "symbol", "zig-zag"};
    for (int32_t i = 0; i < 7; ++i) {
        const int32_t x = 20 + i * 110;
        r_style::TSimplelineDraw sl;
        sl.width = 3;
        sl.colour = 0x202020;
        sl.dotcolour = 0x0000FF;
        sl.dash = 12;
        sl.gap = 6;
        sl.dot = 3;
        sl.spacing = 16;
        sl.settype(20 + i);
        sl.backcolour = i == 0 ? 0x80C0FF : -1;
        sl.backwidth = 9;
        cv.brush().setColor(0x808080);
        sl.Draw(cv, Tpoints{{x, 50}, {x + 50, 30}, {x + 90, 60}});
        label(td, cv, x, 80, names[i]);
    }

    // Row 2: the line ends, both ends of a line with a grey casing.
    for (int32_t type = 1; type <= 11; ++type) {
        const int32_t x = 20 + (type - 1) * 70;
        r_style::TlineDraw line;
        line.base->width = 4;
        line.base->colour = 0x000080;
        line.base->backcolour = 0xA0A0A0;
        line.base->backwidth = 8;
        line.start->endType = type;
        line.start->size = 16;
        line.finish->endType = type;
        line.finish->size = 16;
        line.Draw(cv, Tpoints{{x + 10, 120}, {x + 50, 140}}, false);
        label(td, cv, x, 175, TstyleMan::endtypeName(type));
    }

    // Row 3: the effects along the centre of a thin line.
    const int32_t effects[] = {1, 2, 4, 5, 6, 7, 8, 22, 24, 26, 28};
    man.ppmm = 4;
    for (int32_t i = 0; i < 11; ++i) {
        const int32_t x = 20 + i * 70;
        r_style::TlineDraw line;
        line.base->colour = 0x606060;
        line.centreeffect->effectType = effects[i];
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
        symbols.settype(25);
        cv.brush().setColor(0x00A0FF);
        symbols.Draw(cv, Tpoints{{420, 320}, {780, 320}});
        label(td, cv, 20, 365, "side lines, back line and marks");
        label(td, cv, 420, 365, "symbols");
    }

    // Row 5: texts.
    td.clear();
    td.colour = 0x802000;
    td.Draw(&cv, Tpoints{{20, 420}}, 20, 1, 0, 0, "Straight", nullptr, nullptr, 0, nullptr, false);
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
    td.list = &block;
    td.multiLineJustify = 2;
    td.Draw(&cv, Tpoints{{100, 510}}, 14, 0, 0, 0, "", nullptr, nullptr, 0, nullptr, false);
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
        view.screenXY(world, screen);
        r_style::TSimplelineDraw guide;
        guide.colour = 0xC0C0C0;
        guide.Draw(cv, screen);
        td.Draw(&cv, screen, 16, 1000, 0, 0, "Along a curved line", &view, nullptr, 0, &world,
                false);
    }
    td.Draw_old(&cv, Tpoints{{560, 530}}, 18, 1, 0, 0, "Earlier", nullptr, nullptr, 0, nullptr,
                false);
    td.Draw_old(&cv, Tpoints{{700, 480}}, 16, 1, 0, std::numbers::pi / 2, "turned", nullptr,
                nullptr, 0, nullptr, false);
}

} // namespace

int main(int argc, char** argv) {
    using namespace qv;
    if (argc != 2) {
        std::fprintf(stderr, "usage: qv_legacy_sheet OUT.png\n");
        return 2;
    }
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
        registerGeometryServices();
        registerBitmapServices();
        os = new Tos();
        plat::gfx::Bitmap sheet(kSheetWidth, kSheetHeight, plat::gfx::PixelFormat::Bgr24);
        sheet.fillBytes(0xFF);
        plat::gfx::DC dc(&sheet);
        Canvas cv(&dc);
        drawSheet(cv);
        cv.setHandle(nullptr);
        if (!plat::gfx::saveImage(argv[1], sheet, plat::gfx::ImageFormat::Png)) {
            std::fprintf(stderr, "qv_legacy_sheet: cannot write %s\n", argv[1]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qv_legacy_sheet: %s\n", e.what());
        return 1;
    }
    return 0;
}

// The style manager's object drawing: previews by object type, polygons in their drawing modes,
// vertex marks, points, and captions of points and lines.

#include "LegacyStyleFixture.h"
#include "support/Programs.h"

#include "bitmap/TcanvasBitmap.h"
#include "foundation/Tview.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/gfx/Region.h"
#include "styles/TstyleMan.h"
#include "styles/legacy/TFillData.h"
#include "styles/legacy/TFontData.h"
#include "styles/legacy/TSymbolData.h"
#include "styles/legacy/TcaptionData.h"
#include "styles/legacy/Tstyledef.h"
#include "support/BitmapInk.h"
#include "support/Golden.h"

#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>

namespace qv::test::ObjectDrawing_test {
namespace {

using r_style::Tstyledef;
using LegacyObjects = LegacyStyleFixture;

struct Sheet : LegacySheet {
    Tview view;
    Sheet() : LegacySheet(300, 200) {
        view.setppmm(4);
        view.setscale(4000);
        view.box = {0, 0, 300, 200};
        view.canvas = &bm.canvas();
    }
};

const Tpoints kSquare{{50, 50}, {150, 50}, {150, 150}, {50, 150}, {50, 50}};

TEST_F(LegacyObjects, PatchByObjectType) {
    struct Case {
        int32_t obType;
        bool drawn;
    } cases[] = {{1, true}, {2, true}, {6, true}, {20, true}, {53, true}, {7, false}};
    for (const Case& c : cases) {
        Sheet s;
        Tstyledef def;
        def.obType = c.obType;
        def.caption = "Abc";
        man->setStyleDef(&def);
        s.cv().pen().setWidth(5);
        s.cv().font().setName("Courier");
        EXPECT_EQ(man->Patch(s.cv(), {10, 10, 130, 60}, 4), c.drawn) << c.obType;
        EXPECT_EQ(!inkBox(s.pic()).isEmpty(), c.drawn) << c.obType;
        // The canvas is left in the default settings either way.
        EXPECT_EQ(s.cv().pen().width(), 1) << c.obType;
        EXPECT_EQ(s.cv().font().name(), "Arial") << c.obType;
    }
    man->setStyleDef(nullptr);
}

TEST_F(LegacyObjects, PreviewShapes) {
    const TRect box{10, 20, 130, 60};
    const Tpoints sine = TstyleMan::sinePreview(box);
    ASSERT_EQ(sine.size(), 13u);
    EXPECT_EQ(sine[0], (TPoint{10, 40}));
    EXPECT_EQ(sine[3], (TPoint{40, 50}));
    EXPECT_EQ(sine[9], (TPoint{100, 30}));
    EXPECT_EQ(sine[12], (TPoint{130, 40}));
    const Tpoints oval = TstyleMan::ellipsePreview(box);
    ASSERT_EQ(oval.size(), 25u);
    EXPECT_EQ(oval[0], (TPoint{130, 40}));
    EXPECT_EQ(oval[6], (TPoint{70, 60}));
    EXPECT_EQ(oval[12], (TPoint{10, 40}));
    EXPECT_EQ(oval[24], oval[0]);
}

TEST_F(LegacyObjects, PatchKeepsItsWorkingRecordsSmall) {
    Sheet s;
    Tstyledef def;
    def.storeValues = true; // its own lines are kept, as those of a set's entry are
    def.setProperties("fill.type=left hatch\nfill.edge width=9\ncaption.symbol.type=solid "
                      "circle");
    ASSERT_TRUE(def.Fill && def.cap && def.cap->symbol);
    ASSERT_DOUBLE_EQ(def.Fill->edgewidth, 9);
    // Symbol keys are read only in a set: the working record is given its values here.
    def.cap->symbol->symbolType = "solid circle";
    def.cap->symbol->size = 20;
    const std::string stored = def.thisdef.text();
    ASSERT_NE(stored.find("caption.symbol.type"), std::string::npos);
    man->setStyleDef(&def);
    EXPECT_TRUE(man->Patch(s.cv(), {10, 10, 130, 60}, 4));
    EXPECT_DOUBLE_EQ(def.Fill->edgewidth, 4.0);
    EXPECT_DOUBLE_EQ(def.cap->symbol->size, 8.0);
    EXPECT_EQ(def.thisdef.text(), stored);
    man->setStyleDef(nullptr);
}

TEST_F(LegacyObjects, DisabledPatchesAreGrey) {
    const auto coloured = [](const plat::gfx::Bitmap& bm) {
        int n = 0;
        for (int32_t y = 0; y < bm.height(); ++y)
            for (int32_t x = 0; x < bm.width(); ++x) {
                const int32_t c = bm.pixel(x, y);
                n += (c & 0xFF) != ((c >> 8) & 0xFF) || ((c >> 8) & 0xFF) != ((c >> 16) & 0xFF);
            }
        return n;
    };
    struct Case {
        const char* name;
        int32_t obType;
        const char* lines;
    } cases[] = {
        {"line with sides and marks", 2,
         "line.colour=red\nline.width=1\nline.back colour=green\nline.back extra width=1\n"
         "line.right.type=solid\nline.right.colour=blue\nline.centre.effect.type=hedge\n"
         "line.centre.effect.colour=red"},
        {"hatch", 6,
         "fill.type=left hatch\nfill.hatch.colour=red\nfill.colour=blue\n"
         "fill.opacity=50\nfill.edge width=1\nfill.edge colour=green"},
        {"dots", 6, "fill.type=dots\nfill.dot colour=red\nfill.dot size=1\nfill.opacity=0"},
    };
    for (const Case& c : cases) {
        Tstyledef def;
        def.obType = c.obType;
        def.setProperties(c.lines);
        man->setStyleDef(&def);
        Sheet on;
        Sheet off;
        EXPECT_TRUE(man->Patch(on.cv(), {10, 10, 130, 60}, 4, false, true)) << c.name;
        EXPECT_TRUE(man->Patch(off.cv(), {10, 10, 130, 60}, 4, false, false)) << c.name;
        EXPECT_GT(coloured(on.pic()), 0) << c.name;
        EXPECT_FALSE(inkBox(off.pic()).isEmpty()) << c.name;
        EXPECT_EQ(coloured(off.pic()), 0) << c.name;
    }
    man->setStyleDef(nullptr);
}

TEST_F(LegacyObjects, PolygonClipIsTheRegionWithinTheView) {
    Tstyledef def;
    def.obType = 6;
    def.setProperties("fill.colour=blue\nfill.opacity=50\nline.type=none");
    man->setStyleDef(&def);
    const auto square = [](int32_t cx, int32_t cy, int32_t half) {
        return Tpoints{{cx - half, cy - half},
                       {cx + half, cy - half},
                       {cx + half, cy + half},
                       {cx - half, cy + half},
                       {cx - half, cy - half}};
    };
    {
        // The manager's clip narrows the fill.
        Sheet s;
        man->clipR = std::make_unique<plat::gfx::Region>(TRect{0, 0, 100, 200});
        man->Polygon(s.view, kSquare, TiList{5});
        man->clipR.reset();
        EXPECT_NE(s.at(75, 100), 0xFFFFFF);
        EXPECT_EQ(s.at(125, 100), 0xFFFFFF);
    }
    {
        // It narrows an edge drawn outside the polygon too, on either side of the outline.
        Tstyledef edged;
        edged.obType = 6;
        edged.setProperties("fill.colour=blue\nfill.opacity=50\nline.type=none\n"
                            "fill.edge width=2\nfill.edge colour=red\nfill.edge out=yes");
        man->setStyleDef(&edged);
        Sheet s;
        man->clipR = std::make_unique<plat::gfx::Region>(TRect{0, 0, 100, 200});
        man->Polygon(s.view, kSquare, TiList{5});
        man->clipR.reset();
        EXPECT_NE(s.at(75, 46), 0xFFFFFF);
        EXPECT_EQ(s.at(125, 46), 0xFFFFFF);
        EXPECT_EQ(s.at(125, 53), 0xFFFFFF);
        EXPECT_EQ(s.at(125, 100), 0xFFFFFF);
        man->setStyleDef(&def);
    }
    {
        // A polygon beside the view has no region: nothing is drawn and nothing reported.
        Sheet s;
        man->selected = true;
        man->Polygon(s.view, square(600, 100, 50), TiList{5});
        EXPECT_TRUE(inkBox(s.pic()).isEmpty());
        EXPECT_TRUE(reports.empty());
        EXPECT_FALSE(man->selected);
    }
    {
        // A polygon round the whole view fills all of it.
        Sheet s;
        man->Polygon(s.view, square(150, 100, 100000), TiList{5});
        EXPECT_EQ(inkBox(s.pic()), (TRect{0, 0, 300, 200}));
    }
    // A polygon 100 times larger round the same view costs about the same.
    const auto drawn = [&](int32_t half) -> Tmeasure {
        return [&, half] {
            Sheet s;
            return cpuSeconds([&] { man->Polygon(s.view, square(150, 100, half), TiList{5}); });
        };
    };
    for (const char* type : {"solid", "left hatch"}) {
        def.setProperty("fill.type", type);
        expectRatioBelow(drawn(2000), drawn(200000), 3.0, 3, type);
    }
    man->setStyleDef(nullptr);
}

TEST_F(LegacyObjects, PolygonDrawingModes) {
    // Three points are one black pixel.
    {
        Sheet s;
        man->Polygon(s.view, Tpoints{{20, 30}, {80, 30}, {50, 90}}, TiList{3});
        EXPECT_EQ(inkBox(s.pic()), (TRect{20, 30, 21, 31}));
        EXPECT_EQ(s.at(20, 30), 0);
    }
    struct Case {
        const char* name;
        bool quick, ghost, translucent, invisible;
        bool selectedAfter;
        int32_t inside; // the pixel at the middle; -1: anything but white
    } cases[] = {
        {"styled", false, false, false, false, false, -1},
        {"quick", true, false, false, false, true, 0x0000FF},
        {"translucent", true, false, true, false, true, 0x8080FF},
        {"ghost", false, true, false, false, true, 0xF3F3F3},
        {"invisible", false, false, false, true, true, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        Sheet s;
        man->quickpolys = c.quick;
        man->ghost = c.ghost;
        man->quicktransparent = c.translucent;
        man->invisible = c.invisible;
        man->selected = true;
        s.cv().brush().setColor(0x0000FF);
        man->Polygon(s.view, kSquare, TiList{5});
        EXPECT_EQ(man->selected, c.selectedAfter) << c.name;
        const int32_t mid = s.at(100, 100);
        if (c.inside < 0) {
            EXPECT_NE(mid, 0xFFFFFF) << c.name;
        } else {
            for (int shift : {0, 8, 16})
                EXPECT_NEAR((mid >> shift) & 0xFF, (c.inside >> shift) & 0xFF, 2) << c.name;
        }
        man->quickpolys = man->ghost = man->quicktransparent = man->invisible = false;
        man->selected = false;
    }
}

TEST_F(LegacyObjects, VertexMarks) {
    const Tpoints line{{40, 100}, {140, 100}, {240, 60}};
    struct Case {
        int32_t mode;
        bool selectedDisplay;
        TPoint at;
        int32_t colour;
    } cases[] = {
        {1, false, {141, 101}, 0x0000FF}, // a 3 x 3 red square
        {3, false, {40, 104}, 0xFF0000},  // a blue tick across the line
        {2, false, {40, 108}, 0xFF0000},  // a blue triangle at an end, its wide part
        {0, true, {139, 99}, 0x0000FF},   // selected display: red squares
    };
    for (const Case& c : cases) {
        Sheet s;
        man->showvertices = c.mode;
        man->selectedShowVertices = c.selectedDisplay;
        man->Polyline(s.view, line, false);
        EXPECT_EQ(s.at(c.at.x, c.at.y), c.colour) << c.mode;
        man->showvertices = 0;
        man->selectedShowVertices = false;
    }
    // A line of one point draws nothing.
    Sheet one;
    man->Polyline(one.view, Tpoints{{10, 10}}, false);
    EXPECT_TRUE(inkBox(one.pic()).isEmpty());
}

TEST_F(LegacyObjects, VertexImagesPointAwayAcrossTheLine) {
    // The images: white ground, the narrow triangle reduced from twice the size, apex at the top
    // edge's middle; the mask holds exactly the pixels that are not white.
    Sheet first;
    man->showvertices = 2;
    man->Polyline(first.view, Tpoints{{40, 100}, {140, 100}}, false);
    ASSERT_TRUE(man->vertexBM && man->vertexBM2 && man->vertexMask && man->vertexMask2);
    const plat::gfx::Bitmap& end = man->vertexBM2->bitmap();
    EXPECT_EQ(end.pixel(0, 0), 0xFFFFFF);
    EXPECT_EQ(end.pixel(4, 9), 0xFF0000);
    EXPECT_EQ(end.pixel(5, 9), 0xFF0000);
    EXPECT_EQ(man->vertexBM->bitmap().pixel(5, 9), 0xEAC8AC);
    EXPECT_NE(end.pixel(5, 2), 0xFFFFFF); // near the apex, partly covered
    EXPECT_NE(end.pixel(5, 2), 0xFF0000);
    EXPECT_EQ(end.pixel(2, 2), 0xFFFFFF);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x)
            EXPECT_EQ(man->vertexMask2->pixel(x, y) != 0, end.pixel(x, y) != 0xFFFFFF)
                << x << "," << y;

    // Drawn turned to each vertex's direction: below a line running right, above one running
    // left, beside a vertical one; blue-grey at a middle vertex.
    struct Case {
        Tpoints line;
        TPoint mark;  // a pixel of the wide part of the first vertex's mark
        TPoint clear; // the same distance on the other side
    } cases[] = {
        {{{40, 100}, {140, 100}}, {40, 108}, {40, 92}},
        {{{140, 100}, {40, 100}}, {140, 92}, {140, 108}},
        {{{100, 40}, {100, 140}}, {92, 40}, {108, 40}},
    };
    for (const Case& c : cases) {
        Sheet s;
        man->Polyline(s.view, c.line, false);
        EXPECT_EQ(s.at(c.mark.x, c.mark.y), 0xFF0000) << c.mark.x << "," << c.mark.y;
        EXPECT_EQ(s.at(c.clear.x, c.clear.y), 0xFFFFFF) << c.clear.x << "," << c.clear.y;
    }
    {
        Sheet s;
        man->Polyline(s.view, Tpoints{{40, 100}, {140, 100}, {240, 100}}, false);
        EXPECT_EQ(s.at(140, 108), 0xEAC8AC);
        // White is transparent: the line under the image's white corners is still there.
        EXPECT_EQ(s.at(137, 100), 0);
    }
    {
        // A vertex beside a segment of no length has no direction: a red ring of radius 6.
        Sheet s;
        man->Polyline(s.view, Tpoints{{40, 100}, {40, 100}, {140, 100}}, false);
        int red = 0;
        for (int32_t y = 93; y <= 107; ++y)
            for (int32_t x = 33; x <= 47; ++x)
                red += s.at(x, y) == 0x0000FF;
        EXPECT_GT(red, 20);
        EXPECT_EQ(s.at(40, 94), 0x0000FF);
        EXPECT_EQ(s.at(40, 104), 0xFFFFFF);
    }
    man->showvertices = 0;
}

TEST_F(LegacyObjects, TextObjectForms) {
    Tstyledef def;
    def.obType = 20;
    def.caption = "Tower";
    def.needText().height = 20; // metres on the ground: 20 pixels at 1 m a pixel
    man->setStyleDef(&def);
    Sheet ref;
    ASSERT_DOUBLE_EQ(ref.view.mp(), 1.0);
    man->TextObject(ref.view, 150, 100, 20, "Tower");
    const TRect r = inkBox(ref.pic());
    ASSERT_FALSE(r.isEmpty());
    EXPECT_GT(r.bottom - r.top, 10);

    // The style form: its caption at the first point, as high as its height over the view's
    // metres a pixel, turned to the first segment. One point or a level line: as drawn above.
    for (const Txyvalues& xy : {Txyvalues{{0, 0}}, Txyvalues{{0, 0}, {50, 0}, {50, 90}}}) {
        Sheet s;
        man->TextObject(s.view, xy, &def);
        EXPECT_TRUE(samePixels(s.pic(), ref.pic())) << xy.size();
    }
    EXPECT_EQ(man->styleDef(), &def);
    {
        // A line running down the screen turns the text a quarter turn clockwise.
        Sheet s;
        Sheet turned;
        man->TextObject(s.view, Txyvalues{{0, 0}, {0, -50}}, &def);
        man->TextObject(turned.view, Tpoints{{150, 100}}, 20, 0, 0, std::numbers::pi / 2, "Tower",
                        0, nullptr);
        const TRect t = inkBox(s.pic());
        EXPECT_GT(t.bottom - t.top, 2 * (t.right - t.left));
        EXPECT_TRUE(samePixels(s.pic(), turned.pic()));
    }
    {
        Sheet s;
        man->TextObject(s.view, Txyvalues{}, &def);
        EXPECT_TRUE(inkBox(s.pic()).isEmpty());
    }
    {
        // Under half a pixel high (0.3 m at 1 m a pixel): the thin line of a text too small to
        // read, as the point form draws at height 0.
        Tstyledef tiny;
        tiny.obType = 20;
        tiny.caption = "Tower";
        tiny.needText().height = 0.3;
        Sheet s;
        Sheet zero;
        man->TextObject(s.view, Txyvalues{{0, 0}}, &tiny);
        man->TextObject(zero.view, 150, 100, 0, "Tower");
        const TRect t = inkBox(s.pic());
        EXPECT_EQ(t.bottom - t.top, 1);
        EXPECT_GT(t.right - t.left, 0);
        EXPECT_TRUE(samePixels(s.pic(), zero.pic()));
        man->setStyleDef(&def);
    }
    {
        // A stretched text is shared out along the world line, from end to end of its 200
        // pixels on the screen.
        Tstyledef along;
        along.obType = 20;
        along.caption = "Tower";
        along.needText().height = 20;
        along.needText().hJustify = 1000;
        Sheet s;
        man->TextObject(s.view, Txyvalues{{-100, 0}, {100, 0}}, &along);
        const TRect t = inkBox(s.pic());
        EXPECT_LT(std::abs(t.left - 50), 6);
        EXPECT_LT(std::abs(t.right - 250), 6);
        EXPECT_GT(t.right - t.left, 2 * (r.right - r.left));
        man->setStyleDef(&def);
    }

    // Ghosted text takes the ghost colour; a selected text is highlighted for that drawing only.
    const auto inkCount = [](const LegacySheet& s, auto keep) {
        int n = 0;
        for (int32_t y = 0; y < 200; ++y)
            for (int32_t x = 0; x < 300; ++x)
                n += keep(s.at(x, y));
        return n;
    };
    const auto notRed = [](int32_t c) { return c != 0xFFFFFF && (c & 0xFF) != 0xFF; };
    const auto yellow = [](int32_t c) { return c == 0x00FFFF; };
    {
        Sheet s;
        man->ghost = true;
        man->ghostcolour = 0x0000FF;
        man->TextObject(s.view, Tpoints{{150, 100}}, 20, 0, 0, 0, "Tower", 0, nullptr);
        man->ghost = false;
        EXPECT_FALSE(inkBox(s.pic()).isEmpty());
        EXPECT_EQ(inkCount(s, notRed), 0);
        EXPECT_GT(inkCount(ref, notRed), 0);
    }
    {
        Sheet s;
        Sheet after;
        man->selected = true;
        man->TextObject(s.view, 150, 100, 20, "Tower");
        EXPECT_GT(inkCount(s, yellow), 0);
        man->selected = false;
        man->TextObject(after.view, 150, 100, 20, "Tower");
        EXPECT_EQ(inkCount(after, yellow), 0);
        EXPECT_TRUE(samePixels(after.pic(), ref.pic()));
    }
    man->setStyleDef(nullptr);
}

TEST_F(LegacyObjects, CaptionsOfPointsAndLines) {
    Tstyledef def;
    def.needCaption().font->height = 4;
    man->setStyleDef(&def);
    {
        // A value of nothing but section marks draws nothing when the caption has no symbol.
        Sheet s;
        man->LastCaptionBox = {1, 2, 3, 4};
        man->DrawCaption(s.view, 150, 100, "\xC2\xA7\xC2\xA7");
        EXPECT_TRUE(inkBox(s.pic()).isEmpty());
        EXPECT_EQ(man->LastCaptionBox, (TRect{1, 2, 3, 4}));
        EXPECT_TRUE(man->MeasureCaption(s.view, 150, 100, -1000, 0, 0, "\xC2\xA7").isEmpty());
        man->DrawCaption(s.view, 150, 100, "Mill\xC2\xA7");
        EXPECT_FALSE(inkBox(s.pic()).isEmpty());
        EXPECT_EQ(man->LastCaptionBox, man->MeasureCaption(s.view, 150, 100, -1000, 0, 0, "Mill"));
        EXPECT_EQ(man->defSymbol->symbolType, "solid circle");
    }
    struct Case {
        int32_t location;
        double dx, dy;
        int side; // -1 above the line, 1 below, 0 across it
    } cases[] = {{3, 1, 0, -1}, {4, 1, 0, 1}, {3, -1, 0, -1},
                 {4, -1, 0, 1}, {1, 1, 0, 0}, {2, 1, 0, 0}};
    for (const Case& c : cases) {
        Sheet s;
        def.cap->location = c.location;
        man->DrawLineCaption(s.view, 150, 100, c.dx, c.dy, "Road");
        const TRect b = man->LastCaptionBox;
        ASSERT_FALSE(b.isEmpty()) << c.location;
        const int32_t quarter = (b.bottom - b.top) / 4;
        const int32_t mid = (b.top + b.bottom) / 2;
        if (c.side < 0)
            EXPECT_LT(mid, 100 - quarter) << c.location << " " << c.dx;
        else if (c.side > 0)
            EXPECT_GT(mid, 100 + quarter) << c.location << " " << c.dx;
        else
            EXPECT_NEAR(mid, 100, 2) << c.location;
        EXPECT_EQ(man->LastCaptionAngle, 0) << c.location << " " << c.dx;
    }
    man->setStyleDef(nullptr);
}

// The second sheet of the legacy style tool (fills, panels, captions, previews, range legends)
// against its golden picture, kept under the build's test output for a person to look at. Only
// text edges may differ: by at most 48 in a channel on at most 0.5 % of the pixels.
TEST_F(LegacyObjects, ObjectSheetMatchesItsGoldenPicture) {
    const std::string out = home->path() + "objects.png";
    const std::string cmd =
        std::string("'") + qv::test::buildFile(QV_LEGACY_SHEET) + "' --objects '" + out + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    plat::gfx::Bitmap sheet;
    ASSERT_TRUE(plat::gfx::loadImage(out, sheet));
    expectGolden(sheet, "legacy_object_sheet_golden.png", 48,
                 static_cast<int64_t>(sheet.width()) * sheet.height() / 200);
}

} // namespace
} // namespace qv::test::ObjectDrawing_test

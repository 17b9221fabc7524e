// The style manager's object drawing: previews by object type, polygons in their drawing modes,
// vertex marks, points, and captions of points and lines.

#include "LegacyStyleFixture.h"

#include "bitmap/TcanvasBitmap.h"
#include "foundation/Tview.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "styles/TstyleMan.h"
#include "styles/legacy/TFillData.h"
#include "styles/legacy/TFontData.h"
#include "styles/legacy/TSymbolData.h"
#include "styles/legacy/TcaptionData.h"
#include "styles/legacy/Tstyledef.h"
#include "support/BitmapInk.h"
#include "support/Golden.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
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
        {2, false, {40, 104}, 0xFF0000},  // a blue triangle at an end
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
    const std::string cmd = std::string("'") + QV_LEGACY_SHEET + "' --objects '" + out + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    plat::gfx::Bitmap sheet;
    ASSERT_TRUE(plat::gfx::loadImage(out, sheet));
    expectGolden(sheet, "legacy_object_sheet_golden.png", 48,
                 static_cast<int64_t>(sheet.width()) * sheet.height() / 200);
}

} // namespace
} // namespace qv::test::ObjectDrawing_test

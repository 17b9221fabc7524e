// A sheet of the drawing helpers, gradients and tints for a person to look at:
// $QV_BUILD_DIR/test-output/draw_helpers.png.
#include "bitmap/DrawTestSupport.h"
#include "bitmap/Tblend.h"
#include "bitmap/TcanvasBitmap.h"
#include "bitmap/Tgradient.h"
#include "bitmap/TosDraw.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/ImageCodec.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::test::DrawSheet_test {
namespace {

using namespace plat::gfx;

using DrawSheetTest = DrawFixture;

// Writes a caption without painting a background behind it. The brush goes back to solid, but the
// font stays Arial, 11 high and black, so a caller that wants another text colour must set it
// after this call.
void label(Canvas& cv, int32_t x, int32_t y, const std::string& text) {
    cv.brush().setStyle(TBrushStyle::bsClear);
    cv.font().setName("Arial");
    cv.font().setHeight(-11);
    cv.font().setColor(0x000000);
    cv.textOut(x, y, text);
    cv.brush().setStyle(TBrushStyle::bsSolid);
}

// Squares of 8 pixels in two colours. Pixel (0, 0) has the sum 0 and is yellowish; (8, 0) has the
// sum 1 and is blue. Distortion in a fitted or tinted copy is then easy to see.
Bitmap checker(int32_t w, int32_t h) {
    Bitmap b(w, h, PixelFormat::Bgr24);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b.setPixel(x, y, ((x / 8 + y / 8) % 2) ? rgb(40, 120, 200) : rgb(250, 210, 60));
    return b;
}

// Most of the sheet is judged by eye; the few expectations check values that can be computed. All
// sections draw on one canvas, so pen, brush, font and alignment carry over from one to the next,
// and a section that changes them sets them back or the next one sets its own.
TEST_F(DrawSheetTest, SheetOfTheHelpers) {
    TcanvasBitmap sheet(720, 560);
    sheet.fill(0xFFFFFF);
    Canvas& cv = sheet.canvas();
    DC& dc = sheet.dc();
    TosDraw draw;
    Tblend blend;
    Tgradient grad;

    // Pens.
    label(cv, 10, 4, "pens");
    const struct {
        const char* name;
        Pen pen;
    } pens[] = {
        {"dotted", TosDraw::dottedpen(0x000000)},
        {"square dots 3/4", TosDraw::dottedpen(rgb(180, 0, 0), 3, 4)},
        {"sparse dots", TosDraw::dottedpensparse(rgb(0, 0, 180), 4)},
        {"dash 12/5, width 2", TosDraw::dashpen(rgb(0, 120, 0), 2, 12, 5)},
        {"dash dot", TosDraw::dashDotPen(rgb(120, 0, 120), 3, 12, 3, 4)},
        {"solid", TosDraw::solidpen(0x000000)},
        {"solid 6, round ends", TosDraw::solidpen(rgb(200, 100, 0), 6)},
        {"solid 6, square ends", TosDraw::solidpenSquare(rgb(200, 100, 0), 6)},
    };
    int32_t y = 24;
    for (const auto& p : pens) {
        // The pen is selected into the DC directly, and the previous one is put back before the
        // caption is drawn, so that no sample pen stays selected. Eight rows of 20 pixels from y =
        // 24 put the last at 164, above the page section.
        const Pen old = dc.selectPen(p.pen);
        dc.moveTo(20, y + 6);
        dc.lineTo(150, y + 6);
        dc.selectPen(old);
        label(cv, 160, y, p.name);
        y += 20;
    }

    // Marks.
    label(cv, 270, 4, "marks");
    // `label` has just left the font black, so the colour is set after it.
    cv.font().setColor(rgb(160, 0, 0));
    TRect hit;
    const TRect strip{270, 24, 400, 44};
    TosDraw::NullFill(cv, strip);
    cv.font().setColor(rgb(160, 0, 0));
    TosDraw::drawCloseCross(cv, strip, hit);
    // Boxes the rectangle that drawCloseCross handed back, which makes the hit area visible on the
    // sheet.
    TosDraw::dotBox(cv, rgb(0, 0, 200), hit);
    TosDraw::tick(cv, TRect{270, 50, 330, 70}, hit);
    TosDraw::tick(cv, 350, 52);
    // Each arrow is drawn with the flag true and then false, side by side, so that the two states
    // can be compared.
    TosDraw::drawRightArrow(cv, TRect{270, 76, 330, 96}, true, hit);
    TosDraw::drawRightArrow(cv, TRect{330, 76, 400, 96}, false, hit);
    TosDraw::drawDownArrow(cv, TRect{270, 100, 330, 120}, true, hit);
    TosDraw::drawDownArrow(cv, TRect{330, 100, 400, 120}, false, hit);
    cv.pen().setColor(rgb(0, 60, 120));
    TosDraw::anchor(cv, 300, 150);
    cv.pen().setColor(0x000000);
    TosDraw::CharOut(cv, 340, 135, u'\u00A9');

    // Hatches.
    label(cv, 430, 4, "hatches 2 to 7, empty and pale fills");
    for (int32_t code = 2; code <= 7; ++code) {
        // Three boxes of 40 x 40 to a row, 50 apart. Code 6 has index 4, so column 1 and row 1:
        // 480 .. 520 across and 74 .. 114 down.
        const TRect b{430 + (code - 2) % 3 * 50, 24 + (code - 2) / 3 * 50,
                      470 + (code - 2) % 3 * 50, 64 + (code - 2) / 3 * 50};
        // The clip keeps hatch lines inside the box. It is saved and restored around each box,
        // since intersecting the clip again without a restore would leave an empty area for the
        // next box.
        dc.saveDC();
        dc.intersectClipRect(b.left, b.top, b.right, b.bottom);
        cv.pen().setColor(rgb(0, 90, 160));
        TosDraw::drawHatch(cv, b, code, 6);
        dc.restoreDC(-1);
        // The restore changes the DC underneath the canvas, so the canvas is refreshed before
        // `label` uses it.
        cv.refresh();
        label(cv, b.left + 2, b.top + 2, std::to_string(code));
    }
    TosDraw::NullFill(cv, TRect{590, 24, 640, 64});
    TosDraw::PaleFill(cv, TRect{590, 74, 640, 114});

    // Page with shadow, scale bar and bracketed text.
    label(cv, 10, 190, "page");
    TosDraw::drawPage(cv, TRect{10, 206, 200, 340}, TRect{40, 220, 140, 310});
    cv.pen().setColor(0x000000);
    // The bar may come out shorter than the 150 pixels offered, but not longer. The second bar
    // uses a scale number 100 times as large.
    const int32_t length = TosDraw::DrawMiniScaleBar(cv, 220, 240, 150, 25000);
    EXPECT_GT(length, 0);
    EXPECT_LE(length, 150);
    TosDraw::DrawMiniScaleBar(cv, 220, 280, 150, 2500000);
    dc.setTextAlign(TA_LEFT | TA_TOP); // the scale bar leaves its labels' centred alignment
    cv.font().setName("Arial");
    cv.font().setHeight(-12);
    cv.font().setColor(0x000000);
    cv.brush().setStyle(TBrushStyle::bsClear);
    TosDraw::TextOutBracket(cv, 220, 300, "Roads", "A and B");
    TosDraw::textOutMultiline(cv, 220, 320, "first line|second line");
    cv.brush().setStyle(TBrushStyle::bsSolid);

    // Fitting.
    label(cv, 430, 130, "pictures fitted into boxes");
    cv.brush().setColor(rgb(220, 220, 220));
    // One picture is twice as wide as high, the other twice as high as wide. In the same square
    // box of 80 x 80 they are limited by different sides.
    const Bitmap wide = checker(96, 48);
    const Bitmap tall = checker(32, 64);
    draw.BitmapToBox(cv, wide, TRect{430, 150, 510, 230});
    draw.BitmapToBox(cv, tall, TRect{520, 150, 600, 230});
    draw.GraphicToBox(cv, wide, TRect{610, 150, 700, 200});
    TRect used;
    TosDraw::MetafileToBox(cv, frameMetafile(3000, 1000, rgb(90, 160, 220)),
                           TRect{610, 205, 700, 245}, used);
    // With a clear brush the rectangle is only an outline, so the red frame shows the area
    // MetafileToBox reported without covering the picture.
    cv.brush().setStyle(TBrushStyle::bsClear);
    cv.pen().setColor(rgb(200, 0, 0));
    cv.rectangle(used);
    cv.brush().setStyle(TBrushStyle::bsSolid);
    cv.pen().setColor(0x000000);

    // Shapes.
    label(cv, 10, 360, "ellipse: anti-aliased, plain; translucent polygon");
    cv.brush().setColor(rgb(250, 200, 120));
    cv.pen().setWidth(2);
    draw.Ellipse(cv, 20, 380, 110, 440);
    cv.ellipse(120, 380, 210, 440);
    cv.pen().setWidth(1);
    // This hatch lies under the star that follows, so that its 50 percent opacity can be seen.
    TosDraw::drawHatch(cv, TRect{220, 380, 330, 450}, 7, 8);
    cv.brush().setColor(rgb(0, 140, 0));
    // The outline repeats its first point at the end, and the list passed with it holds the number
    // of points, here 11 with the repeated one.
    const Tpoints star{{275, 376}, {290, 410}, {328, 412}, {298, 432}, {310, 452}, {275, 438},
                       {240, 452}, {252, 432}, {222, 412}, {260, 410}, {275, 376}};
    draw.polygon(cv, TRect{0, 0, 720, 560}, star, TiList{11}, 50);

    // Gradients.
    label(cv, 350, 250, "gradients");
    grad.gradBox(cv, TRect{350, 270, 400, 340}, rgb(20, 40, 160), rgb(240, 240, 255));
    grad.gradBoxH(cv, TRect{410, 270, 500, 300}, rgb(200, 0, 0), rgb(255, 230, 0));
    grad.GradientTriangle(cv, 410, 340, rgb(255, 0, 0), 460, 305, rgb(0, 200, 0), 500, 340,
                          rgb(0, 0, 255));
    const Tpoints hexagon{{560, 270}, {590, 285}, {590, 315}, {560, 330},
                          {530, 315}, {530, 285}, {560, 270}};
    grad.gradepoly(cv, hexagon, 560, 300, rgb(0, 60, 0), rgb(200, 255, 200));
    // The low byte of a colour is red. It runs from 20 at the top of the first gradient to 240 at
    // the bottom, so a sample near the top must be smaller than one near the bottom.
    EXPECT_LT(sheet.bitmap().pixel(375, 272) & 0xFF, sheet.bitmap().pixel(375, 338) & 0xFF);

    // Tints.
    label(cv, 350, 360, "tints: grey, colour, polygon with graded edge, feathered edge");
    const Bitmap colours = checker(60, 60);
    cv.draw(350, 380, colours);
    cv.draw(420, 380, colours);
    // The same pattern is tinted twice: -1 in place of a colour gives the grey tint, a real colour
    // the coloured one.
    blend.Tint(cv, TRect{350, 380, 410, 440}, -1, 30);
    blend.Tint(cv, TRect{420, 380, 480, 440}, rgb(200, 0, 0), 40);
    // The middle of this square is checked below. Green, for example, is 220 x 0.8 + 255 x 0.2 =
    // 227, and blue is 160 x 0.8 + 255 x 0.2 = 179.
    const Tpoints square{{500, 380}, {560, 380}, {560, 440}, {500, 440}, {500, 380}};
    blend.Tint(cv, TRect{0, 0, 720, 560}, square, TiList{5}, rgb(255, 220, 160), rgb(120, 0, 0), 12,
               true, 80);
    const Tpoints diamond{{640, 380}, {700, 410}, {640, 440}, {580, 410}, {640, 380}};
    blend.FeatherEdge(cv, 720, 560, diamond, TiList{5}, rgb(0, 80, 200), 8, 30, 4);
    // The polygon's middle: its fill colour at 80 percent (alpha 204) over white.
    EXPECT_EQ(sheet.bitmap().pixel(530, 410), rgb(255, 227, 179));

    const std::string path = outputFolder() + "/draw_helpers.png";
    std::string error;
    // PNG is lossless, so the file read back must match the sheet in every pixel. Saving and
    // loading are asserted because the comparison means nothing without them.
    ASSERT_TRUE(saveImage(path, sheet.bitmap(), ImageFormat::Png, &error)) << error;
    Bitmap back;
    ASSERT_TRUE(loadImage(path, back));
    EXPECT_EQ(differing(back, sheet.bitmap()), 0) << "look at " << path;
}

} // namespace
} // namespace qv::test::DrawSheet_test

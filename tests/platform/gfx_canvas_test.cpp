/*
 * Tests Canvas and its pen, brush and font properties by drawing into small in-memory bitmaps,
 * then checking pixels or the state of the DC underneath. Sheet stacks the three layers: calls go
 * to the canvas, which draws through the DC into the bitmap, and count, ink and pixels read the
 * result back. A property change is expected to reach the DC at once, but after restoreDC the
 * canvas needs a refresh to select its objects again. Steps within a test often build on each
 * other, since clearing a sheet resets its pixels but not its pen, brush, font or modes.
 */
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Font.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace qv::plat::gfx::gfx_canvas_test {
namespace {

// A white Bgr24 surface with a canvas over its DC.
struct Sheet {
    // Declaration order matters: members are built from top to bottom and destroyed in reverse, so
    // the bitmap outlives the DC made on it, and the DC outlives the canvas.
    Bitmap bm;
    DC dc;
    Canvas cv;
    Sheet(int32_t w, int32_t h) : bm(w, h, PixelFormat::Bgr24), dc(&bm), cv(&dc) {
        bm.fillBytes(0xFF);
    }
    void clear() { bm.fillBytes(0xFF); }
    [[nodiscard]] int count(int32_t colour) const {
        int n = 0;
        for (int32_t y = 0; y < bm.height(); ++y)
            for (int32_t x = 0; x < bm.width(); ++x)
                n += bm.pixel(x, y) == colour ? 1 : 0;
        return n;
    }
    // The box of the pixels that are not white (empty when there are none).
    [[nodiscard]] TRect ink() const {
        // Starts inside out, so the first ink pixel sets all four sides. Right and bottom are
        // exclusive: a lone pixel at (3, 4) gives {3, 4, 4, 5}. With no ink the box stays inverted
        // and counts as empty.
        TRect r{bm.width(), bm.height(), 0, 0};
        for (int32_t y = 0; y < bm.height(); ++y)
            for (int32_t x = 0; x < bm.width(); ++x)
                if (bm.pixel(x, y) != 0xFFFFFF) {
                    r.left = std::min(r.left, x);
                    r.top = std::min(r.top, y);
                    r.right = std::max(r.right, x + 1);
                    r.bottom = std::max(r.bottom, y + 1);
                }
        return r.isEmpty() ? TRect{} : r;
    }
    [[nodiscard]] std::vector<int32_t> pixels() const {
        std::vector<int32_t> v;
        for (int32_t y = 0; y < bm.height(); ++y)
            for (int32_t x = 0; x < bm.width(); ++x)
                v.push_back(bm.pixel(x, y));
        return v;
    }
};

TEST(GfxCanvas, MulDivRoundsHalvesAwayFromZero) {
    // -6 * 72 / 96 is -4.5 and must give -5, where rounding upwards would give -4. A zero divisor
    // and a result beyond 32 bits (2000000000 * 4) both give -1, which a caller can't tell from a
    // true quotient of -1.
    struct Row {
        const char* name;
        int32_t a, b, c, want;
    } rows[] = {
        {.name = "exact", .a = 9, .b = 96, .c = 72, .want = 12},
        {.name = "down", .a = 10, .b = 96, .c = 72, .want = 13},
        {.name = "half up", .a = -6, .b = 72, .c = 96, .want = -5},
        {.name = "positive half", .a = 6, .b = 72, .c = 96, .want = 5},
        {.name = "negative divisor", .a = 6, .b = 72, .c = -96, .want = -5},
        {.name = "zero divisor", .a = 1, .b = 2, .c = 0, .want = -1},
        {.name = "overflow", .a = 2000000000, .b = 4, .c = 1, .want = -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(mulDiv(r.a, r.b, r.c), r.want);
    }
}

TEST(GfxCanvas, FontSizeAndHeightConvertThroughTheDevicePixelDensity) {
    struct Row {
        const char* name;
        int32_t ppi;
        int32_t size;
        int32_t height;
    } rows[] = {
        {.name = "screen 9 pt", .ppi = 96, .size = 9, .height = -12},
        {.name = "screen 10 pt", .ppi = 96, .size = 10, .height = -13},
        {.name = "large fonts", .ppi = 120, .size = 10, .height = -17},
        {.name = "printer", .ppi = 600, .size = 10, .height = -83},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Bitmap bm(4, 4, PixelFormat::Bgr24);
        DC dc(&bm);
        DeviceCaps caps;
        // The density is in place before the canvas is made, and its font is expected to have
        // picked it up with no further call.
        caps.logPixelsY = r.ppi;
        dc.setDeviceCaps(caps);
        Canvas cv(&dc);
        EXPECT_EQ(cv.font().pixelsPerInch(), r.ppi);
        // The height is minus size * ppi / 72, rounded: 10 points at 120 ppi is 16.67, so -17.
        // Reading back, 17 * 72 / 120 is 10.2, which rounds to 10 again.
        cv.font().setSize(r.size);
        EXPECT_EQ(cv.font().height(), r.height);
        EXPECT_EQ(cv.font().size(), r.size);
        // The DC holds a font of that character height.
        EXPECT_EQ(currentFont(dc)->emHeight(), -r.height);
    }
    // A height that falls between two sizes reads back rounded, halves away from zero.
    Canvas free;
    // 6 * 72 / 96 is 4.5, so 5 points. The trip doesn't work the other way: 5 points is 6.67
    // pixels, which would give a height of -7.
    free.font().setHeight(-6);
    EXPECT_EQ(free.font().size(), 5);
}

TEST(GfxCanvas, PenAndBrushPropertiesAreSelectedAtOnce) {
    Sheet s(20, 12);
    s.cv.pen().setColor(0x0000FF);
    s.cv.moveTo(0, 1);
    // The end point is not drawn, so the line covers x = 0 to 9, ten pixels.
    s.cv.lineTo(10, 1);
    EXPECT_EQ(s.count(0x0000FF), 10);

    // A clear brush outlines only, and text drawn over it keeps the background.
    s.clear();
    s.cv.brush().setStyle(TBrushStyle::bsClear);
    EXPECT_EQ(s.dc.bkMode(), TRANSPARENT);
    // Right and bottom are exclusive, so the outline runs round a 6 x 6 square: 4 * 6 - 4 = 20
    // pixels.
    s.cv.rectangle(2, 2, 8, 8);
    EXPECT_EQ(s.count(0x0000FF), 20);
    EXPECT_EQ(s.bm.pixel(4, 4), 0xFFFFFF);

    // Giving a clear brush a colour makes it solid again, with the background in that colour.
    s.cv.brush().setColor(0x00FF00);
    EXPECT_EQ(s.cv.brush().style(), TBrushStyle::bsSolid);
    EXPECT_EQ(s.dc.bkMode(), OPAQUE);
    EXPECT_EQ(s.dc.bkColor(), 0x00FF00);
    s.cv.rectangle(2, 2, 8, 8);
    EXPECT_EQ(s.bm.pixel(4, 4), 0x00FF00);

    // The mix applies to what the pen draws next.
    s.clear();
    s.cv.pen().setColor(0x000000);
    s.cv.pen().setMode(TPenMode::pmNot);
    // pmNot inverts what is there and ignores the pen colour. The first line turns five white
    // pixels black, the second turns the first three back to white, and two stay black.
    s.cv.moveTo(0, 0);
    s.cv.lineTo(5, 0);
    s.cv.moveTo(0, 0);
    s.cv.lineTo(3, 0);
    EXPECT_EQ(s.count(0x000000), 2);
    EXPECT_EQ(s.dc.rop2(), R2_NOT);

    // A wide pen is geometric.
    s.cv.pen().setWidth(3);
    EXPECT_TRUE(s.dc.pen().isGeometric());
    // A negative width is ignored, so the earlier 3 stays.
    s.cv.pen().setWidth(-2);
    EXPECT_EQ(s.cv.pen().width(), 3);
}

TEST(GfxCanvas, InstalledPenStaysUntilAPropertyChanges) {
    Sheet s(30, 10);
    const Pen square = Pen::extCreate(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_SQUARE, 4, 0x123456);
    // The installed pen is selected as it is, and the colour and width properties take their
    // values from it.
    s.cv.pen().setHandle(square);
    EXPECT_EQ(s.dc.pen(), square);
    EXPECT_EQ(s.cv.pen().color(), 0x123456);
    EXPECT_EQ(s.cv.pen().width(), 4);
    s.cv.pen().setMode(TPenMode::pmCopy);
    EXPECT_EQ(s.dc.pen(), square);
    // A new colour makes a fresh pen from the properties. Width 4 survives because it is a
    // property; the square end cap is lost because it isn't.
    s.cv.pen().setColor(0x654321);
    EXPECT_EQ(s.dc.pen(), Pen::create(PS_SOLID, 4, 0x654321));
}

TEST(GfxCanvas, RefreshSelectsTheObjectsAgainAfterRestoreDC) {
    Sheet s(10, 10);
    // Saved before any property is set, so restoring puts the original black pen back in the DC
    // while the canvas still holds the new values.
    const int level = s.dc.saveDC();
    s.cv.pen().setColor(0x0000FF);
    s.cv.font().setName("Courier New");
    s.cv.font().setColor(0x00FF00);
    ASSERT_TRUE(s.dc.restoreDC(level));
    EXPECT_EQ(s.dc.pen().colour, 0);
    s.cv.refresh();
    EXPECT_EQ(s.dc.pen().colour, 0x0000FF);
    EXPECT_EQ(s.dc.textColor(), 0x00FF00);
    EXPECT_EQ(currentFont(s.dc)->logFont().faceName, "Courier New");
}

TEST(GfxCanvas, FontPropertiesDescribeTheSelectedFont) {
    Sheet s(10, 10);
    EXPECT_EQ(currentFont(s.dc)->logFont().faceName, "Tahoma");
    EXPECT_EQ(currentFont(s.dc)->logFont().height, -11);
    s.cv.font().setName("Arial");
    s.cv.font().setStyle(fsBold | fsItalic | fsUnderline);
    // Angles are in tenths of a degree, so 450 is 45 degrees. The one property fills both
    // escapement and orientation.
    s.cv.font().setOrientation(450);
    s.cv.font().setQuality(NONANTIALIASED_QUALITY);
    s.cv.font().setCharset(SYMBOL_CHARSET);
    s.cv.font().setColor(0x0000FF);
    const LogFont lf = currentFont(s.dc)->logFont();
    EXPECT_EQ(lf.faceName, "Arial");
    EXPECT_EQ(lf.weight, FW_BOLD);
    EXPECT_TRUE(lf.italic);
    EXPECT_TRUE(lf.underline);
    EXPECT_FALSE(lf.strikeOut);
    EXPECT_EQ(lf.escapement, 450);
    EXPECT_EQ(lf.orientation, 450);
    EXPECT_EQ(lf.quality, NONANTIALIASED_QUALITY);
    EXPECT_EQ(lf.charSet, SYMBOL_CHARSET);
    EXPECT_EQ(s.dc.textColor(), 0x0000FF);
    // The description keeps the name that was asked for, Arial, while the DC reports the face that
    // was actually found for it.
    EXPECT_EQ(getTextFace(s.dc), "Liberation Sans");
}

TEST(GfxCanvas, InstalledFontGivesItsDescriptionToTheProperties) {
    Sheet s(10, 10);
    LogFont lf;
    lf.height = -30;
    lf.escapement = -900;
    lf.orientation = -900;
    lf.weight = FW_BOLD;
    lf.strikeOut = true;
    lf.faceName = "Liberation Serif";
    const HFONT turned = Font::create(lf);
    ASSERT_TRUE(turned);
    s.cv.font().setHandle(turned);
    EXPECT_EQ(currentFont(s.dc), turned);
    EXPECT_EQ(s.cv.font().name(), "Liberation Serif");
    EXPECT_EQ(s.cv.font().height(), -30);
    EXPECT_EQ(s.cv.font().style(), fsBold | fsStrikeOut);
    EXPECT_EQ(s.cv.font().orientation(), -900);
    // The colour is no part of the font.
    s.cv.font().setColor(0x00FF00);
    EXPECT_EQ(currentFont(s.dc), turned);
    // Any other property makes the font again from the properties.
    s.cv.font().setSize(12);
    EXPECT_NE(currentFont(s.dc), turned);
    EXPECT_EQ(currentFont(s.dc)->logFont().escapement, -900);
}

TEST(GfxCanvas, FontAssignCopiesThePixelHeightAcrossDensities) {
    Bitmap bm(4, 4, PixelFormat::Bgr24);
    DC dc(&bm);
    DeviceCaps caps;
    caps.logPixelsY = 300;
    dc.setDeviceCaps(caps);
    Canvas printer(&dc);
    Canvas screen;
    screen.font().setName("Arial");
    screen.font().setSize(12);
    screen.font().setColor(0x0000FF);
    // The pixel height is copied, not the point size: 12 points on the screen is 16 pixels and
    // stays 16, where 12 points at 300 ppi would be 50.
    printer.font().assign(screen.font());
    EXPECT_EQ(printer.font().height(), -16);
    EXPECT_EQ(printer.font().pixelsPerInch(), 300);
    EXPECT_EQ(printer.font().color(), 0x0000FF);
    EXPECT_EQ(dc.textColor(), 0x0000FF);
    EXPECT_EQ(currentFont(dc)->emHeight(), 16);
}

TEST(GfxCanvas, TextMeasuresExactlyAsItDraws) {
    Sheet s(300, 40);
    s.cv.font().setName("Arial");
    s.cv.font().setSize(14);
    s.cv.brush().setStyle(TBrushStyle::bsClear);
    // Two pieces end in a space, so a width that left out trailing blanks would put the next piece
    // too far left.
    const std::string parts[] = {"Quorvane ", "maps ", "Wavy AVA"};
    std::string whole;
    for (const std::string& p : parts)
        whole += p;

    s.cv.textOut(5, 5, whole);
    const std::vector<int32_t> once = s.pixels();
    // The pen position lands at the end of the advance.
    EXPECT_EQ(s.cv.penPos(), (TPoint{5 + s.cv.textWidth(whole), 5}));

    // Piece by piece, each at the end of the previous one's measured width: the same pixels.
    s.clear();
    int32_t x = 5;
    for (const std::string& p : parts) {
        s.cv.textOut(x, 5, p);
        x += s.cv.textWidth(p);
    }
    EXPECT_EQ(s.pixels(), once);
    EXPECT_EQ(x - 5, s.cv.textWidth(whole));

    // In update-current-position mode the DC advances by the same width.
    s.clear();
    // In this mode textOut ignores the point passed to it and starts at the current position, so
    // moveTo sets the start and (0, 0) has no effect.
    s.dc.setTextAlign(TA_UPDATECP);
    s.cv.moveTo(5, 5);
    for (const std::string& p : parts)
        s.cv.textOut(0, 0, p);
    EXPECT_EQ(s.pixels(), once);
    EXPECT_EQ(s.cv.penPos(), (TPoint{5 + s.cv.textWidth(whole), 5}));

    // Character extra is part of both.
    s.dc.setTextAlign(TA_LEFT | TA_TOP);
    // Measured before the extra is set. The extra counts after each character, the last one
    // included: 22 characters add 44 pixels.
    const int32_t plain = s.cv.textWidth(whole);
    s.dc.setTextCharacterExtra(2);
    EXPECT_EQ(s.cv.textWidth(whole), plain + 2 * static_cast<int32_t>(whole.size()));
    EXPECT_EQ(s.cv.textHeight("x"), s.cv.textExtent("Quorvane").cy);
    TextMetric tm;
    ASSERT_TRUE(getTextMetrics(s.dc, tm));
    EXPECT_EQ(s.cv.textHeight("x"), tm.height);
}

TEST(GfxCanvas, TextRectClipsAndFillsWithTheBrush) {
    Sheet s(60, 30);
    s.cv.font().setName("Arial");
    s.cv.font().setSize(20);
    s.cv.brush().setColor(0x00FFFF);
    const TRect r{10, 5, 30, 25};
    // The text starts above the rectangle and is too wide for it, so ink equal to r shows both
    // that the fill reaches every edge and that the glyphs are clipped.
    s.cv.textRect(r, 12, 2, "WWWW");
    EXPECT_EQ(s.ink(), r);
    EXPECT_EQ(s.bm.pixel(10, 5), 0x00FFFF);

    s.clear();
    s.cv.brush().setStyle(TBrushStyle::bsClear);
    s.cv.textRect(r, 12, 2, "WWWW");
    const TRect ink = s.ink();
    EXPECT_GE(ink.left, r.left);
    EXPECT_LE(ink.right, r.right);
    EXPECT_EQ(s.count(0x00FFFF), 0);
}

TEST(GfxCanvas, PixelsReadAndWrite) {
    Sheet s(5, 5);
    s.cv.setPixels(2, 3, 0x102030);
    EXPECT_EQ(s.cv.pixels(2, 3), 0x102030);
    EXPECT_EQ(s.cv.pixels(9, 9), CLR_INVALID);
}

TEST(GfxCanvas, BitmapsDrawStretchAndCopy) {
    // Four different colours, so a swapped row, column or channel would show.
    Bitmap src(2, 2, PixelFormat::Bgr24);
    src.setPixel(0, 0, 0x0000FF);
    src.setPixel(1, 0, 0x00FF00);
    src.setPixel(0, 1, 0xFF0000);
    src.setPixel(1, 1, 0x000000);

    Sheet s(10, 10);
    s.cv.draw(3, 4, src);
    EXPECT_EQ(s.cv.pixels(3, 4), 0x0000FF);
    EXPECT_EQ(s.cv.pixels(4, 5), 0x000000);
    EXPECT_EQ(s.ink(), (TRect{3, 4, 5, 6}));

    // Stretched by nearest pixels; the DC's stretch mode is left as it was.
    s.clear();
    // Each source pixel becomes a 2 x 2 block, so (1, 1) still shows source (0, 0) and (2, 1)
    // already shows source (1, 0).
    s.cv.stretchDraw({0, 0, 4, 4}, src);
    EXPECT_EQ(s.cv.pixels(1, 1), 0x0000FF);
    EXPECT_EQ(s.cv.pixels(2, 1), 0x00FF00);
    EXPECT_EQ(s.cv.pixels(1, 2), 0xFF0000);
    EXPECT_EQ(s.cv.pixels(3, 3), 0x000000);
    EXPECT_EQ(s.dc.stretchBltMode(), BLACKONWHITE);

    // A monochrome bitmap shows its own black and white whatever the text colours.
    Bitmap mono(2, 1, PixelFormat::Mono1);
    mono.setPixel(0, 0, 0x000000);
    mono.setPixel(1, 0, 0xFFFFFF);
    s.clear();
    // A plain blit from monochrome to colour would paint with the DC's text and background
    // colours. Red and green make that visible, and both must still be set after the draw.
    s.cv.font().setColor(0x0000FF);
    s.cv.brush().setColor(0x00FF00);
    s.cv.draw(0, 0, mono);
    EXPECT_EQ(s.cv.pixels(0, 0), 0x000000);
    EXPECT_EQ(s.cv.pixels(1, 0), 0xFFFFFF);
    EXPECT_EQ(s.dc.textColor(), 0x0000FF);
    EXPECT_EQ(s.dc.bkColor(), 0x00FF00);

    // copyRect with the copy mode.
    Sheet t(10, 10);
    t.cv.copyRect({0, 0, 2, 2}, s.cv, {0, 0, 2, 2});
    EXPECT_EQ(t.cv.pixels(0, 0), 0x000000);
    t.cv.setCopyMode(NOTSRCCOPY);
    // The copy mode of the destination canvas applies. The source has black at (0, 0) and white at
    // (1, 0), so they arrive as white and black.
    t.cv.copyRect({4, 4, 6, 6}, s.cv, {0, 0, 2, 2});
    EXPECT_EQ(t.cv.pixels(4, 4), 0xFFFFFF);
    EXPECT_EQ(t.cv.pixels(5, 4), 0x000000);
}

TEST(GfxCanvas, ShapesAndFillsUseTheDCRules) {
    Sheet s(12, 12);
    s.cv.brush().setColor(0x000000);
    s.cv.fillRect({1, 1, 4, 4});
    EXPECT_EQ(s.count(0x000000), 9);
    s.clear();
    // The frame is one pixel wide and drawn with the brush: 4 * 4 - 4 = 12 pixels.
    s.cv.frameRect({1, 1, 5, 5});
    EXPECT_EQ(s.count(0x000000), 12);
    s.clear();
    s.cv.pen().setStyle(TPenStyle::psClear);
    s.cv.brush().setColor(0x0000FF);
    const TPoint tri[] = {{0, 0}, {10, 0}, {0, 10}};
    s.cv.polygon(tri);
    // The triangle's area is 50. A lower bound is enough here, as the exact count depends on how
    // pixels on the slanted edge are treated.
    EXPECT_GT(s.count(0x0000FF), 40);
    s.cv.brush().setColor(0x00FF00);
    // fsSurface spreads over connected pixels of the given colour, so starting inside the red
    // triangle recolours all of it.
    s.cv.floodFill(1, 1, 0x0000FF, TFillStyle::fsSurface);
    EXPECT_EQ(s.count(0x0000FF), 0);
    EXPECT_EQ(s.cv.clipRect(), (TRect{0, 0, 12, 12}));
}

TEST(GfxCanvas, CanvasWithoutDCRefusesToDraw) {
    Canvas cv;
    EXPECT_FALSE(cv.handleAllocated());
    cv.pen().setColor(0x0000FF); // properties still work
    cv.font().setSize(20);
    // Without a DC the font converts at 96 ppi: 20 * 96 / 72 is 26.67, so -27.
    EXPECT_EQ(cv.font().height(), -27);
    EXPECT_THROW(cv.lineTo(1, 1), std::logic_error);
    // Measuring needs the DC's font, so it throws just as drawing does.
    EXPECT_THROW((void)cv.textWidth("x"), std::logic_error);
    Bitmap bm(2, 2, PixelFormat::Bgr24);
    EXPECT_THROW(cv.draw(0, 0, bm), std::logic_error);
}

} // namespace
} // namespace qv::plat::gfx::gfx_canvas_test

// Drawings recorded by MetafileDC and played back come out as the same calls made directly.

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BlitCore.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/Metafile.h"
#include "platform/gfx/MetafileDC.h"
#include "platform/gfx/MetafilePlayer.h"
#include "platform/gfx/Region.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace qv::plat::gfx::gfx_metafile_roundtrip_test {
namespace {

// 192 x 144 pixels at 96 ppi is exactly 5080 x 3810 hundredths of a millimetre, so the frame
// maps onto the bitmap one to one.
constexpr int32_t kW = 192;
constexpr int32_t kH = 144;
const TRect kFrame{0, 0, 5080, 3810};

// Each scene's draw runs twice, once on a plain DC and once on a MetafileDC passed as a DC, and
// the two results are compared. So a drawing must give the same calls each time and keep nothing
// between runs. A tolerance left at 0 demands equality in every pixel.
struct Scene {
    const char* name;
    std::function<void(DC&)> draw;
    // Antialiased text may differ in this many pixels by more than 24 in a channel.
    int tolerance = 0;
};

// Setting every byte to 0xFF makes all three channels 255. The result serves both as the ground to
// draw on and as the blank picture that a scene must differ from.
Bitmap white() {
    Bitmap bm(kW, kH, PixelFormat::Bgr24);
    bm.fillBytes(0xFF);
    return bm;
}

// Cells are 3 pixels wide and 2 high: pixel (3, 0) gives 1 + 0, odd, so the reddish colour, while
// (3, 2) gives 1 + 1, even, so the blue one. The unequal cell sides make a picture turned on its
// side or mirrored easier to tell apart.
Bitmap checker(int32_t w, int32_t h, PixelFormat f) {
    Bitmap bm(w, h, f);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            bm.setPixel(x, y, ((x / 3 + y / 2) % 2) ? RGB(250, 30, 60) : RGB(20, 90, 240));
    return bm;
}

// The list is built on the first call and lives until the program ends, so the reference stays
// valid. Within a scene the order of calls matters, since pens, brushes, origins and modes carry
// over from one call to the next.
const std::vector<Scene>& scenes() {
    static const std::vector<Scene> all{
        {"pens and shapes",
         [](DC& dc) {
             dc.selectPen(Pen::create(PS_DASH, 1, RGB(200, 0, 0)));
             dc.selectBrush(Brush::solid(RGB(0, 160, 0)));
             dc.rectangle(4, 4, 60, 40);
             dc.selectPen(Pen::create(PS_SOLID, 5, RGB(0, 0, 200)));
             dc.selectBrush(Brush::hatched(HS_DIAGCROSS, RGB(120, 0, 120)));
             dc.ellipse(70, 6, 130, 50);
             // The style list alternates dash and gap lengths: 6 on, 3 off, 2 on, 3 off, repeating
             // after 14 units.
             dc.selectPen(
                 Pen::extCreate(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT | PS_JOIN_MITER, 4,
                                RGB(0, 90, 90), {6, 3, 2, 3}));
             dc.roundRect(136, 4, 188, 46, 18, 12);
             dc.selectPen(Pen::create(PS_SOLID, 0, RGB(0, 0, 0)));
             // The last two points only give directions from the centre of the box. In the default
             // counterclockwise direction this arc starts towards the top right, runs over the top
             // and the left side, and ends towards the bottom left.
             dc.arc(4, 50, 60, 100, 60, 50, 4, 100);
             dc.selectBrush(Brush::solid(RGB(250, 200, 0)));
             dc.pie(64, 50, 120, 100, 120, 75, 64, 50);
             dc.chord(124, 50, 188, 100, 124, 100, 188, 50);
             // The star's outline crosses itself, so the fill mode shows: WINDING fills the
             // pentagon in the middle, which ALTERNATE would leave open.
             dc.setPolyFillMode(WINDING);
             const std::vector<TPoint> star{{10, 140}, {30, 104}, {50, 140}, {4, 116}, {56, 116}};
             dc.polygon(star);
             const std::vector<TPoint> two{{60, 104}, {90, 104}, {90, 138}, {60, 138},
                                           {70, 110}, {80, 110}, {80, 130}};
             // The counts split the seven points into a four-point square and a three-point
             // triangle, and must add up to the number of points. The triangle lies inside the
             // square, so under ALTERNATE it becomes a hole.
             const std::vector<int32_t> counts{4, 3};
             dc.setPolyFillMode(ALTERNATE);
             dc.polyPolygon(two, counts);
             const std::vector<TPoint> bez{{96, 140}, {110, 100}, {130, 150}, {150, 104}};
             dc.polyBezier(bez);
             dc.moveTo(150, 140);
             dc.lineTo(186, 110);
             // Starts from the current position, so a line is drawn first from (186, 110), where
             // lineTo ended, to the arc's start at 30 degrees, about (180, 119).
             dc.angleArc(170, 125, 12, 30.0f, 200.0f);
             const std::vector<TPoint> line{{100, 110}, {140, 120}, {100, 130}};
             dc.polyline(line);
             for (int i = 0; i < 10; ++i)
                 dc.setPixelV(150 + i, 104 + i % 3, RGB(255, 0, 255));
         }},
        {"state, origins and mixes",
         [](DC& dc) {
             dc.setBkMode(OPAQUE);
             dc.setBkColor(RGB(255, 255, 0));
             dc.selectPen(Pen::create(PS_DOT, 1, RGB(0, 0, 255)));
             // Everything set from here to restoreDC is undone there; -1 names the most recently
             // saved state.
             dc.saveDC();
             dc.setViewportOrg(30, 20);
             // A logical point moves by the viewport origin minus the window origin: (0, 0) lands
             // at (0 + 5 + 30, 0 - 3 + 20) = (35, 17), and the rectangle's far corner (50, 40) at
             // (85, 57).
             dc.setWindowOrg(-5, 3);
             dc.selectBrush(Brush::solid(RGB(0, 200, 200)));
             dc.rectangle(0, 0, 50, 40);
             dc.restoreDC(-1);
             dc.rectangle(0, 0, 50, 40); // the saved pen and brush again, no origin
             // XOR over white turns the orange pen into (0, 127, 255). Where the second line
             // crosses the first, the same value is XORed in again and the earlier pixels return,
             // so a stroke applied twice or left out is visible.
             dc.setROP2(R2_XORPEN);
             dc.selectPen(Pen::create(PS_SOLID, 6, RGB(255, 128, 0)));
             dc.moveTo(10, 130);
             dc.lineTo(180, 10);
             dc.moveTo(10, 10);
             dc.lineTo(180, 130);
             dc.setROP2(R2_COPYPEN);
             dc.offsetViewportOrg(100, 60);
             dc.selectBrush(Brush::null());
             dc.ellipse(0, 0, 60, 60);
         }},
        {"paths and clipping",
         [](DC& dc) {
             dc.selectPen(Pen::create(PS_SOLID, 3, RGB(90, 0, 0)));
             dc.selectBrush(Brush::solid(RGB(255, 170, 170)));
             // Until endPath the calls only collect an outline and draw nothing. strokeAndFillPath
             // then uses the pen and brush selected at that moment and uses up the path, which is
             // why the next figure needs its own beginPath.
             dc.beginPath();
             dc.moveTo(10, 10);
             dc.lineTo(80, 20);
             dc.lineTo(40, 70);
             dc.closeFigure();
             dc.endPath();
             dc.strokeAndFillPath();
             dc.beginPath();
             dc.ellipse(100, 10, 180, 70);
             dc.endPath();
             // The ellipse becomes the whole clip region. The rectangle drawn next is larger on
             // every side, so its hatching shows only inside the ellipse.
             dc.selectClipPath(RGN_COPY);
             dc.selectBrush(Brush::hatched(HS_CROSS, RGB(0, 0, 160)));
             dc.rectangle(90, 0, 190, 80);
             // Drops the elliptical clip; otherwise intersectClipRect would narrow the ellipse
             // instead of starting from the full surface.
             dc.selectClipRgn(nullptr);
             dc.intersectClipRect(0, 80, 150, 140);
             dc.excludeClipRect(40, 90, 80, 130);
             Region r(100, 70, 190, 120);
             // The clip is now 0..150 x 80..140 without the hole 40..80 x 90..130, joined with
             // 100..190 x 70..120. In the fill below, (60, 100) stays unpainted, (170, 100) is
             // painted thanks to the union, and (170, 130) lies outside both parts.
             dc.extSelectClipRgn(&r, RGN_OR);
             dc.selectBrush(Brush::solid(RGB(0, 130, 0)));
             dc.rectangle(5, 75, 185, 140);
         }},
        {"curves, path operations and the rest of the state",
         [](DC& dc) {
             dc.setArcDirection(AD_CLOCKWISE);
             // A limit of 2 cuts off mitred corners sharper than 60 degrees. The polyline's corner
             // at (40, 30) is about 54 degrees, giving a ratio near 2.2, so it comes out bevelled
             // and a lost limit would show as a spike.
             dc.setMiterLimit(2.0f);
             dc.selectPen(
                 Pen::extCreate(PS_GEOMETRIC | PS_SOLID | PS_JOIN_MITER, 5, RGB(80, 0, 80)));
             dc.moveTo(6, 6);
             const std::vector<TPoint> to{{40, 30}, {10, 40}};
             dc.polylineTo(to);
             const std::vector<TPoint> bez{{30, 10}, {60, 60}, {70, 5}};
             dc.polyBezierTo(bez);
             // arcTo first joins the current position (70, 5) to the arc's start at (110, 25).
             // Clockwise from there to (70, 25) passes through the bottom of the box, so the
             // direction set above decides which half appears.
             dc.arcTo(70, 5, 110, 45, 110, 25, 70, 25);
             dc.beginPath();
             dc.moveTo(120, 10);
             dc.polyBezierTo(bez);
             dc.lineTo(180, 50);
             dc.endPath();
             dc.flattenPath();
             dc.strokePath();
             dc.beginPath();
             dc.rectangle(130, 60, 180, 100);
             dc.endPath();
             // Replaces the rectangle's path with the outline of its 5-unit stroke, so fillPath
             // paints a band along the edges and not the interior.
             dc.widenPath();
             dc.selectBrush(Brush::solid(RGB(0, 150, 255)));
             dc.fillPath();
             dc.beginPath();
             dc.ellipse(0, 0, 100, 100);
             // Discards the collected ellipse, which must therefore leave no mark in either
             // picture.
             dc.abortPath();
             dc.setBrushOrg(3, 5);
             dc.selectBrush(Brush::hatched(HS_FDIAGONAL, RGB(0, 0, 0)));
             dc.intersectClipRect(0, 60, 100, 100);
             // Moves the clip from 0..100 x 60..100 to 10..110 x 80..120. The rectangle below
             // covers more than that, so the visible hatching shows where the clip ended up.
             dc.offsetClipRgn(10, 20);
             dc.selectPen(Pen::create(PS_NULL, 0, 0));
             dc.rectangle(0, 50, 120, 144);
             dc.selectClipRgn(nullptr);
             dc.selectPen(Pen::create(PS_SOLID, 1, RGB(0, 0, 0)));
             dc.selectBrush(Brush::null());
             dc.rectangle(140, 110, 180, 140);
             dc.selectBrush(Brush::solid(RGB(255, 0, 0)));
             // The fill spreads from the seed until it meets black, so the outline drawn just
             // before must be closed or red would run out over the picture.
             dc.extFloodFill(160, 125, RGB(0, 0, 0), FLOODFILLBORDER);
         }},
        {"world transform",
         [](DC& dc) {
             // World transforms are accepted only in advanced mode, so this has to come before
             // setWorldTransform.
             dc.setGraphicsMode(GM_ADVANCED);
             // Maps x to 0.8x - 0.6y + 90 and y to 0.6x + 0.8y + 20, a rotation without scaling.
             // The rectangle's corner (70, 40) lands at (122, 94).
             XFORM rot{0.8f, 0.6f, -0.6f, 0.8f, 90.0f, 20.0f};
             dc.setWorldTransform(rot);
             dc.selectPen(Pen::create(PS_SOLID, 2, RGB(0, 0, 0)));
             dc.selectBrush(Brush::solid(RGB(100, 180, 255)));
             dc.rectangle(0, 0, 70, 40);
             dc.ellipse(10, 50, 70, 90);
             XFORM scale{1.5f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f};
             // Left multiplication applies the scale before the rotation: (40, 100) becomes (60,
             // 50) and then (108, 96). The other order would skew the shapes differently.
             dc.modifyWorldTransform(scale, MWT_LEFTMULTIPLY);
             const std::vector<TPoint> tri{{0, 100}, {40, 100}, {20, 180}};
             dc.polygon(tri);
             LogFont lf;
             lf.height = -14;
             lf.faceName = "DejaVu Sans";
             selectFont(dc, Font::create(lf));
             dc.setBkMode(TRANSPARENT);
             textOut(dc, 40, 60, "turned");
         }},
        {"advanced mode without a transform",
         [](DC& dc) {
             dc.setGraphicsMode(GM_ADVANCED);
             dc.selectPen(Pen::create(PS_SOLID, 1, RGB(0, 0, 0)));
             dc.selectBrush(Brush::solid(RGB(255, 120, 0)));
             dc.rectangle(4, 4, 40, 30);
             dc.rectangle(80, 30, 50, 4); // given the wrong way round
             dc.ellipse(90, 4, 130, 30);
             dc.roundRect(140, 4, 186, 30, 12, 10);
             dc.pie(4, 40, 50, 80, 50, 60, 4, 40);
             dc.chord(60, 40, 110, 80, 60, 80, 110, 40);
             dc.arc(120, 40, 180, 80, 180, 60, 120, 60);
             XFORM shift{1.0f, 0.0f, 0.0f, 1.0f, 3.0f, 5.0f};
             dc.setWorldTransform(shift);
             dc.rectangle(4, 90, 40, 120);
             // With MWT_IDENTITY the matrix argument is ignored and the transform is reset, so the
             // shapes after it are no longer shifted by (3, 5).
             dc.modifyWorldTransform(XFORM{}, MWT_IDENTITY);
             dc.ellipse(60, 90, 100, 130);
             dc.selectPen(Pen::create(PS_NULL, 0, 0));
             dc.rectangle(120, 90, 150, 130);
         }},
        {"rectangles, regions and gradients",
         [](DC& dc) {
             dc.fillRect({4, 4, 60, 50}, Brush::solid(RGB(0, 0, 120)));
             dc.frameRect({70, 4, 120, 50}, Brush::solid(RGB(200, 0, 0)));
             // Crosses the blue fill and the white beside it: (0, 0, 120) becomes (255, 255, 135)
             // and white becomes black.
             dc.invertRect({20, 20, 100, 40});
             Region rg = Region::ellipse(130, 4, 188, 60);
             dc.fillRgn(rg, Brush::hatched(HS_BDIAGONAL, RGB(0, 120, 0)));
             dc.frameRgn(rg, Brush::solid(RGB(0, 0, 0)), 3, 2);
             dc.selectBrush(Brush::solid(RGB(0, 200, 0)));
             dc.setROP2(R2_MASKPEN);
             dc.paintRgn(Region(10, 60, 80, 90));
             dc.setROP2(R2_COPYPEN);
             dc.invertRgn(Region(60, 70, 100, 80));
             // Channels are 16 bits wide, so 0xFF00 is full intensity. Both gradients share these
             // vertices by index: the rectangle uses the first two, running from red at x = 100 to
             // blue at x = 188, and the triangle uses all three.
             const TRIVERTEX v[] = {{100, 70, 0xFF00, 0, 0, 0},
                                    {188, 100, 0, 0, 0xFF00, 0},
                                    {10, 140, 0, 0xFF00, 0, 0}};
             const GRADIENT_RECT gr{0, 1};
             dc.gradientFill(v, std::span<const GRADIENT_RECT>(&gr, 1), GRADIENT_FILL_RECT_H);
             const GRADIENT_TRIANGLE gt{0, 1, 2};
             dc.gradientFill(v, std::span<const GRADIENT_TRIANGLE>(&gt, 1));
             // Uses the green brush still selected from above; XORed with white it gives (255, 55,
             // 255).
             dc.patBlt(150, 110, 30, 30, PATINVERT);
         }},
        {"bitmaps",
         [](DC& dc) {
             // This bitmap and its DC are gone once the scene returns, before playback begins, so
             // the recording has to carry the pixels itself.
             Bitmap colour = checker(20, 14, PixelFormat::Bgr24);
             DC src(&colour);
             dc.bitBlt(4, 4, 20, 14, &src, 0, 0, SRCCOPY);
             dc.setStretchBltMode(COLORONCOLOR);
             dc.stretchBlt(30, 4, 60, 50, &src, 2, 1, 15, 10, SRCCOPY);
             // A negative target width runs leftwards from x = 150 and mirrors the image. The next
             // call instead starts at the source's last pixel with negative source extents, which
             // turns the image by 180 degrees.
             dc.stretchBlt(150, 4, -40, 30, &src, 0, 0, 20, 14, SRCCOPY);
             dc.stretchBlt(150, 34, 40, 20, &src, 19, 13, -20, -14, SRCCOPY);
             dc.bitBlt(100, 4, 20, 14, &src, 0, 0, SRCINVERT);
             Bitmap mono = checker(16, 16, PixelFormat::Mono1);
             DC msrc(&mono);
             // Copying from a monochrome source paints clear bits in the text colour and set bits
             // in the background colour, so both must be set before the blit.
             dc.setTextColor(RGB(255, 0, 0));
             dc.setBkColor(RGB(0, 0, 90));
             dc.bitBlt(4, 60, 16, 16, &msrc, 0, 0, SRCCOPY);
             dc.selectBrush(Brush::patterned(checker(8, 8, PixelFormat::Bgr24)));
             dc.rectangle(30, 60, 80, 100);
             // A monochrome pattern paints in the text and background colours of its use.
             dc.selectBrush(Brush::patterned(checker(8, 8, PixelFormat::Mono1)));
             dc.setTextColor(RGB(0, 120, 0));
             dc.rectangle(4, 110, 50, 140);
             BLENDFUNCTION bf;
             bf.SourceConstantAlpha = 128;
             dc.alphaBlend(90, 60, 40, 28, &src, 0, 0, 20, 14, bf);
             // The key is one of the checker's two colours, so only the blue cells reach the
             // target.
             dc.transparentBlt(140, 60, 40, 28, &src, 0, 0, 20, 14, RGB(250, 30, 60));
             // Sources reaching outside their bitmap leave those targets alone.
             dc.bitBlt(100, 100, 30, 30, &src, -6, -8, SRCCOPY);
             dc.bitBlt(180, 130, -20, -14, &src, 5, 5, SRCCOPY);
             // The source rectangle would end at column 8 + 24 = 32 of 20 and row 4 + 20 = 24 of
             // 14.
             dc.alphaBlend(140, 100, 24, 20, &src, 8, 4, 24, 20, bf); // refused
             dc.transparentBlt(150, 120, 20, 14, &src, 6, 5, 20, 14, RGB(250, 30, 60));
         }},
        {"canvas",
         [](DC& dc) {
             Canvas c(&dc);
             c.pen().setColor(RGB(30, 30, 30));
             c.pen().setWidth(3);
             c.brush().setColor(RGB(240, 220, 0));
             c.rectangle(10, 10, 90, 60);
             c.brush().setStyle(TBrushStyle::bsClear);
             c.ellipse(100, 10, 180, 70);
             c.moveTo(10, 130);
             c.lineTo(180, 90);
         }},
        {"text",
         [](DC& dc) {
             LogFont lf;
             lf.height = -18;
             lf.faceName = "Liberation Sans";
             selectFont(dc, Font::create(lf));
             dc.setBkMode(TRANSPARENT);
             dc.setTextColor(RGB(0, 0, 120));
             textOut(dc, 6, 6, "Grid ref TQ 301 804");
             dc.setTextCharacterExtra(2);
             dc.setTextAlign(TA_RIGHT | TA_BASELINE);
             textOut(dc, 186, 60, "Kerning: AV Wa");
             dc.setTextCharacterExtra(0);
             dc.setTextAlign(TA_LEFT | TA_TOP);
             // Tenths of a degree, so the text climbs at 30 degrees. Changes to lf add up: the
             // last font below is still bold when it turns italic.
             lf.escapement = 300;
             lf.weight = FW_BOLD;
             selectFont(dc, Font::create(lf));
             textOut(dc, 20, 130, "Rotated");
             dc.setBkMode(OPAQUE);
             dc.setBkColor(RGB(255, 255, 160));
             lf.escapement = 0;
             lf.italic = true;
             selectFont(dc, Font::create(lf));
             const TRect box{100, 90, 186, 130};
             extTextOut(dc, 104, 96, ETO_OPAQUE | ETO_CLIPPED, &box, "Clipped text here");
         },
         12},
    };
    return all;
}

// Pixels whose channels differ by more than channelTolerance; `where` gets their box.
int differingPixels(const Bitmap& a, const Bitmap& b, int channelTolerance,
                    TRect* where = nullptr) {
    int n = 0;
    // Starts inside out so that the first differing pixel sets all four sides; if none differs,
    // the box stays that way.
    TRect box{kW, kH, 0, 0};
    for (int32_t y = 0; y < a.height(); ++y)
        for (int32_t x = 0; x < a.width(); ++x) {
            const int32_t p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = std::max({std::abs(getR(p) - getR(q)), std::abs(getG(p) - getG(q)),
                                    std::abs(getB(p) - getB(q))});
            if (d > channelTolerance) {
                ++n;
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                       std::max(box.bottom, y + 1)};
            }
        }
    if (where)
        *where = box;
    return n;
}

TEST(MetafileRoundTrip, RecordedDrawingsPlayBackAsDrawnDirectly) {
    for (const Scene& s : scenes()) {
        SCOPED_TRACE(s.name);
        Bitmap direct = white();
        {
            DC dc(&direct);
            s.draw(dc);
        }
        // The recorder takes the same calls as the bitmap DC above, with a frame that matches the
        // bitmap's size, so playback into kW x kH needs no scaling.
        MetafileDC rec(MetafileDC::Reference{}, kFrame);
        s.draw(rec);
        const Metafile mf = rec.close();
        ASSERT_FALSE(mf.empty());
        Bitmap played = white();
        DC dc(&played);
        // The target's own state must not leak into the picture: a recording starts from the
        // state a new DC has.
        dc.selectPen(Pen::create(PS_DASHDOT, 7, RGB(0, 255, 0)));
        dc.selectBrush(Brush::hatched(HS_CROSS, RGB(255, 0, 255)));
        dc.setTextColor(RGB(0, 200, 0));
        dc.setBkColor(RGB(20, 20, 20));
        dc.setBkMode(TRANSPARENT);
        dc.setROP2(R2_NOT);
        dc.setPolyFillMode(WINDING);
        dc.setTextAlign(TA_BOTTOM | TA_RIGHT);
        dc.setStretchBltMode(HALFTONE);
        dc.setArcDirection(AD_CLOCKWISE);
        dc.setMiterLimit(1.0f);
        LogFont other;
        other.height = 30;
        other.faceName = "Liberation Serif";
        selectFont(dc, Font::create(other));
        PlayReport rep;
        ASSERT_TRUE(playMetafile(dc, mf, TRect{0, 0, kW, kH}, &rep));
        EXPECT_TRUE(rep.complete) << rep.summary();
        // A skipped record fails the test even when the pixels happen to agree.
        EXPECT_EQ(rep.skipped, 0u) << rep.summary();
        // Something was drawn at all, so that the comparison below means something.
        EXPECT_GT(differingPixels(direct, white(), 0), 200);
        TRect box;
        // Scenes without a tolerance must match exactly. The text scene may have up to 12 pixels
        // that are off by more than 24 in some channel; smaller differences are not counted.
        EXPECT_LE(differingPixels(direct, played, s.tolerance ? 24 : 0, &box), s.tolerance)
            << "within " << box.left << "," << box.top << " - " << box.right << "," << box.bottom;
    }
}

// A recording fitted into a rectangle twice its frame's size draws its shapes twice as large.
TEST(MetafileRoundTrip, PlaysScaledIntoALargerRectangle) {
    MetafileDC rec(MetafileDC::Reference{}, kFrame);
    rec.selectPen(Pen::create(PS_NULL, 0, 0));
    rec.selectBrush(Brush::solid(RGB(255, 0, 0)));
    rec.rectangle(10, 20, 51, 61);
    // Goes through the serialized bytes and back, so the frame size checked below is the one read
    // from the file data.
    const std::string bytes = rec.closeBytes();
    Metafile mf;
    ASSERT_TRUE(mf.loadFromBytes(bytes));
    EXPECT_EQ(mf.mmWidth(), 5080);
    EXPECT_EQ(mf.mmHeight(), 3810);
    Bitmap big(2 * kW, 2 * kH, PixelFormat::Bgr24);
    big.fillBytes(0xFF);
    DC dc(&big);
    ASSERT_TRUE(playMetafile(dc, mf, TRect{0, 0, 2 * kW, 2 * kH}));
    // The null-pen rectangle fills 10..49 x 20..59, which doubles to 20..99 x 40..119.
    EXPECT_EQ(big.pixel(21, 41), RGB(255, 0, 0));
    // The probes stay at least one pixel off the expected edges, so rounding there does not decide
    // the result, while a shape drawn at its original size or in the wrong place would miss them.
    EXPECT_EQ(big.pixel(98, 118), RGB(255, 0, 0));
    EXPECT_EQ(big.pixel(18, 41), RGB(255, 255, 255));
    EXPECT_EQ(big.pixel(102, 118), RGB(255, 255, 255));
    EXPECT_EQ(big.pixel(50, 122), RGB(255, 255, 255));
}

} // namespace
} // namespace qv::plat::gfx::gfx_metafile_roundtrip_test

#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"
#include "platform/gfx/Pen.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qv::plat::gfx {
class Bitmap;
class Canvas;
class DC;
class Metafile;
} // namespace qv::plat::gfx

namespace qv {

class Tbm24;
class Tblend;
class TcanvasBitmap;
class Tview;

// The fit of a w x h picture into a box with its aspect ratio kept, centred: the fitted
// rectangle and the two margin bands beside it (left and right, or top and bottom).
struct TboxFit {
    TRect fitted;
    TRect band1;
    TRect band2;
    int32_t ox = 0;
    int32_t oy = 0;
};

// The drawing helpers of the services object: colour blends into pixels, pen factories, small
// interface marks, hatches and empty-area fills, a miniature scale bar, bracketed texts, fitting
// of bitmaps and metafiles into boxes, an anti-aliased ellipse, ring-aware polylines and polygons
// (with a translucent fill), text height fitting, the throttle of partial map redraws and
// rectangle hit tests.
//
// The services object lives in the foundation, which cannot reach the bitmap toolkit that some of
// these need (the blender of the translucent polygon, the toolkit's raw bitmaps), so they live
// here, in one object (global `osDraw`) that the services object makes and frees through its
// hooks (registerBitmapServices) together with the work bitmaps (`ebm`, `bbm`, `stripBM`) and the
// blender `blend`. They reach the services object's own fields (`onPartialDraw`, `drawCnt`, the
// interface scaling `gp` and `fontsize`, the interface font) through the global `os`. The colour
// fades of the services object (fadeByte, FadeColour, levelcolour) are in r_colour.h, since the
// foundation's colour texts fade too.
//
// Linking OLE documents into a container and drawing them into bitmaps or metafiles has no
// counterpart on this platform and is not offered.
//
// The sizes of the interface marks (close cross, ticks, arrows) are design pixels passed through
// os->gp. Pens are values: the caller selects them (Canvas::pen().setHandle or DC::selectPen) and
// drops them. Main thread only: the work bitmaps are shared by every caller.
class TosDraw : public plat::TObject {
public:
    QV_CLASS_NAMES(TosDraw, "r_base")

    TosDraw();
    ~TosDraw() override;
    TosDraw(const TosDraw&) = delete;
    TosDraw& operator=(const TosDraw&) = delete;

    // Work bitmaps, made on first use and resized by later calls.
    std::unique_ptr<TcanvasBitmap> ebm;
    std::unique_ptr<TcanvasBitmap> bbm;
    std::unique_ptr<TcanvasBitmap> stripBM;
    // The blender of the translucent polygon, made on first use.
    std::unique_ptr<Tblend> blend;
    [[nodiscard]] Tblend& getBlend();

    // ---- colours into pixels
    // The bilinear colour at real coordinates: white without pixels or outside the bitmap;
    // otherwise the four pixels around (round(x), round(y)) weighted by the fractions, a pixel
    // beyond an edge taken from the opposite edge when `continuous`, else from the edge itself.
    [[nodiscard]] static TColor SmoothenColour(const plat::gfx::Bitmap* bitmap, double x, double y,
                                               bool continuous);
    // Blends the colour into one pixel of a bottom-up 24-bit pixel block of width x height
    // pixels: each channel round(old + (new - old) x percent / 100), at most 255. Ignored
    // outside the block.
    static void setPixel24(uint8_t* bits, std::size_t stride, int32_t width, int32_t height,
                           int32_t col, int32_t row, uint8_t r, uint8_t g, uint8_t b,
                           double percent);
    // The same through a Bgr24 bitmap's scan line; other formats are left alone.
    static void setPixel24(plat::gfx::Bitmap& bitmap, int32_t col, int32_t row, uint8_t r,
                           uint8_t g, uint8_t b, double percent);
    // Writes the three bytes.
    static void setPixel24(plat::gfx::Bitmap& bitmap, int32_t col, int32_t row, uint8_t r,
                           uint8_t g, uint8_t b);

    // ---- pens (each with a solid brush of the colour)
    // Cosmetic, width 1, every other pixel set.
    [[nodiscard]] static plat::gfx::Pen dottedpen(TColor colour);
    // Geometric, flat caps, square dots: dash `width`, gap `gap`.
    [[nodiscard]] static plat::gfx::Pen dottedpen(TColor colour, int32_t width, int32_t gap);
    [[nodiscard]] static plat::gfx::Pen dottedpensparse(TColor colour, int32_t gap);
    [[nodiscard]] static plat::gfx::Pen dashpen(TColor colour, int32_t width, int32_t dash,
                                                int32_t gap);
    // Dash, gap, dot, gap.
    [[nodiscard]] static plat::gfx::Pen dashDotPen(TColor colour, int32_t width, int32_t dash,
                                                   int32_t dot, int32_t gap);
    // Cosmetic, width 1.
    [[nodiscard]] static plat::gfx::Pen solidpen(TColor colour);
    // Geometric, round caps and joins.
    [[nodiscard]] static plat::gfx::Pen solidpen(TColor colour, int32_t width);
    // Geometric, flat caps, round joins.
    [[nodiscard]] static plat::gfx::Pen solidpenSquare(TColor colour, int32_t width);

    // ---- marks (the centre of the right-end marks: cx = right - (bottom - top) div 2,
    // cy = (top + bottom) div 2)
    // The box outlined with the dotted pen; the canvas's pen is put back, its brush left solid.
    static void dotBox(plat::gfx::Canvas& canvas, TColor colour, const TRect& box);
    // A close cross of half width gp(semiwidth) in the font colour, 2 pixels wide; `hit` the
    // cross grown by 2. The canvas pen is left in the font colour, width 1.
    static void drawCloseCross(plat::gfx::Canvas& canvas, const TRect& box, int32_t semiwidth,
                               TRect& hit);
    static void drawCloseCross(plat::gfx::Canvas& canvas, const TRect& box, TRect& hit);
    // A tick at the right end of the box.
    static void tick(plat::gfx::Canvas& canvas, const TRect& box, TRect& hit);
    // A three-stroke tick with its top-left near (x, y).
    static void tick(plat::gfx::Canvas& canvas, int32_t x, int32_t y);
    // A left (open) or right (closed) triangle at the right end of the box in "Arial";
    // `hit` the box from right - gp(16).
    static void drawRightArrow(plat::gfx::Canvas& canvas, const TRect& box, bool open, TRect& hit);
    // An up (open) or down (closed) triangle.
    static void drawDownArrow(plat::gfx::Canvas& canvas, const TRect& box, bool open, TRect& hit);
    // An anchor of plain lines in the pen, about 16 pixels wide and 19 high about (x, y).
    static void anchor(plat::gfx::Canvas& canvas, int32_t x, int32_t y);

    // ---- fills
    // Hatch lines with the current pen, anchored to multiples of the gap in canvas coordinates
    // so that the hatches of neighbouring boxes line up: 2 down to the right, 3 up to the right,
    // 4 both (their gap x sqrt(2), rounded), 5 vertical, 6 horizontal, 7 both; any other code,
    // a gap below 1 or an empty box draws nothing. Diagonals run past the right edge: the caller
    // clips.
    static void drawHatch(plat::gfx::Canvas& canvas, const TRect& box, int32_t hatch, int32_t gap);
    // The box cross-hatched in `colour` over `backColour`; the brush is left solid.
    static void NullFill(plat::gfx::Canvas& canvas, const TRect& box, TColor colour,
                         TColor backColour);
    // The pale blue cross-hatch of empty areas.
    static void NullFill(plat::gfx::Canvas& canvas, const TRect& box);
    static void PaleFill(plat::gfx::Canvas& canvas, const TRect& box);
    // A white page with a soft shadow on a hatched background.
    static void drawPage(plat::gfx::Canvas& canvas, const TRect& viewbox, const TRect& page);

    // ---- scale bar and texts
    // A scale bar whose left end is at (x, y), at most about maxwidth pixels long, for the map
    // scale 1 : scale; labels in metres and kilometres, or in degrees with isLL. Answers its
    // length in pixels.
    static int32_t DrawMiniScaleBar(plat::gfx::Canvas& canvas, int32_t x, int32_t y,
                                    int32_t maxwidth, double scale, bool isLL = false);
    [[nodiscard]] static int32_t TextWidthBracket(plat::gfx::Canvas& canvas,
                                                  const std::string& value,
                                                  const std::string& bracketvalue);
    // value + "  [" in the font colour, bracketvalue in blue, "]" in the font colour; centred
    // on x as a whole when the canvas's alignment is centred.
    static void TextOutBracket(plat::gfx::Canvas& canvas, int32_t x, int32_t y,
                               const std::string& value, const std::string& bracketvalue);
    // The font height whose capitals are about h pixels high.
    static void setTextHeight(plat::gfx::Canvas& canvas, int32_t h);
    static void textOut(plat::gfx::Canvas& canvas, int32_t x, int32_t y, const std::string& s);
    // Pieces split at carriage returns and "|", each |font height| below the last.
    static void textOutMultiline(plat::gfx::Canvas& canvas, int32_t x, int32_t y,
                                 const std::string& s);
    // One UTF-16 code unit in the font, background transparent (left so); the font name is put
    // back.
    static void CharOut(plat::gfx::Canvas& canvas, const std::string& fontname, int32_t x,
                        int32_t y, char16_t code);
    static void CharOut(plat::gfx::Canvas& canvas, int32_t x, int32_t y, char16_t code);

    // ---- fitting into boxes
    // The fit rule: with W x H the box and w x h the picture, the full height when
    // W / H >= w / h (fitted width round(w x H / h), margins (W - fitted width) div 2), else the
    // full width. False (and an empty fit at the box's top-left) when any size is 0 or less.
    [[nodiscard]] static bool fitBox(const TRect& box, int32_t w, int32_t h, TboxFit& fit);
    // The top-left sourceWidth x sourceHeight of the bitmap stretched (source copy, the stretch
    // mode given, else HALFTONE) into the fitted rectangle; the margins are filled with the
    // canvas's brush when wider than 0; `used` = the fitted rectangle.
    void BitmapToBox(plat::gfx::Canvas& canvas, const plat::gfx::Bitmap& bitmap, const TRect& box,
                     TRect& used, int32_t sourceWidth, int32_t sourceHeight, int stretchMode);
    void BitmapToBox(plat::gfx::Canvas& canvas, const plat::gfx::Bitmap& bitmap, const TRect& box,
                     TRect& used, int32_t sourceWidth, int32_t sourceHeight);
    void BitmapToBox(plat::gfx::Canvas& canvas, const plat::gfx::Bitmap& bitmap, const TRect& box,
                     TRect& used);
    void BitmapToBox(plat::gfx::Canvas& canvas, const plat::gfx::Bitmap& bitmap, const TRect& box);
    void BitmapToBox(plat::gfx::Canvas& canvas, const plat::gfx::Bitmap& bitmap, const TRect& box,
                     int32_t sourceWidth, int32_t sourceHeight);
    // Through `bbm` at the fitted size, its pixels of transparentColour left out when that is 0
    // or more; no margins are filled.
    void BitmapToBox(plat::gfx::Canvas& canvas, const plat::gfx::Bitmap& bitmap, const TRect& box,
                     TColor transparentColour);
    // throughWork: through `bbm` with no transparent colour; otherwise the plain form.
    void BitmapToBox(plat::gfx::Canvas& canvas, const plat::gfx::Bitmap& bitmap, const TRect& box,
                     bool throughWork);
    // From a raw bitmap's device context, through `bbm`.
    void BitmapToBox(plat::gfx::Canvas& canvas, Tbm24& raw, const TRect& box);
    // `stripBM` takes the graphic's size, the transparent colour, and the graphic; then it is
    // fitted as BitmapToBox with that transparent colour.
    void GraphicToBox(plat::gfx::Canvas& canvas, const plat::gfx::Bitmap& graphic, const TRect& box,
                      TColor transparentColour);
    // `stripBM` takes the fitted size and the graphic stretched into it (HALFTONE); then it is
    // fitted with the margins filled.
    void GraphicToBox(plat::gfx::Canvas& canvas, const plat::gfx::Bitmap& graphic,
                      const TRect& box);
    // Fits by the metafile's size in 0.01 mm, fills the margins with the current brush unless
    // noMargins; used = (left + ox, top + oy, right - ox, bottom - oy). The metafile is played
    // into `used`, or, when the current monitor's scale factor is not 1, into `used` with its
    // width and height multiplied by that factor (rounded) from the same left and top; `used`
    // itself is answered unscaled. An empty metafile or box draws nothing; records that could
    // not be played are written to the program log.
    static void MetafileToBox(plat::gfx::Canvas& canvas, const plat::gfx::Metafile& metafile,
                              const TRect& box, bool noMargins, TRect& used);
    static void MetafileToBox(plat::gfx::Canvas& canvas, const plat::gfx::Metafile& metafile,
                              const TRect& box, TRect& used);

    // ---- shapes
    // An anti-aliased ellipse in the canvas's pen and brush, drawn at twice the size on `ebm`
    // and shrunk back with HALFTONE.
    void Ellipse(plat::gfx::Canvas& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // Rings of the points (ringCounts: the number of points of each ring): a poly-polyline or
    // poly-polygon with more than one ring, else one polyline or polygon of all points.
    static void polyline(plat::gfx::Canvas& canvas, const Tpoints& points,
                         const TiList& ringCounts);
    static void polygon(plat::gfx::Canvas& canvas, const Tpoints& points, const TiList& ringCounts);
    static void polyline(plat::gfx::DC& dc, const Tpoints& points, const TiList& ringCounts);
    static void polygon(plat::gfx::DC& dc, const Tpoints& points, const TiList& ringCounts);
    // A translucent polygon: above 99 the plain polygon; otherwise the points' bounding box,
    // within the clip, tinted inside the polygon with the brush colour at that opacity, and the
    // rings outlined with the pen (a ring is closed only when its last point repeats the first).
    // The first form clips to the screen.
    void polygon(plat::gfx::Canvas& canvas, const Tpoints& points, const TiList& ringCounts,
                 double opacity);
    void polygon(plat::gfx::Canvas& canvas, const TRect& clip, const Tpoints& points,
                 const TiList& ringCounts, double opacity);

    // ---- partial redraws and hit tests
    // Raises os->onPartialDraw with the view's bitmap as sender when it is set, the view has a
    // bitmap and more than 500 ms passed since os->drawCnt (32-bit tick arithmetic); drawCnt
    // then takes the tick count after the handler returned.
    static void partialDraw(Tview& view);
    // Left and top inclusive, right and bottom exclusive.
    [[nodiscard]] static bool PtInRect(const TRect& rect, int32_t x, int32_t y);
    // 0 outside the rectangle grown by margin; otherwise 1 inside the rectangle itself, + 2 when
    // x < left + margin, + 4 when y < top + margin, + 8 when x > right - margin, + 16 when
    // y > bottom - margin.
    [[nodiscard]] static int32_t boxHit(const TRect& rect, int32_t x, int32_t y,
                                        int32_t margin = 3);

private:
    TcanvasBitmap& work(std::unique_ptr<TcanvasBitmap>& bm);
    void fitThroughWork(plat::gfx::Canvas& canvas, const plat::gfx::DC& source, int32_t w,
                        int32_t h, const TRect& box, TColor transparentColour);
};

// The services object's drawing helpers; nullptr until the services object made them (through
// the hooks that registerBitmapServices fills), freed with it.
extern TosDraw* osDraw;

// Fills the services object's hooks so that it makes and frees `osDraw` with its blender.
void registerBitmapServices();

} // namespace qv

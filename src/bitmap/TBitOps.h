#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
#include "platform/base/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace qv {

namespace plat::gfx {
class Bitmap;
class Canvas;
class Region;
} // namespace plat::gfx

class TcanvasBitmap;
class TtriangleTrans;
class Tview;

// Pixel operations straight on the scan lines of 24-bit (Bgr24), 8-bit (Pal8) and 1-bit (Mono1)
// platform bitmaps: single pixels, blended lines, region, rectangle, mask and polygon fills,
// whole-bitmap colour operations, the selection highlight of map objects and the placing of a
// georeferenced bitmap into a view.
//
// Per-pixel callbacks: the operation puts the pixel's position (and, where it applies, its
// colour, opacity or position along a line) into the `pending...` fields, raises the callback
// with this object as sender and reads the answer back from the same fields.
//
// Blending, written blend(old, new, x), is round(old + (new - old) x x) per byte (halves to
// even), capped at 255. Reads outside a 24-bit bitmap answer black and false; writes outside are
// ignored. The 1-bit and 8-bit accessors check nothing and are for positions known to be inside.
//
// The forms that take a storage start and a row length address row y (counted from the top) at
// storage + (height - 1 - y) x rowLength: storage is the bitmap's bottom scan line (bits() with
// stride() for a platform bitmap). A null storage start (where allowed) uses the scan lines.
class TBitOps : public TqvObject {
public:
    QV_CLASS_NAMES(TBitOps, "r_raster")

    TBitOps();
    ~TBitOps() override;
    TBitOps(const TBitOps&) = delete;
    TBitOps& operator=(const TBitOps&) = delete;

    // The bitmap of the tinted line being drawn (not owned).
    plat::gfx::Bitmap* pbm = nullptr;
    uint8_t newR = 0;
    uint8_t newG = 0;
    uint8_t newB = 0;
    double startPercent = 0;
    double endPercent = 0;
    // The probability (0 .. 1) that a pixel of a tinted line is painted; 1 paints all.
    double frequency = 1;
    plat::TNotifyEvent onSetPixel;
    plat::TNotifyEvent onCheckPixel;
    bool pendingOK = true;
    int32_t pendingx = 0;
    int32_t pendingy = 0;
    int32_t pendingOpacity = 0;
    double pendingU = 0;
    uint8_t pendingB = 0;
    uint8_t pendingG = 0;
    uint8_t pendingR = 0;
    bool pendingWhite = false;

    // The triangle transform of bittri, made on its first use.
    std::unique_ptr<TtriangleTrans> tt;

    // ---- single pixels (24-bit unless said)
    static bool getPixel(const plat::gfx::Bitmap& bm, int32_t x, int32_t y, uint8_t& r, uint8_t& g,
                         uint8_t& b);
    // Bilinear sample over (trunc x, trunc y) .. (+1, +1); neighbours outside are left out and
    // the weights of those inside renormalised; white when none is inside.
    static void getPixelD(const plat::gfx::Bitmap& bm, double x, double y, uint8_t& r, uint8_t& g,
                          uint8_t& b);
    static bool getPixel(const plat::gfx::Bitmap& bm, const uint8_t* storage,
                         std::ptrdiff_t rowLength, int32_t x, int32_t y, uint8_t& r, uint8_t& g,
                         uint8_t& b);
    static void getPixelD(const plat::gfx::Bitmap& bm, const uint8_t* storage,
                          std::ptrdiff_t rowLength, double x, double y, uint8_t& r, uint8_t& g,
                          uint8_t& b);
    static void setPixel(plat::gfx::Bitmap& bm, uint8_t* storage, std::ptrdiff_t rowLength,
                         int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b);
    static void setPixel(plat::gfx::Bitmap& bm, uint8_t* storage, std::ptrdiff_t rowLength,
                         int32_t x, int32_t y, TColor colour);
    static void setPixel(plat::gfx::Bitmap& bm, int32_t x, int32_t y, uint8_t r, uint8_t g,
                         uint8_t b);
    static void setPixel(plat::gfx::Bitmap& bm, int32_t x, int32_t y, TColor colour);
    // Copies three bytes in memory order blue, green, red.
    static void setPixel(plat::gfx::Bitmap& bm, int32_t x, int32_t y, const uint8_t* bgr);
    // 1-bit: sets (white) or clears the bit.
    static void setPixelMono(plat::gfx::Bitmap& bm, int32_t x, int32_t y, bool white);
    static bool getPixelMono(const plat::gfx::Bitmap& bm, int32_t x, int32_t y);
    static uint8_t getPixel8(const plat::gfx::Bitmap& bm, int32_t x, int32_t y);
    static void setPixelMono(plat::gfx::Bitmap& bm, uint8_t* storage, std::ptrdiff_t rowLength,
                             int32_t x, int32_t y, bool white);
    static bool getPixelMono(const plat::gfx::Bitmap& bm, const uint8_t* storage,
                             std::ptrdiff_t rowLength, int32_t x, int32_t y);
    static uint8_t getPixel8(const plat::gfx::Bitmap& bm, const uint8_t* storage,
                             std::ptrdiff_t rowLength, int32_t x, int32_t y);
    // 8-bit: 0 outside; otherwise the byte rises (falls) by one while below max (above min).
    static uint8_t incrementPixel(plat::gfx::Bitmap& bm, int32_t x, int32_t y, uint8_t max);
    static uint8_t decrementPixel(plat::gfx::Bitmap& bm, int32_t x, int32_t y, uint8_t min);
    // Blends the colour into the pixel at the percent, asking onCheckPixel first (a pendingU of 0
    // or less afterwards leaves the pixel).
    // The bytes fadePixel writes, without onCheckPixel, over each byte value for the colour at
    // the percent: blue, green and red, 256 each (out[256 x channel + value]).
    static void fadeBytes(uint8_t r, uint8_t g, uint8_t b, double percent, uint8_t* out);
    void fadePixel(plat::gfx::Bitmap& bm, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b,
                   double percent);
    void fadePixel(plat::gfx::Bitmap& bm, uint8_t* storage, std::ptrdiff_t rowLength, int32_t x,
                   int32_t y, uint8_t r, uint8_t g, uint8_t b, double percent);

    // ---- lines
    // One segment, both ends drawn; opacity 100 writes, others blend through fadePixel.
    void DrawLine(plat::gfx::Bitmap& bm, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t r,
                  uint8_t g, uint8_t b, double opacity);
    void DrawLine(plat::gfx::Bitmap& bm, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                  TColor colour, double opacity);
    void DrawLine(plat::gfx::Bitmap& bm, uint8_t* storage, std::ptrdiff_t rowLength, int32_t x1,
                  int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b,
                  double opacity);
    void DrawLine(plat::gfx::Bitmap& bm, uint8_t* storage, std::ptrdiff_t rowLength, int32_t x1,
                  int32_t y1, int32_t x2, int32_t y2, TColor colour, double opacity);
    // A polyline in the colour, each pixel offered to onCheckPixel (pendingOK false skips it).
    void DrawLine(plat::gfx::Bitmap& bm, const Tpoints& points, TColor colour);
    void tintLine(plat::gfx::Bitmap& bm, const Tpoints& points, uint8_t r, uint8_t g, uint8_t b,
                  double startPct, double endPct, double freq = 1);
    // The callback of tintLine.
    void doFadePixel(plat::TObject* sender);

    // ---- fills
    static void FillRgn(plat::gfx::Bitmap& bm, const plat::gfx::Region& rgn, TColor colour,
                        double opacity);
    static void FillRgnMono(plat::gfx::Bitmap& bm, const plat::gfx::Region& rgn, bool white);
    // Rows top .. bottom - 1 and columns left .. right - 1 inside the bitmap.
    void FillRect(plat::gfx::Bitmap& bm, const TRect& box, TColor colour, double opacity,
                  const plat::TNotifyEvent& callback = {});
    void FillMask(plat::gfx::Bitmap& bm, const plat::gfx::Bitmap& mask,
                  const std::optional<TRect>& box, const plat::TNotifyEvent& callback);
    void FillMask(plat::gfx::Bitmap& bm, const plat::gfx::Bitmap& mask,
                  const std::optional<TRect>& box, TColor colour, double opacity);
    // The box (edges included, else the whole bitmap) clamped into both bitmaps. Fill type 10
    // paints outside the mask, 11 a sparse dotted pattern ((x + y) mod 4 = 0) outside it.
    void doFillMask(plat::gfx::Bitmap& bm, const plat::gfx::Bitmap& mask,
                    const std::optional<TRect>& box, TColor colour, double opacity,
                    int32_t fillType, const plat::TNotifyEvent& callback);
    // Polygon of rings (ringCounts empty: one ring) in the colour at the opacity, with an edge of
    // that half-width in the edge colour; only where the mask bit is set when a mask is given.
    void polygon(TcanvasBitmap& bm, const Tpoints& points, const TiList& ringCounts, TColor colour,
                 double opacity, int32_t edgeWidth, TColor edgeColour, double edgeOpacity,
                 const plat::gfx::Bitmap* mask);
    void polygon(TcanvasBitmap& bm, const Tpoints& points, TColor colour, double opacity);
    void polygon(TcanvasBitmap& bm, const Tpoints& points, const TiList& ringCounts, TColor colour,
                 double opacity);
    void patternPolygon(plat::gfx::Bitmap& bm, const Tpoints& points, const TiList& ringCounts,
                        TColor colour, int32_t opacity, const plat::TNotifyEvent& callback);
    // The highlight hatch: stripes of three pixels in every ten along the diagonals.
    void doNeedPixel2(plat::TObject* sender);

    // ---- whole bitmaps
    static void adjustColours(plat::gfx::Bitmap& bm, bool makeGrey, double percent);
    static void colourToGrey(plat::gfx::Bitmap& bm);
    void colourToMono(const plat::gfx::Bitmap& bm, plat::gfx::Bitmap& mono);
    void processBitmap(plat::gfx::Bitmap& bm);
    static void merge(plat::gfx::Bitmap& base, const plat::gfx::Bitmap& top,
                      TColor transparentColour);
    static void fadePixels(plat::gfx::Bitmap& bm, const plat::gfx::Bitmap& mask, TColor colour,
                           double percent);
    static void fadePixels(plat::gfx::Bitmap& bm, const plat::gfx::Bitmap& amounts, TColor colour,
                           int32_t max, double maxPercent);
    static void fadePixels(plat::gfx::Bitmap& bm, const plat::gfx::Bitmap& second,
                           const plat::gfx::Bitmap& alpha);
    // The two-sided ramp about the zero value.
    static void fadePixels(plat::gfx::Bitmap& bm, const plat::gfx::Bitmap& values, int32_t zero,
                           int32_t min, TColor minColour, double minPercent, int32_t max,
                           TColor maxColour, double maxPercent, double zeroPercentBelow = 0,
                           double zeroPercentAbove = 0);
    static void fill8bit(plat::gfx::Bitmap& bm, uint8_t value);
    static void blend(plat::gfx::Bitmap& base, const plat::gfx::Bitmap& top, double opacity,
                      const TRect& box);
    static void revolve(plat::gfx::Bitmap& target, const plat::gfx::Bitmap& source, bool clockwise,
                        int32_t a, int32_t b);
    // A new bitmap of that height (at least 2) by area averaging; white pixels do not count.
    [[nodiscard]] static std::unique_ptr<plat::gfx::Bitmap> shrink(const plat::gfx::Bitmap& bm,
                                                                   int32_t height);

    // ---- warps
    // Triangle warp: every pixel of the target triangle (x1, y1), (x2, y2), (x3, y3) inside the
    // view box (else the whole target) and inside the target takes the source pixel at the
    // rounded image of its position under the affine map that sends each target corner to its
    // source position (s1, s2, s3); positions outside the source are left. onSetPixel, when set,
    // hears of each pixel copied. Triangles sharing an edge paint each pixel along it once.
    void bittri(plat::gfx::Bitmap& target, int32_t x1, int32_t y1, double sx1, double sy1,
                int32_t x2, int32_t y2, double sx2, double sy2, int32_t x3, int32_t y3, double sx3,
                double sy3, const plat::gfx::Bitmap& source,
                const std::optional<TRect>& viewBox = std::nullopt);
    // The source rectangle onto the quadrilateral p1 .. p4 (p1 the image of its top-left corner,
    // then clockwise) as two parallelogram blits, each clipped to its triangle: the first half
    // covers p1, p2, p4, the second p2, p3, p4. The canvas's clip region is removed afterwards.
    static void bitquad(plat::gfx::Canvas& canvas, TPoint p1, TPoint p2, TPoint p3, TPoint p4,
                        TcanvasBitmap& source);
    static void bitquad(plat::gfx::Canvas& canvas, TPoint p1, TPoint p2, TPoint p3, TPoint p4,
                        const TRect& sourceRect, TcanvasBitmap& source, bool firstHalf,
                        bool secondHalf);

    // ---- highlight and views
    // Object types 1 and 20 (point, text), 2 (line), 6 (polygon); others draw nothing.
    void highLightObject(TcanvasBitmap& bm, int32_t objectType, const Tpoints& points,
                         const TiList& ringCounts, bool flag);
    // The same on a bitmap through a canvas that draws on it.
    void highLightObject(plat::gfx::Bitmap& bm, plat::gfx::Canvas& canvas, int32_t objectType,
                         const Tpoints& points, const TiList& ringCounts, bool flag);
    // Places a bitmap whose lower-left corner lies at world (leftx, bottomy), mp metres per
    // pixel, into the view's canvas; drawn receives the target rectangle (empty when nothing).
    static void RenderBitmap(Tview& view, TcanvasBitmap& bm, double leftx, double bottomy,
                             double mp, double percent, TRect& drawn);

private:
    // The warp in progress: the pixel walk of tt reports to doTriPixel.
    plat::gfx::Bitmap* triTarget_ = nullptr;
    const plat::gfx::Bitmap* triSource_ = nullptr;
    double triS_[6] = {};
    void doTriPixel(plat::TObject* sender);
};

} // namespace qv

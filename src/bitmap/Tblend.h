#pragma once

#include "foundation/Ttrans.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
#include "platform/base/TObject.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BlitCore.h"
#include "platform/gfx/Region.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace qv::plat::gfx {
class Canvas;
class DC;
} // namespace qv::plat::gfx

namespace qv {

class TcanvasBitmap;
class TrawBitmap24;

// Drawing on a work bitmap's canvas inside a blend (PercentBlend, MaskPolygon).
using TcanvasDrawEvent = plat::Delegate<void(plat::gfx::Canvas& canvas)>;

// Puts colour over what is drawn already: constant-alpha blends of one device context or bitmap
// over another, tints of boxes and polygons towards a colour (with an optional graded edge),
// boxes turned grey, masked copies through monochrome bitmaps, feathered polygon edges, grey and
// tint palettes, regions from monochrome bitmaps, and the copy operations of the graphics layer
// cut into strips.
//
// Percentages are the opacity (0..100) of what is put over the canvas; colours are 0x00BBGGRR, and
// a negative colour given to Tint turns the box grey. Monochrome masks are Mono1 bitmaps: 0 bits
// black, 1 bits white.
//
// Strips: a transfer covers at most `maxsize` pixels per call of the graphics layer, in vertical
// strips of maxsize div h columns (at least 1). A transfer with no width or height does nothing
// and reports failure.
//
// The work bitmaps belong to the instance: main thread only, never shared between threads.
class Tblend : public plat::TObject {
public:
    QV_CLASS_NAMES(Tblend, "r_base")

    // Reads gdiBlendingAvailable (Tgradient.h) once: without it every blend reports failure.
    Tblend();
    ~Tblend() override;
    Tblend(const Tblend&) = delete;
    Tblend& operator=(const Tblend&) = delete;

    Ttrans trans;
    std::unique_ptr<TcanvasBitmap> tiny;     // 200 x 200, the tint colour
    TColor tinyColour = -2;                  // the colour tiny holds (-2: not filled yet)
    std::unique_ptr<TcanvasBitmap> temp;     // work copy of a canvas area, grown on demand
    std::unique_ptr<TcanvasBitmap> tempmask; // Mono1
    std::unique_ptr<TcanvasBitmap> tempGray; // Pal8 with the grey palette
    std::unique_ptr<TcanvasBitmap> polybm;   // made on first need
    // When set, the picture the box tint blends instead of a plain colour (not owned).
    TcanvasBitmap* customBM = nullptr;
    uint32_t maxsize = 25000000;

    // The columns of one strip for a transfer of height h (h > 0).
    [[nodiscard]] int32_t stripWidth(int32_t h) const;
    // round(|percent| x 255 / 100) with |percent| at most 100.
    [[nodiscard]] static uint8_t percentAlpha(double percent);

    // ---- blends and copies
    // The strip-wise alpha blend. Answers the last result of the graphics layer (1 or 0), 0
    // without blending or when a call raised.
    int32_t AlphaBlend(plat::gfx::DC& target, int32_t x, int32_t y, int32_t w, int32_t h,
                       const plat::gfx::DC& source, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                       const plat::gfx::BLENDFUNCTION& blend);
    // The source rectangle over the target rectangle at the percent (constant alpha, no
    // per-pixel alpha).
    bool PercentBlend(plat::gfx::DC& target, int32_t x, int32_t y, int32_t w, int32_t h,
                      const plat::gfx::DC& source, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                      double percent);
    // (0, 0, width, height) of the source over the same area of the target.
    bool PercentBlend(plat::gfx::Canvas& target, plat::gfx::Canvas& source, int32_t width,
                      int32_t height, double percent);
    bool PercentBlend(plat::gfx::Canvas& target, plat::gfx::Canvas& source, const TRect& box,
                      double percent);
    // The whole bitmap, or its top-left width x height, over the target at (x, y), unscaled.
    bool PercentBlend(plat::gfx::Canvas& target, const plat::gfx::Bitmap& bitmap, int32_t x,
                      int32_t y, double percent);
    bool PercentBlend(plat::gfx::Canvas& target, const plat::gfx::Bitmap& bitmap, int32_t x,
                      int32_t y, int32_t width, int32_t height, double percent);
    // Masked blend: the source area of the box's size at (sourceX, sourceY) blended over the
    // target box, kept where the mask is white (black with invertMask). The mask lies in target
    // canvas coordinates. Without a mask the plain blend (through grey with grayscale).
    bool PercentBlend(plat::gfx::Canvas& target, plat::gfx::Canvas& source, const TRect& box,
                      double percent, int32_t sourceX, int32_t sourceY,
                      const plat::gfx::Bitmap* mask, bool invertMask = false,
                      bool grayscale = false);
    bool PercentBlend(plat::gfx::Canvas& target, const plat::gfx::Bitmap& bitmap, int32_t x,
                      int32_t y, int32_t width, int32_t height, double percent,
                      const plat::gfx::Bitmap* mask);
    // Translucent drawing: `temp` takes a copy of the target's (0, 0, width, height), onDraw
    // draws on temp's canvas, and temp is blended back over the target at the percent. Pending
    // messages are handled before and after.
    bool PercentBlend(plat::gfx::Canvas& target, int32_t width, int32_t height, double percent,
                      const TcanvasDrawEvent& onDraw);
    // The strip-wise blend of a 32-bit premultiplied source with its own alpha.
    int32_t Blend32(plat::gfx::DC& target, int32_t x, int32_t y, int32_t w, int32_t h,
                    const plat::gfx::DC& source, int32_t sx, int32_t sy, int32_t sw, int32_t sh);
    // Strip-wise copies; each answers whether every strip succeeded. BitBlt sets the HALFTONE
    // stretch mode on the target first.
    bool BitBlt(plat::gfx::DC& target, int32_t x, int32_t y, int32_t w, int32_t h,
                const plat::gfx::DC& source, int32_t sx, int32_t sy, uint32_t rop);
    bool CopyRect(plat::gfx::DC& target, const plat::gfx::DC& source, const TRect& targetBox,
                  int32_t sx, int32_t sy);
    // HALFTONE when shrinking (w < sw), else COLORONCOLOR.
    void StretchBlt(plat::gfx::DC& target, int32_t x, int32_t y, int32_t w, int32_t h,
                    const plat::gfx::DC& source, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                    uint32_t rop);
    // Sets the stretch mode (with HALFTONE also the brush origin (0, 0)). Each strip writes its
    // own target columns with the pixels the whole transfer gives them, so strips meet without a
    // seam whatever the ratio.
    bool StretchBlt(plat::gfx::DC& target, int32_t x, int32_t y, int32_t w, int32_t h,
                    const plat::gfx::DC& source, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                    uint32_t rop, int stretchMode);
    bool MaskBlt(plat::gfx::DC& target, int32_t x, int32_t y, int32_t w, int32_t h,
                 const plat::gfx::DC& source, int32_t sx, int32_t sy, const plat::gfx::Bitmap* mask,
                 int32_t maskX, int32_t maskY, uint32_t rop);
    // The source rectangle onto the parallelogram of the first three corners; false with fewer.
    bool PlgBlt(plat::gfx::DC& target, const Tpoints& corners, const plat::gfx::DC& source,
                int32_t sx, int32_t sy, int32_t sw, int32_t sh, const plat::gfx::Bitmap* mask,
                int32_t maskX, int32_t maskY);

    // ---- tints
    // The box tint. The box is put in order first; nothing for a width below 1 or no height.
    // A colour below 0 turns each pixel of the box grey, g = (red + green + blue) div 3, lighter
    // by percent: g + round(percent x (255 - g) / 100), at most 255. Otherwise `customBM` (its
    // top-left box-sized area) or `tiny` in the colour is stretched over the box at the percent.
    void Tint(plat::gfx::Canvas& canvas, TRect box, TColor colour, double percent);
    // The polygon tint without an edge.
    void Tint(plat::gfx::Canvas& canvas, const TRect& box, const Tpoints& points,
              const TiList& ringCounts, TColor colour, double percent);
    // The polygon tint: the box's part inside the polygon (the first sum-of-ring-counts points)
    // is tinted; with an edge colour and an edge width of 2 or more the rings are stroked in a
    // band of that width, graded from the edge colour into the fill colour when `graded`.
    // Nothing for 3 points or fewer or no ring counts.
    void Tint(plat::gfx::Canvas& canvas, const TRect& box, const Tpoints& points,
              const TiList& ringCounts, TColor colour, TColor edgeColour, int32_t edgeWidth,
              bool graded, double percent);
    // The masked box tint: the tinted box (at percent 100 the plain colour) is copied where the
    // mask is black and the canvas stays where it is white (the other way round with invert).
    // Mask pixel (origin.x + i, origin.y + j) goes with canvas pixel (box.left + i,
    // box.top + j); the origin is the box's top-left corner unless given, so that the mask lies
    // in canvas coordinates. Without a mask the plain box tint.
    void Tint(plat::gfx::Canvas& canvas, const TRect& box, TColor colour, double percent,
              const plat::gfx::Bitmap* mask, bool invert,
              std::optional<TPoint> maskOrigin = std::nullopt);
    // (0, 0, width, height) tinted (at percent 100 the plain colour) where the mask, placed at
    // (0, 0), is white (black with invert).
    void Tint(plat::gfx::Canvas& canvas, int32_t width, int32_t height, TColor colour,
              double percent, const plat::gfx::Bitmap* mask, bool invert = false);
    // The box in the colour where the monochrome bitmap (in canvas coordinates) is black.
    void MonoAsColour(plat::gfx::Canvas& canvas, const TRect& box, TColor colour,
                      const plat::gfx::Bitmap& mono);
    // For each pixel of the area that the grey bitmap covers (Pal8, or the first byte of a Bgr24
    // pixel), with g its level: 0 leaves the pixel, otherwise each channel c becomes
    // round((colour channel - c) x g / 256 x opacity / 100 + c).
    void Texture(TrawBitmap24& target24, const plat::gfx::Bitmap& grey, TColor colour,
                 double opacity, int32_t x, int32_t y, int32_t width, int32_t height);
    void Texture(plat::gfx::Canvas& target, const plat::gfx::Bitmap& grey, TColor colour,
                 double opacity, int32_t x, int32_t y, int32_t width, int32_t height);

    // ---- masks
    // The picture stretched into the box where the mask (the picture's size) is black; the
    // canvas stays where it is white. False when a step failed.
    bool MaskDraw(plat::gfx::Canvas& target, const TRect& box, const plat::gfx::Bitmap& picture,
                  const plat::gfx::Bitmap& mask);
    // The picture without its pixels of the colour.
    bool ColourMaskDraw(plat::gfx::Canvas& canvas, const TRect& box,
                        const plat::gfx::Bitmap& picture, TColor colour);
    bool WhiteMaskDraw(plat::gfx::Canvas& canvas, const TRect& box,
                       const plat::gfx::Bitmap& picture);
    // The picture's pixels that are not white copied, or with useBrush combined with the canvas
    // brush (source AND brush).
    void WhiteMaskDraw(plat::gfx::Canvas& canvas, const TRect& box,
                       const plat::gfx::Bitmap& picture, bool useBrush);
    // A band of bandWidth pixels along the inside of the polygon's edge, fading from the colour
    // at the edge into the canvas over `steps` steps; nothing changes outside the polygon.
    void FeatherEdge(plat::gfx::Canvas& canvas, int32_t width, int32_t height,
                     const Tpoints& points, const TiList& ringCounts, TColor colour,
                     int32_t bandWidth, double percent, int32_t steps);
    // onWantDraw draws on a copy of the canvas, which is blended over the canvas at the percent
    // inside the polygon only.
    void MaskPolygon(plat::gfx::Canvas& canvas, int32_t width, int32_t height,
                     const Tpoints& points, const TiList& ringCounts, double percent,
                     const TcanvasDrawEvent& onWantDraw);

    // ---- palettes and regions
    // 256 entries, entry i = (i, i, i).
    [[nodiscard]] static std::vector<plat::gfx::RGBQuad> graypalette();
    // Entry i: each channel round(i / 255 x (255 - black channel) + black channel), a ramp from
    // the colour at 0 to white at 255.
    [[nodiscard]] static std::vector<plat::gfx::RGBQuad>
    tintPalette(uint8_t blackRed, uint8_t blackGreen, uint8_t blackBlue);
    // The mono bitmap becomes the colour bitmap's size, white where it has the colour and black
    // elsewhere.
    static void ColourToMono(const plat::gfx::Bitmap& colourBitmap, plat::gfx::Bitmap& mono,
                             TColor colour);
    // The set (white) pixels of a Mono1 bitmap: each run from column a to the first clear
    // column e of a row gives (a, row, e, row + 1), or with `overlapping` (a, row, e + 1,
    // row + 2). None when no pixel is set (or the bitmap is not Mono1).
    [[nodiscard]] static std::optional<plat::gfx::Region> MaskToRgn(const plat::gfx::Bitmap& mono,
                                                                    bool overlapping);

private:
    bool available_ = false;

    // Runs call(offset, stripColumns) over the strips of a w x h transfer while it succeeds.
    template <class Call> bool eachStrip(int32_t w, int32_t h, Call call) const;
    // The strips of a stretching transfer to the target rectangle (x, y, w, h): call() makes the
    // whole transfer each time, with the target's clip narrowed to the strip's columns, so that
    // every pixel comes from the mapping of the whole rectangle.
    template <class Call>
    bool eachClippedStrip(plat::gfx::DC& target, int32_t x, int32_t y, int32_t w, int32_t h,
                          Call call) const;
    // temp AND mask, target AND NOT mask, then target OR temp: temp's top-left box-sized area put
    // onto the target box where the mask is white (black with invert).
    bool maskCombine(plat::gfx::DC& target, const TRect& box, const plat::gfx::Bitmap& mask,
                     bool invert);
    // Source area into tempGray through the grey palette and back into `into` at (0, 0).
    void throughGrey(const plat::gfx::DC& source, int32_t sx, int32_t sy, int32_t w, int32_t h,
                     TcanvasBitmap& into);
    void polygonMask(int32_t width, int32_t height, const Tpoints& points,
                     const TiList& ringCounts);
    // The same, with only `used` (the part a caller reads) cleared before the rings are drawn,
    // so that a small polygon on a large surface costs its own size; the mask may be left
    // larger than width x height.
    void polygonMask(int32_t width, int32_t height, const TRect& used, const Tpoints& points,
                     const TiList& ringCounts);
    void greyTint(plat::gfx::Canvas& canvas, const TRect& box, double percent);
    // The masked box tint straight into the target, where its DC allows: true when drawn,
    // false (nothing drawn) when the general steps are needed.
    bool blendDirect(plat::gfx::DC& target, const TRect& box, TColor colour, double percent,
                     const plat::gfx::Bitmap& mask, bool invert, TPoint origin);
};

} // namespace qv

#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
#include "platform/base/Geometry.h"
#include "platform/base/TObject.h"

#include <cstdint>
#include <memory>
#include <span>

namespace qv {

namespace plat::gfx {
class Bitmap;
class Canvas;
class DC;
} // namespace plat::gfx

class Tbm24;

// The look of a raster layer: opacity and intensity inside and outside a mask, grey or tinted
// rendering, white made transparent.
struct maskRec {
    int32_t opacity = 100;
    int32_t intensity = 100;
    int32_t outerOpacity = 100;
    int32_t outerIntensity = 100;
    bool grey = false;
    bool outergrey = false;
    int32_t monoColour = 0;
    int32_t outMonoColour = 0;
    bool whiteIsTransparent = false;
    // A rendered vector layer: not lightened while no mask is in use.
    bool isVector = false;
    uint8_t whiteLimit = 250;
};

// The mask settings that every pixel of a smoothed drawing passes through. The mask itself is a
// 1-bit bitmap (set pixels inside) or, when onPixel is set, the caller's own test.
class TmaskBase : public plat::TObject {
public:
    QV_CLASS_NAMES(TmaskBase, "r_bmSmooth")

    TmaskBase();

    const uint8_t* pt0 = nullptr;
    int32_t rowL = 0;
    TRect target;
    plat::gfx::Bitmap* fmono = nullptr;
    int32_t mr = -1;
    int32_t mg = -1;
    int32_t mb = -1;
    int32_t mor = -1;
    int32_t mog = -1;
    int32_t mob = -1;
    // Mask test by the caller: reads pendingCol and pendingRow, answers pendingWhite (inside).
    plat::TNotifyEvent onPixel;
    int32_t pendingCol = 0;
    int32_t pendingRow = 0;
    bool pendingWhite = false;
    maskRec m;
    // Its left and top are subtracted from target coordinates before the mask test.
    TRect viewBox;

    // The defaults (isVector is left as it is).
    static void clear(maskRec& r);
    void clear();
    [[nodiscard]] bool maskUsed() const;
    // Splits the tint colours into their channels (-1 each for a colour of 0 or less).
    void start();
    [[nodiscard]] plat::gfx::Bitmap* mono() const { return fmono; }
    // A Mono1 bitmap or none.
    void setMono(plat::gfx::Bitmap* value);
    // Inside the mask. Without a mask everything is inside; outside the mask bitmap is outside.
    [[nodiscard]] bool isWhite(int32_t col, int32_t row);
    // Applies the settings to the pixel (r, g, b) over the background (R, G, B).
    void ProcessPixel(int32_t col, int32_t row, uint8_t R, uint8_t G, uint8_t B, uint8_t& r,
                      uint8_t& g, uint8_t& b);
};

// Draws a source picture (a platform bitmap, or top-down raw 24-bit rows) into a target
// rectangle of a canvas or a 24-bit bitmap, scaled to the rectangle and passed through the mask
// settings. Equal sizes copy; shrinking and modest enlargement use halftone stretching; an
// enlargement beyond multiplyLimit of a 24-bit source uses bilinear resampling without a
// half-pixel offset.
//
// Only the part of the target inside the drawing surface (the base bitmap, else the canvas's
// visible area) is computed and written, and the source is read at the matching offset, so no
// drawing reads or writes outside either bitmap.
class TbmSmooth : public TqvObject {
public:
    QV_CLASS_NAMES(TbmSmooth, "r_bmSmooth")

    TbmSmooth();
    ~TbmSmooth() override;

    std::unique_ptr<TmaskBase> fmask;
    // The work bitmap; it only grows.
    std::unique_ptr<plat::gfx::Bitmap> temp2;
    double multiplyLimit = 1.0;
    // When set, the bitmap forms paint on it instead of on the target bitmap.
    plat::gfx::Canvas* suppliedCanvas = nullptr;

    [[nodiscard]] TmaskBase& mask() { return *fmask; }

    void Draw(plat::gfx::Canvas& canvas, TRect target, plat::gfx::Bitmap& source, int32_t sw,
              int32_t sh);
    void Draw(plat::gfx::Bitmap& targetBm, TRect target, plat::gfx::Bitmap& source, int32_t sw,
              int32_t sh);
    // Raw rows: top-down, rowLen bytes apart, 3 bytes per pixel (blue, green, red); refused when
    // the span is too short for sh rows of sw pixels.
    void Draw(plat::gfx::Bitmap& targetBm, TRect target, std::span<const uint8_t> rows,
              int32_t rowLen, int32_t sw, int32_t sh);
    void Draw(Tbm24& targetBm, TRect target, std::span<const uint8_t> rows, int32_t rowLen,
              int32_t sw, int32_t sh);
    // Overlays of a picture onto a base, through the mask; the part outside the base is left out.
    void Draw(plat::gfx::Bitmap& base, plat::gfx::Bitmap& picture);
    void Draw(plat::gfx::Bitmap& base, plat::gfx::Bitmap& picture, int32_t left, int32_t top);

    void doDraw(plat::gfx::DC* dc, plat::gfx::Bitmap* base, TRect target, plat::gfx::Bitmap* source,
                std::span<const uint8_t> rows, int32_t rowLen, int32_t sw, int32_t sh);

    // Fades the pixels of the rectangle (both edges included) inside the bitmap towards the
    // colour: each byte round(old + (colour - old) x percent / 100).
    static void FadeRect(plat::gfx::Bitmap& bm, TRect rect, int32_t colour, double percent);

private:
    void growTemp(int32_t w, int32_t h);
    void applyFade(plat::gfx::DC* dc, plat::gfx::Bitmap* base, TRect vis);
};

} // namespace qv

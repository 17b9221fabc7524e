#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"
#include "platform/gfx/Bitmap.h"

#include <cstdint>
#include <memory>

namespace qv::plat::gfx {
class Canvas;
class DC;
} // namespace qv::plat::gfx

namespace qv {

// A platform bitmap with its own device context and canvas, as the class library's bitmap
// carries them: the work bitmaps of the drawing helpers and of the blender. The device context
// and the canvas live as long as the object; a size change keeps them (the pixels become zero
// bytes, black) and keeps the pen, brush and font.
//
// `transparent` and `transparentColour` say how drawTo puts the bitmap on another canvas.
class TcanvasBitmap : public plat::TObject {
public:
    QV_CLASS_NAMES(TcanvasBitmap, "r_base")

    explicit TcanvasBitmap(plat::gfx::PixelFormat format = plat::gfx::PixelFormat::Bgr24);
    TcanvasBitmap(int32_t width, int32_t height,
                  plat::gfx::PixelFormat format = plat::gfx::PixelFormat::Bgr24);
    ~TcanvasBitmap() override;
    TcanvasBitmap(const TcanvasBitmap&) = delete;
    TcanvasBitmap& operator=(const TcanvasBitmap&) = delete;

    bool transparent = false;
    TColor transparentColour = 0;

    [[nodiscard]] int32_t width() const { return bm_.width(); }
    [[nodiscard]] int32_t height() const { return bm_.height(); }
    [[nodiscard]] plat::gfx::Bitmap& bitmap() { return bm_; }
    [[nodiscard]] const plat::gfx::Bitmap& bitmap() const { return bm_; }
    [[nodiscard]] plat::gfx::DC& dc() { return *dc_; }
    [[nodiscard]] const plat::gfx::DC& dc() const { return *dc_; }
    [[nodiscard]] plat::gfx::Canvas& canvas() { return *cv_; }

    // A negative size counts as 0. Nothing happens when the size is already so.
    void setSize(int32_t width, int32_t height);
    // Grows to at least that size, never shrinks (the pixels are lost when it grows).
    void grow(int32_t width, int32_t height);
    // Every pixel in the colour (through the palette for Mono1 and Pal8).
    void fill(TColor colour);
    // Draws the whole bitmap at (x, y) on the canvas: with the canvas's draw, or, when
    // `transparent`, leaving out the pixels of transparentColour.
    void drawTo(plat::gfx::Canvas& target, int32_t x, int32_t y);

private:
    plat::gfx::Bitmap bm_;
    std::unique_ptr<plat::gfx::DC> dc_;
    std::unique_ptr<plat::gfx::Canvas> cv_;
};

} // namespace qv

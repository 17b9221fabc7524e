/*
 * Keeps an off-screen bitmap, a device context selected onto it and a canvas drawing through that
 * context in step, alongside small helpers for reaching device contexts and pumping messages.
 * Resizing and destruction both detach before they change anything.
 */
#include "bitmap/TcanvasBitmap.h"

#include "bitmap/drawing_p.h"

#include "platform/gfx/Brush.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/ui/Application.h"

#include <algorithm>
#include <stdexcept>

namespace qv {

using namespace plat::gfx;

namespace drawing_detail {

DC& dcOf(Canvas& canvas) {
    DC* dc = canvas.handle();
    if (!dc)
        throw std::logic_error("Canvas does not allow drawing");
    return *dc;
}

DC readerOf(const Bitmap& bitmap) {
    // The device context only reads the bitmap.
    return DC(const_cast<Bitmap*>(&bitmap));
}

// Does nothing without an application object, so callers need no check of their own.
void processMessages() {
    if (plat::ui::hasApplication())
        plat::ui::application().processMessages();
}

} // namespace drawing_detail

TcanvasBitmap::TcanvasBitmap(PixelFormat format) : TcanvasBitmap(0, 0, format) {}

// The context takes the address of bm_ and the canvas that of the context, so they must be built
// in this order. Negative sizes become 0.
TcanvasBitmap::TcanvasBitmap(int32_t width, int32_t height, PixelFormat format)
    : bm_(std::max(0, width), std::max(0, height), format), dc_(std::make_unique<DC>(&bm_)),
      cv_(std::make_unique<Canvas>(dc_.get())) {}

TcanvasBitmap::~TcanvasBitmap() {
    // Detaches the canvas while the context still exists.
    cv_->setHandle(nullptr);
}

void TcanvasBitmap::setSize(int32_t width, int32_t height) {
    width = std::max(0, width);
    height = std::max(0, height);
    if (width == bm_.width() && height == bm_.height())
        return;
    // The context must let go of the bitmap while it is resized, then select it again.
    dc_->selectBitmap(nullptr);
    bm_.resize(width, height, bm_.format());
    dc_->selectBitmap(&bm_);
}

void TcanvasBitmap::grow(int32_t width, int32_t height) {
    // Neither side shrinks: 100 x 50 grown to 80 x 70 becomes 100 x 70.
    if (width > bm_.width() || height > bm_.height())
        setSize(std::max(width, bm_.width()), std::max(height, bm_.height()));
}

void TcanvasBitmap::fill(TColor colour) {
    if (!bm_.empty())
        dc_->fillRect(TRect{0, 0, bm_.width(), bm_.height()}, Brush::solid(colour));
}

void TcanvasBitmap::drawTo(Canvas& target, int32_t x, int32_t y) {
    if (bm_.empty())
        return;
    if (!transparent) {
        target.draw(x, y, bm_);
        return;
    }
    // Pixels matching transparentColour leave the target unchanged; a target without a handle is
    // skipped.
    if (DC* t = target.handle())
        t->transparentBlt(x, y, bm_.width(), bm_.height(), dc_.get(), 0, 0, bm_.width(),
                          bm_.height(), transparentColour);
}

} // namespace qv

/*
 * Keeps bitmaps at one common size and paints them whole or with one colour left out. addMasked
 * brings each source to the list's size, which lets draw walk width by height without checking the
 * bitmap's extent.
 */
#include "platform/ui/ImageList.h"

#include "platform/gfx/Canvas.h"

namespace qv::plat::ui {

int32_t TImageList::addMasked(const gfx::Bitmap& image, int32_t maskColour) {
    Image im{gfx::Bitmap(width_, height_, gfx::PixelFormat::Bgr24), maskColour};
    for (int32_t y = 0; y < height_; ++y)
        for (int32_t x = 0; x < width_; ++x) {
            // Outside the source the mask colour stands in. Without a mask that is -1, which is no
            // colour, so 0 is stored: a 10 by 10 image in a 16 by 16 list gets a black edge that
            // is drawn.
            const int32_t c = image.inside(x, y) ? image.pixel(x, y) : maskColour;
            im.bits.setPixel(x, y, c < 0 ? 0 : c);
        }
    if (maskColour >= 0) // padding stays undrawn
        for (int32_t y = 0; y < height_; ++y)
            for (int32_t x = 0; x < width_; ++x)
                if (!image.inside(x, y))
                    im.bits.setPixel(x, y, maskColour);
    images_.push_back(std::move(im));
    return count() - 1;
}

void TImageList::draw(gfx::Canvas& canvas, int32_t x, int32_t y, int32_t index) const {
    if (index < 0 || index >= count())
        return;
    const Image& im = images_[static_cast<std::size_t>(index)];
    if (im.mask < 0) {
        canvas.draw(x, y, im.bits);
        return;
    }
    for (int32_t py = 0; py < height_; ++py)
        for (int32_t px = 0; px < width_; ++px) {
            const int32_t c = im.bits.pixel(px, py);
            // The match is exact, so a shade even one step off the mask is painted.
            if (c != im.mask)
                canvas.setPixels(x + px, y + py, c);
        }
}

} // namespace qv::plat::ui

#pragma once

#include "platform/gfx/Bitmap.h"

#include <cstdint>
#include <vector>

namespace qv::plat::gfx {
class Canvas;
}

namespace qv::plat::ui {

// Small images of one size, each with the colour that stands for "no pixel" (its mask), drawn
// by the tree view and the list view beside their texts.
class TImageList {
public:
    TImageList(int32_t width, int32_t height) : width_(width), height_(height) {}

    [[nodiscard]] int32_t width() const { return width_; }
    [[nodiscard]] int32_t height() const { return height_; }
    [[nodiscard]] int32_t count() const { return static_cast<int32_t>(images_.size()); }

    // Adds an image (cut or padded to the list's size); pixels of `maskColour` (0x00BBGGRR)
    // are left undrawn, -1 draws every pixel. Returns its index.
    int32_t addMasked(const gfx::Bitmap& image, int32_t maskColour);
    // An index outside the list draws nothing.
    void draw(gfx::Canvas& canvas, int32_t x, int32_t y, int32_t index) const;

private:
    struct Image {
        gfx::Bitmap bits;
        int32_t mask;
    };
    int32_t width_;
    int32_t height_;
    std::vector<Image> images_;
};

} // namespace qv::plat::ui

#pragma once

// Helpers of the page drawing tests: the font registry for a test's lifetime (alone or with the
// styles fixture), and a white sheet
// with a canvas whose ink can be found.

#include "foundation/TfontMan.h"
#include "foundation/r_Font.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "styles/StylesFixture.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {

// Installs a font registry of the given faces as `fontman`; the one before comes back after.
class ScopedFonts {
public:
    explicit ScopedFonts(const std::vector<std::string>& faces = {"Arial"})
        : fonts_(std::make_unique<TfontMan>(faces)), kept_(fontman) {
        fontman = fonts_.get();
    }
    ~ScopedFonts() { fontman = kept_; }
    ScopedFonts(const ScopedFonts&) = delete;
    ScopedFonts& operator=(const ScopedFonts&) = delete;

private:
    std::unique_ptr<TfontMan> fonts_;
    TfontMan* kept_;
};

// The styles fixture with the Arial font registry installed for each test.
class StylesWithFonts : public StylesFixture {
protected:
    void SetUp() override {
        StylesFixture::SetUp();
        fonts = std::make_unique<ScopedFonts>();
    }
    void TearDown() override {
        fonts.reset();
        StylesFixture::TearDown();
    }
    std::unique_ptr<ScopedFonts> fonts;
};

// A white 24-bit sheet with a canvas.
struct InkSheet {
    plat::gfx::Bitmap bm;
    plat::gfx::DC dc{&bm};
    plat::gfx::Canvas canvas{&dc};
    InkSheet(int32_t w, int32_t h) : bm(w, h, plat::gfx::PixelFormat::Bgr24), dc(&bm), canvas(&dc) {
        bm.fillBytes(0xFF);
    }
    // The box of the pixels that are not white within `in` (right and bottom inclusive); left
    // above right when there are none.
    [[nodiscard]] plat::TRect ink(plat::TRect in = {0, 0, INT_MAX, INT_MAX}) const {
        plat::TRect r{bm.width(), bm.height(), -1, -1};
        for (int32_t y = std::max(0, in.top); y < std::min(bm.height(), in.bottom); ++y)
            for (int32_t x = std::max(0, in.left); x < std::min(bm.width(), in.right); ++x)
                if (bm.pixel(x, y) != 0xFFFFFF) {
                    r.left = std::min(r.left, x);
                    r.top = std::min(r.top, y);
                    r.right = std::max(r.right, x);
                    r.bottom = std::max(r.bottom, y);
                }
        return r;
    }
};

} // namespace qv::test

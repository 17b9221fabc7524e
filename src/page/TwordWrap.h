#pragma once

#include "foundation/TqvObject.h"
#include "platform/base/Geometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv::plat::gfx {
class Canvas;
}

namespace qv {

using plat::TRect;

// The word-wrapping layout of the page's plain texts: a text whose "|" marks are line breaks,
// laid out in one font into a box's width from its top, each paragraph cut into words at single
// spaces. Line pitch: the font's size in whole points x linespacing; the last paragraph ends at
// the bottom of its letters (the font's visual letter height) so the text's height is what ink
// it takes. Horizontal justification 0 left, 6 centre, 2 right, 32 both edges.
class TwordWrap : public TqvObject {
public:
    QV_CLASS_NAMES(TwordWrap, "r_text")

    struct Tword {
        std::string text;
        int32_t width = 0;
    };

    int32_t fheight = 0;
    std::vector<Tword> list;
    std::vector<std::string> a;
    // The token callback; the text goes through key.
    plat::TNotifyEvent onDetoken;
    int32_t hjustify = 0;
    double linespacing = 1.4;
    int32_t charspacing = 0;

    void Draw(plat::gfx::Canvas& canvas, const TRect& box, const std::string& text);
    [[nodiscard]] int32_t height(plat::gfx::Canvas& canvas, const TRect& box,
                                 const std::string& text);
    // Lays the text out in the box's width and draws it when `drawit`; answers the height.
    int32_t doDraw(plat::gfx::Canvas& canvas, const TRect& box, bool drawit,
                   const std::string& text);

    // The line pitch of the canvas font in pixels.
    [[nodiscard]] int32_t pitch(plat::gfx::Canvas& canvas) const;

private:
    int32_t paragraph(plat::gfx::Canvas& canvas, const TRect& box, int32_t y, bool drawit,
                      const std::string& text, bool last);
    void writeLine(plat::gfx::Canvas& canvas, const TRect& box, int32_t y, int32_t width,
                   bool lastLine, int32_t space);
};

} // namespace qv

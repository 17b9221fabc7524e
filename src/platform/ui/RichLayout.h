#pragma once

#include "platform/ui/RichEditRtf.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv::plat::gfx {
class Canvas;
}

namespace qv::plat::ui {

// The layout of a rich-text document into a width, at a resolution, for printing and page
// drawing: each line as high as its own fonts (tallest ascent over tallest descent), paragraph
// alignment, spacing before and after and line spacing shown, lines broken after spaces (a word
// wider than the width is broken between characters). Lengths of the layout are pixels at the
// resolution given; the drawing may go through any world transform, so the same layout scaled
// puts the same words on each line at every size.
class TRichLayout {
public:
    struct Run {
        int32_t from = 0; // characters of the document
        int32_t to = 0;
        int32_t x = 0;       // from the layout's left edge
        uint32_t format = 0; // into the document's formats
        bool tab = false;
    };
    struct Line {
        int32_t top = 0;
        int32_t height = 0;
        int32_t baseline = 0; // from the line's top
        std::vector<Run> runs;
    };

    // Lays `doc` out `widthTwips` wide at `dpi` pixels per inch; characters without a font take
    // `fallback`'s (its name, size and colour).
    void layout(const TRichText& doc, int32_t widthTwips, int32_t dpi,
                const TRichCharFormat& fallback);
    // Draws every line that ends within `heightTwips` (all lines when it is negative) with its
    // top left at (0, 0) of the canvas's logical space; the brush is left clear.
    void draw(gfx::Canvas& canvas, int32_t heightTwips) const;

    // The height of the laid-out text in pixels.
    [[nodiscard]] int32_t height() const { return height_; }
    [[nodiscard]] const std::vector<Line>& lines() const { return lines_; }
    // The words of each line as plain text (runs joined, tabs as spaces), for checking breaks.
    [[nodiscard]] std::vector<std::string> lineTexts() const;

private:
    void applyFormat(gfx::Canvas& c, uint32_t format) const;

    TRichCharFormat fallback_;
    int32_t dpi_ = 96;
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::vector<Line> lines_;
    std::u32string text_;
    std::vector<uint32_t> charFormat_;
    std::vector<TRichCharFormat> formats_;
};

} // namespace qv::plat::ui

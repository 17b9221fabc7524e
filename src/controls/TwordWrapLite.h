#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv::plat::gfx {
class Canvas;
}

namespace qv {

// Lays a text out character by character within a width and draws it at an offset. In the
// text, "||" is a line break (as in the program's one-line texts); a single "|" is a character.
//
// Vocabulary of the layout: a record is one character with its place and advance; a line ends
// hard at a break and soft when the next record would reach the width; a break candidate is the
// last record after which a soft end may fall (a hyphen, or a record followed by a space). At a
// soft end the layout resumes after the candidate, so the rest of the word moves down whole;
// without a candidate the overflowing record stays at the end of the line.
class TwordWrapLite : public plat::TObject {
public:
    QV_CLASS_NAMES(TwordWrapLite, "r_edit")

    struct Trec {
        // The character (a code point); 13 for a line break.
        char32_t ch = 0;
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0;
    };

    TwordWrapLite();
    ~TwordWrapLite() override;

    std::vector<Trec> a;
    // The width to lay out in, set by the owner.
    int32_t fwidth = 0;
    // The height of the laid-out text.
    int32_t fheight = 0;
    // The widest line.
    int32_t factualwid = 0;
    // Line spacing factor.
    double fspace = 1.0;
    // The canvas font is tiny: the layout is measured at ten times the size.
    bool issmall = false;
    // Measured and drawn on (borrowed; none: nothing is measured, placed or drawn).
    plat::gfx::Canvas* canvas = nullptr;
    // Start x of lines after a wrap; extra space after a line break; start x after a break.
    int32_t hangingIndent = 0;
    int32_t paraSpace = 0;
    int32_t Indent = 0;
    TColor fontColour = 0;

    void setvalue(const std::string& text);
    // The characters in order, each line break written as "||".
    [[nodiscard]] std::string getvalue() const;
    // Draws the laid-out text at the offset; a font of 3 pixels or less draws each character
    // as one pixel.
    void draw(int32_t x, int32_t y);
    void updatexy();
};

} // namespace qv

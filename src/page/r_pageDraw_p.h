#pragma once

#include "platform/gfx/Canvas.h"

// Drawing helpers shared by the page item drawers.
namespace qv::r_pageDraw {

// Sets the canvas font's bold and italic and clears its other styles.
inline void setFontStyle(plat::gfx::Canvas& canvas, bool bold, bool italic) {
    plat::gfx::TFontStyles fs{};
    if (bold)
        fs |= plat::gfx::fsBold;
    if (italic)
        fs |= plat::gfx::fsItalic;
    canvas.font().setStyle(fs);
}

} // namespace qv::r_pageDraw

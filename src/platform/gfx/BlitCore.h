#pragma once

#include "platform/base/Geometry.h"
#include "platform/gfx/GdiConst.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace qv::plat::gfx {

class Bitmap;

// Bitmap-to-bitmap transfers in device pixels: the pixel core under the DC's BitBlt, StretchBlt,
// MaskBlt, PlgBlt, AlphaBlend, GradientFill and TransparentBlt. The DC maps logical to device
// coordinates and its clip region to device rectangles, then calls these.
//
// Rules every function here keeps:
// - Rectangles are given as origin and signed extent (x, y, w, h). A positive extent covers
//   x .. x + w - 1; a negative one covers x + w + 1 .. x, as GDI normalises it: (5, 0, -3, 1)
//   covers columns 3, 4 and 5. When the signs of a source and target extent differ, that axis is
//   mirrored: the result is the exact mirror image of the unmirrored transfer.
// - Only target pixels inside the bitmap and inside the clip are written. Target pixels whose
//   source sample lies outside the source bitmap are left as they are.
// - Nearest sampling (BitBlt, COLORONCOLOR, TransparentBlt, AlphaBlend): with the source and
//   target extents S and W along an axis (both taken positive), target pixel i (0-based from the
//   target edge, before mirroring) takes source pixel floor((2i + 1) * S / (2W)): the source
//   pixel under the target pixel's centre; a centre on a pixel edge takes the pixel that starts
//   there. Equal extents copy pixel for pixel.
// - Pixel values: the ROP works on the target's own pixel values: on Mono1 the bit, on Pal8 the
//   palette index (as GDI does for palette bitmaps: source and pattern colours are first mapped
//   to the nearest index of the target palette, then the index bits are combined), on Bgr24 and
//   Bgrx32 the 24 colour bits, on Bgra32 all 32 bits (colours without alpha count as alpha 255,
//   so SRCCOPY from Bgr24 writes opaque pixels and BLACKNESS writes 0x00000000).
// - Colour conversion of the source: Mono1 to Mono1 copies the bits; colour (Pal8, Bgr24, Bgrx32,
//   Bgra32) to Mono1 gives 1 (white) for a pixel whose colour equals BlitContext::sourceBackColour
//   and 0 for all others; Mono1 to colour gives textColour for 0 and backColour for 1; colour to
//   colour goes by the colour value (Pal8 through its palette), to the nearest palette entry on a
//   Pal8 target (a Pal8 source with the same palette as the target copies its indexes).
// - Large transfers run in strips of at most blitStripPixels() target pixels (whole rows, at least
//   one row per strip). Each target pixel is computed from the global mapping, so the result does
//   not depend on the strip size. A zero width or height does nothing.
// - Every function returns false for parameters the GDI call refuses (a missing source for a ROP
//   that reads it, a mask that is not Mono1, a negative extent for AlphaBlend/TransparentBlt, ...)
//   and true otherwise, also when nothing is visible.

// The ROP3 codes (SRCCOPY ...), MAKEROP4, the stretch modes, AC_SRC_OVER/AC_SRC_ALPHA and the
// GRADIENT_FILL_* modes come from GdiConst.h with their GDI values. A ROP3's operation byte (bits
// 16..23) is the truth table over the pattern P (0xF0), source S (0xCC) and destination D (0xAA);
// the low word (GDI's parse string) is ignored here, so any code 0x00XX0000 works. A ROP4 for
// MaskBlt holds the foreground ROP3 (bits 16..23, where the mask bit is 1) and the background
// ROP3 (bits 24..31, where it is 0).

// The operation byte of a ROP3 code, and which operands it reads.
[[nodiscard]] constexpr uint8_t rop3Byte(uint32_t rop) {
    return static_cast<uint8_t>((rop >> 16) & 0xFF);
}
[[nodiscard]] constexpr bool ropUsesSource(uint32_t rop) {
    const uint32_t b = rop3Byte(rop);
    return (((b >> 2) ^ b) & 0x33u) != 0;
}
[[nodiscard]] constexpr bool ropUsesPattern(uint32_t rop) {
    const uint32_t b = rop3Byte(rop);
    return (((b >> 4) ^ b) & 0x0Fu) != 0;
}
[[nodiscard]] constexpr bool ropUsesDest(uint32_t rop) {
    const uint32_t b = rop3Byte(rop);
    return (((b >> 1) ^ b) & 0x55u) != 0;
}
// Applies the operation byte of a ROP3 to each bit of p, s and d.
[[nodiscard]] uint32_t applyRop3(uint8_t op, uint32_t p, uint32_t s, uint32_t d);

// Stretch modes (GdiConst.h): BLACKONWHITE ANDs eliminated pixels, WHITEONBLACK ORs them,
// COLORONCOLOR takes the nearest sample, HALFTONE the area average.

// AlphaBlend parameters (GDI layout).
struct BLENDFUNCTION {
    uint8_t BlendOp = AC_SRC_OVER;
    uint8_t BlendFlags = 0;
    uint8_t SourceConstantAlpha = 255;
    uint8_t AlphaFormat = 0;
};

// GradientFill parameters (GDI layout). Colour channels are 16-bit; the 8-bit value
// drawn is the high byte (0xFF00 draws 255).
using COLOR16 = uint16_t;
struct TRIVERTEX {
    int32_t x = 0;
    int32_t y = 0;
    COLOR16 Red = 0;
    COLOR16 Green = 0;
    COLOR16 Blue = 0;
    COLOR16 Alpha = 0;
};
struct GRADIENT_RECT {
    uint32_t UpperLeft = 0;
    uint32_t LowerRight = 0;
};
struct GRADIENT_TRIANGLE {
    uint32_t Vertex1 = 0;
    uint32_t Vertex2 = 0;
    uint32_t Vertex3 = 0;
};

// The brush of ROP3 codes that read the pattern.
struct BlitBrush {
    enum class Kind {
        None,    // a hollow brush: transfers whose ROP reads the pattern change nothing
        Solid,   // one colour
        Pattern, // a bitmap tiled over the target
    };
    Kind kind = Kind::None;
    // Solid: the colour 0x00BBGGRR; mapped like a pen or brush colour (nearest palette entry on
    // Pal8 and Mono1 targets).
    int32_t colour = 0;
    // Pattern: any format and size (an 8x8 bitmap for GDI's pattern and hatch brushes), borrowed.
    // Target pixel (x, y) takes pattern pixel ((x - origin.x) mod w, (y - origin.y) mod h).
    const Bitmap* pattern = nullptr;
    TPoint origin{};
    // Colours of a Mono1 pattern's 0 and 1 bits (a hatch brush: hatch colour, background colour);
    // negative means the context's text colour (0 bits) and background colour (1 bits). Colour
    // patterns map each pixel's colour like a solid colour.
    int32_t monoZero = -1;
    int32_t monoOne = -1;

    [[nodiscard]] static BlitBrush solid(int32_t c) {
        BlitBrush b;
        b.kind = Kind::Solid;
        b.colour = c;
        return b;
    }
    [[nodiscard]] static BlitBrush patterned(const Bitmap& bm, TPoint org = {}) {
        BlitBrush b;
        b.kind = Kind::Pattern;
        b.pattern = &bm;
        b.origin = org;
        return b;
    }
};

// The DC state a transfer reads.
struct BlitContext {
    int32_t textColour = 0x000000;       // target DC's text colour: Mono1 source bit 0 on colour
    int32_t backColour = 0xFFFFFF;       // target DC's background colour: Mono1 source bit 1
    int32_t sourceBackColour = 0xFFFFFF; // source DC's background colour: colour to Mono1
    BlitBrush brush;                     // the target DC's selected brush
    int stretchMode = COLORONCOLOR;      // StretchBlt only; other values count as COLORONCOLOR
    // Device clip rectangles (may overlap; their union counts). nullptr: no clip (the bitmap's
    // bounds); an empty vector: everything is clipped away.
    const std::vector<TRect>* clip = nullptr;
};

// A device point with fractional coordinates (PlgBlt corners after the world transform).
struct BlitPoint {
    double x = 0;
    double y = 0;
};

// The strip size: at most this many target pixels per strip (25,000,000 by default; whole rows,
// at least one). setBlitStripPixels is a test hook; it returns the previous value and clamps
// values below 1 to 1.
[[nodiscard]] int64_t blitStripPixels();
int64_t setBlitStripPixels(int64_t pixels);

namespace blit {

// BitBlt: source pixel (xs + i, ys + j) with the ROP3 onto target pixel (x + i, y + j). The source
// may be null when the ROP does not read it, and may be the target itself (overlapping areas
// are read before they are written). A negative extent covers x + w + 1 .. x in the target and
// xs + w + 1 .. xs in the source, without mirroring.
bool bitBlt(Bitmap& dst, int32_t x, int32_t y, int32_t w, int32_t h, const Bitmap* src, int32_t xs,
            int32_t ys, uint32_t rop, const BlitContext& ctx);

// StretchBlt with ctx.stretchMode:
// - COLORONCOLOR: nearest sample as stated above.
// - HALFTONE: each target pixel is the area-weighted average of the source area it covers (the
//   exact rectangle [i*S/W, (i+1)*S/W) per axis), source parts outside the source bitmap left
//   out; channels rounded half to even. On Pal8 targets the average maps to the nearest palette
//   entry; on Mono1 targets the converted bits are averaged and more than half white gives 1.
// - BLACKONWHITE / WHITEONBLACK: along an axis that shrinks (S > W), target pixel i combines the
//   source pixels whose centres map into it (j with floor((2j + 1) * W / (2S)) == i) by AND /
//   OR of their target pixel values; along an axis that grows or keeps its size it is nearest.
// Any ROP3 applies after sampling. Negative extents mirror.
bool stretchBlt(Bitmap& dst, int32_t x, int32_t y, int32_t w, int32_t h, const Bitmap* src,
                int32_t xs, int32_t ys, int32_t ws, int32_t hs, uint32_t rop,
                const BlitContext& ctx);

// MaskBlt: like bitBlt, with the foreground ROP3 of rop4 where the Mono1 mask bit is 1 and the
// background ROP3 where it is 0 (0xCCAA0029 copies the source where the mask is 0, 0xAACC0020
// where it is 1). Mask pixel (xm + i, ym + j) goes with target pixel (x + i, y + j); mask pixels
// outside the mask bitmap count as 0. A null mask uses the foreground ROP3 everywhere. False
// when the mask is not Mono1.
bool maskBlt(Bitmap& dst, int32_t x, int32_t y, int32_t w, int32_t h, const Bitmap* src, int32_t xs,
             int32_t ys, const Bitmap* mask, int32_t xm, int32_t ym, uint32_t rop4,
             const BlitContext& ctx);

// PlgBlt: the source rectangle onto the parallelogram whose corners are pts[0] (image of the
// source rectangle's upper-left corner (xs, ys)), pts[1] (upper-right, (xs + ws, ys)) and pts[2]
// (lower-left, (xs, ys + hs)). A target pixel is drawn when its centre lies inside the
// parallelogram (the edges through pts[0] in, the opposite edges out) and takes the source pixel
// under the mapped centre (negative source extents mirror, as in stretchBlt). With a Mono1 mask
// the source is copied only where the mask bit is 1; mask pixel (xm + i, ym + j) goes with source
// pixel i, j counted from the source rectangle's left and top pixel. A degenerate parallelogram
// draws nothing.
bool plgBlt(Bitmap& dst, const std::array<BlitPoint, 3>& pts, const Bitmap& src, int32_t xs,
            int32_t ys, int32_t ws, int32_t hs, const Bitmap* mask, int32_t xm, int32_t ym,
            const BlitContext& ctx);

// AlphaBlend with nearest stretching (GDI uses COLORONCOLOR here whatever the stretch mode).
// Per channel (blue, green, red, and alpha on Bgra32 targets), with a = SourceConstantAlpha:
// - without AC_SRC_ALPHA: dst = round((src * a + dst * (255 - a)) / 255);
// - with AC_SRC_ALPHA (source premultiplied; only Bgra32 sources carry alpha, others count as
//   255): s' = round(src * a / 255) for all four source channels, then
//   dst = s' + round(dst * (255 - s'alpha) / 255).
// 255 never divides a tie, so the rounding has no halves: a = 128 of 255 over 0 gives 128, of 0
// over 255 gives 127. Source colours are those a colour target would get (a Mono1 source's text
// and background colours); Pal8 and Mono1 targets blend their palette colours and take the
// nearest entry. False for negative extents, a source rectangle outside the source bitmap, or a
// BlendOp other than AC_SRC_OVER.
bool alphaBlend(Bitmap& dst, int32_t x, int32_t y, int32_t w, int32_t h, const Bitmap& src,
                int32_t xs, int32_t ys, int32_t ws, int32_t hs, BLENDFUNCTION bf,
                const BlitContext& ctx);

// GradientFill of rectangles (mode GRADIENT_FILL_RECT_H or _V). The rectangle spans the two
// vertices (right and bottom edge out, either order); along the gradient the pixel at offset t
// of n takes c0 + (c1 - c0) * t / n per 16-bit channel, c0 being the colour of the vertex on the
// left (top) edge. Alpha is written on Bgra32 targets only. Vertex indexes out of range: false.
bool gradientFill(Bitmap& dst, std::span<const TRIVERTEX> vertices,
                  std::span<const GRADIENT_RECT> rects, uint32_t mode, const BlitContext& ctx);
// GradientFill of triangles: pixels whose centres lie inside (the fill rule of polygons: left
// and top edges in, right and bottom edges out, so triangles sharing an edge cover it once)
// take the colour interpolated linearly at the pixel centre, clamped to the vertex range.
bool gradientFill(Bitmap& dst, std::span<const TRIVERTEX> vertices,
                  std::span<const GRADIENT_TRIANGLE> triangles, const BlitContext& ctx);

// TransparentBlt: a nearest-sample stretch copy that skips source pixels whose own colour
// (palette colour for Pal8 and Mono1) equals transparent (0x00BBGGRR). False for negative
// extents.
bool transparentBlt(Bitmap& dst, int32_t x, int32_t y, int32_t w, int32_t h, const Bitmap& src,
                    int32_t xs, int32_t ys, int32_t ws, int32_t hs, int32_t transparent,
                    const BlitContext& ctx);

} // namespace blit

} // namespace qv::plat::gfx

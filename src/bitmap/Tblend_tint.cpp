// Tints, textures and masked drawing of Tblend.
#include "bitmap/Tblend.h"

#include "bitmap/TcanvasBitmap.h"
#include "bitmap/TosDraw.h"
#include "bitmap/TrawBitmap24.h"
#include "bitmap/drawing_p.h"
#include "foundation/r_colour.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace qv {

using namespace plat::gfx;
using namespace drawing_detail;

namespace {

// Copies the source where the mask is 0 (black) and keeps the target where it is 1 (white), and
// the other way round.
constexpr uint32_t copyWhereBlack = 0xCCAA0029;
// In a ROP4 the top byte is the operation where the mask bit is 0 and the next byte the one where
// it is 1. 0xCC copies the source and 0xAA leaves the target.
constexpr uint32_t copyWhereWhite = 0xAACC0020;
constexpr uint32_t keepTarget = 0x00AA0029;

// The negated test also sends NaN to 0. The cast drops the fraction, so a caller that wants
// rounding rounds first, as textureBits does.
uint8_t clampByte(double v) {
    if (!(v > 0.0))
        return 0;
    return v >= 255.0 ? uint8_t{255} : static_cast<uint8_t>(v);
}

// The texture on a Bgr24 bitmap: grey pixel (i, j) goes with target pixel (x + i, y + j).
void textureBits(Bitmap& target, const Bitmap& grey, TColor colour, double opacity, int32_t x,
                 int32_t y, int32_t width, int32_t height) {
    if (target.format() != PixelFormat::Bgr24)
        return;
    const bool pal8 = grey.format() == PixelFormat::Pal8;
    if (!pal8 && grey.format() != PixelFormat::Bgr24)
        return;
    // The texture is neither tiled nor stretched: a box larger than the grey bitmap keeps its
    // remaining pixels.
    const int32_t cols = std::min(width, grey.width());
    const int32_t rows = std::min(height, grey.height());
    // A TColor has red in its low byte, while Bgr24 memory starts with blue, so the channels are
    // unpacked in reverse to share the index k with the pixel bytes.
    const double c[3] = {static_cast<double>((colour >> 16) & 0xFF),
                         static_cast<double>((colour >> 8) & 0xFF),
                         static_cast<double>(colour & 0xFF)}; // blue, green, red
    for (int32_t j = 0; j < rows; ++j) {
        const uint8_t* g = grey.scanLine(j);
        for (int32_t i = 0; i < cols; ++i) {
            if (!target.inside(x + i, y + j))
                continue;
            // A Pal8 pixel's index is taken as its level without a palette lookup. In a Bgr24
            // bitmap the blue byte stands for all three, which holds for a grey picture.
            const uint8_t level = pal8 ? g[i] : g[static_cast<std::size_t>(i) * 3];
            if (level == 0)
                continue;
            uint8_t* p = target.scanLine(y + j) + static_cast<std::size_t>(x + i) * 3;
            // The level is divided by 256, so level 255 falls just short of the full colour:
            // colour 255 over 0 at opacity 100 gives 255 x 255 / 256 = 254.004, stored as 254.
            for (int k = 0; k < 3; ++k)
                p[k] = clampByte(
                    std::nearbyint((c[k] - p[k]) * level / 256.0 * opacity / 100.0 + p[k]));
        }
    }
}

} // namespace

// ---- tints

void Tblend::greyTint(Canvas& canvas, const TRect& box, double percent) {
    for (int32_t y = box.top; y < box.bottom; ++y)
        for (int32_t x = box.left; x < box.right; ++x) {
            const int32_t c = canvas.pixels(x, y);
            if (c < 0) // not visible
                continue;
            int32_t g = ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) / 3;
            // Percent moves the grey towards white: grey 100 at 40 percent gives 100 + 155 x 40 /
            // 100 = 162. At 0 the pixel just loses its colour, and at 100 it is white.
            if (g < 255)
                g = std::min(255, g + plat::round32(percent * (255 - g) / 100));
            // A negative percent can take the grey below 0, and a negative value would spoil all
            // three channels in the shifts that follow.
            g = std::max(0, g);
            canvas.setPixels(x, y, g | (g << 8) | (g << 16));
        }
}

// The box may come with its corners exchanged. A negative colour selects the grey tint; otherwise
// customBM, if set, is blended in place of the colour.
void Tblend::Tint(Canvas& canvas, TRect box, TColor colour, double percent) {
    if (box.left > box.right)
        std::swap(box.left, box.right);
    if (box.top > box.bottom)
        std::swap(box.top, box.bottom);
    const int32_t w = box.width();
    const int32_t h = box.height();
    if (w < 1 || h == 0)
        return;
    if (colour < 0) {
        greyTint(canvas, box, percent);
        return;
    }
    DC& t = dcOf(canvas);
    // customBM is read from its own corner at the size of the box, without scaling, so its pixel
    // (0, 0) has to belong to the box's top left.
    if (customBM) {
        PercentBlend(t, box.left, box.top, w, h, customBM->dc(), 0, 0, w, h, percent);
        return;
    }
    // Tints of one colour in a row (every polygon of a layer) fill it once.
    if (tinyColour != colour) {
        // tiny and tinyColour go together: whoever refills one must update the other, since
        // blendDirect relies on the same pair.
        tiny->fill(colour);
        tinyColour = colour;
    }
    // The whole of tiny is given as the source for a box of another size. It holds a single
    // colour, so the scaling cannot show.
    PercentBlend(t, box.left, box.top, w, h, tiny->dc(), 0, 0, tiny->width(), tiny->height(),
                 percent);
}

// Tries to tint through the mask in one call, without the copy in temp. False means that the
// caller has to take the longer way, either because this case is not handled here or because the
// blend itself reported failure.
bool Tblend::blendDirect(DC& target, const TRect& box, TColor colour, double percent,
                         const Bitmap& mask, bool invert, TPoint origin) {
    // The steps below tint a copy with the plain colour at full strength, else blend `tiny`
    // over it; a grey tint, a custom source or no blending at all take them as they are.
    uint8_t alpha = 255;
    if (colour < 0)
        return false;
    // At exactly 100 percent alpha stays 255 and customBM is not looked at. The polygon Tint
    // depends on this when it passes 101 to have its picture used.
    if (percent != 100) {
        if (customBM || !available_)
            return false;
        alpha = percentAlpha(percent);
    }
    // The colour as a filled bitmap holds it, so that both ways blend the same value.
    if (tinyColour != colour) {
        tiny->fill(colour);
        tinyColour = colour;
    }
    const int32_t c = tiny->bitmap().pixel(0, 0);
    return c >= 0 && target.blendThroughMask(box.left, box.top, box.width(), box.height(), mask,
                                             origin.x, origin.y, invert, c, alpha);
}

void Tblend::Tint(Canvas& canvas, const TRect& box, TColor colour, double percent,
                  const Bitmap* mask, bool invert, std::optional<TPoint> maskOrigin) {
    if (!mask) {
        Tint(canvas, box, colour, percent);
        return;
    }
    // Origin is the mask pixel that goes with the box's top left corner. By default the mask
    // shares the canvas's coordinates: a box at (40, 10) starts reading the mask at (40, 10).
    const TPoint origin = maskOrigin ? *maskOrigin : TPoint{box.left, box.top};
    const int32_t w = box.width();
    const int32_t h = box.height();
    if (w <= 0 || h <= 0)
        return;
    DC& t = dcOf(canvas);
    if (blendDirect(t, box, colour, percent, *mask, invert, origin))
        return;
    temp->grow(w, h);
    // At full strength the plain colour; no colour (grey) goes through the box tint.
    if (percent == 100 && colour >= 0) {
        temp->dc().fillRect(TRect{0, 0, w, h}, Brush::solid(colour));
    } else {
        // The tint is applied to a copy, because the box Tint knows no mask. The mask then decides
        // which of the tinted pixels return to the canvas.
        temp->dc().bitBlt(0, 0, w, h, &t, box.left, box.top, SRCCOPY);
        Tint(temp->canvas(), TRect{0, 0, w, h}, colour, percent);
    }
    // Without invert the tint lands where the mask is black, which is how polygonMask marks the
    // inside of a polygon.
    t.maskBlt(box.left, box.top, w, h, &temp->dc(), 0, 0, mask, origin.x, origin.y,
              invert ? copyWhereWhite : copyWhereBlack);
}

// Works from the canvas's top left corner, and its invert has the opposite sense to that of the
// box overload: without invert the tint lands where the mask is white.
void Tblend::Tint(Canvas& canvas, int32_t width, int32_t height, TColor colour, double percent,
                  const Bitmap* mask, bool invert) {
    if (!mask) {
        Tint(canvas, TRect{0, 0, width, height}, colour, percent);
        return;
    }
    if (width <= 0 || height <= 0)
        return;
    DC& t = dcOf(canvas);
    temp->grow(width, height);
    if (percent == 100 && colour >= 0) {
        temp->dc().fillRect(TRect{0, 0, width, height}, Brush::solid(colour));
    } else {
        temp->dc().bitBlt(0, 0, width, height, &t, 0, 0, SRCCOPY);
        // Percentages above 100 are capped here, after the test for the plain fill, so they still
        // take the blending branch.
        Tint(temp->canvas(), TRect{0, 0, width, height}, colour, std::min(percent, 100.0));
    }
    t.maskBlt(0, 0, width, height, &temp->dc(), 0, 0, mask, 0, 0,
              invert ? copyWhereBlack : copyWhereWhite);
}

// Equal colours and a zero edge width make the full overload skip its edge drawing.
void Tblend::Tint(Canvas& canvas, const TRect& box, const Tpoints& points, const TiList& ringCounts,
                  TColor colour, double percent) {
    Tint(canvas, box, points, ringCounts, colour, colour, 0, false, percent);
}

void Tblend::polygonMask(int32_t width, int32_t height, const Tpoints& points,
                         const TiList& ringCounts) {
    // An exact size suits the callers that use the mask over the whole width and height; the
    // overload called next then clears all of it.
    tempmask->setSize(width, height);
    polygonMask(width, height, TRect{0, 0, width, height}, points, ringCounts);
}

// Draws the rings in black on white. Only the used rectangle is cleared, so outside it the mask
// may still hold earlier polygons and must not be read.
void Tblend::polygonMask(int32_t width, int32_t height, const TRect& used, const Tpoints& points,
                         const TiList& ringCounts) {
    // The mask only grows here: remade at each polygon's size, it was cleared whole every time.
    tempmask->grow(width, height);
    tempmask->dc().fillRect(used, Brush::solid(0xFFFFFF));
    Canvas& m = tempmask->canvas();
    // The black pen makes the outline part of the mask along with the interior.
    m.pen().setColor(0x000000);
    m.pen().setWidth(1);
    m.pen().setStyle(TPenStyle::psSolid);
    m.brush().setColor(0x000000);
    TosDraw::polygon(m, points, ringCounts);
}

void Tblend::Tint(Canvas& canvas, const TRect& box, const Tpoints& points, const TiList& ringCounts,
                  TColor colour, TColor edgeColour, int32_t edgeWidth, bool graded,
                  double percent) {
    // At least four points are needed, so a triangle is tinted only if its list has a fourth
    // point, such as the first one repeated.
    if (points.size() <= 3 || ringCounts.empty())
        return;
    // The tint area: the bounding box of the rings' points within the box.
    int64_t total = 0;
    // The sum is kept in 64 bits because large ring counts could overflow 32. One negative count
    // drops the whole tint.
    for (const int32_t n : ringCounts) {
        if (n < 0)
            return;
        total += n;
    }
    // Points that no ring claims do not widen the bounds: counts 4 and 5 with 12 points use the
    // first 9.
    const auto used = static_cast<std::size_t>(std::min<int64_t>(total, std::ssize(points)));
    if (used == 0)
        return;
    TRect bounds{points[0].x, points[0].y, points[0].x, points[0].y};
    for (std::size_t i = 1; i < used; ++i) {
        bounds.left = std::min(bounds.left, points[i].x);
        bounds.top = std::min(bounds.top, points[i].y);
        bounds.right = std::max(bounds.right, points[i].x);
        bounds.bottom = std::max(bounds.bottom, points[i].y);
    }
    const TRect area = TRect::intersect(bounds, box);
    // The mask starts at the canvas origin and reaches to box.right and box.bottom, so both must
    // be positive to give it a size.
    if (area.isEmpty() || box.right <= 0 || box.bottom <= 0)
        return;
    bool moved = false;
    try {
        // Only the tint area of the mask is read.
        polygonMask(box.right, box.bottom, area, points, ringCounts);
        // Half of the pen falls outside the polygon and is cut off by the mask, so half is the
        // width that shows. Width 5 gives 2, and widths 0 and 1 give no edge at all.
        const int32_t half = edgeWidth / 2;
        if (colour == edgeColour || half < 1) {
            Tint(canvas, area, colour, percent, &tempmask->bitmap(), false);
            return;
        }
        if (!polybm)
            polybm = std::make_unique<TcanvasBitmap>();
        // polybm covers just the tint area. It starts in the fill colour, and the edge is painted
        // over it.
        polybm->setSize(area.width(), area.height());
        polybm->fill(colour);
        Canvas& pc = polybm->canvas();
        // The shift lets the points be drawn with their canvas coordinates. The moved flag tells
        // the handler below whether the shift still has to be undone.
        trans.move(pc, -area.left, -area.top, 0.0, 1.0);
        moved = true;
        pc.pen().setStyle(TPenStyle::psSolid);
        if (graded) {
            // The widest stroke goes first so that the narrower ones stay visible on top. With
            // half = 4 the pens are 8, 6, 4 and 2 wide, and the percentages passed are 75, 50, 25
            // and 0.
            for (int32_t p = half; p >= 1; --p) {
                pc.pen().setColor(r_colour::FadeColour(edgeColour, colour, (p - 1) * 100.0 / half));
                pc.pen().setWidth(2 * p);
                TosDraw::polyline(pc, points, ringCounts);
            }
        } else {
            pc.pen().setColor(edgeColour);
            pc.pen().setWidth(2 * half);
            TosDraw::polyline(pc, points, ringCounts);
        }
        trans.clear();
        moved = false;
        // polybm is blended at full strength rather than filled with the plain colour.
        customBM = polybm.get();
        Tint(canvas, area, colour, percent == 100 ? 101 : percent, &tempmask->bitmap(), false);
        customBM = nullptr;
    } catch (const std::exception&) {
        // A tint that cannot be drawn leaves the canvas as it is.
        if (moved)
            trans.clear();
        customBM = nullptr;
    }
}

void Tblend::MonoAsColour(Canvas& canvas, const TRect& box, TColor colour, const Bitmap& mono) {
    if (box.isEmpty())
        return;
    DC& t = dcOf(canvas);
    // The colour reaches the canvas as the brush pattern where the mask is black, so no source is
    // passed. The previous brush is put back afterwards.
    const Brush previous = t.selectBrush(Brush::solid(colour));
    t.maskBlt(box.left, box.top, box.width(), box.height(), nullptr, 0, 0, &mono, box.left, box.top,
              MAKEROP4(keepTarget, PATCOPY));
    t.selectBrush(previous);
}

void Tblend::Texture(TrawBitmap24& target24, const Bitmap& grey, TColor colour, double opacity,
                     int32_t x, int32_t y, int32_t width, int32_t height) {
    if (Bitmap* bm = target24.getBitmap())
        textureBits(*bm, grey, colour, opacity, x, y, width, height);
}

void Tblend::Texture(Canvas& target, const Bitmap& grey, TColor colour, double opacity, int32_t x,
                     int32_t y, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0)
        return;
    DC& t = dcOf(target);
    temp->grow(width, height);
    // The pixels are edited in a copy, as textureBits needs scan lines. The copy starts at (0, 0),
    // hence the zero offsets in the call.
    temp->dc().bitBlt(0, 0, width, height, &t, x, y, SRCCOPY);
    textureBits(temp->bitmap(), grey, colour, opacity, 0, 0, width, height);
    t.bitBlt(x, y, width, height, &temp->dc(), 0, 0, SRCCOPY);
}

// ---- masks

namespace {

// The picture and its Mono1 mask stretched to the box (nearest samples, so that they stay
// aligned), then combined onto the target by the ROP4.
bool drawThroughMask(DC& target, const TRect& box, const Bitmap& picture, const Bitmap& mask,
                     uint32_t rop4, TcanvasBitmap& work) {
    const int32_t w = box.width();
    const int32_t h = box.height();
    // An empty box counts as drawn, while a mask of another format than Mono1 is reported as a
    // failure.
    if (w <= 0 || h <= 0)
        return true;
    if (mask.format() != PixelFormat::Mono1)
        return false;
    work.grow(w, h);
    const DC pictureDC = readerOf(picture);
    work.dc().setStretchBltMode(COLORONCOLOR);
    bool ok = work.dc().stretchBlt(0, 0, w, h, &pictureDC, 0, 0, picture.width(), picture.height(),
                                   SRCCOPY);
    // The stretched mask gets a bitmap of its own, because the mask passed in can be tempmask
    // itself, as in ColourMaskDraw.
    Bitmap part(w, h, PixelFormat::Mono1);
    DC partDC(&part);
    partDC.setStretchBltMode(COLORONCOLOR);
    const DC maskDC = readerOf(mask);
    // If either stretch fails, the target is not touched.
    ok = ok && partDC.stretchBlt(0, 0, w, h, &maskDC, 0, 0, mask.width(), mask.height(), SRCCOPY);
    return ok && target.maskBlt(box.left, box.top, w, h, &work.dc(), 0, 0, &part, 0, 0, rop4);
}

} // namespace

// The picture shows where the mask is black. temp is the work bitmap, so the picture must not be
// temp's own.
bool Tblend::MaskDraw(Canvas& target, const TRect& box, const Bitmap& picture, const Bitmap& mask) {
    try {
        return drawThroughMask(dcOf(target), box, picture, mask, copyWhereBlack, *temp);
    } catch (const std::exception&) {
        return false;
    }
}

bool Tblend::ColourMaskDraw(Canvas& canvas, const TRect& box, const Bitmap& picture,
                            TColor colour) {
    // The mask takes the picture's size, so both are stretched to the box by the same factors and
    // stay aligned.
    tempmask->setSize(picture.width(), picture.height());
    ColourToMono(picture, tempmask->bitmap(), colour);
    return MaskDraw(canvas, box, picture, tempmask->bitmap());
}

bool Tblend::WhiteMaskDraw(Canvas& canvas, const TRect& box, const Bitmap& picture) {
    return ColourMaskDraw(canvas, box, picture, 0xFFFFFF);
}

void Tblend::WhiteMaskDraw(Canvas& canvas, const TRect& box, const Bitmap& picture, bool useBrush) {
    tempmask->setSize(picture.width(), picture.height());
    ColourToMono(picture, tempmask->bitmap(), 0xFFFFFF);
    try {
        // MERGECOPY combines the picture with the brush selected in the target by AND; SRCCOPY
        // takes the picture as it is. White mask pixels keep the target in both cases.
        drawThroughMask(dcOf(canvas), box, picture, tempmask->bitmap(),
                        MAKEROP4(keepTarget, useBrush ? MERGECOPY : SRCCOPY), *temp);
    } catch (const std::exception&) {
        // Nothing drawn.
    }
}

// Strokes the outline on a copy in temp, from wide to narrow, and blends the untouched canvas back
// after each stroke, so the colour fades from the edge inwards. The canvas changes only in the
// last step, through the polygon mask.
void Tblend::FeatherEdge(Canvas& canvas, int32_t width, int32_t height, const Tpoints& points,
                         const TiList& ringCounts, TColor colour, int32_t bandWidth, double percent,
                         int32_t steps) {
    if (width <= 0 || height <= 0 || points.empty())
        return;
    steps = std::max(1, steps);
    DC& t = dcOf(canvas);
    temp->setSize(width, height);
    temp->dc().bitBlt(0, 0, width, height, &t, 0, 0, SRCCOPY);
    // Without ring counts all the points form one ring.
    const TiList rings =
        ringCounts.empty() ? TiList{static_cast<int32_t>(points.size())} : ringCounts;
    polygonMask(width, height, points, rings);
    Canvas& tc = temp->canvas();
    tc.pen().setStyle(TPenStyle::psSolid);
    tc.pen().setColor(colour);
    const auto stroke = [&](int32_t penWidth, double back) {
        tc.pen().setWidth(penWidth);
        TosDraw::polyline(tc, points, rings);
        PercentBlend(temp->dc(), 0, 0, width, height, t, 0, 0, width, height, back);
    };
    if (steps == 1) {
        stroke(2 * bandWidth, 100 - percent);
    } else {
        // With 4 steps, band 8 and 60 percent the pens are 16, 12, 8 and 4 wide, and 10, 20, 30
        // and 40 percent of the canvas come back. The edge keeps 60 percent colour; the innermost
        // part, stroked once, keeps 0.9 x 0.8 x 0.7 x 0.6, about 30 percent.
        for (int32_t k = 0; k < steps; ++k)
            stroke(plat::round32(static_cast<double>(steps - k) * bandWidth * 2 / steps),
                   std::nearbyint((k + 1) * (100 - percent) / steps));
    }
    t.maskBlt(0, 0, width, height, &temp->dc(), 0, 0, &tempmask->bitmap(), 0, 0, copyWhereBlack);
}

void Tblend::MaskPolygon(Canvas& canvas, int32_t width, int32_t height, const Tpoints& points,
                         const TiList& ringCounts, double percent,
                         const TcanvasDrawEvent& onWantDraw) {
    if (width <= 0 || height <= 0 || points.empty())
        return;
    DC& t = dcOf(canvas);
    temp->setSize(width, height);
    temp->dc().bitBlt(0, 0, width, height, &t, 0, 0, SRCCOPY);
    const TiList rings =
        ringCounts.empty() ? TiList{static_cast<int32_t>(points.size())} : ringCounts;
    polygonMask(width, height, points, rings);
    // The handler draws over a copy of the canvas, so whatever it leaves alone comes out
    // unchanged.
    if (onWantDraw)
        onWantDraw(temp->canvas());
    // The share of the original that is mixed back is the complement of percent: at 30 percent, 70
    // percent of the canvas returns over the drawing.
    PercentBlend(temp->dc(), 0, 0, width, height, t, 0, 0, width, height, 100 - percent);
    t.maskBlt(0, 0, width, height, &temp->dc(), 0, 0, &tempmask->bitmap(), 0, 0, copyWhereBlack);
}

} // namespace qv

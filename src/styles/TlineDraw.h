#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"
#include "platform/gfx/Pen.h"

#include <cstdint>
#include <memory>

namespace qv {

class Tview;
class TmicroStyle;
class TpolyClip;
class TLineData;
class TlineEndData;
class TFancyLineData;
namespace plat::gfx {
class DC;
} // namespace plat::gfx

// Draws one line of screen points with the line part of a style: the pen of each line type, the
// conversion of style sizes to pixels, the line ends (blobs, rings, arrows) and translucent
// strokes, which are drawn as coverage into the rasteriser's grey mask and blended into the
// view's 24-bit bitmap inside the view's box.
class TlineDraw : public plat::TObject {
public:
    QV_CLASS_NAMES(TlineDraw, "r_style2")

    TlineDraw();
    ~TlineDraw() override;
    TlineDraw(const TlineDraw&) = delete;
    TlineDraw& operator=(const TlineDraw&) = delete;

    Tview* fview = nullptr;
    TmicroStyle* ms = nullptr;
    std::unique_ptr<TpolyClip> pc;
    bool asMetres = false;
    bool ghost = false;
    // Colour intensity in percent; 0 and 100 leave colours as they are.
    int32_t intensity = 0;
    // Solid lines get round end caps instead of flat ones.
    bool roundEnd = false;

    // Ground metres to pixels, at the legend scale while one is set (the view is not touched).
    [[nodiscard]] double pxm(double value) const;
    [[nodiscard]] double pxd(double value) const;
    // Rounded half to even; a positive size never becomes 0.
    [[nodiscard]] int32_t px(double value) const;

    // Geometric pens with round joins; dashed pens have flat caps and their pattern in pixels.
    [[nodiscard]] static plat::gfx::Pen solidpen(TColor colour, int32_t width);
    [[nodiscard]] static plat::gfx::Pen solidpenSquare(TColor colour, int32_t width);
    [[nodiscard]] static plat::gfx::Pen dashpen(TColor colour, int32_t width, int32_t a, int32_t b);
    [[nodiscard]] static plat::gfx::Pen dashDotPen(TColor colour, int32_t width, int32_t dash,
                                                   int32_t dot, int32_t gap);
    [[nodiscard]] static plat::gfx::Pen dashDotDotPen(TColor colour, int32_t width, int32_t dash,
                                                      int32_t dot, int32_t gap);

    // Strokes the points with the pen of line.linetype (20 to 24; others draw nothing). A dash
    // pattern with an entry of 0 or less is drawn solid.
    void doLine(plat::gfx::DC& dc, const Tpoints& points, int32_t width, TColor colour,
                const TLineData& line);
    // One line end into the coverage mask at (x, y), the line going on towards (nextX, nextY).
    void doLineEnd(plat::gfx::DC& dc, int32_t x, int32_t y, int32_t nextX, int32_t nextY,
                   int32_t width, const TlineEndData& end);
    void doDraw(const Tpoints& points, const TLineData& line);
    // Opaque strokes without ends go straight to the view's canvas; the others through the mask.
    void doDraw(const Tpoints& points, int32_t width, TColor colour, const TFancyLineData* fancy,
                const TLineData& line);

    [[nodiscard]] TColor processColour(TColor colour) const;

private:
    plat::gfx::DC* viewDC() const;
};

} // namespace qv

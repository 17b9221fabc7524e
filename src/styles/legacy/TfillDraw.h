#pragma once

// The polygon fill renderer: a tint of the fill colour, one of several hatches, symbols or dots
// on a triangular lattice, a second fill style drawn over the first, and an edge band along the
// polygon's boundary, inside it or straddling it.
//
// The caller clips the canvas to the polygon before Draw; the renderer draws over a box and
// relies on that clip (except for symbols that spill out). Only the part of the box that the
// canvas's clip shows is worked on; the patterns stay anchored where they would be for the whole
// box (screen multiples of the pitch, the world through the view), so a polygon far larger than
// the canvas costs what can be seen of it.

#include "foundation/r_types.h"

#include <cstdint>
#include <memory>

namespace qv {
class TcanvasBitmap;
class Tblend;
class Ttrans;
class Tview;
} // namespace qv
namespace qv::plat::gfx {
class Canvas;
}

namespace qv::r_style {

class TSimplelineDraw;
class TsymbolDraw;
class Tstyledef;

class TfillDraw {
public:
    TfillDraw();
    ~TfillDraw();
    TfillDraw(const TfillDraw&) = delete;
    TfillDraw& operator=(const TfillDraw&) = delete;

    Tview* view = nullptr;                 // when set, the pattern box is snapped to the world
    std::unique_ptr<TcanvasBitmap> graybm; // grey mask of the edge band, only ever grows
    double randomness = 0;                 // percent jitter of symbols or dots
    double dotsize = 0;                    // pixels
    TColor dotcolour = 0;
    int32_t dottint = 100;
    double dotsizerandomness = 0;
    double dotspacing = 0; // pixels
    Tstyledef* secondSD = nullptr;
    std::unique_ptr<TfillDraw> secondFd;
    std::unique_ptr<Ttrans> tran;
    std::unique_ptr<TSimplelineDraw> hatch1;
    std::unique_ptr<TSimplelineDraw> hatch2;
    std::unique_ptr<TsymbolDraw> symbol1;
    std::unique_ptr<TsymbolDraw> symbol2;
    std::unique_ptr<TcanvasBitmap> bm1a;
    std::unique_ptr<TcanvasBitmap> bm2a;
    std::unique_ptr<TcanvasBitmap> bm1;
    std::unique_ptr<TcanvasBitmap> bm2;
    // The polygon's screen points and ring lengths for a graded-edge tint; Draw clears them.
    const Tpoints* pa = nullptr;
    const TiList* pp = nullptr;
    bool hassecondhatch = false;
    bool hassecondsymbol = false;
    bool symbolsspillout = false;
    TColor edgecolour = 0;
    int32_t edgewidth = 0; // pixels
    int32_t edgeopacity = 0;
    bool edgegraded = false;
    bool edgeOut = false;
    // 0 empty, 1 solid, 2 left hatch, 3 right hatch, 4 diamond, 5 vertical, 6 horizontal,
    // 7 cross, 8 offset horizontal, 9 symbols, 10 dots; above 10 the tint only.
    int32_t filltype = 1;
    int32_t opacity = 0;
    TColor colour = 0; // negative: no tint

    void clear();
    // The definition's fill record, or the style manager's default fill record.
    void load(Tstyledef* sd);
    void Draw(plat::gfx::Canvas& canvas, const TRect& box);
    void DrawPerimeter(plat::gfx::Canvas& canvas, const Tpoints& points, const TiList& rings,
                       const TRect& box);
    void DrawPerimeter(plat::gfx::Canvas& canvas, const Tpoints& points, const TRect& box);
    void DrawPerimeter(plat::gfx::Canvas& canvas, const TRect& box);

    // The pitches of the pattern: p1 and p2 the spacings after even and odd lines, d the repeat.
    struct Tpitch {
        double p1 = 0;
        double p2 = 0;
        double d = 0;
    };
    [[nodiscard]] Tpitch getPitch() const;

private:
    void doDraw(plat::gfx::Canvas& canvas, TRect box);
    void adjustbox(TRect& box, const Tpitch& p) const;
    void hatchLine(plat::gfx::Canvas& canvas, int32_t i, double x1, double y1, double x2, double y2,
                   const TRect& vis);
    void straightHatch(plat::gfx::Canvas& canvas, const TRect& box, const Tpitch& p, bool vertical,
                       bool offset, const TRect& vis);
    void diagonalHatch(plat::gfx::Canvas& canvas, const TRect& box, const Tpitch& p, double L,
                       bool left, const TRect& vis);
    void dosymbols(plat::gfx::Canvas& canvas, TRect box, const Tpitch& p, const TRect& vis);
    void doSymbol(plat::gfx::Canvas& canvas, bool second, int32_t x, int32_t y);
    void perimeter(plat::gfx::Canvas& canvas, const Tpoints& points, const TiList* rings,
                   TRect box);
    std::unique_ptr<Tblend> blend;
    int32_t halfSize1 = 0;
    int32_t halfSize2 = 0;
};

} // namespace qv::r_style

#pragma once

#include "foundation/r_types.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/TObject.h"
#include "platform/gfx/Pen.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace qv {

class Tview;
class TmicroStyle;
class TpolyClip;
class TLineData;
class TlineEndData;
class TFancyLineData;
class TFancyStyleData;
class TeffectData;
class TSymbolData;
class TbufferLite;
namespace plat::gfx {
class Canvas;
class DC;
} // namespace plat::gfx

// Draws one line of screen points with the line part of a style: the pen of each line type, the
// conversion of style sizes to pixels, the line ends (blobs, rings, arrows) and translucent
// strokes, which are drawn as coverage into the rasteriser's grey mask and blended into the
// view's 24-bit bitmap inside the view's box.
//
// The fancy line of a style is composed by Draw: the base line with its ends, the centre line,
// the side lines offset by half the base width, the band and motif effects (on the centre, left
// and right) and the symbols along the line. Right of a line is the side to the right of the
// direction of travel on the screen: with the unit direction (c, s) of a segment in screen
// coordinates (y down), the right normal is n = (-s, c). Left side lines run backwards, so a
// motif drawn on their right lies away from the base line on both sides.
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
    // The centre effect is being drawn: motifs straddle the line.
    bool iscentre = false;
    // Screen copies of the opposite-side offsets of a variable band while it is drawn.
    TpolyPoints tempPt;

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

    // A whole fancy line in world coordinates: base line and ends, centre line, centre effect,
    // left band and left lines, right band and right lines, symbols, vertex marks.
    void Draw(Tview& view, const Txyvalues& xy, TFancyStyleData& sd, bool showvertices = false);
    // Only the base line with its ends, as screen points.
    void Draw(Tview& view, const Tpoints& a, TFancyStyleData& sd, bool showvertices = false);
    // The background stroke under the base line; false when the style has none.
    bool DrawBackground(Tview& view, const Txyvalues& xy, TFancyStyleData& sd);
    bool DrawBackground(Tview& view, const Tpoints& a, TFancyStyleData& sd);
    // The symbols along the line: evenly spaced (spacing type 0, the pattern centred on the
    // line), randomly spaced (100) or at the vertices (1), alternating with the second symbol
    // when it has one. A spacing that is not above 0 draws nothing.
    void doSymbols(const Tpoints& points, TFancyLineData& fancy);
    // Red squares on the vertices, the ends marked yellow and the others with a white centre.
    void doVertices(const Tpoints& points);
    // One effect stroked with the effect's opacity: straight onto the view's canvas when opaque
    // (variable bands always through the mask).
    void doDraw(const Tpoints& points, int32_t width, TColor colour, TeffectData& effect);
    // Draws one effect along the points onto dc. Motif and embankment types first change the
    // record: randomspacing takes the value of randomwidth, and a spacing below 0.2 becomes 1.
    void doEffect(plat::gfx::DC& dc, const Tpoints& points, int32_t width, TColor colour,
                  TeffectData& effect);

    [[nodiscard]] TColor processColour(TColor colour) const;

private:
    plat::gfx::DC* viewDC() const;
    // The view's canvas, or one kept on the view bitmap's device context.
    plat::gfx::Canvas* viewCanvas();
    // One symbol of the line at (x, y), the line running along (c, s).
    void addSymbol(TFancyLineData& fancy, int32_t x, int32_t y, bool second, double c, double s);
    // A style size to pixels for effects: the magnification is left out, and a positive size is
    // raised to `minimum`.
    [[nodiscard]] double conv(double value, double minimum) const;
    // Blends `colour` at `opacity` into the view's bitmap where `coverage` draws white into the
    // mask, inside the points' bounding box grown by `margin`.
    template <class Coverage>
    void throughMask(const Tpoints& points, int32_t margin, int32_t opacity, TColor colour,
                     Coverage&& coverage);
    // The ground distance of a style size across the line (for offsets).
    [[nodiscard]] double groundDistance(double size) const;
    // The offsets of xy at `distance` (right for positive), as screen lines, optionally stitched
    // and reversed.
    TpolyPoints offsetLines(const Txyvalues& xy, double distance, bool stitch, bool reverse);
    void drawBand(const Txyvalues& xy, const Tpoints& points, TFancyStyleData& sd,
                  TeffectData& effect, double side);
    void drawSide(const Txyvalues& xy, TFancyStyleData& sd, TLineData& line, TeffectData& effect,
                  double side);
    // The steps of doEffect: the shaded band, ticks, and motifs along the line.
    struct TeffectWalk;
    void shadedBand(plat::gfx::DC& dc, const Tpoints& points, int32_t width, TColor colour);
    void drawTicks(plat::gfx::DC& dc, const Tpoints& points, const TeffectData& effect,
                   const TeffectWalk& ew);
    void drawMotifs(plat::gfx::DC& dc, const Tpoints& points, const TeffectData& effect,
                    const TeffectWalk& ew);

    // The blends of full-strength stroke pixels for the last few colours and strengths, in
    // bitmap channel order: such a pixel is then three look-ups. A table is made the second time
    // in a row its key is met, so a style drawn once costs what it did.
    struct TstrokeFade {
        TColor colour = -1;
        double alpha = -1;
        std::array<std::array<uint8_t, 256>, 3> bgr{};
    };
    std::array<TstrokeFade, 4> fades_;
    std::size_t nextFade_ = 0;
    TColor metColour_ = -1;
    double metAlpha_ = -1;
    // The kept or newly made table of the colour and strength, else null.
    const TstrokeFade* strokeFade(TColor colour, double alpha);

    std::unique_ptr<TbufferLite> buffer;
    std::unique_ptr<plat::gfx::Canvas> canvas_;
    // The effects' own generator: motif walks start again from seed 0.
    plat::TDelphiRandom random_;
};

} // namespace qv

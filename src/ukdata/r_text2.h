#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"
#include "platform/gfx/Font.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class Tview;
namespace plat::gfx {
class Canvas;
} // namespace plat::gfx

// Lays a text's characters one by one along a smooth curve through a line's vertices.
//
// The curve: with two vertices a straight span; with more, one cubic Bezier span between each
// pair of neighbouring vertices whose control points lie 0.35 x the span's length from its ends,
// turned from the span's direction by half the change of direction at that vertex (the first
// and last vertices take their neighbour's change). `control` holds the share of the whole
// length reached at each vertex, `curve` the points at the shares 0, 0.01 ... 1.
class TstretchText : public plat::TObject {
public:
    QV_CLASS_NAMES(TstretchText, "r_text2")

    // Where one character goes: the centre of its baseline and the direction of the text there
    // (radians, counter-clockwise from the x axis of the points given).
    struct TcharPlace {
        double x = 0;
        double y = 0;
        double angle = 0;
    };

    Txyvalues fxy;
    // Per span: the four Bezier points.
    std::vector<std::array<xyrec, 4>> spans;
    std::vector<double> control;
    Txyvalues curve;
    double length = 0;

    void setXY(const Txyvalues& vertices);
    // The point at a share (0 to 1) of the whole length; 1 gives the last vertex.
    [[nodiscard]] xyrec getXY(double share) const;
    // Radians from the point at share - 0.005 to the point at share + 0.005.
    [[nodiscard]] double getDirection(double share) const;
    // A span's length summed over 20 straight steps.
    [[nodiscard]] static double getBezierLength(const std::array<xyrec, 4>& b);

    // Places characters of the given advances along the vertices (screen pixels): with two
    // vertices along the straight line, with three along the circular arc through them (a
    // straight line when they are collinear), with more along the curve, the spare length
    // spread evenly between the characters. Nothing for fewer than two vertices.
    void placeChars(const Txyvalues& vertices, const std::vector<int32_t>& widths,
                    std::vector<TcharPlace>& places);
    // Draws the text along the vertices (world metres) in the view: the view canvas's font name
    // and style at `height` metres, each character rotated to the curve and shifted across it by
    // half (vjustify 6) or a whole (8) text height.
    void Draw(Tview& view, const Txyvalues& vertices, const std::string& text, int32_t vjustify,
              double height);
};

// Draws one map text: a caption at a screen anchor, turned, its height in ground metres made
// pixels through the view's metres per pixel, aligned to the anchor by justification codes
// (horizontal 0 left, 6 centre, 2 right; vertical 0 top, 6 middle, any other baseline), with an
// optional halo. One turned font is kept between texts and made again only after a setting
// changed value.
class TsimpleText : public plat::TObject {
public:
    QV_CLASS_NAMES(TsimpleText, "r_text2")

    TsimpleText();
    ~TsimpleText() override;
    TsimpleText(const TsimpleText&) = delete;
    TsimpleText& operator=(const TsimpleText&) = delete;

    plat::gfx::HFONT fontH;
    plat::gfx::HFONT saveH;
    bool changed = true;
    std::string ffontname;
    bool fbold = false;
    bool fitalic = false;
    double mmtoPt = 0;
    double fOrient = 0;
    double fHeight = 5.0;
    int32_t fpixelHeight = 0;
    double fmp = 1.0;
    double fppmm = 4;
    double fiddleFactor = 1.0;
    int32_t extraSpace = 0;
    double pixels = 0;
    double sing = 0;
    double cosg = 1;
    int32_t lastanchor = -1;
    int32_t hjustify = 0;
    int32_t vjustify = 8;
    TColor colour = 0;
    bool highLit = false;
    TColor highlightColour = 0xFFFFFF;
    int32_t minPixelHt = 4;
    std::unique_ptr<TstretchText> stretch;
    // How many times the turned font was made.
    int32_t fontBuilds = 0;

    void clear();
    void setname(const std::string& name);
    void setBold(bool value);
    void setItalic(bool value);
    void setOrient(double degrees);
    void setMp(double value);
    void setPpmm(double value);
    void setHeight(double metres);
    void setPixelHeight(int32_t value);
    // Anchor positions 0 to 8: 0 bottom left, 1 middle left, 2 top left, 3 bottom centre and so
    // on to 8 top right. The same position again changes nothing.
    void setAnchor(int32_t position);

    // With the view's metres per pixel and pixels per millimetre, on its canvas.
    void Draw(Tview& view, int32_t x, const std::string& text, int32_t y);
    void Draw(plat::gfx::Canvas& canvas, int32_t x, const std::string& text, int32_t y);
    // The halo's pen width for a text height in pixels: a sixth of it, rounded, made even.
    [[nodiscard]] static int32_t haloWidth(double textPixels);
    // The screen box the text's outline covers; empty when it would not be drawn.
    [[nodiscard]] TRect Bounds(plat::gfx::Canvas& canvas, int32_t x, int32_t y,
                               const std::string& text);

private:
    // Makes the font when a setting changed and moves the anchor by the vertical justification;
    // false when the text is too small to draw.
    bool prepare(plat::gfx::Canvas& canvas, int32_t& x, int32_t& y);
};

} // namespace qv

#pragma once

#include "page/Tmapdata.h"

#include <memory>
#include <string>
#include <vector>

namespace qv::plat::gfx {
class Canvas;
}

namespace qv {

class Tfurniture;
class Ttrans;
class Tview;

// The drawer of map items. The page model keeps one and copies each map item's settings into it
// before drawing that item; the preview cache stays in the item's own settings.
class TmapBox : public Tmapdata {
public:
    QV_CLASS_NAMES(TmapBox, "r_furniture")

    TmapBox();
    ~TmapBox() override;
    TmapBox(const TmapBox&) = delete;
    TmapBox& operator=(const TmapBox&) = delete;

    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    TRect outerBox{};
    // The transform stack of the turned grid figures.
    std::unique_ptr<Ttrans> trans;
    // The map drawing under way, read by onDrawMap: the world point at the centre of pendingBox,
    // metres per pixel, the visible part of the item's box, its inner box and the view.
    double pendingX = 0;
    double pendingY = 0;
    double pendingMp = 1;
    TRect pendingBox{};
    TRect pendingInnerBox{};
    Tview* pendingView = nullptr;
    plat::TNotifyEvent onDetoken;
    plat::TNotifyEvent onDrawMap; // sender: this drawer
    // The page being drawn: its map window view and whether it is printed.
    Tfurniture* furniture = nullptr;

    // The map into the item's screen box B.
    void DrawMap(Tview& view, const TRect& B);
    // The world extent of another map item as a rectangle, clipped to the locator's box L.
    void DrawLocation(Tview& view, const TRect& L, double left, double top, double right,
                      double bottom);
    // The collar and margin texts around the inner box R at P pixels per mm.
    void Draw(Tview& view, const TRect& R, double P);
    // The collar around the map rectangle R at P pixels per mm: the faded bands, grid lines,
    // ticks, grid figures with corner references, the latitude and longitude frame and the
    // border. Sets outerBox and the world box x1, y1, x2, y2.
    void DrawCollar(Tview& view, const TRect& R, double P);
    // Where meridians and parallels cross the outer box O within R's span, with their values in
    // degrees, and the interval and range walked.
    struct TLLcross {
        int32_t at;
        double value;
    };
    struct TLLframe {
        int32_t unit = 0;
        double step = 0;
        double lonMin = 0, lonMax = 0, latMin = 0, latMax = 0;
        std::vector<TLLcross> top, bottom, left, right;
    };
    // False when there is no frame: no converter, a latitude and longitude system, another
    // collar type, no usable scale, or a corner or line point that does not convert.
    bool LLcrossings(const TRect& O, const TRect& R, TLLframe& f);
    // The latitude and longitude frame on the band between the outer box O and R.
    void DrawLLgrid(Tview& view, const TRect& O, const TRect& R);
    // The label of a graticule line of v degrees at the interval unit (0 degrees, 1 minutes,
    // 2 seconds), in full (with the hemisphere) or short.
    [[nodiscard]] static std::string LLtext(int32_t unit, bool full, bool isLat, double v);
    // Writes (or only measures) a grid figure of a value in metres with its letter tops at
    // (x, y): an edge figure or a corner reference. Answers its width in pixels.
    int32_t doGridText(plat::gfx::Canvas& canvas, int32_t x, int32_t y, double value, double ht,
                       bool corner, bool draw);
    void GridText(plat::gfx::Canvas& canvas, int32_t x, int32_t y, double value);
    void CornerGridText(plat::gfx::Canvas& canvas, int32_t x, int32_t y, double value);
    [[nodiscard]] int32_t CornerGridTextLength(plat::gfx::Canvas& canvas, double value);
    // The grid interval in metres and its sub-divisions for the map at `scale` and P pixels
    // per mm on a map rectangle of `pixels` across: the item's own step when it gives no more
    // lines than pixels, else the automatic one.
    [[nodiscard]] double gridInterval(double P, int32_t pixels, int32_t& subdivs) const;
    // The pieces of a grid figure with their heights as parts of the grid font height: the
    // kilometres, with the metres when they are not "000", and all three parts on a line of the
    // 100 km grid or for a corner reference.
    struct TgridPiece {
        std::string text;
        double factor;
    };
    [[nodiscard]] static std::vector<TgridPiece> gridPieces(double value, bool corner);
    // A corner value snapped to a multiple of sub / 10 when within a fifth of one.
    [[nodiscard]] static double cornerValue(double v, double sub);

    // The drag handle at the centre of B.
    void drawDragBox(Tview& view, const TRect& B);
    // A length in mm as pixels at ppmm; a positive length is at least 1.
    [[nodiscard]] int32_t px(double mm) const;

    // The margin text with "<scale>" replaced and then the token hook applied.
    [[nodiscard]] std::string detoken(const std::string& text);

private:
    // The collar's working sizes in pixels: inner collar q, sub-tick s, main tick t, figure gap
    // g; the sub-interval in metres and whether figures are written.
    struct Tticks {
        int32_t q, s, t, g;
        double sub;
        bool labels;
        // The map coordinates whose ticks can show on the canvas.
        double fromX, toX, fromY, toY;
    };
    void drawTicksAndFigures(plat::gfx::Canvas& canvas, const TRect& R,
                             const std::vector<double>& xs, const std::vector<double>& ys,
                             const Tticks& k);
    // Places the grid figures on the outer collar between the main ticks' ends (t pixels out
    // from the map) and the border: the gap g and the figures' height in mm, smaller than the
    // grid font's where the collar is too narrow for it. False when there is no room for
    // readable figures.
    [[nodiscard]] bool fitFigures(int32_t t, int32_t& g, double& ht) const;
    [[nodiscard]] bool printing() const;
    // The height in mm of the grid figures being drawn: the grid font's, or less where the
    // outer collar is too narrow for it.
    double figureHt_ = 2;
    [[nodiscard]] Tview* projectView() const;
};

} // namespace qv

#pragma once

// The panel behind a caption (a plain or round-cornered rectangle, filled with an opacity, with a
// drop shadow, a border and a callout to a tip point) and the arrow renderer (a straight or
// curved line ending in an arrow head at its first point).

#include "foundation/r_types.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace qv {
class TcanvasBitmap;
class Tblend;
class Ttrans;
} // namespace qv
namespace qv::plat::gfx {
class Canvas;
}

namespace qv::r_style {

class TSimplelineDraw;
class TpanelData;
class TarrowData;

class TrectPanel {
public:
    TrectPanel();
    ~TrectPanel();
    TrectPanel(const TrectPanel&) = delete;
    TrectPanel& operator=(const TrectPanel&) = delete;

    std::unique_ptr<TSimplelineDraw> line; // the border
    std::unique_ptr<TcanvasBitmap> bm;     // the background under a translucent panel
    std::unique_ptr<TcanvasBitmap> sbm;    // shadow work bitmap, made on first need
    TColor colour = 0xFFFFFF;              // fill colour, tinted
    int32_t opacity = 60;                  // percent; 0 no fill
    // Callout kind: 0 none, 1 leader line, 2 speech bubble, 3 none here, 4 leader with an arrow
    // head, 5 leader with a dot, 6 leader with a ring.
    int32_t arrowType = 0;
    int32_t arrowPath = 5; // the leader's path kind (TstyleMan::ArrowPath)
    // 0 none, 1 rectangle, 2 round-cornered; other values have no outline.
    int32_t backType = 1;
    int32_t vmargin = 0;
    int32_t hmargin = 0; // also sets the corner radius
    int32_t tipsize = 0;
    int32_t shadow = 0;

    void clear();
    // The record's colour, opacity, kind, margins, shadow and border; the tip size, callout kind
    // and path kind keep their values.
    void load(TpanelData* pd);
    void Draw(plat::gfx::Canvas& canvas, const TRect& box, double rotation);
    void Draw(plat::gfx::Canvas& canvas, const TRect& box, double rotation,
              std::optional<TPoint> tip);

    // The outline points of the box for the panel kind, turned about the box centre.
    [[nodiscard]] Tpoints outline(const TRect& box, double rotation) const;
    // The corner radius of a round-cornered panel of the box.
    [[nodiscard]] int32_t cornerRadius(const TRect& box) const;
    // The speech-bubble wedge from the tip to a base through the centre of b.
    [[nodiscard]] static Tpoints gettip(const TRect& b, TPoint tip);

private:
    void doDraw(plat::gfx::Canvas& canvas, const TRect& box, double rotation,
                std::optional<TPoint> tip, const char*& mark);
    void leader(plat::gfx::Canvas& canvas, const TRect& box, double rotation, TPoint tip,
                const Tpoints& pts, const TRect& b);
    std::unique_ptr<Tblend> blend;
    std::unique_ptr<Ttrans> trans;
};

class TarrowDraw {
public:
    TarrowDraw();
    ~TarrowDraw();
    TarrowDraw(const TarrowDraw&) = delete;
    TarrowDraw& operator=(const TarrowDraw&) = delete;

    std::unique_ptr<Ttrans> trans; // made on first need
    bool curved = false;
    TColor colour = 0;
    double linewidth = 0.3; // millimetres
    double size = 2.0;      // head size, millimetres
    // Head kind: below 2 none, 2 none (the line is only cut back), 3 triangle, 4 barbed arrow,
    // 5 dot, 6 ring.
    int32_t tipType = 4;

    // The record's values; nullptr takes the style manager's default arrow record.
    void load(const TarrowData* ad);
    void clear() { load(nullptr); }
    // The line through the points with its head at the first point.
    void Draw(plat::gfx::Canvas& canvas, const Tpoints& points);
    void Draw(plat::gfx::Canvas& canvas, int32_t tipx, int32_t tipy, int32_t endx, int32_t endy);
    // The head at the tip, pointing from (x, y) towards it.
    void arrowHead(plat::gfx::Canvas& canvas, int32_t tipx, int32_t tipy, int32_t x, int32_t y);
};

} // namespace qv::r_style

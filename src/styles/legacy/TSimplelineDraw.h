#pragma once

#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
#include "platform/base/TObject.h"

#include <cstdint>

namespace qv::plat::gfx {
class Canvas;
}

namespace qv::r_style {

class TLineData;

// Draws a polyline in one simple line style: solid, dashed, dots, dot dash, dot dot dash, a row
// of symbols or a zig-zag, over an optional wider back line.
//
// Patterns are steps of pixels walked along the line across its vertices: even steps (first,
// third, ...) are drawn pieces, odd steps gaps, and a drawn piece of length 0 is a dot. A piece
// is a path of its own, stroked when the gap after it begins. Dots of another colour than the
// line (or wider than a pixel) are drawn in a second walk: the first strokes the dashes, the
// second the dots with round ends.
class TSimplelineDraw : public plat::TObject {
public:
    QV_CLASS_NAMES(TSimplelineDraw, "r_style")

    TSimplelineDraw();

    int32_t ftype = 20;
    plat::gfx::Canvas* fcanvas = nullptr;
    // Raised at every symbol of a symbol line; without it a small circle marks the place.
    plat::TNotifyEvent onSymbol;
    bool hasSecondSymbol = false;
    bool isSecondSymbol = false;
    int32_t symbolx = 0;
    int32_t symboly = 0;
    int32_t steps = 0;
    double symboldx = 0;
    double symboldy = 0;
    // Zig-zag amplitude (its sign flips at each use); 1 for symbol lines.
    double offset = 0;
    double patternRepeat = 0;
    Tdlist step;
    int32_t width = 1;
    double dot = 1;
    double gap = 2;
    double dash = 4;
    double spacing = 0;
    TColor colour = 0;
    TColor dotcolour = -1;
    TColor backcolour = -1;
    int32_t backwidth = 0;
    int32_t autocolour = 0;
    // How far a mark drawn at a symbol position reaches, in pixels; set by the owner of the
    // symbol handler so that symbols just outside the canvas are still placed.
    double markReach = 0;

    void clear();
    // The record's line; its floors are written back into the record. nullptr: type "none".
    void load(TLineData* ld);
    [[nodiscard]] int32_t linetype() const { return ftype; }
    // Sets the type and builds its steps from dash, dot, gap and spacing.
    void settype(int32_t type);
    void Draw(plat::gfx::Canvas& canvas, const Tpoints& xy);
    // Draws along the canvas's current path, one polyline per figure.
    void DrawPath(plat::gfx::Canvas& canvas);

private:
    void doline(const Tpoints& xy, int32_t pass, bool twoPass);
};

} // namespace qv::r_style

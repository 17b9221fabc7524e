#pragma once

// What a pan of the navigation keys shares between the base bitmap and the live layer: the view
// a picture was drawn at, the whole pixels a later view moved the map by, and the moves and
// copies of pixels that keep the picture drawn before.

#include "foundation/r_types.h"
#include "platform/base/Geometry.h"

#include <cstdint>

namespace qv {

class Tbm24;
class Tview;
namespace plat::gfx {
class Bitmap;
class Canvas;
} // namespace plat::gfx

namespace r_panMove {

// What decides where a view puts the map's pixels, but for its centre's place.
struct ViewState {
    double centrex = 0, centrey = 0, rotation = 0, scale = 0, ppmm = 0, mpy = 0, magnify = 0;
    TRect box{};
    [[nodiscard]] static ViewState of(const Tview& v);
};

// The even numbers of pixels the view moved the map by since the state, along either axis or
// both, each by less than the box; false when it did anything else (turned, zoomed, resized,
// moved by an odd or broken number of pixels, or not at all).
[[nodiscard]] bool panOf(const ViewState& from, const Tview& v, int32_t& dx, int32_t& dy);

// Copies `from` moved by (dx, dy) pixels into `to`, a bitmap of the same size and maybe the
// same one; the pixels nothing moves onto are left as they were.
void moveInto(Tbm24& from, Tbm24& to, int32_t dx, int32_t dy);
// Makes a rectangle inside the bitmap white.
void fillWhite(Tbm24& bm, const TRect& r);
// Copies the pixels of a rectangle inside both bitmaps from one to the other.
void copyRect(Tbm24& from, Tbm24& to, const TRect& r);

// Points a view at a bitmap and a canvas over it for as long as it lives, and then gives the view
// back its bitmap, canvas, screen box and centre, also when drawing through it failed.
class ViewTarget {
public:
    ViewTarget(Tview& v, Tbm24& bm, plat::gfx::Canvas* canvas);
    ~ViewTarget();
    ViewTarget(const ViewTarget&) = delete;
    ViewTarget& operator=(const ViewTarget&) = delete;

private:
    Tview& v_;
    plat::gfx::Bitmap* bm_;
    Tbm24* bm24_;
    plat::gfx::Canvas* canvas_;
    TRect box_;
    double x_;
    double y_;
};

} // namespace r_panMove
} // namespace qv

#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"

#include <cstdint>
#include <memory>

namespace qv {
class TcanvasBitmap;
class Ttrans;
} // namespace qv
namespace qv::plat::gfx {
class Canvas;
}

namespace qv::r_style {

class TSimplelineDraw;
class TlineDraw;
class TlineEndData;

// The decoration at one end of an open line: a blob, a ring, four kinds of arrow, a hammerhead or
// a tail. PreDraw, before the line, draws the casing of the shape in the back-line colour; Draw,
// after it, fills the shape in the line colour and runs the side lines along its outline.
//
// Both draw on a bitmap of the end's box through a local frame: the end vertex at (0, 0), the
// line running towards +y, x across it. The box is the end's square clipped to the canvas, so an
// end of any size costs at most the canvas.
class TlineEnd : public plat::TObject {
public:
    QV_CLASS_NAMES(TlineEnd, "r_style")

    // `owner` may be nullptr: an end of no line draws without casing or side lines.
    explicit TlineEnd(TlineDraw* owner);
    ~TlineEnd() override;
    TlineEnd(const TlineEnd&) = delete;
    TlineEnd& operator=(const TlineEnd&) = delete;

    int32_t endType = 0;
    double size = 0;
    std::unique_ptr<TcanvasBitmap> bm;
    TRect bmbox;
    TRect box;
    TlineDraw* line = nullptr;
    bool isStart = false;
    std::unique_ptr<Ttrans> trans;

    void clear() { endType = 0; }
    // nullptr: no end.
    void load(const TlineEndData* led);
    // (x1, y1) is the end vertex, (x2, y2) its neighbour on the line.
    void PreDraw(plat::gfx::Canvas& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void Draw(plat::gfx::Canvas& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

    // The fillet radius of a hammerhead of half-length a on a stem of half width p.
    [[nodiscard]] static int32_t hammerheadFillet(int32_t a, int32_t p);

private:
    // Sizes the bitmap to the end's box within the canvas and sets `box`; false when nothing of
    // it can be seen.
    bool prepare(plat::gfx::Canvas& canvas, int32_t x1, int32_t y1);
    void setFrame(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    [[nodiscard]] int32_t halfBaseWidth() const;
    [[nodiscard]] Tpoints hammerhead(int32_t a, Tpoints* firstSide, Tpoints* secondSide) const;
    void arrow(int32_t a, int32_t b, bool pre);
    // The end vertex in bitmap pixels.
    int32_t ox = 0;
    int32_t oy = 0;
};

} // namespace qv::r_style

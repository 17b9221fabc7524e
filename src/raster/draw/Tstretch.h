#pragma once

#include "foundation/r_types.h"

#include <cstdint>
#include <memory>

namespace qv {

namespace plat::gfx {
class DC;
} // namespace plat::gfx

class Tblend;
class TcanvasBitmap;
class TrawBitmap24;

// Copies a triangle of one device context onto a triangle of another: the pixels inside the
// target triangle come from the source through the affine map that takes the three source
// corners onto the three target corners. The map's image of the source triangle's bounding box
// is one parallelogram blit, clipped to the target triangle. Large triangles are cut into pieces
// first so that each blit's box stays small; partial opacity goes through a scratch bitmap and a
// percent blend.
//
// Coordinates are pixels, y downwards. A triangle's clip reaches one pixel further up and left
// than its corners, so that triangles sharing an edge leave no gap between them under the fill
// rule (left and top edges inside, right and bottom edges outside); the map stays on the given
// corners, so the content does not move with the clip.
class Tstretch {
public:
    Tstretch();
    ~Tstretch();
    Tstretch(const Tstretch&) = delete;
    Tstretch& operator=(const Tstretch&) = delete;

    // The corners rounded to the nearest integer (halves to even). A triangle with a corner that
    // is not finite or lies beyond kFarthest pixels (a projection blowing up near a pole) is
    // skipped.
    void triD(plat::gfx::DC& source, plat::gfx::DC& target, double sx1, double sy1, double sx2,
              double sy2, double sx3, double sy3, double tx1, double ty1, double tx2, double ty2,
              double tx3, double ty3);
    // Source corner k goes onto target corner k.
    void tri(plat::gfx::DC& source, plat::gfx::DC& target, int32_t sx1, int32_t sy1, int32_t sx2,
             int32_t sy2, int32_t sx3, int32_t sy3, int32_t tx1, int32_t ty1, int32_t tx2,
             int32_t ty2, int32_t tx3, int32_t ty3);
    // Warps the triangle of one 24-bit bitmap onto a triangle of another at full opacity without
    // rounding the source corners: each target pixel whose centre lies in the target triangle
    // (left and top edges inside, right and bottom edges outside, so that triangles sharing
    // their corners tile the target without gap or overlap) takes the source pixel under the
    // image of its centre; a centre whose image leaves the source keeps the target's colour.
    // False, drawing nothing, for a degenerate triangle or a corner that is not usable.
    bool triExact(TrawBitmap24& source, TrawBitmap24& target, double sx1, double sy1, double sx2,
                  double sy2, double sx3, double sy3, int32_t tx1, int32_t ty1, int32_t tx2,
                  int32_t ty2, int32_t tx3, int32_t ty3);
    // One clipped blit; `direct` draws straight into the target, otherwise through the scratch
    // bitmap at `percent`. The map takes the source corners onto the target corners; the clip is
    // the three `clipCorners` when given, else the target triangle. Degenerate triangles draw
    // nothing.
    void dotri(plat::gfx::DC& source, plat::gfx::DC& target, int32_t sx1, int32_t sy1, int32_t sx2,
               int32_t sy2, int32_t sx3, int32_t sy3, int32_t tx1, int32_t ty1, int32_t tx2,
               int32_t ty2, int32_t tx3, int32_t ty3, bool direct,
               const TPoint* clipCorners = nullptr);

    static constexpr double kFarthest = 16777216.0; // 2^24

    // The box of the last target triangle: left, top, width and height (left and top 0 after a
    // direct blit).
    int32_t xi = 0, yi = 0, wi = 0, hi = 0;
    // Opacity of the drawing in percent.
    int32_t percent = 100;
    // Pieces per side of the last triangle that was cut up; 1 keeps every triangle whole.
    int32_t steps = 0;
    // Widens the clip by a 3-pixel band along the triangle's edges.
    bool widen = false;
    // When set, triangles whose box misses this rectangle are skipped (not owned).
    const TRect* box = nullptr;

private:
    std::unique_ptr<TcanvasBitmap> temp;
    std::unique_ptr<Tblend> b;
};

} // namespace qv

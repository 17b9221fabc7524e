#pragma once

// Geometric pens: polylines turned into polygons whose WINDING fill is the stroke.
//
// Each segment becomes a rectangle of the pen width around it; joins add a disc (round), a
// triangle over the outer corner (bevel) or the miter quadrilateral (miter, when the miter
// length over the width stays within the limit, else a bevel); open ends get a disc (round),
// a half-square extension (square) or nothing (flat). Every piece is given the same
// orientation, so the non-zero winding rule fills their union exactly once.

#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/Path.h"
#include "platform/gfx/Raster_p.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::plat::gfx::stroke {

struct Style {
    double width = 1.0;
    int endCap = 0; // PS_ENDCAP_*
    int join = 0;   // PS_JOIN_*
    double miterLimit = 10.0;
    // Dash, gap, dash, ... lengths; empty for a solid pen.
    std::vector<double> dashes;
    // The pieces reach the device through whole-pixel shifts only. A disc of radius one half
    // round a whole-number point then covers that one pixel and no other, and is handed on as a
    // small square that covers the same pixel: half the edges of the polygon it stands for.
    bool wholePixels = false;
};

// A box of interest; dashes wholly outside it are skipped (the pattern keeps its phase).
struct Box {
    double l = 0, t = 0, r = 0, b = 0;
};

// Splits figures into their dashes (the pattern starts afresh at each figure). With a visible
// box, only the parts of the figures inside it are dashed: the cut ends must lie far enough
// outside the area that is drawn (the caller widens the box by the pen width).
[[nodiscard]] std::vector<Path::Figure> dash(const std::vector<Path::Figure>& figs,
                                             const std::vector<double>& pattern,
                                             const Box* visible = nullptr);

// Receives the outline pieces one at a time, each turning the positive way (positive area).
// The points are valid during the call only.
class PieceSink {
public:
    virtual ~PieceSink() = default;
    virtual void piece(const PointD* pts, std::size_t n) = 0;
};

// The stroke outline pieces; tolerance bounds the chord error of discs.
void widen(const std::vector<Path::Figure>& figs, const Style& style, double tolerance,
           PieceSink& out);
void widen(const std::vector<Path::Figure>& figs, const Style& style, double tolerance,
           std::vector<std::vector<PointD>>& out);

// The pixels of a solid round pen one pixel wide along the figures, on a device the map m reaches
// through whole-pixel shifts: the spans that scanning widen()'s pieces with WINDING gives (rows
// inside box, columns clamped just outside it), appended to out, found without making the
// pieces. Serves figures of whole-number points within 2^18 pixels of the origin on both sides
// of the map; false, with nothing appended, for others.
// Coordinates onePixelSpans serves lie below this in magnitude.
inline constexpr double kOnePixelLimit = 1 << 18;

// A segment of a one-pixel pen covers the same pixels about its start wherever that start lies on
// the pixel lattice: its rectangle's corners sit at the start plus offsets that depend on the
// segment alone, and no offset lies within rounding error of a half of the 1/16-pixel grid (for
// whole-number segments this short, at most 2^-18.8 of a grid step from a half, against
// errors below 2^-29 for points within 2^18 pixels). The pixels of each short segment are
// worked out once, about the origin, through the same rectangle and scan, and kept.
inline constexpr int32_t kKeptReach = 64;
inline constexpr int32_t kKeptSide = 2 * kKeptReach + 1;

struct KeptSegment {
    bool made = false;
    bool usable = false;
    // Every span lies within a pixel of the box of the segment's two ends.
    bool near = false;
    raster::SpanList spans; // rows and columns about the segment's start
};

// The kept segments of this thread, by (dy + kKeptReach) * kKeptSide + dx + kKeptReach.
[[nodiscard]] std::vector<KeptSegment>& keptSegments();
void makeKeptSegment(KeptSegment& k, int32_t dx, int32_t dy);
// The segment (dx, dy), both within kKeptReach either way, worked out on first use.
inline const KeptSegment& keptSegment(std::vector<KeptSegment>& kept, int32_t dx, int32_t dy) {
    KeptSegment& k =
        kept[static_cast<std::size_t>((dy + kKeptReach) * kKeptSide + dx + kKeptReach)];
    if (!k.made)
        makeKeptSegment(k, dx, dy);
    return k;
}

[[nodiscard]] bool onePixelSpans(const std::vector<Path::Figure>& figs, const Affine& m,
                                 const TRect& box, raster::SpanList& out);

} // namespace qv::plat::gfx::stroke

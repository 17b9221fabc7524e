#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"
#include "platform/base/Geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

namespace plat::gfx {
class Bitmap;
class Region;
} // namespace plat::gfx

class TbitmapMono;
class TcanvasBitmap;
class Tview;

// One horizontal run of set pixels on one row; x2 is the last column of the run (inclusive).
struct yxxRec {
    int32_t x1 = 0;
    int32_t x2 = 0;
    int32_t y = 0;
};

// Turns shapes into regions and regions back into outlines. A region is made from screen
// polygons (drawn into a 1-bit work bitmap) or from the set pixels of any 1-bit bitmap, row by
// row as runs, so the rectangles come out banded: rows top to bottom, runs left to right. The
// outline of a region traces into closed rings of pixel points, and through a view into world
// polygons with their holes.
//
// A set bit (white) is a set pixel; with whiteAsBlack the meaning is turned round. The region of
// the last conversion belongs to this object: the next bitmap conversion and destruction delete
// it, so a caller that keeps it takes a copy with CopyRgn.
class TrgnMake : public TqvObject {
public:
    QV_CLASS_NAMES(TrgnMake, "r_RgnMake")

    TrgnMake();
    ~TrgnMake() override;

    // Run buffer; its length is always `limit`, `cnt` entries are in use.
    std::vector<yxxRec> yxx;
    // Box (min x, min y, max x, max y) of the last polygon conversion.
    TRect fbox;
    // Bottom row storage and bytes per row of the platform bitmap being converted.
    const uint8_t* pt = nullptr;
    int32_t cnt = 0;
    int32_t limit = 2000;
    int32_t rowL = 0;
    // Pixel box of the last world tracing: least and greatest column and row of all points.
    double fx1 = 0;
    double fy1 = 0;
    double fx2 = 0;
    double fy2 = 0;
    // Work bitmap for polygons (1-bit, with its own canvas).
    std::unique_ptr<TcanvasBitmap> bm;
    // Work bitmap for outline tracing.
    std::unique_ptr<TbitmapMono> mBm;
    // Region of the last conversion, or none.
    std::unique_ptr<plat::gfx::Region> r;
    // The rectangles handed to the region constructor; kept between conversions, only grows.
    std::vector<TRect> rd;
    int32_t pendingX = 0;
    int32_t pendingY = 0;
    bool whiteAsBlack = false;

    [[nodiscard]] const TRect& box() const { return fbox; }
    [[nodiscard]] double minx() const { return fx1; }
    [[nodiscard]] double miny() const { return fy1; }
    [[nodiscard]] double maxx() const { return fx2; }
    [[nodiscard]] double maxy() const { return fy2; }
    [[nodiscard]] TcanvasBitmap& mono() { return *bm; }

    // Remakes `bm` at that size unless it already has it.
    void refreshBm(int32_t width, int32_t height);

    // The filled polygon (rings of ring lengths) as a region over the box (inclusive). With a
    // line width of 1 or more the rings are stroked instead (all points as one polyline when
    // there are no ring lengths). A clip region is combined with that clip mode while drawing.
    plat::gfx::Region* PolyRgn(int32_t width, int32_t height, const Tpoints& points,
                               const TiList& rings);
    plat::gfx::Region* PolyRgn(int32_t minx, int32_t miny, int32_t maxx, int32_t maxy,
                               const Tpoints& points, const TiList& rings);
    plat::gfx::Region* PolyRgn(int32_t minx, int32_t miny, int32_t maxx, int32_t maxy,
                               const Tpoints& points, const TiList& rings,
                               const plat::gfx::Region* clip, int clipMode, int32_t lineWidth);

    // The set pixels as a region, over the whole bitmap or inside the box (inclusive, clamped
    // to the bitmap). The region is in the bitmap's own pixel coordinates; none when no pixel is
    // set. A platform bitmap must be 1 bit per pixel: any other format gives no region.
    plat::gfx::Region* MonoToRgn(TbitmapMono& mono);
    plat::gfx::Region* MonoToRgn(int32_t minx, int32_t miny, int32_t maxx, int32_t maxy,
                                 TbitmapMono& mono);
    plat::gfx::Region* MonoToRgn(const plat::gfx::Bitmap& bitmap);
    plat::gfx::Region* MonoToRgn(int32_t minx, int32_t miny, int32_t maxx, int32_t maxy,
                                 const plat::gfx::Bitmap& bitmap);
    // The conversion behind every MonoToRgn form; exactly one of the bitmaps is given.
    plat::gfx::Region* doMonoToRgn(int32_t minx, int32_t miny, int32_t maxx, int32_t maxy,
                                   const plat::gfx::Bitmap* bitmap, TbitmapMono* mono);

    // The storage of a row of the platform bitmap last converted; nullptr outside it.
    [[nodiscard]] const uint8_t* linePt(const plat::gfx::Bitmap& bitmap, int32_t row) const;
    // After a polygon conversion: whether pixel (x, y) of `bm` is set; false outside `fbox`
    // (its right and bottom edges excluded).
    [[nodiscard]] bool ptInRgn(int32_t x, int32_t y) const;
    // A new region with the same pixels; the caller owns it.
    [[nodiscard]] static std::unique_ptr<plat::gfx::Region> CopyRgn(const plat::gfx::Region& rgn);
    // Raises the callback once for every pixel of the runs of the last conversion, run by run,
    // left to right, with pendingX and pendingY set and this object as sender.
    void ProcessRgn(const TNotifyEvent& callback);

    // Traces the outline of the region into closed rings of pixel points (each ring ends with
    // its start pixel). A trace that gets stuck and rings of fewer than 4 points are dropped.
    bool RgnToXY(const plat::gfx::Region& rgn, TpolyPoints& rings);
    // Traces, turns the rings into world points through the view, cleans them and sorts them
    // into polygons with their holes.
    bool RgnToXY(const Tview& view, const plat::gfx::Region& rgn, TpolyPolyXYvalues& polys);

private:
    void add(int32_t x1, int32_t x2, int32_t y);
};

// Thins a traced pixel outline: collapses the staircase that pixel tracing leaves into straight
// stretches, then drops segments shorter than a minimum step. A stretch never strays more than
// half a pixel (taken as a quarter of the minimum step, at least the resolution) from the
// midpoints of the traced segments it replaces, and dropping short segments never moves the
// outline by more than a pixel, so corners and narrow parts keep their place and width.
class TTidyLine : public TqvObject {
public:
    QV_CLASS_NAMES(TTidyLine, "r_RgnMake")

    TTidyLine();

    // Least segment length kept, in world units.
    double minResolution = 0.5;
    // Width of one direction step, in degrees.
    double angularPrecision = 3.0;

    // With a minimum step of 4 pixels of the view.
    void tidy(const Tview& view, Txyvalues& ring);
    // The screen points become the ring's world points first.
    void tidy(const Tview& view, Txyvalues& ring, const Tpoints& points);
    void tidy(Txyvalues& ring, double minStep);
    // Tidies the vertices start to finish; the vertices outside them and the ring's two ends
    // stay exactly. Nothing happens unless 0 <= start < finish <= the last index.
    void tidy(int32_t start, int32_t finish, double minStep, Txyvalues& ring);

private:
    // One pass over `in`. Positions count along the traced outline: its vertex k is at k, a
    // midpoint halfway between its segment's ends; `at` holds the positions of `in`, and
    // `traced` the midpoints of the traced segments (segment k's at k + 0.5).
    void thin(const Txyvalues& traced, double tolerance, const Txyvalues& in,
              const std::vector<double>& at, Txyvalues& out, std::vector<double>& outAt) const;
    [[nodiscard]] int32_t getDirection(const xyrec& from, const xyrec& to) const;
};

} // namespace qv

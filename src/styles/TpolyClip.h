#pragma once

#include "foundation/r_types.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/TObject.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace qv {

class Tview;
class TmicroStyle;
class TrawBitmap24;
class TFillData;
class TgobArray;
struct TscreenMap;
namespace plat::gfx {
class Bitmap;
} // namespace plat::gfx

// The polygon rasteriser of the styles: it turns a polygon in world coordinates into an inside
// mask over a view's box (one byte a pixel, 0 outside and 255 inside, even-odd rule) and the
// screen polylines of its visible boundary, then paints opaque, tinted and edged fills and pixel
// hatches straight into the rows of a 24-bit bitmap.
//
// The box is the view's `box` in bitmap pixels; it may start anywhere, also left of or above the
// bitmap, and every pixel loop is clipped to all four edges of the bitmap. Edges scan whole rows
// with rounded x, leave out each edge's last row and never toggle on horizontals; a crossing
// toggles its row from the polygon's left edge to the crossing inclusive.
class TpolyClip : public plat::TObject {
public:
    QV_CLASS_NAMES(TpolyClip, "r_style2")

    TpolyClip();
    ~TpolyClip() override;
    TpolyClip(const TpolyClip&) = delete;
    TpolyClip& operator=(const TpolyClip&) = delete;

    TmicroStyle* ms = nullptr;
    Tview* fview = nullptr;
    bool asmetres = false;
    // The inside mask, `width` bytes a row.
    std::vector<uint8_t> a;
    // A small ring wholly inside the box keeps its mask in a block of its own, which stays in the
    // cache from one polygon to the next: `a` then holds only the other polygons' masks, and the
    // mask is read through inPoly (the fills read it so).
    bool smallMasks = false;
    bool found = false;
    // The polygon's extent clipped to the box; after Polygon, relative to the box's top-left.
    TRect scope;
    int32_t width = 0;
    int32_t height = 0;
    // Grey coverage mask of the edged fills (palette entry i is grey i), the target's size.
    std::unique_ptr<plat::gfx::Bitmap> bm8;
    // Bitmap box (both corners included) of every edge pixel touched, widened left to scope.
    TRect bounds;
    TpolyPoints lines;
    TpolyXyValues linesD;
    bool wantWorldXY = false;

    // A style size to whole pixels (ground metres or paper millimetres); above 0 gives at least 1.
    [[nodiscard]] int32_t px(double value) const;
    // The same as a real; ground sizes use the legend scale when one is set, and a result below
    // 1 for a value above 0 becomes 1.
    [[nodiscard]] double pxd(double value) const;
    // (x, y) relative to the box's top-left lies inside the mask.
    [[nodiscard]] bool inPoly(int32_t x, int32_t y) const;

    // The pixels of the last Polygon's lone ring, one for each of its vertices, rounded as
    // Tview::screenXY rounds them: given when Polygon took that ring as it lay wholly inside the
    // box of a view that is not turned, and `ring` is still that ring under the view's mapping
    // then; else empty. Whoever draws the same ring again takes them in place of working them
    // out anew. forgetRing drops them, for a caller that cannot tell whether the ring it asks
    // about is the one drawn last.
    [[nodiscard]] std::span<const TPoint> ringPixels(const Tview& view,
                                                     const Txyvalues& ring) const;
    void forgetRing() { ringAt_ = nullptr; }

    bool Polygon(Tview& view, const TpolyXyValues& xy, double minx, double miny, double maxx,
                 double maxy);
    bool Polygon(Tview& view, const TpolyXyValues& xy);

    // The inside mask of every polygon object (type 6) of the collection that meets the view,
    // over the whole box; no boundary polylines are made and `found` ends false.
    void makeMask(Tview& view, TgobArray& polys);

    // Makes bm8 the target's size and clears what the last use drew into it.
    void getBm8(TrawBitmap24& bm24);
    // Records the bitmap rectangle (right and bottom excluded) drawn into bm8 since getBm8, so
    // that the next getBm8 clears only that.
    void touchBm8(TRect r);

    // Keeps the plain, tinted and edged fills' writes to the bitmap rows first to last (both
    // included), for a drawing that shares its bitmap with others drawing the other rows. The
    // mask, the boundary and the edge band are still worked out over the whole box, so that every
    // pixel of those rows comes out as a drawing of all rows makes it. Every row by default.
    void keepToRows(int32_t first, int32_t last) {
        rowFirst_ = first;
        rowLast_ = last;
    }

    void Fill(TrawBitmap24& bm24, TColor colour);
    void Fill(TrawBitmap24& bm24, TColor colour, double percent);
    // Tinted fill with an edge band of edgewidth pixels, inside the polygon or (edgeOut) outside
    // it; graded bands fade towards their outer rim.
    void Fill(TrawBitmap24& bm24, TColor colour, double percent, int32_t edgewidth,
              TColor edgecolour, double edgeOpacity, bool edgeGraded, bool edgeOut);

    // One hatch drawn pixel by pixel: kinds 2 left, 3 right, 4 diamond, 5 vertical,
    // 6 horizontal, 7 cross, 10 dots; line styles 20 solid, 21 dashed, 22 dots, 23 dot dash,
    // 24 dot dot dash. A spacing of 0 or less draws nothing.
    void FillWithHatch(TrawBitmap24& bm24, int32_t hatchstyle, int32_t linestyle, TColor colour,
                       int32_t width, int32_t spacing, int32_t dash, int32_t dot, int32_t gap);
    void FillWithHatch(TrawBitmap24& bm24, int32_t hatchstyle, TColor colour, int32_t width,
                       int32_t spacing);
    // One or two alternating hatches drawn with pens (white and grey 128) into bm8, then
    // blended into the polygon: mask 255 takes colour 1 at opacity 1, other greys colour 2 at
    // opacity 2. A second line style outside 20 to 24 means one hatch; a spacing of 0 or less
    // draws nothing.
    void FillWithHatch(TrawBitmap24& bm24, int32_t hatchstyle, int32_t linestyle1, TColor colour1,
                       int32_t width1, int32_t spacing1, int32_t dash1, int32_t dot1, int32_t gap1,
                       int32_t opacity1, int32_t linestyle2, TColor colour2, int32_t width2,
                       int32_t spacing2, int32_t dash2, int32_t dot2, int32_t gap2,
                       int32_t opacity2);
    // The dot fill of a fill record: a grid of square dots, or of small random polygons
    // (polygonDots 1 outlined, 2 filled) where one fits wholly inside. The same polygon gets the
    // same dots on every redraw. A spacing of 0 or less draws nothing.
    void FillWithDots(TrawBitmap24& bm24, const TFillData& fd);

    // The symbol fill of a fill record: a grid of the record's symbol, or of its two symbols
    // mixed (alternately at a mix of 50, else at random), trimmed to the polygon by symbolTrim
    // (0 clipped, 1 whole where the centre is inside, 2 only where wholly inside). The same
    // polygon gets the same symbols on every redraw. A spacing that converts to 0 pixels or less
    // draws nothing.
    void FillWithSymbol(TrawBitmap24& bm24, const TFillData& fd);
    // The pattern-symbol fill of fill types 20 to 27 (deciduous, conifer, orchard, mixed
    // woodland, pasture, rocks, marsh, sand) in one colour, on a grid fixed to the bitmap with a
    // fixed jitter (none for the orchard); 28 to 39 and other options draw nothing, and so does
    // a spacing of 0 or less.
    void FillWithSymbol(TrawBitmap24& bm24, int32_t option, TColor colour, int32_t symbolHeight,
                        int32_t spacing, int32_t trim, TmicroStyle* style);

    // Marks at every vertex of the visible boundary: a short tick into the polygon, white with a
    // red core, drawn only inside the polygon.
    void vertices(TrawBitmap24& bm24);

    // 1-bit scratch bitmap of the polygon dots.
    std::unique_ptr<plat::gfx::Bitmap> dotBm;

private:
    void doSegment(bool isLast, double x1, double y1, double x2, double y2);
    bool doPixel(int32_t x, int32_t y, bool isLastRow);
    void add(double x1, double y1, double x2, double y2);
    void addPixels(TPoint p1, TPoint p2);
    // Rounds the ring's vertices into pixels_ and their extent into pixelExtent_; false when one
    // of them falls outside the box.
    bool pixelsInside(const TscreenMap& map, const Txyvalues& ring);
    void scanInside(std::size_t segs);
    // scanInside and finishLine for the lone ring of a small mask (useSmallMask): every vertex
    // lies in the scope, so every segment joins the boundary and every crossing lies in the
    // block. Each crossing marks its pixel, and one pass along each row from the right turns the
    // marks into the inside mask, as toggling the row from the scope's left to each crossing
    // would.
    void scanSmall(std::size_t segs);
    void finishLine();
    // Widens bounds to r (the first rectangle since Polygon began sets it), and dirty_ to r.
    void addBounds(const TRect& r);
    void addDirty(const TRect& r);
    void clearMask();
    void prefetchMask() const;
    void setPixel(TrawBitmap24& bm24, int32_t x, int32_t y, TColor colour) const;
    bool doPolyDot(TrawBitmap24& bm24, int32_t cx, int32_t cy, double radius, int32_t kind,
                   TColor colour);
    // The mask row of bitmap row y and the bitmap columns (both included) it covers; null when
    // the row lies outside the box.
    [[nodiscard]] const uint8_t* maskRow(int32_t y, int32_t& first, int32_t& last) const;
    // The part (bitmap rows and columns, both included) of the bitmap box r where the mask may
    // be set: what the last scan toggled, which lies within the block; false when there is none.
    bool maskedPart(const TRect& r, TRect& part) const {
        if (dirty_.right < dirty_.left || dirty_.bottom < dirty_.top)
            return false;
        part.left = std::max(r.left, box_.left + dirty_.left);
        part.right = std::min(r.right, box_.left + dirty_.right);
        part.top = std::max(r.top, box_.top + dirty_.top);
        part.bottom = std::min(r.bottom, box_.top + dirty_.bottom);
        return part.left <= part.right && part.top <= part.bottom;
    }

    // Every byte value blended with one colour at one opacity, in bitmap channel order, kept
    // for the fills that follow with the same colour and opacity: a tinted pixel is then three
    // look-ups where it was three rounded products. A layer's styles take turns from object to
    // object, so the last few blends are kept.
    struct FadeTable {
        TColor colour = -1;
        double alpha = -1;
        std::array<std::array<uint8_t, 256>, 3> bgr{};
    };
    std::array<FadeTable, 8> fades_;
    std::size_t nextFade_ = 0;
    std::size_t lastFade_ = 0;
    // The pixels a table is worth making for, and those blended directly, without a table, in
    // the latest colour and opacity so blended.
    static constexpr int64_t kTableArea = 256;
    TColor directColour_ = -1;
    double directAlpha_ = -1;
    int64_t directArea_ = 0;
    // The kept table of the colour and opacity; made when `make` is set and none is kept, else
    // null.
    const FadeTable* fadeTable(TColor colour, double alpha, bool make);
    // The table for a fill of the colour and opacity over the bitmap box r when one is worth
    // having, else null (also at no opacity).
    const FadeTable* fadeFor(TColor colour, double alpha, const TRect& r);
    // The inside of the bitmap box r blended with the colour at opacity alpha.
    void tintInside(TrawBitmap24& bm24, const TRect& r, TColor colour, double alpha);

    // The fills' own generator, reseeded for every fill so that redraws repeat.
    plat::TDelphiRandom random_;

    // Emptied polylines kept with their room, so that drawing one polygon after another takes
    // no memory for its boundary once the first few have been drawn.
    std::vector<Tpoints> spareLines_;
    // Gives lines from index `keep` on back to spareLines_.
    void spareLinesFrom(std::size_t keep);
    // Makes lines reach index k_, with emptied lines from spareLines_ while there are some.
    void reachLine();

    TRect box_;
    // The rows the fills may write (keepToRows).
    int32_t rowFirst_ = INT32_MIN;
    int32_t rowLast_ = INT32_MAX;
    // The bitmap rectangle r (both corners included) cut to those rows.
    [[nodiscard]] TRect inRows(TRect r) const {
        r.top = std::max(r.top, rowFirst_);
        r.bottom = std::min(r.bottom, rowLast_);
        return r;
    }
    // How far outside the box, in pixels, a boundary segment still joins the polylines: an edge
    // band or outline drawn along it may reach into the box. Beyond that the polylines break
    // (or, above and below the box, carry on past the segment).
    int32_t reach_ = 0;
    // The segment lies wholly more than reach_ beyond one side of the box.
    [[nodiscard]] bool farOutside(double x1, double y1, double x2, double y2) const;
    // The rounded vertices of the ring being scanned by scanInside, and their extent (both
    // corners included).
    std::vector<TPoint> pixels_;
    TRect pixelExtent_;
    // The lone ring whose pixels pixels_ begins with, its length and the view's mapping then
    // (TscreenMap's left, top, metres per pixel across and down, and box corner).
    const xyrec* ringAt_ = nullptr;
    std::size_t ringSize_ = 0;
    std::array<double, 6> ringMap_{};
    std::size_t k_ = 0;
    bool firstPixel_ = true;
    // The segment being scanned, in world coordinates, for linesD.
    xyrec w1_;
    xyrec w2_;
    // Box-relative rows and columns (both included) that the toggles of the last Polygon touched.
    TRect dirty_{0, 0, -1, -1};
    // Where the mask is kept: `a` over the whole box, or for a small ring wholly inside the box a
    // block of its own (small_) over its scope, which stays in the cache from one polygon to the
    // next. maskCol_ and maskTop_ are the box-relative column and row of the first byte; outside
    // the block the mask is 0.
    uint8_t* mask_ = nullptr;
    int32_t maskCol_ = 0;
    int32_t maskTop_ = 0;
    int32_t maskStride_ = 0;
    int32_t maskRows_ = 0;
    std::vector<uint8_t> small_;
    void useWholeMask();
    // Moves the mask to small_ when pixels_ (the only ring) lies inside the scope and the scope
    // is small; the scope is still in bitmap coordinates.
    void useSmallMask();
    // The mask's box-relative row `row`, which lies within the block.
    [[nodiscard]] uint8_t* maskLine(int32_t row) const {
        return mask_ +
               static_cast<std::size_t>(row - maskTop_) * static_cast<std::size_t>(maskStride_);
    }
    // Bitmap rectangle (right and bottom excluded) drawn into bm8 since it was last cleared.
    TRect dirty8_{0, 0, 0, 0};
};

} // namespace qv

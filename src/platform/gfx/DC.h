#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/TObject.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/GdiConst.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/Path.h"
#include "platform/gfx/Pen.h"
#include "platform/gfx/Region.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qv::plat::gfx {

class Bitmap;
class Font;
struct BLENDFUNCTION;
struct TRIVERTEX;
struct GRADIENT_RECT;
struct GRADIENT_TRIANGLE;

namespace raster {
class Clip;
}

// What GetDeviceCaps answers. Zero sizes are taken from the selected bitmap (resolution) and
// from the resolution and pixels per inch (millimetres).
struct DeviceCaps {
    int32_t logPixelsX = 96;
    int32_t logPixelsY = 96;
    int32_t horzRes = 0;
    int32_t vertRes = 0;
    int32_t horzSizeMm = 0;
    int32_t vertSizeMm = 0;
    int technology = DT_RASDISPLAY;
};

// A device context over a DIB: the state machine of the graphics interface the program draws
// through, with our own exact, aliased rasteriser.
//
// Coordinates: logical points go through the world transform (GM_ADVANCED only), then the page
// mapping (minus the window origin, plus the viewport origin) to device pixels. The clip region
// is kept in device pixels. In GM_COMPATIBLE, Rectangle, Ellipse, RoundRect, Arc, Pie and Chord
// leave out the right and bottom edges of their box; in GM_ADVANCED they keep them. A shape's
// outline runs through the centres of its box's outer pixels; drawn without a pen, its fill is
// the polygon through those centres, so it loses the outline's right and bottom pixels
// (Rectangle(0, 0, 10, 5) with the null pen fills 9 x 4 pixels).
//
// Pixel rules: polygon fills sample pixel (x, y) at the device point (x, y), left and top edges
// in, right and bottom edges out; cosmetic pens draw lines with the last pixel left out and step
// their style per pixel (gaps in the background colour when the background mode is OPAQUE);
// geometric pens are filled outlines. Every pixel written goes through the binary raster
// operation (ROP2), on palette indexes for Mono1 and Pal8 targets, except SetPixel and FillRect,
// FrameRect and FillRgn, which copy the colour or brush. Bgra32 pixels drawn here are opaque.
//
// Functions that answer bool fail (false) for invalid parameters; drawing that leaves no visible
// pixel still succeeds.
//
// The drawing and state calls are virtual so that a recording surface (MetafileDC) can take
// them; the DC's own sources call one another through `DC::` so that each call a caller makes
// is seen once.
class DC : public TObject {
public:
    QV_CLASS_NAMES(DC, "gfx")

    DC();
    explicit DC(Bitmap* bitmap);
    DC(const DC&) = delete;
    DC& operator=(const DC&) = delete;
    ~DC() override;

    // ---- objects
    // Selects the bitmap drawn on (borrowed; may be null) and answers the previous one.
    Bitmap* selectBitmap(Bitmap* bitmap);
    [[nodiscard]] Bitmap* bitmap() const { return s_.bitmap; }
    virtual Pen selectPen(const Pen& pen);
    [[nodiscard]] const Pen& pen() const { return s_.pen; }
    virtual Brush selectBrush(const Brush& brush);
    [[nodiscard]] const Brush& brush() const { return s_.brush; }

    // ---- attributes; each setter answers the previous value
    virtual int32_t setTextColor(int32_t colour);
    [[nodiscard]] int32_t textColor() const { return s_.textColour; }
    virtual int32_t setBkColor(int32_t colour);
    [[nodiscard]] int32_t bkColor() const { return s_.bkColour; }
    // TRANSPARENT or OPAQUE; 0 (and no change) for other values.
    virtual int setBkMode(int mode);
    [[nodiscard]] int bkMode() const { return s_.bkMode; }
    virtual uint32_t setTextAlign(uint32_t align);
    [[nodiscard]] uint32_t textAlign() const { return s_.textAlign; }
    virtual int32_t setTextCharacterExtra(int32_t extra);
    [[nodiscard]] int32_t textCharacterExtra() const { return s_.charExtra; }
    // R2_BLACK .. R2_WHITE; 0 (and no change) for other values.
    virtual int setROP2(int rop);
    [[nodiscard]] int rop2() const { return s_.rop2; }
    // ALTERNATE or WINDING; 0 (and no change) for other values.
    virtual int setPolyFillMode(int mode);
    [[nodiscard]] int polyFillMode() const { return s_.fillMode; }
    // BLACKONWHITE .. HALFTONE; 0 (and no change) for other values.
    virtual int setStretchBltMode(int mode);
    [[nodiscard]] int stretchBltMode() const { return s_.stretchMode; }
    virtual TPoint setBrushOrg(int32_t x, int32_t y);
    [[nodiscard]] TPoint brushOrg() const { return s_.brushOrg; }
    // AD_COUNTERCLOCKWISE or AD_CLOCKWISE; 0 (and no change) for other values.
    virtual int setArcDirection(int dir);
    [[nodiscard]] int arcDirection() const { return s_.arcDirection; }
    // False (and no change) for a limit below 1.
    virtual bool setMiterLimit(float limit, float* old = nullptr);
    [[nodiscard]] float miterLimit() const { return s_.miterLimit; }

    // ---- coordinates
    // GM_COMPATIBLE or GM_ADVANCED; answers the previous mode, or 0 when refused (an unknown
    // mode, or going back to GM_COMPATIBLE while the world transform is not the identity).
    virtual int setGraphicsMode(int mode);
    [[nodiscard]] int graphicsMode() const { return s_.graphicsMode; }
    // Both need GM_ADVANCED; a transform that cannot be inverted is refused.
    virtual bool setWorldTransform(const XFORM& xf);
    // MWT_IDENTITY resets; MWT_LEFTMULTIPLY puts xf before the current transform (it acts
    // first), MWT_RIGHTMULTIPLY after it.
    virtual bool modifyWorldTransform(const XFORM& xf, int mode);
    [[nodiscard]] XFORM worldTransform() const { return s_.xform; }
    virtual TPoint setWindowOrg(int32_t x, int32_t y);
    [[nodiscard]] TPoint windowOrg() const { return s_.windowOrg; }
    virtual TPoint setViewportOrg(int32_t x, int32_t y);
    [[nodiscard]] TPoint viewportOrg() const { return s_.viewportOrg; }
    virtual TPoint offsetWindowOrg(int32_t dx, int32_t dy);
    virtual TPoint offsetViewportOrg(int32_t dx, int32_t dy);
    // Logical to device and back (rounded half to even); dpToLp fails when the transform cannot
    // be inverted.
    void lpToDp(std::span<TPoint> pts) const;
    bool dpToLp(std::span<TPoint> pts) const;
    // The full logical-to-device map.
    [[nodiscard]] Affine toDevice() const;

    // ---- clipping (region results: NULLREGION, SIMPLEREGION, COMPLEXREGION or RGN_ERROR)
    // SelectClipRgn: a copy of rgn (device pixels) becomes the clip region; null removes it.
    virtual int selectClipRgn(const Region* rgn);
    // ExtSelectClipRgn: combines the clip region (the whole surface when there is none) with
    // rgn; a null rgn is allowed with RGN_COPY only and removes the clip region.
    virtual int extSelectClipRgn(const Region* rgn, int mode);
    // The rectangle is logical; its two corners are mapped to device pixels.
    virtual int intersectClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    virtual int excludeClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    virtual int offsetClipRgn(int32_t dx, int32_t dy);
    // The box of the visible area (clip region and surface) in logical units.
    int getClipBox(TRect& out) const;
    // 1 and a copy of the clip region, or 0 when there is none.
    int getClipRgn(Region& out) const;
    // Whether a logical point is visible.
    [[nodiscard]] bool ptVisible(int32_t x, int32_t y) const;

    // ---- current position
    virtual bool moveTo(int32_t x, int32_t y, TPoint* old = nullptr);
    [[nodiscard]] TPoint currentPosition() const { return s_.pos; }

    // ---- lines and curves (with the pen)
    virtual bool lineTo(int32_t x, int32_t y);
    virtual bool polyline(std::span<const TPoint> pts);
    virtual bool polylineTo(std::span<const TPoint> pts);
    virtual bool polyPolyline(std::span<const TPoint> pts, std::span<const int32_t> counts);
    // Points in groups: a start point and three per bezier (PolyBezier), or three per bezier
    // after the current position (PolyBezierTo).
    virtual bool polyBezier(std::span<const TPoint> pts);
    virtual bool polyBezierTo(std::span<const TPoint> pts);
    virtual bool arc(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
                     int32_t yStart, int32_t xEnd, int32_t yEnd);
    // Like arc, with a line from the current position to the arc's start; the current
    // position moves to the arc's end.
    virtual bool arcTo(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
                       int32_t yStart, int32_t xEnd, int32_t yEnd);
    // A line from the current position to the start of a circular arc of the radius around
    // (x, y) from startAngle sweeping sweepAngle degrees (counter-clockwise when positive).
    virtual bool angleArc(int32_t x, int32_t y, uint32_t radius, float startAngle,
                          float sweepAngle);

    // ---- filled shapes (brush inside, pen outline)
    virtual bool polygon(std::span<const TPoint> pts);
    virtual bool polyPolygon(std::span<const TPoint> pts, std::span<const int32_t> counts);
    // Fills polygons as polyPolygon does with a null pen, a solid brush of the colour and
    // R2_COPYPEN, within the clip intersected with the logical rectangle (right and bottom
    // excluded), and leaves every selected object, the clip and the rest of the state as they
    // were: what a caller would otherwise bracket with saveDC, intersectClipRect, selections and
    // restoreDC for one small shape. False, with nothing drawn, where that shortcut does not
    // apply (a path is open, the map is not a whole-pixel shift, the rectangle cuts the visible
    // area, or the DC records rather than draws): the caller then draws the general way.
    virtual bool fillPolygonsWithin(std::span<const TPoint> pts, std::span<const int32_t> counts,
                                    int32_t colour, const TRect& within);
    virtual bool rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom);
    virtual bool ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom);
    virtual bool roundRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t width,
                           int32_t height);
    virtual bool pie(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
                     int32_t yStart, int32_t xEnd, int32_t yEnd);
    virtual bool chord(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
                       int32_t yStart, int32_t xEnd, int32_t yEnd);

    // ---- rectangles and regions with a given brush (copied, whatever the ROP2)
    virtual bool fillRect(const TRect& r, const Brush& brush);
    // A one-pixel frame inside the rectangle.
    virtual bool frameRect(const TRect& r, const Brush& brush);
    // Inverts the pixels (R2_NOT).
    virtual bool invertRect(const TRect& r);
    // Regions given in logical units.
    virtual bool fillRgn(const Region& rgn, const Brush& brush);
    // The pixels of rgn within width (height) pixels of its border.
    virtual bool frameRgn(const Region& rgn, const Brush& brush, int32_t width, int32_t height);
    virtual bool invertRgn(const Region& rgn);
    // With the selected brush and the ROP2.
    virtual bool paintRgn(const Region& rgn);

    // ---- pixels
    // Answers the colour actually set, or CLR_INVALID when the pixel is not visible.
    virtual int32_t setPixel(int32_t x, int32_t y, int32_t colour);
    virtual bool setPixelV(int32_t x, int32_t y, int32_t colour);
    // CLR_INVALID outside the clip or the bitmap.
    [[nodiscard]] int32_t getPixel(int32_t x, int32_t y) const;

    // ---- flood fill (4-connected, with the brush and the ROP2, limited to the clip)
    // FLOODFILLBORDER fills outwards up to pixels of `colour`; FLOODFILLSURFACE fills the
    // pixels of `colour`. False when the start pixel is not visible or does not qualify.
    virtual bool floodFill(int32_t x, int32_t y, int32_t colour);
    virtual bool extFloodFill(int32_t x, int32_t y, int32_t colour, int type);

    // ---- paths
    virtual bool beginPath();
    virtual bool endPath();
    virtual bool abortPath();
    virtual bool closeFigure();
    virtual bool flattenPath();
    // Replaces the path by the outline of its stroke with the selected (geometric) pen.
    virtual bool widenPath();
    // Logical points and point types of the closed path; the count, or -1 without one.
    int getPath(std::vector<TPoint>& pts, std::vector<uint8_t>& types) const;
    virtual bool strokePath();
    virtual bool fillPath();
    virtual bool strokeAndFillPath();
    // The region (device pixels) filled by the path with the fill mode; the path is used up.
    std::optional<Region> pathToRegion();
    virtual bool selectClipPath(int mode);
    // The path being recorded between beginPath and endPath (null outside the bracket). Text
    // outlines are added here with Path::addOutline in device coordinates.
    [[nodiscard]] Path* openPath();

    // ---- saved states
    // Answers the new depth (1 for the first save).
    virtual int saveDC();
    // A positive level restores that save; a negative one counts back from the last save.
    virtual bool restoreDC(int level);

    // ---- recording surfaces
    // The text functions (selectFont, extTextOut) report here each font selection and each
    // text with the advances it is laid out with, before drawing it; a recording surface
    // writes them down, a plain DC ignores them. `rect` is null when no rectangle is given.
    virtual void fontSelected(const std::shared_ptr<const Font>& /*font*/) {}
    virtual void textDrawn(int32_t /*x*/, int32_t /*y*/, uint32_t /*options*/,
                           const TRect* /*rect*/, std::string_view /*text*/,
                           std::span<const int32_t> /*advances*/) {}

    // ---- device
    [[nodiscard]] int getDeviceCaps(int index) const;
    void setDeviceCaps(const DeviceCaps& caps) { caps_ = caps; }
    [[nodiscard]] const DeviceCaps& deviceCaps() const { return caps_; }

    // ---- transfers (logical coordinates mapped and clipped here, pixels done by the blit core)
    virtual bool patBlt(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t rop);
    virtual bool bitBlt(int32_t x, int32_t y, int32_t w, int32_t h, const DC* src, int32_t xs,
                        int32_t ys, uint32_t rop);
    virtual bool stretchBlt(int32_t x, int32_t y, int32_t w, int32_t h, const DC* src, int32_t xs,
                            int32_t ys, int32_t ws, int32_t hs, uint32_t rop);
    virtual bool maskBlt(int32_t x, int32_t y, int32_t w, int32_t h, const DC* src, int32_t xs,
                         int32_t ys, const Bitmap* mask, int32_t xm, int32_t ym, uint32_t rop4);
    // pts: images of the source rectangle's upper-left, upper-right and lower-left corners.
    virtual bool plgBlt(const std::array<TPoint, 3>& pts, const DC* src, int32_t xs, int32_t ys,
                        int32_t ws, int32_t hs, const Bitmap* mask, int32_t xm, int32_t ym);
    virtual bool alphaBlend(int32_t x, int32_t y, int32_t w, int32_t h, const DC* src, int32_t xs,
                            int32_t ys, int32_t ws, int32_t hs, const BLENDFUNCTION& bf);
    // Blends a colour (0x00BBGGRR) at a constant alpha, as alphaBlend without AC_SRC_ALPHA does,
    // into the pixels of the logical rectangle whose Mono1 mask bit (mask pixel (xm + i, ym + j)
    // with rectangle pixel (i, j)) equals `where`, within the clip: what copying the rectangle
    // aside, blending a solid colour over the copy and mask-blitting it back gives, in one pass
    // and without the copies. False, with nothing drawn, where that shortcut could differ (the
    // DC records, the map is not a whole-pixel shift, the target is not a Bgr24 bitmap, the mask
    // is not Mono1 or does not hold the rectangle): the caller then takes the general steps.
    virtual bool blendThroughMask(int32_t x, int32_t y, int32_t w, int32_t h, const Bitmap& mask,
                                  int32_t xm, int32_t ym, bool where, int32_t colour,
                                  uint8_t alpha);
    virtual bool gradientFill(std::span<const TRIVERTEX> vertices,
                              std::span<const GRADIENT_RECT> rects, uint32_t mode);
    virtual bool gradientFill(std::span<const TRIVERTEX> vertices,
                              std::span<const GRADIENT_TRIANGLE> triangles);
    virtual bool transparentBlt(int32_t x, int32_t y, int32_t w, int32_t h, const DC* src,
                                int32_t xs, int32_t ys, int32_t ws, int32_t hs,
                                int32_t transparent);

    // The visible device area (clip region and bitmap) as banded rectangles.
    [[nodiscard]] std::vector<TRect> deviceClipRects() const;

private:
    enum class PathState { None, Open, Closed };
    struct State {
        Bitmap* bitmap = nullptr;
        Pen pen;
        Brush brush;
        // The selected font: selected and used by the text layer, kept here so that SaveDC
        // and RestoreDC carry it with the rest of the state.
        std::shared_ptr<const Font> font;
        int32_t textColour = 0x000000;
        int32_t bkColour = 0xFFFFFF;
        int bkMode = OPAQUE;
        uint32_t textAlign = TA_LEFT | TA_TOP;
        int32_t charExtra = 0;
        int rop2 = R2_COPYPEN;
        int fillMode = ALTERNATE;
        int stretchMode = BLACKONWHITE;
        TPoint brushOrg;
        int arcDirection = AD_COUNTERCLOCKWISE;
        float miterLimit = 10.0f;
        int graphicsMode = GM_COMPATIBLE;
        XFORM xform;
        TPoint windowOrg;
        TPoint viewportOrg;
        std::optional<Region> clip;
        TPoint pos;
        Path path;
        PathState pathState = PathState::None;
    };

    friend struct DCAccess;

    [[nodiscard]] const raster::Clip& clip() const;
    void clipChanged();
    [[nodiscard]] TRect surface() const;
    [[nodiscard]] bool recording() const { return s_.pathState == PathState::Open; }
    // True with the offsets when logical to device is a whole-pixel translation.
    [[nodiscard]] bool integerMap(int64_t& dx, int64_t& dy) const;
    [[nodiscard]] PointD dev(double x, double y) const;
    // Device pixels per logical unit (square root of the map's determinant).
    [[nodiscard]] double deviceScale() const;
    // A bitmap with something visible.
    [[nodiscard]] bool canDraw() const;

    State s_;
    std::vector<State> saved_;
    DeviceCaps caps_;
    mutable std::unique_ptr<raster::Clip> clipCache_;
    mutable TRect clipSurface_;
    mutable const Bitmap* clipBitmap_ = nullptr;
};

} // namespace qv::plat::gfx

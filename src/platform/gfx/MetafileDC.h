#pragma once

#include "platform/gfx/DC.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::plat::gfx {

class Metafile;

// A recording surface: a DC that writes every call made on it as enhanced-metafile records
// instead of drawing. It keeps the whole DC state (current position, transforms, clip, path,
// saved states), so code that asks the DC questions while drawing gets the answers it would get
// from a screen DC of the reference device.
//
// The recording starts with the objects and attributes of a new DC, so that it plays the same
// on a DC in any state. Objects: each pen, brush and font selected is written once as a creation
// record and selected by its handle; the handle is deleted when neither the current state nor a
// saved one holds it. Null pens and brushes are the stock objects. Texts are written with
// EXTTEXTOUTW and the exact advances our layout gives them (character extra included), bitmaps with
// STRETCHDIBITS of the source rectangle. Points that fit in 16 bits use the 16-bit record forms.
//
// Shapes drawn in the advanced graphics mode without a world transform are written with their
// boxes one unit larger, as the compatible mode that players use for such pictures needs them.
//
// Bounds: the device box of everything drawn, widened by the pen, on the reference device
// (inclusive edges, as the header keeps them). The frame is the one given at creation, or else
// the bounds in 0.01 mm of the reference device.
//
// A call whose record would take the metafile past 4 GB (the most its header can count) fails
// and records nothing. MaskBlt and PlgBlt have no recording here and fail; so does a transfer
// whose source is not a bitmap DC mapped by whole pixels, or whose destination map rotates or
// shears. Where a transfer's source reaches outside its bitmap, a DC leaves those targets alone:
// a pixel-for-pixel copy is cut to the bitmap likewise, a stretch records the outside black and
// is refused when its source rectangle is far larger than the bitmap.
class MetafileDC : public DC {
public:
    QV_CLASS_NAMES(MetafileDC, "gfx")

    // The reference device: resolution in pixels per inch and size in pixels. The default is a
    // 96 ppi screen of 1920 x 1440 pixels (508 x 381 mm).
    struct Reference {
        int32_t ppiX = 96;
        int32_t ppiY = 96;
        int32_t widthPx = 1920;
        int32_t heightPx = 1440;
    };

    // `frame` (0.01 mm) fixes the picture's frame; without it the frame follows what is drawn.
    MetafileDC();
    explicit MetafileDC(const Reference& ref, const std::optional<TRect>& frame = std::nullopt);
    ~MetafileDC() override;

    // Ends the recording and answers the metafile's bytes: the header, the records and the end
    // record; empty when the recording was already closed. Drawing calls after close record
    // nothing and fail.
    [[nodiscard]] std::string closeBytes();
    // The same as a picture (empty when the recording was already closed).
    [[nodiscard]] Metafile close();
    [[nodiscard]] bool closed() const { return closed_; }
    // The device box drawn so far (exclusive right and bottom); empty when nothing was drawn.
    [[nodiscard]] TRect bounds() const;

    // ---- the recorded calls
    Pen selectPen(const Pen& pen) override;
    Brush selectBrush(const Brush& brush) override;
    int32_t setTextColor(int32_t colour) override;
    int32_t setBkColor(int32_t colour) override;
    int setBkMode(int mode) override;
    uint32_t setTextAlign(uint32_t align) override;
    int setROP2(int rop) override;
    int setPolyFillMode(int mode) override;
    int setStretchBltMode(int mode) override;
    TPoint setBrushOrg(int32_t x, int32_t y) override;
    int setArcDirection(int dir) override;
    bool setMiterLimit(float limit, float* old = nullptr) override;

    bool setWorldTransform(const XFORM& xf) override;
    bool modifyWorldTransform(const XFORM& xf, int mode) override;
    TPoint setWindowOrg(int32_t x, int32_t y) override;
    TPoint setViewportOrg(int32_t x, int32_t y) override;
    TPoint offsetWindowOrg(int32_t dx, int32_t dy) override;
    TPoint offsetViewportOrg(int32_t dx, int32_t dy) override;

    int selectClipRgn(const Region* rgn) override;
    int extSelectClipRgn(const Region* rgn, int mode) override;
    int intersectClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    int excludeClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    int offsetClipRgn(int32_t dx, int32_t dy) override;

    bool moveTo(int32_t x, int32_t y, TPoint* old = nullptr) override;
    bool lineTo(int32_t x, int32_t y) override;
    bool polyline(std::span<const TPoint> pts) override;
    bool polylineTo(std::span<const TPoint> pts) override;
    bool polyPolyline(std::span<const TPoint> pts, std::span<const int32_t> counts) override;
    bool polyBezier(std::span<const TPoint> pts) override;
    bool polyBezierTo(std::span<const TPoint> pts) override;
    bool arc(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
             int32_t yStart, int32_t xEnd, int32_t yEnd) override;
    bool arcTo(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
               int32_t yStart, int32_t xEnd, int32_t yEnd) override;
    bool angleArc(int32_t x, int32_t y, uint32_t radius, float startAngle,
                  float sweepAngle) override;

    bool polygon(std::span<const TPoint> pts) override;
    bool polyPolygon(std::span<const TPoint> pts, std::span<const int32_t> counts) override;
    // Records nothing itself: the caller draws the general way, so that every step is recorded.
    bool fillPolygonsWithin(std::span<const TPoint>, std::span<const int32_t>, int32_t,
                            const TRect&) override {
        return false;
    }
    bool rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    bool ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    bool roundRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t width,
                   int32_t height) override;
    bool pie(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
             int32_t yStart, int32_t xEnd, int32_t yEnd) override;
    bool chord(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
               int32_t yStart, int32_t xEnd, int32_t yEnd) override;

    bool fillRect(const TRect& r, const Brush& brush) override;
    bool frameRect(const TRect& r, const Brush& brush) override;
    bool invertRect(const TRect& r) override;
    bool fillRgn(const Region& rgn, const Brush& brush) override;
    bool frameRgn(const Region& rgn, const Brush& brush, int32_t width, int32_t height) override;
    bool invertRgn(const Region& rgn) override;
    bool paintRgn(const Region& rgn) override;

    int32_t setPixel(int32_t x, int32_t y, int32_t colour) override;
    bool setPixelV(int32_t x, int32_t y, int32_t colour) override;
    bool floodFill(int32_t x, int32_t y, int32_t colour) override;
    bool extFloodFill(int32_t x, int32_t y, int32_t colour, int type) override;

    bool beginPath() override;
    bool endPath() override;
    bool abortPath() override;
    bool closeFigure() override;
    bool flattenPath() override;
    bool widenPath() override;
    bool strokePath() override;
    bool fillPath() override;
    bool strokeAndFillPath() override;
    bool selectClipPath(int mode) override;

    int saveDC() override;
    bool restoreDC(int level) override;

    bool patBlt(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t rop) override;
    bool bitBlt(int32_t x, int32_t y, int32_t w, int32_t h, const DC* src, int32_t xs, int32_t ys,
                uint32_t rop) override;
    bool stretchBlt(int32_t x, int32_t y, int32_t w, int32_t h, const DC* src, int32_t xs,
                    int32_t ys, int32_t ws, int32_t hs, uint32_t rop) override;
    bool maskBlt(int32_t x, int32_t y, int32_t w, int32_t h, const DC* src, int32_t xs, int32_t ys,
                 const Bitmap* mask, int32_t xm, int32_t ym, uint32_t rop4) override;
    bool plgBlt(const std::array<TPoint, 3>& pts, const DC* src, int32_t xs, int32_t ys, int32_t ws,
                int32_t hs, const Bitmap* mask, int32_t xm, int32_t ym) override;
    // Records nothing itself: the caller takes the general steps, so that each is recorded.
    bool blendThroughMask(int32_t, int32_t, int32_t, int32_t, const Bitmap&, int32_t, int32_t, bool,
                          int32_t, uint8_t) override {
        return false;
    }
    bool alphaBlend(int32_t x, int32_t y, int32_t w, int32_t h, const DC* src, int32_t xs,
                    int32_t ys, int32_t ws, int32_t hs, const BLENDFUNCTION& bf) override;
    bool gradientFill(std::span<const TRIVERTEX> vertices, std::span<const GRADIENT_RECT> rects,
                      uint32_t mode) override;
    bool gradientFill(std::span<const TRIVERTEX> vertices,
                      std::span<const GRADIENT_TRIANGLE> triangles) override;
    bool transparentBlt(int32_t x, int32_t y, int32_t w, int32_t h, const DC* src, int32_t xs,
                        int32_t ys, int32_t ws, int32_t hs, int32_t transparent) override;

    void fontSelected(const std::shared_ptr<const Font>& font) override;
    void textDrawn(int32_t x, int32_t y, uint32_t options, const TRect* rect, std::string_view text,
                   std::span<const int32_t> advances) override;

    // The recording's own state (records, bounds, handle table); opaque outside the source.
    struct Impl;

private:
    void writeDefaults();
    // A selected monochrome pattern is written again with the new colours.
    void monoPatternColoursChanged(bool changed);
    // Draws a run of points with the DC's own drawing (`draw`) and records it as one poly record
    // (16-bit points when they fit); `fromCurrent` adds the current position to the bounds.
    bool recordPolyRun(std::span<const TPoint> pts, bool fromCurrent, uint32_t type32,
                       uint32_t type16, const std::function<bool()>& draw);

    std::unique_ptr<Impl> m_;
    bool closed_ = false;
};

} // namespace qv::plat::gfx

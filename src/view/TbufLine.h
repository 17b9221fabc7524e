#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"
#include "platform/base/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qv {

namespace plat::gfx {
class Bitmap;
class Canvas;
} // namespace plat::gfx

class TbitmapMono;
class Tview;

// Translucent drawing over a 24-bit bitmap that has no alpha channel: halos around objects, wide
// translucent lines and text on a translucent box. Each shape is drawn in white on a 1-bit mask of
// the target's size; then every target pixel under a white mask pixel within the shape's clipped
// bounding rectangle is moved towards a colour by a percentage.
//
// Colours are 0x00BBGGRR; opacity is a percentage (0 leaves a pixel, 100 replaces it); widths
// are pixels. Nothing outside the target bitmap is ever read or written.
class TbufLine : public TqvObject {
public:
    QV_CLASS_NAMES(TbufLine, "r_bufLine")

    TbufLine();
    ~TbufLine() override;
    TbufLine(const TbufLine&) = delete;
    TbufLine& operator=(const TbufLine&) = delete;

    // The mask; a set (white) bit marks a pixel to blend.
    std::unique_ptr<TbitmapMono> mono;
    // The target's and the mask's last scan line (rows are stored bottom-up) and row lengths,
    // prepared by fadeRect and fademask.
    uint8_t* pt0 = nullptr;
    uint8_t* ptM0 = nullptr;
    int32_t rowL = 0;
    int32_t rowMl = 0;
    // Placement of a text box at its point: 2 right-aligned, 6 centred, else left-aligned;
    // vertically 6 centred, 8 or 24 bottom at the point, else top at the point. Callers put both
    // back to 6 after a text.
    int32_t hjustify = 6;
    int32_t vjustify = 6;

    // The mask bit of (x, y); black outside the mask.
    void getMonoPixel(int32_t x, int32_t y, bool& isWhite) const;
    // Blends pixel (x, y) of the target prepared by the last fadeRect or fademask: each channel c
    // becomes round(c + percent / 100 x (target - c)). Pixels outside the target are left.
    void fadePixel(plat::gfx::Bitmap& bm24, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b,
                   double percent);
    // Blends every pixel of the box (its right and bottom edges included) clipped to the bitmap.
    void fadeRect(plat::gfx::Bitmap& bm24, const TRect& box, double opacity, TColor colour);
    // Blends the pixels of the clipped box whose mask bit is white; the mask must have the
    // target's size (pixels beyond the mask are treated as black).
    void fademask(plat::gfx::Bitmap& bm24, TbitmapMono& mask, const TRect& box, double opacity,
                  TColor colour);
    void fademask(plat::gfx::Bitmap& bm24, TbitmapMono& mask, double opacity, TColor colour);

    // A translucent line of the given pen width.
    void polyline(plat::gfx::Bitmap& bm24, const Tpoints& points, double opacity, TColor colour,
                  int32_t width);
    // A translucent ring of outer radius width and inner radius innerwidth (0: a full disc).
    void halo(plat::gfx::Bitmap& bm24, int32_t x, int32_t y, int32_t width, int32_t innerwidth,
              TColor colour, double opacity);
    // A casing on both sides of a line: (width - innerwidth) / 2 pixels each side.
    void halo(plat::gfx::Bitmap& bm24, const Tpoints& points, int32_t width, int32_t innerwidth,
              TColor colour, double opacity);
    // A band outside a polygon's rings (ringCounts: points of each ring); withFill also blends
    // the inside in a diagonal-cross hatch.
    void halo(plat::gfx::Bitmap& bm24, const Tpoints& points, const TiList& ringCounts,
              int32_t width, int32_t innerwidth, TColor colour, double opacity, bool withFill);
    // The halo of one object (parts in world metres) on the view's bitmap: point (1) and text
    // (20) a ring at the first vertex, line (2) a casing, polygon (6) a band with hatched
    // inside; other types draw nothing.
    void highlightObject(Tview& view, const TpolyXyValues& xy, int32_t obType, int32_t width,
                         int32_t innerwidth, TColor colour, double opacity, bool withFill);
    // The halos of several objects in one mask; objects of type 0 (or below) are left out.
    void highlightObjects(Tview& view, const std::vector<TpolyXyValues>& xys, const TiList& obTypes,
                          int32_t width, int32_t innerwidth, TColor colour, double opacity);
    // A text on a translucent box at (x, y) placed by hjustify and vjustify; the canvas draws
    // on bm24 and supplies the font. Answers the box.
    TRect textout(plat::gfx::Bitmap& bm24, plat::gfx::Canvas& canvas, int32_t x, int32_t y,
                  const std::string& text, double opacity, TColor colour);
    TRect textout(plat::gfx::Bitmap& bm24, plat::gfx::Canvas& canvas, int32_t x, int32_t y,
                  const std::string& text);

private:
    // Sizes the mask to the target and fills it black.
    void prepareMask(const plat::gfx::Bitmap& bm24);
    // The smallest rectangle holding the points, widened by width / 2 on each side.
    static TRect boundsOf(const Tpoints& points, int32_t width);
    void prepareTarget(plat::gfx::Bitmap& bm24);
};

} // namespace qv

#pragma once

#include "foundation/r_types.h"
#include "raster/Tecw.h"

#include <memory>

namespace qv {

class TbmSmooth;
class Tbm24;
class TrawBitmap24;
class Tview;

// The ECW and JPEG 2000 reader with its drawing into 24-bit bitmaps and map views, for the raster
// manager, its tiles and filters.
class TecwDraw final : public Tecw {
public:
    TecwDraw();
    ~TecwDraw();

    // Work bitmaps: the box at the file's resolution before it is enlarged, and the screen band
    // of Draw; the smoothing stretcher, made on first use.
    std::unique_ptr<Tbm24> temp;
    std::unique_ptr<Tbm24> tempbm;
    std::unique_ptr<TbmSmooth> smooth;

    // Draws a box of file pixels (right and bottom edges excluded) scaled into the rectangle
    // (0, 0, targetWidth, targetHeight) of the bitmap. A box shown finer than the file is read at
    // the file's resolution and enlarged with bilinear smoothing; otherwise it is read at the
    // bitmap's resolution straight into its rows. Only the bitmap's own pixels are written; false
    // when nothing could be read.
    bool DrawToBMP(TrawBitmap24& bitmap, int32_t targetWidth, TRect box, int32_t targetHeight);
    // Draws the part of the file that a map view shows into the view (its 24-bit bitmap, else its
    // bitmap, else its canvas), in horizontal bands of at most 500 screen rows so that no work
    // bitmap grows taller. False when the view and the file do not overlap.
    bool Draw(Tview& target);

    // The most rows a band of Draw has.
    static constexpr int32_t kBandRows = 500;
};

} // namespace qv

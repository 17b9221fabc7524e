#pragma once

#include "foundation/r_types.h"
#include "raster/Tecw.h"

#include <memory>
#include <string>

namespace qv::plat::gfx {
class Bitmap;
}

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

    // Writes the bitmap as a JPEG 2000 file (by the name's extension, see TecwCompress) whose
    // lower left corner lies at (x1, y1) with pixels of mp. A picture too small for the
    // compressor is enlarged 2, 3, ... times over the same ground, at most
    // TecwCompress::kMaxTries tries in all. True when the whole file was written.
    static bool NewCalibratedFile(const std::string& filename, const plat::gfx::Bitmap& bitmap,
                                  double x1, double y1, double mp);
    // The same with the lower left corner at (0, 0) and pixels of 1.
    static bool NewFile(const std::string& filename, const plat::gfx::Bitmap& bitmap);

    // The most rows a band of Draw has.
    static constexpr int32_t kBandRows = 500;
};

} // namespace qv

#pragma once

#include "bitmap/r_ColourBase.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
#include "platform/base/TObject.h"
#include "platform/gfx/BmpFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qv {

namespace plat::gfx {
class Bitmap;
class DC;
} // namespace plat::gfx

namespace r_bitmapRaw {
// The address p advanced by n bytes; all pixel address arithmetic of the raw bitmaps goes here.
[[nodiscard]] inline uint8_t* GetOffset(uint8_t* p, std::ptrdiff_t n) {
    return p + n;
}
} // namespace r_bitmapRaw

// The program's own 24-bit bitmap: a Bgr24 platform bitmap (the section) with its own device
// context, direct pixel access by column and row (row 0 at the top, rows stored bottom-up), BMP
// reading and writing, per-pixel blending by percent, sub-pixel sampling and copying into other
// raw bitmaps and device contexts.
//
// The section and the device context are made on first use and dropped by every size change and
// load: after a size change `rowL`, `fImageSize`, the headers and both boxes describe the new
// size, and the next access that needs pixels makes the section again. Writes outside the bitmap
// are ignored and reads are clamped into it; nothing here throws for a bad coordinate.
class TrawBitmap24 : public plat::TObject {
public:
    QV_CLASS_NAMES(TrawBitmap24, "r_bitmapRaw")

    TrawBitmap24();
    ~TrawBitmap24() override;
    TrawBitmap24(const TrawBitmap24&) = delete;
    TrawBitmap24& operator=(const TrawBitmap24&) = delete;

    // The file and info headers kept ready for saving (54-byte form, bottom-up).
    plat::gfx::BmpFileHeader fh;
    plat::gfx::BmpInfoHeader bi;
    int32_t fwidth = 0;
    int32_t fheight = 0;
    // Bytes per row: width x 3 rounded up to a multiple of 4.
    int32_t rowL = 0;
    // Bytes of pixel data: rowL x height.
    int32_t fImageSize = 0;
    // How many neighbour pixels the last corner-based getPixelD read (1, 2 or 4).
    int32_t dCnt = 0;
    // (0, 0, width - 1, height - 1) and (0, 0, width, height).
    TRect fbox;
    TRect fboxPlus;
    // Raised after every size change, and after a bitmap was loaded.
    plat::TNotifyEvent onChangeSize;
    plat::TNotifyEvent onLoad;

    [[nodiscard]] int32_t width() const { return fwidth; }
    [[nodiscard]] int32_t height() const { return fheight; }

    // Drops the section and the device context (the size stays).
    void clear();
    // A negative size counts as 0.
    void setsize(int32_t width, int32_t height);
    void setWid(int32_t width);
    void setHei(int32_t height);
    // Recomputes the stride, boxes and headers for the stored size and raises onChangeSize.
    void init();

    // The section, made on first use; nullptr while the bitmap has no pixels.
    plat::gfx::Bitmap* getBitmap();
    // The device context with the section selected, made on first use.
    plat::gfx::DC* getBMdc();
    // Draws into the pixels of `source` (made there first if need be) from now on, through a
    // device context of its own: the pixels are shared, the clip and every other state of the
    // device context are not. The source must outlive the sharing, and keep its size and its
    // section meanwhile; a size change or a load here ends it. Drawings on other threads may
    // share the pixels so, each in rows of its own.
    void shareOf(TrawBitmap24& source);
    // The first byte of the pixel memory (the bottom row); nullptr while there are no pixels.
    uint8_t* getPt();
    // The first byte of a row counted from the top; nullptr outside the bitmap.
    uint8_t* rowPt(int32_t row);
    [[nodiscard]] bool inRange(double x, double y) const;

    // BMP reading: only an uncompressed 24-bit BMP is taken; anything else leaves the bitmap as
    // it was and answers false (the reason goes to the program log).
    bool loadfromFile(const std::string& filename);
    bool loadfromMem(std::string_view stream);
    // Loads "<name>.bmp" from the program's resources folder; false when it is missing or empty.
    bool loadFromResource(const std::string& name);
    // Writes the 54-byte header form atomically; false when there are no pixels or the write fails
    // (the old file then stays).
    bool savetofile(const std::string& filename);
    // Replaces the buffer's contents with the BMP form; false when there are no pixels.
    bool saveToMem(std::string& stream);
    // Copies the bitmap to the clipboard as a device-independent bitmap.
    bool saveToClipboard();

    // Pixel writes; ignored unless 0 <= col < width and 0 <= row < height.
    void setPixel(int32_t col, int32_t row, Tbgr colour);
    void setPixel(int32_t col, int32_t row, uint8_t r, uint8_t g, uint8_t b);
    void setPixel(int32_t col, int32_t row, TColor colour);
    void setPixelR(int32_t col, int32_t row, uint8_t v);
    void setPixelG(int32_t col, int32_t row, uint8_t v);
    void setPixelB(int32_t col, int32_t row, uint8_t v);
    // Percent 100 or more writes the colour; less blends each channel:
    // round(old + (new - old) x percent / 100).
    void setPixel(int32_t col, int32_t row, Tbgr colour, int32_t percent);
    void setPixel(int32_t col, int32_t row, double percent, uint8_t r, uint8_t g, uint8_t b);
    // A colour at a fractional position, spread over the up to four pixels it touches in
    // proportion to the overlap.
    void setPixel(double x, double y, double percent, uint8_t r, uint8_t g, uint8_t b);

    // Pixel reads with the position clamped into the bitmap; an empty bitmap reads white.
    void getPixel(int32_t col, int32_t row, Tbgr& colour);
    void getPixeli(int32_t col, int32_t row, Tbgr& colour);
    void getPixel(int32_t col, int32_t row, uint8_t& r, uint8_t& g, uint8_t& b);
    void getPixel(int32_t col, int32_t row, TColor& colour);
    // Bilinear sample with pixel i at [i, i + 1) and its value at the corner i. The incoming
    // r, g, b stand for pixels outside the bitmap when useBackground is set (else those count as
    // black). Nothing happens when x or y is below -1. Sets dCnt.
    void getPixelD(double x, double y, uint8_t& r, uint8_t& g, uint8_t& b,
                   bool useBackground = false);
    // Bilinear sample about pixel centres (pixel i has its centre at i + 0.5), edges clamped.
    void getPixelD(Tbgr& colour, double x, double y);

    // Whole-bitmap and area operations.
    void fillWhite();
    void fillBlack();
    void fillAll(Tbgr colour);
    // Fills the part of the box inside (0, 0, width, height) with the colour, blended by percent
    // (a constant alpha of round(percent x 2.55)) below 100, through the device context and so
    // within its clip region.
    void fillRect(TRect box, double percent, Tbgr colour);
    void darken(int32_t col, int32_t row, double percent);
    void darken(double percent);
    void lighten(int32_t col, int32_t row, double percent);
    void lighten(double percent);
    void makeGrey(int32_t col, int32_t row);
    void makeGrey();
    // Colour 0: grey; otherwise every pixel becomes a shade between white and the colour by its
    // darkness.
    void makeMonochrome(TColor colour);
    // Blends a source of exactly the same size onto this bitmap.
    void blend(TrawBitmap24& source, double percent);
    void blend(TrawBitmap24& source, bool whiteIsTransparent, double percent, int32_t x, int32_t y);
    void blend(TrawBitmap24& source, TColor transparentColour, double percent, int32_t x,
               int32_t y);
    // A one-pixel line, both ends included.
    void setLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Tbgr colour);

    // Into device contexts.
    void Draw(plat::gfx::DC& dc, int32_t x, int32_t y);
    void Draw(plat::gfx::DC& dc, TRect box);
    void DrawExtract(plat::gfx::DC& dc, int32_t x, int32_t y, TRect extract);
    void DrawExtract(plat::gfx::DC& dc, TRect source, TRect target);
    // Into other raw bitmaps, within their bounds and their device context's clip region.
    void Draw(TrawBitmap24& target, int32_t x, int32_t y, double percent);
    void Draw(TrawBitmap24& target, int32_t x, int32_t y, double percent, TColor transparentColour);
    // At a fractional position, sampled with the corner-based getPixelD over the target's own
    // pixels. The two forms differ in the type of the fourth and fifth arguments: pass a real
    // multiply and a real percent for the scaled form.
    void DrawD(TrawBitmap24& target, double x, double y, double percent, TColor transparentColour);
    void DrawD(TrawBitmap24& target, double x, double y, double multiply, double percent);
    // Stretched into a box of the target with the centre-based sample.
    void Draw(TrawBitmap24& target, TRect box, double percent);

protected:
    // The blending write without the section check (the caller has made sure of the section).
    void blendAt(int32_t col, int32_t row, double percent, Tbgr colour);
    [[nodiscard]] uint8_t* pixelAt(int32_t col, int32_t row);

private:
    bool loadBytes(std::string_view bytes, const std::string& source);
    void ensureDC();
    // Applies op(Tbgr&) to every pixel (defined and used in the source only).
    template <class Op> void forEachPixel(Op op);
    // DrawD: each covered target pixel samples the source at (col / multiply - frac(x),
    // row / multiply - frac(y)) over the target's own pixel.
    void drawSampled(TrawBitmap24& target, double x, double y, double multiply, int64_t cols,
                     int64_t rows, double percent, TColor transparentColour);

    // The section, the device context it is selected into, and the work bitmap of fillRect.
    std::unique_ptr<plat::gfx::Bitmap> h;
    // The section of the bitmap whose pixels this one shares (shareOf); null when it has its own.
    plat::gfx::Bitmap* shared = nullptr;
    std::unique_ptr<plat::gfx::DC> fdc;
    std::unique_ptr<TrawBitmap24> tempbm;
    // What the device context held before the section was selected; selected back before the
    // section goes.
    plat::gfx::Bitmap* saveH = nullptr;
    uint8_t* fpt = nullptr;
};

} // namespace qv

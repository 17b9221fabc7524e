#pragma once

#include "bitmap/r_ColourBase.h"
#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

namespace plat::gfx {
class Bitmap;
class Canvas;
struct TiffLevel;
} // namespace plat::gfx

class TbmSmooth;
class TmaskBase;
class TrawBitmap24;
class Tbm24;
class Tview;
class Twic;

// Image files for the bitmap toolkit: saving and loading whole bitmaps by file type (3 BMP,
// 4 TIFF, 5 JPEG, 140 PNG), through the platform image codecs with their fixed encoder settings.
// Other types are saved as BMP. Saves are atomic: a failed save keeps the old file.
namespace r_wic {
[[nodiscard]] bool BMsave(plat::gfx::Bitmap& bm, const std::string& filename);
[[nodiscard]] bool BMsave(TrawBitmap24& bm, const std::string& filename);
[[nodiscard]] bool BMload(plat::gfx::Bitmap& bm, const std::string& filename);
// Frees the shared resources of the image objects (program end).
void finalization();
} // namespace r_wic

// What every image object shares: the picture and the pixel buffer of the last extract and the
// smoothed scaling. A decode by any image object replaces the extract of all others.
class TwicBase : public TqvObject {
public:
    QV_CLASS_NAMES(TwicBase, "r_wic")

    TwicBase();
    ~TwicBase() override;

    // The picture of the last decoded rectangle (24-bit) and of the last monochrome decode.
    std::unique_ptr<plat::gfx::Bitmap> bm;
    std::unique_ptr<plat::gfx::Bitmap> mono;
    // The last extract, top row first; grown when too small, never shrunk.
    std::vector<uint8_t> buf;
    std::unique_ptr<TbmSmooth> smooth;
    // The image object whose extract the buffer holds.
    const Twic* bufOwner = nullptr;
};

// The shared resources, made by the first image object.
extern TwicBase* wicBase;

// One image source (a file or bytes in memory) from which rectangles are decoded. Only the
// rectangle asked for is decoded where the format allows (TIFF strips and tiles, JPEG and PNG
// rows), so a very large image is never decoded whole for a small extract.
class Twic2 : public TqvObject {
public:
    QV_CLASS_NAMES(Twic2, "r_wic")

    explicit Twic2(const std::string& filename);
    Twic2(std::string_view stream, int32_t fileType);

    // Decodes (left, top, right, bottom) as 24-bit blue-green-red or, with mono, as 1-bit (set
    // bit white) into wicBase->buf, top row first; answers the stride. Throws std::runtime_error
    // when the rectangle cannot be decoded.
    int32_t getExtract(int32_t left, int32_t top, int32_t right, int32_t bottom, bool mono);
    // Decodes the rectangle as 24-bit blue-green-red into a bitmap of its own; false (logged)
    // when it cannot be decoded.
    [[nodiscard]] bool getExtract(const TRect& rect, plat::gfx::Bitmap& out) const;
    // The whole image.
    [[nodiscard]] bool getWhole(plat::gfx::Bitmap& out, bool mono) const;
    // Saves the whole image in the format of the file's type.
    [[nodiscard]] bool SaveAs(const std::string& filename);
    [[nodiscard]] bool SaveAs(std::string& stream, int32_t fileType);

private:
    std::string fname;
    std::string bytes;
    bool fromFile = true;
};

// An image file, stream or bitmap: its size, depth and georeference are known without decoding;
// rectangles are decoded on demand into the shared buffer.
class Twic : public TqvObject {
public:
    QV_CLASS_NAMES(Twic, "r_wic")

    // A file image; an empty name gives an image with nothing behind it.
    explicit Twic(const std::string& filename = "");
    // An image held in memory (copied) of the given file type.
    Twic(std::string_view stream, int32_t fileType);
    // A bitmap, kept in BMP form: 1 metre pixels from (0, 0).
    explicit Twic(plat::gfx::Bitmap& bm);
    explicit Twic(TrawBitmap24& bm);
    ~Twic() override;

    std::unique_ptr<Twic2> wic2;
    std::string fname;
    std::string fmem;
    TmaskBase* fmask = nullptr;
    bool fcalibrated = false;
    double fx1 = 0;
    double fy1 = 0;
    double fx2 = 0;
    double fy2 = 0;
    double fmp = 0;
    int32_t ftype = 0;
    uint32_t fdepth = 0;
    int32_t fwidth = 0;
    int32_t fheight = 0;
    int32_t wid = 0;
    int32_t hei = 0;
    int32_t rowL = 0;
    bool forceActualSize = false;
    bool mono = false;

    void init();
    void changeFile(const std::string& filename);
    void changeMem(std::string_view stream, int32_t fileType);
    void release();

    bool getBuf(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // Clamps the rectangle into the image and decodes it; false when nothing is left.
    bool doGetBuf(int32_t left, int32_t top, int32_t right, int32_t bottom, bool asMono);
    // The shared picture with the extract at its top-left; nullptr when nothing was decoded.
    plat::gfx::Bitmap* getImage(int32_t left, int32_t top, int32_t right, int32_t bottom);
    plat::gfx::Bitmap* getImage();
    plat::gfx::Bitmap* getMonoImage(int32_t left, int32_t top, int32_t right, int32_t bottom);
    plat::gfx::Bitmap* getMonoImage();

    // A pixel of this image's last extract (extract coordinates); false outside it, or when
    // another decode has replaced it.
    bool getPixel(int32_t col, int32_t row, uint8_t& r, uint8_t& g, uint8_t& b) const;
    bool getPixel(int32_t col, int32_t row, Tbgr& rgb) const;
    // Bilinear sample at corners: the four pixels about (x, y) that exist, weighted; white when
    // none does.
    void getPixelD(Tbgr& c, double x, double y) const;

    bool Draw(plat::gfx::Canvas& canvas, TRect source, TRect target);
    // The part of a georeferenced image that the view shows; false without overlap.
    bool Draw(Tview& view);
    void DrawExtract(plat::gfx::Canvas& canvas, int32_t left, int32_t top, int32_t right,
                     int32_t bottom);
    void DrawExtract(plat::gfx::Bitmap& bm, TRect target, TRect source);
    void DrawExtract(Tbm24& bm, TRect target, TRect source);

    // Saves the image (with the world file when georeferenced); false when it failed.
    [[nodiscard]] bool SaveAs(const std::string& filename);
    [[nodiscard]] bool SaveAs(const std::string& filename, int32_t left, int32_t top, int32_t right,
                              int32_t bottom);
    [[nodiscard]] bool SaveAs(std::string& stream, int32_t fileType);

    bool getAsBm(plat::gfx::Bitmap& bm);
    bool getAsBm(TrawBitmap24& bm);
    bool getAsBm(TrawBitmap24& bm, int32_t left, int32_t top, int32_t right, int32_t bottom);

    // Fits the whole image into the box (keeping its aspect) and draws it; used receives the
    // rectangle drawn into, empty for a box under 20 pixels wide or high.
    void BitmapToBox(plat::gfx::Canvas& canvas, TRect box, TRect& used);

private:
    bool ensureWic2();
    // The part of a rectangle of source pixels that lies on the image.
    [[nodiscard]] TRect onImage(TRect source) const;
    // Draws a reduction of a large box of a TIFF in bands of rows, each decoded on its own, so
    // that a view of a whole large image never holds it at full size; false when this path does
    // not apply, and nothing was drawn.
    bool drawBanded(plat::gfx::Bitmap& bm, TRect target, TRect source);
    // Draws a reduction of a box of a TIFF from its overviews (reduced-resolution directories
    // of the file, or the directories of an overview file named like it with ".ovr" appended):
    // the coarsest level still as fine as the target is decoded, only the part in the box.
    // False when the file has no such level, and nothing was drawn.
    bool drawFromOverview(plat::gfx::Bitmap& bm, TRect target, TRect source);
    // The overview levels of the file, read once for each file name.
    std::vector<plat::gfx::TiffLevel> levels_;
    std::string levelFile_;
    std::string levelsOf_;
    plat::gfx::Bitmap* copyToShared(plat::gfx::Bitmap& shared, bool asMono);
    bool fbufMono = false;
};

} // namespace qv

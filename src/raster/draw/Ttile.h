#pragma once

#include "foundation/r_types.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace qv {

namespace plat::gfx {
class Bitmap;
class Canvas;
} // namespace plat::gfx

class Tblend;
class TecwDraw;
class TrawBitmap24;
class Tsid;
class Twic;

// One raster image as the raster manager draws it: an image file, an image decoded from memory or
// a bitmap lent by the caller, with its size, depth and georeference (outer edges x1, y1, x2, y2
// and mp, the ground size of a pixel). It draws any pixel rectangle of the image into a rectangle
// of a canvas at the canvas's resolution, by file type: ordinary files through the image reader,
// one-bit files through their decoded bitmap, JPEG 2000 through its reader; memory images and lent
// bitmaps by plain stretches. ECW and MrSID have no library on this system and draw nothing.
//
// Source rectangles are in image pixels with rows from the top; view rectangles in canvas pixels.
// A tile is described by one setter at a time: each starts from an empty tile, dropping readers,
// decoded bitmaps and a bitmap lent before.
class Ttile {
public:
    Ttile();
    ~Ttile();
    Ttile(const Ttile&) = delete;
    Ttile& operator=(const Ttile&) = delete;

    // What says that a file on disk is the one a tile was loaded from.
    struct FileStamp {
        bool exists = false;
        std::filesystem::file_time_type modified{};
        std::uintmax_t size = 0;
        friend bool operator==(const FileStamp&, const FileStamp&) = default;
    };
    [[nodiscard]] static FileStamp stampOf(const std::string& filename);

    // Frees readers and decoded bitmaps, forgets a lent bitmap; type 0, stretchMode -1.
    void clear();
    // One-bit BMP or TIFF.
    [[nodiscard]] bool isMono() const;
    // bitdepth for BMP and TIFF, 24 for every other type.
    [[nodiscard]] int32_t getBitDepth() const;
    // Hooks the renderer calls between tiles; a tile keeps its decoders awake.
    void rest() { resting = true; }
    void wakeup() { resting = false; }
    // setfile again with the tile's file name and type (nothing for memory or lent images).
    void RefreshFromFile();

    // Describes an image file: size and depth from its header (or its reader for JPEG 2000) and
    // the georeference of the raster manager's lookup, (0, 0, width, height) with mp 1 without.
    void setfile(const std::string& filename);
    void setfile(const std::string& filename, int32_t fileType);
    // The same with the given edges in place of the georeference; mp follows the width for BMP,
    // TIFF, JPEG and PNG.
    void setfile(const std::string& filename, int32_t fileType, double ax1, double ay1, double ax2,
                 double ay2);
    // An encoded image in memory (BMP, TIFF, JPEG, PNG). mp 0 keeps the georeference as it was;
    // a negative mp is (x2 - x1) / width.
    void setmem(int32_t fileType, std::string_view stream);
    void setmem(int32_t fileType, std::string_view stream, double ax1, double ay1, double ax2,
                double ay2, double amp);
    // Lends a bitmap (not owned: it must outlive its use here) with its lower-left corner at
    // (ax1, ay1) and pixels of amp.
    void setBm(plat::gfx::Bitmap* bitmap);
    void setBm(plat::gfx::Bitmap* bitmap, double ax1, double ay1, double amp);

    // Draws the source rectangle into (0, 0, viewwidth, viewheight) of the bitmap.
    bool DrawToBitmap(plat::gfx::Bitmap& target, int32_t viewwidth, int32_t viewheight,
                      TRect sourcebox);
    // The whole image in the box, its proportions kept and centred across the spare side.
    bool DrawToBox(plat::gfx::Canvas& canvas, TRect box);
    // A source rectangle in fractional pixels. Edges outside the image are cut to it, fractional
    // edges widened to whole pixels, and the view rectangle follows each change at the scale of
    // view pixels to source pixels. Nothing is drawn for an empty view or source.
    bool Draw(plat::gfx::Canvas& canvas, int32_t viewX, int32_t viewY, int32_t viewwidth,
              int32_t viewheight, double sourceX1, double sourceY1, double sourceX2,
              double sourceY2);
    // The drawing core: false only when the abort flag stopped drawing from the file.
    bool Draw(plat::gfx::Canvas& canvas, int32_t viewX, int32_t viewY, int32_t viewwidth,
              int32_t viewheight, TRect sourcebox);

    std::string fname;
    bool resting = false;
    int32_t bitdepth = 0;
    double centrex = 0;
    double centrey = 0;
    // When the raster manager loaded the tile, and the file as it was then.
    std::chrono::system_clock::time_point filedate{};
    FileStamp loadedStamp;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double mp = 0;
    // Stretch mode of drawing; -1 halftone.
    int32_t stretchMode = -1;
    // The colour black pixels of one-bit images take; 0 leaves them black.
    TColor blackcolour = 0;
    bool blackTakesPrecedence = false;
    int32_t fType = 0;
    int32_t width = 0;
    int32_t height = 0;

    [[nodiscard]] const plat::gfx::Bitmap* lentBitmap() const { return externalBm; }
    // The picture the tile holds decoded: a memory image, a decoded one-bit file or a lent
    // bitmap; none otherwise.
    [[nodiscard]] const plat::gfx::Bitmap* decodedBitmap() const;

private:
    std::unique_ptr<plat::gfx::Bitmap> memBm;
    std::unique_ptr<Tblend> blend;
    std::unique_ptr<TrawBitmap24> bm;
    std::unique_ptr<Twic> wic;
    plat::gfx::Bitmap* externalBm = nullptr;
    std::unique_ptr<TecwDraw> ecw;
    std::unique_ptr<Tsid> sid;
    std::unique_ptr<plat::gfx::Bitmap> monochromeBm;

    // The bitmap's rectangle stretched onto (viewX, viewY, viewwidth, viewheight).
    void dostretch(plat::gfx::Bitmap& source, TRect rect, plat::gfx::Canvas& canvas, int32_t viewX,
                   int32_t viewY, int32_t viewwidth, int32_t viewheight);
};

} // namespace qv

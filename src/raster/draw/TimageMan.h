#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv::plat::gfx {
class Bitmap;
class Canvas;
} // namespace qv::plat::gfx

namespace qv {

class Tbm24;
class TbmSmooth;
class TecwDraw;
class TimageDir;
class TreVurav;
class Tview;
class Twic;

// One image of the image manager: its size, depth and georeference, read once from the file,
// and the decoders that stay open while it is drawn.
class TimageOb : public TqvObject {
public:
    QV_CLASS_NAMES(TimageOb, "r_bmManage")

    TimageOb();
    ~TimageOb() override;
    TimageOb(const TimageOb&) = delete;
    TimageOb& operator=(const TimageOb&) = delete;

    int32_t width = 0;
    int32_t height = 0;
    // Bits per pixel, from the header readers.
    uint32_t depth = 0;
    // 3, 4, 5 ordinary images; 140 PNG, decoded and placed as they are; 14, 100, 210 ECW and
    // JPEG 2000; 215 tile sets; 0 anything else.
    int32_t filetype = 0;
    // The pixel box last read from an ECW or JPEG 2000 file.
    TRect box;
    // Ground box (left, bottom, right, top) and the ground size of a pixel.
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double mp = 0;
    // The ground size of a pixel of the view being drawn.
    double targetMp = 0;
    bool calibrated = false;
    std::unique_ptr<TreVurav> reVurav;
    std::unique_ptr<Twic> wic;
    std::unique_ptr<TecwDraw> ecw;
    std::string filename;
    plat::TNotifyEvent onChanged;

    // The georeference is usable for drawing: finite, with a pixel size above 0.
    [[nodiscard]] bool placeable() const;
};

// The program-wide list of raster images. Layers, page boxes and image folders open images
// through it, so that a file's size, depth and georeference are read once and its decoder stays
// open while it is in use. It draws an image into a view at the view's scale, with an opacity,
// with near-white made see-through and with the black of one-bit images recoloured, draws a
// pixel box of an image into any canvas rectangle, and extracts, resizes, mosaics and saves
// images with their georeference.
//
// Pixel boxes computed from a georeference are worked out in doubles and clamped to the image
// and the view before they become integers, so a tiny or huge pixel size cannot wrap around; a
// box that is not finite draws nothing.
//
// Drawing state: callers set blackColour and transparent right before each draw (a raster layer
// copies them from its mask settings); they stay for the next calls.
class TimageMan : public TqvObject {
public:
    QV_CLASS_NAMES(TimageMan, "r_bmManage")

    TimageMan();
    ~TimageMan() override;
    TimageMan(const TimageMan&) = delete;
    TimageMan& operator=(const TimageMan&) = delete;

    // The smoothing stretcher used when enlarging.
    std::unique_ptr<TbmSmooth> smooth;
    // The work bitmap of extracts; it keeps its size.
    std::unique_ptr<Tbm24> temp;
    // The view as drawn before an image with an opacity or see-through white; made on first need.
    std::unique_ptr<Tbm24> opacityBm;
    struct Tentry {
        std::string name;
        std::unique_ptr<TimageOb> ob;
    };
    std::vector<Tentry> files;
    // The colour of the black pixels of one-bit images; 0 leaves them black.
    TColor blackColour = 0;
    // Near-white pixels of the next images drawn show what lies below.
    bool transparent = false;
    // Set by callers with `transparent`; no drawing step reads it.
    TColor transparentColour = 0xFFFFFF;
    // Why the last add failed.
    std::string lasterror;

    // Boxes of at least this many pixels are drawn in horizontal strips.
    static constexpr int64_t kStripPixels = 2000000;

    // Frees every image and empties the list.
    void clear();
    [[nodiscard]] int32_t getcount() const { return static_cast<int32_t>(files.size()); }
    // The image at the index; null outside the list.
    [[nodiscard]] TimageOb* getItem(int32_t index) const;
    // The index of the first entry of that name (letter case ignored); -1 when absent.
    [[nodiscard]] int32_t find(const std::string& fileName) const;
    // Loads the file as a new entry (the list is not searched: callers find first) and answers
    // its index; -1 when the file does not exist (logged, and in lasterror).
    int32_t add(const std::string& fileName);
    // Reads size, georeference and decoder of the image from its file again.
    void updateFromFile(TimageOb& ob);
    // Whether every pixel of an ordinary image (BMP, TIFF, JPEG) decodes: headers that read say
    // nothing of pixel data cut off or damaged further on. Decoded at one bit a pixel, in bands
    // when large, so that the check holds little memory. False with `why` set when it does not;
    // true for the other kinds, which are read by their own decoders.
    [[nodiscard]] static bool decodes(const TimageOb& ob, std::string& why);
    // Frees the image at the index and removes its entry.
    void Delete(int32_t index);
    // Removes the entry holding the image (when listed) and clears the reference.
    void Delete(TimageOb*& ob);

    // The ground box and pixel size of a file: the loaded entry's, or else the file's
    // georeference. False (the outputs as they were) when neither gives one.
    bool getbounds(const std::string& fileName, double& x1, double& y1, double& x2, double& y2,
                   double& mp);
    bool getbounds(const std::string& fileName, double& x1, double& y1, double& x2, double& y2);

    // Copies a pixel box (clipped to the image) of an ordinary image into the bitmap, black
    // pixels of a one-bit image given blackColour. Nothing for ECW, JPEG 2000 and tile sets.
    void makeExtract(Tbm24& target, TRect box, TimageOb& ob);
    // A new bitmap of the image scaled by the factor; false (and no bitmap) outside 0.01 to 5.
    bool resize(std::unique_ptr<Tbm24>& out, double factor, TimageOb& ob);
    // Mosaics calibrated images into the bitmap at their mean pixel size, the larger side at
    // most `limit` pixels; the white of later images does not cover earlier ones. False when an
    // image has no georeference.
    bool merge(Tbm24& target, const std::vector<std::string>& names, int32_t limit, double& x1,
               double& y1, double& x2, double& y2, double& mp);
    // Draws a pixel box of the image into the canvas rectangle: enlarged through the smoothing
    // stretcher, reduced by area averaging, large boxes in strips. Nothing for ECW, JPEG 2000
    // and tile sets.
    void DrawRect(plat::gfx::Canvas& canvas, TRect target, TRect source, TimageOb& ob);
    // Draws the image into the view at the opacity (percent).
    void Draw(Tview& view, TimageOb& ob, int32_t opacity = 100);
    // Draws the tiles of an image folder that lie in the view, releasing the others.
    void Draw(Tview& view, TimageDir& dir, int32_t opacity = 100);
    // The whole image decoded into a new bitmap; false when it cannot be decoded.
    bool getAsBM(std::unique_ptr<Tbm24>& out, TimageOb& ob);
    // Writes the image in the format of the new name; the writer's result.
    [[nodiscard]] bool saveAs(TimageOb& ob, const std::string& fileName);
    // Writes a bitmap as BMP, TIFF or JPEG with its world file and calibration trailer (x1 the
    // left edge, y1 the bottom edge); false for other types or when any part was not written.
    [[nodiscard]] bool saveAs(Tbm24& bm, double x1, double y1, double mp,
                              const std::string& fileName);
    // Replaces the size and georeference of a loaded entry; `calibrated` stays.
    void AmendCalibration(const std::string& fileName, int32_t width, int32_t height, double x1,
                          double y1, double mp);

private:
    // Ordinary images of the depths the imaging component draws into views itself.
    [[nodiscard]] static bool drawnByWic(const TimageOb& ob);
    void drawVisible(Tview& view, TimageOb& ob, TRect source, TRect target);
    void doEcw(Tview& view, TimageOb& ob, TRect source, TRect target);
    void doTransparent(plat::gfx::Bitmap& surface, const TRect& box, int32_t opacity);
    void blendBack(plat::gfx::Bitmap& surface, const TRect& box, int32_t opacity);
    bool snapshot(Tview& view);
    bool ensureWic(TimageOb& ob);
};

// The one image manager: null until first asked for through theImageMan(), which makes it; it
// lives to the end of the run.
extern TimageMan* imageMan;
TimageMan& theImageMan();

// The pixel box of an image of the given size and georeference that a view shows, and the
// view rectangle it goes to (one pixel larger at right and bottom while inside the view's box).
// Worked out in doubles and clamped to the image and the view; false when they do not overlap
// or any value is not finite.
bool visiblePart(const Tview& view, double x1, double y1, double x2, double y2, double mp,
                 int32_t width, int32_t height, TRect& source, TRect& target);

} // namespace qv

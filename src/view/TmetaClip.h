#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"
#include "platform/gfx/PixelRuns.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

namespace plat::gfx {
class Bitmap;
} // namespace plat::gfx

class TBitOps;
class TbitmapMono;
class TcanvasBitmap;
class Tgob;
class TgobArray;
class TQVini;
class Tview;

// The site mask of the live layer: the polygons of a drawing file, rendered into a 1-bit bitmap
// of the map view (white inside). While a drawing tool is active it hatches and darkens the
// outside; it draws an inner band that fades inwards from the outlines, and the outlines, into
// the layers' bitmap; and it keeps its settings in a settings-file group.
//
// Only polygon objects (type 6) of the file take part; the others stay in fclipG unused.
class TmetaClip : public TqvObject {
public:
    QV_CLASS_NAMES(TmetaClip, "r_PolyClip")

    // The defaults come from group [edit mask] of the program's settings file.
    TmetaClip();
    explicit TmetaClip(const TQVini& programSettings);
    ~TmetaClip() override;
    TmetaClip(const TmetaClip&) = delete;
    TmetaClip& operator=(const TmetaClip&) = delete;

    // The view of the last rendering (not owned).
    Tview* fview = nullptr;
    std::unique_ptr<TBitOps> bo;
    // The polygons of the file whose bounding box met the view at the last rendering (not owned).
    std::vector<Tgob*> fg;
    // Every object read from the mask file; none while no file is set.
    std::unique_ptr<TgobArray> fclipG;
    int32_t savedCount = 0;
    int32_t wid = 0;
    int32_t hei = 0;
    // The view's centre and metres per pixel at the last rendering; savedMp 0 forces the next.
    double savedX = 0;
    double savedY = 0;
    double savedMp = 0;
    // Summed area (square metres) of the file's polygons.
    double fclipArea = 0;
    std::unique_ptr<TbitmapMono> fbm;
    std::string fclipfile;

    bool defshowclip = false;
    int32_t defintensity = 25;
    bool defasMetres = false;
    bool defshowBoundary = false;
    double defbandMM = 5;
    int32_t defbandPercent = 35;
    TColor defbandColour = 255;
    double defboundaryMM = 0.4;
    TColor defboundaryColour = 100;

    bool active = true;
    bool showclip = false;
    int32_t intensity = 25;
    bool showBoundary = false;
    bool asMetres = false;
    double bandMM = 5;
    int32_t bandPercent = 35;
    TColor bandColour = 255;
    double boundaryMM = 0.4;
    TColor boundaryColour = 100;

    // Above this many band passes the grey levels come from a distance transform instead of one
    // pen pass per pixel of width, keeping the cost independent of the band width.
    int32_t maxPenPasses = 256;

    // Sets the mask file; an empty name, a missing file or one that is not a readable drawing
    // file leaves the mask empty (the previous mask is gone). Answers whether a file was set.
    bool loadFromFile(const std::string& name);
    // Renders the mask for the view when something changed, and remembers both.
    void setClip(Tview& view, TgobArray* objects);
    void refreshClip(Tview& view);
    // Forces a new rendering for the last view; nothing without one.
    void refreshClip();
    void clear();
    [[nodiscard]] bool isActive() const;
    // The mask bitmap while it holds a rendering, else nullptr.
    [[nodiscard]] TbitmapMono* getBm() const;
    // Hatches the outside of the mask on a 24-bit bitmap when showclip is set.
    void Draw(plat::gfx::Bitmap& bm);
    // The inner band and the outline on the view's bitmap.
    void DrawBoundary(Tview& view);
    void loadFromIni(const std::string& group, const TQVini& ini);
    void SaveToIni(const std::string& group, TQVini& ini) const;

    // The grey level (0..255) of the band's pass r of n: (1 - r / (n + 1))^2 x 255, rounded;
    // 0 outside 1..n.
    [[nodiscard]] static uint8_t bandLevel(int32_t r, int32_t n);

private:
    void readDefaults(const TQVini& ini);
    // Width in pixels for the view, at least 1 for a positive width.
    [[nodiscard]] int32_t toPixels(const Tview& view, double width) const;
    void collectOutlines(Tview& view, std::vector<Tpoints>& lines) const;
    void penLevels(std::vector<Tpoints>& lines, int32_t n);
    // The same greys, each pass writing only what it adds to the narrower ones; false (the grey
    // bitmap then partly written) where the passes cannot be drawn so.
    [[nodiscard]] bool raiseLevels(std::vector<Tpoints>& lines, int32_t n);
    void distanceLevels(std::vector<Tpoints>& lines, int32_t n);

    // Sizes the grey bitmap to the view and makes it all zero, with no block marked.
    void clearGrey(int32_t width, int32_t height);
    // Marks a run of the grey bitmap's pixels as reached by the band.
    void markBand(int32_t y, int32_t x0, int32_t x1);

    std::unique_ptr<TcanvasBitmap> tempGray;
    // One bit for each 64-pixel block of a grey row that the band reached, blockWords a row.
    std::vector<uint64_t> bandBlocks;
    std::size_t blockWords = 0;
    std::vector<plat::gfx::PixelRun> runs;
    // The blend of every byte value towards the band colour, 768 bytes for each grey level met,
    // kept while the colour and the share stay.
    std::vector<uint8_t> fades;
    std::array<bool, 256> fadeMade{};
    // The grey levels the band being drawn writes, whose tables the blend needs.
    std::array<bool, 256> levelsUsed{};
    TColor fadeColour = 0;
    int32_t fadePercent = -1;
    // The grey bitmap holds zero outside the blocks bandBlocks marks (its size as greyWidth and
    // greyHeight): the next band clears only those.
    bool greyMarked = false;
    int32_t greyWidth = 0;
    int32_t greyHeight = 0;
};

} // namespace qv

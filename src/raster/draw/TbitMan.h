#pragma once

#include "foundation/r_types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv {

namespace plat::gfx {
class Bitmap;
class Canvas;
enum class PixelFormat;
struct RGBQuad;
} // namespace plat::gfx

class TLLlink;
class Tblend;
class TcanvasBitmap;
class Tstretch;
class Ttile;
class Tview;
struct TProjParams;

// The raster manager behind the raster utilities: for an image file of any supported type it
// answers how large it is, how deep its pixels are and where it lies on the ground; it saves
// bitmaps as image files together with their georeference; and it keeps a list of image tiles
// addressed by numeric ids.
//
// A georeference is the ground box of the image's outer pixel edges, x1 left, y1 bottom, x2 right,
// y2 top, with mp the ground size of one square pixel: x2 = x1 + width x mp and
// y1 = y2 - height x mp.
//
// File-type codes: 3 BMP, 4 TIFF, 5 JPEG, 14 ECW, 100 JPEG 2000, 131 MrSID, 140 PNG, 161 GIF.
// ECW and MrSID have no decoding library on this system: their lookups answer false and nothing
// of theirs is written. JPEG 2000 is read and written by the raster folder's own reader and
// compressor.
class TbitMan {
public:
    TbitMan();
    ~TbitMan();
    TbitMan(const TbitMan&) = delete;
    TbitMan& operator=(const TbitMan&) = delete;

    // ---- Tiles ----

    // The tile listed under uid, or none.
    [[nodiscard]] Ttile* find(uint32_t uid) const;
    // The tile listed under uid; a new empty tile is listed under it when there is none.
    Ttile& add(uint32_t uid);
    // The uid of a current tile of the file (exact name), loading a new tile when none is. A tile
    // whose file changed on disk since it was loaded (another modification time or size) is
    // stale: it is freed and the search goes on. A new tile gets the lowest free uid at or after
    // the last one given.
    uint32_t findOrAdd(const std::string& filename);
    // Frees the tile and removes it from the list; nothing when there is none.
    void freeTile(uint32_t uid);
    [[nodiscard]] std::size_t tileCount() const { return tiles.size(); }

    // ---- Queries on image files ----

    // The full georeference lookup. By type: BMP, TIFF, JPEG and PNG are measured from their
    // headers and placed by a world file ("bpw" then "bmw"; "tfw"; "jgw" then "jpw"; "pgw"); a TIFF
    // without one by the GeoTIFF tags of its directory chain; then any of them by a calibration
    // trailer at the file's end; and last by its name as a national grid tile. JPEG 2000 comes
    // from its own header. Without a georeference the box is (0, 0, width, height) with mp 1 and
    // the answer is false. calibType tells which source placed it (see below).
    bool calibrated(const std::string& filename, int32_t& width, int32_t& height, int32_t& bitdepth,
                    double& x1, double& y1, double& x2, double& y2, double& mp);
    bool calibrated(const std::string& filename, int32_t& width, int32_t& height, double& x1,
                    double& y1, double& x2, double& y2, double& mp);
    bool calibrated(const std::string& filename, double& x1, double& y1, double& x2, double& y2,
                    double& mp);
    bool calibrated(const std::string& filename);
    // The full lookup reports one bit a pixel.
    [[nodiscard]] bool isMono(const std::string& filename);
    // BMP and TIFF: the depth of the header (0 when it cannot be read); any other type 24.
    // Always true.
    bool getBitDepth(const std::string& filename, int32_t& depth);
    // BMP, TIFF, JPEG and PNG measured from their headers; false for other types and for files
    // that cannot be measured (the outputs are then left as they were).
    bool getWidthHeight(const std::string& filename, int32_t& width, int32_t& height);
    // One line for the user: size, depth and, when georeferenced, the pixel size.
    [[nodiscard]] std::string InfoStr(const std::string& filename);
    [[nodiscard]] static int32_t depthFromFormat(plat::gfx::PixelFormat format);
    // The format of a depth of 1, 8, 24 or 32 bits; 24 bits for any other (the bitmaps here
    // hold no 4- or 16-bit pixels).
    [[nodiscard]] static plat::gfx::PixelFormat PixelFormat(int32_t depth);

    // ---- Writing georeference and images ----

    // The calibration trailer (version 4) on the image file; false when it cannot be written.
    [[nodiscard]] static bool QVcalibrate(const std::string& filename, int32_t width,
                                          int32_t height, double x1, double y2, double mp);
    // The world file of a BMP ("bpw"), TIFF ("tfw"), JPEG ("jgw") or PNG ("pgw") from its
    // lower-left outer corner: six lines mp, 0, 0, -mp and the centre of the top-left pixel,
    // x1 + mp / 2 and y1 + (height - 1/2) x mp. False for other types, an mp not above 0, or a
    // file that cannot be written.
    static bool MakeWorldFile(const std::string& filename, int32_t width, int32_t height, double x1,
                              double y1, double mp);
    // The world file from the image's centre, turned clockwise by `rotation` degrees about it:
    // the six lines are the affine transform of the pixel centres (lines 5 and 6 the centre of
    // the top-left pixel), so that a reader of that transform finds the image's centre at
    // (centrex, centrey). False for other types, a width, height or mp not above 0, or a file
    // that cannot be written.
    static bool MakeWorldFile(const std::string& filename, int32_t width, int32_t height,
                              double centrex, double centrey, double mp, double rotation);
    // The world file; when rotation is 0 also the GeoTIFF tags (TIFF) and the calibration
    // trailer, both at the outer top-left corner. True when every part was written.
    static bool CalibrateAllWays(const std::string& filename, int32_t width, int32_t height,
                                 double centrex, double centrey, double mp, double rotation);

    // Saves the bitmap by the name's type (BMP, TIFF, JPEG, PNG, GIF, JPEG 2000) with its
    // georeference when mp is above 0. The image replaces an old file only when it was written
    // whole; false when it was not (the old file stays as it was) or the type cannot be written.
    // BMP, TIFF, JPEG and PNG get a world file (and a TIFF its GeoTIFF tags), or with
    // UseQVcalibration the calibration trailer instead (not PNG, which always gets a world file);
    // JPEG 2000 carries its georeference in the file. Rotation reaches the world file only.
    bool savetofile(const plat::gfx::Bitmap& bm, const std::string& filename, double centrex,
                    double centrey, double mp, double rotation, bool UseQVcalibration);
    // Without georeference.
    bool savetofile(const plat::gfx::Bitmap& bm, const std::string& filename);
    // (x1, y1) is the centre of the lower-left pixel: the world file names the centre of the
    // top-left pixel (x1, y1 + (height - 1) x mp), the trailer and the GeoTIFF tie point the outer
    // top-left corner (x1 - mp / 2, y1 + (height - 1/2) x mp).
    bool savetofile(const plat::gfx::Bitmap& bm, const std::string& filename, double x1, double y1,
                    double mp);
    bool savetofile(const plat::gfx::Bitmap& bm, const std::string& filename, double x1, double y1,
                    double mp, bool UseQVcalibration);
    bool savetofile(const plat::gfx::Bitmap& bm, const std::string& filename, double centrex,
                    double centrey, double mp, double rotation);

    // ---- Reading and filtering whole images ----
    //
    // The long operations report progress to the wait service and stop row by row once it is
    // aborted (Escape); they hand partial results to onPreview now and then (every twentieth or
    // twenty-fifth of the rows, at least every row) and once with none when they end. A preview
    // handler answering false stops them as the wait service does.

    // Reads the image file into the bitmap (one-bit BMP and TIFF stay one-bit, other files become
    // 24-bit) with the left and bottom of its georeference (0, 0 and mp 1 without one), enlarged
    // or reduced by magnify (mp divided by it), smoothly when `smoothen` is set and it enlarges.
    // False for a kind that cannot be read, or a magnified size above the decoders' pixel limit.
    bool GetAsBmp(plat::gfx::Bitmap& bitmap, const std::string& filename, double& x1, double& y1,
                  double& mp, double magnify, bool smoothen);
    bool GetAsBmp(plat::gfx::Bitmap& bitmap, const std::string& filename, double& x1, double& y1,
                  double& mp);
    bool GetAsBmp(plat::gfx::Bitmap& bitmap, const std::string& filename);
    // The box of image pixels (left, top, right, bottom; cut to the image) at the image's own
    // resolution; false when it cannot be read or the cut box is empty.
    bool GetAsBmp(plat::gfx::Bitmap& bitmap, const std::string& filename, const TRect& box);
    // The same from an encoded image of the file type held in memory.
    bool GetAsBmp(plat::gfx::Bitmap& bitmap, int32_t fileType, std::string_view stream);
    bool GetAsBmp(plat::gfx::Bitmap& bitmap, int32_t fileType, const TRect& box,
                  std::string_view stream);
    // Saves the source image under the target's format with the same georeference.
    bool convertFile(const std::string& source, const std::string& target);
    // Rescales the bitmap in place (one-bit pictures become 8-bit grey): bilinear when it
    // enlarges, halftone when it shrinks. False when aborted (the bitmap unchanged) or when the
    // new size is above the decoders' pixel limit.
    bool Smoothen(plat::gfx::Bitmap& bitmap, double magnify);
    // The colour (0x00BBGGRR) at a fractional pixel position (x the column, y the row), bilinear
    // between the four pixels about it, edges clamped; white outside the picture.
    [[nodiscard]] static int32_t SmoothenColour(const plat::gfx::Bitmap& bitmap, double x,
                                                double y);
    // The same with the edges wrapping round.
    [[nodiscard]] static int32_t SmoothenTextureColour(const plat::gfx::Bitmap& bitmap, double x,
                                                       double y);
    [[nodiscard]] static int32_t doSmoothen(const plat::gfx::Bitmap* bitmap, bool smoothen,
                                            double x, double y, bool continuous);
    // Turns the picture (24-bit afterwards) by degrees about a ground point, which keeps its
    // place: x1, y1 is the ground position of pixel offset (0, 0), offsets (px, py) lying at
    // (x1 + px mp, y1 + py mp). False, with the bitmap and corner unchanged, when the new
    // picture cannot be made.
    bool RotateBitmap(plat::gfx::Bitmap& bitmap, double degrees, double fixedX, double fixedY,
                      double& x1, double& y1, double mp);
    // Three single-band images of one size as the red, green and blue of a 24-bit picture, each
    // scaled by 255 / (0.8 x the largest sample of the blue image) and held at 255. None when the
    // sizes differ, a file cannot be read, or the run was stopped.
    std::unique_ptr<plat::gfx::Bitmap> multiChannel(const std::string& redFile,
                                                    const std::string& greenFile,
                                                    const std::string& blueFile);
    // Moves each colour pixel towards the grey of a finer grey picture, (0.3 + 0.7 x
    // sample / limit) of white, by percent; the colour picture is first stretched to the grey
    // picture's size. The result goes to the target file when one is named, else into the
    // bitmap. False when stopped (nothing changed) or the work bitmap cannot be made.
    bool Sharpen(plat::gfx::Bitmap& bitmap, const std::string& greyFile, double percent);
    bool Sharpen(plat::gfx::Bitmap& bitmap, const plat::gfx::Bitmap& grey,
                 const std::string& target, double percent);
    bool doSharpen(plat::gfx::Bitmap& bitmap, const plat::gfx::Bitmap* grey,
                   const std::string& greyFile, const std::string& target, double percent);
    // Removes dots and small specks from a black-and-white picture (black is colour 0): single
    // pixels and 2 x 2 blocks by their neighbourhood, then any 8-connected group of at most 12
    // black pixels. True when a 2 x 2 block was removed and the run was not aborted.
    bool removeDots(plat::gfx::Bitmap& bitmap);
    // The mask becomes a one-bit picture of the picture's size, 1 where the picture has the
    // colour (0x00BBGGRR).
    static void makemask(plat::gfx::Bitmap& mask, const plat::gfx::Bitmap& picture, int32_t colour);
    // A colour for a height in metres: green at sea level through brown to pale violet above
    // 6000, pale blue just below 0 to dark blue at -7000 and below.
    [[nodiscard]] static int32_t defaultZcolour(double z);

    // ---- Rendering into views ----
    //
    // A tile is rendered through the manager's working bitmap `bm`: the pixels of the image that
    // fall into the view are drawn at view resolution into it, then it is put into the view,
    // turned with the view about the view box's centre, greyed, masked, made transparent or
    // blended as the settings below say. A turned view gets the picture alone (greyed when
    // set): masks, opacity and white transparency apply in unturned views.

    // The tile listed under uid; nothing for a uid not in the list.
    void RenderBitmap(Tview& view, uint32_t uid);
    void RenderBitmap(Tview& view, Ttile& tile);
    // calibrated false takes the image's pixels as ground units from (0, 0). A render whose
    // working bitmap would exceed the printer's bitmap limit at 12 bytes a pixel is split into
    // parts x parts smaller views covering the view's box.
    void RenderBitmap(Tview& view, Ttile& tile, bool calibrated);
    // The tile drawn through the conversion from its system (raw) to the view's (display), cell
    // by cell as pairs of triangles.
    void RenderBitmap(Tview& view, Ttile& tile, TLLlink& link);
    // A georeferenced bitmap (lower-left corner x1, y1, ground units per pixel mp) at an opacity
    // in percent.
    void RenderBitmap(Tview& view, const plat::gfx::Bitmap& bitmap, double x1, double y1, double mp,
                      double percent);
    // The bitmap's (0, 0, width, height) put on the canvas at (x, y) through the mask settings.
    void RenderBitmap(plat::gfx::Canvas& canvas, int32_t x, int32_t y, int32_t width,
                      int32_t height, const plat::gfx::Bitmap& bitmap);
    // Puts the rendered bitmap into the view's canvas at the box.
    void refresh(Tview& view);
    void refresh(Tview& view, const TRect& box, plat::gfx::Bitmap& bitmap);
    // Turns the bitmap's (0, 0, width, height) grey, or into shades from the colour to white.
    void MakeGray(plat::gfx::Bitmap& bitmap, int32_t width, int32_t height);
    void MakeTint(plat::gfx::Bitmap& bitmap, int32_t width, int32_t height, uint8_t BlackRed,
                  uint8_t BlackGreen, uint8_t BlackBlue);
    // Warps the bitmap from the system pp to tpp through a 51 x 51 grid of control points: the
    // target (24-bit, white where no source pixel lands) gets a margin of two pixels all round,
    // and tx1, ty1 are its lower-left corner and tmp its pixel size. Grid points that do not
    // convert leave their cells undrawn. False, with no target, for a missing record, a grid
    // with fewer than two points that convert, or a target above 16 times the source's pixels.
    bool Reproject(plat::gfx::Bitmap& bitmap, const TProjParams* pp, double x1, double y1,
                   double mp, std::unique_ptr<plat::gfx::Bitmap>& target, const TProjParams* tpp,
                   double& tx1, double& ty1, double& tmp);

    // ---- Palettes ----

    // Two entries: the colour (0x00BBGGRR) for black, then white.
    [[nodiscard]] static std::vector<plat::gfx::RGBQuad> monoPalette(int32_t colour);
    // 256 entries, entry i = (i, i, i).
    [[nodiscard]] static std::vector<plat::gfx::RGBQuad> grayPalette();
    // Swaps the two entries of a one-bit bitmap's palette.
    static void InvertMonoPalette(plat::gfx::Bitmap& bitmap);
    // The target takes the pixel format and colour table of a one-bit or 8-bit source (its
    // pixels become zero bytes when the format changes); other sources change nothing.
    static void copyPalette(const plat::gfx::Bitmap& source, plat::gfx::Bitmap& target);
    static void applyGreyPalette(plat::gfx::Bitmap& bitmap);
    // Every palette entry of the old colour becomes the new one; true when any did.
    static bool modifyPalette(plat::gfx::Bitmap& bitmap, int32_t oldColour, int32_t newColour);
    // copyPalette from the tile's decoded bitmap, when it has one.
    static void applyPalette(plat::gfx::Bitmap& bitmap, const Ttile& tile);

    // Scratch of the tiles for enlarging small source regions (24 bits, only grows).
    [[nodiscard]] TcanvasBitmap& zoomBm();

    [[nodiscard]] bool ecwPresent() const { return fIsECW; }
    [[nodiscard]] bool sidPresent() const { return fIsSid; }

    // How the last full lookup placed its file: 0 none, 1 world file, 2 the header of a JPEG
    // 2000 file, 3 GeoTIFF tags, 4 calibration trailer, 5 grid tile name (also left when that
    // last test fails).
    int32_t calibType = 0;
    // When set, tiles of ordinary image files (BMP, TIFF, JPEG, PNG, not one-bit) draw nothing.
    bool useAlias = false;
    // One-bit images keep their black lines when shrunk.
    bool blackTakesPrecedence = false;
    // Stop request of the filters.
    bool abort = false;

    // View pixels covered by the last tile render, and the view's rotation held meanwhile.
    TRect viewBox;
    double saveR = 0;
    // The mask polygon in ground units and, after a render in "vector" mode, in view pixels (all
    // rings one after the other, with the point count of each ring).
    TpolyXyValues xy;
    Tpoints maskPt;
    TiList maskPolys;
    // Mask mode: empty (none), "vector" (the polygon xy), "bitmap" (maskBM as its owner prepared
    // it, in view pixels), "colour" (the pixels of maskcolour).
    std::string maskformat;
    int32_t maskcolour = 0;
    double maskx1 = 0, masky1 = 0, maskx2 = 0, masky2 = 0;
    // Lower-left corner and ground units per pixel of the tile being rendered (the pixel size is
    // the design's `mp`, renamed so that the many parameters of that name do not hide it).
    double minx = 0, miny = 0, tileMp = 0;
    bool grayscale = false;
    bool whiteIsTransparent = false;
    bool TransparentMerge = false;
    // Opacity in percent inside and outside the mask.
    int32_t percentInMask = 100;
    int32_t percentOutMask = 0;
    std::unique_ptr<plat::gfx::Bitmap> maskBM;
    // Preview handler of the filters: a partial result, or none at the end; false asks them to
    // stop.
    std::function<bool(const plat::gfx::Bitmap*)> onPreview;

private:
    bool fIsECW = false;
    bool fIsSid = false;
    std::vector<std::pair<uint32_t, std::unique_ptr<Ttile>>> tiles;
    std::unique_ptr<TcanvasBitmap> fzoomBm;
    std::unique_ptr<TcanvasBitmap> bm;
    std::unique_ptr<TcanvasBitmap> LLbm;
    std::unique_ptr<plat::gfx::Bitmap> graybm;
    std::unique_ptr<Tblend> blend;
    std::unique_ptr<Tstretch> stretch;
    void renderSplit(Tview& view, Ttile& tile, bool calibrated, uint64_t need, uint64_t limit);
    void doExtract(Ttile& tile, TLLlink& link, Tview& view, double x1, double y1, double x2,
                   double y2);
    uint32_t nextUid = 0;
};

namespace r_raster {
// The largest bitmap, in bytes, that the printing code handles in one piece, as the print
// settings hold it (0: no limit); none while there are no print settings.
extern const uint64_t* printMaxBMsize;
} // namespace r_raster

// The file-type code of a name through the services object (r_BitBase's own list without one).
[[nodiscard]] int32_t fileTypeOf(const std::string& filename);
// BMP, TIFF, JPEG or PNG: the types read through the platform's image codecs.
[[nodiscard]] bool isPlainImageType(int32_t type);

// The program's raster manager: made on first use, freed at program end.
[[nodiscard]] TbitMan& theBitMan();
extern std::unique_ptr<TbitMan> bitman;

// The unit's end: frees the raster manager.
namespace r_raster {
void finalization();
} // namespace r_raster

} // namespace qv

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv {

namespace plat::gfx {
class Bitmap;
enum class PixelFormat;
struct RGBQuad;
} // namespace plat::gfx

class TcanvasBitmap;
class Ttile;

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
    // lower-left outer corner: six lines mp, 0, 0, -mp, x1, y1 + height x mp. False for other
    // types, an mp not above 0, or a file that cannot be written.
    static bool MakeWorldFile(const std::string& filename, int32_t width, int32_t height, double x1,
                              double y1, double mp);
    // The world file from the image's centre. Unrotated, lines 5 and 6 are the outer top-left
    // corner, as everywhere in the program. Turned clockwise by `rotation` degrees about the
    // centre, the six lines are the affine transform of the pixel centres (lines 5 and 6 the
    // centre of the top-left pixel), so that a reader of that transform finds the image's centre
    // at (centrex, centrey). False for other types, a width, height or mp not above 0, or a file
    // that cannot be written.
    static bool MakeWorldFile(const std::string& filename, int32_t width, int32_t height,
                              double centrex, double centrey, double mp, double rotation);
    // The world file; when rotation is 0 also the GeoTIFF tags (TIFF) and the calibration
    // trailer, both at the centre of the top-left pixel. True when every part was written.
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
    // (x1, y1) is the centre of the lower-left pixel: the world file's corner is at
    // (x1 - mp / 2, y1 + (height - 1/2) x mp), the trailer and the GeoTIFF tie point at
    // (x1, y1 + (height - 1) x mp).
    bool savetofile(const plat::gfx::Bitmap& bm, const std::string& filename, double x1, double y1,
                    double mp);
    bool savetofile(const plat::gfx::Bitmap& bm, const std::string& filename, double x1, double y1,
                    double mp, bool UseQVcalibration);
    bool savetofile(const plat::gfx::Bitmap& bm, const std::string& filename, double centrex,
                    double centrey, double mp, double rotation);

    // ---- Palettes ----

    // Two entries: the colour (0x00BBGGRR) for black, then white.
    [[nodiscard]] static std::vector<plat::gfx::RGBQuad> monoPalette(int32_t colour);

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

private:
    bool fIsECW = false;
    bool fIsSid = false;
    std::vector<std::pair<uint32_t, std::unique_ptr<Ttile>>> tiles;
    std::unique_ptr<TcanvasBitmap> fzoomBm;
    uint32_t nextUid = 0;
};

// The file-type code of a name through the services object (r_BitBase's own list without one).
[[nodiscard]] int32_t fileTypeOf(const std::string& filename);

// The program's raster manager: made on first use, freed at program end.
[[nodiscard]] TbitMan& theBitMan();
extern std::unique_ptr<TbitMan> bitman;

// The unit's end: frees the raster manager.
namespace r_raster {
void finalization();
} // namespace r_raster

} // namespace qv

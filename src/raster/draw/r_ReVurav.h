#pragma once

#include "foundation/TqvObject.h"
#include "platform/base/Delegate.h"
#include "platform/sys/TStringList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TliteDB;
class Tbm24;
class Tview;
class Twic;

// Raster tile sets: one SQLite file holding a large georeferenced raster as a pyramid of square
// tiles. The table `datasets` has one row per level (name, count, minx, miny, maxx, maxy, format,
// mp, dropin, dropout); each level has a tile table named after its pixel size ("0.5m", "2m")
// with the encoded tiles as blobs, and an index table of the same name followed by "_index" with
// each tile's ground box and pixel size. A level is drawn for views whose ground size of a pixel
// lies in [dropin, dropout).
//
// Level names come from the file and end up as table names, so only names of the form the
// maker writes are taken: digits, an optional "." with digits, then "m". Table names are always
// quoted and values always bound.
namespace r_ReVurav {
// The level name of a pixel size: at most three decimals, only those needed, then "m".
[[nodiscard]] std::string levelName(double mp);
// Digits, an optional "." followed by digits, then "m".
[[nodiscard]] bool validLevelName(const std::string& name);
} // namespace r_ReVurav

// One tile of the level being drawn, with its encoded image once it was read.
struct TqvTileRec {
    int32_t id = 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool used = false;
    std::vector<uint8_t> mem;
};

// An open tile set: its levels, the box of its finest level, adding levels from image files and
// drawing the level that suits a view.
class TreVurav : public TqvObject {
public:
    QV_CLASS_NAMES(TreVurav, "r_ReVurav")

    // Opens an existing tile set and reads its levels. A missing file is never created: the
    // object is then not valid() and lasterror says why.
    explicit TreVurav(const std::string& filename);
    ~TreVurav() override;
    TreVurav(const TreVurav&) = delete;
    TreVurav& operator=(const TreVurav&) = delete;

    // A new, empty tile set in a file that exists and is empty (the maker's temporary file).
    [[nodiscard]] static std::unique_ptr<TreVurav> createNew(const std::string& filename);

    // The tile records of the level last drawn; they stay from one draw to the next while their
    // tiles stay in view, so that a tile in view is read from the file once.
    std::vector<std::unique_ptr<TqvTileRec>> a;
    std::unique_ptr<TliteDB> db;
    std::string fname;
    // The level names, each with its format's file-type code as the entry's tag; groupMp holds
    // each level's mp in the same order.
    plat::TStringList fgroups;
    std::vector<double> groupMp;
    std::unique_ptr<Twic> wic;
    double fx1 = 0, fy1 = 0, fx2 = 0, fy2 = 0;
    double fmp1 = 0, fmp2 = 0;
    std::string lasterror;

    // Supplies the box of each file being added instead of its georeference: the handler gets
    // pendingIndex (the file's position) and pendingmp (the level's mp) and sets the rest.
    plat::TNotifyEvent onNeedBounds;
    int32_t pendingIndex = 0;
    int32_t pendingWidth = 0;
    int32_t pendingHeight = 0;
    double pendingx1 = 0, pendingy1 = 0, pendingx2 = 0, pendingy2 = 0, pendingmp = 0;

    [[nodiscard]] bool valid() const { return db != nullptr; }
    // Creates the table `datasets` when the file has none.
    bool init();
    // The box of the finest level, and the smallest and largest mp of all levels.
    void updateBounds();

    // Adds a level from the folder's files of the format's extension, or from the listed files;
    // a level of that name is replaced. Files whose pixel size differs from mp are left out.
    // False when nothing was added or the file could not be written (the old level then stays).
    bool add(const std::string& name, const std::string& folder, int32_t format, double mp,
             double dropin, double dropout);
    bool add(const std::string& name, const std::vector<std::string>& files, int32_t format,
             double mp, double dropin, double dropout);
    bool doAdd(const std::string& name, const std::string& folder,
               const std::vector<std::string>* list, int32_t format, double mp, double dropin,
               double dropout);

    // The level's format code and mp; 0 when the level is not present.
    [[nodiscard]] int32_t fileFormat(const std::string& name) const;
    [[nodiscard]] double metresperPixel(const std::string& name) const;

    // Draws the level whose drop-in and drop-out range holds the view's ground size of a pixel
    // (the last such row when several do); nothing when none does.
    void Draw(Tview& view);
    // Draws the tiles of the level that lie in the view.
    void Draw(Tview& view, const std::string& name);
    // The level chosen for a view's ground size of a pixel; empty when none suits it.
    [[nodiscard]] std::string levelFor(double viewMp);
    // Reads the level list again from `datasets`.
    void readLevels();

private:
    TreVurav() = default;
    // The level the records in `a` belong to.
    std::string drawnLevel;
    // The used records' tiles joined into one picture on the level's pixel grid, cut to the
    // view, and drawn into the view's bitmap as one image. False, with nothing drawn, when the
    // view has no bitmap or the tiles do not fill their joint box (holes or overlaps).
    bool drawJoined(Tview& view, const std::string& level, int32_t format, double mp);
};

// Builds a tile set from one large calibrated image or from a folder of calibrated tiles of one
// size and resolution: the finest level holds the tiles as they are, and five coarser levels of
// 2, 4, 8, 16 and 32 times its pixel size follow, each made from the one below. The target is
// replaced only by a complete new file; on any failure it stays as it was and ferror says why.
class TtileMaker : public TqvObject {
public:
    QV_CLASS_NAMES(TtileMaker, "r_ReVurav")

    TtileMaker();
    ~TtileMaker() override;
    TtileMaker(const TtileMaker&) = delete;
    TtileMaker& operator=(const TtileMaker&) = delete;

    std::vector<std::string> List;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double defmp = 0;
    double edge = 0;
    int32_t width = 0, height = 0;
    int32_t cell = 0;
    int32_t cols = 0, rows = 0;
    int32_t ftype = 0;
    // The tiles of the level below: x1, y1, x2, y2 and pixel size.
    struct Trec {
        double x1, y1, x2, y2, size;
    };
    std::vector<Trec> a;
    // The tile set being written (owned for the build).
    std::unique_ptr<TreVurav> mmt;
    std::string group;
    std::string ferror;
    std::unique_ptr<Tbm24> bm;
    std::unique_ptr<Twic> wic;

    // From one calibrated image: cut into tiles of 1000, 500 or 250 pixels in a work folder of
    // its own, then built as a folder of TIFF tiles. False when the image has no georeference.
    bool makeFile(const std::string& source, const std::string& target);
    // From the calibrated tiles of a folder with the format's extension.
    bool makeFile(const std::string& folder, const std::string& target, int32_t format);
    // Adds the level of pixel size m from the level of m / 2.
    bool addlayer(double m);
    // Stores bm as tile id of the level, with its ground box.
    bool addTile(const std::string& name, int32_t tileId, double minx, double miny, double maxx,
                 double maxy);

private:
    // Picks the tile side for an image of width x height pixels: 1000, 500 or 250.
    void setcell(int32_t w, int32_t h);
    bool buildFromFolder(const std::string& folder, const std::string& target, int32_t format,
                         bool singleAllowed);
    bool cutImage(const std::string& source, const std::string& workFolder);
};

} // namespace qv

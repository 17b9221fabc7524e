#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
#include "platform/base/TObject.h"
#include "storage/r_sqlite.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TaltColours;
class TgridGeom3;
class TliteDB;
class TplaneMin;
class Tview;

// A terrain database: one SQLite file of elevation tiles grouped in datasets of one cell size
// each, with the altitude colours of the data.
//
// File format. Table `settings` (group, key, value) with the row general/type/terrain; table
// `datasets` (name, cellSize, count, minx, miny, maxx, maxy), one row per dataset; per dataset a
// table of its name (id INTEGER PRIMARY KEY, name, tile BLOB) and an index table of its name and
// "_index" (id, minx, miny, maxx, maxy, columns, rows), one row per tile; table `colours`
// (TaltColours). A tile blob holds columns × rows little-endian int32 heights in millimetres, row
// 0 (the southern row) first, each row from column 0; −999000 is the null height. The node read
// for (x, y) in a tile is column trunc((x − minx) / cellsize) and row trunc((y − miny) /
// cellsize), clamped into the tile. A dataset's node lattice runs through its south-west corner
// (the `datasets` row's minx, miny): node (c, r) lies at (ox + c × cellsize, oy + r × cellsize),
// ox and oy that corner's offset from the multiples of the cell size. A dataset made from tiles
// whose samples lie on whole cells (ox = oy = 0) has its lattice anchored at the origin of the
// projection; one made from grids of cell centres (an ESRI grid's `xllcorner` plus half a cell)
// keeps its samples where they lie.
namespace r_TerLite {

// One open tile of a dataset. Boxes include their lower and exclude their upper bounds.
struct terTile {
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    double cellsize = 0;
    int64_t id = 0;
    int32_t cols = 0;
    int32_t rows = 0;
    bool used = false;
    // The tile has no readable blob (its counts do not describe its blob, or it would not open).
    bool empty = false;
    sqlite3_blob* pt = nullptr;
};

// One dataset of a terrain database: keeps open the tiles that meet the current view and
// answers curved heights between its nodes (TgridGeom3) fetched one 4-byte blob read at a time.
class TterSet : public plat::TObject {
public:
    QV_CLASS_NAMES(TterSet, "r_TerLite")

    static constexpr double nullZ = -999.0;

    // Reads the dataset's row of `datasets`; the database is not owned.
    TterSet(TliteDB* database, const std::string& datasetName);
    ~TterSet() override;
    TterSet(const TterSet&) = delete;
    TterSet& operator=(const TterSet&) = delete;

    TterSet* baseSet = nullptr;
    bool validGG = false;
    std::unique_ptr<TgridGeom3> gg;
    // The flat facet of the last facet query: its cell and triangle (fy ≤ fx, the lower-right
    // one); lastCol is −1 when pm holds none.
    std::unique_ptr<TplaneMin> pm;
    int32_t lastCol = -1;
    int32_t lastRow = -1;
    bool lastLowerLeft = false;
    int32_t lastTile = -1;
    TliteDB* db = nullptr;
    std::vector<terTile> a;
    int32_t tiles = 0;
    std::string name;
    bool validValue = true;
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    double cellsize = 0;
    // Where the node lattice crosses the axes: node (c, r) at (ox + c·cellsize, oy + r·cellsize).
    double ox = 0;
    double oy = 0;
    bool inView = false;
    // Blob reads made since creation: what a view's queries cost.
    int64_t nodeReads = 0;

    // Opens the tiles that meet the box (strictly) and closes the others; true when any is open.
    bool StartView(double minx, double miny, double maxx, double maxy);
    // The first open tile holding the position; −1 for none.
    [[nodiscard]] int32_t inTile(double x, double y) const;
    // The stored node for a position in a tile; false (z = −999) when it cannot be read.
    bool gridZ(int32_t tile, double& z, double x, double y);
    // The stored node for a position in whichever open tile holds it; −999 when none does or it
    // cannot be read.
    [[nodiscard]] double gridZ(double x, double y);
    // Fits pm to the flat facet holding the position: the cell from the dataset's south-west
    // corner split along its south-west to north-east diagonal. False when a corner node is
    // missing, null or unreadable (pm then holds no facet).
    bool initPlane(double x, double y);
    // The height, slope and bearing of the plane pm of the position's facet; false (z = −999)
    // when the facet has no plane.
    bool FacetZ(double& z, double& slope, double& bearing, double x, double y);
    // The curved height, −999 when a node the surface needs is missing or unreadable. A cell
    // that met a missing node answers −999 for every query in it until the cell changes.
    [[nodiscard]] double getZ(double x, double y);
    // The same with slope and the bearing in which the ground rises (radians).
    [[nodiscard]] double getZ(double& slope, double& bearing, double x, double y);
    void setSteps(int32_t steps);
    void clear();

private:
    // The node fetch of gg.
    void doFetch(plat::TObject* sender);
    TgridGeom3& surface();
    template <class Evaluate> double answer(Evaluate&& evaluate);
    bool fetched_ = false;
    bool cellValid_ = false;
};

} // namespace r_TerLite

// The terrain database of a file: chooses, for every position, the finest dataset that has data
// there, and answers heights, slopes and bearings. Opened on first need: the fixed tables
// (settings, datasets, colours) are made when missing, except in a file the user cannot write,
// which is opened read-only and read as it is.
class TterLite2 : public TqvObject {
public:
    QV_CLASS_NAMES(TterLite2, "r_TerLite")

    explicit TterLite2(const std::string& filename);
    ~TterLite2() override;
    TterLite2(const TterLite2&) = delete;
    TterLite2& operator=(const TterLite2&) = delete;

    // The datasets, coarsest first.
    std::vector<std::unique_ptr<r_TerLite::TterSet>> ts;
    std::unique_ptr<TliteDB> db;
    // A second database whose datasets join those of the first.
    std::unique_ptr<TliteDB> db2;
    std::string fname;
    std::unique_ptr<TaltColours> fcolours;
    Tview* vw = nullptr;
    double sx = 0;
    double sy = 0;
    double sz = 0;
    boxrec lastBox{};
    int32_t lastTile = -1;
    r_TerLite::TterSet* lastset = nullptr;
    double flastResolution = 0;
    // The pixel handed to the handler of DrawView.
    double pendingZ = 0;
    double pendingSlope = 0;
    double pendingBearing = 0;
    int32_t pendingcol = 0;
    int32_t pendingRow = 0;
    bool useFineSets = true;
    // getZ answers flat-facet heights instead of curved ones.
    bool draft = false;
    double lastSlope = 0;
    double lastBearing = 0;

    [[nodiscard]] const std::string& filename() const { return fname; }
    // Frees the datasets, the colours and the database, then opens the new file when it exists.
    void setFilename(const std::string& value);
    // Opens a second database (made with the fixed tables when missing) whose datasets join
    // those of the first; false when it cannot be opened.
    bool addSecondFile(const std::string& filename);
    // The altitude colours (opening the database when needed).
    TaltColours& colours();
    [[nodiscard]] double lastResolution() const { return flastResolution; }
    // The coarsest dataset's cell size; 0 for a database without datasets.
    [[nodiscard]] double cellSize();
    // The coarsest dataset's lattice offsets (TterSet::ox, oy); 0 without datasets.
    void nodeOrigin(double& ox, double& oy);

    bool StartView(Tview& view);
    bool StartView(double minx, double miny, double maxx, double maxy);
    // The curved height from the finest dataset that answers; false and 0 when none does.
    bool ViewZ(double& z, double x, double y);
    // With slope and the bearing in which the ground falls (radians); all 0 when none answers.
    bool ViewZ(double& z, double& slope, double& bearing, double x, double y);
    // The curved height and the absolute angle (radians) between the surface plane there and
    // the line from the origin towards the sun (sx, sy, sz); both 0 when no dataset answers.
    bool ViewZ(double& z, double& angleToSun, double x, double y);
    // The flat-facet height, slope and bearing in which the ground falls, from the finest dataset
    // whose facet there has all its corners; all 0 when none has.
    bool FacetZ(double& z, double& slope, double& bearing, double x, double y);
    // Calls the handler once for every pixel of the view of the last StartView(view), with the
    // pixel in pendingcol, pendingRow and its ViewZ answer in pendingZ, pendingSlope and
    // pendingBearing (0 where nothing answers). Pixels are visited from the bottom row up, in
    // blocks that share a cell of the coarsest dataset, so that each cell's nodes are read once.
    void DrawView(const plat::TNotifyEvent& handler);
    // The stored node, without interpolation, from the finest dataset that has one there; false
    // and 0 when none has.
    bool GridZ(double& z, double x, double y);
    // The height (flat-facet with draft, else curved), slope and bearing in which the ground
    // falls; 0 when nothing answers. The plain form keeps slope and bearing in lastSlope and
    // lastBearing.
    double getZ(double x, double y);
    double getZ(double& slope, double& bearing, double x, double y);
    // A shade from slope and bearing (radians): the slope in degrees, capped at maxSlope, less
    // 1.5, weighted by the bearing so that ground falling to the south-east is darkest; 0 to 25.
    [[nodiscard]] static double SlopeShade(double maxSlope, double slope, double bearing);
    // Degrees; azimuth clockwise from north.
    void setSunPosition(double elevation, double azimuth);
    void clear();
    // Blob reads of every dataset so far.
    [[nodiscard]] int64_t nodeReads() const;

    // Fills (or replaces) dataset `name` from the terrain files of a folder: type 11 ".ter" or
    // 154 ".asc". The first grid's cell size and lattice are the dataset's; files of another cell
    // size, files whose samples lie off that lattice and files that do not read are skipped. False,
    // the file left as it was, when the database cannot be written or no file was accepted.
    bool add(const std::string& folder, const std::string& name, int32_t fileType);
    // Deletes the file and makes a new database with the fixed tables and no datasets.
    bool remake();

private:
    bool open();
    static std::unique_ptr<TliteDB> openDatabase(const std::string& file);
    static void makeFixedTables(TliteDB& base);
    void reLoad();
    r_TerLite::TterSet* findSet(double x, double y);
    struct SourceFile {
        std::string path;
        std::string stem;
    };
    static std::vector<SourceFile> terrainFiles(const std::string& folder, const std::string& ext);
    bool fill(const std::vector<SourceFile>& files, const std::string& name, int32_t fileType);
    template <class Query> bool query(double& z, double x, double y, Query&& ask);
};

} // namespace qv

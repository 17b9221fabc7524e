#pragma once

#include "foundation/TqvObject.h"
#include "platform/sys/TStringList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class Tcolumns;
class TfastDra;
class Tgob;
class TgobArray;
class TReadShp;
class Tvml;

// One tile file of a vector tile folder: its box in metres of the project's grid (x1 <= x2,
// y1 <= y2) and its category (0 unless set; 13 ornament, 14 settlement areas).
class TvecTile : public plat::TObject {
public:
    QV_CLASS_NAMES(TvecTile, "r_vecDir")

    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    int32_t category = 0;
};

// A folder of vector tiles read as one source: the tile files with their boxes (taken from the
// file headers, without reading any object), the tiles that meet a view, and the objects of
// those tiles that lie in the view, handed out one by one, optionally of one object type, data
// ids and style numbers, and of one tile category.
//
// Tile kinds are file-type codes: 1 drawing files, 6 shapefiles, 73 GML files (converted to
// drawing files on demand into the product's folder under "Quorvane/UK tiles/", and read from
// there), 211 GeoPackage files of the VectorMap Local layout.
//
// Calling order: listInView with the view's box, then for each drawing pass startRead and
// getnext until it answers false. A drawing-file read hands out the one shared object buffer
// `fgob`, refilled by the next call: the caller draws it at once and never keeps it.
//
// The index file describes the tiles, one line per tile: the file name, x1, y1, x2, y2 (six
// decimals, "." as the decimal point) and the category, separated by ",", 8-bit text with
// CR LF line ends. A name holding a comma, a double quote or spaces at either end is written in
// double quotes with its inner quotes doubled.
class TvecDir : public TqvObject {
public:
    QV_CLASS_NAMES(TvecDir, "r_vecDir")

    TvecDir(const std::string& dir, int32_t fType, bool withSubDirs);
    // subType names the product of GML tiles: 1 Open Map Local, 2 VectorMap Local, 3 MasterMap,
    // 6 Land Registry, anything else generic GML.
    TvecDir(const std::string& dir, int32_t fType, int32_t subType, bool withSubDirs);
    // The tiles an index file describes. The kind is that of the first line's file; a line with
    // an empty name or a file of another kind is skipped and logged.
    explicit TvecDir(const std::string& indexfile);
    ~TvecDir() override;
    TvecDir(const TvecDir&) = delete;
    TvecDir& operator=(const TvecDir&) = delete;

    // Every tile (full file name, its TvecTile attached), the tiles of the last listInView, and
    // the tiles of the current read (those of fsub with the requested category).
    plat::TStringList fnames;
    plat::TStringList fsub;
    plat::TStringList fsubsub;
    int32_t fcnt = -1;
    int32_t fstart = 0;
    int32_t ffinish = -1;
    int32_t fobcnt = 0;
    int32_t fcat = 0;
    int32_t subType = 0;
    // The reading box recorded by listInView.
    double fx1 = 0;
    double fy1 = 0;
    double fx2 = 0;
    double fy2 = 0;
    std::unique_ptr<TgobArray> fg;
    std::unique_ptr<Tgob> fgob;
    std::unique_ptr<TfastDra> fdra;
    std::unique_ptr<TReadShp> shp;
    std::unique_ptr<Tvml> fvml;
    // The box of all tiles.
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    int32_t ftype = 0;
    // How many times a tile file was opened for reading objects since construction.
    int32_t openCount = 0;

    // Lists the tiles again.
    void Refresh(const std::string& dir, bool withSubDirs);
    [[nodiscard]] TvecTile* getTile(int32_t index) const;
    [[nodiscard]] int32_t count() const { return fnames.count(); }
    // The attribute columns of the open reader (drawing-file tiles and shapefile tiles); none
    // otherwise.
    [[nodiscard]] Tcolumns* getcolumns() const;
    // The tiles whose boxes meet the box (touching included); the box becomes the reading box.
    plat::TStringList& listInView(double left, double bottom, double right, double top);
    // Starts a pass over the listed tiles of one category (negative: all). False when no listed
    // tile has it.
    bool startRead(int32_t category);
    // The next object in the reading box, of any type.
    bool getnext(Tgob*& gob);
    // The next object of one type (0 any) in the reading box whose data id is in `dataids` and,
    // for drawing-file tiles with attribute records, whose style number is in `styles` (an
    // empty list does not limit). Reading goes on through every listed tile of the pass.
    bool getnext(Tgob*& gob, int32_t obType, const std::vector<int32_t>& dataids,
                 const std::vector<int32_t>& styles);
    // Writes the index file, replacing it only when written whole; false when it could not be.
    bool saveIndex(const std::string& indexfile) const;

    // The drawing file a GML tile is converted into: the product's folder under the documents
    // folder's "Quorvane/UK tiles/", then the GML file's name (for Land Registry the name of the
    // folder holding it) with ".dra".
    [[nodiscard]] std::string gmlTarget(const std::string& gmlName) const;

private:
    void makeShapeReader();
    void clearTiles();
    void addTile(const std::string& name, const TvecTile& tile);
    void computeBox();
    // The box and category of one file by the kind; false when its box cannot be read.
    bool tileFromFile(const std::string& name, TvecTile& tile);
    // Converts a GML tile when its drawing file is missing or older; false when there is none.
    bool convertGml(const std::string& gmlName, const std::string& target) const;
    [[nodiscard]] std::string readName(int32_t index) const;
    // The next tile of the pass for drawing files and shapefiles; false past the end.
    bool nextTile();
    // Reads with readOne from the open tile, moving on through the tiles of the pass until it
    // finds an object; false when the tiles run out.
    template <class ReadOne> bool throughTiles(ReadOne readOne);
    // GeoPackage tiles: moves to the next tile of the pass and queries the reading box unless
    // the reader holds that tile's objects for that box already; false past the end.
    bool nextGpkgTile();
    void setGpkgRange(int32_t obType);
    std::vector<std::unique_ptr<TvecTile>> tiles_;
    // The tile and box whose objects the GeoPackage reader holds.
    std::string vmlName_;
    double vmlBox_[4] = {0, 0, 0, 0};
};

} // namespace qv

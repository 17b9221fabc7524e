#pragma once

#include "foundation/TqvObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class Tgob;
class TgobArray;

// The database side of a VectorMap Local GeoPackage tile: the file's extent and the feature ids
// that the index tables give for a box. Opened read-only; every id is bound.
class TVMLgpkg {
public:
    TVMLgpkg();
    ~TVMLgpkg();
    TVMLgpkg(const TVMLgpkg&) = delete;
    TVMLgpkg& operator=(const TVMLgpkg&) = delete;

    // Opens the tile and reads its extent; false when it is missing or no database.
    bool open(const std::string& name);
    // Collects the ids of the rows whose index boxes meet the box (left x, bottom y, right x,
    // top y); with no box (`boxed` false) every row is wanted and no ids are listed. False,
    // without a query, when the box misses the file's extent; otherwise whether any id was
    // found (always true without a box).
    bool search(bool boxed, double x1, double y1, double x2, double y2);
    // Reads the rows of one table (all rows without a box, else the ids found) into the
    // collection as objects of the table's kind.
    void fill(TgobArray& collection, int32_t table);
    // Why the last search or fill stopped early: a query of the file ran without end or was
    // stopped with Esc, or gave more than the file holds. Empty when nothing stopped.
    [[nodiscard]] std::string failure() const;

    std::string fname;
    double fminx = 0, fminy = 0, fmaxx = 0, fmaxy = 0;
    bool withCentrelines = false;
    bool whole = false; // the last search had no box
    // The ids found per table, in the order of the tables Area, Line, VectorMapPoint, Text,
    // RoadCLine, RailCLine.
    std::vector<std::vector<int64_t>> ids;

private:
    struct Db;
    std::unique_ptr<Db> db;
};

// Reads a VectorMap Local GeoPackage tile, optionally only inside a box, into six collections
// (areas, lines, road and rail centrelines, points, texts) and hands the objects out in that
// order. The objects stay owned here and are replaced at the next findObjects. Feature codes
// become the objects' data ids; point and text orientations (tenths of a degree) their
// rotations; text anchor positions their justification.
class Tvml : public TqvObject {
public:
    QV_CLASS_NAMES(Tvml, "r_gpkg")

    Tvml();
    ~Tvml() override;

    std::string fname;
    std::unique_ptr<TVMLgpkg> gpkg;
    std::unique_ptr<TgobArray> polyG, lineG, roadG, railG, pointG, textG;
    // The cursor and the cumulative ends of the kinds: areas below cntP, then lines (cntL),
    // roads (cntRd), rails (cntRl), points (cntPt) and texts (cntTx == total).
    int32_t cnt = 0;
    int32_t cntP = 0, cntL = 0, cntRd = 0, cntRl = 0, cntPt = 0, cntTx = 0, total = 0;

    // Opens a tile; false when it is missing or no database.
    bool setname(const std::string& name);
    // Every object of the tile.
    bool findObjects();
    // The objects whose index boxes meet the box; a box whose left x is not below its right x
    // reads the whole tile. True when anything was found.
    bool findObjects(double x1, double y1, double x2, double y2);
    // The object at the cursor (still owned here), the cursor advancing; false at the end.
    bool getNext(Tgob*& gob);
    void returntoStart() { cnt = 0; }
    // Reads a whole tile into the target, appending copies of every object; the target's
    // columns are not changed.
    bool read(TgobArray& target, const std::string& name);

private:
    bool find(bool boxed, double x1, double y1, double x2, double y2);
};

} // namespace qv

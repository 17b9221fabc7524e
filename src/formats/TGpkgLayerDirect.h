#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TgobArray;
class Tcolumns;

// One feature table of a GeoPackage kept as a layer that is never loaded whole: each read asks
// the table's spatial index ("rtree_" + table + "_" + geometry column, a virtual R*Tree or a
// plain table of the same columns) for the rows whose envelopes meet the box and fetches only
// those rows, in one statement prepared per read that joins the index to the table. A table without
// an index is filtered row by row by the envelopes in the geometry blobs. Objects are kept only
// when the bounds of their decoded geometry meet the box, edges included, so a coarse index (an
// R*Tree rounds outwards) adds nothing and a point on the edge of the view is drawn.
//
// The file is opened read-only twice for the layer's life: one connection steps the index query
// while the other fetches rows. A read with the box unchanged costs nothing; a box that overlaps
// the last one (a pan or a zoom of the view) keeps the objects that still meet it and asks the
// index only for the parts of the box that are new. Either way the objects are in the order of
// their rows' keys (and, within a row, of its members), so any read of a box gives its objects
// in the same order. Names from the file go into SQL as quoted identifiers and ids are bound.
//
// A row makes its objects as the whole-file reader's rows do (r_gpkg::decodeMembers and
// addMembers): one per point, line string and polygon of its geometry, the further ones with
// the row's id and values, in a table of one kind or of any geometry alike.
class TGpkgLayerDirect {
public:
    TGpkgLayerDirect();
    ~TGpkgLayerDirect();
    TGpkgLayerDirect(const TGpkgLayerDirect&) = delete;
    TGpkgLayerDirect& operator=(const TGpkgLayerDirect&) = delete;

    // Opens a table; the first feature table when `table` is empty. False, with the reason in
    // `error`, when the file is no GeoPackage or has no such table.
    bool open(const std::string& name, const std::string& table);
    // Fills the collection with the objects whose bounds meet the box (left x, bottom y, right
    // x, top y), replacing the objects of the last read; before the first read the collection
    // also takes the layer's columns. The same box as the last read changes nothing. True when
    // the collection holds objects.
    bool read(TgobArray& collection, double x1, double y1, double x2, double y2);

    std::string layerName;
    std::string geomColumn;
    std::string idcol; // the integer primary key; empty when the row id stands in
    int32_t rawObType = 0;
    int32_t obtype = 0;
    int32_t epsgCode = 0;
    int64_t fObCnt = 0;
    // The table's extent from its `gpkg_contents` row; without one, nothing limits the reads.
    bool hasBounds = false;
    double minx = 0, miny = 0, maxx = 0, maxy = 0;
    // The attribute columns: every column but the feature id and the geometry, in table order.
    std::unique_ptr<Tcolumns> fcolumns;
    // Whether the table has a spatial index.
    bool indexed = false;
    // Rows the last read met whose geometry could not be read (damaged, or of a kind the table
    // cannot hold), and rows met without geometry; neither made an object. A read that kept the
    // last one's objects meets only the rows of the new parts of its box.
    int64_t unreadRows = 0;
    int64_t rowsWithoutGeometry = 0;
    // Why the last opening or read failed.
    std::string error;
    // A query of the file ran without end, or a view gave more than the file holds: the layer
    // reads nothing more until it is opened again. (A read the person stopped with Esc leaves it
    // as it was.)
    bool broken = false;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    // The extent from the index, else from every row's geometry; false when nothing gives one.
    bool extentOf(const Impl& files, int32_t raw);
    // Whether a query of the read was stopped; the read then gives no objects and says why.
    bool stopped(TgobArray& collection);
    bool read1 = false; // a read happened
    double lastx1 = 0, lasty1 = 0, lastx2 = 0, lasty2 = 0;
};

} // namespace qv

#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TgobArray;
class Tgob;
class TliteDB;
class TosDraw;
class Tview;

namespace r_osDraw {

// The renderer of the agency's Zoomstack GeoPackage: the national vector layers of one file
// drawn into a view with built-in cartography, and copied for an area into a collection for a
// layer extract.
//
// Each layer is a feature table with an integer "id" column, its geometry blob in column 1 and
// its attribute columns, and the rtree index the GeoPackage keeps for it ("rtree_", the table
// and "_" and the geometry column of gpkg_geometry_columns). A view loads the objects whose
// index boxes meet it (strictly: touching boxes do not count) into three collections, which
// later redraws of the same box draw again without a query. Every table name is quoted as an
// identifier and every value bound, so a name cannot change a statement; a statement that
// cannot be prepared is logged once per file and its layer skipped.
//
// Objects get the layer's type (1 point, 2 line, 6 polygon; 20 text for "names"), the table
// name as id text, and in their first attribute column the feature value: the layer's prefix
// ("w" for water) and the row's "type", else the layer's label ("sand", "wood"). Each part of a
// multi-geometry becomes an object of its own.
class TzoomStack : public TqvObject {
public:
    QV_CLASS_NAMES(TzoomStack, "r_osDraw")

    explicit TzoomStack(const std::string& fileName);
    ~TzoomStack() override;
    TzoomStack(const TzoomStack&) = delete;
    TzoomStack& operator=(const TzoomStack&) = delete;

    // Two connections: db steps the index query while db1 fetches each row.
    std::unique_ptr<TliteDB> db;
    std::unique_ptr<TliteDB> db1;
    // Land, foreshore, woodland, green space and water; roads (with "name"); buildings or urban
    // areas, and names.
    std::unique_ptr<TgobArray> g1;
    std::unique_ptr<TgobArray> g2;
    std::unique_ptr<TgobArray> g3;
    std::vector<uint8_t> mem;
    double lastx1 = 0;
    double lasty1 = 0;
    double lastx2 = 0;
    double lasty2 = 0;
    bool wantText = true;
    TColor landcolour;
    TColor waterColour;
    TColor foreshoreColour;

    void Draw(Tview& view);
    // The scale rules of names and roads by their "type".
    [[nodiscard]] bool doWantText(const std::string& feature, double scale) const;
    [[nodiscard]] static bool doWantRoad(const std::string& feature, double scale);
    // The objects of the standard layers meeting the box; without a view the building layer
    // is "local_buildings". Roads are neither filtered by scale nor captioned.
    void MakeExtract(Tview* view, TgobArray& target, double x1, double y1, double x2, double y2);
    // The same over the tables of a comma-separated list, none with a label or prefix.
    void MakeExtract(const std::string& tables, TgobArray& target, double x1, double y1, double x2,
                     double y2);

private:
    struct Tlayer;
    // Loads the objects of one table meeting the box into the target.
    void doLayer(const std::string& table, const std::string& label, const std::string& prefix,
                 TgobArray& target, double x1, double y1, double x2, double y2, double scale,
                 bool forDraw);
    // Fetches the row of the object at index i of the target; false when it was removed.
    bool getOb(Tlayer& layer, TgobArray& target, int32_t i, int64_t rowId);
    void loadView(Tview& view);
    void doRoad(Tview& view, Tgob& gob, bool casing);
    // Logs a statement that could not be prepared, once for the file.
    void failed(const std::string& what);

    bool loaded_ = false;
    bool errorLogged_ = false;
    std::unique_ptr<TosDraw> blender_;
    Tpoints points_;
    TiList rings_;
};

} // namespace r_osDraw
} // namespace qv

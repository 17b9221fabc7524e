#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class Tepsg2;
class TgobArray;
class TxmlLite;

// Reads the "gml:Polygon", "gml:LineString" and "gml:Point" geometries of any GML file (GML 2
// "gml:coordinates", GML 3 "gml:posList" and "gml:pos") into a collection without attributes:
// each polygon an area (its first ring outer, the others holes), each line string a line, each
// point a point. A label of the land registry's index polygons ("LR:LABEL") captions the object
// made just before it.
//
// Coordinates are x, y unless the nearest "srsName" around them names an EPSG geographic system
// in a form that declares the authority's axis order (urn:ogc:def:crs:EPSG::4326,
// http://www.opengis.net/def/crs/EPSG/0/4326): those are latitude first and are swapped, so that
// x is the longitude. "EPSG:4326" and the older forms stay x, y. The EPSG table tells which codes
// are geographic.
class TgenericGML : public TqvObject {
public:
    QV_CLASS_NAMES(TgenericGML, "r_osGml")

    TgenericGML();
    ~TgenericGML() override;

    std::string fname;
    std::unique_ptr<TxmlLite> xml;
    // Made for each file; an owner may take it.
    std::unique_ptr<TgobArray> fg;

    // Reads the whole file into a new collection, freeing the last one first. A file that does
    // not exist leaves no collection.
    void setname(const std::string& name);
    // Writes the collection as a drawing file when it holds an object; false otherwise or when
    // the file could not be written.
    bool saveAs(const std::string& name);

private:
    void doPercent(plat::TObject* sender);
    void endGeometry();
    // Whether coordinates under this srsName come latitude first (see the class comment).
    bool latitudeFirst(const std::string& srsName);

    // An element with an srsName, by its depth, and what that name says of the axes.
    struct TsrsScope {
        int32_t depth = 0;
        bool latitudeFirst = false;
    };
    std::vector<TsrsScope> srsScopes;
    std::map<std::string, bool, std::less<>> axisOrders;
    std::unique_ptr<Tepsg2> epsg;

    int32_t kind = 0;
    int32_t dimension = 2;
    TpolyXyValues rings;
    // Consecutive "gml:pos" elements of a line or ring build one ring.
    bool posRingOpen = false;
    int32_t lastAdded = -1;
};

} // namespace qv

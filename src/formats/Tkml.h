#pragma once

#include "formats/exchangeXml_p.h"
#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class TgobArray;
class TlatLongConverter;

// Reads the placemark geometry of a KML file into an object collection: every Point, LineString
// and Polygon becomes an object (so each member of a MultiGeometry is one), captioned by the last
// name met and with the last style reference met in the column "feature"; polygons keep their
// outer ring first and their holes after it. Coordinates stay longitude (x) and latitude (y);
// altitudes are dropped, and a tuple that does not parse is skipped.
class Tkml : public TqvObject {
public:
    QV_CLASS_NAMES(Tkml, "r_kml")

    // Empties the collection and reads the file into it. False when the file cannot be opened
    // (the collection is then empty with its columns); a file that breaks off keeps the objects
    // read before the fault.
    bool doImport(TgobArray& collection, const std::string& name);

    // The distinct style references met, in first-seen order.
    std::vector<std::string> features;
    std::string error;
};

// Writes an object collection as a KML 2.1 document: one style per value of the feature column,
// one placemark per point, line or polygon; polygons with a height above 0 are drawn as walls of
// that height over a ground polygon. With a converter the vertices are converted to degrees on
// copies; an object that cannot be converted is left out. The document is kept in memory and
// written by save (or, failing that, when the writer is freed).
class TkmlWrite : public TqvObject, public exchange::TexchangeFile {
public:
    QV_CLASS_NAMES(TkmlWrite, "r_kml")

    // An empty title is the file's name without folder and extension; an empty description is
    // the program's credit.
    TkmlWrite(const std::string& file, const std::string& description, const std::string& title);
    explicit TkmlWrite(const std::string& file);
    ~TkmlWrite() override;

    // The columns are column identifiers: the feature (style), the height and the description.
    void write(TgobArray& collection, int32_t featureCol, int32_t heightCol, int32_t descCol);

    void writePoint(const std::string& name, const std::string& desc, const std::string& feature,
                    const xyrec& p);
    // A line of one part is a LineString; of several a MultiGeometry of LineStrings.
    void writeLine(const std::string& name, const std::string& desc, const std::string& feature,
                   const TpolyXyValues& parts);
    void writePoly(const std::string& name, const std::string& desc, const std::string& feature,
                   const TpolyXyValues& rings);
    void writeDrapePoly(const std::string& name, const std::string& feature,
                        const TpolyXyValues& rings, double height);

    int32_t decplace = 6;
    int32_t skipped = 0;
    TlatLongConverter* LL = nullptr;

protected:
    std::string document() override;

private:
    void line(const std::string& text);
    void head(const std::string& name, const std::string& feature);
    void coordinates(const Txyvalues& points, double altitude);
    void rings(const TpolyXyValues& rings, double altitude);
    [[nodiscard]] static std::string fillColour(const std::string& feature);

    std::string list;
};

} // namespace qv

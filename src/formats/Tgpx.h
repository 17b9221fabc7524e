#pragma once

#include "formats/exchangeXml_p.h"
#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TgobArray;
class TxmlLite;
class TlatLongConverter;

// Reads a GPX file's waypoints (as points), routes and tracks (as lines) into an object
// collection in longitude (x) and latitude (y), with the columns "feature" (a waypoint's symbol)
// and "description", and "what3words" when the settings hold an address key.
//
// A waypoint or route or track point whose "lat" or "lon" is missing or not a number is skipped
// (it is not taken as 0, 0). A route or track with no point left makes no object. An item
// without a name is captioned by its description, else by its number among the items read.
class Tgpx : public TqvObject {
public:
    QV_CLASS_NAMES(Tgpx, "r_gpx")

    // `withAddresses` false never asks the address service (the box of a file is read so).
    explicit Tgpx(bool withAddresses = true);
    ~Tgpx() override;
    Tgpx(const Tgpx&) = delete;
    Tgpx& operator=(const Tgpx&) = delete;

    // Empties the collection, gives it its columns and reads the whole file into it. False when
    // the file cannot be opened; a file that breaks off keeps the items read before the fault.
    bool create(TgobArray& collection, const std::string& name);

    // The distinct feature values met, in the order first met.
    std::vector<std::string> features;
    // Items read so far.
    int32_t obcnt = 0;
    // Why the file could not be read; empty otherwise.
    std::string error;

private:
    bool getnext();
    void addVertex(Txyvalues& part);

    TgobArray* g = nullptr;
    std::unique_ptr<TxmlLite> xml;
    bool withAddresses;
    int32_t obType = 0;
    Txyvalues part;
    std::string obName;
    std::string obDesc;
    std::string obFeature;
};

// Writes an object collection as a GPX 1.0 file: points as waypoints, lines as routes (one route
// per part). With a converter the vertices are converted from the collection's grid to degrees
// on copies; an object that cannot be converted is left out. The document is kept in memory and
// written by save (or, failing that, when the writer is freed).
class TgpxWrite : public TqvObject, public exchange::TexchangeFile {
public:
    QV_CLASS_NAMES(TgpxWrite, "r_gpx")

    explicit TgpxWrite(const std::string& file);
    ~TgpxWrite() override;

    // Writes every point and line; the columns are column identifiers (-99 names none).
    void write(TgobArray& collection, int32_t featureCol, int32_t heightCol, int32_t descCol);

    int32_t decplace = 6;
    int32_t routecnt = 0;
    // Objects left out because their vertices could not be converted.
    int32_t skipped = 0;
    // The converter from the collection's grid to degrees; none: the collection holds degrees.
    TlatLongConverter* LL = nullptr;
    double minLon = 180;
    double maxLon = -180;
    double minLat = 90;
    double maxLat = -90;

protected:
    std::string document() override;

private:
    void widen(double lon, double lat);
    [[nodiscard]] std::string num(double v) const;
    void writeWaypoint(const xyrec& p, double height, const std::string& name,
                       const std::string& feature, const std::string& desc);
    void writeRoute(const Txyvalues& points, const std::string& name, const std::string& feature,
                    const std::string& desc);

    std::string head;
    std::string list;
    std::string when;
};

} // namespace qv

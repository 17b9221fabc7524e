#pragma once

#include "objects/TlatLongConverter.h"

#include <cstdint>
#include <memory>

namespace qv {

class TlatLong;
class Tepsg2;
struct TProjParams;

// The coordinate converter the rest of the program holds: a system chosen by a projection code or
// by an EPSG code. A few EPSG codes stand for built-in projection codes (27700 the British grid,
// 2157 Irish Transverse Mercator, 3857 web Mercator, 2154 Lambert-93...); any other is read from
// the EPSG table into the inner TlatLong. The British and Irish grids go through OSTN15 first and
// fall back on the table's definitions of 27700, 29903 and 2157 where OSTN15 cannot convert.
//
// Every conversion leaves its outputs as they were when it answers false: for a point that
// cannot be converted, for an EPSG code the table lacks, and for a projection method the table
// names but the program does not support (`unsupportedName` of the lookup object says which).
class TlatLong2 : public TlatLongConverter {
public:
    // British National Grid, EPSG 27700.
    TlatLong2();
    ~TlatLong2() override;
    TlatLong2(const TlatLong2&) = delete;
    TlatLong2& operator=(const TlatLong2&) = delete;

    // The Northern Ireland flag for the first Irish OSTN15 attempt.
    bool isNi = true;
    // getLL of a British grid point that OSTN15 cannot convert still answers true (the web tile
    // layer converts view corners that may lie off the grid).
    bool acceptNonOSTN = false;

    [[nodiscard]] TlatLong& latLong() { return *ll; }
    [[nodiscard]] int32_t projType() const { return fProjType; }
    [[nodiscard]] int32_t epsgcode() const { return fEpsgCode; }
    // The converter's own lookup object, made on first use.
    [[nodiscard]] Tepsg2& getEpsg();
    // The system is one the converter can convert (false for an EPSG code the table lacks or a
    // method it does not support).
    [[nodiscard]] bool usable() const { return usable_; }

    void setProj(int32_t projection) override;
    void setEpsg(int32_t code) override;
    [[nodiscard]] bool getLL(double& lon, double& lat, double x, double y) override;
    [[nodiscard]] bool getXY(double lon, double lat, double& x, double& y) override;
    [[nodiscard]] bool validLL(double lon, double lat);
    [[nodiscard]] bool validXY(double x, double y);
    [[nodiscard]] double TrueNorthBearing(double x, double y);

private:
    // The table fallbacks of the British and Irish grids through the own lookup object.
    bool fallbackXY(int32_t code, double lon, double lat, double& x, double& y);
    bool fallbackLL(int32_t code, double x, double y, double& lon, double& lat);

    std::unique_ptr<TlatLong> ll;
    int32_t fProjType = 0;
    int32_t fEpsgCode = 27700;
    std::unique_ptr<TProjParams> pp;
    std::unique_ptr<Tepsg2> fepsg;
    bool usable_ = true;
};

// Installs TlatLong2 as the converter that TlatLongConverter::create gives the layers below.
void installLatLongConverter();

} // namespace qv

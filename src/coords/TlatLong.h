#pragma once

#include "coords/TProjParams.h"
#include "coords/Tdatums.h"
#include "coords/TtoWGS84.h"
#include "platform/base/TObject.h"
#include "platform/sys/TStringList.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class Tdatums;
class TdoubleStereo;
class Tfrance;
class Tglobe;
class TLambertsConic;
class Tlunmere;
class TobliqueStereo;
class Tortho;
class Traw;
class Ttm;
class TuTM;
class Taus;
class TdutchRDnew;
class TukGridRef;
class Tepsg2;
class TstatePlane;

// One coordinate reference system chosen by a projection code. It converts between latitude and
// longitude on WGS84 in decimal degrees and the grid of its system (metres, or degrees for the
// latitude and longitude codes), tests whether a point is within what the system converts, names
// the system and proposes a graticule step for a map scale.
//
// Projection codes: 0 British National Grid, 1 to 60 UTM north, 61 custom Transverse Mercator,
// 62 Lambert conformal conic, 64 Mercator, 65 orthographic, 66 Irish National Grid, 67 Irish
// Transverse Mercator, 68 oblique stereographic, 69 web Mercator, 70 Netherlands RD New, 99
// unspecified grid, 100 latitude and longitude on a datum, 101 latitude and longitude on WGS84, 201
// to 260 UTM south, 347 to 358 and 447 to 458 the Australian grids of 1984 and 1994, 500
// Lambert-93 and 542 to 550 the French conic zones, 999 custom, 3001 to 3007 world projections,
// 3008 the interrupted world projection, 10000 and up a system of the EPSG table.
//
// One engine per family is made on first need and kept, so switching back to a code reuses the
// engine with the parameters it last received; only the current code's engine is used.
//
// A system read from the EPSG table (epsgCode above 0) carries its own ellipsoid and its own
// datum transformation to WGS84: two objects in two EPSG systems never shift each other's points,
// and the built-in codes carry no EPSG transformation at all.
class TlatLong : public plat::TObject {
public:
    QV_CLASS_NAMES(TlatLong, "r_LL")

    // Code 0 with EPSG code -1; the parameter record starts from the user's default projection.
    TlatLong();
    ~TlatLong() override;
    TlatLong(const TlatLong&) = delete;
    TlatLong& operator=(const TlatLong&) = delete;

    int32_t fcode = 0;
    // A name that no conversion reads.
    std::string fdatum;
    std::unique_ptr<TProjParams> fp;
    std::unique_ptr<TuTM> utm;
    std::unique_ptr<TukGridRef> gridRef;
    std::unique_ptr<TLambertsConic> lc;
    std::unique_ptr<Taus> aus;
    std::unique_ptr<Tfrance> france;
    std::unique_ptr<TdutchRDnew> dutch;
    std::unique_ptr<Ttm> tm;
    std::unique_ptr<TobliqueStereo> stereo;
    std::unique_ptr<Tortho> ortho;
    std::unique_ptr<Tglobe> globe;
    std::unique_ptr<Traw> raw;
    std::unique_ptr<Tlunmere> lunmere;
    Tdatums* datums = nullptr;
    plat::TStringList standardProjections; // display names, each with its code as the tag
    plat::TStringList customProjection;
    // EPSG code of the system: -1 none, 0 a system that needs no EPSG datum shift.
    int32_t epsgCode = -1;
    // The Northern Ireland flag for the Irish conversions.
    bool isNi = true;

    [[nodiscard]] int32_t projection() const { return fcode; }
    // Stores the code and prepares its engine; only the world codes change epsgCode (to 0). The
    // EPSG datum transformation is dropped: setP loads it again for a system of the table.
    void setcode(int32_t code);

    // Latitude and longitude on WGS84 to the grid and back. A code without a conversion, or a point
    // the engine cannot convert, leaves the outputs as they were and answers false.
    bool getXY(double lon, double lat, double& x, double& y);
    bool getLL(double x, double y, double& lon, double& lat);
    // Degrees clockwise from grid north to true north at a grid point.
    [[nodiscard]] double TrueNorthBearing(double x, double y);
    [[nodiscard]] bool validXY(double x, double y);
    [[nodiscard]] bool validLL(double lon, double lat);
    [[nodiscard]] static bool ProbablyLL(double minx, double miny, double maxx, double maxy);
    [[nodiscard]] static bool ProbablyNotLL(double minx, double miny, double maxx, double maxy);
    [[nodiscard]] bool getIsLL() const { return fcode == 100 || fcode == 101; }
    [[nodiscard]] bool getIsUK() const { return fcode == 0; }

    [[nodiscard]] std::string getDisplayName(int32_t code);
    // The current code's display name, with " (EPSG:n)" when epsgCode is 0 or more.
    [[nodiscard]] std::string getName();
    // A graticule step for a map scale; unit 0 degrees, 1 minutes, 2 seconds.
    [[nodiscard]] static double appropriateGrid(double scale, int32_t& unit);

    // The definition string of the system: "epsg," and the code for a system of the EPSG table,
    // else defstr of the current code.
    [[nodiscard]] std::string getdef();
    // The definition string of a code from the current engines.
    [[nodiscard]] std::string defstr(int32_t code);
    // Sets the system from a definition string. An EPSG code the table cannot supply leaves the
    // system as it was (with epsgCode -1).
    void setdef(const std::string& text);
    // The parameter record of the current system (the object's own, `fp`).
    TProjParams& getP();
    // Sets the system from a record.
    void setP(const TProjParams& record);
    // The MapInfo CoordSys clause of the system.
    [[nodiscard]] std::string getMIF();
    // Sets the system from a CoordSys clause. A clause too short to hold its type, or one that is
    // neither "earth projection" nor "nonearth", changes nothing.
    void setMIF(const std::string& text);

    // Fills a record from an EPSG table's row: true for a projection the program makes, a code
    // standing for a built-in one, and a geographic row (latitude and longitude on its datum);
    // false for a code the table lacks and a method it does not support.
    static bool readEpsg(Tepsg2& lookup, TProjParams& record, int32_t code);

    // The State Plane zone chooser, made on first request; choosing a zone in it sets this
    // system to the zone's Transverse Mercator (code 61) or Lambert cone (code 62) on the current
    // datum.
    TstatePlane& getSP();

    // The EPSG datum transformation in use (none loaded for a built-in code).
    [[nodiscard]] const TtoWGS84& toWGS84() const { return shift_; }

private:
    void buildLists();
    void onStatePlane(plat::TObject* sender);
    // The datum a record's datum text names: "epsg,a,f,k" gives this object's own datum with that
    // ellipsoid and scale; "...=definition" loads the table's last datum; a name is looked up
    // (the first datum when not found).
    Tdatum* datumOf(const std::string& text);
    // The datum a Lambert cone takes: a table datum at scale 1.
    Tdatum* coneDatum(Tdatum* d);
    [[nodiscard]] std::string datumField(const Tdatum* d) const;
    [[nodiscard]] std::string datumNameOf(const Tdatum* d) const;
    [[nodiscard]] Tdatum* currentDatum() const;
    bool engineXY(double lon, double lat, double& x, double& y);
    bool engineLL(double x, double y, double& lon, double& lat);
    // The engine of an EPSG oblique stereographic row.
    [[nodiscard]] bool usesDoubleStereo() const;

    TtoWGS84 shift_;
    // The ellipsoid of a system read from the EPSG table, owned so that no other object's
    // system can change it.
    Tdatum ownDatum_;
    std::unique_ptr<TdoubleStereo> doubleStereo_;
    bool tableStereo_ = false;
    std::unique_ptr<TstatePlane> fsp;
};

} // namespace qv

#pragma once

#include "coords/TProjParams.h"
#include "coords/TtoWGS84.h"
#include "foundation/TqvObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

namespace plat {
class TStringList;
}

class Tdatum;
class TdoubleStereo;
class TdutchRDnew;
class Tglobe;
class TLambertsConic;
class TliteDB;
class Ttm;

// One row of the EPSG table "epsg.db": table `epsg` with the columns code, name, projection (the
// method's name as WKT writes it, "Transverse_Mercator"; empty for a geographic system) and the
// parameter list, one "key=value" line per parameter (the lines WKTtoList writes, plus
// "ellipsoid=" with the ellipsoid's name and "towgs84=" with the datum's shift to WGS84 where
// EPSG gives one).
struct TepsgRow {
    int32_t code = 0;
    std::string name;
    std::string projection;
    std::string params;
};

// The EPSG lookup object: it reads the EPSG table beside the program, turns a row into a
// projection parameter record with its datum shift, converts points for one loaded EPSG system on
// its own (with its own shift, shared with no other object), and turns WKT text into the
// parameter lists the table holds.
//
// A code the table lacks is "not found": getPP answers false, sets the record's projection to -1
// (none) and its EPSG code to 0, and the object converts nothing for it. A geographic row (no
// projection name) fills the record as latitude and longitude (100) on the row's ellipsoid with
// its shift and still answers false, since no projection is made from it.
//
// Oblique_Stereographic rows are the EPSG oblique stereographic, the double projection through
// the conformal sphere (the Dutch grid's formulas, with the constants of the row): their records
// carry projection 68 and an ellipsoid text "epsg,a,f,k" in `datumName`, and `getXY`/`getLL` here
// convert them with that engine.
class Tepsg2 : public TqvObject {
public:
    QV_CLASS_NAMES(Tepsg2, "r_LL")

    // The table "epsg.db" in the program folder (the services object's fbasedir).
    Tepsg2();
    // The table in the file given; a file that does not exist is not made, and every lookup
    // answers "not found".
    explicit Tepsg2(const std::string& tableFile);
    ~Tepsg2() override;
    Tepsg2(const Tepsg2&) = delete;
    Tepsg2& operator=(const Tepsg2&) = delete;

    // False: EPSG 27700 is taken as projection code 0 (the OSTN15 grid) without reading the
    // table; true: its table row is read (the fallback where OSTN15 cannot convert).
    bool includeUK = false;
    // What the last lookup or support test rejected: a projection name, or a code as text.
    std::string unsupportedName;

    // The table file could be opened and holds the table `epsg`.
    [[nodiscard]] bool hasTable() const;
    // The EPSG code of the loaded system; 0 after a failed load.
    [[nodiscard]] int32_t EPSGcode() const { return fcode; }
    // Loads a system by its code; the same code again does nothing.
    void setEPSG(int32_t code);
    // Latitude and longitude on WGS84 (degrees) to the loaded system's grid and back, through the
    // loaded system's own datum shift. False, with the outputs untouched, when nothing is loaded,
    // the projection is not one this object converts, or the point does not convert.
    [[nodiscard]] bool getXY(double lon, double lat, double& x, double& y);
    [[nodiscard]] bool getLL(double x, double y, double& lon, double& lat);

    // Fills a record from the table's row of a code. True when the system is usable: a projection
    // this program makes (61, 62, 68) or a code mapped onto a built-in one (27700 while includeUK
    // is false gives 0, 28992 gives 70, 3857 gives 69).
    bool getPP(TProjParams& record, int32_t code);
    // Fills a record from a row's projection name and parameter list.
    bool getPP(TProjParams& record, const std::string& projectionName,
               const plat::TStringList& list);
    // The projection code of a WKT method name, -1 when this program has no engine for it: empty
    // 100, "Transverse_Mercator" and its south-orientated form 61, names beginning
    // "Lambert_Conformal_Conic" or "Lambert_Conic_Conformal" 62, "Oblique_Stereographic" and
    // "Netherlands RD New" 68, "WGS 84 / Pseudo-Mercator" and "Web Pseudo-Mercator" 69.
    [[nodiscard]] static int32_t projCode(const std::string& name);
    // Loads the datum shift of a system: towgs84 values for an ellipsoid of semi-major axis a and
    // inverse flattening f; an empty text loads none.
    void setCode(int32_t code, const std::string& towgs84, double a, double f);

    // The table has a row of the code.
    [[nodiscard]] bool codeExists(int32_t code);
    // The row's name; empty when there is no row or no table.
    [[nodiscard]] std::string EPSGname(int32_t code);
    // The whole row of a code; false (row untouched) when there is none.
    bool row(int32_t code, TepsgRow& out);
    // Every row in code order, for the lists that offer the table's systems.
    [[nodiscard]] std::vector<TepsgRow> rows();
    // The WKT definition of a code's row, for files that store a system's definition beside its
    // code; empty when the table has no row of the code.
    [[nodiscard]] std::string definitionWKT(int32_t code);
    // A row as WKT: the geographic system (datum, spheroid, shift to WGS84, prime meridian,
    // angular unit) and for a projected one the method, its parameters in the row's order and the
    // linear unit, with the EPSG code as its authority. The inverse of WKTtoList for the keys the
    // table holds.
    [[nodiscard]] static std::string WKTofRow(const TepsgRow& row);

    // projCode gives 0 or more.
    [[nodiscard]] static bool supported(const std::string& name);
    // The row's projection is one this program converts; otherwise unsupportedName says why (the
    // code, or the code and the quoted method name).
    [[nodiscard]] bool supported(int32_t code);

    // Adds the parameter list of a WKT definition to a list: one "key=value" line for every node
    // with content except AUTHORITY and AXIS. Nodes nested deeper than 10 levels are skipped and a
    // "]" that closes nothing is ignored, so any text is safe to give.
    static void WKTtoList(const std::string& wkt, plat::TStringList& list);

    // The loaded system's record and datum shift.
    [[nodiscard]] const TProjParams& params() const { return fp; }
    [[nodiscard]] const TtoWGS84& toWGS84() const { return w; }

private:
    int32_t fcode = 0;
    TtoWGS84 w;
    TProjParams fp;
    std::unique_ptr<Tdatum> datum;
    std::unique_ptr<TLambertsConic> lc;
    std::unique_ptr<Ttm> tm;
    std::unique_ptr<TdoubleStereo> stereo;
    std::unique_ptr<TdutchRDnew> dutch;
    std::unique_ptr<Tglobe> wm;
    std::unique_ptr<TliteDB> db;
};

// The EPSG lookup object that definition strings naming an EPSG code read through: the shared
// projection list manager's (made on first use). While that manager is itself being made (its
// records start from the user's default projection, which may name an EPSG code) a private object
// of this unit answers instead, so the making never starts again from inside itself.
[[nodiscard]] Tepsg2& sharedEpsg();

} // namespace qv

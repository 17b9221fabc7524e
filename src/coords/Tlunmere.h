#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"

#include <cstdint>
#include <vector>

namespace qv {

// The interrupted world projection: a conic of the northern hemisphere (standard parallel 15
// degrees N, central meridian 20 degrees E) with three southern lobes cut along the meridians -28
// and 70 degrees (the western lobe leaves the cone at 35 degrees N), Antarctica drawn as a
// separate polar piece below the middle lobe, and map edges that follow the Bering Strait and the
// Pacific. It also splits lines at its interruptions and traces the outline of its sea.
//
// getXY takes decimal degrees and gives metres; getLL gives radians. The reverse is the exact
// inverse of the forward: each piece of the map is inverted in turn, and the first whose answer
// lies in that piece (as the forward decides it) is taken.
class Tlunmere : public plat::TObject {
public:
    QV_CLASS_NAMES(Tlunmere, "r_LL")

    Tlunmere(double centreX, double centreY);

    // Radius of each whole latitude 15..90 under the cone, built by the first getLL.
    std::vector<double> lookup;
    double leftSplit = -28.0;
    double leftK = 0;
    double leftP0 = 0;
    double leftRk = 0;
    double polex = 0;
    double poley = 0;
    // Construction has finished: getXY draws Antarctica as its own piece.
    bool started = false;
    bool doingSea = false;
    double centrex = 0;
    double centrey = 0;
    double long0 = 0;
    double ear = 6367467.0;
    double c = 1.4;
    double p0 = 0;
    double ax = 0; // centre of the Antarctic piece
    double ay = 0;
    double step = 0; // metres per degree of latitude in the Antarctic piece
    double by = 0;   // y of the north pole
    double k = 0;    // the standard parallel, radians
    double rk = 0;
    double minx = 0, miny = 0, maxx = 0, maxy = 0;
    bool inNorth = false;
    TpolyXyValues results;

    void clear();
    // False, with the outputs as they were, for a result that is not finite.
    [[nodiscard]] bool getXY(double lon, double lat, double& x, double& y) const;
    // Radians; false, with the outputs as they were, for a point off the map.
    [[nodiscard]] bool getLL(double x, double y, double& lon, double& lat);
    // Splits a line of (longitude, latitude) points in degrees at the map's cuts and edges into
    // `results`, one part per piece crossed, in map metres.
    void processLine(const Txyvalues& xy);
    // The outline of the map into `results` (one part) and its bounds into minx..maxy.
    void LunmereSea();

    // The latitude of Antarctica's edge at a longitude.
    [[nodiscard]] double LunmereEdge(double lon) const;
    [[nodiscard]] double integral(double lat) const;
    void antArcticLLtoXY(double lon, double lat, double& x, double& y) const;
    [[nodiscard]] bool InAntarctica(double lon, double lat) const;
    [[nodiscard]] double Getalaska(double lat) const;
    // The western edge of the map; the eastern is 360 degrees on.
    [[nodiscard]] double LunmereLeftedge(double lat) const;
    // 0, 1 or 3 for the western, middle or eastern piece, 4 for Antarctica.
    int32_t inZone(double lon, double lat);

private:
    // The pieces of the map: the lobes 0, 1 and 3, Antarctica, and the cone north of the
    // standard parallel.
    static constexpr int32_t polarPiece = 4;
    static constexpr int32_t northPiece = 5;
    // The piece the forward draws a point in, and the forward by one piece's formula.
    [[nodiscard]] int32_t pieceOf(double lon, double lat) const;
    void pieceXY(int32_t piece, double lon, double lat, double& x, double& y) const;
    [[nodiscard]] static int32_t lobeOf(double lon);
    [[nodiscard]] double lobeTheta(int32_t zone, double lat, double lambdaP, double rho) const;
    [[nodiscard]] bool northLatitude(double rho, double& phi);
    [[nodiscard]] bool lands(int32_t piece, double lon, double lat, double x, double y) const;
    [[nodiscard]] bool cross(const xyrec& a, int32_t za, const xyrec& b, int32_t zb, xyrec& first,
                             xyrec& second) const;
    void addLL(double lon, double lat);
    void addXY(double x, double y);
};

} // namespace qv

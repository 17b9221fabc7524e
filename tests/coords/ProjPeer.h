#pragma once

// PROJ's command-line programs as the peer of the projection engines and datum shifts: points go
// to the program in one file, its answers come back in order. A point the peer refuses comes back
// as not-a-number.

#include <functional>
#include <string>
#include <vector>

namespace qv::test {

struct TpeerPoint {
    double a = 0; // x or longitude (degrees)
    double b = 0; // y or latitude (degrees)
    double h = 0; // height, metres
};

class TprojPeer {
public:
    // The peer's files go into `folder` (the test's own temporary folder, which must exist).
    explicit TprojPeer(std::string folder);

    // cct with an operation (PROJ string words) forward or inverse: angles in degrees.
    [[nodiscard]] std::vector<TpeerPoint> cct(const std::vector<std::string>& operation,
                                              const std::vector<TpeerPoint>& points,
                                              bool inverse = false);
    // cs2cs between two systems as given (for EPSG codes of geographic systems the order is
    // latitude, longitude).
    [[nodiscard]] std::vector<TpeerPoint> cs2cs(const std::vector<std::string>& systems,
                                                const std::vector<TpeerPoint>& points,
                                                bool inverse = false);
    // The peer's output when the last run failed; empty otherwise.
    [[nodiscard]] const std::string& error() const { return error_; }

private:
    std::vector<TpeerPoint> run(std::vector<std::string> args,
                                const std::vector<TpeerPoint>& points, bool cctFormat);
    std::string folder_;
    int runs_ = 0;
    std::string error_;
};

// The words of a PROJ string.
[[nodiscard]] std::vector<std::string> projWords(const std::string& text);

// Metres on the ground between two places in degrees (a sphere of the earth's mean radius; for
// the small differences the tests compare).
[[nodiscard]] double groundMetres(double lon1, double lat1, double lon2, double lat2);

// An engine both ways against the peer's answers `want` for `points`: the forward lands within
// `tolerance` metres of each answer, and the reverse of the answer within `tolerance` metres of
// the point on the ground.
using TengineWay = std::function<bool(double, double, double&, double&)>;
void expectBothWays(const TengineWay& forward, const TengineWay& reverse,
                    const std::vector<TpeerPoint>& points, const std::vector<TpeerPoint>& want,
                    double tolerance);

} // namespace qv::test

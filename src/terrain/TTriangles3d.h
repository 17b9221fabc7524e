#pragma once

#include "geometry/Ttin.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class TplaneLite;

// The plane triangulation with one height per point: heights, slopes and bearings anywhere inside
// it from the plane of the triangle there, and contour lines through the triangles of data points.
// With withContext, eight context points at one height ring the data, so that the triangulation
// reaches beyond it.
class TTriangles3d : public Ttriangles {
public:
    QV_CLASS_NAMES(TTriangles3d, "r_Geom3D")

    static constexpr double meanOfData = -99.0;

    TTriangles3d();
    ~TTriangles3d() override;

    std::string fname;
    Txyvalues xy1;
    Tdlist heights;
    int32_t datacnt = 0;
    double minz = 0;
    double maxz = 0;
    bool withContext = false;
    // The context points' height; meanOfData takes the mean of minz and maxz.
    double defaultZ = meanOfData;
    int32_t lastIndex = -1;
    double lastSlope = 0;
    double lastBearing = 0;

    void setXYZ(const Txyzvalues& points);
    [[nodiscard]] bool getZ(double& height, double x, double y);
    // 0 outside.
    [[nodiscard]] double getZ(double x, double y);
    // 0 for an index below 0 or past the triangles.
    [[nodiscard]] double getZ(int32_t index, double x, double y);
    [[nodiscard]] double getZ(int32_t index, double& slope, double& bearing, double x, double y);
    // Slope and bearing in radians; false for an index outside the triangle list.
    [[nodiscard]] bool getSlopeBearing(int32_t index, double& slope, double& bearing);
    // The contour lines at height z through the triangles whose three points are data points;
    // false when there is none.
    [[nodiscard]] bool GetContour(double level, TpolyXyValues& lines);
    // Loads a saved triangulation with its heights when the file exists.
    bool setname(const std::string& filename);
    // Replaces any file of the name; false when it cannot be written.
    [[nodiscard]] bool savetofile(const std::string& filename);

private:
    std::unique_ptr<TplaneLite> plane_;
    // The plane of triangle index (made on first use, set again only for another triangle).
    TplaneLite& planeOf(int32_t index);
    [[nodiscard]] double heightOf(uint32_t point) const;
};

} // namespace qv

#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace qv {

// A coordinate converter between the grid of a projection and longitude and latitude in
// degrees. The coordinate subsystem, above this layer, installs the factory; without one there
// is no converter and callers leave out what needs it.
class TlatLongConverter {
public:
    using Tfactory = std::function<std::unique_ptr<TlatLongConverter>()>;

    virtual ~TlatLongConverter() = default;

    // The projection code; 10000 means "the EPSG code given to setEpsg".
    virtual void setProj(int32_t projection) = 0;
    virtual void setEpsg(int32_t epsg) = 0;
    // Grid x, y of the converter's system to degrees; false when it cannot be converted.
    [[nodiscard]] virtual bool getLL(double& lon, double& lat, double x, double y) = 0;
    // Degrees to grid x, y of the converter's system; false when it cannot be converted.
    [[nodiscard]] virtual bool getXY(double lon, double lat, double& x, double& y) = 0;

    // Installs the factory (an empty one removes it).
    static void install(Tfactory factory);
    // A new converter, or nullptr while none is installed.
    [[nodiscard]] static std::unique_ptr<TlatLongConverter> create();

protected:
    TlatLongConverter() = default;
    TlatLongConverter(const TlatLongConverter&) = default;
    TlatLongConverter& operator=(const TlatLongConverter&) = default;
};

} // namespace qv

#pragma once

#include <functional>
#include <memory>
#include <string>

namespace qv {

// The three-word address service. The web subsystem, above this layer, installs the factory;
// without one there is no service and callers leave out the address column.
class Twhat3words {
public:
    using Tfactory = std::function<std::unique_ptr<Twhat3words>()>;

    virtual ~Twhat3words() = default;

    // The point of an address; false when the service gives none (or has no key).
    [[nodiscard]] virtual bool getCoords(const std::string& words, double& lon, double& lat) = 0;
    // The address of a point; empty when the service gives none (or has no key).
    [[nodiscard]] virtual std::string getThreeWords(double lon, double lat) = 0;

    // Installs the factory (an empty one removes it).
    static void install(Tfactory factory);
    // A new service, or nullptr while none is installed.
    [[nodiscard]] static std::unique_ptr<Twhat3words> create();

protected:
    Twhat3words() = default;
    Twhat3words(const Twhat3words&) = default;
    Twhat3words& operator=(const Twhat3words&) = default;
};

} // namespace qv

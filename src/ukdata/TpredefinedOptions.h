#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class TQVini;

// The drawing options of a built-in basemap layer (a library code of r_basemap2), kept in the
// layer's section of the project file. Which keys a section holds depends on the code; a key
// that is missing reads as its default, and a boolean is true only when its value is "yes".
// Values come from project files and are kept where drawing stays sound: intensity and shade
// 0 to 100 (an intensity above 100 means "not faded" and is kept), contours off unless their
// spacing is finite and above 0, a zoom factor that is not finite and above 0 reads as 1.
class TpredefinedOptions {
public:
    TpredefinedOptions() { clear(); }
    explicit TpredefinedOptions(int32_t code) : predefined(code) { clear(); }

    int32_t predefined = 0;
    bool withTer = false;
    bool withContours = false;
    bool withShade = true;
    bool withText = true;
    double contourSpacing = 10;
    int32_t shadeIntensity = 30;
    int32_t intensity = 100;
    bool withForest = false;
    bool withForestRoads = false;
    bool withExtra = true;
    bool grey = false;
    bool withLandRegIds = false;
    double zoomFactor = 1;
    // The national online basemap's zoom level of the last draw at magnification 1; for a
    // user's tile service (33) its zoom limit.
    int32_t zoomLevel = 0;
    std::string dataset;
    std::string url;
    // The section's lines that are neither options nor the layer's own keys, "key=value" as
    // read: a section written back keeps what this version does not use.
    std::vector<std::string> kept;

    // Every option to its default, except the code, the Land Registry ids and the zoom level.
    void clear();
    // Writes (reads) the keys of the current code in section `group`, and the kept lines.
    // `layerKeys` are the keys the layer itself reads from the section (letter case ignored).
    void SaveToIni(const std::string& group, TQVini& ini) const;
    void LoadFromIni(const std::string& group, const TQVini& ini,
                     const std::vector<std::string>& layerKeys = {});

    // Contours are drawn only with a spacing that can step.
    [[nodiscard]] bool contoursUsable() const;
};

} // namespace qv

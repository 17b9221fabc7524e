#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace qv {

class TlatLong2;

// An overlay that could not be written; the text names the file and what failed.
class EOverlayError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Shows an exported map image in the desktop's globe viewer: the image becomes a KML ground
// overlay, packed with the KML text into a KMZ file in the temporary folder, which the program
// that the desktop opens KMZ files with is given, provided that program is the globe viewer
// (its path names "google").
//
// Calling order: construct, set projType, epsgcode and the source, launch.
class TgoogleOverlay {
public:
    // Looks for the viewer and makes the converter.
    TgoogleOverlay();
    ~TgoogleOverlay();
    TgoogleOverlay(const TgoogleOverlay&) = delete;
    TgoogleOverlay& operator=(const TgoogleOverlay&) = delete;

    // The projection code and EPSG code of the boxes given in metres.
    int32_t projType = 0;
    int32_t epsgcode = 0;

    void setsource(const std::string& fileName) { fsource = fileName; }
    [[nodiscard]] const std::string& source() const { return fsource; }
    // The viewer was found when the object was made.
    [[nodiscard]] bool present() const { return fpresent; }

    // Writes a KML (name ending ".kml") or KMZ (".kmz") ground overlay of the source image with
    // the title, opacity in percent and the ground box west x1, south y1, east x2, north y2: in
    // degrees when it lies within -180..180 and -90..90, else in the projection's metres,
    // converted through the box's middle lines. mp is not used. Raises EOverlayError.
    void saveOverlay(const std::string& filename, const std::string& title, double percent,
                     double x1, double y1, double x2, double y2, double mp);
    // Writes "Quorvane View.kmz" to the temporary folder at 45 % opacity and starts the viewer
    // with it. False, with nothing written, when there is no viewer. Raises EOverlayError when
    // the overlay cannot be written.
    bool launch(const std::string& title, double x1, double y1, double x2, double y2, double mp);

    // True when the desktop opens KMZ files with the globe viewer; keeps the viewer's path.
    static bool isGooglePresent();
    // The kept path of the viewer, empty when none was found.
    [[nodiscard]] static const std::string& viewerPath();
    // The KML colour of an opacity: the alpha byte as two lower-case hex digits, then "ffffff".
    [[nodiscard]] static std::string opacityColour(double percent);
    // The KML text of a ground overlay whose image reference is `href` (none when empty).
    [[nodiscard]] static std::string kmlText(const std::string& title, const std::string& colour,
                                             const std::string& href, double north, double south,
                                             double east, double west);

private:
    std::unique_ptr<TlatLong2> ll;
    std::string fsource;
    bool fpresent = false;
};

} // namespace qv

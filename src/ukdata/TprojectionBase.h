#pragma once

#include "foundation/TqvObject.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class TgobArray;
class TlatLongConverter;
class TpredefinedOptions;
class Tview;
namespace r_osDraw {
class TzoomStack;
} // namespace r_osDraw

// The UK basemap renderer. Drawing the national datasets is not built yet: a predefined basemap
// layer draws nothing and says so in the log.
class TukRender : public TqvObject {
public:
    QV_CLASS_NAMES(TukRender, "r_basemap2")
    // Stand-in: draws nothing, logs "basemap drawing is not built yet".
    void Draw(const TpredefinedOptions& options, Tview& view);
};

// The project's coordinate base: its converter, the names of projections, the default start view
// and the coordinate text of a map position; it owns the basemap renderer.
class TprojectionBase : public TqvObject {
public:
    QV_CLASS_NAMES(TprojectionBase, "r_basemap2")

    TprojectionBase();
    ~TprojectionBase() override;

    // The project's converter; null when no coordinate library is installed.
    std::unique_ptr<TlatLongConverter> fLL;
    int32_t projectionCode = 0;
    int32_t epsgCode = 27700;
    // The UK datasets are offered (r_basemap2::ukEnabled, taken when the base is made).
    bool fukenabled = false;
    std::unique_ptr<TukRender> ukRender;
    // The Zoomstack renderer over the file named under "libraries"/"zoomstack", made on first
    // need while that file exists (the UK data library will own it); none without the file.
    std::unique_ptr<r_osDraw::TzoomStack> zoomStack;
    r_osDraw::TzoomStack* getZoomStack();

    // The name of a projection code, or of the EPSG code for code 10000.
    [[nodiscard]] static std::string projectionString(int32_t code, int32_t epsg);
    // The start view of a new project: the middle of Great Britain at 1 : 2,500,000 on the
    // British National Grid, else the origin at 1 : 10,000,000.
    [[nodiscard]] double defaultX() const;
    [[nodiscard]] double defaultY() const;
    [[nodiscard]] double defaultScale() const;
    // The text of a map position. Formats other than metres are not built yet: every format
    // gives x and y in whole metres, "x, y"; `coordLength` is that text's length.
    [[nodiscard]] std::string coordStr(int32_t format, double scale, double x, double y);
    int32_t coordLength = 0;
};

// The project's coordinate base; made by the project when missing.
extern TprojectionBase* projection;

} // namespace qv

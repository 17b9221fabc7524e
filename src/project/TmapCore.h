#pragma once

#include "foundation/TqvObject.h"
#include "platform/base/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class TcustomSymbols;
class Tlayer;
class Tlayers;
class TmicroStyle;
class Tview;

// What a page map box needs to draw a project file of its own: that project's layers, live
// layer, style set and custom symbols, and its start view.
class TmapCore : public TqvObject {
public:
    QV_CLASS_NAMES(TmapCore, "r_layers")

    TmapCore();
    ~TmapCore() override;
    TmapCore(const TmapCore&) = delete;
    TmapCore& operator=(const TmapCore&) = delete;

    std::string fname;
    std::string basemap;
    int32_t projectVersion = 5;
    double basemapIntensity = 0;
    std::unique_ptr<TcustomSymbols> projectSymbols;
    std::unique_ptr<TmicroStyle> externalstyles;
    std::unique_ptr<TmicroStyle> legacystyles;
    std::unique_ptr<Tlayers> layers;
    std::unique_ptr<Tlayer> live;
    double centrex = 0;
    double centrey = 0;
    double scale = 0;

    // Empties the layers and the live layer and frees the style sets; a failure is logged and
    // the steps after it skipped.
    void clear();
    // Loads a project file; an empty name leaves the core cleared.
    void setname(const std::string& fileName);
    [[nodiscard]] const std::string& filename() const { return fname; }
    // Draws the layers, then the live layer, inside the inner box.
    void Draw(Tview& view, const plat::TRect& innerBox);
};

} // namespace qv

#pragma once

#include "foundation/TqvObject.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class Tepsg2;
class TgobArray;
class TlatLong2;
class TlatLongConverter;
class TukData;
class TukRender;

// The project's coordinate base: the project's one coordinate converter, the view a project or
// map box opens at when it stores none, whether the UK features are offered, the text of a
// map position for the status line, and the owner of the built-in basemap renderer through
// which the UK data library is reached.
class TprojectionBase : public TqvObject {
public:
    QV_CLASS_NAMES(TprojectionBase, "r_basemap2")

    // The converter on the British National Grid; the UK features are on in a United Kingdom
    // locale or with [settings] "is uk" = "yes".
    TprojectionBase();
    ~TprojectionBase() override;
    TprojectionBase(const TprojectionBase&) = delete;
    TprojectionBase& operator=(const TprojectionBase&) = delete;

    // The project's converter: a TlatLong2, which tests may replace by a converter of their own.
    std::unique_ptr<TlatLongConverter> fLL;
    // The converter's EPSG lookup object (owned by the converter); none for a replaced one.
    Tepsg2* fEpsg = nullptr;
    bool fukenabled = false;
    double defaultX = 100000;
    double defaultY = 100000;
    double defaultScale = 10000;
    std::unique_ptr<TukRender> ukRender;
    // The length of the last coordinate text of coordStr, without the grid reference.
    int32_t coordLength = 0;

    // The UK data library of the basemap renderer, made on first use.
    TukData& getUk();
    // Sets the converter's system: a projection code, with the EPSG code for code 10000.
    void setSystem(int32_t projType, int32_t epsgCode);
    // The converter's projection and EPSG codes (0 and 27700 until setSystem).
    [[nodiscard]] int32_t projType() const { return fProjType; }
    [[nodiscard]] int32_t epsgCode() const { return fEpsgCode; }
    // The converter as the program's own; none when a test replaced it.
    [[nodiscard]] TlatLong2* LL() const;

    // The text of a map position: latitude and longitude for projection code 100, else "x, y"
    // with units and the decimals suited to the scale; for the British National Grid (code 0)
    // two spaces and the 100 m grid reference follow.
    [[nodiscard]] std::string coordStr(int32_t projType, double x, double y, double scale);
    // Takes every vertex of the collection as longitude (x) and latitude (y) and puts it in the
    // project's grid, then recomputes the bounds. Nothing changes for a pass-through converter
    // (code 101) or an empty collection.
    void convertFromLatLong(TgobArray& g);
    // The display name of a projection code (the EPSG code for code 10000).
    [[nodiscard]] static std::string projectionString(int32_t projType, int32_t epsgCode);

private:
    int32_t fProjType = 0;
    int32_t fEpsgCode = 27700;
};

// The project's coordinate base, made with the first project and kept for the run.
extern TprojectionBase* projection;

} // namespace qv

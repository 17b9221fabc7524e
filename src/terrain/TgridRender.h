#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <memory>

namespace qv {

class TTerRead;
class Tgrid;
class TTriangles3d;
class Tgradient;
class TgobArray;
class Tview;
namespace r_style {
class TcolourRange;
}

// Paints a terrain grid into a view: each sample or cell coloured by its height, darkened by its
// slope and, optionally, by the direction it faces.
class TgridRender : public TqvObject {
public:
    QV_CLASS_NAMES(TgridRender, "r_3d")

    TgridRender();
    ~TgridRender() override;

    bool showAltitude = true;
    bool showSlope = false;
    bool showDirection = false;
    bool showedges = false;
    TColor mincolour = 0;
    TColor maxcolour = 0xFFFFFF;
    // When mincolourZ < maxcolourZ the ramp spans them, else the grid's own range.
    double mincolourZ = 0;
    double maxcolourZ = 0;
    // Not owned; when set it gives the height colour instead of the ramp.
    r_style::TcolourRange* cr = nullptr;
    int32_t altIntensity = 40;
    int32_t slopeIntensity = 40;
    int32_t directionIntensity = 60;
    int32_t resolution = 1;

    double minz = 0;
    double maxz = 0;
    TTerRead* fter = nullptr;
    Tgrid* fgrid = nullptr;
    TTriangles3d* ftri = nullptr;
    std::unique_ptr<Tgradient> grad;

    [[nodiscard]] TColor getColour(double x, double y, double z);
    void Preview(Tview& view, TTerRead& reader);
    void Preview(Tview& view, Tgrid& grid);
    void Preview(Tview& view, Tgrid& grid, bool clipIt);
    void Preview(Tview& view, TTriangles3d& triangles);
    // Each line object as a one-pixel maroon polyline.
    void PreviewContours(Tview& view, TgobArray& objects);

private:
    struct Tsource;
    void paint(Tview& view, const Tsource& src, bool clipIt);
};

} // namespace qv

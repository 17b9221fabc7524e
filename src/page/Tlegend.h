#pragma once

#include "foundation/TqvObject.h"
#include "platform/base/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv::plat::gfx {
class Canvas;
}

namespace qv {

using plat::TRect;

class TcustomSymbols;
class TmicroLibrary;
class TmicroStyle;

// The settings of a legend item: none of its own, everything lives in the style set it names.
class TlegendData : public TqvObject {
public:
    QV_CLASS_NAMES(TlegendData, "r_furniture")
    void assign(const TlegendData&) {}
};

// Draws the legend of a style set file: its title and one entry per style in as many columns of
// equal pitch as fit the box. With f the legend's font size and B the box's width in mm, there
// are n = floor((f + B) / (f + column width)) columns (at least one) at a pitch of (f + B) / n,
// each drawn p - f wide so that the columns share the whole width with a gap of f between them.
// The style set is read from its file at every drawing and never written back.
class Tlegend : public TlegendData {
public:
    QV_CLASS_NAMES(Tlegend, "r_furniture")

    explicit Tlegend(TmicroStyle* ms);
    ~Tlegend() override;
    Tlegend(const Tlegend&) = delete;
    Tlegend& operator=(const Tlegend&) = delete;

    // The system style set; not owned.
    TmicroStyle* fms = nullptr;
    // The style set read for the last drawing.
    std::unique_ptr<TmicroStyle> localMs;
    std::string fname;
    // The scale at which ground sizes of symbols show in the legend.
    double scaleForLegend = 0;
    // The custom symbols of the project's style set; not owned.
    TcustomSymbols* stylesetsymbols = nullptr;

    // Reads the style set file and draws its legend in the box at ppmm pixels per mm; nothing
    // without a file name.
    void Draw(plat::gfx::Canvas& canvas, const TRect& box, const std::string& fileName,
              double ppmm);
    void doDraw(plat::gfx::Canvas& canvas, const TRect& box, TmicroLibrary& lib, double ppmm);
    // The height in pixels the legend takes in one column widthmm wide.
    [[nodiscard]] int32_t NaturalHeight(plat::gfx::Canvas& canvas, TmicroLibrary& lib, double ppmm,
                                        double widthmm);
    // The number of columns and their pitch in mm for a box widthmm wide.
    static void columns(double fontSize, double columnWidth, double widthmm, int32_t& n,
                        double& pitch);

private:
    void freeLocal();
};

} // namespace qv

#pragma once

#include "foundation/TqvObject.h"
#include "platform/sys/TStringList.h"

#include <cstdint>
#include <string>

namespace qv::plat::gfx {
class Canvas;
}

namespace qv {

using plat::TStringList;

class Tmapdata;

// The settings of a scale bar item: its style, colour, lengths, font and justification. Lengths
// are metres; in feet mode (a step above 10 000 000) both lengths are 10 000 000 plus feet.
class TscaleData : public TqvObject {
public:
    QV_CLASS_NAMES(TscaleData, "r_furniture")

    // Added to a length in feet to mark feet mode.
    static constexpr double feetMark = 10000000;
    // Metres in a survey foot.
    static constexpr double surveyFoot = 0.304800609;

    TscaleData();

    int32_t version = 0;
    int32_t option = 4;
    int32_t colour = 0;
    int32_t justify = 0;
    double max = 5000;
    double step = 1000;
    std::string fontname;
    double fontsizeMM = 1.7;
    bool showNumericScale = true;
    // The map item whose scale the bar shows (none: 1:10 000); set by the page model, not owned.
    Tmapdata* mapdata = nullptr;
    bool bold = false;
    bool italic = false;

    // Every default but bold and italic.
    void clear();
    // The settings of another bar (not version nor mapdata).
    void assign(const TscaleData& source);
    // Reads the item's keys after clear (the version 3 keys when version is 3).
    void loadFromList(const TStringList& list);
    // Appends "scale type" and the keys whose text differs from the default's.
    void saveToList(TStringList& list) const;
};

// The drawer of scale bars: a graduated bar for the scale of a map, fitted into a box.
class TscaleBar : public TscaleData {
public:
    QV_CLASS_NAMES(TscaleBar, "r_furniture")

    // How a bar fits its box: the lengths in metres after fitting, and the metres per pixel.
    struct Tfit {
        bool feet = false;
        double mpp = 0;
        double step = 0;
        double max = 0;
        // Whole divisions in max; 0 when nothing is drawn.
        int64_t n = 0;
        // The bar's length in pixels.
        int32_t length = 0;
    };

    // The bar's lengths for a box w pixels wide at P pixels per mm and scale S. Nothing fits
    // (n = 0) when S, P, step or max is not a positive finite number, when no division fits, or
    // when the divisions would be closer than a pixel.
    [[nodiscard]] Tfit fit(int32_t style, int32_t w, double P, double S) const;
    // A distance in metres as the bar writes it: "km" or "m", or in feet mode " miles" or "ft".
    [[nodiscard]] static std::string figure(double metres, bool feet);

    // Draws the bar into the box whose left is x0, top y0 and width w pixels, at P pixels per mm
    // for a map at scale S. The canvas pen colour is the bar's colour.
    void Draw(plat::gfx::Canvas& canvas, int32_t style, int32_t x0, int32_t y0, int32_t w, double P,
              double S);
};

} // namespace qv

#pragma once

// Colour ranges: a number (an altitude, a data value) mapped to a colour, a size or a style name
// through an ordered list of bands, with the settings of the terrain surface it colours and of
// its legend, and a text form of key=value lines.

#include "foundation/r_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {
class Tgradient;
class Ttrans;
} // namespace qv
namespace qv::plat::gfx {
class Canvas;
}

namespace qv::r_style {

class Tstyledef;
class Tstylesetrec;

// One band: it starts at `min` and carries its start and end colours with their tints (percent,
// 100 the colour itself, lower values faded towards white), sizes, grading mode, style name, text
// value and legend caption.
struct Tbandrec {
    TColor minColour = 0;
    int32_t minIntensity = 0;
    TColor maxColour = 0;
    int32_t maxIntensity = 0;
    // 0 "solid", 1 "use max" (start to end colour), 2 "use next min" (start colour to the next
    // band's start colour).
    uint32_t mode = 0;
    double min = 0;
    double minsize = 5;
    double maxsize = 5;
    std::string strValue;
    std::string caption;
    std::string stylename;

    // The colours as shown: the raw colour mixed with white by its tint.
    [[nodiscard]] TColor shownMin() const;
    [[nodiscard]] TColor shownMax() const;

    // The band text: items key=value separated by ",". Items holding "," are written between
    // double quotes.
    [[nodiscard]] std::string getdef() const;
    void setdef(std::string_view text);
};

class TcolourRange {
public:
    TcolourRange();
    ~TcolourRange();
    TcolourRange(const TcolourRange&) = delete;
    TcolourRange& operator=(const TcolourRange&) = delete;

    // "colour", or "fill", "line", "point" (bands name styles of that kind).
    std::string fType = "colour";
    double topvalue = 100; // where the last band ends
    bool asStrings = false;
    // Terrain surface settings.
    bool withcontours = true;
    bool withseacontour = false;
    std::string contourColour = "172,113,106";
    bool withedges = false;
    bool hidden = false;
    double contourspacing = 50;
    double singlecontour = -9999;
    int32_t units = 0; // unit code of the values, 0 none
    uint32_t slopemin = 3;
    uint32_t slopemax = 25;
    int32_t altPercent = 40;
    uint32_t slopePercent = 20;
    uint32_t bearPercent = 20;
    std::string name;
    // Texts that match no band.
    std::string allOtherStr;
    TColor defaultcolour = 0;
    int32_t defaultintensity = 30;
    std::string defaultstyle = "default";
    // Legend; lengths in millimetres.
    std::string legTitle;
    std::string legUserUnits;
    double legWidth = 80;
    double legHeight = 80;
    double legMargin = 6;
    double legColWidth = 30;
    std::string legTitleFont;
    std::string legTitleFontColour = "black";
    std::string Legbackcolour = "none";
    bool legTitleBold = false;
    bool legTitleItalic = false;
    bool legTitleUnderline = false;
    double legTitleFontSize = 4;
    std::string legFont;
    std::string legFontColour = "black";
    bool legBold = false;
    bool legItalic = false;
    bool legUnderline = false;
    double legFontSize = 3;
    bool LegTerrain = false;
    int32_t LegUnits = 0;

    // ---- bands (kept in ascending order of `min` by their makers; nothing sorts them)
    [[nodiscard]] int32_t getcount() const { return static_cast<int32_t>(bands.size()); }
    // The band at an index; nullptr outside the array.
    [[nodiscard]] Tbandrec* getItem(int32_t index);
    [[nodiscard]] const Tbandrec* getItem(int32_t index) const;
    [[nodiscard]] double getmin() const; // the first band's start (0 without bands)
    [[nodiscard]] double getmax() const; // the last band's start (0 without bands)
    // Appends a band of mode 2 with both tints 100; answers its index.
    int32_t add();
    // Splits the band at the index in two (a new band takes the index); other indexes do nothing.
    void insert(int32_t index);
    void deleteBand(int32_t index);
    void swap(int32_t i, int32_t j);
    // Frees the bands and restores the settings of a new range; the name stays.
    void clear();
    // One band per colour (start and end that colour, the mode) spread evenly from min to max;
    // one colour gives one band at min, none no band.
    void initRange(const std::vector<TColor>& colours, uint32_t mode, double max, double min);

    // ---- values
    [[nodiscard]] TColor getColour(double value) const;
    [[nodiscard]] double getSize(double value) const;
    [[nodiscard]] std::string getStyle(double value) const;
    // The default style, or that of the last band whose text value is the text.
    [[nodiscard]] std::string getStrStyle(std::string_view text) const;

    // ---- the text form: lines joined by CR LF
    [[nodiscard]] std::string getdef() const;
    void setdef(std::string_view text);
    // A cleared range of the type with one default band.
    void setType(std::string_view type);

    // ---- presets
    void TerrainColours(double maxz);
    void UKterraincolours();
    void DataSurface(double maxz, double minz);

    // ---- swatches and legend (TcolourRange_legend.cpp); lengths in millimetres at the
    // pixels per millimetre given

    // The style set whose styles the bands name (not owned); style swatches need one.
    Tstylesetrec* ssr = nullptr;
    // The swatch of a band in the box; index -1 is that of texts matching no band.
    void DrawBand(plat::gfx::Canvas& canvas, int32_t index, double ppmm, TRect box);
    // The whole legend with its top-left corner at the pixel.
    void DrawLegend(plat::gfx::Canvas& canvas, int32_t left, double ppmm, int32_t top);

    // Where the legend's parts lie, in pixels from its corner.
    struct TlegendLayout {
        int32_t colLeft = 0;
        int32_t colRight = 0;
        int32_t barTop = 0;    // below the title
        int32_t barBottom = 0; // above the margin
        // The bar's ends after the room for end labels.
        int32_t valueTop = 0;
        int32_t valueBottom = 0;
        // Whether band values can be placed: top value above the first band's start.
        bool valueScale = false;
    };
    [[nodiscard]] TlegendLayout legendLayout(double ppmm) const;
    // The caption a band gets in the legend, and the label of a value.
    [[nodiscard]] std::string bandCaption(int32_t index) const;
    [[nodiscard]] std::string valueLabel(double value) const;

private:
    std::vector<std::unique_ptr<Tbandrec>> bands;
    std::unique_ptr<Tgradient> grad;
    std::unique_ptr<Ttrans> trans;
    std::unique_ptr<Tstyledef> sd;
    void swatch(plat::gfx::Canvas& canvas, const std::string& style, double size, TColor colour,
                double ppmm, TRect box);
    void caption(plat::gfx::Canvas& canvas, const std::string& text, int32_t right, int32_t y);
    void label(plat::gfx::Canvas& canvas, double value, int32_t x, int32_t y, int32_t columnLeft,
               int32_t reach, double ppmm);
    void labelFont(plat::gfx::Canvas& canvas, double ppmm);
};

} // namespace qv::r_style

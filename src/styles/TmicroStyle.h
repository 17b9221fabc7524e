#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"
#include "platform/sys/TStringList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class Tgob;
class TgobArray;
class Ttrans;
class TFancyStyleData;
class TmicroArray;
class TmicroLibrary;
class TmicroLibraryItem;
class TlineDraw;
class TpolyClip;
class TtextMan;
class TrgnMake;
class Tview;
class Tbm24;
class TmicroSymbols;
namespace plat::gfx {
class Region;
} // namespace plat::gfx

// The style object: it reads and writes the style lists kept in map objects and style set
// entries, and owns the drawing records and the style set.
//
// Style list rules: only pairs whose value differs from the code's default are kept; lookups take
// the first pair of a code; new pairs are appended. An object's list begins with (1, entry id)
// while it is a copy of a style set entry and (2, entry id) once it has been changed.
// Pseudo-codes reach values kept in the object itself: -3 text rotation x 100, -4 and -5 the
// horizontal and vertical justification, -6 caption, -7 notes, -8 category, -11 the style number
// modulo 10000.
namespace plat::gfx {
class Canvas;
} // namespace plat::gfx

class TmicroStyle : public plat::TObject {
public:
    QV_CLASS_NAMES(TmicroStyle, "r_microStyle")

    // The drawing records, the line drawer with its fill rasteriser, the caption list, the
    // transform stack, the text drawer, the selection colour, the style set read from
    // `fileName` and the symbol set read from "symbols.ini" in the resources folder.
    explicit TmicroStyle(const std::string& fileName = {});
    // Writes the style set back to a ".styles" file when it was read without error and has
    // changed (unless readOnly), then frees it.
    ~TmicroStyle() override;
    TmicroStyle(const TmicroStyle&) = delete;
    TmicroStyle& operator=(const TmicroStyle&) = delete;

    std::string fname;
    std::unique_ptr<TFancyStyleData> fsd;
    // The styled line drawer and the fill rasteriser it owns; both point back to this style.
    std::unique_ptr<TlineDraw> lineDraw;
    TpolyClip* pc = nullptr;
    std::unique_ptr<TmicroLibrary> microLibrary;
    // Draws and measures the texts of text objects.
    std::unique_ptr<TtextMan> textMan;
    // The symbol set; callers set its StyleSetSymbols before drawing.
    std::unique_ptr<TmicroSymbols> fsymbols;
    plat::TStringList capList;
    std::unique_ptr<Ttrans> trans;
    TColor selcolour = 0;
    int32_t forcedColour = -1;
    TColor ghostColour = 0xDCDCDC;
    bool wantBorders = true;
    bool showBoundaries = true;
    bool readOnly = false;

    // ---- drawing objects (TmicroStyle_draw.cpp)
    // Every colour becomes ghostColour.
    bool ghost = false;
    // 1 to 99 fade every colour toward white by that percent; 0 and 100 leave colours alone.
    int32_t intensity = 0;
    // Mark the vertices of lines and polygons.
    bool showvertices = false;
    // Kind of polygon border: 0 and 1 the style's line, 2 thin solid black, 3 black dots, any
    // other value none.
    int32_t borderOption = 0;
    // Where the last Draw was when it failed: the procedure name (empty once an object is done)
    // and the step mark within it. Both name static texts: marking a step costs no copy.
    std::string_view procName;
    std::string_view stepMark;

    // Draws the object with its own style list (state 0), or selected (state 4).
    void Draw(Tview& view, Tgob& gob);
    void Draw(Tview& view, Tgob& gob, bool selected);
    // `styles`, when given, is drawn in place of the object's own list.
    void Draw(Tview& view, Tgob& gob, bool selected, const Tpoints* styles);
    void Draw(Tview& view, Tgob& gob, int32_t state, const Tpoints* styles);
    // Paints the object into the object-id bitmap: every pixel it covers in the colour of its
    // index (see idColour), without blends, smoothing or pictures; an index without a colour
    // draws nothing. The forced colour is put back afterwards.
    void DrawId(Tview& view, Tgob& gob, uint32_t index, int32_t state = 0,
                const Tpoints* styles = nullptr);
    // How far, in pixels of the view, the drawing of an object of the type reaches past the
    // object's box in the style Draw loaded last: half its outline's or line's width, a
    // polygon's edge band, a line's back line, and a pixel or two of rounding. -1 where the style
    // draws something whose reach this does not measure (points, texts, line ends, side lines,
    // effects, symbols along a line, patterned fills, vertex marks).
    [[nodiscard]] int32_t reachPixels(const Tview& view, int32_t obType) const;
    // The same for the object in the style list given (its own list when none), loaded as Draw
    // loads it; nothing is drawn.
    int32_t reachOf(const Tview& view, const Tgob& gob, const Tpoints* styles);
    // The road-casing hook of the layer renderer: draws nothing and answers false.
    bool DrawRoadBase(Tview& view, Tgob& gob);
    bool DrawRoadBase(Tview& view, Tgob& gob, const Tpoints* styles);
    // The angle in radians of a line object's label by its label mode (symbolMultiply of a line,
    // 0 for other types); sets the object's seed point to the middle of its first part.
    double getLineLabelRotation(Tgob& gob);

    // The colour filter every drawn colour passes: a forced colour (while the object-id bitmap
    // is painted) wins over everything, then ghost, then intensity.
    [[nodiscard]] TColor processColour(TColor colour) const;
    // Style sizes to pixels of the view being drawn: pxm ground metres; px1 the style's unit,
    // rounded half to even with at least 1 for a positive size; px2 the same divided by 1.414
    // before rounding; px3 as px2 except that the diagonal hatches (2, 3 and 4) get px1.
    [[nodiscard]] double pxm(const Tview& view, double value) const;
    [[nodiscard]] int32_t px1(const Tview& view, double value) const;
    [[nodiscard]] int32_t px2(const Tview& view, double value) const;
    [[nodiscard]] int32_t px3(const Tview& view, int32_t kind, double value) const;

    // ---- labels (TmicroStyle_labels.cpp)
    // Screen anchor of the last label before justification, for the editing tools.
    int32_t lastInx = 0;
    int32_t lastIny = 0;
    double lastFontHt = 0;
    bool lastLabelCircle = false;
    // Compute the label box only, draw nothing.
    bool measureOnly = false;
    // Extra label offset in millimetres of paper, x to the right and y up.
    double labelOffsetXmm = 0;
    double labelOffsetYmm = 0;
    // The line label mode of the last placement, and the perpendicular offset (metres, negated)
    // of a line label in modes 10 to 20000, which the callout arrow starts from.
    int32_t lineLabelMode = 0;
    double lineX = 0;
    double lineY = 0;
    // Set while a label without a tip type of its own is drawn.
    bool useDefaultArrow = false;
    // Turns a grocer panel's region into its outline; made on first use.
    std::unique_ptr<TrgnMake> rm;

    // The caption split at "|" drawn with the object's own style; true when a label was drawn.
    bool DrawLabel(Tview& view, Tgob& gob, TRect& box, const std::string& caption);
    // The same with an optional style list; an empty caption only places the label.
    bool DrawLabel(Tview& view, Tgob& gob, TRect& box, const Tpoints* styles,
                   const std::string& caption);
    bool DrawLabel(Tview& view, Tgob& gob, TRect& box, const Tpoints* styles,
                   const std::vector<std::string>& lines);
    // A circle (split false) or split circle label of the top caption line.
    bool DrawCircleLabel(Tview& view, Tgob& gob, TRect& box, bool split, double fontMM,
                         const std::string& topCaption);
    // The label point in world coordinates for n lines of font height h pixels.
    void getLabelXY(Tview& view, Tgob& gob, double& x, double& y, int32_t n, double h);
    // One callout arrow from (cx, cy) to the tip (px, py), the region left out of the clip.
    void doDrawArrow(plat::gfx::Canvas& canvas, int32_t cx, int32_t cy, int32_t px, int32_t py,
                     int32_t tipType, TColor colour, int32_t size, int32_t width,
                     const plat::gfx::Region* excluded);

    // Everything a label is laid out and painted with.
    struct LabelLayout {
        int32_t x = 0, y = 0;
        int32_t h = 0;
        int32_t hj = 6, vj = 6;
        int32_t panel = 0;
        TColor panelColour = 0xFFFFFF;
        int32_t opacity = 100;
        int32_t shadow = 0;
        int32_t margin = 0;
        int32_t tx = 0, ty = 0;
        int32_t tipType = 8;
        TColor arrowColour = 0;
        int32_t arrowSize = 0;
        int32_t arrowWidth = 1;
        double angle = 0;
        // Hectares shown under a split circle: the area in square metres.
        double area = 0;
    };
    // Lays out the lines at the anchor and paints them into the view's bitmap and canvas;
    // `box` is the label box.
    void doDrawLabel(Tview& view, const LabelLayout& l, const std::vector<std::string>& lines,
                     Tgob* gob, TRect& box);

    // ---- previews and legends (TmicroStyle_legend.cpp)
    // The sample's bitmap, object and view, made at the first preview and kept.
    std::unique_ptr<Tbm24> previewBm;
    std::unique_ptr<Tgob> previewG;
    std::unique_ptr<Tview> previewV;
    std::unique_ptr<plat::gfx::Canvas> previewCanvas;
    // Polygons are previewed as ovals.
    bool ovalPreview = false;

    // A sample of the entry's style in `box` of the caller's canvas at k pixels a millimetre,
    // over a background of the canvas's brush colour or, without erasing, over what the canvas
    // holds there. The label is the entry's legend label unless the style set hides labels.
    void DrawPreview(plat::gfx::Canvas& canvas, const TRect& box, double k,
                     const TmicroLibraryItem& entry);
    void DrawPreview(plat::gfx::Canvas& canvas, const TRect& box, bool eraseBackground, double k,
                     const TmicroLibraryItem& entry);
    // The sample itself: a point, a line, a polygon outlined with `borderKind`, or a text, with
    // the style list `codes`. A box narrower or lower than 2 pixels draws nothing. Afterwards
    // the border option is 1 and the symbol set's maxheight 0.
    void DrawPreview(plat::gfx::Canvas& canvas, const TRect& box, int32_t borderKind,
                     bool eraseBackground, double k, const std::string& label, const Tpoints& codes,
                     int32_t obtype);

    // The title of the printed legend with its top-left corner at (left, top) at k pixels a
    // millimetre; answers the height it takes with the space below it, 0 without a title.
    int32_t DrawlegendTitle(plat::gfx::Canvas& canvas, int32_t left, int32_t top, double k,
                            const TmicroLibrary& lib);
    [[nodiscard]] static int32_t measureLegendTitle(const TmicroLibrary& lib, double k);
    // Row `index` of the printed legend with its top at `top` (row 0 carries the title above
    // it): the sample in the patch, the name wrapped beside it and the notes under the name.
    void DrawLegendItem(plat::gfx::Canvas& canvas, int32_t left, int32_t top, double k,
                        int32_t index, const TmicroLibrary& lib, bool eraseBackground = true);
    // The least height in pixels that the texts of row `index` need.
    [[nodiscard]] int32_t LegendItemMinHeight(plat::gfx::Canvas& canvas, const TmicroLibrary& lib,
                                              double k, int32_t index);
    // The height of an entry in the on-screen style list; 0 for no entry.
    [[nodiscard]] int32_t ScreenLegendItemHeight(plat::gfx::Canvas& canvas, int32_t notesWidth,
                                                 const TmicroLibraryItem* entry);
    // An entry of the on-screen style list in `box`: sample, name, notes, style number,
    // drawing order and categories.
    void DrawScreenLegendItem(plat::gfx::Canvas& canvas, const TRect& box,
                              const TmicroLibraryItem& entry, bool highlighted, bool selected,
                              int32_t notesWidth);

    void clear();
    [[nodiscard]] int32_t defaultValue(int32_t code) const;
    [[nodiscard]] int32_t getvalue(const Tgob& gob, int32_t code) const;
    void setvalue(Tgob& gob, int32_t code, int32_t value);
    void setValues(TgobArray& objects, int32_t code, int32_t value);
    [[nodiscard]] bool isVarious(TgobArray& objects, int32_t code) const;
    [[nodiscard]] bool isVarious(const TmicroArray& styles, int32_t code) const;
    [[nodiscard]] bool isEqual(const TmicroLibraryItem& entry, const Tgob& gob) const;
    void restoreDefaults(const TmicroLibraryItem& entry, Tgob& gob) const;
    [[nodiscard]] std::string getCaption(const Tgob& gob) const;

private:
    void drawPolygon(Tview& view, Tgob& gob);
    void drawLine(Tview& view, Tgob& gob);
    void drawPoint(Tview& view, Tgob& gob);
    void drawText(Tview& view, Tgob& gob, const Tpoints* styles);
    // The view's canvas, or one on the view bitmap's device context when the view has none.
    plat::gfx::Canvas* canvasOf(Tview& view);
    std::unique_ptr<plat::gfx::Canvas> canvas_;
    // A copy of the style list handed to Draw, which loading may rewrite.
    Tpoints styles_;
};

namespace r_microStyle {
extern int32_t defaultArrowStyle;
extern double defaultArrowWidth;
// Above 0 while legends and previews draw: ground sizes are converted at this scale.
extern double scaleForLegend;
// A style object shared by other subsystems; none at start.
extern TmicroStyle* sysMs;

// The colour of an object's index in the object-id bitmap: the index itself (red its low byte,
// so index 70,000 is red 112, green 17, blue 1); -1 for 0xFFFFFF and above, since white means no
// object.
[[nodiscard]] int32_t idColour(uint32_t index);

// The hectares of an area in square metres as a split circle shows them: with hundredths =
// trunc(area / 100), the whole hectares hundredths div 100 and "." with hundredths mod 100 in
// two digits (whole numbers, so 2.3 ha never shows as "2" ".29").
void hectareParts(double areaM2, std::string& whole, std::string& digits);

// An arrow from (fx, fy) to the tip (sx, sy) with the canvas's pen and the tip type of a label:
// 1 a line to the tip; 3 and 4 a filled head (half base size / 3 or size / 5, notch at 0.7 of
// the size), 5 a filled circle and 6 a ring of diameter `size`, their line ending half the size
// short of the tip; 2 and any other type the shortened line alone. Equal points draw nothing.
// The pen is left 1 wide and the brush as it was.
void drawArrow(plat::gfx::Canvas& canvas, Ttrans& trans, int32_t fx, int32_t fy, int32_t sx,
               int32_t sy, int32_t tipType, int32_t size, int32_t width);

// The split circle's text at (x, y) with label height h and circle radius r: the first line
// bold, centred, its baseline h div 3 above y (shrunk to fit the circle), and below it the
// hectares of `areaM2` in two sizes, centred about x + h div 5.
void splitCircleText(plat::gfx::Canvas& canvas, int32_t x, int32_t y, int32_t h, int32_t r,
                     const std::string& text, double areaM2);
} // namespace r_microStyle

} // namespace qv

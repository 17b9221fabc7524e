#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"
#include "platform/gfx/Pen.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TfastDra;
class Tgob;
class TgobArray;
class TmicroStyle;
class TpolyClip;
class TreadShp2;
class TsimpleText;
class TterSet;
class TvecDir;
class Tview;
namespace plat::gfx {
class Canvas;
} // namespace plat::gfx

namespace r_osDraw {

// The renderer of the national mapping agency's vector products and of the datasets drawn with
// them (forestry woodland and forest roads, Land Registry polygons, water bodies, terrain
// shading and contours) into a view's 24-bit bitmap. The cartography is built in: colours,
// widths, symbols and drawing order are fixed per product and feature code (the object's data
// id); no style set is consulted.
//
// Sizes are either paper millimetres (times the view's pixels per millimetre) or ground metres
// (divided by its metres per pixel), rounded half to even, a positive size that rounds to 0
// giving 1. Open Map Local takes 0.8 x a ground size.
//
// A drawing is a sequence of feature passes: the objects of one type whose code is in a list
// (none: every code), read from the tiles that meet the view and drawn with the product's rules
// for the pass's mode (0 plain, 1 road casing, 2 road fill). The renderer keeps no state between
// views: every drawing reads the tiles meeting the view again.
//
// MasterMap objects carry the feature class codes 1 to 114 of the MasterMap importer, the other
// products the agency's five-digit feature codes.
class TosDraw : public TqvObject {
public:
    QV_CLASS_NAMES(TosDraw, "r_osDraw")

    // The style over "styles.ini" of the configuration folder, the text drawer, the polygon
    // clipper and the Land Registry folder ("Quorvane/UK tiles/Land Registry/" under the
    // documents folder, drawing-file tiles).
    TosDraw();
    ~TosDraw() override;
    TosDraw(const TosDraw&) = delete;
    TosDraw& operator=(const TosDraw&) = delete;

    // The product being drawn: 11 Open Map Local and VectorMap Local, 12 MasterMap.
    int32_t osType = 0;
    std::unique_ptr<TmicroStyle> ms;
    std::unique_ptr<TsimpleText> st;
    std::unique_ptr<TpolyClip> pc;
    std::string fforestFile;
    std::string fforestRoadFile;
    std::unique_ptr<TreadShp2> fforest2;
    std::unique_ptr<TreadShp2> fforestRoad2;
    // Not owned; none draws no terrain.
    TterSet* osTer = nullptr;
    std::unique_ptr<TvecDir> regDir;
    bool withShading = false;
    bool withContours = false;
    double contourSpacing = 5.0;
    int32_t shadeIntensity = 100;
    bool withLandreg = false;
    bool withLandRegIDs = false;
    bool withNFI = false;
    bool withNFIroads = false;
    bool justTerrain = false;

    // What the last Open Map Local drawing did: the feature passes run (type and codes, "*"
    // for every code, with the mode), and the road classes given a fill pass, in order.
    std::vector<std::string> passes;
    std::vector<int32_t> filledRoads;

    // The forestry shapefile: the reader is dropped and opened again by the next drawing that
    // needs it; a file that does not exist leaves the name empty.
    void setForestry(const std::string& fileName);
    void setForestRoad(const std::string& fileName);
    // The readers of those files, opened on first use; none while the file is missing.
    TreadShp2* forestReader();
    TreadShp2* forestRoadReader();

    // Open Map Local from its tile folder, with the extras folder (ornament and settlement
    // areas, categories 13 and 14) or none.
    void DrawOpenMap2(Tview& view, TvecDir& dir, TvecDir* extras);
    // Categories from the tile file names: the part of the name after its first "_" ("Road" 8,
    // "Building" 1 and so on), and in the extras folder "Ornament" 13 and "Settlement_Area" 14.
    static void initOpenMap(TvecDir& dir);
    static void initOpenMap(TvecDir& dir, TvecDir& extras);

    // VectorMap Local over what the view holds, with the terrain's shading (never its contours)
    // under the water areas. Leaves the text drawer's height factor at 0.55 and its spacing at
    // 12 percent.
    void DrawVectorLocal(Tview& view, TvecDir& dir);
    // MasterMap on white: area fills and natural-environment patterns, the terrain's shading and
    // contours with inland water again over them, lines, symbols and texts. From a tile folder,
    // from one drawing-file reader (filtered by the view's box and the code lists) or from an
    // object collection (by object type only).
    void DrawMasterMap(Tview& view, TvecDir& dir);
    void DrawMasterMap(Tview& view, TfastDra& reader);
    void DrawMasterMap(Tview& view, TgobArray& g);

    void DrawTerrain(Tview& view, TterSet* terrain);
    // The forestry woodland from the reader given or, with none, the renderer's own.
    void DrawForest(Tview& view, TreadShp2* reader);
    void DrawForestRoads(Tview& view, TreadShp2* reader);
    // From the folder given, else from the renderer's own Land Registry folder.
    void DrawLandRegistry(Tview& view, TvecDir* dir);
    void DrawWater(Tview& view, TvecDir& dir);

    // One product text: turned along its two vertices or by its rotation field, anchored at its
    // first vertex, its justification, height and caption from the object.
    void DrawText(Tview& view, Tgob& gob, const std::string& fontname, TColor colour, bool bold,
                  bool italic, bool halo);
    // The symbol of a feature code at a screen point, when size is at least 4 pixels.
    void DrawSymbol(plat::gfx::Canvas& canvas, int32_t x, int32_t y, int32_t code, int32_t size,
                    double rotation);

    // The symbol number and colour of a feature code for osType; false when it is not drawn.
    [[nodiscard]] bool symbolOf(int32_t code, int32_t& symbol, TColor& colour) const;

    // Every part of a line as one multi-part polyline in the canvas's pen; the buffers are the
    // caller's, reused.
    static void polylines(Tview& view, const TpolyXyValues& parts, Tpoints& points, TiList& rings);

    // ---- the size rules
    [[nodiscard]] static int32_t mmPixels(const Tview& view, double mm);
    [[nodiscard]] static int32_t groundPixels(const Tview& view, double metres);

    // ---- Open Map Local's tables
    [[nodiscard]] static int32_t roadwidth(const Tview& view, int32_t code, bool fill);
    [[nodiscard]] static TColor roadColour(int32_t code);
    [[nodiscard]] static TColor fillcolour(int32_t code);
    // ---- VectorMap Local's tables (ground metres at full size, no minimum width)
    [[nodiscard]] static int32_t vmlRoadwidth(const Tview& view, int32_t code, bool fill);
    [[nodiscard]] static TColor vmlRoadColour(int32_t code);
    [[nodiscard]] static TColor vmlFillcolour(int32_t code);
    // ---- MasterMap: the plain fill of a feature class (-1: a pattern fill instead) and the
    // symbol colour of a natural-environment pattern.
    [[nodiscard]] static TColor mmFillcolour(int32_t code);
    struct Tpattern {
        TColor ground = 0;
        int32_t pattern = 0;
        TColor symbol = 0;
        double size = 0;
        double spacing = 0;
    };
    // False for a code without a pattern.
    [[nodiscard]] static bool mmPattern(int32_t code, Tpattern& pattern);

    // The forest roads' casing width in pixels (no minimum: 5 ground metres).
    [[nodiscard]] static int32_t forestRoadCasing(const Tview& view);

private:
    enum class Tproduct { openMap, vectorLocal, masterMap };
    // Where a feature pass reads its objects: a tile folder, one drawing-file reader or a
    // collection; exactly one is set.
    struct Tsource {
        TvecDir* dir = nullptr;
        TfastDra* reader = nullptr;
        TgobArray* g = nullptr;
    };

    // Splits the code list, reads the tiles and draws each object that the product's rules
    // accept.
    void featurePass(Tview& view, TvecDir& dir, int32_t obType, const std::string& codes,
                     int32_t mode);
    void featurePass(Tview& view, const Tsource& source, int32_t obType, const std::string& codes,
                     int32_t mode);
    // The product's rules: set pen, brush, symbol size and text choices for the object; false
    // when it is not drawn (or, for the patterns, drawn already).
    bool styleObject(Tview& view, Tgob& gob, int32_t mode);
    bool openMapStyle(Tview& view, Tgob& gob, int32_t mode);
    bool vectorLocalStyle(Tview& view, Tgob& gob, int32_t mode);
    bool masterMapStyle(Tview& view, Tgob& gob);
    // A natural-environment area: clipped to the view, filled with its ground colour and strewn
    // with its pattern's symbols, without outline.
    void fillPattern(Tview& view, Tgob& gob, const Tpattern& pattern);
    // Makes a dashed pen the object's pen until the object is drawn.
    void dashedPen(Tview& view, TColor colour, double widthMm, double dashMm, double gapMm);
    void drawObject(Tview& view, Tgob& gob, int32_t obType);
    void doDrawMasterMap(Tview& view, const Tsource& source);
    void doExtra(Tview& view, TvecDir* extras, int32_t category);
    void doWoodlandPass(Tview& view, TreadShp2& forest);
    void doWoodland(Tview& view, Tgob& gob, int32_t column);
    void doForestLine(Tview& view, TreadShp2& forest);
    void forestRoadPasses(Tview& view, TreadShp2& reader);
    void terrainStep(Tview& view, TterSet& terrain);

    Tproduct product_ = Tproduct::openMap;
    // Set by the product's rules for the object being drawn.
    int32_t symbolSize_ = 0;
    std::string textFont_ = "Arial";
    TColor textColour_ = 0;
    bool textItalic_ = false;
    bool textHalo_ = false;
    double textScale_ = 1;
    bool dashed_ = false;
    plat::gfx::Pen savedPen_{};
    bool woodlandReplaced_ = false;
    std::array<bool, 100> roadPresent_{};
    // Reused screen buffers.
    Tpoints points_;
    TiList rings_;
};

} // namespace r_osDraw
} // namespace qv

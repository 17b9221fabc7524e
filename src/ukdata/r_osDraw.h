#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class Tgob;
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
// VectorMap Local and MasterMap drawing are not built yet: this renderer draws Open Map Local,
// forestry, forest roads, Land Registry, water bodies and terrain.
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

    // Open Map Local from its tile folder, with the extras folder (ornament and settlement
    // areas, categories 13 and 14) or none.
    void DrawOpenMap2(Tview& view, TvecDir& dir, TvecDir* extras);
    // Categories from the tile file names: the part of the name after its first "_" ("Road" 8,
    // "Building" 1 and so on), and in the extras folder "Ornament" 13 and "Settlement_Area" 14.
    static void initOpenMap(TvecDir& dir);
    static void initOpenMap(TvecDir& dir, TvecDir& extras);

    void DrawTerrain(Tview& view, TterSet* terrain);
    // The forestry woodland from the reader given or, with none, the renderer's own.
    void DrawForest(Tview& view, TreadShp2* reader);
    void DrawForestRoads(Tview& view, TreadShp2* reader);
    // From the renderer's own Land Registry folder; `dir` is not used.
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

    // ---- the size rules
    [[nodiscard]] static int32_t mmPixels(const Tview& view, double mm);
    [[nodiscard]] static int32_t groundPixels(const Tview& view, double metres);

    // ---- Open Map Local's tables
    [[nodiscard]] static int32_t roadwidth(const Tview& view, int32_t code, bool fill);
    [[nodiscard]] static TColor roadColour(int32_t code);
    [[nodiscard]] static TColor fillcolour(int32_t code);
    // The forest roads' casing width in pixels (no minimum: 5 ground metres).
    [[nodiscard]] static int32_t forestRoadCasing(const Tview& view);

private:
    // Splits the code list, reads the tiles and draws each object that the product's rules
    // accept.
    void featurePass(Tview& view, TvecDir& dir, int32_t obType, const std::string& codes,
                     int32_t mode);
    // Open Map Local's rules: sets pen and brush for the object; false when it is not drawn.
    bool openMapStyle(Tview& view, Tgob& gob, int32_t mode);
    void drawObject(Tview& view, Tgob& gob, int32_t obType);
    void doExtra(Tview& view, TvecDir* extras, int32_t category);
    void doWoodlandPass(Tview& view, TreadShp2& forest);
    void doWoodland(Tview& view, Tgob& gob, int32_t column);
    void doForestLine(Tview& view, TreadShp2& forest);
    void forestRoadPasses(Tview& view, TreadShp2& reader);
    void terrainStep(Tview& view, TterSet& terrain);
    TreadShp2* forestReader();
    TreadShp2* forestRoadReader();

    bool woodlandReplaced_ = false;
    std::array<bool, 100> roadPresent_{};
    // Reused screen buffers.
    Tpoints points_;
    TiList rings_;
};

} // namespace r_osDraw
} // namespace qv

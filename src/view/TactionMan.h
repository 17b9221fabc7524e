#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TbackUpLive;
class TbufferPolys;
class Tgob;
class TgobArray;
class ThitList;
class Tmarkers;
class TpolyAdd;
class TpolyNet;
class TpolyTidy;

// The input an action runs with. Every execute leaves them as a fresh object has them.
struct TpendingFields {
    int32_t pendingIndex = -1;
    int32_t pendingIndex2 = -1;
    int32_t pendingLoop = -1;
    int32_t pendingVertex = -1;
    double pendingU = 0;
    double pendingX = 0;
    double pendingY = 0;
    double pendingValue = 0;
    int32_t pendingOption = 0;
    bool pendingRetain = false;
    TColor pendingColour = 0;
    std::string pendingCaption;
    std::string pendingFilename;
    // Column identifiers and one value per identifier; for the merge a single -99 asks for the
    // outside edge of all polygons.
    TiList attCodes;
    std::vector<std::string> attValues;
    // The selection the action works on (not owned).
    TgobArray* selG = nullptr;
};

// The action manager: the numbered edits of the live layer behind the map's right-click menu,
// the live-layer panel and the marker macros. The caller fills the pending fields with what the
// action needs and calls execute with its code; the codes come in groups of ten:
//   1 to 6     the live layer: clear, save, load, append, set attributes, drop own styles
//   60         attributes and styles inherited from the polygons of sourceG
//   101 to 111 vertices and shapes (delayed snapshot "vertex operation")
//   120 to 135 buffers, cuts and topology (delayed snapshot "topography")
//   140 to 151 markers
//   160 to 164 the selection
// The live-layer and marker groups take no snapshot: their callers do.
class TactionMan : public TqvObject, public TpendingFields {
public:
    QV_CLASS_NAMES(TactionMan, "r_toolMan")

    TactionMan();
    ~TactionMan() override;
    TactionMan(const TactionMan&) = delete;
    TactionMan& operator=(const TactionMan&) = delete;

    // Made on the first action that needs them.
    std::unique_ptr<TpolyAdd> polyAdd;
    std::unique_ptr<TpolyNet> polyNet;
    std::unique_ptr<TpolyTidy> polyTidy;
    std::unique_ptr<TbufferPolys> bufferPolys;
    // When set, saving the live layer (2) is handed to it instead of writing a drawing file.
    TNotifyEvent onSaveLiveAsLayer;
    // The undo store, the live layer, the layer inherit (60) reads and the markers (not owned).
    TbackUpLive* bul = nullptr;
    TgobArray* g = nullptr;
    TgobArray* sourceG = nullptr;
    Tmarkers* markers = nullptr;
    // Hits for the vertex actions 101 to 103 (owned); when not empty they name the object, ring
    // and vertex in place of the pending fields, one action per hit.
    std::unique_ptr<ThitList> hits;

    // Runs the action; whether it acted. The pending fields are reset whatever the result; hits,
    // sourceG, g, bul and markers stay.
    virtual bool execute(int32_t code);
    // Indexes, ring and vertex -1; numbers, colour, option and the retain flag 0; texts, codes
    // and values empty; no selection.
    void clear();

    // A drawing file to save to or to open, asked with the file picker for the recent group
    // "live"; empty when the picker was cancelled.
    [[nodiscard]] static std::string getSaveFilename(int32_t fileType);
    [[nodiscard]] static std::string getOpenFilename(int32_t fileType);

private:
    bool executeLive(int32_t code);
    bool executeInherit();
    bool executeVertex(int32_t code);
    bool executeTopo(int32_t code);
    bool executeMarker(int32_t code);
    bool executeSelection(int32_t code);

    // The pending file name, or the picker's answer when there is none.
    std::string fileToSave();
    std::string fileToOpen();
    static bool setAttributes(TgobArray& target, const TiList& codes,
                              const std::vector<std::string>& values);
    static bool dropOwnStyles(TgobArray& target);

    // Marks the live layer changed when done and asks for a delayed snapshot; answers done.
    bool edited(bool done, const std::string& clue);
    // Vertex edits on one object, ring and vertex (TactionMan_vertex.cpp).
    bool deleteVertex(int32_t index, int32_t loop, int32_t vertex);
    bool moveVertex(int32_t index, int32_t loop, int32_t vertex, double x, double y);
    // Moves the vertex to `to`, or deletes it without; a polygon's closing vertex is vertex 0
    // and the ring stays closed.
    static bool setVertex(Tgob& ob, int32_t loop, int32_t vertex, const xyrec* to);
    bool insertVertex(int32_t index, int32_t loop, int32_t at, double x, double y);
    bool deleteRing(int32_t index, int32_t loop);
    bool splitLine(int32_t index, int32_t vertex, double u);
    bool absorbIslands(int32_t index);
    bool toPolygon(int32_t index);
    bool joinLines(int32_t a, int32_t b);
    bool extendLine(int32_t index, int32_t vertex, double distance);
    bool reverseLine(int32_t index);
    // The object with a valid ring and vertex (any vertex for kAnyVertex), or nullptr.
    Tgob* ringOf(int32_t index, int32_t loop, int32_t vertex);

    // Topology steps (TactionMan_topo.cpp).
    bool bufferPolygon();
    bool bufferLine();
    bool circle();
    bool cutWithLine();
    bool merge();
    bool replaceWithBorders(int32_t code);
    TpolyAdd& overlay();
    // The tidier and the buffer builder; their progress becomes this object's.
    TpolyTidy& tidier();
    TbufferPolys& buffers();
    void doEnginePercent(plat::TObject* sender);
    TpolyNet& net();
};

} // namespace qv

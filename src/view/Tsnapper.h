#pragma once

#include "foundation/TqvObject.h"
#include "foundation/Tview.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
#include "terrain/TcntBuf.h"
#include "view/TliveMan.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class TBitOps;
class TgobArray;
class TgobArrays;
class ThitList;
class Thitrec;
class Tmarkers;
class TviewOps;
namespace plat::gfx {
class Bitmap;
class Canvas;
} // namespace plat::gfx

// The one snapping service of the map window's mouse tools. On every mouse move a tool calls
// snap(): the pointer sticks to the first vertex of the line being drawn, a crossing of that
// line, a marker, a vertex, segment, caption or interior of an object, a guide, or the grid. The
// view's cursor (pixels and metres) moves to the snapped position and the kind of snap, the
// object, part and vertex are kept until the next snap. Draw paints the marks into the tool's
// top bitmap.
//
// Snap kinds (snapType): 0 none, 1 closing on the first vertex, 2 crossing of the line being
// drawn, 3 vertex, 4 segment, 6 guide at the last vertex, 7 closing guide, 8 inside a polygon,
// 9 a text body, 10 inside a caption, 11 a caption's outline, 12 a callout tip, 14 a marker,
// 15 a point object, 16 an edit request from the menu, 17 guide through an earlier vertex.
//
// Tolerances are pixels turned into metres by the view: fsnap = snapPixels x fmp.
class Tsnapper : public TqvObject {
public:
    QV_CLASS_NAMES(Tsnapper, "r_toolOps")

    Tsnapper();
    ~Tsnapper() override;
    Tsnapper(const Tsnapper&) = delete;
    Tsnapper& operator=(const Tsnapper&) = delete;

    // The top bitmap Draw paints pixel effects into, with its bottom scan line and row length.
    plat::gfx::Bitmap* bm = nullptr;
    // The view the navigation tool's detailed zoom left; scale 0: none.
    ViewRec savedView;
    // Screen points of earlier vertices a guide passes through (kind 17).
    Tpoints guideVertices;
    uint8_t* pt0 = nullptr;
    int32_t rowL = 0;
    int32_t decplaces = 2;
    // Foot point of a line label being dragged, pixels.
    int32_t lineXi = 0;
    int32_t lineYi = 0;
    // An object of g that object snapping ignores; -1 none.
    int32_t excludeIndex = -1;
    // Hits to ignore during object snapping (not owned).
    ThitList* exclude = nullptr;
    std::unique_ptr<ThitList> fHits;
    // Guides at the last vertex: the vertex, the ends of both perpendiculars, the extension.
    double px0 = 0, py0 = 0, px1 = 0, py1 = 0, px2 = 0, py2 = 0, px3 = 0, py3 = 0;
    // Guides at the cursor: the cursor, the extension and the perpendicular both ways.
    double px10 = 0, py10 = 0, px11 = 0, py11 = 0, px12 = 0, py12 = 0, px13 = 0, py13 = 0;
    // The snap grid in force (0 none), the value last set (negative automatic) and the step
    // drawn (a power-of-ten multiple of fgrid; 0 when no grid can be drawn).
    double fgrid = 0;
    double rawgrid = 0;
    double gridstep = 0;
    int32_t rawCursorx = 0;
    int32_t rawCursory = 0;
    // Proximity points: x, y (metres) and the distance relative to the radius.
    Txyzvalues prox;
    TliveMan* fliveMan = nullptr;
    std::string lastTapeLength;
    // Bit operations the tool manager and selection tool highlight objects with.
    std::unique_ptr<TBitOps> bo;
    // Per-pixel counts of the live polygons covering each pixel, for the tool manager's overlap
    // shading (one byte a cell, sized to the view).
    TcntBuf cntBuf;
    int32_t snapType = 0;
    bool snappedToLive = false;
    int32_t snapIndex = -1;
    int32_t snapLoop = -1;
    int32_t snapV = -1;
    int32_t snapMarker = -1;
    int32_t dragIndex = -1;
    int32_t dragLoop = -1;
    int32_t dragV = -1;
    int32_t snapXi = 0;
    int32_t snapYi = 0;
    captionBoxRec snapBox;
    // The collection of snapBox's object and its count of departures when the caption was
    // found: a freed object's memory goes to the next object made, so the address names the
    // object only while that count stands.
    TgobArray* snapBoxG = nullptr;
    uint64_t snapBoxDepartures = 0;
    // snapBox's object while it is still the one the snap found, else none.
    [[nodiscard]] Tgob* snapBoxGob() const;
    TgobArray* snapG = nullptr;
    plat::TNotifyEvent onRightClick;
    plat::TNotifyEvent onFinishEdit;
    plat::TNotifyEvent onDelete;
    plat::TNotifyEvent onNeedRefresh;
    bool fullredrawNeeded = false;
    // The vertices of the line being drawn by the current tool (not owned).
    Txyvalues* pxy = nullptr;
    double tapeLength = 0;
    // The live layer's objects, and the live display's visible objects (not owned).
    TgobArray* g = nullptr;
    TgobArray* vis = nullptr;
    // Owned, not owning their objects.
    std::unique_ptr<TgobArray> selG;
    // Further objects to snap to; the markers' collection when the live display has one.
    TgobArray* others = nullptr;
    TgobArray* allLines = nullptr;
    // Raised (with the view) before allLines is used, so that whoever keeps the line work makes
    // it when the last draw kept none.
    plat::TNotifyEvent onNeedLines;
    // The other layers' objects to snap to, in order (not owned).
    TgobArrays* snapLayers = nullptr;
    Tmarkers* markers = nullptr;
    Tview* view = nullptr;
    uint32_t colourV = 0;
    double cursorCircle = 10;
    bool withCursorCircle = false;
    bool inEditMode = false;
    bool inEditModePlus = false;
    bool withGuides = false;
    bool withDistance = false;
    bool withProximity = false;
    bool withNewObject = false;
    bool snapToExisting = false;
    bool snapAuto = false;
    bool infillBetweenClicks = false;
    double proximityPixels = 50;

    [[nodiscard]] TliveMan* liveman() const { return fliveMan; }
    void setLiveMan(TliveMan* liveMan);
    [[nodiscard]] plat::gfx::Bitmap* topBm() const { return bm; }
    void setBm(plat::gfx::Bitmap* bitmap);
    [[nodiscard]] double grid() const { return fgrid; }
    // A step of 0 (or not finite) switches the grid off; a negative one chooses it by scale.
    void setGrid(double step);

    // Point snap: (x, y) moves to (refx, refy) when it lies at most `distance` from it.
    bool snap(double& x, double& y, double refx, double refy, double distance);
    bool snap(double& x, double& y, double refx, double refy);
    // Object snap on a world position; true when something was found.
    bool snap(double& x, double& y);
    // The main snap of the view's cursor; true when the snap kind is above 0.
    bool snap();
    // Markers only; the cursor does not move.
    bool snapMarkers();
    // The crossing test of the current segment; sets kind 2 and always answers false.
    bool XYcut();
    // The closing segment from the cursor to the first vertex crosses the line being drawn.
    [[nodiscard]] bool closureCut();
    // Inserts the vertices of an existing boundary between the last two clicks.
    void InfillLast(Txyvalues& xy);
    // A length as text in the units in force.
    [[nodiscard]] std::string dimStr(double metres) const;
    // Painting into the top bitmap (Tsnapper_paint.cpp).
    void Draw(plat::gfx::Canvas& canvas);
    void DrawMetaclip();
    void refresh(TviewOps& ops);
    void ping(int32_t xi, int32_t yi);

    // The guides through the cursor from the last vertex of pxy.
    void updateGuideXY();

private:
    std::unique_ptr<TgobArray> ownOthers;

    bool hitG(TgobArray& array, double& x, double& y);
    bool doid(TgobArray& array);
    bool hitcaption(TgobArray& array, int32_t xi, int32_t yi);
    void snapGuideToVertices();
    void moveCursor(double x, double y);
    void markAt(double x, double y);
    void findProximity();
    // Painting steps.
    void guideLine(double x1, double y1, double x2, double y2, double strength);
    void guideLinePx(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double strength);
    void crossTick(double x, double y, double dx, double dy, int32_t pixels, double strength);
    void drawProximity();
    void drawMeasures(plat::gfx::Canvas& canvas);
    void drawLocalGrid();
    void drawMark(plat::gfx::Canvas& canvas);
    void drawBanner(plat::gfx::Canvas& canvas);
};

} // namespace qv

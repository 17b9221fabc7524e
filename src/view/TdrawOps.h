#pragma once

#include "foundation/TviewOps.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

namespace plat::gfx {
class Bitmap;
class Canvas;
class DC;
} // namespace plat::gfx
namespace plat::ui {
class TTimer;
} // namespace plat::ui

class TbackUpLive;
class Tblend;
class TbufLine;
class TnavOps;
class TstepLine;
class TgobArray;
class TliveMan;
class TmicroStyle;
class TQVini;
class Tsnapper;

// The drawing tool: places new polygons (tool 6), lines (7), points (8) and texts (11) in the
// live layer; tool 15 is the tape measure, which creates nothing. Clicks take the snapped cursor.
// A polygon finishes on a right click with three vertices or more, on a click on its first
// vertex once three distinct vertices are placed, or as a rectangle (Alt) or circle (Ctrl) on
// the second click; a line on a right click, a click on its start or a click where it would
// cross itself. While the live layer's mask is active, polygons and lines are clipped to its
// polygons (each piece a new object) and a point outside them adds nothing. A finish adds the
// object, raises onNewObject, repaints, raises onPostNewObject
// and stores the undo snapshot "new object".
//
// With Shift held a polygon, line or tape is drawn freehand: a move more than 20 pixels from the
// last vertex adds the midpoint, and while the pointer rests nearer the pencil timer adds the
// pointer's position every 500 ms. With automatic digitizing a move that snaps to a vertex adds
// it without a click. Either way, reaching the first vertex closes a polygon or line. With infill
// on, a new vertex on an object's boundary brings in the object's vertices between it and the
// one before. A click that snaps onto a segment of a live object also inserts the point into that
// object, so that both share the vertex.
//
// Painting goes into the top bitmap over a copy of the live bitmap (for the tape, the base bitmap
// while the live layer is empty, with the mask drawn over it), then onto the view: the line
// being drawn over a translucent white band (dark red, with its inner vertices as red squares, a
// dotted segment to the cursor and yellow dots on its ends and the cursor), the rectangle or
// circle about to be made, the tape (black, with ticks every tapestep unless they would fall
// closer than 2 pixels, a labelled length every 5 major divisions) and, when withsegments is on,
// each segment's length. A polygon being drawn and a tape of three points or more shade the ring
// closed through the cursor and, when showPolyArea is on, show its area; the cursor circle shows
// when it is on. The object finished last keeps a cyan halo until newIndex is cleared.
class TdrawOps : public TviewOps {
public:
    QV_CLASS_NAMES(TdrawOps, "r_toolOps")

    explicit TdrawOps(TbackUpLive* undo = nullptr);
    ~TdrawOps() override;
    TdrawOps(const TdrawOps&) = delete;
    TdrawOps& operator=(const TdrawOps&) = delete;

    TbackUpLive* bul = nullptr;
    Txyvalues xy;
    // The screen positions of xy at the last paint.
    Tpoints pt;
    std::unique_ptr<TstepLine> stepLine;
    // The view's scale when the tape's tick spacing was last chosen.
    double lastscale = 0;
    // Metres between two tape ticks, and ticks per major division.
    double tapestep = 0;
    int32_t tapesubdivs = 1;
    // Show each segment's length while drawing.
    bool withsegments = false;
    // Show the enclosed area while drawing a polygon or measuring.
    bool showPolyArea = false;
    // The tape's own area unit.
    int32_t areaUnit = 103;
    // 0 free, 5 rectangle, 9 circle.
    int32_t polyMode = 0;
    // Recompute pt from xy at the next paint.
    bool needToRefreshPt = false;
    // The navigation tool, which the view keys are passed on to (not owned).
    TnavOps* navOps = nullptr;
    TgobArray* g = nullptr;
    Tsnapper* snapper = nullptr;
    TliveMan* liveMan = nullptr;
    TmicroStyle* ms = nullptr;
    // The tool options file the text options are read from (not owned; none: defaults).
    const TQVini* toolsIni = nullptr;
    // Index in g of the object finished last, -1 none.
    int32_t newIndex = -1;
    TNotifyEvent onTextBounds;
    TNotifyEvent onStartLine;
    TNotifyEvent onNewObject;
    TNotifyEvent onPostNewObject;

    // Abandons the drawing in progress.
    void clear();
    // Reads the options of the tool from the tool options file into the snapper, the units
    // service and this tool. A grid that cannot apply is switched off in the file too.
    void setOptions(int32_t aTool, TQVini& ini);
    // The tool's help, one line per paragraph, joined by carriage returns.
    [[nodiscard]] static std::string helpStr(int32_t aTool);
    void doMouseDown2(TObject* Sender) override;
    void doMouseUp2(TObject* Sender) override;
    void doMouseMove2(TObject* Sender) override;
    void doPaint2(TObject* Sender) override;
    void doKeyUp(TObject* Sender, uint16_t& Key, plat::ui::TShiftState Shift) override;
    void doKeyDown(TObject*, uint16_t&, plat::ui::TShiftState) override {}
    // The pointer left the view: the live picture without the tool's feedback.
    void doMouseLeave(TObject* Sender);
    // The view moved or zoomed: the snapper gets the top bitmap, the line being drawn, decimals
    // for the scale and the mask for the view.
    void doViewChanged(TObject* Sender);
    // The pencil timer's tick.
    void doTimer(TObject* Sender);
    [[nodiscard]] bool pencilRunning() const;

private:
    void finish();
    // Appends a vertex to the line being drawn (the tape's length follows).
    void append(const xyrec& p);
    // Finishes a polygon or line whose pointer is on its first vertex, closing it.
    void closeOnFirst();
    void setPencil(bool on);
    void screenPoints();
    // A canvas drawing on topbm.
    [[nodiscard]] plat::gfx::Canvas* topCanvas();
    void paintBand(const TPoint& cursor);
    void paintPreview(plat::gfx::Canvas& c, const TPoint& cursor);
    void paintHalo();
    [[nodiscard]] TbufLine& band();
    // The closed ring shaded towards the colour by the percentage.
    void tint(plat::gfx::Canvas& c, const Tpoints& closed, TColor colour, double percent);
    // On a click snapped to a segment of a live object: the point goes into that object too.
    void shareVertex(const xyrec& at);
    void abandon();
    void repaint();
    void paintLine(plat::gfx::Canvas& c, const TPoint& cursor);
    void paintTape(plat::gfx::Canvas& c, const TPoint& cursor);
    void paintTicks(plat::gfx::Canvas& c, const Tpoints& line);
    void paintSegments(plat::gfx::Canvas& c);
    void vertexSquares(plat::gfx::Canvas& c, const Tpoints& line);
    // The shaded ring of the vertices and the cursor, and its area as text when showPolyArea.
    void paintArea(plat::gfx::Canvas& c, const Tpoints& ring);
    [[nodiscard]] std::string areaText(double area) const;
    void paintCursorCircle(plat::gfx::Canvas& c, const TPoint& cursor);
    [[nodiscard]] Tblend& blender();

    std::unique_ptr<Tblend> ownBlend;
    std::unique_ptr<TbufLine> bufLine;
    std::unique_ptr<plat::ui::TTimer> timer;
    std::unique_ptr<plat::gfx::DC> topDc;
    std::unique_ptr<plat::gfx::Canvas> topCv;
    [[nodiscard]] int32_t tool() const;
    [[nodiscard]] bool distinctAtLeast(std::size_t n) const;
    // The polygons of the live layer's mask while it is active, else nullptr.
    [[nodiscard]] TgobArray* activeMask() const;
};

} // namespace qv

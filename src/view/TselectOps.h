#pragma once

#include "foundation/TviewOps.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv::plat::gfx {
class Bitmap;
class Canvas;
class DC;
} // namespace qv::plat::gfx

namespace qv {

class TbackUpLive;
class TcanvasBitmap;
class Tgob;
class TgobArray;
class TliveMan;
class TnavOps;
class TQVini;
class Tsnapper;

// A selection reported by a tool: the sender and a number the tool gives with it.
using TtoolSelectEvent = plat::Delegate<void(plat::TObject* sender, int32_t n)>;

// A selection gesture being drawn (kind 0 click, 1 box, 2 circle, 3 polygon, 4 line): a solid
// polyline through its screen points, then dotted from the last point to the cursor a rectangle
// (box), a circle round the last point (circle) or a segment. Answers the circle's radius in
// pixels, else 0; leaves the dotted pen and a clear brush.
int32_t paintGesture(plat::gfx::Canvas& c, int32_t kind, const Tpoints& pts, TPoint cursor,
                     TColor colour);

// A canvas over a bitmap owned elsewhere (a tool's top bitmap), made on first use.
class TtopCanvas {
public:
    TtopCanvas();
    ~TtopCanvas();
    TtopCanvas(const TtopCanvas&) = delete;
    TtopCanvas& operator=(const TtopCanvas&) = delete;
    // The canvas drawing into the bitmap, selected afresh each time since the bitmap may have
    // been resized or replaced; none without a bitmap.
    plat::gfx::Canvas* over(plat::gfx::Bitmap* bm);

private:
    std::unique_ptr<plat::gfx::DC> dc;
    std::unique_ptr<plat::gfx::Canvas> cv;
};

// The selection tool (tool 21): selects objects of one query collection (the live layer or a
// passive layer's objects) by a click, a box (left drag), a circle (right drag), a polygon
// (Ctrl) or a line with a buffer (Alt); Shift adds to or takes from the selection. On the live
// layer the selected objects move or turn by dragging the handles of the selection box; each
// such change stores a minor "edit" snapshot.
//
// The selection lives in the snapper's selG, with `indices` holding each selected object's index
// in the query collection, in the same order. Every finished gesture raises onSelect with the
// gesture's kind (selectType); the query collection's hit list then holds what was hit, or, with
// Shift, the whole selection.
class TselectOps : public TviewOps {
public:
    QV_CLASS_NAMES(TselectOps, "r_toolOps")

    // A press and release closer than this in x and in y (pixels) is a click; a left drag
    // further than this becomes a box.
    static constexpr int32_t clickPixels = 3;
    // The buffer band's tint towards blue, percent.
    static constexpr double bandPercent = 10;

    explicit TselectOps(TbackUpLive* undo = nullptr);
    ~TselectOps() override;
    TselectOps(const TselectOps&) = delete;
    TselectOps& operator=(const TselectOps&) = delete;

    TbackUpLive* bul = nullptr;
    // The gesture's points in world metres and on screen.
    Txyvalues xy;
    Tpoints xyi;
    // The line buffer preview, one bit a pixel, the top bitmap's size.
    std::unique_ptr<TcanvasBitmap> mono;
    // Where a drag of the selection box began (screen).
    int32_t downx = 0;
    int32_t downy = 0;
    // The circle's radius: pixels while drawing, metres after each paint.
    double radius = 0;
    double lastscale = 0;
    bool needtorefreshPt = false;
    bool draggingBox = false;
    bool rotatingBox = false;
    TtoolSelectEvent onSelect;
    // Indexes in g of the selected objects, parallel to the snapper's selG.
    TiList indices;
    // The query collection (not owned).
    TgobArray* g = nullptr;
    // The query layer is not shown at the view's scale: gestures select nothing.
    bool hidden = false;
    bool isLive = true;
    // 0 click, 1 box, 2 circle, 3 polygon, 4 line.
    int32_t selectType = 0;
    // The object type selected; 0: points, lines, polygons and texts.
    int32_t obType = 6;
    TnavOps* navOps = nullptr;
    bool showCurrentSelection = false;
    bool appendSelection = false;
    bool allowMultiple = true;
    // Distance round a selection line, metres.
    double bufferRange = 500;
    Tsnapper* snapper = nullptr;
    // The collection whose objects are highlighted and moved (set by the side panel; not owned).
    TgobArray* selectedG = nullptr;

    // [options] "select buffer range" (default 25).
    void setOptions(const TQVini& ini);
    [[nodiscard]] std::string helpStr() const;

    // With append each index is taken out of the selection when in it and added when not;
    // without, the selection becomes the indexes. Indexes outside g are skipped. One pass over
    // the selection, whatever the number of indexes.
    void makeSelection(const TiList& list, bool append);
    void clearSelection();
    // Forgets the gesture and shows the live bitmap.
    void DrawClear();
    // Highlights selectedG over the live objects on the top bitmap.
    void UpdateSelection();
    void Draw(TgobArray& /*collection*/) { UpdateSelection(); }
    // Ends the gesture: hit-tests g with it and reports through onSelect.
    void finish();

    void doMouseDown2(TObject* Sender) override;
    void doMouseUp2(TObject* Sender) override;
    void doMouseMove2(TObject* Sender) override;
    void doPaint2(TObject* Sender) override;
    void doKeyUp(TObject* Sender, uint16_t& Key, plat::ui::TShiftState Shift) override;
    void doKeyDown(TObject*, uint16_t&, plat::ui::TShiftState) override {}

    // The pen width of the line buffer preview for a band `range` metres each side at `mp`
    // metres a pixel on a bitmap of the given size: never wider than the bitmap's diagonal.
    [[nodiscard]] static int32_t bandPen(double range, double mp, int32_t width, int32_t height);

private:
    TtopCanvas topCv;

    [[nodiscard]] plat::gfx::Canvas* topCanvas() { return topCv.over(topbm); }
    [[nodiscard]] TliveMan* liveMan() const;
    void addPoint(int32_t x, int32_t y, double wx, double wy);
    void clearPoints();
    void screenPoints();
    // Applies the hits of g (in order) to the selection: toggled with appendSelection, added
    // without; then the hit list holds the whole selection when appending.
    void applyHits();
    void rebuildSelG();
    enum class Merge { replace, toggle, add };
    // The selection with the indexes of g merged in; indexes outside g and repeats are skipped.
    void merge(const TiList& list, Merge how);
    void endBoxChange();
    void paintBand(int32_t cx, int32_t cy);
    // Asks for a repaint of the view; show puts the top bitmap on the view itself.
    void refreshView();
    void show();
};

} // namespace qv

#pragma once

#include "foundation/TviewOps.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"

#include <cstdint>

namespace qv {

class TbackUpLive;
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
// Not built yet: painting the line being drawn, the tape's ticks and the area display, pencil
// drawing with Shift, automatic digitizing, vertex infill, and sharing a snapped segment's vertex
// with the object it lies on.
class TdrawOps : public TviewOps {
public:
    QV_CLASS_NAMES(TdrawOps, "r_toolOps")

    explicit TdrawOps(TbackUpLive* undo = nullptr);

    TbackUpLive* bul = nullptr;
    Txyvalues xy;
    // 0 free, 5 rectangle, 9 circle.
    int32_t polyMode = 0;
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
    void doMouseDown2(TObject* Sender) override;
    void doMouseUp2(TObject* Sender) override;
    void doMouseMove2(TObject* Sender) override;
    void doPaint2(TObject* Sender) override;
    void doKeyUp(TObject* Sender, uint16_t& Key, plat::ui::TShiftState Shift) override;
    void doKeyDown(TObject*, uint16_t&, plat::ui::TShiftState) override {}

private:
    void finish();
    void abandon();
    void repaint();
    [[nodiscard]] int32_t tool() const;
    [[nodiscard]] bool distinctAtLeast(std::size_t n) const;
    // The polygons of the live layer's mask while it is active, else nullptr.
    [[nodiscard]] TgobArray* activeMask() const;
};

} // namespace qv

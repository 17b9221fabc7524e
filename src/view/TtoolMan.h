#pragma once

#include "foundation/TqvObject.h"
#include "foundation/TviewOps.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
#include "view/TdrawOps.h"
#include "view/TeditOps.h"
#include "view/TfloodOps.h"
#include "view/Tsnapper.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv::plat::gfx {
class Canvas;
} // namespace qv::plat::gfx

namespace qv {

class TbackUpLive;
class Tbm24;
class Tgob;
class TgobArray;
class TliveMan;
class Tmarkers;
class TmicroStyle;
class TnavOps;
class TQVini;
class TviewPanel;

// The tool operations the drawing manager talks to. Their mouse work (drawing, brushing,
// picking, selecting, editing vertices) belongs to the editing tools, which are not built yet:
// the handlers below do nothing, and the calls the drawing manager makes are recorded in `calls`
// so that their order and arguments can be seen.
class TtoolOps : public TviewOps {
public:
    QV_CLASS_NAMES(TtoolOps, "r_tools")
    void doMouseDown2(TObject*) override {}
    void doMouseUp2(TObject*) override {}
    void doMouseMove2(TObject*) override {}
    void doPaint2(TObject*) override {}
    void doKeyUp(TObject*, uint16_t&, plat::ui::TShiftState) override {}
    void doKeyDown(TObject*, uint16_t&, plat::ui::TShiftState) override {}
    std::vector<std::string> calls;
};

class TbrushOps : public TtoolOps {
public:
    QV_CLASS_NAMES(TbrushOps, "r_tools")
    int32_t newIndex = -1;
};

class TpickerOps : public TtoolOps {
public:
    QV_CLASS_NAMES(TpickerOps, "r_tools")
    TColor colour = -1;
    int32_t fill = 0;
    void setColour(TColor value);
    void setFill(int32_t value);
    void Drop();
};

class TselectOps : public TtoolOps {
public:
    QV_CLASS_NAMES(TselectOps, "r_tools")
    // The collection queried (not owned).
    TgobArray* g = nullptr;
    bool isLive = true;
    int32_t obType = 0;
    bool hidden = false;
};

// The tool manager of the map page: it owns the snapper, the one live-layer display and the
// three 24-bit bitmaps (base: the layers; live: the base with the live objects, markers and
// overlap shading over it; top: the live bitmap plus what the tool draws, which the view shows),
// the tool options file and one operation object per tool family, each made on first use and
// kept. A full redraw runs at most once per 200 ms: a request inside that time after the end of
// the last one that ran is dropped, not queued. It raises its events towards the drawing manager.
//
// Tool numbers: 1, 2 navigation; 6, 7, 8, 11, 15 drawing; 12 edit; 16, 55, 56, 61 to 63 brush;
// 19 picker; 21 select; 65 flood. The box tool (5) is not built yet: it leaves the view without
// a tool, as every other number does.
class TtoolMan : public TqvObject {
public:
    QV_CLASS_NAMES(TtoolMan, "r_tools")

    static constexpr uint32_t redrawInterval = 200;

    // The undo store and the live collection are not owned.
    TtoolMan(TbackUpLive* bul, TgobArray* liveG);
    ~TtoolMan() override;
    TtoolMan(const TtoolMan&) = delete;
    TtoolMan& operator=(const TtoolMan&) = delete;

    TbackUpLive* bul = nullptr;
    TgobArray* g = nullptr;
    std::unique_ptr<Tsnapper> snapper;
    std::unique_ptr<TliveMan> liveMan;
    std::unique_ptr<Tbm24> basebm;
    std::unique_ptr<Tbm24> liveBm;
    std::unique_ptr<Tbm24> topbm;
    // The canvas over the live bitmap that the view draws into during a live redraw.
    std::unique_ptr<plat::gfx::Canvas> liveCanvas;
    // "tool options.ini" of the configuration folder.
    std::unique_ptr<TQVini> toolsini;
    std::unique_ptr<TnavOps> navOps;
    std::unique_ptr<TeditOps> editOps;
    std::unique_ptr<TdrawOps> drawOps;
    std::unique_ptr<TbrushOps> brushOps;
    std::unique_ptr<TpickerOps> pickerOps;
    std::unique_ptr<TselectOps> selectOps;
    std::unique_ptr<TfloodOps> floodOps;
    TviewPanel* panel = nullptr;
    TmicroStyle* ms = nullptr;
    int32_t ftool = 0;
    std::string fhelp;
    int32_t busyCnt = 0;
    // While true every full redraw request is dropped.
    bool supressRedraw = false;
    // Passed to the selection tool.
    bool allowMultiple = true;
    // Set by the owner when the live layer shows where its polygons overlap.
    bool showOverlaps = false;
    // The view's screen rectangle, recomputed on each live repaint.
    TRect viewRect{};
    // Full redraws run, redraw requests dropped, view repaints asked for.
    int32_t redrawsRun = 0;
    int32_t redrawsDropped = 0;
    int32_t refreshes = 0;
    int32_t settingChanges = 0;

    TNotifyEvent onRedraw;
    TNotifyEvent onRedrawLivelayer;
    TNotifyEvent onRightClick;
    TNotifyEvent onSelect;
    TNotifyEvent onTextBounds;
    TNotifyEvent onEditLabel;
    TNotifyEvent onEditMarker;
    TNotifyEvent onEditMode;
    TNotifyEvent onNewObject;
    TNotifyEvent onMoveVertex;
    TNotifyEvent onPostNewObject;
    TNotifyEvent onStartLine;
    // Raised before the repaint after an undo or redo replaced the live layer.
    TNotifyEvent onCloseDlgs;
    TNotifyEvent onUpdateReport;
    TNotifyEvent onModifyObject;
    TNotifyEvent onPreChange;
    // Raised after each full redraw.
    TNotifyEvent onDrawn;

    // Makes the tool current and gives its operation object to the view (none for a number
    // outside the table). Before a view is bound it does nothing but log.
    void settool(int32_t tool);
    TeditOps& getEditOps();
    TdrawOps& getDrawOps();
    TbrushOps& getBrushOps();
    TpickerOps& getPickerOps();
    TselectOps& getSelectOps();
    TfloodOps& getFloodOps();
    void checkSelectTool();
    // The operation object of the current tool, or none.
    [[nodiscard]] TviewOps* ops() const { return current; }
    void setpanel(TviewPanel* value);
    void setms(TmicroStyle* value);
    // With a sender the current tool is selected again; without one nothing else is needed
    // while the tools' own options are read when they are selected.
    void doSettingChanged(plat::TObject* sender);
    // A full redraw: the base bitmap filled white, onRedraw with the view (the layers), then
    // the live repaint and a view repaint. Dropped when the last one ended less than 200 ms ago
    // or while supressRedraw is set.
    void Redraw();
    void doRedraw(plat::TObject* /*sender*/) { Redraw(); }
    // The live repaint and a view repaint. From the undo store (an undo or redo replaced the
    // live layer) onCloseDlgs and onUpdateReport are raised first.
    void RedrawLive(plat::TObject* sender = nullptr);
    void doRedrawLive(plat::TObject* sender) { RedrawLive(sender); }
    // Asks the view control to repaint.
    void Refresh();
    void doRefresh(plat::TObject* /*sender*/) { Refresh(); }
    // The live bitmap into the top bitmap, then Refresh.
    void RefreshView();
    // Gives the bitmaps and the counter grid the view's size.
    void doResize(plat::TObject* sender);
    void doPaintDone(plat::TObject* sender);

private:
    bool ranOnce = false;
    uint32_t lastRedraw = 0;
    TviewOps* current = nullptr;
    void bind(TviewOps& ops, int32_t tool);
    void liveRepaint();
    void countOverlaps();
    void shadeOverlaps();
    void doRightClick(plat::TObject* sender);
    void doAddObject(plat::TObject* sender);
};

} // namespace qv

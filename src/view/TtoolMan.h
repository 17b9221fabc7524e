#pragma once

#include "foundation/TqvObject.h"
#include "foundation/TviewOps.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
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

class TeditOps : public TtoolOps {
public:
    QV_CLASS_NAMES(TeditOps, "r_tools")
    bool withCaptionBoxes = false;
    bool withBlueDots = false;
    int32_t pendingTool = 0;
    int32_t editIndex = -1;
    // The object in edit mode (not owned) and the tool a temporary edit returns to.
    Tgob* editGob = nullptr;
    int32_t returnTool = 0;
    TNotifyEvent onModifyGob;
    void intoEditMode(Tgob& gob);
    void tempEdit(Tgob& gob, int32_t tool);
    void doQuitEdit();
    void doDeleteEdit();
};

class TdrawOps : public TtoolOps {
public:
    QV_CLASS_NAMES(TdrawOps, "r_tools")
    int32_t newIndex = -1;
    TNotifyEvent onStartLine;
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
// three 24-bit bitmaps (base: the layers; live: the base with the live objects over it; top:
// what the view shows), the tool options file and the tool operations, each made on first use
// of its tool. A full redraw runs at most once per 200 ms: a request inside that time after the
// last one that ran is dropped. It raises its events towards the drawing manager.
//
// The mouse routing of the tools, the overlap shading and the marker drawing over the live
// bitmap belong to the editing tools, which are not built yet.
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
    // "tool options.ini" of the configuration folder, section [options].
    std::unique_ptr<TQVini> toolsini;
    std::unique_ptr<TeditOps> editOps;
    std::unique_ptr<TdrawOps> drawOps;
    std::unique_ptr<TbrushOps> brushOps;
    std::unique_ptr<TpickerOps> pickerOps;
    std::unique_ptr<TselectOps> selectOps;
    TviewPanel* panel = nullptr;
    TmicroStyle* ms = nullptr;
    int32_t ftool = 0;
    std::string fhelp;
    int32_t busyCnt = 0;
    // Full redraws run, redraw requests dropped inside the interval, refreshes made.
    int32_t redrawsRun = 0;
    int32_t redrawsDropped = 0;
    int32_t refreshes = 0;
    int32_t settingChanges = 0;

    TNotifyEvent onRedraw;
    TNotifyEvent onRedrawLivelayer;
    TNotifyEvent onRightClick;
    TNotifyEvent onTextBounds;
    TNotifyEvent onEditLabel;
    TNotifyEvent onEditMarker;
    TNotifyEvent onEditMode;
    TNotifyEvent onNewObject;
    TNotifyEvent onMoveVertex;
    TNotifyEvent onPostNewObject;
    TNotifyEvent onStartLine;

    // Makes the operation of the tool current (12 edit, 21 select, 30 to 39 draw, 40 to 49
    // brush, 50 to 59 picker; others have no operation here) and binds it to the view.
    void settool(int32_t tool);
    TeditOps& getEditOps();
    TdrawOps& getDrawOps();
    TbrushOps& getBrushOps();
    TpickerOps& getPickerOps();
    TselectOps& getSelectOps();
    void setpanel(TviewPanel* value);
    void setms(TmicroStyle* value);
    void doSettingChanged(plat::TObject* sender);
    // A full redraw: onRedraw with the view (the layers into the base bitmap), then the live
    // repaint. Dropped when one ran less than 200 ms ago.
    void Redraw();
    void doRedraw(plat::TObject* /*sender*/) { Redraw(); }
    // onRedrawLivelayer (the live objects over the base bitmap), then Refresh.
    void RedrawLive();
    void doRedrawLive(plat::TObject* /*sender*/) { RedrawLive(); }
    // The live bitmap into the top bitmap and the view repainted.
    void Refresh();
    void doRefresh(plat::TObject* /*sender*/) { Refresh(); }
    // Gives the bitmaps the view's size.
    void doResize(plat::TObject* sender);
    void doPaintDone(plat::TObject* sender);

private:
    bool ranOnce = false;
    uint32_t lastRedraw = 0;
    TtoolOps* current = nullptr;
    void bind(TtoolOps& ops);
};

} // namespace qv

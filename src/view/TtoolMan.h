#pragma once

#include "foundation/TqvObject.h"
#include "foundation/TviewOps.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
#include "view/TbrushOps.h"
#include "view/TdrawOps.h"
#include "view/TeditOps.h"
#include "view/TfloodOps.h"
#include "view/TpickerOps.h"
#include "view/TselectOps.h"
#include "view/Tsnapper.h"
#include "view/r_panMove.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv::plat::gfx {
class Canvas;
} // namespace qv::plat::gfx

namespace qv {

class TdataLinkLite;

class TBitOps;
class TbackUpLive;
class TDelayedEvent;
class Tbm24;
class Tgob;
class TgobArray;
class ThitList;
class TliveMan;
class Tmarkers;
class TmetaClip;
class TmicroStyle;
class TnavOps;
class TQVini;
class TviewHistory;
class TviewPanel;

// A selection passed on by the tool manager: the live layer's hit list and the tool's number.
using ThitsSelectEvent = plat::Delegate<void(ThitList* hits, int32_t n)>;

// What a full redraw takes from the open project, which the view library does not see: the
// owner fills it in when asked. Left as it is, it says that no project is open.
struct TtoolProject {
    bool exists = false;
    TviewHistory* viewHistory = nullptr;
    // The live layer's mask.
    TmetaClip* liveMask = nullptr;
};
using TtoolProjectEvent = plat::Delegate<void(plat::TObject* sender, TtoolProject& project)>;
// The navigation manager's search results, which the next live repaint highlights once and then
// clears; left as none when there is no navigation manager.
using TsearchResultsEvent = plat::Delegate<void(plat::TObject* sender, TgobArray*& results)>;

// The tool manager of the map page: it owns the snapper, the one live-layer display and the
// three 24-bit bitmaps (base: the layers; live: the base with the live objects, markers and
// overlap shading over it; top: the live bitmap plus what the tool draws, which the view shows),
// the tool options file and one operation object per tool family, each made on first use and
// kept. A full redraw runs at most once per 200 ms: a request inside that time after the end of
// the last one that ran is dropped, and one redraw follows once the interval has passed, so that
// the last request is always drawn (two quick zoom keys end with the picture at the second's
// scale). It raises its events towards the drawing manager.
//
// Tool numbers: 1, 2 navigation; 5 box; 6, 7, 8, 11, 15 drawing; 12 edit; 16, 55, 56, 61 to 63
// brush; 19 picker; 21 select; 65 flood. Every other number leaves the view without a tool.
//
// The project and the navigation manager sit above this library: a full redraw asks the owner
// for the project's view history and live mask (onGetProject), tells it when the navigation
// manager may take the new view (onViewDrawn), and a live repaint asks it for search results to
// highlight (onGetResults).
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
    // The live layer's linked table, whose fields the picker copies through the link.
    TdataLinkLite* dataLink = nullptr;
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
    std::unique_ptr<TboxOps> boxOps;
    // The mask the live display uses while no project is open (made on first need).
    std::unique_ptr<TmetaClip> fmetaclip;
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
    // While set, a redraw leaves the live layer out (the window's layout before its first view).
    bool holdLive = false;
    // The view's screen rectangle, recomputed on each live repaint.
    TRect viewRect{};
    // Full redraws run (pans among them), redraw requests dropped, view repaints asked for.
    int32_t redrawsRun = 0;
    // Pans that moved the map drawn before and drew only the strip they uncovered.
    int32_t stripPans = 0;
    // Live repaints after a pan that moved the overlap counts and counted only the pan's windows.
    int32_t overlapStrips = 0;
    // Overlap counts made again only in the box of a change.
    int32_t overlapBoxes = 0;
    int32_t redrawsDropped = 0;
    int32_t refreshes = 0;
    int32_t settingChanges = 0;

    TNotifyEvent onRedraw;
    TNotifyEvent onRedrawLivelayer;
    TNotifyEvent onRightClick;
    ThitsSelectEvent onSelect;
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
    // Asked at each tool selection and full redraw for the open project's view history and live
    // mask.
    TtoolProjectEvent onGetProject;
    // Raised with the view in a full redraw after the live repaint, before the tool hears of the
    // new view: the navigation manager takes the view's place there.
    TNotifyEvent onViewDrawn;
    // Asked at each live repaint for search results to highlight.
    TsearchResultsEvent onGetResults;

    // Makes the tool current and gives its operation object to the view (none for a number
    // outside the table). Before a view is bound it does nothing but log.
    void settool(int32_t tool);
    TeditOps& getEditOps();
    TdrawOps& getDrawOps();
    TbrushOps& getBrushOps();
    TpickerOps& getPickerOps();
    TselectOps& getSelectOps();
    TfloodOps& getFloodOps();
    TboxOps& getBoxOps();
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
    //
    // After a pan of the navigation keys or the pan tool (every request since the last drawing
    // of the base was a pan, the view only moved by even numbers of pixels, unturned) the base
    // drawn before is moved with the map and onRedraw draws with the view's drawWindow set to
    // each strip it uncovered, one along each axis it moved along. The pixels come out as a full
    // redraw would make them; a drawing that places anything by the window (view.windowAnchored)
    // cannot be moved, so it is drawn in full, and so is the next pan after it.
    void Redraw();
    void doRedraw(plat::TObject* /*sender*/) { Redraw(); }
    // A dropped request waits for its redraw.
    [[nodiscard]] bool redrawWaiting() const { return trailing != nullptr; }
    // The next request is drawn at once, however soon it comes: what was drawn so far was no view
    // anyone asked for (the window's layout before the project's first view).
    void drawNextAtOnce() { ranOnce = false; }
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
    // A selection of the selection tool goes out through onSelect with the live layer's hit
    // list; the picker's are not passed on.
    void doSelect(plat::TObject* sender, int32_t n);
    // The box tool's change: nothing to do.
    void doChanged(plat::TObject* sender);
    // The pointer moved over a window (the sender's control): while the picker is the tool and
    // the view control does not get the mouse messages itself, the picker follows the pointer
    // across the view.
    void doMouseMoving(plat::TObject* sender);
    // The live display asks for the bounds of its pending object: a text's are worked out
    // first through onTextBounds.
    void doGobBounds(plat::TObject* sender);
    // The tool manager's own mask, made on first need: the live display's while no project is
    // open.
    TmetaClip& ownMask();

private:
    // A full redraw has run since the bitmaps were last sized: later requests are throttled.
    bool ranOnce = false;
    uint32_t lastRedraw = 0;
    // The redraw that follows a dropped request, while it waits.
    TDelayedEvent* trailing = nullptr;
    // The last full drawing of the base was stopped by the person.
    bool baseStopped = false;
    void doTrailingRedraw(plat::TObject* sender);
    // The reading of the live objects a repaint did not read (TliveMan::checkSome), a slice
    // each time the message loop is idle, while it waits.
    TDelayedEvent* checking = nullptr;
    void doCheckLive(plat::TObject* sender);
    void startCheck();
    // The view the base bitmap shows, and whether a pan may move what it shows.
    r_panMove::ViewState baseView;
    bool baseMovable = false;
    // The base moved by a pan with the strip drawn into it, made on the first pan.
    std::unique_ptr<Tbm24> panBm;
    std::unique_ptr<plat::gfx::Canvas> panCanvas;
    TviewOps* current = nullptr;
    // The canvas over the base bitmap that the layers draw into, remade with its size.
    std::unique_ptr<plat::gfx::Canvas> baseCanvas;
    std::unique_ptr<TBitOps> bo;
    [[nodiscard]] TtoolProject getProject();
    // The base moved by (dx, dy) with the uncovered strip drawn; false when the layers drew
    // something that cannot be moved (the base must then be drawn in full).
    [[nodiscard]] bool drawStrip(Tview& v, int32_t dx, int32_t dy);
    void drawBase(Tview& v, const TtoolProject& project, bool pan);
    void highlightResults();
    void bind(TviewOps& ops, int32_t tool);
    void liveRepaint();
    // The overlaps of the live polygons counted into the snapper's count buffer over the view;
    // after a pan that moved the live picture, over the pan's windows only.
    void countOverlaps();
    // The polygons meeting r counted into it afresh. With fromVisible, r is the box of a
    // repaint of a change and the polygons are looked for among the live layer's visible
    // objects (those of the last redraw) instead of the whole layer.
    void countIn(const TRect& r, bool fromVisible = false);
    std::vector<Tgob*> countCandidates;
    void shadeOverlaps();
    // What the count buffer was last counted for: the live picture's version (0: not counted),
    // the buffer's serial, the object left out and the view's rectangle.
    uint64_t countedFor = 0;
    // The number of the live redraw the counts were made after (0: none).
    uint64_t countedDraw = 0;
    uint64_t countSerial = 0;
    const Tgob* countExclude = nullptr;
    TRect countRect{};
    void doRightClick(plat::TObject* sender);
    void doAddObject(plat::TObject* sender);
};

} // namespace qv

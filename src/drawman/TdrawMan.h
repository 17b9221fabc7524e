#pragma once

#include "foundation/TqvObject.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qv::plat::ui {
class TControl;
} // namespace qv::plat::ui

namespace qv {

class TactionMan;
class TbandDraw;
class TbackUpLive;
class Tgob;
class TgobArray;
class TgobEdit;
class Tlayer;
class Tlayers;
class TmacroHub;
class TmacroRec;
class TmemoEdit;
class TmicroStyle;
class TstyleChoice;
class TtoolMan;
struct TtoolProject;
class TtoolMenu;
class TtoolPick;
class TvecDraw;
class TviewPanel;

// The drawing manager of the live layer: it owns the tool manager (with its snapper, the
// live-layer display and the bitmaps), the action manager, the right-click tool menu, the macro
// record and the undo store, and ties them by event handlers to the map view, the tool palette,
// the object editor, the macro hub and the project's live layer. Its own work is in those
// handlers: choosing a tool, the full and the live redraw, drawing each live object and placing
// its caption, giving a finished new object its default style and opening the object editor on
// it, edit mode, caption and marker editing, the select tool's query layer, and the commands of
// the tool menu and of macros (TdrawMan_commands.cpp).
class TdrawMan : public TqvObject {
public:
    QV_CLASS_NAMES(TdrawMan, "r_toolMain")

    // The style set (none: one is read from the configuration folder's "styles.ini") and the
    // live collection (not owned).
    TdrawMan(TmicroStyle* ms, TgobArray* liveG);
    ~TdrawMan() override;
    TdrawMan(const TdrawMan&) = delete;
    TdrawMan& operator=(const TdrawMan&) = delete;

    bool stylesOwned = false;
    TviewPanel* fpanel = nullptr;
    TtoolPick* fPick = nullptr;
    TmicroStyle* fms = nullptr;
    // Made on first need, owned by the view control's owner.
    TgobEdit* ge = nullptr;
    Tgob* saveGob = nullptr;
    TmemoEdit* ce = nullptr;
    std::unique_ptr<TmacroRec> mr;
    int32_t xdivide = 0;
    TNotifyEvent onRedraw;
    TNotifyEvent onChangeTool;
    TNotifyEvent onClearSelection;
    TNotifyEvent onLiveRedrawn;
    TNotifyEvent onLiveChanged;
    std::unique_ptr<TbackUpLive> bul;
    std::unique_ptr<TactionMan> am;
    // The map page's scale panel; its tag holds its normal top.
    plat::ui::TControl* scalePanel = nullptr;
    std::unique_ptr<TtoolMan> toolMan;
    Tlayer* live = nullptr;
    Tlayers* layers = nullptr;
    std::unique_ptr<TtoolMenu> toolMenu;
    TmacroHub* macroHub = nullptr;
    TgobArray* g = nullptr;
    std::vector<Tgob*>* vis = nullptr;

    void setms(TmicroStyle* value);
    void setPick(TtoolPick* value);
    void setPanel(TviewPanel* value);
    [[nodiscard]] int32_t toolsHeight() const;
    void HeightChanged();
    void quitEditMode();

    // ---- commands and macros (TdrawMan_commands.cpp)
    void execute(int32_t command);
    void doMenu(plat::TObject* sender);
    void doMacro(TmacroRec& rec);
    // The file the user picks to save under (save) or to open, at a screen point, with the
    // recent-folder group; empty when the picker is closed without a file.
    static std::string pickFile(bool save, const std::vector<int32_t>& types,
                                const std::string& group, int32_t x, int32_t y,
                                const std::string& offered = {});
    // When set, asked in place of the file picker (the same arguments and answer).
    std::function<std::string(bool, const std::vector<int32_t>&, const std::string&, int32_t,
                              int32_t)>
        onPickFile;

    // ---- handlers
    void doPercent(plat::TObject* sender);
    void doDrawLiveGob(plat::TObject* sender);
    void doDrawLiveCaption(plat::TObject* sender);
    // Sender the view: how far pendingGob's drawing reaches past its box, into pendingReach.
    void doGobReach(plat::TObject* sender);
    // The objects of a whole-view redraw of the live layer, drawn in bands of the view, one to a
    // core, where they can be shared out so (TbandDraw); false where the objects are to be drawn
    // one at a time through doDrawLiveGob.
    bool doDrawLiveObjects(std::span<Tgob* const> gobs, std::vector<int32_t>& reach,
                           const std::function<void(std::size_t)>& alongside);
    // The live layer's drawing in bands.
    std::unique_ptr<TbandDraw> bandDraw;
    void doredrawLive(plat::TObject* sender);
    void doredraw(plat::TObject* sender);
    void doTool(plat::TObject* sender);
    void doChangeQueryLayer(plat::TObject* sender);
    void doColourPick(plat::TObject* sender);
    void doTextBounds(plat::TObject* sender);
    void doEditLabel(plat::TObject* sender);
    void doEditMarker(plat::TObject* sender);
    void doEditMode(plat::TObject* sender);
    void doNewObject(plat::TObject* sender);
    void doMoveVertex(plat::TObject* sender);
    void doPostNewObject(plat::TObject* sender);
    void doDelete(plat::TObject* sender);
    void doFinishEdit(plat::TObject* sender);
    void doStartLine(plat::TObject* sender);
    void doEditPoint(plat::TObject* sender);
    void doNeedStyleName(plat::TObject* sender);
    // The open project's view history and live mask for the tool manager's redraws.
    void doGetProject(plat::TObject* sender, TtoolProject& p);
    // After a full redraw (the sender the view): the navigation manager records where the view
    // is, drops a gazetteer place the view has left, and the token manager takes the place's name.
    void doViewDrawn(plat::TObject* sender);
    // The navigation manager's search results for the live repaint to highlight.
    void doGetResults(plat::TObject* sender, TgobArray*& results);

    // The live layer's style choice and vector renderer (made on first need); none without a
    // live layer.
    [[nodiscard]] TstyleChoice* styleChoice() const;
    TvecDraw* liveRenderer();

private:
    bool groupLabelsOn = false;
    void newObject(Tgob& gob);
    TgobEdit& makeEditor();
    void layoutEditor();
    void placePanels();
    void restorePanels();
    // Brings the live layer's bounds up to the collection and tells onLiveChanged; with the
    // object just added at the end, by widening them with its box.
    void liveChanged(const Tgob* added = nullptr);
    void writeField(Tgob& gob, int32_t fieldid, const std::string& text);
    void bringIntoView(double x, double y, double minscale);
    bool convertPosition(TmacroRec& rec);
    // The groups of doMenu's commands.
    struct TmenuCall;
    bool fileCommand(const TmenuCall& call);
    void hitCommand(const TmenuCall& call);
    void snapperCommand(const TmenuCall& call);
};

} // namespace qv

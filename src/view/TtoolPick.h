#pragma once

#include "controls/TmodalControl.h"
#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TbackUpLive;
class Tbutton;
class Tgob;
class TgobArray;
class TgobEdit;
class TmicroStyle;
class TQVini;
class TtoolMan;
class Tview;

// The quick colours of the tool palette: the current colour and fill style; onChanged when the
// user picks one.
class TquickColours : public TqvObject {
public:
    QV_CLASS_NAMES(TquickColours, "r_toolPick")
    TColor current = 0;
    int32_t currentFillStyle = 0;
    TNotifyEvent onChanged;
};

// The tool palette under the map: a caption bar "TOOL BOX" with a minimise button, the tool
// buttons in rows (filled by defaultToolSet) and the undo and redo buttons in the free space of
// the last row. A click on a button selects its tool (setTool, which raises onTool); undo and
// redo go to the live layer's undo store. The option area below the buttons, the query-layer
// list, the quick colour strip and the tool hints are not built yet: the palette keeps what the
// drawing manager reads and sets. Until defaultToolSet is called the palette has no buttons and
// lays nothing out.
class TtoolPick : public TQVcontrol {
public:
    QV_CLASS_NAMES(TtoolPick, "r_toolPick")

    // Hit codes of the palette's own zones.
    static constexpr int32_t kHitMinimise = 992;
    static constexpr int32_t kHitRedo = 996;
    static constexpr int32_t kHitUndo = 997;

    struct Ttool {
        std::string caption;
        int32_t id = 0;
    };

    explicit TtoolPick(plat::ui::TComponent* aowner);
    ~TtoolPick() override;

    // The buttons in their order and their rectangles in palette coordinates.
    std::vector<Ttool> list;
    std::vector<TRect> box;
    int32_t toolHt = 18;
    int32_t capH = 12;
    int32_t rows = 0;
    int32_t fheight = 0;
    int32_t bottomrow = 2;
    int32_t toolSetID = 0;
    int32_t selected = -1;
    int32_t flastTool = -1;
    int32_t hit = -1;
    bool fminimized = false;
    TRect minimBox{};
    TRect undoRect{};
    TRect redoRect{};
    TNotifyEvent onMinimize;
    TNotifyEvent onShow;
    // Raised after each layout of the buttons (sender: the palette).
    TNotifyEvent onLayout;

    // The sixteen tools of the default set: pan to text, edit to select, the three brushes.
    void defaultToolSet();
    void add(const std::string& toolName, int32_t code);
    // Selects the tool (a number without a button is accepted and highlights nothing), finishing
    // an open object edit first, and raises onTool.
    void setTool(int32_t value);
    void setMinimize(bool value);
    // The height of the caption bar and buttons when minimised, else the palette's.
    [[nodiscard]] int32_t getCurrentHeight() const { return fminimized ? fheight : height(); }
    // Lays the buttons out for the palette's width.
    void layoutButtons();
    // The index of the button or the zone code at the point, -1 for none.
    [[nodiscard]] int32_t hitAt(int32_t x, int32_t y) const;
    void doBackUpChange(plat::TObject* sender);

    int32_t ftool = 0;
    // The query layer: an index of the layer list, negative for the live layer.
    int32_t queryId = -1;
    int32_t fqueryObType = 0;
    int32_t currentHeight = 60;
    std::unique_ptr<TquickColours> qc;
    TbackUpLive* backUp = nullptr;
    TgobEdit* ge = nullptr;
    TgobArray* g = nullptr;
    Tview* view = nullptr;
    std::string key;
    // The scale the palette last showed (updateScale).
    double shownScale = 0;
    int32_t scaleUpdates = 0;
    TNotifyEvent onTool;
    TNotifyEvent onNeedRedraw;
    TNotifyEvent onSettingChanged;
    TNotifyEvent onChangeQueryLayer;

    [[nodiscard]] int32_t getqueryId() const { return queryId; }
    void updateScale(Tview& v);

protected:
    void paint() override;
    void mouseDown(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                   int32_t y) override;
    void mouseMove(plat::ui::TShiftState shift, int32_t x, int32_t y) override;
    void resize() override;

private:
    void doLeave(plat::TObject* sender);
    void invalidateHit(int32_t code);
};

// The caption page of the object editor.
class TcaptionPage : public TqvObject {
public:
    QV_CLASS_NAMES(TcaptionPage, "r_gobEdit")
    int32_t vertexMoves = 0;
    void doMoveVertex(plat::TObject* sender);
};

// The object editor laid over the map page's side panel: its style, caption and attribute pages
// belong to the object edit panels, which are not built yet. Here it holds the object, its
// Finish, Delete and "Revert to original" buttons (Finish raises onQuitEdit and Delete onDelete,
// each with the button as sender) and the fields the drawing manager sets.
class TgobEdit : public TQVcontrol {
public:
    QV_CLASS_NAMES(TgobEdit, "r_gobEdit")

    TgobEdit(plat::ui::TComponent* aowner, TmicroStyle* ms);
    ~TgobEdit() override;

    TmicroStyle* ms = nullptr;
    Tview* view = nullptr;
    TbackUpLive* backUp = nullptr;
    TtoolMan* toolMan = nullptr;
    std::vector<std::string> fieldOptions;
    int32_t fieldID = 0;
    bool isNew = false;
    bool changed = false;
    Tgob* fgob = nullptr;
    Tbutton* finishBut = nullptr;
    Tbutton* delBut = nullptr;
    Tbutton* revBut = nullptr;
    std::unique_ptr<TcaptionPage> ce;
    int32_t finishCalls = 0;
    int32_t modifyCalls = 0;
    TNotifyEvent onQuitEdit;
    TNotifyEvent onDelete;
    TNotifyEvent onChange;
    TNotifyEvent onStyleChange;
    TNotifyEvent onNeedRedrawlive;
    TNotifyEvent onNeedStyleName;

    void setms(TmicroStyle* value) { ms = value; }
    void setGob(Tgob* value);
    void setToolMan(TtoolMan* value) { toolMan = value; }
    void finish();
    void doModifyGob(plat::TObject* sender);
    void doButton(plat::TObject* sender);
    void doResize(plat::TObject* sender);
};

// The marker editor: execute answers -1 when the user asks to delete the marker (its Delete
// button), 1 on OK and 0 on Cancel. Its fields (caption, radius, colour, units) belong to the
// object edit panels, which are not built yet.
class TmarkerEdit : public TmodalControl {
public:
    QV_CLASS_NAMES(TmarkerEdit, "r_gobEdit")
    TmarkerEdit();
    ~TmarkerEdit() override;
    Tbutton* delBut = nullptr;
    Tgob* marker = nullptr;
    int32_t execute(Tgob* amarker, int32_t x, int32_t y);
};

// The small dialogs of the tool menu's commands: each opens at a screen point, answers true on
// OK and keeps its results, read first from the tool options file. Their edits belong to the
// object edit panels, which are not built yet: the results are the fields below.
class TtoolDlg : public TmodalControl {
public:
    QV_CLASS_NAMES(TtoolDlg, "r_toolDlgs")
    explicit TtoolDlg(TQVini* toolsini);
    TQVini* ini = nullptr;
    // True on OK.
    bool execute(int32_t x, int32_t y);
};

class TbufferDlg : public TtoolDlg {
public:
    QV_CLASS_NAMES(TbufferDlg, "r_toolDlgs")
    TbufferDlg(TQVini* toolsini, TgobArray* collection);
    TgobArray* g = nullptr;
    double bufferwidth = 10;
    int32_t bufferOption = 0;
    bool retainOriginals = true;
};

class TcutDlg : public TtoolDlg {
public:
    QV_CLASS_NAMES(TcutDlg, "r_toolDlgs")
    explicit TcutDlg(TQVini* toolsini);
    double cutterwidth = 1;
    int32_t cutterOption = 0;
};

class TmergeDlg : public TtoolDlg {
public:
    QV_CLASS_NAMES(TmergeDlg, "r_toolDlgs")
    TmergeDlg(TQVini* toolsini, TgobArray* liveG);
    TgobArray* g = nullptr;
    std::vector<int32_t> results;
};

class ToverlapDlg : public TtoolDlg {
public:
    QV_CLASS_NAMES(ToverlapDlg, "r_toolDlgs")
    explicit ToverlapDlg(TQVini* toolsini);
    double sliverSize = 0;
};

} // namespace qv

#pragma once

#include "controls/TsideBar.h"
#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TactionPage;
class TdrawMan;
class ThitList;
class Tlayers;
class Tproject;
class Tview;
class TwordWrapLite;

// The thin dark red strip below the map that names the providers whose data the project's layers
// use, word-wrapped in white.
class Tnotice : public TQVcontrol {
public:
    QV_CLASS_NAMES(Tnotice, "r_sidePanel2")

    explicit Tnotice(plat::ui::TComponent* aowner);
    ~Tnotice() override;
    Tnotice(const Tnotice&) = delete;
    Tnotice& operator=(const Tnotice&) = delete;

    std::string fcaption;
    bool fUseArc = false;
    bool fUseWms = false;
    bool fUseOs = false;
    bool fUseLr = false;
    bool fUseFC = false;
    bool fUseNi = false;
    bool fUseOSM = false;
    bool fActive = false;
    std::vector<std::string> list;
    bool heightChanged = false;

    // Recomputes the providers from the layers (and the layer list's usingArcGIS); answers
    // whether the notice has something to say.
    bool refresh(Tlayers* layers);
    // The height of the text wrapped into the strip's width, with its margins.
    [[nodiscard]] int32_t getHeight();
    // The providers joined as a sentence: "a", "a and b", "a, b and c".
    [[nodiscard]] static std::string joinProviders(const std::vector<std::string>& names);

protected:
    void paint() override;

private:
    std::unique_ptr<TwordWrapLite> ww;
    void layout(int32_t width);
};

// The map page's side bar: the Project, Live layer, Passive layers and Styles items, whose panels
// are made the first time each opens; the user's function keys listed while every item is
// closed; the function-key actions; status texts and the data notice kept in step when the
// project changes; and the selection page wired to the map page.
//
// The item panels, the selection page and the main window belong to the map page and the main
// window: they reach the side panel through the delegates below, so the side panel can be made
// and tested without them.
class TsidePanel : public TsideBar {
public:
    QV_CLASS_NAMES(TsidePanel, "r_sidePanel2")

    TsidePanel(plat::ui::TComponent* aowner, Tproject* aproject);
    ~TsidePanel() override;
    TsidePanel(const TsidePanel&) = delete;
    TsidePanel& operator=(const TsidePanel&) = delete;

    // The item panels, each none until its item first opens.
    plat::ui::TControl* projectPanel = nullptr;
    plat::ui::TControl* livelayerPanel = nullptr;
    plat::ui::TControl* layerPanel = nullptr;
    plat::ui::TControl* setPanel = nullptr;
    // The selection page, made on the first press of the select button.
    plat::ui::TControl* selPage = nullptr;
    // The data notice below the map (owned by the map page); refreshed when the project changes.
    Tnotice* notice = nullptr;
    // The scale strip (owned by the map page); repainted when the scale changes and moved when
    // the selection page takes the column.
    plat::ui::TControl* scaleStrip = nullptr;
    // The map page's drawing manager (with the tool manager and its tool options file) and the
    // map view; either may be none.
    TdrawMan* drawMan = nullptr;
    Tview* view = nullptr;

    // Makes the panel of the item with this code (1 Project, 3 Live layer, 4 Passive layers,
    // 7 Styles) on its owner and wires it; the map page sets it.
    std::function<plat::ui::TControl*(int32_t code, TsideItem* item)> onMakePanel;
    // Makes the selection page; the map page sets it.
    std::function<plat::ui::TControl*()> onMakeSelPage;
    // The function-key table: the action code of F1 to F12 (0 for none) and an action's name.
    std::function<int32_t(int32_t n)> fkeyOf;
    std::function<std::string(int32_t code)> fkeyName;
    // The main window: its caption from the Project item's status, and a tab's saved status.
    std::function<void(const std::string& status)> onCaption;
    std::function<void(int32_t tabIndex, const std::string& status)> onTabStatus;
    // The navigation tool's key-up handler (key code, shift state bits).
    std::function<void(uint16_t key, uint32_t shift)> onNavKey;
    // The tool picker shows the project's current tool.
    std::function<void(uint32_t tool)> onShowTool;
    // Opens an item panel's menu entry (code of the item, entry index).
    std::function<void(int32_t code, int32_t entry)> onPanelMenu;
    // The map page lays itself out again (the notice's height changed).
    plat::TNotifyEvent onRelayout;
    // The project changed (a sender given): the map page's shortcut bar shows the new list.
    plat::TNotifyEvent onUpdateShortcuts;
    // The badge after a finished command; the program's done badge unless replaced.
    std::function<void()> onDone;
    // Whether the map page's style-set editor is visible.
    std::function<bool()> styleEditorVisible;
    // Hides and frees the map page's style-set editor when one is open.
    std::function<void()> onFreeStyleEditor;
    // Hides the map page's child panel, layer editor and selection editor (an item opens).
    std::function<void()> onHideEditors;
    // The styles panel closes its style-set editor and saves the style set (its item closes).
    std::function<void()> onStylesClosing;
    // The tool picker is told that styles changed (true) or that something else changed.
    std::function<void(bool styles)> onPickChanged;

    void doNeedpanel(plat::TObject* item);
    void doOpen(plat::TObject* item);
    void doCloseItem(plat::TObject* item);
    void doPaint2(plat::TObject* sender);
    void doProjectChanged(plat::TObject* sender);
    void doStylesChanged(plat::TObject* sender);
    void doUpdatescale(plat::TObject* sender);
    void doFkey(int32_t action);
    void doSelectBut(plat::TObject* sender);
    // The selection's actions page asks for the map's part of its last command.
    void doSelectionAction(TactionPage& actions);
    // The drawing manager cleared the selection (sender a TdrawMan), or the select tool picked
    // objects (a button or a hit list): the selection page follows.
    void doManualSelect(plat::TObject* sender);
    // Esc in the map tab: with the select tool in use and objects selected, clears the
    // selection as the drawing manager's clear does and refreshes the view. Whether it did.
    bool escapeSelection();
    // Delete with the select tool: the selected objects of the live layer go, as the
    // selection's "permanently delete selection" takes them (with its back-up version and undo
    // snapshot). False, and nothing done, when another tool is current, a selection line or
    // polygon is being drawn, or nothing of the live layer is selected.
    bool deleteSelection();
    // The tool manager's selection event, passed on as doManualSelect.
    void doHitsSelect(ThitList* hits, int32_t n);

    // The lines of the function-key list, F1 to F12 in order ("F2 = save live layer").
    [[nodiscard]] std::vector<std::string> fkeyLines() const;
    // Whether the selection page shows now: more than 999 ms after the project was loaded.
    [[nodiscard]] bool selPageMayShow() const;
    // The select tool's query layer after a project change: the first layer that can be hit for
    // a project of version 3, else [options] "query layers" of the tool options file (default
    // "live layer"); written back there.
    [[nodiscard]] std::string queryLayer();

private:
    Tproject* fproject = nullptr;
    [[nodiscard]] plat::ui::TControl*& panelOf(int32_t code);
    void makePanel(TsideItem* item);
    void refreshNotice();
};

} // namespace qv

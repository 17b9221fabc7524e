#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

class Tlayer;
class TlayerItem;
class Tlayers;
class TmenuItem3;
class TsideItem;
class TstyleSetEdit;
class Tsidemenu;
class Tsidemenuitem;
class TVscrollControl2;
class Tview;

// The panel of the side bar's layers section: the project's layers as rows, top layer first,
// under a side menu of the ways to add layers. It reorders layers by drag and drop, shows and
// hides them from their boxes and, when the first layer of an empty map is added, sets the view
// to suit it. The layers belong to the project's layer list; the panel owns only its rows, menu
// and list.
//
// The layer editor, the data notice and the page's layout are the map page's, reached through
// the hooks below. The row menu's commands and the style-set editor of a layer's style file are
// in TlayerPanel_commands.cpp.
class TlayerPanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TlayerPanel, "r_layerPanel")

    explicit TlayerPanel(plat::ui::TComponent* aowner);
    ~TlayerPanel() override;
    TlayerPanel(const TlayerPanel&) = delete;
    TlayerPanel& operator=(const TlayerPanel&) = delete;

    TVscrollControl2* listPanel = nullptr;
    // The hosting side-bar section: its sub-caption shows the layer count.
    TsideItem* si = nullptr;
    Tsidemenu* sidemenu = nullptr;
    // The rows; row i shows layer i of the list (0 the bottom layer).
    std::vector<TlayerItem*> a;
    // The row being dragged, or none.
    TlayerItem* dropLayer = nullptr;
    plat::TNotifyEvent onChangeheight;
    // The open style-set editor of a layer's style file, or none, and that layer.
    TstyleSetEdit* sse = nullptr;
    Tlayer* styleLayer = nullptr;

    // The layer list shown (the open project's when none is set) and the map's view.
    Tlayers* layers = nullptr;
    Tview* view = nullptr;
    // The side bar's room for one section; none leaves the list uncut.
    std::function<int32_t()> maxHeight;
    // The map page's side: the layer the visible layer editor shows (none while hidden), a
    // click on a row's name (the row is the sender), whether the live layer holds objects or
    // markers are set, the view for the first layer (the layer is the sender), and a redraw.
    std::function<const Tlayer*()> editorLayer;
    // Handed the new row of the layer the editor shows each time the rows are made anew.
    std::function<void(TlayerItem*)> onEditorRow;
    plat::TNotifyEvent onHideEditor;
    plat::TNotifyEvent onEditRow;
    std::function<bool()> mapHoldsWork;
    plat::TNotifyEvent onFirstNavigate;
    plat::TNotifyEvent onRedraw;
    // Frees the map page's layer editor before an add, so that it never shows a stale layer.
    plat::TNotifyEvent onFreeEditor;
    // The page's data notice follows the layers (the page re-lays out when its height changed).
    std::function<void()> onNotice;
    // Asked in place of the file picker: the types, several files or one, a folder; answers ""
    // for cancelled, else a file name, "folder|name|name..." for several files, or a folder;
    // `table` takes a GeoPackage table chosen with the file.
    std::function<std::string(const std::vector<int32_t>& types, bool several, bool folder,
                              std::string& table)>
        onPick;

    // The map page's side of the row commands. Where the last menu opened on the screen (rows
    // store it, pickers and the style-set editor open there); the map view's refresh before a
    // command; a macro command on a layer through the macro hub (47 copy or replace the live
    // layer, 48 append to it); a navigation command (300 + index zooms to a layer); the side
    // bar's section to open (3 the live layer); the map page's layout; the palette told that the
    // layers changed and its options refreshed; the control that hosts the style-set editor
    // (none: no editor opens) and whether that editor gets "Refresh map".
    std::function<void(const TPoint&)> onMenuPoint;
    std::function<TPoint()> menuPoint;
    std::function<void()> onRefreshView;
    std::function<void(int32_t command, Tlayer* layer)> onMacro;
    std::function<void(int32_t code)> onNavCommand;
    std::function<void(int32_t code)> onOpenSection;
    plat::TNotifyEvent onPageResize;
    std::function<void()> onPaletteChanged;
    std::function<void()> onPaletteOptions;
    plat::ui::TWinControl* editorHost = nullptr;
    bool editorRefresh = false;
    // Asked in place of the save picker: the types and the recent group; answers the chosen
    // name, "" for cancelled.
    std::function<std::string(const std::vector<int32_t>& types, const std::string& group)>
        onPickSave;

    // Rebuilds the add menus and every row from the layer list, and sizes the panel.
    void update() override;
    // Repaints every row (after a map drawing, for the boxes that follow the scale).
    void RefreshVisibility();
    void clear();
    // Rows' clicks and the notice of a layer a macro worked on (the layer is the sender).
    void doClick(plat::TObject* sender);
    void doStartDrop(plat::TObject* sender);
    // The row under the pointer at release (or none) is the sender.
    void doDrop(plat::TObject* sender);
    void doHideDlg(plat::TObject* sender);
    // The section closes: no highlight, no selection, the editor hidden.
    void doClose(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    void doReenter(plat::TObject* sender);
    // Fills the UK basemap entry's sub-menu, and the XYZ entry's with the tile services, as they
    // open.
    void doPopulate(plat::TObject* sender);
    // A command of a row's menu: the sender is the chosen entry (a TmenuItem3) or the quick-menu
    // item that carries it; the entry's topid is the row.
    void doMenu(plat::TObject* sender);
    // The style-set editor of a layer's style file. A layer (or a row: its layer) opens it; the
    // editor itself (as it hides) or any other sender saves the set and frees the editor 500 ms
    // later; a deferred call or none frees it.
    void doEdit(plat::TObject* sender);
    // The style-set editor's "Refresh map".
    void doRefreshMap(plat::TObject* sender);
    // Sets the view for the only layer of a map without live objects or markers; `name` a
    // layer-settings file whose [view] section holds the view.
    void checkCentre(const std::string& file = "");

    // The caption of a recent layer source (a file, "folder|ext" or "folder\|a|b|...").
    [[nodiscard]] static std::string recentCaption(const std::string& entry);
    // The "Web Map Tile Service (XYZ)" entry (1003) when the user has tile services: it holds a
    // placeholder until `populate` fills it with fillServices as it opens.
    static void addServicesEntry(TmenuItem3& root, plat::TNotifyEvent populate);
    // The user's tile services under the node, id 2000 + their place in the list.
    static void fillServices(TmenuItem3& node);
    // A layer of the user's tile service (library code 33), named after it, with its URL
    // template and zoom level; at the bottom of the list.
    static Tlayer* addTileService(Tlayers& list, const std::string& service);
    // The start scale of a project whose only layer is the UK dataset or web basemap of the
    // library code; 0 for codes that keep the view.
    [[nodiscard]] static double libraryScale(int32_t code);

protected:
    void paint() override;
    void notification(plat::ui::TComponent* component, plat::ui::TOperation operation) override;

private:
    [[nodiscard]] Tlayers* list() const;
    void buildAddMenus();
    void redraw();
    void menuClick();
    [[nodiscard]] std::string pick(const std::vector<int32_t>& types, bool several, bool folder,
                                   std::string& table);
    // A layer of files: one name, or "folder|rest" with rest an extension or names.
    [[nodiscard]] int32_t addSource(const std::string& source, const std::string& table);
    // Ends an add: the error box for a refusal, else the refreshed list and the first view.
    void added(int32_t index, const std::string& file = "");
    void addWebTiles(int32_t id, const std::string& caption);
    void addBasemap(int32_t code);
    // A layer just added that cannot be drawn yet is named to the person who added it.
    void tellNotDrawn(int32_t index);
    // A layer just added whose file names another coordinate system than the project's is
    // named to the person who added it, with the conversion to use.
    void tellForeignSystem(int32_t index);
    void notice();
    bool updating_ = false;
    // The row command helpers (TlayerPanel_commands.cpp).
    [[nodiscard]] TPoint lastMenuPoint() const;
    // Frees the style-set editor; a set changed since it was read is saved first when asked.
    void freeStyleEditor(bool saveChanges);
    [[nodiscard]] std::string pickSave(const std::vector<int32_t>& types, const std::string& group);
    void runCommand(int32_t id, TlayerItem* row, plat::TObject* entry);
    // The editor that hid and goes once its deferred call comes.
    TstyleSetEdit* leaving_ = nullptr;
};

} // namespace qv

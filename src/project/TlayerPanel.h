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
class TsideItem;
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
// the hooks below.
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

    // The layer list shown (the open project's when none is set) and the map's view.
    Tlayers* layers = nullptr;
    Tview* view = nullptr;
    // The side bar's room for one section; none leaves the list uncut.
    std::function<int32_t()> maxHeight;
    // The map page's side: the layer the visible layer editor shows (none while hidden), a
    // click on a row's name (the row is the sender), whether the live layer holds objects or
    // markers are set, the view for the first layer (the layer is the sender), and a redraw.
    std::function<const Tlayer*()> editorLayer;
    plat::TNotifyEvent onHideEditor;
    plat::TNotifyEvent onEditRow;
    std::function<bool()> mapHoldsWork;
    plat::TNotifyEvent onFirstNavigate;
    plat::TNotifyEvent onRedraw;
    // Frees the map page's layer editor before an add, so that it never shows a stale layer.
    plat::TNotifyEvent onFreeEditor;
    // The page's data notice follows the layers (the page re-lays out when its height changed).
    std::function<void()> onNotice;
    // The page lays out its bars again (after a web-tile layer was added).
    plat::TNotifyEvent onRelayout;
    // Asked in place of the file picker: the types, several files or one, a folder; answers ""
    // for cancelled, else a file name, "folder|name|name..." for several files, or a folder;
    // `table` takes a GeoPackage table chosen with the file.
    std::function<std::string(const std::vector<int32_t>& types, bool several, bool folder,
                              std::string& table)>
        onPick;

    // Rebuilds the add menus and every row from the layer list, and sizes the panel.
    void update();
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
    // Sets the view for the only layer of a map without live objects or markers; `name` a
    // layer-settings file whose [view] section holds the view.
    void checkCentre(const std::string& file = "");

    // The caption of a recent layer source (a file, "folder|ext" or "folder\|a|b|...").
    [[nodiscard]] static std::string recentCaption(const std::string& entry);
    // The start scale of a project whose only layer is the UK dataset or web basemap of the
    // library code; 0 for codes that keep the view.
    [[nodiscard]] static double libraryScale(int32_t code);

protected:
    void paint() override;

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
    void notice();
    bool updating_ = false;
};

} // namespace qv

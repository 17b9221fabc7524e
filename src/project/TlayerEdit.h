#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/base/Delegate.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class Tbutton;
class Tedit;
class Tlayer;
class TlayerEdit;
class TlayerItem;
class Ttab;
class Ttabs;

// A page of the layer editor as its tab holds it: the control (owned by the editor), how the
// editor hands it a layer, and how it brings itself up to date when its tab is chosen again.
struct TlayerEditPage {
    plat::ui::TWinControl* control = nullptr;
    std::function<void(Tlayer*)> setLayer;
    std::function<void()> reenter;
};

// Makes the page of one tab for an editor; the maker wires the page's change event to
// TlayerEdit::doChanged.
using TlayerEditPageMaker = std::function<TlayerEditPage(TlayerEdit& editor)>;

// The layer properties editor: one floating panel over the map page that shows one layer, or
// the live layer, on a strip of tabs. Pages write straight into the layer (there is no OK or
// Cancel); the editor decides which tabs the layer may use, makes each page the first time its
// tab is chosen and turns the pages' changes into a pending map refresh, a minor undo snapshot
// of the live layer and the project's changed mark.
//
// The editor drops a layer the moment it is freed (and frees every page holding it), so that no
// page touches a freed layer and a new layer is never taken for it.
class TlayerEdit : public TQVcontrol {
public:
    QV_CLASS_NAMES(TlayerEdit, "r_layerEdit")

    // Tab ids.
    static constexpr int32_t kVisibility = 1;
    static constexpr int32_t kStyles = 2;
    static constexpr int32_t kFiles = 3;
    static constexpr int32_t kLabels = 4;
    static constexpr int32_t kLink = 5;
    static constexpr int32_t kClick = 6;
    static constexpr int32_t kAttributes = 7;
    static constexpr int32_t kReport = 8;
    static constexpr int32_t kDatasetOptions = 9;
    static constexpr int32_t kLiveOptions = 10;
    static constexpr int32_t kFeatures = 11;
    static constexpr int32_t kSiteMask = 12;
    static constexpr int32_t kMaxTab = 12;

    explicit TlayerEdit(plat::ui::TComponent* aowner);
    ~TlayerEdit() override;

    // Plugs in the maker of a tab's page for every editor made afterwards; a tab without one
    // shows no page.
    static void plugPage(int32_t tabId, TlayerEditPageMaker maker);
    // The maker plugged in for a tab (empty when none).
    [[nodiscard]] static TlayerEditPageMaker pluggedPage(int32_t tabId);

    int32_t minwidth = 0;
    int32_t minheight = 0;
    bool isHidden = true;
    Tlayer* flayer = nullptr;
    Tedit* nameedit = nullptr;
    // The layers-panel row of the shown layer (none for the live layer); set by the owner through
    // setLayerItem. The panel makes its rows anew when the list changes: the editor is told when
    // its row goes (it then has none) and the panel hands it the new row of its layer.
    TlayerItem* layerItem = nullptr;
    Ttab* lastTab = nullptr;
    Ttabs* tabs = nullptr;
    Tbutton* refreshBut = nullptr;
    bool isUK = false;
    plat::TNotifyEvent onHide;
    // The style set in force for the live layer changed; the owner hands it to the drawing
    // manager and the palette.
    std::function<void(Tlayer*)> onLiveStylesetChanged;
    // The owner opens the style-set editor of the layer's set (the editor is hidden first).
    std::function<void(Tlayer*)> onStylesetEdit;
    // The live layer's style choice changed; the owner lets the palette take it up and brings
    // the live layer's menu up to date.
    std::function<void()> onLiveStyleChoice;
    // The live layer's options changed while it highlights polygon overlaps: the owner sizes the
    // overlap counter to the map as it is now.
    std::function<void()> onSizeOverlaps;
    // The owner zooms the map to a box of world coordinates.
    std::function<void(double x1, double y1, double x2, double y2)> onZoomTo;

    // Shows a layer; nothing happens for the layer already shown.
    void setlayer(Tlayer* value);
    void setLayerItem(TlayerItem* row);
    // Chooses the last tab again, which refreshes its page.
    void reenter();
    void doClick(plat::TObject* sender);
    // The change event of every page.
    void doChanged(plat::TObject* sender);
    // The site-mask page clipped the live layer: the map is redrawn.
    void doClipped(plat::TObject* sender);
    void doStylesetChanged(plat::TObject* sender);
    void doStylesetEdit(plat::TObject* sender);
    void doStyleChoice(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    void setVisible(bool value) override;

    // The page control of a tab, or null while the tab has not been chosen.
    [[nodiscard]] plat::ui::TWinControl* page(int32_t tabId) const;
    [[nodiscard]] Ttab* tab(int32_t tabId) const;
    // Whether the layer is the live layer.
    [[nodiscard]] bool showsLive() const;

protected:
    void paint() override;
    void notification(plat::ui::TComponent* component, plat::ui::TOperation operation) override;

private:
    struct Slot {
        TlayerEditPage page;
        // The layer last handed to the page.
        Tlayer* layer = nullptr;
    };
    std::array<Slot, kMaxTab + 1> slots_{};

    void makePage(int32_t tabId);
    void freePage(int32_t tabId);
    void givePage(int32_t tabId, Tlayer* layer);
    void selectTab(Ttab* t);
    void sizeFor(int32_t tabId);
    void enableTabs();
    void layerFreed(Tlayer* layer);
    // A new site mask on an empty project: the map goes to the mask's extent.
    void zoomToMask();
    [[nodiscard]] int32_t tabHeight(int32_t tabId) const;
};

} // namespace qv

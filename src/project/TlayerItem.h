#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace qv::plat::ui {
class TTimer;
}

namespace qv {

class Tlayer;
class TmenuItem3;
class TquickMenu;
class Tview;

// One row of the layers panel: the visibility box, a small icon of the layer's kind, its name
// and an arrow. A click on the box shows or hides the layer, a click on the name opens the
// layer editor; resting the pointer on the arrow opens the row's menu of layer commands; a press
// on the name dragged onto another row moves the layer. The row only reports: the panel wires
// its click, menu, drag-start and drop events and carries out every command.
class TlayerItem : public TQVcontrol {
public:
    QV_CLASS_NAMES(TlayerItem, "r_layerItem")

    explicit TlayerItem(plat::ui::TComponent* aowner);
    ~TlayerItem() override;
    TlayerItem(const TlayerItem&) = delete;
    TlayerItem& operator=(const TlayerItem&) = delete;

    // The pointer at the latest move over the row and at the hover timer's previous tick.
    int32_t x = 0, y = 0, lastx = 0, lasty = 0;
    // The hover timer (20 ms), or none.
    plat::ui::TTimer* timer = nullptr;
    // The layer shown (not owned).
    Tlayer* flayer = nullptr;
    // The open hover menu, or none.
    TquickMenu* qm = nullptr;
    // The root of the row's menu; its topid is the row.
    std::unique_ptr<TmenuItem3> root;
    // The arrow's hot rectangle, set by every paint.
    TRect box;
    // During a drag, the row under the pointer, or none.
    TlayerItem* overItem = nullptr;
    // Whether the pointer is in the upper half of this row while another row is dragged onto it.
    bool overTopHalf = false;
    // When the user last closed the layer editor from this row (tick count), if ever.
    uint32_t lastHidden = 0;
    bool everHidden = false;
    // The layer's index in the layer list.
    int32_t index = 0;
    // The zone under the pointer: -1 outside, 0 on no zone, 1 the visibility box, 2 the name.
    int32_t hit = -1;
    bool fselected = false;
    // A drag began on this row and the left button is still down.
    bool dragging = false;
    // Where the menu opened on the screen; pickers and editors started from it open there. The
    // point is also handed to onMenuPoint when set (the map page keeps the last menu point).
    TPoint menuPoint;
    std::function<void(const TPoint&)> onMenuPoint;
    // The view that decides whether the layer is drawn at the current scale (not owned); none
    // counts as drawn.
    Tview* view = nullptr;
    // The layer the layer editor shows while it is visible, else none.
    std::function<const Tlayer*()> editorLayer;
    // Asked to hide the layer editor (open on another layer) and mark it hidden.
    plat::TNotifyEvent onHideEditor;
    // The row under the pointer at release (or none) is the sender.
    plat::TNotifyEvent onDrop;
    // This row is the sender.
    plat::TNotifyEvent onStartDrop;
    // The chosen menu entry is the sender.
    plat::TNotifyEvent onMenu;

    void setLayer(Tlayer* value);
    void setsel(bool value);
    [[nodiscard]] bool selected() const { return fselected; }
    // Rebuilds the row's menu from the layer and the live layer's state.
    void buildMenu();
    // The user closed the layer editor from this row now.
    void markHidden();
    // Whether the pointer's last position over the row lies on the arrow.
    [[nodiscard]] bool onArrow() const;
    // Opens the row's menu at once (as resting on the arrow does); nothing while the layer
    // editor shows this row's layer or the menu is open.
    void showMenu();

    void doMouseMove(plat::TObject* sender, plat::ui::TShiftState shift, int32_t ax, int32_t ay);
    void doMouseDown(plat::TObject* sender, plat::ui::TMouseButton button,
                     plat::ui::TShiftState shift, int32_t ax, int32_t ay);
    void doMouseUp(plat::TObject* sender, plat::ui::TMouseButton button,
                   plat::ui::TShiftState shift, int32_t ax, int32_t ay);
    void doMouseEnter(plat::TObject* sender);
    void doMouseLeave(plat::TObject* sender);
    void doTimer(plat::TObject* sender);
    void doLeaveMenu(plat::TObject* sender);

protected:
    void paint() override;
    void notification(plat::ui::TComponent* component, plat::ui::TOperation operation) override;

private:
    void hoverStep();
    void freeTimer();
    void freeMenu();
    [[nodiscard]] bool editorOnThisLayer() const;
    [[nodiscard]] bool isTopRow() const;
    int32_t ticks_ = 0;
};

} // namespace qv

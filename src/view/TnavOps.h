#pragma once

#include "foundation/TviewOps.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
#include "platform/base/Geometry.h"
#include "platform/base/Messages.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv::plat::ui {
class TTimer;
} // namespace qv::plat::ui

namespace qv {

class TbackUpLive;
class TgobArray;
class TliveMan;
class Tsnapper;
class TviewHistory;

using TshiftWheelEvent = plat::Delegate<void(plat::TObject* sender, plat::ui::TShiftState shift)>;

// Plus and minus zoom the view from the keypad and from the main keyboard alike (where plus
// shares its key with "=").
[[nodiscard]] constexpr bool isZoomInKey(uint16_t key) {
    return key == plat::ui::VK_ADD || key == plat::ui::VK_OEM_PLUS;
}
[[nodiscard]] constexpr bool isZoomOutKey(uint16_t key) {
    return key == plat::ui::VK_SUBTRACT || key == plat::ui::VK_OEM_MINUS;
}
[[nodiscard]] constexpr bool isZoomKey(uint16_t key) {
    return isZoomInKey(key) || isZoomOutKey(key);
}
// The keys every tool leaves to the navigation tool: Home, the arrows, "M", plus and minus.
[[nodiscard]] constexpr bool isNavigationKey(uint16_t key) {
    return (key >= plat::ui::VK_HOME && key <= plat::ui::VK_DOWN) || key == 'M' || isZoomKey(key);
}
// Shift, Ctrl and Alt: keys that only modify another.
[[nodiscard]] constexpr bool isModifierKey(uint16_t key) {
    return (key >= plat::ui::VK_SHIFT && key <= plat::ui::VK_MENU) ||
           (key >= plat::ui::VK_LSHIFT && key <= plat::ui::VK_RMENU);
}

// The pan tool (1) and zoom tool (2), and the navigation every tool shares: the mouse wheel of
// the map view control, the arrow, Home, Backspace, plus and minus keys. It changes the view's
// centre and scale and asks its owner for a full redraw (onNeedRedraw).
//
// Keys act when they are let go. A modifier let go is no key of its own, and the modifiers held
// when the key went down count (the view records them) even when they are let go first, as
// they are when Shift+Home is struck quickly.
//
// Wheel zoom: idle -> pending (timer running, each notch one neat scale, the top bitmap shown
// stretched) -> applied 250 ms after the last notch -> paused 300 ms (notches ignored) -> idle.
class TnavOps : public TviewOps {
public:
    QV_CLASS_NAMES(TnavOps, "r_toolOps")

    explicit TnavOps(TbackUpLive* undo = nullptr);
    ~TnavOps() override;
    TnavOps(const TnavOps&) = delete;
    TnavOps& operator=(const TnavOps&) = delete;

    // Exists while a wheel zoom is pending; its tag holds the summed wheel delta.
    std::unique_ptr<plat::ui::TTimer> wheelTimer;
    bool wheelPause = false;
    TRect previewBox{};
    uint32_t moment = 0;
    int32_t wheelx = 0;
    int32_t wheely = 0;
    int32_t wheelDelta = 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double newscale = 0;
    xyrec newx;
    double newf = 1;
    TbackUpLive* bul = nullptr;
    // Sender: the marker object.
    TNotifyEvent onEditMarker;
    TNotifyEvent onGoToLastProject;
    TshiftWheelEvent onShiftWheel;
    // Set by the main window when an arrow or keypad plus or minus key goes down; 0 none.
    uint32_t keydownTickCount = 0;
    int32_t panx = 0;
    int32_t pany = 0;
    TgobArray* g = nullptr;
    Tsnapper* snapper = nullptr;
    TviewHistory* viewHistory = nullptr;
    // True while the redraw asked for only moved the view by an even number of pixels: the map
    // drawn before may be moved with it.
    bool panned = false;

    void doMouseDown2(TObject* Sender) override;
    void doMouseUp2(TObject* Sender) override;
    void doMouseMove2(TObject* Sender) override;
    void doPaint2(TObject* Sender) override;
    void doKeyUp(TObject* Sender, uint16_t& Key, plat::ui::TShiftState Shift) override;
    void doKeyDown(TObject* Sender, uint16_t& Key, plat::ui::TShiftState Shift) override;
    void doMouseLeave(TObject* Sender);
    // Bound to the view control's wheel event; the delta is 120 a notch.
    void doMouseWheel(TObject* Sender);
    void doMouseWheel(int32_t delta, plat::ui::TShiftState shift);
    void doTimer(TObject* Sender);
    [[nodiscard]] std::string helpStr() const;

private:
    // A spent wheel timer, freed once its own event has returned.
    std::unique_ptr<plat::ui::TTimer> spentTimer;
    bool anyKeyHandled = false;

    void redraw();
    // Moves the view by pixels east and north (even numbers) and asks for the redraw of a pan.
    void panPixels(int32_t east, int32_t north);
    void repaint();
    [[nodiscard]] bool pointerOverView() const;
    // Moves the mouse pointer to a pixel of the view control.
    void movePointer(int32_t xi, int32_t yi);
    void recentre();
    [[nodiscard]] TliveMan* liveMan() const;
};

} // namespace qv

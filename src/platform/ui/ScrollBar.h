#pragma once

#include "platform/base/Delegate.h"
#include "platform/base/Messages.h"
#include "platform/ui/WinControl.h"

#include <cstdint>
#include <optional>

namespace qv::plat::ui {

// What a scroll bar holds: the range nMin..nMax, the page (how much of the range one view
// shows; 0 for none), the position and, while the thumb is dragged, the tracking position. The
// position runs from nMin to nMax - max(nPage - 1, 0). fMask says which members are read or
// written (SIF_ flags).
struct TScrollInfo {
    uint32_t fMask = SIF_ALL;
    int32_t nMin = 0;
    int32_t nMax = 0;
    uint32_t nPage = 0;
    int32_t nPos = 0;
    int32_t nTrackPos = 0;
};

// The scroll bars of windows. `bar` is SB_HORZ or SB_VERT for the bars a window has of its own
// (WS_HSCROLL, WS_VSCROLL: they sit inside its frame, at the right and bottom, and take their
// room from the client area) or SB_CTL for a scroll bar control. A press on a bar sends the
// scroll codes as WM_HSCROLL or WM_VSCROLL: to the window itself for its own bars (lParam 0), to
// the control's parent for a control (lParam: the control's handle). The bar never moves its
// own position: the receiver does that with setScrollPos or setScrollInfo, except that the thumb
// follows the pointer while it is dragged.
//
// Setting a range that leaves nothing to scroll hides a window's own bar, or disables it when
// SIF_DISABLENOSCROLL is given; a range with something to scroll shows it again. Showing or
// hiding a bar resizes the client area (WM_SIZE follows).
//
// Calls with a handle that is no window, or with a bar the window cannot have, do nothing and
// answer 0 or false.
int32_t setScrollInfo(HWND hwnd, int32_t bar, const TScrollInfo& info, bool redraw = true);
bool getScrollInfo(HWND hwnd, int32_t bar, TScrollInfo& info);
// The top row a vertical scroll code of a list of rows asks for: a row or a page (of `page` rows)
// from `top`, the thumb's track position, the first row, or `last` (the last top row). Nothing
// for codes that move nothing (SB_ENDSCROLL).
[[nodiscard]] std::optional<int32_t> rowScrollTarget(HWND hwnd, int32_t code, int32_t top,
                                                     int32_t page, int32_t last);
// Answers the previous position.
int32_t setScrollPos(HWND hwnd, int32_t bar, int32_t pos, bool redraw = true);
[[nodiscard]] int32_t getScrollPos(HWND hwnd, int32_t bar);
bool setScrollRange(HWND hwnd, int32_t bar, int32_t minPos, int32_t maxPos, bool redraw = true);
bool getScrollRange(HWND hwnd, int32_t bar, int32_t& minPos, int32_t& maxPos);
// SB_HORZ, SB_VERT or SB_BOTH of a window's own bars.
bool showScrollBar(HWND hwnd, int32_t bar, bool show);
// ESB_ENABLE_BOTH or ESB_DISABLE_BOTH.
bool enableScrollBar(HWND hwnd, int32_t bar, uint32_t arrows);
// Whether the window shows its own bar now.
[[nodiscard]] bool scrollBarVisible(HWND hwnd, int32_t bar);

// How long a held arrow or track waits before it repeats, and then between repeats.
inline constexpr uint32_t kScrollFirstDelay = 200;
inline constexpr uint32_t kScrollRepeatDelay = 50;

enum class TScrollBarKind { sbHorizontal, sbVertical };
// The scroll codes as the class library names them (same order as SB_LINEUP..SB_ENDSCROLL).
enum class TScrollCode {
    scLineUp,
    scLineDown,
    scPageUp,
    scPageDown,
    scPosition,
    scTrack,
    scTop,
    scBottom,
    scEndScroll
};
// Raised before the position changes; the handler may change the position it is given.
using TScrollEvent = Delegate<void(TObject* sender, TScrollCode scrollCode, int32_t& scrollPos)>;

// The class library's scroll bar control (range 0..100 at first, no page). A scroll code moves the
// position (line codes by smallChange, page codes by largeChange, the thumb codes to the thumb's
// place, top and bottom to the ends), raising onScroll first and onChange when the position
// changed. The arrow keys, the page keys, Home and End scroll it when it has the focus.
class TScrollBar : public TWinControl {
public:
    QV_CLASS_NAMES(TScrollBar, "StdCtrls")

    explicit TScrollBar(TComponent* owner);
    ~TScrollBar() override;

    [[nodiscard]] TScrollBarKind kind() const { return kind_; }
    // Swaps width and height when the kind changes on a control that has its size.
    void setKind(TScrollBarKind kind);
    [[nodiscard]] int32_t min() const;
    [[nodiscard]] int32_t max() const;
    [[nodiscard]] int32_t position() const;
    [[nodiscard]] int32_t pageSize() const;
    void setMin(int32_t v) { setParams(position(), v, max()); }
    void setMax(int32_t v) { setParams(position(), min(), v); }
    // Clamped into min..max - max(pageSize - 1, 0); onChange when it changed.
    void setPosition(int32_t v) { setParams(v, min(), max()); }
    // A page larger than the range becomes the range.
    void setPageSize(int32_t v);
    // Throws std::invalid_argument when max < min.
    void setParams(int32_t position, int32_t min, int32_t max);
    int32_t smallChange = 1;
    int32_t largeChange = 1;

    TScrollEvent onScroll;
    TNotifyEvent onChange;

    void wndProc(TMessage& message) override;

protected:
    void paintWindow(gfx::DC& dc) override;
    void keyDown(uint16_t& key, TShiftState shift) override;
    virtual void scroll(TScrollCode code, int32_t& scrollPos);
    virtual void change();

private:
    void doScroll(int32_t code);

    TScrollBarKind kind_ = TScrollBarKind::sbHorizontal;
};

} // namespace qv::plat::ui

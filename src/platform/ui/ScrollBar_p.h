#pragma once

// The scroll bars' state and tracking, shared by the window layer (a window's own bars in its
// frame) and the scroll bar control.

#include "platform/base/Geometry.h"
#include "platform/base/Messages.h"

#include <cstdint>

namespace qv::plat::gfx {
class DC;
} // namespace qv::plat::gfx

namespace qv::plat::ui {

class TWinControl;

struct ScrollBarData {
    int32_t min = 0;
    int32_t max = 100;
    uint32_t page = 0;
    int32_t pos = 0;
    int32_t trackPos = 0;
    // -1: shown as the window's style says; 0 or 1 once shown or hidden by a call.
    int8_t show = -1;
    // enableScrollBar's state.
    bool enabled = true;
};

// The parts of a bar a press can hit, from the top (left) end to the bottom (right) end.
enum class ScrollPart { None, ArrowUp, PageUp, Thumb, PageDown, ArrowDown };

class TScrollBarsState {
public:
    // SB_HORZ, SB_VERT, SB_CTL.
    ScrollBarData bars[3];
    // A scroll bar control: its whole client area is the SB_CTL bar.
    bool isControl = false;
    bool ctlVertical = false;
    // The press being tracked (trackBar -1: none), the part it went down on and the pointer.
    int32_t trackBar = -1;
    ScrollPart part = ScrollPart::None;
    int32_t grab = 0;
    TPoint pointer;
};

// The timer of a held arrow or track, on the window whose bar is held.
inline constexpr uintptr_t kScrollTimerId = 0x5C011BA5u;

[[nodiscard]] TScrollBarsState& scrollState(TWinControl& w);
[[nodiscard]] const TScrollBarsState* findScrollState(const TWinControl& w);
// Whether the window shows its own bar now (SB_HORZ or SB_VERT).
[[nodiscard]] bool windowBarShown(const TWinControl& w, int32_t bar);
// The room the window's own bars take from the client area: x the vertical bar's width, y the
// horizontal bar's height.
[[nodiscard]] TPoint scrollBarRoom(const TWinControl& w);
// Mouse, timer and capture messages that belong to the bars; true when the message was theirs.
bool scrollBarMessage(TWinControl& w, TMessage& m);
// Draws the window's own bars (and the corner between them); `clientOrigin` is where the client
// area's (0, 0) lies on the DC.
void paintWindowScrollBars(const TWinControl& w, gfx::DC& dc, TPoint clientOrigin);
// Draws one bar over `r`.
void paintScrollBar(gfx::DC& dc, const TRect& r, bool vertical, bool active, const ScrollBarData& d,
                    ScrollPart pressed, bool thumbTracking);

} // namespace qv::plat::ui

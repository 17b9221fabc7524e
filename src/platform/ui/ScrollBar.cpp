/*
 * Runs the scroll bars of windows and the scroll bar control on one state object attached to the
 * window. layoutBar turns a bar's range, page and position into pixel pieces, and painting and hit
 * testing both use it, so what is drawn is what can be clicked. Mouse input enters through
 * scrollBarMessage, which begins, follows and ends a press, and sendCode reports it as scroll
 * messages. A press or drag does not move the position itself: the receiver of the message does
 * that, through setScrollInfo or TScrollBar::doScroll. Handlers may destroy the window while a
 * message is being sent, so code that goes on afterwards checks the result of sendCode first.
 */
#include "platform/ui/ScrollBar.h"

#include "platform/gfx/Brush.h"
#include "platform/gfx/DC.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScrollBar_p.h"
#include "platform/ui/SystemMetrics.h"

#include <algorithm>
#include <stdexcept>

namespace qv::plat::ui {

namespace {

// The flat look of the bars.
constexpr int32_t kTrackColour = 0xF0F0F0;
// Also shades the side of the track that is being pressed.
constexpr int32_t kArrowColour = 0xE2E2E2;
constexpr int32_t kPressedColour = 0xA8A8A8;
constexpr int32_t kThumbColour = 0xC4C4C4;
constexpr int32_t kGlyphColour = 0x505050;
constexpr int32_t kDisabledGlyphColour = 0xB4B4B4;
constexpr int32_t kCornerColour = 0xF0F0F0;
// The shortest thumb of a bar with a page.
constexpr int32_t kMinThumb = 8;

int32_t barThickness() {
    return getSystemMetrics(SM_CXVSCROLL);
}

// The highest position a bar can reach, where the last page is in view: 0 to 99 with a page of 10
// gives 90. A page of 0 or 1 gives the maximum itself. The 64-bit arithmetic keeps extreme ranges
// from overflowing.
int64_t maxPos(const ScrollBarData& d) {
    return int64_t{d.max} - std::max<int64_t>(int64_t{d.page} - 1, 0);
}

// False when the page covers the whole range: 0 to 9 with a page of 10 has 0 as its highest
// position.
bool scrollable(const ScrollBarData& d) {
    return maxPos(d) > d.min;
}

// The inner max keeps the upper bound from falling below the lower one, which std::clamp requires.
// A bar that cannot scroll gets its minimum.
int32_t clampPos(const ScrollBarData& d, int64_t p) {
    return static_cast<int32_t>(std::clamp<int64_t>(p, d.min, std::max<int64_t>(maxPos(d), d.min)));
}

// SB_CTL fits just a window marked as a scroll bar control, and SB_HORZ and SB_VERT just the
// others. SB_BOTH is refused, so callers break it down into single bars first.
bool validBar(const TWinControl& w, int32_t bar) {
    const TScrollBarsState* s = findScrollState(w);
    if (bar == SB_CTL)
        return s && s->isControl;
    return (bar == SB_HORZ || bar == SB_VERT) && !(s && s->isControl);
}

// The pieces of a bar along its axis.
struct BarLayout {
    bool vertical = false;
    TRect whole;
    int32_t start = 0; // the bar's first pixel along the axis
    int32_t arrow = 0; // the length of each arrow
    int32_t trackLen = 0;
    int32_t thumbStart = 0; // from the track's start
    int32_t thumbLen = 0;   // 0: no thumb
    [[nodiscard]] int32_t length() const { return 2 * arrow + trackLen; }
    // Takes two coordinates along the bar and returns the rectangle between them over the bar's
    // full thickness, so the pieces need no separate code for each direction.
    [[nodiscard]] TRect span(int32_t a, int32_t b) const {
        return vertical ? TRect{whole.left, a, whole.right, b}
                        : TRect{a, whole.top, b, whole.bottom};
    }
    [[nodiscard]] TRect arrow1() const { return span(start, start + arrow); }
    [[nodiscard]] TRect arrow2() const { return span(start + arrow + trackLen, start + length()); }
    [[nodiscard]] TRect track() const { return span(start + arrow, start + arrow + trackLen); }
    [[nodiscard]] TRect thumb() const {
        const int32_t t = start + arrow + thumbStart;
        return thumbLen ? span(t, t + thumbLen) : TRect{};
    }
};

BarLayout layoutBar(const TRect& r, bool vertical, bool active, const ScrollBarData& d,
                    int32_t shownPos) {
    BarLayout l;
    l.vertical = vertical;
    l.whole = r;
    const int32_t len = vertical ? r.height() : r.width();
    const int32_t thick = vertical ? r.width() : r.height();
    l.start = vertical ? r.top : r.left;
    // On a bar shorter than two square arrows, the arrows share the length: 20 pixels long and 17
    // thick gives two arrows of 10 and no track.
    l.arrow = std::max(0, std::min(thick, len / 2));
    l.trackLen = std::max(0, len - 2 * l.arrow);
    // Also guards the arithmetic below: from here on the bar is scrollable, so span is above 0,
    // and the track is long enough for the clamp to have valid bounds.
    if (!active || l.trackLen < kMinThumb)
        return l;
    const int64_t range = int64_t{d.max} - d.min + 1;
    // The thumb covers the same share of the track as the page does of the range: a track of 200
    // with range 0 to 99 and page 20 gives 40. Without a page the thumb is as long as the bar is
    // thick.
    int64_t thumb = d.page ? int64_t{l.trackLen} * d.page / range : thick;
    thumb = std::clamp<int64_t>(thumb, kMinThumb, l.trackLen);
    l.thumbLen = static_cast<int32_t>(thumb);
    const int64_t free = l.trackLen - l.thumbLen;
    const int64_t span = maxPos(d) - d.min;
    const int64_t at = std::clamp<int64_t>(int64_t{shownPos} - d.min, 0, span);
    // Scales the position to the free track, rounded to the nearest pixel. In the example above
    // 160 pixels are free and the highest position is 80, so position 40 puts the thumb at 80.
    l.thumbStart = span > 0 ? static_cast<int32_t>((at * free + span / 2) / span) : 0;
    return l;
}

ScrollPart hitPart(const BarLayout& l, TPoint p) {
    if (!l.whole.contains(p))
        return ScrollPart::None;
    if (l.arrow1().contains(p))
        return ScrollPart::ArrowUp;
    if (l.arrow2().contains(p))
        return ScrollPart::ArrowDown;
    // Without a thumb there is no page side to tell apart, so the track answers as no part.
    if (!l.thumbLen)
        return ScrollPart::None;
    // The position across the bar needs no further test, since the point is already known to be
    // inside the whole.
    const int32_t a = l.vertical ? p.y : p.x;
    const int32_t t = l.start + l.arrow + l.thumbStart;
    if (a < t)
        return ScrollPart::PageUp;
    if (a >= t + l.thumbLen)
        return ScrollPart::PageDown;
    return ScrollPart::Thumb;
}

bool barVertical(const TScrollBarsState& s, int32_t bar) {
    return bar == SB_CTL ? s.ctlVertical : bar == SB_VERT;
}

// The bar's rectangle in client coordinates (empty when the window does not show it).
TRect barRect(const TWinControl& w, int32_t bar) {
    // A control's bar fills its client area, while a window's own bars lie just outside it, to the
    // right of and below the client rectangle. Mouse points over them are therefore beyond the
    // client size.
    if (bar == SB_CTL)
        return w.clientRect();
    if (!windowBarShown(w, bar))
        return {};
    const TRect c = w.clientRect();
    const int32_t t = barThickness();
    return bar == SB_VERT ? TRect{c.right, 0, c.right + t, c.bottom}
                          : TRect{0, c.bottom, c.right, c.bottom + t};
}

bool barActive(const TWinControl& w, const ScrollBarData& d) {
    return w.enabled() && d.enabled && scrollable(d);
}

BarLayout layoutOf(const TWinControl& w, const TScrollBarsState& s, int32_t bar) {
    // bar indexes the array directly, so it must be SB_HORZ, SB_VERT or SB_CTL and not the -1 that
    // marks no press.
    const ScrollBarData& d = s.bars[bar];
    // During a drag the thumb follows the tracked position, even if the window has not taken that
    // position over.
    const bool tracking = s.trackBar == bar && s.part == ScrollPart::Thumb;
    return layoutBar(barRect(w, bar), barVertical(s, bar), barActive(w, d), d,
                     tracking ? d.trackPos : d.pos);
}

void redrawBar(TWinControl& w, int32_t bar) {
    // The control paints its bar as client content; a window's own bars belong to its frame.
    if (bar == SB_CTL)
        w.invalidate();
    else
        w.redrawFrame();
}

int32_t partCode(ScrollPart part) {
    switch (part) {
    case ScrollPart::ArrowUp:
        return SB_LINEUP;
    case ScrollPart::PageUp:
        return SB_PAGEUP;
    case ScrollPart::PageDown:
        return SB_PAGEDOWN;
    case ScrollPart::ArrowDown:
        return SB_LINEDOWN;
    default:
        return SB_ENDSCROLL;
    }
}

// Sends a scroll code; false when the window did not survive it.
bool sendCode(TWinControl& w, int32_t bar, int32_t code, int32_t pos = 0) {
    auto& app = application();
    // Taken before sending, because the handler may destroy w.
    const HWND h = w.handle();
    const TScrollBarsState& s = scrollState(w);
    const uint32_t msg = barVertical(s, bar) ? WM_VSCROLL : WM_HSCROLL;
    // The position travels in the high word, which holds 16 bits. Receivers with larger ranges
    // read the full value from the bar's data.
    const WPARAM wp = makeWParam(code, code == SB_THUMBTRACK || code == SB_THUMBPOSITION ? pos : 0);
    // A window's own bar reports to that window. A control reports to its parent, with its own
    // handle in lParam to tell bars apart, and without a parent it handles the notification
    // itself.
    if (bar != SB_CTL)
        app.sendMessage(h, msg, wp, 0);
    else if (w.parent())
        app.sendMessage(w.parent()->handle(), msg, wp, static_cast<LPARAM>(h));
    else
        w.perform(CN_BASE + msg, wp, static_cast<LPARAM>(h));
    // Compares the address without touching the object, which may be gone by now.
    return app.findControl(h) == &w;
}

// The reverse of layoutBar's thumb placement. `grab` is the pointer's distance from the thumb's
// start at the press, so the thumb does not jump under the pointer. With 160 free pixels and a
// span of 80, 80 pixels along gives position 40.
int32_t thumbPosAt(const BarLayout& l, const ScrollBarData& d, int32_t along, int32_t grab) {
    const int64_t free = l.trackLen - l.thumbLen;
    // The thumb fills the track and cannot move; this also avoids dividing by zero.
    if (free <= 0)
        return d.min;
    const int64_t t = std::clamp<int64_t>(int64_t{along} - grab - (l.start + l.arrow), 0, free);
    const int64_t span = maxPos(d) - d.min;
    return clampPos(d, d.min + (t * span + free / 2) / free);
}

// Ends the press: the state first, so that losing the capture finds nothing to end.
void endTracking(TWinControl& w, bool releaseCapture) {
    // Must be called with a press in progress, as trackBar is used as an index. The bar and part
    // are copied before they are cleared, since the messages below still need them.
    auto& app = application();
    TScrollBarsState& s = scrollState(w);
    const int32_t bar = s.trackBar;
    const ScrollPart part = s.part;
    s.trackBar = -1;
    s.part = ScrollPart::None;
    app.killTimer(w.handle(), kScrollTimerId);
    if (releaseCapture && app.getCapture() == w.handle())
        app.releaseCapture();
    redrawBar(w, bar);
    // A drag reports its final position before the end of scrolling. When the first message
    // destroys the window, neither it nor its state may be touched again.
    if (part == ScrollPart::Thumb && !sendCode(w, bar, SB_THUMBPOSITION, s.bars[bar].trackPos))
        return;
    sendCode(w, bar, SB_ENDSCROLL);
}

bool pressBar(TWinControl& w, int32_t bar, TPoint p) {
    auto& app = application();
    TScrollBarsState& s = scrollState(w);
    const BarLayout l = layoutOf(w, s, bar);
    const ScrollPart part = hitPart(l, p);
    // A press that hits no part still counts as handled, so it goes no further.
    if (part == ScrollPart::None)
        return true;
    s.trackBar = bar;
    s.part = part;
    s.pointer = p;
    // With the capture, moves and the release arrive even when the pointer leaves the bar.
    app.setCapture(w.handle());
    // Grabbing the thumb sends nothing yet; messages start when a move changes the position. The
    // tracked position starts from the current one, so the thumb stays where it is.
    if (part == ScrollPart::Thumb) {
        s.grab = (l.vertical ? p.y : p.x) - (l.start + l.arrow + l.thumbStart);
        s.bars[bar].trackPos = s.bars[bar].pos;
        redrawBar(w, bar);
        return true;
    }
    redrawBar(w, bar);
    // The first step happens at once and the timer repeats it. The order of the tests matters: s
    // lives in the window and may be read only after sendCode has confirmed that the window
    // survived. The handler may also have ended the press, and then no timer is started.
    if (sendCode(w, bar, partCode(part)) && s.trackBar == bar)
        app.setTimer(w.handle(), kScrollTimerId, kScrollFirstDelay);
    return true;
}

void moveTracking(TWinControl& w, TPoint p) {
    TScrollBarsState& s = scrollState(w);
    const int32_t bar = s.trackBar;
    // Worked out before the pointer is updated, to tell whether this move crosses the edge of the
    // held part.
    const ScrollPart before = hitPart(layoutOf(w, s, bar), s.pointer);
    s.pointer = p;
    if (s.part != ScrollPart::Thumb) {
        // The held part shows pressed only while the pointer is over it.
        if ((before == s.part) != (hitPart(layoutOf(w, s, bar), p) == s.part))
            redrawBar(w, bar);
        return;
    }
    const BarLayout l = layoutOf(w, s, bar);
    ScrollBarData& d = s.bars[bar];
    const int32_t pos = thumbPosAt(l, d, l.vertical ? p.y : p.x, s.grab);
    // Pointer moves smaller than one position send no message.
    if (pos == d.trackPos)
        return;
    d.trackPos = pos;
    redrawBar(w, bar);
    sendCode(w, bar, SB_THUMBTRACK, pos);
}

void repeatTracking(TWinControl& w) {
    auto& app = application();
    TScrollBarsState& s = scrollState(w);
    const int32_t bar = s.trackBar;
    // A tick that arrives after the press has ended, or during a drag, stops the timer instead of
    // scrolling.
    if (bar < 0 || s.part == ScrollPart::Thumb) {
        app.killTimer(w.handle(), kScrollTimerId);
        return;
    }
    // Replaces the first delay with the repeat delay. It is set before the message goes out,
    // because the window may not exist afterwards.
    app.setTimer(w.handle(), kScrollTimerId, kScrollRepeatDelay);
    // A held track stops once the thumb has reached the pointer; a held arrow pauses while the
    // pointer is off it.
    if (hitPart(layoutOf(w, s, bar), s.pointer) == s.part)
        sendCode(w, bar, partCode(s.part));
}

} // namespace

// ---- state

TScrollBarsState& scrollState(TWinControl& w) {
    // Creates the state on first use and keeps it with the window, so references to it hold as
    // long as the window does. Code that just asks goes through findScrollState, which gives null
    // for a window without state.
    if (!w.scroll_)
        w.scroll_ = std::make_unique<TScrollBarsState>();
    return *w.scroll_;
}

const TScrollBarsState* findScrollState(const TWinControl& w) {
    return w.scroll_.get();
}

bool windowBarShown(const TWinControl& w, int32_t bar) {
    if (bar != SB_HORZ && bar != SB_VERT)
        return false;
    // The window manager's frame has no room for them.
    if (w.wmDecorated())
        return false;
    const TScrollBarsState* s = findScrollState(w);
    if (s && s->isControl)
        return false;
    // A negative value means that showing or hiding was not decided explicitly, and then the
    // window's style bits decide.
    if (s && s->bars[bar].show >= 0)
        return s->bars[bar].show != 0;
    return (w.params().style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) != 0;
}

TPoint scrollBarRoom(const TWinControl& w) {
    const int32_t t = barThickness();
    // The vertical bar takes from the width and the horizontal one from the height, hence x for
    // SB_VERT and y for SB_HORZ.
    return {windowBarShown(w, SB_VERT) ? t : 0, windowBarShown(w, SB_HORZ) ? t : 0};
}

// Returns true when the message has been used up by a bar and the window must not process it
// further.
bool scrollBarMessage(TWinControl& w, TMessage& m) {
    const TScrollBarsState* s = findScrollState(w);
    const bool tracking = s && s->trackBar >= 0;
    switch (m.msg) {
    case WM_TIMER:
        if (m.wParam != kScrollTimerId)
            return false;
        repeatTracking(w);
        return true;
    case WM_CAPTURECHANGED:
        // lParam names the window that gains the capture; taking it again for the same window does
        // not end the press. The result is false so that the window sees the message too.
        if (tracking && static_cast<HWND>(m.lParam) != w.handle())
            endTracking(w, false);
        return false;
    case WM_CANCELMODE:
        if (tracking)
            endTracking(w, true);
        return false;
    default:
        break;
    }
    if (m.msg < WM_MOUSEFIRST || m.msg > WM_MOUSELAST || m.msg == WM_MOUSEWHEEL)
        return false;
    const TPoint p = pointFromLParam(m.lParam);
    // While a press lasts, all mouse messages that reach this point are swallowed, those of other
    // buttons included.
    if (tracking) {
        if (m.msg == WM_MOUSEMOVE)
            moveTracking(w, p);
        else if (m.msg == WM_LBUTTONUP)
            endTracking(w, true);
        return true;
    }
    int32_t bar = -1;
    if (s && s->isControl)
        bar = SB_CTL;
    else if (barRect(w, SB_VERT).contains(p))
        bar = SB_VERT;
    else if (barRect(w, SB_HORZ).contains(p))
        bar = SB_HORZ;
    else if (!windowBarShown(w, SB_VERT) || !windowBarShown(w, SB_HORZ))
        return false;
    else {
        const TRect c = w.clientRect();
        const int32_t t = barThickness();
        // The corner between two bars belongs to neither.
        return TRect{c.right, c.bottom, c.right + t, c.bottom + t}.contains(p);
    }
    // A double click counts as a further press, so quick clicks on an arrow each scroll one step.
    if (m.msg == WM_LBUTTONDOWN || m.msg == WM_LBUTTONDBLCLK)
        return pressBar(w, bar, p);
    // Other input over a scroll bar control is the control's (its mouse events); over a
    // window's own bars it is nobody's, as the window's client area is elsewhere.
    return bar != SB_CTL;
}

// ---- painting

void paintScrollBar(gfx::DC& dc, const TRect& r, bool vertical, bool active, const ScrollBarData& d,
                    ScrollPart pressed, bool thumbTracking) {
    // Draws one bar into r. It keeps no state, so the pressed part and the drag are passed in by
    // the callers.
    if (r.isEmpty())
        return;
    auto fill = [&](const TRect& box, int32_t colour) {
        if (!box.isEmpty())
            dc.fillRect(box, gfx::Brush::solid(colour));
    };
    const BarLayout l = layoutBar(r, vertical, active, d, thumbTracking ? d.trackPos : d.pos);
    fill(l.track(), kTrackColour);
    // Shades the track from its end up to the thumb on the pressed side, so the shaded part
    // shrinks as the thumb approaches the pointer.
    if (pressed == ScrollPart::PageUp || pressed == ScrollPart::PageDown) {
        const TRect t = l.track();
        const TRect th = l.thumb();
        if (pressed == ScrollPart::PageUp)
            fill(vertical ? TRect{t.left, t.top, t.right, th.top}
                          : TRect{t.left, t.top, th.left, t.bottom},
                 kArrowColour);
        else
            fill(vertical ? TRect{t.left, th.bottom, t.right, t.bottom}
                          : TRect{th.right, t.top, t.right, t.bottom},
                 kArrowColour);
    }
    fill(l.thumb(), pressed == ScrollPart::Thumb ? kPressedColour : kThumbColour);
    // The arrows: a box with a triangle of 4 rows pointing away from the track.
    const int32_t glyph = active ? kGlyphColour : kDisabledGlyphColour;
    for (int i = 0; i < 2; ++i) {
        const TRect a = i == 0 ? l.arrow1() : l.arrow2();
        const bool down = pressed == (i == 0 ? ScrollPart::ArrowUp : ScrollPart::ArrowDown);
        fill(a, down ? kPressedColour : kArrowColour);
        // The triangle's widest row is 7 pixels (3 on either side of the centre), so smaller boxes
        // stay without a glyph.
        if (a.width() < 7 || a.height() < 7)
            continue;
        const int32_t cx = a.left + a.width() / 2;
        const int32_t cy = a.top + a.height() / 2;
        for (int32_t k = 0; k < 4; ++k) {
            // Row k from the tip.
            const int32_t half = k;
            if (vertical) {
                // For the first arrow the rows run down from the tip at cy - 2 to cy + 1; for the
                // second they run up from the tip at cy + 1. Their widths are 1, 3, 5 and 7.
                const int32_t y = i == 0 ? cy - 2 + k : cy + 1 - k;
                fill({cx - half, y, cx + half + 1, y + 1}, glyph);
            } else {
                const int32_t x = i == 0 ? cx - 2 + k : cx + 1 - k;
                fill({x, cy - half, x + 1, cy + half + 1}, glyph);
            }
        }
    }
}

void paintWindowScrollBars(const TWinControl& w, gfx::DC& dc, TPoint clientOrigin) {
    const bool v = windowBarShown(w, SB_VERT);
    const bool h = windowBarShown(w, SB_HORZ);
    if (!v && !h)
        return;
    const TScrollBarsState* s = findScrollState(w);
    // Default data for a window whose style asks for bars but which has no scroll state yet.
    const ScrollBarData none;
    for (const int32_t bar : {SB_HORZ, SB_VERT}) {
        TRect r = barRect(w, bar);
        if (r.isEmpty())
            continue;
        r.offset(clientOrigin.x, clientOrigin.y);
        const ScrollBarData& d = s ? s->bars[bar] : none;
        ScrollPart pressed = ScrollPart::None;
        bool thumb = false;
        if (s && s->trackBar == bar) {
            thumb = s->part == ScrollPart::Thumb;
            // Hit testing stays in client coordinates like the stored pointer; just the painted
            // rectangle is moved by clientOrigin.
            const BarLayout l = layoutOf(w, *s, bar);
            // A dragged thumb looks pressed wherever the pointer is; arrows and track just while
            // the pointer is over them.
            if (thumb || hitPart(l, s->pointer) == s->part)
                pressed = s->part;
        }
        paintScrollBar(dc, r, bar == SB_VERT, barActive(w, d), d, pressed, thumb);
    }
    if (v && h) {
        const TRect c = w.clientRect();
        const int32_t t = barThickness();
        dc.fillRect(Bounds(clientOrigin.x + c.right, clientOrigin.y + c.bottom, t, t),
                    gfx::Brush::solid(kCornerColour));
    }
}

// ---- the window functions

namespace {

// Null without an application, for an unknown handle, or when the kind of bar does not fit the
// window. The functions below treat null as failure.
TWinControl* barWindow(HWND hwnd, int32_t bar) {
    TWinControl* w = hasApplication() ? application().findControl(hwnd) : nullptr;
    return w && validBar(*w, bar) ? w : nullptr;
}

// The window's own bar appeared or went: the client area changed.
void barShownChanged(TWinControl& w) {
    auto& app = application();
    const TRect c = w.clientRect();
    // The outer size is the same, but the room inside has changed, so the window is told its new
    // client size and can lay itself out again.
    app.sendMessage(w.handle(), WM_SIZE, SIZE_RESTORED, makeLParam(c.width(), c.height()));
    if (app.findControl(w.handle()) == &w)
        w.invalidate();
}

void setShown(TWinControl& w, int32_t bar, bool show, bool& changed) {
    if (bar != SB_HORZ && bar != SB_VERT)
        return;
    const bool was = windowBarShown(w, bar);
    scrollState(w).bars[bar].show = show ? 1 : 0;
    // The flag is set and not reset, so one flag can gather the result for both bars and the
    // caller sends a single size message.
    changed = changed || was != show;
}

} // namespace

int32_t setScrollInfo(HWND hwnd, int32_t bar, const TScrollInfo& info, bool redraw) {
    TWinControl* w = barWindow(hwnd, bar);
    if (!w)
        return 0;
    ScrollBarData& d = scrollState(*w).bars[bar];
    // The order matters: the page is limited by the new range, and the position by both.
    if (info.fMask & SIF_RANGE) {
        d.min = info.nMin;
        d.max = std::max(info.nMin, info.nMax);
    }
    if (info.fMask & SIF_PAGE)
        d.page = static_cast<uint32_t>(std::min<int64_t>(info.nPage, int64_t{d.max} - d.min + 1));
    if (info.fMask & SIF_POS)
        d.pos = info.nPos;
    // Runs even when no position was given, because a new range or page may have made the old one
    // unreachable: position 90 becomes 40 when 0 to 99 with page 10 shrinks to 0 to 49.
    d.pos = clampPos(d, d.pos);
    // Copied now, because the size message below runs handlers that may change the data or destroy
    // the window.
    const int32_t pos = d.pos;
    bool changed = false;
    // A window's own bar appears when there is something to scroll and goes when there is not.
    // SIF_DISABLENOSCROLL leaves its visibility alone, and the bar is then drawn inactive.
    if (bar != SB_CTL && (info.fMask & (SIF_RANGE | SIF_PAGE))) {
        if (scrollable(d))
            setShown(*w, bar, true, changed);
        else if (!(info.fMask & SIF_DISABLENOSCROLL))
            setShown(*w, bar, false, changed);
    }
    // A change of visibility already repaints the window, so the bar needs no redraw of its own.
    if (changed)
        barShownChanged(*w);
    else if (redraw)
        redrawBar(*w, bar);
    return pos;
}

// The target is not limited to the valid rows: a line up from row 0 gives -1, and the caller has
// to clamp it. No value means that the code asks for no movement, as with SB_ENDSCROLL. It reads
// the vertical bar.
std::optional<int32_t> rowScrollTarget(HWND hwnd, int32_t code, int32_t top, int32_t page,
                                       int32_t last) {
    switch (code) {
    case SB_LINEUP:
        return top - 1;
    case SB_LINEDOWN:
        return top + 1;
    case SB_PAGEUP:
        return top - page;
    case SB_PAGEDOWN:
        return top + page;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        TScrollInfo si;
        si.fMask = SIF_TRACKPOS;
        if (getScrollInfo(hwnd, SB_VERT, si))
            return si.nTrackPos;
        return std::nullopt;
    }
    case SB_TOP:
        return 0;
    case SB_BOTTOM:
        return last;
    default:
        return std::nullopt;
    }
}

bool getScrollInfo(HWND hwnd, int32_t bar, TScrollInfo& info) {
    TWinControl* w = barWindow(hwnd, bar);
    if (!w)
        return false;
    const TScrollBarsState* s = findScrollState(*w);
    const ScrollBarData none;
    // Asking does not create state: a window without any answers with the defaults. Just the
    // fields named in the mask are written.
    const ScrollBarData& d = s ? s->bars[bar] : none;
    if (info.fMask & SIF_RANGE) {
        info.nMin = d.min;
        info.nMax = d.max;
    }
    if (info.fMask & SIF_PAGE)
        info.nPage = d.page;
    if (info.fMask & SIF_POS)
        info.nPos = d.pos;
    // Outside a thumb drag of this bar the tracked position is the position itself.
    if (info.fMask & SIF_TRACKPOS)
        info.nTrackPos =
            s && s->trackBar == bar && s->part == ScrollPart::Thumb ? d.trackPos : d.pos;
    return true;
}

int32_t setScrollPos(HWND hwnd, int32_t bar, int32_t pos, bool redraw) {
    TWinControl* w = barWindow(hwnd, bar);
    if (!w)
        return 0;
    // Read before the change, as the previous position is the result. The new one is clamped by
    // setScrollInfo.
    const int32_t old = scrollState(*w).bars[bar].pos;
    TScrollInfo si;
    si.fMask = SIF_POS;
    si.nPos = pos;
    setScrollInfo(hwnd, bar, si, redraw);
    return old;
}

// 0 is also the answer on failure, so it cannot be told apart from a real position 0.
int32_t getScrollPos(HWND hwnd, int32_t bar) {
    TScrollInfo si;
    si.fMask = SIF_POS;
    return getScrollInfo(hwnd, bar, si) ? si.nPos : 0;
}

bool setScrollRange(HWND hwnd, int32_t bar, int32_t minPos, int32_t maxPos, bool redraw) {
    if (!barWindow(hwnd, bar))
        return false;
    TScrollInfo si;
    si.fMask = SIF_RANGE;
    si.nMin = minPos;
    si.nMax = maxPos;
    setScrollInfo(hwnd, bar, si, redraw);
    return true;
}

// On failure both outputs keep their old values.
bool getScrollRange(HWND hwnd, int32_t bar, int32_t& minPos, int32_t& maxPos) {
    TScrollInfo si;
    si.fMask = SIF_RANGE;
    if (!getScrollInfo(hwnd, bar, si))
        return false;
    minPos = si.nMin;
    maxPos = si.nMax;
    return true;
}

bool showScrollBar(HWND hwnd, int32_t bar, bool show) {
    // SB_BOTH becomes a loop from SB_HORZ to SB_VERT, which works because the two are neighbouring
    // values. Checking the first bar is enough, since both follow the same rule.
    const int32_t first = bar == SB_BOTH ? SB_HORZ : bar;
    const int32_t last = bar == SB_BOTH ? SB_VERT : bar;
    if (first != SB_HORZ && first != SB_VERT)
        return false;
    TWinControl* w = barWindow(hwnd, first);
    if (!w)
        return false;
    bool changed = false;
    for (int32_t b = first; b <= last; ++b)
        setShown(*w, b, show, changed);
    if (changed)
        barShownChanged(*w);
    return true;
}

bool enableScrollBar(HWND hwnd, int32_t bar, uint32_t arrows) {
    const int32_t first = bar == SB_BOTH ? SB_HORZ : bar;
    const int32_t last = bar == SB_BOTH ? SB_VERT : bar;
    TWinControl* w = barWindow(hwnd, first);
    if (!w)
        return false;
    for (int32_t b = first; b <= last; ++b) {
        // A bar is enabled or disabled as a whole: any value other than ESB_DISABLE_BOTH enables
        // it.
        scrollState(*w).bars[b].enabled = arrows != ESB_DISABLE_BOTH;
        redrawBar(*w, b);
    }
    return true;
}

bool scrollBarVisible(HWND hwnd, int32_t bar) {
    TWinControl* w = hasApplication() ? application().findControl(hwnd) : nullptr;
    return w && windowBarShown(*w, bar);
}

// ---- TScrollBar

TScrollBar::TScrollBar(TComponent* owner) : TWinControl(owner) {
    TScrollBarsState& s = scrollState(*this);
    // Must be set before any call for SB_CTL, which validBar refuses without it. Creating the
    // state here also lets ctlData and paintWindow use it without a null check.
    s.isControl = true;
    s.bars[SB_CTL] = ScrollBarData{};
    tabStop = true;
    // The press handling above takes and releases the capture itself.
    setControlStyle(controlStyle() & ~(csCaptureMouse | csClickEvents | csDoubleClicks));
    setBounds(0, 0, 121, getSystemMetrics(SM_CYHSCROLL));
}

TScrollBar::~TScrollBar() = default;

namespace {

const ScrollBarData& ctlData(const TScrollBar& b) {
    return findScrollState(b)->bars[SB_CTL];
}

} // namespace

int32_t TScrollBar::min() const {
    return ctlData(*this).min;
}
int32_t TScrollBar::max() const {
    return ctlData(*this).max;
}
int32_t TScrollBar::position() const {
    return ctlData(*this).pos;
}
int32_t TScrollBar::pageSize() const {
    return static_cast<int32_t>(ctlData(*this).page);
}

void TScrollBar::setKind(TScrollBarKind kind) {
    if (kind == kind_)
        return;
    kind_ = kind;
    scrollState(*this).ctlVertical = kind == TScrollBarKind::sbVertical;
    // Width and height change places, so a bar of 121 by 17 becomes 17 by 121 at the same corner.
    setBounds(left(), top(), height(), width());
    invalidate();
}

void TScrollBar::setPageSize(int32_t v) {
    ScrollBarData& d = scrollState(*this).bars[SB_CTL];
    const int64_t range = int64_t{d.max} - d.min + 1;
    d.page = static_cast<uint32_t>(std::clamp<int64_t>(v, 0, range));
    // Passes the current values through again, because a larger page lowers the highest position.
    // This can move the position and raise the change event.
    setParams(d.pos, d.min, d.max);
}

void TScrollBar::setParams(int32_t position, int32_t minValue, int32_t maxValue) {
    // Thrown before anything is stored, so the bar keeps its old values.
    if (maxValue < minValue)
        throw std::invalid_argument("TScrollBar: the maximum is below the minimum");
    ScrollBarData& d = scrollState(*this).bars[SB_CTL];
    const int32_t old = d.pos;
    if (d.min != minValue || d.max != maxValue) {
        d.min = minValue;
        d.max = maxValue;
        const int64_t range = int64_t{d.max} - d.min + 1;
        // A page longer than the new range is cut to it, which keeps the highest position from
        // falling below the minimum.
        d.page = static_cast<uint32_t>(std::min<int64_t>(d.page, range));
    }
    d.pos = clampPos(d, position);
    invalidate();
    // Compares the clamped position, so asking for a value beyond the end while already there
    // raises no event.
    if (d.pos != old)
        change();
}

void TScrollBar::change() {
    onChange.raise(this);
}

void TScrollBar::scroll(TScrollCode code, int32_t& scrollPos) {
    onScroll.raise(this, code, scrollPos);
}

void TScrollBar::doScroll(int32_t code) {
    const ScrollBarData& d = ctlData(*this);
    // 64 bits, so that a step near the limits of the range cannot overflow before the clamp.
    int64_t pos = d.pos;
    switch (code) {
    case SB_LINEUP:
        pos -= smallChange;
        break;
    case SB_LINEDOWN:
        pos += smallChange;
        break;
    case SB_PAGEUP:
        pos -= largeChange;
        break;
    case SB_PAGEDOWN:
        pos += largeChange;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        // The full tracked value, not the 16 bits carried by the message.
        pos = d.trackPos;
        break;
    case SB_TOP:
        pos = d.min;
        break;
    case SB_BOTTOM:
        // The clamp below lowers this to the last reachable position: 90 for 0 to 99 with a page
        // of 10.
        pos = d.max;
        break;
    // Other codes, such as SB_ENDSCROLL, keep the position but still reach the scroll event.
    default:
        break;
    }
    auto scrollPos = clampPos(d, pos);
    const HWND h = handle();
    // The handler receives the position by reference and may change it before it is applied. The
    // cast requires TScrollCode to use the same numbers as the SB_ codes.
    scroll(static_cast<TScrollCode>(code), scrollPos);
    // The handler may have destroyed the bar, and then no member may be touched.
    if (application().findControl(h) != this)
        return;
    setPosition(scrollPos);
}

void TScrollBar::keyDown(uint16_t& key, TShiftState shift) {
    // The inherited handling runs first, and as the key is passed by reference, it can change or
    // clear the key before the switch reads it.
    TWinControl::keyDown(key, shift);
    int32_t code = -1;
    switch (key) {
    case VK_UP:
    case VK_LEFT:
        code = SB_LINEUP;
        break;
    case VK_DOWN:
    case VK_RIGHT:
        code = SB_LINEDOWN;
        break;
    case VK_PRIOR:
        code = SB_PAGEUP;
        break;
    case VK_NEXT:
        code = SB_PAGEDOWN;
        break;
    case VK_HOME:
        code = SB_TOP;
        break;
    case VK_END:
        code = SB_BOTTOM;
        break;
    default:
        return;
    }
    // Marks the key as used.
    key = 0;
    // Keys take the same way as mouse presses, so the parent sees the same messages, with the end
    // message following if the bar still exists.
    if (sendCode(*this, SB_CTL, code))
        sendCode(*this, SB_CTL, SB_ENDSCROLL);
}

void TScrollBar::wndProc(TMessage& m) {
    switch (m.msg) {
    // The notification arrives here from sendCode when there is no parent.
    case CN_HSCROLL:
    case CN_VSCROLL:
        doScroll(loWord(m.wParam));
        return;
    case SBM_SETPOS:
        m.result = setScrollPos(handle(), SB_CTL, static_cast<int32_t>(m.wParam), m.lParam != 0);
        return;
    case SBM_GETPOS:
        m.result = position();
        return;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW:
        // Read before the range changes, because the new range may clamp the position.
        m.result = position();
        setScrollRange(handle(), SB_CTL, static_cast<int32_t>(m.wParam),
                       static_cast<int32_t>(m.lParam), m.msg == SBM_SETRANGEREDRAW);
        return;
    case SBM_GETRANGE:
        // Either pointer may be null, and that end of the range is then skipped.
        if (m.wParam)
            *reinterpret_cast<int32_t*>(m.wParam) = min();
        if (m.lParam)
            *reinterpret_cast<int32_t*>(m.lParam) = max();
        return;
    case SBM_ENABLE_ARROWS:
        m.result = enableScrollBar(handle(), SB_CTL, static_cast<uint32_t>(m.wParam));
        return;
    case SBM_SETSCROLLINFO:
        if (m.lParam)
            m.result = setScrollInfo(
                handle(), SB_CTL, *reinterpret_cast<const TScrollInfo*>(m.lParam), m.wParam != 0);
        return;
    case SBM_GETSCROLLINFO:
        if (m.lParam)
            m.result = getScrollInfo(handle(), SB_CTL, *reinterpret_cast<TScrollInfo*>(m.lParam));
        return;
    default:
        // The bar's own mouse, timer and capture handling comes first; what it does not use up
        // goes to the inherited procedure.
        if (scrollBarMessage(*this, m))
            return;
        break;
    }
    TWinControl::wndProc(m);
}

void TScrollBar::paintWindow(gfx::DC& dc) {
    const TScrollBarsState& s = *findScrollState(*this);
    const ScrollBarData& d = s.bars[SB_CTL];
    ScrollPart pressed = ScrollPart::None;
    const bool thumb = s.trackBar == SB_CTL && s.part == ScrollPart::Thumb;
    // The layout is needed just while something is pressed, to check whether the pointer is still
    // over the held part.
    if (s.trackBar == SB_CTL) {
        const BarLayout l = layoutOf(*this, s, SB_CTL);
        if (thumb || hitPart(l, s.pointer) == s.part)
            pressed = s.part;
    }
    paintScrollBar(dc, clientRect(), s.ctlVertical, barActive(*this, d), d, pressed, thumb);
}

} // namespace qv::plat::ui

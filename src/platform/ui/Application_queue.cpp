/*
 * Decides which message the program handles next. getMessage looks at posted messages, then input,
 * then windows waiting to be painted, and last at due timers; it returns false instead of waiting,
 * and nextTimerDue tells how long a caller may sleep. Paint and timer messages are never stored
 * but made on demand from the update regions and the timer table. Only the posted queue has a
 * lock, because other threads may add to it; the rest is for the main thread alone. sendMessage
 * goes past the queue and delivers at once.
 */
#include "platform/sys/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Application_p.h"
#include "platform/ui/WinControl.h"

#include <algorithm>

namespace qv::plat::ui {

namespace {

bool matches(const TMsg& m, HWND hwnd, uint32_t first, uint32_t last) {
    // Without a window every message passes; with one, messages addressed to no window are left
    // out.
    if (hwnd && m.hwnd != hwnd)
        return false;
    // A range of 0 to 0 stands for all messages; otherwise both ends are included.
    if (first == 0 && last == 0)
        return true;
    return m.message >= first && m.message <= last;
}

bool inRange(uint32_t msg, uint32_t first, uint32_t last) {
    return (first == 0 && last == 0) || (msg >= first && msg <= last);
}

// Whether `due` has come at `now` on the wrapping 32-bit tick count.
bool isDue(uint32_t due, uint32_t now) {
    // The signed difference survives the wrap: due 0xFFFFFFF0 at now 0x10 gives 32, so it is due,
    // though `now` is the smaller number. This holds while the two are less than 2^31 ms apart,
    // about 24 days.
    return static_cast<int32_t>(now - due) >= 0;
}

// The first window of the tree, parents before children, that is showing and has something to
// paint.
TWinControl* firstToPaint(TWinControl* w, HWND hwnd) {
    if (!w->visible())
        return nullptr;
    // A waiting window that is not the one asked for does not end the search; its children are
    // still looked at.
    if (w->updatePending() && (!hwnd || w->handle() == hwnd))
        return w;
    for (int i = 0; i < w->controlCount(); ++i)
        if (auto* c = dynamic_cast<TWinControl*>(w->controls(i)))
            if (TWinControl* found = firstToPaint(c, hwnd))
                return found;
    return nullptr;
}

} // namespace

bool Application::postMessage(HWND hwnd, uint32_t msg, WPARAM wParam, LPARAM lParam) {
    const bool mainThread = std::this_thread::get_id() == d_->mainThread;
    // The window table has no lock, so only the main thread may look into it. A message from
    // another thread for a window that is gone is dropped by getMessage.
    if (mainThread && hwnd && !isWindow(hwnd))
        return false;
    QueuedMsg q;
    q.msg.hwnd = hwnd;
    q.msg.message = msg;
    q.msg.wParam = wParam;
    q.msg.lParam = lParam;
    q.msg.time = tickCount();
    if (mainThread)
        q.msg.pt = d_->cursor;
    {
        std::lock_guard lock(d_->postedMu);
        d_->posted.push_back(std::move(q));
    }
    // The main loop may be asleep in the backend and would not notice the new message. Called
    // after the lock is released, so the woken thread does not have to wait for it.
    if (!mainThread)
        backend_.wake();
    return true;
}

LRESULT Application::sendMessage(HWND hwnd, uint32_t msg, WPARAM wParam, LPARAM lParam) {
    TMessage m{msg, wParam, lParam, 0};
    const LRESULT r = deliver(hwnd, m);
    releaseCanvases();
    return r;
}

bool Application::getMessage(TMsg& out, HWND hwnd, uint32_t first, uint32_t last, bool remove) {
    // Posted messages first.
    {
        std::lock_guard lock(d_->postedMu);
        auto& p = d_->posted;
        for (auto it = p.begin(); it != p.end();) {
            // Messages for windows that no longer exist are removed even when the caller only
            // peeks.
            if (it->msg.hwnd && !isWindow(it->msg.hwnd)) {
                it = p.erase(it);
                continue;
            }
            if (matches(it->msg, hwnd, first, last)) {
                out = it->msg;
                if (remove)
                    p.erase(it);
                return true;
            }
            ++it;
        }
    }
    // Then input, given its window now.
    auto& in = d_->input;
    for (auto it = in.begin(); it != in.end();) {
        TMsg m;
        // Input that finds no window is taken out only by a removing call, whatever the filter
        // asks for. `it` is used again after inputWithoutWindow, so that call must not change the
        // input queue.
        if (!resolveInput(*it, m)) {
            if (remove) {
                const QueuedMsg gone = std::move(*it);
                it = in.erase(it);
                inputWithoutWindow(gone);
            } else {
                ++it;
            }
            continue;
        }
        if (matches(m, hwnd, first, last)) {
            if (!remove) {
                out = m;
                return true;
            }
            d_->keyText = std::move(it->text);
            it = in.erase(it);
            // Comes before the discard test, so a button release that is then dropped has still
            // been passed to inputRetrieved.
            inputRetrieved(m);
            if (discarded(m))
                continue;
            out = m;
            return true;
        }
        ++it;
    }
    // Then painting, parents before their children.
    if (inRange(WM_PAINT, first, last)) {
        for (TWinControl* top : d_->topLevels) {
            if (!top->showing())
                continue;
            if (TWinControl* w = firstToPaint(top, hwnd)) {
                // Nothing is taken off here, even with `remove`: the window is reported again
                // until its update region is cleared by painting.
                out = TMsg{w->handle(), WM_PAINT, 0, 0, tickCount(), d_->cursor};
                return true;
            }
        }
        // All painting is done, so what was drawn goes to the screen in one go. A call for a
        // single window does not flush, as others may still be waiting.
        if (remove && !hwnd)
            flushPresents();
    }
    // Then the timer that has been due longest.
    if (inRange(WM_TIMER, first, last)) {
        const uint32_t now = tickCount();
        TimerRec* best = nullptr;
        for (TimerRec& t : d_->timers) {
            if ((hwnd && t.hwnd != hwnd) || !isDue(t.due, now))
                continue;
            // The earliest due time wins, compared by signed difference because of the wrap. On a
            // tie the timer set first goes first.
            if (!best || static_cast<int32_t>(t.due - best->due) < 0 ||
                (t.due == best->due && t.seq < best->seq))
                best = &t;
        }
        if (best && !d_->readingBeforeTimer) {
            // Input that has reached the backend goes before a timer, as it does when the loop
            // waits for it: a timer whose handler takes longer than its interval would otherwise
            // be due again at every turn of the loop, and the input would never be read.
            d_->readingBeforeTimer = true;
            // Resets the flag on every way out, also by an exception. While it is set, the nested
            // getMessage does not poll again and hands out the timer if nothing else has come in.
            struct Done {
                bool& flag;
                ~Done() { flag = false; }
            } done{d_->readingBeforeTimer};
            backend_.pollEvents();
            return getMessage(out, hwnd, first, last, remove);
        }
        if (best) {
            out = TMsg{best->hwnd, WM_TIMER, best->id, 0, now, d_->cursor};
            // Counted from now, not from the old due time, so missed ticks are not made up: a 10
            // ms timer due at 100 and fetched at 145 is next due at 155.
            if (remove)
                best->due = now + best->interval;
            return true;
        }
    }
    return false;
}

bool Application::peekMessage(TMsg& out, HWND hwnd, uint32_t first, uint32_t last, bool remove) {
    const bool found = getMessage(out, hwnd, first, last, remove);
    // The text is for the key-down the main loop is handling; after a peek translateMessage finds
    // none.
    if (found && remove)
        d_->keyText.clear();
    return found;
}

// Looks only at posted messages and input, never at painting or timers. The filter runs with
// postedMu held for posted messages, so it must not post, peek or remove messages itself: the
// mutex is not recursive.
bool Application::peekMessage(TMsg& out, const std::function<bool(const TMsg&)>& filter,
                              bool remove) {
    {
        std::lock_guard lock(d_->postedMu);
        auto& p = d_->posted;
        for (auto it = p.begin(); it != p.end(); ++it)
            if ((!it->msg.hwnd || isWindow(it->msg.hwnd)) && filter(it->msg)) {
                out = it->msg;
                if (remove)
                    p.erase(it);
                return true;
            }
    }
    auto& in = d_->input;
    for (auto it = in.begin(); it != in.end(); ++it) {
        TMsg m;
        if (resolveInput(*it, m) && filter(m)) {
            out = m;
            if (remove) {
                in.erase(it);
                inputRetrieved(out);
            }
            return true;
        }
    }
    return false;
}

void Application::discardButtonUp(HWND hwnd) {
    d_->discardUpHwnd = hwnd;
}

bool Application::discarded(const TMsg& m) {
    const HWND w = d_->discardUpHwnd;
    if (w == 0)
        return false;
    // The first left release ends the wait, but it is dropped only if it goes to the window named;
    // one for another window is let through.
    if (m.message == WM_LBUTTONUP) {
        d_->discardUpHwnd = 0;
        return m.hwnd == w;
    }
    // A new press means the awaited release is not coming, and the release that belongs to this
    // press must not be swallowed.
    if (m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONDBLCLK ||
        m.message == WM_RBUTTONDOWN || m.message == WM_RBUTTONDBLCLK ||
        m.message == WM_MBUTTONDOWN || m.message == WM_MBUTTONDBLCLK)
        d_->discardUpHwnd = 0;
    return false;
}

int Application::removeMessages(const std::function<bool(const TMsg&)>& filter) {
    std::size_t n = 0;
    {
        std::lock_guard lock(d_->postedMu);
        auto& p = d_->posted;
        const auto before = p.size();
        p.erase(
            std::remove_if(p.begin(), p.end(), [&](const QueuedMsg& q) { return filter(q.msg); }),
            p.end());
        n += before - p.size();
    }
    auto& in = d_->input;
    const auto before = in.size();
    in.erase(std::remove_if(in.begin(), in.end(),
                            [&](const QueuedMsg& q) {
                                TMsg m;
                                // Input that has no window at the moment stays queued. What is
                                // removed here does not go through inputRetrieved.
                                return resolveInput(q, m) && filter(m);
                            }),
             in.end());
    n += before - in.size();
    return static_cast<int>(n);
}

// ---- timers

bool Application::setTimer(HWND hwnd, uintptr_t id, uint32_t ms) {
    if (!isWindow(hwnd))
        return false;
    const uint32_t interval = std::max(ms, USER_TIMER_MINIMUM);
    const uint32_t due = tickCount() + interval;
    // Window and id together name a timer. Setting it again restarts it with the new interval and
    // puts it behind others due at the same time.
    for (TimerRec& t : d_->timers)
        if (t.hwnd == hwnd && t.id == id) {
            t.interval = interval;
            t.due = due;
            t.seq = ++d_->timerSeq;
            return true;
        }
    d_->timers.push_back(TimerRec{hwnd, id, interval, due, ++d_->timerSeq});
    return true;
}

bool Application::killTimer(HWND hwnd, uintptr_t id) {
    auto& t = d_->timers;
    auto it = std::find_if(t.begin(), t.end(),
                           [&](const TimerRec& r) { return r.hwnd == hwnd && r.id == id; });
    if (it == t.end())
        return false;
    // This also stops a timer that is already due, as its message is made only when getMessage
    // fetches it.
    t.erase(it);
    return true;
}

std::optional<uint32_t> Application::nextTimerDue() const {
    if (d_->timers.empty())
        return std::nullopt;
    const uint32_t now = tickCount();
    uint32_t best = UINT32_MAX;
    for (const TimerRec& t : d_->timers) {
        // Signed, so an overdue timer gives a negative number and counts as 0, meaning no wait at
        // all. No value means there is no timer to wait for.
        const auto left = static_cast<int32_t>(t.due - now);
        best = std::min(best, left <= 0 ? 0u : static_cast<uint32_t>(left));
    }
    return best;
}

} // namespace qv::plat::ui

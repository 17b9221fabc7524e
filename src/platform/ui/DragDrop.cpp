/*
 * Runs a single drag as a small state machine: begin puts it in Waiting, start turns it into
 * Dragging, and finish or forget brings it back to None. Messages come in through filter, which
 * turns pointer moves into moveTo and a left button release into finish; the TControl members at
 * the end pass requests in and raise the events. Handlers can re-enter the controller, so code
 * that must go on after one compares serial_ with a saved value first. Freed controls arrive
 * through controlDestroyed, which clears the pointers held to them.
 */
#include "platform/ui/DragDrop_p.h"

#include "platform/ui/Application.h"
#include "platform/ui/Control.h"

#include <algorithm>
#include <cstdlib>

namespace qv::plat::ui {

// Registers the address of the caller's pointer, not its value, so controlDestroyed can null it
// from outside. The pointer must outlive the Watch: declare it first in the same scope.
DragController::Watch::Watch(DragController& c, TControl*& p) : c_(c), p_(&p) {
    c_.watched_.push_back(p_);
}

DragController::Watch::~Watch() {
    auto& w = c_.watched_;
    // Searches from the back, where the newest entry is. std::next(it).base() is the forward
    // iterator to the element found: a match at index 2 of 3 erases index 2.
    if (auto it = std::find(w.rbegin(), w.rend(), p_); it != w.rend())
        w.erase(std::next(it).base());
}

// Raises no event. The serial_ step is what tells a caller further up the stack that its drag is
// gone.
void DragController::forget() {
    state_ = State::None;
    source_ = nullptr;
    target_ = nullptr;
    accepted_ = false;
    ++serial_;
}

void DragController::begin(TControl* source, TPoint from, bool immediate, int32_t threshold) {
    // A drag already under way is cancelled first, so its source still hears onEndDrag; one that
    // only waits is dropped silently by forget.
    if (state_ == State::Dragging)
        finish(false);
    forget();
    source_ = source;
    from_ = from;
    last_ = from;
    // Zero is kept, and then the first move with the button held starts the drag.
    threshold_ = threshold < 0 ? kDragThreshold : threshold;
    state_ = State::Waiting;
    if (!immediate)
        return;
    const uint64_t s = serial_;
    start();
    // start adds exactly one to serial_. With 5 saved, 6 means the drag still stands; if a handler
    // ended it, forget has made it 7 and the move is skipped.
    if (serial_ == s + 1 && state_ == State::Dragging)
        moveTo(app_.cursorPos());
}

void DragController::end(const TControl* source, bool drop) {
    if (source_ != source)
        return;
    if (state_ == State::Dragging)
        finish(drop);
    else
        forget();
}

// Works on a local copy of source_, because a handler may clear the member. A changed serial_ also
// covers a source freed meanwhile, so src is not touched after that. Callers must make the same
// check after doStartDrag.
void DragController::start() {
    TControl* src = source_;
    state_ = State::Dragging;
    const uint64_t s = ++serial_;
    // The source's own handling of the press (its click, its capture, a selection it tracks)
    // ends here; the drag takes the pointer.
    ownCapture_ = true;
    // This can make the source give up its capture; ownCapture_ keeps captureChanged from taking
    // that as a cancel.
    src->perform(WM_CANCELMODE);
    if (serial_ == s)
        app_.setCaptureControl(src);
    ownCapture_ = false;
    if (serial_ != s)
        return;
    app_.cancelHint();
    src->doStartDrag();
}

bool DragController::ask(TControl* target, TDragState state, TPoint screen, bool& accept) {
    const uint64_t s = serial_;
    const TPoint p = target->screenToClient(screen);
    accept = false;
    target->dragOver(source_, p.x, p.y, state, accept);
    // Freeing just the target clears target_ without changing serial_, so both are compared. On
    // false the caller must discard the answer.
    return serial_ == s && state_ == State::Dragging && target_ == target;
}

// Sends dsDragMove while the target stays the same; otherwise dsDragLeave to the old one, then
// dsDragEnter to the new one. The position goes into last_ first, since finish drops there.
void DragController::moveTo(TPoint screen) {
    last_ = screen;
    const uint64_t s = serial_;
    TControl* under = app_.controlAtScreen(screen);
    if (under == target_) {
        if (!target_) {
            app_.updateCursor();
            return;
        }
        bool accept = false;
        if (ask(target_, TDragState::dsDragMove, screen, accept))
            accepted_ = accept;
    } else {
        if (TControl* old = target_) {
            // Cleared before the call, so a drag ended from inside the leave handler does not send
            // this control a second dsDragLeave.
            target_ = nullptr;
            accepted_ = false;
            bool ignored = false;
            const TPoint p = old->screenToClient(screen);
            old->dragOver(source_, p.x, p.y, TDragState::dsDragLeave, ignored);
            if (serial_ != s || state_ != State::Dragging)
                return;
            // The handler may have freed or moved what lies under the pointer.
            under = app_.controlAtScreen(screen);
        }
        // Must be set before ask, which compares target_ with the control it asked.
        target_ = under;
        bool accept = false;
        if (target_ && ask(target_, TDragState::dsDragEnter, screen, accept))
            accepted_ = accept;
    }
    if (serial_ == s && state_ == State::Dragging)
        app_.updateCursor();
}

// Copies what it needs and resets the state before any handler runs, so a handler may begin a new
// drag. The order is dsDragLeave, then onDragDrop if the drop was taken, then onEndDrag.
void DragController::finish(bool drop) {
    TControl* src = source_;
    TControl* tgt = target_;
    const bool taken = drop && accepted_ && tgt;
    const TPoint at = last_;
    forget();
    // From here src and tgt turn null if a handler frees their control, which is why they are
    // tested again before each later use.
    const Watch ws(*this, src);
    const Watch wt(*this, tgt);
    ownCapture_ = true;
    if (src && app_.captureControl() == src)
        app_.releaseCapture();
    ownCapture_ = false;
    app_.updateCursor();
    TPoint local;
    if (tgt) {
        local = tgt->screenToClient(at);
        bool ignored = false;
        tgt->dragOver(src, local.x, local.y, TDragState::dsDragLeave, ignored);
    }
    // Tested after dsDragLeave: if that handler freed either control, there is no drop.
    const bool dropped = taken && tgt && src;
    if (dropped)
        tgt->dragDrop(src, local.x, local.y);
    if (src) {
        // A target freed by its own onDragDrop is reported to the source as null with 0, 0.
        if (dropped && tgt)
            src->doEndDrag(tgt, local.x, local.y);
        else
            src->doEndDrag(nullptr, 0, 0);
    }
}

bool DragController::filter(const TMsg& msg) {
    if (cursorStale_) {
        cursorStale_ = false;
        app_.updateCursor();
    }
    if (state_ == State::None)
        return false;
    const uint32_t m = msg.message;
    // The wheel is left out, so it is dispatched as usual during a drag.
    const bool pointer = m >= WM_MOUSEFIRST && m <= WM_MOUSELAST && m != WM_MOUSEWHEEL;
    if (state_ == State::Waiting) {
        if (!pointer)
            return false;
        if (m == WM_MOUSEMOVE && (msg.wParam & MK_LBUTTON)) {
            // Both axes must be under the threshold to keep waiting. With 5 and a press at (100,
            // 100), (104, 104) still waits and (105, 100) starts the drag.
            if (std::abs(msg.pt.x - from_.x) < threshold_ &&
                std::abs(msg.pt.y - from_.y) < threshold_)
                return false;
            const uint64_t s = serial_;
            start();
            if (serial_ == s + 1 && state_ == State::Dragging)
                moveTo(msg.pt);
            return true;
        }
        // Released (or another button pressed) before the pointer moved far enough: the press
        // was an ordinary one.
        forget();
        return false;
    }
    if (pointer) {
        if (m == WM_MOUSEMOVE && !(msg.wParam & MK_LBUTTON)) {
            // The release never reached us (another program took the pointer).
            finish(false);
        } else if (m == WM_MOUSEMOVE) {
            moveTo(msg.pt);
        } else if (m == WM_LBUTTONUP) {
            const uint64_t s = serial_;
            // Asks about the release point itself if the last move ended elsewhere. That handler
            // may end the drag, hence the check before finish.
            if (msg.pt != last_)
                moveTo(msg.pt);
            if (serial_ == s && state_ == State::Dragging)
                finish(true);
        }
        return true;
    }
    if ((m == WM_KEYDOWN || m == WM_SYSKEYDOWN) && (msg.wParam & 0xFF) == VK_ESCAPE) {
        finish(false);
        return true;
    }
    return false;
}

// Losing the target leaves the drag running with nothing accepted until a later move finds
// another. Losing the source ends it through forget, as finish would call into the control being
// freed.
void DragController::controlDestroyed(TControl* control) {
    for (TControl** p : watched_)
        if (*p == control)
            *p = nullptr;
    if (control == target_) {
        target_ = nullptr;
        accepted_ = false;
        cursorStale_ = true;
    }
    if (control == source_) {
        // The capture went with the control; the drag ends without a word to anyone.
        forget();
        cursorStale_ = true;
    }
}

void DragController::captureChanged() {
    if (!ownCapture_ && state_ == State::Dragging)
        finish(false);
}

std::optional<TCursor> DragController::cursor() const {
    // A waiting drag shows no cursor of its own either, as the press may still turn out to be a
    // click.
    if (state_ != State::Dragging)
        return std::nullopt;
    return accepted_ ? crDrag : crNoDrop;
}

// ---- the control's side

void TControl::beginDrag(bool immediate, int32_t threshold) {
    if (hasApplication())
        application().drag().begin(this, application().cursorPos(), immediate, threshold);
}

void TControl::endDrag(bool drop) {
    if (hasApplication())
        application().drag().end(this, drop);
}

// False while the drag is still waiting for the threshold.
bool TControl::dragging() const {
    return hasApplication() && application().drag().dragging(this);
}

void TControl::doStartDrag() {
    onStartDrag.raise(this);
}

void TControl::dragOver(TObject* source, int32_t x, int32_t y, TDragState state, bool& accept) {
    // Presets the answer from whether a handler is attached, overriding the false set in ask, so a
    // handler that leaves accept alone takes the drop.
    accept = static_cast<bool>(onDragOver);
    onDragOver.raise(this, source, x, y, state, accept);
}

void TControl::dragDrop(TObject* source, int32_t x, int32_t y) {
    onDragDrop.raise(this, source, x, y);
}

void TControl::doEndDrag(TObject* target, int32_t x, int32_t y) {
    onEndDrag.raise(this, target, x, y);
}

} // namespace qv::plat::ui

/*
 * Implements the windowed control from registration to destruction, covering children, focus,
 * layout, messages and painting. Children live in two z-ordered lists, one for graphic and one for
 * windowed controls, with a separate list for Tab order. Messages enter at wndProc, which runs the
 * key, dialog-key, mouse and paint helpers first and hands what they leave over to TControl. A
 * control without a parent also owns a native window and a backing store, made on first showing
 * and resized by syncNative. Changes of tree, bounds or visibility are reported to the
 * application, which does the invalidating, while sizes travel through WM_SIZE to realign.
 */
#include "platform/ui/WinControl.h"

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Region.h"
#include "platform/ui/Application.h"
#include "platform/ui/Colors.h"
#include "platform/ui/ControlCanvas_p.h"
#include "platform/ui/Form.h"
#include "platform/ui/ScrollBar_p.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace qv::plat::ui {

namespace {

// Builds the shift state of a key event from two sources. Shift and Ctrl are read from the
// application's key state, where a negative value means down, and Alt from bit 29 of the message's
// key data. With neither Shift nor Ctrl down, key data of 0x20000000 gives ssAlt alone.
TShiftState keyDataToShiftState(LPARAM keyData) {
    TShiftState s = 0;
    auto& app = application();
    if (app.getKeyState(VK_SHIFT) < 0)
        s |= ssShift;
    if (app.getKeyState(VK_CONTROL) < 0)
        s |= ssCtrl;
    if (static_cast<uintptr_t>(keyData) & (uintptr_t{1} << 29))
        s |= ssAlt;
    return s;
}

} // namespace

// Registers every windowed control, child or top-level, so messages can be addressed to it at
// once. The native window is a separate matter and waits for ensureNative.
TWinControl::TWinControl(TComponent* owner) : TControl(owner) {
    handle_ = application().registerWindow(this);
}

TWinControl::~TWinControl() {
    // Marked before the children go, because removeChild and realign test this flag and then skip
    // repainting and layout on a control that is being torn down.
    markDestroying();
    // Controls placed on this one go with it, the topmost first.
    while (!windows_.empty())
        delete windows_.back();
    while (!graphics_.empty())
        delete graphics_.back();
    if (hasApplication())
        application().windowDestroyed(this);
    // A canvas of a control that has since moved to another form may still draw on this store.
    freeStore();
    handle_ = 0;
}

// The application is told while the store still exists, because it is handed the pointer. The
// region waiting to be presented is in store coordinates, so it goes together with the store.
void TWinControl::freeStore() {
    if (backing_ && hasApplication())
        application().storeFreed(backing_.get());
    backing_.reset();
    present_.reset();
}

int TWinControl::controlCount() const {
    return static_cast<int>(graphics_.size() + windows_.size());
}

// One index runs over both lists, graphic controls first. With two graphic and three windowed
// children, index 3 is windows_[1]; a negative index, or 5 and above, throws.
TControl* TWinControl::controls(int index) const {
    if (index < 0 || index >= controlCount())
        throw std::out_of_range("TWinControl::controls: index out of range");
    const auto i = static_cast<std::size_t>(index);
    if (i < graphics_.size())
        return graphics_[i];
    return windows_[i - graphics_.size()];
}

// Climbs from the control towards its top-level parent until it meets this one. A null control
// gives false.
bool TWinControl::containsControl(const TControl* control) const {
    for (const TControl* c = control; c; c = c->parent())
        if (c == this)
            return true;
    return false;
}

// Both lists are stored bottom to top, so walking them backwards finds the topmost hit first.
// Windowed children, when asked for, are tried before graphic ones because they lie above them.
// The point is in the same client coordinates as the children's bounds.
TControl* TWinControl::controlAtPos(TPoint p, bool allowDisabled, bool allowWinControls) const {
    auto hit = [&](const TControl* c) {
        return c->visible() && (allowDisabled || c->enabled()) && c->boundsRect().contains(p);
    };
    if (allowWinControls)
        for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
            if (hit(*it))
                return *it;
    for (auto it = graphics_.rbegin(); it != graphics_.rend(); ++it)
        if (hit(*it))
            return *it;
    return nullptr;
}

// Puts the control at the top of its group, and a windowed one also last in the Tab order. The
// parent link is set before the repaint is requested, so the invalidation sees the control in its
// new place.
void TWinControl::insertChild(TControl* control) {
    if (auto* w = dynamic_cast<TWinControl*>(control)) {
        if (w->native_) {
            // A top-level window becomes a child: its native window goes.
            auto& app = application();
            app.topLevelShown(w, false);
            app.backend().destroyWindow(w->native_);
            w->native_ = 0;
            w->nativeShown_ = false;
            // As a child the control is drawn into the store of its new top-level window, so its
            // own store has no further use.
            w->freeStore();
        }
        windows_.push_back(w);
        tabList_.push_back(w);
    } else {
        graphics_.push_back(control);
    }
    control->parent_ = this;
    auto& app = application();
    app.geometryChanged();
    if (control->visible())
        control->invalidate();
}

// Takes the control out of the lists, then tells the application, then cuts the parent link. A
// control found in neither list is left untouched, its parent link included.
void TWinControl::removeChild(TControl* control) {
    auto& g = graphics_;
    auto& w = windows_;
    if (auto it = std::find(g.begin(), g.end(), control); it != g.end())
        g.erase(it);
    else if (auto wit = std::find(w.begin(), w.end(), control); wit != w.end())
        w.erase(wit);
    else
        return;
    std::erase(tabList_, control);
    if (hasApplication()) {
        auto& app = application();
        // A control in its own destructor is not reported here; one that merely leaves this parent
        // is.
        if (!control->destroying())
            app.controlRemoved(control);
        app.geometryChanged();
        if (control->visible() && !destroying()) {
            const TRect r = control->boundsRect();
            app.invalidateExposed(this, r);
        }
    }
    // Cleared after the application calls above, which therefore still find the control linked to
    // its old parent.
    control->parent_ = nullptr;
    // An aligned child had taken a strip of the client area, which the remaining children now
    // share out again. A child with alNone took none.
    if (control->align() != TAlign::alNone && !destroying())
        realign();
}

bool TWinControl::updatePending() const {
    return update_ && !update_->empty();
}

// ---- focus

bool TWinControl::canFocus() const {
    // Without a form the answer comes from the control's own state and its top-level window. With
    // one, the form is checked first and then each control from this one up to it, so one hidden
    // or disabled panel in between is enough to refuse.
    const TCustomForm* form = getParentForm(this);
    if (!form)
        return showing() && enabled();
    if (!form->visible() || !form->enabled())
        return false;
    for (const TControl* c = this; c && c != form; c = c->parent())
        if (!c->visible() || !c->enabled())
            return false;
    return true;
}

bool TWinControl::focused() const {
    return hasApplication() && application().getFocus() == handle_;
}

// A control on a form leaves the decision to the form's focusControl. The check and the exception
// here serve controls that have no form.
void TWinControl::setFocus() {
    if (TCustomForm* form = getParentForm(this)) {
        form->focusControl(this);
        return;
    }
    if (!canFocus())
        throw std::logic_error("Cannot focus a disabled or invisible window");
    application().setFocus(handle_);
}

int TWinControl::tabOrder() const {
    if (!parent())
        return -1;
    const auto& list = parent()->tabList_;
    const auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// The place is counted in the list after this control has been taken out. With A, B, C, D, moving
// A to 2 first leaves B, C, D and then gives B, C, A, D. An order of 9 exceeds the remaining three
// and puts A last.
void TWinControl::setTabOrder(int order) {
    if (!parent())
        return;
    auto& list = parent()->tabList_;
    const auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end())
        return;
    list.erase(it);
    const auto place = order < 0 || static_cast<std::size_t>(order) > list.size()
                           ? list.size()
                           : static_cast<std::size_t>(order);
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(place), this);
}

// Walks depth first and appends without clearing the list. If A holds A1 and is followed by B, the
// result is A, A1, B.
void TWinControl::getTabOrderList(std::vector<TWinControl*>& list) const {
    for (TWinControl* c : tabList_) {
        list.push_back(c);
        c->getTabOrderList(list);
    }
}

// Flattens everything on this control into Tab order and walks it as a ring from the current
// control. The checks filter candidates during the walk, so skipped controls still hold their
// place in the ring.
TWinControl* TWinControl::findNextControl(const TWinControl* current, bool goForward,
                                          bool checkTabStop, bool checkParent) const {
    std::vector<TWinControl*> list;
    getTabOrderList(list);
    const auto n = static_cast<std::ptrdiff_t>(list.size());
    if (n == 0)
        return nullptr;
    const auto found = std::find(list.begin(), list.end(), current);
    // Without a current control the walk starts before the first (after the last going back).
    std::ptrdiff_t i = found != list.end() ? found - list.begin() : (goForward ? n - 1 : 0);
    // With a current control the walk ends on coming back to it, so it is not returned itself: of
    // four entries, starting at 2, it tries 3, 0 and 1. A start of -1 matches no index, so all n
    // entries are tried.
    const std::ptrdiff_t start = found != list.end() ? i : -1;
    for (std::ptrdiff_t step = 0; step < n; ++step) {
        i = goForward ? (i + 1) % n : (i + n - 1) % n;
        if (i == start)
            break;
        TWinControl* c = list[static_cast<std::size_t>(i)];
        if ((!checkTabStop || c->tabStop) && (!checkParent || c->parent() == this) && c->canFocus())
            return c;
    }
    return nullptr;
}

// Controls nested deeper than the direct children count too. When none qualifies, the focus stays
// where it is.
void TWinControl::selectNext(const TWinControl* current, bool goForward, bool checkTabStop) {
    if (TWinControl* next = findNextControl(current, goForward, checkTabStop, false))
        next->setFocus();
}

void TWinControl::doEnter() {
    onEnter.raise(this);
}

void TWinControl::doExit() {
    onExit.raise(this);
}

// ---- layout

void TWinControl::realign() {
    // Moving a child during a pass can ask for another layout of the same parent. Such nested
    // requests are dropped, as the running pass is already placing the children.
    if (aligning_ > 0 || destroying())
        return;
    ++aligning_;
    try {
        alignControls();
    } catch (...) {
        // The counter must come down on an exception too, or later calls would take a pass to be
        // still running and never lay out again.
        --aligning_;
        throw;
    }
    --aligning_;
}

// Anchored children are placed against the full client area, then aligned ones take strips off a
// shrinking rectangle. In a 200 by 100 area, a top child 20 high gets 200 by 20, a left child 50
// wide gets 50 by 80 below it, and a client child gets the remaining 150 by 80 at (50, 20).
void TWinControl::alignControls() {
    std::vector<TControl*> all(graphics_.begin(), graphics_.end());
    all.insert(all.end(), windows_.begin(), windows_.end());
    TRect rect = clientRect();
    // Left and top anchors alone keep a child where it is when the parent changes size, so those
    // children need no work. Hidden anchored children are still adjusted, unlike hidden aligned
    // ones.
    for (TControl* c : all)
        if (c->align() == TAlign::alNone && c->anchors() != (akLeft | akTop))
            c->applyAnchors({rect.width(), rect.height()});
    for (const TAlign a :
         {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient}) {
        std::vector<TControl*> group;
        for (TControl* c : all)
            if (c->visible() && c->align() == a)
                group.push_back(c);
        // Controls of one alignment keep the order they have on the parent, nearest to its
        // edge first; ties keep the order of the children.
        std::stable_sort(group.begin(), group.end(), [a](const TControl* x, const TControl* y) {
            switch (a) {
            case TAlign::alTop:
                return x->top() < y->top();
            case TAlign::alBottom:
                // Bottom and right groups compare the far edge in descending order, so the child
                // nearest that edge is placed first and ends up outermost.
                return x->top() + x->height() > y->top() + y->height();
            case TAlign::alLeft:
                return x->left() < y->left();
            case TAlign::alRight:
                return x->left() + x->width() > y->left() + y->width();
            default:
                return false;
            }
        });
        for (TControl* c : group) {
            const int32_t w = std::max(rect.width(), 0);
            const int32_t h = std::max(rect.height(), 0);
            switch (a) {
            case TAlign::alTop:
                c->setBounds(rect.left, rect.top, w, c->height());
                // The height is read back after setBounds, so the strip taken off is the size the
                // child really has. The limit stops the rectangle from turning inside out: with
                // top 90, bottom 100 and a child 30 high, top becomes 100 and nothing is left
                // over.
                rect.top = std::min(rect.top + c->height(), rect.bottom);
                break;
            case TAlign::alBottom:
                c->setBounds(rect.left, rect.bottom - c->height(), w, c->height());
                rect.bottom = std::max(rect.bottom - c->height(), rect.top);
                break;
            case TAlign::alLeft:
                c->setBounds(rect.left, rect.top, c->width(), h);
                rect.left = std::min(rect.left + c->width(), rect.right);
                break;
            case TAlign::alRight:
                c->setBounds(rect.right - c->width(), rect.top, c->width(), h);
                rect.right = std::max(rect.right - c->width(), rect.left);
                break;
            default:
                // The rectangle is not reduced here, so several client-aligned children all get
                // the same area and lie on top of each other.
                c->setBounds(rect.left, rect.top, w, h);
                break;
            }
        }
    }
}

// ---- geometry

TCreateParams TWinControl::params() const {
    TCreateParams p;
    createParams(p);
    return p;
}

// The styles follow the present parent and control style, so the answer can change when the
// control is moved to another parent.
void TWinControl::createParams(TCreateParams& p) const {
    p.style = parent() ? (WS_CHILD | WS_CLIPSIBLINGS) : WS_POPUP;
    if (controlStyle() & csAcceptsControls)
        p.style |= WS_CLIPCHILDREN;
    if (controlStyle() & csDoubleClicks)
        p.windowClassStyle |= CS_DBLCLKS;
}

// A border adds 1 and a client edge 2, so both give 3 on every side. WS_CAPTION contains the
// WS_BORDER bit, so a style with a caption counts as bordered here.
TRect TWinControl::ncFrame() const {
    const TCreateParams p = params();
    int32_t b = 0;
    if (p.style & WS_BORDER)
        b += 1;
    if (p.exStyle & WS_EX_CLIENTEDGE)
        b += 2;
    return {b, b, b, b};
}

// The rectangle starts at (0, 0) and is what remains inside the frame and the scroll bars. A width
// of 100 with a frame of 3 on each side and a bar 16 wide leaves 78; a control smaller than its
// frame gets 0 instead of a negative size.
TRect TWinControl::clientRect() const {
    const TRect f = ncFrame();
    const TPoint bars = scrollBarRoom(*this);
    return {0, 0, std::max(0, width() - f.left - f.right - bars.x),
            std::max(0, height() - f.top - f.bottom - bars.y)};
}

void TWinControl::redrawFrame() {
    if (hasApplication())
        application().redrawFrame(this);
}

// Adds up position and frame through all parents, the top-level bounds included. A child at left
// 10 with frame 1, on a top-level window at left 100 with frame 2, has its client origin at x =
// 113.
TPoint TWinControl::clientOrigin() const {
    const TRect f = ncFrame();
    TPoint o{left() + f.left, top() + f.top};
    if (parent()) {
        const TPoint p = parent()->clientOrigin();
        o.x += p.x;
        o.y += p.y;
    }
    return o;
}

// Every control up the chain must be visible, and the top-level one must also have its native
// window on screen.
bool TWinControl::showing() const {
    if (!visible())
        return false;
    if (!parent())
        return nativeShown_;
    return parent()->showing();
}

// Brings the native window and the backing store in line with the control's bounds. A mere move
// keeps the store; a change of size replaces its contents and marks the whole tree for painting.
void TWinControl::syncNative() {
    if (!native_)
        return;
    auto& app = application();
    const TPoint o = nativeOrigin(this);
    const TRect client = clientRect();
    // A decorated window passes just its client size, since the frame is drawn outside it.
    // Otherwise the full bounds are used and the frame is drawn into the store.
    const TRect nr =
        wmDecorated() ? Bounds(o.x, o.y, client.width(), client.height()) : boundsRect();
    app.backend().setWindowRect(native_, nr);
    if (!backing_ || backing_->width() != nr.width() || backing_->height() != nr.height()) {
        // The new store starts from the old picture where they overlap, so that whatever is
        // shown before the repaint is the last look and never an empty (black) store; every
        // window of the tree paints again, children included.
        gfx::Bitmap store(std::max(nr.width(), 0), std::max(nr.height(), 0),
                          gfx::PixelFormat::Bgrx32);
        if (backing_ && backing_->format() == store.format()) {
            // Going from 300 by 200 to 400 by 150 keeps the 300 by 150 pixels in the upper left
            // corner. Rows are copied one at a time because their positions in memory depend on
            // each bitmap's width.
            const int32_t w = std::min(backing_->width(), store.width());
            const int32_t h = std::min(backing_->height(), store.height());
            const std::size_t bytes = static_cast<std::size_t>(w) * 4;
            for (int32_t y = 0; y < h; ++y)
                std::memcpy(store.scanLine(y), backing_->scanLine(y), bytes);
        }
        // The store object itself stays: the drawing surfaces of the controls' canvases (and a
        // paint under way) hold it, and a DC checks the size of its bitmap at every use.
        if (backing_)
            *backing_ = std::move(store);
        else
            backing_ = std::make_unique<gfx::Bitmap>(std::move(store));
        // Areas still waiting to be presented belonged to the old size. They can be dropped
        // because the whole tree is invalidated right after.
        present_ = std::make_unique<gfx::Region>();
        app.geometryChanged();
        app.invalidateTree(this);
    }
}

// Makes the native window, its store and an empty present region together, so code that finds
// native_ set can count on the other two. The nativeCreated hook runs last, when all of them
// exist.
void TWinControl::ensureNative() {
    if (native_)
        return;
    auto& app = application();
    const TCreateParams p = params();
    NativeWindowParams np;
    const TPoint o = nativeOrigin(this);
    const TRect client = clientRect();
    np.rect = wmDecorated() ? Bounds(o.x, o.y, client.width(), client.height()) : boundsRect();
    np.title = nativeTitle();
    np.popup = !wmDecorated();
    np.topmost = (p.exStyle & WS_EX_TOPMOST) != 0;
    np.toolWindow = (p.exStyle & WS_EX_TOOLWINDOW) != 0;
    np.noActivate = (p.exStyle & WS_EX_NOACTIVATE) != 0;
    np.resizable = (p.style & WS_THICKFRAME) != 0;
    // Stay-on-top dialogs and pop-ups belong to the main window, so that the window manager
    // keeps them with it.
    if (np.topmost && app.mainForm() && app.mainForm() != this)
        np.owner = app.mainForm()->nativeWindow();
    nativeLimits(np);
    np.opacity = nativeOpacity();
    native_ = app.backend().createWindow(np);
    backing_ = std::make_unique<gfx::Bitmap>(
        std::max(np.rect.width(), 0), std::max(np.rect.height(), 0), gfx::PixelFormat::Bgrx32);
    present_ = std::make_unique<gfx::Region>();
    app.geometryChanged();
    app.iconToNative(this);
    nativeCreated();
}

// A constraint of 0 or less becomes 0, meaning no limit. A minimum width of 200 with 4 of frame on
// each side becomes 192. A limit smaller than the frame becomes 1, because 0 would lift the limit
// altogether.
void TWinControl::nativeLimits(NativeWindowParams& np) const {
    const TSizeConstraints& c = constraints();
    const TRect f = wmDecorated() ? ncFrame() : TRect{};
    auto less = [](int32_t limit, int32_t frame) {
        return limit > 0 ? std::max(limit - frame, 1) : 0;
    };
    np.minWidth = less(c.minWidth, f.left + f.right);
    np.minHeight = less(c.minHeight, f.top + f.bottom);
    np.maxWidth = less(c.maxWidth, f.left + f.right);
    np.maxHeight = less(c.maxHeight, f.top + f.bottom);
}

void TWinControl::constraintsChanged() {
    if (!native_)
        return;
    // Just the four size limits of this structure are filled in and read. A window not made yet
    // needs nothing, as ensureNative asks for the limits itself.
    NativeWindowParams np;
    nativeLimits(np);
    application().backend().setSizeLimits(native_, np.minWidth, np.minHeight, np.maxWidth,
                                          np.maxHeight);
}

void TWinControl::recreateNative() {
    if (!native_)
        return;
    auto& app = application();
    // Remembered because the flag is cleared below. A window that was hidden is not made again
    // here; the next showing does that through ensureNative.
    const bool shown = nativeShown_;
    if (shown)
        app.backend().showWindow(native_, false, false);
    app.backend().destroyWindow(native_);
    native_ = 0;
    nativeShown_ = false;
    freeStore();
    app.geometryChanged();
    if (!shown)
        return;
    ensureNative();
    syncNative();
    nativeShown_ = true;
    // The new store starts without the old picture, so the whole tree has to be painted again.
    app.invalidateTree(this);
    app.backend().showWindow(native_, true, false);
    app.raiseTopLevel(this);
}

void TWinControl::boundsChanged(const TRect& oldBounds) {
    auto& app = application();
    app.geometryChanged();
    const bool sized = oldBounds.width() != width() || oldBounds.height() != height();
    const bool moved = oldBounds.left != left() || oldBounds.top != top();
    if (!parent()) {
        // The native window and the store take the new size before WM_SIZE is sent, so handlers
        // that lay out or draw find a store that fits.
        syncNative();
    } else if (visible()) {
        // The place the child left must be repainted by the parent, and the child with everything
        // on it at its new place.
        app.invalidateRect(parent(), &oldBounds, true);
        app.invalidateTree(this);
    }
    if (sized) {
        const TRect c = clientRect();
        // WM_SIZE carries the client size, not the outer bounds, and is what makes wndProc lay out
        // the children again.
        app.sendMessage(handle_, WM_SIZE, sizeType(), makeLParam(c.width(), c.height()));
    }
    if (moved)
        app.sendMessage(handle_, WM_MOVE, 0, makeLParam(left(), top()));
}

// For a form the wish to activate travels to the showing code in a flag, which is set back to true
// on every way out, exceptions included. For other controls the argument has no effect.
void TWinControl::showWindow(bool activate) {
    if (auto* form = dynamic_cast<TCustomForm*>(this)) {
        form->activateOnShow_ = activate;
        try {
            setVisible(true);
        } catch (...) {
            form->activateOnShow_ = true;
            throw;
        }
        form->activateOnShow_ = true;
        // Covers a form that setVisible left inactive, such as one that was already on screen.
        if (activate && !form->active())
            application().activateForm(form, false);
        return;
    }
    setVisible(true);
}

void TWinControl::setVisible(bool visible) {
    auto& app = application();
    if (!parent()) {
        // Both states are compared because a top-level control can be marked visible while its
        // native window is not on screen yet. Such a control must still go through the steps
        // below.
        if (visible == this->visible() && visible == nativeShown_)
            return;
        initVisible(visible);
        if (visible) {
            ensureNative();
            syncNative();
            // Set before the tree is invalidated, since showing() of every control on this window
            // ends at this flag.
            nativeShown_ = true;
            app.geometryChanged();
            app.invalidateTree(this);
            app.backend().showWindow(native_, true, false);
            app.topLevelShown(this, true);
        } else if (nativeShown_) {
            // Hiding keeps the native window and its store, so ensureNative has nothing to make at
            // the next showing.
            nativeShown_ = false;
            app.geometryChanged();
            app.backend().showWindow(native_, false, false);
            app.topLevelShown(this, false);
        }
        perform(CM_VISIBLECHANGED, visible ? 1 : 0);
        return;
    }
    if (visible == this->visible())
        return;
    TControl::setVisible(visible);
    if (visible)
        app.invalidateTree(this);
    else
        app.controlRemoved(this);
}

void TWinControl::setEnabled(bool enabled) {
    if (enabled == this->enabled())
        return;
    TControl::setEnabled(enabled);
    if (!enabled && hasApplication())
        application().controlRemoved(this);
}

void TWinControl::invalidate() {
    // An opaque control covers its own area when it paints, so erasing the background first is not
    // requested for it.
    if (hasApplication())
        application().invalidateRect(this, nullptr, !(controlStyle() & csOpaque));
}

void TWinControl::update() {
    if (hasApplication())
        application().updateWindow(this);
}

// The end of windows_ is the top of the z-order. The Tab order is kept in its own list and does
// not change.
void TWinControl::bringToFront() {
    auto& app = application();
    if (!parent()) {
        app.raiseTopLevel(this);
        return;
    }
    auto& list = parent()->windows_;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end())
        return;
    list.erase(it);
    list.push_back(this);
    app.geometryChanged();
    app.invalidateTree(this);
}

void TWinControl::sendToBack() {
    if (!parent())
        return;
    auto& app = application();
    auto& list = parent()->windows_;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end())
        return;
    // With A, B, C, sending C back gives C, A, B.
    std::rotate(list.begin(), it, it + 1); // to the front, the others keep their order
    app.geometryChanged();
    const TRect r = boundsRect();
    // The parent's area is invalidated, not this control alone, because siblings that now lie
    // above it have to be painted there.
    app.invalidateRect(parent(), &r, true);
}

void TWinControl::textChanged() {
    if (native_)
        application().backend().setWindowTitle(native_, nativeTitle());
}

// ---- messages

bool TWinControl::isControlMouseMsg(TMessage& m) {
    auto& app = application();
    TControl* target = nullptr;
    // While this window has the capture, the pointer's position does not choose the target. The
    // message goes to the direct child that captured the mouse, or stays here if there is none.
    if (app.getCapture() == handle_) {
        TControl* cc = app.captureControl();
        if (cc && cc != this && cc->parent() == this)
            target = cc;
    } else {
        target = controlAtPos(pointFromLParam(m.lParam), false);
    }
    if (!target)
        return false;
    const TPoint p = pointFromLParam(m.lParam);
    // The point is shifted to the child's own origin: (35, 18) over a child at (30, 10) arrives as
    // (5, 8).
    m.result = target->perform(m.msg, m.wParam,
                               pointToLParam({p.x - target->left(), p.y - target->top()}));
    return true;
}

bool TWinControl::doDialogKey(TMessage& m) {
    const auto key = static_cast<uint16_t>(m.wParam);
    if (key != VK_TAB && key != VK_RETURN && key != VK_ESCAPE)
        return false;
    // The control is asked first which keys it wants for itself. One that answers DLGC_WANTTAB
    // keeps Tab but still gives up Enter and Esc, while DLGC_WANTALLKEYS keeps all three.
    const LRESULT code = perform(WM_GETDLGCODE, key);
    if ((code & DLGC_WANTALLKEYS) || (key == VK_TAB && (code & DLGC_WANTTAB)))
        return false;
    TCustomForm* form = getParentForm(this);
    if (!form)
        return false;
    auto& app = application();
    const HWND self = handle_;
    // The form and what it does with the key may free this control: nothing of it is touched
    // afterwards.
    if (form->perform(CM_DIALOGKEY, key, m.lParam) == 0)
        return false;
    // The key is used up, so the character it typed goes too.
    const WPARAM ch = key == VK_TAB ? WPARAM{'\t'} : key == VK_RETURN ? WPARAM{'\r'} : WPARAM{0x1B};
    TMsg typed;
    (void)app.peekMessage(
        typed,
        [&](const TMsg& q) { return q.hwnd == self && q.message == WM_CHAR && q.wParam == ch; },
        true);
    return true;
}

void TWinControl::broadcast(TMessage& m) {
    auto& app = application();
    const HWND self = handle_;
    // Works on a copy because a handler may add, remove or free children. Each child is looked up
    // in the live list before it is dereferenced, so one that has gone is skipped.
    const std::vector<TWinControl*> list = windows_;
    for (TWinControl* c : list) {
        if (std::find(windows_.begin(), windows_.end(), c) == windows_.end() || c->destroying())
            continue;
        c->wndProc(m);
        // The handle is checked first, since a handler may have freed this control and its members
        // could then no longer be read. A non-zero result ends the round for CM_DIALOGKEY; other
        // messages go on to the remaining children.
        if (!app.isWindow(self) || (m.msg == CM_DIALOGKEY && m.result != 0))
            return;
    }
}

// Returns true when the key is used up, which a handler signals by setting it to 0. A form with
// keyPreview sees the key first, and the test against this keeps the form from previewing its own
// keys. The preview also happens for controls with csNoStdEvents, which raise no events
// themselves.
bool TWinControl::doKeyDown(TMessage& m) {
    TCustomForm* form = getParentForm(this);
    if (form && form != this && form->keyPreview && form->doKeyDown(m))
        return true;
    if (controlStyle() & csNoStdEvents)
        return false;
    auto key = static_cast<uint16_t>(m.wParam);
    keyDown(key, keyDataToShiftState(m.lParam));
    if (key == 0)
        return true;
    // A handler may exchange the key for another. Writing it back makes the change count for the
    // next steps: the control after the form's preview, then the dialog-key check and the default
    // handling.
    m.wParam = key;
    return false;
}

// Follows the same path as doKeyDown: form preview, own event, then the possibly changed key
// written back.
bool TWinControl::doKeyUp(TMessage& m) {
    TCustomForm* form = getParentForm(this);
    if (form && form != this && form->keyPreview && form->doKeyUp(m))
        return true;
    if (controlStyle() & csNoStdEvents)
        return false;
    auto key = static_cast<uint16_t>(m.wParam);
    keyUp(key, keyDataToShiftState(m.lParam));
    if (key == 0)
        return true;
    m.wParam = key;
    return false;
}

// Works like doKeyDown but with a character instead of a key code, and without a shift state.
bool TWinControl::doKeyPress(TMessage& m) {
    TCustomForm* form = getParentForm(this);
    if (form && form != this && form->keyPreview && form->doKeyPress(m))
        return true;
    if (controlStyle() & csNoStdEvents)
        return false;
    auto key = static_cast<char32_t>(m.wParam);
    keyPress(key);
    if (key == 0)
        return true;
    m.wParam = key;
    return false;
}

void TWinControl::keyDown(uint16_t& key, TShiftState shift) {
    onKeyDown.raise(this, key, shift);
}

void TWinControl::keyUp(uint16_t& key, TShiftState shift) {
    onKeyUp.raise(this, key, shift);
}

void TWinControl::keyPress(char32_t& key) {
    onKeyPress.raise(this, key);
}

void TWinControl::wndProc(TMessage& m) {
    // The window's own scroll bars get the first look at every message, before any case below.
    if (scrollBarMessage(*this, m))
        return;
    switch (m.msg) {
    case WM_HSCROLL:
    case WM_VSCROLL:
        // A scroll bar control's codes go back to it.
        if (m.lParam != 0) {
            TWinControl* bar = application().findControl(static_cast<HWND>(m.lParam));
            if (bar && bar != this && bar->parent() == this) {
                // Adding CN_BASE lets the bar tell its own notification coming back from a scroll
                // message meant for a window. The parent test limits this to bars lying directly
                // on this control.
                m.result = bar->perform(CN_BASE + m.msg, m.wParam, m.lParam);
                return;
            }
        }
        break;
    case WM_PAINT:
        paintHandler(m);
        return;
    case WM_ERASEBKGND:
        // The message carries a pointer to the DC in wParam. Without one nothing is drawn, and the
        // result is 1 either way.
        if (m.wParam)
            eraseBackground(*reinterpret_cast<gfx::DC*>(m.wParam));
        m.result = 1;
        return;
    case WM_SIZE:
        // The client area can change with the bounds unchanged (a scroll bar of the window's
        // own came or went): what is drawn outside paint takes its place and clip anew.
        application().geometryChanged();
        realign();
        resize();
        return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (doKeyDown(m))
            return;
        // The key events come first, so a handler can change or swallow Tab, Enter or Esc before
        // the form is offered it. Keys sent as WM_SYSKEYDOWN skip the dialog step.
        if (m.msg == WM_KEYDOWN && doDialogKey(m))
            return;
        break;
    case CM_DIALOGKEY:
    case CM_FOCUSCHANGED:
        // Offered to every control on this one in turn (the dialog key until one uses it).
        broadcast(m);
        return;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (doKeyUp(m))
            return;
        break;
    case WM_CHAR:
    case WM_SYSCHAR:
        if (doKeyPress(m))
            return;
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        return;
    default:
        // The wheel is left out because it does not belong to the child under the pointer;
        // defaultHandler sends it up the parent chain.
        if (m.msg >= WM_MOUSEFIRST && m.msg <= WM_MOUSELAST && m.msg != WM_MOUSEWHEEL &&
            isControlMouseMsg(m))
            return;
        break;
    }
    TControl::wndProc(m);
}

void TWinControl::defaultHandler(TMessage& m) {
    switch (m.msg) {
    case WM_MOUSEWHEEL:
        // Passed up the parent chain, as the default window procedure does.
        if (parent())
            m.result = application().sendMessage(parent()->handle(), m.msg, m.wParam, m.lParam);
        return;
    case WM_SYSCOMMAND:
        // The low four bits of the command are masked off, as Windows reserves them for its own
        // use, so 0xF063 still counts as SC_CLOSE (0xF060).
        if ((m.wParam & 0xFFF0) == SC_CLOSE)
            m.result = application().sendMessage(handle_, WM_CLOSE);
        return;
    case WM_SYSKEYDOWN:
        // Alt+F4 closes the top-level window, as the default window procedure does (a window
        // manager usually takes the key first; without one it comes here).
        if (m.wParam == VK_F4 && (m.lParam & (LPARAM{1} << 29)) != 0) {
            TWinControl* top = this;
            while (top->parent())
                top = top->parent();
            application().sendMessage(top->handle(), WM_SYSCOMMAND, SC_CLOSE);
        }
        return;
    default:
        return;
    }
}

// ---- painting

void TWinControl::paintHandler(TMessage& m) {
    auto& app = application();
    PaintStruct ps;
    gfx::DC* dc = reinterpret_cast<gfx::DC*>(m.wParam);
    const bool own = dc == nullptr;
    if (own) {
        app.beginPaint(this, ps);
        dc = ps.hdc;
        if (!dc) {
            app.endPaint(this, ps);
            return;
        }
    }
    try {
        bool paintSelf = true;
        const int saved = dc->saveDC();
        // Opaque graphic children are cut out of the clip so the window does not draw beneath
        // them, which would flicker and cost time. If nothing remains, as when two opaque 50 by 50
        // children fill a 100 by 50 window, its own painting is skipped.
        for (TControl* g : graphics_)
            if (g->visible() && (g->controlStyle() & csOpaque) &&
                dc->excludeClipRect(g->left(), g->top(), g->left() + g->width(),
                                    g->top() + g->height()) == gfx::NULLREGION) {
                paintSelf = false;
                break;
            }
        if (paintSelf)
            paintWindow(*dc);
        // Undoes the cut-outs; with them in place the opaque children could not draw in their own
        // areas.
        dc->restoreDC(saved);
        paintControls(*dc);
    } catch (...) {
        if (own)
            app.endPaint(this, ps);
        throw;
    }
    if (own)
        app.endPaint(this, ps);
}

void TWinControl::paintWindow(gfx::DC&) {}

void TWinControl::paintControls(gfx::DC& dc) {
    TRect clip;
    dc.getClipBox(clip);
    // A copy: painting may change the list.
    const std::vector<TControl*> list = graphics_;
    for (TControl* g : list) {
        // A control removed while an earlier one was painting may already be freed, so membership
        // is tested before the pointer is used.
        if (std::find(graphics_.begin(), graphics_.end(), g) == graphics_.end())
            continue;
        if (!g->visible() || TRect::intersect(g->boundsRect(), clip).isEmpty())
            continue;
        // Each child draws from its own (0, 0) and cannot draw outside its bounds. The state is
        // restored after each one, otherwise the offsets and clips would add up from child to
        // child.
        const int saved = dc.saveDC();
        dc.offsetViewportOrg(g->left(), g->top());
        if (dc.intersectClipRect(0, 0, g->width(), g->height()) != gfx::NULLREGION)
            g->perform(WM_PAINT, reinterpret_cast<WPARAM>(&dc));
        dc.restoreDC(saved);
    }
}

void TWinControl::eraseBackground(gfx::DC& dc) {
    dc.fillRect(clientRect(), gfx::Brush::solid(colorToRGB(color())));
}

// ---- TCustomControl

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner) {}

// Ties the control's canvas to this DC while paint() runs. The tie is undone on an exception too,
// because the DC belongs to the paint under way and must not stay attached to the canvas after it.
void TCustomControl::paintWindow(gfx::DC& dc) {
    beginCanvasPaint(dc);
    try {
        paint();
    } catch (...) {
        endCanvasPaint();
        throw;
    }
    endCanvasPaint();
}

} // namespace qv::plat::ui

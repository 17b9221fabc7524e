/*
 * Gives a control its place, state and input handling. Placement funnels through setBounds, which
 * clamps the size, records the base for anchored moves and reports through boundsChanged; the
 * parent's aligning_ count tells a move by its layout from a move by the program. Messages enter
 * at wndProc, directly or through perform, become calls of virtual methods such as mouseDown and
 * click, and those raise the events; what is left over goes to defaultHandler. Repainting, capture
 * and drags are passed to the application object, after a test that there is one.
 */
#include "platform/ui/Control.h"

#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "platform/ui/Colors.h"
#include "platform/ui/ControlCanvas_p.h"
#include "platform/ui/DragDrop_p.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WinControl.h"

#include <algorithm>

namespace qv::plat::ui {

// MK_SHIFT | MK_LBUTTON gives ssShift | ssLeft. The key flags have no bit for Alt, so it is asked
// of the application, where a negative state means the key is down; without an application Alt is
// left out.
TShiftState keysToShiftState(WPARAM keys) {
    TShiftState s = 0;
    if (keys & MK_SHIFT)
        s |= ssShift;
    if (keys & MK_CONTROL)
        s |= ssCtrl;
    if (keys & MK_LBUTTON)
        s |= ssLeft;
    if (keys & MK_RBUTTON)
        s |= ssRight;
    if (keys & MK_MBUTTON)
        s |= ssMiddle;
    if (hasApplication() && application().getKeyState(VK_MENU) < 0)
        s |= ssAlt;
    return s;
}

TControl::TControl(TComponent* owner)
    : TComponent(owner), color_(clWindow), fontHolder_(std::make_unique<gfx::Canvas>()) {}

TControl::~TControl() {
    // The flag goes up first, so that the application and the parent see destroying() as true
    // while they let go of the control. The canvas is dropped while parent_ is still set, since
    // finding the top-level window depends on the parent chain.
    markDestroying();
    if (hasApplication())
        application().controlDestroyed(this);
    canvas_.reset();
    if (parent_)
        parent_->removeChild(this);
}

void TControl::setParent(TWinControl* parent) {
    if (parent == parent_)
        return;
    // Both checks come before any change, so a throw leaves the control on its old parent. A loop
    // in the parent chain would make walks up it, such as clientOrigin, endless.
    if (parent == this)
        throw std::logic_error("A control cannot be its own parent");
    if (auto* self = dynamic_cast<TWinControl*>(this);
        self && parent && self->containsControl(parent))
        throw std::logic_error("A control cannot be placed on one of its own children");
    if (parent_)
        parent_->removeChild(this);
    if (parent) {
        // No line here assigns parent_: that is left to removeChild and insertChild, and
        // recordAnchorBase below relies on it being set.
        parent->insertChild(this);
        if (parentFont)
            font().assign(parent->font());
        // The field is written directly because setColor would turn parentColor off and send
        // CM_COLORCHANGED.
        if (parentColor)
            color_ = parent->color();
        recordAnchorBase();
        if (align_ != TAlign::alNone)
            requestParentRealign();
    }
}

// The minimum is applied last and so wins over a smaller maximum: width 100 with maximum 30 and
// minimum 50 becomes 30, then 50. The 0 in the list keeps the result from going negative.
int32_t TControl::constrainedWidth(int32_t width) const {
    if (constraints_.maxWidth > 0)
        width = std::min(width, constraints_.maxWidth);
    return std::max({width, constraints_.minWidth, 0});
}

int32_t TControl::constrainedHeight(int32_t height) const {
    if (constraints_.maxHeight > 0)
        height = std::min(height, constraints_.maxHeight);
    return std::max({height, constraints_.minHeight, 0});
}

// Without a parent the last recorded parent size stays as it was; setParent records again once
// there is a new one.
void TControl::recordAnchorBase() {
    anchorBounds_ = boundsRect();
    if (parent_)
        anchorParentSize_ = {parent_->clientWidth(), parent_->clientHeight()};
}

// Does nothing while the parent is already laying out, because the setBounds calls of that pass
// would otherwise start another pass inside it.
void TControl::requestParentRealign() {
    if (parent_ && parent_->aligning_ == 0 && !parent_->destroying())
        parent_->realign();
}

void TControl::setBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
    width = constrainedWidth(std::max(width, 0));
    height = constrainedHeight(std::max(height, 0));
    // Bounds the parent's layout gives are not where the program placed the control.
    const bool byLayout = parent_ && parent_->aligning_ > 0;
    if (left == left_ && top == top_ && width == width_ && height == height_) {
        // Placing a control where it already is still counts as a placement: the parent may have
        // changed size since the last one, and later anchored moves must start from its present
        // size.
        if (!byLayout)
            recordAnchorBase();
        return;
    }
    const TRect old = boundsRect();
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    // A move by the layout leaves the base alone. Each anchored move is thus worked out from the
    // same starting point, and rounding does not add up over many resizes.
    if (!byLayout)
        recordAnchorBase();
    boundsChanged(old);
    // An aligned control does not keep the place the program gave it: the parent's layout runs
    // again, and its new thickness can shift its neighbours.
    if (!byLayout && align_ != TAlign::alNone)
        requestParentRealign();
}

void TControl::setAlign(TAlign align) {
    if (align == align_)
        return;
    align_ = align;
    recordAnchorBase();
    // Asked for on a change to alNone too, since the other aligned controls may then take up the
    // space this one held.
    requestParentRealign();
}

void TControl::setAnchors(TAnchors anchors) {
    // Bits other than the four edges are dropped. The new anchors count from the present bounds,
    // so changing them moves nothing by itself.
    anchors_ = anchors & (akLeft | akTop | akRight | akBottom);
    recordAnchorBase();
}

void TControl::setConstraints(const TSizeConstraints& constraints) {
    if (constraints == constraints_)
        return;
    constraints_ = constraints;
    // Setting the present bounds again runs them through the new limits. Looser limits do not
    // bring back a size that earlier ones cut down.
    setBounds(left_, top_, width_, height_);
    constraintsChanged();
}

// Works from the recorded base, not from the present bounds. The parent must have aligning_ above
// 0 during the call, or setBounds takes the result as a new base.
void TControl::applyAnchors(TPoint parentSize) {
    // One axis: the start and the length after the parent's length went from `was` to `now`.
    auto axis = [](int32_t start, int32_t length, int32_t was, int32_t now, bool nearEdge,
                   bool farEdge, int32_t& outStart, int32_t& outLength) {
        outStart = start;
        outLength = length;
        // With start 10, length 50 and a parent going from 200 to 300, both edges give length 150
        // and the far edge alone gives start 110. The near edge alone changes nothing.
        if (nearEdge && farEdge) {
            outLength = length + (now - was);
        } else if (farEdge) {
            outStart = start + (now - was);
        } else if (!nearEdge) {
            // The centre keeps its share of the parent.
            const int64_t centre2 = int64_t{start} * 2 + length;
            // Works on twice the centre to keep the half pixel, in 64 bits so that the product
            // does not overflow. Start 10, length 50, parent 200 to 300: 70 becomes 105, and (105
            // - 50) / 2 gives start 27. A parent length of 0 has no share to keep, so the centre
            // moves by half the growth instead.
            const int64_t moved2 = was > 0 ? centre2 * now / was : centre2 + (now - was);
            outStart = static_cast<int32_t>((moved2 - length) / 2);
        }
    };
    int32_t l = 0;
    int32_t w = 0;
    int32_t t = 0;
    int32_t h = 0;
    axis(anchorBounds_.left, anchorBounds_.width(), anchorParentSize_.x, parentSize.x,
         (anchors_ & akLeft) != 0, (anchors_ & akRight) != 0, l, w);
    axis(anchorBounds_.top, anchorBounds_.height(), anchorParentSize_.y, parentSize.y,
         (anchors_ & akTop) != 0, (anchors_ & akBottom) != 0, t, h);
    setBounds(l, t, w, h);
}

void TControl::boundsChanged(const TRect& oldBounds) {
    if (!hasApplication())
        return;
    auto& app = application();
    app.geometryChanged();
    if (parent_ && visible_) {
        // Both places need painting: the old one, where the parent shows again, and the new one.
        app.invalidateRect(parent_, &oldBounds, true);
        invalidate();
    }
    // A plain move raises no onResize. Without an application the early return above means that a
    // size change raises none either.
    if (oldBounds.width() != width_ || oldBounds.height() != height_)
        resize();
}

TRect TControl::clientRect() const {
    return {0, 0, width_, height_};
}

void TControl::setClientWidth(int32_t w) {
    // Adds whatever the frame takes: width 100 with a client width of 96 becomes 204 when 200 is
    // asked for. Here the two are equal; overrides of clientRect make the difference.
    setWidth(width_ - clientRect().width() + w);
}

void TControl::setClientHeight(int32_t h) {
    setHeight(height_ - clientRect().height() + h);
}

// Adds up the offsets along the parent chain; a control without a parent takes its own left and
// top as the screen position.
TPoint TControl::clientOrigin() const {
    if (!parent_)
        return {left_, top_};
    const TPoint p = parent_->clientOrigin();
    return {p.x + left_, p.y + top_};
}

TPoint TControl::clientToScreen(TPoint p) const {
    const TPoint o = clientOrigin();
    return {p.x + o.x, p.y + o.y};
}

TPoint TControl::screenToClient(TPoint p) const {
    const TPoint o = clientOrigin();
    return {p.x - o.x, p.y - o.y};
}

void TControl::setVisible(bool visible) {
    if (visible == visible_)
        return;
    if (!visible && parent_ && hasApplication()) {
        // What the control covered shows again.
        const TRect r = boundsRect();
        // The flag falls before the call, so that code reading visible() during it finds the
        // control already hidden.
        visible_ = false;
        application().invalidateExposed(parent_, r);
    }
    visible_ = visible;
    if (hasApplication())
        application().geometryChanged();
    if (visible)
        invalidate();
    perform(CM_VISIBLECHANGED, visible ? 1 : 0);
    if (align_ != TAlign::alNone)
        requestParentRealign();
}

// A control without a parent answers false here, so a chain counts as showing only when an
// override further up says so.
bool TControl::showing() const {
    return visible_ && parent_ && parent_->showing();
}

void TControl::setEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    perform(CM_ENABLEDCHANGED);
    invalidate();
}

void TControl::setColor(int32_t colour) {
    // Turned off even when the colour stays the same: setting it explicitly is enough to stop
    // following the parent.
    parentColor = false;
    if (colour == color_)
        return;
    color_ = colour;
    perform(CM_COLORCHANGED);
    invalidate();
}

gfx::TFont& TControl::font() {
    return fontHolder_->font();
}

const gfx::TFont& TControl::font() const {
    return fontHolder_->font();
}

void TControl::setCursor(TCursor cursor) {
    if (cursor == cursor_)
        return;
    cursor_ = cursor;
    perform(CM_CURSORCHANGED);
    if (hasApplication())
        application().updateCursor();
}

bool TControl::showHint() const {
    if (parentShowHint && parent_)
        return parent_->showHint();
    return showHint_;
}

void TControl::setShowHint(bool show) {
    showHint_ = show;
    parentShowHint = false;
}

void TControl::setCaption(const std::string& text) {
    if (text == caption_)
        return;
    caption_ = text;
    textChanged();
    perform(CM_TEXTCHANGED);
}

// The result starts at 0 and stays 0 unless a handler sets it. wndProc is virtual, so the most
// derived class sees the message first.
LRESULT TControl::perform(uint32_t msg, WPARAM wParam, LPARAM lParam) {
    TMessage m{msg, wParam, lParam, 0};
    wndProc(m);
    return m.result;
}

void TControl::doMouseDown(const TMessage& m, TMouseButton button, TShiftState extra) {
    if (style_ & csNoStdEvents)
        return;
    const TPoint p = pointFromLParam(m.lParam);
    mouseDown(button, static_cast<TShiftState>(keysToShiftState(m.wParam) | extra), p.x, p.y);
}

void TControl::doMouseUp(const TMessage& m, TMouseButton button) {
    if (style_ & csNoStdEvents)
        return;
    const TPoint p = pointFromLParam(m.lParam);
    mouseUp(button, keysToShiftState(m.wParam), p.x, p.y);
}

void TControl::wndProc(TMessage& m) {
    // Cases that return are finished; those that break go on to defaultHandler.
    switch (m.msg) {
    case WM_MOUSEMOVE:
        if (!(style_ & csNoStdEvents)) {
            const TPoint p = pointFromLParam(m.lParam);
            mouseMove(keysToShiftState(m.wParam), p.x, p.y);
        }
        return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // The capture is taken first, so that the release reaches this control even when the
        // pointer has left it by then.
        if (style_ & csCaptureMouse)
            setMouseCapture(true);
        TShiftState extra = 0;
        // A double click does not arm clicked_, so the release that follows it raises no second
        // onClick. onDblClick comes before onMouseDown.
        if (m.msg == WM_LBUTTONDBLCLK) {
            extra = ssDouble;
            if (style_ & csClickEvents)
                dblClick();
        } else if (style_ & csClickEvents) {
            clicked_ = true;
        }
        // The drag waits from before the press is handled, so that the handler may begin one
        // of its own at once, or free the control, instead.
        if (dragMode == TDragMode::dmAutomatic && hasApplication())
            application().drag().begin(this, clientToScreen(pointFromLParam(m.lParam)), false, -1);
        doMouseDown(m, TMouseButton::mbLeft, extra);
        return;
    }
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        doMouseDown(m, TMouseButton::mbRight, m.msg == WM_RBUTTONDBLCLK ? ssDouble : 0);
        return;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        doMouseDown(m, TMouseButton::mbMiddle, m.msg == WM_MBUTTONDBLCLK ? ssDouble : 0);
        return;
    case WM_LBUTTONUP: {
        if (style_ & csCaptureMouse)
            setMouseCapture(false);
        if (clicked_) {
            // Cleared before click() runs, so that a message handled inside the click handler does
            // not find the press still pending. onClick comes before onMouseUp.
            clicked_ = false;
            if (clientRect().contains(pointFromLParam(m.lParam)))
                click();
        }
        doMouseUp(m, TMouseButton::mbLeft);
        return;
    }
    case WM_RBUTTONUP:
        doMouseUp(m, TMouseButton::mbRight);
        return;
    case WM_MBUTTONUP:
        doMouseUp(m, TMouseButton::mbMiddle);
        return;
    case WM_MOUSEWHEEL: {
        const TPoint pos = pointFromLParam(m.lParam);
        // The low word of wParam carries the key flags and the high word the signed turn. The
        // position is on the screen, so the same message can go to the parent unconverted.
        const TShiftState shift = keysToShiftState(loWord(m.wParam));
        if (doMouseWheel(shift, hiWordSigned(m.wParam), pos)) {
            m.result = 1;
            return;
        }
        break;
    }
    case WM_CANCELMODE:
        // The press is forgotten, so a release that comes later is not taken for a click.
        clicked_ = false;
        if (mouseCapture())
            setMouseCapture(false);
        return;
    case CM_MOUSEENTER:
        if (m.lParam == 0)
            onMouseEnter.raise(this);
        return;
    case CM_MOUSELEAVE:
        if (m.lParam == 0)
            onMouseLeave.raise(this);
        return;
    default:
        break;
    }
    defaultHandler(m);
}

void TControl::defaultHandler(TMessage& m) {
    // A graphic control passes the wheel on to its parent's window, as windows do.
    if (m.msg == WM_MOUSEWHEEL && parent_)
        m.result = parent_->perform(m.msg, m.wParam, m.lParam);
}

void TControl::mouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    onMouseDown.raise(this, button, shift, x, y);
}

void TControl::mouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    onMouseUp.raise(this, button, shift, x, y);
}

void TControl::mouseMove(TShiftState shift, int32_t x, int32_t y) {
    onMouseMove.raise(this, shift, x, y);
}

void TControl::click() {
    onClick.raise(this);
}

void TControl::dblClick() {
    onDblClick.raise(this);
}

// Without a handler `handled` stays false, and the turn travels on to the parent through
// defaultHandler.
bool TControl::doMouseWheel(TShiftState shift, int32_t wheelDelta, TPoint mousePos) {
    bool handled = false;
    onMouseWheel.raise(this, shift, wheelDelta, mousePos, handled);
    return handled;
}

void TControl::resize() {
    onResize.raise(this);
}

void TControl::invalidate() {
    if (hasApplication())
        application().invalidateGraphic(this);
}

// Climbs to the nearest parent that overrides it; without a parent nothing happens.
void TControl::update() {
    if (parent_)
        parent_->update();
}

void TControl::repaint() {
    invalidate();
    update();
}

void TControl::bringToFront() {
    if (!parent_)
        return;
    // The end of graphics_ is the front. A control that is not in that list is left where it is.
    auto& list = parent_->graphics_;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end())
        return;
    list.erase(it);
    list.push_back(this);
    if (hasApplication())
        application().geometryChanged();
    invalidate();
}

void TControl::sendToBack() {
    if (!parent_)
        return;
    auto& list = parent_->graphics_;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end())
        return;
    // With {a, b, c} and `it` at c the list becomes {c, a, b}.
    std::rotate(list.begin(), it, it + 1); // to the front, the others keep their order
    if (hasApplication())
        application().geometryChanged();
    invalidate();
}

bool TControl::mouseCapture() const {
    return hasApplication() && application().captureControl() == this;
}

void TControl::setMouseCapture(bool capture) {
    // Letting go counts only for the holder: a call with false while another control has the
    // capture leaves that capture alone.
    if (!hasApplication() || capture == mouseCapture())
        return;
    application().setCaptureControl(capture ? this : nullptr);
}

gfx::Canvas& TControl::controlCanvas() {
    if (!canvas_)
        canvas_ = std::make_unique<TControlCanvas>(*this);
    return canvas_->canvas();
}

// Each call needs its endCanvasPaint, since the canvas keeps drawing on `dc` until then.
void TControl::beginCanvasPaint(gfx::DC& dc) {
    if (!canvas_)
        canvas_ = std::make_unique<TControlCanvas>(*this);
    canvas_->beginPaint(dc);
}

void TControl::endCanvasPaint() {
    if (canvas_)
        canvas_->endPaint();
}

// ---- TGraphicControl

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner) {}

TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::wndProc(TMessage& m) {
    if (m.msg == WM_PAINT) {
        // The parent paints its graphic controls with its paint DC (wParam).
        if (m.wParam) {
            beginCanvasPaint(*reinterpret_cast<gfx::DC*>(m.wParam));
            try {
                paint();
            } catch (...) {
                // The DC belongs to the parent's paint, so the canvas must let go of it on a throw
                // as well.
                endCanvasPaint();
                throw;
            }
            endCanvasPaint();
        }
        return;
    }
    TControl::wndProc(m);
}

} // namespace qv::plat::ui

#pragma once

#include "platform/base/Delegate.h"
#include "platform/base/Geometry.h"
#include "platform/base/Messages.h"
#include "platform/ui/Component.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/DragDrop.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv::plat::gfx {
class Canvas;
class DC;
class TFont;
} // namespace qv::plat::gfx

namespace qv::plat::ui {

class Application;
class TWinControl;
class TControlCanvas;

// Event signatures of the class library. Positions are client coordinates of the control that
// raises the event, except the wheel's, which is on the screen.
using TMouseEvent =
    Delegate<void(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y)>;
using TMouseMoveEvent = Delegate<void(TObject* sender, TShiftState shift, int32_t x, int32_t y)>;
using TMouseWheelEvent = Delegate<void(TObject* sender, TShiftState shift, int32_t wheelDelta,
                                       TPoint mousePos, bool& handled)>;
using TKeyEvent = Delegate<void(TObject* sender, uint16_t& key, TShiftState shift)>;
// The key is the typed character as a code point; setting it to 0 swallows it.
using TKeyPressEvent = Delegate<void(TObject* sender, char32_t& key)>;

// What a control does with input by itself.
using TControlStyle = uint32_t;
inline constexpr TControlStyle csAcceptsControls = 1; // other controls may sit on it
inline constexpr TControlStyle csCaptureMouse =
    2;                                            // takes the capture while the left button is down
inline constexpr TControlStyle csClickEvents = 4; // a press and release over it is a click
inline constexpr TControlStyle csOpaque = 8;      // paints every pixel of its bounds
inline constexpr TControlStyle csDoubleClicks = 16; // a quick second press is a double click
inline constexpr TControlStyle csNoStdEvents = 32;  // mouse and key events are not raised

// Where a control sits on its parent. Aligned controls are laid out in this order: top ones
// from the top edge down, bottom ones from the bottom edge up, then left and right ones in what
// is left between them, and the client one fills the rest.
enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// The edges of the parent a control keeps its distance to when the parent is resized. Anchored
// to both left and right (or top and bottom) it stretches; to neither it keeps its centre at the
// same share of the parent.
using TAnchors = uint8_t;
inline constexpr TAnchors akLeft = 1;
inline constexpr TAnchors akTop = 2;
inline constexpr TAnchors akRight = 4;
inline constexpr TAnchors akBottom = 8;

// Limits of a control's size; 0 means no limit.
struct TSizeConstraints {
    int32_t minWidth = 0;
    int32_t minHeight = 0;
    int32_t maxWidth = 0;
    int32_t maxHeight = 0;
    bool operator==(const TSizeConstraints&) const = default;
};

// The shift state a mouse message carries in its key flags (Alt is read from the key state).
[[nodiscard]] TShiftState keysToShiftState(WPARAM keys);

// The class library's control: anything that has a place on a parent. A control without a
// window of its own (a graphic control such as a label) is drawn by its parent and gets its mouse
// messages through it; windowed controls are TWinControl.
//
// Bounds are in the parent's client coordinates (top-level controls: on the screen). Events are
// raised only when set. The control belongs to its owner; a control placed on a parent is also
// freed with the parent.
class TControl : public TComponent {
public:
    QV_CLASS_NAMES(TControl, "Controls")

    explicit TControl(TComponent* owner);
    ~TControl() override;

    // ---- placement
    [[nodiscard]] TWinControl* parent() const { return parent_; }
    virtual void setParent(TWinControl* parent);

    [[nodiscard]] int32_t left() const { return left_; }
    [[nodiscard]] int32_t top() const { return top_; }
    [[nodiscard]] int32_t width() const { return width_; }
    [[nodiscard]] int32_t height() const { return height_; }
    void setLeft(int32_t v) { setBounds(v, top_, width_, height_); }
    void setTop(int32_t v) { setBounds(left_, v, width_, height_); }
    void setWidth(int32_t v) { setBounds(left_, top_, v, height_); }
    void setHeight(int32_t v) { setBounds(left_, top_, width_, v); }
    // Negative sizes become 0; the size keeps within the constraints.
    virtual void setBounds(int32_t left, int32_t top, int32_t width, int32_t height);
    [[nodiscard]] TRect boundsRect() const { return Bounds(left_, top_, width_, height_); }
    void setBoundsRect(const TRect& r) { setBounds(r.left, r.top, r.width(), r.height()); }
    // ---- layout on the parent (see TAlign and TAnchors)
    [[nodiscard]] TAlign align() const { return align_; }
    void setAlign(TAlign align);
    [[nodiscard]] TAnchors anchors() const { return anchors_; }
    void setAnchors(TAnchors anchors);
    [[nodiscard]] const TSizeConstraints& constraints() const { return constraints_; }
    // Applies the new limits to the size at once.
    void setConstraints(const TSizeConstraints& constraints);
    // The client area in client coordinates (its left and top are 0).
    [[nodiscard]] virtual TRect clientRect() const;
    [[nodiscard]] int32_t clientWidth() const { return clientRect().width(); }
    [[nodiscard]] int32_t clientHeight() const { return clientRect().height(); }
    void setClientWidth(int32_t w);
    void setClientHeight(int32_t h);
    // The screen position of the client area's top-left pixel.
    [[nodiscard]] virtual TPoint clientOrigin() const;
    [[nodiscard]] TPoint clientToScreen(TPoint p) const;
    [[nodiscard]] TPoint screenToClient(TPoint p) const;

    // ---- state
    [[nodiscard]] bool visible() const { return visible_; }
    virtual void setVisible(bool visible);
    void show() { setVisible(true); }
    void hide() { setVisible(false); }
    // Visible, on a parent chain that is visible up to a shown top-level window.
    [[nodiscard]] virtual bool showing() const;
    [[nodiscard]] bool enabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    [[nodiscard]] int32_t color() const { return color_; }
    void setColor(int32_t colour);
    // The control's font (a description; a canvas takes it with font().assign).
    [[nodiscard]] gfx::TFont& font();
    [[nodiscard]] const gfx::TFont& font() const;
    // Takes the parent's font when placed on a parent (on at creation).
    bool parentFont = true;
    // Takes the parent's colour when placed on a parent; setting a colour turns it off.
    bool parentColor = false;
    [[nodiscard]] TCursor cursor() const { return cursor_; }
    void setCursor(TCursor cursor);
    [[nodiscard]] const std::string& hint() const { return hint_; }
    void setHint(const std::string& hint) { hint_ = hint; }
    // Whether the hint is shown: the parent's setting while parentShowHint is on.
    [[nodiscard]] bool showHint() const;
    void setShowHint(bool show);
    bool parentShowHint = true;
    [[nodiscard]] const std::string& caption() const { return caption_; }
    void setCaption(const std::string& text);
    [[nodiscard]] TControlStyle controlStyle() const { return style_; }
    void setControlStyle(TControlStyle style) { style_ = style; }

    // Whether this is an edit or a memo box, or derives from one (the arrow keys are its own).
    [[nodiscard]] virtual bool isEditControl() const { return false; }

    // ---- messages
    // Handles one message; overrides handle their messages and pass the rest to the base.
    virtual void wndProc(TMessage& message);
    // Calls wndProc directly (no queue, no message hook) and answers the result.
    LRESULT perform(uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0);

    // ---- drawing
    // Marks the whole control for painting.
    virtual void invalidate();
    // Paints what is marked now, without waiting for the message loop.
    virtual void update();
    void repaint();
    void refresh() { repaint(); }

    // ---- z-order among the parent's controls (top-level windows: among the windows)
    virtual void bringToFront();
    virtual void sendToBack();

    // ---- mouse capture
    [[nodiscard]] bool mouseCapture() const;
    void setMouseCapture(bool capture);

    // ---- events
    TMouseEvent onMouseDown;
    TMouseEvent onMouseUp;
    TMouseMoveEvent onMouseMove;
    TMouseWheelEvent onMouseWheel;
    TNotifyEvent onClick;
    TNotifyEvent onDblClick;
    TNotifyEvent onMouseEnter;
    TNotifyEvent onMouseLeave;
    TNotifyEvent onResize;

    // ---- drag and drop (see DragDrop.h)
    TDragMode dragMode = TDragMode::dmManual;
    // Begins a drag from this control: at once, or (immediate false) when the pointer has moved
    // `threshold` pixels (negative: kDragThreshold) from where it is now with the left button
    // held. A drag already under way is cancelled first.
    void beginDrag(bool immediate, int32_t threshold = -1);
    // Ends the drag begun on this control: dropped where the pointer is (drop true; only when a
    // target takes it), else cancelled. Nothing when no drag of this control is under way.
    void endDrag(bool drop);
    // Whether a drag begun on this control is under way (a drag that waits for the pointer to
    // move does not count).
    [[nodiscard]] bool dragging() const;
    TStartDragEvent onStartDrag;
    TDragOverEvent onDragOver;
    TDragDropEvent onDragDrop;
    TEndDragEvent onEndDrag;

protected:
    virtual void mouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
    virtual void mouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
    virtual void mouseMove(TShiftState shift, int32_t x, int32_t y);
    virtual void click();
    virtual void dblClick();
    // Raises onMouseWheel; true when the wheel turn was used.
    virtual bool doMouseWheel(TShiftState shift, int32_t wheelDelta, TPoint mousePos);
    // Raises onResize.
    virtual void resize();
    // Unhandled messages end here.
    virtual void defaultHandler(TMessage& message);
    // The text changed (CM_TEXTCHANGED follows).
    virtual void textChanged() {}
    // The size constraints changed (the size already keeps within them).
    virtual void constraintsChanged() {}

    // The canvas over the form's backing store, clipped to what is visible of the control
    // (graphic and custom controls expose it as canvas()).
    [[nodiscard]] gfx::Canvas& controlCanvas();
    // The canvas draws on the paint DC until endCanvasPaint.
    void beginCanvasPaint(gfx::DC& dc);
    void endCanvasPaint();

    // Drag and drop: raise onStartDrag, onDragOver (setting `accept` true first when the handler
    // is set, false otherwise), onDragDrop and onEndDrag.
    virtual void doStartDrag();
    virtual void dragOver(TObject* source, int32_t x, int32_t y, TDragState state, bool& accept);
    virtual void dragDrop(TObject* source, int32_t x, int32_t y);
    virtual void doEndDrag(TObject* target, int32_t x, int32_t y);

    // The control was moved or resized.
    virtual void boundsChanged(const TRect& oldBounds);
    // Sets the visible flag without showing or hiding anything (for constructors of windows that
    // start hidden).
    void initVisible(bool visible) { visible_ = visible; }

private:
    friend class Application;
    friend class TWinControl;
    friend class TControlCanvas;
    friend class DragController;

    void doMouseDown(const TMessage& m, TMouseButton button, TShiftState extra);
    void doMouseUp(const TMessage& m, TMouseButton button);

    // The size within the constraints.
    [[nodiscard]] int32_t constrainedWidth(int32_t width) const;
    [[nodiscard]] int32_t constrainedHeight(int32_t height) const;
    // Remembers the bounds and the parent's client size that anchored moves start from.
    void recordAnchorBase();
    // Places the control after its parent's client area took the size, by its anchors.
    void applyAnchors(TPoint parentSize);
    // The parent lays its children out again after a change of this one.
    void requestParentRealign();

    TWinControl* parent_ = nullptr;
    int32_t left_ = 0;
    int32_t top_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    bool clicked_ = false;
    bool showHint_ = false;
    int32_t color_;
    TCursor cursor_ = crDefault;
    TControlStyle style_ = csCaptureMouse | csClickEvents | csDoubleClicks;
    TAlign align_ = TAlign::alNone;
    TAnchors anchors_ = akLeft | akTop;
    TSizeConstraints constraints_;
    // The bounds and the parent's client size when the control was last placed by the program.
    TRect anchorBounds_;
    TPoint anchorParentSize_;
    std::string hint_;
    std::string caption_;
    // The font lives in a canvas without a DC (the font class belongs to a canvas).
    std::unique_ptr<gfx::Canvas> fontHolder_;
    std::unique_ptr<TControlCanvas> canvas_;
};

// A control without a window: drawn by its parent, inside its bounds.
class TGraphicControl : public TControl {
public:
    QV_CLASS_NAMES(TGraphicControl, "Controls")

    explicit TGraphicControl(TComponent* owner);
    ~TGraphicControl() override;

    [[nodiscard]] gfx::Canvas& canvas() { return controlCanvas(); }

    void wndProc(TMessage& message) override;

protected:
    // Draws the control on canvas(); the default draws nothing.
    virtual void paint() {}
};

} // namespace qv::plat::ui

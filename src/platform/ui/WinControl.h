#pragma once

#include "platform/ui/Backend.h"
#include "platform/ui/Control.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qv::plat::gfx {
class Bitmap;
class DC;
class Region;
} // namespace qv::plat::gfx

namespace qv::plat::ui {

// Window styles as the window layer reads them.
inline constexpr uint32_t WS_POPUP = 0x80000000u;
inline constexpr uint32_t WS_CHILD = 0x40000000u;
inline constexpr uint32_t WS_CLIPSIBLINGS = 0x04000000u;
inline constexpr uint32_t WS_CLIPCHILDREN = 0x02000000u;
inline constexpr uint32_t WS_CAPTION = 0x00C00000u;
inline constexpr uint32_t WS_BORDER = 0x00800000u;
inline constexpr uint32_t WS_DLGFRAME = 0x00400000u;
inline constexpr uint32_t WS_SYSMENU = 0x00080000u;
inline constexpr uint32_t WS_THICKFRAME = 0x00040000u;
inline constexpr uint32_t WS_VSCROLL = 0x00200000u; // has its own vertical scroll bar
inline constexpr uint32_t WS_HSCROLL = 0x00100000u; // has its own horizontal scroll bar
inline constexpr uint32_t WS_EX_DLGMODALFRAME = 0x00000001u;
inline constexpr uint32_t WS_EX_TOPMOST = 0x00000008u;
inline constexpr uint32_t WS_EX_TOOLWINDOW = 0x00000080u;
inline constexpr uint32_t WS_EX_CLIENTEDGE = 0x00000200u;
inline constexpr uint32_t WS_EX_NOACTIVATE = 0x08000000u;
inline constexpr uint32_t CS_DBLCLKS = 0x0008u;
inline constexpr uint32_t CS_SAVEBITS = 0x0800u;
inline constexpr uint32_t CS_DROPSHADOW = 0x00020000u;

// The window's styles, asked for through the virtual createParams whenever the layer needs them
// (so that a class can take a style away by overriding it).
struct TCreateParams {
    uint32_t style = 0;
    uint32_t exStyle = 0;
    uint32_t windowClassStyle = 0;
};

// BeginPaint's answer: the DC to paint with (clipped to what must be painted), whether the
// background was left to the window, and the box of the area to paint (client coordinates).
struct PaintStruct {
    gfx::DC* hdc = nullptr;
    bool fErase = false;
    TRect rcPaint;
    std::unique_ptr<gfx::DC> owned;
};

class TScrollBarsState;
TScrollBarsState& scrollState(TWinControl& w);
const TScrollBarsState* findScrollState(const TWinControl& w);

// A control with a window of its own: it has a handle, holds child controls in z-order, takes the
// keyboard focus, and gets its messages through the application's queue (queued) or directly
// (sent). Top-level windowed controls (forms, pop-ups, hints) have a native window and a
// backing store; children are drawn into their top-level's backing store.
class TWinControl : public TControl {
public:
    QV_CLASS_NAMES(TWinControl, "Controls")

    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;

    // The window handle; it exists from construction to destruction.
    [[nodiscard]] HWND handle() const { return handle_; }
    [[nodiscard]] bool handleAllocated() const { return handle_ != 0; }
    // The window class name (the class name unless a class says otherwise).
    [[nodiscard]] virtual std::string windowClassName() const { return ClassName(); }

    // ---- children, graphic controls first, each group bottom to top
    [[nodiscard]] int controlCount() const;
    [[nodiscard]] TControl* controls(int index) const;
    // Whether the control is this one or lies on it.
    [[nodiscard]] bool containsControl(const TControl* control) const;
    // The enabled, visible child control at the client point (graphic controls unless
    // allowWinControls), topmost first; null when there is none.
    [[nodiscard]] TControl* controlAtPos(TPoint p, bool allowDisabled,
                                         bool allowWinControls = false) const;

    // ---- layout
    // Lays the children out again in the client area: aligned ones by their alignment (visible
    // ones only), the others by their anchors. It runs by itself when the client area changes
    // size and when an aligned child changes.
    void realign();

    // ---- focus
    // Whether the control can take the focus: it and every parent up to its form (which is
    // showing) are visible and enabled.
    [[nodiscard]] bool canFocus() const;
    [[nodiscard]] bool focused() const;
    // Throws std::logic_error when the control cannot take the focus.
    virtual void setFocus();
    // Whether Tab stops at the control.
    bool tabStop = false;
    // The place among the parent's windowed controls in the Tab cycle (-1 without a parent).
    [[nodiscard]] int tabOrder() const;
    // Moves the control to that place; a place past the end or a negative one puts it last.
    void setTabOrder(int order);
    // The windowed controls on this one in Tab order, each followed by those on it.
    void getTabOrderList(std::vector<TWinControl*>& list) const;
    // The control after (or before) `current` in that list, going round, that can take the
    // focus (and has tabStop, and lies straight on this one, when asked); null when none.
    [[nodiscard]] TWinControl* findNextControl(const TWinControl* current, bool goForward,
                                               bool checkTabStop, bool checkParent) const;
    // Focuses the next such control (with tabStop when asked).
    void selectNext(const TWinControl* current, bool goForward, bool checkTabStop);

    // ---- keyboard events
    TKeyEvent onKeyDown;
    TKeyEvent onKeyUp;
    TKeyPressEvent onKeyPress;
    TNotifyEvent onEnter;
    TNotifyEvent onExit;

    void setVisible(bool visible) override;
    void setEnabled(bool enabled) override;
    [[nodiscard]] TRect clientRect() const override;
    [[nodiscard]] TPoint clientOrigin() const override;
    [[nodiscard]] bool showing() const override;
    void invalidate() override;
    void update() override;
    void bringToFront() override;
    void sendToBack() override;
    void wndProc(TMessage& message) override;

    // The styles of the window (see TCreateParams).
    [[nodiscard]] TCreateParams params() const;
    // Thickness of the frame around the client area (left, top, right, bottom in the rect). The
    // window's own scroll bars (WS_HSCROLL, WS_VSCROLL, see ScrollBar.h) lie inside the frame at
    // the right and bottom of the client area; clientRect leaves them out.
    [[nodiscard]] virtual TRect ncFrame() const;
    // Draws the frame and the window's own scroll bars again now.
    void redrawFrame();
    // Whether the window manager draws the frame (decorated forms); the frame then lies outside
    // the native window.
    [[nodiscard]] virtual bool wmDecorated() const { return false; }

    // ---- top-level windows
    [[nodiscard]] bool isTopLevel() const { return parent() == nullptr; }
    // The native window of a shown top-level control (0 otherwise).
    [[nodiscard]] NativeWindow nativeWindow() const { return native_; }
    // The backing store of a top-level control (null before it is first shown).
    [[nodiscard]] const gfx::Bitmap* backingStore() const { return backing_.get(); }
    // Shows a top-level control, taking the activation or not.
    void showWindow(bool activate);
    // Whether something of the window is marked for painting.
    [[nodiscard]] bool updatePending() const;

protected:
    virtual void createParams(TCreateParams& params) const;
    // The title of the native window.
    [[nodiscard]] virtual std::string nativeTitle() const { return caption(); }
    // The opacity the native window is made with (forms may blend themselves over the screen).
    [[nodiscard]] virtual uint8_t nativeOpacity() const { return 255; }

    virtual void keyDown(uint16_t& key, TShiftState shift);
    virtual void keyUp(uint16_t& key, TShiftState shift);
    virtual void keyPress(char32_t& key);
    // Raise onEnter and onExit (focus moves between controls of a form).
    virtual void doEnter();
    virtual void doExit();

    // WM_PAINT: BeginPaint, the window's own painting, its graphic controls, EndPaint.
    void paintHandler(TMessage& message);
    // Paints the window itself on the DC; the default draws nothing.
    virtual void paintWindow(gfx::DC& dc);
    // Paints the graphic controls that meet the DC's clip, bottom to top.
    void paintControls(gfx::DC& dc);
    // WM_ERASEBKGND: fills the client area with the colour.
    virtual void eraseBackground(gfx::DC& dc);

    void defaultHandler(TMessage& message) override;
    void textChanged() override;
    void boundsChanged(const TRect& oldBounds) override;
    void constraintsChanged() override;

    // The size type WM_SIZE carries (SIZE_RESTORED; forms say when they are maximised).
    [[nodiscard]] virtual WPARAM sizeType() const { return SIZE_RESTORED; }

    // The native window was made (top-level controls, when first shown).
    virtual void nativeCreated() {}

private:
    friend class Application;
    friend class TControl;
    friend class TCustomForm;
    friend class TControlCanvas;
    friend TScrollBarsState& scrollState(TWinControl& w);
    friend const TScrollBarsState* findScrollState(const TWinControl& w);

    bool isControlMouseMsg(TMessage& message);
    // Offers Tab, Enter and Esc to the form when the control does not keep the key.
    bool doDialogKey(TMessage& message);
    // Performs the message on each child control, stopping at the first non-zero result.
    void broadcast(TMessage& message);
    void alignControls();
    bool doKeyDown(TMessage& message);
    bool doKeyUp(TMessage& message);
    bool doKeyPress(TMessage& message);
    void insertChild(TControl* control);
    void removeChild(TControl* control);
    void ensureNative();
    // The size limits of the native window: the constraints less the frame a window manager
    // draws around it.
    void nativeLimits(NativeWindowParams& params) const;
    void syncNative();
    // Makes the native window again (after a change of the styles it was made with).
    void recreateNative();
    // Frees the backing store and what waits to be presented from it; the control canvases that
    // draw on the store let go of it first.
    void freeStore();

    HWND handle_ = 0;
    std::vector<TControl*> graphics_;
    std::vector<TWinControl*> windows_;
    // The windowed children in Tab order.
    std::vector<TWinControl*> tabList_;
    // Layout passes running on this control's children.
    int aligning_ = 0;
    // What must be painted (client coordinates) and whether its background must be erased.
    std::unique_ptr<gfx::Region> update_;
    bool erase_ = false;
    // BeginPaint calls, so that the loop can tell whether a WM_PAINT was answered.
    uint32_t paints_ = 0;
    // Top-level controls: native window, backing store and what awaits presenting (backing
    // store coordinates).
    NativeWindow native_ = 0;
    bool nativeShown_ = false;
    std::unique_ptr<gfx::Bitmap> backing_;
    std::unique_ptr<gfx::Region> present_;
    // The window's scroll bars (made when first used).
    std::unique_ptr<TScrollBarsState> scroll_;
};

// A windowed control that paints itself on its canvas.
class TCustomControl : public TWinControl {
public:
    QV_CLASS_NAMES(TCustomControl, "Controls")

    explicit TCustomControl(TComponent* owner);

    [[nodiscard]] gfx::Canvas& canvas() { return controlCanvas(); }

protected:
    // Draws the control on canvas(); the default draws nothing.
    virtual void paint() {}
    void paintWindow(gfx::DC& dc) override;
};

} // namespace qv::plat::ui

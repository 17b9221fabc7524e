#pragma once

#include "platform/ui/WinControl.h"

#include <cstdint>

namespace qv::plat::ui {

class TMonitor;

enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum class TFormStyle { fsNormal, fsStayOnTop };
enum class TPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};
enum class TCloseAction { caNone, caHide, caFree, caMinimize };
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };

using TCloseEvent = Delegate<void(TObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = Delegate<void(TObject* sender, bool& canClose)>;

// The class library's form: a top-level window with a border style, a place in the z-order
// (stay-on-top forms above the others), a focused control, key preview, and modal showing.
//
// The bounds include the frame; with a border style other than bsNone the window manager draws
// the frame around the native window, which covers the client area only.
//
// showModal disables the other windows, shows the form and runs a message loop until
// modalResult becomes non-zero (close() sets mrCancel), then hides the form and answers the
// result. Modal loops nest; timers and the message hook keep running inside them.
class TCustomForm : public TCustomControl {
public:
    QV_CLASS_NAMES(TCustomForm, "Forms")

    explicit TCustomForm(TComponent* owner);
    ~TCustomForm() override;

    [[nodiscard]] TFormBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(TFormBorderStyle style);
    [[nodiscard]] TFormStyle formStyle() const { return formStyle_; }
    void setFormStyle(TFormStyle style);
    // Alpha blending of the whole window over what lies below it: with alphaBlend on the window
    // shows at alphaBlendValue / 255 (255 opaque, 0 invisible); off, it is opaque.
    [[nodiscard]] bool alphaBlend() const { return alphaBlend_; }
    void setAlphaBlend(bool on);
    [[nodiscard]] uint8_t alphaBlendValue() const { return alphaBlendValue_; }
    void setAlphaBlendValue(uint8_t value);
    [[nodiscard]] TPosition position() const { return position_; }
    void setPosition(TPosition position) { position_ = position; }
    // Key messages for the form's controls reach the form's key events first.
    bool keyPreview = false;

    [[nodiscard]] int32_t modalResult() const { return modalResult_; }
    void setModalResult(int32_t result) { modalResult_ = result; }
    [[nodiscard]] bool modal() const { return modal_; }
    // Throws std::logic_error when the form is already visible, disabled or modal.
    int32_t showModal();
    // A modal form: modalResult := mrCancel. Otherwise onCloseQuery and onClose decide whether
    // the form is hidden, freed (later, through release) or left as it is.
    void close();
    // Frees the form once the messages in the queue for it have been handled.
    void release();
    // Asks onCloseQuery; true when the form may close.
    [[nodiscard]] virtual bool closeQuery();

    // The control with the focus within the form (null: the form itself).
    [[nodiscard]] TWinControl* activeControl() const { return activeControl_; }
    void setActiveControl(TWinControl* control);
    // Whether the form is the active window.
    [[nodiscard]] bool active() const { return active_; }

    [[nodiscard]] TWindowState windowState() const { return windowState_; }
    // wsMinimized asks the window manager to minimise the form (without one the form leaves the
    // screen until it is restored or shown again); wsMaximized fills the work area of the form's
    // monitor and keeps the box it leaves; wsNormal brings the form back from either. The window
    // manager's own minimising and restoring (the task bar) is followed.
    void setWindowState(TWindowState state);

    // The monitor that holds most of the form.
    [[nodiscard]] const TMonitor& monitor() const;
    // Moves the form inside the work area of the monitor (the form's own when null).
    void makeFullyVisible(const TMonitor* monitor = nullptr);

    void setVisible(bool visible) override;
    void setFocus() override;
    void wndProc(TMessage& message) override;
    [[nodiscard]] TRect ncFrame() const override;
    [[nodiscard]] bool wmDecorated() const override;

    TNotifyEvent onShow;
    TNotifyEvent onHide;
    TNotifyEvent onActivate;
    TNotifyEvent onDeactivate;
    TCloseEvent onClose;
    TCloseQueryEvent onCloseQuery;

protected:
    void createParams(TCreateParams& params) const override;
    [[nodiscard]] WPARAM sizeType() const override;
    [[nodiscard]] uint8_t nativeOpacity() const override;
    // WM_SYSCOMMAND: SC_MINIMIZE, SC_MAXIMIZE and SC_RESTORE change the window state (restoring
    // a minimised form gives back the state it had before).
    void defaultHandler(TMessage& message) override;
    virtual void doClose(TCloseAction& action);
    virtual void activate();
    virtual void deactivate();

private:
    friend class Application;
    friend class TWinControl;

    void applyPosition();
    void closeModal();
    // The window manager minimised, maximised or restored the native window.
    void nativeStateChanged(WindowState state);
    // Tells the native window (when there is one) the state.
    void nativeState(WindowState state);
    // The control with the focus moves (onExit and onEnter); the window focus follows when
    // the form is active.
    void focusControl(TWinControl* control);
    // The focused control was hidden, disabled, taken away or freed: the form has no focused
    // control now, and its controls hear of it.
    void activeControlGone();

    TFormBorderStyle borderStyle_ = TFormBorderStyle::bsSizeable;
    TFormStyle formStyle_ = TFormStyle::fsNormal;
    bool alphaBlend_ = false;
    uint8_t alphaBlendValue_ = 255;
    TPosition position_ = TPosition::poDesigned;
    int32_t modalResult_ = mrNone;
    bool modal_ = false;
    bool active_ = false;
    bool released_ = false;
    bool activateOnShow_ = true;
    TWinControl* activeControl_ = nullptr;
    // Some control had the focus since the form last showed.
    bool hadActiveControl_ = false;
    TWindowState windowState_ = TWindowState::wsNormal;
    TWindowState stateBeforeMinimize_ = TWindowState::wsNormal;
    TRect restoreBounds_;
};

class TForm : public TCustomForm {
public:
    QV_CLASS_NAMES(TForm, "Forms")
    explicit TForm(TComponent* owner) : TCustomForm(owner) {}
};

// The form a control lies on (null when it lies on none).
[[nodiscard]] TCustomForm* getParentForm(const TControl* control);

} // namespace qv::plat::ui

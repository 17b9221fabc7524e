#pragma once

#include "platform/base/Delegate.h"
#include "platform/base/Messages.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Component.h"
#include "platform/ui/HintWindow.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv::plat::ui {

class TClipboard;
class TControl;
class DragController;
struct QueuedMsg;
class TCustomForm;
class TScreen;
class TWinControl;

// The message hook: every message the loop takes from the queue passes it before dispatch;
// setting `handled` keeps the message from being dispatched.
using TMessageEvent = Delegate<void(TMsg& msg, bool& handled)>;
// An exception escaped an event handler, a timer or a window procedure.
using TExceptionEvent = Delegate<void(TObject* sender, const std::exception& e)>;
using TShowHintEvent = Delegate<void(std::string& hintStr, bool& canShow, THintInfo& hintInfo)>;

// A silent exception: it ends what the user asked for without a message.
class EAbort : public std::exception {
public:
    [[nodiscard]] const char* what() const noexcept override { return "Operation aborted"; }
};

// The application: the message queue and loop, the window registry, timers, input state
// (capture, focus, hover, keys), hints and modal loops, over one Backend. There is one at a time;
// application() answers it.
//
// The queue keeps the usual priorities: posted messages first, then input, then WM_PAINT
// (made when a visible window has something to paint, parents before children), then
// WM_TIMER (made when a timer is due). Every message taken from the queue by the loop passes
// onMessage before it is dispatched; messages sent with sendMessage or perform (size, erase,
// focus, activation, enter and leave) go straight to the window procedure.
//
// When a window is destroyed it leaves the capture, the focus, the hover and the hint at once,
// and its queued messages and timers are dropped; a message for a handle that no longer exists
// is never dispatched.
class Application : public TComponent, private BackendClient {
public:
    QV_CLASS_NAMES(TApplication, "Forms")

    // Throws std::logic_error when another application exists.
    explicit Application(Backend& backend);
    ~Application() override;

    [[nodiscard]] Backend& backend() const { return backend_; }
    [[nodiscard]] TScreen& screen() const { return *screen_; }
    [[nodiscard]] TClipboard& clipboard() const { return *clipboard_; }

    // ---- the loop
    // Shows the main form and handles messages until terminate().
    void run();
    // Takes one message from the queue and handles it; false when there was none.
    bool processMessage();
    // Handles every message waiting in the queue (due timers included), then returns.
    void processMessages();
    // Handles one message, or waits for one when there is none.
    void handleMessage();
    void terminate();
    [[nodiscard]] bool terminated() const { return terminated_; }
    [[nodiscard]] TCustomForm* mainForm() const { return mainForm_; }
    // Closing the main form ends the run.
    void setMainForm(TCustomForm* form) { mainForm_ = form; }
    // How many modal loops run now.
    [[nodiscard]] int modalLevel() const { return modalLevel_; }
    // Passes an exception that a handler let through to onException, or reports it.
    void handleException(TObject* sender, const std::exception& e);

    TMessageEvent onMessage;
    TExceptionEvent onException;
    TShowHintEvent onShowHint;

    // ---- the queue
    // Queues a message (any thread). hwnd 0 queues a message for the thread, which reaches the
    // hook and nothing else. False when the window does not exist.
    bool postMessage(HWND hwnd, uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0);
    // Calls the window procedure now and answers its result (0 when the window does not exist).
    LRESULT sendMessage(HWND hwnd, uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0);
    // PeekMessage: the first message, in queue order, for the window (0: any) with a number in
    // first..last (both 0: any), WM_PAINT and WM_TIMER included. With `remove` it is taken out
    // of the queue without passing the hook. False when there is none.
    bool peekMessage(TMsg& out, HWND hwnd, uint32_t first, uint32_t last, bool remove);
    // The first queued (posted or input) message the filter accepts.
    bool peekMessage(TMsg& out, const std::function<bool(const TMsg&)>& filter, bool remove);
    // Removes every queued (posted or input) message the filter accepts; answers how many.
    int removeMessages(const std::function<bool(const TMsg&)>& filter);
    // The next left-button release the loop takes for the window, now queued or still to come,
    // is dropped without being dispatched (the rest of a click whose press was taken away). A
    // press of any button, or a left release for another window, taken first ends this; nothing
    // waits for the release.
    void discardButtonUp(HWND hwnd);
    // Waits until a message arrives (or a timer falls due).
    void waitMessage();

    // ---- calls from other threads
    // Runs `call` on the main thread, from the message loop (modal loops included); any thread
    // may ask. With `wait` the asking thread waits until the call has run, and an exception the
    // call throws is thrown again there; without it the call is queued and an exception goes to
    // handleException. On the main thread the call runs at once. False when the call will never
    // run: no application exists, or it ended before the call's turn came.
    static bool runOnMainThread(std::function<void()> call, bool wait);
    // Runs one call that another thread queued; false when none waits. The loop does this before
    // taking a message.
    bool runQueuedCall();
    // On the main thread: waits until `done` answers true, running the calls other threads queue
    // meanwhile (a thread waited for may be waiting for the main thread). Other threads wake the
    // wait with notifyMainThread() after changing what `done` reads.
    static void waitRunningCalls(const std::function<bool()>& done);
    static void notifyMainThread();

    // ---- timers on windows (WM_TIMER with wParam = id)
    // Starts or restarts a timer; false when the window does not exist.
    bool setTimer(HWND hwnd, uintptr_t id, uint32_t ms);
    bool killTimer(HWND hwnd, uintptr_t id);
    // Milliseconds until the next timer is due (0 when one is due now); nullopt without timers.
    [[nodiscard]] std::optional<uint32_t> nextTimerDue() const;

    // ---- windows
    [[nodiscard]] TWinControl* findControl(HWND hwnd) const;
    [[nodiscard]] bool isWindow(HWND hwnd) const;
    // The deepest enabled window of ours under the screen point (0 when none).
    [[nodiscard]] HWND windowFromPoint(TPoint screen) const;
    // A window that is no control, with its own window procedure (timers use one).
    HWND allocateHWnd(Delegate<void(TMessage&)> proc);
    void deallocateHWnd(HWND hwnd);

    // ---- capture, focus, activation
    [[nodiscard]] HWND getCapture() const;
    HWND setCapture(HWND hwnd);
    void releaseCapture();
    // The control that holds the capture (a graphic control when one took it).
    [[nodiscard]] TControl* captureControl() const;
    void setCaptureControl(TControl* control);
    [[nodiscard]] HWND getFocus() const { return focus_; }
    // Moves the keyboard focus (WM_KILLFOCUS, WM_SETFOCUS); answers the previous focus.
    HWND setFocus(HWND hwnd);
    [[nodiscard]] TCustomForm* activeForm() const { return activeForm_; }
    // The control under the pointer (graphic controls included).
    [[nodiscard]] TControl* hoverControl() const { return hover_; }

    // ---- pointer
    [[nodiscard]] TPoint cursorPos() const;
    void setCursorPos(TPoint screen);
    // Keeps the pointer inside the rectangle; nullopt frees it.
    void clipCursor(const std::optional<TRect>& rect);
    [[nodiscard]] const std::optional<TRect>& cursorClip() const { return clip_; }
    // Shows the cursor for the window under the pointer again (after a cursor changed).
    void updateCursor();

    // ---- keys
    // GetAsyncKeyState: bit 0x8000 when the key is down now, bit 1 when it was pressed since the
    // previous query of that key (which the query clears). Reads pending input from the backend
    // first, dispatching nothing, so that long work can watch for Esc.
    int16_t getAsyncKeyState(uint16_t vk);
    // For work that a press of the key stops: true when getAsyncKeyState answers the key down or
    // pressed, and then the press is used up — its key messages still queued are dropped, so the
    // window that shows when the work ends (a message saying it stopped) never takes it too.
    bool takeKeyPress(uint16_t vk);
    // GetKeyState: the state as of the message being handled (bit 0x8000 down, bit 1 toggled).
    [[nodiscard]] int16_t getKeyState(uint16_t vk) const;
    // The shift state of the keys down now.
    [[nodiscard]] TShiftState shiftState() const;

    // ---- hints
    [[nodiscard]] bool showHint() const { return showHint_; }
    // Off frees the hint window; on makes one of the hint window class.
    void setShowHint(bool show);
    [[nodiscard]] THintWindowClass hintWindowClass() const { return hintClass_; }
    void setHintWindowClass(THintWindowClass cls);
    // The hint window in use (null while hints are off).
    [[nodiscard]] THintWindow* hintWindow() const { return hintWindow_.get(); }
    [[nodiscard]] bool hintShowing() const;
    void cancelHint();
    uint32_t hintPause = 500;
    uint32_t hintShortPause = 50;
    uint32_t hintHidePause = 2500;
    int32_t hintColor;

    // ---- painting
    // Marks the rectangle (client coordinates; null: the whole client area) of the window for
    // painting; `erase` asks for WM_ERASEBKGND first. Windows without WS_CLIPCHILDREN mark the
    // windows of their tree under the rectangle too.
    void invalidateRect(TWinControl* control, const TRect* rect, bool erase);
    // What a child covered in its parent's client rectangle shows again (the child was hidden,
    // moved or removed): the parent and every child of it under the rectangle are marked, also
    // when the parent keeps its children out of its own painting.
    void invalidateExposed(TWinControl* parent, const TRect& rect);
    // Shows what was drawn and not yet shown. With QUORVANE_INPUT_LATENCY set in the
    // environment, the first present after a key press, button press or wheel turn logs how
    // many milliseconds after its arrival the screen changed ("input to screen: key 37 down,
    // 112 ms").
    void flushPresents();
    // The program's icon (Bgra32 with straight alpha), given to every top-level window, those
    // made later included, for the window manager and the task bar.
    void setIcon(const gfx::Bitmap& image);
    // Paints now, parents before children, every window of the tree that waits for painting,
    // and shows the result: a window whose size changes shows its new look at once instead of
    // after the input that keeps coming (a live resize) has been handled.
    void updateTree(TWinControl* control);

private:
    friend class TControl;
    friend class TWinControl;
    friend class TCustomForm;
    friend class TControlCanvas;
    friend class TScreen;
    friend class TTimer;
    friend class TFileDialog;
    friend class DragController;
    // Notes an input for the latency log (see flushPresents).
    void noteInput(const std::string& what);
    struct Impl;

    // The drag under way (DragDrop.h).
    [[nodiscard]] DragController& drag() const;

    // BackendClient
    void pointerMoved(NativeWindow window, TPoint screen) override;
    void pointerButton(NativeWindow window, TPoint screen, PointerButton button,
                       bool down) override;
    void pointerWheel(NativeWindow window, TPoint screen, int32_t delta) override;
    void pointerLeft() override;
    void keyChanged(uint16_t vk, bool down, std::string_view text) override;
    void closeRequested(NativeWindow window) override;
    void activationChanged(NativeWindow window, bool active) override;
    void windowMoved(NativeWindow window, const TRect& rect) override;
    void windowExposed(NativeWindow window, const TRect& area) override;
    void displayChanged() override;
    void windowStateChanged(NativeWindow window, WindowState state) override;
    void windowLost(NativeWindow window) override;

    // ---- used by the controls
    HWND registerWindow(TWinControl* control);
    void windowDestroyed(TWinControl* control);
    // Gives a new native window the program's icon.
    void iconToNative(TWinControl* control);
    void controlDestroyed(TControl* control);
    void topLevelShown(TWinControl* control, bool shown);
    void raiseTopLevel(TWinControl* control);
    void activateForm(TCustomForm* form, bool clickActive);
    void deactivateForm(TCustomForm* form);
    void geometryChanged() { ++geometryStamp_; }
    [[nodiscard]] uint64_t geometryStamp() const { return geometryStamp_; }
    void invalidateGraphic(TControl* control);
    // Marks the visible windows of the tree under the rectangle (the window's client
    // coordinates) for painting, as a window without WS_CLIPCHILDREN paints over them there.
    void invalidateChildren(TWinControl* control, const TRect& rect, bool erase);
    // Marks every showing window of the tree for painting, with erasing.
    void invalidateTree(TWinControl* control);
    void updateWindow(TWinControl* control);
    void beginPaint(TWinControl* control, PaintStruct& ps);
    // Draws the window's frame and own scroll bars now and shows them.
    void redrawFrame(TWinControl* control);
    void endPaint(TWinControl* control, PaintStruct& ps);
    void canvasUsed(TControlCanvas* canvas);
    // A control canvas made its own DC over a backing store.
    void surfaceMade(TControlCanvas* canvas);
    void canvasGone(TControlCanvas* canvas);
    // Unhooks every control canvas drawing on a backing store that is about to be freed.
    void storeFreed(const gfx::Bitmap* store);
    void releaseCanvases();
    // Disables the shown, enabled top-level windows other than `except`; answers their handles.
    std::vector<HWND> disableTaskWindows(const TWinControl* except);
    void enableTaskWindows(const std::vector<HWND>& windows);
    void formDestroyed(TCustomForm* form);
    void controlRemoved(TControl* control);

    // ---- inside the application
    bool getMessage(TMsg& out, HWND hwnd, uint32_t first, uint32_t last, bool remove);
    void dispatch(TMsg& msg);
    void translateMessage(const TMsg& msg);
    LRESULT deliver(HWND hwnd, TMessage& m);
    void idle();
    void queueInput(const TMsg& msg, int kind, NativeWindow native = 0, std::string text = {});
    // The window a queued input message goes to now (0: none), with its message and lParam.
    [[nodiscard]] bool resolveInput(const QueuedMsg& q, TMsg& out) const;
    // Takes a queued input entry that has no window: the pointer left our windows.
    void inputWithoutWindow(const QueuedMsg& q);
    void hintMouseMessage(TControl* control, TPoint screen);
    void hintWndProc(TMessage& message);
    void startHintTimer(uint32_t ms, bool activate);
    void stopHintTimer();
    void activateHint(TPoint cursor);
    void trackHover(TControl* control);
    void dropMessagesFor(HWND hwnd);
    void activateNext(TCustomForm* leaving);
    void controlRemovedTopLevel(TWinControl* control);
    void inputRetrieved(const TMsg& msg);
    // Whether a release taken from the queue is the one discardButtonUp asked to drop.
    bool discarded(const TMsg& msg);
    [[nodiscard]] TControl* controlAtScreen(TPoint screen) const;
    [[nodiscard]] HWND inputTarget(NativeWindow window, TPoint screen) const;
    [[nodiscard]] TWinControl* topLevelForNative(NativeWindow window) const;
    [[nodiscard]] WPARAM mouseKeys() const;

    Backend& backend_;
    std::unique_ptr<Impl> d_;
    std::unique_ptr<TScreen> screen_;
    std::unique_ptr<TClipboard> clipboard_;
    std::unique_ptr<THintWindow> hintWindow_;
    THintWindowClass hintClass_;
    bool showHint_ = true;
    bool terminated_ = false;
    int modalLevel_ = 0;
    TCustomForm* mainForm_ = nullptr;
    TCustomForm* activeForm_ = nullptr;
    HWND focus_ = 0;
    TControl* hover_ = nullptr;
    std::optional<TRect> clip_;
    uint64_t geometryStamp_ = 1;
};

// The application in force; throws std::logic_error when there is none.
[[nodiscard]] Application& application();
// Whether an application exists.
[[nodiscard]] bool hasApplication();
// The screen and the clipboard of the application in force.
[[nodiscard]] TScreen& screen();
[[nodiscard]] TClipboard& clipboard();

} // namespace qv::plat::ui

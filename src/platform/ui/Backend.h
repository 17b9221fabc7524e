#pragma once

#include "platform/base/Geometry.h"
#include "platform/ui/Cursors.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qv::plat {
class Clock;
}
namespace qv::plat::gfx {
class Bitmap;
}

namespace qv::plat::ui {

// The window layer talks to the display through this interface; platform/backend holds the
// implementations (headless for tests and CI, X11 for people). The interface lives here, beside
// the application that drives it, so that the ui library needs no backend to build and a backend
// may use the ui library.
//
// Only top-level windows (forms, pop-ups, hints) are native windows. Child controls are ours:
// the application hit-tests, clips and paints them into their form's backing store, and the
// backend shows the backing store when it is presented.

// A native window made by the backend (0: none).
using NativeWindow = uint64_t;

struct NativeWindowParams {
    // Screen rectangle of the area we draw (for decorated windows the client area; the window
    // manager adds its frame around it).
    TRect rect;
    std::string title;
    // A pop-up (menu, drop-down, hint, borderless box): no decorations, placed exactly where
    // asked, never given to the window manager to move.
    bool popup = false;
    // Kept above ordinary windows.
    bool topmost = false;
    // Not listed in the task bar.
    bool toolWindow = false;
    bool resizable = false;
    // Shown without taking the keyboard focus (menus, drop-downs, hints). A borderless window
    // that is also topmost and a tool window is taken for one of these as well.
    bool noActivate = false;
    // The window this one belongs to (dialogs stay above their owner); 0 for none.
    NativeWindow owner = 0;
    // The smallest and largest size (of `rect`) the window manager lets the user give a
    // resizable window; 0 means no limit.
    int32_t minWidth = 0;
    int32_t minHeight = 0;
    int32_t maxWidth = 0;
    int32_t maxHeight = 0;
    // How opaque the window shows over what lies below it: 255 opaque, 0 invisible.
    uint8_t opacity = 255;
};

// One display monitor.
struct MonitorInfo {
    uint64_t id = 0;
    // Position and size in virtual-screen coordinates.
    TRect bounds;
    // The part not taken by panels and task bars.
    TRect workArea;
    // Physical pixel density as the display reports it (raw DPI).
    int32_t rawDpi = 96;
    // Physical size; 0 when the display does not say (virtual displays, some projectors).
    double mmWidth = 0;
    double mmHeight = 0;
    bool primary = false;
    // The monitor's description (as a rule its model name).
    std::string name;
    // Pixel size of the current display mode (differs from the bounds when the desktop is
    // scaled); 0 means the same as the bounds.
    int32_t modeWidth = 0;
    int32_t modeHeight = 0;
};

enum class ClipboardFormat { Text, Image, Rtf };

// What the window manager shows of a top-level window: the window itself, only its entry in
// the task bar (minimised, iconic), or the window over the whole work area (maximised).
enum class WindowState { Normal, Minimized, Maximized };

// Mouse buttons as backends report them.
enum class PointerButton { Left, Right, Middle };

// The application's side: backends report input and window-manager events through it. Calls
// come on the main thread, from pollEvents or waitEvents (or, on the headless backend, from the
// test's scripted input).
class BackendClient {
public:
    virtual ~BackendClient() = default;
    // The pointer moved to `screen`; `window` is the native window under it (or the one that
    // holds the pointer grab), 0 when it is over no window of ours.
    virtual void pointerMoved(NativeWindow window, TPoint screen) = 0;
    virtual void pointerButton(NativeWindow window, TPoint screen, PointerButton button,
                               bool down) = 0;
    // One notch is 120; positive away from the user.
    virtual void pointerWheel(NativeWindow window, TPoint screen, int32_t delta) = 0;
    // The pointer left all our windows.
    virtual void pointerLeft() = 0;
    // A key changed state. `vk` is the virtual key code; `text` is what the key types (UTF-8,
    // empty for keys that type nothing), given with the key-down only.
    virtual void keyChanged(uint16_t vk, bool down, std::string_view text) = 0;
    // The user asked the window manager to close the window.
    virtual void closeRequested(NativeWindow window) = 0;
    // The window manager gave the keyboard focus to the window, or took it away.
    virtual void activationChanged(NativeWindow window, bool active) = 0;
    // The window manager moved or resized the window (its drawn area, screen coordinates).
    virtual void windowMoved(NativeWindow window, const TRect& rect) = 0;
    // Part of the window must be shown again from the backing store.
    virtual void windowExposed(NativeWindow window, const TRect& area) = 0;
    // Monitors were added, removed or changed.
    virtual void displayChanged() = 0;
    // The window manager (the user through it, or another client) minimised, maximised or
    // restored the window. A window brought back from minimised is reported Normal, whatever it
    // was before.
    virtual void windowStateChanged(NativeWindow /*window*/, WindowState /*state*/) {}
    // Another client destroyed the window: it is gone, and the backend has forgotten it.
    virtual void windowLost(NativeWindow /*window*/) {}
};

// Thrown by a backend when the run cannot go on: the display connection was lost, or (headless)
// a loop waits for input that will never come. Event handlers never catch it.
class EAbortRun : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Draws into one window from a thread other than the main one (the wait window's animation runs
// while the main thread is busy), through a path of its own. One painter is used by one thread at
// a time; it is destroyed before its window.
class WindowPainter {
public:
    WindowPainter() = default;
    WindowPainter(const WindowPainter&) = delete;
    WindowPainter& operator=(const WindowPainter&) = delete;
    virtual ~WindowPainter() = default;
    // Shows the given rectangles (window coordinates) of the image, whose top left corner lies on
    // the window's; parts outside the image or the window are left alone.
    virtual void present(const gfx::Bitmap& image, const std::vector<TRect>& rects) = 0;
};

class Backend {
public:
    Backend() = default;
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;
    virtual ~Backend() = default;

    // The application attaches itself when it starts (nullptr when it ends).
    virtual void attach(BackendClient* client) = 0;
    // The clock the backend runs on. The application reads time through plat::tickCount(); a
    // backend with a clock of its own (headless: virtual) installs it as the process clock.
    [[nodiscard]] virtual Clock& clock() = 0;

    // ---- windows
    virtual NativeWindow createWindow(const NativeWindowParams& params) = 0;
    virtual void destroyWindow(NativeWindow window) = 0;
    // Shows (maps) or hides a window; `activate` asks for the keyboard focus as well.
    virtual void showWindow(NativeWindow window, bool show, bool activate) = 0;
    virtual void setWindowRect(NativeWindow window, const TRect& rect) = 0;
    virtual void setWindowTitle(NativeWindow window, std::string_view title) = 0;
    // Above the other windows of its layer (topmost windows stay above ordinary ones).
    virtual void raiseWindow(NativeWindow window) = 0;
    virtual void setTopmost(NativeWindow window, bool topmost) = 0;
    // See NativeWindowParams::opacity.
    virtual void setWindowOpacity(NativeWindow window, uint8_t opacity) = 0;
    // The icon the window manager shows for the window (Bgra32, straight alpha).
    virtual void setWindowIcon(NativeWindow window, const gfx::Bitmap& image) = 0;
    // Minimises the shown window, or brings it back (Normal or Maximized). Without a window
    // manager a minimised window is taken off the screen until it is brought back (by the
    // program, or by another client mapping it). Maximized asks a window manager to show the
    // window maximised; the program sizes the window itself in any case.
    virtual void setWindowState(NativeWindow window, WindowState state) = 0;
    // Changes the size limits of NativeWindowParams.
    virtual void setSizeLimits(NativeWindow /*window*/, int32_t /*minWidth*/, int32_t /*minHeight*/,
                               int32_t /*maxWidth*/, int32_t /*maxHeight*/) {}
    // Shows the given rectangles (window coordinates) of the backing store, which has the
    // window's size.
    virtual void present(NativeWindow window, const gfx::Bitmap& store,
                         const std::vector<TRect>& rects) = 0;

    // ---- pointer
    virtual HCURSOR standardCursor(StdCursor shape) = 0;
    // A cursor from a Bgra32 image with its hot spot; 0 when the image cannot be used.
    virtual HCURSOR createCursor(const gfx::Bitmap& image, TPoint hotSpot) = 0;
    virtual void destroyCursor(HCURSOR cursor) = 0;
    virtual void setCursor(NativeWindow window, HCURSOR cursor) = 0;
    // Every pointer event goes to `window` until released (0 releases).
    virtual void grabPointer(NativeWindow window) = 0;
    // Keeps the pointer inside the rectangle (screen); nullopt frees it.
    virtual void confinePointer(const std::optional<TRect>& rect) = 0;
    // Moves the pointer; the move is reported like one the user made.
    virtual void warpPointer(TPoint screen) = 0;
    [[nodiscard]] virtual TPoint pointerPosition() = 0;

    // ---- clipboard
    virtual void clearClipboard() = 0;
    virtual void setClipboardText(const std::string& text) = 0;
    [[nodiscard]] virtual std::optional<std::string> clipboardText() = 0;
    // Adds the text's rich form (RTF, "text/rtf" to other programs) beside the text just put
    // on the clipboard.
    virtual void setClipboardRtf(const std::string& /*rtf*/) {}
    // The RTF on the clipboard; nullopt when it holds none.
    [[nodiscard]] virtual std::optional<std::string> clipboardRtf() { return std::nullopt; }
    virtual void setClipboardImage(const gfx::Bitmap& image) = 0;
    // False when the clipboard holds no image.
    [[nodiscard]] virtual bool clipboardImage(gfx::Bitmap& out) = 0;
    [[nodiscard]] virtual bool clipboardHas(ClipboardFormat format) = 0;

    // ---- the primary selection: the text the user selected last, which the middle button
    // pastes (a backend without one keeps nothing)
    // Makes the text the primary selection.
    virtual void setPrimaryText(const std::string& /*text*/) {}
    // The primary selection's text; nullopt when there is none.
    [[nodiscard]] virtual std::optional<std::string> primaryText() { return std::nullopt; }

    // ---- screen
    // At least one monitor, the primary one first or flagged.
    [[nodiscard]] virtual std::vector<MonitorInfo> monitors() = 0;
    // The logical DPI that text and layout use (96 at 100 %).
    [[nodiscard]] virtual int32_t logicalDpi() = 0;
    // The face of the desktop's menu font.
    [[nodiscard]] virtual std::string menuFontName() = 0;

    // ---- events
    // Reports the events that have arrived, without waiting.
    virtual void pollEvents() = 0;
    // Reports the key presses and releases that have arrived, without waiting, and leaves every
    // other event for the message loop: a key-state query in the middle of drawing must not
    // move, resize or repaint windows under the drawing. It is asked for every object drawn, so
    // a backend whose reads cost system calls reads its connection only every few tens of
    // milliseconds and otherwise reports nothing new.
    virtual void pollKeyEvents() { pollEvents(); }
    // Waits until an event arrives or `timeoutMs` passes (negative: no time limit), then reports
    // what arrived. The headless backend runs scripted input or advances its virtual clock here.
    virtual void waitEvents(int32_t timeoutMs) = 0;
    // Ends a wait early; the one call that other threads may make.
    virtual void wake() = 0;
    // Returns once the display has carried out every request sent so far (a window shown is on
    // the screen and takes the pointer's clicks). Backends without a server have nothing to wait
    // for.
    virtual void sync() {}

    // ---- the screen's own surface
    // Copies what the screen shows in the rectangle (screen coordinates) into `out` as Bgr24 of
    // the rectangle's size; parts off the screen come out black. False when the screen cannot be
    // read (the rectangle is empty, or the backend cannot).
    [[nodiscard]] virtual bool readScreen(const TRect& /*rect*/, gfx::Bitmap& /*out*/) {
        return false;
    }

    // ---- the desktop
    // Whether the backend runs in a desktop session whose services (the file-chooser portal)
    // the program may use; false for the headless backend.
    [[nodiscard]] virtual bool desktopSession() const { return false; }
    // The window as the desktop's services name a parent window ("x11:<hex id>"); empty when
    // the backend has no such name.
    [[nodiscard]] virtual std::string desktopWindowName(NativeWindow /*window*/) const {
        return {};
    }

    // ---- other threads
    // A painter for the window, for use on another thread; nullptr when the backend has none
    // (the main thread then paints).
    [[nodiscard]] virtual std::unique_ptr<WindowPainter> createPainter(NativeWindow /*window*/) {
        return nullptr;
    }
};

} // namespace qv::plat::ui

#pragma once

#include "platform/gfx/Bitmap.h"
#include "platform/sys/Clock.h"
#include "platform/ui/Backend.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::plat::ui {
class TWinControl;
}

namespace qv::plat::backend {

// The backend of tests and CI: a virtual screen with configurable monitors, the virtual clock,
// input that the test injects as the display would report it, scripts for loops that wait, and
// captures of what was presented.
//
// Time: the backend installs its VirtualClock as the process clock for its lifetime. Nothing
// moves it but advance() and a waiting loop: when a message loop (the main loop, a modal loop,
// waitMessage) has nothing to do, it runs the next scripted step (after the step's delay) or, with
// nothing scripted, moves the clock to the next timer. A loop that waits with nothing scripted and
// no timer due throws ui::EAbortRun at once (after a short real-time grace for other threads'
// posts), so a test fails instead of hanging; so does a loop that idles through more than the
// watchdog's virtual time with timers alone.
//
// Input: the pointer goes to the topmost shown window under it, or to the window holding the
// grab: the application's (capture) or the implicit one a button press takes until the last
// button is released. Confinement keeps the pointer in its rectangle.
class HeadlessBackend final : public ui::Backend {
public:
    // One 1920 x 1080 monitor at 96 DPI (508 x 285.75 mm), its work area above a 40-pixel task
    // bar.
    [[nodiscard]] static std::vector<ui::MonitorInfo> defaultMonitors();

    explicit HeadlessBackend(std::vector<ui::MonitorInfo> monitors = defaultMonitors());
    ~HeadlessBackend() override;

    // ---- configuration
    // Replaces the monitors and reports the display change.
    void setMonitors(std::vector<ui::MonitorInfo> monitors);
    void setLogicalDpi(int32_t dpi) { logicalDpi_ = dpi; }
    void setMenuFontName(std::string name) { menuFont_ = std::move(name); }
    [[nodiscard]] VirtualClock& clock() override { return clock_; }
    // The most virtual time a waiting loop may spend on timers alone (60 s at first).
    void setWatchdog(uint32_t maxIdleMs) { watchdogMs_ = maxIdleMs; }
    // How long (real milliseconds) a loop with nothing to do waits for a post from another
    // thread before it fails (100 at first).
    void setStallGrace(uint32_t ms) { graceMs_ = ms; }

    // ---- time
    // Lets `ms` of virtual time pass with the application running: pending messages are handled
    // and every timer fires at its due time.
    void advance(uint32_t ms);

    // ---- injected input, reported at once
    void mouseMove(int32_t x, int32_t y);
    void mouseDown(ui::PointerButton button = ui::PointerButton::Left);
    void mouseUp(ui::PointerButton button = ui::PointerButton::Left);
    // Moves to the point, presses and releases.
    void click(int32_t x, int32_t y, ui::PointerButton button = ui::PointerButton::Left);
    // Presses and releases where the pointer is, with no move before (as X11 reports a second
    // click of a still mouse).
    void click(ui::PointerButton button = ui::PointerButton::Left);
    // Turns the wheel at the pointer; positive notches away from the user (120 each).
    void wheel(int32_t notches);
    void keyDown(uint16_t vk, std::string_view text = {});
    void keyUp(uint16_t vk);
    // Down and up.
    void pressKey(uint16_t vk, std::string_view text = {});
    // Each character as a key that types it.
    void typeText(std::string_view utf8);
    // As the window manager would: the close button, the focus (0: another program takes it;
    // the window that had it hears that it lost it), a move.
    void requestClose(ui::NativeWindow window);
    void activate(ui::NativeWindow window);
    void moveWindow(ui::NativeWindow window, const TRect& rect);
    // As the task bar would: minimises the window, or brings it back.
    void changeState(ui::NativeWindow window, ui::WindowState state);
    // As another client destroying the window would.
    void loseWindow(ui::NativeWindow window);

    // ---- scripts for waiting loops
    // Runs `step` when a loop next waits, `delayMs` of virtual time after the step before it ran
    // (or after now for the first).
    void script(std::function<void()> step, uint32_t delayMs = 0);
    [[nodiscard]] std::size_t scriptSteps() const { return steps_.size(); }
    // Called when the application polls for input without waiting (the key table does this).
    std::function<void()> onPoll;

    // ---- what the virtual screen shows
    struct WindowState {
        ui::NativeWindowParams params;
        TRect rect;
        bool visible = false;
        // Minimised: off the screen (no input, not in captures of the screen) while visible.
        bool minimized = false;
        // Shown as maximised (the size is the program's to set).
        bool maximized = false;
        ui::HCURSOR cursor = 0;
        // What was presented.
        gfx::Bitmap surface;
        // The icon the window was given.
        gfx::Bitmap icon;
    };
    [[nodiscard]] const WindowState* window(ui::NativeWindow window) const;
    // The shown windows, bottom to top.
    [[nodiscard]] std::vector<ui::NativeWindow> stack() const;
    [[nodiscard]] ui::NativeWindow activeWindow() const { return active_; }
    [[nodiscard]] ui::NativeWindow grabWindow() const { return grab_; }
    [[nodiscard]] const std::optional<TRect>& confinement() const { return confine_; }
    [[nodiscard]] TPoint pointer() const { return pointer_; }
    // The cursor shown at the pointer (the cursor of the window under it).
    [[nodiscard]] ui::HCURSOR cursorAtPointer() const;
    // The shape of a standard cursor (nullopt for cursors made from images).
    [[nodiscard]] std::optional<ui::StdCursor> standardShape(ui::HCURSOR cursor) const;
    [[nodiscard]] uint64_t presentCount() const { return presents_; }

    // Copies of what is presented: one window, a top-level control's window, the whole desktop
    // (Bgr24, windows over the desktop colour in stacking order).
    [[nodiscard]] bool capture(ui::NativeWindow window, gfx::Bitmap& out) const;
    [[nodiscard]] bool capture(const ui::TWinControl& topLevel, gfx::Bitmap& out) const;
    [[nodiscard]] gfx::Bitmap captureScreen() const;
    static constexpr int32_t kDesktopColour = 0x404040;
    // Writes a capture as PNG (through the image codecs); false with the reason on failure.
    [[nodiscard]] static bool savePng(const gfx::Bitmap& image, const std::string& path,
                                      std::string* error = nullptr);

    // ---- Backend
    void attach(ui::BackendClient* client) override { client_ = client; }
    ui::NativeWindow createWindow(const ui::NativeWindowParams& params) override;
    void destroyWindow(ui::NativeWindow window) override;
    void showWindow(ui::NativeWindow window, bool show, bool activate) override;
    void setWindowRect(ui::NativeWindow window, const TRect& rect) override;
    void setWindowTitle(ui::NativeWindow window, std::string_view title) override;
    void raiseWindow(ui::NativeWindow window) override;
    void setTopmost(ui::NativeWindow window, bool topmost) override;
    void setWindowOpacity(ui::NativeWindow window, uint8_t opacity) override;
    void setWindowState(ui::NativeWindow window, ui::WindowState state) override;
    void setSizeLimits(ui::NativeWindow window, int32_t minWidth, int32_t minHeight,
                       int32_t maxWidth, int32_t maxHeight) override;
    void setWindowIcon(ui::NativeWindow window, const gfx::Bitmap& image) override;
    void present(ui::NativeWindow window, const gfx::Bitmap& store,
                 const std::vector<TRect>& rects) override;
    ui::HCURSOR standardCursor(ui::StdCursor shape) override;
    ui::HCURSOR createCursor(const gfx::Bitmap& image, TPoint hotSpot) override;
    void destroyCursor(ui::HCURSOR cursor) override;
    void setCursor(ui::NativeWindow window, ui::HCURSOR cursor) override;
    void grabPointer(ui::NativeWindow window) override;
    void confinePointer(const std::optional<TRect>& rect) override;
    void warpPointer(TPoint screen) override;
    [[nodiscard]] TPoint pointerPosition() override { return pointer_; }
    void clearClipboard() override;
    void setClipboardText(const std::string& text) override;
    [[nodiscard]] std::optional<std::string> clipboardText() override { return clipText_; }
    void setClipboardRtf(const std::string& rtf) override { clipRtf_ = rtf; }
    [[nodiscard]] std::optional<std::string> clipboardRtf() override { return clipRtf_; }
    void setPrimaryText(const std::string& text) override { primary_ = text; }
    [[nodiscard]] std::optional<std::string> primaryText() override { return primary_; }
    void setClipboardImage(const gfx::Bitmap& image) override;
    [[nodiscard]] bool clipboardImage(gfx::Bitmap& out) override;
    [[nodiscard]] bool clipboardHas(ui::ClipboardFormat format) override;
    [[nodiscard]] std::vector<ui::MonitorInfo> monitors() override { return monitors_; }
    [[nodiscard]] bool readScreen(const TRect& rect, gfx::Bitmap& out) override;

    // ---- painters of other threads: each records what it presents (any thread may ask)
    [[nodiscard]] std::unique_ptr<ui::WindowPainter>
    createPainter(ui::NativeWindow window) override;
    // How many presents the painters of the window made.
    [[nodiscard]] uint64_t painterPresents(ui::NativeWindow window) const;
    // The presented rectangles of the last present, copied out of its image (Bgr24 of the
    // rectangles' bounding box); false when nothing was presented.
    [[nodiscard]] bool lastPainted(ui::NativeWindow window, gfx::Bitmap& out, TRect& where) const;
    struct PainterLog {
        mutable std::mutex mu;
        uint64_t presents = 0;
        gfx::Bitmap last;
        TRect where;
    };
    [[nodiscard]] int32_t logicalDpi() override { return logicalDpi_; }
    [[nodiscard]] std::string menuFontName() override { return menuFont_; }
    void pollEvents() override;
    void waitEvents(int32_t timeoutMs) override;
    void wake() override;

private:
    mutable std::mutex paintersMu_;
    std::map<ui::NativeWindow, std::shared_ptr<PainterLog>> painters_;
    struct Step {
        std::function<void()> run;
        uint32_t delay = 0;
        std::optional<uint32_t> due;
    };
    struct CursorImage {
        gfx::Bitmap image;
        TPoint hotSpot;
    };

    [[nodiscard]] ui::NativeWindow windowAt(TPoint p) const;
    [[nodiscard]] ui::NativeWindow pointerTarget() const;
    [[nodiscard]] TPoint confined(TPoint p) const;
    void restack();
    void inputHappened() { idleMs_ = 0; }
    [[nodiscard]] ui::BackendClient& client() const;

    VirtualClock clock_;
    ui::BackendClient* client_ = nullptr;
    std::vector<ui::MonitorInfo> monitors_;
    int32_t logicalDpi_ = 96;
    std::string menuFont_ = "Tahoma";

    std::map<ui::NativeWindow, WindowState> windows_;
    std::vector<ui::NativeWindow> order_; // bottom to top
    ui::NativeWindow nextWindow_ = 1;
    ui::NativeWindow active_ = 0;

    TPoint pointer_;
    ui::NativeWindow grab_ = 0;
    ui::NativeWindow implicitGrab_ = 0;
    int buttonsDown_ = 0;
    std::optional<TRect> confine_;

    std::map<ui::HCURSOR, CursorImage> cursors_;
    ui::HCURSOR nextCursor_ = 1000;

    std::optional<std::string> clipText_;
    std::optional<std::string> clipRtf_;
    std::optional<gfx::Bitmap> clipImage_;
    std::optional<std::string> primary_;

    std::deque<Step> steps_;
    uint32_t watchdogMs_ = 60000;
    uint32_t graceMs_ = 100;
    uint64_t idleMs_ = 0;
    uint64_t presents_ = 0;

    std::mutex wakeMu_;
    std::condition_variable wakeCv_;
    bool woken_ = false;
};

} // namespace qv::plat::backend

#pragma once

#include "platform/ui/Backend.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::plat::backend {

// The backend for people: an X display through Xlib. This header stays free of X11 headers so
// that the program and the tests can hold one.
//
// Windows: each native window is an X window whose XID is its NativeWindow value. Decorated
// windows are left to the window manager (size hints with static gravity, so that positions
// name the drawn area); borderless windows ask for no decorations and are placed where the
// program says, which lets the program move and resize its own borderless main window. Pop-ups
// (borderless and shown without activation) are override-redirect windows that the window
// manager never sees. Without a window manager the backend keeps stay-on-top windows and pop-ups
// above the others itself and gives the keyboard focus to the window clicked.
//
// Presenting copies the backing store into a shared-memory image (XShm) and puts it on the
// window; a display that cannot share memory with us (a remote one) gets plain images.
//
// Input: key codes become virtual keys through the XKB keyboard description: letters by the
// letter the key types in the current layout (or, on layouts without Latin letters, by the key's
// place), digits and punctuation by the key's place on the keyboard, the others by their symbol.
// The text a key types comes from the input method (XIM) and arrives with the key-down. Wheel
// buttons 4 and 5 are +120 and -120.
//
// The clipboard is the CLIPBOARD selection: text as UTF8_STRING (and STRING), images as PNG
// (and BMP), large transfers in INCR chunks. Monitors come from RandR, work areas from the
// window manager's _NET_WORKAREA, the logical DPI from Xft.dpi and the menu font from the
// XSETTINGS manager.
//
// LC_CTYPE: when the process runs in the "C" locale the backend switches LC_CTYPE (only) to the
// user's locale, or to C.UTF-8, because input methods need a character set to work in.
class X11Backend final : public ui::Backend {
public:
    struct Options {
        // The display to connect to; empty means the DISPLAY variable.
        std::string display;
        // Presents through shared memory when the display allows it.
        bool sharedMemory = true;
    };

    // Connects to the display; nullptr, with the reason in `error`, when there is none to be had.
    [[nodiscard]] static std::unique_ptr<X11Backend> open(const Options& options,
                                                          std::string& error);
    ~X11Backend() override;

    // The display as connected to (":1").
    [[nodiscard]] const std::string& displayName() const;
    // Whether presenting goes through shared memory.
    [[nodiscard]] bool usesSharedMemory() const;
    // Whether a window manager runs on the display.
    [[nodiscard]] bool windowManagerRunning() const;

    // ---- Backend
    void attach(ui::BackendClient* client) override;
    // The real clock: time on a display is the time people live in.
    [[nodiscard]] Clock& clock() override;
    ui::NativeWindow createWindow(const ui::NativeWindowParams& params) override;
    [[nodiscard]] bool desktopSession() const override { return true; }
    [[nodiscard]] std::string desktopWindowName(ui::NativeWindow window) const override;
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
    [[nodiscard]] TPoint pointerPosition() override;
    void clearClipboard() override;
    void setClipboardText(const std::string& text) override;
    [[nodiscard]] std::optional<std::string> clipboardText() override;
    void setClipboardImage(const gfx::Bitmap& image) override;
    [[nodiscard]] bool clipboardImage(gfx::Bitmap& out) override;
    [[nodiscard]] bool clipboardHas(ui::ClipboardFormat format) override;
    void setClipboardRtf(const std::string& rtf) override;
    [[nodiscard]] std::optional<std::string> clipboardRtf() override;
    void setPrimaryText(const std::string& text) override;
    [[nodiscard]] std::optional<std::string> primaryText() override;
    [[nodiscard]] std::vector<ui::MonitorInfo> monitors() override;
    [[nodiscard]] int32_t logicalDpi() override;
    [[nodiscard]] std::string menuFontName() override;
    void pollEvents() override;
    void pollKeyEvents() override;
    void waitEvents(int32_t timeoutMs) override;
    void wake() override;
    void sync() override;
    [[nodiscard]] std::unique_ptr<ui::WindowPainter>
    createPainter(ui::NativeWindow window) override;
    [[nodiscard]] bool readScreen(const TRect& rect, gfx::Bitmap& out) override;

    // How many protocol errors no trap expected have come from any display of the process.
    [[nodiscard]] static uint32_t unexpectedErrors();

    // The key poll reads the connection at most once in this time; in between it answers from
    // the events already read. Esc is seen this much later at worst (well under what a person
    // notices), and a drawing loop that asks for every object pays a clock read for each.
    static constexpr std::chrono::milliseconds keyReadInterval{50};
    // How many times the key poll has read the connection.
    [[nodiscard]] uint64_t keyReads() const;

    struct Impl;

private:
    explicit X11Backend(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d_;
};

} // namespace qv::plat::backend

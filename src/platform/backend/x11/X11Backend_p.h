#pragma once

// Inside the X11 backend: the only place besides its sources where X11 headers are included.
// Our own headers come first, so that Xlib's macros (None, Bool, Status, True) cannot reach them.

#include "platform/backend/x11/X11Backend.h"
#include "platform/backend/x11/X11Formats.h"
#include "platform/base/Geometry.h"
#include "platform/gfx/Bitmap.h"
#include "platform/sys/Clock.h"
#include "platform/ui/Backend.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace qv::plat::backend::x11 {

// ---- errors

// Installs, once per process, the handlers that keep X errors from ending the program: protocol
// errors are logged (or collected by an ErrorTrap), and a lost connection marks its display as
// lost instead of calling exit().
void installErrorHandlers();
// Marks `flag` when the connection of `dpy` breaks.
void watchConnection(Display* dpy, std::atomic<bool>* flag);

// Collects the protocol errors of one display on this thread while it lives, for requests that
// may fail in the normal course (attaching shared memory, grabbing, writing to another client's
// window). Traps nest.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* dpy);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    // Waits until the server has handled the requests made so far; answers the first error code
    // seen (0: none).
    [[nodiscard]] int sync();

private:
    friend int onProtocolError(Display*, XErrorEvent*);
    Display* dpy_;
    ErrorTrap* previous_;
    int error_ = 0;
};

// ---- pixels

// An image at least the size of a bitmap in the display's pixel layout, which bitmaps are copied
// into and put on windows from: in shared memory while the display allows it. `shmUsable` is shared
// by the surfaces of one display and goes false for good when the server cannot attach a segment.
class XSurface {
public:
    XSurface(Display* dpy, Visual* visual, int depth, bool* shmUsable);
    ~XSurface();
    XSurface(const XSurface&) = delete;
    XSurface& operator=(const XSurface&) = delete;

    // Copies the rectangles of `src` (clipped to it) into the image and puts them on the
    // drawable at the same place. Returns once the server has read shared memory (so that the
    // next copy may overwrite it), or once plain images are sent.
    void put(Drawable target, GC gc, const gfx::Bitmap& src, const std::vector<TRect>& rects);

private:
    bool ensure(int32_t width, int32_t height);
    void release();
    void copyRect(const gfx::Bitmap& src, const TRect& r);

    Display* dpy_;
    Visual* visual_;
    int depth_;
    bool* shmUsable_;
    XImage* image_ = nullptr;
    XShmSegmentInfo shm_{};
    bool shmAttached_ = false;
    // The display stores pixels as B, G, R, X bytes, as our 32-bit bitmaps do.
    bool bgrx_ = false;
};

// ---- keys

// The virtual key of a symbol whose key means the same on every layout (Escape, F5, Shift, the
// keypad), or of a letter, digit or punctuation mark by what it types; 0 for others.
[[nodiscard]] uint16_t vkForKeysym(KeySym keysym);
// The virtual key of a key by its place on the keyboard (XKB key names such as "AC01"), as the
// US layout gives it: letters, digits and punctuation; 0 for other keys.
[[nodiscard]] uint16_t vkForKeyName(const char name[4]);
[[nodiscard]] bool isKeypadKeysym(KeySym keysym);
// What a key symbol types when no input method says: Latin-1 and the Unicode symbols.
[[nodiscard]] std::string keysymText(KeySym keysym);

inline constexpr uint16_t kVkProcessKey = 0xE5;

// ---- the painter connection

class X11Painter final : public ui::WindowPainter {
public:
    // Opens its own connection to the display; nullptr when it cannot.
    [[nodiscard]] static std::unique_ptr<X11Painter> open(const std::string& display, Window window,
                                                          bool sharedMemory);
    ~X11Painter() override;
    void present(const gfx::Bitmap& image, const std::vector<TRect>& rects) override;

private:
    X11Painter() = default;
    Display* dpy_ = nullptr;
    Window window_ = 0;
    GC gc_ = nullptr;
    bool shmUsable_ = true;
    std::unique_ptr<XSurface> surface_;
    std::atomic<bool> lost_{false};
};

} // namespace qv::plat::backend::x11

namespace qv::plat::backend {

// What our windows hear (an input method may add to it).
inline constexpr long kWindowEventMask = ExposureMask | KeyPressMask | KeyReleaseMask |
                                         ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                         EnterWindowMask | LeaveWindowMask | FocusChangeMask |
                                         StructureNotifyMask | PropertyChangeMask;

// A native window.
struct XWin {
    Window xid = 0;
    ui::NativeWindowParams params;
    // Kept from the window manager: pop-ups.
    bool overrideRedirect = false;
    // The drawn area on the screen as far as we know.
    TRect rect;
    // Shown at the program's request; mapped (the window is viewable once MapNotify came).
    bool shown = false;
    bool mapped = false;
    bool viewable = false;
    bool focusOnMap = false;
    // Minimised: iconified by the window manager, or (without one) unmapped by us.
    bool iconic = false;
    // The state last asked of the window manager, until it reports that state, maps or unmaps the
    // window accordingly, or the request is old: reports of the other state in between were read
    // before it saw the request.
    std::optional<bool> iconicAsked;
    std::chrono::steady_clock::time_point iconicAskedAt;
    // Maximised as far as the window manager is told (or has told us).
    bool maximized = false;
    // Request number of the last move or resize we asked for: configure events from before it
    // are stale.
    unsigned long configureSerial = 0;
    // The window's parent (a frame when a window manager reparented it).
    Window parent = 0;
    XIC ic = nullptr;
    std::unique_ptr<x11::XSurface> surface;
};

// What we hold of a selection (CLIPBOARD or PRIMARY) while we own it, and the encoded forms of
// its image made on the first request.
struct OwnedSelection {
    bool owner = false;
    Time time = CurrentTime;
    std::optional<std::string> text;
    std::optional<std::string> rtf;
    std::optional<gfx::Bitmap> image;
    std::shared_ptr<const std::string> png;
    std::shared_ptr<const std::string> bmp;

    void drop() {
        owner = false;
        text.reset();
        rtf.reset();
        image.reset();
        png.reset();
        bmp.reset();
    }
};

// A selection transfer in INCR chunks to another client.
struct IncrSend {
    Window requestor = 0;
    Atom property = 0;
    Atom type = 0;
    std::shared_ptr<const std::string> data;
    std::size_t offset = 0;
    bool done = false;
    uint32_t lastActivity = 0;
};

struct X11Backend::Impl {
    // ---- connection
    Display* dpy = nullptr;
    int screen = 0;
    Window root = 0;
    Visual* visual = nullptr;
    int depth = 0;
    Colormap colormap = 0;
    std::string displayName;
    std::atomic<bool> lost{false};
    int wakeFd = -1;
    ui::BackendClient* client = nullptr;
    RealClock realClock;
    GC gc = nullptr;
    bool shmUsable = false;
    bool randr = false;
    int randrEventBase = 0;
    int randrMinor = 0;
    bool wmRunning = false;
    XIM xim = nullptr;
    // Unmapped: owns the selections, leads the window group, receives selection data and
    // timestamps.
    Window helper = 0;
    Time lastTime = CurrentTime;
    uint32_t errorsLogged = 0;
    // The last time the key poll read the connection, and how many times it has.
    std::chrono::steady_clock::time_point lastKeyRead{};
    uint64_t keyReads = 0;

    struct Atoms {
        Atom WM_PROTOCOLS, WM_DELETE_WINDOW, WM_TRANSIENT_FOR, _NET_WM_PING, _NET_WM_PID,
            _NET_WM_NAME, _NET_WM_ICON_NAME, UTF8_STRING, _NET_WM_WINDOW_TYPE,
            _NET_WM_WINDOW_TYPE_NORMAL, _NET_WM_WINDOW_TYPE_DIALOG, _NET_WM_WINDOW_TYPE_UTILITY,
            _NET_WM_WINDOW_TYPE_POPUP_MENU, _NET_WM_WINDOW_TYPE_TOOLTIP, _NET_WM_STATE,
            _NET_WM_STATE_ABOVE, _NET_WM_STATE_SKIP_TASKBAR, _NET_WM_STATE_SKIP_PAGER,
            _NET_WM_STATE_MAXIMIZED_VERT, _NET_WM_STATE_MAXIMIZED_HORZ, _NET_ACTIVE_WINDOW,
            _NET_WM_USER_TIME, _NET_SUPPORTING_WM_CHECK, _NET_WORKAREA, _NET_CURRENT_DESKTOP,
            _MOTIF_WM_HINTS, CLIPBOARD, TARGETS, TIMESTAMP, INCR, ATOM, TEXT, STRING,
            text_plain_utf8, text_plain, text_rtf, text_richtext, application_rtf, image_png,
            image_bmp, image_jpeg, image_tiff, image_gif, QV_SELECTION, QV_TIMESTAMP,
            RESOURCE_MANAGER, _XSETTINGS_SETTINGS, _XSETTINGS_S, EDID, SAVE_TARGETS, MULTIPLE,
            WM_STATE, _NET_WM_ICON, _NET_WM_WINDOW_OPACITY;
    } atoms{};

    // ---- windows
    std::map<Window, XWin> windows;
    // Shown windows, bottom to top, in the order the program raised them.
    std::vector<Window> stack;

    // ---- pointer
    Window appGrab = 0;
    std::optional<TRect> confine;
    Window confineWindow = 0;
    bool grabbed = false;
    bool leavePending = false;

    // ---- keys
    std::array<uint16_t, 256> pressedVk{};
    std::array<uint16_t, 256> placeVk{};
    // The last key press the input method kept, while it is held: the text the method commits
    // next is that key's (a dead key and a letter type an accented letter on the letter's key).
    std::optional<XKeyEvent> keptKey;

    // ---- cursors
    std::map<ui::StdCursor, Cursor> stdCursors;
    std::vector<Cursor> madeCursors;

    // ---- selections
    OwnedSelection clip;
    OwnedSelection primary;
    std::vector<IncrSend> sends;

    // ---- screen
    bool displayDirty = false;
    std::optional<std::vector<ui::MonitorInfo>> monitorCache;
    std::optional<int32_t> dpiCache;

    ~Impl();

    // X11Backend.cpp
    void init(bool sharedMemory);
    void handle(XEvent& ev);
    void endOfBatch();
    void checkLost() const;
    [[nodiscard]] XWin* find(Window w);
    // Waits for an event `match` accepts and takes it out of the queue, answering selection
    // requests meanwhile; false at the time-out or when the connection is lost.
    bool waitForEvent(XEvent& out, const std::function<bool(const XEvent&)>& match, int timeoutMs);
    [[nodiscard]] Time serverTime();
    void checkWindowManager();

    // X11Backend_windows.cpp
    Window createWindow(const ui::NativeWindowParams& params);
    void destroyWindow(Window w);
    // Drops what the program holds for a window (grab, input context, surface, place in the
    // stack) and forgets it; `gone`: the server destroyed it already. False for an unknown window.
    bool forgetWindow(Window xid, bool gone);
    void setWmState(XWin& w);
    void setTitle(XWin& w, const std::string& title);
    void setSizeHints(XWin& w);
    void updateMapping(XWin& w);
    void activate(XWin& w);
    void restackLayers();
    void onConfigure(const XConfigureEvent& e);
    void setIconic(XWin& w, bool iconic);
    void setOpacity(XWin& w, uint8_t opacity);
    // WM_STATE changed: the window manager iconified the window or brought it back.
    void onWmState(XWin& w);
    void setMaximized(XWin& w, bool on);
    // _NET_WM_STATE changed: the window manager maximised the window or restored it.
    void onNetWmState(XWin& w);
    // Another client destroyed one of our windows.
    void onDestroyed(Window xid);
    void sendWmMessage(Window w, Atom type, long a0, long a1, long a2, long a3);

    // X11Backend_input.cpp
    void initKeyboard();
    void readKeyPlaces();
    void onKey(XKeyEvent& e, bool down);
    [[nodiscard]] uint16_t vkForKey(const XKeyEvent& e);
    [[nodiscard]] std::string keyText(XKeyEvent& e);
    void onButton(const XButtonEvent& e, bool down);
    void onMotion(XEvent& ev);
    void onCrossing(const XCrossingEvent& e);
    void onFocus(const XFocusChangeEvent& e, bool in);
    [[nodiscard]] ui::NativeWindow reportWindow(Window w) const;
    // Our window under the screen point (the grabbing window while we grab).
    [[nodiscard]] ui::NativeWindow windowAt(TPoint p) const;
    void updateGrab();
    void openInputMethod();
    void createInputContext(XWin& w);

    // X11Backend_clipboard.cpp
    // What we hold of the selection (CLIPBOARD or PRIMARY); null for any other.
    [[nodiscard]] OwnedSelection* owned(Atom selection);
    // Takes the selection for what `s` holds now.
    void take(Atom selection, OwnedSelection& s);
    void onSelectionRequest(const XSelectionRequestEvent& e);
    void onSelectionClear(const XSelectionClearEvent& e);
    // Whether we hold the selection now (asking the server).
    [[nodiscard]] bool owns(Atom selection, OwnedSelection& s);
    bool onIncrProperty(const XPropertyEvent& e);
    void expireSends();
    [[nodiscard]] std::shared_ptr<const std::string> ownData(OwnedSelection& s, Atom target,
                                                             Atom& type);
    [[nodiscard]] std::vector<Atom> ownTargets(const OwnedSelection& s) const;
    // Asks the selection's owner for the target; false when there is no owner or no such data.
    bool convert(Atom selection, Atom target, std::string& data, Atom& type);
    [[nodiscard]] std::vector<Atom> foreignTargets(Atom selection);
    // The text of another client's selection, in the first text form it gives.
    [[nodiscard]] std::optional<std::string> foreignText(Atom selection);

    // X11Backend_screen.cpp
    [[nodiscard]] std::vector<ui::MonitorInfo> readMonitors();
    void applyWorkAreas(std::vector<ui::MonitorInfo>& list);
    [[nodiscard]] int32_t readDpi();
    [[nodiscard]] std::string readMenuFont();
    // Reads a whole property; false when it is missing.
    bool readProperty(Window w, Atom property, Atom& type, int& format, std::string& bytes,
                      bool remove = false);
    [[nodiscard]] std::vector<long> readCardinals(Window w, Atom property);
};

} // namespace qv::plat::backend

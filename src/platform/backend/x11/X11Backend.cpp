#include "platform/backend/x11/X11Backend.h"
#include "platform/sys/Report.h"

#include "platform/backend/x11/X11Backend_p.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace qv::plat::backend {

namespace x11 {

namespace {

thread_local ErrorTrap* t_trap = nullptr;
std::atomic<uint32_t> g_errorsLogged{0};
constexpr uint32_t kMaxErrorsLogged = 50;

int onIoError(Display*) {
    // Returning lets the per-display exit handler below mark the connection as lost; the
    // calls on it then fail quietly and the event loop ends the run.
    logLine("X11: the connection to the display was lost");
    return 0;
}

void onConnectionLost(Display*, void* flag) {
    static_cast<std::atomic<bool>*>(flag)->store(true);
}

} // namespace

int onProtocolError(Display* dpy, XErrorEvent* e) {
    for (ErrorTrap* t = t_trap; t; t = t->previous_)
        if (t->dpy_ == dpy) {
            if (!t->error_)
                t->error_ = e->error_code;
            return 0;
        }
    if (g_errorsLogged.fetch_add(1) < kMaxErrorsLogged) {
        char text[160] = {};
        XGetErrorText(dpy, e->error_code, text, sizeof text - 1);
        logLine(std::string("X11: error \"") + text + "\" for request " +
                std::to_string(static_cast<int>(e->request_code)) + "." +
                std::to_string(static_cast<int>(e->minor_code)) + " on resource " +
                std::to_string(e->resourceid));
    }
    return 0;
}

void installErrorHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The painter thread has a connection of its own; Xlib's global state must be ready for
        // two threads before anything else of Xlib runs.
        XInitThreads();
        XSetErrorHandler(onProtocolError);
        XSetIOErrorHandler(onIoError);
    });
}

void watchConnection(Display* dpy, std::atomic<bool>* flag) {
    XSetIOErrorExitHandler(dpy, onConnectionLost, flag);
}

ErrorTrap::ErrorTrap(Display* dpy) : dpy_(dpy), previous_(t_trap) {
    t_trap = this;
}

ErrorTrap::~ErrorTrap() {
    t_trap = previous_;
}

int ErrorTrap::sync() {
    XSync(dpy_, False);
    return error_;
}

} // namespace x11

namespace {

using Atoms = X11Backend::Impl::Atoms;

const std::pair<Atom Atoms::*, const char*> kAtomNames[] = {
    {&Atoms::WM_PROTOCOLS, "WM_PROTOCOLS"},
    {&Atoms::WM_DELETE_WINDOW, "WM_DELETE_WINDOW"},
    {&Atoms::WM_TRANSIENT_FOR, "WM_TRANSIENT_FOR"},
    {&Atoms::_NET_WM_PING, "_NET_WM_PING"},
    {&Atoms::_NET_WM_PID, "_NET_WM_PID"},
    {&Atoms::_NET_WM_NAME, "_NET_WM_NAME"},
    {&Atoms::_NET_WM_ICON_NAME, "_NET_WM_ICON_NAME"},
    {&Atoms::UTF8_STRING, "UTF8_STRING"},
    {&Atoms::_NET_WM_WINDOW_TYPE, "_NET_WM_WINDOW_TYPE"},
    {&Atoms::_NET_WM_WINDOW_TYPE_NORMAL, "_NET_WM_WINDOW_TYPE_NORMAL"},
    {&Atoms::_NET_WM_WINDOW_TYPE_DIALOG, "_NET_WM_WINDOW_TYPE_DIALOG"},
    {&Atoms::_NET_WM_WINDOW_TYPE_UTILITY, "_NET_WM_WINDOW_TYPE_UTILITY"},
    {&Atoms::_NET_WM_WINDOW_TYPE_POPUP_MENU, "_NET_WM_WINDOW_TYPE_POPUP_MENU"},
    {&Atoms::_NET_WM_WINDOW_TYPE_TOOLTIP, "_NET_WM_WINDOW_TYPE_TOOLTIP"},
    {&Atoms::_NET_WM_STATE, "_NET_WM_STATE"},
    {&Atoms::_NET_WM_STATE_ABOVE, "_NET_WM_STATE_ABOVE"},
    {&Atoms::_NET_WM_STATE_SKIP_TASKBAR, "_NET_WM_STATE_SKIP_TASKBAR"},
    {&Atoms::_NET_WM_STATE_SKIP_PAGER, "_NET_WM_STATE_SKIP_PAGER"},
    {&Atoms::_NET_WM_STATE_MAXIMIZED_VERT, "_NET_WM_STATE_MAXIMIZED_VERT"},
    {&Atoms::_NET_WM_STATE_MAXIMIZED_HORZ, "_NET_WM_STATE_MAXIMIZED_HORZ"},
    {&Atoms::_NET_ACTIVE_WINDOW, "_NET_ACTIVE_WINDOW"},
    {&Atoms::_NET_WM_USER_TIME, "_NET_WM_USER_TIME"},
    {&Atoms::_NET_WM_WINDOW_OPACITY, "_NET_WM_WINDOW_OPACITY"},
    {&Atoms::_NET_SUPPORTING_WM_CHECK, "_NET_SUPPORTING_WM_CHECK"},
    {&Atoms::_NET_WORKAREA, "_NET_WORKAREA"},
    {&Atoms::_NET_CURRENT_DESKTOP, "_NET_CURRENT_DESKTOP"},
    {&Atoms::_MOTIF_WM_HINTS, "_MOTIF_WM_HINTS"},
    {&Atoms::CLIPBOARD, "CLIPBOARD"},
    {&Atoms::TARGETS, "TARGETS"},
    {&Atoms::TIMESTAMP, "TIMESTAMP"},
    {&Atoms::INCR, "INCR"},
    {&Atoms::ATOM, "ATOM"},
    {&Atoms::TEXT, "TEXT"},
    {&Atoms::STRING, "STRING"},
    {&Atoms::text_plain_utf8, "text/plain;charset=utf-8"},
    {&Atoms::text_plain, "text/plain"},
    {&Atoms::text_rtf, "text/rtf"},
    {&Atoms::text_richtext, "text/richtext"},
    {&Atoms::application_rtf, "application/rtf"},
    {&Atoms::image_png, "image/png"},
    {&Atoms::image_bmp, "image/bmp"},
    {&Atoms::image_jpeg, "image/jpeg"},
    {&Atoms::image_tiff, "image/tiff"},
    {&Atoms::image_gif, "image/gif"},
    {&Atoms::QV_SELECTION, "QV_SELECTION"},
    {&Atoms::QV_TIMESTAMP, "QV_TIMESTAMP"},
    {&Atoms::RESOURCE_MANAGER, "RESOURCE_MANAGER"},
    {&Atoms::_XSETTINGS_SETTINGS, "_XSETTINGS_SETTINGS"},
    {&Atoms::EDID, "EDID"},
    {&Atoms::SAVE_TARGETS, "SAVE_TARGETS"},
    {&Atoms::MULTIPLE, "MULTIPLE"},
    {&Atoms::WM_STATE, "WM_STATE"},
    {&Atoms::_NET_WM_ICON, "_NET_WM_ICON"},
};

// Input methods work in the character set of LC_CTYPE: a process left in the "C" locale gets the
// user's (or C.UTF-8) for that category alone. Numbers are formatted by LC_NUMERIC, untouched.
void prepareLocale() {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string name = current ? current : "C";
    if (name == "C" || name == "POSIX") {
        const char* user = std::setlocale(LC_CTYPE, "");
        if (!user || std::strcmp(user, "C") == 0 || std::strcmp(user, "POSIX") == 0)
            std::setlocale(LC_CTYPE, "C.UTF-8");
    }
    if (!XSupportsLocale())
        std::setlocale(LC_CTYPE, "C");
    XSetLocaleModifiers("");
}

} // namespace

// ---- opening and closing

std::unique_ptr<X11Backend> X11Backend::open(const Options& options, std::string& error) {
    x11::installErrorHandlers();
    prepareLocale();
    const char* name = options.display.empty() ? nullptr : options.display.c_str();
    auto impl = std::make_unique<Impl>();
    impl->dpy = XOpenDisplay(name);
    if (!impl->dpy) {
        const std::string shown = XDisplayName(name);
        error = shown.empty() ? std::string("No X display: DISPLAY is not set")
                              : "Cannot open the X display \"" + shown + "\"";
        return nullptr;
    }
    x11::watchConnection(impl->dpy, &impl->lost);
    impl->displayName = XDisplayString(impl->dpy);
    impl->init(options.sharedMemory);
    return std::unique_ptr<X11Backend>(new X11Backend(std::move(impl)));
}

X11Backend::X11Backend(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}

X11Backend::~X11Backend() = default;

X11Backend::Impl::~Impl() {
    if (!dpy)
        return;
    while (!windows.empty())
        destroyWindow(windows.begin()->first);
    for (const auto& [shape, cursor] : stdCursors)
        XFreeCursor(dpy, cursor);
    for (Cursor c : madeCursors)
        XFreeCursor(dpy, c);
    if (grabbed)
        XUngrabPointer(dpy, CurrentTime);
    if (confineWindow)
        XDestroyWindow(dpy, confineWindow);
    if (xim)
        XCloseIM(xim);
    if (helper)
        XDestroyWindow(dpy, helper);
    if (gc)
        XFreeGC(dpy, gc);
    XCloseDisplay(dpy);
    if (wakeFd >= 0)
        ::close(wakeFd);
}

void X11Backend::Impl::init(bool sharedMemory) {
    screen = XDefaultScreen(dpy);
    root = XRootWindow(dpy, screen);
    visual = XDefaultVisual(dpy, screen);
    depth = XDefaultDepth(dpy, screen);
    colormap = XDefaultColormap(dpy, screen);

    constexpr std::size_t count = std::size(kAtomNames);
    std::vector<char*> names;
    for (const auto& [member, name] : kAtomNames)
        names.push_back(const_cast<char*>(name));
    std::array<Atom, count> values{};
    XInternAtoms(dpy, names.data(), static_cast<int>(count), False, values.data());
    for (std::size_t i = 0; i < count; ++i)
        atoms.*(kAtomNames[i].first) = values[i];
    atoms._XSETTINGS_S = XInternAtom(dpy, ("_XSETTINGS_S" + std::to_string(screen)).c_str(), False);

    wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);

    gc = XCreateGC(dpy, root, 0, nullptr);
    XSetGraphicsExposures(dpy, gc, False);

    int major = 0;
    int minor = 0;
    Bool pixmaps = False;
    shmUsable = sharedMemory && XShmQueryVersion(dpy, &major, &minor, &pixmaps);

    int errorBase = 0;
    if (XRRQueryExtension(dpy, &randrEventBase, &errorBase) &&
        XRRQueryVersion(dpy, &major, &minor) && (major > 1 || (major == 1 && minor >= 2))) {
        randr = true;
        randrMinor = major > 1 ? 99 : minor;
        XRRSelectInput(dpy, root,
                       RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask |
                           RROutputChangeNotifyMask);
    }
    // Properties (work areas, resources) and the root's configure events, which the server also
    // sends when a client adds or removes a RandR monitor.
    XSelectInput(dpy, root, PropertyChangeMask | StructureNotifyMask);

    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.event_mask = PropertyChangeMask;
    helper = XCreateWindow(dpy, root, -10, -10, 1, 1, 0, 0, InputOnly, nullptr,
                           CWOverrideRedirect | CWEventMask, &a);
    XClassHint hint{const_cast<char*>("quorvane"), const_cast<char*>("Quorvane")};
    XSetClassHint(dpy, helper, &hint);
    const long pid = static_cast<long>(::getpid());
    XChangeProperty(dpy, helper, atoms._NET_WM_PID, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);

    initKeyboard();
    openInputMethod();
    checkWindowManager();
    XFlush(dpy);
}

const std::string& X11Backend::displayName() const {
    return d_->displayName;
}

bool X11Backend::usesSharedMemory() const {
    return d_->shmUsable;
}

bool X11Backend::windowManagerRunning() const {
    return d_->wmRunning;
}

void X11Backend::attach(ui::BackendClient* client) {
    d_->client = client;
}

uint32_t X11Backend::unexpectedErrors() {
    return x11::g_errorsLogged.load();
}

void X11Backend::sync() {
    XSync(d_->dpy, False);
}

Clock& X11Backend::clock() {
    return d_->realClock;
}

std::unique_ptr<ui::WindowPainter> X11Backend::createPainter(ui::NativeWindow window) {
    if (!d_->find(static_cast<Window>(window)))
        return nullptr;
    // The painter must see the window as created.
    XSync(d_->dpy, False);
    return x11::X11Painter::open(d_->displayName, static_cast<Window>(window), d_->shmUsable);
}

XWin* X11Backend::Impl::find(Window w) {
    auto it = windows.find(w);
    return it == windows.end() ? nullptr : &it->second;
}

void X11Backend::Impl::checkLost() const {
    if (lost)
        throw ui::EAbortRun("The connection to the X display " + displayName + " was lost");
}

void X11Backend::Impl::checkWindowManager() {
    wmRunning = false;
    const std::vector<long> check = readCardinals(root, atoms._NET_SUPPORTING_WM_CHECK);
    if (check.empty())
        return;
    // The window names itself when the manager that made it still runs.
    const auto child = static_cast<Window>(check[0]);
    x11::ErrorTrap trap(dpy);
    const std::vector<long> self = readCardinals(child, atoms._NET_SUPPORTING_WM_CHECK);
    wmRunning = trap.sync() == 0 && !self.empty() && static_cast<Window>(self[0]) == child;
}

// ---- events

void X11Backend::pollEvents() {
    d_->checkLost();
    // The events that are here now; a stream that never stops cannot keep the caller. Handling an
    // event may take later ones off the queue (a coalesced motion or configure), so each read
    // first checks that one is still queued: XNextEvent on an empty queue would wait for the next
    // event from the server.
    int pending = XPending(d_->dpy);
    while (pending-- > 0 && !d_->lost && XEventsQueued(d_->dpy, QueuedAlready) > 0) {
        XEvent ev;
        XNextEvent(d_->dpy, &ev);
        d_->handle(ev);
    }
    d_->endOfBatch();
    d_->checkLost();
}

void X11Backend::pollKeyEvents() {
    d_->checkLost();
    // Long work asks for Esc once for every object it draws. Reading the connection costs system
    // calls, and with other events queued (an expose, a move) a miss scans the queue, reads and
    // flushes: so the connection is read once each interval at most, and in between the keys
    // already read answer. A clock read is all an ask costs then.
    const auto now = std::chrono::steady_clock::now();
    if (now - d_->lastKeyRead < keyReadInterval)
        return;
    d_->lastKeyRead = now;
    ++d_->keyReads;
    if (XPending(d_->dpy) == 0)
        return;
    auto isKey = [](Display*, XEvent* ev, XPointer) -> Bool {
        return ev->type == KeyPress || ev->type == KeyRelease ? True : False;
    };
    // Only the keys that are queued now; the others keep their place in the queue.
    int queued = XEventsQueued(d_->dpy, QueuedAlready);
    XEvent ev;
    while (queued-- > 0 && !d_->lost && XCheckIfEvent(d_->dpy, &ev, isKey, nullptr))
        d_->handle(ev);
    d_->endOfBatch();
    d_->checkLost();
}

uint64_t X11Backend::keyReads() const {
    return d_->keyReads;
}

void X11Backend::waitEvents(int32_t timeoutMs) {
    d_->checkLost();
    // XPending sends what we asked for before we sleep.
    if (XPending(d_->dpy) == 0) {
        pollfd fds[2] = {{XConnectionNumber(d_->dpy), POLLIN, 0}, {d_->wakeFd, POLLIN, 0}};
        const int rc = ::poll(fds, 2, timeoutMs < 0 ? -1 : timeoutMs);
        if (rc > 0 && (fds[1].revents & POLLIN)) {
            uint64_t value = 0;
            if (::read(d_->wakeFd, &value, sizeof value) < 0 && errno != EAGAIN)
                logLine("X11: reading the wake-up counter failed");
        }
    }
    pollEvents();
}

void X11Backend::wake() {
    const uint64_t one = 1;
    if (::write(d_->wakeFd, &one, sizeof one) < 0 && errno != EAGAIN)
        logLine("X11: writing the wake-up counter failed");
}

void X11Backend::Impl::endOfBatch() {
    expireSends();
    if (leavePending) {
        leavePending = false;
        if (client)
            client->pointerLeft();
    }
    if (displayDirty) {
        displayDirty = false;
        monitorCache.reset();
        dpiCache.reset();
        if (client)
            client->displayChanged();
    }
}

void X11Backend::Impl::handle(XEvent& ev) {
    // The input method sees every event first and keeps those of a composition.
    // (The method may rewrite the event it keeps: a copy tells which key it was.)
    const XEvent original = ev;
    if (XFilterEvent(&ev, 0)) {
        if (original.type == KeyPress && original.xkey.keycode)
            keptKey = original.xkey;
        return;
    }
    switch (ev.type) {
    case KeyPress:
        onKey(ev.xkey, true);
        return;
    case KeyRelease:
        onKey(ev.xkey, false);
        return;
    case ButtonPress:
        onButton(ev.xbutton, true);
        return;
    case ButtonRelease:
        onButton(ev.xbutton, false);
        return;
    case MotionNotify:
        onMotion(ev);
        return;
    case EnterNotify:
    case LeaveNotify:
        onCrossing(ev.xcrossing);
        return;
    case FocusIn:
    case FocusOut:
        onFocus(ev.xfocus, ev.type == FocusIn);
        return;
    case Expose:
        if (XWin* w = find(ev.xexpose.window); w && client)
            client->windowExposed(
                w->xid, Bounds(ev.xexpose.x, ev.xexpose.y, ev.xexpose.width, ev.xexpose.height));
        return;
    case ConfigureNotify:
        if (ev.xconfigure.window == root)
            displayDirty = true;
        else
            onConfigure(ev.xconfigure);
        return;
    case MapNotify:
        if (XWin* w = find(ev.xmap.window)) {
            w->viewable = true;
            if (w->iconicAsked == false)
                w->iconicAsked.reset();
            if (w->iconic && !wmRunning) {
                // Minimised without a window manager, and mapped again by another client: the
                // window is back, and takes the keyboard as a restored window does.
                w->iconic = false;
                w->mapped = w->shown;
                if (client)
                    client->windowStateChanged(w->xid, ui::WindowState::Normal);
                activate(*w);
            }
            if (w->focusOnMap) {
                w->focusOnMap = false;
                if (!w->iconic)
                    activate(*w);
            }
        }
        return;
    case UnmapNotify:
        if (XWin* w = find(ev.xunmap.window)) {
            w->viewable = false;
            // The manager has acted on a request to minimise: its state reports count again.
            if (w->iconicAsked == true)
                w->iconicAsked.reset();
        }
        return;
    case DestroyNotify:
        // Our own windows leave the list before they are destroyed: one still in it was
        // destroyed by someone else.
        if (ev.xdestroywindow.window == ev.xdestroywindow.event && find(ev.xdestroywindow.window))
            onDestroyed(ev.xdestroywindow.window);
        return;
    case ReparentNotify:
        if (XWin* w = find(ev.xreparent.window))
            w->parent = ev.xreparent.parent;
        return;
    case ClientMessage: {
        const XClientMessageEvent& m = ev.xclient;
        if (m.message_type != atoms.WM_PROTOCOLS || m.format != 32)
            return;
        const auto protocol = static_cast<Atom>(m.data.l[0]);
        if (protocol == atoms.WM_DELETE_WINDOW) {
            if (find(m.window) && client)
                client->closeRequested(m.window);
        } else if (protocol == atoms._NET_WM_PING) {
            XEvent reply = ev;
            reply.xclient.window = root;
            XSendEvent(dpy, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &reply);
        }
        return;
    }
    case PropertyNotify: {
        const XPropertyEvent& p = ev.xproperty;
        lastTime = p.time;
        if (p.window == root) {
            if (p.atom == atoms._NET_WORKAREA || p.atom == atoms._NET_CURRENT_DESKTOP ||
                p.atom == atoms.RESOURCE_MANAGER)
                displayDirty = true;
            else if (p.atom == atoms._NET_SUPPORTING_WM_CHECK)
                checkWindowManager();
            return;
        }
        if (p.atom == atoms.WM_STATE) {
            if (XWin* w = find(p.window))
                onWmState(*w);
            return;
        }
        if (p.atom == atoms._NET_WM_STATE) {
            if (XWin* w = find(p.window))
                onNetWmState(*w);
            return;
        }
        onIncrProperty(p);
        return;
    }
    case SelectionRequest:
        onSelectionRequest(ev.xselectionrequest);
        return;
    case SelectionClear:
        onSelectionClear(ev.xselectionclear);
        return;
    case MappingNotify:
        XRefreshKeyboardMapping(&ev.xmapping);
        if (ev.xmapping.request == MappingKeyboard)
            readKeyPlaces();
        return;
    default:
        if (randr && (ev.type == randrEventBase + RRScreenChangeNotify ||
                      ev.type == randrEventBase + RRNotify)) {
            XRRUpdateConfiguration(&ev);
            displayDirty = true;
        }
        return;
    }
}

namespace {
struct MatchContext {
    const std::function<bool(const XEvent&)>* match;
};
Bool matchThunk(Display*, XEvent* ev, XPointer arg) {
    const auto* ctx = reinterpret_cast<const MatchContext*>(arg);
    return (*ctx->match)(*ev) ? True : False;
}
Bool isSelectionService(Display*, XEvent* ev, XPointer) {
    return ev->type == SelectionRequest ? True : False;
}
} // namespace

bool X11Backend::Impl::waitForEvent(XEvent& out, const std::function<bool(const XEvent&)>& match,
                                    int timeoutMs) {
    // Real time: the process clock may be a test's virtual one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    MatchContext ctx{&match};
    for (;;) {
        if (lost)
            return false;
        // Requests to us are answered while we wait, so that two of our clients asking each
        // other never stand still.
        XEvent service;
        while (XCheckIfEvent(dpy, &service, isSelectionService, nullptr))
            onSelectionRequest(service.xselectionrequest);
        if (XCheckIfEvent(dpy, &out, matchThunk, reinterpret_cast<XPointer>(&ctx)))
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            return false;
        pollfd fd{XConnectionNumber(dpy), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(left));
    }
}

Time X11Backend::Impl::serverTime() {
    // A change to one of our own properties comes back with the server's time.
    unsigned char none = 0;
    XChangeProperty(dpy, helper, atoms.QV_TIMESTAMP, XA_INTEGER, 8, PropModeAppend, &none, 0);
    XEvent ev;
    if (waitForEvent(
            ev,
            [&](const XEvent& e) {
                return e.type == PropertyNotify && e.xproperty.window == helper &&
                       e.xproperty.atom == atoms.QV_TIMESTAMP;
            },
            2000)) {
        lastTime = ev.xproperty.time;
        return ev.xproperty.time;
    }
    return CurrentTime;
}

} // namespace qv::plat::backend

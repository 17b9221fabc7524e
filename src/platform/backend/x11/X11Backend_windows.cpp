#include "platform/backend/x11/X11Backend.h"
#include "platform/base/Utf8.h"
#include "platform/sys/Report.h"

#include "platform/backend/x11/X11Backend_p.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace qv::plat::backend {

namespace {

// X windows are 1 to 32767 pixels a side; an empty window stays unmapped.
unsigned side(int32_t v) {
    return static_cast<unsigned>(std::clamp(v, 1, 32767));
}

TRect asX(const TRect& r) {
    return Bounds(r.left, r.top, static_cast<int32_t>(side(r.width())),
                  static_cast<int32_t>(side(r.height())));
}

// _NET_WM_STATE client message actions.
constexpr long kStateRemove = 0;
constexpr long kStateAdd = 1;
// The source of an activation request: an application.
constexpr long kSourceApplication = 1;

} // namespace

// ---- making and ending windows

Window X11Backend::Impl::createWindow(const ui::NativeWindowParams& p) {
    // Menus, drop-downs and hints: never seen by the window manager.
    const bool popupLike = p.popup && (p.noActivate || (p.topmost && p.toolWindow));
    XSetWindowAttributes a{};
    // No background: the backing store paints every pixel, and nothing flickers in between.
    a.background_pixmap = 0;
    a.border_pixel = 0;
    a.bit_gravity = NorthWestGravity;
    a.colormap = colormap;
    a.override_redirect = popupLike ? True : False;
    a.event_mask = kWindowEventMask;
    const Window xid = XCreateWindow(dpy, root, p.rect.left, p.rect.top, side(p.rect.width()),
                                     side(p.rect.height()), 0, depth, InputOutput, visual,
                                     CWBackPixmap | CWBorderPixel | CWBitGravity | CWColormap |
                                         CWOverrideRedirect | CWEventMask,
                                     &a);
    XWin& w = windows[xid];
    w.xid = xid;
    w.params = p;
    w.overrideRedirect = popupLike;
    w.rect = p.rect;
    w.parent = root;

    XClassHint cls{const_cast<char*>("quorvane"), const_cast<char*>("Quorvane")};
    XSetClassHint(dpy, xid, &cls);
    const long pid = static_cast<long>(::getpid());
    XChangeProperty(dpy, xid, atoms._NET_WM_PID, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    if (p.opacity != 255)
        setOpacity(w, p.opacity);

    Atom type = atoms._NET_WM_WINDOW_TYPE_NORMAL;
    if (popupLike)
        type =
            p.toolWindow ? atoms._NET_WM_WINDOW_TYPE_TOOLTIP : atoms._NET_WM_WINDOW_TYPE_POPUP_MENU;
    else if (p.owner && !p.popup)
        type = atoms._NET_WM_WINDOW_TYPE_DIALOG;
    else if (p.toolWindow && !p.popup)
        type = atoms._NET_WM_WINDOW_TYPE_UTILITY;
    XChangeProperty(dpy, xid, atoms._NET_WM_WINDOW_TYPE, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&type), 1);

    if (!popupLike) {
        Atom protocols[] = {atoms.WM_DELETE_WINDOW, atoms._NET_WM_PING};
        XSetWMProtocols(dpy, xid, protocols, 2);
        XWMHints* hints = XAllocWMHints();
        if (hints) {
            hints->flags = InputHint | StateHint | WindowGroupHint;
            hints->input = p.noActivate ? False : True;
            hints->initial_state = NormalState;
            hints->window_group = helper;
            XSetWMHints(dpy, xid, hints);
            XFree(hints);
        }
        setSizeHints(w);
        if (p.popup) {
            // Borderless: the program draws its own caption and frame.
            const long motif[5] = {2 /* decorations field set */, 0, 0 /* none */, 0, 0};
            XChangeProperty(dpy, xid, atoms._MOTIF_WM_HINTS, atoms._MOTIF_WM_HINTS, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(motif), 5);
        }
        if (p.owner && find(static_cast<Window>(p.owner)))
            XSetTransientForHint(dpy, xid, static_cast<Window>(p.owner));
        setWmState(w);
        createInputContext(w);
    }
    setTitle(w, p.title);
    return xid;
}

void X11Backend::Impl::destroyWindow(Window xid) {
    if (!forgetWindow(xid, false))
        return;
    XDestroyWindow(dpy, xid);
    XFlush(dpy);
}

bool X11Backend::Impl::forgetWindow(Window xid, bool gone) {
    auto it = windows.find(xid);
    if (it == windows.end())
        return false;
    if (appGrab == xid) {
        appGrab = 0;
        updateGrab();
    }
    if (it->second.ic) {
        if (gone) {
            // The input context names a window that is gone: errors about it are expected.
            x11::ErrorTrap trap(dpy);
            XDestroyIC(it->second.ic);
            (void)trap.sync();
        } else {
            XDestroyIC(it->second.ic);
        }
    }
    it->second.surface.reset();
    stack.erase(std::remove(stack.begin(), stack.end(), xid), stack.end());
    windows.erase(it);
    return true;
}

// ---- window-manager hints

void X11Backend::Impl::setWmState(XWin& w) {
    std::vector<Atom> state;
    if (w.params.topmost)
        state.push_back(atoms._NET_WM_STATE_ABOVE);
    if (w.params.toolWindow || w.params.owner) {
        state.push_back(atoms._NET_WM_STATE_SKIP_TASKBAR);
        state.push_back(atoms._NET_WM_STATE_SKIP_PAGER);
    }
    if (w.maximized) {
        state.push_back(atoms._NET_WM_STATE_MAXIMIZED_VERT);
        state.push_back(atoms._NET_WM_STATE_MAXIMIZED_HORZ);
    }
    XChangeProperty(dpy, w.xid, atoms._NET_WM_STATE, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state.data()),
                    static_cast<int>(state.size()));
}

void X11Backend::Impl::setSizeHints(XWin& w) {
    XSizeHints* h = XAllocSizeHints();
    if (!h)
        return;
    const TRect r = asX(w.rect);
    h->flags = PPosition | USPosition | PSize | USSize | PWinGravity;
    h->x = r.left;
    h->y = r.top;
    h->width = r.width();
    h->height = r.height();
    // Decorated windows: the position names the drawn area, the frame goes around it.
    h->win_gravity = w.params.popup ? NorthWestGravity : StaticGravity;
    if (!w.params.resizable && !w.params.popup) {
        h->flags |= PMinSize | PMaxSize;
        h->min_width = h->max_width = r.width();
        h->min_height = h->max_height = r.height();
    } else if (!w.params.popup) {
        // The program's size limits; a limit of one side only leaves the other free.
        const ui::NativeWindowParams& p = w.params;
        constexpr int kNoLimit = 32767;
        if (p.minWidth > 0 || p.minHeight > 0) {
            h->flags |= PMinSize;
            h->min_width = std::max(p.minWidth, 1);
            h->min_height = std::max(p.minHeight, 1);
        }
        if (p.maxWidth > 0 || p.maxHeight > 0) {
            h->flags |= PMaxSize;
            h->max_width = p.maxWidth > 0 ? p.maxWidth : kNoLimit;
            h->max_height = p.maxHeight > 0 ? p.maxHeight : kNoLimit;
        }
    }
    XSetWMNormalHints(dpy, w.xid, h);
    XFree(h);
}

void X11Backend::Impl::setTitle(XWin& w, const std::string& title) {
    const std::string text = isValidUtf8(title) ? title : std::string();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const auto length = static_cast<int>(text.size());
    XChangeProperty(dpy, w.xid, atoms._NET_WM_NAME, atoms.UTF8_STRING, 8, PropModeReplace, bytes,
                    length);
    XChangeProperty(dpy, w.xid, atoms._NET_WM_ICON_NAME, atoms.UTF8_STRING, 8, PropModeReplace,
                    bytes, length);
    // The old name property for window managers that read nothing else, in the character set
    // the conventions allow (Latin-1 or compound text).
    char* list[] = {const_cast<char*>(text.c_str())};
    XTextProperty prop{};
    if (Xutf8TextListToTextProperty(dpy, list, 1, XStdICCTextStyle, &prop) >= Success) {
        XSetWMName(dpy, w.xid, &prop);
        XSetWMIconName(dpy, w.xid, &prop);
        XFree(prop.value);
    }
}

void X11Backend::Impl::sendWmMessage(Window w, Atom type, long a0, long a1, long a2, long a3) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = a0;
    e.xclient.data.l[1] = a1;
    e.xclient.data.l[2] = a2;
    e.xclient.data.l[3] = a3;
    XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

// ---- showing, stacking, focus

void X11Backend::Impl::updateMapping(XWin& w) {
    // A window minimised without a window manager is kept unmapped; with one, the manager maps
    // and unmaps it.
    const bool want = w.shown && !w.rect.isEmpty() && !(w.iconic && !wmRunning);
    if (want == w.mapped)
        return;
    w.mapped = want;
    if (want) {
        if (!w.overrideRedirect)
            setWmState(w);
        XMapWindow(dpy, w.xid);
        return;
    }
    if (w.overrideRedirect)
        XUnmapWindow(dpy, w.xid);
    else
        XWithdrawWindow(dpy, w.xid, screen);
}

void X11Backend::Impl::activate(XWin& w) {
    if (w.overrideRedirect || w.params.noActivate || !w.viewable)
        return;
    if (wmRunning) {
        sendWmMessage(w.xid, atoms._NET_ACTIVE_WINDOW, kSourceApplication,
                      static_cast<long>(lastTime), 0, 0);
        return;
    }
    x11::ErrorTrap trap(dpy);
    XSetInputFocus(dpy, w.xid, RevertToPointerRoot, CurrentTime);
    if (trap.sync())
        logLine("X11: the window could not take the keyboard focus");
}

void X11Backend::Impl::restackLayers() {
    // Without a window manager nobody else keeps stay-on-top windows above the others; pop-ups
    // stay above everything.
    if (!wmRunning)
        for (Window x : stack)
            if (const XWin* w = find(x);
                w && w->mapped && !w->overrideRedirect && w->params.topmost)
                XRaiseWindow(dpy, x);
    for (Window x : stack)
        if (const XWin* w = find(x); w && w->mapped && w->overrideRedirect)
            XRaiseWindow(dpy, x);
}

void X11Backend::Impl::onConfigure(const XConfigureEvent& e) {
    XWin* w = find(e.window);
    if (!w)
        return;
    // A move or resize we asked for after this one is on its way: this one is stale.
    if (static_cast<long>(e.serial - w->configureSerial) < 0)
        return;
    int x = e.x;
    int y = e.y;
    if (!e.send_event && w->parent && w->parent != root) {
        // Relative to the window manager's frame; the synthetic events carry root coordinates.
        Window child = 0;
        XTranslateCoordinates(dpy, w->xid, root, 0, 0, &x, &y, &child);
    }
    const TRect r = Bounds(x, y, e.width, e.height);
    if (r == asX(w->rect))
        return;
    w->rect = r;
    if (client)
        client->windowMoved(w->xid, r);
}

void X11Backend::Impl::setIconic(XWin& w, bool on) {
    if (w.overrideRedirect || w.iconic == on)
        return;
    w.iconic = on;
    // A window minimised before its map was seen must not ask for the focus when the map
    // arrives: a window manager takes an activation request as a request to restore it.
    if (on)
        w.focusOnMap = false;
    if (!wmRunning) {
        updateMapping(w);
        if (!on && w.mapped) {
            XRaiseWindow(dpy, w.xid);
            restackLayers();
            if (w.viewable)
                activate(w);
            else
                w.focusOnMap = true;
        }
        return;
    }
    if (!w.mapped)
        return;
    w.iconicAsked = on;
    w.iconicAskedAt = std::chrono::steady_clock::now();
    if (on) {
        XIconifyWindow(dpy, w.xid, screen);
    } else {
        // A client brings its iconic window back by mapping it again (ICCCM 4.1.4), and asks for
        // the focus as a pager would once the map has come: an activation request still on its
        // way when the program minimises again would bring the window back.
        XMapWindow(dpy, w.xid);
        if (w.viewable)
            activate(w);
        else
            w.focusOnMap = true;
    }
}

void X11Backend::Impl::onWmState(XWin& w) {
    const std::vector<long> state = readCardinals(w.xid, atoms.WM_STATE);
    if (state.empty())
        return;
    // WM_STATE: 1 normal, 3 iconic (0 withdrawn, which our own hiding causes).
    constexpr long kNormalState = 1;
    constexpr long kIconicState = 3;
    bool iconic = w.iconic;
    if (state[0] == kIconicState)
        iconic = true;
    else if (state[0] == kNormalState)
        iconic = false;
    if (w.iconicAsked) {
        // The manager answers a request within moments; a report of the other state in that
        // time predates the request, and taking it would undo the program's own change.
        constexpr auto kAnswerTime = std::chrono::seconds(2);
        if (iconic == *w.iconicAsked ||
            std::chrono::steady_clock::now() - w.iconicAskedAt > kAnswerTime)
            w.iconicAsked.reset();
        else
            return;
    }
    if (iconic == w.iconic)
        return;
    w.iconic = iconic;
    if (client)
        client->windowStateChanged(w.xid,
                                   iconic ? ui::WindowState::Minimized : ui::WindowState::Normal);
}

void X11Backend::Impl::setMaximized(XWin& w, bool on) {
    if (w.overrideRedirect || w.maximized == on)
        return;
    w.maximized = on;
    // A mapped window's state belongs to the window manager, which takes changes as requests;
    // an unmapped one carries the state in its property when it is mapped.
    if (w.mapped && wmRunning)
        sendWmMessage(w.xid, atoms._NET_WM_STATE, on ? kStateAdd : kStateRemove,
                      static_cast<long>(atoms._NET_WM_STATE_MAXIMIZED_VERT),
                      static_cast<long>(atoms._NET_WM_STATE_MAXIMIZED_HORZ), kSourceApplication);
}

void X11Backend::Impl::onNetWmState(XWin& w) {
    if (!wmRunning || w.overrideRedirect)
        return;
    const std::vector<long> state = readCardinals(w.xid, atoms._NET_WM_STATE);
    auto has = [&](Atom a) {
        return std::find(state.begin(), state.end(), static_cast<long>(a)) != state.end();
    };
    const bool maximized =
        has(atoms._NET_WM_STATE_MAXIMIZED_VERT) && has(atoms._NET_WM_STATE_MAXIMIZED_HORZ);
    if (maximized == w.maximized)
        return;
    w.maximized = maximized;
    // While iconic the window comes back through WM_STATE, which reports the rest.
    if (client && !w.iconic)
        client->windowStateChanged(w.xid, maximized ? ui::WindowState::Maximized
                                                    : ui::WindowState::Normal);
}

void X11Backend::Impl::onDestroyed(Window xid) {
    if (!forgetWindow(xid, true))
        return;
    if (client)
        client->windowLost(static_cast<ui::NativeWindow>(xid));
}

// ---- Backend: windows

std::string X11Backend::desktopWindowName(ui::NativeWindow window) const {
    if (window == 0)
        return {};
    char text[32];
    std::snprintf(text, sizeof text, "x11:%llx", static_cast<unsigned long long>(window));
    return text;
}

ui::NativeWindow X11Backend::createWindow(const ui::NativeWindowParams& params) {
    const Window xid = d_->createWindow(params);
    XFlush(d_->dpy);
    return static_cast<ui::NativeWindow>(xid);
}

void X11Backend::destroyWindow(ui::NativeWindow window) {
    d_->destroyWindow(static_cast<Window>(window));
}

void X11Backend::showWindow(ui::NativeWindow window, bool show, bool activate) {
    XWin* w = d_->find(static_cast<Window>(window));
    if (!w)
        return;
    auto& stack = d_->stack;
    stack.erase(std::remove(stack.begin(), stack.end(), w->xid), stack.end());
    if (!show) {
        w->shown = false;
        w->focusOnMap = false;
        d_->updateMapping(*w);
        XFlush(d_->dpy);
        return;
    }
    stack.push_back(w->xid);
    // A manager may have started while the program was busy elsewhere, its word on the root
    // window still unread: a window it would take on is shown knowing.
    if (!w->shown && !w->overrideRedirect && !d_->wmRunning)
        d_->checkWindowManager();
    if (!w->shown && !w->overrideRedirect && d_->wmRunning) {
        // A window shown without activation asks the window manager not to focus it.
        const long time = activate ? static_cast<long>(d_->lastTime) : 0;
        XChangeProperty(d_->dpy, w->xid, d_->atoms._NET_WM_USER_TIME, XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&time), 1);
    }
    w->shown = true;
    d_->updateMapping(*w);
    if (!d_->wmRunning || w->overrideRedirect)
        XRaiseWindow(d_->dpy, w->xid);
    d_->restackLayers();
    if (activate) {
        if (w->viewable)
            d_->activate(*w);
        else
            w->focusOnMap = true;
    }
    XFlush(d_->dpy);
}

void X11Backend::setWindowRect(ui::NativeWindow window, const TRect& rect) {
    XWin* w = d_->find(static_cast<Window>(window));
    if (!w)
        return;
    // The rect the window has (as last configured) is not asked for again: the program echoes
    // each move and resize that another client makes, and the echo, arriving after a further
    // change by that client, would undo it.
    if (rect == w->rect)
        return;
    w->rect = rect;
    if (!w->overrideRedirect)
        d_->setSizeHints(*w);
    w->configureSerial = XNextRequest(d_->dpy);
    XMoveResizeWindow(d_->dpy, w->xid, rect.left, rect.top, side(rect.width()),
                      side(rect.height()));
    d_->updateMapping(*w);
    XFlush(d_->dpy);
}

void X11Backend::setWindowTitle(ui::NativeWindow window, std::string_view title) {
    if (XWin* w = d_->find(static_cast<Window>(window))) {
        w->params.title = std::string(title);
        d_->setTitle(*w, w->params.title);
        XFlush(d_->dpy);
    }
}

void X11Backend::raiseWindow(ui::NativeWindow window) {
    XWin* w = d_->find(static_cast<Window>(window));
    if (!w)
        return;
    auto& stack = d_->stack;
    if (std::find(stack.begin(), stack.end(), w->xid) == stack.end())
        return;
    stack.erase(std::remove(stack.begin(), stack.end(), w->xid), stack.end());
    stack.push_back(w->xid);
    XRaiseWindow(d_->dpy, w->xid);
    d_->restackLayers();
    XFlush(d_->dpy);
}

void X11Backend::setTopmost(ui::NativeWindow window, bool topmost) {
    XWin* w = d_->find(static_cast<Window>(window));
    if (!w)
        return;
    w->params.topmost = topmost;
    if (!w->overrideRedirect) {
        // A mapped window's state belongs to the window manager, which takes changes as requests.
        if (w->mapped && d_->wmRunning)
            d_->sendWmMessage(w->xid, d_->atoms._NET_WM_STATE, topmost ? kStateAdd : kStateRemove,
                              static_cast<long>(d_->atoms._NET_WM_STATE_ABOVE), 0,
                              kSourceApplication);
        else
            d_->setWmState(*w);
    }
    d_->restackLayers();
    XFlush(d_->dpy);
}

void X11Backend::Impl::setOpacity(XWin& w, uint8_t opacity) {
    w.params.opacity = opacity;
    // A compositing manager blends the window by this property (on the window itself, and on
    // the frame a window manager puts around it); without one the window shows opaque.
    if (opacity == 255) {
        XDeleteProperty(dpy, w.xid, atoms._NET_WM_WINDOW_OPACITY);
        return;
    }
    const unsigned long value = static_cast<unsigned long>(opacity) * 0x01010101UL;
    XChangeProperty(dpy, w.xid, atoms._NET_WM_WINDOW_OPACITY, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
}

void X11Backend::setWindowOpacity(ui::NativeWindow window, uint8_t opacity) {
    if (XWin* w = d_->find(static_cast<Window>(window))) {
        d_->setOpacity(*w, opacity);
        XFlush(d_->dpy);
    }
}

void X11Backend::setWindowState(ui::NativeWindow window, ui::WindowState state) {
    if (XWin* w = d_->find(static_cast<Window>(window))) {
        d_->setIconic(*w, state == ui::WindowState::Minimized);
        if (state != ui::WindowState::Minimized)
            d_->setMaximized(*w, state == ui::WindowState::Maximized);
        XFlush(d_->dpy);
    }
}

void X11Backend::setSizeLimits(ui::NativeWindow window, int32_t minWidth, int32_t minHeight,
                               int32_t maxWidth, int32_t maxHeight) {
    XWin* w = d_->find(static_cast<Window>(window));
    if (!w)
        return;
    w->params.minWidth = minWidth;
    w->params.minHeight = minHeight;
    w->params.maxWidth = maxWidth;
    w->params.maxHeight = maxHeight;
    if (!w->overrideRedirect) {
        d_->setSizeHints(*w);
        XFlush(d_->dpy);
    }
}

void X11Backend::setWindowIcon(ui::NativeWindow window, const gfx::Bitmap& image) {
    XWin* w = d_->find(static_cast<Window>(window));
    if (!w || image.width() <= 0 || image.height() <= 0 ||
        image.format() != gfx::PixelFormat::Bgra32)
        return;
    // _NET_WM_ICON: width, height, then ARGB pixels row by row from the top, each a CARDINAL
    // (which Xlib passes as a long).
    std::vector<long> data;
    data.reserve(2 + static_cast<std::size_t>(image.width()) *
                         static_cast<std::size_t>(image.height()));
    data.push_back(image.width());
    data.push_back(image.height());
    for (int32_t y = 0; y < image.height(); ++y) {
        const uint8_t* row = image.scanLine(y);
        for (int32_t x = 0; x < image.width(); ++x) {
            const uint8_t* p = row + static_cast<std::size_t>(x) * 4;
            data.push_back(static_cast<long>((static_cast<unsigned long>(p[3]) << 24) |
                                             (static_cast<unsigned long>(p[2]) << 16) |
                                             (static_cast<unsigned long>(p[1]) << 8) | p[0]));
        }
    }
    XChangeProperty(d_->dpy, w->xid, d_->atoms._NET_WM_ICON, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()),
                    static_cast<int>(data.size()));
    XFlush(d_->dpy);
}

void X11Backend::present(ui::NativeWindow window, const gfx::Bitmap& store,
                         const std::vector<TRect>& rects) {
    XWin* w = d_->find(static_cast<Window>(window));
    if (!w || d_->lost)
        return;
    // A window the manager has still to map (or has unmapped) shows nothing drawn on it: its
    // Expose, once it is mapped, asks for the picture. Drawing now would only wait for the
    // manager, which holds the server while it takes the window on.
    if (d_->wmRunning && !w->overrideRedirect && !w->viewable)
        return;
    if (!w->surface)
        w->surface =
            std::make_unique<x11::XSurface>(d_->dpy, d_->visual, d_->depth, &d_->shmUsable);
    w->surface->put(w->xid, d_->gc, store, rects);
}

} // namespace qv::plat::backend

/*
 * Plays a minimal window manager on its own X connection. The constructor claims the root window's
 * map requests, after which ordinary top-level windows of other clients stay unmapped until
 * mapRequested grants them. Only a successful claim sets ready, and without it holdServer and
 * mapRequested do nothing. holdServer and releaseServer stall and resume the other clients through
 * a server grab.
 */
#include "support/HeldMaps.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <poll.h>

namespace qv::test {

namespace {

// At file level because an Xlib error handler is a plain function that gets no user pointer.
int refused = 0;
int noteError(Display*, XErrorEvent* e) {
    refused = e->error_code;
    return 0;
}

} // namespace

struct HeldMaps::Impl {
    Display* dpy = nullptr;
    Window check = 0;
    bool ready = false;
    bool held = false;
};

HeldMaps::HeldMaps(const std::string& display) : d_(std::make_unique<Impl>()) {
    d_->dpy = XOpenDisplay(display.c_str());
    if (!d_->dpy)
        return;
    Display* dpy = d_->dpy;
    const Window root = DefaultRootWindow(dpy);
    // Only one client may take the map requests: a refusal (another manager) is noted, not fatal.
    XSync(dpy, False);
    refused = 0;
    XErrorHandler previous = XSetErrorHandler(noteError);
    XSelectInput(dpy, root, SubstructureRedirectMask | SubstructureNotifyMask);
    // Errors arrive asynchronously. This waits for the server's answer to XSelectInput while
    // noteError is still installed; the default handler would end the program.
    XSync(dpy, False);
    XSetErrorHandler(previous);
    if (refused != 0)
        return;
    // The check window names itself, and the root names it, as a running manager's does.
    d_->check = XCreateSimpleWindow(dpy, root, -10, -10, 1, 1, 0, 0, 0);
    const Atom supporting = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    const auto* id = reinterpret_cast<const unsigned char*>(&d_->check);
    // Format 32 data is passed as an array of long, which matches Window, so a pointer to the id
    // serves as one element.
    XChangeProperty(dpy, d_->check, supporting, XA_WINDOW, 32, PropModeReplace, id, 1);
    XChangeProperty(dpy, root, supporting, XA_WINDOW, 32, PropModeReplace, id, 1);
    XSync(dpy, False);
    d_->ready = true;
}

HeldMaps::~HeldMaps() {
    if (!d_->dpy)
        return;
    if (d_->held)
        XUngrabServer(d_->dpy);
    if (d_->check) {
        XDeleteProperty(d_->dpy, DefaultRootWindow(d_->dpy),
                        XInternAtom(d_->dpy, "_NET_SUPPORTING_WM_CHECK", False));
        XDestroyWindow(d_->dpy, d_->check);
    }
    // Closing the connection gives the map requests back to the server.
    XCloseDisplay(d_->dpy);
}

bool HeldMaps::ready() const {
    return d_->ready;
}

void HeldMaps::holdServer() {
    if (!d_->ready || d_->held)
        return;
    XGrabServer(d_->dpy);
    // Waits until the server has processed the grab, so other clients are already stalled on
    // return.
    XSync(d_->dpy, False);
    d_->held = true;
}

void HeldMaps::releaseServer() {
    if (!d_->held)
        return;
    XUngrabServer(d_->dpy);
    // Without the flush the ungrab could stay in the output buffer and keep the other clients
    // stalled.
    XFlush(d_->dpy);
    d_->held = false;
}

int HeldMaps::mapRequested(int timeoutMs) {
    if (!d_->ready)
        return 0;
    Display* dpy = d_->dpy;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int mapped = 0;
    for (;;) {
        while (XPending(dpy) > 0) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == MapRequest) {
                XMapWindow(dpy, ev.xmaprequest.window);
                ++mapped;
            } else if (ev.type == ConfigureRequest) {
                // Moves and sizes are granted as asked.
                const XConfigureRequestEvent& r = ev.xconfigurerequest;
                XWindowChanges c{};
                c.x = r.x;
                c.y = r.y;
                c.width = r.width;
                c.height = r.height;
                c.border_width = r.border_width;
                c.sibling = r.above;
                c.stack_mode = r.detail;
                // The mask limits the change to the fields the client asked for.
                XConfigureWindow(dpy, r.window, static_cast<unsigned>(r.value_mask), &c);
            }
        }
        XSync(dpy, False);
        // Returns only when the queue is empty, so windows requested together are counted
        // together.
        if (mapped > 0 && XPending(dpy) == 0)
            return mapped;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            return mapped;
        // XSync may already have moved events into Xlib's queue, where poll cannot see them, so
        // each wait is capped: with 120 ms left it waits at most 50, 50 and 20.
        pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(left < 50 ? left : 50));
    }
}

} // namespace qv::test

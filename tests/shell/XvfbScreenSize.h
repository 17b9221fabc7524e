#pragma once

// Changes the size of the test's X server's screen through RandR, as a monitor change would, and
// puts the old size back when it goes.

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstring>
#include <string>

namespace qv::test {

class XvfbScreenSize {
public:
    // Sets the screen of `display` to w x h pixels (at most the server's largest size); ok()
    // tells whether it was done.
    XvfbScreenSize(const std::string& display, int w, int h) {
        dpy_ = XOpenDisplay(display.c_str());
        if (!dpy_)
            return;
        // A refused request is a failed test, not the end of the test program.
        oldHandler_ = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        root_ = XDefaultRootWindow(dpy_);
        res_ = XRRGetScreenResources(dpy_, root_);
        if (!res_ || res_->ncrtc < 1 || res_->noutput < 1)
            return;
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(dpy_, res_, res_->crtcs[0]);
        if (!crtc)
            return;
        oldMode_ = crtc->mode;
        XRRFreeCrtcInfo(crtc);
        oldW_ = XDisplayWidth(dpy_, XDefaultScreen(dpy_));
        oldH_ = XDisplayHeight(dpy_, XDefaultScreen(dpy_));
        oldMmW_ = XDisplayWidthMM(dpy_, XDefaultScreen(dpy_));
        oldMmH_ = XDisplayHeightMM(dpy_, XDefaultScreen(dpy_));
        std::string name = "test " + std::to_string(w) + "x" + std::to_string(h);
        XRRModeInfo mode;
        std::memset(&mode, 0, sizeof mode);
        mode.width = static_cast<unsigned>(w);
        mode.height = static_cast<unsigned>(h);
        mode.hTotal = mode.width;
        mode.vTotal = mode.height;
        mode.dotClock = 60ul * mode.width * mode.height;
        mode.name = name.data();
        mode.nameLength = static_cast<unsigned>(name.size());
        mode_ = XRRCreateMode(dpy_, root_, &mode);
        XRRAddOutputMode(dpy_, res_->outputs[0], mode_);
        if (XRRSetCrtcConfig(dpy_, res_, res_->crtcs[0], CurrentTime, 0, 0, mode_, RR_Rotate_0,
                             res_->outputs, 1) != RRSetConfigSuccess)
            return;
        XRRSetScreenSize(dpy_, root_, w, h, oldMmW_ * w / oldW_, oldMmH_ * h / oldH_);
        XSync(dpy_, False);
        ok_ = true;
    }
    ~XvfbScreenSize() {
        if (!dpy_)
            return;
        if (res_ && oldMode_) {
            // The screen grows first, so that the old mode fits in it.
            XRRSetScreenSize(dpy_, root_, oldW_, oldH_, oldMmW_, oldMmH_);
            XSync(dpy_, False);
            if (XRRScreenResources* now = XRRGetScreenResources(dpy_, root_)) {
                (void)XRRSetCrtcConfig(dpy_, now, now->crtcs[0], CurrentTime, 0, 0, oldMode_,
                                       RR_Rotate_0, now->outputs, 1);
                if (mode_) {
                    XRRDeleteOutputMode(dpy_, now->outputs[0], mode_);
                    XRRDestroyMode(dpy_, mode_);
                }
                XRRFreeScreenResources(now);
            }
        }
        XSync(dpy_, False);
        if (res_)
            XRRFreeScreenResources(res_);
        XSetErrorHandler(oldHandler_);
        XCloseDisplay(dpy_);
    }
    XvfbScreenSize(const XvfbScreenSize&) = delete;
    XvfbScreenSize& operator=(const XvfbScreenSize&) = delete;

    [[nodiscard]] bool ok() const { return ok_; }

private:
    Display* dpy_ = nullptr;
    Window root_ = 0;
    XRRScreenResources* res_ = nullptr;
    RRMode oldMode_ = 0;
    RRMode mode_ = 0;
    int oldW_ = 0, oldH_ = 0, oldMmW_ = 0, oldMmH_ = 0;
    bool ok_ = false;
    int (*oldHandler_)(Display*, XErrorEvent*) = nullptr;
};

} // namespace qv::test

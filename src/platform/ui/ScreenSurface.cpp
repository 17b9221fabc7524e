/*
 * Shows a picture in a popup window of its own and takes it away again. The first show creates the
 * window, later ones move or repaint it, and hide, an empty rectangle or the destructor destroys
 * it; window_ is 0 while nothing is shown.
 */
#include "platform/ui/ScreenSurface.h"

#include "platform/ui/Application.h"

#include <algorithm>
#include <vector>

namespace qv::plat::ui {

TScreenSurface::TScreenSurface() : TScreenSurface(application().backend()) {}

TScreenSurface::TScreenSurface(Backend& backend) : backend_(backend) {}

// The backend must outlive this object.
TScreenSurface::~TScreenSurface() {
    hide();
}

bool TScreenSurface::read(const TRect& rect, gfx::Bitmap& out) {
    return backend_.readScreen(rect, out);
}

void TScreenSurface::show(const TRect& rect, const gfx::Bitmap& image) {
    if (rect.isEmpty()) {
        hide();
        return;
    }
    if (window_ && rect != rect_) {
        backend_.setWindowRect(window_, rect);
    } else if (!window_) {
        NativeWindowParams p;
        p.rect = rect;
        p.popup = true;
        p.topmost = true;
        p.toolWindow = true;
        p.noActivate = true;
        window_ = backend_.createWindow(p);
        // On failure rect_ and store_ keep their values, and the next show tries again.
        if (!window_)
            return;
        backend_.showWindow(window_, true, false);
    }
    rect_ = rect;
    // The window's whole area is ours to show: what the image does not cover is black.
    store_ = gfx::Bitmap(rect.width(), rect.height(), gfx::PixelFormat::Bgr24);
    // An image larger than the rectangle is cut at the right and bottom.
    const int32_t w = std::min(image.width(), store_.width());
    const int32_t h = std::min(image.height(), store_.height());
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            store_.setPixel(x, y, image.pixel(x, y));
    backend_.present(window_, store_, {TRect{0, 0, rect.width(), rect.height()}});
}

void TScreenSurface::hide() {
    // Makes repeated calls harmless.
    if (!window_)
        return;
    backend_.destroyWindow(window_);
    window_ = 0;
    rect_ = {};
}

} // namespace qv::plat::ui

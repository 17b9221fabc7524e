#include "platform/backend/x11/X11Backend.h"
#include "platform/sys/Report.h"

#include "platform/backend/x11/X11Backend_p.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace qv::plat::backend::x11 {

namespace {

// X limits window and image sides to 16 bits.
constexpr int32_t kMaxSide = 32767;

// Where a channel of 8 bits goes in a pixel of the given mask.
struct Channel {
    int shift = 0;
    int bits = 0;
    explicit Channel(unsigned long mask) {
        if (!mask)
            return;
        while (!(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        while (mask & 1) {
            mask >>= 1;
            ++bits;
        }
    }
    [[nodiscard]] unsigned long place(uint8_t v) const {
        const unsigned long scaled = bits >= 8 ? static_cast<unsigned long>(v) << (bits - 8)
                                               : static_cast<unsigned long>(v) >> (8 - bits);
        return scaled << shift;
    }
};

} // namespace

XSurface::XSurface(Display* dpy, Visual* visual, int depth, bool* shmUsable)
    : dpy_(dpy), visual_(visual), depth_(depth), shmUsable_(shmUsable) {}

XSurface::~XSurface() {
    release();
}

void XSurface::release() {
    if (!image_)
        return;
    if (shmAttached_) {
        XShmDetach(dpy_, &shm_);
        XSync(dpy_, False);
        shmdt(shm_.shmaddr);
        image_->data = nullptr;
        shmAttached_ = false;
    }
    // XDestroyImage frees the pixel memory that XCreateImage's caller gave it (with free()).
    XDestroyImage(image_);
    image_ = nullptr;
}

bool XSurface::ensure(int32_t width, int32_t height) {
    // A window that shrank keeps its image (rectangles are put from the same place in it): a new
    // one would be a new segment, attached with a round trip and its every page touched again,
    // as the window settles into its box at the start. One four times the area needed goes.
    if (image_ && width > 0 && height > 0 && image_->width >= width && image_->height >= height &&
        static_cast<int64_t>(image_->width) * image_->height <=
            4 * static_cast<int64_t>(width) * height)
        return true;
    release();
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return false;
    const auto w = static_cast<unsigned>(width);
    const auto h = static_cast<unsigned>(height);
    if (*shmUsable_) {
        image_ = XShmCreateImage(dpy_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr,
                                 &shm_, w, h);
        if (image_) {
            const std::size_t bytes =
                static_cast<std::size_t>(image_->bytes_per_line) * static_cast<std::size_t>(height);
            shm_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
            void* addr = shm_.shmid >= 0 ? shmat(shm_.shmid, nullptr, 0) : nullptr;
            if (addr && addr != reinterpret_cast<void*>(-1)) {
                shm_.shmaddr = static_cast<char*>(addr);
                image_->data = shm_.shmaddr;
                shm_.readOnly = False;
                ErrorTrap trap(dpy_);
                const Status attached = XShmAttach(dpy_, &shm_);
                const int error = trap.sync();
                // Marked for removal now: the segment goes when both sides have detached.
                shmctl(shm_.shmid, IPC_RMID, nullptr);
                if (attached && !error) {
                    shmAttached_ = true;
                } else {
                    // The server cannot reach our memory (another machine, another IPC
                    // namespace): plain images from now on.
                    *shmUsable_ = false;
                    logLine("X11: the display cannot attach shared memory; presenting without it");
                    shmdt(shm_.shmaddr);
                }
            } else if (shm_.shmid >= 0) {
                shmctl(shm_.shmid, IPC_RMID, nullptr);
            }
            if (!shmAttached_) {
                image_->data = nullptr;
                XDestroyImage(image_);
                image_ = nullptr;
            }
        }
    }
    if (!image_) {
        image_ = XCreateImage(dpy_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr, w,
                              h, 32, 0);
        if (!image_)
            return false;
        const std::size_t bytes =
            static_cast<std::size_t>(image_->bytes_per_line) * static_cast<std::size_t>(height);
        image_->data = static_cast<char*>(std::calloc(bytes, 1));
        if (!image_->data) {
            XDestroyImage(image_);
            image_ = nullptr;
            return false;
        }
    }
    bgrx_ = image_->bits_per_pixel == 32 && image_->byte_order == LSBFirst &&
            image_->red_mask == 0xFF0000 && image_->green_mask == 0xFF00 &&
            image_->blue_mask == 0xFF;
    return true;
}

void XSurface::copyRect(const gfx::Bitmap& src, const TRect& r) {
    const auto bpl = static_cast<std::size_t>(image_->bytes_per_line);
    const auto fmt = src.format();
    if (bgrx_ && (fmt == gfx::PixelFormat::Bgrx32 || fmt == gfx::PixelFormat::Bgra32)) {
        const auto length = static_cast<std::size_t>(r.width()) * 4;
        for (int32_t y = r.top; y < r.bottom; ++y)
            std::memcpy(image_->data + static_cast<std::size_t>(y) * bpl +
                            static_cast<std::size_t>(r.left) * 4,
                        src.scanLine(y) + static_cast<std::size_t>(r.left) * 4, length);
        return;
    }
    if (bgrx_ && fmt == gfx::PixelFormat::Bgr24) {
        for (int32_t y = r.top; y < r.bottom; ++y) {
            const uint8_t* s = src.scanLine(y) + static_cast<std::size_t>(r.left) * 3;
            auto* d = reinterpret_cast<uint8_t*>(image_->data) + static_cast<std::size_t>(y) * bpl +
                      static_cast<std::size_t>(r.left) * 4;
            for (int32_t x = r.left; x < r.right; ++x, s += 3, d += 4) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                d[3] = 0;
            }
        }
        return;
    }
    // Any other layout, pixel by pixel through the visual's masks.
    const Channel red(image_->red_mask);
    const Channel green(image_->green_mask);
    const Channel blue(image_->blue_mask);
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) {
            const int32_t c = src.pixel(x, y);
            XPutPixel(image_, x, y,
                      red.place(gfx::getR(c)) | green.place(gfx::getG(c)) |
                          blue.place(gfx::getB(c)));
        }
}

void XSurface::put(Drawable target, GC gc, const gfx::Bitmap& src,
                   const std::vector<TRect>& rects) {
    if (src.empty() || !ensure(src.width(), src.height()))
        return;
    const TRect whole{0, 0, src.width(), src.height()};
    bool any = false;
    for (const TRect& r : rects) {
        const TRect c = TRect::intersect(r, whole);
        if (c.isEmpty())
            continue;
        copyRect(src, c);
        const auto w = static_cast<unsigned>(c.width());
        const auto h = static_cast<unsigned>(c.height());
        if (shmAttached_)
            XShmPutImage(dpy_, target, gc, image_, c.left, c.top, c.left, c.top, w, h, False);
        else
            XPutImage(dpy_, target, gc, image_, c.left, c.top, c.left, c.top, w, h);
        any = true;
    }
    if (!any)
        return;
    // The server reads the shared image when it handles the request; the next copy into it must
    // wait until then.
    if (shmAttached_)
        XSync(dpy_, False);
    else
        XFlush(dpy_);
}

// ---- the painter connection

std::unique_ptr<X11Painter> X11Painter::open(const std::string& display, Window window,
                                             bool sharedMemory) {
    installErrorHandlers();
    std::unique_ptr<X11Painter> p(new X11Painter());
    p->dpy_ = XOpenDisplay(display.c_str());
    if (!p->dpy_)
        return nullptr;
    watchConnection(p->dpy_, &p->lost_);
    XWindowAttributes a{};
    {
        ErrorTrap trap(p->dpy_);
        const Status ok = XGetWindowAttributes(p->dpy_, window, &a);
        if (trap.sync() || !ok)
            return nullptr;
    }
    p->window_ = window;
    p->gc_ = XCreateGC(p->dpy_, window, 0, nullptr);
    XSetGraphicsExposures(p->dpy_, p->gc_, False);
    int major = 0;
    int minor = 0;
    Bool pixmaps = False;
    p->shmUsable_ = sharedMemory && XShmQueryVersion(p->dpy_, &major, &minor, &pixmaps);
    p->surface_ = std::make_unique<XSurface>(p->dpy_, a.visual, a.depth, &p->shmUsable_);
    return p;
}

X11Painter::~X11Painter() {
    if (!dpy_)
        return;
    surface_.reset();
    if (gc_)
        XFreeGC(dpy_, gc_);
    XCloseDisplay(dpy_);
}

void X11Painter::present(const gfx::Bitmap& image, const std::vector<TRect>& rects) {
    if (lost_ || !window_)
        return;
    // The window may go while we paint (the main thread owns it): its errors stop the painter
    // rather than filling the log.
    ErrorTrap trap(dpy_);
    surface_->put(window_, gc_, image, rects);
    if (trap.sync() != 0)
        window_ = 0;
}

} // namespace qv::plat::backend::x11

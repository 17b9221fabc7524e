/*
 * Copies the root window of an X server into a 24-bit bitmap over a connection opened and closed
 * within the one call. The image is fetched whole, then converted row by row: a plain byte copy
 * when the server's layout already matches, otherwise pixel by pixel through the visual's colour
 * masks. The bitmap passed in is replaced only once the image has arrived, so a failed grab leaves
 * it untouched.
 */
#include "support/ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

namespace qv::test {
namespace {

// One colour channel of a TrueColor pixel: its mask shifted down and widened to eight bits.
struct TgrabChannel {
    unsigned shift = 0, bits = 0;
    // Counts the zeros below the mask, then its run of ones: 0xF800 gives a shift of 11 and 5
    // bits.
    explicit TgrabChannel(unsigned long mask) {
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        while (mask & 1) {
            mask >>= 1;
            ++bits;
        }
    }
    [[nodiscard]] uint8_t value(unsigned long pixel) const {
        // An empty mask would make the divisor below zero. Narrow channels are stretched to the
        // full range, so of 5 bits 31 becomes 255 and 16 becomes 131; wider ones keep their top
        // eight bits.
        if (bits == 0)
            return 0;
        const unsigned long v = (pixel >> shift) & ((1UL << bits) - 1);
        return bits >= 8 ? static_cast<uint8_t>(v >> (bits - 8))
                         : static_cast<uint8_t>(v * 255 / ((1UL << bits) - 1));
    }
};

// Xlib's default handler ends the process on a protocol error; with this one in place a refused
// request shows up as a null image instead.
int grabIgnoreError(Display*, XErrorEvent*) {
    return 0;
}

} // namespace

bool grabScreen(const std::string& display, plat::gfx::Bitmap& out, std::string& error) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) {
        error = "cannot open display " + display;
        return false;
    }
    const int screen = DefaultScreen(dpy);
    const Window root = RootWindow(dpy, screen);
    Visual* visual = DefaultVisual(dpy, screen);
    const auto width = static_cast<unsigned>(DisplayWidth(dpy, screen));
    const auto height = static_cast<unsigned>(DisplayHeight(dpy, screen));
    XErrorHandler previous = XSetErrorHandler(grabIgnoreError);
    XImage* image = XGetImage(dpy, root, 0, 0, width, height, AllPlanes, ZPixmap);
    // Errors still on their way must arrive before the previous handler is put back, or they would
    // reach that one.
    XSync(dpy, False);
    XSetErrorHandler(previous);
    if (!image) {
        XCloseDisplay(dpy);
        error = "the server did not give the root window's pixels";
        return false;
    }
    out = plat::gfx::Bitmap(static_cast<int32_t>(width), static_cast<int32_t>(height),
                            plat::gfx::PixelFormat::Bgr24);
    const TgrabChannel r(visual->red_mask), g(visual->green_mask), b(visual->blue_mask);
    // With the low byte first, these masks put blue at the lowest address, which is the order the
    // copy below relies on.
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                        visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 &&
                        visual->blue_mask == 0xFF;
    for (int32_t y = 0; y < static_cast<int32_t>(height); ++y) {
        uint8_t* row = out.scanLine(y);
        if (direct) {
            // Blue, green, red and a spare byte per pixel, as the bitmap keeps its first three.
            const auto* in =
                reinterpret_cast<const uint8_t*>(image->data) +
                static_cast<std::size_t>(y) * static_cast<std::size_t>(image->bytes_per_line);
            for (unsigned x = 0; x < width; ++x) {
                row[x * 3] = in[x * 4];
                row[x * 3 + 1] = in[x * 4 + 1];
                row[x * 3 + 2] = in[x * 4 + 2];
            }
            continue;
        }
        for (unsigned x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(image, static_cast<int>(x), y);
            row[x * 3] = b.value(p);
            row[x * 3 + 1] = g.value(p);
            row[x * 3 + 2] = r.value(p);
        }
    }
    XDestroyImage(image);
    XCloseDisplay(dpy);
    return true;
}

} // namespace qv::test

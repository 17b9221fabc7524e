/*
 * Draws the standard cursors from built-in shapes, makes cursors from bitmaps and sets them on
 * windows. A shape starts as a Mask of cells, built from rows of text or from a test on x and y,
 * and combined by stamping; drawStandardCursor enlarges it to ARGB pixels and works out the
 * outline. Both kinds of cursor then go through loadCursor, which fills an Xcursor image and
 * returns an X cursor, or 0 on failure. The backend keeps two stores: stdCursors holds standard
 * cursors by shape, filled on first use, and madeCursors lists the ones made from bitmaps, which
 * is where destroyCursor looks.
 */
#include "platform/backend/x11/X11Backend.h"
#include "platform/gfx/Bitmap.h"

#include "platform/backend/x11/X11Backend_p.h"

#include <X11/Xcursor/Xcursor.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>

namespace qv::plat::backend {

namespace x11 {

namespace {

// Cursors are drawn as silhouettes: the cells inside the shape are white, those of them that
// touch the outside (or the image's edge) black, which gives every shape a one-pixel black
// outline that shows on light and dark ground alike. A few cells are black by choice.
enum Cell : uint8_t { Out = 0, In = 1, Black = 2 };

// A grid of Cell values stored row by row: cell (x, y) sits at y * w + x. Coordinates outside the
// grid are allowed in both accessors, and the drawing code relies on that.
struct Mask {
    int w = 0;
    int h = 0;
    std::vector<uint8_t> cells;

    Mask(int width, int height)
        : w(width), h(height), cells(static_cast<std::size_t>(width * height), Out) {}
    // Outside the grid reads as Out, so drawStandardCursor can ask for the neighbours of a border
    // cell without a range check and finds that the shape ends there.
    [[nodiscard]] uint8_t at(int x, int y) const {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return Out;
        return cells[static_cast<std::size_t>(y * w + x)];
    }
    // Writes outside the grid are dropped, so a stamped shape that hangs over the edge is clipped
    // instead of spilling into the next row.
    void set(int x, int y, uint8_t v) {
        if (x >= 0 && y >= 0 && x < w && y < h)
            cells[static_cast<std::size_t>(y * w + x)] = v;
    }
};

// Rows of text: 'x' inside, '#' black, anything else outside.
Mask art(std::initializer_list<const char*> rows) {
    // The longest row sets the width. Shorter rows stay Out on the right, because a new mask
    // starts filled with Out.
    int width = 0;
    for (const char* r : rows)
        width = std::max(width, static_cast<int>(std::strlen(r)));
    Mask m(width, static_cast<int>(rows.size()));
    int y = 0;
    for (const char* r : rows) {
        for (int x = 0; r[x]; ++x)
            m.set(x, y, r[x] == 'x' ? In : (r[x] == '#' ? Black : Out));
        ++y;
    }
    return m;
}

// Asks the test once for each cell. The result holds just In and Out; black cells come from art()
// alone.
Mask shape(int w, int h, const std::function<bool(int x, int y)>& inside) {
    Mask m(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (inside(x, y))
                m.set(x, y, In);
    return m;
}

// Cell (x, y) goes to (y, x), so the 9 by 21 vertical arrow becomes 21 by 9 and its centre moves
// from (4, 10) to (10, 4).
Mask transpose(const Mask& s) {
    Mask m(s.h, s.w);
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
            m.set(y, x, s.at(x, y));
    return m;
}

// Column x goes to w - 1 - x. In the 17 wide diagonal arrow column 0 becomes 16 and column 8
// stays, so the hot spot in the centre needs no change.
Mask mirror(const Mask& s) {
    Mask m(s.w, s.h);
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
            m.set(s.w - 1 - x, y, s.at(x, y));
    return m;
}

// Lays `src` over `dst` at (dx, dy); cells of src that are inside win.
void stamp(Mask& dst, const Mask& src, int dx, int dy) {
    // Black cells are copied as Black. Outlines are worked out later on the combined mask, so
    // shapes that touch merge under one outline.
    for (int y = 0; y < src.h; ++y)
        for (int x = 0; x < src.w; ++x)
            if (const uint8_t v = src.at(x, y))
                dst.set(x + dx, y + dy, v);
}

// The tip is cell (0, 0), so a cursor that stamps the arrow at (0, 0) keeps its hot spot there.
Mask arrow() {
    return art({
        "x",           "xx",           "xxx",         "xxxx",        "xxxxx",
        "xxxxxx",      "xxxxxxx",      "xxxxxxxx",    "xxxxxxxxx",   "xxxxxxxxxx",
        "xxxxxxxxxxx", "xxxxxxxxxxxx", "xxxxxxx",     "xxxx xxxx",   "xxx  xxxx",
        "xx    xxxx",  "x     xxxx",   "       xxxx", "       xxxx", "        xx",
    });
}

Mask hourglass() {
    return art({
        "xxxxxxxxxxxxx",
        "xxxxxxxxxxxxx",
        " xxxxxxxxxxx ",
        " xxxxxxxxxxx ",
        "  xxxxxxxxx  ",
        "   xxxxxxx   ",
        "    xxxxx    ",
        "     x#x     ",
        "     x#x     ",
        "    xx#xx    ",
        "   xxx#xxx   ",
        "  xxxx#xxxx  ",
        " xx#######xx ",
        " x#########x ",
        "xxxxxxxxxxxxx",
        "xxxxxxxxxxxxx",
    });
}

Mask smallHourglass() {
    return art({
        "xxxxxxxxx",
        "xxxxxxxxx",
        " xxxxxxx ",
        "  xxxxx  ",
        "   xxx   ",
        "  xx#xx  ",
        " xx###xx ",
        "xxxxxxxxx",
        "xxxxxxxxx",
    });
}

// A double arrow from top to bottom, 9 wide and 21 high.
Mask doubleArrowNS() {
    return shape(9, 21, [](int x, int y) {
        // Distance from the middle column. Rows 0 to 4 widen from 1 cell to 9, rows 5 to 15 are a
        // shaft 5 wide, and rows 16 to 20 narrow from 9 back to 1.
        const int dx = std::abs(x - 4);
        if (y <= 4)
            return dx <= y;
        if (y >= 16)
            return dx <= 20 - y;
        return dx <= 2;
    });
}

// A double arrow from the top left to the bottom right.
Mask doubleArrowNWSE() {
    constexpr int n = 17;
    return shape(n, n, [](int x, int y) {
        // The first two tests fill triangles in opposite corners, 8 cells along each side; the
        // third is the shaft along the diagonal. Cell (10, 12) fails both triangles (22 and 10 are
        // above 7) but differs by 2, so it belongs to the shaft.
        return x + y <= 7 || (n - 1 - x) + (n - 1 - y) <= 7 || std::abs(x - y) <= 2;
    });
}

// The hot spot is counted in mask cells, before scaling.
struct Drawn {
    Mask mask;
    TPoint hot;
};

Drawn draw(ui::StdCursor s) {
    using ui::StdCursor;
    switch (s) {
    case StdCursor::Arrow:
        return {arrow(), {0, 0}};
    case StdCursor::Hidden:
        // One Out cell gives a single transparent pixel, a cursor that shows nothing.
        return {Mask(1, 1), {0, 0}};
    case StdCursor::Cross:
        return {shape(19, 19,
                      [](int x, int y) { return std::abs(x - 9) <= 1 || std::abs(y - 9) <= 1; }),
                {9, 9}};
    case StdCursor::IBeam:
        return {
            shape(7, 17, [](int x, int y) { return y <= 2 || y >= 14 || std::abs(x - 3) <= 1; }),
            {3, 8}};
    case StdCursor::SizeNS:
        return {doubleArrowNS(), {4, 10}};
    case StdCursor::SizeWE:
        return {transpose(doubleArrowNS()), {10, 4}};
    case StdCursor::SizeNWSE:
        return {doubleArrowNWSE(), {8, 8}};
    case StdCursor::SizeNESW:
        return {mirror(doubleArrowNWSE()), {8, 8}};
    case StdCursor::SizeAll: {
        Mask m(21, 21);
        // The offset of 6 moves the arrow's middle column from 4 to 10, and the same offset does
        // it for the row of the other arrow, so both cross at the hot spot.
        stamp(m, doubleArrowNS(), 6, 0);
        stamp(m, transpose(doubleArrowNS()), 0, 6);
        return {m, {10, 10}};
    }
    case StdCursor::UpArrow:
        return {shape(9, 21,
                      [](int x, int y) {
                          const int dx = std::abs(x - 4);
                          return y <= 4 ? dx <= y : dx <= 2;
                      }),
                {4, 0}};
    case StdCursor::Wait:
        return {hourglass(), {6, 8}};
    case StdCursor::No:
        return {shape(19, 19,
                      [](int x, int y) {
                          // A ring joined with a bar from top left to bottom right. Cell (5, 5) is
                          // about 5.7 from the centre, short of the ring, but lies on the bar; (5,
                          // 9) is 4 away and off the bar, so it stays open.
                          const double d = std::hypot(x - 9, y - 9);
                          return (d >= 6.5 && d <= 9.4) || (std::abs(x - y) <= 1 && d <= 9.0);
                      }),
                {9, 9}};
    case StdCursor::AppStarting: {
        Mask m(21, 20);
        stamp(m, arrow(), 0, 0);
        // The 9 by 9 glass fills columns 12 to 20 and rows 10 to 18, which just fits the width of
        // 21.
        stamp(m, smallHourglass(), 12, 10);
        return {m, {0, 0}};
    }
    case StdCursor::Help: {
        Mask m(21, 20);
        stamp(m, arrow(), 0, 0);
        stamp(m,
              art({
                  " xxxxx ",
                  "xxxxxxx",
                  "xxx xxx",
                  "    xxx",
                  "   xxxx",
                  "  xxxx ",
                  "  xxx  ",
                  "       ",
                  "  xxx  ",
                  "  xxx  ",
              }),
              13, 1);
        return {m, {0, 0}};
    }
    case StdCursor::Hand:
        return {art({
                    "     xx         ", "    xxxx        ", "    xxxx        ", "    xxxx        ",
                    "    xxxx        ", "    xxxxxx      ", "    xxxx#xxx    ", "    xxxx#xx#xx  ",
                    "xx  xxxx#xx#xxx ", "xxx xxxxxxxxxxxx", "xxxxxxxxxxxxxxxx", " xxxxxxxxxxxxxxx",
                    " xxxxxxxxxxxxxxx", "  xxxxxxxxxxxxxx", "  xxxxxxxxxxxxx ", "   xxxxxxxxxxxx ",
                    "   xxxxxxxxxxxx ", "    xxxxxxxxxx  ", "    xxxxxxxxxx  ", "    xxxxxxxxxx  ",
                }),
                {5, 0}};
    case StdCursor::Drag: {
        Mask m(21, 22);
        stamp(m, arrow(), 0, 0);
        // A page with a folded corner below the arrow's tail.
        stamp(m,
              art({
                  "xxxxxx   ",
                  "xxxxx#x  ",
                  "xxxxx##x ",
                  "xxxxx###x",
                  "xxxxxxxxx",
                  "xxxxxxxxx",
                  "xxxxxxxxx",
                  "xxxxxxxxx",
              }),
              12, 14);
        return {m, {0, 0}};
    }
    }
    // Reached by a value that matches no case: it gets the plain arrow.
    return {arrow(), {0, 0}};
}

// Opaque colours are the same with straight and premultiplied alpha, and so is the 0 of empty
// pixels, so these images go to loadCursor unconverted.
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

} // namespace

CursorImage drawStandardCursor(ui::StdCursor s, int scale) {
    const Drawn d = draw(s);
    const int k = std::clamp(scale, 1, 8);
    CursorImage out;
    out.width = d.mask.w * k;
    out.height = d.mask.h * k;
    out.hotSpot = {d.hot.x * k, d.hot.y * k};
    out.argb.assign(static_cast<std::size_t>(out.width * out.height), 0);
    for (int y = 0; y < d.mask.h; ++y)
        for (int x = 0; x < d.mask.w; ++x) {
            const uint8_t v = d.mask.at(x, y);
            if (v == Out)
                continue;
            // Looks at the four direct neighbours, not the diagonal ones. Black cells count as
            // inside here. The test works on cells, not pixels, so the outline grows with the
            // scale.
            const bool edge = !d.mask.at(x - 1, y) || !d.mask.at(x + 1, y) ||
                              !d.mask.at(x, y - 1) || !d.mask.at(x, y + 1);
            const uint32_t colour = v == Black || edge ? kBlack : kWhite;
            // Each cell becomes a block of k by k pixels. For the arrow at k = 2 the image is 24
            // wide, and cell (1, 3) starts at index 6 * 24 + 2 = 146.
            for (int sy = 0; sy < k; ++sy)
                for (int sx = 0; sx < k; ++sx)
                    out.argb[static_cast<std::size_t>((y * k + sy) * out.width + x * k + sx)] =
                        colour;
        }
    return out;
}

} // namespace x11

namespace {

// Xcursor takes premultiplied ARGB.
uint32_t premultiplied(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    // Adding 127 rounds to the nearest value: colour 100 at alpha 128 gives 12927 / 255 = 50.
    // Alpha 255 leaves the colour unchanged and alpha 0 makes it 0.
    auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (mul(r) << 16) | (mul(g) << 8) | mul(b);
}

Cursor loadCursor(Display* dpy, int32_t w, int32_t h, TPoint hot,
                  const std::function<uint32_t(int32_t x, int32_t y)>& pixel) {
    XcursorImage* ci = XcursorImageCreate(w, h);
    if (!ci)
        return 0;
    // A hot spot outside the image is moved to the nearest pixel in it. The clamp needs w and h to
    // be at least 1, which callers must ensure.
    ci->xhot = static_cast<XcursorDim>(std::clamp(hot.x, 0, w - 1));
    ci->yhot = static_cast<XcursorDim>(std::clamp(hot.y, 0, h - 1));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            ci->pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                       static_cast<std::size_t>(x)] = pixel(x, y);
    const Cursor c = XcursorImageLoadCursor(dpy, ci);
    // The loaded cursor does not depend on the client-side image, so the image goes whether or not
    // loading worked.
    XcursorImageDestroy(ci);
    return c;
}

// Largest cursor side we hand to the server.
constexpr int32_t kMaxCursorSide = 256;

} // namespace

ui::HCURSOR X11Backend::standardCursor(ui::StdCursor shape) {
    auto& d = *d_;
    if (auto it = d.stdCursors.find(shape); it != d.stdCursors.end())
        return it->second;
    // The theme's size says how large cursors are on this screen (24 at 96 DPI).
    const int scale =
        std::max(1, static_cast<int>(std::nearbyint(XcursorGetDefaultSize(d.dpy) / 24.0)));
    // A theme size of 36 gives 1.5 and so scale 2; small sizes that round to 0 are raised to 1.
    // drawStandardCursor caps the scale at 8.
    const x11::CursorImage img = x11::drawStandardCursor(shape, scale);
    const Cursor c =
        loadCursor(d.dpy, img.width, img.height, img.hotSpot, [&](int32_t x, int32_t y) {
            return img.argb[static_cast<std::size_t>(y * img.width + x)];
        });
    // A failure is not stored, so the next request for this shape tries again.
    if (c)
        d.stdCursors[shape] = c;
    return c;
}

ui::HCURSOR X11Backend::createCursor(const gfx::Bitmap& image, TPoint hotSpot) {
    if (image.empty() || image.width() > kMaxCursorSide || image.height() > kMaxCursorSide)
        return 0;
    // Other formats are read through pixel() and made fully opaque.
    const bool alpha = image.format() == gfx::PixelFormat::Bgra32;
    const Cursor c =
        loadCursor(d_->dpy, image.width(), image.height(), hotSpot, [&](int32_t x, int32_t y) {
            if (alpha) {
                // 0xAARRGGBB with straight alpha.
                const uint32_t v = image.rawPixel(x, y);
                return premultiplied(v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
            }
            const int32_t colour = image.pixel(x, y);
            return premultiplied(255, gfx::getR(colour), gfx::getG(colour), gfx::getB(colour));
        });
    // Listing the cursor is what lets destroyCursor free it later.
    if (c)
        d_->madeCursors.push_back(c);
    return c;
}

void X11Backend::destroyCursor(ui::HCURSOR cursor) {
    // Standard cursors live as long as the backend; only those made from images go.
    auto& made = d_->madeCursors;
    // Handles that are not in the list, such as 0, a standard cursor or one already destroyed, are
    // ignored.
    auto it = std::find(made.begin(), made.end(), static_cast<Cursor>(cursor));
    if (it == made.end())
        return;
    XFreeCursor(d_->dpy, *it);
    made.erase(it);
}

void X11Backend::setCursor(ui::NativeWindow window, ui::HCURSOR cursor) {
    XWin* w = d_->find(static_cast<Window>(window));
    if (!w)
        return;
    // With 0 the window loses its own cursor and shows its parent's.
    if (cursor)
        XDefineCursor(d_->dpy, w->xid, static_cast<Cursor>(cursor));
    else
        XUndefineCursor(d_->dpy, w->xid);
    XFlush(d_->dpy);
}

} // namespace qv::plat::backend

// The tool cursors: each picture is a few strokes on a 32 x 32 grid, drawn in black with a
// one-pixel white halo so that it shows on light and dark maps alike. Most tools point with a
// small cross whose centre is the hot spot, with the tool's badge below and to the right.
#include "foundation/ToolCursors.h"

#include "foundation/Tos.h"
#include "platform/gfx/Bitmap.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numbers>

namespace qv {

namespace {

// Turns tool names into 32 x 32 images and hands them out by cursor index. draw() picks the
// strokes and the hot spot for a resource name, Sketch collects them as a grid of booleans, and
// render() turns that grid into pixels with alpha. toolCursorImage() joins these steps and serves
// both users: CursorToBitmap(), which makes an opaque preview, and installCursors(), which
// registers the cursors with the screen. Both walk toolCursorTable(), so a new tool needs a branch
// in draw() and a row in the table.
constexpr int32_t kSize = 32;

// Strokes on the grid; render() gives the image.
class Sketch {
public:
    // Points off the grid are dropped here, so the stroke methods need no clipping of their own.
    // Cells are stored row by row: (1, 2) is cell 65.
    void dot(int32_t x, int32_t y) {
        if (x >= 0 && y >= 0 && x < kSize && y < kSize)
            ink_[static_cast<std::size_t>(y * kSize + x)] = true;
    }
    // Bresenham's line in integers, for every direction, with both end points drawn. The error e
    // decides after each dot whether to step in x, in y or in both. From (17, 17) to (28, 26), dx
    // is 11, dy is -9 and e starts at 2; e2 is 4, which passes both tests, so the next dot is (18,
    // 18).
    void line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        const int32_t dx = std::abs(x1 - x0);
        const int32_t dy = -std::abs(y1 - y0);
        const int32_t sx = x0 < x1 ? 1 : -1;
        const int32_t sy = y0 < y1 ? 1 : -1;
        int32_t e = dx + dy;
        for (;;) {
            dot(x0, y0);
            // Tested after the dot and before the step, so a line whose ends coincide still leaves
            // one dot.
            if (x0 == x1 && y0 == y1)
                return;
            // Taken once, before either step changes e, because both tests must judge the same
            // error.
            const int32_t e2 = 2 * e;
            if (e2 >= dy) {
                e += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                e += dx;
                y0 += sy;
            }
        }
    }
    // Corners included.
    void rect(int32_t l, int32_t t, int32_t r, int32_t b) {
        line(l, t, r, t);
        line(r, t, r, b);
        line(r, b, l, b);
        line(l, b, l, t);
    }
    // Right and bottom edges are included, so fill(20, 20, 24, 24) inks 5 x 5 cells.
    void fill(int32_t l, int32_t t, int32_t r, int32_t b) {
        for (int32_t y = t; y <= b; ++y)
            line(l, y, r, y);
    }
    // Angles are in degrees, counter-clockwise from the right, because the sine is subtracted from
    // a y that grows downwards. Thus 180 to 360 is the lower half.
    void ellipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry, double from = 0, double to = 360) {
        // Enough samples that neighbouring dots touch: radii of 6 and 6 give 104 steps for an
        // outline of about 38 pixels. Repeated dots do no harm.
        const int steps = 8 * (rx + ry) + 8;
        for (int i = 0; i <= steps; ++i) {
            const double a = (from + (to - from) * i / steps) * std::numbers::pi / 180;
            dot(cx + static_cast<int32_t>(std::nearbyint(rx * std::cos(a))),
                cy - static_cast<int32_t>(std::nearbyint(ry * std::sin(a))));
        }
    }
    // Inks the cells whose centre lies within r of the middle; a radius of 2 gives rows of 1, 3,
    // 5, 3 and 1 dots.
    void disc(int32_t cx, int32_t cy, int32_t r) {
        for (int32_t y = -r; y <= r; ++y)
            for (int32_t x = -r; x <= r; ++x)
                if (x * x + y * y <= r * r)
                    dot(cx + x, cy + y);
    }
    // The pointing cross with its centre (the hot spot) left clear.
    void cross(int32_t cx, int32_t cy) {
        // Each arm stops two cells from the centre, so the one-pixel halo does not reach the hot
        // spot and that pixel stays transparent. Around (8, 8) the horizontal arms cover 1 to 6
        // and 10 to 15.
        line(cx - 7, cy, cx - 2, cy);
        line(cx + 2, cy, cx + 7, cy);
        line(cx, cy - 7, cx, cy - 2);
        line(cx, cy + 2, cx, cy + 7);
    }
    // The standard slanted arrow with its tip at x, y.
    void arrow(int32_t x, int32_t y) {
        // Each row is two thirds as wide as it is deep, in integer division: row 3 reaches x + 2
        // and row 13 reaches x + 8. The two lines after the loop are the tail.
        for (int32_t i = 0; i <= 13; ++i)
            line(x, y + i, x + i * 2 / 3, y + i);
        line(x + 4, y + 13, x + 7, y + 19);
        line(x + 5, y + 13, x + 8, y + 19);
    }

    // Pixels carry alpha in the top byte: opaque black for ink, opaque white for the halo, and
    // zero, fully transparent, elsewhere.
    [[nodiscard]] plat::gfx::Bitmap render() const {
        plat::gfx::Bitmap bm(kSize, kSize, plat::gfx::PixelFormat::Bgra32);
        for (int32_t y = 0; y < kSize; ++y)
            for (int32_t x = 0; x < kSize; ++x) {
                uint32_t v = 0;
                // Ink has to be tested first, because nearInk() also looks at the pixel itself and
                // would turn every stroke white.
                if (at(x, y))
                    v = 0xFF000000u;
                else if (nearInk(x, y))
                    v = 0xFFFFFFFFu;
                bm.setRawPixel(x, y, v);
            }
        return bm;
    }

private:
    // The bounds test matters for nearInk(), which asks for coordinates of -1 and 32 at the edges
    // of the grid.
    [[nodiscard]] bool at(int32_t x, int32_t y) const {
        return x >= 0 && y >= 0 && x < kSize && y < kSize &&
               ink_[static_cast<std::size_t>(y * kSize + x)];
    }
    [[nodiscard]] bool nearInk(int32_t x, int32_t y) const {
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx)
                if (at(x + dx, y + dy))
                    return true;
        return false;
    }
    // Starts all false, and strokes only ever set cells, so the order in which they are drawn does
    // not change the picture.
    std::array<bool, static_cast<std::size_t>(kSize* kSize)> ink_{};
};

// The cross of the drawing tools.
constexpr TPoint kCross{8, 8};

// Badges sit in the square 15..29 x 15..29.
void scissors(Sketch& s) {
    s.line(17, 17, 28, 26);
    s.line(17, 26, 28, 17);
    s.ellipse(17, 27, 2, 2);
    s.ellipse(28, 27, 2, 2);
}

// Returns false for a name it does not know, with the sketch untouched but hot already set to the
// cross. Branches that do not use the cross at kCross must set hot themselves.
bool draw(const std::string& name, Sketch& s, TPoint& hot) {
    hot = kCross;
    if (name == "TOOL_NONE") {
        hot = {1, 1};
        s.arrow(1, 1);
    } else if (name == "TOOL_SELECT") {
        hot = {1, 1};
        s.arrow(1, 1);
        // A dotted selection box.
        for (int32_t i = 0; i <= 10; i += 2) {
            // A dot on every second cell of the box from (16, 18) to (26, 28), six to a side.
            s.dot(16 + i, 18);
            s.dot(16 + i, 28);
            s.dot(16, 18 + i);
            s.dot(26, 18 + i);
        }
    } else if (name == "TOOL_PAN") {
        hot = {15, 15};
        s.line(15, 3, 15, 27);
        s.line(3, 15, 27, 15);
        // Four arrow heads that widen inwards from the ends of the strokes: for the top one, row 4
        // spans 14 to 16 and row 7 spans 11 to 19.
        for (int32_t i = 1; i <= 4; ++i) {
            s.line(15 - i, 3 + i, 15 + i, 3 + i);
            s.line(15 - i, 27 - i, 15 + i, 27 - i);
            s.line(3 + i, 15 - i, 3 + i, 15 + i);
            s.line(27 - i, 15 - i, 27 - i, 15 + i);
        }
    } else if (name == "TOOL_ZOOM") {
        hot = {11, 11};
        s.ellipse(11, 11, 8, 8);
        s.line(8, 11, 14, 11);
        s.line(11, 8, 11, 14);
        for (int32_t i = 0; i < 3; ++i)
            s.line(17 + i, 18, 27 + i, 28);
    } else if (name == "TOOL_TAPE") {
        s.cross(kCross.x, kCross.y);
        s.rect(15, 21, 29, 26);
        // Ticks at 17, 21 and 25 leave remainder 1 and run to row 24; those at 19, 23 and 27 end
        // one row higher.
        for (int32_t x = 17; x <= 27; x += 2)
            s.line(x, 21, x, x % 4 == 1 ? 24 : 23);
    } else if (name == "TOOL_EDIT") {
        s.cross(kCross.x, kCross.y);
        s.line(16, 28, 28, 16);
        s.rect(15, 25, 18, 28);
        s.rect(26, 15, 29, 18);
    } else if (name == "TOOL_EDIT_HIT") {
        s.cross(kCross.x, kCross.y);
        s.line(16, 28, 28, 16);
        s.fill(20, 20, 24, 24);
    } else if (name == "TOOL_EDIT_HIT_VERTEX") {
        s.cross(kCross.x, kCross.y);
        s.rect(18, 18, 26, 26);
        s.disc(22, 22, 2);
    } else if (name == "TOOL_EDIT_DRAG") {
        s.cross(kCross.x, kCross.y);
        s.line(22, 15, 22, 29);
        s.line(15, 22, 29, 22);
        s.line(20, 17, 24, 17);
        s.line(20, 27, 24, 27);
        s.line(17, 20, 17, 24);
        s.line(27, 20, 27, 24);
    } else if (name == "TOOL_REPARENT") {
        s.cross(kCross.x, kCross.y);
        s.rect(15, 15, 20, 20);
        s.rect(24, 24, 29, 29);
        s.line(20, 20, 24, 24);
    } else if (name == "TOOL_LINE") {
        s.cross(kCross.x, kCross.y);
        s.line(15, 29, 29, 15);
        // A second stroke one cell over thickens the line.
        s.line(16, 29, 29, 16);
    } else if (name == "TOOL_POLYGON") {
        s.cross(kCross.x, kCross.y);
        s.line(22, 15, 29, 28);
        s.line(29, 28, 15, 28);
        s.line(15, 28, 22, 15);
    } else if (name == "TOOL_POINT") {
        s.cross(kCross.x, kCross.y);
        s.disc(22, 22, 4);
    } else if (name == "TOOL_CUTTER") {
        s.cross(kCross.x, kCross.y);
        scissors(s);
    } else if (name == "TOOL_CUTTER_NO") {
        s.cross(kCross.x, kCross.y);
        scissors(s);
        s.line(15, 15, 29, 29);
        s.line(16, 15, 29, 28);
    } else if (name == "TOOL_CUTTER_HIT") {
        s.cross(kCross.x, kCross.y);
        scissors(s);
        s.disc(22, 17, 2);
    } else if (name == "TOOL_SNAP") {
        s.cross(kCross.x, kCross.y);
        // The lower half of the circle ends at (16, 20) and (28, 20), where the two outer legs
        // take over and run up to row 15.
        s.ellipse(22, 20, 6, 6, 180, 360);
        s.line(16, 20, 16, 15);
        s.line(28, 20, 28, 15);
        s.line(19, 20, 19, 15);
        s.line(25, 20, 25, 15);
    } else if (name == "TOOL_BRUSH") {
        s.cross(kCross.x, kCross.y);
        s.line(29, 15, 21, 23);
        s.line(28, 15, 20, 23);
        s.disc(18, 26, 3);
    } else if (name == "TOOL_MODIFY") {
        s.cross(kCross.x, kCross.y);
        s.line(16, 28, 27, 17);
        s.line(18, 29, 29, 18);
        s.line(16, 28, 18, 29);
        s.line(27, 17, 29, 18);
        s.dot(15, 29);
    } else if (name == "TOOL_ERASER") {
        s.cross(kCross.x, kCross.y);
        s.rect(15, 20, 29, 28);
        s.fill(15, 20, 20, 28);
    } else if (name == "TOOL_DROPPER") {
        // The hot spot is the tip at the lower left, where both strokes begin, so no cross is
        // drawn.
        hot = {2, 29};
        s.line(2, 29, 16, 15);
        s.line(3, 29, 17, 15);
        s.disc(22, 9, 5);
        s.line(13, 12, 19, 18);
    } else if (name == "TOOL_JOIN") {
        s.cross(kCross.x, kCross.y);
        s.line(15, 28, 22, 21);
        s.line(29, 28, 22, 21);
        s.disc(22, 21, 2);
    } else if (name == "TOOL_RECT") {
        s.cross(kCross.x, kCross.y);
        s.rect(15, 18, 29, 28);
    } else if (name == "TOOL_CIRCLE") {
        s.cross(kCross.x, kCross.y);
        s.ellipse(22, 22, 6, 6);
    } else if (name == "TOOL_ELLIPSE") {
        s.cross(kCross.x, kCross.y);
        s.ellipse(22, 23, 7, 4);
    } else if (name == "TOOL_TEXT") {
        s.cross(kCross.x, kCross.y);
        s.line(16, 16, 28, 16);
        s.line(16, 17, 28, 17);
        s.line(22, 16, 22, 29);
        s.line(23, 16, 23, 29);
    } else if (name == "TOOL_ROTATE") {
        s.cross(kCross.x, kCross.y);
        // Three quarters of a circle, from the top round by the left and bottom to the right. The
        // head's two strokes start at (22, 16), the point at 90 degrees.
        s.ellipse(22, 22, 6, 6, 90, 360);
        s.line(22, 16, 25, 13);
        s.line(22, 16, 25, 19);
    } else if (name == "TOOL_IMAGE") {
        s.cross(kCross.x, kCross.y);
        s.rect(15, 17, 29, 28);
        s.line(16, 27, 21, 21);
        s.line(21, 21, 24, 24);
        s.line(24, 24, 26, 22);
        s.line(26, 22, 28, 27);
        s.dot(26, 19);
    } else if (name == "TOOL_VLINE") {
        hot = {15, 15};
        s.line(15, 0, 15, 12);
        s.line(15, 18, 15, 31);
        s.line(12, 15, 18, 15);
    } else if (name == "TOOL_HLINE") {
        hot = {15, 15};
        s.line(0, 15, 12, 15);
        s.line(18, 15, 31, 15);
        s.line(15, 12, 15, 18);
    } else {
        return false;
    }
    return true;
}

} // namespace

// Indexes are unique, but one picture may serve several of them, as TOOL_TAPE does for 15 and 28.
// The array size is part of the type, so adding a row means changing 37 in the definition here and
// wherever the type is spelled out.
const std::array<TtoolCursor, 37>& toolCursorTable() {
    static const std::array<TtoolCursor, 37> table{{
        {"TOOL_PAN", 1},        {"TOOL_TAPE", 15},
        {"TOOL_TAPE", 28},      {"TOOL_SELECT", 3},
        {"TOOL_ZOOM", 2},       {"TOOL_EDIT", 12},
        {"TOOL_EDIT_HIT", 52},  {"TOOL_EDIT_HIT_VERTEX", 58},
        {"TOOL_EDIT_DRAG", 53}, {"TOOL_SELECT", 21},
        {"TOOL_REPARENT", 22},  {"TOOL_NONE", 0},
        {"TOOL_LINE", 7},       {"TOOL_POLYGON", 6},
        {"TOOL_POINT", 8},      {"TOOL_CUTTER", 16},
        {"TOOL_CUTTER_NO", 54}, {"TOOL_CUTTER_HIT", 57},
        {"TOOL_SNAP", 55},      {"TOOL_BRUSH", 18},
        {"TOOL_BRUSH", 61},     {"TOOL_MODIFY", 63},
        {"TOOL_ERASER", 62},    {"TOOL_POLYGON", 64},
        {"TOOL_DROPPER", 19},   {"TOOL_JOIN", 56},
        {"TOOL_RECT", 5},       {"TOOL_CIRCLE", 9},
        {"TOOL_ELLIPSE", 10},   {"TOOL_TEXT", 11},
        {"TOOL_ROTATE", 14},    {"TOOL_IMAGE", 33},
        {"TOOL_VLINE", 47},     {"TOOL_HLINE", 48},
        {"TOOL_RECT", 59},      {"TOOL_EDIT", 50},
        {"TOOL_EDIT", 65},
    }};
    return table;
}

// image and hotSpot are written only on success. The local hot is needed because draw() sets its
// argument even for an unknown name.
bool toolCursorImage(const std::string& resource, plat::gfx::Bitmap& image, TPoint& hotSpot) {
    Sketch s;
    TPoint hot;
    if (!draw(resource, s, hot))
        return false;
    image = s.render();
    hotSpot = hot;
    return true;
}

// The caller owns the result, which is plain red when the index is not in the table or its picture
// cannot be drawn.
std::unique_ptr<plat::gfx::Bitmap> Tos::CursorToBitmap(int32_t cursor) {
    auto bm = std::make_unique<plat::gfx::Bitmap>(32, 32, plat::gfx::PixelFormat::Bgr24);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x)
            bm->setPixel(x, y, 0x0000FF);
    for (const TtoolCursor& e : toolCursorTable()) {
        if (e.index != cursor)
            continue;
        plat::gfx::Bitmap image;
        TPoint hot;
        if (!toolCursorImage(e.resource, image, hot))
            break;
        // The cursor's straight alpha over the red ground.
        for (int32_t y = 0; y < std::min(32, image.height()); ++y)
            for (int32_t x = 0; x < std::min(32, image.width()); ++x) {
                const uint32_t v = image.rawPixel(x, y);
                const uint32_t a = v >> 24;
                if (a == 0)
                    continue;
                // Blends one channel in integers, with 127 added to round to nearest: black at
                // alpha 128 over 255 gives 32512 / 255, or 127. At alpha 255 the cursor's own
                // value comes back unchanged.
                auto mix = [a](uint32_t c, uint32_t ground) {
                    return (c * a + ground * (255 - a) + 127) / 255;
                };
                const uint32_t r = mix((v >> 16) & 0xFF, 0xFF);
                const uint32_t g = mix((v >> 8) & 0xFF, 0);
                const uint32_t b = mix(v & 0xFF, 0);
                // The raw pixel holds red in bits 16 to 23, whereas setPixel is given red in the
                // low byte, so red and blue change places.
                bm->setPixel(x, y, static_cast<int32_t>(r | (g << 8) | (b << 16)));
            }
        break;
    }
    return bm;
}

// Does nothing without a hooked application or while cursors are suppressed.
void Tos::installCursors() {
    if (!hookApp_ || suppressCursors)
        return;
    plat::ui::Application& app = *hookApp_;
    // One cursor per picture, entered at each of its indexes.
    std::map<std::string, plat::ui::HCURSOR> made;
    for (const TtoolCursor& e : toolCursorTable()) {
        // The reference points into the map, so a handle stored through it is found again by later
        // rows with the same picture. An empty handle is tried again at the next such row.
        plat::ui::HCURSOR& h = made[e.resource];
        if (!h) {
            plat::gfx::Bitmap image;
            TPoint hot;
            if (toolCursorImage(e.resource, image, hot))
                h = app.backend().createCursor(image, hot);
        }
        // A picture that gave no handle leaves the screen's entry for this index as it was.
        if (h)
            app.screen().setCursors(e.index, h);
    }
}

} // namespace qv

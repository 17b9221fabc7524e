/*
 * Blends halos, wide lines and text boxes into a bitmap by way of a mask kept from call to call.
 * The halo and line methods share one course: prepareMask blackens the mask, shapes are drawn into
 * it, and fademask hands each pixel left white to fadePixel. Because a mask bit is either set or
 * not, strokes that overlap within one call blend a pixel once and leave no stronger patches.
 * textout needs no mask: it fades its box through fadeRect and then writes the text over it.
 */
#include "view/TbufLine.h"

#include "bitmap/TbitmapMono.h"
#include "bitmap/TosDraw.h"
#include "foundation/TfontMan.h"
#include "foundation/Tview.h"
#include "foundation/r_Font.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/gfx/Pen.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace qv {

namespace {

namespace gfx = plat::gfx;

// At 40 percent a channel of 100 aimed at 255 becomes 100 + 0.4 x 155 = 162. The clamp matters
// when percent lies outside 0 to 100.
uint8_t blendByte(uint8_t c, uint8_t target, double percent) {
    const double v = static_cast<double>(c) + percent / 100.0 * (static_cast<double>(target) - c);
    return static_cast<uint8_t>(std::clamp(std::nearbyint(v), 0.0, 255.0));
}

// The box with its right and bottom edges included, clipped to the last column and row; false
// when nothing is left.
bool clipBox(const TRect& box, int32_t width, int32_t height, TRect& out) {
    // The limits are inclusive: on a bitmap 640 pixels wide a box from -5 to 700 becomes 0 to 639.
    // A box wholly outside ends with left above right or top above bottom and is refused, as is
    // the 0, 0, -1, -1 that boundsOf gives for no points.
    out.left = std::max(box.left, 0);
    out.top = std::max(box.top, 0);
    out.right = std::min(box.right, width - 1);
    out.bottom = std::min(box.bottom, height - 1);
    return out.left <= out.right && out.top <= out.bottom;
}

int32_t roundToInt(double v) {
    return static_cast<int32_t>(std::nearbyint(v));
}

} // namespace

TbufLine::TbufLine() : mono(std::make_unique<TbitmapMono>()) {}

// Defined here, where TbitmapMono is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
TbufLine::~TbufLine() = default;

void TbufLine::getMonoPixel(int32_t x, int32_t y, bool& isWhite) const {
    isWhite = mono->isWhite(x, y);
}

void TbufLine::prepareTarget(gfx::Bitmap& bm24) {
    pt0 = bm24.bits();
    rowL = static_cast<int32_t>(bm24.stride());
}

// bm24 must be the bitmap prepareTarget last saw: only its size is read here, while the bytes are
// reached through pt0 and rowL.
void TbufLine::fadePixel(gfx::Bitmap& bm24, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b,
                         double percent) {
    if (!pt0 || x < 0 || y < 0 || x >= bm24.width() || y >= bm24.height())
        return;
    // Rows count upwards from pt0: in a bitmap 10 rows high y = 9 lies at offset 0 and y = 0 nine
    // rows on. The three bytes of a pixel are blue, green and red in that order.
    uint8_t* p = pt0 + static_cast<std::ptrdiff_t>(rowL) * (bm24.height() - 1 - y) + 3 * x;
    p[0] = blendByte(p[0], b, percent);
    p[1] = blendByte(p[1], g, percent);
    p[2] = blendByte(p[2], r, percent);
}

void TbufLine::fadeRect(gfx::Bitmap& bm24, const TRect& box, double opacity, TColor colour) {
    prepareTarget(bm24);
    TRect c;
    if (bm24.format() != gfx::PixelFormat::Bgr24 || opacity == 0 ||
        !clipBox(box, bm24.width(), bm24.height(), c))
        return;
    const uint8_t r = gfx::getR(colour);
    const uint8_t g = gfx::getG(colour);
    const uint8_t b = gfx::getB(colour);
    for (int32_t y = c.top; y <= c.bottom; ++y)
        for (int32_t x = c.left; x <= c.right; ++x)
            fadePixel(bm24, x, y, r, g, b, opacity);
}

void TbufLine::fademask(gfx::Bitmap& bm24, TbitmapMono& mask, const TRect& box, double opacity,
                        TColor colour) {
    prepareTarget(bm24);
    ptM0 = mask.getRow(mask.height() - 1);
    rowMl = mask.rowL;
    TRect c;
    if (bm24.format() != gfx::PixelFormat::Bgr24 || opacity == 0 || !ptM0 ||
        !clipBox(box, std::min(bm24.width(), mask.width()), std::min(bm24.height(), mask.height()),
                 c))
        return;
    const uint8_t r = gfx::getR(colour);
    const uint8_t g = gfx::getG(colour);
    const uint8_t b = gfx::getB(colour);
    for (int32_t y = c.top; y <= c.bottom; ++y) {
        const uint8_t* row = ptM0 + static_cast<std::ptrdiff_t>(rowMl) * (mask.height() - 1 - y);
        // The leftmost pixel of a byte is its highest bit: x = 10 is found in byte 1 under 0x80 >>
        // 2 = 0x20.
        for (int32_t x = c.left; x <= c.right; ++x)
            if ((row[x / 8] & (0x80 >> (x % 8))) != 0)
                fadePixel(bm24, x, y, r, g, b, opacity);
    }
}

void TbufLine::fademask(gfx::Bitmap& bm24, TbitmapMono& mask, double opacity, TColor colour) {
    fademask(bm24, mask, TRect{0, 0, bm24.width() - 1, bm24.height() - 1}, opacity, colour);
}

void TbufLine::prepareMask(const gfx::Bitmap& bm24) {
    // A mask of the right size is reused, but it must still be blackened, or the white pixels of
    // the last shape would be blended again.
    if (mono->width() != bm24.width() || mono->height() != bm24.height())
        mono->setSize(bm24.width(), bm24.height());
    mono->fillBlack();
}

TRect TbufLine::boundsOf(const Tpoints& points, int32_t width) {
    TRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const TPoint& p : points) {
        box.left = std::min(box.left, p.x);
        box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.x);
        box.bottom = std::max(box.bottom, p.y);
    }
    if (points.empty())
        return TRect{0, 0, -1, -1};
    // Half the pen's width lies on each side of the points: x from 10 to 50 with width 18 gives 1
    // to 59. Near the ends of the int32_t range an edge stops at the limit instead of overflowing,
    // and clipBox later cuts it to the bitmap.
    const int32_t half = width / 2;
    box.left = box.left > INT32_MIN + half ? box.left - half : INT32_MIN;
    box.top = box.top > INT32_MIN + half ? box.top - half : INT32_MIN;
    box.right = box.right < INT32_MAX - half ? box.right + half : INT32_MAX;
    box.bottom = box.bottom < INT32_MAX - half ? box.bottom + half : INT32_MAX;
    return box;
}

void TbufLine::polyline(gfx::Bitmap& bm24, const Tpoints& points, double opacity, TColor colour,
                        int32_t width) {
    if (points.empty() || bm24.width() <= 0 || bm24.height() <= 0)
        return;
    prepareMask(bm24);
    mono->solidPen(width, 0xFFFFFF);
    TosDraw::polyline(*mono->getBMdc(), points, TiList{});
    fademask(bm24, *mono, boundsOf(points, width), opacity, colour);
}

void TbufLine::halo(gfx::Bitmap& bm24, int32_t x, int32_t y, int32_t width, int32_t innerwidth,
                    TColor colour, double opacity) {
    if (bm24.width() <= 0 || bm24.height() <= 0)
        return;
    prepareMask(bm24);
    gfx::DC& dc = *mono->getBMdc();
    // Without a pen the platform leaves out the box's right column and bottom row: one more
    // each way centres the disc on the point.
    const gfx::Pen oldPen = dc.selectPen(gfx::stockPen(gfx::NULL_PEN));
    // With width 18 and innerwidth 6 a black disc of radius 6 is drawn over a white one of radius
    // 18, leaving a ring 12 pixels broad.
    mono->whiteBrush();
    dc.ellipse(x - width, y - width, x + width + 1, y + width + 1);
    if (innerwidth > 0) {
        mono->blackBrush();
        dc.ellipse(x - innerwidth, y - innerwidth, x + innerwidth + 1, y + innerwidth + 1);
    }
    dc.selectPen(oldPen);
    fademask(bm24, *mono, TRect{x - width, y - width, x + width, y + width}, opacity, colour);
}

void TbufLine::halo(gfx::Bitmap& bm24, const Tpoints& points, int32_t width, int32_t innerwidth,
                    TColor colour, double opacity) {
    if (points.empty() || bm24.width() <= 0 || bm24.height() <= 0)
        return;
    prepareMask(bm24);
    gfx::DC& dc = *mono->getBMdc();
    mono->solidPen(width, 0xFFFFFF);
    TosDraw::polyline(dc, points, TiList{});
    // The same line again in black with the thinner pen: widths 18 and 6 leave 6 white pixels on
    // either side.
    if (innerwidth > 0) {
        mono->solidPen(innerwidth, 0);
        TosDraw::polyline(dc, points, TiList{});
    }
    fademask(bm24, *mono, boundsOf(points, width), opacity, colour);
}

void TbufLine::halo(gfx::Bitmap& bm24, const Tpoints& points, const TiList& ringCounts,
                    int32_t width, int32_t innerwidth, TColor colour, double opacity,
                    bool withFill) {
    if (points.empty() || bm24.width() <= 0 || bm24.height() <= 0)
        return;
    prepareMask(bm24);
    gfx::DC& dc = *mono->getBMdc();
    // The white outline straddles the edge, 9 pixels each way at width 18. With an innerwidth of 6
    // the polygon below clears the inside and 3 pixels beyond the edge, so a band of 6 remains
    // outside.
    mono->solidPen(width, 0xFFFFFF);
    TosDraw::polyline(dc, points, ringCounts);
    // The black polygon clears the inside and the middle of the outline.
    mono->solidPen(std::max(innerwidth, 1), 0);
    // Without an inner width the fill alone clears the inside; the pen of width 1 just selected
    // would also eat into the band.
    if (innerwidth <= 0)
        dc.selectPen(gfx::stockPen(gfx::NULL_PEN));
    mono->blackBrush();
    TosDraw::polygon(dc, points, ringCounts);
    if (withFill) {
        // The hatch has to follow the black fill, which would erase it. In transparent mode the
        // gaps between its lines stay black in the mask, so the picture there is not blended.
        dc.selectPen(gfx::stockPen(gfx::NULL_PEN));
        const int oldMode = dc.setBkMode(gfx::TRANSPARENT);
        dc.selectBrush(gfx::Brush::hatched(gfx::HS_DIAGCROSS, 0xFFFFFF));
        TosDraw::polygon(dc, points, ringCounts);
        dc.setBkMode(oldMode);
        mono->blackBrush();
    }
    mono->whitePen();
    fademask(bm24, *mono, boundsOf(points, width), opacity, colour);
}

void TbufLine::highlightObject(Tview& view, const TpolyXyValues& xy, int32_t obType, int32_t width,
                               int32_t innerwidth, TColor colour, double opacity, bool withFill) {
    gfx::Bitmap* bm = view.getbm();
    if (!bm || xy.empty())
        return;
    Tpoints pts;
    TiList rings;
    switch (obType) {
    case 1:
    case 20: {
        if (xy.front().empty())
            return;
        int32_t xi = 0;
        int32_t yi = 0;
        view.screenXY(xy.front().front().x, xy.front().front().y, xi, yi);
        halo(*bm, xi, yi, width, innerwidth, colour, opacity);
        break;
    }
    case 2:
        if (view.screenXY(xy, pts, rings))
            halo(*bm, pts, width, innerwidth, colour, opacity);
        break;
    case 6:
        if (view.screenXY(xy, pts, rings))
            halo(*bm, pts, rings, width, innerwidth, colour, opacity, withFill);
        break;
    default:
        break;
    }
}

void TbufLine::highlightObjects(Tview& view, const std::vector<TpolyXyValues>& xys,
                                const TiList& obTypes, int32_t width, int32_t innerwidth,
                                TColor colour, double opacity) {
    gfx::Bitmap* bm = view.getbm();
    if (!bm || bm->width() <= 0 || bm->height() <= 0)
        return;
    prepareMask(*bm);
    gfx::DC& dc = *mono->getBMdc();
    // Surplus entries of the longer list are ignored.
    const size_t n = std::min(xys.size(), obTypes.size());
    // Screen forms once: points of point-like objects, rings of the others.
    struct Shape {
        int32_t type = 0;
        Tpoints pts;
        TiList rings;
    };
    std::vector<Shape> shapes;
    shapes.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const int32_t type = obTypes[i];
        if (type <= 0 || xys[i].empty())
            continue;
        Shape s;
        s.type = type;
        if (type == 1 || type == 20) {
            if (xys[i].front().empty())
                continue;
            int32_t xi = 0;
            int32_t yi = 0;
            view.screenXY(xys[i].front().front().x, xys[i].front().front().y, xi, yi);
            s.pts.push_back(TPoint{xi, yi});
        } else if (!view.screenXY(xys[i], s.pts, s.rings)) {
            continue;
        }
        shapes.push_back(std::move(s));
    }
    const gfx::Pen nullPen = gfx::stockPen(gfx::NULL_PEN);
    // White shapes all go down before the first black one. Were each object finished in turn, the
    // white of a later one would refill the centre already cleared in an earlier one; this way
    // cleared middles stay open even where halos overlap.
    for (const Shape& s : shapes) {
        if (s.type == 1 || s.type == 20) {
            // Selected for each disc, since a line drawn before it leaves its own pen in the
            // device context.
            dc.selectPen(nullPen);
            mono->whiteBrush();
            const TPoint p = s.pts.front();
            dc.ellipse(p.x - width, p.y - width, p.x + width + 1, p.y + width + 1);
        } else {
            mono->solidPen(width, 0xFFFFFF);
            TosDraw::polyline(dc, s.pts, s.rings);
        }
    }
    for (const Shape& s : shapes) {
        // Type 20 gets no black disc here, so its white one stays solid.
        if (s.type == 20)
            continue;
        if (s.type == 1) {
            if (innerwidth <= 0)
                continue;
            dc.selectPen(nullPen);
            mono->blackBrush();
            const TPoint p = s.pts.front();
            dc.ellipse(p.x - innerwidth, p.y - innerwidth, p.x + innerwidth + 1,
                       p.y + innerwidth + 1);
        } else if (s.type == 6) {
            mono->solidPen(std::max(innerwidth, 1), 0);
            if (innerwidth <= 0)
                dc.selectPen(nullPen);
            mono->blackBrush();
            TosDraw::polygon(dc, s.pts, s.rings);
        } else if (innerwidth > 0) {
            mono->solidPen(innerwidth, 0);
            TosDraw::polyline(dc, s.pts, s.rings);
        }
    }
    mono->whitePen();
    fademask(*bm, *mono, opacity, colour);
}

TRect TbufLine::textout(gfx::Bitmap& bm24, gfx::Canvas& canvas, int32_t x, int32_t y,
                        const std::string& text, double opacity, TColor colour) {
    const gfx::TSize ext = canvas.textExtent(text);
    // The box exceeds the text by a fifth of the text height both ways at top and bottom together,
    // and by 0.2 of it at each end: a text of 100 x 20 gets a box of 108 x 24.
    const int32_t h = roundToInt(ext.cy * 1.2);
    const int32_t w = roundToInt(ext.cx + ext.cy * 0.4);
    int32_t left = x;
    int32_t top = y;
    if (hjustify == 2)
        left -= w;
    else if (hjustify == 6)
        left -= w / 2;
    if (vjustify == 6)
        top -= h / 2;
    else if (vjustify == 8 || vjustify == 24)
        top -= h;
    const TRect box{left, top, left + w, top + h};
    // Blended before the text is written, so the letters keep their full colour.
    fadeRect(bm24, box, opacity, colour);
    // VCentredText is given the middle of the box, so the canvas must centre text on x meanwhile;
    // the former alignment is put back afterwards. Without fontman the box is drawn alone.
    const uint32_t oldAlign = TfontMan::align(canvas, gfx::TA_CENTER);
    const int32_t cx = left + w / 2;
    const int32_t cy = top + h / 2;
    if (fontman)
        fontman->VCentredText(canvas, cx, cy, text);
    TfontMan::align(canvas, oldAlign);
    return box;
}

TRect TbufLine::textout(gfx::Bitmap& bm24, gfx::Canvas& canvas, int32_t x, int32_t y,
                        const std::string& text) {
    return textout(bm24, canvas, x, y, text, 40, 0xFFFFFF);
}

} // namespace qv

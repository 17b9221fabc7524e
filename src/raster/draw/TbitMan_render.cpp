// The raster manager's rendering of tiles and bitmaps into views, and its reprojection.
#include "raster/draw/TbitMan.h"

#include "raster/draw/Tstretch.h"
#include "raster/draw/Ttile.h"

#include "bitmap/Tblend.h"
#include "bitmap/TcanvasBitmap.h"
#include "controls/TwaitMan.h"
#include "coords/TLLlink.h"
#include "coords/TProjParams.h"
#include "coords/TlatLong.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "foundation/r_base_boxes.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/gfx/Region.h"
#include "platform/ui/Application.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {

using plat::gfx::Bitmap;
using plat::gfx::PixelFormat;

namespace {

// White is the blank state: bm and LLbm are filled with it before a tile is drawn, so places the
// tile doesn't reach stay white.
constexpr int32_t kWhite = 0xFFFFFF;

// Cuts the box (x1, y1, x2, y2) to another; false when nothing is left.
bool cutTo(double& x1, double& y1, double& x2, double& y2, double l, double b, double r, double t) {
    // The box is changed in place even when the answer is false, so callers must drop it then.
    // Cutting (0, 0, 10, 10) to l=4, b=-2, r=20, t=6 leaves (4, 0, 10, 6); boxes that only touch
    // count as nothing left.
    x1 = std::max(x1, l);
    y1 = std::max(y1, b);
    x2 = std::min(x2, r);
    y2 = std::min(y2, t);
    return x1 < x2 && y1 < y2;
}

// The view's box and rotation, given back when the scope ends.
class KeptView {
public:
    explicit KeptView(Tview& v) : view(v), box(v.box), rotation(v.rotation) {}
    ~KeptView() { restore(); }
    KeptView(const KeptView&) = delete;
    KeptView& operator=(const KeptView&) = delete;
    // May be called early and more than once: the kept values are const, so the destructor's later
    // call just writes the same box and rotation again.
    void restore() {
        view.box = box;
        view.rotation = rotation;
    }
    Tview& view;
    const TRect box;
    const double rotation;
};

} // namespace

// ---- the tile renderer

void TbitMan::RenderBitmap(Tview& view, uint32_t uid) {
    // A uid that find doesn't know draws nothing and reports nothing.
    if (Ttile* t = find(uid))
        RenderBitmap(view, *t, true);
}

void TbitMan::RenderBitmap(Tview& view, Ttile& tile) {
    RenderBitmap(view, tile, true);
}

void TbitMan::RenderBitmap(Tview& view, Ttile& tile, bool calibrated) {
    // The flag is cleared on entry, so an abort counts only if it is raised during this call, for
    // instance while messages are processed; renderSplit looks at it before its next part.
    if (os)
        os->setabort(false);
    r_base::log("tile mp = " + Tos::DoubleToStringUK(6, tile.mp));
    if (!(tile.mp > 0) || !(view.mp() > 0) || !view.canvas)
        return;
    // Without calibration the tile is placed by its own pixels: the origin is 0, 0 and one pixel
    // is one ground unit.
    double x1 = 0, y1 = 0, x2 = tile.width, y2 = tile.height;
    if (calibrated) {
        minx = tile.x1;
        miny = tile.y1;
        tileMp = tile.mp;
        x1 = tile.x1;
        y1 = tile.y1;
        x2 = tile.x2;
        y2 = tile.y2;
    } else {
        minx = 0;
        miny = 0;
        tileMp = 1;
    }
    r_base::log("tile: " + Tos::DoubleToStringUK(0, x1) + " " + Tos::DoubleToStringUK(0, y1) + " " +
                Tos::DoubleToStringUK(0, x2) + " " + Tos::DoubleToStringUK(0, y2));
    if (view.box.width() <= 0 || view.box.height() <= 0)
        return;
    KeptView kept(view);
    saveR = view.rotation;
    const bool turned = view.rotation != 0;
    // A turned view renders unturned into a square that covers the view box at any angle.
    int32_t side = 0;
    if (turned) {
        // The diagonal is the longest distance inside the box, so a 300 by 400 view gets a 500 by
        // 500 square. Clearing the rotation makes the following steps plain axis-aligned
        // arithmetic.
        side = plat::round32(std::hypot(view.box.width(), view.box.height()));
        view.box = TRect{0, 0, side, side};
        view.rotation = 0;
    }
    if (!cutTo(x1, y1, x2, y2, view.leftx(), view.bottomy(), view.rightx(), view.topy()))
        return;
    if (!xy.empty() && !cutTo(x1, y1, x2, y2, maskx1, masky1, maskx2, masky2))
        return;
    const double h = tile.height;
    // Low edges round down and high edges round up, so the source covers the whole cut box. Rows
    // count from the top while y grows upwards: with height 100, tileMp 2 and miny 0, y1=31 gives
    // bottom 100-15=85 and y2=71 gives top 100-36=64.
    auto left = static_cast<int32_t>(std::floor((x1 - minx) / tileMp));
    const auto bottom = static_cast<int32_t>(h - std::floor((y1 - miny) / tileMp));
    const auto right = static_cast<int32_t>(std::ceil((x2 - minx) / tileMp));
    const auto top = static_cast<int32_t>(h - std::ceil((y2 - miny) / tileMp));
    // Readers decode whole bytes of one-bit rows: the source starts on a multiple of 8 pixels.
    left -= ((left % 8) + 8) % 8;
    const TRect source{left, top, right, bottom};
    // The ground box is worked out again from the whole source pixels. In the example above y1
    // moves from 31 to 30 and y2 from 71 to 72; keeping the old values would squeeze the widened
    // source into too small a target.
    x1 = left * tileMp + minx;
    y1 = (h - bottom) * tileMp + miny;
    x2 = right * tileMp + minx;
    y2 = (h - top) * tileMp + miny;
    // This type fills the whole view box about the view's centre, whatever ground the tile's own
    // extent gave.
    if (tile.fType == 179) {
        const double hw = view.box.width() / 2.0 * view.mp();
        const double hh = view.box.height() / 2.0 * view.mp();
        x1 = view.centrex - hw;
        x2 = view.centrex + hw;
        y1 = view.centrey - hh;
        y2 = view.centrey + hh;
    }
    // Each edge is rounded by itself, rather than a position plus a rounded size, so tiles that
    // meet on one ground line also meet on one pixel. The top edge comes from y2 because screen
    // rows run downwards.
    const double fmp = view.mp();
    // In the view's pixels (the square's when turned).
    viewBox = TRect{view.box.left + plat::round32((x1 - view.leftx()) / fmp),
                    view.box.top + plat::round32((view.topy() - y2) / fmp),
                    view.box.left + plat::round32((x2 - view.leftx()) / fmp),
                    view.box.top + plat::round32((view.topy() - y1) / fmp)};
    const int32_t w = viewBox.width();
    const int32_t hh = viewBox.height();
    if (w <= 0 || hh <= 0)
        return;
    // Widening before multiplying matters: 50000 by 50000 pixels already overflows 32 bits. A
    // limit of 0, or no limit pointer, means the render is never split.
    const uint64_t need = uint64_t(uint32_t(w)) * uint64_t(uint32_t(hh)) * 12;
    const uint64_t limit = r_raster::printMaxBMsize ? *r_raster::printMaxBMsize : 0;
    if (limit > 0 && need > limit) {
        // renderSplit divides the view's real box and copies its rotation, so the square set up
        // for a turned view must be undone first.
        kept.restore();
        renderSplit(view, tile, calibrated, need, limit);
        return;
    }
    bm->grow(w, hh);
    bm->fill(kWhite);
    // The source rectangle was computed from the old scale, so the tile's centre and mp may be
    // replaced only from here on. DrawToBitmap then finds the target's centre and the view's scale
    // in the tile.
    if (tile.fType == 131 || tile.fType == 179) {
        tile.centrex = (x1 + x2) / 2;
        tile.centrey = (y1 + y2) / 2;
        tile.mp = fmp;
    }
    r_base::log("RenderBitmap pre-try yes " + std::to_string(w) + " x " + std::to_string(hh));
    tile.blackTakesPrecedence = blackTakesPrecedence;
    try {
        // A false result is only logged; the bitmap is still put into the view with whatever it
        // holds.
        if (!tile.DrawToBitmap(bm->bitmap(), w, hh, source))
            r_base::YoNumbers("Raster draw tileMp:", source.left, source.top, source.right,
                              source.bottom, fmp, tileMp);
        if (maskformat == "vector") {
            // The mask in the pixels of the view as it is shown.
            kept.restore();
            // All rings go into one flat point list, and maskPolys keeps the length of each, in
            // the same order, so that the region can be divided into rings again.
            maskPt.clear();
            maskPolys.clear();
            for (const Txyvalues& ring : xy) {
                for (const xyrec& p : ring) {
                    TPoint q;
                    view.screenXY(p.x, p.y, q.x, q.y);
                    maskPt.push_back(q);
                }
                maskPolys.push_back(static_cast<int32_t>(ring.size()));
            }
        }
    } catch (const std::exception& e) {
        // An exception from drawing ends here, so the view is still restored and the tile's rest
        // call is still reached.
        r_base::log(std::string("** RenderBitmap: ") + e.what());
    }
    // Input and timers run between tiles; the services' abort flag is how they stop a long
    // render.
    if (plat::ui::hasApplication())
        plat::ui::application().processMessages();
    // The turned branch below needs the true rotation and box. If a vector mask has already
    // restored them, this changes nothing.
    kept.restore();
    if (turned) {
        // The square's pixels measured from its middle, turned with the view (clockwise on the
        // screen) about the middle of the view's box: one parallelogram blit.
        viewBox = TRect{viewBox.left - side / 2, viewBox.top - side / 2, viewBox.right - side / 2,
                        viewBox.bottom - side / 2};
        // With y running downwards this matrix turns clockwise: at 90 degrees the point (10, 0)
        // right of the middle lands at (cx, cy + 10), below it.
        const double a = view.rotation * std::numbers::pi / 180;
        const double ca = std::cos(a);
        const double sa = std::sin(a);
        const double cx = (view.box.left + view.box.right) / 2.0;
        const double cy = (view.box.top + view.box.bottom) / 2.0;
        auto place = [&](double u, double v) {
            return TPoint{plat::round32(cx + u * ca - v * sa), plat::round32(cy + u * sa + v * ca)};
        };
        // The turned path doesn't go through refresh, so the grey conversion has to be done here
        // before the blit.
        if (grayscale)
            MakeGray(bm->bitmap(), w, hh);
        // Three corners are enough, upper left, upper right and lower left in the picture's own
        // sense; the blit derives the fourth as a parallelogram.
        if (view.canvas->handle())
            blend->PlgBlt(*view.canvas->handle(),
                          Tpoints{place(viewBox.left, viewBox.top),
                                  place(viewBox.right, viewBox.top),
                                  place(viewBox.left, viewBox.bottom)},
                          bm->dc(), 0, 0, w, hh, nullptr, 0, 0);
    } else {
        refresh(view);
    }
    tile.rest();
}

void TbitMan::renderSplit(Tview& view, Ttile& tile, bool calibrated, uint64_t need,
                          uint64_t limit) {
    // The count is used per side, not in total: need 25 with limit 10 gives 3, so a 3 by 3 grid. A
    // part that is still too large is split again when it comes back through RenderBitmap.
    const uint64_t parts = need / limit + 1;
    const TRect b = view.box;
    const auto p = static_cast<int64_t>(std::min<uint64_t>(parts, 1u << 16));
    // A part's right edge is computed exactly like the next part's left edge, so parts neither
    // overlap nor leave gaps: a width of 10 in 3 parts gives edges 0, 3, 6 and 10. The 64-bit
    // index keeps the product from overflowing.
    auto edge = [p](int32_t from, int32_t size, int64_t i) {
        return static_cast<int32_t>(from + size * i / p);
    };
    for (int64_t r = 0; r < p; ++r)
        for (int64_t c = 0; c < p; ++c) {
            if (os && os->getabort())
                return;
            const TRect sub{edge(b.left, b.width(), c), edge(b.top, b.height(), r),
                            edge(b.left, b.width(), c + 1), edge(b.top, b.height(), r + 1)};
            // With more parts than pixels on a side some edges coincide, and those empty parts are
            // skipped.
            if (sub.width() <= 0 || sub.height() <= 0)
                continue;
            // Each part is a view of its own on the same canvas with the same scale and rotation,
            // so only its box and centre differ from the caller's view.
            Tview part;
            part.setppmm(view.ppmm());
            part.setscale(view.scale());
            part.rotation = view.rotation;
            part.canvas = view.canvas;
            part.box = sub;
            // The sub-box shows the ground the whole view shows there.
            view.worldXY(part.centrex, part.centrey, (sub.left + sub.right) / 2.0,
                         (sub.top + sub.bottom) / 2.0);
            RenderBitmap(part, tile, calibrated);
        }
}

// ---- drawing through a conversion

void TbitMan::RenderBitmap(Tview& view, Ttile& tile, TLLlink& link) {
    // When the link changes nothing, the direct renderer does the job without cutting the tile
    // into cells.
    if (link.isSame()) {
        RenderBitmap(view, tile, true);
        return;
    }
    if (!view.canvas || view.box.width() <= 0 || view.box.height() <= 0 || !(tile.mp > 0))
        return;
    bm->grow(view.box.width(), view.box.height());
    bm->fill(kWhite);
    // The view's ground box is converted into the tile's system and cut into 10 by 10 cells. Each
    // cell is placed by straight-edged triangles, so a curved conversion is followed piece by
    // piece; fewer cells would show larger bends and offsets.
    double bx1 = view.leftx(), by1 = view.bottomy(), bx2 = view.rightx(), by2 = view.topy();
    link.ToRawBounds(bx1, by1, bx2, by2);
    const double dx = (bx2 - bx1) / 10;
    const double dy = (by2 - by1) / 10;
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c)
            doExtract(tile, link, view, bx1 + c * dx, by1 + r * dy, bx1 + (c + 1) * dx,
                      by1 + (r + 1) * dy);
    refresh(view, view.box, bm->bitmap());
}

void TbitMan::doExtract(Ttile& tile, TLLlink& link, Tview& view, double x1, double y1, double x2,
                        double y2) {
    // cutTo and the rounding below need ordered edges.
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    if (!cutTo(x1, y1, x2, y2, tile.x1, tile.y1, tile.x2, tile.y2))
        return;
    const double m = tile.mp;
    // Same outward rounding as in the main renderer, but rows are measured down from tile.y2: with
    // y2=1000 and m=2, a cell top at 901 gives row 49 and a bottom at 841 gives row 80.
    auto left = static_cast<int32_t>(std::floor((x1 - tile.x1) / m));
    left -= ((left % 8) + 8) % 8;
    const auto top = static_cast<int32_t>(std::floor((tile.y2 - y2) / m));
    const auto right = static_cast<int32_t>(std::ceil((x2 - tile.x1) / m));
    const auto bottom = static_cast<int32_t>(std::ceil((tile.y2 - y1) / m));
    const int32_t w = right - left;
    const int32_t h = bottom - top;
    if (w <= 0 || h <= 0)
        return;
    // Takes a corner in source pixels to tile ground, through the link to the view's ground, and
    // then to unrounded view pixels.
    auto corner = [&](int32_t px, int32_t py) {
        double x = tile.x1 + px * m;
        double y = tile.y2 - py * m;
        link.ToDisplay(x, y);
        xyrec s;
        view.screenXYd(x, y, s.x, s.y);
        return s;
    };
    const xyrec TL = corner(left, top), TR = corner(right, top), BL = corner(left, bottom),
                BR = corner(right, bottom);
    // A cell with a corner that has no usable position is dropped whole, before its coordinates
    // are rounded to 32-bit integers.
    for (const xyrec& q : {TL, TR, BL, BR})
        if (!std::isfinite(q.x) || !std::isfinite(q.y) || std::fabs(q.x) > Tstretch::kFarthest ||
            std::fabs(q.y) > Tstretch::kFarthest)
            return;
    tile.centrex = tile.x1 + (left + right) / 2.0 * m;
    tile.centrey = tile.y2 - (top + bottom) / 2.0 * m;
    LLbm->grow(w, h);
    LLbm->fill(kWhite);
    tile.DrawToBitmap(LLbm->bitmap(), w, h, TRect{left, top, right, bottom});
    // bm holds the view's box from its top-left corner.
    auto pt = [&view](const xyrec& q) {
        return TPoint{plat::round32(q.x) - view.box.left, plat::round32(q.y) - view.box.top};
    };
    plat::gfx::DC& dc = bm->dc();
    // The blit always fills a full parallelogram, so the clip region keeps just the triangle
    // wanted. The clip is removed afterwards, or it would also cut the next triangle.
    auto clipped = [&](const std::vector<TPoint>& tri, const Tpoints& corners) {
        const plat::gfx::Region r = plat::gfx::Region::polygon(tri, plat::gfx::ALTERNATE);
        dc.selectClipRgn(&r);
        blend->PlgBlt(dc, corners, LLbm->dc(), 0, 0, w, h, nullptr, 0, 0);
        dc.selectClipRgn(nullptr);
    };
    clipped({pt(TL), pt(TR), pt(BL)}, {pt(TL), pt(TR), pt(BL)});
    // The second triangle needs a made-up upper left corner so that the parallelogram ends exactly
    // in BR. With TR (10, 0), BL (0, 10) and BR (12, 11) it is (-2, -1), and TR + BL - ul gives
    // (12, 11) again.
    const xyrec ul{TR.x - BR.x + BL.x, TR.y - BR.y + BL.y};
    clipped({pt(BL), pt(TR), pt(BR)}, {pt(ul), pt(TR), pt(BL)});
}

// ---- putting the rendered bitmap into the view

void TbitMan::refresh(Tview& view) {
    refresh(view, viewBox, bm->bitmap());
}

void TbitMan::refresh(Tview& view, const TRect& box, Bitmap& bitmap) {
    if (!view.canvas || !view.canvas->handle())
        return;
    // Grey is written into the passed bitmap itself, before any mask or transparency is applied.
    if (grayscale)
        MakeGray(bitmap, box.width(), box.height());
    // A mask or a percentage below 100 is handled first and returns, so whiteIsTransparent has an
    // effect only without them.
    if (!maskformat.empty() || percentInMask < 100) {
        RenderBitmap(*view.canvas, box.left, box.top, box.width(), box.height(), bitmap);
        return;
    }
    if (whiteIsTransparent) {
        // WhiteMaskDraw gets no source rectangle, so the used top-left part is first copied into a
        // bitmap of exactly the box's size.
        Bitmap part(box.width(), box.height(), PixelFormat::Bgr24);
        plat::gfx::DC dst(&part);
        plat::gfx::DC src(&bitmap);
        blend->CopyRect(dst, src, TRect{0, 0, box.width(), box.height()}, 0, 0);
        blend->WhiteMaskDraw(*view.canvas, box, part, TransparentMerge);
        return;
    }
    plat::gfx::DC src(&bitmap);
    blend->CopyRect(*view.canvas->handle(), src, box, 0, 0);
}

void TbitMan::RenderBitmap(plat::gfx::Canvas& canvas, int32_t x, int32_t y, int32_t width,
                           int32_t height, const Bitmap& bitmap) {
    if (width <= 0 || height <= 0 || !canvas.handle())
        return;
    const TRect box{x, y, x + width, y + height};
    // The copy lets a DC be opened although the parameter is const. The source canvas only borrows
    // that local DC, so its handle is cleared on both ways out.
    Bitmap copy = bitmap;
    plat::gfx::DC reader(&copy);
    plat::gfx::Canvas source;
    source.setHandle(&reader);
    // maskPt is already in canvas pixels, so the mask must start at the canvas origin. The lower
    // bound of 1 keeps its size valid when the box ends left of or above the canvas.
    if (maskformat == "vector") {
        // The mask covers the canvas up to the box, in the canvas's pixels.
        maskBM->resize(std::max(box.right, 1), std::max(box.bottom, 1), PixelFormat::Mono1);
        maskBM->fillBytes(0);
        plat::gfx::DC mdc(maskBM.get());
        // Alternate filling makes a ring inside another ring a hole.
        const plat::gfx::Region r =
            maskPolys.size() < 2
                ? plat::gfx::Region::polygon(maskPt, plat::gfx::ALTERNATE)
                : plat::gfx::Region::polyPolygon(maskPt, maskPolys, plat::gfx::ALTERNATE);
        mdc.fillRgn(r, plat::gfx::Brush::solid(kWhite));
    } else if (maskformat == "colour") {
        // Pixels of the mask colour are inside the mask, placed where the bitmap is drawn.
        Bitmap m;
        makemask(m, bitmap, maskcolour);
        maskBM->resize(std::max(box.right, 1), std::max(box.bottom, 1), PixelFormat::Mono1);
        maskBM->fillBytes(0);
        // When x or y is negative the first columns or rows have no place in the mask; the inside
        // test skips them.
        for (int32_t r = 0; r < height && r < m.height(); ++r)
            for (int32_t c = 0; c < width && c < m.width(); ++c)
                if (maskBM->inside(x + c, y + r))
                    maskBM->setRawPixel(x + c, y + r, m.rawPixel(c, r));
    } else if (maskformat != "bitmap") {
        // Without a known mask format percentInMask applies to the whole box. The format "bitmap"
        // passes by this branch and uses maskBM as it already stands.
        if (percentInMask > 99)
            blend->CopyRect(*canvas.handle(), reader, box, 0, 0);
        else
            blend->PercentBlend(canvas, source, box, percentInMask, 0, 0, nullptr);
        source.setHandle(nullptr);
        return;
    }
    // Two passes share one mask: the final flag switches from the inside, blended with
    // percentInMask, to the outside, blended with percentOutMask.
    blend->PercentBlend(canvas, source, box, percentInMask, 0, 0, maskBM.get(), false);
    blend->PercentBlend(canvas, source, box, percentOutMask, 0, 0, maskBM.get(), true);
    source.setHandle(nullptr);
}

// ---- a plain georeferenced bitmap

void TbitMan::RenderBitmap(Tview& view, const Bitmap& bitmap, double x1, double y1, double bmp,
                           double percent) {
    if (!view.canvas || !view.canvas->handle() || !(bmp > 0) || !(view.mp() > 0) || bitmap.empty())
        return;
    // cutTo overwrites the edges, so the bitmap's original left and top are kept to measure the
    // source from. With Y2=200, bmp 2 and a cut y2 of 150, the source starts at row 25.
    const double X1 = x1;
    const double Y2 = y1 + bitmap.height() * bmp;
    double x2 = x1 + bitmap.width() * bmp;
    double y2 = Y2;
    if (!cutTo(x1, y1, x2, y2, view.leftx(), view.bottomy(), view.rightx(), view.topy()))
        return;
    const double fmp = view.mp();
    const TRect target{
        plat::round32((x1 - view.leftx()) / fmp), plat::round32((view.topy() - y2) / fmp),
        plat::round32((x2 - view.leftx()) / fmp), plat::round32((view.topy() - y1) / fmp)};
    const TRect source{plat::round32((x1 - X1) / bmp), plat::round32((Y2 - y2) / bmp),
                       plat::round32((x2 - X1) / bmp), plat::round32((Y2 - y1) / bmp)};
    if (target.width() <= 0 || target.height() <= 0 || source.width() <= 0 || source.height() <= 0)
        return;
    Bitmap copy = bitmap;
    plat::gfx::DC src(&copy);
    plat::gfx::DC& dst = *view.canvas->handle();
    // Shrinking uses HALFTONE, which averages source pixels; otherwise COLORONCOLOR copies them
    // without mixing.
    if (percent == 100)
        blend->StretchBlt(
            dst, target.left, target.top, target.width(), target.height(), src, source.left,
            source.top, source.width(), source.height(), plat::gfx::SRCCOPY,
            target.width() < source.width() ? plat::gfx::HALFTONE : plat::gfx::COLORONCOLOR);
    else
        blend->PercentBlend(dst, target.left, target.top, target.width(), target.height(), src,
                            source.left, source.top, source.width(), source.height(), percent);
}

// ---- grey and tint

namespace {

void throughPalette(Bitmap& scratch, Bitmap& bitmap, int32_t width, int32_t height,
                    const std::vector<plat::gfx::RGBQuad>& palette) {
    width = std::min(width, bitmap.width());
    height = std::min(height, bitmap.height());
    if (width <= 0 || height <= 0)
        return;
    // The scratch bitmap only grows, so repeated calls with smaller sizes reuse it.
    if (scratch.width() < width || scratch.height() < height)
        scratch.resize(std::max(width, scratch.width()), std::max(height, scratch.height()),
                       PixelFormat::Pal8);
    // MakeGray and MakeTint share one scratch bitmap, so its palette must be set on each call.
    scratch.palette() = palette;
    // Each colour goes to the nearest palette entry, then back over the bitmap.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            scratch.setPixel(x, y, bitmap.pixel(x, y));
    scratch.palette() = palette;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            bitmap.setPixel(x, y, scratch.pixel(x, y));
}

} // namespace

void TbitMan::MakeGray(Bitmap& bitmap, int32_t width, int32_t height) {
    throughPalette(*graybm, bitmap, width, height, Tblend::graypalette());
}

void TbitMan::MakeTint(Bitmap& bitmap, int32_t width, int32_t height, uint8_t BlackRed,
                       uint8_t BlackGreen, uint8_t BlackBlue) {
    throughPalette(*graybm, bitmap, width, height,
                   Tblend::tintPalette(BlackRed, BlackGreen, BlackBlue));
}

// ---- reprojection

bool TbitMan::Reproject(Bitmap& bitmap, const TProjParams* pp, double x1, double y1, double bmp,
                        std::unique_ptr<Bitmap>& target, const TProjParams* tpp, double& tx1,
                        double& ty1, double& tmp) {
    // Emptied first, so a false return always leaves the caller without a bitmap.
    target.reset();
    if (!pp || !tpp || bitmap.empty() || !(bmp > 0))
        return false;
    const int32_t width = bitmap.width();
    const int32_t height = bitmap.height();
    const double x2 = x1 + width * bmp;
    const double y2 = y1 + height * bmp;
    constexpr int kN = 50;
    // Grid points in target ground units; NaN where the conversion failed.
    std::vector<xyrec> grid((kN + 1) * (kN + 1), xyrec{NAN, NAN});
    double tx2 = -2147483647.0, ty2 = -2147483647.0;
    tx1 = 2147483647.0;
    ty1 = 2147483647.0;
    int converted = 0;
    {
        TlatLong from;
        TlatLong to;
        from.setP(*pp);
        to.setP(*tpp);
        for (int i = 0; i <= kN; ++i) {
            // Converting the grid takes the first 20 percent of the progress and drawing the cells
            // the other 80.
            waitMan().setpercent(i * 20.0 / kN);
            if (waitMan().faborted)
                continue;
            const double y = y2 - i * (y2 - y1) / kN;
            for (int j = 0; j <= kN; ++j) {
                const double x = x1 + j * (x2 - x1) / kN;
                double lon = NAN, lat = NAN, X = NAN, Y = NAN;
                if (!from.getLL(x, y, lon, lat) || !to.getXY(lon, lat, X, Y) || !std::isfinite(X) ||
                    !std::isfinite(Y))
                    continue;
                grid[static_cast<std::size_t>(i * (kN + 1) + j)] = xyrec{X, Y};
                tx1 = std::min(tx1, X);
                ty1 = std::min(ty1, Y);
                tx2 = std::max(tx2, X);
                ty2 = std::max(ty2, Y);
                ++converted;
            }
        }
    }
    if (converted < 2 || !(tx2 > tx1) || !(ty2 > ty1)) {
        waitMan().quit();
        return false;
    }
    // The target pixel size is the mean of both directions: an extent of 1000 by 600 from 100 by
    // 50 pixels gives (10 + 12) / 2 = 11, and so a bitmap of 95 by 59 with the margin.
    tmp = ((tx2 - tx1) / width + (ty2 - ty1) / height) / 2;
    // The sizes stay floating point until the check below has passed, so a huge extent can't
    // overflow an integer.
    const double tw = plat::roundEven((tx2 - tx1) / tmp) + 4;
    const double th = plat::roundEven((ty2 - ty1) / tmp) + 4;
    // A box that blows up (a pole, an inverted system) would ask for far more pixels than the
    // source holds.
    if (!(tmp > 0) || !(tw * th <= 16.0 * width * height)) {
        waitMan().quit();
        return false;
    }
    // Two pixels on each side account for the 4 added to the width and height.
    tx1 -= 2 * tmp;
    ty1 -= 2 * tmp;
    tx2 += 2 * tmp;
    ty2 += 2 * tmp;
    auto out = std::make_unique<Bitmap>(static_cast<int32_t>(tw), static_cast<int32_t>(th),
                                        PixelFormat::Bgr24);
    out->fillBytes(0xFF);
    // The grid changes from ground units to target pixels, with y turned to run downwards; NaN
    // entries stay NaN.
    for (xyrec& p : grid)
        p = xyrec{(p.x - tx1) / tmp, (ty2 - p.y) / tmp};
    plat::gfx::DC src(&bitmap);
    plat::gfx::DC dst(out.get());
    for (int k = 0; k < kN; ++k) {
        waitMan().setpercent(k * 80.0 / (kN - 1) + 20);
        // After an abort the remaining bands stay white, yet the bitmap is still handed over and
        // the result is true.
        if (waitMan().faborted)
            continue;
        const double sy0 = static_cast<double>(height) * k / kN;
        const double sy1 = static_cast<double>(height) * (k + 1) / kN;
        for (int l = 0; l < kN; ++l) {
            const xyrec& a = grid[static_cast<std::size_t>(k * (kN + 1) + l)];
            const xyrec& b = grid[static_cast<std::size_t>(k * (kN + 1) + l + 1)];
            const xyrec& c = grid[static_cast<std::size_t>((k + 1) * (kN + 1) + l)];
            const xyrec& d = grid[static_cast<std::size_t>((k + 1) * (kN + 1) + l + 1)];
            // A cell with a corner that did not convert is left white (triD skips NaN).
            const double sx0 = static_cast<double>(width) * l / kN;
            const double sx1 = static_cast<double>(width) * (l + 1) / kN;
            // Both triangles share the diagonal from b to c, and source and target corners are
            // given in the same order; mixing the order would twist the cell.
            stretch->triD(src, dst, sx0, sy0, sx1, sy0, sx0, sy1, a.x, a.y, b.x, b.y, c.x, c.y);
            stretch->triD(src, dst, sx0, sy1, sx1, sy0, sx1, sy1, c.x, c.y, b.x, b.y, d.x, d.y);
        }
    }
    waitMan().quit();
    target = std::move(out);
    return true;
}

} // namespace qv

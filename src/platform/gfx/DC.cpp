/*
 * Keeps a device context's drawing state and works out from it how logical coordinates reach
 * device pixels and which pixels may be drawn. The selected objects, modes, transform, origins and
 * clip region sit together in s_, so saveDC and restoreDC can copy and put back the whole set at
 * once. The clip is held in device coordinates: rectangles given in logical units go through
 * lpToDp before they are combined with it, and getClipBox goes back through dpToLp. The rectangles
 * used for drawing are built lazily by clip() and cached outside s_, so a step that replaces the
 * bitmap or the clip region must call clipChanged afterwards.
 */
#include "platform/gfx/DC.h"

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Raster_p.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qv::plat::gfx {

DC::DC() {
    s_.pen = stockPen(BLACK_PEN);
}

DC::DC(Bitmap* bitmap) : DC() {
    s_.bitmap = bitmap;
}

DC::~DC() = default;

// ---------------------------------------------------------------------------------------------
// Objects and attributes

Bitmap* DC::selectBitmap(Bitmap* bitmap) {
    Bitmap* old = s_.bitmap;
    s_.bitmap = bitmap;
    // The cached rectangles were cut to the old bitmap's bounds, so they are dropped here and
    // rebuilt by the next clip() call.
    clipChanged();
    return old;
}

Pen DC::selectPen(const Pen& pen) {
    Pen old = s_.pen;
    s_.pen = pen;
    return old;
}

Brush DC::selectBrush(const Brush& brush) {
    Brush old = s_.brush;
    s_.brush = brush;
    return old;
}

int32_t DC::setTextColor(int32_t colour) {
    // Only the low 24 bits are kept, so a flag in the top byte is lost: 0x02112233 is stored as
    // 0x112233. The previous colour is returned so that the caller can put it back.
    return std::exchange(s_.textColour, colour & 0xFFFFFF);
}

int32_t DC::setBkColor(int32_t colour) {
    return std::exchange(s_.bkColour, colour & 0xFFFFFF);
}

int DC::setBkMode(int mode) {
    // An unknown mode leaves the state alone and returns 0, which is neither of the two valid
    // modes, so callers can tell refusal from an old value. The other checked mode setters follow
    // the same pattern.
    if (mode != TRANSPARENT && mode != OPAQUE)
        return 0;
    return std::exchange(s_.bkMode, mode);
}

uint32_t DC::setTextAlign(uint32_t align) {
    return std::exchange(s_.textAlign, align);
}

int32_t DC::setTextCharacterExtra(int32_t extra) {
    return std::exchange(s_.charExtra, extra);
}

int DC::setROP2(int rop) {
    if (rop < R2_BLACK || rop > R2_WHITE)
        return 0;
    return std::exchange(s_.rop2, rop);
}

int DC::setPolyFillMode(int mode) {
    if (mode != ALTERNATE && mode != WINDING)
        return 0;
    return std::exchange(s_.fillMode, mode);
}

int DC::setStretchBltMode(int mode) {
    if (mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    return std::exchange(s_.stretchMode, mode);
}

TPoint DC::setBrushOrg(int32_t x, int32_t y) {
    return std::exchange(s_.brushOrg, TPoint{x, y});
}

int DC::setArcDirection(int dir) {
    if (dir != AD_COUNTERCLOCKWISE && dir != AD_CLOCKWISE)
        return 0;
    return std::exchange(s_.arcDirection, dir);
}

bool DC::setMiterLimit(float limit, float* old) {
    // Written as a negated comparison so that NaN is refused as well as limits below 1. On refusal
    // *old is not written.
    if (!(limit >= 1.0f))
        return false;
    if (old)
        *old = s_.miterLimit;
    s_.miterLimit = limit;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Coordinates

int DC::setGraphicsMode(int mode) {
    if (mode != GM_COMPATIBLE && mode != GM_ADVANCED)
        return 0;
    // Going back to the compatible mode needs the identity transform first.
    if (mode == GM_COMPATIBLE && !(s_.xform == XFORM{}))
        return 0;
    return std::exchange(s_.graphicsMode, mode);
}

namespace {

bool invertible(const XFORM& x) {
    // The products are formed in double because float products could overflow or underflow to
    // zero. A NaN or infinite coefficient makes the determinant non-finite, so the last tests also
    // reject broken matrices.
    const double det = static_cast<double>(x.eM11) * x.eM22 - static_cast<double>(x.eM12) * x.eM21;
    return det != 0.0 && std::isfinite(det) && std::isfinite(x.eDx) && std::isfinite(x.eDy);
}

XFORM toXform(const Affine& m) {
    return {static_cast<float>(m.m11), static_cast<float>(m.m12), static_cast<float>(m.m21),
            static_cast<float>(m.m22), static_cast<float>(m.dx),  static_cast<float>(m.dy)};
}

int32_t roundToInt(double v) {
    // nearbyint follows the current rounding mode, by default halves to even: 2.5 gives 2 and 3.5
    // gives 4. Clamping to 9.0e18 first keeps the cast to int64_t defined for huge or infinite
    // values.
    return raster::clamp32(static_cast<int64_t>(std::clamp(std::nearbyint(v), -9.0e18, 9.0e18)));
}

} // namespace

bool DC::setWorldTransform(const XFORM& xf) {
    if (s_.graphicsMode != GM_ADVANCED || !invertible(xf))
        return false;
    s_.xform = xf;
    return true;
}

bool DC::modifyWorldTransform(const XFORM& xf, int mode) {
    if (s_.graphicsMode != GM_ADVANCED)
        return false;
    const Affine cur = Affine::fromXform(s_.xform);
    const Affine m = Affine::fromXform(xf);
    XFORM next;
    switch (mode) {
    case MWT_IDENTITY:
        next = XFORM{};
        break;
    case MWT_LEFTMULTIPLY:
        // Left multiplication applies the new transform first and the current one after it; the
        // right-hand case below is the reverse. Scaling by 2 onto a current shift of 10 maps x = 3
        // to 16 here, but to 26 there.
        next = toXform(m.followedBy(cur));
        break;
    case MWT_RIGHTMULTIPLY:
        next = toXform(cur.followedBy(m));
        break;
    default:
        return false;
    }
    // The combined matrix is tested before it is stored, so a refused call leaves the old
    // transform in force.
    if (!invertible(next))
        return false;
    s_.xform = next;
    return true;
}

TPoint DC::setWindowOrg(int32_t x, int32_t y) {
    return std::exchange(s_.windowOrg, TPoint{x, y});
}

TPoint DC::setViewportOrg(int32_t x, int32_t y) {
    return std::exchange(s_.viewportOrg, TPoint{x, y});
}

TPoint DC::offsetWindowOrg(int32_t dx, int32_t dy) {
    const TPoint old = s_.windowOrg;
    s_.windowOrg = {old.x + dx, old.y + dy};
    return old;
}

TPoint DC::offsetViewportOrg(int32_t dx, int32_t dy) {
    const TPoint old = s_.viewportOrg;
    s_.viewportOrg = {old.x + dx, old.y + dy};
    return old;
}

Affine DC::toDevice() const {
    Affine page;
    // The window origin lands on the viewport origin. With window origin (100, 50) and viewport
    // origin (10, 0) the shift is (-90, -50), so logical (100, 50) becomes device (10, 0). In
    // advanced mode the world transform runs before this shift.
    page.dx = static_cast<double>(s_.viewportOrg.x) - s_.windowOrg.x;
    page.dy = static_cast<double>(s_.viewportOrg.y) - s_.windowOrg.y;
    if (s_.graphicsMode == GM_ADVANCED)
        return Affine::fromXform(s_.xform).followedBy(page);
    return page;
}

// Succeeds only when the logical-to-device map is a shift by whole pixels, and then gives that
// shift. On false dx and dy are untouched, and the caller has to use the general transform.
bool DC::integerMap(int64_t& dx, int64_t& dy) const {
    if (s_.graphicsMode != GM_ADVANCED) {
        // The page map alone: a shift by the difference of two whole origins, exact in doubles
        // as in whole numbers (asked for by every small shape a map draws).
        const int64_t x = int64_t{s_.viewportOrg.x} - s_.windowOrg.x;
        const int64_t y = int64_t{s_.viewportOrg.y} - s_.windowOrg.y;
        constexpr int64_t far = 4'000'000'000;
        if (x > far || x < -far || y > far || y < -far)
            return false;
        dx = x;
        dy = y;
        return true;
    }
    const Affine m = toDevice();
    if (!m.isTranslation() || m.dx != std::nearbyint(m.dx) || m.dy != std::nearbyint(m.dy) ||
        std::fabs(m.dx) > 4.0e9 || std::fabs(m.dy) > 4.0e9)
        return false;
    dx = static_cast<int64_t>(m.dx);
    dy = static_cast<int64_t>(m.dy);
    return true;
}

PointD DC::dev(double x, double y) const {
    return toDevice().apply(x, y);
}

double DC::deviceScale() const {
    // The determinant is the factor by which areas grow, so its square root is an average length
    // scale: 2 across and 8 down gives 4. A zero or non-finite result falls back to 1.0, so
    // callers can multiply or divide by it.
    const double s = std::sqrt(std::fabs(toDevice().determinant()));
    return s > 0 && std::isfinite(s) ? s : 1.0;
}

void DC::lpToDp(std::span<TPoint> pts) const {
    const Affine m = toDevice();
    for (TPoint& p : pts) {
        const PointD d = m.apply(p.x, p.y);
        p = {roundToInt(d.x), roundToInt(d.y)};
    }
}

bool DC::dpToLp(std::span<TPoint> pts) const {
    Affine inv;
    // Without an inverse no point is changed, so the array is either converted as a whole or left
    // as it was.
    if (!toDevice().inverse(inv))
        return false;
    for (TPoint& p : pts) {
        const PointD d = inv.apply(p.x, p.y);
        p = {roundToInt(d.x), roundToInt(d.y)};
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Clipping

TRect DC::surface() const {
    // Without a bitmap the device resolution stands in, so clip regions can still be combined and
    // measured although deviceClipRects yields nothing to draw on.
    if (s_.bitmap)
        return {0, 0, s_.bitmap->width(), s_.bitmap->height()};
    return {0, 0, std::max(0, caps_.horzRes), std::max(0, caps_.vertRes)};
}

std::vector<TRect> DC::deviceClipRects() const {
    if (!s_.bitmap || s_.bitmap->empty())
        return {};
    const TRect surf{0, 0, s_.bitmap->width(), s_.bitmap->height()};
    if (!s_.clip)
        return {surf};
    Region r(surf);
    r.combine(r, *s_.clip, RGN_AND);
    return r.rects();
}

const raster::Clip& DC::clip() const {
    // The cache remembers the surface it was made for: a bitmap resized while selected must
    // not be written through stale bounds.
    const TRect surf = s_.bitmap ? TRect{0, 0, s_.bitmap->width(), s_.bitmap->height()} : TRect{};
    // The surface size and bitmap pointer are compared on each call, but a changed region is not
    // noticed here; that relies on clipChanged. The returned reference lasts only until the cache
    // is next rebuilt or reset.
    if (!clipCache_ || clipSurface_ != surf || clipBitmap_ != s_.bitmap) {
        clipCache_ = std::make_unique<raster::Clip>(deviceClipRects());
        clipSurface_ = surf;
        clipBitmap_ = s_.bitmap;
    }
    return *clipCache_;
}

void DC::clipChanged() {
    clipCache_.reset();
}

bool DC::canDraw() const {
    return s_.bitmap && !s_.bitmap->empty() && !clip().empty();
}

int DC::selectClipRgn(const Region* rgn) {
    // Null removes the clip, which leaves the whole surface drawable; an empty region, by
    // contrast, stays set and hides everything.
    if (!rgn) {
        s_.clip.reset();
        clipChanged();
        return SIMPLEREGION;
    }
    s_.clip = *rgn;
    clipChanged();
    return s_.clip->type();
}

int DC::extSelectClipRgn(const Region* rgn, int mode) {
    if (mode < RGN_AND || mode > RGN_COPY)
        return RGN_ERROR;
    if (!rgn) {
        if (mode != RGN_COPY)
            return RGN_ERROR;
        return DC::selectClipRgn(nullptr);
    }
    if (mode == RGN_COPY)
        return DC::selectClipRgn(rgn);
    // With no clip set, the whole surface is the starting region, so RGN_DIFF has something to cut
    // from. The result is built in next, so an error leaves the current clip in place.
    const Region current = s_.clip ? *s_.clip : Region(surface());
    Region next;
    const int type = next.combine(current, *rgn, mode);
    if (type == RGN_ERROR)
        return RGN_ERROR;
    s_.clip = std::move(next);
    clipChanged();
    return type;
}

namespace {

TRect deviceRectOf(const DC& dc, int32_t l, int32_t t, int32_t r, int32_t b) {
    std::array<TPoint, 2> c{TPoint{l, t}, TPoint{r, b}};
    dc.lpToDp(c);
    // Sorting the converted corners accepts edges given in reverse or mirrored by the transform:
    // (30, 5, 10, 20) under the identity becomes (10, 5, 30, 20).
    return {std::min(c[0].x, c[1].x), std::min(c[0].y, c[1].y), std::max(c[0].x, c[1].x),
            std::max(c[0].y, c[1].y)};
}

} // namespace

int DC::intersectClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const Region r(deviceRectOf(*this, left, top, right, bottom));
    return DC::extSelectClipRgn(&r, RGN_AND);
}

int DC::excludeClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const Region r(deviceRectOf(*this, left, top, right, bottom));
    return DC::extSelectClipRgn(&r, RGN_DIFF);
}

int DC::offsetClipRgn(int32_t dx, int32_t dy) {
    if (!s_.clip)
        return SIMPLEREGION;
    const int t = s_.clip->offset(dx, dy);
    clipChanged();
    return t;
}

int DC::getClipBox(TRect& out) const {
    Region vis(surface());
    if (s_.clip)
        vis.combine(vis, *s_.clip, RGN_AND);
    TRect box;
    const int type = vis.box(box);
    if (type == NULLREGION) {
        out = {};
        return type;
    }
    // Four corners are converted because under a rotation two opposite ones would not span the
    // logical bounds. The box is then grown around them, while the returned type still describes
    // the visible region itself.
    std::array<TPoint, 4> c{TPoint{box.left, box.top}, TPoint{box.right, box.top},
                            TPoint{box.left, box.bottom}, TPoint{box.right, box.bottom}};
    if (!dpToLp(c)) {
        out = {};
        return RGN_ERROR;
    }
    out = {c[0].x, c[0].y, c[0].x, c[0].y};
    for (const TPoint& p : c) {
        out.left = std::min(out.left, p.x);
        out.top = std::min(out.top, p.y);
        out.right = std::max(out.right, p.x);
        out.bottom = std::max(out.bottom, p.y);
    }
    return type;
}

int DC::getClipRgn(Region& out) const {
    if (!s_.clip)
        return 0;
    out = *s_.clip;
    return 1;
}

bool DC::ptVisible(int32_t x, int32_t y) const {
    std::array<TPoint, 1> p{TPoint{x, y}};
    lpToDp(p);
    return clip().contains(p[0].x, p[0].y);
}

// ---------------------------------------------------------------------------------------------
// Saved states and device capabilities

int DC::saveDC() {
    // Levels count from 1, so the first save returns 1 and the value can be handed straight to
    // restoreDC.
    saved_.push_back(s_);
    return static_cast<int>(saved_.size());
}

bool DC::restoreDC(int level) {
    const auto depth = static_cast<int>(saved_.size());
    // A positive level is absolute, a negative one counts back from the newest save. With three
    // saved, -1 selects level 3 and -3 level 1.
    const int target = level > 0 ? level : depth + level + 1;
    if (level == 0 || target < 1 || target > depth)
        return false;
    s_ = std::move(saved_[static_cast<std::size_t>(target - 1)]);
    // The restored entry and those saved after it are discarded: restoring level 2 of 3 leaves
    // only level 1.
    saved_.resize(static_cast<std::size_t>(target - 1));
    // The restored state may bring back another bitmap or clip region, so the cache cannot be
    // kept.
    clipChanged();
    return true;
}

int DC::getDeviceCaps(int index) const {
    const TRect surf = s_.bitmap ? TRect{0, 0, s_.bitmap->width(), s_.bitmap->height()} : TRect{};
    const int32_t hres = caps_.horzRes > 0 ? caps_.horzRes : surf.width();
    const int32_t vres = caps_.vertRes > 0 ? caps_.vertRes : surf.height();
    auto mm = [](int32_t px, int32_t dpi) {
        // Converts pixels to millimetres at 25.4 per inch: 960 pixels at 96 per inch give 254. A
        // resolution of 0 or less gives 0, which avoids the division.
        return dpi > 0 ? roundToInt(static_cast<double>(px) * 25.4 / dpi) : 0;
    };
    switch (index) {
    case TECHNOLOGY:
        return caps_.technology;
    case HORZSIZE:
        return caps_.horzSizeMm > 0 ? caps_.horzSizeMm : mm(hres, caps_.logPixelsX);
    case VERTSIZE:
        return caps_.vertSizeMm > 0 ? caps_.vertSizeMm : mm(vres, caps_.logPixelsY);
    case HORZRES:
        return hres;
    case VERTRES:
        return vres;
    case BITSPIXEL:
        return s_.bitmap ? s_.bitmap->bpp() : 24;
    case PLANES:
        return 1;
    case NUMCOLORS:
        // Only bitmaps of 8 bits per pixel or fewer report their palette size; deeper ones, or no
        // bitmap, give -1.
        return s_.bitmap && s_.bitmap->bpp() <= 8 ? static_cast<int>(s_.bitmap->palette().size())
                                                  : -1;
    case LOGPIXELSX:
        return caps_.logPixelsX;
    case LOGPIXELSY:
        return caps_.logPixelsY;
    case SIZEPALETTE:
        return 0;
    case PHYSICALWIDTH:
        return caps_.technology == DT_RASPRINTER ? hres : 0;
    case PHYSICALHEIGHT:
        return caps_.technology == DT_RASPRINTER ? vres : 0;
    default:
        return 0;
    }
}

} // namespace qv::plat::gfx

#pragma once

#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
#include "platform/base/Messages.h"
#include "platform/base/TObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv::plat::gfx {
class Bitmap;
class Canvas;
} // namespace qv::plat::gfx

namespace qv {

class TlongTime;
class Tunits;
class Tbm24;

using plat::TNotifyEvent;

// Rings given by reference: each entry points to a ring that the caller keeps.
using TPpolyXYvalues = std::vector<const Txyvalues*>;

// The saved form of a view (saveView, restoreView, equalView).
struct ViewRec {
    double centrex = 0;
    double centrey = 0;
    double rotation = 0;
    double scale = 0;
    double ppmm = 0;
    TRect box;
    plat::gfx::Canvas* canvas = nullptr;
};

// The world-to-screen transform of one drawing surface (a map window, a preview, a page's map
// box, an off-screen rendering), and the state of the window that shows it.
//
// World coordinates are metres, x east and y north; device pixels run x right and y down. The
// view shows the world point (centrex, centrey) at the centre of `box` at 1 : scale on a device
// of ppmm pixels per millimetre, so one pixel is mp = scale / (ppmm x 1000) metres. A positive
// rotation (degrees) turns the map content clockwise on the screen: a point at bearing b from
// the centre (clockwise from north) is drawn at bearing b + rotation. Vertical distances use
// `mpy` instead of mp while it is not 0; every scale change resets it.
//
// The edges are measured from the centre with the box's real half width and height, so a box of
// odd width puts the centre on a half pixel. Whole screen pixels are the fractional ones rounded
// half to even and clamped to the 32-bit range.
//
// Kept by the setters: fmp = fscale / (fppmm x 1000), fsnap = snapPixels x fmp, fscale >= 0.001.
class Tview : public plat::TObject {
public:
    QV_CLASS_NAMES(Tview, "r_base")

    // The screen's pixels per millimetre, scale 1 : 10000, no rotation, an empty box and the
    // global units.
    Tview();
    Tview(const Tview&) = delete;
    Tview& operator=(const Tview&) = delete;
    ~Tview() override;

    // Fields, in the declared order of the design.
    double fsnap = 0;
    // The view history, oldest first: x and y the centre, z the metres per pixel.
    Txyzvalues views;
    std::unique_ptr<TlongTime> fLongTime;
    plat::gfx::Bitmap* fbm = nullptr;
    Tbm24* fbm24 = nullptr;
    // Raised after every scale change (after the view is recorded).
    TNotifyEvent onScale;
    int32_t tag = 0;
    double centrex = 0;
    double centrey = 0;
    double rotation = 0;
    double mpy = 0;
    double fscale = 0;
    double fmp = 0;
    double fppmm = 0;
    // Snap every scale to the first neat scale at or above it.
    bool neatScale = false;
    bool fIsScreen = false;
    bool changed = false;
    TRect box;
    TRect* crop = nullptr;
    plat::gfx::Canvas* canvas = nullptr;
    Tunits* units = nullptr;
    Tunits* units2 = nullptr;
    double centreLong = 0;
    double centreLat = 0;
    double worldx = 0;
    double worldy = 0;
    // The pointer's longitude (the design's `long`, a C++ keyword) and latitude in degrees.
    double Long = 0;
    double lat = 0;
    // The content extent that the zoom-to-extent operations fit; top is the larger y.
    boxrec extent;
    // Paper sizes of s millimetres are drawn s x fppmm x magnify pixels wide.
    double magnify = 1;
    Txyvalues xyValues;
    int32_t downx = 0;
    int32_t downy = 0;
    int32_t cursorx = 0;
    int32_t cursory = 0;
    int32_t snapPixels = 3;
    int32_t cursor = 0;
    int32_t tool = 0;
    uint16_t key = 0;
    bool keydown = false;
    // The modifiers held when `key` went down.
    plat::ui::TShiftState keyShift = 0;
    plat::ui::TShiftState shiftState = 0;
    plat::ui::TMouseButton button = plat::ui::TMouseButton::mbLeft;
    // Pixel bounds of the last shape converted by a list form of screenXY, clipped to box, and
    // the same before clipping.
    TRect xyBox;
    TRect rawXYbox;
    bool recordViews = false;
    // While not empty, the part of box that a drawing must make right: what lies wholly outside
    // it may be left out (a pan keeps the rest of the map it drew before). The mapping stays the
    // view's whole box.
    TRect drawWindow{};
    // Set by a drawing that places pixels by the window rather than by the map (text at a fixed
    // place, patterns aligned to the bitmap, labels placed against each other, images): what it
    // drew cannot be moved with the map.
    bool windowAnchored = false;
    std::string coordstr;
    std::string shortCoordStr;
    std::string latlongstr;
    std::string coordstr2;
    std::string projection;
    plat::ui::HWND win = 0;

    // Properties.
    [[nodiscard]] double snap() const { return fsnap; }
    [[nodiscard]] double scale() const { return fscale; }
    [[nodiscard]] double mp() const { return fmp; }
    [[nodiscard]] double ppmm() const { return fppmm; }
    [[nodiscard]] bool isScreen() const { return fIsScreen; }
    [[nodiscard]] plat::gfx::Bitmap* getbm() const { return fbm; }
    [[nodiscard]] plat::gfx::Bitmap* bm() const { return getbm(); }
    [[nodiscard]] Tbm24* bm24() const { return fbm24; }
    [[nodiscard]] int32_t getwid() const;
    [[nodiscard]] int32_t gethei() const;
    [[nodiscard]] int32_t width() const { return getwid(); }
    [[nodiscard]] int32_t height() const { return gethei(); }
    // The view's date, created with the current time on first use.
    [[nodiscard]] TlongTime& getLongTime();
    [[nodiscard]] TlongTime& LongTime() { return getLongTime(); }

    // Empties the history and the working points, zeroes the extent, sets magnify to 1 and frees
    // the date; centre, scale and box stay.
    void clear();

    void setscale(double value);
    void setmp(double value);
    void setppmm(double value);

    [[nodiscard]] double leftx() const;
    [[nodiscard]] double topy() const;
    [[nodiscard]] double rightx() const;
    [[nodiscard]] double bottomy() const;

    // Turns a world point about the centre by -rotation (undoes the screen's turn).
    void rotateXY(double& x, double& y) const;
    // World point to fractional pixel.
    void screenXYd(double x, double y, double& xd, double& yd) const;
    void screenXYd(const Txyvalues& world, Txyvalues& screen) const;
    // World point to whole pixel, halves to even, clamped to the 32-bit range.
    void screenXY(double x, double y, int32_t& xi, int32_t& yi) const;
    // Pixel (fractional allowed) to world point; the inverse of screenXYd.
    void worldXY(double& x, double& y, double xi, double yi) const;

    // A line to screen points, a point dropped when it falls on the pixel of the point kept
    // before it; true when at least two points are left. Sets xyBox and rawXYbox.
    bool screenXY(const Txyvalues& xy, Tpoints& a);
    // Rings (the first the outer boundary, later ones holes) to one point array and the ring
    // lengths. Points are dropped as for a line, also across ring boundaries; a hole with fewer
    // than 4 vertices, or left with fewer than 4 pixels, is dropped whole, while the outer ring is
    // kept whatever its size. True when a ring is left.
    bool screenXY(const TpolyXyValues& xy, Tpoints& a, TiList& polys);
    bool screenXY(const TPpolyXYvalues& xy, Tpoints& a, TiList& polys);
    // The same into reusable buffers that only grow: aCnt points and pCnt rings are valid.
    bool screenXY(const TpolyXyValues& xy, Tpoints& a, TiList& polys, int32_t& aCnt, int32_t& pCnt);
    // The pixel of the first vertex of the first ring; false (outputs untouched) without one.
    bool screenXY(const TpolyXyValues& xy, int32_t& xi, int32_t& yi) const;

    // The point's pixel lies in box grown by marginPx on every side (left and top edges in,
    // right and bottom edges out).
    [[nodiscard]] bool InView(double x, double y, int32_t marginPx) const;
    // Whether the world box (x1 <= x2, y1 <= y2) reaches beyond the view grown by marginPx pixels,
    // so that drawing it needs clipping; true also for values that are not numbers.
    [[nodiscard]] bool needsClip(double x1, double y1, double x2, double y2,
                                 int32_t marginPx) const;
    // The world bounding box of the visible area.
    void bounds(double& x1, double& y1, double& x2, double& y2) const;
    // The same box, from the edges turned about the centre.
    void RotatedExtent(double& x1, double& y1, double& x2, double& y2) const;
    // The pointer is more than 3 pixels from the mouse-down pixel in x or y.
    [[nodiscard]] bool reallyMoved() const;

    // Appends (centre, mp) to the history while recordViews is set, unless the newest entry
    // holds exactly these values.
    void recordView();
    // Goes back to the view before the newest one in the history.
    void GoToPriorView();
    // Fits `extent` into the box: the centre moves to its middle, rotation becomes 0 and the
    // scale follows from the larger of the two fits (snapped only with neatScale). Nothing
    // happens for an empty or inverted extent or an empty box.
    void ZoomToExtent();
    // Fits `extent`, rotated as the view is, into the box at the first neat scale at or above
    // the fitting one times marginFactor; the rotation stays. Refused as ZoomToExtent is.
    void ZoomToExtentPlus(double marginFactor);
    void ZoomToExtentPlus() { ZoomToExtentPlus(1); }

    void saveView(ViewRec& v) const;
    void restoreView(const ViewRec& v);
    // Centre, rotation, scale and box exactly equal; ppmm and canvas are not compared.
    [[nodiscard]] bool equalView(const ViewRec& v) const;
    // Copies the transform and the owner's state of another view (not its history, snap, units,
    // magnify, bitmaps nor window state); raises no event.
    void assign(const Tview& source);

private:
    [[nodiscard]] double mpY() const { return mpy != 0 ? mpy : fmp; }
    // Rings through an accessor, into buffers at least as long as needed.
    template <class Ring>
    void ringsToScreen(std::size_t rings, Ring ring, Tpoints& a, TiList& polys, int32_t& aCnt,
                       int32_t& pCnt);
    // Keeps raw as rawXYbox and raw cut to the box as xyBox.
    void finishBox(const TRect& raw);
};

struct TscreenMap;

// The pixels of n world points into out through a mapping taken once for a view that is not
// turned, each the pixel Tview::screenXY gives it, and the box they make.
TRect screenPixels(const TscreenMap& map, const xyrec* q, std::size_t n, TPoint* out);

} // namespace qv

#pragma once

#include "view/TviewPanel.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv::plat::gfx {
class Bitmap;
} // namespace qv::plat::gfx

namespace qv {

// The preview panels of the utility pages: map views with a small interactive tool of their own.
// None binds a tool operation: each installs its handlers as stage 2 of the view's mouse chains
// and as a paint stage, and reports through an event that the owning page handles. Positions of
// the pointer are the view's cursorx, cursory (pixels) and worldx, worldy (world units).

// A rectangle the user places and resizes: an area to extract, export or grid, optionally with a
// dotted grid and an image drawn in it.
class TviewPanelBox : public TviewPanel {
public:
    QV_CLASS_NAMES(TviewPanelBox, "r_viewEx")

    explicit TviewPanelBox(plat::ui::TComponent* aowner);

    // The box in screen pixels, worked out at every paint.
    TRect boxi;
    // The part of the box under the pointer: 0 none, 1 inside, else the sum of 2 left, 4 top,
    // 8 right, 16 bottom edge.
    int32_t fhit = 0;
    bool dragging = false;
    // The box in world units; top is the larger y.
    boxrec extent;
    // Grid spacing in world units; no grid below 10.
    double grid = 0;
    // An image stretched into the box (not owned).
    const plat::gfx::Bitmap* boxBm = nullptr;
    TNotifyEvent onChanged;
    // The inside of the box can be grabbed to move it.
    bool wantInside = false;

    [[nodiscard]] int32_t hit() const { return fhit; }
    // The hit at a pixel against boxi: edges are grabbed in bands 6 pixels wide centred on them.
    [[nodiscard]] int32_t hitAt(int32_t x, int32_t y) const;
    // The cursor that shows a hit (the default cursor off the box).
    [[nodiscard]] static plat::ui::TCursor hitCursor(int32_t hit);
    // The grid's segments on the screen, two points each: only lines that fall inside the view,
    // and none when neighbouring lines would be less than 2 pixels apart.
    void gridSegments(Tpoints& ends) const;

    void doMouseDown2(plat::TObject* sender);
    void doMouseUp2(plat::TObject* sender);
    void doMouseMove2(plat::TObject* sender);
    void doPaint2(plat::TObject* sender);

private:
    void placeBox();
};

// A raster with barrier lines that the user draws; a click with the flood tool (65) floods the
// region under the pointer and reports the result in `mono` (the raster-to-vector options).
class TviewPanelLines : public TviewPanel {
public:
    QV_CLASS_NAMES(TviewPanelLines, "r_viewEx")

    explicit TviewPanelLines(plat::ui::TComponent* aowner);
    ~TviewPanelLines() override;

    // The barrier line under the pointer, -1 none.
    int32_t fhit = -1;
    // The raster shown (not owned).
    const plat::gfx::Bitmap* fraw = nullptr;
    // A flood result is ready in mono (raised on the release of a press that flooded).
    TNotifyEvent onresult;
    // Asked once to thin the raster's copy in `thinned`.
    TNotifyEvent onPreFlood;
    TNotifyEvent onLinesChanged;
    // 1 bit a pixel, the raster's size: the pixels the flood changed.
    std::unique_ptr<plat::gfx::Bitmap> mono;
    std::unique_ptr<plat::gfx::Bitmap> thinned;
    // The line being drawn, in screen points.
    Tpoints xyi;
    // The finished barrier lines in world units.
    TpolyXyValues lines;
    bool asFloodFill = false;
    // The pointer in raster pixels.
    double rawbmX = 0;
    double rawbmY = 0;

    static constexpr int32_t kFloodTool = 65;

    [[nodiscard]] int32_t hit() const { return fhit; }
    [[nodiscard]] const plat::gfx::Bitmap* rawbm() const { return fraw; }
    void setraw(const plat::gfx::Bitmap* value);
    // The tool of a program control that sends it (its tag).
    void doTool(plat::TObject* sender);
    // Floods the region of the raster under the pointer, the barrier lines drawn into it; false
    // (mono untouched) when there is no raster, the extent has no area or the pointer lies
    // outside the raster.
    bool flood();

    void doMouseDown2(plat::TObject* sender);
    void doMouseUp2(plat::TObject* sender);
    void doMouseMove2(plat::TObject* sender);
    void doPaint2(plat::TObject* sender);
    void doKeyUp(plat::TObject* Sender, uint16_t& Key, plat::ui::TShiftState Shift);

private:
    // The last press with the flood tool flooded (so its release has a result to report).
    bool flooded_ = false;
    // The pointer's raster position from its world position; false without a raster or extent.
    bool rasterPosition(double wx, double wy, double& rx, double& ry) const;
};

// Selection of objects by a click, a box, a circle, a polygon or a line (the vector extract and
// style-set pages).
class TviewPanelSelect : public TviewPanel {
public:
    QV_CLASS_NAMES(TviewPanelSelect, "r_viewEx")

    explicit TviewPanelSelect(plat::ui::TComponent* aowner);

    // The shape being drawn, in screen points.
    Tpoints xyi;
    bool dragging = false;
    // A selection shape is ready in xy (and radius).
    TNotifyEvent onselect;
    // 0 click, 1 box, 2 circle, 3 polygon, 4 line.
    int32_t selectType = 0;
    // Shift was held when the shape began.
    bool appendSelection = false;
    // The circle's radius in world units, or the line's buffer distance.
    double radius = 0;
    // Buffer distance round a selection line, set by the owner.
    double bufferRange = 0;
    // The shape's points in world units, valid while onselect runs.
    Txyvalues xy;

    // Ends the shape being drawn and reports it when it has enough points.
    void finish();
    // The panel's instructions, one a line.
    [[nodiscard]] static std::string helpText();

    void doMouseDown2(plat::TObject* sender);
    void doMouseUp2(plat::TObject* sender);
    void doMouseMove2(plat::TObject* sender);
    void doPaint2(plat::TObject* sender);
    void doKeyUp(plat::TObject* Sender, uint16_t& Key, plat::ui::TShiftState Shift);
};

} // namespace qv

#pragma once

#include "foundation/TqvObject.h"
#include "foundation/Tview.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace qv {

namespace plat::gfx {
class Bitmap;
}

class TBitOps;
class TcntBuf;
class TQVini;

// One node of the surface model: height, slope and bearing (radians, clockwise from grid north),
// curvature across the slope, and the normal (A, B, C) of the plane the height source used there.
// The bearing points up the slope, the way the ground faces away from: shading is darkest where
// it points north-west, so that maps are lit from the north-west.
struct pixRec {
    double z = 0;
    double slope = 0;
    double bearing = 0;
    double curve = 0;
    double A = 0;
    double B = 0;
    double C = 1;
    bool valid = false;
};

// One altitude colour band: heights min..max fade from mincolour to maxcolour.
struct bandrec {
    double min = 0;
    double max = 0;
    TColor mincolour = 0;
    TColor maxcolour = 0;
};

// The terrain surface renderer: paints altitude tints, slope shading, contours, catchment lines
// and ridges and valleys into a view's 24-bit bitmap. It knows no terrain files: it asks its
// owner for heights through onNeedZ (height only) and onNeedZplus (height, slope and bearing),
// which answer the point (pendingx, pendingy) in pendingz, pendingSlope and pendingBearing (the
// direction in which the ground falls, as the terrain sources give it; the model turns it up the
// slope). The
// height request of onNeedZplus must initialise a plane (TplaneMin) for the point, whose normal
// the model keeps for the contour pass.
//
// The model holds one node per pixel (per `resolution` pixels in the coarser mode) and is built
// once per view. It is refused, and nothing drawn, when it would take more than modelLimit bytes.
//
// Colours are 0x00BBGGRR values. The settings live in a settings section (see loadfromIni);
// every value read is clamped to the range its option page offers.
class Tslope : public TqvObject {
public:
    QV_CLASS_NAMES(Tslope, "r_slope")

    Tslope();
    ~Tslope() override;
    Tslope(const Tslope&) = delete;
    Tslope& operator=(const Tslope&) = delete;

    static constexpr std::size_t modelLimit = std::size_t{1} << 30;

    // The view of the current model (not owned).
    Tview* fview = nullptr;
    std::unique_ptr<TBitOps> bo;
    // The bitmap last drawn (the view's), not owned.
    plat::gfx::Bitmap* previewBm = nullptr;
    // The catchment line mask, made on first use.
    std::unique_ptr<plat::gfx::Bitmap> mono;
    int32_t wid = 0;
    int32_t hei = 0;
    ViewRec vr;
    double max = 0;
    double min = 0;
    std::unique_ptr<TcntBuf> cntBuf;
    // The model, column by column: node (i, j) at i * hei + j.
    std::vector<pixRec> curve;
    std::vector<bandrec> band;
    plat::TNotifyEvent onNeedZ;
    plat::TNotifyEvent onNeedZplus;
    double pendingx = 0;
    double pendingy = 0;
    double pendingz = 0;
    double pendingSlope = 0;
    double pendingBearing = 0;
    // Cleared by an onNeedZplus source that has no height at the point (a void in its grid): the
    // node is drawn as sea level with no shading, contours or traces.
    bool pendingValid = true;
    double maxslope = 0;
    double emphasisBear = 0.5;
    double emphasisSlope = 0.5;
    double emphasisTint = 100;
    bool withalt = true;
    bool withSlope = true;
    bool withSlopePlus = true;
    bool withContours = true;
    bool withDirection = true;
    bool withForce = false;
    bool withBackground = true;
    uint32_t altPercent = 30;
    uint32_t contourPercent = 35;
    uint32_t slopePercent = 30;
    uint32_t directionPercent = 12;
    uint32_t contourSpacing = 5;
    TColor contour = 0;
    // The shadow colour; 0 shades in grey.
    uint32_t slopeColour = 0;
    uint32_t mMinus100 = 0;
    uint32_t mMinus10 = 0;
    uint32_t mMinus0 = 0;
    uint32_t m0 = 0;
    uint32_t m150 = 0;
    uint32_t m300 = 0;
    uint32_t m450 = 0;
    uint32_t m1000 = 0;
    uint32_t m1500 = 0;
    uint32_t backColour = 0;
    uint32_t forcePercent = 60;
    double forceSpacingMM = 1;
    double forceMinSlope = 1;
    uint32_t forceLimit = 20;
    // Pixels per model node.
    int32_t resolution = 1;
    double curvatureRadius = 5;
    // Why the last setView built no model; empty when it did.
    std::string modelError;

    // The defaults of every setting, withBackground on, then the colour bands.
    void LoadDefault();
    // LoadDefault, then every key present in the section, each clamped to its page's range. The
    // section's lines of other keys are kept and written back by saveToIni when missing there.
    void loadfromIni(const TQVini& ini, const std::string& section);
    // Writes every stored key in its fixed order.
    void saveToIni(TQVini& ini, const std::string& section) const;
    void initcolours();

    // Builds the model for the view unless it was built for an equal one (the same view object,
    // centre, rotation, scale, box and metres per pixel); false when refused.
    bool setView(Tview& view);
    // Makes the next setView build the model again, for an owner whose height source changed.
    void resetModel();
    // The model's value at a world point (kind 0 curvature, 1 height, 2 slope, 3 bearing),
    // interpolated from the four nodes around it; 0 when none lies in the model.
    [[nodiscard]] double getValue(int32_t kind, double x, double y) const;
    [[nodiscard]] double Curvature(double x, double y) const { return getValue(0, x, y); }
    [[nodiscard]] double Altitude(double x, double y) const { return getValue(1, x, y); }
    [[nodiscard]] double Slope(double x, double y) const { return getValue(2, x, y); }
    [[nodiscard]] double Bearing(double x, double y) const { return getValue(3, x, y); }
    void getcolour(double height, uint8_t& r, uint8_t& g, uint8_t& b) const;

    void ApplyAltitude(plat::gfx::Bitmap& bm, uint32_t percent);
    // mode 1002 slope, 1003 slope and bearing, 1004 bearing only, 1005 catchment lines (only the
    // pixels white in `mask`).
    void ApplyShade(plat::gfx::Bitmap& bm, int32_t mode, const plat::gfx::Bitmap* mask,
                    uint32_t percent);
    void ApplyContours(plat::gfx::Bitmap& bm, uint32_t spacing, uint32_t percent);
    void ApplyDirection(plat::gfx::Bitmap& bm, uint32_t percent, double spacing);
    void ApplyRidges(plat::gfx::Bitmap& bm, uint32_t percent, double spacing);
    void ApplyTroughs(plat::gfx::Bitmap& bm, uint32_t percent, double spacing);
    // The whole picture into the view's bitmap. Both handlers must be assigned.
    void Draw(Tview& view);

    // The node (i, j) of the model; the caller keeps within wid x hei.
    [[nodiscard]] const pixRec& node(int32_t i, int32_t j) const {
        return curve[static_cast<std::size_t>(i) * static_cast<std::size_t>(hei) +
                     static_cast<std::size_t>(j)];
    }

private:
    std::vector<std::string> otherLines_;
    std::minstd_rand grain_;
    bool haveModel_ = false;
    double modelMp_ = 0;
    int32_t modelResolution_ = 1;

    [[nodiscard]] pixRec& at(int32_t i, int32_t j) {
        return curve[static_cast<std::size_t>(i) * static_cast<std::size_t>(hei) +
                     static_cast<std::size_t>(j)];
    }
    void askZ(double x, double y);
    void askZplus(double x, double y);
    void doApplyRidges(plat::gfx::Bitmap& bm, uint32_t percent, bool ridge, double spacing);
    // The seed grid of spacing a over the view's bounds, each seed jittered by a / 3 at the
    // angle x * y (+ extra); false stops the walk.
    template <class Visit> void forSeeds(double a, double extra, Visit visit);
    // The model's values at a pixel (interpolated in the coarser mode); false outside the model.
    bool sample(int32_t x, int32_t y, pixRec& out) const;
    void coarseContours(plat::gfx::Bitmap& bm, uint32_t spacing, uint32_t percent);
    [[nodiscard]] double shadeFactor(int32_t mode, const pixRec& n, double percent) const;
    void shadePixel(uint8_t* px, double f) const;
};

namespace r_slope {
// The one renderer holding the user's terrain rendering settings; null until ensure() or the
// system resources make it.
extern Tslope* slope;
// The renderer, made on first need.
Tslope& ensure();
// Frees it at the program's end.
void finalization();
} // namespace r_slope

} // namespace qv

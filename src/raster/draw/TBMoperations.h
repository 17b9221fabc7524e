#pragma once

#include "foundation/TqvObject.h"
#include "raster/draw/TcontrolPt.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class Tbm24;
class Tstretch;

// Rectifies an image from four control points into a north-up image with its georeference,
// turns an image about a fixed point keeping its georeference, and saves a bitmap with its
// georeference.
class TBMoperations : public TqvObject {
public:
    QV_CLASS_NAMES(TBMoperations, "r_utilityBm")

    // The most bytes of pixels an output bitmap may hold.
    static constexpr int64_t kMaxBitmapBytes = 0x7FFFFFFF;

    TBMoperations();
    ~TBMoperations() override;
    TBMoperations(const TBMoperations&) = delete;
    TBMoperations& operator=(const TBMoperations&) = delete;

    // The warper of the running rectification.
    std::unique_ptr<Tstretch> stretch;
    // Top-left, top-right, bottom-right and bottom-left of the image: world x, y and pixel
    // column xi and row yi from the image's top-left corner.
    TcontrolPt cp[4];

    // Warps the bitmap through the control points into a north-up image framed by 5 output
    // pixels on every side, at the larger of the two diagonals' metres per pixel, and saves it
    // with its georeference. False, drawing and saving nothing, when the control points give no
    // mapping (points that coincide, a scale of 0) or the output would be too large; otherwise
    // the result of the save.
    [[nodiscard]] bool fourcorners(Tbm24& bm, const std::string& filename);
    // Turns the bitmap by degrees about the world point (fixedx, fixedy), (x1, y1) being the world
    // position of its bottom-left corner, into a larger bitmap on white that holds it all; x1 and
    // y1 then place the new bitmap so that the fixed point stays where it was. False, changing
    // nothing, when the new size is 0 or too large.
    [[nodiscard]] bool RotateBitmap(Tbm24& bm, double degrees, double fixedx, double fixedy,
                                    double& x1, double& y1, double mp);
    // Writes the bitmap with (x1, y1) as the world position of its bottom-left corner.
    [[nodiscard]] bool saveas(Tbm24& bm, double x1, double y1, double mp,
                              const std::string& filename);
};

} // namespace qv

#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <memory>

namespace qv {

class TrawBitmap24;
class TtriangleTrans;
class Twic;

// Paints an image, scaled, turned and placed about a reference point, into a 24-bit bitmap pixel
// by pixel through two triangles, at an opacity. Each target pixel takes the colour of the
// source position its triangle maps it to, interpolated between the four source pixels about it;
// a target pixel whose source position lies outside the image keeps its colour.
//
// Source corners are numbered top-left, top-right, bottom-right, bottom-left; target pixels are
// y downwards.
class TbmTriangle : public TqvObject {
public:
    QV_CLASS_NAMES(TbmTriangle, "r_bmTriangle")

    TbmTriangle();
    ~TbmTriangle() override;
    TbmTriangle(const TbmTriangle&) = delete;
    TbmTriangle& operator=(const TbmTriangle&) = delete;

    std::unique_ptr<TtriangleTrans> tt;
    // The source box's corners in source pixels.
    TPoint c[4]{};
    // The target corners of the last DrawRotated, in the order of the source corners.
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0, x4 = 0, y4 = 0;
    bool isTopRight = true;
    int32_t opacity = 100;
    // Draws every other pixel only, in a checkerboard (quick redraws).
    bool draft = false;

    [[nodiscard]] Twic* wic() const { return fwic; }
    // Makes the reader the source (not owned), its whole image the source box, and decodes it.
    void setWic(Twic* value);

    // Places the source so that its pixel (bmx, bmy) lands on target pixel (centrex, centrey),
    // scaled so that the source width becomes `width` pixels and turned clockwise by
    // clockwiseRotation degrees.
    void DrawRotated(TrawBitmap24& target, int32_t centrex, int32_t centrey, int32_t bmx,
                     int32_t bmy, int32_t width, double clockwiseRotation);
    // The source box onto the quadrilateral of four target corners.
    void Draw(TrawBitmap24& target, int32_t ax1, int32_t ay1, int32_t ax2, int32_t ay2, int32_t ax3,
              int32_t ay3, int32_t ax4, int32_t ay4);
    void DrawTriangle(TrawBitmap24& target, int32_t ax1, int32_t ay1, int32_t ax2, int32_t ay2,
                      int32_t ax3, int32_t ay3);

private:
    void doPixel(plat::TObject* sender);

    Twic* fwic = nullptr;
    TrawBitmap24* bm24 = nullptr;
    uint8_t* pt0B = nullptr;
    int32_t rowLB = 0;
    int32_t targetHeight = 0;
};

} // namespace qv

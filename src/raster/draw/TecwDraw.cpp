/*
 * Turns boxes of ground, file pixels and screen pixels into one another and reads the file at the
 * resolution the target needs. Draw clips the view to the file, works out the file box behind each
 * screen band, has DrawToBMP fill tempbm with it and copies that to the view. DrawToBMP must call
 * prepareView before it reads rows with readLine. File and screen rows count downwards while
 * ground y grows upwards, so the vertical conversions start from the opposite edge.
 */
#include "raster/draw/TecwDraw.h"

#include "bitmap/Tbm24.h"
#include "bitmap/TbmSmooth.h"
#include "foundation/Tview.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"

#include <algorithm>

namespace qv {

TecwDraw::TecwDraw() : temp(std::make_unique<Tbm24>()) {}

TecwDraw::~TecwDraw() = default;

bool TecwDraw::DrawToBMP(TrawBitmap24& bitmap, int32_t targetWidth, TRect box,
                         int32_t targetHeight) {
    if (!isOpen() || targetWidth <= 0 || targetHeight <= 0 || box.right <= box.left ||
        box.bottom <= box.top || !bitmap.getPt())
        return false;
    const double x0 = box.left * fmperp + fx1;
    // The lower ground edge of the box: with fheight 1000, box.bottom 400, pixels of 2 and fy1 = 0
    // it is 1200.
    const double y0 = (fheight - box.bottom) * fmperp + fy1;
    // The ground size of one bitmap pixel.
    const double dmp = static_cast<double>(box.right - box.left) / targetWidth * fmperp;
    // A box 100 file pixels wide on 400 target pixels with fmperp 2 gives dmp = 0.5, which is
    // finer than the file. temp then becomes 400 * 0.5 / 2 = 100 wide, one column for each file
    // pixel.
    if (fmperp > dmp) {
        // Finer than the file: the box at the file's resolution, then enlarged smoothly.
        temp->setsize(plat::round32(targetWidth * dmp / fmperp),
                      plat::round32(targetHeight * dmp / fmperp));
        if (!temp->getPt() || !prepareView(targetWidth, targetHeight, x0, y0, dmp))
            return false;
        // Rows that the loop does not reach stay black instead of showing the previous picture.
        temp->fillBlack();
        for (int32_t r = 0; r < std::min(hei, temp->height()); ++r)
            (void)readLine(temp->rowPt(r), temp->width());
        if (!smooth)
            smooth = std::make_unique<TbmSmooth>();
        smooth->Draw(*bitmap.getBitmap(), TRect{0, 0, targetWidth, targetHeight},
                     *temp->getBitmap(), temp->width(), temp->height());
        return true;
    }
    if (!prepareView(targetWidth, targetHeight, x0, y0, dmp))
        return false;
    // The least of the three limits, so that no row pointer past the end of the bitmap is asked
    // for.
    const int32_t rows = std::min({hei, targetHeight, bitmap.height()});
    for (int32_t r = 0; r < rows; ++r)
        (void)readLine(bitmap.rowPt(r), std::min(targetWidth, bitmap.width()));
    return true;
}

bool TecwDraw::Draw(Tview& target) {
    // Written as a negation so that a NaN is turned away too; the overlap test below does the
    // same.
    if (!isOpen() || !(fmperp > 0))
        return false;
    const double left = std::max(target.leftx(), fx1);
    const double bottom = std::max(target.bottomy(), fy1);
    const double right = std::min(target.rightx(), fx2);
    const double top = std::min(target.topy(), fy2);
    if (!(left < right && bottom < top))
        return false;
    int32_t sx1 = 0;
    int32_t sy1 = 0;
    int32_t sx2 = 0;
    int32_t sy2 = 0;
    target.screenXY(left, top, sx1, sy1);
    target.screenXY(right, bottom, sx2, sy2);
    // An overlap that rounds to less than one screen pixel in either direction draws nothing.
    if (sx2 <= sx1 || sy2 <= sy1)
        return false;
    // The file pixels under a ground box.
    const auto fileBox = [this](double l, double t, double r, double b) {
        // Rows are measured down from the file's top edge: with fy2 = 1000 and pixels of 2, ground
        // y 900 is row 50.
        return TRect{plat::round32((l - fx1) / fmperp), plat::round32((fy2 - t) / fmperp),
                     plat::round32((r - fx1) / fmperp), plat::round32((fy2 - b) / fmperp)};
    };
    if (!tempbm)
        tempbm = std::make_unique<Tbm24>();
    const auto put = [&target, this](int32_t x, int32_t y) {
        if (target.fbm24) {
            if (plat::gfx::DC* dc = target.fbm24->getBMdc())
                tempbm->Draw(*dc, x, y);
        } else if (target.fbm) {
            plat::gfx::DC dc(target.fbm);
            tempbm->Draw(dc, x, y);
        } else if (target.canvas && target.canvas->handle()) {
            tempbm->Draw(*target.canvas->handle(), x, y);
        }
    };
    bool drawn = false;
    const int32_t width = sx2 - sx1;
    if (sy2 - sy1 <= kBandRows) {
        tempbm->setsize(width, sy2 - sy1);
        if (DrawToBMP(*tempbm, width, fileBox(left, top, right, bottom), sy2 - sy1)) {
            put(sx1, sy1);
            drawn = true;
        }
        return drawn;
    }
    // A view of 1200 rows is drawn in bands of 500, 500 and 200.
    for (int32_t y = sy1; y < sy2; y += kBandRows) {
        const int32_t rows = std::min(kBandRows, sy2 - y);
        double bl = 0;
        double bt = 0;
        double br = 0;
        double bb = 0;
        // The ground edges come from whole screen rows, so the lower edge of one band is the upper
        // edge of the next and their file boxes meet without a gap. A band that fails does not
        // stop the others.
        target.worldXY(bl, bt, sx1, y);
        target.worldXY(br, bb, sx2, y + rows);
        tempbm->setsize(width, rows);
        if (DrawToBMP(*tempbm, width, fileBox(bl, bt, br, bb), rows)) {
            put(sx1, y);
            drawn = true;
        }
    }
    return drawn;
}

} // namespace qv

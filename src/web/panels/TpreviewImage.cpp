/*
 * Shows one image file in a modal window, scaled to a box whose longer side is 500 units. load
 * reads the file and derives the box and the window size from the image's aspect, setFilename runs
 * the window only when that succeeded, and paint draws from the stored box. A file-level pointer
 * names the preview while it runs, so that other code can reach it.
 */
#include "web/panels/TpreviewImage.h"

#include "bitmap/Twic.h"
#include "controls/TQVbutton.h"
#include "foundation/Tos.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Without the global `os` object sizes are only rounded, not scaled.
int32_t gpx(double v) {
    return os ? os->gp(v) : static_cast<int32_t>(std::lround(v));
}

TpreviewImage* shown = nullptr;

// The file name cut at the front with "..." until it fits the width.
std::string fitted(plat::gfx::Canvas& c, const std::string& name, int32_t width) {
    if (c.textWidth(name) <= width)
        return name;
    std::string s = name;
    // Each pass drops one whole character. The result can still exceed a very small width, since
    // the dots stay.
    while (s.size() > 1 && c.textWidth("..." + s) > width) {
        s.erase(0, 1);
        // Never cut a UTF-8 sequence in two.
        while (!s.empty() && (static_cast<unsigned char>(s[0]) & 0xC0) == 0x80)
            s.erase(0, 1);
    }
    return "..." + s;
}

} // namespace

TpreviewImage::TpreviewImage(plat::ui::TComponent* aowner) : TmodalControl(aowner) {
    withClose = true;
    if (okbut)
        okbut->setVisible(false);
    if (cancelBut)
        cancelBut->setVisible(false);
}

TpreviewImage::~TpreviewImage() {
    // Also covers an exception out of execute, which skips the reset in setFilename.
    if (shown == this)
        shown = nullptr;
}

bool TpreviewImage::load(const std::string& file) {
    fname = file;
    auto bm = std::make_unique<plat::gfx::Bitmap>();
    if (!r_wic::BMload(*bm, file) || bm->width() <= 0 || bm->height() <= 0) {
        // The previous image goes too, so a later paint shows just the new name.
        image.reset();
        return false;
    }
    image = std::move(bm);
    const double w = image->width();
    const double h = image->height();
    int32_t bw = 500;
    int32_t bh = 500;
    // The shorter side follows the aspect: 1000 x 250 pixels gives 500 x 125, and a square image
    // takes the else branch with 500 x 500.
    if (w > h)
        bh = static_cast<int32_t>(std::nearbyint(500 * h / w));
    else
        bw = static_cast<int32_t>(std::nearbyint(500 * w / h));
    box = {gpx(1), gpx(20), gpx(1) + gpx(bw), gpx(20) + gpx(bh)};
    setBounds(left(), top(), box.right + 1, box.bottom + 1);
    return true;
}

void TpreviewImage::setFilename(const std::string& file) {
    if (!load(file))
        return;
    shown = this;
    (void)execute(500, 400);
    shown = nullptr;
}

void TpreviewImage::paint() {
    TmodalControl::paint();
    plat::gfx::Canvas& c = canvas();
    if (image) {
        // Fitted into the box with its aspect kept (the box already has the image's aspect).
        const double sx = static_cast<double>(box.width()) / image->width();
        const double sy = static_cast<double>(box.height()) / image->height();
        // The smaller factor keeps both sides inside the box when rounding made the two differ
        // slightly.
        const double s = std::min(sx, sy);
        const int32_t w = static_cast<int32_t>(std::nearbyint(image->width() * s));
        const int32_t h = static_cast<int32_t>(std::nearbyint(image->height() * s));
        c.stretchDraw({box.left, box.top, box.left + w, box.top + h}, *image);
    }
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    // Leaves 4 units free at the left and 20 at the right; the text is centred in the 20-unit
    // strip above the box.
    const std::string shown_ = fitted(c, fname, width() - gpx(24));
    c.textOut(gpx(4), gpx(10) - c.textHeight(shown_) / 2, shown_);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

namespace r_wicPreview {

void previewImage(const std::string& file) {
    // A local object is enough, because setFilename returns only after the modal run has ended.
    TpreviewImage preview;
    preview.setFilename(file);
}

TpreviewImage* shownPreview() {
    return shown;
}

} // namespace r_wicPreview

} // namespace qv

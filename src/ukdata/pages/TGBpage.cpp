/*
 * Holds the geometry, picture, text style and links that the data pages share. A page calls
 * loadPicture while laying itself out, then paints by calling paintBackground first and outline
 * afterwards, with toPage turning grid metres into pixels. The helpers work on one shared canvas:
 * they put the solid brush back but leave font name and size changed, so a caller sets the font
 * before its own text. Scaling, translation and fonts come from os, with plain fallbacks when it
 * is null.
 */
#include "ukdata/pages/TGBpage.h"

#include "controls/ThyperLink.h"
#include "controls/TwordWrapLite.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/ImageCodec.h"

#include <algorithm>
#include <cmath>

namespace qv {

TGBpage::TGBpage(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    // The common size: the 520 rows of the picture are not scaled.
    setBounds(0, 0, gp(800), gp(60) + 520);
}

TGBpage::~TGBpage() = default;

int32_t TGBpage::gp(double pixels) {
    // Without os the value is cut, not rounded: 7.9 gives 7.
    return os ? os->gp(pixels) : static_cast<int32_t>(pixels);
}

std::string TGBpage::wd(const std::string& term) {
    return os ? os->wd("gb", term) : term;
}

bool TGBpage::loadPicture() {
    // A failed load leaves bm null, so the next call searches the folders again.
    if (bm)
        return true;
    if (!os)
        return false;
    for (const std::string& dir : {os->resourcedir, os->fbasedir}) {
        // Also protects the dir.back() call below, which is undefined on an empty string.
        if (dir.empty())
            continue;
        // Each try reads into its own bitmap, so bm is set only after a complete load.
        auto picture = std::make_unique<plat::gfx::Bitmap>();
        if (plat::gfx::loadImage(dir + (dir.back() == '/' ? "" : "/") + "gb.jpg", *picture)) {
            bm = std::move(picture);
            invalidate();
            return true;
        }
    }
    return false;
}

int32_t TGBpage::pictureLeft() const {
    // Keeps 10 pixels free on the right: a page 800 wide with a picture 300 wide gives 490, and
    // without a picture 790.
    return bm ? width() - bm->width() - 10 : width() - 10;
}

void TGBpage::toPage(double x, double y, int32_t& px, int32_t& py) const {
    const int32_t h = bm ? bm->height() : 0;
    px = pictureLeft() + static_cast<int32_t>(std::nearbyint(x / kMetresPerPixel));
    // Grid y grows upwards and page y downwards. With a picture 520 high, y = 0 lands on 530, its
    // lower edge, and y = 1300000 on 10, its top.
    py = pictureTop() + h - static_cast<int32_t>(std::nearbyint(y / kMetresPerPixel));
}

TRect TGBpage::boxOnPicture(double x1, double y1, double x2, double y2) const {
    TRect r;
    // The larger y is the northern edge and so becomes the top; passing the corners in another
    // order would turn the rectangle upside down.
    toPage(x1, y2, r.left, r.top);
    toPage(x2, y1, r.right, r.bottom);
    return r;
}

void TGBpage::paintBackground() {
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(dlgColour);
    c.fillRect({0, 0, width(), height()});
    if (bm)
        c.draw(pictureLeft(), pictureTop(), *bm);
}

void TGBpage::outline(double x1, double y1, double x2, double y2, int32_t ink, int32_t penWidth) {
    plat::gfx::Canvas& c = canvas();
    const TRect r = boxOnPicture(x1, y1, x2, y2);
    c.pen().setColor(ink);
    c.pen().setWidth(penWidth);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    // One pixel is added at the left and top, so a tile too small for the scale, whose corners
    // fall on the same pixel, still has some extent.
    c.rectangle(r.left - 1, r.top - 1, r.right, r.bottom);
    c.pen().setWidth(1);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

std::unique_ptr<TwordWrapLite> TGBpage::makeHelp() {
    auto ww = std::make_unique<TwordWrapLite>();
    // The pointer is kept by the text object, so the object must not outlive the page.
    ww->canvas = &canvas();
    ww->paraSpace = gp(7);
    return ww;
}

void TGBpage::setHelp(TwordWrapLite& ww, const std::string& text, int32_t width, int32_t ink) {
    plat::gfx::Canvas& c = canvas();
    c.font().setName(os && !os->fontname().empty() ? os->fontname() : std::string("Arial"));
    c.font().setSize(10);
    c.font().setColor(ink);
    ww.fontColour = ink;
    // A very narrow page can make the caller's width zero or negative; at least 1 is passed on.
    // Callers read fheight straight after this call, so font and width are set before the text.
    ww.fwidth = std::max(width, 1);
    ww.setvalue(text);
}

ThyperLink* TGBpage::makeLink() {
    auto* lab = new ThyperLink(this);
    lab->setParent(this);
    lab->onLink = {this, &TGBpage::doLink};
    return lab;
}

void TGBpage::nameBelow(const plat::ui::TControl* c, const std::string& fileName, int32_t widthLeft,
                        int32_t ink) {
    if (!c || fileName.empty())
        return;
    plat::gfx::Canvas& cv = canvas();
    cv.font().setName(os && !os->fontname().empty() ? os->fontname() : std::string("Arial"));
    cv.font().setSize(os ? os->fontsize() : 9);
    cv.font().setColor(ink);
    cv.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    cv.textOut(c->left(), c->top() + c->height() + gp(2),
               Tos::shortenedFilename(cv, std::max(widthLeft, 1), fileName));
    cv.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    cv.font().setColor(0);
}

void TGBpage::doLink(plat::TObject* sender) {
    // Other kinds of sender give a null cast and are ignored.
    if (auto* lab = dynamic_cast<ThyperLink*>(sender); lab && os)
        os->gotoWeb(lab->faddress);
}

} // namespace qv

/*
 * Two shapefile choosers, a help text and a link share this page with a picture, on which each
 * chosen file's extent is outlined. A choice goes to the library's setter, then the extents are
 * read again from the library's own file names and a repaint is asked for. doResize sets the
 * dividing position that paint measures by.
 */
#include "ukdata/pages/TGBwoodpage.h"

#include "controls/TfileButton.h"
#include "controls/ThyperLink.h"
#include "controls/TwordWrapLite.h"
#include "formats/r_vectors.h"
#include "ukdata/TprojectionBase.h"
#include "ukdata/TukData.h"

#include <algorithm>
#include <bitset>

namespace qv {

namespace {

constexpr const char* kForestrySite = "https://data-forestry.opendata.arcgis.com/";

constexpr const char* kHelp =
    "The Forestry Commission produces data in the form of ESRI Shape files describing the "
    "\"National Forestry Inventory\" for Great Britain. It also produces data on forestry roads. "
    "This data can be downloaded for free from the Forestry Commission web site. Note that where "
    "you use this data you must display the message \"Contains Forestry Commission information "
    "licensed under the Open Government License v3.0.\"";

TopenFileButton* shapeButton(TGBwoodpage* page, const std::string& caption) {
    std::bitset<256> types;
    types.set(6);
    auto* b = new TopenFileButton(page, types, 6, "woodland");
    b->setParent(page);
    b->withclear = true;
    b->setCaption(caption);
    // Both buttons report to the same handler, which tells them apart by the sender.
    b->onResult = {page, &TGBwoodpage::doClick};
    return b;
}

// The header box of a shapefile, or zeros.
void readBox(const std::string& file, double& x1, double& y1, double& x2, double& y2) {
    x1 = y1 = x2 = y2 = 0;
    // The box is zeroed again after a failed read, so that no half-read values reach paint.
    if (!file.empty() && !r_formats::GetShpBounds(file, x1, y1, x2, y2))
        x1 = y1 = x2 = y2 = 0;
}

} // namespace

TGBwoodpage::TGBwoodpage(plat::ui::TComponent* aowner) : TGBpage(aowner) {
    inventBut = shapeButton(this, wd("Choose National Forestry Inventory file (*.shp)"));
    trackBut = shapeButton(this, wd("Choose file containing forest roads (*.shp)"));
    ww = makeHelp();
    lab = makeLink();
    lab->setAddress(kForestrySite);
    updateBounds();
    // Hooked up last, because doResize uses the buttons, the help text and the link without a null
    // check.
    onResize = {this, &TGBwoodpage::doResize};
}

TGBwoodpage::~TGBwoodpage() {
    // Unhooked before ww is destroyed, since doResize would still use it.
    onResize = {};
}

void TGBwoodpage::updateBounds() {
    // Zeroed before the projection test, so that old outlines do not outlast the library.
    fx1 = fy1 = fx2 = fy2 = 0;
    rx1 = ry1 = rx2 = ry2 = 0;
    if (!projection)
        return;
    const TukData& uk = projection->getUk();
    readBox(uk.fForest, fx1, fy1, fx2, fy2);
    readBox(uk.fForestRoads, rx1, ry1, rx2, ry2);
}

void TGBwoodpage::doClick(plat::TObject* sender) {
    if (sender == inventBut && projection) {
        projection->getUk().setForest(inventBut->fname);
    } else if (sender == trackBut && projection) {
        projection->getUk().setForestRoads(trackBut->fname);
    } else {
        return;
    }
    updateBounds();
    invalidate();
}

void TGBwoodpage::doResize(plat::TObject*) {
    (void)loadPicture();
    xdivide = pictureLeft();
    // With gp at one to one, the buttons stand at 4 and 48, the help at 73 and the link at 102
    // plus the help's height; setHelp therefore comes before the link is placed.
    inventBut->setBounds(gp(4), gp(4), inventBut->width(), gp(20));
    trackBut->setBounds(gp(4), inventBut->top() + gp(44), trackBut->width(), gp(20));
    setHelp(*ww, kHelp, xdivide - gp(40));
    lab->setBounds(gp(10), trackBut->top() + gp(54) + ww->fheight, lab->width(), lab->height());
}

void TGBwoodpage::paint() {
    paintBackground();
    // A zeroed box has equal sides and fails this test, so a missing file draws no outline.
    if (fx1 < fx2)
        outline(fx1, fy1, fx2, fy2, 32768, 2);
    if (rx1 < rx2)
        outline(rx1, ry1, rx2, ry2, 255, 2);
    if (projection) {
        const TukData& uk = projection->getUk();
        nameBelow(inventBut, uk.fForest, xdivide - gp(8), 32768);
        nameBelow(trackBut, uk.fForestRoads, xdivide - gp(8), 255);
    }
    setHelp(*ww, kHelp, xdivide - gp(40));
    ww->draw(gp(10), trackBut->top() + gp(25));
}

} // namespace qv

/*
 * Runs the panel page for three ready-made tile sets, where fformat decides captions, links, help
 * and layout. The controls are built once; setFormat swaps their texts, doResize measures the help
 * and places the controls, and paint draws the texts at positions read back from those controls. A
 * folder click goes through r_basemap2 and also updates or drops what the projection's TukData
 * holds, so that the next paint outlines tiles from the new place. Without a projection the page
 * still shows its texts and folder but outlines no tiles.
 */
#include "ukdata/pages/TGBextraPage.h"

#include "controls/ThyperLink.h"
#include "controls/TpickButtons.h"
#include "controls/TwordWrapLite.h"
#include "foundation/Tos.h"
#include "platform/gfx/Canvas.h"
#include "ukdata/TprojectionBase.h"
#include "ukdata/TukData.h"
#include "ukdata/r_UKpage.h"
#include "ukdata/r_basemap2.h"
#include "ukdata/r_vecDir.h"
#include "web/r_webRoots.h"

namespace qv {

namespace {

constexpr const char* kExtraHelp =
    "The Ordnance Survey \"OS Open Map - Local\" data set is available for free from the "
    "Ordnance Survey \"Open Data\" web site. Note that where you use this data you must display "
    "the message \"Contains Ordnance Survey data Crown copyright and database right [year]\"";
constexpr const char* kWaterHelp =
    "The water bodies are derived from the Ordnance Survey \"OS Open Map - Local\" dataset. Note "
    "that where you use this data you must display the message \"Contains Ordnance Survey data "
    "Crown copyright and database right [year]\"";
constexpr const char* kNiHelp =
    "The Northern Ireland basemap data set is available for free from the Quorvane web site. "
    "Note that these tiles are derived from Ordnance Survey Northern Irelend Open Data sets. "
    "Where you use this data you must display the message \"Contains public sector information "
    "licensed under the terms of the Open Government Licence v3.0.\"";
constexpr const char* kExtraHelp1 =
    "Earlier versions of OS Open Data included some features that are not included in the "
    "current OS Open data but which can be used to enhance OS Open Map. These \"extras\" can be "
    "downloaded frm the Quorvane web site. Where you use this data you must display the message "
    "\"Contains Ordnance Survey data Crown copyright and database right [year]\"";

// Both buttons report to the same doClick, which tells them apart by comparing the sender with
// dirBut and zipBut.
r_pick::TopenDirButton* folderButton(TGBextraPage* page, int32_t type, bool withClear) {
    auto* b = new r_pick::TopenDirButton(page, type, "openmap");
    b->setParent(page);
    b->withclear = withClear;
    b->onResult = {page, &TGBextraPage::doClick};
    return b;
}

} // namespace

TGBextraPage::TGBextraPage(plat::ui::TComponent* aowner) : TGBpage(aowner) {
    dirBut = folderButton(this, 1, true);
    zipBut = folderButton(this, 25, false);
    ww = makeHelp();
    ww1 = makeHelp();
    lab = makeLink();
    lab->setAddress("https://osdatahub.os.uk/opendatadownload/products.html");
    lab1 = makeLink();
    // setFormat uses both buttons and lab1 without a null check, so it has to run after they are
    // made.
    setFormat(14);
    onResize = {this, &TGBextraPage::doResize};
}

TGBextraPage::~TGBextraPage() {
    // Unhooked first, so that a resize raised while the base classes are torn down cannot call
    // doResize on members that are already gone.
    onResize = {};
}

void TGBextraPage::setFormat(int32_t value) {
    // Only 14, 15 and 23 are kept; another value, say 13, falls back to 14, so the later tests on
    // fformat need no error case.
    fformat = value == 15 || value == 23 ? value : 14;
    switch (fformat) {
    // zipBut gets no caption here because doResize hides it for this format.
    case 15:
        dirBut->setCaption(wd("Change directory for water bodies files (*.dra)"));
        lab1->setAddress(r_webRoots::programSite() + "data/water.htm");
        break;
    case 23:
        dirBut->setCaption(wd("Change directory for Northern Ireland basemap tiles (*.tif)"));
        zipBut->setCaption(wd("Import directory of zipped basemap tiles (*.zip)"));
        lab1->setAddress(r_UKpage::niTilesUrl());
        break;
    default:
        dirBut->setCaption(wd("Change directory for OS Open Map extra features (*.dra)"));
        zipBut->setCaption(wd("Import directory of zipped OS Open Map extra features (*.zip)"));
        lab1->setAddress(r_webRoots::programSite() + "data/extras.htm");
        break;
    }
    invalidate();
}

std::string TGBextraPage::helpText() const {
    return fformat == 15 ? kWaterHelp : fformat == 23 ? kNiHelp : kExtraHelp;
}

std::string TGBextraPage::folder() const {
    // The extras folder is asked of the library itself when there is one. It may be empty, and
    // then nameBelow writes nothing under the button.
    if (fformat == 14 && projection)
        return projection->getUk().extraDir();
    return r_basemap2::UKdataDir(fformat);
}

void TGBextraPage::importExtra(const std::string& source) {
    if (projection)
        (void)r_UKpage::importExtra(projection->getUk(), fformat, source);
}

void TGBextraPage::doClick(plat::TObject* sender) {
    // The library is told first and the folder is stored for the format afterwards. For the water
    // bodies the cached set is only dropped; paint fetches it again with getWater, by which time
    // the new folder has been stored.
    if (sender == dirBut) {
        if (projection) {
            TukData& uk = projection->getUk();
            if (fformat == 14)
                uk.setExtra(dirBut->getpath());
            else if (fformat == 15)
                uk.fwaterVd.reset();
            else
                uk.setNi(dirBut->getpath());
        }
        // Outside the projection test, so the choice is kept even when no library is attached.
        r_basemap2::setUKdataDir(fformat, dirBut->getpath());
    } else if (sender == zipBut) {
        importExtra(zipBut->getpath());
    } else {
        // An unknown sender changes nothing and needs no repaint.
        return;
    }
    invalidate();
}

void TGBextraPage::doResize(plat::TObject*) {
    if (fformat != 23) {
        (void)loadPicture();
        // The text column ends at the picture; when the picture cannot be loaded, pictureLeft
        // gives width() - 10, the same as the branch below.
        xdivide = pictureLeft();
    } else {
        xdivide = width() - 10;
        lab->setAddress("");
        lab->setCaption("");
    }
    dirBut->setBounds(gp(4), gp(4), dirBut->width(), gp(20));
    zipBut->setBounds(gp(4), dirBut->top() + gp(44), zipBut->width(), gp(20));
    zipBut->setVisible(fformat != 15);
    lab->setVisible(fformat == 14);
    // The same width is used by paint. If the two differed, the text would wrap differently from
    // the height measured here, and the links would sit wrongly.
    const int32_t w = xdivide - gp(40);
    // fheight is valid for this text and width only after setHelp, so each help text is set before
    // the link below it is placed: first ww, then lab, then ww1, then lab1.
    setHelp(*ww, helpText(), w);
    const int32_t wwTop = zipBut->top() + gp(44);
    lab->setBounds(gp(10), wwTop + ww->fheight + gp(8), lab->width(), lab->height());
    setHelp(*ww1, fformat == 14 ? kExtraHelp1 : "", w);
    const int32_t ww1Top = lab->top() + gp(30);
    lab1->setBounds(gp(10), ww1Top + ww1->fheight + gp(18), lab1->width(), lab1->height());
}

void TGBextraPage::paint() {
    paintBackground();
    // bm stays loaded after a visit to another format, so paintBackground has drawn it. The
    // rectangle covers it with the solid dialog-colour brush that paintBackground leaves behind.
    if (fformat == 23 && bm) {
        // The Northern Ireland page has no picture.
        canvas().fillRect({pictureLeft(), pictureTop(), width(), height()});
    }
    TvecDir* tiles = nullptr;
    if (projection && fformat != 23) {
        TukData& uk = projection->getUk();
        // An empty extras folder means there is nothing to outline, so getExtra is not called for
        // it.
        tiles = fformat == 14 ? (uk.extraDir().empty() ? nullptr : uk.getExtra()) : uk.getWater();
    }
    if (tiles)
        for (int32_t i = 0; i < tiles->count(); ++i)
            if (const TvecTile* t = tiles->getTile(i))
                outline(t->x1, t->y1, t->x2, t->y2, 255, 3);
    plat::gfx::Canvas& c = canvas();
    if (fformat == 23) {
        c.font().setName(os && !os->fontname().empty() ? os->fontname() : std::string("Arial"));
        c.font().setSize(os ? os->fontsize() : 9);
        c.font().setColor(0);
        // A clear brush keeps the letters from getting a filled box behind them; the solid style
        // is put back afterwards because the canvas is shared by all the drawing on the page.
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        const std::string above = wd("Download the tiles from:");
        c.textOut(lab1->left(), lab1->top() - c.textHeight(above) - gp(2), above);
        c.textOut(lab1->left(), lab1->top() + lab1->height() + gp(2), wd("Large download (1.3Gb)"));
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    }
    nameBelow(dirBut, folder(), xdivide - gp(8));
    // Set again before drawing, since nameBelow and the block above have changed the size and
    // colour of the shared canvas font.
    setHelp(*ww, helpText(), xdivide - gp(40));
    ww->draw(gp(10), dirBut->top() + gp(60));
    if (fformat == 14) {
        setHelp(*ww1, kExtraHelp1, xdivide - gp(40));
        ww1->draw(gp(10), lab->top() + gp(18));
    }
}

} // namespace qv

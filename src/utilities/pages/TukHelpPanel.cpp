/*
 * Shows users in the UK which of two map data sets they still lack, with a text and a download
 * link for each. reenter() works out the need flags and the height, doResize() places the links
 * from those flags, and paint() sets the texts relative to the links, so each stage depends on the
 * one before it. A click goes through doClick() to download(), which runs the transfer and, on
 * success, calls reenter() so that the flags are worked out afresh.
 */
#include "utilities/pages/TukHelpPanel.h"

#include "controls/ThyperLink.h"
#include "controls/TwordWrapLite.h"
#include "controls/r_edit.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/Report.h"
#include "ukdata/TprojectionBase.h"
#include "ukdata/TukData.h"
#include "ukdata/pages/TdownloadWindow.h"
#include "ukdata/r_UKpage.h"
#include "ukdata/r_basemap2.h"
#include "web/r_webRoots.h"

#include <algorithm>

namespace qv {

namespace {

int32_t gp(double pixels) {
    return os ? os->gp(pixels) : static_cast<int32_t>(pixels);
}

std::string uiFont() {
    return os && !os->fontname().empty() ? os->fontname() : std::string("Arial");
}

constexpr const char* kTitle = "For users in the UK";
constexpr const char* kTerrainText =
    "If you want to represent 3D data on your maps, such as slopes and contours we recommend that "
    "you download this free terrain data set (~160Mb download) derived from Ordnance Survey "
    "\"terrain 50\" data.";
constexpr const char* kZoomText =
    "We recommend that you download the \"Zoomstack\" dataset from the Ordnance Survey (~4Gb "
    "download) as it provides a quick, free, and easy way to supply a reasonable base map. Be "
    "sure to select the \"GeoPackage\" format.";
constexpr const char* kZoomAfter =
    "After downloading the file, unzip it then go to the \"Resources\" page and under \"UK "
    "basemap library\" select the GeoPackage file for \"OS Zoomstack\".";

} // namespace

TukHelpPanel::TukHelpPanel(plat::ui::TComponent* aowner)
    : TQVcontrol(aowner), wwT(std::make_unique<TwordWrapLite>()),
      wwZ(std::make_unique<TwordWrapLite>()), wwZ2(std::make_unique<TwordWrapLite>()) {
    // The size is set before onResize is connected, because doResize() dereferences both links and
    // the wrappers. reenter() comes last for the same reason.
    setBounds(0, 0, gp(500), gp(300));
    terrainLink = new ThyperLink(this);
    terrainLink->setParent(this);
    terrainLink->setCaption("Download GB terrain data");
    terrainLink->faddress = r_UKpage::gbTerrainUrl();
    terrainLink->onLink = {this, &TukHelpPanel::doClick};
    zoomLink = new ThyperLink(this);
    zoomLink->setParent(this);
    zoomLink->setCaption("Download Ordnance Survey \"Zoomstack\" GB base data");
    zoomLink->faddress = r_webRoots::osDownloads() + "downloads/open/OpenZoomstack";
    zoomLink->onLink = {this, &TukHelpPanel::doClick};
    for (TwordWrapLite* ww : {wwT.get(), wwZ.get(), wwZ2.get()})
        ww->canvas = &canvas();
    onResize = {this, &TukHelpPanel::doResize};
    reenter();
}

TukHelpPanel::~TukHelpPanel() {
    // The handler is bound to this object, so it is dropped before the members that doResize()
    // uses are destroyed.
    onResize = {};
}

void TukHelpPanel::reenter() {
    // At a scale of 1 the height is 120, plus 60 for terrain and 70 for Zoomstack, so 250 when
    // both are missing.
    int32_t h = gp(120);
    needTerrain = false;
    needZoomstack = false;
    if (os && os->isUK()) {
        needTerrain = !r_basemap2::UKdataPresent(13);
        if (needTerrain)
            h += gp(60);
        needZoomstack = !r_basemap2::UKdataPresent(17);
        if (needZoomstack)
            h += gp(70);
    }
    if (needTerrain || needZoomstack) {
        setBounds(left(), top(), width(), h);
        doResize(this);
    } else {
        setVisible(false);
    }
    invalidate();
}

bool TukHelpPanel::needtoshow() const {
    return os && os->isUK() && needTerrain && needZoomstack;
}

void TukHelpPanel::doClick(plat::TObject* sender) {
    if (sender == terrainLink)
        (void)download(r_UKpage::gbTerrainUrl(), "GBterrain.zip");
    else if (sender == zoomLink)
        (void)download(r_UKpage::zoomstackUrl(), "OS_Open_Zoomstack.zip");
}

bool TukHelpPanel::download(const std::string& url, const std::string& archiveName) {
    if (!projection)
        return false;
    // The window lives only for this call, so an onDownloadWindow hook must not keep the reference
    // it is given.
    TdownloadWindow progress(this);
    if (onDownloadWindow)
        onDownloadWindow(progress);
    if (!progress.run(projection->getUk(), url, archiveName, lastError)) {
        // A run that was stopped is reported as information, a run that failed otherwise as an
        // error.
        plat::report(progress.stopped ? plat::ReportKind::Info : plat::ReportKind::Error,
                     lastError);
        return false;
    }
    r_edit::done();
    if (onDone)
        onDone();
    reenter();
    return true;
}

void TukHelpPanel::doResize(plat::TObject*) {
    const int32_t a = gp(8);
    const int32_t w = std::max(width() - 2 * a, 1);
    // At a scale of 1 the terrain link sits at 48 + 30 = 78 and moves y on to 128, which puts the
    // Zoomstack link at 158. Without terrain the Zoomstack link takes 78 itself.
    int32_t y = gp(48);
    canvas().font().setName(uiFont());
    canvas().font().setSize(os ? os->fontsize() : 9);
    if (needTerrain) {
        wwT->fwidth = w;
        wwT->setvalue(kTerrainText);
        y += gp(30);
        terrainLink->setBounds(a, y, w, gp(16));
        terrainLink->setVisible(true);
        y += gp(50);
    } else {
        terrainLink->setVisible(false);
    }
    if (needZoomstack) {
        wwZ->fwidth = w;
        wwZ->setvalue(kZoomText);
        wwZ2->fwidth = w;
        wwZ2->setvalue(kZoomAfter);
        zoomLink->setBounds(a, y + gp(30), w, gp(16));
        zoomLink->setVisible(true);
    } else {
        zoomLink->setVisible(false);
    }
}

void TukHelpPanel::paint() {
    plat::gfx::Canvas& c = canvas();
    c.brush().setColor(dlgColour);
    c.fillRect({0, 0, width(), height()});
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setName(uiFont());
    c.font().setSize(12);
    c.font().setColor(0);
    c.textOut(gp(8), gp(8), kTitle);
    c.font().setSize(os ? os->fontsize() : 9);
    if (needTerrain) {
        // The text starts 48 above its link, in the room doResize() left for it: a link at 78 puts
        // it at 30, under the title at 8.
        wwT->setvalue(kTerrainText);
        wwT->draw(terrainLink->left(), terrainLink->top() - gp(48));
    }
    if (needZoomstack) {
        wwZ->setvalue(kZoomText);
        wwZ->draw(zoomLink->left(), zoomLink->top() - gp(48));
        wwZ2->setvalue(kZoomAfter);
        wwZ2->draw(zoomLink->left(), zoomLink->top() + gp(28));
    }
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv

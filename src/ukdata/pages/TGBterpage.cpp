/*
 * Runs the terrain page for two datasets, 13 for Great Britain and 24 for Northern Ireland. A
 * click hands a folder to TukData or starts the download; afterwards refresh collects the tile
 * boxes in g and greys what does not apply, and doResize reads dir again and lays the page out.
 * paint draws from that state and asks the library for the file count and limits. When the Great
 * Britain set is a single database, overDatabase is true and the folder controls are switched off.
 */
#include "ukdata/pages/TGBterpage.h"

#include "controls/TQVbutton.h"
#include "controls/ThyperLink.h"
#include "controls/TpickButtons.h"
#include "controls/TwordWrapLite.h"
#include "controls/r_edit.h"
#include "foundation/Tos.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/Report.h"
#include "terrain/TterSet.h"
#include "ukdata/TprojectionBase.h"
#include "ukdata/TukData.h"
#include "ukdata/pages/TdownloadWindow.h"
#include "ukdata/r_UKpage.h"
#include "ukdata/r_basemap2.h"
#include "web/r_webRoots.h"

#include <cstdio>

namespace qv {

namespace {

constexpr int32_t kGrey = 12632256;

constexpr const char* kGbHelp =
    "The Ordnance Survey \"Terrain 50\" dataset describes the 3D form of the landscape using "
    "spot heights on a 50m grid. This data has been converted to the Quorvane terrain format "
    "(*.ter) and can be downloaded for free from the Quorvane web site. Note that where you use "
    "this data you must display the message \"Contains Ordnance Survey data Crown copyright and "
    "database right [year]\"";

constexpr const char* kNiHelp =
    "The Ordnance Survey of Northern Ireland terrain dataset describes the 3D form of the "
    "landscape using spot heights on a 50m grid. This data has been converted to the Quorvane "
    "terrain format (*.ter) and can be downloaded for free from the Quorvane web site. Note that "
    "where you use this data you must display the message \"Contains public sector information "
    "licensed under the terms of the Open Government Licence v3.0.\"";

r_pick::TopenDirButton* folderButton(TGBterpage* page, int32_t type, const std::string& group,
                                     const std::string& caption, bool withClear) {
    auto* b = new r_pick::TopenDirButton(page, type, group);
    b->setParent(page);
    b->withclear = withClear;
    b->setCaption(caption);
    b->onResult = {page, &TGBterpage::doClick};
    return b;
}

std::string twoDecimals(double v) {
    // Without os the number shows six decimals, since std::to_string(1.5) gives "1.500000".
    return os ? os->DoubleToString(2, v) : std::to_string(v);
}

} // namespace

TGBterpage::TGBterpage(plat::ui::TComponent* aowner) : TGBpage(aowner) {
    downBut = new TQVbutton(this);
    downBut->setParent(this);
    downBut->setCaption(wd("Download and install single file (recommended)"));
    downBut->onClick = {this, &TGBterpage::doClick};
    dirBut =
        folderButton(this, 11, "terrain", wd("Change directory for terrain files (*.ter)"), true);
    ascBut = folderButton(this, 154, "terrain", wd("Import directory of ESRI Grid files (*.asc)"),
                          false);
    zascBut = folderButton(this, 25, "zipasc",
                           wd("Import directory of zipped ESRI Grid files (*.zip)"), false);
    ww = makeHelp();
    lab = makeLink();
    // Only a starting value: doResize reads the folder again for the dataset in use, and also sets
    // the help text and the link address.
    dir = r_basemap2::UKdataDir(13);
    onResize = {this, &TGBterpage::doResize};
}

TGBterpage::~TGBterpage() {
    // Unhooked first, so that a resize during teardown cannot reach members already destroyed.
    onResize = {};
}

void TGBterpage::setDataset(int32_t value) {
    // Anything but 24 is taken as 13, which lets the rest of the code test for either value alone.
    dataset = value == 24 ? 24 : 13;
    refresh();
    // Called by hand because a change of dataset moves and hides controls without the page
    // changing size. The sender is not used.
    doResize(this);
    invalidate();
}

bool TGBterpage::overDatabase() const {
    // Only the Great Britain set can count as a single database, so for Northern Ireland the
    // folder buttons stay enabled.
    if (dataset != 13 || !projection)
        return false;
    const TterSet* set = projection->getUk().getTer();
    return set && set->fIsSingle;
}

std::string TGBterpage::helpText() const {
    return dataset == 13 ? kGbHelp : kNiHelp;
}

void TGBterpage::refresh() {
    // Emptied before the tests below, so that boxes of an earlier set do not survive a switch to
    // Northern Ireland or to the single database.
    g.clear();
    const bool single = overDatabase();
    for (auto* b : {dirBut, ascBut, zascBut})
        b->setEnabled(!single);
    lab->setEnabled(!single);
    // A link does not grey itself when disabled.
    lab->font().setColor(single ? kGrey : 0xFF0000);
    lab->invalidate();
    // Boxes are copied out of the library's tiles, so paint can use g without touching the tiles
    // themselves; g goes stale until the next refresh.
    if (dataset == 13 && projection && !single)
        if (const TterSet* set = projection->getUk().getTer())
            for (const auto& t : set->tiles)
                g.push_back({t->x1, t->y1, t->x2, t->y2});
    invalidate();
}

void TGBterpage::doResize(plat::TObject*) {
    dir = r_basemap2::UKdataDir(dataset);
    // loadPicture would search again after each failure, so the flag limits this page to one try
    // and a missing picture does not cost a file search on every resize.
    if (dataset == 13 && !pictureTried_) {
        pictureTried_ = true;
        (void)loadPicture();
        // Runs with the first Great Britain layout, so the tile boxes and greyed controls are
        // right even if setDataset was never called.
        refresh();
    }
    if (dataset == 13) {
        downBut->setVisible(true);
        downBut->setBounds(gp(4), gp(4), downBut->width(), gp(20));
        // Lower than in the other branch, to leave room for the download button, the "Or..." and
        // the dividing line that paint puts at gp(80).
        dirBut->setBounds(gp(4), gp(84), dirBut->width(), gp(20));
    } else {
        downBut->setVisible(false);
        dirBut->setBounds(gp(4), gp(4), dirBut->width(), gp(20));
    }
    // The gap holds the text paint writes under dirBut. At a scale of 1 with dirBut at 84, five
    // lines of 16 start at 124 and end at 204, and ascBut begins at 214.
    ascBut->setBounds(gp(4), dirBut->top() + gp(130), ascBut->width(), gp(20));
    zascBut->setBounds(gp(4), ascBut->top() + gp(24), zascBut->width(), gp(20));
    // Not pictureLeft, because bm may be loaded while Northern Ireland is shown. For a page 800
    // wide and a picture 300 wide this gives 490 for Great Britain and 790 for Northern Ireland.
    xdivide = width() - 10 - (bm && dataset == 13 ? bm->width() : 0);
    // Comes before the link is placed, as its position is worked out from ww->fheight.
    setHelp(*ww, helpText(), xdivide - gp(40), overDatabase() ? kGrey : 0);
    lab->setAddress(dataset == 13 ? r_webRoots::programSite() + "data/terrain.htm"
                                  : r_UKpage::niTerrainUrl());
    // Northern Ireland gets gp(30) more, which makes room for the line "Download the tiles from:"
    // that paint writes just above the link.
    lab->setBounds(gp(10), zascBut->top() + gp(44) + ww->fheight + (dataset == 24 ? gp(30) : 0),
                   lab->width(), lab->height());
}

void TGBterpage::doClick(plat::TObject* sender) {
    // All actions work on the library, so without a projection every click is ignored.
    if (!projection)
        return;
    TukData& uk = projection->getUk();
    if (sender == downBut) {
        (void)download();
        // download does its own refresh and layout, so the steps at the end are skipped.
        return;
    }
    if (sender == dirBut) {
        // The two datasets have separate setters. dir is read back from r_basemap2 below and not
        // taken from the button.
        if (dataset == 24)
            uk.setNiTer(dirBut->getpath());
        else
            uk.setTer(dirBut->getpath());
    } else if (sender == ascBut) {
        (void)r_UKpage::importASC(uk, dataset, ascBut->getpath());
    } else if (sender == zascBut) {
        (void)r_UKpage::importZippedASC(uk, dataset, zascBut->getpath());
    } else {
        return;
    }
    dir = r_basemap2::UKdataDir(dataset);
    // The new set is read before the layout, because doResize picks the help colour from
    // overDatabase.
    refresh();
    doResize(this);
}

bool TGBterpage::download() {
    if (!projection)
        return false;
    TdownloadWindow progress(this);
    // Lets an outside caller get hold of the window before run starts; the window is a local
    // object, so the reference must not be kept after download returns.
    if (onDownloadWindow)
        onDownloadWindow(progress);
    if (!progress.run(projection->getUk(), r_UKpage::gbTerrainUrl(), "GBterrain.zip", lastError)) {
        // run also returns false when the user stops it, and that is reported as information
        // rather than as an error.
        plat::report(progress.stopped ? plat::ReportKind::Info : plat::ReportKind::Error,
                     lastError);
        refresh();
        return false;
    }
    // Reached only after a successful run. onDone is called before refresh, so the page then shows
    // whatever the callback has changed in the library.
    r_edit::done();
    if (onDone)
        onDone();
    refresh();
    doResize(this);
    return true;
}

void TGBterpage::paint() {
    paintBackground();
    // The picture may still be loaded from showing Great Britain, and paintBackground draws it
    // whenever bm is set.
    if (dataset != 13 && bm) {
        // The Northern Ireland page has no picture: cover it.
        canvas().fillRect({pictureLeft(), pictureTop(), width(), height()});
    }
    if (dataset == 13)
        for (const Tbox& b : g)
            outline(b.x1, b.y1, b.x2, b.y2, 255, 1);
    plat::gfx::Canvas& c = canvas();
    const bool single = overDatabase();
    c.font().setName(os && !os->fontname().empty() ? os->fontname() : std::string("Arial"));
    const int32_t size = os ? os->fontsize() : 9;
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    if (dataset == 13) {
        c.pen().setColor(0);
        c.moveTo(gp(4), gp(80));
        c.lineTo(xdivide - gp(4), gp(80));
        // Double size is for "Or..." alone. It is set before textHeight is called, because the
        // text is placed by its height to end 4 pixels above the line.
        c.font().setSize(size * 2);
        c.font().setColor(single ? kGrey : 0);
        const std::string orText = wd("Or...");
        c.textOut(gp(4), gp(80) - 4 - c.textHeight(orText), orText);
    } else {
        c.font().setSize(size);
        c.font().setColor(0);
        const std::string cap = wd("Download the tiles from:");
        c.textOut(lab->left(), lab->top() - c.textHeight(cap) - gp(2), cap);
    }
    // Back to normal size and black before the counts and limits are written.
    c.font().setSize(size);
    c.font().setColor(0);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    const TterSet* set = nullptr;
    // Fetched afresh for each paint and possibly null, in which case no name, count or limits are
    // shown.
    if (projection)
        set = dataset == 13 ? projection->getUk().getTer() : projection->getUk().getNiTer();
    if (set) {
        if (single) {
            // The single database has no folder to show, so its own name goes under the download
            // button instead.
            nameBelow(downBut, r_basemap2::terrainDatabase(), xdivide - gp(8));
        } else {
            nameBelow(dirBut, dir, xdivide - gp(8));
            // nameBelow puts the solid brush back, so it has to be cleared again for the lines
            // that follow.
            c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
            const auto n = set->files.size();
            // One file has a phrase of its own for translation; other counts put the number in
            // front, so 0 gives "0 files found".
            const std::string count =
                n == 1 ? (os ? os->wd("general", "1 file found") : std::string("1 file found"))
                       : std::to_string(n) + " " +
                             (os ? os->wd("general", "files found") : std::string("files found"));
            const std::string lines[] = {
                count, "min x: " + twoDecimals(set->x1), "min y: " + twoDecimals(set->y1),
                "max x: " + twoDecimals(set->x2), "max y: " + twoDecimals(set->y2)};
            // Starts gp(20) below the button to stay clear of the folder name that nameBelow wrote
            // there. The five steps of gp(16) have to fit above ascBut, so a further line needs a
            // larger gap in doResize.
            int32_t y = dirBut->top() + dirBut->height() + gp(20);
            for (const std::string& line : lines) {
                c.textOut(dirBut->left(), y, line);
                y += gp(16);
            }
            c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        }
    }
    // Uses the same text and width as doResize, so the link placed there stays below the help
    // text.
    setHelp(*ww, helpText(), xdivide - gp(40), single ? kGrey : 0);
    ww->draw(gp(10), zascBut->top() + zascBut->height() + gp(10));
}

} // namespace qv

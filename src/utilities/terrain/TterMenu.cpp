// The menu of the terrain utilities and the routing of its clicks and of the options panel.

#include "controls/TQVbutton.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TmenuItem3.h"
#include "controls/TsideBar.h"
#include "controls/TsidePage.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/TgobArray.h"
#include "terrain/TTer.h"
#include "terrain/Ttri.h"
#include "terrain/panels/TslopeOptions.h"
#include "ukdata/TprojectionBase.h"
#include "ukdata/TukData.h"
#include "utilities/terrain/TextentPanel.h"
#include "utilities/terrain/TterOptions.h"
#include "utilities/terrain/TterPanel.h"
#include "view/TviewPanel.h"
#include "view/TviewScroll.h"
#include "view/r_viewEx.h"

#include <filesystem>

namespace qv::r_utility {

namespace {

// File type codes, used as bit positions in a pick request; kXyz is also compared with the type
// that os finds for a file.
constexpr int32_t kTer = 11, kAsc = 154, kCsvFile = 27, kXyz = 61, kDra = 1, kShp = 6,
                  kHgtFolder = 79;

std::string menuWord(const std::string& term) {
    return word("utility", term);
}

std::string withoutExtension(const std::string& f) {
    // Drops the last extension only: heights.v2.csv becomes heights.v2.
    return std::filesystem::path(f).replace_extension().string();
}

} // namespace

// Asks for files or a folder through onPickFile when it is set, else through a Tpick placed at fx,
// fy. An empty result means that nothing was chosen, and callers stop on it. The types list must
// not be empty for a folder, since its first entry is read.
std::vector<std::string> TterPanel::pick(TterPick::Kind kind, std::initializer_list<int32_t> types,
                                         const std::string& group, const std::string& title,
                                         const std::string& proposed) {
    TterPick request;
    request.kind = kind;
    for (const int32_t t : types)
        request.types.set(static_cast<size_t>(t));
    request.group = group;
    request.title = title;
    request.proposed = proposed;
    if (onPickFile)
        return onPickFile(request);
    Tpick picker;
    std::vector<std::string> out;
    switch (kind) {
    case TterPick::folder:
        if (picker.chooseDir(fx, fy, *types.begin(), group))
            out.push_back(picker.getPath());
        break;
    case TterPick::save:
        picker.setFname(proposed);
        if (picker.Save(fx, fy, request.types, group))
            out.push_back(picker.getFname());
        break;
    case TterPick::openMany:
        picker.multiselect = true;
        if (picker.Open(fx, fy, request.types, group)) {
            // The picker lists names without their folder, so each is joined to the picked path.
            // When the list is empty, the single file name stands in for it.
            for (const std::string& f : picker.ffiles)
                out.push_back((std::filesystem::path(picker.getPath()) / f).string());
            if (out.empty())
                out.push_back(picker.getFname());
        }
        break;
    case TterPick::open:
        if (picker.Open(fx, fy, request.types, group))
            out.push_back(picker.getFname());
        break;
    }
    return out;
}

// Builds the menu from nothing, so it can be called again without doubling entries. The item ids
// given here are what menuClick later switches on.
void TterPanel::reenter() {
    clear();
    struct Entry {
        int32_t id;
        const char* caption;
        const char* help;
        const char* gbHint;
        const char* terHint;
    };
    const Entry entries[] = {
        {itemAsc, "Import ESRI ASC grid file or files", "utilities-3d|import", nullptr, nullptr},
        {itemSpot, "Import spot heights", "utilities-3d|spot", nullptr, nullptr},
        {itemFromContours, "Import from contours", nullptr, nullptr, nullptr},
        {itemSrtm, "Make extract from directory of SRTM *.hgt files", nullptr, nullptr, nullptr},
        {itemExtract, "Make extract", "utilities-3d|extract", "utilities-3d|extractgb",
         "utilities-3d|extractter"},
        {itemContours, "Generate contours", "utilities-3d|contours", "utilities-3d|contoursgb",
         "utilities-3d|contourster"},
        {itemBitmap, "Generate bitmap", "utilities-3d|bitmap", "utilities-3d|bitmapgb",
         "utilities-3d|bitmapter"},
        {itemTerraform, "Terraform bitmap", "utilities-3d|terraform", "utilities-3d|terraformgb",
         "utilities-3d|terraformter"},
    };
    for (const Entry& e : entries) {
        Tsidemenuitem* it = add(menuWord(e.caption), e.id);
        if (e.help)
            it->helpString = e.help;
        if (e.id == itemFromContours)
            it->endOfGroup = true;
        if (ukPresent && e.gbHint && it->menu) {
            // The GB entry has the same id, itemGB, under each parent, so menuClick needs the
            // parent's id in ftopid to know the job. The TER entry repeats the parent's id.
            it->menu->add(menuWord("from GB 3D terrain base data"), itemGB)->hint = e.gbHint;
            it->menu->add(menuWord("from TER file"), e.id)->hint = e.terHint;
        }
    }
    // The height follows from the entries, so it is set after they have been added.
    setHeight(naturalHeight());
    if (popOut)
        popOut->onClose = {this, &TterPanel::doClose};
    onClick = {this, &TterPanel::doClick};
}

void TterPanel::showSource(const std::string& fileName) {
    if (si)
        si->setStatus(fileName);
}

void TterPanel::openPopOut(const std::string& caption) {
    if (!popOut)
        return;
    popOut->caption = menuWord(caption);
    // doClose takes the options out of the pop-out, so they are put back at each opening.
    popOut->setwin(options);
    popOut->onClose = {this, &TterPanel::doClose};
    options->setVisible(true);
    popOut->show(fx, fy);
}

// Ends the current job: clears the menu marks and the status, frees the imported points and hides
// the pop-out, options and preview. Because tri goes here, a save must have finished with it
// before this is called. The open terrain in ter is kept until openTer replaces it.
void TterPanel::doClose(plat::TObject* /*sender*/) {
    highlight(-1);
    clearSel();
    if (si)
        si->setStatus("");
    tri.reset();
    if (popOut) {
        popOut->setwin(nullptr);
        popOut->setVisible(false);
    }
    options->setVisible(false);
    if (preview) {
        preview->setPP(nullptr);
        preview->setVisible(false);
    }
}

bool TterPanel::openTer(const std::string& fileName) {
    // The file is opened into a local reader first, so a failed read leaves the earlier ter in
    // place.
    auto read = std::make_unique<TTerRead>(fileName);
    if (!read->ok()) {
        message("The terrain file could not be read: " + fileName + "\n" + read->lastError);
        return false;
    }
    ter = std::move(read);
    return true;
}

// One handler serves the menu, the options panel, the extent edits and the preview box, told apart
// by sender. Whatever matches no test falls through to menuClick, so a newly wired control needs
// its own test and return above that call.
void TterPanel::doClick(plat::TObject* sender) {
    if (sender == options->spaceEdit && !isGB) {
        if (item == itemSpot && vpb) {
            vpb->grid = options->spacing;
            vpb->invalidate();
            vpb->refresh();
        } else if (item == itemContours) {
            generateContours();
            repaint(vp);
        }
        return;
    }
    // The null test keeps a null sender from matching an option control that has not been made.
    // The same holds for importBut and vpb below.
    if (options->slopeOpt && sender == options->slopeOpt) {
        const auto f = pick(TterPick::save, {3, 4, 5}, "surface");
        if (!f.empty())
            (void)saveBitmap(f[0]);
        return;
    }
    if (options->importBut && sender == options->importBut) {
        // Second stage of a spot height import from a file with columns: the three box texts name
        // the x, y and z columns. Only when the points have been read does the panel move on to
        // option 2, the stage an xyz file reaches directly.
        if (importPoints(fname, options->xBox->gettext(), options->yBox->gettext(),
                         options->zBox->gettext())) {
            options->onSave = {this, &TterPanel::doClick};
            options->setOption(2);
            options->onChange = {this, &TterPanel::doClick};
            openPopOut("Point heights to surface");
        }
        return;
    }
    if (sender == options) {
        saveAction();
        return;
    }
    TextentPanel& e = *options->extentPanel;
    if (sender == &e) {
        if ((item == itemExtract || item == itemContours) && vpb) {
            // The box's extent runs left, top, right, bottom, unlike setExtent, which takes bottom
            // second and top last. Edges 1000, 2000, 3000, 5000 become {1000, 5000, 3000, 2000},
            // with the view centred on 2000, 3500.
            vpb->extent = {e.x1(), e.y2(), e.x2(), e.y1()};
            vpb->view->centrex = (e.x1() + e.x2()) / 2;
            vpb->view->centrey = (e.y1() + e.y2()) / 2;
            if (isGB)
                options->saveGB();
            previewValid = false;
            repaint(vpb);
        }
        return;
    }
    if (vpb && sender == vpb) {
        // The other direction: the box was changed on the preview, so its extent is copied into
        // the edits.
        e.setExtent(vpb->extent.left, vpb->extent.bottom, vpb->extent.right, vpb->extent.top);
        previewValid = false;
        vpb->invalidate();
        vpb->refresh();
        // The contour job's set-up runs again once the box has rested for the spacing edit's
        // delay.
        if (item == itemContours)
            options->spaceEdit->ForceChange();
        if (isGB)
            options->saveGB();
        return;
    }
    menuClick();
}

// Asks for the output file and runs the job in item. Jobs that call doClose do so only on success,
// so a failed save leaves the panel and its data in place for another try.
void TterPanel::saveAction() {
    switch (item) {
    case itemSpot: {
        const auto f = pick(TterPick::save, {kTer}, "surface", {}, withoutExtension(fname));
        if (f.empty() || !tri)
            return;
        // With a box that has a grid, the surface covers the box at the grid's spacing; otherwise
        // it covers the full bounds of the points at the spacing from the options.
        const bool boxed = vpb && vpb->grid > 0;
        const double x1 = boxed ? vpb->extent.left : tri->minx;
        const double y1 = boxed ? vpb->extent.bottom : tri->miny;
        const double x2 = boxed ? vpb->extent.right : tri->maxx;
        const double y2 = boxed ? vpb->extent.top : tri->maxy;
        if (TriToTer(f[0], x1, y1, x2, y2, boxed ? vpb->grid : options->spacing)) {
            done();
            doClose();
        }
        break;
    }
    case itemSrtm: {
        const auto f = pick(TterPick::save, {kTer}, "srtm");
        if (!f.empty())
            (void)srtmExtract(f[0]);
        break;
    }
    case itemFromContours: {
        const auto f = pick(TterPick::save, {kTer}, "surface");
        if (f.empty())
            return;
        // The column comes from the box when there is one; -10 is passed otherwise.
        const int32_t column = options->xBox ? options->xBox->getselId() : -10;
        if (MakeFromContours(options->source(), f[0], column, options->spacing)) {
            done();
            doClose();
        }
        break;
    }
    case itemExtract: {
        const auto f = pick(TterPick::save, {kTer}, "surface");
        if (!f.empty() && makeextract(f[0]))
            doClose();
        break;
    }
    case itemContours: {
        const auto f = pick(TterPick::save, {kDra}, "surface");
        if (!f.empty())
            (void)saveContours(f[0]);
        break;
    }
    default:
        break;
    }
}

// Starts the job of the clicked entry. ftopid names the job and fid tells whether its GB entry was
// chosen. GB jobs go to gbSetUp, except terraforming, which takes the common path with isGB still
// set.
void TterPanel::menuClick() {
    highlight(ftopid);
    clearSel();
    isGB = fid == itemGB;
    if (isGB && ftopid != itemTerraform) {
        item = ftopid;
        gbSetUp();
        return;
    }
    // Clears what the previous job left, including the highlight, which is therefore set again on
    // the next line.
    doClose();
    highlight(ftopid);
    // item is set before the panel's events are wired, because doClick and saveAction choose their
    // work by it.
    item = ftopid;
    options->onSave = {this, &TterPanel::doClick};
    options->onChange = {this, &TterPanel::doClick};
    options->onPreview = {this, &TterPanel::doPreviewEvent};
    options->isGB = false;
    switch (item) {
    case itemAsc: {
        const auto files = pick(TterPick::openMany, {kAsc}, "surface");
        // One file gets a save name proposed from its own; several files get a folder to write
        // into.
        if (files.size() == 1) {
            const auto f = pick(TterPick::save, {kTer}, "surface", {}, withoutExtension(files[0]));
            if (!f.empty() && importSurface(kAsc, files[0], f[0], true))
                done();
        } else if (files.size() > 1) {
            const auto dir = pick(TterPick::folder, {kTer}, "surface");
            if (!dir.empty())
                (void)importSurfaces(files, dir[0]);
        }
        // The import is over by now and no panel stays open, so the mark on the entry is removed.
        highlight(-1);
        break;
    }
    case itemSpot: {
        const auto f = pick(TterPick::open, {kCsvFile, kXyz}, "surface");
        if (f.empty())
            return;
        fname = f[0];
        showSource(fname);
        // An xyz file is imported at once and goes straight to option 2. Other files, or any file
        // when os is absent, stop at option 22 until the import button supplies the columns.
        if (os && os->getFileType(fname) == kXyz) {
            if (!importPoints(fname, "", "", ""))
                return;
            options->setOption(2);
            options->setFile(fname);
        } else {
            options->setOption(22);
            options->setFile(fname);
        }
        openPopOut("Point heights to surface");
        break;
    }
    case itemExtract: {
        const auto f = pick(TterPick::open, {kTer}, "surface");
        if (f.empty() || !openTer(f[0]))
            return;
        showSource(f[0]);
        // The extent runs from the first grid value to the last, one cell fewer than the count:
        // minx 1000 with 101 columns of 50 gives 1000 + 100 * 50 = 6000.
        const double right = ter->minx + (ter->cols - 1) * ter->cellsize;
        const double top = ter->miny + (ter->rows - 1) * ter->cellsize;
        TviewPanelBox& box = boxView();
        box.grid = ter->cellsize;
        box.boxBm = nullptr;
        (void)box.initView(ter->minx, ter->miny, right, top);
        box.extent = {ter->minx, top, right, ter->miny};
        showPreview(&box);
        options->setOption(item);
        TextentPanel& e = *options->extentPanel;
        // The handler is detached while the edits are filled, so that this set-up cannot come back
        // through doClick as a user's change, then attached again.
        e.onChanged = {};
        e.setExtent(ter->minx, ter->miny, right, top);
        e.onChanged = {this, &TterPanel::doClick};
        openPopOut("Make extract");
        repaint(&box);
        break;
    }
    case itemContours:
    case itemBitmap: {
        const auto f = pick(TterPick::open, {kTer}, "surface");
        if (f.empty())
            return;
        // Contours of the previous file are dropped before the new one is opened, so they are gone
        // even if the opening fails.
        g.reset();
        if (!openTer(f[0]))
            return;
        showSource(f[0]);
        (void)vp->initView(ter->minx, ter->miny, ter->maxx, ter->maxy);
        // Only the contour job needs a collection; for a bitmap g stays null.
        if (item == itemContours)
            g = std::make_unique<TgobArray>();
        options->setOption(item);
        showPreview(vp);
        // The old preview belongs to another file, so it is marked stale before the first drawing
        // is made.
        previewValid = false;
        if (item == itemContours)
            generateContours();
        else
            (void)doPreview();
        repaint(vp);
        openPopOut(item == itemContours ? "Generate contours" : "Generate bitmap");
        break;
    }
    case itemTerraform:
        terraformSetUp();
        break;
    case itemSrtm: {
        const auto dir =
            pick(TterPick::folder, {kHgtFolder}, "srtm", "Choose directory with HGT files");
        if (dir.empty())
            return;
        // Nothing is extracted yet: the folder is handed to the options, and the work starts in
        // saveAction.
        options->setOption(itemSrtm);
        options->setFile(dir[0]);
        openPopOut("SRTM extract");
        break;
    }
    case itemFromContours: {
        const auto f = pick(TterPick::open, {kDra, kShp}, "surface", "Choose file of contours");
        if (f.empty())
            return;
        // Here too the file is only noted; the surface is made in saveAction, once an output name
        // has been given.
        options->setOption(itemFromContours);
        options->setFile(f[0]);
        openPopOut("Make surfcae from contours");
        break;
    }
    default:
        break;
    }
}

} // namespace qv::r_utility

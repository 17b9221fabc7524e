/*
 * Runs the bitmap utilities menu: a click first ends the job before it, then asks for files
 * through pick() and either does the work at once or sets up a preview with an options panel. The
 * image in hand is io, an entry of the shared image manager's list. loadImage() sets it, and
 * drawing, calibration and saving an extract all read it, so it must be loaded before
 * showInPreview(). Control then returns through the handlers of the panels: doFinish() lets go of
 * the image for some senders, while doClose() takes the panels down and leaves io as it is.
 */
#include "raster/panels/Tbitmappanel.h"

#include "bitmap/Tbm24.h"
#include "bitmap/TosDraw.h"
#include "bitmap/Twic.h"
#include "controls/Tedit.h"
#include "controls/TfileButton.h"
#include "controls/TmenuItem3.h"
#include "controls/TminiToolStrip.h"
#include "controls/TsideBar.h"
#include "controls/TsidePage.h"
#include "controls/TwaitCursor.h"
#include "controls/r_help.h"
#include "foundation/Tos.h"
#include "foundation/Ttrans.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/gfx/Pen.h"
#include "raster/draw/TimageMan.h"
#include "raster/draw/r_ReVurav.h"
#include "raster/panels/TcalibControl.h"
#include "raster/panels/TcalibOptions.h"
#include "raster/panels/TcalibPanel.h"
#include "raster/panels/TextentPanel.h"
#include "raster/panels/Tr2vOptions.h"
#include "raster/panels/TsizeOptions.h"
#include "raster/panels/rasterPanels_p.h"
#include "raster/r_BitBase.h"
#include "view/TviewPanel.h"
#include "view/TviewScroll.h"
#include "view/r_viewEx.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace qv {

namespace {

using rasterPanels::gp;

// The image codes and kEcw must stay below 100: menu ids pack them as source * 100 + target or as
// 100 + type, and convert() and tiles() take them apart again with % 100.
constexpr int32_t kBmp = 3, kTiff = 4, kJpeg = 5, kEcw = 14, kReVurav = 215;
constexpr int32_t kMergeLimit = 4000;
// The red channel is the lowest byte of a colour, so 255 is pure red and the 0x00FFFF used in
// doDraw() is yellow.
constexpr TColor kRed = 255;
// 180 in each channel: 180 * 65536 + 180 * 256 + 180 = 11842740.
constexpr TColor kGrey180 = 11842740;

std::string uword(const std::string& term) {
    return word("utility", term);
}

// Each code is the number of a bit in the set. A code beyond the set's size makes set() throw,
// which doClick() turns into a message.
TpickTypes typesOf(std::initializer_list<int32_t> codes) {
    TpickTypes t;
    for (const int32_t c : codes)
        t.set(static_cast<size_t>(c));
    return t;
}

std::string fileNameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// Only the last extension is taken off: "/maps/a.b.tif" gives "a.b".
std::string prefixOf(const std::string& path) {
    return std::filesystem::path(path).stem().string();
}

int32_t fileTypeOf(const std::string& path) {
    return os ? os->getFileType(path) : 0;
}

// A code other than TIFF or JPEG, including the 0 that fileTypeOf() returns without os, ends up as
// BMP.
plat::gfx::ImageFormat formatOf(int32_t type) {
    switch (type) {
    case kTiff:
        return plat::gfx::ImageFormat::Tiff;
    case kJpeg:
        return plat::gfx::ImageFormat::Jpeg;
    default:
        return plat::gfx::ImageFormat::Bmp;
    }
}

} // namespace

// The entries are added before naturalHeight() is asked, as the height depends on them. Only vp is
// made here; the other view panels and the option panels are made by the jobs that need them. Each
// handler that doClick() dispatches on finds its job by the ids given here, so an id changed here
// must be changed there too.
Tbitmappanel::Tbitmappanel(plat::ui::TComponent* aowner)
    : Tsidemenu(aowner), viewBm(std::make_unique<Tview>()) {
    // ECW writing needs a proprietary library that is not shipped: its program-folder file is
    // looked for once, and without it no conversion to ECW is offered.
    ecwWriter_ = os && std::filesystem::exists(os->fbasedir + "ecw write/csecwc.dll");
    Tsidemenuitem* e = add(uword("Calibrate bitmap"), ubit_calib);
    e->helpString = "utilities-bitmap|calibrate";
    e->menu->add(uword("Known point and known distance"), ubit_calib_distance)->hint =
        "utilities-bitmap|distance";
    e->menu->add(uword("Two known points"), ubit_calib_two)->hint = "utilities-bitmap|two";
    e->menu->add(uword("Four known points near corners"), ubit_calib_four)->hint =
        "utilities-bitmap|four";
    (void)e->menu->add(uword("Fit to reference vector file"), ubit_calib_vec);
    e->menu->add(uword("Known extent of image"), ubit_calib_extent)->hint =
        "utilities-bitmap|extent";
    (void)add(uword("create world file from calibrated image"), ubit_world);
    e = add(uword("Convert format"), ubit_format);
    e->helpString = "utilities-bitmap|format";
    // A conversion's id holds both types: BMP (3) to JPEG (5) is 3 * 100 + 5 = 305. convert() gets
    // the source back as 305 / 100 and the target as 305 % 100.
    for (const int32_t source : {kBmp, kTiff, kJpeg}) {
        TmenuItem3* head =
            e->menu->add(uword("Convert from") + " " + Tos::getEXT(source), ubit_format);
        for (const int32_t target : {kBmp, kTiff, kJpeg})
            if (target != source)
                (void)head->add("-> " + Tos::getEXT(target) + "  ", source * 100 + target);
        if (ecwWriter_)
            (void)head->add("-> " + Tos::getEXT(kEcw) + "  ", source * 100 + kEcw);
    }
    e->menu->add(uword("invert monochrome image"), ubit_invert)->hint = "utilities-bitmap|invert";
    add(uword("Merge and/or make extract"), ubit_extract)->helpString = "utilities-bitmap|extract";
    (void)add(uword("Reduce size of image"), ubit_size);
    e = add(uword("Raster to vector"), ubit_r2v);
    e->helpString = "utilities-bitmap|r2v";
    e->menu->add(uword("Monochrome edges to vector"), ubit_r2vedges)->hint =
        "utilities-bitmap|edges";
    e->menu->add(uword("Thinned monochrome to vector"), ubit_r2vthinned)->hint =
        "utilities-bitmap|thinned";
    e->menu->add(uword("Flood fill monochrome to vector"), ubit_r2vflood)->hint =
        "utilities-bitmap|flood";
    e = add(uword("Create zoomable tile set"), ubit_tiles);
    TmenuItem3* one = e->menu->add(uword("From one large file"), ubit_tiles_file);
    TmenuItem3* dir = e->menu->add(uword("From directory of tiles"), ubit_tiles_dir);
    // Both submenus offer the same types, so the folder variant is told apart by adding 100: TIFF
    // (4) is 4 for one large file and 104 for a directory. tiles() tests id > 100 for this.
    for (const int32_t type : {kTiff, kJpeg, kBmp}) {
        (void)one->add(os ? os->fileDescription(type) : Tos::getEXT(type), type);
        (void)dir->add(os ? os->fileDescription(type) : Tos::getEXT(type), 100 + type);
    }
    (void)theImageMan();
    vp = new TviewPanel(this);
    // Asks to be told when the panel is freed, so that notification() can clear vp.
    vp->freeNotification(this);
    vp->setVisible(false);
    vp->onDraw = {this, &Tbitmappanel::doDraw};
    vp->onMouseMove2 = {this, &Tbitmappanel::doMouseMove};
    vp->onMouseDown2 = {this, &Tbitmappanel::doMouseDown};
    vp->onMouseUp2 = {this, &Tbitmappanel::doMouseUp};
    vp->onPaint2 = {this, &Tbitmappanel::doPaint};
    setHeight(naturalHeight());
    onClick = {this, &Tbitmappanel::doClick};
    onClose = {this, &Tbitmappanel::doClose};
}

// The pop-out and the preview are not owned here and may live on, so they must not keep pointers
// to this object or its panels. The pop-out's onClose is cleared only while it still points here,
// since another user of the same pop-out may have put in its own handler. In the same way the
// preview is emptied only when it shows one of the three view panels of this object.
Tbitmappanel::~Tbitmappanel() {
    markDestroying();
    onClick = {};
    onClose = {};
    if (popOut) {
        if (popOut->onClose == plat::TNotifyEvent{this, &Tbitmappanel::doClose})
            popOut->onClose = {};
        popOut->setwin(nullptr);
    }
    if (preview && preview->viewPanel() &&
        (preview->viewPanel() == vp || preview->viewPanel() == vpb || preview->viewPanel() == vpL))
        preview->setPP(nullptr);
}

// The frame stays owned by the caller. If it is freed first, notification() sets preview to null,
// which the code here treats as having no preview.
void Tbitmappanel::setPreview(TviewScroll* area) {
    preview = area;
    if (area)
        area->freeNotification(this);
}

void Tbitmappanel::setPopOut(TsidePopOut* out) {
    popOut = out;
    if (out)
        out->freeNotification(this);
}

// Called when a component that was registered with freeNotification() goes away. The tests compare
// addresses only, so nothing is read from the component, which may already be partly destroyed.
void Tbitmappanel::notification(plat::ui::TComponent* component, plat::ui::TOperation operation) {
    Tsidemenu::notification(component, operation);
    if (operation != plat::ui::TOperation::opRemove)
        return;
    if (component == preview)
        preview = nullptr;
    if (component == popOut)
        popOut = nullptr;
    if (component == vp)
        vp = nullptr;
    if (component == vpb)
        vpb = nullptr;
    if (component == vpL)
        vpL = nullptr;
    if (component == DragPanel)
        DragPanel = nullptr;
}

// Returns full paths; an empty vector means that the user gave up, and callers must test for it
// before using front(). A handler in onPickFile replaces the dialogs altogether.
std::vector<std::string> Tbitmappanel::pick(TbitmapPick request) {
    if (onPickFile)
        return onPickFile(request);
    Tpick picker;
    picker.multiselect = request.multi;
    picker.wantedBitDepth = request.wantedBitDepth;
    picker.defaultPrefix = request.defaultName;
    bool ok = false;
    if (request.folder) {
        // A folder is chosen for one type only, so the lowest code in the set is taken: {4} gives
        // 4. Callers therefore pass a single type with folder requests.
        const int32_t type = static_cast<int32_t>(request.types._Find_first());
        ok = picker.chooseDir(fx, fy, type, request.group);
        return ok ? std::vector<std::string>{picker.getPath()} : std::vector<std::string>{};
    }
    ok = request.save ? picker.Save(fx, fy, request.types, request.group)
                      : picker.Open(fx, fy, request.types, request.group);
    if (!ok)
        return {};
    // Also covers a multiple choice that left no list: the one file name is then returned, so the
    // result is not empty after a successful dialog.
    if (!request.multi || picker.ffiles.empty())
        return {picker.getFname()};
    std::vector<std::string> out;
    // The names are joined to the path without a separator, so getPath() has to end with one.
    for (const std::string& f : picker.ffiles)
        out.push_back(picker.getPath() + f);
    return out;
}

void Tbitmappanel::done() {
    rasterPanels::showDone(onDone);
}

void Tbitmappanel::status(const std::string& text) {
    if (si)
        si->setStatus(text);
}

// Clears the menu highlight itself on failure, so a caller only has to return. The file is tested
// by accepted() first, and when that refuses it, io keeps its old value.
bool Tbitmappanel::openImage(const std::string& file) {
    if (!rasterPanels::accepted(file, true) || !loadImage(file)) {
        highlight(-1);
        return false;
    }
    status(file);
    return true;
}

// An image already in the manager's list is used again instead of being added a second time. io is
// overwritten in either case: after a failure it is null, not the image shown before.
bool Tbitmappanel::loadImage(const std::string& file) {
    TimageMan& man = theImageMan();
    int32_t i = man.find(file);
    if (i < 0)
        i = man.add(file);
    io = man.getItem(i);
    if (!io) {
        r_base::yo(uword("The image could not be read") + ": " + file);
        return false;
    }
    return true;
}

// Needs io to be loaded and does nothing otherwise. The view's box has to be set before
// initView(), which fits the image's bounds into it.
void Tbitmappanel::showInPreview(TviewPanel* panel) {
    if (!panel || !io)
        return;
    // The image's bounds first: the frame fits its view to them when it takes it.
    panel->view->box = panel->clientRect();
    (void)panel->initView(io->x1, io->y1, io->x2, io->y2);
    if (preview) {
        preview->setPP(panel);
        preview->setVisible(true);
        preview->bringToFront();
    }
    // viewBm is set up so that its screen coordinates are the image's own pixels: the box is the
    // full image, centred on its middle, at its own mp. With x1 = 1000, mp = 2 and a width of 500
    // the centre is 1500, and pixel 50 lies at 1500 + (50 - 250) * 2 = 1100. Only vp needs this,
    // for the control points in doPaint() and doMouseMove().
    if (panel == vp) {
        viewBm->box = {0, 0, io->width, io->height};
        viewBm->centrex = (io->x1 + io->x2) / 2;
        viewBm->centrey = (io->y1 + io->y2) / 2;
        viewBm->setmp(io->mp);
    }
    panel->setVisible(true);
    panel->redraw();
    panel->invalidate();
    // Raising the preview above can cover the pop-out, so it is brought to the front again.
    if (popOut && popOut->visible())
        popOut->bringToFront();
}

// The caption is a term still to be translated, not finished text. With atClick the pop-out opens
// at the click position; without it, it keeps its present left edge and only its height on the
// screen follows the click. Its onClose is pointed at doClose(), so closing the pop-out takes the
// job's panels down as well.
void Tbitmappanel::showPopOut(plat::ui::TControl* panel, const std::string& caption, bool atClick) {
    if (!popOut)
        return;
    popOut->caption = uword(caption);
    popOut->setwin(panel);
    popOut->onClose = {this, &Tbitmappanel::doClose};
    if (atClick)
        popOut->show(fx, fy);
    else
        popOut->show(popOut->clientToScreen({0, 0}).x, fy);
    popOut->bringToFront();
    popOut->invalidate();
}

// Takes the pointer by reference so that the member itself becomes null. A panel shown in the
// pop-out is taken out of it first, as fwin would otherwise point to a deleted control.
void Tbitmappanel::freePanel(plat::ui::TControl*& panel) {
    if (!panel)
        return;
    if (popOut && popOut->fwin == panel) {
        popOut->setwin(nullptr);
        popOut->setVisible(false);
    }
    panel->setVisible(false);
    delete panel;
    panel = nullptr;
}

void Tbitmappanel::doClick(plat::TObject*) {
    if (fid == 0)
        return;
    // Both ids are read before the old job is ended, because doClose() calls setsel(nullptr) and
    // the choice could no longer be read afterwards. The id of a submenu item goes before that of
    // the entry.
    const int32_t top = ftopid;
    const int32_t id = fsel ? fsel->id : fid;
    r_base::log("bitmap utilities: " + std::to_string(top) + " " + std::to_string(id) + " image " +
                (io ? "yes" : "no"));
    // A job that left an image loaded goes through doFinish(), which removes it from the manager
    // and then calls doClose(); without an image doClose() is enough. Either way the option panels
    // are gone and their pointers null before the new job starts.
    if (io)
        doFinish(this);
    else
        doClose(this);
    freeDragPanel();
    highlight(top);
    status("");
    // An exception from a job ends here as a message. What the job had already set up stays in
    // place until the next click or until it is closed.
    try {
        switch (top) {
        case ubit_calib:
            calibrate(id);
            break;
        case ubit_world:
            worldFile();
            break;
        case ubit_format:
            // Inversion is tested first because an id above 100 is otherwise read as a packed pair
            // of types. What is left is a click that names no conversion, which only clears the
            // highlight.
            if (id == ubit_invert)
                invert();
            else if (id > 100)
                convert(id);
            else
                highlight(-1);
            break;
        case ubit_extract:
            extract();
            break;
        case ubit_size:
            reduce();
            break;
        case ubit_r2v:
            rasterToVector(id);
            break;
        case ubit_tiles:
            tiles(id);
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        r_base::yo(e.what());
    }
}

void Tbitmappanel::calibrate(int32_t id) {
    if (id == ubit_calib_vec) {
        if (preview)
            preview->setVisible(false);
        DragPanel = new TcalibControl(this);
        DragPanel->freeNotification(this);
        DragPanel->onFinish = {this, &Tbitmappanel::doFinish};
        DragPanel->onDone = onDone;
        // The control takes the place of the hidden preview, on the same parent and with the same
        // bounds; resize2() keeps the two alike when the size changes later.
        if (preview && preview->parent()) {
            DragPanel->setParent(preview->parent());
            DragPanel->setBoundsRect(preview->boundsRect());
        }
        DragPanel->setVisible(true);
        DragPanel->bringToFront();
        return;
    }
    TbitmapPick request;
    request.types = typesOf({kBmp, kTiff, kJpeg});
    const std::vector<std::string> files = pick(request);
    if (files.empty()) {
        highlight(-1);
        return;
    }
    const std::string& file = files.front();
    if (!openImage(file))
        return;
    showInPreview(vp);
    if (id == ubit_calib_extent) {
        if (!calibOptions) {
            calibOptions = new TcalibOptions(this);
            calibOptions->freeNotification(this);
        }
        calibOptions->filename = file;
        calibOptions->onFinish = {this, &Tbitmappanel::doFinish};
        calibOptions->onDone = onDone;
        showPopOut(calibOptions, "Known extent", false);
        calibOptions->x1edit->settext(os->DoubleToString(2, io->x1));
        calibOptions->x2edit->settext(os->DoubleToString(2, io->x2));
        calibOptions->y1edit->settext(os->DoubleToString(2, io->y1));
        highlight(ubit_calib);
        calibOptions->doClick(nullptr);
    } else if (id == ubit_calib_two || id == ubit_calib_distance || id == ubit_calib_four) {
        // An older panel needs no test here: doClick() has run doClose(), which deletes calibPanel
        // and sets it to null. The new panel works on vp, viewBm and io without owning them, so it
        // has to be deleted before they go.
        calibPanel = new TcalibPanel(this);
        calibPanel->freeNotification(this);
        calibPanel->filename = file;
        calibPanel->screenx = fx;
        calibPanel->screeny = fy;
        calibPanel->vp = vp;
        calibPanel->viewBm = viewBm.get();
        calibPanel->dp->setIo(io);
        calibPanel->setOption(id);
        calibPanel->onFinish = {this, &Tbitmappanel::doFinish};
        calibPanel->onDone = onDone;
        // Given only when this object has a handler itself, so that the panel otherwise keeps its
        // own way of asking. The lambda reads onPickFile at the time it runs, and an empty string
        // tells the panel that the user gave up.
        if (onPickFile)
            calibPanel->onPickFile = [this](int32_t type) {
                TbitmapPick r;
                r.save = true;
                r.types.set(static_cast<size_t>(type));
                const std::vector<std::string> out = onPickFile(r);
                return out.empty() ? std::string() : out.front();
            };
        calibPanel->setWidth(width());
        calibPanel->startPoints(io->width, io->height, io->x1, io->y1, io->x2, io->y2);
        calibPanel->update();
        // The panel sits under its menu entry and adds to the menu's height, so the layout is
        // worked out after setPanel().
        if (Tsidemenuitem* entry = find(ubit_calib))
            entry->setPanel(calibPanel);
        layoutCalibPanel();
        highlight(ubit_calib);
        invalidate();
        // The side bar's new layout may have resized the preview, which clears its picture.
        if (preview && preview->viewPanel() == vp) {
            preview->doResize(preview);
            vp->redraw();
            vp->invalidate();
        }
    } else {
        highlight(-1);
    }
    status(file);
    if (onCaption)
        onCaption(si);
}

// Called both after the calibration panel is put into the menu and after it is taken out, as
// naturalHeight() differs between the two. The side item must also hold its caption bar, hence
// capHt on top.
void Tbitmappanel::layoutCalibPanel() {
    setHeight(naturalHeight());
    if (si)
        si->setHeight(naturalHeight() + si->capHt);
    if (onchangeHeight)
        onchangeHeight(this);
}

void Tbitmappanel::worldFile() {
    TbitmapPick request;
    request.types = typesOf({kBmp, kTiff, kJpeg});
    const std::vector<std::string> files = pick(request);
    highlight(-1);
    if (files.empty())
        return;
    const std::string& file = files.front();
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, mp = 0;
    int32_t w = 0, h = 0;
    // The georeference is read straight from the file, so the image is not loaded and io stays as
    // it was.
    if (!r_BitBase::getCalibration(file, x1, y1, x2, y2, mp, w, h)) {
        r_base::yo("the image is not calibrated");
        return;
    }
    const std::string world = r_BitBase::worldFileName(file);
    if (world.empty()) {
        r_base::yo(uword("World files are written for BMP, TIFF and JPEG images only"));
        return;
    }
    // An existing world file is never overwritten; the user has to remove it first.
    if (std::filesystem::exists(world)) {
        r_base::yo("\"" + world + "\" already exists");
        return;
    }
    // The world file is made from the left and bottom edges, x1 and y1, unlike QVcalibrate() in
    // invert(), which is given the top edge.
    if (!r_BitBase::MakeWorldFile(file, w, h, x1, y1, mp)) {
        r_base::yo(uword("The world file was not written") + ": " + world);
        return;
    }
    done();
}

void Tbitmappanel::convert(int32_t id) {
    const int32_t source = id / 100;
    const int32_t target = id % 100;
    TbitmapPick request;
    request.multi = true;
    request.types = typesOf({source});
    const std::vector<std::string> files = pick(request);
    if (files.empty()) {
        highlight(-1);
        return;
    }
    // Several files are converted one by one without a preview, so they are not loaded into io; a
    // single file is loaded and gets a save dialog of its own.
    if (files.size() > 1) {
        convertSet(files, target);
        highlight(-1);
        return;
    }
    const std::string& file = files.front();
    if (!openImage(file))
        return;
    TbitmapPick save;
    save.save = true;
    save.types = typesOf({target});
    save.defaultName = prefixOf(file);
    const std::vector<std::string> out = pick(save);
    if (!out.empty()) {
        bool ok = false;
        {
            // The block ends the wait cursor before a message can open.
            TwaitCursor busy;
            ok = theImageMan().saveAs(*io, out.front());
        }
        if (ok)
            done();
        else
            r_base::yo("conversion failed");
    }
    highlight(-1);
}

void Tbitmappanel::convertSet(const std::vector<std::string>& files, int32_t target) {
    TbitmapPick request;
    request.folder = true;
    request.types = typesOf({target});
    request.caption = word("files", "Choose target directory for new") + " " + Tos::getEXT(target) +
                      " " + word("files", "files");
    const std::vector<std::string> dir = pick(request);
    if (dir.empty())
        return;
    std::string folder = dir.front();
    // The file names are appended directly, so the folder has to end with a slash.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    std::string failed;
    {
        TwaitCursor busy;
        // A file that fails does not stop the rest. Its name is collected and all failures are
        // shown in one message; done() follows only when every file was written.
        for (const std::string& file : files) {
            const std::string out = folder + prefixOf(file) + "." + Tos::getEXT(target);
            Twic wic(file);
            if (!r_BitBase::recognised(file) || !wic.SaveAs(out))
                failed += "\n" + fileNameOf(file);
        }
    }
    if (!failed.empty()) {
        r_base::yo(uword("These images were not converted:") + failed);
        return;
    }
    done();
}

// Turns over eight pixels at a time, and leaves a bitmap of another format untouched. The byte
// count is rounded up so that the last pixels of a row are included: 10 pixels take (10 + 7) / 8 =
// 2 bytes, and the 6 spare bits are flipped along with them.
void Tbitmappanel::InvertMono(plat::gfx::Bitmap& bm) {
    if (bm.format() != plat::gfx::PixelFormat::Mono1)
        return;
    const auto bytes = static_cast<size_t>((bm.width() + 7) / 8);
    for (int32_t y = 0; y < bm.height(); ++y) {
        uint8_t* row = bm.scanLine(y);
        for (size_t i = 0; i < bytes; ++i)
            row[i] = static_cast<uint8_t>(~row[i]);
    }
}

void Tbitmappanel::invert() {
    TbitmapPick request;
    request.types = typesOf({kBmp, kTiff});
    request.wantedBitDepth = 1;
    const std::vector<std::string> files = pick(request);
    if (files.empty()) {
        highlight(-1);
        return;
    }
    const std::string& file = files.front();
    status(file);
    TbitmapPick save;
    save.save = true;
    // The result keeps the type of the source file, so the save dialog offers that type only.
    save.types = typesOf({fileTypeOf(file)});
    save.defaultName = prefixOf(file);
    const std::vector<std::string> out = pick(save);
    highlight(-1);
    if (out.empty())
        return;
    const std::string& target = out.front();
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, mp = 0;
    int32_t w = 0, h = 0;
    bool calibrated = false;
    TimageMan& man = theImageMan();
    // The manager's entry goes before the file when the image is in the list. Its y1 is not
    // copied, because the bottom edge is worked out below from y2 and the height of the bitmap.
    if (const int32_t i = man.find(file); i >= 0) {
        const TimageOb* ob = man.getItem(i);
        x1 = ob->x1;
        y2 = ob->y2;
        mp = ob->mp;
        h = ob->height;
        w = ob->width;
        calibrated = true;
    } else {
        calibrated = r_BitBase::getCalibration(file, x1, y1, x2, y2, mp, w, h);
    }
    plat::gfx::Bitmap bm(0, 0, plat::gfx::PixelFormat::Mono1);
    std::string error;
    {
        TwaitCursor busy;
        if (!plat::gfx::loadImage(file, bm, plat::gfx::PixelFormat::Mono1, &error)) {
            r_base::yo(uword("The image could not be read") + ": " + file + " (" + error + ")");
            return;
        }
        InvertMono(bm);
        if (!plat::gfx::saveImage(target, bm, formatOf(fileTypeOf(target)), &error)) {
            r_base::yo(uword("The image was not written") + ": " + target + " (" + error + ")");
            return;
        }
    }
    // Without a known pixel size the inverted image is kept without a georeference, and that still
    // counts as done.
    if (calibrated && mp > 0) {
        // The bottom edge follows from the rows that were really written: y2 = 5000 with 2000 rows
        // of 0.5 gives 5000 - 1000 = 4000. MakeWorldFile() takes this edge and QVcalibrate() the
        // top one; if the first fails, the second is not tried.
        const double bottom = y2 - bm.height() * mp;
        if (!r_BitBase::MakeWorldFile(target, bm.width(), bm.height(), x1, bottom, mp) ||
            !r_BitBase::QVcalibrate(target, bm.width(), bm.height(), x1, y2, mp)) {
            r_base::yo(uword("The calibration was not written") + ": " + target);
            return;
        }
    }
    done();
}

// Turns a box on the ground into whole pixels of the image. Rows count down from y2, so the top
// row comes from the box's y2 and the bottom row from its y1. With x1 = 1000, y2 = 2000 and mp =
// 2, the box 1100 to 1300 by 1700 to 1900 gives left 50, top 50, right 150, bottom 150. An empty
// rectangle means that there is nothing to cut.
TRect Tbitmappanel::extractRect(const TimageOb& image, double x1, double y1, double x2, double y2) {
    // Written with a negation so that a NaN is turned away along with zero and negative sizes.
    if (!(image.mp > 0))
        return {};
    const auto px = [](double v) { return std::nearbyint(v); };
    const double l = px((x1 - image.x1) / image.mp);
    const double t = px((image.y2 - y2) / image.mp);
    const double r = px((x2 - image.x1) / image.mp);
    const double b = px((image.y2 - y1) / image.mp);
    // Must come before the clamp: a NaN passes through std::clamp and cannot be converted to an
    // integer.
    if (!std::isfinite(l) || !std::isfinite(t) || !std::isfinite(r) || !std::isfinite(b))
        return {};
    // A box that sticks out is cut to the image. The upper limit is the full width or height, not
    // one less, because right and bottom lie one past the last pixel. A box wholly outside ends
    // with both sides on the same edge and is caught by the test below.
    const auto clampTo = [](double v, int32_t most) {
        return static_cast<int32_t>(std::clamp(v, 0.0, static_cast<double>(most)));
    };
    TRect rect{clampTo(l, image.width), clampTo(t, image.height), clampTo(r, image.width),
               clampTo(b, image.height)};
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return {};
    return rect;
}

void Tbitmappanel::extract() {
    TbitmapPick request;
    request.multi = true;
    request.types = typesOf({kBmp, kTiff, kJpeg});
    std::vector<std::string> files = pick(request);
    if (files.empty()) {
        highlight(-1);
        return;
    }
    if (!rasterPanels::accepted(files.front(), true)) {
        highlight(-1);
        return;
    }
    std::string file = files.front();
    // Several files are first joined into one temporary image, and from then on the job goes as
    // for a single file. The merge needs georeferences to place the parts.
    if (files.size() > 1) {
        const std::string merged = (os ? os->getTempDir() : std::string("/tmp/")) + "merged.bmp";
        Tbm24 bm;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0, mp = 0;
        TwaitCursor busy;
        if (!theImageMan().merge(bm, files, kMergeLimit, x1, y1, x2, y2, mp)) {
            r_base::yo("the files need to be calibrated");
            highlight(-1);
            return;
        }
        // The merged file has the same name each time. An entry left from an earlier merge has to
        // go, or loadImage() would find it by name and show the old picture.
        if (const int32_t i = theImageMan().find(merged); i >= 0)
            theImageMan().Delete(i);
        if (!theImageMan().saveAs(bm, x1, y1, mp, merged)) {
            r_base::yo(uword("The merged image was not written") + ": " + merged);
            highlight(-1);
            return;
        }
        file = merged;
    }
    if (!loadImage(file)) {
        highlight(-1);
        return;
    }
    status(file);
    // The box panel stays from one job to the next, as doClose() does not delete it; its extent
    // and handler are set again for each image.
    if (!vpb) {
        vpb = new TviewPanelBox(this);
        vpb->freeNotification(this);
        vpb->onDraw = {this, &Tbitmappanel::doDraw};
        vpb->wantInside = true;
        vpb->withBackground = true;
    }
    // The order is left, top, right, bottom, and on the ground the top is the larger y, so y2
    // comes before y1.
    vpb->extent = {io->x1, io->y2, io->x2, io->y1};
    vpb->onChanged = {this, &Tbitmappanel::doChanged};
    showInPreview(vpb);
    if (!extentPanel) {
        extentPanel = new TextentPanel(this);
        extentPanel->freeNotification(this);
    }
    // The fields are filled before onChanged is attached, so that filling a new panel does not run
    // doChanged().
    extentPanel->setExtent(io->x1, io->y1, io->x2, io->y2);
    extentPanel->onChanged = {this, &Tbitmappanel::doChanged};
    extentPanel->onSave = {this, &Tbitmappanel::doSave};
    showPopOut(extentPanel, "Make extract", true);
}

// Keeps the box in the preview and the numbers in the panel alike, in both directions; the sender
// tells which of them was changed and so which one has to follow.
void Tbitmappanel::doChanged(plat::TObject* sender) {
    if (!extentPanel || !vpb)
        return;
    if (sender == vpb) {
        extentPanel->setX1(vpb->extent.left);
        extentPanel->setY1(vpb->extent.bottom);
        extentPanel->setX2(vpb->extent.right);
        extentPanel->setY2(vpb->extent.top);
    } else if (sender == extentPanel) {
        vpb->extent = {extentPanel->x1(), extentPanel->y2(), extentPanel->x2(), extentPanel->y1()};
        vpb->invalidate();
    }
}

void Tbitmappanel::doSave(plat::TObject* sender) {
    auto* button = dynamic_cast<TopenFileButton*>(sender);
    if (!io || !extentPanel)
        return;
    // The target comes from the button's file name. Another sender, or a button without a name,
    // leaves it empty and nothing is saved.
    std::string target = button ? button->fname : std::string();
    if (target.empty())
        return;
    const TRect rect = extractRect(*io, extentPanel->x1(), extentPanel->y1(), extentPanel->x2(),
                                   extentPanel->y2());
    if (rect.right <= rect.left || rect.bottom <= rect.top) {
        r_base::yo(uword("The extract lies outside the image"));
        return;
    }
    Tbm24 bm;
    bm.setsize(rect.right - rect.left, rect.bottom - rect.top);
    bool ok = false;
    {
        TwaitCursor busy;
        theImageMan().makeExtract(bm, rect, *io);
        // The edges are taken from the pixels cut, not from the numbers typed, so that the
        // georeference fits the saved picture exactly. With x1 = 1000 and mp = 2 a typed 1100.7
        // rounds to pixel 50, and the left edge saved is 50 * 2 + 1000 = 1100.
        const double left = rect.left * io->mp + io->x1;
        const double bottom = io->y2 - rect.bottom * io->mp;
        ok = theImageMan().saveAs(bm, left, bottom, io->mp, target);
    }
    if (!ok) {
        r_base::yo(uword("The extract was not written") + ": " + target);
        return;
    }
    done();
}

void Tbitmappanel::reduce() {
    TbitmapPick request;
    request.multi = true;
    request.types = typesOf({kBmp, kTiff, kJpeg});
    const std::vector<std::string> files = pick(request);
    if (files.empty()) {
        highlight(-1);
        return;
    }
    // The folder is that of the first file and the rest are passed as bare names, so all the
    // chosen files must lie in one folder.
    const std::string folder = std::filesystem::path(files.front()).parent_path().string() + "/";
    std::vector<std::string> names;
    for (const std::string& f : files)
        names.push_back(fileNameOf(f));
    if (!sizeOptions) {
        sizeOptions = new TsizeOptions(this);
        sizeOptions->freeNotification(this);
    }
    sizeOptions->onDone = onDone;
    sizeOptions->onFinish = {this, &Tbitmappanel::doFinish};
    sizeOptions->setSource(folder, names);
    showPopOut(sizeOptions, "Resize images", true);
}

void Tbitmappanel::rasterToVector(int32_t id) {
    TbitmapPick request;
    request.types = typesOf({kBmp, kTiff});
    request.wantedBitDepth = 1;
    request.caption = uword("Choose monochrome image");
    const std::vector<std::string> files = pick(request);
    if (files.empty()) {
        highlight(-1);
        return;
    }
    const std::string& file = files.front();
    if (!loadImage(file)) {
        highlight(-1);
        return;
    }
    // The vectors get their places from the georeference, so an image without one is refused
    // before any panel is made.
    if (!io->calibrated) {
        r_base::yo(uword("file must be calibrated"));
        highlight(-1);
        return;
    }
    status(file);
    if (!vpL) {
        vpL = new TviewPanelLines(this);
        vpL->freeNotification(this);
        vpL->onDraw = {this, &Tbitmappanel::doDraw};
    }
    showInPreview(vpL);
    if (!r2vOptions) {
        r2vOptions = new Tr2vOptions(this);
        r2vOptions->freeNotification(this);
    }
    if (sidebar) {
        const char* keys[] = {"edges2", "thinned2", "flood2"};
        // The clamp keeps the index inside the three texts whatever the id: 2 gives keys[1], and
        // anything above 3 takes the last one. The captions below are chosen in the same way.
        sidebar->setPopUpInfoText(
            r_help::lookup(std::string("utilities-bitmap|") + keys[std::clamp(id, 1, 3) - 1]));
    }
    r2vOptions->onDone = onDone;
    if (onPickFile)
        r2vOptions->onPickFile = [this] {
            TbitmapPick r;
            r.save = true;
            r.types.set(1);
            r.group = "vector";
            const std::vector<std::string> out = onPickFile(r);
            return out.empty() ? std::string() : out.front();
        };
    r2vOptions->vpL = vpL;
    r2vOptions->setOption(id);
    r2vOptions->screenx = fx;
    r2vOptions->screeny = fy;
    const char* captions[] = {"Monochrome edges to vector", "Thinned monochrome to vector",
                              "Flood fill monochrome to vector"};
    showPopOut(r2vOptions, captions[std::clamp(id, 1, 3) - 1], true);
    highlight(ubit_r2v);
    r2vOptions->setIo(io);
    vpL->asFloodFill = id == ubit_r2vflood;
    // vpL outlives the options panel, which doClose() deletes, so its handlers have to be tied to
    // the new panel in each job.
    vpL->onLinesChanged = {r2vOptions, &Tr2vOptions::doClick};
    if (id == ubit_r2vflood) {
        // The line tool draws barriers, the flood tool fills the area clicked.
        if (sidebar && sidebar->tools) {
            TminiToolStrip& strip = *sidebar->tools;
            strip.clear();
            strip.add(7);
            strip.add(TviewPanelLines::kFloodTool);
            // setTool() runs before onTool is attached, so the strip does not pass this first
            // choice on; vpL is given the same tool directly below.
            strip.setTool(TviewPanelLines::kFloodTool);
            strip.onTool = {vpL, &TviewPanelLines::doTool};
        }
        vpL->setTool(TviewPanelLines::kFloodTool);
        vpL->onresult = {r2vOptions, &Tr2vOptions::doFlood};
        vpL->onPreFlood = {};
    } else {
        // Without the strip there is no choice of tools, so the line tool, the same 7 as above, is
        // set directly.
        vpL->setTool(7);
    }
    status(file);
    if (onCaption)
        onCaption(si);
}

void Tbitmappanel::tiles(int32_t id) {
    highlight(-1);
    TbitmapPick source;
    // 104 stands for a directory of TIFF tiles and 4 for one TIFF file; both leave 4 here. An id
    // that leaves no known image type, such as 107, is dropped without a question.
    const int32_t type = id % 100;
    if (type != kBmp && type != kTiff && type != kJpeg)
        return;
    source.types = typesOf({type});
    source.folder = id > 100;
    source.caption = source.folder ? uword("Choose directory of calibrated tiles")
                                   : uword("Choose a calibrated file");
    const std::vector<std::string> from = pick(source);
    if (from.empty())
        return;
    TbitmapPick target;
    target.save = true;
    target.types = typesOf({kReVurav});
    target.caption = uword("Name new REvurav file");
    const std::vector<std::string> to = pick(target);
    if (to.empty())
        return;
    TtileMaker maker;
    bool ok = false;
    {
        TwaitCursor busy;
        ok = source.folder ? maker.makeFile(from.front(), to.front(), type)
                           : maker.makeFile(from.front(), to.front());
    }
    if (!ok) {
        r_base::yo(uword("The tile set was not made") + ": " + to.front() +
                   (maker.ferror.empty() ? "" : " (" + maker.ferror + ")"));
        return;
    }
    done();
}

// Does nothing without a panel, so the several places that end a job can each call it without
// asking who came first.
void Tbitmappanel::freeDragPanel() {
    if (!DragPanel)
        return;
    DragPanel->setVisible(false);
    delete DragPanel;
    DragPanel = nullptr;
}

// For this menu and the two calibration panels the image is also removed from the manager's list,
// so that the next use reads the file again with the georeference it has by then. Other senders
// leave io loaded. The sender's own panel may be deleted before this returns, so a panel must not
// use its members after calling onFinish.
void Tbitmappanel::doFinish(plat::TObject* sender) {
    if (sender == this || (calibPanel && sender == calibPanel) ||
        (calibOptions && sender == calibOptions)) {
        theImageMan().Delete(io);
        // Cleared before doClose(), so that any drawing on the way finds no image instead of a
        // deleted one.
        io = nullptr;
    }
    doClose(sender);
    freeDragPanel();
    highlight(-1);
}

// Takes down all that a job put on the screen. The view panels are only taken out of the preview,
// not deleted. io is kept, and the next click sees from it that doFinish() is needed.
void Tbitmappanel::doClose(plat::TObject*) {
    highlight(-1);
    setsel(nullptr);
    if (sidebar && sidebar->tools) {
        sidebar->tools->clear();
        sidebar->tools->onTool = {};
    }
    status("");
    if (calibPanel) {
        calibPanel->setVisible(false);
        // The menu entry lets go of the panel before it is deleted, and the layout is worked out
        // last, when the menu no longer holds the panel.
        if (Tsidemenuitem* entry = find(ubit_calib))
            entry->setPanel(nullptr);
        delete calibPanel;
        calibPanel = nullptr;
        layoutCalibPanel();
    }
    for (plat::ui::TControl** panel : {reinterpret_cast<plat::ui::TControl**>(&sizeOptions),
                                       reinterpret_cast<plat::ui::TControl**>(&calibOptions),
                                       reinterpret_cast<plat::ui::TControl**>(&r2vOptions),
                                       reinterpret_cast<plat::ui::TControl**>(&extentPanel)})
        freePanel(*panel);
    if (popOut)
        popOut->setVisible(false);
    freeDragPanel();
    if (preview) {
        preview->setPP(nullptr);
        preview->setVisible(false);
    }
    invalidate();
    if (onCaption)
        onCaption(si);
}

// Serves all three view panels; the sender may be the view itself or the panel that holds it. The
// background is filled before io is tested, so a view without an image comes out blank rather than
// with its old picture.
void Tbitmappanel::doDraw(plat::TObject* sender) {
    auto* view = dynamic_cast<Tview*>(sender);
    if (!view) {
        if (auto* panel = dynamic_cast<TviewPanel*>(sender))
            view = panel->view.get();
    }
    if (!view || !view->canvas)
        return;
    TwaitCursor busy;
    TosDraw::NullFill(*view->canvas, view->box);
    if (!io)
        return;
    TimageMan& man = theImageMan();
    // The image manager is shared, so the grey used for black in these previews is set for this
    // one draw and put back to 0 straight after it.
    man.blackColour = kGrey180;
    man.Draw(*view, *io);
    man.blackColour = 0;
    // The traced lines and areas belong to the raster to vector view only, and are drawn once the
    // options panel holds some.
    if (!r2vOptions || !vpL || view != vpL->view.get() || r2vOptions->g->count() == 0)
        return;
    TgobArray& g = *r2vOptions->g;
    plat::gfx::Canvas& c = *view->canvas;
    c.pen().setColor(0);
    c.brush().setColor(0x00FFFF);
    for (int32_t i = 0; i < g.count(); ++i) {
        Tgob* gob = g.getItem(i);
        if (!gob || gob->xy.empty())
            continue;
        if (gob->obType() == obLine) {
            Tpoints pts;
            if (!view->screenXY(gob->xy.front(), pts))
                continue;
            c.polyline(pts);
            for (const TPoint& p : {pts.front(), pts.back()})
                c.ellipse(p.x - 4, p.y - 4, p.x + 5, p.y + 5);
        } else if (gob->obType() == obPolygon) {
            // An area takes the colour stored with it, or yellow when it has none. The brush goes
            // back to yellow afterwards for the end dots of lines that follow in the list.
            TColor fill = 0x00FFFF;
            if (const std::string v = gob->getdata("colour"); !v.empty())
                fill = Tos::StrToInt(v);
            c.brush().setColor(fill);
            for (const Txyvalues& ring : gob->xy) {
                Tpoints pts;
                if (view->screenXY(ring, pts))
                    c.polygon(pts);
            }
            c.brush().setColor(0x00FFFF);
        }
    }
}

void Tbitmappanel::doPaint(plat::TObject*) {
    if (!vp)
        return;
    // With a paint handler the view panel leaves its picture to the handler.
    if (vp->view->fbm)
        vp->canvas().draw(0, 0, *vp->view->fbm);
    // The control points are shown only while a calibration panel is open; otherwise the picture
    // alone is enough.
    if (ftopid != ubit_calib || !calibPanel || !viewBm)
        return;
    const int32_t count = calibPanel->option == TcalibPanel::kFourPoints ? 4 : 2;
    plat::gfx::Canvas& c = vp->canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setColor(kRed);
    for (int32_t i = 0; i < count; ++i) {
        TcontrolPt& p = calibPanel->cp[i];
        // The place in the image, xi and yi, is what stays fixed. It goes to the ground through
        // viewBm and from there to the preview's pixels, so the mark keeps to its spot in the
        // image when the preview is zoomed or moved. The screen position stored here is also what
        // doMouseMove() compares the cursor with.
        viewBm->worldXY(p.dx, p.dy, p.xi, p.yi);
        vp->view->screenXY(p.dx, p.dy, p.screenxi, p.screenyi);
        c.pen().setColor(kRed);
        // The point being worked on gets the thicker ring.
        c.pen().setWidth(i == calibPanel->stage ? 4 : 2);
        c.ellipse(p.screenxi - 8, p.screenyi - 8, p.screenxi + 8, p.screenyi + 8);
        const std::string letter(1, static_cast<char>('A' + i));
        rasterPanels::haloText(c, p.screenxi - c.textWidth(letter) / 2, p.screenyi + 10, letter,
                               0xFFFFFF, 3);
        c.pen().setWidth(1);
        c.moveTo(p.screenxi - 12, p.screenyi);
        c.lineTo(p.screenxi + 13, p.screenyi);
        c.moveTo(p.screenxi, p.screenyi - 12);
        c.lineTo(p.screenxi, p.screenyi + 13);
    }
    if (calibPanel->option == TcalibPanel::kDistance) {
        const TcontrolPt& pa = calibPanel->cp[0];
        const TcontrolPt& pb = calibPanel->cp[1];
        c.pen().setWidth(2);
        c.moveTo(pa.screenxi, pa.screenyi);
        c.lineTo(pb.screenxi, pb.screenyi);
        // Along the line, its baseline 8 pixels above it.
        const std::string label = os->DoubleToString(2, calibPanel->distance) + " m";
        Ttrans along;
        // Moves the origin to the middle of the line and turns it along the line. Screen y grows
        // downwards, so A at (100, 100) and B at (200, 200) give an angle of 45 degrees that
        // slopes down to the right.
        along.move(c, (pa.screenxi + pb.screenxi) / 2.0, (pa.screenyi + pb.screenyi) / 2.0,
                   std::atan2(static_cast<double>(pb.screenyi - pa.screenyi),
                              static_cast<double>(pb.screenxi - pa.screenxi)));
        // The label is centred on the moved origin. The alignment is put back and the transform
        // cleared below, or later drawing on this canvas would be shifted and turned.
        if (plat::gfx::DC* dc = c.handle()) {
            const uint32_t align = dc->setTextAlign(plat::gfx::TA_CENTER | plat::gfx::TA_BASELINE);
            c.textOut(0, -8, label);
            (void)dc->setTextAlign(align);
        }
        along.clearAll();
    }
    c.pen().setWidth(1);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

void Tbitmappanel::doMouseMove(plat::TObject*) {
    if (!vp || ftopid != ubit_calib || !calibPanel)
        return;
    const Tview& v = *vp->view;
    if (!dragging) {
        // While no button is held, the point under the cursor is looked up afresh at each move,
        // within 3 pixels either way of its last painted place. The loop runs on after a match, so
        // where two points overlap the later one is taken. doMouseDown() relies on the result.
        hit = -1;
        const int32_t count = calibPanel->option == TcalibPanel::kFourPoints ? 4 : 2;
        for (int32_t i = 0; i < count; ++i) {
            const TcontrolPt& p = calibPanel->cp[i];
            if (std::abs(p.screenxi - v.cursorx) <= 3 && std::abs(p.screenyi - v.cursory) <= 3)
                hit = i;
        }
        vp->setCursor(hit >= 0 ? plat::ui::crHandPoint : plat::ui::crDefault);
        return;
    }
    if (hit < 0)
        return;
    TcontrolPt& p = calibPanel->cp[hit];
    p.screenxi = v.cursorx;
    p.screenyi = v.cursory;
    // The reverse of the way in doPaint(): from the cursor to the ground through the preview, then
    // to the image's pixels through viewBm. xi and yi must be set here, as the next paint starts
    // from them and would otherwise put the point back.
    v.worldXY(p.dx, p.dy, v.cursorx, v.cursory);
    viewBm->screenXY(p.dx, p.dy, p.xi, p.yi);
    // Point A takes the image's present georeference; the others keep their typed places.
    if (hit == 0) {
        p.x = p.dx;
        p.y = p.dy;
    }
    calibPanel->setStage(hit);
    calibPanel->update();
    vp->invalidate();
}

void Tbitmappanel::doMouseDown(plat::TObject*) {
    // A drag starts only on a point that the last mouse move found; a click elsewhere changes
    // nothing.
    if (hit < 0 || !calibPanel)
        return;
    dragging = true;
    calibPanel->setStage(hit);
    calibPanel->update();
}

void Tbitmappanel::doMouseUp(plat::TObject*) {
    dragging = false;
}

void Tbitmappanel::resize2() {
    if (DragPanel && preview)
        DragPanel->setBoundsRect(preview->boundsRect());
    if (preview && preview->viewPanel())
        preview->viewPanel()->redraw();
}

// The tool strip belongs to flood filling alone, so it is shown again only when that job is the
// one chosen and its options panel is still open.
void Tbitmappanel::reenter() {
    if (!sidebar || !sidebar->tools)
        return;
    sidebar->tools->setVisible(ftopid == ubit_r2v && fid == ubit_r2vflood && r2vOptions);
}

} // namespace qv

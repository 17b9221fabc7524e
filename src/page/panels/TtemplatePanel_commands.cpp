// The commands of the page design side panel: what doClick does for each sender.

#include "page/panels/TtemplatePanel.h"

#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TmenuItem3.h"
#include "controls/Tsidemenu.h"
#include "controls/Ttabs.h"
#include "controls/r_edit.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "page/TPrint.h"
#include "page/Tfurniture.h"
#include "page/Tpageitem.h"
#include "page/panels/TboxPage.h"
#include "page/panels/TpanelPage.h"
#include "page/panels/TtemplatePage.h"
#include "page/panels/TtemplateView.h"
#include "platform/base/CodePage.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/TStringList.h"
#include "project/Tproject.h"
#include "project/Trecent.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>

namespace qv {

namespace {

std::string wd(const std::string& group, const std::string& term) {
    return word(group, term);
}

// A quarter of a view length in pixels, in page millimetres cut down to a multiple of 5; a
// quarter too small to give 5 mm gives 5 mm, as a box of no size could never be picked again.
double quarterMM(int32_t pixels, double metresPerPixel) {
    // A view 800 pixels wide at 0.00026 m per pixel: 200 pixels make 52 mm, which is cut to 50.
    const double mm = pixels / 4.0 * metresPerPixel * 1000;
    // Tested before the cast below, because turning a NaN or a number too large for int64_t into
    // an integer is undefined.
    if (!std::isfinite(mm) || mm < 0 || mm > 1e9)
        return 5;
    // Rounds to a whole millimetre first, then the integer division drops the remainder: 54.6
    // becomes 55 and stays 55, 54.4 becomes 54 and ends as 50, and 3 ends as 0, which the next
    // line turns into 5.
    const auto whole = static_cast<int64_t>(std::nearbyint(mm)) / 5 * 5;
    return whole > 0 ? static_cast<double>(whole) : 5.0;
}

// A page size read from a file or typed: finite and above 0.
bool usableSize(double mm) {
    return std::isfinite(mm) && mm > 0;
}

// Compares addresses and never reads through box, so a pointer to a box that has already been
// deleted may be passed in. Null matches no item and gives false.
bool onPage(Tpageitem& root, const Tpageitem* box) {
    bool found = false;
    root.walk([&](Tpageitem& it) {
        found = found || &it == box;
        return !found;
    });
    return found;
}

} // namespace

// Finds out by identity which control sent the click. The branches are tried in order and the
// first match ends the search; a sender that matches none does nothing.
void TtemplatePanel::doClick(plat::TObject* sender) {
    if (!sender) {
        log("sender = nil");
        return;
    }
    std::string className;
    try {
        // Doubles as a probe of the pointer: if asking for the name throws, the click is logged
        // and dropped before anything else uses the sender.
        className = sender->ClassName();
    } catch (...) {
        log("sender invalid");
        return;
    }
    log("classname: " + className);
    Tfurniture* f = furniture();
    if (sender == sidemenu) {
        sidemenu->highlight(-1);
        command(sidemenu->ftopid, sidemenu->fid, sidemenu->fvalue);
        return;
    }
    if (auto* tab = dynamic_cast<Ttab*>(sender)) {
        // A tab that belongs to some other set of tabs is ignored, as is a box page further down
        // that is not among this panel's pages.
        if (tabs->indexOf(tab) >= 0)
            tabClicked(tab);
        return;
    }
    if (auto* page = dynamic_cast<TboxPage*>(sender)) {
        const std::vector<TboxPage*> all = pages();
        if (std::find(all.begin(), all.end(), page) != all.end())
            drawAndRepaint();
        return;
    }
    if (sender == this) {
        // The panel as its own sender means: show the whole page, then go through doClick again as
        // if the furniture had sent the click, which makes its selected box current. Without
        // furniture that second call only logs the nil sender.
        if (f)
            zoomto(*f->root);
        doClick(f);
        return;
    }
    if (f && sender == f) {
        // The selection is taken over only when it differs from the current box, so repeated
        // clicks on one box do not set up the pages again.
        if (f->selected() && f->selected() != fp)
            setP(f->selected());
        return;
    }
    if (sender == paperBox)
        paperChosen();
    else if (sender == widedit)
        sizeTyped(true);
    else if (sender == heiedit)
        sizeTyped(false);
    else if (sender == snapBox)
        snapChosen();
}

// topId names the action and id the entry within it; hint is used by the load alone. The check of
// f and tv here stands for the handlers called below, many of which use both without testing them
// again.
void TtemplatePanel::command(int32_t topId, int32_t id, const std::string& hint) {
    Tfurniture* f = furniture();
    if (!f || !tv)
        return;
    switch (topId) {
    case idOpen:
        load(id, hint);
        break;
    case idSave:
        // A template without a file name is not written here; Save as is the way to give it a
        // file.
        if (asTemplate) {
            if (!fname.empty())
                (void)writeTemplate(fname, "");
        } else {
            saveProject();
        }
        break;
    case idSaveAs: {
        const std::string file = pick(true, templateType, "template");
        if (file.empty())
            break;
        // The folder, with its closing slash, makes writeTemplate choose the form of SaveToList
        // that takes one. Plain Save passes an empty folder and gets the other form.
        const std::string folder = std::filesystem::path(file).parent_path().string() + "/";
        if (writeTemplate(file, folder)) {
            status(file);
            refreshFileList();
        }
        break;
    }
    case idAdd:
        if (id == 1)
            addTemplateBox();
        else if (id > 1)
            addBox(id);
        else
            break;
        {
            // The children are copied to a list of their own, so the loop does not depend on
            // root->a keeping its entries while checkParent runs.
            std::vector<Tpageitem*> children;
            for (auto& c : f->root->a)
                children.push_back(c.get());
            for (Tpageitem* c : children)
                f->checkParent(*c);
        }
        if (f->selected())
            setP(f->selected());
        break;
    case idDelete:
        deleteBox();
        break;
    case idZoom:
        doZoom(id);
        break;
    case idSaveDefault:
        (void)writeTemplate(defaultTemplate(), "");
        break;
    case idEditDefault:
        editDefault();
        break;
    case idChangeType:
        changeType(id);
        break;
    case idNew:
        newDesign(id);
        break;
    case idSelect:
        selectBox(id);
        break;
    case idOrder:
        changeOrder(id);
        break;
    default:
        break;
    }
    // Reached after every command, even an unknown one, so the Save as entry follows the page:
    // enabled while it holds at least one box.
    if (Tsidemenuitem* it = sidemenu->find(idSaveAs))
        it->setEnabled(f->root->getCount() > 0);
}

// ---- files

void TtemplatePanel::load(int32_t entry, const std::string& hint) {
    Tfurniture* f = furniture();
    // Entry 2 is a recent file and hint is its path; every other entry asks for a file.
    if (entry == 2) {
        setP(f->root.get());
        fname = hint;
        r_File::obtainRecent().add("template", fname);
    } else {
        const std::string file = pick(false, templateType, "template");
        // Cancelling the dialog leaves the design, the current box and fname as they were, because
        // nothing has been changed up to here.
        if (file.empty())
            return;
        setP(f->root.get());
        fname = file;
    }
    updatemenu();
    status(fname);
    // Pointers to the present boxes are dropped before the load replaces those boxes. The page
    // itself was made current above, so the panel is not left on a box that goes.
    releaseAll();
    if (!f->LoadFromFile(fname))
        message(wd("page", "No page design could be read from") + " " + fname);
    doZoom(1);
    refreshFileList();
    if (aspage && os)
        os->setChanged(this);
}

bool TtemplatePanel::writeTemplate(const std::string& fileName, const std::string& folder) {
    Tfurniture* f = furniture();
    if (!f || fileName.empty())
        return false;
    // The whole text is built in memory before the file is touched. The result is true only if the
    // file was written; a failed write tells the user, an empty name fails silently.
    plat::TStringList lines;
    if (folder.empty())
        f->SaveToList(*f->root, lines);
    else
        f->SaveToList(*f->root, folder, lines);
    std::string error;
    if (!plat::writeFileAtomic(fileName, plat::encode8bit(lines.text("\r\n")), &error)) {
        message(wd("page", "The page template could not be saved to") + " " + fileName + ": " +
                error);
        return false;
    }
    return true;
}

void TtemplatePanel::saveProject() {
    if (!fproject)
        return;
    // The project as saved has nothing unsaved: the title bar loses its mark and closing asks
    // nothing, as after a save from the map page.
    const auto done = [this] {
        r_base::clearChanged();
        if (onDone)
            onDone();
        else
            r_edit::done();
    };
    // A save that fails has told the user why; only a save that worked flashes "DONE".
    if (!fproject->fname.empty()) {
        if (fproject->saveAs(fproject->fname))
            done();
        return;
    }
    const std::string file = pick(true, projectType, "project");
    if (file.empty())
        return;
    if (!fproject->saveAs(file))
        return;
    // Set before the event is raised, so its handlers can read the new path. The project counts as
    // saved only after they have run.
    pendingprojectname = file;
    onNewProject.raise(this);
    done();
}

void TtemplatePanel::editDefault() {
    Tfurniture* f = furniture();
    fname = defaultTemplate();
    updatemenu();
    status(wd("utility", "system template"));
    releaseAll();
    // Existence is tested first, so a default template that is not there goes straight to a new
    // page, just as one that fails to load does.
    if (!(std::filesystem::exists(fname) && f->LoadFromFile(fname)))
        f->LoadNewpage();
    doZoom(1);
}

void TtemplatePanel::newDesign(int32_t entry) {
    Tfurniture* f = furniture();
    // Entries 20 and 21 make a page with a map, told apart by the flag passed below; 22 makes a
    // page through LoadNewpage. Others leave the design alone.
    if (entry < 20 || entry > 22)
        return;
    setP(f->root.get());
    // With no name, Save in template mode writes nothing, so the new design cannot overwrite the
    // file that was open before.
    fname.clear();
    updatemenu();
    status(wd("utility", "New template"));
    releaseAll();
    if (entry == 22) {
        f->LoadNewpage();
        setP(f->root.get());
        tv->fover = nullptr;
    } else {
        f->LoadNewPageWithMap(entry == 20);
    }
    doZoom(1);
}

// ---- boxes

void TtemplatePanel::releaseBoxes(const std::vector<Tpageitem*>& freed) {
    // Makes the pages, the view, the selection and the current box let go of the given boxes.
    // Callers run this before the boxes or their settings are destroyed.
    for (TboxPage* page : pages())
        page->release(freed);
    if (tv) {
        tv->forgetBoxes();
        if (tv->f && std::find(freed.begin(), freed.end(), tv->f->selected()) != freed.end())
            tv->f->fselected = nullptr;
    }
    if (std::find(freed.begin(), freed.end(), fp) != freed.end())
        fp = nullptr;
    // Emptied as a whole, not just of the freed boxes: selectBox finds a box by its position, and
    // taking out single entries would shift the ids of those behind them.
    boxList.clear();
}

void TtemplatePanel::releaseAll() {
    Tfurniture* f = furniture();
    if (!f)
        return;
    std::vector<Tpageitem*> boxes = f->root->subtree();
    // The page itself stays; only its boxes go.
    boxes.erase(boxes.begin());
    releaseBoxes(boxes);
}

void TtemplatePanel::addBox(int32_t type) {
    Tfurniture* f = furniture();
    Tview& v = *tv->view;
    // The new box covers about a quarter of what the view shows each way, so it has a handy size
    // at any zoom. With wmm at 50, a north arrow becomes 12.5 by 12.5 mm and a scale bar 50 by
    // 6.25.
    const double wmm = quarterMM(tv->width(), v.fmp);
    double bw = wmm;
    double bh = quarterMM(tv->height(), v.fmp);
    if (type == piNorth) {
        bw = wmm / 4;
        bh = bw;
    } else if (type == piScaleBar) {
        bh = wmm / 8;
    }
    Tpageitem& root = *f->root;
    Tpageitem& b = *root.getItem(root.add(type));
    b.fwidth = bw;
    b.fheight = bh;
    // Centres the box in the view. centrex and centrey are metres, and centrey counts up from the
    // bottom of the page while topmm counts down from its top. On a page 297 mm high, with centrey
    // 0.15 and bh 50, topmm is 297 - (25 + 150) = 122.
    b.leftmm = std::nearbyint(v.centrex * 1000 - bw / 2);
    b.topmm = std::nearbyint(root.fheight - (bh / 2 + v.centrey * 1000));
    b.arrowx = f->projectView ? f->projectView->centrex : mapViewX;
    b.arrowy = f->projectView ? f->projectView->centrey : mapViewY;
    // Set before the draw below, so that the new map box is already flagged when the page is
    // drawn.
    if (type == piMap)
        f->needUpdateMapViews = true;
    f->setsel(&b);
    try {
        tv->drawFurniture(true);
    } catch (const std::exception&) {
        // A draw that throws does not take the box back: it stays on the page, selected, and the
        // steps below still run.
        log("add except");
    }
    tv->invalidate();
    if (type == piImage)
        tabs->setSel(imageT);
    if (aspage && os)
        os->setChanged(this);
}

void TtemplatePanel::addTemplateBox() {
    Tfurniture* f = furniture();
    const std::string file = pick(false, templateType, "template");
    if (file.empty())
        return;
    Tpageitem& root = *f->root;
    Tpageitem& b = *root.getItem(root.add(1));
    TQVini ini(file, true);
    double bw = ini.readFloatUK("page", "paper width", 100);
    double bh = ini.readFloatUK("page", "paper height", 100);
    // A template size that is not a size takes the default: a box of no size cannot be drawn,
    // hit or zoomed to.
    if (!usableSize(bw))
        bw = 100;
    if (!usableSize(bh))
        bh = 100;
    b.fwidth = bw;
    b.fheight = bh;
    f->LoadFromIni(b, ini);
    // Set again so that the paper size read from the file holds, whatever size LoadFromIni left in
    // the box.
    b.fwidth = bw;
    b.fheight = bh;
    const Tview& v = *tv->view;
    b.setx(v.centrex * 1000 - bw / 2);
    // sety takes the top edge counted up from the bottom of the page: centrey 0.15 with a height
    // of 100 mm gives 200.
    b.sety(v.centrey * 1000 + bh / 2);
    f->Updatesnap(b);
    f->checkParent(b);
    f->setsel(&root);
    drawAndRepaint();
    if (aspage && os)
        os->setChanged(this);
}

void TtemplatePanel::deleteBox() {
    Tfurniture* f = furniture();
    if (!fp || fp == f->root.get() || !fp->parent)
        return;
    // Kept in locals because releaseBoxes clears fp, and because the parent can no longer be asked
    // for once the box is deleted.
    Tpageitem* box = fp;
    Tpageitem* parent = box->parent;
    const std::vector<Tpageitem*> freed = box->subtree();
    // Worked out while the boxes still exist; after deleteItem the pointers in freed must not be
    // followed.
    const bool withMap =
        std::any_of(freed.begin(), freed.end(), [](Tpageitem* b) { return b->ftype == piMap; });
    if (box->ftype == piMap)
        f->mapBox.reset();
    releaseBoxes(freed);
    parent->deleteItem(box);
    // The map records must not keep a map box that went with its parent.
    if (withMap)
        f->UpdateMapViews();
    f->setsel(parent);
    drawAndRepaint();
    if (aspage && os)
        os->setChanged(this);
}

void TtemplatePanel::changeType(int32_t type) {
    Tfurniture* f = furniture();
    if (!fp || fp == f->root.get() || type <= 1)
        return;
    // releaseBoxes sets fp to null, so the box is held here and made current again by setP once it
    // has its new type.
    Tpageitem* box = fp;
    // The box stays but its settings objects go: no page may still write into them.
    releaseBoxes({box});
    box->setType(type);
    box->filename.clear();
    setP(box);
    drawAndRepaint();
    if (type == piImage)
        tabs->setSel(imageT);
    if (aspage && os)
        os->setChanged(this);
}

void TtemplatePanel::selectBox(int32_t id) {
    Tfurniture* f = furniture();
    // Menu ids count from 1, so id 1 is boxList[0].
    if (id < 1 || id > static_cast<int32_t>(boxList.size()))
        return;
    Tpageitem* box = boxList[static_cast<std::size_t>(id - 1)];
    // The list may be older than the page, so the address is looked up before the box is read.
    if (!onPage(*f->root, box))
        return;
    f->setsel(box);
    tv->boxmenuItem = nullptr;
    setP(box);
    drawAndRepaint();
    if (box->ftype == piImage)
        tabs->setSel(imageT);
}

void TtemplatePanel::changeOrder(int32_t entry) {
    log("change order " + std::to_string(entry));
    Tfurniture* f = furniture();
    if (!fp || fp == f->root.get() || !fp->parent)
        return;
    Tpageitem& parent = *fp->parent;
    // Moves the box among the children of its own parent only. An unknown entry returns without a
    // redraw.
    switch (entry) {
    case 1:
        parent.sendToBack(fp);
        break;
    case 2:
        parent.bringToFront(fp);
        break;
    case 3:
        parent.sendBackOne(fp);
        break;
    case 4:
        parent.bringForwardOne(fp);
        break;
    default:
        return;
    }
    log("change order a");
    tv->drawFurniture(true);
    log("change order b");
    tv->invalidate();
    log("change order c");
}

// ---- the paper controls

void TtemplatePanel::paperChosen() {
    Tfurniture* f = furniture();
    const int32_t i = paperBox->getselId();
    if (!f || i < 0)
        return;
    TPrint& pr = r_print::ensurePrint();
    const Tpaper& paper = pr.fpapers->getPaper(i);
    // Paper sizes are kept in metres: 0.21 gives 210 mm.
    double wmm = paper.width * 1000;
    double hmm = paper.Height * 1000;
    // Entries 1 and 2 use the printer's paper, whichever way round it reports it. The sides are
    // put in order first, so 297 by 210 becomes 210 by 297 for entry 1 and 297 by 210 for entry 2.
    if (i == 1 || i == 2) {
        double pw = pr.getpaperwidth();
        double ph = pr.getpaperheight();
        if (pw > ph)
            std::swap(pw, ph);
        wmm = i == 1 ? pw : ph;
        hmm = i == 1 ? ph : pw;
    }
    widedit->settext(os ? os->DoubleToStr(1, wmm) : Tos::DoubleToStrUK(1, wmm));
    heiedit->settext(os ? os->DoubleToStr(1, hmm) : Tos::DoubleToStrUK(1, hmm));
    // Only entry 0 lets the user type a size; for the others the two fields just show it.
    widedit->setEnabled(i == 0);
    heiedit->setEnabled(i == 0);
    if (!usableSize(wmm) || !usableSize(hmm))
        return;
    f->root->setwidth(wmm);
    f->root->setheight(hmm);
    zoomto(*f->root);
    invalidate();
}

void TtemplatePanel::sizeTyped(bool width) {
    Tfurniture* f = furniture();
    Tedit* e = width ? widedit : heiedit;
    double mm = 0;
    // Only a size: a page of no width or height would divide every zoom by zero.
    if (!f || !os || !os->StrToDouble(e->gettext(), mm) || !usableSize(mm))
        return;
    if (width)
        f->root->setwidth(mm);
    else
        f->root->setheight(mm);
    setP(f->root.get());
    zoomto(*f->root);
}

void TtemplatePanel::snapChosen() {
    Tfurniture* f = furniture();
    const int32_t id = snapBox->getselId();
    if (!f || id < 0)
        return;
    // The ids are hundredths of the grid step: 250 gives 2.5.
    f->snapGrid = id / 100.0;
    f->Updatesnap();
    drawAndRepaint();
}

void TtemplatePanel::drawAndRepaint() {
    if (!tv)
        return;
    tv->drawFurniture(true);
    tv->invalidate();
}

} // namespace qv

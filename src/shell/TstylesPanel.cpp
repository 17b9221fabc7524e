/*
 * Runs the style tasks of a side menu, one at a time. doClick ends the task before, asks pick for
 * a file and passes it to showsu, which works through the style utilities page, or lets doDra load
 * a drawing into g and show draPanel in the pop-out with vp in the preview. vp then calls doDraw
 * to paint the drawing and doSelect to pass on a selection. doclose takes a task down completely.
 * The pop-out and preview are borrowed, so notification clears the pointers to them when they are
 * freed.
 */
#include "shell/TstylesPanel.h"

#include "bitmap/Tbm24.h"
#include "controls/Tpick.h"
#include "controls/TsideBar.h"
#include "controls/TsidePage.h"
#include "controls/r_edit.h"
#include "editors/resources/TdraStylePanel.h"
#include "editors/resources/TstyleUtils.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "navigation/TgobSelectPage.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "styles/TmicroStyle.h"
#include "styles/r_fancyStyle.h"
#include "view/TviewBm24.h"
#include "view/TviewScroll.h"
#include "view/r_viewEx.h"

#include <algorithm>

namespace qv {

namespace {

constexpr int32_t kDrawing = 1;
constexpr int32_t kText = 20;
constexpr int32_t kCsv = 27;
constexpr int32_t kStyleFile = 104;

} // namespace

TstylesPanel::TstylesPanel(plat::ui::TComponent* aowner, TmicroStyle* style)
    : Tsidemenu(aowner), ms(style) {
    // An owner that is no window control still owns the menu but cannot be its parent.
    if (auto* w = dynamic_cast<plat::ui::TWinControl*>(aowner))
        setParent(w);
    struct Tentry {
        int32_t id;
        const char* caption;
        const char* help;
    };
    const Tentry entries[] = {
        {idImportCsv, "Import a style set from a CSV file", "utilities-styles|import"},
        {idExportCsv, "Export a style set to a CSV file", "utilities-styles|export"},
        {idSort, "Sort a style set", "utilities-styles|sort"},
        {idCodes, "Generate list of style codes", "utilities-styles|list"},
    };
    for (const Tentry& e : entries)
        add(word("utility", e.caption), e.id)->helpString = e.help;
    // Keeps the height at 1 or more even if the natural height comes out as 0.
    setHeight(std::max(naturalHeight(), 1));
    // Stays hidden until doDra has a drawing and puts it into the preview.
    vp = new TviewPanelSelect(this);
    vp->setVisible(false);
    vp->onDraw = {this, &TstylesPanel::doDraw};
    vp->onselect = {this, &TstylesPanel::doSelect};
    onClick = {this, &TstylesPanel::doClick};
    onClose = {this, &TstylesPanel::doclose};
}

// Called again at each stage of a task, because pages made since the last call, or pointers that
// were null then, still have to be registered.
void TstylesPanel::watch() {
    for (plat::ui::TComponent* c :
         std::initializer_list<plat::ui::TComponent*>{popOut, preview, vp, su, draPanel})
        if (c)
            freeNotification(c);
    watched_ = true;
}

// Clears whichever pointer names the component being removed, so that the null tests elsewhere in
// the class can be relied on.
void TstylesPanel::notification(plat::ui::TComponent* component, plat::ui::TOperation operation) {
    Tsidemenu::notification(component, operation);
    if (operation != plat::ui::TOperation::opRemove)
        return;
    if (component == popOut)
        popOut = nullptr;
    if (component == preview)
        preview = nullptr;
    if (component == vp)
        vp = nullptr;
    if (component == su)
        su = nullptr;
    if (component == draPanel)
        draPanel = nullptr;
}

TstylesPanel::~TstylesPanel() {
    markDestroying();
    // Cleared first so that taking the parts down cannot call back into a half-destroyed menu.
    onClick = {};
    onClose = {};
    // If watch never ran, nobody would have reported the end of the pop-out or preview. The
    // pointers may be stale, so they are dropped without being read.
    if (!watched_) {
        popOut = nullptr;
        preview = nullptr;
    }
    // The pop-out is shared: its handler and window are taken away only if they are still the ones
    // set here, not those of a later user.
    if (popOut && popOut->onClose == plat::TNotifyEvent{this, &TstylesPanel::doclose})
        popOut->onClose = {};
    if (popOut && draPanel && popOut->fwin == draPanel)
        popOut->setwin(nullptr);
    if (preview && vp && preview->fpp == vp)
        preview->setPP(nullptr);
    freeUtilities();
    // The panel goes while g is still alive, since members are destroyed only after this body.
    delete draPanel;
    draPanel = nullptr;
}

// An empty result means that the user cancelled, whichever way the file was asked for.
std::string TstylesPanel::pick(bool save, int32_t type) {
    if (onPickFile)
        return onPickFile(save, type);
    return Tpick::fileAt(fx, fy, save, {type}, type == kText ? "txt" : std::string());
}

void TstylesPanel::infoText(const std::string& text) {
    if (sidebar)
        sidebar->setPopUpInfoText(text);
}

void TstylesPanel::status(const std::string& text) {
    if (si)
        si->setStatus(text);
}

void TstylesPanel::freeUtilities() {
    if (!su)
        return;
    TstyleUtils* page = su;
    // Cleared before the page is hidden and deleted, so that code called meanwhile finds no page
    // and cannot free it twice.
    su = nullptr;
    // A style file the page holds is written back as it goes.
    page->setVisible(false);
    page->setParent(nullptr);
    delete page;
}

// Makes room for the next command. Unlike doclose it leaves g and the menu's highlight alone;
// doDra replaces g itself.
void TstylesPanel::endTask() {
    watch();
    freeUtilities();
    if (popOut) {
        popOut->setVisible(false);
        popOut->setwin(nullptr);
        popOut->onClose = {};
    }
    if (preview) {
        // A preview that has since been given another view keeps it.
        if (preview->fpp == vp)
            preview->setPP(nullptr);
        preview->setVisible(false);
    }
    delete draPanel;
    draPanel = nullptr;
    if (vp)
        vp->setVisible(false);
}

bool TstylesPanel::showsu(int32_t id, const std::string& file) {
    if (!su) {
        plat::ui::TWinControl* host = suParent ? suParent : parent();
        // Owned here, shown on the tab beside the menu.
        su = new TstyleUtils(this);
        su->setParent(host);
        const int32_t w = host ? host->width() : width();
        const int32_t h = host ? host->height() : height();
        // Fills the host to the right of the menu: a host 800 wide and a menu 200 wide give left
        // 201 and width 599. Neither side goes below 1.
        su->setBounds(width() + 1, 0, std::max(w - width() - 1, 1), std::max(h, 1));
        su->onMessage = onMessage;
        su->onDone = onDone;
        freeNotification(su);
    }
    su->setOption(id);
    bool ok = true;
    switch (id) {
    case idImportCsv:
        su->setstyles(file);
        // An import has something to work on only if the page ends up with a style file; otherwise
        // the caller closes the task.
        ok = !su->stylefile().empty();
        break;
    case idExportCsv:
    case idSort:
        su->setstyles(file);
        break;
    case idCodes:
        // The code list needs no page, so it stays hidden and this case returns by itself, having
        // reported success or failure.
        su->setVisible(false);
        ok = r_fancyStyle::savestylecodes(file);
        if (!ok) {
            const std::string text = word("general", "The file could not be written") + ": " + file;
            if (onMessage)
                onMessage(text);
            else
                r_base::yo(text);
        } else if (onDone) {
            onDone();
        } else {
            r_edit::done();
        }
        return ok;
    default:
        break;
    }
    if (ok) {
        su->setVisible(true);
        su->bringToFront();
    }
    return ok;
}

void TstylesPanel::doClick(plat::TObject* sender) {
    // Copied first, because the selection is cleared below, before the command is looked at.
    const int32_t id = ftopid;
    endTask();
    setsel(nullptr);
    highlight(id);
    status("");
    infoText("");
    switch (id) {
    case idImportCsv: {
        const std::string file = pick(false, kCsv);
        // Cancelling leaves the menu with no task running, as the previous one has already ended.
        if (file.empty())
            break;
        if (showsu(id, file))
            status(file);
        else
            doclose(this);
        break;
    }
    case idExportCsv:
    case idSort: {
        const std::string file = pick(false, kStyleFile);
        if (file.empty())
            break;
        (void)showsu(id, file);
        // The result above can be ignored: showsu returns true for both of these commands.
        status(file);
        break;
    }
    case idCodes: {
        const std::string file = pick(true, kText);
        if (file.empty())
            break;
        (void)showsu(id, file);
        // Closes whether or not the list was written, which also frees the hidden page showsu
        // made.
        doclose(this);
        break;
    }
    case idDrawing:
        doDra(sender);
        break;
    default:
        break;
    }
}

void TstylesPanel::doDra(plat::TObject* sender) {
    if (sender != this)
        return;
    // The old drawing may go here because endTask has already deleted the panel that pointed to
    // it.
    g.reset();
    const std::string file = pick(false, kDrawing);
    if (file.empty()) {
        setsel(nullptr);
        return;
    }
    TgobArray* read = nullptr;
    if (!r_Dra::ReadDraFile(read, file) || !read) {
        const std::string text = "\"" + file + "\" " + word("general", "is no drawing");
        if (onMessage)
            onMessage(text);
        else
            r_base::yo(text);
        doclose(this);
        return;
    }
    // g becomes the owner; the panel gets only the bare pointer, so it must be deleted before g is
    // reset.
    g.reset(read);
    if (!draPanel) {
        draPanel = new TdraStylePanel(this, ms);
        draPanel->onMessage = onMessage;
        draPanel->onDone = onDone;
        freeNotification(draPanel);
    }
    // The panel may just have been made, and the pop-out and preview are about to be used.
    watch();
    if (!vp)
        return;
    infoText(TviewPanelSelect::helpText());
    draPanel->fname = file;
    draPanel->onNeedRedraw = {this, &TstylesPanel::doReDraw};
    draPanel->sidePopOut = popOut;
    if (popOut) {
        // Closing the pop-out by hand thus ends the whole task, not just its window.
        popOut->onClose = {this, &TstylesPanel::doclose};
        popOut->caption = word("utility", "Set styles");
        popOut->setwin(draPanel);
        popOut->show(fx, fy);
    }
    draPanel->setG(g.get());
    // Has to come before initView, which is given the drawing's extent.
    g->updateBounds();
    if (preview) {
        preview->setPP(vp);
        preview->setVisible(true);
    }
    // Set before initView, so that the drawing is fitted to the control's present size.
    vp->view->box = vp->clientRect();
    (void)vp->initView(g->x1, g->y1, g->x2, g->y2);
    vp->setVisible(true);
    doReDraw(this);
    if (popOut) {
        popOut->setVisible(true);
        popOut->bringToFront();
    }
}

void TstylesPanel::doReDraw(plat::TObject*) {
    if (!vp)
        return;
    vp->redraw();
    vp->refresh();
}

// Paints in two passes when only some objects are chosen: first the others as ghosts, then those
// with state 4 in full on top. With five objects, two of them in state 4, three are ghosted and
// two follow. When all are wanted the first pass is skipped.
void TstylesPanel::doDraw(plat::TObject* sender) {
    auto* view = dynamic_cast<Tview*>(sender);
    if (!view || !view->canvas || !g || !draPanel || !draPanel->ms)
        return;
    // Polygons are filled on a 24-bit bitmap, which the preview's plain one is not.
    const TviewBm24Scope filled(*view, drawBm_);
    TmicroStyle& style = *draPanel->ms;
    view->canvas->handle()->setTextAlign(plat::gfx::TA_CENTER | plat::gfx::TA_TOP);
    const bool all = !draPanel->selectPage || draPanel->selectPage->getall();
    try {
        if (!all) {
            style.ghost = true;
            for (int32_t i = 0; i < g->getcount(); ++i)
                if (Tgob* o = g->getItem(i); o && o->state != 4)
                    style.Draw(*view, *o);
            style.ghost = false;
        }
        for (int32_t i = 0; i < g->getcount(); ++i)
            if (Tgob* o = g->getItem(i); o && (all || o->state == 4))
                style.Draw(*view, *o);
    } catch (const std::exception& e) {
        // The style object outlives this painting, so the ghost flag must be off again after a
        // failure too.
        style.ghost = false;
        log(std::string("preview: ") + e.what());
    }
}

void TstylesPanel::doSelect(plat::TObject*) {
    // Between tasks there is no panel, and a selection is then ignored.
    if (!draPanel || !draPanel->selectPage || !vp || !vp->view)
        return;
    draPanel->selectPage->manualSelect(vp->selectType, vp->xy, !vp->appendSelection,
                                       vp->view->mp() * 3, vp->radius);
}

// Serves the menu's own close, the pop-out's close and tasks that fail or finish at once, so it
// has to cope with any of the parts being null.
void TstylesPanel::doclose(plat::TObject*) {
    watch();
    infoText("");
    if (popOut) {
        popOut->setVisible(false);
        popOut->onClose = {};
        popOut->setwin(nullptr);
    }
    if (preview) {
        if (vp && preview->fpp == vp)
            preview->setPP(nullptr);
        preview->setVisible(false);
    }
    // The panel and its selection page hold the drawing: they go first.
    delete draPanel;
    draPanel = nullptr;
    g.reset();
    freeUtilities();
    setsel(nullptr);
    highlight(-1);
}

} // namespace qv

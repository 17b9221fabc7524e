/*
 * Drives a side menu that opens, replaces, saves and exports style sets. A click reaches doClick,
 * which picks a handler by the menu's ftopid; the editing handlers pass a TmicroLibrary to
 * openEditor, which puts a new TstyleSetEdit in resourcePage->sse. Save as and CSV export then
 * work on whatever set that editor shows. The set belongs either to fms, which is not owned, or to
 * fGuest, so an editor must be freed before the guest set it shows. When the editor hides,
 * doSystem writes the system set out, while doClick just resets the menu for a guest set.
 */
#include "editors/resources/TstylesPage.h"

#include "controls/TmenuItem3.h"
#include "controls/Tpick.h"
#include "controls/TsideBar.h"
#include "controls/Tsidemenu.h"
#include "controls/r_edit.h"
#include "editors/TstyleSetEdit.h"
#include "editors/resources/TresourcePage.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/r_Dra.h"
#include "platform/gfx/Canvas.h"
#include "project/Trecent.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "styles/r_fancyStyle.h"
#include "symbols/TcustomSymbols.h"

#include <algorithm>

namespace qv {

namespace {

// File type codes handed to the picker. kStyleFile also selects the recent files listed in the
// menu, and kCsvFile decides which loader loadGuest uses.
constexpr int32_t kStyleFile = 104;
constexpr int32_t kCsvFile = 27;
constexpr int32_t kTextFile = 20;

} // namespace

TstylesPage::TstylesPage(plat::ui::TComponent* aowner, TmicroStyle* styles)
    : TQVcontrol(aowner), fms(styles) {
    // An owner that is not a window control leaves the page without a parent.
    if (auto* w = dynamic_cast<plat::ui::TWinControl*>(aowner))
        setParent(w);
    withBackground = true;
    colour = dlgColour;
    sidemenu = new Tsidemenu(this);
    sidemenu->setParent(this);
    sidemenu->add(word("utility", "Edit the system style set"), idEditSystem);
    sidemenu->add(word("utility", "Replace the system style set"), idReplace);
    sidemenu->add(word("utility", "Revert to original system style set"), idRevert);
    sidemenu->add(word("basemap", "Create or edit a style file"), idStyleFile);
    sidemenu->add(word("basemap", "Save as"), idSaveAs);
    sidemenu->add(word("basemap", "Export as CSV file"), idExportCsv);
    sidemenu->add(word("basemap", "Export list of style properties"), idExportProperties);
    // Both entries act on the set in the open editor, so they stay disabled until editSystem or
    // styleFile enables them; editorClosed disables them again.
    sidemenu->enable(idSaveAs, false);
    sidemenu->enable(idExportCsv, false);
    refreshFileList();
    setHeight(std::max(sidemenu->naturalHeight(), 1));
    sidemenu->onClick = {this, &TstylesPage::doClick};
    onResize = {this, &TstylesPage::doResize};
    // Called directly once, so the menu has its bounds even if no resize event follows.
    doResize(this);
}

// The handlers bound to this page are cleared first, so none of them runs on a half-destroyed
// object. fGuest is a member and is destroyed after this body, which is why an editor on its set
// has to go here; an editor on the system set is left alone.
TstylesPage::~TstylesPage() {
    onResize = {};
    if (sidemenu)
        sidemenu->onClick = {};
    // An editor still showing the guest set must not outlive it.
    if (resourcePage && resourcePage->sse && fGuest &&
        resourcePage->sse->set == fGuest->microLibrary.get())
        resourcePage->freeEditor();
}

// Rebuilds the submenu from nothing: three fixed entries, then the recent style files. It is
// called again after a save or an import so that the list keeps up with the recent files.
void TstylesPage::refreshFileList() {
    Tsidemenuitem* entry = sidemenu->find(idStyleFile);
    if (!entry || !entry->menu)
        return;
    TmenuItem3& menu = *entry->menu;
    menu.clear();
    menu.add(word("project", "Browse for style file"), subBrowse);
    menu.add(word("project", "Create new style file"), subNew);
    TmenuItem3* last = menu.add(word("project", "Import styles from a CSV file"), subImportCsv);
    const std::vector<std::string> files =
        r_File::obtainRecent().recentFilesOfType("styles", kStyleFile);
    // The group break follows the last fixed entry, and is set just when recent files come after
    // it.
    if (!files.empty())
        last->endOfGroup = true;
    // All recent files share the id subRecent, so the id cannot tell which one was clicked;
    // styleFile gets the path separately, as its value argument.
    for (const std::string& file : files)
        menu.add(file, subRecent)->hint = file;
}

void TstylesPage::doResize(plat::TObject*) {
    sidemenu->setBounds(0, 0, width(), sidemenu->naturalHeight());
    if (item)
        sidemenu->sidebar = item->sidebar;
}

// Returns an empty string for a cancelled choice, which the callers treat as nothing to do.
// Without a callback the picker opens at the menu's last click position.
std::string TstylesPage::pick(bool save, const std::vector<int32_t>& types) {
    if (onPickFile)
        return onPickFile(save, types);
    return Tpick::fileAt(sidemenu->fx, sidemenu->fy, save, types, "styles");
}

void TstylesPage::message(const std::string& text) {
    if (onMessage)
        onMessage(text);
    else
        r_base::yo(text);
}

void TstylesPage::done() {
    if (onDone)
        onDone();
    else
        r_edit::done();
}

void TstylesPage::setStatus(const std::string& what) {
    if (item)
        item->setStatus(word("general", "Editing") + ": " + what);
}

void TstylesPage::editorClosed() {
    sidemenu->highlight(-1);
    sidemenu->enable(idSaveAs, false);
    sidemenu->enable(idExportCsv, false);
}

// Null when there is no resources page or no open editor; saveAs and exportCsv then do nothing.
TmicroLibrary* TstylesPage::editedSet() const {
    return resourcePage && resourcePage->sse ? resourcePage->sse->set : nullptr;
}

void TstylesPage::openEditor(TmicroLibrary* set, const std::string& caption, bool system,
                             bool moveUp) {
    TresourcePage* page = resourcePage;
    if (!page || !set)
        return;
    // The page holds one style-set editor at a time, so the previous one goes before sse is
    // overwritten.
    page->freeEditor();
    auto* editor = new TstyleSetEdit(page, set, false);
    editor->setParent(page);
    // The system style set draws on the system default symbols.
    if (system)
        editor->option = 1;
    // doClick recognises a closing guest editor by comparing the sender with sse, so the new
    // editor has to be stored there.
    page->sse = editor;
    editor->setCaption(caption);
    editor->onHide = system ? plat::TNotifyEvent{this, &TstylesPage::doSystem}
                            : plat::TNotifyEvent{this, &TstylesPage::doClick};
    // Just right of the menu, level with the clicked entry.
    TPoint at = page->screenToClient({sidemenu->fx - 1, sidemenu->fy});
    // With moveUp, an editor that would run past the bottom is raised to end 4 pixels above it. On
    // a page 600 high, an editor 450 high placed at 300 would reach 750, beyond 596, so it moves
    // to 600 - 4 - 450 = 146.
    if (moveUp && at.y + editor->height() > page->height() - 4)
        at.y = page->height() - 4 - editor->height();
    editor->setBounds(at.x, at.y, editor->width(), editor->height());
    editor->show();
}

void TstylesPage::editSystem() {
    sidemenu->highlight(idEditSystem);
    sidemenu->enable(idSaveAs, true);
    sidemenu->enable(idExportCsv, true);
    if (!fms || !fms->microLibrary)
        return;
    openEditor(fms->microLibrary.get(), word("styles", "System styles"), true, false);
    setStatus(word("styles", "System styles"));
}

// Puts the contents of a chosen style file into the system set and opens the result for editing.
// Nothing is written here: the set is marked changed, and doSystem saves it when the editor hides.
void TstylesPage::replaceSystem() {
    const std::string file = pick(false, {kStyleFile});
    if (file.empty() || !fms || !fms->microLibrary)
        return;
    // Read into a set of its own: a file that does not read leaves the system set as it was.
    TmicroLibrary read(std::string{}, fms);
    if (!read.loadfromfile(file) || !read.loadError.empty()) {
        message(file + ": " + (read.loadError.empty() ? "not a style set" : read.loadError));
        return;
    }
    TmicroLibrary& system = *fms->microLibrary;
    // The system set keeps its own file name, so it does not become tied to the file it was filled
    // from.
    const std::string keep = system.fname;
    if (resourcePage && resourcePage->sse && resourcePage->sse->set == &system)
        resourcePage->freeEditor();
    system.assign(read);
    system.fname = keep;
    system.loadError.clear();
    system.changed = true;
    editSystem();
}

// The resources folder is tried before the program's base folder. An empty folder name is skipped,
// since the bare file name would otherwise be looked up in the current directory.
std::string TstylesPage::originalStyles() {
    if (!os)
        return {};
    for (const std::string& dir : {os->resourcedir, os->fbasedir})
        if (!dir.empty() && os->FileExists(dir + "styles.ini"))
            return dir + "styles.ini";
    return {};
}

// Copies the original file over the user's one first, then reads that copy back into the system
// set. If the read fails, the set in memory stays as it was although the file has already been
// replaced.
void TstylesPage::revert() {
    if (!os || !fms || !fms->microLibrary)
        return;
    const std::string source = originalStyles();
    const std::string target = os->fconfig + "styles.ini";
    if (source.empty()) {
        message("The program's own style set was not found.");
        return;
    }
    // The copy goes to a temporary file renamed over the target: a failed copy leaves the
    // user's file whole.
    if (!os->copyfile(source, target)) {
        message("The original style set could not be copied to " + target);
        return;
    }
    TmicroLibrary read(std::string{}, fms);
    if (!read.loadfromfile(target) || !read.loadError.empty()) {
        message(target + ": " + read.loadError);
        return;
    }
    TmicroLibrary& system = *fms->microLibrary;
    system.assign(read);
    system.fname = target;
    system.loadError.clear();
    // Memory and file now hold the same styles, so there is nothing left to write.
    system.changed = false;
    // The system set object itself stays in place and just its contents change, so an open editor
    // can be refilled instead of freed.
    if (resourcePage && resourcePage->sse && resourcePage->sse->set == &system)
        resourcePage->sse->refill();
    done();
}

// Builds the new set in a local object and moves it to fGuest after a successful read, so a
// failure leaves fGuest alone. Without os the file type cannot be asked, and the file is read as a
// style file.
bool TstylesPage::loadGuest(const std::string& file) {
    auto guest = std::make_unique<TmicroStyle>();
    TmicroLibrary& set = *guest->microLibrary;
    const bool csv = os && os->getFileType(file) == kCsvFile;
    bool ok = true;
    // The CSV loader's outcome is judged by loadError alone, while the style file loader also
    // returns a flag.
    if (csv)
        set.loadfromCSV(file);
    else
        ok = set.loadfromfile(file);
    if (!ok || !set.loadError.empty()) {
        message(file + ": " + (set.loadError.empty() ? "not a style set" : set.loadError));
        // Nothing was read: the file must not be written back from this set.
        guest->readOnly = true;
        return false;
    }
    // A set imported from CSV gets no file name, so it is not tied to the list it came from.
    if (!csv)
        guest->fname = file;
    fGuest = std::move(guest);
    return true;
}

void TstylesPage::styleFile(int32_t sub, const std::string& value) {
    sidemenu->highlight(idStyleFile);
    sidemenu->enable(idSaveAs, true);
    sidemenu->enable(idExportCsv, true);
    // The editor points into the guest set, so it is freed before fGuest is reset.
    if (resourcePage)
        resourcePage->freeEditor();
    // Freeing a set read from a style file writes it back when it changed.
    fGuest.reset();
    switch (sub) {
    case subRecent: {
        r_File::obtainRecent().add("styles", value);
        // From here on a cancelled choice or a failed read leaves no guest set and no editor, so
        // editorClosed puts the menu back to its idle state.
        if (!loadGuest(value)) {
            editorClosed();
            return;
        }
        openEditor(fGuest->microLibrary.get(), value, false, true);
        setStatus(value);
        break;
    }
    case subBrowse: {
        const std::string file = pick(false, {kStyleFile});
        if (file.empty() || !loadGuest(file)) {
            editorClosed();
            return;
        }
        openEditor(fGuest->microLibrary.get(), file, false, true);
        setStatus(file);
        refreshFileList();
        break;
    }
    case subNew:
        fGuest = std::make_unique<TmicroStyle>();
        openEditor(fGuest->microLibrary.get(), word("styles", "new style set"), false, false);
        setStatus(word("utility", "new style set"));
        break;
    case subImportCsv: {
        const std::string file = pick(false, {kCsvFile});
        if (file.empty()) {
            editorClosed();
            return;
        }
        if (os && os->FileInUse(file)) {
            message("The file is in use elsewhere");
            sidemenu->enable(idSaveAs, false);
            sidemenu->enable(idExportCsv, false);
            return;
        }
        if (!loadGuest(file)) {
            editorClosed();
            return;
        }
        openEditor(fGuest->microLibrary.get(), word("styles", "new style set"), false, true);
        setStatus(file);
        refreshFileList();
        break;
    }
    default:
        break;
    }
}

void TstylesPage::saveAs() {
    TmicroLibrary* set = editedSet();
    if (!set)
        return;
    const std::string file = pick(true, {kStyleFile});
    if (file.empty())
        return;
    // The set is written under the chosen name, but the editor and its caption stay as they are.
    if (!set->savetofile(file)) {
        message("The style set could not be written to " + file);
        return;
    }
    refreshFileList();
    done();
}

void TstylesPage::exportCsv() {
    TmicroLibrary* set = editedSet();
    if (!set)
        return;
    const std::string file = pick(true, {kCsvFile});
    if (file.empty())
        return;
    if (!set->saveToCSV(file, nullptr)) {
        message("The style list could not be written to " + file);
        return;
    }
    done();
}

// Needs no open style set, unlike the other two export entries, so the menu never disables it.
void TstylesPage::exportProperties() {
    const std::string file = pick(true, {kTextFile});
    if (file.empty())
        return;
    if (!r_fancyStyle::savestylecodes(file)) {
        message("The list of style properties could not be written to " + file);
        return;
    }
    done();
}

// Serves two senders: the guest editor when it hides, and the menu when an entry is clicked. The
// editor is tested first, and any other sender is ignored.
void TstylesPage::doClick(plat::TObject* sender) {
    if (resourcePage && sender && sender == resourcePage->sse) {
        // A style file's editor closed: its set is written when it is next freed.
        editorClosed();
        return;
    }
    if (sender != sidemenu)
        return;
    sidemenu->highlight(-1);
    const int32_t top = sidemenu->ftopid;
    log("TstylesPage doClick " + std::to_string(top) + " " + std::to_string(sidemenu->fid));
    switch (top) {
    case idEditSystem:
        editSystem();
        break;
    case idReplace:
        replaceSystem();
        break;
    case idRevert:
        revert();
        break;
    case idStyleFile:
        styleFile(sidemenu->fid, sidemenu->fvalue);
        break;
    case idSaveAs:
        saveAs();
        break;
    case idExportCsv:
        exportCsv();
        break;
    case idExportProperties:
        exportProperties();
        break;
    default:
        break;
    }
    // The selection is cleared after the handler has run, because ftopid, fid and fvalue are read
    // from the menu above.
    sidemenu->setsel(nullptr);
}

// Runs when the system set's editor hides. The menu is reset before the checks, so that happens
// even if there is nowhere to save.
void TstylesPage::doSystem(plat::TObject*) {
    editorClosed();
    if (!os || !fms || !fms->microLibrary)
        return;
    const std::string target = os->fconfig + "styles.ini";
    // The set is written whether or not it is marked changed; the mark is cleared just on success,
    // so a failed write leaves it standing.
    if (!fms->microLibrary->savetofile(target))
        message("The system style set could not be written to " + target);
    else
        fms->microLibrary->changed = false;
    // The custom symbols are shared and can be edited along with the styles, so they are saved
    // here too, independently of whether the style file was written.
    if (TcustomSymbols* symbols = r_Dra::customSymbols(); symbols && symbols->changed)
        if (!symbols->saveToFile(os->fconfig + "custom symbols.txt"))
            message("The custom symbols could not be written.");
}

void TstylesPage::paint() {
    // The dialog background (withBackground, colour).
    TQVcontrol::paint();
}

} // namespace qv

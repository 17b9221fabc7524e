/*
 * Lets the user pick files or a folder, through the desktop's file portal when it is in use and
 * otherwise through a form built here. execute chooses the way, shows the form with its starting
 * folder and name, and returns whether something was chosen. In the form, the tree and the list
 * follow each other's folder, and accept checks the choice. The form writes its results straight
 * into the TFileDialog it was given, before setting mrOk.
 */
#include "platform/ui/FileDialog.h"

#include "platform/base/Utf8.h"
#include "platform/sys/Folders.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Volumes.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/CustomEdit.h"
#include "platform/ui/FilePortal.h"
#include "platform/ui/Label.h"
#include "platform/ui/ShellControls.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace qv::plat::ui {

namespace {

// Whether the text shows the pattern "*.ext" (letter case aside) as a whole, not as the start of
// a longer extension.
bool showsPattern(const std::string& lowerText, const std::string& ext) {
    const std::string pattern = "*." + plat::asciiLower(ext);
    for (std::size_t at = lowerText.find(pattern); at != std::string::npos;
         at = lowerText.find(pattern, at + 1)) {
        const std::size_t end = at + pattern.size();
        if (end == lowerText.size() || !std::isalnum(static_cast<unsigned char>(lowerText[end])))
            return true;
    }
    return false;
}

// The caption of a type: its description, then the patterns the description does not show
// already (callers often write them into the description themselves).
std::string typeCaption(const TFileFilter& f) {
    const std::string shown = plat::asciiLower(f.description);
    std::string missing;
    for (const std::string& ext : f.extensions)
        if (!showsPattern(shown, ext))
            missing += (missing.empty() ? "*." : ", *.") + ext;
    return missing.empty() ? f.description : f.description + " (" + missing + ")";
}

// The extension without its dot, empty if there is none. "a.tar.gz" gives "gz"; a dot in a folder
// name, as in "/a.b/c", does not count, nor does a leading dot as in ".profile".
std::string extensionOf(const std::string& name) {
    const std::size_t slash = name.find_last_of('/');
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1))
        return {};
    return name.substr(dot + 1);
}

// Keeps the closing slash, so "/a" gives "/" and "/a/b.txt" gives "/a/"; a bare name gives an
// empty string.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash + 1);
}

std::string withSlash(std::string s) {
    if (s.empty() || s.back() != '/')
        s.push_back('/');
    return s;
}

// Asks a question with Yes and No (or, with `yesNo` off, tells with OK) in a small modal box.
bool ask(const std::string& caption, const std::string& text, bool yesNo) {
    TForm box(nullptr);
    box.setCaption(caption);
    box.setBorderStyle(TFormBorderStyle::bsDialog);
    box.setBounds(0, 0, 360, 120);
    box.setPosition(TPosition::poScreenCenter);
    auto* label = new TLabel(&box);
    label->setParent(&box);
    label->setWordWrap(true);
    label->setBounds(12, 12, 330, 48);
    label->setCaption(text);
    auto* yes = new TButton(&box);
    yes->setParent(&box);
    yes->setCaption(yesNo ? "Yes" : "OK");
    yes->modalResult = mrYes;
    yes->setDefault(true);
    yes->setBounds(yesNo ? 180 : 270, 76, 76, 26);
    if (yesNo) {
        auto* no = new TButton(&box);
        no->setParent(&box);
        no->setCaption("No");
        no->modalResult = mrNo;
        no->cancel = true;
        no->setBounds(264, 76, 76, 26);
        no->setTabOrder(0); // No has the focus first: Enter never replaces a file by chance
    } else {
        yes->cancel = true;
    }
    // Closing the box in any way other than with the first button counts as a refusal.
    return box.showModal() == mrYes;
}

} // namespace

// Builds the controls for the dialog's kind. The folder kind gets just the tree and a narrower
// form; list, types and name are made for the file kinds alone, so code that serves both must test
// them first.
TFileDialogForm::TFileDialogForm(TComponent* owner, TFileDialog& dialog)
    : TForm(owner), dialog_(dialog) {
    const bool files = dialog.kind != TFileDialogKind::fdFolder;
    setBorderStyle(TFormBorderStyle::bsDialog);
    // The layout below is in client coordinates: the frame comes on top.
    setClientWidth(files ? 720 : 320);
    setClientHeight(456);
    setPosition(TPosition::poScreenCenter);
    setCaption(!dialog.title.empty()                      ? dialog.title
               : dialog.kind == TFileDialogKind::fdSave   ? "Save as"
               : dialog.kind == TFileDialogKind::fdFolder ? "Choose folder"
                                                          : "Open");
    tree = new TShellTreeView(this);
    tree->setAsSave(dialog.forSaving || dialog.kind == TFileDialogKind::fdSave);
    tree->setParent(this);
    tree->setBounds(8, 8, files ? 220 : 296, 372);
    tree->onChange = {this, &TFileDialogForm::treeChanged};
    message = new TLabel(this);
    message->setParent(this);
    message->setBounds(8, 392, 400, 18);
    message->setCaption("");
    if (files) {
        list = new TShellListView(this);
        list->setParent(this);
        list->setBounds(236, 8, 476, 300);
        list->setMultiSelect(dialog.multiSelect && dialog.kind == TFileDialogKind::fdOpen);
        list->onFilter = {this, &TFileDialogForm::filterItem};
        list->onSelectItem = {this, &TFileDialogForm::listSelected};
        list->onDblClick = {this, &TFileDialogForm::listDblClick};
        types = new TComboBox(this);
        types->setParent(this);
        types->setStyle(TComboBoxStyle::csDropDownList);
        types->setBounds(236, 316, 476, 24);
        for (const TFileFilter& f : dialog.filters)
            types->items().add(typeCaption(f));
        // filterIndex counts from 1 and the combo box from 0. The clamp brings an index out of
        // range to the nearest type: 0 gives the first, 9 of 3 gives the last.
        if (types->items().count() > 0)
            types->setItemIndex(std::clamp(dialog.filterIndex - 1, 0, types->items().count() - 1));
        // Attached after the first selection is made, so that selection cannot run typeChanged
        // during construction.
        types->onChange = {this, &TFileDialogForm::typeChanged};
        name = new TEdit(this);
        name->setParent(this);
        name->setBounds(236, 348, 476, 24);
    }
    okButton = new TButton(this);
    okButton->setParent(this);
    okButton->setCaption(dialog.kind == TFileDialogKind::fdSave   ? "Save"
                         : dialog.kind == TFileDialogKind::fdOpen ? "Open"
                                                                  : "Choose");
    okButton->setDefault(true);
    // Unlike Cancel, this button has no modalResult: accept sets it once the choice has passed its
    // checks, and until then the form stays open.
    okButton->onClick = {this, &TFileDialogForm::okClick};
    cancelButton = new TButton(this);
    cancelButton->setParent(this);
    cancelButton->setCaption("Cancel");
    cancelButton->cancel = true;
    cancelButton->modalResult = mrCancel;
    const int32_t w = files ? 720 : 320;
    if (!files && dialog.allowNewFolder) {
        newFolderButton = new TButton(this);
        newFolderButton->setParent(this);
        newFolderButton->setCaption("New folder");
        newFolderButton->setBounds(8, 420, 96, 26);
        newFolderButton->onClick = {this, &TFileDialogForm::newFolderClick};
    }
    // Placed from the right edge with margins of 8: at a width of 720 Cancel starts at 632 and the
    // OK button at 544, at 320 they start at 232 and 144.
    cancelButton->setBounds(w - 8 - 80, 420, 80, 26);
    okButton->setBounds(w - 8 - 80 - 8 - 80, 420, 80, 26);
}

std::string TFileDialogForm::folder() const {
    // The list is asked first because it can show a folder the tree could not go to.
    return list ? list->path() : tree->path();
}

void TFileDialogForm::goTo(const std::string& dir) {
    // The list shows the folder even when the tree cannot reach it (not offered there).
    tree->setPath(dir);
    // Skipped when the list is already there, as it is if the tree's change moved it through
    // treeChanged. The slash is added for the comparison because the list's path ends with one.
    if (list && list->path() != withSlash(dir))
        list->setPath(dir);
}

// Tries "New folder", then "New folder 1" up to "New folder 999", until one can be made. mkdir
// itself tells whether a name is taken, so no separate check can go out of date in between.
void TFileDialogForm::newFolderClick(TObject*) {
    const std::string base = tree->path();
    if (base.empty())
        return;
    std::string made;
    for (int n = 0; n < 1000 && made.empty(); ++n) {
        const std::string nm = n == 0 ? "New folder" : "New folder " + std::to_string(n);
        if (::mkdir((base + nm).c_str(), 0777) == 0)
            made = base + nm;
        else if (errno != EEXIST)
            break;
    }
    if (made.empty()) {
        say("Cannot make a folder in " + base);
        return;
    }
    // The node is read again first, so that the tree knows the new folder when it is told to go
    // there.
    tree->refreshNode(tree->selected());
    tree->setPath(made);
}

void TFileDialogForm::treeChanged(TObject*, TTreeNode*) {
    const std::string p = tree->path();
    // Setting the list only when the path differs keeps the two controls from answering each
    // other's changes without end.
    if (list && !p.empty() && p != list->path())
        list->setPath(p);
}

// Returning early leaves accept as it came in. That happens for folders, when no valid type is
// selected, and for a type without extensions, which thus hides nothing.
void TFileDialogForm::filterItem(TObject*, const TListItem& item, bool& accept) {
    if (item.subItems.empty() || item.subItems[0].empty())
        return; // folders always show
    const int32_t t = types ? types->itemIndex() : -1;
    if (t < 0 || t >= static_cast<int32_t>(dialog_.filters.size()))
        return;
    const auto& exts = dialog_.filters[static_cast<std::size_t>(t)].extensions;
    if (exts.empty())
        return;
    // Compares just the last extension, letter case aside: "PHOTO.JPG" passes for "jpg", but a
    // type extension of "tar.gz" never matches, since "a.tar.gz" yields "gz".
    const std::string e = plat::asciiLower(extensionOf(item.caption));
    accept = std::any_of(exts.begin(), exts.end(),
                         [&](const std::string& x) { return plat::asciiLower(x) == e; });
}

void TFileDialogForm::typeChanged(TObject*) {
    // filterItem reads the selected type afresh, so refreshing the list is enough to apply it.
    list->refresh();
}

void TFileDialogForm::listSelected(TObject*) {
    const int32_t i = list->itemIndex();
    // Selecting a folder leaves the name box alone, so a name typed for saving survives browsing.
    if (i >= 0 && !list->isFolder(i))
        name->setText(list->item(i).caption);
}

void TFileDialogForm::listDblClick(TObject*) {
    const int32_t i = list->itemIndex();
    if (i < 0)
        return;
    if (list->isFolder(i)) {
        goTo(list->fullName(i));
        return;
    }
    // The name goes into the box first because accept reads it from there.
    name->setText(list->item(i).caption);
    accept();
}

void TFileDialogForm::okClick(TObject*) {
    accept();
}

// Shows the text inside the form instead of in a box, so accept can report a problem and return
// with the form still open.
void TFileDialogForm::say(const std::string& text) {
    message->setCaption(text);
}

bool TFileDialogForm::confirmReplace(const std::string& file) {
    return ask(caption(), "\"" + file + "\" already exists. Do you want to replace it?", true);
}

// The one way to a successful end, for the button and the double click alike. It checks by kind,
// fills fileName and files, and sets mrOk last; a return before that leaves the form open for
// another try.
void TFileDialogForm::accept() {
    if (dialog_.kind == TFileDialogKind::fdFolder) {
        const std::string p = tree->path();
        if (p.empty())
            return say("Choose a folder.");
        dialog_.fileName = p;
        dialog_.files = {p};
        setModalResult(mrOk);
        return;
    }
    const std::string dir = folder();
    std::string typed = name->text();
    const std::vector<int32_t> rows = list->selection();
    // Several selected files with the name box showing the current one: all of them.
    if (dialog_.kind == TFileDialogKind::fdOpen && list->multiSelect() && rows.size() > 1) {
        std::vector<std::string> chosen;
        for (const int32_t r : rows)
            if (!list->isFolder(r))
                chosen.push_back(list->fullName(r));
        // Folders in the selection are skipped. If nothing else was selected, the typed name
        // decides below.
        if (!chosen.empty()) {
            dialog_.files = chosen;
            dialog_.fileName = chosen.front();
            setModalResult(mrOk);
            return;
        }
    }
    if (typed.empty())
        return say("Type or choose a file name.");
    // A name starting with "/" is taken as a full path. Others are appended to the shown folder,
    // so "sub/a.txt" reaches into a subfolder.
    std::string full = typed[0] == '/' ? typed : dir + typed;
    // Naming a folder opens it instead of accepting it, for opening and saving alike.
    if (isDirectory(full)) {
        name->setText("");
        goTo(full);
        return;
    }
    if (dialog_.kind == TFileDialogKind::fdOpen) {
        if (!isRegularFile(full))
            return say("\"" + typed + "\" does not exist.");
        if (!readAccess(full))
            return say("\"" + typed + "\" cannot be read.");
        dialog_.fileName = full;
        dialog_.files = {full};
        setModalResult(mrOk);
        return;
    }
    // Saving: the type's first extension when the name has none.
    const int32_t t = types->itemIndex();
    // With a type of "txt", "report" becomes "report.txt" while "report.md" stays as typed.
    // defaultExt is used only when the type offers no extension.
    if (extensionOf(full).empty() && t >= 0 && t < static_cast<int32_t>(dialog_.filters.size()) &&
        !dialog_.filters[static_cast<std::size_t>(t)].extensions.empty())
        full += "." + dialog_.filters[static_cast<std::size_t>(t)].extensions.front();
    else if (extensionOf(full).empty() && !dialog_.defaultExt.empty())
        full += "." + dialog_.defaultExt;
    // Looked up after the extension is added, so the access check and the question concern the
    // file that will be returned. An existing file must be writable itself; for a new one its
    // folder must be.
    const bool exists = pathExists(full);
    if (!(exists ? writeAccess(full) : writeAccess(folderOf(full))))
        return say("Cannot write to \"" + full + "\"");
    // A No returns to the form with the name still in the box.
    if (exists && dialog_.overwritePrompt && !confirmReplace(full))
        return;
    dialog_.fileName = full;
    dialog_.files = {full};
    setModalResult(mrOk);
}

bool TFileDialog::allowPortal = true;

// Tells whether execute should try the portal first. Needs an application on a desktop session,
// and QV_NO_PORTAL set to exactly "1" turns it off; the portal itself is looked for last.
bool TFileDialog::portalInUse() {
    if (!allowPortal || !hasApplication() || !application().backend().desktopSession())
        return false;
    if (const char* no = std::getenv("QV_NO_PORTAL"); no && std::string(no) == "1")
        return false;
    return filePortalPresent();
}

// Three answers: true for a choice, false for a cancel, and no value when the portal is
// unavailable, which makes execute show its own form. The fields change only for a choice. An
// application must exist, as portalInUse has checked.
std::optional<bool> TFileDialog::executePortal(TForm* owner) {
    Application& app = application();
    FilePortalRequest request;
    request.kind = kind;
    request.title = title;
    request.filters = filters;
    request.filterIndex = filterIndex;
    request.multiple = multiSelect;
    // A fileName ending in "/" names just a folder, so it gives a starting folder but no suggested
    // name.
    const bool named = !fileName.empty() && fileName.back() != '/';
    if (kind == TFileDialogKind::fdSave && named) {
        const std::size_t slash = fileName.find_last_of('/');
        request.currentName = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    }
    std::string start = initialDir;
    if (start.empty() && !fileName.empty())
        start = fileName.back() == '/' ? fileName : folderOf(fileName);
    // A folder that does not exist is not passed on.
    if (!start.empty() && isDirectory(start))
        request.currentFolder = start;
    TCustomForm* parent = owner ? owner : app.activeForm();
    if (parent && parent->handleAllocated())
        request.parent = app.backend().desktopWindowName(parent->nativeWindow());

    // The desktop's dialog is modal to the program: its windows take no input meanwhile, while
    // timers and painting go on.
    const std::vector<HWND> disabled = app.disableTaskWindows(nullptr);
    ++app.modalLevel_;
    FilePortalAnswer answer;
    try {
        // The callback keeps messages going while the portal's dialog is open; returning false
        // when the application terminates asks for the wait to end.
        answer = askFilePortal(request, [&app]() {
            app.processMessages();
            if (app.terminated())
                return false;
            app.backend().waitEvents(10);
            return true;
        });
    } catch (...) {
        // The same undoing as after a normal return: without it an exception would leave the
        // program's windows disabled and the modal level raised.
        --app.modalLevel_;
        app.enableTaskWindows(disabled);
        throw;
    }
    --app.modalLevel_;
    app.enableTaskWindows(disabled);
    switch (answer.outcome) {
    case FilePortalOutcome::unavailable:
        return std::nullopt;
    case FilePortalOutcome::cancelled:
        return false;
    case FilePortalOutcome::chosen:
        break;
    }
    // A single choice keeps the first file alone, so fileName and files agree.
    if (!multiSelect || kind != TFileDialogKind::fdOpen)
        answer.files.resize(1);
    fileName = answer.files.front();
    files = std::move(answer.files);
    // Also counts from 1; zero or less leaves the earlier type in place.
    if (answer.filterIndex > 0)
        filterIndex = answer.filterIndex;
    return true;
}

// Tries the portal, then the form. For "/data/report.txt" and no initialDir, the form opens in
// "/data/" with "report.txt" in the name box.
bool TFileDialog::execute(TForm* owner) {
    if (portalInUse())
        if (const std::optional<bool> chosen = executePortal(owner))
            return *chosen;
    auto dlg = std::make_unique<TFileDialogForm>(owner, *this);
    form_ = dlg.get();
    std::string start = initialDir;
    if (start.empty() && !fileName.empty())
        start = fileName.back() == '/' ? fileName : folderOf(fileName);
    // Falls back to the documents folder when no start is given or the one given is not a folder.
    if (start.empty() || !isDirectory(start))
        start = folders().documents;
    dlg->goTo(start);
    if (dlg->name && !fileName.empty() && fileName.back() != '/') {
        const std::size_t slash = fileName.find_last_of('/');
        dlg->name->setText(slash == std::string::npos ? fileName : fileName.substr(slash + 1));
        // Done after goTo, as the row is looked up in the folder now shown; a name not listed
        // there stays in the box without a selected row.
        const int32_t row = dlg->list->indexOfName(dlg->name->text());
        if (row >= 0)
            dlg->list->setItemIndex(row);
    }
    if (dlg->name)
        dlg->name->setTabOrder(0);
    // The fields change only when the user chose: the form writes them on OK.
    const TFileDialog before = *this;
    int32_t result = mrNone;
    try {
        result = dlg->showModal();
    } catch (...) {
        form_ = nullptr;
        throw;
    }
    // Back to counting from 1. Without a type box the old filterIndex is kept.
    const int32_t type = dlg->types ? dlg->types->itemIndex() + 1 : filterIndex;
    form_ = nullptr;
    if (result != mrOk) {
        *this = before;
        // The copy was made while form_ pointed at the dialog, so restoring it brought that
        // pointer back; it must be cleared again before the form is destroyed on return.
        form_ = nullptr;
        return false;
    }
    filterIndex = type;
    return true;
}

} // namespace qv::plat::ui

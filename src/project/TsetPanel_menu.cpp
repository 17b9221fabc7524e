// The styles panel's menu of style-set commands and its two style-set editors.

#include "controls/TQVbutton.h"
#include "controls/TlistBox.h"
#include "controls/TmenuItem3.h"
#include "controls/Tpick.h"
#include "controls/Tsidemenu.h"
#include "controls/Ttabs.h"
#include "editors/TstyleSetEdit.h"
#include "foundation/TDelayedEvent.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/r_Dra.h"
#include "project/Tlayer.h"
#include "project/Tlayers.h"
#include "project/Tproject.h"
#include "project/Trecent.h"
#include "project/TsetPanel.h"
#include "project/TstyleChoice.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroNum.h"
#include "styles/TmicroStyle.h"

#include <algorithm>
#include <filesystem>

namespace qv {

namespace {

// The style-set file type of the pickers.
constexpr int32_t kStylesFileType = 104;
// Item 6's file name is cut to this many characters.
constexpr std::size_t kFileTextLength = 22;

// False for an empty name, a folder, or a path that cannot be examined: the error_code overload
// reports trouble as false instead of throwing.
bool fileThere(const std::string& file) {
    std::error_code ec;
    return !file.empty() && std::filesystem::is_regular_file(file, ec);
}

// The first `count` characters of UTF-8 text, never splitting a character.
std::string firstChars(const std::string& text, std::size_t count) {
    // A byte index that moves one character per round: one lead byte, then its continuation bytes,
    // whose top two bits are 10. With "aéb" (61 C3 A9 62) and count 2, it stops at 1, then at 3,
    // giving "aé".
    std::size_t at = 0;
    for (std::size_t n = 0; n < count && at < text.size(); ++n) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
    }
    return text.substr(0, at);
}

// Counts the bytes that are not continuation bytes, so "é" (C3 A9) counts as 1. It has to agree
// with firstChars on what a character is, since liveFileText measures with one and cuts with the
// other.
std::size_t charCount(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

} // namespace

void TsetPanel::buildMenu() {
    sidemenu = new Tsidemenu(this);
    sidemenu->setParent(this);
    sidemenu->onClick = {this, &TsetPanel::doClick};
    const auto add = [this](const std::string& group, const std::string& caption, int32_t id) {
        return sidemenu->add(word(group, caption), id);
    };
    // The ids tie the menu together: updateMenu, populateMenu and runCommand pick their cases by
    // them, and the editors highlight 2 or look up 2 and 5. A changed id must change in all of
    // these.
    add("project", "Edit the project style set", 2);
    add("project", "Import a style set file as the project style set", 3)->onPopulate = {
        this, &TsetPanel::doPopulate};
    add("general", "Export the project style set", 4)->endOfGroup = true;
    add("project", "Change the live layer style set", 6)->onPopulate = {this,
                                                                        &TsetPanel::doPopulate};
    add("project", "Edit the live layer style set", 5);
    add("project", "Create new style", 7)->onPopulate = {this, &TsetPanel::doPopulate};
    // Filled now so that each item opens a pop-out; filled again before each opening.
    for (const int32_t id : {3, 6, 7})
        populateMenu(*sidemenu->find(id));
}

TmicroLibrary* TsetPanel::projectStyles() const {
    // A hook that is set has the last word: when it returns null there is no fall back to the open
    // project or the global set.
    if (projectSet)
        return projectSet();
    if (project && project->layers && project->layers->projectStyles)
        return project->layers->projectStyles->microLibrary.get();
    return r_microLibrary::projectStyles;
}

// Tries the most specific set first: the layer's own, the project's, the one behind the layer's
// style choice, then the system's. The pointer is borrowed from its holder, and it can be null
// when no source has a set.
TmicroLibrary* TsetPanel::liveSet() const {
    const TstyleChoice* sc = styleChoice();
    if (sc && sc->externalStyles)
        return sc->externalStyles.get();
    if (TmicroLibrary* p = projectStyles())
        return p;
    if (TmicroLibrary* s = sc ? sc->getms() : nullptr)
        return s;
    return r_microStyle::sysMs ? r_microStyle::sysMs->microLibrary.get() : nullptr;
}

// With a slot hook the panel's own pointer is ignored, so the map page and the panel refer to the
// same editor.
TstyleSetEdit* TsetPanel::projectEditor() const {
    return projectEditorSlot ? projectEditorSlot() : ownProjectEditor;
}

std::string TsetPanel::liveFileText() const {
    const TstyleChoice* sc = styleChoice();
    if (!sc || sc->fstylefile.empty())
        return word("styles", "Uses project styles");
    // Folder and extension are dropped, so "sets/roads.styles" shows as "roads". A stem of exactly
    // 22 characters stays whole; one of 23 becomes its first 22 and "...".
    const std::string stem = std::filesystem::path(sc->fstylefile).stem().string();
    if (charCount(stem) > kFileTextLength)
        return firstChars(stem, kFileTextLength) + "...";
    return stem;
}

void TsetPanel::updateMenu() {
    const TstyleChoice* sc = styleChoice();
    const bool ownSet = projectStyles() != nullptr;
    const bool liveFile = sc && !sc->fstylefile.empty();
    sidemenu->enable(2, ownSet);
    sidemenu->enable(5, ownSet && liveFile);
    sidemenu->enable(7, option() != 1);
    // The text is compared first, so the item is repainted just when it differs.
    if (Tsidemenuitem* e = sidemenu->find(6); e && e->leftText != liveFileText()) {
        e->leftText = liveFileText();
        e->invalidate();
    }
}

// Rebuilds the pop-out of one item. Each choice carries its meaning in two fields that menuClick
// hands to runCommand: a non-zero id names a command, id 0 with a hint names a recent file, and id
// 0 without a hint asks for the file picker.
void TsetPanel::populateMenu(Tsidemenuitem& entry) {
    entry.menu->clear();
    TmenuItem3& root = *entry.menu;
    const std::vector<std::string> recents =
        recent ? recent->getGroup("styles") : std::vector<std::string>{};
    const auto addRecent = [&root, &recents] {
        for (const std::string& f : recents) {
            // All recent files share id 0; the hint holds the path that runCommand receives as its
            // value.
            TmenuItem3* r = root.add(f, 0);
            r->hint = f;
        }
    };
    switch (entry.id) {
    case 3: {
        root.add(word("general", "Browse for file (*.styles)"), 0)->bold = true;
        if (!recents.empty()) {
            root.getMi(root.getcount() - 1)->endOfGroup = true;
            addRecent();
        }
        // Marks whichever entry is last at this point: the final recent file, or the browse entry
        // itself when there are none. It must come before the next add, or the group would end in
        // the wrong place.
        root.getMi(root.getcount() - 1)->endOfGroup = true;
        root.add(word("styles", "Import the current system style set"), 2);
        break;
    }
    case 6: {
        const TstyleChoice* sc = styleChoice();
        root.add(word("styles", "Use the project style set"), 1)->enabled =
            sc && !sc->fstylefile.empty();
        root.add(word("styles", "Browse for file (*.styles)"), 0)->bold = true;
        if (!recents.empty()) {
            root.getMi(root.getcount() - 1)->endOfGroup = true;
            addRecent();
        }
        break;
    }
    case 7: {
        // The selected tab overrides obType, so the captions and the id below match the tab in
        // view. This changes the panel's field, not a local copy.
        if (const Ttab* sel = tabs ? tabs->selected() : nullptr)
            obType = sel->id;
        const std::string type = r_Dra::ObTypeStr(obType);
        // The object type itself serves as the id and comes back to createStyle as the type to
        // make. The id 100 below stands for copying the selected row, so no object type offered
        // here may be 100.
        root.add(word("styles", "Create new style based on global default " + type + " style"),
                 obType);
        if (const TmicroLibraryItem* e = listBox ? entryAt(listBox->itemIndex()) : nullptr)
            root.add(word("styles", "Create new " + type + " style based on") + " \"" + e->name +
                         "\"",
                     100);
        break;
    }
    default:
        break;
    }
    // Filled again at the next opening.
    entry.onPopulate = {this, &TsetPanel::doPopulate};
}

TPoint TsetPanel::menuPoint() const {
    return {sidemenu->fx, sidemenu->fy};
}

void TsetPanel::message(const std::string& text) {
    if (onMessage)
        onMessage(text);
    else
        r_base::yo(text);
}

void TsetPanel::notFound(const std::string& file) {
    if (file.empty())
        return;
    message(word("general", "file not found") + ": \"" + file + "\"");
}

std::string TsetPanel::pick(bool save) {
    // One pixel right of the menu's point. An empty result means cancelled, and the callers do
    // nothing with it.
    const TPoint at{menuPoint().x + 1, menuPoint().y};
    if (onPick)
        return onPick(save, at);
    Tpick picker;
    const bool ok = save ? picker.Save(at.x, at.y, kStylesFileType, "styles")
                         : picker.Open(at.x, at.y, kStylesFileType, "styles");
    return ok ? picker.getFname() : std::string();
}

void TsetPanel::placeEditor(TstyleSetEdit& editor, TPoint screen) {
    const plat::ui::TWinControl* host = editor.parent();
    if (!host)
        return;
    TPoint p = host->screenToClient(screen);
    // The inner max keeps the upper limit from going below 0, which std::clamp does not allow. In
    // a host 800 wide, an editor 300 wide asked for at 650 lands at 500; one 900 wide gets the
    // limit 0 and sits at the left edge.
    p.x = std::clamp(p.x, 0, std::max(host->clientWidth() - editor.width(), 0));
    p.y = std::clamp(p.y, 0, std::max(host->clientHeight() - editor.height() - 4, 0));
    editor.setBounds(p.x, p.y, editor.width(), editor.height());
}

void TsetPanel::doChanged(plat::TObject*) {
    r_base::setChanged();
}

void TsetPanel::doRefreshMap(plat::TObject*) {
    if (onRefreshMap)
        onRefreshMap();
}

// Clears the panel's pointers when an editor is destroyed elsewhere, for instance along with the
// host that owns it, so that it is not used or deleted again. This relies on the freeNotification
// calls made when the editors are created; an editor kept in the map page's slot is not registered
// and is the slot holder's to track.
void TsetPanel::notification(plat::ui::TComponent* component, plat::ui::TOperation operation) {
    TQVcontrol::notification(component, operation);
    if (operation != plat::ui::TOperation::opRemove)
        return;
    if (component == leaving_)
        leaving_ = nullptr;
    if (component == sse) {
        sse = nullptr;
        sseLayer = nullptr;
    }
    if (component == ownProjectEditor)
        ownProjectEditor = nullptr;
}

// ---- the live layer's editor

void TsetPanel::freeLiveEditor() {
    // The fields are cleared before the delete, so code that runs during the destruction finds no
    // open editor. With none open this deletes null, which does nothing.
    TstyleSetEdit* e = sse;
    sse = nullptr;
    sseLayer = nullptr;
    if (e == leaving_)
        leaving_ = nullptr;
    delete e;
}

void TsetPanel::writeLiveSet() {
    TmicroLibrary* edited = sse ? sse->set : nullptr;
    // The file comes from the layer the editor was opened for, not from the present live layer,
    // which may have changed since. Otherwise one layer's set could be written over another's
    // file.
    const std::string file =
        sseLayer && sseLayer->styleChoice ? sseLayer->styleChoice->fstylefile : std::string();
    // The set goes to a temporary file renamed over the style file; a failure is reported by
    // the writer and the old file stays. A set that could not be read is never written back.
    if (edited && edited->loadError.empty() && !file.empty())
        (void)edited->savetofile(file);
    // Called even when nothing was written, so the palette and the drawing still take the current
    // set.
    if (onTakeLiveSet)
        onTakeLiveSet();
}

void TsetPanel::saveAndFreeLiveEditor() {
    if (!sse)
        return;
    writeLiveSet();
    freeLiveEditor();
}

void TsetPanel::doEdit(plat::TObject* sender) {
    // The sender selects one of three jobs: null opens an editor, a delayed event frees the one
    // that was closed, and any other sender writes and closes the open one.
    if (sender == nullptr) {
        // An editor still open is saved and freed first, so one live editor at most is open and
        // its edits are not lost. This happens even if no new editor can be opened below.
        saveAndFreeLiveEditor();
        Tlayer* live = liveLayer ? liveLayer() : nullptr;
        TmicroLibrary* own =
            live && live->styleChoice ? live->styleChoice->externalStyles.get() : nullptr;
        plat::ui::TWinControl* host = editorHost ? editorHost : parent();
        if (!own || !host)
            return;
        sseLayer = live;
        sse = new TstyleSetEdit(host, own, true);
        // Has notification called if the host frees the editor, which then resets sse and
        // sseLayer. The registration also covers the time the editor spends in leaving_.
        freeNotification(sse);
        sse->setParent(host);
        sse->setCaption(live->styleChoice->fstylefile);
        // Hiding the editor comes back to this method with the editor as sender, which leads to
        // the closing branch at the end.
        sse->onHide = {this, &TsetPanel::doEdit};
        sse->setOnChanged({this, &TsetPanel::doChanged});
        sse->onNeedRefreshMap = {this, &TsetPanel::doRefreshMap};
        placeEditor(*sse, {menuPoint().x - 1, menuPoint().y});
        sse->show();
        return;
    }
    // Tested before sse is looked at: by now another editor may have been opened, and the closing
    // branch would shut that one instead of freeing the old one.
    if (dynamic_cast<TDelayedEvent*>(sender)) {
        // The editor that hid itself goes now that its own handler has returned.
        if (leaving_) {
            TstyleSetEdit* e = leaving_;
            leaving_ = nullptr;
            delete e;
        }
        return;
    }
    if (!sse)
        return;
    TstyleSetEdit* shut = sse;
    // Must run while sse and sseLayer are still set, since the set and the file name are read
    // through them.
    writeLiveSet();
    if (sender == shut && os) {
        // Called from the editor's own close handler: it is freed a moment later.
        shut->setVisible(false);
        // From here on the panel counts as having no live editor, so a new one can be opened while
        // the old one waits in leaving_.
        sse = nullptr;
        sseLayer = nullptr;
        leaving_ = shut;
        (void)os->delay(10, {this, &TsetPanel::doEdit});
    } else {
        freeLiveEditor();
    }
    doPopulate(listBox);
}

// ---- the project's editor

void TsetPanel::showProjectEditor(TmicroLibraryItem* entry) {
    r_base::log("show styleeditor a");
    // An editor that was merely hidden is used again; creation below happens just the first time
    // or after createStyle has deleted it.
    TstyleSetEdit* e = projectEditor();
    if (!e) {
        plat::ui::TWinControl* host = editorHost ? editorHost : parent();
        if (!host)
            return;
        // Without a set of the project's own, the editor edits the set the live layer uses.
        TmicroLibrary* edited = projectStyles();
        if (!edited)
            edited = liveSet();
        e = new TstyleSetEdit(host, edited, true);
        e->setParent(host);
        // Unlike the live layer's editor, hiding this one goes to doClick, and the editor is kept
        // for the next opening.
        e->onHide = {this, &TsetPanel::doClick};
        e->setOnChanged({this, &TsetPanel::doChanged});
        e->onNeedRefreshMap = {this, &TsetPanel::doRefreshMap};
        if (projectEditorSlot) {
            // The hook returns a reference, so this stores the editor in the map page's own
            // variable. No freeNotification is asked for on this path.
            projectEditorSlot() = e;
        } else {
            ownProjectEditor = e;
            freeNotification(e);
        }
    }
    r_base::log("show styleeditor b");
    placeEditor(*e, {menuPoint().x + 1, menuPoint().y});
    if (e->refreshBut)
        e->refreshBut->setVisible(true);
    r_base::log("show styleeditor c");
    e->show();
    sidemenu->highlight(2);
    r_base::log("show styleeditor d " + std::to_string(listBox->itemIndex()));
    // A null entry, as when no row is selected, leaves the editor at whatever style it shows.
    if (entry)
        e->setMli(entry);
    r_base::log("show styleeditor e");
}

// Undoes what showProjectEditor set up, the highlight and the refresh button, then refreshes what
// may show edited styles. The editor itself stays alive.
void TsetPanel::projectEditorClosed() {
    sidemenu->setHigh(nullptr);
    if (TstyleSetEdit* e = projectEditor(); e && e->refreshBut)
        e->refreshBut->setVisible(false);
    if (onPaletteOptions)
        onPaletteOptions();
    doPopulate(listBox);
}

void TsetPanel::openEditorAt(TmicroLibraryItem* entry) {
    const TstyleChoice* sc = styleChoice();
    if (!sc || sc->fstylefile.empty()) {
        // Done before the editor is shown, because showProjectEditor places it at menuPoint. There
        // was no menu click to supply that point when a row was right-clicked.
        sidemenu->getScreenXY(sidemenu->find(2));
        showProjectEditor(entry);
        return;
    }
    sidemenu->getScreenXY(sidemenu->find(5));
    doEdit(nullptr);
    // doEdit opens nothing when the layer has no set of its own or there is no host, hence the
    // check.
    if (sse)
        sse->setMli(entry);
}

// ---- commands

void TsetPanel::menuClick() {
    sidemenu->clearSel();
    if (TstyleSetEdit* e = projectEditor())
        e->setVisible(false);
    // Whatever the command, the edits made in the live layer's editor are kept in its file.
    saveAndFreeLiveEditor();
    const TmenuItem3* chosen = sidemenu->fsel;
    const int32_t top = sidemenu->ftopid;
    // A choice in a pop-out takes precedence over the side menu's own id and value, which serve
    // items clicked directly. The item itself is passed separately as top.
    const int32_t id = chosen ? chosen->id : sidemenu->fid;
    const std::string value = chosen ? chosen->hint : sidemenu->fvalue;
    // runCommand clears this where the refresh must not follow, such as after opening the
    // project's editor, whose highlight on item 2 would be wiped by setHigh below.
    bool refresh = true;
    runCommand(top, id, value, refresh);
    if (!refresh)
        return;
    sidemenu->setHigh(nullptr);
    reenter();
    sidemenu->invalidate();
}

void TsetPanel::runCommand(int32_t top, int32_t id, const std::string& value, bool& refresh) {
    TstyleChoice* sc = styleChoice();
    // Shared by the three ways of importing, so that listeners hear of the change whichever way
    // the file was chosen.
    const auto loadProject = [this](const std::string& file) {
        if (onLoadProjectStyles)
            onLoadProjectStyles(file);
        else if (project)
            project->LoadStyles(file);
        onStylesChanged.raise(this);
    };
    switch (top) {
    case 2:
        showProjectEditor(entryAt(listBox->itemIndex()));
        refresh = false;
        break;
    case 3:
        if (id == 2) {
            const std::string folder =
                !configFolder.empty() ? configFolder : (os ? os->fconfig : std::string());
            // The two parts are joined without a separator, so the folder text has to end in one:
            // "cfg/" gives "cfg/styles.ini".
            loadProject(folder + "styles.ini");
        } else if (!value.empty()) {
            // A remembered file may have been moved or deleted since it was listed, so it is
            // checked before loading.
            if (fileThere(value))
                loadProject(value);
            else
                notFound(value);
        } else {
            sidemenu->highlight(3);
            const std::string file = pick(false);
            if (!file.empty())
                loadProject(file);
        }
        break;
    case 4: {
        sidemenu->highlight(4);
        const std::string file = pick(true);
        // This is the set the live layer draws with, so a layer with a style file of its own
        // exports that set rather than the project's.
        TmicroLibrary* inUse = liveSet();
        // Written whole to a temporary file and renamed; a failure is reported by the writer
        // and leaves any earlier file as it was.
        if (!file.empty() && inUse)
            (void)inUse->savetofile(file);
        break;
    }
    case 5:
        // menuClick has already saved and freed any open live editor, so this opens a new one.
        doEdit(nullptr);
        break;
    case 6:
        if (!sc)
            break;
        if (id == 1) {
            sc->setFile("");
            onStylesChanged.raise(this);
        } else if (!value.empty()) {
            if (fileThere(value)) {
                sc->setFile(value);
                onStylesChanged.raise(this);
            } else {
                notFound(value);
            }
        } else {
            sidemenu->highlight(6);
            const std::string file = pick(false);
            if (!file.empty()) {
                sc->setFile(file);
                onStylesChanged.raise(this);
            }
        }
        break;
    case 7:
        // Copying needs a selected row. Without one the command ends here and the panel is left as
        // it is.
        if (id == 100 && !entryAt(listBox->itemIndex())) {
            refresh = false;
            break;
        }
        createStyle(id);
        break;
    default:
        message("TsetPanel\n" + std::to_string(id));
        break;
    }
}

void TsetPanel::createStyle(int32_t id) {
    // Both editors go; the live layer's keeps its edits in its file.
    saveAndFreeLiveEditor();
    if (projectEditorSlot) {
        // Held by reference so that the map page's variable itself becomes null and projectEditor
        // finds no deleted editor afterwards. Both editors are gone before the set gains an entry.
        TstyleSetEdit*& slot = projectEditorSlot();
        delete slot;
        slot = nullptr;
    } else {
        delete ownProjectEditor;
        ownProjectEditor = nullptr;
    }
    TmicroLibrary* target = liveSet();
    if (!target)
        return;
    TmicroLibraryItem* e = nullptr;
    if (id == 100) {
        const TmicroLibraryItem* source = entryAt(listBox->itemIndex());
        if (!source)
            return;
        e = target->getItem(target->add(source->obtype));
        // assign copies the source's fields, so the new entry's own uid is saved and put back.
        // Sharing the source's uid would make the current-style record below ambiguous.
        const uint32_t own = e->uid;
        e->assign(*source);
        e->uid = own;
    } else {
        // A type without a tool options key cannot have a current style, so it is turned away
        // before anything is added to the set.
        if (*uidKey(id) == 0)
            return;
        e = target->getItem(target->add(id));
        e->name = word("styles", "default style");
    }
    // A negative answer means no number was found, and the entry then keeps the one it has.
    if (const int32_t free = TmicroNum::nextFreeNumber(*target, e->obtype, 0); free >= 0)
        e->UserStyleNum = free;
    // Applies to both branches: a copy of "Road" becomes "Copy of Road", and a new default becomes
    // "Copy of default style", each in the program's language.
    e->name = word("styles", "Copy of") + " " + e->name;
    e->changed = true;
    // Makes the new style the current one of its type. It is written before the list is filled
    // again, so the refill works from the new value.
    toolsIni->writeCardinal("options", uidKey(e->obtype), e->uid);
    doChanged(this);
    doPopulate(listBox);
    dragMli = e;
    openEditorAt(e);
}

} // namespace qv

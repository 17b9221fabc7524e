/*
 * Runs the file and folder chooser, either as a surface inside its own modal dialog or through the
 * system's picker when UseWindowsFilePicker is set. A run first fixes pickmode, caption and
 * starting folder; doshow then builds the tree and list, and the controls report to doClick, which
 * tells them apart by sender. Folder changes pass through setPath, which keeps fpath, fname,
 * fvalid, the tree, the list and the OK button in step. As the dialog closes, preResult stores the
 * chosen name and doResult hides the surface and empties the type filter, so the types have to be
 * set again for the next run.
 */
#include "controls/TfilePicker.h"

#include "controls/TQVbutton.h"
#include "controls/TQVdlg.h"
#include "controls/TdirView.h"
#include "controls/Tedit.h"
#include "controls/TlistBox.h"
#include "controls/TrecentLink.h"
#include "controls/TwinFilePicker.h"
#include "controls/r_browse.h"
#include "controls/r_edit.h"
#include "controls/r_network2.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/Folders.h"
#include "platform/sys/Paths.h"
#include "platform/ui/Application.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Form.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qv {

namespace {

std::string withSlash(std::string s) {
    return plat::withTrailingSlash(std::move(s));
}

std::string withoutSlash(std::string s) {
    return plat::withoutTrailingSlash(std::move(s));
}

bool isDir(const std::string& p) {
    return plat::isDirectory(p);
}

// True for regular files and not for folders, which is why newFolderName asks isDir as well.
bool exists(const std::string& p) {
    return plat::isRegularFile(p);
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string folderOf(const std::string& nm) {
    // The slash stays with the folder: "/d/a.txt" gives "/d/" here and "a.txt" from nameOf, so the
    // two parts joined make the whole again. A bare name gives an empty folder.
    const std::size_t slash = nm.find_last_of('/');
    return slash == std::string::npos ? std::string{} : nm.substr(0, slash + 1);
}

std::string nameOf(const std::string& nm) {
    const std::size_t slash = nm.find_last_of('/');
    return slash == std::string::npos ? nm : nm.substr(slash + 1);
}

std::string currentDir() {
    char buf[4096];
    // getcwd fails when the folder was removed or its path does not fit the buffer; the root then
    // stands in.
    return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string{"/"};
}

} // namespace

TfilePicker::TfilePicker(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    setVisible(false);
    newBut = new TQVbutton(this);
    newBut->setCaption(word("New folder"));
    newBut->onClick = {this, &TfilePicker::doClick};
    upBut = new TQVbutton(this);
    upBut->option = 28;
    upBut->setHint(word("Up one level"));
    upBut->onClick = {this, &TfilePicker::doClick};
    delBut = new TQVbutton(this);
    delBut->option = 31;
    delBut->setHint(word("Delete file"));
    delBut->onClick = {this, &TfilePicker::doClick};
    edit = new Tedit(this);
    edit->setParent(this);
    edit->onChange = {this, &TfilePicker::doClick};
    dlg = std::make_unique<TQVdlg>(nullptr);
    dlg->setBorderStyle(plat::ui::TFormBorderStyle::bsSizeable);
    dlg->onPreShow = {this, &TfilePicker::doshow};
    dlg->onFinish = {this, &TfilePicker::doResult};
    dlg->onPreResult = {this, &TfilePicker::preResult};
    // The dialog's own resize handler is kept, since dlgResized replaces it and must still run it.
    // refreshPathname raises it too when the OK caption changes.
    dlgResize_ = dlg->onResize;
    dlg->onResize = {this, &TfilePicker::dlgResized};
    hit = -1;
    pickmode = kOpen;
    setShowHint(true);
}

TfilePicker::~TfilePicker() {
    log("TfilePicker destroying");
    // The surface is detached before the dialog goes, so that the dialog's teardown does not meet
    // a child that is itself being destroyed.
    if (dlg && parent() == dlg.get())
        setParent(nullptr);
    dlg.reset();
}

std::string TfilePicker::word(const std::string& term) const {
    return qv::word("general", term);
}

void TfilePicker::setF(const std::bitset<256>& types) {
    ffilter = types;
    // The count decides in runFiles whether the caption names the file type. doResize calls setF
    // as well, so onFilter handlers also run during layout.
    typecnt = static_cast<int32_t>(types.count());
    if (onFilter)
        onFilter.raise(this);
}

void TfilePicker::setDef(int32_t code) {
    fdef = code;
    if (onFilter)
        onFilter.raise(this);
}

std::string TfilePicker::join(const std::string& folder, const std::string& nm) const {
    return withSlash(folder) + nm;
}

// ---- names

std::string TfilePicker::withDefaultExt(const std::string& text, bool keepFilterTypes) const {
    const std::string ext = Tos::getEXT(fdef);
    // A default type without an extension of its own, or with "*", leaves def empty, and nothing
    // is appended.
    const std::string def = ext.empty() || ext == "*" ? std::string{} : "." + ext;
    const std::size_t dot = text.find_last_of('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == text.size())
        return text + def;
    const int32_t type = os ? os->getFileType(text) : 0;
    if (type <= 0 || type >= 254)
        return text + def; // "survey 2023.07": not an extension of ours
    // With a default of "txt", "a" becomes "a.txt" and "a.csv", a known type, becomes "a.txt";
    // with keepFilterTypes "a.csv" stays if its type is in the filter. Here type is 1 to 253, so
    // the bitset index is in range.
    if (type == fdef || (keepFilterTypes && ffilter.test(static_cast<std::size_t>(type))))
        return text;
    return text.substr(0, dot) + def;
}

std::string TfilePicker::getsavename() const {
    const std::string text = edit->text();
    // An empty answer counts as a file that does not exist, so refreshPathname then treats the
    // name as new.
    if (text.empty() || text[0] == '.')
        return {};
    return join(fpath, withDefaultExt(text, true));
}

std::string TfilePicker::filename() {
    // Once doResult has hidden the surface this gives the name preResult stored, without reading
    // controls that may already have changed.
    if (UseWindowsFilePicker || !visible())
        return fname;
    switch (pickmode) {
    case kOpen: {
        // Rows that are focused but not selected, and folder rows, give no name. The result is
        // written to fname, so calling this while the surface shows has a side effect.
        const int32_t i = dl ? dl->itemIndex() : -1;
        fname = i >= 0 && dl->selected(i) && !dl->isFolderRow(i) ? join(fpath, dl->item(i).caption)
                                                                 : std::string{};
        break;
    }
    case kSave:
    case kOpenOrNew: {
        const std::string text = edit->text();
        fname = text.empty() ? std::string{} : join(fpath, withDefaultExt(text, false));
        if (okBut)
            okBut->setEnabled(!text.empty());
        break;
    }
    default:
        break;
    }
    return fname;
}

void TfilePicker::setname(const std::string& nm) {
    if (pickmode == kSave) {
        // setPath clears or rebuilds fname, so the full name is assigned after it. doSelect comes
        // last because it looks for the text now in the edit.
        setPath(folderOf(nm));
        edit->settext(nameOf(nm));
        fname = nm;
        if (exists(nm))
            doSelect();
        return;
    }
    // Outside kSave the file must exist and be of a type in the filter, with type 255 accepting
    // all. Otherwise the name is cleared and the folder is left as it was.
    const int32_t type = os ? os->getFileType(nm) : 0;
    if (!exists(nm) || type < 0 || type > 255 ||
        !(ffilter.test(static_cast<std::size_t>(type)) || ffilter.test(255))) {
        edit->settext("");
        fname.clear();
        return;
    }
    setPath(folderOf(nm));
    edit->settext(nameOf(nm));
    fname = nm;
    doSelect();
}

void TfilePicker::setnames(const std::vector<std::string>* names) {
    if (!names || names->empty())
        return;
    // The list is borrowed, not copied: it must stay alive as long as doSelect may look names up
    // in it. Null or empty input leaves the earlier list in place.
    dNames = names;
    dname = names->front();
}

std::string TfilePicker::newFolderName(const std::string& folder, const std::string& base) {
    std::string nm = base;
    // If "New folder" is taken the tries go on with "New folder 1", "New folder 2" and so on,
    // until neither a folder nor a file has the name.
    for (int n = 1; isDir(withSlash(folder) + nm) || exists(withSlash(folder) + nm); ++n)
        nm = base + " " + std::to_string(n);
    return nm;
}

std::vector<std::string> TfilePicker::pathSegments(const std::string& folder) {
    std::vector<std::string> out;
    const std::string f = withSlash(folder);
    if (f.empty() || f[0] != '/')
        return out;
    out.push_back("/");
    // "/d/maps" gives "/", "/d/" and "/d/maps/". The look at the previous character keeps a
    // doubled slash from making a segment of its own, and a relative path gives no segments.
    for (std::size_t i = 1; i < f.size(); ++i)
        if (f[i] == '/' && f[i - 1] != '/')
            out.push_back(f.substr(0, i + 1));
    return out;
}

// ---- groups and tokens

std::string TfilePicker::getgroupdir(const std::string& group) const {
    TrecentLink* r = r_recentLink::obtain();
    return r ? r->getrecent(group) : std::string{};
}

void TfilePicker::setgroupdir(const std::string& group, const std::string& folder) const {
    if (TrecentLink* r = r_recentLink::obtain())
        r->setRecent(group, folder);
}

void TfilePicker::readLinks() {
    // The links are read again for each conversion, so changes to the settings are picked up.
    // Without fini the links read earlier stay in use.
    if (!fini)
        return;
    plat::TStringList l;
    fini->ReadSectionWithValues("data stores", l);
    links.clear();
    for (int i = 0; i < l.count(); ++i)
        links.push_back(l.strings(i));
}

std::string TfilePicker::tokenIze(const std::string& nm) {
    std::string best;
    std::string token;
    const std::string project = projectDir.empty() ? std::string{} : withSlash(projectDir);
    // The project folder is the first candidate, and a link replaces it only with a longer match.
    // With project "/p" and the link "maps=<root>maps", "/p/maps/a.txt" becomes "<maps>a.txt";
    // without the link it is "<root>maps/a.txt".
    if (!project.empty() && nm.rfind(project, 0) == 0) {
        best = project;
        token = "root";
    }
    readLinks();
    for (const std::string& line : links) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string folder = line.substr(eq + 1);
        const bool rooted = lower(folder).rfind("<root>", 0) == 0;
        if (rooted && project.empty())
            continue;
        if (rooted)
            folder = project + folder.substr(6);
        // The closing slash makes the comparison stop at a folder boundary: "/p/map/" does not
        // match "/p/maps/a.txt".
        folder = withSlash(folder);
        if (folder.size() > best.size() && nm.rfind(folder, 0) == 0) {
            best = folder;
            token = line.substr(0, eq);
        }
    }
    if (best.empty())
        return nm;
    return "<" + token + ">" + nm.substr(best.size());
}

std::string TfilePicker::deTokenIze(const std::string& nm) {
    // Text without a leading "<" is returned unchanged, while an unclosed, empty or unknown token
    // gives an empty string, so callers can tell a name that cannot be resolved.
    if (nm.empty() || nm[0] != '<')
        return nm;
    const std::size_t close = nm.find('>');
    if (close == std::string::npos || close < 2)
        return {};
    const std::string token = lower(nm.substr(1, close - 1));
    const std::string rest = nm.substr(close + 1);
    if (token == "root" || token == "parent")
        return projectDir.empty() ? std::string{} : withSlash(projectDir) + rest;
    readLinks();
    for (const std::string& line : links) {
        const std::size_t eq = line.find('=');
        // Tokens are compared without regard to case and the first matching line wins.
        if (eq != std::string::npos && lower(line.substr(0, eq)) == token) {
            std::string folder = line.substr(eq + 1);
            if (lower(folder).rfind("<root>", 0) == 0) {
                if (projectDir.empty())
                    return {};
                folder = withSlash(projectDir) + folder.substr(6);
            }
            return withSlash(folder) + rest;
        }
    }
    return {};
}

bool TfilePicker::canWrite(const std::string& nm) const {
    // An existing file is tested itself; for a new one the folder that would hold it is tested. A
    // new name without a folder is refused.
    if (exists(nm))
        return WriteAccess(nm);
    const std::string folder = withoutSlash(folderOf(nm));
    return !folder.empty() && WriteAccess(folder);
}

int32_t TfilePicker::naturalwidth() {
    if (pickmode == kChooseDir || pickmode == kChooseSaveDir)
        return 500;
    // This also resets the widths of the tree and the list, so asking for the natural width
    // discards what dlgResized worked out.
    w = 380;
    w1 = 380;
    const int32_t wanted = withPreview ? 1192 : 800;
    const int32_t screen =
        plat::ui::hasApplication() ? plat::ui::application().screen().width() : wanted + 20;
    // A screen 1024 wide with the preview gives min(1192, 1004) = 1004. Without an application the
    // wanted width comes out unchanged.
    return std::min(wanted, screen - 20);
}

void TfilePicker::RefreshTree() {
    if (dv)
        dv->Restart();
}

// ---- runs

void TfilePicker::sizeForMode() {
    setBounds(0, 0, naturalwidth(), pickmode == kSave || pickmode == kOpenOrNew ? 468 : 440);
}

bool TfilePicker::dialogInUse() const {
    // Outside these states setPath merely remembers the folder; doshow passes it through setPath
    // again when the dialog opens.
    return dlg && dlg->state >= 1 && dlg->state <= 3;
}

int32_t TfilePicker::bottomMargin() const {
    // The larger margin holds the name field, or the new-folder button in the folder modes. At
    // height 468 the list ends at 436 and the field runs from 440 to 464.
    return pickmode == kOpen ? 8 : 32;
}

bool TfilePicker::save(const std::string& group) {
    // Set before the system picker is tried, since runSystem reads it to choose between its open
    // and save dialogs.
    pickmode = kSave;
    if (UseWindowsFilePicker)
        return runSystem(group);
    allownew = true;
    multiselect = false;
    fname.clear();
    edit->settext("");
    dlg->setCaption(pcaption.empty() ? word("Save file as") : pcaption);
    // The group's last folder is used only when the caller gave neither a folder nor a default
    // name.
    if (fpath.empty() && !group.empty() && dname.empty())
        fpath = getgroupdir(group);
    log("Tfilepicker b " + fpath);
    sizeForMode();
    if (dlg->showModal(this) != plat::ui::mrOk) {
        // The caption serves one run, so it is cleared on cancel as well as on success.
        pcaption.clear();
        return false;
    }
    bool ok = !fname.empty();
    // A file that would be overwritten must be writable; otherwise the user is told and the run
    // counts as not confirmed.
    if (ok && exists(fname) && !canWrite(fname)) {
        r_base::yo("Cannot write to \"" + fname + "\"");
        ok = false;
    }
    if (ok && !group.empty())
        setgroupdir(group, fpath);
    pcaption.clear();
    return ok;
}

bool TfilePicker::open(const std::string& group) {
    return open(group, false);
}

bool TfilePicker::openOrNew(const std::string& group) {
    setVisible(false);
    // Each run starts from defaultPath, whatever folder was shown before. When that is empty,
    // runFiles falls back on the group's last folder.
    fpath = defaultPath;
    allownew = true;
    if (UseWindowsFilePicker) {
        pickmode = kOpenOrNew;
        return runSystem(group);
    }
    pickmode = kOpenOrNew;
    return runFiles(group);
}

bool TfilePicker::open(const std::string& group, bool asSave) {
    setVisible(false);
    fpath = defaultPath;
    allownew = false;
    pickmode = asSave ? kSave : kOpen;
    if (UseWindowsFilePicker)
        return runSystem(group);
    return runFiles(group);
}

bool TfilePicker::runFiles(const std::string& group) {
    std::string caption = pcaption;
    if (caption.empty()) {
        caption = word(multiselect ? "Choose one or more files" : "Choose file");
        // With no more than one type in the filter the caption also names the default type.
        if (typecnt <= 1 && os)
            caption += " - " + os->fileDescription(fdef);
    }
    dlg->setCaption(caption);
    if (fpath.empty() && !group.empty() && dname.empty())
        fpath = getgroupdir(group);
    log("before showmodal");
    sizeForMode();
    const bool confirmed = dlg->showModal(this) == plat::ui::mrOk;
    bool ok = false;
    if (confirmed) {
        const std::string nm = fname;
        ok = !nm.empty();
        // A name that does not exist yet passes if its folder can be written to.
        if (ok && !exists(nm) && !canWrite(nm)) {
            r_base::yo("Cannot write to \"" + nm + "\"");
            ok = false;
        }
        if (ok && !group.empty())
            setgroupdir(group, fpath);
    }
    pcaption.clear();
    // Cleared only after setgroupdir has stored it. Callers find the folder within fname, not in
    // fpath.
    fpath.clear();
    log("filepicker end");
    return ok;
}

bool TfilePicker::ChooseDirectory(const std::string& group) {
    return runFolder(group, false);
}

bool TfilePicker::ChooseSaveDirectory(const std::string& group) {
    return runFolder(group, true);
}

bool TfilePicker::runFolder(const std::string& group, bool forSave) {
    if (UseWindowsFilePicker) {
        // With a group its remembered folder wins over fpath; the dialog branch below does the
        // opposite and keeps an fpath already given.
        if (!group.empty())
            fpath = getgroupdir(group);
        else if (fpath.empty())
            fpath = currentDir();
        std::string chosen;
        const bool ok = selectDir(word("Choose directory"), fpath, chosen, forSave);
        if (ok)
            fpath = chosen;
        // After a cancel getPath answers an empty string, because it depends on fvalid.
        fvalid = ok;
        return ok;
    }
    pickmode = forSave ? kChooseSaveDir : kChooseDir;
    multiselect = false;
    dlg->setCaption(!pcaption.empty() ? pcaption
                    : forSave         ? word("Choose directory to save to")
                                      : word("Choose directory"));
    if (fpath.empty() && !group.empty() && dname.empty())
        fpath = getgroupdir(group);
    sizeForMode();
    const bool ok = dlg->showModal(this) == plat::ui::mrOk;
    // The tree's own path is taken as the result; if the tree has none, fpath stays as it is.
    if (ok && dv && !dv->path().empty())
        fpath = dv->path();
    pcaption.clear();
    return ok;
}

bool TfilePicker::runSystem(const std::string& group) {
    if (plat::ui::hasApplication())
        plat::ui::application().processMessages();
    fList.clear();
    flonglist.clear();
    fMultiName.clear();
    TwinFilePicker p;
    p.filter = ffilter;
    p.defaultext = static_cast<uint32_t>(std::max(fdef, 0));
    p.multiselect = pickmode == kOpen && multiselect;
    if (group.empty())
        p.fpath = fpath.empty() ? currentDir() : fpath;
    if (pickmode != kOpen)
        p.fname = dname;
    const bool ok = pickmode == kOpen ? p.open(group) : p.save(group);
    // Reset after the call above has used it, whatever the outcome, so a caller has to set
    // pickmode before every system run.
    pickmode = kOpen;
    if (!ok)
        return false;
    fname = p.fname;
    fpath = withoutSlash(folderOf(p.fname));
    // The folder comes first, without its slash, then "|" before each name: "/d/a" and "/d/b" give
    // "/d|a|b".
    fMultiName = fpath;
    for (int i = 0; i < p.flist->count(); ++i) {
        flonglist.push_back(p.flist->strings(i));
        fList.push_back(nameOf(p.flist->strings(i)));
        fMultiName += "|" + fList.back();
    }
    // A single choice may leave flist empty; the lists are then filled from fname so that readers
    // find the file in either case.
    if (flonglist.empty() && !fname.empty()) {
        flonglist.push_back(fname);
        fList.push_back(nameOf(fname));
        fMultiName += "|" + fList.back();
    }
    return true;
}

// ---- the dialog's life

void TfilePicker::doshow(plat::TObject*) {
    setVisible(false);
    log("TfilePicker: doshow");
    // A remembered folder may be gone by now. Dropping it lets the default name, or else the
    // documents folder, decide where to start.
    if (!isDir(fpath))
        fpath.clear();
    if (fpath.empty() && dname.empty()) {
        const std::string data = plat::folders().documents;
        fpath = isDir(data) ? withoutSlash(data) : currentDir();
    }
    // The tree and list must exist before the setPath and doResize calls below: doResize returns
    // at once without a tree, and setPath then has nothing to refresh.
    init();
    okBut = dlg->okbut;
    if (okBut) {
        const char* cap = pickmode == kOpen        ? (allownew ? "OK" : "Open")
                          : pickmode == kSave      ? "Save"
                          : pickmode == kOpenOrNew ? "Open"
                          : pickmode == kChooseDir || pickmode == kChooseSaveDir ? "Choose"
                                                                                 : "OK";
        okBut->setCaption(word(cap));
        okBut->fontcolour = 0;
    }
    setBounds(0, 0, naturalwidth(), pickmode == kSave || pickmode == kOpenOrNew ? 468 : 440);
    doResize();
    fext = Tos::getEXT(fdef);
    // The default name counts only when no folder was given. In the saving modes a name that does
    // not exist yet is still put into the field.
    if (!dname.empty() && fpath.empty()) {
        const std::string d = dname;
        if (pickmode == kOpen) {
            if (exists(d))
                setname(d);
            else
                setPath(folderOf(d));
        } else if (pickmode == kSave || pickmode == kOpenOrNew) {
            if (exists(d)) {
                setname(d);
            } else {
                setPath(folderOf(d));
                edit->settext(nameOf(d));
                // Set after setPath, which clears fname, and after the edit has its text.
                fname = d;
            }
            if (onFilePicked)
                onFilePicked.raise(this);
            if (okBut)
                okBut->setEnabled(true);
            // Used up here, so the next save starts from its folder instead of this name. The open
            // mode keeps dname.
            dname.clear();
        } else {
            setPath(folderOf(d));
        }
    } else if (!fpath.empty()) {
        log("start open");
        setPath(fpath);
        if ((pickmode == kSave || pickmode == kOpenOrNew) && okBut)
            okBut->setEnabled(!edit->text().empty());
    }
    refreshPathname();
    setVisible(true);
    log("TfilePicker: doshow end");
}

void TfilePicker::init() {
    // The tree and list are made at the first show and reused later, when the tree is restarted
    // instead.
    if (!dv) {
        log("TfilePicker: init");
        dv = new TdirView(this);
        dl = new TDirList(this);
        dv->setDirList(dl);
        dl->setVisible(false);
        dl->onSelect = {this, &TfilePicker::doClick};
        dv->onChangePath = {this, &TfilePicker::doClick};
    } else {
        dv->Restart();
    }
    dl->setMultiSelect(multiselect);
    // The list starts with the default type alone; refreshList widens it to the whole filter when
    // the user picks the joined entry.
    dl->filter.reset();
    if (fdef >= 0 && fdef < 256)
        dl->filter.set(static_cast<std::size_t>(fdef));
    dv->asSave = pickmode == kSave || pickmode == kChooseSaveDir || pickmode == kOpenOrNew;
    if (dv->withDocs != showDocumentsFolder)
        dv->withDocs = showDocumentsFolder;
    // Restarted after asSave and withDocs are set, so that the tree starts with the settings of
    // this run.
    dv->Restart();
}

void TfilePicker::dlgResized(plat::TObject* sender) {
    // The dialog's own handler goes first, and the client size is measured after it has arranged
    // its controls.
    if (dlgResize_)
        dlgResize_.raise(sender);
    // inResize_ stops a resize caused by the work below from starting that work again.
    if (dlg->state != 2 || !dv || inResize_)
        return;
    inResize_ = true;
    const int32_t cw = dlg->clientWidth() - 2;
    const int32_t ch = dlg->clientHeight() - top() - (os ? os->gp(26) : 26);
    if (cw > 200 && ch > 200 && (cw != width() || ch != height())) {
        setBounds(left(), top(), cw, ch);
        if (pickmode != kChooseDir && pickmode != kChooseSaveDir) {
            // The tree gets a little less than half: for cw = 1000, w = 976 / 2 - 20 = 468 and w1
            // = 1000 - 468 - 24 = 508. The tree never goes below 160.
            w = std::max(160, (cw - 24) / 2 - 20);
            w1 = cw - w - 24;
        }
        doResize();
    }
    inResize_ = false;
}

void TfilePicker::doResize() {
    log("TfilePicker: doresize");
    if (!dv)
        return;
    const int32_t M = bottomMargin();
    const int32_t W = width();
    const int32_t H = height();
    // The folder modes show the tree alone, over the full width, and return before the type box
    // and file list are arranged.
    if (pickmode == kChooseDir || pickmode == kChooseSaveDir) {
        w = W - 16;
        dv->setBounds(8, 28, W - 16, H - M - 28);
        dl->setVisible(false);
        if (typeBox)
            typeBox->setVisible(false);
        upBut->setVisible(false);
        delBut->setVisible(false);
        newBut->setBounds(8, H - 24, std::max(newBut->width(), 90), 20);
        newBut->setVisible(pickmode == kChooseSaveDir);
        edit->setVisible(false);
        dv->setVisible(true);
        invalidate();
        return;
    }
    if (!typeBox) {
        typeBox = new TlistBox(this);
        typeBox->onClick = {this, &TfilePicker::doClick};
    }
    // The default type is always offered, even if the caller left it out of the filter or doResult
    // has emptied the filter since.
    std::bitset<256> all = ffilter;
    if (fdef >= 0 && fdef < 256)
        all.set(static_cast<std::size_t>(fdef));
    setF(all);
    typeBox->items().clear();
    std::string joined;
    int32_t entries = 0;
    for (int32_t code = 0; code < 256; ++code) {
        if (!all.test(static_cast<std::size_t>(code)))
            continue;
        typeBox->add(os ? os->fileDescription(code) : Tos::getEXT(code), code);
        joined += (joined.empty() ? "*." : ",*.") + Tos::getEXT(code);
        ++entries;
    }
    // The joined entry stands for all the types. Its id, 256, lies just past the type codes, so it
    // cannot clash with one, and refreshList looks for it.
    if (entries >= 2)
        typeBox->add(joined, 256);
    for (int32_t i = 0; i < typeBox->items().count(); ++i)
        if (typeBox->getID(i) == fdef)
            typeBox->setItemIndex(i);
    dv->setBounds(8, 28, w, H - M - 28);
    // The right column starts after the left margin of 8, the tree and a gap of 8.
    const int32_t L = w + 16;
    int32_t T = 28;
    if (entries < 2) {
        typeBox->setVisible(false);
    } else {
        // Two types and the joined entry make three rows: 3 * 18 + 4 = 58 without scaling, so the
        // buttons start at 44 + 58 + 4 = 106. Longer lists stop at 80.
        const int32_t rowsH = typeBox->items().count() * (os ? os->gp(18) : 18) + 4;
        typeBox->setBounds(L, 44, w1, std::min(rowsH, 80));
        typeBox->setVisible(true);
        T = typeBox->top() + typeBox->height() + 4;
    }
    newBut->setBounds(L, T, std::max(newBut->width(), 90), 20);
    newBut->setVisible(allownew);
    upBut->setBounds(allownew ? L + newBut->width() + 4 : L, T, 24, 20);
    upBut->setVisible(true);
    delBut->setBounds(L + w1 - 24, T, 24, 20);
    delBut->setVisible(true);
    const bool withBox = pickmode == kSave || pickmode == kOpenOrNew;
    const int32_t listH = H - M - T - 24 - (withBox ? 0 : 0);
    dl->setBounds(L, T + 24, w1, std::max(listH, 40));
    edit->setBounds(L, dl->top() + dl->height() + 4, w1, 24);
    edit->setVisible(withBox);
    if (withPreview) {
        // The picker just reserves this area; a handler of onSizeChanged can place its preview
        // there.
        previewBox = TRect{dl->left() + dl->width() + 8, 28, W - 8, H - M};
        if (onSizeChanged)
            onSizeChanged.raise(this);
    }
    // Going through setPath again refills the list with the types just set.
    if (!fpath.empty() && dialogInUse())
        setPath(fpath);
    dv->setVisible(true);
    dl->setVisible(true);
    invalidate();
}

void TfilePicker::setOkByMode() {
    if (!okBut)
        return;
    // Opening needs a chosen name, saving needs typed text and a valid folder, and choosing a
    // folder needs the folder alone.
    switch (pickmode) {
    case kOpen:
        okBut->setEnabled(!fname.empty());
        break;
    case kSave:
    case kOpenOrNew:
        okBut->setEnabled(!edit->text().empty() && fvalid);
        break;
    default:
        okBut->setEnabled(fvalid);
        break;
    }
}

void TfilePicker::setPath(const std::string& folderIn) {
    // An empty folder is ignored and the current one stays.
    if (folderIn.empty())
        return;
    log("TfilePicker: setpath - " + folderIn);
    // Stored before the tree is moved: if the tree reports the change, doClick compares its path
    // with fpath, finds them equal and does not call back in here.
    fpath = folderIn;
    if (!dialogInUse())
        return;
    if (isDir(folderIn)) {
        const std::string folder = withoutSlash(folderIn);
        if (dv) {
            if (dv->path() != folder)
                dv->setPath(folder); // a folder the tree cannot reach keeps the value
            fpath = folder;
            fname.clear();
            // The typed name survives a change of folder when saving, so fname is rebuilt for the
            // new folder.
            if (pickmode == kSave && !edit->text().empty())
                fname = getsavename();
            refreshList();
            refreshPathname();
            if (onFilePicked)
                onFilePicked.raise(this);
        } else {
            fpath = folder;
            fvalid = true;
        }
        setOkByMode();
        log("TfilePicker: setpath end - " + fpath);
        return;
    }
    // Not a folder: the path is dropped and everything that would act on it is disabled until
    // setPath gets a valid one.
    fpath.clear();
    fvalid = false;
    for (TQVbutton* b : {newBut, upBut, delBut})
        b->setEnabled(false);
    if (okBut)
        okBut->setEnabled(false);
    refreshPathname();
}

std::string TfilePicker::getPath() const {
    return fvalid && !fpath.empty() ? withSlash(fpath) : std::string{};
}

void TfilePicker::refreshList() {
    fvalid = !fpath.empty();
    newBut->setEnabled(fvalid);
    // There is nothing above the root. For "/d/maps" the hint names "/d".
    upBut->setEnabled(fvalid && fpath != "/");
    upBut->setHint(word("Up one level") + ": " + withoutSlash(folderOf(withoutSlash(fpath))));
    delBut->setEnabled(false);
    if (dl) {
        dl->filter.reset();
        // The joined entry shows every type in the filter; otherwise the default type alone is
        // listed.
        const bool all = typeBox && typeBox->items().count() >= 2 && typeBox->getItemId() == 256;
        if (all)
            dl->filter = ffilter;
        else if (fdef >= 0 && fdef < 256)
            dl->filter.set(static_cast<std::size_t>(fdef));
        // The filter is set before the path, so the list is filled with the right types.
        dl->setpath(fpath);
        if (fname.empty())
            dl->clearSelection();
    }
    // These describe the selection in the old folder, so they start afresh; fMultiName holds just
    // the folder until a row is chosen.
    fList.clear();
    flonglist.clear();
    fMultiName = getPath();
    invalidate();
    setOkByMode();
}

void TfilePicker::refreshPathname() {
    if (!dv)
        return;
    log("TfilePicker: refreshPathName - " + fpath);
    if ((pickmode == kSave || pickmode == kOpenOrNew) && okBut) {
        const std::string nm = getsavename();
        const bool there = exists(nm);
        // The caption tells the user what OK will do with the typed name, and it replaces the one
        // doshow set.
        if (pickmode == kSave) {
            okBut->setCaption(word(there ? "Overwrite existing file" : "Create new file"));
            okBut->fontcolour = there ? 255 : 0;
        } else if (allownew) {
            okBut->setCaption(word(there ? "Open" : "Create new file"));
        }
        okBut->setEnabled(!edit->text().empty() && fvalid);
        if (dl) {
            // The list follows the typed name: an existing file is selected if no row is, and a
            // name that matches no file clears the selection. A selection already made is left
            // alone.
            if (there && dl->selCount() == 0) {
                const int32_t i = dl->indexOf(nameOf(nm));
                if (i >= 0)
                    dl->setSelected(i, true);
            } else if (!there && dl->selCount() > 0) {
                dl->clearSelection();
            }
        }
        // The dialog's buttons take the new caption's width.
        if (dlg && dlg->state == 2 && dlgResize_)
            dlgResize_.raise(dlg.get());
    }
    log("TfilePicker: refreshPathName end");
    invalidate();
}

void TfilePicker::doSelect() {
    if (!dl)
        return;
    // The typed name matches whatever its case, while the entries of dNames must equal the full
    // path exactly.
    const std::string want = lower(edit->text());
    int32_t matched = -1;
    for (int32_t i = 0; i < dl->count(); ++i) {
        const std::string& cap = dl->item(i).caption;
        bool pick = lower(cap) == want;
        if (pick)
            matched = i;
        else if ((pickmode == kOpen || pickmode == kOpenOrNew) && dNames)
            pick = std::find(dNames->begin(), dNames->end(), join(fpath, cap)) != dNames->end();
        if (!pick)
            continue;
        dl->setSelected(i, true);
        flonglist.push_back(join(fpath, cap));
        fList.push_back(cap);
        // With several matches the last row in list order ends up in fname.
        fname = flonglist.back();
    }
    if (matched >= 0) {
        // Two further rows are brought into view below the match, limited to the last one: row 8
        // of 10 asks for min(10, 9) = 9.
        dl->makeVisible(std::min(matched + 2, dl->count() - 1));
        if (okBut)
            okBut->setEnabled(true);
    }
}

void TfilePicker::preResult(plat::TObject*) {
    // The choice is read while the surface still shows it.
    if (pickmode == kOpen || pickmode == kSave || pickmode == kOpenOrNew)
        fname = filename();
}

void TfilePicker::doResult(plat::TObject*) {
    setVisible(false);
    if (typeBox)
        typeBox->items().clear();
    // The default type in fdef stays, and doResize puts it back into the filter at the next show.
    ffilter.reset();
    typecnt = 0;
    if (onFinish)
        onFinish.raise(this);
}

// ---- reactions

void TfilePicker::newFolder() {
    if (fpath.empty())
        return;
    // The name is free when this is asked, but mkdir may still fail, for instance without write
    // permission; nothing has changed then.
    const std::string nm = newFolderName(fpath, word("New folder"));
    const std::string made = join(fpath, nm);
    if (::mkdir(made.c_str(), 0777) != 0)
        return;
    // The tree has to learn of the new folder before setPath below can move to it.
    if (dv && dv->selected())
        dv->RefreshNode(dv->selected());
    // When choosing a folder the picker steps into the new one and its name is edited in the tree;
    // in the file modes the folder stays and the name is edited in the list.
    if (pickmode == kChooseSaveDir) {
        setPath(made);
        if (dv && dv->selected())
            dv->editText(dv->selected());
        return;
    }
    refreshList();
    if (dl) {
        const int32_t i = dl->indexOf(nm);
        if (i >= 0 && dl->editCaption(i))
            dl->editing = true; // the user names the new folder in place
    }
}

void TfilePicker::deleteSelected() {
    if (!dl)
        return;
    // Folder rows are passed over. The list is refilled after the loop, because the selection
    // holds row numbers that a refill would make stale.
    for (const int32_t i : dl->selection())
        if (!dl->isFolderRow(i) && os)
            os->deletefile(join(fpath, dl->item(i).caption));
    delBut->setEnabled(false);
    fname.clear();
    refreshList();
}

void TfilePicker::goUp() {
    const std::string f = withoutSlash(fpath);
    // At the root this stops; from "/d/maps" folderOf gives "/d/" and the new path is "/d".
    if (f.empty() || f == "/")
        return;
    setPath(withoutSlash(folderOf(f)));
}

void TfilePicker::doClick(plat::TObject* sender) {
    // The picker passes itself as sender from mouseUp, which means a click on the path bar; hit
    // then picks the folder from paths.
    if (sender == this) {
        if (hit >= 0 && hit < static_cast<int32_t>(paths.size()))
            setPath(paths[static_cast<std::size_t>(hit)]);
    } else if (sender == dv) {
        // Without this comparison a change made by setPath itself would come back as a new change
        // of folder.
        if (dv->path() != withoutSlash(fpath))
            setPath(dv->path());
    } else if (sender == typeBox) {
        const int32_t id = typeBox->getItemId();
        // The joined entry, 256, leaves fdef alone, so names typed later still get the earlier
        // default extension.
        if (id >= 0 && id < 256)
            setDef(id);
        fext = Tos::getEXT(fdef);
        fname.clear();
        edit->settext("");
        fList.clear();
        flonglist.clear();
        fMultiName = getPath();
        refreshList();
        if (onFilePicked)
            onFilePicked.raise(this);
    } else if (sender == edit) {
        // Typed text is completed with its extension here, and refreshPathname then checks whether
        // that file exists.
        fname = getsavename();
        refreshPathname();
        if (onFilePicked)
            onFilePicked.raise(this);
    } else if (sender == dl) {
        const int32_t i = dl->itemIndex();
        if (i < 0)
            return;
        fname = join(fpath, dl->item(i).caption);
        edit->settext(dl->item(i).caption);
        fList.clear();
        flonglist.clear();
        fMultiName = withoutSlash(fpath);
        // Without multiple selection just the current row counts, whatever else the list may mark.
        const std::vector<int32_t> rows = multiselect ? dl->selection() : std::vector<int32_t>{i};
        for (const int32_t r : rows) {
            if (dl->isFolderRow(r))
                continue;
            fList.push_back(dl->item(r).caption);
            flonglist.push_back(join(fpath, dl->item(r).caption));
            fMultiName += "|" + dl->item(r).caption;
        }
        // Deleting needs at least one file row; a selection of folders alone leaves the button
        // disabled.
        delBut->setEnabled(!fList.empty());
        delBut->setHint(fList.size() == 1 ? word("delete") + " " + fList[0]
                                          : word("delete") + " " + std::to_string(fList.size()) +
                                                " " + word("files"));
        if (okBut)
            okBut->setEnabled(true);
        refreshPathname();
        if (onFilePicked)
            onFilePicked.raise(this);
    } else if (sender == newBut) {
        newFolder();
    } else if (sender == upBut) {
        goUp();
    } else if (sender == delBut) {
        deleteSelected();
    }
}

// ---- the path bar

void TfilePicker::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.brush().setColor(dlgColour);
    c.fillRect(clientRect());
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setColor(0);
    const bool fileMode = pickmode == kOpen || pickmode == kSave || pickmode == kOpenOrNew;
    if (fileMode && typeBox && typeBox->visible())
        c.textOut(typeBox->left(), typeBox->top() - 16, word("Files of type"));
    if (edit->visible())
        c.textOut(edit->left() - c.textWidth(word("Filename")) - 6, edit->top() + 4,
                  word("Filename"));
    if (fileMode && typeBox && !typeBox->visible() && os)
        c.textOut(upBut->left() + upBut->width(), upBut->top() + 3,
                  "     " + os->fileDescription(fdef));
    // The two lists are rebuilt at each paint and run in parallel: boxes[i] is the clickable area
    // of paths[i]. With an invalid folder both stay empty and nothing can be hit.
    boxes.clear();
    paths.clear();
    if (!fvalid)
        return;
    const std::string folder = getPath();
    int32_t x = 8;
    const std::string lead = word("Path") + ": ";
    c.textOut(x, 4, lead);
    x += c.textWidth(lead);
    const TColor sel = os ? os->selColour : 0x800000;
    const TColor faded = r_colour::FadeColour(sel, dlgColour, 30);
    const std::vector<std::string> segs = pathSegments(folder);
    // Each segment: its nm (the root for the first) and the "/" after it.
    std::size_t at = 0;
    for (std::size_t k = 0; k < segs.size(); ++k) {
        const std::string& seg = segs[k];
        // Cuts the name out between the previous segment's end and the closing slash. For
        // "/d/maps/" the second segment gives substr(1, 1) = "d" and the third substr(3, 4) =
        // "maps".
        const std::string nm = k == 0 ? std::string{} : folder.substr(at, seg.size() - 1 - at);
        const int32_t start = x;
        if (!nm.empty()) {
            c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
            c.brush().setColor(sel);
            c.font().setColor(0xFFFFFF);
            c.textOut(x, 4, nm);
            x += c.textWidth(nm);
        }
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        c.brush().setColor(faded);
        c.font().setColor(0xFFFF);
        c.textOut(x, 4, "/");
        // The root has no name, so its box covers its slash; the other boxes end before theirs.
        const int32_t end = k == 0 ? x + c.textWidth("/") : x;
        x += c.textWidth("/");
        boxes.push_back(TRect{start, 2, end, 22});
        paths.push_back(seg);
        at = seg.size();
        c.pen().setColor(r_colour::FadeColour(0xFF0000, 0xFFFFFF, 60));
        c.pen().setStyle(plat::gfx::TPenStyle::psDot);
        c.moveTo(start, 20);
        c.lineTo(end, 20);
        c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    }
    // The name is drawn after the path only if it lies in the folder shown, with the folder's part
    // cut off.
    if (!fname.empty() && fname.rfind(folder, 0) == 0) {
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        c.font().setColor(0x8000);
        c.textOut(x, 4, fname.substr(folder.size()));
    }
}

void TfilePicker::mouseMove(plat::ui::TShiftState shift, int32_t x, int32_t y) {
    TQVcontrol::mouseMove(shift, x, y);
    // Starts from "nothing hit" on every move, so leaving a segment also restores the normal
    // cursor.
    hit = -1;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        if (boxes[i].contains(TPoint{x, y}))
            hit = static_cast<int32_t>(i);
    setCursor(hit >= 0 ? plat::ui::crHandPoint : plat::ui::crDefault);
}

void TfilePicker::mouseUp(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                          int32_t y) {
    TQVcontrol::mouseUp(button, shift, x, y);
    // The hit is worked out again at the point of release, since a repaint may have moved the
    // boxes after the last mouse move.
    mouseMove(shift, x, y);
    if (button == plat::ui::TMouseButton::mbLeft && hit >= 0)
        doClick(this);
}

} // namespace qv

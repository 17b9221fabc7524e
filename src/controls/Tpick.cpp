/*
 * Lets the user choose a file or folder in a modal dialog made of a folder tree, a file list and
 * optional preview, table and type lists. Open(), Save() and chooseDir() set the mode, extensions
 * and size, then runDialog() blocks while doPreShow() builds the tree and setPath() brings tree,
 * path line and file list to one folder. Clicks gather in ffiles and ftable, from which updateOk()
 * sets the OK button. Each run destroys its dialog before it returns, but the picker keeps the
 * choice for getFname(), getMulti() and getPath().
 */
#include "controls/Tpick.h"

#include "controls/TQVbutton.h"
#include "controls/TQVdlg.h"
#include "controls/TVsplit.h"
#include "controls/Tedit.h"
#include "controls/TlistBox.h"
#include "controls/TpickPath.h"
#include "controls/Trecent2.h"
#include "controls/TrecentLink.h"
#include "controls/TwaitCursor.h"
#include "controls/r_edit2.h"
#include "formats/r_gpkg.h"
#include "foundation/TQVini.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "foundation/r_base_boxes.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Form.h"
#include "platform/ui/Screen.h"
#include "raster/r_BitBase.h"
#include "storage/TxlsxRead.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace qv {

using namespace plat::ui;
using plat::gfx::Canvas;

namespace {

// Id of the row shown for files without named tables; doTableClick() turns it into an empty
// ftable.
constexpr int32_t kDefaultTableId = 99;

// Without os the size is not scaled but only rounded to a whole pixel, so 2.5 gives 3.
int32_t gp(double v) {
    return os ? os->gp(v) : static_cast<int32_t>(std::lround(v));
}

// Changes ASCII letters only. Bytes of UTF-8 sequences stay as they are, so accented letters still
// compare by case.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return s;
}

// The error_code form makes an unreadable or missing path a plain false instead of an exception.
bool isDir(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

bool isFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// Gives a folder exactly one closing slash, so that a file name can be appended directly:
// "/data//" becomes "/data/". The root "/" stays as it is and an empty path stays empty.
std::string withSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// Keeps the slash, so folderOf() + nameOf() gives back the whole path; a bare name has an empty
// folder.
std::string folderOf(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

std::string nameOf(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

// Cuts at the last dot only, so "a.tar.gz" becomes "a.tar". A leading dot is part of the name:
// ".profile" stays whole.
std::string withoutExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

int32_t fileType(const std::string& name) {
    return os ? os->getFileType(name) : 0;
}

// Settings that cannot be opened are logged and come back as null, so callers must test the
// pointer; they then go on with their defaults.
TQVini* settingsFile() {
    try {
        return &r_base::settings();
    } catch (const std::exception& e) {
        r_base::log(std::string("Tpick: no settings file: ") + e.what());
        return nullptr;
    }
}

// The main form stands in for a missing owner. The result is null when there is no application
// either.
TComponent* ownerOrMain(TComponent* aowner) {
    if (aowner)
        return aowner;
    return hasApplication() ? application().mainForm() : nullptr;
}

// Names the procedure for the error context while it lives.
class TprocScope {
public:
    TprocScope(TQVcontrol& control, const std::string& name) : control_(control) {
        control_.setproc(name);
    }
    // Clears the name on each way out of the scope, early returns and exceptions included.
    ~TprocScope() { control_.setproc(""); }
    // A copy would clear the name when it died, while the first object was still in use.
    TprocScope(const TprocScope&) = delete;
    TprocScope& operator=(const TprocScope&) = delete;

private:
    TQVcontrol& control_;
};

// The point (-1, -1) tells runDialog() that no position was asked for.
TPoint besideControl(const TControl* control) {
    if (!control)
        return {-1, -1};
    return control->clientToScreen({control->width(), 0});
}

} // namespace

// ---- life

Tpick::Tpick(TComponent* aowner) : TQVcontrol(ownerOrMain(aowner)) {
    // Stays hidden until doPreShow() has built the tree and loaded the first folder.
    setVisible(false);
    colour = dlgColour;
    // Gets the focus back in the destructor; null when the owner is not a windowed control.
    returnControl = dynamic_cast<TWinControl*>(ownerOrMain(aowner));
    xdivide = gp(250);
    if (TQVini* ini = settingsFile()) {
        allowOverwrite = ini->readString("settings", "allow overwrite", "no") == "yes";
        withExtrawidth = ini->readString("settings", "show picker wide", "no") == "yes";
        const int32_t stored = ini->readInteger("settings", "picker divider", gp(250));
        // A stored position outside the splitter's range is not taken.
        if (stored > gp(150) && stored < gp(400))
            xdivide = stored;
    }
    extrawidth = 250;
    allowNewDir = true;
    wantTables = true;
    newBut = new Tbutton(this);
    newBut->setParent(this);
    newBut->setCaption(word("general", "New sub-directory"));
    newBut->setVisible(false);
    newBut->onClick = {this, &Tpick::doNewDir};
    saveedit = new Tedit(this);
    saveedit->setParent(this);
    saveedit->setVisible(false);
    saveedit->onChange = {this, &Tpick::doSaveEditChange};
    split = new TVsplit(this);
    split->onDrag = {this, &Tpick::doSplitDrag};
    split->onDragged = {this, &Tpick::doSplitDragged};
    onResize = {this, &Tpick::doResize};
}

Tpick::~Tpick() {
    // The dialog goes first, so that the focus is handed back only when it no longer exists.
    dlg.reset();
    // An owner that is being freed (and frees the picker with it) takes no focus.
    if (returnControl && !returnControl->destroying() && returnControl->visible() &&
        returnControl->canFocus())
        returnControl->setFocus();
}

// ---- fields

void Tpick::setext(const std::string& list) {
    fext.clear();
    // "*" accepts all extensions: the empty fextstr makes doAddFolder() skip its extension test,
    // and withExtension() appends nothing.
    if (list == "*") {
        fextstr.clear();
        lfextstr.clear();
        fext.emplace_back("*");
        return;
    }
    // The outer commas let a search for ",tif," hit a whole entry only: "tif,bmp" is stored as
    // ",tif,bmp,", and "tiff" would not match "tif".
    fextstr = "," + list + ",";
    lfextstr = lower(fextstr);
    std::size_t from = 0;
    while (from <= list.size()) {
        // A missing comma counts as one at the end of the list, which yields the last piece; from
        // then passes the size and ends the loop. Empty pieces, as in "tif,,bmp", are skipped.
        const std::size_t next = std::min(list.find(',', from), list.size());
        if (next > from)
            fext.push_back(list.substr(from, next - from));
        from = next + 1;
    }
}

// Empty until setPath() has accepted a folder; updateOk() and chooseDir() rely on that to tell
// whether there is a choice.
std::string Tpick::getPath() const {
    if (fpath.find('/') == std::string::npos)
        return {};
    return withSlash(fpath);
}

// The name is appended to the current folder, so anything that could lead out of it is refused: a
// slash, "." and "..". A NUL byte would cut the path short in system calls. doEdited() applies the
// same rule to renamed folders.
bool Tpick::saveNameAllowed(const std::string& typed) {
    return !typed.empty() && typed != "." && typed != ".." &&
           typed.find('/') == std::string::npos && typed.find('\0') == std::string::npos;
}

// Appends the first extension unless the name already ends in one of the list. The added comma
// ties the match to the end: with "tif", the name "map.tif" is kept, while "map" becomes "map.tif"
// and "map.tif.bak" becomes "map.tif.bak.tif".
std::string Tpick::withExtension(const std::string& typed) const {
    if (fext.empty() || fext.front() == "*")
        return typed;
    const std::string probe = typed + ",";
    for (const std::string& e : fext)
        if (probe.find("." + e + ",") != std::string::npos)
            return typed;
    return typed + "." + fext.front();
}

std::string Tpick::typedName() const {
    return saveedit ? saveedit->text() : std::string();
}

// Opening gives the first selected file, saving the typed name with its extension. An empty string
// means no usable file, and the runs treat it like a cancelled dialog; folder runs always get it.
std::string Tpick::getFname() const {
    if (option == pick_open)
        return ffiles.empty() ? std::string() : getPath() + ffiles.front();
    if (option == pick_save) {
        const std::string typed = typedName();
        return saveNameAllowed(typed) ? getPath() + withExtension(typed) : std::string();
    }
    return {};
}

// Joins the folder and the names with bars: "/data/" with two files gives "/data/|a.tif|b.tif".
std::string Tpick::getMulti() const {
    if (option != pick_open || ffiles.empty())
        return {};
    std::string out = getPath();
    for (const std::string& f : ffiles)
        out += "|" + f;
    return out;
}

int32_t Tpick::listedCount() const {
    return fileList ? fileList->count() : 0;
}

// ---- moving to a folder

void Tpick::setPath(const std::string& folder) {
    const TprocScope proc(*this, "setPath");
    log("setPath a " + folder);
    const TwaitCursor wait;
    const std::string f = withSlash(folder);
    // A folder that cannot be read changes nothing: path, lists and selection stay as they were.
    if (!isDir(f))
        return;
    fpath = f;
    // The first folder reached also becomes the initial one, which chooseDir() then prefers to the
    // group's remembered folder on a later run.
    if (fInitialDir.empty())
        fInitialDir = f;
    if (option == pick_open && pickPath)
        pickPath->setpath(fpath);
    // first means that the move did not start in the tree, so the tree has to follow. It holds for
    // one move only and is cleared below; callers set it again before each such move.
    if (first && stv) {
        // Moving the tree raises its change event. The flag makes doTreeChange() ignore it, or it
        // would call back into this method.
        settingTree_ = true;
        (void)stv->setPath(fpath);
        settingTree_ = false;
    }
    first = false;
    if (fileList) {
        fileList->setMultiSelect(multiselect && option == pick_open);
        try {
            // When the folder cannot be listed the list is emptied, so it does not go on showing
            // the files of the previous folder.
            if (!fileList->setPath(fpath))
                fileList->clear();
        } catch (const std::exception& e) {
            log("setPath failed to set path " + std::string(e.what()));
            fileList->clear();
        }
        auto& cols = fileList->columns();
        if (cols.size() >= 4) {
            // The name column takes what the fourth column and 104 pixels for the rest leave over,
            // but at least 40. At scale 1 a list 400 wide gives 400 - 104 - 104 = 192.
            cols[0].width = std::max(fileList->width() - gp(104) - 104, 40);
            cols[1].width = 80;
            cols[2].width = 0;
            cols[3].width = gp(104);
        }
        // The selection belonged to the old folder. File names, preview and tables are dropped
        // together, before updateOk() judges them.
        ffiles.clear();
        if (pp)
            pp->setname("");
        if (tableList && withtable) {
            tableList->clear();
            ftable.clear();
        }
    }
    updateOk();
    invalidate();
    log("setPath c");
}

// Filter of the file list, which leaves an item out when accept is set to false. A name without a
// dot is refused whatever the extension list says.
void Tpick::doAddFolder(plat::TObject*, const TListItem& item, bool& accept) {
    const std::string lowered = lower(item.caption);
    const std::size_t dot = lowered.rfind('.');
    if (dot == std::string::npos) {
        accept = false;
        return;
    }
    const std::string ext = lowered.substr(dot + 1);
    if (!fextstr.empty() && lfextstr.find("," + ext + ",") == std::string::npos) {
        accept = false;
        return;
    }
    // The depth is read from the file itself, so this test comes after the cheaper one on the
    // extension. A file whose size data cannot be read is refused like one of the wrong depth.
    if (wantedBitDepth > 0 && (ext == "bmp" || ext == "tif") && fileList) {
        const std::string full = fileList->path() + item.caption;
        int32_t w = 0;
        int32_t h = 0;
        uint32_t depth = 0;
        const bool read = ext == "bmp" ? r_BitBase::GetBmpSize(full, w, h, depth)
                                       : r_BitBase::GetTifSize(full, w, h, depth);
        if (!read || depth != static_cast<uint32_t>(wantedBitDepth))
            accept = false;
    }
}

// ---- the OK button

void Tpick::updateOk() {
    // Also reached while no dialog exists, for instance from edits made in code, and then there is
    // nothing to switch.
    if (!dlg || !dlg->okbut)
        return;
    bool on = false;
    switch (option) {
    case pick_open:
        // A file alone is not enough when tables are wanted: a row of the table list must be
        // selected too, so a workbook without sheets keeps OK disabled.
        on = !ffiles.empty() && (!withtable || !tableList || tableList->itemIndex() >= 0);
        break;
    case pick_save:
        // Any usable name will do here; whether the file exists or the folder can be written to is
        // settled after the dialog closes.
        on = saveNameAllowed(typedName());
        break;
    default:
        on = !getPath().empty();
        break;
    }
    dlg->okbut->setEnabled(on);
}

// ---- showing

void Tpick::dlgPreShow(plat::TObject*) {
    if (os)
        (void)os->delay(120, {this, &Tpick::doPreShow}, this);
    else
        doPreShow(this);
}

void Tpick::doPreShow(plat::TObject*) {
    const TwaitCursor wait;
    first = true;
    log("dopreshow a " + fInitialDir);
    // Built once per picker. doResize() does nothing without the tree, so this call is the first
    // that lays out the controls and creates the file list, which setPath() needs below.
    if (!stv) {
        stv = new TmyShellTree(this);
        stv->setParent(this);
        stv->setVisible(false);
        stv->onChange = {this, &Tpick::doTreeChange};
        doResize(this);
    }
    if (option == pick_save) {
        if (!defaultFname.empty()) {
            // A default of "/data/map.tif" starts in "/data/" with "map" in the edit; the
            // extension comes back through withExtension().
            fInitialDir = folderOf(defaultFname);
            defaultPrefix = withoutExtension(nameOf(defaultFname));
        }
        if (!defaultPrefix.empty())
            saveedit->settext(defaultPrefix);
        saveedit->setVisible(true);
    }
    // A new folder is of use only where something will be stored or a folder is chosen, so opening
    // files never offers it.
    newBut->setVisible(allowNewDir && option != pick_open);
    if (!fInitialDir.empty())
        setPath(fInitialDir);
    updateOk();
    setVisible(true);
    stv->setVisible(true);
    // Without a folder of its own the picker takes the tree's once it is on screen.
    if (fpath.empty() && os)
        (void)os->delay(100, {this, &Tpick::doClick}, stv);
    log("dopreshow g");
}

// Handles changes made by the user only; those that setPath() causes itself are ignored.
void Tpick::doTreeChange(plat::TObject*, TTreeNode*) {
    if (!settingTree_)
        doClick(stv);
}

int32_t Tpick::runDialog(int32_t x, int32_t y, bool borderless, const std::string& chosenCaption,
                         bool& captionChosen) {
    log("pick start");
    // Tells the caller that the caption was empty and is filled for this run only, so the caller
    // can blank it again afterwards. A caption set from outside is kept.
    captionChosen = caption().empty();
    if (captionChosen)
        setCaption(chosenCaption);
    dlg = std::make_unique<TQVdlg>(nullptr);
    if (borderless)
        dlg->setBorderStyle(TFormBorderStyle::bsNone);
    dlg->setCaption(caption());
    dlg->onPreShow = {this, &Tpick::dlgPreShow};
    first = true;
    log("pick a");
    int32_t result = mrNone;
    try {
        // At (-1, -1) the dialog gets no position; otherwise it gets an empty rectangle whose
        // corner is the wanted point.
        result =
            x == -1 && y == -1 ? dlg->showModal(this) : dlg->showModal(TRect{x, y, x, y}, this);
    } catch (...) {
        // After an exception the dialog must not linger, since updateOk() and toggleWide() take a
        // non-null dlg for a live one. After a normal run it stays until the caller has read the
        // result.
        dlg.reset();
        throw;
    }
    return result;
}

// Takes the folder last used under this group, but only if it still exists. On false fInitialDir
// keeps its value.
bool Tpick::initialFromGroup(const std::string& group) {
    if (group.empty())
        return false;
    TrecentLink* r = r_recentLink::obtain();
    if (!r)
        return false;
    const std::string folder = r->getrecent(group);
    if (!isDir(folder))
        return false;
    fInitialDir = withSlash(folder);
    return true;
}

void Tpick::setExtList(const TpickTypes& types, std::string& list, int32_t& count) {
    list = r_pick::extList(types);
    count = 0;
    typeList.clear();
    for (int32_t code = 0; code < 256; ++code) {
        if (!types.test(static_cast<std::size_t>(code)))
            continue;
        // One type without a preview switches the preview off for the whole run. Nothing here
        // switches it on, so Open() must set withPreview before this call.
        if (!TpickPreview::previews(code))
            withPreview = false;
        ++count;
        typeList.emplace_back(os ? os->fileDescription(code) : Tos::getEXT(code), code);
    }
    // A single type leaves nothing to choose, and the empty list keeps doResize() from making a
    // type box.
    if (count <= 1)
        typeList.clear();
}

// An empty group stores nothing. Otherwise the folder is stored for initialFromGroup(), and a file
// run adds its choice: several files as the getMulti() string, a table in brackets as in
// "/data/a.xlsx[Sheet1]", or else the plain path.
void Tpick::recordChoice(const std::string& group, bool folder) {
    TrecentLink* r = group.empty() ? nullptr : r_recentLink::obtain();
    if (r)
        r->setRecent(group, getPath());
    if (folder)
        return;
    if (r) {
        if (ffiles.size() > 1)
            r->addMultifile(group, getMulti());
        else if (!ftable.empty())
            r->add(group, getFname() + "[" + ftable + "]");
        else
            r->add(group, getFname());
    }
}

// ---- the runs

bool Tpick::Open(int32_t x, int32_t y, const TpickTypes& types, const std::string& group) {
    withPreview = !supressPreview;
    std::string list;
    int32_t count = 0;
    setExtList(types, list, count);
    option = pick_open;
    if (!pickPath) {
        pickPath = new TpickPath(this);
        pickPath->setParent(this);
        pickPath->setCaption(word("general", "current directory"));
        pickPath->onresult = {this, &Tpick::doClick};
    }
    setext(list);
    // The commas find "xlsx" as a whole entry anywhere in the list, whereas "gpkg" counts only
    // when it is the sole type.
    withtable =
        wantTables && (("," + list + ",").find(",xlsx,") != std::string::npos || list == "gpkg");
    // The table list shows the tables of one file, so several files cannot be selected with it.
    if (withtable)
        multiselect = false;
    // The right-hand column decides the width: 932 with a preview, 832 with tables, 662 with
    // neither. The preview's width wins when both are on.
    int32_t w = withPreview ? 932 : withtable ? 832 : 662;
    if (withExtrawidth)
        w += extrawidth;
    setBounds(0, 0, gp(w), gp(400));
    // The folder of a given file goes before the group's remembered one, provided it exists.
    if (!defaultFname.empty() && isDir(folderOf(defaultFname)))
        fInitialDir = folderOf(defaultFname);
    else
        (void)initialFromGroup(group);
    std::string cap;
    if (multiselect)
        cap = word("general", "Choose file or files of type") + " \"" + list + "\"";
    else if (withtable)
        cap = word("general", "Choose file and table");
    else
        cap = word("general", "Choose file of type") + " \"" + list + "\"";
    bool chosen = false;
    const int32_t result = runDialog(x, y, x != -1, cap, chosen);
    bool ok = result == mrOk && !getFname().empty();
    // The depth is looked at only after the choice. 1, 8, 24 and 32 bits pass; a 16-bit TIFF gives
    // a message and the run counts as failed, so nothing is recorded.
    if (ok && fileType(getFname()) == 4) {
        const uint32_t depth = r_BitBase::getTiffDepth(getFname());
        if (depth != 1 && depth != 8 && depth != 24 && depth != 32) {
            r_base::yo("this TIF sub-format not supported");
            ok = false;
        }
    }
    if (ok) {
        recordChoice(group, false);
        if (recent2 && ffiles.size() == 1)
            recent2->add(getFname(), ftable);
    }
    dlg.reset();
    if (chosen)
        setCaption("");
    return ok;
}

bool Tpick::Open(const std::string& group, const TpickTypes& types) {
    return Open(-1, -1, types, group);
}
bool Tpick::Open(const TControl* control, const std::string& group, const TpickTypes& types) {
    const TPoint p = besideControl(control);
    return Open(p.x, p.y, types, group);
}
bool Tpick::Open(int32_t x, int32_t y, int32_t type, const std::string& group) {
    TpickTypes t;
    // A code outside 0 to 255 has no place in the set and is dropped, which leaves the set empty.
    if (type >= 0 && type < 256)
        t.set(static_cast<std::size_t>(type));
    return Open(x, y, t, group);
}
bool Tpick::Open(const std::string& group, int32_t type) {
    return Open(-1, -1, type, group);
}
bool Tpick::Open(int32_t x, int32_t y, int32_t type) {
    // The extension doubles as the group name, so each file type remembers its own last folder.
    return Open(x, y, type, Tos::getEXT(type));
}
bool Tpick::Open(const TControl* control, int32_t type) {
    const TPoint p = besideControl(control);
    return Open(p.x, p.y, type, Tos::getEXT(type));
}
bool Tpick::Open(const TControl* control, const std::string& group, int32_t type) {
    const TPoint p = besideControl(control);
    return Open(p.x, p.y, type, group);
}
bool Tpick::Open(int32_t type) {
    return Open(-1, -1, type, Tos::getEXT(type));
}

bool Tpick::Save(int32_t x, int32_t y, int32_t type, const std::string& group) {
    option = pick_save;
    const std::string ext = Tos::getEXT(type);
    setext(ext);
    withPreview = false;
    typeList.clear();
    setBounds(0, 0, gp(662 + (withExtrawidth ? extrawidth : 0)), gp(400));
    (void)initialFromGroup(group);
    const std::string cap =
        word("general", "Select or name new") + " \"" + ext + "\" " + word("general", "file");
    bool chosen = false;
    const int32_t result = runDialog(x, y, x != -1, cap, chosen);
    bool ok = result == mrOk && !getFname().empty();
    // Tested before the overwrite question, so the user is not asked about a file that could not
    // be written anyway. Without os the folder counts as not writable.
    if (ok && !(os && os->IsDirectoryWriteable(getPath()))) {
        r_base::errmsg("\"" + getPath() + "\" can not be written to");
        ok = false;
    }
    if (ok && !allowOverwrite && !r_pick::OverwriteOK(x, y, getFname()))
        ok = false;
    if (ok) {
        recordChoice(group, false);
    }
    dlg.reset();
    if (chosen)
        setCaption("");
    return ok;
}

bool Tpick::Save(int32_t x, int32_t y, const TpickTypes& types, const std::string& group) {
    withPreview = false;
    std::string list;
    int32_t count = 0;
    setExtList(types, list, count);
    withPreview = false;
    option = pick_save;
    setext(list);
    setBounds(0, 0, gp(662 + (withExtrawidth ? extrawidth : 0)), gp(400));
    (void)initialFromGroup(group);
    const std::string cap =
        word("general", "Select or name new") + " \"" + list + "\" " + word("general", "file");
    bool chosen = false;
    const int32_t result = runDialog(x, y, false, cap, chosen);
    bool ok = result == mrOk && !getFname().empty();
    if (ok && !allowOverwrite && !r_pick::OverwriteOK(x, y, getFname()))
        ok = false;
    if (ok && !(os && os->IsDirectoryWriteable(getPath()))) {
        r_base::errmsg("\"" + getPath() + "\" can not be written to");
        ok = false;
    }
    if (ok)
        recordChoice(group, false);
    dlg.reset();
    return ok;
}

bool Tpick::Save(const std::string& group, int32_t type) {
    return Save(-1, -1, type, group);
}
bool Tpick::Save(const TControl* control, const std::string& group, const TpickTypes& types) {
    const TPoint p = besideControl(control);
    return Save(p.x, p.y, types, group);
}
bool Tpick::Save(const std::string& group, const TpickTypes& types) {
    return Save(-1, -1, types, group);
}
bool Tpick::Save(int32_t type) {
    return Save(-1, -1, type, Tos::getEXT(type));
}
bool Tpick::Save(const TControl* control, int32_t type) {
    const TPoint p = besideControl(control);
    return Save(p.x, p.y, type, Tos::getEXT(type));
}
bool Tpick::Save(const TControl* control, const TpickTypes& types) {
    const TPoint p = besideControl(control);
    return Save(p.x, p.y, types, r_pick::extList(types));
}

bool Tpick::chooseDir(int32_t x, int32_t y, int32_t type, const std::string& group) {
    const TprocScope proc(*this, "Choosedir");
    log("choosedir a");
    std::string ext;
    if (type > 0) {
        option = pick_dir_withfiles;
        ext = Tos::getEXT(type);
        setext(ext);
        setBounds(0, 0, gp(662), gp(400));
    } else {
        option = pick_dir;
        // Just wide enough for the tree: doResize() gives it 320 plus a margin of 4 on either
        // side.
        setBounds(0, 0, gp(328), gp(400));
    }
    withPreview = false;
    typeList.clear();
    // A folder set earlier wins here; the group is asked only when there is none.
    if (fInitialDir.empty())
        (void)initialFromGroup(group);
    std::string cap = word("general", "Choose directory");
    if (type > 0) {
        cap = word("general", "Choose directory of \"XXX\" files");
        // The extension replaces the XXX in the translated text; a translation without it is shown
        // unchanged.
        const std::size_t at = cap.find("XXX");
        if (at != std::string::npos)
            cap.replace(at, 3, ext);
    }
    bool chosen = false;
    const int32_t result = runDialog(x, y, x != -1, cap, chosen);
    const bool ok = result == mrOk && !getPath().empty();
    if (ok) {
        recordChoice(group, true);
        if (recent2)
            recent2->add(getPath(), ext);
    }
    dlg.reset();
    if (chosen)
        setCaption("");
    log("choosedir f");
    return ok;
}

bool Tpick::chooseDir(const std::string& group, int32_t type) {
    return chooseDir(-1, -1, type, group);
}
bool Tpick::chooseDir(const std::string& group) {
    return chooseDir(-1, -1, 0, group);
}
bool Tpick::chooseDir(const TControl* control, int32_t type, const std::string& group) {
    const TPoint p = besideControl(control);
    return chooseDir(p.x, p.y, type, group);
}
bool Tpick::chooseDir(int32_t x, int32_t y, const std::string& group) {
    return chooseDir(x, y, 0, group);
}

// ---- clicks and edits

void Tpick::doClick(plat::TObject* sender) {
    // Loading a folder or a file can throw. The error is logged and ends here instead of leaving
    // the event handler.
    try {
        if (pickPath && sender == pickPath) {
            // The move comes from the path line, so the tree must be told to follow.
            first = true;
            setPath(pickPath->getPath());
        } else if (stv && sender == stv) {
            const std::string p = stv->path();
            // Clicking the folder already shown must not reload it, because setPath() would throw
            // the file selection away.
            if (!p.empty() && p != fpath)
                setPath(p);
        } else if (fileList && sender == fileList) {
            doFileClick();
        }
    } catch (const std::exception& e) {
        log("doClick failed: " + std::string(e.what()));
    }
}

void Tpick::doFileClick() {
    // The choice is rebuilt from the list on each click and not adjusted, so it cannot drift from
    // what is marked. Folders among the marked rows are left out.
    ffiles.clear();
    if (option == pick_open && multiselect) {
        for (const int32_t i : fileList->selection())
            if (!fileList->isFolder(i))
                ffiles.push_back(fileList->item(i).caption);
    } else {
        const int32_t i = fileList->itemIndex();
        // The current row alone is no proof of a choice, so the row must also be marked as
        // selected.
        if (i >= 0 && fileList->selected(i) && !fileList->isFolder(i)) {
            ffiles.push_back(fileList->item(i).caption);
            // Picking an existing file offers its name for saving. The edit's change handler then
            // looks for the row of that name.
            if (option == pick_save)
                saveedit->settext(ffiles.front());
        }
    }
    // An empty name tells the preview that there is no file to show.
    if (pp && withPreview)
        pp->setname(ffiles.empty() ? std::string() : getPath() + ffiles.front());
    if (tableList && withtable) {
        const TwaitCursor wait;
        tableList->clear();
        ftable.clear();
        if (!ffiles.empty()) {
            const std::string file = getPath() + ffiles.front();
            const int32_t t = fileType(file);
            // The branches below read sheet names for type 162 and GeoPackage layers for type 211;
            // other files get the single default row.
            if (t == 162 || t == 211) {
                plat::TStringList names;
                try {
                    if (t == 162)
                        r_ExcelLite::getSheets(file, names);
                    else
                        (void)r_gpkg::gpkgLayers(file, names);
                } catch (const std::exception& e) {
                    // A file that cannot be read is only logged. With no names gathered the table
                    // list stays empty and OK stays disabled.
                    log("tables of " + file + ": " + e.what());
                }
                for (int i = 0; i < names.count(); ++i)
                    tableList->add(names[i], i);
                if (tableList->count() > 0) {
                    // The first table is preselected, so one click on the file is enough for OK.
                    tableList->setItemIndex(0);
                    ftable = tableList->items()[0];
                }
            } else {
                tableList->add(word("data", "default table"), kDefaultTableId);
                tableList->setItemIndex(0);
            }
        }
        tableList->invalidate();
    }
    // Comes last because it looks at both the files and the selected table row.
    updateOk();
    invalidate();
}

void Tpick::doListDblClick(plat::TObject*) {
    if (!fileList)
        return;
    const int32_t i = fileList->itemIndex();
    if (fileList->isFolder(i)) {
        // The double click was made in the file list, so the tree has to follow.
        first = true;
        setPath(fileList->fullName(i));
    }
}

void Tpick::doTypeClick(plat::TObject*) {
    if (!typeBox)
        return;
    const int32_t code = typeBox->getItemId();
    if (code < 0)
        return;
    setext(Tos::getEXT(code));
    // Loads the same folder again so that doAddFolder() filters it by the new extension. The path
    // is kept in a copy because fpath is cleared first.
    const std::string keep = fpath;
    fpath.clear();
    setPath(keep);
}

void Tpick::doTableClick(plat::TObject*) {
    if (!tableList)
        return;
    const int32_t i = tableList->itemIndex();
    if (i < 0)
        return;
    if (tableList->getID(i) == kDefaultTableId)
        ftable.clear();
    else
        ftable = tableList->items()[i];
    updateOk();
}

void Tpick::doSaveEditChange(plat::TObject*) {
    const std::string typed = typedName();
    if (fileList && saveNameAllowed(typed)) {
        // The typed name is completed before the search: with "tif", typing "map" finds the listed
        // "map.tif". The row found shows that the file already exists.
        const std::string wanted = lower(withExtension(typed));
        int32_t match = -1;
        for (int32_t i = 0; i < fileList->count(); ++i)
            if (lower(fileList->item(i).caption) == wanted)
                match = i;
        // The selection is touched only when it really changes. doFileClick() writes the file name
        // back into the edit, and without this test the two could keep answering each other.
        if (match != fileList->itemIndex()) {
            if (match >= 0)
                fileList->setItemIndex(match);
            else
                fileList->clearSelection();
        }
    }
    updateOk();
}

// ---- splitter

void Tpick::doSplitDrag(plat::TObject*) {
    // The bar moves with the pointer, so its offset counts from where the bar is now; the press
    // and the release bring no offset of their own.
    if (!split->fdragging || split->fdx == 0)
        return;
    const int32_t nl = split->left() + split->fdx;
    // The limits are those the constructor applies to the stored position, so a bar dragged at the
    // same scale is accepted on the next start.
    if (nl > gp(150) && nl < gp(400))
        split->setLeft(nl);
}

void Tpick::doSplitDragged(plat::TObject*) {
    splitDragging_ = false;
    // doResize() places everything by xdivide, so the bar's position must be taken over before the
    // layout runs.
    xdivide = split->left();
    doResize(this);
    if (TQVini* ini = settingsFile())
        ini->writeInteger("settings", "picker divider", xdivide);
    invalidate();
}

// ---- new folders

void Tpick::doNewDir(plat::TObject*) {
    // The new folder goes into the one selected in the tree; the picker's own folder is used only
    // when the tree has none.
    std::string base = stv ? stv->path() : std::string();
    if (base.empty())
        base = getPath();
    if (base.empty())
        return;
    const std::string stem = word("general", "new sub-directory");
    std::string folder = stem;
    std::error_code ec;
    // Tries the plain name, then the same name with " 1", " 2" and so on until one is free. The
    // limit keeps the loop from running on without end.
    for (int32_t n = 1; std::filesystem::exists(base + folder, ec) && n < 100000; ++n)
        folder = stem + " " + std::to_string(n);
    if (!std::filesystem::create_directory(base + folder, ec)) {
        r_base::errmsg("\"" + base + folder + "\" can not be made");
        return;
    }
    // The closing slash matters: doRefreshPath() compares this string with the paths of the tree
    // nodes and cuts one character off to get the name.
    newpath = base + folder + "/";
    editing = true;
    // The parent node is read again now, so that doRefreshPath() can find the new folder among the
    // nodes.
    if (stv && stv->selected())
        stv->refreshNode(stv->selected());
    if (os)
        (void)os->delay(50, {this, &Tpick::doRefreshPath}, this);
    else
        doRefreshPath(this);
}

void Tpick::doRefreshPath(plat::TObject*) {
    first = true;
    setPath(newpath);
    TTreeNode* found = nullptr;
    if (stv) {
        // The slash is cut off first, as nameOf() would return nothing for "/data/new/"; without
        // it the result is "new".
        const std::string folder = nameOf(newpath.substr(0, newpath.size() - 1));
        for (TTreeNode* n : stv->allNodes())
            if (n->text() == folder && stv->pathOf(n) == newpath)
                found = n;
    }
    if (!found) {
        editing = false;
        return;
    }
    parentNode = found->parent();
    // Must be in place before the edit starts, or the new name would go unchecked.
    stv->onEdited = {this, &Tpick::doEdited};
    if (!stv->editText(found))
        editing = false;
}

void Tpick::doEdited(plat::TObject*, TTreeNode* node, std::string& text) {
    // The tree renames the folder after this; a name that would leave the parent folder is
    // refused here so that the old name stays.
    if (!saveNameAllowed(text) && node)
        text = node->text();
    // Reading the path is postponed because the tree does the renaming only after this handler
    // returns.
    if (os)
        (void)os->delay(100, {this, &Tpick::doPostEdited}, this);
}

void Tpick::doPostEdited(plat::TObject*) {
    if (stv) {
        const std::string p = stv->path();
        if (!p.empty()) {
            // The tree is already on the renamed folder and only the file list has to follow.
            first = false;
            setPath(p);
        }
    }
    invalidate();
    editing = false;
}

// ---- the wide form and the pointer

void Tpick::mouseMove(TShiftState shift, int32_t x, int32_t y) {
    TQVcontrol::mouseMove(shift, x, y);
    const int32_t was = hit;
    hit = extraBox.contains({x, y}) ? 1 : 0;
    setCursor(hit ? crHandPoint : crDefault);
    // The hint changes only when the pointer enters or leaves the box, not on each movement inside
    // it.
    if (hit != was) {
        setHint(hit ? (withExtrawidth ? "narrower" : "wider") : std::string());
        setShowHint(hit != 0);
    }
}

void Tpick::mouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    TQVcontrol::mouseDown(button, shift, x, y);
    if (button == TMouseButton::mbRight) {
        pasteFileName();
        return;
    }
    if (button == TMouseButton::mbLeft && extraBox.contains({x, y}))
        toggleWide();
}

void Tpick::toggleWide() {
    // Flipped before anything else, since the sign of delta and the list width in doResize() both
    // depend on the new state.
    withExtrawidth = !withExtrawidth;
    const int32_t delta = withExtrawidth ? extrawidth : -extrawidth;
    setWidth(width() + delta);
    doResize(this);
    if (fileList && fileList->columns().size() > 3) {
        auto& cols = fileList->columns();
        // The same rule as in setPath(), applied again because the list has a new width.
        cols[0].width = std::max(fileList->width() - cols[3].width - 104, 40);
        fileList->invalidate();
    }
    if (dlg)
        dlg->reSize();
    if (fileList)
        doFileClick();
    if (TQVini* ini = settingsFile()) {
        ini->writestring("settings", "show picker wide", withExtrawidth ? "yes" : "no");
        ini->writeInteger("settings", "picker extra width", extrawidth);
    }
    invalidate();
    if (dlg)
        dlg->invalidate();
    if (pp)
        pp->invalidate();
}

void Tpick::pasteFileName() {
    if (!hasApplication())
        return;
    // Copied paths often bring a line end or blanks with them, which would make the file test
    // fail.
    const std::string text = Tos::Trim(application().clipboard().asText());
    // A plain folder run has no file list in which a name could be looked up.
    if (text.empty() || option == pick_dir)
        return;
    if (text.find('/') == std::string::npos) {
        // A bare name is looked up among the listed files of the current folder, ignoring case.
        scrollTo(text);
        return;
    }
    // A path that is no existing file is ignored without a message, and the picker stays where it
    // is.
    if (!isFile(text))
        return;
    first = true;
    setPath(folderOf(text));
    // Works only after setPath(), because the search runs over the files now listed.
    scrollTo(nameOf(text));
}

void Tpick::scrollTo(const std::string& fileName) {
    if (!fileList)
        return;
    int32_t match = -1;
    for (int32_t i = 0; i < fileList->count(); ++i)
        if (Tos::StrEqual(fileList->item(i).caption, fileName))
            match = i;
    if (match < 0)
        return;
    fileList->setItemIndex(match);
    // Treated as a click, so that the file also reaches ffiles, the preview, the tables and the OK
    // button.
    doClick(fileList);
    // Leaves one row visible above the match: row 5 scrolls the list to row 4, and row 0 stays at
    // the top.
    fileList->setTopIndex(std::max(match - 1, 0));
}

// ---- layout and painting

void Tpick::doResize(plat::TObject*) {
    const int32_t lm = gp(4);
    const int32_t top = gp(40);
    const int32_t bottom = gp(8);
    const int32_t treeW = option == pick_dir ? gp(320) : xdivide - gp(4);
    // Nothing can be laid out before doPreShow() has made the tree; earlier resizes end here.
    if (!stv)
        return;
    const int32_t treeH = std::max(height() - top - bottom, 20);
    stv->setBounds(lm, top, treeW, treeH);
    split->setBounds(xdivide, top, gp(4), treeH);
    split->setVisible(option != pick_dir);
    newBut->setBounds(lm, top - gp(20), newBut->width(), gp(18));
    int32_t listW = gp(650) - xdivide + (withExtrawidth ? extrawidth : 0);
    // Tree, bar and list join without gaps. At scale 1 with xdivide 250 the tree spans 4 to 250,
    // the bar 250 to 254 and the list starts at 254; its width of 650 - 250 = 400 ends it at 654.
    const int32_t listLeft = lm + treeW + gp(4);
    int32_t listTop = top;
    if (option != pick_dir) {
        // The lists are made on the first layout only, when the mode and types are known. Later
        // calls just move them.
        if (!fileList) {
            if (!typeList.empty()) {
                typeBox = new TlistBox(this);
                typeBox->setParent(this);
                for (const auto& [text, code] : typeList)
                    typeBox->add(text, code);
                typeBox->setItemIndex(0);
                // The filter is narrowed to the first type to match the preselected row, before
                // setPath() loads any files.
                setext(Tos::getEXT(typeList.front().second));
                typeBox->setBounds(listLeft, top, listW, typeBox->getNheight());
                typeBox->onClick = {this, &Tpick::doTypeClick};
            }
            fileList = new TShellListView(this);
            fileList->setParent(this);
            fileList->onFilter = {this, &Tpick::doAddFolder};
            fileList->onSelectItem = {this, &Tpick::doClick};
            fileList->onDblClick = {this, &Tpick::doListDblClick};
            if (option == pick_dir_withfiles) {
                // In this mode the files only show what a folder holds; the choice is the folder,
                // so the list takes no clicks.
                fileList->setEnabled(false);
                fileList->setColor(14474460);
                fileList->font().setColor(8421504);
            }
            // Room between the type list and the file list for the "n files found" line.
            const int32_t shift = typeBox ? typeBox->height() + gp(20) : 0;
            fileList->setBounds(listLeft, top + shift, listW, treeH - shift);
        } else {
            fileList->setBounds(listLeft, fileList->top(), listW, fileList->height());
        }
        listTop = fileList->top();
        if (typeBox)
            typeBox->setBounds(listLeft, top, listW, typeBox->height());
    }
    if (option == pick_open) {
        if (pickPath)
            pickPath->setBounds(gp(4), gp(4), width(), gp(12));
    } else if (pickPath) {
        // Only opening uses the path line. The pointer is cleared because setPath() and doClick()
        // test it before use.
        delete pickPath;
        pickPath = nullptr;
    }
    const int32_t listRight = listLeft + listW;
    if (option == pick_save) {
        saveedit->setBounds(listRight - gp(200), gp(2), gp(200), gp(20));
        saveedit->setVisible(true);
    } else {
        saveedit->setVisible(false);
    }
    const int32_t rx = listRight + gp(4);
    if (withPreview) {
        if (!pp) {
            pp = new TpickPreview(this);
            pp->setParent(this);
        }
        // The height is reduced by the list's offset, so the preview ends level with the tree.
        pp->setBounds(rx, listTop, std::max(width() - rx, 1), treeH - (listTop - top));
        pp->setVisible(true);
    } else if (pp) {
        pp->setVisible(false);
    }
    if (withtable) {
        if (!tableList) {
            tableList = new TlistBox(this);
            tableList->setParent(this);
            tableList->onClick = {this, &Tpick::doTableClick};
        }
        tableList->setBounds(rx, top, std::max(width() - gp(4) - rx, 1), treeH);
        tableList->setVisible(true);
    } else if (tableList) {
        tableList->setVisible(false);
    }
    // Controls created above may lie over the bar, which must stay on top to be grabbed.
    split->bringToFront();
    // A square of 12 just above the right end of the list. paint() draws the arrow in it, and the
    // mouse methods test the same rectangle.
    extraBox = TRect{width() - gp(16), listTop - gp(16), width() - gp(4), listTop - gp(4)};
}

void Tpick::paint() {
    Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(dlgColour);
    c.fillRect(clientRect());
    c.font().setName(os ? os->fontname() : std::string("Arial"));
    c.font().setSize(os ? os->fontsize() : 8);
    c.font().setStyle({});
    // The background is filled with a solid brush first; from here the text is drawn without a box
    // behind it.
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    if (option == pick_dir || option == pick_dir_withfiles) {
        c.font().setColor(0xFF0000);
        if (fontman)
            fontman->TopTextOut(c, gp(4), gp(6),
                                word("general", "current directory") + ": " + getPath());
    }
    // A plain folder run has no file list and is finished here.
    if (!fileList || !fontman)
        return;
    c.font().setColor(0);
    const int32_t n = listedCount();
    std::string count;
    if (!fextstr.empty()) {
        // Takes off the outer commas that setext() added: ",tif,bmp," is shown as "tif,bmp".
        const std::string l = fextstr.substr(1, fextstr.size() - 2);
        if (n == 0)
            count = "no \"" + l + "\" files found";
        else if (n == 1)
            count = "1 \"" + l + "\" file found";
        else
            count = std::to_string(n) + " \"" + l + "\" files found";
    } else {
        count = std::to_string(n) + " files found";
    }
    fontman->CaptionT(c, fileList, count);
    if (tableList && withtable) {
        // A workbook or GeoPackage without tables cannot be opened: the caption says why OK
        // stays disabled.
        const bool none = !ffiles.empty() && tableList->count() == 0;
        fontman->CaptionT(c, tableList,
                          none ? word("data", "no tables found") : word("data", "tables"));
    }
    c.font().setColor(0xFF0000);
    if (typeBox && (option == pick_open || option == pick_save))
        fontman->CaptionT(c, typeBox, word("general", "file type"));
    if (option == pick_save && saveedit) {
        const std::string label = word("general", "filename") + ": ";
        const int32_t right = saveedit->left() - gp(4);
        // The folder gets the space between the left edge and the edit, less the label, and is
        // shortened to fit. The minimum of 20 keeps the width positive in a narrow window.
        const int32_t room = std::max(right - gp(8) - c.textWidth(label), 20);
        const std::string shown = label + Tos::shortenedFilename(c, room, getPath());
        const int32_t w = c.textWidth(shown);
        fontman->VCentredText(c, right - w, saveedit->top(), saveedit->top() + saveedit->height(),
                              shown);
    }
    // The arrow is drawn in a fixed font, so the name is put back afterwards for later drawing on
    // the same canvas.
    const std::string keep = c.font().name();
    c.font().setName("Arial");
    c.font().setColor(0xFF0000);
    const std::string arrow = withExtrawidth ? "\u25C4" : "\u25BA";
    fontman->VCentredText(c, extraBox.left, extraBox.top + gp(6), arrow);
    c.font().setName(keep);
}

namespace r_pick {

// The extensions follow the order of the type codes, whatever order the caller set them in.
std::string extList(const TpickTypes& types) {
    std::string list;
    for (int32_t code = 0; code < 256; ++code) {
        if (!types.test(static_cast<std::size_t>(code)))
            continue;
        if (!list.empty())
            list += ",";
        list += Tos::getEXT(code);
    }
    return list;
}

std::string extStr(const TpickTypes& types) {
    std::string list = extList(types);
    // Only a single extension becomes a pattern such as "*.tif"; a list with commas is returned
    // unchanged.
    if (list.find(',') == std::string::npos)
        list = "*." + list;
    return list;
}

bool OverwriteOK(int32_t x, int32_t y, const std::string& file) {
    TQVini* ini = settingsFile();
    if (ini && ini->readString("settings", "allow overwrite", "no") == "yes")
        return true;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return true;
    // Lets waiting events, such as repaints, be handled before the question appears.
    if (hasApplication())
        application().processMessages();
    return AreYouSure(x, y, "\"" + file + "\" already exists. Overwrite?");
}

} // namespace r_pick

} // namespace qv

namespace qv {

// Runs a picker that lives only for this call, with the main form as owner when there is one.
// Codes outside 0 to 255 are skipped, and an empty string means that nothing was chosen.
std::string Tpick::fileAt(int32_t x, int32_t y, bool save, const std::vector<int32_t>& types,
                          const std::string& group) {
    Tpick picker;
    TpickTypes set;
    for (const int32_t t : types)
        if (t >= 0 && t < 256)
            set.set(static_cast<std::size_t>(t));
    const bool ok = save ? picker.Save(x, y, set, group) : picker.Open(x, y, set, group);
    // The name is copied out while the picker still exists, since getFname() reads its edit and
    // its file list.
    return ok ? picker.getFname() : std::string();
}

} // namespace qv

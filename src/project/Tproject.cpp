/*
 * Holds the open project and moves it between memory and disk. setUp() builds the layers, the live
 * layer, the page furniture and the view history and wires them together; clear() returns them to
 * the user's defaults, and LoadFromFile() runs it before reading anything. Opening, starting anew,
 * going back and following a link all end in the longest LoadFromFile(). Saving goes through
 * saveAs(), which guards the target, keeps the earlier file and then writes the project and the
 * edited layer files. The working state lives in current.geo in the instance folder, written by
 * the destructor and picked up again by the constructor when the start choice is "last".
 */
#include "project/Tproject.h"

#include "project/r_project.h"

#include "coords/r_coords.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "objects/TgobArray.h"
#include "page/Tfurniture.h"
#include "page/TtokenMan.h"
#include "platform/base/Utf8.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Folders.h"
#include "platform/sys/Report.h"
#include "platform/ui/Application.h"
#include "project/TclickChoice.h"
#include "project/Tlayer.h"
#include "project/TlayerFile.h"
#include "project/Tlayers.h"
#include "project/Tlivelayer.h"
#include "project/TmapCore.h"
#include "project/Trecent.h"
#include "project/TstyleChoice.h"
#include "project/r_layers.h"
#include "storage/Tcolumns.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "ukdata/TprojectionBase.h"
#include "view/TbackUpLive.h"
#include "view/TviewHistory.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

Tproject* project = nullptr;
// When not empty, this takes the place of the "start project" preference in the constructor.
std::string startUpProject;

namespace fs = std::filesystem;

namespace {

bool exists(const std::string& name) {
    return r_project::isFile(name);
}

// The error code overload keeps a failure from throwing; a file that is not there is no error, so
// callers need not test first.
void removeFile(const std::string& name) {
    std::error_code ec;
    fs::remove(name, ec);
}

// "YYYY-MM-DD HH-MM-SS pin name.geo" and its "... name.livelayer", the names makeBackUp gives.
bool isBackupName(const std::string& name) {
    static const char pattern[] = "dddd-dd-dd dd-dd-dd ";
    // The array holds the 20 characters of the stamp and a terminating zero, so names under 26
    // characters are refused and the stamp loop below can index freely.
    if (name.size() < sizeof pattern + 5)
        return false;
    for (std::size_t i = 0; i + 1 < sizeof pattern; ++i) {
        const char c = name[i];
        if (pattern[i] == 'd' ? (c < '0' || c > '9') : c != pattern[i])
            return false;
    }
    std::size_t i = sizeof pattern - 1;
    // The pin may be negative, so one minus sign is let through before its digits.
    if (name[i] == '-')
        ++i;
    const std::size_t digits = i;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9')
        ++i;
    if (i == digits || i >= name.size() || name[i] != ' ')
        return false;
    // Demands at least one character between the blank after the pin and the extension: after the
    // stamp, "7 a.geo" passes and "7 .geo" does not.
    for (const std::string ext : {".geo", ".livelayer"})
        if (name.size() > i + ext.size() + 1 &&
            plat::asciiLower(name.substr(name.size() - ext.size())) == ext)
            return true;
    return false;
}

} // namespace

// A scratch project is only set up: it reads no start project, and the destructor neither saves it
// nor writes its preferences.
Tproject::Tproject(Tview* view, TmicroStyle* systemStyles_, Tscratch)
    : scratch(true), fview(view), systemStyles(systemStyles_) {
    setUp();
}

// The order matters: the live layer is given a plain pointer to the layers, and clear() at the end
// uses the layers without a test, so they must exist by then.
void Tproject::setUp() {
    projectVersion = 5;
    if (!projection)
        projection = new TprojectionBase();
    layers = std::make_unique<Tlayers>();
    live = std::make_unique<Tlivelayer>(scratch);
    live->layers = layers.get();
    live->LoadAsLive("", "", nullptr);
    live->view = fview;
    layers->onOpenProject = {this, &Tproject::doOpenProject};
    layers->livelayer = live.get();
    layers->systemStyles = systemStyles;
    readCopyrightDefaults();
    furniture = std::make_unique<Tfurniture>();
    furniture->systemMs = systemStyles;
    furniture->projectView = fview;
    furniture->onDrawMap = {this, &Tproject::doDrawMap};
    viewHistory = std::make_unique<TviewHistory>();
    clear();
}

Tproject::Tproject(Tview* view, TmicroStyle* systemStyles_)
    : fview(view), systemStyles(systemStyles_) {
    log("Tproject create");
    setUp();
    TQVini& s = r_base::settings();
    std::string choice = startUpProject;
    if (choice.empty())
        choice = s.readString("preferences", "start project", "none");
    layers->saveAsLayer = s.readString("preferences", "save live as layer", "yes") == "yes";
    defaultx = 100000;
    defaulty = 100000;
    defaultscale = 10000;

    // Three kinds of choice: "none" starts an empty project, "last" resumes the previous session,
    // and anything else is taken as a file name.
    if (choice == "none") {
        removeFile(r_project::instanceFolder() + "live.dra");
        live->LoadAsLive("", "", nullptr);
        attachLiveChange(true);
        OpenNew();
    } else if (choice != "last") {
        if (exists(choice)) {
            const int32_t type = os ? os->getFileType(choice) : 0;
            if (type == 1) {
                OpenNew();
                // A file of type 1 is added as a layer to a new project, and the default centre
                // becomes the middle of its bounds: 200 and 600 give 400.
                const int32_t i = layers->add(choice);
                if (Tlayer* l = layers->getLayer(i)) {
                    defaultx = (l->fx1 + l->fx2) / 2;
                    defaulty = (l->fy1 + l->fy2) / 2;
                    defaultscale = 0;
                }
            } else if (type == 17) {
                Open(choice);
            }
            // The map page draws the project's first view once it is shown; a later redraw of
            // its own would draw a large drawing whole a second time.
        }
    } else {
        const std::string last = s.readString("settings", "last project", "New project");
        const std::string current = r_project::instanceFolder() + "current.geo";
        // The working copy left by the last session is preferred over the project's own file, as
        // it may hold work never saved there.
        if (exists(current))
            LoadFromFile(current);
        else if (exists(last))
            LoadFromFile(last);
        // Set after the load, which has put current.geo here. saveAs() compares its target with
        // this name to decide whether the earlier file needs keeping.
        if (last != "New project" && exists(last))
            originalFileName = last;
    }
    log("Tproject created");
}

Tproject::~Tproject() {
    log("Tproject destroy");
    // An exception leaving a destructor would end the program, so a failed save is only logged.
    try {
        if (!readOnly && !scratch)
            (void)saveAs(r_project::instanceFolder() + "current.geo");
        if (!scratch)
            r_base::settings().writestring("preferences", "save live as layer",
                                           layers && layers->saveAsLayer ? "yes" : "no");
    } catch (const std::exception& e) {
        log(std::string("Tproject destroy: ") + e.what());
    }
    // The token manager holds a plain pointer to this project's tokens; it is cleared only if it
    // still points at them and not at another project's.
    if (tokenman && tokenman->projectTokens == &tokens)
        tokenman->projectTokens = nullptr;
    // The layers and the live layer point at each other. This link is cut before the live layer
    // goes, and the live layer goes before the layers it points to.
    if (layers)
        layers->livelayer = nullptr;
    viewHistory.reset();
    live.reset();
    furniture.reset();
    layers.reset();
}

// Null until LoadStyles() has loaded a set, and again after clear().
TmicroStyle* Tproject::projectStyles() const {
    return layers ? layers->projectStyles.get() : nullptr;
}

void Tproject::readCopyrightDefaults() {
    const TQVini& s = r_base::settings();
    layers->copyrightmessages = s.readString("preferences", "copyright messages", "");
    layers->copyrightFont =
        s.readString("preferences", "copyright font",
                     os && !os->ffontname.empty() ? os->ffontname : std::string("Arial"));
    double size = r_layers::readNumber(s, "preferences", "copyright font size", 2.7);
    // Written as a negated range test so that NaN, which fails every comparison, also falls back
    // to 2.7.
    if (!(size > 0 && size < 1000))
        size = 2.7;
    layers->copyrightFontSizeMM = size;
}

// Links edits of the live objects to the changed mark of the application. clear() switches it off
// around its work so that emptying the project does not count as an edit.
void Tproject::attachLiveChange(bool on) {
    if (!live || !live->fg)
        return;
    if (on && os)
        live->fg->onChanged = {os, &Tos::setChanged};
    else
        live->fg->onChanged = nullptr;
}

void Tproject::tell(const std::string& text) {
    log(text);
    if (!os || !plat::ui::hasApplication()) {
        plat::report(plat::ReportKind::Warning, text);
        return;
    }
    notices.push_back(text);
    // Only the first notice of a burst starts the timer; those that follow within the delay are
    // shown by the same doTell().
    if (notices.size() == 1)
        (void)os->delay(10, {this, &Tproject::doTell});
}

void Tproject::doTell(plat::TObject*) {
    std::vector<std::string> told;
    // The list is emptied before anything is shown, so a notice that arrives meanwhile is again
    // the first and starts its own timer.
    told.swap(notices);
    for (const std::string& text : told)
        plat::report(plat::ReportKind::Warning, text);
}

// Leaves pin, originalFileName and projectStack alone; callers that need those changed do it
// themselves. fname is emptied, so it must be set after a load and not before.
void Tproject::clear() {
    projectVersion = 5;
    unreadLiveFile.clear();
    liveFileRead.clear();
    liveLayout.reset();
    attachLiveChange(false);
    if (live && live->fg) {
        live->fg->clearObjects();
        live->fg->columns().clear();
        // The default fields live in the column settings file, where the Resources tab
        // edits them.
        Trecent::getDefaultAttributes(r_File::obtainRecent().dataSettings(), "live",
                                      live->fieldOptions, live->fg->columns());
        live->fg->setChanged(false);
    }
    layers->clear();
    if (bul)
        bul->clear();
    layers->projectStyles.reset();
    shortcuts.clear();
    tokens.clear();
    readCopyrightDefaults();
    gaz.clear();
    fname.clear();
    projType = 0;
    // The code is worked out in a local and taken over only when projCode() succeeds; otherwise
    // the layers keep the code they have.
    int32_t epsg = layers->epsgCode;
    if (projCode(r_base::settings().readString("preferences", "projection",
                                               "Great Britain National Grid"),
                 projType, epsg))
        layers->epsgCode = epsg;
    if (projection)
        projection->setSystem(projType, layers->epsgCode);
    cleanScreen = false;
    if (live && live->styleChoice)
        live->styleChoice->inLegend = true;
    attachLiveChange(true);
    if (live)
        live->defaultOptions();
    if (viewHistory)
        viewHistory->clear();
    readOnly = false;
}

void Tproject::OpenNew(const std::string& basemapName) {
    r_base::clearChanged();
    clear();
    // clear() does not touch the pin, so it carries through the second clear() inside
    // LoadFromFile().
    pin = r_project::newPin();
    const std::string inst = r_project::instanceFolder();
    removeFile(inst + "current.geo");
    removeFile(inst + "current.livelayer");
    removeFile(inst + "current.styles");
    const std::string templ = r_project::configFolder() + "default.template";
    // The template is written once, when it is absent, so a user's own version is kept. Without a
    // printer the page is 210 by 297 mm, and the 12 mm margin on each side leaves a map frame of
    // 186 by 273 mm.
    if (!exists(templ)) {
        const double w = print ? print->getpaperwidth() : 210;
        const double h = print ? print->getpaperheight() : 297;
        std::string t = "[page]\r\npaper width=" + Tos::DoubleToStrUK(w) +
                        "\r\npaper height=" + Tos::DoubleToStrUK(h) +
                        "\r\n\r\n[furniture-1]\r\nparent=0\r\nid=1\r\nleft mm=12\r\ntop mm=12\r\n"
                        "width mm=" +
                        Tos::DoubleToStrUK(w - 24) + "\r\nheight mm=" + Tos::DoubleToStrUK(h - 24) +
                        "\r\nmargin mm=3.000000\r\nline width=0.200000\r\nline colour=-1\r\n"
                        "panel colour=16777215\r\npanel opacity=100\r\nedges=30\r\n"
                        "anchor=top left,top right,bottom left,bottom right\r\ntype=map\r\n"
                        "scale=10000.000000\r\ncentre x=100000.000000\r\ncentre y=100000.000000\r\n"
                        "show preview=yes\r\ncollar type=4\r\nouter collar=5\r\n\r\n";
        if (!os || !os->WriteTextFile(templ, t))
            log("could not write " + templ);
    }
    const std::string current = inst + "current.geo";
    if (os) {
        if (!os->copyfile(templ, current))
            log("could not copy " + templ);
        if (!os->copyfile(r_project::configFolder() + "styles.ini", inst + "current.styles"))
            log("could not copy styles.ini");
    }
    if (!basemapName.empty()) {
        // The basemap goes into the working copy, not into the template, so it affects this
        // project alone.
        TQVini ini(current);
        if (ini.readError.empty()) {
            ini.writestring("Map", "basemap", basemapName);
            (void)ini.save();
        }
    }
    LoadFromFile(current, true, -1, -1, -1);
    readCopyrightDefaults();
}

bool Tproject::Open(const std::string& name) {
    // A relative name is made whole at once: "<root>" in the file means its folder, and a later
    // change of the working folder must not move the project.
    const std::string fileName = r_project::absolutePath(name);
    // Check before clearing: a name that cannot be read leaves the open project as it was.
    std::ifstream probe(fileName, std::ios::binary);
    if (fileName.empty() || !exists(fileName) || !probe) {
        log("cannot open project " + fileName);
        return false;
    }
    probe.close();
    // Loading clears fname, so the name is set afterwards. The result tells only that the file
    // could be read: an error while parsing is logged in LoadFromFile().
    LoadFromFile(fileName);
    fname = fileName;
    return true;
}

void Tproject::LoadFromFile(const std::string& fileName) {
    LoadFromFile(fileName, false, -1, -1, -1);
}

// An empty name makes LoadFromFile() go back along projectStack instead of opening a given file.
void Tproject::reloadLast() {
    LoadFromFile("", false, -1, -1, -1);
}

// Clears the project before it looks at the file, so an early return leaves an empty project;
// Open() tests the name beforehand for that reason. A start value of -1 is what callers pass when
// they have none to give.
void Tproject::LoadFromFile(const std::string& name, bool isNew, double startx, double starty,
                            double startscale) {
    const std::string fileName = r_project::absolutePath(name);
    if (os)
        os->setproc("Project.Loadfromfile a");
    clear();
    std::string opened = fileName;
    std::string temp;
    std::unique_ptr<TQVini> ini;
    if (!fileName.empty()) {
        if (!exists(fileName))
            return;
        temp = os ? os->tempfilename("geo") : std::string();
        // A working copy, removed once read: it need not reach the disk.
        if (temp.empty() || !os->copyfile(fileName, temp, false)) {
            log("could not copy " + fileName + " to a temporary file");
            removeFile(temp);
            return;
        }
        ini = std::make_unique<TQVini>(temp, true);
        // "<root>" stands for the folder of the file the user opened, not the copy's.
        ini->setname(fileName);
    } else {
        // The top entry is dropped first, then those whose file is gone. With A, B and C on the
        // stack and B deleted, C and B are removed and A is opened; A stays on the stack.
        if (projectStack.count() > 0)
            projectStack.remove(projectStack.count() - 1);
        while (projectStack.count() > 0 && !exists(projectStack[projectStack.count() - 1]))
            projectStack.remove(projectStack.count() - 1);
        if (projectStack.count() == 0)
            return;
        opened = projectStack[projectStack.count() - 1];
        ini = std::make_unique<TQVini>(opened, true);
        ini->setname(opened);
    }
    originalFileName = opened;
    if (os)
        os->setproc("Project.Loadfromfile b");
    try {
        readProject(*ini, opened, isNew, !fileName.empty(), startx, starty, startscale);
    } catch (const std::exception& e) {
        // A failed read keeps whatever was loaded so far, and the steps below still run, so the
        // temporary file is removed in this case too.
        log("Project.Loadfromfile failed: " + std::string(e.what()));
    }
    const bool v5 = projectVersion >= 5;
    // Layers left for later are loaded from these same settings, so the object is kept in
    // delayedIni until doDelayed() has used it.
    if (layers->delayed.count() > 0) {
        delayedIni = std::move(ini);
        // A kept settings object must never write: it holds the name of the opened file.
        delayedIni->changed = false;
        if (v5 && os)
            os->delay(1000, {this, &Tproject::doDelayed});
    } else if (ini) {
        ini->changed = false;
        ini.reset();
    }
    if (!temp.empty())
        removeFile(temp);
    layers->updateIsLL();
    initialized = true;
    loadTickCount = plat::tickCount();
}

// Loads the layers that LoadFromFile() put off. Each entry pairs a text for loadfiles() with its
// layer; the list is emptied before the settings are released, so a further call finds nothing to
// load.
void Tproject::doDelayed(plat::TObject* /*sender*/) {
    if (delayedIni && layers->delayed.count() > 0) {
        for (int i = 0; i < layers->delayed.count(); ++i)
            if (auto* layer = dynamic_cast<Tlayer*>(layers->delayed.objects(i)))
                (void)layer->loadfiles(layers->delayed[i], *delayedIni);
        layers->delayed.clear();
    }
    if (delayedIni)
        delayedIni->changed = false;
    delayedIni.reset();
}

void Tproject::LoadStyles(const std::string& fileName) {
    const std::string current = r_project::instanceFolder() + "current.styles";
    // The styles of the previous project are removed from the instance folder, unless they are the
    // very file about to be loaded. This happens even when the name is empty or the file is
    // missing.
    if (fileName != current && !scratch)
        removeFile(current);
    if (fileName.empty() || !exists(fileName))
        return;
    if (!layers->projectStyles)
        layers->projectStyles = std::make_unique<TmicroStyle>();
    TmicroLibrary& lib = *layers->projectStyles->microLibrary;
    if (!lib.loadfromfile(fileName))
        log("style set not read: " + fileName + " " + lib.loadError);
    // With both names blank and the changed mark off, the set no longer points at the file it came
    // from and loading it does not count as an edit.
    lib.fname.clear();
    layers->projectStyles->fname.clear();
    lib.changed = false;
}

// Looks only at the top of the file: after "[Project]" lines it reads up to the first empty line
// or other section heading. The line must match exactly, so "read only = yes" with blanks does not
// count.
bool Tproject::isreadOnly(const std::string& fileName) const {
    const std::string text = os ? os->ReadTextFile(fileName) : std::string();
    std::size_t at = 0;
    bool found = false;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        at = end + 1;
        if (line == "[Project]")
            continue;
        if (line.empty() || line.front() == '[')
            break;
        if (line == "read only=yes")
            found = true;
    }
    return found;
}

void Tproject::makeBackUp(const std::string& fileName) {
    const std::string dir = r_project::configFolder() + "project backups/";
    std::error_code ec;
    fs::create_directories(dir, ec);
    const std::string own = os ? os->ExtractFileName(fileName) : fileName;
    // The working copy is rewritten at every close and is no user file, so it gets no backup.
    if (own == "current.geo")
        return;
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0)
        return;
    struct tm tmv {};
    // The stamp is the local time at which the project was last written, not the present time, so
    // it tells which state the backup holds. The pin after it keeps apart projects that share a
    // file name.
    const time_t written = st.st_mtime;
    localtime_r(&written, &tmv);
    char stamp[64];
    if (std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H-%M-%S", &tmv) == 0)
        return;
    const std::string prefix = dir + stamp + " " + std::to_string(pin) + " ";
    // The live objects go with the project file, under the same stamp: a backup of one without
    // the other would bring back a project without its objects.
    const std::string liveFile = r_project::liveFileOf(fileName);
    std::vector<std::pair<std::string, std::string>> copies{{fileName, prefix + own}};
    if (exists(liveFile))
        copies.emplace_back(liveFile, prefix + (os ? os->ExtractFileName(liveFile) : liveFile));
    for (const auto& [from, target] : copies) {
        if (!os || !os->copyfile(from, target)) {
            log("backup not made: " + target);
        } else {
            // The copy's time is when the backup was made, never the time it kept from its
            // source.
            ::utimensat(AT_FDCWD, target.c_str(), nullptr, 0);
        }
    }
    // Backups made more than 30 days ago go: judged by the birth time where the file system
    // keeps one, else by the time the copy was made; only files named as backups are touched.
    const time_t now = ::time(nullptr);
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file(ec) || !isBackupName(name))
            continue;
        const std::string path = entry.path().string();
        struct statx sx {};
        time_t made = 0;
        if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &sx) !=
            0)
            continue;
        // The earlier of the two times counts: a backup born 31 days ago but touched yesterday is
        // 31 days old and goes. The birth time is used only if the mask says the file system
        // supplied it.
        made = static_cast<time_t>(sx.stx_mtime.tv_sec);
        if ((sx.stx_mask & STATX_BTIME) != 0)
            made = std::min(made, static_cast<time_t>(sx.stx_btime.tv_sec));
        if (static_cast<double>(now - made) > 30.0 * 86400.0)
            removeFile(path);
    }
}

// The order protects existing files: the target must be a project and not marked read only, then
// its earlier state is kept, and only then is it written. originalFileName and the layer files
// follow only after a successful write.
bool Tproject::saveAs(const std::string& fileName) {
    log("Project.saveAs " + fileName);
    if (!live)
        return false;
    std::string target = fileName;
    if (target.empty())
        target = r_project::configFolder() + "empty.geo";
    if (!r_project::isProjectFile(target)) {
        plat::report(plat::ReportKind::Error, "The project was not saved: " + target +
                                                  " holds something other than a project.");
        return false;
    }
    if (exists(target) && isreadOnly(target)) {
        plat::report(plat::ReportKind::Info,
                     "This file has been marked as read only and cannot be saved to.");
        return false;
    }
    // Only a save over the file the project came from makes a backup; saving under another name
    // does not.
    if (projectVersion >= 5 && target == originalFileName && exists(target) && !scratch)
        makeBackUp(target);
    if (projectVersion < 5 && !scratch && target == originalFileName && exists(target) &&
        r_project::sectionsOf(TQVini(target, true)).version < 5) {
        // An older original is never lost: it keeps its own name with the version, or the next
        // free one when that is taken.
        const std::string stem = target.substr(0, target.size() >= 4 ? target.size() - 4 : 0) +
                                 "_QV" + std::to_string(projectVersion);
        bool moved = false;
        // For version 4, "map.geo" moves to "map_QV4.geo", or to "map_QV4_2.geo" when that name is
        // taken.
        for (int k = 1; k < 1000 && !moved; ++k) {
            const std::string to = stem + (k == 1 ? "" : "_" + std::to_string(k)) + ".geo";
            moved = r_project::moveFileNoReplace(target, to);
            // Only a taken name is worth another try; any other error would recur. Nothing that
            // may alter errno can be put between the move and this test.
            if (!moved && errno != EEXIST)
                break;
        }
        if (!moved)
            log("older project not kept aside: " + target);
    }
    std::string failure;
    if (!writeProject(target, failure)) {
        plat::report(plat::ReportKind::Error,
                     "The project could not be saved to " + target + ": " + failure);
        return false;
    }
    originalFileName = target;
    writeLayerEdits();
    return true;
}

void Tproject::writeLayerEdits() {
    // Edits of a layer's own file (its attribute table) go to that file with the project.
    for (int32_t i = 0; layers && i < layers->getcount(); ++i) {
        const Tlayer* layer = layers->getLayer(i);
        for (int32_t k = 0; layer && k < layer->getcount(); ++k) {
            // Live objects are left out here because they are not a layer file of their own. A
            // file that fails is reported and the loop goes on to the next.
            TlayerFile* file = layer->getItem(k);
            if (file && file->changed && !file->isLive && !file->updatefile())
                plat::report(plat::ReportKind::Error,
                             "The edits of " + file->fname +
                                 " could not be written: " + file->lasterror);
        }
    }
}

// Besides asking for a redraw, this gives the view the project's projection and records its centre
// and scale in the history. doRedraw() raises the same request without either step.
void Tproject::redraw() {
    if (live && live->view) {
        live->view->projection = TprojectionBase::projectionString(projType, layers->epsgCode);
        furniture->projectView = live->view;
        viewHistory->add(live->view->centrex, live->view->centrey, live->view->scale());
    }
    if (onNeedRedraw)
        onNeedRedraw(this);
}

void Tproject::doRedraw(plat::TObject* /*sender*/) {
    if (onNeedRedraw)
        onNeedRedraw(this);
}

void Tproject::redrawLive() {
    if (onNeedRedrawlive)
        onNeedRedrawlive(this);
}

// Follows a link to another project. The command is a file name, quoted if it holds blanks, then
// up to three numbers: "my maps/a.geo" in quotes followed by 4000 3000 gives that file, with 4000
// and 3000 as start x and y and -1 for the scale.
void Tproject::doOpenProject(plat::TObject* sender) {
    auto* choice = dynamic_cast<TclickChoice*>(sender);
    if (!choice)
        return;
    // The command is copied out first, so nothing after this line depends on the sender, although
    // the load clears the layers.
    std::string cmd = choice->pendingCommand;
    std::string file;
    std::string rest;
    if (!cmd.empty() && cmd.front() == '"') {
        const std::size_t close = cmd.find('"', 1);
        file = cmd.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        rest = close == std::string::npos ? std::string() : cmd.substr(close + 1);
    } else {
        const std::size_t blank = cmd.find(' ');
        file = cmd.substr(0, blank);
        rest = blank == std::string::npos ? std::string() : cmd.substr(blank + 1);
    }
    double v[3] = {-1, -1, -1};
    std::size_t at = 0;
    for (double& value : v) {
        while (at < rest.size() && rest[at] == ' ')
            ++at;
        if (at >= rest.size())
            break;
        std::size_t end = rest.find(' ', at);
        if (end == std::string::npos)
            end = rest.size();
        double d = -1;
        // A word that is no finite number leaves -1 in its place, and the next word still goes to
        // the next value.
        if (Tos::StrToDoubleUK(rest.substr(at, end - at), d) && std::isfinite(d))
            value = d;
        at = end;
    }
    LoadFromFile(file, false, v[0], v[1], v[2]);
    // Set after the load, because clear() empties fname.
    fname = file;
    if (onOpenProject)
        onOpenProject(this);
}

// Draws one map box of the page by lending it the map view: the view's box, centre and scale are
// replaced for the drawing and put back at the end, so the map window keeps its position.
void Tproject::doDrawMap(plat::TObject* sender) {
    auto* box = dynamic_cast<TmapBox*>(sender);
    Tview* view = box && box->pendingView ? box->pendingView : (live ? live->view : nullptr);
    if (!box || !view)
        return;
    const TRect keptBox = view->box;
    const double kx = view->centrex;
    const double ky = view->centrey;
    const double kmp = view->mp();
    view->box = box->pendingBox;
    view->centrex = box->pendingX;
    view->centrey = box->pendingY;
    view->setmp(box->pendingMp);
    // A box with its own project file and map core draws that map; any other box draws this
    // project's layers with the live layer on top.
    if (box->p && !box->p->filename.empty() && box->mapCore) {
        box->mapCore->Draw(*view, box->pendingInnerBox);
    } else {
        layers->innerbox = box->pendingInnerBox;
        layers->Draw(*view);
        if (live) {
            // The live layer's box is the one its objects had when it was read or last drawn
            // in the map window: objects drawn since would be taken as outside the page's map.
            live->UpdateBounds();
            live->Draw(*view);
        }
        // The inner box belongs to this one drawing; left set, it would carry over into the next
        // drawing of the layers.
        layers->innerbox = {};
    }
    view->box = keptBox;
    view->centrex = kx;
    view->centrey = ky;
    view->setmp(kmp);
}

bool Tproject::isEmpty() const {
    try {
        return layers->getcount() == 0 && (!live || live->empty());
    } catch (...) {
        // An exception while looking is taken as an empty project and does not reach the caller.
        return true;
    }
}

} // namespace qv

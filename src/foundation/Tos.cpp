// Construction and destruction of the services object, the program's folders, temporary file
// names, freeing of objects and the relay of progress.
#include "foundation/Tos.h"

#include "foundation/TQVcontrol.h"
#include "foundation/TmyMonitors.h"
#include "foundation/Trandom.h"
#include "foundation/Tunits.h"
#include "foundation/Tutil.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "foundation/r_date.h"
#include "foundation/r_log.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Font.h"
#include "platform/sys/Clock.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/Folders.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Report.h"
#include "platform/sys/System.h"
#include "platform/sys/WindowMessages.h"
#include "platform/ui/Application.h"
#include "platform/ui/Timer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <map>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

TscreenMetricsSource metricsSource = nullptr;

// new = round(old + (target - old) x percent / 100) per channel, capped at 255.
TColor fade(TColor c, TColor target, double percent) {
    TColor r = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = (c >> shift) & 0xFF;
        const int b = (target >> shift) & 0xFF;
        int v = plat::round32(a + (b - a) * percent / 100.0);
        v = v > 255 ? 255 : (v < 0 ? 0 : v);
        r |= v << shift;
    }
    return r;
}

// Tells the user that a file of the program's own is there but cannot be read, and so will not be
// saved over.
void reportUnreadable(const std::string& path, int error) {
    const std::string text = "The file " + path + " cannot be read (" + std::strerror(error) +
                             "). It is kept as it is, and what changes in it now is not saved.";
    r_base::log(text);
    plat::report(plat::ReportKind::Warning, text);
}

void deleteIfThere(const std::string& path) {
    ::unlink(path.c_str());
}

std::string withSlash(std::string s) {
    if (!s.empty() && s.back() != '/')
        s += '/';
    return s;
}

} // namespace

void setScreenMetricsSource(TscreenMetricsSource source) {
    metricsSource = source;
}

TscreenMetrics screenMetrics() {
    return metricsSource ? metricsSource() : TscreenMetrics{};
}

// ---- TscreenInfo2 ----

TscreenInfo2::TscreenInfo2() {
    refresh();
}

void TscreenInfo2::refresh() {
    const TscreenMetrics m = screenMetrics();
    pixwidth = m.pixwidth;
    pixheight = m.pixheight;
    mmwidth = m.mmwidth;
    mmheight = m.mmheight;
    // A display that reports no physical size (virtual displays, some projectors) is taken at
    // its DPI.
    ppmm = mmwidth > 0 ? pixwidth / mmwidth : (m.dpi > 0 ? m.dpi : 96) / 25.4;
}

void TscreenInfo2::doRefresh(TObject* /*sender*/) {
    refresh();
}

int32_t TscreenInfo2::px(double mm) const {
    const int32_t r = plat::round32(mm * ppmm * magnify);
    return (r == 0 && mm > 0) ? 1 : r;
}

int32_t TscreenInfo2::fontSize(const std::string& fontname, double mm) const {
    const double factor = fontman ? fontman->fontfactor(fontname) : 1.0;
    return px(mm * factor * 1.05);
}

int32_t TscreenInfo2::fontSize(const plat::gfx::Canvas& canvas, double mm) const {
    return fontSize(canvas.font().name(), mm);
}

// ---- Tos ----

// One object waiting for its timer: the timer and the step that frees the object.
struct Tos::TdelayedFree {
    std::unique_ptr<plat::ui::TTimer> timer;
    std::function<void()> freeIt;
};

Tos::Tos(double magnify) {
    // 1. TqvObject part: logging on, empty id (member initialisers).
    // 2. The message hook joins the application in force (attachApplication joins later).
    installHook();
    appTitle = "Quorvane";
    {
        const auto now = std::chrono::system_clock::now().time_since_epoch().count();
        plat::TDelphiRandom rnd(static_cast<uint32_t>(now) ^ static_cast<uint32_t>(::getpid()));
        sessionID = static_cast<uint32_t>(rnd.nextInt(9999999));
    }
    wm_quorvane = plat::registerWindowMessage("wm_quorvane");
    dlgColour = fade(0xEAC8AC, 0xFFFFFF, 70);
    fffontMagnification = 1;
    userFontMagnification = 1;
    oldmagnification = 1;
    fontTypeFactor = 1;
    fontTypeTopFactor = 0.25;
    maxPercent = 100;
    fOptions = std::make_unique<TStringList>();

    const plat::Folders& f = plat::folders();
    setBaseDir(f.programDir);
    std::string name = f.programFile.substr(f.programFile.rfind('/') + 1);
    if (name.size() > 4 && plat::sameTextAscii(name.substr(name.size() - 4), ".exe"))
        name.resize(name.size() - 4);
    for (char& c : name)
        if (c == ' ')
            c = '_';
    fapp = name;
    ftempdir = fbasedir;
    fsettings = std::make_unique<TStringList>();
    setconfig(fbasedir);
    setAppDir(f.localData);
    CommonAppDir = fappdir;
    epsgDir = fappdir + "epsg/";
    documents = f.documents;
    thousandseparator = GetLocaleChar(LocaleInfo::ThousandSeparator, ",");
    decimalseparator = GetLocaleChar(LocaleInfo::DecimalSeparator, ".");
    if (!dateman)
        dateman = new TdateMan();
    fcorrect = 1 / magnify;
    monitors = std::make_unique<TmyMonitors>();
    random = std::make_unique<Trandom>();
    fRawPpmm = screenDPI() / 25.4 * fcorrect;
    fppmm = fRawPpmm;
    // No Windows version applies: the table's "anything else" gives 90 and no x64 flag.
    fwinID = 90;
    f64 = false;
    useOEM = true;
    procnames = std::make_unique<TprocStack>();
    WindowsUserName = plat::userName();
    basecolour = 0xC40000;
    baseColourHigh = 0xFFFFFF;
    selColour = 0x80503C;
    if (!util)
        util = new Tutil();
    if (!units)
        units = new Tunits();
    if (auto& hook = serviceHooks().createTrig)
        hook();
    if (!fontman)
        fontman = new TfontMan();
    fdeffontname = fontman->SansSerif();
    setfontname("");
    fscreenInfo = std::make_unique<TscreenInfo2>();
    monitors->onChange = {fscreenInfo.get(), &TscreenInfo2::doRefresh};
    installCursors();
    if (auto& hook = serviceHooks().createBlend)
        hook();
    installHints();
}

Tos::~Tos() {
    log("destroying Tos");
    detachApplication();
    // Objects whose delayed free has not come yet are freed now, their timers with them.
    while (!delayedFrees_.empty()) {
        std::unique_ptr<TdelayedFree> entry = std::move(delayedFrees_.back());
        delayedFrees_.pop_back();
        entry->timer.reset();
        entry->freeIt();
    }
    if (!discardchanges) {
        // A file that was there but could not be read holds what this run never saw: writing
        // the few lines of this run over it would lose it.
        if (fsettings && fsettings->count() > 0) {
            if (fsettingsUnreadable) {
                log("not saved over the unreadable " + fconfig + fapp + ".settings");
            } else {
                fsettings->sort();
                if (!fsettings->saveToFile(fconfig + fapp + ".settings"))
                    log("could not save " + fconfig + fapp + ".settings");
            }
        }
        if (flingua) {
            flingua->sort();
            if (flinguaUnreadable)
                log("not saved over the unreadable " + flinguafile);
            else if (!flinguafile.empty() && !flingua->saveToFile(flinguafile))
                log("could not save " + flinguafile);
            unassign(flingua);
        }
    }
    if (monitors)
        monitors->onChange.clear();
    unassign(fscreenInfo);
    unassign(monitors);
    unassign(random);
    unassign(fsettings);
    if (auto& hook = serviceHooks().freeBlend)
        hook();
    unassign(fOptions);
    unassign(util);
    if (auto& hook = serviceHooks().freeTrig)
        hook();
    if (auto& hook = serviceHooks().freeStyleMan)
        hook();
    unassign(fontman);
    unassign(units);
    log("destroyed Tos");
    // The program log goes last so that it holds every line above; freeing it leaves the run's
    // copy as "log.txt" of its folder. This object logs no more after it.
    if (r_log::log) {
        Tlog* dying = r_log::log;
        r_log::log = nullptr;
        delete dying;
        logging = false;
    }
    procOb = nullptr;
    procnames.reset();
    if (os == this)
        os = nullptr;
}

void Tos::setBaseDir(std::string value) {
    value = withSlash(std::move(value));
    fbasedir = value;
    // Parent: up to and including the "/" before the last component; the root is its own parent.
    std::size_t i = value.size() >= 2 ? value.size() - 2 : 0;
    while (i > 0 && value[i] != '/')
        --i;
    parentdir = i == 0 ? value.substr(0, 1) : value.substr(0, i + 1);
    if (parentdir != "/")
        parentdir = withSlash(parentdir);
    addonDir = parentdir + "add-ons/";
    resourcedir = plat::isDirectory(fbasedir + "resources") ? fbasedir + "resources/" : fbasedir;
}

void Tos::setAppDir(std::string value) {
    fappdir = withSlash(std::move(value));
    MakeDirectory(fappdir);
}

void Tos::setTempDir(std::string value) {
    // The file inside the old folder, also when that was given without its "/".
    if (!ftempdir.empty())
        deleteIfThere(withSlash(ftempdir) + "log.txt");
    ftempdir = std::move(value);
    MakeDirectory(ftempdir);
    const std::string logFile = withSlash(ftempdir) + "log.txt";
    deleteIfThere(logFile);
    // One line that tells which program owns the folder.
    (void)plat::writeFileAtomic(logFile, plat::folders().programFile + "\n");
}

void Tos::setconfig(std::string value) {
    if (value == fconfig)
        return;
    if (!fconfig.empty())
        deleteIfThere(fconfig + "log.txt");
    value = withSlash(std::move(value));
    fconfig = value;
    fsettings->clear();
    fsettingsUnreadable = false;
    const std::string list = fconfig + fapp + ".settings";
    int error = 0;
    if (!fsettings->loadFromFile(list, &error) && !plat::isMissingFileError(error)) {
        fsettingsUnreadable = true;
        reportUnreadable(list, error);
    }
    MakeDirectory(fconfig);
    deleteIfThere(fconfig + "log.txt");
}

std::string Tos::getTempDir() {
    if (ftempfiledir.empty())
        ftempfiledir = plat::privateTempRoot() + fapp + "/";
    plat::ensurePrivateDir(ftempfiledir);
    return ftempfiledir;
}

namespace {

// The last number handed out for each temporary name stem (folder, session and extension):
// probing from 1 each time made every new name cost one failed create for each temporary file
// of the stem already there.
std::mutex tempNumbersLock;
std::map<std::string, uint32_t> tempNumbers;

} // namespace

std::string Tos::tempfilename(std::string ext) {
    const std::string dir = getTempDir();
    if (ext.empty())
        ext = "tmp";
    const std::string stem = dir + std::to_string(sessionID) + "-";
    const std::string stemKey = stem + "*." + ext;
    uint32_t n = 0;
    {
        const std::lock_guard<std::mutex> hold(tempNumbersLock);
        n = tempNumbers[stemKey];
    }
    for (;;) {
        n = n == std::numeric_limits<uint32_t>::max() ? 1 : n + 1;
        const std::string name = stem + std::to_string(n) + "." + ext;
        const int fd = plat::createExclusive(name);
        if (fd >= 0) {
            ::close(fd);
            const std::lock_guard<std::mutex> hold(tempNumbersLock);
            tempNumbers[stemKey] = n;
            return name;
        }
        if (errno != EEXIST)
            throw std::runtime_error("cannot create a temporary file in " + dir);
    }
}

std::string Tos::autofilename(const std::string& dir, const std::string& prefix, std::string ext) {
    MakeDirectory(dir);
    if (ext.empty())
        ext = "tmp";
    for (uint32_t n = 1;; ++n) {
        const std::string name = prefix.empty()
                                     ? dir + std::to_string(n) + "." + ext
                                     : dir + prefix + "-" + std::to_string(n) + "." + ext;
        if (!plat::pathExists(name))
            return name;
    }
}

std::string Tos::autofilename(const std::string& dir, const std::string& ext) {
    return autofilename(dir, "", ext);
}

void Tos::clearTempDir() {
    const std::string dir = getTempDir();
    clearDirectory(dir, false);
    // The folder is empty again: its names count from 1.
    const std::lock_guard<std::mutex> hold(tempNumbersLock);
    for (auto it = tempNumbers.begin(); it != tempNumbers.end();)
        it = it->first.rfind(dir, 0) == 0 ? tempNumbers.erase(it) : std::next(it);
}

void Tos::initDirectories(const std::string& progName, bool inMyDocuments, bool underQuorvane) {
    const std::string base = plat::folders().localData;
    commonDataDir = base + "common data/";
    epsgDir = commonDataDir + "epsg/";
    std::string working;
    if (inMyDocuments) {
        if (underQuorvane) {
            working = documents + "Quorvane/" + progName + "/";
            commonDataDir = documents + "Quorvane/common data/";
        } else {
            working = documents + progName + "/";
            commonDataDir = working + "common data/";
        }
        epsgDir = commonDataDir + "epsg/";
    } else {
        MakeDirectory(base + WindowsUserName + "/");
        working = base + WindowsUserName + "/" + progName + "/";
    }
    MakeDirectory(working);
    MakeDirectory(commonDataDir);
    MakeDirectory(epsgDir);
    setconfig(working);
    CommonAppDir = working;
    setAppDir(working);
    MakeDirectory(working + "log/");
    MakeDirectory(working + "log/archive/");
    if (!r_log::log) {
        r_log::log = new Tlog(fconfig + "log/");
        r_log::log->setUserDir(fconfig + "log/archive/");
        r_log::log->saveEachTime = true;
    }
}

void Tos::setdesignWidth(int32_t value) {
    fauto = value > 0 ? screenMetrics().pixwidth / 1920.0 : 0;
}

void Tos::UseWindowsfontScaling() {
    fauto = -(screenMetrics().dpi / 96.0);
}

std::string Tos::GetLocaleChar(LocaleInfo what, const std::string& fallback) const {
    const std::string& v = what == LocaleInfo::DecimalSeparator ? plat::localeDecimalSeparator()
                                                                : plat::localeThousandSeparator();
    return v.empty() ? fallback : v;
}

int32_t Tos::mappedPercent(int32_t percent) const {
    // The product is taken in integers; the minimum is added before rounding, so that a half
    // falls on the sum (21 + 2.5 gives 24 with halves to even, not 21 + 2).
    const int64_t product = static_cast<int64_t>(maxPercent - minPercent) * percent;
    return plat::round32(static_cast<double>(product) / 100.0 + minPercent);
}

void Tos::doPercent(TObject* sender) {
    if (supressPercent || !onPercent.assigned())
        return;
    if (auto* c = dynamic_cast<TQVcontrol*>(sender)) {
        // A control relays through the services object's own percent.
        const int32_t value = mappedPercent(c->percent());
        setpercent(value);
        onPercent(this);
        if (c->onPercent.assigned())
            c->onPercent(this);
        return;
    }
    // Every other sender is a TqvObject.
    auto* ob = dynamic_cast<TqvObject*>(sender);
    if (!ob)
        return;
    const int32_t value = mappedPercent(ob->percent());
    ob->setpercent(value);
    onPercent(ob);
    if (ob->onPercent.assigned())
        ob->onPercent(ob);
}

void Tos::unassignLater(std::function<void()> freeIt, int32_t delay) {
    if (!plat::ui::hasApplication()) {
        freeIt(); // no timer could ever fire
        return;
    }
    auto entry = std::make_unique<TdelayedFree>();
    entry->freeIt = std::move(freeIt);
    entry->timer = std::make_unique<plat::ui::TTimer>(nullptr);
    // An interval of 0 would stop the timer for good: the shortest wait is one tick.
    entry->timer->setInterval(static_cast<uint32_t>(std::max<int32_t>(delay, 1)));
    entry->timer->setOnTimer({this, &Tos::doUnassignTimer});
    delayedFrees_.push_back(std::move(entry));
}

void Tos::doUnassignTimer(TObject* sender) {
    const auto it = std::find_if(
        delayedFrees_.begin(), delayedFrees_.end(),
        [&](const std::unique_ptr<TdelayedFree>& e) { return e->timer.get() == sender; });
    if (it == delayedFrees_.end())
        return;
    std::unique_ptr<TdelayedFree> entry = std::move(*it);
    delayedFrees_.erase(it);
    entry->timer->setEnabled(false);
    entry->freeIt();
    // The timer goes last; nothing of it is touched after its handler returns.
    plat::ui::TTimer* timer = entry->timer.release();
    unassign(timer);
}

void Tos::unassignTimer(plat::ui::TTimer*& timer) {
    try {
        if (timer != nullptr) {
            timer->setEnabled(false);
            unassign(timer);
        }
    } catch (...) {
        log("unassignTimer: the timer could not be stopped");
    }
    timer = nullptr;
}

std::string Tos::userFontDir() {
    // The XDG data folder holds the program's own folder "quorvane/" and the user's "fonts/".
    std::string home = plat::folders().localData;
    const std::string own = "quorvane/";
    if (home.size() >= own.size() && home.compare(home.size() - own.size(), own.size(), own) == 0)
        home.resize(home.size() - own.size());
    return home + "fonts/";
}

bool Tos::loadFont(const std::string& name, const std::string& filename) {
    try {
        const std::string folder = userFontDir();
        const std::string target = folder + ExtractFileName(filename);
        if (FileExists(target))
            return false; // installed before
        if (!FileExists(filename)) {
            log("loadFont " + name + ": no file " + filename);
            return false;
        }
        if (!MakeDirectory(folder) || !copyfile(filename, target)) {
            log("loadFont " + name + ": could not copy " + filename + " to " + folder);
            return false;
        }
        if (plat::gfx::addFontResourceEx(target, plat::gfx::FR_PRIVATE) <= 0) {
            log("loadFont " + name + ": " + target + " holds no font");
            deletefile(target);
            return false;
        }
        log("loadFont " + name + ": installed " + target);
        return true;
    } catch (const std::exception& e) {
        log("loadFont " + name + ": " + e.what());
    } catch (...) {
        log("loadFont " + name + ": failed");
    }
    return false;
}

void Tos::reportUnassignFailure(const std::string& className, const std::string& qualified,
                                const std::string& unitName, bool showerror,
                                const std::string& context) {
    try {
        const std::string ctx = context.empty() ? "" : "context: " + context + "\r";
        if (showerror)
            r_base::winYo(ctx + "unassign: " + className + " \r" + qualified + "  " + unitName +
                          " previous: " + lastUnassign);
        log(ctx + "unassign: " + className + " |" + qualified + "  |previous: " + lastUnassign);
    } catch (...) {
        log("unassign error A: freeing |" + context);
    }
}

} // namespace qv

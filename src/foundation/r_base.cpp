#include "foundation/r_base.h"

#include "foundation/TQVini.h"
#include "foundation/TdateMan.h"
#include "foundation/Tos.h"
#include "foundation/r_date.h"
#include "foundation/r_fileBase_p.h"
#include "foundation/r_log.h"
#include "platform/sys/Folders.h"
#include "platform/sys/Report.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace qv {

Tos* os = nullptr;

std::string word(const std::string& group, const std::string& term) {
    return os ? os->wd(group, term) : term;
}
Tutil* util = nullptr;
std::string appTitle;
uint32_t wm_quorvane = 0;
TColor dlgColour = 0;
bool suppressCursors = false;
bool logging = true;
bool yoActive = false;
bool closing = false;
bool delayActive = false;
int32_t busyCnt = 0;
double uiMagnify = 1.0;
std::string logdir;
std::string lastUnassign;
std::string appcapstr;
int32_t instanceID = 0;
TQVini* fsettings = nullptr;
plat::TNotifyEvent onChangedChanged;

TserviceHooks& serviceHooks() {
    static TserviceHooks hooks;
    return hooks;
}

namespace r_base {

namespace {

// The first line of a log made on first use: the program file and when it was built.
std::string compiledLine() {
    const std::string& program = plat::folders().programFile;
    struct stat st {};
    std::string built = "?";
    if (::stat(program.c_str(), &st) == 0) {
        const double dt = r_fileBase::detail::unixToDateTime(static_cast<int64_t>(st.st_mtime));
        built = dateman ? dateman->LongDateTimestrDT(dt) : r_log::timestamp(st.st_mtime);
    }
    return program + "  compiled:" + built;
}

} // namespace

void log(const std::string& text) {
    // A sink that hands platform lines on to this log must not bring a line back here.
    static thread_local bool inside = false;
    if (!logging || inside)
        return;
    inside = true;
    struct Leave {
        ~Leave() { inside = false; }
    } leave;
    if (!r_log::log && os) {
        // Logs live in the user's log folder, never among the user's documents or settings.
        std::string folder = r_log::loggingdir.empty() ? r_log::userLogDir() : r_log::loggingdir;
        if (instanceID > 0)
            folder = r_log::userLogDir() + "instance " + std::to_string(instanceID) + "/";
        auto* made = new Tlog(folder);
        made->saveEachTime = true;
        r_log::log = made;
        made->log(compiledLine());
    }
    if (r_log::log)
        r_log::log->log(text);
    plat::logLine(text);
}

std::string LastErrorMessage() {
    const int code = errno;
    char buffer[256];
    // The GNU form returns the text, which may or may not be in the buffer.
    std::string text = ::strerror_r(code, buffer, sizeof buffer);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

void yo(const std::string& text) {
    plat::report(plat::ReportKind::Info, text);
}

// The system's own box carries a question mark; the message box sink shows it for questions.
void winYo(const std::string& text) {
    plat::report(plat::ReportKind::Question, text);
}

void initSettings(const std::string& fileName) {
    if (!fsettings)
        fsettings = new TQVini(fileName);
}

TQVini& settings() {
    if (!fsettings) {
        const plat::Folders& f = plat::folders();
        std::string name = f.programFile.substr(f.programFile.find_last_of('/') + 1);
        if (const auto dot = name.rfind('.'); dot != std::string::npos)
            name.resize(dot);
        fsettings = new TQVini((os ? os->fappdir : f.localData) + name + ".ini");
    }
    return *fsettings;
}

namespace {
void setChangedFlag(const std::string& flag) {
    if (!fsettings)
        return;
    if (fsettings->readString("settings", "changed", "no") == flag)
        return;
    fsettings->writestring("settings", "changed", flag);
    onChangedChanged.raise(fsettings);
}
} // namespace

void setChanged() {
    setChangedFlag("yes");
}

void clearChanged() {
    setChangedFlag("no");
}

void finalization() {
    if (os)
        log("finalization");
    // The settings file saves itself when it holds changes.
    delete fsettings;
    fsettings = nullptr;
    onChangedChanged.clear();
    if (os)
        log("finalization2");
    delete os;
    os = nullptr;
    r_date::finalization();
    logdir.clear();
    appcapstr.clear();
    lastUnassign.clear();
    appTitle.clear();
}

} // namespace r_base

void Tos::setChanged(TObject* /*sender*/) {
    r_base::setChanged();
}

} // namespace qv

#include "foundation/r_base.h"

#include "foundation/Tos.h"
#include "platform/sys/Report.h"

namespace qv {

Tos* os = nullptr;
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

TserviceHooks& serviceHooks() {
    static TserviceHooks hooks;
    return hooks;
}

namespace r_base {

// The program log proper (one file per run) takes these lines once it is running; until then
// they go to the platform's log sink.
void log(const std::string& text) {
    if (logging)
        plat::logLine(text);
}

void yo(const std::string& text) {
    plat::report(plat::ReportKind::Info, text);
}

void winYo(const std::string& text) {
    plat::report(plat::ReportKind::Error, text);
}

void finalization() {
    if (os)
        log("finalization");
    // The global settings file is freed (and saved when changed) here once it exists.
    if (os)
        log("finalization2");
    delete os;
    os = nullptr;
    logdir.clear();
    appcapstr.clear();
    lastUnassign.clear();
    appTitle.clear();
}

} // namespace r_base

} // namespace qv

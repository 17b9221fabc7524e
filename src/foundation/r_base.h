#pragma once

#include "foundation/r_types.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class Tos;
class Tutil;
class TQVini;

// Unit-level globals of the foundation. Singletons are created and freed by the services object
// in its stated order, never by static initialisation.
extern Tos* os;
// The text of a group word in the user's language (`Tos.wd`); the English term itself while the
// services do not exist yet.
[[nodiscard]] std::string word(const std::string& group, const std::string& term);
extern Tutil* util;
extern std::string appTitle;
extern uint32_t wm_quorvane;
extern TColor dlgColour;
extern bool suppressCursors;
extern bool logging;
extern bool yoActive;
extern bool closing;
extern bool delayActive;
extern int32_t busyCnt;
extern double uiMagnify;
extern std::string logdir;
extern std::string lastUnassign;
extern std::string appcapstr;
// The instance number of the running main window; 0 until it is known. A program log made on
// first use by r_base::log lives in the configuration folder's "instance <n>/" when it is above 0.
extern int32_t instanceID;
// The program's main settings file ("settings.ini" of the configuration folder); nullptr until
// r_base::initSettings or r_base::settings creates it, freed (and saved when changed) by
// r_base::finalization. Not to be confused with the services object's member `fsettings`, the
// ".settings" string list.
extern TQVini* fsettings;
// Raised with the settings file as sender each time the project-changed flag flips.
extern plat::TNotifyEvent onChangedChanged;

// Singletons that live in subsystems above the foundation (the trigonometry object of the geometry
// engine, the blend object of the bitmap toolkit) are created and freed through these hooks, which
// the program's start-up fills before it creates the services object. An empty hook does nothing.
struct TserviceHooks {
    std::function<void()> createTrig;
    std::function<void()> freeTrig;
    std::function<void()> createBlend;
    std::function<void()> freeBlend;
    // Frees the older style model's manager, which must go before the font registry.
    std::function<void()> freeStyleMan;
};
TserviceHooks& serviceHooks();

namespace r_base {
// Appends a line to the program log. While there is no program log and the services object
// exists, a log is made first: in r_log::loggingdir when that is set, else in the user's log
// folder (r_log::userLogDir; its "instance <n>/" subfolder when instanceID is above 0, so that
// two running windows keep apart); it keeps its lines in memory,
// saves them to "log.txt" there after every line, and starts with the program file and the time
// it was built. Without a services object (library code and tests that have no folders) the line
// goes to the platform's log sink only. Every line also goes to that sink, where tests read it.
void log(const std::string& text);
// The system's text for the calling thread's last error (errno), without trailing blanks,
// control characters and full stops.
[[nodiscard]] std::string LastErrorMessage();
// The program's modal message boxes; library code reports through the platform's report sink.
void yo(const std::string& text);
void winYo(const std::string& text);
// Opens the global settings file on `fileName` unless it is open already.
void initSettings(const std::string& fileName);
// The global settings file; when none is open yet, it is opened on the application data folder
// plus the program's name and ".ini".
TQVini& settings();
// The persistent project-changed flag, [settings] "changed" of the global settings file ("yes" or
// "no"). Each writes and raises onChangedChanged only when the flag really changes; both do
// nothing while no settings file is open.
void setChanged();
void clearChanged();
// Start and end of the unit: finalization frees the services object and clears the strings.
void finalization();
} // namespace r_base

} // namespace qv

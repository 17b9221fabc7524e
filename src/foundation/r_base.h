#pragma once

#include "foundation/r_types.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class Tos;
class Tutil;

// Unit-level globals of the foundation. Singletons are created and freed by the services object
// in its stated order, never by static initialisation.
extern Tos* os;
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

// Singletons that live in subsystems above the foundation (the trigonometry object of the geometry
// engine, the blend object of the bitmap toolkit) are created and freed through these hooks, which
// the program's start-up fills before it creates the services object. An empty hook does nothing.
struct TserviceHooks {
    std::function<void()> createTrig;
    std::function<void()> freeTrig;
    std::function<void()> createBlend;
    std::function<void()> freeBlend;
};
TserviceHooks& serviceHooks();

namespace r_base {
// Appends a line to the program log.
void log(const std::string& text);
// The program's modal message boxes; library code reports through the platform's report sink.
void yo(const std::string& text);
void winYo(const std::string& text);
// Start and end of the unit: finalization frees the services object and clears the strings.
void finalization();
} // namespace r_base

} // namespace qv

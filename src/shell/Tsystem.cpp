/*
 * Sets up the program-wide objects, such as styles, settings, tokens and function keys, and saves
 * them at the end. The constructor needs os and builds them in order, since several read the
 * settings opened on the way. The destructor writes back what has to be kept, and finalization
 * then frees the objects the destructor leaves standing.
 */
#include "shell/Tsystem.h"

#include "controls/r_help.h"
#include "data/TpickListMan.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "navigation/Tfkey.h"
#include "navigation/Tgaz.h"
#include "navigation/Tmacro.h"
#include "objects/r_Dra.h"
#include "page/TtokenMan.h"
#include "platform/base/CodePage.h"
#include "platform/sys/FileIO.h"
#include "project/Tproject.h"
#include "shell/Tinstances.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "symbols/TcustomSymbols.h"
#include "terrain/Tslope.h"

namespace qv {

Tsystem* sys = nullptr;

Tsystem::Tsystem() {
    setproc("create");
    if (!paramstring.empty() && paramstring != "0")
        startUpProject = paramstring;
    if (!macrorec)
        macrorec = new TmacroRec();
    if (!colourLibrary)
        colourLibrary = new TcolourLibrary();
    const std::string config = os->fconfig;
    const std::string styles = config + "styles.ini";
    // The first start copies the program's own style set, from its resources folder or, where
    // it has none, from beside the program.
    if (!os->FileExists(styles)) {
        // The first folder that has the file wins.
        for (const std::string& dir : {os->resourcedir, os->fbasedir})
            if (!dir.empty() && os->FileExists(dir + "styles.ini")) {
                os->copyfile(dir + "styles.ini", styles);
                break;
            }
    }
    ms = std::make_unique<TmicroStyle>(styles);
    // A second, non-owning pointer to the same object; the destructor clears it before ms is
    // freed.
    r_microStyle::sysMs = ms.get();
    delete pickListMan;
    pickListMan = new TpickListMan();
    os->setAppDir(config);
    delete sysGaz;
    sysGaz = new Tgaz();
    sysGaz->loadfromFile(config + "gazetteers.gaz");
    // Has to precede the UK test, the slope and the function keys, which all read these settings.
    r_base::initSettings(config + "settings.ini");
    TQVini& settings = r_base::settings();
    // The setting can only switch this on: on a UK system it is true even if the setting says no.
    ukServices = os->isUK() || settings.readString("settings", "is uk", "no") == "yes";
    delete tokenman;
    tokenman = new TtokenMan(config + "system.tokens", ukServices);
    slope = &r_slope::ensure();
    slope->loadfromIni(settings, "terraform");
    r_Dra::setCustomSymbols(std::make_unique<TcustomSymbols>());
    (void)r_help::helpIni();
    delete fkeys;
    fkeys = new Tfkey();
    fkeys->loadfromIni(settings, "fkeys");
    setproc("");
}

Tsystem::~Tsystem() {
    setproc("Destroy");
    r_colour::finalization();
    TQVini& settings = r_base::settings();
    if (fkeys)
        fkeys->saveToIni(settings, "fkeys");
    slope->saveToIni(settings, "terraform");
    // Only let go here; r_slope::finalization comes later.
    slope = nullptr;
    // The old file stays whole until the new one is complete.
    if (sysGaz && sysGaz->fchanged)
        (void)sysGaz->savetoFile(os->fconfig + "gazetteers.gaz");
    delete sysGaz;
    sysGaz = nullptr;
    // A library that failed to load is not saved, as that would replace the user's styles with an
    // incomplete set.
    if (ms && ms->microLibrary && ms->microLibrary->loadError.empty() &&
        ms->microLibrary->anyChange())
        if (!ms->microLibrary->savetofile(os->fconfig + "styles.ini"))
            log("styles.ini not saved");
    if (r_microStyle::sysMs == ms.get())
        r_microStyle::sysMs = nullptr;
    ms.reset();
    // Freeing the manager writes the pick lists when they changed.
    delete pickListMan;
    pickListMan = nullptr;
    r_Dra::setCustomSymbols(nullptr);
    setproc("");
}

// Must follow the destructor, which still uses the slope and saves the function keys only while
// fkeys exists.
void Tsystem::finalization() {
    delete macrorec;
    macrorec = nullptr;
    delete tokenman;
    tokenman = nullptr;
    delete fkeys;
    fkeys = nullptr;
    r_help::finalization();
    r_slope::finalization();
}

} // namespace qv

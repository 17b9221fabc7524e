/*
 * Loads a project file into a set of layers, styles, symbols and a live drawing of its own, and
 * draws them into a view. setname empties what was held, finds the project version, loads the
 * styles from where that version keeps them, reads the start view and then adds the layers. An
 * exception on the way is logged and what was loaded up to then stays. Draw uses whatever is held
 * at that moment.
 */
#include "project/TmapCore.h"

#include "foundation/TQVini.h"
#include "objects/TgobArray.h"
#include "project/Tlayer.h"
#include "project/TlayerFile.h"
#include "project/Tlayers.h"
#include "project/Tproject.h"
#include "project/r_layers.h"
#include "project/r_project.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "symbols/TcustomSymbols.h"
#include "ukdata/TprojectionBase.h"

#include <filesystem>

namespace qv {

namespace {
bool exists(const std::string& name) {
    return r_project::isFile(name);
}
} // namespace

TmapCore::TmapCore()
    : projectSymbols(TcustomSymbols::createEmpty()), layers(std::make_unique<Tlayers>()),
      live(std::make_unique<Tlayer>()) {}

TmapCore::~TmapCore() {
    clear();
}

void TmapCore::clear() {
    // Names the part being emptied, so that the log line can say which one threw.
    std::string step = "layers";
    try {
        layers->clear();
        layers->projectStyles.reset();
        step = "live";
        live->clear();
        step = "legacystyles";
        legacystyles.reset();
        step = "externalStyles";
        externalstyles.reset();
    } catch (const std::exception& e) {
        log("failed TmapCore.clear " + step + " " + e.what());
    }
}

void TmapCore::setname(const std::string& fileName) {
    // Set before loading, so filename() gives the new name even when the load fails.
    fname = fileName;
    log("TmapCore setName: " + fileName);
    clear();
    if (fileName.empty())
        return;
    try {
        TQVini ini(fileName, true);
        const TprojectSections sec = r_project::sectionsOf(ini);
        projectVersion = sec.version;
        // Made anew before the styles are read, because the version 4 and later loaders are handed
        // this object.
        projectSymbols = TcustomSymbols::createEmpty();
        // Version 3 keeps its styles in a separate file, which may be missing; version 4 has them
        // in the project file. Both go to legacystyles, while other versions fill
        // layers->projectStyles.
        if (sec.version == 3) {
            const std::string old = r_project::oldStylesFileOf(fileName);
            if (exists(old)) {
                legacystyles = std::make_unique<TmicroStyle>();
                (void)legacystyles->microLibrary->loadfrom3(old);
            }
        } else if (sec.version == 4) {
            legacystyles = std::make_unique<TmicroStyle>();
            (void)legacystyles->microLibrary->loadfrom4(fileName, projectSymbols.get(), false);
        } else {
            layers->projectStyles = std::make_unique<TmicroStyle>();
            TmicroLibrary& lib = *layers->projectStyles->microLibrary;
            (void)lib.loadfromfile(fileName, projectSymbols.get());
            // These styles belong to the project file, so the library is left without a file name
            // and marked unchanged.
            lib.fname.clear();
            lib.changed = false;
            const std::string liveFile = r_project::liveFileOf(fileName);
            if (exists(liveFile)) {
                live->LoadAsLive(liveFile, "live", &ini);
                // The objects are read into the first file entry, so there must be one after
                // LoadAsLive.
                if (!live->a.empty())
                    (void)r_project::readLiveObjects(*live->a.front(), liveFile);
            }
        }
        const TprojectionBase* base = projection;
        centrex = r_layers::readNumber(ini, sec.map, "centre x", base ? base->defaultX : 100000);
        centrey = r_layers::readNumber(ini, sec.map, "centre y", base ? base->defaultY : 100000);
        scale = r_layers::readNumber(ini, sec.map, "scale", base ? base->defaultScale : 10000);
        // Written as a negation so that NaN is replaced too, along with zero and negative scales.
        if (!(scale > 0))
            scale = base ? base->defaultScale : 10000;
        const int32_t count = r_project::layerCount(ini, sec.map);
        // Sections are numbered from 1: a prefix "map" with a count of 2 gives "map1" and "map2".
        for (int32_t n = 1; n <= count; ++n)
            layers->add(sec.layerPrefix + std::to_string(n), ini, sec.version);
    } catch (const std::exception& e) {
        log("TmapCore setName failed: " + std::string(e.what()));
    }
    log("TmapCore setName finished");
}

void TmapCore::Draw(Tview& view, const plat::TRect& innerBox) {
    // The box is lent to the layers for this drawing and reset at the end, so that it does not
    // limit a later one.
    layers->innerbox = innerBox;
    layers->Draw(view);
    if (live->fIsLive)
        live->Draw(view);
    layers->innerbox = {};
}

} // namespace qv

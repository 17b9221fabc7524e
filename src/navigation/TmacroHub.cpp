#include "navigation/TmacroHub.h"

#include "foundation/Tunits.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "objects/TgobArray.h"
#include "platform/sys/Report.h"
#include "project/Tlayers.h"
#include "project/Tlivelayer.h"
#include "project/Tproject.h"
#include "view/TbackUpLive.h"

#include <algorithm>

namespace qv {

namespace {

// After a replacing load into a project without layers the view shows the whole live layer at a
// neat scale; a live layer without extent (one point) is shown at 1:10000.
void fitLive(Tview& view, TgobArray& g) {
    if (g.getcount() == 0)
        return;
    g.updateBounds();
    view.centrex = (g.x1 + g.x2) / 2;
    view.centrey = (g.y1 + g.y2) / 2;
    const double w = g.x2 - g.x1;
    const double h = g.y2 - g.y1;
    const double ppm = view.ppmm() * 1000;
    if ((w <= 0 && h <= 0) || ppm <= 0 || view.width() <= 0 || view.height() <= 0) {
        view.setscale(10000);
        return;
    }
    const double paperW = view.width() / ppm;
    const double paperH = view.height() / ppm;
    view.setscale(Tunits::NeatScale(std::max(w / paperW, h / paperH)));
}

} // namespace

bool TmacroHub::doMacro(TmacroRec& mr) {
    setproc("doMacro");
    received.push_back({mr.command, mr.filename, mr.append});
    ++redrawcnt;
    lastCommand = mr.command;
    lastLay = nullptr;
    auto liveLayer = [&]() -> Tlivelayer* {
        Tlivelayer* live = project ? project->live.get() : nullptr;
        if (!live || !live->fg) {
            log("doMacro " + std::to_string(mr.command) + ": no live layer");
            return nullptr;
        }
        return live;
    };
    switch (mr.command) {
    case 11:
        mr.donotredraw = false;
        break;
    case 50: {
        Tlivelayer* live = liveLayer();
        if (!live)
            return false;
        const bool appending = mr.append && !live->empty();
        const bool ok = appending ? live->append(mr.filename) : live->load(mr.filename);
        if (!ok) {
            // A file that cannot be read leaves the live layer as it was.
            if (!appending)
                plat::report(plat::ReportKind::Info, "\"" + mr.filename + "\" not loaded");
            log("doMacro 50: " + mr.filename + " not loaded");
            return false;
        }
        if (!appending && view && project->layers && project->layers->getcount() == 0)
            fitLive(*view, *live->fg);
        if (liveBackUp)
            liveBackUp->save("load file");
        break;
    }
    case 52: {
        Tlivelayer* live = liveLayer();
        if (!live)
            return false;
        live->fg->clearObjects();
        live->fg->updateBounds();
        live->UpdateBounds();
        break;
    }
    case 62:
        if (!project) {
            log("doMacro 62: no project");
            return false;
        }
        if (mr.filename.empty())
            project->clear();
        else if (mr.filename == "reload last")
            project->reloadLast();
        else
            project->Open(mr.filename);
        // A project just opened has nothing unsaved.
        r_base::clearChanged();
        break;
    case 63: {
        if (!project) {
            log("doMacro 63: no project");
            return false;
        }
        const std::string target = mr.filename.empty() ? project->fname : mr.filename;
        if (project->saveAs(target)) {
            project->fname = target;
            --redrawcnt;
        }
        break;
    }
    default:
        // A command of the macro subsystem, not built yet.
        log("doMacro: command " + std::to_string(mr.command) + " is not built");
        return false;
    }
    onPostMacro.raise(this);
    if (!mr.donotredraw) {
        if (redrawcnt > 1 || (redrawcnt > 0 && mr.command != 11))
            if (project)
                project->redraw();
        redrawcnt = 0;
    }
    mr.clear();
    setproc("");
    return true;
}

bool TmacroHub::RedrawIfNeeded() {
    if (redrawcnt <= 0)
        return false;
    if (project)
        project->redraw();
    redrawcnt = 0;
    return true;
}

} // namespace qv

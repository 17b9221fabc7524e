#include "navigation/TmacroHub.h"

#include "foundation/r_base.h"
#include "project/Tproject.h"

namespace qv {

bool TmacroHub::doMacro(TmacroRec& mr) {
    setproc("doMacro");
    received.push_back({mr.command, mr.filename, mr.append});
    ++redrawcnt;
    lastCommand = mr.command;
    lastLay = nullptr;
    switch (mr.command) {
    case 11:
        mr.donotredraw = false;
        break;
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

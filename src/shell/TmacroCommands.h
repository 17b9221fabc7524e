#pragma once

#include <string>
#include <vector>

namespace qv {
class Tmacro;
class TmacroRec;
} // namespace qv

namespace qv::shell {

// What the main window's macro commands act on. The main window implements it with its macro
// hub, the Map page's drawing manager and image export, the project's page, its close and its
// caption.
class TmacroTarget {
public:
    virtual ~TmacroTarget() = default;
    // Codes 0 to 19 and 30 to 99: the macro hub (TmacroHub::doMacro).
    virtual void toHub(TmacroRec& rec) = 0;
    // Codes 20 to 29 (markers): the Map page's drawing manager.
    virtual void toDrawMan(TmacroRec& rec) = 0;
    // Code 100 ("save screen"): the Map page's image export.
    virtual void saveImage(TmacroRec& rec) = 0;
    // Codes 101 and 102 ("print", "load template"): the project's page.
    virtual void toPage(TmacroRec& rec) = 0;
    // Code 199 ("exit"): close the window 10 ms later, once the sender has been answered.
    virtual void scheduleExit() = 0;
    // After "add layer", parsed or not: the caption when the status line is empty.
    virtual void layerAdded() = 0;
    // After "load project" or "new project", parsed or not: the side panel and the caption.
    virtual void projectChanged() = 0;
    // The macro hub's RedrawIfNeeded: true when it redrew.
    virtual bool redrawIfNeeded() = 0;
    // Repaints the live layer.
    virtual void redrawLive() = 0;
    // Around a batch of commands: the hub stores one undo snapshot for the whole batch.
    virtual void beginBatch() {}
    virtual void endBatch() {}
};

// The lines of the window's copy-data text: the lines of the file it names when that file
// exists, else its comma-separated fields (quoted fields keep their commas, quotes removed).
[[nodiscard]] std::vector<std::string> copyDataLines(const std::string& text);

// Runs macro lines: each line that begins with "command=" starts a new block (lines before the
// first such line form a block of their own), empty lines are skipped, and each block whose
// command name is known is routed by its code. Blocks of unknown names run nothing. The lines
// run as one batch (TmacroTarget::beginBatch and endBatch).
void doMacros(Tmacro& macro, const std::vector<std::string>& lines, TmacroTarget& target);

// The window's copy-data message: its text (a script file's name or comma-separated lines) run
// as macros. Empty text does nothing. The main window binds the automation channel's
// TmessageKind::CopyData messages to this.
void runCopyData(Tmacro& macro, const std::string& text, TmacroTarget& target);

} // namespace qv::shell

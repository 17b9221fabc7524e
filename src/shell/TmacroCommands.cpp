#include "shell/TmacroCommands.h"

#include "navigation/Tmacro.h"

namespace qv::shell {

namespace {

// One block: parsed into the macro's record and, when its name is a command (whatever its
// validation said), routed by its number.
void domacro(Tmacro& macro, const std::vector<std::string>& block, TmacroTarget& target,
             bool& liveTouched) {
    const bool known = macro.Valid(block);
    const int32_t code = macro.mr->command;
    if (known) {
        TmacroRec& rec = *macro.mr;
        // A batch redraws once at its end (redrawIfNeeded below), not after each command.
        rec.donotredraw = true;
        if ((code >= 0 && code <= 19) || (code >= 30 && code <= 99)) {
            target.toHub(rec);
        } else if (code >= 20 && code <= 29) {
            target.toDrawMan(rec);
            liveTouched = true;
        } else if (code == 100) {
            target.saveImage(rec);
        } else if (code == 101 || code == 102) {
            target.toPage(rec);
        } else if (code == 199) {
            target.scheduleExit();
        }
    }
    if (code == 45)
        target.layerAdded();
    else if (code == 62 || code == 180)
        target.projectChanged();
}

} // namespace

std::vector<std::string> copyDataLines(const std::string& text) {
    return Tmacro::batchLines(text);
}

void doMacros(Tmacro& macro, const std::vector<std::string>& lines, TmacroTarget& target) {
    bool liveTouched = false;
    {
        struct Batch {
            TmacroTarget& t;
            explicit Batch(TmacroTarget& target_) : t(target_) { t.beginBatch(); }
            ~Batch() { t.endBatch(); }
            Batch(const Batch&) = delete;
            Batch& operator=(const Batch&) = delete;
        } batch(target);
        for (const std::vector<std::string>& block : Tmacro::splitBatch(lines))
            domacro(macro, block, target, liveTouched);
    }
    if (!target.redrawIfNeeded() && liveTouched)
        target.redrawLive();
}

void runCopyData(Tmacro& macro, const std::string& text, TmacroTarget& target) {
    if (text.empty())
        return;
    doMacros(macro, copyDataLines(text), target);
}

} // namespace qv::shell

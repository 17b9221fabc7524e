#include "shell/TmacroCommands.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "navigation/Tmacro.h"
#include "platform/sys/Paths.h"

#include <algorithm>
#include <cctype>

namespace qv::shell {

namespace {

// One block: its first line names the command (the text after its first "="); the block's
// arguments are parsed into the macro's record and the command routed by its code.
void domacro(Tmacro& macro, const std::vector<std::string>& block, TmacroTarget& target,
             bool& liveTouched) {
    std::string first = block.front();
    (void)Tos::GetnextEx(first, '=');
    std::string name = Tos::Trim(first);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const int32_t code = Tmacro::getMacroCommand(name);
    if (macro.Valid(block)) {
        TmacroRec& rec = *macro.mr;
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
    std::vector<std::string> lines;
    if (text.empty())
        return lines;
    const bool isFile =
        os ? os->FileExists(text) : plat::pathExists(text) && !plat::isDirectory(text);
    if (isFile) {
        if (!Tmacro::readScriptLines(text, lines))
            lines.clear();
        return lines;
    }
    std::string rest = text;
    while (!rest.empty())
        lines.push_back(Tos::getnext(rest));
    return lines;
}

void doMacros(Tmacro& macro, const std::vector<std::string>& lines, TmacroTarget& target) {
    macro.mr->donotredraw = true;
    std::vector<std::string> block;
    bool liveTouched = false;
    for (const std::string& line : lines) {
        if (line.empty())
            continue;
        if (line.rfind("command=", 0) == 0 && !block.empty()) {
            domacro(macro, block, target, liveTouched);
            block.clear();
        }
        block.push_back(line);
    }
    if (!block.empty())
        domacro(macro, block, target, liveTouched);
    if (!target.redrawIfNeeded() && liveTouched)
        target.redrawLive();
}

void runCopyData(Tmacro& macro, const std::string& text, TmacroTarget& target) {
    if (text.empty())
        return;
    doMacros(macro, copyDataLines(text), target);
}

} // namespace qv::shell

/*
 * Runs the platform's folder dialog as a local object and publishes its address in `running` only
 * while execute lasts, so that other code can reach the open browser.
 */
#include "controls/r_browse.h"

#include "platform/ui/FileDialog.h"

namespace qv {

namespace r_browse {
std::string lg_StartFolder;
plat::ui::TFileDialog* running = nullptr;
} // namespace r_browse

bool selectDir(const std::string& title, const std::string& startFolder, std::string& chosen,
               bool allowNew) {
    r_browse::lg_StartFolder = startFolder;
    plat::ui::TFileDialog d;
    d.kind = plat::ui::TFileDialogKind::fdFolder;
    d.title = title;
    d.initialDir = startFolder;
    d.allowNewFolder = allowNew;
    r_browse::running = &d;
    const bool ok = d.execute();
    r_browse::running = nullptr;
    // On a cancel or an empty name `chosen` keeps whatever the caller had in it.
    if (!ok || d.fileName.empty())
        return false;
    chosen = d.fileName;
    return true;
}

bool selectDir(const std::string& title, const std::string& startFolder, std::string& chosen) {
    return selectDir(title, startFolder, chosen, false);
}

} // namespace qv

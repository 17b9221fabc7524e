/*
 * Builds the per-window folder path on top of the configuration folder, and supplies the current
 * time, with fallbacks for when the global services or date manager objects don't exist.
 */
#include "view/r_backUp.h"

#include "foundation/TdateMan.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_date.h"
#include "platform/sys/Folders.h"

namespace qv::r_backUp {

std::function<double()> nowHook;

double now() {
    if (nowHook)
        return nowHook();
    // Without a date manager the result is 0.0, not the system clock.
    return dateman ? dateman->getLocalTime() : 0.0;
}

std::string configFolder() {
    std::string folder = os && !os->fconfig.empty() && os->fconfig != os->fbasedir
                             ? os->fconfig
                             : plat::folders().config;
    // An empty folder stays empty, so instanceFolder then gives a relative path such as "instance
    // 1/".
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

std::string instanceFolder() {
    std::string folder = configFolder();
    // Until the running window has its number, its files go to the first instance's folder.
    folder += "instance " + std::to_string(instanceID > 0 ? instanceID : 1) + "/";
    // Without the services object the path is still returned, but no folder is made here.
    if (os)
        os->MakeDirectory(folder);
    return folder;
}

} // namespace qv::r_backUp

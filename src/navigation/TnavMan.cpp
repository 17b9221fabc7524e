#include "navigation/TnavMan.h"

#include "page/TtokenMan.h"

namespace qv {

TnavMan* navman = nullptr;

void TnavMan::doCommand(int32_t code, const std::string& itemKey) {
    lastCommand = code;
    pendingGazLoc.clear();
    log("doCommand " + std::to_string(code) + " " + itemKey + ": not built");
}

void TnavMan::doNamedLocation(plat::TObject*) {
    if (tokenman)
        tokenman->namedLocation = pendingGazLoc;
}

} // namespace qv

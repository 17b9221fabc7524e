#include "navigation/TnavMan.h"

#include "page/TtokenMan.h"

namespace qv {

TnavMan* navman = nullptr;

void TnavMan::doNamedLocation(plat::TObject*) {
    if (tokenman)
        tokenman->namedLocation = pendingGazLoc;
}

} // namespace qv

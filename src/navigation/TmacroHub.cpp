#include "navigation/TmacroHub.h"

namespace qv {

void TmacroRec::clear() {
    command = 0;
    filename.clear();
    append = false;
    x = 0;
    y = 0;
    lat = 0;
    Long = 0;
    minscale = 0;
    radius = 0;
    colour = 0;
    name.clear();
    target.clear();
}

bool TmacroHub::doMacro(const TmacroRec& mr) {
    received.push_back({mr.command, mr.filename, mr.append});
    return result;
}

} // namespace qv

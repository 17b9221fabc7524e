#pragma once

#include "geometry/TlineMan.h"

namespace qv::topo {

// The global polyline toolbox, made by its first user (the topology engine may be that user).
inline TlineMan& toolbox() {
    if (!lineman)
        lineman = new TlineMan();
    return *lineman;
}

} // namespace qv::topo

#pragma once

#include "geometry/TlineMan.h"

namespace qv::topo {

using qv::toolbox;

} // namespace qv::topo

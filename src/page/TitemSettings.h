#pragma once

#include "foundation/TqvObject.h"
#include "page/Tlegend.h"
#include "page/Tnorth.h"
#include "page/TrtfDraw.h"
#include "page/TscaleBar.h"
#include "page/TtextBox.h"

#include <string>

namespace qv {

// The settings classes of the page item kinds other than the map, each with the drawer that
// descends from it.

} // namespace qv

#pragma once

#include "foundation/TqvObject.h"
#include "page/Tlegend.h"
#include "page/Tnorth.h"
#include "page/TrtfDraw.h"
#include "page/TscaleBar.h"
#include "page/TtextBox.h"

#include <string>

namespace qv {

// The settings of the page item kinds whose drawers come later. Each keeps only what the page
// model itself reads or writes; their keys, defaults and drawing are not built yet.

} // namespace qv

#pragma once

// The unit of fonts: the font registry (global `fontman`) with its font IDs, font measurement
// and text drawing.

#include "foundation/TfontMan.h"

namespace qv {

// The program's one font registry, created and freed by the services object.
extern TfontMan* fontman;

} // namespace qv

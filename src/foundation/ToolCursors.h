#pragma once

// The program's own cursors for the tools: small black-on-white pictures drawn here, entered in
// the screen's cursor table at the indexes the tool subsystems select them by.

#include "foundation/r_types.h"
#include "platform/base/Geometry.h"
#include "platform/ui/Cursors.h"

#include <array>
#include <string>

namespace qv::plat::gfx {
class Bitmap;
}

namespace qv {

struct TtoolCursor {
    const char* resource;
    plat::ui::TCursor index;
};

// The 37 entries in loading order; some pictures serve several indexes. Index 0, "TOOL_NONE",
// becomes the program's default pointer.
[[nodiscard]] const std::array<TtoolCursor, 37>& toolCursorTable();

// Draws the picture of a cursor resource as a 32 x 32 Bgra32 image with its hot spot; false for
// a name that is no cursor resource.
bool toolCursorImage(const std::string& resource, plat::gfx::Bitmap& image, TPoint& hotSpot);

} // namespace qv

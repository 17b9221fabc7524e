#pragma once

// The screen of an X server as the server holds it, read over a connection of the test's own
// (plain Xlib, not the backend under test): the pixels a person would see, with no image file or
// converter in between.

#include "platform/gfx/Bitmap.h"

#include <string>

namespace qv::test {

// The root window of `display` as Bgr24; false with the reason when the server cannot be reached
// or read.
[[nodiscard]] bool grabScreen(const std::string& display, plat::gfx::Bitmap& out,
                              std::string& error);

} // namespace qv::test

#pragma once

// Helpers shared by the drawing sources of the bitmap toolkit (defined in TcanvasBitmap.cpp).
namespace qv::plat::gfx {
class Bitmap;
class Canvas;
class DC;
} // namespace qv::plat::gfx

namespace qv::drawing_detail {

// The canvas's device context; throws std::logic_error without one.
plat::gfx::DC& dcOf(plat::gfx::Canvas& canvas);
// A device context that reads a bitmap the caller keeps.
plat::gfx::DC readerOf(const plat::gfx::Bitmap& bitmap);
// Handles the application's pending messages, when there is an application.
void processMessages();

} // namespace qv::drawing_detail

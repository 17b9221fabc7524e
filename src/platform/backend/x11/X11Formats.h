#pragma once

// The parts of the X11 backend that read what other programs hand us (EDID blocks, XSETTINGS
// data, resource strings, font names) and that draw our cursors: plain data in, plain data out,
// without X11 headers, so that tests can feed them anything.

#include "platform/base/Geometry.h"
#include "platform/ui/Cursors.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::plat::backend::x11 {

// The pixels of a standard cursor as we draw it: premultiplied ARGB, rows top down.
struct CursorImage {
    int32_t width = 0;
    int32_t height = 0;
    TPoint hotSpot;
    std::vector<uint32_t> argb;
};
// `scale` (1 to 8) multiplies the size for screens with large cursors.
[[nodiscard]] CursorImage drawStandardCursor(ui::StdCursor shape, int scale);

// The monitor's model name in EDID bytes (the 0xFC descriptor); empty when there is none.
[[nodiscard]] std::string edidMonitorName(const unsigned char* bytes, std::size_t length);
// The family of a font as the XSETTINGS manager names it ("Cantarell 11" gives "Cantarell").
[[nodiscard]] std::string fontFamilyOf(const std::string& description);
// The string value of `name` in an _XSETTINGS_SETTINGS property; nullopt when it has none or
// the data is malformed.
[[nodiscard]] std::optional<std::string>
xsettingsString(const unsigned char* data, std::size_t length, const std::string& name);
// The value of "Xft.dpi" in a resource database string; 0 when it is not there.
[[nodiscard]] double xftDpi(const std::string& resources);

} // namespace qv::plat::backend::x11

/*
 * Gives the forms off-screen pictures to draw on, and the helpers for what goes on them: faded
 * colours, the hatch of empty areas, texts cut to a width and the bare class name of an exception.
 * A picture is a chain in which the canvas draws through the DC and the DC into the bitmap, so the
 * bitmap is resized only while the DC has let go of it.
 */
#include "shell/TbaseForm_p.h"

#include "bitmap/r_ColourBase.h"
#include "platform/base/Utf8.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace qv::r_baseForm_p {

namespace gfx = plat::gfx;

namespace {

gfx::DC& screenLike(gfx::DC& dc) {
    if (plat::ui::hasApplication()) {
        const gfx::DeviceCaps screen = plat::ui::screen().deviceCaps();
        gfx::DeviceCaps caps;
        caps.logPixelsX = screen.logPixelsX;
        caps.logPixelsY = screen.logPixelsY;
        dc.setDeviceCaps(caps);
    }
    return dc;
}

} // namespace

// The members are built in the order bm, dc, cv because dc takes the address of bm and cv that of
// dc. Sizes below 1 become 1.
TcaptionBitmap::TcaptionBitmap(int32_t width, int32_t height)
    : bm(std::max(width, 1), std::max(height, 1), gfx::PixelFormat::Bgr24), dc(&bm),
      cv(&screenLike(dc)) {}

void TcaptionBitmap::setSize(int32_t width, int32_t height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == bm.width() && height == bm.height())
        return;
    gfx::Bitmap old(bm.width(), bm.height(), bm.format());
    std::copy(bm.bits(), bm.bits() + bm.sizeBytes(), old.bits());
    // The DC lets go of the bitmap while its storage changes and selects it again at the end; cv
    // stays bound to the same DC.
    dc.selectBitmap(nullptr);
    bm.resize(width, height, gfx::PixelFormat::Bgr24);
    const int32_t w = std::min(width, old.width());
    const int32_t h = std::min(height, old.height());
    const std::size_t bytes = static_cast<std::size_t>(w) * 3;
    // Copied row by row because a row's position depends on the width. Going from 100 x 20 to 60 x
    // 30 keeps 20 rows of 180 bytes.
    for (int32_t y = 0; y < h; ++y)
        std::copy(old.scanLine(y), old.scanLine(y) + bytes, bm.scanLine(y));
    dc.selectBitmap(&bm);
}

void TcaptionBitmap::fill(TColor colour) {
    cv.brush().setStyle(gfx::TBrushStyle::bsSolid);
    cv.brush().setColor(colour);
    cv.fillRect({0, 0, bm.width(), bm.height()});
}

TColor fadeColour(TColor from, TColor to, double percent) {
    return r_ColourBase::colouri(
        r_ColourBase::FadeColour(r_ColourBase::bgr(from), r_ColourBase::bgr(to), percent));
}

void nullFill(gfx::Canvas& canvas, const TRect& box) {
    gfx::TBrush& brush = canvas.brush();
    brush.setStyle(gfx::TBrushStyle::bsSolid);
    brush.setColor(0xFFFAF0);
    canvas.fillRect(box);
    // A hatched brush draws its lines only; the background is the solid fill above.
    brush.setColor(0xFFF0E1);
    brush.setStyle(gfx::TBrushStyle::bsCross);
    canvas.fillRect(box);
    brush.setStyle(gfx::TBrushStyle::bsSolid);
}

std::string shortenToWidth(const gfx::Canvas& canvas, int32_t width, const std::string& text) {
    if (text.empty() || canvas.textWidth(text) <= width)
        return text;
    // A path first gives up its leading folders.
    std::string rest = text;
    // Starts at 1 because cutting at a leading slash would only put dots before the whole text.
    // "/maps/old/a.geo" is tried as ".../old/a.geo", then as ".../a.geo".
    for (auto slash = rest.find('/', 1); slash != std::string::npos;
         slash = rest.find('/', slash + 1)) {
        const std::string candidate = "..." + rest.substr(slash);
        if (canvas.textWidth(candidate) <= width)
            return candidate;
    }
    // Then characters go from the end, whole code points at a time.
    std::u32string cps = plat::toUtf32(text);
    while (!cps.empty()) {
        cps.pop_back();
        const std::string candidate = plat::fromUtf32(cps) + "...";
        if (canvas.textWidth(candidate) <= width)
            return candidate;
    }
    // Returned even when the dots alone are wider than `width`.
    return "...";
}

std::string exceptionClassName(const std::exception& e) {
    const char* mangled = typeid(e).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    std::string name = (status == 0 && demangled) ? demangled.get() : mangled;
    // Template arguments go first, since they may hold "::" themselves: "ns::Terr<std::string>"
    // becomes "ns::Terr", then "Terr".
    if (const auto angle = name.find('<'); angle != std::string::npos)
        name.resize(angle);
    if (const auto colons = name.rfind("::"); colons != std::string::npos)
        name.erase(0, colons + 2);
    return name;
}

} // namespace qv::r_baseForm_p

#pragma once

// Helpers shared by the sources of the font registry.

#include "platform/base/Geometry.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qv::r_Font_p {

// The device box of the region of the text's outline path drawn at (x, y) with the DC's
// alignment; nothing is painted. Nothing when the outline encloses no pixel.
[[nodiscard]] std::optional<TRect> textPathBox(plat::gfx::DC& dc, int32_t x, int32_t y,
                                               std::string_view s);

// The canvas's vertical pixels per inch (its font's when it has no DC).
[[nodiscard]] int32_t logPixelsY(const plat::gfx::Canvas& canvas);

// The canvas's DC; a canvas without one cannot draw.
[[nodiscard]] inline plat::gfx::DC& dcOf(const plat::gfx::Canvas& canvas) {
    if (!canvas.handle())
        throw std::logic_error("Canvas does not allow drawing");
    return *canvas.handle();
}

// The code points of a text, each as its own UTF-8 text.
[[nodiscard]] std::vector<std::string> characters(std::string_view s);

// Keeps a canvas's font (its handle, colour and every property) and puts it back when the scope
// ends.
class FontKeeper {
public:
    explicit FontKeeper(plat::gfx::Canvas& canvas) : canvas_(canvas) {
        kept_.font().assign(canvas.font());
    }
    ~FontKeeper() { canvas_.font().assign(kept_.font()); }
    FontKeeper(const FontKeeper&) = delete;
    FontKeeper& operator=(const FontKeeper&) = delete;

private:
    plat::gfx::Canvas& canvas_;
    plat::gfx::Canvas kept_;
};

// Draws in a frame turned by `angle` radians (clockwise on the screen) about the origin and moved
// to (dx, dy): the DC is put in GM_ADVANCED and the frame is put before its world transform;
// both come back when the scope ends. `halfTurn` adds half a turn.
class TurnedFrame {
public:
    TurnedFrame(plat::gfx::DC& dc, double angle, double dx, double dy, bool halfTurn = false);
    ~TurnedFrame();
    TurnedFrame(const TurnedFrame&) = delete;
    TurnedFrame& operator=(const TurnedFrame&) = delete;

private:
    plat::gfx::DC& dc_;
    plat::gfx::XFORM saved_;
    int mode_;
};

} // namespace qv::r_Font_p

#pragma once

#include "platform/base/Geometry.h"
#include "platform/gfx/Bitmap.h"
#include "platform/ui/Backend.h"

namespace qv::plat::ui {

// Drawing straight onto the screen for a moment: a badge that flashes over whatever the screen
// shows. It reads what the screen shows, shows a picture over a rectangle above every window
// without taking the focus or the input, and takes it away again, leaving the screen as it was.
// What is shown reaches the screen at once, without the message loop running (the caller is
// usually busy until the picture goes).
class TScreenSurface {
public:
    // On the application's backend.
    TScreenSurface();
    explicit TScreenSurface(Backend& backend);
    TScreenSurface(const TScreenSurface&) = delete;
    TScreenSurface& operator=(const TScreenSurface&) = delete;
    // Takes away what is shown.
    ~TScreenSurface();

    // What the screen shows in the rectangle (screen coordinates), as Bgr24; what this surface
    // shows itself is part of it. False when the screen cannot be read.
    [[nodiscard]] bool read(const TRect& rect, gfx::Bitmap& out);
    // Shows the image with its top left corner on the rectangle's, cut to the rectangle; a later
    // call replaces the picture (and moves it when the rectangle differs).
    void show(const TRect& rect, const gfx::Bitmap& image);
    // Takes the picture away.
    void hide();
    [[nodiscard]] bool showing() const { return window_ != 0; }
    [[nodiscard]] const TRect& rect() const { return rect_; }

private:
    Backend& backend_;
    NativeWindow window_ = 0;
    TRect rect_;
    gfx::Bitmap store_;
};

} // namespace qv::plat::ui

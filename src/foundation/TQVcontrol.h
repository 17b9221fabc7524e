#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"
#include "platform/ui/WinControl.h"

#include <cstdint>
#include <string>

namespace qv {

// Base class of the program's owner-drawn panels and controls: a custom control whose parent is
// its owner (when the owner is a windowed control), painted in the interface font, with an
// optional background in `colour` that spares the visible child controls, a post-paint event,
// progress, error and procedure name and log lines like TqvObject.
//
// The input channel: the message hook (Tos::MsgHandler) fills mouseEvent, mousex, mousey and
// mouseParam and raises onMouseEvent with the control as sender. The codes:
//    1 mouse moved over the control (client position)
//    2 / 3 left button pressed / released (client position)
//    4 / 5 right button pressed / released (client position)
//    6 the pointer left the control (a mouse message arrived for another window)
//    7 the pointer entered the control (the code 1 to 5 of the same message brings the position)
//    8 wheel turned over the control (screen position; mouseParam 1 away from the user, else 0)
//    9 / 10 key released / pressed while the pointer is over the control (mouseParam: key code)
//   11 the window was resized by a posted WM_SIZE (new client size; mouseParam: size type)
//   12 the window is being sized by a posted WM_SIZING (mouseParam: edge)
//   13 left button released right after a sizing message (after its code 3)
class TQVcontrol : public plat::ui::TCustomControl, public TerrorContext {
public:
    QV_CLASS_NAMES(TQVcontrol, "r_base")

    // Made on its owner, which also becomes its parent when it is a windowed control.
    explicit TQVcontrol(plat::ui::TComponent* aowner);
    // Removes the control's entries from the procedure stack.
    ~TQVcontrol() override;

    int32_t fpercent = 0;
    bool fhand = false;
    std::string ferr;
    std::string fprocname;
    TNotifyEvent onPercent;
    TNotifyEvent onReenter;
    TNotifyEvent onPostPaint;
    // When set, wheel turns over the control go to it instead of the input channel.
    TNotifyEvent onMouseWheel2;
    // The input channel (see above).
    TNotifyEvent onMouseEvent;
    int32_t mouseEvent = 0;
    int32_t mousex = 0;
    int32_t mousey = 0;
    int32_t mouseParam = 0;
    int32_t startPc = 0;
    int32_t finishPC = 100;
    std::string key;
    // Paint fills the client area (less the visible child controls) with `colour`.
    bool withBackground = false;
    bool logging = true;
    bool extraLogging = false;
    TColor colour = 0;

    [[nodiscard]] int32_t percent() const { return fpercent; }
    [[nodiscard]] bool handpoint() const { return fhand; }
    [[nodiscard]] const std::string& err() const { return ferr; }
    [[nodiscard]] const std::string& procname() const { return fprocname; }

    // Raises onReenter.
    void reenter();
    // The hand-point cursor (true) or the default one.
    void sethand(bool value);
    // Maps the percent into startPc..finishPC like TqvObject::setpercent and raises onPercent
    // (nothing goes to the services object).
    void setPercent(int32_t value);
    // Takes the mouse capture as a left click would, without raising the mouse-down, mouse-up
    // and click events.
    void takeMouse();
    // Error and procedure context: as TqvObject, procedure texts led by the unit name; seterr
    // never throws.
    void seterr(const std::string& value);
    void setproc(const std::string& value);
    void log(const std::string& s) const;
    void logEx(const std::string& s) const;

    [[nodiscard]] std::string procSuffix() const override { return " [" + ferr + "]]"; }

    // WM_ERASEBKGND is answered without erasing (the background mode becomes transparent).
    void wndProc(plat::ui::TMessage& message) override;

protected:
    // Sets the canvas font to the interface font and size, fills the background when asked and
    // raises onPostPaint. Derived controls draw after calling it.
    void paint() override;
};

} // namespace qv

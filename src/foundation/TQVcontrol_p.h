#pragma once

// What the program's visual base classes (TQVcontrol, TqvForm) share.

#include "platform/base/TObject.h"

#include <string>

namespace qv::plat::ui {
class TWinControl;
}

namespace qv::r_base_p {

// The procedure text of a control or form: unit name, class name and value joined by points
// (empty for an empty value).
[[nodiscard]] std::string composeProc(const plat::TObject& self, const std::string& value);
// seterr of a control or form: unwinds the procedure stack down to `self`, leads a value given
// outside any procedure with the unit and class names, and records it in `ferr` and the services
// object's `err`. Never throws.
void seterr(const plat::TObject& self, std::string& ferr, const std::string& fprocname,
            const std::string& value);
// Pushes (or pops, for an empty value) the procedure of a control or form.
void setproc(plat::TObject& self, std::string& fprocname, const std::string& value);
// Sends the control a left press and release with its mouse-down, mouse-up and click handlers
// taken off for the while, so that it takes the capture without acting on the click.
void takeMouse(plat::ui::TWinControl& control);

} // namespace qv::r_base_p

/*
 * Hands a form's mouse, error and procedure calls to r_base_p along with its own fields, and
 * detaches it from the services object on destruction.
 */
#include "foundation/TqvForm.h"

#include "foundation/TQVcontrol_p.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"

namespace qv {

bool extraLogging = false;

TqvForm::TqvForm(plat::ui::TComponent* aowner) : TForm(aowner) {}

TqvForm::~TqvForm() {
    // Without the services object there is no procedure stack to clear.
    if (os) {
        os->unassign(timer);
        os->forgetProcOwner(this);
    } else {
        timer.reset();
    }
}

void TqvForm::takeMouse() {
    r_base_p::takeMouse(*this);
}

void TqvForm::seterr(const std::string& value) {
    r_base_p::seterr(*this, ferr, fprocname, value);
}

void TqvForm::setproc(const std::string& value) {
    r_base_p::setproc(*this, fprocname, value);
    seterr("");
    if (value.empty())
        extraLogging = false;
}

} // namespace qv

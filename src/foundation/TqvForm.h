#pragma once

#include "platform/ui/Form.h"
#include "platform/ui/Timer.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

using plat::TNotifyEvent;

// The unit-level switch of the forms' extra log lines; an empty setproc of a form clears it.
extern bool extraLogging;

// Base class of the program's forms: a form made without a form resource, with a work timer
// (freed with the form), progress, error and procedure name.
class TqvForm : public plat::ui::TForm {
public:
    QV_CLASS_NAMES(TqvForm, "r_base")

    explicit TqvForm(plat::ui::TComponent* aowner);
    // Frees the timer through Tos::unassign and removes the form's procedure-stack entries.
    ~TqvForm() override;

    std::unique_ptr<plat::ui::TTimer> timer;
    std::string ferr;
    std::string fprocname;
    int32_t percent = 0;
    TNotifyEvent onPercent;
    bool screensaverRunning = false;

    [[nodiscard]] const std::string& err() const { return ferr; }
    [[nodiscard]] const std::string& procname() const { return fprocname; }

    // Takes the mouse capture as a left click would, without raising the mouse-down, mouse-up
    // and click events.
    void takeMouse();
    // As TQVcontrol; an empty setproc clears the unit-level extraLogging.
    void seterr(const std::string& value);
    void setproc(const std::string& value);
};

} // namespace qv

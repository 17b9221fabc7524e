#pragma once

#include "platform/ui/Application.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Screen.h"

namespace qv {

// The hourglass over every window while it lives (nothing without an application).
class TwaitCursor {
public:
    TwaitCursor() {
        if (plat::ui::hasApplication()) {
            before_ = plat::ui::application().screen().cursor();
            plat::ui::application().screen().setCursor(plat::ui::crHourGlass);
        }
    }
    ~TwaitCursor() {
        if (plat::ui::hasApplication())
            plat::ui::application().screen().setCursor(before_);
    }
    TwaitCursor(const TwaitCursor&) = delete;
    TwaitCursor& operator=(const TwaitCursor&) = delete;

private:
    plat::ui::TCursor before_ = plat::ui::crDefault;
};

} // namespace qv

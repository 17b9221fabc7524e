/*
 * Queries the application for Escape only after confirming that one exists.
 */
#include "foundation/escapeKey.h"

#include "platform/ui/Application.h"

namespace qv {

bool escapePressed() {
    namespace ui = plat::ui;
    return ui::hasApplication() && ui::application().takeKeyPress(ui::VK_ESCAPE);
}

} // namespace qv

#include "foundation/escapeKey.h"

#include "platform/ui/Application.h"

namespace qv {

bool escapePressed() {
    namespace ui = plat::ui;
    return ui::hasApplication() && ui::application().getAsyncKeyState(ui::VK_ESCAPE) != 0;
}

} // namespace qv

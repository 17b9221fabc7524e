#include "view/TtoolMenu.h"

#include "platform/base/Geometry.h"
#include "platform/ui/Application.h"
#include "view/TtoolMan.h"

namespace qv {

TtoolMenu::TtoolMenu() = default;

TtoolMenu::~TtoolMenu() = default;

void TtoolMenu::choose(int32_t item, const std::string& caption, const std::string& parentHint) {
    chosen = true;
    nextID = item;
    nextCaption = caption;
    nextHint = parentHint;
}

void TtoolMenu::doExecute(plat::TObject* sender) {
    auto* tm = dynamic_cast<TtoolMan*>(sender);
    if (!tm)
        tm = toolMan;
    if (!tm)
        return;
    snapper = tm->snapper.get();
    selG = snapper->selG.get();
    g = tm->g;
    if (plat::ui::hasApplication()) {
        const plat::TPoint p = plat::ui::application().cursorPos();
        menuX = p.x;
        menuY = p.y;
    }
    if (chosen) {
        chosen = false;
        itemID = nextID;
        itemCaption = nextCaption;
        itemParentHint = nextHint;
        onMenu.raise(this);
    }
    snapper = nullptr;
}

} // namespace qv

#include "page/panels/TfinishingPages.h"

#include "page/Tfurniture.h"
#include "page/TscaleBar.h"
#include "page/panels/TscalePage.h"
#include "page/panels/TtemplatePanel.h"

#include <memory>

namespace qv {

TboxPage* makeFinishingPage(TtemplatePanel& panel, int32_t tabId) {
    Tfurniture* f = panel.furniture();
    switch (tabId) {
    case TtemplatePanel::tabScale: {
        auto* page = new TscalePage(&panel);
        if (f) {
            if (!f->scalebar)
                f->scalebar = std::make_unique<TscaleBar>();
            page->scaleBar = f->scalebar.get();
        }
        return page;
    }
    default:
        return nullptr;
    }
}

} // namespace qv

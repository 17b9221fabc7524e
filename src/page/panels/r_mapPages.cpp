/*
 * Builds the property page behind a map box or arrow tab of the side panel, and passes a later
 * click on the map tab on to its page. Four of the five pages need the furniture's map box, so it
 * is put in place before their constructors run.
 */
#include "page/panels/r_mapPages.h"

#include "page/Tfurniture.h"
#include "page/panels/TarrowPage.h"
#include "page/panels/TcollarPage.h"
#include "page/panels/TedgePage.h"
#include "page/panels/TgridPage.h"
#include "page/panels/TmapPage.h"
#include "page/panels/TtemplatePanel.h"

#include <memory>

namespace qv {

TboxPage* makeMapBoxPage(TtemplatePanel* panel, int32_t tabId) {
    // The map box's pages draw through the furniture's shared map drawer.
    auto sharedDrawer = [panel] {
        // An existing map box is kept, so the pages share one; a panel without furniture still
        // gets its page, with no map box made.
        if (Tfurniture* f = panel->furniture(); f && !f->mapBox)
            f->mapBox = std::make_unique<TmapBox>();
    };
    switch (tabId) {
    case TtemplatePanel::tabArrow:
        return new TarrowPage(panel);
    case TtemplatePanel::tabMap: {
        sharedDrawer();
        auto* page = new TmapPage(panel);
        page->tp = panel;
        page->astemplate = panel->asTemplate;
        page->tv = panel->tv;
        return page;
    }
    case TtemplatePanel::tabCollar:
        sharedDrawer();
        return new TcollarPage(panel);
    case TtemplatePanel::tabEdge:
        sharedDrawer();
        return new TedgePage(panel);
    case TtemplatePanel::tabGrid:
        sharedDrawer();
        return new TgridPage(panel);
    default:
        return nullptr;
    }
}

void reenterMapPage(TboxPage* page) {
    if (auto* mp = dynamic_cast<TmapPage*>(page))
        mp->reenter();
}

} // namespace qv

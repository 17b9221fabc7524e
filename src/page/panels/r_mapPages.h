#pragma once

#include <cstdint>

namespace qv {

class TboxPage;
class TtemplatePanel;

// The property page of one of the side panel's map box and callout arrow tabs (map, collar,
// grid, edge text, arrow), made with the side panel as owner and wired to it as the tab's first
// click needs; null for any other tab.
TboxPage* makeMapBoxPage(TtemplatePanel* panel, int32_t tabId);
// The "Map" tab was clicked: the map page (when `page` is one) refreshes its centre edits and
// its gazetteer button.
void reenterMapPage(TboxPage* page);

} // namespace qv

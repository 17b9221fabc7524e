#pragma once

#include <cstdint>

namespace qv {

class TboxPage;
class TtemplatePanel;

// The property page of a scale bar, north point, text, rich text, image, document or legend tab
// of the side panel, made and wired to the panel and its furniture (the shared drawers, the
// conversion and legend editor events); null for any other tab.
TboxPage* makeFinishingPage(TtemplatePanel& panel, int32_t tabId);

} // namespace qv

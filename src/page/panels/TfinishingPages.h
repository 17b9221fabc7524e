#pragma once

#include <cstdint>
#include <string>

namespace qv {

namespace plat::gfx {
class Canvas;
}
namespace plat::ui {
class TControl;
}
class TboxPage;
class TQVcontrol;
class TtemplatePanel;

// The property page of a scale bar, north point, text, rich text, image, document or legend tab
// of the side panel, made and wired to the panel and its furniture (the shared drawers, the
// conversion and legend editor events); null for any other tab.
TboxPage* makeFinishingPage(TtemplatePanel& panel, int32_t tabId);

// The face of a property page: the dialog colour over the client area, then the interface font in
// black, drawn without a background.
void paintPageFace(TQVcontrol& page);
// A caption above a control that is shown.
void captionAbove(plat::gfx::Canvas& c, const plat::ui::TControl& ctl, const std::string& text);

} // namespace qv

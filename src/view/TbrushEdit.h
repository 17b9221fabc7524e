#pragma once

#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"

#include <cstdint>

namespace qv {

class TcolourButton;
class Tedit;

// The small pop-up panel of the brush tools in which the user sets the colour and the opacity
// with which a brush shades the area it covers. Both live in the main settings file, section
// [tools]: "brush colour" (default red) and "brush opacity" (percent; this panel shows 10 when
// none is stored, while the brush preview and the brush operation take 30). Each accepted change
// is written at once and raises onchange. The opacity is stored as typed, even beyond 0 to 100:
// whoever fades a colour by it keeps it within that range. The close cross at the top right only
// hides the panel.
class TbrushEdit : public TQVcontrol {
public:
    QV_CLASS_NAMES(TbrushEdit, "r_toolsUI")

    explicit TbrushEdit(plat::ui::TComponent* aowner);
    ~TbrushEdit() override;

    TColor brushColour = 255;
    int32_t brushOpacity = 10;
    Tedit* opacityEdit = nullptr;
    TcolourButton* colourBut = nullptr;
    TRect closeBox{};
    // 1 while the pointer is over the close cross, else 0.
    int32_t hit = 0;
    TNotifyEvent onchange;

    // The panel's own click, the opacity edit's change and the colour button's choice.
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);

protected:
    void paint() override;
    void mouseMove(plat::ui::TShiftState shift, int32_t x, int32_t y) override;
};

} // namespace qv

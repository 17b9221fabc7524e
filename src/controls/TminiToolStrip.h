#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qv::plat::gfx {
class Bitmap;
}

namespace qv {

class Tbutton;

// A strip of tool buttons in the side bar: one state button a tool, placed from the right edge
// leftwards in the order added. The strip is hidden while it has no buttons.
class TminiToolStrip : public TQVcontrol {
public:
    QV_CLASS_NAMES(TminiToolStrip, "r_Tools")

    // 40 design pixels high, hidden.
    explicit TminiToolStrip(plat::ui::TComponent* aowner);
    ~TminiToolStrip() override;

    // The current tool code (0 for none).
    int32_t ftool = 0;
    // The left edge of the last placed button.
    int32_t fwidth = 0;
    // One button a tool (children of the strip), in the order added.
    std::vector<Tbutton*> a;
    plat::TNotifyEvent onTool;

    // Appends a button for the tool and shows the strip.
    void add(int32_t toolCode);
    // The buttons whose tag is the code show pressed, the others released; a code no button has
    // makes ftool 0.
    void setTool(int32_t toolCode);
    // Frees the buttons and hides the strip.
    void clear();
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);

protected:
    void paint() override;

private:
    // The buttons' icons: the pictures of the tools' cursors.
    std::vector<std::unique_ptr<plat::gfx::Bitmap>> icons;
    void place(Tbutton& b);
    void drawButton(plat::TObject* sender, plat::TObject* unused, bool pressed, TRect box);
};

} // namespace qv

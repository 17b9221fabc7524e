#pragma once

#include "controls/r_edit.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class TcanvasBitmap;

// The program's owner-drawn check box, also used as a radio item: a Wingdings box or circle and
// a caption drawn into its own picture, with a third, mixed-values look for editors of several
// objects at once. A mouse release toggles it; `onClick` follows 25 ms later (deferred, so the
// handler sees the new state and runs after the current message); setting the state from code
// raises nothing.
class TcheckBox : public TCustomControl {
public:
    QV_CLASS_NAMES(TcheckBox, "r_edit")

    explicit TcheckBox(plat::ui::TComponent* aowner);
    ~TcheckBox() override;

    std::string fcaption;
    bool fchecked = false;
    // The width follows the caption (one line, centred vertically); off: word-wrapped.
    bool fauto = true;
    bool fenabled = true;
    // The mixed-values look, shown whatever fchecked holds.
    bool fvarious = false;
    // Background; 0 takes the parent's colour at the next redraw.
    TColor fcolour = 0;
    std::unique_ptr<TcanvasBitmap> bm;
    plat::TNotifyEvent onClick;
    // Glyph at the right edge, caption right-aligned before it; the right edge stays put.
    bool rightaligned = false;
    // The checked glyph is a crossed box.
    bool negative = false;
    // Where the caption starts, for owners that align text with it (set at every redraw).
    int32_t indent = 0;
    // Circles instead of boxes, and a bold caption while checked.
    bool asRadio = false;
    TColor fontcolour = 0;
    TColor selectedFontColour = 0;
    // Caption size in points.
    int32_t fontsize = 8;

    [[nodiscard]] const std::string& getCaption() const { return fcaption; }
    [[nodiscard]] bool checked() const { return fchecked; }
    [[nodiscard]] bool various() const { return fvarious; }
    [[nodiscard]] TColor getColour() const { return fcolour; }

    void setColour(TColor value);
    void setCaption(const std::string& value);
    void setEnabled(bool value) override;
    void setchecked(bool value);
    void setVarious(bool value);
    // The natural width: caption plus glyph room, at least gp(18).
    [[nodiscard]] int32_t getNwidth();
    void redraw();

    void doresize(plat::TObject* sender);
    void doMouseUp(plat::TObject* sender, plat::ui::TMouseButton button,
                   plat::ui::TShiftState shift, int32_t x, int32_t y);

    // The library's rescale message (32769): the interface size again, then the layout.
    void wndProc(plat::ui::TMessage& message) override;

protected:
    void paint() override;

private:
    void fireClick(plat::TObject* sender);
};

} // namespace qv

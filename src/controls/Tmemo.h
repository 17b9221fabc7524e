#pragma once

#include "foundation/r_types.h"
#include "platform/ui/Memo.h"

#include <cstdint>
#include <string>

namespace qv::plat::gfx {
class Canvas;
}

namespace qv {

// The program's multi-line text box: the platform's memo with the interface font, a measured
// line height, events after every paint and every paste for owners that draw over it, a
// mixed-values look, scroll-bar switches, caret adjustments on key release and the "|"-joined
// text in which multi-line values travel through the program.
class Tmemo : public plat::ui::TMemo {
public:
    QV_CLASS_NAMES(Tmemo, "r_edit")

    explicit Tmemo(plat::ui::TComponent* aowner);
    ~Tmemo() override;

    int32_t flineheight = 0;
    TColor fcolour = 0;
    bool fvarious = false;
    bool fhorz = false;
    bool fvert = false;
    double fmagnify = 1;
    plat::TNotifyEvent onPostDraw;
    plat::TNotifyEvent onPostPaste;

    [[nodiscard]] int32_t lineHeight() const { return flineheight; }
    // The canvas over the memo's window, for owners that draw over the text.
    [[nodiscard]] plat::gfx::Canvas& getCanvas() { return canvas(); }
    [[nodiscard]] bool various() const { return fvarious; }
    void setVarious(bool value);
    [[nodiscard]] bool getenabled() const { return enabled(); }
    // White when enabled, light grey when not.
    void setenabled(bool value);
    [[nodiscard]] bool verticalScroll() const { return fvert; }
    void setVert(bool value);
    [[nodiscard]] bool horizontalScroll() const { return fhorz; }
    void setHorz(bool value);
    // The text with its line breaks as "|", and back.
    [[nodiscard]] std::string getBar() const;
    void setBar(const std::string& value);
    [[nodiscard]] double magnify() const { return fmagnify; }
    void setMagnify(double value) { fmagnify = value; }

    // The caret adjustment after a key release: Up and Down move one line further, Home and End
    // go to the ends of the logical line. Nothing changes while Shift is held (a selection).
    void dodoKeyUp(plat::TObject* sender, uint16_t& key, plat::ui::TShiftState shift);

    void pasteFromClipboard() override;
    void wndProc(plat::ui::TMessage& message) override;

private:
    void applyScrollBars();
};

} // namespace qv

#pragma once

#include "foundation/r_types.h"
#include "platform/ui/Form.h"

#include <cstdint>
#include <string>

namespace qv {

class TQVbutton;
class TcheckBox;
class TcomboBox;
class TfontPick;

// A borderless pop-up for picking one character of an installed font, with bold and italic
// flags, for custom symbols. The caller reads `ch`, the font chooser's font and the two boxes
// after execute. It closes through OK or the close cross only.
class TPopFontChar : public plat::ui::TForm {
public:
    QV_CLASS_NAMES(TPopFontChar, "r_edit")

    TPopFontChar(int32_t x, int32_t y);
    explicit TPopFontChar(const plat::ui::TControl& anchor);
    ~TPopFontChar() override;

    TRect t;
    TQVbutton* okBut = nullptr;
    // The picked character code.
    char16_t ch = 65;
    std::string caption;
    bool totheright = false;
    TcomboBox* charBox = nullptr;
    TfontPick* fp = nullptr;
    TcheckBox* boldBox = nullptr;
    TcheckBox* italicBox = nullptr;

    // True on OK.
    bool execute();
    // The chosen font's characters into the combo; the entry of `ch` is selected, else the first.
    // A font without characters leaves the combo empty and `ch` as it was.
    void refreshFont();

    void doclick(plat::TObject* sender);
    void doDrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect, uint16_t state);
    void doMouseUp(plat::TObject* sender, plat::ui::TMouseButton button,
                   plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doMouseMove(plat::TObject* sender, plat::ui::TShiftState shift, int32_t x, int32_t y);

protected:
    void paint() override;

private:
    void init();
    [[nodiscard]] int32_t strip() const;
    [[nodiscard]] bool inCross(int32_t x, int32_t y) const;
};

} // namespace qv

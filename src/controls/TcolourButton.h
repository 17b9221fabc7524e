#pragma once

#include "controls/TQVbutton.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class Tcolour;

// A caption button with a round swatch of its colour at its right end; a click opens the colour
// picker just below it. The colour is held as a base colour (`selectedColour`, -1 for none) and a
// tint (`selectedTint`, 0 to 100); pages store the visible colour getcolI gives.
class TcolourButton : public TQVbutton {
public:
    QV_CLASS_NAMES(TcolourButton, "r_edit")

    // Black at tint 50, returnCursor on; makes the legacy style manager when there is none.
    explicit TcolourButton(plat::ui::TComponent* aowner);
    ~TcolourButton() override;

    // The last colour text set or returned by the picker.
    std::string fstr;
    // The caption kept while the button shows mixed values.
    std::string fcaption;
    std::unique_ptr<Tcolour> fcol;
    bool fvarious = false;
    // The picker offers a "No colour" button.
    bool withNoColour = false;
    // After the picker closes the pointer goes back where it was at the click.
    bool returnCursor = true;
    // The user confirmed a colour.
    plat::TNotifyEvent onSelect;
    int32_t selectedTint = 50;

    // White faded towards the colour by the tint; -1 for none.
    [[nodiscard]] TColor getcolI() const;
    // The colour at tint 100.
    void setcoli(TColor value);
    void setcolour(TColor colour, int32_t tint);
    // The holder filled with colour and tint.
    Tcolour& getcol();
    void setcol(const Tcolour& value);
    // A colour text: a name or number, optionally ":" and the tint.
    void setstr(const std::string& text);
    void setVarious(bool flag);
    void doExecute(plat::TObject* sender);

protected:
    void paint() override;

private:
    bool captionSaved_ = false;
};

} // namespace qv

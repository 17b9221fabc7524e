#pragma once

#include "controls/TmodalControl.h"

#include <cstdint>

namespace qv {

class TcolourButton;
class TcomboBox;
class Tedit;
class Tgob;
class Tview;

// The editor of one map marker: its caption, position, radius with the radius unit, colour and
// caption justification. A marker keeps its radius in attribute column 0 (as typed), its colour
// in column 1 and its radius unit code in column 2 (empty for metres), all as decimal text.
class TmarkerEdit : public TmodalControl {
public:
    QV_CLASS_NAMES(TmarkerEdit, "r_gobEdit")
    explicit TmarkerEdit(plat::ui::TComponent* aowner = nullptr);
    ~TmarkerEdit() override;

    Tgob* gob = nullptr;
    Tedit* xedit = nullptr;
    Tedit* yedit = nullptr;
    Tedit* edit = nullptr;
    Tedit* radiusEdit = nullptr;
    TcomboBox* unitBox = nullptr;
    TcolourButton* colourBut = nullptr;
    TcomboBox* hBox = nullptr;
    Tbutton* delBut = nullptr;
    Tview* view = nullptr;

    // Opens at the screen point (moved left and up by its size where it would pass the main
    // window's client area): 1 on OK, the marker changed; -1 on Delete, the marker unchanged
    // (the caller deletes it); 0 otherwise.
    int32_t execute(Tgob* marker, int32_t x, int32_t y);

    // Fills the controls from the marker.
    void doPreShow(plat::TObject* sender);
    // Writes the controls into the marker and the chosen unit into the settings.
    void doClick(plat::TObject* sender);
    void doLayout(plat::TObject* sender);

protected:
    void paint() override;
};

} // namespace qv

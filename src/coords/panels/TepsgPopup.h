#pragma once

#include "platform/ui/Form.h"

#include <cstdint>
#include <memory>

namespace qv {

class Tepsg2;
class TepsgPanel;

// A borderless stay-on-top pop-up holding one EPSG panel under a dark blue title bar with a close
// cross: picking a system in the panel closes it with OK, a click anywhere else on it (the cross
// included) with Cancel.
class TepsgPopup : public plat::ui::TForm {
public:
    QV_CLASS_NAMES(TepsgPopup, "r_LatLong")

    TepsgPopup();
    ~TepsgPopup() override;

    TepsgPanel* ep = nullptr;
    int32_t fcode = 0;

    void setCode(int32_t code) { fcode = code; }
    // The panel's code once it exists, else the code to start with.
    [[nodiscard]] int32_t getCode() const;
    // Shows the pop-up modally at the screen point over the lookup object (not owned); true when
    // a system was picked.
    bool execute(Tepsg2& lookup, int32_t x, int32_t y);
    void doClick(plat::TObject* sender);

protected:
    void paint() override;
};

} // namespace qv

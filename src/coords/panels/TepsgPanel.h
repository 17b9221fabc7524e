#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/ui/ListBox.h"

#include <cstdint>

namespace qv {

class Tbutton;
class TcomboBox;
class Tepsg2;

// One row choosing an EPSG system: a drop-down list of the recently used codes (on pale green)
// followed by every row of the EPSG table in code order, and a "#" button to type a code. Each
// item reads "code: name"; its id is the code, or the code + 10000000 for a recent one, so a code
// may be listed twice. `fcode` is always the plain code.
class TepsgPanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TepsgPanel, "r_LatLong")

    // The offset that marks a recent code's item id.
    static constexpr int32_t kRecent = 10000000;

    // `lookup` is not owned and must outlive the panel.
    TepsgPanel(plat::ui::TComponent* aowner, Tepsg2& lookup);

    int32_t fcode = 0;
    TcomboBox* epsgBox = nullptr;
    Tbutton* numBut = nullptr;
    // Raised after the user picked a system.
    plat::TNotifyEvent onChange;

    [[nodiscard]] int32_t epsgCode() const { return fcode; }
    // Selects the item of the code, filling the list first when it is empty. A code not listed
    // selects the first item and takes its code; on an empty list the code is kept and nothing
    // is selected.
    void setCode(int32_t code);
    // Empties and refills the list.
    void UpdateList();
    void setEnabled(bool on) override;
    [[nodiscard]] bool getEnabled() const;
    void doResize();

protected:
    void resize() override;

private:
    Tepsg2& fepsg;
    void fill();
    void doClick(plat::TObject* sender);
    void doDrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                    plat::ui::TOwnerDrawState state);
    // The item's code without the recent offset.
    [[nodiscard]] int32_t codeAt(int32_t index) const;
    [[nodiscard]] int32_t indexOfId(int32_t id) const;
};

} // namespace qv

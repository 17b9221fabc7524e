#pragma once

#include "controls/TmodalControl.h"

#include <cstdint>
#include <string>

namespace qv {

class Tedit;

// A small modal pop-up that asks for one number within a range. OK is enabled exactly while the
// box holds a number from min to max; the box shows white then, else red faded 10 % towards
// white; Enter in the box confirms as OK does. The caller sets the range, value, decimals and
// units, runs execute and reads `value`.
class TvalueEdit : public TmodalControl {
public:
    QV_CLASS_NAMES(TvalueEdit, "r_edit")

    TvalueEdit();
    ~TvalueEdit() override;

    Tedit* edit = nullptr;
    double min = 0;
    double max = 2147483647;
    double value = 0;
    int32_t decplaces = 0;
    std::string units;

    // Shown with its left at the pointer, vertically centred on it; the modal result.
    int32_t execute();
    // Whether the box's text is valid; a valid text becomes `value`.
    bool check(plat::TObject* sender);

protected:
    void paint() override;

private:
    void doChange(plat::TObject* sender);
    void doReturn(plat::TObject* sender);
    void doPreShow(plat::TObject* sender);
    void doPostResize(plat::TObject* sender);
};

} // namespace qv

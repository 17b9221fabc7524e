#pragma once

#include "platform/base/Delegate.h"
#include "platform/base/TObject.h"
#include "platform/sys/TStringList.h"

#include <cstdint>

namespace qv {

// A chooser of United States State Plane zones. Each zone is a row "state=type,f2,...,f9": type
// "0" is Transverse Mercator (central meridian, scale reduction n giving the scale 1 - 1/n, -,
// latitude of origin, false easting, false northing), "1" Lambert conformal conic (-, 0, central
// meridian, latitude of origin, false easting, false northing, northern and southern standard
// parallels). Angles are degrees, a point and minutes (39.20 is 39 degrees 20 minutes); west
// longitudes carry no sign and a southern latitude a leading "-". Choosing a zone reads its
// parameters and fires onSelect.
//
// The table holds the zones whose values are known here: Alabama's first zone (Transverse
// Mercator), Alaska's Lambert zone, Colorado's first zone and American Samoa.
class TstatePlane : public plat::TObject {
public:
    QV_CLASS_NAMES(TstatePlane, "r_LL")

    TstatePlane();

    [[nodiscard]] int32_t count() const { return fcount; }
    [[nodiscard]] int32_t index() const { return findex; }
    // Chooses a zone by its row, reads its parameters and fires onSelect. A row below 0 or past
    // the table becomes the index but reads and fires nothing.
    void setIndex(int32_t row);

    // The text of a zone row, for the angle of a field: a leading "-" negates; with a point the
    // digits before it are degrees and the number after it minutes.
    [[nodiscard]] static double angle(const std::string& field);

    plat::TNotifyEvent onSelect;
    bool isTransverse = false;
    double reflong = 0;     // central meridian, degrees east
    double reflat = 0;      // latitude of origin, degrees
    double parallel2 = 0;   // northern standard parallel
    double parallel1 = 0;   // southern standard parallel
    double refeasting = 0;  // metres
    double refnorthing = 0; // metres
    double scaling = 1;     // scale on the central meridian
    plat::TStringList usList;

private:
    int32_t fcount = 0;
    int32_t findex = -1;
};

} // namespace qv

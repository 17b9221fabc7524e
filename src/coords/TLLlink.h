#pragma once

#include "coords/TProjParams.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
#include "platform/base/TObject.h"

namespace qv {

class TlatLong;

// A link between a raw coordinate system (that of some source data) and the display system (that
// of the view): it converts points, sets of lines and boxes both ways through latitude and
// longitude. The owner sets the two systems and the display system's record, then runs
// checkIfSame before converting. Conversions report nothing: a point a system cannot convert keeps
// what that step gave.
class TLLlink : public plat::TObject {
public:
    QV_CLASS_NAMES(TLLlink, "r_LL")

    // The raw record starts from the user's default projection.
    TLLlink();

    TlatLong* fLL = nullptr;                 // the raw system, not owned
    TlatLong* fDisplayLL = nullptr;          // the display system, not owned
    const TProjParams* fdisplayPP = nullptr; // the display system's record, not owned
    TProjParams fpp;                         // the raw system's record
    double pendingx = 0;
    double pendingy = 0;
    // When set, converts (pendingx, pendingy) from longitude and latitude into display
    // coordinates in place; the display system is then not used.
    plat::TNotifyEvent onToDisplay;

    [[nodiscard]] bool isSame() const { return fisSame; }
    // Applies the raw record to the raw system, and finds whether the two systems are the same:
    // a raw record with no projection (-1) counts as the same, otherwise the two records'
    // definition strings must be equal.
    void checkIfSame();

    // One point in place, raw to display and back.
    void ToDisplay(double& x, double& y);
    void ToRaw(double& x, double& y);
    // Every vertex of every part in place; nothing when the systems are the same.
    void ToDisplay(TpolyXyValues& lines);
    // A box in place: its four corners converted, then the least and greatest of their x and y.
    void ToRawBounds(double& x1, double& y1, double& x2, double& y2);
    // The same towards the display; the box stays as it is when the systems are the same.
    void ToDisplayBounds(double& x1, double& y1, double& x2, double& y2);

private:
    bool fisSame = false;
};

} // namespace qv

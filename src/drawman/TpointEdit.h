#pragma once

#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"

#include <cstdint>

namespace qv {

class TDelayedEvent;
class Tedit;
class Tgob;
class TgobArray;
class TsideItem;
class TsliderLite;

// The geometry section of the object editor for a point: its coordinates, clockwise rotation
// and size. The point follows every keystroke and slider move at once; onChange reports at most
// once per 500 ms pause in the typing or dragging.
class TpointEdit : public TQVcontrol {
public:
    QV_CLASS_NAMES(TpointEdit, "r_gobEdit")

    explicit TpointEdit(plat::ui::TComponent* aowner);
    ~TpointEdit() override;

    Tgob* fgob = nullptr;
    // The side-bar section that hosts the panel (not owned).
    TsideItem* si796 = nullptr;
    Tedit* xedit = nullptr;
    Tedit* yedit = nullptr;
    TsliderLite* rotSlider = nullptr;
    TsliderLite* multSlider = nullptr;
    // The pending change report (it frees itself when it fires), or none.
    TDelayedEvent* timer = nullptr;
    TNotifyEvent onChange;

    // Shows the point and reports it as a change.
    void setGob(Tgob* value);
    // Drops a pending change report.
    void discardTimer();
    // A rotation in degrees brought into -180 to 180.
    [[nodiscard]] static double rotationShown(double degrees);

    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);

protected:
    void paint() override;

private:
    // The point's collection when it was set and its count of departures when the point was
    // last found in it: an object no longer in it is not written.
    TgobArray* fcoll = nullptr;
    uint64_t heldDepartures = 0;
};

} // namespace qv

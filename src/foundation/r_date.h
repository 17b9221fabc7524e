#pragma once

// The unit of dates and times: the date manager (global `dateman`), the wide-range date-time
// value, time zones and zodiac signs.

#include "foundation/TdateMan.h"
#include "foundation/TlongTime.h"
#include "foundation/TtimeZones.h"

namespace qv {

// The program's one date manager, created by the services object's constructor and freed by
// r_date::finalization.
extern TdateMan* dateman;

namespace r_date {
// Clears `dateman`, then frees the date manager.
void finalization();
} // namespace r_date

} // namespace qv

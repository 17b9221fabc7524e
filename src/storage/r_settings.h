#pragma once

#include "storage/TsettingsDB.h"

namespace qv::r_settings {

// The shared settings object; nullptr until the first call of settings().
extern TsettingsDB* fsettings;

// The shared settings object, made (with its database file and table) on first use.
TsettingsDB& settings();

// Frees the shared object at program end.
void finalization();

} // namespace qv::r_settings

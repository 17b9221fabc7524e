#pragma once

namespace qv::r_Geom {

// The end of the geometry engine: frees and clears the unit-wide `clipper`, then `lineman`.
// The clipper goes first because it works with the global toolbox. `trig` is left alone; the
// services object frees it. The program's end reaches this through the services object's
// freeTrig hook (registerGeometryServices), so it runs before `trig` is freed. Calling it again,
// or with nothing made, does nothing.
void finalization();

} // namespace qv::r_Geom

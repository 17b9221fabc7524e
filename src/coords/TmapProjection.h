#pragma once

#include "platform/base/TObject.h"

namespace qv {

class Tdatum;
class Tdatums;

// The small base of the Lambert conic and world engines: the datum the engine converts on and
// the shared datum table, both set by the owner and not owned.
class TmapProjection : public plat::TObject {
public:
    QV_CLASS_NAMES(TmapProjection, "r_LL")

    Tdatum* fdatum = nullptr;
    Tdatums* datums = nullptr;

    [[nodiscard]] Tdatum* datum() const { return fdatum; }
};

} // namespace qv
